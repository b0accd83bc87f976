// The two lifts of level 13 (see lift.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zlp = zidedi_lift_pvar;
namespace zls = zidedi_lift_state;
using host_words::f;
using host_words::h;

// One degree in radians, so kZlQuarter below is a quarter turn and kZlGlowStep is 6 degrees: the
// resting glow repeats every 60 ticks.
constexpr float kZlDegree = 0.0174532924f;
constexpr float kZlQuarter = 90.0f * kZlDegree;
constexpr float kZlGlowStep = 0.104719765f;
// Boarding takes the hero within 0.5 of the lift's middle, while re-arming the plain lift takes
// more than 1.1. The gap between the two keeps a rider who shifts about on arrival from being
// carried straight back.
constexpr float kZlBoardReach = 0.5f;
constexpr float kZlArmReach = 1.1f;
// An empty lift is called when the hero is more than 5 and less than 32 away across the ground and
// the floor under him is within 2 of the other end's height.
constexpr float kZlCallNear = 5.0f, kZlCallFar = 32.0f, kZlCallFloor = 2.0f;
constexpr float kZlCallSpeed = 0.083333336f;
constexpr float kZlBlendRate = 0.0011111112f, kZlBlendTop = 0.06666667f;
constexpr float kZlTravelRate = 0.0022222225f, kZlTravelTop = 0.6666667f;
constexpr float kZlLargest = 3.4028235e38f;
// Red is the lowest byte, so this is red 0x20, green 0x80, blue 0x20: the lift turns green at
// boarding.
constexpr uint32_t kZlBoardedTint = 0x80208020u;
constexpr uint32_t kZlViewLock = 114;
constexpr int32_t kZlViewLockFrames = 70;
// The ride mode once the blend is over. It is below 2, so zl_toward_b then takes the direction
// from the state instead.
constexpr uint8_t kZlRiding = 1;

float zl_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void zl_put(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
int32_t zl_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void zl_put_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

// A packed colour word (red in the lowest byte) as the moby's four bytes.
void zl_tint(MobyRecord& m, uint32_t w) {
    m.colour = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                static_cast<uint8_t>(w >> 24)};
}

float zl_flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// A word with every exponent bit set reads as the largest finite float of
// its sign.
float zl_finite(Ps2Float v) {
    if ((v.bits & 0x7f800000u) == 0x7f800000u) return (v.bits & 0x80000000u) != 0 ? -kZlLargest : kZlLargest;
    return h(v);
}

bool zl_standing(const ServicesContext& ctx, uint64_t row) {
    return ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == row && ctx.hero.ground_hold == 0;
}

// Travelling toward B, or about to: the camera sits on the -90 degree side.
bool zl_toward_b(const MobyRecord& m) {
    // The blend-in state is 1, odd as well, but has to be left out: during it the direction is
    // held in the ride mode (2 or 3). Later the mode is 1 and a state of 3, 5 or 7 means the B
    // side.
    const auto odd_above_1 = [](uint8_t v) { return v > 1 && (v & 1) != 0; };
    return odd_above_1(m.scene_state) || odd_above_1(m.state);
}

float zl_angle_to_focus(const HeroRecord& hero, float x, float y) {
    const float dx = h(hero.look_point.x) - x, dy = h(hero.look_point.y) - y;
    // With the focus right above the point there is no direction, and the angle is taken as 0.
    return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
}

ZidediLiftCamera zl_camera(const ServicesContext& ctx, uint64_t row, bool tilt) {
    return tilt ? zidedi_tilt_lift_camera_point(ctx.table, ctx.hero, row)
                : zidedi_lift_camera_point(ctx.table, ctx.hero, row);
}

// The camera's kind-1 request: {1, point}, {1, three angles}.
void zl_camera_request(ServicesContext& ctx, float x, float y, float z, float a, float b, float c) {
    std::array<uint8_t, 16> first{}, second{};
    const uint32_t p[4] = {1u, f(x).bits, f(y).bits, f(z).bits};
    const uint32_t r[4] = {1u, f(a).bits, f(b).bits, f(c).bits};
    std::memcpy(first.data(), p, sizeof(p));
    std::memcpy(second.data(), r, sizeof(r));
    scene_request_1(ctx, first, second);
}

// States 4 and 5.
void zl_rest(ServicesContext& ctx, uint64_t row, bool tilt) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const bool at_a = m.state == zls::kAtA;
    const float phase = wrap_angle(zl_f32(t, row, zlp::kGlow) + kZlGlowStep);
    zl_put(t, row, zlp::kGlow, phase);
    // The sine is cut so that the lift flashes briefly instead of pulsing evenly: up to a sine of
    // 0.8125 the level stays at 32, and it climbs to 128 at the peak. The same level goes into
    // red, green and blue, so 128 gives the word 0x80808080.
    const int32_t level = std::clamp(saturating_cast<int32_t>((host::sin_f32(phase) * 4.0f - 3.0f) * 128.0f), 32, 128);
    zl_tint(m, wrapping_cast<uint32_t>(level) * 0x10101u + 0x80000000u);

    const bool standing = zl_standing(ctx, row);
    const float d = zl_flat_distance(ctx.hero.position, m.position);
    // The tilt lift must skip this write: its base roll lies at the same offset, 124, and setting
    // the byte would change the roll.
    if (!tilt && (!standing || d > kZlArmReach)) qz::at(m.pvars, zlp::kArmed) = 1;
    const bool armed = tilt || qz::at(m.pvars, zlp::kArmed) != 0;
    if (standing && d < kZlBoardReach && armed) {
        zl_tint(m, kZlBoardedTint);
        // The travel state is parked in the ride mode while the state is kBlendIn; zl_blend_in
        // moves it over when the camera has arrived.
        m.scene_state = at_a ? zls::kToB : zls::kToA;
        m.state = zls::kBlendIn;
        hero_snapshot_set_slot0(ctx, kZlViewLock, 1);
        const Ps2Vec& p = ctx.hero.position;
        scene_request_0(ctx, {p.x, p.y, p.z}, ctx.hero.view_angles, 1, 0, 0);
        zl_put(t, row, zlp::kBlend, 0.0f);
        return;
    }
    // The height of the end where the lift is not. At A a hero standing near height B calls it,
    // and the other way round.
    const float other = zl_f32(t, row, at_a ? zlp::kHeightB : zlp::kHeightA);
    if (kZlCallNear < d && d < kZlCallFar && std::fabs(zl_finite(ctx.hero.ground_height) - other) < kZlCallFloor) {
        // Mode 0 marks a trip without a rider, which skips the blend, the side camera and the
        // camera release at the end.
        m.scene_state = 0;
        m.state = at_a ? zls::kToB : zls::kToA;
        // The starting speed is signed for A lying above B: leaving A it is negative, so the lift
        // sets off downward.
        zl_put(t, row, zlp::kSpeed, at_a ? -kZlCallSpeed : kZlCallSpeed);
    }
}

// State 1: the camera blends from the hero's view to the side camera.
void zl_blend_in(ServicesContext& ctx, uint64_t row, bool tilt) {
    MobyArray& t = ctx.table;
    const float old = zl_f32(t, row, zlp::kBlend);
    float value = old, speed = zl_f32(t, row, zlp::kBlendSpeed);
    seek_with_braking(1.0f, kZlBlendRate, kZlBlendRate, kZlBlendTop, value, speed);
    zl_put(t, row, zlp::kBlend, value);
    zl_put(t, row, zlp::kBlendSpeed, speed);
    MobyRecord& m = t[row];
    if (value < 1.0f) {
        const ZidediLiftCamera c = zl_camera(ctx, row, tilt);
        // The share of last tick's remaining gap that is still open. A blend going from 0.5 to 0.6
        // gives 0.4 / 0.5 = 0.8, so the request lies at 0.8 of the way from the side camera to the
        // hero's values. Boarding resets the blend to 0 and the state is left at 1, which keeps
        // the divisor above 0.
        const float k = (1.0f - value) / (1.0f - old);
        const HeroRecord& hero = ctx.hero;
        // The difference is wrapped before it is scaled so that the view turns the short way: a
        // gap of 350 degrees is treated as -10.
        const float a1 = wrap_angle(c.e + wrap_angle(h(hero.view_angles[1]) - c.e) * k);
        const float a2 = wrap_angle(c.angle + wrap_angle(h(hero.view_angles[2]) - c.angle) * k);
        zl_camera_request(ctx, c.x + (h(hero.position.x) - c.x) * k, c.y + (h(hero.position.y) - c.y) * k,
                          c.z + (h(hero.position.z) - c.z) * k, c.d, a1, a2);
        return;
    }
    // The order matters: the travel state has to be read out of the ride mode before the mode
    // becomes kZlRiding, or the lift would stay in state 1 and lose its direction.
    m.state = m.scene_state;
    m.scene_state = kZlRiding;
}

void zl_travel_sound(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = zl_i32(ctx.table, row, zlp::kVoice);
    // With a sound system the stored voice counts only while this lift still owns it, so a sound
    // that ended or lost its voice is started again on the next travel tick. Without one, any
    // number but -1 counts as playing.
    const bool plays = ctx.sound != nullptr
                           ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))
                           : voice != -1;
    if (plays) return;
    zl_put_i32(ctx.table, row, zlp::kVoice, push_moby_event(ctx, 0, 4, row));
}

void zl_stop_sound(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = zl_i32(ctx.table, row, zlp::kVoice);
    if (ctx.sound != nullptr) {
        // A voice that this lift no longer owns is left alone, as it may be playing for something
        // else by now.
        if (!ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))) return;
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    }
    zl_put_i32(ctx.table, row, zlp::kVoice, -1);
}

// States 2 and 3.
void zl_travel(ServicesContext& ctx, uint64_t row, bool tilt) {
    MobyArray& t = ctx.table;
    zl_travel_sound(ctx, row);
    if (t[row].scene_state != 0) {
        const ZidediLiftCamera c = zl_camera(ctx, row, tilt);
        zl_camera_request(ctx, c.x, c.y, c.z, c.d, c.e, c.angle);
    }
    MobyRecord& m = t[row];
    const bool to_a = m.state == zls::kToA;
    const float target = zl_f32(t, row, to_a ? zlp::kHeightA : zlp::kHeightB);
    float z = h(m.position.z), speed = zl_f32(t, row, zlp::kSpeed);
    seek_with_braking(target, kZlTravelRate, kZlTravelRate, kZlTravelTop, z, speed);
    m.position.z = f(z);
    zl_put(t, row, zlp::kSpeed, speed);
    // Arrival is an exact comparison, so it depends on seek_with_braking putting z on the target
    // itself and not just close to it.
    if (z != target) return;
    m.state = to_a ? zls::kArrivedA : zls::kArrivedB;
    if (tilt)
        zl_put_i32(t, row, zlp::kViewLock, formats::ps2_scale_frames(ctx.game.frame_time_factor, kZlViewLockFrames));
    // A called lift took no camera, so it has none to give back.
    if (m.scene_state == 0) return;
    scene_request_5(ctx, tilt ? 2 : 1);
    // The plain lift clears the slot set at boarding here, at once; the tilt lift leaves that to
    // the countdown in zl_arrived.
    if (!tilt) hero_snapshot_set_slot0(ctx, 0, 0);
}

// States 6 and 7.
void zl_arrived(ServicesContext& ctx, uint64_t row, bool tilt) {
    MobyArray& t = ctx.table;
    if (tilt) {
        const int32_t left = zl_i32(t, row, zlp::kViewLock);
        if (left != 0) {
            zl_put_i32(t, row, zlp::kViewLock, wrapping_sub(left, 1));
            // The slot is cleared on the tick the count goes from 1 to 0, so once per countdown; a
            // count already at 0 does nothing.
            if (left == 1) hero_snapshot_set_slot0(ctx, 0, 0);
        }
    }
    zl_stop_sound(ctx, row);
    MobyRecord& m = t[row];
    const uint8_t rest = m.state == zls::kArrivedA ? zls::kAtA : zls::kAtB;
    if (tilt) {
        if (ctx.hero.ground_hit_kind == 1 && ctx.hero.ground_hit_moby == row) return;
    } else {
        // The lift does not return to rest while the rider still stands within 0.5 of its middle,
        // where zl_rest could board him again.
        if (zl_standing(ctx, row) && zl_flat_distance(ctx.hero.position, m.position) <= kZlBoardReach) return;
        // Disarmed on the way to rest: a rider who steps back to the middle is not taken until
        // zl_rest has seen him off the lift or more than 1.1 away.
        qz::at(m.pvars, zlp::kArmed) = 0;
    }
    m.state = rest;
}

void zl_update(ServicesContext& ctx, uint64_t row, bool tilt) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < (tilt ? zlp::kTiltBlock : zlp::kBlock)) return;
    // Both are taken before the roll and the travel change them, since the motion record at the
    // end needs this tick's displacement and the old and new rotation.
    const Ps2Vec before = t[row].position;
    const Ps2Vec turn = t[row].rotation;
    if (tilt) {
        MobyRecord& m = t[row];
        // Worked out from the height before this tick's travel, so the roll trails the height by
        // one tick.
        m.rotation.y = f(zidedi_tilt_lift_roll(zl_f32(t, row, zlp::kBaseRoll), h(m.position.z),
                                              zl_f32(t, row, zlp::kHeightA), zl_f32(t, row, zlp::kHeightB)));
    }
    switch (t[row].state) {
        case zls::kStart:
            zl_put(t, row, zlp::kGlow, h(ps2_rand_angle(ctx.seed)));
            zl_put_i32(t, row, zlp::kVoice, -1);
            // The tilt lift is taken to be placed at A. The plain lift first travels to B from
            // wherever it was placed.
            t[row].state = tilt ? zls::kAtA : zls::kToB;
            break;
        case zls::kBlendIn: zl_blend_in(ctx, row, tilt); break;
        case zls::kToA:
        case zls::kToB: zl_travel(ctx, row, tilt); break;
        case zls::kAtA:
        case zls::kAtB: zl_rest(ctx, row, tilt); break;
        case zls::kArrivedA:
        case zls::kArrivedB: zl_arrived(ctx, row, tilt); break;
        default: break;
    }
    const MobyRecord& m = t[row];
    const Ps2Vec& p = m.position;
    trigger_record_store(t[row].pvars, zlp::kMotion,
                         {f(h(p.x) - h(before.x)), f(h(p.y) - h(before.y)), f(h(p.z) - h(before.z)),
                          f(h(p.w) - h(before.w))},
                         {turn.x, turn.y, turn.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace

float zidedi_tilt_lift_roll(float base_degrees, float z, float a, float b) {
    // Equal heights would divide 0 by 0; the lift then counts as at A.
    const float span = a - b;
    // The fraction is 1 at A, which leaves the base roll, and 0 at B, which adds half a turn. With
    // A = 10, B = 0 and z = 5 it is 0.5 and adds a quarter turn. Equal heights give 0, the same
    // roll as at B.
    const float fraction = span == 0.0f ? 0.0f : (z - b) / span;
    return wrap_angle(base_degrees * kZlDegree + (1.0f - fraction) * creature_pi());
}

ZidediLiftCamera zidedi_tilt_lift_camera_point(const MobyArray& table, const HeroRecord& hero, uint64_t row) {
    const MobyRecord& m = table[row];
    const bool toward_b = zl_toward_b(m);
    const float side = toward_b ? -kZlQuarter : kZlQuarter;
    const float roll = h(m.rotation.y);
    const float s = 2.25f * host::sin_f32(side), c = 2.25f * host::cos_f32(side);
    const auto lane = [&](size_t i) {
        // Offsets along the platform's own axes: the cosine of a quarter turn is practically 0, so
        // the point lies 2.25 to one side along the second matrix row and 1.5 along the third. It
        // therefore swings round with the platform as that rolls.
        return h(qz::at(m.matrix, i)) * c + h(qz::at(m.matrix, 4 + i)) * s + h(qz::at(m.matrix, 8 + i)) * 1.5f;
    };
    ZidediLiftCamera out;
    out.x = h(m.position.x) + lane(0);
    out.y = h(m.position.y) + lane(1);
    out.z = h(m.position.z) + lane(2);
    out.d = toward_b ? roll : -roll;
    out.angle = zl_angle_to_focus(hero, out.x, out.y);
    return out;
}

ZidediLiftCamera zidedi_lift_camera_point(const MobyArray& table, const HeroRecord& hero, uint64_t row) {
    const MobyRecord& m = table[row];
    // A quarter turn to either side of the lift's heading, picked by the direction of travel.
    const float heading = wrap_angle(h(m.rotation.z) + (zl_toward_b(m) ? -kZlQuarter : kZlQuarter));
    const bool small = m.class_id == kZidediLiftClass;
    const float r = small ? 2.0f : 2.5f;
    ZidediLiftCamera out;
    out.x = h(m.position.x) + host::cos_f32(heading) * r;
    out.y = h(m.position.y) + host::sin_f32(heading) * r;
    out.z = h(m.position.z) + (small ? 1.2f : 1.5f);
    out.angle = zl_angle_to_focus(hero, out.x, out.y);
    return out;
}

void zidedi_tilt_lift_update(ServicesContext& ctx, uint64_t row) { zl_update(ctx, row, true); }

void zidedi_lift_update(ServicesContext& ctx, uint64_t row) { zl_update(ctx, row, false); }

}  // namespace qz::game
