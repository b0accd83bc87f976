// The colour-ramp sparks and glows, types 48, 50, 51, 52, 59, 60, 77 and 80:
// their spawned records field by field, whole lives against plain models
// written here, and the edge cases of their lives, bounds and blends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type48.hpp"
#include "qz-game/src/particles/type51.hpp"
#include "qz-game/src/particles/type52.hpp"
#include "qz-game/src/particles/type59.hpp"
#include "qz-game/src/particles/type60.hpp"
#include "qz-game/src/particles/type77.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// Spawns particles into pools whose records were first filled with junk, then checks the records
// by byte offset and replays whole lives against small float models written in the tests. Inputs
// go in through crf and results come back through crh; crb turns floats into bits, so a model has
// to do its operations in the same order as the update it mirrors. A table of spawn calls covers
// the rules shared by the spawn routines, and each type then has its own tests. The generator seed
// is passed by reference through spawns and updates, so the number and order of draws are part of
// what is checked. The last test goes through GameParticleRoutines instead of calling the spawn
// functions directly.
Ps2Float crf(float v) { return Ps2Float::from_host(v); }
// The offset is in bytes from the start of the record, so field k of a vector at 16 is read at 16
// + 4 * k.
float crh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
// Equality of bits is stricter than equality of floats: it fails on a difference in the last place
// and also on -0.0 against 0.0.
uint32_t crb(float v) { return std::bit_cast<uint32_t>(v); }

// Truncate toward zero, NaN 0, saturate at the 32-bit limits, the low byte.
uint8_t cr_byte(float v) {
    // NaN has to leave first, because it would pass through trunc and clamp unchanged and has no
    // defined conversion to an integer.
    if (std::isnan(v)) return 0;
    // A double holds both 32-bit limits exactly; a float would round 2147483647 up to 2147483648.
    double t = std::trunc(static_cast<double>(v));
    t = std::clamp(t, -2147483648.0, 2147483647.0);
    // The detour through int64_t keeps negative values defined, as a direct cast of one to uint8_t
    // is not. For example -1.0 becomes 0xFF.
    return static_cast<uint8_t>(static_cast<int64_t>(t) & 0xFF);
}

// No texture table, stale bytes in every slot.
ParticleSystem cr_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // A field that a spawn fails to write shows up as 0xA5 instead of a harmless zero. The
    // follow-mode test for type 59 also uses this to prove that some bytes are left alone.
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// Texture index i sits at slot byte i + 1 (so frame k of index i is i + 1 + k).
ParticleSystem cr_system_with_textures() {
    formats::FxTextureSlots table;
    table.base = 1000;
    for (uint32_t i = 0; i < 90; ++i) {
        table.addresses.push_back(1000 + i);
        // Starting at 1 keeps slot byte 0 free to mean that no texture was found, the value
        // expected without a table and for an index past its end.
        table.slots.push_back(static_cast<uint8_t>(i + 1));
    }
    ParticleSystem ps = particle_system_new(table, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// Takes the slots with particle_alloc itself, which does not raise created_count. The test of a
// full pool relies on that when it expects the count to be 0.
void cr_fill_pool(ParticleSystem& ps) {
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
}

// The w of 7 is there to show whether a routine copies and moves all four words or only three.
const Ps2Vec kCrAt{crf(100.0f), crf(200.0f), crf(50.0f), crf(7.0f)};
// These are exact binary fractions, so adding them to the start position for a few dozen ticks
// brings no rounding into the models.
const Ps2Vec kCrVel{crf(0.25f), crf(-0.5f), crf(0.125f), crf(0.0625f)};

using CrSpawn = std::function<bool(ParticleSystem&, uint32_t&)>;

struct CrSpawnCase {
    // The name is also the expected type number: a test parses it with std::stoi, so it must stay
    // a plain decimal.
    const char* name;
    CrSpawn spawn;
    int draws;         // generator steps on success
    uint8_t texture;   // the texture byte with cr_system_with_textures
};

// Type 51 has no entry because its record is written by hand further down. The list is built once
// and shared, so a spawn must not keep state between calls.
const std::vector<CrSpawnCase>& cr_spawn_cases() {
    // The expected texture byte is the index plus 1. Type 48 looks up index 48 and gets 49; type
    // 50 adds its frame, 50 + 2 + 1 = 53; type 59 takes index 62 from its arguments and gets 63.
    static const std::vector<CrSpawnCase> cases = {
        {"48", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type48_spawn(ps, s, crf(0.5f), kCrAt, kCrVel, 10, 3, 0x80402010u);
         }, 1, 49},
        {"50", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type50_spawn(ps, s, crf(0.5f), crf(1.0f), crf(0.01f), kCrAt, kCrVel, 0x80808080u, 2)
                 .first;
         }, 2, 53},
        {"52", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type52_spawn(ps, s, crf(1.0f), crf(2.0f), kCrAt, 0x80FF0000u, 0x0000FF00u, 20);
         }, 1, 53},
        {"59", [](ParticleSystem& ps, uint32_t&) {
             // The braces hold rotation 9, texture index 62, blend 0, 5 frames and no following.
             // Type 60 below has another order: colour, frames, rotation, follow flag.
             return particle_type59_spawn(ps, crf(1.0f), kCrAt, 0x40808080u, {9, 62, 0, 5, 0}).first;
         }, 0, 63},
        {"60", [](ParticleSystem& ps, uint32_t&) {
             return particle_type60_spawn(ps, crf(1.0f), kCrAt, kCrVel, {0x40808080u, 5, 9, 0}).first;
         }, 0, 54},
        {"77", [](ParticleSystem& ps, uint32_t&) {
             return particle_type77_spawn(ps, crf(1.0f), kCrAt, {kCrVel.x, kCrVel.y, kCrVel.z}, 30).first;
         }, 0, 78},
        {"80", [](ParticleSystem& ps, uint32_t& s) { return particle_type80_spawn(ps, s, kCrAt, 1, 0); }, 1, 54},
    };
    return cases;
}

TEST(ColourRampTypes, TheUpdateTableHoldsTheEightRoutines) {
    // Entries sit at their own type number, so a routine in the wrong place would read another
    // type's record layout.
    const auto& table = particle_update_table();
    EXPECT_EQ(table[48], &particle_type48_update);
    EXPECT_EQ(table[50], &particle_type50_update);
    EXPECT_EQ(table[51], &particle_type51_update);
    EXPECT_EQ(table[52], &particle_type52_update);
    EXPECT_EQ(table[59], &particle_type59_update);
    EXPECT_EQ(table[60], &particle_type60_update);
    EXPECT_EQ(table[77], &particle_type77_update);
    EXPECT_EQ(table[80], &particle_type80_update);
}

TEST(ColourRampTypes, SpawnsCountDrawAndLookTheirTexturesUp) {
    for (const CrSpawnCase& c : cr_spawn_cases()) {
        ParticleSystem ps = cr_system_with_textures();
        uint32_t seed = 0x2468ACE;
        ASSERT_TRUE(c.spawn(ps, seed)) << c.name;
        // One draw too many or too few would shift each later value taken from the same seed, in
        // this particle and in whatever draws next.
        EXPECT_EQ(test::steps_between(0x2468ACE, seed), c.draws) << c.name;
        EXPECT_EQ(ps.particles[0].type(), static_cast<uint8_t>(std::stoi(c.name))) << c.name;
        EXPECT_EQ(ps.particles[0].texture(), c.texture) << c.name;
        EXPECT_EQ(ps.created_count, 1u) << c.name;
        EXPECT_EQ(ps.pool_full_count, 0u) << c.name;
        // Without a table every slot byte is 0.
        ParticleSystem bare = cr_system();
        seed = 1;
        ASSERT_TRUE(c.spawn(bare, seed)) << c.name;
        EXPECT_EQ(bare.particles[0].texture(), 0) << c.name;
    }
}

TEST(ColourRampTypes, AFullPoolRefusesWithoutADrawForEveryType) {
    for (const CrSpawnCase& c : cr_spawn_cases()) {
        ParticleSystem ps = cr_system();
        cr_fill_pool(ps);
        // Keeps the whole pool, so the comparison at the end also catches a write to a slot that
        // belongs to another particle.
        const std::vector<Particle> before = ps.particles;
        uint32_t seed = 99;
        EXPECT_FALSE(c.spawn(ps, seed)) << c.name;
        // The slot has to be secured before anything is drawn. A refused spawn that had already
        // drawn would change the random sequence depending on how full the pool is.
        EXPECT_EQ(seed, 99u) << c.name;
        EXPECT_EQ(ps.pool_full_count, 1u) << c.name;
        EXPECT_EQ(ps.created_count, 0u) << c.name;
        EXPECT_TRUE(ps.particles == before) << c.name;
    }
}

// ---- Type 48 ----------------------------------------------------------------

TEST(Type48, SpawnWritesTheRecord) {
    ParticleSystem ps = cr_system();
    uint32_t seed = 0x13579;
    ASSERT_TRUE(particle_type48_spawn(ps, seed, crf(0.5f), kCrAt, kCrVel, 8, 0x1FE, 0x80402010u));
    const uint32_t s1 = rand_step(0x13579);
    EXPECT_EQ(seed, s1);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(3), 68);
    // The colour starts with its alpha byte cleared, 0x80402010 becoming 0x00402010. Both versions
    // are stored further on as the two ends of the fade.
    EXPECT_EQ(p.u32(4), 0x00402010u);
    EXPECT_EQ(p.u8(8), (s1 >> 16) & 0xFF);
    EXPECT_EQ(p.u8(9), 18);
    EXPECT_EQ(p.frames(), 8);
    EXPECT_EQ(crb(crh(p, 12)), crb(0.5f * 210000.0f));
    EXPECT_EQ(p.vec4_at(16), kCrAt);
    EXPECT_EQ(p.vec4_at(32), kCrVel);
    // The rate is 2 / frames because the fade runs in and out within one life. With 8 frames it is
    // 0.25.
    EXPECT_EQ(crb(crh(p, 48)), crb(2.0f / 8.0f));
    EXPECT_EQ(p.u32(52), 0x00402010u);
    EXPECT_EQ(p.u32(56), 0x80402010u);
    // The whole step word is kept, although the update turns by its low byte only.
    EXPECT_EQ(p.u32(60), 0x1FEu);
}

// Fades in to the full colour half way and out again, turning by the step's
// low byte and moving all four words.
TEST(Type48, UpdatesMatchThePlainModelOverTheLife) {
    // One frame is the shortest life, 7 is odd and so never lands exactly on full colour, and 2
    // and 8 do land on it.
    for (const int32_t n : {1, 2, 7, 8}) {
        ParticleSystem ps = cr_system();
        uint32_t seed = 3;
        // The low byte of the step 0x305 is 5, the amount the model's angle turns per update.
        ASSERT_TRUE(particle_type48_spawn(ps, seed, crf(0.5f), kCrAt, kCrVel, n, 0x305, 0x80402010u));
        std::array<float, 4> pos{100.0f, 200.0f, 50.0f, 7.0f};
        const std::array<float, 4> vel{0.25f, -0.5f, 0.125f, 0.0625f};
        uint8_t angle = ps.particles[0].angle();
        const float rate = 2.0f / static_cast<float>(n);
        int32_t life = n;
        for (int32_t u = 1; u <= n; ++u) {
            particle_type48_update(ps, 0, seed);
            angle = static_cast<uint8_t>(angle + 5);
            for (int k = 0; k < 4; ++k) pos[k] = pos[k] + vel[k];
            // The weight uses the life before this update's countdown. With n = 8 it runs 1, 0.75,
            // 0.5, 0.25, 0, 0.25, 0.5, 0.75, where 1 gives the transparent colour and 0 the full
            // one.
            const float t = std::fabs(static_cast<float>(life) * rate - 1.0f);
            const uint32_t want = rgba_lerp_ps2(crf(t), 0x80402010u, 0x00402010u);
            const Particle& p = ps.particles[0];
            EXPECT_EQ(p.colour(), want) << n << " " << u;
            EXPECT_EQ(p.angle(), angle) << n << " " << u;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(crb(crh(p, 16 + 4 * k)), crb(pos[k])) << n << " " << u << " " << k;
            }
            life -= 1;
            // The n-th update still writes its colour and position and then releases the slot, so
            // the record can be compared even on that last round.
            EXPECT_EQ(particle_slot_live(ps, 0), u < n) << n << " " << u;
        }
        if (n == 1) {
            EXPECT_EQ(ps.particles[0].colour(), 0x00402010u);  // alpha 0 on its only update
        }
        if (n == 8) {
            EXPECT_EQ(ps.killed_count, 1u);
        }
    }
}

TEST(Type48, HalfWayThroughTheSparkShowsItsFullColour) {
    ParticleSystem ps = cr_system();
    uint32_t seed = 3;
    ASSERT_TRUE(particle_type48_spawn(ps, seed, crf(0.5f), kCrAt, kCrVel, 8, 0, 0x80402010u));
    for (int u = 0; u < 5; ++u) particle_type48_update(ps, 0, seed);  // the fifth update sees L = 4
    EXPECT_EQ(ps.particles[0].colour(), 0x80402010u);
}

// ---- Type 50 ----------------------------------------------------------------

TEST(Type50, SpawnDrawsTheRotationThenItsStep) {
    ParticleSystem ps = cr_system_with_textures();
    uint32_t seed = 0xBEEF;
    const auto [ok, slot] =
        particle_type50_spawn(ps, seed, crf(0.5f), crf(-10.0f), crf(0.02f), kCrAt, kCrVel, 0x11223344u, 3);
    ASSERT_TRUE(ok);
    EXPECT_EQ(slot, 0u);
    // Replays the expected draws on a copy of the seed. The order matters: taking the step before
    // the rotation would end at the same seed but give other values.
    uint32_t want = 0xBEEF;
    const float r = ps2_rand_float(want, crf(0.0f), crf(255.0f)).to_host();
    const float step = ps2_rand_float(want, crf(-3.0f), crf(3.0f)).to_host();
    EXPECT_EQ(seed, want);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.texture(), 50 + 1 + 3);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.u32(4), 0x11223344u);
    EXPECT_EQ(p.u8(8), cr_byte(r));
    EXPECT_EQ(p.u8(9), 65);
    EXPECT_EQ(p.frames(), 15);
    EXPECT_EQ(crb(crh(p, 12)), crb(0.5f * 210000.0f));
    EXPECT_EQ(p.vec4_at(16), kCrAt);
    EXPECT_EQ(p.vec4_at(32), kCrVel);
    EXPECT_EQ(crb(crh(p, 48)), crb(-10.0f));
    // The step is cut toward zero, so 2.7 and -2.7 become 2 and -2, and a draw between -1 and 1
    // gives a particle that does not turn.
    EXPECT_EQ(p.i32(52), static_cast<int32_t>(std::trunc(step)));
    EXPECT_EQ(crb(crh(p, 56)), crb(0.02f));
    // A frame past the slot bytes gives slot 0.
    seed = 1;
    ASSERT_TRUE(particle_type50_spawn(ps, seed, crf(0.5f), crf(0), crf(0), kCrAt, kCrVel, 0, 500).first);
    EXPECT_EQ(ps.particles[1].texture(), 0);
}

// Waits 15 ticks, then falls under its gravity; grows only on frame 0.
TEST(Type50, WaitsThenFallsAndGrowsOnlyOnItsFirstFrame) {
    for (const uint64_t frame : {uint64_t{0}, uint64_t{2}}) {
        ParticleSystem ps = cr_system_with_textures();
        uint32_t seed = 77;
        // The floor of -1000 is far below anything reached in 40 updates, so no release can
        // interrupt the comparison.
        ASSERT_TRUE(particle_type50_spawn(ps, seed, crf(0.5f), crf(-1000.0f), crf(0.01f), kCrAt, kCrVel,
                                          0x80808080u, frame)
                        .first);
        const int32_t turn = ps.particles[0].i32(52);
        std::array<float, 4> pos{100.0f, 200.0f, 50.0f, 7.0f};
        std::array<float, 4> vel{0.25f, -0.5f, 0.125f, 0.0625f};
        float size = 0.5f * 210000.0f;
        uint8_t angle = ps.particles[0].angle();
        int wait = 15;
        for (int u = 1; u <= 40; ++u) {
            particle_type50_update(ps, 0, seed);
            // The count stops at 0 and does not end the particle's life, unlike the frame count of
            // the other types here. Only the floor releases a type 50.
            if (wait != 0) wait = std::max(wait, 1) - 1;
            // Gravity starts in the very update that brings the wait to 0, the 15th, and changes
            // the velocity before the position is moved with it.
            if (wait == 0) vel[2] = vel[2] - 0.01f;
            for (int k = 0; k < 4; ++k) pos[k] = pos[k] + vel[k];
            // Masking to the low byte turns a negative step into a wrapped addition: -2 becomes
            // 0xFE, and adding 254 to a byte is the same as taking 2 away.
            angle = static_cast<uint8_t>(angle + (static_cast<uint32_t>(turn) & 0xFF));
            if (frame == 0) size = size + 875.0000610f;
            const Particle& p = ps.particles[0];
            ASSERT_TRUE(particle_slot_live(ps, 0)) << u;
            EXPECT_EQ(p.frames(), wait) << u;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(crb(crh(p, 16 + 4 * k)), crb(pos[k])) << u << " " << k;
            }
            EXPECT_EQ(crb(crh(p, 40)), crb(vel[2])) << u;
            EXPECT_EQ(crb(crh(p, 12)), crb(size)) << frame << " " << u;
            EXPECT_EQ(p.angle(), angle) << u;
        }
    }
}

TEST(Type50, ReleasedOnceItsZPassesTheFloor) {
    ParticleSystem ps = cr_system();
    uint32_t seed = 1;
    // A floor above the spawn height: the first update releases.
    ASSERT_TRUE(particle_type50_spawn(ps, seed, crf(0.5f), crf(60.0f), crf(0.01f), kCrAt, kCrVel, 0, 0).first);
    // The new z is 50 + 0.125, still under the floor of 60, so the test is on height alone and
    // ignores that the particle is rising.
    particle_type50_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.killed_count, 1u);
    // A floor equal to the new z keeps it.
    ps = cr_system();
    const Ps2Vec still{crf(100.0f), crf(100.0f), crf(50.0f), crf(0.0f)};
    // With no velocity, and gravity still held back by the wait, z remains exactly 50. The release
    // therefore needs z strictly below the floor.
    ASSERT_TRUE(particle_type50_spawn(ps, seed, crf(0.5f), crf(50.0f), crf(0.01f), still, Ps2Vec{}, 0, 0).first);
    particle_type50_update(ps, 0, seed);
    EXPECT_TRUE(particle_slot_live(ps, 0));
}

// ---- Type 51 ----------------------------------------------------------------

// The record a level unit writes for its smoke.
void cr_write_smoke(ParticleSystem& ps, uint32_t colour, int16_t life) {
    // Takes a slot directly and fills the record through the setters. An ASSERT that fails here
    // only leaves this helper, not the test that called it.
    const auto [ok, slot] = particle_alloc(ps, 51);
    ASSERT_TRUE(ok);
    Particle& p = ps.particles[slot];
    p.set_u8(3, 72);
    p.set_u32(4, colour);
    p.set_u8(8, 0);
    p.set_u8(9, 68);
    p.set_frames(life);
    p.set_f32(12, crf(6300.0f));
    p.set_vec4(16, kCrAt);
    p.set_vec4(32, {crf(0.01f), crf(-0.02f), crf(0.03f), crf(0.0f)});
}

TEST(Type51, RisesSpreadsAndFadesAsThePlainModel) {
    ParticleSystem ps = cr_system();
    uint32_t seed = 1;
    cr_write_smoke(ps, 0x5E806040u, 120);
    std::array<float, 4> pos{100.0f, 200.0f, 50.0f, 7.0f};
    std::array<float, 4> vel{0.01f, -0.02f, 0.03f, 0.0f};
    // Given as bits so that the model uses exactly the same float, without relying on how a
    // decimal would round.
    const float s = std::bit_cast<float>(0x3991A2B4u);
    float size = 6300.0f;
    uint32_t colour = 0x5E806040u;
    int life = 120;
    uint8_t angle = 0;
    for (int u = 1; u <= 200; ++u) {
        particle_type51_update(ps, 0, seed);
        // The upward speed gains 5 * s and keeps 95 percent, so it settles towards 100 * s. The
        // other three words only shrink. The position then moves with the new velocity.
        vel[2] = 5.0f * s + 0.95f * vel[2];
        vel[0] = vel[0] * 0.95f;
        vel[1] = vel[1] * 0.95f;
        vel[3] = vel[3] * 0.95f;
        for (int k = 0; k < 4; ++k) pos[k] = pos[k] + vel[k];
        const uint32_t c = colour;
        colour = c - 0x02000000u;
        // The window is tested on the colour before the subtraction. Alpha is 0x5E - 2 * (u - 1):
        // it is 4 at update 46, which lives, and 2 at update 47, which does not.
        bool live = !(c < 0x03000000u || c >= 0x62000000u);
        if (live) {
            // A life of 1 or less releases without counting down, so the stored frames never reach
            // 0. Starting from 120, the alpha ends this particle first.
            if (life <= 1) live = false;
            else life -= 1;
        }
        ASSERT_EQ(particle_slot_live(ps, 0), live) << u;
        if (!live) {
            EXPECT_EQ(u, 47);  // alpha 0x5E falls by 2 a tick until it is below 3
            break;
        }
        angle = static_cast<uint8_t>(angle + 1);
        // Each update closes 7 percent of the gap to 210000: the first goes from 6300 to 6300 +
        // 203700 * 0.07 = 20559.
        size = size + (210000.0f - size) * 0.07f;
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.colour(), colour) << u;
        EXPECT_EQ(p.angle(), angle) << u;
        EXPECT_EQ(p.frames(), life) << u;
        EXPECT_EQ(crb(crh(p, 12)), crb(size)) << u;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(crb(crh(p, 16 + 4 * k)), crb(pos[k])) << u << " " << k;
            EXPECT_EQ(crb(crh(p, 32 + 4 * k)), crb(vel[k])) << u << " " << k;
        }
    }
}

TEST(Type51, AlphaOutsideItsWindowReleasesOnTheFirstUpdate) {
    struct Case {
        uint32_t colour;
        int16_t life;
        bool lives;
    };
    // The particle lives while the colour word is at least 0x03000000 and below 0x62000000, so the
    // rows sit right at both edges. The last two have a good alpha and fail on their life of 1 and
    // 0.
    const Case cases[] = {
        {0x62000000u, 100, false}, {0xFF000000u, 100, false}, {0x61FFFFFFu, 100, true}, {0x02FFFFFFu, 100, false},
        {0x03000000u, 100, true},  {0x00000000u, 100, false}, {0x40000000u, 1, false},  {0x40000000u, 0, false},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = cr_system();
        uint32_t seed = 1;
        cr_write_smoke(ps, c.colour, c.life);
        particle_type51_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 0), c.lives) << std::hex << c.colour << " " << c.life;
        // The lowered colour is stored even when the particle is released, and the subtraction
        // wraps: 0x00000000 becomes 0xFE000000.
        EXPECT_EQ(ps.particles[0].colour(), c.colour - 0x02000000u) << std::hex << c.colour;
        EXPECT_EQ(ps.killed_count, c.lives ? 0u : 1u);
    }
}

// ---- Type 52 ----------------------------------------------------------------

TEST(Type52, SpawnWritesTheRecord) {
    ParticleSystem ps = cr_system();
    uint32_t seed = 0xABCDEF;
    ASSERT_TRUE(particle_type52_spawn(ps, seed, crf(1.5f), crf(0.25f), kCrAt, 0x80FF0000u, 0x0000FF00u, 20));
    const uint32_t s1 = rand_step(0xABCDEF);
    EXPECT_EQ(seed, s1);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 1);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.u32(4), 0x80FF0000u);
    // The rotation is a 15-bit draw modulo 255, so it runs from 0 to 254 and never gives 255. Type
    // 48 takes the low byte of its draw instead.
    EXPECT_EQ(p.u8(8), ((s1 >> 16) & 0x7FFF) % 255);
    EXPECT_EQ(p.u8(9), 36);
    EXPECT_EQ(p.frames(), 20);
    EXPECT_EQ(crb(crh(p, 12)), crb(1.5f * 210000.0f));
    EXPECT_EQ(crb(crh(p, 16)), crb(100.0f));
    EXPECT_EQ(crb(crh(p, 20)), crb(200.0f));
    // The spark is placed 0.05 above the given point; x, y and w are copied as they are.
    EXPECT_EQ(crb(crh(p, 24)), crb(50.0f + 0.05f));
    EXPECT_EQ(crb(crh(p, 28)), crb(7.0f));
    EXPECT_EQ(crb(crh(p, 32)), crb(1.5f));
    EXPECT_EQ(crb(crh(p, 36)), crb(0.25f));
    EXPECT_EQ(p.u32(40), 0x80FF0000u);
    EXPECT_EQ(p.u32(44), 0x0000FF00u);
    // The reciprocal is stored and later multiplied by the remaining life. The model does the
    // same, since dividing each time could give other last bits.
    EXPECT_EQ(crb(crh(p, 48)), crb(1.0f / 20.0f));
}

TEST(Type52, BlendsFromColourAAndTheStartSizeTowardsB) {
    ParticleSystem ps = cr_system();
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type52_spawn(ps, seed, crf(1.5f), crf(0.25f), kCrAt, 0x80FF0000u, 0x0000FF00u, 20));
    const float rate = 1.0f / 20.0f;
    for (int u = 1; u <= 20; ++u) {
        particle_type52_update(ps, 0, seed);
        const int life = 20 - u;
        ASSERT_EQ(particle_slot_live(ps, 0), life > 0) << u;
        if (life == 0) break;
        // The life is counted down before the weight is taken, so it runs from 19 / 20 to 1 / 20.
        // The last visible size factor is 1.25 * 0.05 + 0.25 = 0.3125: the particle is released
        // before it quite reaches colour B or size 0.25.
        const float e = static_cast<float>(life) * rate;
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.colour(), rgba_lerp_ps2(crf(e), 0x0000FF00u, 0x80FF0000u)) << u;
        EXPECT_EQ(crb(crh(p, 12)), crb(((1.5f - 0.25f) * e + 0.25f) * 210000.0f)) << u;
    }
    EXPECT_EQ(ps.killed_count, 1u);
}

// ---- Type 59 ----------------------------------------------------------------

TEST(Type59, SpawnWritesTheRecordWithTheBlendOfItsArgument) {
    struct Case {
        uint8_t blend;
        uint8_t selector;
    };
    // The blend argument is translated, not stored: 0, 1, 2 and 3 give selector bytes 72, 68, 80
    // and 76, which are not in rising order.
    for (const Case c : {Case{0, 72}, Case{1, 68}, Case{2, 80}, Case{3, 76}}) {
        ParticleSystem ps = cr_system();
        ps.hero_point = {crf(90.0f), crf(190.0f), crf(45.0f)};
        const auto [ok, slot] = particle_type59_spawn(ps, crf(0.75f), kCrAt, 0x40112233u, {17, 62, c.blend, 9, 1});
        ASSERT_TRUE(ok);
        EXPECT_EQ(slot, 0u);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.u8(1), 0);
        EXPECT_EQ(p.u8(3), c.selector) << int{c.blend};
        EXPECT_EQ(p.u32(4), 0x40112233u);
        EXPECT_EQ(p.u8(8), 17);
        EXPECT_EQ(p.u8(9), 33);
        EXPECT_EQ(p.frames(), 9);
        EXPECT_EQ(crb(crh(p, 12)), crb(0.75f * 210000.0f));
        EXPECT_EQ(p.vec4_at(16), kCrAt);
        // In follow mode the record holds the spawn point minus the hero point: 100 - 90, 200 -
        // 190 and 50 - 45.
        EXPECT_EQ(crb(crh(p, 32)), crb(10.0f));
        EXPECT_EQ(crb(crh(p, 36)), crb(10.0f));
        EXPECT_EQ(crb(crh(p, 40)), crb(5.0f));
        EXPECT_EQ(p.u32(48), 1u);
    }
    // Outside follow mode the offset bytes keep what the slot held.
    ParticleSystem ps = cr_system();
    ASSERT_TRUE(particle_type59_spawn(ps, crf(0.75f), kCrAt, 0, {0, 0, 0, 3, 0}).first);
    EXPECT_EQ(ps.particles[0].u32(32), 0xA5A5A5A5u);
    EXPECT_EQ(ps.particles[0].u32(48), 0u);
}

TEST(Type59, InFollowModeTheGlowKeepsItsOffsetFromTheHero) {
    ParticleSystem ps = cr_system();
    ps.hero_point = {crf(90.0f), crf(190.0f), crf(45.0f)};
    ASSERT_TRUE(particle_type59_spawn(ps, crf(1.0f), kCrAt, 0, {0, 0, 0, 3, 1}).first);
    ASSERT_TRUE(particle_type59_spawn(ps, crf(1.0f), kCrAt, 0, {0, 0, 0, 3, 2}).first);  // 2 does not follow
    uint32_t seed = 1;
    // The hero moves after the spawn, so a glow that had stored only its position would stay
    // behind.
    ps.hero_point = {crf(91.5f), crf(188.25f), crf(47.0f)};
    particle_type59_update(ps, 0, seed);
    particle_type59_update(ps, 1, seed);
    // The new x is the stored offset plus the hero's current x, 10 + 91.5 = 101.5. The w word
    // takes no part and keeps its 7.
    EXPECT_EQ(crb(crh(ps.particles[0], 16)), crb(10.0f + 91.5f));
    EXPECT_EQ(crb(crh(ps.particles[0], 20)), crb(10.0f + 188.25f));
    EXPECT_EQ(crb(crh(ps.particles[0], 24)), crb(47.0f + 5.0f));
    EXPECT_EQ(crb(crh(ps.particles[0], 28)), crb(7.0f));
    EXPECT_EQ(ps.particles[1].vec4_at(16), kCrAt);
    EXPECT_EQ(ps.particles[0].frames(), 2);
    particle_type59_update(ps, 0, seed);
    EXPECT_TRUE(particle_slot_live(ps, 0));
    particle_type59_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
}

TEST(Type59, ZeroFramesReleaseOnTheFirstUpdate) {
    ParticleSystem ps = cr_system();
    // Zero frames behave like one: the count does not go below zero and turn into a very long
    // life.
    ASSERT_TRUE(particle_type59_spawn(ps, crf(1.0f), kCrAt, 0, {0, 0, 0, 0, 0}).first);
    uint32_t seed = 1;
    particle_type59_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.killed_count, 1u);
}

// ---- Type 60 ----------------------------------------------------------------

TEST(Type60, APositionOutsideTheWorldIsRefusedWithoutTouchingThePool) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row breaks one bound by itself, some of them barely. NaN compares false with
    // everything, so it is refused only if the check asks whether a coordinate is inside, not
    // whether it is outside.
    const std::array<std::array<float, 3>, 7> refused = {{{1.9999999f, 100, 100},
                                                          {100, 1021.0001f, 100},
                                                          {100, 100, 1.0f},
                                                          {100, 100, 2000.0f},
                                                          {nan, 100, 100},
                                                          {-5, 100, 100},
                                                          {100, 100, nan}}};
    for (const auto& c : refused) {
        ParticleSystem ps = cr_system();
        const std::vector<Particle> before = ps.particles;
        const auto [ok, slot] = particle_type60_spawn(ps, crf(1.0f), {crf(c[0]), crf(c[1]), crf(c[2]), crf(0)},
                                                      kCrVel, {0x40808080u, 5, 9, 0});
        EXPECT_FALSE(ok) << c[0] << " " << c[1] << " " << c[2];
        // The pool size is returned as the slot of a failed spawn. It is one past the last valid
        // index, so test the flag before using it.
        EXPECT_EQ(slot, kParticlePoolSize);
        // Neither counter moves, which tells this refusal apart from a full pool: the position is
        // checked before a slot is asked for.
        EXPECT_EQ(ps.created_count + ps.pool_full_count, 0u);
        EXPECT_EQ(ps.live_count, 0);
        EXPECT_TRUE(ps.particles == before);
    }
    // The bounds themselves are inside.
    ParticleSystem ps = cr_system();
    EXPECT_TRUE(particle_type60_spawn(ps, crf(1.0f), {crf(2.0f), crf(1021.0f), crf(2.0f), crf(0)}, kCrVel,
                                      {0x40808080u, 5, 9, 0})
                    .first);
}

TEST(Type60, SpawnWritesTheRecord) {
    ParticleSystem ps = cr_system();
    ps.hero_point = {crf(99.0f), crf(201.0f), crf(49.5f)};
    ASSERT_TRUE(particle_type60_spawn(ps, crf(0.4f), kCrAt, kCrVel, {0x50804040u, 60, 33, 1}).first);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.u32(4), 0x50804040u);
    EXPECT_EQ(p.u8(8), 33);
    EXPECT_EQ(p.u8(9), 33);
    EXPECT_EQ(p.frames(), 60);
    EXPECT_EQ(crb(crh(p, 12)), crb(0.4f * 210000.0f));
    EXPECT_EQ(p.vec4_at(16), kCrAt);
    EXPECT_EQ(p.vec4_at(32), kCrVel);
    EXPECT_EQ(crb(crh(p, 48)), crb(1.0f));
    EXPECT_EQ(crb(crh(p, 52)), crb(-1.0f));
    EXPECT_EQ(crb(crh(p, 56)), crb(0.5f));
    EXPECT_EQ(p.u32(60), 1u);
}

// The glow moves (with the hero in follow mode) and its alpha falls
// linearly: the blend weight (G - 2) / (G - 1) tick after tick.
TEST(Type60, MovesAndFadesAsThePlainModel) {
    for (const uint32_t follow : {0u, 1u}) {
        ParticleSystem ps = cr_system();
        ps.hero_point = {crf(99.0f), crf(201.0f), crf(49.5f)};
        ASSERT_TRUE(particle_type60_spawn(ps, crf(0.4f), kCrAt, kCrVel, {0x50804040u, 12, 33, follow}).first);
        std::array<float, 3> pos{100.0f, 200.0f, 50.0f};
        std::array<float, 3> off{1.0f, -1.0f, 0.5f};
        const std::array<float, 3> vel{0.25f, -0.5f, 0.125f};
        uint32_t colour = 0x50804040u;
        int life = 12;
        uint32_t seed = 1;
        for (int u = 1; u <= 12; ++u) {
            // The hero walks in follow mode.
            ps.hero_point = {crf(99.0f + 0.5f * static_cast<float>(u)), crf(201.0f), crf(49.5f)};
            particle_type60_update(ps, 0, seed);
            if (follow == 1) {
                for (int k = 0; k < 3; ++k) {
                    const float hero = ps.hero_point[k].to_host();
                    // The sum is taken in this order and the offset is then derived again from the
                    // rounded position. Keeping a separate exact offset would drift from the
                    // record in the last bits.
                    pos[k] = off[k] + hero + vel[k];
                    off[k] = pos[k] - hero;
                }
            } else {
                for (int k = 0; k < 3; ++k) pos[k] = pos[k] + vel[k];
            }
            const int g = std::max(life, 1);
            life = g - 1;
            ASSERT_EQ(particle_slot_live(ps, 0), life > 0) << u;
            if (life == 0) break;
            // Each blend starts from the colour already faded, and the weights multiply out to a
            // straight line: 10/11, then 10/11 * 9/10 = 9/11, and so on. With g = 2 the weight is
            // 0, so alpha is gone one update before the release.
            const float t = static_cast<float>(g - 2) / static_cast<float>(g - 1);
            colour = rgba_lerp_ps2(crf(t), colour & 0xFFFFFF, colour);
            const Particle& p = ps.particles[0];
            EXPECT_EQ(p.colour(), colour) << follow << " " << u;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(crb(crh(p, 16 + 4 * k)), crb(pos[k])) << follow << " " << u;
            }
            if (follow == 1)
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(crb(crh(p, 48 + 4 * k)), crb(off[k])) << u;
                }
        }
        EXPECT_EQ(ps.particles[0].colour() >> 24, 0u);  // faded out on its last live tick
    }
}

TEST(Type60, LeavingTheWorldReleases) {
    ParticleSystem ps = cr_system();
    // One step takes x from 2.1 to about 1.9, below the lower bound of 2.
    const Ps2Vec edge{crf(2.1f), crf(100.0f), crf(100.0f), crf(0)};
    const Ps2Vec left{crf(-0.2f), crf(0), crf(0), crf(0)};
    ASSERT_TRUE(particle_type60_spawn(ps, crf(1.0f), edge, left, {0x40808080u, 100, 0, 0}).first);
    uint32_t seed = 1;
    particle_type60_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.killed_count, 1u);
    EXPECT_EQ(ps.particles[0].frames(), 100);  // released before its life step
}

// ---- Type 77 ----------------------------------------------------------------

TEST(Type77, SpawnAndUpdatesMatchThePlainModel) {
    ParticleSystem ps = cr_system();
    ps.frame_scale = crf(2.0f);
    const auto [ok, slot] = particle_type77_spawn(ps, crf(0.3f), kCrAt, {kCrVel.x, kCrVel.y, kCrVel.z}, 5);
    ASSERT_TRUE(ok);
    Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.u32(4), 0x50504040u);
    EXPECT_EQ(p.u8(8), 160);
    EXPECT_EQ(p.u8(9), 66);
    EXPECT_EQ(p.frames(), 10);  // 5 frames at a frame scale of 2
    EXPECT_EQ(crb(crh(p, 12)), crb(0.3f * 210000.0f));
    EXPECT_EQ(p.vec4_at(16), kCrAt);
    EXPECT_EQ(crb(crh(p, 32)), crb(0.25f));
    EXPECT_EQ(crb(crh(p, 40)), crb(0.125f));
    // The scaled life is stored a second time as a float, to divide by later while the frame count
    // runs down.
    EXPECT_EQ(crb(crh(p, 44)), crb(10.0f));
    EXPECT_EQ(p.u32(28), kCrAt.w.bits);
    std::array<float, 3> pos{100.0f, 200.0f, 50.0f};
    uint32_t seed = 1;
    for (int u = 1; u <= 10; ++u) {
        // The ratio uses the life before this update's countdown: 1.0 on the first update and 0.1
        // on the tenth.
        const float c = static_cast<float>(11 - u) / 10.0f;
        particle_type77_update(ps, 0, seed);
        pos = {pos[0] + 0.25f, pos[1] + -0.5f, pos[2] + 0.125f};
        // Alpha is computed afresh from the ratio, falling from 38 to 3 (3.8 cut down), and the
        // spawn colour 0x50504040 is replaced by grey from the first update on.
        EXPECT_EQ(p.colour(), static_cast<uint32_t>(cr_byte(38.0f * c)) << 24 | 0x808080u) << u;
        // The angle is set and not added to: it goes from 33 down to 3, and the 160 of the spawn
        // is lost at the first update.
        EXPECT_EQ(p.angle(), cr_byte(33.0f * c)) << u;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(crb(crh(p, 16 + 4 * k)), crb(pos[k])) << u;
        }
        EXPECT_EQ(particle_slot_live(ps, 0), u < 10) << u;
    }
}

// ---- Type 80 ----------------------------------------------------------------

TEST(Type80, TheAgeShortensTheLifeAndTooOldSpawnsNothing) {
    struct Case {
        uint32_t mode;
        int32_t age;
        bool spawns;
        int16_t life;
    };
    // The life is 15 minus the age in mode 0 and 5 minus the age in any other mode tested, so mode
    // 7 at age 2 gives 3. A result of 0 still spawns, a negative one does not, and a negative age
    // lengthens the life: 15 + 3 = 18.
    const Case cases[] = {{0, 0, true, 15}, {0, 15, true, 0}, {0, 16, false, 0}, {0, 100, false, 0},
                          {1, 0, true, 5},  {1, 5, true, 0},  {1, 6, false, 0},  {7, 2, true, 3},
                          {0, -3, true, 18}};
    for (const Case& c : cases) {
        ParticleSystem ps = cr_system();
        uint32_t seed = 0x555;
        const bool ok = particle_type80_spawn(ps, seed, kCrAt, c.mode, c.age);
        EXPECT_EQ(ok, c.spawns) << c.mode << " " << c.age;
        if (!c.spawns) {
            // An effect that is too old leaves no trace: no draw, no slot taken and neither
            // counter raised.
            EXPECT_EQ(seed, 0x555u);
            EXPECT_EQ(ps.created_count + ps.pool_full_count, 0u);
            EXPECT_EQ(ps.live_count, 0);
            continue;
        }
        const uint32_t s1 = rand_step(0x555);
        EXPECT_EQ(seed, s1);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.frames(), c.life);
        EXPECT_EQ(p.u8(1), 0);
        EXPECT_EQ(p.u8(3), c.mode != 0 ? 68 : 72);
        EXPECT_EQ(p.u8(8), ((s1 >> 16) & 0x7FFF) % 255);
        EXPECT_EQ(p.u8(9), 113);
        EXPECT_EQ(crb(crh(p, 12)), crb(c.mode != 0 ? 420000.0f : 630000.0f));
        EXPECT_EQ(p.vec4_at(16), kCrAt);
        EXPECT_EQ(p.u32(32), c.mode);
        const uint32_t base = c.mode != 0 ? 0x80D0A080u : 0x60FF3020u;
        const uint32_t target = c.mode != 0 ? 0x30FFFFFFu : 0x603F1008u;
        const float n = static_cast<float>(c.life);
        // A flash with an age starts part of the way to its target. At mode 7 and age 2 the life
        // is 3, so the weight is 2/3 on the base colour and the rest on the target.
        const uint32_t want = c.age == 0 ? base : rgba_lerp_ps2(crf((n - 1.0f) / n), target, base);
        // With a life of 0 the weight above is -1 / 0, so the colour is not compared. Such a flash
        // is released by its first update.
        if (c.life != 0) {
            EXPECT_EQ(p.colour(), want) << c.mode << " " << c.age;
        }
        if (c.life == 0) {
            uint32_t s = seed;
            particle_type80_update(ps, 0, s);
            EXPECT_FALSE(particle_slot_live(ps, 0));
        }
    }
}

TEST(Type80, ShrinksAndReachesItsTargetColourOnTheLastTick) {
    for (const uint32_t mode : {0u, 1u}) {
        ParticleSystem ps = cr_system();
        uint32_t seed = 9;
        ASSERT_TRUE(particle_type80_spawn(ps, seed, kCrAt, mode, 0));
        const uint32_t target = mode != 0 ? 0x30FFFFFFu : 0x603F1008u;
        uint32_t colour = ps.particles[0].colour();
        float size = mode != 0 ? 420000.0f : 630000.0f;
        int life = mode != 0 ? 5 : 15;
        const int total = life;
        for (int u = 1; u <= total; ++u) {
            particle_type80_update(ps, 0, seed);
            const int g = std::max(life, 1);
            life = g - 1;
            ASSERT_EQ(particle_slot_live(ps, 0), life > 0) << u;
            if (life == 0) break;
            size = size * (mode != 0 ? 0.99f : 0.95f);
            // As with type 60, the weights form a straight line over the life. At g = 2 the weight
            // is 0 and the blend gives the target itself, with no rounding left over from earlier
            // steps.
            colour = rgba_lerp_ps2(crf(static_cast<float>(g - 2) / static_cast<float>(g - 1)), target, colour);
            EXPECT_EQ(ps.particles[0].colour(), colour) << mode << " " << u;
            EXPECT_EQ(crb(crh(ps.particles[0], 12)), crb(size)) << mode << " " << u;
        }
        // The releasing update does not touch the colour, so the record still shows that of the
        // last live tick.
        EXPECT_EQ(ps.particles[0].colour(), target);
    }
    // Outside the world the flash goes before its life step.
    ParticleSystem ps = cr_system();
    uint32_t seed = 9;
    // An x of 1 is outside the world, but the type 80 spawn accepts it, where type 60 would
    // refuse. The bounds are applied in the update.
    ASSERT_TRUE(particle_type80_spawn(ps, seed, {crf(1.0f), crf(100), crf(100), crf(0)}, 0, 0));
    particle_type80_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.particles[0].frames(), 15);
}

// ---- The routine rows --------------------------------------------------------

// The services' rows of types 52, 59 and 60 make the real particles: 59's
// four words are the texture index, blend, frames and follow flag, 60's the
// colour, frames, rotation and follow flag.
TEST(ColourRampTypes, TheRoutineRowsSpawnTheRealParticles) {
    GameParticleRoutines rows;
    ParticleSystem ps = cr_system_with_textures();
    uint32_t seed = 0x777;
    ASSERT_TRUE(rows.particle_type52_spawn(ps, seed, crf(1.0f), crf(2.0f), kCrAt, 1, 2, 30));
    // One step in total, the rotation of type 52. The rows for 59 and 60 are not given the seed at
    // all.
    EXPECT_EQ(seed, rand_step(0x777));
    const auto glow = rows.particle_type59_spawn(ps, crf(1.0f), kCrAt, 0x40808080u, 21, {53, 0, 2, 1});
    ASSERT_TRUE(glow.first);
    EXPECT_EQ(glow.second, 1u) << "the row gives the new glow's slot";
    ASSERT_TRUE(rows.particle_type60_spawn(ps, crf(0.4f), kCrAt, kCrVel, {0x50804040, 60, 200, 1}));
    EXPECT_EQ(ps.particles[0].type(), 52);
    EXPECT_EQ(ps.particles[0].frames(), 30);
    EXPECT_EQ(ps.particles[1].type(), 59);
    // The first of the four words, 53, is a texture index, and the test table maps it to slot byte
    // 54.
    EXPECT_EQ(ps.particles[1].texture(), 54);
    EXPECT_EQ(ps.particles[1].blend(), 72);
    EXPECT_EQ(ps.particles[1].frames(), 2);
    EXPECT_EQ(ps.particles[1].angle(), 21);
    EXPECT_EQ(ps.particles[1].u32(48), 1u);
    EXPECT_EQ(ps.particles[2].type(), 60);
    EXPECT_EQ(ps.particles[2].colour(), 0x50804040u);
    EXPECT_EQ(ps.particles[2].frames(), 60);
    EXPECT_EQ(ps.particles[2].angle(), 200);
    EXPECT_EQ(ps.particles[2].u32(60), 1u);
    EXPECT_EQ(ps.created_count, 3u);
    // The origin lies outside the world. The row has to pass the refusal on as false, and the sum
    // of both counters stays at 3, so it was not counted as a full pool either.
    EXPECT_FALSE(rows.particle_type60_spawn(ps, crf(0.4f), {crf(0), crf(0), crf(0), crf(0)}, kCrVel,
                                            {0x50804040, 60, 200, 1}));
    EXPECT_EQ(ps.created_count + ps.pool_full_count, 3u);
}

}  // namespace
}  // namespace qz::game
