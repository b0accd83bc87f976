// The drifting puff and fade-out types 45, 46, 47, 56, 57, 66, 70 and 72:
// their records and draws, whole lives against plain models written here,
// and the edge cases of their bounds, water snaps and fades.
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

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type47.hpp"
#include "qz-game/src/particles/type56.hpp"
#include "qz-game/src/particles/type57.hpp"
#include "qz-game/src/particles/type70.hpp"
#include "qz-game/src/particles/type72.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

Ps2Float dpf(float v) { return Ps2Float::from_host(v); }
float dph(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
// Floats are compared through their bits, so a result one rounding step away fails, and so does a
// zero of the wrong sign.
uint32_t dpb(float v) { return std::bit_cast<uint32_t>(v); }

// Model of the float to angle byte conversion: truncate toward zero, saturate to the signed 32-bit
// range, keep the low eight bits. 300.7 gives 300 and then 44; -32.0 gives 224. NaN has to be
// caught first, since clamp would pass it through and casting it to an integer is undefined.
uint8_t dp_byte(float v) {
    if (std::isnan(v)) return 0;
    double t = std::trunc(static_cast<double>(v));
    t = std::clamp(t, -2147483648.0, 2147483647.0);
    return static_cast<uint8_t>(static_cast<int64_t>(t) & 0xFF);
}

ParticleSystem dp_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // The fill pattern makes untouched words recognisable: a word the spawn does not write still
    // reads 0xA5A5A5A5, where a zeroed pool could not tell "written as 0" from "left alone".
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// Texture index i at slot byte i + 1.
ParticleSystem dp_system_with_textures() {
    // Address 545 is index 45 and gets slot byte 46, which is why the expected textures in the
    // case table are one above the index. Starting at 1 also keeps 0 out of the table, leaving it
    // free to mean "not checked" there.
    formats::FxTextureSlots table;
    table.base = 500;
    for (uint32_t i = 0; i < 90; ++i) {
        table.addresses.push_back(500 + i);
        table.slots.push_back(static_cast<uint8_t>(i + 1));
    }
    ParticleSystem ps = particle_system_new(table, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// The fourth words, 3.0 here and 0.5 in the velocity, are deliberately not zero: they show whether
// a routine copies, moves or damps the fourth component along with the other three.
const Ps2Vec kDpAt{dpf(300.0f), dpf(400.0f), dpf(20.0f), dpf(3.0f)};
const Ps2Vec kDpVel{dpf(0.05f), dpf(-0.03f), dpf(0.01f), dpf(0.5f)};

// One spawner call with its expectations. The name is also data: its leading digits are parsed as
// the expected type number, so it must begin with them. draws is the number of generator steps the
// spawn may take, and a texture of 0 skips the texture check.
struct DpSpawnCase {
    const char* name;
    std::function<bool(ParticleSystem&, uint32_t&)> spawn;
    int draws;
    uint8_t texture;
};

// Asking for the random grey costs one draw more than a fixed colour, and type 66 draws once more
// than type 45 to pick its frame. That frame depends on the seed, so the type 66 rows give texture
// 0 and its own test checks the two possible values.
const std::vector<DpSpawnCase>& dp_spawn_cases() {
    static const std::vector<DpSpawnCase> cases = {
        {"45 colour", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type45_spawn(ps, s, dpf(0.2f), dpf(5250.0f), kDpAt, 0, 0x20808080u).first;
         }, 3, 46},
        {"45 grey", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type45_spawn(ps, s, dpf(0.2f), dpf(5250.0f), kDpAt, 0, kParticleRandomGrey).first;
         }, 4, 46},
        {"66 colour", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type66_spawn(ps, s, dpf(0.25f), dpf(3150.0f), kDpAt, 0x20808080u);
         }, 4, 0},
        {"66 grey", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type66_spawn(ps, s, dpf(0.25f), dpf(3150.0f), kDpAt, kParticleRandomGrey);
         }, 5, 0},
        {"46", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type46_spawn(ps, s, dpf(0.3f), dpf(2.0f), kDpAt, kDpVel, kParticleWaterMarker).first;
         }, 2, 47},
        {"47", [](ParticleSystem& ps, uint32_t&) {
             return particle_type47_spawn(ps, dpf(30000.0f), kDpAt, kDpVel, 8, 9);
         }, 0, 48},
        {"56", [](ParticleSystem& ps, uint32_t& s) { return particle_type56_spawn(ps, s, dpf(5.0f), kDpAt, kDpVel); },
         2, 57},
        {"57", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type57_spawn(ps, s, dpf(1.0f), dpf(0.45f), kDpAt, kDpVel);
         }, 2, 58},
        {"70", [](ParticleSystem& ps, uint32_t&) { return particle_type70_spawn(ps, dpf(1.0f), kDpAt, 2); }, 0, 73},
        {"72", [](ParticleSystem& ps, uint32_t&) {
             return particle_type72_spawn(ps, kDpAt, {dpf(4000.0f), 3, 4, 5}).first;
         }, 0, 73},
    };
    return cases;
}

TEST(DriftingPuffTypes, TheUpdateTableHoldsTheEightRoutines) {
    const auto& table = particle_update_table();
    EXPECT_EQ(table[45], &particle_type45_update);
    EXPECT_EQ(table[46], &particle_type46_update);
    EXPECT_EQ(table[47], &particle_type47_update);
    EXPECT_EQ(table[56], &particle_type56_update);
    EXPECT_EQ(table[57], &particle_type57_update);
    EXPECT_EQ(table[66], &particle_type66_update);
    EXPECT_EQ(table[70], &particle_type70_update);
    EXPECT_EQ(table[72], &particle_type72_update);
}

TEST(DriftingPuffTypes, SpawnsCountDrawAndLookTheirTexturesUp) {
    for (const DpSpawnCase& c : dp_spawn_cases()) {
        // A new system for each case puts the spawned particle in slot 0 and starts the created
        // count from zero.
        ParticleSystem ps = dp_system_with_textures();
        uint32_t seed = 0x10203;
        ASSERT_TRUE(c.spawn(ps, seed)) << c.name;
        EXPECT_EQ(test::steps_between(0x10203, seed), c.draws) << c.name;
        // stoi stops at the first character that is not a digit, so "45 grey" yields 45.
        EXPECT_EQ(ps.particles[0].type(), static_cast<uint8_t>(std::stoi(c.name))) << c.name;
        if (c.texture != 0) {
            EXPECT_EQ(ps.particles[0].texture(), c.texture) << c.name;
        }
        EXPECT_EQ(ps.created_count, 1u) << c.name;
    }
}

TEST(DriftingPuffTypes, AFullPoolRefusesWithoutADrawForEveryType) {
    for (const DpSpawnCase& c : dp_spawn_cases()) {
        ParticleSystem ps = dp_system();
        // This loop fits the pool exactly, so the single count in pool_full_count comes from the
        // refused spawn. The unchanged seed shows that the slot is claimed before any random draw,
        // and the comparison of all particles shows that no live slot was recycled.
        for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
        const std::vector<Particle> before = ps.particles;
        uint32_t seed = 42;
        EXPECT_FALSE(c.spawn(ps, seed)) << c.name;
        EXPECT_EQ(seed, 42u) << c.name;
        EXPECT_EQ(ps.pool_full_count, 1u) << c.name;
        EXPECT_TRUE(ps.particles == before) << c.name;
    }
}

// ---- Types 45 and 66 ----------------------------------------------------------

// The draws written out: the grey, the rotation step, the heading and the speed.
struct DpDrift {
    uint32_t colour;
    uint8_t rotation;
    float vx, vy;
};
// Replays the draws in the order the spawns make them: optional grey, optional frame, rotation,
// heading, speed. Swapping two of them would hand each the other's random value. The seed is
// advanced in place so that callers can compare it with the spawn's. frame_one is written only
// when frame_draw is set, so null is accepted otherwise.
DpDrift dp_drift(uint32_t& seed, uint32_t colour, bool frame_draw, bool* frame_one) {
    DpDrift d{};
    d.colour = colour;
    if (colour == 0xFFFFFFFFu) {
        seed = rand_step(seed);
        // The remainder 0 to 5 is added to the alpha byte, which gives alphas 0x14 to 0x19 over a
        // fixed grey: a draw of 17 leaves 5 and makes 0x19808080.
        d.colour = (((seed >> 16) & 0x7FFF) % 6 << 24) + 0x14808080u;
    }
    if (frame_draw) {
        // Bit 16 of the new state chooses the frame: clear means frame one, which the type 66 test
        // expects as texture 68, and set means 67.
        seed = rand_step(seed);
        *frame_one = (seed & 0x10000u) == 0;
    }
    seed = rand_step(seed);
    // The rotation is the low byte of the state itself, unlike type 56, which takes its rotation
    // from bits 16 to 23.
    d.rotation = static_cast<uint8_t>(seed);
    // The heading must be drawn before the speed, as both calls advance the same seed. The speed
    // then scales the heading's cosine and sine, so the drift is horizontal and its length lies
    // around 0.0015 to 0.0025 per update.
    const float h = ps2_rand_angle(seed).to_host();
    const float v = ps2_rand_float(seed, dpf(0.0015f), dpf(0.0025f)).to_host();
    d.vx = host::cos_f32(h) * v;
    d.vy = host::sin_f32(h) * v;
    return d;
}

TEST(Type45, SpawnWritesTheRecordFromItsDraws) {
    // The second colour is the value that asks for a random grey; the first must reach the record
    // unchanged and without the extra draw.
    for (const uint32_t colour : {0x30405060u, 0xFFFFFFFFu}) {
        ParticleSystem ps = dp_system();
        uint32_t seed = 0xC0FFEE;
        const auto [ok, slot] = particle_type45_spawn(ps, seed, dpf(0.2f), dpf(5250.0f), kDpAt, 77, colour);
        ASSERT_TRUE(ok);
        EXPECT_EQ(slot, 0u);
        uint32_t want_seed = 0xC0FFEE;
        const DpDrift d = dp_drift(want_seed, colour, false, nullptr);
        EXPECT_EQ(seed, want_seed);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.u8(1), 1);
        EXPECT_EQ(p.u8(3), 72);
        EXPECT_EQ(p.colour(), d.colour);
        if (colour == 0xFFFFFFFFu) {
            EXPECT_GE(p.colour() >> 24, 0x14u);
            EXPECT_LE(p.colour() >> 24, 0x19u);
        }
        EXPECT_EQ(p.u8(8), d.rotation);
        EXPECT_EQ(p.u8(9), 36);
        EXPECT_EQ(p.frames(), 4);
        // The size argument is scaled by 210000 on its way into the record, so 0.2 is stored as
        // about 42000, while the growth argument is stored as given.
        EXPECT_EQ(dpb(dph(p, 12)), dpb(0.2f * 210000.0f));
        EXPECT_EQ(p.vec4_at(16), kDpAt);
        EXPECT_EQ(dpb(dph(p, 32)), dpb(d.vx));
        EXPECT_EQ(dpb(dph(p, 36)), dpb(d.vy));
        EXPECT_EQ(dpb(dph(p, 40)), dpb(0.0f));
        EXPECT_EQ(p.u32(44), 0xA5A5A5A5u);  // not written
        EXPECT_EQ(dpb(dph(p, 48)), dpb(5250.0f));
        EXPECT_EQ(p.u32(52), 77u);
    }
}

// Drifts, grows and loses one alpha step every fourth update.
TEST(Type45, DriftsGrowsAndFadesAsThePlainModel) {
    // The model keeps its own position, size, angle, colour and counter and is stepped beside the
    // particle. Values are accumulated by repeated addition, as a closed formula would round
    // differently and miss the bit comparison.
    ParticleSystem ps = dp_system();
    uint32_t seed = 5;
    ASSERT_TRUE(particle_type45_spawn(ps, seed, dpf(0.2f), dpf(5250.0f), kDpAt, 0, 0x03808080u).first);
    const Particle& p = ps.particles[0];
    std::array<float, 3> pos{300.0f, 400.0f, 20.0f};
    // The velocity came from random draws, so it is read back from the record instead of being
    // written out.
    const std::array<float, 3> vel{dph(p, 32), dph(p, 36), 0.0f};
    float size = 0.2f * 210000.0f;
    uint8_t angle = p.angle();
    uint32_t colour = 0x03808080u;
    int counter = 4;
    int u = 0;
    // The cap ends the loop if the particle is not released, so a failure shows up in the count
    // below instead of hanging.
    while (particle_slot_live(ps, 0) && u < 1000) {
        ++u;
        particle_type45_update(ps, 0, seed);
        for (int k = 0; k < 3; ++k) pos[k] = pos[k] + vel[k];
        angle = static_cast<uint8_t>(angle + 1);
        size = size + 5250.0f;
        // The counter runs 4, 3, 2, 1 and reloads on the fourth update. Alpha 3 therefore drops to
        // 2 on update 4, to 1 on update 8 and to 0 on update 12.
        if (--counter == 0) {
            counter = 4;
            colour -= 0x01000000u;
        }
        // No alpha is left at this point, so this is the update that releases the slot and the
        // record is no longer compared.
        if (colour <= 0x00FFFFFFu) break;
        EXPECT_EQ(p.colour(), colour) << u;
        EXPECT_EQ(p.frames(), counter) << u;
        EXPECT_EQ(p.angle(), angle) << u;
        EXPECT_EQ(dpb(dph(p, 12)), dpb(size)) << u;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dpb(dph(p, 16 + 4 * k)), dpb(pos[k])) << u;
        }
    }
    EXPECT_EQ(u, 12);  // 4 x alpha 3
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.killed_count, 1u);
}

TEST(Type45, LeavingTheWorldReleasesBeforeTheSizeOrFadeChange) {
    struct Case {
        float x, y, z;
        bool lives;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The limits are inclusive: 2.0 and 1021.0 live on all three axes, while 1.999, 1021.5 and a z
    // of 1.0 do not. A NaN coordinate counts as outside, which a check written as "below the low
    // limit or above the high one" would miss.
    const Case cases[] = {{1.999f, 100, 100, false}, {100, 1021.5f, 100, false}, {100, 100, 1.0f, false},
                          {nan, 100, 100, false},   {2.0f, 2.0f, 2.0f, true},    {1021.0f, 1021.0f, 1021.0f, true}};
    for (const Case& c : cases) {
        ParticleSystem ps = dp_system();
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type45_spawn(ps, seed, dpf(0.2f), dpf(5250.0f), {dpf(c.x), dpf(c.y), dpf(c.z), dpf(0)},
                                          0, 0x20808080u)
                        .first);
        Particle& p = ps.particles[0];
        // With no velocity, the update tests exactly the coordinate given in the case and not one
        // already moved by the drift.
        p.set_vec3(32, {dpf(0), dpf(0), dpf(0)});
        particle_type45_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 0), c.lives) << c.x << " " << c.y << " " << c.z;
        // A released slot keeps its bytes, so the record can still be read. The size and counter
        // at their spawn values show that the bounds test comes before growth and fading.
        if (!c.lives) {
            EXPECT_EQ(dpb(dph(p, 12)), dpb(0.2f * 210000.0f));
            EXPECT_EQ(p.frames(), 4);
        }
    }
}

// With the water marker the puff keeps to the system's water height when
// within 0.2 of it; any other word leaves it.
TEST(Type45, TheWaterMarkerSnapsToTheWaterHeight) {
    struct Case {
        uint32_t word;
        float water;
        float want_z;
    };
    // The puff sits at z 20 with no vertical drift. Water at 20.1 or 19.85 is close enough, from
    // above or below, and puts it 0.02 over the surface; 20.25 is too far. One more than the
    // marker and 0 show that the whole word has to match.
    const Case cases[] = {{kParticleWaterMarker, 20.1f, 20.1f + 0.02f},
                          {kParticleWaterMarker, 19.85f, 19.85f + 0.02f},
                          {kParticleWaterMarker, 20.25f, 20.0f},
                          {kParticleWaterMarker + 1, 20.1f, 20.0f},
                          {0, 20.1f, 20.0f}};
    for (const Case& c : cases) {
        ParticleSystem ps = dp_system();
        ps.water_height = dpf(c.water);
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type45_spawn(ps, seed, dpf(0.2f), dpf(5250.0f), kDpAt, c.word, 0x20808080u).first);
        particle_type45_update(ps, 0, seed);
        EXPECT_EQ(dpb(dph(ps.particles[0], 24)), dpb(c.want_z)) << c.word << " " << c.water;
    }
}

TEST(Type66, SpawnPicksItsFrameAndUpdatesWithoutBoundsAtPeriodTwo) {
    ParticleSystem ps = dp_system_with_textures();
    ps.water_height = dpf(20.0f);
    // This x and y would release a type 45 puff on its first update, and z equals the water height
    // exactly, so a bounds test or a water snap would be noticed here.
    const Ps2Vec outside{dpf(-50.0f), dpf(1.0f), dpf(20.0f), dpf(0)};
    for (uint32_t start = 1; start <= 2; ++start) {
        uint32_t seed = start * 977;
        ASSERT_TRUE(particle_type66_spawn(ps, seed, dpf(0.25f), dpf(3150.0f), outside, 0x02808080u));
        uint32_t want = start * 977;
        bool frame_one = false;
        const DpDrift d = dp_drift(want, 0x02808080u, true, &frame_one);
        EXPECT_EQ(seed, want);
        // Both spawns go into the same system, so the second particle is in slot 1.
        const Particle& p = ps.particles[start - 1];
        EXPECT_EQ(p.texture(), frame_one ? 68 : 67);
        EXPECT_EQ(p.u8(8), d.rotation);
        EXPECT_EQ(dpb(dph(p, 32)), dpb(d.vx));
        EXPECT_EQ(p.u32(52), 0xA5A5A5A5u);  // no water word
    }
    uint32_t seed = 1;
    // The stored size begins at 0.25 x 210000 = 52500 and grows by 3150 per update, reaching 68250
    // after the fifth, the last one compared.
    float size = 0.25f * 210000.0f;
    for (int u = 1; u <= 6; ++u) {
        particle_type66_update(ps, 0, seed);
        size = size + 3150.0f;
        const bool live = u < 6;  // the counter starts at 4: alpha 2 falls on updates 4 and 6
        ASSERT_EQ(particle_slot_live(ps, 0), live) << u;
        if (!live) break;
        EXPECT_EQ(dpb(dph(ps.particles[0], 12)), dpb(size)) << u;
        EXPECT_EQ(ps.particles[0].colour() >> 24, u < 4 ? 2u : 1u) << u;
        EXPECT_LT(dph(ps.particles[0], 16), 0.0f) << u;  // no world bounds
    }
}

// ---- Type 46 ----------------------------------------------------------------

TEST(Type46, SpawnWritesTheRecordFromItsDraws) {
    ParticleSystem ps = dp_system();
    uint32_t seed = 0xFACE;
    // Minus infinity is infinitely far from any finite z, so it serves as the word for a puff that
    // has no water to snap to.
    const uint32_t water = std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity());
    const auto [ok, slot] = particle_type46_spawn(ps, seed, dpf(0.3f), dpf(2.5f), kDpAt, kDpVel, water);
    ASSERT_TRUE(ok);
    uint32_t want = rand_step(0xFACE);
    // The first draw adds 0 to 9 to a base alpha of 0x26, so a draw of 37 gives 0x2D. The second
    // draw is the angle.
    const uint32_t alpha = ((want >> 16) & 0x7FFF) % 10;
    const Ps2Float angle = ps2_rand_float(want, dpf(0.0f), dpf(256.0f));
    EXPECT_EQ(seed, want);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(1), 1);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.colour(), (alpha << 24) + 0x26808080u);
    // The angle is stored twice: the full float at offset 48, which later updates add to, and its
    // truncated byte at offset 8. Keeping only the byte would lose the fractions that a slow spin
    // builds up.
    EXPECT_EQ(p.u8(8), dp_byte(angle.to_host()));
    EXPECT_EQ(p.u8(9), 36);
    EXPECT_EQ(p.frames(), 5);
    EXPECT_EQ(dpb(dph(p, 12)), dpb(0.3f * 210000.0f));
    EXPECT_EQ(p.vec4_at(16), kDpAt);
    EXPECT_EQ(p.vec4_at(32), kDpVel);
    EXPECT_EQ(p.f32(48), angle);
    EXPECT_EQ(dpb(dph(p, 52)), dpb(2.5f));
    EXPECT_EQ(p.u32(56), water);
}

// Spins down, grows, and fades every tick from the fifth.
TEST(Type46, SpinsGrowsAndFadesAsThePlainModel) {
    ParticleSystem ps = dp_system();
    uint32_t seed = 8;
    const uint32_t none = std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity());
    ASSERT_TRUE(particle_type46_spawn(ps, seed, dpf(0.3f), dpf(2.5f), kDpAt, kDpVel, none).first);
    const Particle& p = ps.particles[0];
    uint32_t colour = p.colour();
    const int alpha0 = static_cast<int>(colour >> 24);
    float angle = dph(p, 48), spin = 2.5f, size = 0.3f * 210000.0f;
    std::array<float, 3> pos{300.0f, 400.0f, 20.0f};
    const std::array<float, 3> vel{0.05f, -0.03f, 0.01f};
    int counter = 5;
    int u = 0;
    while (particle_slot_live(ps, 0) && u < 1000) {
        ++u;
        particle_type46_update(ps, 0, seed);
        size = size + 5880.0f;
        for (int k = 0; k < 3; ++k) pos[k] = pos[k] + vel[k];
        // The spin is damped before it is added, so the first update turns the puff by 2.45 and
        // not by 2.5. Adding first would put the angle off from the first tick.
        spin = spin * 0.98f;
        angle = angle + spin;
        if (--counter == 0) {
            // The counter starts at 5 but reloads with 1, so after the first wait the alpha drops
            // on each update. A starting alpha of 0x26, or 38, gives a life of 42 updates.
            counter = 1;
            colour -= 0x01000000u;
        }
        if (colour <= 0x00FFFFFFu) break;
        EXPECT_EQ(p.colour(), colour) << u;
        EXPECT_EQ(dpb(dph(p, 12)), dpb(size)) << u;
        EXPECT_EQ(dpb(dph(p, 48)), dpb(angle)) << u;
        EXPECT_EQ(dpb(dph(p, 52)), dpb(spin)) << u;
        EXPECT_EQ(p.angle(), dp_byte(angle)) << u;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dpb(dph(p, 16 + 4 * k)), dpb(pos[k])) << u;
        }
    }
    EXPECT_EQ(u, 4 + alpha0);  // the alpha falls from the fifth tick on, one a tick
    EXPECT_FALSE(particle_slot_live(ps, 0));
}

TEST(Type46, TheWaterWordSnapsToItsHeightTheMarkerToTheSystems) {
    struct Case {
        uint32_t word;
        float system_water;
        float want_z;
    };
    const float none = -std::numeric_limits<float>::infinity();
    // Here the word is itself a float height, unlike in type 45, where anything but the marker is
    // ignored. The drift is added before the snap: z goes to 20.01, and water at 19.9 then sets it
    // to 19.92, not 19.93. Heights of 20.3 and 25 are out of reach and leave 20.01.
    const Case cases[] = {{std::bit_cast<uint32_t>(none), 20.0f, 20.01f},
                          {std::bit_cast<uint32_t>(20.1f), 0.0f, 20.1f + 0.02f},
                          {std::bit_cast<uint32_t>(20.3f), 0.0f, 20.01f},
                          {kParticleWaterMarker, 19.9f, 19.9f + 0.02f},
                          {kParticleWaterMarker, 25.0f, 20.01f}};
    for (const Case& c : cases) {
        ParticleSystem ps = dp_system();
        // A distant height during the spawn reveals a routine that stored the system's water level
        // then instead of reading it at each update.
        ps.water_height = dpf(-100.0f);
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type46_spawn(ps, seed, dpf(0.3f), dpf(0.0f), kDpAt, kDpVel, c.word).first);
        ps.water_height = dpf(c.system_water);  // the height of the update's tick counts
        particle_type46_update(ps, 0, seed);
        EXPECT_EQ(dpb(dph(ps.particles[0], 24)), dpb(c.want_z)) << std::hex << c.word;
    }
}

// A puff exactly 0.2 from its water height keeps its z (the snap is strictly
// within 0.2).
TEST(Type46, ExactlyTwoTenthsFromTheWaterDoesNotSnap) {
    ParticleSystem ps = dp_system();
    uint32_t seed = 1;
    const Ps2Vec still{dpf(300.0f), dpf(400.0f), dpf(0.2f), dpf(0.0f)};
    // The word 0.0 has all bits clear and is still a real height for this type. The gap of exactly
    // 0.2 leaves z alone, while the second puff is 0.19 from its water at 0.01 and moves to 0.03.
    ASSERT_TRUE(particle_type46_spawn(ps, seed, dpf(0.3f), dpf(0.0f), still, Ps2Vec{}, dpb(0.0f)).first);
    ASSERT_TRUE(particle_type46_spawn(ps, seed, dpf(0.3f), dpf(0.0f), still, Ps2Vec{}, dpb(0.01f)).first);
    particle_type46_update(ps, 0, seed);
    particle_type46_update(ps, 1, seed);
    EXPECT_EQ(dpb(dph(ps.particles[0], 24)), dpb(0.2f));
    EXPECT_EQ(dpb(dph(ps.particles[1], 24)), dpb(0.01f + 0.02f));
}

// ---- Type 47 ----------------------------------------------------------------

TEST(Type47, SpawnLeavesTheStepByteAndTheModelFollowsIt) {
    ParticleSystem ps = dp_system();
    // The spawn does not write byte 48, and the update adds that byte to the angle. The 3 planted
    // here is therefore the step the model uses: 200, 203 and so on, wrapping to 1 on the
    // nineteenth update.
    ps.particles[0].set_u8(48, 3);  // what the slot last held
    ASSERT_TRUE(particle_type47_spawn(ps, dpf(30000.0f), kDpAt, kDpVel, 0x10, 200));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(3), 72);
    // The alpha is 0x28 plus the spawn argument 0x10.
    EXPECT_EQ(p.colour(), 0x38808080u);
    EXPECT_EQ(p.u8(8), 200);
    EXPECT_EQ(p.u8(9), 34);
    EXPECT_EQ(dpb(dph(p, 12)), dpb(30000.0f));
    EXPECT_EQ(p.vec4_at(32), kDpVel);
    EXPECT_EQ(p.u8(48), 3);
    std::array<float, 4> vel{0.05f, -0.03f, 0.01f, 0.5f};
    std::array<float, 3> pos{300.0f, 400.0f, 20.0f};
    float size = 30000.0f;
    uint8_t angle = 200;
    uint32_t colour = 0x38808080u;
    uint32_t seed = 1;
    for (int u = 1; u <= 40; ++u) {
        particle_type47_update(ps, 0, seed);
        // All four velocity words are damped, the fourth included, and this happens before the
        // move, so the first step already uses the reduced velocity.
        for (float& v : vel) v = v * 0.975f;
        size = size + 14700.0f;
        for (int k = 0; k < 3; ++k) pos[k] = pos[k] + vel[k];
        angle = static_cast<uint8_t>(angle + 3);
        colour -= 0x02000000u;
        // The particle lives while the colour is not negative as a signed word, so alpha 0 is
        // still alive. From 0x38, or 56, update 28 reaches 0 and update 29 goes below it.
        const bool live = static_cast<int32_t>(colour) >= 0;
        ASSERT_EQ(particle_slot_live(ps, 0), live) << u;
        if (!live) {
            EXPECT_EQ(u, 29);  // alpha 0x38 in steps of 2
            break;
        }
        EXPECT_EQ(p.colour(), colour);
        EXPECT_EQ(p.angle(), angle);
        EXPECT_EQ(dpb(dph(p, 12)), dpb(size));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(dpb(dph(p, 32 + 4 * k)), dpb(vel[k])) << u;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dpb(dph(p, 16 + 4 * k)), dpb(pos[k])) << u;
        }
        EXPECT_EQ(dpb(dph(p, 28)), dpb(3.0f));  // the position's fourth word stays
    }
}

TEST(Type47, AnAlphaOf0x82OrMoreIsReleasedOnTheFirstUpdate) {
    // With the base of 0x28 these give alphas 0x81, 0x82 and 0xFF. One step of 2 turns 0x81 into
    // 0x7F, which lives; 0x82 becomes 0x80, whose top bit makes the colour negative, and 0xFF
    // becomes 0xFD with the same result.
    for (const uint8_t add : {0x59, 0x5A, 0xD7}) {
        ParticleSystem ps = dp_system();
        ASSERT_TRUE(particle_type47_spawn(ps, dpf(1.0f), kDpAt, kDpVel, add, 0));
        uint32_t seed = 1;
        particle_type47_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 0), add == 0x59) << int{add};
    }
}

// ---- Type 56 ----------------------------------------------------------------

TEST(Type56, SpawnDrawsItsGreyAndRotationAndDarkensUntilReleased) {
    for (const uint32_t start : {1u, 2u, 3u, 4u, 5u}) {
        ParticleSystem ps = dp_system();
        uint32_t seed = start * 31337;
        ASSERT_TRUE(particle_type56_spawn(ps, seed, dpf(5.0f), kDpAt, kDpVel));
        const uint32_t s1 = rand_step(start * 31337), s2 = rand_step(s1);
        EXPECT_EQ(seed, s2);
        // An even grey offset from 0 to 30. Multiplying by 0x010101 copies it into the three
        // colour bytes, and as 0x60 + 30 is 0x7E, no byte carries into the next.
        const uint32_t g = 2 * ((s1 >> 16) & 0xF);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.colour(), 0x40606060u + g * 0x010101u);
        EXPECT_EQ(p.u8(8), (s2 >> 16) & 0xFF);
        EXPECT_EQ(p.u8(1), 0);
        EXPECT_EQ(p.u8(3), 72);
        EXPECT_EQ(p.u8(9), 36);
        EXPECT_EQ(dpb(dph(p, 12)), dpb(5.0f));
        std::array<float, 3> vel{0.05f, -0.03f, 0.01f}, pos{300.0f, 400.0f, 20.0f};
        float size = 5.0f;
        uint32_t red = 0x60 + g;
        int u = 0;
        while (particle_slot_live(ps, 0) && u < 100) {
            ++u;
            particle_type56_update(ps, 0, seed);
            for (int k = 0; k < 3; ++k) {
                vel[k] = vel[k] * 0.975f;
                pos[k] = pos[k] + vel[k];
            }
            size = size + 6300.0f;
            // A red below 5 releases the slot instead of darkening again. The position and size
            // models have already been stepped here, but the record is not compared for that last
            // update.
            if (red < 5) break;
            red -= 4;
            // The update rebuilds the whole word from the red level, so the alpha changes from the
            // spawn's 0x40 to 0x60 on the first update.
            EXPECT_EQ(p.colour(), red * 0x010101u | 0x60000000u) << u;
            EXPECT_EQ(dpb(dph(p, 12)), dpb(size));
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(dpb(dph(p, 16 + 4 * k)), dpb(pos[k])) << u;
            }
            EXPECT_EQ(dpb(dph(p, 44)), dpb(0.5f));  // the fourth velocity word is not damped
        }
        EXPECT_FALSE(particle_slot_live(ps, 0));
        EXPECT_GE(u, 24);
        EXPECT_LE(u, 32);
        // Without an offset, red falls from 96 to 4 in 23 steps and update 24 releases it: 91 / 4
        // + 2 = 24 in integer division. The largest offset, 30, gives 121 / 4 + 2 = 32.
        EXPECT_EQ(u, static_cast<int>((0x60 + g - 5) / 4 + 2));
    }
}

// The grey's step at its edge, read from the red byte alone: red 5 becomes
// 1, red 4 releases, red 6 becomes the grey 2.
TEST(Type56, ARedOfFiveStepsOnceMoreAndFourReleases) {
    struct Case {
        uint32_t colour;
        bool lives;
        uint32_t after;
    };
    for (const Case c : {Case{0x60050505u, true, 0x60010101u}, Case{0x60040404u, false, 0x60040404u},
                         Case{0x60000006u, true, 0x60020202u}}) {
        ParticleSystem ps = dp_system();
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type56_spawn(ps, seed, dpf(5.0f), kDpAt, kDpVel));
        // The colour is planted directly, since a spawned grey starts at 0x60 or above. In the
        // last case green and blue are 0, yet the result is a grey of 2, so they play no part. The
        // releasing case keeps its colour word unchanged.
        ps.particles[0].set_u32(4, c.colour);
        particle_type56_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 0), c.lives) << std::hex << c.colour;
        EXPECT_EQ(ps.particles[0].colour(), c.after) << std::hex << c.colour;
    }
}

// ---- Type 57 ----------------------------------------------------------------

TEST(Type57, RisesToAlpha64AndFadesOverItsHundredAndTwentyEightTicks) {
    ParticleSystem ps = dp_system();
    uint32_t seed = 0x5151;
    ASSERT_TRUE(particle_type57_spawn(ps, seed, dpf(1.0f), dpf(0.45f), kDpAt, kDpVel));
    uint32_t want = rand_step(0x5151);
    // The starting alpha is even, from 0 to 30, and lasts only until the first update, which
    // computes the alpha from the countdown and ignores the old value.
    const uint32_t first = 2 * ((want >> 16) & 0xF);
    const Ps2Float angle0 = ps2_rand_float(want, dpf(0.0f), dpf(256.0f));
    EXPECT_EQ(seed, want);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.colour(), first << 24 | 0x808080u);
    EXPECT_EQ(p.u8(1), 1);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.u8(8), dp_byte(angle0.to_host()));
    EXPECT_EQ(p.u8(9), 44);
    EXPECT_EQ(p.frames(), 128);
    EXPECT_EQ(dpb(dph(p, 12)), dpb(210000.0f));
    EXPECT_EQ(p.f32(48), angle0);
    EXPECT_EQ(dpb(dph(p, 52)), dpb(0.45f));
    float angle = angle0.to_host(), spin = 0.45f, size = 210000.0f;
    for (int u = 1; u <= 128; ++u) {
        particle_type57_update(ps, 0, seed);
        size = size + 5880.0f;
        spin = spin * 0.98f;
        angle = angle + spin;
        const int c = 128 - u;
        // The alpha is a triangle over the countdown c: c = 127 gives 1, c = 65 gives 63, c = 64
        // gives the peak of 64, and then it follows c down to 0. A spawn alpha of 30 thus drops to
        // 1 before the rise.
        const uint32_t alpha = static_cast<uint32_t>(c < 65 ? c : 128 - c);
        if (u == 1) {
            EXPECT_EQ(alpha, 1u);
        }
        EXPECT_EQ(p.colour(), alpha << 24 | 0x808080u) << u;
        EXPECT_EQ(p.frames(), c) << u;
        EXPECT_EQ(dpb(dph(p, 12)), dpb(size)) << u;
        EXPECT_EQ(p.angle(), dp_byte(angle)) << u;
        // The slot is released when the countdown reaches 0. The colour and counter compared above
        // hold on that update too, so both are written before the release.
        EXPECT_EQ(particle_slot_live(ps, 0), u < 128) << u;
    }
}

// ---- Type 70 ----------------------------------------------------------------

TEST(Type70, TheHeadingByteAndTheLongWaitBeforeTheFade) {
    struct Case {
        float angle;
        uint8_t rotation;
    };
    const float pi = 3.1415927f;
    // The angle is scaled so that pi is 128, truncated, and turned back by 32 with byte
    // wrap-around. Minus a quarter pi gives -32 - 32 = -64, stored as 192; 0.1 gives 4 - 32 = -28,
    // stored as 228.
    const Case cases[] = {{0.0f, 224}, {pi / 2.0f, 32}, {pi, 96}, {-pi / 4.0f, 192}, {0.1f, 228}};
    for (const Case& c : cases) {
        ParticleSystem ps = dp_system_with_textures();
        ASSERT_TRUE(particle_type70_spawn(ps, dpf(c.angle), kDpAt, 1));
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.u8(8), static_cast<uint8_t>(dp_byte(c.angle * 128.0f / pi) - 32)) << c.angle;
        EXPECT_EQ(p.u8(8), c.rotation) << c.angle;
        // The last spawn argument moves the texture: 1 gives 72 here, and the case table's 2 gives
        // 73.
        EXPECT_EQ(p.texture(), 72);
        EXPECT_EQ(p.u8(1), 1);
        EXPECT_EQ(p.u8(3), 68);
        EXPECT_EQ(p.colour(), 0x80404040u);
        EXPECT_EQ(p.u8(9), 34);
        EXPECT_EQ(p.frames(), 120);
        EXPECT_EQ(dpb(dph(p, 12)), dpb(147000.0f));
        EXPECT_EQ(p.vec4_at(16), kDpAt);
    }
    ParticleSystem ps = dp_system();
    ASSERT_TRUE(particle_type70_spawn(ps, dpf(0.0f), kDpAt, 0));
    uint32_t seed = 1;
    int u = 0;
    while (particle_slot_live(ps, 0) && u < 10000) {
        particle_type70_update(ps, 0, seed);
        ++u;
        if (u == 119) {
            EXPECT_EQ(ps.particles[0].colour(), 0x80404040u);
        }
        if (u == 120) {
            EXPECT_EQ(ps.particles[0].colour(), 0x7F404040u);
        }
    }
    // The first of 128 alpha steps falls on update 120, taking 0x80 to 0x7F. The other 127 come
    // every second update, which adds 254.
    EXPECT_EQ(u, 120 + 254);
}

// ---- Type 72 ----------------------------------------------------------------

TEST(Type72, SpawnWritesTheOwnersRecordAndLivesWhileItsSizeIsAboveZero) {
    ParticleSystem ps = dp_system();
    // The last three values land in the words at offsets 56 and 52 and in the rotation byte, in
    // that order. They differ from one another so that a swap would be caught.
    const auto [ok, slot] = particle_type72_spawn(ps, kDpAt, {dpf(4000.0f), 0x1203, 0xDEAD, 250});
    ASSERT_TRUE(ok);
    Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.colour(), 0x7FFFFFFFu);
    EXPECT_EQ(p.u8(8), 250);
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(dpb(dph(p, 12)), dpb(4000.0f));
    EXPECT_EQ(p.vec4_at(16), kDpAt);
    for (uint32_t k = 32; k < 48; k += 4) {
        EXPECT_EQ(p.u32(k), 0u) << k;
    }
    EXPECT_EQ(p.u32(48), 1u);
    EXPECT_EQ(p.u32(52), 0xDEADu);
    EXPECT_EQ(p.u32(56), 0x1203u);
    // A twentieth of the starting size is stored beside it, here 200.
    EXPECT_EQ(dpb(dph(p, 60)), dpb(4000.0f * 0.05f));
    uint32_t seed = 1;
    // The update has no fade or timer that ends the particle: with its size left alone it outlives
    // 500 updates and only turns by 3 each time. The angle byte ends at 250 + 1500 = 1750, which
    // wraps to 214.
    for (int u = 1; u <= 500; ++u) particle_type72_update(ps, 0, seed);
    EXPECT_TRUE(particle_slot_live(ps, 0));
    EXPECT_EQ(p.angle(), static_cast<uint8_t>(250 + 500 * 3));
    for (const float size : {0.0f, -3.0f}) {
        ParticleSystem q = dp_system();
        ASSERT_TRUE(particle_type72_spawn(q, kDpAt, {dpf(4000.0f), 1, 0, 0}).first);
        // Zero and negative sizes both release the slot, and the size word is then cleared to
        // plain zero bits, even from -3.
        q.particles[0].set_f32(12, dpf(size));  // the owner lowers it
        particle_type72_update(q, 0, seed);
        EXPECT_FALSE(particle_slot_live(q, 0)) << size;
        EXPECT_EQ(q.particles[0].u32(12), 0u) << size;
        EXPECT_EQ(q.killed_count, 1u);
    }
}

}  // namespace
}  // namespace qz::game
