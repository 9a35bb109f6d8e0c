# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC with POSIX threads, so that
# std::thread and std::mutex exist). Programs built here run under Wine (the test preset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TELVIK_MINGW_TRIPLET x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER ${TELVIK_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${TELVIK_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${TELVIK_MINGW_TRIPLET}-windres REQUIRED)

# Libraries and headers of the target come only from the MinGW tree (zlib's among them);
# programs of the build machine from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TELVIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so the program needs no MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# DWARF 4: the version Wine's symbol reader of MinGW programs reads (GCC 12 writes version 5
# by default), so the crash report under Wine has files and lines too (the functions' names
# come from the symbol tables, platform/image_symbols_win.hpp).
set(CMAKE_C_FLAGS_INIT "-gdwarf-4")
set(CMAKE_CXX_FLAGS_INIT "-gdwarf-4")

find_program(TELVIK_WINE wine)
if(TELVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TELVIK_WINE})
endif()
