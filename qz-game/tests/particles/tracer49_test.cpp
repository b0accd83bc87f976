// The gun tracer, type 49, and the shot that launches it: the tracer's
// record and flight, its stop at the level's collision, the side toggle and
// the muzzle offset, the draws of the sparks with and without a barrel hit,
// the shot without a particle system, and a headless run of a firing unit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/gun_tracer.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type49.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

Ps2Float trw(float v) { return Ps2Float::from_host(v); }
float trh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }

// A floor at height 19 under the shooter (cells 24 to 26 hold x, y 96..108).
formats::LevelCollision tracer_floor(double z = 19.0) { return test::LevelBuilder().floor(24, 26, 24, 26, z, 0).build(); }

// The shooter in row 1 at (100, 100, 20) with its aim velocity and a
// 28-byte block; the muzzle moby in row 2, 1.5 above it (its class has no
// joints, so its joints are its position).
struct TracerRig {
    std::unique_ptr<test::MobyRunLevel> level =
        std::make_unique<test::MobyRunLevel>(test::MobyRunLevel::plain(3, 0));
    HitTemplate hit;
    explicit TracerRig(bool floor, std::array<float, 4> aim = {0.0f, 0.0f, 0.0f, 0.0f}, double floor_z = 19.0) {
        *level->particles = particle_system_new(std::nullopt, {});
        if (floor) level->world->level = tracer_floor(floor_z);
        MobyRecord& a = level->table.records[1];
        a.class_id = 777;  // a class without data: no joints, no collision
        a.position = {trw(100.0f), trw(100.0f), trw(20.0f), trw(1.0f)};
        a.pvars.assign(28, 0);
        for (uint32_t k = 0; k < 4; ++k) pvar_write_f32(level->table, 1, 4 * k, trw(aim[k]));
        MobyRecord& b = level->table.records[2];
        b.class_id = 777;
        b.position = {trw(100.0f), trw(100.0f), trw(21.5f), trw(1.0f)};
    }
    ServicesContext ctx() {
        ServicesContext c = level->context(0);
        c.routines = &default_moby_routines();
        return c;
    }
    // One shot; the number of generator steps it took.
    int fire(float heading, bool with_particles = true) {
        ServicesContext c = ctx();
        if (!with_particles) c.particles = nullptr;
        const uint32_t before = c.seed;
        particle_type49_spawn(c, 1, 2, heading, hit);
        return test::steps_between(before, c.seed);
    }
    ParticleSystem& ps() { return *level->particles; }
    uint64_t count(uint8_t type) const {
        const auto it = level->game.particle_types.counts.find(type);
        return it == level->game.particle_types.counts.end() ? 0 : it->second;
    }
    // The tracer's slot: the one type-49 particle live.
    int32_t tracer() {
        for (uint32_t s = 0; s < kParticlePoolSize; ++s)
            if (particle_slot_live(ps(), s) && ps().particles[s].type() == 49) return static_cast<int32_t>(s);
        return -1;
    }
};

TEST(Tracer49, TheRecordOfAShot) {
    TracerRig r(false, {0.1f, 0.0f, 0.0f, 0.5f});
    r.fire(0.0f);
    const int32_t slot = r.tracer();
    ASSERT_GE(slot, 0);
    const Particle& p = r.ps().particles[static_cast<uint32_t>(slot)];
    EXPECT_EQ(p.u8(1), 2);
    EXPECT_EQ(p.u8(2), 0);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.u32(4), 0x7FFFFFFFu);
    EXPECT_EQ(p.u8(9), 114);
    EXPECT_EQ(p.frames(), 45);
    EXPECT_EQ(p.u32(12), 0x0FFFFFFFu);
    EXPECT_EQ(p.u32(tracer49::kMoby), 2u);
    // Head at the muzzle, tail two units behind it along the aim, the
    // velocity 1.6666667 along it; the first call is on the +pi/2 side.
    const formats::Ps2SinCos sc = formats::ps2_sincos(trw(1.5707964f));
    const float ox = 0.25f * sc.cos.to_host(), oy = 0.25f * sc.sin.to_host();
    const float qx = 100.0f + 0.1f * 6.0f - ox - 100.0f, qy = 100.0f + 0.0f - oy - 100.0f, qz = 0.0f + 20.0f - 21.5f;
    const float ql = std::sqrt(qx * qx + qy * qy + qz * qz);
    EXPECT_NEAR(trh(p, tracer49::kHead), 100.0f, 1e-5f);
    EXPECT_NEAR(trh(p, tracer49::kHead + 8), 21.5f, 1e-5f);
    EXPECT_NEAR(trh(p, tracer49::kTail) - 100.0f, -2.0f * qx / ql, 1e-5f);
    EXPECT_NEAR(trh(p, tracer49::kTail + 4) - 100.0f, -2.0f * qy / ql, 1e-5f);
    EXPECT_NEAR(trh(p, tracer49::kTail + 8) - 21.5f, -2.0f * qz / ql, 1e-5f);
    EXPECT_NEAR(trh(p, tracer49::kVelocity), 1.6666667f * qx / ql, 1e-6f);
    EXPECT_NEAR(trh(p, tracer49::kVelocity + 4), 1.6666667f * qy / ql, 1e-6f);
    EXPECT_NEAR(trh(p, tracer49::kVelocity + 8), 1.6666667f * qz / ql, 1e-6f);
    // The tail's fourth word: a's fourth word + V's x F6 - J's, negated.
    EXPECT_NEAR(trh(p, tracer49::kTail + 12), 1.0f - (1.0f + 0.5f * 6.0f - 1.0f), 1e-6f);
    EXPECT_EQ(r.ps().created_count, 7u) << "five sparks, the flash and the tracer";
    EXPECT_EQ(r.count(49), 1u);
    EXPECT_EQ(r.count(27), 6u);
}

TEST(Tracer49, ConsecutiveShotsAlternateTheSideAndTheToggle) {
    struct Case {
        float heading;
        std::array<float, 2> first, second;  // the side offsets, +pi/2 then -pi/2 from the heading
    };
    const Case cases[] = {
        {0.0f, {0.0f, 0.25f}, {0.0f, -0.25f}},
        {1.5707964f, {-0.25f, 0.0f}, {0.25f, 0.0f}},
        {3.0f, {0.25f * std::cos(4.5707964f), 0.25f * std::sin(4.5707964f)},
         {0.25f * std::cos(1.4292036f), 0.25f * std::sin(1.4292036f)}},
        {-3.0f, {0.25f * std::cos(-1.4292036f), 0.25f * std::sin(-1.4292036f)},
         {0.25f * std::cos(-4.5707964f), 0.25f * std::sin(-4.5707964f)}},
    };
    for (const Case& c : cases) {
        TracerRig r(false);
        for (int shot = 0; shot < 2; ++shot) {
            r.fire(c.heading);
            EXPECT_EQ(pvar_read_u32(r.level->table, 1, 24), shot == 0 ? 1u : 0u);
            const int32_t slot = r.tracer();
            ASSERT_GE(slot, 0);
            Particle& p = r.ps().particles[static_cast<uint32_t>(slot)];
            // With no aim velocity the shot flies along -O and down 1.5.
            const std::array<float, 2>& o = shot == 0 ? c.first : c.second;
            const float ql = std::sqrt(o[0] * o[0] + o[1] * o[1] + 1.5f * 1.5f);
            EXPECT_NEAR(trh(p, tracer49::kVelocity), -o[0] * 1.6666667f / ql, 2e-5f) << c.heading << " " << shot;
            EXPECT_NEAR(trh(p, tracer49::kVelocity + 4), -o[1] * 1.6666667f / ql, 2e-5f) << c.heading << " " << shot;
            particle_release(r.ps(), static_cast<uint32_t>(slot));
        }
    }
}

TEST(Tracer49, TheDrawsOfAShot) {
    struct Case {
        const char* name;
        bool floor, particles;
        int steps;
        uint64_t sparks;
        double floor_z = 19.0;
    };
    // Each muzzle spark: three draws, its speed, its life and the spark's
    // own step (its angle, or the step of a spawn without a system); the
    // flash: its life and its step; each of the ten impact sparks as a
    // muzzle spark.
    const Case cases[] = {{"no barrel hit", false, true, 32, 6},
                          {"no barrel hit, no system", false, false, 32, 6},
                          {"barrel hit", true, true, 92, 16},
                          {"barrel hit, no system", true, false, 92, 16},
                          // The barrel reaches twice the muzzle's offset below the muzzle (to 18.5).
                          {"the floor just past the barrel's end", true, true, 32, 6, 18.40625},
                          {"the floor just before it", true, true, 92, 16, 18.59375}};
    for (const Case& c : cases) {
        TracerRig r(c.floor, {0.0f, 0.0f, 0.0f, 0.0f}, c.floor_z);
        const uint8_t state = r.level->table.records[1].state;
        EXPECT_EQ(r.fire(0.25f, c.particles), c.steps) << c.name;
        EXPECT_EQ(r.count(27), c.sparks) << c.name;
        EXPECT_EQ(r.count(49), c.particles ? 1u : 0u) << c.name << ": no tracer without a system";
        EXPECT_EQ(r.tracer() >= 0, c.particles) << c.name;
        EXPECT_EQ(r.level->table.records[1].state, state) << c.name << ": nothing marked";
    }
}

TEST(Tracer49, ImpactSparksStartAtTheHitAndFlyOffTheFloor) {
    TracerRig r(true);
    r.fire(0.0f);
    int impact = 0;
    for (uint32_t s = 0; s < kParticlePoolSize; ++s) {
        if (!particle_slot_live(r.ps(), s) || r.ps().particles[s].type() != 27) continue;
        const Particle& p = r.ps().particles[s];
        if (trh(p, 12) != 30000.0f) continue;
        ++impact;
        EXPECT_NEAR(trh(p, 24), 19.0f, 1e-3f) << "at the floor";
        EXPECT_EQ(p.u32(4), 0x7F2F4F6Fu);
        const float vx = trh(p, 32), vy = trh(p, 36), vz = trh(p, 40);
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        EXPECT_GE(speed, 0.05f - 1e-6f);
        EXPECT_LT(speed, 0.1f + 1e-6f);
        EXPECT_GT(vz, 0.0f) << "bounced up: the random part is at most half the turned direction";
    }
    EXPECT_EQ(impact, 10);
}

// The barrel runs from the muzzle to twice the muzzle's offset to the side
// point beside the shooter: for heading 0.7 the side point lies a quarter
// unit off along heading + a quarter turn, so the barrel (21.5 down to 18.5)
// meets a floor at 19 five sixths along, where the impact sparks start; a
// floor at 18 lies beyond it and makes none.
TEST(Tracer49, TheBarrelEndsAtTwiceTheMuzzleOffset) {
    struct Case {
        double floor;
        int sparks;
    };
    for (const Case c : {Case{19.0, 10}, Case{18.0, 0}}) {
        TracerRig r(true, {0.0f, 0.0f, 0.0f, 0.0f}, c.floor);
        r.fire(0.7f);
        const float ox = -0.25f * std::sin(0.7f), oy = 0.25f * std::cos(0.7f);
        int impact = 0;
        for (uint32_t s = 0; s < kParticlePoolSize; ++s) {
            if (!particle_slot_live(r.ps(), s) || r.ps().particles[s].type() != 27) continue;
            const Particle& p = r.ps().particles[s];
            if (trh(p, 12) != 30000.0f) continue;
            ++impact;
            EXPECT_NEAR(trh(p, 16), 100.0f + ox * 5.0f / 3.0f, 1e-3f) << c.floor;
            EXPECT_NEAR(trh(p, 20), 100.0f + oy * 5.0f / 3.0f, 1e-3f) << c.floor;
            EXPECT_NEAR(trh(p, 24), 19.0f, 1e-3f) << c.floor;
        }
        EXPECT_EQ(impact, c.sparks) << c.floor;
    }
}

// After a barrel hit the mobys found at the shooter decide: the first one
// sets state 2 when it is the hero or of class 479, any other ends the shot;
// none found leaves it to the probes (here they mark nothing).
TEST(Tracer49, TheMobysAtTheShooterDecideItsState) {
    struct Case {
        const char* name;
        std::vector<uint64_t> near;
        bool marked;
    };
    const Case cases[] = {{"the hero", {0}, true},
                          {"a class-479 moby", {3}, true},
                          {"another moby first", {2, 0}, false},
                          {"none", {}, false}};
    for (const Case& c : cases) {
        TracerRig r(true);
        r.level->table.records[3].class_id = 479;
        r.level->rig->neighbours.sphere_answer = c.near;
        const uint8_t state = r.level->table.records[1].state;
        ServicesContext ctx = r.level->context(0);  // the rig's routines: its sphere answer
        ASSERT_TRUE(ctx.hero_found);
        particle_type49_spawn(ctx, 1, 2, 0.0f, r.hit);
        EXPECT_EQ(r.level->table.records[1].state, c.marked ? 2 : state) << c.name;
    }
    // Without a barrel hit nobody is asked.
    TracerRig open(false);
    open.level->rig->neighbours.sphere_answer = {0};
    ServicesContext ctx = open.level->context(0);
    const uint8_t state = open.level->table.records[1].state;
    particle_type49_spawn(ctx, 1, 2, 0.0f, open.hit);
    EXPECT_EQ(open.level->table.records[1].state, state);
}

// Makes the row a sphere moby of `cls`, kept in the grid and taking hits.
void tracer_sphere_moby(TracerRig& r, uint64_t row, uint16_t cls, const std::array<float, 3>& centre, float radius) {
    MobyRecord& m = r.level->table.records[row];
    m.class_id = cls;
    m.position = {trw(centre[0]), trw(centre[1]), trw(centre[2]), trw(1.0f)};
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = scale_to_query_units(trw(radius));
    m.scale = trw(1.0f);
    m.matrix[0] = m.matrix[5] = m.matrix[10] = formats::ps2::kOne;
    m.kept_in_grid = 1;
    m.flags = moby_flag::kTakesHits;
}

ClassCollision tracer_ball(float radius) {
    test::ClassCollisionSpec ball;
    ball.primitives = {test::fixed_sphere({0, 0, 0}, radius * 1024.0f)};
    return test::read_class_collision(ball);
}

// With no moby at the shooter, the two probes from the barrel's hit decide:
// the one back along the barrel for one unit, and the one two units up.
// The muzzle moby stands a unit west and a unit up of the side point, so
// the barrel runs (1, 0.25, -1) twice over, into a sphere of class 480
// (radius 0.8 round (101, 100.5, 18.5)) at about (100.745, 100.436,
// 19.255), 2.505 from the muzzle. A class-479 sphere that only the back
// probe reaches (the muzzle moby's own, which the barrel does not test;
// the probe ends 1.506 from its centre, 1.603 had it turned its y), or a
// sphere of the hero's moby that only the upward one reaches, marks the
// shooter; the same spheres beyond each probe's reach do not, nor do they
// behind a small level surface across the probe: one facing down, which the
// barrel, one-sided, passes through from behind, and the probes, two-sided,
// do not. (A probe that starts on the level's own surface meets it again at
// once, so the barrel ends in a moby here.)
TEST(Tracer49, TheProbesBehindAndAboveTheHitMarkTheShooter) {
    const std::array<float, 3> hit = {100.7446f, 100.4361f, 19.2554f};
    struct Case {
        const char* name;
        uint64_t row;  // the sphere's moby: 2 the muzzle's own (class 479), 0 the hero's
        std::array<float, 3> centre;
        float radius;
        bool marked;
        // A surface facing down over x0..x1, y0..y1 at height z, or none.
        std::optional<std::array<double, 5>> surface = std::nullopt;
    };
    const Case cases[] = {
        {"the muzzle's sphere, reached from behind", 2, {99.0f, 100.0f, 21.0f}, 1.55f, true},
        {"the muzzle's sphere, short of the back probe's end", 2, {99.0f, 100.0f, 21.0f}, 1.45f, false},
        {"the hero's sphere over the hit", 0, {hit[0], hit[1], hit[2] + 1.85f}, 0.3f, true},
        {"the hero's sphere beyond the upward probe's end", 0, {hit[0], hit[1], hit[2] + 2.4f}, 0.3f, false},
        // Across the back probe (and the barrel) halfway, 19.59375 high;
        // across the upward probe, 20.25 high.
        {"the muzzle's sphere behind a surface", 2, {99.0f, 100.0f, 21.0f}, 1.55f, false,
         std::array<double, 5>{100.25, 100.5625, 100.25, 100.5, 19.59375}},
        {"the hero's sphere over a surface", 0, {hit[0], hit[1], hit[2] + 1.85f}, 0.3f, false,
         std::array<double, 5>{100.625, 100.875, 100.3125, 100.5625, 20.25}},
    };
    for (const Case& c : cases) {
        TracerRig r(false);
        if (c.surface) {
            const auto& [x0, x1, y0, y1, z] = *c.surface;
            const test::Cell cell = {25, 25, static_cast<int16_t>(z / 4.0)};
            r.level->world->level = test::LevelBuilder().quad(cell, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}).build();
        }
        r.level->table.records[2].position = {trw(99.0f), trw(100.0f), trw(21.0f), trw(1.0f)};
        const uint16_t cls = c.row == 0 ? 0 : 479;  // the hero keeps his class
        tracer_sphere_moby(r, c.row, cls, c.centre, c.radius);
        tracer_sphere_moby(r, 3, 480, {101.0f, 100.5f, 18.5f}, 0.8f);  // the barrel's end
        r.level->game.class_collisions = std::make_shared<const ClassCollisionMap>(
            ClassCollisionMap{{cls, tracer_ball(c.radius)}, {480, tracer_ball(0.8f)}});
        r.level->build_grid();
        ServicesContext ctx = r.level->context(0);  // the rig's routines: no moby at the shooter
        ASSERT_TRUE(ctx.hero_found);
        const uint8_t state = r.level->table.records[1].state;
        particle_type49_spawn(ctx, 1, 2, 0.0f, r.hit);
        EXPECT_EQ(r.count(27), 16u) << c.name << ": the barrel meets the sphere (its ten sparks)";
        EXPECT_EQ(r.level->table.records[1].state, c.marked ? 2 : state) << c.name;
    }
}

// A muzzle exactly at the side point: the shot's direction is zero, so are
// the muzzle sparks' spread and their velocities (the rescale of a zero
// vector stays zero, keeping its fourth word), and the flash's.
TEST(Tracer49, AMuzzleAtTheSidePointThrowsStillSparks) {
    TracerRig r(false);
    const formats::Ps2SinCos sc = formats::ps2_sincos(trw(1.5707964f));
    const float ox = 0.25f * sc.cos.to_host(), oy = 0.25f * sc.sin.to_host();
    r.level->table.records[2].position = {trw(100.0f + ox), trw(100.0f + oy), trw(20.0f), trw(1.0f)};
    r.fire(0.0f);
    int still = 0;
    for (uint32_t s = 0; s < kParticlePoolSize; ++s) {
        if (!particle_slot_live(r.ps(), s) || r.ps().particles[s].type() != 27) continue;
        const Particle& p = r.ps().particles[s];
        const float size = trh(p, 12);
        if (size != 50000.0f && size != 400000.0f) continue;
        ++still;
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(trh(p, 32 + 4 * k), 0.0f) << size << " " << k;
    }
    EXPECT_EQ(still, 6) << "five sparks and the flash";
}

TEST(Tracer49, AShortPrivateBlockStopsTheProgram) {
    TracerRig r(false);
    r.level->table.records[1].pvars.assign(27, 0);
    ServicesContext c = r.ctx();
    EXPECT_DEATH(particle_type49_spawn(c, 1, 2, 0.0f, r.hit), "");
    EXPECT_DEATH(particle_type49_spawn(c, r.level->table.records.size(), 2, 0.0f, r.hit), "");
}

// ---- The tracer's flight ------------------------------------------------------------

ParticleSystem tracer_system(bool floor) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    if (floor) ps.collision_world = std::make_shared<const formats::LevelCollision>(tracer_floor());
    return ps;
}

uint32_t tracer_at(ParticleSystem& ps, float z, float vz, int32_t life) {
    const auto [ok, slot] = particle_alloc(ps, 49);
    EXPECT_TRUE(ok);
    Tracer49 t;
    t.head = {100.0f, 100.0f, z, 0.0f};
    t.tail = {100.0f, 100.0f, z + 2.0f, 0.0f};
    t.velocity = {0.25f, 0.0f, vz};
    t.life = life;
    particle_type49_fill(ps, slot, t);
    return slot;
}

TEST(Tracer49, FlightAndRelease) {
    struct Case {
        const char* name;
        bool floor;
        float z, vz;
        int32_t life;
        int updates_alive;  // updates after which it still lives
    };
    const Case cases[] = {
        {"no collision: its whole life", false, 30.0f, -1.0f, 45, 44},
        {"life 1", false, 30.0f, -1.0f, 1, 0},
        {"life 0", false, 30.0f, -1.0f, 0, 0},
        {"a negative life", true, 30.0f, -1.0f, -3, 0},
        {"crosses the floor on its first update: released on its second", true, 19.5f, -1.0f, 45, 1},
        {"reaches the floor on its third update", true, 21.6f, -1.0f, 45, 3},
        {"flies up, away from the floor", true, 19.5f, 1.0f, 45, 44},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = tracer_system(c.floor);
        const uint32_t slot = tracer_at(ps, c.z, c.vz, c.life);
        uint32_t seed = 5;
        int alive = 0;
        while (particle_slot_live(ps, slot) && alive < 100) {
            particle_type49_update(ps, slot, seed);
            if (particle_slot_live(ps, slot)) ++alive;
        }
        EXPECT_EQ(alive, c.updates_alive) << c.name;
        EXPECT_EQ(ps.killed_count, 1u) << c.name;
        EXPECT_EQ(seed, 5u) << c.name << ": no draws";
    }
}

TEST(Tracer49, TheHitStopsTheHeadAtTheFloorAndTheTailFliesOn) {
    ParticleSystem ps = tracer_system(true);
    const uint32_t slot = tracer_at(ps, 19.5f, -1.0f, 45);
    uint32_t seed = 0;
    particles_update(ps, seed);
    ASSERT_TRUE(particle_slot_live(ps, slot)) << "the pass runs slot 49";
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.frames(), 0);
    EXPECT_NEAR(trh(p, tracer49::kHead + 8), 19.0f, 1e-3f);
    EXPECT_NEAR(trh(p, tracer49::kHead), 100.25f, 1e-3f) << "on the segment";
    EXPECT_EQ(trh(p, tracer49::kTail + 8), 20.5f);
    EXPECT_EQ(trh(p, tracer49::kTail), 100.25f);
    particles_update(ps, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot));
    EXPECT_EQ(ps.unported_killed[49], 0u);
}

// ---- Headless: a unit firing over a floor -----------------------------------------------

const test::GoldenDigests kTracerGoldens[] = {
    {"TracerHeadless.AUnitFiringOverAFloor", 600, 0x774c8661753e9152,
     {0x800157db0416bcde, 0xb65179739ccd1d46, 0x075198fd4b0ad1b8, 0xf4a385d050073151, 0x7f203eced1e9f841,
      0x9fd7d92797ed0874, 0x7daf3bc9a8da7c92, 0xc0011e230fe7dec4, 0x071104a84fd19c54, 0xb31bf1ada3d96600,
      0x8da346e9347e5326}},
};

std::unique_ptr<TracerRig> tracer_run_build() {
    auto r = std::make_unique<TracerRig>(true, std::array<float, 4>{0.05f, -0.02f, 0.01f, 0.0f});
    r->ps().collision_world = std::make_shared<const formats::LevelCollision>(tracer_floor());
    return r;
}

void tracer_run_tick(std::unique_ptr<TracerRig>& r, uint64_t t) {
    MobyRecord& b = r->level->table.records[2];
    // The muzzle climbs and falls, so that some barrels reach the floor and
    // some do not.
    b.position.z = trw(20.5f + 0.1f * static_cast<float>(t % 23));
    if (t % 4 == 0) r->fire(0.05f * static_cast<float>(t % 120) - 3.0f);
    particles_update(r->ps(), r->level->seed);
}

void tracer_run_digest(Digest& d, const std::unique_ptr<TracerRig>& r) {
    const ParticleSystem& ps = *r->level->particles;
    d.add(r->level->seed, ps.first_free, ps.highest_used, ps.live_count, ps.created_count, ps.killed_count,
          ps.in_use);
    for (int32_t i = 0; i <= ps.highest_used; ++i) d.add(ps.particles[static_cast<uint32_t>(i)].bytes);
    d.add(r->level->table.records[1].pvars, r->level->table.records[1].state);
}

TEST(TracerHeadless, AUnitFiringOverAFloor) {
    constexpr uint64_t kTicks = 600;
    const auto first = test::run_headless(tracer_run_build, tracer_run_tick, tracer_run_digest, kTicks);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(tracer_run_build, tracer_run_tick, tracer_run_digest,
                                                             kTicks)));
    EXPECT_GT(test::distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(test::matches_golden(kTracerGoldens, "TracerHeadless.AUnitFiringOverAFloor", first));
    auto r = tracer_run_build();
    for (uint64_t t = 0; t < kTicks; ++t) tracer_run_tick(r, t);
    EXPECT_EQ(r->ps().unported_killed[49], 0u);
    EXPECT_EQ(r->ps().unported_killed[27], 0u);
    EXPECT_GT(r->count(27), 150u * 6u) << "impact sparks on some shots";
    EXPECT_LT(r->count(27), 150u * 16u) << "but not on all";
}

}  // namespace
}  // namespace qz::game
