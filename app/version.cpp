/*
 * Returns the build's version strings, taken from macros that are fixed when the program is
 * compiled.
 */
#include "app/version.hpp"

#include "version_info.hpp"

namespace telvik::app {

std::string CurrentCommit() { return TELVIK_CURRENT_COMMIT; }
std::string Version() { return std::string(TELVIK_VERSION_NUMBER) + CurrentCommit(); }
std::string BuiltAt() { return TELVIK_BUILT_AT; }

}  // namespace telvik::app
