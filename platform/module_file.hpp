// A module's file name from its base name: "<name>.so" on Linux, "<name>.dll" on Windows.
#pragma once

#ifdef _WIN32
#define TELVIK_MODULE_FILE(name) name ".dll"
#else
#define TELVIK_MODULE_FILE(name) name ".so"
#endif
