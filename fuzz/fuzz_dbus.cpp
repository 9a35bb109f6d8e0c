// The resume watch's reading of the system bus: a stream of bytes as the bus (or anything
// listening on its address) sends them, taken apart message by message as the watch does;
// and the messages the watch writes, which its own reader must read back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dbus_wire.hpp"

namespace dbus = telvik::platform::dbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)dbus::unixSocketPath(input);

    std::string_view rest = input;
    while (!rest.empty()) {
        auto length = dbus::messageLength(rest);
        if (!length || *length == 0 || *length > rest.size()) break;
        if (auto m = dbus::parseMessage(rest.substr(0, *length))) {
            (void)dbus::readBool(*m);
            (void)dbus::readString(*m);
        }
        rest.remove_prefix(*length);
    }

    // A call carrying the input as its argument reads back whole.
    const std::string arg(input.substr(0, 512));
    const std::string call = dbus::methodCall(7, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "AddMatch", &arg);
    auto length = dbus::messageLength(call);
    if (!length || *length != call.size()) std::abort();
    auto back = dbus::parseMessage(call);
    if (!back || back->member != "AddMatch" || back->serial != 7) std::abort();
    // The bus refuses strings that are not UTF-8 or hold a NUL; the reader need not take them.
    if (auto s = dbus::readString(*back); s && *s != arg) std::abort();
    return 0;
}
