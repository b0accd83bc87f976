/*
 * Places and aims the class-8 camera. On entry, chase_camera_enter decodes the record's block,
 * copies its settings into class_state, rests the springs and sets a first pose; chase_camera_step
 * then advances that state once a tick, so the entry has to come first. A tick refreshes the
 * anchor, springs the position toward a goal around it, probes the move, adjusts distance and
 * height for the next tick's goal, and last aims at the shifted look point. State lives in
 * class_state, except the height spring's speed, which is kept in the record itself.
 */
#include "qz-game/src/cameras/class_cam/chase_camera.hpp"

#include <bit>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

using camhv::V3;

constexpr float kChsLeast = 1e-5f;
constexpr float kChsProbeRadius = 0.5f;
constexpr uint32_t kChsProbeMask = 18;

float chs_abs(float x) { return x < 0.0f ? -x : x; }
// Moves x toward t by a fixed a per call and lands exactly on t once the gap is under a, so it
// does not swing around the target. From 5.0 to 5.05 with a = 0.03 it gives 5.03, then 5.05.
float chs_approach(float x, float t, float a) {
    if (chs_abs(x - t) < a) return t;
    return t > x ? x + a : x - a;
}
// Builds little-endian word i of a 16-byte block, so i must be 0 to 3; word 2 comes from bytes 8
// to 11.
float chs_word(const std::array<uint8_t, 16>& b, size_t i) {
    const size_t o = 4 * i;
    const uint32_t w = static_cast<uint32_t>(at(b, o)) | (static_cast<uint32_t>(at(b, o + 1)) << 8) |
                       (static_cast<uint32_t>(at(b, o + 2)) << 16) | (static_cast<uint32_t>(at(b, o + 3)) << 24);
    return camera_load(Ps2Float::from_bits(w)).to_host();
}
V3 chs_in(const Ps2Vec& v) { return camhv::in(camera_load(v)); }
// v / k, each component divided (not multiplied by 1 / k, which rounds apart).
V3 chs_divide(const V3& v, float k) { return {v.x / k, v.y / k, v.z / k}; }

// Null when class_row lies past the table, which both callers treat as nothing to do. The pointer
// is mutable because the step writes the spring speed back through it.
LevelCamera* chs_record(FollowCamera& camera) {
    if (camera.class_row >= camera.level_cameras.size()) return nullptr;
    return &at(camera.level_cameras, static_cast<size_t>(camera.class_row));
}

// forward = f; side = normalise(U x f); up = f x side.
void chs_basis(FollowCamera& camera, const V3& f, const V3& up) {
    // The given up only fixes the side. The stored up is rebuilt from forward and side, so the
    // rows stay perpendicular when the view tilts.
    const V3 s = camhv::unit(camhv::cross(up, f));
    camera.class_pose.rows = {camhv::out(f), camhv::out(s), camhv::out(camhv::cross(f, s))};
}

// The lateral shift's target: twice the hero's facing across the view.
float chs_lateral_target(const V3& f, const V3& s, const V3& facing) {
    const V3 n = camhv::unit(facing);
    const V3 c = camhv::cross(f, s);
    V3 q = n;
    const float cl = camhv::length(c);
    // c is the view's own up, and its share of the facing is taken out before measuring along the
    // side. A zero c skips this and so avoids a division by zero. With unit, perpendicular f and
    // s, a hero facing along s gives 2 and one facing along f gives 0.
    if (camhv::dot(c, c) != 0.0f) q = camhv::sub(n, chs_divide(camhv::scale(c, camhv::dot(c, n)), cl));
    return 2.0f * camhv::dot(s, q);
}

}  // namespace

std::optional<ChaseParams> chase_params_of(const LevelCamera& record) {
    if (!record.kind8) return std::nullopt;
    const CameraKind8Part& b = *record.kind8;
    ChaseParams p;
    p.present = b.word_32;
    p.ground_distance = chs_word(b.bytes_36, 0);
    p.ground_height = chs_word(b.bytes_36, 1);
    p.ground_look_height = chs_word(b.bytes_36, 2);
    p.air_distance = chs_word(b.bytes_36, 3);
    p.air_height = chs_word(b.bytes_52, 0);
    p.air_look_height = chs_word(b.bytes_52, 1);
    p.gain = chs_word(b.bytes_52, 2);
    p.damping = chs_word(b.bytes_52, 3);
    p.lateral_limit = camera_load(Ps2Float::from_bits(b.word_68)).to_host();
    p.height_speed = camera_load(Ps2Float::from_bits(b.word_72)).to_host();
    return p;
}

void chase_camera_enter(FollowCamera& camera, const CameraContext& context) {
    const LevelCamera* record = chs_record(camera);
    if (record == nullptr) return;
    const std::optional<ChaseParams> p = chase_params_of(*record);
    if (!p || p->present != 1) return;
    ClassCameraState& s = camera.class_state;
    s.ground_distance = p->ground_distance;
    s.ground_height_set = p->ground_height;
    s.ground_look_height = p->ground_look_height;
    s.air_distance = p->air_distance;
    s.air_height_set = p->air_height;
    s.air_look_height = p->air_look_height;
    float gain = p->gain, damping = p->damping;
    // One negative value replaces both: the pair 0.05 and -1 becomes 0.01 and 0.2.
    if (gain < 0.0f || damping < 0.0f) {
        gain = 0.01f;
        damping = 0.2f;
    }
    s.anchor.anchor_gain = Ps2Float::from_host(gain);
    s.anchor.anchor_damping = Ps2Float::from_host(damping);
    // A limit of 0 switches off the spring's speed cap; a step is then held only to the distance
    // left.
    s.anchor.anchor_limit = ps2::kZero;
    s.anchor.anchor_velocity = {};
    s.chase_lateral_gain = gain;
    s.chase_lateral_damping = damping;
    s.chase_lateral_limit = p->lateral_limit;
    s.chase_lateral = s.chase_lateral_speed = 0.0f;
    s.chase_offset = {};
    s.chase_offset_speed = {};
    s.chase_distance = s.ground_distance;
    s.chase_height = s.ground_height_set;
    s.chase_look_height = s.ground_look_height;
    s.chase_seeded = 1;
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    hero_camera_anchor(s.anchor, context, hero.level);
    // Behind the hero across his up: where the first step's goal lies, so it
    // does not move the camera.
    const V3 a = camhv::in(s.anchor.anchor), up = camhv::in(s.anchor.anchor_up);
    const V3 facing = camhv::in(hero.rows[0]);
    // Taking out the facing's part along up keeps the distance and the height independent. With
    // the anchor at the origin, up (0, 0, 1), facing (1, 0, 0), distance 6 and height 2, the
    // camera lands at (-6, 0, 2).
    const V3 across = camhv::unit(camhv::sub(facing, camhv::scale(up, camhv::dot(facing, up))));
    const V3 position =
        camhv::add(camhv::sub(a, camhv::scale(across, s.chase_distance)), camhv::scale(up, s.chase_height));
    camera.class_pose.position = camhv::out(position);
    const V3 look = camhv::add(camhv::in(s.anchor.anchor_raw), camhv::scale(up, s.chase_look_height));
    chs_basis(camera, camhv::unit(camhv::sub(look, position)), up);
}

void chase_camera_step(FollowCamera& camera, const CameraContext& context) {
    LevelCamera* record = chs_record(camera);
    if (record == nullptr) return;
    // Decoded afresh each tick because word_72 holds the height speed that the last tick left
    // there.
    const std::optional<ChaseParams> p = chase_params_of(*record);
    if (!p || p->present != 1) return;
    ClassCameraState& s = camera.class_state;
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    // 1.
    hero_camera_anchor(s.anchor, context, hero.level);
    const V3 a = camhv::in(s.anchor.anchor), up = camhv::in(s.anchor.anchor_up);
    const V3 c = chs_in(camera.class_pose.position);
    // 2. and 3. The goal: the camera's place across the hero's up, at the distance.
    const V3 v = camhv::sub(c, a);
    V3 w = camhv::sub(v, camhv::scale(up, camhv::dot(v, up)));
    const float wl = camhv::length(w);
    // Only the camera's direction across up survives; its length becomes the trailing distance. A
    // camera at (-8, 0, 3), with the anchor at the origin, up (0, 0, 1), distance 6, height 2 and
    // a zero offset, gets the goal (-6, 0, 2). Straight above or below the anchor there is no
    // direction to keep, so w is zero.
    w = wl == 0.0f ? V3{} : chs_divide(camhv::scale(w, s.chase_distance), wl);
    const V3 offset{s.chase_offset[0], s.chase_offset[1], s.chase_offset[2]};
    const V3 goal = camhv::add(camhv::add(camhv::add(a, w), camhv::scale(up, s.chase_height)), offset);
    // 4.
    const float gain = camhv::in(s.anchor.anchor_gain), damping = camhv::in(s.anchor.anchor_damping),
                limit = camhv::in(s.anchor.anchor_limit);
    float pos[3] = {c.x, c.y, c.z};
    const float g[3] = {goal.x, goal.y, goal.z};
    // Each axis has its own spring, whose speed is carried between ticks in anchor_velocity.
    for (size_t i = 0; i < 3; ++i) {
        float speed = camhv::in(at(s.anchor.anchor_velocity, i));
        pos[i] = class_value_spring_step(pos[i], g[i], gain, damping, limit, speed);
        at(s.anchor.anchor_velocity, i) = Ps2Float::from_host(speed);
    }
    const V3 n{pos[0], pos[1], pos[2]};
    camera.class_pose.position = camhv::out(n);
    // 5. The sweep from the previous position to the new one.
    const V3 from = chs_in(s.previous_position);
    // The samples lie at 0/6 to 5/6 of the move, and the loop ends at the first hit, so the hit
    // kept is the one nearest the previous position.
    const V3 e = chs_divide(camhv::sub(n, from), 6.0f);
    const CameraProbes* probes = camera_context_probes(context);
    std::optional<CameraProbeHit> hit;
    for (int k = 0; k < 6 && !hit; ++k) {
        const V3 q = camhv::add(from, camhv::scale(e, static_cast<float>(k)));
        const CameraProbeHit h = camera_probe_sphere(probes, camera_store(camhv::out(q)),
                                                     Ps2Float::from_host(kChsProbeRadius), kChsProbeMask);
        if (h.hit) hit = h;
    }
    // 6.
    float height_speed = p->height_speed;
    if (hit) {
        const float d = camera_load(hit->point2.z).to_host() - a.z - s.chase_height;
        // A damped spring with gain 0.05 and damping 0.2. From rest with d = 1 the speed is 0.05;
        // next, with d = 0.95, it is 0.0875.
        float speed = height_speed * -0.2f + d * 0.05f + height_speed;
        const float m = chs_abs(d);
        speed = speed < -m ? -m : (speed > m ? m : speed);
        // This tick's goal is already spent, so the new height moves the camera from the next tick
        // on.
        s.chase_height += speed;
        height_speed = speed;
    } else {
        for (size_t i = 0; i < 3; ++i)
            at(s.chase_offset, i) =
                class_value_spring_step(at(s.chase_offset, i), 0.0f, 0.02f, 0.2f, 0.05f, at(s.chase_offset_speed, i));
        // height_speed goes in by reference, so the speed left here is what the record receives at
        // the end of the tick.
        s.chase_height = class_value_spring_step(s.chase_height, s.ground_height_set, 0.005f, 0.2f, 0.0f, height_speed);
    }
    // 7. High in the air: off the ground and more than 2.0 above it.
    const bool high = hero.airborne != 0 && hero.height_above_ground.to_host() > 2.0f;
    if (high) {
        // The three air rates are half the ground ones, so settings return to the ground values
        // twice as fast as they leave them.
        s.chase_distance = chs_approach(s.chase_distance, s.air_distance, 0.015f);
        if (!hit) s.chase_height = chs_approach(s.chase_height, s.air_height_set, 0.05f);
        s.chase_look_height = chs_approach(s.chase_look_height, s.air_look_height, 0.02f);
    } else {
        s.chase_distance = chs_approach(s.chase_distance, s.ground_distance, 0.03f);
        s.chase_height = chs_approach(s.chase_height, s.ground_height_set, 0.1f);
        s.chase_look_height = chs_approach(s.chase_look_height, s.ground_look_height, 0.04f);
    }
    // 8.
    s.anchor.anchor = s.anchor.anchor_raw;
    const V3 raw = camhv::in(s.anchor.anchor_raw);
    // The position was sprung from the anchor whose height may be floored. The look point uses the
    // raw one, so the view keeps following the hero below that floor.
    V3 look = camhv::add(raw, camhv::scale(up, s.chase_look_height));
    V3 f = camhv::unit(camhv::sub(look, n));
    const V3 side = camhv::unit(camhv::cross(up, f));
    // 9. and 10. The sideways shift toward the hero's facing.
    float t = 0.0f;
    // rows[0] is still last tick's forward, as the basis is rewritten only at the end. A turn of
    // 30 degrees gives 0.87 and lets the shift run; one of 80 gives 0.17, which leaves the target
    // at 0 so that the shift dies away.
    const float facing_dot = camhv::dot(chs_in(camera.class_pose.rows[0]), f);
    if (chs_abs(facing_dot) >= 0.5f && hero.board_flag == 0) t = chs_lateral_target(f, side, camhv::in(hero.rows[0]));
    s.chase_lateral = class_value_spring_step(s.chase_lateral, t, s.chase_lateral_gain, s.chase_lateral_damping,
                                              s.chase_lateral_limit, s.chase_lateral_speed);
    if (chs_abs(s.chase_lateral) > kChsLeast) look = camhv::add(look, camhv::scale(camhv::unit(side), s.chase_lateral));
    // 11.
    f = camhv::unit(camhv::sub(look, n));
    chs_basis(camera, f, up);
    // 12. The height spring's speed goes back into the record.
    record->kind8->word_72 = Ps2Float::from_host(height_speed).bits;
}

}  // namespace qz::game
