// The tool's own JSON: flat field lists for the JSON-line events and
// extract-info.json (written by fields_to_json, read by json_parse), and a
// tree value for the exporters' documents (written by json_write).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qz::extract {

// A value tagged by `kind`, where only the member matching the tag carries meaning. The factories
// leave the other members at their defaults, and values should be built through them so that
// comparison works as expected.
struct FieldValue {
    enum class Kind : uint8_t { Text, Integer, Bool, Null, TextList };
    Kind kind = Kind::Null;
    std::string text;
    int64_t integer = 0;
    bool boolean = false;
    std::vector<std::string> list;

    // The factories fill the struct by position, so the order of the members above must stay in
    // step with these braces.
    static FieldValue of_text(std::string t) { return {Kind::Text, std::move(t), 0, false, {}}; }
    static FieldValue of_int(int64_t v) { return {Kind::Integer, {}, v, false, {}}; }
    static FieldValue of_bool(bool v) { return {Kind::Bool, {}, 0, v, {}}; }
    // Relies on the member defaults, where `kind` starts as Null.
    static FieldValue null() { return {}; }
    static FieldValue of_list(std::vector<std::string> l) { return {Kind::TextList, {}, 0, false, std::move(l)}; }
    // Compares every member, including those the tag does not use. Two equal texts match only if
    // their unused members match too.
    bool operator==(const FieldValue&) const = default;
};

// One member of a flat object. Lists of these keep their order, and nothing enforces unique keys.
struct Field {
    std::string key;
    FieldValue value;
    bool operator==(const Field&) const = default;
};

// Appends the escaped, quoted form of `s`.
void json_escape_into(std::string& out, std::string_view s);
// The result contains no raw line break, since newlines in keys and texts are escaped, so each
// object fits on one line of a line-based stream.
std::string fields_to_json(std::span<const Field> fields);
// The fields of a flat object in input order, or nothing for any other text.
std::optional<std::vector<Field>> json_parse(std::string_view text);

// Declared ahead because the two aliases refer to the type before it is complete, which
// std::vector permits. Objects are vectors of pairs, not maps, so members keep the order in which
// they were added.
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// One node of a document tree. It owns its children, so copying a node copies everything beneath
// it.
struct JsonValue {
    // std::monostate stands for null and comes first, which makes a default-constructed value
    // null.
    std::variant<std::monostate, bool, int64_t, float, double, std::string, JsonArray, JsonObject> v;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    // A string literal would choose this constructor through the pointer-to-bool conversion, so
    // text has to be passed as a std::string.
    JsonValue(bool b) : v(b) {}
    // A plain int matches several of these constructors equally well and does not compile; cast it
    // to int64_t first.
    JsonValue(int64_t i) : v(i) {}
    // Kept apart from double so that json_write can print the value at float precision without
    // widening it first.
    JsonValue(float f) : v(f) {}
    JsonValue(double d) : v(d) {}
    JsonValue(std::string s) : v(std::move(s)) {}
    JsonValue(JsonArray a) : v(std::move(a)) {}
    JsonValue(JsonObject o) : v(std::move(o)) {}
    // An empty object, written as {}; a default JsonValue is written as null until a member is
    // added.
    static JsonValue object() { return JsonValue(JsonObject{}); }
    static JsonValue array() { return JsonValue(JsonArray{}); }
};

// Pass depth 0 for a whole document. `indent` is the number of spaces per level and has no effect
// unless `pretty` is set.
void json_write(const JsonValue& value, std::string& out, bool pretty, int indent, int depth);

// Object builders: the "with" form takes the object and returns it (so calls
// chain), the "push" form appends to an object in place.
JsonValue json_obj_with_str(JsonValue obj, std::string_view key, std::string_view s);
JsonValue json_obj_with_string(JsonValue obj, std::string_view key, std::string s);
// Nothing checks that `o` holds an object; any value is stored as given.
JsonValue json_obj_with_object(JsonValue obj, std::string_view key, JsonValue o);
JsonValue json_obj_with_value(JsonValue obj, std::string_view key, JsonValue v);
JsonValue json_obj_with_bool(JsonValue obj, std::string_view key, bool b);
JsonValue json_obj_with_u8(JsonValue obj, std::string_view key, uint8_t v);
JsonValue json_obj_with_i8(JsonValue obj, std::string_view key, int8_t v);
JsonValue json_obj_with_u16(JsonValue obj, std::string_view key, uint16_t v);
JsonValue json_obj_with_i16(JsonValue obj, std::string_view key, int16_t v);
JsonValue json_obj_with_u32(JsonValue obj, std::string_view key, uint32_t v);
JsonValue json_obj_with_i32(JsonValue obj, std::string_view key, int32_t v);
// Wraps to negative above INT64_MAX; use the clamped form where a large value must stay positive.
JsonValue json_obj_with_u64(JsonValue obj, std::string_view key, uint64_t v);
JsonValue json_obj_with_u64_clamped(JsonValue obj, std::string_view key, uint64_t v);
JsonValue json_obj_with_f32(JsonValue obj, std::string_view key, float v);
JsonValue json_obj_with_vec3(JsonValue obj, std::string_view key, std::array<float, 3> v);
JsonValue json_obj_with_vec4(JsonValue obj, std::string_view key, std::array<float, 4> v);
JsonValue json_obj_with_rgba(JsonValue obj, std::string_view key, uint32_t rgba);
// `word` packs two signed 32-bit integers, with the first in the low half.
JsonValue json_obj_with_i32x2(JsonValue obj, std::string_view key, uint64_t word);
JsonValue json_obj_with_i32x3(JsonValue obj, std::string_view key, std::array<int32_t, 3> v);
JsonValue json_obj_with_i32x4(JsonValue obj, std::string_view key, std::array<int32_t, 4> v);
JsonValue json_obj_with_i32x15(JsonValue obj, std::string_view key, std::array<int32_t, 15> v);
JsonValue json_obj_with_u8_list(JsonValue obj, std::string_view key, std::span<const uint8_t> v);
JsonValue json_obj_with_u16_list(JsonValue obj, std::string_view key, std::span<const uint16_t> v);
JsonValue json_obj_with_i32_list(JsonValue obj, std::string_view key, std::span<const int32_t> v);
// This form takes any value and the next one takes text; both write null when the optional is
// empty.
JsonValue json_obj_with_opt_a(JsonValue obj, std::string_view key, std::optional<JsonValue> v);
JsonValue json_obj_with_opt_b(JsonValue obj, std::string_view key, std::optional<std::string> v);
JsonValue json_obj_with_opt_u8(JsonValue obj, std::string_view key, std::optional<uint8_t> v);
JsonValue json_obj_with_opt_u64(JsonValue obj, std::string_view key, std::optional<uint64_t> v);
// The push functions return nothing and keep `obj` in the caller's hands, which suits members
// added in a loop or under a condition.
void json_obj_push_object(JsonValue& obj, std::string_view key, JsonValue o);
void json_obj_push_value(JsonValue& obj, std::string_view key, JsonValue v);
void json_obj_push_string(JsonValue& obj, std::string_view key, std::string s);
void json_obj_push_str(JsonValue& obj, std::string_view key, std::string_view s);
void json_obj_push_f32(JsonValue& obj, std::string_view key, float v);
void json_obj_push_int(JsonValue& obj, std::string_view key, int64_t v);
void json_obj_push_u8_list(JsonValue& obj, std::string_view key, std::span<const uint8_t> v);
void json_obj_push_u16_list(JsonValue& obj, std::string_view key, std::span<const uint16_t> v);

}  // namespace qz::extract
