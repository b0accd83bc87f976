// The main camera's entry: the reset of its pose parameters and its seating,
// either the full placement behind the hero with collision probes (kind 2)
// or the re-anchoring around the hero that keeps the camera where it is
// (kinds 0 and 1).
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

// The part of v perpendicular to the unit axis n.
Ps2Vec mce_perpendicular(const Ps2Vec& v, const Ps2Vec& n) { return vec3_sub(v, ps2_vec_scale(n, ps2_dot3(v, n))); }

void mce_reset(FollowCamera& c, const CameraHero& hero) {
    MainPose& m = c.main;
    m.focus_target = hero.position;
    m.vertical_mode = 0;
    m.smooth_look = 0;
    m.focus_stiffness = camera_f(0.015f);
    m.focus_damping = camera_f(0.2f);
    m.vertical_stiffness = camera_f(0.015f);
    m.vertical_damping = camera_f(0.2f);
    m.focus_height = camera_f(1.5f);
    m.focus_height_request = ps2::kZero;
    m.focus_height_rate = camera_f(0.005f);
    m.focus_height_speed = ps2::kZero;
    m.eye_height = ps2::kTwo;
    m.yaw_step = m.pitch_step = ps2::kZero;
    m.elevation_speed = m.heading_speed = m.distance_speed = ps2::kZero;
    m.distance = camera_f(4.64f);
    m.distance_request_speed = ps2::kZero;
    m.distance_rate = camera_f(0.003f);
    m.focus_height_view_speed = m.eye_height_view_speed = ps2::kZero;
    m.arm_follow = 1;
    m.saved_forward_ticks = 0;
    m.pitched_up = 0;
    m.blend_ticks = 0;
    m.view_pitch = m.view_pitch_speed = ps2::kZero;
    m.eye_height_request_speed = ps2::kZero;
    m.eye_height_rate = camera_f(0.003f);
    m.base_distance = camera_f(4.64f);
    m.yaw_input = ps2::kZero;
    m.look_turn_rate = look_turn_rate(c.settings_copy.turn_speed);
    m.run_zoom_off = 0;
    m.yaw_input_speed = m.pitch_input = m.pitch_input_speed = ps2::kZero;
    m.look_lock = 0;
    m.run_distance = camera_f(4.64f);
    m.run_distance_max = camera_f(6.0f);
    m.yaw_auto = m.platform_yaw = m.pitch_auto = m.distance_cut = ps2::kZero;
    m.blocked_ticks = 0;
    m.probe_mask = c.query_mask;
    m.smooth_look_ticks = 0;
    m.focus_height_requested = m.distance_requested = m.eye_height_requested = 0;
    m.slide_state = m.cut_hold = m.run_hold_ticks = 0;
    m.cut_recover_ticks = 2000;
    m.clearance_step = camera_f(0.1f);
    m.clearance_scale = ps2::kOne;
    m.probe_count = camera_f(8.0f);
    c.overlay_tag = 0;
    c.overlay_row = 0;
    c.moby_focus_state = 0;
}

// The probed placement behind the hero.
void mce_place(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    MainPose& m = c.main;
    const Ps2Vec up = c.track.camera_up;
    const CameraProbes* probes = camera_context_probes(context);
    const GroundPoint g = hero_ground_point(c, context, hero, false);
    m.vertical_target = ps2_vec_scale(up, ps2_dot3(g.point, up));
    m.focus_target = g.point;
    m.look_point = m.look_anchor = vec3_add(m.focus_target, ps2_vec_scale(up, m.focus_height));
    m.anchor_speed = {};
    m.vertical_mode = m.vertical_mode_prev = 0;
    m.blend_step = ps2::kOne;
    m.blend_ticks = 0;
    m.focus_smoothed = m.focus_target;
    m.focus_speed = {};
    m.vertical_speed = {};
    m.eye_base = vec3_add(m.focus_target, ps2_vec_scale(up, m.eye_height));
    const Ps2Vec offset{-m.distance, ps2::kZero, m.eye_height, ps2::kZero};
    const Ps2Vec c0 = vec3_add(m.focus_target, mat4_apply_ps2(hero.rows, offset));
    const Ps2Vec s = vec3_add(m.focus_target, ps2_vec_scale(hero.rows[2], m.focus_height));
    const CameraProbeHit first = camera_probe_segment(probes, s, c0, 148);
    const uint32_t mask =
        first.hit && formats::vec_distance_xy(first.point, s) < camera_f(0.001f) ? 150u : 148u;
    const CameraProbeHit hit = camera_probe_segment(probes, s, c0, mask);
    if (!hit.hit) {
        m.position = c0;
    } else {
        const Ps2Vec i = vec3_sub(hit.point, s);
        const Ps2Float j = vec3_length(i);
        if (j.is_zero()) {
            m.position = m.focus_target;
        } else if (j >= camera_f(0.2f)) {
            m.position = vec3_add(s, ps2_vec_scale(i, (j - ps2::kHalf) / j));
        } else {
            const Ps2Vec a = vec3_add(m.focus_target, ps2_vec_scale(hero.rows[2], ps2::kHalf));
            Ps2Vec p = a;
            Ps2Float q = ps2::kHalf;
            for (int probe = 0; probe < 3; ++probe) {
                const CameraProbeHit h = camera_probe_sphere(probes, p, q, 4);
                if (!h.hit) {
                    if (probe == 0) {
                        q = camera_f(0.75f);
                        continue;
                    }
                    break;
                }
                p = h.point2;
            }
            const Ps2Vec r = vec3_sub(p, a);
            const Ps2Float lr = vec3_length(r);
            if (lr.is_zero()) {
                m.position = m.focus_target;
            } else {
                const Ps2Vec e = vec3_add(a, ps2_vec_scale(r, m.distance / lr));
                const CameraProbeHit k = camera_probe_segment(probes, a, e, mask);
                if (!k.hit) {
                    m.position = e;
                } else {
                    const Ps2Vec v = vec3_sub(k.point, p);
                    const Ps2Float w = vec3_length(v);
                    m.position = w.is_zero() ? m.focus_target
                                             : vec3_add(p, ps2_vec_scale(v, formats::ps2_div(w - ps2::kHalf, w)));
                }
            }
        }
    }
    if (vec3_length(mce_perpendicular(vec3_sub(m.position, m.focus_target), c.track.up_target)) < camera_f(0.05f))
        m.position = {m.position.x + ps2::kHalf, m.position.y + ps2::kHalf, m.position.z + ps2::kHalf, m.position.w};
    m.saved_position = m.position;
    const Ps2Vec look = vec3_add(m.focus_target, vec3_set_length(c.track.up_target, m.focus_height));
    const Ps2Vec f = vec3_set_length(vec3_sub(look, m.position), ps2::kOne);
    m.view_side = vec3_set_length(formats::ps2_cross(c.track.up_target, f), ps2::kOne);
    m.view_up = formats::ps2_cross(f, m.view_side);
    m.view_forward = f;
    m.saved_forward = f;
}

void mce_reanchor(FollowCamera& c, const CameraHero& hero, uint8_t kind) {
    MainPose& m = c.main;
    const Ps2Vec u = formats::ps2_vec_scale(hero.gravity, -ps2::kOne);
    m.focus_target = m.focus_smoothed = hero.position;
    m.vertical_target = ps2_vec_scale(u, ps2_dot3(hero.position, u));
    m.focus_speed = {};
    m.vertical_speed = {};
    m.anchor_speed = {};
    m.eye_base = vec3_add(m.focus_target, ps2_vec_scale(u, ps2::kTwo));
    m.look_point = m.look_anchor = vec3_add(m.focus_target, ps2_vec_scale(u, m.focus_height));
    m.arm = m.arm_smoothed = vec3_sub(m.position, m.eye_base);
    m.last_position = m.position;
    m.arm_end = vec3_add(m.eye_base, m.arm);
    m.saved_forward = m.view_forward;
    m.saved_forward_ticks = kind == 1 ? 0 : 90;
    c.overlay_tag = 0;
    c.overlay_row = 0;
}

}  // namespace

void main_camera_enter(FollowCamera& c, const CameraContext& context, uint8_t kind) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    mce_reset(c, hero);
    if (kind == 2) mce_place(c, context, hero);
    else mce_reanchor(c, hero, kind);
    MainPose& m = c.main;
    m.arm = vec3_sub(m.position, m.eye_base);
    m.arm_smoothed = m.arm;
    m.last_position = m.position;
    m.arm_end = m.position;
    const Ps2Vec g = vec3_set_length(hero.gravity, ps2::kOne);
    const Ps2Float h = vec3_length(mce_perpendicular(m.arm, g));
    m.distance_cut = m.distance - h;
    if (m.distance_cut.negative() && formats::ps2_abs(m.distance_cut) > camera_f(0.1f)) m.cut_hold = 1;
    m.focus_height_view = m.focus_height;
    m.eye_height_view = m.eye_height;
}

}  // namespace qz::game
