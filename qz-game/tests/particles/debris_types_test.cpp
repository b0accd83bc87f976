// The debris types 12 (the path puff and its path step), 15 (the explosion
// spark), 16 (the falling chunk) and 25 / 65 (the drips): their records,
// draws and whole lives, the path step against a plain model written here,
// and the edge cases of their ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type12.hpp"
#include "qz-game/src/particles/type15.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// These three helpers cross between host floats and the Ps2Float of the game code. dbh takes a
// byte offset into the record, not a field index.
Ps2Float dbf(float v) { return Ps2Float::from_host(v); }
float dbh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN match itself, where a plain float
// comparison would do neither.
uint32_t dbw(float v) { return std::bit_cast<uint32_t>(v); }

// The table gives texture index i the slot byte i + 1, so an expected texture of 13 means index
// 12, and 0 is left to mean no texture. Without the table a test has no texture slots to look up,
// which suits those that check motion and lifetime alone.
ParticleSystem db_system(bool textures = false) {
    std::optional<formats::FxTextureSlots> table;
    if (textures) {
        table.emplace();
        table->base = 500;
        for (uint32_t i = 0; i < 90; ++i) {
            table->addresses.push_back(500 + i);
            table->slots.push_back(static_cast<uint8_t>(i + 1));  // index i at slot byte i + 1
        }
    }
    ParticleSystem ps = particle_system_new(table, {});
    // The filler byte is not zero, so a field that a spawn must clear, such as byte 1 of a type 12
    // record, cannot pass by having been zero beforehand.
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// Allocates until the allocator reports failure, which leaves no free slot. The next spawn on this
// system then has to take its failure path.
void db_fill_pool(ParticleSystem& ps) {
    while (particle_alloc(ps, 99).first) {
    }
}

// ---- The path step against a plain model --------------------------------

bool model_path_step(ParticlePath& r, uint8_t level) {
    // In every branch below, h is the length covered by the easing and e the distance left, so e =
    // e0 - h. The length h also becomes the new speed. The sums keep a fixed order because the
    // results are compared bit for bit, and adding floats in another order can change the last
    // bit.
    const float e0 = r.distance;
    const float g = std::sqrt(r.vz * r.vz + (r.vy * r.vy + r.vx * r.vx));
    const float ease = 0.013333335f;
    float e = e0, h;
    // Either there is no distance left, or its sign is against the motion. The speed loses
    // whatever exceeds the ease: 0.02 gives l = 0.013333335 - 0.02 = -0.006666665, so h =
    // 0.006666665. A speed at or below the ease gives l = 0 and the path stops.
    if (e0 == 0.0f || g * e0 < 0.0f) {
        float l = (g < ease ? g : ease) - g;
        e = e0 + l;
        h = -l;
    } else {
        // This is the braking distance from speed g at a constant slowing of ease per step, g * g
        // / (2 * ease). For g = 0.02 it is 0.015, so with 0.01 left the path has to brake now.
        float l = g * g / ease * 0.5f;
        float m = std::fabs(e0);
        if (l > m) {
            // The higher cap applies once the braking distance reaches the speed plus the distance
            // left. With g = 0.05 and m = 0.04 the braking distance is 0.09375, which is not below
            // 0.09, so the cap is 0.014666669.
            float cap = (l < std::fabs(g) + m) ? ease : 0.014666669f;
            float clamped = g;
            if (clamped < -cap) clamped = -cap;
            if (clamped > cap) clamped = cap;
            l = clamped - g;
            // If the reduced speed would reach or pass the end, the step takes exactly what is
            // left and sets the distance to 0, so it cannot overshoot.
            if (m <= std::fabs(l)) {
                h = e0;
                e = 0.0f;
            } else {
                e = e0 + l;
                h = -l;
            }
        } else if (m <= std::fabs(g)) {
            // There is no need to brake, but a full step would reach or pass the end, so the step
            // is shortened to the distance left.
            h = e0;
            e = 0.0f;
        } else {
            e = e0 - g;
            h = g;
        }
    }
    // The new values go into a copy because the position and all three velocities must be worked
    // out from the old record.
    ParticlePath out = r;
    // The position moves by the old velocity; the eased one takes effect on the next step. The
    // extra rise in z is added to the position alone, so it does not build up in vz or count
    // towards the speed.
    out.x = r.x + r.vx;
    out.y = r.y + r.vy;
    out.z = r.z + (r.vz + 0.016666668f);
    out.distance = e;
    // Dividing by g and multiplying by h keeps the direction and changes the length. A path at
    // rest has no direction, and the test for zero avoids 0 / 0, which would put NaN into the
    // velocity.
    out.vx = g == 0.0f ? 0.0f : r.vx / g * h;
    out.vy = g == 0.0f ? 0.0f : r.vy / g * h;
    out.vz = g == 0.0f ? 0.0f : r.vz / g * h;
    // At full frames the ratio is 1 and the factor is big; as the frames run out it moves towards
    // base, so the puff grows. With 10 of 20 frames and no flags it is 0.5 * (0.25 - 1.25) + 1.25
    // = 0.75, a size of 157500. The level enlarges the final size, not the first one, and the
    // frame count used is the one before this step's countdown.
    float big = (r.flags & 1) ? 1.0f : 0.25f;
    float base = (r.flags & 1) ? 3.0f : 1.25f;
    if (r.flags & 4) base = base * (1.0f + float(level) * 0.5f);
    out.size = ((float(r.frames) / float(r.total)) * (big - base) + base) * 210000.0f;
    // The record is stored before the checks that end the path, so a step that returns false has
    // still moved it and updated its size and velocity.
    r = out;
    bool inside = true;
    // The comparisons are written so that a NaN coordinate fails them and counts as outside.
    for (float v : {r.x, r.y, r.z}) inside = inside && v >= 2.0f && v <= 1021.0f;
    // Returning before the countdown leaves frames untouched outside the box, and keeps a count of
    // 0 from going to -1.
    if (!inside || r.frames == 0) return false;
    r.frames = int16_t(r.frames - 1);
    if (r.frames == 0) return false;
    // A path that has all but arrived ages at double speed; a negative distance counts too. This
    // second decrement can bring the count to 0 while the step still returns true, as from 2, and
    // the step after that returns false.
    if (r.distance < 0.01f) r.frames = int16_t(r.frames - 1);
    return true;
}

// Flags and total are not compared: the model copies them through unchanged.
bool same_path(const ParticlePath& a, const ParticlePath& b) {
    return dbw(a.x) == dbw(b.x) && dbw(a.y) == dbw(b.y) && dbw(a.z) == dbw(b.z) && dbw(a.vx) == dbw(b.vx) &&
           dbw(a.vy) == dbw(b.vy) && dbw(a.vz) == dbw(b.vz) && dbw(a.distance) == dbw(b.distance) &&
           dbw(a.size) == dbw(b.size) && a.frames == b.frames;
}

TEST(ParticlePathStep, MatchesThePlainModelOverRandomPaths) {
    uint32_t seed = 12345;
    // The seed is captured by reference and starts from a constant, so the sequence is the same on
    // each run and the index printed on a failure is enough to find the case again.
    auto u = [&](float lo, float hi) { return ps2_rand_float(seed, dbf(lo), dbf(hi)).to_host(); };
    for (int i = 0; i < 20000; ++i) {
        // A braced list evaluates its entries from left to right, so the order of the draws is
        // fixed. The positions reach past both sides of the box, frames may be 0, i & 7 runs
        // through all combinations of the three low flag bits, and the total starts at 1 because
        // the size divides by it.
        ParticlePath r{u(0.0f, 1030.0f), u(0.0f, 1030.0f), u(0.0f, 1030.0f), u(-0.05f, 0.05f), u(-0.05f, 0.05f),
                       u(-0.05f, 0.05f), u(-0.5f, 0.5f), 0.0f,
                       static_cast<int16_t>(rand_field15(rand_next(seed)) % 40), static_cast<uint8_t>(i & 7),
                       static_cast<uint8_t>(1 + rand_field15(rand_next(seed)) % 60)};
        // Random draws would seldom land on exactly zero, so the zero distance and the zero speed
        // are forced. The small distances set last reach the branches near the end of a path, and
        // they win where i is divisible by both 5 and 11.
        if (i % 5 == 0) r.distance = 0.0f;
        if (i % 7 == 0) r.vx = r.vy = r.vz = 0.0f;
        if (i % 11 == 0) r.distance = u(0.0f, 0.004f);
        const uint8_t level = static_cast<uint8_t>(i % 4);
        ParticlePath a = r, b = r;
        const bool ra = particle_path_step(a, level), rb = model_path_step(b, level);
        ASSERT_EQ(ra, rb) << i;
        ASSERT_TRUE(same_path(a, b)) << i;
    }
}

// The types' own figures, one case per branch.
TEST(ParticlePathStep, EachBranchOfTheSpeedEasing) {
    struct Case {
        const char* name;
        float vx, distance;
        float want_vx, want_distance;
    };
    const Case cases[] = {
        // e = 0: the speed is cut to the ease, the distance goes negative by the cut.
        {"no distance", 0.02f, 0.0f, 0.006666665f, -0.006666665f},
        // e < 0: g e < 0, the same cut (none below the ease: the path stops).
        {"behind the end", 0.005f, -0.5f, 0.0f, -0.5f},
        // l = g^2 / ease / 2 > m: braking by the cut while m > |l| ...
        {"braking", 0.02f, 0.01f, 0.006666665f, 0.003333335f},
        // ... and onto the end once m <= |l|.
        {"onto the end", 0.02f, 0.005f, 0.005f, 0.0f},
        // l at least |g| + m: the higher cap.
        {"braking at the higher cap", 0.05f, 0.04f, 0.035333331f, 0.004666669f},
        // l <= m <= |g|: the last step covers the distance.
        {"last step", 0.001f, 0.001f, 0.001f, 0.0f},
        {"cruise", 0.001f, 0.5f, 0.001f, 0.499f},
    };
    for (const Case& c : cases) {
        // The motion is along x alone, so the speed is vx itself and the expected figures can be
        // checked by hand. The position is far from the box and the frames are plenty, so the step
        // returns true.
        ParticlePath r{500, 500, 500, c.vx, 0, 0, c.distance, 0, 10, 0, 20};
        ParticlePath m = r;
        ASSERT_TRUE(particle_path_step(r, 0)) << c.name;
        model_path_step(m, 0);
        EXPECT_TRUE(same_path(r, m)) << c.name;
        // The expected figures are rounded decimals, hence the tolerance; the exact check is the
        // bitwise comparison with the model above.
        EXPECT_NEAR(r.vx, c.want_vx, 2e-7f) << c.name;
        EXPECT_NEAR(r.distance, c.want_distance, 2e-7f) << c.name;
        // The move uses the velocity from before the easing, so the expected position takes c.vx
        // and not c.want_vx. In z there is only the constant rise.
        EXPECT_FLOAT_EQ(r.x, 500.0f + c.vx) << c.name;
        EXPECT_FLOAT_EQ(r.z, 500.0f + 0.016666668f) << c.name;
    }
}

TEST(ParticlePathStep, SizeFramesAndTheWorldBox) {
    // Size: ((frames / total) (A - t) + t) 210000; bit 2 scales t with the level.
    ParticlePath r{500, 500, 500, 0, 0, 0, 1.0f, 0, 10, 0, 20};
    // Flag bit 2 is clear, so level 3 must leave the size alone: 0.75 * 210000 = 157500.
    particle_path_step(r, 3);
    EXPECT_FLOAT_EQ(r.size, (0.5f * (0.25f - 1.25f) + 1.25f) * 210000.0f);
    // Flags 5 set bits 0 and 2. Level 2 turns the base 3 into 3 * (1 + 2 * 0.5) = 6, and at half
    // the frames the factor is 0.5 * (1 - 6) + 6 = 3.5.
    r = {500, 500, 500, 0, 0, 0, 1.0f, 0, 10, 5, 20};
    particle_path_step(r, 2);
    EXPECT_FLOAT_EQ(r.size, (0.5f * (1.0f - 6.0f) + 6.0f) * 210000.0f);
    // Frames: one off, two when the distance left is under 0.01, false at 0.
    r = {500, 500, 500, 0, 0, 0, 1.0f, 0, 10, 0, 20};
    EXPECT_TRUE(particle_path_step(r, 0));
    EXPECT_EQ(r.frames, 9);
    r = {500, 500, 500, 0, 0, 0, 0.005f, 0, 10, 0, 20};
    // A little speed keeps the path moving without arriving: the distance goes from 0.005 to
    // 0.0049, still under 0.01, so two frames go and 10 becomes 8.
    r.vx = 0.0001f;
    EXPECT_TRUE(particle_path_step(r, 0));
    EXPECT_EQ(r.frames, 8);
    r = {500, 500, 500, 0, 0, 0, 1.0f, 0, 1, 0, 20};
    EXPECT_FALSE(particle_path_step(r, 0));
    EXPECT_EQ(r.frames, 0);
    r = {500, 500, 500, 0, 0, 0, 1.0f, 0, 0, 0, 20};
    EXPECT_FALSE(particle_path_step(r, 0));
    // The box [2, 1021] on each axis, NaN outside.
    for (const std::array<float, 3> at : {std::array<float, 3>{1.99f, 500, 500}, {500, 1021.5f, 500},
                                          {500, 500, 1021.0f}, {500, std::nanf(""), 500}}) {
        // The z of 1021.0 starts on the limit and is carried over it by the constant rise, which
        // shows that the box is tested on the new position. The frame count stays at 10 because
        // the box is checked before the countdown.
        r = {at[0], at[1], at[2], 0, 0, 0, 1.0f, 0, 10, 0, 20};
        EXPECT_FALSE(particle_path_step(r, 0)) << at[0] << " " << at[1] << " " << at[2];
        EXPECT_EQ(r.frames, 10);
    }
    // Both limits are inclusive. With no velocity, x and y stay exactly on them.
    r = {2.0f, 1021.0f, 500, 0, 0, 0, 1.0f, 0, 10, 0, 20};
    EXPECT_TRUE(particle_path_step(r, 0));
}

// ---- Type 12 ------------------------------------------------------------

const Ps2Vec kDbAt{dbf(300.0f), dbf(400.0f), dbf(20.0f), dbf(3.0f)};
// The w parts are data, not motion: type 12 stores both as they come, and type 25 reads the
// velocity's w as the drip's own gravity.
const Ps2Vec kDbVel{dbf(0.05f), dbf(-0.03f), dbf(0.01f), dbf(0.5f)};

TEST(Type12, SpawnRecordAndResultForEachFlagSet) {
    struct Case {
        uint8_t flags, level;
        uint8_t texture, blend;
        int16_t frames;
        uint32_t c0, birth, death;
        float size;
    };
    // The fractions test truncation: 24.9 frames become 24, and a spin of -2.7 becomes -2. The
    // texture offset 3 moves index 12 to 15, which is slot byte 16; with flag 1 the index is 24
    // and the offset is not added.
    const Type12Params params{24.9f, 0.5f, 0.25f, 3, -2.7f, 77};
    const Case cases[] = {
        {0, 0, 12 + 1 + 3, 68, 24, 0x20202080u, rgba_lerp_ps2(dbf(0.5f), 0x20202080u, 0x20208080u),
         rgba_lerp_ps2(dbf(0.25f), 0x1820C0C0u, 0x182080C0u), 52500.0f},
        {1, 0, 24 + 1, 72, 24, 0x08002040u, rgba_lerp_ps2(dbf(0.5f), 0x08002040u, 0x08004040u),
         rgba_lerp_ps2(dbf(0.25f), 0x10004040u, 0x10002040u), 210000.0f},
        // Bit 2 with a level: frames (24 (3 + 2)) / 2 = 60, texture 8 further.
        {4, 3, 12 + 1 + 3 + 8, 68, 60, 0x20202080u, 0, 0, 52500.0f},
        // Bit 2 at level 0: frames 24, no texture shift.
        {4, 0, 12 + 1 + 3, 68, 24, 0x20202080u, 0, 0, 52500.0f},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = db_system(true);
        uint32_t seed = 9;
        Type12Result r;
        particle_type12_spawn(r, ps, 1.5f, kDbAt, kDbVel, c.flags, c.level, params);
        ASSERT_EQ(r.spawned, 1);
        EXPECT_EQ(seed, 9u);
        const Particle& p = ps.particles[r.slot];
        EXPECT_EQ(p.type(), 12);
        EXPECT_EQ(p.u8(1), 0);
        EXPECT_EQ(p.texture(), c.texture) << int{c.flags};
        EXPECT_EQ(p.blend(), c.blend);
        EXPECT_EQ(p.colour(), c.c0);
        EXPECT_EQ(p.angle(), 77);
        EXPECT_EQ(p.depth_window(), 68);
        EXPECT_EQ(p.frames(), c.frames);
        // The first size is what the path step gives at full frames: 0.25 * 210000 = 52500, or 1.0
        // * 210000 with flag 1.
        EXPECT_FLOAT_EQ(dbh(p, 12), c.size);
        EXPECT_EQ(p.vec4_at(16), kDbAt);
        EXPECT_EQ(p.vec4_at(32), kDbVel);
        EXPECT_FLOAT_EQ(dbh(p, 48), 1.5f);
        // A birth colour of 0 in the table marks a row that is about frames and texture, so both
        // blended colours are skipped there.
        if (c.birth != 0) {
            EXPECT_EQ(p.u32(52), c.birth);
            EXPECT_EQ(p.u32(56), c.death);
        }
        EXPECT_EQ(p.u8(61), static_cast<uint8_t>(c.frames));
        EXPECT_EQ(p.u8(62), 0xFE);  // -2.7 toward zero
        EXPECT_EQ(p.u8(63), c.flags);
        // The returned path repeats the record's motion as plain floats, with the total equal to
        // the starting frames. The update test relies on this when it starts its model from
        // r.path.
        EXPECT_EQ(r.path, (ParticlePath{300, 400, 20, 0.05f, -0.03f, 0.01f, 1.5f, c.size, c.frames, c.flags,
                                        static_cast<uint8_t>(c.frames)}));
    }
    // A negative texture offset has no frame: slot 0.
    ParticleSystem ps = db_system(true);
    Type12Result r;
    particle_type12_spawn(r, ps, 1.0f, kDbAt, kDbVel, 0, 0, {10, 0, 0, -1, 0, 0});
    EXPECT_EQ(ps.particles[r.slot].texture(), 0);
}

TEST(Type12, AFailedSpawnWritesOnlyTheFirstByte) {
    ParticleSystem ps = db_system();
    db_fill_pool(ps);
    Type12Result r;
    // These values are planted to show that a failed spawn leaves the slot and the path as they
    // were. A caller must therefore test spawned before reading either of them.
    r.spawned = 7;
    r.slot = 1234;
    r.path.size = 5.0f;
    particle_type12_spawn(r, ps, 1.0f, kDbAt, kDbVel, 0, 0, {10, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.spawned, 0);
    EXPECT_EQ(r.slot, 1234u);
    EXPECT_EQ(r.path.size, 5.0f);
    EXPECT_EQ(ps.pool_full_count, 1u);
}

TEST(Type12, UpdateStepsThePathBlendsTheColourAndEnds) {
    ParticleSystem ps = db_system();
    // The update takes the level from hero_flag, which is why the model below is stepped with
    // level 2 although the spawn was given level 0.
    ps.hero_flag = 2;
    Type12Result r;
    // An angle of 250 with a spin of 3 makes the byte wrap early: 253 after one update, then 256,
    // which is 0.
    particle_type12_spawn(r, ps, 0.3f, kDbAt, kDbVel, 4, 0, {20, 0, 1, 0, 3, 250});
    ParticlePath model = r.path;
    uint32_t seed = 1;
    const uint32_t birth = ps.particles[r.slot].u32(52), death = ps.particles[r.slot].u32(56);
    for (int n = 0;; ++n) {
        // Twenty frames, at least one of them used per step, must end well before 40 updates; the
        // check stops the loop if the puff does not die.
        ASSERT_LT(n, 40);
        // The colour is worked out from the frame count before the step, so it is saved before the
        // model counts down.
        const int16_t d = model.frames;
        const bool alive = model_path_step(model, 2);
        particle_type12_update(ps, static_cast<uint32_t>(r.slot), seed);
        const Particle& p = ps.particles[r.slot];
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(250 + 3 * (n + 1)));
        EXPECT_EQ(dbw(dbh(p, 16)), dbw(model.x));
        EXPECT_EQ(dbw(dbh(p, 24)), dbw(model.z));
        EXPECT_EQ(dbw(dbh(p, 36)), dbw(model.vy));
        EXPECT_EQ(dbw(dbh(p, 48)), dbw(model.distance));
        EXPECT_EQ(dbw(dbh(p, 12)), dbw(model.size));
        EXPECT_EQ(p.frames(), model.frames);
        EXPECT_EQ(p.u32(28), kDbAt.w.bits);
        // The ratio is 1 on the first update, which gives the birth colour, and falls towards the
        // death colour.
        uint32_t colour = rgba_lerp_ps2(dbf(float(d) / 20.0f), death, birth);
        // The mask keeps the three colour bytes and clears the alpha, so this second blend fades
        // the alpha alone. For counts of 11 to 14 the ratio is above 1, and rgba_lerp_ps2 decides
        // what that gives.
        if (d < 15) colour = rgba_lerp_ps2(dbf(float(d) / 10.0f), colour & 0xFFFFFFu, colour);
        EXPECT_EQ(p.colour(), colour) << n;
        if (!alive) {
            EXPECT_FALSE(particle_slot_live(ps, static_cast<uint32_t>(r.slot)));
            EXPECT_EQ(ps.killed_count, 1u);
            EXPECT_GT(n, 5);
            break;
        }
        EXPECT_TRUE(particle_slot_live(ps, static_cast<uint32_t>(r.slot)));
    }
    EXPECT_EQ(seed, 1u);
}

// ---- Type 16 ------------------------------------------------------------

Type16Words chunk_words(float z, float vz, int16_t frames, int16_t kind) {
    // Words 0 to 3 are the position with its w, 4 to 6 the velocity, 8 the size, 9 and 10 the
    // first and last colours, 11 the frames and 12 the kind. Word 7 stays 0. A kind of -1 widens
    // to all ones and is read back from the record as a 16-bit -1.
    Type16Words w{};
    w[0] = dbw(300.0f);
    w[1] = dbw(400.0f);
    w[2] = dbw(z);
    w[3] = 0xABCD;
    w[4] = dbw(0.01f);
    w[5] = dbw(-0.02f);
    w[6] = dbw(vz);
    w[8] = dbw(60000.0f);
    w[9] = 0x80402010u;
    w[10] = 0x00102030u;
    w[11] = static_cast<uint32_t>(frames);
    w[12] = static_cast<uint32_t>(kind);
    return w;
}

TEST(Type16, SpawnRecordOneStepAndTheKindsTexture) {
    // Kinds 0, 1 and 2 have their own textures, at indices 16 to 18; the other two values tried, 3
    // and -1, take the texture of kind 0.
    const struct {
        int16_t kind;
        uint8_t texture;
    } cases[] = {{0, 17}, {1, 18}, {2, 19}, {3, 17}, {-1, 17}};
    for (const auto& c : cases) {
        ParticleSystem ps = db_system(true);
        uint32_t seed = 77;
        ASSERT_TRUE(particle_type16_spawn(ps, seed, chunk_words(30.0f, 0.1f, 50, c.kind)));
        // The spawn makes a single draw, and its low byte is the angle.
        EXPECT_EQ(seed, rand_step(77));
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.texture(), c.texture) << c.kind;
        EXPECT_EQ(p.blend(), 68);
        EXPECT_EQ(p.colour(), 0x80402010u);
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(rand_step(77)));
        EXPECT_EQ(p.depth_window(), 68);
        EXPECT_EQ(p.frames(), 50);
        EXPECT_FLOAT_EQ(dbh(p, 12), 60000.0f);
        EXPECT_FLOAT_EQ(dbh(p, 24), 30.0f);
        EXPECT_EQ(p.u32(28), 0xABCDu);
        EXPECT_FLOAT_EQ(dbh(p, 36), -0.02f);
        EXPECT_FLOAT_EQ(dbh(p, 40), 0.1f);
        // The chunk's floor is stored as its starting z less 0.5. Falling below it ends the chunk,
        // as the dust puff test shows.
        EXPECT_FLOAT_EQ(dbh(p, 44), 29.5f);
        // The first and last colours, the life and the starting size are kept apart from the live
        // fields, because the update recomputes the live ones from them.
        EXPECT_EQ(p.u32(48), 0x80402010u);
        EXPECT_EQ(p.u32(52), 0x00102030u);
        EXPECT_EQ(p.i16(56), 50);
        EXPECT_EQ(p.i16(58), c.kind);
        EXPECT_FLOAT_EQ(dbh(p, 60), 60000.0f);
    }
    ParticleSystem ps = db_system();
    db_fill_pool(ps);
    uint32_t seed = 77;
    // With the pool full the spawn must fail before it draws, or the random sequence would shift
    // for whatever draws next.
    EXPECT_FALSE(particle_type16_spawn(ps, seed, chunk_words(30.0f, 0.1f, 50, 0)));
    EXPECT_EQ(seed, 77u);
}

TEST(Type16, FallsFadesAndTheGravitiesOfItsKinds) {
    const float gravity[4] = {4.8f, 24.5f, 9.8f, -0.24f};
    for (int16_t kind = 0; kind < 4; ++kind) {
        ParticleSystem ps = db_system();
        // The viewer is about 500 units from the chunk, so the fade near the viewer does not touch
        // the colour checked here.
        ps.view_position = {dbf(0), dbf(0), dbf(0)};
        uint32_t seed = 3;
        particle_type16_spawn(ps, seed, chunk_words(30.0f, 0.1f, 50, kind));
        const float s = ps.step_squared.to_host();
        particle_type16_update(ps, 0, seed);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.frames(), 49);
        EXPECT_FLOAT_EQ(dbh(p, 16), 300.01f);
        EXPECT_FLOAT_EQ(dbh(p, 24), 30.1f);
        // The position has moved by the old velocity, 30.0 to 30.1, and gravity acts on the
        // velocity afterwards. The negative gravity of kind 3 makes it rise.
        EXPECT_EQ(dbw(dbh(p, 40)), dbw(0.1f - gravity[kind] * s)) << kind;
        // Unlike the path puff, the chunk blends with the count after the countdown, 49 of 50.
        const uint32_t want = rgba_lerp_ps2(dbf(49.0f / 50.0f), 0x00102030u, 0x80402010u);
        EXPECT_EQ(p.colour(), want);
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(static_cast<uint8_t>(rand_step(3)) + 1));
    }
}

TEST(Type16, NearTheViewerItFadesAndWithinFourItVanishes) {
    const struct {
        float distance;
        bool live;
        int32_t alpha_of_64;  // the alpha byte when the base alpha is 64, -1 released
    } cases[] = {{3.99f, false, -1}, {4.0f, true, 0}, {6.0f, true, 32}, {7.99f, true, 63}, {8.0f, true, 64}, {8.5f, true, 64}};
    // The alpha scales with (distance - 4) / 4 between 4 and 8 and is truncated: at 6 it is 64 *
    // 0.5 = 32, and at 7.99 it is 63.84, so 63.
    for (const auto& c : cases) {
        ParticleSystem ps = db_system();
        uint32_t seed = 3;
        Type16Words w = chunk_words(30.0f, 0.0f, 50, 0);
        // Equal first and last colours keep the blend over time out of the result, which leaves
        // the distance as the one influence on the alpha.
        w[9] = w[10] = 0x40FFFFFFu;
        particle_type16_spawn(ps, seed, w);
        // The distance is taken before the chunk moves. Its own step of 0.01 in x would otherwise
        // bring the row at 4.0 inside the limit and release it.
        ps.view_position = {dbf(300.0f + c.distance), dbf(400.0f), dbf(30.0f)};
        particle_type16_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 0), c.live) << c.distance;
        if (c.live) {
            EXPECT_EQ(ps.particles[0].colour() >> 24, static_cast<uint32_t>(c.alpha_of_64)) << c.distance;
        } else {
            EXPECT_EQ(ps.killed_count, 1u);
        }
    }
}

TEST(Type16, TheLastFramesFadeAndAKindThreePuffAgesTwiceUnderLoad) {
    // With c = 6 frames at least the old count, A = t A / c.
    ParticleSystem ps = db_system();
    ps.view_position = {dbf(0), dbf(0), dbf(0)};
    uint32_t seed = 3;
    Type16Words w = chunk_words(30.0f, 0.0f, 5, 3);
    w[9] = w[10] = 0x60FFFFFFu;
    particle_type16_spawn(ps, seed, w);
    particle_type16_update(ps, 0, seed);
    EXPECT_EQ(ps.particles[0].frames(), 4);
    const uint32_t faded = rgba_lerp_ps2(dbf(4.0f / 5.0f), 0x60FFFFFFu, 0x60FFFFFFu) >> 24;
    // The division is done on integers after the colour blend: a blended alpha of 96 gives 4 * 96
    // / 6 = 64.
    EXPECT_EQ(ps.particles[0].colour() >> 24, 4u * faded / 6u);
    EXPECT_GT(dbh(ps.particles[0], 40), 0.0f);  // a puff rises
    // A load of 0.96 costs the puff two frames, 4 to 2, while 0.95 costs one, 2 to 1, so the
    // threshold is not below 0.95. The last update takes the count to 0 and releases the slot.
    ps.frame_load[0] = dbf(0.96f);
    particle_type16_update(ps, 0, seed);
    EXPECT_EQ(ps.particles[0].frames(), 2);
    ps.frame_load[0] = dbf(0.95f);
    particle_type16_update(ps, 0, seed);
    EXPECT_EQ(ps.particles[0].frames(), 1);
    particle_type16_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
}

// A kind-1 chunk under its floor throws up a dust puff with the draws in
// order; other kinds and a full load only go.
TEST(Type16, BelowTheFloorAKindOneChunkThrowsUpADustPuff) {
    struct Case {
        int16_t kind;
        float load;
        bool puff;
        int draws;  // after the chunk's spawn
    };
    // The five draws are three floats and one range for the puff's look, then one for its angle in
    // the spawn. At load 1.5 no puff appears but draws are still made, so that row has a lower
    // bound in place of an exact count.
    const Case cases[] = {{1, 0.0f, true, 3 + 1 + 1}, {1, 0.9f, true, 3 + 1 + 1}, {0, 0.0f, false, 0}, {2, 0.0f, false, 0}, {1, 1.5f, false, -1}};
    for (const Case& c : cases) {
        ParticleSystem ps = db_system();
        ps.view_position = {dbf(0), dbf(0), dbf(0)};
        ps.frame_load[0] = dbf(c.load);
        uint32_t seed = 3;
        // One step at -1 takes the chunk from 30 to 29, under its floor at 29.5.
        particle_type16_spawn(ps, seed, chunk_words(30.0f, -1.0f, 50, c.kind));
        const uint32_t before = seed;
        particle_type16_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 1), c.puff) << c.kind;
        if (c.draws >= 0) {
            EXPECT_EQ(test::steps_between(before, seed), c.draws) << c.kind;
        } else {
            EXPECT_GE(test::steps_between(before, seed), 5);
        }
        // The chunk's slot is free afterwards, yet the puff sits in slot 1, so the puff was
        // allocated while the chunk still held slot 0.
        EXPECT_EQ(ps.particles[0].is_free(), true);
        if (!c.puff) continue;
        uint32_t m = before;
        // The draws are replayed from the seed saved before the update. They stand in separate
        // statements because their order decides which value each one gets.
        const uint32_t a = rgba_lerp_ps2(ps2_rand_float(m, dbf(0.25f), dbf(1.0f)), 0x7F000000u, 0x7F182030u);
        const uint32_t b = rgba_lerp_ps2(ps2_rand_float(m, dbf(0.5f), dbf(1.0f)), 0, 0x5F5F5Fu);
        const Ps2Float size = ps2_rand_float(m, dbf(200000.0f), dbf(300000.0f));
        const int32_t frames = ps2_rand_range(m, 90, 150);
        const Particle& q = ps.particles[1];
        EXPECT_EQ(q.colour(), a);
        EXPECT_EQ(q.u32(52), b);
        EXPECT_EQ(q.f32(12), size);
        EXPECT_EQ(q.frames(), frames);
        EXPECT_EQ(q.i16(58), 3);
        // The puff takes over the chunk's sideways velocity and its w word but starts with no
        // vertical speed, at the z the chunk had reached.
        EXPECT_FLOAT_EQ(dbh(q, 40), 0.0f);
        EXPECT_FLOAT_EQ(dbh(q, 32), 0.01f);
        EXPECT_FLOAT_EQ(dbh(q, 24), 29.0f);
        EXPECT_EQ(q.u32(28), 0xABCDu);
        // The angle is the next draw after the four above, made by the puff's own spawn.
        EXPECT_EQ(q.angle(), static_cast<uint8_t>(rand_step(m)));
    }
}

// ---- Types 25 and 65 ----------------------------------------------------

TEST(Type25, SpawnRecordsOfBothDrips) {
    ParticleSystem ps = db_system(true);
    ASSERT_TRUE(particle_type25_spawn(ps, kDbAt, kDbVel, 0, dbf(40000.0f)));
    ASSERT_TRUE(particle_type25_spawn(ps, kDbAt, kDbVel, 2, dbf(40000.0f)));
    uint32_t seed = 41;
    ASSERT_TRUE(particle_type65_spawn(ps, seed, kDbAt, kDbVel));
    uint32_t m = 41;
    // Type 65 draws its size, while type 25 is given one and takes no seed at all.
    const Ps2Float size = ps2_rand_float(m, dbf(20000.0f), dbf(120000.0f));
    EXPECT_EQ(seed, m);
    for (uint32_t i = 0; i < 3; ++i) {
        const Particle& p = ps.particles[i];
        EXPECT_EQ(p.type(), i < 2 ? 25 : 65);
        EXPECT_EQ(p.texture(), i < 2 ? 26 : 66);
        EXPECT_EQ(p.blend(), 72);
        EXPECT_EQ(p.colour(), 0x99FFFFFFu);
        EXPECT_EQ(p.u16(8), 0x4400);
        EXPECT_EQ(p.frames(), 80);
        EXPECT_EQ(p.f32(12), i < 2 ? dbf(40000.0f) : size);
        EXPECT_EQ(p.vec4_at(16), kDbAt);
        EXPECT_EQ(p.vec3_at(32), (std::array<Ps2Float, 3>{kDbVel.x, kDbVel.y, kDbVel.z}));
        EXPECT_FLOAT_EQ(dbh(p, 44), 0.5f);
        // The sign of the three channels records the mode and their magnitude is the brightness.
        // Mode 2 gives -1 just as mode 1 does in the next test, so the mode is not tested for the
        // value 1 alone.
        const float sign = i == 1 ? -1.0f : 1.0f;
        for (uint32_t k : {48u, 52u, 56u}) EXPECT_EQ(dbh(p, k), sign);
        // The alpha of 0.6 matches the packed colour: 0.6 * 255 = 153, which is 0x99.
        EXPECT_FLOAT_EQ(dbh(p, 60), 0.6f);
    }
    db_fill_pool(ps);
    seed = 41;
    EXPECT_FALSE(particle_type65_spawn(ps, seed, kDbAt, kDbVel));
    EXPECT_EQ(seed, 41u);
}

// Each channel fades at its own rate, red and green swapping in the
// negative mode; the own gravity or the default pulls.
TEST(Type25, FallsAndFadesItsChannelsAtTheirRates) {
    struct Case {
        uint8_t mode;
        float own;
        float red, green, blue;
    };
    // In the negative mode the channels climb from -1 towards 0, so the brightness still falls.
    // Red then loses 0.03001 per update and green 0.01, the reverse of mode 0.
    const Case cases[] = {{0, 0.0f, 1 - 0.01f, 1 - 0.03001f, 1 - 0.05f},
                          {1, 0.0f, -(1 - 0.03001f), -(1 - 0.01f), -(1 - 0.05f)},
                          {0, -0.02f, 1 - 0.01f, 1 - 0.03001f, 1 - 0.05f}};
    for (const Case& c : cases) {
        ParticleSystem ps = db_system();
        Ps2Vec v = kDbVel;
        v.w = dbf(c.own);
        particle_type25_spawn(ps, kDbAt, v, c.mode, dbf(40000.0f));
        uint32_t seed = 0;
        particle_type25_update(ps, 0, seed);
        const Particle& p = ps.particles[0];
        // The size shrinks by 100 per update.
        EXPECT_FLOAT_EQ(dbh(p, 12), 39900.0f);
        EXPECT_FLOAT_EQ(dbh(p, 16), 300.05f);
        EXPECT_FLOAT_EQ(dbh(p, 24), 20.01f);
        // A stored gravity of 0 selects the default of -0.0063; any other value replaces it.
        EXPECT_FLOAT_EQ(dbh(p, 40), 0.01f + (c.own != 0 ? c.own : -0.0063f));
        EXPECT_FLOAT_EQ(dbh(p, 48), c.red);
        EXPECT_FLOAT_EQ(dbh(p, 52), c.green);
        EXPECT_FLOAT_EQ(dbh(p, 56), c.blue);
        EXPECT_FLOAT_EQ(dbh(p, 60), 0.6f);
        // The magnitude is used because the channels may be negative, and the product is
        // truncated: 255 * 0.99 = 252.45 gives 252.
        const auto b = [](float f) { return static_cast<uint32_t>(std::trunc(255.0f * std::fabs(f))); };
        EXPECT_EQ(p.colour(), b(c.red) | b(c.green) << 8 | b(c.blue) << 16 | b(0.6f) << 24);
        EXPECT_EQ(p.angle(), 0xFF);
        EXPECT_EQ(p.frames(), 79);
    }
}

TEST(Type25, AHitSticksAndDoublesAStillDripNeverTests) {
    ParticleSystem ps = db_system();
    ps.collision_world = std::make_shared<const formats::LevelCollision>(
        test::LevelBuilder().floor(24, 26, 24, 26, 40.0, 0).build());
    uint32_t seed = 0;
    // The drip starts 0.05 above the floor at z = 40 and falls 0.1, so its first step crosses the
    // floor.
    particle_type25_spawn(ps, {dbf(100), dbf(100), dbf(40.05f), dbf(0)}, {dbf(0), dbf(0), dbf(-0.1f), dbf(-0.01f)}, 0,
                          dbf(40000.0f));
    particle_type25_update(ps, 0, seed);
    const Particle& p = ps.particles[0];
    ASSERT_TRUE(particle_slot_live(ps, 0));
    EXPECT_NEAR(dbh(p, 24), 40.0f, 1e-3f);
    // The shrink comes before the doubling: (40000 - 100) * 2 = 79800. The other order would give
    // 79900.
    EXPECT_FLOAT_EQ(dbh(p, 12), 79800.0f);
    // The drip's own gravity at offset 44 is cleared with the velocity.
    for (uint32_t k : {32u, 36u, 40u, 44u}) EXPECT_EQ(dbh(p, k), 0.0f);
    // Stuck: it stays where it lies and keeps fading.
    const Ps2Vec stuck = p.vec4_at(16);
    // A gravity of 0 would normally select the default, but a drip with no velocity is not pulled
    // at all, so the stuck one stays in place. With the update above this makes 11, leaving blue
    // at 1 - 0.55 = 0.45 and the frames at 80 - 11 = 69.
    for (int i = 0; i < 10; ++i) particle_type25_update(ps, 0, seed);
    EXPECT_EQ(ps.particles[0].vec4_at(16), stuck);
    EXPECT_FLOAT_EQ(dbh(ps.particles[0], 56), std::max(1.0f - 11 * 0.05f, 0.0f));
    EXPECT_EQ(ps.particles[0].frames(), 69);
}

TEST(Type25, ItsEnds) {
    struct Case {
        const char* name;
        Ps2Vec at;
        float size;
        int16_t frames;
        float alpha;
    };
    // Every row spoils one value and leaves the others healthy, so a failure names the ending at
    // fault. A size of 50 falls to -50; a y of 0 has moved to just 0.005 when it is judged.
    const Case cases[] = {
        {"frames", kDbAt, 40000.0f, 1, 0.6f},
        {"size", kDbAt, 50.0f, 80, 0.6f},
        {"alpha", kDbAt, 40000.0f, 80, 0.0f},
        {"below the world", {dbf(300.0f), dbf(0.0f), dbf(20.0f), dbf(0)}, 40000.0f, 80, 0.6f},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = db_system();
        particle_type25_spawn(ps, c.at, {dbf(0), dbf(0.005f), dbf(0), dbf(0)}, 0, dbf(c.size));
        // The frames and the alpha are set after the spawn because the spawn writes its own 80 and
        // 0.6.
        ps.particles[0].set_frames(c.frames);
        ps.particles[0].set_f32(60, dbf(c.alpha));
        uint32_t seed = 0;
        particle_type25_update(ps, 0, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << c.name;
        EXPECT_EQ(ps.killed_count, 1u) << c.name;
    }
    // Just inside the world it lives on.
    ParticleSystem inside = db_system();
    // Here all three coordinates are 0.015, and the drip survives the same test that ended the one
    // at y = 0.005.
    particle_type25_spawn(inside, {dbf(0.015f), dbf(0.015f), dbf(0.015f), dbf(0)}, {dbf(0), dbf(0), dbf(0.0001f), dbf(0)},
                          0, dbf(40000.0f));
    uint32_t s0 = 0;
    particle_type25_update(inside, 0, s0);
    EXPECT_TRUE(particle_slot_live(inside, 0));
    // A size that falls to exactly 0 is not yet below it.
    ParticleSystem zero = db_system();
    // One update takes the size from 100 to exactly 0, so the size check has to be a strict
    // comparison with 0.
    particle_type25_spawn(zero, kDbAt, kDbVel, 0, dbf(100.0f));
    particle_type25_update(zero, 0, s0);
    EXPECT_TRUE(particle_slot_live(zero, 0));
    EXPECT_EQ(dbh(zero.particles[0], 12), 0.0f);
    // A still drip fades out in place.
    ParticleSystem ps = db_system();
    particle_type25_spawn(ps, kDbAt, {}, 0, dbf(40000.0f));
    uint32_t seed = 0;
    int n = 0;
    // The bound of 200 ends the loop if the drip does not die.
    while (particle_slot_live(ps, 0) && n < 200) {
        EXPECT_EQ(ps.particles[0].vec4_at(16), kDbAt);
        particle_type25_update(ps, 0, seed);
        ++n;
    }
    // The 80 frames are what ends it: at 100 per update a size of 40000 would last for 400
    // updates.
    EXPECT_EQ(n, 80);
}

// ---- Type 15 ------------------------------------------------------------

Debris15Params spark_params(uint32_t life, int32_t texture, int32_t blend, uint16_t trail) {
    // The first eleven words follow the chunk's layout, except that word 7 carries a w for the
    // velocity. Word 11 is the life, 12 the texture, 13 the blend and 14 the trail switch.
    Debris15Params w{};
    w[0] = dbw(300.0f);
    w[1] = dbw(400.0f);
    w[2] = dbw(20.0f);
    w[3] = 0x1234;
    w[4] = dbw(0.1f);
    w[5] = dbw(-0.05f);
    w[6] = dbw(0.2f);
    w[7] = 0x5678;
    w[8] = dbw(30000.0f);
    w[9] = 0x80FF8040u;
    w[10] = 0x00200010u;
    w[11] = life;
    w[12] = static_cast<uint32_t>(texture);
    w[13] = static_cast<uint32_t>(blend);
    w[14] = trail;
    return w;
}

TEST(Type15, SpawnRecordTheDefaultsAndNoLife) {
    const struct {
        int32_t texture, blend;
        uint8_t want_texture, want_blend;
    } cases[] = {{-1, -1, 16, 72}, {9, 68, 9, 68}, {0x1FF, 0x144, 0xFF, 0x44}};
    // A value of -1 asks for the default texture or blend. Other values are stored as they are,
    // cut to a byte, so 9 means slot byte 9 and not index 9, and 0x1FF becomes 0xFF.
    for (const auto& c : cases) {
        ParticleSystem ps = db_system(true);
        uint32_t seed = 5;
        ASSERT_TRUE(particle_type15_spawn(ps, seed, spark_params(40, c.texture, c.blend, 1)));
        EXPECT_EQ(seed, rand_step(5));
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.texture(), c.want_texture);
        EXPECT_EQ(p.blend(), c.want_blend);
        EXPECT_EQ(p.colour(), 0x80FF8040u);
        EXPECT_EQ(p.angle(), static_cast<uint8_t>(rand_step(5)));
        EXPECT_EQ(p.depth_window(), 164);
        EXPECT_EQ(p.frames(), 40);
        EXPECT_FLOAT_EQ(dbh(p, 12), 30000.0f);
        EXPECT_EQ(p.u32(28), 0x1234u);
        EXPECT_EQ(p.u32(44), 0x5678u);
        EXPECT_FLOAT_EQ(dbh(p, 40), 0.2f);
        EXPECT_EQ(p.u32(48), 0x80FF8040u);
        EXPECT_EQ(p.u32(52), 0x00200010u);
        EXPECT_EQ(p.i16(56), 40);
        EXPECT_EQ(p.u16(58), 1);
        EXPECT_FLOAT_EQ(dbh(p, 60), 30000.0f);
    }
    ParticleSystem ps = db_system();
    uint32_t seed = 5;
    // A life of 0 is refused before the pool is touched: neither counter moves and nothing is
    // drawn. This also keeps the update from dividing by a life of 0.
    EXPECT_FALSE(particle_type15_spawn(ps, seed, spark_params(0, -1, -1, 0)));
    EXPECT_EQ(seed, 5u);
    EXPECT_EQ(ps.created_count + ps.pool_full_count, 0u);
    db_fill_pool(ps);
    // With the pool full the failure is counted but still costs no draw.
    EXPECT_FALSE(particle_type15_spawn(ps, seed, spark_params(3, -1, -1, 0)));
    EXPECT_EQ(ps.pool_full_count, 1u);
    EXPECT_EQ(seed, 5u);
}

TEST(Type15, ALifeOfOneEndsOnTheFirstUpdate) {
    ParticleSystem ps = db_system();
    uint32_t seed = 5;
    particle_type15_spawn(ps, seed, spark_params(1, -1, -1, 0));
    // The count goes from 1 to 0 and the slot is released in the same update, so such a spark has
    // no second update.
    particle_type15_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(ps.killed_count, 1u);
}

TEST(Type15, EvenFramesDampOddFramesShedATrailCopy) {
    const float s = 1.0f / 3600.0f;
    for (const uint64_t frame : {uint64_t{2}, uint64_t{3}}) {
        for (const uint16_t trail : {uint16_t{0}, uint16_t{1}}) {
            ParticleSystem ps = db_system();
            ps.frame_number = frame;
            uint32_t seed = 5;
            particle_type15_spawn(ps, seed, spark_params(40, 3, 72, trail));
            const uint32_t before = seed;
            particle_type15_update(ps, 0, seed);
            const Particle& p = ps.particles[0];
            EXPECT_EQ(p.frames(), 39);
            // The size follows the share of life left, always taken from the starting size: 30000
            // * 39 / 40 = 29250.
            EXPECT_FLOAT_EQ(dbh(p, 12), 30000.0f * 39.0f / 40.0f);
            EXPECT_EQ(p.colour(), rgba_lerp_ps2(dbf(39.0f / 40.0f), 0x00200010u, 0x80FF8040u));
            EXPECT_FLOAT_EQ(dbh(p, 16), 300.1f);
            EXPECT_FLOAT_EQ(dbh(p, 24), 20.2f);
            // This is the vertical speed after gravity, 0.2 - 14.6 / 3600, about 0.1959. The step
            // comes from the system so that the bits match; the next check confirms that it is
            // close to one sixtieth of a second squared.
            const float d = ps.step_squared.to_host() * -14.6f + 0.2f;
            EXPECT_NEAR(d, 0.2f - 14.6f * s, 1e-6f);
            // Shedding needs both an odd frame and the trail switch. An odd frame without a trail
            // damps by 0.96 just as an even one does, and the update that sheds is the one that
            // skips the damping.
            const bool sheds = frame % 2 == 1 && trail != 0;
            EXPECT_EQ(particle_slot_live(ps, 1), sheds);
            if (!sheds) {
                EXPECT_EQ(seed, before);
                EXPECT_EQ(dbw(dbh(p, 32)), dbw(0.1f * 0.96f));
                EXPECT_EQ(dbw(dbh(p, 40)), dbw(d * 0.96f));
                continue;
            }
            EXPECT_EQ(dbw(dbh(p, 32)), dbw(0.1f));
            EXPECT_EQ(dbw(dbh(p, 40)), dbw(d));
            // The copy against the draws made here.
            uint32_t m = before;
            auto r = [&](float a, float b) { return ps2_rand_float(m, dbf(a), dbf(b)).to_host(); };
            // The order of the draws is part of the behaviour: three for the direction, one for
            // the strength, then the scale, the frames and the angle.
            const float u = r(-1, 1), v = r(-1, 1), w = r(-1, 1), k = r(0.15f, 0.25f);
            const float q = (u * u + v * v) + w * w;
            // The kick is 15 to 25 percent of the spark's current speed. Dividing by the square
            // root of q below makes the random direction a unit vector.
            const float force = std::sqrt(d * d + (0.1f * 0.1f + 0.05f * 0.05f)) * k;
            const float scale = r(0.75f, 0.95f);
            // Four bits of the draw give 0 to 15, so the copy lives 15 to 30 frames.
            const int32_t frames = static_cast<int32_t>(((rand_next(m) >> 16) & 15) + 15);
            const Particle& c = ps.particles[1];
            EXPECT_EQ(c.type(), 15);
            EXPECT_EQ(c.frames(), frames);
            EXPECT_EQ(dbw(dbh(c, 32)), dbw(scale * (0.1f + u * force / std::sqrt(q))));
            EXPECT_EQ(dbw(dbh(c, 40)), dbw(scale * (d + w * force / std::sqrt(q))));
            // The two w words are cleared in the copy; the parent carried 0x1234 and 0x5678.
            EXPECT_EQ(c.u32(28), 0u);
            EXPECT_EQ(c.u32(44), 0u);
            // The copy starts from the parent's size and colour as they are after this update, not
            // from the ones the parent was born with.
            EXPECT_EQ(c.f32(12), p.f32(12));
            EXPECT_EQ(c.colour(), p.colour());
            EXPECT_EQ(c.u32(52), 0x00200010u);
            EXPECT_EQ(c.texture(), 3);
            EXPECT_EQ(c.blend(), 72);
            // The copy has its trail switched off, so copies do not shed copies of their own and
            // the number of sparks stays bounded.
            EXPECT_EQ(c.u16(58), 0);
            EXPECT_EQ(c.vec3_at(16), p.vec3_at(16));
            // One more draw after the seven replayed here belongs to no one: the single step past
            // m is the copy's angle, made in its spawn.
            EXPECT_EQ(seed, rand_step(m));
        }
    }
}

// The rows the jet emitter, the explosions and the creature effects reach:
// the jet's flame parameters are the path puff's (frames, t1, t2, texture
// offset, spin, angle; strong = the flame look, a = the level), its smoke a
// drip of mode a and size value; the spark and the chunk pass their words.
TEST(ParticleRoutinesRows, EachRowIsItsTypesSpawn) {
    GameParticleRoutines rows;
    FlameParams flame;
    flame.size = dbf(22.0f);
    flame.unit_a = dbf(0.25f);
    flame.unit_b = dbf(0.75f);
    flame.variant = 2;
    flame.spin = dbf(-3.0f);
    flame.tone = 40;
    for (const bool strong : {false, true}) {
        // Both systems are prepared alike, filler bytes included, so whole records can be
        // compared, even bytes that a spawn leaves unwritten.
        ParticleSystem p1 = db_system(true), p2 = db_system(true);
        uint32_t seed = 6;
        const std::optional<uint32_t> slot = rows.particle_type12_spawn(p1, seed, dbf(1.25f), kDbAt, kDbVel, strong, 4, flame);
        ASSERT_TRUE(slot.has_value());
        Type12Result r;
        // The direct call spells out the mapping: size is the frames, the two units are the blend
        // ratios, variant is the texture offset and tone the angle, while strong becomes flag bit
        // 0.
        particle_type12_spawn(r, p2, 1.25f, kDbAt, kDbVel, strong ? 1 : 0, 4, {22.0f, 0.25f, 0.75f, 2, -3.0f, 40});
        EXPECT_EQ(*slot, r.slot);
        EXPECT_EQ(p1.particles[*slot], p2.particles[r.slot]);
        EXPECT_EQ(seed, 6u);
    }
    ParticleSystem full = db_system();
    db_fill_pool(full);
    uint32_t seed = 6;
    // A failed spawn comes back as an empty optional, so the caller needs no separate success
    // flag.
    EXPECT_FALSE(rows.particle_type12_spawn(full, seed, dbf(1.0f), kDbAt, kDbVel, false, 0, flame).has_value());
    EXPECT_EQ(full.pool_full_count, 1u);

    ParticleSystem p1 = db_system(true), p2 = db_system(true);
    EXPECT_TRUE(rows.particle_type25_spawn(p1, seed, kDbAt, kDbVel, 1, dbf(7000.0f)));
    EXPECT_TRUE(particle_type25_spawn(p2, kDbAt, kDbVel, 1, dbf(7000.0f)));
    EXPECT_EQ(p1.particles[0], p2.particles[0]);
    EXPECT_EQ(seed, 6u);

    // From here the order of the spawns matters: slot 0 of both systems holds the drip, so the
    // spark lands in slot 1 and the chunk in slot 2. Each system has its own seed, and equal seeds
    // afterwards show that both routes made the same draws.
    uint32_t s1 = 6, s2 = 6;
    EXPECT_TRUE(rows.particle_type15_spawn(p1, s1, spark_params(9, -1, -1, 1)));
    EXPECT_TRUE(particle_type15_spawn(p2, s2, spark_params(9, -1, -1, 1)));
    EXPECT_EQ(p1.particles[1], p2.particles[1]);
    EXPECT_EQ(s1, s2);

    GameCreatureNeighbours neighbours;
    Type16Request request;
    request.words = chunk_words(30.0f, 0.1f, 50, 2);
    EXPECT_TRUE(neighbours.particle_type16_spawn(p1, s1, request));
    EXPECT_TRUE(particle_type16_spawn(p2, s2, request.words));
    EXPECT_EQ(p1.particles[2], p2.particles[2]);
    EXPECT_EQ(s1, s2);
}

}  // namespace
}  // namespace qz::game
