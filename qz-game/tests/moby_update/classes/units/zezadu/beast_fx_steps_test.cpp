// The swamp beast's scheduled effect steps: the fire line's sway, its end on
// the ground or in the air, its fires (one at the end, four more along the
// trail after a second hit in a row, their lives and the draws they take);
// the beam's ring centre and end, its hit on what it meets first or on what
// lies at its end; the frame hook's choice by address; and a headless run
// whose steps come from queued calls.
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/type58.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kStepBeast = 1, kStepTarget = 2;
constexpr uint16_t kBeamRecord = 520, kFireRecord = 522;

// The beast raised to z 12 over the floor (z 8), the particle system in
// place and the built hooks serving the queued calls.
struct StepRig : test::SwampArena {
    ParticleSystem particles;
    explicit StepRig(bool with_particles = true) {
        run.install(ctx, nullptr);
        run.routines.unit_hooks = &default_unit_hooks();
        ctx.particles = with_particles ? &particles : nullptr;
        beast(kStepBeast);
        moby(kStepBeast).position.z = ch::w(12.0f);
        ctx.seed = 0x1234567u;
        ctx.frame = 0;
    }
    std::array<float, 3> joint2() {
        const HostVec4 j = moby_joint_world(ctx, kStepBeast, 2);
        return {j[0], j[1], j[2]};
    }
    void aim(float x, float y, float z) { ch::set_pvar_vec(ctx.table, kStepBeast, 320, {x, y, z, 1}); }
    std::vector<const Particle*> fires() const {
        std::vector<const Particle*> out;
        for (uint32_t i = 0; i < kParticlePoolSize; ++i)
            if ((particles.in_use[i / 8] >> (i % 8) & 1u) != 0 && particles.particles[i].u8(0) == 58)
                out.push_back(&particles.particles[i]);
        return out;
    }
    uint64_t fire_count() { return game().particle_types.counts.contains(58) ? game().particle_types.counts[58] : 0; }
};

// The sway of the aim, in double precision: sin of the wrapped angle
// cos(frame / 11 wrapped) x pi/2 + frame / 10.
double sway_model(uint64_t frame) {
    const double pi = 3.14159265358979, t = static_cast<double>(frame);
    const auto wrap = [&](double x) { return std::remainder(x, 2 * pi); };
    return host::sin_f64(wrap(host::cos_f64(wrap(t / 11.0)) * pi / 2 + t / 10.0));
}

std::array<float, 3> fire_at(const Particle& p) {
    return {std::bit_cast<float>(p.u32(16)), std::bit_cast<float>(p.u32(20)), std::bit_cast<float>(p.u32(24))};
}

TEST(SwampBeastFireLine, AimedIntoTheAirItEndsThirtyBeyondTheSwayedAim) {
    for (const uint64_t frame : {0u, 7u, 33u, 250u}) {
        StepRig r;
        r.ctx.frame = frame;
        r.aim(124, 120, 20);
        ch::set_pvar_f32(r.ctx.table, kStepBeast, 348, 1.0f);
        const uint32_t seed = r.ctx.seed;
        zezadu_beast_fx_fire_line_step(r.ctx, kStepBeast);
        const BeastFxBlock& fx = r.game().beast_effects;
        const auto j = r.joint2();
        EXPECT_EQ(fx.fire_start.x.to_host(), j[0]) << frame;
        EXPECT_EQ(fx.fire_start.z.to_host(), j[2]) << frame;
        // The end lies 30 beyond the swayed aim, on the line from the mouth.
        const double ax = 124.0 + sway_model(frame), ay = 120, az = 20;
        const double dx = ax - j[0], dy = ay - j[1], dz = az - j[2];
        const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(fx.fire_end.x.to_host(), ax + 30 * dx / n, 2e-3) << frame;
        EXPECT_NEAR(fx.fire_end.y.to_host(), ay + 30 * dy / n, 2e-3) << frame;
        EXPECT_NEAR(fx.fire_end.z.to_host(), az + 30 * dz / n, 2e-3) << frame;
        // Nothing met: no fire, no draw, and the next hit starts no trail.
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kStepBeast, 348), 0.0f) << frame;
        EXPECT_EQ(r.ctx.seed, seed) << frame;
        EXPECT_TRUE(r.fires().empty()) << frame;
        EXPECT_EQ(r.fire_count(), 0u) << frame;
    }
}

TEST(SwampBeastFireLine, HitsBurnAtTheEndAndAlongTheTrail) {
    struct Case {
        const char* what;
        bool particles;
        bool hit_before;
        size_t fires;
        int steps;  // sequence steps the step takes
    };
    const Case cases[] = {
        {"first hit", true, false, 1, 3 + 2},
        // The end, then the trail: fixed lives (two spawn draws each) but the
        // third, whose lives are drawn.
        {"second hit in a row", true, true, 5, 3 + 2 + 2 + 2 + (3 + 2) + 2},
        {"first hit, no particle system", false, false, 0, 3},
        {"second hit, no particle system", false, true, 0, 3 + 3},
    };
    for (const Case& c : cases) {
        StepRig r(c.particles);
        r.aim(130, 120, 9);
        const std::array<float, 3> prev = {121.0f, 119.0f, 8.0f};
        ch::set_pvar_vec(r.ctx.table, kStepBeast, 336, {prev[0], prev[1], prev[2], c.hit_before ? 1.0f : 0.0f});
        const uint32_t seed = r.ctx.seed;
        zezadu_beast_fx_fire_line_step(r.ctx, kStepBeast);
        const BeastFxBlock& fx = r.game().beast_effects;
        // The line met the floor.
        const std::array<float, 3> end = {fx.fire_end.x.to_host(), fx.fire_end.y.to_host(), fx.fire_end.z.to_host()};
        EXPECT_NEAR(end[2], 8.0f, 1e-3f) << c.what;
        EXPECT_GT(end[0], 130.0f) << c.what;
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.steps) << c.what;
        EXPECT_EQ(r.fire_count(), c.hit_before ? 5u : 1u) << c.what;
        EXPECT_EQ(r.game().particle_types.failed, 0u) << c.what;
        // The end is kept for the next step.
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kStepBeast, 336), (ch::Vec4{end[0], end[1], end[2], 1.0f})) << c.what;
        const auto fires = r.fires();
        ASSERT_EQ(fires.size(), c.fires) << c.what;
        if (fires.empty()) continue;
        // Each fire a single-drop spray of the beast, with its lives: the
        // end's and the third trail fire's drawn, the others fixed.
        for (size_t i = 0; i < fires.size(); ++i) {
            const Particle& p = *fires[i];
            EXPECT_EQ(p.u32(spray58::kWordA), 0x3f800000u) << c.what << i;
            EXPECT_EQ(p.u32(spray58::kWordB), kStepBeast + 1) << c.what << i;
            EXPECT_EQ(p.u8(spray58::kDrops), 1) << c.what << i;
            const bool drawn = i == 0 || i == 3;
            EXPECT_EQ(p.u8(spray58::kMode), drawn ? 0 : 1) << c.what << i;
            if (drawn) {
                EXPECT_GE(p.u8(spray58::kFlash), 45) << i;
                EXPECT_LE(p.u8(spray58::kFlash), 46) << i;
                EXPECT_GE(p.u8(spray58::kEmitter), 55) << i;
                EXPECT_LE(p.u8(spray58::kEmitter), 62) << i;
                EXPECT_GE(p.u8(spray58::kDropLife), 13) << i;
                EXPECT_LE(p.u8(spray58::kDropLife), 16) << i;
            } else {
                EXPECT_EQ(p.u8(spray58::kFlash), 45) << i;
                EXPECT_EQ(p.u8(spray58::kEmitter), 55) << i;
                EXPECT_EQ(p.u8(spray58::kDropLife), 13) << i;
            }
        }
        EXPECT_EQ(fire_at(*fires[0]), end) << c.what;
        // The trail walks 0.2 at a time from the last end toward this one,
        // each point put down on the floor.
        const float dx = end[0] - prev[0], dy = end[1] - prev[1], dz = end[2] - prev[2];
        const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
        for (size_t i = 1; i < fires.size(); ++i) {
            const auto at = fire_at(*fires[i]);
            const float k = 0.2f * static_cast<float>(i) / n;
            EXPECT_NEAR(at[0], prev[0] + dx * k, 1e-3f) << i;
            EXPECT_NEAR(at[1], prev[1] + dy * k, 1e-3f) << i;
            EXPECT_NEAR(at[2], 8.0f, 1e-3f) << i;
        }
    }
}

TEST(SwampBeastFireLine, TheDrawnLivesComeFromTheRawSeedsLowBits) {
    // The end's lives from three steps: the flash 45 + bit 0 of the first,
    // the emitter 55 + bits 0-2 of the second, the drop life 13 + bits 0-1 of
    // the third.
    for (const uint32_t seed : {0x1234567u, 0u, 0xffffffffu, 0x80000001u}) {
        StepRig r;
        r.ctx.seed = seed;
        r.aim(130, 120, 9);
        zezadu_beast_fx_fire_line_step(r.ctx, kStepBeast);
        uint32_t s = seed;
        const uint32_t s1 = s = s * 1103515245u + 12345u, s2 = s = s * 1103515245u + 12345u,
                       s3 = s * 1103515245u + 12345u;
        const auto fires = r.fires();
        ASSERT_EQ(fires.size(), 1u) << seed;
        EXPECT_EQ(fires[0]->u8(spray58::kFlash), 45 + (s1 & 1u)) << seed;
        EXPECT_EQ(fires[0]->u8(spray58::kEmitter), 55 + (s2 & 7u)) << seed;
        EXPECT_EQ(fires[0]->u8(spray58::kDropLife), 13 + (s3 & 3u)) << seed;
    }
}

TEST(SwampBeastFireLine, ARefusedFireIsCounted) {
    StepRig r;
    for (auto& b : r.particles.in_use) b = 0xff;
    r.particles.first_free = static_cast<int32_t>(kParticlePoolSize);
    r.particles.live_count = static_cast<int32_t>(kParticlePoolSize);
    r.particles.highest_used = static_cast<int32_t>(kParticlePoolSize) - 1;
    r.aim(130, 120, 9);
    zezadu_beast_fx_fire_line_step(r.ctx, kStepBeast);
    EXPECT_EQ(r.fire_count(), 1u);
    EXPECT_EQ(r.game().particle_types.failed, 1u);
    EXPECT_EQ(ch::pvar_f32(r.ctx.table, kStepBeast, 348), 1.0f);
}

// ---- Beam --------------------------------------------------------------------

struct BeamCase {
    const char* what;
    ch::Vec4 direction;
    std::array<float, 3> target;  // a solid moby of radius 0.4
    bool hit;
};

TEST(SwampBeastBeam, ItsEndAndRingCentreAndWhatItHits) {
    const BeamCase cases[] = {
        {"on the beam", {2, 0, 0, 0.5f}, {125, 120, 10}, true},
        {"just beside its end", {2, 0, 0, 0.5f}, {130, 120.8f, 10}, true},
        {"beside its middle", {2, 0, 0, 0.5f}, {125, 120.8f, 10}, false},
        {"past its end", {2, 0, 0, 0.5f}, {131.2f, 120, 10}, false},
        {"behind the floor it meets", {0, 0, -3, 0.5f}, {120, 120, 0.3f}, false},
    };
    for (const BeamCase& c : cases) {
        StepRig r;
        r.stand(kStepTarget, c.target[0], c.target[1], c.target[2]);
        ch::set_pvar_vec(r.ctx.table, kStepBeast, 272, {120, 120, 10, 1});
        ch::set_pvar_vec(r.ctx.table, kStepBeast, 304, c.direction);
        ch::set_pvar_f32(r.ctx.table, kStepBeast, 364, 10.0f);
        zezadu_beast_fx_beam_step(r.ctx, kStepBeast);
        // The ring centre 0.8 along, the end the whole length.
        const float dn = std::abs(c.direction[0] + c.direction[2]);
        const ch::Vec4 unit = {c.direction[0] / dn, 0, c.direction[2] / dn, 0};
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kStepBeast, 320),
                  (ch::Vec4{120 + 8 * unit[0], 120, 10 + 8 * unit[2], 1.5f}))
            << c.what;
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kStepBeast, 288),
                  (ch::Vec4{120 + 10 * unit[0], 120, 10 + 10 * unit[2], 1.5f}))
            << c.what;
        const auto entry = damage_current_entry(r.ctx.table, r.game().damage_table, kStepTarget);
        ASSERT_EQ(entry.has_value(), c.hit) << c.what;
        if (!c.hit) continue;
        const DamageRecord& d = r.game().damage_table.records[*entry];
        EXPECT_EQ(d.source_kind, 1u) << c.what;
        EXPECT_EQ(d.source, kStepBeast) << c.what;
        EXPECT_EQ(d.hit_kind, 0x30000) << c.what;
        EXPECT_EQ(d.strength.bits, 0x3F800408u) << c.what;  // what the beam breaks knows it by
        EXPECT_EQ(d.direction_present, 1u) << c.what;
        EXPECT_EQ(d.direction, ch::point(1, 0, 0, 0.5f)) << c.what;
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kStepBeast).has_value());
    }
}

TEST(SwampBeastBeam, WithoutADirectionItStaysAtItsStart) {
    StepRig r;
    ch::set_pvar_vec(r.ctx.table, kStepBeast, 272, {120, 120, 10, 1});
    ch::set_pvar_vec(r.ctx.table, kStepBeast, 304, {0, 0, 0, 2});
    ch::set_pvar_f32(r.ctx.table, kStepBeast, 364, 10.0f);
    r.stand(kStepTarget, 120, 120.6f, 10);
    zezadu_beast_fx_beam_step(r.ctx, kStepBeast);
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kStepBeast, 320), (ch::Vec4{120, 120, 10, 3}));
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kStepBeast, 288), (ch::Vec4{120, 120, 10, 3}));
    // What lies at the start is still hit, along no direction.
    const auto entry = damage_current_entry(r.ctx.table, r.game().damage_table, kStepTarget);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(r.game().damage_table.records[*entry].direction, ch::point(0, 0, 0, 2));
}

// ---- Frame hook ----------------------------------------------------------------

TEST(SwampBeastFxFrameHook, TheRecordsAddressChoosesTheStep) {
    struct Case {
        uint16_t record;
        bool fire, beam;
    };
    for (const Case c : {Case{kFireRecord, true, false}, Case{kBeamRecord, false, true}, Case{521, false, false},
                         Case{519, false, false}, Case{523, false, false}}) {
        StepRig r;
        r.aim(130, 120, 9);
        ch::set_pvar_vec(r.ctx.table, kStepBeast, 304, {1, 0, 0, 0});
        ch::set_pvar_f32(r.ctx.table, kStepBeast, 364, 10.0f);
        // Queued for the next moby run, as the beast queues them.
        deferred_push(r.game().deferred, deferred_call_of(uint32_t{c.record} << 16 | deferred_kind::kFrameHook,
                                                          kStepBeast));
        deferred_calls_drain(r.ctx);
        EXPECT_EQ(r.game().beast_effects.fire_start != Ps2Vec{}, c.fire) << c.record;
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kStepBeast, 288)[0] != 0.0f, c.beam) << c.record;
    }
    StepRig r;
    zezadu_beast_fx_frame_hook(r.ctx, 0x123456, kStepBeast);
    EXPECT_EQ(r.game().beast_effects, BeastFxBlock{});
}

// ---- Headless --------------------------------------------------------------------

// The aim sweeps across the floor and up into the air; both steps are
// queued every tick, and a moby crosses the beam now and then.
struct StepRun : StepRig {
    void step(uint64_t t) {
        ctx.frame = t;
        const float a = 0.03f * static_cast<float>(t);
        const float ca = host::cos_f32(a), sa = host::sin_f32(a);
        aim(130.0f + 2.0f * ca, 120.0f + 4.0f * sa, t % 90 < 60 ? 9.0f : 22.0f);
        ch::set_pvar_vec(ctx.table, kStepBeast, 272, {120, 120, 12, 1});
        ch::set_pvar_vec(ctx.table, kStepBeast, 304, {ca, sa, -0.2f, 0});
        ch::set_pvar_f32(ctx.table, kStepBeast, 364, 9.0f);
        if (t % 50 == 0) stand(kStepTarget, 126, 120 + static_cast<float>(t % 150) / 25.0f, 10.8f);
        for (const uint16_t record : {kFireRecord, kBeamRecord})
            deferred_push(game().deferred,
                          deferred_call_of(uint32_t{record} << 16 | deferred_kind::kFrameHook, kStepBeast));
        deferred_calls_drain(ctx);
    }
};

const test::GoldenDigests kBeastStepGoldens[] = {
    {"BeastFxSteps", 300, 0x96947b311f1c42bc,
     {0x065cd74484d939e7, 0xb146b524ef265be7, 0x614f0e8fbf3d72f6, 0x473ebf84ce762823, 0x70e4edd7ae853c87,
      0x52087c8345611998}},
};

auto step_build = [] { return std::make_unique<StepRun>(); };
auto step_tick = [](std::unique_ptr<StepRun>& f, uint64_t t) { f->step(t); };
auto step_digest = [](Digest& d, const std::unique_ptr<StepRun>& f) {
    d.add(f->ctx.table[kStepBeast].pvars, f->ctx.seed, f->game(), f->particles.live_count);
};

TEST(SwampBeastFxStepsHeadless, QueuedStepsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(step_build, step_tick, step_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(step_build, step_tick, step_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kBeastStepGoldens, "BeastFxSteps", digests));
    EXPECT_GT(test::distinct_digests(digests), 250u);
    StepRun run;
    uint64_t hits = 0;
    for (uint64_t t = 0; t < 300; ++t) {
        run.step(t);
        if (damage_current_entry(run.ctx.table, run.game().damage_table, kStepTarget)) ++hits;
    }
    EXPECT_GT(run.fire_count(), 100u);
    EXPECT_GT(hits, 0u);
}

}  // namespace
}  // namespace qz::game
