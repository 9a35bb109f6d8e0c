/*
 * Turns D-Bus messages into bytes and back, with no input or output of its own. Outgoing ones go
 * through Writer: fixed header, fields, padding to 8, body. Incoming bytes go first to
 * messageLength, which tells how long the message at the front is; parseMessage then takes exactly
 * that many and picks out the routing fields with Reader, leaving the body raw for readBool or
 * readString. unixSocketPath stands apart and only reads address text.
 */
#include "platform/dbus_wire.hpp"

#include <cctype>
#include <cstdlib>

namespace telvik::platform::dbus {
namespace {

// Header fields by their codes.
enum Field : std::uint8_t { Path = 1, Interface = 2, Member = 3, ErrorName = 4, ReplySerial = 5, Destination = 6,
                            Sender = 7, Signature = 8, UnixFds = 9 };

constexpr std::size_t kFixedHeader = 16;
// Far above anything the watch is sent (a few hundred bytes); the protocol allows 128 MiB.
constexpr std::size_t kMaxMessage = 64 * 1024;

// Rounds up to a multiple of 8: 61 gives 64, while 64 stays 64.
std::size_t pad8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

class Writer {
public:
    // Padding is counted from the start of b_, so a body built in a Writer of its own keeps its
    // alignment only because message appends it at a multiple of 8.
    void align(std::size_t n) {
        while (b_.size() % n) b_.push_back('\0');
    }
    void byte(char c) { b_.push_back(c); }
    void u32(std::uint32_t v) {
        align(4);
        for (int i = 0; i < 4; ++i) b_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));  // little-endian
    }
    void string(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        b_.append(s);
        b_.push_back('\0');
    }
    // Unlike in string, the length is one byte and needs no alignment, so s must stay under 256
    // bytes.
    void signature(std::string_view s) {
        b_.push_back(static_cast<char>(s.size()));
        b_.append(s);
        b_.push_back('\0');
    }
    // A field is its code, the type of its value, then the value, starting at a multiple of 8.
    // Types 's' and 'o' share one layout; only 'g' has the short form.
    void field(Field code, char type, std::string_view value) {
        align(8);
        byte(static_cast<char>(code));
        signature(std::string_view(&type, 1));
        if (type == 'g') {
            signature(value);
        } else {
            string(value);
        }
    }
    void field(Field code, std::uint32_t value) {
        align(8);
        byte(static_cast<char>(code));
        signature("u");
        u32(value);
    }
    // The fixed header and the fields `add` writes; the body follows.
    template <class Fields>
    static std::string message(Type type, std::uint32_t serial, const std::string& body, Fields add) {
        Writer m;
        m.byte('l');
        m.byte(static_cast<char>(type));
        m.byte(0);  // flags
        m.byte(1);  // protocol version
        m.u32(static_cast<std::uint32_t>(body.size()));
        m.u32(serial);
        // The fields' length is known only after add has run, so a zero holds its place at offset
        // 12 until patchU32 overwrites it.
        const std::size_t lengthAt = m.size();
        m.u32(0);
        m.align(8);
        const std::size_t fieldsAt = m.size();
        add(m);
        // Taken before the final padding, which the length must leave out: fields from 16 to 61
        // count as 45, and the body starts at 64.
        m.patchU32(lengthAt, static_cast<std::uint32_t>(m.size() - fieldsAt));
        m.align(8);
        m.b_ += body;
        return std::move(m.b_);
    }
    void patchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
    std::size_t size() const { return b_.size(); }
    std::string& bytes() { return b_; }

private:
    std::string b_;
};

// Reads in the message's byte order; every read checks the bounds and turns `ok` off when a
// value does not fit or is malformed.
class Reader {
public:
    Reader(std::string_view d, bool big, std::size_t at = 0) : d_(d), p_(at), big_(big) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return p_; }

    // May step past the end; ok_ then goes off, and the reads test it first so that d_.size() - p_
    // cannot wrap around.
    void align(std::size_t n) {
        p_ = (p_ + n - 1) / n * n;
        if (p_ > d_.size()) ok_ = false;
    }
    std::uint8_t byte() {
        // The comma marks the failure and yields 0. ok_ is not turned on again, so a caller can
        // read several values and check once.
        if (!ok_ || p_ >= d_.size()) return fail(), 0;
        return static_cast<std::uint8_t>(d_[p_++]);
    }
    std::uint32_t u32() {
        align(4);
        if (!ok_ || d_.size() - p_ < 4) return fail(), 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = static_cast<std::uint8_t>(d_[p_ + i]);
            // Bytes 00 00 01 00 give 256 in big-endian order and 65536 in little-endian.
            v |= static_cast<std::uint32_t>(b) << (big_ ? 8 * (3 - i) : 8 * i);
        }
        p_ += 4;
        return v;
    }
    std::string string() {
        const std::uint32_t n = u32();
        return text(n);
    }
    std::string signature() { return text(byte()); }

private:
    // n bytes and their terminating NUL, with no NUL inside.
    std::string text(std::size_t n) {
        if (!ok_ || d_.size() - p_ < n + 1 || d_[p_ + n] != '\0') return fail(), std::string();
        std::string s(d_.substr(p_, n));
        if (s.find('\0') != std::string::npos) return fail(), std::string();
        p_ += n + 1;
        return s;
    }
    void fail() { ok_ = false; }

    std::string_view d_;
    std::size_t p_;
    bool big_;
    bool ok_ = true;
};

bool bigEndianMark(char c, bool& big) {
    if (c != 'l' && c != 'B') return false;
    big = c == 'B';
    return true;
}

}  // namespace

// The Signature field is written only along with a body; a null arg leaves both out.
std::string methodCall(std::uint32_t serial, const char* destination, const char* path, const char* interface,
                       const char* member, const std::string* arg) {
    Writer body;
    if (arg) body.string(*arg);
    return Writer::message(Type::MethodCall, serial, body.bytes(), [&](Writer& m) {
        m.field(Path, 'o', path);
        m.field(Destination, 's', destination);
        m.field(Interface, 's', interface);
        m.field(Member, 's', member);
        if (arg) m.field(Signature, 'g', "s");
    });
}

std::string methodReturn(std::uint32_t serial, std::uint32_t replySerial, const std::string& destination) {
    return Writer::message(Type::MethodReturn, serial, std::string(), [&](Writer& m) {
        m.field(ReplySerial, replySerial);
        m.field(Destination, 's', destination);
    });
}

std::optional<std::size_t> messageLength(std::string_view received) {
    // Zero asks for more bytes, unlike nullopt, which gives up on the stream.
    if (received.size() < kFixedHeader) return 0;
    bool big = false;
    if (!bigEndianMark(received[0], big) || received[3] != 1) return std::nullopt;
    Reader r(received, big, 4);
    const std::uint32_t bodyLength = r.u32();
    r.u32();  // serial
    const std::uint32_t fieldsLength = r.u32();
    // Checked before adding, so the result is at most 65552 + 65536 = 131088 and a false length
    // cannot make a caller wait for gigabytes.
    if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage) return std::nullopt;
    // With 45 bytes of fields and a body of 8, this is pad8(61) + 8 = 72.
    return pad8(kFixedHeader + fieldsLength) + bodyLength;
}

std::optional<Message> parseMessage(std::string_view bytes) {
    const auto length = messageLength(bytes);
    // The exact size match is what keeps the substr calls below within bytes.
    if (!length || *length == 0 || *length != bytes.size()) return std::nullopt;
    Message m;
    if (!bigEndianMark(bytes[0], m.bigEndian)) return std::nullopt;
    const auto type = static_cast<std::uint8_t>(bytes[1]);
    if (type < 1 || type > 4) return std::nullopt;
    m.type = static_cast<Type>(type);
    m.flags = static_cast<std::uint8_t>(bytes[2]);
    Reader r(bytes, m.bigEndian, 4);
    const std::uint32_t bodyLength = r.u32();
    m.serial = r.u32();
    const std::uint32_t fieldsLength = r.u32();
    const std::size_t fieldsEnd = kFixedHeader + fieldsLength;
    // Cut at the end of the fields so that none can read into the body, but kept from byte 0
    // because alignment counts from the message's start.
    Reader f(bytes.substr(0, fieldsEnd), m.bigEndian, kFixedHeader);
    while (f.ok() && f.at() < fieldsEnd) {
        f.align(8);
        // The stated length may take in trailing padding, which leaves nothing to read after the
        // align.
        if (f.at() >= fieldsEnd) break;
        const std::uint8_t code = f.byte();
        const std::string type = f.signature();
        if (!f.ok()) return std::nullopt;
        // The value is read whatever its code, since the next field can be reached only past it; a
        // repeated field overwrites the earlier one.
        if (type == "s" || type == "o") {
            std::string value = f.string();
            switch (code) {
            case Path: m.path = std::move(value); break;
            case Interface: m.interface = std::move(value); break;
            case Member: m.member = std::move(value); break;
            case Sender: m.sender = std::move(value); break;
            default: break;  // the error name and the destination are not needed
            }
        } else if (type == "g") {
            std::string value = f.signature();
            if (code == Signature) m.signature = std::move(value);
        } else if (type == "u") {
            const std::uint32_t value = f.u32();
            if (code == ReplySerial) m.replySerial = value;
        } else {
            return std::nullopt;  // a field of a type not read here
        }
    }
    if (!f.ok()) return std::nullopt;
    m.body.assign(bytes.substr(pad8(fieldsEnd), bodyLength));
    return m;
}

std::optional<bool> readBool(const Message& m) {
    if (m.signature != "b") return std::nullopt;
    Reader r(m.body, m.bigEndian);
    const std::uint32_t v = r.u32();
    if (!r.ok() || v > 1) return std::nullopt;
    return v == 1;
}

std::optional<std::string> readString(const Message& m) {
    if (m.signature != "s") return std::nullopt;
    Reader r(m.body, m.bigEndian);
    std::string s = r.string();
    if (!r.ok()) return std::nullopt;
    return s;
}

std::string unixSocketPath(std::string_view addresses) {
    while (!addresses.empty()) {
        const std::size_t end = addresses.find(';');
        std::string_view one = addresses.substr(0, end);
        addresses = end == std::string_view::npos ? std::string_view() : addresses.substr(end + 1);
        if (one.substr(0, 5) != "unix:") continue;
        one.remove_prefix(5);
        while (!one.empty()) {
            const std::size_t comma = one.find(',');
            const std::string_view pair = one.substr(0, comma);
            one = comma == std::string_view::npos ? std::string_view() : one.substr(comma + 1);
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
            // A unix address with neither key runs out of pairs, and the outer loop goes on to the
            // next address.
            if (key != "path" && key != "abstract") continue;
            // Values are %-escaped where they hold bytes outside the plain set.
            std::string path = key == "abstract" ? std::string(1, '\0') : std::string();
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '%') {
                    // Both digits are checked first, as strtol would quietly accept fewer; %2f
                    // becomes a slash. A bad escape ends the whole search, without trying later
                    // addresses.
                    if (i + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[i + 1])) ||
                        !std::isxdigit(static_cast<unsigned char>(value[i + 2])))
                        return {};
                    const char hex[3] = {value[i + 1], value[i + 2], '\0'};
                    path.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
                    i += 2;
                } else {
                    path.push_back(value[i]);
                }
            }
            if (path.empty() || path == std::string(1, '\0')) return {};
            return path;
        }
    }
    return {};
}

}  // namespace telvik::platform::dbus
