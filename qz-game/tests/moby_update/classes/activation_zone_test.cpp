// The activation zone: the three switches by mode, side and class, the first
// tick and the crossings, skipped group and moby slots, and the floor
// switch's path marks on the game state's paths and the shared record (one
// copy, other holders unchanged); a headless run of both.
#include "qz-game/src/moby_update/classes/activation_zone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/floor_switch.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr float kFloor = test::kBoltFloor;
constexpr uint64_t kZone = 1;

// A zone in slot 1 at (10, 10, floor) with a sphere of radius 5 (no polygon,
// no cuboids), watching group 0 (slots 2 and 3) and moby 4; slot 5 is
// outside every list. The hero starts far away.
struct ZoneLevel {
    // The last two arguments put the hero at (-30, -30), about 57 units from the zone's centre and
    // well outside its radius of 5.
    test::BoltLevel b{5, 0, -30.0f, -30.0f};
    explicit ZoneLevel(int8_t update = 1, int8_t draw = 1, int8_t grid = 1) {
        MobyRecord& z = m(kZone);
        z.class_id = 258;
        z.state = 0;
        z.position = {f(10.0f), f(10.0f), f(kFloor), f(0)};
        z.pvars.assign(zone_pvar::kSize, 0);
        word(0, 0xFFFFFFFFu);
        pvar_write_f32(b.level.table, kZone, 4, f(5.0f));
        // The block starts as zeros, and 0 is a valid index. Unused slots must therefore be set to
        // -1, or they would name entry 0 of their tables.
        for (uint64_t k = 0; k < 6; ++k) word(8 + 4 * k, 0xFFFFFFFFu);
        for (uint64_t k = 0; k < zone_pvar::kGroupSlots; ++k) word(zone_pvar::kGroups + 4 * k, 0xFFFFFFFFu);
        for (uint64_t k = 0; k < zone_pvar::kMobySlots; ++k) word(zone_pvar::kMobys + 4 * k, 0xFFFFFFFFu);
        // The slots before this one stay empty, so a walk that stopped at the first empty slot
        // would never reach the group.
        word(zone_pvar::kGroups + 4 * 3, 0);  // group 0 in the fourth slot
        word(zone_pvar::kMobys + 4 * 2, 4);
        modes(update, draw, grid);
        b.level.game.groups.groups = {std::vector<uint16_t>{2, 3}};
        // Slot 5 is set up exactly like the watched mobys, so if it stays unchanged, that is
        // because no list names it.
        for (uint64_t s = 2; s <= 5; ++s) {
            m(s).class_id = 300;
            m(s).state = 1;
            m(s).hero_candidate = 1;
        }
        MobySpawnTemplate t;
        // With bit 0 set here and simple at 0, switching the grid on restores a kept_in_grid of 1.
        t.kept_in_grid = 1;
        t.simple = 0;
        b.level.classes->templates[300] = t;
    }
    void word(uint64_t offset, uint32_t v) { pvar_write_u32(b.level.table, kZone, offset, v); }
    void modes(int8_t update, int8_t draw, int8_t grid) {
        // The modes are signed bytes in the block, so -1 is stored as 0xFF and must be read back
        // with its sign.
        at(m(kZone).pvars, zone_pvar::kUpdateMode) = uint8_t(update);
        at(m(kZone).pvars, zone_pvar::kDrawMode) = uint8_t(draw);
        at(m(kZone).pvars, zone_pvar::kGridMode) = uint8_t(grid);
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    void inside(bool in) { b.hero_at(in ? 11.0f : -30.0f, in ? 10.0f : -30.0f, 0.0f); }
    // Runs the whole zone update, which finds the hero's side itself and switches on the first
    // tick or on a crossing.
    void tick() {
        ServicesContext ctx = b.context(3);
        activation_zone_update(ctx, kZone);
    }
    // Calls the switch on one moby directly, without the zone's state or its lists, so a test can
    // choose side and modes freely.
    void apply(uint64_t target, int32_t modes, uint8_t in) {
        ServicesContext ctx = b.context(3);
        activation_zone_switch(ctx, target, modes, in);
    }
};

// The part of a moby that the three switches change. Bit 0x02 of the flags is set while updating
// is off, and bit 0x01 while drawing is off. The field always_active follows the draw switch and
// not the update switch, as the rows that move one switch alone show.
struct Switched {
    uint16_t flags;
    uint8_t always_active;
    uint8_t grid;
    friend bool operator==(const Switched&, const Switched&) = default;
};
Switched switched_of(const MobyRecord& r) { return {uint16_t(r.flags & 0x03), r.always_active, r.kept_in_grid}; }

TEST(ActivationZoneSwitch, TheModesByClassAndSide) {
    struct Row {
        uint16_t class_id;
        int8_t update, draw, grid;
        uint8_t inside;
        Switched before, after;
    };
    const Switched plain{0, 1, 1}, hidden{3, 0, 0};
    // A switch turns on when its mode is positive and the hero is inside, or negative and the hero
    // is outside. Otherwise it turns off, and a mode of 0 leaves it alone. The size of the mode
    // does not matter, as 5 and -7 show. Four classes limit which switches apply: 902, 942 and
    // 1263 by side, and 1393 in the same way on both.
    const Row rows[] = {
        {300, 1, 1, 1, 0, plain, {3, 0, 0}},     // positive modes, out: all off
        {300, 1, 1, 1, 1, hidden, {0, 1, 1}},    // positive modes, in: all on
        {300, -1, -1, -1, 0, hidden, {0, 1, 1}}, // negative modes, out: all on
        {300, -1, -1, -1, 1, plain, {3, 0, 0}},  // negative modes, in: all off
        {300, 0, 0, 0, 0, plain, plain},         // zero modes change nothing
        {300, 0, 0, 0, 1, hidden, hidden},
        {300, 5, 0, 0, 0, plain, {2, 1, 1}},     // only the update switch
        {300, 0, -7, 0, 1, plain, {1, 0, 1}},    // only the draw switch
        {902, 1, 1, 1, 0, plain, {0, 1, 0}},     // out: only the grid
        {942, 1, 1, 1, 1, hidden, {1, 0, 1}},    // in: update and grid, never the drawing
        {1263, -1, -1, -1, 0, hidden, {3, 0, 1}},
        {1393, 1, 1, 1, 0, plain, {2, 1, 0}},    // update and grid on both sides
        {1393, 1, 1, 1, 1, hidden, {1, 0, 1}},
    };
    for (const Row& row : rows) {
        ZoneLevel l;
        // Switching the grid on takes its value from the class template. Without this copy the
        // special classes would have none, and the grid byte would come out as 0.
        l.b.level.classes->templates[row.class_id] = l.b.level.classes->templates[300];
        MobyRecord& t = l.m(2);
        t.class_id = row.class_id;
        // The 0x40 bit belongs to no switch. It has to come through unchanged, which shows that
        // the flags are edited bit by bit and not overwritten.
        t.flags = uint16_t(0x40 | row.before.flags);
        t.always_active = row.before.always_active;
        t.kept_in_grid = row.before.grid;
        l.apply(2, zone_modes(row.update, row.draw, row.grid), row.inside);
        EXPECT_EQ(switched_of(t), row.after) << row.class_id << " " << int(row.update) << " in " << int(row.inside);
        EXPECT_EQ(t.flags & 0x40, 0x40);
    }
}

TEST(ActivationZoneSwitch, TheGridValueComesFromTheTemplate) {
    struct Row {
        bool has_template;
        uint8_t template_grid, flip, ready;
        int8_t grid;
        uint8_t inside;
        uint8_t expect;
    };
    // The columns are template present, template grid byte, flip, ready, grid mode, inside and
    // expected byte. With bit 0 of the grid byte set, flip 0 gives 1 and flip 1 gives 0. The ready
    // byte counts with the positive mode and is ignored with the negative one.
    const Row rows[] = {
        {true, 1, 0, 1, 1, 1, 1},  {true, 1, 1, 1, 1, 1, 0},  {true, 3, 0, 1, 1, 1, 1},
        {true, 2, 0, 1, 1, 1, 0},  // bit 0 clear: 0
        {false, 0, 0, 1, 1, 1, 0}, // no template: 0
        {true, 1, 0, 0, 1, 1, 7},  // not grid-ready: left as it was
        {true, 1, 0, 0, -1, 0, 1}, // the negative mode puts it back whatever the byte
        {true, 1, 1, 1, -1, 0, 0},
    };
    for (const Row& row : rows) {
        ZoneLevel l;
        if (row.has_template) {
            l.b.level.classes->templates[300].kept_in_grid = row.template_grid;
            l.b.level.classes->templates[300].simple = row.flip;
        } else {
            l.b.level.classes->templates.erase(300);
        }
        l.m(2).hero_candidate = row.ready;
        // 7 is a value the switch never writes in these rows, so finding it afterwards proves the
        // byte was not touched.
        l.m(2).kept_in_grid = 7;
        l.apply(2, zone_modes(0, 0, row.grid), row.inside);
        EXPECT_EQ(l.m(2).kept_in_grid, row.expect) << int(row.template_grid) << " " << int(row.flip) << " "
                                                   << int(row.ready) << " " << int(row.grid);
    }
}

TEST(ActivationZone, TheFirstTickSwitchesThenOnlyCrossingsDo) {
    ZoneLevel l;
    // The zone starts in state 0, so this tick applies the outside setting although no side was
    // crossed. State 1 with scene_state 0 then stands for outside, and state 2 with scene_state 1
    // for inside.
    l.tick();
    EXPECT_EQ(l.m(kZone).state, 1);
    EXPECT_EQ(l.m(kZone).scene_state, 0);
    EXPECT_EQ(l.m(kZone).spawn_mark, 255);
    for (uint64_t s : {2u, 3u, 4u}) EXPECT_EQ(switched_of(l.m(s)), (Switched{3, 0, 0})) << s;
    EXPECT_EQ(switched_of(l.m(5)), (Switched{0, 0, 0}));  // in no list
    // Another change between crossings stays.
    l.m(3).flags = 0;
    l.tick();
    EXPECT_EQ(l.m(3).flags & 3, 0);
    l.inside(true);
    l.tick();
    EXPECT_EQ(l.m(kZone).state, 2);
    EXPECT_EQ(l.m(kZone).scene_state, 1);
    for (uint64_t s : {2u, 3u, 4u}) EXPECT_EQ(switched_of(l.m(s)), (Switched{0, 1, 1})) << s;
    // The same holds inside: flags set by hand survive a tick that brings no crossing.
    l.m(2).flags = 3;
    l.tick();
    EXPECT_EQ(l.m(2).flags & 3, 3);
    l.inside(false);
    l.tick();
    EXPECT_EQ(l.m(kZone).state, 1);
    EXPECT_EQ(switched_of(l.m(2)), (Switched{3, 0, 0}));
}

TEST(ActivationZone, ZeroModesChangeOnlyTheZone) {
    ZoneLevel l(0, 0, 0);
    // The snapshot must follow the zone's setup and precede the tick. The comparison starts at
    // slot 2, since the zone in slot 1 still records the hero's side.
    const MobyArray before = l.b.level.table;
    l.inside(true);
    l.tick();
    for (uint64_t s = 2; s <= 5; ++s) EXPECT_EQ(l.m(s), before.records[s]) << s;
    EXPECT_EQ(l.m(kZone).state, 2);
    EXPECT_EQ(l.m(kZone).scene_state, 1);
}

TEST(ActivationZone, SkippedSlotsAndMembers) {
    ZoneLevel l;
    // Group 0 ends in a member past the table, group 1 is unused, and moby 3 moves to group 2,
    // which no slot names.
    l.b.level.game.groups.groups = {std::vector<uint16_t>{2, 60}, std::nullopt, std::vector<uint16_t>{3}};
    l.word(zone_pvar::kGroups + 4 * 0, 1);   // an unused group
    l.word(zone_pvar::kGroups + 4 * 1, 9);   // past the group table
    // This is -2, so the skip has to cover negative values in general and not just the -1 of an
    // empty slot.
    l.word(zone_pvar::kMobys + 4 * 0, 0xFFFFFFFEu);  // negative
    l.word(zone_pvar::kMobys + 4 * 1, 99);   // past the moby table: left alone
    l.tick();
    // The valid names sit in later slots than the bad ones. Mobys 2 and 4 are switched only if a
    // bad entry is passed over and does not end the walk.
    EXPECT_EQ(l.m(2).flags & 3, 3);  // group 0's first member; 60 is past the table
    EXPECT_EQ(l.m(3).flags & 3, 0);  // group 2 is not named
    EXPECT_EQ(l.m(4).flags & 3, 3);
    EXPECT_EQ(l.m(5).flags & 3, 0);
}

TEST(ActivationZone, AShortBlockDoesNothing) {
    ZoneLevel l;
    // One byte short of the full layout is enough to stop the update before it writes, so even the
    // zone's own state stays 0.
    l.m(kZone).pvars.resize(zone_pvar::kSize - 1);
    const MobyArray before = l.b.level.table;
    l.tick();
    EXPECT_EQ(l.b.level.table, before);
}

// ---- Floor switch path marks ---------------------------------------------

PathPoints marked_path(std::initializer_list<float> marks) {
    PathPoints p;
    float x = 0.0f;
    // The mark travels in the fourth component. Rising x values keep the points of a path
    // distinct.
    for (float w : marks) p.push_back({f(x += 1.0f), f(2.0f), f(3.0f), f(w)});
    return p;
}

// The result is compared as floats, so a -0.0 mark would pass for 0.0 here. A test that cares
// about the sign has to look at the bits.
std::vector<float> marks_of(const PathPoints& p) {
    std::vector<float> out;
    for (const Ps2Vec& v : p) out.push_back(v.w.to_host());
    return out;
}

struct SwitchLevel {
    test::BoltLevel b{1, 0};
    std::shared_ptr<const SharedLevelRecord> other;  // another holder of the record
    SwitchLevel() {
        // The path table and the record's paths share their indices but not their marks. Path 1
        // has 1.5 in both, while path 0 has it in the table alone.
        b.level.game.path_table = {marked_path({1.5f, 2.0f}), marked_path({1.5f, 0.0f, 1.5f, 3.0f}), {}};
        auto record = std::make_shared<SharedLevelRecord>();
        record->paths = {marked_path({9.0f}), marked_path({1.5f, 4.0f, 0.0f}), marked_path({1.5f})};
        b.level.game.shared_level_record = record;
        // This second reference is what forces a copy: the record is shared, so a change must go
        // to a new one and leave this one as it was.
        other = b.level.game.shared_level_record;
    }
    GameState& game() { return b.level.game; }
    void press(int32_t path, float value) {
        ServicesContext ctx = b.context(3);
        floor_switch_path_time(ctx, path, f(value));
    }
};

TEST(FloorSwitchPathTime, ClearsTheMatchingMarksOnBothLists) {
    SwitchLevel l;
    l.press(1, 1.5f);
    // Each mark equal to 1.5 is cleared, not just the first. Path 0 also holds a 1.5 but was not
    // pressed.
    EXPECT_EQ(marks_of(l.game().path_table[1]), (std::vector<float>{0.0f, 0.0f, 0.0f, 3.0f}));
    EXPECT_EQ(marks_of(l.game().path_table[0]), (std::vector<float>{1.5f, 2.0f}));
    EXPECT_EQ(marks_of(l.game().shared_level_record->paths[1]), (std::vector<float>{0.0f, 4.0f, 0.0f}));
    EXPECT_EQ(marks_of(l.game().shared_level_record->paths[2]), (std::vector<float>{1.5f}));
    // The other holder keeps the old marks: the game state took a copy.
    EXPECT_NE(l.game().shared_level_record.get(), l.other.get());
    EXPECT_EQ(marks_of(l.other->paths[1]), (std::vector<float>{1.5f, 4.0f, 0.0f}));
    // Once more: nothing matches now, so no second copy.
    const SharedLevelRecord* copy = l.game().shared_level_record.get();
    l.press(1, 1.5f);
    EXPECT_EQ(l.game().shared_level_record.get(), copy);
}

TEST(FloorSwitchPathTime, NoMatchNoCopy) {
    struct Row {
        int32_t path;
        float value;
    };
    // 7.0 occurs nowhere, and NaN equals nothing, itself included. -1 and 3 lie outside the three
    // paths. Path 0 matches in the table, but the record's path 0 holds only 9.0, so the search
    // must come before the copy or the record would be duplicated for nothing.
    const Row rows[] = {{1, 7.0f}, {1, NAN}, {-1, 1.5f}, {3, 1.5f}, {0, 1.5f}};
    for (const Row& row : rows) {
        SwitchLevel l;
        const std::vector<PathPoints> paths = l.game().path_table;
        l.press(row.path, row.value);
        EXPECT_EQ(l.game().shared_level_record.get(), l.other.get()) << row.path << " " << row.value;
        if (row.path == 0) {
            EXPECT_EQ(marks_of(l.game().path_table[0]), (std::vector<float>{0.0f, 2.0f}));  // the own list only
        } else {
            EXPECT_EQ(l.game().path_table, paths) << row.path;
        }
    }
}

TEST(FloorSwitchPathTime, ZeroMatchesMarksAlreadyCleared) {
    SwitchLevel l;
    l.press(1, 0.0f);
    // The record's path 1 already holds a 0.0, which matches. The match alone triggers the copy,
    // even though the marks read the same afterwards.
    EXPECT_NE(l.game().shared_level_record.get(), l.other.get());
    EXPECT_EQ(marks_of(l.game().shared_level_record->paths[1]), (std::vector<float>{1.5f, 4.0f, 0.0f}));
    EXPECT_EQ(marks_of(l.game().path_table[1]), (std::vector<float>{1.5f, 0.0f, 1.5f, 3.0f}));
    // -0.0 compares equal to 0.0; the mark written is +0.0.
    SwitchLevel m;
    m.game().path_table[1][0].w = f(-0.0f);
    m.press(1, 0.0f);
    EXPECT_EQ(m.game().path_table[1][0].w.bits, 0u);
}

TEST(FloorSwitchPathTime, AnEmptySharedPathOrNoRecordEnds) {
    SwitchLevel l;
    auto record = std::make_shared<SharedLevelRecord>();
    record->paths = {{}, {}};
    l.game().shared_level_record = record;
    // The other holder has to follow to the new record, or the pointer comparison below would fail
    // for a reason unrelated to the press.
    l.other = record;
    l.press(1, 1.5f);
    EXPECT_EQ(l.game().shared_level_record.get(), l.other.get());
    // The table's marks are cleared even though the record's path 1 has no points.
    EXPECT_EQ(marks_of(l.game().path_table[1]), (std::vector<float>{0.0f, 0.0f, 0.0f, 3.0f}));
}

// ---- Headless run --------------------------------------------------------------

struct ZoneRun {
    ZoneLevel zone{1, -1, 1};
    SwitchLevel paths;
};

ZoneRun zone_run_level() { return ZoneRun{}; }

void zone_run_tick(ZoneRun& r, uint64_t t) {
    // In and out of the zone every 150 ticks, a switch pressed every 100.
    const float s = float(t % 300) / 300.0f;
    // x runs from -10 towards 30 along y = 10, then jumps back. It lies within 5 units of the
    // centre at x = 10 from tick 113 to tick 187 of each 300.
    r.zone.b.hero_at(-10.0f + 40.0f * s, 10.0f, 0.0f);
    r.zone.tick();
    if (t % 100 == 50) {
        const float values[] = {1.5f, 4.0f, 9.0f, 0.0f};
        // Path and value cycle with lengths 3 and 4, so the twelve presses of a 1200-tick run try
        // each pair once: path 0 with 1.5 at tick 50, path 1 with 4.0 at tick 150, and so on.
        r.paths.press(int32_t(t / 100 % 3), values[t / 100 % 4]);
    }
}

void zone_run_digest(Digest& d, const ZoneRun& r) {
    test::digest_fields(d, r.zone.b.level);
    // The record's paths are added by content and not through the pointer, whose value would
    // differ from run to run. The pinned digests stand for exactly what is added here, so a change
    // to this list needs new ones.
    d.add(r.paths.b.level.game.path_table, r.paths.b.level.game.shared_level_record->paths);
}

const test::GoldenDigests kZoneGoldens[] = {
    {"ZoneRun.Walk", 1200, 0x438caf84dfbc6a88,
     {0xa90fa62b6cfc000a, 0x0fb5a1bb4086802d, 0x4571bcea38cccc62, 0xc4b5f4e2629051f1, 0xe2e7f03c084ea7ef,
      0x0e2cc1d95c323a26, 0xacc379f587956425, 0xd5475ab90e819d3d, 0xea3d4868aec3ce98, 0x4b5612cb6afd63e2,
      0x30506492cc3c3220, 0x80732164f0ab66c9, 0xc9dbb224fe7fde38, 0xed2a00f9e6a2a016, 0x6ad9aa0f9d6b5b84,
      0xb34adfab2a73207f, 0x0f883a39401fb56b, 0x3b5f57af8398f4a8, 0x47904d45389030fc, 0xdf28dbb55c67553a,
      0x9c9dd28cde98cd0c}},
};

TEST(ZoneRun, TwoRunsAgreeAndTheDigestsArePinned) {
    // Both runs build a fresh level. Comparing them exposes state carried over or results that
    // vary, while the pinned values expose a change in behaviour that both runs would share.
    const auto first = test::run_headless(zone_run_level, zone_run_tick, zone_run_digest, 1200);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(zone_run_level, zone_run_tick, zone_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kZoneGoldens, "ZoneRun.Walk", first));
}

}  // namespace
}  // namespace qz::game
