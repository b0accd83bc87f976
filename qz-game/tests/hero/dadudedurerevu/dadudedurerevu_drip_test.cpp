// The water pump's drips: the countdown, the draws of a drip, its velocity
// against a plain model, and the spacing and lifetimes over a long run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// Tests the drip countdown and the water move, both of which advance by one tick per call and keep
// their state in variables the caller owns. The drip tests pass the wait and the seed by reference
// and replay the same draws on a second seed to predict the result. The water tests call
// hydro_move on a PumpLevel and read the outcome from the returned report, the move and water
// words, and the scene requests that pile up in the game state. The order of draws and of requests
// is part of what is checked.
Ps2Float pd(float v) { return Ps2Float::from_host(v); }

TEST(DadudedurerevuDrip, TheCountdownDripsOnceItWasZeroOrOne) {
    struct Case {
        int32_t wait;
        bool drips;
        int32_t after;  // the countdown left without a drip
    };
    // A wait of 2 or more is only lowered by one. At 1 the countdown reaches zero and drips in the
    // same tick, and zero or a negative wait drips as well.
    const Case cases[] = {{3, false, 2}, {2, false, 1}, {1, true, 0}, {0, true, 0}, {-4, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        int32_t wait = c.wait;
        uint32_t seed = 77;
        const auto d = dadudedurerevu_drip(wait, {pd(1), pd(2), pd(3)}, {pd(0), pd(1), pd(0)}, {}, seed);
        EXPECT_EQ(d.has_value(), c.drips);
        // A drip takes six draws from the seed; a tick without one must leave the seed untouched.
        EXPECT_EQ(steps_between(77, seed), c.drips ? 6 : 0);
        if (!c.drips) {
            EXPECT_EQ(wait, c.after);
            continue;
        }
        // After a drip the old wait is gone and a newly drawn one, from 5 to 15, stands in its
        // place.
        EXPECT_GE(wait, 5);
        EXPECT_LE(wait, 15);
    }
}

TEST(DadudedurerevuDrip, TheDripLeavesAgainstTheNozzleAxisWithTheCarriedMotion) {
    struct Case {
        const char* what;
        std::array<float, 3> axis;
        std::array<float, 3> unit;  // the axis made a unit vector
    };
    // The first axis has length 2 and must be normalised. The last has no direction, and must give
    // no push instead of a division by zero.
    const Case cases[] = {
        {"axis along +y, two long", {0, 2, 0}, {0, 1, 0}},
        {"slanted axis", {3, 0, 4}, {0.6f, 0, 0.8f}},
        {"no axis", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t wait = 0;
        uint32_t seed = 0xfeed;
        // A copy of the start seed. Drawing from it in the same order as the code under test
        // predicts every random part of the drip.
        uint32_t model = seed;
        const std::array<float, 3> carried{1, 2, 3};
        const auto d = dadudedurerevu_drip(wait, {pd(5), pd(6), pd(7)}, {pd(c.axis[0]), pd(c.axis[1]), pd(c.axis[2])},
                                           {pd(1), pd(2), pd(3)}, seed);
        ASSERT_TRUE(d.has_value());
        // The order matters: the push along the axis is the first draw, the upward rise the
        // second. Swapping them would give both the wrong numbers.
        const double b = ps2_rand_float(model, pd(0.016666668f), pd(0.05f)).to_host();
        const double rise = ps2_rand_float(model, pd(-0.008333334f), pd(0.033333335f)).to_host();
        EXPECT_GE(b, 0.016666668);
        EXPECT_LT(b, 0.05);
        // The third draw serves twice, as the seed word and as the source of the lifetime. The two
        // draws after it are skipped here, and the sixth sets the next wait.
        const uint32_t v = rand_next(model);
        (void)rand_next(model);
        (void)rand_next(model);
        const uint32_t w = rand_next(model);
        EXPECT_EQ(seed, model);
        EXPECT_EQ(d->kind, 8u);
        EXPECT_EQ(d->sub_kind, 2u);
        EXPECT_EQ(d->seed_word, v);
        // The draw's upper bits, modulo 31, plus 90. Bits worth 100 give 100 % 31 = 7, hence a
        // lifetime of 97; the range is 90 to 120.
        EXPECT_EQ(d->lifetime, static_cast<int32_t>(((v >> 16) & 0x7fff) % 31 + 90));
        // The same bits modulo 11, plus 5: 100 % 11 = 1 gives a wait of 6, and the range is 5 to
        // 15.
        EXPECT_EQ(wait, static_cast<int32_t>(((w >> 16) & 0x7fff) % 11 + 5));
        EXPECT_EQ(d->point, (std::array<Ps2Float, 3>{pd(5), pd(6), pd(7)}));
        // Across, 0.8 of the carried motion is kept; upward all of it, plus the rise. For the
        // slanted axis, x is -0.6b + 0.8 and z is -0.8b + 3 + rise.
        const double want[3] = {-b * c.unit[0] + 0.8 * carried[0], -b * c.unit[1] + 0.8 * carried[1],
                                -b * c.unit[2] + carried[2] + rise};
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d->velocity[k].to_host(), want[k], 1e-6) << k;
    }
}

TEST(DadudedurerevuDrip, ACrossVelocityOfNegativeZeroLeavesAsPositiveZero) {
    // An upright nozzle on a carrier moving by -0.0 across: -B x 0 and
    // 0.8 x -0.0 sum to -0.0, and the added zero makes it +0.0.
    int32_t wait = 0;
    uint32_t seed = 99;
    const Ps2Float nz = Ps2Float::from_bits(0x80000000u);
    const auto d = dadudedurerevu_drip(wait, {}, {pd(0), pd(0), pd(1)}, {nz, nz, pd(0)}, seed);
    ASSERT_TRUE(d.has_value());
    // Compared as bits, because +0.0 and -0.0 are equal as floats and the difference would not
    // show.
    EXPECT_EQ(d->velocity[0].bits, 0u);
    EXPECT_EQ(d->velocity[1].bits, 0u);
}

TEST(DadudedurerevuDrip, AFullPumpDripsEveryFiveToFifteenTicks) {
    int32_t wait = 0;
    uint32_t seed = 12345;
    int last = -1;
    std::set<int> gaps;
    std::set<int32_t> lives;
    for (int t = 0; t < 3000; ++t) {
        const uint32_t before = seed;
        const auto d = dadudedurerevu_drip(wait, {}, {pd(0), pd(0), pd(1)}, {}, seed);
        EXPECT_EQ(steps_between(before, seed), d ? 6 : 0);
        if (!d) continue;
        lives.insert(d->lifetime);
        // The gap equals the wait drawn: a wait of 5 counts 4, 3, 2, 1 and drips on the fifth
        // call. The first drip has no predecessor and is left out.
        if (last >= 0) gaps.insert(t - last);
        last = t;
    }
    ASSERT_FALSE(gaps.empty());
    EXPECT_EQ(*gaps.begin(), 5);
    EXPECT_EQ(*gaps.rbegin(), 15);
    // Eleven different gaps between 5 and 15 mean that every value in the range occurred.
    EXPECT_EQ(gaps.size(), 11u);
    EXPECT_EQ(*lives.begin(), 90);
    EXPECT_EQ(*lives.rbegin(), 120);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// A level with two cuboids: centre (1, 2, 3) angles (0.1, 0.2, 0.3), and
// centre (11, 22, 33) angles (0.5, 0.6, 0.7).
struct PumpLevel {
    // The table, hero, seed and game state live in this struct, not in the context, so they
    // outlast the context made for a single tick.
    MobyArray table;
    HeroRecord hero = hero_record_default();
    uint32_t seed = 1;
    FakeClassProvider classes;
    std::unique_ptr<GameState> game = std::make_unique<GameState>();
    PumpLevel() {
        formats::LevelShapes shapes;
        const auto cuboid = [](std::array<float, 6> w) {
            formats::Record128 r;
            // Byte offsets of the six floats inside a 128-byte record: the centre at 48, 52 and
            // 56, the angles at 112, 116 and 120. Each is stored low byte first.
            const std::array<size_t, 6> at{48, 52, 56, 112, 116, 120};
            for (size_t k = 0; k < 6; ++k) {
                const uint32_t bits = Ps2Float::from_host(w[k]).bits;
                for (size_t j = 0; j < 4; ++j) r.bytes[at[k] + j] = static_cast<uint8_t>(bits >> (8 * j));
            }
            return r;
        };
        shapes.cuboids = {cuboid({1, 2, 3, 0.1f, 0.2f, 0.3f}), cuboid({11, 22, 33, 0.5f, 0.6f, 0.7f})};
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game->shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        game->current_level = 7;
    }
    ServicesContext ctx() { return services_context_new(table, hero, seed, classes, *game, 0); }
};

// Decodes four little-endian words. The first is an integer and is converted by value; the others
// are float bits. Reading the first as a float too would turn its 1 into a denormal.
std::array<float, 4> pump_words(const std::array<uint8_t, 16>& r) {
    std::array<float, 4> w{};
    for (size_t k = 0; k < 4; ++k) {
        uint32_t bits = 0;
        for (size_t j = 0; j < 4; ++j) bits |= static_cast<uint32_t>(r[4 * k + j]) << (8 * j);
        w[k] = k == 0 ? static_cast<float>(bits) : Ps2Float::from_bits(bits).to_host();
    }
    return w;
}

TEST(DadudedurerevuWater, RisesFallsEasesOverRisesAndSettles) {
    PumpLevel l;
    WaterMoveWords water;
    HydroMove move;
    move.from = 0;
    move.to = 1;
    std::vector<uint8_t> stages;
    std::vector<HydroMoveReport> reports;
    float last_blend = 0;
    // Stops at the tick that reports the end; the limit of 400 keeps a move that never ends from
    // hanging the test.
    for (int t = 0; t < 400 && (reports.empty() || !reports.back().end); ++t) {
        ServicesContext ctx = l.ctx();
        reports.push_back(hydro_move(ctx, water, move, 0.06666667f));
        // Recorded after the call, so the tick that changes the stage counts toward the new one.
        // That is why stage 0 has 14 entries although the rise takes 15 ticks.
        stages.push_back(move.stage);
        EXPECT_GE(move.blend.to_host(), last_blend);
        EXPECT_LE(move.blend_speed.to_host(), 0.008333334f + 1e-7f);
        last_blend = move.blend.to_host();
    }
    ASSERT_TRUE(reports.back().end);
    const auto count = [&](uint8_t s) { return std::count(stages.begin(), stages.end(), s); };
    // Rising 15 ticks, the 15th reaching 1 and toggling the pump; settling
    // from 1 takes 16 (steps of 0.06666667 leave a sliver above the rate
    // after 15), after the tick that starts it.
    EXPECT_EQ(count(0), 14);
    EXPECT_EQ(stages[14], 1u);
    EXPECT_TRUE(reports[14].toggle);
    EXPECT_EQ(count(2), 17);
    size_t toggles = 0;
    for (const HydroMoveReport& r : reports) toggles += r.toggle ? 1 : 0;
    EXPECT_EQ(toggles, 1u);
    EXPECT_EQ(water.level, Ps2Float{});
    EXPECT_EQ(water.flag, 0u);
    EXPECT_EQ(move.blend.to_host(), 1.0f);
    // The requests: the from-cuboid's place, one per easing tick, the level.
    const std::vector<SceneRequest>& q = l.game->scene_requests;
    ASSERT_GE(q.size(), 3u);
    const auto& first = std::get<SceneRecordPair>(q.front().body);
    EXPECT_EQ(pump_words(first.records[0]), (std::array<float, 4>{1, 1, 2, 3}));
    EXPECT_EQ(pump_words(first.records[1]), (std::array<float, 4>{1, 0.1f, 0.2f, 0.3f}));
    // The level request is last, so the final easing step sits just before it. It has arrived at
    // the second cuboid's centre and its last two angles, with the first angle word at 0.
    const auto& eased = std::get<SceneRecordPair>(q[q.size() - 2].body);
    EXPECT_EQ(pump_words(eased.records[0]), (std::array<float, 4>{1, 11, 22, 33}));
    EXPECT_EQ(pump_words(eased.records[1]), (std::array<float, 4>{1, 0, 0.6f, 0.7f}));
    EXPECT_EQ(q.back().code, scene_kind::kLevel);
    EXPECT_EQ(q.back().word, 3u);
    EXPECT_EQ(q.back().argument, 7u);
    // Moving: the level falls (16 ticks) and comes back (15) around the
    // easing ticks, one records request each.
    const int64_t easing = static_cast<int64_t>(q.size()) - 2;
    EXPECT_EQ(count(1), 16 + easing + 15 + 1);
    EXPECT_GT(easing, 120);  // 1 / 0.008333334 at the top speed, and more to brake
}

TEST(DadudedurerevuWater, ACuboidPastTheListReadsAsZeros) {
    PumpLevel l;
    // The level starts at the top, so the first call already toggles and places the from-cuboid.
    WaterMoveWords water{0, Ps2Float::from_host(1.0f)};
    HydroMove move;
    // One index lies past the two cuboids and the other is negative. Both must read as a zero
    // place and zero angles, without touching memory outside the list.
    move.from = 5;
    move.to = -1;
    ServicesContext ctx = l.ctx();
    EXPECT_TRUE(hydro_move(ctx, water, move, 0.06666667f).toggle);
    EXPECT_EQ(water.flag, 1u);
    // Halfway through the blend, so that the second request mixes both ends of the move.
    move.blend = Ps2Float::from_host(0.5f);
    hydro_move(ctx, water, move, 0.06666667f);
    ASSERT_EQ(l.game->scene_requests.size(), 2u);
    for (const SceneRequest& r : l.game->scene_requests)
        for (const auto& rec : std::get<SceneRecordPair>(r.body).records)
            EXPECT_EQ(pump_words(rec), (std::array<float, 4>{1, 0, 0, 0}));
}

TEST(DadudedurerevuWater, TheStartAsksForTheViewAndACancelClearsTheMove) {
    PumpLevel l;
    // The y has an all-ones exponent and the z is a denormal, so the two sanitising rules are
    // checked in one request.
    l.hero.position = {Ps2Float::from_host(4), Ps2Float::from_bits(0x7f800001u), Ps2Float::from_bits(0x00000003u), {}};
    ServicesContext ctx = l.ctx();
    hydro_start(ctx, {Ps2Float::from_host(7), Ps2Float::from_host(8), Ps2Float::from_host(9)});
    WaterMoveWords water{1, Ps2Float::from_host(0.5f)};
    // Besides zeroing the level and the flag, the cancel queues the same level request that a
    // finished move ends with.
    hydro_cancel(ctx, water);
    EXPECT_EQ(water, WaterMoveWords{});
    ASSERT_EQ(l.game->scene_requests.size(), 2u);
    const SceneRequest& start = l.game->scene_requests[0];
    EXPECT_EQ(start.code, scene_kind::kPoints);
    const ScenePoints& p = std::get<ScenePoints>(start.body);
    EXPECT_EQ(p.sub_kind, 1u);
    EXPECT_EQ(p.value, 0u);
    EXPECT_EQ(p.word, 0u);
    // Sanitised: the largest finite float for an all-ones exponent, zero for a
    // denormal.
    EXPECT_EQ(p.point, (std::array<Ps2Float, 3>{Ps2Float::from_host(4), Ps2Float::from_bits(0x7f7fffffu),
                                                Ps2Float::from_bits(0)}));
    EXPECT_EQ(p.second, (std::array<Ps2Float, 3>{Ps2Float::from_host(7), Ps2Float::from_host(8),
                                                 Ps2Float::from_host(9)}));
    const SceneRequest& cancel = l.game->scene_requests[1];
    EXPECT_EQ(cancel.code, scene_kind::kLevel);
    EXPECT_EQ(cancel.word, 3u);
    EXPECT_EQ(cancel.argument, 7u);
}

}  // namespace
}  // namespace qz::game::test
