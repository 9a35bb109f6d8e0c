// The record codec: each record declares its field list once with TELVIK_RECORD, and the
// JSON writer and the lenient reader are generated from that list.
//
// Writing: compact, keys in field order; an absent list (std::optional<std::vector>) or
// reference (std::shared_ptr) is null; an empty list is []. A reference to a type that is
// not a record (a driver or a session) is written as {} when present.
// Reading: keys are matched to field names exactly first, then regardless of letter case;
// unknown keys are ignored; null leaves a field as it is; a value of the wrong kind or a
// number that does not fit the field fails the whole decode, naming the field.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "driver/codec/json_reader.hpp"
#include "driver/codec/json_writer.hpp"

namespace telvik::driver::codec {

// Ties a JSON key to a member pointer, so one constexpr list serves both directions through
// v.*(member). TELVIK_RECORD_FIELD points name at a string literal, so copies of the view stay
// valid for the whole program.
template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;
};

// A JSON value kept as text (a message payload whose record is chosen later).
struct RawJson {
    // A null leaves it empty too, because decodeValue returns on null before it reaches the
    // RawJson branch.
    std::string text;  // empty when the key was missing
    bool present() const { return !text.empty(); }
};

// The outcome of a decode: empty message on success.
class [[nodiscard]] Status {
public:
    Status() = default;
    // An empty message means success, so an error built from empty text gets a fallback; without
    // it the failure would read as ok().
    static Status error(std::string m) { Status s; s.msg_ = std::move(m); if (s.msg_.empty()) s.msg_ = "json: error"; return s; }
    bool ok() const { return msg_.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return msg_; }
private:
    std::string msg_;
};

// Holds when argument-dependent lookup finds telvikRecordFields for the type, so TELVIK_RECORD
// must stand in the record's own namespace and before the first use of the codec on it. The null
// pointer only selects the overload and is never dereferenced.
template <class T>
concept Record = requires { telvikRecordFields(static_cast<const T*>(nullptr)); };

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class E> struct IsOptional<std::optional<E>> : std::true_type {};
template <class T> struct IsShared : std::false_type {};
template <class E> struct IsShared<std::shared_ptr<E>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
// Only std::string keys match, as JSON object keys are strings; the comparator and allocator may
// be anything.
template <class E, class C, class A> struct IsStringMap<std::map<std::string, E, C, A>> : std::true_type {};

// Used for error messages only. Whatever matches none of the listed types is reported as int64.
template <class T> constexpr const char* intTypeName() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "uint8";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "uint16";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "uint32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "uint64";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "int8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "int16";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
    else return "int64";
}

// Declared ahead of its definition because encodeValue asks it about the target of a shared_ptr.
template <class V> constexpr bool isEncodable();

// ---- writing ---------------------------------------------------------------------------

template <class V>
void encodeValue(JsonWriter& w, const V& v) {
    // bool has to be tested before the integral branches, since it is itself an unsigned integral
    // type and would otherwise be written as 0 or 1.
    if constexpr (std::is_same_v<V, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_integral_v<V> && std::is_unsigned_v<V>) {
        // Widening makes a std::uint8_t holding 65 come out as the number 65 and not as the
        // character 'A'.
        w.number(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_integral_v<V>) {
        w.number(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_same_v<V, std::string>) {
        w.string(v);
    } else if constexpr (std::is_same_v<V, RawJson>) {
        // The kept text goes out as it stands. Empty text would leave a key with no value, so null
        // takes its place.
        if (v.present()) w.raw(v.text); else w.null();
    } else if constexpr (Record<V>) {
        w.out().push_back('{');
        bool first = true;
        // The fold over the comma operator runs left to right, which is what keeps keys in field
        // order. Names are appended unescaped because they are C++ identifiers. A record with A =
        // 1 and B = true gives {"A":1,"B":true}: the first key opens with a quote, later ones with
        // a comma and a quote.
        std::apply([&](const auto&... f) {
            ((w.out().append(first ? "\"" : ",\""), first = false, w.out().append(f.name),
              w.out().append("\":"), encodeValue(w, v.*(f.member))), ...);
        }, telvikRecordFields(static_cast<const V*>(nullptr)));
        w.out().push_back('}');
    } else if constexpr (IsVector<V>::value) {
        w.out().push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) w.out().push_back(',');
            first = false;
            encodeValue(w, e);
        }
        w.out().push_back(']');
    } else if constexpr (IsOptional<V>::value) {
        if (v) encodeValue(w, *v); else w.null();
    } else if constexpr (IsShared<V>::value) {
        using E = std::remove_const_t<typename V::element_type>;
        // The choice between a real encoding and {} is made at compile time, so encodeValue is
        // never instantiated for a type that would trip its static_assert.
        if (!v) w.null();
        else if constexpr (isEncodable<E>()) encodeValue(w, static_cast<const E&>(*v));
        else w.raw("{}");
    } else if constexpr (IsStringMap<V>::value) {
        w.out().push_back('{');
        bool first = true;
        for (const auto& [k, e] : v) {
            if (!first) w.out().push_back(',');
            first = false;
            // Map keys are data, not identifiers, so they go through the string writer, unlike
            // record field names. They come out in the map's own sort order.
            w.string(k);
            w.out().push_back(':');
            encodeValue(w, e);
        }
        w.out().push_back('}');
    } else {
        // The condition depends on V, so it fires only when this branch is instantiated for an
        // unsupported type.
        static_assert(sizeof(V) == 0, "type has no JSON form");
    }
}

template <class V>
constexpr bool isEncodable() {
    // Looks at the outer type only: a vector counts whatever it holds, and an element type without
    // a JSON form is then stopped by the static_assert in encodeValue.
    if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, std::string> || std::is_same_v<V, RawJson> ||
                  Record<V> || IsVector<V>::value || IsOptional<V>::value || IsShared<V>::value ||
                  IsStringMap<V>::value)
        return true;
    else
        return false;
}

template <class T>
std::string toJSON(const T& v) {
    JsonWriter w;
    encodeValue(w, v);
    return w.take();
}

// ---- reading ---------------------------------------------------------------------------

struct DecodeContext {
    // Borrowed, so the reader must outlive the context; fromJSON keeps both on its stack.
    JsonReader& r;
    // Record and field names leading to the value being decoded; joined only for a message.
    std::vector<std::string_view> path;
    // The first failure wins: the helpers below write here only while it is empty, so an outer
    // level cannot replace the more precise message of an inner one.
    std::string error;

    // Joins the path with dots, such as LEDEffect.BLMode. List positions and map keys are not
    // pushed, so a bad third element is reported under the name of its list field.
    std::string where() const {
        if (path.empty()) return "(value)";
        std::string w;
        for (auto p : path) {
            if (!w.empty()) w.push_back('.');
            w.append(p);
        }
        return w;
    }
    // Like the other two error helpers it returns false, so a decoder can record the error and
    // fail in one return statement.
    bool typeError(JsonKind got, const char* want) {
        if (error.empty())
            error = "json: cannot decode " + std::string(kindName(got)) + " into field " + where() + " of type " + want;
        return false;
    }
    bool rangeError(std::string_view number, const char* want) {
        if (error.empty())
            error = "json: number " + std::string(number) + " does not fit field " + where() + " of type " + want;
        return false;
    }
    bool syntax() {
        if (error.empty()) error = r.error();
        return false;
    }
};

// Folds only A to Z, independent of locale; all other bytes, including those of multi-byte UTF-8
// characters, must be identical.
inline bool asciiIEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

template <class V> bool decodeValue(DecodeContext& c, V& v);

template <class V>
bool decodeInt(DecodeContext& c, V& v) {
    JsonKind k = c.r.peek();
    if (k != JsonKind::Number) {
        // There is no value of a known kind here, so the failure is reported as a syntax error and
        // not as a type mismatch.
        if (k == JsonKind::Invalid || k == JsonKind::End) { c.r.skipValue(); return c.syntax(); }
        // The wrong value is read to its end first, so a malformed one is reported as bad syntax
        // rather than as a wrong type.
        c.r.skipValue();
        return c.r.failed() ? c.syntax() : c.typeError(k, intTypeName<V>());
    }
    JsonNumber n;
    if (!c.r.readNumber(n)) return c.syntax();
    if (!n.integer || !n.fits) return c.rangeError(n.text, intTypeName<V>());
    if constexpr (std::is_unsigned_v<V>) {
        // The magnitude test lets -0 through as 0 for unsigned fields, while -1 is refused.
        if (n.negative && n.magnitude != 0) return c.rangeError(n.text, intTypeName<V>());
        // Checked in 64 bits before the cast, which would otherwise wrap: 256 for a uint8 field is
        // refused instead of becoming 0.
        if (n.magnitude > std::numeric_limits<V>::max()) return c.rangeError(n.text, intTypeName<V>());
        v = static_cast<V>(n.magnitude);
    } else {
        using U = std::uint64_t;
        // Two's complement has one more negative value than positive: for int8 the limit is 127
        // for positive numbers and 128 for negative ones, so -128 passes and 128 does not.
        U limit = n.negative ? U(std::numeric_limits<V>::max()) + 1 : U(std::numeric_limits<V>::max());
        if (n.magnitude > limit) return c.rangeError(n.text, intTypeName<V>());
        // Negating magnitude - 1 and then subtracting 1 avoids overflow at the minimum: -128 goes
        // 127, -127, -128, and the int64 minimum works the same way although its magnitude has no
        // positive int64. For -0 the subtraction wraps to all ones, which casts to -1, and the
        // result is 1 - 1 = 0.
        v = n.negative ? static_cast<V>(-static_cast<std::int64_t>(n.magnitude - 1) - 1) : static_cast<V>(n.magnitude);
    }
    return true;
}

// Copies the names out of the tuple into an array, because a tuple cannot be indexed at run time
// and decodeRecord searches by a loop counter.
template <class Tuple, std::size_t... I>
constexpr auto fieldNames(const Tuple& t, std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::get<I>(t).name...};
}

// Turns a run-time index into a compile-time one. The fold tests each position in turn and stops
// at the match, because the matching arm yields true whatever the decode returned; ok carries the
// real result. An index that matches nothing would return true without reading a value, so the
// caller has to deal with unknown keys first.
template <class V, class Tuple, std::size_t... I>
bool decodeField(DecodeContext& c, V& v, const Tuple& fields, std::size_t index, std::index_sequence<I...>) {
    bool ok = true;
    ((index == I ? (ok = decodeValue(c, v.*(std::get<I>(fields).member)), true) : false) || ...);
    return ok;
}

template <class V>
bool decodeRecord(DecodeContext& c, V& v) {
    if (!c.r.beginObject()) return c.syntax();
    static constexpr auto fields = telvikRecordFields(static_cast<const V*>(nullptr));
    constexpr std::size_t N = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    // exactSet holds one bit per field, so 64 is the most it can track.
    static_assert(N <= 64, "too many fields");
    static constexpr auto names = fieldNames(fields, std::make_index_sequence<N>{});
    std::string scratch;
    std::string_view key;
    bool first = true;
    // Only a record decoded with an empty path adds its type name; a nested one is already named
    // by the field that holds it.
    const bool top = c.path.empty();
    if (top) c.path.push_back(telvikRecordName(static_cast<const V*>(nullptr)));
    // A field set by its exact key keeps that value when a key differing only in letter
    // case follows.
    std::uint64_t exactSet = 0;
    while (c.r.nextKeyView(first, key, scratch)) {
        std::size_t index = N;
        for (std::size_t i = 0; i < N; ++i)
            if (names[i].size() == key.size() && !key.empty() && names[i][0] == key[0] && names[i] == key) {
                index = i;
                // Marked before the value is decoded. An exact key is always accepted, so of two
                // exact duplicates the later one wins.
                exactSet |= std::uint64_t{1} << i;
                break;
            }
        if (index == N) {
            for (std::size_t i = 0; i < N; ++i)
                if (asciiIEqual(names[i], key)) {
                    // With {"BLMode":1,"blmode":2} the second key finds its bit set, index stays N
                    // and the 2 is skipped, leaving 1. In the reverse order the exact key comes
                    // last and overwrites the 2, so the result is 1 either way.
                    if (!(exactSet & (std::uint64_t{1} << i))) index = i;
                    break;
                }
        }
        if (index == N) {
            // Covers both unknown keys and case variants that lost to an exact key. The value must
            // still be consumed, or the reader would not stand at the next key.
            if (!c.r.skipValue()) return c.syntax();
            continue;
        }
        // The declared name is pushed rather than the key from the text: it has static storage,
        // and messages then show the field's own spelling.
        c.path.push_back(names[index]);
        // The path is not unwound on failure; the message is already built and the whole decode is
        // being abandoned.
        if (!decodeField(c, v, fields, index, std::make_index_sequence<N>{})) return false;
        c.path.pop_back();
    }
    if (top) c.path.pop_back();
    // The key loop ends both at the closing brace and on a reader error, so failed() has to tell
    // them apart.
    return c.r.failed() ? c.syntax() : true;
}

template <class V>
bool decodeValue(DecodeContext& c, V& v) {
    JsonKind k = c.r.peek();
    // This holds for every type: null does not clear an optional, a list or a shared_ptr that
    // already has a value. Inside a list the new element keeps its default, so [1,null,3] read
    // into integers gives 1, 0, 3.
    if (k == JsonKind::Null) {  // null leaves the value as it is
        c.r.readNull();
        return true;
    }
    if (k == JsonKind::Invalid || k == JsonKind::End) {
        c.r.skipValue();
        return c.syntax();
    }
    auto wrong = [&](const char* want) {
        c.r.skipValue();
        return c.r.failed() ? c.syntax() : c.typeError(k, want);
    };
    if constexpr (std::is_same_v<V, bool>) {
        if (k != JsonKind::Bool) return wrong("bool");
        return c.r.readBool(v) || c.syntax();
    } else if constexpr (std::is_integral_v<V>) {
        return decodeInt(c, v);
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (k != JsonKind::String) return wrong("string");
        return c.r.readString(v) || c.syntax();
    } else if constexpr (std::is_same_v<V, RawJson>) {
        // The view is copied into the record, so the payload does not depend on the input text
        // staying alive.
        std::string_view raw;
        if (!c.r.rawValue(raw)) return c.syntax();
        v.text.assign(raw);
        return true;
    } else if constexpr (Record<V>) {
        // data() can serve as a C string because telvikRecordName returns a view of a whole string
        // literal.
        if (k != JsonKind::Object) return wrong(telvikRecordName(static_cast<const V*>(nullptr)).data());
        return decodeRecord(c, v);
    } else if constexpr (IsVector<V>::value) {
        if (k != JsonKind::Array) return wrong("list");
        if (!c.r.beginArray()) return c.syntax();
        // Elements are gathered in a separate list, so the field is replaced and not appended to,
        // and it keeps its old contents when an element fails.
        V out;
        bool first = true;
        while (c.r.nextElement(first)) {
            out.emplace_back();
            if (!decodeValue(c, out.back())) return false;
        }
        if (c.r.failed()) return c.syntax();
        v = std::move(out);
        return true;
    } else if constexpr (IsOptional<V>::value) {
        // Starts from the current value, so an object naming only some fields of an optional
        // record leaves the others as they were.
        typename V::value_type inner = v ? *v : typename V::value_type{};
        if (!decodeValue(c, inner)) return false;
        v = std::move(inner);
        return true;
    } else if constexpr (IsShared<V>::value) {
        using E = std::remove_const_t<typename V::element_type>;
        if constexpr (isEncodable<E>()) {
            // Decodes into a new object copied from the current one. Other holders of the old
            // pointer see no change, and a failed decode leaves the field pointing at the old
            // object.
            auto inner = v ? std::make_shared<E>(*v) : std::make_shared<E>();
            if (!decodeValue(c, *inner)) return false;
            v = std::move(inner);
            return true;
        } else {
            // Opaque references (driver, session) are never read from JSON.
            return c.r.skipValue() || c.syntax();
        }
    } else if constexpr (IsStringMap<V>::value) {
        if (k != JsonKind::Object) return wrong("object");
        if (!c.r.beginObject()) return c.syntax();
        std::string key;
        bool first = true;
        while (c.r.nextKey(first, key))
            if (!decodeValue(c, v[key])) return false;
        return c.r.failed() ? c.syntax() : true;
    } else {
        static_assert(sizeof(V) == 0, "type has no JSON form");
    }
}

// Decodes a whole JSON text into v. On failure v may be partly written; callers decode
// into a fresh record and keep it only when the status is ok.
template <class T>
Status fromJSON(std::string_view text, T& v) {
    JsonReader r(text);
    DecodeContext c{r, {}, {}};
    if (r.peek() == JsonKind::End) return Status::error("json: unexpected end of JSON input");
    // The reader's message stands in when no decoder recorded one.
    if (!decodeValue(c, v)) return Status::error(c.error.empty() ? r.error() : c.error);
    // One text holds one value, so something like {} followed by x fails even though v has been
    // filled by then.
    if (!r.atEnd()) return Status::error("json: invalid character after top-level value");
    return {};
}

}  // namespace telvik::driver::codec

// The extra scan makes preprocessors that pass __VA_ARGS__ on as a single argument split it at its
// commas.
#define TELVIK_PP_EXPAND(x) x
// Each step applies m to the first argument and hands the rest to the step below: FE_3(m, a, b, c)
// becomes m(a), m(b), m(c). The commas between results let them serve as arguments of make_tuple.
#define TELVIK_PP_FE_1(m, a) m(a)
#define TELVIK_PP_FE_2(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_1(m, __VA_ARGS__))
#define TELVIK_PP_FE_3(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_2(m, __VA_ARGS__))
#define TELVIK_PP_FE_4(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_3(m, __VA_ARGS__))
#define TELVIK_PP_FE_5(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_4(m, __VA_ARGS__))
#define TELVIK_PP_FE_6(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_5(m, __VA_ARGS__))
#define TELVIK_PP_FE_7(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_6(m, __VA_ARGS__))
#define TELVIK_PP_FE_8(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_7(m, __VA_ARGS__))
#define TELVIK_PP_FE_9(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_8(m, __VA_ARGS__))
#define TELVIK_PP_FE_10(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_9(m, __VA_ARGS__))
#define TELVIK_PP_FE_11(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_10(m, __VA_ARGS__))
#define TELVIK_PP_FE_12(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_11(m, __VA_ARGS__))
#define TELVIK_PP_FE_13(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_12(m, __VA_ARGS__))
#define TELVIK_PP_FE_14(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_13(m, __VA_ARGS__))
#define TELVIK_PP_FE_15(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_14(m, __VA_ARGS__))
#define TELVIK_PP_FE_16(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_15(m, __VA_ARGS__))
#define TELVIK_PP_FE_17(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_16(m, __VA_ARGS__))
#define TELVIK_PP_FE_18(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_17(m, __VA_ARGS__))
#define TELVIK_PP_FE_19(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_18(m, __VA_ARGS__))
#define TELVIK_PP_FE_20(m, a, ...) m(a), TELVIK_PP_EXPAND(TELVIK_PP_FE_19(m, __VA_ARGS__))
// Yields its 21st argument. The field names push the list of FE macros to the right: three names
// plus the first 18 macros, FE_20 down to FE_3, fill 21 places, so FE_3 is picked.
#define TELVIK_PP_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, N, ...) N
// Limits a record to 20 fields. Raising that takes a new FE step, another placeholder in PICK and
// another entry at the head of this list, all in step.
#define TELVIK_PP_FOR_EACH(m, ...)                                                                                    \
    TELVIK_PP_EXPAND(TELVIK_PP_PICK(__VA_ARGS__, TELVIK_PP_FE_20, TELVIK_PP_FE_19, TELVIK_PP_FE_18, TELVIK_PP_FE_17, \
                                    TELVIK_PP_FE_16, TELVIK_PP_FE_15, TELVIK_PP_FE_14, TELVIK_PP_FE_13,              \
                                    TELVIK_PP_FE_12, TELVIK_PP_FE_11, TELVIK_PP_FE_10, TELVIK_PP_FE_9,               \
                                    TELVIK_PP_FE_8, TELVIK_PP_FE_7, TELVIK_PP_FE_6, TELVIK_PP_FE_5, TELVIK_PP_FE_4,  \
                                    TELVIK_PP_FE_3, TELVIK_PP_FE_2, TELVIK_PP_FE_1)(m, __VA_ARGS__))

// Self is the alias that TELVIK_RECORD sets up, needed because the loop passes nothing but the
// field name. The key is the member's spelling, so renaming a member changes the JSON.
#define TELVIK_RECORD_FIELD(f) ::telvik::driver::codec::Field<Self, decltype(Self::f)>{#f, &Self::f}

// Declares the JSON field list of a record, in the namespace of the record.
// Use it right after the struct: TELVIK_RECORD(LEDEffect, BLMode, BLDirection, ...)
#define TELVIK_RECORD(Type, ...)                                                       \
    [[maybe_unused]] inline constexpr auto telvikRecordFields(const Type*) {          \
        using Self = Type;                                                             \
        return std::make_tuple(TELVIK_PP_FOR_EACH(TELVIK_RECORD_FIELD, __VA_ARGS__)); \
    }                                                                                  \
    [[maybe_unused]] inline constexpr std::string_view telvikRecordName(const Type*) { return #Type; }
