// The sand shark and its sand effects: the dust burst's count under the
// particle load and its draws, the puff's eleven draws or none, the spray's
// 44 particles with seven steps each (one more a particle made), the freeze
// word, the start's links, the group alarm's draw per member, the alert and
// watch timers, the leash, the count word that wraps, the leap's velocity
// and the nest's launch.
#include "qz-game/src/moby_update/classes/units/vazera_sandshark.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
using ch::Vec4;
using ch::pvar_f32;
using ch::set_pvar_f32;
using ch::pvar_vec;
using ch::set_pvar_vec;
using ch::pvar_i32;
using ch::pvar_i16;
using ch::pvar_u8;
using ch::abs_by_compare;
using ch::scaled_frames;
// These are rows of the moby table the rig builds. Row 0 is left out of the list but is a real row
// too: the leash test finds the hero there and the counter test links to it. Some tests reuse row
// 3 as a launch moby or a wake moby.
constexpr uint64_t kShark = 1, kShark2 = 2, kShark3 = 3, kNest = 4, kCounter = 5;

// One shark at (110, 110) in an arena of six rows, with a fixed seed so that a test can replay the
// draws from a copy. The particle system is always a member, but it is handed to the run only on
// request; without it the effects get a null system, whatever live_count says.
struct SandRig : test::UnitArena {
    ParticleSystem particles;
    explicit SandRig(bool with_particles = true) : UnitArena(6) {
        run.install(ctx, with_particles ? &particles : nullptr);
        shark(kShark, 110, 110);
        ctx.seed = 0x1234567u;
    }
    float pf(uint64_t row, uint64_t at) { return pvar_f32(ctx.table, row, at); }
    uint16_t alert(uint64_t row) { return pvar_read_u16(ctx.table, row, 606); }
    // One update followed by the animation advance, which is skipped once the update has removed
    // the shark. Tests that look at the animation words or at a single update call
    // sandshark_update directly instead.
    void tick(uint64_t row = kShark) {
        sandshark_update(ctx, row);
        if (moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
    }
    // The number of generator steps from an earlier seed to the present one. Take the copy of
    // ctx.seed right before the call under test, or the steps of the setup are counted too.
    int steps(uint32_t from) const { return test::steps_between(from, ctx.seed); }
};

// The walk aims at a point 2.0 ahead along the heading: the walker's speed
// brakes once ten times it passes that distance, so accelerations of 0.19
// and 0.21 a tick fall on either side, whichever way the shark faces.
// Against a plain model of the walker's speed rule with the goal 2.0 away.
TEST(SandShark, TheWalkAimsTwoUnitsAhead) {
    // A heading and the acceleration tried with it. With the braking share at 0.5 and a start from
    // rest, 0.19 must come out whole and the larger ones halved.
    struct Case {
        float heading, accel;
    };
    const Case cases[] = {{0.0f, 0.19f}, {0.0f, 0.21f}, {0.0f, 0.25f}, {0.0f, 0.31f},
                          {1.5707964f, 0.19f}, {1.5707964f, 0.25f}, {1.5707964f, 0.31f}};
    for (const Case& c : cases) {
        SandRig r;
        r.moby(kShark).rotation.z = ch::w(c.heading);
        set_pvar_f32(r.ctx.table, kShark, 400, 0.0f);     // speed
        set_pvar_f32(r.ctx.table, kShark, 412, c.accel);  // acceleration
        set_pvar_f32(r.ctx.table, kShark, 416, 0.5f);     // braking share
        set_pvar_f32(r.ctx.table, kShark, 420, 1.0f);     // top speed
        set_pvar_f32(r.ctx.table, kShark, 580, 0.0f);
        // The position is read before the steer call because the target is built from it, 8.0
        // ahead on the heading.
        const float x = ch::f(r.moby(kShark).position.x), y = ch::f(r.moby(kShark).position.y);
        // A target straight ahead: the turn leaves the heading as it is.
        vazera_sandshark_steer(r.ctx, kShark, x + 8.0f * host::cos_f32(c.heading), y + 8.0f * host::sin_f32(c.heading),
                          false, 0.05f, 0.2f);
        // The expected goal below is built from the case's heading, so the comparison means
        // something only if the steer did not turn the shark.
        ASSERT_EQ(ch::f(r.moby(kShark).rotation.z), c.heading);
        const float gx = 2.0f * host::cos_f32(c.heading), gy = 2.0f * host::sin_f32(c.heading);
        const float dist = host::sqrt_f32(gy * gy + gx * gx);
        // With dist at 2.0 the second term is twice the acceleration, so the minimum is the
        // acceleration itself. For 0.19, ten times the speed is 1.9 and below 2.0, so it stays;
        // for 0.21 it is 2.1, so half is taken off and 0.105 is left.
        float want = std::min(c.accel, c.accel * dist);
        if (10.0f * want > dist) want = want - 0.5f * want;
        EXPECT_EQ(r.pf(kShark, 400), want) << c.heading << " " << c.accel;
    }
}

// The count asked for is cut by integer division: whole up to 1,024 live particles, a half from
// 1,025 to 1,500, a quarter from 1,501. So 27 / 2 gives 13, 6 / 4 gives 1 and 3 / 4 gives 0. Zero
// and negative counts throw nothing and leave the seed alone.
TEST(SandDust, TheBurstThinsUnderLoad) {
    struct Case {
        const char* what;
        bool system;
        int32_t live;
        int32_t n;
        size_t thrown;
    };
    const Case cases[] = {
        {"light load", true, 0, 6, 6},
        {"1,024 live", true, 1024, 27, 27},
        {"1,025 live halves", true, 1025, 27, 13},
        {"1,500 live halves", true, 1500, 6, 3},
        {"1,501 live quarters", true, 1501, 6, 1},
        {"a quarter of 3 is none", true, 1501, 3, 0},
        {"no particle system keeps n", false, 1800, 6, 6},
        {"n of 0", true, 0, 0, 0},
        {"negative n", true, 0, -4, 0},
    };
    for (const Case& c : cases) {
        SandRig r(c.system);
        // Set in the case without a system too, where 1,800 live would otherwise quarter the
        // count: the load is not looked at when no system is installed.
        r.particles.live_count = c.live;
        const uint32_t seed = r.ctx.seed;
        sand_dust_burst(r.ctx, ch::point(100, 100, 8, 1), c.n);
        // The type's counter goes up with each particle asked for, also when there is no system to
        // make it, so it can be checked in all the cases.
        EXPECT_EQ(r.game().particle_types.counts[2], c.thrown) << c.what;
        // Eleven draws a particle and the one of the spawn (or its stand-in).
        EXPECT_EQ(r.steps(seed), int(12 * c.thrown)) << c.what;
    }
}

// The puff moves the point it is given; the tests hand it a copy.
void puff_at(ServicesContext& ctx, Ps2Vec point) { vazera_sandshark_sand_puff(ctx, point); }

TEST(SandDust, TheBurstAndThePuffRequests) {
    SandRig r;
    sand_dust_burst(r.ctx, ch::point(100, 100, 8, 1), 1);
    puff_at(r.ctx, ch::point(100, 100, 8, 1));
    // The burst was called first, so its request is element 0 and the puff's is element 1. The
    // cases keep references into this vector, so both calls have to come before the table: a later
    // request could move the elements.
    const auto& got = r.run.particles.type02;
    ASSERT_EQ(got.size(), 2u);
    struct Case {
        const char* what;
        const Type02Params& p;
        float start, end;
        uint32_t c1, c2;
        float z_low, z_high, xy;
    };
    const Case cases[] = {
        {"burst", got[0], 0.28f, 1.0f, 0x60306058u, 0x20306058u, 7.25f, 7.75f, 0.25f},
        {"puff", got[1], 0.14f, 0.42f, 0x40306058u, 0x10306058u, 8.0f, 8.125f, 0.125f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ch::f(c.p.start_size), c.start) << c.what;
        EXPECT_EQ(ch::f(c.p.end_size), c.end) << c.what;
        EXPECT_EQ(c.p.start_colour, c.c1) << c.what;
        EXPECT_EQ(c.p.end_colour, c.c2) << c.what;
        EXPECT_EQ(c.p.options, -1) << c.what;
        EXPECT_EQ(ch::f(c.p.velocity[0]), 0.0f) << c.what;
        EXPECT_EQ(ch::f(c.p.position.w), 1.0f) << c.what;
        EXPECT_GE(ch::f(c.p.position.z), c.z_low) << c.what;
        EXPECT_LE(ch::f(c.p.position.z), c.z_high) << c.what;
        EXPECT_LE(std::abs(ch::f(c.p.position.x) - 100.0f), c.xy) << c.what;
        EXPECT_GT(c.p.time_c, 0) << c.what;
    }
}

// The first particle of a burst and of a puff against their draws made
// from a copy of the seed in the order the effects take them.
TEST(SandDust, TheFirstParticleFollowsItsDraws) {
    // The two ends go to ps2_rand_float as a and b in this order, and a may be the larger one, as
    // in -0.25 to -0.75. Equal ends give a constant but still use up a draw, so such a pair can't
    // be dropped from the list.
    struct Bounds {
        float a, b;
    };
    struct Case {
        const char* what;
        bool puff;
        // The order of the ten pairs is the order of the draws. Moving one shifts the values of
        // those after it.
        std::array<Bounds, 10> bounds;  // z, x, y, spread1, spread2, rise, fall, t, u, v
    };
    const Case cases[] = {
        {"burst", false,
         {{{-0.25f, -0.75f}, {-0.25f, 0.25f}, {-0.25f, 0.25f}, {0, 4}, {0, 4}, {1, 10}, {-0.1f, -1.0f}, {1, 10},
           {15, 25}, {60, 90}}}},
        {"puff", true,
         {{{0.125f, 0}, {-0.125f, 0.125f}, {-0.125f, 0.125f}, {0.1f, 0.1f}, {0.1f, 0.1f}, {0.5f, 0.5f}, {0.1f, -1.0f},
           {20, 30}, {30, 60}, {20, 30}}}},
    };
    for (const Case& c : cases) {
        SandRig r;
        // A copy, so the replay leaves the rig's seed where the effect will start from it. The
        // angle is drawn first and the ten bounded values follow, which makes the eleven draws;
        // the spawn takes its own after them.
        uint32_t seed = r.ctx.seed;
        const float angle = ch::f(ps2_rand_angle(seed));
        std::array<float, 10> v{};
        for (size_t i = 0; i < v.size(); ++i) v[i] = ch::f(ps2_rand_float(seed, ch::w(c.bounds[i].a), ch::w(c.bounds[i].b)));
        // x is 100 and y is 104, so offsets added to the wrong axis would show.
        if (c.puff) puff_at(r.ctx, ch::point(100, 104, 8, 1));
        else sand_dust_burst(r.ctx, ch::point(100, 104, 8, 1), 1);
        ASSERT_EQ(r.run.particles.type02.size(), 1u) << c.what;
        const Type02Params& p = r.run.particles.type02[0];
        // One sixtieth as a float. The drawn speeds are multiplied by it: a rise of 10 becomes
        // about 0.167 a tick.
        constexpr float k = 0.016666668f;
        EXPECT_EQ(ch::f(p.position.x), 100.0f + v[1]) << c.what;
        EXPECT_EQ(ch::f(p.position.y), 104.0f + v[2]) << c.what;
        EXPECT_EQ(ch::f(p.position.z), 8.0f + v[0]) << c.what;
        EXPECT_EQ(ch::f(p.velocity[2]), v[5] * k) << c.what;
        // One angle serves both axes, but x and y have separate spreads, so the burst's direction
        // is not exactly the drawn angle. The puff's spreads are both 0.1. The factors are
        // multiplied in this order because the comparison is exact to the last bit.
        EXPECT_EQ(ch::f(p.end_velocity[0]), host::cos_f32(angle) * v[3] * k) << c.what;
        EXPECT_EQ(ch::f(p.end_velocity[1]), host::sin_f32(angle) * v[4] * k) << c.what;
        EXPECT_EQ(ch::f(p.end_velocity[2]), v[6] * k) << c.what;
        // The times lose their fraction: a draw of 24.9 becomes 24.
        EXPECT_EQ(p.time_a, int32_t(v[7])) << c.what;
        EXPECT_EQ(p.time_b, int32_t(v[8])) << c.what;
        EXPECT_EQ(p.time_c, int32_t(v[9])) << c.what;
    }
}

// Unlike the burst, the puff does not thin out: up to 1,700 live it is made whole, and above that
// it returns before the first draw. The 12 steps are its eleven draws and the one of the spawn,
// which is taken without a system as well.
TEST(SandDust, ThePuffDrawsElevenOrNone) {
    struct Case {
        const char* what;
        bool system;
        int32_t live;
        int steps;
        bool moved;
    };
    const Case cases[] = {
        {"1,700 live", true, 1700, 12, true},
        {"1,701 live: nothing", true, 1701, 0, false},
        {"no particle system", false, 5000, 12, true},
    };
    for (const Case& c : cases) {
        SandRig r(c.system);
        r.particles.live_count = c.live;
        const uint32_t seed = r.ctx.seed;
        // Replays the first four draws on a copy: the angle, which is thrown away here, then z, x
        // and y. The z draw comes before x and y, so these lines can't be put in the usual axis
        // order.
        uint32_t copy = seed;
        ps2_rand_angle(copy);
        const float dz = ch::f(ps2_rand_float(copy, ch::w(0.125f), ch::w(0.0f)));
        const float dx = ch::f(ps2_rand_float(copy, ch::w(-0.125f), ch::w(0.125f)));
        const float dy = ch::f(ps2_rand_float(copy, ch::w(-0.125f), ch::w(0.125f)));
        // A named variable because the puff writes the jittered position back into it. A caller
        // that needs its point afterwards has to pass a copy.
        Ps2Vec point = ch::point(100, 100, 8, 1);
        vazera_sandshark_sand_puff(r.ctx, point);
        EXPECT_EQ(r.steps(seed), c.steps) << c.what;
        // The caller's point carries the particle's jitter, or stays put.
        const Ps2Vec want = c.moved ? ch::point(100.0f + dx, 100.0f + dy, 8.0f + dz, 1) : ch::point(100, 100, 8, 1);
        EXPECT_EQ(point, want) << c.what;
        if (c.system && c.moved) {
            ASSERT_EQ(r.run.particles.type02.size(), 1u) << c.what;
            EXPECT_EQ(r.run.particles.type02[0].position, point) << c.what;
        }
    }
}

TEST(SandSpray, FortyFourParticlesSevenStepsEach) {
    struct Case {
        const char* what;
        bool system;
        bool full;
        int steps;
        size_t spawned;
    };
    const Case cases[] = {
        {"every particle made", true, false, 44 * 8, 44},
        {"a full pool", true, true, 44 * 7, 0},
        {"no particle system", false, false, 44 * 7, 0},
    };
    for (const Case& c : cases) {
        SandRig r(c.system);
        r.run.particles.full = c.full;
        MobyRecord& m = r.moby(kShark);
        m.matrix = {};
        // An identity matrix with no translation, so the spray's local points are added to the
        // shark's position (110, 110, 8) unturned and the expected values can be written as plain
        // sums.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        const uint32_t seed = r.ctx.seed;
        sandshark_spray(r.ctx, kShark);
        EXPECT_EQ(r.steps(seed), c.steps) << c.what;
        // Requests are counted before it is known whether they succeed, so the counter is 44 in
        // all three cases. The list of requests also fills up with a full pool and stays empty
        // only without a system.
        EXPECT_EQ(r.game().particle_types.counts[23], 44u) << c.what;
        EXPECT_EQ(r.run.particles.type23.size(), c.system ? 44u : 0u) << c.what;
        // The positions and words are checked only in the case where the particles are really
        // made.
        if (!c.system || c.full) continue;
        const auto& got = r.run.particles.type23;
        // The first particle of each segment sits on its first point; every
        // particle of a segment has the segment's size word.
        const float first_x = 110.0f + (-2.882f + 3.25f);
        EXPECT_EQ(ch::f(got[0].p.x), first_x) << c.what;
        EXPECT_EQ(ch::f(got[0].p.z), 8.0f + (0.264f - 0.2f)) << c.what;
        // The next ones step a tenth of the way toward the segment's end.
        const float end_x = 110.0f + (-3.5f + 3.25f);
        for (size_t i = 1; i < 3; ++i)
            EXPECT_EQ(ch::f(got[i].p.x), first_x + float(i) * (end_x - first_x) / 10.0f) << c.what << " " << i;
        // The first segment has the ten particles 0 to 9, and particle 10 opens the next one with
        // another size.
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(got[i].words.size, got[0].words.size) << i;
        // The factor 420000 covers the first term only: 72660 plus 0.0376. Floats of that size are
        // 0.0078 apart, so the small second term still changes the result and must not be left
        // out.
        EXPECT_EQ(ch::f(got[0].words.size), 420000.0f * 0.173f + 2.0f * (0.361f - 0.173f) / 10.0f);
        EXPECT_NE(got[10].words.size, got[0].words.size);
        // The third segment (points 4 to 5) steps in y and z too.
        const float ay = 110.0f + 0.179f, by = 110.0f + 0.238f;
        const float az = 8.0f + (0.522f - 0.2f), bz = 8.0f + (0.732f - 0.2f);
        EXPECT_EQ(ch::f(got[21].p.y), ay + 1.0f * (by - ay) / 8.0f) << c.what;
        EXPECT_EQ(ch::f(got[21].p.z), az + 1.0f * (bz - az) / 8.0f) << c.what;
        // The last segment starts at point 8.
        EXPECT_EQ(ch::f(got[36].p.x), 110.0f + (-2.62f + 3.25f)) << c.what;
        EXPECT_EQ(ch::f(got[36].p.y), 110.0f + -0.001f) << c.what;
        EXPECT_EQ(ch::f(got[36].p.z), 8.0f + (-0.22f - 0.2f)) << c.what;
        for (const auto& s : got) {
            EXPECT_GE(s.a, -2);
            EXPECT_LE(s.a, 2);
            // The colour word has alpha in its top byte and one grey value repeated in the three
            // lower bytes. A grey of 0x50 gives 0x505050 there.
            const uint32_t alpha = s.b >> 24, grey = s.b & 0xFF;
            EXPECT_GE(alpha, 64u);
            EXPECT_LE(alpha, 112u);
            EXPECT_GE(grey, 64u);
            EXPECT_LE(grey, 127u);
            EXPECT_EQ(s.b & 0xFFFFFF, grey | grey << 8 | grey << 16);
            EXPECT_LE(std::abs(ch::f(s.q.x)), 0.0025f);
            // The z part is above zero in all the particles, while x may go either way by up to
            // 0.0025.
            EXPECT_GE(ch::f(s.q.z), 0.0005f);
            EXPECT_LT(ch::f(s.q.z), 0.005f);
            EXPECT_EQ(ch::f(s.q.w), 1.0f);
        }
    }
}

// Surfacing onto the arena's floor (z 8): at most 0.06666667 a tick, so 0.05
// above lands at once and 0.5 above takes eight ticks; the landing state
// follows the state, and state 21's path reach is drawn before the burst's
// particles, six of them every tick.
TEST(SandShark, TheLandingReachesTheFloorAndPicksItsState) {
    // The height moves toward the floor from either side by a limited step. A gap of 0.5 is 7.5
    // steps of 0.06666667, so the eighth tick covers the rest and must end on 8.0 exactly, not
    // near it.
    struct Case {
        const char* what;
        uint8_t state;
        float above;
        int ticks;
        uint8_t landed;
    };
    const Case cases[] = {
        {"state 19, 0.05 above", 19, 0.05f, 1, 5},
        {"state 20, 0.05 above", 20, 0.05f, 1, 7},
        {"state 21, 0.05 above", 21, 0.05f, 1, 14},
        {"state 21, 0.5 above", 21, 0.5f, 8, 14},
        {"state 19, 0.5 below", 19, -0.5f, 8, 5},
    };
    for (const Case& c : cases) {
        SandRig r;
        r.moby(kShark).state = c.state;
        r.moby(kShark).position.z = ch::w(8.0f + c.above);
        for (int i = 1; i <= c.ticks; ++i) {
            const float before = ch::f(r.moby(kShark).position.z);
            const size_t made = r.run.particles.type02.size();
            uint32_t seed = r.ctx.seed;
            // The draw is replayed from the seed as it stands before each call, so the value kept
            // for the landing tick is that tick's own first draw. States 19 and 20 leave it
            // unused.
            const float reach = ch::f(ps2_rand_float(seed, ch::w(2.0f), ch::w(3.5f)));
            vazera_sandshark_land(r.ctx, kShark);
            const float z = ch::f(r.moby(kShark).position.z);
            // The limit has a little slack because the difference of two rounded heights can come
            // out slightly above the step.
            EXPECT_LE(std::abs(z - before), 0.06666667f * 1.0001f) << c.what << " tick " << i;
            EXPECT_EQ(r.run.particles.type02.size(), made + 6) << c.what << " tick " << i;
            // The dust is checked against the floor, 7.25 to 7.75, and not against the shark's
            // changing height. The loop starts at made so that it sees this tick's six particles
            // alone.
            for (size_t k = made; k < r.run.particles.type02.size(); ++k)
                EXPECT_NEAR(ch::f(r.run.particles.type02[k].position.z), 8.0f - 0.5f, 0.2500001f) << c.what;
            if (i < c.ticks) {
                EXPECT_EQ(r.moby(kShark).state, c.state) << c.what << " tick " << i;
                continue;
            }
            EXPECT_EQ(z, 8.0f) << c.what;
            EXPECT_EQ(r.moby(kShark).state, c.landed) << c.what;
            // Just state 21 lands in state 14, the path chase, so the drawn reach and the speed of
            // 0.06666667 are checked for it alone.
            if (c.landed == 14) {
                EXPECT_EQ(r.pf(kShark, 660), reach) << c.what;
                EXPECT_EQ(r.pf(kShark, 420), 0.06666667f) << c.what;
            }
        }
    }
}

// The hiding place comes from the home point at offset 544, not from where the shark is: x and y
// are home's and z is 8 - 10 = -2. The grid flag is set beforehand so that its clearing is
// visible.
TEST(SandShark, TheHideParksTenUnderHome) {
    SandRig r;
    set_pvar_vec(r.ctx.table, kShark, 544, {120.0f, 130.0f, 8.0f, 1.0f});
    r.moby(kShark).kept_in_grid = 1;
    vazera_sandshark_hide(r.ctx, kShark);
    EXPECT_EQ(r.moby(kShark).state, 26);
    EXPECT_EQ(r.moby(kShark).position, ch::point(120.0f, 130.0f, -2.0f, 1.0f));
    EXPECT_EQ(r.moby(kShark).kept_in_grid, 0);
}

// The update has two early ways out, a nonzero freeze word and a block shorter than the shark's.
// Both must come before any write or draw, so the whole record and the seed are compared after
// five ticks.
TEST(SandShark, TheFreezeWordAndTheShortBlockStopEverything) {
    for (const bool frozen : {true, false}) {
        SandRig r;
        if (frozen) r.game().console_globals[kSandSharkFreezeWord] = 1;
        else r.moby(kShark).pvars.resize(kSandSharkBlock - 1);
        // In the frozen case an alarm is left pending. If the update ran, it would clear the word
        // and take a draw, so both comparisons would notice.
        pvar_write_u32(r.ctx.table, kShark, 56, frozen ? 1 : 0);
        const MobyRecord before = r.moby(kShark);
        const uint32_t seed = r.ctx.seed;
        for (int i = 0; i < 5; ++i) r.tick();
        EXPECT_EQ(r.moby(kShark), before) << frozen;
        EXPECT_EQ(r.ctx.seed, seed) << frozen;
    }
}

TEST(SandShark, TheStartFollowsItsLinks) {
    struct Case {
        const char* what;
        // Offset of the link word to write; 0 means that the block stays as the rig made it.
        uint64_t at;
        int32_t value;
        int32_t launch;
        uint8_t state;
    };
    const Case cases[] = {
        {"plain: goes under", 0, 0, -1, 1},
        {"launch cuboid with a launch moby", 620, 0, 3, 12},
        {"launch cuboid without one: removed", 620, 0, -1, moby_state::kRemoved},
        {"hunt cuboid: ambush", 632, 0, -1, 3},
        {"wake moby: dormant", 600, 3, -1, 29},
        {"no territory: removed", 656, -1, -1, moby_state::kRemoved},
        {"territory past the table: removed", 656, 9, -1, moby_state::kRemoved},
    };
    for (const Case& c : cases) {
        SandRig r;
        if (c.at != 0) pvar_write_u32(r.ctx.table, kShark, c.at, static_cast<uint32_t>(c.value));
        // Written in all the cases, with -1 for no launch moby, since the launch cuboid leads to
        // state 12 or to removal depending on this word.
        pvar_write_u32(r.ctx.table, kShark, 652, static_cast<uint32_t>(c.launch));
        r.tick();
        const uint8_t st = r.moby(kShark).state;
        if (c.state == moby_state::kRemoved) {
            EXPECT_GE(st, moby_state::kRemovedStatic) << c.what;
            // For a removed shark the words below are not checked.
            continue;
        }
        EXPECT_EQ(st, c.state) << c.what;
        EXPECT_EQ(r.pf(kShark, 32), 1.0f) << c.what;
        // 3.0 times a sixtieth, so 0.05 a tick, multiplied in the same way so that the exact
        // comparison holds.
        EXPECT_EQ(r.pf(kShark, 420), 3.0f * 0.016666668f) << c.what;
        EXPECT_EQ(r.pf(kShark, 396), c.state == 3 ? 0.2f : 2.0f) << c.what;
        // The start takes no hits and makes no target search.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 532), 0u) << c.what;
    }
}

// A hit on one shark reaches the others through the group's member list. Each member with a full
// block gets its own draw for the alert at offset 606, the longer of the old and new value stays,
// and the nest in the middle of the list does not end the walk.
TEST(SandShark, AHitAlertsEveryGroupSharkWithItsOwnDraw) {
    SandRig r;
    r.shark(kShark2, 112, 110);
    r.shark(kShark3, 114, 110);
    r.nest(kNest, 120, 120);
    r.group(3, {kShark, kNest, kShark2, kShark3});
    // The start has to be over before the hit is given, as the start tick takes no hits.
    for (uint64_t s : {kShark, kShark2, kShark3}) r.tick(s);
    set_pvar_f32(r.ctx.table, kShark, 32, 5.0f);  // survives the hit
    pvar_write_u16(r.ctx.table, kShark3, 606, 1000);
    // The watch timer is cleared because a running one would add a draw of its own with the hero
    // near.
    pvar_write_u16(r.ctx.table, kShark, 604, 0);
    // A member counts with a block of exactly the shark's 672 bytes, not
    // one byte less.
    r.shark(kCounter, 116, 110);
    r.ctx.table[kShark2].pvars.resize(672);
    r.ctx.table[kCounter].pvars.resize(671);
    // The group is built again to take in the fourth shark, whose block is one byte short.
    r.group(3, {kShark, kNest, kShark2, kShark3, kCounter});
    r.hit(kShark, 1.0f, false);
    const uint32_t seed = r.ctx.seed;
    // Only the group alarm draws in this tick: the watch timer is out, the
    // alarm word clear; the target search and the walk draw nothing.
    sandshark_update(r.ctx, kShark);
    // Three sharks have a full block. The one at 1000 draws too, although its result, at most 300,
    // is not kept, so skipping the draw for it would shift the later random values.
    EXPECT_GE(r.steps(seed), 3);
    EXPECT_EQ(r.pf(kShark, 32), 4.0f) << "health less the damage";
    EXPECT_NE(r.moby(kShark).state, 24);
    for (uint64_t s : {kShark, kShark2}) {
        EXPECT_GE(r.alert(s), 239) << s;
        EXPECT_LT(r.alert(s), 301) << s;
    }
    EXPECT_EQ(r.alert(kShark3), 1000) << "a longer alert stays";
    EXPECT_EQ(r.alert(kCounter), 0) << "a short block is passed over";
}

// A pending alarm draws once and is cleared. A watch timer draws while it has time left and the
// hero is closer than 10.0. A watch of 1 runs out to 0 without a draw even with the hero 1.0 away,
// and a watch of 0 stays 0 instead of wrapping.
TEST(SandShark, TheAlarmDrawsOnlyWhenCalledOrWatched) {
    struct Case {
        const char* what;
        uint32_t alarm;
        uint16_t watch;
        float hero_distance;
        bool draws;
        uint16_t watch_after;
    };
    const Case cases[] = {
        {"alarm word", 1, 0, 50, true, 0},
        {"watch 0", 0, 0, 1, false, 0},
        {"watch 1", 0, 1, 1, false, 0},
        {"watch 5, hero near", 0, 5, 9.9f, true, 4},
        {"watch 5, hero far", 0, 5, 10.0f, false, 4},
    };
    for (const Case& c : cases) {
        SandRig r;
        r.tick();  // the start
        r.moby(kShark).state = 4;  // a state without a handler
        // The height of 30 shows that the watch measures the flat distance: at 9.9 aside, the
        // difference in height alone would put the hero beyond 10.0.
        r.hero_at(110 + c.hero_distance, 110, 30);
        pvar_write_u32(r.ctx.table, kShark, 56, c.alarm);
        pvar_write_u16(r.ctx.table, kShark, 604, c.watch);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.steps(seed), c.draws ? 1 : 0) << c.what;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kShark, 604), c.watch_after) << c.what;
        EXPECT_EQ(r.alert(kShark) > 0, c.draws) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 56), 0u) << c.what;
        // 5.0 on the search range while the timer runs (from the draw on).
        EXPECT_EQ(r.pf(kShark, 592), c.draws ? 17.0f : 12.0f) << c.what;
    }
}

// Home is at (110, 110), so the targets stand 5.0 and 13.0 from it. The height limit of 3.0 is
// inclusive: 11 on a floor of 8 is kept and 11.1 is dropped. Word 532 is 0 for a target kept and 2
// for one dropped.
TEST(SandShark, TheLeashDropsFarOrHighTargets) {
    struct Case {
        const char* what;
        float x, y, z;
        uint32_t status;
        bool hero_present = true;
    };
    const Case cases[] = {
        {"near", 115, 110, 8, 0},
        {"past the range from home", 123, 110, 8, 2},
        {"3.0 above", 115, 110, 11, 0},
        {"3.1 above", 115, 110, 11.1f, 2},
        // Without the hero's moby the search finds nothing but keeps the
        // hero's status: the leash measures the record's zero point, not
        // the hero's position that is filled in after it.
        {"hero absent", 115, 110, 8, 2, false},
    };
    for (const Case& c : cases) {
        SandRig r;
        r.tick();
        r.moby(kShark).state = 4;
        r.hero_at(c.x, c.y, c.z);
        r.ctx.hero_found = c.hero_present;
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 532), c.status) << c.what;
        // Stored as row + 1 so that 0 can mean nobody; the hero in row 0 therefore reads as 1.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 528), c.hero_present ? 1u : 0u)
            << c.what << ": the hero's row + 1";
        const Vec4 target = pvar_vec(r.ctx.table, kShark, 464);
        EXPECT_EQ(target[0], c.x) << c.what << ": the hero's position";
        EXPECT_EQ(target[1], c.y) << c.what;
    }
}

// The start adds one to the counter's word at offset 332, and the recall and the death each take
// one off without checking for zero: 0, 1, 0, then 0xFFFFFFFF. Code that reads the word has to
// reckon with the wrapped value.
TEST(SandShark, TheCountWordWrapsWhenUncountedTwice) {
    SandRig r;
    r.counter(kCounter);
    pvar_write_u32(r.ctx.table, kShark, 648, kCounter);
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kCounter, 332), 1u) << "counted at the start";
    // A recall uncounts it, and a death afterwards once more: the word wraps.
    r.nest(kNest, 120, 120);
    // The recall finds its nest through the group. Without this line the shark would be removed
    // instead of hidden.
    r.group(2, {kShark, kNest});
    r.moby(kShark).pvars[46] = 2;
    r.tick();
    EXPECT_EQ(r.moby(kShark).state, 26);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 636), kNest + 1) << "the nest it waits for";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kCounter, 332), 0u);
    // Hidden ten below home, the death flight leaves the level box at once:
    // sprayed and hidden again in the same tick.
    r.hit(kShark, 5.0f, false);
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kCounter, 332), 0xFFFFFFFFu);
    EXPECT_EQ(r.game().particle_types.counts[23], 44u);
    EXPECT_EQ(r.moby(kShark).state, 26);
}

// On a lethal hit the shark is lifted onto ground that lies up to 2.5 above
// it: the probe starts 2.0 above the shark and 0.5 above that point. The
// arena's floor is at z 8; the death flight then starts from the height
// reached (its first step moves it by less than 0.5).
TEST(SandShark, TheDeathLiftsTheSharkOntoGroundUpTo2Point5Above) {
    struct Case {
        const char* what;
        float z;
        bool lifted;
    };
    // The floor at 8 lies 1.9, 2.45 and 2.55 above the three heights, so the last two stand close
    // on either side of the 2.5 reach.
    const Case cases[] = {
        {"floor 1.9 above", 6.1f, true},
        {"floor 2.45 above", 5.55f, true},
        {"floor 2.55 above", 5.45f, false},
    };
    for (const Case& c : cases) {
        SandRig r;
        r.tick();  // the start
        r.moby(kShark).state = 4;  // a state without a handler
        r.moby(kShark).position.z = ch::w(c.z);
        r.hit(kShark, 5.0f, false);
        r.tick();
        EXPECT_EQ(r.moby(kShark).state, 24) << c.what;
        const float z = ch::f(r.moby(kShark).position.z);
        if (c.lifted) {
            // A tolerance of 0.5 can't mix up the outcomes: a shark left at 6.1 would be 6.6 at
            // most, well below 7.5.
            EXPECT_NEAR(z, 8.0f, 0.5f) << c.what;
        } else {
            EXPECT_NEAR(z, c.z, 0.5f) << c.what;
        }
    }
}

// The word at offset 332 takes four bytes, so it ends exactly at 336 and a block of 335 must not
// be written. Row 0 is a valid counter and must not be taken for a missing link.
TEST(SandShark, TheCounterNeedsABlockOf336Bytes) {
    struct Case {
        const char* what;
        uint64_t row;
        size_t block;
        uint32_t counted;
    };
    const Case cases[] = {
        {"336 bytes", kCounter, 336, 1},
        {"335 bytes", kCounter, 335, 0},
        {"row 0", 0, 336, 1},
    };
    for (const Case& c : cases) {
        SandRig r;
        r.moby(c.row).pvars.assign(c.block, 0);
        pvar_write_u32(r.ctx.table, kShark, 648, static_cast<uint32_t>(c.row));
        r.tick();
        // Reads the word only where the block holds it and gives 0 for the short one.
        const auto count = [&] { return c.block >= 336 ? pvar_read_u32(r.ctx.table, c.row, 332) : 0u; };
        EXPECT_EQ(count(), c.counted) << c.what;
        r.hit(kShark, 5.0f, false);
        r.tick();
        EXPECT_EQ(r.moby(kShark).state, 24) << c.what;
        EXPECT_EQ(count(), 0u) << c.what << ": uncounted at the death";
    }
}

// Burrowed at z 7, one below the floor, with the hero 8.0 away, the chase in state 22 turns to
// surfacing state 19 and queues sound 4 under the shark's own row.
TEST(SandShark, ABurrowedChaseSurfacesWithItsSound) {
    SandRig r;
    r.tick();
    r.moby(kShark).state = 22;
    r.moby(kShark).position.z = ch::w(7.0f);
    r.hero_at(118, 110);
    r.tick();
    EXPECT_EQ(r.moby(kShark).state, 19);
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.back().sound, 4);
    EXPECT_EQ(r.game().moby_events.back().slot, kShark);
}

// The path chase in state 14 ends according to alert and distance. The alert is the stronger
// condition: at 0 the shark goes under even with the hero 1.0 away, where an alert one bites. At
// 4.0 it goes over to the normal chase.
TEST(SandShark, ThePathChaseClosesInWhileAlert) {
    struct Case {
        const char* what;
        float hx;
        uint16_t alert;
        uint8_t state;
    };
    const Case cases[] = {
        {"near and alert: bite", 111.0f, 200, 6},
        {"farther and alert: chase", 114.0f, 200, 5},
        {"not alert: under", 111.0f, 0, 18},
    };
    for (const Case& c : cases) {
        SandRig r;
        r.tick();
        r.moby(kShark).state = 14;
        r.hero_at(c.hx, 110);
        pvar_write_u16(r.ctx.table, kShark, 606, c.alert);
        // This is the word that the landing fills with a random reach; a fixed 0 lets the cases
        // differ in alert and distance alone.
        set_pvar_f32(r.ctx.table, kShark, 660, 0.0f);
        r.tick();
        EXPECT_EQ(r.moby(kShark).state, c.state) << c.what;
    }
}

// With no group there is no nest to wait for. The word at 636 starts with an old value to show
// that it is overwritten with 0, which means none because rows are kept as row + 1.
TEST(SandShark, TheRecallWithoutANestRemovesTheShark) {
    SandRig r;
    r.tick();
    r.moby(kShark).pvars[46] = 2;
    pvar_write_u32(r.ctx.table, kShark, 636, 0xABCDu);
    r.tick();
    EXPECT_GE(r.moby(kShark).state, moby_state::kRemovedStatic);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 636), 0u) << "no nest named";
}

TEST(SandShark, TheLeapAimsAtHome) {
    struct Case {
        const char* what;
        float lx, ly;
        bool moves;
    };
    // Home is at (110, 110). From x 104 the leap needs a positive x velocity; from x 110 it must
    // be zero.
    const Case cases[] = {{"from aside", 104, 110, true}, {"from straight below home", 110, 110, false}};
    for (const Case& c : cases) {
        SandRig r;
        constexpr uint64_t kLaunch = 3;
        r.moby(kLaunch).state = 1;
        r.place(kLaunch, c.lx, c.ly, 6);
        pvar_write_u32(r.ctx.table, kShark, 620, test::kUnitCuboidA);
        pvar_write_u32(r.ctx.table, kShark, 652, kLaunch);
        r.tick();
        ASSERT_EQ(r.moby(kShark).state, 12) << c.what;
        EXPECT_EQ(ch::f(r.moby(kShark).position.z), 18.0f) << c.what;
        r.tick();
        EXPECT_EQ(r.moby(kShark).state, 12) << c.what << ": the hero is outside both cuboids";
        // The earlier tick kept state 12, so it is this move of the hero that sets off the leap.
        r.hero_at(140, 140);
        r.tick();
        EXPECT_EQ(r.moby(kShark).state, 13) << c.what;
        EXPECT_EQ(r.pf(kShark, 64) > 0.0f, c.moves) << c.what;
        // Both launch points share home's y, so there is no y velocity in either case.
        EXPECT_EQ(r.pf(kShark, 68), 0.0f) << c.what;
        const float u = r.pf(kShark, 72);
        // The upward speed lies between 6 and 10 sixtieths, 0.1 to 0.1667 a tick. The lower limit
        // has slack for rounding.
        EXPECT_GE(u, 0.1f - 1e-6f) << c.what;
        EXPECT_LT(u, 10.0f / 60.0f) << c.what;
    }
}

TEST(SandShark, TheNestLaunchesAWaitingShark) {
    SandRig r;
    r.moby(kShark).state = 26;
    // Both flags are set beforehand so that the launch is seen to clear them; a shark that kept
    // them would not have its animation advanced.
    r.moby(kShark).flags = moby_flag::kSimple | moby_flag::kNoAnimAdvance;
    sandshark_launch(r.ctx, kShark, ch::point(120, 120, 9.5f, 1), ch::point(0, 0.0333f, 0.1f, 0));
    const MobyRecord& m = r.moby(kShark);
    EXPECT_EQ(m.state, 27);
    EXPECT_EQ(m.flags & (moby_flag::kSimple | moby_flag::kNoAnimAdvance), 0);
    EXPECT_EQ(ch::f(m.position.z), 9.5f);
    EXPECT_EQ(r.pf(kShark, 68), 0.0333f);
    // The heading follows the launch velocity: x is 0 and y is positive, which is a quarter turn.
    EXPECT_FLOAT_EQ(ch::f(m.rotation.z), 1.5707964f);
    EXPECT_EQ(m.anim.target_sequence, 11);
}

TEST(SandShark, GoingHomeTurnsBackOnTargetsNearHome) {
    // The home point at height 0 and the shark on the floor: the 3-D
    // distance from home to the target decides.
    struct Case {
        const char* what;
        float hx;
        uint8_t state;
    };
    // With home at height 0 and the hero 8 higher, 8 aside gives sqrt(64 + 64) = 11.3 and 10 aside
    // gives sqrt(100 + 64) = 12.8. A flat distance of 10 would still be near, so the second case
    // fails if the height is left out.
    const Case cases[] = {{"11.3 from home", 118, 5}, {"12.8 from home", 120, 7}, {"in hunt cuboid 0", 120, 5}};
    for (const Case& c : cases) {
        SandRig r;
        // Picks out the third case, which has the hero where the second has him but expects the
        // chase.
        if (c.state == 5 && c.hx == 120) {
            // A hunt cuboid 0 around the target: it decides instead of the distance.
            auto record = std::make_shared<SharedLevelRecord>();
            auto shapes = std::make_shared<formats::LevelShapes>();
            shapes->cuboids = {test::cuboid_at(120, 110, 8)};
            record->shapes = shapes;
            r.game().shared_level_record = record;
            pvar_write_u32(r.ctx.table, kShark, 632, 0);
        }
        r.tick();
        pvar_write_vec4(r.ctx.table, kShark, 544, ch::point(110, 110, 0, 0));
        r.place(kShark, 115, 110, 8);
        // Set after the first tick, because a start with a hunt cuboid linked puts the shark in
        // ambush state 3.
        r.moby(kShark).state = 7;
        r.hero_at(c.hx, 110);
        r.tick();
        EXPECT_EQ(r.moby(kShark).state, c.state) << c.what;
    }
}

TEST(SandShark, LeavingTheTerritorySendsItUnder) {
    SandRig r;
    r.tick();
    r.moby(kShark).state = 5;
    r.place(kShark, 130, 110, 8);  // outside the territory
    r.moby(kShark).anim.current_sequence = r.moby(kShark).anim.target_sequence = 0;
    const formats::MobyAnimState before = r.moby(kShark).anim;
    r.hero_at(131, 110);
    // Called without the rig's tick, whose animation advance would change the animation and spoil
    // the comparison with the copy.
    sandshark_update(r.ctx, kShark);
    EXPECT_EQ(r.moby(kShark).state, 18);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kShark, 664), 1u);
    EXPECT_EQ(r.moby(kShark).anim, before) << "sequence 0 plays on";

    // Any other sequence gives way to sequence 0 from its first frame.
    SandRig other;
    other.tick();
    other.moby(kShark).state = 5;
    other.place(kShark, 130, 110, 8);
    other.moby(kShark).anim.current_sequence = other.moby(kShark).anim.target_sequence = 12;
    other.moby(kShark).anim.next_frame = 3;
    other.hero_at(131, 110);
    sandshark_update(other.ctx, kShark);
    EXPECT_EQ(other.moby(kShark).state, 18);
    EXPECT_EQ(other.moby(kShark).anim.target_sequence, 0);
    EXPECT_EQ(other.moby(kShark).anim.next_frame, 0);
}

// The dormant shark wakes when its wake moby has reached state 5, unless the hero is in state 114.
// A link past the table's end keeps it dormant and must not be followed.
TEST(SandShark, TheDormantSharkWakesWithItsWakeMoby) {
    struct Case {
        const char* what;
        uint8_t wake_state;
        uint32_t hero_state;
        bool wakes;
    };
    const Case cases[] = {
        {"wake moby below state 5", 4, 0, false},
        {"wake moby in state 5", 5, 0, true},
        {"hero in state 114", 5, 114, false},
        {"wake moby past the table", 255, 0, false},
    };
    for (const Case& c : cases) {
        SandRig r;
        constexpr uint64_t kWake = 3;
        // A wake state of 255 is a mark of this table, not a moby state. The real moby in row 3
        // still gets state 5, and the link is set to the table's size, the first row that does not
        // exist.
        const bool past = c.wake_state == 255;
        r.moby(kWake).state = past ? 5 : c.wake_state;
        pvar_write_u32(r.ctx.table, kShark, 600, past ? static_cast<uint32_t>(r.ctx.table.size()) : kWake);
        r.tick();
        ASSERT_EQ(r.moby(kShark).state, 29) << c.what;
        r.ctx.hero.state = c.hero_state;
        r.tick();
        EXPECT_EQ(r.moby(kShark).state == 0, c.wakes) << c.what;
        if (!c.wakes) continue;
        // After waking, the link is -1 and names no row any more, the watch timer is set to 5400
        // ticks, and the shark is placed at z 7, one below the floor.
        EXPECT_EQ(pvar_i32(r.ctx.table, kShark, 600), -1) << c.what;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kShark, 604), 5400) << c.what;
        EXPECT_EQ(ch::f(r.moby(kShark).position.z), 7.0f) << c.what;
    }
}

TEST(SandShark, TheRegistryRowRunsTheShark) {
    const auto routines = unit_routines();
    // The routines stand in the same order as kUnitRows, so the index of the row with this name
    // also finds its update function.
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U95 580") {
            EXPECT_EQ(routines[i], &sandshark_update);
        }
}

}  // namespace
}  // namespace qz::game
