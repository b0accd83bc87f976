/*
 * Runs the per-tick updates of sliders that move to an offset from their start once a linked
 * machine is done, of pose cyclers that alternate timed holds with transitions, and of a turner
 * that blends its matrix between two orientations. The sliders and the turner advance through the
 * moby's state, while the cyclers choose their step from the current animation sequence. The byte
 * scene_state is shared by several uses: a hold countdown, the sequence a transition leads to, or
 * the turner's start signal. State 0 must store the start in the private variables before later
 * states read it.
 */
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"

#include <array>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr float kSliderStep = 0.033333335f;
constexpr uint8_t kSliderMachineDone = 4;

// The countdown of a hold pose: true when it has ended (the byte 0 or 1,
// then set to 0), else the byte lowered by one.
bool pose_hold_over(MobyRecord& m) {
    // Testing 0 as well as 1 keeps an empty byte from wrapping to 255. A count of 3 returns false
    // twice and true on the third call.
    if (m.scene_state != 0 && m.scene_state != 1) {
        --m.scene_state;
        return false;
    }
    m.scene_state = 0;
    return true;
}

// A hold's length: the drawn ticks times the frame-time factor (console
// product, saturating conversion), its low byte.
uint8_t pose_hold_ticks(ServicesContext& ctx, float low, float high) {
    const Ps2Float r = ps2_rand_float(ctx.seed, f(low), f(high));
    // A long hold wraps when cut to a byte: 240 ticks at a factor of 1.25 make 300, which is
    // stored as 44.
    return wrapping_cast<uint8_t>(formats::ps2_float_to_int(formats::ps2_mul(r, ctx.game.frame_time_factor)));
}

int32_t pose_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Starts the sequence unless it is the current one.
void pose_start_new(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t blend) {
    if (ctx.table[slot].anim.current_sequence != sequence) moby_play_anim(ctx, slot, sequence, 0, blend);
}

bool pose_cycle_ended(const MobyRecord& m) { return (m.anim.advance_flags & 2) != 0; }

// One step of the two plain cyclers: the holds and the transitions that
// follow each (hold a -> transition, transition -> hold).
struct PoseStep {
    uint8_t sequence;
    bool hold;
    uint8_t next;
};

// Finds the step for the sequence now playing and handles that one alone; a sequence outside the
// table leaves the moby untouched. A hold waits for its countdown, a transition for the end of its
// animation cycle.
void pose_cycler_plain(ServicesContext& ctx, uint64_t slot, const std::array<PoseStep, 4>& steps, float low,
                       float high, int32_t blend) {
    MobyRecord& m = ctx.table[slot];
    for (const PoseStep& s : steps) {
        if (m.anim.current_sequence != s.sequence) continue;
        if (s.hold) {
            if (!pose_hold_over(m)) return;
            pose_start_new(ctx, slot, s.next, blend);
            ctx.table[slot].scene_state = 0;
            return;
        }
        if (!pose_cycle_ended(m)) return;
        // Drawn on the tick the transition ends, not while waiting, so the seed advances once per
        // hold.
        const uint8_t ticks = pose_hold_ticks(ctx, low, high);
        moby_play_anim(ctx, slot, s.next, 0, blend);
        ctx.table[slot].scene_state = ticks;
        return;
    }
}

// The third cycler's class sound: its voice, -1 without a provider.
uint32_t pose_sound(ServicesContext& ctx, uint64_t slot, int32_t sound, int32_t option) {
    return wrapping_cast<uint32_t>(push_moby_event(ctx, sound, option, slot));
}


// ---- The turner ------------------------------------------------------------------

constexpr float kTurnerDegrees = 0.017453292f;

// The product of the three axis quaternions of the angles, x · y · z.
Ps2Vec turner_quat(const Ps2Vec& angles) {
    const Ps2Vec qx = quat_from_axis_angle_ps2(angles.x, 0);
    const Ps2Vec qy = quat_from_axis_angle_ps2(angles.y, 1);
    const Ps2Vec qz = quat_from_axis_angle_ps2(angles.z, 2);
    return quat_mul_ps2(quat_mul_ps2(qx, qy), qz);
}

// Multiplies as console floats and clears w; 90 degrees becomes about 1.5708.
Ps2Vec turner_radians(const Ps2Vec& degrees) {
    const Ps2Float k = f(kTurnerDegrees);
    return {degrees.x * k, degrees.y * k, degrees.z * k, formats::ps2::kZero};
}

}  // namespace

// State 0 stores the start, 1 waits for the machine, 2 moves, and 3 is the end, where the default
// branch does nothing. The block size is tested before the private variables are touched, so a
// moby with a short block stays in its state.
void vazera_slider_update(ServicesContext& ctx, uint64_t slot, float offset, bool with_events) {
    namespace sp = vazera_slider_pvar;
    MobyArray& t = ctx.table;
    const bool held = t[slot].pvars.size() >= sp::kBlock;
    switch (t[slot].state) {
        case 0:
            if (!held) return;
            pvar_write_vec4(t, slot, sp::kStart, t[slot].position);
            t[slot].state = 1;
            return;
        case 1: {
            if (!held) return;
            // Read as signed so that a negative link is rejected along with one past the table;
            // either way the slider stays in state 1 and tests again on the next update.
            const int32_t linked = wrapping_cast<int32_t>(pvar_read_u32(t, slot, sp::kLinked));
            if (linked < 0 || static_cast<uint64_t>(linked) >= t.size()) return;
            const MobyRecord& machine = t[static_cast<uint64_t>(linked)];
            if ((machine.class_id != 615 && machine.class_id != 575) || machine.state != kSliderMachineDone) return;
            t[slot].state = 2;
            if (with_events) push_moby_event(ctx, 0, 0, slot);
            return;
        }
        case 2: {
            if (!held) return;
            const MobyRecord& m = t[slot];
            // Elements 4 to 6 are the second matrix row, at four floats a row. The target is
            // rebuilt from the stored start on each pass, so rounding in the moving position
            // doesn't build up in it.
            const float ax = h(m.matrix[4]), ay = h(m.matrix[5]), az = h(m.matrix[6]);
            const float len = host::sqrt_f32(ax * ax + ay * ay + az * az);
            const Ps2Vec start = pvar_read_vec4(t, slot, sp::kStart);
            float tx = h(start.x), ty = h(start.y), tz = h(start.z);
            // Dividing by the length makes the offset a true distance even when the matrix is
            // scaled; with a zero axis the target is the start itself.
            if (len != 0.0f) {
                tx = tx + ax / len * offset;
                ty = ty + ay / len * offset;
                tz = tz + az / len * offset;
            }
            float mx = tx - h(m.position.x), my = ty - h(m.position.y), mz = tz - h(m.position.z);
            const float v = host::sqrt_f32(mx * mx + my * my + mz * mz);
            // Shortens the whole vector, keeping its direction, when the gap exceeds one step. A
            // gap of 2.0 takes about 60 ticks, while a last gap of 0.02 is covered in one move.
            if (v > kSliderStep) {
                const float k = kSliderStep / v;
                mx = mx * k;
                my = my * k;
                mz = mz * k;
            }
            MobyRecord& w = t[slot];
            w.position = {f(h(w.position.x) + mx), f(h(w.position.y) + my), f(h(w.position.z) + mz), w.position.w};
            // Arrival is a tick whose move is exactly zero on the three axes, so the event and
            // state 3 come after the last movement, not with it.
            if (mx != 0.0f || my != 0.0f || mz != 0.0f) return;
            if (with_events) push_moby_event(ctx, 1, 0, slot);
            t[slot].state = 3;
            return;
        }
        default:
            return;
    }
}

void vazera_slider_forward_update(ServicesContext& ctx, uint64_t slot) { vazera_slider_update(ctx, slot, 2.0f, true); }

void vazera_slider_back_update(ServicesContext& ctx, uint64_t slot) { vazera_slider_update(ctx, slot, -2.0f, false); }

void pose_cycler_656_update(ServicesContext& ctx, uint64_t slot) {
    // Runs 1 (hold), 2, 3 (hold), 0 and back to 1. The order of the table entries has no effect,
    // since their sequences are distinct.
    pose_cycler_plain(ctx, slot, {{{1, true, 2}, {3, true, 0}, {0, false, 1}, {2, false, 3}}}, 180.0f, 240.0f, 0);
}

void pose_cycler_675_update(ServicesContext& ctx, uint64_t slot) {
    // Runs 2 (hold), 3, 7 (hold), 0 and back to 2, blending over 5 frames scaled by the frame-time
    // factor.
    pose_cycler_plain(ctx, slot, {{{2, true, 3}, {7, true, 0}, {0, false, 2}, {3, false, 7}}}, 60.0f, 180.0f,
                      pose_frames(ctx, 5));
}

// Sequences 0, 2 and 4 are holds; 1, 3, 5 and 7 are the transitions between them. During a hold
// scene_state is the countdown, and during a transition it is the sequence to hold next, so a
// change of sequence must also replace the byte.
void pose_cycler_732_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < 4) return;
    t[slot].anim.speed = f(0.35f);
    const uint8_t sequence = t[slot].anim.current_sequence;
    const int32_t blend = pose_frames(ctx, 10);
    switch (sequence) {
        case 0:
        case 4:
            if (!pose_hold_over(t[slot])) return;
            pose_start_new(ctx, slot, sequence == 0 ? 1 : 5, blend);
            // Both 1 and 5 lead to hold 2, so 2 is left here for the transition branch to start.
            t[slot].scene_state = 2;
            pvar_write_u32(t, slot, 0, pose_sound(ctx, slot, 0, 4));
            return;
        case 2: {
            if (!pose_hold_over(t[slot])) return;
            // An odd remainder plays 3 and then holds 4, an even one plays 7 and then holds 0.
            // Remainders by 255 run from 0 to 254, with 127 odd values and 128 even.
            const bool m = rand_field15(rand_next(ctx.seed)) % 255u % 2u == 1u;
            pose_start_new(ctx, slot, m ? 3 : 7, blend);
            t[slot].scene_state = m ? 4 : 0;
            pvar_write_u32(t, slot, 0, pose_sound(ctx, slot, 0, 4));
            return;
        }
        case 1:
        case 3:
        case 5:
        case 7: {
            if (!pose_cycle_ended(t[slot])) return;
            t[slot].anim.phase = f(0.0f);
            // The byte still names the sequence to hold here; it must be read before the new hold
            // length overwrites it below.
            pose_start_new(ctx, slot, t[slot].scene_state, 0);
            const uint32_t voice = pvar_read_u32(t, slot, 0);
            if (voice != 0xFFFFFFFFu && ctx.sound != nullptr) ctx.sound->release_voice(voice, wrapping_cast<uint32_t>(slot));
            // Forgets the voice, so a later pass can't release it a second time.
            pvar_write_u32(t, slot, 0, 0xFFFFFFFFu);
            pose_sound(ctx, slot, 1, 0);
            t[slot].scene_state = pose_hold_ticks(ctx, 180.0f, 240.0f);
            return;
        }
        default:
            return;
    }
}

// State 0 prepares both orientations, 1 waits for scene_state to become non-zero, 2 turns, and 3
// is for a turn already made. The activity flags are refreshed before the state is looked at, so
// they stay current in state 3 too.
void vazera_turner_update(ServicesContext& ctx, uint64_t slot) {
    namespace tp = vazera_turner_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < tp::kBlock) return;
    MobyRecord& m = t[slot];
    if (ctx.game.flow_mode == 2 && m.scene_state == 0) {
        m.always_active = 0;
        m.flags = static_cast<uint16_t>(m.flags | 1u);
    } else {
        m.always_active = 1;
        m.flags = static_cast<uint16_t>(m.flags & ~1u);
    }
    switch (m.state) {
        case 0: {
            pvar_write_vec4(t, slot, tp::kStart, {m.rotation.x, m.rotation.y, m.rotation.z, formats::ps2::kZero});
            const Ps2Vec target = turner_radians(pvar_read_vec4(t, slot, tp::kTarget));
            // A group state of 255 skips the motion: the target angles go straight into the
            // rotation, and state 3 has no more to do.
            if (group_state_lookup(ctx, ctx.game.current_level, t[slot].respawn_group) == 255) {
                t[slot].rotation = {target.x, target.y, target.z, t[slot].rotation.w};
                t[slot].state = 3;
                return;
            }
            t[slot].state = 1;
            t[slot].flags = static_cast<uint16_t>(t[slot].flags | 0x100u);
            const Ps2Vec placed = pvar_read_vec4(t, slot, tp::kStart);
            // From here the two slots hold quaternions instead of angles. The state has already
            // become 1, so the conversion isn't applied twice.
            pvar_write_vec4(t, slot, tp::kTarget, turner_quat(target));
            pvar_write_vec4(t, slot, tp::kStart, turner_quat(placed));
            return;
        }
        case 1:
            if (m.scene_state == 0) return;
            m.state = 2;
            pvar_write_f32(t, slot, tp::kProgress, f(0.0f));
            pvar_write_f32(t, slot, tp::kSpeed, f(0.0f));
            return;
        case 2: {
            float progress = h(pvar_read_word(t, slot, tp::kProgress));
            float speed = h(pvar_read_word(t, slot, tp::kSpeed));
            angle_seek_accel(1.0f, 0.00013888889f, 0.00013888889f, 0.016666668f, progress, speed);
            pvar_write_f32(t, slot, tp::kProgress, f(progress));
            pvar_write_f32(t, slot, tp::kSpeed, f(speed));
            // Progress is the blend weight: 0 gives the start orientation and 1 the target, which
            // is why state 1 clears it.
            const Ps2Mat34 rows = matrix_from_quat_ps2(
                quat_slerp_ps2(f(progress), pvar_read_vec4(t, slot, tp::kStart), pvar_read_vec4(t, slot, tp::kTarget)));
            // Writes the matrix directly; the moby's rotation angles aren't updated while it
            // turns.
            for (size_t r = 0; r < 3; ++r) {
                t[slot].matrix[4 * r] = formats::ps2_flush_zero(rows[r].x);
                t[slot].matrix[4 * r + 1] = formats::ps2_flush_zero(rows[r].y);
                t[slot].matrix[4 * r + 2] = formats::ps2_flush_zero(rows[r].z);
                t[slot].matrix[4 * r + 3] = formats::ps2_flush_zero(rows[r].w);
            }
            return;
        }
        default: return;
    }
}

}  // namespace qz::game
