/*
 * Trails the hero while he is pulled, swings on a rope or falls from it, from a point behind him
 * along a heading of its own. A start seeds the state from a given pose and runs one step; after
 * that the step runs once a tick. Each step eases the reach values and the heading, places the
 * camera from them, turns it toward the hero and sweeps it clear of the level, each stage using
 * the result of the one before. The swept position is kept as the start of the next tick's sweep.
 */
#include "qz-game/src/cameras/swing/swing_camera.hpp"

#include <cmath>
#include <limits>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

namespace {

using camhv::V3;

constexpr float kSwHeightStep = 0.06666667f;  // 1/15 a tick
constexpr float kSwReachStep = 0.13333334f;   // look height and distance
constexpr float kSwDistance = 4.64f, kSwHeight = 2.0f;
// In the springs this leaves 0.825 of the last tick's speed. For a constant difference d the speed
// settles at gain * d / 0.175.
constexpr float kSwLess = -0.175f;
constexpr uint32_t kSwSegmentMask = 18;
constexpr float kSwSweepStep = 0.45f;

// The camera's and hero's floats are read through these and written back through sw_put, so the
// arithmetic between runs on host floats and the state stays in its stored form.
float sw_get(Ps2Float x) { return camhv::in(camera_load(x)); }
V3 sw_get(const Ps2Vec& v) { return camhv::in(camera_load(v)); }
V3 sw_get3(const std::array<Ps2Float, 3>& v) {
    const auto& [x, y, z] = v;
    return {sw_get(x), sw_get(y), sw_get(z)};
}
Ps2Float sw_put(float x) { return camera_store(camhv::out(x)); }
// Directions keep the default w of 0; positions must pass 1.
Ps2Vec sw_put(const V3& v, float w = 0.0f) { return camera_store(camhv::out(v, w)); }
float sw_abs(float x) { return x < 0.0f ? -x : x; }
float sw_clamp(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }
// Moves by at most step and lands on the target without passing it: 2.0 toward 1.0 by 0.0667 gives
// about 1.933.
float sw_toward(float value, float target, float step) { return value + sw_clamp(target - value, -step, step); }

bool sw_swinging(uint32_t state) { return state == 44 || state == 45; }

// The hero's link word and target for his state: the swing anchor pair while
// he swings (44) or falls after a swing (45), else the pull pair.
struct SwLink {
    uint64_t link, target;
};
SwLink sw_hero_link(const HeroRecord& h) {
    if (sw_swinging(h.state)) return {h.swing_anchor_kind, h.swing_anchor_handle};
    return {h.pull_target_kind, h.pull_target_handle};
}
// Only the low byte decides, so a link word of 0x100 counts as no link.
bool sw_flag(uint64_t link) { return (link & 0xffu) != 0; }

// Start steps 2 and 3 (and a restart's): the reach values, the speeds, the
// heading and the link words.
void sw_seed(FollowCamera& c, const HeroRecord& h, const Ps2Vec& from) {
    SwingState& s = c.swing;
    // Outside a swing, 1.5 is also the look target the step derives from the resting height, 2.0 -
    // 0.5, so the value starts at rest.
    c.swing_look_height = camera_f(sw_swinging(h.state) && c.level_camera_class == 14 ? 2.0f : 1.5f);
    c.swing_distance = camera_f(kSwDistance);
    c.swing_height = camera_f(kSwHeight);
    // Speeds from an earlier swing must not carry over into the new heading.
    s.heading_speed = ps2::kZero;
    s.turn = ps2::kZero;
    const bool swinging = sw_swinging(h.state);
    V3 dir{};
    // When he is not swinging the heading points from the camera to the pull point, flattened to
    // the ground plane. When he is, it comes from his record and the direction is derived from it.
    if (!swinging) {
        const V3 p = sw_get3(h.vivavezev_state.pull_point), e = sw_get(from);
        dir = camhv::unit(V3{p.x - e.x, p.y - e.y, 0.0f});
    }
    const float heading = swinging ? sw_get(h.vivavezev_state.swing_heading) : host::atan2_f32(dir.y, dir.x);
    if (swinging) dir = {host::cos_f32(heading), host::sin_f32(heading), 0.0f};
    s.heading = sw_put(heading);
    s.direction = sw_put(dir);
    // Remembered so that the step can tell when the hero lets go or takes another target.
    const SwLink l = sw_hero_link(h);
    s.link = l.link;
    s.target = l.target;
}

void sw_orbit_blend(FollowCamera& c, uint32_t length) {
    // The length is 60 for a start and 45 for a restart.
    c.blend.blend_state = 1;
    c.blend.blend_kind = 2;
    c.blend.blend_length = length;
}

// Step 4: the heading's target and gain, if it turns this tick.
struct SwAim {
    float target = 0.0f, gain = 0.0f;
};
// An empty result leaves the heading and its speed as they are for this tick.
std::optional<SwAim> sw_aim(const FollowCamera& c, const HeroRecord& h) {
    const float hero_heading = sw_get(h.rotation.z);
    // The override stands for one step only, as the step clears it at its end.
    const float fallback = c.swing_heading_override != 0 ? sw_get(c.swing_override_heading) : hero_heading;
    if (h.state == 37) return SwAim{fallback, 0.0035f};
    const uint32_t k = c.level_camera_class;
    const SwingTargets& t = c.swing_targets;
    // Other points are searched only in state 44, in these three camera classes and with a valid
    // target row; all bits set means none.
    if (h.state != 44 || !(k == 7 || k == 9 || k == 14) || t.row == ~uint64_t{0}) return std::nullopt;
    const bool linked = sw_flag(h.swing_anchor_kind);
    const V3 at = sw_get3(t.point);
    const float ch = host::cos_f32(hero_heading), sh = host::sin_f32(hero_heading);
    // Also a limit: a point scoring 1000 or more is not chosen.
    float best = 1000.0f;
    const SwingCameraPoint* chosen = nullptr;
    for (const SwingCameraPoint& p : t.points) {
        if (p.class_id != kSwingPointClass && p.class_id != kPullPointClass) continue;
        // While he is linked, the row's own point is no candidate.
        if (linked && p.identity == t.row) continue;
        const V3 d = camhv::sub(sw_get3(p.position), at);
        const V3 u = camhv::unit(d);
        const float side = u.x * ch + u.y * sh;
        // Drops points beside or behind the hero's heading. Written as a negation so that a NaN is
        // dropped too.
        if (!(side > 0.0f)) continue;
        // Lower wins, and lying straight ahead is worth 10 units of distance. A point 12 away dead
        // ahead scores 2 and beats one 5 away with side 0.2, which scores 3.
        const float score = camhv::length(d) - 10.0f * side;
        if (score < best) {
            best = score;
            chosen = &p;
        }
    }
    // With nothing ahead the heading follows the override or the hero, at the same slow gain.
    if (chosen == nullptr) return SwAim{fallback, 0.00125f};
    const V3 p = sw_get3(chosen->position);
    return SwAim{host::atan2_f32(p.y - at.y, p.x - at.x), 0.00125f};
}

// Step 6: the wanted position behind the hero, pulled in short of a wall.
V3 sw_place(FollowCamera& c, const CameraContext& context, const V3& hero) {
    SwingState& s = c.swing;
    const float heading = sw_get(s.heading);
    const float cs = host::cos_f32(heading), sn = host::sin_f32(heading);
    s.direction = sw_put(V3{cs, sn, 0.0f});
    const float distance = sw_get(c.swing_distance);
    // With heading 0, distance 4.64 and height 2 the camera belongs at (-4.64, 0, 2) from the
    // hero.
    V3 wanted{hero.x - distance * cs, hero.y - distance * sn, hero.z + sw_get(c.swing_height)};
    const V3 current = sw_get(c.swing_pose.position);
    const CameraProbes* probes = camera_context_probes(context);
    // Tested from where the camera is now, not from the hero, so it finds walls in the way of the
    // camera's own move.
    const CameraProbeHit hit =
        camera_probe_segment(probes, sw_put(current, 1.0f), sw_put(wanted, 1.0f), kSwSegmentMask);
    if (!hit.hit) return wanted;
    const V3 at = sw_get(hit.point);
    // With a hit nearer than this, backing off by 0.5 would put the point behind the camera, so
    // the wanted point is kept and the sweep deals with the wall.
    if (camhv::length(camhv::sub(at, current)) > 0.5f) {
        const V3 along = camhv::unit(camhv::sub(wanted, current));
        // With the camera at 0, the wanted point at 4 and a hit at 3, the camera goes to 2.5.
        wanted = camhv::sub(at, camhv::scale(along, 0.5f));
        // Each push may run into another surface, hence the repeats; five bounds the work in a
        // tight corner.
        for (int i = 0; i < 5; ++i) {
            const CameraProbeHit push = camera_probe_sphere(probes, sw_put(wanted, 1.0f), camera_f(0.75f), 0);
            if (!push.hit) break;
            wanted = sw_get(push.point2);
        }
    }
    // The camera may no longer stand along the old heading, so the heading is taken from the new
    // place toward the hero. Its speed is dropped so that the spring does not press on into the
    // wall.
    s.heading = sw_put(host::atan2_f32(hero.y - wanted.y, hero.x - wanted.x));
    s.heading_speed = ps2::kZero;
    return wanted;
}

// Step 7: the forward row turned toward the look point, and the rows.
void sw_orient(FollowCamera& c, const HeroRecord& h, const V3& hero, const V3& position) {
    SwingState& s = c.swing;
    const V3 look{hero.x, hero.y, hero.z + sw_get(c.swing_look_height)};
    const V3 w = camhv::unit(camhv::sub(look, position));
    V3 forward = sw_get(s.forward);
    // A dot of two unit rows can round past 1 and give no arcsine.
    const float a = 1.5707964f - host::asin_f32(sw_clamp(camhv::dot(forward, w), -1.0f, 1.0f));
    float turn = 0.0f;
    // The turn field has two meanings. In state 37 it is the share of the remaining angle closed
    // each tick, growing by 0.017 and reaching 1 from 0 after 59 ticks; otherwise it is the
    // turning speed.
    if (h.state == 37) {
        const float t = sw_get(s.turn) + 0.017f;
        const float kept = t < 1.0f ? t : 1.0f;
        s.turn = sw_put(kept);
        turn = a * kept;
    } else {
        const float t0 = sw_get(s.turn);
        const float reach = sw_abs(a);
        // A damped spring limited to the remaining angle, so the view cannot swing past the look
        // point. From rest with a = 0.5 it turns 0.01, and on the next tick, with 0.49 left, about
        // 0.018.
        const float t = sw_clamp(kSwLess * t0 + 0.02f * a + t0, -reach, reach);
        s.turn = sw_put(t);
        turn = camhv::wrap1(t);
    }
    // With forward almost on target the cross product is too short to give a steady axis, so
    // forward is left alone.
    if (sw_abs(turn) >= 0.00001f) {
        const V3 axis = camhv::unit(camhv::cross(forward, w));
        // Parallel or opposite directions have no usable axis; forward then stays as it was.
        if (camhv::dot(axis, axis) > 0.0f) forward = camhv::unit(camhv::rotate(forward, axis, turn));
    }
    s.forward = sw_put(forward);
    const V3 up = sw_get(c.track.camera_up);
    const V3 side = camhv::unit(camhv::cross(up, forward));
    // The third row comes from the other two, not from camera_up, which keeps the rows at right
    // angles when the camera looks up or down.
    c.swing_pose.rows = {sw_put(forward), sw_put(side), sw_put(camhv::cross(forward, side))};
}

// Step 8: the move from the last tick's position in steps of at most 0.45,
// each kept clear of the level by a sphere of 0.5.
V3 sw_sweep(FollowCamera& c, const CameraContext& context, const V3& target) {
    const V3 previous = sw_get(c.swing.previous_position);
    const V3 move = camhv::sub(target, previous);
    const float q = host::floor_f32(camhv::length(move) / kSwSweepStep);
    // Such a length gives no usable step count, so the camera stays where it was.
    if (!std::isfinite(q) || q > 2147483646.0f) return previous;
    const int32_t n = saturating_cast<int32_t>(q);
    // One part more than the floor keeps each step within 0.45: a move of 1.0 gives n = 2 and
    // three steps of about 0.333.
    const float parts = static_cast<float>(n) + 1.0f;
    const V3 step{move.x / parts, move.y / parts, move.z / parts};
    const CameraProbes* probes = camera_context_probes(context);
    const Ps2Float radius = camera_f(0.5f);
    V3 p = previous;
    for (int32_t i = 0; i <= n; ++i) {
        // Adds to the pushed-out position, not to a point on the straight line, so after a contact
        // the camera slides along the surface and may end short of the target.
        p = camhv::add(p, step);
        CameraProbeHit hit = camera_probe_sphere(probes, sw_put(p, 1.0f), radius, c.query_mask_ext);
        if (!hit.hit) continue;
        p = sw_get(hit.point2);
        for (int k = 0; k < 5; ++k) {
            hit = camera_probe_sphere(probes, sw_put(p, 1.0f), radius, c.query_mask_ext);
            if (!hit.hit) break;
            p = sw_get(hit.point2);
        }
        // Set by a contact in any step, even if the later steps are clear.
        c.swing_blocked = 1;
    }
    return p;
}

}  // namespace

void swing_camera_start(FollowCamera& c, const CameraContext& context, const CameraPoseRows& pose) {
    const HeroRecord& h = camera_context_hero(context);
    c.swing_active = 1;
    c.ticks_in_mode = 0;
    c.swing_pose = pose;
    // The first turn starts from the view that was handed in, so it does not jump.
    c.swing.forward = pose.rows[0];
    c.swing_exit = 0;
    c.swing_heading_override = 0;
    c.swing.started = 1;
    // Must come before the step, which would otherwise compare the hero's link with an old one and
    // could restart, replacing the blend of 60 with one of 45.
    sw_seed(c, h, pose.position);
    sw_orbit_blend(c, 60);
    // The sweep inside the first step starts from here, so it has to be set beforehand.
    c.swing.previous_position = pose.position;
    (void)swing_camera_step(c, context);
    c.swing.previous_position = c.swing_pose.position;
}

// Returns the pose held just before a restart, and nothing on other ticks.
std::optional<CameraPoseRows> swing_camera_step(FollowCamera& c, const CameraContext& context) {
    const HeroRecord& h = camera_context_hero(context);
    SwingState& s = c.swing;
    std::optional<CameraPoseRows> reported;
    // 1. A restart when the rope let go or took another target.
    if (h.state == 36 || h.state == 37 || h.state == 38 || h.state == 44) {
        const SwLink l = sw_hero_link(h);
        const bool mine = sw_flag(s.link), theirs = sw_flag(l.link);
        // Restarts when a link is lost, gained or moved to another target; two missing links are
        // no change. State 45 is not tested, so a fall keeps the swing's link.
        if ((!theirs && mine) || (theirs && (l.target != s.target || !mine))) {
            // Copied before the reseed and the later stages change the pose.
            reported = c.swing_pose;
            sw_seed(c, h, c.swing_pose.position);
            c.swing_exit = 0;
            s.forward = c.swing_pose.rows[0];
            sw_orbit_blend(c, 45);
        }
    }
    const V3 hero = sw_get(h.position);
    // 2. The reach values' targets: on the rope, by how far below the pivot
    // the hero hangs.
    float height_target = kSwHeight, distance_target = kSwDistance;
    if (h.state == 44 && (h.swing_anchor_kind & 0xffu) == 1) {
        const float rope = sw_get(h.vivavezev_state.rope_length);
        // A rope of no length gives no share (it would be 0/0).
        const float r =
            rope > 0.0f ? sw_clamp(sw_get(h.vivavezev_state.swing_pivot[2]) - hero.z, 0.0f, rope) / rope : 0.0f;
        // With a rope of 8, the pivot at height 20 and the hero at 14, r is 0.75: height 1.5 and
        // distance 4.4. Level with the pivot they are 0 and 3.65.
        height_target = 2.0f * r;
        distance_target = 3.65f + r;
    }
    // 3. The reach values move toward them.
    c.swing_height = sw_put(sw_toward(sw_get(c.swing_height), height_target, kSwHeightStep));
    // Class 14 looks 0.25 above the camera's target height during a swing, otherwise 0.5 below it:
    // 2.25 or 1.5 for a height of 2.
    const float look_target = c.level_camera_class == 14 && h.state == 44 ? height_target + 0.25f : height_target - 0.5f;
    c.swing_look_height = sw_put(sw_toward(sw_get(c.swing_look_height), look_target, kSwReachStep));
    c.swing_distance = sw_put(sw_toward(sw_get(c.swing_distance), distance_target, kSwReachStep));
    // 4, 5. The heading's spring.
    if (const std::optional<SwAim> aim = sw_aim(c, h)) {
        const float heading = sw_get(s.heading);
        // Wrapped so that the heading turns the short way round.
        const float d = camhv::wrap1(aim->target - heading);
        const float v0 = sw_get(s.heading_speed);
        const float reach = sw_abs(d);
        // Limited to the remaining angle, so the heading can reach its target but not pass it.
        const float v = sw_clamp(kSwLess * v0 + aim->gain * d + v0, -reach, reach);
        s.heading_speed = sw_put(v);
        s.heading = sw_put(camhv::wrap1(heading + v));
    }
    // 6. Placement.
    const V3 placed = sw_place(c, context, hero);
    // Provisional: the orientation is worked out from this placed point, and the sweep's result
    // then replaces it. The sweep starts from previous_position, so writing here does not shorten
    // it.
    c.swing_pose.position = sw_put(placed, 1.0f);
    // 7. Orientation.
    sw_orient(c, h, hero, placed);
    // 8. The sweep from the last position.
    c.swing_pose.position = sw_put(sw_sweep(c, context, placed), 1.0f);
    // The next tick sweeps from here (the start sets it the same way).
    s.previous_position = c.swing_pose.position;
    // Used up by this step; an override has to be set again for each tick it should hold.
    c.swing_heading_override = 0;
    return reported;
}

}  // namespace qz::game
