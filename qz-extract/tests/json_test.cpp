/*
 * Checks two JSON layers against exact text. The flat one writes a list of named fields as one
 * object, and json_parse reads such text back into fields, taking only strings, whole 64-bit
 * numbers, booleans, null and lists of strings as values. The tree one grows a nested JsonValue
 * through helpers that mostly take the object by move and return it, and json_write then renders
 * it compactly or indented. Strings are compared whole, so key order, spacing and the choice of
 * escapes are all fixed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz-extract/src/json.hpp"

namespace qz::extract {
namespace {

TEST(FlatJson, WritesFieldsCompactlyWithEscapes) {
    const Field f[] = {{"type", FieldValue::of_text("done")}, {"elapsed_ms", FieldValue::of_int(7)}};
    EXPECT_EQ(fields_to_json(f), R"({"type":"done","elapsed_ms":7})");
    const Field g[] = {{"s", FieldValue::of_text(std::string("a\tb\"c\x01\\/\x7f\n\r\b\f", 13))},
                       {"n", FieldValue::of_int(-3)},
                       {"b", FieldValue::of_bool(false)},
                       {"z", FieldValue::null()},
                       {"l", FieldValue::of_list({"x", "y\"", ""})},
                       {"e", FieldValue::of_list({})}};
    EXPECT_EQ(fields_to_json(g),
              "{\"s\":\"a\\tb\\\"c\\u0001\\\\/\x7f\\n\\r\\u0008\\u000c\",\"n\":-3,\"b\":false,\"z\":null,"
              "\"l\":[\"x\",\"y\\\"\",\"\"],\"e\":[]}");
}

TEST(FlatJson, ParseAcceptsAndRejects) {
    struct Case {
        std::string text;
        bool ok;
    };
    // The number cases sit on the edges of int64_t: 9223372036854775807 reads and one more does
    // not, and likewise on the negative side. Fractions, exponents and a leading plus are refused,
    // as are nested objects and lists of anything but strings. A surrogate pair and a byte that is
    // not UTF-8 fail, while a raw control byte inside a string is accepted.
    const Case cases[] = {
        {"{}", true},
        {" \t\r\n{ \n } \n", true},
        {R"({"a":[]})", true},
        {R"({"a" : [ "x" , "y" ] , "b":true,"c":null,"d":false})", true},
        {"{} x", false},
        {"[]", false},
        {R"({"a":1,})", false},
        {R"({"a":{}})", false},
        {R"({"a":1.5})", false},
        {R"({"a":1e3})", false},
        {R"({"a":+1})", false},
        {R"({"a":[1]})", false},
        {R"({"a":["x",]})", false},
        {R"({"a":"\ud83d\ude00"})", false},
        {R"({"a":"\q"})", false},
        {R"({"a":"abc)", false},
        {R"({"a":tru})", false},
        {R"({"a":-})", false},
        {R"({"a":9223372036854775807})", true},
        {R"({"a":9223372036854775808})", false},
        {R"({"a":-9223372036854775808})", true},
        {R"({"a":-9223372036854775809})", false},
        {"{\"a\":\"\xff\"}", false},
        {"{\"a\":\"raw\x01control\"}", true},
        {"", false},
        {"{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(json_parse(c.text).has_value(), c.ok) << c.text;
}

TEST(FlatJson, ParsedValues) {
    auto f = json_parse(R"({"a":1,"a":2,"z":-0,"s":"\u00e9\/\"\n","big":-9223372036854775808,"l":["p","q"]})");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 6u);
    EXPECT_EQ((*f)[0], (Field{"a", FieldValue::of_int(1)}));
    EXPECT_EQ((*f)[1], (Field{"a", FieldValue::of_int(2)}));
    EXPECT_EQ((*f)[2], (Field{"z", FieldValue::of_int(0)}));
    EXPECT_EQ((*f)[3].value.text, "\xc3\xa9/\"\n");
    EXPECT_EQ((*f)[4].value.integer, std::numeric_limits<int64_t>::min());
    EXPECT_EQ((*f)[5].value, FieldValue::of_list({"p", "q"}));
    // What the writer writes, the reader reads back.
    const std::string text = fields_to_json(*f);
    // The fields are compared, not the texts: -0 is already 0 in f and would not be written back
    // as it was first spelled.
    EXPECT_EQ(json_parse(text), f);
}

std::string compact(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 2, 0);
    return out;
}
std::string pretty(const JsonValue& v) {
    std::string out;
    json_write(v, out, true, 2, 0);
    return out;
}

TEST(TreeJson, Numbers) {
    struct Case {
        JsonValue v;
        const char* text;
    };
    // A float prints the shortest digits that name it as a float; widened to double first, 0.1f
    // would show as 0.10000000149011612. Exponents are written out as zeros, negative zero keeps
    // its sign, and NaN and the infinities become null because JSON has no number for them.
    const Case cases[] = {
        {JsonValue(0.1f), "0.1"},
        {JsonValue(1.0f), "1"},
        {JsonValue(-2.0f), "-2"},
        {JsonValue(-0.0f), "-0"},
        {JsonValue(1e-7f), "0.0000001"},
        {JsonValue(1e20f), "100000000000000000000"},
        {JsonValue(std::nanf("")), "null"},
        {JsonValue(std::numeric_limits<float>::infinity()), "null"},
        {JsonValue(1e21), "1000000000000000000000"},
        {JsonValue(0.1), "0.1"},
        {JsonValue(-std::numeric_limits<double>::infinity()), "null"},
        {JsonValue(int64_t{-42}), "-42"},
        {JsonValue(true), "true"},
        {JsonValue(nullptr), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact(c.v), c.text);
}

TEST(TreeJson, PrettyLayout) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_str(std::move(o), "name", "sky");
    const int32_t rgb[] = {1, 2, 3};
    o = json_obj_with_i32_list(std::move(o), "color", rgb);
    JsonValue node = json_obj_with_i32(JsonValue::object(), "a", 1);
    o = json_obj_with_value(std::move(o), "nodes", JsonArray{node});
    EXPECT_EQ(pretty(o), "{\n  \"name\": \"sky\",\n  \"color\": [1, 2, 3],\n  \"nodes\": [\n    {\n      \"a\": 1\n"
                         "    }\n  ]\n}");
    EXPECT_EQ(compact(o), R"({"name":"sky","color":[1,2,3],"nodes":[{"a":1}]})");
    // The outer list takes one line per element while the inner list of numbers stays on one line.
    // Empty lists and objects, below, get no line break at all.
    EXPECT_EQ(pretty(JsonArray{std::string("a"), JsonArray{int64_t{1}}}), "[\n  \"a\",\n  [1]\n]");
    EXPECT_EQ(pretty(JsonValue::array()), "[]");
    EXPECT_EQ(pretty(JsonValue::object()), "{}");
}

TEST(TreeJson, Builders) {
    JsonValue o = JsonValue::object();
    // The colour is split from the lowest byte up: 0x10, 0x20, 0x40, 0x80 give 16, 32, 64, 128.
    // The next value is split the same way into signed 32-bit halves, low half first: 3, then
    // 0xFFFFFFFE as -2.
    o = json_obj_with_rgba(std::move(o), "c", 0x80402010u);
    o = json_obj_with_i32x2(std::move(o), "w", 0xFFFFFFFE00000003ull);
    // The plain u64 helper keeps the bits and so shows the largest value as -1; the clamped one
    // stops at the int64_t maximum.
    o = json_obj_with_u64(std::move(o), "u", UINT64_MAX);
    o = json_obj_with_u64_clamped(std::move(o), "k", UINT64_MAX);
    o = json_obj_with_i8(std::move(o), "i", -5);
    // An empty optional still writes its key, with null.
    o = json_obj_with_opt_u8(std::move(o), "none", std::nullopt);
    o = json_obj_with_opt_b(std::move(o), "s", std::string("x"));
    o = json_obj_with_vec3(std::move(o), "v", {0.5f, 1.0f, -1.0f});
    json_obj_push_int(o, "p", 9);
    EXPECT_EQ(compact(o), R"({"c":[16,32,64,128],"w":[3,-2],"u":-1,"k":9223372036854775807,"i":-5,"none":null,)"
                          R"("s":"x","v":[0.5,1,-1],"p":9})");
}

}  // namespace
}  // namespace qz::extract
