// The main camera behind the hero: carry, requests, the vertical-follow
// modes, the focus, the look point and the eye base; then the arm, the look
// input, the obstruction, the running pull-back and the view; and last the
// settling of its one-tick requests.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/main_camera_pitch.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

Ps2Vec mc_scale(const Ps2Vec& v, Ps2Float s) { return ps2_vec_scale(v, s); }
// The part of v along n. There is no division by n's length, so n must be a unit vector;
// mc_without has the same need, because it subtracts this result.
Ps2Vec mc_along(const Ps2Vec& v, const Ps2Vec& n) { return ps2_vec_scale(n, ps2_dot3(v, n)); }
Ps2Vec mc_without(const Ps2Vec& v, const Ps2Vec& n) { return vec3_sub(v, mc_along(v, n)); }
Ps2Vec mc_unit(const Ps2Vec& v) { return vec3_set_length(v, ps2::kOne); }
// Only x, y and z are added, so the w of the carried point keeps its value.
void mc_add_to(Ps2Vec& p, const Ps2Vec& d) {
    p.x = p.x + d.x;
    p.y = p.y + d.y;
    p.z = p.z + d.z;
}
// Compares by size but returns the value with its sign; on a tie the first argument wins.
Ps2Float mc_max_mag(Ps2Float a, Ps2Float b) { return ps2_abs(a) >= ps2_abs(b) ? a : b; }

// True when none of the five override flags is set. mc_requests uses it to hold back most of its
// distance, height and spring requests while another camera is in charge.
bool mc_no_override(const FollowCamera& c) {
    return !c.orbit_active && !c.scripted_active && !c.look_active && !c.swing_active && !c.class_active;
}

// set m' with a blend of n ticks.
void mc_set_mode(MainPose& m, uint8_t mode, int16_t blend) {
    // The outgoing mode must be stored before it is overwritten. Step 8 of main_camera_step makes
    // the two equal again once the blend has run out.
    m.vertical_mode_prev = m.vertical_mode;
    m.vertical_mode = mode;
    m.blend_ticks = blend;
    // One over the tick count, so blend must not be 0: 20 ticks give a step of 0.05. Changes that
    // want no blend write the fields by hand with 0 ticks and a step of 1.
    m.blend_step = ps2::kOne / ps2_int_to_float(blend);
}

void mc_apex(MainPose& m, const FollowCamera& c, const CameraHero& hero, int16_t ticks, Ps2Float height) {
    // Prepares a timed travel of the vertical target. The end point is the hero's position raised
    // by height along the camera's up, then projected on the target up, so that it holds no
    // horizontal part. ticks is a divisor and must not be 0.
    const Ps2Vec up = c.track.up_target;
    m.apex_ticks = ticks;
    m.apex_step = ps2::kOne / ps2_int_to_float(ticks);
    m.apex_height = height;
    m.apex_frozen = 0;
    m.vertical_apex = mc_scale(up, ps2_dot3(up, vec3_add(hero.position, mc_scale(c.track.camera_up, height))));
    // mc_vertical_mode runs before mc_targets, so this is still the vertical target of the
    // previous tick. The travel therefore starts where the focus was already heading, without a
    // jump.
    m.vertical_start = m.vertical_target;
}

// Stage 5: the vertical-follow mode machine.
void mc_vertical_mode(FollowCamera& c, const CameraHero& hero) {
    MainPose& m = c.main;
    // The mode is read once into a local, and each branch that changes it returns afterwards, so
    // one call makes at most one transition. mc_targets may make another in the same tick.
    const uint32_t st = hero.state, k = hero.kind;
    const uint8_t mode = m.vertical_mode;
    auto saved_forward = [&] {
        // Keeps the present view direction for mc_position_and_view, which mixes it into the new
        // one with a weight that falls from 89/90 to 0 over 90 ticks.
        m.saved_forward_ticks = 90;
        m.saved_forward = m.view_forward;
    };
    switch (mode) {
        case 9:
            // Mode 9 is settled before the general tests below. Without the early return, the test
            // for state 20 could not tell a hero who stays in that state from one who has just
            // entered it.
            if (hero.airborne > 54 || k == 2) {
                mc_set_mode(m, 1, 20);
                saved_forward();
            } else if (st != 20) {
                mc_set_mode(m, 10, 30);
            }
            return;
        default: break;
    }
    // Modes 0 and 1 are left out, so from mode 0 a hero in state 20 and kind 4 first passes
    // through mode 2 and reaches mode 9 on the next tick.
    if (((mode >= 2 && mode <= 8) || mode == 10 || mode == 11) && st == 20) {
        m.vertical_mode_prev = m.vertical_mode;
        m.vertical_mode = 9;
        // No blend is wanted here. mc_set_mode would divide by the 0 ticks, so the fields are
        // written directly.
        m.blend_ticks = 0;
        m.blend_step = ps2::kOne;
        mc_apex(m, c, hero, 30, camera_f(1.5f));
        // Must follow mc_apex, which has just stored one over 30 in this field; the fixed bit
        // pattern replaces that quotient.
        m.apex_step = Ps2Float::from_bits(0x3D088888u);
        return;
    }
    // Modes 1 and 2 last only while the hero's kind is 2 or 4. Any other kind drops to mode 0 at
    // once; with 0 blend ticks, step 8 then brings vertical_mode_prev in line.
    if ((mode == 1 || mode == 2) && k != 2 && k != 4) {
        m.vertical_mode = 0;
        m.blend_step = ps2::kOne;
        m.blend_ticks = 0;
        return;
    }
    switch (mode) {
        case 0:
            // The order of these tests is a priority: kind 2 wins over the states, and plain kind
            // 4 comes last so that states 11 to 15 get their own modes first.
            if (k == 2) mc_set_mode(m, 1, 10);
            else if (st == 15) {
                mc_set_mode(m, 3, 30);
                mc_apex(m, c, hero, 85, camera_f(3.0f));
            } else if (st == 13 || st == 14) {
                mc_set_mode(m, 5, 30);
                mc_apex(m, c, hero, 45, camera_f(3.5f));
            } else if (st == 11) {
                mc_set_mode(m, 6, 30);
                mc_apex(m, c, hero, 35, ps2::kOne);
            } else if (st == 12) {
                mc_set_mode(m, 8, 30);
            } else if (k == 4) {
                mc_set_mode(m, 2, 30);
            }
            return;
        case 3:
        case 5:
            // Modes 3 and 5 normally last while the kind is 4. The exceptions are state 11 out of
            // mode 3, and states 12 and 16 out of mode 5. If none of these happens, mc_targets
            // moves on to mode 4 when the apex ticks run out.
            if (mode == 3 && st == 11) {
                mc_set_mode(m, 6, 30);
                mc_apex(m, c, hero, 35, ps2::kOne);
            } else if (mode == 5 && st == 12) {
                mc_set_mode(m, 8, 30);
            } else if (k == 4) {
                if (mode == 5 && st == 16) mc_set_mode(m, 0, 20);
            } else {
                mc_set_mode(m, 0, 20);
            }
            return;
        case 4:
            if (k == 2) mc_set_mode(m, 1, 20);
            else if (k != 4) mc_set_mode(m, 0, 20);
            return;
        case 6:
            if (st != 11) mc_set_mode(m, 0, 20);
            return;
        case 7:
            // past_apex back at 0 during the way down means a new rise, so mode 6 starts again
            // with a fresh 35-tick travel from the current vertical target.
            if (hero.past_apex == 0) {
                mc_set_mode(m, 6, 30);
                mc_apex(m, c, hero, 35, ps2::kOne);
            } else if (k == 2) {
                mc_set_mode(m, 1, 20);
            }
            return;
        case 8:
            if (st != 12) mc_set_mode(m, 0, 20);
            return;
        case 10:
            if (hero.airborne > 54 || k == 2) {
                mc_set_mode(m, 1, 20);
                saved_forward();
            } else {
                // Mode 9 leaves apex_ticks at the 30 it was given, and the count runs only here.
                // Mode 10 thus lasts up to 30 further ticks before it blends back to mode 0.
                if (m.apex_ticks > 0) --m.apex_ticks;
                if (m.apex_ticks == 0) mc_set_mode(m, 0, 20);
            }
            return;
        default: return;
    }
}

// Stage 5's targets.
void mc_targets(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    MainPose& m = c.main;
    const Ps2Vec up = c.track.up_target;
    if (hero.state == 119) {
        // Step 6 of the previous tick added the vertical part into focus_target, so it is taken
        // out again here. The horizontal target otherwise stays put while the hero is in state
        // 119.
        m.focus_target = mc_without(m.focus_target, up);
        // Aiming the vertical spring at the value it already has leaves it no distance to cover,
        // so the focus holds its height.
        m.vertical_target = mc_along(m.focus_smoothed, up);
        // The test makes the saved view direction and its 90 ticks a one-time action on entry.
        // Repeating it every tick would restart the blend and keep it from fading.
        if (m.vertical_mode != 11) {
            m.vertical_mode = 11;
            m.saved_forward = m.view_forward;
            m.saved_forward_ticks = 90;
        }
        return;
    }
    const Ps2Vec h = mc_without(hero.position, up);
    const Ps2Vec v = mc_along(hero.position, up);
    switch (m.vertical_mode) {
        case 2: {
            // Leaves for mode 1 in state 17, or when the hero is past the apex, more than 0.2
            // above the ground and over 90 degrees from the view direction in the view's vertical
            // plane. The switch value was already taken, so the rest of this case still runs in
            // this tick.
            if (hero.state == 17 || (hero.past_apex != 0 && hero.height_above_ground > camera_f(0.2f) &&
                                     ps2_abs(angle_to_focus(c, hero)) > ps2::kHalfPi)) {
                m.vertical_mode = 1;
                m.blend_ticks = 10;
                m.blend_step = ps2::kOne / ps2_int_to_float(10);
            }
            if (hero.airborne == 0 || (hero.past_apex != 0 && hero.jump_timing < 16)) {
                const GroundPoint g = hero_ground_point(c, context, hero, true);
                // Only ground with status 1 counts, and only if its distance along up is not below
                // the length of the present target. With a target 4 long, ground at 5 is taken and
                // ground at 3 leaves the target alone.
                if (g.status == 1 && !(ps2_abs(ps2_dot3(g.point, up)) < vec3_length(m.vertical_target))) {
                    m.focus_target = mc_without(g.point, up);
                    m.vertical_target = mc_along(g.point, up);
                    return;
                }
            }
            const Ps2Vec moved = vec3_sub(c.track.up_target, c.track.up_target_previous);
            const Ps2Float limit = camera_f(0.001f);
            m.focus_target = h;
            // The horizontal target follows the hero, but the vertical one is held during mode 2.
            // It is refreshed only when some component of the up vector moved by at least 0.001,
            // since a height measured along the old up would no longer fit.
            if (ps2_abs(moved.x) >= limit || ps2_abs(moved.y) >= limit || ps2_abs(moved.z) >= limit)
                m.vertical_target = v;
            return;
        }
        case 3:
        case 5:
        case 6:
        case 7: {
            // The weight of the start point, counted down by apex_ticks. With 35 ticks it is 1 on
            // the first tick, 34/35 on the next and 1/35 on the last, so the target moves from
            // vertical_start toward vertical_apex.
            const Ps2Float f = ps2_int_to_float(m.apex_ticks) * m.apex_step;
            m.vertical_target = vec3_add(m.vertical_apex, mc_scale(vec3_sub(m.vertical_start, m.vertical_apex), f));
            if (!m.apex_frozen) {
                // Tests the camera position left by the previous tick, after this tick's carry. On
                // a hit, the height just reached becomes the end of the travel. apex_frozen limits
                // this to once until mc_apex clears the flag, so it also stays set through a
                // change from mode 6 to 7.
                if (camera_probe_sphere(camera_context_probes(context), m.position, camera_f(0.2f), 18).hit) {
                    m.vertical_apex = m.vertical_target;
                    m.apex_frozen = 1;
                }
            }
            m.focus_target = h;
            if (m.apex_ticks > 0) --m.apex_ticks;
            if (m.apex_ticks == 0) {
                if (m.vertical_mode == 6) {
                    // Mode 6 turns into its way back: the height reached becomes the start and the
                    // old start becomes the end. apex_step needs no change, because mode 6 is
                    // entered with 35 ticks as well. The blend already running goes on, which is
                    // why mc_set_mode is not called.
                    m.vertical_mode_prev = m.vertical_mode;
                    m.vertical_mode = 7;
                    m.apex_ticks = 35;
                    // The copy is needed because vertical_start is overwritten before its old
                    // value goes into vertical_apex.
                    const Ps2Vec start = m.vertical_start;
                    m.vertical_start = m.vertical_target;
                    m.vertical_apex = start;
                } else {
                    mc_set_mode(m, 4, 20);
                }
            }
            return;
        }
        // The vertical target is left as it was, so in mode 8 the focus follows the hero sideways
        // but not in height.
        case 8: m.focus_target = h; return;
        case 9:
        case 10:
            m.focus_target = h;
            // Halfway between the hero's height and the height at which mode 9 began: a start of 2
            // and a hero at 6 give 4.
            m.vertical_target = vec3_add(v, mc_scale(vec3_sub(m.vertical_start, v), ps2::kHalf));
            return;
        default:
            m.focus_target = h;
            m.vertical_target = v;
            return;
    }
}

// Stage 4: the one-tick requests of the hero's movement, body and items.
void mc_requests(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    MainPose& m = c.main;
    // Several requests below write the same fields, and the later one wins. For kind 17 in body 1,
    // for instance, the eye height of 0.5 asked for first is replaced by 1 in the body block.
    const bool free = mc_no_override(c);
    if (hero.kind == 5 || hero.kind == 17) {
        const Ps2Float height = hero.kind == 17 ? ps2::kHalf : hero.body == 1 ? camera_f(1.5f) : camera_f(2.5f);
        // Written into the value itself, not as a request, so it takes effect in this tick.
        // mc_settle then springs it back toward its goal at the end of the tick.
        m.focus_height = camera_f(0.25f);
        if (free) {
            m.eye_height_rate = camera_f(0.003f);
            m.eye_height_requested = 1;
            m.eye_height_request = height;
        }
    } else if (hero.kind == 16) {
        m.focus_height = camera_f(0.25f);
    }
    if (hero.body == 1) {
        if (c.overlay_tag == 0) {
            if (free) {
                m.distance_requested = 1;
                m.distance_rate = camera_f(0.003f);
                m.distance_request = camera_f(3.0f);
                m.base_distance = camera_f(3.0f);
                // Kind 5 is excluded so that the 1.5 eye height and 0.25 focus height set above
                // survive in body 1.
                if (hero.kind != 5) {
                    m.focus_height = ps2::kOne;
                    m.eye_height_rate = camera_f(0.003f);
                    m.eye_height_requested = 1;
                    m.eye_height_request = ps2::kOne;
                }
            } else if (hero.kind != 5) {
                m.focus_height = ps2::kOne;
            }
        }
        m.clearance_scale = camera_f(0.6f);
    } else if (hero.body == 2) {
        // This reads moby_focus_state as it stood before the search further down resets it, so a
        // focus moby found in one tick holds off these requests in the next.
        if (c.moby_focus_state < 2 && free) {
            m.focus_height_requested = 1;
            m.distance_requested = 1;
            m.focus_height_request = camera_f(9.0f);
            m.focus_height_rate = camera_f(0.005f);
            m.distance_rate = camera_f(0.003f);
            m.eye_height_request = camera_f(15.0f);
            m.distance_request = camera_f(12.0f);
            m.eye_height_rate = camera_f(0.003f);
            m.base_distance = camera_f(12.0f);
            m.eye_height_requested = 1;
        }
        if (free) m.run_zoom_off = 1;
        m.clearance_scale = ps2::kTwo;
        m.clearance_step = camera_f(0.14f);
    }
    auto hold = [&] {
        m.arm_follow = 0;
        m.smooth_look = 1;
        m.focus_stiffness = camera_f(0.04f);
        m.focus_damping = camera_f(0.2f);
    };
    if (hero.hold_pose_camera != 0 && hero.kind != 15 && free) hold();
    // A one-time request: while the fade is 0 the state stays at 1 and waits, and the first fade
    // that is not 0 moves it to 2. A fade of 1 asks for 0.35 above the saved focus height. The
    // state advances even when an override blocks the request itself.
    if (c.probe.probe_enabled == 1) {
        const Ps2Float v = c.probe.probe_fade;
        if (!v.is_zero()) {
            if (free) {
                m.focus_height_requested = 1;
                m.focus_height_rate = camera_f(0.005f);
                m.focus_height_request = c.main_saved.focus_height + v * camera_f(0.35f);
            }
            c.probe.probe_enabled = 2;
        }
    }
    if (c.watched_tag == 1 && c.moby_focus_state < 2) {
        const auto it = c.watch_positions.find(c.watched_row);
        if (it != c.watch_positions.end() && watched_moby_stopped(c, c.watched_row)) {
            // The moby no longer runs: the request ends.
            c.watched_tag = 0;
        } else {
            const PadState* pad = context.pad;
            const Ps2Float rx = pad ? pad->sticks[0] : ps2::kZero, ry = pad ? pad->sticks[1] : ps2::kZero;
            // Ticks since the last stick input, up to 400 from any count a command stored.
            if (ps2_abs(rx) >= camera_f(0.3f) || ps2_abs(ry) >= camera_f(0.3f)) c.look_idle_ticks = 1;
            else c.look_idle_ticks = c.look_idle_ticks < 399 ? c.look_idle_ticks + 1 : 400;
            if (it != c.watch_positions.end()) {
                // The turn toward the watched point gains speed with the time since the last stick
                // input: 1 idle tick gives 1/400 of the full rate of 0.20943952, 100 ticks give a
                // quarter and 400 give all of it. The player's own turning is thus hardly opposed
                // at first.
                const Ps2Float rate =
                    ps2_int_to_float(narrow<int32_t>(c.look_idle_ticks)) / camera_f(400.0f) * camera_f(0.20943952f);
                const Ps2Vec point{it->second[0], it->second[1], it->second[2], ps2::kZero};
                camera_turn_toward_point(c, rate, point, ps2::kZero);
            }
        }
    }
    // Moby focus: the hero near one of the focus mobys.
    c.moby_focus_state = 0;
    // Without a moby query the state stays at the 0 just written. Otherwise a single listed moby
    // within 15 of the hero is enough, so the search stops at the first.
    if (context.mobys != nullptr) {
        for (uint64_t id : context.mobys->mobys_near(camera_load(hero.position), camera_f(15.0f), 1)) {
            if (std::find(c.focus_mobys.begin(), c.focus_mobys.end(), id) != c.focus_mobys.end()) {
                c.moby_focus_state = 1;
                break;
            }
        }
    }
    const uint32_t buttons = context.pad ? context.pad->buttons : 0;
    if (hero.state == 129 && (buttons & 3u) != 0 && free) hold();
}

// Stage 10: the eye base between floor and ceiling.
void mc_eye_base(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    MainPose& m = c.main;
    const Ps2Vec up = c.track.camera_up;
    // Height above the hero's position from which the floor and ceiling probes start, chosen to
    // suit the body.
    const Ps2Float h = hero.body == 2 ? camera_f(3.0f) : hero.body == 1 ? camera_f(0.4f) : ps2::kHalf;
    const Ps2Vec p = vec3_add(hero.position, mc_scale(up, h));
    m.eye_base = vec3_add(m.focus_target, mc_scale(up, m.eye_height));
    m.eye_base.w = p.w;
    // Clearance the camera needs, the same sum as in the final push-out of mc_obstruction. With
    // the values mc_settle leaves it is 0.25 + 1 * 0.1 * 7 = 0.95. The body 2 factors give 0.25 +
    // 2 * 0.14 * 7 = 2.21.
    const Ps2Float r = camera_f(0.25f) + (m.clearance_scale * m.clearance_step) * (m.probe_count - ps2::kOne);
    const CameraProbes* probes = camera_context_probes(context);
    const Ps2Vec top = vec3_add(p, mc_scale(up, camera_f(20.0f))), bottom = vec3_sub(p, mc_scale(up, camera_f(20.0f)));
    const CameraProbeHit ch = camera_probe_segment(probes, p, top, c.zone_query_mask);
    const CameraProbeHit fh = camera_probe_segment(probes, p, bottom, c.zone_query_mask);
    // A probe that finds nothing counts as a surface at its far end, 20 away, so the tests below
    // need no separate case for open space.
    const Ps2Vec ceiling = ch.hit ? ch.point : top, floor = fh.hit ? fh.point : bottom;
    bool request = false;
    // The gap is narrower than twice the clearance, so no height would clear both surfaces; the
    // middle is used. At r = 0.95 this applies to gaps under 1.9.
    if (vec3_length(vec3_sub(ceiling, floor)) < r + r) {
        m.eye_base = mc_scale(vec3_add(ceiling, floor), ps2::kHalf);
        request = true;
    } else if (vec3_length(vec3_sub(ceiling, m.focus_target)) > m.eye_height + r) {
        const Ps2Vec ut = c.track.up_target;
        const Ps2Float df = ps2_dot3(floor, ut), dt = ps2_dot3(m.focus_target, ut);
        // The higher of the floor and the focus target carries the eye, so the eye base is not
        // measured from a point below the floor.
        const Ps2Vec base = df < dt ? m.focus_target : floor;
        m.eye_base = vec3_add(base, mc_scale(up, m.eye_height));
    } else {
        // There is height for the camera, but not for the full eye height, so the eye base sits
        // one clearance below the ceiling.
        m.eye_base = vec3_sub(ceiling, mc_scale(up, r));
        request = true;
    }
    if (request) {
        // Turns the squeezed position into an eye height request, so mc_settle springs toward a
        // height that fits. It replaces any eye height asked for by mc_requests in this tick.
        m.eye_height_request = ps2_dot3(vec3_sub(m.eye_base, m.focus_target), up);
        m.eye_height_rate = camera_f(0.003f);
        m.eye_height_requested = 1;
    }
}

// Stage 12: the look input turns and pitches the arm.
void mc_look_input(FollowCamera& c, const CameraContext& context, bool& pitch_input) {
    MainPose& m = c.main;
    const Ps2Vec up = c.track.camera_up;
    const PadState* pad = context.pad;
    Ps2Float sx = pad ? camera_load(pad->sticks[0]) : ps2::kZero;
    Ps2Float sy = pad ? camera_load(pad->sticks[1]) : ps2::kZero;
    if (c.settings_copy.mirror == 0) sx = -sx;
    if (c.settings_copy.vertical_normal == 0) sy = -sy;
    Ps2Float y = ps2::kZero;
    // Bit 0 of look_lock shuts out the stick for yaw, bit 1 for pitch. A locked or centred stick
    // leaves room for the automatic turn. The stick takes its rate from the settings, while
    // yaw_auto uses the rate stored with it, such as the one from the ledge turn.
    if ((m.look_lock & 1u) == 0 && !sx.is_zero()) {
        y = sx;
        m.look_turn_rate = look_turn_rate(c.settings_copy.turn_speed);
    } else if (!m.yaw_auto.is_zero()) {
        y = m.yaw_auto;
    }
    // pitch_auto is an angle, and dividing by 80 degrees in radians brings it into stick units. It
    // then passes through the same dead zone as the stick and is scaled back to an angle below.
    Ps2Float p = ((m.look_lock & 2u) == 0 && !sy.is_zero()) ? sy : m.pitch_auto / camera_f(1.3962634f);
    m.yaw_input = camera_spring_step(m.yaw_input, y, ps2::kOne, ps2::kOne, ps2::kZero, m.yaw_input_speed);
    m.yaw_step = m.yaw_input * m.look_turn_rate;
    // Removes the dead zone and stretches the rest to the full range, as the gain is 1 / 0.7. An
    // input of 0.3 gives 0, 0.65 gives 0.5 and 1 gives 1, so there is no jump at the edge.
    const Ps2Float zone = camera_f(0.3f), gain = camera_f(1.4285714f);
    if (p < -zone) p = (p + zone) * gain;
    else if (p > zone) p = (p - zone) * gain;
    else p = ps2::kZero;
    pitch_input = !p.is_zero();
    // True while the input is at least as strong as its smoothed value or has the other sign. The
    // spring then gets 0.02 in place of the 0.01 used when the input eases off.
    const bool fast = !p.is_zero() && (ps2_abs(p) >= ps2_abs(m.pitch_input) || p.negative() != m.pitch_input.negative());
    const Ps2Float limit = fast ? camera_f(0.02f) : camera_f(0.01f);
    m.pitch_input = camera_spring_step(m.pitch_input, p, ps2::kOne, ps2::kOne, limit, m.pitch_input_speed);
    const Ps2Float t = m.pitch_input * camera_f(1.3962634f);
    // The choice rests on the raw y, not on the smoothed input. Without a turn request the arm
    // turns only with the platform, even if yaw_input has not settled yet. The yaw comes before
    // the pitch axis is built, since that axis must be square to the turned arm.
    m.arm = rotate_about_axis_ps2(m.arm, !y.is_zero() ? m.yaw_step : m.platform_yaw, up);
    const Ps2Vec axis = mc_unit(formats::ps2_cross(m.arm, up));
    const Ps2Float e = ps2_atan2(vec3_length(m.arm), ps2_dot3(m.arm, up));
    // When the input eases off and asks for more than the arm has reached, the smoothed input is
    // set to the arm's own elevation. An elevation of 0.698 becomes about 0.5. The target t of
    // this tick was computed before and does not change.
    if (!fast && ps2_abs(t) > ps2_abs(e)) m.pitch_input = e / camera_f(1.3962634f);
    // slide_state still comes from the last run of mc_obstruction, which follows later in the
    // tick.
    m.pitch_step = main_camera_pitch_step(t, e, m.slide_state);
    if (t.negative() && !t.is_zero()) m.pitched_up = 1;
    m.arm = rotate_about_axis_ps2(m.arm, m.pitch_step, axis);
}

// The classes whose mobys the arm steers around; the camera sees through
// every other solid moby near the arm.
constexpr std::array<uint16_t, 8> kCameraSteerClasses{114, 11, 44, 154, 255, 914, 1106, 851};

// Stage 13: steer the arm around the listed mobys near it; the other solid
// mobys there go into the tick's ignore list.
void mc_moby_steer(FollowCamera& c, const CameraContext& context, const CameraHero& hero,
                   std::vector<uint64_t>& ignored) {
    const CameraMobyQuery* query = context.mobys;
    if (query == nullptr) return;
    MainPose& m = c.main;
    const Ps2Vec ut = c.track.up_target;
    const Ps2Float reach = m.distance - m.distance_cut;
    const Ps2Vec output{c.view.eye[0], c.view.eye[1], c.view.eye[2], ps2::kZero};
    // The search sphere spans the line from the eye base to the camera's output position: its
    // centre is the midpoint, and its radius is half of the arm's reach plus 1.5. A reach of 6
    // gives 3.75.
    const Ps2Vec middle = mc_scale(vec3_add(m.eye_base, output), ps2::kHalf);
    const std::map<uint16_t, uint8_t>* absent = query->absent_classes();
    const bool giant_rail = c.level_camera_class == 15 && hero.body == 2;
    for (uint64_t id : query->mobys_near(middle, (reach + camera_f(1.5f)) / ps2::kTwo, 1)) {
        const CameraMobyInfo moby = query->moby(id);
        if ((moby.flags & 1u) == 0) continue;
        // Mobys of a class marked absent are passed over, neither steered around nor ignored,
        // except in body 2 under a level camera of class 15, where the mark is not consulted.
        if (!giant_rail && absent != nullptr) {
            const auto it = absent->find(moby.class_id);
            if (it != absent->end() && it->second != 0) continue;
        }
        if (std::find(kCameraSteerClasses.begin(), kCameraSteerClasses.end(), moby.class_id) ==
            kCameraSteerClasses.end()) {
            // These mobys are handed to the filter that the arm's walk in mc_obstruction and the
            // view test in mc_blocked use. The list must be filled before that filter is built.
            ignored.push_back(id);
            continue;
        }
        Ps2Vec d = vec3_sub(moby.position, m.eye_base);
        d.w = ps2::kZero;
        d = mc_without(d, ut);
        // The arm is not a unit vector. Dividing by reach gives a cosine because step 11 leaves
        // the arm exactly distance minus distance_cut long, and the turns since then keep its
        // length.
        const Ps2Float cosine = ps2_dot3(mc_unit(d), m.arm) / reach;
        // Acts on a moby within 25 degrees of the arm, seen from the eye base. Each one turns the
        // arm by 1 degree per tick, so two on opposite sides cancel out.
        if (ps2_abs(camera_f(1.5707964f) - ps2_asin(cosine)) < camera_f(0.43633232f)) {
            const Ps2Float side = ps2_dot3(mc_unit(formats::ps2_cross(ut, m.arm)), d);
            const Ps2Float turn = !side.negative() && !side.is_zero() ? camera_f(-0.017453292f) : camera_f(0.017453292f);
            m.arm = rotate_about_axis_ps2(m.arm, turn, ut);
        }
    }
}

// Stage 14: keep the arm out of walls. Returns whether any probe hit.
bool mc_obstruction(FollowCamera& c, const CameraContext& context, const CameraHero& hero,
                    const CameraMobyFilter& mobys) {
    MainPose& m = c.main;
    const CameraProbes* probes = camera_context_probes(context);
    const Ps2Vec ut = c.track.up_target;
    const Ps2Float radius = camera_f(0.25f);
    bool obstructed = false;
    // One less than the probe count: the 8 that mc_settle stores gives 7 steps. With a count of 1
    // the walk is left out and only the final push-out remains.
    const int32_t n = ps2_float_to_int(m.probe_count - ps2::kOne);
    Ps2Vec work = m.eye_base;
    const Ps2Vec arm_unit = mc_unit(m.arm);
    const Ps2Float reach = m.distance - m.distance_cut;
    if (n > 0) {
        const PadState* pad = context.pad;
        const bool turning = pad && ps2_abs(pad->sticks[0]) > camera_f(0.05f) && hero.body != 2;
        bool stopped = false;
        for (int32_t step = 1; step <= n && !stopped; ++step) {
            // The working point walks out along the arm in n steps.
            const Ps2Float f = ps2_int_to_float(step) / ps2_int_to_float(n);
            // Each target is measured from the eye base along the original arm, not from the last
            // pushed point. With a reach of 6 and 7 steps, they lie about 0.857 apart.
            const Ps2Vec target = vec3_add(m.eye_base, mc_scale(arm_unit, reach * f));
            Ps2Vec point = target;
            bool hit = false;
            // A hit moves the point to the probe's second point and tests again, up to four times,
            // because one push may lead into another surface.
            for (int probe = 0; probe < 4; ++probe) {
                const CameraProbeHit h = camera_probe_sphere(probes, point, radius, c.query_mask_ext, mobys);
                if (!h.hit) break;
                // A hit behind the eye base on the very first probe ends the walk with work still
                // at the eye base. The test for zero length below then leaves the arm's direction
                // as it is.
                if (step == 1 && probe == 0 && ps2_dot3(vec3_sub(h.point, work), m.arm) < ps2::kZero) {
                    stopped = true;
                    obstructed = true;
                    break;
                }
                hit = true;
                point = h.point2;
            }
            if (stopped) break;
            // The pushed point is kept even on the step that ends the walk. The arm is then aimed
            // at the first place where it had to bend, not at the last free point.
            work = point;
            if (hit) {
                obstructed = true;
                stopped = true;
            }
        }
        const Ps2Vec dir = mc_unit(vec3_sub(work, m.eye_base));
        // While the player turns and the wall bends the arm by more than about 41 degrees, the arm
        // is shortened by 0.075 per tick, down to 0.2 at this stage. The 2180 ticks put a wait
        // before mc_recover starts to ease the cut.
        if (turning && obstructed && ps2_dot3(dir, arm_unit) < camera_f(0.75f)) {
            m.cut_recover_ticks = 2180;
            m.distance_cut = m.distance_cut + camera_f(0.075f);
            if (m.distance - m.distance_cut < camera_f(0.2f)) m.distance_cut = m.distance - camera_f(0.2f);
        }
        // Redirects the arm but gives it the full allowed length again, so an obstruction swings
        // the camera around before it brings it closer.
        if (obstructed && !(vec3_length(vec3_sub(work, m.eye_base))).is_zero())
            m.arm = mc_scale(dir, m.distance - m.distance_cut);
    }
    // Final push-out.
    m.slide_state = 2;
    const Ps2Float r = camera_f(0.25f) + (m.clearance_scale * m.clearance_step) * (m.probe_count - ps2::kOne);
    Ps2Vec point = vec3_add(m.eye_base, m.arm);
    for (int probe = 0; probe < 3; ++probe) {
        // This pass uses the wider clearance and its own mask, and is given no moby filter.
        const CameraProbeHit h = camera_probe_sphere(probes, point, r, m.probe_mask);
        if (!h.hit) break;
        const Ps2Vec push = mc_unit(vec3_sub(h.point2, point));
        point = h.point2;
        // 2 stands for no push so far. A mostly upward push gives 1, a mostly downward one -1, and
        // a sideways push 0. Once it is 0, later pushes in this tick no longer change it.
        if (m.slide_state != 0) {
            const Ps2Float d = ps2_dot3(push, ut);
            m.slide_state = d > camera_f(0.75f) ? 1 : d < camera_f(-0.75f) ? -1 : 0;
        }
    }
    m.arm = vec3_sub(point, m.eye_base);
    // After no push or a mostly vertical one, the arm gets its length back; after a sideways push
    // it keeps the shorter length. This must run before the 2 is turned into 0 below, or an
    // untouched arm would count as pushed sideways.
    if (m.slide_state != 0) m.arm = vec3_set_length(m.arm, m.distance - m.distance_cut);
    m.arm_end = vec3_add(m.eye_base, m.arm);
    if (m.slide_state == 2) m.slide_state = 0;
    // Minimum distance.
    if (m.distance - m.distance_cut < camera_f(1.5f)) {
        // Sets the cut so that 1.5 remains: a distance of 6 with a cut of 5 gets a cut of 4.5. The
        // arm of this tick is already built, so the change acts through the length spring in
        // mc_position_and_view and in later ticks.
        m.distance_cut = m.distance - camera_f(1.5f);
        m.cut_recover_ticks = 2000;
    }
    return obstructed;
}

// Stage 14's recovery of the arm's cut.
void mc_recover(FollowCamera& c, const CameraContext& context, bool input) {
    MainPose& m = c.main;
    const PadState* pad = context.pad;
    const Ps2Float zone = camera_f(0.3f);
    const bool idle = !pad || (pad->sticks[0] < zone && pad->sticks[1] < zone);
    int32_t t = m.cut_recover_ticks;
    auto ease = [&] {
        if (t == 0) {
            m.distance_cut = ps2::kZero;
            return;
        }
        // A half cosine that falls from 1 at 2000 ticks through 0.5 at 1000 to 0 at 0. It
        // multiplies a cut that earlier ticks already reduced, so the cut shrinks much faster than
        // the curve alone suggests.
        const Ps2Float x = ps2::kPi * ps2_int_to_float(t) / camera_f(2000.0f);
        const Ps2Float k = (ps2::kOne - formats::ps2_sincos(x).cos) * ps2::kHalf;
        m.distance_cut = ps2::kZero + m.distance_cut * k;
    };
    auto hold = [&] {
        // Counts down without touching the cut until 0 is reached, where the cut is removed. The
        // count stays at 0 or above, and cut_hold makes it run twice as fast.
        t = (t > 1 ? t : 1) - 1;
        if (m.cut_hold) t = (t > 1 ? t : 1) - 1;
        if (t == 0) {
            m.cut_hold = 0;
            m.distance_cut = ps2::kZero;
        }
    };
    if (m.cut_hold != 0) {
        hold();
    } else if (!input) {
        // Easing runs for counts from 2 to 1999. From 2180 the count first has to come down to
        // 1999, which takes 181 ticks with the stick idle, before the arm starts to lengthen.
        if (t - 1 >= 1 && t - 1 < 1999) {
            t = t - 1;
            ease();
        } else if (idle) {
            hold();
        } else {
            // Stick movement lets the count fall to 2000 but no further, so the easing waits for
            // an idle stick. A pitch input or an obstruction has the same effect below, and also
            // interrupts an easing already under way.
            t = t <= 2000 ? 2000 : t - 1;
        }
    } else {
        t = t <= 2000 ? 2000 : t - 1;
    }
    m.cut_recover_ticks = static_cast<int16_t>(t);
}

// Stage 15: a view blocked for 30 ticks resets the camera behind the hero.
void mc_blocked(FollowCamera& c, const CameraContext& context, const CameraHero& hero, bool skipped,
                const CameraMobyFilter& mobys) {
    MainPose& m = c.main;
    if (skipped) {
        m.blocked_ticks = 0;
        return;
    }
    // The line runs from the eye base to the end of the arm, not to the smoothed camera position.
    // A clear result or a skipped tick sets the count back to 0, so the 30 blocked ticks must
    // follow one another.
    const CameraProbeHit h = camera_probe_segment(camera_context_probes(context), m.eye_base,
                                                  vec3_add(m.eye_base, m.arm), c.zone_query_mask, mobys);
    if (!h.hit) {
        m.blocked_ticks = 0;
        return;
    }
    // A moby of classes 500 to 540 in the way is struck by the camera.
    if (h.is_moby && mobys.query != nullptr) {
        const CameraMobyInfo moby = mobys.query->moby(h.moby);
        if (moby.class_id >= 500 && moby.class_id <= 540) {
            // The direction is taken from the camera's output position and has no z part, so the
            // moby is struck level. w is filled in after the scaling to unit length.
            Ps2Vec dir{moby.position.x - c.view.eye[0], moby.position.y - c.view.eye[1], ps2::kZero, ps2::kZero};
            dir = mc_unit(dir);
            dir.w = camera_f(5627.9248f);
            c.hit_flag = 1;
            c.hit_row = h.moby;
            c.hit_vector = dir;
        }
    }
    m.blocked_ticks += 1;
    if (m.blocked_ticks < 30) return;
    follow_camera_put_behind_hero(c, context, hero);
    c.reset_count += 1;
}

// Stage 16: running toward the camera pulls it back. Gives the arm spring's
// stiffness and damping.
std::pair<Ps2Float, Ps2Float> mc_run_pull(FollowCamera& c, const CameraHero& hero) {
    MainPose& m = c.main;
    Ps2Float stiffness = camera_f(0.02f), damping = camera_f(0.2f);
    if (m.run_zoom_off == 0) {
        const Ps2Float v = c.track.hero_motion_horizontal_length;
        // hero_motion_horizontal is used as a direction, with its length held apart, so g is a
        // cosine. At -0.3 or below the hero runs at least about 17 degrees toward the camera.
        const Ps2Float g = ps2_dot3(c.track.hero_motion_horizontal, m.view_forward);
        const bool toward = v >= camera_f(0.0001f) && g <= camera_f(-0.3f);
        // Keeps an active pull-back alive when the hero stops but still faces the camera. Speed is
        // 0 here, so the fraction below is 0 and the distance reached so far is kept.
        const bool standing = m.run_hold_ticks != 0 && v.is_zero() && ps2_dot3(hero.rows[0], m.view_forward) <= camera_f(-0.3f);
        if (toward || standing) {
            // The factor is 1 / 0.07: a speed of 0.035 gives half of the pull-back, and 0.07 or
            // more gives all of it.
            const Ps2Float raw = v * camera_f(14.285714f);
            const Ps2Float f = raw < ps2::kOne ? raw : ps2::kOne;
            m.run_hold_ticks = 120;
            const Ps2Float top = hero.body == 1 ? camera_f(4.0f) : m.run_distance_max;
            // Keeps the larger of the old and new distance, so slowing down does not bring the
            // camera in. With a base of 4 and a top of 6, half speed asks for 5, and a later
            // quarter speed still leaves 5.
            m.run_distance = mc_max_mag(m.run_distance, m.base_distance + (top - m.base_distance) * f);
            // This replaces a distance asked for earlier in the tick, such as by a body. mc_settle
            // acts on it afterwards.
            m.distance_request = m.run_distance;
            m.distance_rate = camera_f(0.003f);
            m.distance_requested = 1;
            return {camera_f(0.02f) + (camera_f(0.04f) - camera_f(0.02f)) * f, camera_f(0.2f) + (camera_f(0.3f) - camera_f(0.2f)) * f};
        }
    }
    if (m.run_hold_ticks != 0) {
        // The pull-back has ended: run_distance returns to the base, so the next run starts from
        // there and not from the old maximum.
        m.run_hold_ticks = 0;
        m.run_distance = m.base_distance;
    }
    return {stiffness, damping};
}

// Stage 17: the camera's position and its view basis.
void mc_position_and_view(FollowCamera& c, const CameraHero& hero, Ps2Float stiffness, Ps2Float damping) {
    MainPose& m = c.main;
    const Ps2Vec up = c.track.camera_up;
    // The unsmoothed end of the arm, stored for the arm follow of the next tick. It is a point in
    // the world, so steps 1 and 2 carry it along with the hero.
    m.last_position = vec3_add(m.eye_base, m.arm);
    // Length, elevation and heading are sprung one by one and put together again below. Springing
    // the vector itself would shorten the arm while it swings around the hero.
    const Ps2Float length = camera_spring_step(vec3_length(m.arm_smoothed), m.distance - m.distance_cut, stiffness,
                                               damping, ps2::kZero, m.distance_speed);
    // Elevation and heading of the smoothed arm follow the arm's.
    const Ps2Vec hs = mc_without(m.arm_smoothed, up), ha = mc_without(m.arm, up);
    // The horizontal length goes first and the height second, which gives an angle whose cosine
    // belongs to the heading and whose sine belongs to up, as used below.
    const Ps2Float es = ps2_atan2(vec3_length(hs), ps2_dot3(m.arm_smoothed, up));
    const Ps2Float ea = ps2_atan2(vec3_length(ha), ps2_dot3(m.arm, up));
    Ps2Float elevation = camera_angle_spring_step(es, ea, camera_f(0.015f), camera_f(0.2f), ps2::kZero, m.elevation_speed);
    // A smoothed arm that points straight up has no heading of its own, so it takes the arm's. If
    // the arm has none either, the smoothed heading stays as it is.
    Ps2Vec heading = vec3_length(hs).is_zero() ? ha : hs;
    if (!vec3_length(hs).is_zero() && !vec3_length(ha).is_zero()) {
        const Ps2Vec us = mc_unit(hs), ua = mc_unit(ha);
        Ps2Float cosine = ps2_dot3(us, ua);
        // Rounding can push the dot of two unit vectors just past 1, outside the range of the
        // arcsine that follows.
        if (cosine > ps2::kOne) cosine = ps2::kOne;
        if (cosine < -ps2::kOne) cosine = -ps2::kOne;
        Ps2Float diff = ps2::kHalfPi - ps2_asin(cosine);
        if (ps2_dot3(camera_cross(ua, us), c.track.up_target).negative()) diff = -diff;
        const Ps2Float rest =
            camera_angle_spring_step(diff, ps2::kZero, camera_f(0.015f), camera_f(0.2f), ps2::kZero, m.heading_speed);
        // The spring brings the angle between the headings toward 0, and the smoothed arm turns by
        // the part that was removed: with 0.40 before and 0.39 after, it turns by 0.01.
        heading = rotate_about_axis_ps2(hs, camera_angle_wrap(diff - rest), up);
    }
    // 90 degrees less 15, so the smoothed arm stays at or below 75 degrees and keeps a usable
    // heading. At the limit the spring speeds are cleared, or they would go on pressing against
    // it.
    const Ps2Float top = ps2::kHalfPi - camera_f(0.2617994f);
    if (elevation > top) {
        elevation = top;
        m.elevation_speed = m.heading_speed = m.distance_speed = ps2::kZero;
    }
    const formats::Ps2SinCos sc = formats::ps2_sincos(elevation);
    const Ps2Vec dir = vec3_add(mc_scale(mc_unit(heading), sc.cos), mc_scale(up, sc.sin));
    m.arm_smoothed = vec3_set_length(dir, length);
    const Ps2Float w = m.position.w;
    // The camera hangs from the smoothed focus, not from the eye base. What the probes found
    // reaches it through the direction and length of the smoothed arm.
    m.position = vec3_add(vec3_add(m.focus_smoothed, mc_scale(up, m.eye_height)), m.arm_smoothed);
    m.position.w = w;
    // Separately smoothed copies of the two heights, used for the view's pitch below. A sudden
    // change of focus height therefore tilts the view gradually.
    m.focus_height_view = camera_spring_step(m.focus_height_view, m.focus_height, camera_f(0.004f), camera_f(0.2f),
                                             ps2::kZero, m.focus_height_view_speed);
    m.eye_height_view = camera_spring_step(m.eye_height_view, m.eye_height, camera_f(0.004f), camera_f(0.2f), ps2::kZero,
                                           m.eye_height_view_speed);
    Ps2Vec f;
    if (m.vertical_mode == 11) {
        f = mc_unit(vec3_sub(hero.position, m.position));
    } else {
        const Ps2Vec horizontal = mc_without(vec3_sub(m.look_point, m.position), up);
        // Within 0.05 of the look point horizontally, the direction would be set by tiny
        // differences, so the last view direction is used in its place.
        const Ps2Vec hf = vec3_length(horizontal) > camera_f(0.05f) ? mc_unit(horizontal) : m.view_forward;
        const Ps2Vec side = mc_unit(formats::ps2_cross(up, hf));
        // The vertical part is the camera's height over the focus height: an arm rising 1, an eye
        // height of 2 and a focus height of 1 give 2.
        const Ps2Vec look = vec3_add(horizontal,
                                     mc_scale(up, ps2_dot3(m.arm_smoothed, up) + m.eye_height_view - m.focus_height_view));
        Ps2Float cosine = ps2_dot3(hf, mc_unit(look));
        if (cosine > ps2::kOne) cosine = ps2::kOne;
        if (cosine < -ps2::kOne) cosine = -ps2::kOne;
        Ps2Float pitch = ps2::kHalfPi - ps2_asin(cosine);
        if (ps2_dot3(look, up).negative()) pitch = -pitch;
        m.view_pitch = camera_angle_spring_step(m.view_pitch, pitch, camera_f(0.005f), camera_f(0.2f), ps2::kZero,
                                                m.view_pitch_speed);
        const Ps2Float limit = camera_f(1.2217304f);
        // The view tilts by at most 70 degrees either way. view_pitch was sprung toward the angle
        // before this limit.
        if (pitch > limit) pitch = limit;
        if (pitch < -limit) pitch = -limit;
        f = mc_unit(rotate_about_axis_ps2(hf, pitch, side));
    }
    if (m.saved_forward_ticks > 0) {
        --m.saved_forward_ticks;
        // The tick is taken off first, so the weight of the saved direction starts at 89/90, is
        // 0.5 at 45 ticks left and reaches exactly 0 on the last one.
        const Ps2Float k = ps2_int_to_float(m.saved_forward_ticks) / camera_f(90.0f);
        f = mc_unit(vec3_add(f, mc_scale(vec3_sub(m.saved_forward, f), k)));
    }
    // Side comes from up and forward, then up from forward and side, so the three rows are square
    // to one another even when the view is tilted.
    m.view_side = mc_unit(formats::ps2_cross(up, f));
    m.view_up = formats::ps2_cross(f, m.view_side);
    m.view_forward = f;
}

// Stage 18: the requests of this tick end.
void mc_settle(FollowCamera& c) {
    MainPose& m = c.main;
    const MainPose& s = c.main_saved;
    // From here on the fields get the defaults for the next tick. Whoever wants a turn, lock,
    // height or mask must ask again in each tick, before the stage that reads it.
    m.look_turn_rate = look_turn_rate(c.settings_copy.turn_speed);
    m.yaw_auto = m.platform_yaw = m.pitch_auto = ps2::kZero;
    m.look_lock = 0;
    const Ps2Float damping = camera_f(0.2f);
    // Without a request the value springs back to the saved one. This must run before the request
    // flags are cleared below. The rates are not reset here, so the way back uses the rate last
    // stored.
    m.distance = camera_spring_step(m.distance, m.distance_requested ? m.distance_request : s.distance, m.distance_rate,
                                    damping, ps2::kZero, m.distance_request_speed);
    m.eye_height = camera_spring_step(m.eye_height, m.eye_height_requested ? m.eye_height_request : s.eye_height,
                                      m.eye_height_rate, damping, ps2::kZero, m.eye_height_request_speed);
    m.focus_height =
        camera_spring_step(m.focus_height, m.focus_height_requested ? m.focus_height_request : s.focus_height,
                           m.focus_height_rate, damping, ps2::kZero, m.focus_height_speed);
    m.eye_height_requested = 0;
    m.distance_request = ps2::kZero;
    m.eye_height_request = ps2::kZero;
    m.base_distance = s.distance;
    m.focus_height_requested = m.distance_requested = 0;
    m.focus_height_request = ps2::kZero;
    m.arm_follow = 1;
    m.pitched_up = 0;
    m.smooth_look = 0;
    m.focus_stiffness = camera_f(0.015f);
    m.focus_damping = camera_f(0.2f);
    m.vertical_stiffness = camera_f(0.015f);
    m.vertical_damping = camera_f(0.2f);
    m.clearance_step = camera_f(0.1f);
    m.probe_mask = c.query_mask;
    m.clearance_scale = ps2::kOne;
    m.probe_count = camera_f(8.0f);
    m.run_distance_max = camera_f(6.0f);
    m.run_zoom_off = 0;
}

}  // namespace

// The elevation moves toward the target by at most the rate per tick and
// never past it, on either side of the horizontal. It holds when the target
// is as far from the horizontal as the elevation (also with the two on
// opposite sides), and while the camera slides down a wall it is not brought
// back toward a target nearer the horizontal.
Ps2Float main_camera_pitch_step(Ps2Float target, Ps2Float elevation, int16_t slide_state) {
    const Ps2Float rate = camera_f(0.030543262f);
    const Ps2Float diff = camera_angle_wrap(target - elevation);
    const Ps2Float t = ps2_abs(target), e = ps2_abs(elevation);
    // With slide_state 0, a target of 0.2 and an elevation of 0.5 give a step of -0.0305; with -1
    // they give 0. Moving away from the horizontal is allowed in both cases.
    if (diff.is_zero() || (t <= e && (e <= t || slide_state < 0))) return ps2::kZero;
    // Closer than one step of 1.75 degrees, the rest is returned whole, so the elevation lands on
    // the target and does not swing around it.
    if (ps2_abs(diff) <= rate) return diff;
    return diff.negative() ? -rate : rate;
}

GroundPoint hero_ground_point(const FollowCamera& c, const CameraContext& context, const CameraHero& hero, bool near) {
    // The status tells how the point was found: 1 from the hero's own position or height, 0 from a
    // probe, -1 when nothing was found and the hero's position stands in. mc_targets accepts only
    // 1.
    if (hero.airborne == 0) return {hero.position, 1};
    const Ps2Vec ut = c.track.up_target;
    // The bits are compared as signed integers. This orders values from 0 up just like the
    // numbers, and a negative height also passes as below 30.
    if (near && std::bit_cast<int32_t>(hero.height_above_ground.bits) < std::bit_cast<int32_t>(camera_f(30.0f).bits))
        return {vec3_sub(hero.position, mc_scale(ut, hero.height_above_ground)), 1};
    const CameraProbeHit h =
        camera_probe_segment(camera_context_probes(context), vec3_add(hero.position, mc_scale(ut, camera_f(0.2f))),
                             vec3_sub(hero.position, mc_scale(ut, camera_f(30.0f))), 18);
    if (h.hit) return {h.point, 0};
    return {hero.position, -1};
}

Ps2Float angle_to_focus(const FollowCamera& c, const CameraHero& hero) {
    const MainPose& m = c.main;
    const Ps2Vec p = vec3_add(hero.position, mc_scale(c.track.camera_up, m.focus_height));
    // Dropping the part along the view's side leaves the angle up or down from the view direction.
    // It is measured from the position of the previous tick, as mc_targets asks for it before the
    // camera has moved.
    const Ps2Vec rest = mc_without(vec3_sub(p, m.position), m.view_side);
    const Ps2Float length = vec3_length(rest);
    if (length.is_zero()) return ps2::kZero;
    const Ps2Float cosine = ps2_dot3(rest, m.view_forward) / length;
    const Ps2Float a = camera_f(1.5707964f) - ps2_asin(cosine);
    const Ps2Float u = ps2_dot3(rest, m.view_up);
    return u.negative() && !u.is_zero() ? -a : a;
}

void main_camera_step(FollowCamera& c, const CameraContext& context) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    MainPose& m = c.main;
    const Ps2Vec ut = c.track.up_target;
    const Ps2Vec up = c.track.camera_up;
    // 1. Platform carry.
    const Ps2Vec d = hero.external_displacement;
    // These five are points in the world and must move with whatever carries the hero, or their
    // springs would lag behind. The arm is an offset from the eye base and needs no carry.
    for (Ps2Vec* p : {&m.position, &m.focus_smoothed, &m.focus_target, &m.look_anchor, &m.last_position}) mc_add_to(*p, d);
    if (!hero.magnetic && (hero.ground_object == 0 || c.ticks_in_mode >= 31)) m.platform_yaw = hero.platform_yaw;
    // 2. Flip carry.
    if (hero.state == 11 || hero.state == 12) {
        // Turns off the follow of step 11 for this tick; mc_settle turns it on again.
        m.arm_follow = 0;
        // The hero's horizontal movement less the horizontal part of the carry already added in
        // step 1. With 0.3 of movement and 0.1 of carry the same way, 0.2 is added, so the carry
        // does not count twice.
        const Ps2Vec w = vec3_sub(mc_scale(c.track.hero_motion_horizontal, c.track.hero_motion_horizontal_length),
                                  vec3_sub(d, mc_along(d, ut)));
        for (Ps2Vec* p : {&m.position, &m.focus_smoothed, &m.focus_target, &m.look_anchor, &m.last_position})
            mc_add_to(*p, w);
    }
    // 3. Ledge turn.
    if (c.moby_focus_state != 333 && hero.camera_request == 13) {
        constexpr float kTwoPi = 6.28318531f, kPi = 3.14159265f;
        // Adding a full turn, taking the remainder and then subtracting half a turn gives the
        // opposite of the ledge heading: pi/2 becomes -pi/2. The arm is thus led to the far side
        // of that heading.
        float a = std::fmod(formats::ps2_to_ieee(hero.ledge_heading).to_host() + kTwoPi, kTwoPi);
        if (a < 0.0f) a += kTwoPi;
        a -= kPi;
        if (a < -kPi) a += kTwoPi;
        const Ps2Vec dir{Ps2Float::from_host(host::cos_f32(a)), Ps2Float::from_host(host::sin_f32(a)), ps2::kZero,
                         ps2::kZero};
        const TurnFraction t = signed_turn_fraction(dir, camera_load(m.arm), camera_load(up), ps2::kZero);
        m.look_turn_rate = camera_f(0.20943952f);
        // If no turn can be computed, the automatic yaw is 0. mc_look_input uses this value only
        // when the stick is centred or locked.
        m.yaw_auto = t.ok ? camera_store(t.value) : ps2::kZero;
        m.smooth_look = 1;
    }
    // 4. Movement requests.
    mc_requests(c, context, hero);
    // 5. Vertical-follow mode and its targets.
    mc_vertical_mode(c, hero);
    // Must follow the mode change, since the targets depend on the new mode, and must come before
    // the springs of step 6, which read both targets.
    mc_targets(c, context, hero);
    // 6. Focus springs.
    {
        // The smoothed focus is split along up so that height and horizontal movement can have
        // different springs. The targets come in separate parts from mc_targets for the same
        // reason.
        Ps2Vec vertical = mc_along(m.focus_smoothed, ut);
        Ps2Vec rest = vec3_sub(m.focus_smoothed, vertical);
        for (int i = 0; i < 3; ++i) {
            const size_t s = static_cast<size_t>(i);
            rest[i] = camera_spring_step(rest[i], m.focus_target[i], m.focus_stiffness, m.focus_damping, ps2::kZero,
                                         m.focus_speed[s]);
            vertical[i] = camera_spring_step(vertical[i], m.vertical_target[i], m.vertical_stiffness,
                                             m.vertical_damping, ps2::kZero, m.vertical_speed[s]);
        }
        // From here on focus_target holds the full point, which steps 7, 9 and 10 rely on. Joining
        // the parts before the springs would count the height twice.
        m.focus_target = vec3_add(m.focus_target, m.vertical_target);
        m.focus_smoothed = vec3_add(rest, vertical);
    }
    // 7. Look point.
    if (m.smooth_look) m.smooth_look_ticks = m.smooth_look_ticks < 90 ? m.smooth_look_ticks + 1 : 90;
    else if (m.smooth_look_ticks > 0) --m.smooth_look_ticks;
    // Fades the look point between the raw focus target at 0 and the smoothed focus at 1. After 45
    // ticks of smooth look it lies halfway between them.
    const Ps2Float s = m.smooth_look_ticks == 0 ? ps2::kZero : ps2_int_to_float(m.smooth_look_ticks) / camera_f(90.0f);
    m.look_point = vec3_add(vec3_add(mc_scale(up, m.focus_height), m.focus_target),
                            mc_scale(vec3_sub(m.focus_smoothed, m.focus_target), s));
    // 8. Vertical blend.
    Ps2Float a = Ps2Float::from_bits(m.blend_step.bits & ps2::kSign);
    if (m.blend_ticks > 0) --m.blend_ticks;
    // The share of the blend still to come: a blend of 20 ticks gives 0.95 in the tick that sets
    // it, as the count is lowered first, and 0 when it ends.
    if (m.blend_ticks > 0) a = ps2_int_to_float(m.blend_ticks) * m.blend_step;
    else m.vertical_mode_prev = m.vertical_mode;
    // 9. Look anchor.
    {
        const uint8_t mode = m.vertical_mode;
        const Ps2Vec target = vec3_add(mc_scale(up, m.focus_height), mode == 1 ? hero.position : m.focus_target);
        Ps2Float k = camera_f(0.01f), damping = camera_f(0.2f);
        if (mode == 1 || mode == 3 || mode == 5 || mode == 6 || mode == 7) {
            // At the start of a blend the anchor keeps the slow spring of 0.01 and 0.2, and it
            // moves to 0.06 and 0.4 as a falls to 0. The faster follow therefore sets in
            // gradually.
            k = camera_f(0.06f) + (camera_f(0.01f) - camera_f(0.06f)) * a;
            damping = camera_f(0.4f) + (camera_f(0.2f) - camera_f(0.4f)) * a;
        }
        for (int i = 0; i < 3; ++i)
            m.look_anchor[i] = camera_spring_step(m.look_anchor[i], target[i], k, damping, ps2::kZero,
                                                  m.anchor_speed[static_cast<size_t>(i)]);
    }
    // 10. Eye base.
    mc_eye_base(c, context, hero);
    // 11. Arm follow.
    if (m.arm_follow > 0) {
        // Compares the arm's end of the last tick with where the present arm would put it, and
        // takes 75 percent of the gap. If the eye base moves 0.4, the arm gives 0.3 back, so the
        // camera trails the hero and swings in behind.
        const Ps2Vec towards = vec3_sub(vec3_sub(m.last_position, m.eye_base), m.arm);
        mc_add_to(m.arm, mc_scale(towards, camera_f(0.75f)));
    }
    {
        // Brings arm, distance and cut into agreement. With a distance of 6 and a cut of 1, an arm
        // of 6.5 becomes 6 with a cut of 0, one of 4 becomes 5 and keeps the cut, and one of 5.5
        // stays with a cut of 0.5.
        const Ps2Float length = vec3_length(m.arm), dd = m.distance;
        if (length > dd) {
            m.arm = vec3_set_length(m.arm, dd);
            m.distance_cut = dd - vec3_length(m.arm);
        } else if (length < dd - m.distance_cut) {
            m.arm = vec3_set_length(m.arm, dd - m.distance_cut);
            m.distance_cut = dd - vec3_length(m.arm);
        } else {
            m.distance_cut = dd - length;
        }
    }
    // 12. Look input.
    bool pitch_input = false;
    mc_look_input(c, context, pitch_input);
    // 13. Moby steering.
    std::vector<uint64_t> ignored;
    // Follows the look input, so that it steers the arm the player has just turned.
    mc_moby_steer(c, context, hero, ignored);
    const CameraMobyFilter mobys{context.mobys, ignored};
    // 14. Obstruction.
    const bool skipped = hero.state == 127 || (hero.state == 123 && c.level_camera_class == 13);
    bool obstructed = false;
    if (!skipped) {
        obstructed = mc_obstruction(c, context, hero, mobys);
        // Needs the result of the obstruction test just made. Of the look input only pitch is
        // passed on; stick movement is also checked inside, through the idle test.
        mc_recover(c, context, pitch_input || obstructed);
    }
    // 15. Blocked view.
    mc_blocked(c, context, hero, skipped, mobys);
    // 16. Running pull-back.
    const auto [stiffness, damping] = mc_run_pull(c, hero);
    // 17. Position and view.
    mc_position_and_view(c, hero, stiffness, damping);
    // 18. Settling.
    mc_settle(c);
}

}  // namespace qz::game
