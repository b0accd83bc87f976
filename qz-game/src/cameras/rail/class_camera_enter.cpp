#include "qz-game/src/cameras/rail/class_camera_enter.hpp"

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/class_cam/chase_camera.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/flyby/flyby_camera.hpp"
#include "qz-game/src/cameras/race/race_camera.hpp"
#include "qz-game/src/cameras/rail/rail_camera.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

Ps2Float cce_f(float v) { return Ps2Float::from_host(v); }

// The transition byte the switch reads, by the running behaviour.
uint8_t& cce_transition_byte(FollowCamera& c, uint8_t& none) {
    if (c.orbit_active || c.scripted_active || c.look_active) return c.class_active == 1 ? c.class_exit : none;
    if (c.swing_active) return c.swing_exit;
    if (c.class_active && c.class_id != 0) return c.class_id == 7 ? c.swing_exit : c.class_exit;
    return c.fallback_transition;
}

// The starting speed a class camera carries over from the running one.
Ps2Float cce_carried(const FollowCamera& c) {
    if (c.class_active) {
        switch (c.class_id) {
            case 1: return c.class_state.fixed_turn_speed;
            case 3: return Ps2Float::from_host(c.class_state.rail_turn_speed);
            case 8: return c.class_state.anchor.anchor_velocity[0];
            case 14: return c.class_state.follow_point_speed[0];
            default: break;
        }
    }
    return camera_load(c.main.last_position.x);
}

// The rail camera's look height carried over: the running rail camera's, else
// the main camera's vertical start height.
float cce_rail_carried(const FollowCamera& c) {
    if (c.class_active && c.class_id == 3) return c.class_state.rail_look_height;
    return camera_load(c.main.vertical_start.y).to_host();
}

void cce_blend(FollowCamera& c, uint8_t t, uint8_t h) {
    if (t == 4) return;
    BlendState& b = c.blend;
    bool set = t == 2;
    if (h == 1) {
        b.rate_a = b.rate_b = camera_f(0.018f);
        b.blend_kind = 0;
        set = true;
    } else if (h == 5) {
        b.blend_kind = 2;
        b.blend_length = 40;
        set = true;
    } else if (t != 2 && (t == 5 || h == 6)) {
        b.rate_a = b.rate_b = c.level_camera_class == 1 ? camera_f(0.01f) : camera_f(0.018f);
        b.blend_kind = 0;
        set = true;
    }
    if (set) b.blend_state = b.blend_state == 0 ? 1 : 2;
}

// The rows of the record's Euler angles x, y and z (plain sine and cosine).
std::array<Ps2Vec, 3> cce_euler_rows(const LevelCamera& r) {
    const float x = Ps2Float{r.record[4]}.to_host(), y = Ps2Float{r.record[5]}.to_host(), z = r.yaw().to_host();
    const float sx = host::sin_f32(x), cx = host::cos_f32(x), sy = host::sin_f32(y), cy = host::cos_f32(y),
                sz = host::sin_f32(z), cz = host::cos_f32(z);
    return {Ps2Vec{cce_f(cy * cz), cce_f(cy * sz), cce_f(-sy), {}},
            Ps2Vec{cce_f(sx * sy * cz - cx * sz), cce_f(cx * cz + sx * sy * sz), cce_f(sx * cy), {}},
            Ps2Vec{cce_f(sx * sz + cx * sy * cz), cce_f(cx * sy * sz - sx * cz), cce_f(cx * cy), {}}};
}

void cce_fixed(FollowCamera& c, const LevelCamera& r, Ps2Float carried) {
    ClassCameraState& s = c.class_state;
    s.fixed_turn_speed = carried;
    s.fixed_turn_gain = camera_f(0.02f);
    s.fixed_turn_damping = camera_f(0.1f);
    s.fixed_turn_limit = ps2::kZero;
    s.fixed_look_height = r.aim_height;
    c.class_pose.position = r.position();
    c.class_pose.rows = cce_euler_rows(r);
    s.look_dir = c.class_pose.rows[0];
}

void cce_follow(FollowCamera& c, const LevelCamera& r, const CameraHero& hero) {
    ClassCameraState& s = c.class_state;
    s.follow_point = Ps2Vec{hero.position.x, hero.position.y, hero.position.z, {}};
    s.follow_point_speed = {};
    s.follow_gain = camera_f(0.01f);
    s.follow_damping = camera_f(0.2f);
    s.follow_limit = ps2::kZero;
    s.follow_height = camera_f(1.5f);
    s.follow_look_height = ps2::kZero;
    // The record's anchor value: no reader gives it yet, so 0.
    s.follow_distance = ps2::kZero;
    s.follow_direction = cce_euler_rows(r)[0];
    s.follow_height_target = hero.position.z;
    s.follow_hero_height = hero.position.z;
    s.follow_hero_height_speed = ps2::kZero;
    const Ps2Vec raise = aim_normalise(hero.gravity);
    c.class_pose.position = {cce_f(hero.position.x.to_host() - raise.x.to_host() * 1.5f),
                             cce_f(hero.position.y.to_host() - raise.y.to_host() * 1.5f),
                             cce_f(hero.position.z.to_host() - raise.z.to_host() * 1.5f), {}};
    camera_look_at(c, s.follow_point, hero);
    s.look_dir = c.class_pose.rows[0];
    c.blend.blend_length = 120;
}

// A class-20 fly-by's hold request: the position of the record's cuboid
// (its words 12 to 14), 0 and 114, when the record asks for it and names a
// cuboid of the level.
void cce_hold_at_volume(FollowCamera& c, const LevelCamera& r) {
    const std::optional<FlybyParams> p = flyby_params_of(r);
    const formats::LevelShapes* shapes = c.level_views.get();
    if (!p || p->hold_request == 0 || shapes == nullptr || p->hold_volume < 0 ||
        static_cast<size_t>(p->hold_volume) >= shapes->cuboids.size())
        return;
    const formats::ShapeRecord& volume = at(shapes->cuboids, static_cast<size_t>(p->hold_volume));
    CameraRecordPart& request = c.requests.request.second;
    request.tag = 1;
    request.bytes = {};
    for (size_t i = 0; i < 12; ++i) at(request.bytes, i) = volume.u8(48 + i);
    at(request.bytes, 16) = 114;
}

}  // namespace

bool class_camera_built(uint32_t class_id) {
    return class_id == 1 || class_id == 3 || class_id == 8 || class_id == 14 || class_id == 19 || class_id == 20 ||
           class_id == 21;
}

std::array<Ps2Float, 2> class_camera_enter(FollowCamera& c, const CameraContext& context, uint32_t class_id,
                                           uint64_t row, const CameraPoseRows& start) {
    const LevelCamera& record = at(c.level_cameras, static_cast<size_t>(row));
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    // 1. to 4. The transition, the carried speed and the blend.
    uint8_t none = 0;
    uint8_t& transition = cce_transition_byte(c, none);
    const uint8_t t = transition;
    const Ps2Float carried = cce_carried(c);
    const float rail_carried = cce_rail_carried(c);
    cce_blend(c, t, record.header.transition);
    transition = 0;
    c.swing_active = 0;
    c.ticks_in_mode = 0;
    // 5. Active, from the start pose.
    CameraPoseRows kept{};
    for (size_t i = 0; i < 3; ++i) at(kept.rows, i) = camera_load(at(start.rows, i));
    kept.position = camera_load(start.position);
    c.class_state.start_pose = kept;
    c.class_pose = kept;
    c.class_active = 1;
    c.class_exit = 0;
    c.class_id = class_id;
    c.class_row = row;
    // 6. The class's own state.
    switch (class_id) {
        case 1: cce_fixed(c, record, carried); break;
        case 3: rail_camera_enter(c, hero, rail_carried); break;
        case 8: chase_camera_enter(c, context); break;
        case 21: race_camera_enter(c, context); break;
        case 14: cce_follow(c, record, hero); break;
        case 19:
            // The hero's hold while the fly-by runs: request 114 (its start
            // record's condition word is its unmapped byte, always 0).
            if (flyby_start(c, kept, true)) {
                c.requests.request.first.tag = 1;
                c.requests.request.first.bytes = {};
                c.requests.request.first.bytes[16] = 114;
            }
            break;
        case 20:
            // The hero's hold at the record's volume, when it asks for one.
            if (flyby_start(c, kept, false)) cce_hold_at_volume(c, record);
            break;
        default: break;
    }
    // 7. The first step.
    c.class_state.previous_position = c.class_pose.position;
    class_camera_step(c, context);
    c.class_state.previous_position = c.class_pose.position;
    return {c.class_pose.position.x, c.class_pose.position.y};
}

void ClassCameraBehaviours::class_camera_enter(FollowCamera& camera, const CameraContext& context, uint32_t class_id,
                                               uint64_t row, const CameraPoseRows& pose) {
    if (!class_camera_built(class_id) || row >= camera.level_cameras.size()) {
        others_.class_camera_enter(camera, context, class_id, row, pose);
        return;
    }
    qz::game::class_camera_enter(camera, context, class_id, row, pose);
}

void ClassCameraBehaviours::class_camera_step(FollowCamera& camera, const CameraContext& context) {
    if (!class_camera_built(camera.class_id)) {
        others_.class_camera_step(camera, context);
        return;
    }
    qz::game::class_camera_step(camera, context);
}

}  // namespace qz::game
