// The scheduled glows 2, 13, 18 and 28 and the moby-linked glows 14, 32, 39
// and 55: records, draws, whole lives against plain models written here,
// the packed vectors of type 2 and the links' edge cases.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/src/particles/type13.hpp"
#include "qz-game/src/particles/type14.hpp"
#include "qz-game/src/particles/type18.hpp"
#include "qz-game/src/particles/type32.hpp"
#include "qz-game/src/particles/type39.hpp"
#include "qz-game/src/particles/type28.hpp"
#include "qz-game/src/particles/type55.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
namespace {

// Ps2Float carries the console's arithmetic and host float the models'. Values cross over through
// glf and glh. Where a sum must match to the last bit, both sides go through glw, because
// comparing words also tells +0 from -0, which a float compare treats as equal.
Ps2Float glf(float v) { return Ps2Float::from_host(v); }
float glh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
uint32_t glw(float v) { return std::bit_cast<uint32_t>(v); }

// With textures set, the pool gets a table in which index i sits at slot byte i + 1, so an
// expected texture of 24 means index 23. The entries argument shortens the table, so a type whose
// index lies past its end can be tried too.
ParticleSystem gl_system(bool textures = false, uint32_t entries = 90) {
    std::optional<formats::FxTextureSlots> table;
    if (textures) {
        table.emplace();
        table->base = 500;
        for (uint32_t i = 0; i < entries; ++i) {
            table->addresses.push_back(500 + i);
            table->slots.push_back(static_cast<uint8_t>(i + 1));  // index i at slot byte i + 1
        }
    }
    ParticleSystem ps = particle_system_new(table, {});
    // The filler byte is neither 0 nor a likely value, so a field that a spawn forgets to write
    // shows up as 0xA5 instead of passing as a zero.
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// The allocation in the condition does all the work and the loop ends when no slot is left. It
// uses type 99 so that the fillers do not show up in the histogram count of type 55.
void gl_fill_pool(ParticleSystem& ps) {
    while (particle_alloc(ps, 99).first) {
    }
}

uint8_t gl_byte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(std::trunc(v)) & 0xFF); }

// ---- Packed vectors -------------------------------------------------------

std::array<float, 3> model_decode(uint32_t w) {
    // The top byte k sets the unit, k * 0.0001, and the three lower bytes are counts of it with
    // 127 as zero. For 0x0A7F6BBE, k = 10 and the unit is 0.001: x is 190 - 127 = 63, so 0.063, y
    // is 107 - 127 = -20, so -0.02, and z is 0.
    const float unit = float(w >> 24) * 0.0001f;
    return {(float(w & 0xFF) - 127.0f) * unit, (float((w >> 8) & 0xFF) - 127.0f) * unit,
            (float((w >> 16) & 0xFF) - 127.0f) * unit};
}

TEST(PackedVector, FiguresAndTheRoundTrip) {
    // The zero vector packs with k = 1, not 0, and 0x7F (127) in each component byte.
    EXPECT_EQ(packed_vector_encode({0, 0, 0}), 0x017F7F7Fu);
    EXPECT_EQ(packed_vector_decode(0x017F7F7Fu), (std::array<float, 3>{0, 0, 0}));
    // m = 0.063: k = 10, unit 0.001; x = 63 + 127 = 190, y = -20 + 127, z = 127.
    EXPECT_EQ(packed_vector_encode({0.063f, -0.02f, 0.0f}), 0x0A7F6BBEu);
    // A large vector caps k at 255, its bytes wrapping as the console's did.
    EXPECT_EQ(packed_vector_encode({10.0f, 0, 0}) >> 24, 255u);
    uint32_t seed = 99;
    for (int i = 0; i < 5000; ++i) {
        // One vector in three is tiny, to cover the smallest units. The rest stay within 1.5,
        // because a component too large for the capped k does not come back: 10 at k = 255 is
        // about 392 units, more than a byte holds.
        const float r = i % 3 == 0 ? 0.001f : 1.5f;
        // The elements of a braced list are evaluated left to right, so x, y and z take their
        // draws in that order on any compiler. Function arguments would give no such promise.
        const std::array<float, 3> v{ps2_rand_float(seed, glf(-r), glf(r)).to_host(),
                                     ps2_rand_float(seed, glf(-r), glf(r)).to_host(),
                                     ps2_rand_float(seed, glf(-r), glf(r)).to_host()};
        const uint32_t w = packed_vector_encode(v);
        const std::array<float, 3> back = packed_vector_decode(w);
        // Exact equality here is what lets the type 2 life below decode its velocities with
        // model_decode instead of the code under test.
        ASSERT_EQ(back, model_decode(w));
        const float unit = float(w >> 24) * 0.0001f;
        // One whole unit of error is allowed, so truncating and rounding encoders both fit. The
        // extra 0.001 covers float rounding in the comparison itself.
        for (int k = 0; k < 3; ++k) ASSERT_LE(std::fabs(back[k] - v[k]), unit * 1.001f) << i;
    }
}

// ---- Type 2 ----------------------------------------------------------------

Type02Params glow_params(int32_t l1, int32_t l2, int32_t l3, int32_t options) {
    // l1, l2 and l3 are the lengths of the three phases in updates. Start and end differ in
    // velocity, size, colour and alpha, so a swapped pair shows, and the position's fourth
    // component is 7 so that its copying can be checked as well.
    Type02Params p;
    p.position = {glf(300), glf(400), glf(20), glf(7)};
    p.velocity = {glf(0.01f), glf(0.0f), glf(-0.02f)};
    p.start_size = glf(0.5f);
    p.end_velocity = {glf(0.0f), glf(0.03f), glf(0.0f)};
    p.end_size = glf(2.0f);
    p.start_colour = 0x80FF8040u;
    p.end_colour = 0x40204080u;
    p.time_a = l1;
    p.time_b = l2;
    p.time_c = l3;
    p.options = options;
    return p;
}

TEST(Type02, SpawnRecordForItsOptions) {
    // -1 selects the default texture, index 23. Otherwise the low byte is the index: 0x10005 and
    // 0x10105 both give index 5, slot byte 6. In these cases the 0x10000 bit turns the blend from
    // 68 to 72, except in -1, which has that bit set too but keeps 68.
    const struct {
        int32_t options;
        uint8_t texture, blend;
    } cases[] = {{-1, 24, 68}, {5, 6, 68}, {0x10005, 6, 72}, {0x10105, 6, 72}};
    for (const auto& c : cases) {
        ParticleSystem ps = gl_system(true);
        uint32_t seed = 7;
        const auto [ok, slot] = particle_type02_spawn(ps, seed, glow_params(4, 6, 8, c.options));
        ASSERT_TRUE(ok);
        // m replays the expected draws from the same starting seed. The two seeds end equal only
        // if the spawn advanced the generator just as far, so an extra or missing draw fails here
        // even where no field reveals it.
        uint32_t m = 7;
        const Ps2Float spin = ps2_rand_float(m, glf(0), glf(255));
        EXPECT_EQ(seed, m);
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.texture(), c.texture) << c.options;
        EXPECT_EQ(p.blend(), c.blend) << c.options;
        EXPECT_EQ(p.colour(), 0x80FF8040u);
        EXPECT_EQ(p.angle(), gl_byte(spin.to_host()));
        EXPECT_EQ(p.depth_window(), 68);
        EXPECT_EQ(p.frames(), 4);
        // The drawn size starts at 0. The first update is what writes the real one, 105000 for
        // these parameters.
        EXPECT_EQ(glh(p, 12), 0.0f);
        EXPECT_EQ(p.vec4_at(16), glow_params(0, 0, 0, 0).position);
        EXPECT_EQ(p.u32(32), packed_vector_encode({0.01f, 0.0f, -0.02f}));
        EXPECT_EQ(p.u32(36), packed_vector_encode({0.0f, 0.03f, 0.0f}));
        EXPECT_EQ(p.u32(40), 0x80FF8040u);
        EXPECT_EQ(p.u32(44), 0x40204080u);
        EXPECT_EQ(p.i16(48), 4);
        EXPECT_EQ(p.i16(50), 6);
        EXPECT_EQ(p.i16(52), 8);
        // Sizes are kept as 16-bit integers at 210 to the unit: 0.5 gives 105 and 2.0 gives 420.
        // The update multiplies them by 1000 to get the drawn size.
        EXPECT_EQ(p.i16(54), 105);
        EXPECT_EQ(p.i16(56), 420);
    }
    ParticleSystem ps = gl_system();
    gl_fill_pool(ps);
    // With no slot free the spawn must fail before it draws, or a full pool would shift the random
    // sequence for everything that follows.
    uint32_t seed = 7;
    EXPECT_FALSE(particle_type02_spawn(ps, seed, glow_params(4, 6, 8, -1)).first);
    EXPECT_EQ(seed, 7u);
}

// A whole life against the three phases written out here.
TEST(Type02, ThreePhasesAgainstAPlainModel) {
    ParticleSystem ps = gl_system();
    uint32_t seed = 7;
    const auto [ok, slot] = particle_type02_spawn(ps, seed, glow_params(4, 6, 8, -1));
    ASSERT_TRUE(ok);
    // The model takes its velocities from the packed words in the record, not from glow_params,
    // because packing rounds them and the positions below are compared bit for bit.
    const std::array<float, 3> v1 = model_decode(ps.particles[slot].u32(32)), v2 = model_decode(ps.particles[slot].u32(36));
    std::array<float, 3> pos{300, 400, 20};
    // f counts the updates left in the current phase, including the one about to run. It therefore
    // goes 4, 3, 2, 1 in the first phase, then restarts at 6 and at 8.
    int phase = 1, f = 4, updates = 0;
    const uint32_t a = 0x80FF8040u, b = 0x40204080u;
    while (particle_slot_live(ps, slot)) {
        // Bounds the loop, so a particle that is not released fails the test instead of hanging
        // it. The expected life is 18 updates.
        ASSERT_LT(updates, 30);
        ps.frame_number = static_cast<uint64_t>(updates);
        const uint8_t angle = ps.particles[slot].angle();
        particle_type02_update(ps, slot, seed);
        ++updates;
        const Particle& p = ps.particles[slot];
        // The angle moves by one only on odd frame numbers. updates has already been incremented,
        // so updates - 1 is the frame number the update saw.
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(angle + (updates - 1) % 2));
        uint32_t colour;
        float size;
        if (phase == 1) {
            for (int k = 0; k < 3; ++k) pos[k] = pos[k] + v1[k];
            // t runs 0, 1/4, 1/2, 3/4 over the four updates, so the first one still shows the
            // colour with zero alpha. Full alpha is reached only as the second phase starts.
            colour = rgba_lerp_ps2(glf(1.0f - float(f) / 4.0f), a & 0xFFFFFF, a);
            size = 105000.0f;
        } else if (phase == 2) {
            // t falls from 1 to 1/6, so the phase opens on the start values and moves toward the
            // end ones. On its last update the size is (420 - 52.5) * 1000 = 367500. The order of
            // operations matters, since regrouping them could change the last bit.
            const float t = float(f) / 6.0f;
            size = (420.0f + t * (105.0f - 420.0f)) * 1000.0f;
            for (int k = 0; k < 3; ++k) pos[k] = pos[k] + (v2[k] + t * (v1[k] - v2[k]));
            colour = rgba_lerp_ps2(glf(t), b, a);
        } else {
            for (int k = 0; k < 3; ++k) pos[k] = pos[k] + v2[k];
            // Fades from the full end colour at f = 8 down to an eighth at f = 1. The last update
            // writes its values as well as releasing the slot, which is why the comparisons below
            // still hold for it.
            colour = rgba_lerp_ps2(glf(float(f) / 8.0f), b & 0xFFFFFF, b);
            size = 420000.0f;
        }
        EXPECT_EQ(p.colour(), colour) << updates;
        EXPECT_EQ(glw(glh(p, 12)), glw(size)) << updates;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(glw(glh(p, 16 + 4 * k)), glw(pos[k])) << updates;
        if (--f == 0) {
            f = phase == 1 ? 6 : 8;
            if (++phase == 4) break;
        }
    }
    EXPECT_EQ(updates, 4 + 6 + 8);
    EXPECT_FALSE(particle_slot_live(ps, slot));
    EXPECT_EQ(ps.killed_count, 1u);
}

// The first update uses up the single frame of phase one and loads the second length, 0, leaving
// the particle live with nothing to count. The next update releases it, so the third length of 8
// is not played.
TEST(Type02, NoSecondPhaseGoesStraightToAnEmptyThird) {
    ParticleSystem ps = gl_system();
    uint32_t seed = 7;
    const uint32_t slot = particle_type02_spawn(ps, seed, glow_params(1, 0, 8, -1)).second;
    particle_type02_update(ps, slot, seed);
    EXPECT_EQ(ps.particles[slot].frames(), 0);
    EXPECT_EQ(ps.particles[slot].i16(48), 0);
    EXPECT_TRUE(particle_slot_live(ps, slot));
    particle_type02_update(ps, slot, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot));
}

// ---- Type 13 ----------------------------------------------------------------

TEST(Type13, TheFillPlacesTheSpawnsValues) {
    // The record is filled with 0xA5 and handed straight to the fill, without a pool, so each
    // value checked below must have been written by the fill itself, the zero at +36 included.
    Particle p;
    p.bytes.fill(0xA5);
    Type13Fill fill;
    fill.position = {glf(1), glf(2), glf(3), glf(4)};
    fill.colour = 0x40808080u;
    fill.colour_low = 0x808080u;
    fill.texture = 14;
    fill.life = 10;
    // p and q are raw words holding float bits. q becomes the drawn size at +12, and p lands at
    // +48, where the update reads it as the height added each time.
    fill.p = glw(0.05f);
    fill.q = glw(50000.0f);
    fill.spin = glf(-1.0f);
    fill.size = glf(1.07f);
    particle_type13_fill(p, fill);
    EXPECT_EQ(p.texture(), 14);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x40808080u);
    // Read as one 16-bit value, this is 0x44 (68, the depth window that types 2, 18 and 32 expect)
    // above a zero low byte.
    EXPECT_EQ(p.u16(8), 0x4400);
    EXPECT_EQ(p.frames(), 10);
    EXPECT_EQ(glh(p, 12), 50000.0f);
    EXPECT_EQ(p.vec4_at(16), fill.position);
    EXPECT_EQ(p.u32(36), 0u);
    // The spin is given as a float but stored as one byte, so -1 becomes 0xFF. Added to the angle
    // byte, that turns it back by one.
    EXPECT_EQ(p.u8(40), 0xFF);
    EXPECT_EQ(glh(p, 44), 1.07f);
    EXPECT_EQ(glh(p, 48), 0.05f);
    EXPECT_EQ(p.u32(52), 0x808080u);
}

// The whole life in console arithmetic, modelled from the operations here.
TEST(Type13, FadesInThenOutInConsoleArithmetic) {
    // The frame scale changes the lengths got from scaled_frame_count, so the life is run at,
    // below and above 1 to show that the fade follows them.
    for (const float frame_scale : {1.0f, 0.5f, 1.7f}) {
        ParticleSystem ps = gl_system();
        ps.frame_scale = glf(frame_scale);
        const auto [ok, slot] = particle_alloc(ps, 13);
        ASSERT_TRUE(ok);
        Type13Fill fill;
        fill.position = {glf(300), glf(400), glf(20.3f), glf(0)};
        fill.colour = 0x40808080u;
        fill.colour_low = 0x808080u;
        fill.life = 10;
        fill.p = glw(0.05f);
        fill.q = glw(50000.0f);
        fill.spin = glf(1.0f);
        fill.size = glf(1.0713f);
        particle_type13_fill(ps.particles[slot], fill);
        // z and size stay in Ps2Float, because repeated console sums and products can round
        // differently from host ones. 20.3 and 1.0713 have no exact binary form, so a slip in the
        // arithmetic would build up over the updates.
        Ps2Float z = glf(20.3f), size = glf(50000.0f);
        const int32_t n10 = scaled_frame_count(ps, 10), n30 = scaled_frame_count(ps, 30);
        // The count starts at the fill's own life of 10, unscaled, while the fade-in slope below
        // uses the scaled n10. The two can differ when the frame scale is not 1.
        int32_t frames = 10, phase = 0, updates = 0;
        uint32_t seed = 0;
        while (true) {
            ASSERT_LT(updates, 200);
            particle_type13_update(ps, slot, seed);
            ++updates;
            z = z + glf(0.05f);
            size = size * glf(1.0713f);
            uint32_t alpha;
            bool released = false;
            if (phase == 0) {
                if (frames <= 1) {
                    phase = 1;
                    frames = n30;
                    alpha = 0x7F;
                } else {
                    --frames;
                    // With n10 = 10 the slope is 9.6: the first update leaves frames at 9 and
                    // gives int(9.6) + 32 = 41, and at frames 1 it is 86 + 32 = 118. If n10 is
                    // smaller than frames the product is negative, and the unsigned cast and later
                    // shift keep just its low byte.
                    alpha = uint32_t(formats::ps2_float_to_int((formats::ps2_int_to_float(n10) -
                                                                 formats::ps2_int_to_float(frames)) *
                                                                (glf(96.0f) / formats::ps2_int_to_float(n10)))) +
                            32;
                }
            } else if (frames <= 1) {
                released = true;
                alpha = 0;
            } else {
                --frames;
                // With n30 = 30 the alpha goes from int(29 * 127 / 30) = 122 down to 4 at frames
                // 1. The update after that releases the particle and does not draw it at 0.
                alpha = uint32_t(formats::ps2_float_to_int(formats::ps2_int_to_float(frames) *
                                                           (glf(127.0f) / formats::ps2_int_to_float(n30))));
            }
            const Particle& p = ps.particles[slot];
            if (released) {
                EXPECT_FALSE(particle_slot_live(ps, slot));
                break;
            }
            EXPECT_EQ(p.f32(24), z) << updates;
            EXPECT_EQ(p.f32(12), size) << updates;
            EXPECT_EQ(p.angle(), static_cast<uint8_t>(updates));
            EXPECT_EQ(p.colour(), (alpha << 24) | 0x808080u) << frame_scale << " " << updates;
            EXPECT_EQ(p.frames(), frames);
        }
        // The fade-in takes 9 counting updates and the one that switches phase. The fade-out takes
        // n30 - 1 counting updates and the one that releases.
        EXPECT_EQ(updates, 10 + n30);
        EXPECT_EQ(ps.killed_count, 1u);
    }
}

// ---- Type 18 ----------------------------------------------------------------

const std::array<Ps2Vec, 3> kGlBasis{Ps2Vec{glf(1), glf(0), glf(0), glf(0)}, Ps2Vec{glf(0), glf(2), glf(0), glf(0)},
                                     Ps2Vec{glf(0), glf(0), glf(-1), glf(0)}};

// The basis scales its axes by 1, 2 and -1, so the second draw is doubled and the third
// subtracted. Rows taken in the wrong order would give a different position.
TEST(Type18, SpawnDrawsInOrderAndPlacesAlongTheBasis) {
    ParticleSystem ps = gl_system(true);
    uint32_t seed = 31;
    const Ps2Vec at{glf(300), glf(400), glf(20), glf(5)};
    ASSERT_TRUE(particle_type18_spawn(ps, seed, at, kGlBasis));
    uint32_t m = 31;
    const float c = ps2_rand_float(m, glf(-0.1f), glf(0.1f)).to_host();
    const float d = ps2_rand_float(m, glf(-0.3f), glf(0.3f)).to_host();
    const float g = ps2_rand_float(m, glf(-0.3f), glf(0.3f)).to_host();
    const uint32_t s = rand_next(m);
    const Ps2Float size = ps2_rand_float(m, glf(27993.002f), glf(49980.0f));
    EXPECT_EQ(seed, m);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.texture(), 19);
    EXPECT_EQ(p.blend(), 72);
    // The colour starts with zero alpha although the alpha value at +36 is already 0.08. The
    // colour's alpha byte is written from that value by the updates.
    EXPECT_EQ(p.colour(), 0x00806040u);
    EXPECT_EQ(p.angle(), static_cast<uint8_t>(s));
    EXPECT_EQ(p.depth_window(), 68);
    EXPECT_EQ(p.frames(), 210);
    EXPECT_EQ(p.f32(12), size);
    EXPECT_EQ(glw(glh(p, 16)), glw(300.0f + c));
    EXPECT_EQ(glw(glh(p, 20)), glw(400.0f + 2.0f * d));
    EXPECT_EQ(glw(glh(p, 24)), glw(20.0f - g));
    EXPECT_EQ(p.u32(28), glw(5.0f));
    EXPECT_EQ(glh(p, 36), 0.08f);
    EXPECT_EQ(glh(p, 40), 0.0f);
    EXPECT_EQ(glh(p, 44), 1.0f);
    gl_fill_pool(ps);
    seed = 31;
    // Spawned again from the same seed into a full pool: it must fail and leave the seed at 31.
    EXPECT_FALSE(particle_type18_spawn(ps, seed, at, kGlBasis));
    EXPECT_EQ(seed, 31u);
}

// From 0.08 in steps of 0.013, alpha first passes 0.22 on update 11 (0.223) and is put back to
// 0.21. Sixteen steps down then leave 0.002 and the next goes below zero, 28 updates in all. The
// bounds at the end allow one either way for float rounding.
TEST(Type18, PulsesUpInElevenUpdatesAndDownToNothing) {
    ParticleSystem ps = gl_system();
    uint32_t seed = 31;
    particle_type18_spawn(ps, seed, {glf(300), glf(400), glf(20), glf(0)}, kGlBasis);
    float alpha = 0.08f, direction = 1.0f, phase = 0.0f, size = glh(ps.particles[0], 12), z = glh(ps.particles[0], 24);
    int updates = 0, turn = -1;
    while (particle_slot_live(ps, 0)) {
        ASSERT_LT(updates, 100);
        particle_type18_update(ps, 0, seed);
        ++updates;
        alpha = alpha + 0.013f * direction;
        // An alpha at or below zero ends the life before size, phase or height matter, so the
        // model leaves here without comparing them. The check after the loop confirms the release.
        if (!(alpha > 0)) break;
        if (alpha >= 0.22f) {
            // The step is undone with the old direction before the sign flips. In the other order
            // the subtraction would add a second step and push alpha further past the top.
            alpha = alpha - 0.013f * direction;
            direction = -direction;
            turn = updates;
        }
        size = size + 8190.0f;
        phase = phase + 0.012f;
        z = z - 0.02f;
        const Particle& p = ps.particles[0];
        EXPECT_EQ(glw(glh(p, 36)), glw(alpha));
        EXPECT_EQ(p.colour() >> 24, gl_byte(alpha * 255.0f));
        EXPECT_EQ(p.colour() & 0xFFFFFF, 0x806040u);
        EXPECT_EQ(glw(glh(p, 12)), glw(size));
        EXPECT_EQ(p.angle(), gl_byte(phase * 255.0f));
        EXPECT_EQ(glw(glh(p, 24)), glw(z));
    }
    EXPECT_EQ(turn, 11);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_GE(updates, 11 + 16);
    EXPECT_LE(updates, 11 + 18);
    // Its frames end it first when they are short.
    ParticleSystem short_lived = gl_system();
    particle_type18_spawn(short_lived, seed, {glf(300), glf(400), glf(20), glf(0)}, kGlBasis);
    // Three frames last two updates, and the third releases the particle long before its alpha
    // could run out.
    short_lived.particles[0].set_frames(3);
    for (int i = 0; i < 2; ++i) particle_type18_update(short_lived, 0, seed);
    EXPECT_TRUE(particle_slot_live(short_lived, 0));
    particle_type18_update(short_lived, 0, seed);
    EXPECT_FALSE(particle_slot_live(short_lived, 0));
}

// ---- Type 28 ----------------------------------------------------------------

TEST(Type28, SpawnDrawsInOrderWithAndWithoutTheFrame) {
    // The flag decides both the placing and the number of draws: with the frame set, velocity
    // comes from the frame's vectors and nothing is drawn for it, otherwise x and y take one draw
    // each. The final seed comparison therefore covers both paths.
    for (const uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
        ParticleSystem ps = gl_system(true);
        uint32_t seed = 4242;
        Type28Frame frame{flag, {glf(0), glf(1), glf(0)}, {glf(1), glf(0), glf(0)}, {glf(0), glf(0), glf(2)}};
        const Ps2Vec at{glf(300), glf(400), glf(20), glf(6)};
        const auto [ok, slot] = particle_type28_spawn(ps, seed, glf(0.004f), at, frame);
        ASSERT_TRUE(ok);
        uint32_t m = 4242;
        auto r = [&](float a, float b) { return ps2_rand_float(m, glf(a), glf(b)).to_host(); };
        // Declarators in one declaration are evaluated in order, so c is drawn before d. The same
        // must hold for each draw below, because every value depends on how many came before it.
        const float c = r(-0.03f, 0.03f), d = r(-0.03f, 0.03f);
        uint32_t red = (rand_next(m) & 0x7FFFFFFF) % 96;
        // The drawn red is the modulus for green, and green the modulus for blue, so a zero is
        // raised to 1 to keep the remainder defined. The chain also keeps green at or below red,
        // and blue below green.
        if (red == 0) red = 1;
        uint32_t green = ((rand_next(m) & 0x7FFFFFFF) % red) & 0x3F;
        if (green == 0) green = 1;
        const uint32_t blue = (rand_next(m) & 0x7FFFFFFF) % green;
        // The small constant keeps the starting alpha above zero even when the draw is exactly 0.
        const float alpha = r(0.0f, 0.022345601f) + 0.00001f;
        const Ps2Float size = ps2_rand_float(m, glf(10080.0f), glf(19950.0f));
        std::array<float, 3> v{}, o{};
        if (flag) {
            // The frame's first vector is +y and its second +x, so the two offsets swap axes. Its
            // third has length 2, which turns the fall of -0.0025 into -0.005, while the speed
            // argument 0.004 goes wholly along the first.
            o = {d, c, 0};
            v = {0, 0.004f, 2 * -0.0025f};
        } else {
            o = {c, d, 0};
            v[0] = r(-0.004f, 0.004f);
            v[1] = r(-0.004f, 0.004f);
            v[2] = -0.0025f;
        }
        EXPECT_EQ(seed, m);
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.texture(), 29);
        EXPECT_EQ(p.blend(), 72);
        // Offsets are added after the chained draws. Blue takes the smaller one from 48 up, so 47
        // becomes 158 but 48 becomes 111. No channel can exceed 238, so none carries into its
        // neighbour.
        EXPECT_EQ(p.colour(), (red + 0x8F) | (green + 0x8F) << 8 | (blue + (blue >= 48 ? 0x3F : 0x6F)) << 16);
        EXPECT_EQ(p.u16(8), 0x4400);
        EXPECT_EQ(p.frames(), 252);
        EXPECT_EQ(p.f32(12), size);
        EXPECT_EQ(glw(glh(p, 16)), glw(300.0f + o[0]));
        EXPECT_EQ(glw(glh(p, 20)), glw(400.0f + o[1]));
        EXPECT_EQ(glw(glh(p, 24)), glw(20.0f + o[2] - 0.05f));
        EXPECT_EQ(p.u32(28), glw(6.0f));
        EXPECT_EQ(glw(glh(p, 36)), glw(alpha));
        EXPECT_EQ(glh(p, 40), 0.0f);
        EXPECT_EQ(glh(p, 44), 1.0f);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(glw(glh(p, 48 + 4 * k)), glw(v[k])) << int{flag} << k;
    }
}

TEST(Type28, TooFaintDiesAtOnceAndAFadingOneSlows) {
    ParticleSystem ps = gl_system();
    uint32_t seed = 1;
    const Type28Frame frame{};
    particle_type28_spawn(ps, seed, glf(0.0f), {glf(300), glf(400), glf(20), glf(0)}, frame);
    // Start alpha + 0.007 at most 0.0244: released on the first update.
    ps.particles[0].set_f32(36, glf(0.0174f));
    particle_type28_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.killed_count, 1u);
    // A whole life against the rule written out here.
    particle_type28_spawn(ps, seed, glf(0.0f), {glf(300), glf(400), glf(20), glf(0)}, frame);
    // 0.02 is high enough to outlive the first update (0.027). It climbs to 0.118, turns on update
    // 15, falls to 0.027 in 13 full steps, then takes slow steps of 0.0014 to 0.0256 and 0.0242,
    // where it is released.
    ps.particles[0].set_f32(36, glf(0.02f));
    float alpha = 0.02f, direction = 1.0f, size = glh(ps.particles[0], 12);
    int updates = 0, slow = 0;
    while (particle_slot_live(ps, 0)) {
        ASSERT_LT(updates, 300);
        particle_type28_update(ps, 0, seed);
        ++updates;
        const float e = 0.007f * direction;
        // The full step applies while rising, or while fading above 0.03. At or below that a
        // fading glow loses a fifth as much per update, and its size grows here as well as in the
        // common line below.
        if (direction > 0 || alpha > 0.03f) {
            alpha = alpha + e;
        } else {
            size = size + 5460.0f;
            alpha = alpha + 0.2f * e;
            ++slow;
        }
        // Tested before the turn and before the common growth, so a released particle gets
        // neither. The limit is 0.0244, not zero.
        if (alpha <= 0.0244f) break;
        if (alpha >= 0.12f) {
            direction = -direction;
            alpha = alpha - e;
        }
        size = size + 5460.0f;
        EXPECT_EQ(glw(glh(ps.particles[0], 36)), glw(alpha)) << updates;
        EXPECT_EQ(glw(glh(ps.particles[0], 12)), glw(size)) << updates;
        EXPECT_EQ(ps.particles[0].colour() >> 24, gl_byte(alpha * 255.0f));
    }
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_GT(slow, 0);
}

// At exactly 0.12 the sparkle turns; its phase wraps past 1 back into [0, 1).
TEST(Type28, TurnsAtExactlyTheTopAndItsPhaseWraps) {
    ParticleSystem ps = gl_system();
    uint32_t seed = 1;
    particle_type28_spawn(ps, seed, glf(0.0f), {glf(300), glf(400), glf(20), glf(0)}, {});
    float start = 0.113f;
    while (start + 0.007f < 0.12f) start = std::nextafter(start, 1.0f);
    while (start + 0.007f > 0.12f) start = std::nextafter(start, 0.0f);
    // The two loops walk start one float at a time until the sum lands on the top. This assertion
    // makes sure it is exactly equal, since otherwise the test would not show that the limit
    // itself counts as a turn.
    ASSERT_EQ(start + 0.007f, 0.12f);
    ps.particles[0].set_f32(36, glf(start));
    // One phase step of 0.002 takes this to 1.0015, so the update has to wrap it to 0.0015, which
    // gives an angle byte of 0.
    ps.particles[0].set_f32(40, glf(0.9995f));
    particle_type28_update(ps, 0, seed);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(glh(p, 44), -1.0f);
    EXPECT_EQ(glw(glh(p, 36)), glw(0.12f - 0.007f));
    EXPECT_EQ(glw(glh(p, 40)), glw(0.9995f + 0.002f - 1.0f));
    EXPECT_EQ(p.angle(), gl_byte((0.9995f + 0.002f - 1.0f) * 255.0f));
    // Fading at exactly 0.03 it is already slow: a fifth of the step, and it grows twice.
    ps.particles[0].set_f32(36, glf(0.03f));
    const float size = glh(ps.particles[0], 12);
    particle_type28_update(ps, 0, seed);
    EXPECT_EQ(glw(glh(ps.particles[0], 36)), glw(0.03f + 0.2f * (0.007f * -1.0f)));
    EXPECT_EQ(glh(ps.particles[0], 12), size + 5460.0f + 5460.0f);
}

// ---- Type 14 ----------------------------------------------------------------

void gl_snapshot(ParticleSystem& ps, uint64_t moby, float x, float y, float z) {
    ParticleMobySnapshot s;
    s.position = {glf(x), glf(y), glf(z)};
    ps.moby_snapshots.insert_or_assign(moby, s);
}

// Writes a type 14 record by hand: spin at +32, the fade flag at +36 and the moby's key at +40.
// The key is the moby's index plus one, so key 5 follows moby 4. The position 1, 2, 3 is far from
// any moby used, which shows whether an update moved the particle.
uint32_t gl_pinned(ParticleSystem& ps, uint32_t key, uint32_t fade, uint8_t spin) {
    const auto [ok, slot] = particle_alloc(ps, 14);
    Particle& p = ps.particles[slot];
    p.set_u32(4, 0x80FFFFFFu);
    p.set_frames(6);
    p.set_vec3(16, {glf(1), glf(2), glf(3)});
    p.set_u8(32, spin);
    p.set_u32(36, fade);
    p.set_u32(40, key);
    return slot;
}

TEST(Type14, HeldInFrontOfItsMobyTowardTheViewer) {
    ParticleSystem ps = gl_system();
    gl_snapshot(ps, 4, 100, 200, 30);
    // The viewer is offset by (3, 4, 0), at distance 5, so the glow sits 0.01 along that line:
    // 100.006 and 200.008, with the height unchanged.
    ps.view_position = {glf(103), glf(204), glf(30)};
    const uint32_t slot = gl_pinned(ps, 5, 0, 9);
    uint32_t seed = 0;
    particle_type14_update(ps, slot, seed);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(glw(glh(p, 16)), glw(100.0f + 3.0f * (0.01f / 5.0f)));
    EXPECT_EQ(glw(glh(p, 20)), glw(200.0f + 4.0f * (0.01f / 5.0f)));
    EXPECT_EQ(glh(p, 24), 30.0f);
    EXPECT_EQ(p.angle(), 9);
    // On the moby itself when the viewer stands there.
    ps.view_position = {glf(100), glf(200), glf(30)};
    particle_type14_update(ps, slot, seed);
    EXPECT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{glf(100), glf(200), glf(30)}));
    // A moby gone from the table leaves it where it was, alive.
    ps.moby_snapshots.clear();
    // The viewer is moved as well, so a particle still being placed from an old position would be
    // seen to shift.
    ps.view_position = {glf(0), glf(0), glf(0)};
    particle_type14_update(ps, slot, seed);
    EXPECT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{glf(100), glf(200), glf(30)}));
    EXPECT_TRUE(particle_slot_live(ps, slot));
    EXPECT_EQ(p.colour(), 0x80FFFFFFu);
}

TEST(Type14, FadesOutWhenTold) {
    ParticleSystem ps = gl_system();
    gl_snapshot(ps, 4, 100, 200, 30);
    const uint32_t slot = gl_pinned(ps, 5, 1, 0);
    uint32_t seed = 0;
    // Alpha is 127 / 6 per frame left: 105 at five, 21 at one, and the sixth update releases. The
    // position stays at 1, 2, 3 although moby 4 has a snapshot, because a fading glow no longer
    // follows it.
    for (int left = 5; left >= 1; --left) {
        particle_type14_update(ps, slot, seed);
        EXPECT_EQ(ps.particles[slot].colour(), uint32_t(gl_byte(127.0f / 6.0f * float(left))) << 24 | 0xFFFFFFu);
        EXPECT_EQ(ps.particles[slot].vec3_at(16), (std::array<Ps2Float, 3>{glf(1), glf(2), glf(3)}));
    }
    particle_type14_update(ps, slot, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot));
}

// ---- Type 32 ----------------------------------------------------------------

TEST(Type32, SpawnTwoDrawsAndItsRecord) {
    ParticleSystem ps = gl_system(true);
    uint32_t seed = 8;
    ASSERT_TRUE(particle_type32_spawn(ps, seed, 6, {glf(1), glf(2), glf(3), glf(4)}));
    uint32_t m = 8;
    const Ps2Float phase = ps2_rand_float(m, glf(0), glf(1));
    // The range is a single value, so the result is known, but the draw still advances the seed
    // and must be replayed for the seeds to agree.
    ps2_rand_float(m, glf(50000), glf(50000));
    EXPECT_EQ(seed, m);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.texture(), 9);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x00FFFFFFu);
    EXPECT_EQ(p.angle(), gl_byte(phase.to_host() * 255.0f));
    EXPECT_EQ(p.depth_window(), 68);
    EXPECT_EQ(glh(p, 12), 50000.0f);
    // The link is stored as index plus one, 7 for moby 6, which leaves 0 free to mean no moby.
    EXPECT_EQ(p.u32(32), 7u);
    EXPECT_EQ(glh(p, 36), 0.0f);
    EXPECT_EQ(glh(p, 40), 0.016f);
    EXPECT_EQ(p.f32(44), phase);
    for (uint32_t k : {48u, 52u, 56u}) EXPECT_EQ(glh(p, k), 1.0f);
}

TEST(Type32, ReleasedWithoutItsMobysEntries) {
    const struct {
        const char* name;
        bool position, scale, other_scale;
        uint32_t key;
    } cases[] = {{"no scales at all", true, false, false, 7},
                 {"another moby's scale", true, false, true, 7},
                 {"no position", false, true, false, 7},
                 {"key 0", true, true, false, 0}};
    // Each case leaves out one thing the update needs. The last has both entries for moby 6 but a
    // key of 0, so the release there comes from the key alone.
    for (const auto& c : cases) {
        ParticleSystem ps = gl_system();
        uint32_t seed = 8;
        particle_type32_spawn(ps, seed, 6, {glf(1), glf(2), glf(3), glf(4)});
        ps.particles[0].set_u32(32, c.key);
        if (c.position) ps.moby_positions[6] = {glf(10), glf(20), glf(30)};
        if (c.scale) ps.moby_scales[6] = glf(0.5f);
        if (c.other_scale) ps.moby_scales[5] = glf(0.5f);
        particle_type32_update(ps, 0, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << c.name;
    }
}

// Alpha rises by 0.016 to 0.592 and first exceeds 0.6 on update 38 (0.608), where it is put back
// and the step reversed. After 70 updates it is near 0.08, so the particle is still live.
TEST(Type32, PulsesCoolsAndFollowsTheScale) {
    ParticleSystem ps = gl_system();
    uint32_t seed = 8;
    particle_type32_spawn(ps, seed, 6, {glf(1), glf(2), glf(3), glf(4)});
    ps.moby_positions[6] = {glf(10), glf(20), glf(30)};
    ps.moby_scales[6] = glf(0.25f);
    float alpha = 0, step = 0.016f, phase = glh(ps.particles[0], 44);
    std::array<float, 3> rgb{1, 1, 1};
    const std::array<float, 3> cool{0.0174f, 0.01446f, 0.0015f};
    int turned = 0;
    for (int n = 1; n <= 70; ++n) {
        particle_type32_update(ps, 0, seed);
        ASSERT_TRUE(particle_slot_live(ps, 0));
        alpha = alpha + step;
        if (alpha > 0.6f) {
            alpha = alpha - step;
            step = -step;
            turned = n;
        }
        // The channels cool at different rates and stop at 0. Red gets there on update 58 and
        // green on update 70, so the run is just long enough to test the floor on both.
        for (int k = 0; k < 3; ++k) rgb[k] = std::max(rgb[k] - cool[k], 0.0f);
        phase = phase + 0.0011f;
        if (phase > 1) phase = phase - 1;
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{glf(10), glf(20), glf(30)}));
        EXPECT_EQ(p.colour(), uint32_t(gl_byte(rgb[0] * 255)) | uint32_t(gl_byte(rgb[1] * 255)) << 8 |
                                  uint32_t(gl_byte(rgb[2] * 255)) << 16 | uint32_t(gl_byte(alpha * 255)) << 24)
            << n;
        EXPECT_EQ(p.angle(), gl_byte(phase * 255));
        // For a scale of 0.25 this is 800000. It is set from the scale on each update and does not
        // build up.
        EXPECT_EQ(glh(p, 12), 0.25f * 100000.0f * 30.0f + 50000.0f);
    }
    EXPECT_EQ(turned, 38);
    // Falling below 0 releases it.
    ps.particles[0].set_f32(36, glf(0.01f));
    ps.particles[0].set_f32(40, glf(-0.016f));
    particle_type32_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
}

// ---- Type 39 ----------------------------------------------------------------

TEST(Type39, AnimatesOnItsMobyUntilItsOwnerEndsIt) {
    ParticleSystem ps = gl_system(true);
    gl_snapshot(ps, 2, 100, 200, 30);
    const auto [ok, slot] = particle_alloc(ps, 39);
    ps.particles[slot].set_frames(1);
    ps.particles[slot].set_u32(36, 3);
    ps.particles[slot].set_i32(40, 0);
    uint32_t seed = 0;
    // The step runs 0 to 30 and starts over, two updates to a texture, so slots 40 to 54 show
    // twice and slot 55 once. Seventy updates cover two full rounds and part of a third.
    for (int n = 0; n < 70; ++n) {
        const int32_t step = ps.particles[slot].i32(40);
        particle_type39_update(ps, slot, seed);
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.texture(), 40 + step / 2) << n;
        EXPECT_EQ(glh(p, 12), 140000.0f);
        EXPECT_EQ(p.colour(), 0x20FFFF20u);
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(n + 1));
        EXPECT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{glf(100), glf(200), glf(30)}));
        EXPECT_EQ(p.i32(40), (n + 1) % 31);
        EXPECT_EQ(p.frames(), 1);  // never counted down
    }
    // The frame count acts as an on/off switch: 1 keeps the particle alive however long it runs,
    // and an owner ends it by writing 0.
    ps.particles[slot].set_frames(0);
    particle_type39_update(ps, slot, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot));
    // A table of 39 entries or fewer has no frames of it: slot 0.
    ParticleSystem small = gl_system(true, 39);
    const uint32_t s = particle_alloc(small, 39).second;
    small.particles[s].set_frames(1);
    small.particles[s].set_u32(36, 0);
    particle_type39_update(small, s, seed);
    EXPECT_EQ(small.particles[s].texture(), 0);
}

// ---- Type 55 ----------------------------------------------------------------

TEST(Type55, SpawnRecordOnTheJoint) {
    ParticleSystem ps = gl_system(true);
    // The arguments are the moby's index, the joint, the class id and the joint's position. The
    // index is stored plus one, 10 for moby 9, and both ends of the streak start on the same
    // point.
    ASSERT_TRUE(particle_type55_spawn(ps, 9, 1, 321, {1.0f, 2.0f, 3.0f}));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 3);
    EXPECT_EQ(p.texture(), 56);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x80808080u);
    EXPECT_EQ(p.depth_window(), 32);
    EXPECT_EQ(p.u32(12), 0x10808080u);
    EXPECT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{glf(1), glf(2), glf(3)}));
    EXPECT_EQ(p.vec3_at(32), (std::array<Ps2Float, 3>{glf(1), glf(2), glf(3)}));
    EXPECT_EQ(glh(p, 28), 0.05f);
    EXPECT_EQ(glh(p, 44), 0.01f);
    EXPECT_EQ(p.u32(48), 10u);
    EXPECT_EQ(p.u16(52), 1);
    EXPECT_EQ(p.u16(56), 321);
    EXPECT_EQ(glh(p, 60), 0.05f);
}

TEST(Type55, DrawnBackTowardWhereTheJointWas) {
    struct Case {
        const char* name;
        std::array<float, 3> moved_to;
    };
    // The cases cover the three ways the far end is placed: a move longer than the minimum length,
    // one shorter than it, and no move at all, which has no direction.
    const Case cases[] = {{"moved far", {1.0f, 2.5f, 3.0f}}, {"moved a little", {1.0f, 2.01f, 3.0f}},
                          {"still", {1.0f, 2.0f, 3.0f}}};
    for (const Case& c : cases) {
        ParticleSystem ps = gl_system();
        particle_type55_spawn(ps, 9, 0, 1, {1.0f, 2.0f, 3.0f});
        ps.joint_points.insert_or_assign({9, 0}, c.moved_to);
        uint32_t seed = 17;
        particle_type55_update(ps, 0, seed);
        uint32_t m = 17;
        // Both draws are made even for a joint that stood still, and in this order: the first
        // scales the 0.05 at +28 by a half to one, the second varies the length by up to 0.021.
        const float k = ps2_rand_float(m, glf(0.5f), glf(1.0f)).to_host();
        const float j = ps2_rand_float(m, glf(-0.021f), glf(0.021f)).to_host();
        EXPECT_EQ(seed, m);
        const Particle& p = ps.particles[0];
        for (int i = 0; i < 3; ++i) EXPECT_EQ(glh(p, 16 + 4 * i), c.moved_to[i]) << c.name;
        const float dy = 2.0f - c.moved_to[1];
        const float len = std::fabs(dy);
        // The streak runs from the new point back toward the old one, for at least 0.0625. A move
        // of 0.5 gives a length of 0.5 + j, while a move of 0.01 is stretched to 0.0625 + j. With
        // no move the end stays on the joint, which avoids dividing by zero.
        const float want_y = len == 0 ? c.moved_to[1] : c.moved_to[1] + dy * (std::max(len, 0.0625f) + j) / len;
        EXPECT_EQ(glw(glh(p, 36)), glw(want_y)) << c.name;
        EXPECT_EQ(glh(p, 32), 1.0f);
        EXPECT_EQ(glw(glh(p, 28)), glw(k * 0.05f));
    }
}

TEST(Type55, ReleasedWithoutItsJoint) {
    ParticleSystem ps = gl_system();
    particle_type55_spawn(ps, 9, 1, 1, {1.0f, 2.0f, 3.0f});
    // Only joint 0 of the same moby has a point, so the particle for joint 1 must be looked up by
    // moby and joint together. It is released before any draw, which the unchanged seed shows.
    ps.joint_points.insert_or_assign({9, 0}, std::array<float, 3>{1, 2, 3});
    uint32_t seed = 17;
    particle_type55_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(seed, 17u);
    EXPECT_EQ(ps.killed_count, 1u);
}

// Each joint once: the flags at +76 and +80 mark them; a block of 80 to 83
// bytes has only the first; counted in the game state, a full pool a failure.
TEST(Type55OnMoby, EachJointOnceAsItsBlockAllows) {
    struct Case {
        const char* name;
        size_t block;
        bool full;
        uint32_t streaks;
        uint64_t counted, failed;
    };
    // The second flag at +80 needs all four of its bytes, so 84 is the first size that allows two
    // joints and 83 still allows one. In a full pool both attempts are counted and both are also
    // counted as failed.
    const Case cases[] = {{"two joints", 84, false, 2, 2, 0},
                          {"one joint", 80, false, 1, 1, 0},
                          {"one joint, 83 bytes", 83, false, 1, 1, 0},
                          {"a full pool", 84, true, 0, 2, 2}};
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
        *level.particles = particle_system_new(std::nullopt, {});
        ParticleSystem& ps = *level.particles;
        if (c.full) gl_fill_pool(ps);
        MobyRecord& m = level.table.records[1];
        m.pvars.assign(c.block, 0);
        m.class_id = 77;
        m.position = {glf(5), glf(6), glf(7), glf(1)};
        ServicesContext ctx = level.context(1);
        const uint32_t seed = ctx.seed;
        // Compares addresses: the call returns a reference to the moby's own block, not to a copy.
        EXPECT_EQ(&spawn_particle_type55_on_moby(ctx, 1), &level.table.records[1].pvars) << c.name;
        EXPECT_EQ(ctx.seed, seed);
        const auto histogram = particle_type_histogram(ps);
        EXPECT_EQ(histogram[55], c.full ? 0u : c.streaks) << c.name;
        EXPECT_EQ(level.game.particle_types.counts[55], c.counted) << c.name;
        EXPECT_EQ(level.game.particle_types.failed, c.failed) << c.name;
        // The flag is set even when the pool was full, so a failed streak is not tried again on a
        // later call.
        EXPECT_EQ(m.pvars[76], 1) << c.name;
        // Smaller blocks end before or inside the second flag, so it is read only when it fits.
        if (c.block >= 84) {
            EXPECT_EQ(m.pvars[80], 1) << c.name;
        }
        if (!c.full) {
            const Particle& p = ps.particles[0];
            EXPECT_EQ(p.u32(48), 2u);
            EXPECT_EQ(p.u16(52), 0);
            EXPECT_EQ(p.u16(56), 77);
            // Without joint data the joint is the moby's position.
            EXPECT_EQ(p.vec3_at(16), (std::array<Ps2Float, 3>{glf(5), glf(6), glf(7)}));
        }
        // Called again: nothing more.
        spawn_particle_type55_on_moby(ctx, 1);
        // The flags set by the first call stop the second one altogether: neither the pool nor the
        // attempt count moves, including in the full-pool case.
        EXPECT_EQ(particle_type_histogram(ps)[55], histogram[55]) << c.name;
        EXPECT_EQ(level.game.particle_types.counts[55], c.counted) << c.name;
    }
}

// With no particle system both joints are still counted and flagged, but nothing is added to the
// failures, unlike a full pool.
TEST(Type55OnMoby, WithoutAParticleSystemCountedAndFlagged) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    level.table.records[1].pvars.assign(84, 0);
    ServicesContext ctx = level.context(1);
    ctx.particles = nullptr;
    spawn_particle_type55_on_moby(ctx, 1);
    EXPECT_EQ(level.game.particle_types.counts[55], 2u);
    EXPECT_EQ(level.game.particle_types.failed, 0u);
    EXPECT_EQ(level.table.records[1].pvars[80], 1);
}

TEST(Type55OnMobyDeathTest, AShortBlockStopsTheProgram) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    // 79 bytes cut the first flag, at +76 to +79, one byte short. The call must stop the program
    // there instead of writing past the block.
    level.table.records[1].pvars.assign(79, 0);
    ServicesContext ctx = level.context(1);
    EXPECT_DEATH(spawn_particle_type55_on_moby(ctx, 1), "");
}

// The pool's rows of the types built here hand their arguments on: the
// type-13 fill, and the spawns of types 2 (through the services wrapper).
TEST(ParticleRoutinesRows, TheTypeThirteenFillAndTheTypeTwoSpawn) {
    GameParticleRoutines rows;
    // Both records start out the same, so comparing them whole also covers any bytes that the fill
    // leaves alone.
    Particle a, b;
    Type13Fill fill;
    fill.q = glw(9.0f);
    fill.size = glf(1.5f);
    fill.spin = glf(3.0f);
    rows.particle_record_fill13(a, fill);
    particle_type13_fill(b, fill);
    EXPECT_EQ(a, b);
    // Two identical pools with equal seeds, one driven through the forwarding object and the other
    // directly. Equal records and equal seeds afterwards show that the arguments arrive unchanged
    // and in order.
    ParticleSystem p1 = gl_system(true), p2 = gl_system(true);
    uint32_t s1 = 3, s2 = 3;
    EXPECT_TRUE(rows.particle_type02_spawn(p1, s1, glow_params(2, 3, 4, 5)).first);
    EXPECT_TRUE(particle_type02_spawn(p2, s2, glow_params(2, 3, 4, 5)).first);
    EXPECT_EQ(p1.particles[0], p2.particles[0]);
    EXPECT_EQ(s1, s2);
    GameCreatureNeighbours neighbours;
    const Ps2Vec at{glf(300), glf(400), glf(20), glf(5)};
    EXPECT_TRUE(neighbours.particle_type18_spawn(p1, s1, at, kGlBasis));
    EXPECT_TRUE(particle_type18_spawn(p2, s2, at, kGlBasis));
    // Slot 1, because slot 0 of both pools still holds the type 2 glow. The seeds also carry on
    // from that spawn, so the two sides have to agree on both steps.
    EXPECT_EQ(p1.particles[1], p2.particles[1]);
    EXPECT_EQ(s1, s2);
}

}  // namespace
}  // namespace qz::game
