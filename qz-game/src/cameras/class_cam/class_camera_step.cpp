/*
 * Runs one tick of the active class camera and decides when some of them must end.
 * class_camera_step picks the code by class_id: classes 1 and 14 are worked out here, the others
 * go to their own cameras. Both local cameras read the hero, advance springs whose speeds are
 * stored in class_state, and finish by writing look_dir and the pose rows. The two spring
 * functions keep no state themselves, so a caller must hand back the same speed on the next tick.
 * The exit tests change no pose; they only set class_exit.
 */
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/class_cam/chase_camera.hpp"
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"
#include "qz-game/src/cameras/flyby/flyby_camera.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/race/race_camera.hpp"
#include "qz-game/src/cameras/rail/rail_camera.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr float kCcsPi = 3.14159265f;
constexpr float kCcsHalfPi = 1.5707964f;
// f32 9.9999997e-06: a turn below it is left out.
constexpr float kCcsLeast = 1e-5f;

// A camera vector in host floats, loaded by the camera's load rule first.
camhv::V3 ccs_in(const Ps2Vec& v) { return camhv::in(camera_load(v)); }
camhv::V3 ccs_unit(const camhv::V3& v) { return ccs_in(aim_normalise(camhv::out(v))); }
float ccs_abs(float x) { return x < 0.0f ? -x : x; }
// Rounding can push the dot product of two unit vectors just past 1, where the arc sine has no
// value.
float ccs_clamp_unit(float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }
// Corrects by one turn only, so the input must lie within three half turns of zero. A difference
// of 6.0 becomes about -0.283, the short way round.
float ccs_wrap(float a) {
    if (a >= kCcsPi) return a - 2.0f * kCcsPi;
    if (a < -kCcsPi) return a + 2.0f * kCcsPi;
    return a;
}
// The angle between two unit vectors: pi/2 - asin(clamp(a . b)).
float ccs_angle(const camhv::V3& a, const camhv::V3& b) {
    return kCcsHalfPi - host::asin_f32(ccs_clamp_unit(camhv::dot(a, b)));
}
// The limit applies first, then the distance left: v = 0.5 with limit 0.1 and d = 0.03 gives 0.03.
// At the target d is 0, so the result, which callers store as the speed, is 0 too.
float ccs_limit_step(float v, float limit, float d) {
    if (limit != 0.0f) v = v < -limit ? -limit : (v > limit ? limit : v);
    const float m = ccs_abs(d);
    return v < -m ? -m : (v > m ? m : v);
}

// forward = f; side = normalise(U x f); up = f x side.
void ccs_basis(FollowCamera& camera, const camhv::V3& f, const camhv::V3& up) {
    const camhv::V3 s = ccs_unit(camhv::cross(up, f));
    camera.class_pose.rows = {camhv::out(f), camhv::out(s), camhv::out(camhv::cross(f, s))};
}

Ps2Float ccs_f(float v) { return Ps2Float::from_host(v); }
float ccs_h(Ps2Float v) { return camera_load(v).to_host(); }

void ccs_fixed(FollowCamera& camera, const CameraHero& hero) {
    ClassCameraState& s = camera.class_state;
    const camhv::V3 up = ccs_in(camera.track.camera_up);
    camhv::V3 h = ccs_in(hero.position);
    // The look height is added along world z, not along the camera's up.
    h.z += ccs_h(s.fixed_look_height);
    const camhv::V3 n = ccs_unit(camhv::sub(h, ccs_in(camera.class_pose.position)));
    const float a = ccs_angle(ccs_in(camera.class_pose.rows[0]), n);
    float speed = ccs_h(s.fixed_turn_speed);
    const float step = class_angle_spring_step(0.0f, a, ccs_h(s.fixed_turn_gain), ccs_h(s.fixed_turn_damping),
                                               ccs_h(s.fixed_turn_limit), speed);
    s.fixed_turn_speed = ccs_f(speed);
    camhv::V3 f = ccs_in(s.look_dir);
    // The spring's step serves as a fraction of the angle between look_dir and the hero's
    // direction. With both angles 0.5, gain 0.1 and no speed yet, the step is 0.05 and the turn is
    // 0.025 radians.
    const float theta = ccs_angle(n, f) * step;
    // When f almost meets n their cross product nearly vanishes and gives no usable axis, so so
    // small a turn is left out.
    if (ccs_abs(theta) >= kCcsLeast) f = ccs_in(rotate_about_axis(camhv::out(f), camhv::out(ccs_unit(camhv::cross(f, n))), ccs_f(theta)));
    f = ccs_unit(f);
    s.look_dir = camhv::out(f);
    ccs_basis(camera, f, up);
}

void ccs_follow(FollowCamera& camera, const CameraHero& hero) {
    ClassCameraState& s = camera.class_state;
    const camhv::V3 h = ccs_in(hero.position);
    const camhv::V3 down = ccs_in(hero.gravity);
    const camhv::V3 up = ccs_in(camera.track.camera_up);
    const camhv::V3 target_up = ccs_in(camera.track.up_target);
    // While the request is 80 and the kind is not 17, the target keeps its last height, so the
    // followed point stops tracking the hero's z but still tracks x and y.
    if (!(hero.camera_request == 80 && hero.kind != 17)) s.follow_height_target = ccs_f(h.z);
    const camhv::V3 raise = camhv::scale(ccs_unit(down), -ccs_h(s.follow_height));
    const camhv::V3 back = camhv::scale(ccs_unit(ccs_in(s.follow_direction)), -ccs_h(s.follow_distance));
    const float goal[3] = {h.x, h.y, ccs_h(s.follow_height_target)};
    const float gain = ccs_h(s.follow_gain), damping = ccs_h(s.follow_damping), limit = ccs_h(s.follow_limit);
    const camhv::V3 point = ccs_in(s.follow_point);
    float p[3] = {point.x, point.y, point.z};
    for (size_t i = 0; i < 3; ++i) {
        float speed = ccs_h(at(s.follow_point_speed, i));
        p[i] = class_value_spring_step(p[i], goal[i], gain, damping, limit, speed);
        at(s.follow_point_speed, i) = ccs_f(speed);
    }
    const camhv::V3 fp{p[0], p[1], p[2]};
    s.follow_point = camhv::out(fp);
    const camhv::V3 position = camhv::add(camhv::add(fp, raise), back);
    camera.class_pose.position = camhv::out(position);
    const float d = h.z - ccs_h(s.follow_hero_height);
    float v = ccs_h(s.follow_hero_height_speed);
    // From rest, a gap of 10 moves the smoothed height by 0.05 on the first tick and by about 0.09
    // on the second.
    v = v * -0.2f + d * 0.005f + v;
    v = ccs_limit_step(v, 0.0f, d);
    s.follow_hero_height_speed = ccs_f(v);
    s.follow_hero_height = ccs_f(ccs_h(s.follow_hero_height) + v);
    const camhv::V3 look = camhv::add(fp, camhv::scale(ccs_unit(target_up), ccs_h(s.follow_look_height)));
    // fp is part of both look and position and cancels out, so the hero's movement shifts the
    // camera without turning it; the direction comes from the raise, the back offset and the look
    // height.
    const camhv::V3 f = ccs_unit(camhv::sub(look, position));
    s.look_dir = camhv::out(f);
    ccs_basis(camera, f, up);
}

const LevelCamera* ccs_record(const FollowCamera& camera) {
    if (camera.class_row >= camera.level_cameras.size()) return nullptr;
    return &at(camera.level_cameras, static_cast<size_t>(camera.class_row));
}

// The hero left the record's cuboid, or the level has no volume table.
void ccs_cuboid_exit(FollowCamera& camera, const LevelCamera& record, const CameraHero& hero) {
    if (!camera.level_views) {
        camera.class_exit = 3;
        return;
    }
    const std::array<float, 3> p{hero.position.x.to_host(), hero.position.y.to_host(), hero.position.z.to_host()};
    // An index of -1 fails the test and therefore ends the camera. Class 14 checks for a negative
    // index before coming here; class 1 does not.
    if (!level_camera_cuboid_test(camera.level_views, p, record.header.cuboid_index)) camera.class_exit = 3;
}

}  // namespace

// The wrap makes the spring turn the short way. From 3.0 to -3.0 with gain 0.1 and no speed, d is
// about 0.283 and the new angle about 3.028.
float class_angle_spring_step(float angle, float target, float gain, float damping, float limit, float& speed) {
    const float d = ccs_wrap(target - angle);
    const float v = ccs_limit_step(gain * d - damping * speed + speed, limit, d);
    speed = v;
    return ccs_wrap(angle + v);
}

// With gain 0.01, damping 0.2 and no limit, a value at rest at 0 with target 10 goes to 0.1, then
// to 0.279. It does not pass the target, as a step is never longer than the gap.
float class_value_spring_step(float value, float target, float gain, float damping, float limit, float& speed) {
    const float d = target - value;
    const float v = ccs_limit_step(gain * d - damping * speed + speed, limit, d);
    speed = v;
    return value + v;
}

void class_camera_step(FollowCamera& camera, const CameraContext& context) {
    switch (camera.class_id) {
        case 1: ccs_fixed(camera, camera_hero_of(camera_context_hero(context))); return;
        case 3: rail_camera_step(camera, context); return;
        case 8: chase_camera_step(camera, context); return;
        case 14: ccs_follow(camera, camera_hero_of(camera_context_hero(context))); return;
        case 19:
        case 20: flyby_step(camera, context); return;
        case 21: race_camera_step(camera, context); return;
        default: return;
    }
}

void class_camera_exit_tests(FollowCamera& camera, const CameraContext& context) {
    class_camera_exit_tests_for(camera, camera_hero_of(camera_context_hero(context)));
}

void class_camera_exit_tests_for(FollowCamera& camera, const CameraHero& hero) {
    const LevelCamera* record = ccs_record(camera);
    if (record == nullptr) return;
    switch (camera.class_id) {
        case 1:
            if (record->header.activation == 4) ccs_cuboid_exit(camera, *record, hero);
            return;
        case 3: {
            if (!rail_params_of(*record)) return;
            // The sign check on request_row comes before the cast, since a negative row would turn
            // into a huge unsigned number.
            const bool attached = hero.attach_flag == 1 && record->request_row >= 0 &&
                                  hero.attached_row == static_cast<uint64_t>(record->request_row) &&
                                  hero.attach_release.bits == 0;
            // A record with a negative request_row needs only the hero's request to stay 3; one
            // that names a row also needs him attached to that row.
            if (hero.camera_request != 3 || (record->request_row >= 0 && !attached))
                camera.class_exit = record->header.transition == 3 ? 5 : 3;
            return;
        }
        case 14:
            if (record->header.cuboid_index >= 0) ccs_cuboid_exit(camera, *record, hero);
            return;
        case 21:
            if (hero.kind != 15) camera.class_exit = 3;
            return;
        default: return;
    }
}

}  // namespace qz::game
