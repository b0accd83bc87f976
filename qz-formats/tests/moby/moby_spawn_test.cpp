/*
 * Checks the reading of a spaceship file and the rules that set a moby's state when it spawns.
 * Small builders make instance records, class poses and data blocks, and the rules turn these into
 * a MobySpawnState that is compared whole. The class rules get paths, ground height and other
 * mobys' positions through callbacks in SpawnContext, so the tests need no loaded level. When a
 * rule finds its data absent, too short or without a usable record, the expected result is usually
 * the plain starting state.
 */
#include "qz-formats/src/moby/moby_spawn.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;

using test::f;

using testing::spaceship_file;

TEST(Spaceship, ReadsTexturesAndClassBlocks) {
    // Different lengths and fill bytes make swapped blocks or a wrong block end show up.
    const std::vector<uint8_t> a(40, 0xaa), b(24, 0xbb);
    const auto file = spaceship_file(a, b);
    auto r = read_spaceship_file(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->texture0.width, 256u);
    EXPECT_EQ(r->texture1.height, 128u);
    EXPECT_EQ(r->texture1.rgba[0], 0xff);
    EXPECT_EQ(r->texture1.rgba[3], 0xff);
    EXPECT_EQ(std::vector<uint8_t>(r->class0.begin(), r->class0.end()), a);
    EXPECT_EQ(std::vector<uint8_t>(r->class1.begin(), r->class1.end()), b);

    // Class block 1 empty: word 8 equals word 4.
    auto empty = file;
    std::copy(file.begin() + 4, file.begin() + 8, empty.begin() + 8);
    auto e = read_spaceship_file(empty);
    ASSERT_FALSE(e.ok());
    EXPECT_TRUE(e.error().message().starts_with("spaceship file: unexpected block order 0x10 ")) << e.error().message();
    // Class block 0 empty: word 8 equals word 0.
    auto empty0 = file;
    std::copy(file.begin(), file.begin() + 4, empty0.begin() + 8);
    EXPECT_FALSE(read_spaceship_file(empty0).ok());
    // Ten bytes hold the words at 0 and 4, but the word at 8 would need bytes 8 to 11, hence the
    // range error for 4 bytes at 8 in a file of 10.
    const std::vector<uint8_t> short_file(file.begin(), file.begin() + 10);
    EXPECT_EQ(read_spaceship_file(short_file).error(), FormatError::range("u32", 8, 4, 10));
    auto bad_texture = file;
    // The word at 12 is the offset of the texture being damaged, and the same offset must appear
    // in the message.
    bad_texture[*read_u32_at(Bytes(file), 12) + 24] = 64;
    EXPECT_EQ(read_spaceship_file(bad_texture).error().message(),
              fmt::format("spaceship texture at {:#x}: not a one-PIF list of 128x128 PSMT8", *read_u32_at(Bytes(file), 12)));
}

// Fills in just what these rules are tested on: the mission in byte 4, the class id from byte 24
// and the position as three little-endian floats at 48, 52 and 56. The default position (1, 2, 10)
// is the base for the expected heights further down.
MobyInstanceRecord instance(int32_t class_id, uint8_t mission = 0, float z = 10) {
    MobyInstanceRecord r;
    r.bytes[4] = mission;
    ByteWriter w;
    w.i32(class_id);
    std::copy(w.bytes.begin(), w.bytes.end(), r.bytes.begin() + 24);
    const float pos[3] = {1, 2, z};
    for (int i = 0; i < 3; ++i) {
        const uint32_t b = f(pos[i]).bits;
        for (int k = 0; k < 4; ++k) r.bytes[48 + 4 * i + k] = static_cast<uint8_t>(b >> (8 * k));
    }
    return r;
}

TEST(MobySpawn, MissionNpc) {
    std::array<uint8_t, 16> table;
    table.fill(0xff);
    table[3] = 1;
    const SpawnEntry active{0, 0, kNoRuleFlags, 1}, inactive{0, 0, kNoRuleFlags, 0};
    struct Case {
        const char* what;
        std::vector<MobyInstanceRecord> instances;
        std::vector<SpawnEntry> entries;
        bool open;
    };
    // Instances and entries are paired by index, so in the last case the 730 at index 1 has no
    // entry and cannot open anything. Mission 3 is open through table[3] = 1, while mission 4
    // still has the 0xff fill. Mission 20 lies past the 16-byte table and counts as open.
    const Case cases[] = {
        {"open mission", {instance(730, 3)}, {active}, true},
        {"closed mission", {instance(790, 4)}, {active}, false},
        {"mission 20 whatever the table says", {instance(730, 20)}, {active}, true},
        {"not active", {instance(730, 3)}, {inactive}, false},
        {"another class", {instance(731, 3)}, {active}, false},
        {"past the shorter list", {instance(1, 0), instance(730, 3)}, {active}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(mission_npc_open(c.instances, c.entries, table), c.open) << c.what;
}

// Header byte 16 is the frame count and byte 17 the flags; the sequences are identical, so a
// second one changes nothing but their number.
MobyBindPose still_class(uint8_t frames, uint8_t flags, size_t sequences = 1) {
    MobyBindPose c;
    for (size_t i = 0; i < sequences; ++i) {
        MobySequence s;
        s.header[16] = frames;
        s.header[17] = flags;
        c.sequences.push_back(s);
    }
    return c;
}

TEST(MobySpawn, ShipRuleAndAnimationFlag) {
    // Flag 0x40 needs three things at once: exactly one sequence, at most one frame, and bit 0x80
    // in the sequence flags. Each of the three zero results below breaks one of them.
    EXPECT_EQ(class_animation_flag(still_class(1, 0x80)), 0x40);
    EXPECT_EQ(class_animation_flag(still_class(0, 0x80)), 0x40);
    EXPECT_EQ(class_animation_flag(still_class(2, 0x80)), 0);
    EXPECT_EQ(class_animation_flag(still_class(1, 0x7f)), 0);
    EXPECT_EQ(class_animation_flag(still_class(1, 0x80, 2)), 0);
    MobySpawnState shown;
    shown.flags = 0x40;
    shown.extra = 2;
    shown.advance = 1;
    shown.sequence_when = 0;
    shown.sequence = 1;
    EXPECT_EQ(ship_spawn_rule(5, still_class(1, 0x80), false), shown);
    // Hiding adds the low bits 3 to the animation flag 0x40, giving 0x43, and clears `advance` and
    // `extra`; the sequence fields stay as they were.
    MobySpawnState hidden = shown;
    hidden.flags = 0x43;
    hidden.hidden = 1;
    hidden.advance = 0;
    hidden.extra = 0;
    EXPECT_EQ(ship_spawn_rule(5, still_class(1, 0x80), true), hidden);
    // A first argument of 0 turns `advance` off even when the ship is shown.
    EXPECT_EQ(ship_spawn_rule(0, still_class(2, 0x80), false).advance, 0);
    EXPECT_EQ(ship_spawn_rule(0, still_class(2, 0x80), false).flags, 0);
}

// Returns exactly n bytes, zero except for the given words and halves. The length matters as much
// as the contents, because several rules depend on it.
std::vector<uint8_t> data_of(size_t n, std::vector<std::pair<size_t, uint32_t>> words,
                             std::vector<std::pair<size_t, uint16_t>> halves = {}) {
    ByteWriter w;
    w.zeros(n);
    for (auto [at, v] : words) w.put_u32(at, v);
    for (auto [at, v] : halves) w.put_u16(at, v);
    w.bytes.resize(n);
    return w.bytes;
}

TEST(MobySpawn, ClassRules) {
    SpawnContext ctx;
    // Path 7 starts at (4, 5, 6.5), path 8 at (4, 5, 6.5 + one step); path 9
    // has no point; the ground is at 6.
    ctx.path_points = [](int32_t i) -> std::vector<Ps2Vec> {
        if (i == 7) return {Ps2Vec{f(4), f(5), f(6.5f), f(0)}, Ps2Vec{f(40), f(50), f(60), f(0)}};
        if (i == 8) return {Ps2Vec{f(4), f(5), Ps2Float{f(6.5f).bits + 1}, f(0)}};
        return {};
    };
    // The ground is flat, so the height above it is simply z - 6.
    ctx.ground_probe = [](Ps2Float, Ps2Float, Ps2Float) { return Ps2Float::from_host(6.0f); };
    ctx.spawned_position = [](int32_t i) -> std::optional<Ps2Vec> {
        if (i == 3) return Ps2Vec{f(9), f(8), f(7), f(0)};
        return std::nullopt;
    };
    const MobyBindPose plain;
    // The state expected when no rule applies. `advance` is off just for class 0.
    const auto start = [](int32_t id) {
        MobySpawnState r;
        r.sequence_when = 255;
        r.advance = id != 0;
        return r;
    };
    auto moved = [&](int32_t id, float x, float y, Ps2Float z) {
        MobySpawnState r = start(id);
        r.moved = 1;
        r.position = {f(x), f(y), z};
        return r;
    };
    struct Case {
        const char* what;
        int32_t id;
        std::optional<std::vector<uint8_t>> data;
        MobySpawnState want;
    };
    std::vector<Case> cases;
    cases.push_back({"459 too short", 459, data_of(359, {}), start(459)});
    // A word at 356 needs 360 bytes, which is why 359 was too short above; here it is present, but
    // -1 means no record.
    cases.push_back({"459 without a record", 459, data_of(360, {{356, 0xffffffff}}), start(459)});
    cases.push_back({"459 on a path without points", 459, data_of(360, {{308, 9}, {356, 1}}), start(459)});
    {
        MobySpawnState r = moved(459, 4, 5, f(6.5f));
        r.flags = 0x1000;
        cases.push_back({"459 exactly 0.5 above the ground", 459, data_of(360, {{308, 7}, {356, 1}}), r});
        // Adding 1 to the bits gives the next larger float, the smallest height above the 0.5
        // limit. It hides the moby and adds 0x41 to the flags, so the comparison must be strict
        // and exact.
        MobySpawnState h = moved(459, 4, 5, Ps2Float{f(6.5f).bits + 1});
        h.flags = 0x1041;
        h.hidden = 1;
        cases.push_back({"459 one step more", 459, data_of(360, {{308, 8}, {356, 1}}), h});
        // The expected z is path 7's first z plus 20: 6.5 + 20 = 26.5. That is 20.5 above the
        // ground, so this one is hidden as well.
        MobySpawnState raised = moved(459, 4, 5, f(26.5f));
        raised.flags = 0x1041;
        raised.hidden = 1;
        cases.push_back({"459 through m, raised", 459, data_of(440, {{308, 0xffffffff}, {356, 7}}), raised});
    }
    {
        MobySpawnState r = start(572);
        r.flags = 0x1000;
        r.sequence_when = 2;
        r.sequence = 1;
        r.blend = 1;
        r.blend_length = 5;
        cases.push_back({"572 with the word at 560", 572, data_of(564, {{560, 1}}), r});
        cases.push_back({"865 without data", 865, std::nullopt, start(865)});
        // Class 866 is moved and hidden even with 8 bytes of data, unlike the classes that fall
        // back to the starting state.
        MobySpawnState h = moved(866, 1, 2, f(-10));
        h.hidden = 1;
        h.flags = 1;
        h.extra = 0x1000;
        h.time_override_set = 1;
        cases.push_back({"866 with short data", 866, data_of(8, {}), h});
    }
    {
        MobySpawnState r = start(577);
        r.sequence_when = 1;
        r.sequence = 4;
        r.blend = 1;
        cases.push_back({"577 with the half at 522", 577, data_of(524, {}, {{522, 5}}), r});
        // A zero half at 522 selects the move instead of the sequence: the record's z of 10
        // becomes 16.
        cases.push_back({"577 raised by 6", 577, data_of(524, {}), moved(577, 1, 2, f(16))});
        MobySpawnState s = start(666);
        s.sequence_when = 1;
        s.sequence = 5;
        s.blend = 1;
        cases.push_back({"666 with -1 at 368", 666, data_of(372, {{368, 0xffffffff}}), s});
        // The word at 368 is the same 3 here and in the 374-byte case, so the length alone decides
        // whether the moby is hidden.
        cases.push_back({"666 with 372 bytes keeps the start", 666, data_of(372, {{368, 3}}), start(666)});
        MobySpawnState h = start(666);
        h.hidden = 1;
        h.flags = 0x41;
        cases.push_back({"666 with 374 bytes hides", 666, data_of(374, {{368, 3}}), h});
    }
    {
        // The word at 0 is read as a float and added to the record's height: 10 + 2.5 = 12.5.
        MobySpawnState r = moved(730, 1, 2, f(12.5f));
        r.hidden = 1;
        r.flags = 0x41;
        cases.push_back({"730 raised by its own word", 730, data_of(4, {{0, f(2.5f).bits}}), r});
        cases.push_back({"790 without data", 790, std::nullopt, start(790)});
        MobySpawnState h = moved(750, 4, 5, f(6.5f));
        h.hidden = 1;
        h.flags = 0x41;
        cases.push_back({"750 hidden and moved", 750, data_of(116, {{80, 0xffffffff}, {112, 7}}), h});
        // The two words act separately: -1 at 80 hides the moby, while 112 names the path to move
        // to. With -1 there it is hidden in place.
        MobySpawnState only = start(750);
        only.hidden = 1;
        only.flags = 0x41;
        cases.push_back({"750 hidden, no record", 750, data_of(116, {{80, 0xffffffff}, {112, 0xffffffff}}), only});
    }
    {
        // With -1 at 72 the moby is hidden and marked deleted, but its flags stay 0, unlike the
        // 0x41 of the hidden cases above.
        MobySpawnState r = start(1818);
        r.hidden = 1;
        r.deleted = 1;
        cases.push_back({"1818 held", 1818, data_of(76, {{72, 0xffffffff}}), r});
        // The word at 72 is passed to spawned_position: 3 gives (9, 8, 7), and 4 gives nothing and
        // leaves the start state. The z sum uses ps2_add so that it matches bit for bit.
        cases.push_back({"1818 at a position", 1818, data_of(76, {{72, 3}}),
                         moved(1818, 9, 8, ps2_add(f(7), Ps2Float{0x3ca3d70a}))});
        cases.push_back({"1818 at a missing position", 1818, data_of(76, {{72, 4}}), start(1818)});
        cases.push_back({"any other class", 12, data_of(800, {}), start(12)});
        cases.push_back({"class 0", 0, std::nullopt, start(0)});
    }
    for (const auto& c : cases) {
        // Absent data stays nullopt and is not turned into an empty block, so the two remain
        // distinct inputs.
        const std::optional<Bytes> data = c.data ? std::optional<Bytes>(Bytes(*c.data)) : std::nullopt;
        EXPECT_EQ(class_spawn_rule(c.id, instance(c.id), data, plain, ctx), c.want) << c.what;
    }
    // The class's animation flag is the starting flags word.
    EXPECT_EQ(class_spawn_rule(12, instance(12), std::nullopt, still_class(0, 0x80), ctx).flags, 0x40);
}

TEST(MobySpawn, StateBytesInConsoleOrder) {
    MobySpawnState s;
    s.time_override_set = 0x01020304;
    s.time_override = Ps2Float{0x05060708};
    s.moved = 1;
    s.position = {Ps2Float{0x11}, Ps2Float{0x22}, Ps2Float{0x33}};
    s.blend = 0xa1;
    s.blend_length = 0xa2;
    s.flags = 0xb2b1;
    s.extra = 0xc2c1;
    s.hidden = 0xd1;
    s.deleted = 0xd2;
    s.advance = 0xd3;
    s.sequence_when = 0xd4;
    s.sequence = 0xd5;
    s.reserved = 0xd6;
    // Six 4-byte values take bytes 0 to 23, then come two single bytes, two 16-bit values and six
    // single bytes, 36 in all. Multi-byte values are little-endian, so 0x01020304 starts with 4.
    // The distinct values expose any swapped fields.
    const std::array<uint8_t, 36> want = {4, 3, 2, 1, 8, 7, 6, 5, 1, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0,
                                          0xa1, 0xa2, 0xb1, 0xb2, 0xc1, 0xc2, 0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6};
    EXPECT_EQ(s.to_bytes(), want);
}

}  // namespace
}  // namespace qz::formats
