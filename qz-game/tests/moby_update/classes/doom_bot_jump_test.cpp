// The doom bot's jump machinery: the solver against a plain model, the
// landing ground (hard, deadly, none), the planner on a floor (a jump
// found, the reach cut to 5.2 sizes, a clear line needing none, a deadly
// landing), the plan copies, and the planner's end on a target that is not
// finite.
#include "qz-game/src/moby_update/classes/doom_bot_jump.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"
#include "qz-game/src/moby_update/classes/doom_canister.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace dbjf = doom_bot_field;
namespace dbjh = creature_host;

constexpr uint64_t kDbj = 1;
constexpr uint8_t kDbjHard = 2, kDbjDeadly = 3;

// The floor at z 8 over x, y 80..160, deadly over the cells x 120..124.
formats::LevelCollision dbj_floor() {
    test::LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y)
        for (int16_t x = 20; x <= 39; ++x) b.floor(x, x, y, y, 8, x == 30 ? kDbjDeadly : kDbjHard);
    return b.build();
}

struct DbjRig : test::UnitArena {
    explicit DbjRig(float template_scale = 1.0f) : UnitArena(4) {
        level.world->level = dbj_floor();
        hero_at(60, 60, 8);
        MobySpawnTemplate bot;
        bot.scale = Ps2Float::from_host(template_scale);
        level.level.classes->templates[kDoomBotClass] = bot;
        MobyRecord& m = moby(kDbj);
        m.class_id = kDoomBotClass;
        m.scale = Ps2Float::from_host(1.0f);
        m.pvars.assign(dbjf::kBlock, 0);
        place(kDbj, 100, 100, 8);
        dbjh::set_pvar_f32(ctx.table, kDbj, dbjf::kJumpGravity, 0.008250001f);
        dbjh::set_pvar_f32(ctx.table, kDbj, dbjf::kJumpMaxSpeed, 0.1f);
    }
    float pf(uint64_t at) { return dbjh::pvar_f32(ctx.table, kDbj, at); }
};

// The plain model of the solver from (100, 100, 8).
struct DbjPlan {
    float speed, heading, rise;
};
DbjPlan dbj_model(float x, float y, float z) {
    const float g = 0.008250001f, vmax = 0.1f;
    const float dx = x - 100.0f, dy = y - 100.0f, dz = z - 8.0f;
    const float dd = dx * dx + dy * dy;
    const float d = std::sqrt(dd);
    const float wanted = (dd + 0.25f) * 35.0f * g * vmax / (std::fabs(dz) + 1.0f);
    float vh = vmax < wanted ? vmax : wanted;
    const float heading = dx == 0.0f && dy == 0.0f ? 0.0f : std::atan2(dy, dx);
    const float t = d / vh;
    const float vz = t == 0.0f ? 0.0f : (dz + 0.5f * g * (t * t)) / t;
    const float rise = std::min(vz, 0.116666675f);
    if (rise != 0.0f) vh = vh * vz / rise;
    return {vh, heading, rise};
}

TEST(DoomBotJump, TheSolverMatchesItsModel) {
    const std::array<float, 3> targets[] = {{103, 100, 8},   {100, 104, 10}, {98, 97, 6},  {100.2f, 100, 8},
                                            {100, 100, 8},   {104, 103, 8},  {100, 100, 12}};
    for (const auto& x : targets) {
        DbjRig r;
        pvar_write_u8(r.ctx.table, kDbj, dbjf::kJumpPhase, 3);
        doom_bot_solve_jump(r.ctx.table, kDbj, {x[0], x[1], x[2], 0.0f});
        const DbjPlan want = dbj_model(x[0], x[1], x[2]);
        EXPECT_EQ(r.pf(dbjf::kJumpRise), want.rise) << x[0] << " " << x[1] << " " << x[2];
        EXPECT_EQ(std::bit_cast<uint32_t>(r.pf(dbjf::kJumpSpeed)), std::bit_cast<uint32_t>(want.speed)) << x[0];
        EXPECT_NEAR(r.pf(dbjf::kJumpHeading), want.heading, 1e-6f);
        EXPECT_EQ(r.pf(dbjf::kJumpTarget), x[0]);
        EXPECT_EQ(dbjh::pvar_u8(r.ctx.table, kDbj, dbjf::kJumpPhase), 0);
    }
}

TEST(DoomBotJump, TheLandingGround) {
    DbjRig r;
    const DoomBotGround hard = doom_bot_landing_ground(r.ctx, kDbj, {103, 100, 8});
    EXPECT_EQ(hard.height, 8.0f);
    EXPECT_GT(hard.normal[2], 0.0f);
    EXPECT_EQ(doom_bot_landing_ground(r.ctx, kDbj, {122, 100, 8}), DoomBotGround{}) << "deadly";
    EXPECT_EQ(doom_bot_landing_ground(r.ctx, kDbj, {103, 100, 13.5f}), DoomBotGround{}) << "more than 5 below";
    EXPECT_EQ(doom_bot_landing_ground(r.ctx, kDbj, {103, 100, 12.9f}).height, 8.0f);
    EXPECT_EQ(doom_bot_landing_ground(r.ctx, kDbj, {103, 100, 7.1f}).height, 8.0f) << "up to a unit above";
    EXPECT_EQ(doom_bot_landing_ground(r.ctx, kDbj, {103, 100, 6.9f}), DoomBotGround{});
    EXPECT_EQ(doom_bot_landing_ground(r.ctx, kDbj, {60, 30, 8}), DoomBotGround{}) << "no floor";
}

TEST(DoomBotJump, ThePlannerOnAFloor) {
    {
        DbjRig r;
        EXPECT_TRUE(doom_bot_plan_jump(r.ctx, kDbj, {103, 100, 8}, false));
        EXPECT_EQ(r.moby(kDbj).scene_state, kDoomBotJumpingFlags);
        EXPECT_EQ(r.pf(dbjf::kJumpTarget), 103.0f);
        EXPECT_EQ(r.pf(dbjf::kJumpTarget + 8), 8.0f);
        EXPECT_GT(r.pf(80), 0.0f) << "the plan's rise in its working copy";
        EXPECT_EQ(r.pf(dbjf::kJumpTarget + 12), 0.0f);
    }
    {
        DbjRig r;
        EXPECT_TRUE(doom_bot_plan_jump(r.ctx, kDbj, {112, 100, 8}, false));
        EXPECT_NEAR(r.pf(dbjf::kJumpTarget), 105.2f, 1e-4f) << "cut to 5.2 sizes";
    }
    {
        DbjRig r;
        EXPECT_FALSE(doom_bot_plan_jump(r.ctx, kDbj, {103, 100, 8}, true)) << "a clear line needs no jump";
        EXPECT_EQ(r.moby(kDbj).scene_state, 0);
    }
    for (const float from : {107.8f, 117.8f}) {
        // Onto the deadly cells no jump is found (the halves then have clear
        // lines); the same jump onto the hard floor is.
        DbjRig r;
        r.place(kDbj, from, 100, 8);
        EXPECT_EQ(doom_bot_plan_jump(r.ctx, kDbj, {from + 4.4f, 100, 8}, false), from < 110.0f) << from;
    }
}

TEST(DoomBotJump, ThePlanCopies) {
    DbjRig r;
    MobyArray& t = r.ctx.table;
    for (uint64_t k = 0; k < 16; k += 4) dbjh::set_pvar_f32(t, kDbj, k, 1.0f + static_cast<float>(k));
    dbjh::set_pvar_f32(t, kDbj, 80, 0.5f);
    dbjh::set_pvar_f32(t, kDbj, 84, 0.25f);
    dbjh::set_pvar_f32(t, kDbj, 88, 2.0f);
    dbjh::set_pvar_f32(t, kDbj, 68, 0.2f);
    pvar_write_u8(t, kDbj, 104, 2);
    doom_bot_save_jump(t, kDbj);
    EXPECT_EQ(r.pf(dbjf::kJumpRise), 0.5f);
    EXPECT_EQ(r.pf(dbjf::kJumpSpeed), 0.25f);
    EXPECT_EQ(r.pf(dbjf::kJumpHeading), 2.0f);
    EXPECT_EQ(r.pf(dbjf::kJumpTurn), 0.2f);
    EXPECT_EQ(dbjh::pvar_u8(t, kDbj, dbjf::kJumpPhase), 2);
    EXPECT_EQ(r.pf(dbjf::kJumpTarget + 12), 13.0f);
    dbjh::set_pvar_f32(t, kDbj, dbjf::kJumpRise, 0.75f);
    pvar_write_u8(t, kDbj, dbjf::kJumpPhase, 4);
    dbjh::set_pvar_f32(t, kDbj, dbjf::kJumpTurn, 0.0f);
    dbjh::set_pvar_f32(t, kDbj, dbjf::kJumpSpeed, 0.125f);
    dbjh::set_pvar_f32(t, kDbj, dbjf::kJumpHeading, -1.0f);
    doom_bot_restore_jump(t, kDbj);
    EXPECT_EQ(r.pf(80), 0.75f);
    EXPECT_EQ(r.pf(84), 0.125f);
    EXPECT_EQ(r.pf(88), -1.0f);
    EXPECT_EQ(r.pf(68), 0.0f);
    EXPECT_EQ(dbjh::pvar_u8(t, kDbj, 104), 4);
}

// The descent: down by the rising speed less gravity a tick, along the
// heading, onto the floor (phase 3); the sequence end then ends it (4).
TEST(DoomBotJump, TheDescentLandsOnTheFloor) {
    DbjRig r;
    r.place(kDbj, 100, 100, 9);
    pvar_write_u8(r.ctx.table, kDbj, dbjf::kJumpPhase, 2);
    dbjh::set_pvar_f32(r.ctx.table, kDbj, dbjf::kJumpSpeed, 0.05f);
    int ticks = 0;
    uint8_t phase = 2;
    while (phase == 2 && ticks < 100) {
        phase = doom_bot_jump_step(r.ctx, kDbj);
        ++ticks;
    }
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(dbjh::f(r.moby(kDbj).position.z), 8.0f);
    // Rising speed 0 first: n ticks fall 0.00825 n (n - 1) / 2 units, at
    // least 1 after 17.
    EXPECT_EQ(ticks, 17);
    EXPECT_NEAR(dbjh::f(r.moby(kDbj).position.x), 100.0f + 0.05f * 16.0f, 1e-4f) << "no step on the landing tick";
    EXPECT_EQ(doom_bot_jump_step(r.ctx, kDbj), 3) << "waiting for the sequence end";
    r.moby(kDbj).anim.advance_flags = 0x2;
    EXPECT_EQ(doom_bot_jump_step(r.ctx, kDbj), 4);
    EXPECT_EQ(doom_bot_jump_step(r.ctx, kDbj), 4);
    pvar_write_u8(r.ctx.table, kDbj, dbjf::kJumpPhase, 9);
    EXPECT_EQ(doom_bot_jump_step(r.ctx, kDbj), 9);
}

TEST(DoomBotJump, TheCrouchWaitsAndTheFlightIsTheHop) {
    DbjRig r, hop;
    pvar_write_u8(r.ctx.table, kDbj, dbjf::kCrouchSequence, 2);
    dbjh::set_pvar_f32(r.ctx.table, kDbj, dbjf::kTakeOffFrame, 7.5f);
    r.moby(kDbj).anim.current_sequence = 2;
    const MobyRecord before = r.moby(kDbj);
    EXPECT_EQ(doom_bot_jump_step(r.ctx, kDbj), 0) << "no class data: frame 0";
    EXPECT_EQ(r.moby(kDbj), before);
    for (DbjRig* x : {&r, &hop}) {
        pvar_write_u8(x->ctx.table, kDbj, dbjf::kJumpPhase, 1);
        dbjh::set_pvar_f32(x->ctx.table, kDbj, dbjf::kJumpSpeed, 0.05f);
        dbjh::set_pvar_f32(x->ctx.table, kDbj, dbjf::kJumpRise, 0.05f);
    }
    EXPECT_EQ(doom_bot_jump_step(r.ctx, kDbj), creature_hop_step(hop.ctx, kDbj));
    EXPECT_EQ(r.moby(kDbj).position, hop.moby(kDbj).position);
}

// The body's sphere sunk a little into the floor is pushed out; the
// resolved point comes back at the body's foot, on the floor.
TEST(DoomBotJump, TheBodyProbeGivesTheFoot) {
    DbjRig r;
    r.place(kDbj, 100, 100, 7.95f);
    const CollisionResult hit = doom_bot_body_probe(r.ctx, kDbj, 0, std::nullopt);
    ASSERT_NE(hit.kind, kHitNone);
    EXPECT_NE(hit.has_push_out & 1u, 0u);
    EXPECT_NEAR(dbjh::f(hit.push_out.z), 8.0f, 0.01f);
    EXPECT_EQ(doom_bot_body_probe(r.ctx, kDbj, 0, std::array<float, 3>{100, 100, 9}).kind, kHitNone) << "a hint above";
}

// Without a template size the reach is unbounded: a target at infinity
// keeps the halves infinite, and the planner gives up instead of trying
// them for ever.
TEST(DoomBotJump, ATargetThatIsNotFiniteEndsThePlanner) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float scale : {0.0f, 1.0f}) {
        for (const float x : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
            DbjRig r(scale);
            EXPECT_FALSE(doom_bot_plan_jump(r.ctx, kDbj, {x, 100, 8}, false)) << scale << " " << x;
        }
    }
}

}  // namespace
}  // namespace qz::game
