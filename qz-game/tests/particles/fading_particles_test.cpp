// The fading sprite and flipbook particles (types 1, 4, 5 and 7, 8, 23, 41):
// their records at spawn, the draws they take, and runs of their updates
// against plain models kept in host values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type01.hpp"
#include "qz-game/src/particles/type04.hpp"
#include "qz-game/src/particles/type05.hpp"
#include "qz-game/src/particles/type08.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/particles/type41.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

float fp_h(Ps2Float x) { return x.to_host(); }

// A slot table with `entries` texture indices: index i starts at byte 10 i of
// 100 slot bytes whose values are 100 + their position.
formats::FxTextureSlots fp_slot_table(uint32_t entries) {
    // Every byte names its own position, so a texture number tells which index and frame was read:
    // index 4 at frame 0 is byte 40, which holds 140.
    formats::FxTextureSlots t;
    // The base is not zero, so that an address of 0 and an address just below the base can be told
    // from a real one.
    t.base = 0x4000;
    for (uint32_t i = 0; i < entries; ++i) t.addresses.push_back(0x4000 + 10 * i);
    for (uint32_t j = 0; j < 100; ++j) t.slots.push_back(static_cast<uint8_t>(100 + j));
    return t;
}

ParticleSystem fp_system(std::optional<formats::FxTextureSlots> table) {
    // An absent table is a case of its own: texture lookups then have nothing to read, and the
    // tests use it where the texture does not matter.
    ParticleSystem ps = particle_system_new(std::move(table), {});
    // Stale bytes in every record, so a field a spawn forgets shows.
    for (Particle& p : ps.particles)
        for (uint32_t k = 0; k < 64; ++k) p.bytes[k] = static_cast<uint8_t>(0xA5 ^ k);
    return ps;
}

void fp_update(ParticleSystem& ps, uint32_t slot) {
    uint32_t seed = 77;
    // The routine is looked up by the type byte in the record, not chosen by the test, so a test
    // that rewrites that byte runs the routine of the new type.
    const ParticleUpdate routine = ps.update.at(ps.particles.at(slot).type());
    // An ASSERT returns only from this helper; the calling test goes on after it.
    ASSERT_NE(routine, nullptr);
    routine(ps, slot, seed);
    EXPECT_EQ(seed, 77u) << "updates of these types draw nothing";
}

// Colours hold alpha in the top byte: 0xC3907070 gives 0xC3.
uint8_t fp_alpha(uint32_t colour) { return static_cast<uint8_t>(colour >> 24); }

TEST(FadingParticleTable, EachTypeHasItsRowAndType7SharesType5) {
    const auto& t = particle_update_table();
    EXPECT_EQ(t.at(1), &particle_type01_update);
    EXPECT_EQ(t.at(4), &particle_type04_update);
    EXPECT_EQ(t.at(5), &particle_type05_update);
    EXPECT_EQ(t.at(7), &particle_type05_update);
    EXPECT_EQ(t.at(8), &particle_type08_update);
    EXPECT_EQ(t.at(23), &particle_type23_update);
    EXPECT_EQ(t.at(41), &particle_type41_update);
    // Type 3 has no routine. The full-pool tests below use it only as a filler and never update
    // it.
    EXPECT_EQ(t.at(3), nullptr);
}

TEST(FadingParticleTable, TextureFramesStayInsideTheSlotBytes) {
    ParticleSystem ps = fp_system(fp_slot_table(10));
    EXPECT_EQ(particle_texture_frame(ps, 1, 0), 110);
    EXPECT_EQ(particle_texture_frame(ps, 0, 2), 102) << "an address at the base is the first slot byte";
    // Index 9 starts at byte 90, so frame 9 is byte 99, the last of the 100.
    EXPECT_EQ(particle_texture_frame(ps, 9, 9), 199);
    EXPECT_EQ(particle_texture_frame(ps, 9, 10), std::nullopt) << "one past the end";
    EXPECT_EQ(particle_texture_frame(ps, 10, 0), std::nullopt) << "no such index";
    // If the frame were added first, 10 + UINT64_MAX would wrap to byte 9 and pass a plain bounds
    // check.
    EXPECT_EQ(particle_texture_frame(ps, 1, UINT64_MAX), std::nullopt) << "no wrap past the end";
    ParticleSystem none = fp_system(std::nullopt);
    EXPECT_EQ(particle_texture_frame(none, 1, 0), std::nullopt);
    formats::FxTextureSlots edges = fp_slot_table(2);
    // With the base at 0x4000, 0x3FFF lies one below it. An unsigned subtraction there would wrap,
    // so the lookup has to reject the address itself.
    edges.addresses = {0, 0x3FFF};
    ParticleSystem edge = fp_system(edges);
    EXPECT_EQ(particle_texture_frame(edge, 0, 1), 101) << "address 0 is the first slot byte too";
    EXPECT_EQ(particle_texture_frame(edge, 1, 0), std::nullopt) << "an address below the base";
}

// ---- type 1 ------------------------------------------------------------------

TEST(ParticleType01, TheFlashRecordAtSpawn) {
    ParticleSystem ps = fp_system(fp_slot_table(4));
    ASSERT_TRUE(particle_type01_spawn(ps, v4(1, 2, 3, 9), 0x1C3));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.type(), 1);
    EXPECT_EQ(p.flags(), 0);
    // The flash uses texture index 1, so its frame 0 is byte 10 of the table.
    EXPECT_EQ(p.texture(), 110);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0xC3907070u) << "the alpha's low byte over 0x907070";
    EXPECT_EQ(p.u16(8), 0x42A0);
    EXPECT_EQ(p.frames(), 27);
    EXPECT_EQ(p.size().bits, 0x46F61801u);
    // Only the height moves, and the sum is taken in float, as a rounding difference in z would
    // fail this exact comparison.
    EXPECT_EQ(p.vec4_at(16), v4(1, 2, 3.0f + 0.1f, 9));
    // The start alpha is kept here in full, while the colour above holds only its low byte. The
    // update scales this word, so cutting it to 0xC3 would change the fade.
    EXPECT_EQ(p.i32(32), 0x1C3);
    EXPECT_EQ(ps.created_count, 1u);
}

// The flash at frame scales 1 and 2 against the plain reading: alpha falls
// from the start alpha by the count before each update, the frame climbs
// through 0 to 8 and the flash goes with its 27th (54th) update.
TEST(ParticleType01, TheFlashFadesThroughNineFramesAndGoes) {
    struct Case {
        float frame_scale;
        int32_t start_alpha;
        int updates;
    };
    // The negative start alpha checks that the scaling is signed and only the result is cut to a
    // byte: at the first update -40 x 27 / 27 is -40, which shows as 216.
    for (const Case c : {Case{1.0f, 255, 27}, Case{2.0f, 200, 54}, Case{1.0f, -40, 27}}) {
        ParticleSystem ps = fp_system(fp_slot_table(2));
        ps.frame_scale = f(c.frame_scale);
        ASSERT_TRUE(particle_type01_spawn(ps, v4(0, 0, 0), c.start_alpha));
        const int32_t n = c.updates;
        ASSERT_EQ(ps.particles[0].frames(), n);
        std::vector<int> frames_seen;
        for (int k = 1; k <= n; ++k) {
            // The alpha uses the count before this update lowers it, while the frame below follows
            // the count after it. At the first of 27 updates the alpha is therefore still the full
            // 255.
            const int32_t before = n - (k - 1);
            fp_update(ps, 0);
            const Particle& p = ps.particles[0];
            // This is checked on the last update too, so the record must keep its colour after the
            // slot is released. There 255 x 1 / 27 gives 9, not 0.
            EXPECT_EQ(fp_alpha(p.colour()), static_cast<uint8_t>(c.start_alpha * before / n)) << k;
            if (k < n) {
                ASSERT_TRUE(particle_slot_live(ps, 0)) << k;
                // After k updates the frame is k x 9 / n rounded down: with n = 27 it is 0 at k =
                // 1, 1 at k = 3 and 8 at k = 26. Frame 9 would come only at k = 27, when the slot
                // is already released.
                const int frame = (k * 9) / n;
                EXPECT_EQ(p.texture(), 110 + frame) << k;
                frames_seen.push_back(frame);
            }
        }
        EXPECT_FALSE(particle_slot_live(ps, 0)) << c.frame_scale;
        EXPECT_EQ(ps.killed_count, 1u);
        EXPECT_EQ(frames_seen.front(), 0);
        EXPECT_EQ(frames_seen.back(), 8);
    }
}

TEST(ParticleType01, WithoutAFrameTheSlotIsZero) {
    // Index 1 has frames 0 to 3 only in a table whose slot bytes end at 14.
    formats::FxTextureSlots short_bytes = fp_slot_table(2);
    // Index 1 starts at byte 10, so 14 slot bytes leave it bytes 10 to 13.
    short_bytes.slots.resize(14);
    struct Case {
        std::optional<formats::FxTextureSlots> table;
        int after_9, after_12;  // the slot after 9 updates (frame 3) and 12 (frame 4)
    };
    // After 9 updates the frame is 9 x 9 / 27 = 3, after 12 it is 4. The short table has byte 13
    // but not byte 14, so its texture goes from 113 to 0; a table of one entry has no index 1 at
    // all.
    const Case cases[] = {{std::nullopt, 0, 0}, {fp_slot_table(1), 0, 0}, {short_bytes, 113, 0}, {fp_slot_table(2), 113, 114}};
    for (const Case& c : cases) {
        ParticleSystem ps = fp_system(c.table);
        particle_type01_spawn(ps, v4(0, 0, 0), 100);
        for (int k = 0; k < 9; ++k) fp_update(ps, 0);
        EXPECT_EQ(ps.particles[0].texture(), c.after_9);
        for (int k = 0; k < 3; ++k) fp_update(ps, 0);
        EXPECT_EQ(ps.particles[0].texture(), c.after_12);
    }
}

// At a frame scale of 0 the flash's life n is 0; the update takes it as 1.
TEST(ParticleType01, ALifeOfNoFramesCountsAsOne) {
    ParticleSystem ps = fp_system(fp_slot_table(2));
    ps.frame_scale = f(0.0f);
    ASSERT_TRUE(particle_type01_spawn(ps, v4(0, 0, 0), 20));
    EXPECT_EQ(ps.particles[0].frames(), 0);
    // A count of 0 would give alpha 0 for every non-zero divisor, so 5 is put in to make the
    // divisor of 1 visible.
    ps.particles[0].set_frames(5);
    fp_update(ps, 0);
    EXPECT_EQ(fp_alpha(ps.particles[0].colour()), 100) << "20 x 5 / 1";
    EXPECT_EQ(ps.particles[0].texture(), 0) << "frame (1 - 4) x 9 is below 0";
}

TEST(ParticleType01, AFullPoolCountsAndWritesNothing) {
    ParticleSystem ps = fp_system(std::nullopt);
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
    // The copy is taken once the pool is full, so the comparison at the end covers every byte of
    // every record.
    const std::vector<Particle> records = ps.particles;
    EXPECT_FALSE(particle_type01_spawn(ps, v4(0, 0, 0), 1));
    EXPECT_EQ(ps.pool_full_count, 1u);
    // The fillers came from particle_alloc, which leaves this count alone; it rises with a
    // successful spawn.
    EXPECT_EQ(ps.created_count, 0u);
    EXPECT_EQ(ps.particles, records);
}

// ---- type 4 ------------------------------------------------------------------

Type04Params fp_ageing(int32_t frames, int16_t start, int16_t growth, uint8_t blend) {
    // Position, velocity and both colours are fixed, with fourth lanes of 4 and 7 that the model
    // test expects to find unchanged. The first colour is the one shown at the start, the second
    // the one it blends towards.
    return {v4(1, 2, 3, 4), v4(0.5f, -0.25f, 2.0f, 7), 0x80402010u, 0x10204080u, frames, start, growth, blend};
}

TEST(ParticleType04, TheSpawnTakesOneStepForTheAngle) {
    struct Case {
        uint8_t blend_index;
        uint8_t blend;
    };
    for (const Case c : {Case{0, 68}, Case{1, 72}, Case{63, 64}}) {
        ParticleSystem ps = fp_system(fp_slot_table(5));
        uint32_t seed = 0xC0FFEE;
        const uint32_t before = seed;
        ASSERT_TRUE(particle_type04_spawn(ps, seed, fp_ageing(40, 30, -20, c.blend_index)));
        // The step count pins how far the shared random sequence moves; one more or one fewer draw
        // would shift every later draw from the same seed.
        EXPECT_EQ(test::steps_between(before, seed), 1);
        const Particle& p = ps.particles[0];
        // The angle is the low byte of the seed after its step, not before it.
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(seed));
        EXPECT_EQ(p.blend(), c.blend) << int(c.blend_index);
        EXPECT_EQ(p.texture(), 140);
        EXPECT_EQ(p.colour(), 0x80402010u);
        EXPECT_EQ(p.depth_window(), 164);
        EXPECT_EQ(p.frames(), 40);
        // The size stays 0 until the first update, which works it out from the start value and the
        // growth stored below.
        EXPECT_EQ(p.size().bits, 0u);
        EXPECT_EQ(p.vec4_at(16), v4(1, 2, 3, 4));
        EXPECT_EQ(p.vec4_at(32), v4(0.5f, -0.25f, 2.0f, 7));
        EXPECT_EQ(p.u32(48), 0x80402010u);
        EXPECT_EQ(p.u32(52), 0x10204080u);
        // The record holds growth before start, the reverse of their order in the parameters.
        EXPECT_EQ(p.i16(56), -20);
        EXPECT_EQ(p.i16(58), 30);
        // This is the total life and stays fixed as the divisor for size and colour, while
        // frames() counts down from the same value.
        EXPECT_EQ(p.i32(60), 40);
    }
    ParticleSystem full = fp_system(std::nullopt);
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(full, 3);
    uint32_t seed = 5;
    EXPECT_FALSE(particle_type04_spawn(full, seed, fp_ageing(40, 30, -20, 0)));
    EXPECT_EQ(seed, 5u) << "no draw when the pool is full";
    EXPECT_EQ(full.pool_full_count, 1u);
}

// The ageing sprite against a plain model: size and colour from the frames
// left before the count down of the same update.
TEST(ParticleType04, AgainstAPlainModel) {
    struct Case {
        int32_t frames;
        int16_t start, growth;
        float time_scale;
    };
    // The cases cover shrinking, growth at half the time scale, a life of one frame and a negative
    // life. The negative one still gets one full update before it goes, since its division by -3
    // is valid.
    for (const Case c : {Case{40, 30, -20, 1.0f}, Case{7, 5, 300, 0.5f}, Case{1, 0, 10, 1.0f}, Case{-3, 2, 2, 1.0f}}) {
        ParticleSystem ps = fp_system(std::nullopt);
        ps.time_scale = f(c.time_scale);
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type04_spawn(ps, seed, fp_ageing(c.frames, c.start, c.growth, 0)));
        float pos[3] = {1, 2, 3}, vel[3] = {0.5f, -0.25f, 2.0f};
        // The factor is about -0.02, given as bits because the literal -0.02f has a different
        // pattern (0xBCA3D70A) and the comparisons are exact. At a time scale of 0.5 the drag is
        // about 0.99.
        const float drag = 1.0f + c.time_scale * std::bit_cast<float>(0xBCA3D700u);
        uint8_t angle = ps.particles[0].angle();
        // The record's countdown is 16 bits wide, so the model starts from the same narrowed
        // value.
        int32_t left = static_cast<int16_t>(c.frames);
        // The bound of 200 stops a sprite that never goes from hanging the test; the check after
        // the loop then reports it.
        for (int k = 1; k < 200 && particle_slot_live(ps, 0); ++k) {
            const std::string where = std::to_string(c.frames) + " update " + std::to_string(k);
            // Integer division truncates towards zero, so for 40 frames, start 30 and growth -20
            // the second update gives 1 x -20 / 40 = 0 and a size of 30; the third gives -1 and
            // 29.
            const int32_t s = (c.frames - left) * c.growth / c.frames + c.start;
            for (int i = 0; i < 3; ++i) {
                // Drag comes before the move: at scale 1 an x velocity of 0.5 becomes about 0.49
                // and x goes from 1 to about 1.49. The other order would give 1.5.
                vel[i] = vel[i] * drag;
                pos[i] = pos[i] + vel[i];
            }
            // The angle turns by one each update whatever the time scale, and wraps after 255.
            ++angle;
            // The blend uses the count before the update, so it must be worked out before left
            // changes. It starts at left / frames = 1, which gives the last argument, the first
            // colour of the spawn.
            const uint32_t colour = rgba_lerp_ps2(f(float(left) / float(c.frames)), 0x10204080u, 0x80402010u);
            fp_update(ps, 0);
            const Particle& p = ps.particles[0];
            EXPECT_EQ(p.vec3_at(16), (std::array{f(pos[0]), f(pos[1]), f(pos[2])})) << where;
            EXPECT_EQ(p.vec3_at(32), (std::array{f(vel[0]), f(vel[1]), f(vel[2])})) << where;
            EXPECT_EQ(p.f32(28), f(4)) << where << ": the fourth lanes stay";
            EXPECT_EQ(p.f32(44), f(7)) << where;
            EXPECT_EQ(p.size(), f(float(s) * 1000.0f)) << where;
            EXPECT_EQ(p.angle(), angle) << where;
            EXPECT_EQ(p.colour(), colour) << where;
            const bool goes = left <= 1;
            EXPECT_EQ(particle_slot_live(ps, 0), !goes) << where;
            // The stored count ends at 0 even for the negative life, where subtracting 1 from -3
            // would leave -4.
            left = goes ? 0 : left - 1;
            EXPECT_EQ(p.frames(), left) << where;
        }
        EXPECT_FALSE(particle_slot_live(ps, 0));
        EXPECT_EQ(ps.killed_count, 1u);
    }
    // The first update shows colour A and the start size; a total of 0 goes at once.
    ParticleSystem ps = fp_system(std::nullopt);
    uint32_t seed = 1;
    particle_type04_spawn(ps, seed, fp_ageing(10, 3, 50, 0));
    fp_update(ps, 0);
    EXPECT_EQ(ps.particles[0].colour(), 0x80402010u);
    EXPECT_EQ(ps.particles[0].size(), f(3000.0f));
    // The total is a divisor, so the update has to test it for 0 before it works out size or
    // colour.
    ps.particles[0].set_i32(60, 0);
    fp_update(ps, 0);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.particles[0].frames(), 9) << "released before anything else moves";
}

// ---- types 5 and 7 ---------------------------------------------------------

TEST(ParticleType05, ZeroFramesAllocateNothing) {
    // Both spawns store a growth of size divided by frames, which has no value for 0 frames. They
    // refuse before asking for a slot, so the refusal does not count as a full pool either.
    ParticleSystem ps = fp_system(std::nullopt);
    EXPECT_FALSE(particle_type05_spawn(ps, f(10), f(1), v4(0, 0, 0), {1, 2, 3}, 0));
    EXPECT_FALSE(particle_type08_spawn(ps, f(10), v4(0, 0, 0), v4(0, 0, 0), 1, 2, 0));
    EXPECT_EQ(ps.live_count, 0);
    EXPECT_EQ(ps.created_count, 0u);
    EXPECT_EQ(ps.pool_full_count, 0u);
}

TEST(ParticleType05, TheGlowRecordAtSpawn) {
    ParticleSystem ps = fp_system(fp_slot_table(6));
    ASSERT_TRUE(particle_type05_spawn(ps, f(30), f(2), v4(1, 2, 3, 4), {0x1FF, 0x280, 0x3C0}, 7));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.type(), 5);
    EXPECT_EQ(p.texture(), 150);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x7FC080FFu) << "the low byte of each argument";
    EXPECT_EQ(p.u16(8), 0xA400);
    // The glow does not use the common frame count; its life is the 32-bit word at byte 32.
    EXPECT_EQ(p.frames(), 0);
    EXPECT_EQ(p.size(), f(2));
    EXPECT_EQ(p.vec4_at(16), v4(1, 2, 3, 4));
    EXPECT_EQ(p.i32(32), 7);
    // The first size argument is the total growth spread over the life, and the second is the size
    // it starts from.
    EXPECT_EQ(p.f32(36), f(30.0f / 7.0f));
}

// The glow and its type-7 twin: it grows every update and fades over the
// last six; it goes with the update that finds 1 (or at once on 0).
TEST(ParticleType05, GrowsAndFadesOverTheLastSixUpdates) {
    for (const uint8_t type : {uint8_t{5}, uint8_t{7}}) {
        for (const int32_t frames : {10, 3, -2}) {
            ParticleSystem ps = fp_system(std::nullopt);
            ASSERT_TRUE(particle_type05_spawn(ps, f(5), f(1), v4(0, 0, 0), {1, 2, 3}, frames));
            // The spawn writes type 5, so the type byte is overwritten to reach the shared routine
            // through the row of type 7.
            ps.particles[0].set_u8(0, type);
            float size = 1.0f;
            // For the life of -2 the growth is negative: 5 / -2 = -2.5, and the size goes from 1
            // to -1.5 in its one full update.
            const float growth = 5.0f / float(frames);
            uint8_t alpha = 0x7F;
            int32_t left = frames;
            int k = 0;
            for (; k < 50 && particle_slot_live(ps, 0); ++k) {
                const int32_t d = left;
                fp_update(ps, 0);
                // The releasing update is left out of the comparison. The break also skips the
                // loop's increment, which is why the count of updates below is k + 1.
                if (d == 0 || d == 1) break;
                size = size + growth;
                // With 6 left the alpha is 5 x 127 / 6 = 105, and with 2 left it is 21. For the
                // life of -2 it is -3 x 127 / 6 = -63, stored as the byte 193.
                if (6 >= d) alpha = static_cast<uint8_t>((d - 1) * 127 / 6);
                // A count below 1 goes to 0, so the life of -2 ends with the next update and not
                // after a long count through the negatives.
                left = std::max(d, 1) - 1;
                const Particle& p = ps.particles[0];
                EXPECT_EQ(p.size(), f(size)) << frames << " " << k;
                EXPECT_EQ(fp_alpha(p.colour()), alpha) << frames << " " << k;
                EXPECT_EQ(p.i32(32), left);
            }
            EXPECT_FALSE(particle_slot_live(ps, 0)) << frames;
            EXPECT_EQ(ps.killed_count, 1u);
            // The lives of 10 and 3 run exactly that many updates; -2 takes one update to reach 0
            // and a second to be released.
            EXPECT_EQ(k + 1, frames == 10 ? 10 : frames == 3 ? 3 : 2) << frames << ": the updates it lived";
        }
    }
}

// ---- type 8 ------------------------------------------------------------------

TEST(ParticleType08, TheFlipbookRecordAtSpawn) {
    ParticleSystem ps = fp_system(fp_slot_table(9));
    ASSERT_TRUE(particle_type08_spawn(ps, f(200000), v4(1, 2, 3, 4), v4(5, 6, 7, 8), 0x80FF4020u, 0x00102030u, 40));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.type(), 8);
    // The flipbook uses texture index 8, which starts at byte 80.
    EXPECT_EQ(p.texture(), 180);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x80FF4020u);
    EXPECT_EQ(p.u16(8), 0xA400);
    EXPECT_EQ(p.frames(), 40);
    EXPECT_EQ(p.size().bits, 0u);
    EXPECT_EQ(p.vec4_at(16), v4(1, 2, 3, 4));
    EXPECT_EQ(p.vec4_at(32), v4(5, 6, 7, 8));
    EXPECT_EQ(p.u32(48), 0x80FF4020u);
    EXPECT_EQ(p.u32(52), 0x00102030u);
    EXPECT_EQ(p.i32(56), 40);
    // The size argument is the size to reach over the whole life: 200000 / 40 = 5000 per update.
    EXPECT_EQ(p.f32(60), f(5000.0f));
}

TEST(ParticleType08, AgainstAPlainModel) {
    struct Case {
        uint32_t entries;  // of the texture table; 0: none
        int32_t frames;
    };
    // Tables of 9 and 10 entries contain index 8; one of 8 entries and an absent one do not, so
    // there the texture must stay as the spawn left it. The life of 1 goes with its first update.
    for (const Case c : {Case{9, 40}, Case{10, 7}, Case{8, 12}, Case{0, 12}, Case{9, 1}}) {
        ParticleSystem ps = fp_system(c.entries == 0 ? std::nullopt : std::optional{fp_slot_table(c.entries)});
        ASSERT_TRUE(particle_type08_spawn(ps, f(100), v4(1, 2, 3, 4), v4(0.5f, 0.25f, -1, 7), 0x80FF4020u,
                                          0x00102030u, c.frames));
        const uint8_t first_texture = ps.particles[0].texture();
        float pos[3] = {1, 2, 3};
        float size = 0.0f;
        const float growth = 100.0f / float(c.frames);
        uint8_t texture = first_texture;
        int32_t left = c.frames;
        for (int k = 1; k < 100; ++k) {
            const std::string where = std::to_string(c.entries) + "/" + std::to_string(c.frames) + " " + std::to_string(k);
            const float v[3] = {0.5f, 0.25f, -1};
            // The sprite moves without drag, and it does so before the release test: the position
            // is compared on the last update as well.
            for (int i = 0; i < 3; ++i) pos[i] = pos[i] + v[i];
            const int32_t before = left;
            fp_update(ps, 0);
            const Particle& p = ps.particles[0];
            EXPECT_EQ(p.vec3_at(16), (std::array{f(pos[0]), f(pos[1]), f(pos[2])})) << where;
            EXPECT_EQ(p.f32(28), f(4)) << where << ": the fourth lane stays";
            if (before <= 1) {
                EXPECT_FALSE(particle_slot_live(ps, 0)) << where;
                break;
            }
            left = before - 1;
            size = size + growth;
            // Unlike type 4, the colour uses the count after the countdown, so a life of 40 begins
            // at 39 / 40 and the pure start colour is seen only in the spawned record.
            uint32_t colour = rgba_lerp_ps2(f(float(left) / float(c.frames)), 0x00102030u, 0x80FF4020u);
            // Over the last updates the blended alpha is scaled once more: by 5 / 6 when 6 were
            // left before the update, down to 1 / 6 when 2 were left.
            if (6 >= before) colour = (colour & 0xFFFFFF) | uint32_t((colour >> 24) * left / 6) << 24;
            if (c.entries >= 9) {
                // Ten frames are spread over the life. With 7 updates the first shows 1 x 10 / 7 =
                // 1 and the sixth 60 / 7 = 8, so frames may be skipped and frame 0 belongs to the
                // spawn.
                const int frame = (c.frames - left) * 10 / c.frames;
                if (80 + frame < 100) texture = static_cast<uint8_t>(180 + frame);
            }
            EXPECT_EQ(p.frames(), left) << where;
            EXPECT_EQ(p.size(), f(size)) << where;
            EXPECT_EQ(p.colour(), colour) << where;
            EXPECT_EQ(p.texture(), texture) << where;
        }
        EXPECT_FALSE(particle_slot_live(ps, 0));
        EXPECT_EQ(ps.killed_count, 1u);
    }
}

TEST(ParticleType08, AFrameOutsideTheSlotBytesKeepsTheTexture) {
    formats::FxTextureSlots t = fp_slot_table(9);
    t.slots.resize(84);  // index 8 has frames 0 to 3 only
    ParticleSystem ps = fp_system(t);
    particle_type08_spawn(ps, f(1), v4(0, 0, 0), v4(0, 0, 0), 0x80808080u, 0x80808080u, 10);
    std::vector<int> seen;
    for (int k = 0; k < 8; ++k) {
        fp_update(ps, 0);
        seen.push_back(ps.particles[0].texture());
    }
    // With a life of 10 the frame equals the number of updates. Frame 4 would be byte 84, which
    // this table lacks, so 183 stays; type 1 writes 0 in the same situation.
    EXPECT_EQ(seen, (std::vector<int>{181, 182, 183, 183, 183, 183, 183, 183}));
}

// ---- type 23 -----------------------------------------------------------------

TEST(ParticleType23, TheSpawnDrawsInItsOrder) {
    struct Case {
        uint32_t seed;
        int32_t speed;
        float time_scale;
    };
    for (const Case c : {Case{0x1234, 5, 1.0f}, Case{0xBEEF01, 5, 1.0f}, Case{99, -3, 2.5f}, Case{7, 40000, 1.0f}}) {
        formats::FxTextureSlots t = fp_slot_table(24);
        // The helper would put index 23 at byte 230, outside its 100 slot bytes, so it is moved to
        // byte 3.
        t.addresses[23] = 0x4003;
        ParticleSystem ps = fp_system(t);
        ps.time_scale = f(c.time_scale);
        uint32_t seed = c.seed;
        const auto [ok, slot] = particle_type23_spawn(ps, seed, f(0.5f), f(0.9f), f(1.1f), f(3000), v4(10, 20, 30, 6),
                                                      c.speed, v4(0.1f, 0.2f, 0.3f, 9), 0x00405060u);
        ASSERT_TRUE(ok);
        ASSERT_EQ(slot, 0u);
        // Three steps go to the position offsets, one to the direction of spin and one to the size
        // factor.
        EXPECT_EQ(test::steps_between(c.seed, seed), 5);
        // A second seed replays the draws in the order the spawn must take them; swapping two
        // would keep the step count but change the values.
        uint32_t m = c.seed;
        const float dx = fp_h(ps2_rand_signed(m, f(0), f(0.5f)));
        const float dy = fp_h(ps2_rand_signed(m, f(0), f(0.5f)));
        const float dz = fp_h(ps2_rand_signed(m, f(0), f(0.5f)));
        // Bit 16 of the draw chooses the direction: set keeps the sign of the speed, clear
        // reverses it.
        const bool plus = (rand_next(m) & 0x10000u) != 0;
        const Ps2Float factor = ps2_rand_float(m, f(0.9f), f(1.1f));
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.vec4_at(16), (Ps2Vec{f(10 + dx), f(20 + dy), f(30 + dz), f(6)}));
        // The product is truncated to a 32-bit integer and then cut to 16 bits: -3 x 2.5 = -7.5
        // becomes -7, and 40000 becomes -25536.
        const double spin = double(c.time_scale) * (plus ? c.speed : -c.speed);
        EXPECT_EQ(p.i16(40), static_cast<int16_t>(static_cast<int32_t>(spin))) << c.seed;
        EXPECT_EQ(p.f32(44), factor);
        EXPECT_EQ(p.texture(), 103);
        EXPECT_EQ(p.blend(), 72);
        // The shown colour starts with alpha 32, while the word at byte 32 keeps the colour as it
        // was passed, for the updates to build on.
        EXPECT_EQ(p.colour(), 0x20405060u);
        EXPECT_EQ(p.angle(), 0);
        EXPECT_EQ(p.depth_window(), 116);
        EXPECT_EQ(p.frames(), 10);
        EXPECT_EQ(p.size(), f(3000));
        EXPECT_EQ(p.u32(32), 0x00405060u);
        EXPECT_EQ(p.puff_phase(), 0);
        EXPECT_EQ(p.vec4_at(48), v4(0.1f, 0.2f, 0.3f, 9));
    }
    ParticleSystem full = fp_system(std::nullopt);
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(full, 3);
    uint32_t seed = 5;
    // A refused spawn returns the pool size as its slot, one past the last valid index.
    EXPECT_EQ(particle_type23_spawn(full, seed, f(1), f(1), f(1), f(1), v4(0, 0, 0), 1, v4(0, 0, 0), 0),
              (std::pair<bool, uint32_t>{false, kParticlePoolSize}));
    EXPECT_EQ(seed, 5u);
}

// A plain reading of the puff's update, in host values.
struct FpPlainPuff {
    // Both tests fill this struct by position in braces, so a change in the order of its fields
    // must be carried into them.
    float size, factor;
    float pos[3], vel[3];
    uint8_t angle = 0;
    int16_t spin;
    int32_t left;
    int32_t phase = 0;
    uint32_t base, colour;
    // The peak and the length matter only in phases 2 and 3, but the length is compared in every
    // phase, so the other phases must leave it alone.
    int peak = 0, length = 0;
    bool live = true;
    float w = 0.0f;  // the position's fourth lane

    // The caller passes the three phase lengths already scaled to the frame rate under test.
    void update(int t10, int t20, int t30, float time_scale) {
        // The factor's distance from 1 is scaled by time, not the factor itself: 1.05 at a time
        // scale of 1.5 gives 1.075.
        size = size * ((factor - 1.0f) * time_scale + 1.0f);
        for (int i = 0; i < 3; ++i) pos[i] = pos[i] + vel[i];
        // Only the low byte of the spin counts, which is enough for a wrapping angle: -3 adds 253
        // and so turns back by 3.
        angle = static_cast<uint8_t>(angle + (spin & 0xFF));
        // Whether the puff lives on is decided by the count before it is lowered; the lowered
        // count m then feeds the fades.
        const bool alive = left > 1;
        const int m = std::max(left, 1) - 1;
        left = m;
        auto byte = [](float x) {
            // Converting such values directly would be undefined in C++. Phase 2 with a length of
            // 0 reaches this: 4 / 0 x 200 is infinite and shows as 0xFF. Values in range keep
            // their low byte, so -81 becomes 175.
            if (x != x) return 0u;
            if (x >= 2147483520.0f) return 0xFFu;
            if (x <= -2147483648.0f) return 0u;
            return uint32_t(int32_t(x)) & 0xFF;
        };
        if (phase == 0) {
            if (alive) {
                // The product is truncated before 32 is added: with t10 = 10 and m = 9, 9.6
                // becomes 9 and the alpha 41. Here and in the fade-out the alpha is ORed into the
                // base, so alpha bits already set there remain.
                colour = base | ((32 + byte(96.0f / float(t10) * float(t10 - m))) & 0xFF) << 24;
            } else {
                // The update that ends the fade-in does not release the puff but reloads the count
                // for the fade-out, so the two lives add up.
                phase = 1;
                left = t20;
                colour = base | 0x7F000000u;
            }
        } else if (phase == 2) {
            // Phases 2 and 3 replace the base's alpha instead of ORing into it.
            if (!alive) live = false;
            else colour = (base & 0xFFFFFF) | byte(float(m) / float(length) * float(peak)) << 24;
        } else if (phase == 3) {
            // While m is still above the length this is negative: 40 frames with a length of 20
            // start at -19 / 30, which times a peak of 128 is -81 and shows as 175.
            const float t = std::min(float(length - m) / float(t30), 1.0f);
            colour = (base & 0xFFFFFF) | byte(float(peak) * t) << 24;
            // The count itself is not reset. With 90 frames and a length of 90, m is 60 after 30
            // updates and the length becomes 60, so phase 2 goes on at 59 / 60 of the peak. With a
            // length of 20 the difference stops at 20, never reaches 30, and the alpha stays at
            // 85.
            if (length - m >= t30) {
                phase = 2;
                length = length - t30;
            }
        } else {
            // Every phase other than 0, 2 and 3 ends up here, which the case with phase 7 below
            // relies on.
            if (!alive) live = false;
            else colour = base | byte(127.0f / float(t20) * float(m)) << 24;
        }
    }
};

void fp_expect_puff(const ParticleSystem& ps, const FpPlainPuff& m, const std::string& where) {
    ASSERT_EQ(particle_slot_live(ps, 0), m.live) << where;
    // The model says nothing about a released record, so no field is compared after the end.
    if (!m.live) return;
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.size(), f(m.size)) << where;
    EXPECT_EQ(p.vec3_at(16), (std::array{f(m.pos[0]), f(m.pos[1]), f(m.pos[2])})) << where;
    EXPECT_EQ(p.angle(), m.angle) << where;
    EXPECT_EQ(p.frames(), m.left) << where;
    EXPECT_EQ(p.puff_phase(), m.phase) << where;
    EXPECT_EQ(p.colour(), m.colour) << where;
    EXPECT_EQ(p.puff_fade_frames(), m.length) << where;
    EXPECT_EQ(p.f32(28), f(m.w)) << where << ": the fourth lane stays";
}

// From the spawn: 10 frames of fade-in, 20 of fade-out, gone with the 30th
// update (at frame scales 1 and 1.5).
TEST(ParticleType23, FadesInForTenFramesThenOutForTwenty) {
    for (const float scale : {1.0f, 1.5f}) {
        ParticleSystem ps = fp_system(std::nullopt);
        ps.frame_scale = f(scale);
        ps.time_scale = f(scale);
        uint32_t seed = 3;
        particle_type23_spawn(ps, seed, f(0), f(1.05f), f(1.05f), f(1000), v4(1, 2, 3, 4), 6, v4(0.5f, 0, -0.5f, 7),
                              0x00112233u);
        const Particle& p = ps.particles[0];
        const int t10 = scaled_frame_count(ps, 10), t20 = scaled_frame_count(ps, 20), t30 = scaled_frame_count(ps, 30);
        // The model starts from the spawned record, so the random factor and spin need not be
        // replayed here; the updates draw nothing and can be followed exactly.
        FpPlainPuff m{fp_h(p.size()), fp_h(p.f32(44)), {fp_h(p.f32(16)), fp_h(p.f32(20)), fp_h(p.f32(24))}, {0.5f, 0, -0.5f},
                    0, p.i16(40), p.frames(), 0, 0x00112233u, p.colour(), p.puff_peak_alpha(), p.puff_fade_frames(), true, 4.0f};
        EXPECT_EQ(p.puff_fade_frames(), 0xA5 ^ 43) << "the spawn leaves +42 and +43 as the slot held them";
        int updates = 0;
        std::vector<int> alphas;
        while (particle_slot_live(ps, 0) && updates < 100) {
            fp_update(ps, 0);
            m.update(t10, t20, t30, scale);
            ++updates;
            fp_expect_puff(ps, m, std::to_string(scale) + " update " + std::to_string(updates));
            if (m.live) alphas.push_back(fp_alpha(p.colour()));
        }
        // The last fade-in update loads t20 without using any of it, so the total is the plain
        // sum, 10 + 20 = 30 at scale 1.
        EXPECT_EQ(updates, t10 + t20) << scale;
        EXPECT_EQ(ps.killed_count, 1u);
        if (scale == 1.0f) {
            EXPECT_EQ(alphas[0], 41) << "32 + 96 / 10";
            EXPECT_EQ(alphas[8], 118);
            EXPECT_EQ(alphas[9], 0x7F) << "the fade-out starts at 127";
            EXPECT_EQ(alphas[10], 120) << "127 / 20 x 19";
            // The last alpha recorded is from update 29, where m is 1 and 127 / 20 is cut to 6;
            // update 30 releases the slot.
            EXPECT_EQ(alphas.back(), 6);
        }
    }
}

// The timed phases that game code sets: 3 fades in over T30 frames towards
// the peak, then hands over to 2, which fades out over what is left.
TEST(ParticleType23, TheTimedPhases) {
    struct Case {
        int32_t phase;
        int frames, length, peak;
        // The first flag tells whether phase 2 is seen after some update, the second whether the
        // puff goes within the 300 updates allowed.
        bool reaches_two, ends;
    };
    // A timed fade-in shorter than T30 holds its alpha and lives on: only
    // game code ends it (as the console's does).
    for (const Case c : {Case{2, 60, 60, 96, true, true}, Case{2, 5, 0, 200, true, true},
                         Case{3, 90, 90, 255, true, true}, Case{3, 40, 20, 128, false, false},
                         Case{7, 12, 0, 0, false, true}}) {
        ParticleSystem ps = fp_system(std::nullopt);
        uint32_t seed = 3;
        // No spread, growth, spin or velocity, so only colour, count and phase change. The base
        // has its top alpha bit set, which separates the phases that OR the alpha from those that
        // replace it.
        particle_type23_spawn(ps, seed, f(0), f(1), f(1), f(1000), v4(0, 0, 0), 0, v4(0, 0, 0), 0x80112233u);
        Particle& p = ps.particles[0];
        p.set_frames(static_cast<int16_t>(c.frames));
        // These fields are set after the spawn, since the spawn itself starts the puff in phase 0
        // with its own count.
        p.set_puff_phase(c.phase);
        p.set_puff_peak_alpha(static_cast<uint8_t>(c.peak));
        p.set_puff_fade_frames(static_cast<uint8_t>(c.length));
        FpPlainPuff m{1000, 1, {0, 0, 0}, {0, 0, 0}, 0, 0, c.frames, c.phase, 0x80112233u, p.colour(), c.peak, c.length};
        int updates = 0;
        bool saw_two = false;
        while (particle_slot_live(ps, 0) && updates < 300) {
            fp_update(ps, 0);
            m.update(10, 20, 30, 1.0f);
            ++updates;
            fp_expect_puff(ps, m, "phase " + std::to_string(c.phase) + " update " + std::to_string(updates));
            saw_two = saw_two || m.phase == 2;
        }
        EXPECT_EQ(saw_two, c.reaches_two) << c.phase;
        EXPECT_EQ(particle_slot_live(ps, 0), !c.ends) << c.phase;
    }
}

// ---- type 41 -----------------------------------------------------------------

TEST(ParticleType41, TheStillSpriteRecordAtSpawn) {
    formats::FxTextureSlots t;
    t.base = 0x100;
    t.addresses.assign(42, 0);
    // Index 41 starts at byte 4, so it has frames 0 to 2 with the values 50 to 52; the other
    // addresses are 0 and would read from the first byte.
    t.addresses[41] = 0x104;
    t.slots = {1, 2, 3, 4, 50, 51, 52};
    struct Case {
        uint64_t frame;
        uint8_t mode, blend;
        uint8_t texture, want_blend, want_window;
    };
    // A blend of 255 is not stored: the mode then settles both blend and depth window, as 0xE1 and
    // 0x20 show. With blends 72 and 0 the value is kept and the mode itself is the window. Frame 3
    // lies past the slot bytes and gives texture 0.
    for (const Case c : {Case{0, 0x35, 72, 50, 72, 0x35}, Case{2, 0xE1, 255, 52, 72, 0x74}, Case{1, 0x20, 255, 51, 68, 0x14},
                         Case{3, 0, 0, 0, 0, 0}}) {
        ParticleSystem ps = fp_system(t);
        const auto [ok, slot] = particle_type41_spawn(ps, f(0.5f), v4(1, 2, 3, 4), -9, c.frame, 0x11223344u, c.mode,
                                                      120, c.blend);
        ASSERT_TRUE(ok);
        EXPECT_EQ(slot, 0u);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.type(), 41);
        EXPECT_EQ(p.texture(), c.texture) << c.frame;
        EXPECT_EQ(p.blend(), c.want_blend) << int(c.blend);
        EXPECT_EQ(p.depth_window(), c.want_window) << int(c.mode);
        EXPECT_EQ(p.colour(), 0x11223344u);
        EXPECT_EQ(p.angle(), 160);
        EXPECT_EQ(p.frames(), 120);
        // The size argument is a multiplier: 0.5 gives 105000.
        EXPECT_EQ(p.size(), f(0.5f * 210000.0f));
        EXPECT_EQ(p.vec4_at(16), v4(1, 2, 3, 4));
        EXPECT_EQ(p.i32(32), -9);
    }
}

TEST(ParticleType41, LivesItsFramesOrUntilItsOwnerFreesIt) {
    struct Case {
        uint16_t frames;
        int lives;  // updates survived; -1: for ever
    };
    // An update that finds 1 or less releases the sprite, so 3 frames survive 2 updates. The count
    // is read as unsigned: 0x8000 lasts 32767 updates, where a signed reading would be negative
    // and end at once.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{0x8000, 0x7FFF}, Case{kStillSpriteForever, -1}}) {
        ParticleSystem ps = fp_system(std::nullopt);
        particle_type41_spawn(ps, f(1), v4(0, 0, 0), 0, 0, 0, 0, c.frames, 68);
        int survived = 0;
        // The bound lies above 32767, so the longest finite case ends inside the loop and only the
        // endless one runs into it.
        while (survived < 40000) {
            fp_update(ps, 0);
            if (!particle_slot_live(ps, 0)) break;
            ++survived;
        }
        if (c.lives < 0) {
            EXPECT_TRUE(particle_slot_live(ps, 0));
            // The endless value is not counted down; if it were, the sprite would turn into one
            // with a finite life after its first update.
            EXPECT_EQ(ps.particles[0].frames_u16(), kStillSpriteForever);
            particle_free(ps, 0);
            EXPECT_EQ(ps.live_count, 0) << "the owner frees it";
        } else {
            EXPECT_EQ(survived, c.lives) << c.frames;
            EXPECT_EQ(ps.killed_count, 1u);
        }
    }
}

}  // namespace
}  // namespace qz::game
