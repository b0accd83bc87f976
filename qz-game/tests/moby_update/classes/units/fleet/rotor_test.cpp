// The fleet rotor: the water gate (dry ground: no turn, hit, draw or
// request), its setup and spin with the wrap, the fifteen swept tests within
// 30 of the hero, the sparks of the arms' edges, the blade request and a full
// queue, a block too short, the blades' six quads and their scroll of 480
// frames, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/rotor.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace frt_p = fleet_rotor_pvar;

// kFrtTarget is the row of the moby that the arms may hit.
constexpr uint64_t kFrtRotor = 1, kFrtTarget = 2;
constexpr float kFrtDeg = 0.017453292f;

// A level-17 room: a rotor of class 669 at (100, 100, 30), upright (its
// rotation 0), the hero swimming (phase 17) beside it.
struct FleetRotorRig : test::UnitArena {
    ParticleSystem pool;
    FleetRotorRig() : UnitArena(8) {
        // A fixed seed makes the draws the same in every run.
        ctx.seed = 0x2d77u;
        game().current_level = 17;
        ctx.particles = &pool;
        hero_at(110, 100, 30);
        ctx.hero.state_kind = 17;
        MobyRecord& m = moby(kFrtRotor);
        m.class_id = kFleetRotorClass;
        m.state = 0;
        place(kFrtRotor, 100, 100, 30);
        m.position.w = Ps2Float::from_host(1.0f);
        m.rotation = {};
        // The block is all zero, so the speed is 0 until a test calls speed().
        m.pvars.assign(frt_p::kBlock, 0);
    }
    void speed(float v) { pvar_write_f32(ctx.table, kFrtRotor, frt_p::kSpeed, Ps2Float::from_host(v)); }
    // The spin is the turn per tick in radians, worked out from the speed at set-up, while angle()
    // is the turn reached so far.
    float spin() { return pvar_read_word(ctx.table, kFrtRotor, frt_p::kSpin).to_host(); }
    float angle() { return moby(kFrtRotor).rotation.x.to_host(); }
    void tick() {
        // The frame is raised before the update, so a rotor ticked with the frame at 999 sees
        // 1000.
        ++ctx.frame;
        fleet_turret_rotor_update(ctx, kFrtRotor);
    }
    // The recorder keeps the sparks of all ticks since it was last cleared, so this is a running
    // total.
    size_t sparks() const { return run.particles.type60.size(); }
};

TEST(FleetRotor, IsTheRoutineOfItsUnit) {
    int found = 0;
    // The loop doesn't stop at the first match, so a second row of the same name would fail the
    // count. Names and routines are matched by index, and the same 107 comes back as the value of
    // the blade request.
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U542 669") continue;
        ++found;
        EXPECT_EQ(i, 107u);
        EXPECT_EQ(unit_routines()[i], &fleet_turret_rotor_update);
    }
    EXPECT_EQ(found, 1);
}

// Only in the water does the rotor work: each way in, and dry ground.
TEST(FleetRotor, WorksOnlyWhileTheHeroIsInTheWater) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t state;
        bool works;
    };
    // Either the phase or the state is enough: a drowned hero has phase 0 and state 106. The last
    // two rows sit just outside on both counts, 16 and 105 below, 19 and 119 above.
    const Case cases[] = {
        {"phase 17", 17, 0, true},       {"phase 18", 18, 0, true},        {"drowned", 0, 106, true},
        {"hurt on the water", 0, 117, true}, {"hurt under water", 0, 118, true}, {"eaten in the water", 0, 130, true},
        {"dry ground", 0, 0, false},     {"phase 16", 16, 105, false},     {"phase 19", 19, 119, false},
    };
    for (const Case& c : cases) {
        FleetRotorRig r;
        r.speed(60.0f);
        r.ctx.hero.state_kind = c.kind;
        r.ctx.hero.state = c.state;
        const uint32_t before = r.ctx.seed;
        // The first tick sets up and already throws 48 sparks. The second throws 48 more, turns,
        // and queues the blades once, which gives the 96 sparks and the single request below.
        r.tick();
        r.tick();
        EXPECT_EQ(r.moby(kFrtRotor).state, c.works ? 1 : 0) << c.what;
        EXPECT_EQ(r.angle() != 0.0f, c.works) << c.what << ": turned";
        EXPECT_EQ(r.game().deferred.calls.size(), c.works ? 1u : 0u) << c.what << ": blades queued";
        EXPECT_EQ(r.sparks(), c.works ? 96u : 0u) << c.what;
        // 96 sparks of five draws make exactly 480, so nothing else in the two ticks may draw. On
        // dry ground the seed must not move.
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), c.works ? 480u : 0u) << c.what << ": five draws a spark";
    }
}

TEST(FleetRotor, SetsUpItsSpinAndTurnsWrappedIntoMinusPiToPi) {
    FleetRotorRig r;
    r.speed(60.0f);
    r.tick();
    EXPECT_EQ(r.moby(kFrtRotor).state, 1);
    EXPECT_EQ(r.moby(kFrtRotor).activation_distance, 255);
    // A speed of 60 becomes 1.35 degrees a tick, or about 267 ticks for a full turn.
    EXPECT_EQ(r.spin(), 0.023561945f);
    EXPECT_EQ(r.angle(), 0.0f) << "no turn while it is set up";
    EXPECT_TRUE(r.game().deferred.calls.empty());
    r.tick();
    EXPECT_EQ(r.angle(), 0.023561945f);
    // Near pi the angle comes round to -pi.
    r.moby(kFrtRotor).rotation.x = Ps2Float::from_host(3.13f);
    r.tick();
    // 3.13 + 0.02356 is 3.15356, just past pi, so a full turn is taken off and the angle becomes
    // about -3.1296.
    EXPECT_NEAR(r.angle(), 3.13f + 0.023561945f - 2.0f * 3.1415927f, 1e-6f);
    EXPECT_LT(r.angle(), 0.0f);
}

TEST(FleetRotor, QueuesItsBladesAndTheFrameForTheirScroll) {
    FleetRotorRig r;
    r.speed(60.0f);
    r.tick();
    r.ctx.frame = 999;
    r.tick();
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    const DeferredCall& call = r.game().deferred.calls[0];
    // The value is the unit's registry index and the argument is the rotor's row; together they
    // tell whose blades to draw.
    EXPECT_EQ(call.value, 107u);
    EXPECT_EQ(call.kind, deferred_kind::kBatches);
    EXPECT_EQ(call.argument, kFrtRotor);
    // The frame word holds 1000, not 999, as tick() raises the frame first. The blades' scroll is
    // read from this word.
    EXPECT_EQ(r.game().console_globals[kFleetRotorFrameWord], 1000u);
    // A full queue drops the frame's blades, not its spin.
    r.game().deferred.calls.assign(64, deferred_call_of(0, 0));
    const float before = r.angle();
    r.tick();
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_GT(r.angle(), before);
}

TEST(FleetRotor, ABlockTooShortDoesNothing) {
    FleetRotorRig r;
    r.speed(60.0f);
    r.moby(kFrtRotor).pvars.resize(7);
    const uint32_t seed = r.ctx.seed;
    // With a whole block, three ticks would set up and turn twice. Here even the state must stay
    // 0, although the hero is in the water.
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.moby(kFrtRotor).state, 0);
    EXPECT_EQ(r.angle(), 0.0f);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.sparks(), 0u);
    EXPECT_TRUE(r.game().deferred.calls.empty());
}

// The arm centred on 95 degrees sweeps through a stander above the centre,
// slightly to -y: hurt only while the hero is closer than 30.
TEST(FleetRotor, HurtsWhatAnArmSweepsOnlyNearTheHero) {
    struct Case {
        const char* what;
        float hero_x;
        uint32_t kind;
        bool hit;
    };
    // The limit itself is outside: at exactly 30 there is no hit. The last case stands as near as
    // the first, so there only the water gate holds the hit back.
    const Case cases[] = {
        {"hero 10 away", 110.0f, 17, true},
        {"hero 29.9 away", 129.9f, 17, true},
        {"hero 30 away", 130.0f, 17, false},
        {"hero near but dry", 110.0f, 0, false},
    };
    for (const Case& c : cases) {
        FleetRotorRig r;
        r.hero_at(c.hero_x, 100, 30);
        r.ctx.hero.state_kind = c.kind;
        r.moby(kFrtTarget).class_id = 77;
        // An arm of length 5 at 95 degrees ends at (-0.4358, 4.981) from the centre in y and z.
        // Taking 0.6 of that puts the stander 3 out, in the middle of the arm.
        r.stand(kFrtTarget, 100.0f, 100.0f - 0.4358f * 0.6f, 30.0f + 4.981f * 0.6f);
        r.moby(kFrtTarget).state = 1;
        r.moby(kFrtTarget).damage_slot = 255;
        // One tick is enough, since the sweep is tested in the set-up tick too, while the angle is
        // still 0.
        r.tick();
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kFrtTarget);
        ASSERT_EQ(e.has_value(), c.hit) << c.what;
        // The cases that miss have no record to look at.
        if (!e) continue;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kFrtRotor) << c.what;
        EXPECT_EQ(d.hit_kind, 0x10001) << c.what;
        EXPECT_EQ(d.strength.to_host(), 1.0f) << c.what;
        EXPECT_EQ(d.hit_value, kFleetRotorClass) << c.what;
        // The direction is straight up, with x and y exactly 0, though the arm that hits leans to
        // 95 degrees.
        EXPECT_EQ(d.direction.z.to_host(), 1.0f) << c.what;
        EXPECT_EQ(d.direction.w.to_host(), 5627.925f) << c.what;
        EXPECT_EQ(d.direction.x.to_host(), 0.0f) << c.what;
        EXPECT_EQ(d.direction.y.to_host(), 0.0f) << c.what;
        EXPECT_EQ(d.source_kind, 1u) << c.what;
        EXPECT_EQ(d.direction_present, 1u) << c.what;
        EXPECT_EQ(d.byte_a, 1) << c.what << ": last u16 0x101";
        EXPECT_EQ(d.byte_b, 1) << c.what << ": last u16 0x101";
    }
}

// Eight sparks at each edge of each arm (70, 120, 190, 240, 310 and 360
// degrees): on the segment from the centre to the rim, flying along it, two
// or three frames long at frame scale 1.
TEST(FleetRotor, ThrowsSparksFromTheArmsEdges) {
    FleetRotorRig r;
    // This is the set-up tick, so the arms are still at angle 0 and the edges are at their resting
    // degrees.
    r.tick();
    const auto& sparks = r.run.particles.type60;
    ASSERT_EQ(sparks.size(), 48u);
    // Arms centred on 95, 215 and 335 degrees, each 25 to either side, give these edges in the
    // order the sparks come; 360 is written as 0. Sparks 0 to 7 belong to 70 degrees, 8 to 15 to
    // 120.
    const std::array<float, 6> edges = {70, 120, 190, 240, 310, 0};
    int outward = 0;
    for (size_t k = 0; k < sparks.size(); ++k) {
        const auto& s = sparks[k];
        const float u = edges[k / 8] * kFrtDeg;
        const float cy = std::cos(u), cz = std::sin(u);
        EXPECT_EQ(s.size.to_host(), 0.75f) << k;
        EXPECT_EQ(static_cast<uint32_t>(s.ints[0]), 0xff004fffu) << k;
        EXPECT_TRUE(s.ints[1] == 2 || s.ints[1] == 3) << k << ": " << s.ints[1];
        EXPECT_GE(s.ints[2], 0) << k;
        EXPECT_LT(s.ints[2], 255) << k;
        EXPECT_EQ(s.ints[3], 0) << k;
        // On the radius toward the edge.
        const float py = s.position.y.to_host() - 100.0f, pz = s.position.z.to_host() - 30.0f;
        // The dot product with the edge's unit vector is the distance out from the hub; the cross
        // product below it must vanish, which puts the spark on that edge and not just near it.
        const float along = py * cy + pz * cz;
        EXPECT_NEAR(py * cz - pz * cy, 0.0f, 1e-4f) << k;
        EXPECT_NEAR(s.position.x.to_host(), 100.0f, 1e-4f) << k;
        EXPECT_GE(along, -1e-4f) << k;
        EXPECT_LE(along, 5.0f + 1e-4f) << k;
        const float vy = s.velocity.y.to_host(), vz = s.velocity.z.to_host();
        // The sign of v tells the two sorts of spark apart: positive flies outward, negative
        // inward.
        const float v = vy * cy + vz * cz;
        EXPECT_NEAR(vy * cz - vz * cy, 0.0f, 1e-5f) << k;
        // From the centre outward, no farther than 0.9 of the radius; from the
        // rim inward, no nearer than 0.1 of it.
        if (v > 0) {
            ++outward;
            EXPECT_LE(along, 4.5f + 1e-4f) << k;
        } else {
            EXPECT_GE(along, 0.5f - 1e-4f) << k;
        }
        const float speed = std::fabs(v);
        // The lower limit is a path of 0.5 flown in three frames. The upper one is a quarter of
        // the radius, 1.25, over the spark's own frames: 0.625 for two, about 0.417 for three.
        EXPECT_GE(speed, 1.0f / 6.0f - 1e-5f) << k;
        EXPECT_LE(speed, 5.0f / (4.0f * static_cast<float>(s.ints[1])) + 1e-5f) << k;
    }
    // Both sorts must turn up, or one of the two branches above would have gone untested.
    EXPECT_GT(outward, 0);
    EXPECT_LT(outward, 48);
}

// ---- The blades --------------------------------------------------------------------

TEST(FleetRotorBlades, DrawsSixQuadsOfTheThreeArms) {
    FleetRotorRig r;
    // A row number equal to the table's size is just past the end and must give no batch.
    EXPECT_FALSE(fleet_turret_rotor_hook(r.ctx.table, r.game(), r.ctx.table.size()).has_value());
    const FxBatch b = fleet_turret_rotor_hook(r.ctx.table, r.game(), kFrtRotor);
    ASSERT_TRUE(b.has_value()) << "drawn also before it spins";
    EXPECT_EQ(b->texture, 40u);
    EXPECT_EQ(b->flag_a, 1);
    EXPECT_EQ(b->flag_b, 0);
    ASSERT_EQ(b->prims.size(), 6u);
    // The six quads are two passes over the three arms, so quads k and k + 3 share an arm and its
    // corners; hence the k % 3 below.
    const std::array<float, 3> centres = {95, 215, -25};
    for (size_t k = 0; k < 6; ++k) {
        const FxPrim& q = b->prims[k];
        for (uint32_t colour : q.colours) EXPECT_EQ(colour, 0x2f7fff00u) << k;
        const float a = centres[k % 3] * kFrtDeg;
        // Corner 0 is the hub, and the rest lie on the rim at the two edges and the middle. For
        // the arm at 95 degrees, corner 1 is at 70 degrees: y = 101.71, z = 34.70.
        const std::array<float, 3> angles = {a - 25 * kFrtDeg, a + 25 * kFrtDeg, a};
        EXPECT_NEAR(q.corners[0][0], 100.0f, 1e-5f) << k;
        EXPECT_NEAR(q.corners[0][1], 100.0f, 1e-5f) << k;
        EXPECT_NEAR(q.corners[0][2], 30.0f, 1e-5f) << k;
        for (size_t c = 1; c < 4; ++c) {
            EXPECT_NEAR(q.corners[c][1], 100.0f + 5.0f * std::cos(angles[c - 1]), 1e-4f) << k << " corner " << c;
            EXPECT_NEAR(q.corners[c][2], 30.0f + 5.0f * std::sin(angles[c - 1]), 1e-4f) << k << " corner " << c;
        }
    }
}

// At the origin the blades show the small lean of the arm's first axis:
// x = -2.1855695e-7 cos u at every corner, the hub's included.
TEST(FleetRotorBlades, LeanOffTheirPlaneByTheFirstAxis) {
    FleetRotorRig r;
    // The lean is about 2e-7, while floats near 100 are some 7.6e-6 apart, so it would be lost at
    // the usual place and shows only at the origin.
    r.place(kFrtRotor, 0, 0, 0);
    const FxBatch b = fleet_turret_rotor_hook(r.ctx.table, r.game(), kFrtRotor);
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->prims.size(), 6u);
    const std::array<float, 3> centres = {95, 215, -25};
    for (size_t k = 0; k < 6; ++k) {
        const float a = centres[k % 3] * kFrtDeg;
        // The hub has no angle of its own and takes that of the arm's middle. At 95 degrees the
        // cosine is -0.0872, so x there is about 1.9e-8.
        const std::array<float, 4> angles = {a, a - 25 * kFrtDeg, a + 25 * kFrtDeg, a};
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(b->prims[k].corners[c][0], -2.1855695e-7f * std::cos(angles[c]), 1e-9f) << k << " corner " << c;
    }
}

// The texture scroll: frame 0 at the origin, the two passes scaled apart,
// and the same every 480 frames (negative frames included).
TEST(FleetRotorBlades, ScrollsTheTextureEvery480Frames) {
    struct Case {
        int32_t frame;
        float h;
    };
    // The scroll is the remainder of the frame by 480, divided by 480: 600 leaves 120 and so 0.25.
    // The remainder keeps the sign, so -120 gives -0.25 and not 0.75.
    const Case cases[] = {{0, 0.0f}, {120, 0.25f}, {600, 0.25f}, {-120, -0.25f}, {479, 0.99791664f}};
    for (const Case& c : cases) {
        FleetRotorRig r;
        // The word is unsigned, so -120 is stored wrapped round and must be read back as signed.
        // Taken as unsigned it would leave a remainder of 136 and a scroll of 0.283.
        r.game().console_globals[kFleetRotorFrameWord] = static_cast<uint32_t>(c.frame);
        const FxBatch b = fleet_turret_rotor_hook(r.ctx.table, r.game(), kFrtRotor);
        ASSERT_TRUE(b.has_value());
        const float p1 = 0.62831855f * c.h;
        for (size_t k = 0; k < 6; ++k) {
            // The first pass moves both coordinates by h. The second moves them by 0.628 h in
            // opposite directions, so at h = 0.25 it starts at (0.157, -0.157).
            const float l = k < 3 ? c.h : p1, m = k < 3 ? c.h : -p1;
            const auto& uv = b->prims[k].uv;
            EXPECT_NEAR(uv[0][0], l, 1e-5f) << c.frame << " " << k;
            EXPECT_NEAR(uv[0][1], m, 1e-5f) << c.frame << " " << k;
            EXPECT_NEAR(uv[1][1], m + 1.0f, 1e-5f) << c.frame << " " << k;
            // Each quad covers a strip of the texture 0.25 wide and 1 high, starting from (l, m).
            EXPECT_NEAR(uv[2][0], l + 0.25f, 1e-5f) << c.frame << " " << k;
            EXPECT_NEAR(uv[3][0], l + 0.25f, 1e-5f) << c.frame << " " << k;
            EXPECT_NEAR(uv[3][1], m + 1.0f, 1e-5f) << c.frame << " " << k;
        }
    }
}

// ---- Headless ----------------------------------------------------------------------

// Two rotors (one turned a quarter round about z), a stander in their
// sweep; the hero swims near, then goes ashore from tick 200 to 260.
struct FleetRotorRun {
    FleetRotorRig r;
    FleetRotorRun() {
        r.speed(60.0f);
        MobyRecord& m = r.moby(3);
        // m refers to row 3, so this copies the whole first rotor into that row. Place, rotation
        // and speed must be set afterwards, or the copy would overwrite them.
        m = r.moby(kFrtRotor);
        r.place(3, 120, 110, 28);
        m.rotation.z = Ps2Float::from_host(1.5707964f);
        // The copy brought the speed of 60 along; -90 replaces it, so the run covers both signs.
        pvar_write_f32(r.ctx.table, 3, frt_p::kSpeed, Ps2Float::from_host(-90.0f));
        r.moby(kFrtTarget).class_id = 77;
        // The stander is about 3.6 from the first rotor's hub at some 124 degrees, just beyond the
        // 120-degree edge and well within the arm's length of 5.
        r.stand(kFrtTarget, 100.0f, 98.0f, 33.0f);
        r.moby(kFrtTarget).state = 1;
    }
    void tick(uint64_t t) {
        r.ctx.hero.state_kind = t >= 200 && t < 260 ? 0 : 18;
        // Two requests a tick would fill the queue of 64 within some 33 ticks. Emptied here, it
        // holds just this tick's requests when the digest counts them.
        r.game().deferred.calls.clear();
        r.run.particles.type60.clear();
        // With the slot reset each tick, the digest shows whether the stander was hit in this very
        // tick.
        r.moby(kFrtTarget).damage_slot = 255;
        // The frame is raised once for both rotors. The rig's own tick() would serve only the
        // first.
        ++r.ctx.frame;
        for (uint64_t s : {kFrtRotor, uint64_t{3}}) fleet_turret_rotor_update(r.ctx, s);
    }
};

void fleet_rotor_digest(Digest& d, const std::unique_ptr<FleetRotorRun>& run) {
    for (uint64_t s : {kFrtRotor, uint64_t{3}}) {
        const MobyRecord& m = run->r.moby(s);
        d.add(m.state, m.rotation, m.pvars);
        // The blades are built afresh for the digest each tick, so it also covers the drawing
        // hook, which the update only requests.
        const FxBatch b = fleet_turret_rotor_hook(run->r.ctx.table, run->r.game(), s);
        if (b)
            for (const FxPrim& q : b->prims) d.add(q.corners, q.uv);
    }
    for (const auto& k : run->r.run.particles.type60) d.add(k.position, k.velocity, k.ints);
    // The seed ties each digest to the draws made so far, so one draw more or less shows from that
    // tick on.
    d.add(run->r.ctx.seed, run->r.moby(kFrtTarget).damage_slot);
    d.add(static_cast<uint64_t>(run->r.game().deferred.calls.size()));
}

// Name and tick count must match the call in the test below; the values depend on the fields and
// their order in fleet_rotor_digest.
const test::GoldenDigests kFleetRotorGoldens[] = {
    {"FleetRotors", 300, 0xbf5fcd009623d2f5,
     {0x92c6d8bb2e1a7b56, 0x0736d9b5d9d47e14, 0xbc1b6c487edf2d9a, 0x55316f9baeff7026, 0xde91796270c45724,
      0xb9e21846d113fd1d}},
};

TEST(FleetRotorHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FleetRotorRun>(); };
    const auto tick = [](std::unique_ptr<FleetRotorRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, fleet_rotor_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fleet_rotor_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kFleetRotorGoldens, "FleetRotors", digests));
    // In the 60 ticks ashore the rotors stand still and digests may repeat. That leaves 240 of the
    // 300, so a limit of 200 still demands a changing state almost throughout the swim.
    EXPECT_GT(test::distinct_digests(digests), 200u);
}

}  // namespace
}  // namespace qz::game
