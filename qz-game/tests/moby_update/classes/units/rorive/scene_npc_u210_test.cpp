// The rorive scene character: the trigger cuboid that raises its
// interaction (faces inside, a missing cuboid never), the change logged once
// only, the linked moby that makes it leave at the start, the states it
// goes through; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/scene_npc_u210.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace u210_test_pv = scene_npc_u210_pvar;
namespace u210_test_st = scene_npc_u210_state;

constexpr uint64_t kU210Row = 3, kU210Linked = 1, kU210Sent = 2;

// The character at row 3 beside cuboid A (round (140, 140, 8), half-size 2),
// its trigger; talk slot 0 with its value 0; the linked moby row 1 in state
// 0 and row 2 the one to send; the hero far off.
struct U210Rig : test::UnitArena {
    U210Rig() : UnitArena(4) {
        MobyRecord& m = moby(kU210Row);
        m.class_id = 920;
        m.state = u210_test_st::kStart;
        // The block is sized and zeroed before the word() calls below; an assign after them would
        // wipe the trigger and the two row numbers again.
        m.pvars.assign(u210_test_pv::kBlock, 0);
        place(kU210Row, 136, 140, 8);
        talker(kU210Row, 0);
        game().interaction_values.assign(4, 0);
        word(u210_test_pv::kTrigger, test::kUnitCuboidA);
        word(u210_test_pv::kLinked, int32_t(kU210Linked));
        word(u210_test_pv::kSent, int32_t(kU210Sent));
        // State 0 in the linked row lets the character stay at its start. The sent row begins at
        // 1, so a later 3 can only come from being sent.
        moby(kU210Linked).state = 0;
        moby(kU210Sent).state = 1;
        hero_at(160, 100);
    }
    // The signed value is stored by its bits, so -1 goes in as 0xffffffff. The tests use this to
    // write a linked, sent or trigger word that names nothing.
    void word(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kU210Row, at, uint32_t(v)); }
    void update() { scene_npc_u210_update(ctx, kU210Row); }
    uint8_t state() { return moby(kU210Row).state; }
};

TEST(SceneNpcU210, TheStartLeavesWhenTheLinkedMobyLives) {
    struct Case {
        const char* what;
        int32_t linked;
        uint8_t linked_state;
        int32_t sent;
        bool leaves;
    };
    // Leaving needs a linked row that exists and has a nonzero state; 1 and 7 both count. A row of
    // 5000 or -1 counts as no linked moby, so the character stays even though row 1 itself is in
    // state 1.
    const Case cases[] = {
        {"linked in state 0", int32_t(kU210Linked), 0, int32_t(kU210Sent), false},
        {"linked alive", int32_t(kU210Linked), 1, int32_t(kU210Sent), true},
        {"linked alive, nothing to send", int32_t(kU210Linked), 7, -1, true},
        {"linked out of range", 5000, 1, int32_t(kU210Sent), false},
        {"linked negative", -1, 1, int32_t(kU210Sent), false},
    };
    for (const Case& c : cases) {
        U210Rig r;
        r.word(u210_test_pv::kLinked, c.linked);
        r.word(u210_test_pv::kSent, c.sent);
        r.moby(kU210Linked).state = c.linked_state;
        r.hero_at(140, 140);  // in the cuboid: leaving wins over the interaction
        r.update();
        EXPECT_EQ(r.gone(kU210Row), c.leaves) << c.what;
        // The activation distance is set in the start tick whether the character leaves or stays.
        EXPECT_EQ(r.moby(kU210Row).activation_distance, 255) << c.what;
        // With -1 as the sent row the character still leaves, but no row is written: row 2 keeps
        // its 1 instead of going to 3.
        const bool sent = c.leaves && c.sent >= 0;
        EXPECT_EQ(r.moby(kU210Sent).state, sent ? 3 : 1) << c.what;
        if (!c.leaves) {
            EXPECT_EQ(r.state(), u210_test_st::kWaiting) << c.what;
        }
        // In the staying cases the hero already stands in the cuboid, yet nothing is logged. The
        // start tick only goes over to waiting, and the cuboid counts from a later tick on.
        EXPECT_TRUE(r.game().change_log.empty()) << c.what;
    }
}

TEST(SceneNpcU210, TheHeroInTheCuboidRaisesTheInteraction) {
    struct Case {
        const char* what;
        std::array<float, 3> hero;
        bool inside;
    };
    // The cuboid spans 138 to 142 in x and y and 6 to 10 in z, limits included. The corner (142,
    // 142, 10) is about 3.46 from the centre, so a test by distance with radius 2 would wrongly
    // shut it out.
    const Case cases[] = {
        {"centre", {140, 140, 8}, true},
        {"on the +x face", {142, 140, 8}, true},
        {"on the -y face", {140, 138, 8}, true},
        {"on the +z face corner", {142, 142, 10}, true},
        {"just past the +x face", {142.01f, 140, 8}, false},
        {"below", {140, 140, 5.9f}, false},
    };
    for (const Case& c : cases) {
        U210Rig r;
        // The first update, with the hero still far off, takes the character from start to
        // waiting, so the second one tests the cuboid alone.
        r.update();
        r.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        r.update();
        EXPECT_EQ(r.state(), c.inside ? u210_test_st::kRaised : u210_test_st::kWaiting) << c.what;
        EXPECT_EQ(r.game().interaction_values[0], c.inside ? 1 : 0) << c.what;
        EXPECT_EQ(r.game().change_log.size(), c.inside ? 1u : 0u) << c.what;
        if (c.inside) {
            EXPECT_EQ(r.game().change_log[0], (ProgressChange{ProgressKind::Talked, 0, 1, 0, 0})) << c.what;
            // Raised lasts a single update. The five further updates run with the hero still
            // inside, and a routine that went back to waiting would raise again and add a second
            // log entry.
            r.update();
            EXPECT_EQ(r.state(), u210_test_st::kDone) << c.what;
            for (int k = 0; k < 5; ++k) r.update();
            EXPECT_EQ(r.state(), u210_test_st::kDone) << c.what;
            EXPECT_FALSE(r.gone(kU210Row)) << c.what;
            EXPECT_EQ(r.game().change_log.size(), 1u) << c.what;
        }
    }
}

TEST(SceneNpcU210, TheValueIsLoggedOnlyWhenItChanges) {
    struct Case {
        const char* what;
        int32_t value;
        bool slot;
        size_t logged;
    };
    // The value is set to 1, not counted up: 2 also becomes 1 and is logged as a change. A value
    // that is 1 already gives no entry.
    const Case cases[] = {
        {"value 0", 0, true, 1},
        {"value 2", 2, true, 1},
        {"value already 1", 1, true, 0},
        {"no slot", 0, false, 0},
    };
    for (const Case& c : cases) {
        U210Rig r;
        r.game().interaction_values[0] = c.value;
        // The slot is found by the character's row. Without it the state still advances, but there
        // is no value to write, so value 0 stays 0.
        if (!c.slot) r.game().interaction_slots.erase(kU210Row);
        r.update();
        r.hero_at(140, 140);
        r.update();
        // Raised all the same, with or without a slot.
        EXPECT_EQ(r.state(), u210_test_st::kRaised) << c.what;
        EXPECT_EQ(r.game().change_log.size(), c.logged) << c.what;
        EXPECT_EQ(r.game().interaction_values[0], c.slot ? 1 : c.value) << c.what;
    }
}

TEST(SceneNpcU210, AMissingTriggerWaitsForEver) {
    for (const int32_t trigger : {-1, 99, -7}) {
        U210Rig r;
        r.word(u210_test_pv::kTrigger, trigger);
        r.update();
        for (int k = 0; k < 30; ++k) {
            // x runs through 140, 141 and 142, all inside cuboid A, so what keeps the character
            // waiting is the trigger number and not the place of the hero.
            r.hero_at(140.0f + float(k % 3), 140, 8);
            r.update();
        }
        EXPECT_EQ(r.state(), u210_test_st::kWaiting) << trigger;
        EXPECT_TRUE(r.game().change_log.empty()) << trigger;
    }
}

TEST(SceneNpcU210, TheBlockGrowsAndTheShadowComesNearTheView) {
    U210Rig r;
    // This assign also drops the words the rig wrote, so the trigger and both row numbers read as
    // 0 here.
    r.moby(kU210Row).pvars.assign(40, 0);
    r.moby(kU210Row).always_active = 1;
    r.hero_at(150, 140);  // 14 from the view
    r.update();
    EXPECT_EQ(r.moby(kU210Row).pvars.size(), u210_test_pv::kBlock);
    EXPECT_EQ(r.moby(kU210Row).shadow_byte, 24);
    // The same always_active flag at distance 35 gives no shadow, while the idle rig below has the
    // near distance without the flag. The shadow of 24 needs both.
    U210Rig far;
    far.moby(kU210Row).always_active = 1;
    far.hero_at(136, 175);  // 35 from the view
    far.update();
    EXPECT_EQ(far.moby(kU210Row).shadow_byte, 0);
    U210Rig idle;
    idle.hero_at(150, 140);
    idle.update();
    EXPECT_EQ(idle.moby(kU210Row).shadow_byte, 0);
}

// Headless: the hero walks about near the character, into the cuboid at
// tick 200 (the interaction is raised) and away at 260.
struct U210Run {
    U210Rig r;
    void tick(uint64_t k) {
        // A ramp from 0 to 89/90 that starts over every 90 ticks. It takes x from 130 to just
        // under 136, short of the cuboid's edge at 138, so the hero can't raise anything before
        // tick 200.
        const float s = float(k % 90) / 90.0f;
        if (k < 200) r.hero_at(130.0f + 6.0f * s, 146.0f - 4.0f * s);
        if (k == 200) r.hero_at(141, 139);
        if (k == 260) r.hero_at(128, 150);
        // The update comes after the hero's move, so the tick that puts him in the cuboid is also
        // the one that raises the interaction.
        r.update();
    }
};

void u210_digest(Digest& d, const std::unique_ptr<U210Run>& run) {
    const MobyRecord& m = run->r.moby(kU210Row);
    // The seed is part of the digest, so an extra or missing random draw shows even when the
    // character looks the same.
    d.add(m.state, m.position, m.rotation, m.pvars, m.shadow_byte, run->r.ctx.seed);
    d.add(static_cast<uint64_t>(run->r.game().change_log.size()), run->r.game().interaction_values);
}

// The values depend on the rig, the walk and the order of the digest's fields as well as on the
// routine; a change to any of these moves them.
const test::GoldenDigests kU210Goldens[] = {
    {"SceneNpcU210", 600, 0xb9acba5a5513f737,
     {0x8bcff47e8fddccd0, 0x7e9ad1aacd221554, 0xc715efb41b620ec0, 0xe3f8dadc90bda98b, 0x74d243677909103d,
      0x32257085d639b5d1, 0xce0aa3501eb942cf, 0xb5eba7f06b82706b, 0x5950ce0026f66a21, 0xaa6b1b8505120b6e,
      0x9df42a5c4bd96905}},
};

TEST(SceneNpcU210Headless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<U210Run>(); };
    const auto tick = [](std::unique_ptr<U210Run>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, u210_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, u210_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kU210Goldens, "SceneNpcU210", digests));
    // The hero's position isn't digested, so the differing digests have to come from the
    // character, the seed or the progress.
    EXPECT_GE(test::distinct_digests(digests), 20u);
    // Digests don't say which states were passed through, so another run is stepped by hand and
    // looked at around tick 200.
    U210Run run;
    for (uint64_t k = 0; k < 600; ++k) {
        run.tick(k);
        if (k == 199) {
            EXPECT_EQ(run.r.state(), u210_test_st::kWaiting);
        }
        if (k == 200) {
            EXPECT_EQ(run.r.state(), u210_test_st::kRaised);
        }
    }
    EXPECT_EQ(run.r.state(), u210_test_st::kDone);
    EXPECT_EQ(run.r.game().change_log.size(), 1u);
}

TEST(SceneNpcU210, EntersTheRoutineTable) {
    // Index 164 is tied to this routine by its address, so shifting the table's entries fails
    // here.
    EXPECT_EQ(unit_routines()[164], &scene_npc_u210_update);
}

}  // namespace
}  // namespace qz::game
