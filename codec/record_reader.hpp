// The lenient record decoder, generated from the field lists over simdjson's On-Demand API:
// keys are matched to field names exactly first, then regardless of letter case (a field set
// by its exact key keeps that value whatever follows); unknown keys are ignored; null leaves
// a field as it is; a value of the wrong kind or a number that does not fit the field fails
// the whole decode, naming the field; values nested deeper than kMaxNesting fail it too.
#pragma once

#include "codec/json_reader.hpp"
#include "codec/record.hpp"

namespace telvik::codec {

// State shared by the whole of one fromJSON call. The helpers below return false, so a decoder can
// report and stop in a single return. The path and the depth are wound back only on success; after
// a failure nothing continues to decode, so they are left as they are.
struct DecodeContext {
    JsonText& text;
    ondemand::document& doc;
    // Record and field names leading to the value being decoded; joined only for a message.
    std::vector<std::string_view> path;
    // Empty means no failure so far. The first message stays and later ones are dropped, so the
    // innermost cause is what the caller sees.
    std::string error;
    std::size_t depth = 0;

    // Joins the path with dots: a record LEDEffect with its field BLMode gives "LEDEffect.BLMode".
    // The path is empty, and "(value)" is used, when the failing value lies outside any record.
    std::string where() const {
        if (path.empty()) return "(value)";
        std::string w;
        for (auto p : path) {
            if (!w.empty()) w.push_back('.');
            w.append(p);
        }
        return w;
    }
    bool typeError(ondemand::json_type got, const char* want) {
        if (error.empty())
            error = "json: cannot decode " + std::string(kindName(got)) + " into field " + where() + " of type " + want;
        return false;
    }
    bool rangeError(std::string_view number, const char* want) {
        if (error.empty())
            error = "json: number " + std::string(number) + " does not fit field " + where() + " of type " + want;
        return false;
    }
    bool fail(simdjson::error_code e) {
        if (error.empty()) error = errorText(e);
        return false;
    }
    bool fail(std::string m) {
        if (error.empty()) error = std::move(m);
        return false;
    }
    // Entering an object or a list; false past the nesting limit.
    bool enter() { return ++depth <= kMaxNesting || fail(simdjson::DEPTH_ERROR); }
};

// Folds only the letters A to Z, whatever the locale; bytes outside ASCII must match exactly.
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

// The raw text of a scalar (the document's or a value's).
template <class Src>
simdjson::error_code rawToken(Src& src, std::string_view& out) {
    // The explicit wrap lets this one line take a plain string_view as well as a simdjson_result,
    // so documents and values share the function.
    return simdjson::simdjson_result<std::string_view>(src.raw_json_token()).get(out);
}

// Walks a value nobody reads (an unknown key), only to hold it to the nesting limit;
// simdjson would skip it without looking at its depth.
inline bool skipValue(DecodeContext& c, ondemand::value v) {
    ondemand::json_type k;
    if (auto e = v.type().get(k)) return c.fail(e);
    if (k == ondemand::json_type::object) {
        if (!c.enter()) return false;
        ondemand::object o;
        if (auto e = v.get_object().get(o)) return c.fail(e);
        for (auto f : o) {
            ondemand::field field;
            if (auto e = std::move(f).get(field)) return c.fail(e);
            if (!skipValue(c, field.value())) return false;
        }
        // Given back once the container has been walked, so siblings do not add up: [[],[]]
        // reaches a depth of 2, not 3.
        --c.depth;
    } else if (k == ondemand::json_type::array) {
        if (!c.enter()) return false;
        ondemand::array a;
        if (auto e = v.get_array().get(a)) return c.fail(e);
        for (auto el : a) {
            ondemand::value ev;
            if (auto e = std::move(el).get(ev)) return c.fail(e);
            if (!skipValue(c, ev)) return false;
        }
        --c.depth;
    }
    return true;
}

// Declared ahead because decodeField and decodeValue call each other. The default for top stands
// only here; fromJSON passes true, and the optional and shared_ptr branches hand it on, so that a
// bare number can be checked for trailing text.
template <class V, class Src> bool decodeValue(DecodeContext& c, Src& src, V& v, bool top = false);

// Works on the number's source text, so an error can quote it, and checks the range before any
// cast, so no value is cut down to fit V.
template <class V, class Src>
bool decodeInt(DecodeContext& c, Src& src, V& v, bool top) {
    std::string_view token;
    if (auto e = rawToken(src, token)) return c.fail(e);
    JsonNumber n = readNumber(token);
    if (!n.valid) return c.fail("json: invalid number " + std::string(n.text));
    if (top && !c.text.onlySpaceAfter(n.text.data() + n.text.size()))
        return c.fail(simdjson::TRAILING_CONTENT);
    if (!n.integer || !n.fits) return c.rangeError(n.text, intTypeName<V>());
    if constexpr (std::is_unsigned_v<V>) {
        // The magnitude test lets -0 through as 0, while -1 is refused for an unsigned field.
        if (n.negative && n.magnitude != 0) return c.rangeError(n.text, intTypeName<V>());
        if (n.magnitude > std::numeric_limits<V>::max()) return c.rangeError(n.text, intTypeName<V>());
        v = static_cast<V>(n.magnitude);
    } else {
        using U = std::uint64_t;
        // The negative side reaches one further: for int8 the limit is 128 with a minus sign and
        // 127 without.
        U limit = n.negative ? U(std::numeric_limits<V>::max()) + 1 : U(std::numeric_limits<V>::max());
        if (n.magnitude > limit) return c.rangeError(n.text, intTypeName<V>());
        // One is taken off before negating and again after, because a magnitude of 2^63 has no
        // positive int64 form. For -128 this gives -(127) - 1. For -0 the unsigned subtraction
        // wraps, the cast yields -1, and the result is 1 - 1 = 0.
        v = n.negative ? static_cast<V>(-static_cast<std::int64_t>(n.magnitude - 1) - 1) : static_cast<V>(n.magnitude);
    }
    return true;
}

// Keeps the tuple's order, so an index found in the names selects the same field in the tuple.
template <class Tuple, std::size_t... I>
constexpr auto fieldNames(const Tuple& t, std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::get<I>(t).name...};
}

template <class V, class Tuple, std::size_t... I>
bool decodeField(DecodeContext& c, ondemand::value& val, V& v, const Tuple& fields, std::size_t index,
                 std::index_sequence<I...>) {
    // The fold turns the run-time index into a compile-time one and ends at the match even if the
    // decode failed, which is why the result travels in ok. An index that matches nothing would
    // return true, so the caller filters out N first.
    bool ok = true;
    ((index == I ? (ok = decodeValue(c, val, v.*(std::get<I>(fields).member)), true) : false) || ...);
    return ok;
}

// Fields whose keys do not occur keep their present values. Depth is counted by decodeValue around
// this call, not here.
template <class V, class Src>
bool decodeRecord(DecodeContext& c, Src& src, V& v) {
    ondemand::object obj;
    if (auto e = src.get_object().get(obj)) return c.fail(e);
    static constexpr auto fields = telvikRecordFields(static_cast<const V*>(nullptr));
    constexpr std::size_t N = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    // exactSet holds one bit per field in 64 bits.
    static_assert(N <= 64, "too many fields");
    static constexpr auto names = fieldNames(fields, std::make_index_sequence<N>{});
    // True for a record with no named field above it. Records inside a top-level list or map each
    // see an empty path too, so each one adds its own name and removes it again.
    const bool top = c.path.empty();
    if (top) c.path.push_back(telvikRecordName(static_cast<const V*>(nullptr)));
    std::uint64_t exactSet = 0;
    for (auto f : obj) {
        ondemand::field field;
        if (auto e = std::move(f).get(field)) return c.fail(e);
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return c.fail(e);
        std::size_t index = N;
        for (std::size_t i = 0; i < N; ++i)
            if (names[i].size() == key.size() && !key.empty() && names[i][0] == key[0] && names[i] == key) {
                index = i;
                // Set before the value is read, so even an exact key holding null shuts out other
                // spellings. With a field Speed, {"Speed":1,"speed":2} and {"speed":2,"Speed":1}
                // both leave 1; a repeated exact key does decode again.
                exactSet |= std::uint64_t{1} << i;
                break;
            }
        if (index == N) {
            for (std::size_t i = 0; i < N; ++i)
                if (asciiIEqual(names[i], key)) {
                    // If the exact key came earlier, index stays N and the value is skipped below
                    // like that of an unknown key.
                    if (!(exactSet & (std::uint64_t{1} << i))) index = i;
                    break;
                }
        }
        if (index == N) {
            if (!skipValue(c, field.value())) return false;
            continue;
        }
        // Pushed before decoding so that a message names this field. The views point at the static
        // name table, not at the key text, and so outlive the loop.
        c.path.push_back(names[index]);
        ondemand::value val = field.value();
        if (!decodeField(c, val, v, fields, index, std::make_index_sequence<N>{})) return false;
        c.path.pop_back();
    }
    if (top) c.path.pop_back();
    return true;
}

// V picks the branch at compile time, in step with encodeValue; the JSON kind is checked at run
// time. Reading type() does not consume the value, so the branch can still read it.
template <class V, class Src>
bool decodeValue(DecodeContext& c, Src& src, V& v, bool top) {
    ondemand::json_type k;
    if (auto e = src.type().get(k)) return c.fail(e);
    if constexpr (std::is_same_v<V, RawJson>) {  // null too is kept, as its text
        // Kept as text for a later decode, which holds it to the nesting limit; simdjson
        // skips it without recursion.
        std::string_view raw;
        if (k == ondemand::json_type::object) {
            ondemand::object o;
            if (auto e = src.get_object().get(o)) return c.fail(e);
            if (auto e = o.raw_json().get(raw)) return c.fail(e);
        } else if (k == ondemand::json_type::array) {
            ondemand::array a;
            if (auto e = src.get_array().get(a)) return c.fail(e);
            if (auto e = a.raw_json().get(raw)) return c.fail(e);
        } else if (auto e = rawToken(src, raw)) {
            return c.fail(e);
        }
        // The raw token of a scalar can carry the white space up to the next token: "5 ," yields
        // "5 ", kept as "5".
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
            raw.remove_suffix(1);
        v.text.assign(raw);
        return true;
    }
    if (k == ondemand::json_type::null) {  // null leaves the value as it is
        bool isNull = false;
        // type() judges by the first character alone, so the whole word is checked here; "nul"
        // must not pass as null.
        if (auto e = simdjson::simdjson_result<bool>(src.is_null()).get(isNull)) return c.fail(e);
        return isNull || c.fail(simdjson::N_ATOM_ERROR);
    }
    auto wrong = [&](const char* want) { return c.typeError(k, want); };
    // Never reached at run time, since RawJson returned above, but the chain is still compiled for
    // it and would otherwise end in the static_assert.
    if constexpr (std::is_same_v<V, RawJson>) {
        return true;
    } else if constexpr (std::is_same_v<V, bool>) {
        // bool has to come before the integer branch because std::is_integral_v<bool> is true.
        if (k != ondemand::json_type::boolean) return wrong("bool");
        if (auto e = src.get_bool().get(v)) return c.fail(e);
        return true;
    } else if constexpr (std::is_integral_v<V>) {
        if (k != ondemand::json_type::number) return wrong(intTypeName<V>());
        return decodeInt(c, src, v, top);
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (k != ondemand::json_type::string) return wrong("string");
        std::string_view s;
        if (auto e = src.get_string().get(s)) return c.fail(e);
        v.assign(s);
        return true;
    } else if constexpr (Record<V>) {
        // data() serves as a C string here because the name comes from a string literal in
        // TELVIK_RECORD.
        if (k != ondemand::json_type::object) return wrong(telvikRecordName(static_cast<const V*>(nullptr)).data());
        if (!c.enter()) return false;
        if (!decodeRecord(c, src, v)) return false;
        --c.depth;
        return true;
    } else if constexpr (IsVector<V>::value) {
        if (k != ondemand::json_type::array) return wrong("list");
        if (!c.enter()) return false;
        ondemand::array arr;
        if (auto e = src.get_array().get(arr)) return c.fail(e);
        // Built aside and moved in at the end: the old list is replaced, not extended, and
        // survives a failure. A null element leaves a default-constructed entry in its place.
        V out;
        for (auto el : arr) {
            ondemand::value ev;
            if (auto e = std::move(el).get(ev)) return c.fail(e);
            out.emplace_back();
            if (!decodeValue(c, ev, out.back())) return false;
        }
        --c.depth;
        v = std::move(out);
        return true;
    } else if constexpr (IsOptional<V>::value) {
        // Starts from the present value, so a record given only some keys keeps its other fields.
        // A null has already returned above, leaving an absent optional absent.
        typename V::value_type inner = v ? *v : typename V::value_type{};
        if (!decodeValue(c, src, inner, top)) return false;
        v = std::move(inner);
        return true;
    } else if constexpr (IsShared<V>::value) {
        using E = std::remove_const_t<typename V::element_type>;
        if constexpr (isEncodable<E>()) {
            // Decodes into a copy and then swaps the pointer, so other holders of the old object
            // see no change and a failure leaves v pointing at it.
            auto inner = v ? std::make_shared<E>(*v) : std::make_shared<E>();
            if (!decodeValue(c, src, *inner, top)) return false;
            v = std::move(inner);
            return true;
        } else {
            // Opaque references (driver, session) are never read from JSON.
            if constexpr (std::is_same_v<Src, ondemand::value>) return skipValue(c, src);
            else return c.fail(simdjson::INCORRECT_TYPE);
        }
    } else if constexpr (IsStringMap<V>::value) {
        if (k != ondemand::json_type::object) return wrong("object");
        if (!c.enter()) return false;
        ondemand::object obj;
        if (auto e = src.get_object().get(obj)) return c.fail(e);
        for (auto f : obj) {
            ondemand::field field;
            if (auto e = std::move(f).get(field)) return c.fail(e);
            std::string_view key;
            if (auto e = field.unescaped_key().get(key)) return c.fail(e);
            ondemand::value val = field.value();
            // Entries are merged into the existing map: keys not in the JSON stay, a repeated key
            // decodes over the same entry, and a new key with null adds a default one. The key is
            // not put on the path, so errors name the map's field.
            if (!decodeValue(c, val, v[std::string(key)])) return false;
        }
        --c.depth;
        return true;
    } else {
        static_assert(sizeof(V) == 0, "type has no JSON form");
    }
}

template <class T>
Status fromJSON(std::string_view text, T& v) {
    JsonText input(text);
    ondemand::document doc;
    if (auto e = input.open(doc)) return Status::error(errorText(e));
    ondemand::json_type k;
    // Taken before decoding, which moves the document forward; the end check below needs it.
    if (auto e = doc.type().get(k)) return Status::error(errorText(e));
    DecodeContext c{input, doc, {}, {}, 0};
    if (!decodeValue(c, doc, v, true)) return Status::error(c.error.empty() ? "json: error" : c.error);
    // After a whole object or list the document must be at its end; scalars were checked
    // where they were read.
    const char* rest = nullptr;
    // current_location reports an error once the document is used up, which counts here as nothing
    // left over.
    if ((k == ondemand::json_type::object || k == ondemand::json_type::array) && !doc.current_location().get(rest) &&
        !input.onlySpaceAfter(rest))
        return Status::error(errorText(simdjson::TRAILING_CONTENT));
    return {};
}

}  // namespace telvik::codec
