/*
 * Checks the particle pool against a plain model built on a set, then its record accessors,
 * starting values, update pass, type histogram and frame rounding. Alloc takes the lowest free
 * slot, and first_free, highest_used and live_count have to agree with the live slots after the
 * allocs and frees. The update tests put their own routines in ps.update; these write the slots
 * they visit to a log reached through a global pointer, so a PassRig has to be alive while a pass
 * calls them.
 */
#include "qz-game/src/particles/particles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

constexpr int32_t kSlots = static_cast<int32_t>(kParticlePoolSize);

// The pool written plainly: a set of live slots, the records as bytes.
struct PlainPool {
    std::set<uint32_t> live;
    std::vector<std::array<uint8_t, 64>> records = std::vector<std::array<uint8_t, 64>>(kParticlePoolSize);

    // The set iterates in ascending order, so the first slot that differs from the running count
    // marks the lowest gap: with 0, 1 and 3 live, i stops at 2. An empty set gives 0, a full one
    // kSlots.
    int32_t first_free() const {
        uint32_t i = 0;
        for (uint32_t slot : live) {
            if (slot != i) break;
            ++i;
        }
        return i == kParticlePoolSize ? kSlots : static_cast<int32_t>(i);
    }
    int32_t highest() const { return live.empty() ? -1 : static_cast<int32_t>(*live.rbegin()); }
    // Writes the type and clears bytes 1 to 31 only; bytes 32 to 63 keep what the slot's last user
    // left. A full pool returns false with the pool size as the slot and touches no record.
    std::pair<bool, uint32_t> alloc(uint8_t type) {
        const int32_t b = first_free();
        if (b == kSlots) return {false, kParticlePoolSize};
        const auto slot = static_cast<uint32_t>(b);
        live.insert(slot);
        records[slot][0] = type;
        for (int k = 1; k < 32; ++k) records[slot][k] = 0;
        return {true, slot};
    }
    // A slot that is not live keeps its record as it is; a live one gets 0x80 in byte 1 and keeps
    // its other bytes, the type included.
    void free(uint32_t slot) {
        if (live.erase(slot) == 0) return;
        records[slot][1] = 0x80;
    }
};

// Compares the records of free slots too, so a stray write to one shows. A failed ASSERT leaves
// this helper only, not the test that called it.
void expect_same(const ParticleSystem& ps, const PlainPool& plain, const std::string& where) {
    ASSERT_EQ(ps.first_free, plain.first_free()) << where;
    ASSERT_EQ(ps.highest_used, plain.highest()) << where;
    ASSERT_EQ(ps.live_count, static_cast<int32_t>(plain.live.size())) << where;
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
        ASSERT_EQ(particle_slot_live(ps, i), plain.live.count(i) == 1) << where << " slot " << i;
        ASSERT_EQ(ps.particles[i].bytes, plain.records[i]) << where << " slot " << i;
    }
}

TEST(ParticlePool, AllocAndFreeAgainstAPlainModel) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    PlainPool plain;
    // Stale bytes in every record, so the bytes alloc keeps and clears show.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i)
        for (uint32_t k = 0; k < 64; ++k) {
            // The | 1 makes each stale byte nonzero, so a byte that alloc clears can't pass for
            // one it left alone.
            const auto v = static_cast<uint8_t>((i * 7 + k * 13) | 1);
            ps.particles[i].bytes[k] = v;
            plain.records[i][k] = v;
        }
    uint32_t seed = 0x1234567;
    // Phases that fill the pool, drain it and churn near its top and bottom.
    for (int step = 0; step < 100000; ++step) {
        const uint32_t r = rand_next(seed);
        // A phase lasts 5000 steps, so the run goes through the four phases five times. Step 12000
        // falls in phase 2, where about 20 draws in 100 spawn and the rest free.
        const int phase = (step / 5000) % 4;
        const uint32_t spawn_share = phase == 0 ? 90 : phase == 1 ? 50 : phase == 2 ? 20 : 60;
        if ((r >> 8) % 100 < spawn_share) {
            const auto type = static_cast<uint8_t>(r >> 24);
            const auto got = particle_alloc(ps, type);
            const auto want = plain.alloc(type);
            ASSERT_EQ(got, want) << "step " << step;
        } else {
            // Mostly live slots, sometimes a slot that is not live (the mend).
            uint32_t slot = (r >> 4) % kParticlePoolSize;
            // Moves the draw up to the next live slot, or to the highest one if none lies above:
            // with 2 and 9 live, a draw of 5 or of 12 becomes 9.
            if ((r & 3) != 0 && !plain.live.empty()) {
                auto it = plain.live.lower_bound(slot);
                slot = it == plain.live.end() ? *plain.live.rbegin() : *it;
            }
            particle_free(ps, slot);
            plain.free(slot);
        }
        if (step % 997 == 0) expect_same(ps, plain, "step " + std::to_string(step));
        ASSERT_EQ(ps.first_free, plain.first_free()) << "step " << step;
        ASSERT_EQ(ps.highest_used, plain.highest()) << "step " << step;
        ASSERT_EQ(ps.live_count, static_cast<int32_t>(plain.live.size())) << "step " << step;
    }
    expect_same(ps, plain, "end");
}

TEST(ParticlePool, TheEdgeCases) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // Two spawns get 0 and 1; freeing 0 and spawning again reuses 0, then 2 is next.
    EXPECT_EQ(particle_alloc(ps, 5), (std::pair<bool, uint32_t>{true, 0}));
    EXPECT_EQ(particle_alloc(ps, 5), (std::pair<bool, uint32_t>{true, 1}));
    particle_free(ps, 0);
    EXPECT_EQ(ps.first_free, 0);
    EXPECT_EQ(ps.particles[0].flags(), 0x80);
    EXPECT_EQ(particle_alloc(ps, 6), (std::pair<bool, uint32_t>{true, 0}));
    EXPECT_EQ(ps.first_free, 2);
    EXPECT_EQ(ps.particles[0].type(), 6);
    EXPECT_EQ(ps.particles[0].flags(), 0);

    // A full pool refuses and changes nothing.
    ParticleSystem full = particle_system_new(std::nullopt, {});
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) ASSERT_TRUE(particle_alloc(full, 1).first);
    EXPECT_EQ(full.first_free, kSlots);
    EXPECT_EQ(full.highest_used, kSlots - 1);
    const ParticleSystem before = full;
    EXPECT_EQ(particle_alloc(full, 9), (std::pair<bool, uint32_t>{false, kParticlePoolSize}));
    EXPECT_TRUE(full == before);

    // Freeing slot 100 while 3 and 100 are live leaves 3 the highest.
    ParticleSystem two = particle_system_new(std::nullopt, {});
    for (uint32_t i = 0; i <= 100; ++i) particle_alloc(two, 1);
    for (uint32_t i = 0; i <= 100; ++i)
        if (i != 3 && i != 100) particle_free(two, i);
    EXPECT_EQ(two.highest_used, 100);
    // The next live slot down lies beyond 96 free ones, 4 to 99, so highest_used can't simply drop
    // by one.
    particle_free(two, 100);
    EXPECT_EQ(two.highest_used, 3);
    EXPECT_EQ(two.first_free, 0);
    particle_free(two, 3);
    EXPECT_EQ(two.highest_used, -1) << "the only live slot freed";
    EXPECT_EQ(two.live_count, 0);

    // The mend: a free of a slot that is not live leaves everything alone.
    ParticleSystem mended = particle_system_new(std::nullopt, {});
    particle_alloc(mended, 1);
    particle_alloc(mended, 1);
    particle_free(mended, 1);
    const ParticleSystem once = mended;
    // Slot 1 has already been freed and slot 7 was never used. Counting either free would take
    // live_count below the one particle still in slot 0.
    particle_free(mended, 1);
    particle_free(mended, 7);
    EXPECT_TRUE(mended == once);
    EXPECT_EQ(mended.live_count, 1);
    EXPECT_EQ(mended.highest_used, 0);
}

// Bytes 32 to 63 outlive both the free and the next alloc, so code that takes a slot can't count
// on zeros there.
TEST(ParticlePool, AReusedSlotKeepsItsUpperBytes) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    particle_alloc(ps, 1);
    for (uint32_t k = 0; k < 64; ++k) ps.particles[0].bytes[k] = 0xA5;
    particle_free(ps, 0);
    particle_alloc(ps, 2);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.type(), 2);
    for (uint32_t k = 1; k < 32; ++k) EXPECT_EQ(p.u8(k), 0) << k;
    for (uint32_t k = 32; k < 64; ++k) EXPECT_EQ(p.u8(k), 0xA5) << k;
}

TEST(ParticlePool, TheRecordIsLittleEndianAndChecked) {
    Particle p;
    p.set_u32(4, 0x11223344u);
    EXPECT_EQ(p.bytes[4], 0x44);
    EXPECT_EQ(p.bytes[7], 0x11);
    p.set_i16(10, -2);
    EXPECT_EQ(p.bytes[10], 0xFE);
    EXPECT_EQ(p.bytes[11], 0xFF);
    EXPECT_EQ(p.frames(), -2);
    EXPECT_EQ(p.frames_u16(), 0xFFFE);
    p.set_vec3(52, {Ps2Float::from_bits(1), Ps2Float::from_bits(2), Ps2Float::from_bits(0xAABBCCDD)});
    EXPECT_EQ(p.vec3_at(52)[2].bits, 0xAABBCCDDu);
    EXPECT_EQ(p.bytes[63], 0xAA);
    EXPECT_EQ(p.i32(60), static_cast<int32_t>(0xAABBCCDDu));
    // A read must fit whole within the 64 bytes: four bytes from 61 or twelve from 53 would need
    // byte 64, while the vec3 at 52 above ends exactly on byte 63.
    EXPECT_DEATH((void)p.u32(61), "index out of bounds");
    EXPECT_DEATH(p.set_u8(64, 0), "index out of bounds");
    EXPECT_DEATH((void)p.vec3_at(53), "index out of bounds");
}

TEST(ParticlePool, ANewSystemsValues) {
    EmitterRecord emitter;
    emitter.definition = std::vector<uint8_t>(224, 7);
    emitter.instance = 9;
    emitter.radius = 255;
    const ParticleSystem ps = particle_system_new(std::nullopt, {emitter});
    ASSERT_EQ(ps.emitters.size(), 1u);
    EXPECT_EQ(ps.emitters[0], emitter);
    EXPECT_EQ(ps.collision_world, nullptr);
    EXPECT_EQ(ps.level_value, 0u);
    EXPECT_EQ(ps.first_free, 0);
    EXPECT_EQ(ps.highest_used, -1);
    EXPECT_EQ(ps.live_count, 0);
    EXPECT_EQ(ps.particles.size(), kParticlePoolSize);
    // Comparing bits makes these checks exact. As floats, 0x3F800000 is 1, 0xBF800000 is -1 and
    // 0x3991A2B4 is about 1/3600.
    EXPECT_EQ(ps.time_scale.bits, 0x3F800000u);
    EXPECT_EQ(ps.frame_scale.bits, 0x3F800000u);
    EXPECT_EQ(ps.step_squared.bits, 0x3991A2B4u);
    EXPECT_EQ(ps.hero_vec4.z.bits, 0xBF800000u);
    EXPECT_EQ(ps.hero_vec4.x.bits, 0u);
    EXPECT_FALSE(ps.texture_table.has_value());
    EXPECT_EQ(particle_texture_slot(ps, 1), 0);
    // With a table: the slot of the index, 0 where the lookup fails.
    formats::FxTextureSlots slots;
    // Index 1 has address 103, which is 3 past the base and gives slots[3], or 6. Address 190 is
    // 90 past it, beyond the four slots, and index 3 has no address, so both give 0. Address 0
    // gives the first slot, 7, though it lies below the base.
    slots.base = 100;
    slots.addresses = {0, 103, 190};
    slots.slots = {7, 8, 9, 6};
    const ParticleSystem with = particle_system_new(slots, {});
    EXPECT_EQ(particle_texture_slot(with, 0), 7);
    EXPECT_EQ(particle_texture_slot(with, 1), 6);
    EXPECT_EQ(particle_texture_slot(with, 2), 0);
    EXPECT_EQ(particle_texture_slot(with, 3), 0);
}

// ---- The update pass ---------------------------------------------------------

struct PassLog {
    std::vector<uint32_t> slots;
    uint32_t spawn_type = 0;
};
// Update routines have no parameter for test data, so they find the log here. Only one PassRig may
// be alive at a time: a second would take the pointer over and leave it null when it ends.
PassLog* g_pass_log = nullptr;

void logging_update(ParticleSystem&, uint32_t slot, uint32_t& seed) {
    g_pass_log->slots.push_back(slot);
    rand_next(seed);
}

// Spawns one particle of the logged type, then frees itself.
void spawning_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    g_pass_log->slots.push_back(slot);
    // The spawn comes before the free, so this particle's own slot is still taken and the new one
    // has to land elsewhere.
    particle_alloc(ps, static_cast<uint8_t>(g_pass_log->spawn_type));
    particle_free(ps, slot);
    rand_next(seed);
}

struct PassRig {
    PassLog log;
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // The pointer refers to this object's own member, so a copy of the rig would still log to the
    // first one.
    PassRig() {
        g_pass_log = &log;
        ps.update[10] = logging_update;
        ps.update[11] = spawning_update;
    }
    ~PassRig() { g_pass_log = nullptr; }
};

TEST(ParticlesUpdate, RunsEachLiveSlotInOrderWithTheSeed) {
    PassRig r;
    for (int i = 0; i < 5; ++i) particle_alloc(r.ps, 10);
    particle_free(r.ps, 1);
    uint32_t seed = 42, want = 42;
    particles_update(r.ps, seed);
    EXPECT_EQ(r.log.slots, (std::vector<uint32_t>{0, 2, 3, 4}));
    // One draw for each of the four live slots, all on the same seed; the freed slot 1 draws
    // nothing.
    for (int i = 0; i < 4; ++i) rand_next(want);
    EXPECT_EQ(seed, want);
    EXPECT_EQ(r.ps.killed_count, 0u);
}

TEST(ParticlesUpdate, WhereASpawnLandsDecidesWhenItIsFirstUpdated) {
    struct Case {
        const char* what;
        std::vector<uint8_t> types;  // 0 marks a slot freed before the pass
        std::vector<uint32_t> first, second;
    };
    // Here i is the spawning slot and n is one past the highest live slot when the pass starts. In
    // the first case slot 0 spawns into the gap at 1, which the pass has yet to reach. In the
    // second, slot 1 spawns into 0, already behind it. In the third, slot 1 spawns into 2, but the
    // pass still ends at the n it began with.
    const Case cases[] = {
        {"above i and below n: the same pass", {11, 0, 10}, {0, 1, 2}, {1, 2}},
        {"below i: the next pass", {0, 11, 10}, {1, 2}, {0, 2}},
        {"at n: the next pass", {10, 11}, {0, 1}, {0, 2}},
    };
    for (const Case& c : cases) {
        PassRig r;
        r.log.spawn_type = 10;
        // Slots marked 0 are filled first and freed afterwards; skipping them here would shift the
        // later particles down from their index in types.
        for (uint8_t t : c.types) particle_alloc(r.ps, t == 0 ? 10 : t);
        for (uint32_t i = 0; i < c.types.size(); ++i)
            if (c.types[i] == 0) particle_free(r.ps, i);
        uint32_t seed = 3;
        particles_update(r.ps, seed);
        EXPECT_EQ(r.log.slots, c.first) << c.what;
        r.log.slots.clear();
        particles_update(r.ps, seed);
        EXPECT_EQ(r.log.slots, c.second) << c.what;
    }
}

TEST(ParticlesUpdate, TypesWithoutARoutineAreFreedAndCounted) {
    struct Case {
        uint8_t type;
        uint32_t counter;
    };
    // Types past 80 share counter 80, as 81, 200 and 255 show, while 3, 9 and 76 have their own.
    for (const Case c : {Case{3, 3}, Case{9, 9}, Case{76, 76}, Case{81, 80}, Case{200, 80}, Case{255, 80}}) {
        PassRig r;
        particle_alloc(r.ps, 10);
        particle_alloc(r.ps, c.type);
        EXPECT_EQ(particle_type_histogram(r.ps)[c.counter], 1u) << int(c.type);
        uint32_t seed = 5;
        particles_update(r.ps, seed);
        EXPECT_EQ(r.ps.unported_killed[c.counter], 1u) << int(c.type);
        uint64_t total = 0;
        for (uint64_t k : r.ps.unported_killed) total += k;
        EXPECT_EQ(total, 1u) << int(c.type);
        EXPECT_EQ(r.ps.killed_count, 1u) << int(c.type);
        // The type 10 particle in slot 0 has a routine and survives, so highest_used falls from 1
        // to 0.
        EXPECT_EQ(r.ps.live_count, 1) << int(c.type);
        EXPECT_EQ(r.ps.highest_used, 0) << int(c.type);
        EXPECT_EQ(particle_type_histogram(r.ps)[c.counter], 0u) << int(c.type);
    }
}

TEST(ParticlesUpdate, AnEmptyPoolDoesNothing) {
    PassRig r;
    // After this pair slot 0 is free but its record still says type 10, so a pass that went by the
    // type alone would run the routine and move the seed.
    particle_alloc(r.ps, 10);
    particle_free(r.ps, 0);
    const ParticleSystem before = r.ps;
    uint32_t seed = 77;
    particles_update(r.ps, seed);
    EXPECT_EQ(seed, 77u);
    EXPECT_TRUE(r.ps == before);
    EXPECT_EQ(particle_type_histogram(r.ps), (std::array<uint32_t, kParticleTypeCount>{}));
}

TEST(ParticleTypeHistogram, CountsLiveSlotsUpToTheHighest) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    for (uint8_t t : {4, 4, 23, 90, 4, 23}) particle_alloc(ps, t);
    // Slot 4 holds a 4 and lies below the highest live slot, 5, so it has to be left out for not
    // being live. That leaves 4, 4, 23, 90 and 23, with the 90 counted under 80.
    particle_free(ps, 4);
    // A stale record above the highest live slot is not counted.
    ps.particles[100].set_u8(0, 4);
    const auto h = particle_type_histogram(ps);
    EXPECT_EQ(h[4], 2u);
    EXPECT_EQ(h[23], 2u);
    EXPECT_EQ(h[80], 1u);
    uint32_t total = 0;
    for (uint32_t n : h) total += n;
    EXPECT_EQ(total, 5u);
}

TEST(ScaledFrameCount, RoundsByAHalfAndTruncates) {
    struct Case {
        uint32_t scale_bits;
        int32_t n;
        int32_t want;
    };
    // The result is 0.5 + scale * n, cut toward zero. Floats above 2^24 are 2 apart, so 16777219
    // can't be held and becomes 16777220. A scale of 2 takes INT32_MAX and INT32_MIN out of range,
    // and the result stops at the limit instead of wrapping.
    const Case cases[] = {
        {0x3F800000u, 10, 10},
        {0x3F800000u, 0, 0},
        {0x3F800000u, -3, -2},           // -2.5 toward zero
        {0x3F800000u, -1, 0},            // -0.5: below 1.0 in magnitude
        {0x3FC00000u, 3, 5},             // 1.5: 0.5 + 4.5
        {0x3FC00000u, -3, -4},           // 0.5 - 4.5
        {0x3F000000u, 1, 1},             // 0.5 + 0.5
        {0x3F800000u, 16777219, 16777220},  // the nearest float, not the truncated one
        {0x40000000u, INT32_MAX, INT32_MAX},
        {0x40000000u, INT32_MIN, INT32_MIN},
        {0x00000000u, 1000, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem ps;
        ps.frame_scale = Ps2Float::from_bits(c.scale_bits);
        EXPECT_EQ(scaled_frame_count(ps, c.n), c.want) << c.scale_bits << " " << c.n;
    }
}

}  // namespace
}  // namespace qz::game
