// The bot pad's hologram: the fan and the ring against a plain model of the
// grid, the guards, strength 0 and the ring's ends, the view turning both,
// the dispatcher's record, and a pinned run of two pads.
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace pad_pv = bot_pad_pvar;

// Checks the hologram hook by writing chosen words into a pad's block and comparing the batches
// drawn with a model worked out separately in double precision. BotPadRig owns the table and game
// state handed to the hook, and a test must set the pad's words before it draws. expect_hologram
// compares the whole shape, while other tests pin the ring's ends, the guards and the dispatcher.
// BotPadRun moves the same words on frame by frame, and its digests are compared between two runs
// and with pinned values.
Ps2Float bot_pad_test_word(float v) { return Ps2Float::from_host(v); }

// Two pads in a table of four: slot 1 at (10, -4, 2), slot 2 at the origin.
struct BotPadRig {
    MobyArray table;
    GameState game;
    BotPadRig() {
        table.records.resize(4);
        // Slots 0 and 3 keep no block; the guard test relies on slot 3 being without one.
        for (uint64_t s : {1u, 2u}) table.records[s].pvars.assign(pad_pv::kBlock, 0);
        table.records[1].position = {bot_pad_test_word(10), bot_pad_test_word(-4), bot_pad_test_word(2),
                                     bot_pad_test_word(1)};
    }
    void set(uint64_t slot, uint64_t at, float v) { pvar_write_f32(table, slot, at, bot_pad_test_word(v)); }
    void pad(uint64_t slot, float scroll, float phase, float strength, float facing) {
        set(slot, pad_pv::kScroll, scroll);
        set(slot, pad_pv::kRingPhase, phase);
        set(slot, pad_pv::kStrength, strength);
        set(slot, pad_pv::kFacing, facing);
    }
};

// The grid as the drawing shows it: across, height, u, v of points 0..8.
struct ModelPoint {
    double across, height, u, v;
};
// Three rows of three points, from the wide top edge at 2.6 down to the narrow foot at 1.1. The
// middle point of the centre row stands 0.2 above its neighbours, so the fan is not flat along
// that row.
const ModelPoint kModelGrid[9] = {{-1, 2.6, 0, 0},     {0, 2.6, 0.5, 0}, {1, 2.6, 1, 0},
                                  {-0.3, 1.4, 0, 0.5}, {0, 1.6, 0.5, 0.5}, {0.3, 1.4, 1, 0.5},
                                  {-0.05, 1.1, 0, 1},  {0, 1.1, 0.5, 1},   {0.05, 1.1, 1, 1}};
// Corners go top left, top right, bottom left, bottom right, not around the edge. The order
// matters because corners, uvs and colours are compared index by index.
const int kModelQuads[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};

void expect_corner(const std::array<float, 3>& got, double x, double y, double z, const char* what) {
    EXPECT_NEAR(got[0], x, 1e-5) << what;
    EXPECT_NEAR(got[1], y, 1e-5) << what;
    EXPECT_NEAR(got[2], z, 1e-5) << what;
}

// The hologram in double precision: the fan across the facing direction, the
// ring as a square turned half a right angle from it.
void expect_hologram(const std::vector<FxPrimBatch>& got, double px, double py, double pz, double scroll, double b,
                     double s, double a) {
    // A failed ASSERT leaves only this helper, before the indexing below can run past the end; the
    // calling test goes on with its next case.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].texture, 24u);
    EXPECT_EQ(got[1].texture, 27u);
    for (const auto& batch : got) {
        EXPECT_EQ(batch.flag_a, 0);
        EXPECT_EQ(batch.flag_b, 0);
    }
    ASSERT_EQ(got[0].prims.size(), 4u);
    const double c = std::cos(a), sn = std::sin(a);
    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 4; ++k) {
            // Strength scales the distance across but not the height. At facing 0 and strength
            // 0.75, point 2 lies 0.75 along +y from the pad and 2.6 above it.
            const ModelPoint& g = kModelGrid[kModelQuads[q][k]];
            expect_corner(got[0].prims[q].corners[k], px - g.across * sn * s, py + g.across * c * s, pz + g.height,
                          "fan");
            EXPECT_NEAR(got[0].prims[q].uv[k][0], g.u, 1e-6);
            // The scroll is added without wrapping: at scroll 0.9 the foot row has v 1.9.
            EXPECT_NEAR(got[0].prims[q].uv[k][1], g.v + scroll, 1e-6);
            // Alpha is the top byte: 0x10 along the top edge, 0x70 on the two lower rows.
            // Comparing doubles exactly works here because the grid uses the same literal 2.6.
            EXPECT_EQ(got[0].prims[q].colours[k], g.height == 2.6 ? 0x10808080u : 0x70808080u) << q << " " << k;
        }
    }
    ASSERT_EQ(got[1].prims.size(), 1u);
    const FxPrim& ring = got[1].prims[0];
    // r is half the side of the square and t its height. Phase 0.4 with strength 0.75 gives r =
    // 0.36 and t = 1.66, so the ring widens and rises as the phase grows.
    const double r = 1.2 * b * s, t = 1.1 + 1.4 * b;
    // The ring's corners lie at r sqrt 2 from the axis, at 45 degrees off
    // the facing direction and its normal, the far pair 0.2 lower.
    const double d = r * std::sqrt(2.0);
    const double angles[4] = {a - 0.75 * M_PI, a - 0.25 * M_PI, a + 0.75 * M_PI, a + 0.25 * M_PI};
    // Corners 1 and 3 are the pair lying r forward along the facing direction, so the ring tilts
    // down that way.
    const double drops[4] = {0, 0.2, 0, 0.2};
    for (int k = 0; k < 4; ++k)
        expect_corner(ring.corners[k], px + d * std::cos(angles[k]), py + d * std::sin(angles[k]), pz + t - drops[k],
                      "ring");
    EXPECT_EQ(ring.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}));
    // Alpha is cut off, not rounded: phase 0.4 gives 76.8, hence 76 (0x4c). The phase must not go
    // well past 1, since converting a value of -1 or less to unsigned is undefined.
    const uint32_t colour = (static_cast<uint32_t>(std::trunc((1.0 - b) * 128.0)) << 24) | 0x808080u;
    EXPECT_EQ(ring.colours, (std::array<uint32_t, 4>{colour, colour, colour, colour}));
}

struct HologramCase {
    const char* name;
    float scroll, phase, strength, facing;
};

TEST(RirizBotPadHologram, FanAndRingAgainstThePlainModel) {
    // The phases take in both ends of the range, and the facings include a negative angle and a
    // quarter turn, where the fan's spread moves from y to x.
    const HologramCase cases[] = {
        {"facing 0, full", 0.25f, 0.4f, 0.75f, 0.0f},
        {"quarter turn", 0.9f, 0.7f, 0.5f, 1.5707964f},
        {"turned back", 0.0f, 0.1f, 0.75f, -2.6f},
        {"phase 0: a point at 1.1, full alpha", 0.5f, 0.0f, 0.6f, 0.8f},
        {"phase just below 1: widest, transparent", 0.3f, 0.999f, 0.75f, 0.3f},
        {"phase 1", 0.3f, 1.0f, 0.75f, 2.0f},
        {"strength 0: a vertical line", 0.2f, 0.5f, 0.0f, 1.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BotPadRig rig;
        rig.pad(1, c.scroll, c.phase, c.strength, c.facing);
        expect_hologram(bot_pad_hologram_hook(rig.table, rig.game, 1), 10, -4, 2, c.scroll, c.phase, c.strength,
                        c.facing);
    }
}

TEST(RirizBotPadHologram, RingEndsAndStrengthZero) {
    BotPadRig rig;
    // Slot 2 stands at the origin, so corner coordinates are directly offsets from the pad's axis.
    rig.pad(2, 0.0f, 0.0f, 0.75f, 0.4f);
    auto got = bot_pad_hologram_hook(rig.table, rig.game, 2);
    for (const auto& corner : got[1].prims[0].corners) EXPECT_NEAR(corner[0] * corner[0] + corner[1] * corner[1], 0, 1e-12);
    EXPECT_FLOAT_EQ(got[1].prims[0].corners[0][2], 1.1f);
    EXPECT_EQ(got[1].prims[0].colours[0], 0x80808080u);
    rig.pad(2, 0.0f, 0.999f, 0.75f, 0.4f);
    got = bot_pad_hologram_hook(rig.table, rig.game, 2);
    EXPECT_NEAR(std::hypot(got[1].prims[0].corners[0][0], got[1].prims[0].corners[0][1]), 1.2 * 0.999 * 0.75 * std::sqrt(2.0), 1e-5);
    // The exact height is 1.1 + 1.4 * 0.999 = 2.4986, which the tolerance of 0.002 lets pass as
    // 2.5.
    EXPECT_NEAR(got[1].prims[0].corners[0][2], 2.5, 2e-3);
    // 0.001 * 128 is 0.128, which is cut to alpha 0 before the phase reaches 1.
    EXPECT_EQ(got[1].prims[0].colours[0], 0x00808080u);
    // Strength 0: every fan corner over the pad, the ring a point.
    rig.pad(2, 0.0f, 0.5f, 0.0f, 0.4f);
    got = bot_pad_hologram_hook(rig.table, rig.game, 2);
    for (const auto& prim : got[0].prims)
        for (const auto& corner : prim.corners) {
            // No tolerance is needed: a spread multiplied by strength 0 is exactly zero, and the
            // pad adds nothing at the origin.
            EXPECT_EQ(std::fabs(corner[0]), 0.0f);
            EXPECT_EQ(std::fabs(corner[1]), 0.0f);
        }
}

TEST(RirizBotPadHologram, GuardsAndThePointNumbers) {
    BotPadRig rig;
    // Slot 4 is one past the end of the table.
    EXPECT_TRUE(bot_pad_hologram_hook(rig.table, rig.game, 4).empty());
    EXPECT_TRUE(bot_pad_hologram_hook(rig.table, rig.game, 3).empty());  // no block
    rig.table.records[1].pvars.resize(pad_pv::kBlock - 1);
    EXPECT_TRUE(bot_pad_hologram_hook(rig.table, rig.game, 1).empty());
    rig.table.records[1].pvars.resize(pad_pv::kBlock);
    // One more byte is enough to draw. The block is all zero here, so strength 0 is not one of the
    // hook's guards.
    EXPECT_EQ(bot_pad_hologram_hook(rig.table, rig.game, 1).size(), 2u);
    // The grid's points are numbered 0 to 8, so 9 is the first bad number; it must end the process
    // in both functions, wherever it stands among the four.
    EXPECT_DEATH(bot_pad_fan_corners({0, 1, 9, 4}, BotPadView{}), "");
    EXPECT_DEATH(bot_pad_fan_uvs({0, 1, 3, 9}, 0.0f), "");
}

TEST(RirizBotPadHologram, TheDispatcherDrawsRecord564OnLevel6) {
    BotPadRig rig;
    rig.pad(1, 0.1f, 0.3f, 0.75f, 0.2f);
    EXPECT_EQ(unit_fx_hooks_b(rig.table, rig.game, 564, 1), bot_pad_hologram_hook(rig.table, rig.game, 1));
    // Without this check the comparison above would also pass if both calls drew nothing.
    EXPECT_EQ(unit_fx_hooks_b(rig.table, rig.game, 564, 1).size(), 2u);
}

// Any block near the least length with any words (NaN and infinities
// among them): no block under 48 bytes draws, every other draws the fan's
// four quads and the ring's one.
TEST(RirizBotPadHologram, RandomBlocksNearTheLeastLength) {
    // A fixed seed gives the same blocks on every run, so a failing round can be repeated.
    uint32_t state = 0x9e3779b9u;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 400; ++round) {
        BotPadRig rig;
        auto& block = rig.table.records[1].pvars;
        // Lengths run from 40 to 55 bytes, on both sides of the least length.
        block.resize(40 + next() % 16);
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        for (auto& byte : block) byte = static_cast<uint8_t>(next() >> 24);
        const auto got = bot_pad_hologram_hook(rig.table, rig.game, 1);
        if (block.size() < pad_pv::kBlock) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 2u);
        // Only counts are compared, since a NaN coordinate would not even equal itself.
        EXPECT_EQ(got[0].prims.size(), 4u);
        EXPECT_EQ(got[1].prims.size(), 1u);
    }
}

// Two pads as their update keeps them: scroll and phase grow by 0.01 a
// frame and wrap, the strength follows a camera walking to and fro, the
// facing turns with the view.
struct BotPadRun {
    BotPadRig rig;
    void tick(uint64_t t) {
        for (uint64_t s : {1u, 2u}) {
            float scroll = pvar_read_word(rig.table, s, pad_pv::kScroll).to_host() + 0.01f;
            // Scroll keeps what is left over past 1, while the phase below starts again from
            // exactly 0.
            if (scroll > 1.0f) scroll -= 1.0f;
            float phase = pvar_read_word(rig.table, s, pad_pv::kRingPhase).to_host() + 0.01f;
            if (phase > 1.0f) phase = 0.0f;
            float strength = pvar_read_word(rig.table, s, pad_pv::kStrength).to_host();
            // Near and far swap every 150 ticks, shifted by 40 ticks a slot: slot 1 first turns
            // far at tick 110, slot 2 at tick 70. The two pads therefore fade at different times.
            const bool near = ((t + 40 * s) / 150) % 2 == 0;
            // Both steps are a thirtieth, so a full fade takes 23 ticks either way; the clamps
            // catch the last, shorter step.
            strength = near ? std::min(0.75f, strength + 2.0f / 60.0f) : std::max(0.0f, strength - 1.0f / 30.0f);
            rig.set(s, pad_pv::kScroll, scroll);
            rig.set(s, pad_pv::kRingPhase, phase);
            rig.set(s, pad_pv::kStrength, strength);
            // Facing is worked out from the tick, not added up, and runs from -3 to about 4.79,
            // past a half turn.
            rig.set(s, pad_pv::kFacing, 0.013f * static_cast<float>(t) - 3.0f);
        }
    }
};

void bot_pad_run_digest(Digest& d, const std::unique_ptr<BotPadRun>& r) {
    for (uint64_t s : {1u, 2u}) {
        // The words go in even while a pad is hidden, so a change in its hidden state still shows
        // in the digest.
        d.add(r->rig.table.records[s].pvars);
        // The hook draws at strength 0 too, so the choice to skip a faded pad is made here by the
        // caller.
        if (pvar_read_word(r->rig.table, s, pad_pv::kStrength).to_host() > 0.0f)
            d.add(bot_pad_hologram_hook(r->rig.table, r->rig.game, s));
    }
}

const test::GoldenDigests kBotPadGoldens[] = {
    {"RirizBotPadHologram", 600, 0x1e10868f531f536b,
     {0xe4d28f181bfafe0b, 0x991a67bb5bd05573, 0xfa5d8f9776fe6ed8, 0x85558f6ed4b2e5f8, 0x2551fc5725f08f91,
      0xa795e3ee017dab8a, 0xb925a84d96342d3e, 0xddbf0fb34532a81e, 0x8a612e0699ec2c61, 0x6080d5475e90e466,
      0x6712e6759ff3878c}},
};

TEST(RirizBotPadHeadless, TwoPadsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BotPadRun>(); };
    const auto tick = [](std::unique_ptr<BotPadRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, bot_pad_run_digest, 600);
    // The second run starts from a newly built rig, so anything carried over between runs would
    // show as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bot_pad_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBotPadGoldens, "RirizBotPadHologram", digests));
    // A run that stood still would also be repeatable; the facing changes every tick, so nearly
    // all digests should differ.
    EXPECT_GT(test::distinct_digests(digests), 590u);
}

}  // namespace
}  // namespace qz::game
