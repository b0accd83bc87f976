/*
 * Drives the camera along a level path for classes 19 and 20, aiming it at a moby or at a point on
 * a second path. flyby_start must run first: it copies the paths, view-angle keys, speed and tick
 * budget into class_state and sets class_extra to 0. flyby_step then rereads the record's
 * parameters on each tick and uses class_extra as the phase: 0 before the flight, 1 in flight and,
 * for class 19, 2 and 3 for the closing fade. Both classes share fly_move for the motion and end
 * test and fly_onward for view angle and aim. Results leave through class_pose, class_exit and the
 * requests fields.
 */
#include "qz-game/src/cameras/flyby/flyby_camera.hpp"

#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/rail/class_camera_paths.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// f32 0.016666668: one tick of a speed given per second.
constexpr float kFlyTick = 1.0f / 60.0f;
constexpr float kFlyPi = 3.14159265f;
// Fade change per tick: a full fade from 0 to 1 takes about 20 ticks.
constexpr float kFlyFadeStep = 0.05f;

Ps2Vec fly_vec(const SplineVec& v) { return {Ps2Float::from_host(v.x), Ps2Float::from_host(v.y), Ps2Float::from_host(v.z), {}}; }

float fly_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = b.x.to_host() - a.x.to_host(), dy = b.y.to_host() - a.y.to_host(),
                dz = b.z.to_host() - a.z.to_host();
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// Null when class_row lies past the camera list, which flyby_start turns into a refusal.
const LevelCamera* fly_record(const FollowCamera& camera) {
    if (camera.class_row >= camera.level_cameras.size()) return nullptr;
    return &at(camera.level_cameras, static_cast<size_t>(camera.class_row));
}

// The segment lengths of points first to last - 1; points past the path's end
// count 0.
float fly_length_sum(const std::vector<SplinePoint>& path, int64_t first, int64_t last) {
    float sum = 0;
    for (int64_t i = first; i < last; ++i)
        if (i >= 0 && static_cast<uint64_t>(i) < path.size()) sum += at(path, static_cast<size_t>(i)).length;
    return sum;
}

// Where the fly-by looks: the looked-at moby (and its offset, zero in the
// block) when the tick lists it, its own position when not; along the look
// path otherwise, at the share of the look path the camera has flown of its
// own (from the start when its own path has no length).
Ps2Vec fly_look_target(const FollowCamera& camera, const FlybyParams& p) {
    const ClassCameraState& s = camera.class_state;
    if (p.look_moby >= 0) {
        const auto it = camera.watch_positions.find(static_cast<uint64_t>(p.look_moby));
        if (it == camera.watch_positions.end()) return camera.class_pose.position;
        return {it->second[0], it->second[1], it->second[2], {}};
    }
    if (s.flyby_look_path.empty()) return camera.class_pose.position;
    // Scales the flown distance to the look path's length: 30 flown of 120 on a look path 40 long
    // gives 30 * 40 / 120 = 10. The test for zero avoids a division by zero.
    const float d = s.flyby_path_length == 0.0f ? 0.0f
                                                : s.flyby_travelled * s.flyby_look_path_length / s.flyby_path_length;
    // A new cursor on each call makes d count from the look path's start, so no look cursor has to
    // be kept between ticks.
    SplineCursor cursor{};
    return fly_vec(spline_point_at(s.flyby_look_path, s.flyby_look_path.size(), false, d, cursor).point);
}

void fly_aim(FollowCamera& camera, const FlybyParams& p, const CameraHero& hero) {
    camera_look_at(camera, fly_look_target(camera, p), hero);
}

// Takes the full view angle in radians and requests the tangent of its half: 1.5707964 (90
// degrees) gives about 1. This is the inverse of the conversion flyby_start applies to
// fade_pair[1].
void fly_fov(FollowCamera& camera, float full_radians) {
    camera.requests.hud_flag = 1;
    camera.requests.hud = Ps2Float::from_host(host::tan_f32(full_radians * 0.5f));
}

// Puts the camera on the path's first point and moves to phase 1. The aim is chosen by overriding:
// the camera's own position, then the look path's first point, then the watched moby.
void fly_begin(FollowCamera& camera, const FlybyParams& p, const CameraHero& hero) {
    ClassCameraState& s = camera.class_state;
    camera.requests.camera_word = 1;
    camera.class_extra = 1;
    if (!s.flyby_path.empty()) camera.class_pose.position = fly_vec(at(s.flyby_path, 0).pos());
    Ps2Vec target = camera.class_pose.position;
    if (!s.flyby_look_path.empty()) target = fly_vec(at(s.flyby_look_path, 0).pos());
    // The moby must be listed here, because fly_look_target would otherwise return the camera's
    // own position and discard the look path's first point.
    if (p.look_moby >= 0 && camera.watch_positions.contains(static_cast<uint64_t>(p.look_moby)))
        target = fly_look_target(camera, p);
    camera_look_at(camera, target, hero);
}

// One tick along the path; true when the fly-by ends.
bool fly_move(FollowCamera& camera, const FlybyParams& p, LevelCamera& record, Ps2Vec& old) {
    ClassCameraState& s = camera.class_state;
    // Kept before the move because fly_onward measures the tick's distance from it.
    old = camera.class_pose.position;
    const SplineSample q = spline_point_at(s.flyby_path, s.flyby_path.size(), false, s.flyby_speed * kFlyTick,
                                           s.flyby_cursor);
    // An empty path has no point to go to: the camera stays.
    if (!s.flyby_path.empty()) camera.class_pose.position = fly_vec(q.point);
    bool ended = false;
    // Zero means no tick budget, so the flight then ends by the path's end or the disabled mark. A
    // budget of 1 drops to 0 and ends on this tick; the clamp keeps the count from going below 0.
    if (s.flyby_ticks_left != 0) {
        const int16_t before = s.flyby_ticks_left;
        s.flyby_ticks_left = narrow<int16_t>((before > 1 ? before : 1) - 1);
        if (s.flyby_ticks_left == 0) ended = true;
        // Tests the count from before the decrement: with a duration of 300, the tick that finds
        // 20 left starts the closing phase while the camera still has path to fly.
        if (camera.class_id == 19 && p.follow_on != 0 && before <= 20) ended = true;
    }
    if (q.end != 0) ended = true;
    const uint8_t disabled = record.kind19_20->disabled();
    if (camera.class_id == 20 && disabled != 0) ended = true;
    if (camera.class_id == 19 && disabled != 0 && (p.flags & 1u) != 0) ended = true;
    return ended;
}

// Keys, distance flown and aim of a tick that goes on.
void fly_onward(FollowCamera& camera, const FlybyParams& p, const Ps2Vec& old, const CameraHero& hero) {
    ClassCameraState& s = camera.class_state;
    // Without a key pair around the cursor no view angle is requested on this tick. The factor
    // turns degrees into radians.
    if (const std::optional<float> angle = flyby_key_angle(s, s.flyby_cursor))
        fly_fov(camera, *angle * 0.017453292f);
    // Adds the straight line between the two positions. It must come before fly_aim, which places
    // the look point by the distance flown.
    s.flyby_travelled += fly_distance(old, camera.class_pose.position);
    fly_aim(camera, p, hero);
}

// A fade already requested takes precedence over the current level in fade_pair[0], so successive
// steps build on the last requested value.
float fly_fade_level(const FollowCamera& camera) {
    return (camera.requests.fade_flag == 1 ? camera.requests.fade : camera.fade_pair[0]).to_host();
}
void fly_set_fade(FollowCamera& camera, float level) {
    camera.requests.fade_flag = 1;
    camera.requests.fade = Ps2Float::from_host(level);
}

// Phase 0 raises the fade to 1 and only then jumps to the path, phase 1 lowers it while flying,
// and phase 2 raises it again before control is handed back.
void fly_nineteen(FollowCamera& camera, const FlybyParams& p, LevelCamera& record, const CameraHero& hero) {
    ClassCameraState& s = camera.class_state;
    Ps2Vec old{};
    // Shared by the flight and the closing fade. On the ending tick a fly-by without follow-on
    // stops here with its last aim and view angle; with follow-on it still updates both.
    auto run = [&] {
        if (fly_move(camera, p, record, old)) {
            camera.class_extra = 2;
            if (p.follow_on == 0) return;
        }
        fly_onward(camera, p, old, hero);
    };
    switch (camera.class_extra) {
        case 0: {
            const float f = fly_fade_level(camera) + kFlyFadeStep;
            fly_set_fade(camera, f);
            // The sum can overshoot 1, so the level is set to exactly 1. The jump in fly_begin
            // waits for this tick, when the fade is complete.
            if (f >= 1.0f) {
                fly_set_fade(camera, 1.0f);
                fly_begin(camera, p, hero);
            }
            return;
        }
        case 1: {
            const float f = fly_fade_level(camera) - kFlyFadeStep;
            fly_set_fade(camera, f > 0.0f ? f : 0.0f);
            run();
            return;
        }
        case 2: {
            const float f = fly_fade_level(camera) + kFlyFadeStep;
            fly_set_fade(camera, f);
            if (f >= 1.0f) {
                camera.class_extra = 3;
                fly_set_fade(camera, 1.0f);
                fly_fov(camera, s.flyby_end_view_angle);
                // Holds only when bit 0 is the sole flag set; with a further flag bit the disabled
                // mark keeps its value. The write goes to the record itself, since p is a copy.
                if (p.flags == 1) record.kind19_20->disabled() = 1;
                camera.requests.countdown_flag = 1;
                camera.requests.countdown = Ps2Float::from_host(0.05f);
                camera.class_exit = 4;
                camera.requests.camera_word = 0;
                if (p.quiet_end == 0) {
                    camera.requests.scene_flag = 1;
                    camera.requests.scene = 0;
                }
            }
            // With follow-on the camera keeps moving under the closing fade; without it the camera
            // stands still from the ending tick.
            if (p.follow_on != 0) run();
            return;
        }
        default: return;
    }
}

// The hero's path when he rides one of the level's rails.
std::optional<std::vector<SplinePoint>> fly_hero_path(const FollowCamera& camera, const CameraHero& hero) {
    const formats::LevelShapes* shapes = camera.level_views.get();
    // Absent unless grind_link is exactly 1 and the rail index lies within the level's list; the
    // test for null shapes must precede the size lookup.
    if (hero.grind_link != 1 || shapes == nullptr || hero.grind_path >= shapes->grind_paths.size()) return std::nullopt;
    return rail_spline(shapes, static_cast<int64_t>(hero.grind_path));
}

// The end of a class-20 fly-by: the group's moby that rides the hero's path
// is placed on it, and the camera looks along the path from ahead of him.
void fly_twenty_end(FollowCamera& camera, const FlybyParams& p, const CameraHero& hero) {
    const std::optional<std::vector<SplinePoint>> path = fly_hero_path(camera, hero);
    PathPlaceRequest place;
    std::optional<int32_t> matched;
    if ((p.follow_group_set & 1u) != 0 && p.follow_group_moby >= 0) {
        place.tag = 0;
        place.moby = static_cast<uint64_t>(p.follow_group_moby);
        const auto group = camera.focus_groups.find(static_cast<uint64_t>(p.follow_group_moby));
        // The check for an empty path also protects the n - 1 below, which would wrap around for n
        // = 0.
        if (group != camera.focus_groups.end() && path && !path->empty()) {
            const size_t n = path->size();
            // The loop does not stop at a match, so with several riders on the hero's rail the
            // last one in the group's list decides the placement.
            for (const uint64_t row : group->second) {
                const auto rider = camera.path_riders.find(row);
                if (rider == camera.path_riders.end() || rider->second.path < 0 ||
                    static_cast<uint64_t>(rider->second.path) != hero.grind_path)
                    continue;
                // A rider whose flag bit 0 is clear is searched from the origin instead of its
                // stored position.
                const Ps2Vec q = (rider->second.flag & 1u) != 0 ? rider->second.position : Ps2Vec{};
                const std::optional<SplineNearest> near =
                    spline_nearest(*path, n, false, 20.0f, 5.0f, 0.0f, {q.x.to_host(), q.y.to_host(), q.z.to_host()});
                // No nearest point, or a negative index, falls back to segment 0.
                const int32_t s = near && near->index > 0 ? near->index : 0;
                // Both indices are clamped to the last point: on a path of 5 points, s = 3 gives
                // i0 = 3 and i3 = 4. The span of three points smooths the heading.
                const size_t i0 = static_cast<size_t>(s) < n - 1 ? static_cast<size_t>(s) : n - 1;
                const size_t i3 = static_cast<size_t>(s) + 3 < n - 1 ? static_cast<size_t>(s) + 3 : n - 1;
                const SplinePoint& p0 = at(*path, i0);
                const SplinePoint& p3 = at(*path, i3);
                float yaw = -1.5707964f;
                // Two points equal in x and y give no heading, so yaw keeps its preset of minus a
                // quarter turn.
                if (!(p0.x == p3.x && p0.y == p3.y)) {
                    // The path's heading less a quarter turn, brought back into one turn: a
                    // heading of +y gives 0, and a heading of -2 gives -3.5708, which wraps to
                    // about 2.7124.
                    yaw = host::atan2_f32(p3.y - p0.y, p3.x - p0.x) - 1.5707964f;
                    if (yaw >= kFlyPi) yaw -= 2.0f * kFlyPi;
                    if (yaw < -kFlyPi) yaw += 2.0f * kFlyPi;
                }
                matched = s;
                place.tag = 1;
                place.segment = s;
                place.point = fly_vec(p0.pos());
                place.yaw = Ps2Float::from_host(yaw);
            }
        }
    }
    // Written on each class-20 ending, matched or not, and before the return for a hero who is on
    // no rail.
    camera.requests.path_place = place;
    // The camera on the hero's path, 10 ahead of him (or of the placed moby),
    // looking back at the path's point there.
    if (!path) return;
    // A matched rider counts from the start of its segment; otherwise the hero's own segment and
    // distance along it are used.
    SplineCursor ahead = matched ? SplineCursor{*matched, 0.0f}
                                 : SplineCursor{hero.grind_segment, hero.grind_distance.to_host()};
    // Copied before the first lookup, which takes its cursor by reference and may move it; the
    // look point needs the unmoved place.
    SplineCursor here = ahead;
    const SplineVec a = spline_point_at(*path, path->size(), false, 10.0f, ahead).point;
    const SplineVec l = spline_point_at(*path, path->size(), false, 0.0f, here).point;
    camera.class_pose.position = fly_vec({a.x, a.y, a.z + 2.0f});
    camera_look_at(camera, fly_vec({l.x, l.y, l.z + 1.5f}), hero);
}

// Class 20 has no fade phases: the first tick only places the camera, and the ending tick does the
// whole hand-back at once. That tick skips fly_onward because fly_twenty_end sets its own position
// and aim.
void fly_twenty(FollowCamera& camera, const FlybyParams& p, LevelCamera& record, const CameraHero& hero) {
    if (camera.class_extra == 0) {
        fly_begin(camera, p, hero);
        return;
    }
    Ps2Vec old{};
    if (!fly_move(camera, p, record, old)) {
        fly_onward(camera, p, old, hero);
        return;
    }
    fly_fov(camera, camera.class_state.flyby_end_view_angle);
    camera.requests.countdown_flag = 1;
    camera.requests.countdown = Ps2Float::from_host(0.25f);
    camera.class_exit = 4;
    camera.requests.camera_word = 0;
    fly_twenty_end(camera, p, hero);
}

}  // namespace

// Returns a copy decoded from the raw words, so a change to the record, such as its disabled mark,
// has to be made on the record and not on the result.
std::optional<FlybyParams> flyby_params_of(const LevelCamera& record) {
    if (!record.kind19_20) return std::nullopt;
    const CameraKind19Part& b = *record.kind19_20;
    FlybyParams p;
    p.flags = b.words_32[0];
    p.path_index = static_cast<int32_t>(b.words_32[1]);
    p.look_moby = b.moby_row();
    p.look_path_index = static_cast<int32_t>(b.words_32[3]);
    p.duration = static_cast<int16_t>(b.half_58);
    // The word holds the bits of a float, so it is reinterpreted and not converted as a number.
    p.speed = Ps2Float::from_bits(b.words_60[0]).to_host();
    p.follow_on = static_cast<int32_t>(b.words_60[1]);
    p.quiet_end = static_cast<int32_t>(b.words_60[2]);
    // Two flags share this word: 0x0100 gives follow_group_set 0 and hold_request 1.
    p.follow_group_set = static_cast<uint8_t>(b.words_60[3] & 0xFFu);
    p.hold_request = static_cast<uint8_t>((b.words_60[3] >> 8) & 0xFFu);
    p.hold_volume = static_cast<int32_t>(b.words_60[4]);
    p.follow_group_moby = record.kind20 ? record.kind20->focus_row : -1;
    return p;
}

// The refusals all come before the first write to the camera, so a false result leaves an earlier
// state intact.
bool flyby_start(FollowCamera& camera, const CameraPoseRows& start, bool substitute) {
    const LevelCamera* record = fly_record(camera);
    if (record == nullptr) return false;
    const std::optional<FlybyParams> p = flyby_params_of(*record);
    if (!p || (p->flags & 1u) == 0) return false;
    ClassCameraState& s = camera.class_state;
    const formats::LevelShapes* shapes = camera.level_views.get();
    PathWithLengths path = path_with_lengths(shapes, p->path_index);
    PathWithLengths look = path_with_lengths(shapes, p->look_path_index);
    const float view = 2.0f * host::atan_f32(camera.fade_pair[1].to_host());
    // A key index of -1 marks an unused slot, and flyby_key_angle stops at the first one. Clearing
    // them removes the keys of an earlier fly-by.
    s.fov_key_points.fill(-1);
    s.fov_key_degrees.fill(0.0f);
    size_t keys = 0;
    if (shapes != nullptr && p->path_index >= 0 && static_cast<size_t>(p->path_index) < shapes->paths.size()) {
        const formats::PathPoints& raw = at(shapes->paths, static_cast<size_t>(p->path_index));
        // The w of a path point carries its view angle in degrees. Points at or below 0 hold no
        // key, and once kFlybyKeys are stored later ones are ignored.
        for (size_t i = 0; i < raw.size() && keys < kFlybyKeys; ++i) {
            float w = at(raw, i).w.to_host();
            if (!(w > 0.0f)) continue;
            if (substitute && w > 180.0f) w = view * 57.295776f;
            at(s.fov_key_points, keys) = narrow<int16_t>(i);
            at(s.fov_key_degrees, keys) = w;
            ++keys;
        }
    }
    // A positive duration overrides the stored speed: a length of 600 over 300 ticks gives 600 /
    // 300 * 60 = 120 units a second, or 2 units per tick in fly_move.
    s.flyby_speed = p->duration > 0 ? path.length / static_cast<float>(p->duration) * 60.0f : p->speed;
    s.flyby_path = std::move(path.points);
    s.flyby_path_length = path.length;
    s.flyby_look_path = std::move(look.points);
    s.flyby_look_path_length = look.length;
    s.flyby_cursor = {};
    s.flyby_travelled = 0;
    // The record's duration is the fly-by's tick budget (none when not
    // positive): a follow-on fly-by then hands over 20 ticks before the end
    // of its timed flight, while its last 20 ticks of fade run.
    s.flyby_ticks_left = p->duration > 0 ? p->duration : int16_t{0};
    s.flyby_end_view_angle = view;
    camera.class_extra = 0;
    camera.class_pose = start;
    return true;
}

std::optional<float> flyby_key_angle(const ClassCameraState& s, const SplineCursor& cursor) {
    std::optional<float> angle;
    for (size_t j = 0; j + 1 < kFlybyKeys; ++j) {
        const int16_t k0 = at(s.fov_key_points, j), k1 = at(s.fov_key_points, j + 1);
        // Keys are filled from the front, so the first empty slot ends the search. At least two
        // keys are needed for an angle.
        if (k0 < 0 || k1 < 0) break;
        const int32_t seg = cursor.index;
        if (!(k0 <= seg && seg < k1)) continue;
        // Eases between the keys by path length. With keys of 40 degrees at point 2 and 60 at
        // point 4, segments of length 10 and the cursor 5 into segment 3, a = 10 and b = 10, so t
        // = 15 / 20 = 0.75 and the cosine ease gives about 57.1 degrees.
        const float a = fly_length_sum(s.flyby_path, k0, seg);
        const float b = fly_length_sum(s.flyby_path, seg, k1);
        // Keys over segments of no length: the first key's angle.
        const float t = a + b == 0.0f ? 0.0f : (cursor.distance + a) / (a + b);
        const float g0 = at(s.fov_key_degrees, j), g1 = at(s.fov_key_degrees, j + 1);
        if (t == 0.0f) angle = g0;
        else if (t == 1.0f) angle = g1;
        else angle = g0 + (g1 - g0) * 0.5f * (1.0f - host::cos_f32(kFlyPi * t));
    }
    return angle;
}

// Does nothing for a row past the list, a record without the block, a clear bit 0 or another
// class. The record is held by reference because class 19 may mark it disabled.
void flyby_step(FollowCamera& camera, const CameraContext& context) {
    if (camera.class_row >= camera.level_cameras.size()) return;
    LevelCamera& record = at(camera.level_cameras, static_cast<size_t>(camera.class_row));
    const std::optional<FlybyParams> p = flyby_params_of(record);
    if (!p || (p->flags & 1u) == 0) return;
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    if (camera.class_id == 19) fly_nineteen(camera, *p, record, hero);
    else if (camera.class_id == 20) fly_twenty(camera, *p, record, hero);
}

}  // namespace qz::game
