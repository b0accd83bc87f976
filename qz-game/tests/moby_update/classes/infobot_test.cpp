// The thruster effect object (class 167) on the creature arena: the states
// that run its effect, its ramps against a plain model of the steps, the
// pack test made only while idle, the alignment it queues and the holding
// word; the path segment lengths; a headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/infobot.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ip = infobot_pvar;

constexpr uint64_t kThruster = test::kMe;

// The object in state 0 at (100, 100, 9), the hero wearing the running
// thruster pack in the plain jump.
struct InfobotRig : test::ArenaRig {
    InfobotRig() : ArenaRig(1) {
        MobyRecord& m = moby(kThruster);
        m.class_id = kInfobotClass;
        m.state = 0;
        m.position = {f(100.0f), f(100.0f), f(9.0f), f(1.0f)};
        m.pvars.assign(8, 0);
        wear(true);
        ctx.hero.state = 7;
    }
    void wear(bool on) {
        ctx.hero.pack_channel_state = on ? 2 : 0;
        ctx.hero.pack_item = on ? 3 : 0;
    }
    void update() {
        infobot_update(ctx, kThruster);
        ++ctx.frame;
    }
    uint8_t state() { return moby(kThruster).state; }
    bool gone() { return moby(kThruster).state >= moby_state::kRemovedStatic; }
    float param(uint64_t i) const { return pvar_read_word(ctx.table, kThruster, ip::kParams + 4 * i).to_host(); }
    float step(uint64_t i) const { return pvar_read_word(ctx.table, kThruster, ip::kSteps + 4 * i).to_host(); }
    int32_t timer() const { return static_cast<int32_t>(pvar_read_u32(ctx.table, kThruster, ip::kRampTimer)); }
    size_t aligns() const {
        size_t n = 0;
        for (const DeferredCall& c : ctx.game.deferred.second)
            n += c.kind == deferred_kind::kWeaponAlign && c.argument == kThruster;
        return n;
    }
};

struct EffectStateRow {
    uint32_t state;
    int32_t clock;
    uint16_t busy;
    uint8_t ledge_b;
    int32_t ledge_height;
    uint8_t descending;
    bool effect;
};

TEST(Infobot, TheEffectStatesOfTheThrusterPack) {
    const EffectStateRow rows[] = {
        {11, 0, 0, 0, 0, 0, true},    {12, 0, 0, 0, 0, 0, true},   {13, 90, 0, 0, 0, 0, true},
        {14, 0, 0, 0, 0, 0, true},    {14, 0, 1, 0, 0, 0, false},  {11, 0, 7, 0, 0, 0, false},
        {8, 500, 9, 0, 0, 0, true},   {129, 0, 1, 0, 0, 0, true},  {7, 0, 0, 0, 0, 0, false},
        {10, 0, 0, 0, 0, 0, false},   {16, 43, 0, 0, 0, 0, true},  {16, 44, 0, 0, 0, 0, false},
        {28, 0, 0, 0, 6, 0, true},    {28, 0, 0, 0, 16, 0, true},  {28, 0, 0, 0, 5, 0, false},
        {28, 0, 0, 0, 17, 0, false},  {28, 0, 0, 1, 10, 0, false}, {28, 0, 1, 0, 10, 0, false},
        {34, 14, 0, 0, 0, 0, true},   {34, 15, 0, 0, 0, 1, false}, {34, 33, 0, 0, 0, 1, false},
        {34, 34, 0, 0, 0, 1, true},   {34, 34, 0, 0, 0, 0, false}, {34, 0, 1, 0, 0, 0, true},
    };
    for (const EffectStateRow& r : rows) {
        HeroRecord hero;
        hero.pack_item = 3;
        hero.state = r.state;
        hero.state_frames = r.clock;
        hero.pack_busy = r.busy;
        hero.ledge_b = r.ledge_b;
        hero.ledge_height = r.ledge_height;
        hero.stomp_descending = r.descending;
        EXPECT_EQ(infobot_effect_state(hero, f(1.0f)), r.effect) << r.state << " clock " << r.clock;
        hero.pack_item = 2;
        EXPECT_FALSE(infobot_effect_state(hero, f(1.0f))) << "another pack: " << r.state;
    }
    // The frame counts scale with the frame-time factor: 44 frames at 0.5
    // are 22.
    HeroRecord hero;
    hero.pack_item = 3;
    hero.state = 16;
    hero.state_frames = 21;
    EXPECT_TRUE(infobot_effect_state(hero, f(0.5f)));
    hero.state_frames = 22;
    EXPECT_FALSE(infobot_effect_state(hero, f(0.5f)));
}

TEST(Infobot, ItStartsHiddenRaisedAndIdleAndLeavesWithThePack) {
    InfobotRig rig;
    rig.update();
    EXPECT_EQ(rig.state(), 1);
    EXPECT_EQ(rig.moby(kThruster).pvars.size(), ip::kBlock) << "grown to 80 bytes";
    EXPECT_EQ(rig.moby(kThruster).spawn_mark, 255);
    EXPECT_EQ(rig.moby(kThruster).flags & 0x01, 0x01);
    EXPECT_EQ(rig.moby(kThruster).position.z.to_host(), 9.5f);
    rig.update();
    EXPECT_EQ(rig.state(), 1) << "no effect state: idle";
    EXPECT_EQ(rig.aligns(), 0u);
    for (auto [channel, item] : {std::pair{0u, 3u}, std::pair{2u, 2u}, std::pair{3u, 3u}}) {
        InfobotRig other;
        other.update();
        other.ctx.hero.pack_channel_state = channel;
        other.ctx.hero.pack_item = item;
        other.update();
        EXPECT_TRUE(other.gone()) << channel << " " << item;
    }
}

// With the game's own particle routines the active phase lays the pack's
// flame at the object: effect-started is set on its first tick and the last
// puff's point kept; the ramps leave them alone.
TEST(Infobot, WithTheGameRoutinesTheActivePhaseStartsItsEffect) {
    InfobotRig rig;
    rig.ctx.routines = &default_moby_routines();
    rig.update();
    rig.ctx.hero.state = 8;
    for (int i = 0; i < 3; ++i) rig.update();
    ASSERT_EQ(rig.state(), 3);
    EXPECT_EQ(pvar_read_u32(rig.ctx.table, kThruster, ip::kEffectStarted), 0u) << "not before the active phase";
    const uint32_t seed = rig.ctx.seed;
    rig.update();
    EXPECT_EQ(pvar_read_u32(rig.ctx.table, kThruster, ip::kEffectStarted), 1u);
    EXPECT_NE(rig.ctx.seed, seed);
    EXPECT_EQ(pvar_read_word(rig.ctx.table, kThruster, 28).to_host(), 1.0f) << "the kept point's fourth word";
    EXPECT_EQ(pvar_read_word(rig.ctx.table, kThruster, 24).to_host(), 9.5f) << "a point of the flat object: its own";
    EXPECT_LT(pvar_read_u32(rig.ctx.table, kThruster, ip::kRampTimer), 10u) << "word 0: a draw below the flame's frames";
}

// The steps of a ramp of n ticks and the parameters after k steps from
// `from`, added or taken one step at a time in single precision.
std::array<float, 4> infobot_model(std::array<float, 4> from, float n, int k, float sign) {
    for (int i = 0; i < k; ++i)
        for (size_t j = 0; j < 4; ++j) from[j] = sign > 0 ? from[j] + kInfobotFull[j] / n : from[j] - kInfobotFull[j] / n;
    return from;
}

TEST(Infobot, ItRampsUpRunsItsEffectAndRampsDownAsTheModelSays) {
    InfobotRig rig;
    rig.update();
    rig.ctx.hero.state = 8;
    rig.update();
    ASSERT_EQ(rig.state(), 2);
    EXPECT_EQ(rig.timer(), 2);
    for (uint64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.param(i), 0.0f);
        EXPECT_EQ(rig.step(i), kInfobotFull[i] / 2.0f);
    }
    rig.update();
    EXPECT_EQ(rig.state(), 2);
    EXPECT_EQ(rig.timer(), 1);
    const std::array<float, 4> half = infobot_model({}, 2.0f, 1, 1.0f);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(rig.param(i), half[i]) << i;
    EXPECT_EQ(rig.aligns(), 1u);
    pvar_write_u32(rig.ctx.table, kThruster, ip::kEffectStarted, 5);
    rig.update();
    EXPECT_EQ(rig.state(), 3);
    EXPECT_EQ(rig.timer(), 0);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(rig.param(i), kInfobotFull[i]) << "exactly the full values";
    EXPECT_EQ(pvar_read_u32(rig.ctx.table, kThruster, ip::kEffectStarted), 0u);
    EXPECT_EQ(rig.aligns(), 2u);
    EXPECT_TRUE(rig.run.particles.infobot_effects.empty()) << "no effect while ramping";

    // Active: the effect every tick with a at its full value.
    pvar_write_f32(rig.ctx.table, kThruster, ip::kParams, f(0.5f));
    for (int i = 0; i < 3; ++i) rig.update();
    EXPECT_EQ(rig.state(), 3);
    EXPECT_EQ(rig.run.particles.infobot_effects, (std::vector<uint64_t>{kThruster, kThruster, kThruster}));
    EXPECT_EQ(rig.param(0), 0.0125f);
    EXPECT_EQ(rig.aligns(), 5u);

    // He leaves the effect states: the ramp down over 8 ticks.
    rig.ctx.hero.state = 7;
    rig.update();
    EXPECT_EQ(rig.state(), 4);
    EXPECT_EQ(rig.timer(), 8);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(rig.step(i), kInfobotFull[i] / 8.0f);
    EXPECT_EQ(rig.run.particles.infobot_effects.size(), 3u);
    for (int k = 1; k <= 7; ++k) {
        rig.update();
        EXPECT_EQ(rig.state(), 4) << k;
        EXPECT_EQ(rig.timer(), 8 - k);
        const std::array<float, 4> model = infobot_model(kInfobotFull, 8.0f, k, -1.0f);
        for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(rig.param(i), model[i]) << k << " " << i;
    }
    EXPECT_EQ(rig.aligns(), 13u);
    rig.update();
    EXPECT_EQ(rig.state(), 1) << "a timer of 1 ends the ramp in the same tick";
    EXPECT_EQ(rig.timer(), 0);
    EXPECT_EQ(rig.aligns(), 13u) << "that tick queues nothing";
    // A timer already at 0 goes back to idle as well; a negative one stays.
    for (auto [timer, next] : {std::pair{0, 1}, std::pair{-1, 4}}) {
        rig.moby(kThruster).state = 4;
        pvar_write_u32(rig.ctx.table, kThruster, ip::kRampTimer, static_cast<uint32_t>(timer));
        rig.update();
        EXPECT_EQ(rig.state(), next) << timer;
    }
}

TEST(Infobot, ARampRunsToItsEndAndThePackIsTestedOnlyWhenIdle) {
    InfobotRig rig;
    rig.update();
    rig.ctx.hero.state = 129;
    rig.update();
    // He lands at once and takes the pack off: the ramp up still ends in
    // the active state, which then ramps down.
    rig.ctx.hero.state = 0;
    rig.wear(false);
    rig.update();
    rig.update();
    EXPECT_EQ(rig.state(), 3);
    rig.update();
    EXPECT_EQ(rig.state(), 4);
    for (int i = 0; i < 8; ++i) rig.update();
    EXPECT_EQ(rig.state(), 1);
    EXPECT_FALSE(rig.gone());
    rig.update();
    EXPECT_TRUE(rig.gone()) << "back in idle: the pack test removes it";
}

TEST(Infobot, TheHoldingWordFollowsTheHeldModel) {
    InfobotRig rig;
    rig.update();
    rig.ctx.hero.state = 8;
    rig.update();
    const auto holding = [&] { return pvar_read_u32(rig.ctx.table, kThruster, ip::kHolding); };
    // The word is 1 while the hand's model is there and its held-item word
    // (2 from the draw, 3 while it is put away) is not 0, whatever the
    // handler's own mode.
    struct Case {
        const char* name;
        bool model;
        uint32_t held_word;
        uint8_t mode;
        uint32_t want;
    };
    const Case cases[] = {
        {"nothing held", false, 2, 0, 0},
        {"just drawn, mode 0", true, 2, 0, 1},
        {"in hand, mode 2", true, 2, 2, 1},
        {"being put away", true, 3, 0, 1},
        {"a model whose held-item word is 0", true, 0, 2, 0},
    };
    for (const Case& c : cases) {
        rig.ctx.hero.held_item.reset();
        if (c.model) rig.ctx.hero.held_item.emplace().held_item_mode = c.mode;
        rig.ctx.hero.held_item_tag = c.held_word;
        rig.update();
        EXPECT_EQ(holding(), c.want) << c.name;
        // Each tick queues the alignment of this object, code 7 alone.
        ASSERT_FALSE(rig.ctx.game.deferred.second.empty());
        EXPECT_EQ(rig.ctx.game.deferred.second.back(), (DeferredCall{deferred_kind::kWeaponAlign, 0, 0, 0, kThruster}))
            << c.name;
    }
    // A full second queue takes no more.
    const size_t queued = rig.ctx.game.deferred.second.size();
    rig.ctx.game.deferred.second.resize(kDeferredQueueLimit);
    rig.update();
    EXPECT_EQ(rig.ctx.game.deferred.second.size(), kDeferredQueueLimit);
    EXPECT_GT(queued, 0u);
}

TEST(Infobot, ItsSetters) {
    InfobotRig rig;
    rig.update();
    infobot_set_ramp(rig.ctx.table, kThruster, 5);
    EXPECT_EQ(rig.timer(), 5);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(rig.step(i), kInfobotFull[i] / 5.0f);
    infobot_set_params(rig.ctx.table, kThruster, 64, {1, 2, 3, 0xdeadbeef});
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, kThruster, 64 + 4 * i), (std::array<uint32_t, 4>{1, 2, 3, 0xdeadbeef}[i]));
}

TEST(PathSegmentLengths, EachPointButTheLastTwoTakesItsSegmentsLength) {
    GameState game;
    const auto point = [](float x, float y, float z, float w) { return Ps2Vec{f(x), f(y), f(z), f(w)}; };
    game.path_table = {
        {point(0, 0, 0, 9), point(3, 4, 0, 9), point(3, 4, 12, 9), point(1.5f, -2.25f, 7.125f, 9), point(0, 0, 0, 9)},
        {point(0, 0, 0, 9), point(3, 4, 0, 9)},
        {point(0, 0, 0, 9), point(3, 4, 0, 9), point(6, 8, 0, 9)},
    };
    const std::vector<PathPoints> before = game.path_table;
    for (int32_t path : {-1, 3, 1000, 1}) {
        path_segment_lengths(game, path);
        EXPECT_EQ(game.path_table, before) << path;
    }
    path_segment_lengths(game, 2);
    EXPECT_EQ(game.path_table[2][0].w.to_host(), 5.0f);
    EXPECT_EQ(game.path_table[2][1].w.to_host(), 9.0f) << "the last two keep their w";
    EXPECT_EQ(game.path_table[2][2].w.to_host(), 9.0f);
    path_segment_lengths(game, 0);
    const PathPoints& p = game.path_table[0];
    EXPECT_EQ(p[0].w.to_host(), 5.0f);
    EXPECT_EQ(p[1].w.to_host(), 12.0f);
    // The plain model: the square root of the summed squares in single
    // precision.
    const float dx = 1.5f - 3.0f, dy = -2.25f - 4.0f, dz = 7.125f - 12.0f;
    EXPECT_EQ(p[2].w.to_host(), std::sqrt(dx * dx + dy * dy + dz * dz));
    EXPECT_EQ(p[3].w.to_host(), 9.0f);
    EXPECT_EQ(p[4].w.to_host(), 9.0f);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].x, before[0][i].x) << "x, y, z stay";
}

// Headless: the hero cycles through the pack's states, on and off the
// effect states, with the pack taken off for a while and a held model now
// and then; a removed object is spawned again in state 0.
struct InfobotRun {
    InfobotRig rig;
    void tick(uint64_t t) {
        const uint32_t states[] = {7, 8, 0, 16, 28, 34, 129, 11, 2};
        HeroRecord& hero = rig.ctx.hero;
        if (t % 23 == 0) hero.state = states[(t / 23) % 9];
        hero.state_frames = static_cast<int32_t>(t % 41);
        hero.ledge_height = static_cast<int32_t>(t % 19);
        hero.stomp_descending = (t / 7) % 2;
        hero.pack_busy = (t / 50) % 4 == 3 ? 1 : 0;
        rig.wear((t / 130) % 4 != 3);
        if (t % 90 == 45) {
            hero.held_item.emplace().held_item_mode = 1;
            hero.held_item_tag = 2;
        }
        if (t % 90 == 75) hero.held_item_tag = 3;
        if (t % 90 == 80) {
            hero.held_item.reset();
            hero.held_item_tag = 0;
        }
        if (rig.gone()) {
            rig.moby(kThruster).state = 0;
            rig.moby(kThruster).pvars.assign(8, 0);
        }
        rig.ctx.game.deferred.second.clear();
        rig.update();
    }
};

void infobot_digest(Digest& d, const std::unique_ptr<InfobotRun>& r) {
    const MobyRecord& m = r->rig.ctx.table.records[kThruster];
    d.add(m.position, m.pvars, m.state, m.flags, m.spawn_mark);
    d.add(static_cast<uint64_t>(r->rig.ctx.game.deferred.second.size()),
          static_cast<uint64_t>(r->rig.run.particles.infobot_effects.size()));
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kInfobotGoldens[] = {
    {"Infobot", 600, 0x05e427c89881302c,
     {0x7e9271144011a1ea, 0x724fc321a196718b, 0x6b3005ae519b8e14, 0x754a7611b0b1f681, 0x103d271231dec59a,
      0x0a5ce1b7d11f0f22, 0x2cc00c5f0de544c9, 0xca4546423b3a6627, 0x8a3b0a749397749d, 0xa858bb820e6332b5,
      0x02570d2d4b11fc8e}},
};

TEST(InfobotHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<InfobotRun>(); };
    const auto tick = [](std::unique_ptr<InfobotRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, infobot_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, infobot_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kInfobotGoldens, "Infobot", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
