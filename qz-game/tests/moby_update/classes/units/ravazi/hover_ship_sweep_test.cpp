// The hover ship's sweep point: the turn against a plain model (its second
// root takes the new x velocity), no turn for a target behind, the vertical
// step's table, the bursts every 6 frames only while it is farther from its
// owner than the owner's height above the target, the owner's beam voice
// started, kept and stopped, the owners (none, another class, class 233 in
// state 64, one being removed), its life, the registry row and a headless
// run of a ship with its sweep points.
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hover_ship_rig.hpp"
#include "qz-game/tests/support/recording_beam_bursts.hpp"

namespace qz::game {
namespace {

namespace hsf = hover_sweep_field;
namespace hsw = creature_host;
using test::kHoverShip;

uint32_t sweep_bits(float v) { return std::bit_cast<uint32_t>(v); }

// A ship in its attack run at (100, 100, 20) and a sweep point of it.
struct HoverSweepRig : test::HoverShipRig {
    test::RecordingBeamBursts beams;
    HoverSweepRig() {
        ship();
        set_i(kHoverShip, hover_ship_field::kWakeCuboid, -1);
        hover_ship_update(ctx, kHoverShip);
        place(kHoverShip, 100, 100, 20);
        hero_at(100, 130, 8);
    }
    uint64_t sweep(float x, float y, float z, float vx, float vy, int32_t owner = int32_t(kHoverShip),
                   int32_t life = 240, float aim = 8.0f) {
        const auto [made, row] = spawn_class848(ctx, aim, {vx, vy, 0.0f}, hsw::point(x, y, z, 1), owner, life);
        EXPECT_EQ(made, 1);
        return row;
    }
    void step(uint64_t s) { hover_ship_sweep_update_with(ctx, s, beams); }
    int32_t voice() { return i(kHoverShip, hover_ship_field::kVoice); }
};

TEST(HoverShipSweep, TheTurnMatchesThePlainModel) {
    struct Case {
        float vx, vy, hx, hy;
    };
    for (const Case c : {Case{0.1f, 0.0f, 110, 105}, Case{0.06f, 0.08f, 96, 130}, Case{0.0f, -0.1f, 100.2f, 80}}) {
        HoverSweepRig r;
        r.hero_at(c.hx, c.hy, 8);
        const uint64_t s = r.sweep(100, 110, 12, c.vx, c.vy);
        r.step(s);
        const float g0 = std::atan2(c.vy, c.vx);
        const float f = std::atan2(c.hy - 110.0f, c.hx - 100.0f);
        const float turn = std::fmin(0.026179941f, std::fmax(-0.026179941f, f - g0));
        const float g = g0 + turn;
        const float nx = std::sqrt(c.vx * c.vx + c.vy * c.vy) * hover_ship_cos(g);
        const float ny = std::sqrt(c.vy * c.vy + nx * nx) * hover_ship_sin(g);
        EXPECT_EQ(sweep_bits(r.f(s, hsf::kVelocityX)), sweep_bits(nx)) << c.hx;
        EXPECT_EQ(sweep_bits(r.f(s, hsf::kVelocityY)), sweep_bits(ny)) << c.hx;
        EXPECT_EQ(sweep_bits(hsw::f(r.moby(s).position.x)), sweep_bits(100.0f + nx));
    }
}

TEST(HoverShipSweep, ATargetBehindLeavesTheVelocityAlone) {
    HoverSweepRig r;
    r.hero_at(90, 109, 8);
    const uint64_t s = r.sweep(100, 110, 12, 0.1f, 0.0f);
    r.step(s);
    EXPECT_EQ(r.f(s, hsf::kVelocityX), 0.1f);
    EXPECT_EQ(r.f(s, hsf::kVelocityY), 0.0f);
}

TEST(HoverShipSweep, TheVerticalStepTakesATenthNeverMoreThanTheLimit) {
    struct Case {
        float z, aim, climb;
    };
    for (const Case c : {Case{20, 8, -0.13333334f}, Case{8.5f, 8, (8.5f - 8.0f) / -10.0f}, Case{7, 8, 0.1f},
                         Case{2, 8, 0.13333334f}, Case{8, 8, (8.0f - 8.0f) / -10.0f}}) {
        HoverSweepRig r;
        const uint64_t s = r.sweep(100, 110, c.z, 0.1f, 0.0f, int32_t(kHoverShip), 240, c.aim);
        r.step(s);
        EXPECT_EQ(sweep_bits(r.f(s, hsf::kClimb)), sweep_bits(c.climb)) << c.z;
        EXPECT_EQ(sweep_bits(hsw::f(r.moby(s).position.z)), sweep_bits(c.z + c.climb)) << c.z;
        EXPECT_EQ(r.f(s, hsf::kAimHeight), c.aim);
    }
}

TEST(HoverShipSweep, BurstsEverySixFramesOnlyFartherThanTheOwnersHeight) {
    HoverSweepRig r;
    // The owner hovers 12 above the target; a sweep point 5 away sends none.
    const uint64_t near = r.sweep(100, 105, 20, 0.0f, 0.1f);
    for (int k = 0; k < 12; ++k) r.step(near);
    EXPECT_TRUE(r.beams.bursts.empty());
    EXPECT_EQ(r.voice(), -1);
    HoverSweepRig q;
    const uint64_t s = q.sweep(100, 115, 20, 0.0f, 0.1f);
    for (int k = 0; k < 30; ++k) {
        q.ctx.frame = uint64_t(k);
        q.step(s);
    }
    ASSERT_EQ(q.beams.bursts.size(), 5u) << "at lives 240, 234, 228, 222 and 216";
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(q.beams.bursts[k].frame, 6 * k);
    const auto& b = q.beams.bursts[0];
    EXPECT_EQ(b.sweep, s);
    EXPECT_EQ(b.owner, kHoverShip);
    EXPECT_FLOAT_EQ(b.heading, 1.5707964f);
    EXPECT_EQ(b.message.source_kind, 1u);
    EXPECT_EQ(b.message.source, s);
    EXPECT_EQ(b.message.hit_kind, 0x00010003);
    EXPECT_EQ(hsw::f(b.message.strength), 2.0f);
    EXPECT_EQ(b.message.hit_value, 848);
    EXPECT_EQ(b.message.byte_a, kHoverSweepFlying);
    EXPECT_EQ(b.message.byte_b, kHoverSweepFlying);
    EXPECT_EQ(b.message.direction.w.bits, 0x45AFDF66u);
    EXPECT_EQ(hsw::f(b.message.direction.z), 1.0f);
    EXPECT_NEAR(hsw::f(b.message.direction.y), 1.0f, 1e-6f);
    EXPECT_EQ(q.i(s, hsf::kLife), 210);
}

TEST(HoverShipSweep, TheOwnersBeamVoicePlaysKeepsAndStops) {
    HoverSweepRig r;
    const uint64_t s = r.sweep(100, 115, 20, 0.0f, -0.1f);
    r.step(s);
    const int32_t v = r.voice();
    ASSERT_GE(v, 0) << "started for the owner";
    EXPECT_TRUE(r.run.sound.voices.at(size_t(v)).active);
    const size_t events = r.game().moby_events.size();
    r.step(s);
    EXPECT_EQ(r.voice(), v) << "kept while it plays";
    EXPECT_EQ(r.game().moby_events.size(), events);
    // Flying back toward the owner: within its height the voice stops.
    r.place(s, 100, 104, 20);
    r.step(s);
    EXPECT_EQ(r.voice(), -1);
    EXPECT_FALSE(r.run.sound.voices.at(size_t(v)).active);
    // Without a provider a voice word of -1 takes the event's answer, -1.
    HoverSweepRig q;
    q.ctx.sound = nullptr;
    const uint64_t t = q.sweep(100, 115, 20, 0.0f, 0.1f);
    q.step(t);
    EXPECT_EQ(q.voice(), -1);
    EXPECT_FALSE(q.game().moby_events.empty());
}

TEST(HoverShipSweep, ItsEndStopsTheVoiceAndRemovesIt) {
    HoverSweepRig r;
    const uint64_t s = r.sweep(100, 115, 20, 0.0f, 0.1f, int32_t(kHoverShip), 2);
    r.step(s);
    const int32_t v = r.voice();
    ASSERT_GE(v, 0);
    EXPECT_EQ(r.moby(s).state, kHoverSweepFlying);
    r.step(s);
    EXPECT_EQ(r.moby(s).state, kHoverSweepEnding) << "its life out";
    r.step(s);
    EXPECT_TRUE(r.gone(s));
    EXPECT_EQ(r.voice(), -1);
    EXPECT_FALSE(r.run.sound.voices.at(size_t(v)).active);
    // An owner being removed ends it too.
    HoverSweepRig q;
    const uint64_t t = q.sweep(100, 115, 20, 0.0f, 0.1f);
    q.moby(kHoverShip).state = 253;
    q.step(t);
    EXPECT_EQ(q.moby(t).state, kHoverSweepEnding);
}

TEST(HoverShipSweep, OwnersWithoutAVoiceAndClass233) {
    // No owner: it ends in its first flying tick, no voice touched.
    HoverSweepRig r;
    const uint64_t s = r.sweep(100, 115, 20, 0.0f, 0.1f, -1);
    r.step(s);
    EXPECT_EQ(r.moby(s).state, kHoverSweepEnding);
    EXPECT_TRUE(r.beams.bursts.empty());
    r.step(s);
    EXPECT_TRUE(r.gone(s));
    EXPECT_TRUE(r.game().moby_events.empty());
    // An owner word one past the table names no owner either.
    HoverSweepRig o;
    const uint64_t past = o.sweep(100, 115, 20, 0.0f, 0.1f, int32_t(o.ctx.table.size()));
    o.step(past);
    EXPECT_EQ(o.moby(past).state, kHoverSweepEnding);
    EXPECT_TRUE(o.beams.bursts.empty());
    // Another class keeps it flying and bursting without a voice.
    HoverSweepRig q;
    const std::vector<uint8_t> block = q.moby(test::kHoverPassenger).pvars;
    q.place(test::kHoverPassenger, 100, 100, 20);
    const uint64_t t = q.sweep(100, 115, 20, 0.0f, 0.1f, int32_t(test::kHoverPassenger));
    for (int k = 0; k < 7; ++k) q.step(t);
    EXPECT_EQ(q.moby(t).state, kHoverSweepFlying);
    EXPECT_EQ(q.beams.bursts.size(), 2u);
    EXPECT_EQ(q.moby(test::kHoverPassenger).pvars, block);
    EXPECT_TRUE(q.game().moby_events.empty());
    // Class 233 in state 64 ends it in the same tick and its voice at 440 stops.
    HoverSweepRig c;
    c.moby(3).class_id = kHoverSweepTurretOwnerClass;
    c.moby(3).state = 64;
    c.moby(3).pvars.assign(448, 0);
    c.set_i(3, 440, 7);
    c.run.sound.voices[7] = {true, 3, 1};
    const uint64_t u = c.sweep(100, 115, 20, 0.0f, 0.1f, 3);
    const Ps2Vec at = c.moby(u).position;
    c.step(u);
    EXPECT_TRUE(c.gone(u));
    EXPECT_EQ(c.moby(u).position, at) << "no flight in that tick";
    EXPECT_EQ(c.i(3, 440), -1);
    EXPECT_FALSE(c.run.sound.voices[7].active);
}

TEST(HoverShipSweep, AShortBlockDoesNothingAndTheRowRunsIt) {
    HoverSweepRig r;
    const uint64_t s = r.sweep(100, 115, 20, 0.0f, 0.1f);
    r.moby(s).pvars.resize(hsf::kSize - 1);
    const MobyRecord before = r.moby(s);
    r.step(s);
    EXPECT_EQ(r.moby(s), before);
    const auto routines = unit_routines();
    bool found = false;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U139 848") continue;
        found = true;
        HoverSweepRig q;
        const uint64_t t = q.sweep(100, 115, 20, 0.0f, 0.1f);
        routines[k](q.ctx, t);
        EXPECT_EQ(q.i(t, hsf::kLife), 239);
    }
    EXPECT_TRUE(found);
}

// ---- A headless run ----------------------------------------------------------------------------

// A ship without a wake cuboid on its attack run, the hero walking about
// the fire cuboid; its sweep points fly, burst and end.
struct SweepRun : test::HoverShipRig {
    ParticleSystem particles;
    test::RecordingBeamBursts beams;
    uint64_t ended = 0;
    SweepRun() {
        run.install(ctx, &particles);
        ship();
        set_i(kHoverShip, hover_ship_field::kWakeCuboid, -1);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.004f * static_cast<float>(t);
        hero_at(112 + 10 * std::cos(a), 112 + 8 * std::sin(a), 8);
        if (!gone(kHoverShip)) hover_ship_update(ctx, kHoverShip);
        for (uint64_t k = ctx.table.first_dynamic; k < ctx.table.size(); ++k) {
            if (gone(k) || moby(k).class_id != kHoverShipSweepClass) continue;
            hover_ship_sweep_update_with(ctx, k, beams);
            if (gone(k)) ++ended;
        }
    }
};

const test::GoldenDigests kSweepGoldens[] = {
    {"HoverSweepRun", 1500, 0x28e2797bfba6e2eb,
     {0x16682a90bb917116, 0x1510517d8a8849a4, 0x082a6dba3cded896, 0x68fec3fa85198277, 0xb97e720bba3aa5fe,
      0x51d309c26b7d5ad9, 0xcf0488de67ef32e3, 0x22b4adc5a8fbc420, 0xc6dd515906815bbe, 0x275b71edddaa526e,
      0x819ab1b718907312, 0x9f0ade0a8e40aa92, 0x20c5d838fac90dae, 0x83339f2c76acd1e1, 0x0bba9dc90f3e96ba,
      0x92d2a8a0b156290d, 0xcb6b81fafb0359ea, 0xa20c56dabea18468, 0x34b9b5b59ca36098, 0x41477a3cfa8da9d2,
      0x606cff519fcb1092, 0x46ae1f72123b4c34, 0xc7307e913211fd96, 0x37019dc02b7c4956, 0x58681176e7e3b4a6,
      0x26a1e6d1c6b292be}},
};

TEST(HoverShipSweepHeadless, SweepPointsFlyBurstAndEnd) {
    SweepRun r;
    for (uint64_t t = 0; t < 1500; ++t) r.tick(t);
    EXPECT_GE(r.ended, 2u);
    EXPECT_GE(r.beams.bursts.size(), 10u);
}

TEST(HoverShipSweepHeadless, TheRunIsRepeatableAndAsPinned) {
    auto build = [] { return std::make_unique<SweepRun>(); };
    auto tick = [](std::unique_ptr<SweepRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<SweepRun>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state);
        }
        d.add(v->ctx.seed, v->game().moby_events.size(), v->beams.bursts.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 1500);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 1500)));
    EXPECT_TRUE(test::matches_golden(kSweepGoldens, "HoverSweepRun", digests));
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

}  // namespace
}  // namespace qz::game
