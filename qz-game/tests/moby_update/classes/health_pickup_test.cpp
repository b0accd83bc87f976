// The health pickup: the set-up and the leader's shared orbit vectors, the
// holder and the fall, which hero may take it (reach 10, room for health,
// the cheat byte), the flight of its orb particles and the one point of
// health they give, the end of a collected pickup; a headless run.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/pickup.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type62.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::RecordingParticles;

constexpr uint16_t kHealthClass = 806;

// Pickups of class 806 on the bolt level's floor; the hero at (-30, -30)
// with health 2 of 4.
struct OrbLevel {
    // The hero starts about 70.7 units from a pickup at (20, 20), far beyond the reach of 10, so a
    // set-up tick cannot also collect it.
    test::BoltLevel b{4, 200, -30.0f, -30.0f};
    OrbLevel() { b.level.hero.health = 2; }
    // A pickup in `slot` at (x, y, floor + z), its own holder, not set up.
    MobyRecord& place(uint64_t slot, float x = 20.0f, float y = 20.0f, float z = 0.0f) {
        b.place(slot, kHealthClass, x, y, z);
        MobyRecord& m = b.level.table.records[slot];
        m.pvars.assign(16, 0);
        // The holder is stored as slot + 1, which leaves 0 for "no holder". A pickup in slot 1
        // that holds itself stores 2.
        pvar_write_u32(b.level.table, slot, health_pickup_pvar::kHolder, uint32_t(slot + 1));
        return m;
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    // Runs one tick with a fresh context. The context carries its own seed, so it is copied back;
    // otherwise each tick would replay the same random numbers. With particles false the pickup
    // sees no particle service at all.
    void update(uint64_t slot, uint64_t frame = 5, bool particles = true) {
        ServicesContext ctx = b.context(frame);
        if (!particles) ctx.particles = nullptr;
        pickup_update(ctx, slot);
        b.level.seed = ctx.seed;
    }
    uint32_t u32(uint64_t slot, uint64_t off) { return pvar_read_u32(b.level.table, slot, off); }
    float pf(uint64_t slot, uint64_t off) { return pvar_read_word(b.level.table, slot, off).to_host(); }
    // Reads health through the snapshot, where a point given by a pickup shows up; orb_run_tick
    // copies the same value back into the hero.
    int32_t health_now(uint64_t frame) {
        ServicesContext ctx = b.context(frame);
        return int32_t(hero_snapshot(ctx).health);
    }
};

TEST(HealthPickupSetup, TheFirstBecomesTheLeaderWithEightQuarterLengthOrbits) {
    OrbLevel o;
    o.place(1);
    o.place(2, 22.0f);
    // Particles are off, so no orb spawns mix into the draws counted below.
    o.update(1, 5, false);
    // Taken after the leader's tick, so the count covers only the second pickup's set-up: 1 + 4 +
    // 2 + 1 = 8 draws.
    const uint32_t before = o.b.level.seed;
    o.update(2, 5, false);
    EXPECT_EQ(o.b.level.seed, rand_steps(before, 8)) << "phase, four spins, two tilt angles and the tilt";
    EXPECT_EQ(o.game().pickup_leader_flag, 1u);
    EXPECT_EQ(o.game().pickup_leader_index, 1u);
    EXPECT_EQ(o.m(1).activation_distance, 255);
    EXPECT_NE(o.m(2).activation_distance, 255) << "only the leader";
    EXPECT_EQ(o.m(1).flags & 0x41, 0x41);
    EXPECT_EQ(o.m(1).state, 2) << "its own holder: free at once";
    // Unturned: the rows are the axes; O3..O7 are the sums and differences.
    const float q = 0.25f, d = 0.25f / host::sqrt_f32(2.0f);
    const std::array<std::array<float, 3>, 8> want{{{q, 0, 0}, {0, q, 0}, {0, 0, q}, {d, 0, d}, {d, d, 0},
                                                    {0, d, -d}, {d, 0, -d}, {d, -d, 0}}};
    // The leader turned them once in its first tick.
    GameState g = o.game();
    // Only the lengths are checked here, because a turn about any axis keeps them while the
    // components have already moved.
    for (size_t i = 0; i < 8; ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(std::sqrt(g.pickup_orbits[i][0] * g.pickup_orbits[i][0] +
                                  g.pickup_orbits[i][1] * g.pickup_orbits[i][1] +
                                  g.pickup_orbits[i][2] * g.pickup_orbits[i][2]),
                        0.25f, 1e-6f)
                << i;
    // Starts again from known vectors: 90 spins of 4 degrees make a full turn, so each vector must
    // come back to its start. The tolerance takes up the rounding gathered over the 90 steps.
    o.game().pickup_orbits = want;
    for (int n = 0; n < 90; ++n) pickup_spin_orbits(o.game());
    for (size_t i = 0; i < 8; ++i)
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(o.game().pickup_orbits[i][k], want[i][k], 2e-4f) << i << k;
    EXPECT_EQ(o.game().pickup_orbit_axes[0], (std::array<float, 3>{0, 0, 1})) << "axis 0 is R2";
    EXPECT_EQ(o.game().pickup_orbit_axes[1], (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(o.u32(1, health_pickup_pvar::kPending), 0u);
}

TEST(HealthPickupVectors, QuarterTurnAndOneSpinStep) {
    // The tiny -4.371139e-8 is the float cosine of a quarter turn, kept because the comparison is
    // exact. The second row shows that the axis length does not matter, the fourth that a vector
    // along the axis keeps its direction. With a zero axis only the cosine part is left, v x
    // -4.371139e-8.
    struct Row {
        std::array<float, 3> v, axis, out;
    } rows[] = {{{1, 0, 0}, {0, 0, 1}, {-4.371139e-8f, -1.0f, 0.0f}},
                {{1, 0, 0}, {0, 0, 2}, {-4.371139e-8f, -1.0f, 0.0f}},
                {{0, 2, 0}, {0, 0, 1}, {2.0f, -8.742278e-8f, 0.0f}},
                {{0, 0, 3}, {0, 0, 1}, {0.0f, 0.0f, 3.0f - 3.0f * 4.371139e-8f}},
                {{1, 2, 3}, {0, 0, 0}, {-4.371139e-8f, 2.0f * -4.371139e-8f, 3.0f * -4.371139e-8f}}};
    for (const Row& r : rows) EXPECT_EQ(rotate_quarter_turn(r.v, r.axis), r.out) << r.v[0] << r.v[1] << r.v[2];
    GameState g = game_state_new();
    g.pickup_orbits[0] = {0.25f, 0.0f, 0.0f};
    // An axis of length 3 must turn the vector by the same 4 degrees as a unit axis.
    g.pickup_orbit_axes[0] = {0.0f, 0.0f, 3.0f};
    g.pickup_orbits[1] = {0.0f, 0.0f, 0.0f};
    g.pickup_orbit_axes[1] = {0.0f, 0.0f, 1.0f};
    pickup_spin_orbits(g);
    // The factors are the cosine and sine of 4 degrees.
    const float x = 0.25f * 0.9975641f, y = 0.25f * 0.06975647f;
    const float len = std::sqrt(x * x + y * y);
    // After the turn the vector is scaled back to length 0.25, so rounding cannot make the orbits
    // grow or shrink over a long run.
    EXPECT_FLOAT_EQ(g.pickup_orbits[0][0], x * (0.25f / len));
    EXPECT_FLOAT_EQ(g.pickup_orbits[0][1], y * (0.25f / len)) << "4 degrees counter-clockwise about +z";
    // A zero vector has no length to scale by; dividing by it would give NaN.
    EXPECT_EQ(g.pickup_orbits[1], (std::array<float, 3>{0, 0, 0})) << "a zero vector stays zero";
}

TEST(HealthPickupHolder, CarriedUntilItsHolderIsGone) {
    OrbLevel o;
    o.place(1);
    // An ordinary moby of another class serves as the holder, so its position and state can be
    // changed by hand.
    o.b.place(2, 500, 30.0f, 30.0f, 0.0f);
    o.m(2).state = 1;
    o.place(3);
    pvar_write_u32(o.b.level.table, 3, health_pickup_pvar::kHolder, 3);  // carried by slot 2
    o.update(3);
    EXPECT_EQ(o.m(3).state, 1) << "its holder is there";
    EXPECT_EQ(o.m(3).position, o.m(2).position);
    // The centre, about which the orbs circle, is kept half a unit above the pickup.
    EXPECT_FLOAT_EQ(o.pf(3, health_pickup_pvar::kCentre + 8), test::kBoltFloor + 0.5f);
    o.m(2).position.x = f(31.0f);
    o.update(3);
    EXPECT_EQ(o.m(3).position.x.to_host(), 31.0f) << "follows";
    // A state of 0x80 counts as gone, although the record is still in the table.
    o.m(2).state = 0x80;
    o.update(3);
    EXPECT_EQ(o.m(3).state, 2) << "a gone holder lets it fall";
    o.place(4);
    // Zero names no slot. It must not be treated as a holder that has gone, or the pickup would
    // drop; the second tick shows that it goes on waiting.
    pvar_write_u32(o.b.level.table, 4, health_pickup_pvar::kHolder, 0);
    o.update(4);
    o.update(4);
    EXPECT_EQ(o.m(4).state, 1) << "without a holder it stays carried";
}

TEST(HealthPickupFall, FallsAcceleratingAndRestsOnTheFloor) {
    OrbLevel o;
    o.place(1, 20.0f, 20.0f, 3.0f);
    o.update(1);
    ASSERT_EQ(o.m(1).state, 2);
    EXPECT_EQ(o.m(1).scene_state, 1) << "falling";
    // The step is about 9.8 / 3600 units a tick. The set-up tick has already added it to the speed
    // without moving the pickup.
    float speed = 0.0027222226f, z = test::kBoltFloor + 3.0f;  // the set-up tick's step did not move it
    for (int t = 0; t < 3; ++t) {
        EXPECT_FLOAT_EQ(o.m(1).position.z.to_host(), z) << t;
        // Move first, then accelerate. Heights above the floor run 3.0, 2.99728, 2.99183, and the
        // speed is capped at 0.3.
        z = z - speed;
        speed = std::min(speed + 0.0027222226f, 0.3f);
        if (t < 2) o.update(1, 6 + t);
    }
    // Far more than needed: from 3 units up the fall takes about 47 ticks. The rest of the loop
    // shows that a pickup at rest stays exactly on the floor.
    for (int t = 0; t < 200; ++t) o.update(1, 10 + t);
    EXPECT_FLOAT_EQ(o.m(1).position.z.to_host(), test::kBoltFloor);
    EXPECT_EQ(o.m(1).scene_state, 0) << "at rest";
    EXPECT_EQ(o.pf(1, health_pickup_pvar::kFallSpeed), 0.0f);
}

// One hero and pickup set-up and whether the pickup is taken. pending counts points from pickups
// already taken but not yet given.
struct TakeRow {
    const char* what;
    float distance;
    int32_t health;
    int32_t pending;
    uint8_t cheat;
    int32_t immunity;
    uint8_t body;
    bool taken;
};

TEST(HealthPickupCollect, WhoMayTakeIt) {
    // Reach is strict, so 9.9 is in and 10.0 is out. Health plus pending must be below the
    // ceiling: 2 + 1 = 3 passes and 3 + 1 = 4 does not. The cheat byte opens a full hero's way
    // only while no immunity runs, and health 0 is refused even with room.
    const TakeRow rows[] = {
        {"in reach with room", 9.9f, 2, 0, 0, 0, 0, true},
        {"at distance exactly 10", 10.0f, 2, 0, 0, 0, 0, false},
        {"health at the ceiling", 5.0f, 4, 0, 0, 0, 0, false},
        {"health and pending at the ceiling", 5.0f, 3, 1, 0, 0, 0, false},
        {"health and pending below it", 5.0f, 2, 1, 0, 0, 0, true},
        {"full, cheat byte 6 and no immunity", 5.0f, 4, 0, 1, 0, 0, true},
        {"full, cheat byte 6 and immunity running", 5.0f, 4, 0, 1, 30, 0, false},
        {"health 0", 5.0f, 0, 0, 0, 0, 0, false},
        {"body 1: ceiling 4 whatever the maximum", 5.0f, 4, 0, 0, 0, 1, false},
    };
    for (const TakeRow& r : rows) {
        OrbLevel o;
        // The maximum is 8 for the body 1 row alone. There health 4 would leave room under the
        // maximum, so the refusal must come from the body's own ceiling of 4.
        o.game().max_health = 8;
        if (r.body != 1) o.game().max_health = 4;
        o.b.level.hero.active_body = r.body;
        o.b.level.hero.health = r.health;
        o.b.level.hero.damage_immunity = r.immunity;
        o.game().cheat_flags[6] = r.cheat;
        o.place(1);
        // The set-up tick runs while the hero is still far off; pending and the hero's place are
        // set after it, so the second tick alone decides.
        o.update(1);
        pvar_write_u32(o.b.level.table, 1, health_pickup_pvar::kPending, uint32_t(r.pending));
        o.b.hero_at(20.0f + r.distance, 20.0f, 0.0f);
        o.update(1, 6);
        EXPECT_EQ(o.m(1).state == 3, r.taken) << r.what;
        if (r.taken) {
            // The lone pickup is also the leader, so the count it raises is in its own pvars.
            EXPECT_EQ(o.u32(1, health_pickup_pvar::kPending), uint32_t(r.pending + 1)) << r.what;
            EXPECT_EQ(pvar_read_u16(o.b.level.table, 1, health_pickup_pvar::kCollectTimer), 300) << r.what;
        }
        // A pickup taken under the cheat also asks for 600 of immunity, which is read back through
        // the snapshot.
        if (r.taken && r.cheat) {
            ServicesContext ctx = o.b.context(6);
            const HeroSnapshot s = hero_snapshot(ctx);
            EXPECT_EQ(s.immunity_override_flag, 1) << r.what;
            EXPECT_EQ(s.immunity_override, 600) << r.what;
        }
    }
}

// A pickup of its own set up and taken at frame 6 by the hero 3 units off.
void orb_taken(OrbLevel& o, uint64_t slot) {
    // Needs two ticks, set-up and then taking. It uses up frames 5 and 6, so callers go on from
    // frame 7.
    o.place(slot);
    o.update(slot, 5);
    o.b.hero_at(23.0f, 20.0f, 0.0f);
    o.update(slot, 6);
}

TEST(HealthPickupFlight, TheFirstOrbToArriveGivesOnePointAndTheSound) {
    OrbLevel o;
    orb_taken(o, 1);
    ASSERT_EQ(o.m(1).state, 3);
    size_t orbs = 0;
    // An orb handle is its pool slot + 1, so a nonzero word means an orb is held.
    for (uint64_t i = 0; i < 8; ++i) orbs += o.u32(1, health_pickup_pvar::kOrb + 4 * i) != 0;
    ASSERT_EQ(orbs, 8u) << "eight orb particles from the two ticks";
    int32_t given_at = -1;
    for (uint64_t frame = 7; frame < 7 + 400; ++frame) {
        const size_t events = o.game().moby_events.size();
        o.update(1, frame);
        // Only the first new event is examined. The loop then runs on, so a second sound from one
        // of the other seven orbs would still be counted below.
        if (o.game().moby_events.size() > events && given_at < 0) {
            given_at = int32_t(frame);
            EXPECT_EQ(o.game().moby_events.back().class_id_again, 501) << "the health sound of class 501";
            EXPECT_EQ(o.game().moby_events.back().sound, 1);
            // The hero had 2, and the pending point goes back to 0 in the same tick that gives it.
            EXPECT_EQ(o.health_now(frame), 3) << "one point";
            EXPECT_EQ(o.u32(1, health_pickup_pvar::kPending), 0u);
        }
        if (o.m(1).state != 3) break;
    }
    // Frame 7 is the first tick of flight, so the point falls between frames 27 and 87.
    EXPECT_GE(given_at, 7 + 20) << "the shortest flight is 20 frames";
    EXPECT_LE(given_at, 7 + 80);
    size_t sounds = 0;
    for (const MobyEvent& e : o.game().moby_events) sounds += e.class_id_again == 501;
    EXPECT_EQ(sounds, 1u) << "once per pickup";
    // Other pickups use the shared orbit vectors that the leader turns, so it goes to state 4
    // where another pickup would be removed.
    EXPECT_EQ(o.m(1).state, 4) << "the leader stays and keeps the orbits turning";
}

// With the particle system's own glows (not the recording fake): the orbs
// are owner-driven type-62 glows, the trails follow the pickup's published
// point, and the first orb to arrive gives the point of health.
TEST(HealthPickupFlight, WithTheBuiltGlowsTheTrailsFollowAndTheOrbsGiveHealth) {
    OrbLevel o;
    GameParticleRoutines built;
    // The level keeps only a pointer to these routines, so they must stay alive for all the
    // updates below.
    o.b.level.rig->routines.particles = &built;
    o.place(1);
    o.update(1, 5);
    ParticleSystem& ps = *o.b.level.particles;
    std::vector<uint32_t> trails;
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
        // Checks the type before the kind, because the word at 34 is read as a kind only for type
        // 62. Kind 1 is an orb moved by the pickup, kind 2 a trail that follows its owner's
        // published point.
        if (!particle_slot_live(ps, i) || ps.particles[i].type() != 62) continue;
        const uint16_t kind = ps.particles[i].u16(34);
        EXPECT_TRUE(kind == 1 || kind == 2) << i;
        if (kind == 2) trails.push_back(i);
    }
    ASSERT_EQ(trails.size(), 8u) << "a trail glow per orb";
    const Particle& trail = ps.particles[trails[0]];
    EXPECT_EQ(trail.u32(orb_particle::kAttached), 2u) << "the pickup's row + 1";
    const std::array<Ps2Float, 3> at = ps.moby_positions.at(1);
    const float x = trail.f32(16).to_host();
    // Shifts only the published point, by 1 along x, and leaves the pickup alone; this shows which
    // of the two the trail follows.
    ps.moby_positions[1] = {f(at[0].to_host() + 1.0f), at[1], at[2]};
    // A seed of its own, so this extra particle update does not disturb the level's random
    // sequence.
    uint32_t seed = 1;
    particle_type62_update(ps, trails[0], seed);
    EXPECT_NEAR(trail.f32(16).to_host(), x + 1.0f, 1e-4f) << "the trail moved with the pickup";
    o.b.hero_at(23.0f, 20.0f, 0.0f);
    o.update(1, 6);
    ASSERT_EQ(o.m(1).state, 3);
    for (uint64_t i = 0; i < 8; ++i) {
        const uint32_t handle = o.u32(1, health_pickup_pvar::kOrb + 4 * i);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(ps.particles[handle - 1].type(), 62);
        EXPECT_EQ(ps.particles[handle - 1].u16(34), 1) << "owner-driven";
    }
    int32_t health = o.health_now(6);
    // Stops at the first change from 2, or after 200 frames if no orb arrives, which the check
    // below then reports.
    for (uint64_t frame = 7; frame < 7 + 200 && health == 2; ++frame) {
        o.update(1, frame);
        health = o.health_now(frame);
    }
    EXPECT_EQ(health, 3);
}

TEST(HealthPickupFlight, AtHealthZeroTheSoundPlaysButNoHealthIsGiven) {
    OrbLevel o;
    orb_taken(o, 1);
    ASSERT_EQ(o.m(1).state, 3);
    // Set only after the pickup is taken, since a hero at health 0 could not have taken it.
    o.b.level.hero.health = 0;
    // Runs to frame 99, past the latest arrival at frame 87, so the orbs have had time to land.
    for (uint64_t frame = 7; frame < 100; ++frame) o.update(1, frame);
    size_t sounds = 0;
    for (const MobyEvent& e : o.game().moby_events) sounds += e.class_id_again == 501;
    EXPECT_EQ(sounds, 1u);
    EXPECT_EQ(o.health_now(100), 0);
}

TEST(HealthPickupFlight, AnotherPickupIsRemovedAtTheEnd) {
    OrbLevel o;
    // The leader stands about 26 units from where the hero takes the other pickup, so it is out of
    // reach. It must be set up first, or slot 2 would become the leader and not be removed.
    o.place(1, 40.0f, 40.0f);
    o.update(1, 4);  // the leader, far off
    orb_taken(o, 2);
    ASSERT_EQ(o.m(2).state, 3);
    EXPECT_EQ(o.u32(1, health_pickup_pvar::kPending), 1u) << "counted by the leader";
    // 310 ticks outlast the collect timer of 300. Only slot 2 is updated, so the leader's pending
    // count can drop only through it.
    for (uint64_t frame = 7; frame < 7 + 310; ++frame) o.update(2, frame);
    EXPECT_EQ(o.m(2).state, moby_state::kRemovedStatic);
    EXPECT_EQ(o.u32(1, health_pickup_pvar::kPending), 0u);
}

TEST(HealthPickupFlight, WithoutParticlesNoHealthAndTheEndAfterTheTimer) {
    OrbLevel o;
    o.place(1);
    o.update(1, 5, false);
    o.b.hero_at(23.0f, 20.0f, 0.0f);
    o.update(1, 6, false);
    ASSERT_EQ(o.m(1).state, 3) << "taken all the same";
    // After 299 ticks the timer of 300 has one left; the next update ends the collection.
    for (uint64_t frame = 7; frame < 7 + 299; ++frame) o.update(1, frame, false);
    EXPECT_EQ(o.m(1).state, 3) << "300 ticks of collect timer";
    o.update(1, 400, false);
    EXPECT_EQ(o.m(1).state, 4);
    EXPECT_TRUE(o.game().moby_events.empty()) << "no orb arrived";
    // Pending falls when an orb gives its point. Without particles no orb arrives, so the count
    // stays raised even after the end.
    EXPECT_EQ(o.u32(1, health_pickup_pvar::kPending), 1u) << "the raise stays";
}

TEST(HealthPickupTick, EachTickQueuesItsRestingCall) {
    OrbLevel o;
    o.place(1);
    o.update(1);
    ASSERT_FALSE(o.game().deferred.calls.empty());
    EXPECT_EQ(o.game().deferred.calls.back().kind, 1);
    // The argument equals the pickup's slot itself, not the slot + 1 form used for holders, which
    // would be 2.
    EXPECT_EQ(o.game().deferred.calls.back().argument, 1u);
}

// A holder of 1 is slot 0: the pickup is carried by it like any other.
TEST(HealthPickupHolder, AHolderOfOneIsSlotZero) {
    OrbLevel o;
    o.place(3);
    pvar_write_u32(o.b.level.table, 3, health_pickup_pvar::kHolder, 1);
    // Only slot 0's position is set; carrying needs no more from the holder than that and a state
    // that is not gone.
    o.m(0).position = {f(33.0f), f(34.0f), f(test::kBoltFloor + 2.0f), f(0.0f)};
    o.update(3);
    EXPECT_EQ(o.m(3).state, 1);
    EXPECT_EQ(o.m(3).position, o.m(0).position) << "set up where slot 0 stands";
    o.m(0).position.x = f(35.0f);
    o.update(3, 6);
    EXPECT_EQ(o.m(3).state, 1);
    EXPECT_EQ(o.m(3).position, o.m(0).position) << "and it follows slot 0";
    EXPECT_FLOAT_EQ(o.pf(3, health_pickup_pvar::kCentre), 35.0f);
    // The holder stands 2.0 above the floor and the centre is 0.5 above the pickup, so 2.5.
    EXPECT_FLOAT_EQ(o.pf(3, health_pickup_pvar::kCentre + 8), test::kBoltFloor + 2.5f);
}

// An orb held in pool slot 0 (handle 1) is moved along its orbit and turned,
// never spawned again.
TEST(HealthPickupOrbs, AnOrbInPoolSlotZeroIsMovedNotRespawned) {
    OrbLevel o;
    o.place(1);
    o.update(1, 5);
    ParticleSystem& ps = *o.b.level.particles;
    // Plants handle 1 by hand and gives pool slot 0 a type-62 glow to match. Code that took the
    // pool slot, 0, for "no orb" would spawn again and replace the handle.
    pvar_write_u32(o.b.level.table, 1, health_pickup_pvar::kOrb, 1);
    ps.particles[0].set_u8(0, 62);
    ps.particles[0].set_angle(10);
    o.update(1, 6);
    EXPECT_EQ(o.u32(1, health_pickup_pvar::kOrb), 1u) << "still pool slot 0";
    EXPECT_EQ(ps.particles[0].angle(), 14) << "turned by 4";
    const float cx = o.pf(1, health_pickup_pvar::kCentre);
    // The orbit vectors are 0.25 long, so half a unit is a loose bound; an orb left at the pool's
    // old position would miss it.
    EXPECT_NEAR(ps.particles[0].position().x.to_host(), cx, 0.5f) << "on its orbit about the centre";
}

// The view test's sphere sits half a unit above the pickup: a camera looking
// up +z from 1.5 above the pickup leaves that sphere (radius 1) just out of
// view, from 1.49 just in.
TEST(HealthPickupView, TheViewSphereIsHalfAUnitUp) {
    // With the sphere's centre 0.5 above the pickup, a camera at 1.5 has it exactly one radius
    // behind, which counts as out; at 1.49 it is 0.99 behind and still reaches into view. At 0.0
    // the centre is in front, and at 3.0 it is 2.5 behind.
    for (const auto& [above, queued] : {std::pair{1.5f, false}, {1.49f, true}, {0.0f, true}, {3.0f, false}}) {
        OrbLevel o;
        o.place(1);
        o.update(1, 5);
        ViewRecord view;
        // Tangent 1 and secant 1.4142135 both describe a half angle of 45 degrees and must be
        // changed together.
        view.tan_x = 1.0f, view.tan_y = 1.0f, view.sec_x = 1.4142135f, view.sec_y = 1.4142135f;
        view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // The view position is in units of 1/1024, unlike the mobies' positions.
        view.position = {f(20.0f * 1024), f(20.0f * 1024), f((test::kBoltFloor + above) * 1024)};
        // The set-up tick may have queued a call of its own; clearing the list leaves only what
        // this tick adds.
        o.game().deferred.calls.clear();
        // Builds the context by hand because OrbLevel::update offers no way to pass a view.
        ServicesContext ctx = o.b.context(6);
        ctx.view = &view;
        pickup_update(ctx, 1);
        EXPECT_EQ(!o.game().deferred.calls.empty(), queued) << above;
    }
}

// The sparkles after the health is given: two type-59 glows per live timer,
// the first of size (1 - left / 90) x its grow factor, the second 0.7 of it.
TEST(HealthPickupFlight, TheSparkleSizesFollowTheirTimers) {
    constexpr float kGrow[4] = {4.0f, 5.0f, 3.0f, 6.0f};
    OrbLevel o;
    orb_taken(o, 1);
    RecordingParticles& rp = o.b.level.rig->particles;
    uint64_t frame = 7;
    // Ticks until the point is given, since the sparkles come after that; the assertion below
    // catches a run that gave up.
    for (; frame < 7 + 200 && pvar_read_u16(o.b.level.table, 1, health_pickup_pvar::kHealthGiven) == 0; ++frame)
        o.update(1, frame);
    ASSERT_EQ(pvar_read_u16(o.b.level.table, 1, health_pickup_pvar::kHealthGiven), 1);
    int checked = 0;
    for (int tick = 0; tick < 30; ++tick, ++frame) {
        std::array<uint16_t, 4> before{};
        // The timers are read before and after the update, because a timer that starts or runs out
        // within the tick makes no pair to compare.
        for (uint64_t i = 0; i < 4; ++i)
            before[i] = pvar_read_u16(o.b.level.table, 1, health_pickup_pvar::kSparkleTimer + 2 * i);
        rp.glows.clear();
        o.update(1, frame);
        size_t g = 0;
        for (uint64_t i = 0; i < 4; ++i) {
            const uint16_t left = pvar_read_u16(o.b.level.table, 1, health_pickup_pvar::kSparkleTimer + 2 * i);
            // Skips without advancing g, so g keeps pointing at the next live timer's pair; the
            // glows are recorded in timer order.
            if (before[i] == 0 || left == 0) continue;
            ASSERT_LT(g + 1, rp.glows.size());
            // With 45 of 90 left and a factor of 4.0 the first glow is 0.5 x 4.0 = 2.0 and the
            // second 1.4. The sparkles grow as their timers run down.
            const float size = (1.0f - float(left) / 90.0f) * kGrow[i];
            EXPECT_EQ(rp.glows[g].size, f(size)) << tick << " " << i;
            EXPECT_EQ(rp.glows[g + 1].size, f(size * 0.7f)) << tick << " " << i;
            EXPECT_EQ(rp.glows[g].position, rp.glows[g + 1].position);
            g += 2;
            ++checked;
        }
        // Every recorded glow must belong to a live timer, so an extra one fails here.
        EXPECT_EQ(g, rp.glows.size()) << tick;
    }
    EXPECT_GT(checked, 30);
}

// In flight each orb leaves two trail particles a tick: one at its new
// place, one half way back to its old one (each jittered by at most 0.01).
TEST(HealthPickupFlight, TheTrailsMarkTheNewPlaceAndTheMidpoint) {
    OrbLevel o;
    orb_taken(o, 1);
    RecordingParticles& rp = o.b.level.rig->particles;
    ParticleSystem& ps = *o.b.level.particles;
    int checked = 0;
    // Fifteen ticks stay below the shortest flight of 20, so no orb arrives and drops out of the
    // count during the test.
    for (uint64_t frame = 7; frame < 7 + 15; ++frame) {
        // The old places must be saved before the update, which overwrites them in the pool; the
        // midpoint cannot be worked out afterwards.
        std::vector<std::pair<uint64_t, Ps2Vec>> before;
        for (uint64_t i = 0; i < 8; ++i)
            if (const uint32_t h = o.u32(1, health_pickup_pvar::kOrb + 4 * i); h != 0)
                before.push_back({h - 1, ps.particles[h - 1].position()});
        rp.type62.clear();
        o.update(1, frame);
        ASSERT_EQ(rp.type62.size(), 2 * before.size()) << frame;
        for (size_t k = 0; k < before.size(); ++k) {
            const Ps2Vec now = ps.particles[before[k].first].position(), old = before[k].second;
            const Ps2Vec& a = rp.type62[2 * k].position;
            const Ps2Vec& b = rp.type62[2 * k + 1].position;
            // The bound is the jitter of 0.01 plus a little for float rounding.
            EXPECT_NEAR(a.x.to_host(), now.x.to_host(), 0.0101f);
            EXPECT_NEAR(a.z.to_host(), now.z.to_host(), 0.0101f);
            EXPECT_NEAR(b.x.to_host(), 0.5f * (old.x.to_host() + now.x.to_host()), 0.0101f) << frame << " " << k;
            EXPECT_NEAR(b.y.to_host(), 0.5f * (old.y.to_host() + now.y.to_host()), 0.0101f) << frame << " " << k;
            EXPECT_NEAR(b.z.to_host(), 0.5f * (old.z.to_host() + now.z.to_host()), 0.0101f) << frame << " " << k;
            ++checked;
        }
    }
    // Eight orbs over 15 ticks give 120 checks; the bound fails if the orbs were missing and the
    // inner loop did nothing.
    EXPECT_GT(checked, 60);
}

// ---- Headless run ----------------------------------------------------------------

// Three pickups on the floor along x; the hero walks along them and back
// every 600 ticks, his health dropping by one every 150 ticks.
OrbLevel orb_run_level() {
    OrbLevel o;
    // Pickups 1 and 3 start above the floor, so the run covers the fall as well as pickups already
    // at rest.
    o.place(1, 10.0f, 20.0f, 2.0f);
    o.place(2, 20.0f, 20.0f);
    o.place(3, 30.0f, 20.0f, 1.0f);
    return o;
}

void orb_run_tick(OrbLevel& o, uint64_t t) {
    // A triangle wave: x is 35 at t = 0, 5 at t = 300 and 35 again at t = 600. The signed cast is
    // needed because the unsigned t % 600 - 300 would wrap in the first half. At y = 25 the hero
    // passes 5 units from the pickups' line, within reach.
    const float x = 5.0f + 30.0f * std::abs(float(int64_t(t % 600) - 300)) / 300.0f;
    o.b.hero_at(x, 25.0f, 0.0f);
    {
        ServicesContext ctx = o.b.context(t + 1);
        const HeroSnapshot s = hero_snapshot(ctx);
        // Keeps health given by earlier ticks; without the copy the drop below would work on an
        // old value.
        o.b.level.hero.health = int32_t(s.health);
    }
    // Drops health at t = 149, 299 and so on, making room for the next pickup. It stops at 1,
    // because a hero at 0 can take nothing.
    if (t % 150 == 149 && o.b.level.hero.health > 1) --o.b.level.hero.health;
    // Slot order is part of the pinned result, since the pickups share one seed. Removed pickups
    // are passed over by their state.
    for (uint64_t s = 1; s <= 3; ++s)
        if (o.m(s).state < moby_state::kDormant) o.update(s, t + 1);
}

// Adds the leader's flag and index and the shared orbits to the level's own fields, as these
// belong to no single pickup.
void orb_run_digest(Digest& d, const OrbLevel& o) {
    test::digest_fields(d, o.b.level);
    const GameState& g = o.b.level.game;
    d.add(g.pickup_leader_flag, g.pickup_leader_index, o.b.level.hero.health);
    for (const auto& v : g.pickup_orbits) d.add(v[0], v[1], v[2]);
}

// Found by its name and tied to 1200 ticks, two full walks of the hero. A change to the path, the
// update order or the digested fields changes these values.
const test::GoldenDigests kOrbGoldens[] = {
    {"HealthPickupRun.Walk", 1200, 0xd8b504f840622b8e,
     {0xf00aacc5ff8f5945, 0x383eddaa00bd0b83, 0xe4d6f6ed4179b247, 0x2d9db1ac39224362, 0xd6496eafabd3d13a,
      0xf6ab07d7ad26dd11, 0x90a111151bc1565a, 0x6fbbc6b18b1c0042, 0x5c9b4f614be9758a, 0x7296c2771a382df5,
      0x7f72543fafedb5f8, 0x802ab10e207a16a3, 0xb57cf9bc83f6cfda, 0xbbd100a8653490fb, 0x913e94f81c61d062,
      0xcfbc135ac433d1e4, 0x63b299cfe7202116, 0xfc93881bb6093f28, 0x8cfb062a64168090, 0xdfc5c0e498c17f1e,
      0x87b8c459572f0215}},
};

TEST(HealthPickupRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(orb_run_level, orb_run_tick, orb_run_digest, 1200);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(orb_run_level, orb_run_tick, orb_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kOrbGoldens, "HealthPickupRun.Walk", first));
    // A further run stepped by hand, because the digests show agreement but not what happened:
    // three sounds, the leader in state 4 and the other two removed.
    OrbLevel end = orb_run_level();
    size_t sounds = 0;
    for (uint64_t t = 0; t < 1200; ++t) orb_run_tick(end, t);
    for (const MobyEvent& e : end.game().moby_events) sounds += e.class_id_again == 501;
    EXPECT_EQ(sounds, 3u) << "each pickup collected once";
    EXPECT_EQ(end.m(1).state, 4) << "the leader stays";
    EXPECT_EQ(end.m(2).state, moby_state::kRemovedStatic);
    EXPECT_EQ(end.m(3).state, moby_state::kRemovedStatic);
}

}  // namespace
}  // namespace qz::game
