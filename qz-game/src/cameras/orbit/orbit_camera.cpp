/*
 * Holds a camera on an orbit about a commanded centre and hands the view back to the main camera
 * when told to end. Commands set the targets and offsets in OrbitState, and orbit_camera_run moves
 * the springs toward them and writes orbit_pose. The end field links the two: 2 keeps the orbit
 * running, 0 asks for a cut and 1 for a blend, and the next run consumes the request. A start must
 * come first, since steer and end commands are dropped while orbit_active is zero.
 */
#include "qz-game/src/cameras/orbit/orbit_camera.hpp"

#include <utility>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

using camhv::V3;

// The five values in their order.
constexpr size_t kOcYaw = 0, kOcPitch = 1, kOcDistance = 2, kOcViewPitch = 3, kOcViewYaw = 4;

float oc_get(Ps2Float x) { return camhv::in(camera_load(x)); }

V3 oc_centre_of(const CameraCommand& k) {
    return {k.f32_at(16).to_host(), k.f32_at(20).to_host(), k.f32_at(24).to_host()};
}

// The position on the orbit about the centre; the angles look back at it.
void oc_pose(FollowCamera& c) {
    // At yaw 0, pitch 0 and distance 6 the camera stands at the centre plus (6, 0, 0). Pitch lifts
    // it along z and shortens the horizontal reach by its cosine, so it stays r from the centre.
    OrbitState& o = c.orbit;
    const float yaw = oc_get(o.current[kOcYaw]), pitch = oc_get(o.current[kOcPitch]);
    const float r = oc_get(o.current[kOcDistance]);
    const float cp = host::cos_f32(pitch);
    const V3 along{cp * host::cos_f32(yaw), cp * host::sin_f32(yaw), host::sin_f32(pitch)};
    c.orbit_pose.position = camhv::out(camhv::add(camhv::in(camera_load(o.center)), camhv::scale(along, r)), 1.0f);
}

void oc_angles(FollowCamera& c, float roll, float yaw) {
    OrbitState& o = c.orbit;
    const float pitch = oc_get(o.current[kOcPitch]);
    // Half a turn on the yaw points the view back at the centre; the view pitch and view yaw then
    // offset it from there.
    o.angles = {camhv::out(roll), camhv::out(camhv::wrap1(pitch + oc_get(o.current[kOcViewPitch]))),
                camhv::out(camhv::wrap1(camhv::wrap1(yaw + camhv::kPi) + oc_get(o.current[kOcViewYaw])))};
    c.orbit_pose.rows = camhv::rows_of_angles(o.angles);
}

void oc_reanchor(FollowCamera& c, const V3& centre) {
    OrbitState& o = c.orbit;
    // Current and target are set alike and the speeds cleared, so the springs start at rest about
    // the new centre.
    o.center = o.target_center = camhv::out(centre, 1.0f);
    o.yaw_offset = ps2::kZero;
    o.target[kOcYaw] = o.current[kOcYaw];
    // The pitch takes over the old view pitch, so this must run before the view pitch is
    // overwritten below.
    o.target[kOcPitch] = o.current[kOcPitch] = o.current[kOcViewPitch];
    o.target[kOcDistance] = o.current[kOcDistance] = camera_f(6.0f);
    o.target[kOcViewPitch] = o.current[kOcViewPitch] = camera_f(12.5663605f);
    o.target[kOcViewYaw] = o.current[kOcViewYaw];
    o.velocity = {};
    o.center_velocity = {};
    orbit_camera_place(c);
}

void oc_start(FollowCamera& c, const CameraCommand& k) {
    OrbitState& o = c.orbit;
    c.blend.blend_state = 0;
    c.orbit_active = 1;
    o.ticks = 0;
    const int32_t mode = wrapping_cast<int32_t>(k.u32_at(40));
    // Of the re-anchoring only the zero yaw offset outlasts the resets below. A positive mode
    // brings its own offset, and mode 0 keeps the previous one.
    if (mode == -1) oc_reanchor(c, oc_centre_of(k));
    if (mode > 0) o.yaw_offset = k.f32_at(36);
    o.target_center = camhv::out(oc_centre_of(k), 1.0f);
    o.center = o.target_center;
    // Half a turn of yaw, 15 degrees of pitch, almost no distance and 5 degrees of view pitch.
    o.current = o.target = {camera_f(3.14159265f), camera_f(0.2617994f), camera_f(0.01f), camera_f(0.08726646f),
                            ps2::kZero};
    o.snap_center = 0;
    o.roll = ps2::kZero;
    o.gain = {camera_f(0.07f), camera_f(1.0f), camera_f(0.07f), camera_f(1.0f), camera_f(0.07f)};
    o.damping = {camera_f(0.04f), camera_f(0.04f), camera_f(0.04f), camera_f(0.99f), camera_f(0.04f)};
    o.limit = {};
    o.velocity = {};
    o.center_velocity = {};
    orbit_camera_place(c);
    o.end = 2;
    // While this is nonzero the step copies the target centre instead of springing toward it.
    o.snap_center = 1;
    c.scripted_active = 0;
    c.look_active = 0;
    c.ticks_in_mode = 0;
}

void oc_steer(FollowCamera& c, const CameraCommand& k) {
    OrbitState& o = c.orbit;
    const int32_t mode = wrapping_cast<int32_t>(k.u32_at(40));
    if (mode > 0) {
        // A positive mode gives absolute values: half the commanded roll, and a view pitch target
        // that closes 5% of its gap with each command, so 0.1 steered to 0.3 becomes 0.11.
        o.roll = camhv::out(k.f32_at(28).to_host() * 0.5f);
        const float target = oc_get(o.target[kOcViewPitch]);
        o.target[kOcViewPitch] = camhv::out(target + (k.f32_at(32).to_host() - target) * 0.05f);
        o.target_center = camhv::out(oc_centre_of(k), 1.0f);
        o.yaw_offset = k.f32_at(36);
        return;
    }
    if (mode == -1) oc_reanchor(c, oc_centre_of(k));
    // The other modes add increments to roll and distance. After a re-anchoring the distance
    // increment counts from 6, so 2 gives a target of 8 while the current distance is still 6.
    o.roll = camhv::out(camhv::wrap1(oc_get(o.roll) + k.f32_at(8).to_host()));
    o.target[kOcDistance] = camhv::out(oc_get(o.target[kOcDistance]) + k.f32_at(12).to_host());
    o.target_center = camhv::out(oc_centre_of(k), 1.0f);
}

// How the orbit ends: facing the hero within 32 degrees and nearer than 8
// it blends back, else it cuts.
void oc_end(FollowCamera& c, const Ps2Vec& hero_position) {
    const V3 eye{oc_get(c.view.eye[0]), oc_get(c.view.eye[1]), oc_get(c.view.eye[2])};
    const V3 hero = camhv::in(camera_load(hero_position));
    const float a = host::atan2_f32(hero.y - eye.y, hero.x - eye.x);
    float g = oc_get(c.view.second[2]) - a;
    if (g < 0.0f) g = -g;
    // Folds the difference to the shorter way round: a view yaw of 3.0 against a bearing of -3.0
    // gives 6.0, then about 0.28, which passes the limit.
    if (g >= camhv::kPi) g = camhv::kTwoPi - g;
    if (g >= 0.5585054f) c.orbit.end = 0;
    else c.orbit.end = camhv::length(camhv::sub(eye, hero)) < 8.0f ? 1 : 0;
}

}  // namespace

void orbit_camera_place(FollowCamera& c) {
    OrbitState& o = c.orbit;
    oc_pose(c);
    // The offset goes into the current yaw itself, so each further call with a nonzero offset
    // turns it again. After a start this matches the step's yaw target, which includes the same
    // offset, so the spring has no gap to close.
    o.current[kOcYaw] = camhv::out(camhv::wrap1(oc_get(o.current[kOcYaw]) + oc_get(o.yaw_offset)));
    oc_angles(c, 0.0f, oc_get(o.current[kOcYaw]));
}

void orbit_camera_command(FollowCamera& c, const CameraCommand& k, const Ps2Vec& hero_position) {
    // A start is accepted even while an orbit runs and resets its values.
    switch (k.u32_at(4)) {
        case 0: oc_start(c, k); break;
        case 1:
            if (c.orbit_active) oc_steer(c, k);
            break;
        case 2:
            if (c.orbit_active) oc_end(c, hero_position);
            break;
        default: break;
    }
}

void orbit_camera_step(FollowCamera& c) {
    OrbitState& o = c.orbit;
    o.ticks = saturating_add(o.ticks, 1u);
    // The springs in host floats: the distance a value, the rest angles.
    const float yaw_target = camhv::wrap1(oc_get(o.yaw_offset) + oc_get(o.target[kOcYaw]));
    for (size_t i = 0; i < o.current.size(); ++i) {
        const float value = oc_get(o.current[i]);
        const float target = i == kOcYaw ? yaw_target : oc_get(o.target[i]);
        const float gain = oc_get(o.gain[i]), damping = oc_get(o.damping[i]), limit = oc_get(o.limit[i]);
        float v = oc_get(o.velocity[i]);
        // Distance is a plain length; the other four are angles and take the angle spring. Each
        // spring updates v, which is stored for the next tick.
        const float next = i == kOcDistance ? class_value_spring_step(value, target, gain, damping, limit, v)
                                            : class_angle_spring_step(value, target, gain, damping, limit, v);
        o.velocity[i] = camhv::out(v);
        o.current[i] = camhv::out(next);
    }
    if (o.snap_center == 0) {
        for (size_t n = 0; n < o.center_velocity.size(); ++n) {
            const int i = narrow<int>(n);
            const float d = oc_get(o.target_center[i]) - oc_get(o.center[i]);
            const float v0 = oc_get(o.center_velocity[n]);
            // The new speed is 0.3 of the gap plus 0.7 of the old speed, held to the gap so the
            // centre cannot pass its target. A gap of 10 from rest gives steps of 3, 4.2 and then
            // 2.8, cut from 3.78, which arrives.
            float v = 0.3f * d - 0.3f * v0 + v0;
            const float reach = d < 0.0f ? -d : d;
            if (v > reach) v = reach;
            if (v < -reach) v = -reach;
            o.center_velocity[n] = camhv::out(v);
            o.center[i] = camhv::out(oc_get(o.center[i]) + v);
        }
    } else {
        o.center = o.target_center;
    }
    oc_pose(c);
    oc_angles(c, oc_get(o.roll), oc_get(o.current[kOcYaw]));
}

std::optional<CameraPoseRows> orbit_camera_run(FollowCamera& c, const CameraContext& context) {
    // Putting 2 back makes an end request act once.
    const uint8_t end = std::exchange(c.orbit.end, 2);
    if (end == 2) {
        orbit_camera_step(c);
        return std::nullopt;
    }
    // Read before the orbit is switched off and the main camera entered, because a blend has to
    // start from this pose.
    const std::array<Ps2Vec, 4> from = follow_camera_current_pose(c);
    c.orbit_active = 0;
    std::optional<CameraPoseRows> captured;
    if (end == 1) {
        captured = CameraPoseRows{{from[0], from[1], from[2]}, from[3]};
        BlendState& b = c.blend;
        b.rate_a = b.rate_b = camera_f(0.018f);
        b.blend_kind = 0;
        // A blend already under way is restarted rather than started. A cut leaves the result
        // empty, just as an ordinary tick does, so orbit_active is what tells them apart.
        b.blend_state = b.blend_state != 0 ? 2 : 1;
    }
    main_camera_enter(c, context, 2);
    // Copied after the entry, so the live and the saved pose begin equal.
    c.main_saved = c.main;
    c.ticks_in_mode = 0;
    return captured;
}

}  // namespace qz::game
