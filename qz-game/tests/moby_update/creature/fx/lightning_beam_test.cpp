// The lightning beam: its draws, branch timers, sparks and the line it
// keeps between its two ends.
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

struct RecordingSparks final : BeamSparks {
    std::vector<BeamSpark> spawned;
    void spawn(ServicesContext&, const BeamSpark& s) override { spawned.push_back(s); }
};

using test::steps_between;

float distance(const V3f& a, const V3f& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct BeamRig {
    test::CreatureLevel level{1};
    ServicesContext ctx = level.ctx();
    BeamRecord beam;
    RecordingSparks sparks;
    V3f start{10, 10, 5}, aim{11, 10, 5}, end{30, 14, 6};
    BeamRig() {
        // The beam bends around the context's hero point, not the hero
        // record's position.
        ctx.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(5), {}};
        ctx.hero.position = {Ps2Float::from_host(-300), Ps2Float::from_host(200), Ps2Float::from_host(40), {}};
        ctx.hero.view_axis = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.0f), Ps2Float::from_host(1.0f)};
        ctx.seed = 0x5EED;
        beam.dirty = 1;
        beam_points_build(beam, start, end);
    }
    int update() {
        const uint32_t before = ctx.seed;
        lightning_beam_update(ctx, beam, sparks, start, aim, end);
        return steps_between(before, ctx.seed);
    }
};

TEST(LightningBeam, DrawCountsFollowTheBranchTimers) {
    BeamRig rig;
    // After the reset every timer is -1: all four branches are rebuilt.
    EXPECT_EQ(rig.update(), 122 - 4 * 7);
    EXPECT_EQ(rig.beam.branch_timer, (std::array<int16_t, 4>{8, 4, 8, 4}));
    EXPECT_EQ(rig.update(), 122);
    EXPECT_EQ(rig.beam.branch_timer, (std::array<int16_t, 4>{7, 3, 7, 3}));
    // A timer of 3 flickers at 2 and 1 and is rebuilt on the third update.
    rig.beam.branch_timer = {3, 9, 9, 9};
    EXPECT_EQ(rig.update(), 122);
    EXPECT_EQ(rig.update(), 122);
    EXPECT_EQ(rig.update(), 122 - 7);
    EXPECT_EQ(rig.beam.branch_timer[0], 8);
    // A timer of 0 is rebuilt at once.
    rig.beam.branch_timer = {9, 0, 9, 9};
    EXPECT_EQ(rig.update(), 122 - 7);
    EXPECT_EQ(rig.beam.branch_timer[1], 4);
}

TEST(LightningBeam, AFlickeringBranchFadesAboutItsPeak) {
    BeamRig rig;
    rig.update();
    rig.update();  // timers 7, 3, 7, 3
    // 1 - |t - m| / 15, times 32: t 7 m 4 and t 3 m 2.
    EXPECT_EQ(rig.beam.branch_alpha, (std::array<uint16_t, 4>{25, 29, 25, 29}));
    // Branches start at their base: 0 and 1 the start point, 2 and 3 the aim.
    EXPECT_EQ(rig.beam.branches[0][0], rig.start);
    EXPECT_EQ(rig.beam.branches[1][0], rig.start);
    EXPECT_EQ(rig.beam.branches[2][0], rig.aim);
    EXPECT_EQ(rig.beam.branches[3][0], rig.aim);
    // A flicker moves each point by at most 0.1 a lane more than the one before.
    const auto before = rig.beam.branches[0];
    rig.update();
    for (size_t k = 1; k < 5; ++k)
        for (size_t a = 0; a < 3; ++a) {
            const float was = before[k][a] - before[k - 1][a];
            const float now = rig.beam.branches[0][k][a] - rig.beam.branches[0][k - 1][a];
            EXPECT_LE(std::abs(now - was), 0.1f + 1e-5f) << k << " " << a;
        }
}

TEST(LightningBeam, TheLineRunsFromTheStartToNearTheEnd) {
    BeamRig rig;
    for (int t = 0; t < 30; ++t) {
        rig.update();
        EXPECT_EQ(rig.beam.start, rig.start);
        EXPECT_EQ(rig.beam.glow_start, rig.start);
        const float whole = distance(rig.start, rig.end);
        EXPECT_LT(distance(rig.beam.main_path[18], rig.end), whole / 4) << t;
        // The first step is about a twentieth of the way.
        EXPECT_LT(distance(rig.beam.main_path[0], rig.start), whole * 0.05f + 0.11f) << t;
        // The glow points beyond the middle mirror the side table.
        for (size_t p = 10; p <= 19; ++p) {
            const size_t q = 21 - p;
            const V3f& pt = rig.beam.main_path[p - 1];
            const V3f& side = rig.beam.side[q - 1];
            EXPECT_EQ(rig.beam.glow_path[p - 1][0], pt[0] + side[0]);
            EXPECT_EQ(rig.beam.glow_path[p - 1][2], (pt[2] + rig.beam.wave[q - 1]) + side[2]);
        }
        // Entries 10 and 11 of the tables are never written.
        EXPECT_EQ(rig.beam.side[9], (V3f{}));
        EXPECT_EQ(rig.beam.side[10], (V3f{}));
    }
}

// The branches bend about the context's hero point: moving it changes them,
// moving only the hero record's position does not.
TEST(LightningBeam, BranchesBendAboutTheContextsHeroPoint) {
    BeamRig plain, record_moved, point_moved;
    record_moved.ctx.hero.position = {Ps2Float::from_host(7), Ps2Float::from_host(-9), Ps2Float::from_host(1), {}};
    point_moved.ctx.view_position = {Ps2Float::from_host(20), Ps2Float::from_host(30), Ps2Float::from_host(9), {}};
    for (int t = 0; t < 3; ++t) {
        plain.update();
        record_moved.update();
        point_moved.update();
    }
    EXPECT_EQ(plain.beam.branches, record_moved.beam.branches);
    EXPECT_NE(plain.beam.branches, point_moved.beam.branches);
}

TEST(LightningBeam, AnAimOnTheStartGivesBranchesWithoutLength) {
    BeamRig rig;
    rig.aim = rig.start;
    rig.update();
    for (size_t b = 0; b < 4; ++b)
        for (const V3f& p : rig.beam.branches[b]) EXPECT_EQ(p, rig.start) << b;
}

TEST(LightningBeam, ColoursAndSparks) {
    for (uint8_t tint : {0, 1}) {
        SCOPED_TRACE(int(tint));
        BeamRig rig;
        rig.ctx.hero.beam_tint = tint;
        rig.level.game().frame_time_factor = Ps2Float::from_host(2.0f);
        rig.update();
        const uint32_t colour = tint != 0 ? fx_rgba(64, 32, 127, 0) : fx_rgba(32, 32, 127, 0);
        EXPECT_EQ(rig.beam.colour, colour);
        ASSERT_EQ(rig.sparks.spawned.size(), 3u);
        const BeamSpark& a = rig.sparks.spawned[0];
        const BeamSpark& b = rig.sparks.spawned[1];
        const BeamSpark& c = rig.sparks.spawned[2];
        EXPECT_EQ(a.colour, (colour & 0xFFFFFF) | 127u << 24);
        EXPECT_EQ(b.colour, fx_rgba(127, 127, 127, 48));
        EXPECT_EQ(c.colour, a.colour);
        EXPECT_EQ(a.life, 30);
        EXPECT_EQ(c.life, 24);
        EXPECT_EQ(b.spin, -a.spin);
        EXPECT_GE(std::abs(a.spin), 1);
        EXPECT_LE(std::abs(a.spin), 8);
        EXPECT_EQ(a.position, (std::array<float, 4>{10, 10, 5, 0}));
        EXPECT_EQ(c.position, (std::array<float, 4>{30, 14, 6, 0}));
        EXPECT_EQ(b.velocity, a.velocity);
        EXPECT_EQ(c.velocity, (V3f{}));
        EXPECT_EQ(b.size_a, a.size_b * 0.15f);
        EXPECT_GE(a.size_b, 0.2f);
        EXPECT_LT(a.size_b, 0.6f);
        EXPECT_GE(c.size_b, 0.15f);
        EXPECT_LT(c.size_b, 3.0f);
        // The spark leaves at 0.09 of the beam's turned direction.
        EXPECT_NEAR(std::hypot(a.velocity[0], a.velocity[1], a.velocity[2]), 0.09f, 1e-4f);
    }
}

// The particle system's sparks are type-53 puffs of the values the beam
// gives, in its order, with no draw of their own.
TEST(LightningBeam, TheParticleSparksArePuffsOfTheBeamsValues) {
    BeamRig recorded;
    recorded.update();
    BeamRig real;
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    real.ctx.particles = &ps;
    ParticleBeamSparks sparks;
    lightning_beam_update(real.ctx, real.beam, sparks, real.start, real.aim, real.end);
    EXPECT_EQ(real.ctx.seed, recorded.ctx.seed);
    ASSERT_EQ(recorded.sparks.spawned.size(), 3u);
    ASSERT_EQ(ps.live_count, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        const BeamSpark& s = recorded.sparks.spawned[i];
        const Particle& p = ps.particles[i];
        EXPECT_EQ(p.type(), 53) << i;
        EXPECT_EQ(p.f32(12).bits, ps2_mul(Ps2Float::from_host(s.size_a), Ps2Float::from_host(210000.0f)).bits) << i;
        EXPECT_EQ(p.f32(36).bits, ps2_mul(Ps2Float::from_host(s.size_b), Ps2Float::from_host(210000.0f)).bits) << i;
        EXPECT_EQ(p.u32(4), s.colour) << i;
        EXPECT_EQ(p.i16(40), s.life) << i;
        EXPECT_EQ(p.u8(42), static_cast<uint8_t>(s.spin)) << i;
        EXPECT_EQ(p.u8(8), 0) << i << ": spin mode 0";
        EXPECT_EQ(p.f32(16).to_host(), s.position[0]) << i;
        EXPECT_EQ(p.f32(44).to_host(), s.velocity[0]) << i;
        EXPECT_EQ(p.u32(56), 0u) << i << ": no gravity";
    }
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kBeamGoldens[] = {
    {"LightningBeam.TwoHeadlessRuns", 200, 0x316c47af4030e6ca,
     {0xa4811cc579faf9e4, 0xb5545a123e5c6dc6, 0x64efc308ab025b41, 0x11427fcc19db9497, 0x6fc7099d784f5b46}},
};

// 200 updates of a beam between two moving ends: two runs agree.
TEST(LightningBeam, TwoHeadlessRunsGiveTheSameDigests) {
    struct Run {
        std::unique_ptr<BeamRig> rig = std::make_unique<BeamRig>();
    };
    const auto build = [] { return Run{}; };
    const auto tick = [](Run& r, uint64_t t) {
        r.rig->end = {30.0f + 0.05f * float(t), 14, 6};
        if (t % 50 == 0) {
            r.rig->beam.dirty = 1;
            beam_points_build(r.rig->beam, r.rig->start, r.rig->end);
        }
        r.rig->update();
    };
    const auto digest = [](Digest& d, const Run& r) {
        const BeamRecord& b = r.rig->beam;
        d.add(b.start, b.main_path, b.glow_path, b.jitter, b.side, b.wave, b.phase, b.branch_timer, b.branch_alpha,
              b.colour, r.rig->ctx.seed, static_cast<uint64_t>(r.rig->sparks.spawned.size()));
        for (const auto& branch : b.branches) d.add(branch);
    };
    const auto pinned = test::run_headless(build, tick, digest, 200);
    EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, digest, 200)));
    EXPECT_TRUE(test::matches_golden(kBeamGoldens, "LightningBeam.TwoHeadlessRuns", pinned));
}

}  // namespace
}  // namespace qz::game
