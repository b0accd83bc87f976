// The effect mobys and the loose pieces: the flash's growth and fade, the
// puff's fade, the blast chunk's fall, shrink and smoke colours, the flake's
// drift and fade, the debris chunk's bounces and fade, the tumbling piece's
// bounce, switch and fade, the pile's burst and its remains; and a headless
// level of all of them with lights for 300 ticks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/debris.hpp"
#include "qz-game/src/moby_update/classes/effect_mobys.hpp"
#include "qz-game/src/moby_update/classes/pile.hpp"
#include "qz-game/src/moby_update/classes/point_light.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
// Taken from the level fixture, so the debris chunk's floor field and the heights tests put it
// back to stay in step with the floor the collision test answers with.
constexpr float kFloor = test::kBoltFloor;

// Level slots 1..4 and eight free slots; the hero far off.
struct FxLevel {
    // Four level slots come first, so spawned mobys can only turn up from slot 5 on; remains_slot
    // starts its scan there.
    test::BoltLevel b{4, 8, -30.0f, -30.0f};
    FxLevel() {
        // A pile's burst spawns a moby of kRemainsClass, so that class gets a template here, with
        // a scale of one; without this each test that bursts a pile would have to set one up.
        MobySpawnTemplate t;
        t.scale = formats::ps2::kOne;
        b.level.classes->templates[kRemainsClass] = t;
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    MobyArray& t() { return b.level.table; }
    // Puts a moby in the slot with a zeroed pvar block of exactly `block` bytes, so a field the
    // test doesn't write reads as 0. always_active is set to 1 because the flake goes as soon as
    // it is 0.
    void put(uint64_t slot, uint16_t class_id, float x, float y, float z, size_t block) {
        b.place(slot, class_id, x, y, z);
        m(slot).pvars.assign(block, 0);
        m(slot).always_active = 1;
    }
    void wf(uint64_t slot, uint64_t offset, float v) { pvar_write_f32(t(), slot, offset, f(v)); }
    float pf(uint64_t slot, uint64_t offset) { return pvar_read_word(t(), slot, offset).to_host(); }
    // Calls the update function directly, with no dispatcher and no test of the state first. The
    // loops in the tests must therefore stop on gone() themselves, or they would go on updating a
    // removed moby.
    void run(void (*update)(ServicesContext&, uint64_t), uint64_t slot, uint64_t frame = 1) {
        ServicesContext ctx = b.context(frame);
        update(ctx, slot);
    }
    // A removed moby keeps its record and only its state rises to kDormant or above, so tests can
    // still read its scale, alpha and position after the removal.
    bool gone(uint64_t slot) { return m(slot).state >= moby_state::kDormant; }
};

// ---- Flash and puff -----------------------------------------------------------

TEST(FlashUpdate, GrowsOverItsLifeFadesOverTheSecondHalfAndGoesAtTheLastTick) {
    // Scale and alpha read the tick count at different moments. The scale uses the count before
    // the step, (10 - 10) / 10 on the first update, and so starts at 0; the alpha fits the count
    // after it.
    FxLevel l;
    l.put(1, 112, 5.0f, 5.0f, 1.0f, 32);
    pvar_write_u32(l.t(), 1, flash_pvar::kLife, 10);
    l.wf(1, flash_pvar::kFullScale, 2.0f);
    pvar_write_u16(l.t(), 1, flash_pvar::kTicksLeft, 10);
    pvar_write_u16(l.t(), 1, flash_pvar::kFullAlpha, 200);
    // A value the fade can't produce here: as long as 7 is read back, the update has not written
    // the alpha.
    l.m(1).alpha = 7;
    std::vector<float> scales;
    std::vector<int> alphas;
    int updates = 0;
    while (!l.gone(1) && updates < 20) {
        l.run(flash_update, 1, uint64_t(++updates));
        scales.push_back(l.m(1).scale.to_host());
        alphas.push_back(l.m(1).alpha);
    }
    EXPECT_EQ(updates, 10) << "removed on the update that starts with one tick left";
    // The last update has one tick left and gives 2.0 x 9 / 10 = 1.8, so the flash goes without
    // reaching its full scale.
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(scales[k], 2.0f * float(k) / 10.0f) << k;
    // Half the life is 5. The sixth update leaves 4 ticks and gives 200 x 4 / 5 = 160, then 120,
    // 80 and 40. The tenth removes the flash without writing alpha, so 40 is seen twice.
    EXPECT_EQ(alphas, (std::vector<int>{7, 7, 7, 7, 7, 160, 120, 80, 40, 40}));
}

// The removal hangs on the ticks left and not on the life. A life of 0 must not be divided by, and
// lives of 1 and -1 have a half of 0 in whole numbers, so the alpha stays at 50 for them too.
TEST(FlashUpdate, ALifeOfZeroKeepsTheFullScaleAndTheAlpha) {
    struct Case {
        int32_t life;
        uint16_t ticks;
        int updates;
    };
    // In the second case the flash starts with 0 ticks left and must go on its first update; a
    // count that was lowered first would wrap its 16 bits to 65535 and keep the flash alive.
    for (const Case& c : {Case{0, 3, 3}, Case{0, 0, 1}, Case{1, 4, 4}, Case{-1, 2, 2}}) {
        FxLevel l;
        l.put(1, 1192, 5.0f, 5.0f, 1.0f, 32);
        pvar_write_u32(l.t(), 1, flash_pvar::kLife, static_cast<uint32_t>(c.life));
        l.wf(1, flash_pvar::kFullScale, 3.0f);
        pvar_write_u16(l.t(), 1, flash_pvar::kTicksLeft, c.ticks);
        pvar_write_u16(l.t(), 1, flash_pvar::kFullAlpha, 90);
        l.m(1).alpha = 50;
        int updates = 0;
        while (!l.gone(1) && updates < 10) l.run(flash_update, 1, uint64_t(++updates));
        EXPECT_EQ(updates, c.updates) << c.life << " " << c.ticks;
        EXPECT_EQ(l.m(1).alpha, 50) << c.life;
        // Only a life of 0 stays at the full scale; for the other lives the scale is left
        // unchecked.
        if (c.life == 0) {
            EXPECT_EQ(l.m(1).scale.to_host(), 3.0f);
        }
    }
}

TEST(FlashUpdate, TurnsThreeDegreesAboutEachAxisWrappingOnce) {
    FxLevel l;
    l.put(1, 112, 5.0f, 5.0f, 1.0f, 32);
    // The life stays 0 here, so nine ticks left are what keeps the flash from being removed on the
    // one update under test.
    pvar_write_u16(l.t(), 1, flash_pvar::kTicksLeft, 9);
    // One case for each path: 3.1 + 0.0524 passes pi and loses a full turn, -3.2 + 0.0524 = -3.148
    // is still under -pi and gains one, and 0 needs no wrap.
    l.m(1).rotation = {f(3.1f), f(-3.2f), f(0.0f), f(0.0f)};
    l.run(flash_update, 1);
    EXPECT_FLOAT_EQ(l.m(1).rotation.x.to_host(), 3.1f + 0.05235988f - 6.2831855f);
    EXPECT_FLOAT_EQ(l.m(1).rotation.y.to_host(), -3.2f + 0.05235988f + 6.2831855f) << "still below -pi";
    EXPECT_FLOAT_EQ(l.m(1).rotation.z.to_host(), 0.05235988f);
    // 20 comes back as about 13.7, still out of range, so callers may pass an angle at most one
    // turn outside it. The next check fixes the lower edge: -pi itself is left alone.
    EXPECT_EQ(effect_wrap_once(20.0f), 20.0f - 6.2831855f) << "once only";
    EXPECT_EQ(effect_wrap_once(-3.14159265f), -3.14159265f);
}

TEST(PuffUpdate, FadesByThreeGrowsAndGoesAtAlphaThreeOrLess) {
    struct Case {
        uint8_t alpha;
        int updates;
    };
    // The alpha drops first and is tested after. 112 reaches 4 after 36 updates and 1 on the 37th;
    // 6 becomes 3 and goes at once. 2 - 3 wraps the byte to 255, which needs 84 more steps to come
    // down to 3, hence 85 updates.
    for (const Case& c : {Case{112, 37}, Case{7, 2}, Case{6, 1}, Case{2, 85}}) {
        FxLevel l;
        l.put(1, 775, 5.0f, 5.0f, 1.0f, 0);
        l.m(1).alpha = c.alpha;
        l.m(1).scale = f(1.0f);
        int updates = 0;
        float scale = 1.0f;
        // The limit of 100 has to stay above the 85 updates of the wrapping case; it only stops a
        // puff that never goes.
        while (!l.gone(1) && updates < 100) {
            l.run(puff_update, 1, uint64_t(++updates));
            // Multiplied up step by step, as the moby is, so the rounding agrees and the compare
            // can be exact. The puff still grows on the update that removes it.
            scale = scale * 1.025f;
            EXPECT_EQ(l.m(1).scale.to_host(), scale);
        }
        EXPECT_EQ(updates, c.updates) << int(c.alpha);
    }
    FxLevel l;
    l.put(1, 775, 5.0f, 5.0f, 1.0f, 0);
    l.m(1).alpha = 112;
    l.run(puff_update, 1);
    EXPECT_EQ(l.m(1).alpha, 109);
}

// ---- Blast chunk --------------------------------------------------------------

void put_chunk(FxLevel& l, int16_t life, int16_t start, float vz = 0.0f) {
    namespace bp = blast_debris_pvar;
    // The chunk starts at height 2 because one that drops below height 0 is removed whatever its
    // life, which would spoil the tests of the life.
    l.put(1, 122, 10.0f, 10.0f, 2.0f, 32);
    l.m(1).state = 1;
    l.wf(1, bp::kVelocity + 8, vz);
    pvar_write_u16(l.t(), 1, bp::kLife, static_cast<uint16_t>(life));
    pvar_write_u16(l.t(), 1, bp::kLifeStart, static_cast<uint16_t>(start));
    // The pvar holds the scale the shrinking starts from and the record holds the current one.
    // Both are 2.0, so a chunk that doesn't shrink reads 2.0 afterwards.
    l.wf(1, bp::kScale, 2.0f);
    l.m(1).scale = f(2.0f);
}

TEST(BlastDebris, ShrinksOverTheLastQuarterOfItsLifeUnlessTheQuarterIsZero) {
    struct Case {
        int16_t life, start;
        float scale;  // after one update
        bool gone;
    };
    // A start of 40 has a quarter of 10: life 5 gives 2.0 x 5 / 10 = 1.0 and life 9 gives 1.8,
    // from the life before it counts down. Starts of 3 and -3 have a quarter of 0 in whole
    // numbers, so nothing is divided. With -40 the quarter is -10, which life -1 is not below, so
    // the scale stays 2.0.
    for (const Case& c : {Case{5, 40, 1.0f, false}, Case{10, 40, 2.0f, false}, Case{9, 40, 1.8f, false},
                          Case{2, 3, 2.0f, false}, Case{-2, -3, 2.0f, true}, Case{1, 40, 0.2f, true},
                          Case{-1, -40, 2.0f, true}}) {
        FxLevel l;
        put_chunk(l, c.life, c.start);
        l.run(blast_debris_update, 1, 2);
        EXPECT_FLOAT_EQ(l.m(1).scale.to_host(), c.scale) << c.life << "/" << c.start;
        EXPECT_EQ(l.gone(1), c.gone) << c.life << "/" << c.start;
        // The countdown is only looked at for a chunk that survives; lives of 1 or less are
        // removed on this update.
        if (!c.gone) {
            EXPECT_EQ(pvar_read_u16(l.t(), 1, blast_debris_pvar::kLife), uint16_t(c.life - 1));
        }
    }
}

TEST(BlastDebris, FallsUnderGravityAndGoesBelowHeightZeroWhateverItsLife) {
    FxLevel l;
    // A life of 500 rules out the countdown as the reason for the removal below.
    put_chunk(l, 500, 500, -1.0f);
    l.m(1).position.z = f(1.5f);
    l.run(blast_debris_update, 1, 2);
    // The chunk moves by its old velocity, 1.5 - 1.0 = 0.5, and gravity is taken off the velocity
    // afterwards. The next update moves it to about -0.504, below 0, so it goes.
    EXPECT_EQ(l.m(1).position.z.to_host(), 0.5f);
    EXPECT_EQ(l.pf(1, blast_debris_pvar::kVelocity + 8), -1.0f - 0.004055556f);
    EXPECT_FALSE(l.gone(1));
    l.run(blast_debris_update, 1, 3);
    EXPECT_TRUE(l.gone(1));
}

TEST(BlastDebris, TheStyleBitsReorderTheSmokeColours) {
    // (R, G, B) = (0x11, 0x22, 0x33), alpha 0x44.
    const uint32_t c = 0x44332211u;
    // Indexed by style bits 1 to 3, with red in the lowest byte and alpha kept on top. Three
    // colours have only six orders, so entries 6 and 7 repeat entries 3 and 2.
    const std::array<uint32_t, 8> expected{
        0x44332211u,  // R G B
        0x44331122u,  // G R B
        0x44223311u,  // R B G
        0x44113322u,  // G B R
        0x44112233u,  // B G R
        0x44221133u,  // B R G
        0x44113322u,  // G B R
        0x44223311u,  // R B G
    };
    // Shifted up by one because bit 0 of the style is the smoke switch and has no part in the
    // colour order.
    for (uint8_t bits = 0; bits < 8; ++bits)
        EXPECT_EQ(blast_debris_colour(c, uint8_t(bits << 1)), expected[bits]) << int(bits);
    EXPECT_EQ(blast_debris_colour(c, 1), c) << "a style of 1 keeps the colour";
    // 0x0B is binary 1011: without bit 0 that leaves 101, which is entry 5.
    EXPECT_EQ(blast_debris_colour(c, 0x0B), expected[5]) << "bit 0 does not take part";
}

// The particle is counted and its five random steps are taken with or without a particle provider.
// If the draws depended on the provider, everything random after this point would differ between
// the two setups.
TEST(BlastDebris, TheSmokeBitTrailsOnePuffATickWithItsDraws) {
    for (bool with_particles : {true, false}) {
        FxLevel l;
        put_chunk(l, 50, 50);
        // Bit 0 of scene_state turns the smoke on; the bits above it are 0, so the colour keeps
        // its order.
        l.m(1).scene_state = 1;
        l.b.level.with_providers = with_particles;
        const uint32_t seed = l.b.level.seed;
        l.run(blast_debris_update, 1, 2);
        EXPECT_EQ(l.b.level.game.particle_types.counts[4], 1u);
        // Three direction draws, the colour step and the spawn's own step.
        EXPECT_EQ(l.b.level.seed, rand_steps(seed, 5)) << with_particles;
    }
}

// The puff leaves the chunk's point at a sixtieth of a unit a tick along the
// direction of its three draws (a plain model from the same seed).
TEST(BlastDebris, TheSmokePuffFliesOneSixtiethAlongItsDrawnDirection) {
    // Several seeds, so that the direction is checked for more than one set of draws.
    for (uint32_t start : {1234u, 77u, 0xdeadbeefu}) {
        FxLevel l;
        put_chunk(l, 50, 50);
        l.m(1).scene_state = 1;
        l.b.level.seed = start;
        uint32_t model = start;
        // The draws must be made in the order x, y, z. Declarators in one declaration are
        // initialised from left to right; as arguments of one call their order would not be fixed.
        const float x = rand_float_host(model, -1.0f, 1.0f), y = rand_float_host(model, -1.0f, 1.0f),
                    z = rand_float_host(model, -1.0f, 1.0f);
        const float len = std::sqrt(x * x + y * y + z * z);
        l.run(blast_debris_update, 1, 2);
        const auto& puffs = l.b.level.rig->particles.type04;
        ASSERT_EQ(puffs.size(), 1u) << start;
        const Ps2Vec& v = puffs[0].velocity;
        // Multiplied before dividing, since the compare is exact and another order could round
        // differently. The speed further down is only checked to within 1e-7.
        EXPECT_EQ(v.x, f(x * 0.016666668f / len)) << start;
        EXPECT_EQ(v.y, f(y * 0.016666668f / len)) << start;
        EXPECT_EQ(v.z, f(z * 0.016666668f / len)) << start;
        EXPECT_EQ(v.w, f(0.0f)) << start;
        const float speed = std::sqrt(v.x.to_host() * v.x.to_host() + v.y.to_host() * v.y.to_host() +
                                      v.z.to_host() * v.z.to_host());
        EXPECT_NEAR(speed, 1.0f / 60.0f, 1e-7f) << start;
        // The chunk is placed with no velocity, so its point is the same before and after the
        // update.
        EXPECT_EQ(puffs[0].position, l.m(1).position) << start;
    }
}

// ---- Flake --------------------------------------------------------------------

void put_flake(FxLevel& l, int32_t life, uint8_t alpha) {
    namespace fp = flake_pvar;
    // 48 bytes is the smallest block the flake works with; one byte less and the update does
    // nothing.
    l.put(1, 428, 10.0f, 10.0f, 4.0f, 48);
    l.m(1).alpha = alpha;
    l.wf(1, fp::kVelocity, 0.1f);
    l.wf(1, fp::kVelocity + 8, -0.05f);
    pvar_write_u32(l.t(), 1, fp::kLife, static_cast<uint32_t>(life));
    // The limit is negative because it is the lowest vertical velocity allowed: the flake starts
    // at -0.05 and may not go below -0.06.
    l.wf(1, fp::kFallLimit, -0.06f);
    pvar_write_u32(l.t(), 1, fp::kRockDir, 1);
    l.wf(1, fp::kSpin, 0.1f);
    l.wf(1, fp::kRockSpeed, 0.3f);
}

TEST(FallingFlake, FadesOneStepATickOverItsLastThirtyTicksInView) {
    FxLevel l;
    put_flake(l, 32, 100);
    std::vector<int> alphas;
    for (uint64_t k = 1; k <= 4; ++k) {
        l.run(falling_flake_update, 1, k);
        alphas.push_back(l.m(1).alpha);
    }
    // Lives 32 and 31 leave the alpha alone; the update that starts at life 30 takes the first
    // step, to 99.
    EXPECT_EQ(alphas, (std::vector<int>{100, 100, 99, 98}));
    EXPECT_EQ(pvar_read_u32(l.t(), 1, flake_pvar::kLife), 28u);
}

TEST(FallingFlake, GoesOutOfViewAtLifeOneOrAtAlphaOne) {
    struct Case {
        int32_t life;
        uint8_t alpha, visible;
        bool gone;
    };
    // Out of view the flake goes whatever life it has left. Lives of 1 and 0 end it, but -5 does
    // not. Alpha 2 still survives its step, while a flake that starts the update at alpha 1 goes.
    for (const Case& c : {Case{100, 100, 0, true}, Case{100, 100, 1, false}, Case{1, 100, 1, true},
                          Case{0, 100, 1, true}, Case{10, 2, 1, false}, Case{10, 1, 1, true}, Case{-5, 9, 1, false}}) {
        FxLevel l;
        put_flake(l, c.life, c.alpha);
        l.m(1).always_active = c.visible;
        l.run(falling_flake_update, 1);
        EXPECT_EQ(l.gone(1), c.gone) << c.life << " " << int(c.alpha) << " " << int(c.visible);
    }
}

TEST(FallingFlake, DriftsFallsAtACappedSpeedAndRocksToAndFro) {
    FxLevel l;
    put_flake(l, 1000, 100);
    std::vector<int32_t> dirs;
    float vx = 0.1f, vz = -0.05f;
    for (uint64_t k = 1; k <= 5; ++k) {
        l.run(falling_flake_update, 1, k);
        vx = vx * 0.97f;
        // -0.05 becomes about -0.0542, then -0.0583; the third step would give -0.0625 and is held
        // at -0.06.
        vz = std::max(-0.06f, vz - 0.0041666673f);
        EXPECT_EQ(l.pf(1, flake_pvar::kVelocity), vx);
        EXPECT_EQ(l.pf(1, flake_pvar::kVelocity + 8), vz);
        dirs.push_back(static_cast<int32_t>(pvar_read_u32(l.t(), 1, flake_pvar::kRockDir)));
    }
    // 0.3, 0.6, 0.9 (past a quarter turn: back), 0.6, 0.3.
    EXPECT_EQ(dirs, (std::vector<int32_t>{1, 1, -1, -1, -1}));
    EXPECT_FLOAT_EQ(l.m(1).rotation.x.to_host(), 0.3f);
    FxLevel s;
    put_flake(s, 100, 100);
    // One byte short of the block that put_flake gives.
    s.m(1).pvars.resize(47);
    const Ps2Vec before = s.m(1).position;
    s.run(falling_flake_update, 1);
    EXPECT_EQ(s.m(1).position, before) << "a short block does nothing";
}

// ---- Debris chunk ----------------------------------------------------------

// A chunk just above the floor falling onto it, probing with radius 0.5
// (the level's floor answers query flags 2).
void put_debris(FxLevel& l, int16_t bounces, int16_t delay, float vz) {
    namespace dp = debris_chunk_pvar;
    // With the centre at 0.45 and a probe radius of 0.5 the chunk already touches the floor, so a
    // bounce can come on the first update.
    l.put(1, 149, 10.0f, 10.0f, 0.45f, 48);
    // State 0 is the falling state; the chunk moves itself to state 1 when it starts to fade.
    l.m(1).state = 0;
    // This field doesn't make the chunk bounce, the collision test does. It gives the height from
    // which the drop of 3 units that starts the fade is measured.
    l.wf(1, dp::kFloor, kFloor);
    l.wf(1, dp::kProbe, 0.5f);
    pvar_write_u16(l.t(), 1, dp::kBounces, static_cast<uint16_t>(bounces));
    pvar_write_u16(l.t(), 1, dp::kDelay, static_cast<uint16_t>(delay));
    l.wf(1, dp::kVelocity, 0.02f);
    l.wf(1, dp::kVelocity + 8, vz);
    l.wf(1, dp::kSpin, 0.3f);
}

TEST(DebrisChunk, ABounceReflectsAtThreeQuartersSpeedAndDrawsANewSpin) {
    namespace dp = debris_chunk_pvar;
    FxLevel l;
    put_debris(l, 2, 0, -0.05f);
    const uint32_t seed = l.b.level.seed;
    l.run(debris_chunk_update, 1);
    EXPECT_EQ(pvar_read_u16(l.t(), 1, dp::kBounces), 1u);
    EXPECT_EQ(l.b.level.seed, rand_steps(seed, 2)) << "two spin draws";
    // Gravity acts before the bounce: -0.05 - 0.0056 = -0.0556 is mirrored to 0.0556 and slowed to
    // about 0.0417. The sideways speed is slowed by the same factor, 0.02 to 0.015.
    EXPECT_FLOAT_EQ(l.pf(1, dp::kVelocity + 8), (0.05f + 0.0055555557f) * 0.75f);
    EXPECT_FLOAT_EQ(l.pf(1, dp::kVelocity), 0.02f * 0.75f);
    // put_debris gave 0.3 here, so the bounce replaces the old spin instead of adding to it.
    EXPECT_EQ(l.pf(1, dp::kSpin), 0.0f) << "no spin about x after a bounce";
    EXPECT_EQ(l.pf(1, dp::kSpin + 12), 0.0f);
}

TEST(DebrisChunk, NoBounceWithoutCountOrWhileMovingAwayOrDelayed) {
    namespace dp = debris_chunk_pvar;
    struct Case {
        int16_t bounces, delay;
        float vz;
        int first_bounce;  // the update that bounces, 0 none in six
    };
    // The delay counts down before it is tested: 5 reaches 0 on the fifth update, which may
    // bounce, and a delay of 1 allows it on the first. A velocity of -0.0 still counts as falling,
    // since gravity has acted by then.
    for (const Case& c : {Case{0, 0, -0.05f, 0}, Case{3, 0, 0.2f, 0}, Case{3, 5, -0.0f, 5}, Case{3, 1, -0.01f, 1}}) {
        FxLevel l;
        put_debris(l, c.bounces, c.delay, c.vz);
        // Kept touching: the chunk is put back on the floor before each update.
        int bounced = 0;
        for (int k = 1; k <= 6 && bounced == 0; ++k) {
            l.m(1).position.z = f(kFloor + 0.45f);
            // Falling chunks also get their velocity back, so gravity doesn't pile up over the six
            // updates. The rising one is left to slow down: 0.2 less six steps of 0.0056 is still
            // upward, so it must not bounce.
            if (c.vz <= 0.0f) l.wf(1, dp::kVelocity + 8, c.vz);
            l.run(debris_chunk_update, 1, uint64_t(k));
            if (pvar_read_u16(l.t(), 1, dp::kBounces) != uint16_t(c.bounces)) bounced = k;
        }
        EXPECT_EQ(bounced, c.first_bounce) << c.bounces << " " << c.delay << " " << c.vz;
    }
}

TEST(DebrisChunk, FadesOnceThreeBelowItsFloorAndGoesBelowAlphaFour) {
    FxLevel l;
    put_debris(l, 0, 0, -1.0f);
    // Six is enough for one step of 4. The 2 that is left is below 4 and ends the chunk; another
    // subtraction would wrap the byte to 254.
    l.m(1).alpha = 6;
    l.m(1).scale = f(1.0f);
    std::vector<int> states;
    for (uint64_t k = 1; k <= 6 && !l.gone(1); ++k) {
        l.run(debris_chunk_update, 1, k);
        states.push_back(l.m(1).state);
    }
    // Falls 1.0 and more a tick: below floor - 3 on the fourth update, then
    // 6 -> 2 and gone on the second fading update.
    EXPECT_EQ(states, (std::vector<int>{0, 0, 0, 1, 1, moby_state::kRemovedStatic}));
    // Two factors of 0.9 for updates five and six. The fourth update only changes the state; if it
    // faded as well there would be a third factor.
    EXPECT_FLOAT_EQ(l.m(1).scale.to_host(), 0.9f * 0.9f) << "the last fading update shrinks it too";
}

TEST(DebrisChunk, ReflectVelocityMirrorsOnlyWhatMovesIntoThePlane) {
    struct Case {
        std::array<float, 4> v;
        std::array<float, 3> n;
        std::array<float, 4> out;
    };
    // The normals are not of unit length on purpose. For (0, 0, 2) the velocity -1 must become 1;
    // using the normal as it is would give -1 + 8 = 7. A zero normal returns the velocity
    // unchanged, and the fourth component, 7, passes through.
    for (const Case& c : {Case{{1, 0, -1, 7}, {0, 0, 2}, {1, 0, 1, 7}}, Case{{1, 0, 1, 7}, {0, 0, 2}, {1, 0, 1, 7}},
                          Case{{1, 2, 3, 0}, {0, 0, 0}, {1, 2, 3, 0}}, Case{{-2, 0, 0, 0}, {3, 0, 0}, {2, 0, 0, 0}}}) {
        EXPECT_EQ(reflect_velocity(c.v, c.n), c.out);
    }
}

// ---- Tumbling piece -------------------------------------------------------------

void put_tumbler(FxLevel& l, uint8_t state, int32_t timer, uint32_t end_flags) {
    namespace tp = tumble_pvar;
    // The piece sits 0.5 up with a size of 0.5, so it meets the floor on its first flying update.
    l.put(1, 1736, 10.0f, 10.0f, 0.5f, 64);
    // The states the tests use: 1 flies, 2 ends the piece on its next update, 3 fades it out, and
    // 0 ends it at once.
    l.m(1).state = state;
    l.wf(1, tp::kVelocity, 0.03f);
    l.wf(1, tp::kVelocity + 4, 0.01f);
    l.wf(1, tp::kVelocity + 8, -0.2f);
    l.wf(1, tp::kSpin, 0.05f);
    l.wf(1, tp::kSpin + 4, 0.1f);
    l.wf(1, tp::kSpin + 8, -0.02f);
    l.wf(1, tp::kPivot + 8, 0.1f);
    l.wf(1, tp::kSize, 0.5f);
    pvar_write_u32(l.t(), 1, tp::kTimer, static_cast<uint32_t>(timer));
    pvar_write_u32(l.t(), 1, tp::kEndFlags, end_flags);
    // Gravity is a field of each piece here; the blast chunk, the flake and the debris chunk fall
    // by fixed amounts that no test sets.
    l.wf(1, tp::kGravity, 0.01f);
}

TEST(TumblingDebris, ABounceKeepsTheSpeedAndTurnsTheSpin) {
    namespace tp = tumble_pvar;
    FxLevel l;
    put_tumbler(l, 1, 100, 0);
    const Ps2Vec spin_before = pvar_read_vec4(l.t(), 1, tp::kSpin);
    l.run(tumbling_debris_update, 1);
    const float vx = l.pf(1, tp::kVelocity), vy = l.pf(1, tp::kVelocity + 4), vz = l.pf(1, tp::kVelocity + 8);
    EXPECT_GT(vz, 0.0f) << "bounced off the floor";
    // Gravity comes first, so the speed to be kept is that of (0.03, 0.01, -0.21) and not of the
    // starting -0.2. Unlike the debris chunk, the piece loses nothing when it bounces.
    const float before = std::sqrt(0.03f * 0.03f + 0.01f * 0.01f + 0.21f * 0.21f);
    EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + vz * vz), before, 1e-6f);
    EXPECT_NE(pvar_read_vec4(l.t(), 1, tp::kSpin), spin_before);
    EXPECT_EQ(pvar_read_u32(l.t(), 1, tp::kTimer), 99u);
}

// The collision test's radius is the piece's size: the same piece over the
// same floor bounces with a size of 0.5 and falls on with a size of 0.
TEST(TumblingDebris, TheProbeRadiusIsItsSize) {
    namespace tp = tumble_pvar;
    struct Case {
        float size;
        bool bounces;
    };
    // With no radius there is no contact, so the velocity shows one step of gravity and nothing
    // else: -0.2 - 0.01.
    for (const Case c : {Case{0.5f, true}, Case{0.0f, false}}) {
        FxLevel l;
        put_tumbler(l, 1, 100, 0);
        l.wf(1, tp::kSize, c.size);
        l.run(tumbling_debris_update, 1);
        const float vz = l.pf(1, tp::kVelocity + 8);
        if (c.bounces) EXPECT_GT(vz, 0.0f) << c.size;
        else EXPECT_EQ(vz, -0.2f - 0.01f) << c.size;
    }
}

TEST(TumblingDebris, TheTimerRunningOutSwitchesToTheEndOfItsFlags) {
    namespace tp = tumble_pvar;
    struct Case {
        uint8_t state;
        int32_t timer;
        uint32_t flags;
        uint8_t state_after;
        int32_t timer_after;
        uint8_t alpha;
    };
    // A flying piece switches when its timer is 1 or less at the start, negative values included,
    // and the timer restarts at 10. Bit 0 of the flags chooses the fade, state 3, over state 2. In
    // the fade the alpha fits 128 x timer / 10 after the step: 9 gives 115 and 5 gives 64.
    for (const Case& c : {Case{1, 1, 0, 2, 10, 128}, Case{1, 0, 1, 3, 10, 128}, Case{1, -4, 3, 3, 10, 128},
                          Case{3, 10, 1, 3, 9, 115}, Case{3, 6, 1, 3, 5, 64}}) {
        FxLevel l;
        put_tumbler(l, c.state, c.timer, c.flags);
        l.m(1).alpha = 128;
        const Ps2Vec where = l.m(1).position;
        l.run(tumbling_debris_update, 1);
        EXPECT_EQ(l.m(1).state, c.state_after) << int(c.state) << " " << c.timer;
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(l.t(), 1, tp::kTimer)), c.timer_after) << c.timer;
        EXPECT_EQ(l.m(1).alpha, c.alpha) << c.timer;
        if (c.state == 1) {
            EXPECT_EQ(l.m(1).position, where) << "the switching tick does not fly";
        }
    }
}

TEST(TumblingDebris, EndsByExplodingFadingOrAtOnceInStateZero) {
    // The timer of 5 is not waited for: states 0 and 2 end on their first update with either flag
    // value.
    for (uint8_t state : {uint8_t{0}, uint8_t{2}}) {
        for (uint32_t flags : {0u, 2u}) {
            FxLevel l;
            put_tumbler(l, state, 5, flags);
            l.run(tumbling_debris_update, 1);
            EXPECT_TRUE(l.gone(1)) << int(state) << " " << flags;
        }
    }
    FxLevel l;
    // A timer of 1 at the start ends the fade, so alpha never gets written for a timer of 0.
    put_tumbler(l, 3, 1, 1);
    l.run(tumbling_debris_update, 1);
    EXPECT_TRUE(l.gone(1)) << "the fade ends at 1";
}

// The loud end's explosion is scaled by half the piece's size: its five
// sparks of 40000 x that scale, its three pairs of fire of 400000 x it and
// its five embers, all from the pivot turned by the piece's rows (here a
// quarter turn about z); the quiet one (end flag 2) throws none of them.
TEST(TumblingDebris, ItsExplosionIsScaledByHalfItsSize) {
    namespace tp = tumble_pvar;
    // A size of 0 must still throw the same number of particles, with scales of 0. For 0.5 the
    // sparks get 40000 x 0.25 = 10000, for 2.0 they get 40000.
    for (const float size : {0.5f, 2.0f, 0.0f}) {
        FxLevel l;
        put_tumbler(l, 2, 5, 0);
        l.wf(1, tp::kSize, size);
        l.wf(1, tp::kPivot, 0.3f);
        l.wf(1, tp::kPivot + 4, -0.2f);
        // The pivot is (0.3, -0.2, 0.1). Times the rows this is 0.3 x (0, 1, 0) - 0.2 x (-1, 0, 0)
        // + 0.1 x (0, 0, 1) = (0.2, 0.3, 0.1), the offsets checked below. Leaving out the turn or
        // using columns for rows would give other signs or axes.
        const std::array<float, 12> rows = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
        for (size_t k = 0; k < rows.size(); ++k) l.m(1).matrix[k] = f(rows[k]);
        // Read before the update, as the explosion starts from where the piece stood.
        const Ps2Vec at = l.m(1).position;
        l.run(tumbling_debris_update, 1);
        ASSERT_TRUE(l.gone(1));
        const auto& p = l.b.level.rig->particles;
        ASSERT_EQ(p.type15.size(), 5u) << size;
        for (const ParticleWords& w : p.type15) {
            EXPECT_EQ(w[8], f(40000.0f * (size * 0.5f)).bits) << size;
            EXPECT_EQ(w[0], f(at.x.to_host() + 0.2f).bits) << size;
            EXPECT_EQ(w[1], f(at.y.to_host() + 0.3f).bits) << size;
            EXPECT_EQ(w[2], f(at.z.to_host() + 0.1f).bits) << size;
        }
        ASSERT_EQ(p.type11.size(), 6u) << size;
        for (const auto& fire : p.type11) EXPECT_EQ(fire.a, f(400000.0f * (size * 0.5f))) << size;
        EXPECT_EQ(p.type08.size(), 5u) << size;
    }
    FxLevel quiet;
    put_tumbler(quiet, 2, 5, 2);
    quiet.run(tumbling_debris_update, 1);
    EXPECT_TRUE(quiet.gone(1));
    EXPECT_TRUE(quiet.b.level.rig->particles.type15.empty());
}

// ---- Pile -----------------------------------------------------------------------

void put_pile(FxLevel& l, int32_t low, int32_t high) {
    // The eight bytes are two signed words, the low and high bounds of the draw a burst makes.
    l.put(1, kPileClass, 12.0f, 12.0f, 0.0f, 8);
    l.m(1).state = 1;
    pvar_write_u32(l.t(), 1, 0, static_cast<uint32_t>(low));
    pvar_write_u32(l.t(), 1, 4, static_cast<uint32_t>(high));
}
// Sets up a hit by hand: the pile's damage_slot names record 3, and that record names the pile in
// slot 1 as its target.
void hit_pile(FxLevel& l, uint64_t kind, int32_t flags, float strength) {
    l.m(1).damage_slot = 3;
    DamageRecord& r = l.b.level.game.damage_table.records[3];
    r.target = 1;
    r.source_kind = kind;
    r.hit_kind = flags;
    r.strength = f(strength);
}
// Returns 0 for none, which can't be mistaken for a result because the scan starts at slot 5.
uint64_t remains_slot(FxLevel& l) {
    for (uint64_t s = 5; s < l.t().size(); ++s)
        if (l.m(s).class_id == kRemainsClass && !l.gone(s)) return s;
    return 0;
}

TEST(PileUpdate, OnlyAPositiveHitOfALiveKindBurstsItAndTheSlotIsAlwaysReleased) {
    struct Case {
        uint64_t kind;
        int32_t flags;
        float strength;
        bool bursts;
    };
    // Source kinds 0 and 1 burst the pile and 2 doesn't. Of the hit kind bit 0 must be set, so
    // 0x10001 passes. The strength must be above zero, and 1e-39 is too small for a normal float,
    // which the PS2 treats as zero.
    for (const Case& c : {Case{1, 1, 1.0f, true}, Case{2, 1, 1.0f, false}, Case{1, 0, 1.0f, false},
                          Case{1, 1, 0.0f, false}, Case{1, 1, -1.0f, false}, Case{1, 1, 1e-39f, false},
                          Case{0, 0x10001, 0.5f, true}}) {
        FxLevel l;
        put_pile(l, 0, 3);
        hit_pile(l, c.kind, c.flags, c.strength);
        l.run(pile_update, 1);
        EXPECT_EQ(l.gone(1), c.bursts) << c.kind << " " << c.flags << " " << c.strength;
        EXPECT_EQ(remains_slot(l) != 0, c.bursts);
        if (!l.gone(1)) {
            // 255 means no damage slot. A hit that does nothing must give its slot back as well,
            // or the pile would look at the same record again on its next update.
            EXPECT_EQ(l.m(1).damage_slot, 255);
        }
    }
}

TEST(PileUpdate, ABurstDrawsTheRangeThenSevenForEachOf150DustParticles) {
    FxLevel l;
    put_pile(l, 2, 9);
    hit_pile(l, 1, 1, 2.0f);
    // Even without providers the burst must take all its random steps and count its particles.
    l.b.level.with_providers = false;
    const uint32_t seed = l.b.level.seed;
    l.run(pile_update, 1);
    // The discarded range draw, then per particle two angle and speed pairs,
    // the rise, the value, the lifetime step and the spawn's own step.
    EXPECT_EQ(l.b.level.seed, rand_steps(seed, 1 + 150 * 8));
    EXPECT_EQ(l.b.level.game.particle_types.counts[22], 150u);
    ASSERT_EQ(l.b.level.game.moby_events.size(), 1u);
    EXPECT_EQ(l.b.level.game.moby_events[0].kind, 0u);
    const uint64_t r = remains_slot(l);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(l.m(r).position, l.m(1).position);
    EXPECT_EQ(l.m(r).activation_distance, 32);
    EXPECT_EQ(l.m(r).always_active, 1);
    EXPECT_EQ(l.m(r).spawn_mark, 255);
    EXPECT_EQ(l.m(r).pvars.size(), 128u) << "a fresh moby's empty block grown";
    // The remains start with -1 in their first word, the value the remains test below starts from
    // as well.
    EXPECT_EQ(pvar_read_u32(l.t(), r, 0), 0xFFFFFFFFu);
}

// Each dust particle leaves 1.2 over the pile's point (0.2 to its west)
// with a velocity of a sixtieth of (cos a1 x s1, sin a2 x s2, rise), its
// value and a life of 45 to 60 ticks from its draws (a plain model from the
// same seed, the spawn's own step included).
TEST(PileUpdate, EachDustParticleFliesAsItsDrawsSay) {
    FxLevel l;
    put_pile(l, 2, 9);
    hit_pile(l, 1, 1, 2.0f);
    test::RecordingCreatureNeighbours creature;
    // The fake must report success here, as the test reads the particles it recorded.
    creature.particles_succeed = true;
    l.b.level.rig->routines.creature = &creature;
    l.m(1).position.w = f(3.0f);  // carried over as it is
    // The model starts from the same seed and has to repeat each draw in the same order; one draw
    // too many or too few would shift everything after it. The range draw comes first, with 9 - 2
    // + 1 = 8 values.
    uint32_t model = l.b.level.seed;
    l.run(pile_update, 1);
    ASSERT_EQ(creature.type22.size(), 150u);
    (void)ps2_randi(model, 8);
    const Ps2Vec at = l.m(1).position;
    for (size_t i = 0; i < creature.type22.size(); ++i) {
        // The two horizontal parts use separate angles and speeds, so a1 and s1 belong to x only,
        // and a2 and s2 to y only.
        const float a1 = ps2_rand_angle(model).to_host();
        const float s1 = rand_float_host(model, 1.5f, 3.0f);
        const float a2 = ps2_rand_angle(model).to_host();
        const float s2 = rand_float_host(model, 1.5f, 3.0f);
        const float rise = rand_float_host(model, 0.0f, 3.0f);
        const Ps2Float value = ps2_rand_float(model, f(125000.0f), f(175000.0f));
        const uint32_t g = rand_next(model);
        rand_next(model);  // the spawn's own step
        const auto& w = creature.type22[i].words;
        EXPECT_EQ(w[0], f(at.x.to_host() - 0.2f).bits) << i;
        EXPECT_EQ(w[1], at.y.bits) << i;
        EXPECT_EQ(w[2], f(at.z.to_host() + 1.2f).bits) << i;
        EXPECT_EQ(w[3], at.w.bits) << i;
        EXPECT_EQ(w[4], f(host::cos_f32(a1) * s1 * 0.016666668f).bits) << i;
        EXPECT_EQ(w[5], f(host::sin_f32(a2) * s2 * 0.016666668f).bits) << i;
        EXPECT_EQ(w[6], f(rise * 0.016666668f).bits) << i;
        EXPECT_EQ(w[8], value.bits) << i;
        // Four bits from the upper half of the draw give 0 to 15, so lives run from 45 to 60: a 10
        // there gives 55.
        EXPECT_EQ(w[11], ((g >> 16) & 0xFu) + 45u) << i;
    }
    // The seeds agree at the end only if the burst made no draw beyond those modelled.
    EXPECT_EQ(l.b.level.seed, model);
}

TEST(PileUpdateDeathTest, BoundsOfFiveAndFourStopTheProgramAtTheFirstHit) {
    FxLevel l;
    // Bounds of 5 and 4 give a range of 4 - 5 + 1 = 0 values, and drawing from an empty range
    // stops the program.
    put_pile(l, 5, 4);
    l.run(pile_update, 1);  // no hit: no draw
    hit_pile(l, 1, 1, 1.0f);
    // The death test runs the statement in a child process, so the test program itself carries on.
    EXPECT_DEATH(l.run(pile_update, 1), "randi\\(0\\): division by zero");
}

TEST(RemainsUpdate, WithoutASoundProviderAsksForItsLoopEveryTickAndSmokes) {
    FxLevel l;
    l.put(1, kRemainsClass, 12.0f, 12.0f, 0.0f, 4);
    l.m(1).state = 0;
    pvar_write_u32(l.t(), 1, 0, 0xFFFFFFFFu);
    l.b.level.with_providers = false;
    const uint32_t seed = l.b.level.seed;
    for (uint64_t k = 1; k <= 3; ++k) l.run(remains_update, 1, k);
    EXPECT_EQ(l.b.level.game.moby_events.size(), 3u);
    EXPECT_EQ(l.b.level.game.moby_events[2].kind, 4u);
    // With no provider no sound can start, so the word stays at -1 and the loop is asked for again
    // on the next tick: three updates, three events.
    EXPECT_EQ(pvar_read_u32(l.t(), 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(l.b.level.game.particle_types.counts[22], 6u);
    // Three ticks with two smoke particles each and five steps per particle: 30 in all.
    EXPECT_EQ(l.b.level.seed, rand_steps(seed, 3 * 2 * 5));
    // The update needs the whole four-byte word; with three bytes it must not ask for the sound
    // either.
    l.m(1).pvars.resize(3);
    l.run(remains_update, 1, 4);
    EXPECT_EQ(l.b.level.game.moby_events.size(), 3u) << "a short block does nothing";
}

// ---- Headless level of effects -----------------------------------------------------

// Two lights, a flash, a puff, a smoking blast chunk, a flake, a debris
// chunk, a tumbling piece and a pile that a hit bursts at tick 100; fresh
// effects come back in the freed slots every 50 ticks.
struct EffectsLevel {
    test::BoltLevel b{9, 12, -30.0f, -30.0f};
    EffectsLevel() {
        MobySpawnTemplate t;
        t.scale = formats::ps2::kOne;
        b.level.classes->templates[kRemainsClass] = t;
        // Marks the six effect slots as empty, so that the refill call below fills them all and
        // the first placement uses the same code as the later ones.
        for (uint64_t s = 1; s <= 6; ++s) m(s).state = moby_state::kFree;
        refill();
        light(8, 0x4 | 0x40 | 0x400 | 0x4000 | 0x100000, 2.0f);
        light(9, 0x1 | 0x4 | 0x10 | 0x10000 | 0x80000, 3.0f);
        MobyRecord& p = m(7);
        place(7, kPileClass, 30.0f, 30.0f, 0.0f, 8);
        p.state = 1;
        // The low bound stays 0, so the burst draws from 0 to 6, a valid range.
        pvar_write_u32(b.level.table, 7, 4, 6);
    }
    MobyRecord& m(uint64_t s) { return b.level.table.records[s]; }
    // State 1 is the common start; the lights and the debris chunk set theirs back to 0 after this
    // call, so the order matters.
    void place(uint64_t s, uint16_t c, float x, float y, float z, size_t block) {
        b.place(s, c, x, y, z);
        m(s).pvars.assign(block, 0);
        m(s).always_active = 1;
        m(s).state = 1;
    }
    void wf(uint64_t s, uint64_t o, float v) { pvar_write_f32(b.level.table, s, o, f(v)); }
    void light(uint64_t s, uint32_t flags, float radius) {
        place(s, 639, 20.0f + float(s), 20.0f, 2.0f, 128);
        m(s).state = 0;
        namespace lp = point_light_pvar;
        // Fifteen different bytes, 10 up to 108, so channels that got mixed up would show in the
        // digests.
        for (uint64_t k = 0; k < 15; ++k) pvar_write_u8(b.level.table, s, lp::kChannels + k, uint8_t(10 + 7 * k));
        wf(s, lp::kJitter, 0.2f);
        wf(s, lp::kStartRadius, radius);
        // The start radius lies between the two limits: the light in slot 8 starts at 2 and has
        // limits of 1 and 4, which leaves room to grow and to shrink.
        wf(s, lp::kRadiusHigh, radius + 2.0f);
        wf(s, lp::kRadiusLow, radius - 1.0f);
        wf(s, lp::kRadiusGrow, 0.1f);
        wf(s, lp::kRadiusShrink, 0.05f);
        pvar_write_u32(b.level.table, s, lp::kLifetime, 0xFFFFFFFFu);
        pvar_write_u32(b.level.table, s, lp::kFlags, flags);
        pvar_write_u8(b.level.table, s, lp::kRadiusTopHold, 10);
        pvar_write_u16(b.level.table, s, lp::kPeriod, 70);
    }
    // Refills only slots whose moby is gone; living effects run on undisturbed. It looks every 50
    // ticks, so a slot stays empty from the end of its effect until the next look.
    void refill() {
        if (m(1).state >= moby_state::kDormant) {
            place(1, 112, 5.0f, 5.0f, 1.0f, 32);
            pvar_write_u32(b.level.table, 1, flash_pvar::kLife, 30);
            wf(1, flash_pvar::kFullScale, 2.0f);
            pvar_write_u16(b.level.table, 1, flash_pvar::kTicksLeft, 30);
            pvar_write_u16(b.level.table, 1, flash_pvar::kFullAlpha, 128);
        }
        if (m(2).state >= moby_state::kDormant) {
            place(2, 775, 6.0f, 5.0f, 1.0f, 0);
            m(2).alpha = 112;
            m(2).scale = f(0.5f);
        }
        if (m(3).state >= moby_state::kDormant) {
            place(3, 122, 10.0f, 10.0f, 3.0f, 32);
            // 5 is smoke, bit 0, together with colour order 2, which swaps green and blue.
            m(3).scene_state = 5;
            wf(3, blast_debris_pvar::kVelocity, 0.05f);
            wf(3, blast_debris_pvar::kVelocity + 8, 0.1f);
            wf(3, blast_debris_pvar::kPitchSpin, 0.2f);
            pvar_write_u16(b.level.table, 3, blast_debris_pvar::kLife, 40);
            pvar_write_u16(b.level.table, 3, blast_debris_pvar::kLifeStart, 40);
            wf(3, blast_debris_pvar::kScale, 1.0f);
        }
        if (m(4).state >= moby_state::kDormant) {
            place(4, 428, 14.0f, 10.0f, 6.0f, 48);
            wf(4, flake_pvar::kVelocity, 0.02f);
            pvar_write_u32(b.level.table, 4, flake_pvar::kLife, 45);
            wf(4, flake_pvar::kFallLimit, -0.03f);
            pvar_write_u32(b.level.table, 4, flake_pvar::kRockDir, 1);
            wf(4, flake_pvar::kSpin, 0.07f);
            wf(4, flake_pvar::kRockSpeed, 0.1f);
        }
        if (m(5).state >= moby_state::kDormant) {
            place(5, 149, 18.0f, 12.0f, 2.0f, 48);
            // State 1, which place has just set, would start the chunk in its fade.
            m(5).state = 0;
            wf(5, debris_chunk_pvar::kFloor, kFloor);
            wf(5, debris_chunk_pvar::kProbe, 0.3f);
            pvar_write_u16(b.level.table, 5, debris_chunk_pvar::kBounces, 3);
            wf(5, debris_chunk_pvar::kVelocity, 0.04f);
            wf(5, debris_chunk_pvar::kSpin + 4, 0.1f);
        }
        if (m(6).state >= moby_state::kDormant) {
            place(6, 1736, 22.0f, 14.0f, 2.0f, 64);
            wf(6, tumble_pvar::kVelocity, 0.03f);
            wf(6, tumble_pvar::kSpin, 0.05f);
            wf(6, tumble_pvar::kSpin + 4, 0.08f);
            wf(6, tumble_pvar::kPivot + 8, 0.1f);
            wf(6, tumble_pvar::kSize, 0.4f);
            // 40 updates up to the switch and 10 of fading make 50. The refill at tick 49 comes
            // before that tick's update and still finds the piece, so a new one only appears at
            // tick 99.
            pvar_write_u32(b.level.table, 6, tumble_pvar::kTimer, 40);
            pvar_write_u32(b.level.table, 6, tumble_pvar::kEndFlags, 1);
            wf(6, tumble_pvar::kGravity, 0.006f);
        }
    }
};

void effects_tick(EffectsLevel& l, uint64_t t) {
    // Done before the updates, so a fresh effect gets its first update in the same tick.
    if (t % 50 == 49) l.refill();
    if (t == 100) {
        l.m(7).damage_slot = 2;
        DamageRecord& r = l.b.level.game.damage_table.records[2];
        r.target = 7;
        r.source_kind = 1;
        r.hit_kind = 1;
        r.strength = f(1.0f);
    }
    ServicesContext ctx = l.b.context(t + 1);
    // Indexed by slot, so the order here must match the slots that refill and the constructor
    // fill. Slot 0 is never run.
    static constexpr std::array<void (*)(ServicesContext&, uint64_t), 9> kUpdates{
        nullptr, flash_update, puff_update, blast_debris_update, falling_flake_update, debris_chunk_update,
        tumbling_debris_update, pile_update, point_light_update};
    // Runs in rising slot order on one shared random stream, so changing the order would change
    // the digests. Remains that spawn in a slot after the pile's get their first update in the
    // tick of the burst.
    for (uint64_t s = 1; s < l.b.level.table.size(); ++s) {
        MobyRecord& m = l.m(s);
        // Tested just before each update, so a moby removed earlier, even in this tick, isn't run
        // again.
        if (m.state >= moby_state::kDormant) continue;
        if (s <= 7) kUpdates[s](ctx, s);
        else if (m.class_id == 639) point_light_update(ctx, s);
        else if (m.class_id == kRemainsClass) remains_update(ctx, s);
    }
}

void effects_digest(Digest& d, const EffectsLevel& l) { test::digest_fields(d, l.b.level); }

// Pinned for this exact setup: another placement, refill tick, update order or number of draws
// changes the random stream, and with it the digests from that point on.
const test::GoldenDigests kEffectsGoldens[] = {
    {"EffectsRun.Level", 300, 0xd7a4bad9d9cc35ce,
     {0xb3d6264b97dccdf3, 0x5c277cfb454d088a, 0x87b8a914739f9125, 0x724bf1066337e857, 0xbc32636ad124b203,
      0x7a8a97c39befff73}},
};

TEST(EffectsRun, TwoRunsAgreeAndTheDigestsArePinned) {
    auto build = [] { return EffectsLevel(); };
    const auto first = test::run_headless(build, effects_tick, effects_digest, 300);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, effects_tick, effects_digest, 300)));
    // Matching runs alone would also pass for a level that stands still; this shows that nearly
    // every tick changes something.
    EXPECT_GT(test::distinct_digests(first), 290u);
    EXPECT_TRUE(test::matches_golden(kEffectsGoldens, "EffectsRun.Level", first));
    // Played once more by hand, because the headless runner hands back digests and not the level.
    EffectsLevel end;
    for (uint64_t t = 0; t < 300; ++t) effects_tick(end, t);
    EXPECT_TRUE(end.m(7).state >= moby_state::kDormant) << "the pile burst";
    int remains = 0, held = 0;
    // The condition counts as 0 or 1, so this adds up the living remains. One burst must leave
    // exactly one, still there 200 ticks later.
    for (const MobyRecord& m : end.b.level.table.records) remains += m.class_id == kRemainsClass && m.state < 128;
    for (const LightSlot& s : end.b.level.game.light_slots.slots) held += s.state;
    EXPECT_EQ(remains, 1);
    // Both lights must still hold their slots after 300 ticks. The sum equals the number of slots
    // as long as a held one has state 1.
    EXPECT_EQ(held, 2);
}

}  // namespace
}  // namespace qz::game
