/*
 * Runs the type 21 particle update beside a plain model and compares them slot by slot, down to
 * the float bits and the random seed. A spark shrinks, changes colour and slows until its frames
 * run out; on odd frames one with its flag set also leaves a child, which has no children itself.
 * The later tests pin the record a spawn writes, the cases it refuses and the seed steps each path
 * takes, first on the particle system and then through the service call, which keeps its own
 * counts.
 */
#include "qz-game/src/particles/type21.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float t21w(float v) { return Ps2Float::from_host(v); }
Ps2Vec t21v4(float x, float y, float z, float q) { return {t21w(x), t21w(y), t21w(z), t21w(q)}; }

// The spark written plainly: named host floats in place of record bytes.
struct Plain21Spark {
    float size = 0, start = 0;
    std::array<float, 4> pos{}, vel{};
    uint32_t colour = 0, a = 0, b = 0;
    int32_t left = 0, total = 0;
    // The record holds 16 bits here, and the update asks only whether they are zero.
    bool children = false;
    uint8_t angle = 0;
};

struct Plain21Sparks {
    std::array<std::optional<Plain21Spark>, kParticlePoolSize> slots{};
    // Must match the system's frame number before each pass, since its parity decides whether
    // children are made.
    uint64_t frame = 0;
    uint64_t killed = 0;

    // Returns no slot both for zero frames and for a full pool, and the caller takes the angle
    // draw only when a slot comes back.
    std::optional<uint32_t> spawn(const Plain21Spark& s) {
        if (s.left == 0) return std::nullopt;
        for (uint32_t i = 0; i < kParticlePoolSize; ++i)
            if (!slots[i]) {
                slots[i] = s;
                return i;
            }
        return std::nullopt;
    }
    int32_t highest() const {
        for (int32_t i = int32_t(kParticlePoolSize) - 1; i >= 0; --i)
            if (slots[size_t(i)]) return i;
        return -1;
    }
    void update(uint32_t i, uint32_t& seed) {
        Plain21Spark& s = *slots[i];
        // The check comes before the count, so a spark with 2 frames is updated once, down to 1,
        // and released on the next tick.
        if (s.left <= 1) {
            slots[i].reset();
            ++killed;
            return;
        }
        s.left -= 1;
        const float ratio = float(s.left) / float(s.total);
        // Multiplies first and divides last: start * ratio could round differently and break the
        // bit comparison. Size 8 with 1 of 2 frames left gives 4.
        s.size = s.start * float(s.left) / float(s.total);
        s.colour = rgba_lerp_ps2(t21w(ratio), s.b, s.a);
        for (int c = 0; c < 3; ++c) s.pos[size_t(c)] += s.vel[size_t(c)];
        const float vz = s.vel[2] - 0.001f;
        // A tick that makes a child skips the drag and keeps the pull on axis 2. So a spark
        // without children slows on every tick, one with children on even frames only.
        if (frame % 2 == 0 || !s.children) {
            s.vel[0] *= 0.96f;
            s.vel[1] *= 0.96f;
            s.vel[2] = vz * 0.96f;
            return;
        }
        s.vel[2] = vz;
        std::array<float, 3> u{};
        // A child costs seven draws in a fixed order: three for the direction, then k, e, its
        // frames and, once it has a slot, its angle. If the pool is full the seventh is not taken.
        for (float& x : u) x = rand_float_host(seed, -1.0f, 1.0f);
        const float k = rand_float_host(seed, 0.21f, 0.25f);
        // Measured after the pull has changed axis 2, so it is the speed the child starts from.
        const float e_len = std::sqrt(s.vel[0] * s.vel[0] + s.vel[1] * s.vel[1] + s.vel[2] * s.vel[2]);
        const float n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const float e = rand_float_host(seed, 0.75f, 0.95f);
        Plain21Spark child;
        for (int c = 0; c < 3; ++c) {
            // Gives the random direction a length of k times the parent's speed: at speed 0.1 the
            // offset is 0.021 to 0.025 long. A zero direction would divide zero by zero, so it
            // gives no offset.
            const float off = n == 0.0f ? 0.0f : u[size_t(c)] * e_len * k / n;
            child.vel[size_t(c)] = e * (off + s.vel[size_t(c)]);
        }
        // The remainder runs from 0 to 5, so a child lives 15 to 20 frames.
        child.left = child.total = int32_t(rand_field15(rand_next(seed)) % 6 + 15);
        // The child takes the parent's present size and colour, already reduced for this tick, as
        // its own starting values. Its children field stays false, which ends the chain after one
        // generation.
        child.size = child.start = s.size;
        child.pos = s.pos;
        child.colour = child.a = s.colour;
        child.b = s.b;
        const Plain21Spark copy = child;
        if (const auto slot = spawn(copy)) slots[*slot]->angle = uint8_t(rand_next(seed) & 0xFF);
    }
    // n is taken before the loop: a child in a slot after its parent and below n gets its first
    // update in this same pass, any other on the next tick.
    void pass(uint32_t& seed) {
        const int32_t n = highest() + 1;
        for (int32_t i = 0; i < n; ++i)
            if (slots[size_t(i)]) update(uint32_t(i), seed);
    }
};

// Floats are compared by their bits, so 0 and -0 count as different here although == calls them
// equal.
void expect21_spark(const Particle& p, const Plain21Spark& s, const std::string& where) {
    ASSERT_EQ(p.type(), 21) << where;
    ASSERT_EQ(p.blend(), 72) << where;
    ASSERT_EQ(p.depth_window(), 164) << where;
    ASSERT_EQ(p.frames(), s.left) << where;
    ASSERT_EQ(p.i16(56), s.total) << where;
    ASSERT_EQ(p.u16(58), s.children ? 1 : 0) << where;
    ASSERT_EQ(p.angle(), s.angle) << where;
    ASSERT_EQ(p.colour(), s.colour) << where;
    ASSERT_EQ(p.u32(48), s.a) << where;
    ASSERT_EQ(p.u32(52), s.b) << where;
    ASSERT_EQ(p.size().bits, std::bit_cast<uint32_t>(s.size)) << where;
    ASSERT_EQ(p.f32(60).bits, std::bit_cast<uint32_t>(s.start)) << where;
    for (uint32_t c = 0; c < 4; ++c) {
        ASSERT_EQ(p.f32(16 + 4 * c).bits, std::bit_cast<uint32_t>(s.pos[c])) << where << " position " << c;
        ASSERT_EQ(p.f32(32 + 4 * c).bits, std::bit_cast<uint32_t>(s.vel[c])) << where << " velocity " << c;
    }
}

TEST(Type21Spark, RunsBitForBitAgainstAPlainModel) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    Plain21Sparks plain;
    uint32_t seed = 0x2468ACE1u, plain_seed = seed;
    struct Start {
        std::array<float, 4> pos, vel;
        uint32_t a, b;
        int32_t frames;
        bool children;
    };
    // The second spark starts at rest with 2 in the fourth velocity part, which the update must
    // leave alone.
    const Start starts[] = {
        {{1, 2, 3, 1}, {0.05f, -0.02f, 0.03f, 0}, 0x4F007FFF, 0x1FFFFFFF, 24, true},
        {{-4, 0.5f, 9, 1}, {0, 0, 0, 2}, 0x80FF8040, 0x00102030, 18, true},
        {{7, 7, 7, 0}, {-0.1f, 0.2f, 0.0f, 0}, 0x40808080, 0x40808080, 12, false},
    };
    for (const Start& s : starts) {
        const auto [ok, slot] = particle_type21_spawn(ps, t21w(20000.0f), t21v4(s.pos[0], s.pos[1], s.pos[2], s.pos[3]),
                                                      t21v4(s.vel[0], s.vel[1], s.vel[2], s.vel[3]), s.a, s.b, s.frames,
                                                      s.children ? 1 : 0, 7);
        ASSERT_TRUE(ok);
        Plain21Spark m;
        m.size = m.start = 20000.0f;
        m.pos = s.pos;
        m.vel = s.vel;
        m.colour = m.a = s.a;
        m.b = s.b;
        m.left = m.total = s.frames;
        m.children = s.children;
        m.angle = 7;
        // Both pools have to hand out the same index, because the ticks below compare slot with
        // slot.
        ASSERT_EQ(plain.spawn(m), slot);
    }
    // Tick 1 is odd, so children appear at once. The spark with 24 frames leaves its last child at
    // tick 23, and a child of 20 frames would still live at tick 40, so the check for an empty
    // pool rests on the lives this seed draws.
    for (uint64_t tick = 1; tick <= 40; ++tick) {
        ps.frame_number = tick;
        plain.frame = tick;
        particles_update(ps, seed);
        plain.pass(plain_seed);
        const std::string where = "tick " + std::to_string(tick);
        ASSERT_EQ(seed, plain_seed) << where;
        ASSERT_EQ(ps.killed_count, plain.killed) << where;
        for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
            ASSERT_EQ(particle_slot_live(ps, i), plain.slots[i].has_value()) << where << " slot " << i;
            if (plain.slots[i]) expect21_spark(ps.particles[i], *plain.slots[i], where + " slot " + std::to_string(i));
        }
    }
    EXPECT_EQ(ps.live_count, 0) << "every spark and child has died after 40 ticks";
    // With room in the pool the first spark leaves 12 children, on odd ticks 1 to 23, and the
    // second 9, on 1 to 17.
    EXPECT_GT(ps.created_count, 10u) << "the sparks with children left trails";
}

TEST(Type21Spark, ChildrenOnOddFramesOnlyAndNeverGrandchildren) {
    struct Case {
        const char* what;
        uint64_t frame;
        uint16_t children;
        int32_t new_sparks;
        uint32_t draws;
    };
    // The flag 0x100 has an empty low byte, so that case fails if the flag is read as a single
    // byte.
    const Case cases[] = {
        {"odd frame, flag set: one child", 5, 1, 1, 7},
        {"odd frame, any non-zero flag", 5, 0x100, 1, 7},
        {"even frame: no child, no draw", 6, 1, 0, 0},
        {"flag 0: no child, no draw", 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        ps.frame_number = c.frame;
        particle_type21_spawn(ps, t21w(1.0f), t21v4(0, 0, 0, 1), t21v4(0.1f, 0, 0, 0), 0x80808080, 0, 10, c.children,
                              0);
        uint32_t seed = 99, before = seed;
        particles_update(ps, seed);
        EXPECT_EQ(ps.live_count, 1 + c.new_sparks) << c.what;
        uint32_t draws = 0;
        for (; before != seed && draws < 20; ++draws) before = rand_step(before);
        EXPECT_EQ(draws, c.draws) << c.what;
        if (c.new_sparks == 1) {
            const Particle& child = ps.particles[1];
            EXPECT_EQ(child.u16(58), 0) << c.what << ": a child has no children";
            EXPECT_GE(child.frames(), 15) << c.what;
            EXPECT_LE(child.frames(), 20) << c.what;
            EXPECT_EQ(child.angle(), seed & 0xFF) << c.what << ": the last draw is the child's angle";
            EXPECT_EQ(child.u32(52), 0u) << c.what << ": colour B carried";
            // The child's own updates on odd frames leave nothing.
            ps.frame_number = c.frame + 2;
            particles_update(ps, seed);
            EXPECT_EQ(ps.live_count, 3) << c.what << ": the parent's second child only";
        }
    }
}

TEST(Type21Spark, SpawnRecordAndItsRefusals) {
    ParticleSystem ps = particle_system_new(formats::FxTextureSlots{}, {});
    EXPECT_EQ(particle_type21_spawn(ps, t21w(1), t21v4(0, 0, 0, 0), t21v4(0, 0, 0, 0), 1, 2, 0, 1, 0).first, false);
    EXPECT_EQ(ps.live_count, 0) << "frames 0 allocates nothing";
    EXPECT_EQ(ps.pool_full_count, 0u);
    // Stale bytes show what the spawn writes.
    ps.particles[0].bytes.fill(0xEE);
    // 0x12345 does not fit in 16 bits, and the cut value 0x2345 must appear both as the running
    // count and as the total at offset 56.
    const auto [ok, slot] = particle_type21_spawn(ps, t21w(3.0f), t21v4(1, 2, 3, 4), t21v4(5, 6, 7, 8), 0x11223344u,
                                                  0x55667788u, 0x12345, 0xBEEF, 0x5A);
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.flags(), 0);
    EXPECT_EQ(p.texture(), 0);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x11223344u);
    EXPECT_EQ(p.angle(), 0x5A);
    EXPECT_EQ(p.depth_window(), 164);
    EXPECT_EQ(p.frames(), 0x2345) << "the low 16 bits of the frames";
    EXPECT_EQ(p.size(), t21w(3.0f));
    EXPECT_EQ(p.position(), t21v4(1, 2, 3, 4));
    EXPECT_EQ(p.vec4_at(32), t21v4(5, 6, 7, 8));
    EXPECT_EQ(p.u32(48), 0x11223344u);
    EXPECT_EQ(p.u32(52), 0x55667788u);
    EXPECT_EQ(p.i16(56), 0x2345);
    EXPECT_EQ(p.u16(58), 0xBEEF);
    EXPECT_EQ(p.f32(60), t21w(3.0f));
    EXPECT_EQ(ps.created_count, 1u);

    // The seeded form: one step after a spark is made, none otherwise.
    uint32_t seed = 5;
    EXPECT_TRUE(particle_type21_spawn_seeded(ps, seed, t21w(1), t21v4(0, 0, 0, 0), t21v4(0, 0, 0, 0), 1, 2, 3, 1));
    EXPECT_EQ(seed, rand_step(5));
    EXPECT_EQ(ps.particles[1].angle(), rand_step(5) & 0xFF);
    EXPECT_FALSE(particle_type21_spawn_seeded(ps, seed, t21w(1), t21v4(0, 0, 0, 0), t21v4(0, 0, 0, 0), 1, 2, 0, 1));
    EXPECT_EQ(seed, rand_step(5));
    // Slots 0 and 1 are taken, so starting at 2 fills the pool exactly and the refusal counted
    // below is the spawn's own.
    for (uint32_t i = 2; i < kParticlePoolSize; ++i) particle_alloc(ps, 1);
    EXPECT_FALSE(particle_type21_spawn_seeded(ps, seed, t21w(1), t21v4(0, 0, 0, 0), t21v4(0, 0, 0, 0), 1, 2, 3, 1));
    EXPECT_EQ(seed, rand_step(5)) << "a full pool draws nothing";
    EXPECT_EQ(ps.pool_full_count, 1u);
}

TEST(Type21Spark, ItsLastFrameReleasesIt) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    particle_type21_spawn(ps, t21w(8.0f), t21v4(0, 0, 0, 0), t21v4(0, 0, 0, 0), 0x80808080, 0x00000000, 2, 0, 0);
    uint32_t seed = 1;
    particles_update(ps, seed);
    ASSERT_EQ(ps.live_count, 1);
    EXPECT_EQ(ps.particles[0].frames(), 1);
    EXPECT_EQ(ps.particles[0].size(), t21w(4.0f)) << "half its start size at half its frames";
    EXPECT_EQ(ps.particles[0].colour(), 0x40404040u) << "half way from colour A to colour B";
    particles_update(ps, seed);
    EXPECT_EQ(ps.live_count, 0);
    EXPECT_EQ(ps.killed_count, 1u);
}

struct Spawn21Outcome {
    bool answer = false;
    uint32_t steps = 0;
    // counted rises for a failed spawn too, so a full pool gives 1 in both; frames 0 touches
    // neither.
    uint64_t counted = 0, failed = 0;
    int32_t live = 0;
};

TEST(Type21Spark, TheServicesSpawn) {
    enum class Pool { None, Free, Full };
    auto run = [](Pool pool, int32_t frames) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
        *level.particles = particle_system_new(std::nullopt, {});
        if (pool == Pool::Full)
            for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(*level.particles, 1);
        ServicesContext ctx = level.context(1);
        // Without a system the service still counts the spawn, takes the angle's seed step and
        // answers true, so the random sequence moves on as if a spark had been made.
        if (pool == Pool::None) ctx.particles = nullptr;
        const uint32_t before = level.seed;
        Spawn21Outcome o;
        o.answer = spawn_particle_type21(ctx, t21w(1.0f), t21v4(0, 0, 0, 1), t21v4(0, 0, 0, 0), 1, 2, frames, 0x10001);
        for (uint32_t s = before; s != level.seed && o.steps < 10; ++o.steps) s = rand_step(s);
        // find leaves the map unchanged where operator[] would add an entry; a type with no entry
        // reads as 0.
        const auto it = level.game.particle_types.counts.find(21);
        o.counted = it == level.game.particle_types.counts.end() ? 0 : it->second;
        o.failed = level.game.particle_types.failed;
        o.live = level.particles->live_count;
        // Slot 0 is the right one to look at because the pool was empty before this spawn.
        if (pool == Pool::Free && o.answer) {
            EXPECT_EQ(level.particles->particles[0].angle(), level.seed & 0xFF);
            EXPECT_EQ(level.particles->particles[0].u16(58), 1) << "the flag's low 16 bits";
        }
        return o;
    };
    struct Case {
        const char* what;
        Pool pool;
        int32_t frames;
        bool answer;
        uint32_t steps;
        uint64_t counted, failed;
    };
    const Case cases[] = {
        {"frames 0: nothing at all", Pool::Free, 0, false, 0, 0, 0},
        {"frames 0 without a system", Pool::None, 0, false, 0, 0, 0},
        {"no system: one step, success", Pool::None, 10, true, 1, 1, 0},
        {"spawned: one step for its angle", Pool::Free, 10, true, 1, 1, 0},
        {"full pool: a failed spawn, no step", Pool::Full, 10, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Each run builds a new level, so seed and counts do not carry over from one case to the
        // next.
        const Spawn21Outcome o = run(c.pool, c.frames);
        EXPECT_EQ(o.answer, c.answer) << c.what;
        EXPECT_EQ(o.steps, c.steps) << c.what;
        EXPECT_EQ(o.counted, c.counted) << c.what;
        EXPECT_EQ(o.failed, c.failed) << c.what;
    }
}

}  // namespace
}  // namespace qz::game
