// The support gunship's dock: the table of its animation states by command
// and sequence end, the launch walk the gunship waits for, the heading kept
// at the first run, the damped turn toward the bearing (only with the
// gunship's item out, never past the bearing), the kind-58 dispatch and a
// headless run of scripted commands.
#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace gdf = gunship_dock_field;
namespace gdth = creature_host;

// The dock's row, given to the rig's accessors and to the functions under test alike, so each test
// drives and reads the same moby.
constexpr uint64_t kGdtDock = 1;
constexpr uint16_t kGdtDockClass = 604;
// A sequence none of the states starts.
constexpr uint8_t kGdtOther = 7;

// Starts the dock in state 0, where the first full update moves it to state 1 and stores its own
// heading as the bearing. A test that sets its own bearing must therefore leave state 0 first, or
// the first update overwrites it.
struct GdtRig : test::UnitArena {
    GdtRig() : UnitArena(2) {
        animated(kGdtDockClass, 8, 4);
        MobyRecord& d = moby(kGdtDock);
        d.class_id = kGdtDockClass;
        d.state = 0;
        // Zeroed, so the bearing and the turn speed both start at 0.0 and a nonzero value found
        // later was written by the test or the update.
        d.pvars.assign(gdf::kTurnBlock, 0);
        place(kGdtDock, 120, 120, 8);
        // Both hero fields are needed for the turn: the turn test changes one at a time, mode to 4
        // or snapshot to 0, and expects the heading to stay put.
        ctx.hero.item_mode = 5;
        ctx.hero.item_snapshot = 1;
    }
    MobyRecord& dock() { return moby(kGdtDock); }
    void update() { gunship_dock_update(ctx, kGdtDock); }
};

// Calls the animation step alone, so neither the first run nor the turn can influence a row, and
// builds a new rig for each row so that no state carries over.
TEST(GunshipDock, StatesByCommandAndSequenceEnd) {
    struct Case {
        uint8_t state, command;
        bool ended;
        uint8_t next;
        int sequence;  // -1: none started
    };
    // Each row that moves starts the sequence numbered one below its new state, such as 3 to 7
    // with sequence 6. States 2, 4, 6 and 7 wait for the sequence to end; 1, 3 and 5 react to the
    // command at once. State 6 reads the command only at its end: 3 or 5 opens again to state 3, 1
    // or 7 goes on to 7. States 8 and 200 show that a value outside the walk is left as it is.
    const Case cases[] = {
        {1, 0, true, 1, -1},  {1, 3, false, 2, 1}, {1, 4, false, 2, 1}, {1, 5, false, 2, 1}, {1, 1, true, 1, -1},
        {2, 3, false, 2, -1}, {2, 3, true, 3, 2},  {3, 3, true, 3, -1}, {3, 1, false, 7, 6}, {3, 7, false, 7, 6},
        {3, 4, false, 4, 3},  {3, 5, false, 4, 3}, {4, 5, false, 4, -1}, {4, 5, true, 5, 4}, {5, 5, true, 5, -1},
        {5, 4, true, 5, -1},  {5, 1, false, 6, 5}, {5, 3, false, 6, 5}, {5, 6, false, 6, 5}, {5, 7, false, 6, 5},
        {6, 3, false, 6, -1}, {6, 3, true, 3, 2},  {6, 5, true, 3, 2},  {6, 1, true, 7, 6}, {6, 7, true, 7, 6},
        {7, 3, false, 7, -1}, {7, 3, true, 1, 0},  {8, 3, true, 8, -1}, {200, 5, true, 200, -1},
    };
    for (const Case& c : cases) {
        GdtRig r;
        r.dock().state = c.state;
        r.dock().scene_state = c.command;
        // Differs from all sequences in the table, so a start is always visible and an unwanted
        // start cannot pass as "none started".
        r.dock().anim.target_sequence = kGdtOther;
        // Value 2 in the flags reports that the running sequence has ended; 0 means it is still
        // playing.
        r.dock().anim.advance_flags = c.ended ? 2 : 0;
        gunship_dock_anim_step(r.ctx, kGdtDock);
        EXPECT_EQ(r.dock().state, c.next) << int(c.state) << " " << int(c.command) << " " << c.ended;
        EXPECT_EQ(r.dock().anim.target_sequence, c.sequence < 0 ? kGdtOther : c.sequence)
            << int(c.state) << " " << int(c.command) << " " << c.ended;
    }
}

// The blend each move starts its sequence with: the opening 10 ticks, the
// rest 3, as the animation service sets them up.
TEST(GunshipDock, BlendsOfTheMoves) {
    struct Case {
        uint8_t state, command;
        uint8_t sequence;
        int32_t blend;
    };
    // The end flag is set for every case because states 2, 4, 6 and 7 do not move without it; the
    // other moves do not depend on it.
    for (const Case& c : {Case{1, 3, 1, 10}, Case{2, 3, 2, 3}, Case{3, 1, 6, 3}, Case{3, 5, 3, 3}, Case{4, 5, 4, 3},
                          Case{5, 1, 5, 3}, Case{6, 3, 2, 3}, Case{7, 3, 0, 3}}) {
        GdtRig r, model;
        // The two rigs must hold the same animation record beforehand, since the whole record is
        // compared afterwards and a leftover difference would look like a wrong blend.
        for (GdtRig* g : {&r, &model}) {
            g->dock().state = c.state;
            g->dock().scene_state = c.command;
            g->dock().anim.target_sequence = kGdtOther;
            g->dock().anim.advance_flags = 2;
        }
        gunship_dock_anim_step(r.ctx, kGdtDock);
        moby_play_anim(model.ctx, kGdtDock, c.sequence, 0, c.blend);
        // Only the animation is compared: the model gets a direct play call, so its state never
        // moves.
        EXPECT_EQ(r.dock().anim, model.dock().anim) << int(c.state) << " " << int(c.command);
    }
}

TEST(GunshipDock, TheSequenceIsNotRestartedWhenItIsTheCurrentOne) {
    GdtRig r;
    r.dock().state = 1;
    r.dock().scene_state = gunship_dock_command::kHeroNear;
    r.dock().anim.target_sequence = 1;
    // A phase away from zero serves as the marker: the move from state 1 to 2 asks for sequence 1,
    // already current, so the state advances while the phase stays.
    r.dock().anim.phase = gdth::w(0.5f);
    gunship_dock_anim_step(r.ctx, kGdtDock);
    EXPECT_EQ(r.dock().state, 2);
    EXPECT_EQ(gdth::f(r.dock().anim.phase), 0.5f) << "not started again";
}

TEST(GunshipDock, TheLaunchTheGunshipWaitsFor) {
    GdtRig r;
    // Not zero, because the block is zeroed: a bearing of 0.75 can only have come from the first
    // run. It also equals the heading, which leaves nothing to turn toward.
    r.dock().rotation.z = gdth::w(0.75f);
    r.update();
    EXPECT_EQ(r.dock().state, 1);
    EXPECT_EQ(gdth::pvar_f32(r.ctx.table, kGdtDock, gdf::kBearing), 0.75f) << "its own heading at the first run";
    // Near: it opens and stays open until the launch.
    r.dock().scene_state = gunship_dock_command::kHeroNear;
    r.update();
    EXPECT_EQ(r.dock().state, 2);
    r.dock().anim.advance_flags = 2;
    r.update();
    EXPECT_EQ(r.dock().state, 3);
    // With the command unchanged the open dock waits; these updates show that state 3 does not run
    // out by itself.
    for (int k = 0; k < 5; ++k) r.update();
    EXPECT_EQ(r.dock().state, 3);
    r.dock().scene_state = gunship_dock_command::kLaunch;
    r.dock().anim.advance_flags = 0;
    r.update();
    EXPECT_EQ(r.dock().state, 4);
    r.update();
    EXPECT_EQ(r.dock().state, 4) << "until the launch sequence ends";
    r.dock().anim.advance_flags = 2;
    r.update();
    EXPECT_EQ(r.dock().state, kGunshipDockLaunched);
    // Home again: it closes and rests.
    r.dock().scene_state = gunship_dock_command::kRest;
    r.update();
    EXPECT_EQ(r.dock().state, 6);
    // Starting a sequence clears the old end flag. Were it left at 2, the next update would skip
    // from state 6 to 7 without playing the closing sequence.
    EXPECT_EQ(r.dock().anim.advance_flags, 0) << "a new sequence";
    r.update();
    EXPECT_EQ(r.dock().state, 6);
    r.dock().anim.advance_flags = 2;
    r.update();
    EXPECT_EQ(r.dock().state, 7);
    r.dock().anim.advance_flags = 2;
    r.update();
    EXPECT_EQ(r.dock().state, 1);
}

TEST(GunshipDock, TheTurnTowardTheBearing) {
    struct Case {
        float heading, bearing, speed;
        bool mode;
        uint8_t state;
        size_t block;
        float new_speed;  // NAN: no turn
    };
    // The most speed one tick can add. An error below 0.15707964 adds a proportional share: 0.05
    // gives 0.318 of it, about 0.000556. In the damped row 0.01 loses 0.000016 and gains 0.001745,
    // ending near 0.011729. From 3.0 to -3.0 the raw error of -6 wraps to about +0.283, hence a
    // full positive step.
    const float gain = 0.0017453295f;
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, true, 1, 8, gain},                                 // full step
        {0.0f, 0.05f, 0.0f, true, 1, 8, (0.05f / 0.15707964f) * gain},        // a share of it
        {0.0f, -1.0f, 0.0f, true, 1, 8, -gain},                               // the other way
        {0.0f, 0.001f, 0.01f, true, 1, 8, 0.001f},                            // never past the bearing
        {0.0f, 1.0f, 0.01f, true, 1, 8, (0.01f - 0.0015998853f * 0.01f) + gain},  // damped, kept
        {3.0f, -3.0f, 0.0f, true, 1, 8, gain},                                // across the half turn
        {0.0f, 1.0f, 0.0f, false, 1, 8, NAN},                                 // the item not out
        {0.0f, 1.0f, 0.0f, true, 1, 7, NAN},                                  // a short block
    };
    for (const Case& c : cases) {
        GdtRig r;
        // State 1 with command 0 stays put, which keeps the first run from replacing the bearing
        // set below.
        r.dock().state = c.state;
        r.dock().scene_state = 0;
        r.dock().rotation.z = gdth::w(c.heading);
        // Written while the block has its full length; once cut to 7 bytes it could not hold both
        // floats.
        gdth::set_pvar_f32(r.ctx.table, kGdtDock, gdf::kBearing, c.bearing);
        gdth::set_pvar_f32(r.ctx.table, kGdtDock, gdf::kTurnSpeed, c.speed);
        r.ctx.hero.item_snapshot = c.mode ? 1 : 0;
        r.dock().pvars.resize(c.block);
        r.update();
        if (std::isnan(c.new_speed)) {
            EXPECT_EQ(gdth::f(r.dock().rotation.z), c.heading) << c.bearing;
            continue;
        }
        const float s = gdth::pvar_f32(r.ctx.table, kGdtDock, gdf::kTurnSpeed);
        EXPECT_NEAR(s, c.new_speed, 1e-9f) << c.heading << " " << c.bearing;
        // The speed just read back is the one that moved the heading, so the new speed must act in
        // the same tick in which it is computed.
        float h = c.heading + s;
        if (h >= std::numbers::pi_v<float>) h -= 2 * std::numbers::pi_v<float>;
        EXPECT_NEAR(gdth::f(r.dock().rotation.z), h, 1e-6f) << c.heading << " " << c.bearing;
    }
    // Item mode other than 5: no turn.
    GdtRig other;
    other.dock().state = 1;
    gdth::set_pvar_f32(other.ctx.table, kGdtDock, gdf::kBearing, 1.0f);
    other.ctx.hero.item_mode = 4;
    other.update();
    EXPECT_EQ(gdth::f(other.dock().rotation.z), 0.0f);
}

TEST(GunshipDock, KindFiftyEightRunsTheDock) {
    EXPECT_EQ(default_dispatch_table().kinds.at(58), &gunship_dock_update);
}

// A dock over 300 ticks: the hero near from tick 20, the launch at 80, home
// at 200; its sequences end every 15 ticks; the bearing swings.
struct GunshipDockRun : GdtRig {
    void step(uint64_t t) {
        ctx.frame = t;
        // With the end flag on multiples of 15, the dock enters state 2 at tick 20, 3 at 30, 4 at
        // 80, 5 at 90, 6 at 200, 7 at 210 and 1 at 225, where it stays.
        const uint8_t c = t < 20 ? 1 : t < 80 ? 3 : t < 200 ? 5 : 1;
        dock().scene_state = c;
        dock().anim.advance_flags = t % 15 == 0 ? 2 : 0;
        // Set before each update and kept within 2.5 either way, so the dock has to turn in both
        // directions during the run.
        gdth::set_pvar_f32(ctx.table, kGdtDock, gdf::kBearing, std::sin(static_cast<float>(t) * 0.02f) * 2.5f);
        update();
    }
};

// These values pin the fields fed to the digest below; changing which fields are added, or their
// order, changes them just as a change of behaviour does.
const test::GoldenDigests kGunshipDockGoldens[] = {
    {"GunshipDockRun", 300, 0xa239761f43420902,
     {0x76b1873644c72e49, 0x0cff7b2cfe158711, 0xf6947508696647e9, 0xa1f7741ac433cc1a, 0xbf124ffae44ed029,
      0x9860196719445d06}},
};

TEST(GunshipDockHeadless, ScriptedCommandsRunRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<GunshipDockRun>(); };
    auto tick = [](std::unique_ptr<GunshipDockRun>& v, uint64_t t) { v->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<GunshipDockRun>& v) {
        const MobyRecord& m = v->ctx.table[kGdtDock];
        d.add(m.rotation, m.pvars, m.state, m.anim.target_sequence, m.anim.phase);
    };
    const auto digests = test::run_headless(build, tick, digest, 300);
    // A second run from a new rig tells an unrepeatable run apart from one that is repeatable but
    // no longer matches the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 300)));
    EXPECT_TRUE(test::matches_golden(kGunshipDockGoldens, "GunshipDockRun", digests));
    // Hashes do not say what happened, so a third run checks the outcome itself: the launched
    // state is passed on the way and is not the final one.
    GunshipDockRun v;
    bool launched = false;
    for (uint64_t t = 0; t < 300; ++t) {
        v.step(t);
        launched |= v.dock().state == kGunshipDockLaunched;
    }
    EXPECT_TRUE(launched);
    EXPECT_EQ(v.dock().state, 1) << "closed and resting at the end";
}

}  // namespace
}  // namespace qz::game
