// The giant body's missile: the lead time's root choice and the turn step
// against plainly written models, the first tick's straight flight, a dead
// target's stored goals, the drift that fades (or is absent when the hero
// stood still), passing through the hero's moby and the owner without
// losing life, the ends without a blast (the octant, the life, 260 units
// away), the explosion's shake over the distance and its event, and a
// headless battle run, pinned.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace gmt_p = giant_missile_pvar;
namespace gmt_h = creature_host;

// These are table rows. The owner and target pvars hold the row plus one, so 0 there means none; a
// row written without the + 1 would name its neighbour.
constexpr uint64_t kGmtMissile = 1, kGmtTarget = 2, kGmtOwner = 3, kGmtHero = 4;

// Every case builds a rig of its own, so the seed, the damage table, the events and the shake
// requests start alike for each and no case sees what an earlier one left behind.
struct GiantMissileRig : test::RaroviArena {
    GiantMissileRig() : RaroviArena(6) {
        ctx.seed = 0x6a7bu;
        game().current_level = 15;
        ctx.hero_found = true;
        ctx.hero_slot = kGmtHero;
        hero_at(100, 100, 8);
        place(kGmtOwner, 100, 98, 8);
        solid(kGmtOwner, 1.0f);
        solid(kGmtHero, 0.6f);
        place(kGmtHero, 100, 100, 8);
        follow(kGmtHero);
    }
    // A missile at the point with the heading and pitch, cruise 1/0.6 units a
    // tick, life 150, no target, owner row 3.
    void missile(float x, float y, float z, float yaw, float pitch, uint64_t row = kGmtMissile) {
        MobyRecord& m = moby(row);
        m.class_id = kGiantMissileClass;
        m.state = 0;
        m.position = gmt_h::point(x, y, z, 1);
        m.rotation.z = gmt_h::w(yaw);
        m.rotation.y = gmt_h::w(pitch);
        m.pvars.assign(gmt_p::kBlock, 0);
        set_u32(row, gmt_p::kOwner, kGmtOwner + 1);
        set_u32(row, gmt_p::kLife, 150);
        set_f(row, gmt_p::kCruise, 1.6666667f);
        // Both goals equal the launch heading, so a missile without a target flies straight on
        // unless a test gives it another goal.
        set_f(row, gmt_p::kYawGoal, yaw);
        set_f(row, gmt_p::kPitchGoal, pitch);
        set_u32(row, gmt_p::kLead, 1);
        pvar_write_u16(ctx.table, row, gmt_p::kDriftLeft, 1);
        pvar_write_u16(ctx.table, row, gmt_p::kDriftLength, 1);
    }
    void set_u32(uint64_t row, uint64_t at, uint32_t v) { pvar_write_u32(ctx.table, row, at, v); }
    void set_f(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, gmt_h::w(v)); }
    float f32(uint64_t at, uint64_t row = kGmtMissile) { return gmt_h::pvar_f32(ctx.table, row, at); }
    int32_t life() { return gmt_h::pvar_i32(ctx.table, kGmtMissile, gmt_p::kLife); }
    float yaw() { return moby(kGmtMissile).rotation.z.to_host(); }
    float pitch() { return moby(kGmtMissile).rotation.y.to_host(); }
    float x() { return moby(kGmtMissile).position.x.to_host(); }
    float y() { return moby(kGmtMissile).position.y.to_host(); }
    float z() { return moby(kGmtMissile).position.z.to_host(); }
    // Only the missile's row is updated. The hero, the owner and the target stay where the test
    // put them, so any change of position comes from the missile alone.
    void tick() {
        ++ctx.frame;
        giant_missile_update(ctx, kGmtMissile);
    }
};

// ---- The lead time and the turn step --------------------------------------

// Both roots of (s^2 - |v|^2) t^2 - 2 (d.v) t - |d|^2 = 0, written out.
std::optional<float> gmt_model_lead(const hv::Vec3& d, const hv::Vec3& v, float s, float limit) {
    // The meeting condition |d + v t| = s t, squared and gathered by powers of t. With d = (30, 0,
    // 0), v = (0, 0.5, 0) and s = 1.6667 this gives a = 2.528, b = 0, q = 95.39 and the roots
    // 18.87 and -18.87, so t is 18.87 ticks.
    const double a = double(s) * s - hv::dot(v, v);
    const double b = -2.0 * hv::dot(d, v);
    // The absolute value keeps the root real when the discriminant is negative. In the case of the
    // faster target across, a = -3.472 and b = 0 give -1388.9 under it; q becomes 37.27 and the
    // second root 5.37 is the one positive answer, which the table expects to be found.
    const double q = std::sqrt(std::fabs(4.0 * a * hv::dot(d, d) + b * b));
    const double r0 = (q - b) / (2 * a), r1 = (-b - q) / (2 * a);
    double t = 0;
    // Two positive roots need a target faster than the missile that is coming closer, and the
    // later one is taken. For d = (10, 0, 0) and v = (-2.5, 0.1, 0) the roots are 2.40 and 11.96,
    // and 11.96 is returned.
    if (r0 > 0 && r1 > 0) t = std::max(r0, r1);
    else if (r0 > 0) t = r0;
    else if (r1 > 0) t = r1;
    // The limit itself is excluded. With d = 500 and v = 1.6 along x the missile gains only 0.0667
    // a tick, so the root is 7500 ticks, far beyond the limit of 150, and there is no lead.
    if (t > 0 && t < limit) return float(t);
    return std::nullopt;
}

TEST(GiantMissileFlight, LeadTimeTakesTheRightRoot) {
    struct Case {
        const char* name;
        hv::Vec3 d, v;
        float speed;
        bool found;
    };
    const Case cases[] = {
        {"slow target ahead", {30, 0, 0}, {0, 0.5f, 0}, 1.6666667f, true},
        {"target coming closer", {30, 0, 0}, {-1, 0, 0}, 1.6666667f, true},
        {"faster target running away: no positive root", {10, 0, 0}, {2.5f, 0, 0}, 1.6666667f, false},
        {"faster target coming closer, both roots positive", {10, 0, 0}, {-2.5f, 0.1f, 0}, 1.6666667f, true},
        {"faster target across: one positive root", {10, 0, 0}, {0, 2.5f, 0}, 1.6666667f, true},
        {"root beyond the limit", {500, 0, 0}, {1.6f, 0, 0}, 1.6666667f, false},
    };
    for (const Case& c : cases) {
        const std::optional<float> got = giant_missile_lead_time(c.d, c.v, c.speed, 150.0f);
        const std::optional<float> want = gmt_model_lead(c.d, c.v, c.speed, 150.0f);
        // Both answers must agree with the table before either is dereferenced below; an empty
        // optional has no value to compare.
        ASSERT_EQ(got.has_value(), c.found) << c.name;
        ASSERT_EQ(want.has_value(), c.found) << c.name;
        if (c.found) {
            // The tolerance is relative because the model works in double precision and the roots
            // differ widely in size.
            EXPECT_NEAR(*got, *want, 1e-3f * *want) << c.name;
        }
    }
}

TEST(GiantMissileFlight, TurnIsDampedLimitedAndNeverPassesTheGoal) {
    struct Case {
        const char* name;
        float current, goal, rate, limit, want_rate;
    };
    const float pi = 3.1415927f;
    // In degrees a tick, the limit 0.104719765 is 6, the smaller one 0.07853982 is 4.5 and the
    // full push 0.0017453295 is 0.1. For "far left, turning" the rate 0.05 loses 0.0000436 to the
    // damping and gains 0.0017453, which makes 0.0517017. Across the seam the plain difference is
    // -6, but the short way is +0.283, so the push is positive.
    const Case cases[] = {
        // far: the full push, the rate damped by 0.00087266474 of itself
        {"far left, at rest", 0.0f, 1.0f, 0.0f, 0.104719765f, 0.0017453295f},
        {"far left, turning", 0.0f, 1.0f, 0.05f, 0.104719765f, 0.05f - 0.05f * 0.00087266474f + 0.0017453295f},
        {"far right", 0.0f, -1.0f, 0.0f, 0.104719765f, -0.0017453295f},
        {"the rate limit", 0.0f, 1.0f, 0.2f, 0.104719765f, 0.104719765f},
        {"the smaller limit without a target", 0.0f, 1.0f, 0.2f, 0.07853982f, 0.07853982f},
        {"never past a near goal", 0.0f, 0.01f, 0.05f, 0.104719765f, 0.01f},
        {"across the seam: the short way", 3.0f, -3.0f, 0.0f, 0.104719765f, 0.0017453295f},
        {"on the goal", 0.5f, 0.5f, 0.03f, 0.104719765f, 0.0f},
    };
    for (const Case& c : cases) {
        // The turn step reads the rate and writes the new one back through the same argument, so
        // each case works on a copy. The angle returned is the old one plus this new rate, which
        // is why the check below needs only want_rate.
        float rate = c.rate;
        const float got = giant_missile_turn(c.current, c.goal, rate, c.limit);
        EXPECT_NEAR(rate, c.want_rate, 1e-6f) << c.name;
        float want = c.current + c.want_rate;
        if (want >= pi) want -= 2 * pi;
        EXPECT_NEAR(got, want, 1e-5f) << c.name;
    }
    // Partly through the push zone (9 degrees): in proportion.
    float rate = 0.0f;
    (void)giant_missile_turn(0.0f, 0.0785398f, rate, 0.104719765f);
    // 0.0785398 is 4.5 degrees, half of the 9 degree zone, so half of the full push is expected.
    // From rest there is no damping to allow for.
    EXPECT_NEAR(rate, 0.5f * 0.0017453295f, 1e-7f);
}

// ---- Flight ----------------------------------------------------------------

TEST(GiantMissileFlight, FirstTickFliesStraightEvenWithATarget) {
    GiantMissileRig r;
    r.missile(110, 110, 12, 0.3f, 0.0f);
    r.place(kGmtTarget, 110, 140, 12);
    r.set_u32(kGmtMissile, gmt_p::kTarget, kGmtTarget + 1);
    r.tick();
    EXPECT_FLOAT_EQ(r.yaw(), 0.3f);
    EXPECT_FLOAT_EQ(r.pitch(), 0.0f);
    // The step is a tenth of the cruise speed because the missile starts at speed 0, and it
    // follows the launch heading although the target lies along +y.
    EXPECT_NEAR(r.x(), 110 + 0.16666667f * std::cos(0.3f), 1e-4f);
    EXPECT_NEAR(r.y(), 110 + 0.16666667f * std::sin(0.3f), 1e-4f);
    // Then it homes: the heading turns toward the target (+y), 6 degrees at most.
    r.tick();
    EXPECT_GT(r.yaw(), 0.3f);
    // 0.104719765 is the 6 degree limit a tick that applies with a live target.
    EXPECT_LE(r.yaw(), 0.3f + 0.104719765f);
    // The lead's sample is the target's point with the aim height.
    EXPECT_FLOAT_EQ(r.f32(gmt_p::kTargetPoint + 4), 140.0f);
}

TEST(GiantMissileFlight, SteersToItsStoredGoalsOrTheTarget) {
    struct Case {
        const char* name;
        bool target;
        uint8_t target_state;
        float want_sign;  // of the heading change: + toward the target (+y), - toward the stored goal
    };
    const Case cases[] = {
        {"live target", true, 0, +1},
        {"state 127 still alive", true, 127, +1},
        {"dead target (128)", true, 128, -1},
        {"no target", false, 0, -1},
    };
    for (const Case& c : cases) {
        GiantMissileRig r;
        r.missile(110, 110, 12, 0.0f, 0.0f);
        // The stored goal lies on the other side of the heading from the target at +y, so the sign
        // of the new yaw alone tells which of the two was steered to.
        r.set_f(kGmtMissile, gmt_p::kYawGoal, -1.0f);
        // A life below the launch value of 150 puts the missile past its straight first tick, so
        // the single tick below already shows the turn.
        r.set_u32(kGmtMissile, gmt_p::kLife, 140);
        r.place(kGmtTarget, 110, 140, 12);
        r.moby(kGmtTarget).state = c.target_state;
        if (c.target) r.set_u32(kGmtMissile, gmt_p::kTarget, kGmtTarget + 1);
        r.tick();
        EXPECT_EQ(r.yaw() > 0.0f ? 1.0f : -1.0f, c.want_sign) << c.name;
    }
}

TEST(GiantMissileFlight, DriftsWithTheHeroOnlyWhileItsDriftLasts) {
    struct Case {
        const char* name;
        uint16_t left, length;
        // The tick is taken off the drift before the share is worked out: 60 of 60 becomes 59 / 60
        // and gives 0.3 * 59 / 60 = 0.295, 30 becomes 29 / 60 and gives 0.145. One tick of one
        // leaves 0 / 1, which is how a launch without drift is stored.
        float want_dx;  // of the hero's displacement (0.3 along x)
    };
    const Case cases[] = {
        {"hero stood still at launch: no drift", 1, 1, 0.0f},
        {"first tick of a second's drift", 60, 60, 0.3f * 59.0f / 60.0f},
        {"half way", 30, 60, 0.3f * 29.0f / 60.0f},
        {"spent", 0, 60, 0.0f},
    };
    for (const Case& c : cases) {
        GiantMissileRig r;
        // Heading along +y, the missile's own speed adds practically nothing to x, so the change
        // in x is the drift alone.
        r.missile(110, 110, 12, 1.5707964f, 0.0f);
        // These overwrite the one-tick drift that missile() has just stored, so they have to come
        // after it.
        pvar_write_u16(r.ctx.table, kGmtMissile, gmt_p::kDriftLeft, c.left);
        pvar_write_u16(r.ctx.table, kGmtMissile, gmt_p::kDriftLength, c.length);
        r.ctx.hero.frame_displacement = gmt_h::point(0.3f, 0, 0, 0);
        r.tick();
        EXPECT_NEAR(r.x() - 110.0f, c.want_dx, 1e-5f) << c.name;
    }
}

TEST(GiantMissileFlight, PassesThroughTheHeroAndItsOwnerWithoutLosingLife) {
    struct Case {
        const char* name;
        uint64_t in_the_way;
        bool explodes;
        int32_t life;
    };
    // The sweep leaves the hero's moby out (a clear tick, counted); the
    // owner is struck and let through (not counted).
    const Case cases[] = {
        {"the hero's moby", kGmtHero, false, 149},
        {"its owner", kGmtOwner, false, 150},
        {"another moby", kGmtTarget, true, 0},
    };
    for (const Case& c : cases) {
        GiantMissileRig r;
        r.solid(kGmtTarget, 0.6f);
        // The moby stands 0.8 ahead, inside one cruise step of 1.6667, so the sweep of a single
        // tick must deal with it.
        r.place(c.in_the_way, 120.8f, 110, 12);
        r.follow(c.in_the_way);
        r.missile(120, 110, 12, 0.0f, 0.0f);
        // From rest the first tick would cover only 0.1667 and end well short of the middle of the
        // moby. At cruise speed it goes right past.
        r.set_f(kGmtMissile, gmt_p::kSpeed, 1.6666667f);
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.gone(kGmtMissile), c.explodes) << c.name;
        EXPECT_EQ(r.game().moby_events.size() - events, c.explodes ? 1u : 0u) << c.name;
        if (!c.explodes) {
            EXPECT_EQ(r.life(), c.life) << c.name;
            // A full step ends at 120 + 1.6667 = 121.667. A missile stopped at the moby would
            // still be near 120.8, so this shows that nothing was taken off the step.
            EXPECT_GT(r.x(), 121.5f) << c.name;
        }
    }
}

TEST(GiantMissileFlight, EndsWithoutABlast) {
    struct Case {
        const char* name;
        float x, y, z, yaw, pitch;
        int32_t life;
        bool gone;
    };
    // Positive pitch points down, so the dive from z = 0.05 crosses zero within its step of 0.5.
    // The two range cases start at y = 100, level with the hero at (100, 100), so their distance
    // lies along x alone: 260.05 and 259.5 before the step.
    const Case cases[] = {
        {"below zero in x", 0.05f, 110, 12, 3.1415f, 0.0f, 150, true},
        {"below zero in z (diving)", 110, 110, 0.05f, 0.0f, 1.5f, 150, true},
        {"life running out", 110, 110, 12, 0.0f, 0.0f, 1, true},
        {"life already spent", 110, 110, 12, 0.0f, 0.0f, 0, true},
        {"two ticks of life left", 110, 110, 12, 0.0f, 0.0f, 2, false},
        {"260 units away across", 360.05f, 100, 12, 0.0f, 0.0f, 150, true},
        {"just inside 260 units", 359.5f, 100, 12, 0.0f, 0.0f, 150, false},
    };
    for (const Case& c : cases) {
        GiantMissileRig r;
        r.missile(c.x, c.y, c.z, c.yaw, c.pitch);
        // The life is signed but its pvar is written as a 32-bit word, so the bits are passed on
        // unchanged.
        r.set_u32(kGmtMissile, gmt_p::kLife, std::bit_cast<uint32_t>(c.life));
        r.set_u32(kGmtMissile, gmt_p::kYawGoal, std::bit_cast<uint32_t>(c.yaw));
        r.set_u32(kGmtMissile, gmt_p::kPitchGoal, std::bit_cast<uint32_t>(c.pitch));
        // Speed and cruise are equal, so there is no run-up and the first step is 0.5 in every
        // case. From x = 0.05 facing -x it ends at about -0.45.
        r.set_f(kGmtMissile, gmt_p::kSpeed, 0.5f);
        r.set_f(kGmtMissile, gmt_p::kCruise, 0.5f);
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.gone(kGmtMissile), c.gone) << c.name;
        // A blast adds one event and one shake request. Neither may appear here, and that is what
        // separates these ends from an impact.
        EXPECT_EQ(r.game().moby_events.size(), events) << c.name;
        EXPECT_TRUE(r.game().shake_requests.empty()) << c.name;
        if (!c.gone) {
            EXPECT_EQ(r.life(), c.life - 1) << c.name;
        }
    }
}

TEST(GiantMissileFlight, TrailDrawsWithoutAParticleSystem) {
    GiantMissileRig r;
    r.ctx.particles = nullptr;
    r.missile(110, 110, 12, 0.0f, 0.0f);
    // The seed before and after the tick gives the number of generator steps between them. The
    // count matters because everything that draws later in the frame depends on it.
    const uint32_t before = r.ctx.seed;
    r.tick();
    // Six trail draws and the one step that stands in for the particles.
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 7u);
}

// ---- Impact ----------------------------------------------------------------

TEST(GiantMissileImpact, ShakeWeakensWithTheViewersDistance) {
    struct Case {
        float dist, strength;
    };
    // The strength falls by 0.0175 a unit: 5 units give 0.3125 and 9 give 0.2425. At 20 units the
    // line reaches about 0.05 and the strength stays there; carried on to 25 it would be -0.0375.
    const Case cases[] = {
        {0.0f, 0.4f}, {5.0f, 0.4f - 0.0175f * 5.0f}, {9.0f, 0.4f - 0.0175f * 9.0f},
        {20.0f, std::bit_cast<float>(0x3D4CCCD0u)}, {25.0f, std::bit_cast<float>(0x3D4CCCD0u)},
    };
    for (const Case& c : cases) {
        GiantMissileRig r;
        // Straight down onto the floor (z 8) at (120, 120); the viewer c.dist
        // above the landing point.
        r.missile(120, 120, 8.5f, 0.0f, 1.5707964f);
        // The floor is 0.5 below, so the first tick has to start at cruise speed to reach it. From
        // rest it would cover 0.1667 and hit nothing.
        r.set_f(kGmtMissile, gmt_p::kSpeed, 1.6666667f);
        // missile() has already stored the same pitch as the goal; writing it again keeps the dive
        // explicit, as a different goal would pull the missile out of it.
        r.set_f(kGmtMissile, gmt_p::kPitchGoal, 1.5707964f);
        r.ctx.view_position = gmt_h::point(120, 120, 8 + c.dist, 1);
        r.tick();
        ASSERT_TRUE(r.gone(kGmtMissile)) << c.dist;
        ASSERT_EQ(r.game().shake_requests.size(), 1u) << c.dist;
        EXPECT_NEAR(r.game().shake_requests[0].strength.to_host(), c.strength, 2e-4f) << c.dist;
        EXPECT_EQ(r.game().moby_events.size(), 1u) << c.dist;
        // The explosion reads the kind of hit from scene_state, 1 for a level hit and 2 for a
        // moby, and the field is 0 again once the blast is done.
        EXPECT_EQ(r.moby(kGmtMissile).scene_state, 0) << c.dist;
    }
}

// An explosion of the kind at P = (120, 120, 8.5) with the viewer `dist`
// above it, the effect load `load`, and the particle recorder on. With
// `room` false every free slot is taken first, so no moby spawns (and none
// of their draws) happen.
struct GmtBlast {
    // The context keeps a pointer to pool, so a GmtBlast must stay where it was built and must not
    // be copied or moved.
    GiantMissileRig r;
    ParticleSystem pool;
    uint32_t before = 0;
    GmtBlast(uint8_t kind, float dist, float load = 0.0f, bool room = true,
             const GiantMissileImpact& impact = {}) {
        r.ctx.particles = &pool;
        r.game().load_factor = gmt_h::w(load);
        r.missile(120, 120, 8.5f, 0.0f, 0.0f);
        r.moby(kGmtMissile).scene_state = kind;
        r.ctx.view_position = gmt_h::point(120, 120, 8.5f + dist, 1);
        if (!room) {
            // This runs after missile() and before the snapshot of live rows, so the filled slots
            // count as live and spawned() does not report them.
            for (MobyRecord& m : r.ctx.table.records) {
                if (m.state == moby_state::kRemoved || m.state == moby_state::kFree) m.state = 1;
            }
        }
        before_live = r.live();
        // Taken as the last step before the explosion, so replaying from this seed meets the
        // blast's draws and nothing from the setup.
        before = r.ctx.seed;
        giant_missile_explode(r.ctx, kGmtMissile, impact);
    }
    std::vector<bool> before_live;
    // The mobys of the class that the blast spawned.
    std::vector<uint64_t> spawned(uint16_t class_id) {
        std::vector<uint64_t> rows;
        for (uint64_t k = 0; k < r.ctx.table.size(); ++k) {
            // Rows that were live before the blast are skipped. A row past the end of the snapshot
            // can only have been added since, so it is looked at without a lookup that would run
            // out of range.
            if (k < before_live.size() && before_live[k]) continue;
            if (!r.gone(k) && r.moby(k).class_id == class_id) rows.push_back(k);
        }
        return rows;
    }
    const test::RecordingParticles& parts() { return r.run.particles; }
};

uint32_t gmt_bits(float x) { return std::bit_cast<uint32_t>(x); }
// Results are compared with subnormals flushed to a zero of the same sign: 1e-40 becomes 0 and
// -1e-40 becomes 0x80000000. Comparing bits and not values also keeps the two zeros apart.
uint32_t gmt_flushed_bits(float x) {
    return std::fpclassify(x) == FP_SUBNORMAL ? gmt_bits(x) & 0x80000000u : gmt_bits(x);
}

TEST(GiantMissileImpact, ALevelHitsBurstTurnsTheTangentAboutTheNormalInTheOrderWritten) {
    // A tilted surface: N of length exactly 1 with two nonzero lanes, T not
    // perpendicular to it, and a rebound.
    GiantMissileImpact impact;
    // N has length 1 (0.36 + 0.64). T along N is 0.216 + 0.64 = 0.856, so the term with N takes
    // part in the rotation; with a perpendicular T it would vanish and the order of its products
    // could not be seen.
    impact.normal = {0.6f, 0.0f, 0.8f};
    impact.tangent = {0.36f, 0.48f, 0.8f};
    impact.rebound = {0.01f, -0.02f, 0.03f};
    ASSERT_EQ(hv::length(impact.normal), 1.0f);
    GmtBlast b(1, 30.0f, 0.0f, true, impact);
    const auto& burst = b.parts().type15;
    ASSERT_EQ(burst.size(), 10u);

    // The plain model: V = T cos + S sin + N c (1 - cos), the last product
    // taken left to right, with the draws in the order of the burst.
    const hv::Vec3& t = impact.tangent;
    const hv::Vec3& n = impact.normal;
    // This is N x T. Together with T and the part of T along N it turns T about N by theta.
    const hv::Vec3 side{n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
    const float c = (t[0] * n[0] + t[1] * n[1]) + t[2] * n[2];
    // The replay starts at the blast's first draw, since the burst comes before the chunk, the
    // flashes and the sparks.
    uint32_t seed = b.before;
    int other_order_differs = 0;
    for (size_t k = 0; k < burst.size(); ++k) {
        SCOPED_TRACE(k);
        const float theta = ps2_rand_angle(seed).to_host();
        hv::Vec3 v = t, w = t;
        // A smaller angle leaves the tangent as it is, without a pass through sine and cosine, and
        // the draws that follow are still made.
        if (std::fabs(theta) >= 1e-05f) {
            const float cs = host::cos_f32(theta), sn = host::sin_f32(theta);
            for (size_t i = 0; i < 3; ++i) {
                v[i] = (t[i] * cs + side[i] * sn) + (n[i] * c) * (1.0f - cs);
                // Mathematically this equals the line above. Only the rounding differs, because c
                // is multiplied by 1 - cos before the normal's lane comes in.
                w[i] = (t[i] * cs + side[i] * sn) + n[i] * (c * (1.0f - cs));
            }
        }
        const float m = ps2_rand_float(seed, gmt_h::w(8.5f), gmt_h::w(16.5f)).to_host();
        const auto finish = [&](hv::Vec3 u) {
            const float l = host::sqrt_f32((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2]);
            // The draw of 8.5 to 16.5 is a speed in units a second; the factor is 1/60, which
            // makes it units a tick. Scale and length are joined into one factor first, and
            // forming it in another order could change the last bit.
            const float k2 = m * 0.016666668f / l;
            for (float& lane : u) lane = lane * k2;
            // The lift of 5/60 and then the rebound are added after the scaling, so neither
            // changes with the drawn speed.
            u[2] = u[2] + 0.083333336f;
            for (size_t i = 0; i < 3; ++i) u[i] = u[i] + impact.rebound[i];
            return u;
        };
        const hv::Vec3 want = finish(v), other = finish(w);
        const int32_t life = ps2_rand_range(seed, 60, 120);
        // Without this step every later particle would be checked against the wrong draws. It
        // makes four steps a particle, 40 for the burst.
        rand_next(seed);  // the particle's own step
        EXPECT_EQ(burst[k][11], static_cast<uint32_t>(life));
        for (size_t i = 0; i < 3; ++i) {
            // Words 4 to 6 of the particle hold its velocity and word 11 its lifetime.
            EXPECT_EQ(burst[k][4 + i], gmt_flushed_bits(want[i])) << "lane " << i;
            other_order_differs += gmt_bits(want[i]) != gmt_bits(other[i]) ? 1 : 0;
        }
    }
    // If both orders rounded alike for all ten particles, the exact comparison above would pass
    // for either. This makes sure that the chosen inputs can tell them apart.
    EXPECT_GT(other_order_differs, 0) << "the inputs tell the two orders apart";
}

TEST(GiantMissileFlight, TheStruckMobysPushDirectionDividesByTheLength) {
    // Level flight (pitch 0) at a solid moby 0.9 ahead; the first tick flies
    // straight at cruise speed, so v' = speed (cos yaw, sin yaw, -0).
    int reciprocal_differs = 0;
    for (const float yaw : {0.3f, 0.7f, 1.1f, 2.0f, -2.6f, 0.05f}) {
        SCOPED_TRACE(yaw);
        GiantMissileRig r;
        r.solid(kGmtTarget, 0.6f);
        const float speed = 1.6666667f;
        // 0.9 along the heading is within the cruise step of 1.6667, so the sweep strikes the moby
        // on the first tick whatever the yaw.
        r.place(kGmtTarget, 120 + 0.9f * std::cos(yaw), 110 + 0.9f * std::sin(yaw), 12);
        r.follow(kGmtTarget);
        r.missile(120, 110, 12, yaw, 0.0f);
        r.set_f(kGmtMissile, gmt_p::kSpeed, speed);
        r.tick();
        ASSERT_TRUE(r.gone(kGmtMissile));
        // The sweep's record (the blast's area hit follows it with its own).
        const DamageRecord* swept = nullptr;
        for (const DamageRecord& e : r.game().damage_table.records) {
            // The sweep's hit carries 0x00830000 and the blast's area hit 0x810000, so the kind
            // keeps the two records on the same target apart.
            if (e.target == kGmtTarget && e.hit_kind == 0x00830000) swept = &e;
        }
        ASSERT_NE(swept, nullptr);
        const DamageRecord& d = *swept;
        // The sums are grouped as (x * x + y * y) + z * z because the result is compared bit for
        // bit. The negative zero in z adds nothing to the length.
        const float x = speed * host::cos_f32(yaw), y = speed * host::sin_f32(yaw), z = speed * -0.0f;
        const float l = host::sqrt_f32((x * x + y * y) + z * z);
        EXPECT_EQ(d.direction.x.bits, gmt_flushed_bits(x / l));
        EXPECT_EQ(d.direction.y.bits, gmt_flushed_bits(y / l));
        const float inv = 1.0f / l;
        // The reciprocal is rounded once and the product again, so the result can miss the direct
        // quotient by the last bit. The count shows that at least one of the yaws exposes this.
        reciprocal_differs += (gmt_bits(x / l) != gmt_bits(x * inv)) + (gmt_bits(y / l) != gmt_bits(y * inv));
    }
    EXPECT_GT(reciprocal_differs, 0) << "the yaws tell a division from a product with the reciprocal apart";
}

TEST(GiantMissileImpact, TheViewersDistanceAndTheLoadThinTheFlashesAndTheDebris) {
    struct Case {
        const char* name;
        float dist, load;
        size_t flashes, debris;
        float cut;  // the flash size cut, in 60ths
    };
    // Close up, flashes are dropped and shrink: at 5 units two are left, and the drawn size of 8
    // to 10 loses 2, leaving 6 to 8 sixtieths. Debris is halved from 4 to 2 by either cause, a
    // viewer within 9 units (9 included) or a load of 0.95 or more.
    const Case cases[] = {
        {"at the blast point", 0.0f, 0.0f, 0, 2, 7.0f},
        {"5 units away", 5.0f, 0.0f, 2, 2, 2.0f},
        {"within 9 units", 9.0f, 0.0f, 3, 2, 0.0f},
        {"just beyond 9 units", 9.5f, 0.0f, 3, 4, 0.0f},
        {"far, effect load 0.95", 20.0f, 0.95f, 3, 2, 0.0f},
        {"far, effect load just under 0.95", 20.0f, 0.94f, 3, 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GmtBlast b(2, c.dist, c.load);
        const auto& flashes = b.parts().type11;
        ASSERT_EQ(flashes.size(), 2 * c.flashes) << "two type-11 glows a flash";
        // The glows come in pairs, the coloured one first and then the white one at exactly half
        // its size.
        for (size_t k = 0; k + 1 < flashes.size(); k += 2) {
            const float size = flashes[k].b.to_host();
            const float uncut = size + c.cut * 0.016666668f;
            EXPECT_GE(uncut, 8.0f / 60.0f - 1e-6f);
            EXPECT_LE(uncut, 10.0f / 60.0f + 1e-6f);
            EXPECT_EQ(flashes[k + 1].b.to_host(), size * 0.5f);
        }
        EXPECT_EQ(b.parts().type08.size(), 10u) << "the sparks";
        EXPECT_EQ(b.parts().type15.size(), 10u) << "the fire burst";
        EXPECT_EQ(b.spawned(kBlastShellClass).size(), c.debris);
        EXPECT_EQ(b.spawned(explosion_chunk_template().class_id).size(), 1u) << "the chunk, whatever the distance";
        ASSERT_EQ(b.r.game().shake_requests.size(), 1u);
        if (c.dist == 0.0f) {
            EXPECT_EQ(b.r.game().shake_requests[0].strength.to_host(), 0.4f);
            const uint64_t chunk = b.spawned(explosion_chunk_template().class_id).at(0);
            const hv::Vec3 v = hv::point(pvar_read_vec4(b.r.ctx.table, chunk, 0));
            EXPECT_EQ(v, (hv::Vec3{0.0f, 0.0f, 0.0f})) << "the chunk lies still";
        }
    }
}

TEST(GiantMissileImpact, AMobyHitBurstsAllRoundALevelHitAlongTheSurface) {
    GiantMissileImpact still;  // a flat floor, no rebound
    // With the rebound set to zero, the velocity is only the burst and its fixed lift, and the
    // lift can be taken off again below.
    still.rebound = {0.0f, 0.0f, 0.0f};
    for (const uint8_t kind : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(int{kind});
        GmtBlast b(kind, 30.0f, 0.0f, true, still);
        const auto& burst = b.parts().type15;
        ASSERT_EQ(burst.size(), 10u);
        int below_lift = 0, above_lift = 0;
        for (const ParticleWords& w : burst) {
            const hv::Vec3 v{std::bit_cast<float>(w[4]), std::bit_cast<float>(w[5]),
                             std::bit_cast<float>(w[6]) - 0.083333336f};
            const float speed = hv::length(v);
            EXPECT_GE(speed, 8.5f / 60.0f - 1e-5f);
            EXPECT_LE(speed, 16.5f / 60.0f + 1e-5f);
            // The floor's normal points straight up, so turning the tangent about it keeps z at 0.
            // What remains in z is the lift, exact to the bit.
            if (kind == 1) {
                EXPECT_EQ(std::bit_cast<float>(w[6]), 0.083333336f) << "in the floor's plane, lifted";
            }
            // Counted with the lift removed; otherwise its 0.083 would hide slow downward
            // particles and make level ones look as if they rose.
            below_lift += v[2] < -1e-3f ? 1 : 0;
            above_lift += v[2] > 1e-3f ? 1 : 0;
        }
        if (kind == 2) {
            EXPECT_GT(below_lift, 0) << "all round";
            EXPECT_GT(above_lift, 0) << "all round";
        }
    }
}

TEST(GiantMissileImpact, FlashesSparksAndTheEventAgainstAPlainModel) {
    // No room for moby spawns, so the chunk's spawn draws nothing: the
    // flashes start after the burst's 40 draws and the chunk's 4.
    GmtBlast b(1, 30.0f, 0.0f, false);
    uint32_t seed = b.before;
    // Ten burst particles at 4 steps each and 4 for the chunk. A change in either count shifts
    // every value expected below.
    for (int k = 0; k < 44; ++k) rand_next(seed);
    const auto range = [&](int32_t lo, int32_t hi) { return ps2_rand_range(seed, lo, hi); };
    const auto& flashes = b.parts().type11;
    ASSERT_EQ(flashes.size(), 6u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float sz = ps2_rand_float(seed, gmt_h::w(8.0f), gmt_h::w(10.0f)).to_host();
        (void)ps2_randi(seed, 6);  // the hot colour
        (void)ps2_randi(seed, 6);  // the cool colour
        // The two colour draws above are not compared, but they must be made, as the lifetimes
        // come after them in the stream.
        const int32_t f1 = range(15, 20), f2 = range(25, 30);
        const auto& hot = flashes[2 * k];
        EXPECT_EQ(hot.a.to_host(), 400000.0f);
        EXPECT_EQ(hot.b.to_host(), sz * 0.016666668f);
        EXPECT_EQ(hot.ints[2], f1);
        EXPECT_EQ(hot.ints[3], f2);
        EXPECT_EQ(hot.ints[4], 0);
        EXPECT_EQ(hot.ints[5], 0);
        const int32_t f3 = range(5, 10), f4 = range(15, 20);
        const auto& white = flashes[2 * k + 1];
        EXPECT_EQ(white.b.to_host(), sz * 0.016666668f * 0.5f);
        EXPECT_EQ(white.ints[0], 0x7FFFFFFF);
        EXPECT_EQ(white.ints[1], 0x00FFFFFF);
        EXPECT_EQ(white.ints[2], f3);
        EXPECT_EQ(white.ints[3], f4);
        EXPECT_EQ(white.ints[4], 0);
        EXPECT_EQ(white.ints[5], 0);
    }
    const auto& sparks = b.parts().type08;
    ASSERT_EQ(sparks.size(), 10u);
    for (size_t k = 0; k < sparks.size(); ++k) {
        SCOPED_TRACE(k);
        hv::Vec3 d{};
        // Each lane is drawn in a statement of its own, so x, y and z take their values in that
        // order.
        for (float& lane : d) lane = ps2_rand_float(seed, gmt_h::w(-1.0f), gmt_h::w(1.0f)).to_host();
        const float m = ps2_rand_float(seed, gmt_h::w(0.0f), gmt_h::w(3.0f)).to_host();
        (void)ps2_randi(seed, 6);
        (void)ps2_randi(seed, 6);
        const int32_t f = range(20, 35);
        const float l = host::sqrt_f32((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
        // The speed is 0 to 3 units a second, turned into units a tick. Unlike the burst, the
        // sparks get no lift and no rebound.
        const float k2 = m * 0.016666668f / l;
        EXPECT_EQ(sparks[k].velocity.x.to_host(), d[0] * k2);
        EXPECT_EQ(sparks[k].velocity.y.to_host(), d[1] * k2);
        EXPECT_EQ(sparks[k].velocity.z.to_host(), d[2] * k2);
        EXPECT_EQ(sparks[k].frames, f);
        EXPECT_EQ(sparks[k].size.to_host(), 200000.0f);
    }
    // Equal seeds mean that no draw was missed or added: 44, then 3 * 7 for the flashes and 10 * 7
    // for the sparks, 135 in all.
    EXPECT_EQ(seed, b.r.ctx.seed) << "the sparks are the last draws";

    const MobyEvent& e = b.r.game().moby_events.back();
    EXPECT_EQ(e.slot, kGmtMissile);
    EXPECT_EQ(e.sound, 0);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.class_id, kGiantMissileClass);
}

TEST(GiantMissileImpact, TheAreaHitStrikesWhatStandsWithinTwoUnits) {
    struct Case {
        float gap;
        bool hit;
    };
    for (const Case c : {Case{1.0f, true}, Case{3.0f, false}}) {
        SCOPED_TRACE(c.gap);
        GiantMissileRig r;
        r.solid(kGmtTarget, 0.6f);
        // The gap is along x only, so the push must point along +x. The expected direction has x
        // and z both at 1, so the height is not part of the normalised length.
        r.place(kGmtTarget, 120 + c.gap, 120, 8.5f);
        r.follow(kGmtTarget);
        ParticleSystem pool;
        r.ctx.particles = &pool;
        r.missile(120, 120, 8.5f, 0.0f, 0.0f);
        r.moby(kGmtMissile).scene_state = 1;
        giant_missile_explode(r.ctx, kGmtMissile, GiantMissileImpact{});
        // The entry is an index into the damage table's records and is empty for a target that was
        // not hit, which is the outcome wanted at a gap of 3.
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kGmtTarget);
        ASSERT_EQ(e.has_value(), c.hit);
        if (!c.hit) continue;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kGmtMissile);
        EXPECT_EQ(d.hit_kind, 0x810000);
        EXPECT_EQ(d.strength.to_host(), 3.0f);
        EXPECT_EQ(d.direction.z.to_host(), 1.0f) << "the push's height";
        EXPECT_NEAR(d.direction.x.to_host(), 1.0f, 1e-5f) << "pushed away from the blast";
        EXPECT_EQ(d.byte_a, 3);
        EXPECT_EQ(d.byte_b, 1);
    }
}

TEST(GiantMissileImpact, TheBlastDrawsInItsOrderAndCount) {
    // The blast's own draws: the burst (angle, size, lifetime and the
    // particle's step: 4 a particle on a level hit; the moby hit's two angles
    // make it 5), the chunk (three spread draws and its lifetime), 7 a flash
    // (size, two colours, four lifetimes) and 7 a spark (three directions,
    // speed, two colours, lifetime). With room, the chunk's spawn adds its
    // two spins and its growth and every smoke debris its three angles.
    struct Case {
        const char* name;
        uint8_t kind;
        float dist, load;
        bool room;
        uint32_t steps;
    };
    // The sums follow the order above. A level hit far away with room makes 40 + 4 + 3 + 21 + 70 +
    // 12 = 150 steps; without room the 3 of the chunk's spawn and the 12 of the four debris fall
    // away, which leaves 135.
    const Case cases[] = {
        {"level hit at the viewer, no room", 1, 0.0f, 0.0f, false, 40 + 4 + 0 + 70},
        {"moby hit at the viewer, no room", 2, 0.0f, 0.0f, false, 50 + 4 + 0 + 70},
        {"level hit 5 away, no room", 1, 5.0f, 0.0f, false, 40 + 4 + 2 * 7 + 70},
        {"level hit far, no room", 1, 30.0f, 0.0f, false, 40 + 4 + 3 * 7 + 70},
        {"level hit at the viewer, room", 1, 0.0f, 0.0f, true, 40 + 4 + 3 + 0 + 70 + 2 * 3},
        {"level hit far, room", 1, 30.0f, 0.0f, true, 40 + 4 + 3 + 3 * 7 + 70 + 4 * 3},
        {"level hit 9 away, room", 1, 9.0f, 0.0f, true, 40 + 4 + 3 + 3 * 7 + 70 + 2 * 3},
        {"moby hit 9.5 away, room", 2, 9.5f, 0.0f, true, 50 + 4 + 3 + 3 * 7 + 70 + 4 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GmtBlast b(c.kind, c.dist, c.load, c.room);
        EXPECT_EQ(test::lcg_steps(b.before, b.r.ctx.seed), c.steps);
    }
}

// ---- Headless --------------------------------------------------------------

// Three missiles after a target that circles, the hero strafing; a new one
// from the owner each time one ends, 600 ticks.
struct GiantMissileRun {
    GiantMissileRig r;
    uint64_t next = 0;
    GiantMissileRun() {
        r.solid(kGmtTarget, 1.0f);
        // Rows 1 and 5 carry the missiles. Row 5 is launched twice here and the second launch
        // replaces the first, so next stands at 3 when the run begins.
        for (uint64_t k = 0; k < 3; ++k) launch(k == 0 ? kGmtMissile : 5);
    }
    void launch(uint64_t row) {
        if (row == 5 && r.ctx.table.size() <= 5) return;
        // The launch heading steps through 0, 0.4 and so on to 2.4 and starts again, so the
        // missiles don't repeat one path.
        const float yaw = 0.4f * static_cast<float>(next % 7);
        r.missile(100, 100, 12, yaw, -0.1f, row);
        // Launches 2, 5, 8 and so on get no target and fly on their stored goals, which gives the
        // run missiles that miss as well as ones that home. This has to follow missile(), which
        // clears the pvar.
        r.set_u32(row, gmt_p::kTarget, next % 3 == 2 ? 0 : kGmtTarget + 1);
        pvar_write_u16(r.ctx.table, row, gmt_p::kDriftLeft, 60);
        pvar_write_u16(r.ctx.table, row, gmt_p::kDriftLength, 60);
        ++next;
    }
    void tick(uint64_t t) {
        const float a = 0.02f * static_cast<float>(t);
        // A circle of radius 15 about (120, 125), one lap in about 314 ticks, so 600 ticks see
        // nearly two laps.
        r.place(kGmtTarget, 120 + 15 * std::cos(a), 125 + 15 * std::sin(a), 10);
        r.follow(kGmtTarget);
        // Only the displacement swings to and fro. It feeds the drift; the hero's position is left
        // alone.
        r.ctx.hero.frame_displacement = gmt_h::point(0.05f * std::sin(a), 0.0f, 0.0f, 0.0f);
        r.ctx.frame = t;
        for (uint64_t row : {kGmtMissile, uint64_t{5}}) {
            if (row >= r.ctx.table.size()) continue;
            // A finished row spends this tick on its launch and is first updated on the next one.
            if (r.gone(row)) {
                launch(row);
                continue;
            }
            giant_missile_update(r.ctx, row);
        }
    }
};

void gmt_digest(Digest& d, const std::unique_ptr<GiantMissileRun>& run) {
    for (const MobyRecord& m : run->r.ctx.table.records) d.add(m.state, m.position, m.rotation, m.scene_state, m.pvars);
    const GameState& g = run->r.game();
    d.add(static_cast<uint64_t>(g.moby_events.size()), static_cast<uint64_t>(g.shake_requests.size()));
    // The seed is part of the digest so that one draw more or less shows up in that tick, even
    // when no moby has moved differently yet.
    d.add(run->r.ctx.seed);
}

// The values cover the digest's fields in their order, so a change to the pvar layout, the order
// of the draws or the fields added above changes them as surely as a change in flight.
const test::GoldenDigests kGmtGoldens[] = {
    {"GiantMissiles", 600, 0xf806fd83f248d6cc,
     {0x67401a72db4be68f, 0x1c5d84dd308266ee, 0x767c4a3b6660c9a3, 0x148d6cec8d666dfe, 0x95b4315f9a65c07c,
      0x139c4179d3543c0d, 0x4706663dda32a5b9, 0x78ce0075c7ef0d0b, 0xc5a0595808b6056f, 0x1ed1ab0e9ba52220,
      0x4dae27da6012ee8c}},
};

TEST(GiantMissileHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GiantMissileRun>(); };
    const auto tick = [](std::unique_ptr<GiantMissileRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, gmt_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gmt_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGmtGoldens, "GiantMissiles", digests));
    // Two runs that froze early would also match each other. This asks that the battle keeps
    // changing for most of its 600 ticks.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // The battle has its blasts and its missiles that fly out of life or reach.
    GiantMissileRun run;
    // The headless runner gives back digests only, so the same battle is played once more to look
    // at its final state.
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_GT(run.r.game().shake_requests.size(), 0u);
    // Each blast leaves one shake request and one event, and an end without a blast leaves
    // neither, so the totals stay equal over the whole run.
    EXPECT_EQ(run.r.game().shake_requests.size(), run.r.game().moby_events.size());
    // After the first three launches every launch replaces a missile that ended. More of them than
    // blasts means that some missiles ended without exploding.
    EXPECT_GT(run.next, run.r.game().shake_requests.size() + 3);
}

}  // namespace
}  // namespace qz::game
