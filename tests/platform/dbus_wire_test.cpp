// The bus protocol's messages as the resume watch writes and reads them: calls read back
// whole, messages in either byte order, and bytes a hostile peer could send, each passed
// over instead of read past.
#include "platform/dbus_wire.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telvik::platform::dbus {
namespace {

// A signal as another client writes it, in either byte order: path, interface, member,
// sender, signature "b" and the value.
std::string signal(bool big, bool value) {
    // The message grows from its first byte, so padding by m.size() aligns each value relative to
    // the message start, as the protocol counts it.
    std::string m;
    auto u32 = [&](std::uint32_t v) {
        while (m.size() % 4) m.push_back('\0');
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>(v >> (big ? 8 * (3 - i) : 8 * i)));
    };
    // A header field begins on an 8-byte boundary with its code and a one-letter signature stored
    // as length 1, letter, NUL. These four bytes leave the value on a 4-byte boundary, so the
    // length that u32 writes needs no padding.
    auto field = [&](char code, char type, const std::string& s) {
        while (m.size() % 8) m.push_back('\0');
        m += code;
        m += '\1';
        m += type;
        m += '\0';
        // A signature has a one-byte length, other strings a four-byte one. Neither length counts
        // the closing NUL.
        if (type == 'g') {
            m += static_cast<char>(s.size());
        } else {
            u32(static_cast<std::uint32_t>(s.size()));
        }
        m += s;
        m += '\0';
    };
    m += big ? 'B' : 'l';
    // Type 4 is a signal, followed by no flags and protocol version 1.
    m += '\4';
    m += '\0';
    m += '\1';
    u32(4);   // body
    u32(7);   // serial
    u32(0);   // fields length, below
    field(1, 'o', "/org/freedesktop/login1");
    field(2, 's', "org.freedesktop.login1.Manager");
    field(3, 's', "PrepareForSleep");
    field(7, 's', ":1.42");
    field(8, 'g', "b");
    // The fields begin at byte 16, and their length leaves out the padding before the body, so it
    // is taken before that padding is added. Here the fields end at byte 135, giving 119; padding
    // to 136 and the 4-byte body make 140 bytes in all.
    const std::uint32_t fields = static_cast<std::uint32_t>(m.size() - 16);
    for (int i = 0; i < 4; ++i) m[12 + i] = static_cast<char>(fields >> (big ? 8 * (3 - i) : 8 * i));
    while (m.size() % 8) m.push_back('\0');
    // A boolean takes four bytes on the wire, which is the body length written above.
    u32(value ? 1 : 0);
    return m;
}

TEST(DbusWire, ACallReadsBackWhole) {
    const std::string arg = "org.freedesktop.login1";
    const std::string call = methodCall(5, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetNameOwner", &arg);
    ASSERT_EQ(messageLength(call), call.size());
    const auto m = parseMessage(call);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, Type::MethodCall);
    EXPECT_EQ(m->serial, 5u);
    EXPECT_EQ(m->path, "/org/freedesktop/DBus");
    EXPECT_EQ(m->member, "GetNameOwner");
    EXPECT_EQ(readString(*m), arg);

    // The reply has its own serial, 6, and names the call it answers by that call's serial, 5.
    const auto reply = parseMessage(methodReturn(6, 5, ":1.7"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, Type::MethodReturn);
    EXPECT_EQ(reply->replySerial, 5u);
}

TEST(DbusWire, SignalsInBothByteOrders) {
    for (bool big : {false, true}) {
        for (bool value : {false, true}) {
            const std::string bytes = signal(big, value);
            const auto m = parseMessage(bytes);
            ASSERT_TRUE(m) << big;
            EXPECT_EQ(m->type, Type::Signal);
            EXPECT_EQ(m->serial, 7u);
            EXPECT_EQ(m->sender, ":1.42");
            EXPECT_EQ(m->interface, "org.freedesktop.login1.Manager");
            EXPECT_EQ(readBool(*m), value);
            EXPECT_FALSE(readString(*m));  // not its signature
        }
    }
}

TEST(DbusWire, HostileBytesArePassedOver) {
    const std::string good = signal(false, false);
    struct Row {
        const char* name;
        std::string bytes;
        bool followable;  // the stream can still be followed past it
    };
    // Overwrites as many bytes as part holds, so the message keeps its size and later offsets stay
    // valid. Parts with zero bytes need an explicit length, or they would end at the first zero.
    auto with = [&](std::size_t at, std::string part) {
        std::string b = good;
        b.replace(at, part.size(), part);
        return b;
    };
    // Offsets 0, 1, 3, 4 and 12 are the byte order, type, version, body length and fields length.
    // The member name's length lies 4 bytes before it and its NUL 15 bytes after its start; 0xf0
    // claims 240 bytes where all fields together have 119.
    const Row rows[] = {
        {"no byte-order mark", with(0, "x"), false},
        {"a later protocol version", with(3, "\2"), false},
        {"a body beyond every limit", with(4, std::string("\xff\xff\xff\x7f", 4)), false},
        {"fields beyond every limit", with(12, std::string("\xff\xff\xff\x7f", 4)), false},
        {"no such message type", with(1, "\x09"), true},
        {"a string without its end", with(good.find("PrepareForSleep") + 15, "X"), true},
        {"a string longer than its fields", with(good.find("PrepareForSleep") - 4, std::string("\xf0\0\0\0", 4)), true},
        {"a field of another type", with(good.find("\x07\x01s") + 2, "v"), true},
        {"a boolean that is neither", with(good.size() - 4, std::string("\x02\0\0\0", 4)), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No value means the stream cannot be followed, 0 that more bytes are needed, and another
        // number is the whole message's length.
        const auto length = messageLength(row.bytes);
        EXPECT_EQ(length.has_value(), row.followable);
        if (!length || *length != row.bytes.size()) continue;
        const auto m = parseMessage(row.bytes);
        // Either outcome will do: the parser refuses the message, or readBool finds no true value
        // in it.
        EXPECT_TRUE(!m || !readBool(*m)) << "read as a signal it is not";
    }
    // Too short to tell yet, and cut short.
    EXPECT_EQ(messageLength(good.substr(0, 15)), 0u);
    EXPECT_FALSE(parseMessage(good.substr(0, good.size() - 1)));
}

TEST(DbusWire, BusAddresses) {
    // The path is a std::string because an abstract socket's name starts with a zero byte: 1 + 11
    // characters make the 12 given. Entries of other transports are skipped, %2c decodes to a
    // comma, and an address without a usable entry gives an empty path.
    const struct {
        const char* address;
        std::string path;
    } rows[] = {
        {"unix:path=/run/dbus/system_bus_socket", "/run/dbus/system_bus_socket"},
        {"unix:path=/tmp/a%2cb,guid=0123", "/tmp/a,b"},
        {"unix:abstract=/tmp/dbus-x,guid=1", std::string("\0/tmp/dbus-x", 12)},
        {"tcp:host=localhost,port=1;unix:path=/s", "/s"},
        {"unix:guid=1", ""},
        {"unix:path=/bad%2", ""},
        {"unix:path=/bad%zz", ""},
        {"tcp:host=localhost", ""},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(unixSocketPath(row.address), row.path) << row.address;
}

}  // namespace
}  // namespace telvik::platform::dbus
