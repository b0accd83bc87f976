// The fighter's wave: the phase hook's fifteen draws and its seam, the draw
// hook's 30 quads against a plain model, the guards, the dispatchers'
// record and the drain running the frame hook, and a pinned run.
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace wave_pv = fighter_wave_pvar;
constexpr uint64_t kWaveSlot = 2;

Ps2Float wave_test_word(float v) { return Ps2Float::from_host(v); }

// A level with the fighter at slot 2 (a block of 1,120 bytes) and the built
// hooks in the run.
struct FighterWaveRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 2);
    // The run keeps a pointer to this member, set in the constructor, so the rig must stay where
    // it was built as long as hooks are dispatched through it.
    LevelUnitHooks hooks;
    FighterWaveRig() {
        level.rig->routines.unit_hooks = &hooks;
        level.table.records[kWaveSlot].pvars.assign(wave_pv::kBlock, 0);
        centre(1.0f, 2.0f, 3.0f);
        // Sixteen points bound fifteen segments. They lie 0.4 radians apart on a circle of radius
        // 3 about the centre, each 0.1 higher than the last, with intensities from 0 to 1 and
        // offsets from 0 to 0.15, so that no two points can be mistaken for each other.
        for (uint64_t k = 0; k < 16; ++k) {
            const float a = 0.4f * static_cast<float>(k);
            point(k, 1.0f + 3.0f * host::cos_f32(a), 2.0f + 3.0f * host::sin_f32(a), 3.0f + 0.1f * static_cast<float>(k),
                  static_cast<float>(k) / 15.0f);
            offset(k, 0.01f * static_cast<float>(k));
        }
    }
    MobyArray& table() { return level.table; }
    void centre(float x, float y, float z) {
        pvar_write_vec4(table(), kWaveSlot, wave_pv::kCentre,
                        {wave_test_word(x), wave_test_word(y), wave_test_word(z), wave_test_word(1)});
    }
    void point(uint64_t k, float x, float y, float z, float intensity) {
        pvar_write_vec4(table(), kWaveSlot, wave_pv::kPoints + 16 * k,
                        {wave_test_word(x), wave_test_word(y), wave_test_word(z), wave_test_word(intensity)});
    }
    void offset(uint64_t k, float v) { pvar_write_f32(table(), kWaveSlot, wave_pv::kOffsets + 4 * k, wave_test_word(v)); }
    // Returns the stored word itself, so that tests can compare offsets exactly and not within a
    // tolerance.
    Ps2Float offset_word(uint64_t k) { return pvar_read_word(table(), kWaveSlot, wave_pv::kOffsets + 4 * k); }
    void phase() {
        ServicesContext ctx = level.context(10);
        wave_phase_hook(ctx, kWaveSlot);
    }
};

// The phase hook carries offset 15 over to offset 0 and then draws offsets 1 to 15 anew. The old
// value has to be taken before the draws overwrite it, or the seam between two calls would jump.
TEST(RirizFighterWave, PhaseKeepsTheSeamAndDrawsFifteenOffsets) {
    FighterWaveRig rig;
    // 0.137 is not among the rig's steps of 0.01, so finding it at offset 0 shows that it was
    // carried over.
    rig.offset(15, 0.137f);
    // A copy of the seed runs beside the real one. Equal offsets and an equal seed at the end show
    // the number, the order and the range of the draws together.
    uint32_t model_seed = rig.level.seed;
    rig.phase();
    EXPECT_EQ(rig.offset_word(0), wave_test_word(0.137f));
    for (uint64_t k = 1; k < 16; ++k)
        EXPECT_EQ(rig.offset_word(k), ps2_rand_float(model_seed, wave_test_word(0), wave_test_word(0.2f))) << k;
    EXPECT_EQ(rig.level.seed, model_seed);
    for (uint64_t k = 1; k < 16; ++k) {
        // The range is half open: 0 can be drawn, 0.2 cannot.
        EXPECT_GE(rig.offset_word(k).to_host(), 0.0f);
        EXPECT_LT(rig.offset_word(k).to_host(), 0.2f);
    }
    // The next call starts where this one ended.
    const Ps2Float last = rig.offset_word(15);
    rig.phase();
    EXPECT_EQ(rig.offset_word(0), last);
}

// Each byte of the colour scaled by the intensity, truncated.
uint32_t wave_model_colour(double intensity, uint32_t colour) {
    // With intensity 0.5 and colour 0x600040ff the bytes 0x60, 0x00, 0x40 and 0xff give 48, 0, 32
    // and 127.5 cut to 127, so the result is 0x3000207f, the value checked for point 10 in the
    // test below.
    uint32_t out = 0;
    for (int b = 0; b < 4; ++b)
        out |= static_cast<uint32_t>(std::trunc(intensity * static_cast<double>((colour >> (8 * b)) & 0xffu))) << (8 * b);
    return out;
}

// Each of the fifteen segments between neighbouring points gives two quads. Both start from the
// same outer edge, on the points, and run to inner edges half a unit towards the centre, one
// lowered and one raised by 0.125.
TEST(RirizFighterWave, ThirtyQuadsAgainstThePlainModel) {
    FighterWaveRig rig;
    // These three replace points of the rig's circle: a zero distance to the centre, an intensity
    // of zero and one of a half.
    rig.point(4, 1.0f, 2.0f, 3.0f, 1.0f);   // on the centre: not moved
    rig.point(9, 5.0f, -1.0f, 3.0f, 0.0f);  // intensity 0: black and transparent
    rig.point(10, 5.0f, -1.0f, 7.0f, 0.5f);
    const auto got = wave_draw_hook(rig.table(), rig.level.game, kWaveSlot);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->texture, 11u);
    EXPECT_EQ(got->flag_a, 0);
    EXPECT_EQ(got->flag_b, 0);
    ASSERT_EQ(got->prims.size(), 30u);
    const double cx = 1, cy = 2, cz = 3;
    for (uint64_t i = 0; i < 15; ++i) {
        for (int half = 0; half < 2; ++half) {
            // Quads of a segment are adjacent in the list: segment i has 2i with the lowered inner
            // edge and 2i + 1 with the raised one.
            const FxPrim& q = got->prims[2 * i + half];
            for (int e = 0; e < 2; ++e) {
                // Side 0 of the quad is point i and side 1 is point i + 1, so segments next to
                // each other share a point and the strip has no gaps.
                const uint64_t k = i + e;
                const Ps2Vec p = pvar_read_vec4(rig.table(), kWaveSlot, wave_pv::kPoints + 16 * k);
                const double px = p.x.to_host(), py = p.y.to_host(), pz = p.z.to_host(), w = p.w.to_host();
                const double dx = cx - px, dy = cy - py, dz = cz - pz;
                const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Scales the step towards the centre to a length of 0.5. At length 0 there is no
                // direction and the division would fail, so the inner corner stays on the point
                // and only its height is shifted.
                const double m = len == 0 ? 0 : 0.5 / len;
                const auto& outer = q.corners[2 * e];
                const auto& inner = q.corners[2 * e + 1];
                EXPECT_NEAR(outer[0], px, 1e-6);
                EXPECT_NEAR(outer[1], py, 1e-6);
                EXPECT_NEAR(outer[2], pz, 1e-6);
                // The model works in double and the hook in the console's single floats, hence a
                // tolerance here, while the colours below must match exactly.
                EXPECT_NEAR(inner[0], px + dx * m, 1e-5) << i;
                EXPECT_NEAR(inner[1], py + dy * m, 1e-5) << i;
                EXPECT_NEAR(inner[2], pz + dz * m - 0.125 + 0.25 * half, 1e-5) << i;
                EXPECT_EQ(q.colours[2 * e], wave_model_colour(w, 0x600040ffu)) << i;
                EXPECT_EQ(q.colours[2 * e + 1], wave_model_colour(w, 0x6000ccccu)) << i;
                EXPECT_EQ(q.uv[2 * e], (std::array<float, 2>{0.5f, 0.5f}));
                EXPECT_EQ(q.uv[2 * e + 1][0], 0.5f);
                // The offset written by the phase hook becomes the second texture coordinate of
                // the inner corners, which is how the wave appears to flicker from frame to frame.
                EXPECT_EQ(q.uv[2 * e + 1][1], rig.offset_word(k).to_host());
            }
        }
    }
    // The point on the centre keeps x and y; the one of intensity 0 is dark.
    EXPECT_EQ(got->prims[8].corners[1][0], 1.0f);
    // Quad 8 is segment 4 with its lowered half, and corner 1 is the inner corner of point 4: 3 -
    // 0.125 = 2.875.
    EXPECT_EQ(got->prims[8].corners[1][2], 2.875f);
    // Quads 18 and 20 open segments 9 and 10, so their first colours belong to the points of
    // intensity 0 and 0.5.
    EXPECT_EQ(got->prims[18].colours[0], 0u);
    EXPECT_EQ(got->prims[20].colours[0], 0x3000207fu);
}

TEST(RirizFighterWave, ShortBlocksAndRowsPastTheTableDoNothing) {
    // An empty block and one a single byte too short. The phase hook must leave the bytes and the
    // seed as they were, since even one stray draw would shift all later random numbers.
    for (uint64_t bytes : {uint64_t{0}, wave_pv::kBlock - 1}) {
        FighterWaveRig rig;
        rig.table().records[kWaveSlot].pvars.resize(bytes);
        const auto before = rig.table().records[kWaveSlot].pvars;
        const uint32_t seed = rig.level.seed;
        rig.phase();
        EXPECT_EQ(rig.table().records[kWaveSlot].pvars, before);
        EXPECT_EQ(rig.level.seed, seed);
        EXPECT_FALSE(wave_draw_hook(rig.table(), rig.level.game, kWaveSlot).has_value());
    }
    FighterWaveRig rig;
    // The table's size is the first index past its end, the nearest a bad row can come to a good
    // one.
    EXPECT_FALSE(wave_draw_hook(rig.table(), rig.level.game, rig.table().size()).has_value());
    ServicesContext ctx = rig.level.context(10);
    const uint32_t seed = rig.level.seed;
    wave_phase_hook(ctx, rig.table().size());
    EXPECT_EQ(rig.level.seed, seed);
}

TEST(RirizFighterWave, TheDrainRunsTheFrameHookAndTheEffectListDrawsIt) {
    FighterWaveRig rig;
    uint32_t model_seed = rig.level.seed;
    // One queued call with record 547 for the fighter's row. The drain finds the hook through the
    // rig's unit hooks, so this covers the dispatch and not just the hook.
    rig.level.game.deferred.calls = {{12, 0, 547, 0, kWaveSlot}};
    ServicesContext ctx = rig.level.context(10);
    deferred_calls_drain(ctx);
    // Offset 0 now holds the rig's old offset 15, and offset 1 is the first draw from the seed as
    // it stood before the drain: the hook ran once and nothing else drew before it.
    EXPECT_EQ(rig.offset_word(0), wave_test_word(0.01f * 15.0f));
    EXPECT_EQ(rig.offset_word(1), ps2_rand_float(model_seed, wave_test_word(0), wave_test_word(0.2f)));
    // The same record number reaches the draw hook through both dispatchers: one answers its batch
    // directly, the other in a list of one.
    EXPECT_EQ(unit_fx_hooks_b2(rig.table(), rig.level.game, 547, kWaveSlot),
              wave_draw_hook(rig.table(), rig.level.game, kWaveSlot));
    const FxBatches through_b = unit_fx_hooks_b(rig.table(), rig.level.game, 547, kWaveSlot);
    ASSERT_EQ(through_b.size(), 1u);
    EXPECT_EQ(through_b[0].prims.size(), 30u);
}

// Any block near the least length with any words: under 1,120 bytes both
// hooks do nothing; otherwise the phase hook draws fifteen times and keeps
// the seam, and the draw hook answers its 30 quads.
TEST(RirizFighterWave, RandomBlocksNearTheLeastLength) {
    // The test's own generator with a fixed start, so the blocks are the same in each run and a
    // failing round can be repeated.
    uint32_t state = 0x2545f491u;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round) {
        FighterWaveRig rig;
        auto& block = rig.table().records[kWaveSlot].pvars;
        // Lengths run from 1,112 to 1,127 bytes, so both sides of the least length, 1,120, are
        // covered.
        block.resize(wave_pv::kBlock - 8 + next() % 16);
        // Filling by bytes lets floats take any bit pattern, including ones that make no sense as
        // positions or intensities; the hooks must still answer.
        for (auto& byte : block) byte = static_cast<uint8_t>(next() >> 24);
        const auto before = block;
        uint32_t model_seed = rig.level.seed;
        rig.phase();
        const auto got = wave_draw_hook(rig.table(), rig.level.game, kWaveSlot);
        if (before.size() < wave_pv::kBlock) {
            EXPECT_EQ(block, before);
            EXPECT_EQ(rig.level.seed, model_seed);
            EXPECT_FALSE(got.has_value());
            continue;
        }
        for (int k = 0; k < 15; ++k) rand_next(model_seed);
        EXPECT_EQ(rig.level.seed, model_seed);
        // Offset 15 sits at bytes 60 to 63 of the offsets and must turn up at bytes 0 to 3. It is
        // compared as bytes because a random word may be no ordinary number on the host, and such
        // a float can differ from itself.
        EXPECT_TRUE(std::equal(before.begin() + wave_pv::kOffsets + 60, before.begin() + wave_pv::kOffsets + 64,
                               block.begin() + wave_pv::kOffsets));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->prims.size(), 30u);
    }
}

// The fighter as its update keeps the wave: the points circle the centre,
// breathing in and out, their intensities rising and falling; the frame hook
// runs each tick and the wave is drawn.
struct FighterWaveRun {
    FighterWaveRig rig;
    void tick(uint64_t t) {
        const float tf = static_cast<float>(t);
        // The centre drifts along x by 0.02 a tick, and the points below are given the same shift
        // so that they stay around it.
        rig.centre(1.0f + 0.02f * tf, 2.0f, 3.0f);
        for (uint64_t k = 0; k < 16; ++k) {
            const float a = 0.4f * static_cast<float>(k) + 0.05f * tf;
            // The radius swings between 1 and 3 and so never reaches 0: no point meets the centre
            // during the run. The intensity likewise stays within 0 and 1.
            const float r = 2.0f + host::sin_f32(0.03f * tf);
            rig.point(k, 1.0f + 0.02f * tf + r * host::cos_f32(a), 2.0f + r * host::sin_f32(a), 3.0f,
                      0.5f + 0.5f * host::sin_f32(0.1f * tf + static_cast<float>(k)));
        }
        rig.phase();
    }
};

void fighter_wave_run_digest(Digest& d, const std::unique_ptr<FighterWaveRun>& r) {
    d.add(r->rig.table().records[kWaveSlot].pvars, r->rig.level.seed);
    // The batch is digested beside the block, so a change in the drawing alone is noticed even
    // when the stored offsets stay the same.
    if (const auto b = wave_draw_hook(r->rig.table(), r->rig.level.game, kWaveSlot)) d.add(*b);
}

// Bound to the path set in FighterWaveRun::tick and to the digested fields as well as to the
// hooks, so a change to any of these needs new values.
const test::GoldenDigests kFighterWaveGoldens[] = {
    {"RirizFighterWave", 600, 0x7a5cb75a0fc82475,
     {0x32c07e1c3cf60181, 0x6915814f9bceb61d, 0xfef10521b55b3d2b, 0x67c35d010b8b7249, 0x6f3b7e8ba52f5e3b,
      0x1dbb138a04871d9b, 0xf99f3125e39828b1, 0x919c7489dffb3bda, 0x429ac851d0c47ff0, 0xd45051410824f9ec,
      0xbcd536b92b5eb033}},
};

TEST(RirizFighterWaveHeadless, TheWaveRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FighterWaveRun>(); };
    const auto tick = [](std::unique_ptr<FighterWaveRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, fighter_wave_run_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fighter_wave_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFighterWaveGoldens, "RirizFighterWave", digests));
    // A wave that stood still would also be repeatable; asking for more than 590 different digests
    // over 600 ticks shows that it keeps moving.
    EXPECT_GT(test::distinct_digests(digests), 590u);
}

}  // namespace
}  // namespace qz::game
