// Particle bursts, sparks, pulses, shared angles and light slots: the steps
// of the random sequence each takes (without a particle system, each spawn as
// its routine would step), the counts, the records they fill.
#include "qz-game/src/moby_update/services/emitters.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Moby 1 at (10, 20, 30) with a fourth lane of 1, always active because the sparks draw nothing
// otherwise. Providers are off, so the emitters step the random sequence themselves. A test that
// wants to see the particles turns them on before it builds its context.
test::MobyRunLevel quiet_level() {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    l.with_providers = false;
    l.table.records[1].position = {f(10), f(20), f(30), f(1)};
    l.table.records[1].always_active = 1;
    return l;
}

// Each of the four bytes is blended on its own as a + t * (b - a), cut to a whole number and then
// to its low 8 bits. Nothing limits t to 0..1: with t = 2 a byte going from 0 to 255 reaches 510 =
// 0x1fe and ends as 0xfe.
TEST(ColourBlend, Ends) {
    struct Case {
        float t;
        uint32_t a, b, want;
    };
    const Case cases[] = {
        {0, 0x80402010, 0x10204080, 0x80402010},
        {1, 0x80402010, 0x10204080, 0x10204080},
        {0.5f, 0x000000ff, 0x00000000, 0x0000007f},  // 127.5 truncated
        {0.5f, 0xffffffff, 0xffffffff, 0xffffffff},
        {2.0f, 0x00000000, 0x000000ff, 0x000000fe},  // 510: the low 8 bits
        {-1.0f, 0x00000000, 0x000000ff, 0x00000001},  // -255: its low 8 bits
        {0.5f, 0x00000000, 0x000000ff, 0x0000007f},
    };
    for (const Case& c : cases) EXPECT_EQ(rgba_lerp_ps2(f(c.t), c.a, c.b), c.want) << c.t << " " << std::hex << c.a;
}

// A chain group takes 6 draws and then 11 for each of its 8 particles: 6 + 88 = 94. A burst group
// takes 7 and has 10 particles: 7 + 110 = 117. Code that shares the random sequence depends on
// these totals, even when no particle is shown.
TEST(ParticleBursts, Steps) {
    struct Case {
        const char* what;
        std::function<void(ServicesContext&)> call;
        uint32_t steps;
        uint64_t type2;
    };
    const Case cases[] = {
        {"no group: nothing drawn, nothing read", [](ServicesContext& ctx) { moby_emit_particle_chains(ctx, 1, 4096, 0, false); }, 0, 0},
        {"one group", [](ServicesContext& ctx) { moby_emit_particle_chains(ctx, 1, 16, 1, false); }, 94, 8},
        {"one damped group", [](ServicesContext& ctx) { moby_emit_particle_chains(ctx, 1, 16, 1, true); }, 94, 8},
        {"four groups", [](ServicesContext& ctx) { moby_emit_particle_chains(ctx, 1, 16, 4, false); }, 4 * 94, 32},
        {"a burst: 20 groups of 7 draws and 10 particles of 11",
         [](ServicesContext& ctx) { moby_emit_particle_burst(ctx, 1, {1, 0, 0}, {0.5f, 0.2f, 0.1f, 2}); }, 20 * 117, 200},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel l = quiet_level();
        ServicesContext ctx = l.context(5);
        const uint32_t before = ctx.seed;
        c.call(ctx);
        // Counts the steps between the two seeds, so one draw too many or too few shows even where
        // the particles themselves are not recorded.
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps) << c.what;
        EXPECT_EQ(l.game.particle_types.counts[2], c.type2) << c.what;
    }
}

TEST(ParticleBursts, AChainWalksFromParticleToParticle) {
    test::MobyRunLevel l = quiet_level();
    l.with_providers = true;
    ServicesContext ctx = l.context(5);
    moby_emit_particle_chains(ctx, 1, 16, 1, false);
    const std::vector<Type02Params>& spawned = l.rig->particles.type02;
    ASSERT_EQ(spawned.size(), 8u);
    for (size_t k = 1; k < spawned.size(); ++k) {
        // Compares neighbours and not the distance to the start: the walk adds up, so a late
        // particle may lie much further than 0.2 from the first.
        const float step = std::abs(spawned[k].position.x.to_host() - spawned[k - 1].position.x.to_host());
        EXPECT_LE(step, 0.2f) << k;
        EXPECT_EQ(spawned[k].velocity, spawned[0].velocity) << "one velocity a group";
        EXPECT_EQ(spawned[k].position.w, f(1)) << "the moby's fourth lane";
    }
    // The chain starts 0.55 above the moby. The first particle already carries the group's jitter
    // of up to 0.5 and one walk step of up to 0.2; the last term allows for rounding.
    EXPECT_NEAR(spawned[0].position.z.to_host(), 30.55f, 0.5f + 0.2f + 1e-4f);
}

// One chain against a plain model of its draws, from `seed` on: per particle
// its size, its walk, its end drift, its colours and its last time, then the
// spawn routine's own draw. The level's frame-time factor is 2.
void emitter_expect_chain(uint32_t& seed, const Type02Params* got, size_t particles, float walk, std::array<float, 3> p,
                  const std::array<float, 3>& v, const std::string& what) {
    // Draws from the caller's seed by reference, so the model goes on where the group's own draws
    // ended. The order of the draws below is part of what is tested: swapping two of them changes
    // every later value.
    const auto draw = [&seed](float a, float b) { return ps2_rand_float(seed, f(a), f(b)).to_host(); };
    // 30 frames at the factor 2 are 60 frames of fall.
    std::array<float, 3> end = {v[0], v[1], 60.0f * (-1.0f / 180.0f) + v[2]};
    // p and end are carried from one particle to the next, so both drift in steps that add up,
    // while v stays the same for the whole chain.
    for (size_t k = 0; k < particles; ++k) {
        const Type02Params& r = got[k];
        const float size = draw(0.5f, 1.5f);
        for (float& c : p) c = c + draw(-walk, walk);
        for (float& c : end) c = c + draw(-1.0f / 120.0f, 1.0f / 120.0f);
        const uint32_t start = rgba_lerp_ps2(ps2_rand_float(seed, f(0), f(1)), 0x8000eeee, 0x8000ffee);
        // Both ends are the same colour, so the result is fixed, but the draw still has to be made
        // to keep the sequence in step.
        const uint32_t stop = rgba_lerp_ps2(ps2_rand_float(seed, f(0), f(1)), 0x0000ffee, 0x0000ffee);
        // A draw of 5 to 25 frames times the frame-time factor of 2, so the time lies between 10
        // and 50.
        const int32_t time_c = formats::ps2_float_to_int(formats::ps2_mul(ps2_rand_float(seed, f(5), f(25)), f(2)));
        rand_next(seed);  // the spawn routine's own draw
        const std::string at = what + " particle " + std::to_string(k);
        EXPECT_EQ(r.position, (Ps2Vec{f(p[0]), f(p[1]), f(p[2]), f(1)})) << at;
        EXPECT_EQ(r.velocity, (std::array<Ps2Float, 3>{f(v[0]), f(v[1]), f(v[2])})) << at;
        EXPECT_EQ(r.end_velocity, (std::array<Ps2Float, 3>{f(end[0]), f(end[1]), f(end[2])})) << at;
        // One size draw serves both ends: a size of 1 starts at 0.125 and shrinks to 0.065.
        EXPECT_EQ(r.start_size, f(size * 0.125f)) << at;
        EXPECT_EQ(r.end_size, f(size * 0.065f)) << at;
        EXPECT_EQ(r.start_colour, start) << at;
        EXPECT_EQ(r.end_colour, stop) << at;
        EXPECT_EQ(r.time_a, 20) << at;
        EXPECT_EQ(r.time_b, 60) << at;
        EXPECT_EQ(r.time_c, time_c) << at;
        EXPECT_EQ(r.options, -1) << at;
    }
}

// Per group the jitter, the heading and the two speeds; the moby's private
// vector adds half of itself to each group's velocity.
TEST(ParticleBursts, ChainsFollowTheirDraws) {
    // Damping changes two things: both speeds are multiplied by 0.55, and the start lies 0.35
    // above the moby instead of 0.55. The number of draws stays the same.
    for (const bool damped : {false, true}) {
        test::MobyRunLevel l = quiet_level();
        l.with_providers = true;
        l.game.frame_time_factor = f(2.0f);
        // The vector at offset 16, the same offset that is passed to the emitter. Its fourth lane
        // of 5 must have no effect, as only three lanes enter the velocity.
        pvar_write_vec4(l.table, 1, 16, {f(0.6f), f(-0.3f), f(0.9f), f(5)});
        ServicesContext ctx = l.context(5);
        uint32_t seed = ctx.seed;
        moby_emit_particle_chains(ctx, 1, 16, 2, damped);
        const std::vector<Type02Params>& got = l.rig->particles.type02;
        ASSERT_EQ(got.size(), 16u);
        const auto draw = [&seed](float a, float b) { return ps2_rand_float(seed, f(a), f(b)).to_host(); };
        for (size_t g = 0; g < 2; ++g) {
            // Declarators are evaluated from left to right, so the three draws are made in the
            // order x, y, z. As arguments of one function call their order would not be fixed.
            const float jx = draw(-0.5f, 0.5f), jy = draw(-0.5f, 0.5f), jz = draw(-0.5f, 0.5f);
            const float a = ps2_rand_angle(seed).to_host();
            // Both ranges are speeds per second; the factor 0.016666668 below turns them into
            // steps of a sixtieth, so a speed of 3 moves 0.05.
            float sp = draw(1, 5), up = draw(2, 5);
            if (damped) sp *= 0.55f, up *= 0.55f;
            const std::array<float, 3> v = {sp * host::cos_f32(a) * 0.016666668f + 0.6f * 0.5f,
                                            sp * host::sin_f32(a) * 0.016666668f + -0.3f * 0.5f,
                                            up * 0.016666668f + 0.0f + 0.9f * 0.5f};
            // The grouping of these sums matters. The results are compared for exact equality, and
            // adding the same numbers in another order can round to a different last bit.
            const std::array<float, 3> p = {10 + jx, 20 + jy, jz + 30 + (damped ? 0.55f - 0.2f : 0.55f)};
            emitter_expect_chain(seed, &got[8 * g], 8, 0.2f, p, v, "group " + std::to_string(g) + (damped ? " damped" : ""));
        }
        // Equal seeds at the end show that the emitter made no draw beyond those of the model,
        // which the particles alone could not prove for the last chain.
        EXPECT_EQ(ctx.seed, seed);
    }
}

// Per group the jitter, the heading, two speeds and the push along the base.
TEST(ParticleBursts, TheBurstFollowsItsDraws) {
    test::MobyRunLevel l = quiet_level();
    l.with_providers = true;
    l.game.frame_time_factor = f(2.0f);
    ServicesContext ctx = l.context(5);
    uint32_t seed = ctx.seed;
    const std::array<float, 3> base = {0.5f, -2.0f, 3.0f};
    // In order: the jitter to either side on each axis, the lift above the moby, the walk from
    // particle to particle, and the upper end of the push along the base.
    const BurstSpread spread{0.4f, 0.7f, 0.15f, 2.5f};
    moby_emit_particle_burst(ctx, 1, base, spread);
    const std::vector<Type02Params>& got = l.rig->particles.type02;
    ASSERT_EQ(got.size(), 200u);
    const auto draw = [&seed](float a, float b) { return ps2_rand_float(seed, f(a), f(b)).to_host(); };
    for (size_t g = 0; g < 20; ++g) {
        const float jx = draw(-0.4f, 0.4f), jy = draw(-0.4f, 0.4f), jz = draw(-0.4f, 0.4f);
        const float a = ps2_rand_angle(seed).to_host();
        const float sp = draw(1, 8), up = draw(2, 6);
        // One draw scales all three lanes of the base, so the push keeps its direction. At the top
        // of the range it is 2.5 / 60, about 0.042, which adds about 0.125 to z for a base of 3.
        const float e = draw(0, 2.5f) * 0.016666668f;
        const std::array<float, 3> v = {(sp * 0.016666668f) * host::cos_f32(a) + base[0] * e,
                                        (sp * 0.016666668f) * host::sin_f32(a) + e * base[1],
                                        e * base[2] + up * 0.016666668f};
        // Ten particles a group here, so group g starts at entry 10 * g. The walk is the spread's
        // 0.15 in place of the chains' 0.2.
        emitter_expect_chain(seed, &got[10 * g], 10, 0.15f, {10 + jx, 20 + jy, 30 + jz + 0.7f}, v, "group " + std::to_string(g));
    }
    EXPECT_EQ(ctx.seed, seed);
}

TEST(Sparks, Steps) {
    {
        test::MobyRunLevel l = quiet_level();
        // The only change from the level used below, so the unmoved seed comes from this flag
        // alone.
        l.table.records[1].always_active = 0;
        ServicesContext ctx = l.context(5);
        const uint32_t before = ctx.seed;
        moby_emit_sparks(ctx, 1, 1.0f);
        EXPECT_EQ(ctx.seed, before) << "not always active: no draw";
    }
    // A spark takes five draws and its spawn's step; the tests are one step each.
    for (uint32_t seed = 1; seed < 400; ++seed) {
        test::MobyRunLevel l = quiet_level();
        // Set before the context is built, since the context starts from the level's seed.
        l.seed = seed;
        ServicesContext ctx = l.context(5);
        uint32_t model = seed;
        uint32_t steps = 1;
        if (rand_field15(rand_next(model)) % 19 == 0) {
            // The model has to take the first spark's six steps before the second test, because
            // that test reads the next value of the same sequence.
            for (int i = 0; i < 6; ++i) rand_next(model);
            steps += 6;
        }
        ++steps;
        // Passes when two bits are both zero, one value in four. The model stops after it, so
        // these six steps only need to be counted.
        if (((rand_next(model) >> 16) & 3) == 0) steps += 6;
        moby_emit_sparks(ctx, 1, 1.0f);
        ASSERT_EQ(test::lcg_steps(seed, ctx.seed), steps) << seed;
        // Taking away the two tests leaves six steps for each spark: 14 steps give (14 - 2) / 6 =
        // 2.
        ASSERT_EQ(l.game.particle_types.counts[52], (steps - 2) / 6) << seed;
    }
}

TEST(Pulses, InitTakesFourStepsAndFillsTheRecord) {
    test::MobyRunLevel l = quiet_level();
    ServicesContext ctx = l.context(5);
    const uint32_t before = ctx.seed;
    // The record starts at byte 8 and holds four arrays of four words: phases at 8, steps at 24,
    // countdowns at 40 and sizes at 56. The first vector becomes the steps and the second the
    // sizes.
    pulse4_init(ctx, 1, 8, {f(1), f(2), f(3), f(4)}, {f(5), f(6), f(7), f(8)});
    EXPECT_EQ(test::lcg_steps(before, ctx.seed), 4u);
    uint32_t model = before;
    for (uint64_t k = 0; k < 4; ++k) {
        const float phase = pvar_read_word(l.table, 1, 8 + 4 * k).to_host();
        // The remainder by 255 keeps the phase a whole number from 0 to 254, one draw per lane in
        // lane order.
        EXPECT_EQ(phase, float(rand_field15(rand_next(model)) % 255)) << k;
        EXPECT_LE(phase, 254.0f);
        EXPECT_EQ(pvar_read_word(l.table, 1, 24 + 4 * k), f(float(k + 1)));
        // The countdowns start at 63, 127, 191 and 255, a quarter of the cycle apart, so the four
        // lanes don't restart together.
        EXPECT_EQ(pvar_read_u32(l.table, 1, 40 + 4 * k), uint32_t(63 + 64 * k));
        EXPECT_EQ(pvar_read_word(l.table, 1, 56 + 4 * k), f(float(k + 5)));
    }
}

// The new angle wraps once into the 4096-unit turn, and the change it made, wrap included, is
// added to one of two lanes. 4000 + 100 = 4100 becomes 4, and the lane gets 4 - 4000 = -3996. 10 -
// 20 = -10 becomes 4086, and the lane gets 4076.
TEST(SharedAngles, WrapAndAccumulate) {
    struct Case {
        int32_t angle, delta;
        // Chooses the lane that collects the change: true for lane 0, false for lane 1. The other
        // lane stays as it was.
        bool first;
        int32_t result;
        std::array<int16_t, 2> lanes;
    };
    const Case cases[] = {
        {4000, 100, true, 4, {-3996, 0}},
        {4000, 96, true, 4096, {96, 0}},  // 4096 itself stays
        {10, -20, false, 4086, {0, 4076}},
        {0, 0, false, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel l = quiet_level();
        ServicesContext ctx = l.context(5);
        EXPECT_EQ(shared_angle_advance(ctx, 7, c.angle, c.delta, c.first), c.result) << c.angle << " " << c.delta;
        EXPECT_EQ(l.game.shared_angles.at(7), c.lanes) << c.angle << " " << c.delta;
    }
    // The accumulators wrap in 16 bits.
    test::MobyRunLevel l = quiet_level();
    ServicesContext ctx = l.context(5);
    // One below the wrap: adding 1 to 32767 must give -32768 and not stop at the limit. The key of
    // -1 shows that negative keys work as well.
    l.game.shared_angles[-1] = {32767, 0};
    shared_angle_advance(ctx, -1, 0, 1, true);
    EXPECT_EQ(l.game.shared_angles.at(-1)[0], -32768);
}

TEST(LightSlots, Insert) {
    LightSlots slots;
    // The first four words are the colour as integers; the last four are float bits and become the
    // sphere, whose fourth lane is 8 here.
    const std::array<uint32_t, 8> payload = {1, 2, 3, 4, f(5).bits, f(6).bits, f(7).bits, f(8).bits};
    EXPECT_EQ(slot8_insert(slots, payload, f(0.8f)), std::optional<uint32_t>(0));  // 0.8 itself still takes
    EXPECT_EQ(slots.slots[0].state, 1);
    EXPECT_EQ(slots.slots[0].colour, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(slots.slots[0].sphere[3], f(8));
    EXPECT_EQ(slots.keys[0], 1u);
    EXPECT_EQ(slot8_insert(slots, payload, f(0.81f)), std::nullopt);
    // Taken from outside, so the next two inserts have to use slot 1 and then step over this one
    // to slot 3: the lowest free slot wins.
    slots.slots[2].state = 1;
    EXPECT_EQ(slot8_insert(slots, payload, f(0)), std::optional<uint32_t>(1));
    EXPECT_EQ(slot8_insert(slots, payload, f(0)), std::optional<uint32_t>(3));
    // Clearing the state is all it takes to free a slot; its key is left alone and tells a later
    // use from an earlier one.
    slots.slots[0].state = 0;  // freed by its user
    EXPECT_EQ(slot8_insert(slots, payload, f(0)), std::optional<uint32_t>(0));
    EXPECT_EQ(slots.keys[0], 2u) << "the use counter only grows";
    // With no slot free the insert gives no slot and must not push out one in use.
    for (auto& s : slots.slots) s.state = 1;
    EXPECT_EQ(slot8_insert(slots, payload, f(0)), std::nullopt);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A pulse record at 8 of moby 1: the lanes' phases, steps, countdowns and sizes.
struct PulseLanes {
    std::array<float, 4> phase, step;
    std::array<int32_t, 4> countdown;
    std::array<float, 4> size;
};

// Writes the layout that pulse4_init fills, 16 bytes for each array, so that a test can start from
// chosen values instead of random phases.
void write_pulse(test::MobyRunLevel& l, const PulseLanes& p) {
    for (uint64_t k = 0; k < 4; ++k) {
        pvar_write_f32(l.table, 1, 8 + 4 * k, f(p.phase[k]));
        pvar_write_f32(l.table, 1, 24 + 4 * k, f(p.step[k]));
        pvar_write_u32(l.table, 1, 40 + 4 * k, uint32_t(p.countdown[k]));
        pvar_write_f32(l.table, 1, 56 + 4 * k, f(p.size[k]));
    }
}

// The phase gains its step and is then corrected once by 255: at 0 or below it goes up, at 255 or
// above it goes down. So 0 becomes 255 and stays there for the frame, and 250 + 10 = 260 becomes
// 5. The countdown drops by 1 and restarts at 255 once it reaches 0 or less.
TEST(Pulses, EachFrameAdvancesTheLanesWithoutADraw) {
    struct Case {
        const char* what;
        float phase, step;
        int32_t countdown;
        float next_phase;
        int32_t next_countdown;
    };
    const Case cases[] = {
        {"0 wraps up to 255", 0, 0, 100, 255, 99},
        {"255 wraps down to 0", 255, 0, 100, 0, 99},
        {"past 255", 250, 10, 2, 5, 1},
        {"below 0", 3, -5, 1, 253, 255},
        {"a countdown of 0 restarts", 10, 1.5f, 0, 11.5f, 255},
        {"a negative countdown restarts", 10, 1, -7, 11, 255},
    };
    // The lanes must advance in both cases, so a pulse that isn't shown keeps its rhythm.
    for (const bool emit : {false, true}) {
        for (const Case& c : cases) {
            test::MobyRunLevel l = quiet_level();  // no particle system
            // Only the first lane carries the case. The second has a step of 0 and a countdown of
            // 5, so an unchanged phase and a countdown of 4 show that the lanes don't affect one
            // another.
            write_pulse(l, {{c.phase, 1, 1, 1}, {c.step, 0, 0, 0}, {c.countdown, 5, 5, 5}, {1, 1, 1, 1}});
            ServicesContext ctx = l.context(5);
            const uint32_t seed = ctx.seed;
            pulse_glow_emit(ctx, 1, 8, {10, 20, 30}, 1.0f, emit, 0, 0xffffffff);
            EXPECT_EQ(pvar_read_word(l.table, 1, 8).to_host(), c.next_phase) << c.what;
            EXPECT_EQ(pvar_read_u32(l.table, 1, 40), uint32_t(c.next_countdown)) << c.what;
            EXPECT_EQ(pvar_read_word(l.table, 1, 12).to_host(), 1.0f) << "a lane of its own";
            EXPECT_EQ(pvar_read_u32(l.table, 1, 44), 4u);
            EXPECT_EQ(ctx.seed, seed);
            EXPECT_TRUE(l.game.particle_types.counts.empty()) << "nothing emitted without a particle system";
        }
    }
}

// The hero is at distance 5 from the point (3, 4, 2), in the direction (0.6, 0.8). The first glow
// lies 0.3 behind the point as seen from the hero and each further one 0.1 more, so glow 0 is at
// about (3.18, 4.24).
TEST(Pulses, TheGlowsLieOnTheLineFromTheHeroThroughThePoint) {
    for (const bool emit : {true, false}) {
        test::MobyRunLevel l = quiet_level();
        l.with_providers = true;
        l.hero.position = {f(0), f(0), f(2), f(0)};
        write_pulse(l, {{10.5f, 20, 30, 40}, {1, 1, 1, 1}, {1, 128, 255, 3}, {1, 2, 3, 4}});
        ServicesContext ctx = l.context(5);
        const uint32_t seed = ctx.seed;
        pulse_glow_emit(ctx, 1, 8, {3, 4, 2}, 0.5f, emit, 0x00000000, 0x80808080);
        EXPECT_EQ(ctx.seed, seed);
        const auto& glows = l.rig->particles.glows;
        if (!emit) {
            EXPECT_TRUE(glows.empty());
            EXPECT_TRUE(l.game.particle_types.counts.empty());
            continue;
        }
        ASSERT_EQ(glows.size(), 4u);
        EXPECT_EQ(l.game.particle_types.counts.at(59), 4u);
        // Away from the hero (at the origin of the plane z = 2) along (0.6, 0.8).
        const int32_t countdowns[4] = {255, 127, 254, 2};
        for (size_t k = 0; k < 4; ++k) {
            const float along = 5.3f + 0.1f * float(k);
            const auto& g = glows[k];
            EXPECT_NEAR(g.position.x.to_host(), 0.6f * along, 1e-5f) << k;
            EXPECT_NEAR(g.position.y.to_host(), 0.8f * along, 1e-5f) << k;
            EXPECT_EQ(g.position.z.to_host(), 2.0f) << k;
            EXPECT_EQ(g.position.w, f(0));
            EXPECT_EQ(g.size, f(0.5f * float(k + 1))) << k;
            // The advanced phase cut to a whole number: 10.5 + 1 = 11.5 gives 11.
            EXPECT_EQ(g.phase, uint8_t(std::array<int, 4>{11, 21, 31, 41}[k])) << k;
            EXPECT_EQ(g.ints, (std::array<int32_t, 4>{53, 1, 2, 0}));
            EXPECT_EQ(g.hero, (std::array<Ps2Float, 3>{f(0), f(0), f(2)}));
            // Half strength at either end of the countdown and close to none in the middle. At 255
            // the weight is 0.5, which turns 0x80 into 0x40; at 127 it is about 0.002 and the
            // colour goes to 0.
            const float weight = std::abs(0.5f - float(255 - countdowns[k]) / 255.0f);
            EXPECT_EQ(g.colour, rgba_lerp_ps2(f(weight), 0, 0x80808080)) << k;
        }
        EXPECT_EQ(glows[0].colour, 0x40404040u) << "half way at a fresh countdown";
    }
}

TEST(Pulses, AHeroAtThePointAndRefusedGlows) {
    test::MobyRunLevel l = quiet_level();
    l.with_providers = true;
    // At the point itself, where the line from the hero has no direction. The glows then stay on
    // the point without the usual offsets, instead of getting a position from a division by zero.
    l.hero.position = {f(3), f(4), f(5), f(0)};
    // Makes the rig refuse each glow. The refusals are counted in the pool's own counter, while
    // the per-type count still rises and failed stays at 0.
    l.rig->particles.full = true;
    write_pulse(l, {{1, 2, 3, 4}, {0, 0, 0, 0}, {9, 9, 9, 9}, {1, 1, 1, 1}});
    ServicesContext ctx = l.context(5);
    pulse_glow_emit(ctx, 1, 8, {3, 4, 5}, 1.0f, true, 0, 0);
    const auto& glows = l.rig->particles.glows;
    ASSERT_EQ(glows.size(), 4u);
    for (const auto& g : glows) EXPECT_EQ(g.position, (Ps2Vec{f(3), f(4), f(5), f(0)}));
    EXPECT_EQ(l.game.particle_types.counts.at(59), 4u) << "counted though refused";
    EXPECT_EQ(l.game.particle_types.failed, 0u) << "a refused glow is not a failed spawn";
    EXPECT_EQ(l.particles->pool_full_count, 4u);
}

// The default routines make the four glows as type-59 particles: sprite 53,
// blend 1 (the alpha blend), 2 frames, not following the hero.
TEST(Pulses, TheDefaultRoutinesMakeTheGlows) {
    test::MobyRunLevel l = quiet_level();
    ServicesContext ctx = l.context(5);
    // Without the rig's routines the emitter falls back to its defaults, which need a real
    // particle pool in the context.
    ctx.routines = nullptr;
    ctx.particles = l.particles.get();
    write_pulse(l, {{1, 2, 3, 4}, {0, 0, 0, 0}, {9, 9, 9, 9}, {1, 1, 1, 1}});
    pulse_glow_emit(ctx, 1, 8, {0, 0, 0}, 1.0f, true, 0, 0);
    EXPECT_EQ(l.particles->created_count, 4u);
    EXPECT_EQ(l.particles->pool_full_count, 0u);
    EXPECT_EQ(l.game.particle_types.counts.at(59), 4u);
    // The pool was empty and four were created, so they occupy its first four entries.
    for (uint32_t k = 0; k < 4; ++k) {
        const Particle& p = l.particles->particles[k];
        EXPECT_EQ(p.type(), 59) << k;
        // The requested blend of 1 is stored in the particle as 68, so the two numbers must not be
        // compared directly.
        EXPECT_EQ(p.blend(), 68) << k;
        EXPECT_EQ(p.frames(), 2) << k;
        EXPECT_EQ(p.u32(48), 0u) << k;
    }
}

}  // namespace
}  // namespace qz::game
