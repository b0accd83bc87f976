// Creature walking over the arena: the block's defaults, the speed rule
// (acceleration, the cap, braking near the goal), gravity, the ground-ahead
// rules at the ledge, the undo of a step out of the climb range, and the
// walk toward a point with its countdown.
#include "qz-game/src/moby_update/creature/walk.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::vec;
using test::kMe;
constexpr uint64_t kWalkBlock = 16;
using P4 = std::array<float, 4>;

struct Walker : test::ArenaRig {
    explicit Walker(uint32_t flags = 0) : ArenaRig(2) {
        moby(kMe).pvars.resize(kWalkBlock + 80);
        pvar_init_motion_params(moby(kMe).pvars, kWalkBlock);
        set(48, 0.0f);  // feet at the position
        pvar_write_u32(ctx.table, kMe, kWalkBlock + 56, flags);
        set(60, 0.5f), set(64, 0.5f), set(68, 0.0f);
        place(kMe, 100, 100, 8);
    }
    void set(uint64_t at, float v) { set_pvar_f32(ctx.table, kMe, kWalkBlock + at, v); }
    float get(uint64_t at) { return pvar_f32(ctx.table, kMe, kWalkBlock + at); }
    void face(float h) { moby(kMe).rotation.z = w(h); }
    Vec4 at() { return vec(moby(kMe).position); }
    uint32_t step(const P4& goal, P4& made, float factor = 1.0f) {
        return creature_walk_step(ctx, kMe, kWalkBlock, factor, goal, made);
    }
};

TEST(PvarInitMotionParams, WritesTheDefaultsOfTheFirst48Bytes) {
    std::vector<uint8_t> block(100, 0xEE);
    pvar_init_motion_params(block, 8);
    const uint32_t expected[] = {640,
                                 std::bit_cast<uint32_t>(1.0f),
                                 std::bit_cast<uint32_t>(0.5f),
                                 std::bit_cast<uint32_t>(0.5f),
                                 0,
                                 0,
                                 0,
                                 std::bit_cast<uint32_t>(0.3f),
                                 std::bit_cast<uint32_t>(0.3f),
                                 std::bit_cast<uint32_t>(2.7f),
                                 std::bit_cast<uint32_t>(1.57f),
                                 std::bit_cast<uint32_t>(0.1f)};
    for (size_t i = 0; i < 12; ++i) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v |= uint32_t{block[8 + 4 * i + k]} << (8 * k);
        EXPECT_EQ(v, expected[i]) << "word " << i;
    }
    EXPECT_EQ(block[7], 0xEE);
    EXPECT_EQ(block[56], 0xEE) << "the class code's words stay";
}

TEST(PvarInitMotionParamsDeathTest, AShortBlockStops) {
    std::vector<uint8_t> tiny(6), short_block(50);
    EXPECT_DEATH(pvar_init_motion_params(tiny, 4), "range end index 8 out of range for slice of length 6");
    EXPECT_DEATH(pvar_init_motion_params(short_block, 4), "range end index 52 out of range for slice of length 50");
    // The first word is written before the rest is checked.
    std::vector<uint8_t> block(40, 0);
    EXPECT_DEATH(
        {
            pvar_init_motion_params(block, 0);
        },
        "range end index 48");
}

TEST(CreatureWalkStep, TheSpeedGrowsByTheAccelerationUpToTheTopSpeed) {
    Walker wk;
    const P4 goal = {200, 100, 8, 0};  // 100 away
    const float expected[] = {0.3f, 0.6f, 0.90000004f, 1.2f, 1.5f, 1.8f, 2.1f, 2.3999999f, 2.6999998f, 2.7f, 2.7f};
    float x = 100.0f;
    for (float e : expected) {
        P4 made{};
        const uint32_t bits = wk.step(goal, made);
        EXPECT_FLOAT_EQ(wk.get(16), e);
        EXPECT_EQ(bits & walk_bits::kRefusedOrUndone, 0u);
        EXPECT_NEAR(made[0], wk.get(16), 1e-5f) << "the motion made, as a position difference";
        x += made[0];
        EXPECT_FLOAT_EQ(wk.at()[0], x);
    }
}

TEST(CreatureWalkStep, SpeedTable) {
    struct Case {
        float distance, speed, factor, expected;
    };
    // Braking within ten steps of the goal; the cap is the factor times the
    // top speed, on both sides.
    for (const Case& c : {Case{0.5f, 0.3f, 1.0f, 0.315f}, Case{100.0f, 2.6f, 1.0f, 2.7f},
                          Case{100.0f, 1.0f, 0.5f, 1.15f}, Case{100.0f, 2.0f, 0.5f, 1.35f},
                          Case{100.0f, -5.0f, 1.0f, -2.7f}, Case{0.0f, 0.0f, 1.0f, 0.0f}}) {
        Walker wk;
        wk.set(16, c.speed);
        P4 made{};
        wk.step({100 + c.distance, 100, 8, 0}, made, c.factor);
        EXPECT_FLOAT_EQ(wk.get(16), c.expected) << c.distance << " " << c.speed << " " << c.factor;
    }
}

TEST(CreatureWalkStep, TheArrivalBitAndTheDisplacementOfAStep) {
    Walker wk;
    P4 made{};
    EXPECT_EQ(wk.step({100.05f, 100, 8, 0}, made) & walk_bits::kArrived, walk_bits::kArrived);
    EXPECT_EQ(wk.step({150, 100, 8, 0}, made) & walk_bits::kArrived, 0u);
}

TEST(CreatureWalkStep, ACliffEdgeAhead) {
    struct Case {
        uint32_t flags;
        uint32_t bits;  // of 0x2A
        bool moves;
        float fall;
    };
    for (const Case& c : {Case{0, 0x22, false, -0.01f}, Case{walk_flags::kNoGravity, 0x22, false, 0.0f},
                          Case{walk_flags::kMayDrop, 0x08, true, -0.0025000004f}}) {
        Walker wk(c.flags);
        wk.place(kMe, 199.8f, 100, 12);
        wk.set(16, 0.5f);
        P4 made = {9, 9, 9, 9};
        const uint32_t bits = wk.step({260, 100, 12, 0}, made);
        EXPECT_EQ(bits & 0x2A, c.bits) << c.flags;
        if (c.moves) {
            EXPECT_GT(wk.at()[0], 199.8f);
        } else {
            EXPECT_EQ(wk.at()[0], 199.8f);
            EXPECT_EQ(made, (P4{9, 9, 9, 9})) << "a refused step leaves the output";
        }
        EXPECT_FLOAT_EQ(wk.get(24), c.fall) << c.flags;
    }
}

TEST(CreatureWalkStep, FallingGrowsByTheGravityStepUntilGround) {
    Walker wk(walk_flags::kMayDrop);
    wk.place(kMe, 120, 100, 10);  // two units above the floor
    wk.set(40, 0.0f);
    float fall = 0.0f;
    const float step = std::bit_cast<float>(0xBB23D70Cu);
    for (int tick = 0; tick < 60; ++tick) {
        P4 made{};
        const uint32_t bits = wk.step({120, 100, 8, 0}, made);
        if (wk.get(24) == -0.01f && tick > 0) {
            EXPECT_EQ(bits & walk_bits::kRefusedOrUndone, 0u);
            EXPECT_NEAR(wk.at()[2], 8.0f, 0.05f) << "ground under the feet";
            EXPECT_GT(tick, 30) << "a fall of two units";
            return;
        }
        EXPECT_NEAR(made[2], fall, 1e-6f) << tick;
        fall = fall + step;
        EXPECT_FLOAT_EQ(wk.get(24), fall);
    }
    FAIL() << "never landed";
}

TEST(CreatureWalkStep, AStepIntoTheWallIsCorrectedAndBlocked) {
    Walker wk;
    // A step of 0.6 from y 159.3 meets the wall at y 160 with the body's
    // radius 0.625 and is pushed back to about 159.375: less than a fifth
    // of the planned progress.
    wk.place(kMe, 100, 159.3f, 8);
    wk.face(1.5707964f);
    wk.set(16, 0.3f);
    P4 made{};
    const uint32_t bits = wk.step({100, 200, 8, 0}, made);
    EXPECT_EQ(bits & (walk_bits::kCorrected | walk_bits::kBlocked), walk_bits::kCorrected | walk_bits::kBlocked);
    EXPECT_LT(wk.at()[1], 159.4f);
}

// The same against a wall across x (the plane x = 140, facing -x), walking
// along +x: the blocked test measures the progress along the step's own
// direction, from both of its horizontal components.
TEST(CreatureWalkStep, AStepIntoAWallAcrossXIsCorrectedAndBlocked) {
    Walker wk;
    test::LevelBuilder b;
    b.floor(20, 39, 20, 39, 8, 1);
    for (int16_t y = 20; y <= 39; ++y) {
        const double y0 = 4.0 * y;
        b.quad({34, y, 2}, {140, y0 + 4, 8}, {140, y0 + 4, 12}, {140, y0, 12}, {140, y0, 8}, 2);
    }
    wk.level.world->level = b.build();
    wk.place(kMe, 139.3f, 100, 8);
    wk.face(0.0f);
    wk.set(16, 0.3f);
    P4 made{};
    const uint32_t bits = wk.step({200, 100, 8, 0}, made);
    EXPECT_EQ(bits & (walk_bits::kCorrected | walk_bits::kBlocked), walk_bits::kCorrected | walk_bits::kBlocked);
    EXPECT_LT(wk.at()[0], 139.4f);
}

// After a corrected step the ground under the new place is looked for from
// 0.5 above the creature down, its own collision included: a plate of its
// own mesh 0.55 above its origin is not seen, and the step stays.
TEST(CreatureWalkStep, TheGroundUnderACorrectedStepIsLookedForFromHalfAUnitUp) {
    Walker wk;
    test::LevelBuilder b;
    b.floor(20, 39, 20, 39, 8, 1);
    for (int16_t y = 20; y <= 39; ++y) {
        const double y0 = 4.0 * y;
        b.quad({34, y, 2}, {140, y0 + 4, 8}, {140, y0 + 4, 12}, {140, y0, 12}, {140, y0, 8}, 2);
    }
    wk.level.world->level = b.build();
    wk.place(kMe, 139.3f, 100, 8);
    wk.solid(kMe, 1.0f);
    test::ClassCollisionSpec plate;
    plate.vertices = {{-1024, -1024, 563}, {-1024, 1024, 563}, {1024, -1024, 563}, {1024, 1024, 563}};
    plate.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}};
    ClassCollisionMap map = *wk.game().class_collisions;
    map[wk.moby(kMe).class_id] = test::read_class_collision(plate);
    wk.game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
    wk.face(0.0f);
    wk.set(16, 0.3f);
    P4 made{};
    const uint32_t bits = wk.step({200, 100, 8, 0}, made);
    EXPECT_EQ(bits & (walk_bits::kRefusedOrUndone | walk_bits::kCorrected), walk_bits::kCorrected);
    EXPECT_NE(wk.at()[0], 139.3f) << "not undone";
}

// A step that ends on steep ground (a 0.25 rise over 0.25, 45 degrees) with
// gentle ground 0.57 ahead is taken like any other: no bit of its own.
TEST(CreatureWalkStep, SteepGroundWithGentleGroundAheadIsWalkedOn) {
    Walker wk;
    test::LevelBuilder b;
    b.floor(20, 29, 20, 39, 8, 1);
    b.floor(31, 39, 20, 39, 8.25, 1);
    for (int16_t y = 20; y <= 39; ++y) {
        const double y0 = 4.0 * y;
        b.quad({30, y, 2}, {120, y0, 8}, {120, y0 + 4, 8}, {120.25, y0 + 4, 8.25}, {120.25, y0, 8.25}, 1);
        b.quad({30, y, 2}, {120.25, y0, 8.25}, {120.25, y0 + 4, 8.25}, {124, y0 + 4, 8.25}, {124, y0, 8.25}, 1);
    }
    wk.level.world->level = b.build();
    wk.place(kMe, 119.9f, 100, 8);
    wk.face(0.0f);
    wk.set(16, 0.0f);
    P4 made{};
    const uint32_t bits = wk.step({200, 100, 8, 0}, made);
    EXPECT_EQ(bits, 0u);
    EXPECT_GT(wk.at()[0], 120.1f);
}

// Started a little above or below the floor, the corrected step stays: the
// ground under the new position is within the climb and the drop of the
// starting height.
TEST(CreatureWalkStep, ACorrectedStepWithinTheClimbRangeStays) {
    for (const float z : {8.1f, 7.9f}) {
        Walker wk;
        wk.place(kMe, 100, 159.3f, z);
        wk.face(1.5707964f);
        wk.set(16, 0.3f);
        P4 made{};
        const uint32_t bits = wk.step({100, 200, z, 0}, made);
        EXPECT_EQ(bits & (walk_bits::kRefusedOrUndone | walk_bits::kCorrected), walk_bits::kCorrected) << z;
        EXPECT_GT(wk.at()[1], 159.3f) << z;
    }
}

// Arrival is a three-dimensional distance below 0.1, off the diagonal x = y
// too. Facing away, the walker takes no step, so no walk adds its own
// (horizontal) arrival.
TEST(CreatureGotoPoint, ArrivalCountsAllThreeAxes) {
    struct Case {
        P4 goal;
        bool near;
    };
    for (const Case& c : {Case{{100.05f, 120, 8, 0}, true}, Case{{100, 120.05f, 8, 0}, true},
                          Case{{100, 120, 8.05f, 0}, true}, Case{{100.2f, 120, 8, 0}, false},
                          Case{{100, 119.8f, 8, 0}, false}, Case{{100.05f, 120, 8.2f, 0}, false}}) {
        Walker wk;
        wk.place(kMe, 100, 120, 8);
        wk.set(60, 0.0f);  // no turn
        const float gy = c.goal[1] - 120, gx = c.goal[0] - 100;
        wk.face((gy == 0 && gx == 0 ? 0.0f : std::atan2(gy, gx)) + 3.0f);
        P4 made{};
        const uint32_t bits = creature_goto_point(wk.ctx, kMe, kWalkBlock, c.goal, made);
        EXPECT_EQ((bits & walk_bits::kArrived) != 0, c.near) << c.goal[0] << " " << c.goal[1] << " " << c.goal[2];
    }
}

TEST(CreatureGotoPoint, TheGoalBehindTurnsInPlaceAfterTheCountdown) {
    Walker wk;
    wk.face(0.0f);
    wk.set(60, 0.01f);  // a slow turn
    pvar_write_u32(wk.ctx.table, kMe, kWalkBlock + 72, 4);
    const P4 goal = {80.5f, 100, 8, 0};
    std::vector<int32_t> ticks;
    for (int i = 0; i < 6; ++i) {
        P4 made = {1, 1, 1, 1};
        const uint32_t bits = creature_goto_point(wk.ctx, kMe, kWalkBlock, goal, made);
        EXPECT_EQ(bits & walk_bits::kFacingAway, walk_bits::kFacingAway);
        ticks.push_back(pvar_i32(wk.ctx.table, kMe, kWalkBlock + 72));
        if (ticks.back() == 0) {
            EXPECT_EQ(made, (P4{0, 0, 0, 0})) << "no step: the output stays cleared";
        }
    }
    EXPECT_EQ(ticks, (std::vector<int32_t>{3, 2, 1, 0, 0, 0}));
    EXPECT_NE(wk.moby(kMe).rotation.z.to_host(), 0.0f) << "it turned";
}

TEST(CreatureGotoPoint, WalksWhileFacingAndAGoalOnTheSpotHeadsToZero) {
    {
        Walker wk;
        wk.face(0.0f);
        P4 made{};
        const uint32_t bits = creature_goto_point(wk.ctx, kMe, kWalkBlock, {150, 100, 8, 0}, made);
        EXPECT_EQ(bits & walk_bits::kFacingAway, 0u);
        EXPECT_EQ(pvar_i32(wk.ctx.table, kMe, kWalkBlock + 72), 4) << "four scaled ticks";
        EXPECT_NEAR(made[0], 0.3f, 1e-5f);
    }
    {
        Walker wk;
        wk.face(1.0f);
        P4 made{};
        creature_goto_point(wk.ctx, kMe, kWalkBlock, {100, 100, 9, 0}, made);
        EXPECT_LT(wk.moby(kMe).rotation.z.to_host(), 1.0f) << "turning toward 0";
    }
}

}  // namespace
}  // namespace qz::game
