/*
 * Runs a list of camera commands against the follow camera's state, one at a time, so each command
 * sees what the earlier ones left behind. The kind picks the target: the main pose, the scripted
 * or orbit camera through a virtual interface, the swing camera, or a level camera record found by
 * row. Many main pose changes are dropped, not queued, while another camera overrides the main
 * one. Obstruction reports build up in the probe state until a reset report clears it.
 */
#include "qz-game/src/cameras/camera_commands.hpp"

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/focus/focus_overlay.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/orbit/orbit_camera.hpp"
#include "qz-game/src/cameras/scripted/scripted_camera.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

namespace {

bool cc_any_override(const FollowCamera& c) {
    return c.orbit_active != 0 || c.scripted_active != 0 || c.look_active != 0 || c.swing_active != 0 ||
           c.class_active != 0;
}

Ps2Vec cc_vec_at(const CameraCommand& k, size_t offset) {
    return {k.f32_at(offset), k.f32_at(offset + 4), k.f32_at(offset + 8), ps2::kZero};
}

// The angle between v (of length `length`) and the unit forward f: pi/2
// less the arc sine of their cosine, clamped to [-1, 1].
Ps2Float cc_angle_to(const Ps2Vec& v, Ps2Float length, const Ps2Vec& f) {
    // The length must not be zero. The obstruction report sees to that by rejecting a zero e and
    // replacing a zero r before it calls here.
    Ps2Float cosine = ps2_dot3(v, f) / length;
    if (cosine < -ps2::kOne) cosine = -ps2::kOne;
    if (cosine > ps2::kOne) cosine = ps2::kOne;
    // A cosine of 1 gives 0, straight ahead; a cosine of 0 gives pi/2, square to the side.
    return ps2::kHalfPi - ps2_asin(cosine);
}

// Kind 6: back to the main camera behind the hero; an orbit, scripted or
// look camera stays as it is.
void cc_reset_main(FollowCamera& c, const CameraContext& context) {
    c.class_exit = 0;
    follow_camera_put_behind_hero(c, context, camera_hero_of(camera_context_hero(context)));
}

// The level camera record of a command's row; none past the list.
LevelCamera* cc_record(FollowCamera& c, uint64_t row) {
    // The pointer aims into the level_cameras vector, so it must not be kept across a change of
    // that vector's size.
    return row < c.level_cameras.size() ? &c.level_cameras[row] : nullptr;
}

void cc_apply(FollowCamera& c, const CameraCommand& k, const CameraContext& context,
              ScriptedCameraCommands& scripted) {
    MainPose& m = c.main;
    // Worked out afresh for each command, so an override flag changed by one command already
    // counts for the next in the list.
    const bool free = !cc_any_override(c);
    switch (k.kind) {
        case 0: scripted.scripted_camera_start(c, context, k); break;
        case 1:
        case 2:
        case 3:
        case 4: scripted.scripted_camera_set(c, context, k); break;
        case 5:
            // Needs the value 1 exactly, whereas kind 27 tests for 0; at another value both
            // commands do nothing.
            if (c.scripted_active == 1) scripted.scripted_camera_end_request(c, k);
            break;
        case 6: cc_reset_main(c, context); break;
        case 7: break;
        case 8: scripted.orbit_camera_command(c, context, k); break;
        case 9: {
            // Without a pad the stick reads zero, which stays under the report's 0.05 limit, so
            // the report is still considered.
            const Ps2Float stick = context.pad ? camera_load(context.pad->sticks[1]) : ps2::kZero;
            camera_obstruction_report(c, k.u32_at(8), cc_vec_at(k, 12), cc_vec_at(k, 24), k.u64_at(40), stick);
            break;
        }
        case 10:
            if (!free) break;
            m.distance_request = camera_store(k.f32_at(4));
            m.distance_rate = camera_store(k.f32_at(8));
            m.distance_requested = 1;
            // A nonzero option also makes the requested distance the new base; otherwise the base
            // stays as it was.
            if (k.option != 0) m.base_distance = m.distance_request;
            break;
        case 11:
            if (!free) break;
            m.eye_height_request = camera_store(k.f32_at(4));
            m.eye_height_rate = camera_store(k.f32_at(8));
            m.eye_height_requested = 1;
            break;
        case 12: camera_turn_toward_direction(c, k.f32_at(4), cc_vec_at(k, 12), k.f32_at(8)); break;
        case 13: camera_turn_toward_point(c, k.f32_at(4), cc_vec_at(k, 12), k.f32_at(8)); break;
        case 14:
            if (!free) break;
            m.focus_height_requested = 1;
            m.focus_height_rate = camera_store(k.f32_at(8));
            // With an option the value is an offset from the saved focus height, without one it is
            // the height itself: for a saved 1.5 and a value of 0.5, the request is 2.0 or 0.5.
            m.focus_height_request =
                camera_store(k.option != 0 ? camera_load(c.main_saved.focus_height) + k.f32_at(4) : k.f32_at(4));
            break;
        case 15:
            c.watched_tag = k.u64_at(8);
            c.watched_row = k.u64_at(16);
            break;
        case 16:
            if (!free) break;
            // Zero means "keep the present value", so this command cannot set the stiffness or the
            // damping to zero.
            if (!k.f32_at(4).is_zero()) m.focus_stiffness = camera_store(k.f32_at(4));
            if (!k.f32_at(8).is_zero()) m.focus_damping = camera_store(k.f32_at(8));
            break;
        case 17:
            if (free) m.look_lock |= 3u;
            break;
        case 18:
            if (free) m.smooth_look = 1;
            break;
        case 19:
            if (free) m.arm_follow = k.i16_at_2();
            break;
        case 20:
            if (!free) break;
            m.saved_forward_ticks = 90;
            m.saved_forward = m.view_forward;
            break;
        case 21: c.look_idle_ticks = k.u32_at(4); break;
        case 22:
            // The row sits at byte 16 here, not at 8 as in kinds 23 to 25, because bytes 4 to 11
            // hold the two floats. A row past the list, or a record without this block, makes the
            // command do nothing.
            if (LevelCamera* r = cc_record(c, k.u64_at(16)); r != nullptr && r->kind18) {
                FocusOverlay f(*r->kind18);
                f.distance() = k.f32_at(4);
                f.eye_height() = k.f32_at(8);
            }
            break;
        case 23:
            if (LevelCamera* r = cc_record(c, k.u64_at(8)); r != nullptr && r->kind18) FocusOverlay(*r->kind18).suspend() = 1;
            break;
        case 24:
            if (LevelCamera* r = cc_record(c, k.u64_at(8)); r != nullptr && r->kind19_20) {
                r->kind19_20->standing_trigger() = 1;
                r->kind19_20->disabled() = 0;
            }
            break;
        case 25: {
            // Stricter than a test of class_active: one other active camera is enough to have the
            // command ignored.
            const bool fly_by_alone = c.class_active != 0 && c.class_id == 19 && c.orbit_active == 0 &&
                                      c.scripted_active == 0 && c.look_active == 0 && c.swing_active == 0;
            if (!fly_by_alone) break;
            if (LevelCamera* r = cc_record(c, k.u64_at(8)); r != nullptr && r->kind19_20) r->kind19_20->disabled() = 1;
            break;
        }
        case 26:
            if (c.swing_active == 0) break;
            // The heading comes from the command; the look height, distance and height are fixed
            // values.
            c.swing_heading_override = 1;
            c.swing_override_heading = camera_store(k.f32_at(4));
            c.swing_look_height = camera_f(2.0f);
            c.swing_distance = camera_f(7.0f);
            c.swing_height = camera_f(2.0f);
            break;
        case 27:
            // Kind 0 is passed on even while a scripted camera runs; this kind is not.
            if (c.scripted_active == 0) scripted.scripted_camera_start(c, context, k);
            break;
        default: fatal("camera command: kind {} is not one of 0 to 27", k.kind);
    }
}

}  // namespace

void ScriptedCameraCommands::scripted_camera_start(FollowCamera& camera, const CameraContext& context,
                                                   const CameraCommand& command) {
    // The qualified name is needed: inside the class, the plain name would find this member and
    // hide the free function.
    qz::game::scripted_camera_start(camera, command, camera_hero_of(camera_context_hero(context)).position);
}

void ScriptedCameraCommands::scripted_camera_set(FollowCamera& camera, const CameraContext& context,
                                                 const CameraCommand& command) {
    qz::game::scripted_camera_set(camera, command, camera_hero_of(camera_context_hero(context)).position);
}

void ScriptedCameraCommands::scripted_camera_end_request(FollowCamera& camera, const CameraCommand& command) {
    qz::game::scripted_camera_end_request(camera, command);
}

void ScriptedCameraCommands::orbit_camera_command(FollowCamera& camera, const CameraContext& context,
                                                  const CameraCommand& command) {
    qz::game::orbit_camera_command(camera, command, camera_hero_of(camera_context_hero(context)).position);
}

ScriptedCameraCommands& scripted_camera_commands_built() {
    // Built on the first call and shared by all callers, so state kept in it would be shared too.
    static ScriptedCameraCommands scripted;
    return scripted;
}

void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                  const CameraContext& context, ScriptedCameraCommands& scripted) {
    for (const CameraCommand& k : commands) cc_apply(camera, k, context, scripted);
}

void camera_obstruction_report(FollowCamera& c, uint32_t report, const Ps2Vec& a, const Ps2Vec& b,
                               uint64_t reporter, Ps2Float stick) {
    CameraProbeState& p = c.probe;
    // The reset comes before the stick and override tests, so it works even when reports are being
    // refused. The distance of 10000 lies beyond the 22 limit below, so it shuts out no report.
    if (report != 1) {
        p.probe_hit = 0;
        p.probe_distance = camera_f(10000.0f);
        p.probe_fade = ps2::kZero;
        p.probe_enabled = 1;
        return;
    }
    if (ps2_abs(stick) > camera_f(0.05f) || cc_any_override(c)) return;
    const Ps2Vec v = vec3_sub(a, b);
    const Ps2Float e = vec3_length(v);
    // The last test compares with the distance stored by an earlier hit, so once one report is
    // accepted, later ones must have a shorter a-to-b length until a reset.
    if (!(e > ps2::kZero && e < camera_f(22.0f) && v.z > ps2::kZero && e < camera_load(p.probe_distance))) return;
    const Ps2Vec forward = camera_load(c.main.view_forward);
    // The limits are in radians: about 64 degrees here for the line from b to a, and about 36
    // degrees below for the line from the camera to a.
    if (!(cc_angle_to(v, e, forward) < camera_f(1.1170107f))) return;
    const Ps2Vec w = vec3_sub(a, camera_load(c.main.position));
    Ps2Float r = vec3_length(w);
    // Keeps the division defined. With the camera exactly at a, the dot product is 0, the angle
    // comes out as pi/2, and the next test refuses the report.
    if (r.is_zero()) r = camera_f(0.0001f);
    if (!(cc_angle_to(w, r, forward) < camera_f(0.62831855f))) return;
    // Each accepted report adds 0.03, so from zero the fade reaches its cap of 1 at the 34th.
    const Ps2Float raised = camera_load(p.probe_fade) + camera_f(0.03f);
    p.probe_fade = raised > ps2::kOne ? ps2::kOne : raised;
    p.probe_hit = 1;
    p.probe_object = reporter;
    p.probe_distance = r;
}

}  // namespace qz::game
