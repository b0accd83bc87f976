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
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hover_ship_rig.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/recording_beam_bursts.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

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
    const UnitRoutine routine = test::only_row_routine("U139 848");
    ASSERT_NE(routine, nullptr);
    HoverSweepRig q;
    const uint64_t t = q.sweep(100, 115, 20, 0.0f, 0.1f);
    routine(q.ctx, t);
    EXPECT_EQ(q.i(t, hsf::kLife), 239);
}

// ---- The game's bursts -------------------------------------------------------------------------

// The registry routine fires the gun tracer's shot: the first burst turns
// the toggle to 1 and leaves from the owner's joint 2, the next turns it back
// to 0 and leaves from joint 3. The owner's class poses list 3 only, on a
// joint moved off its origin, so joint 2 is the ship's own place.
TEST(HoverShipSweepBursts, TheSideToggleTakesJointTwoThenThree) {
    HoverSweepRig r;
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    r.level.level.classes->data[kHoverShipClass] = test::moved_joint_class();
    r.game().class_joints[kHoverShipClass] = {{}, {}, {}, {0}};
    MobyRecord& ship = r.moby(kHoverShip);
    ship.scale = Ps2Float::from_host(1.0f);
    ship.matrix = {};
    for (size_t k : {0u, 5u, 10u, 15u}) ship.matrix[k] = Ps2Float::from_host(1.0f);
    const HostVec4 j3 = moby_joint_world(r.ctx, kHoverShip, 3), j2 = moby_joint_world(r.ctx, kHoverShip, 2);
    ASSERT_GT(std::fabs(j3[0] - j2[0]) + std::fabs(j3[2] - j2[2]), 0.01f) << "the two muzzles differ";
    const uint64_t s = r.sweep(100, 115, 20, 0.0f, 0.1f);
    std::vector<uint32_t> toggles;
    for (int k = 0; k < 7; ++k) {
        hover_ship_sweep_update(r.ctx, s);
        toggles.push_back(pvar_read_u32(r.ctx.table, s, hsf::kSide));
    }
    EXPECT_EQ(toggles, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 0})) << "a burst at lives 240 and 234";
    const auto& sparks = r.run.particles.type27;
    ASSERT_EQ(sparks.size(), 12u) << "five sparks and a flash a burst; the barrel met nothing";
    for (size_t k = 0; k < sparks.size(); ++k) {
        const HostVec4& j = k < 6 ? j2 : j3;
        EXPECT_EQ(hsw::f(sparks[k].position.x), j[0]) << k;
        EXPECT_EQ(hsw::f(sparks[k].position.z), j[2]) << k;
    }
    EXPECT_EQ(r.game().particle_types.counts[49], 2u) << "a tracer a burst";
}

// What the barrel strikes takes the sweep point's message: a solid moby
// where the sweep point is after its first move is hit by its first burst.
TEST(HoverShipSweepBursts, TheMobyTheBoltsStrikeTakesTheMessage) {
    HoverSweepRig r;
    r.moby(3).class_id = 600;
    r.moby(3).state = 1;
    r.stand(3, 100, 115.1f, 19.866667f);
    const uint64_t s = r.sweep(100, 115, 20, 0.0f, 0.1f);
    hover_ship_sweep_update(r.ctx, s);
    const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, 3);
    ASSERT_TRUE(e.has_value());
    const DamageRecord& hit = r.game().damage_table.records.at(*e);
    EXPECT_EQ(hit.source, s);
    EXPECT_EQ(hit.hit_kind, 0x00010003);
    EXPECT_EQ(hsw::f(hit.strength), 2.0f);
    EXPECT_EQ(hit.hit_value, 848);
    EXPECT_EQ(r.moby(s).state, kHoverSweepFlying) << "a moby of another class does not end the sweep point";
    // Farther off, the same burst strikes nothing.
    HoverSweepRig q;
    q.moby(3).class_id = 600;
    q.moby(3).state = 1;
    q.stand(3, 103, 115.1f, 19.866667f);
    hover_ship_sweep_update(q.ctx, q.sweep(100, 115, 20, 0.0f, 0.1f));
    EXPECT_FALSE(damage_current_entry(q.ctx.table, q.game().damage_table, 3).has_value());
}

// ---- A headless run ----------------------------------------------------------------------------

// A ship without a wake cuboid on its attack run, the hero walking about
// the fire cuboid; its sweep points fly, burst and end.
// With `real_bursts` the game's bursts fly instead of the recording ones.
struct SweepRun : test::HoverShipRig {
    ParticleSystem particles;
    test::RecordingBeamBursts beams;
    GameBeamBursts real;
    bool real_bursts = false;
    uint64_t ended = 0;
    explicit SweepRun(bool game_bursts = false) : real_bursts(game_bursts) {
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
            if (real_bursts) hover_ship_sweep_update_with(ctx, k, real);
            else hover_ship_sweep_update_with(ctx, k, beams);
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

// The same run with the game's bursts: the sparks, flashes and tracers
// they throw and the hits they hand over are in the digests.
const test::GoldenDigests kSweepBurstGoldens[] = {
    {"HoverSweepRunBursts", 1500, 0xfb579df9e3f57190,
     {0x65f3b26b5a794f7f, 0x8b42a9eb72830902, 0x21a4cca0aaf50971, 0x191c3118892afa25, 0xbc6ac8c6c69f6357,
      0x876a08fc0ac06844, 0x920393d81deec8f0, 0x5770471bf77b6237, 0x9358b6fffdea58fc, 0x5d6023ce6a209659,
      0xf644046d6d03e1ed, 0x8105a1186669c092, 0x1a180604edf6dad6, 0x76e7647d70840ecb, 0x59a23326ed92c756,
      0xd04a81e51dd8ab73, 0xa9f398f382fbb042, 0xc1f394dc689565b8, 0x27d38e981aa6adad, 0xf0bbb92605704a44,
      0x00dbf83b4f016e26, 0x6fe6a1cb08484dd2, 0x94072a6631711c4b, 0x1657f9d26055422e, 0xecece2b0a23ad43a,
      0x709ae378acdd03e6}},
};

TEST(HoverShipSweepHeadless, TheRunWithTheGamesBurstsIsRepeatableAndAsPinned) {
    auto build = [] { return std::make_unique<SweepRun>(true); };
    auto tick = [](std::unique_ptr<SweepRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<SweepRun>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state);
        }
        d.add(v->ctx.seed, v->game().moby_events.size(), v->game().damage_table.head);
        for (const auto& [type, n] : v->game().particle_types.counts) d.add(type, n);
        for (uint32_t k = 0; k < kParticlePoolSize; ++k)
            if (particle_slot_live(v->particles, k)) d.add(k, v->particles.particles[k].type());
    };
    const auto digests = test::run_headless(build, tick, digest, 1500);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 1500)));
    EXPECT_TRUE(test::matches_golden(kSweepBurstGoldens, "HoverSweepRunBursts", digests));
    SweepRun v(true);
    for (uint64_t t = 0; t < 1500; ++t) v.tick(t);
    EXPECT_GE(v.game().particle_types.counts[49], 10u) << "the bursts fly";
    EXPECT_GE(v.game().particle_types.counts[27], 60u);
}

}  // namespace
}  // namespace qz::game
