/*
 * Feeds the draw, frame and travel records into a Digest field by field, so that two of them can
 * be compared through their digests. Shared poses and scenes enter only as present or absent,
 * because their addresses differ between runs; a change inside one does not show here. The fields
 * are listed by hand, so a new one goes unnoticed until it is added.
 */
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// Covers the same fields as the struct's defaulted comparison.
void digest_fields(Digest& d, const SpaceActorDraw& a) {
    d.add(a.slot_state, a.moby, a.ship_fade_on, a.ship_fade, a.has_tint, a.tint, a.actor, a.chunk, a.class_id, a.blend,
          a.position, a.heading, a.flight, a.flight_key, a.trail, a.key_a, a.key_b);
}

void digest_fields(Digest& d, const SpaceTravelFrame& f) {
    // Counts go in before the elements, so that the end of one variable list cannot be mistaken
    // for the start of the next.
    d.add(f.actor_draws, static_cast<uint64_t>(f.requests.size()));
    for (const SpaceRequest& r : f.requests) d.add(r.kind, r.value);
    d.add(static_cast<uint64_t>(f.actor_poses.size()));
    for (const ActorPoseOut& p : f.actor_poses) d.add(p.moby, p.pose != nullptr);
    const FlightView& v = f.flight;
    d.add(v.state, v.ship_class, v.variant, v.drift, v.planet_shown, v.variant_weight, v.fov_tangent, v.brightness,
          v.destination_planet, v.ship_shown);
    // The joint rows and planet corners have fixed sizes and need no count.
    for (const Ps2Vec& row : v.ship_joint) d.add(row);
    for (const auto& corner : v.planet_corners) d.add(corner[0], corner[1], corner[2]);
    d.add(f.outcome, f.destination_level, f.camera, f.fade, f.glow, f.echo);
}

void digest_fields(Digest& d, const SpaceTravel& s) {
    d.add(s.hero_prop_present, s.hero_prop, s.hero_copy_present, s.hero_copy, s.escort_present, s.escort);
    d.add(static_cast<uint64_t>(s.path.size()));
    for (const FlyAwayPoint& p : s.path) d.add(p.x, p.y, p.z, p.bank);
    d.add(s.ship_start_position, s.ship_start_rotation, s.first_point_xy, s.first_point_z, s.first_point_bank,
          s.path_position, s.path_speed, s.first_segment_length, s.camera_blend, s.camera_blend_rate, s.first_pitch,
          s.first_yaw, s.fly_away_prepared);
    d.add(static_cast<uint64_t>(s.actor_slots.size()));
    for (const SpaceActorSlot& a : s.actor_slots) d.add(a.state, a.moby, a.class_id);
    d.add(s.actor_draws, static_cast<uint64_t>(s.flight_scenes.size()));
    // Tells only which variants have a scene; replacing one scene by another leaves this part
    // unchanged.
    for (const auto& scene : s.flight_scenes) d.add(scene.has_value());
    d.add(static_cast<uint64_t>(s.scene_classes.size()));
    // The map is walked in ascending class id, so the order in which classes were inserted has no
    // effect.
    for (const auto& [id, entry] : s.scene_classes) d.add(id, entry.anim != nullptr, entry.joint_lists, entry.scale);
    d.add(s.variant, s.planet_position, s.drift, s.scenes_played, s.destination_planet, s.variant_weight, s.arrival,
          s.final_flight);
    d.add(static_cast<uint64_t>(s.pose_cache.size()));
    // The chunk, sequence, state and patched key stand in for the pose's contents, which are not
    // digested.
    for (const ActorPoseEntry& e : s.pose_cache) d.add(e.pose != nullptr, e.chunk, e.sequence, e.state, e.patched_key);
    d.add(s.audio_pending, s.audio_id, s.demo_placement_present, s.demo_rotation, s.demo_position, s.demo_heading,
          s.camera, s.scene.has_value(), s.scene_value, s.chunk, s.mode, s.after_fade, s.fade_length, s.fade_step,
          s.kind, s.tick, s.chunk_frame, s.fade, s.glow, s.destination_level, s.elapsed, s.landing_from_scene);
}

}  // namespace qz::game
