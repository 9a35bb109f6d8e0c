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

#include "codec/json_writer.hpp"
#include "codec/status.hpp"

namespace telvik::codec {

template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;
};

// A JSON value kept as text (a message payload whose record is chosen later).
struct RawJson {
    std::string text;  // empty when the key was missing
    bool present() const { return !text.empty(); }
};

template <class T>
concept Record = requires { telvikRecordFields(static_cast<const T*>(nullptr)); };

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class E> struct IsOptional<std::optional<E>> : std::true_type {};
template <class T> struct IsShared : std::false_type {};
template <class E> struct IsShared<std::shared_ptr<E>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class E, class C, class A> struct IsStringMap<std::map<std::string, E, C, A>> : std::true_type {};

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

template <class V> constexpr bool isEncodable();

// ---- writing ---------------------------------------------------------------------------

template <class V>
void encodeValue(JsonWriter& w, const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_integral_v<V> && std::is_unsigned_v<V>) {
        w.number(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_integral_v<V>) {
        w.number(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_same_v<V, std::string>) {
        w.string(v);
    } else if constexpr (std::is_same_v<V, RawJson>) {
        if (v.present()) w.raw(v.text); else w.null();
    } else if constexpr (Record<V>) {
        w.out().push_back('{');
        bool first = true;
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
        if (!v) w.null();
        else if constexpr (isEncodable<E>()) encodeValue(w, static_cast<const E&>(*v));
        else w.raw("{}");
    } else if constexpr (IsStringMap<V>::value) {
        w.out().push_back('{');
        bool first = true;
        for (const auto& [k, e] : v) {
            if (!first) w.out().push_back(',');
            first = false;
            w.string(k);
            w.out().push_back(':');
            encodeValue(w, e);
        }
        w.out().push_back('}');
    } else {
        static_assert(sizeof(V) == 0, "type has no JSON form");
    }
}

template <class V>
constexpr bool isEncodable() {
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

// Decodes a whole JSON text into v (defined in codec/record_reader.hpp, which a file that
// decodes includes; the JSON library stays out of every file that only writes). On failure
// v may be partly written; callers decode into a fresh record and keep it only when the
// status is ok.
template <class T>
Status fromJSON(std::string_view text, T& v);

}  // namespace telvik::codec

// Callers written when the codec lived inside the driver layer name it driver::codec.
namespace telvik::driver {
namespace codec = ::telvik::codec;
}

#define TELVIK_PP_EXPAND(x) x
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
#define TELVIK_PP_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, N, ...) N
#define TELVIK_PP_FOR_EACH(m, ...)                                                                                    \
    TELVIK_PP_EXPAND(TELVIK_PP_PICK(__VA_ARGS__, TELVIK_PP_FE_20, TELVIK_PP_FE_19, TELVIK_PP_FE_18, TELVIK_PP_FE_17, \
                                    TELVIK_PP_FE_16, TELVIK_PP_FE_15, TELVIK_PP_FE_14, TELVIK_PP_FE_13,              \
                                    TELVIK_PP_FE_12, TELVIK_PP_FE_11, TELVIK_PP_FE_10, TELVIK_PP_FE_9,               \
                                    TELVIK_PP_FE_8, TELVIK_PP_FE_7, TELVIK_PP_FE_6, TELVIK_PP_FE_5, TELVIK_PP_FE_4,  \
                                    TELVIK_PP_FE_3, TELVIK_PP_FE_2, TELVIK_PP_FE_1)(m, __VA_ARGS__))

#define TELVIK_RECORD_FIELD(f) ::telvik::codec::Field<Self, decltype(Self::f)>{#f, &Self::f}

// Declares the JSON field list of a record, in the namespace of the record.
// Use it right after the struct: TELVIK_RECORD(LEDEffect, BLMode, BLDirection, ...)
#define TELVIK_RECORD(Type, ...)                                                       \
    [[maybe_unused]] inline constexpr auto telvikRecordFields(const Type*) {          \
        using Self = Type;                                                             \
        return std::make_tuple(TELVIK_PP_FOR_EACH(TELVIK_RECORD_FIELD, __VA_ARGS__)); \
    }                                                                                  \
    [[maybe_unused]] inline constexpr std::string_view telvikRecordName(const Type*) { return #Type; }
