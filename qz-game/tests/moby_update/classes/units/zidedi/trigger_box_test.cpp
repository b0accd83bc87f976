// The enter-and-leave trigger box of level 13: the entering values once per
// entry, the leaving values, re-entering, the values that are left alone, the
// targets that cannot be set, an inside byte from the level that is neither
// 0 nor 1, a missing cuboid, the removal, and a headless run of a hero who
// enters the box twice.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger_box.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ztb = zidedi_trigger_box_pvar;

// Row 1 holds the box under test. Rows 2 to 13 are what it can set, and the rig's setup,
// `states()` and the expected lists all rely on this numbering.
constexpr uint64_t kBox = 1;
// Targets in rows 2..5, groups 0..3 of two members each in rows 6..13.
constexpr uint64_t kFirstTarget = 2, kFirstMember = 6;

// One box wired to four single targets and four groups, with a different value for each target and
// each group, so a wrong slot or a mix-up of entering and leaving values shows in the compared
// states. The tests change the block through `put` and `byte` after construction and before the
// first tick, since the routine reads it while ticking.
struct BoxRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(14, 4);
    uint64_t frame = 1;
    BoxRig() {
        level.game.current_level = 13;
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The box is given cuboid 1, at (10, 10, 0). The first cuboid lies far from both hero
        // positions, so a routine that used the wrong index would not notice the hero entering.
        shapes->cuboids = {test::cuboid_at(20.0f, 0.0f, 0.0f), test::cuboid_at(10.0f, 10.0f, 0.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.groups.groups.assign(4, std::nullopt);
        // State 9 is none of the values the box writes (20 to 53 here), so a 9 left in a row means
        // that the box did not touch it.
        for (uint64_t r = 2; r < 14; ++r) {
            m(r).class_id = 100;
            m(r).state = 9;
        }
        // Group g gets rows 6 + 2g and 7 + 2g, so group 3 holds rows 12 and 13, the last two rows
        // that `states()` reports.
        for (uint64_t g = 0; g < 4; ++g)
            level.game.groups.groups[g] = std::vector<uint16_t>{uint16_t(kFirstMember + 2 * g), uint16_t(kFirstMember + 2 * g + 1)};
        MobyRecord& b = m(kBox);
        b.class_id = kZidediTriggerBoxClass;
        b.state = 0;
        b.pvars.assign(ztb::kBlock, 0);
        put(ztb::kCuboid, 1);
        // The tens digit tells the kind of value and the units digit the slot: 22 is the entering
        // state of the third target, 52 the leaving state of the third group.
        for (uint64_t k = 0; k < 4; ++k) {
            put(ztb::kTargets + 4 * k, uint32_t(kFirstTarget + k));
            put(ztb::kGroups + 4 * k, uint32_t(k));
            byte(ztb::kEnterStates + k) = uint8_t(20 + k);
            byte(ztb::kLeaveStates + k) = uint8_t(30 + k);
            byte(ztb::kEnterGroupStates + k) = uint8_t(40 + k);
            byte(ztb::kLeaveGroupStates + k) = uint8_t(50 + k);
        }
        byte(ztb::kEnterOwn) = 1;
        byte(ztb::kLeaveOwn) = 2;
        // Bytes 54 and 55 end up in the box's own `scene_state`, the first on entering and the
        // second on leaving.
        byte(54) = 5;
        byte(55) = 6;
        hero_out();
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    uint8_t& byte(uint64_t at) { return m(kBox).pvars.at(at); }
    void put(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kBox, at, v); }
    // Seen from the centre of cuboid 1 this point is off by (1, -1, 1.5), while the outside point
    // is off by 3 along y. The two calls only move the hero; the box reacts at the next `tick()`.
    void hero_in() { level.hero.position = {f(11.0f), f(9.0f), f(1.5f), f(1.0f)}; }
    void hero_out() { level.hero.position = {f(11.0f), f(13.0f), f(0.0f), f(1.0f)}; }
    void tick() {
        // The context is built anew from the current hero position and a rising frame number, so
        // changes a test makes between ticks reach the routine.
        ServicesContext ctx = level.context(frame++);
        zidedi_trigger_box_update(ctx, kBox);
    }
    // Twelve states in row order: four targets first, then the members of the groups in pairs. The
    // box's own state is left out and has to be checked separately.
    std::vector<uint8_t> states() {
        std::vector<uint8_t> s;
        for (uint64_t r = kFirstTarget; r < 14; ++r) s.push_back(m(r).state);
        return s;
    }
};

const std::vector<uint8_t> kAtRest = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const std::vector<uint8_t> kEntered = {20, 21, 22, 23, 40, 40, 41, 41, 42, 42, 43, 43};
const std::vector<uint8_t> kLeft = {30, 31, 32, 33, 50, 50, 51, 51, 52, 52, 53, 53};

// Each step leaves the state the next one starts from. The inside byte carries the memory between
// ticks: the box acts only when the hero's position disagrees with it, and then flips it.
TEST(ZidediTriggerBox, EntersOnceLeavesAndEntersAgain) {
    BoxRig r;
    r.tick();
    EXPECT_EQ(r.states(), kAtRest) << "outside from the start: nothing";
    EXPECT_EQ(r.m(kBox).state, 0);
    r.hero_in();
    r.tick();
    EXPECT_EQ(r.states(), kEntered);
    EXPECT_EQ(r.m(kBox).state, 1);
    EXPECT_EQ(r.m(kBox).scene_state, 5) << "the group-control byte";
    EXPECT_EQ(r.byte(ztb::kInside), 1);
    // Puts a mark on one target while the hero stays inside. If the entering values were applied
    // again on the next tick, the 9 would turn back into 20.
    r.m(kFirstTarget).state = 9;
    r.tick();
    EXPECT_EQ(r.m(kFirstTarget).state, 9) << "standing in the box applies nothing more";
    r.hero_out();
    r.tick();
    EXPECT_EQ(r.states(), kLeft);
    EXPECT_EQ(r.m(kBox).state, 2);
    EXPECT_EQ(r.m(kBox).scene_state, 6);
    EXPECT_EQ(r.byte(ztb::kInside), 0);
    r.hero_in();
    r.tick();
    EXPECT_EQ(r.states(), kEntered) << "re-entering applies the values again";
}

TEST(ZidediTriggerBox, ValuesLeftAloneAndTargetsThatCannotBeSet) {
    struct Case {
        const char* what;
        void (*setup)(BoxRig&);
        std::vector<uint8_t> after;
        uint8_t own, control;
    };
    // The skipped targets do not stop the rest: in the last four cases the remaining targets and
    // groups, the box's own state 1 and its control byte 5 are still applied. Only the 255 case
    // leaves those two at 0.
    const Case cases[] = {
        {"255 leaves every value", [](BoxRig& r) {
             // Bytes 36 to 55 are the whole run of values: sixteen for targets and groups, two for
             // the box's own state and two for its control byte.
             for (uint64_t at = 36; at < 56; ++at) r.byte(at) = 255;
         }, kAtRest, 0, 0},
        {"a removed target keeps its state", [](BoxRig& r) {
             r.m(kFirstTarget).state = moby_state::kRemovedStatic;
             r.m(kFirstTarget + 1).state = moby_state::kRemoved;
         }, {253, 254, 22, 23, 40, 40, 41, 41, 42, 42, 43, 43}, 1, 5},
        {"target rows -1 and past the table", [](BoxRig& r) {
             r.put(ztb::kTargets, 0xffffffffu);
             r.put(ztb::kTargets + 4, 18);
         }, {9, 9, 22, 23, 40, 40, 41, 41, 42, 42, 43, 43}, 1, 5},
        {"groups -1, 128 and -3", [](BoxRig& r) {
             // Three kinds of unusable group number in one case. Only group 3 keeps a proper one,
             // so rows 12 and 13 alone among the members change, to 43.
             r.put(ztb::kGroups, 0xffffffffu);
             r.put(ztb::kGroups + 4, 128);
             r.put(ztb::kGroups + 8, 0xfffffffdu);
         }, {20, 21, 22, 23, 9, 9, 9, 9, 9, 9, 43, 43}, 1, 5},
        {"a dead group member stays", [](BoxRig& r) { r.m(kFirstMember).state = 200; },
         {20, 21, 22, 23, 200, 40, 41, 41, 42, 42, 43, 43}, 1, 5},
    };
    for (const Case& c : cases) {
        BoxRig r;
        c.setup(r);
        r.hero_in();
        r.tick();
        EXPECT_EQ(r.states(), c.after) << c.what;
        EXPECT_EQ(r.m(kBox).state, c.own) << c.what;
        EXPECT_EQ(r.m(kBox).scene_state, c.control) << c.what;
    }
}

// The byte is compared with exactly 0 and 1, not taken as true or false. With 2, neither the
// entering nor the leaving branch fits, so three visits change no target and the byte stays 2.
TEST(ZidediTriggerBox, AnInsideByteOtherThanZeroOrOneNeverActs) {
    for (const uint8_t inside : {2, 7, 255}) {
        BoxRig r;
        r.byte(ztb::kInside) = inside;
        for (int i = 0; i < 3; ++i) {
            r.hero_in();
            r.tick();
            r.hero_out();
            r.tick();
        }
        EXPECT_EQ(r.states(), kAtRest) << int(inside);
        EXPECT_EQ(r.byte(ztb::kInside), inside);
    }
}

TEST(ZidediTriggerBox, CuboidsMissingOrNone) {
    // A cuboid the level lacks holds nobody: a box the level left "inside"
    // applies its leaving values.
    BoxRig missing;
    // The level has two cuboids, so index 7 finds none. The inside byte is 1 already, which makes
    // the first tick a leave even though the hero stands at the inside position.
    missing.put(ztb::kCuboid, 7);
    missing.byte(ztb::kInside) = 1;
    missing.hero_in();
    missing.tick();
    EXPECT_EQ(missing.states(), kLeft);
    missing.tick();
    EXPECT_EQ(missing.byte(ztb::kInside), 0);

    BoxRig none;
    // Index -1 is a different matter from a missing cuboid: the box removes itself on the first
    // tick and applies nothing.
    none.put(ztb::kCuboid, 0xffffffffu);
    none.hero_in();
    none.tick();
    EXPECT_EQ(none.m(kBox).state, moby_state::kRemovedStatic);
    EXPECT_EQ(none.states(), kAtRest);

    BoxRig shorter;
    // The four bytes that remain keep the cuboid index, so the hero still enters. The rest comes
    // back as 0, which is a real value here and not the 255 that means leave alone; all four group
    // numbers become 0 too, so only rows 6 and 7 change.
    shorter.m(kBox).pvars.resize(4);
    shorter.hero_in();
    shorter.tick();
    EXPECT_EQ(shorter.m(kBox).pvars.size(), ztb::kBlock) << "grown with zero bytes";
    EXPECT_EQ(shorter.states(), (std::vector<uint8_t>{9, 9, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9}))
        << "every value 0: target row 0 (the hero's) and group 0 take state 0";
}

TEST(ZidediTriggerBox, TheRegistryRowRunsTheBox) {
    EXPECT_EQ(test::only_row_routine("U448 6"), &zidedi_trigger_box_update);
}

// ---- Headless ----------------------------------------------------------------------

// The hero walks along y through the box and back, twice, 600 ticks (four
// entries); a target changes its state on its own between them.
struct BoxRun {
    BoxRig rig;
    void tick(uint64_t t) {
        // One round takes 300 ticks: y falls from 16 to 1 over the first 150 and climbs back over
        // the rest. The box is centred on y 10, so it is crossed twice a round.
        const float phase = static_cast<float>(t % 300);
        const float y = phase < 150.0f ? 16.0f - phase * 0.1f : 1.0f + (phase - 150.0f) * 0.1f;
        rig.level.hero.position = {f(10.5f), f(y), f(1.0f), f(1.0f)};
        // This write comes before the box's tick, so a box value set in the same tick wins. The
        // number stays below 100 and thus can't be one of the removed states 253 and 254, which
        // would shut the target off.
        if (t % 7 == 0) rig.m(kFirstTarget + 3).state = uint8_t(t % 100);
        rig.tick();
    }
};

void box_digest(Digest& d, const std::unique_ptr<BoxRun>& r) {
    // The block is part of the digest, so a wrong inside byte shows up even on ticks where no
    // state differs.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.scene_state, m.pvars);
    d.add(r->rig.level.seed);
}

// The pinned values depend on the rig, the hero's path, the writes to the target and the order of
// fields in `box_digest`. Changing any of these changes the digests even if the box behaves as
// before.
const test::GoldenDigests kBoxGoldens[] = {
    {"ZidediTriggerBox", 600, 0x7a27f8bbac7d3e5b,
     {0xeb8c7872c21197a9, 0x8ae9e45846f7415e, 0x69e426a57ca8801e, 0xf56b9370a3e67597, 0xacece3564d86cfae,
      0x250325a4a23f3c7e, 0xe160f19da36d7321, 0x33dfa55dbe23b946, 0x2508aa29550fdbf2, 0x5e961af00d6f4049,
      0x50983be51a838510}},
};

TEST(ZidediTriggerBoxHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BoxRun>(); };
    const auto tick = [](std::unique_ptr<BoxRun>& r, uint64_t t) { r->tick(t); };
    // The first check compares two fresh runs with each other, the second compares one with the
    // pinned values. A failure of only the second means behaviour that changed but is still
    // repeatable.
    const auto digests = test::run_headless(build, tick, box_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, box_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBoxGoldens, "ZidediTriggerBox", digests));
    BoxRun run;
    int entries = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        // The byte is read on both sides of the tick, so a change from 0 to 1 counts as one entry
        // however long the hero then stays inside.
        const uint8_t before = run.rig.byte(ztb::kInside);
        run.tick(t);
        if (before == 0 && run.rig.byte(ztb::kInside) == 1) ++entries;
    }
    EXPECT_EQ(entries, 4);
}

}  // namespace
}  // namespace qz::game
