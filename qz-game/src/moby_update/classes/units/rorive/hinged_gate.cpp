// The level-5 hinged gate (see hinged_gate.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/hinged_gate.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace hgp = hinged_gate_pvar;
namespace hgs = hinged_gate_state;
using host_words::f;
using host_words::h;

// Drives a gate that swings on one joint and slides along one axis, a step per tick, once the moby
// it watches gives a signal. A gate waiting closed swings to angle 0, slides out and is done; one
// waiting open slides home, swings up to 34 degrees and is done. The state byte picks the step,
// while home, angle and speeds lie in the pvar block, so setup has to run before the other states.
// The gate's scene_state remembers whether the swing has already bounced.
constexpr float kHingedGateOpenAngle = 0.5934119f;  // 34 degrees
// Twice the open angle, so past the stop: the swing runs beyond 34 degrees and is clamped there.
// The swing the other way aims at -34 degrees for the same reason.
constexpr float kHingedGateUpTarget = 1.1868238f;
constexpr float kHingedGateSwingRate = 0.00116355f;
constexpr float kHingedGateSwingTop = 0.20943953f;  // 12 degrees a tick
constexpr float kHingedGateSlideAccel = 0.00166667f;
constexpr float kHingedGateSlideBrake = 0.00333333f;
constexpr float kHingedGateSlideTop = 0.16666667f;
constexpr float kHingedGateSlideOut = 1.9f;
constexpr float kHingedGateArrived = 0.0001f;
constexpr float kHingedGateBounce = -0.33f;
constexpr float kHingedGatePi = 3.1415927f;

float hinged_gate_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void hinged_gate_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

// The listened-to moby's signal byte; none for a row outside the table.
bool hinged_gate_signal(const MobyArray& t, uint64_t slot, uint8_t& signal) {
    // The word is read as signed, so -1 means no moby is watched. On a false return the signal is
    // left untouched.
    const int32_t row = wrapping_cast<int32_t>(pvar_read_u32(t, slot, hgp::kWatched));
    if (row < 0 || static_cast<uint64_t>(row) >= t.size()) return false;
    signal = t[static_cast<uint64_t>(row)].scene_state;
    return true;
}

// The second row of the world matrix: the slide axis.
std::array<float, 3> hinged_gate_axis(const MobyRecord& m) { return {h(m.matrix[4]), h(m.matrix[5]), h(m.matrix[6])}; }

void hinged_gate_setup(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const bool flipped = pvar_read_u32(t, slot, hgp::kFlipped) != 0;
    if (flipped) {
        // The half turn and the lift of 4.0 come before home is recorded, so a flipped gate slides
        // back to the lifted place.
        t[slot].rotation.x = f(kHingedGatePi);
        t[slot].position.z = f(h(t[slot].position.z) + 4.0f);
    }
    // A copy, taken before the starts-open branch moves the gate; otherwise the shifted place
    // would become home.
    const Ps2Vec home = t[slot].position;
    pvar_write_f32(t, slot, hgp::kHome, home.x);
    pvar_write_f32(t, slot, hgp::kHome + 4, home.y);
    pvar_write_f32(t, slot, hgp::kHome + 8, home.z);
    pvar_write_f32(t, slot, hgp::kHome + 12, home.w);
    joint_manip_install(ctx, slot, 0, slot, hgp::kHinge);
    if (pvar_read_u32(t, slot, hgp::kStartsOpen) != 0) {
        hinged_gate_set_f32(t, slot, hgp::kAngle, 0.0f);
        t[slot].state = hgs::kOpenWaiting;
        // An open gate starts 2.0 from home along its slide axis, with the sign reversed when
        // flipped. With an axis of (0, 1, 0) and home at y = 10 it starts at y = 8, or at 12 when
        // flipped.
        const float k = flipped ? 2.0f : -2.0f;
        const std::array<float, 3> a = hinged_gate_axis(t[slot]);
        Ps2Vec& p = t[slot].position;
        p.x = f(h(p.x) + k * a[0]);
        p.y = f(h(p.y) + k * a[1]);
        p.z = f(h(p.z) + k * a[2]);
    } else {
        t[slot].state = hgs::kClosedWaiting;
        // The angle goes both into the block, where the swing picks it up, and onto the joint, so
        // that the gate stands at 34 degrees from the first tick.
        hinged_gate_set_f32(t, slot, hgp::kAngle, kHingedGateOpenAngle);
        moby_set_joint_axis_rotation(ctx, slot, slot, hgp::kHinge, kHingedGateOpenAngle, 0);
    }
    // Taken over once, at setup; later changes to the hero's colour do not reach the gate.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[slot].render_word = t[ctx.hero_slot].render_word;
        t[slot].colour = t[ctx.hero_slot].colour;
    }
}

void hinged_gate_wait(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    uint8_t signal = 0;
    if (!hinged_gate_signal(t, slot, signal) || signal == 0) return;
    if (t[slot].state == hgs::kOpenWaiting) {
        // A signal of 2 keeps an open gate waiting, whereas a closed gate starts on any nonzero
        // signal.
        if (signal != 2) t[slot].state = hgs::kSlidingHome;
        return;
    }
    // The state changes in the same call, so the event goes out once.
    push_moby_event(ctx, 0, 0, slot);
    t[slot].state = hgs::kSwingingShut;
}

void hinged_gate_slide(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const bool home_bound = t[slot].state == hgs::kSlidingHome;
    std::array<float, 4> target = {hinged_gate_f32(t, slot, hgp::kHome), hinged_gate_f32(t, slot, hgp::kHome + 4),
                                   hinged_gate_f32(t, slot, hgp::kHome + 8), hinged_gate_f32(t, slot, hgp::kHome + 12)};
    if (!home_bound) {
        const std::array<float, 3> a = hinged_gate_axis(t[slot]);
        // The target is worked out from home each tick, not from the moving position, so it does
        // not drift while the gate slides.
        for (size_t i = 0; i < 3; ++i) target[i] = target[i] - kHingedGateSlideOut * a[i];
    }
    Ps2Vec& p = t[slot].position;
    const float dx = target[0] - h(p.x), dy = target[1] - h(p.y), dz = target[2] - h(p.z);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    float speed = hinged_gate_f32(t, slot, hgp::kSlideSpeed);
    float from = 0.0f;
    // The slide is reduced to one dimension, from 0 to the remaining distance d. Only the
    // resulting speed is used, and it is kept in the block for the next tick.
    seek_with_braking(d, kHingedGateSlideAccel, kHingedGateSlideBrake, kHingedGateSlideTop, from, speed);
    hinged_gate_set_f32(t, slot, hgp::kSlideSpeed, speed);
    // A gate already on its target would divide by zero. Otherwise the speed is shared out along
    // the way left: at d = 2 and speed 0.1, k is 0.05 and the gate moves 0.1 in all.
    if (d != 0.0f) {
        const float k = speed / d;
        p.x = f(h(p.x) + dx * k);
        p.y = f(h(p.y) + dy * k);
        p.z = f(h(p.z) + dz * k);
    }
    p.w = f(target[3]);
    const float ex = target[0] - h(p.x), ey = target[1] - h(p.y), ez = target[2] - h(p.z);
    // The distance is measured again after the move, so arrival changes the state in the same
    // tick. Because the test is negated, a distance that is not a number counts as not arrived.
    if (!(host::sqrt_f32(ex * ex + ey * ey + ez * ez) <= kHingedGateArrived)) return;
    if (home_bound) {
        t[slot].state = hgs::kSwingingUp;
    } else {
        push_moby_event(ctx, 1, 0, slot);
        t[slot].state = hgs::kDone;
    }
}

void hinged_gate_swing(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const bool up = t[slot].state == hgs::kSwingingUp;
    float angle = hinged_gate_f32(t, slot, hgp::kAngle);
    float speed = hinged_gate_f32(t, slot, hgp::kAngleSpeed);
    angle_seek_accel(up ? kHingedGateUpTarget : -kHingedGateOpenAngle, kHingedGateSwingRate, kHingedGateSwingRate,
                     kHingedGateSwingTop, angle, speed);
    // The angle is kept within 0 to 34 degrees, and passing either end counts as hitting a stop.
    if (angle < 0.0f || angle > kHingedGateOpenAngle) {
        angle = angle < 0.0f ? 0.0f : kHingedGateOpenAngle;
        if (t[slot].scene_state != 0) {
            // From the second hit on, the swing ends, but only at the stop it was heading for. The
            // exact comparison holds because angle was just set from these same constants.
            if (angle == (up ? kHingedGateOpenAngle : 0.0f)) t[slot].state = up ? hgs::kDone : hgs::kSlidingOut;
        } else {
            // The first hit bounces: a closing speed of -0.09 becomes about +0.03, so the gate
            // lifts off and falls back. The byte set here is also the one hinged_gate_signal
            // reads, so a gate watching this one gets its signal at the bounce.
            t[slot].scene_state = 1;
            speed = speed * kHingedGateBounce;
        }
    }
    hinged_gate_set_f32(t, slot, hgp::kAngle, angle);
    hinged_gate_set_f32(t, slot, hgp::kAngleSpeed, speed);
    moby_set_joint_axis_rotation(ctx, slot, slot, hgp::kHinge, angle, 0);
}

}  // namespace

void rorive_hinged_gate_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // A block too short for the gate's fields leaves it idle.
    if (t[slot].pvars.size() < hgp::kBlock) return;
    // One step runs per tick; a state set by a step is acted on in the next tick.
    switch (t[slot].state) {
        case hgs::kSetup: hinged_gate_setup(ctx, slot); break;
        case hgs::kClosedWaiting:
        case hgs::kOpenWaiting: hinged_gate_wait(ctx, slot); break;
        case hgs::kSlidingOut:
        case hgs::kSlidingHome: hinged_gate_slide(ctx, slot); break;
        case hgs::kSwingingUp:
        case hgs::kSwingingShut: hinged_gate_swing(ctx, slot); break;
        // A finished gate ends up here and stays as it is.
        default: break;
    }
}

}  // namespace qz::game
