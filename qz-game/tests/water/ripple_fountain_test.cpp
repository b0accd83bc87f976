// The fountain of zone 5: its emitter and droplets through a recording fake
// of the particle spawns, the same draws without a particle system, and
// nothing outside zone 5.
#include "qz-game/src/water/ripple_fountain.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// One recorded call. For type 56, a holds the speed and size stays zero.
struct Spawn {
    int type;
    Ps2Float a, size;
    Ps2Vec position, vector;
};

// Spawns every particle, drawing as the particle subsystem does.
class RecordingFountain final : public FountainParticles {
public:
    // Kept in call order, so the emitter is entry 0 and the droplets follow.
    std::vector<Spawn> spawns;
    bool particle_type56_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float speed, const Ps2Vec& position,
                               const Ps2Vec& vector) override {
        // Two steps for each droplet. The run without a particle system must use up the same
        // number, or its seed would drift from this one.
        rand_next(seed);
        rand_next(seed);
        ++ps.created_count;
        spawns.push_back({56, speed, {}, position, vector});
        return true;
    }
    bool particle_type57_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float size, const Ps2Vec& position,
                               const Ps2Vec& vector) override {
        // Also two steps, the second through a float draw, which advances the seed once.
        rand_next(seed);
        ps2_rand_float(seed, f(0.0f), f(256.0f));
        ++ps.created_count;
        spawns.push_back({57, a, size, position, vector});
        return true;
    }
};

// Twenty entries with entry i holding 2i, so a height tells which entry was read: frame 33 wraps
// to 33 - 20 = 13 and reads 26.
WaterBodies fountain_bodies() {
    WaterBodies w;
    for (uint8_t i = 0; i < 20; ++i) w.fountain_heights.push_back(static_cast<uint8_t>(i * 2));
    return w;
}

TEST(RippleFountain, EmitsForTheFrameAndThrowsDroplets) {
    WaterLastResult zone5;
    zone5.active_zone = 5;
    // A count set by an earlier stage; it has to come through the fountain unchanged.
    zone5.drips_started = 2;
    for (uint32_t start : {1u, 77u, 4242u, 0xDEADBEEFu}) {
        WaterBodies w = fountain_bodies();
        ParticleSystem ps;
        RecordingFountain fake;
        uint32_t seed = start;
        ripple_fountain(w, zone5, seed, 33, &ps, fake);

        // The emitter: frame 33 reads entry 13 (26): y around 26 / -20 x 11 + 176.
        uint32_t s = start;
        const float x = ps2_rand_float(s, f(-0.6f), f(0.6f)).to_host() + 177.0f;
        // With height 26 the centre is 176 - 14.3 = 161.7, and the draw moves it by at most 0.1.
        const float y = ps2_rand_float(s, f(-0.1f), f(0.1f)).to_host() + (26.0f / -20.0f * 11.0f + 176.0f);
        const Ps2Float size = ps2_rand_float(s, f(0.4f), f(0.5f));
        ASSERT_FALSE(fake.spawns.empty());
        const Spawn& emitter = fake.spawns[0];
        EXPECT_EQ(emitter.type, 57);
        EXPECT_EQ(emitter.a, f(1.0f));
        EXPECT_EQ(emitter.size, size);
        EXPECT_EQ(emitter.position, (Ps2Vec{f(x), f(y), f(39.0f), f(0.0f)}));
        EXPECT_EQ(emitter.vector, (Ps2Vec{f(0.02f), f(0), f(0), f(0)}));

        // Droplets: each one a column step whose draw has bits 16-20 clear,
        // placed at its height on the column.
        int droplets = 0;
        for (size_t i = 1; i < fake.spawns.size(); ++i) {
            const Spawn& d = fake.spawns[i];
            EXPECT_EQ(d.type, 56);
            EXPECT_GE(d.a.to_host(), 4.0f);
            EXPECT_LT(d.a.to_host(), 10.0f);
            // The column stands at x = 178, one unit beside the emitter's centre of 177.
            EXPECT_NEAR(d.position.x.to_host(), 178.0f, 0.6f);
            // The column is 11 units tall, from 165 to 176, with 0.1 of slack for the jitter at
            // both ends.
            EXPECT_GE(d.position.y.to_host(), 176.0f - 11.0f - 0.1f);
            EXPECT_LE(d.position.y.to_host(), 176.0f + 0.1f);
            EXPECT_EQ(d.vector, Ps2Vec{});
            ++droplets;
        }
        // Only droplets are counted; the emitter at entry 0 is left out.
        EXPECT_EQ(w.last_result.fountain_droplets, droplets);
        EXPECT_EQ(w.last_result.drips_started, 2);
        EXPECT_EQ(w.last_result.active_zone, 5);

        // Without a particle system: the same draws, the same count.
        WaterBodies alone = fountain_bodies();
        // Starts from the same seed with a null particle system. An equal final seed shows that
        // the spawn draws are still made when nothing can be spawned.
        uint32_t seed_alone = start;
        FountainParticlesPool none;
        ripple_fountain(alone, zone5, seed_alone, 33, nullptr, none);
        EXPECT_EQ(seed_alone, seed) << start;
        EXPECT_EQ(alone.last_result, w.last_result);
    }
}

TEST(RippleFountain, TheColumnTakesOneDrawAStepUntilTheSumsReachOne) {
    // A seed whose column draws all miss: three emitter draws, two dropped
    // spawn draws, then one step per column step.
    WaterLastResult zone5;
    zone5.active_zone = 5;
    uint32_t steps = 0;
    // Adds 0.05 with console arithmetic, as repeated sums may fall just short of 1.0 and cost one
    // more step, hence 20 or 21. Comparing bit patterns orders the values correctly because none
    // is negative.
    for (Ps2Float e = f(0.0f); e.bits < 0x3f800000u; e = formats::ps2_add(e, f(0.05f))) ++steps;
    EXPECT_GE(steps, 20u);
    EXPECT_LE(steps, 21u);
    // A step misses with chance 31/32, so about half of all seeds miss on every step and the
    // search ends early.
    for (uint32_t start = 1; start < 4000; ++start) {
        // Skips the five draws made before the column starts.
        uint32_t s = rand_steps(start, 5);
        bool any = false;
        // A droplet would add draws of its own and break the simple count, so seeds with a hit are
        // passed over.
        for (uint32_t i = 0; i < steps && !any; ++i) any = (rand_next(s) & 0x1f0000u) == 0;
        if (any) continue;
        WaterBodies w = fountain_bodies();
        uint32_t seed = start;
        FountainParticlesPool none;
        ripple_fountain(w, zone5, seed, 0, nullptr, none);
        // With 20 steps the seed moves 25 times in all, with 21 steps 26 times.
        EXPECT_EQ(seed, rand_steps(start, 5 + static_cast<int>(steps)));
        EXPECT_EQ(w.last_result.fountain_droplets, 0);
        return;
    }
    FAIL() << "no seed without droplets";
}

TEST(RippleFountain, NothingOutsideZoneFiveAndNoTableEntryIsHeightZero) {
    WaterBodies w = fountain_bodies();
    const WaterBodies before = w;
    WaterLastResult other;
    other.active_zone = 4;
    uint32_t seed = 9;
    RecordingFountain fake;
    ParticleSystem ps;
    ripple_fountain(w, other, seed, 1, &ps, fake);
    EXPECT_EQ(seed, 9u);
    EXPECT_TRUE(fake.spawns.empty());
    // The result for zone 4 must not be written into the container either.
    EXPECT_EQ(w, before);

    WaterBodies empty;
    WaterLastResult zone5;
    zone5.active_zone = 5;
    // The seed is still 9 and the fake still empty after the first call, so this emitter is entry
    // 0. An empty table gives height 0, which puts y at 176 before the jitter.
    ripple_fountain(empty, zone5, seed, 7, &ps, fake);
    uint32_t s = 9;
    // The x draw is thrown away; it only moves the seed on to the y draw.
    ps2_rand_float(s, f(-0.6f), f(0.6f));
    const float y = ps2_rand_float(s, f(-0.1f), f(0.1f)).to_host() + 176.0f;
    ASSERT_FALSE(fake.spawns.empty());
    EXPECT_EQ(fake.spawns[0].position.y, f(y));
}

}  // namespace
}  // namespace qz::game
