// 10,000 headless ticks with class code leaving its events and requests in
// the game state every tick (an item handed over, a progress event, a
// request by kind, as the prize units, the metal detector and the ship do):
// every list of the game state stays as short as it was in the first
// thousand ticks, and each tick's own entries are still there when the tick
// has run, for the readers after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

// Every list, queue, set and map of the game state, by name: its length.
std::vector<std::pair<std::string, size_t>> game_state_lists(const GameState& g) {
    return {{"owned_items", g.owned_items.size()},
            {"level_bytes", g.level_bytes.size()},
            {"gold_weapon_flags", g.gold_weapon_flags.size()},
            {"interaction_values", g.interaction_values.size()},
            {"planet_flags", g.planet_flags.size()},
            {"gold_bolt_flags", g.gold_bolt_flags.size()},
            {"gold_weapons_at_entry", g.gold_weapons_at_entry.size()},
            {"level_flags16", g.level_flags16.size()},
            {"story_flags", g.story_flags.size()},
            {"item_texts", g.item_texts.size()},
            {"item_events", g.item_events.size()},
            {"progress_events", g.progress_events.size()},
            {"flagged_classes", g.flagged_classes.size()},
            {"cinematic_seen", g.cinematic_seen.size()},
            {"kind_requests", g.kind_requests.size()},
            {"dispenser_takes", g.dispenser_takes.size()},
            {"change_log", g.change_log.size()},
            {"message_text", g.message_text.size()},
            {"message_requests", g.message_requests.size()},
            {"interaction_slots", g.interaction_slots.size()},
            {"scene_requests", g.scene_requests.size()},
            {"flow_requests", g.flow_requests.size()},
            {"request_history", g.request_history.size()},
            {"scene_queue", g.scene_queue.size()},
            {"scene_history", g.scene_history.size()},
            {"moby_events", g.moby_events.size()},
            {"sound_requests", g.sound_requests.size()},
            {"destroyed_ids", g.destroyed_ids.size()},
            {"respawn_ids", g.respawn_ids.size()},
            {"active_ids", g.active_ids.size()},
            {"pending_respawn_ids", g.pending_respawn_ids.size()},
            {"destroyed_by_level", g.destroyed_by_level.size()},
            {"path_table", g.path_table.size()},
            {"splines", g.splines.size()},
            {"class_anim_slots", g.class_anim_slots.size()},
            {"camera_overrides", g.camera_overrides.size()},
            {"flagged_mobys", g.flagged_mobys.size()},
            {"streak_quads", g.streak_quads.size()},
            {"static_quads", g.static_quads.size()},
            {"frame_requests", g.frame_requests.size()},
            {"camera_requests", g.camera_requests.size()},
            {"moby_commands", g.moby_commands.size()},
            {"shared_angles", g.shared_angles.size()},
            {"class_spheres", g.class_spheres.size()},
            {"named_counters", g.named_counters.size()},
            {"class_joints", g.class_joints.size()},
            {"gait_table", g.gait_table.size()},
            {"class_map_c", g.class_map_c.size()},
            {"actor_marks", g.actor_marks.size()},
            {"console_globals", g.console_globals.size()},
            {"marker_buffer", g.marker_buffer.size()},
            {"unit_flags", g.unit_flags.size()},
            {"capture_kinds", g.capture_kinds.size()},
            {"shake_requests", g.shake_requests.size()},
            {"target_profiles", g.target_profiles.size()},
            {"path_enemy_list", g.path_enemy_list.size()},
            {"shared_data", g.shared_data.size()},
            {"moby_values", g.moby_values.size()},
            {"view_events", g.view_events.size()}};
}

TEST(TickLists, TenThousandTicksOfClassEventsKeepEveryGameStateListBounded) {
    constexpr uint64_t kTicks = 10'000, kEarly = 1'000;
    auto level = TickLevel::make(120);
    // Class code in the moby run: the run's own work, then one item event,
    // one progress event and one request by kind a tick.
    const auto run = level->hooks.moby_frame_hook;
    uint64_t last_frame = 0;
    level->hooks.moby_frame_hook = [&run, &last_frame](MobyArray& table, Play& play, uint32_t& seed,
                                                       const CameraOutput& view, const CollisionWorld& w,
                                                       uint64_t frame) {
        run(table, play, seed, view, w, frame);
        last_frame = frame;
        play.game.item_events.push_back({257, frame, 3});
        play.game.progress_events.push_back({11, 2, frame});
        play.game.kind_requests.push_back(3);
    };
    std::vector<std::pair<std::string, size_t>> early_most = game_state_lists(level->game());
    for (uint64_t t = 0; t < kTicks; ++t) {
        level->tick();
        const GameState& g = level->game();
        if (t < kEarly) {
            const auto now = game_state_lists(g);
            for (size_t i = 0; i < now.size(); ++i)
                early_most[i].second = std::max(early_most[i].second, now[i].second);
        }
        // This tick's entries are there after it, and only this tick's.
        ASSERT_EQ(g.item_events.size(), 1u) << "tick " << t;
        ASSERT_EQ(g.item_events[0].item, last_frame) << "tick " << t;
        ASSERT_EQ(g.progress_events.size(), 1u) << "tick " << t;
        ASSERT_EQ(g.kind_requests.size(), 1u) << "tick " << t;
    }
    const auto end = game_state_lists(level->game());
    for (size_t i = 0; i < end.size(); ++i)
        EXPECT_LE(end[i].second, early_most[i].second) << end[i].first << " grows with the ticks";
}

}  // namespace
}  // namespace qz::game::test
