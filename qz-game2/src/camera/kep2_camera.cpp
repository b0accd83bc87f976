/*
 * Keeps a camera trailing behind the hero, one update at a time. kep2_camera_new builds the
 * starting state; after that kep2_camera_update picks a mode, springs a base point after the hero,
 * and bends an arm from a focus point above the base until it clears the collision world. A second
 * vector, view_offset, chases that arm smoothly and gives the eye position, from which the view
 * axes are rebuilt. Everything persists in Kep2Camera, and several fields written late in one
 * update are read early in the next, so the order of steps matters.
 */
#include "qz-game2/src/camera/kep2_camera.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game2/src/collision/plain_query.hpp"

namespace qz::game2 {

namespace {

[[noreturn]] void kep2_camera_spring_broken() {
    std::fputs("kep2 camera: spring difference is not a number\n", stderr);
    std::abort();
}

float kep2_cam_dot(const Kep2Vec3& a, const Kep2Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Kep2Vec3 kep2_cam_scale(const Kep2Vec3& v, float k) {
    return {v[0] * k, v[1] * k, v[2] * k};
}

Kep2Vec3 kep2_cam_sub(const Kep2Vec3& a, const Kep2Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float kep2_cam_length(const Kep2Vec3& v) {
    return game::host::sqrt_f32(kep2_cam_dot(v, v));
}

// The zero vector for a zero length.
Kep2Vec3 kep2_cam_normalize(const Kep2Vec3& v) {
    // Only an exactly zero length gives the zero vector; very short vectors are still scaled up to
    // unit length. Callers rely on this to avoid dividing by zero when the hero stands still or
    // two points coincide.
    const float sq = kep2_cam_dot(v, v);
    if (sq == 0.0f) {
        return {};
    }
    return kep2_cam_scale(v, 1.0f / game::host::sqrt_f32(sq));
}

// v less its part along the unit vector n.
Kep2Vec3 kep2_cam_horizontal(const Kep2Vec3& v, const Kep2Vec3& n) {
    return kep2_cam_sub(v, kep2_cam_scale(n, kep2_cam_dot(n, v)));
}

Kep2Vec3 kep2_cam_add(const Kep2Vec3& a, const Kep2Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

constexpr Kep2Vec3 kKep2CamUp{0.0f, 0.0f, 1.0f};

Kep2Vec3 kep2_cam_cross(const Kep2Vec3& a, const Kep2Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float kep2_cam_clamp(float x, float lo, float hi) {
    if (x < lo) {
        return lo;
    }
    if (x > hi) {
        return hi;
    }
    return x;
}

// v turned by a about the unit axis n, counter-clockwise seen from n's tip.
Kep2Vec3 kep2_cam_rotate(const Kep2Vec3& v, const Kep2Vec3& n, float a) {
    // Rodrigues' rotation: v cos a + (n x v) sin a + n (n.v)(1 - cos a). With n = (0,0,1), v =
    // (1,0,0) and a quarter turn, n x v is (0,1,0), so v becomes (0,1,0). n must have unit length
    // or the result is also stretched.
    const float c = game::host::cos_f32(a);
    const float s = game::host::sin_f32(a);
    const Kep2Vec3 turned = kep2_cam_add(kep2_cam_scale(v, c), kep2_cam_scale(kep2_cam_cross(n, v), s));
    return kep2_cam_add(turned, kep2_cam_scale(n, kep2_cam_dot(n, v) * (1.0f - c)));
}

// The part of v along U, as a vector.
Kep2Vec3 kep2_cam_vertical(const Kep2Vec3& v) { return kep2_cam_scale(kKep2CamUp, kep2_cam_dot(kKep2CamUp, v)); }

// v scaled to the given length; the zero vector stays zero.
Kep2Vec3 kep2_cam_with_length(const Kep2Vec3& v, float length) {
    return kep2_cam_scale(kep2_cam_normalize(v), length);
}

constexpr float kKep2CamHalfPi = 1.57079637f;
constexpr float kKep2CamRestDistance = 4.64f;
constexpr float kKep2CamRestLift = 2.0f;
constexpr float kKep2CamLookHeight = 1.5f;
constexpr float kKep2CamEyeRadius = 0.95f;
// Radians: the pitch unit is 40 degrees of arm elevation for a full pitch_input of 1, and the
// pitch step is the 1.75 degrees the arm may climb or sink in one update.
constexpr float kKep2CamPitchUnit = 0.69813168f;
constexpr float kKep2CamPitchStep = 0.0305432621f;
// Bit masks handed to the collision queries. The line mask 180 is 128+32+16+4 and the eye mask 54
// is 32+16+4+2, so a surface can stop one kind of probe and be passed over by another.
constexpr uint32_t kKep2CamGroundMask = 18;
constexpr uint32_t kKep2CamLineMask = 180;
constexpr uint32_t kKep2CamEyeMask = 54;

// One collision answer in camera vectors. Without a contact the points stay zero and must not be
// read as positions; has_push_out tells whether push_out holds a usable place.
struct Kep2CamProbe {
    bool contact = false;
    Kep2Vec3 point{};
    bool has_push_out = false;
    Kep2Vec3 push_out{};
};

Kep2CamProbe kep2_cam_probe_result(const game::CollisionResult& r) {
    Kep2CamProbe p;
    p.contact = plain_contact(r);
    if (p.contact) {
        p.point = plain_point(r.point);
        p.has_push_out = r.has_push_out != 0;
        p.push_out = plain_point(r.push_out);
    }
    return p;
}

// No world: nothing is found.
Kep2CamProbe kep2_cam_segment(const game::CollisionWorld* world, const Kep2Vec3& a, const Kep2Vec3& b,
                              uint32_t mask) {
    if (world == nullptr) {
        return {};
    }
    game::CollisionResult r;
    return kep2_cam_probe_result(query_segment_plain(r, *world, a, b, mask));
}

Kep2CamProbe kep2_cam_sphere(const game::CollisionWorld* world, const Kep2Vec3& centre, float radius,
                             uint32_t mask) {
    if (world == nullptr) {
        return {};
    }
    // Every query gets a fresh result object, so nothing from an earlier probe can leak into this
    // one.
    game::CollisionResult r;
    return kep2_cam_probe_result(query_sphere_plain(r, *world, centre, radius, mask));
}

// The pushed-out position of a contact, else the probed point.
Kep2Vec3 kep2_cam_pushed_or(const Kep2CamProbe& p, const Kep2Vec3& fallback) {
    // Using the fallback keeps chains of probes going from the same spot when a contact reports no
    // push-out.
    return p.has_push_out ? p.push_out : fallback;
}

}  // namespace

// One step of a damped spring: the new speed is gain * d + (1 - damping) * speed, cut to the
// remaining distance so that x cannot jump past the target. From x = 0 at rest with target 1, gain
// 0.02 and damping 0.2, the first step is 0.02 and the second is 0.0196 + 0.016 = 0.0356, leaving
// x at 0.0556. The caller must keep speed between updates.
float kep2_damped_step(float x, float& speed, float target, float gain, float damping) {
    const float d = target - x;
    // A NaN would pass both limit comparisons below and settle in the stored speed, spoiling every
    // later step, so the program stops here instead.
    if (std::isnan(d)) {
        kep2_camera_spring_broken();
    }
    float s = gain * d;
    s = s - damping * speed;
    s = s + speed;
    // At the target the limit is 0, which also clears the stored speed; no motion is left over to
    // carry x away again.
    const float limit = std::fabs(d);
    if (s < -limit) {
        s = -limit;
    } else if (s > limit) {
        s = limit;
    }
    speed = s;
    return x + s;
}

Kep2Vec3 spring_step3(const Kep2Vec3& current, const Kep2Vec3& target, float gain, float damping,
                      Kep2Vec3& speed) {
    Kep2Vec3 out{};
    // The axes spring independently, each with its own speed and its own limit, so the path
    // towards a distant target need not be a straight line.
    for (size_t axis = 0; axis < 3; ++axis) {
        out[axis] = kep2_damped_step(current[axis], speed[axis], target[axis], gain, damping);
    }
    return out;
}

// Springs smooth_up towards the world's up and measures the hero's horizontal travel since the
// last call. It overwrites last_hero_position, so it must run once per update: a second call with
// the same hero would report no movement.
void kep2_camera_track_hero(Kep2Camera& camera, const Kep2Hero& hero) {
    Kep2Vec3 target = kKep2CamUp;
    // When smooth_up points almost straight down, a target straight above would change only its z,
    // and normalising would put it back to (0,0,-1) each time. The slanted target adds some x and
    // y, which lets the vector swing round sideways.
    if (kep2_cam_dot(camera.smooth_up, kKep2CamUp) < -0.98f) {
        target = {0.2f, 0.2f, 1.2f};
    }
    camera.smooth_up = kep2_cam_normalize(
        spring_step3(camera.smooth_up, target, 0.015f, 0.2f, camera.smooth_up_speed));
    const Kep2Vec3 m = kep2_cam_horizontal(kep2_cam_sub(hero.position, camera.last_hero_position), kKep2CamUp);
    // hero_move is a distance per update, without the vertical part. For a hero who has not moved
    // it is 0 and hero_move_dir is the zero vector, not a leftover direction.
    camera.hero_move = kep2_cam_length(m);
    camera.hero_move_dir = kep2_cam_normalize(m);
    camera.last_hero_position = hero.position;
}

// Signed angle in radians between the view's forward axis and the point 1.5 above the hero,
// measured in the plane at right angles to axis_left. It is positive when that point lies above
// the forward axis, and 0 when it has no part in that plane.
float kep2_camera_head_pitch(const Kep2Camera& camera, const Kep2Hero& hero) {
    const Kep2Vec3 d =
        kep2_cam_sub(kep2_cam_add(hero.position, kep2_cam_scale(camera.smooth_up, 1.5f)), camera.position);
    const Kep2Vec3 in_plane = kep2_cam_horizontal(d, camera.axis_left);
    const float sq = kep2_cam_dot(in_plane, in_plane);
    if (sq == 0.0f) {
        return 0.0f;
    }
    // Rounding can carry the cosine slightly beyond 1, where asin has no value, hence the clamp.
    // Half pi minus asin gives the arc cosine, and axis_up then supplies the sign.
    float c = kep2_cam_dot(camera.axis_forward, in_plane) / game::host::sqrt_f32(sq);
    if (c < -1.0f) {
        c = -1.0f;
    } else if (c > 1.0f) {
        c = 1.0f;
    }
    const float a = 1.57079637f - game::host::asin_f32(c);
    return kep2_cam_dot(camera.axis_up, in_plane) < 0.0f ? -a : a;
}


void digest_fields(game::Digest& d, const Kep2Camera& c) {
    // Spring speeds, timers and held flags go in beside the positions because they also decide the
    // next update; two cameras at the same spot can still move apart. A new field that survives
    // between updates belongs here too.
    d.add(c.axis_forward, c.axis_left, c.axis_up, c.position, c.blend_forward, c.desired_position, c.blend_rate,
          c.focus_lift_smoothed, c.focus_lift_smoothed_speed, c.pitch_bias, c.pitch_bias_speed, c.base_height,
          c.lift_from, c.lift_to, c.base, c.base_speed_h, c.base_speed_v, c.lift_step, c.base_gain_v, c.base_gap,
          c.landing_frames, c.arm, c.view_offset);
    d.add(c.elevation_speed, c.azimuth_speed, c.length_speed, c.distance, c.focus_lift, c.distance_speed,
          c.focus_lift_speed, c.focus_lift_gain, c.yaw_input, c.yaw_input_speed, c.pitch_input, c.pitch_input_speed,
          c.slack, c.pullback_distance, c.smooth_up, c.smooth_up_speed, c.last_hero_position, c.hero_move_dir,
          c.hero_move);
    d.add(c.follow_arm, c.blend_frames, c.lift_frames, c.slack_timer, c.contact_side, c.blocked_frames,
          c.pullback_hold, c.mode, c.lift_frozen, c.far_start);
}

// Builds a camera at rest behind the hero: 4.64 back along rows[0] and 2 up along rows[2].
// kep2_camera_update also calls it to start over when the view has stayed blocked, so it must not
// depend on any earlier camera.
Kep2Camera kep2_camera_new(const Kep2CameraInput& input) {
    const Kep2Hero& hero = input.hero;
    Kep2Camera c{};
    c.distance = kKep2CamRestDistance;
    c.focus_lift = kKep2CamRestLift;
    c.focus_lift_smoothed = kKep2CamRestLift;
    c.pullback_distance = kKep2CamRestDistance;
    c.base_gain_v = 0.0125f;
    c.focus_lift_gain = 0.003f;
    c.slack_timer = 2000;
    c.follow_arm = 1;
    // smooth_up and last_hero_position have to be set before the tracking call, which springs from
    // the first and measures from the second. Hence a new camera starts with hero_move at 0.
    c.smooth_up = kep2_cam_normalize(hero.rows[2]);
    c.last_hero_position = hero.position;
    kep2_camera_track_hero(c, hero);

    Kep2Vec3 b = hero.position;
    // For an airborne hero the base starts on the ground found within 30 below, with the ray
    // beginning 0.2 above the hero so that a surface right at the feet is still crossed. If
    // nothing is found the base starts at the hero.
    if (hero.airborne_probe_ticks != 0 && input.world != nullptr) {
        const Kep2CamProbe down =
            kep2_cam_segment(input.world, kep2_cam_add(hero.position, kep2_cam_scale(kKep2CamUp, 0.2f)),
                             kep2_cam_sub(hero.position, kep2_cam_scale(kKep2CamUp, 30.0f)), kKep2CamGroundMask);
        if (down.contact) {
            b = down.point;
        }
    }
    c.base_height = kep2_cam_vertical(b);
    c.base = kep2_cam_add(kep2_cam_sub(b, c.base_height), c.base_height);

    const Kep2Vec3& forward_row = hero.rows[0];
    const Kep2Vec3& up_row = hero.rows[2];
    Kep2Vec3 eye = kep2_cam_sub(kep2_cam_add(b, kep2_cam_scale(up_row, 2.0f)),
                                kep2_cam_scale(forward_row, kKep2CamRestDistance));
    const Kep2Vec3 head = kep2_cam_add(b, kep2_cam_scale(up_row, kKep2CamLookHeight));
    const Kep2CamProbe line = kep2_cam_segment(input.world, head, eye, kKep2CamLineMask);
    // An obstacle between head and eye brings the eye to 0.5 before the hit. With the hit 3 away
    // from the head the factor is 2.5 / 3, putting the eye 2.5 from the head. A zero distance has
    // no direction, so the head itself is used.
    if (line.contact) {
        const Kep2Vec3 to_hit = kep2_cam_sub(line.point, head);
        const float l = kep2_cam_length(to_hit);
        eye = l == 0.0f ? head : kep2_cam_add(head, kep2_cam_scale(to_hit, (l - 0.5f) / l));
    }
    c.position = eye;
    c.desired_position = eye;

    c.axis_forward =
        kep2_cam_normalize(kep2_cam_sub(kep2_cam_add(b, kep2_cam_scale(kKep2CamUp, kKep2CamLookHeight)), eye));
    // Up x forward gives left, and forward x left gives up: forward (1,0,0) yields left (0,1,0)
    // and up (0,0,1). kep2_cam_orient uses the same order, so signs of pitch and turn agree
    // between the two.
    c.axis_left = kep2_cam_normalize(kep2_cam_cross(kKep2CamUp, c.axis_forward));
    c.axis_up = kep2_cam_cross(c.axis_forward, c.axis_left);
    c.blend_forward = c.axis_forward;

    // The arm runs from the focus point to the eye, and slack is how much shorter than distance it
    // is. Here only the arm's x and y count. A horizontal length above 4.74 makes slack less than
    // -0.1 and sets far_start, which makes kep2_cam_slack recover at double pace.
    c.arm = kep2_cam_sub(eye, kep2_cam_add(b, kep2_cam_scale(c.smooth_up, 2.0f)));
    c.view_offset = c.arm;
    c.slack = kKep2CamRestDistance - game::host::sqrt_f32(c.arm[0] * c.arm[0] + c.arm[1] * c.arm[1]);
    c.far_start = c.slack < -0.1f ? 1 : 0;
    return c;
}

// Finds the ground below the hero, taking the cheapest source first. Status 1 means the point
// comes from the hero's own data, 0 that a ray cast here found it, and -1 that nothing was found
// and the hero's position stands in. kep2_cam_base_target acts only on status 1.
Kep2GroundPoint kep2_camera_ground_point(const Kep2Camera&, const game::CollisionWorld* world,
                                         const Kep2Hero& hero) {
    const Kep2Vec3& p = hero.position;
    if (hero.airborne_probe_ticks == 0) {
        return {p, 1};
    }
    if (hero.height_above_ground < 30.0f) {
        return {kep2_cam_sub(p, kep2_cam_scale(kKep2CamUp, hero.height_above_ground)), 1};
    }
    const Kep2CamProbe down = kep2_cam_segment(world, kep2_cam_add(p, kep2_cam_scale(kKep2CamUp, 0.2f)),
                                               kep2_cam_sub(p, kep2_cam_scale(kKep2CamUp, 30.0f)), kKep2CamGroundMask);
    if (down.contact) {
        return {down.point, 0};
    }
    return {p, -1};
}

// Starts a timed change of base height. frames must not be 0 because lift_step is its reciprocal;
// lift_frames * lift_step then runs from 1 down towards 0. Only heights are stored: ground at z =
// 3 with height 1 and an upright smooth_up gives lift_to = (0,0,4).
void kep2_camera_start_lift(const game::CollisionWorld* world, const Kep2Hero& hero, Kep2Camera& camera,
                            int16_t frames, float height) {
    camera.lift_frames = frames;
    camera.lift_step = 1.0f / static_cast<float>(frames);
    camera.lift_frozen = 0;
    const Kep2GroundPoint g = kep2_camera_ground_point(camera, world, hero);
    const float f = kep2_cam_dot(kKep2CamUp, kep2_cam_add(g.point, kep2_cam_scale(camera.smooth_up, height)));
    camera.lift_to = kep2_cam_scale(kKep2CamUp, f);
    // The lift departs from the current base_height, so starting one in the middle of another
    // causes no jump.
    camera.lift_from = camera.base_height;
}

namespace {

bool kep2_cam_group_in(int32_t group, std::initializer_list<int32_t> groups) {
    for (const int32_t g : groups) {
        if (group == g) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Makes at most one transition per call, since the mode is read once and each branch tests that
// copy. Modes 0, 1 and 2 return early, so the shared rule for state 20 reaches only the later
// modes. It must run before kep2_cam_base_target, which acts on the mode and lift fields set here.
void kep2_camera_switch_mode(Kep2Camera& camera, const game::CollisionWorld* world, const Kep2Hero& hero) {
    const uint32_t state = hero.state;
    const int32_t group = hero.group;
    const auto lift = [&](uint8_t mode, int16_t frames, float height) {
        camera.mode = mode;
        kep2_camera_start_lift(world, hero, camera, frames, height);
    };
    const uint8_t mode = camera.mode;
    if (mode == 0) {
        if (group == 30 || group == 2) {
            camera.mode = 1;
        } else if (state == 11) {
            lift(6, 35, 1.0f);
        } else if (state == 12) {
            camera.mode = 8;
        } else if (state == 13 || state == 14) {
            lift(5, 45, 3.5f);
        } else if (state == 15) {
            lift(3, 85, 3.0f);
        } else if (group == 4) {
            camera.mode = 2;
        }
        return;
    }
    if (mode == 1) {
        if (!kep2_cam_group_in(group, {2, 4, 30}) && state != 129) {
            camera.mode = 0;
        }
        return;
    }
    if (mode == 2) {
        if (state == 20) {
            lift(9, 30, 1.5f);
        } else if (state == 91 || state == 129) {
            camera.mode = 1;
        } else if (!kep2_cam_group_in(group, {2, 4, 30})) {
            camera.mode = 0;
        }
        return;
    }
    // Mode 9 is excluded because it is the mode this rule enters; otherwise the lift would restart
    // on every update spent in state 20. Mode 10 is included, so a return to state 20 begins a new
    // lift.
    if (mode != 9 && mode <= 10 && state == 20) {
        lift(9, 30, 1.5f);
        return;
    }
    switch (mode) {
        case 3:
            if (state == 11) {
                lift(6, 35, 1.0f);
            } else if (group != 4) {
                camera.mode = 0;
            }
            break;
        case 4:
            if (group == 2) {
                camera.mode = 1;
            } else if (group != 4) {
                camera.mode = 0;
            }
            break;
        case 5:
            if (state == 12) {
                camera.mode = 8;
            } else if (group != 4) {
                camera.mode = 0;
            }
            break;
        case 6:
            if (state != 11) {
                camera.mode = 0;
            }
            break;
        case 7:
            // Going back to mode 6 starts a fresh 35-frame lift from the height reached on the way
            // down, not from the original one.
            if (hero.past_apex == 0) {
                lift(6, 35, 1.0f);
            } else if (group == 2) {
                camera.mode = 1;
            }
            break;
        case 8:
            if (state != 12) {
                camera.mode = 0;
            }
            break;
        case 9:
        case 10:
            if (group == 2 || hero.airborne_probe_ticks > 54) {
                camera.mode = 1;
                // Leaving for mode 1 stores the present forward axis and fades it out over 90
                // updates in kep2_cam_orient, so the view does not snap to its new direction.
                camera.blend_frames = 90;
                camera.blend_rate = 1.0f / 90.0f;
                camera.blend_forward = camera.axis_forward;
            } else if (mode == 9) {
                if (state != 20) {
                    camera.mode = 10;
                }
            } else {
                // Modes 9 and 10 do not count lift_frames in kep2_cam_base_target. The 30 frames
                // set on entering mode 9 therefore stay whole until mode 10 counts them down here,
                // after which mode 0 takes over.
                camera.lift_frames = camera.lift_frames > 0 ? static_cast<int16_t>(camera.lift_frames - 1) : 0;
                if (camera.lift_frames == 0) {
                    camera.mode = 0;
                }
            }
            break;
        default:
            break;
    }
}


namespace {

// The base target of one update: its horizontal point and (in the camera)
// its height, by mode.
Kep2Vec3 kep2_cam_base_target(Kep2Camera& c, const game::CollisionWorld* world, const Kep2Hero& hero) {
    // Splits the hero's position into height and horizontal part. The horizontal target is
    // returned, while the height goes into c.base_height; a branch that does not write it, such as
    // the default one for mode 8, keeps the camera's base at its previous height.
    const Kep2Vec3& p = hero.position;
    const Kep2Vec3 pv = kep2_cam_vertical(p);
    const Kep2Vec3 ph = kep2_cam_sub(p, pv);
    switch (c.mode) {
        case 0:
        case 1:
        case 4:
            c.base_height = pv;
            return ph;
        case 3:
        case 5:
        case 6:
        case 7: {
            // t falls from 1 to 0, moving the height from lift_from to lift_to in a straight line.
            // From 0 to 4 over 35 frames, lift_frames = 7 gives t = 0.2 and a height of 0.2 * (0 -
            // 4) + 4 = 3.2.
            const float t = static_cast<float>(c.lift_frames) * c.lift_step;
            for (size_t k = 0; k < 3; ++k) {
                c.base_height[k] = t * (c.lift_from[k] - c.lift_to[k]) + c.lift_to[k];
            }
            // A contact close to the eye, still at its place from the last update, makes the
            // height reached so far the new end of the lift. lift_frozen limits this to once per
            // started lift and is not cleared when mode 6 passes into 7.
            if (c.lift_frozen == 0 && world != nullptr &&
                kep2_cam_sphere(world, c.position, 0.2f, kKep2CamGroundMask).contact) {
                c.lift_to = c.base_height;
                c.lift_frozen = 1;
            }
            const int32_t left = c.lift_frames - 1;
            c.lift_frames = left < 1 ? int16_t{0} : static_cast<int16_t>(left);
            if (c.lift_frames > 0) {
                return ph;
            }
            // Mode 6 turns into the return trip of mode 7. lift_to must take the old lift_from
            // before that is overwritten, and the 35 frames have to match the lift_step left over
            // from the start of mode 6.
            if (c.mode == 6) {
                c.mode = 7;
                c.lift_frames = 35;
                c.lift_to = c.lift_from;
                c.lift_from = c.base_height;
            } else {
                c.mode = 4;
            }
            return ph;
        }
        case 9:
        case 10:
            // Half way between the height at the start of the lift and the hero's: with lift_from
            // at 2 and the hero at 6, the base goes to 4. lift_to plays no part in these modes.
            c.base_height = kep2_cam_add(kep2_cam_scale(kep2_cam_sub(c.lift_from, pv), 0.5f), pv);
            return ph;
        case 2: {
            // Switches to mode 1, whose base follows the hero's height, when the hero drops out of
            // view below or the pitch exceeds a quarter turn. This call still finishes by the
            // rules of mode 2; the new mode applies from the next update.
            if (hero.state == 17 ||
                (hero.past_apex != 0 && hero.height_above_ground > 0.2f && [&] {
                    const float pitch = kep2_camera_head_pitch(c, hero);
                    return pitch < -0.01f || pitch > kKep2CamHalfPi;
                }())) {
                c.mode = 1;
            }
            // In mode 2 the base height is held through the jump, and the ground is considered
            // only when the hero stands on it or is about to reach it.
            bool ground_rule = hero.airborne_probe_ticks == 0;
            if (!ground_rule && hero.past_apex != 0) {
                const float g = hero.jump_gravity;
                if (g <= 0.0f) {
                    ground_rule = true;
                } else {
                    const float v = hero.velocity[2];
                    float above = p[2] - hero.ground_height;
                    if (!(above > 0.0f)) {
                        above = 0.0f;
                    }
                    // The time to land is the positive root of above + v t - g t^2 / 2 = 0. With v
                    // = 0 and g = 0.02, a drop of 1 gives 0.2 / 0.02 = 10, which is under 16 and
                    // lets the ground count; a drop of 4 gives 20 and does not. The negated
                    // comparisons around it also replace a NaN with the lower bound.
                    float fall = (game::host::sqrt_f32(2.0f * g * above + v * v) + v) / g;
                    if (!(fall > 1.0f)) {
                        fall = 1.0f;
                    }
                    ground_rule = fall < 16.0f;
                }
            }
            if (ground_rule) {
                const Kep2GroundPoint g = kep2_camera_ground_point(c, world, hero);
                // The ground may raise the base but not lower it here. With the base at height 2,
                // ground at 3 moves it to 3, while ground at 1 leaves it at 2.
                if (g.status == 1 && kep2_cam_length(c.base_height) <= kep2_cam_dot(kKep2CamUp, g.point)) {
                    c.base_height = kep2_cam_vertical(g.point);
                    return kep2_cam_sub(g.point, c.base_height);
                }
            }
            return ph;
        }
        default:
            return ph;
    }
}

// The point the arm hangs from. When lift_override is set, space overhead was short and lift_value
// is the height focus_lift should spring to in place of its rest value.
struct Kep2CamFocus {
    Kep2Vec3 point{};
    bool lift_override = false;
    float lift_value = 0.0f;
};

// The focus point under the ceiling rule.
Kep2CamFocus kep2_cam_focus(Kep2Camera& c, const game::CollisionWorld* world, const Kep2Hero& hero,
                            const Kep2Vec3& target) {
    // Looks 20 up and 20 down from just above the hero. A gap narrower than 1.9 puts the focus in
    // its middle; a near ceiling puts it 0.95 below that; otherwise it sits focus_lift above the
    // higher of floor and target. For a target at 0 and a lift of 2, a ceiling at 2.9 is within
    // 2.95 and gives a focus at 1.95.
    const Kep2Vec3 head = kep2_cam_add(hero.position, kep2_cam_scale(c.smooth_up, 0.5f));
    const Kep2Vec3 top_end = kep2_cam_add(head, kep2_cam_scale(c.smooth_up, 20.0f));
    const Kep2Vec3 bottom_end = kep2_cam_sub(head, kep2_cam_scale(c.smooth_up, 20.0f));
    const Kep2CamProbe up = kep2_cam_segment(world, head, top_end, kKep2CamLineMask);
    const Kep2CamProbe down = kep2_cam_segment(world, head, bottom_end, kKep2CamLineMask);
    const Kep2Vec3 top = up.contact ? up.point : top_end;
    const Kep2Vec3 bottom = down.contact ? down.point : bottom_end;
    const float r = kKep2CamEyeRadius;
    Kep2CamFocus f;
    if (kep2_cam_length(kep2_cam_sub(top, bottom)) < 2.0f * r) {
        f.point = kep2_cam_scale(kep2_cam_add(top, bottom), 0.5f);
        f.lift_override = true;
    } else if (kep2_cam_length(kep2_cam_sub(top, target)) <= r + c.focus_lift) {
        f.point = kep2_cam_sub(top, kep2_cam_scale(c.smooth_up, r));
        f.lift_override = true;
    } else {
        const Kep2Vec3& from =
            kep2_cam_dot(kKep2CamUp, bottom) < kep2_cam_dot(kKep2CamUp, target) ? target : bottom;
        f.point = kep2_cam_add(from, kep2_cam_scale(c.smooth_up, c.focus_lift));
    }
    if (f.lift_override) {
        f.lift_value = kep2_cam_dot(c.smooth_up, kep2_cam_sub(f.point, target));
        c.focus_lift_gain = 0.006f;
    }
    return f;
}

// The arm follows the eye's last position, held between the allowed lengths.
void kep2_cam_follow_arm(Kep2Camera& c, const Kep2Vec3& focus) {
    // desired_position was stored by the last update, so when the focus moves, the arm swings
    // towards the old eye place, covering 85 percent of the difference, instead of being carried
    // along stiffly.
    const Kep2Vec3 wanted = kep2_cam_sub(kep2_cam_sub(c.desired_position, focus), c.arm);
    c.arm = kep2_cam_add(c.arm, kep2_cam_scale(wanted, 0.85f));
    const float len = kep2_cam_length(c.arm);
    // The allowed length runs from distance - slack to distance. With distance 4.64 and slack 0.5,
    // an arm of 5 is cut to 4.64 and one of 4 is stretched to 4.14; slack is then recomputed to
    // match.
    if (len > c.distance) {
        c.arm = kep2_cam_with_length(c.arm, c.distance);
    } else if (len < c.distance - c.slack) {
        c.arm = kep2_cam_with_length(c.arm, c.distance - c.slack);
    }
    c.slack = c.distance - kep2_cam_length(c.arm);
}

// The right stick turns the arm about smooth_up and raises or lowers it.
void kep2_cam_stick_orbit(Kep2Camera& c, const Kep2CameraInput& in) {
    const float y = in.stick_x != 0.0f ? (in.invert_x != 0 ? -in.stick_x : in.stick_x) : 0.0f;
    // Gain 1 and damping 1 cancel the old speed, so yaw_input reaches the stick value at once. The
    // next factor turns degrees into radians, making a full stick one degree per update.
    c.yaw_input = kep2_damped_step(c.yaw_input, c.yaw_input_speed, y, 1.0f, 1.0f);
    const float yaw = y != 0.0f ? c.yaw_input * 0.0174532924f : 0.0f;
    if (std::fabs(yaw) >= 1e-5f) {
        c.arm = kep2_cam_rotate(c.arm, kep2_cam_normalize(c.smooth_up), yaw);
    }

    // Dead zone of 0.3, rescaled so that full stick still gives 1: a reading of 0.65 becomes 0.35
    // * 1.4285715 = 0.5.
    const float q = in.stick_y != 0.0f ? (in.invert_y != 0 ? -in.stick_y : in.stick_y) : 0.0f;
    float p = 0.0f;
    if (q < -0.3f) {
        p = (q + 0.3f) * 1.4285715f;
    } else if (q > 0.3f) {
        p = (q - 0.3f) * 1.4285715f;
    }
    // b limits how far pitch_input may change in one update: 0.02 when pushing further out or
    // reversing, 0.01 when easing back. Full stick is reached from 0 in about 50 updates and fades
    // in about 100.
    float b = 0.0f;
    if (std::fabs(c.pitch_input) <= std::fabs(p)) {
        b = p != 0.0f ? 0.02f : 0.01f;
    } else {
        const bool same_sign = (p > 0.0f && c.pitch_input > 0.0f) || (p < 0.0f && c.pitch_input < 0.0f);
        b = (p == 0.0f || same_sign) ? 0.01f : 0.02f;
    }
    const float d = p - c.pitch_input;
    float s = kep2_cam_clamp(d - c.pitch_input_speed + c.pitch_input_speed, -b, b);
    s = kep2_cam_clamp(s, -std::fabs(d), std::fabs(d));
    c.pitch_input_speed = s;
    c.pitch_input = c.pitch_input + s;

    const float et = c.pitch_input * kKep2CamPitchUnit;
    // Height is set against the arm's full length, not its horizontal part, so e stays within 45
    // degrees either way. kep2_cam_orient measures elevation the same way.
    const float e = game::host::atan2_f32(kep2_cam_dot(c.smooth_up, c.arm), kep2_cam_length(c.arm));
    // While easing back, an arm already nearer level than pitch_input asks for takes over the
    // input, so letting go of the stick does not drive the arm further out.
    if (b == 0.01f && std::fabs(e) < std::fabs(et)) {
        c.pitch_input = e / kKep2CamPitchUnit;
    }
    float step = 0.0f;
    if (e < et) {
        step = kKep2CamPitchStep;
        if (et < kep2_wrap_angle(e + kKep2CamPitchStep)) {
            step = kep2_wrap_angle(et - e);
        }
    } else if (e > et && c.contact_side >= 0) {
        step = -kKep2CamPitchStep;
        if (et > kep2_wrap_angle(e - kKep2CamPitchStep)) {
            step = kep2_wrap_angle(et - e);
        }
    }
    if (std::fabs(step) >= 1e-5f) {
        c.arm = kep2_cam_rotate(c.arm, kep2_cam_normalize(kep2_cam_cross(c.arm, c.smooth_up)), step);
    }
}

// Where a contact K pushes the sweep's sphere centre: none when K keeps the
// clearance from the arm, else the centre that clears it at distance w along
// the arm.
std::optional<Kep2Vec3> kep2_cam_sweep_push(const Kep2Camera& c, const Kep2Vec3& focus, const Kep2Vec3& k, float w,
                                            float span) {
    // Finds the point of the arm nearest to k and compares its distance with a clearance that
    // widens outwards, from 0.25 * 0.75 = 0.1875 at the focus to (0.7 + 0.25) * 0.75 = 0.7125 at
    // the far end of an arm of the expected length. A closer contact shifts that point away by the
    // shortfall.
    const Kep2Vec3 a = kep2_cam_sub(kep2_cam_add(focus, c.arm), focus);
    const float aa = kep2_cam_dot(a, a);
    const float length = c.distance - c.slack;
    const float t = aa == 0.0f ? 0.0f : kep2_cam_clamp(kep2_cam_dot(kep2_cam_sub(k, focus), a) / aa, 0.0f, 1.0f);
    const Kep2Vec3 n = kep2_cam_add(focus, kep2_cam_scale(a, t));
    const float dc = kep2_cam_length(kep2_cam_sub(k, n));
    const float allowed = ((kep2_cam_length(kep2_cam_sub(n, focus)) / length) * span + 0.25f) * 0.75f;
    if (dc >= allowed) {
        return std::nullopt;
    }
    const Kep2Vec3 away = kep2_cam_sub(n, k);
    const float away_len = kep2_cam_length(away);
    const Kep2Vec3 n2 = away_len == 0.0f ? n : kep2_cam_add(n, kep2_cam_scale(away, (allowed - dc) / away_len));
    const Kep2Vec3 out = kep2_cam_sub(n2, focus);
    const float out_len = kep2_cam_length(out);
    return out_len == 0.0f ? focus : kep2_cam_add(focus, kep2_cam_scale(out, w / out_len));
}

// The sweep of growing spheres along the arm; whether any pushed it.
bool kep2_cam_sweep(Kep2Camera& c, const Kep2CameraInput& in, const Kep2Vec3& focus, uint32_t mask) {
    const int passes = 7;
    // The growth of the sphere radius over the seven passes, 0.7, which kep2_cam_sweep_push uses
    // to widen its clearance.
    const float span = 7.0f * 0.1f * 1.0f + 0.25f - 0.25f;
    Kep2Vec3 dir = kep2_cam_normalize(c.arm);
    Kep2Vec3 centre = focus;
    float r = 0.25f;
    float w = 0.0f;
    bool pushed = false;
    for (int pass = 0; pass < passes; ++pass) {
        // Pass 0 only advances the centre. Queries run on passes 1 to 6 with radii from 0.35 to
        // 0.85, and as each advance is normally no longer than the radius, neighbouring spheres
        // overlap and leave no gaps along the arm.
        const Kep2CamProbe first =
            pass == 0 ? Kep2CamProbe{} : kep2_cam_sphere(in.world, centre, r, mask);
        // The first queried sphere reaches back to about the focus, so a surface behind the hero
        // can touch it. Such a contact lies against the arm's direction and does not block the
        // view.
        const bool ignored =
            pass == 1 && first.contact && kep2_cam_dot(kep2_cam_sub(first.point, centre), c.arm) < 0.0f;
        if (first.contact && !ignored) {
            const Kep2Vec3 q1 = kep2_cam_pushed_or(first, centre);
            if (const std::optional<Kep2Vec3> c1 = kep2_cam_sweep_push(c, focus, first.point, w, span)) {
                Kep2Vec3 move = kep2_cam_sub(*c1, centre);
                const Kep2CamProbe second = kep2_cam_sphere(in.world, q1, r, mask);
                if (second.contact) {
                    // The second and third probes start from pushed-out places. Their contacts are
                    // shifted back by the same offset so that kep2_cam_sweep_push judges them as
                    // seen from the unmoved centre, and the resulting moves add up.
                    const Kep2Vec3 k2 = kep2_cam_add(second.point, kep2_cam_sub(centre, q1));
                    if (const std::optional<Kep2Vec3> c2 = kep2_cam_sweep_push(c, focus, k2, w, span)) {
                        move = kep2_cam_add(move, kep2_cam_sub(*c2, centre));
                        const Kep2Vec3 q2 = kep2_cam_pushed_or(second, q1);
                        const Kep2CamProbe third = kep2_cam_sphere(in.world, q2, r, mask);
                        if (third.contact) {
                            const Kep2Vec3 k3 = kep2_cam_add(third.point, kep2_cam_sub(centre, q2));
                            if (const std::optional<Kep2Vec3> c3 = kep2_cam_sweep_push(c, focus, k3, w, span)) {
                                move = kep2_cam_add(move, kep2_cam_sub(*c3, centre));
                            }
                        }
                    }
                }
                // Turning the stick against a mostly upright surface shortens the arm by 0.075 per
                // pushed pass, leaving at least 0.2, so the camera can slip along the wall.
                if (std::fabs(in.stick_x) > 0.05f &&
                    std::fabs(kep2_cam_dot(kep2_cam_normalize(kep2_cam_sub(first.point, centre)), kKep2CamUp)) <
                        0.75f) {
                    c.slack_timer = 2180;
                    const float most = c.distance - 0.2f;
                    const float more = c.slack + 0.075f;
                    c.slack = more > most ? most : more;
                }
                centre = kep2_cam_add(centre, move);
                // The arm is laid through the moved centre at its allowed length, and the
                // remaining passes follow the new direction instead of the old one.
                c.arm = kep2_cam_scale(kep2_cam_normalize(kep2_cam_sub(centre, focus)), c.distance - c.slack);
                dir = kep2_cam_normalize(c.arm);
                pushed = true;
            }
        }
        r = r + 0.1f;
        w = w + r;
        centre = kep2_cam_add(centre, kep2_cam_scale(dir, ((c.distance - c.slack) / c.distance) * r));
    }
    return pushed;
}

int16_t kep2_cam_classify(const Kep2Vec3& from, const Kep2Vec3& contact) {
    const float u = kep2_cam_dot(kep2_cam_normalize(kep2_cam_sub(contact, from)), kKep2CamUp);
    if (u > 0.75f) {
        return 1;
    }
    if (u < -0.75f) {
        return -1;
    }
    return 0;
}

// The eye probes and the arm they leave; whether the eye touched anything.
bool kep2_cam_eye_probes(Kep2Camera& c, const Kep2CameraInput& in, const Kep2Vec3& focus, uint32_t mask) {
    // 2 marks an eye that touched nothing. It is turned into 0 before returning, but until then it
    // must differ from 0, which stands for a side contact and takes the other branch below.
    c.contact_side = 2;
    const Kep2Vec3 eye = kep2_cam_add(focus, c.arm);
    Kep2Vec3 final_point = eye;
    bool touched = false;
    const Kep2CamProbe first = kep2_cam_sphere(in.world, eye, kKep2CamEyeRadius, mask);
    if (first.contact) {
        touched = true;
        const Kep2Vec3 q1 = kep2_cam_pushed_or(first, eye);
        int16_t side = kep2_cam_classify(eye, first.point);
        const Kep2CamProbe second = kep2_cam_sphere(in.world, q1, kKep2CamEyeRadius, mask);
        final_point = q1;
        if (second.contact) {
            const Kep2Vec3 q2 = kep2_cam_pushed_or(second, q1);
            // A side contact sticks: once side is 0, later probes no longer change it, while above
            // and below are judged anew at each pushed-out place.
            if (side != 0) {
                side = kep2_cam_classify(q1, second.point);
            }
            const Kep2CamProbe third = kep2_cam_sphere(in.world, q2, kKep2CamEyeRadius, mask);
            final_point = q2;
            if (third.contact) {
                final_point = kep2_cam_pushed_or(third, q2);
                if (side != 0) {
                    side = kep2_cam_classify(q2, third.point);
                }
            }
        }
        c.contact_side = side;
    }
    const Kep2Vec3 d = kep2_cam_sub(final_point, focus);
    if (c.contact_side == 0) {
        float l = kep2_cam_length(d);
        if (std::fabs(in.stick_x) > 0.05f) {
            l = l - 0.075f;
            c.slack_timer = 2180;
        }
        const float arm_len = kep2_cam_length(c.arm);
        // A side contact may shorten the arm but not lengthen it, except in group 2. Lengths under
        // 0.2 are raised to 0.2, and where the direction has all but vanished the arm is put
        // behind the hero along rows[0].
        if (in.hero.group == 2 || l <= arm_len) {
            if (l < 0.2f) {
                if (l <= 0.0001f) {
                    const Kep2Vec3& fwd = in.hero.rows[0];
                    const float fl = kep2_cam_length(fwd);
                    c.arm = fl == 0.0f ? Kep2Vec3{} : kep2_cam_scale(fwd, -0.2f / fl);
                } else {
                    c.arm = kep2_cam_scale(d, 0.2f / l);
                }
                l = 0.2f;
            } else {
                c.arm = kep2_cam_with_length(d, l);
            }
            c.slack = c.distance - l;
        } else {
            c.arm = kep2_cam_scale(d, arm_len / l);
            c.slack = c.distance - kep2_cam_length(c.arm);
        }
    } else {
        const float dl = kep2_cam_length(d);
        // Contacts above or below, and no contact at all, change only the arm's direction; its
        // length remains distance - slack.
        c.arm = dl == 0.0f ? Kep2Vec3{} : kep2_cam_scale(d, (c.distance - c.slack) / dl);
        if (c.contact_side == 2) {
            c.contact_side = 0;
        }
    }
    return touched;
}

// The slack's limits, its hold while anything is touched and its recovery
// along the cosine curve; the arm takes the resulting length.
void kep2_cam_slack(Kep2Camera& c, const Kep2CameraInput& in, bool contact) {
    // Slack may not shorten the arm below 1.5. With distance 4.64, a slack of 3.5 would leave
    // 1.14, so it is cut to 3.14 and the timer goes back to its full 2000.
    if (c.distance - c.slack < 1.5f) {
        c.slack_timer = 2000;
        c.slack = c.distance - 1.5f;
    }
    bool recover = c.far_start != 0;
    bool ease = false;
    bool hold = false;
    if (!recover) {
        if (contact) {
            // A contact stops recovery, even one already under way, and the timer returns to at
            // least 2000. Without contact, a timer between 1 and 1999 means recovery is running
            // and it goes on whatever the stick does.
            hold = true;
        } else if (c.slack_timer >= 1 && c.slack_timer <= 1999) {
            c.slack_timer = static_cast<int16_t>(c.slack_timer - 1);
            ease = true;
        } else if (in.stick_y < 0.3f && in.stick_x < 0.3f) {
            recover = true;
        } else {
            hold = true;
        }
    }
    if (hold) {
        c.slack_timer = c.slack_timer <= 2000 ? int16_t{2000} : static_cast<int16_t>(c.slack_timer - 1);
    }
    if (recover) {
        if (c.slack_timer == 0) {
            c.far_start = 0;
        } else {
            const int32_t from = c.slack_timer > 1 ? c.slack_timer : 1;
            int32_t n = from - 1;
            // far_start takes two counts per update instead of one, and is cleared when the timer
            // reaches 0.
            if (c.far_start != 0 && n != 0) {
                n = from - 2;
            }
            if (n == 0) {
                c.far_start = 0;
            }
            c.slack_timer = static_cast<int16_t>(n);
        }
        ease = true;
    }
    if (ease) {
        const float x = static_cast<float>(c.slack_timer) / 2000.0f;
        if (x == 0.0f) {
            c.slack = 0.0f;
        } else if (x != 1.0f) {
            // The factor is applied to the current slack each update, so the shrinking compounds.
            // At a timer of 1800, x is 0.9 and the factor is about 0.976; at 1000 it is 0.5. At
            // exactly 2000 slack is left alone, and at 0 it is cleared.
            c.slack = c.slack * (1.0f - game::host::cos_f32(x * kKep2Pi)) * 0.5f;
        }
    }
    c.arm = kep2_cam_scale(kep2_cam_normalize(c.arm), c.distance - c.slack);
}

float kep2_cam_asin_ratio(float num, float den) {
    // The clamp keeps rounding from pushing the ratio outside asin's domain, and a denominator
    // near zero counts as level.
    return std::fabs(den) < 0.0001f ? 0.0f : game::host::asin_f32(kep2_cam_clamp(num / den, -1.0f, 1.0f));
}

// The view offset follows the arm in length, elevation and azimuth.
void kep2_cam_view_offset(Kep2Camera& c, float length_gain, float length_damping) {
    // Length, elevation and azimuth are sprung separately, so view_offset swings round the hero
    // instead of cutting through the middle as a straight blend would.
    const float target = c.distance - c.slack;
    const float m = kep2_damped_step(kep2_cam_length(c.view_offset), c.length_speed, target, length_gain,
                                     length_damping);
    const float et = kep2_cam_asin_ratio(kep2_cam_dot(c.smooth_up, c.arm), target);
    const float ec = kep2_cam_asin_ratio(kep2_cam_dot(c.smooth_up, c.view_offset), m);
    const float de = kep2_wrap_angle(et - ec);
    // The same spring as kep2_damped_step, written out because the difference is an angle wrapped
    // first, which makes it turn the short way round.
    c.elevation_speed = kep2_cam_clamp(0.015f * de - 0.2f * c.elevation_speed + c.elevation_speed, -std::fabs(de),
                                       std::fabs(de));
    const Kep2Vec3 ah = kep2_cam_horizontal(c.arm, c.smooth_up);
    Kep2Vec3 ch = kep2_cam_horizontal(c.view_offset, c.smooth_up);
    const float lengths = kep2_cam_length(ch) * kep2_cam_length(ah);
    float az = lengths < 0.0001f
                   ? 0.0f
                   : kKep2CamHalfPi - game::host::asin_f32(kep2_cam_clamp(kep2_cam_dot(ah, ch) / lengths, -1.0f, 1.0f));
    az = kep2_wrap_angle(az);
    c.azimuth_speed = kep2_cam_clamp(0.015f * az - 0.2f * c.azimuth_speed + c.azimuth_speed, -std::fabs(az),
                                     std::fabs(az));
    const float elevation = kep2_wrap_angle(ec + c.elevation_speed);
    const float turn = kep2_wrap_angle(c.azimuth_speed);
    const Kep2Vec3 up = kep2_cam_normalize(c.smooth_up);
    if (std::fabs(turn) >= 1e-5f) {
        // The azimuth difference comes from an arc cosine and carries no sign; the cross product
        // tells on which side of the view offset the arm lies.
        const bool toward_left = kep2_cam_dot(kep2_cam_cross(ch, ah), c.smooth_up) >= 0.0f;
        ch = kep2_cam_rotate(ch, up, toward_left ? turn : -turn);
    }
    if (std::fabs(elevation) >= 1e-5f) {
        // ch is still level at this point, so elevation is applied as a whole angle and not as a
        // change. Turning must come first for that reason.
        ch = kep2_cam_rotate(ch, kep2_cam_normalize(kep2_cam_cross(ch, c.smooth_up)), elevation);
    }
    c.view_offset = kep2_cam_scale(kep2_cam_normalize(ch), m);
}

// The eye out of floors and ceilings (relative to the last view), carrying
// the base and the lift end along.
void kep2_cam_place_eye(Kep2Camera& c, const game::CollisionWorld* world) {
    c.position = kep2_cam_add(kep2_cam_add(c.base, kep2_cam_scale(kKep2CamUp, c.focus_lift)), c.view_offset);
    if (world == nullptr) {
        return;
    }
    const Kep2Vec3 start = c.position;
    bool moved = false;
    for (int probe = 0; probe < 3; ++probe) {
        const Kep2CamProbe hit = kep2_cam_sphere(world, c.position, 0.25f, kKep2CamEyeMask);
        // Only contacts lying mostly along the view's up axis push the eye here. axis_up is still
        // the one from the previous update, as kep2_cam_orient runs later.
        if (!hit.contact ||
            !(std::fabs(kep2_cam_dot(c.axis_up, kep2_cam_normalize(kep2_cam_sub(hit.point, c.position)))) > 0.5f)) {
            break;
        }
        moved = true;
        c.position = kep2_cam_pushed_or(hit, c.position);
    }
    if (moved) {
        // Moving the base and the lift's end by the same amount keeps the springs from pulling the
        // eye straight back into the surface on the next update.
        const Kep2Vec3 move = kep2_cam_sub(c.position, start);
        c.base = kep2_cam_add(c.base, move);
        c.lift_to = kep2_cam_add(c.lift_to, move);
    }
}

// The view axes: toward the look point, pitched by the bias, blended.
void kep2_cam_orient(Kep2Camera& c, const Kep2Hero& hero, const Kep2Vec3& look) {
    const Kep2Vec3& su = c.smooth_up;
    const Kep2Vec3 hv = kep2_cam_sub(kep2_cam_horizontal(look, su), kep2_cam_horizontal(c.position, su));
    const float hl = kep2_cam_length(hv);
    // With the eye nearly above or below the look point the horizontal direction means nothing, so
    // the previous forward axis is kept.
    const Kep2Vec3 fh = hl < 0.05f ? c.axis_forward : Kep2Vec3{hv[0] / hl, hv[1] / hl, hv[2] / hl};
    const Kep2Vec3 left0 = kep2_cam_normalize(kep2_cam_cross(su, fh));
    c.focus_lift_smoothed =
        kep2_damped_step(c.focus_lift_smoothed, c.focus_lift_smoothed_speed, c.focus_lift, 0.004f, 0.2f);
    // The upward part is the eye's height over the look point, so a positive angle means looking
    // down. With a smoothed lift of 2, a view offset 1 high and hv 4 long, the height is 2 - 1.5 +
    // 1 = 1.5 and the angle about 0.36 radians.
    const Kep2Vec3 v = kep2_cam_add(
        hv, kep2_cam_scale(su, (c.focus_lift_smoothed - kKep2CamLookHeight) + kep2_cam_dot(su, c.view_offset)));
    Kep2Vec3 forward = fh;
    const float vv = kep2_cam_dot(v, v);
    if (vv != 0.0f) {
        float a = kKep2CamHalfPi -
                  game::host::asin_f32(kep2_cam_clamp(kep2_cam_dot(fh, v) / game::host::sqrt_f32(vv), -1.0f, 1.0f));
        if (kep2_cam_dot(kep2_cam_cross(fh, left0), v) < 0.0f) {
            a = -a;
        }
        float target = 0.0f;
        if (hero.ground_ticks != 0) {
            const float g = game::host::atan2_f32(kep2_cam_dot(su, c.arm), kep2_cam_length(c.arm)) / kKep2CamPitchUnit;
            // For an arm below level the bias tips the view upwards. It grows until g = -0.5,
            // where s is 0.5 and the target 0.2618 radians, then shrinks again: g = -0.8 gives s =
            // 0.2 and 0.1047.
            if (g < -0.1f) {
                const float s = g < -0.5f ? g + 1.0f : -g;
                target = 2.0f * s * 0.261799425f;
            }
        }
        const float db = kep2_wrap_angle(target - c.pitch_bias);
        c.pitch_bias_speed = kep2_cam_clamp(0.005f * db - 0.2f * c.pitch_bias_speed + c.pitch_bias_speed,
                                            -std::fabs(db), std::fabs(db));
        c.pitch_bias = kep2_wrap_angle(c.pitch_bias + c.pitch_bias_speed);
        // Pitch is limited to 70 degrees either way, which keeps forward clear of smooth_up, so
        // the cross product for axis_left stays well defined.
        const float pitch = kep2_cam_clamp(kep2_wrap_angle(a - c.pitch_bias), -1.22173059f, 1.22173059f);
        forward = std::fabs(pitch) >= 1e-5f
                      ? kep2_cam_normalize(kep2_cam_rotate(fh, kep2_cam_normalize(left0), pitch))
                      : kep2_cam_normalize(fh);
    }
    if (c.blend_frames != 0) {
        // The count drops before use: the first update after a start at 90 weighs the old
        // direction by 89/90, and the last weighs it by 0, ending the blend without a jump.
        c.blend_frames = static_cast<int16_t>((c.blend_frames > 1 ? c.blend_frames : 1) - 1);
        const float weight = static_cast<float>(c.blend_frames) * c.blend_rate;
        forward = kep2_cam_normalize(kep2_cam_add(forward, kep2_cam_scale(kep2_cam_sub(c.blend_forward, forward), weight)));
    }
    c.axis_forward = forward;
    c.axis_left = kep2_cam_normalize(kep2_cam_cross(su, forward));
    c.axis_up = kep2_cam_cross(forward, c.axis_left);
}

}  // namespace

// The arm is turned by the stick first, then bent by collisions, and gets its final length last;
// the eye and view axes are derived from the result. Moving a step ahead of the one that feeds it
// would make it work on the previous update's values.
void kep2_camera_update(Kep2Camera& c, const Kep2CameraInput& in) {
    const Kep2Hero& hero = in.hero;
    const game::CollisionWorld* world = in.world;
    const uint32_t query_mask = (hero.group == 17 || hero.group == 18 || hero.state == 112) ? 52u : 20u;
    const uint32_t sweep_mask = query_mask | 128u;

    kep2_camera_track_hero(c, hero);
    // In these states the eye, the base and the desired position travel with the hero's horizontal
    // movement, and follow_arm is cleared for this one update so that the arm is not pulled as
    // well.
    if (hero.state == 11 || hero.state == 12) {
        const Kep2Vec3 carried = kep2_cam_scale(c.hero_move_dir, c.hero_move);
        c.position = kep2_cam_add(c.position, carried);
        c.base = kep2_cam_add(c.base, carried);
        c.desired_position = kep2_cam_add(c.desired_position, carried);
        c.follow_arm = 0;
    }
    const bool collision_on = hero.state != 120 && hero.state != 124;
    // In the air and for 15 updates on the ground the vertical gain depends on the last update's
    // base_gap: 0.002 for no gap, rising to the usual 0.0125 at a gap of 2 or more. Small height
    // differences are therefore closed gently.
    if (hero.ground_ticks == 0 || c.landing_frames != 0) {
        const float gap = c.base_gap < 2.0f ? c.base_gap : 2.0f;
        c.base_gain_v = gap * 0.0105f * 0.5f + 0.002f;
        c.landing_frames = hero.ground_ticks == 0 ? 15 : c.landing_frames - 1;
    }

    kep2_camera_switch_mode(c, world, hero);
    const Kep2Vec3 target_h = kep2_cam_base_target(c, world, hero);

    Kep2Vec3 bv = kep2_cam_vertical(c.base);
    Kep2Vec3 bh = kep2_cam_sub(c.base, bv);
    // Measured before the springs move the base, for use in the next update's gain. Height and
    // horizontal part are sprung apart because their gains and speeds differ.
    c.base_gap = kep2_cam_length(kep2_cam_sub(bv, c.base_height));
    bv = spring_step3(bv, c.base_height, c.base_gain_v, 0.2f, c.base_speed_v);
    bh = spring_step3(bh, target_h, 0.015f, 0.2f, c.base_speed_h);
    c.base = kep2_cam_add(bh, bv);
    const Kep2Vec3 target = kep2_cam_add(target_h, c.base_height);
    const Kep2Vec3 look = kep2_cam_add(target, kep2_cam_scale(c.smooth_up, kKep2CamLookHeight));

    const Kep2CamFocus focus = kep2_cam_focus(c, world, hero, target);
    const Kep2Vec3& f = focus.point;
    if (c.follow_arm > 0) {
        kep2_cam_follow_arm(c, f);
    }
    kep2_cam_stick_orbit(c, in);
    const bool pushed = collision_on && world != nullptr && kep2_cam_sweep(c, in, f, sweep_mask);
    const bool touched = kep2_cam_eye_probes(c, in, f, query_mask);
    kep2_cam_slack(c, in, touched || pushed);

    if (hero.state == 49 || !collision_on || world == nullptr) {
        c.blocked_frames = 0;
    } else if (!kep2_cam_segment(world, f, kep2_cam_add(f, c.arm), kKep2CamLineMask).contact) {
        c.blocked_frames = 0;
    } else {
        // Counts updates in a row with something between focus and eye. On the 30th the camera is
        // rebuilt from scratch, and the early return keeps the steps below from altering the fresh
        // state.
        c.blocked_frames = static_cast<int16_t>(c.blocked_frames + 1);
        if (c.blocked_frames > 29) {
            c = kep2_camera_new(in);
            return;
        }
    }

    // True when the hero moves towards the camera, or stands still facing it after having done so.
    // Both tests ask for a direction clearly against the view's forward axis.
    const bool pull = (c.pullback_hold != 0 && c.hero_move == 0.0f &&
                       kep2_cam_dot(c.axis_forward, hero.rows[0]) <= -0.3f) ||
                      (c.hero_move > 0.0001f && kep2_cam_dot(c.axis_forward, c.hero_move_dir) <= -0.3f);
    float length_gain = 0.02f;
    float length_damping = 0.2f;
    if (pull) {
        c.pullback_hold = 120;
        const float scaled = c.hero_move * 14.2857f;
        const float k = scaled < 1.0f ? scaled : 1.0f;
        // The faster the hero approaches, the longer the arm may get, up to 6 at a movement of
        // about 0.07. Half that speed gives k = 0.5 and a reach of 5.32. While the pull lasts the
        // distance only grows, so slowing down does not bring the camera in.
        const float reach = (6.0f - kKep2CamRestDistance) * k + kKep2CamRestDistance;
        c.pullback_distance = c.pullback_distance > reach ? c.pullback_distance : reach;
        length_gain = 0.02f * k + 0.02f;
        length_damping = 0.10000001f * k + 0.2f;
    } else if (c.pullback_hold != 0) {
        c.pullback_hold = 0;
        c.pullback_distance = kKep2CamRestDistance;
    }

    c.desired_position = kep2_cam_add(f, c.arm);
    kep2_cam_view_offset(c, length_gain, length_damping);
    kep2_cam_place_eye(c, world);
    kep2_cam_orient(c, hero, look);

    // distance and focus_lift are sprung after their use, so new values take effect in the next
    // update and each update works with a single set throughout.
    c.distance = kep2_damped_step(c.distance, c.distance_speed, pull ? c.pullback_distance : kKep2CamRestDistance,
                                  0.003f, 0.2f);
    c.focus_lift = kep2_damped_step(c.focus_lift, c.focus_lift_speed,
                                    focus.lift_override ? focus.lift_value : kKep2CamRestLift, c.focus_lift_gain,
                                    0.2f);
    // Undoes the overrides that apply to one update only: the suspended arm following and the
    // reduced vertical gain.
    c.follow_arm = 1;
    c.base_gain_v = 0.0125f;
}

}  // namespace qz::game2
