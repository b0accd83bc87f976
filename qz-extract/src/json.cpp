/*
 * Turns field lists and JsonValue trees into JSON text, and reads flat field lists back. Both
 * writers quote strings through json_escape_into. Reading goes through Parser, a one-pass cursor
 * over the text in which any mismatch ends the whole parse with no result. The tree writer
 * json_write recurses over the variant, and the json_obj_* builders that make such trees all end
 * in append_member. Field lists holding valid UTF-8 text survive a trip through fields_to_json and
 * json_parse with their keys, values and order intact.
 */
#include "qz-extract/src/json.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"
#include "core/src/text_format.hpp"

namespace qz::extract {

void json_escape_into(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        // The unsigned copy matters where char is signed: UTF-8 bytes from 0x80 up would be
        // negative there and would pass the c < 0x20 test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{:04x}", c);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Members come out in span order without any whitespace, and an empty span gives "{}". Keys are
// not compared, so a key that occurs twice is written twice.
std::string fields_to_json(std::span<const Field> fields) {
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        json_escape_into(out, fields[i].key);
        out += ':';
        const FieldValue& v = fields[i].value;
        // The kind alone decides which member of the value is read. The switch has no default, so
        // a new Kind needs its own case here or the key is left with nothing after its colon.
        switch (v.kind) {
            case FieldValue::Kind::Text: json_escape_into(out, v.text); break;
            case FieldValue::Kind::Integer: out += fmt::format("{}", v.integer); break;
            case FieldValue::Kind::Bool: out += v.boolean ? "true" : "false"; break;
            case FieldValue::Kind::Null: out += "null"; break;
            case FieldValue::Kind::TextList:
                out += '[';
                for (size_t k = 0; k < v.list.size(); ++k) {
                    if (k) out += ',';
                    json_escape_into(out, v.list[k]);
                }
                out += ']';
                break;
        }
    }
    out += '}';
    return out;
}

namespace {

// A recursive-descent reader for one flat object. Each method starts at p_ and moves it past what
// it accepted. After a failure p_ may stand anywhere, so callers give up and do not try another
// reading from the same place.
class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    std::optional<std::vector<Field>> object() {
        std::vector<Field> fields;
        ws();
        if (!eat('{')) return std::nullopt;
        ws();
        // An immediate '}' is tested before the loop because the loop demands a key first. For the
        // same reason a trailing comma, as in {"a":1,}, is rejected: after the comma string()
        // finds no opening quote.
        if (!eat('}')) {
            for (;;) {
                ws();
                auto key = string();
                if (!key) return std::nullopt;
                ws();
                if (!eat(':')) return std::nullopt;
                ws();
                auto value = this->value();
                if (!value) return std::nullopt;
                fields.push_back({std::move(*key), std::move(*value)});
                ws();
                if (eat(',')) continue;
                if (eat('}')) break;
                return std::nullopt;
            }
        }
        ws();
        // Anything but whitespace after the closing brace makes the whole text invalid, so two
        // objects in a row are refused.
        if (p_ != t_.size()) return std::nullopt;
        return fields;
    }

private:
    // Consumes the character only on a match, which lets callers test alternatives such as ',' and
    // then '}' one after the other.
    bool eat(char c) {
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void ws() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    bool word(std::string_view w) {
        // substr shortens itself at the end of the text, so a truncated word such as "tru"
        // compares unequal without reading past the end. p_ stays at or below t_.size(), which
        // substr requires.
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    // The first character picks the kind of value, and whatever matches no case falls through to
    // integer(). A nested object therefore fails there, since '{' is not a digit. Characters glued
    // to a value, as in "truex", are caught by the caller, which expects a comma or a closing
    // bracket next.
    std::optional<FieldValue> value() {
        if (p_ >= t_.size()) return std::nullopt;
        const char c = t_[p_];
        if (c == '"') {
            auto s = string();
            if (!s) return std::nullopt;
            return FieldValue::of_text(std::move(*s));
        }
        if (c == 't') return word("true") ? std::optional(FieldValue::of_bool(true)) : std::nullopt;
        if (c == 'f') return word("false") ? std::optional(FieldValue::of_bool(false)) : std::nullopt;
        if (c == 'n') return word("null") ? std::optional(FieldValue::null()) : std::nullopt;
        // Lists hold strings only: each element goes through string(), so a number or an inner
        // list ends the parse. As in object(), the empty list is handled first and a trailing
        // comma fails.
        if (c == '[') {
            ++p_;
            std::vector<std::string> list;
            ws();
            if (eat(']')) return FieldValue::of_list(std::move(list));
            for (;;) {
                ws();
                auto s = string();
                if (!s) return std::nullopt;
                list.push_back(std::move(*s));
                ws();
                if (eat(',')) continue;
                if (eat(']')) break;
                return std::nullopt;
            }
            return FieldValue::of_list(std::move(list));
        }
        return integer();
    }

    // Reads an optional minus and decimal digits. It stops at the first other character, so for
    // "1.5" it returns 1 and object() then fails on the '.'.
    std::optional<FieldValue> integer() {
        const bool neg = eat('-');
        const size_t start = p_;
        // Accumulate as a negative number so that INT64_MIN fits.
        int64_t acc = 0;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') {
            const int d = t_[p_] - '0';
            // Tests before multiplying, because signed overflow is undefined. Division truncates
            // toward zero, which gives the exact lower bound for acc. With acc at
            // -922337203685477580, the digit 8 passes and yields INT64_MIN, while for 9 the bound
            // is -922337203685477579 and the number is refused.
            if (acc < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
            acc = acc * 10 - d;
            ++p_;
        }
        // No digit was read, which covers a lone '-' as well as characters that start no known
        // value.
        if (p_ == start) return std::nullopt;
        if (!neg) {
            // Without a minus sign this value would stand for 9223372036854775808, one more than
            // int64_t holds, and negating it would overflow.
            if (acc == std::numeric_limits<int64_t>::min()) return std::nullopt;
            acc = -acc;
        }
        return FieldValue::of_int(acc);
    }

    // Gives the value of one hex digit in either case, or -1 for any other character.
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Encodes one code point of at most 0xFFFF, which is all that four hex digits can express, so
    // there is no four-byte form. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. Surrogates
    // must be filtered out by the caller.
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Alternates between copying a run of plain bytes and decoding one escape until the closing
    // quote. Text that ends before that quote gives no result.
    std::optional<std::string> string() {
        if (!eat('"')) return std::nullopt;
        std::string out;
        for (;;) {
            const size_t run = p_;
            while (p_ < t_.size() && t_[p_] != '"' && t_[p_] != '\\') ++p_;
            const std::string_view piece = t_.substr(run, p_ - run);
            // Checking run by run cannot split a valid character, because the quote and the
            // backslash are ASCII and do not occur inside a multi-byte UTF-8 sequence.
            if (!qz::valid_utf8(piece)) return std::nullopt;
            out.append(piece);
            if (p_ >= t_.size()) return std::nullopt;
            if (t_[p_] == '"') {
                ++p_;
                return out;
            }
            ++p_;  // the backslash
            if (p_ >= t_.size()) return std::nullopt;
            const char e = t_[p_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    // Makes sure all four digits exist before they are indexed. p_ moves only
                    // after the loop has accepted them.
                    if (p_ + 4 > t_.size()) return std::nullopt;
                    uint32_t cp = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex(t_[p_ + k]);
                        if (h < 0) return std::nullopt;
                        cp = cp * 16 + static_cast<uint32_t>(h);
                    }
                    p_ += 4;
                    // Surrogate halves are refused, even as a pair. Characters above U+FFFF are
                    // therefore accepted only as raw UTF-8, which is also how json_escape_into
                    // writes them.
                    if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
                    put_utf8(out, cp);
                    break;
                }
                default: return std::nullopt;
            }
        }
    }

    // A view, not a copy: the text must outlive the parser. The parsed strings are copies of their
    // own.
    std::string_view t_;
    size_t p_ = 0;
};

// Empty arrays and objects count as containers too, so [[]] is laid out as a nested array.
bool is_container(const JsonValue& v) {
    return std::holds_alternative<JsonArray>(v.v) || std::holds_alternative<JsonObject>(v.v);
}

// Starts a new line at the given level: indent 2 at depth 3 gives six spaces. Both numbers must be
// non-negative, since they are cast to size_t.
void newline(std::string& out, int indent, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

}  // namespace

// The temporary Parser lives for this one call, so `text` may go away afterwards. "{}" gives an
// empty list, whereas an empty text gives nothing.
std::optional<std::vector<Field>> json_parse(std::string_view text) { return Parser(text).object(); }

// Appends to `out` without clearing it and adds no final newline. `depth` is the level of the
// value itself: children are indented one level deeper, and the closing bracket returns to
// `depth`. Recursion follows the nesting of the tree.
void json_write(const JsonValue& value, std::string& out, bool pretty, int indent, int depth) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out += fmt::format("{}", x);
            } else if constexpr (std::is_same_v<T, float>) {
                // JSON has no notation for NaN or infinity, so these become null. Float and double
                // each go to the formatter for their own width.
                out += std::isfinite(x) ? display_f32(x) : "null";
            } else if constexpr (std::is_same_v<T, double>) {
                out += std::isfinite(x) ? display_f64(x) : "null";
            } else if constexpr (std::is_same_v<T, std::string>) {
                json_escape_into(out, x);
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                out += '[';
                bool nested = false;
                // One container among the elements switches the whole array to one element per
                // line. In pretty mode [1, 2, 3] stays on a single line, while an array of objects
                // is spread out.
                for (const auto& e : x) nested = nested || is_container(e);
                for (size_t i = 0; i < x.size(); ++i) {
                    if (!pretty) {
                        if (i) out += ',';
                    } else if (!nested) {
                        if (i) out += ", ";
                    } else {
                        if (i) out += ',';
                        newline(out, indent, depth + 1);
                    }
                    json_write(x[i], out, pretty, indent, depth + 1);
                }
                if (pretty && nested && !x.empty()) newline(out, indent, depth);
                out += ']';
            } else {
                // This last branch is the JsonObject case. A type added to the variant needs its
                // own branch above, or it would land here.
                out += '{';
                for (size_t i = 0; i < x.size(); ++i) {
                    if (i) out += ',';
                    if (pretty) newline(out, indent, depth + 1);
                    json_escape_into(out, x[i].first);
                    out += ':';
                    if (pretty) out += ' ';
                    json_write(x[i].second, out, pretty, indent, depth + 1);
                }
                // An empty object stays "{}" in pretty mode, with no line break between the
                // braces.
                if (pretty && !x.empty()) newline(out, indent, depth);
                out += '}';
            }
        },
        value.v);
}

namespace {

// A value that is not yet an object is replaced by an empty one first, losing what it held, so a
// default JsonValue can serve as the start of an object. Members are appended without looking for
// an equal key, which keeps insertion order and lets duplicates stand.
void append_member(JsonValue& obj, std::string_view key, JsonValue v) {
    if (!std::holds_alternative<JsonObject>(obj.v)) obj.v = JsonObject{};
    std::get<JsonObject>(obj.v).emplace_back(std::string(key), std::move(v));
}

// Takes the object by value and hands it back. The builders below move their argument in, so a
// chain of calls passes one object along without copying its members.
JsonValue with(JsonValue obj, std::string_view key, JsonValue v) {
    append_member(obj, key, std::move(v));
    return obj;
}

// Widens each element explicitly, because a small integer would convert equally well to bool,
// int64_t, float or double and the constructor call would be ambiguous.
template <class T>
JsonValue int_array(std::span<const T> v) {
    JsonArray a;
    a.reserve(v.size());
    for (const T& x : v) a.emplace_back(static_cast<int64_t>(x));
    return JsonValue(std::move(a));
}

// Needed beside the span version because template deduction does not turn a std::array into a
// span.
template <class T, size_t N>
JsonValue int_array(const std::array<T, N>& v) {
    return int_array(std::span<const T>(v));
}

}  // namespace

// The view is made into a std::string first, since JsonValue has no constructor for string_view.
JsonValue json_obj_with_str(JsonValue o, std::string_view k, std::string_view s) { return with(std::move(o), k, std::string(s)); }
JsonValue json_obj_with_string(JsonValue o, std::string_view k, std::string s) { return with(std::move(o), k, std::move(s)); }
JsonValue json_obj_with_object(JsonValue o, std::string_view k, JsonValue v) { return with(std::move(o), k, std::move(v)); }
JsonValue json_obj_with_value(JsonValue o, std::string_view k, JsonValue v) { return with(std::move(o), k, std::move(v)); }
JsonValue json_obj_with_bool(JsonValue o, std::string_view k, bool b) { return with(std::move(o), k, b); }
// The braces allow only a conversion that cannot lose values, so this and the next five builders
// would fail to compile if a parameter type outgrew int64_t.
JsonValue json_obj_with_u8(JsonValue o, std::string_view k, uint8_t v) { return with(std::move(o), k, int64_t{v}); }
JsonValue json_obj_with_i8(JsonValue o, std::string_view k, int8_t v) { return with(std::move(o), k, int64_t{v}); }
JsonValue json_obj_with_u16(JsonValue o, std::string_view k, uint16_t v) { return with(std::move(o), k, int64_t{v}); }
JsonValue json_obj_with_i16(JsonValue o, std::string_view k, int16_t v) { return with(std::move(o), k, int64_t{v}); }
JsonValue json_obj_with_u32(JsonValue o, std::string_view k, uint32_t v) { return with(std::move(o), k, int64_t{v}); }
JsonValue json_obj_with_i32(JsonValue o, std::string_view k, int32_t v) { return with(std::move(o), k, int64_t{v}); }
// The tree holds signed integers, so the bits are reinterpreted: values above INT64_MAX come out
// negative, and 2^64 - 1 is written as -1.
JsonValue json_obj_with_u64(JsonValue o, std::string_view k, uint64_t v) {
    return with(std::move(o), k, static_cast<int64_t>(v));
}
// Saturates instead of wrapping: anything above INT64_MAX is written as 9223372036854775807.
JsonValue json_obj_with_u64_clamped(JsonValue o, std::string_view k, uint64_t v) {
    const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return with(std::move(o), k, static_cast<int64_t>(v > max ? max : v));
}
JsonValue json_obj_with_f32(JsonValue o, std::string_view k, float v) { return with(std::move(o), k, v); }
JsonValue json_obj_with_vec3(JsonValue o, std::string_view k, std::array<float, 3> v) {
    return with(std::move(o), k, JsonArray{v[0], v[1], v[2]});
}
JsonValue json_obj_with_vec4(JsonValue o, std::string_view k, std::array<float, 4> v) {
    return with(std::move(o), k, JsonArray{v[0], v[1], v[2], v[3]});
}
// Splits the word from its lowest byte up: 0x80FF4020 gives [32, 64, 255, 128].
JsonValue json_obj_with_rgba(JsonValue o, std::string_view k, uint32_t c) {
    return with(std::move(o), k,
                JsonArray{int64_t{c & 0xFF}, int64_t{(c >> 8) & 0xFF}, int64_t{(c >> 16) & 0xFF}, int64_t{c >> 24}});
}
// Treats the word as two signed 32-bit halves, low half first: 0x00000001FFFFFFFF gives [-1, 1].
JsonValue json_obj_with_i32x2(JsonValue o, std::string_view k, uint64_t w) {
    return with(std::move(o), k,
                JsonArray{int64_t{static_cast<int32_t>(static_cast<uint32_t>(w))},
                          int64_t{static_cast<int32_t>(static_cast<uint32_t>(w >> 32))}});
}
JsonValue json_obj_with_i32x3(JsonValue o, std::string_view k, std::array<int32_t, 3> v) {
    return with(std::move(o), k, int_array(v));
}
JsonValue json_obj_with_i32x4(JsonValue o, std::string_view k, std::array<int32_t, 4> v) {
    return with(std::move(o), k, int_array(v));
}
JsonValue json_obj_with_i32x15(JsonValue o, std::string_view k, std::array<int32_t, 15> v) {
    return with(std::move(o), k, int_array(v));
}
JsonValue json_obj_with_u8_list(JsonValue o, std::string_view k, std::span<const uint8_t> v) {
    return with(std::move(o), k, int_array(v));
}
JsonValue json_obj_with_u16_list(JsonValue o, std::string_view k, std::span<const uint16_t> v) {
    return with(std::move(o), k, int_array(v));
}
JsonValue json_obj_with_i32_list(JsonValue o, std::string_view k, std::span<const int32_t> v) {
    return with(std::move(o), k, int_array(v));
}
// An empty optional still adds the key, with null as its value. The other optional builders do the
// same.
JsonValue json_obj_with_opt_a(JsonValue o, std::string_view k, std::optional<JsonValue> v) {
    return with(std::move(o), k, v ? std::move(*v) : JsonValue());
}
JsonValue json_obj_with_opt_b(JsonValue o, std::string_view k, std::optional<std::string> v) {
    return with(std::move(o), k, v ? JsonValue(std::move(*v)) : JsonValue());
}
JsonValue json_obj_with_opt_u8(JsonValue o, std::string_view k, std::optional<uint8_t> v) {
    return with(std::move(o), k, v ? JsonValue(int64_t{*v}) : JsonValue());
}
// A value that is present wraps above INT64_MAX as in json_obj_with_u64; it is not clamped.
JsonValue json_obj_with_opt_u64(JsonValue o, std::string_view k, std::optional<uint64_t> v) {
    return with(std::move(o), k, v ? JsonValue(static_cast<int64_t>(*v)) : JsonValue());
}
// The push builders change `o` itself through append_member, so a non-object passed here is turned
// into an object as well.
void json_obj_push_object(JsonValue& o, std::string_view k, JsonValue v) { append_member(o, k, std::move(v)); }
void json_obj_push_value(JsonValue& o, std::string_view k, JsonValue v) { append_member(o, k, std::move(v)); }
void json_obj_push_string(JsonValue& o, std::string_view k, std::string s) { append_member(o, k, std::move(s)); }
void json_obj_push_str(JsonValue& o, std::string_view k, std::string_view s) { append_member(o, k, std::string(s)); }
void json_obj_push_f32(JsonValue& o, std::string_view k, float v) { append_member(o, k, v); }
void json_obj_push_int(JsonValue& o, std::string_view k, int64_t v) { append_member(o, k, v); }
void json_obj_push_u8_list(JsonValue& o, std::string_view k, std::span<const uint8_t> v) {
    append_member(o, k, int_array(v));
}
void json_obj_push_u16_list(JsonValue& o, std::string_view k, std::span<const uint16_t> v) {
    append_member(o, k, int_array(v));
}

}  // namespace qz::extract
