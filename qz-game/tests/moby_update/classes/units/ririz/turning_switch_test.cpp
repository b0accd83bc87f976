// The turning switch of level 6: its start-up, the turn-up with its two
// linked mobys, the hero's press within 3.7 units, the fade and the opening
// camera, the sweep's fire bursts (eight sprites per passed cuboid, strict
// bounds), the missing sweep cuboid, the spin-down and the chain handing
// over to the next switch, and a headless run of two chained switches with
// nine fire cuboids, pinned.
#include <array>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/turning_switch.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace tsp = turning_switch_pvar;

constexpr uint64_t kSwitchA = 1, kSwitchB = 2, kLinkOne = 3, kLinkTwo = 4;
// Cuboids: 0 the sweep camera, 1 the end, 2..10 the nine fire points.
constexpr std::array<float, 9> kFireAngles = {-0.3f, 0.0f, 0.2f, 0.5f, 0.8f, 1.1f, 1.4f, 1.7f, 2.5f};

formats::ShapeRecord tsw_box(float x, float y, float z, float third) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    test::put_shape_float(r, 120, third);
    return r;
}

struct SwitchRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    uint64_t frame = 1;
    explicit SwitchRig(bool with_sweep = true) {
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {tsw_box(10, 10, 4, 0.3f), tsw_box(20, 0, 2, 1.25f)};
        for (size_t i = 0; i < kFireAngles.size(); ++i)
            shapes->cuboids.push_back(tsw_box(float(i), 5, 1, kFireAngles[i]));
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.current_level = 6;
        for (uint64_t s : {kSwitchA, kSwitchB}) {
            MobyRecord& m = level.table.records[s];
            m.class_id = 1118;
            m.state = 0;
            m.pvars.assign(8, 0);  // grown by the update
            m.position = {f(s == kSwitchA ? 0.0f : 30.0f), f(0), f(0), f(1)};
        }
        for (uint64_t s : {kSwitchA, kSwitchB}) {
            tick(s);
            put(tsp::kSweepCuboid, with_sweep ? 0 : -1, s);
            put(tsp::kEndCuboid, 1, s);
            for (uint64_t i = 0; i < 9; ++i) put(tsp::kFireCuboids + 4 * i, int64_t(i) + 2, s);
            put(tsp::kNextSwitch, -1, s);
            put(tsp::kLinkA, -1, s);
            put(tsp::kLinkB, -1, s);
        }
        put(tsp::kNextSwitch, int64_t(kSwitchB), kSwitchA);
        put(tsp::kLinkA, int64_t(kLinkOne), kSwitchA);
        put(tsp::kLinkB, int64_t(kLinkTwo), kSwitchA);
        level.game.level_bytes.assign(128, 0);
        hero_at(100, 100);
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    void put(uint64_t at, int64_t v, uint64_t s = kSwitchA) { pvar_write_u32(level.table, s, at, uint32_t(v)); }
    int32_t get(uint64_t at, uint64_t s = kSwitchA) { return int32_t(pvar_read_u32(level.table, s, at)); }
    float getf(uint64_t at, uint64_t s = kSwitchA) { return pvar_read_word(level.table, s, at).to_host(); }
    void hero_at(float x, float y) { level.hero.position = {f(x), f(y), f(40), f(1)}; }
    void tick(uint64_t s = kSwitchA) {
        ServicesContext ctx = level.context(frame++);
        ririz_turning_switch_update(ctx, s);
    }
    // Runs switch A until its state leaves `from` (at most n ticks).
    void run_out_of(uint8_t from, int n = 2000) {
        for (int i = 0; i < n && m(kSwitchA).state == from; ++i) tick();
    }
    // Switch A waiting for the hero, then pressed from 1 unit away.
    void to_fade() {
        m(kSwitchA).state = 2;
        run_out_of(2);
        ASSERT_EQ(m(kSwitchA).state, 3);
        hero_at(1, 0);
        level.hero.input.pad.pressed = 0x10;
        tick();
        level.hero.input.pad.pressed = 0;
        ASSERT_EQ(m(kSwitchA).state, 4);
    }
};

TEST(RirizTurningSwitch, StartUpGrowsTheBlockTurnsBackAnEighthAndRests) {
    SwitchRig rig;
    const MobyRecord& a = rig.m(kSwitchA);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.pvars.size(), tsp::kBlock);
    EXPECT_EQ(a.activation_distance, 255);
    EXPECT_EQ(rig.get(tsp::kStartMark), -1);
    EXPECT_NEAR(a.rotation.x.to_host(), -std::numbers::pi_v<float> / 4, 1e-6f);
    // Resting does nothing, however long.
    const uint32_t seed = rig.level.seed;
    for (int i = 0; i < 50; ++i) rig.tick();
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(rig.level.seed, seed);
    // Start-up wraps the angle into [-pi, pi).
    rig.m(kSwitchA).state = 0;
    rig.m(kSwitchA).rotation.x = f(-3.0f);
    rig.tick();
    EXPECT_NEAR(rig.m(kSwitchA).rotation.x.to_host(), -3.0f - 0.7853982f + 2 * std::numbers::pi_v<float>, 1e-5f);
}

TEST(RirizTurningSwitch, TurnUpSpinsTheLinksTheOtherWayAndMarksLevelByte34) {
    SwitchRig rig;
    rig.m(kSwitchA).state = 2;
    float own = 0, links = 0;
    int ticks = 0;
    while (rig.m(kSwitchA).state == 2 && ticks < 1000) {
        const float before = rig.m(kSwitchA).rotation.x.to_host();
        const float link_before = rig.m(kLinkOne).rotation.x.to_host();
        rig.tick();
        ++ticks;
        own += std::remainder(rig.m(kSwitchA).rotation.x.to_host() - before, 2 * std::numbers::pi_v<float>);
        links += std::remainder(rig.m(kLinkOne).rotation.x.to_host() - link_before, 2 * std::numbers::pi_v<float>);
        EXPECT_EQ(rig.m(kLinkOne).rotation.x, rig.m(kLinkTwo).rotation.x);
    }
    EXPECT_EQ(rig.m(kSwitchA).state, 3);
    // The turn follows the spin value: a full turn-up of 1 is a quarter turn.
    EXPECT_NEAR(own, std::numbers::pi_v<float> / 4, 0.02f);
    EXPECT_NEAR(links, -own, 1e-4f);
    EXPECT_GE(rig.getf(tsp::kSpin), 1.0f);
    EXPECT_GT(ticks, 60);
    EXPECT_EQ(rig.level.game.level_bytes[34], 1);
    ASSERT_EQ(rig.level.game.moby_events.size(), 1u);
    // Switch B was never touched.
    EXPECT_EQ(rig.m(kSwitchB).state, 1);
}

TEST(RirizTurningSwitch, PressIsTakenOnlyWithin3Point7AndWhileTheBoxIsOurs) {
    struct Case {
        const char* what;
        float x, y;
        bool press;
        uint32_t other_owner;  // 0: the box is free
        uint8_t state;
        bool shown;
    };
    const Case cases[] = {
        {"near, pressed", 1.0f, 1.0f, true, 0, 4, true},
        {"just inside", 3.69f, 0.0f, true, 0, 4, true},
        {"diagonal inside", 2.6f, 2.6f, true, 0, 4, true},
        {"at 3.7", 3.7f, 0.0f, true, 0, 3, false},
        {"far, pressed", 0.0f, 5.0f, true, 0, 3, false},
        {"near, no press", 1.0f, 0.0f, false, 0, 3, true},
        {"box held by another", 1.0f, 0.0f, true, 9, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchRig rig;
        rig.m(kSwitchA).state = 3;
        rig.hero_at(c.x, c.y);
        if (c.other_owner != 0) {
            rig.level.game.message_box_owner = c.other_owner;
            rig.level.game.message_box_text_id = 77;
            rig.level.game.message_box_state = 1;
        }
        rig.level.hero.input.pad.pressed = c.press ? 0x10 : 0;
        rig.tick();
        EXPECT_EQ(rig.m(kSwitchA).state, c.state);
        EXPECT_EQ(rig.level.game.message_box_text_id == 6019, c.shown);
        if (c.state == 4) {
            EXPECT_EQ(rig.get(tsp::kFadeTimer), 30);
            EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
        }
    }
}

TEST(RirizTurningSwitch, FadeOutThenTheOpeningCameraAndTheFadeBack) {
    SwitchRig rig;
    rig.to_fade();
    std::vector<float> fades;
    while (rig.m(kSwitchA).state == 4 && fades.size() < 100) {
        rig.tick();
        fades.push_back(rig.level.game.fade_level.to_host());
    }
    ASSERT_EQ(rig.m(kSwitchA).state, 5);
    // 30 frames: 29 counted down, the 30th opens the sweep.
    ASSERT_EQ(fades.size(), 30u);
    EXPECT_EQ(fades[18], 0.0f);                // timer 11 shows nothing yet
    EXPECT_NEAR(fades[19], 0.0f, 1e-6f);       // timer 10: 1 - 10/10
    EXPECT_NEAR(fades[24], 0.5f, 1e-6f);       // timer 5
    EXPECT_EQ(fades[29], 1.0f);                // timer 0: full
    EXPECT_EQ(rig.getf(tsp::kSpin), 0.0f);
    EXPECT_EQ(rig.level.game.scene_flag, 1);
    EXPECT_EQ(rig.level.game.flow_requests.size(), 1u);
    // The camera cut: the view, its factors and the look at the cuboid.
    EXPECT_EQ(rig.level.game.scene_requests.size(), 3u);
    // The sweep's first frames fade back.
    rig.tick();
    EXPECT_NEAR(rig.level.game.fade_level.to_host(), 0.9f, 1e-6f);
    for (int i = 0; i < 9; ++i) rig.tick();
    EXPECT_EQ(rig.level.game.fade_level.to_host(), 0.0f);
}

TEST(RirizTurningSwitch, MissingSweepCuboidHoldsTheFadedScreen) {
    SwitchRig rig(false);
    rig.to_fade();
    for (int i = 0; i < 200; ++i) rig.tick();
    EXPECT_EQ(rig.m(kSwitchA).state, 4);
    EXPECT_EQ(rig.get(tsp::kFadeTimer), 0);
    EXPECT_EQ(rig.level.game.fade_level.to_host(), 1.0f);
    EXPECT_EQ(rig.level.game.scene_flag, 0);
}

// A plain model of the sweep's test: the cuboids whose angle lies strictly
// between the two sweep angles.
int tsw_model_bursts(float a, float b) {
    int n = 0;
    for (float g : kFireAngles)
        if (a * 100.0f * 0.017453292f < g && g < 100.0f * b * 0.017453292f) ++n;
    return n;
}

TEST(RirizTurningSwitch, SweepBurstsEightSpritesAtEachPassedCuboidOnce) {
    SwitchRig rig;
    rig.to_fade();
    rig.run_out_of(4);
    ASSERT_EQ(rig.m(kSwitchA).state, 5);
    int total = 0;
    float last = 0;
    while (rig.m(kSwitchA).state == 5) {
        const float a = rig.getf(tsp::kSpin);
        const uint32_t seed = rig.level.seed;
        const size_t sounds = rig.level.game.sound_requests.size();
        rig.tick();
        const float b = rig.getf(tsp::kSpin);
        const int n = tsw_model_bursts(a, b);
        total += n;
        // Each sprite draws five times: its rate, two colours, two lives.
        EXPECT_EQ(rig.level.seed, rand_steps(seed, 40 * n));
        const size_t end_sound = rig.m(kSwitchA).state == 6 ? 1 : 0;
        EXPECT_EQ(rig.level.game.sound_requests.size() - sounds, size_t(n) + end_sound);
        last = b;
    }
    // The six cuboids inside the sweep burst; 0 and below never, nor the
    // one beyond the last sweep value.
    EXPECT_EQ(total, 6);
    EXPECT_GE(last, 1.075f);
    EXPECT_LT(last * 100.0f * 0.017453292f, 2.5f);
    EXPECT_EQ(rig.level.game.shake_requests.size(), 1u);
    EXPECT_EQ(rig.level.game.shake_requests[0].duration, 45u);
}

TEST(RirizTurningSwitch, SpinDownEndsAtTwoAndHandsTheChainOnEvenWhenTheNextIsPastIt) {
    for (uint8_t next_state : {uint8_t{1}, uint8_t{7}}) {
        SCOPED_TRACE(int(next_state));
        SwitchRig rig;
        rig.m(kSwitchB).state = next_state;
        rig.to_fade();
        rig.run_out_of(4);
        rig.run_out_of(5);
        ASSERT_EQ(rig.m(kSwitchA).state, 6);
        // The overshoot past 1.075 is kept: the spin-down starts from there.
        EXPECT_GE(rig.getf(tsp::kSpin), 1.075f);
        EXPECT_EQ(rig.m(kSwitchB).state, next_state);
        rig.run_out_of(6);
        EXPECT_EQ(rig.m(kSwitchA).state, 7);
        EXPECT_GE(rig.getf(tsp::kSpin), 2.0f);
        EXPECT_EQ(rig.get(tsp::kEndFrames), 3600);
        EXPECT_EQ(rig.m(kSwitchB).state, 2);
        const HeroSnapshot& s = rig.level.game.hero_snapshot_cache->second;
        EXPECT_EQ(s.pose_position[0].to_host(), 20.0f);
        // Done: nothing more happens.
        const uint32_t seed = rig.level.seed;
        for (int i = 0; i < 30; ++i) rig.tick();
        EXPECT_EQ(rig.m(kSwitchA).state, 7);
        EXPECT_EQ(rig.level.seed, seed);
    }
}

TEST(RirizTurningSwitch, OutOfRangeLinksAndNextRowAreSkipped) {
    SwitchRig rig;
    rig.put(tsp::kLinkA, 500);
    rig.put(tsp::kLinkB, -3);
    rig.put(tsp::kNextSwitch, 9999);
    rig.to_fade();
    rig.run_out_of(4);
    rig.run_out_of(5);
    rig.run_out_of(6);
    EXPECT_EQ(rig.m(kSwitchA).state, 7);
    EXPECT_EQ(rig.m(kSwitchB).state, 1);
    EXPECT_EQ(rig.m(kLinkOne).rotation.x.to_host(), 0.0f);
}

// ---- Headless --------------------------------------------------------------

// Two chained switches: A is set turning at tick 5, the hero presses at A
// once it waits, is carried by A's end to B and presses there. 600 ticks.
struct SwitchRun {
    SwitchRig rig;
    void tick(uint64_t t) {
        rig.level.hero.input.pad.pressed = 0;
        if (t == 5) rig.m(kSwitchA).state = 2;
        if (rig.m(kSwitchA).state == 3) {
            rig.hero_at(1, 0);
            rig.level.hero.input.pad.pressed = t % 7 == 0 ? 0x10 : 0;
        }
        if (rig.m(kSwitchB).state == 3) {
            rig.hero_at(31, 0);
            rig.level.hero.input.pad.pressed = t % 5 == 0 ? 0x10 : 0;
        }
        rig.tick(kSwitchA);
        rig.tick(kSwitchB);
    }
};

void tsw_digest(Digest& d, const std::unique_ptr<SwitchRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.rotation, m.activation_distance, m.pvars);
    d.add(r->rig.level.seed, g.fade_level, g.scene_flag, g.level_bytes, static_cast<uint64_t>(g.moby_events.size()),
          static_cast<uint64_t>(g.flow_requests.size()), static_cast<uint64_t>(g.scene_requests.size()),
          static_cast<uint64_t>(g.sound_requests.size()), static_cast<uint64_t>(g.shake_requests.size()),
          r->rig.level.particles->live_count, g.message_box_text_id, r->rig.level.view_position);
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        d.add(g.hero_snapshot_cache->first, s.posed, s.pose_position);
        for (const HeroOverride& o : s.overrides) d.add(o.kind, o.word_arg);
    }
}

const test::GoldenDigests kTswGoldens[] = {
    {"RirizTurningSwitch", 600, 0x6bf2953acf3adb55,
     {0xacfd17d6ce2824fd, 0x90ac4b66305e1451, 0x1b61fa6343fe357b, 0x1f2d1299245abc38, 0x4c1284e76ed46691,
      0x37b1bc080eebe3d5, 0x627a3bce89839518, 0x9930b0fac05b46e3, 0x9e712d050e27946b, 0xf0e41407982796b7,
      0x2e97687f3796e735}},
};

TEST(RirizTurningSwitchHeadless, ChainOfTwoSwitchesRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SwitchRun>(); };
    const auto tick = [](std::unique_ptr<SwitchRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, tsw_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, tsw_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTswGoldens, "RirizTurningSwitch", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // The story: A runs to its end and hands over to B.
    auto run = build();
    std::vector<uint8_t> a_states, b_states;
    for (uint64_t t = 1; t <= 600; ++t) {
        run->tick(t);
        if (a_states.empty() || a_states.back() != run->rig.m(kSwitchA).state) a_states.push_back(run->rig.m(kSwitchA).state);
        if (b_states.empty() || b_states.back() != run->rig.m(kSwitchB).state) b_states.push_back(run->rig.m(kSwitchB).state);
    }
    EXPECT_EQ(a_states, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_GE(b_states.size(), 2u);
    EXPECT_EQ(b_states[1], 2);
}

}  // namespace
}  // namespace qz::game
