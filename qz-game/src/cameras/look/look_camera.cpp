#include "qz-game/src/cameras/look/look_camera.hpp"

#include <algorithm>
#include <limits>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

namespace {

using camhv::V3;

// 1.5 degrees: the turn of a tick at full input.
constexpr float kLookStep = 0.02617994f;
constexpr float kLookLeast = 0.00001f;

float lk_abs(float x) { return x < 0.0f ? -x : x; }

// Into [-pi, pi] by a floating remainder of 2 pi and one step of 2 pi.
float lk_wrap(float x) {
    const float r = host::fmod_f32(x, camhv::kTwoPi);
    if (r > camhv::kPi) return r - camhv::kTwoPi;
    if (r < -camhv::kPi) return r + camhv::kTwoPi;
    return r;
}

// One step of a smoothing spring: speed := keep * speed + gain * d (written
// as (keep - 1) * speed + gain * d + speed), clamped to [-|d|, |d|].
float lk_spring(float value, float target, float less, float gain, Ps2Float& speed) {
    const float d = target - value;
    const float s0 = camhv::in(camera_load(speed));
    float s = less * s0 + gain * d + s0;
    const float reach = lk_abs(d);
    if (s > reach) s = reach;
    if (s < -reach) s = -reach;
    speed = camhv::out(s);
    return s;
}

// A pad input: the first of the two sticks that is not 0, else the buttons
// (+1.0 for `plus`, -1.0 for `minus`).
float lk_input(const PadState* pad, Ps2Float first, Ps2Float second, uint32_t plus, uint32_t minus) {
    const float a = camhv::in(camera_load(first));
    if (a != 0.0f) return a;
    const float b = camhv::in(camera_load(second));
    if (b != 0.0f) return b;
    const uint32_t held = pad ? pad->buttons : 0u;
    if ((held & plus) != 0) return 1.0f;
    if ((held & minus) != 0) return -1.0f;
    return 0.0f;
}

// unit(up x f) for f scaled down by its largest component; zero when there
// is no such side.
V3 lk_side(const V3& up, const V3& f) {
    const float big = std::max({lk_abs(f.x), lk_abs(f.y), lk_abs(f.z)});
    if (!(big > 0.0f)) return {};
    const V3 s = camhv::cross(up, camhv::scale(f, 1.0f / big));
    const float sq = camhv::dot(s, s);
    if (!(sq > 0.0f && sq <= std::numeric_limits<float>::max())) return {};
    return camhv::unit(s);
}

V3 lk_up(const CameraHero& hero) { return camhv::unit(camhv::in(hero.rows[2])); }

V3 lk_eye_point(const CameraHero& hero, const V3& up) {
    return camhv::add(camhv::in(hero.position), camhv::scale(up, look_eye_height(hero)));
}

}  // namespace

float look_eye_height(const CameraHero& hero) {
    if (hero.body == 1) return hero.body_variant != 0 ? 1.2f : 0.9f;
    if (hero.body == 2) return 9.5f;
    return 1.6f;
}

void look_start(FollowCamera& c, const CameraContext& context, const CameraPoseRows& pose) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    c.fallback_transition = 0;
    c.look_active = 1;
    c.ticks_in_mode = 0;
    BlendState& b = c.blend;
    b.blend_state = b.blend_state != 0 ? 2 : 1;
    b.blend_kind = 0;
    b.rate_a = b.rate_b = camera_f(0.05f);
    c.look = LookState{};
    const V3 up = lk_up(hero);
    // The captured forward row, read with the load rule, scaled by its
    // largest component so that the largest magnitudes still cross; a row
    // that gives no side (along up, or all zero) is replaced by the hero's
    // facing.
    V3 side = lk_side(up, camhv::in(camera_load(pose.rows[0])));
    if (camhv::dot(side, side) == 0.0f) side = lk_side(up, camhv::in(hero.rows[0]));
    const V3 forward = camhv::cross(side, up);
    c.look_pose.rows = {camhv::out(forward), camhv::out(side), camhv::out(up)};
    c.look_pose.position = camhv::out(lk_eye_point(hero, up), 1.0f);
}

void look_step(FollowCamera& c, const CameraContext& context) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    const PadState* pad = context.pad;
    const std::array<Ps2Float, 4> sticks = pad ? pad->sticks : std::array<Ps2Float, 4>{};
    LookState& l = c.look;
    // 1. The up vector; the hero hides once the blend has ended.
    const V3 up = lk_up(hero);
    l.hide_hero = c.blend.blend_state == 0 ? 1 : 0;
    // 2. The eye, carried by the hero's last movement step.
    V3 eye = camhv::add(lk_eye_point(hero, up), camhv::in(hero.last_move));
    V3 forward = camhv::in(camera_load(c.look_pose.rows[0]));
    // 3. and 4. The turn.
    const float u = lk_input(pad, -sticks[2], -sticks[0], pad::kLeft, pad::kRight);
    const float yaw_before = camhv::in(camera_load(l.yaw));
    const float yaw = yaw_before + lk_spring(yaw_before, u, -0.4f, 0.03f, l.yaw_speed);
    l.yaw = camhv::out(yaw);
    const float turn = lk_abs(yaw_before) * kLookStep * yaw;
    if (yaw != 0.0f && lk_abs(turn) >= kLookLeast) forward = camhv::rotate(forward, up, turn);
    // 5. The pitch input.
    float v = lk_input(pad, sticks[3], sticks[1], pad::kUp, pad::kDown);
    if (c.blend.blend_state != 0 && hero.prev_state == 2) v = 0.0f;
    if (c.settings_copy.vertical_normal == 0) v = -v;
    const float pitch_before = camhv::in(camera_load(l.pitch));
    const float pitch = pitch_before + lk_spring(pitch_before, v, -0.4f, 0.03f, l.pitch_speed);
    l.pitch = camhv::out(pitch);
    if (pitch != 0.0f) {
        // 6. The pitch step fades over the 20 degrees past 64.
        const float angle = camhv::in(camera_load(l.pitch_angle));
        float p = lk_abs(pitch_before) * kLookStep * pitch;
        const float m = lk_abs(lk_wrap(p + angle));
        if (m > 1.1170107f && m > lk_abs(angle)) p = p - p * lk_wrap(m - 1.1170107f) / 0.3490659f;
        // 7. The eye shifts forward when looking steeply up, and back when
        // the shifted eye would sit in a wall.
        const float lift_target = angle > 0.0f && m >= 1.1152654f ? 0.5f : 0.0f;
        float lift = camhv::in(camera_load(l.lift));
        lift = lift + lk_spring(lift, lift_target, -0.2f, 0.005f, l.lift_speed);
        const V3 flat = camhv::unit(V3{forward.x, forward.y, 0.0f});
        eye = V3{eye.x + lift * flat.x, eye.y + lift * flat.y, eye.z};
        const CameraProbeHit hit =
            camera_probe_sphere(camera_context_probes(context), camhv::out(eye, 1.0f), camera_f(0.3f), 18);
        if (hit.hit) {
            const float back = lk_spring(lift, 0.0f, -0.2f, 0.005f, l.lift_speed);
            lift = lift + back;
            eye = V3{eye.x + back * flat.x, eye.y + back * flat.y, eye.z};
        }
        l.lift = camhv::out(lift);
        // 8. Never past 84 degrees.
        constexpr float kLimit = 1.4660766f;
        const float next = lk_wrap(angle + p);
        if (next > kLimit) p = lk_wrap(kLimit - angle);
        else if (next < -kLimit) p = lk_wrap(-kLimit - angle);
        if (lk_abs(p) >= kLookLeast) forward = camhv::rotate(forward, camhv::unit(camhv::cross(up, forward)), p);
        l.pitch_angle = camhv::out(lk_wrap(angle + p));
    }
    // 9. The rows.
    forward = camhv::unit(forward);
    const V3 side = camhv::unit(camhv::cross(up, forward));
    c.look_pose.rows = {camhv::out(forward), camhv::out(side), camhv::out(camhv::cross(forward, side))};
    c.look_pose.position = camhv::out(eye, 1.0f);
}

}  // namespace qz::game
