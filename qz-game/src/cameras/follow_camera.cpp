/*
 * Runs the follow camera for one tick and moves control between its behaviours. follow_camera_step
 * refreshes the query masks and the hero track, asks the level cameras for a selection, lets the
 * active behaviour run or hand over, and then passes the pose to the blend and the output. The
 * active flags in FollowCamera decide who holds the view, and when none is set the main camera
 * does. A handover captures the current pose while the old flags still stand, because the blend
 * needs the pose that was showing. The creation, tracking and turn functions work on the same
 * record.
 */
#include "qz-game/src/cameras/follow_camera_core.hpp"

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/look/look_camera.hpp"
#include "qz-game/src/cameras/orbit/orbit_camera.hpp"
#include "qz-game/src/cameras/scripted/scripted_camera.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// Replaces w and keeps x, y and z, since the fourth component means different things in different
// places here: 0 for a rotation row, 1 for a position, or a value carried along.
Ps2Vec fc_xyz(const Ps2Vec& v, Ps2Float w) { return {v.x, v.y, v.z, w}; }

// Whether a class may start in a class camera from the level selection:
// the index of its kind flag, or none.
std::optional<size_t> fc_class_kind(uint32_t class_id) {
    // The result indexes kind_enabled, whose order is not that of the class ids: class 1 gives
    // slot 5 and class 3 gives slot 4. Classes 0, 4 and 7 yield none because follow_camera_step
    // handles them by separate tests; class 7 checks slot 1 there.
    switch (class_id) {
        case 1: return 5;
        case 3: return 4;
        case 8: return 7;
        case 14: return 6;
        case 19: return 8;
        case 20:
        case 21: return 9;
        default: return std::nullopt;
    }
}

// The transition byte of the first level camera of class 0 (0 without one),
// and whether a record is a fly-by that starts while the hero stands in it.
uint8_t fc_main_transition(const FollowCamera& camera) {
    // The first class 0 record in list order wins, so reordering level_cameras can change how the
    // camera returns to main.
    for (const LevelCamera& r : camera.level_cameras)
        if (r.kind() == 0) return r.header.transition;
    // A 0 matches none of the transition cases tested below, so the exit kind alone then decides
    // the handover.
    return 0;
}
// A row past the end and a record without the kind 19/20 part both answer false, so the caller may
// pass level_camera_row unchecked.
bool fc_standing_fly_by(const FollowCamera& camera, uint64_t row) {
    if (row >= camera.level_cameras.size()) return false;
    const std::optional<CameraKind19Part>& f = camera.level_cameras[row].kind19_20;
    return f && f->standing_trigger() != 0 && f->disabled() == 0;
}

CameraPoseRows fc_pose_of(const std::array<Ps2Vec, 4>& m) { return {{m[0], m[1], m[2]}, m[3]}; }

// The pose is picked by the active flags, so call this before clearing or setting any of them;
// afterwards it would return another behaviour's pose.
CameraPoseRows fc_capture(const FollowCamera& camera) { return fc_pose_of(follow_camera_current_pose(camera)); }

// The captured pose serves twice: the class camera enters from it, and the caller hands it to
// camera_blend at the end of the tick. level_camera_row must already hold this tick's selection.
void fc_start_class(FollowCamera& camera, const CameraContext& context, ClassCameraRoutines& classes,
                    uint32_t class_id, std::optional<CameraPoseRows>& captured) {
    captured = fc_capture(camera);
    classes.class_camera_enter(camera, context, class_id, camera.level_camera_row, *captured);
}

// Sets the masks for the tick's probes. Hero kind 17 gets 52 whatever the water does. Kind 18 or
// state 115 also gets 52, but falls back to 20 when the stored eye is above the water surface: a
// surface at 0 and an eye at 5 give 20.
void fc_query_masks(FollowCamera& camera, const CameraHero& hero) {
    uint32_t mask = 20;
    if (hero.kind == 17) {
        mask = 52;
    } else {
        if (hero.kind == 18 || hero.state == 115) mask = 52;
        const Ps2Float eye_z = camera.view.eye[2];
        if (!(hero.water_surface.is_zero() && eye_z.is_zero()) && hero.water_surface < eye_z) mask = 20;
    }
    camera.query_mask = mask;
    camera.query_mask_ext = mask | 0x80u;
    // The first flag that holds wins. With none set, zone_bits keeps its value from earlier ticks,
    // so the last known surface lasts while the hero touches nothing listed; water resets it to 0.
    if (hero.on_surface_1) camera.zone_bits = 0x100;
    else if (hero.on_surface_11) camera.zone_bits = 0xB00;
    else if (hero.on_surface_3) camera.zone_bits = 0x300;
    else if (hero.on_surface_13) camera.zone_bits = 0xD00;
    else if (hero.on_water) camera.zone_bits = 0;
    // The zone sits above the low byte, so the two parts do not overlap: 0xB00 becomes 0xBB4.
    camera.zone_query_mask = camera.zone_bits | 0xB4u;
}

// The class-rate blend: 0.01 a tick after a class-1 level camera, else
// 0.018.
void fc_class_rate_blend(FollowCamera& c) {
    BlendState& b = c.blend;
    b.rate_a = b.rate_b = c.level_camera_class == 1 ? camera_f(0.01f) : camera_f(0.018f);
    b.blend_kind = 0;
    // State 1 starts a blend from rest and state 2 restarts one that is still running; 0 means
    // that no blend is active. The other handovers use the same rule.
    b.blend_state = b.blend_state != 0 ? 2 : 1;
}

// The exit kind of the behaviour that hands the camera back.
uint8_t fc_exit_kind(const FollowCamera& c) {
    // An orbit, scripted or look camera can lie over a class camera, and then the exit kind of the
    // class camera below counts. Class 7 reports the swing's exit kind and class 0 the fallback
    // transition.
    if (c.orbit_active || c.scripted_active || c.look_active) return c.class_active == 1 ? c.class_exit : 0;
    if (c.swing_active) return c.swing_exit;
    if (c.class_active) return c.class_id == 7 ? c.swing_exit : c.class_id == 0 ? c.fallback_transition : c.class_exit;
    return c.fallback_transition;
}

// The blend settings of a class camera handing over to the swing camera:
// by its exit kind a and the transition byte c of the chosen record.
void fc_swing_handover_blend(FollowCamera& c, uint8_t a, uint8_t t) {
    BlendState& b = c.blend;
    auto blend = [&] { b.blend_state = b.blend_state != 0 ? 2 : 1; };
    if (a == 4) return;
    // Exit kind 2 marks a blend even if the transition is neither 1 nor 5, in which case the rates
    // and kind already stored are used. For example, a = 2 with t = 5 stores kind 2 and length 40,
    // while a = 0 with t = 3 passes every test and changes nothing.
    if (a == 2 || t == 1) {
        if (t == 1) {
            b.rate_a = b.rate_b = camera_f(0.018f);
            b.blend_kind = 0;
        } else if (t == 5) {
            b.blend_kind = 2;
            b.blend_length = 40;
        }
        blend();
    } else if (t == 5) {
        b.blend_kind = 2;
        b.blend_length = 40;
        blend();
    } else if (a == 5 || t == 6) {
        fc_class_rate_blend(c);
    }
}

// Whether the hero's facing and the look's forward row, both flattened onto
// the plane normal to the up target, are 80 degrees or more apart (host
// single precision; false when either flattens to nothing).
bool fc_look_faces_away(const FollowCamera& c, const CameraHero& hero) {
    // The projection below subtracts the part along u, which is right only for a unit vector;
    // follow_camera_track_hero gives up_target length 1.
    const camhv::V3 u = camhv::in(camera_load(c.track.up_target));
    auto flat = [&](const Ps2Vec& v) {
        const camhv::V3 w = camhv::in(camera_load(v));
        return camhv::sub(w, camhv::scale(u, camhv::dot(u, w)));
    };
    const camhv::V3 p = flat(hero.rows[0]), q = flat(c.look_pose.rows[0]);
    const float lp = camhv::length(p), lq = camhv::length(q);
    // A vector parallel to the up target flattens to zero length, which would make the division
    // below meaningless.
    if (lp == 0.0f || lq == 0.0f) return false;
    float cosine = camhv::dot(p, q) / (lp * lq);
    // Rounding can push the quotient slightly past 1 or -1, where the arcsine has no value, hence
    // the clamp.
    if (cosine < -1.0f) cosine = -1.0f;
    if (cosine > 1.0f) cosine = 1.0f;
    // The angle is taken as pi/2 minus the arcsine. A cosine of 0 gives 1.5708, which passes the
    // limit; a cosine of 0.5 gives 1.0472, which does not.
    return 1.5707964f - host::asin_f32(cosine) >= 1.3962634f;
}

}  // namespace

std::optional<CameraPoseRows> ClassCameraRoutines::scripted_camera_step(FollowCamera& camera,
                                                                        const CameraContext& context) {
    return scripted_camera_run(camera, context, camera_hero_of(camera_context_hero(context)));
}

std::optional<CameraPoseRows> ClassCameraRoutines::orbit_camera_step(FollowCamera& camera,
                                                                     const CameraContext& context) {
    return orbit_camera_run(camera, context);
}

void ClassCameraRoutines::look_start(FollowCamera& camera, const CameraContext& context,
                                     const CameraPoseRows& pose) {
    // The qualified name is needed: a plain look_start would find this member first and call
    // itself without end. The same holds in look_step below.
    qz::game::look_start(camera, context, pose);
}

void ClassCameraRoutines::look_step(FollowCamera& camera, const CameraContext& context) {
    qz::game::look_step(camera, context);
}

// Turns a missing hero into a std::logic_error, so code after this call can use the reference
// without a test.
const HeroRecord& camera_context_hero(const CameraContext& context) {
    if (context.hero == nullptr) throw std::logic_error("camera call without a hero record");
    return *context.hero;
}

// Unlike the hero, absent probes are no error here; the null pointer is passed on and the caller
// must deal with it.
const CameraProbes* camera_context_probes(const CameraContext& context) { return context.probes; }

FollowCamera follow_camera_new(const CameraContext& context, const CameraSettings& settings) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    FollowCamera c;
    c.kind_enabled.fill(1);
    c.spawn.tag = 2;
    c.fade_pair = {ps2::kZero, camera_f(0.63f)};
    c.settings_copy = settings;
    HeroTrack& t = c.track;
    // All three up vectors start equal, and the previous position and the yaw history start at the
    // hero's own values, so the first tracking step sees no motion and no turn.
    t.camera_up = t.up_target = t.up_target_previous = vec3_set_length(hero.rows[2], ps2::kOne);
    t.hero_position_previous = hero.position;
    t.hero_yaw_history.fill(hero.heading);
    t.hero_z = hero.position.z;
    c.main.look_turn_rate = look_turn_rate(settings.turn_speed);
    // Runs last because it tracks the hero and enters the main camera, which needs the track and
    // settings filled above.
    follow_camera_put_behind_hero(c, context, hero);
    return c;
}

// Drops the class and swing cameras and any blend, then enters the main camera at once. The orbit,
// scripted and look flags are left alone, so a caller that wants those ended must clear them
// itself.
void follow_camera_put_behind_hero(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    c.class_active = 0;
    c.swing_active = 0;
    c.swing_exit = 0;
    c.fallback_transition = 0;
    c.blend.blend_state = 0;
    follow_camera_track_hero(c, hero);
    main_camera_enter(c, context, 2);
    c.main_saved = c.main;
    c.view.eye = {c.main.position.x, c.main.position.y, c.main.position.z};
    c.main.saved_position = c.main.position;
    // Must follow the tracking call, which moves the tracked height by a spring. This overwrites
    // the lagging value, so the camera starts at the hero's true height.
    c.track.hero = hero.position;
}

// Advances the track by one tick. Call it once per tick: the springs, the motion since the last
// call and the yaw history all move on with each call.
void follow_camera_track_hero(FollowCamera& camera, const CameraHero& hero) {
    HeroTrack& t = camera.track;
    t.up_target_previous = t.up_target;
    // The negative length turns gravity around, so up points against it with length 1.
    t.up_target = vec3_set_length(hero.gravity, -ps2::kOne);
    Ps2Vec target = t.up_target;
    // Below -0.98 the two vectors are more than about 168 degrees apart. A spring along that line
    // would shrink the up vector through zero, so the target is pushed aside: (0, 0, 1) becomes
    // (0.2, 0.2, 1.2). up_target itself stays exact.
    if (ps2_dot3(t.camera_up, t.up_target) < camera_f(-0.98f)) {
        const Ps2Float nudge = camera_f(0.2f);
        target = {target.x + nudge, target.y + nudge, target.z + nudge, target.w};
    }
    // Each axis springs by itself with its own stored speed, so the result is no longer of unit
    // length until it is rescaled below.
    for (int i = 0; i < 3; ++i)
        t.camera_up[i] = camera_spring_step(t.camera_up[i], target[i], camera_f(0.015f), camera_f(0.2f), ps2::kZero,
                                            t.camera_up_speed[static_cast<size_t>(i)]);
    t.camera_up = vec3_set_length(t.camera_up, ps2::kOne);
    // Needs last tick's position, so it has to come before hero_position_previous is overwritten.
    t.hero_motion = fc_xyz(vec3_sub(hero.position, t.hero_position_previous), hero.position.w);
    t.hero_motion_length = vec3_length(t.hero_motion);
    t.hero_motion_up = ps2_dot3(t.hero_motion, t.camera_up);
    // Splits the motion along the smoothed up vector, not up_target. With up (0, 0, 1) and motion
    // (3, 4, 2), the vertical part is (0, 0, 2) and the horizontal part (3, 4, 0) has length 5,
    // stored before the part is scaled to (0.6, 0.8, 0).
    t.hero_motion_vertical = ps2_vec_scale(t.camera_up, t.hero_motion_up);
    t.hero_motion_horizontal = vec3_sub(t.hero_motion, t.hero_motion_vertical);
    t.hero_motion_horizontal_length = vec3_length(t.hero_motion_horizontal);
    t.hero_motion_horizontal = ps2_vec_scale(t.hero_motion_horizontal, ps2::kOne / t.hero_motion_horizontal_length);
    t.hero_position_previous = hero.position;
    t.hero.x = hero.position.x;
    t.hero.y = hero.position.y;
    // x and y follow the hero directly, but the height lags on a spring. During camera request 80
    // the height is held, unless the hero is in state 17; w holds the hero's unsmoothed z from the
    // last tick that was not held.
    if (!(hero.camera_request == 80 && hero.state != 17)) {
        t.hero.z = camera_spring_step(t.hero.z, hero.position.z, camera_f(0.0075f), camera_f(0.175f), ps2::kZero,
                                      t.hero_height_speed);
        t.hero.w = hero.position.z;
    }
    // The oldest heading is at the front and the newest at the back: 1, 2, 3 followed by a heading
    // of 4 becomes 2, 3, 4.
    for (size_t i = 0; i + 1 < t.hero_yaw_history.size(); ++i) t.hero_yaw_history[i] = t.hero_yaw_history[i + 1];
    t.hero_yaw_history.back() = hero.heading;
    t.hero_z = hero.position.z;
    t.zero = 0;
}

// Several active flags may be set at once, so this order is the ranking: orbit, scripted, swing,
// class, look, then main. An overlay that fails to clear its flag keeps hiding those ranked below
// it.
std::array<Ps2Vec, 4> follow_camera_current_pose(const FollowCamera& c) {
    const CameraPoseRows* p = nullptr;
    if (c.orbit_active) p = &c.orbit_pose;
    else if (c.scripted_active) p = &c.scripted_pose;
    else if (c.swing_active) p = &c.swing_pose;
    else if (c.class_active) p = &c.class_pose;
    else if (c.look_active) p = &c.look_pose;
    if (p == nullptr) return {c.main.view_forward, c.main.view_side, c.main.view_up, c.main.position};
    std::array<Ps2Vec, 4> m;
    for (size_t i = 0; i < 3; ++i) m[i] = camera_store(fc_xyz(p->rows[i], ps2::kZero));
    m[3] = camera_store(fc_xyz(p->position, ps2::kOne));
    return m;
}

// Hands the view back to the main camera. The exit kind a is tested before the transition t in
// most cases, and together they choose the blend and whether main starts from the given pose
// (entry kind 0) or by entry kind 2.
void follow_camera_return_to_main(FollowCamera& c, const CameraContext& context, const CameraPoseRows& pose) {
    // Read before anything changes, since it depends on the active flags and on exit fields that
    // are cleared at the end.
    const uint8_t a = fc_exit_kind(c);
    const uint8_t t = fc_main_transition(c);
    BlendState& b = c.blend;
    auto blend = [&] { b.blend_state = b.blend_state != 0 ? 2 : 1; };
    auto class_rate_blend = [&] { fc_class_rate_blend(c); };
    auto quaternion_rates = [&] {
        b.rate_a = b.rate_b = camera_f(0.018f);
        b.blend_kind = 0;
    };
    auto orbit_rates = [&] {
        b.blend_kind = 2;
        b.blend_length = 40;
    };
    // kCut and kReset enter main the same way; they differ in that kReset has already marked a
    // blend. For example, a = 0 with t = 5 blends by length 40 and resets, a = 3 with t = 6 blends
    // at the class rate and keeps the pose, and a = 0 with t = 0 matches no branch and stays kCut.
    enum class End { kCut, kReset, kKeep };
    End end = End::kCut;
    if (a == 4) {
        end = End::kCut;
    } else if (a == 2) {
        if (t == 1) quaternion_rates();
        else if (t == 5) orbit_rates();
        blend();
        end = End::kReset;
    } else if (t == 1) {
        quaternion_rates();
        blend();
        end = End::kReset;
    } else if (t == 5) {
        orbit_rates();
        blend();
        end = End::kReset;
    } else if (a == 3) {
        if (t == 6) class_rate_blend();
        end = End::kKeep;
    } else if (a == 5) {
        class_rate_blend();
        end = End::kKeep;
    } else if (t == 3) {
        end = End::kKeep;
    } else if (t == 6) {
        class_rate_blend();
        end = End::kKeep;
    }
    // The pose has to be in c.main before the call, because entry kind 0 gets it from there and
    // not as an argument.
    if (end == End::kKeep) {
        c.main.view_forward = pose.rows[0];
        c.main.view_side = pose.rows[1];
        c.main.view_up = pose.rows[2];
        c.main.position = pose.position;
        main_camera_enter(c, context, 0);
    } else {
        main_camera_enter(c, context, 2);
    }
    c.class_active = 0;
    c.class_exit = 0;
    c.fallback_transition = 0;
    c.ticks_in_mode = 0;
    // Taken after the entry, so main_saved matches the state main really starts from.
    c.main_saved = c.main;
}

CameraOutput follow_camera_step(FollowCamera& c, const CameraContext& context, ClassCameraRoutines& classes) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    // 1. The tick's sound request; the tick count.
    c.hit_flag = 0;
    // Counted before the behaviours run; a return to main sets it back to 0 within the same tick.
    c.ticks_in_mode += 1;
    // 2. Query masks.
    fc_query_masks(c, hero);
    // 3. Hero tracking.
    follow_camera_track_hero(c, hero);
    // 4. Choose and run the behaviour.
    std::optional<CameraPoseRows> captured;
    // The flags as they stood at the start of the tick. The branches of step 4 test these copies,
    // so a behaviour that starts or ends midway does not send the tick into a second branch.
    const bool O = c.orbit_active != 0, S = c.scripted_active != 0, W = c.swing_active != 0,
               C = c.class_active != 0, L = c.look_active != 0;
    auto main_entry_after_capture = [&](uint8_t kind) {
        main_camera_enter(c, context, kind);
        c.main_saved = c.main;
        c.ticks_in_mode = 0;
    };
    if (!W && !C && (O || S || L)) {
        const CameraSelection r = classes.level_camera_select(c, context);
        // A scripted camera gives way to one thing here: an enabled class 19 fly-by whose record
        // triggers while the hero stands in it. Any other selection is ignored and the script runs
        // on.
        if (S && !O) {
            const bool fly_by = r.found && r.class_id == 19 && c.level_camera_found && c.kind_enabled[8] != 0 &&
                                fc_standing_fly_by(c, c.level_camera_row);
            if (fly_by) {
                captured = fc_pose_of(follow_camera_current_pose(c));
                captured->rows = c.scripted_pose.rows;
                captured->position = c.scripted_pose.position;
                // The scripted pose ranks above the class pose in follow_camera_current_pose, so
                // with this flag left set the fly-by would stay hidden.
                c.scripted_active = 0;
                c.scripted.end_request = 0;
                classes.class_camera_enter(c, context, 19, c.level_camera_row, *captured);
            } else {
                captured = classes.scripted_camera_step(c, context);
            }
        } else if (O) {
            captured = classes.orbit_camera_step(c, context);
        } else if (L) {
            // The look's own exit test follows below.
        }
    }
    if (O || S) {
        // Handled above.
    } else if (W) {
        // Exit kind 3 marks the swing as over for the hero. It does not end the camera by itself;
        // it lets the selection below take the view away.
        if (hero.camera_request != 7 && hero.state != 6) c.swing_exit = 3;
        const CameraSelection r = classes.level_camera_select(c, context);
        // At most one of the two ends up true. When a class camera takes over, both stay false, so
        // the swing is not stepped in that tick.
        bool leave = false, keep = !r.found;
        if (r.found) {
            const std::optional<size_t> k = fc_class_kind(r.class_id);
            if (r.class_id == 0) {
                leave = true;
            } else if (k && c.kind_enabled[*k] != 0 && c.level_camera_found) {
                fc_start_class(c, context, classes, r.class_id, captured);
            } else {
                // The offered class cannot start, so it is recorded as pending. The swing goes on
                // while its exit kind is 0 and otherwise leaves to the main camera.
                c.pending_class = {1, r.class_id};
                if (c.swing_exit == 0) keep = true;
                else leave = true;
            }
        }
        if (keep) {
            captured = classes.swing_camera_step(c, context);
        } else if (leave) {
            // Capture first: once swing_active is 0 the current pose would no longer be the
            // swing's. The pose is then copied into main so that it starts where the swing
            // stopped.
            captured = fc_capture(c);
            c.swing_active = 0;
            c.main.view_forward = captured->rows[0];
            c.main.view_side = captured->rows[1];
            c.main.view_up = captured->rows[2];
            c.main.position = captured->position;
            main_entry_after_capture(hero.airborne != 0 ? 0 : 1);
        }
    } else if (C) {
        // Runs before the selection is acted on, because class_exit decides both the kind of
        // handover and whether an unusable selection ends the class camera.
        class_camera_exit_tests(c, context);
        const CameraSelection r = classes.level_camera_select(c, context);
        bool run = !r.found;
        if (r.found) {
            const std::optional<size_t> k = fc_class_kind(r.class_id);
            if (r.class_id == 0) {
                captured = fc_capture(c);
                follow_camera_return_to_main(c, context, *captured);
            } else if (k && c.level_camera_found && c.kind_enabled[*k] != 0) {
                fc_start_class(c, context, classes, r.class_id, captured);
            } else if (r.class_id == 7 && c.kind_enabled[1] != 0) {
                captured = fc_capture(c);
                const bool row = c.level_camera_found != 0 && c.level_camera_row < c.level_cameras.size();
                // The exit kind must be read before class_active and class_exit are cleared below.
                // Without a valid record the transition is taken as 3, which matches no case, so
                // the exit kind alone sets the blend.
                fc_swing_handover_blend(c, fc_exit_kind(c),
                                        row ? c.level_cameras[c.level_camera_row].header.transition : 3);
                c.class_active = 0;
                c.class_exit = 0;
                classes.swing_camera_start(c, context, *captured);
            } else {
                c.pending_class = {1, r.class_id};
                // A class that cannot start ends this camera only if an exit is already marked;
                // otherwise the class camera simply runs on.
                if (c.class_exit != 0) {
                    captured = fc_capture(c);
                    follow_camera_return_to_main(c, context, *captured);
                } else {
                    run = true;
                }
            }
        }
        if (run) {
            classes.class_camera_step(c, context);
            // Stored after the step, so the next tick finds this tick's position there.
            c.class_state.previous_position = c.class_pose.position;
        }
    } else if (L) {
        // The look lasts while the hero's camera request is 4 or 81; any other value ends it in
        // this tick.
        if (hero.camera_request != 4 && hero.camera_request != 81) {
            if (c.blend.blend_state != 0 && fc_look_faces_away(c, hero)) {
                // A cut: the blend into the look has not ended and the look
                // points away from where the hero faces.
                c.blend.blend_state = 0;
            } else {
                c.blend.blend_kind = 0;
                c.blend.rate_a = c.blend.rate_b = camera_f(0.018f);
                c.blend.blend_state = c.blend.blend_state != 0 ? 2 : 1;
            }
            // Captured while look_active is still set, so the blend starts from the look's pose
            // and not from main's.
            captured = fc_capture(c);
            c.look_active = 0;
            main_entry_after_capture(2);
        }
    } else {
        const CameraSelection r = classes.level_camera_select(c, context);
        if (r.found) {
            const std::optional<size_t> k = fc_class_kind(r.class_id);
            // Class 4 starts the look without testing kind_enabled, unlike the swing and the class
            // cameras below. With nothing found, the main camera just continues in step 5.
            if (r.class_id == 4) {
                captured = fc_capture(c);
                classes.look_start(c, context, *captured);
            } else if (r.class_id == 7 && c.kind_enabled[1] != 0) {
                captured = fc_capture(c);
                c.fallback_transition = 0;
                classes.swing_camera_start(c, context, *captured);
            } else if (k && c.kind_enabled[*k] != 0 && c.level_camera_found) {
                fc_start_class(c, context, classes, r.class_id, captured);
            } else {
                c.pending_class = {1, r.class_id};
            }
        }
    }
    // 5. The main camera or the look when no override runs.
    if (!c.orbit_active && !c.scripted_active && !c.swing_active && !c.class_active) {
        // Tests the live flags and not the copies from step 4. A look started above is therefore
        // stepped in the same tick, and main runs at once after a behaviour has given up the view.
        if (c.look_active) {
            classes.look_step(c, context);
        } else {
            main_camera_step(c, context);
            c.main.saved_position = c.main.position;
        }
    }
    // 6. Camera moby request.
    c.spawn = CameraSpawnRequest{};
    // An active class 0 camera counts as plain here, like the main camera.
    const bool plain = !c.orbit_active && !c.scripted_active && !c.look_active && !c.swing_active &&
                       !(c.class_active && c.class_id != 0);
    if (plain) {
        // The request is repeated each plain tick until spawn_result reports a row. Once the view
        // is no longer plain, a removal for that row goes out, and clearing the result keeps it
        // from being sent again.
        if (!c.spawn_result.first) {
            c.spawn.tag = 0;
            c.spawn.position = {camera_load(c.view.eye[0]), camera_load(c.view.eye[1]), camera_load(c.view.eye[2])};
        }
    } else if (c.spawn_result.first) {
        c.spawn.tag = 1;
        c.spawn.row = c.spawn_result.second;
        c.spawn_result = {false, 0};
    }
    // 7. Probe decay.
    const uint8_t armed = std::exchange(c.probe.probe_armed, 0);
    // The armed byte was cleared as it was read, so this runs once per arming. The fade drops by
    // 0.03 when no hit was noted and stops at 0: 0.05 goes to 0.02 and then to 0.
    if (armed == 1) {
        c.probe.probe_distance = camera_f(10000.0f);
        if (std::exchange(c.probe.probe_hit, 0) == 0) {
            const Ps2Float lowered = c.probe.probe_fade - camera_f(0.03f);
            c.probe.probe_fade = lowered < ps2::kZero ? ps2::kZero : lowered;
        }
    }
    // 8. to 10. The new pose, the blend and the output.
    camera_blend(c, captured, follow_camera_current_pose(c), hero);
    return camera_write_output(c);
}

void camera_turn_toward_direction(FollowCamera& c, Ps2Float rate, const Ps2Vec& direction, Ps2Float limit) {
    // A turn request counts only while the main camera has the view; a zero rate means no request.
    if (rate.is_zero() || c.orbit_active || c.scripted_active || c.look_active || c.swing_active || c.class_active)
        return;
    c.main.look_turn_rate = camera_store(rate);
    const TurnFraction r = signed_turn_fraction(direction, c.main.arm, c.track.camera_up, limit);
    // When no turn fraction can be found, the earlier yaw_auto stays, though the new rate has
    // already been stored.
    if (r.ok) c.main.yaw_auto = camera_store(r.value);
}

void camera_turn_toward_point(FollowCamera& c, Ps2Float rate, const Ps2Vec& point, Ps2Float limit) {
    if (rate.is_zero() || c.orbit_active || c.scripted_active || c.look_active || c.swing_active || c.class_active)
        return;
    // The direction runs from the main camera's position to the point, so the result depends on
    // where the camera is at the time of the call.
    camera_turn_toward_direction(c, rate, vec3_sub(point, c.main.position), limit);
}

}  // namespace qz::game
