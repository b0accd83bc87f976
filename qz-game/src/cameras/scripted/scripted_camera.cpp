/*
 * Drives a camera that game commands place and move, ticked through scripted_camera_run. A start
 * stores the pose, the targets and a kind, and later commands change single parts of that state.
 * Each step moves position and angles toward the targets by the kind's method and then rebuilds
 * the rows from the angles, which are the real orientation. An end request is only noted when it
 * arrives; the next run acts on it instead of stepping and hands control back to the main camera.
 */
#include "qz-game/src/cameras/scripted/scripted_camera.hpp"

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

using camhv::V3;

// The yaw, pitch and distance of a point about a centre: each angle 0 when
// its differences are all 0.
struct SccAbout {
    float yaw = 0.0f, pitch = 0.0f, distance = 0.0f;
};
// Pitch is the elevation above the flat distance. For an offset of (3, 4, 5) the flat distance is
// 5, so the pitch is atan2(5, 5), a quarter of pi, and the distance about 7.07. A point straight
// above the centre gets yaw 0 and pitch half of pi.
SccAbout scc_about(const V3& point, const V3& centre) {
    const V3 d = camhv::sub(point, centre);
    SccAbout r;
    if (d.x != 0.0f || d.y != 0.0f) r.yaw = host::atan2_f32(d.y, d.x);
    const float flat = host::sqrt_f32(d.x * d.x + d.y * d.y);
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) r.pitch = host::atan2_f32(d.z, flat);
    r.distance = camhv::length(d);
    return r;
}

// The eased fraction: 0 at 0, 1 at 1, else (1 - cos(pi t)) / 2.
float scc_ease(float t) {
    // The two ends are returned exactly, without the cosine's rounding, so a finished move lands
    // on its target. In between, 0.25 gives about 0.146 and 0.5 gives 0.5.
    if (t == 0.0f) return 0.0f;
    if (t == 1.0f) return 1.0f;
    return (1.0f - host::cos_f32(camhv::kPi * t)) / 2.0f;
}

// (total - left) / total; 1 when total is 0.
float scc_fraction(int32_t total, int32_t left) {
    // A move of no ticks counts as finished, which also avoids dividing by zero.
    if (total == 0) return 1.0f;
    // Taken in 64 bits because both counts are signed words and their difference could overflow
    // 32. With a total of 60 and 45 left the result is 0.25.
    const int64_t done = int64_t{total} - int64_t{left};
    return static_cast<float>(done) / static_cast<float>(total);
}

// The rows go stale whenever the angles are written, so this has to follow each such change before
// the pose is used.
void scc_set_rows(FollowCamera& c) { c.scripted_pose.rows = camhv::rows_of_angles(c.scripted.angles); }

// The orbit about the hero from the camera's position.
void scc_anchor(ScriptedState& s, const V3& camera, const V3& hero) {
    // Stores the present place as centre, yaw, pitch and distance, the form scc_orbit eases from.
    // It has to run before the first orbit tick.
    s.orbit_center = camhv::out(hero, 1.0f);
    const SccAbout a = scc_about(camera, hero);
    s.orbit_yaw = camhv::out(a.yaw);
    s.orbit_pitch = camhv::out(a.pitch);
    s.orbit_distance = camhv::out(a.distance);
}

// Leaves the rows alone; scripted_camera_step rebuilds them afterwards.
void scc_snap(FollowCamera& c) {
    c.scripted_pose.position = c.scripted.target_position;
    c.scripted.angles = c.scripted.target_angles;
}

// Each angle += e * wrap1(target - angle), wrapped by `wrap`.
template <class Wrap>
void scc_turn_angles(ScriptedState& s, float e, Wrap wrap) {
    // Wrapping the difference makes the turn take the short way. From 3.0 to -3.0 the raw
    // difference is -6.0, which wraps to about 0.283, so the angle goes on past pi rather than
    // back through 0.
    for (size_t i = 0; i < s.angles.size(); ++i) {
        const float a = camhv::in(camera_load(s.angles[i]));
        const float target = camhv::in(camera_load(s.target_angles[i]));
        s.angles[i] = camhv::out(wrap(a + e * camhv::wrap1(target - a)));
    }
}

void scc_timed(FollowCamera& c) {
    ScriptedState& s = c.scripted;
    // Counted down before the fraction is taken, so the first tick already moves and the last one
    // has fraction 1.
    if (s.ticks_left > 0) s.ticks_left -= 1;
    // The fraction applies to what is left from the current pose, not to the whole way from the
    // start. Over 4 ticks it is 0.146, 0.5, 0.854 and 1, leaving about 0.854, 0.427, 0.062 and 0
    // of the way. At 0 ticks left it stays 1, so a target moved later is reached in one tick.
    const float e = scc_ease(scc_fraction(s.ticks_total, s.ticks_left));
    const V3 p = camhv::in(camera_load(c.scripted_pose.position));
    const V3 target = camhv::in(camera_load(s.target_position));
    c.scripted_pose.position = camhv::out(camhv::add(p, camhv::scale(camhv::sub(target, p), e)), 1.0f);
    scc_turn_angles(s, e, camhv::wrap_half_open);
}

void scc_orbit(FollowCamera& c, const V3& hero, float output_yaw) {
    ScriptedState& s = c.scripted;
    // Once the count has run out the camera sits on the target, wherever later commands move it.
    if (s.ticks_left == 0) {
        scc_snap(c);
        return;
    }
    // Saturating because a negative count from a command also gets here; it then snaps below like
    // a count that has just ended.
    s.ticks_left = saturating_sub(s.ticks_left, 1);
    if (s.ticks_left < 1) {
        scc_snap(c);
        return;
    }
    const float t = scc_fraction(s.ticks_total, s.ticks_left);
    const float e = scc_ease(t);
    // a. The target about the hero.
    const SccAbout to = scc_about(camhv::in(camera_load(s.target_position)), hero);
    // Worked out anew each tick, since the hero moves while the target stays fixed in the world.
    s.target_orbit = {camhv::out(to.yaw), camhv::out(to.pitch), camhv::out(to.distance)};
    // b. The yaw, the long way round when the target's heading turns
    // against it by more than 20 degrees.
    const float yaw = camhv::in(camera_load(s.orbit_yaw));
    // Both forms are needed: d picks the short way and is tested against the heading's turn, while
    // the unwrapped raw supplies the size of the other way.
    const float raw = to.yaw - yaw;
    const float d = camhv::wrap_half_open(raw);
    const float o = camhv::wrap1(camhv::in(camera_load(s.target_angles[2])) - output_yaw);
    constexpr float kTwenty = 0.34906584f;
    if ((d > kTwenty && o < -kTwenty) || (d < -kTwenty && o > kTwenty)) {
        // Keeps the size of raw and takes the sign of o. With raw -5.0, d is about 1.283; if o is
        // -0.5 the two oppose each other and the yaw goes by -5.0 instead.
        const float way = (raw < 0.0f) != (o < 0.0f) ? -raw : raw;
        s.orbit_yaw = camhv::out(yaw + e * way);
    } else {
        s.orbit_yaw = camhv::out(camhv::wrap1(yaw + e * d));
    }
    // c. The distance along the eased curve.
    const float a = camhv::in(camera_load(s.ease_a));
    // These coefficients make h 0 at t = 0 and 1 at t = 1 for whatever eases are set; the slope is
    // 1 - ease_a at the start and ease_b at the end. The starting eases 1 and 0 give 3t^2 - 2t^3.
    const float b = (camhv::in(camera_load(s.ease_b)) - 1.0f) - a;
    const float h = (1.0f - a) * t + (a - b) * t * t + b * t * t * t;
    const float dist = camhv::in(camera_load(s.orbit_distance));
    s.orbit_distance = camhv::out(dist + (to.distance - dist) * h);
    // d. The pitch.
    const float pitch = camhv::in(camera_load(s.orbit_pitch));
    s.orbit_pitch = camhv::out(camhv::wrap1(pitch + e * camhv::wrap1(to.pitch - pitch)));
    // e. The centre follows the hero.
    const V3 centre = camhv::in(camera_load(s.orbit_center));
    const V3 moved = camhv::add(centre, camhv::scale(camhv::sub(hero, centre), e));
    s.orbit_center = camhv::out(moved, 1.0f);
    // f. The position on the orbit and the angles.
    const float y = camhv::in(s.orbit_yaw), p = camhv::in(s.orbit_pitch), r = camhv::in(s.orbit_distance);
    const float cp = host::cos_f32(p);
    // The inverse of scc_about: yaw 0, pitch 0 and distance 5 put the camera 5 along x from the
    // eased centre.
    const V3 along{cp * host::cos_f32(y), cp * host::sin_f32(y), host::sin_f32(p)};
    c.scripted_pose.position = camhv::out(camhv::add(moved, camhv::scale(along, r)), 1.0f);
    scc_turn_angles(s, e, camhv::wrap1);
}

// The springs in host floats (the class cameras' value and angle springs),
// the angles wrapped by one step of 2 pi.
void scc_springs(FollowCamera& c) {
    ScriptedState& s = c.scripted;
    const bool own = (s.springs_set & 1u) != 0;
    // The first three values drive the position spring and the last three the angle spring. They
    // are replaced as a set of six, so a command cannot change one and keep the other defaults.
    std::array<float, 6> k{0.3f, 0.3f, 1.0f, 0.05f, 0.3f, 1.0f};
    if (own)
        for (size_t i = 0; i < k.size(); ++i) k[i] = camhv::in(camera_load(s.springs[i]));
    Ps2Vec& p = c.scripted_pose.position;
    // Velocities 0 to 2 belong to the position's axes and 3 to 5 to the angles. Each is loaded,
    // passed through its spring and stored back for the next tick.
    for (size_t n = 0; n < s.angles.size(); ++n) {
        const int i = narrow<int>(n);
        float v = camhv::in(camera_load(s.velocities[n]));
        p[i] = camhv::out(class_value_spring_step(camhv::in(camera_load(p[i])),
                                                  camhv::in(camera_load(s.target_position[i])), k[0], k[1], k[2], v));
        s.velocities[n] = camhv::out(v);
        float w = camhv::in(camera_load(s.velocities[3 + n]));
        s.angles[n] = camhv::out(class_angle_spring_step(camhv::in(camera_load(s.angles[n])),
                                                         camhv::in(camera_load(s.target_angles[n])), k[3], k[4], k[5],
                                                         w));
        s.velocities[3 + n] = camhv::out(w);
    }
}

V3 scc_vec_at(const CameraCommand& k, size_t offset) {
    return {k.f32_at(offset).to_host(), k.f32_at(offset + 4).to_host(), k.f32_at(offset + 8).to_host()};
}

}  // namespace

void scripted_camera_start(FollowCamera& c, const Ps2Vec& position, const std::array<Ps2Float, 3>& angles,
                           uint8_t kind, int32_t ticks, uint8_t option2, const Ps2Vec& hero_position) {
    ScriptedState& s = c.scripted;
    c.scripted_active = 1;
    s.end_request = 0;
    s.springs_set = 0;
    s.ticks = 0;
    s.velocities = {};
    // Pose and target start equal, so the camera holds still until a command moves the target.
    c.scripted_pose.position = {position.x, position.y, position.z, ps2::kOne};
    s.target_position = c.scripted_pose.position;
    s.angles = s.target_angles = angles;
    scc_set_rows(c);
    s.kind = kind;
    s.option2 = option2;
    s.ticks_left = s.ticks_total = ticks;
    // The targets keep the commanded position and angles, while the pose is put back to the
    // current output; the orbit then leads from one to the other. The rows were built from the
    // commanded angles and must be built again.
    if (kind == 3) {
        s.ease_a = ps2::kOne;
        s.ease_b = ps2::kZero;
        const Ps2Vec eye = camera_load(Ps2Vec{c.view.eye[0], c.view.eye[1], c.view.eye[2], ps2::kOne});
        c.scripted_pose.position = eye;
        for (size_t i = 0; i < s.angles.size(); ++i) s.angles[i] = camera_load(c.view.second[i]);
        scc_set_rows(c);
        scc_anchor(s, camhv::in(eye), camhv::in(camera_load(hero_position)));
    }
    c.look_active = 0;
    c.ticks_in_mode = 0;
    const Ps2Vec stored = camera_store(c.scripted_pose.position);
    // The output's eye is set at once, without waiting for the first step.
    c.view.eye = {stored.x, stored.y, stored.z};
}

void scripted_camera_start(FollowCamera& c, const CameraCommand& k, const Ps2Vec& hero_position) {
    const Ps2Vec position{k.f32_at(4), k.f32_at(8), k.f32_at(12), ps2::kOne};
    const std::array<Ps2Float, 3> angles{k.f32_at(16), k.f32_at(20), k.f32_at(24)};
    // The tick count is the same word read as signed.
    scripted_camera_start(c, position, angles, k.option, wrapping_cast<int32_t>(k.u32_at(28)), k.option2,
                          hero_position);
}

void scripted_camera_set(FollowCamera& c, const CameraCommand& k, const Ps2Vec& hero_position) {
    ScriptedState& s = c.scripted;
    switch (k.kind) {
        case 1:
            // Each half has its own flag word, so position and angles can be retargeted
            // separately; a flag other than 1 leaves the old target.
            if (k.u32_at(4) == 1) s.target_position = camhv::out(scc_vec_at(k, 8), 1.0f);
            if (k.u32_at(20) == 1) s.target_angles = {k.f32_at(24), k.f32_at(28), k.f32_at(32)};
            break;
        case 2:
            s.ease_a = k.f32_at(4);
            s.ease_b = k.f32_at(8);
            break;
        case 3:
            for (size_t i = 0; i < s.springs.size(); ++i) s.springs[i] = k.f32_at(4 + 4 * i);
            // Switches scc_springs from its defaults to these values until the next start clears
            // the bit.
            s.springs_set = 1;
            break;
        case 4:
            // Changes the method in mid-run, keeping targets, velocities and eases. Kind 3 needs a
            // fresh orbit from the current position, and only kinds 2 and 3 read a tick count.
            s.kind = k.option;
            if (k.option == 3)
                scc_anchor(s, camhv::in(camera_load(c.scripted_pose.position)), camhv::in(camera_load(hero_position)));
            if (k.option == 2 || k.option == 3) s.ticks_left = s.ticks_total = wrapping_cast<int32_t>(k.u32_at(4));
            break;
        default: fatal("scripted camera: command kind {} is not one of 1 to 4", k.kind);
    }
}

void scripted_camera_end_request(FollowCamera& c, const CameraCommand& k) {
    // A second request before the next run replaces the first, and a start cancels it.
    c.scripted.end_request = 1;
    c.scripted.end_kind = k.option;
    c.scripted.end_rate = k.u32_at(4);
}

void scripted_camera_step(FollowCamera& c, const Ps2Vec& hero_position, Ps2Float output_yaw) {
    ScriptedState& s = c.scripted;
    s.ticks = saturating_add(s.ticks, 1u);
    switch (s.kind) {
        case 1: scc_snap(c); break;
        case 2: scc_timed(c); break;
        case 3: scc_orbit(c, camhv::in(camera_load(hero_position)), camhv::in(camera_load(output_yaw))); break;
        // Kind 0 and any value above 3 use the springs.
        default: scc_springs(c); break;
    }
    scc_set_rows(c);
}

std::optional<CameraPoseRows> scripted_camera_run(FollowCamera& c, const CameraContext& context,
                                                  const CameraHero& hero) {
    ScriptedState& s = c.scripted;
    if (s.end_request != 1) {
        // The last output heading matters only to kind 3, which compares the target's heading with
        // it.
        scripted_camera_step(c, hero.position, c.view.second[2]);
        return std::nullopt;
    }
    s.end_request = 0;
    const uint8_t k = s.end_kind;
    if (k == 0) {
        // A pose one unit behind and 1.2 above the hero, along his own axes.
        const V3 f = camhv::unit(camhv::in(hero.rows[0])), u = camhv::unit(camhv::in(hero.rows[2]));
        // A hero at (10, 0, 0) facing along x with z up gives (9, 0, 1.2). The axes are made unit
        // length first so that scaled rows do not change these distances.
        const V3 p = camhv::add(camhv::sub(camhv::in(hero.position), f), camhv::scale(u, 1.2f));
        c.scripted_pose.rows = {hero.rows[0], hero.rows[1], hero.rows[2]};
        c.scripted_pose.position = camhv::out(p, 1.0f);
    }
    std::optional<CameraPoseRows> captured;
    if (k == 2 || k == 4) {
        // Read before the flag is cleared and the main camera entered, because this is the pose
        // the blend starts from.
        const std::array<Ps2Vec, 4> from = follow_camera_current_pose(c);
        captured = CameraPoseRows{{from[0], from[1], from[2]}, from[3]};
        BlendState& b = c.blend;
        b.rate_a = b.rate_b = k == 4 && s.end_rate == 1 ? camera_f(0.01f) : camera_f(0.018f);
        b.blend_kind = 0;
        // A blend state that was already set becomes 2 rather than 1.
        b.blend_state = b.blend_state != 0 ? 2 : 1;
    }
    c.scripted_active = 0;
    main_camera_enter(c, context, 2);
    // Copied after the enter, so the saved state is the newly entered one.
    c.main_saved = c.main;
    c.ticks_in_mode = 0;
    return captured;
}

}  // namespace qz::game
