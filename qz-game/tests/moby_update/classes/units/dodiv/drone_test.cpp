// The dodiv drone: removal without a start path, the set-up, the wake
// cuboid and its help message, the phase timer's conversion, the hits, the
// body-1 target choice and its area, the rise onto the patrol path, the
// patrol index that stops at the last point, the stagger's return, the
// retreat and the death.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dodiv_drones.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace ddp = dodiv_drone_pvar;
namespace dds = dodiv_drone_state;
using test::DroneArena;

// Rows of the moby table. The drone stores a target as row + 1, so the hero in row 0 reads as 1
// and the bot in row 2 as 3.
constexpr uint64_t kDrone = 1, kDroneBot = 2;

// Updates the drone alone and does not advance its animation. Tests that depend on a sequence
// having ended must set that flag themselves.
void drone_tick(DroneArena& r, uint64_t row = kDrone, int n = 1) {
    for (int k = 0; k < n; ++k) {
        ++r.ctx.frame;
        dodiv_drone_update(r.ctx, row);
    }
}

TEST(DodivDrone, NoStartPathRemovesItOnItsFirstTick) {
    DroneArena r;
    r.drone(kDrone);
    r.set_i(kDrone, ddp::kStartPath, -1);
    drone_tick(r);
    EXPECT_TRUE(r.gone(kDrone));
    // The block is grown before the start path is looked at, so even a drone removed at once has
    // its full set of fields.
    EXPECT_EQ(r.moby(kDrone).pvars.size(), ddp::kBlock) << "the block grew first";
}

TEST(DodivDrone, StartSetsItUpOnItsStartPathOrRemovesItsGroup) {
    struct Case {
        const char* what;
        bool requested, group_done;
        bool removed;
    };
    const Case cases[] = {
        {"a live group", false, false, false},
        {"a kind-2 request for its group", true, false, true},
        {"its group done on this level", false, true, true},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kDrone);
        r.moby(kDrone).respawn_group = 3;
        // A request of kind 2 for group 3, the group the drone was just given; it must match for
        // the drone to be removed.
        if (c.requested) r.game().flow_requests.push_back({2, 3, 0});
        if (c.group_done) {
            r.groups.level = 10;
            r.groups.states[3] = 255;
        }
        drone_tick(r);
        // The checks from here on also hold for the removed drones: the first tick places the
        // drone and fills its fields even when it then removes it.
        EXPECT_EQ(r.gone(kDrone), c.removed) << c.what;
        const MobyRecord& m = r.moby(kDrone);
        EXPECT_EQ(m.position.z.to_host(), 10.0f) << c.what << ": on point 0 of the start path";
        EXPECT_EQ(r.f(kDrone, ddp::kHealth), 9.0f) << c.what;
        EXPECT_EQ(m.pvars[ddp::kArmour], 3) << c.what;
        EXPECT_EQ(m.spawn_mark, 127) << c.what;
        // Both low bits, 0x40 and 0x1, are set while the drone is dormant and are cleared again
        // when it wakes.
        EXPECT_EQ(m.flags & 0x1041u, 0x1041u) << c.what << ": collected, simple and not animated";
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kDrone, ddp::kSpare), 90) << c.what;
        if (!c.removed) {
            EXPECT_EQ(m.state, dds::kDormant) << c.what;
        }
    }
}

TEST(DodivDrone, TheWakeCuboidRaisesItAndAsksForHelpOnlyWhenQuiet) {
    struct Case {
        const char* what;
        float hero_x;
        uint8_t body;
        bool holds_item;
        bool wakes, asks;
    };
    const Case cases[] = {
        {"the hero outside", 150, 0, false, false, false},
        {"the hero inside, body 0", 110, 0, false, true, true},
        {"inside, holding item 11", 110, 0, true, true, false},
    };
    for (const Case& c : cases) {
        DroneArena r;
        // The context keeps only a pointer to this, so it has to live through the ticks below.
        InventoryCopy inventory;
        inventory.bytes[11] = c.holds_item ? 1 : 0;
        r.ctx.inventory = &inventory;
        // Fills 300 help entries with 1 so that the message the drone asks for has an entry to
        // find.
        r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>(300, 1));
        r.drone(kDrone);
        r.hero_at(c.hero_x, 100);
        r.ctx.hero.active_body = c.body;
        // The first tick does the set-up and leaves the drone dormant; the second is the first
        // that can see the hero in the cuboid and wake it.
        drone_tick(r);
        drone_tick(r);
        EXPECT_EQ(r.moby(kDrone).state == dds::kRising, c.wakes) << c.what;
        if (c.wakes) {
            EXPECT_EQ(r.moby(kDrone).flags & 0x41u, 0u) << c.what;
        }
        // Waking and asking are separate: holding item 11 suppresses the message, but the drone
        // still rises.
        EXPECT_EQ(r.game().help_state.reset_word == kDodivDroneHelpText, c.asks) << c.what;
        if (c.asks) {
            EXPECT_EQ(r.game().help_state.pending_index, kDodivDroneHelpSlot) << c.what;
        }
    }
}

TEST(DodivDrone, PhaseTimerIsSecondsTimesSixtyTimesTheFactorTruncated) {
    struct Case {
        const char* what;
        // Kept as raw bits so that the NaN case reaches the field unchanged.
        uint32_t seconds;
        float factor;
        int32_t ticks;
    };
    // Worked through: 0.51 * 60 = 30.6 becomes 30, -30.6 becomes -30, and 2.0 * 60 * 0.5 = 60. NaN
    // gives 0 and 1e30 the largest int32; a plain C++ cast is undefined for both, so the
    // conversion has to handle them itself.
    const Case cases[] = {
        {"1.0 s", std::bit_cast<uint32_t>(1.0f), 1.0f, 60},
        {"0.51 s: 30.6 truncated", std::bit_cast<uint32_t>(0.51f), 1.0f, 30},
        {"2.0 s at factor 0.5", std::bit_cast<uint32_t>(2.0f), 0.5f, 60},
        {"-0.51 s toward zero", std::bit_cast<uint32_t>(-0.51f), 1.0f, -30},
        {"NaN: 0", 0x7fc00000u, 1.0f, 0},
        {"1e30: the largest", std::bit_cast<uint32_t>(1e30f), 1.0f, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kDrone);
        r.game().frame_time_factor = creature_host::w(c.factor);
        pvar_write_u32(r.ctx.table, kDrone, ddp::kFireSeconds, c.seconds);
        // The caller names the field that holds the seconds, so one routine serves the firing and
        // the pause phase; the result goes to the shared timer.
        dodiv_drone_set_phase_timer(r.ctx, kDrone, ddp::kFireSeconds);
        EXPECT_EQ(r.i(kDrone, ddp::kTimer), c.ticks) << c.what;
    }
}

// ---- Hits ------------------------------------------------------------------------------

void drone_submit(DroneArena& r, int32_t kind, float strength) {
    // Submits a hit to the drone's row. It stays pending until the drone's next update, so a tick
    // has to follow before health or state can change.
    HitTemplate h;
    h.source_kind = 0;
    h.hit_kind = kind;
    h.strength = creature_host::w(strength);
    damage_submit(r.ctx.table, r.game().damage_table, kDrone, h);
}

TEST(DodivDrone, HitsByTheirFlags) {
    struct Case {
        const char* what;
        uint8_t state;
        int32_t kind;
        bool hurt;
        bool dies;
    };
    // 0x50000 is 0x40000 together with 0x10000, the live-hit bit. Without 0x10000 the hit is
    // dropped whatever else is set; with 0x40000 added it kills even though the strength of 1 is
    // far below the health of 9.
    const Case cases[] = {
        {"no live-hit bit: dropped", dds::kPause, 0x80000, false, false},
        {"0x40000 kills at full health", dds::kPause, 0x50000, true, true},
        {"0x10000 hurts", dds::kPause, 0x10000, true, false},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        // The state is forced after the set-up tick, which skips the wake, the rise and the flight
        // to the path. Most tests below start this way, and the order matters because the first
        // tick does the set-up.
        r.moby(kDrone).state = c.state;
        const float before = r.f(kDrone, ddp::kHealth);
        drone_submit(r, c.kind, 1.0f);
        drone_tick(r);
        // Slot 255 means no hit is pending. The slot is cleared even for the dropped hit, so it is
        // not looked at again on later ticks.
        EXPECT_EQ(r.moby(kDrone).damage_slot, 255) << c.what;
        EXPECT_EQ(r.f(kDrone, ddp::kHealth) < before, c.hurt) << c.what;
        EXPECT_EQ(r.gone(kDrone), c.dies) << c.what << ": the dying state runs in the same tick";
        if (c.hurt && !c.dies) {
            EXPECT_EQ(r.moby(kDrone).pvars[ddp::kFlashRed], 250) << c.what;
        }
    }
}

// The reaction step of a light hit goes by the armour class at 40: class 0
// gives step 1, which kills though the health is far from spent; class 3
// (the drone's own) a step that leaves it flying.
TEST(DodivDrone, ReactionStepOneKillsWithHealthLeft) {
    struct Case {
        const char* what;
        uint8_t armour;
        bool dies;
    };
    const Case cases[] = {
        {"armour 0: step 1, dead", 0, true},
        {"armour 3: alive", 3, false},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.moby(kDrone).state = dds::kPause;
        // Written after the first tick because the set-up itself stores armour 3 and would
        // overwrite an earlier value.
        r.moby(kDrone).pvars[ddp::kArmour] = c.armour;
        drone_submit(r, 0x10000, 0.1f);
        drone_tick(r);
        EXPECT_EQ(r.gone(kDrone), c.dies) << c.what;
        if (!c.dies) {
            // The full strength comes off: 9 - 0.1 = 8.9.
            EXPECT_NEAR(r.f(kDrone, ddp::kHealth), 8.9f, 1e-6f) << c.what << ": the damage taken off";
        }
    }
}

TEST(DodivDrone, ADamageSlotPastTheRingIsNoHit) {
    // 64 is the first slot past the ring and 254 the last value before 255, the mark for no hit.
    // Such a slot must be cleared without a damage record being read through it.
    for (uint8_t slot : {64, 200, 254}) {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.moby(kDrone).state = dds::kPause;
        r.moby(kDrone).damage_slot = slot;
        drone_tick(r);
        EXPECT_EQ(r.f(kDrone, ddp::kHealth), 9.0f) << int(slot);
        EXPECT_EQ(r.moby(kDrone).damage_slot, 255) << int(slot);
    }
}

TEST(DodivDrone, WhileDyingHitsAreIgnored) {
    DroneArena r;
    r.drone(kDrone);
    drone_tick(r);
    r.moby(kDrone).state = dds::kDying;
    drone_submit(r, 0x10000, 1.0f);
    drone_tick(r);
    EXPECT_TRUE(r.gone(kDrone));
    // Checked first because the next line reads the health out of this block; on a shorter block
    // that read would be out of range.
    ASSERT_GE(r.moby(kDrone).pvars.size(), ddp::kBlock) << "the removed drone keeps its block";
    EXPECT_EQ(r.f(kDrone, ddp::kHealth), 9.0f) << "no damage taken on the dying tick";
    // The pending hit is discarded rather than left waiting, although it does no damage.
    EXPECT_EQ(r.moby(kDrone).damage_slot, 255);
}

TEST(DodivDrone, DeathBlowsItUpIntoTwoDebrisPieces) {
    DroneArena r;
    r.drone(kDrone);
    drone_tick(r);
    r.moby(kDrone).state = dds::kDying;
    // Taken after the set-up tick, so the list below holds only mobys made by the dying tick.
    const std::vector<bool> before = r.live();
    drone_tick(r);
    EXPECT_TRUE(r.gone(kDrone));
    std::vector<uint16_t> made;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (!before[s] && !r.gone(s)) made.push_back(r.moby(s).class_id);
    // Asks only that both pieces are among the new mobys, since the explosion may make others, and
    // in no fixed order.
    EXPECT_NE(std::find(made.begin(), made.end(), kDodivDroneDebrisA), made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), kDodivDroneDebrisB), made.end());
}

// ---- Targets ---------------------------------------------------------------------------

TEST(DodivDrone, BodyOneScoresTheBotsAndTheHeroInItsArea) {
    struct Case {
        const char* what;
        float bot_x;
        uint8_t bot_state;
        int32_t area;
        int32_t current;  // the target word before the tick
        int32_t target;   // row + 1
        int32_t kind;
    };
    // The drone stands at (110, 120) facing +x; the hero at (130, 120).
    constexpr int32_t bot = int32_t(kDroneBot + 1);
    // A candidate scores its distance, less 2 if it is the current target, and the lowest score
    // wins. The hero scores 20. A current bot at x 131 scores 21 - 2 = 19 and is kept; at x 133 it
    // scores 23 - 2 = 21 and loses. On a tie at 20 the bot wins, unless the hero is current and
    // drops to 18.
    const Case cases[] = {
        {"a nearer bot wins", 120, 3, test::kDroneArea, 0, bot, 0},
        {"a bot as near as the hero: the bot stays", 130, 3, test::kDroneArea, 0, bot, 0},
        {"as near, the hero the current target: 2 less, the hero", 130, 3, test::kDroneArea, 1, 1, 0},
        {"a bot 1 farther but the current target", 131, 3, test::kDroneArea, bot, bot, 0},
        {"a bot 3 farther though the current target", 133, 3, test::kDroneArea, bot, 1, 0},
        {"a bot in state 9 is not scored", 120, 9, test::kDroneArea, 0, 1, 0},
        {"a bot in state 1 is not scored", 120, 1, test::kDroneArea, 0, 1, 0},
        {"a farther bot: the hero", 140, 3, test::kDroneArea, 0, 1, 0},
        {"no area: dropped, the hero by the fallback, kind 2", 120, 3, -1, 0, 1, 2},
        {"an empty area: dropped", 120, 3, 1000, 0, 1, 2},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.moby(kDrone).state = dds::kPause;
        r.place(kDrone, 110, 120, 10);
        r.hero_at(130, 120);
        r.ctx.hero.active_body = 1;
        // Set after the first tick, as the area and the current target are the inputs the cases
        // vary. An area of -1 or one without a cuboid drops every candidate.
        r.set_i(kDrone, ddp::kArea, c.area);
        r.set_i(kDrone, ddp::kTarget, c.current);
        MobyRecord& b = r.moby(kDroneBot);
        b.class_id = kDodivDroneBotClass;
        b.state = c.bot_state;
        r.place(kDroneBot, c.bot_x, 120, 8);
        drone_tick(r);
        EXPECT_EQ(r.i(kDrone, ddp::kTarget), c.target) << c.what;
        // Kind 0 is a target that was properly chosen; kind 2 marks the hero taken as a fallback,
        // at whom the drone does not shoot.
        EXPECT_EQ(r.i(kDrone, ddp::kTargetKind), c.kind) << c.what;
    }
}

TEST(DodivDrone, OtherBodiesTakeTheTargetSearchAndNeedTheActiveByte) {
    for (uint8_t active : {1, 0}) {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.moby(kDrone).always_active = active;
        r.moby(kDrone).state = dds::kPause;
        r.place(kDrone, 110, 120, 10);
        r.hero_at(120, 120);
        drone_tick(r);
        EXPECT_EQ(r.i(kDrone, ddp::kTarget), 1) << int(active);
        // Both runs end with the hero as the target, so only the kind tells them apart: with the
        // byte set the search finds him, without it the search yields nothing and he is the
        // fallback.
        EXPECT_EQ(r.i(kDrone, ddp::kTargetKind), active != 0 ? 0 : 2) << int(active);
        // The aim point is three floats, so offset 8 is its z.
        EXPECT_EQ(r.f(kDrone, ddp::kAimPoint + 8), 9.0f) << "the hero's head point";
    }
}

TEST(DodivDrone, TargetEdges) {
    // Body 1, a bot exactly 100 away in the area (the drone outside it), the
    // hero beyond 100: the bot is still scored.
    {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.moby(kDrone).state = dds::kPause;
        // From (120, 20) to the bot at (120, 120) is exactly 100 in the plane, which tests the
        // edge of the range. The hero at (300, 300) is about 333 away.
        r.place(kDrone, 120, 20, 10);
        r.hero_at(300, 300);
        r.ctx.hero.active_body = 1;
        r.set_i(kDrone, ddp::kArea, test::kDroneArea);
        // With no current target the bot gets no 2 off its distance, so it has to be accepted at
        // the full 100.
        r.set_i(kDrone, ddp::kTarget, 0);
        r.moby(kDroneBot).class_id = kDodivDroneBotClass;
        r.moby(kDroneBot).state = 3;
        r.place(kDroneBot, 120, 120, 8);
        drone_tick(r);
        EXPECT_EQ(r.i(kDrone, ddp::kTarget), int32_t(kDroneBot + 1)) << "100 is within the range";
        EXPECT_EQ(r.i(kDrone, ddp::kTargetKind), 0);
    }
    // Body 0 without a hero: no target at all.
    {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.moby(kDrone).state = dds::kPause;
        r.ctx.hero_found = false;
        drone_tick(r);
        // 0 is none; the hero himself would read as 1.
        EXPECT_EQ(r.i(kDrone, ddp::kTarget), 0) << "none found, no hero to fall back on";
    }
}

// ---- Flight ----------------------------------------------------------------------------

TEST(DodivDrone, RisesFliesThePathAndStartsFiringWithTheIndexBackAtZero) {
    DroneArena r;
    r.drone(kDrone);
    r.hero_at(110, 100);
    std::vector<int32_t> points;
    uint8_t last = 255;
    // The limit of 400 ticks lets a drone that gets stuck on the way fail the checks below instead
    // of looping for ever.
    for (int k = 0; k < 400 && r.moby(kDrone).state != dds::kFiring; ++k) {
        drone_tick(r);
        // Notes the path index only when it changes, and only during the flight to the path, so
        // the list is the order in which the points were aimed at.
        if (r.moby(kDrone).state == dds::kToPath && (points.empty() || points.back() != r.i(kDrone, ddp::kPoint)))
            points.push_back(r.i(kDrone, ddp::kPoint));
        last = r.moby(kDrone).state;
    }
    EXPECT_EQ(last, dds::kFiring);
    EXPECT_EQ(points, (std::vector<int32_t>{0, 1, 2}));
    // The index goes back to 0 as the firing phase begins, so the reset is not seen in the list
    // above, which ends at 2.
    EXPECT_EQ(r.i(kDrone, ddp::kPoint), 0) << "wrapped when the flight ends";
    EXPECT_EQ(r.i(kDrone, ddp::kTimer), 60) << "the firing phase's 1.0 s";
    // The step is a vector of three floats, x, y and z at offsets 0, 4 and 8, and it still holds
    // the last movement after the state has changed.
    const float step = std::hypot(r.f(kDrone, ddp::kStep), r.f(kDrone, ddp::kStep + 4), r.f(kDrone, ddp::kStep + 8));
    EXPECT_NEAR(step, 0.13333334f, 1e-6f) << "the last step's length";
}

TEST(DodivDrone, HoverStopsAtTheLastPatrolPoint) {
    DroneArena r;
    r.drone(kDrone);
    drone_tick(r);
    r.moby(kDrone).state = dds::kPause;
    // The seconds go in first because the next call reads them to set the timer. 100 s is 6000
    // ticks, so the pause cannot end within the 300 run here.
    r.set_f(kDrone, ddp::kPauseSeconds, 100.0f);
    dodiv_drone_set_phase_timer(r.ctx, kDrone, ddp::kPauseSeconds);
    r.place(kDrone, 110, 120, 10.2f);
    // Keeps the hero out of the retreat cuboid, which would otherwise send the drone away in
    // mid-pause.
    r.hero_at(150, 150);
    drone_tick(r, kDrone, 300);
    EXPECT_EQ(r.moby(kDrone).state, dds::kPause);
    EXPECT_EQ(r.i(kDrone, ddp::kPoint), 2) << "no wrap in the pause";
    // Compared exactly: the drone comes to rest on the point itself and does not circle or
    // overshoot it by part of a step.
    EXPECT_EQ(r.moby(kDrone).position.x.to_host(), 116.0f);
    EXPECT_EQ(r.moby(kDrone).position.y.to_host(), 126.0f);
}

TEST(DodivDrone, PausesAndFiringPhasesAlternate) {
    DroneArena r;
    r.drone(kDrone);
    drone_tick(r);
    r.moby(kDrone).state = dds::kPause;
    // The timer goes 3, 2, 1 over two ticks and the third ends the pause. That same tick already
    // loads the firing phase's 60, so no tick passes between the phases.
    r.set_i(kDrone, ddp::kTimer, 3);
    r.place(kDrone, 116, 126, 12);
    drone_tick(r, kDrone, 2);
    EXPECT_EQ(r.moby(kDrone).state, dds::kPause);
    EXPECT_EQ(r.i(kDrone, ddp::kTimer), 1);
    drone_tick(r);
    EXPECT_EQ(r.moby(kDrone).state, dds::kFiring);
    EXPECT_EQ(r.i(kDrone, ddp::kTimer), 60);
    EXPECT_EQ(r.moby(kDrone).anim.speed.to_host(), 2.0f);
}

TEST(DodivDrone, StaggerReturnsToTheStateItInterrupted) {
    struct Case {
        const char* what;
        uint8_t saved;
        uint8_t back;
        int32_t timer;
    };
    // The timer starts at 7 in each case. Firing and pause load a fresh one, 60 and 30 ticks,
    // while leaving does not and keeps the 7. A state that is none of these three returns to the
    // pause.
    const Case cases[] = {
        {"firing: a fresh firing timer", dds::kFiring, dds::kFiring, 60},
        {"leaving: leaving", dds::kLeaving, dds::kLeaving, 7},
        {"pause: a pause timer", dds::kPause, dds::kPause, 30},
        {"any other: the pause", dds::kToPath, dds::kPause, 30},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kDrone);
        drone_tick(r);
        r.place(kDrone, 116, 126, 12);
        r.moby(kDrone).state = dds::kStagger;
        // The interrupted state is kept in scene_state for the length of the stagger, and the
        // return is decided from it.
        r.moby(kDrone).scene_state = c.saved;
        r.set_i(kDrone, ddp::kTimer, 7);
        r.moby(kDrone).anim.current_sequence = 4;
        drone_tick(r);
        EXPECT_EQ(r.moby(kDrone).state, dds::kStagger) << c.what << ": until the sequence has ended";
        // Marks the sequence as ended by hand, since no animation is advanced here; until then the
        // drone stays in the stagger.
        r.moby(kDrone).anim.advance_flags = 2;
        drone_tick(r);
        EXPECT_EQ(r.moby(kDrone).state, c.back) << c.what;
        EXPECT_EQ(r.i(kDrone, ddp::kTimer), c.timer) << c.what;
    }
}

TEST(DodivDrone, TheRetreatCuboidSendsItUpUntilItIsGone) {
    DroneArena r;
    r.drone(kDrone);
    drone_tick(r);
    r.moby(kDrone).state = dds::kFiring;
    r.place(kDrone, 116, 126, 12);
    r.hero_at(150, 90);
    // This tick sees the hero in the retreat cuboid and only changes the state. The climb and the
    // shrinking begin with the next one, so the count below starts after it.
    drone_tick(r);
    EXPECT_EQ(r.moby(kDrone).state, dds::kLeaving);
    EXPECT_EQ(r.moby(kDrone).position.z.to_host(), 12.0f) << "the tick that leaves does nothing else";
    int ticks = 0;
    // The cap of 1000 ends the loop for a drone that is not removed, and the count then fails.
    while (!r.gone(kDrone) && ticks < 1000) {
        drone_tick(r);
        ++ticks;
    }
    // The scale 0.9847033^n falls below 0.01 after 299 ticks, before the
    // height passes 250.
    EXPECT_EQ(ticks, 299);
}

TEST(DodivDrone, TheRegistryRowRunsTheDrone) {
    // Checks that the registry row leads to the routine these tests call directly; they would not
    // notice a wrong row on their own.
    EXPECT_EQ(test::only_row_routine("U363 1229"), &dodiv_drone_update);
}

}  // namespace
}  // namespace qz::game
