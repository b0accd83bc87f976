/*
 * Checks small conversion and lookup routines that sit between the engine's raw data and the rest
 * of the game: a fog test, float clean-up, reads from a console memory image, an event queue,
 * routine codes and point transforms. Inputs are built in memory, with helpers writing tiny
 * overlay files that go through the real parsers. Expected values are hand-worked or, for the
 * fixed-point transform, come from a second implementation in wider arithmetic. The tests are
 * independent except for the scene event queue, which is shared by the process and so is emptied
 * before use.
 */
#include "qz-game/src/engine_glue/engine_glue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// One live water body: x 92..108, y -8..8, z -1..1.
WaterBodies water_at_100() {
    WaterBodySource s;
    s.origin_x = f(100.0f);
    s.block_mask = 0xFFFF;
    return water_bodies_new(std::vector{s}, formats::RippleTables{}, {f(1.0f), f(0.0f)});
}

TEST(EngineGlue, InWaterFogZone) {
    WaterState water;
    // Centre (10, 20, 5), radius 2, then the active flag, which each case overwrites. Both limits
    // are strict: 1.9 from the centre is inside and 2 is not, and a height difference of exactly
    // 0.5 is already outside.
    water.fog_window = {10.0f, 20.0f, 5.0f, 2.0f, 1};
    struct Case {
        const char* name;
        std::array<float, 3> p;
        bool body, active, inside;
    };
    const Case cases[] = {
        {"centre of the window", {10, 20, 5}, false, true, true},
        {"just under half a unit of height", {10, 20, 5.49f}, false, true, true},
        {"exactly half a unit of height", {10, 20, 5.5f}, false, true, false},
        {"below by exactly half a unit", {10, 20, 4.5f}, false, true, false},
        {"at the radius", {12, 20, 5}, false, true, false},
        {"inside the radius", {11.9f, 20, 5}, false, true, true},
        {"window inactive", {10, 20, 5}, false, false, false},
        {"water body under the point", {100, 0, 0}, true, false, true},
        {"water body elsewhere, window holds it", {10, 20, 5}, true, true, true},
        {"neither", {100, 0, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        water.fog_window.active = c.active ? 1 : 0;
        // Set in both directions, so no body is left over from the case before. Either the body or
        // the window is enough for a point to count as inside.
        water.water_bodies = c.body ? std::optional(water_at_100()) : std::nullopt;
        EXPECT_EQ(in_water_fog_zone(water, {f(c.p[0]), f(c.p[1]), f(c.p[2])}), c.inside);
    }
}

TEST(EngineGlue, PositionRecordSanitises) {
    CameraOutput v;
    // Bit patterns with the exponent 255 are ordinary numbers to the console but NaN to the host.
    // They must come out as the largest finite float with their sign kept, which is why the checks
    // below compare bits.
    v.eye = {f(1.0f), Ps2Float::from_bits(0x7f800001), Ps2Float::from_bits(0xffffffff)};
    // The fourth component of each row is 9 so that a copy of it would show: the rotation is
    // packed 3 by 3, so index 3 is the second row's 4 and index 8 the third row's -9.
    v.rows = {Ps2Vec{f(1), f(2), f(3), f(9)}, Ps2Vec{f(4), Ps2Float::from_bits(0x7fffffff), f(6), f(9)},
              Ps2Vec{f(7), f(8), f(-9), f(9)}};
    const CameraPose p = position_record_from(v);
    EXPECT_EQ(p.eye[0], 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(p.eye[1]), 0x7f7fffffu);
    EXPECT_EQ(std::bit_cast<uint32_t>(p.eye[2]), 0xff7fffffu);
    EXPECT_EQ(p.rotation[3], 4.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(p.rotation[4]), 0x7f7fffffu);
    EXPECT_EQ(p.rotation[8], -9.0f);
    EXPECT_EQ(p.word, 0u);
    EXPECT_EQ(p.byte, 0);
}

// Keeps the file bytes together with the image parsed from them, so anything in the image that
// refers to those bytes stays valid. Moving the vector does not relocate its buffer.
struct Image {
    std::vector<uint8_t> file;
    formats::EeImage image;
};

// Section 0x1000: floats 1, 2, 3, 4, 5, 6, 7; nothing else is readable.
Image float_image() {
    Image out;
    std::vector<uint32_t> words;
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f}) words.push_back(std::bit_cast<uint32_t>(v));
    const std::vector<formats::testing::OverlaySectionSpec> sections = {{0x1000, formats::testing::word_bytes(words), 1}};
    out.file = formats::testing::overlay_file(sections);
    auto parsed = formats::parse_overlay_image(out.file);
    EXPECT_TRUE(parsed.ok());
    out.image = *parsed;
    return out;
}

TEST(EngineGlue, ConsoleFloatReads) {
    const Image img = float_image();
    EXPECT_EQ(ee_read_vec3_scaled(img.image, 0x1004, 0.5f), (std::array<float, 3>{1.0f, 1.5f, 2.0f}));
    // The third float would start at 0x101c, where the 28-byte section ends, so the whole read
    // fails instead of giving two good values.
    EXPECT_FALSE(ee_read_vec3_scaled(img.image, 0x1014, 1.0f).has_value());

    uint8_t error = 0;
    // Start index 0 and count 0 at an unreadable address: the count has to be tested before memory
    // is touched, or the error flag would be set.
    EeRecordWalk none{&img.image, 0x9000, 0, 0};
    EXPECT_FALSE(ee_vec3_next(none, error).has_value());
    EXPECT_EQ(error, 0);  // ended at once, without reading

    // A pair takes 8 bytes, so the fourth starts at 0x1018 and only its first float is readable.
    // An empty result means either the end or a failed read, and only the error flag tells them
    // apart; the index has moved on even for the failed pair.
    EeRecordWalk pairs{&img.image, 0x1000, 0, 4};
    std::vector<std::array<float, 2>> got;
    while (auto p = ee_pairs_next(pairs, error)) got.push_back(*p);
    EXPECT_EQ(got, (std::vector<std::array<float, 2>>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(error, 1);  // the fourth pair reaches past the section
    EXPECT_EQ(pairs.index, 4u);

    // The failed read above left the flag at 1, so it is cleared before checking that the next
    // walks leave it alone.
    error = 0;
    // The second record starts at 0x1010 and its three floats end exactly at the section's end. It
    // still reads, so the 4 bytes of padding in the stride are not needed.
    EeRecordWalk wide{&img.image, 0x1000, 0, 2};
    EXPECT_EQ(ee_vec3_stride16_next(wide, error), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(ee_vec3_stride16_next(wide, error), (std::array<float, 3>{5, 6, 7}));
    EXPECT_FALSE(ee_vec3_stride16_next(wide, error).has_value());
    EXPECT_EQ(error, 0);
    // Starting at index 1 with 12 bytes a record gives 0x100c, the float 4.
    EeRecordWalk packed{&img.image, 0x1000, 1, 2};
    EXPECT_EQ(ee_vec3_next(packed, error), (std::array<float, 3>{4, 5, 6}));
}

TEST(EngineGlue, SceneEventsDrainInOrder) {
    // Throws away whatever earlier code in this process queued, so the count of 3 below is exact.
    drain_scene_events();
    auto payload = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    push_scene_event({0, 0, nullptr});
    push_scene_event({1, 5, payload});
    push_scene_event({3, -2, nullptr});
    const auto events = drain_scene_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], (SceneEvent{1, 5, payload}));
    EXPECT_EQ(events[2].kind, 3);
    EXPECT_TRUE(drain_scene_events().empty());

    // Many pushers: every event arrives once, each pusher's in its order.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) push_scene_event({t, i, nullptr});
        });
    std::vector<SceneEvent> all;
    // Drains while the pushers still run, so batches may be empty or mix threads. The loop ends
    // once 4 x 500 events have arrived.
    while (all.size() < 2000) {
        auto more = drain_scene_events();
        all.insert(all.end(), more.begin(), more.end());
    }
    for (auto& th : threads) th.join();
    std::array<int, 4> next{};
    // The kind holds the pusher's number and the value its own counter, so a repeated or reordered
    // event breaks the match with the next expected value.
    for (const SceneEvent& e : all) EXPECT_EQ(e.value, next[e.kind]++);
    EXPECT_EQ(next, (std::array<int, 4>{500, 500, 500, 500}));
}

TEST(EngineGlue, ClassRoutineFold) {
    // Code at 0x2000: an empty routine at 0x2000, jr ra with a filled delay
    // slot at 0x2008, a plain word at 0x2010, and jr ra as the last word.
    const std::vector<uint32_t> code = {0x03e00008, 0, 0x03e00008, 0x27bd0010, 0x24020001, 0x03e00008};
    // Six empty sections far from the tested addresses, then the code in the last one.
    std::vector<formats::testing::OverlaySectionSpec> sections(7);
    for (uint32_t i = 0; i < 7; ++i) sections[i] = {0x100000 + 0x1000 * i, {}, 1};
    sections[6] = {0x2000, formats::testing::word_bytes(code), 1};
    auto loaded = formats::load_level_overlay(formats::testing::overlay_file(sections));
    ASSERT_TRUE(loaded.ok());
    // Two codes end in 0x4e and come through whole; 0x12ff has the low byte 255 and folds to plain
    // 255.
    const std::map<uint32_t, uint32_t> codes = {{0x2010, 0x0005004e}, {0x2000, 0x0006004e}, {0x3000, 0x12ff}};
    const uint32_t empty = 0x0010004e;
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t empty_code;
        uint32_t value;
    };
    // An empty routine is jr ra followed by a zero word. At 0x2014 there is no following word to
    // look at, so it does not count as one.
    const Case cases[] = {
        {"address with a code", 0x2010, empty, 0x0005004e},
        {"the address map wins over an empty routine", 0x2000, empty, 0x0006004e},
        {"code without a routine in the map", 0x3000, empty, 255},
        {"jr ra with a filled delay slot", 0x2008, empty, 255},
        {"jr ra as the last word", 0x2014, empty, 255},
        {"not at a word boundary", 0x2002, empty, 255},
        {"below the code", 0x1ffc, empty, 255},
        {"address 0", 0, empty, 255},
        {"no empty-routine code", 0x2008, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<uint16_t, std::pair<uint32_t, uint32_t>> out;
        const std::vector<ClassRoutineEntry> entries = {{7, c.address}};
        class_routine_entries_fold(entries, codes, c.empty_code, *loaded, out);
        EXPECT_EQ(out.at(7), (std::pair{c.value, c.address}));
    }
    // An empty routine not in the address map takes the empty-routine code;
    // a later entry of a class replaces the earlier one.
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> out;
    // Without an address map both routines of class 1 give 255, so the stored address 0x2008 is
    // what shows that the later entry won.
    const std::vector<ClassRoutineEntry> entries = {{1, 0x2010}, {2, 0x2008}, {1, 0x2008}};
    class_routine_entries_fold(entries, {}, empty, *loaded, out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(1), (std::pair{255u, 0x2008u}));
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> out2;
    const std::vector<ClassRoutineEntry> only_empty = {{3, 0x2000}};
    class_routine_entries_fold(only_empty, {}, empty, *loaded, out2);
    EXPECT_EQ(out2.at(3), (std::pair{empty, 0x2000u}));
}

// A plain model of the Q15 transform, in 64-bit arithmetic (no input here
// comes near the 32-bit limits).
uint32_t q15_model(uint32_t p, std::array<uint16_t, 4> fa, std::array<uint16_t, 2> sc) {
    // Doubled factors wrap to 16 signed bits before use: 0x7000 becomes 0xe000, which is -8192.
    auto s16 = [](int64_t n) { return static_cast<int64_t>(static_cast<int16_t>(n & 0xffff)); };
    const int64_t x = static_cast<int16_t>(p & 0xffff), y = static_cast<int16_t>(p >> 16);
    // Each product is shifted down before the sum, so both round towards minus infinity
    // separately. For 0x12345678 with the first factors, x = 22136 gives 11068, y = 4660 gives
    // 582, and the sum 11650 scaled by a half is 5825.
    const int64_t u = (s16(2 * sc[0]) * (((2 * x * s16(2 * fa[0])) >> 16) + ((2 * y * s16(2 * fa[2])) >> 16))) >> 15;
    const int64_t v = (s16(2 * sc[1]) * (((2 * x * s16(2 * fa[1])) >> 16) + ((2 * y * s16(2 * fa[3])) >> 16))) >> 15;
    auto clamp = [](int64_t a) { return a < -32767 ? -32768 : a >= 32767 ? 32767 : a; };
    // u is masked to its low half, otherwise the sign bits of a negative u would overwrite v.
    return (static_cast<uint32_t>(clamp(v)) << 16) | (static_cast<uint32_t>(clamp(u)) & 0xffff);
}

TEST(EngineGlue, Q15PointTransform) {
    const std::vector<uint32_t> points = {0x00010001, 0x7fff8000, 0x12345678, 0xfffe0003, 0};
    // The 42 shows that results are appended and existing entries kept.
    std::vector<uint32_t> out = {42};
    q15_point_transform_fold(points, {0x2000, 0x1000, 0x0800, 0x3000}, {0, 0}, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{42, 0, 0, 0, 0, 0}));  // a zero scale gives (0, 0)

    for (auto [fa, sc] : {std::pair{std::array<uint16_t, 4>{0x2000, 0x1000, 0x0800, 0x3000}, std::array<uint16_t, 2>{0x2000, 0x3000}},
                          std::pair{std::array<uint16_t, 4>{0x3fff, 0xc001, 0x0001, 0x2222}, std::array<uint16_t, 2>{0x3fff, 0x7000}}}) {
        std::vector<uint32_t> got;
        q15_point_transform_fold(points, fa, sc, got);
        ASSERT_EQ(got.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(got[i], q15_model(points[i], fa, sc)) << i;
    }
    // Results past the range saturate: below -32767 is stored as -32768.
    std::vector<uint32_t> sat;
    // Both terms add up, so u reaches 65526 and -65529 before clamping. The factors for v are
    // zero, so only the low halves are checked.
    q15_point_transform_fold(std::vector<uint32_t>{0x7fff7fff, 0x80018001}, {0x3fff, 0, 0x3fff, 0}, {0x3fff, 0x3fff}, sat);
    EXPECT_EQ(sat[0] & 0xffff, 0x7fffu);
    EXPECT_EQ(sat[1] & 0xffff, 0x8000u);
}

TEST(EngineGlue, ShadowSegments) {
    const Float44 shift = {Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0}, Float4{10, 0, 0, 1}};
    // Rows applied to (x, y, z, w), the parameter added to z.
    const JointPointTransform transform = [](const Float44& m, const Float4& p, uint32_t parameter) {
        Float4 out{};
        for (size_t c = 0; c < 4; ++c) out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + p[3] * m[3][c];
        out[2] += static_cast<float>(parameter);
        return out;
    };
    const std::vector<Float44> joints = {shift};
    // Each row gives the kind (1 for two joints, 3 for one), the joint indices, the trims d and e
    // in 1/256 of the segment's length, then the points A and B. Negative trims lengthen the
    // segment.
    const std::vector<ShadowSegmentIn> in = {
        {1, {0, 5}, 0, 0, {0, 0, 0, 1}, {4, 0, 0, 1}},    // joint 5 is past the table: identity
        {1, {0, 0}, -256, -128, {0, 0, 0, 1}, {4, 0, 0, 1}},
        {3, {-2, 9}, -7, -9, {1, 2, 3, 1}, {5, 5, 5, 5}},  // one joint, max(index, 0)
        {1, {1, 0}, 0, 0, {0, 0, 0, 1}, {4, 0, 0, 1}},    // joint 1: just past the table, identity
        {1, {0, 0}, 0, -256, {0, 0, 0, 1}, {4, 0, 0, 3}},  // B' = (34, 0, 2, 3): the trim moves x, y and z only
    };
    std::vector<ShadowSegment> out;
    // The parameter 2 is added to z by the transform, hence the z of 2 in the two-joint results.
    shadow_segments_fold(in, joints, 2, transform, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], (ShadowSegment{0, 0, {10, 0, 2, 1}, {4, 0, 2, 1}, 1}));
    // d = -256: f = 1.0, A' moves a whole segment away from B'; then e = -128:
    // f = 0.5, B' moves half the new segment away from the moved A'.
    EXPECT_EQ(out[1].a, (Float4{6, 0, 2, 1}));
    EXPECT_EQ(out[1].b, (Float4{18, 0, 2, 1}));
    EXPECT_EQ(out[1].trim_d, 0);
    EXPECT_EQ(out[1].trim_e, 0);
    // With one joint, d passes through as -7 while e and B are zeroed, whatever the input held.
    EXPECT_EQ(out[2], (ShadowSegment{-7, 0, {11, 2, 5, 1}, {0, 0, 0, 0}, 0}));
    EXPECT_EQ(out[3], (ShadowSegment{0, 0, {0, 0, 2, 1}, {14, 0, 2, 1}, 1}));
    // B' starts at x = 34, 24 away from A' at 10, and a whole length more puts it at 58; w stays
    // 3.
    EXPECT_EQ(out[4], (ShadowSegment{0, 0, {10, 0, 2, 1}, {58, 0, 2, 3}, 1}));
}

TEST(EngineGlue, TransformQuadPoints) {
    const std::array<float, 12> points = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    // Three basis rows, then the translation. The point (1, 2, 3) gives (-2, 1, 6) from the rows,
    // and adding (5, 6, 7) makes (3, 7, 13).
    const std::array<std::array<float, 3>, 4> t = {std::array<float, 3>{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}, {5, 6, 7}};
    EXPECT_EQ(transform_quad_points(points, t),
              (std::array<float, 12>{5, 7, 7, 4, 6, 7, 5, 6, 9, 3, 7, 13}));
}

}  // namespace
}  // namespace qz::game
