// The little of the message bus's wire protocol the resume watch needs, so the idle program
// carries no bus library (and their chains of libraries) for one signal: a client connection
// that authenticates as its user, sends method calls with string arguments, and reads
// messages with their routing fields. Messages from the bus are checked against their
// stated sizes; oversized or malformed ones are passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvik::platform::dbus {

enum class Type : std::uint8_t { Invalid = 0, MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };

struct Message {
    Type type = Type::Invalid;
    std::uint8_t flags = 0;  // kNoReplyExpected, ...
    std::uint32_t serial = 0;
    std::uint32_t replySerial = 0;  // 0: none
    std::string path, interface, member, sender, signature;
    std::string body;
    bool bigEndian = false;
};

inline constexpr std::uint8_t kNoReplyExpected = 1;

// A method call to `destination` with one string argument (none when `arg` is null).
std::string methodCall(std::uint32_t serial, const char* destination, const char* path, const char* interface,
                       const char* member, const std::string* arg);

// An empty reply to the call `replySerial` of `destination`.
std::string methodReturn(std::uint32_t serial, std::uint32_t replySerial, const std::string& destination);

// Of the bytes received so far: 0 while a message's fixed header is incomplete, else the
// whole message's length (fixed header, fields, padding and body), which may exceed what has
// arrived. Nullopt for bytes that are no message at all (the stream cannot be followed).
std::optional<std::size_t> messageLength(std::string_view received);

// One whole message (exactly messageLength bytes); nullopt when it is malformed or carries
// a header field this reader does not know the type of.
std::optional<Message> parseMessage(std::string_view bytes);

// A body of signature "b" or "s", read in the message's byte order.
std::optional<bool> readBool(const Message& m);
std::optional<std::string> readString(const Message& m);

// The first unix socket address of a bus address list ("unix:path=/run/...;..." or
// "unix:abstract=..."), as a sockaddr path (a leading NUL for an abstract name); empty when
// it names none.
std::string unixSocketPath(std::string_view addresses);

}  // namespace telvik::platform::dbus
