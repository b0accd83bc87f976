// The flying biter: a short block, the first run, the nearest patrol point,
// the dialogue freeze, the hit immunity and the group alert, the killing
// hit and the three burst slots, the chase's region limit, the removal
// outside the box, the wander pick over void, the patrol path's ends, the
// zig-zag flip, the bite reach toward a decoy, the neighbour scan's stop,
// and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace fbp = flying_biter_pvar;
namespace fbt = creature_host;

struct FlyingBiterRig : test::ZidediCreatureField {
    uint64_t frame = 1;
    FlyingBiterRig() : ZidediCreatureField(4) {}
    void tick(uint64_t row = 1) {
        ctx.frame = frame++;
        flying_biter_update(ctx, row);
        if (!gone(row) && (moby(row).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, row);
    }
    float f32(uint64_t at, uint64_t row = 1) { return fbt::pvar_f32(ctx.table, row, at); }
    int32_t i32(uint64_t at, uint64_t row = 1) { return fbt::pvar_i32(ctx.table, row, at); }
    void set_i32(uint64_t at, int32_t v, uint64_t row = 1) {
        pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
    }
    float z(uint64_t row = 1) { return fbt::f(moby(row).position.z); }
    // A hit from a moby attacker of the class (placed at row `from`).
    void hit_from(uint64_t row, uint64_t from, uint16_t class_id, float strength) {
        moby(from).class_id = class_id;
        moby(from).state = 1;
        HitTemplate h;
        h.source_kind = 1;
        h.source = from;
        h.hit_kind = 0x10000;
        h.strength = fbt::w(strength);
        h.direction_present = 1;
        h.direction = fbt::point(1, 0, 1, 0);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
};

TEST(FlyingBiter, AShortBlockNeverMoves) {
    FlyingBiterRig r;
    r.biter(1, 110, 110, 8, false);
    r.moby(1).pvars.assign(fbp::kBlock - 1, 0);
    const MobyRecord before = r.moby(1);
    for (int i = 0; i < 30; ++i) flying_biter_update(r.ctx, 1);
    EXPECT_EQ(r.moby(1), before);
}

TEST(FlyingBiter, FirstRunPerchesOrRisesSixAndFillsItsRecords) {
    struct Case {
        bool perched;
        uint8_t state;
        float z;
        uint8_t sequence;
    };
    for (const Case& c : {Case{true, 1, 8.0f, 3}, Case{false, 14, 14.0f, 0}}) {
        FlyingBiterRig r;
        r.biter(1, 110, 110, 8, c.perched);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.moby(1).state, c.state) << c.perched;
        EXPECT_EQ(r.z(), c.z) << c.perched;
        EXPECT_EQ(r.moby(1).anim.target_sequence, c.sequence) << c.perched;
        EXPECT_EQ(r.f32(fbp::kHome + 8), 8.0f) << "home at the spawn height";
        EXPECT_EQ(r.f32(fbp::kRangeBase), 10.0f) << "the base range beside home";
        EXPECT_EQ(r.f32(fbp::kHealth), 1.0f);
        EXPECT_EQ(r.f32(fbp::kWalk + 36), 3.0f * 0.016666668f) << "the walk speed a tick";
        EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, fbp::kWalk + 56) & 0x30u, 0x30u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, fbp::kTag), 0x5E050001u);
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 1) << "one draw for the mirror bit";
        EXPECT_EQ((r.moby(1).flags & moby_flag::kMirrorMiddleRow) != 0, (r.ctx.seed & 1u) != 0);
    }
}

TEST(FlyingBiter, FirstRunStartsThePatrolAtTheNearestPoint) {
    struct Case {
        float x, y;
        int32_t point;
    };
    const Case cases[] = {
        {109, 101, 1},
        {110, 109, 2},
        {105, 100, 0},  // as near to points 0 and 1: the first wins
    };
    for (const Case& c : cases) {
        FlyingBiterRig r;
        r.biter(1, c.x, c.y, 8, true);
        r.set_i32(fbp::kPatrolPath, test::kBiterPatrolPath);
        r.set_i32(fbp::kPatrolPoint, 7);
        r.tick();
        EXPECT_EQ(r.i32(fbp::kPatrolPoint), c.point) << c.x << ", " << c.y;
    }
    FlyingBiterRig none;
    none.biter(1, 109, 101, 8, true);
    none.set_i32(fbp::kPatrolPoint, 7);
    none.tick();
    EXPECT_EQ(none.i32(fbp::kPatrolPoint), 7) << "without a path the point is left alone";
}

TEST(FlyingBiter, ADialogueFreezesItHiddenAndOutOfTheGrid) {
    FlyingBiterRig r;
    r.biter(1, 110, 110, 8, false);
    r.tick();
    r.moby(1).kept_in_grid = 1;
    r.game().flow_mode = 2;
    const Ps2Vec at = r.moby(1).position;
    for (int i = 0; i < 20; ++i) r.tick();
    EXPECT_EQ(r.moby(1).kept_in_grid, 0);
    EXPECT_EQ(r.moby(1).flags & 0x41u, 0x41u);
    EXPECT_EQ(r.moby(1).position, at);
    EXPECT_EQ(r.moby(1).state, 14);
    r.game().flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.moby(1).flags & 0x41u, 0u);
    EXPECT_EQ(r.moby(1).kept_in_grid, class_template_grid_byte(r.ctx, kFlyingBiterClass));
}

// A survivable hit knocks the biter back and alerts its group; for the next
// 15 ticks (immunity 60 down to 45) hits are ignored, group alert included.
TEST(FlyingBiter, AfterASurvivableHitItIgnoresHitsForFifteenTicks) {
    FlyingBiterRig r;
    r.biter(1, 110, 110, 8, true);
    r.biter(2, 120, 120, 8, true);
    r.group(1, {1, 2});
    r.tick();
    r.hit(1, 0.25f, false);
    r.tick();
    EXPECT_EQ(r.moby(1).state, 6);
    EXPECT_EQ(fbt::pvar_i16(r.ctx.table, 1, fbp::kImmunity), 60);
    EXPECT_EQ(r.moby(1).pvars[fbp::kFlashByte], 250);
    EXPECT_EQ(r.moby(2).scene_state, 1) << "the group is alerted";
    const float health = r.f32(fbp::kHealth);
    EXPECT_LT(health, 1.0f);
    EXPECT_GT(health, 0.0f);
    int accepted_at = 0;
    for (int k = 1; k <= 20 && accepted_at == 0; ++k) {
        r.moby(2).scene_state = 0;
        r.hit(1, 0.01f, false);
        r.tick();
        EXPECT_EQ(r.moby(1).damage_slot, 255) << k;
        if (r.moby(2).scene_state == 1) accepted_at = k;
        else EXPECT_EQ(r.f32(fbp::kHealth), health) << "an ignored hit leaves the health: tick " << k;
    }
    EXPECT_EQ(accepted_at, 16);
}

TEST(FlyingBiter, ABlastOfClass176WithinTheImmunityOnlyAlerts) {
    struct Case {
        uint16_t attacker;
        bool damaged;
    };
    for (const Case& c : {Case{176, false}, Case{177, false}, Case{178, true}}) {
        FlyingBiterRig r;
        r.biter(1, 110, 110, 8, true);
        r.biter(2, 120, 120, 8, true);
        r.group(1, {1, 2});
        r.tick();
        pvar_write_u16(r.ctx.table, 1, fbp::kImmunity, 20);
        r.hit_from(1, 3, c.attacker, 0.25f);
        r.tick();
        EXPECT_EQ(r.moby(2).scene_state, 1) << c.attacker << ": a hit of damage 0 still alerts";
        EXPECT_EQ(r.f32(fbp::kHealth) < 1.0f, c.damaged) << c.attacker;
        EXPECT_EQ(r.moby(1).state, c.damaged ? 6 : 1) << c.attacker;
    }
}

TEST(FlyingBiter, AKillingHitMarksItsIdAndItBurstsOrFallsAway) {
    FlyingBiterRig r;
    r.biter(1, 110, 110, 8, true);
    r.moby(1).flags |= moby_flag::kCollected;
    r.tick();
    r.hit(1, 5.0f, true);
    r.tick();
    EXPECT_EQ(r.moby(1).state, 99);
    EXPECT_EQ(r.moby(1).pvars[fbp::kFlashByte], 120);
    EXPECT_EQ(r.moby(1).flags & moby_flag::kCollected, 0u);
    EXPECT_FALSE(r.game().destroyed_ids.empty()) << "its spawn id is marked";
    for (int i = 0; i < 600 && !r.gone(1); ++i) r.tick();
    EXPECT_TRUE(r.gone(1));
}

// Health brought to exactly 0 kills; a hair above survives.
TEST(FlyingBiter, HealthReachingExactlyZeroKills) {
    FlyingBiterRig probe;
    probe.biter(1, 110, 110, 8, true);
    probe.tick();
    probe.hit(1, 0.25f, false);
    probe.tick();
    const float damage = 1.0f - probe.f32(fbp::kHealth);
    ASSERT_GT(damage, 0.0f);
    for (const auto& [health, state] : {std::pair{damage, 99}, std::pair{std::nextafter(damage, 2.0f), 6}}) {
        FlyingBiterRig r;
        r.biter(1, 110, 110, 8, true);
        r.tick();
        fbt::set_pvar_f32(r.ctx.table, 1, fbp::kHealth, health);
        r.hit(1, 0.25f, false);
        r.tick();
        EXPECT_EQ(r.moby(1).state, state) << health;
    }
}

// Four biters killed in one tick: their bursts come within a second, three
// take the three slots, the fourth shows nothing; all four are removed.
TEST(FlyingBiter, FourBurstsWithinASecondTakeOnlyTheThreeSlots) {
    FlyingBiterRig r;
    r.game().biter_words = {0, 0, 0};
    for (uint64_t row : {1, 4, 5, 6}) r.biter(row, 100 + 5.0f * float(row), 110, 8, true);
    for (uint64_t row : {1, 4, 5, 6}) r.tick(row);
    for (uint64_t row : {1, 4, 5, 6}) r.hit(row, 5.0f, true);
    uint64_t last_burst = 0;
    for (int i = 0; i < 300; ++i) {
        r.ctx.frame = r.frame++;
        for (uint64_t row : {1, 4, 5, 6}) {
            if (r.gone(row)) continue;
            flying_biter_update(r.ctx, row);
            if (r.gone(row)) last_burst = r.ctx.frame;
            else moby_anim_advance(r.ctx, row);
        }
    }
    for (uint64_t row : {1, 4, 5, 6}) EXPECT_TRUE(r.gone(row)) << row;
    const auto& w = r.game().biter_words;
    for (uint32_t stamp : w) {
        EXPECT_GT(stamp, 60u) << "every slot was taken";
        EXPECT_LE(stamp, last_burst + 60) << "within the second of the last burst";
    }
}

// With the alert timer at 0 a target outside the region cuboid is dropped;
// a running alert timer lifts the limit. A perched biter that may not take
// off wakes (state 2 or on) only when it sees its target.
TEST(FlyingBiter, TheRegionCuboidLimitsTheTargetUnlessAlerted) {
    struct Case {
        const char* what;
        int32_t region;
        bool alerted;
        bool wakes;
    };
    const Case cases[] = {
        {"no region", -1, false, true},
        {"the hero inside the region", test::kUnitCuboidA, false, true},
        {"the hero outside the region", test::kUnitCuboidB, false, false},
        {"a missing cuboid", 40, false, false},
        {"outside, alerted", test::kUnitCuboidB, true, true},
    };
    for (const Case& c : cases) {
        FlyingBiterRig r;
        r.hero_at(141, 140);
        r.biter(1, 138, 140, 8, true);
        r.set_i32(fbp::kRegion, c.region);
        r.tick();
        if (c.alerted) pvar_write_u32(r.ctx.table, 1, fbp::kAlertRequest, 1);
        bool woke = false;
        for (int i = 0; i < 200 && !woke; ++i) {
            r.tick();
            woke = r.moby(1).state != 1;
        }
        EXPECT_EQ(woke, c.wakes) << c.what;
    }
}

TEST(FlyingBiter, ItIsRemovedOutsideTheBoxEvenAlive) {
    struct Case {
        float x, y, z;
        bool removed;
    };
    const Case cases[] = {
        {1021.5f, 110, 8, true}, {1021.0f, 110, 8, false}, {110, 1.5f, 8, true}, {110, 2.0f, 8, false},
        {110, 110, 1022.0f, true},
    };
    for (const Case& c : cases) {
        FlyingBiterRig r;
        r.biter(1, c.x, c.y, c.z, true);
        r.tick();
        EXPECT_EQ(r.gone(1), c.removed) << c.x << ", " << c.y << ", " << c.z;
    }
}

// A hovering biter picks a wander point: over the floor the first try
// holds (one draw for the countdown, three for the point); over void all
// ten are tried and the tenth stays. Either lies within 4 of home across
// the ground and 5 to 7 above it.
TEST(FlyingBiter, AWanderPickOverVoidKeepsTheTenthTry) {
    struct Case {
        float x, y;
        int draws;
    };
    for (const Case& c : {Case{110, 110, 4}, Case{40, 40, 31}}) {
        FlyingBiterRig r;
        r.biter(1, c.x, c.y, 8, false);
        r.tick();
        ASSERT_EQ(r.moby(1).state, 14);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.moby(1).state, 15) << c.x;
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.draws) << c.x;
        const fbt::Vec4 goal = fbt::pvar_vec(r.ctx.table, 1, fbp::kTarget);
        EXPECT_LE(std::hypot(goal[0] - c.x, goal[1] - c.y), 4.0f) << c.x;
        EXPECT_GE(goal[2], 13.0f) << c.x;
        EXPECT_LT(goal[2], 15.0f) << c.x;
    }
}

TEST(FlyingBiter, ThePatrolStartsAtPointZeroFromMinusOneAndWrapsAfterTheLast) {
    struct Case {
        const char* what;
        float x, y;
        int32_t point;
        int32_t next;
        float tx, ty;
    };
    const Case cases[] = {
        {"index -1", 105, 105, -1, -1, 100, 100},
        {"at the last point", 110, 110, 2, 0, 100, 100},
        {"at point 0", 100, 100, 0, 1, 110, 100},
        {"short of point 1", 105, 100, 1, 1, 110, 100},
    };
    for (const Case& c : cases) {
        FlyingBiterRig r;
        r.biter(1, c.x, c.y, 8, false);
        r.set_i32(fbp::kPatrolPath, test::kBiterPatrolPath);
        r.tick();
        r.set_i32(fbp::kPatrolPoint, c.point);
        r.tick();
        EXPECT_EQ(r.moby(1).state, 18) << c.what;
        EXPECT_EQ(r.i32(fbp::kPatrolPoint), c.next) << c.what;
        const fbt::Vec4 goal = fbt::pvar_vec(r.ctx.table, 1, fbp::kTarget);
        EXPECT_EQ(goal[0], c.tx) << c.what;
        EXPECT_EQ(goal[1], c.ty) << c.what;
    }
}

TEST(FlyingBiter, TheZigZagOffsetOnlyChangesSign) {
    struct Case {
        int32_t countdown;
        float offset_after;
        bool rearmed;
    };
    for (const Case& c : {Case{1, -0.35f, true}, Case{0, -0.35f, true}, Case{5, 0.35f, false}}) {
        FlyingBiterRig r;
        r.hero_at(118, 110);
        r.biter(1, 110, 110, 8, true);
        r.tick();
        fbt::set_pvar_f32(r.ctx.table, 1, fbp::kApproach, 0.35f);
        r.set_i32(fbp::kZigZag, c.countdown);
        TargetPick k;
        k.found = 1;
        k.index = r.ctx.hero_slot;
        k.position = r.ctx.hero.position;
        flying_biter_chase(r.ctx, 1, k, 110, 110);
        EXPECT_EQ(r.f32(fbp::kApproach), c.offset_after) << c.countdown;
        if (c.rearmed) {
            EXPECT_GE(r.i32(fbp::kZigZag), 30) << c.countdown;
            EXPECT_LT(r.i32(fbp::kZigZag), 90) << c.countdown;
        } else {
            EXPECT_EQ(r.i32(fbp::kZigZag), c.countdown - 1);
        }
    }
}

// On foot the chase bites within 1.5 of its target, and of a live class-270
// decoy within 2.3.
TEST(FlyingBiter, TheChaseBitesADecoyFromFartherAway) {
    struct Case {
        const char* what;
        float gap;
        uint16_t class_id;
        uint8_t decoy_state;
        bool bites;
    };
    const Case cases[] = {
        {"a decoy at 2.2", 2.2f, 270, 3, true},
        {"a decoy at 2.4", 2.4f, 270, 3, false},
        {"a removed decoy at 2.2", 2.2f, 270, 253, false},
        {"another moby at 2.2", 2.2f, 271, 3, false},
        {"another moby at 1.4", 1.4f, 271, 3, true},
    };
    for (const Case& c : cases) {
        FlyingBiterRig r;
        r.hero_at(150, 150);
        r.biter(1, 110, 110, 8, true);
        r.tick();
        r.moby(5).class_id = c.class_id;
        r.moby(5).state = c.decoy_state;
        r.place(5, 110 + c.gap, 110, 8);
        r.moby(1).state = 3;
        TargetPick k;
        k.found = 1;
        k.index = 5;
        k.position = r.moby(5).position;
        flying_biter_chase(r.ctx, 1, k, 110, 110);
        EXPECT_EQ(r.moby(1).state == 4, c.bites) << c.what;
    }
}

// The leader's follower steps around the biters near its next point; the
// scan of the table stops at the first free slot.
TEST(FlyingBiter, TheNeighbourScanStopsAtTheFirstFreeSlot) {
    for (bool gap : {true, false}) {
        FlyingBiterRig r;
        r.biter(1, 110, 110, 8, true);
        r.biter(6, 111.5f, 110.5f, 8, true);
        r.tick(1);
        r.tick(6);
        if (!gap) {
            for (uint64_t row : {4, 5}) {
                r.moby(row).class_id = 5;
                r.moby(row).state = 1;
            }
        }
        r.moby(1).state = 13;
        r.moby(1).rotation.z = fbt::w(0.0f);
        r.set_i32(fbp::kLeader, 7);
        r.tick(1);
        EXPECT_EQ(r.moby(1).state, 13) << gap << ": the leader is within the leash";
        EXPECT_EQ(fbt::f(r.moby(1).rotation.z), gap ? 0.0f : -0.02617994f) << gap;
    }
}

// Around one neighbour the follower's next point is put 2 units from it on
// the line from the neighbour to the follower (a plainly written model).
TEST(FlyingBiter, TheFollowerStepsToTwoUnitsFromItsNeighbour) {
    FlyingBiterRig r;
    r.biter(1, 110, 110, 8, true);
    r.biter(2, 111.5f, 110.5f, 8, true);
    r.tick(1);
    r.tick(2);
    r.moby(1).state = 13;
    r.moby(1).rotation.z = fbt::w(0.0f);
    r.set_i32(fbp::kLeader, 3);
    const fbt::Vec4 p = fbt::vec(r.moby(1).position), q = fbt::vec(r.moby(2).position);
    r.tick(1);
    const double l = std::sqrt(std::pow(p[0] - q[0], 2) + std::pow(p[1] - q[1], 2) + std::pow(p[2] - q[2], 2));
    EXPECT_NEAR(fbt::f(r.moby(1).position.x), q[0] + 2.0 * (p[0] - q[0]) / l, 1e-4);
    EXPECT_NEAR(fbt::f(r.moby(1).position.y), q[1] + 2.0 * (p[1] - q[1]) / l, 1e-4);
    EXPECT_EQ(r.moby(1).anim.target_sequence, 5) << "it walks";
    // A neighbour 2.5 from the next point is passed by.
    FlyingBiterRig far;
    far.biter(1, 110, 110, 8, true);
    far.biter(2, 112.55f, 110, 8, true);
    far.tick(1);
    far.tick(2);
    far.moby(1).state = 13;
    far.moby(1).rotation.z = fbt::w(0.0f);
    far.set_i32(fbp::kLeader, 3);
    far.tick(1);
    EXPECT_EQ(fbt::f(far.moby(1).rotation.z), 0.0f);
    EXPECT_EQ(fbt::f(far.moby(1).position.x), 110.05f);
}

// A perched biter whose target is far takes off and rises 6 above the
// ground, quickly while within 3 of it (under 0.134 a tick, changing by at
// most 0.003), then slowly.
TEST(FlyingBiter, ItRisesSixAboveTheGroundFastThenSlow) {
    FlyingBiterRig r;
    r.hero_at(150, 150);
    r.biter(1, 110, 110, 8, false);
    pvar_write_u16(r.ctx.table, 1, fbp::kStayPerched, 1);
    r.tick();
    pvar_write_u16(r.ctx.table, 1, fbp::kStayPerched, 0);
    r.tick();
    ASSERT_EQ(r.moby(1).state, 16);
    int ticks = 0;
    float last = r.z(), speed = 0.0f;
    while (r.moby(1).state == 16 && ticks < 1000) {
        r.tick();
        ++ticks;
        const float v = r.z() - last;
        if (r.moby(1).state == 16) {
            EXPECT_LE(std::fabs(v - speed), 0.0031f) << ticks;
            EXPECT_LE(v, 0.1334f) << ticks;
        }
        speed = v;
        last = r.z();
    }
    EXPECT_EQ(r.moby(1).state, 14);
    EXPECT_EQ(r.z(), 14.0f);
    EXPECT_LT(ticks, 150) << "fast while near the ground";
    EXPECT_GT(ticks, 40);
}

// A waiting biter wakes (lifted by 1, sequence 4) only with its target
// within range - 4 and less than 8 above or below it.
TEST(FlyingBiter, AWaitingBiterWakesForANearTarget) {
    struct Case {
        float hero_x, hero_z;
        bool wakes;
    };
    for (const Case& c : {Case{114, 8, true}, Case{117, 8, false}, Case{112, 16.5f, false}}) {
        FlyingBiterRig r;
        r.hero_at(c.hero_x, 110, c.hero_z);
        r.biter(1, 110, 110, 8, true);
        r.tick();
        r.moby(1).state = 8;
        bool woke = false;
        for (int i = 0; i < 300 && !woke; ++i) {
            const float z = r.z();
            r.tick();
            if (r.moby(1).state == 2) {
                woke = true;
                EXPECT_EQ(r.z(), z + 1.0f) << c.hero_x;
                EXPECT_EQ(r.moby(1).anim.target_sequence, 4) << c.hero_x;
            }
        }
        EXPECT_EQ(woke, c.wakes) << c.hero_x << ", " << c.hero_z;
    }
}

// Flying toward a point behind the wall, the biter's sphere of 1.2 meets it:
// it stops short and hovers; patrolling into it, it picks a wander point
// within 3 of home instead.
TEST(FlyingBiter, TheWallStopsItsFlight) {
    for (bool patrol : {false, true}) {
        FlyingBiterRig r;
        r.biter(1, 110, 157, 4, false);
        r.tick();
        ASSERT_EQ(r.moby(1).state, 14);
        r.moby(1).state = patrol ? 18 : 15;
        if (patrol) {
            r.game().path_table[test::kBiterPatrolPath] = {fbt::point(110, 170, 10), fbt::point(110, 100, 10)};
            r.set_i32(fbp::kPatrolPath, test::kBiterPatrolPath);
        }
        fbt::set_pvar_vec(r.ctx.table, 1, fbp::kTarget, {110, 170, 10, 0});
        for (int i = 0; i < 60 && r.moby(1).state == (patrol ? 18 : 15); ++i) r.tick();
        EXPECT_LT(fbt::f(r.moby(1).position.y), 160.0f - 1.0f) << patrol;
        EXPECT_EQ(r.moby(1).state, patrol ? 15 : 14) << patrol;
        if (patrol) {
            const fbt::Vec4 goal = fbt::pvar_vec(r.ctx.table, 1, fbp::kTarget);
            EXPECT_LE(std::hypot(goal[0] - 110, goal[1] - 157), 3.0f);
        }
    }
    // Blocked patrols over many seeds: every pick within 3 of home.
    float farthest = 0.0f;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        FlyingBiterRig r;
        r.ctx.seed = seed;
        r.biter(1, 110, 157, 4, false);
        r.tick();
        r.moby(1).state = 18;
        r.game().path_table[test::kBiterPatrolPath] = {fbt::point(110, 170, 10), fbt::point(110, 100, 10)};
        r.set_i32(fbp::kPatrolPath, test::kBiterPatrolPath);
        fbt::set_pvar_vec(r.ctx.table, 1, fbp::kTarget, {110, 170, 10, 0});
        for (int i = 0; i < 60 && r.moby(1).state == 18; ++i) r.tick();
        const fbt::Vec4 goal = fbt::pvar_vec(r.ctx.table, 1, fbp::kTarget);
        farthest = std::max(farthest, std::hypot(goal[0] - 110, goal[1] - 157));
    }
    EXPECT_LE(farthest, 3.0f);
    EXPECT_GT(farthest, 1.5f);
}

// A biter told to leap home leaps when its target comes near home, signals
// its group (control byte 2), and lands at home chasing on foot.
TEST(FlyingBiter, ALeapHomeLandsAtHomeAndSignalsTheGroup) {
    FlyingBiterRig r;
    r.hero_at(112, 110);
    r.biter(1, 110, 110, 8, true);
    r.biter(2, 130, 130, 8, true);
    r.group(1, {1, 2});
    r.tick();
    r.place(1, 104, 110, 8);
    r.moby(1).state = 10;
    r.tick();
    EXPECT_EQ(r.moby(1).state, 11);
    EXPECT_EQ(r.moby(2).scene_state, 2);
    for (int i = 0; i < 200 && r.moby(1).state == 11; ++i) r.tick();
    EXPECT_EQ(r.moby(1).state, 3);
    EXPECT_NEAR(fbt::f(r.moby(1).position.x), 110.0f, 0.6f);
    EXPECT_NEAR(r.z(), 8.0f, 0.05f);
}

TEST(FlyingBiter, ALeaderOutOfReachSendsItHome) {
    for (int32_t leader : {0, 7, 500}) {
        FlyingBiterRig r;
        r.biter(1, 110, 110, 8, true);
        r.biter(6, 130, 110, 8, true);
        r.tick(1);
        r.moby(1).state = 13;
        r.set_i32(fbp::kLeader, leader);
        r.tick(1);
        EXPECT_EQ(r.moby(1).state, 5) << leader;
    }
}

// The glow streak is kept while the biter is drawn and hovers, released
// (and counted) once it is hidden; without a particle system the request
// fails and is counted. A word naming no slot of the pool (level data)
// used to stop the program when released: it is now only cleared.
TEST(FlyingBiter, TheGlowIsKeptWhileDrawnAndReleasedWhenHidden) {
    FlyingBiterRig r;
    ParticleSystem particles;
    r.ctx.particles = &particles;
    r.biter(1, 110, 110, 8, false);
    r.tick();
    r.tick();
    const uint32_t glow = pvar_read_u32(r.ctx.table, 1, fbp::kGlow);
    ASSERT_NE(glow, 0u) << "a hovering biter holds a glow";
    EXPECT_EQ(particles.particles[glow - 1].type(), 68);
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, fbp::kGlow), glow) << "one glow, kept";
    r.moby(1).always_active = 0;
    r.moby(1).state = 14;
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, fbp::kGlow), 0u);
    EXPECT_EQ(particles.owner_freed_count, 1u);
    EXPECT_TRUE(particles.particles[glow - 1].is_free());
    pvar_write_u32(r.ctx.table, 1, fbp::kGlow, 5000);
    r.moby(1).state = 14;
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, fbp::kGlow), 0u) << "a word past the pool is cleared";
    EXPECT_EQ(particles.owner_freed_count, 1u);

    FlyingBiterRig none;
    none.biter(1, 110, 110, 8, false);
    none.tick();
    const uint64_t failed = none.game().particle_types.failed;
    none.tick();
    EXPECT_EQ(pvar_read_u32(none.ctx.table, 1, fbp::kGlow), 0u);
    EXPECT_EQ(none.game().particle_types.failed, failed + 1);
}

TEST(FlyingBiter, TheRowLeavesTheStandIn) {
    const auto routines = unit_routines();
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U407 63") continue;
        EXPECT_EQ(routines[i], &flying_biter_update);
    }
}

// ---- The headless run ---------------------------------------------------------------

// Three biters of group 1 (a perched one, a hovering one and a patroller)
// while the hero walks in from far away and stops by the first; the hero
// strikes the perched one at tick 700 and kills the hoverer at 1100.
struct FlyingBiterRun : FlyingBiterRig {
    static constexpr uint64_t kPerched = 1, kHover = 4, kPatrol = 5;
    static constexpr std::array<uint64_t, 3> kRows{kPerched, kHover, kPatrol};
    uint64_t bites = 0;
    FlyingBiterRun() {
        biter(kPerched, 104, 104, 8, false);
        pvar_write_u16(ctx.table, kPerched, fbp::kStayPerched, 1);
        biter(kHover, 112, 100, 8, false);
        biter(kPatrol, 100, 100, 8, false);
        set_i32(fbp::kPatrolPath, test::kBiterPatrolPath, kPatrol);
        group(1, {kPerched, kHover});
        ctx.seed = 0x63B1u;
        hero_at(150, 150);
    }
    void run_tick(uint64_t t) {
        ctx.frame = t + 1;
        const float s = t < 400 ? static_cast<float>(t) / 400.0f : 1.0f;
        hero_at(150 + (106 - 150) * s, 150 + (105 - 150) * s);
        if (t == 700 && !gone(kPerched)) hit(kPerched, 0.25f, true);
        if (t == 1100 && !gone(kHover)) hit(kHover, 5.0f, true);
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t row : kRows) {
            if (gone(row)) continue;
            flying_biter_update(ctx, row);
            if (gone(row)) continue;
            if ((moby(row).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, row);
        }
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++bites;
    }
};

void biter_run_digest(Digest& d, const std::unique_ptr<FlyingBiterRun>& f) {
    for (uint64_t row : FlyingBiterRun::kRows) {
        const MobyRecord& m = f->ctx.table[row];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scene_state,
              m.kept_in_grid, m.damage_slot, m.colour, m.shadow_byte, m.anim.speed, m.anim.current_frame);
    }
    d.add(f->ctx.seed, f->bites, f->game().biter_words);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

const test::GoldenDigests kFlyingBiterGoldens[] = {
    {"FlyingBitersPerchHoverPatrolAndBite", 1800, 0xdb32b836ae8c6854,
     {0xa32ef4f191b60209, 0xe09c6c731560c52f, 0x88eced2567165ce8, 0x3fbfeae2166d0683, 0x15e280cfccd11667,
      0x1d92f4cfa7380f11, 0xed9639433adebfd0, 0x139b1ca069cf71a3, 0x429009c37888a1a3, 0x8d7395da34c31788,
      0xc9d9e4faf1a7ac63, 0xf03c07b901503286, 0x4675714237d60e57, 0x063ef3060faf5e2a, 0x5c800f5a73736d90,
      0x566fc8c6a9de5ff9, 0xbe6ecd4503ddbf86, 0xf7f5fd6ea1f9e279, 0x1a51f5bf875c6eca, 0x4bb29b39402e5dc3,
      0x6f1f00f0ce2ee42a, 0xc10f6375d560d56d, 0xe012f33b13ad3f75, 0xd1454393a119266c, 0xc60da9998299fbdc,
      0xa239bdeb047c3b4f, 0xe74a1b1234a58ce3, 0x7eafce18c599a37e, 0x95c5faaf2d23f35b, 0x8195642dc67cf1f7,
      0x89246aa6ee021c6d}},
};

auto flying_biter_build = [] { return std::make_unique<FlyingBiterRun>(); };
auto flying_biter_tick = [](std::unique_ptr<FlyingBiterRun>& f, uint64_t t) { f->run_tick(t); };

TEST(FlyingBiterHeadless, ThreeBitersRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(flying_biter_build, flying_biter_tick, biter_run_digest, 1800);
    EXPECT_TRUE(
        test::same_digests(digests, test::run_headless(flying_biter_build, flying_biter_tick, biter_run_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kFlyingBiterGoldens, "FlyingBitersPerchHoverPatrolAndBite", digests));
}

TEST(FlyingBiterHeadless, TheBitersWakeDescendChaseBiteAndOneDies) {
    FlyingBiterRun f;
    std::array<uint32_t, 100> seen{};
    for (uint64_t t = 0; t < 1800; ++t) {
        f.run_tick(t);
        for (uint64_t row : FlyingBiterRun::kRows)
            if (!f.gone(row) && f.moby(row).state < seen.size()) ++seen[f.moby(row).state];
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {1, 3, 4, 14, 15, 17, 18}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GT(f.bites, 0u) << "the hero was bitten; seen " << got;
    EXPECT_TRUE(f.gone(FlyingBiterRun::kHover)) << "the killed biter is gone; seen " << got;
}

}  // namespace
}  // namespace qz::game
