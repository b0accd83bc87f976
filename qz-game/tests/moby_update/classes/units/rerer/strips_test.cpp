// The rerer light strips: set-up, mode requests, the height's approach, the
// sparks' odds as the timer runs down, a fade's standstill, the draw request
// and a full request list; the eight strips' corners against a plain model;
// and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace stp = rerer_strips_pvar;
using formats::test::f;
using test::MobyRunLevel;

// Tests the light strips by stepping one moby and reading its block (phase, height, timer), its
// mode byte, the sparks sent and the draw requests. StripsField starts the moby in state 0 with no
// block, so the first step is the set-up and a test puts in its mode request or seed after it. The
// draw is a separate call that reads the block the update leaves behind, so it needs a step or a
// hand-made block first. Spark tests replay the random draws on a copy of the seed, and StripsRun
// scripts two strips over 600 ticks for the pinned digests.
struct StripsField {
    MobyRunLevel level = MobyRunLevel::plain(2, 8);
    uint64_t frame = 1;
    StripsField() {
        level.game.current_level = 12;
        MobyRecord& m = moby();
        m.class_id = kRererStripsClass;
        m.state = 0;
        m.position = {f(10.0f), f(20.0f), f(30.0f), f(1.0f)};
        // The block is left empty on purpose: set-up has to create it.
        m.pvars.clear();
        m.matrix = {f(1.0f), f(0.0f), f(0.0f), f(0.0f), f(0.0f), f(1.0f), f(0.0f), f(0.0f),
                    f(0.0f), f(0.0f), f(1.0f), f(0.0f), f(0.0f), f(0.0f), f(0.0f), f(1.0f)};
    }
    MobyRecord& moby() { return level.table.records[1]; }
    float fl(uint64_t at) const { return pvar_read_word(level.table, 1, at).to_host(); }
    // The word is stored unsigned, and the cast keeps its bits while reading it as a signed count.
    int32_t timer() const { return std::bit_cast<int32_t>(pvar_read_u32(level.table, 1, stp::kTimer)); }
    uint64_t sparks() const {
        // Kind 2 has no entry until the first spark is sent, which reads as zero.
        const auto it = level.game.particle_types.counts.find(2);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    void step() {
        // Emptying the list first makes its size the requests of this step alone, and keeps a long
        // test from filling it.
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(frame++);
        rerer_strips_update(ctx, 1);
    }
};

// Gives the index of the row that draws. It is a different row from the one that updates, and
// 0xFFFF stands for not found.
uint16_t strips_draw_record() {
    for (size_t k = 0; k < kUnitCount; ++k)
        if (kUnitRows[k].name == "U432 384 strips") return static_cast<uint16_t>(k);
    return 0xFFFF;
}

TEST(RererStrips, IsTheRowOfItsRecordAndItsDrawHook) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        // The comparison is exact, so the drawing row, whose name only begins the same way, is not
        // counted.
        if (kUnitRows[k].name != "U432 384") continue;
        ++found;
        EXPECT_EQ(unit_routines()[k], &rerer_strips_update);
    }
    EXPECT_EQ(found, 1);
    StripsField r;
    // The draw hook finds no strips until set-up has made the block.
    r.step();
    const FxBatch batch = unit_fx_hooks_b2(r.level.table, r.level.game, strips_draw_record(), 1);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->prims.size(), 8u);
}

TEST(RererStrips, SetsUpHighWithAPhaseOfOneDrawAndHeightFive) {
    StripsField r;
    uint32_t seed = r.level.seed;
    // This draw moves the local copy of the seed one step on; the level's seed matching it
    // afterwards proves that set-up makes exactly one draw.
    const float phase = ps2_rand_angle(seed).to_host();
    r.level.game.fade_level = f(1.0f);  // keep the height where the set-up puts it
    r.step();
    EXPECT_EQ(r.moby().state, 1);
    EXPECT_EQ(r.moby().scene_state, 2);
    EXPECT_EQ(r.fl(stp::kPhase), phase);
    EXPECT_EQ(r.fl(stp::kHeight), 5.0f);
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_EQ(r.moby().pvars.size(), stp::kBlock);
}

TEST(RererStrips, ReachesHeightThreeFromFiveByTenthsOfAUnit) {
    StripsField r;
    int ticks = 0;
    r.step();
    ++ticks;
    // The limit of 100 ends the loop if the height steps past 3 without landing on it.
    while (r.fl(stp::kHeight) != 3.0f && ticks < 100) {
        r.step();
        ++ticks;
    }
    // Twenty steps of 0.10000001 from the set-up tick on, rounded in single
    // precision, land on 3 on the twenty-first tick.
    EXPECT_EQ(ticks, 21);
    r.step();
    EXPECT_EQ(r.fl(stp::kHeight), 3.0f) << "holds at the target";
    EXPECT_NEAR(r.fl(stp::kHeight), 3.0f, 0.0f);
}

TEST(RererStrips, ModeRequests) {
    struct Case {
        uint8_t control;
        uint8_t mode;
        bool timer_set;
    };
    // Bit 0x8 asks for mode 1 and 0x4 for mode 2, and with both set mode 1 wins. The values 1 and
    // 2 are the modes themselves: they are kept and start no timer.
    const Case cases[] = {{0x8, 1, true}, {0x4, 2, true}, {0xC, 1, true}, {0x1, 1, false}, {0x2, 2, false},
                          {0x0, 0, false}};
    for (const Case& c : cases) {
        StripsField r;
        r.step();
        // A fade holds the timer, so a fresh request still shows the full 105 and not 104.
        r.level.game.fade_level = f(0.5f);
        // Assigned and not merged, so the mode 2 left by set-up cannot hide a wrong result.
        r.moby().scene_state = c.control;
        r.step();
        EXPECT_EQ(r.moby().scene_state, c.mode) << int(c.control);
        EXPECT_EQ(r.timer(), c.timer_set ? 105 : 0) << int(c.control);
    }
}

// A mode word with neither mode bit leaves the height where it is.
TEST(RererStrips, NoModeHoldsTheHeight) {
    StripsField r;
    r.step();
    r.moby().scene_state = 0;
    // The height is about 4.9 here, still on its way to 3, so standing still cannot be mistaken
    // for having arrived.
    const float height = r.fl(stp::kHeight);
    for (int k = 0; k < 5; ++k) r.step();
    EXPECT_EQ(r.fl(stp::kHeight), height);
}

TEST(RererStrips, LowModeWaitsForTheTimerThenSinksToMinusOne) {
    StripsField r;
    r.step();
    r.moby().scene_state = 0x8;
    r.step();  // timer 105, then 104 at once
    EXPECT_EQ(r.timer(), 104);
    const float held = r.fl(stp::kHeight);
    int ticks = 1;
    while (r.timer() != 0 && ticks < 200) {
        // Checked before each step, so the tick that brings the timer to 0 is not bound by it.
        EXPECT_EQ(r.fl(stp::kHeight), held);
        r.step();
        ++ticks;
    }
    EXPECT_EQ(ticks, 105);  // 104 down to 1, then to 0
    // The height was held at about 4.9. At a tenth a tick, the way down to -1 takes some 59 steps.
    for (int k = 0; k < 60; ++k) r.step();
    EXPECT_EQ(r.fl(stp::kHeight), -1.0f);
}

// The odds of a spark per tick of the timer: in the low mode they grow as the
// timer runs down, in the high mode they shrink.
TEST(RererStrips, SparksGetLikelierDownInLowModeAndRarerInHighMode) {
    for (const uint8_t ask : {uint8_t{0x8}, uint8_t{0x4}}) {
        uint64_t early = 0, late = 0;
        // Sixty seeds are added up, as a single run has too few sparks to compare.
        for (uint32_t s = 0; s < 60; ++s) {
            StripsField r;
            r.level.seed = 0x1234567u + s * 7919u;
            r.step();
            r.moby().scene_state = ask;
            r.step();
            const uint64_t a = r.sparks();
            // The timer stands at 104 before this loop and goes down to 74. The next 42 steps are
            // left out and the last 31 lead from 32 to 1. In the low mode the odds are 1 - timer /
            // 105, so they average about 0.16 in the first window and 0.85 in the last, and the
            // factor of 2 below leaves wide room for chance.
            for (int k = 0; k < 30; ++k) r.step();
            const uint64_t b = r.sparks();
            for (int k = 0; k < 42; ++k) r.step();
            const uint64_t c = r.sparks();
            for (int k = 0; k < 31; ++k) r.step();
            early += b - a;
            late += r.sparks() - c;
        }
        if (ask == 0x8) EXPECT_GT(late, 2 * early) << "low mode";
        else EXPECT_GT(early, 2 * late) << "high mode";
    }
}

// One spark: its draws (three directions, two sizes) after the odds' draw.
TEST(RererStrips, ASparkDrawsItsElevenNumbers) {
    StripsField r;
    r.step();
    r.moby().scene_state = 0x8;
    // Find a seed whose odds' draw lets a spark through right at 104.
    uint32_t seed = 1;
    for (;; ++seed) {
        // The trial draw works on a copy, so the seed that is found still has this draw ahead of
        // it.
        uint32_t s = seed;
        // The tick that takes the request sets the timer to 105 and counts it down to 104 before
        // the odds are drawn. 1 - 104 / 105 is about 0.0095, so roughly one seed in 105 will do.
        if (ps2_rand_float(s, f(0.0f), f(1.0f)).to_host() < 1.0f - 104.0f / 105.0f) break;
    }
    // Set after the set-up, whose phase draw would otherwise use up the number that was searched
    // for.
    r.level.seed = seed;
    r.step();
    EXPECT_EQ(r.sparks(), 1u);
}

// The spark the strips hand to the particles, field by field: it starts at
// the moby offset by A (3 up when low, 1 down when high), moves by A - B and
// then B - C (a twentieth, 0.1 up, turned down when low), sizes i and j, grey
// 0x40404040 throughout, 40 frames of life scaled by the frame time.
TEST(RererStrips, TheSparkRecordHandedToTheParticles) {
    struct Case {
        const char* name;
        uint8_t ask;
        float frame_factor;
        bool low;
        int32_t life;
    };
    const Case cases[] = {
        {"low, full frames", 0x8, 1.0f, true, 40},
        {"high, full frames", 0x4, 1.0f, false, 40},
        {"low, half frames", 0x8, 0.5f, true, 20},
    };
    // An odds draw under 0.009 lets a spark through in every case above.
    uint32_t seed = 1;
    for (;; ++seed) {
        uint32_t s = seed;
        if (ps2_rand_float(s, f(0.0f), f(1.0f)).to_host() < 0.009f) break;
    }
    for (const Case& c : cases) {
        StripsField r;
        r.level.game.frame_time_factor = f(c.frame_factor);
        // A w other than 1 shows that the spark takes it over from the moby.
        r.moby().position.w = f(0.75f);
        r.step();
        r.moby().scene_state = c.ask;
        r.level.seed = seed;
        r.step();
        const std::vector<Type02Params>& sent = r.level.rig->particles.type02;
        ASSERT_EQ(sent.size(), 1u) << c.name;
        const Type02Params& p = sent.front();

        // The model repeats the routine's draws from the same seed: odds, A, B, C and the two
        // sizes. The order matters, since a draw moved or left out changes the numbers after it.
        uint32_t model = seed;
        (void)ps2_rand_float(model, f(0.0f), f(1.0f));
        Ps2Vec a{}, b{}, cc{};
        ps2_rand_direction(model, f(0.0f), f(0.25f), a);
        ps2_rand_direction(model, f(0.0f), f(0.25f), b);
        ps2_rand_direction(model, f(0.0f), f(0.25f), cc);
        const float i = ps2_rand_float(model, f(0.05f), f(0.1f)).to_host();
        const float j = ps2_rand_float(model, f(0.05f), f(0.1f)).to_host();
        const float ax = a.x.to_host(), ay = a.y.to_host(), az = a.z.to_host();
        const float bx = b.x.to_host(), by = b.y.to_host(), bz = b.z.to_host();
        const float cx = cc.x.to_host(), cy = cc.y.to_host(), cz = cc.z.to_host();
        const float turn = c.low ? -1.0f : 1.0f;

        // These are exact comparisons of single-precision sums, so the terms are added in a fixed
        // order; grouping them otherwise could round differently and fail.
        EXPECT_EQ(p.position.x.to_host(), 10.0f + ax) << c.name;
        EXPECT_EQ(p.position.y.to_host(), 20.0f + ay) << c.name;
        EXPECT_EQ(p.position.z.to_host(), 30.0f + az + (c.low ? 3.0f : -1.0f)) << c.name;
        EXPECT_EQ(p.position.w.to_host(), 0.75f) << c.name;
        EXPECT_EQ(p.velocity[0].to_host(), (ax - bx) * 0.05f) << c.name;
        EXPECT_EQ(p.velocity[1].to_host(), (ay - by) * 0.05f) << c.name;
        // The added 2 gives the 0.1 after the factor of 0.05. It outweighs A - B, whose parts are
        // drawn up to 0.25, so the sign of the z speed is settled by the mode.
        EXPECT_EQ(p.velocity[2].to_host(), turn * (az - bz + 2.0f) * 0.05f) << c.name;
        EXPECT_EQ(p.end_velocity[0].to_host(), (bx - cx) * 0.05f) << c.name;
        EXPECT_EQ(p.end_velocity[1].to_host(), (by - cy) * 0.05f) << c.name;
        EXPECT_EQ(p.end_velocity[2].to_host(), turn * (bz - cz + 2.0f) * 0.05f) << c.name;
        // Low sparks fall, high ones rise, whatever the directions drawn.
        EXPECT_EQ(p.velocity[2].to_host() < 0.0f, c.low) << c.name;
        EXPECT_EQ(p.end_velocity[2].to_host() < 0.0f, c.low) << c.name;
        EXPECT_EQ(p.start_size.to_host(), i) << c.name;
        EXPECT_EQ(p.end_size.to_host(), j) << c.name;
        EXPECT_EQ(p.start_colour, 0x40404040u) << c.name;
        EXPECT_EQ(p.end_colour, 0x40404040u) << c.name;
        EXPECT_EQ(p.time_a, 1) << c.name;
        // The life alone follows the frame factor, 40 x 0.5 = 20; the two times beside it stay 1.
        EXPECT_EQ(p.time_b, c.life) << c.name;
        EXPECT_EQ(p.time_c, 1) << c.name;
        EXPECT_EQ(p.options, 0x22) << c.name;
    }
}

TEST(RererStrips, AFadeHoldsTimerSparksAndHeightButNotPulseOrDraw) {
    StripsField r;
    r.step();
    // The request comes in the same step as the fade. It is still taken and sets the timer to 105,
    // but the countdown from there waits.
    r.moby().scene_state = 0x4;
    r.level.game.fade_level = f(0.25f);
    const float height = r.fl(stp::kHeight);
    const float phase = r.fl(stp::kPhase);
    const uint32_t seed = r.level.seed;
    for (int k = 0; k < 10; ++k) r.step();
    EXPECT_EQ(r.timer(), 105);
    EXPECT_EQ(r.fl(stp::kHeight), height);
    // Not even the odds are drawn during a fade.
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_NE(r.fl(stp::kPhase), phase);
    EXPECT_EQ(r.level.game.deferred.calls.size(), 1u);
}

TEST(RererStrips, ThePulseAdvancesAndWrapsIntoPlusMinusPi) {
    StripsField r;
    r.step();
    pvar_write_f32(r.level.table, 1, stp::kPhase, f(3.1f));
    r.step();
    // 3.1 + 0.05236 is 3.15236, just above pi, so a full turn comes off and leaves about -3.1308.
    // The step is a sixtieth of pi, which makes one pulse 120 ticks long.
    EXPECT_FLOAT_EQ(r.fl(stp::kPhase), 3.1f + 0.052359883f - 2.0f * 3.14159265f);
    pvar_write_f32(r.level.table, 1, stp::kPhase, f(0.5f));
    r.step();
    EXPECT_EQ(r.fl(stp::kPhase), 0.5f + 0.052359883f);
}

TEST(RererStrips, AsksForItsDrawWhileTheListHasRoom) {
    // The list holds 64 requests: 63 is the last size with room, and at 64 the request is dropped
    // and the list stays as it is.
    for (const size_t queued : {size_t{0}, size_t{63}, size_t{64}}) {
        StripsField r;
        ServicesContext ctx = r.level.context(1);
        r.level.game.deferred.calls.assign(queued, DeferredCall{});
        // Called directly, since step() would empty the list that was just filled.
        rerer_strips_update(ctx, 1);
        const auto& calls = r.level.game.deferred.calls;
        if (queued == 64) {
            EXPECT_EQ(calls.size(), 64u);
            continue;
        }
        ASSERT_EQ(calls.size(), queued + 1);
        EXPECT_EQ(calls.back().kind, deferred_kind::kBatches);
        // The request names the drawing row and, as its argument, the moby's row in the table.
        EXPECT_EQ(calls.back().value, strips_draw_record());
        EXPECT_EQ(calls.back().argument, 1u);
    }
}

TEST(RererStrips, DrawsNothingOutsideTheTableOrWithAShortBlock) {
    StripsField r;
    EXPECT_FALSE(rerer_strips_draw(r.level.table, 1).has_value());  // no block yet
    // One byte short of the twelve that the draw accepts.
    r.moby().pvars.assign(11, 0);
    EXPECT_FALSE(rerer_strips_draw(r.level.table, 1).has_value());
    r.moby().pvars.assign(12, 0);
    EXPECT_TRUE(rerer_strips_draw(r.level.table, 1).has_value());
    // The table's size is the first row past its end.
    EXPECT_FALSE(rerer_strips_draw(r.level.table, r.level.table.size()).has_value());
}

// The strips written out plainly, in doubles.
TEST(RererStrips, CornersAsThePlainModel) {
    // Three unit axes at right angles, turned away from the world's. With an unturned matrix, a
    // mix-up of rows and columns would go unnoticed.
    const std::array<float, 9> turned{0.0f, 1.0f, 0.0f, -0.8f, 0.0f, 0.6f, 0.6f, 0.0f, 0.8f};
    for (const uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
        StripsField r;
        r.moby().scene_state = mode;
        // The block is filled by hand and no update runs, so phase and height are exactly the
        // values given.
        r.moby().pvars.assign(12, 0);
        pvar_write_f32(r.level.table, 1, stp::kPhase, f(0.7f));
        pvar_write_f32(r.level.table, 1, stp::kHeight, f(2.5f));
        // The matrix has four words to a row, and the fourth is left alone.
        for (size_t row = 0; row < 3; ++row)
            for (size_t k = 0; k < 3; ++k) r.moby().matrix[4 * row + k] = f(turned[3 * row + k]);
        const auto batch = rerer_strips_draw(r.level.table, 1);
        ASSERT_TRUE(batch.has_value());
        EXPECT_EQ(batch->texture, 16u);
        EXPECT_EQ(batch->flag_a, 0);
        ASSERT_EQ(batch->prims.size(), 8u);
        // The height of 2.5 is added to the moby's z along the world's axis, not along the turned
        // one.
        const double p[3] = {10.0, 20.0, 32.5};
        // The sine is mapped from -1..1 to 0..1 before blending: for a phase of 0.7 that is (0.644
        // + 1) / 2, or about 0.82.
        const uint32_t colour = rgba_lerp_ps2(f(float((std::sin(0.7) + 1.0) * 0.5)), 0x40602020u, 0x40681818u);
        for (size_t k = 0; k < 8; ++k) {
            // The eight strips are 0.1 wide and lie side by side from -0.4 to 0.4; strip 3 runs
            // from -0.1 to 0.
            const double a = -0.4 + 0.1 * double(k), b = a + 0.1;
            // The curved edge is 1 in the middle for both modes. At the outer ends, where the
            // cosine of 0.44 is about 0.905, mode 1 reaches 1.095 and mode 2 drops to 0.905.
            const auto curve = [mode](double x) { return mode == 1 ? 2.0 - std::cos(1.1 * x) : std::cos(1.1 * x); };
            const double along[4] = {a, b, a, b};
            // The first two corners follow the curve and the last two sit on a straight edge at
            // -6.
            const double down[4] = {curve(a), curve(b), -6.0, -6.0};
            for (size_t c = 0; c < 4; ++c) {
                for (size_t x = 0; x < 3; ++x) {
                    // The rows of the matrix serve as axes: 0.6 along the first, the strip's width
                    // along the second, the curve or the straight edge along the third.
                    const double want = p[x] + 0.6 * turned[x] + along[c] * turned[3 + x] + down[c] * turned[6 + x];
                    // The model works in doubles and the strips in single precision, hence the
                    // tolerance.
                    EXPECT_NEAR(batch->prims[k].corners[c][x], want, 1e-4) << k << " " << c << " " << x;
                }
                EXPECT_EQ(batch->prims[k].uv[c][0], 0.5f);
                EXPECT_EQ(batch->prims[k].uv[c][1], 0.5f);
                EXPECT_EQ(batch->prims[k].colours[c], colour);
            }
        }
    }
}

// ---- Headless ----------------------------------------------------------------------

// Two strips; every 150 ticks the first is asked for the other mode, the
// second for both; a fade runs for ticks 300 to 360.
struct StripsRun {
    MobyRunLevel level = MobyRunLevel::plain(3, 8);
    uint64_t tick_no = 0;
    StripsRun() {
        level.game.current_level = 12;
        for (uint64_t row = 1; row <= 2; ++row) {
            MobyRecord& m = level.table.records[row];
            m.class_id = kRererStripsClass;
            m.state = 0;
            m.position = {f(float(row) * 5.0f), f(2.0f), f(3.0f), f(1.0f)};
            m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        }
    }
    void tick() {
        ++tick_no;
        // The fade begins on the tick of a mode request. Its timer waits at 105 until tick 360, so
        // 15 ticks are left when the request of tick 450 starts it again.
        level.game.fade_level = f(tick_no >= 300 && tick_no < 360 ? 0.5f : 0.0f);
        if (tick_no % 150 == 0) {
            MobyRecord& a = level.table.records[1];
            // Picks the opposite of the mode bit in force: set-up leaves mode 2, so tick 150 asks
            // for the low mode, tick 300 for the high one, and so on.
            a.scene_state = (a.scene_state & 1) != 0 ? 0x4 : 0x8;
            level.table.records[2].scene_state = 0xC;
        }
        // Two requests a tick would otherwise fill the list of 64 after 32 ticks, and later ones
        // would be dropped.
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(tick_no);
        for (uint64_t row = 1; row <= 2; ++row) rerer_strips_update(ctx, row);
    }
};

void strips_digest(Digest& d, const std::unique_ptr<StripsRun>& r) {
    test::digest_fields(d, r->level);
    // The run's tick just asks for the draw, so the strips are drawn here to pin their corners and
    // colours as well.
    for (uint64_t row = 1; row <= 2; ++row)
        if (const auto batch = rerer_strips_draw(r->level.table, row))
            for (const FxPrim& q : batch->prims) digest_fields(d, q);
    d.add(r->level.game.deferred.calls.size());
}

const test::GoldenDigests kStripsGoldens[] = {
    {"RererStrips", 600, 0xbaebecd143a2937c,
     {0x8d116e06ac5ff0e0, 0x580a6e139d800e2a, 0x42da9cdc2fd47d39, 0xe1427ebf476ec1bc, 0xa6b8312f2a4b961f,
      0x7cb694cb215b5c67, 0xd97d4e26dd360947, 0x7a6c893a7cc269d3, 0x1d0ebcd141eabaf1, 0x532520b11dc64042,
      0xbdecc111c717db0e}},
};

TEST(RererStripsHeadless, ModeChangesRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<StripsRun>(); };
    // The run keeps its own count, which starts at 1, so the number passed in is not used.
    const auto tick = [](std::unique_ptr<StripsRun>& r, uint64_t) { r->tick(); };
    const auto digests = test::run_headless(build, tick, strips_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, strips_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kStripsGoldens, "RererStrips", digests));
}

}  // namespace
}  // namespace qz::game
