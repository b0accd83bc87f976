/*
 * Runs three kinds of moby one tick at a time: a runner that flies a table path, a pad that rises
 * and settles, and two trigger boxes that differ only in colours and size. Each update leaves a
 * moby alone if its block is shorter than expected, then acts on the moby's state byte. What must
 * last between ticks, such as the path parameter, countdowns and speed, lives in the block. The
 * runner goes through start, wait, run and rest, then back to wait; a box alternates between armed
 * and resting. The hero's position or state drives the changes, and sounds and signals leave as
 * moby events.
 */
#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/path/path_sample.hpp"

namespace qz::game {

namespace {

namespace vpr_p = vazida_path_runner_pvar;
namespace vbp_p = vazida_bounce_pad_pvar;
namespace vtb_p = vazida_trigger_box_pvar;
namespace vmv_h = creature_host;

constexpr uint32_t kRunnerHighJump = 15;
constexpr float kRunnerTick = 0.016666668f;
constexpr float kRunnerWarnReach = 7.0f;
constexpr float kRunnerViewFar = 64.0f;
constexpr float kRunnerStartRadius = 3.0f;
constexpr int32_t kRunnerNoVoice = -1;
constexpr float kPadLift = 3.0f;
constexpr float kPadRate = 0.002777778f;
constexpr float kPadTop = 0.16666667f;
constexpr int32_t kBoxPulseFrames = 30;
constexpr int32_t kBoxRestFrames = 600;
constexpr float kBoxPulseTurn = 6.28318f;
constexpr float kBoxPulseHalf = 3.14159f;
constexpr float kBoxReach = 16.0f;

// The limits are offsets from the moby's position along its own three matrix rows, so the box
// moves and turns with it. The two colours are the ends of the pulse.
struct VmvBox {
    uint32_t colour_a;
    uint32_t colour_b;
    std::array<float, 3> low;
    std::array<float, 3> high;
};

constexpr VmvBox kBox1441{0x80202020u, 0x80808080u, {-3.0f, -1.0f, -1.0f}, {3.0f, 1.0f, 8.0f}};
// The colours are swapped against the other box, so on the same frame the two pulse in opposite
// phase.
constexpr VmvBox kBox1439{0x80808080u, 0x80202020u, {-4.0f, -1.0f, -1.0f}, {4.0f, 1.0f, 9.0f}};

// Whether the hero is within reach and strictly inside the box, measured
// along the moby's three rows.
bool vmv_hero_inside(const ServicesContext& ctx, uint64_t slot, const VmvBox& box) {
    const MobyRecord& m = ctx.table[slot];
    const Ps2Vec& hero = ctx.hero.position;
    const vmv_h::V3 d{vmv_h::f(hero.x) - vmv_h::f(m.position.x), vmv_h::f(hero.y) - vmv_h::f(m.position.y),
                      vmv_h::f(hero.z) - vmv_h::f(m.position.z)};
    // With rows of unit length the farthest corner of the larger box is about 9.9 away, the root
    // of 16 + 1 + 81, so this reach does not cut into either box. The negated comparison also
    // turns a NaN distance into a miss.
    if (!(host::sqrt_f32(vmv_h::dot3(d, d)) < kBoxReach)) return false;
    for (size_t axis = 0; axis < 3; ++axis) {
        const vmv_h::V3 row{vmv_h::f(m.matrix[axis * 4]), vmv_h::f(m.matrix[axis * 4 + 1]),
                            vmv_h::f(m.matrix[axis * 4 + 2])};
        const float along = vmv_h::dot3(d, row);
        // A hero exactly on a face counts as outside. The offset is not divided by the row's
        // length, so a row longer than one narrows the box in world units.
        if (!(along > box.low[axis] && along < box.high[axis])) return false;
    }
    return true;
}

void vmv_trigger_box(ServicesContext& ctx, uint64_t slot, const VmvBox& box) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vtb_p::kBlock) return;
    MobyRecord& m = t[slot];
    // The floor of 1 keeps the remainder and the division below from dividing by zero when scaling
    // shrinks the period.
    const int32_t n = std::max(formats::ps2_scale_frames(ctx.game.frame_time_factor, kBoxPulseFrames), 1);
    const uint32_t frame = static_cast<uint32_t>(ctx.frame & 0xFFFFFFFFu);
    const float turn = static_cast<float>(frame % static_cast<uint32_t>(n)) / static_cast<float>(n);
    // The blend weight swings between 0 and 1. With n = 20, remainder 0 gives about 0.5, remainder
    // 5 gives sin(-pi/2) = -1 and weight 0, and remainder 15 gives weight 1.
    const float pulse = host::sin_f32(turn * kBoxPulseTurn - kBoxPulseHalf);
    m.colour_override = rgba_lerp_ps2(vmv_h::w(pulse * 0.5f + 0.5f), box.colour_a, box.colour_b);
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
    }
    // A separate test rather than an else, so a box just out of state 0 already looks for the hero
    // on its first tick.
    if (m.state == 1) {
        if (!vmv_hero_inside(ctx, slot, box)) return;
        pvar_write_u32(t, slot, vtb_p::kCountdown, wrapping_cast<uint32_t>(vmv_h::scaled_frames(ctx, kBoxRestFrames)));
        m.scene_state = 1;
        m.state = 2;
        push_moby_event(ctx, 1, 0, slot);
    } else if (m.state == 2) {
        // A countdown of 3 rests for three ticks: 3 to 2, 2 to 1, then 1 closes it. The hero test
        // resumes on the following tick, so a hero still inside sets the box off again.
        const uint32_t left = pvar_read_u32(t, slot, vtb_p::kCountdown);
        if (left >= 2) {
            pvar_write_u32(t, slot, vtb_p::kCountdown, left - 1);
            return;
        }
        pvar_write_u32(t, slot, vtb_p::kCountdown, 0);
        m.state = 1;
        m.scene_state = 0;
    }
}

// The runner's path: a path of the table with at least two points.
const PathPoints* vpr_path(const ServicesContext& ctx, uint64_t slot) {
    // The index comes from the block, so it is checked at both ends before use. A path of one
    // point has no segment to fly and is treated as missing.
    const int32_t p = vmv_h::pvar_i32(ctx.table, slot, vpr_p::kPath);
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    const PathPoints& points = qz::at(ctx.game.path_table, static_cast<uint64_t>(p));
    return points.size() < 2 ? nullptr : &points;
}

// The runner placed on its path at the parameter.
void vpr_place(ServicesContext& ctx, uint64_t slot, const PathPoints& path, float parameter) {
    const PathSample s = path_sample(path, path.size(), false, parameter, true);
    MobyRecord& m = ctx.table[slot];
    m.position = {vmv_h::w(s.position[0]), vmv_h::w(s.position[1]), vmv_h::w(s.position[2]),
                  vmv_h::w(s.position[3])};
    m.rotation = {vmv_h::w(s.orientation[0]), vmv_h::w(s.orientation[1]), vmv_h::w(s.orientation[2]),
                  vmv_h::w(s.orientation[3])};
}

// Whether the runner's looping voice plays for it; without a sound provider
// any voice but -1 counts as playing.
bool vpr_voice_playing(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    if (ctx.sound == nullptr) return voice != kRunnerNoVoice;
    // The sign is tested before the cast, which would turn -1 into a large voice number. Passing
    // the slot ties the answer to this moby, not just to a voice in use.
    return voice >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

void vpr_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const PathPoints* path = vpr_path(ctx, slot);
    // A runner without a start cuboid or usable path could never run, so it is removed, and
    // nothing may touch the slot afterwards.
    if (vmv_h::pvar_i32(t, slot, vpr_p::kStartCuboid) == -1 || path == nullptr) {
        despawn_moby(ctx, slot);
        return;
    }
    const Ps2Vec& a = qz::at(*path, 0);
    const Ps2Vec& b = qz::at(*path, 1);
    const float dx = vmv_h::f(b.x) - vmv_h::f(a.x), dy = vmv_h::f(b.y) - vmv_h::f(a.y),
                dz = vmv_h::f(b.z) - vmv_h::f(a.z);
    const float first = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // The parameter counts points, not distance, and the step is fixed from the first segment
    // alone. Speed 6 over a first segment of length 2 gives 6 / 60 / 2 = 0.05 a tick, or 20 ticks
    // for a segment.
    vmv_h::set_pvar_f32(t, slot, vpr_p::kStep, vmv_h::pvar_f32(t, slot, vpr_p::kSpeed) * kRunnerTick / first);
    MobyRecord& m = t[slot];
    m.state = 1;
    m.activation_distance = 100;
    m.scene_state = 0;
}

void vpr_wait(ServicesContext& ctx, uint64_t slot) {
    if (ctx.hero.state != kRunnerHighJump) return;
    const Ps2Vec& look = ctx.hero.look_point;
    const int32_t cuboid = vmv_h::pvar_i32(ctx.table, slot, vpr_p::kStartCuboid);
    // The look point is tested here, not the hero's position.
    if (!point_in_level_cuboid(ctx, cuboid, {vmv_h::f(look.x), vmv_h::f(look.y), vmv_h::f(look.z)})) return;
    ctx.table[slot].state = 2;
    pvar_write_u16(ctx.table, slot, vpr_p::kWarned, 0);
}

void vpr_run(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const PathPoints* path = vpr_path(ctx, slot);
    const float parameter = vmv_h::pvar_f32(t, slot, vpr_p::kParameter) + vmv_h::pvar_f32(t, slot, vpr_p::kStep);
    vmv_h::set_pvar_f32(t, slot, vpr_p::kParameter, parameter);
    const uint64_t count = path == nullptr ? 0 : path->size();
    // Tested before placing, so the path is not sampled past its last point: four points end the
    // run at parameter 3. The runner stays at its previous sample, and a path that has gone
    // missing also ends the run.
    if (path == nullptr || parameter >= static_cast<float>(count) - 1.0f) {
        t[slot].activation_distance = 255;
        t[slot].state = 3;
        return;
    }
    vpr_place(ctx, slot, *path, parameter);
    if (t[slot].scene_state != 0) t[slot].kept_in_grid = 0;
    // The voice is kept in 16 bits and sign-extended, so a stored 0xFFFF reads back as -1, no
    // voice.
    const int32_t voice = static_cast<int16_t>(pvar_read_u16(t, slot, vpr_p::kVoice));
    if (!vpr_voice_playing(ctx, slot, voice)) {
        const int32_t fresh = push_moby_event(ctx, 0, 4, slot);
        pvar_write_u16(t, slot, vpr_p::kVoice, static_cast<uint16_t>(wrapping_cast<int16_t>(fresh)));
    }
    // One warning a run: the byte is set when the event is sent and cleared again before the next
    // run.
    if (qz::at(t[slot].pvars, vpr_p::kWarned) != 0) return;
    const Ps2Vec& hero = ctx.hero.position;
    const MobyRecord& m = t[slot];
    // Only x and y count, so a hero far above or below is still warned.
    const float gx = vmv_h::f(hero.x) - vmv_h::f(m.position.x), gy = vmv_h::f(hero.y) - vmv_h::f(m.position.y);
    if (!(host::sqrt_f32(gx * gx + gy * gy) < kRunnerWarnReach)) return;
    qz::at(t[slot].pvars, vpr_p::kWarned) = 1;
    push_moby_event(ctx, 1, 0, slot);
}

void vpr_rest(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].always_active == 0) {
        t[slot].kept_in_grid = 0;
        t[slot].flags = static_cast<uint16_t>(t[slot].flags | 0x1u);
    }
    // Waiting for the hero to leave this state keeps the same jump from starting another run
    // straight after the reset.
    if (ctx.hero.state == kRunnerHighJump) return;
    const PathPoints* path = vpr_path(ctx, slot);
    if (path == nullptr) return;
    const Ps2Vec& start = qz::at(*path, 0);
    // The jump back to the start waits until a sphere of radius 3 around the first point is out of
    // view. Without a view it happens at once.
    if (ctx.view != nullptr &&
        !sphere_outside_view(*ctx.view, vmv_h::w(kRunnerViewFar),
                             {start.x, start.y, start.z, vmv_h::w(kRunnerStartRadius)}))
        return;
    // The wait state does not touch the parameter, so it must be zeroed here or the next run would
    // end on its first tick.
    vmv_h::set_pvar_f32(t, slot, vpr_p::kParameter, 0.0f);
    vpr_place(ctx, slot, *path, 0.0f);
    MobyRecord& m = t[slot];
    m.scene_state = 0;
    m.always_active = 1;
    m.flags = static_cast<uint16_t>(m.flags & ~0x1u);
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
    qz::at(m.pvars, vpr_p::kWarned) = 0;
    m.state = 1;
}

}  // namespace

void vazida_path_runner_update(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < vpr_p::kBlock) return;
    // One state is handled a tick, so a change of state takes effect on the next update.
    switch (ctx.table[slot].state) {
        case 0: vpr_start(ctx, slot); return;
        case 1: vpr_wait(ctx, slot); return;
        case 2: vpr_run(ctx, slot); return;
        case 3: vpr_rest(ctx, slot); return;
        default: return;
    }
}

void vazida_bounce_pad_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vbp_p::kBlock) return;
    MobyRecord& m = t[slot];
    if (m.state == 0) {
        m.state = 1;
        // The height at the first update becomes the rest height that later targets are built on,
        // so the pad must already be in place by then.
        pvar_write_f32(t, slot, vbp_p::kRest, m.position.z);
        return;
    }
    if (m.state != 1) return;
    float target = vmv_h::pvar_f32(t, slot, vbp_p::kRest);
    const int32_t left = vmv_h::pvar_i32(t, slot, vbp_p::kCountdown);
    // The pad aims 3 units above rest while the countdown is at least 2, and at rest otherwise. A
    // countdown of 3 gives two raised ticks, then the tick at 1 clears it and turns the pad back
    // down.
    if (left >= 2) {
        pvar_write_u32(t, slot, vbp_p::kCountdown, wrapping_cast<uint32_t>(left - 1));
        target += kPadLift;
    } else if (left == 1) {
        pvar_write_u32(t, slot, vbp_p::kCountdown, 0);
        // The countdown is already cleared, so a refused claim drops the sound for good but not
        // the descent.
        if (vazida_lift_sound_claim(ctx)) push_moby_event(ctx, 1, 0, slot);
    }
    float height = vmv_h::f(m.position.z);
    float speed = vmv_h::pvar_f32(t, slot, vbp_p::kSpeed);
    // Height and speed are both updated by the call and stored back; the speed must survive in the
    // block for the motion to carry on smoothly next tick.
    seek_with_braking(target, kPadRate, kPadRate, kPadTop, height, speed);
    m.position.z = vmv_h::w(height);
    vmv_h::set_pvar_f32(t, slot, vbp_p::kSpeed, speed);
}

void vazida_trigger_box_1441_update(ServicesContext& ctx, uint64_t slot) { vmv_trigger_box(ctx, slot, kBox1441); }

void vazida_trigger_box_1439_update(ServicesContext& ctx, uint64_t slot) { vmv_trigger_box(ctx, slot, kBox1439); }

}  // namespace qz::game
