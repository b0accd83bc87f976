#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Now and then class code would leave a snapshot with overrides; here the
// test leaves one before the tick, where the moby run keeps it.
void leave_snapshots(TickLevel& l, uint64_t t) {
    if (t % 20 != 7) return;
    HeroSnapshot s;
    s.overrides[0].kind = 9;
    s.overrides[0].word_arg = 3;
    s.overrides[1].kind = 4;
    s.overrides[1].word_arg = static_cast<uint32_t>(t);
    s.overrides[2].kind = 3;
    s.closing_short = static_cast<uint16_t>(t);
    l.game().hero_snapshot_cache = std::pair{t, s};
}

auto build_tick_level = [] {
    auto l = TickLevel::make(120);
    l->before_tick = leave_snapshots;
    return l;
};
auto run_tick = [](std::unique_ptr<TickLevel>& l, uint64_t) { l->tick(); };

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kTickHeadlessGoldens[] = {
    {"TickHeadless.DigestsAreStableOverTwoRuns", 300, 0x9f343136d646e2da,
     {0xd1fe7426c2594725, 0x14e191313a2eaac4, 0xc76b789591b15ddd, 0x67e7fcaf0cd90440, 0x883688f7e13acc51,
      0x9c2a9f0561615553}},
};

TEST(TickHeadless, DigestsAreStableOverTwoRuns) {
    const auto pinned = run_headless(build_tick_level, run_tick, 300);
    EXPECT_TRUE(same_digests(pinned, run_headless(build_tick_level, run_tick, 300)));
    EXPECT_TRUE(test::matches_golden(kTickHeadlessGoldens, "TickHeadless.DigestsAreStableOverTwoRuns", pinned));
    // The runs do change the level as they go.
    const auto digests = run_headless(build_tick_level, run_tick, 60);
    EXPECT_NE(digests[0], digests[59]);
}

TEST(TickHeadless, TheHeroSeesTheMobysThroughTheView) {
    auto l = build_tick_level();
    l->tick();
    ASSERT_EQ(l->readings.size(), 1u);
    const ViewReading& r = l->readings[0];
    ASSERT_TRUE(r.platform.has_value());
    EXPECT_EQ(r.platform->trigger.displacement[0], f(0.25f));
    EXPECT_EQ(r.platform->trigger.word, 7u);
    EXPECT_TRUE(r.platform_is_trigger_row);
    EXPECT_EQ(r.target_word, 6);
    EXPECT_EQ(r.special, 1u);
    EXPECT_TRUE(r.held);
    EXPECT_EQ(r.held_slot, tick_rows::kPlatform);
    EXPECT_EQ(r.path_points, 2u);
    ASSERT_TRUE(r.reference.has_value());
    EXPECT_EQ(r.reference->class_id, 520);
    // Targets: of the rows with flag 0x1000 near the camera, those with a
    // target header (the plain ones have none).
    EXPECT_EQ(r.targets, 1u);
}

TEST(TickHeadless, TheHeroSeesTheLevelListsThroughTheView) {
    auto l = build_tick_level();
    // The special moby is a dormant swing target with a rope; the held
    // platform names path 1 as its course and group 5 as its gates.
    MobyRecord& special = l->play().tick.mobys.records[tick_rows::kSpecial];
    special.flags |= 1;
    for (size_t i = 0; i < 4; ++i) special.pvars[12 + i] = static_cast<uint8_t>(f(2.5f).bits >> (8 * i));
    std::vector<uint8_t>& held = l->play().tick.mobys.records[tick_rows::kPlatform].pvars;
    for (size_t i = 0; i < 4; ++i) {
        held[8 * 4 + i] = i == 0 ? 1 : 0;     // word 8: path 1
        held[9 * 4 + i] = 0xFF;               // word 9: no respawn path
        held[17 * 4 + i] = i == 0 ? 5 : 0;    // word 17: group 5
        held[18 * 4 + i] = 0xFF;              // words 18, 19: none
        held[19 * 4 + i] = 0xFF;
    }
    l->tick();
    ASSERT_EQ(l->readings.size(), 1u);
    const ViewReading& r = l->readings[0];
    ASSERT_EQ(r.swing_targets.size(), 1u);
    EXPECT_EQ(r.swing_targets[0].handle, tick_rows::kSpecial);
    EXPECT_EQ(r.swing_targets[0].kind, 2u);
    EXPECT_EQ(r.swing_targets[0].rest_length, f(2.5f));
    EXPECT_EQ(r.swing_targets[0].point[0], special.position.x);
    // Every path of the level, the empty first one too.
    EXPECT_EQ(r.grind_paths, l->game().path_table);
    ASSERT_TRUE(r.track.has_value());
    EXPECT_EQ(r.track->points, l->game().path_table[1]);
    EXPECT_TRUE(r.track->respawn_points.empty());
    ASSERT_TRUE(r.track->mobys[0].has_value());
    ASSERT_EQ(r.track->mobys[0]->size(), l->game().groups.groups[5]->size());
    EXPECT_EQ(r.track->mobys[0]->front().handle, l->game().groups.groups[5]->front());
    EXPECT_FALSE(r.track->mobys[1].has_value());
    EXPECT_FALSE(r.track->mobys[2].has_value());

    // Without a held moby there is no track.
    l->play().tick.hero.held_flag = 0;
    l->tick();
    EXPECT_FALSE(l->readings[1].track.has_value());
    EXPECT_EQ(l->readings[1].grind_paths, l->game().path_table);
}

TEST(TickHeadless, CameraStageWithTheRealServices) {
    auto l = build_tick_level();
    for (int i = 0; i < 12; ++i) l->tick();
    const FollowCamera& c = l->play().tick.camera;
    // Group 5 is watched by the first camera, row 3 by the second.
    EXPECT_TRUE(c.watch_groups.contains(5));
    EXPECT_TRUE(c.watch_positions.contains(tick_rows::kSpecial));
    EXPECT_TRUE(c.focus_groups.contains(tick_rows::kFocus));
    EXPECT_TRUE(c.focus_points.contains(7));
    ASSERT_TRUE(c.ride.has_value());
    EXPECT_EQ(c.ride->group, 2);
    EXPECT_EQ(c.target_rows, std::vector<uint64_t>{tick_rows::kTarget});
    // The camera's spawn request of tick 10 took a free slot.
    ASSERT_TRUE(c.spawn_result.first);
    EXPECT_EQ(l->play().tick.mobys.records[c.spawn_result.second].class_id, 1007);
    // The hit of tick 5 went into the damage ring on the target row.
    EXPECT_NE(l->play().tick.mobys.records[tick_rows::kTarget].damage_slot, 255);
}

TEST(TickHeadless, OverridesActInTheSameTick) {
    auto l = build_tick_level();
    for (int i = 0; i < 8; ++i) l->tick();
    const HeroRecord& h = l->play().tick.hero;
    EXPECT_EQ(h.slot_counter, 3);
    EXPECT_EQ(h.launch.word, 7u);
    EXPECT_EQ(h.position_invalid, 1);
    EXPECT_EQ(h.snapshot_short, 7);
    EXPECT_EQ(h.checkpoint.events.size(), 1u);
    EXPECT_FALSE(l->game().hero_snapshot_cache.has_value());  // taken by the tick
}

// Scene commands left by class code reach the follow camera through the
// tick's first camera-command take, two commands each, and go to the
// scene history.
TEST(TickHeadless, PendingSceneCommandsReachTheFollowCamera) {
    auto l = TickLevel::make(120);
    SceneCommand odd;
    odd.kind = 1;
    odd.point = {f(1), f(2), f(3)};
    SceneCommand even;
    even.kind = 4;
    even.value = 9;
    l->game().scene_queue = {odd, even};
    l->tick();
    size_t applied = 0;
    for (const std::string& c : l->log.calls())
        if (c.starts_with("camera.apply(") && c.find("5770") != std::string::npos) ++applied;
    EXPECT_EQ(applied, 1u);
    EXPECT_TRUE(l->game().scene_queue.empty());
    EXPECT_EQ(l->game().scene_history, (std::deque<SceneCommand>{odd, even}));
}

}  // namespace
}  // namespace qz::game::test
