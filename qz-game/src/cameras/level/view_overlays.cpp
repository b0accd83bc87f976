/*
 * Runs two kinds of level camera that bend the main camera instead of replacing it: one turns it
 * towards a recorded yaw and pitch, the other places it at a recorded point. Each rule takes one
 * row per call, checks its conditions, claims the overlay slot and then writes requests and locks
 * to c.main, which must be written again on the next call to last. The tick count carries a run
 * from call to call: 0 means not running, and the first ticks save or set starting values.
 * Stopping a run that had ticks marks it ended, which can bar it from starting again.
 */
#include "qz-game/src/cameras/level/view_overlays.hpp"

#include <algorithm>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/level/overlay_common.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr float kVoDegree = 0.017453292f;

Ps2Float vo_f(float v) { return Ps2Float::from_host(v); }

// The view overlay's volumes in its order: cuboid, second cuboid, cylinder,
// sphere, area; the first that holds the point wins.
bool vo_inside(const FollowCamera& c, const ViewOverlay& b, const std::array<float, 3>& p) {
    if (c.level_views == nullptr) return false;
    // One hit among the five is enough, unlike overlay_first_volume_holds, where the first defined
    // volume decides alone.
    return level_camera_cuboid_test(c.level_views, p, b.cuboid_index()) ||
           level_camera_cuboid_test(c.level_views, p, b.second_cuboid_index()) ||
           point_in_cylinder(c.level_views, p, b.cylinder_index()) ||
           point_in_sphere(c.level_views, p, b.sphere_index()) || area_contains(c.level_views, p, b.area_index());
}

bool vo_any_volume(const ViewOverlay& b) {
    return b.cuboid_index() >= 0 || b.second_cuboid_index() >= 0 || b.cylinder_index() >= 0 ||
           b.sphere_index() >= 0 || b.area_index() >= 0;
}

void vo_let_go(FollowCamera& c, ViewOverlay& b, uint64_t row) {
    // The tick count must be read before it is cleared: only a run that had started is marked
    // ended, so an overlay with the once flag that never ran can still start later.
    if (b.ticks() != 0) b.set_ended();
    b.set_ticks(0);
    overlay_slot_let_go(c, row);
}

// Start conditions by sub-kind: false stops the rule with no changes (the
// kind-2 test also clears the ticks).
bool vo_may_start(FollowCamera& c, ViewOverlay& b, const CameraHero& hero) {
    const int16_t sub = b.sub_kind();
    // Sub-kind 1 skips the airborne test once it is running, so a jump in the middle of a run does
    // not stop it. Sub-kind 10 gets the same effect from its ticks check below.
    if (sub == 1 && b.ticks() != 0) return true;
    if (sub == 11) return hero.body == 2;
    if (sub == 1 || (sub == 10 && b.ticks() == 0)) {
        // An airborne hero blocks the start, except under a class 14 camera with camera request
        // 13.
        if (hero.airborne != 0 && !(c.level_camera_class == 14 && hero.camera_request == 13)) return false;
    }
    if (sub == 2 && hero.kind != 26) {
        b.set_ticks(0);
        return false;
    }
    return true;
}

// The focus springs at n ticks: from the start values to the wanted ones
// over 120 ticks.
Ps2Float vo_spring_at(Ps2Float start, Ps2Float wanted, int32_t n) {
    // With start 0.2 and wanted 0.8, tick 60 gives 0.5. From tick 120 the wanted value is returned
    // as it is, so a count that jumps to 200 ends the blend at once.
    if (n >= 120) return wanted;
    const float s = overlay_host(start);
    return vo_f(s + (overlay_host(wanted) - s) * (static_cast<float>(n) / 120.0f));
}

}  // namespace

// A zero argument leaves that spring value as it stands.
void set_focus_springs(FollowCamera& c, Ps2Float stiffness, Ps2Float damping) {
    if (overlay_override(c)) return;
    if (!stiffness.is_zero()) c.main.focus_stiffness = camera_store(stiffness);
    if (!damping.is_zero()) c.main.focus_damping = camera_store(damping);
}

// Snaps the main camera to the row's distance and heights, keeping the arm's direction. Smoothed
// and last values are set equal to the new ones and speeds to zero, so no spring glides in from
// the old pose. The row must have a kind17 part, or the call is fatal.
void main_pose_from_level_camera(FollowCamera& c, uint64_t row, const Ps2Vec& target) {
    LevelCamera& record = qz::at(c.level_cameras, row);
    if (!record.kind17) fatal("main_pose_from_level_camera: level camera {} has no view overlay", row);
    ViewOverlay b(*record.kind17);
    b.clear_turn_rate();
    const Ps2Float d = camera_store(b.distance()), e = camera_store(b.eye_height()),
                   h = camera_store(b.focus_height());
    MainPose& m = c.main;
    // The arm is resized before the position is built from it, and last_position and arm_end copy
    // that position afterwards.
    m.arm = vec3_set_length(m.arm, d);
    m.arm_smoothed = m.arm;
    m.distance = d;
    m.eye_height = e;
    m.focus_height = h;
    m.position = {ps2_add(m.eye_base.x, m.arm.x), ps2_add(m.eye_base.y, m.arm.y), ps2_add(m.eye_base.z, m.arm.z),
                  m.eye_base.w};
    m.look_anchor = m.look_point;
    m.focus_target = m.focus_smoothed = target;
    m.last_position = m.arm_end = m.position;
    m.view_pitch = m.view_pitch_speed = Ps2Float{};
    m.focus_height_view = h;
    m.focus_height_view_speed = Ps2Float{};
    m.eye_height_view = e;
    m.eye_height_view_speed = Ps2Float{};
}

void view_overlay_rule(FollowCamera& c, const CameraContext& context, const CameraHero& hero, uint64_t row) {
    LevelCamera& record = qz::at(c.level_cameras, row);
    if (c.kind_enabled[0] == 0 || !record.kind17) return;
    ViewOverlay b(*record.kind17);
    // Only a once value of exactly 1 bars a second run; other overlays may start again after they
    // ended.
    if (b.once() == 1 && b.ended() != 0) return;
    if (!vo_may_start(c, b, hero)) return;
    const int16_t sub = b.sub_kind();
    if ((sub == 8 && c.moby_focus_state == 0) || (sub == 6 && c.moby_focus_state != 0)) return;
    // This ends the run but does not free the slot, since overlay_slot_let_go does nothing under
    // an override.
    if (overlay_override(c)) return vo_let_go(c, b, row);

    // Inside: a held run of sub-kinds 2 and 4 needs only a defined volume.
    const bool held = b.ticks() > 0 && ((sub == 2 && hero.kind == 26) || (sub == 4 && hero.camera_request == 3));
    const bool inside = held ? vo_any_volume(b) : vo_inside(c, b, overlay_point(hero.position));
    if (!inside) return vo_let_go(c, b, row);

    // Another row owns the slot here, so only this row's own run is ended.
    if (overlay_slot_held_against(c, row)) {
        if (b.ticks() != 0) b.set_ended();
        b.set_ticks(0);
        return;
    }
    overlay_slot_take(c, row);

    const Ps2Float yaw = camera_load(record.yaw());
    // The limit is 80 degrees in radians: a record yaw of 0 against a view yaw of 1.5 lets go. The
    // slot was taken just above, so letting go also empties it.
    if (b.yaw_gate() != 0 && angle_diff_abs(yaw, c.view.second[2]).to_host() > 1.3962632f) return vo_let_go(c, b, row);
    if (sub == 5 && b.once() != 0 && overlay_l1_or_l2(context)) return vo_let_go(c, b, row);

    MainPose& m = c.main;
    // The springs are saved before this rule first changes them. Later ticks blend from these
    // saved values, because c.main then already holds blended ones.
    if (b.ticks() == 0) {
        b.stiffness_start() = camera_load(m.focus_stiffness);
        b.damping_start() = camera_load(m.focus_damping);
        if (sub == 5) main_pose_from_level_camera(c, row, hero.position);
    }

    int32_t n = b.ticks() + 1;
    const bool stick = overlay_stick_off_centre(context);
    const bool moved = overlay_host(c.track.hero_motion_horizontal_length) > 0.0f;
    bool turn = true;
    switch (sub) {
        case 1:
        case 7:
        case 9:
        case 10:
            // These sub-kinds turn for ticks 1 to 199, then pause. Stick input, or hero motion
            // once the count has reached 200, sets it back to 200. After 200 quiet ticks the count
            // would reach 400 and becomes 1, which restarts both the turn ramp and the spring
            // blend.
            if (stick) {
                n = 200;
                turn = false;
            } else if (n < 200) {
            } else if (moved) {
                n = 200;
                turn = false;
            } else if (n > 399) {
                n = 1;
            } else {
                turn = false;
            }
            // Sub-kind 10 shares the counting but turns on every tick, even while the stick is
            // moved.
            if (sub == 10) {
                turn = true;
                c.moby_focus_state = 333;
                m.look_lock |= 3;
            }
            break;
        case 2:
        case 4:
            n = std::min(n, 200);
            m.look_lock |= 3;
            m.run_zoom_off = 1;
            break;
        case 3:
            // The count stays at 1, so the run counts as started without ever growing. The turn
            // below then divides by 1 and uses the full rate, while the spring blend stays at
            // 1/120 of its way.
            if (n > 1) n = 1;
            break;
        case 11:
            n = std::min(n, 200);
            c.moby_focus_state = 2;
            m.look_lock |= 3;
            break;
        default: n = std::min(n, 200); break;
    }
    // The count is at most 399 here, well within 16 bits.
    b.set_ticks(narrow<int16_t>(n));

    if (turn) {
        // The rate grows with the count up to tick 200: a turn rate of 2 degrees at tick 50 gives
        // 0.5 degrees, about 0.0087 radians.
        const float rate =
            static_cast<float>(n) / (sub == 3 ? 1.0f : 200.0f) * overlay_host(b.turn_rate()) * kVoDegree;
        const formats::Ps2SinCos sc = ps2_sincos(yaw);
        const Ps2Vec direction{camera_load(sc.cos), camera_load(sc.sin), Ps2Float{}, Ps2Float{}};
        camera_turn_toward_direction(c, vo_f(rate), direction, vo_f(overlay_host(b.pitch()) * kVoDegree));
    }

    // Requests (no override is active past the let-go above).
    const bool slow = sub == 6 || sub == 8;
    if (!b.distance().is_zero()) {
        if (slow) {
            overlay_request_distance(c, b.distance(), vo_f(0.002f), false);
            // A distance of 6 allows a run distance of up to 7.36.
            m.run_distance_max = vo_f(overlay_host(b.distance()) + 1.36f);
        } else {
            overlay_request_distance(c, b.distance(), vo_f(0.003f), true);
        }
    }
    if (!b.eye_height().is_zero()) overlay_request_eye_height(c, b.eye_height(), vo_f(slow ? 0.002f : 0.003f));
    if (!b.focus_height().is_zero()) overlay_request_focus_height(c, b.focus_height(), vo_f(slow ? 0.002f : 0.005f));
    if (!b.pitch_auto().is_zero()) m.pitch_auto = vo_f(overlay_host(b.pitch_auto()) * kVoDegree);
    // The lock bits are added with OR, so a lock already set by the sub-kind above stays when
    // these flags are 0.
    if (b.lock_pitch() != 0) m.look_lock |= 2;
    if (b.lock_yaw() != 0) m.look_lock |= 1;
    if (b.keep_arm() == 0) m.arm_follow = 0;
    if (!b.stiffness().is_zero() || !b.damping().is_zero())
        set_focus_springs(c, vo_spring_at(b.stiffness_start(), b.stiffness(), n),
                          vo_spring_at(b.damping_start(), b.damping(), n));
    // Sub-kind 9 counts its ticks like these three but does not get the smoothing.
    if (sub == 1 || sub == 7 || sub == 10) {
        m.run_zoom_off = 1;
        m.smooth_look = 1;
        m.vertical_stiffness = vo_f(0.01f);
        m.vertical_damping = vo_f(0.2f);
    }
}

namespace {

void fxo_leave(FollowCamera& c, FixedOverlay& f, uint64_t row) {
    // There is no once flag here: a fixed overlay that has run and leaves is done, and its rule
    // returns early from then on.
    if (f.ticks() != 0) f.set_done();
    f.set_ticks(0);
    overlay_slot_let_go(c, row);
}

bool fxo_turned(Ps2Float x) {
    const float v = x.to_host();
    // A value that is not a number counts as turned.
    return v != v || (v < 0.0f ? -v : v) > 0.01f;
}

// The first two ticks: the main pose at the record's point P looking at the
// hero H, with D the hero's gravity.
void fxo_place(FollowCamera& c, FixedOverlay& f, const Ps2Vec& point, const CameraHero& hero) {
    const Ps2Vec h = hero.position, d = hero.gravity;
    const Ps2Vec ph = vec3_sub(point, h);
    const std::array<float, 3> dh = overlay_point(d), phh = overlay_point(ph);
    // s is the offset from hero to point measured along gravity, and flat is what remains across
    // it. With the hero at the origin, gravity (0, 0, -1) and the point (3, 4, 2), s is -2, flat
    // is (3, 4, 0), dist is 5 and the eye height is 2.
    const float s = dh[0] * phh[0] + dh[1] * phh[1] + dh[2] * phh[2];
    const Ps2Vec flat = vec3_sub(ph, ps2_vec_scale(d, vo_f(s)));
    const std::array<float, 3> q = overlay_point(flat);
    const float dist = host::sqrt_f32(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    const float a = overlay_host(f.view_pitch_angle());
    // The focus height is where the line of sight at pitch a meets the hero's vertical: with eye
    // height 2, dist 5 and a tangent of 0.2 it is 2 - 1 = 1. At a quarter turn the tangent has no
    // usable value, so 0 is used.
    const float focus = (a < 0.0f ? -a : a) != 1.5707964f ? -s - host::sin_f32(a) / host::cos_f32(a) * dist : 0.0f;
    // The results are also stored in the overlay, since the rule's later requests read them to
    // hold this pose.
    f.distance() = vo_f(dist);
    f.eye_height() = vo_f(-s);
    f.focus_height() = vo_f(focus);

    MainPose& m = c.main;
    m.position = {point.x, point.y, point.z, m.position.w};
    m.distance = vo_f(dist);
    m.eye_height = vo_f(-s);
    m.focus_height = vo_f(focus);
    m.eye_base = vec3_add(h, ps2_vec_scale(d, vo_f(s)));
    // eye_base must be set first, as the arm runs from it to the point; in the example above it is
    // (0, 0, 2) and the arm (3, 4, 0).
    m.arm = m.arm_smoothed = vec3_sub(point, m.eye_base);
    m.look_point = m.look_anchor = vec3_sub(h, ps2_vec_scale(d, vo_f(focus)));
    m.focus_target = m.focus_smoothed = h;
    m.last_position = m.arm_end = point;
    m.distance_cut = Ps2Float{};
    m.focus_height_view = vo_f(focus);
    m.focus_height_view_speed = Ps2Float{};
    m.eye_height_view = vo_f(-s);
    m.eye_height_view_speed = Ps2Float{};
    m.view_pitch_speed = Ps2Float{};
    m.pitched_up = 0;
}

}  // namespace

void fixed_overlay_rule(FollowCamera& c, const CameraContext& context, const CameraHero& hero, uint64_t row) {
    LevelCamera& record = qz::at(c.level_cameras, row);
    if (c.kind_enabled[2] == 0 || !record.kind23) return;
    FixedOverlay f(*record.kind23);
    if (f.done() != 0) return;
    // These checks come before the volume test, so an overlay that has not started yet is not used
    // up by them and can start later.
    if (overlay_override(c) || (f.only_for_body_1() != 0 && hero.body != 1) ||
        (f.not_for_body_1() != 0 && hero.body == 1) ||
        (f.still_only() != 0 && (fxo_turned(c.main.yaw_step) || fxo_turned(c.main.pitch_input))))
        return fxo_leave(c, f, row);
    const std::array<float, 3> p = overlay_point(hero.position);
    const bool inside = c.level_views != nullptr && (level_camera_cuboid_test(c.level_views, p, f.cuboid_index()) ||
                                                     point_in_cylinder(c.level_views, p, f.cylinder_index()) ||
                                                     point_in_sphere(c.level_views, p, f.sphere_index()));
    if (!inside) {
        // Done for the level even when it never ran.
        f.set_done();
        return fxo_leave(c, f, row);
    }
    if (overlay_slot_held_against(c, row)) return fxo_leave(c, f, row);
    overlay_slot_take(c, row);
    if (overlay_l1_or_l2(context)) {
        // Pressing L1 or L2 during a run ends it for good; held before the first tick, it only
        // delays the start.
        if (f.ticks() != 0) f.set_done();
        f.set_ticks(0);
        // The slot can be emptied directly, because this row has just taken it and no override is
        // active.
        overlay_slot_empty(c);
        return;
    }
    // The pose is placed on two ticks, each time from the hero's current position. After that only
    // the requests below hold it, with the values of the second placing.
    if (f.ticks() < 2) fxo_place(c, f, camera_load(record.position()), hero);
    f.set_ticks(std::min(saturating_add(f.ticks(), 1), 200));
    if (!f.distance().is_zero()) overlay_request_distance(c, f.distance(), vo_f(0.003f), true);
    if (!f.eye_height().is_zero()) overlay_request_eye_height(c, f.eye_height(), vo_f(0.003f));
    if (!f.focus_height().is_zero()) overlay_request_focus_height(c, f.focus_height(), vo_f(0.005f));
    if (!f.pitch_auto().is_zero()) c.main.pitch_auto = vo_f(overlay_host(f.pitch_auto()) * kVoDegree);
    if (f.keep_arm() == 0) c.main.arm_follow = 0;
}

}  // namespace qz::game
