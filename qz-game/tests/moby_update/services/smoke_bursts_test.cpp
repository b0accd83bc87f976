// Type 44 through the services context and the two ring bursts: the counts
// and draws with and without a particle system, and every puff and spark of
// a burst against a plain model of the ring written here.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float bk(float v) { return Ps2Float::from_host(v); }
// Comparing bits also catches a difference between 0 and -0, which a float comparison lets
// through.
uint32_t burst_bits(float v) { return std::bit_cast<uint32_t>(v); }

// Takes every spark and answers as the real spawn would on success: one
// generator step.
struct RecordingRingSparks final : RingBurstSparks {
    std::vector<RingSpark> sparks;
    bool spawn_particle_type21(ServicesContext& ctx, const RingSpark& spark) override {
        sparks.push_back(spark);
        // The model in ring_plain_burst takes the same single step after each spark. Without it
        // the draws of the next spark would no longer line up.
        rand_next(ctx.seed);
        return true;
    }
};

// The rig holds a pointer to its own spark recorder through its routines, so it must stay where it
// was built: a copy would still point at the first rig's recorder.
struct BurstRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    RecordingRingSparks sparks;
    MobyRoutines routines;
    BurstRig() {
        *level.particles = particle_system_new(std::nullopt, {});
        // A copy, so that setting the recorder leaves the level's own routines as they were. One
        // test below goes back to those.
        routines = level.rig->routines;
        routines.ring_sparks = &sparks;
        // The burst tests start their model from this same seed.
        level.seed = 0xC0FFEE;
        // Moby 2 stands turned a quarter about z: its first row is y, its
        // third (up) row z with a fourth word of 0.75.
        std::array<Ps2Float, 16>& m = level.table.records[2].matrix;
        // Clears the matrix first, so the words not set below are zero. Rows are four words long:
        // the first starts at 0 and the third at 8.
        m = {};
        m[1] = bk(2.0f);
        m[4] = bk(-1.0f);
        m[10] = bk(1.0f);
        m[11] = bk(0.75f);
        m[15] = ps2::kOne;
    }
    // Built on the level's context with the routines swapped. Draws through the context show up in
    // level.seed, which is how the tests count generator steps.
    ServicesContext context() {
        ServicesContext ctx = level.context(1);
        ctx.routines = &routines;
        return ctx;
    }
};

Type44Params some_type44_puff() {
    Type44Params p;
    p.size = bk(1000.0f);
    p.frames = 20;
    p.colour = 0x112233;
    // An alpha of 60 is 0x3C, and it ends up above the colour: the particle's word 4 reads
    // 0x3C112233.
    p.alpha = 60;
    return p;
}

TEST(SpawnParticleType44, CountsAndDrawsAsTheServicesDo) {
    struct Case {
        const char* name;
        bool system;
        bool full;
        bool result;
        uint32_t steps;
        uint64_t failed;
    };
    // Without a particle system the spawn still reports success and takes its step, so game code
    // goes on as if the puff existed. Only the full pool is a failure, and it leaves the generator
    // alone.
    const Case cases[] = {
        {"a puff made: one step for its angle", true, false, true, 1, 0},
        {"no particle system: one step, success", false, false, true, 1, 0},
        {"a full pool: no step, a failed spawn", true, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        BurstRig rig;
        rig.level.with_providers = c.system;
        if (c.full)
            for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(*rig.level.particles, 3);
        // Starts from 5 so the check for 6 shows one added to an existing count, also when the
        // spawn fails.
        rig.level.game.particle_types.counts[44] = 5;
        ServicesContext ctx = rig.context();
        if (!c.system) ctx.particles = nullptr;
        EXPECT_EQ(spawn_particle_type44(ctx, some_type44_puff()), c.result) << c.name;
        EXPECT_EQ(rig.level.seed, rand_steps(0xC0FFEE, static_cast<int>(c.steps))) << c.name;
        EXPECT_EQ(rig.level.game.particle_types.counts[44], 6u) << c.name;
        EXPECT_EQ(rig.level.game.particle_types.failed, c.failed) << c.name;
    }
}

TEST(SpawnParticleType44, TheAngleIsTheFieldModTwoHundredFiftyFive) {
    BurstRig rig;
    ServicesContext ctx = rig.context();
    // Seeds whose next field is 254, 255 and 32767 in turn.
    for (uint32_t field : {254u, 255u, 32767u, 0u}) {
        // Tries seeds from 0 upward until the next step yields the wanted 15-bit field. This
        // avoids having to invert the generator.
        uint32_t seed = 0;
        while (rand_field15(rand_step(seed)) != field) ++seed;
        rig.level.seed = seed;
        ASSERT_TRUE(spawn_particle_type44(ctx, some_type44_puff()));
        // Nothing is released between the spawns, so the highest used slot is the newest puff.
        const uint32_t slot = static_cast<uint32_t>(rig.level.particles->highest_used);
        // The divisor is 255 and not 256: 254 stays 254, 255 wraps to 0, and 32767 gives 32767 -
        // 128 * 255 = 127.
        EXPECT_EQ(rig.level.particles->particles[slot].u8(8), field % 255) << field;
        EXPECT_EQ(rig.level.particles->particles[slot].u32(4), 0x3C112233u) << field;
    }
}

// ---- The ring written plainly ------------------------------------------------

using RingV3 = std::array<float, 3>;

// Scales to length 1. A zero vector comes back as zero and not as NaN, which the tests with zeroed
// matrix rows depend on.
RingV3 ring_plain_normal(RingV3 v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return {0, 0, 0};
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Rotates v about the unit axis k by a radians, using Rodrigues' formula. With k = (0, 1, 0), v =
// (0, 0, 1) and a quarter turn, the cross product term gives about (1, 0, 0).
RingV3 ring_plain_turn(RingV3 v, RingV3 k, float a) {
    // The zero axis has to be caught: the formula would otherwise leave v * cos(a), which shrinks
    // the vector and turns it round past a quarter turn.
    if (std::fabs(a) < 0.00001f || (k[0] == 0 && k[1] == 0 && k[2] == 0)) return v;
    const float c = std::cos(a), s = std::sin(a);
    const float kv = (k[0] * v[0] + k[1] * v[1] + k[2] * v[2]) * (1.0f - c);
    return {v[0] * c + (k[1] * v[2] - k[2] * v[1]) * s + k[0] * kv,
            v[1] * c + (k[2] * v[0] - k[0] * v[2]) * s + k[1] * kv,
            v[2] * c + (k[0] * v[1] - k[1] * v[0]) * s + k[2] * kv};
}

// What the model expects of one puff. The spin is signed here, and the particle keeps it as a
// byte.
struct PlainRingPuff {
    RingV3 velocity;
    int32_t frames, spin;
    uint8_t angle;
};
// The velocity has a fourth word, which is not drawn but taken from the matrix and the offset.
struct PlainRingSpark {
    std::array<float, 4> velocity;
    int32_t frames;
};
struct PlainRingBurst {
    std::vector<PlainRingPuff> puffs;
    std::vector<PlainRingSpark> sparks;
};

// Draws a whole number from lo to hi, both included, after one generator step. For 30 to 90 there
// are 61 values, so a field of 60 gives 90 and a field of 61 gives 30 again.
int32_t ring_plain_range(uint32_t& seed, int32_t lo, int32_t hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<int32_t>(((seed >> 16) & 0x7FFF) % static_cast<uint32_t>(hi - lo + 1));
}

PlainRingBurst ring_plain_burst(uint32_t& seed, RingV3 first_row, RingV3 third_row, float third_w,
                                const Type44BurstOffset* offset) {
    PlainRingBurst out;
    // Only the axis is scaled to length 1 beforehand. The third row is turned as it stands and
    // scaled afterwards, in velocity below.
    const RingV3 axis = ring_plain_normal(first_row);
    // Three situations matter: no offset at all (the second routine), an offset with its flag
    // clear, and one with its flag set. Only the last adds anything to the velocity.
    const bool on = offset != nullptr && offset->flag != 0;
    auto plus = [&](RingV3 v) {
        if (on)
            for (int k = 0; k < 3; ++k) v[k] = v[k] + offset->velocity[k].to_host();
        return v;
    };
    auto velocity = [&](float angle) {
        const RingV3 d = ring_plain_normal(ring_plain_turn(third_row, axis, angle));
        // The speed is drawn here, after the caller has drawn its angle, and the offset is added
        // after scaling. Moving this draw would shift the values that follow it.
        const float speed = ps2_rand_float(seed, bk(0.05f), bk(0.1f)).to_host();
        return plus({d[0] * speed, d[1] * speed, d[2] * speed});
    };
    for (int i = 0; i < 24; ++i) {
        // 24 steps of 0.2617994 make a full turn. The random part reaches at most half a step
        // either way, so neighbouring puffs do not change places.
        const float a = float(i) * 0.2617994f + ps2_rand_signed(seed, ps2::kZero, bk(0.1308997f)).to_host();
        PlainRingPuff p;
        p.velocity = velocity(a);
        seed = seed * 1103515245u + 12345u;
        // The low two bits of the field: a spin from 0 to 3.
        const int32_t m = static_cast<int32_t>((seed >> 16) & 3);
        seed = seed * 1103515245u + 12345u;
        // The sign has its own generator step, taken even when m is 0, so the number of draws per
        // puff does not depend on the values drawn.
        p.spin = (seed & 0x10000) ? -m : m;
        p.frames = ring_plain_range(seed, 30, 90);
        seed = seed * 1103515245u + 12345u;
        p.angle = static_cast<uint8_t>(((seed >> 16) & 0x7FFF) % 255);
        out.puffs.push_back(p);
    }
    for (int i = 0; i < 6; ++i) {
        // Six steps of 1.0471976 make a full turn. Unlike the puffs, the sparks are moved forward
        // only, by up to 0.7853982.
        const float a = float(i) * 1.0471976f + ps2_rand_float(seed, ps2::kZero, bk(0.7853982f)).to_host();
        PlainRingSpark s;
        const RingV3 v = velocity(a);
        s.frames = ring_plain_range(seed, 20, 60);
        // The fourth word is 0 for the second routine and the third row's own word when the flag
        // is clear. With the flag set the offset is added, as in 0.75 + 2 = 2.75.
        const float w = offset == nullptr ? 0.0f : on ? third_w + offset->fourth.to_host() : third_w;
        s.velocity = {v[0], v[1], v[2], w};
        seed = seed * 1103515245u + 12345u;  // the fake's spark step
        out.sparks.push_back(s);
    }
    return out;
}

void expect_ring_burst(const BurstRig& rig, const PlainRingBurst& want, const char* name) {
    const ParticleSystem& ps = *rig.level.particles;
    // A failed ASSERT leaves this function but not the test that called it, so the caller's checks
    // on seed and counts still run.
    ASSERT_EQ(ps.live_count, 24) << name;
    for (uint32_t i = 0; i < 24; ++i) {
        // The pool starts empty and nothing is released, so slot i holds the puff that was spawned
        // as number i.
        const Particle& p = ps.particles[i];
        const PlainRingPuff& w = want.puffs[i];
        ASSERT_EQ(p.type(), 44) << name << " " << i;
        for (uint32_t k = 0; k < 3; ++k)
            ASSERT_EQ(p.f32(32 + 4 * k).bits, burst_bits(w.velocity[k])) << name << " puff " << i << " axis " << k;
        ASSERT_EQ(p.frames(), w.frames) << name << " " << i;
        // The life is stored a second time at 60, and both copies start out equal.
        ASSERT_EQ(p.i16(60), w.frames) << name << " " << i;
        // A negative spin wraps into the byte: -3 is stored as 253.
        ASSERT_EQ(p.u8(48), static_cast<uint8_t>(w.spin)) << name << " " << i;
        ASSERT_EQ(p.u8(8), w.angle) << name << " " << i;
        // White with an alpha of 30 (0x1E) in the top byte.
        ASSERT_EQ(p.u32(4), 0x1EFFFFFFu) << name << " " << i;
        ASSERT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{bk(4), bk(5), bk(6)})) << name << " " << i;
        ASSERT_EQ(p.f32(12).bits, burst_bits(60000.0f)) << name;
        ASSERT_EQ(p.f32(28).bits, burst_bits(0.85f)) << name;
        ASSERT_EQ(p.f32(44).bits, burst_bits(-0.001f)) << name;
        ASSERT_EQ(p.f32(52).bits, burst_bits(3000.0f)) << name;
        ASSERT_EQ(p.f32(56).bits, burst_bits(0.85f - 1.0f + 1.0f)) << name;
        ASSERT_EQ(p.i16(62), 30) << name;
    }
    ASSERT_EQ(rig.sparks.sparks.size(), 6u) << name;
    for (uint32_t i = 0; i < 6; ++i) {
        const RingSpark& s = rig.sparks.sparks[i];
        const PlainRingSpark& w = want.sparks[i];
        EXPECT_EQ(s.size.bits, burst_bits(10000.0f)) << name;
        // The position is passed with a fourth word of 0, whatever the velocity's fourth word is.
        EXPECT_EQ(s.position, (Ps2Vec{bk(4), bk(5), bk(6), ps2::kZero})) << name;
        EXPECT_EQ(s.velocity.x.bits, burst_bits(w.velocity[0])) << name << " spark " << i;
        EXPECT_EQ(s.velocity.y.bits, burst_bits(w.velocity[1])) << name << " spark " << i;
        EXPECT_EQ(s.velocity.z.bits, burst_bits(w.velocity[2])) << name << " spark " << i;
        EXPECT_EQ(s.velocity.w.bits, burst_bits(w.velocity[3])) << name << " spark " << i;
        EXPECT_EQ(s.frames, w.frames) << name << " spark " << i;
        EXPECT_EQ(s.colour_a, 0x4F007FFFu) << name;
        EXPECT_EQ(s.colour_b, 0x1FFFFFFFu) << name;
        EXPECT_EQ(s.children, 1) << name;
    }
}

TEST(SmokeRingBursts, EveryPuffAndSparkAgainstThePlainRing) {
    Type44BurstOffset with;
    with.flag = 1;
    with.velocity = {bk(0.5f), bk(-0.25f), bk(0.125f)};
    with.fourth = bk(2.0f);
    // Keeps the nonzero velocity and fourth word and clears just the flag, so a routine that
    // ignores the flag fails here.
    Type44BurstOffset unset = with;
    unset.flag = 0;
    struct Case {
        const char* name;
        const Type44BurstOffset* offset;  // none: the second routine
        bool skewed;                      // a moby turned about no axis of the world
    };
    const Case cases[] = {{"the offset set", &with, false},
                          {"the offset unset", &unset, false},
                          {"burst2", nullptr, false},
                          {"a skewed moby", &with, true},
                          {"a skewed moby, burst2", nullptr, true}};
    for (const Case& c : cases) {
        BurstRig rig;
        // These repeat the rows BurstRig writes into moby 2's matrix. A change there has to be
        // made here too.
        RingV3 first = {0, 2, 0}, third = {0, 0, 1};
        float third_w = 0.75f;
        if (c.skewed) {
            first = {1.0f, 2.0f, -2.0f};
            third = {0.3f, -0.5f, 0.8f};
            third_w = -1.5f;
            std::array<Ps2Float, 16>& m = rig.level.table.records[2].matrix;
            // Replaces the first and third rows. The model takes nothing from the second, so it
            // keeps its old values and is no longer at right angles to the others.
            for (size_t i = 0; i < 3; ++i) {
                m[i] = bk(first[i]);
                m[8 + i] = bk(third[i]);
            }
            m[11] = bk(third_w);
        }
        ServicesContext ctx = rig.context();
        // A null offset stands for the routine that takes none.
        if (c.offset != nullptr) spawn_particle_type44_burst(ctx, 2, {bk(4), bk(5), bk(6)}, *c.offset);
        else spawn_particle_type44_burst2(ctx, 2, {bk(4), bk(5), bk(6)});
        // The model runs on its own seed from the same start and leaves it advanced. Equal seeds
        // at the end show that both sides took the same number of steps.
        uint32_t seed = 0xC0FFEE;
        const PlainRingBurst want = ring_plain_burst(seed, first, third, third_w, c.offset);
        expect_ring_burst(rig, want, c.name);
        EXPECT_EQ(rig.level.seed, seed) << c.name;
        EXPECT_EQ(rig.level.game.particle_types.counts[44], 24u) << c.name;
    }
}

TEST(SmokeRingBursts, TheRingTurnsAboutTheFirstRow) {
    BurstRig rig;
    ServicesContext ctx = rig.context();
    spawn_particle_type44_burst2(ctx, 2, {bk(4), bk(5), bk(6)});
    // About y, the up row swings through x and z: the puffs' y stays 0 and
    // their directions go round the ring, a quarter turn after six.
    const ParticleSystem& ps = *rig.level.particles;
    // The axis is y and the up row is z, so a turn mixes z and x and never brings in y.
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(std::fabs(ps.particles[i].f32(36).to_host()), 0.0f) << i;
    // Puff 6 has a base angle of 6 * 0.2617994, a quarter turn, and is at most 0.1309 away from
    // it. There x is at least about 7.6 times z, so the factor of 5 leaves room.
    const float x6 = ps.particles[6].f32(32).to_host(), z6 = ps.particles[6].f32(40).to_host();
    EXPECT_GT(std::fabs(x6), 5.0f * std::fabs(z6)) << "near a quarter turn the direction is mostly along x";
    // The first puff is at most 0.1309 off the up row, and the cosine of that is about 0.991. With
    // a speed of at least 0.05 its z stays above 0.049.
    EXPECT_GT(ps.particles[0].f32(40).to_host(), 0.04f) << "the first puff leaves along the up row";
}

TEST(SmokeRingBursts, AZeroFirstRowSendsEveryPuffAlongTheThirdRow) {
    BurstRig rig;
    std::array<Ps2Float, 16>& m = rig.level.table.records[2].matrix;
    // With no axis to turn about, the angle has no effect and each direction is the third row,
    // scaled to length 1.
    m[0] = m[1] = m[2] = ps2::kZero;
    m[8] = bk(3.0f);
    m[10] = bk(4.0f);
    ServicesContext ctx = rig.context();
    spawn_particle_type44_burst2(ctx, 2, {bk(4), bk(5), bk(6)});
    const ParticleSystem& ps = *rig.level.particles;
    for (uint32_t i = 0; i < 24; ++i) {
        const float x = ps.particles[i].f32(32).to_host(), y = ps.particles[i].f32(36).to_host(),
                    z = ps.particles[i].f32(40).to_host();
        EXPECT_EQ(y, 0.0f) << i;
        EXPECT_GT(x, 0.0f) << i;
        // The third row is (3, 0, 4), so each direction is (0.6, 0, 0.8). The random speed cancels
        // out in the ratio and leaves 4 / 3.
        EXPECT_NEAR(z / x, 4.0f / 3.0f, 1e-5) << i;
    }
    for (const RingSpark& s : rig.sparks.sparks)
        EXPECT_NEAR(s.velocity.z.to_host() / s.velocity.x.to_host(), 4.0f / 3.0f, 1e-5);
}

TEST(SmokeRingBursts, AZeroThirdRowGivesStillPuffs) {
    BurstRig rig;
    std::array<Ps2Float, 16>& m = rig.level.table.records[2].matrix;
    // Turning a zero vector leaves it zero, and normalising it must do so too. The drawn speed
    // then multiplies zero, and this routine adds no offset.
    m[8] = m[9] = m[10] = ps2::kZero;
    ServicesContext ctx = rig.context();
    spawn_particle_type44_burst2(ctx, 2, {bk(4), bk(5), bk(6)});
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(rig.level.particles->particles[i].vec3_at(32), (std::array<Ps2Float, 3>{})) << i;
}

TEST(SmokeRingBursts, WithoutAParticleSystemTheDrawsAreTheSame) {
    BurstRig with, without;
    without.level.with_providers = false;
    ServicesContext a = with.context();
    ServicesContext b = without.context();
    // The context's pool is cleared as well as the level's providers, so the burst runs with
    // nothing to fill.
    b.particles = nullptr;
    spawn_particle_type44_burst2(a, 2, {bk(4), bk(5), bk(6)});
    spawn_particle_type44_burst2(b, 2, {bk(4), bk(5), bk(6)});
    // Each puff takes the same steps with or without a pool, so a game without particles keeps the
    // same random sequence.
    EXPECT_EQ(with.level.seed, without.level.seed);
    EXPECT_EQ(without.level.game.particle_types.counts[44], 24u);
}

TEST(SmokeRingBursts, AnEmptyFrameRangeStopsTheProgram) {
    BurstRig rig;
    // At a frame scale of -1/60, 30 frames scale to 0 and 90 to -1.
    rig.level.game.frame_time_factor = bk(-0.016666668f);
    ServicesContext ctx = rig.context();
    // The limits become 30 * -1/60 = -0.5 and 90 * -1/60 = -1.5, cut to 0 and -1. The range then
    // has -1 - 0 + 1 = 0 values, and the remainder by zero ends the program. The text is a regular
    // expression, hence the escaped brackets.
    EXPECT_DEATH(spawn_particle_type44_burst2(ctx, 2, {bk(4), bk(5), bk(6)}),
                 "rand_range: division by zero \\(break 7 on the PS2\\)");
}

// The ring bursts' sparks are the services' type-21 spawn with the spark's
// fields: the same answer, generator steps, counts and particle bytes as the
// spawn called by hand.
TEST(ServicesRingBurstSparks, LayEachSparkAsTheTypeTwentyOneSpawn) {
    struct Case {
        const char* name;
        int32_t frames;
        bool system;
    };
    const Case cases[] = {
        {"no frames: nothing", 0, true},
        {"no particle system: counted, one step", 12, false},
        {"a system: a live spark", 12, true},
    };
    for (const Case& c : cases) {
        RingSpark spark;
        spark.size = Ps2Float(0.25f);
        spark.position = {Ps2Float(1.0f), Ps2Float(2.0f), Ps2Float(3.0f), Ps2Float(0.0f)};
        spark.velocity = {Ps2Float(0.5f), Ps2Float(-0.25f), Ps2Float(0.125f), Ps2Float(0.0f)};
        spark.colour_a = 0x80402010u;
        spark.colour_b = 0x10204080u;
        spark.frames = c.frames;
        spark.children = 3;
        // Two rigs with the same seed: one goes through the spark object, the other through the
        // direct call, and they must end up alike.
        BurstRig laid, by_hand;
        ServicesContext a = laid.context(), b = by_hand.context();
        if (!c.system) a.particles = b.particles = nullptr;
        // The real spark object is called directly here, so the rig's recorder takes no part.
        ServicesRingBurstSparks sparks;
        const bool got = sparks.spawn_particle_type21(a, spark);
        const bool want = spawn_particle_type21(b, spark.size, spark.position, spark.velocity, spark.colour_a,
                                                spark.colour_b, spark.frames, 3);
        EXPECT_EQ(got, want) << c.name;
        // Only a spark with no frames is refused. Without a particle system the answer is still
        // true.
        EXPECT_EQ(got, c.frames != 0) << c.name;
        EXPECT_EQ(laid.level.seed, by_hand.level.seed) << c.name;
        EXPECT_EQ(laid.level.game.particle_types.counts, by_hand.level.game.particle_types.counts) << c.name;
        EXPECT_EQ(laid.level.game.particle_types.failed, by_hand.level.game.particle_types.failed) << c.name;
        if (c.system) {
            EXPECT_EQ(laid.level.particles->live_count, c.frames != 0 ? 1 : 0) << c.name;
            // Compares the whole record, so a field passed in the wrong place shows up even if no
            // other check names it.
            EXPECT_EQ(at(laid.level.particles->particles, 0).bytes, at(by_hand.level.particles->particles, 0).bytes)
                << c.name;
        }
    }
    BurstRig rig;
    ServicesContext ctx = rig.context();
    // Goes back to the level's own routines, which have no recorder set, to see what the lookup
    // falls back to.
    ctx.routines = &rig.level.rig->routines;
    EXPECT_NE(dynamic_cast<ServicesRingBurstSparks*>(&ring_burst_sparks(ctx)), nullptr) << "none set: the services' own";
}

// The creature effects' counted type-22 and type-34 spawns now make the
// pool's own particles.
TEST(GameCreatureNeighbours, TypesTwentyTwoAndThirtyFourSpawnThePoolsParticles) {
    BurstRig rig;
    ServicesContext ctx = rig.context();
    // With no creature routines set, the two spawns below must make pool particles by themselves.
    ASSERT_EQ(ctx.routines->creature, nullptr);

    Type22Request dust;
    // In order: position and its fourth word, velocity and its fourth word, size, two colours and
    // the life of 25 frames.
    dust.words = {bk(1).bits, bk(2).bits, bk(3).bits, bk(1).bits, bk(0.1f).bits, bk(0.2f).bits, bk(0.3f).bits, 0,
                  bk(500.0f).bits, 0x11223344u, 0x55667788u, 25};
    EXPECT_TRUE(spawn_particle_type22(ctx, dust));
    EXPECT_EQ(rig.level.seed, rand_step(0xC0FFEE));
    const Particle& puff = rig.level.particles->particles[0];
    EXPECT_EQ(puff.type(), 22);
    // This type keeps the low byte of the new seed as its angle, where type 44 takes the field
    // modulo 255.
    EXPECT_EQ(puff.u8(8), rand_step(0xC0FFEE) & 0xFF);
    EXPECT_EQ(puff.u32(48), 0x11223344u);
    EXPECT_EQ(puff.u32(52), 0x55667788u);
    EXPECT_EQ(puff.frames(), 25);
    // The size is stored at a fifth of the request: 0.2 * 500 = 100.
    EXPECT_EQ(puff.f32(12).bits, burst_bits(0.2f * 500.0f));
    EXPECT_EQ(puff.vec3_at(32), (std::array<Ps2Float, 3>{bk(0.1f), bk(0.2f), bk(0.3f)}));

    uint32_t drawn = rig.level.seed;
    SparkParams params;
    // Draws the parameters from a copy of the seed first. The spawn then has to draw the same ones
    // from the real seed, which gives the expected values for the checks below.
    random_spark_params(params, drawn);
    EXPECT_TRUE(spawn_particle_type34(ctx, bk(2.0f), bk(5.0f), {bk(7), bk(8), bk(9), bk(1)},
                                      {bk(0.01f), bk(0.02f), bk(0.03f), bk(0)}));
    EXPECT_EQ(rig.level.seed, drawn) << "the six draws of the parameters, none of the spawn";
    const Particle& swirl = rig.level.particles->particles[1];
    EXPECT_EQ(swirl.type(), 34);
    // The shade is stored less 128 and wraps into a byte, so a shade of 100 would be kept as 228.
    EXPECT_EQ(swirl.u8(8), static_cast<uint8_t>(params.shade - 128));
    EXPECT_EQ(swirl.frames(), params.life);
    // The first argument multiplies the drawn size, while the second, 5, is stored unchanged at
    // 48.
    EXPECT_EQ(swirl.f32(44).bits, burst_bits(2.0f * params.size.to_host()));
    EXPECT_EQ(swirl.f32(48), bk(5.0f));
    EXPECT_EQ(swirl.f32(52), params.angle);
    EXPECT_EQ(swirl.f32(56), params.turn);
    EXPECT_EQ(swirl.f32(60), params.rate);
    EXPECT_EQ(swirl.vec3_at(32), (std::array<Ps2Float, 3>{bk(0.01f), bk(0.02f), bk(0.03f)}));
    EXPECT_EQ(rig.level.game.particle_types.failed, 0u);

    // A full pool: both refused and counted as failed.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(*rig.level.particles, 3);
    EXPECT_FALSE(spawn_particle_type22(ctx, dust));
    EXPECT_FALSE(spawn_particle_type34(ctx, bk(2.0f), bk(5.0f), {}, {}));
    EXPECT_EQ(rig.level.game.particle_types.failed, 2u);
}

}  // namespace
}  // namespace qz::game
