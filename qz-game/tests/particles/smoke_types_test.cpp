// The smoke, puff and swirl types 10, 22, 34, 43 and 44: their spawned
// records byte by byte, their updates against plain models written here
// (whole lives, every field after every update), and the edge cases of their
// lives and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type10.hpp"
#include "qz-game/src/particles/type22.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/particles/type43.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// The checks go through skb when a float has to match exactly: comparing bit patterns also tells
// 0.0f from -0.0f.
Ps2Float sk(float v) { return Ps2Float::from_host(v); }
float skr(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
uint32_t skb(float v) { return std::bit_cast<uint32_t>(v); }

// The float-to-byte rule written out: truncate, NaN 0, saturate at the
// 32-bit limits, keep the low byte.
uint8_t plain_byte(float v) {
    // NaN has to be caught first, because converting it to an integer is undefined in C++.
    if (std::isnan(v)) return 0;
    double t = std::trunc(static_cast<double>(v));
    // The limits are applied in double, which holds both exactly. Examples of the full rule: 300.7
    // gives 300 and then 44, -0.5 gives 0, -1.5 gives -1 and then 0xFF, and 1e10 stops at
    // 0x7FFFFFFF and gives 0xFF.
    if (t > 2147483647.0) t = 2147483647.0;
    if (t < -2147483648.0) t = -2147483648.0;
    return static_cast<uint8_t>(static_cast<int64_t>(t) & 0xFF);
}

// A system whose texture table maps nothing, with stale bytes in every slot.
ParticleSystem smoke_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// Fills the pool but for `free` slots.
void fill_pool(ParticleSystem& ps, uint32_t free) {
    // Written as i + free so that the unsigned arithmetic cannot wrap, as a subtraction would if
    // free were larger than the pool.
    for (uint32_t i = 0; i + free < kParticlePoolSize; ++i) particle_alloc(ps, 3);
}

// Returns the number of the update that released the slot, counting from 1, or 0 if the limit
// passes first. The first update runs without a check, so the slot must be live on entry.
uint32_t update_until_released(ParticleSystem& ps, uint32_t slot, ParticleUpdate update, uint32_t& seed,
                               uint32_t limit = 100000) {
    for (uint32_t n = 1; n <= limit; ++n) {
        update(ps, slot, seed);
        if (!particle_slot_live(ps, slot)) return n;
    }
    return 0;
}

TEST(SmokeTypes, TheUpdateTableHoldsTheFiveRoutines) {
    // The index is the type's number, which is also the first byte of a spawned record.
    const auto& table = particle_update_table();
    EXPECT_EQ(table[10], &particle_type10_update);
    EXPECT_EQ(table[22], &particle_type22_update);
    EXPECT_EQ(table[34], &particle_type34_update);
    EXPECT_EQ(table[43], &particle_type43_update);
    EXPECT_EQ(table[44], &particle_type44_update);
}

// ---- Type 10 ----------------------------------------------------------------

TEST(Type10, SpawnWritesTheRecordAndDrawsTheSize) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 0x1234567;
    const Ps2Vec at{sk(1), sk(2), sk(3), sk(4)}, v{sk(0.5f), sk(-0.25f), sk(0.125f), sk(9)};
    ASSERT_TRUE(particle_type10_spawn(ps, seed, at, v));
    // The expected size is drawn again from a copy of the starting seed, which checks the range
    // and the number of draws together.
    uint32_t want_seed = 0x1234567;
    const Ps2Float size = ps2_rand_float(want_seed, sk(60900.0f), sk(90300.0f));
    EXPECT_EQ(seed, want_seed);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(0), 10);
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(2), 0);
    EXPECT_EQ(p.u8(3), 72);
    // In memory order the bytes are 0x6C, 0x6C, 0x39 and 0xFF. They agree with the fractions kept
    // from 48 on: 0.425 * 255 = 108.4, 0.225 * 255 = 57.4 and 1.0 * 255 = 255, truncated.
    EXPECT_EQ(p.u32(4), 0xFF396C6Cu);
    EXPECT_EQ(p.u8(8), 0);
    EXPECT_EQ(p.u8(9), 168);
    EXPECT_EQ(p.frames(), 87);
    EXPECT_EQ(p.f32(12), size);
    // The range includes its lower bound and excludes its upper one.
    EXPECT_GE(skr(p, 12), 60900.0f);
    EXPECT_LT(skr(p, 12), 90300.0f);
    EXPECT_EQ(p.vec4_at(16), at);
    EXPECT_EQ(p.vec4_at(32), v);
    EXPECT_EQ(skb(skr(p, 48)), skb(0.425f));
    EXPECT_EQ(skb(skr(p, 52)), skb(0.425f));
    EXPECT_EQ(skb(skr(p, 56)), skb(0.225f));
    EXPECT_EQ(skb(skr(p, 60)), skb(1.0f));
    EXPECT_EQ(ps.created_count, 1u);
}

// Each type's texture slot comes through the table: index 3 for type 10, its
// own id for the others.
TEST(SmokeTypes, TextureSlotsFromTheTable) {
    formats::FxTextureSlots table;
    table.base = 100;
    // 45 entries reach exactly to index 44, the highest one a type here looks up. Slot i + 1 keeps
    // each index distinguishable.
    for (uint32_t i = 0; i < 45; ++i) {
        table.addresses.push_back(100 + i);
        table.slots.push_back(static_cast<uint8_t>(i + 1));
    }
    ParticleSystem ps = particle_system_new(table, {});
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type10_spawn(ps, seed, {}, {}));
    ASSERT_TRUE(particle_type22_spawn(ps, seed, Type22Params{}));
    ASSERT_TRUE(particle_type34_spawn(ps, sk(1), sk(1), {}, {}, Type34Params{}).first);
    ASSERT_TRUE(particle_type43_spawn(ps, seed, Type43Params{}).first);
    ASSERT_TRUE(particle_type44_spawn(ps, Type44Params{}, 0).first);
    // In spawn order: index 3 gives slot 4 for type 10, then 22, 34, 43 and 44 each give their own
    // number plus one.
    const uint8_t want[] = {4, 23, 35, 44, 45};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ps.particles[i].texture(), want[i]) << i;
        EXPECT_EQ(ps.particles[i].flags(), 0) << i;
    }
}

// A full pool: counted, nothing drawn, nothing written.
TEST(SmokeTypes, AFullPoolRefusesWithoutADrawForEveryType) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this one pointer type, which hides the different
        // argument lists. Types 34 and 44 take no seed, so for them the parameter is left unnamed.
        bool (*spawn)(ParticleSystem&, uint32_t&);
    };
    const Case cases[] = {
        {"10", [](ParticleSystem& ps, uint32_t& s) { return particle_type10_spawn(ps, s, {}, {}); }},
        {"22", [](ParticleSystem& ps, uint32_t& s) { return particle_type22_spawn(ps, s, Type22Params{}); }},
        {"34", [](ParticleSystem& ps, uint32_t&) {
             return particle_type34_spawn(ps, sk(1), sk(1), {}, {}, Type34Params{}).first;
         }},
        {"43", [](ParticleSystem& ps, uint32_t& s) { return particle_type43_spawn(ps, s, Type43Params{}).first; }},
        {"44", [](ParticleSystem& ps, uint32_t&) { return particle_type44_spawn(ps, Type44Params{}, 7).first; }},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = smoke_system();
        // The filler comes straight from particle_alloc, which does not add to created_count: the
        // count is still 0 below.
        fill_pool(ps, 0);
        // Comparing the whole pool afterwards catches a write to any slot.
        const std::vector<Particle> before = ps.particles;
        uint32_t seed = 99;
        EXPECT_FALSE(c.spawn(ps, seed)) << c.name;
        EXPECT_EQ(seed, 99u) << c.name;
        EXPECT_EQ(ps.pool_full_count, 1u) << c.name;
        EXPECT_EQ(ps.created_count, 0u) << c.name;
        EXPECT_TRUE(ps.particles == before) << c.name;
    }
}

// Type 10 written plainly.
struct PlainPuff10 {
    // The starting values are those the spawn writes. The size has none here because it is drawn,
    // so the test copies it from the record.
    float alpha = 1.0f, size, blue = 0.225f;
    std::array<float, 3> p, v;
    int frames = 87;
    uint8_t angle = 0, blue_byte = 0x39, alpha_byte = 0xFF;
    bool live = true;
    void update() {
        // Alpha is lowered and tested before the frames are looked at. From 1.0 at 0.04 an update
        // it runs out on the 25th, long before 87 frames do.
        alpha = alpha - 0.04f;
        if (!(alpha > 0.0f)) {
            live = false;
            return;
        }
        // A count of 1 or less, negative included, ends the puff before its size, colour or
        // position change.
        if (frames <= 1) {
            frames = 0;
            live = false;
            return;
        }
        frames -= 1;
        size = size + 12000.0f;
        // The fraction can pass its limit by part of a step and then stays there: 0.1, 0.1484,
        // 0.1968, 0.2452. An untouched puff starts at 0.225 and so never climbs.
        if (blue < 0.225f) blue = blue + 0.0484f;
        blue_byte = plain_byte(blue * 255.0f);
        alpha_byte = plain_byte(alpha * 255.0f);
        for (int k = 0; k < 3; ++k) {
            // Position first, then drag, so the first move is made at the full spawn velocity.
            p[k] = p[k] + v[k];
            v[k] = v[k] * 0.9f;
        }
        // The angle is a byte that counts down and wraps: the first update takes 0 to 255.
        angle = static_cast<uint8_t>(angle - 1);
    }
};

TEST(Type10, UpdatesMatchThePlainModelAndTheTwentyFifthUpdateReleases) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 5;
    ASSERT_TRUE(
        particle_type10_spawn(ps, seed, {sk(10), sk(-4), sk(2), sk(5)}, {sk(0.3f), sk(0.7f), sk(-1.1f), sk(7)}));
    PlainPuff10 m;
    // The drawn size is the one starting value that the model cannot know by itself.
    m.size = skr(ps.particles[0], 12);
    m.p = {10, -4, 2};
    m.v = {0.3f, 0.7f, -1.1f};
    uint32_t updates = 0;
    for (int guard = 0; guard < 100000 && particle_slot_live(ps, 0); ++guard) {
        particle_type10_update(ps, 0, seed);
        m.update();
        ++updates;
        // Life is compared before the fields and with an assertion, so a first difference stops
        // the test instead of being reported for every update after it.
        ASSERT_EQ(particle_slot_live(ps, 0), m.live) << updates;
        if (!m.live) break;
        const Particle& p = ps.particles[0];
        ASSERT_EQ(skb(skr(p, 60)), skb(m.alpha)) << updates;
        ASSERT_EQ(p.frames(), m.frames) << updates;
        ASSERT_EQ(skb(skr(p, 12)), skb(m.size)) << updates;
        ASSERT_EQ(p.u8(4), 0x6C) << updates;
        ASSERT_EQ(p.u8(5), 0x6C) << updates;
        ASSERT_EQ(p.u8(6), m.blue_byte) << updates;
        ASSERT_EQ(p.u8(7), m.alpha_byte) << updates;
        ASSERT_EQ(p.u8(8), m.angle) << updates;
        ASSERT_EQ(p.f32(28), sk(5)) << updates << ": the fourth words stay";
        ASSERT_EQ(p.f32(44), sk(7)) << updates;
        for (uint32_t k = 0; k < 3; ++k) {
            ASSERT_EQ(skb(skr(p, 16 + 4 * k)), skb(m.p[k])) << updates << " axis " << k;
            ASSERT_EQ(skb(skr(p, 32 + 4 * k)), skb(m.v[k])) << updates << " axis " << k;
        }
    }
    EXPECT_EQ(updates, 25u) << "the alpha fraction runs out first, with 62 frames left";
    EXPECT_EQ(ps.killed_count, 1u);
    // One step of the generator, written out with its constants. Any draw made by an update would
    // move the seed further.
    EXPECT_EQ(seed, 5u * 1103515245u + 12345u) << "only the spawn's draw";
}

TEST(Type10, TheBlueFractionClimbsBackAndTheFramesCanEndItFirst) {
    struct Case {
        const char* name;
        float blue;
        int16_t frames;
        uint32_t released_on;
        uint8_t first_blue_byte;
    };
    // With two frames the first update leaves 1 and the second ends the puff. Rows released on the
    // first update leave the blue byte at 0, which is not checked. A blue of 0.1 becomes 0.1484
    // and byte 37.
    const Case cases[] = {
        {"blue below its start grows", 0.1f, 87, 25, plain_byte((0.1f + 0.0484f) * 255.0f)},
        {"two frames: the second update", 0.225f, 2, 2, plain_byte(0.225f * 255.0f)},
        {"one frame: the first", 0.225f, 1, 1, 0},
        {"a negative count: the first", 0.225f, -4, 1, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = smoke_system();
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type10_spawn(ps, seed, {}, {}));
        // The spawn gives no say over these two fields, so they are overwritten in the record
        // before the first update.
        ps.particles[0].set_f32(56, sk(c.blue));
        ps.particles[0].set_frames(c.frames);
        particle_type10_update(ps, 0, seed);
        if (c.released_on > 1) {
            EXPECT_EQ(ps.particles[0].u8(6), c.first_blue_byte) << c.name;
            EXPECT_EQ(skb(skr(ps.particles[0], 56)), skb(c.blue < 0.225f ? c.blue + 0.0484f : c.blue)) << c.name;
        }
        // One update has already run. The helper may be called only while the slot is live, and
        // its count is added to that one; otherwise the first update was the last.
        uint32_t n = particle_slot_live(ps, 0) ? 1 + update_until_released(ps, 0, particle_type10_update, seed) : 1;
        EXPECT_EQ(n, c.released_on) << c.name;
        EXPECT_EQ(ps.killed_count, 1u) << c.name;
    }
}

// ---- Type 22 ----------------------------------------------------------------

Type22Params puff22(int32_t frames) {
    // Shared settings for the type 22 tests. The blue byte of colour A is 0x80 beside 0x7F for the
    // others, so a mix-up of the channels changes the result.
    Type22Params p;
    p.position = {sk(1), sk(2), sk(3), sk(1)};
    p.velocity = {sk(0.01f), sk(-0.02f), sk(0.05f)};
    p.size = sk(150000.0f);
    p.colour_a = 0x40807F7Fu;
    p.colour_b = 0x10272727u;
    p.frames = frames;
    return p;
}

TEST(Type22, ParamsFromTheRequestWords) {
    std::array<uint32_t, 16> words{};
    // A distinct value in each word shows by itself where a parameter came from. Word 7 appears in
    // none of the expected values: the velocity ends at word 6 and the size is word 8.
    for (uint32_t i = 0; i < 16; ++i) words[i] = 0x1000 + i;
    const Type22Params p = type22_params_from_words(words);
    EXPECT_EQ(p.position, (Ps2Vec{Ps2Float::from_bits(0x1000), Ps2Float::from_bits(0x1001),
                                  Ps2Float::from_bits(0x1002), Ps2Float::from_bits(0x1003)}));
    EXPECT_EQ(p.velocity, (std::array<Ps2Float, 3>{Ps2Float::from_bits(0x1004), Ps2Float::from_bits(0x1005),
                                                   Ps2Float::from_bits(0x1006)}));
    EXPECT_EQ(p.size, Ps2Float::from_bits(0x1008));
    EXPECT_EQ(p.colour_a, 0x1009u);
    EXPECT_EQ(p.colour_b, 0x100Au);
    EXPECT_EQ(p.frames, 0x100B);
}

TEST(Type22, SpawnWritesTheRecordAndStepsOnce) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 777;
    ASSERT_TRUE(particle_type22_spawn(ps, seed, puff22(30)));
    EXPECT_EQ(seed, rand_step(777));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(0), 22);
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.u32(4), 0x40807F7Fu);
    // The starting angle is the low byte of the stepped seed, and it is the spawn's one draw.
    EXPECT_EQ(p.u8(8), rand_step(777) & 0xFF);
    EXPECT_EQ(p.u8(9), 116);
    EXPECT_EQ(p.frames(), 30);
    // The puff starts at a fifth of the requested size: 30000 of 150000.
    EXPECT_EQ(skb(skr(p, 12)), skb(0.2f * 150000.0f));
    EXPECT_EQ(p.vec4_at(16), puff22(30).position);
    EXPECT_EQ(p.vec3_at(32), puff22(30).velocity);
    // What the vertical velocity gains on each update: 1.24 times a step of one sixtieth of a
    // second squared.
    EXPECT_EQ(skb(skr(p, 44)), skb((1.0f / 3600.0f) * 1.24f));
    EXPECT_EQ(p.u32(48), 0x40807F7Fu);
    EXPECT_EQ(p.u32(52), 0x10272727u);
    // The frame total is kept apart from the running count at 10, because the colour blend needs
    // the share of life left.
    EXPECT_EQ(p.i16(56), 30);
    // The growth spreads the remaining four fifths over the frames: (150000 - 30000) / 30 = 4000
    // an update.
    EXPECT_EQ(skb(skr(p, 60)), skb((150000.0f - 0.2f * 150000.0f) / 30.0f));
}

struct PlainPuff22 {
    // frames counts down while total stays, and their quotient drives the colour.
    int frames, total;
    float size, growth, rise, lift;
    std::array<float, 3> p, v;
    std::array<float, 4> a, b;
    uint32_t colour = 0;
    uint8_t angle;
    bool live = true;
    void update() {
        // The test comes first, so a puff with one frame or none ends without any change to its
        // fields and without dividing by a total of 0.
        if (frames < 2) {
            live = false;
            return;
        }
        const int c = frames - 1;
        frames = c;
        angle = static_cast<uint8_t>(angle + 1);
        // The move at the end uses this older value, so z lags the gain in vertical velocity by
        // one update.
        const float old_rise = rise;
        rise = rise + lift;
        // t is the share of colour A and u that of colour B. With 40 frames t runs from 39/40 on
        // the first update down to 1/40 on the last live one.
        const float t = float(c) / float(total), u = 1.0f - t;
        // The extra fade of the alpha: 1 while at least 8 frames are left, then 7/8, 6/8 and so on
        // down to 1/8.
        const float k = float(c < 8 ? c : 8) * 0.125f;
        colour = 0;
        // Each channel is blended and truncated by itself, from the lowest byte up.
        for (int n = 0; n < 3; ++n) colour |= uint32_t(plain_byte(a[n] * t + b[n] * u)) << (8 * n);
        // Here k is applied before t and u. Grouping the product differently could round
        // differently and change the truncated byte.
        colour |= uint32_t(plain_byte(a[3] * k * t + b[3] * k * u)) << 24;
        size = size + growth;
        p[0] = p[0] + v[0];
        p[1] = p[1] + v[1];
        p[2] = p[2] + old_rise;
    }
};

TEST(Type22, UpdatesMatchThePlainModelFromColourAToColourB) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 3;
    ASSERT_TRUE(particle_type22_spawn(ps, seed, puff22(40)));
    const Particle& p = ps.particles[0];
    // The colour arrays list the lowest byte first, so 0x40807F7F becomes 0x7F, 0x7F, 0x80, 0x40.
    // Size, growth, lift and angle come from the record. The vertical velocity goes in as the
    // rise, 0.05, which is what moves z.
    PlainPuff22 m{40, 40, skr(p, 12), skr(p, 60), 0.05f, skr(p, 44), {1, 2, 3}, {0.01f, -0.02f, 0.05f},
                  {0x7F, 0x7F, 0x80, 0x40}, {0x27, 0x27, 0x27, 0x10}, 0, p.u8(8)};
    uint32_t updates = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        particle_type22_update(ps, 0, seed);
        m.update();
        ++updates;
        ASSERT_EQ(particle_slot_live(ps, 0), m.live) << updates;
        if (!m.live) break;
        ASSERT_EQ(p.frames(), m.frames) << updates;
        ASSERT_EQ(p.u8(8), m.angle) << updates;
        ASSERT_EQ(p.u32(4), m.colour) << updates;
        ASSERT_EQ(skb(skr(p, 12)), skb(m.size)) << updates;
        ASSERT_EQ(skb(skr(p, 40)), skb(m.rise)) << updates;
        for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(skb(skr(p, 16 + 4 * k)), skb(m.p[k])) << updates << " " << k;
    }
    // Forty frames give 39 updates that leave the puff live; the fortieth finds a count of 1 and
    // releases it.
    EXPECT_EQ(updates, 40u);
    EXPECT_EQ(ps.killed_count, 1u);
    EXPECT_EQ(seed, rand_step(3)) << "the updates draw nothing";
}

TEST(Type22, ColourEndsAtBAndFadesOverTheLastEightFrames) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 3;
    ASSERT_TRUE(particle_type22_spawn(ps, seed, puff22(20)));
    std::vector<uint32_t> colours;
    for (int guard = 0; guard < 100000 && particle_slot_live(ps, 0); ++guard) {
        particle_type22_update(ps, 0, seed);
        // A released slot is skipped, so entry i belongs to a count of 19 - i: entry 11 to 8,
        // entry 12 to 7 and entry 18 to 1.
        if (particle_slot_live(ps, 0)) colours.push_back(ps.particles[0].u32(4));
    }
    ASSERT_EQ(colours.size(), 19u);
    // c = 19 .. 1: full alpha (k = 1) while c >= 8, then k = c / 8.
    auto alpha = [](float k, float t) { return plain_byte(64.0f * k * t + 16.0f * k * (1.0f - t)); };
    // Alpha runs from 0x40 to 0x10 before the fade. At 19 frames it is 64 * 0.95 + 16 * 0.05 =
    // 61.6, so 61; at 8 it is 35.2, so 35; at 7 the fade turns 32.8 into 28.7, so 28.
    EXPECT_EQ(colours[0] >> 24, alpha(1.0f, 19.0f / 20.0f));
    EXPECT_EQ(colours[11] >> 24, alpha(1.0f, 8.0f / 20.0f));
    EXPECT_EQ(colours[12] >> 24, alpha(0.875f, 7.0f / 20.0f));
    const float t = 1.0f / 20.0f, u = 1.0f - t;
    // One twentieth of colour A is left: 127 * 0.05 + 39 * 0.95 = 43.4 for grey and 43.45 for
    // blue, so all three bytes come out as 43.
    const uint32_t grey = plain_byte(127.0f * t + 39.0f * u), blue = plain_byte(128.0f * t + 39.0f * u);
    EXPECT_EQ(colours[18] & 0xFFFFFF, grey | grey << 8 | blue << 16) << "the last frame is nearly colour B";
    // On the last live update the alpha is an eighth of 18.4, which truncates to 2.
    EXPECT_EQ(colours[18] >> 24, alpha(0.125f, t));
}

TEST(Type22, FewerThanTwoFramesIsReleasedOnTheFirstUpdate) {
    // 1 is the largest count released at once. The others check that zero and negative counts take
    // the same way out.
    for (int32_t frames : {1, 0, -1, -30000}) {
        ParticleSystem ps = smoke_system();
        uint32_t seed = 3;
        ASSERT_TRUE(particle_type22_spawn(ps, seed, puff22(frames)));
        const Particle kept = ps.particles[0];
        particle_type22_update(ps, 0, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << frames;
        EXPECT_EQ(ps.killed_count, 1u) << frames;
        // Release sets the flag byte to 0x80 and leaves the rest of the record, so the expected
        // slot is the saved one with that byte changed.
        Particle freed = kept;
        freed.set_flags(0x80);
        EXPECT_EQ(ps.particles[0], freed) << "released untouched, " << frames;
    }
}

// ---- Type 34 ----------------------------------------------------------------

// The console's loop as written, for values it ends.
float console_wrap(float v) {
    while (v >= 3.1415927f) v = v - 6.2831855f;
    while (v < -3.1415927f) v = v + 6.2831855f;
    return v;
}

TEST(Type34Wrap, ValuesTheStepsEndKeepTheirBits) {
    // The list has neighbours of both limits, zero with either sign, and values that need many
    // steps. 2.0e7 takes millions of subtractions that each round, so a single remainder would not
    // give the same bits.
    const float values[] = {0.0f,      3.1415925f, 3.1415927f, -3.1415927f, -3.1415930f, 6.2831855f, 9.5f,
                            -9.5f,     100.25f,    -1000.75f,  123456.7f,   -7654321.0f, 2.0e7f,     -3.0e7f,
                            1.0e-30f,  -0.0f,      4.0f,       -4.0f};
    for (float v : values) {
        const float got = type34_wrap_angle(v);
        EXPECT_EQ(skb(got), skb(console_wrap(v))) << v;
        EXPECT_GE(got, -3.1415927f) << v;
        EXPECT_LT(got, 3.1415927f) << v;
    }
}

TEST(Type34Wrap, ValuesTheStepsNeverEndAreReducedOnce) {
    // From 2^27 a step of 2 pi no longer moves the value: the loop as written
    // would never end.
    const float huge[] = {134217728.0f, -134217728.0f, 1.0e9f, -3.0e12f, 3.4e38f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float v : huge) {
        const float got = type34_wrap_angle(v);
        // Infinity has no remainder and must give NaN. NaN fails every ordered comparison, so the
        // range checks below have to be skipped.
        if (std::isinf(v)) {
            EXPECT_TRUE(std::isnan(got)) << v;
            continue;
        }
        EXPECT_GE(got, -3.1415927f) << v;
        EXPECT_LT(got, 3.1415927f) << v;
        const double turns = (static_cast<double>(v) - static_cast<double>(got)) / static_cast<double>(6.2831855f);
        EXPECT_NEAR(turns, std::round(turns), 1e-6 * std::fabs(turns) + 1e-9) << v << ": whole turns away";
    }
    // NaN makes both loop conditions false, so it comes straight out instead of looping.
    EXPECT_TRUE(std::isnan(type34_wrap_angle(std::numeric_limits<float>::quiet_NaN())));
}

Type34Params swirl(int16_t frames) {
    // Shared settings for the type 34 tests. size_cap is a factor on the size passed to the spawn,
    // not a size itself. The phase and its step are in radians.
    Type34Params p;
    p.size_cap = sk(1.1f);
    p.angle = 200;
    p.frames = frames;
    p.phase = sk(2.5f);
    p.phase_step = sk(0.07f);
    p.amplitude = sk(0.015f);
    return p;
}

TEST(Type34, SpawnWritesTheRecordWithoutDraws) {
    ParticleSystem ps = smoke_system();
    const Ps2Vec at{sk(5), sk(6), sk(7), sk(8)};
    const auto [ok, slot] =
        particle_type34_spawn(ps, sk(15000.0f), sk(9.5f), at, {sk(0.01f), sk(0.02f), sk(0.03f)}, swirl(100));
    ASSERT_TRUE(ok);
    EXPECT_EQ(slot, 0u);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(0), 34);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.u32(4), 0x88A0A0A0u);
    EXPECT_EQ(p.u8(8), 72) << "200 + 128, its low byte";
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(p.frames(), 100);
    // The size starts at a fixed 5250 whatever size was asked for. The 15000 given here goes into
    // the limit at 44, multiplied by the factor 1.1.
    EXPECT_EQ(skb(skr(p, 12)), skb(5250.0f));
    EXPECT_EQ(p.vec4_at(16), at);
    EXPECT_EQ(p.vec3_at(32), (std::array<Ps2Float, 3>{sk(0.01f), sk(0.02f), sk(0.03f)}));
    EXPECT_EQ(skb(skr(p, 44)), skb(15000.0f * 1.1f));
    // The height of the top, which the updates compare with z.
    EXPECT_EQ(skb(skr(p, 48)), skb(9.5f));
    EXPECT_EQ(skb(skr(p, 52)), skb(2.5f));
    EXPECT_EQ(skb(skr(p, 56)), skb(0.07f));
    EXPECT_EQ(skb(skr(p, 60)), skb(0.015f));
    EXPECT_EQ(ps.created_count, 1u);
}

struct PlainSwirl34 {
    // The starting alpha and size are constants of the spawn; the remaining fields are filled in
    // by the test.
    int frames;
    uint8_t alpha = 0x88;
    float size = 5250.0f, cap, top, phase, step, amp;
    std::array<float, 3> p;
    float vx, vy, vz;
    bool live = true;
    void update(uint32_t& seed, float view) {
        // The release comes before the draw below, so the last update leaves the seed alone.
        if (frames <= 1) {
            live = false;
            return;
        }
        frames -= 1;
        // The length of the fade in frames. Two less, 12, is what a life is cut to at the top.
        const int c = 14;
        // Above the top the rise is dropped and a longer life cut to 12 frames. A shorter one
        // keeps its count, so this never lengthens a life.
        if (p[2] > top) {
            vz = 0.0f;
            if (c - 2 < frames) frames = c - 2;
        }
        // From 0.8666667 below the top upwards, every update draws once. One value in 20 cuts the
        // life to 12 frames, which makes puffs end at varying heights. The draw happens even if
        // the life is already short, so the seed does not depend on the count.
        if (p[2] > top - 0.8666667f) {
            seed = seed * 1103515245u + 12345u;
            if (((seed >> 16) & 0x7FFF) % 20 == 0 && c - 2 < frames) frames = c - 2;
        }
        // Each step scales the alpha left by the step before, not the starting one, so the fade is
        // faster than linear: 13 * 136 / 14 = 126, then 12 * 126 / 14 = 108. The division is on
        // whole numbers and truncates.
        if (frames < c) alpha = static_cast<uint8_t>(frames * alpha / c);
        const float grown = size + 840.00006f * 1.0f;
        // The limit also pulls down a size that is already above it.
        size = grown < cap ? grown : cap;
        const float a = std::sqrt(vx * vx + vy * vy);
        // A puff without horizontal speed must skip this, as the factor would be 0 / 0. Otherwise
        // k is about 0.97, a loss of three percent an update that keeps the direction.
        if (a != 0.0f) {
            const float k = (1.0f * -0.029999971f * a + a) / a;
            vx = vx * k;
            vy = vy * k;
        }
        const float u = vz;
        // z moves by the rise from before the pull. When the top has just set that to 0, the puff
        // stays at its height for this update.
        p[2] = p[2] + u;
        // The rise approaches 0.021666666 by no more than 0.0013888889 an update: from 0 it
        // becomes 0.0013888889, and from 0.021 it goes the whole way.
        vz = u + std::clamp(0.021666666f - u, -0.0013888889f, 0.0013888889f);
        // The step is added first, so the sway uses the new phase. Wrapping on every update keeps
        // the phase small enough for the step to count.
        phase = console_wrap(phase + step);
        // A quarter turn from the view angle, so the sway runs across the view and not along it.
        const float angle = console_wrap(view + 1.5707964f);
        // The sway goes into the position alone; the velocity never sees it and so does not build
        // up from it.
        p[0] = p[0] + vx + std::cos(angle) * std::sin(phase) * amp;
        p[1] = p[1] + vy + std::sin(angle) * std::sin(phase) * amp;
    }
};

TEST(Type34, UpdatesMatchThePlainModelRisingToTheTop) {
    ParticleSystem ps = smoke_system();
    // With this view the quarter turn gives 2.9 + 1.5708 = 4.47, which is over pi, so the wrap of
    // the view angle is exercised as well.
    ps.view_value = sk(2.9f);
    const auto [ok, slot] =
        particle_type34_spawn(ps, sk(2000.0f), sk(1.5f), {sk(5), sk(6), sk(0), sk(1)}, {sk(0.02f), sk(-0.01f), sk(0)},
                              swirl(300));
    ASSERT_TRUE(ok);
    // The limit is 2000 * 1.1 = 2200, below the starting 5250, so the first update brings the size
    // down to it.
    PlainSwirl34 m{300, 0x88, 5250.0f, 2000.0f * 1.1f, 1.5f, 2.5f, 0.07f, 0.015f, {5, 6, 0}, 0.02f, -0.01f, 0.0f};
    // Game and model each have their own seed from the same start. They are compared after every
    // update, so a draw on the wrong update is found there and not only at the end.
    uint32_t seed = 0xBEEF, model_seed = 0xBEEF;
    uint32_t updates = 0;
    const Particle& p = ps.particles[slot];
    for (int guard = 0; guard < 100000; ++guard) {
        particle_type34_update(ps, slot, seed);
        m.update(model_seed, 2.9f);
        ++updates;
        ASSERT_EQ(particle_slot_live(ps, slot), m.live) << updates;
        ASSERT_EQ(seed, model_seed) << updates;
        if (!m.live) break;
        ASSERT_EQ(p.frames(), m.frames) << updates;
        ASSERT_EQ(p.u8(7), m.alpha) << updates;
        ASSERT_EQ(skb(skr(p, 12)), skb(m.size)) << updates;
        ASSERT_EQ(skb(skr(p, 32)), skb(m.vx)) << updates;
        ASSERT_EQ(skb(skr(p, 36)), skb(m.vy)) << updates;
        ASSERT_EQ(skb(skr(p, 40)), skb(m.vz)) << updates;
        ASSERT_EQ(skb(skr(p, 52)), skb(m.phase)) << updates;
        for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(skb(skr(p, 16 + 4 * k)), skb(m.p[k])) << updates << " " << k;
    }
    EXPECT_LT(updates, 300u) << "the top cut its life short";
    EXPECT_NE(seed, 0xBEEFu) << "the updates near the top drew";
}

TEST(Type34, AboveTheTopAtMostTwelveMoreUpdates) {
    struct Case {
        const char* name;
        int16_t frames;
        uint32_t at_most;
    };
    // From 1000 frames the first update leaves 12 and the twelfth after it releases the puff. From
    // 5 it leaves 4, already under the cut, and the fourth after it releases.
    for (const Case c : {Case{"a long life", 1000, 12}, Case{"a short one keeps its own", 5, 4}}) {
        ParticleSystem ps = smoke_system();
        const auto [ok, slot] =
            particle_type34_spawn(ps, sk(1.0f), sk(1.0f), {sk(0), sk(0), sk(2.0f), sk(0)}, {sk(0), sk(0), sk(0.3f)},
                                  swirl(c.frames));
        ASSERT_TRUE(ok);
        uint32_t seed = 42;
        particle_type34_update(ps, slot, seed);
        EXPECT_EQ(skb(skr(ps.particles[slot], 40)), skb(0.0013888889f)) << c.name << ": stopped, then pulled up";
        EXPECT_EQ(skb(skr(ps.particles[slot], 24)), skb(2.0f)) << c.name << ": no rise on the stopping update";
        const uint32_t more = update_until_released(ps, slot, particle_type34_update, seed);
        EXPECT_LE(more, c.at_most) << c.name;
        EXPECT_GE(more, 1u) << c.name;
    }
}

// Both height tests are strict: at the top exactly the puff still rises, and
// exactly 0.8666667 below it draws nothing.
TEST(Type34, TheHeightTestsAreStrict) {
    struct Case {
        const char* name;
        float z;
        bool draws;
        bool stopped;
    };
    // Each height is paired with the next float above it, the smallest step that can tell a strict
    // test from one that includes equality.
    const float top = 3.0f;
    const Case cases[] = {
        {"at the top", top, true, false},
        {"just above it", std::nextafter(top, 10.0f), true, true},
        {"the draw line exactly", top - 0.8666667f, false, false},
        {"just above the draw line", std::nextafter(top - 0.8666667f, 10.0f), true, false},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = smoke_system();
        const auto [ok, slot] = particle_type34_spawn(ps, sk(1), sk(top), {sk(0), sk(0), sk(c.z), sk(0)},
                                                      {sk(0), sk(0), sk(0.01f)}, swirl(100));
        ASSERT_TRUE(ok);
        uint32_t seed = 8;
        particle_type34_update(ps, slot, seed);
        // The seed moves if and only if a draw was made, so comparing it is enough to see one.
        EXPECT_EQ(seed != 8, c.draws) << c.name;
        EXPECT_EQ(skb(skr(ps.particles[slot], 24)), skb(c.stopped ? c.z : c.z + 0.01f)) << c.name;
    }
}

// The vertical velocity is pulled toward 0.021666666 by at most 0.0013888889
// an update, from either side.
TEST(Type34, TheRiseIsPulledTowardItsSpeedFromBothSides) {
    struct Case {
        float rise;
        float after;
    };
    // The rises nearest the clamp lines whose pull is not clamped.
    float fast = 0.021666666f + 0.0013888889f, slow = 0.021666666f - 0.0013888889f;
    while (!(0.021666666f - fast > -0.0013888889f)) fast = std::nextafter(fast, 0.0f);
    while (!(0.021666666f - slow < 0.0013888889f)) slow = std::nextafter(slow, 1.0f);
    // 0.05 and -0.5 are further than 0.0013888889 from the target and move by that amount. 0.021
    // is 0.00067 away and takes the exact difference. The last two are the outermost values found
    // by the loops above that still take it.
    const Case cases[] = {
        {0.05f, 0.05f + -0.0013888889f},
        {0.0f, 0.0f + 0.0013888889f},
        {0.021f, 0.021f + (0.021666666f - 0.021f)},
        {-0.5f, -0.5f + 0.0013888889f},
        {fast, fast + (0.021666666f - fast)},
        {slow, slow + (0.021666666f - slow)},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = smoke_system();
        const auto [ok, slot] =
            particle_type34_spawn(ps, sk(1), sk(1000.0f), {}, {sk(0), sk(0), sk(c.rise)}, swirl(100));
        ASSERT_TRUE(ok);
        uint32_t seed = 8;
        particle_type34_update(ps, slot, seed);
        EXPECT_EQ(skb(skr(ps.particles[slot], 40)), skb(c.after)) << c.rise;
        EXPECT_EQ(skb(skr(ps.particles[slot], 24)), skb(c.rise)) << "z moved by the old rise, " << c.rise;
    }
}

TEST(Type34, TheAlphaFadesOverTheLastFourteenFrames) {
    ParticleSystem ps = smoke_system();
    // The top at 1000 is far out of reach, so neither the cut nor a draw can disturb the count of
    // 16.
    const auto [ok, slot] =
        particle_type34_spawn(ps, sk(1.0f), sk(1000.0f), {}, {}, swirl(16));
    ASSERT_TRUE(ok);
    uint32_t seed = 1;
    // A life of 16 frames gives 15 live updates, with counts 15 down to 1, so 15 alphas are
    // collected.
    std::vector<int> alphas;
    for (int guard = 0; guard < 100000 && particle_slot_live(ps, slot); ++guard) {
        particle_type34_update(ps, slot, seed);
        if (particle_slot_live(ps, slot)) alphas.push_back(ps.particles[slot].u8(7));
    }
    // Frames 15 and 14 keep 0x88; then each update scales the last alpha.
    std::vector<int> want = {0x88, 0x88};
    int a = 0x88;
    // The assignment inside the call carries each alpha into the next product, which repeats the
    // compounding of the update.
    for (int f = 13; f >= 1; --f) want.push_back(a = f * a / 14);
    EXPECT_EQ(alphas, want);
}

TEST(Type34, TheSizeStopsAtItsCapUnlessTheCapIsNotANumber) {
    struct Case {
        const char* name;
        float cap;
        float after_two;
    };
    // Two updates add 840.00006 each to 5250, about 6930. A limit of 6000 is met on the first of
    // them, and one of 100 takes effect at once although the puff starts larger.
    const Case cases[] = {
        {"under the cap", 1.0e6f, 5250.0f + 840.00006f + 840.00006f},
        {"held at the cap", 6000.0f, 6000.0f},
        {"a cap that is not a number", std::numeric_limits<float>::quiet_NaN(), 5250.0f + 840.00006f + 840.00006f},
        {"a cap below the start", 100.0f, 100.0f},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = smoke_system();
        const auto [ok, slot] = particle_type34_spawn(ps, sk(1.0f), sk(1000.0f), {}, {}, swirl(100));
        ASSERT_TRUE(ok);
        // Written straight into the record, past the spawn's multiplication by the factor, so the
        // limit is exactly the value in the table.
        ps.particles[slot].set_f32(44, sk(c.cap));
        uint32_t seed = 1;
        particle_type34_update(ps, slot, seed);
        particle_type34_update(ps, slot, seed);
        EXPECT_EQ(skb(skr(ps.particles[slot], 12)), skb(c.after_two)) << c.name;
    }
}

TEST(Type34, AHugePhaseStepStillEndsEachUpdate) {
    ParticleSystem ps = smoke_system();
    Type34Params params = swirl(50);
    // A phase in range plus a step of 1.0e10 is beyond 2^27, where subtracting 2 pi no longer
    // changes a float. The update has to finish through the single reduction, and the phase must
    // still end up in range every time.
    params.phase = sk(3.0e9f);
    params.phase_step = sk(1.0e10f);
    const auto [ok, slot] = particle_type34_spawn(ps, sk(1.0f), sk(1000.0f), {}, {}, params);
    ASSERT_TRUE(ok);
    uint32_t seed = 1;
    for (int i = 0; i < 10; ++i) {
        particle_type34_update(ps, slot, seed);
        const float phase = skr(ps.particles[slot], 52);
        ASSERT_GE(phase, -3.1415927f) << i;
        ASSERT_LT(phase, 3.1415927f) << i;
    }
}

// ---- Type 43 ----------------------------------------------------------------

Type43Params steam(int32_t frames) {
    // Shared settings for the type 43 tests. The fourth words and the kept word are raw bits that
    // have to reach the record unchanged, and the four colour bytes all differ so that their order
    // shows.
    Type43Params p;
    p.position = {sk(1), sk(2), sk(3)};
    p.fourth = sk(0.5f).bits;
    p.velocity = {sk(0.001f), sk(-0.002f), sk(0.01f)};
    p.fourth_step = sk(0.25f).bits;
    p.size = sk(42000.0f);
    p.kept = 0xDEADBEEF;
    p.frames = frames;
    p.colour = {200, 100, 50, 90};
    return p;
}

TEST(Type43, SpawnWritesTheRecordAndStepsRightAfterTheSlot) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 0x55;
    const auto [ok, slot] = particle_type43_spawn(ps, seed, steam(60));
    ASSERT_TRUE(ok);
    EXPECT_EQ(seed, rand_step(0x55));
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(0), 43);
    EXPECT_EQ(p.u8(3), 72);
    // 200, 100 and 50 are 0xC8, 0x64 and 0x32, lowest byte first. Drawing starts at alpha 0; the
    // full colour with its alpha 90, 0x5A, is kept at 52 as the source for the fade.
    EXPECT_EQ(p.u32(4), 0x003264C8u) << "the colour bytes, alpha 0";
    EXPECT_EQ(p.u8(8), rand_step(0x55) & 0xFF);
    EXPECT_EQ(p.u8(9), 68);
    // This count runs upward from 0, unlike the other types here, and is measured against the
    // total at 56.
    EXPECT_EQ(p.u16(10), 0);
    EXPECT_EQ(skb(skr(p, 12)), skb(42000.0f));
    EXPECT_EQ(p.vec3_at(16), steam(60).position);
    EXPECT_EQ(p.u32(28), sk(0.5f).bits);
    EXPECT_EQ(p.vec3_at(32), steam(60).velocity);
    EXPECT_EQ(p.u32(44), sk(0.25f).bits);
    EXPECT_EQ(p.u32(48), 0xDEADBEEFu);
    EXPECT_EQ(p.u32(52), 0x5A3264C8u);
    EXPECT_EQ(p.i16(56), 60);
}

TEST(Type43, FadesInThenOutAndDarkensByOneButOnTheLastUpdate) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 9;
    const auto [ok, slot] = particle_type43_spawn(ps, seed, steam(50));
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    // The fourth words are stepped like the coordinates: 0.5 grows by 0.25 an update.
    std::array<float, 4> pos = {1, 2, 3, 0.5f};
    std::array<float, 4> vel = {0.001f, -0.002f, 0.01f, 0.25f};
    uint32_t updates = 0;
    for (int guard = 0; guard < 100000 && particle_slot_live(ps, slot); ++guard) {
        particle_type43_update(ps, slot, seed);
        ++updates;
        if (!particle_slot_live(ps, slot)) break;
        const int d = static_cast<int>(updates);
        // The alpha rises over the first 30 updates and falls over the rest. With a total of 50
        // both update 15 and update 40 give a half, alpha 45, and update 50 gives 0.
        const float share = d < 30 ? float(d) / 30.0f : 1.0f - float(d - 30) / float(50 - 30);
        ASSERT_EQ(p.u8(7), plain_byte(90.0f * share)) << d;
        // The darkening does not add up: 200 shows as 199 from update 1 to 49 and as 200 again on
        // update 50.
        const uint8_t drop = d == 50 ? 0 : 1;
        ASSERT_EQ(p.u8(4), 200 - drop) << d;
        ASSERT_EQ(p.u8(5), 100 - drop) << d;
        ASSERT_EQ(p.u8(6), 50 - drop) << d;
        ASSERT_EQ(p.u16(10), d);
        ASSERT_EQ(p.u8(8), static_cast<uint8_t>((rand_step(9) & 0xFF) + d)) << d;
        for (uint32_t k = 0; k < 4; ++k) {
            pos[k] = pos[k] + vel[k];
            ASSERT_EQ(skb(skr(p, 16 + 4 * k)), skb(pos[k])) << d << " " << k;
        }
        // The rise gains 0.0005 after the move, so it acts on the next update. The other
        // components keep their speed.
        vel[2] = vel[2] + 0.0005f;
        ASSERT_EQ(skb(skr(p, 40)), skb(vel[2])) << d;
    }
    EXPECT_EQ(updates, 51u) << "50 frames lived, released on the 51st";
    EXPECT_EQ(p.u8(7), 0) << "the last drawn update had alpha 0";
    EXPECT_EQ(ps.killed_count, 1u);
}

TEST(Type43, BlackStaysBlackAndATotalAtTheFadeInIsNoFault) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 9;
    // With a total of 30 the fade-out has no length, and its share would be divided by 30 - 30 = 0
    // on update 30.
    Type43Params params = steam(30);
    // 0 and 1 test the lower end, where darkening must stop at 0 and not wrap to 255; 255 checks
    // that the upper end is lowered in the usual way.
    params.colour = {0, 1, 255, 255};
    const auto [ok, slot] = particle_type43_spawn(ps, seed, params);
    ASSERT_TRUE(ok);
    particle_type43_update(ps, slot, seed);
    EXPECT_EQ(ps.particles[slot].u8(4), 0) << "-0.001 truncates to 0";
    EXPECT_EQ(ps.particles[slot].u8(5), 0);
    EXPECT_EQ(ps.particles[slot].u8(6), 254);
    // One update has been run above, so this makes 31 in all: 30 frames lived and a release on the
    // next.
    EXPECT_EQ(update_until_released(ps, slot, particle_type43_update, seed), 30u);
}

// ---- Type 44 ----------------------------------------------------------------

Type44Params smoke44(int16_t frames) {
    // Shared settings for the type 44 tests. The top byte of the colour, 0xAB, differs from the
    // alpha of 30 to show that it is not used, and the negative spin checks the sign.
    Type44Params p;
    p.size = sk(60000.0f);
    p.growth = sk(3000.0f);
    p.drag = sk(0.85f);
    p.drift = sk(-0.001f);
    p.fourth = sk(0.85f);
    p.position = {sk(1), sk(2), sk(3)};
    p.velocity = {sk(0.05f), sk(-0.03f), sk(0.02f)};
    p.frames = frames;
    p.colour = 0xAB102030u;
    p.spin = -3;
    p.alpha = 30;
    return p;
}

TEST(Type44, SpawnWritesTheRecord) {
    ParticleSystem ps = smoke_system();
    // A scale other than 1 shows which fields the spawn adapts to it: spin, growth and drag
    // change, while the frames, velocity and drift are stored as given.
    ps.time_scale = sk(0.5f);
    const auto [ok, slot] = particle_type44_spawn(ps, smoke44(40), 17);
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(0), 44);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.u32(4), 0x1E102030u) << "the low three colour bytes, alpha 30";
    EXPECT_EQ(p.u8(8), 17);
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(p.frames(), 40);
    EXPECT_EQ(skb(skr(p, 12)), skb(60000.0f));
    EXPECT_EQ(p.vec3_at(16), smoke44(40).position);
    EXPECT_EQ(skb(skr(p, 28)), skb(0.85f));
    EXPECT_EQ(p.vec3_at(32), smoke44(40).velocity);
    EXPECT_EQ(skb(skr(p, 44)), skb(-0.001f));
    EXPECT_EQ(p.u8(48), 0xFF) << "trunc(-3 x 0.5) = -1";
    EXPECT_EQ(p.u8(49), 0x30);
    EXPECT_EQ(p.u8(50), 0x20);
    EXPECT_EQ(p.u8(51), 0x10);
    EXPECT_EQ(skb(skr(p, 52)), skb(0.5f * 3000.0f));
    // The drag is scaled by its distance from 1: 0.5 * (0.85 - 1) + 1 = 0.925, so at half speed it
    // brakes about half as much in an update.
    EXPECT_EQ(skb(skr(p, 56)), skb(0.5f * (0.85f - 1.0f) + 1.0f));
    // The starting frames and alpha are kept here, since the fade works out each alpha from them
    // and not from the last one.
    EXPECT_EQ(p.i16(60), 40);
    EXPECT_EQ(p.i16(62), 30);
}

TEST(Type44, UpdatesMatchThePlainModelWithTheWind) {
    ParticleSystem ps = smoke_system();
    // The update adds this vector to the position as a wind. It does not enter the velocity, so
    // the drag does not act on it.
    ps.hero_vec3 = {sk(0.001f), sk(-0.0005f), sk(0.0f), sk(0)};
    const auto [ok, slot] = particle_type44_spawn(ps, smoke44(40), 250);
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    std::array<float, 3> pos = {1, 2, 3}, vel = {0.05f, -0.03f, 0.02f};
    const std::array<float, 3> wind = {0.001f, -0.0005f, 0.0f};
    float size = 60000.0f;
    uint8_t angle = 250;
    uint32_t seed = 4, updates = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        particle_type44_update(ps, slot, seed);
        ++updates;
        if (!particle_slot_live(ps, slot)) break;
        const int f = 40 - static_cast<int>(updates);
        ASSERT_EQ(p.frames(), f);
        // The fraction is taken first and then multiplied by the alpha: after one update 39 / 40 *
        // 30 = 29.25, so 29. The three colour bytes stay as they were.
        ASSERT_EQ(p.u32(4), uint32_t{plain_byte(float(f) / 40.0f * 30.0f)} << 24 | 0x102030u) << updates;
        // The move below needs the velocity from before the drag, so it is set aside first.
        const std::array<float, 3> old = vel;
        // The drift is taken off the vertical velocity before the drag: (0.02 + 0.001) * 0.85 =
        // 0.01785. A negative drift therefore pushes the puff up.
        vel = {old[0] * 0.85f, old[1] * 0.85f, (old[2] - -0.001f) * 0.85f};
        angle = static_cast<uint8_t>(angle - 3);
        size = size + 3000.0f;
        for (int k = 0; k < 3; ++k) pos[k] = pos[k] + old[k] + wind[k];
        ASSERT_EQ(p.u8(8), angle) << updates;
        ASSERT_EQ(skb(skr(p, 12)), skb(size)) << updates;
        for (uint32_t k = 0; k < 3; ++k) {
            ASSERT_EQ(skb(skr(p, 32 + 4 * k)), skb(vel[k])) << updates << " " << k;
            ASSERT_EQ(skb(skr(p, 16 + 4 * k)), skb(pos[k])) << updates << " " << k;
        }
    }
    EXPECT_EQ(updates, 40u);
    // The update receives a seed because all routines share one signature, but this type draws
    // nothing.
    EXPECT_EQ(seed, 4u);
    EXPECT_EQ(ps.killed_count, 1u);
}

TEST(Type44, ATotalOfZeroGivesAlphaZero) {
    ParticleSystem ps = smoke_system();
    const auto [ok, slot] = particle_type44_spawn(ps, smoke44(10), 0);
    ASSERT_TRUE(ok);
    // Only the total is cleared; nine frames are still left after the update. The fraction would
    // be 9 / 0, and the alpha must come out as 0 with the colour bytes intact.
    ps.particles[slot].set_i16(60, 0);
    uint32_t seed = 0;
    particle_type44_update(ps, slot, seed);
    EXPECT_EQ(ps.particles[slot].u32(4), 0x00102030u);
}

// ---- The pass -----------------------------------------------------------------

TEST(SmokeTypes, ThePassRunsEachTypesRoutine) {
    ParticleSystem ps = smoke_system();
    uint32_t seed = 11;
    ASSERT_TRUE(particle_type10_spawn(ps, seed, {}, {}));
    ASSERT_TRUE(particle_type22_spawn(ps, seed, puff22(3)));
    ASSERT_TRUE(particle_type34_spawn(ps, sk(1), sk(100), {}, {}, swirl(3)).first);
    ASSERT_TRUE(particle_type43_spawn(ps, seed, steam(2)).first);
    ASSERT_TRUE(particle_type44_spawn(ps, smoke44(3), 0).first);
    // The lives are short on purpose: type 10 lasts longest, with its 25 updates. The limit of 100
    // passes keeps the loop from running on if a puff never ends.
    for (int pass = 0; pass < 100 && ps.live_count > 0; ++pass) particles_update(ps, seed);
    EXPECT_EQ(ps.live_count, 0);
    // All five slots were released by the pass. The sum below stays at 0, so none of these kills
    // was counted under unported_killed.
    EXPECT_EQ(ps.killed_count, 5u);
    uint64_t unported = 0;
    for (uint64_t k : ps.unported_killed) unported += k;
    EXPECT_EQ(unported, 0u);
}

}  // namespace
}  // namespace qz::game
