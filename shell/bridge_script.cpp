/*
 * Joins the core and shell scripts into one text, then encloses it in a function called at once
 * with the configuration as its argument.
 */
#include "shell/bridge_script.hpp"

#include "codec/json_writer.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::shell {

namespace {
constexpr std::uint64_t kMaxBridgeFile = 1u << 20;
}  // namespace

std::string readBridgeScripts(const std::filesystem::path& dataFolder, const char* shellScript, std::string& out) {
    // Filled only after both reads succeed, so a failure leaves it empty, never half a bridge.
    out.clear();
    std::string core, own;
    if (std::string err = platform::readRegularFile(dataFolder / kBridgeCoreFile, kMaxBridgeFile, core); !err.empty())
        return (dataFolder / kBridgeCoreFile).string() + ": " + err;
    if (std::string err = platform::readRegularFile(dataFolder / shellScript, kMaxBridgeFile, own); !err.empty())
        return (dataFolder / shellScript).string() + ": " + err;
    // The newline keeps a closing line comment in the core from swallowing the shell script's
    // first line.
    out = core + "\n" + own;
    return {};
}

std::string wrapBridge(std::string_view label, std::string_view scripts, std::string_view configJson) {
    std::string out;
    out.reserve(scripts.size() + 100);
    // The label lands inside a block comment unescaped, so it must not contain the comment's end
    // mark.
    out.append("/* ").append(label).append(" */\n(function (CONFIG) {\n");
    out.append(scripts);
    out.append("\n})(").append(configJson).append(");\n");
    return out;
}

std::string bridgeScript(std::string_view scripts, const std::string& dpiPage, bool nativeDialogs) {
    return wrapBridge("TELVIK browser shell bridge", scripts,
                      "{\"dpiPage\":" + codec::quote(dpiPage) + ",\"nativeDialogs\":" + (nativeDialogs ? "true" : "false") + "}");
}

}  // namespace telvik::shell
