// The level-18 fly-by camera: its set-up and idle state, the short block
// that makes it do nothing, the fade out that takes the camera on the tick
// it reaches 1, the cut to the start with the hero held, the delay, the
// move's positions and its angles the short way round, the hero put back
// when he leaves his hold, the help message (free, busy, no table), the
// wait for it, the end of each kind of move and the fade back; a headless
// run of fly-bys with and without help, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/flyby.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vfbt_p = vuduza_flyby_pvar;
namespace vfbt_s = vuduza_flyby_state;
namespace vfbt_h = creature_host;

constexpr uint64_t kVfbtRow = 1, kVfbtOther = 2;
constexpr uint16_t kVfbtRegistryRow = 277;
constexpr float kVfbtStep = 0.06666667f;

// A fly-by at row 1 from (10, 20, 30) to (40, 80, 60), angles (0, 0.5, 1.0)
// to (0, 1.0, 2.0), holding the hero at (100, 110, 8) facing 1.25; speed
// limit 0.05, acceleration 0.002, no delay, no help. The level's help table
// holds 18000 at index 2.
struct VfbtRig : test::UnitArena {
    VfbtRig() : UnitArena(4) {
        game().current_level = 18;
        MobyRecord& m = moby(kVfbtRow);
        m.class_id = kVuduzaFlybyClass;
        m.state = vfbt_s::kSetup;
        m.pvars.assign(vfbt_p::kBlock, 0);
        vec(vfbt_p::kCamStart, {10, 20, 30, 0});
        vec(vfbt_p::kCamEnd, {40, 80, 60, 0});
        vec(vfbt_p::kAnglesStart, {0, 0.5f, 1.0f, 0});
        vec(vfbt_p::kAnglesEnd, {0, 1.0f, 2.0f, 0});
        vec(vfbt_p::kHoldPoint, {100, 110, 8, 1.25f});
        put(vfbt_p::kSpeedLimit, 0.05f);
        put(vfbt_p::kAccel, 0.002f);
        game().help_state.help_table =
            std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{3000, 0, 3001, 0, 18000, 0});
        hero_at(100, 110, 8);
        ctx.hero.state = kVuduzaFlybyHeldHero;
    }
    void vec(uint64_t at, const vfbt_h::Vec4& v) { vfbt_h::set_pvar_vec(ctx.table, kVfbtRow, at, v); }
    void put(uint64_t at, float v) { vfbt_h::set_pvar_f32(ctx.table, kVfbtRow, at, v); }
    void put_u32(uint64_t at, uint32_t v) { pvar_write_u32(ctx.table, kVfbtRow, at, v); }
    float word(uint64_t at) { return vfbt_h::pvar_f32(ctx.table, kVfbtRow, at); }
    MobyRecord& fb() { return moby(kVfbtRow); }
    float fade_level() { return game().fade_level.to_host(); }
    void tick() {
        ++ctx.frame;
        game().scene_requests.clear();
        vuduza_flyby_update(ctx, kVfbtRow);
    }
    // Set up, then started with the fade at `fade`.
    void start(float fade = 0.0f) {
        tick();
        put(vfbt_p::kFade, fade);
        fb().state = vfbt_s::kFadeOut;
    }
    // Started and ticked until the camera is taken.
    void take_camera() {
        start();
        for (int k = 0; k < 15; ++k) tick();
    }
    size_t count(uint16_t code) {
        size_t n = 0;
        for (const SceneRequest& r : game().scene_requests) n += r.code == code ? 1 : 0;
        return n;
    }
    // The last kind-1 request's two records as eight floats (the mode words
    // as floats of their bits).
    std::array<float, 8> camera() {
        std::array<float, 8> out{};
        for (const SceneRequest& r : game().scene_requests) {
            if (r.code != scene_kind::kRecords) continue;
            const auto& p = std::get<SceneRecordPair>(r.body);
            std::memcpy(out.data(), p.records[0].data(), 16);
            std::memcpy(out.data() + 4, p.records[1].data(), 16);
        }
        return out;
    }
    // The placements of this frame's snapshot: the hero states of its
    // kind-1 overrides.
    std::vector<uint32_t> placements() {
        std::vector<uint32_t> out;
        if (!game().hero_snapshot_cache || game().hero_snapshot_cache->first != ctx.frame) return out;
        for (const HeroOverride& o : game().hero_snapshot_cache->second.overrides)
            if (o.kind == 1) out.push_back(o.word_arg);
        return out;
    }
};

uint32_t vfbt_bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(VuduzaFlyby, SetsUpOnceThenIdlesUntilStarted) {
    VfbtRig r;
    r.tick();
    EXPECT_EQ(r.fb().state, vfbt_s::kIdle);
    EXPECT_EQ(r.fb().activation_distance, 255);
    const std::vector<uint8_t> block = r.fb().pvars;
    for (int k = 0; k < 30; ++k) r.tick();
    EXPECT_EQ(r.fb().state, vfbt_s::kIdle);
    EXPECT_EQ(r.fb().pvars, block);
    EXPECT_TRUE(r.game().scene_requests.empty());
    EXPECT_EQ(r.fade_level(), 0.0f);
    EXPECT_EQ(r.game().hud_asks.hidden.mode, 0u);
    EXPECT_EQ(kUnitRows[kVfbtRegistryRow].name, "U557 644");
    EXPECT_EQ(unit_routines()[kVfbtRegistryRow], &vuduza_flyby_update);
}

TEST(VuduzaFlyby, ABlockShorterThan124BytesDoesNothingInAnyState) {
    for (uint8_t state : {vfbt_s::kSetup, vfbt_s::kFadeOut, vfbt_s::kMove, vfbt_s::kMoveWithHelp, vfbt_s::kFadeIn}) {
        VfbtRig r;
        r.fb().pvars.resize(123);
        r.fb().state = state;
        r.put(vfbt_p::kFade, 0.5f);
        r.tick();
        EXPECT_EQ(r.fb().state, state) << int{state};
        EXPECT_EQ(r.fb().pvars.size(), 123u) << "never grown";
        EXPECT_EQ(r.fb().activation_distance, 0);
        EXPECT_TRUE(r.game().scene_requests.empty()) << int{state};
        EXPECT_EQ(r.fade_level(), 0.0f) << int{state};
        EXPECT_EQ(r.game().camera_hold, 0);
    }
}

// From a clear screen the fade climbs a fifteenth a tick, hides the HUD the
// tick after each one, and takes the camera on the fifteenth tick.
TEST(VuduzaFlyby, FadeOutTakesFifteenTicksAndTakesTheCameraWhenItReachesOne) {
    VfbtRig r;
    r.start();
    float model = 0.0f;
    for (int k = 1; k <= 14; ++k) {
        r.tick();
        model += kVfbtStep;
        ASSERT_EQ(r.word(vfbt_p::kFade), model) << k;
        EXPECT_EQ(r.fade_level(), model) << k;
        EXPECT_EQ(r.fb().state, vfbt_s::kFadeOut) << k;
        EXPECT_TRUE(r.game().scene_requests.empty()) << k;
        EXPECT_EQ(r.game().camera_hold, 0) << k;
        EXPECT_EQ(r.game().hud_asks.hidden.mode, 1u);
        EXPECT_EQ(r.game().hud_asks.hidden.frame, r.ctx.frame);
    }
    r.tick();
    EXPECT_EQ(r.word(vfbt_p::kFade), 1.0f) << "the last step lands on 1";
    EXPECT_EQ(r.fade_level(), 1.0f);
    EXPECT_EQ(r.fb().state, vfbt_s::kMove);
    EXPECT_EQ(r.game().camera_hold, 1);
    // The hold (with its kind-6 request), then the cut to the start.
    ASSERT_EQ(r.game().scene_requests.size(), 2u);
    EXPECT_EQ(r.game().scene_requests[0].code, scene_kind::kPlacement);
    const SceneRequest& cut = r.game().scene_requests[1];
    ASSERT_EQ(cut.code, scene_kind::kPoints);
    const ScenePoints& p = std::get<ScenePoints>(cut.body);
    EXPECT_EQ(p.sub_kind, 1);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(p.word, 0u);
    EXPECT_EQ(p.point, (std::array<Ps2Float, 3>{vfbt_h::w(10), vfbt_h::w(20), vfbt_h::w(30)}));
    EXPECT_EQ(p.second, (std::array<Ps2Float, 3>{vfbt_h::w(0), vfbt_h::w(0.5f), vfbt_h::w(1.0f)}));
    EXPECT_EQ(r.ctx.view_position, vfbt_h::point(10, 20, 30, 1.0f));
    EXPECT_EQ(r.placements(), std::vector<uint32_t>{kVuduzaFlybyHeldHero});
    const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.pose_position, (std::array<Ps2Float, 3>{vfbt_h::w(100), vfbt_h::w(110), vfbt_h::w(8)}));
    EXPECT_EQ(s.pose_heading[0], vfbt_h::w(1.25f));
}

TEST(VuduzaFlyby, FadeOutNeverLowersADarkerScreenAndTheViewDropsTinyComponents) {
    VfbtRig r;
    r.game().fade_level = vfbt_h::w(0.5f);
    const float tiny = std::numeric_limits<float>::denorm_min();
    r.vec(vfbt_p::kCamStart, {tiny, -tiny, 7, 0});
    r.start();
    for (int k = 1; k <= 7; ++k) {
        r.tick();
        EXPECT_EQ(r.fade_level(), 0.5f) << k;
    }
    r.tick();
    EXPECT_GT(r.fade_level(), 0.5f);
    EXPECT_EQ(r.fade_level(), r.word(vfbt_p::kFade));
    for (int k = 0; k < 7; ++k) r.tick();
    ASSERT_EQ(r.fb().state, vfbt_s::kMove);
    EXPECT_EQ(vfbt_bits(r.ctx.view_position.x.to_host()), 0u);
    EXPECT_EQ(vfbt_bits(r.ctx.view_position.y.to_host()), 0x80000000u);
    EXPECT_EQ(r.ctx.view_position.z.to_host(), 7.0f);
}

// With a delay of 30 the camera stays at the start for 29 ticks while the
// screen clears; the 30th tick starts the move.
TEST(VuduzaFlyby, DelayKeepsTheCameraAtTheStartFor29Ticks) {
    VfbtRig r;
    r.put_u32(vfbt_p::kDelay, 30);
    r.take_camera();
    float fade = 1.0f;
    for (int k = 1; k <= 29; ++k) {
        r.tick();
        fade = fade - kVfbtStep > 0.0f ? fade - kVfbtStep : 0.0f;
        ASSERT_EQ(r.camera(), (std::array<float, 8>{std::bit_cast<float>(1u), 10, 20, 30, std::bit_cast<float>(1u), 0,
                                                     0.5f, 1.0f}))
            << k;
        EXPECT_EQ(r.word(vfbt_p::kProgress), 0.0f) << k;
        EXPECT_EQ(r.word(vfbt_p::kFade), fade) << k;
        EXPECT_EQ(r.fade_level(), fade) << k;
    }
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVfbtRow, vfbt_p::kDelay), 1u);
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVfbtRow, vfbt_p::kDelay), 0u);
    EXPECT_GT(r.word(vfbt_p::kProgress), 0.0f);
    EXPECT_GT(r.camera()[1], 10.0f);
}

// The camera at a progress held by the delay: the points along the line and
// the angles each the short way round, wrapped into [-pi, pi).
TEST(VuduzaFlyby, CameraMovesAlongTheLineAndTurnsTheShortWay) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float t, y0, y1, z0, z1;
        float x, y, z, a1, a2;
    };
    const Case cases[] = {
        {"start", 0.0f, 0.5f, 1.0f, 1.0f, 2.0f, 10, 20, 30, 0.5f, 1.0f},
        {"half way", 0.5f, 0.5f, 1.0f, 1.0f, 2.0f, 25, 50, 45, 0.75f, 1.5f},
        {"end", 1.0f, 0.5f, 1.0f, 1.0f, 2.0f, 40, 80, 60, 1.0f, 2.0f},
        // 3.0 to -3.0: the difference -6.0 becomes 0.2831854, and the angle
        // goes on past pi, where it wraps.
        {"3 to -3, three quarters", 0.75f, 3.0f, -3.0f, 3.0f, -3.0f, 32.5f, 65, 52.5f, -3.0707963f, -3.0707963f},
        {"3 to -3, the end", 1.0f, 3.0f, -3.0f, 3.0f, -3.0f, 40, 80, 60, -3.0f, -3.0f},
        {"-3 to 3, three quarters", 0.75f, -3.0f, 3.0f, -3.0f, 3.0f, 32.5f, 65, 52.5f, 3.0707963f, 3.0707963f},
        {"a quarter turn back", 1.0f, 1.0f, -0.5f, 0.0f, 0.0f, 40, 80, 60, -0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        VfbtRig r;
        r.tick();
        r.vec(vfbt_p::kAnglesStart, {0, c.y0, c.z0, 0});
        r.vec(vfbt_p::kAnglesEnd, {0, c.y1, c.z1, 0});
        r.put(vfbt_p::kProgress, c.t);
        r.put_u32(vfbt_p::kDelay, 5);
        EXPECT_EQ(vuduza_flyby_step(r.ctx, kVfbtRow), c.t) << c.what;
        const std::array<float, 8> cam = r.camera();
        EXPECT_EQ(vfbt_bits(cam[0]), 1u) << c.what;
        EXPECT_FLOAT_EQ(cam[1], c.x) << c.what;
        EXPECT_FLOAT_EQ(cam[2], c.y) << c.what;
        EXPECT_FLOAT_EQ(cam[3], c.z) << c.what;
        EXPECT_EQ(vfbt_bits(cam[4]), 1u) << c.what;
        EXPECT_EQ(cam[5], 0.0f) << c.what;
        EXPECT_NEAR(cam[6], c.a1, 1e-6f) << c.what;
        EXPECT_NEAR(cam[7], c.a2, 1e-6f) << c.what;
        EXPECT_GE(cam[6], -3.1415927f) << c.what;
        EXPECT_LT(cam[6], 3.1415927f) << c.what;
    }
    // A NaN end angle loses pi twice and stays NaN; the other angle is kept.
    VfbtRig r;
    r.tick();
    r.vec(vfbt_p::kAnglesEnd, {0, nan, 2.0f, 0});
    r.put(vfbt_p::kProgress, 0.5f);
    r.put_u32(vfbt_p::kDelay, 5);
    (void)vuduza_flyby_step(r.ctx, kVfbtRow);
    EXPECT_TRUE(std::isnan(r.camera()[6]));
    EXPECT_FLOAT_EQ(r.camera()[7], 1.5f);
}

// The progress follows the braking seek: it never passes 1, the speed never
// passes the limit, and the move ends on the tick the progress lands on 1.
TEST(VuduzaFlyby, MoveWithoutHelpEndsAtProgressOneAndFadesBack) {
    VfbtRig r;
    r.put(vfbt_p::kSpeedLimit, 0.02f);
    r.put(vfbt_p::kAccel, 0.001f);
    r.take_camera();
    int ticks = 0;
    float last = 0.0f;
    while (r.fb().state == vfbt_s::kMove && ticks < 1000) {
        r.tick();
        ++ticks;
        const float p = r.word(vfbt_p::kProgress);
        ASSERT_GE(p, last);
        ASSERT_LE(p, 1.0f);
        ASSERT_LE(r.word(vfbt_p::kSpeed), 0.02f * 1.0001f);
        last = p;
    }
    EXPECT_GT(ticks, 50);
    EXPECT_LT(ticks, 1000);
    EXPECT_EQ(r.word(vfbt_p::kProgress), 1.0f);
    ASSERT_EQ(r.fb().state, vfbt_s::kFadeIn);
    EXPECT_EQ(r.game().camera_hold, 0);
    // The camera at the end, then the release: no kind-6 request of its own.
    EXPECT_EQ(r.camera()[1], 40.0f);
    EXPECT_EQ(r.count(scene_kind::kPlacement), 0u);
    const SceneRequest& end = r.game().scene_requests.back();
    EXPECT_EQ(end.code, scene_kind::kLevel);
    EXPECT_EQ(end.word, 2u);
    EXPECT_EQ(end.argument, 18u);
    EXPECT_EQ(r.placements(), std::vector<uint32_t>{0u});
    EXPECT_EQ(r.game().hero_snapshot_cache->second.pose_position[1], vfbt_h::w(110));
    // The screen cleared long ago: the fade back is over at once.
    EXPECT_EQ(r.fade_level(), 0.0f);
    r.tick();
    EXPECT_EQ(r.fb().state, vfbt_s::kIdle);
    EXPECT_TRUE(r.game().scene_requests.empty());
}

// From 1 the steps of a fifteenth leave 4.5e-8 after the fifteenth, more
// than a step from nothing: the sixteenth lands on 0 and idles.
TEST(VuduzaFlyby, FadeBackDropsAFifteenthATickAndIdlesOnTheTickItReachesZero) {
    VfbtRig r;
    r.tick();
    r.fb().state = vfbt_s::kFadeIn;
    r.put(vfbt_p::kFade, 1.0f);
    float model = 1.0f;
    for (int k = 1; k <= 15; ++k) {
        r.tick();
        model -= kVfbtStep;
        ASSERT_EQ(r.word(vfbt_p::kFade), model) << k;
        EXPECT_EQ(r.fade_level(), model) << k;
        EXPECT_EQ(r.fb().state, vfbt_s::kFadeIn) << k;
    }
    EXPECT_GT(model, 0.0f);
    EXPECT_LT(model, 1e-7f);
    r.tick();
    EXPECT_EQ(r.word(vfbt_p::kFade), 0.0f);
    EXPECT_EQ(r.fade_level(), 0.0f);
    EXPECT_EQ(r.fb().state, vfbt_s::kIdle);
    EXPECT_EQ(r.game().hud_asks.hidden.mode, 0u) << "the fade back leaves the HUD alone";
    // Not above 0 (a NaN included): idle at once, the fade level untouched.
    for (float fade : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        r.fb().state = vfbt_s::kFadeIn;
        r.put(vfbt_p::kFade, fade);
        r.game().fade_level = vfbt_h::w(0.25f);
        r.tick();
        EXPECT_EQ(r.fb().state, vfbt_s::kIdle) << fade;
        EXPECT_EQ(r.fade_level(), 0.25f) << fade;
    }
}

// A hero who leaves his hold during a move is put back on the next tick;
// while he is held no placement is made.
TEST(VuduzaFlyby, HeroLeavingTheHoldIsPutBackNextTick) {
    for (uint8_t state : {vfbt_s::kMove, vfbt_s::kMoveWithHelp}) {
        VfbtRig r;
        r.put_u32(vfbt_p::kWithHelp, state == vfbt_s::kMoveWithHelp ? 1 : 0);
        r.take_camera();
        ASSERT_EQ(r.fb().state, state);
        r.tick();
        EXPECT_TRUE(r.placements().empty()) << int{state};
        EXPECT_EQ(r.count(scene_kind::kPlacement), 0u);
        const float fade = r.word(vfbt_p::kFade);
        r.ctx.hero.state = 3;
        r.tick();
        EXPECT_EQ(r.placements(), std::vector<uint32_t>{kVuduzaFlybyHeldHero}) << int{state};
        EXPECT_EQ(r.count(scene_kind::kPlacement), 1u) << int{state};
        EXPECT_EQ(r.fb().state, state);
        if (state == vfbt_s::kMoveWithHelp) {
            EXPECT_EQ(r.word(vfbt_p::kFade), fade) << "no fade while he is put back";
        }
        r.ctx.hero.state = kVuduzaFlybyHeldHero;
        r.tick();
        EXPECT_TRUE(r.placements().empty()) << int{state};
    }
}

TEST(VuduzaFlyby, HelpMessageIsQueuedOnlyWhenTheHelpIsFreeAndTheLevelHasATable) {
    struct Case {
        const char* what;
        uint8_t open, busy;
        int32_t current, second;
        std::vector<uint16_t> table;
        bool queued;
    };
    const std::vector<uint16_t> table{3000, 0, 3001, 0, 18000, 0};
    const Case cases[] = {
        {"free", 0, 0, -1, -1, table, true},
        {"a message shown", 1, 0, -1, -1, table, false},
        {"a message pending", 0, 0, 3000, -1, table, false},
        {"the second byte set", 0, 1, -1, -1, table, false},
        {"a second message", 0, 0, -1, 3001, table, false},
        {"no help table", 0, 0, -1, -1, {}, false},
        {"a table whose first id is -1", 0, 0, -1, -1, {0xFFFF, 0, 18000, 0}, false},
        {"a table without 18000", 0, 0, -1, -1, {3000, 0}, true},
    };
    for (const Case& c : cases) {
        VfbtRig r;
        r.put_u32(vfbt_p::kWithHelp, 1);
        HelpState& h = r.game().help_state;
        h.open = c.open;
        h.busy = c.busy;
        h.reset_word = c.current;
        h.second_word = c.second;
        h.pending_index = 7;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(c.table);
        r.take_camera();
        EXPECT_EQ(r.fb().state, vfbt_s::kMoveWithHelp) << c.what;
        EXPECT_EQ(h.reset_word, c.queued ? kVuduzaFlybyHelpText : c.current) << c.what;
        EXPECT_EQ(h.pending_index, c.queued ? kVuduzaFlybyHelpTag : 7u) << c.what;
        const bool in_queue = h.queue.count == 1 && h.queue.entries[0] == 2;
        EXPECT_EQ(in_queue, c.queued && c.table.size() == 6) << c.what;
    }
    // A help word other than 1 is a move without help.
    VfbtRig r;
    r.put_u32(vfbt_p::kWithHelp, 2);
    r.take_camera();
    EXPECT_EQ(r.fb().state, vfbt_s::kMove);
    EXPECT_EQ(r.game().help_state.reset_word, -1);
}

// With help the move fades in while the progress is at most 0.2 or the
// message is up; after that it fades out, then ends with progress 1.
TEST(VuduzaFlyby, MoveWithHelpWaitsForTheMessageThenFadesOutAndEnds) {
    VfbtRig r;
    r.put_u32(vfbt_p::kWithHelp, 1);
    r.put(vfbt_p::kSpeedLimit, 0.01f);
    r.put(vfbt_p::kAccel, 0.01f);
    r.game().help_state.open = 1;  // another message is showing
    r.take_camera();
    ASSERT_EQ(r.fb().state, vfbt_s::kMoveWithHelp);
    EXPECT_EQ(r.game().help_state.reset_word, -1) << "none queued over another";
    // The fade in runs; the HUD is not hidden in this state.
    const uint64_t hidden_at = r.game().hud_asks.hidden.frame;
    for (int k = 0; k < 40; ++k) r.tick();
    EXPECT_GT(r.word(vfbt_p::kProgress), 0.2f);
    EXPECT_EQ(r.word(vfbt_p::kFade), 0.0f);
    EXPECT_EQ(r.fade_level(), 0.0f);
    EXPECT_EQ(r.game().hud_asks.hidden.frame, hidden_at);
    EXPECT_EQ(r.fb().state, vfbt_s::kMoveWithHelp) << "the message is still up";
    // A pending message keeps it waiting too.
    r.game().help_state.open = 0;
    r.game().help_state.reset_word = 3000;
    r.tick();
    EXPECT_EQ(r.word(vfbt_p::kFade), 0.0f);
    r.game().help_state.reset_word = -1;
    const float p = r.word(vfbt_p::kProgress);
    ASSERT_LT(p, 0.9f);
    float model = 0.0f;
    for (int k = 1; k <= 14; ++k) {
        r.tick();
        model += kVfbtStep;
        ASSERT_EQ(r.word(vfbt_p::kFade), model) << k;
        EXPECT_EQ(r.fade_level(), model) << k;
        EXPECT_EQ(r.fb().state, vfbt_s::kMoveWithHelp) << k;
    }
    r.tick();
    EXPECT_EQ(r.fade_level(), 1.0f);
    EXPECT_EQ(r.word(vfbt_p::kProgress), 1.0f) << "set at the end";
    ASSERT_EQ(r.fb().state, vfbt_s::kFadeIn);
    EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kLevel);
    EXPECT_EQ(r.game().scene_requests.back().word, 3u);
    EXPECT_EQ(r.game().camera_hold, 0);
    EXPECT_EQ(r.placements(), std::vector<uint32_t>{0u});
    for (int k = 0; k < 15; ++k) r.tick();
    EXPECT_EQ(r.fb().state, vfbt_s::kFadeIn);
    r.tick();
    EXPECT_EQ(r.fb().state, vfbt_s::kIdle);
    EXPECT_EQ(r.fade_level(), 0.0f);
}

// At progress 0.2 exactly it still waits; at progress 1 it ends even with
// the message up.
TEST(VuduzaFlyby, MoveWithHelpBoundsOfItsWait) {
    struct Case {
        const char* what;
        float progress;
        uint8_t open;
        bool waits;
    };
    const Case cases[] = {
        {"0.2, nothing up", 0.2f, 0, true},
        {"just past 0.2", 0.20000002f, 0, false},
        {"past 0.2, message up", 0.5f, 1, true},
        {"at 1, message up", 1.0f, 1, false},
    };
    for (const Case& c : cases) {
        VfbtRig r;
        r.tick();
        r.fb().state = vfbt_s::kMoveWithHelp;
        r.put(vfbt_p::kFade, 0.5f);
        r.put(vfbt_p::kProgress, c.progress);
        r.put_u32(vfbt_p::kDelay, 5);
        r.game().help_state.open = c.open;
        r.tick();
        EXPECT_EQ(r.word(vfbt_p::kFade), c.waits ? 0.5f - kVfbtStep : 0.5f + kVfbtStep) << c.what;
        EXPECT_EQ(r.fade_level(), r.word(vfbt_p::kFade)) << c.what;
    }
}

TEST(VuduzaFlyby, ReleaseWithFullOverrideSlotsPlacesNoOverride) {
    VfbtRig r;
    r.take_camera();
    r.tick();
    HeroSnapshot& s = hero_snapshot_refresh(r.ctx);
    for (HeroOverride& o : s.overrides) {
        o.kind = 9;
        o.word_arg = 77;
    }
    vuduza_flyby_finish(r.ctx, kVfbtRow, 2);
    for (const HeroOverride& o : r.game().hero_snapshot_cache->second.overrides) EXPECT_EQ(o.kind, 9);
    EXPECT_EQ(r.fb().state, vfbt_s::kFadeIn);
    EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kLevel);
}

// ---- Headless ----------------------------------------------------------------------

// Two fly-bys at rows 1 and 2: the first without help, started at tick 20
// and again at tick 500 (its progress still 1: the move ends at once); the
// second with help, a delay of 30 and a slow move, started at tick 200, its
// message gone at tick 320, half way. The hero leaves his hold at ticks
// 60 and 260 and is back in it the tick after each placement.
struct VfbtRun {
    VfbtRig r;
    VfbtRun() {
        MobyRecord& o = r.moby(kVfbtOther);
        o = r.fb();
        const auto put = [&](uint64_t at, const vfbt_h::Vec4& v) { vfbt_h::set_pvar_vec(r.ctx.table, kVfbtOther, at, v); };
        put(vfbt_p::kCamStart, {-5, 3, 12, 0});
        put(vfbt_p::kCamEnd, {30, -40, 25, 0});
        put(vfbt_p::kAnglesStart, {0, 2.8f, -3.0f, 0});
        put(vfbt_p::kAnglesEnd, {0, -2.9f, 3.1f, 0});
        put(vfbt_p::kHoldPoint, {90, 95, 8, -0.5f});
        pvar_write_u32(r.ctx.table, kVfbtOther, vfbt_p::kWithHelp, 1);
        pvar_write_u32(r.ctx.table, kVfbtOther, vfbt_p::kDelay, 30);
        vfbt_h::set_pvar_f32(r.ctx.table, kVfbtOther, vfbt_p::kSpeedLimit, 0.004f);
        r.ctx.hero.state = 0;
    }
    void tick(uint64_t t) {
        if (t == 20 || t == 500) r.moby(kVfbtRow).state = vfbt_s::kFadeOut;
        if (t == 200) r.moby(kVfbtOther).state = vfbt_s::kFadeOut;
        if (t == 320) r.game().help_state.reset_word = -1;
        if (t == 60 || t == 260) r.ctx.hero.state = 0;
        r.ctx.frame = t + 1;
        r.game().scene_requests.clear();
        unit_routines()[kVfbtRegistryRow](r.ctx, kVfbtRow);
        unit_routines()[kVfbtRegistryRow](r.ctx, kVfbtOther);
        if (!r.placements().empty()) r.ctx.hero.state = r.placements().back();
    }
};

void vfbt_digest(Digest& d, const std::unique_ptr<VfbtRun>& run) {
    const GameState& g = run->r.level.game();
    for (uint64_t row : {kVfbtRow, kVfbtOther}) {
        const MobyRecord& m = run->r.ctx.table[row];
        d.add(m.state, m.activation_distance, m.pvars);
    }
    for (const SceneRequest& s : g.scene_requests) {
        d.add(s.code, s.word, s.argument, s.extra, s.body.index());
        if (const auto* p = std::get_if<ScenePoints>(&s.body))
            d.add(p->sub_kind, p->value, p->point[0].bits, p->point[1].bits, p->point[2].bits, p->second[0].bits,
                  p->second[1].bits, p->second[2].bits, p->word);
        if (const auto* p = std::get_if<SceneRecordPair>(&s.body)) d.add(p->records);
    }
    d.add(g.fade_level.bits, g.camera_hold, g.hud_asks.hidden.mode, g.hud_asks.hidden.frame);
    d.add(g.help_state.reset_word, g.help_state.pending_index, g.help_state.queue.count);
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        d.add(g.hero_snapshot_cache->first);
        for (const Ps2Float& x : s.pose_position) d.add(x.bits);
        for (const Ps2Float& x : s.pose_heading) d.add(x.bits);
        for (const HeroOverride& o : s.overrides) d.add(o.kind, o.word_arg);
    }
    const Ps2Vec& v = run->r.ctx.view_position;
    d.add(v.x.bits, v.y.bits, v.z.bits, v.w.bits, run->r.ctx.hero.state, run->r.ctx.seed);
}

const test::GoldenDigests kVfbtGoldens[] = {
    {"VuduzaFlyby", 900, 0x594a4a248a467cfb,
     {0x81047ddd16e3e3f7, 0x4236e2257c8ff496, 0xfffb5c8efa6b3417, 0xfffb5c8efa6b3417, 0xeaf1af32c2caa6d4,
      0x78b097e58d6114fc, 0x0c8c5e1d38cc02ee, 0x0c8c5e1d38cc02ee, 0x0c8c5e1d38cc02ee, 0xecafca3f09937eb9,
      0xecafca3f09937eb9, 0xecafca3f09937eb9, 0xecafca3f09937eb9, 0xecafca3f09937eb9, 0xecafca3f09937eb9,
      0xecafca3f09937eb9}},
};

TEST(VuduzaFlybyHeadless, FlybysWithAndWithoutHelpRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VfbtRun>(); };
    const auto tick = [](std::unique_ptr<VfbtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vfbt_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vfbt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVfbtGoldens, "VuduzaFlyby", digests));
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
