/*
 * Makes the script body a function called at once, so its CONFIG argument holds dpiPage as quoted
 * JSON.
 */
#include "shell/bridge_script.hpp"

#include "codec/json_writer.hpp"

namespace telvik::shell {

std::string bridgeScript(std::string_view script, const std::string& dpiPage) {
    return "/* TELVIK browser shell bridge */\n(function (CONFIG) {\n" + std::string(script) + "\n})({\"dpiPage\":" +
           codec::quote(dpiPage) + "});\n";
}

}  // namespace telvik::shell
