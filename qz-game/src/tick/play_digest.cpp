/*
 * Feeds the play state into a digest, field by field, through overloads of digest_fields that call
 * one another by way of Digest::add. The order of the fields, their types and the tag bytes make
 * up the recorded form, so moving, adding or dropping one changes the digest of an unchanged
 * state. Blocks that enter only under a condition begin with their own tag byte: 1 to 3 for the
 * tick block, 4 to 6 for the camera.
 */
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

void digest_fields(Digest& d, const CameraOverride& o);
void digest_fields(Digest& d, const MobyCommand& c);
void digest_fields(Digest& d, const CameraParam& p) { d.add(p.value, p.word); }
void digest_fields(Digest& d, const ForcedState& f) { d.add(f.state, f.flag); }

template <class A, class B>
void digest_fields(Digest& d, const std::pair<A, B>& p) {
    d.add(p.first, p.second);
}
template <class T>
void digest_fields(Digest& d, const std::optional<T>& o) {
    // The presence flag goes in before the value, so an absent value and a present zero feed
    // different data.
    d.add(o.has_value());
    if (o) d.add(*o);
}
void digest_fields(Digest& d, const CameraGroupPosition& p) { d.add(p.row, p.position, p.class_id); }
void digest_fields(Digest& d, const CameraRide& r) { d.add(r.members, r.position, r.group); }
void digest_fields(Digest& d, const CameraRecordPart& p) { d.add(p.tag, p.bytes); }
void digest_fields(Digest& d, const CameraRequest& r) { d.add(r.first, r.first_flag, r.second, r.second_flag); }
void digest_fields(Digest& d, const CameraRequestBlock& b) {
    d.add(b.request, b.countdown_flag, b.countdown, b.fade_flag, b.fade, b.camera_word, b.hud_flag, b.hud,
          b.scene_flag, b.scene);
}
void digest_fields(Digest& d, const CameraSpawnRequest& s) { d.add(s.tag, s.position, s.row); }

void digest_fields(Digest& d, const FollowCamera& c) {
    d.add(c.view.eye, c.view.second, c.view.rows, c.params, c.fade_pair, c.target_rows, c.watched_tag, c.watched_row,
          c.cut_word, c.hold, c.hold_mode, c.hit_flag, c.hit_row, c.hit_vector);
    // Only the number of level cameras enters here, not their contents.
    d.add(c.level_cameras.size(), c.watch_positions, c.watch_groups, c.focus_points, c.focus_groups, c.ride,
          c.requests, c.spawn, c.spawn_result);
    const FollowCameraLife& l = c.life;
    // The two camera pointers enter as set or not set, since their addresses may differ from run
    // to run for the same state.
    d.add(c.level_camera_handle != nullptr, c.level_camera_extra != nullptr, c.level_camera_values, l.mode,
          l.path_points, l.path_targets, l.path_rows, l.path_marks, l.path_links, l.path_state, l.blend_values,
          l.counters, l.handles, l.words, l.flag);
    // The class and swing cameras enter once one of them has run, so that
    // digests recorded before them stay valid.
    if (c.class_id != 0 || c.class_active != 0)
        d.add(uint8_t{4}, c.class_id, c.class_active, c.class_exit, c.class_row, c.class_extra, c.class_pose.rows,
              c.class_pose.position, c.class_state, c.level_camera_row, c.pending_class.flag,
              c.pending_class.class_id);
    // The test is on the swing's started word, not on swing_active, so the block can still enter
    // while the swing camera is inactive.
    if (c.swing.started != 0)
        d.add(uint8_t{5}, c.swing_active, c.swing_exit, c.swing_blocked, c.swing_pose.rows, c.swing_pose.position,
              c.swing, c.swing_look_height, c.swing_distance, c.swing_height, c.swing_targets);
    // The swing override's heading, once an override command set it.
    if (c.swing_heading_override != 0) d.add(uint8_t{6}, c.swing_heading_override, c.swing_override_heading);
}

void digest_fields(Digest& d, const TickState& t) {
    // Of the item model only its presence is recorded. The camera settings and the cheat list are
    // not part of this digest at all.
    d.add(t.hero, t.camera, t.mobys, t.forced_states, t.item_model.has_value(), t.options.cheat_progress,
          t.options.mirror, t.options.cheats_enabled, t.options.cheat_flag);
    const PadState& p = t.pad;
    d.add(p.sticks, p.pressures, p.pressed_history, p.game_sticks, p.buttons, p.pressed, p.released, p.previous,
          p.raw, p.frames_seen, p.ring_pos);
    // A null shared table enters as an empty one, so the two digest alike. The constant 2 enters
    // on every call and is part of the recorded form.
    d.add(t.cheat_event.value, t.cheat_event.kind, t.shared_records ? *t.shared_records : std::vector<SharedRecord>{},
          t.hero_row, t.frame, uint64_t{2}, t.items.requested, t.items.selected, t.seed, t.level_value,
          t.fade_countdown, t.travel_hold);
    // The level tables enter only when they hold something, so that digests
    // recorded before them stay valid.
    if (t.level_tables.shapes) d.add(uint8_t{1});
    if (t.items.previous != 0 || t.items.wrench_drawn != 0 || t.items.drone_launch != 0)
        d.add(uint8_t{3}, t.items.previous, t.items.wrench_drawn, t.items.drone_launch);
    if (const auto& items = t.level_tables.item_classes) {
        // Each list's length goes in before its entries, which fixes where the first ends and the
        // second begins. Without it, one pair (5, 6) and an empty second list could feed the same
        // values as no pairs and a second list of 5, 6.
        d.add(uint8_t{2}, items->entries.size());
        for (const auto& [item, cls] : items->entries) d.add(item, cls);
        d.add(items->second_list.size());
        for (const auto& e : items->second_list) d.add(e);
    }
}

void digest_fields(Digest& d, const Play& play) { d.add(play.tick, play.game); }

}  // namespace qz::game
