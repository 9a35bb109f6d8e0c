/*
 * Checks the form of a model ID: "0x", eight hex digits in either case, then optionally a dash and
 * ASCII letters or digits.
 */
#include "app/store/model_id.hpp"

namespace telvik::app::store {

namespace {
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

bool isValidModelID(std::string_view id) {
    if (id.size() < 10 || id[0] != '0' || id[1] != 'x') return false;
    for (std::size_t i = 2; i < 10; ++i)
        if (!isHex(id[i])) return false;
    if (id.size() == 10) return true;
    // A suffix needs at least one character: "0x1234abcd-" has size 11 and fails, "0x1234abcd-a1"
    // passes.
    if (id[10] != '-' || id.size() == 11) return false;
    for (std::size_t i = 11; i < id.size(); ++i)
        if (!isAlnum(id[i])) return false;
    return true;
}

}  // namespace telvik::app::store
