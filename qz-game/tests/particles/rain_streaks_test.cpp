// The rain, streak and drop types 0, 19, 31 and 35 (38): their records and
// draws, their lives against plain models written here, the ground of the
// height grid, the pulling moby, and the drops' splashes on the ground and
// on the water.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type00.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/particles/type31.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// The tests set values through rsf and read them back through rsh as host floats. Comparing rsb
// bit patterns makes a check exact: 0.0f and -0.0f compare equal as floats, but their bits are 0
// and 0x80000000.
Ps2Float rsf(float v) { return Ps2Float::from_host(v); }
float rsh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
uint32_t rsb(float v) { return std::bit_cast<uint32_t>(v); }

// Filling each slot with 0xA5 makes a word the spawn failed to write read back as 0xA5A5A5A5,
// where a zeroed pool could pass for a field set to zero.
ParticleSystem rs_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// Index i maps to slot i + 1, so the texture number read from a record tells which index the spawn
// looked up, and 0 is never a mapped slot.
ParticleSystem rs_system_with_textures() {
    formats::FxTextureSlots table;
    table.base = 64;
    for (uint32_t i = 0; i < 90; ++i) {
        table.addresses.push_back(64 + i);
        table.slots.push_back(static_cast<uint8_t>(i + 1));
    }
    ParticleSystem ps = particle_system_new(table, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

std::array<Ps2Float, 3> rs3(float x, float y, float z) { return {rsf(x), rsf(y), rsf(z)}; }

TEST(RainStreakTypes, TheUpdateTableHoldsTheRoutines) {
    const auto& table = particle_update_table();
    EXPECT_EQ(table[0], &particle_type00_update);
    EXPECT_EQ(table[19], &particle_type19_update);
    EXPECT_EQ(table[31], &particle_type31_update);
    EXPECT_EQ(table[35], &particle_type35_update);
    EXPECT_EQ(table[38], &particle_type35_update);
}

TEST(RainStreakTypes, AFullPoolRefusesWithoutADraw) {
    ParticleSystem ps = rs_system();
    // Type 3 serves as filler here. Taking every slot leaves the spawns below nothing to allocate.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
    // The copy covers the whole pool, so a refused spawn that wrote to any slot, not just to the
    // first, would show.
    const std::vector<Particle> before = ps.particles;
    uint32_t seed = 11;
    EXPECT_FALSE(particle_type00_spawn(ps, seed, rsf(0), rs3(1, 1, 1), 0, rs3(0, 0, -1)).first);
    EXPECT_FALSE(particle_type19_spawn(ps, seed, rs3(1, 1, 1), {}));
    EXPECT_FALSE(particle_type31_spawn(ps, 0x80FFFFFFu, {}, 3, rs3(0, 0, 0)));
    EXPECT_FALSE(particle_type35_spawn(ps, seed, {}, {}, 1, 10));
    // The seed must not move on refusal. A draw made before the pool check would shift every later
    // random value of the run.
    EXPECT_EQ(seed, 11u);
    EXPECT_EQ(ps.pool_full_count, 4u);
    EXPECT_TRUE(ps.particles == before);
}

// ---- Type 0 -------------------------------------------------------------------

TEST(Type00, EachKindHasItsLookLengthAndDraw) {
    // One row per kind. Alpha and width are the expected look, and the last two columns bound the
    // random length.
    struct Case {
        int32_t kind;
        uint32_t alpha;
        float width;
        uint8_t texture;  // index 0 is slot 1
        float low, high;  // the length's range; no draw when both are 0
    };
    // Kinds 1 and 2 share alpha 13 and texture slot 2 and differ in width and length. Kinds 3, 7
    // and -4 have no look of their own: alpha and width 0, no length, and a texture from index 3,
    // 7 and, for the negative kind, 0.
    const Case cases[] = {{0, 20, 0.015f, 1, 0.01f, 1.0f}, {1, 13, 0.5f, 2, 1.0f, 5.0f},
                          {2, 13, 1.0f, 2, 20.0f, 30.0f},  {3, 0, 0.0f, 4, 0, 0},
                          {7, 0, 0.0f, 8, 0, 0},           {-4, 0, 0.0f, 1, 0, 0}};
    for (const Case& c : cases) {
        ParticleSystem ps = rs_system_with_textures();
        uint32_t seed = 0x9999;
        const auto [ok, slot] = particle_type00_spawn(ps, seed, rsf(-5.0f), rs3(100, 120, 40), c.kind,
                                                      rs3(0.0f, 0.3f, -0.4f));
        ASSERT_TRUE(ok);
        // A second seed from the same start replays the expected draw. Equal seeds afterwards
        // prove one draw for kinds 0 to 2 and none for the others, as well as the range used.
        uint32_t want = 0x9999;
        float length = 0.0f;
        if (c.high != 0.0f) length = ps2_rand_float(want, rsf(c.low), rsf(c.high)).to_host();
        EXPECT_EQ(seed, want) << c.kind;
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.u8(1), 3);
        EXPECT_EQ(p.texture(), c.texture) << c.kind;
        EXPECT_EQ(p.u8(3), 68);
        // The word at 4 holds a quarter of the alpha and the word at 12 all of it: 20 << 22 is
        // 0x05000000, alpha 5. For 13 the result is 0x03400000, whose spare bit already lies
        // inside the 0x60 of the third byte, so the colour stays 0x606060.
        EXPECT_EQ(p.colour(), c.alpha << 22 | 0x606060u) << c.kind;
        EXPECT_EQ(p.u32(12), c.alpha << 24 | 0x907070u) << c.kind;
        EXPECT_EQ(p.u8(8), 0);
        EXPECT_EQ(p.u8(9), 100);
        EXPECT_EQ(p.i16(10), c.kind);
        EXPECT_EQ(rsb(rsh(p, 16)), rsb(100.0f));
        EXPECT_EQ(rsb(rsh(p, 24)), rsb(40.0f));
        EXPECT_EQ(rsb(rsh(p, 28)), rsb(c.width)) << c.kind;
        // |v| = 0.5: point B is L along the unit velocity.
        EXPECT_EQ(rsb(rsh(p, 32)), rsb(100.0f + length * 0.0f / 0.5f)) << c.kind;
        // The order is length times component, then divided by the speed. The check is bit for
        // bit, so working out the unit velocity first could round differently and fail.
        EXPECT_EQ(rsb(rsh(p, 36)), rsb(120.0f + length * 0.3f / 0.5f)) << c.kind;
        EXPECT_EQ(rsb(rsh(p, 40)), rsb(40.0f + length * -0.4f / 0.5f)) << c.kind;
        EXPECT_EQ(rsb(rsh(p, 44)), rsb(1.0f));
        EXPECT_EQ(rsb(rsh(p, 48)), rsb(0.0f));
        EXPECT_EQ(rsb(rsh(p, 52)), rsb(0.3f));
        EXPECT_EQ(rsb(rsh(p, 56)), rsb(-0.4f));
        // The height given to the spawn lands at 60. The update takes it as the floor, and the
        // model further down carries it in the same way.
        EXPECT_EQ(rsb(rsh(p, 60)), rsb(-5.0f));
    }
    // A still streak has both points at the spawn.
    ParticleSystem ps = rs_system();
    // Kind 1 does draw a length between 1 and 5, so a speed of zero is the case under test:
    // dividing by it would give 0 / 0, and point B must come out as the spawn point instead.
    uint32_t seed = 3;
    ASSERT_TRUE(particle_type00_spawn(ps, seed, rsf(0), rs3(10, 11, 12), 1, rs3(0, 0, 0)).first);
    EXPECT_EQ(ps.particles[0].vec3_at(32), rs3(10, 11, 12));
}

// A grid of 4 x 4 cells: the rows of cells 0, 255 and 128.
std::shared_ptr<const GroundHeightGrid> rs_grid() {
    // Cells are stored row by row, x running fastest: cell (x, y) is byte y * 4 + x. A low byte
    // means high ground: 0 stands for the highest height, 10, and 255 for the lowest, 2.
    auto grid = std::make_shared<GroundHeightGrid>();
    grid->width = 4;
    grid->bytes = {0, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0};
    grid->lowest = rsf(2.0f);
    grid->highest = rsf(10.0f);
    return grid;
}

TEST(Type00, TheGroundHeightOfTheGrid) {
    ParticleSystem ps = rs_system();
    // Asked before the grid is set: without one the ground is at 0.
    EXPECT_EQ(rain_ground_height(ps, 1.5f, 1.5f), 0.0f);  // no grid
    ps.ground_marks.height_grid = rs_grid();
    struct Case {
        float x, y, want;
    };
    // The byte is a share of the way down from highest to lowest: 128 gives (1 - 128 / 255) * 8 +
    // 2, about 5.98.
    const float mid = (1.0f - 128.0f / 255.0f) * (10.0f - 2.0f) + 2.0f;
    // Coordinates are truncated toward zero and only the resulting index is range checked. So
    // (-0.5, 0) is cell 0, height 10, while (-1.5, 0) falls before the grid and (0, 4) is byte 16,
    // past its end, both height 0. (5, 0) is byte 5, which belongs to the second row, height 2.
    const Case cases[] = {{0.5f, 0.5f, 10.0f}, {3.9f, 1.2f, 2.0f},  {2.0f, 2.0f, mid},
                          {0.0f, 4.0f, 0.0f},  {-0.5f, 0.0f, 10.0f}, {-1.5f, 0.0f, 0.0f},
                          {1e10f, 1e10f, 0.0f}, {5.0f, 0.0f, 2.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(rsb(rain_ground_height(ps, c.x, c.y)), rsb(c.want)) << c.x << " " << c.y;
}

// The rain model: drift, the floor, the ground looked up only when point B
// crosses into another whole x or y.
struct RsRain {
    // Point a is the one tested against the floor and the edges, and point b the one tested
    // against the ground. Both move by the same amount, so the streak keeps its length and
    // direction.
    std::array<float, 3> a, b, v;
    // The height below which point a ends the streak. It is state of the streak and is replaced
    // when a ground lookup succeeds.
    float floor;
    int kind;
    bool live = true;
};

void rs_rain_step(RsRain& r, const ParticleSystem& ps) {
    const float dx = ps.rain_drift[0].to_host(), dy = ps.rain_drift[1].to_host(), dz = ps.rain_drift[2].to_host();
    // The end test looks at the position left by the previous step, so a streak that passes an
    // edge is still live after that step and goes on the next one. The comparisons are strict:
    // exactly 0 and exactly 512 are still inside.
    if (r.a[2] < r.floor || r.a[0] < 0.0f || r.a[0] > 512.0f || r.a[1] < 0.0f || r.a[1] > 512.0f) {
        r.live = false;
        return;
    }
    // This uses the velocity from before this step's gravity, which is added at the very end. The
    // first move is therefore the spawn velocity plus the drift.
    const float w = r.v[2] + dz;
    r.b[2] = r.b[2] + w;
    r.a[2] = r.a[2] + w;
    const float wx = dx + r.v[0], wy = dy + r.v[1];
    // The old x and y of point b have to be kept before the move, as the crossing test compares
    // both sides of it.
    const float ox = r.b[0], oy = r.b[1];
    r.b[0] = r.b[0] + wx;
    r.b[1] = r.b[1] + wy;
    r.a[0] = r.a[0] + wx;
    r.a[1] = r.a[1] + wy;
    // Going from 0.95 to 1.09 is a crossing and from 1.09 to 1.23 is not. Truncation makes -0.4
    // and 0.4 the same whole number, so passing zero does not count until -1 is reached.
    const bool crossed = std::trunc(r.b[0]) != std::trunc(ox) || std::trunc(r.b[1]) != std::trunc(oy);
    if (r.kind != 2 && crossed) {
        const float g = rain_ground_height(ps, r.b[0], r.b[1]);
        const float f0 = ps.rain_floor.to_host();
        // The higher of the rain floor and the ground wins. With a rain floor of 6, ground at 5.98
        // gives 6 and ground at 10 gives 10.
        const float h = f0 <= g ? g : f0;
        // Point b under the ground ends the streak within this same step, unlike the floor and
        // edge tests, and leaves the floor and the velocity as they were.
        if (h > r.b[2]) {
            r.live = false;
            return;
        }
        r.floor = dz + h;
    } else {
        // Without a lookup the floor still moves by the vertical drift, so it keeps pace with what
        // the drift does to the streak. Kind 2 always takes this branch.
        r.floor = dz + r.floor;
    }
    // Acceleration times the step squared is a change of velocity in units per step, the unit in
    // which the positions are advanced.
    r.v[2] = r.v[2] + -9.8f * ps.step_squared.to_host();
}

TEST(Type00, FallsAndStopsOnTheGroundAsThePlainModel) {
    struct Case {
        int32_t kind;
        float rain_floor;
        std::array<float, 3> at;
        std::array<float, 3> v;
    };
    // Rows differ in kind, rain floor and direction. The fourth raises the rain floor to 6, above
    // the two lower grid heights, and the last has no length and heads for the x edge at 0.39 a
    // step, -0.4 plus the drift.
    const Case cases[] = {{0, 0.0f, {0.5f, 0.5f, 14.0f}, {0.13f, 0.09f, -0.05f}},
                          {1, 0.0f, {0.5f, 0.5f, 14.0f}, {0.13f, 0.29f, -0.05f}},
                          {2, 0.0f, {0.5f, 0.5f, 14.0f}, {0.13f, 0.29f, -0.05f}},  // never the ground
                          {0, 6.0f, {0.5f, 0.5f, 14.0f}, {0.33f, 0.09f, -0.05f}},
                          {5, 0.0f, {3.5f, 3.5f, 30.0f}, {-0.4f, -0.3f, 0.0f}}};
    for (const Case& c : cases) {
        ParticleSystem ps = rs_system();
        ps.ground_marks.height_grid = rs_grid();
        ps.rain_drift = rs3(0.01f, -0.02f, 0.001f);
        ps.rain_floor = rsf(c.rain_floor);
        uint32_t seed = 77;
        ASSERT_TRUE(particle_type00_spawn(ps, seed, rsf(-50.0f), rs3(c.at[0], c.at[1], c.at[2]), c.kind,
                                          rs3(c.v[0], c.v[1], c.v[2]))
                        .first);
        const Particle& p = ps.particles[0];
        // Point B is read from the record because its distance from A was drawn at random. The
        // other starting values come from the case, so a spawn that stored them wrongly shows up
        // in the first comparison.
        RsRain r{c.at, {rsh(p, 32), rsh(p, 36), rsh(p, 40)}, c.v, -50.0f, c.kind};
        int u = 0;
        // The limit turns a streak that never ends into a failed check below instead of a hanging
        // test.
        while (r.live && u < 3000) {
            ++u;
            particle_type00_update(ps, 0, seed);
            rs_rain_step(r, ps);
            ASSERT_EQ(particle_slot_live(ps, 0), r.live) << c.kind << " " << u;
            // On the ending step the model returns before updating its fields, so there is nothing
            // left to compare.
            if (!r.live) break;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(rsb(rsh(p, 16 + 4 * k)), rsb(r.a[k])) << c.kind << " " << u;
                EXPECT_EQ(rsb(rsh(p, 32 + 4 * k)), rsb(r.b[k])) << c.kind << " " << u;
            }
            EXPECT_EQ(rsb(rsh(p, 56)), rsb(r.v[2])) << u;
            EXPECT_EQ(rsb(rsh(p, 60)), rsb(r.floor)) << c.kind << " " << u;
        }
        EXPECT_FALSE(r.live) << c.kind;
        // More than one update means the field comparisons ran at least once and did not pass by
        // being skipped.
        EXPECT_GT(u, 1) << c.kind;
        EXPECT_EQ(ps.killed_count, 1u);
    }
}

TEST(Type00, KindTwoNeverMeetsTheGroundAndLeavesTheSquare) {
    ParticleSystem ps = rs_system();
    auto grid = std::make_shared<GroundHeightGrid>();
    grid->width = 600;
    // Byte 0 stands for the highest height, and a width of 600 covers the square up to 512, so a
    // lookup inside it cannot miss the grid and return 0.
    grid->bytes.assign(600 * 600, 0);  // the ground at 100 everywhere
    grid->lowest = rsf(0.0f);
    grid->highest = rsf(100.0f);
    ps.ground_marks.height_grid = grid;
    uint32_t seed = 1;
    // Two streaks alike in all but their kind: whatever differs after one update comes from the
    // kind. The floor at -1000 keeps the floor test out of it.
    ASSERT_TRUE(particle_type00_spawn(ps, seed, rsf(-1000.0f), rs3(500.0f, 10.0f, 50.0f), 2, rs3(1.0f, 0, 0)).first);
    ASSERT_TRUE(particle_type00_spawn(ps, seed, rsf(-1000.0f), rs3(500.0f, 10.0f, 50.0f), 0, rs3(1.0f, 0, 0)).first);
    // A step of 1.0 along x changes the whole part of x at once, so kind 0 looks up the ground on
    // this first update, finds 100 above its z of 50, and goes.
    particle_type00_update(ps, 0, seed);
    particle_type00_update(ps, 1, seed);
    EXPECT_TRUE(particle_slot_live(ps, 0));
    EXPECT_FALSE(particle_slot_live(ps, 1));  // kind 0 meets the ground at 100
    // The count starts at 1 for the update already run above. From 500, update 12 reaches 512,
    // which is still inside, and update 13 reaches 513.
    int u = 1;
    while (particle_slot_live(ps, 0) && u < 100) {
        particle_type00_update(ps, 0, seed);
        ++u;
    }
    EXPECT_EQ(u, 14);  // x passes 512 on update 13, released on the next
}

// ---- Type 19 ------------------------------------------------------------------

TEST(Type19, SpawnAndItsTwentyOneUpdates) {
    ParticleSystem ps = rs_system();
    uint32_t seed = 0x4242;
    // The fourth word is given as raw bits, because the spawn has to carry it to offset 60
    // unchanged, not treat it as a number.
    const Ps2Vec v{rsf(0.1f), rsf(-0.2f), rsf(0.3f), Ps2Float::from_bits(0x12345678u)};
    ASSERT_TRUE(particle_type19_spawn(ps, seed, rs3(50, 60, 70), v));
    const uint32_t s1 = rand_step(0x4242);
    EXPECT_EQ(seed, s1);
    // The one draw takes bits 16 to 30 of the stepped seed modulo 6, so 0, 6, ... 30 is added.
    // That stays in the lowest byte, 0x40 to 0x5E, and cannot carry into the next.
    const uint32_t colour = 0x78404040u + 6 * (((s1 >> 16) & 0x7FFF) % 6);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 3);
    EXPECT_EQ(p.u8(3), 72);
    EXPECT_EQ(p.u8(9), 36);
    EXPECT_EQ(p.colour(), colour);
    EXPECT_EQ(p.u32(12), colour);
    EXPECT_EQ(p.vec3_at(16), rs3(50, 60, 70));
    EXPECT_EQ(rsb(rsh(p, 28)), rsb(0.09f));
    // The second point starts two velocities behind the first: for x 50 - 2 * 0.1 = 49.8.
    EXPECT_EQ(p.vec3_at(32), rs3(50.0f - 2.0f * 0.1f, 60.0f - 2.0f * -0.2f, 70.0f - 2.0f * 0.3f));
    EXPECT_EQ(rsb(rsh(p, 44)), rsb(0.5f));
    EXPECT_EQ(p.vec3_at(48), rs3(0.1f, -0.2f, 0.3f));
    EXPECT_EQ(p.u32(60), 0x12345678u);
    std::array<float, 3> a{50, 60, 70}, b{50.0f - 0.2f, 60.0f + 0.4f, 70.0f - 0.6f};
    const std::array<float, 3> vel{0.1f, -0.2f, 0.3f};
    for (int u = 1; u <= 21; ++u) {
        particle_type19_update(ps, 0, seed);
        // Alpha starts at 0x78, which is 120, and loses 6 an update. Update 20 leaves exactly 0
        // and the streak still lives; update 21 would go below zero and releases it.
        ASSERT_EQ(particle_slot_live(ps, 0), u < 21) << u;
        if (u == 21) break;
        for (int k = 0; k < 3; ++k) {
            a[k] = a[k] + vel[k];
            b[k] = b[k] + vel[k];
            EXPECT_EQ(rsb(rsh(p, 16 + 4 * k)), rsb(a[k])) << u;
            EXPECT_EQ(rsb(rsh(p, 32 + 4 * k)), rsb(b[k])) << u;
        }
        // Subtracting from the top byte alone borrows nothing from the colour bytes, so one
        // multiplication gives the whole word for any update up to the twentieth.
        EXPECT_EQ(p.colour(), colour - 0x06000000u * static_cast<uint32_t>(u)) << u;
        EXPECT_EQ(p.u32(12), p.colour());
    }
}

// ---- Type 31 ------------------------------------------------------------------

ParticleMobySnapshot rs_moby(float x, float y, float z, uint8_t state = 0) {
    // Position and state are what these tests vary; the other members keep their defaults.
    ParticleMobySnapshot s;
    s.position = rs3(x, y, z);
    s.state = state;
    return s;
}

TEST(Type31, SpawnsAQuarterOfTheWayAndIsPulledIntoItsMoby) {
    ParticleSystem ps = rs_system();
    ps.moby_snapshots.insert_or_assign(6, rs_moby(10, 20, 30));
    const Ps2Vec start{rsf(50), rsf(60), rsf(70), Ps2Float::from_bits(0xABCDu)};
    ASSERT_TRUE(particle_type31_spawn(ps, 0x80406020u, start, 6, rs3(10, 20, 30)));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 2);
    EXPECT_EQ(p.u8(2), 0);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.colour(), 0x80406020u);
    EXPECT_EQ(p.u8(9), 116);
    EXPECT_EQ(p.frames(), 90);
    // The word at 12 has the same colour with its alpha cleared, so one end of the streak is
    // transparent.
    EXPECT_EQ(p.u32(12), 0x00406020u);
    EXPECT_EQ(p.vec3_at(16), rs3(10.0f + 40.0f * 0.25f, 20.0f + 40.0f * 0.25f, 30.0f + 40.0f * 0.25f));
    EXPECT_EQ(p.vec3_at(32), rs3(50, 60, 70));
    EXPECT_EQ(p.u32(44), 0xABCDu);
    // The moby index is stored plus one: 6 becomes 7, and -1 becomes 0.
    EXPECT_EQ(p.u32(48), 7u);
    std::array<float, 3> a{20, 30, 40}, b{50, 60, 70};
    const std::array<float, 3> t{10, 20, 30};
    uint32_t seed = 1;
    int u = 0;
    bool live = true;
    while (live && u < 200) {
        ++u;
        particle_type31_update(ps, 0, seed);
        float ab = 0, at_ = 0;
        for (int k = 0; k < 3; ++k) {
            // Point a keeps 0.93 of its distance to the moby on each update and point b 0.929, so
            // b, which starts four times as far away, gains on a slowly.
            a[k] = t[k] + (a[k] - t[k]) * 0.93f;
            b[k] = t[k] + (b[k] - t[k]) * 0.929f;
            ab += (a[k] - b[k]) * (a[k] - b[k]);
            at_ += (a[k] - t[k]) * (a[k] - t[k]);
        }
        // Three ways to end: the points within 0.1 of each other, point a within 1 of the moby, or
        // the 90th update. Here a starts about 17.3 away and 0.93 to the 40th is about 0.055, so
        // the second comes first, near update 40.
        live = !(std::sqrt(ab) < 0.1f || std::sqrt(at_) < 1.0f) && u < 90;
        ASSERT_EQ(particle_slot_live(ps, 0), live) << u;
        if (live)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(rsb(rsh(p, 16 + 4 * k)), rsb(a[k])) << u;
                EXPECT_EQ(rsb(rsh(p, 32 + 4 * k)), rsb(b[k])) << u;
            }
    }
    EXPECT_LT(u, 90);  // it arrives before its frames run out
}

TEST(Type31, TheStreakGoesWithItsMoby) {
    struct Case {
        int32_t moby;
        bool listed;
        uint8_t state;
        bool lives;
    };
    // States 253 and 254 end the streak on its next update and 252 does not. A moby missing from
    // the snapshots ends it too, and so does index -1, although another moby is listed.
    const Case cases[] = {{4, true, 0, true},    {4, false, 0, false}, {4, true, 253, false},
                          {4, true, 254, false}, {4, true, 252, true}, {-1, true, 0, false}};
    for (const Case& c : cases) {
        ParticleSystem ps = rs_system();
        if (c.listed) ps.moby_snapshots.insert_or_assign(4, rs_moby(10, 20, 30, c.state));
        ASSERT_TRUE(particle_type31_spawn(ps, 0x80406020u, {rsf(50), rsf(60), rsf(70), rsf(0)}, c.moby,
                                          rs3(10, 20, 30)));
        uint32_t seed = 1;
        particle_type31_update(ps, 0, seed);
        EXPECT_EQ(particle_slot_live(ps, 0), c.lives) << c.moby << " " << c.listed << " " << int{c.state};
    }
}

// ---- Types 35 and 38 --------------------------------------------------------------

TEST(Type35, SpawnDrawsTheSizeThenTheGravity) {
    // The mode changes one field of the record, the height at 56; the rest must be the same for
    // all four.
    for (const int32_t mode : {0, 1, 2, 3}) {
        ParticleSystem ps = rs_system();
        uint32_t seed = 0x3535;
        const Ps2Vec at{rsf(10), rsf(11), rsf(12), Ps2Float::from_bits(9)};
        const Ps2Vec v{rsf(0.01f), rsf(0.02f), rsf(0.03f), Ps2Float::from_bits(8)};
        ASSERT_TRUE(particle_type35_spawn(ps, seed, at, v, mode, 40));
        uint32_t want = 0x3535;
        // Size first, gravity second. Each draw moves the seed, so swapping them would change both
        // values even though the final seed would be equal.
        const Ps2Float size = ps2_rand_float(want, rsf(10500.0f), rsf(16800.0f));
        const float s = ps.step_squared.to_host();
        // The bounds are accelerations scaled by the step squared, so the stored gravity can be
        // subtracted from the velocity once per update.
        const Ps2Float gravity = ps2_rand_float(want, rsf(10.5f * s), rsf(18.0f * s));
        EXPECT_EQ(seed, want);
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.u8(1), 0);
        EXPECT_EQ(p.u8(3), 68);
        EXPECT_EQ(p.colour(), 0x80808080u);
        EXPECT_EQ(p.u8(8), 0);
        EXPECT_EQ(p.u8(9), 18);
        EXPECT_EQ(p.f32(12), size);
        EXPECT_EQ(p.vec4_at(16), at);
        EXPECT_EQ(p.vec4_at(32), v);
        EXPECT_EQ(p.i32(48), mode);
        EXPECT_EQ(p.i32(52), 40);
        // This is the height below which the drop starts to fade: its spawn height, or 0 for mode
        // 2.
        EXPECT_EQ(rsb(rsh(p, 56)), rsb(mode == 2 ? 0.0f : 12.0f));
        EXPECT_EQ(p.f32(60), gravity);
    }
}

// Falling, counting down, then fading by 16 a tick: nine updates of fade
// from alpha 0x80. A mode-0 drop fades when it falls below its spawn height,
// a mode-2 drop only when its frames run out.
TEST(Type35, FallsAndFadesAsThePlainModel) {
    struct Case {
        int32_t mode;
        float vz;
        int32_t frames;
        int fade_from;  // the first update that fades
    };
    // A fade_from of 0 means no fixed expectation, since the rising drop comes back down at a time
    // set by the drawn gravity. At rest, mode 0 keeps its height on update 1 and is below it on
    // update 2; one frame fades at once.
    const Case cases[] = {{0, 0.05f, 30, 0}, {2, -0.05f, 30, 30}, {0, 0.0f, 5, 2}, {1, 0.0f, 1, 1}};
    for (const Case& c : cases) {
        ParticleSystem ps = rs_system();
        uint32_t seed = 12;
        ASSERT_TRUE(particle_type35_spawn(ps, seed, {rsf(100), rsf(100), rsf(50), rsf(0)},
                                          {rsf(0.01f), rsf(0), rsf(c.vz), rsf(0)}, c.mode, c.frames));
        const Particle& p = ps.particles[0];
        // Gravity was drawn by the spawn, so the model has to take it from the record.
        const float g = rsh(p, 60);
        std::array<float, 3> pos{100, 100, 50};
        std::array<float, 3> v{0.01f, 0, c.vz};
        uint32_t colour = 0x80808080u;
        int32_t left = c.frames;
        uint8_t angle = 0;
        int u = 0;
        int first_fade = 0;
        bool live = true;
        while (live && u < 500) {
            ++u;
            particle_type35_update(ps, 0, seed);
            // The move uses the velocity from before gravity, so a drop spawned at rest stays
            // where it is for one update.
            for (int k = 0; k < 3; ++k) pos[k] = pos[k] + v[k];
            v[2] = v[2] - g;
            angle = static_cast<uint8_t>(angle + 2);
            left -= 1;
            const float fade_height = c.mode == 2 ? 0.0f : 50.0f;
            // Fading needs either no frames left or a height strictly below the fade height; a
            // drop exactly at that height does not fade yet.
            if (!(left > 0 && !(fade_height > pos[2]))) {
                if (first_fade == 0) first_fade = u;
                // Adding 0xF0000000 modulo 2^32 takes 16 off the alpha byte. From 0x80 the eighth
                // addition gives 0x00, and the ninth wraps to 0xF0, which sets the sign bit and
                // ends the drop.
                colour += 0xF0000000u;
                live = static_cast<int32_t>(colour) >= 0;
            }
            ASSERT_EQ(particle_slot_live(ps, 0), live) << c.mode << " " << u;
            if (!live) break;
            EXPECT_EQ(p.colour(), colour) << u;
            EXPECT_EQ(p.angle(), angle) << u;
            EXPECT_EQ(p.i32(52), left) << u;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(rsb(rsh(p, 16 + 4 * k)), rsb(pos[k])) << u;
            }
            EXPECT_EQ(rsb(rsh(p, 40)), rsb(v[2])) << u;
        }
        EXPECT_FALSE(live);
        EXPECT_EQ(u - first_fade + 1, 9) << c.mode;
        if (c.fade_from != 0) {
            EXPECT_EQ(first_fade, c.fade_from) << c.mode;
        }
    }
}

// Mode 3: below the water surface the drop lands on it, leaves a ripple
// puff there and goes.
TEST(Type35, OnTheWaterItSplashes) {
    ParticleSystem ps = rs_system();
    // The drop falls 0.01 from 50 to 49.99 first. The second move adds the gravity gained
    // meanwhile, so it ends below 49.98 and not exactly on it.
    ps.water_height = rsf(49.98f);
    uint32_t seed = 5;
    ASSERT_TRUE(particle_type35_spawn(ps, seed, {rsf(100), rsf(100), rsf(50), Ps2Float::from_bits(0x77)},
                                      {rsf(0.01f), rsf(0), rsf(-0.01f), rsf(0)}, 3, 100));
    // Taken after the spawn, so its own two draws are left out of the count below.
    const uint32_t before = seed;
    particle_type35_update(ps, 0, seed);
    EXPECT_TRUE(particle_slot_live(ps, 0));  // 49.99 is still above the water
    particle_type35_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_TRUE(particle_slot_live(ps, 1));
    const Particle& splash = ps.particles[1];
    EXPECT_EQ(splash.type(), 45);
    EXPECT_EQ(rsb(rsh(splash, 24)), rsb(49.98f));
    // The fourth word of the drop's position travels on to the splash, which is why the spawn gave
    // it a recognisable value.
    EXPECT_EQ(splash.u32(28), 0x77u);
    EXPECT_EQ(splash.u32(52), 0u);
    EXPECT_EQ(rsb(rsh(splash, 12)), rsb(0.2f * 210000.0f));
    EXPECT_EQ(rsb(rsh(splash, 48)), rsb(5250.0f));
    EXPECT_EQ(test::steps_between(before, seed), 4);  // the splash's grey, rotation, heading and speed
    // The drop itself is set to the water height on landing, and its x keeps both moves.
    EXPECT_EQ(ps.particles[0].vec3_at(16), rs3(100.0f + 0.01f + 0.01f, 100.0f, 49.98f));
}

// Modes 1 and 2 on the ground: mode 1 splashes a type-45 puff only on a
// plain surface (flag bits 0), the other modes a raised type-66 puff only on
// a marked one; the drop goes in every case.
TEST(Type35, OnTheGroundTheModeAndTheSurfaceChooseTheSplash) {
    struct Case {
        int32_t mode;
        uint8_t surface;
        uint8_t splash;  // 0: none
    };
    // Both surfaces are tried for modes 1 and 2. Mode 7 splashes as mode 2 does on a marked
    // surface, and mode 4 leaves nothing on a plain one.
    const Case cases[] = {{1, 0, 45}, {1, 3, 0}, {2, 0, 0}, {2, 5, 66}, {7, 5, 66}, {4, 0, 0}};
    for (const Case& c : cases) {
        ParticleSystem ps = rs_system();
        // The floor lies at height 40 and the drop starts 0.05 above it moving down 0.1, so its
        // first move, 40.05 to 39.95, passes through.
        ps.collision_world = std::make_shared<const formats::LevelCollision>(
            test::LevelBuilder().floor(24, 26, 24, 26, 40.0, c.surface).build());
        uint32_t seed = 5;
        ASSERT_TRUE(particle_type35_spawn(ps, seed, {rsf(100), rsf(100), rsf(40.05f), rsf(0)},
                                          {rsf(0), rsf(0), rsf(-0.1f), rsf(0)}, c.mode, 100));
        particle_type35_update(ps, 0, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << c.mode << " " << int{c.surface};
        EXPECT_EQ(particle_slot_live(ps, 1), c.splash != 0) << c.mode << " " << int{c.surface};
        if (c.splash == 0) continue;
        const Particle& s = ps.particles[1];
        EXPECT_EQ(s.type(), c.splash);
        EXPECT_NEAR(rsh(s, 16), 100.0f, 1e-3f);
        // The type-66 puff sits 0.05 above the floor and the type-45 puff on it. The hit position
        // is checked to a thousandth, not bit for bit.
        EXPECT_NEAR(rsh(s, 24), c.splash == 66 ? 40.05f : 40.0f, 1e-3f);
        EXPECT_EQ(s.u32(28), 0u);
    }
    // Without collision a ground-mode drop just falls.
    ParticleSystem ps = rs_system();
    // The same drop with no collision world: it moves to 39.95 and lives. Being under its spawn
    // height it begins to fade, but one step of 16 leaves plenty of alpha.
    uint32_t seed = 5;
    ASSERT_TRUE(particle_type35_spawn(ps, seed, {rsf(100), rsf(100), rsf(40.05f), rsf(0)},
                                      {rsf(0), rsf(0), rsf(-0.1f), rsf(0)}, 1, 100));
    particle_type35_update(ps, 0, seed);
    EXPECT_TRUE(particle_slot_live(ps, 0));
}

}  // namespace
}  // namespace qz::game
