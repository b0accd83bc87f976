// The fleet hero ship's flight routine: speed and boost, steering with the
// combat area's turn-back, the pull toward the middle of the level, motion,
// the chase camera and field of view, bumps and crashes, the HUD hook, the
// missiles, the aim and the lasers.
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"

namespace qz::game {

namespace {

namespace hf_pv = fleet_ship_pvar;
namespace hf_st = fleet_ship_state;
namespace hf_pad = fleet_ship_pad;
using HfV3 = hv::Vec3;
using host_words::f;

// Distance per tick that hf_speed settles on without Cross. The boost fraction in
// fleet_hero_ship_fly is measured from the same speed, so the two must change together.
constexpr float kHfCruise = 0.4f;
constexpr float kHfStickTurn = 0.0122718466f;  // pi / 256
constexpr float kHfPitchLimit = 1.39626336f;   // 80 degrees
// Just under pi. Added to the outward heading from the area's centre, it gives the heading back
// inward.
constexpr float kHfTurnBack = 3.14159012f;
// 30 degrees. Near the ceiling or floor, the forced pitch input fades to nothing as the ship
// reaches this angle away from the edge.
constexpr float kHfEdgePitch = 0.52359879f;
// Touching this class destroys the ship at once; other solid mobys only cost health.
constexpr uint16_t kHfTurretClass = 347;
// Touching these classes has no effect at all. The 0 entry also covers a hit whose moby index is
// out of range, because hf_collide gives that class 0.
constexpr uint16_t kHfHarmless[] = {0, 82, 83, 402, 1218, 1219};

// The blast of a crash: radius 8, thirty sparks.
constexpr ExplosionRecord kHfCrashBlast{8.0f, 100.0f, 16.0f, 8.0f, 9.0f, 1.0f, 50.0f, 30, 10, 24, 0, -1, 1};

float hf_f(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return hv::load(pvar_read_word(ctx.table, row, at));
}
void hf_set_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
// Signed, because the voice and cuboid words use -1 for "none".
int32_t hf_i(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void hf_set_i(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}

// Null means "no such cuboid", for a negative number or when no level record is loaded. hf_steer
// then leaves the stick unbent and hf_centre keeps its built-in middle.
const formats::LevelShape* hf_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
// Rows lie 16 bytes apart and only their first three floats are read. Callers use rows 0 and 1 as
// the horizontal half axes and row 2 as the vertical one.
HfV3 hf_row(const formats::LevelShape& box, size_t r) {
    return {formats::shape_float(box, 16 * r), formats::shape_float(box, 16 * r + 4),
            formats::shape_float(box, 16 * r + 8)};
}

float hf_clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
// Four squarings give t^16, so the centring pull is almost nil until close to the limit: 0.5 gives
// about 0.00002, 0.9 about 0.19, and 1 gives 1.
float hf_pow16(float t) {
    const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    return t8 * t8;
}

// value and speed are offsets into the private block, not numbers. The speed word carries the
// motion over from tick to tick, so each smoothed value needs its own.
void hf_smooth(ServicesContext& ctx, uint64_t row, uint64_t value, uint64_t speed, float target, float gain,
               float damping, float limit) {
    pvar_smooth_approach(ctx, row, f(target), f(gain), f(damping), f(limit), value, speed);
}
void hf_turn(ServicesContext& ctx, uint64_t row, uint64_t value, uint64_t speed, float target, float gain,
             float damping, float limit) {
    pvar_turn_toward(ctx, row, f(target), f(gain), f(damping), f(limit), value, speed);
}

// Leaves the stored voice word as it was, so the caller must write a new voice or -1 afterwards.
void hf_stop_voice(ServicesContext& ctx, uint64_t row, uint64_t at) {
    const int32_t v = hf_i(ctx, row, at);
    if (v != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(std::bit_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
}

// Step 2: speed, the boost and its sound.
float hf_speed(ServicesContext& ctx, uint64_t row) {
    float s = hf_f(ctx, row, hf_pv::kSpeed);
    const int16_t since = std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, hf_pv::kSinceBoarding));
    // Counts 0 to 120 are the take-off: speed gains 0.003 a tick and Cross is ignored. From rest
    // that makes 121 x 0.003 = 0.363. The counter stops at 121, so it cannot overflow on a long
    // flight.
    if (since <= 120) {
        pvar_write_u16(ctx.table, row, hf_pv::kSinceBoarding, std::bit_cast<uint16_t>(int16_t(since + 1)));
        s = s + 0.003f;
    } else {
        const PadState& p = ctx.hero.input.pad;
        // The old voice is released before the new one is stored; otherwise its handle would be
        // lost and it could no longer be stopped.
        if ((p.raw_pressed & hf_pad::kCross) != 0) {
            hf_stop_voice(ctx, row, hf_pv::kBoostVoice);
            hf_set_i(ctx, row, hf_pv::kBoostVoice, push_moby_event(ctx, 1, 4, row));
        } else if ((p.raw_released & hf_pad::kCross) != 0) {
            hf_stop_voice(ctx, row, hf_pv::kBoostVoice);
            hf_set_i(ctx, row, hf_pv::kBoostVoice, -1);
        }
        // Uses the held bit, not the press. From cruise, the speed goes 0.435, 0.47, then is
        // capped at 0.5.
        if ((p.raw & hf_pad::kCross) != 0) {
            s = std::min(s + 0.035f, 0.5f);
        } else if (s < 0.375f) {
            // Only below 0.375, so one step of 0.025 cannot pass cruise. The next branch then
            // snaps the remainder to exactly 0.4.
            s = s + 0.025f;
        } else if (s <= kHfCruise) {
            s = kHfCruise;
        } else {
            // After a boost, a tenth of the excess is lost each tick: 0.5, 0.49, 0.481 and so on.
            s = s + (kHfCruise - s) * 0.1f;
        }
    }
    hf_set_f(ctx, row, hf_pv::kSpeed, s);
    return s;
}

// Step 3: the stick, bent by the combat area's edges 60 ticks ahead.
void hf_steer(ServicesContext& ctx, uint64_t row, float speed) {
    MobyArray& t = ctx.table;
    float in_yaw = hv::load(ctx.hero.stick[0]), in_pitch = hv::load(ctx.hero.stick[1]);
    const bool fine = (ctx.hero.input.pad.raw & hf_pad::kFine) != 0;
    if (fine) {
        // Swaps a scale of pi/256 for pi/200, which makes the input 1.28 times as large, while the
        // smoothing limits further down get smaller. Folding the two operations into one factor
        // could change the last bits of the result.
        in_yaw = in_yaw / kHfStickTurn;
        in_yaw = in_yaw * 0.015707964f;
        in_pitch = in_pitch / kHfStickTurn;
        in_pitch = in_pitch * 0.015707964f;
    }
    // Taken before this tick's steering changes it; both edge fades below use this value.
    const float pitch0 = hf_f(ctx, row, hf_pv::kPitch);
    if (const formats::LevelShape* area = hf_cuboid(ctx, hf_i(ctx, row, hf_pv::kCombatCuboid))) {
        // How far the ship will travel in the look-ahead time. With a scaled count of 60, cruise
        // speed looks 24 units ahead.
        const float ahead = speed * float(formats::ps2_scale_frames(ctx.game.frame_time_factor, 60));
        // The direction stored by the previous tick's flight, since this tick's is only computed
        // after steering.
        const HfV3 dir{hf_f(ctx, row, hf_pv::kDirection), hf_f(ctx, row, hf_pv::kDirection + 4),
                       hf_f(ctx, row, hf_pv::kDirection + 8)};
        const HfV3 p = hv::add(hv::point(t[row].position), hv::scale(dir, ahead));
        const std::array<float, 3> c = formats::shape_centre(*area);
        const HfV3 r0 = hf_row(*area, 0);
        // The area is treated as an upright cylinder: the horizontal length of row 0 is its
        // radius, whatever the cuboid's corners are.
        const float radius = host::sqrt_f32(r0[0] * r0[0] + r0[1] * r0[1]);
        const float dx = p[0] - c[0], dy = p[1] - c[1];
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        uint8_t& flags = ctx.game.ship_status.bytes[kShipFlags];
        if (d > radius - 10.0f) {
            // At the exact centre there is no outward heading, so a fixed one is used instead of
            // atan2(0, 0).
            const float back = (dx == 0.0f && dy == 0.0f) ? kHfTurnBack : host::atan2_f32(dy, dx) + kHfTurnBack;
            const float angle = wrap_angle(wrap_angle(back) - hf_f(ctx, row, hf_pv::kYaw));
            // Rises from 0 at ten units inside the rim to 1 at the rim. With radius 100 and d =
            // 95, k is 0.5.
            const float k = hf_clamp01((d - radius + 10.0f) / 10.0f);
            // Yaw moves against the input's sign (see the -kHfStickTurn below), so a positive
            // angle to cover needs input -1.
            const float side = angle > 0.0f ? -1.0f : 1.0f;
            // At k = 1 the stick is fully overridden. At k = 0.5, a stick at 1 against a side of
            // -1 gives 0.
            in_yaw = in_yaw + k * (side - in_yaw);
            flags = static_cast<uint8_t>(flags | 2);
        }
        const float half = hf_row(*area, 2)[2];
        const float top = c[2] + half, bottom = c[2] - half;
        // Tests the predicted height, not the present one. The ceiling is tested first, so in an
        // area too thin for both margins it wins over the floor.
        if (p[2] > top - 10.0f) {
            const float tt = hf_clamp01((p[2] - top + 10.0f) / 10.0f);
            // Positive pitch is nose down. Level flight gives 1, 15 degrees down gives 0.5, and
            // from 30 degrees down the player has the pitch back.
            const float pp = hf_clamp01((kHfEdgePitch - pitch0) / kHfEdgePitch);
            // Input -1 raises the pitch angle, which pushes the nose down and away from the
            // ceiling.
            in_pitch = in_pitch + (-1.0f - in_pitch) * pp * tt;
            flags = static_cast<uint8_t>(flags | 2);
        } else if (p[2] < bottom + 10.0f) {
            const float tt = hf_clamp01((bottom - p[2] + 10.0f) / 10.0f);
            // The mirror of the ceiling case: the forced climb fades out as the nose reaches 30
            // degrees up.
            const float pp = hf_clamp01((pitch0 + kHfEdgePitch) / kHfEdgePitch);
            in_pitch = in_pitch + (1.0f - in_pitch) * pp * tt;
            flags = static_cast<uint8_t>(flags | 2);
        }
    }
    hf_smooth(ctx, row, hf_pv::kYawInput, hf_pv::kYawInputSpeed, in_yaw, 0.03f, 1.0f, fine ? 0.08f : 0.1f);
    hf_smooth(ctx, row, hf_pv::kPitchInput, hf_pv::kPitchInputSpeed, in_pitch, 0.03f, 1.0f, fine ? 0.08f : 0.25f);
    const float sx = hf_f(ctx, row, hf_pv::kYawInput), sy = hf_f(ctx, row, hf_pv::kPitchInput);
    // The ship banks into the turn: the roll follows the smoothed yaw input, taken as an angle in
    // radians.
    hf_turn(ctx, row, hf_pv::kRoll, hf_pv::kRollSpeed, sx, 0.05f, 1.0f, 1.0f);
    // Full input turns the ship by pi/256, about 0.7 degrees, per tick.
    float pitch = wrap_angle(hf_f(ctx, row, hf_pv::kPitch) + sy * -kHfStickTurn);
    const float yaw = wrap_angle(hf_f(ctx, row, hf_pv::kYaw) + sx * -kHfStickTurn);
    // Clamped after wrapping, so the nose never steers through the vertical, where the heading
    // would flip.
    pitch = std::clamp(pitch, -kHfPitchLimit, kHfPitchLimit);
    hf_set_f(ctx, row, hf_pv::kPitch, pitch);
    hf_set_f(ctx, row, hf_pv::kYaw, yaw);
    t[row].rotation.y = f(std::clamp(hv::load(t[row].rotation.y), -kHfPitchLimit, kHfPitchLimit));
}

// Step 4: the pull toward the middle, measured from (512, 512).
void hf_centre(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // The middle and reaches used when the level names no centring cuboid.
    HfV3 c{512.0f, 512.0f, 320.0f};
    float rv = 260.0f, rh = 450.0f;
    const int32_t n = hf_i(ctx, row, hf_pv::kCentringCuboid);
    if (const formats::LevelShape* box = n != -1 ? hf_cuboid(ctx, n) : nullptr) {
        const std::array<float, 3> centre = formats::shape_centre(*box);
        c = {centre[0], centre[1], centre[2]};
        // The 50 taken off matches the dead zone below, so the pull reaches full strength at the
        // cuboid's own extent. The horizontal reach is the length to its corner.
        rv = hv::length(hf_row(*box, 2)) - 50.0f;
        rh = hv::length(hv::add(hf_row(*box, 0), hf_row(*box, 1))) - 50.0f;
    }
    const HfV3 p = hv::point(m.position);
    const float mx = p[0] - 512.0f, my = p[1] - 512.0f;
    const float dist = host::sqrt_f32(mx * mx + my * my);
    if (dist > 50.0f) {
        // With the default reach, a distance of 455 gives 405 / 450 = 0.9 and a pull of about
        // 0.19; from 500 on it is 1.
        const float u = hf_pow16(hf_clamp01((dist - 50.0f) / rh));
        const float a = hv::heading(c[1] - p[1], c[0] - p[0]);
        const float yaw = hf_f(ctx, row, hf_pv::kYaw);
        // Turns by the fraction u of the shorter way round to the middle. At u = 1 the heading is
        // replaced outright, whatever the stick asks.
        hf_set_f(ctx, row, hf_pv::kYaw, wrap_angle(yaw + u * wrap_angle(a - yaw)));
        const float h = hv::load(m.rotation.z);
        m.rotation.z = f(wrap_angle(h + u * wrap_angle(a - h)));
    }
    const float dz = c[2] - p[2];
    const float ox = c[0] - p[0], oy = c[1] - p[1];
    // Elevation of the middle as seen from the ship, positive when it lies above. It is negated
    // below because positive pitch is nose down.
    const float e = hv::heading(dz, host::sqrt_f32(ox * ox + oy * oy));
    if (std::fabs(dz) > 50.0f) {
        const float w = hf_pow16(hf_clamp01((std::fabs(dz) - 50.0f) / rv));
        const float pitch = hf_f(ctx, row, hf_pv::kPitch);
        hf_set_f(ctx, row, hf_pv::kPitch, wrap_angle(pitch + w * wrap_angle(-e - pitch)));
        const float ry = hv::load(m.rotation.y);
        m.rotation.y = f(wrap_angle(ry + w * wrap_angle(-e - ry)));
    }
}

// Turns an infinity into the largest finite float of the same sign, so none reaches the scene
// request. NaN passes through unchanged.
float hf_sane(float v) {
    if (std::isinf(v)) return v > 0.0f ? FLT_MAX : -FLT_MAX;
    return v;
}

// Packs a flag word and three floats into 16 bytes, low byte first whatever the host's byte order.
// Flag 1 goes with a filled vector, 0 with an empty one.
std::array<uint8_t, 16> hf_scene_record(uint32_t flag, const HfV3& v) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> w{flag, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                    std::bit_cast<uint32_t>(v[2])};
    for (size_t k = 0; k < 16; ++k) r[k] = static_cast<uint8_t>(w[k / 4] >> (8 * (k % 4)));
    return r;
}

// Step 7: the chase camera and the field of view.
void hf_camera(ServicesContext& ctx, uint64_t row, float boost) {
    MobyArray& t = ctx.table;
    const float sx = hf_f(ctx, row, hf_pv::kYawInput), sy = hf_f(ctx, row, hf_pv::kPitchInput);
    // Forward, side and up in the ship's own axes. At rest it is (-3.75, 0, 1); a full boost draws
    // the camera back to -4.75, and a yaw input shifts it sideways.
    HfV3 goal{(-15.0f - sy - 4.0f * boost) * 0.25f, -3.0f * sx * 0.25f, (sy * 2.0f + 4.0f) * 0.25f};
    if ((at(t[row].pvars, hf_pv::kViewByte) & 1) != 0) goal = {-1.275f, 0.0f, 0.65f};
    for (uint64_t i = 0; i < 3; ++i)
        hf_smooth(ctx, row, hf_pv::kCameraOffset + 4 * i, hf_pv::kCameraOffsetSpeeds + 4 * i, goal[i], 0.15f, 0.7f,
                  1.0f);
    const float roll = hf_f(ctx, row, hf_pv::kRoll), pitch = hf_f(ctx, row, hf_pv::kPitch),
                yaw = hf_f(ctx, row, hf_pv::kYaw);
    // Built from the steering angles, not the moby's rotation, so the extra tilt given to the
    // model does not shake the camera.
    const Ps2Mat4 m = matrix_from_euler_ps2({f(roll), f(pitch), f(yaw)});
    HfV3 eye = hv::point(t[row].position);
    for (uint64_t i = 0; i < 3; ++i)
        eye = hv::add(eye, hv::scale(hv::point(m[i]), hf_f(ctx, row, hf_pv::kCameraOffset + 4 * i)));
    eye = {hf_sane(eye[0]), hf_sane(eye[1]), hf_sane(eye[2])};
    // Eye and angles go out as two requests, each leaving the other's record empty.
    scene_request_1(ctx, hf_scene_record(1, eye), hf_scene_record(0, {}));
    hf_turn(ctx, row, hf_pv::kCameraRoll, hf_pv::kCameraRollSpeed, wrap_angle(0.03125f * sx + roll * 0.5f), 0.15f,
            0.7f, 1.0f);
    // Aims about 5.6 degrees below the ship's pitch, since the camera rides above it.
    hf_turn(ctx, row, hf_pv::kCameraPitch, hf_pv::kCameraPitchSpeed,
            wrap_angle(wrap_angle(pitch + 0.0981747732f) - kHfStickTurn * sy), 0.15f, 0.7f, 1.0f);
    hf_turn(ctx, row, hf_pv::kCameraYaw, hf_pv::kCameraYawSpeed, yaw, 0.15f, 0.7f, 1.0f);
    const HfV3 angles{hf_f(ctx, row, hf_pv::kCameraRoll), hf_f(ctx, row, hf_pv::kCameraPitch),
                      hf_f(ctx, row, hf_pv::kCameraYaw)};
    scene_request_1(ctx, hf_scene_record(0, {}), hf_scene_record(1, angles));
    // 65 degrees at cruise, widening to 85 at full boost.
    hf_smooth(ctx, row, hf_pv::kFov, hf_pv::kFovSpeed, boost * 0.349065781f + 1.13446403f, 0.05f, 1.0f, 1.0f);
    const float half = hf_f(ctx, row, hf_pv::kFov) / 2.0f;
    // Tangent of half the field of view: about 0.64 at 65 degrees and 0.92 at 85.
    ctx.game.hud_projection_factor = f(host::sin_f32(half) / host::cos_f32(half));
}

// Ends the flight whatever health is left and starts the 30-tick countdown of the destroyed state.
// The flight routine does not stop here: its remaining steps still run this tick.
void hf_crash(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    ctx.game.ship_status.health = 0.0f;
    explode_at(ctx, kHfCrashBlast, row, m.position, 0);
    pvar_write_u16(ctx.table, row, hf_pv::kCountdown, 30);
    ctx.table[row].state = hf_st::kDestroyed;
    ctx.table[row].flags = static_cast<uint16_t>(ctx.table[row].flags | 0x41);
}

// Step 9: pushed out and turned off what it touches; bumps cost health, a
// turret or the level destroys it.
void hf_collide(ServicesContext& ctx, uint64_t row, const HfV3& v) {
    MobyArray& t = ctx.table;
    // Runs after the move, so contact is tested where the ship now is.
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, f(1.2f), 0, 1, row);
    if (hit.kind == kHitNone) return;
    uint16_t other = 0;
    if (hit.kind == kHitMoby) {
        other = hit.moby_index < t.size() ? t[hit.moby_index].class_id : 0;
        for (const uint16_t c : kHfHarmless)
            if (other == c) return;
    }
    if (hit.has_push_out != 0) {
        t[row].position.x = hit.push_out.x;
        t[row].position.y = hit.push_out.y;
        t[row].position.z = hit.push_out.z;
    }
    const HfV3 r = reflect_off_normal(v, hv::unit(hv::point(hit.normal)));
    const float yaw = hf_f(ctx, row, hf_pv::kYaw), pitch = hf_f(ctx, row, hf_pv::kPitch);
    // Turns only a tenth of the way toward the bounce, so a reflection 90 degrees off swings the
    // ship by 9. It takes effect on the next tick's motion.
    hf_set_f(ctx, row, hf_pv::kYaw, wrap_angle(yaw + 0.1f * wrap_angle(hv::heading(r[1], r[0]) - yaw)));
    hf_set_f(ctx, row, hf_pv::kPitch, wrap_angle(pitch + 0.1f * wrap_angle(-hv::heading(r[2], hv::flat(r)) - pitch)));
    // Cruise drops to 0.28; once take-off is over, hf_speed needs five ticks to win it back.
    hf_set_f(ctx, row, hf_pv::kSpeed, hf_f(ctx, row, hf_pv::kSpeed) * 0.7f);
    if (hit.kind == kHitMoby && other != kHfTurretClass) {
        // During the cooldown a bump still pushes, turns and slows the ship, but costs no health.
        // Without it, resting against a moby would drain 5 every tick.
        if (hf_i(ctx, row, hf_pv::kBumpCooldown) != 0) return;
        ShipStatus& s = ctx.game.ship_status;
        s.health = s.health - 5.0f;
        if (s.health < 0.0f) {
            explode_at(ctx, kHfCrashBlast, row, t[row].position, 0);
            t[row].state = hf_st::kDestroyed;
        }
        hf_set_i(ctx, row, hf_pv::kBumpCooldown, 10);
        return;
    }
    // Reached for a turret or for a hit that is no moby.
    hf_crash(ctx, row);
}

HfV3 hf_joint(const ServicesContext& ctx, uint64_t row, uint32_t j) {
    const HostVec4 p = moby_joint_world(ctx, row, j);
    return {p[0], p[1], p[2]};
}
HfV3 hf_aim_base(const ServicesContext& ctx, uint64_t row) {
    return {hf_f(ctx, row, hf_pv::kAimBase), hf_f(ctx, row, hf_pv::kAimBase + 4), hf_f(ctx, row, hf_pv::kAimBase + 8)};
}
// True when the countdown was above 1 (and is now one less).
bool hf_cooling(ServicesContext& ctx, uint64_t row, uint64_t at) {
    // Set to 30, it blocks the next 29 ticks and lets the 30th through, so the stored value is the
    // exact spacing between shots.
    const int32_t left = hf_i(ctx, row, at);
    if (left > 1) {
        hf_set_i(ctx, row, at, left - 1);
        return true;
    }
    hf_set_i(ctx, row, at, 0);
    return false;
}

// Step 11: one missile per 30 ticks, over the four launchers in turn.
void hf_missile(ServicesContext& ctx, uint64_t row) {
    // Comes before the button test so that the cooldown runs down even while nothing is held.
    if (hf_cooling(ctx, row, hf_pv::kMissileCooldown)) return;
    ShipStatus& s = ctx.game.ship_status;
    if ((ctx.hero.input.pad.raw & (hf_pad::kR1 | hf_pad::kCircle)) == 0 || s.bytes[kShipMissiles] == 0) return;
    // Wraps 3 back to 0 and selects joints 7 to 10. It advances before the spawn, so a failed shot
    // also moves on to the next launcher.
    const uint16_t launcher = static_cast<uint16_t>((pvar_read_u16(ctx.table, row, hf_pv::kLauncher) + 1) & 3);
    pvar_write_u16(ctx.table, row, hf_pv::kLauncher, launcher);
    const HfV3 start = hv::add(hf_joint(ctx, row, 7u + launcher), hv::scale(hv::unit(hf_aim_base(ctx, row)), 0.3f));
    const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 300);
    // The word holds the moby's index plus one, so 0 becomes -1 and means no target. An index past
    // the table also counts as none, and the missile leaves unaimed.
    const int32_t target = hf_i(ctx, row, hf_pv::kMissileTarget) - 1;
    const bool aimed = target >= 0 && uint64_t(target) < ctx.table.size();
    const Ps2Vec from{f(start[0]), f(start[1]), f(start[2]), f(1.0f)};
    // If no shot appears, neither a missile nor the cooldown is spent, and a held button tries
    // again next tick.
    if (spawn_shot_of_class(ctx, kFleetHeroShipMissileClass, 1.66666663f, row, from, aimed ? 1 : 0,
                            aimed ? uint64_t(target) : 0, ctx.table[row].rotation, life) != 1)
        return;
    push_moby_event(ctx, 2, 0, row);
    // Cannot wrap below zero, because an empty rack returned early above.
    s.bytes[kShipMissiles] = static_cast<uint8_t>(s.bytes[kShipMissiles] - 1);
    hf_set_i(ctx, row, hf_pv::kMissileCooldown, 30);
}

// Step 13: a laser every 4 ticks, from joints 3 and 4 in turn.
void hf_laser(ServicesContext& ctx, uint64_t row, const HfV3& aim) {
    if (hf_cooling(ctx, row, hf_pv::kLaserCooldown)) return;
    if ((ctx.hero.input.pad.raw & (hf_pad::kSquare | hf_pad::kL1)) == 0) return;
    push_moby_event(ctx, 3, 0, row);
    const uint8_t select = at(ctx.table[row].pvars, hf_pv::kMuzzle);
    const HfV3 muzzle = hv::add(hf_joint(ctx, row, (select & 1) != 0 ? 4 : 3), hv::scale(hv::unit(aim), 2.2f));
    const Ps2Vec dir{f(aim[0]), f(aim[1]), f(aim[2]), f(0.0f)};
    spawn_laser_1009(ctx, 200.0f, -1.0f, row, dir, {f(muzzle[0]), f(muzzle[1]), f(muzzle[2]), f(0.0f)});
    hf_set_i(ctx, row, hf_pv::kLaserCooldown, 4);
    // Flips bit 0 alone and keeps the rest of the byte; the next shot leaves from the other joint.
    pvar_write_u8(ctx.table, row, hf_pv::kMuzzle, static_cast<uint8_t>(select ^ 1));
}

}  // namespace

// The order matters. Speed comes first because steering looks ahead with it; steering and the pull
// settle the angles before the velocity is built; the camera follows the moved ship; and the aim
// is taken from the camera's new angles.
void fleet_hero_ship_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~uint16_t{0x100});
    const float speed = hf_speed(ctx, row);
    // hf_speed has already counted this tick, so from a count of 0 the first five ticks ignore the
    // stick and the sixth steers.
    if (std::bit_cast<int16_t>(pvar_read_u16(t, row, hf_pv::kSinceBoarding)) >= 6) hf_steer(ctx, row, speed);
    hf_centre(ctx, row);
    const float pitch = hf_f(ctx, row, hf_pv::kPitch), yaw = hf_f(ctx, row, hf_pv::kYaw);
    const float cp = host::cos_f32(pitch);
    // Pitch 30 degrees down at yaw 0 and speed 0.4 gives about (0.35, 0, -0.2).
    const HfV3 v{speed * (cp * host::cos_f32(yaw)), speed * (cp * host::sin_f32(yaw)), speed * -host::sin_f32(pitch)};
    const HfV3 u = hv::unit(v);
    pvar_write_vec4(t, row, hf_pv::kDirection, {f(u[0]), f(u[1]), f(u[2]), f(0.0f)});
    // Any other scene state holds the ship in place while the camera, collision and weapons still
    // run.
    if (t[row].scene_state == 0) {
        const HfV3 p = hv::add(hv::point(t[row].position), v);
        t[row].position.x = f(p[0]);
        t[row].position.y = f(p[1]);
        t[row].position.z = f(p[2]);
    }
    // 0 at cruise, 0.5 at speed 0.45 and 1 at the boost cap. Slower speeds are held at 0, so
    // take-off does not pull the camera in.
    const float excess = (speed - 0.400000036f) / 0.099999994f;
    const float boost = excess >= 0.0f ? excess : 0.0f;
    hf_set_f(ctx, row, hf_pv::kBoost, boost);
    hf_camera(ctx, row, boost);
    const float sx = hf_f(ctx, row, hf_pv::kYawInput), sy = hf_f(ctx, row, hf_pv::kPitchInput);
    const float roll = hf_f(ctx, row, hf_pv::kRoll);
    // The input's extra tilt goes to the model only. Written back to the stored angles, it would
    // build up tick after tick.
    t[row].rotation.x = f(wrap_angle(0.5f * sx + roll));
    t[row].rotation.y = f(wrap_angle(hf_f(ctx, row, hf_pv::kPitch) - 0.5f * sy));
    t[row].rotation.z = f(wrap_angle(hf_f(ctx, row, hf_pv::kYaw)));
    hf_collide(ctx, row, v);
    // Queues the HUD hook for this ship only if its record is found; its id fills the upper 16
    // bits of the call word, the kind the lower.
    if (const std::optional<uint16_t> hud = unit_record_at(17, kFleetHeroShipHudAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*hud} << 16 | deferred_kind::kFrameHook, row));
    hf_missile(ctx, row);
    const float a = wrap_angle(hf_f(ctx, row, hf_pv::kCameraYaw) + sx / -7.0f);
    // The 0.1 nearly cancels the camera's downward tilt of 0.098, so in steady flight the aim lies
    // close to the ship's own pitch.
    const float b = wrap_angle(hf_f(ctx, row, hf_pv::kCameraPitch) + sy / -7.0f - 0.1f);
    const float cb = host::cos_f32(b);
    const HfV3 aim = hv::add(hf_aim_base(ctx, row),
                             hv::scale(HfV3{cb * host::cos_f32(a), cb * host::sin_f32(a), -host::sin_f32(b)},
                                       6.66666651f));
    hf_laser(ctx, row, aim);
    HudPoint hud;
    world_to_hud_point(hud, ctx, hv::add(hv::point(t[row].position), hv::scale(hv::unit(aim), 23.0f)), 0);
    // While the point is not visible, the last aim position on screen is kept.
    if (hud.visible != 0) {
        hf_set_i(ctx, row, hf_pv::kAimX, hud.x);
        hf_set_i(ctx, row, hf_pv::kAimY, hud.y);
    }
}

}  // namespace qz::game
