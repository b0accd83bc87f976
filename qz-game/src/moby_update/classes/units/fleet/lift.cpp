// The level-17 lift (see lift.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/lift.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fl_pv = fleet_lift_pvar;
namespace fl_st = fleet_lift_state;
using host_words::f;
using host_words::h;

constexpr float kFlPi = 3.1415927f;
constexpr size_t kFlOutlinePoints = 11;
// Offsets in the deck's own plane, in order round the edge. The last point repeats the first to
// close the outline, so ten corners need eleven entries.
constexpr std::array<std::array<float, 2>, kFlOutlinePoints> kFlOutline{{{-1.886368f, 1.962136f},
                                                                         {1.886367f, 1.962136f},
                                                                         {2.464658f, 1.005283f},
                                                                         {2.667728f, -0.004372f},
                                                                         {2.464659f, -1.014029f},
                                                                         {1.886368f, -1.962136f},
                                                                         {-1.886369f, -1.962136f},
                                                                         {-2.46466f, -1.014028f},
                                                                         {-2.667728f, -0.004372f},
                                                                         {-2.464659f, 1.005284f},
                                                                         {-1.886368f, 1.962136f}}};

// h turns a stored word into a float and f turns a float back into a word. Positions, rotations
// and the private block hold words, so arithmetic goes through this pair.
float fl_f32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return h(pvar_read_word(ctx.table, row, at)); }
int32_t fl_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void fl_put_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
void fl_put_i(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, wrapping_cast<uint32_t>(v));
}

float fl_wrap(float a) {
    if (a >= kFlPi || std::isnan(a)) return a - kFlPi - kFlPi;
    if (a < -kFlPi) return a + kFlPi + kFlPi;
    return a;
}

// The ground row counts only while the hit kind is non-zero. Without that test, a leftover row
// number could pass for the hero standing on the lift.
bool fl_stands(const ServicesContext& ctx, uint64_t row) {
    return ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == row;
}
bool fl_magnetised(const ServicesContext& ctx) { return ctx.hero.has_reradazozi != 0; }

// Height is left out, so a hero far above or below the deck can still be at distance 0. Callers
// that care about height test it separately.
float fl_flat(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float dx = h(ctx.hero.position.x) - h(m.position.x), dy = h(ctx.hero.position.y) - h(m.position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

PathPoints* fl_outline_path(ServicesContext& ctx, uint64_t row) {
    const int32_t n = fl_i32(ctx, row, fl_pv::kOutlinePath);
    // A negative or too large index gives null, which callers must check. The pointer leads into
    // the level's path table, so writes through it change the path itself.
    if (n < 0 || size_t(n) >= ctx.game.path_table.size()) return nullptr;
    return &ctx.game.path_table[size_t(n)];
}

// Upright at A, upside down at B. Equal heights would divide by zero and
// leave a NaN rotation: the lift then stays upright.
void fl_turn_over(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float a = fl_f32(ctx, row, fl_pv::kHeightA), b = fl_f32(ctx, row, fl_pv::kHeightB);
    // j is the share of the way from A to B, clamped to 0 to 1. At A, x = 0.5 and the angle is 0;
    // halfway, x = 0.75 gives pi / 2; at B, x = 1 has no fraction left and gives -pi, the same
    // pose as pi.
    const float j = a == b ? 0.0f : std::clamp(1.0f - (h(m.position.z) - b) / (a - b), 0.0f, 1.0f);
    const float x = (j * kFlPi + kFlPi) / (2.0f * kFlPi);
    m.rotation.y = f((x - std::trunc(x)) * (2.0f * kFlPi) - kFlPi);
}

void fl_start(ServicesContext& ctx, uint64_t row) {
    // A random starting phase keeps several lifts from pulsing in step. It draws from the shared
    // seed, so moving or removing the call changes later random results.
    pvar_write_f32(ctx.table, row, fl_pv::kBlink, ps2_rand_angle(ctx.seed));
    fl_put_i(ctx, row, fl_pv::kVoice, -1);
    const PathPoints* p = fl_outline_path(ctx, row);
    // The state moves on only if the path exists and has exactly eleven points. Otherwise it stays
    // kStart, which fleet_lift_update takes as the sign to despawn the lift.
    if (p != nullptr && p->size() == kFlOutlinePoints) ctx.table[row].state = fl_st::kAtA;
}

void fl_resting(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // The step is 2 pi / 60, one pulse in 60 updates.
    const float phase = fl_wrap(fl_f32(ctx, row, fl_pv::kBlink) + 0.10471976f);
    fl_put_f(ctx, row, fl_pv::kBlink, phase);
    // Most of the cycle sits at the floor of 32. The glow rises once the sine passes 0.8125, is 64
    // at 0.875 and reaches 128 at the peak.
    const int32_t g = std::clamp(saturating_cast<int32_t>((host::sin_f32(phase) * 4.0f - 3.0f) * 128.0f), 32, 128);
    m.colour = {uint8_t(g), uint8_t(g), uint8_t(g), 128};
    // A lift with kMagnet set neither starts nor comes when called unless has_reradazozi is set
    // for the hero. The pulse above runs either way.
    if (!fl_magnetised(ctx) && pvar_read_u32(ctx.table, row, fl_pv::kMagnet) != 0) return;
    const bool at_a = m.state == fl_st::kAtA;
    const float d = fl_flat(ctx, row);
    // Boarding needs the hero on the ground, on this lift and within 0.5 of its centre, so
    // touching the edge of the deck does not start it.
    if (fl_stands(ctx, row) && ctx.hero.airborne_frames == 0 && d < 0.5f) {
        push_moby_event(ctx, 1, 0, row);
        m.state = at_a ? fl_st::kRideToB : fl_st::kRideToA;
        return;
    }
    const float a = fl_f32(ctx, row, fl_pv::kHeightA), b = fl_f32(ctx, row, fl_pv::kHeightB);
    const float far = at_a ? b : a;
    // Calls the empty lift to the hero's end. With A = 10, B = 30, the lift at A and the hero's
    // ground at 25, the gap to B is 5, less than half the travel of 10, so it leaves. Equal
    // heights never call it.
    if (2.0f < d && d < 32.0f && 0.5f * std::fabs(a - b) > std::fabs(h(ctx.hero.ground_height) - far)) {
        // Marks the trip as a call, so fl_travel adds no hero override when the lift arrives.
        m.template_byte = 0;
        m.state = at_a ? fl_st::kRideToB : fl_st::kRideToA;
        fl_put_f(ctx, row, fl_pv::kSpeed, 0.0f);
    }
}

void fl_stop_voice(ServicesContext& ctx, uint64_t row) {
    const int32_t v = fl_i32(ctx, row, fl_pv::kVoice);
    if (ctx.sound == nullptr) {
        if (v != -1) fl_put_i(ctx, row, fl_pv::kVoice, -1);
        return;
    }
    const uint32_t owner = wrapping_cast<uint32_t>(row);
    // A voice this row does not own is neither released nor forgotten, as its number may now
    // belong to another owner.
    if (!ctx.sound->voice_owned(wrapping_cast<uint32_t>(v), owner)) return;
    ctx.sound->release_voice(wrapping_cast<uint32_t>(v), owner);
    fl_put_i(ctx, row, fl_pv::kVoice, -1);
}

bool fl_voice_missing(ServicesContext& ctx, uint64_t row) {
    const int32_t v = fl_i32(ctx, row, fl_pv::kVoice);
    // Without a sound service, the stored number alone decides, and -1 means no voice has been
    // started.
    if (ctx.sound == nullptr) return v == -1;
    return !ctx.sound->voice_owned(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
}

// The deck's outline in the level path, for the magnetised hero aboard.
void fl_outline(ServicesContext& ctx, uint64_t row) {
    PathPoints* p = fl_outline_path(ctx, row);
    if (p != nullptr) {
        const MobyRecord& m = ctx.table[row];
        // The smaller count keeps the loop inside a path that holds fewer points than the outline.
        const size_t n = std::min(kFlOutlinePoints, p->size());
        for (size_t i = 0; i < n; ++i) {
            // Each offset is carried into the world by the first two axes of the lift's matrix and
            // its position, so the outline follows the deck as it rises and turns.
            const float x = kFlOutline[i][0], y = kFlOutline[i][1];
            (*p)[i] = {f(h(m.position.x) + x * h(m.matrix[0]) + y * h(m.matrix[4])),
                       f(h(m.position.y) + x * h(m.matrix[1]) + y * h(m.matrix[5])),
                       f(h(m.position.z) + x * h(m.matrix[2]) + y * h(m.matrix[6])), f(1.0f)};
        }
    }
    // Done after the points are written, and also when there is no path.
    hero_snapshot_refresh(ctx);
}

void fl_travel(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // Runs before the height changes, so the outline matches where the deck stood at the start of
    // this update.
    if ((m.state == fl_st::kRideToA || m.state == fl_st::kRideToB) && fl_magnetised(ctx) && fl_stands(ctx, row))
        fl_outline(ctx, row);
    for (size_t i = 0; i < m.colour.size(); ++i)
        m.colour[i] = saturating_cast<uint8_t>(float(m.colour[i]) * 0.9f + (i == 0 ? 6.4f : 12.8f));
    // Stepping off in mid-ride turns it into an empty trip to the same end. Nothing here turns it
    // back if the hero lands on the deck again.
    if (m.state == fl_st::kRideToA && !fl_stands(ctx, row)) m.state = fl_st::kEmptyToA;
    if (m.state == fl_st::kRideToB && !fl_stands(ctx, row)) m.state = fl_st::kEmptyToB;
    // Asks for the travel sound when this row has no voice, which also restarts one that ended
    // during the trip.
    if (fl_voice_missing(ctx, row)) fl_put_i(ctx, row, fl_pv::kVoice, push_moby_event(ctx, 0, 4, row));

    const bool to_a = m.state == fl_st::kRideToA || m.state == fl_st::kEmptyToA;
    const float target = fl_f32(ctx, row, to_a ? fl_pv::kHeightA : fl_pv::kHeightB);
    float z = h(m.position.z), speed = fl_f32(ctx, row, fl_pv::kSpeed);
    seek_with_braking(target, 0.0000833333f, 0.0000833333f, 0.05f, z, speed);
    m.position.z = f(z);
    fl_put_f(ctx, row, fl_pv::kSpeed, speed);
    // An exact comparison: the seek has to land z on the target itself, and being merely close
    // keeps the lift travelling.
    if (z != target) return;
    // Indexed by the distance from kRideToA, so the four travelling states must stay consecutive
    // in this order. A ridden lift arrives in a kRidden state, an empty one goes straight to rest.
    constexpr uint8_t kArrive[4] = {fl_st::kRiddenToA, fl_st::kRiddenToB, fl_st::kAtA, fl_st::kAtB};
    m.state = kArrive[m.state - fl_st::kRideToA];
    if (m.template_byte != 0) hero_snapshot_add_override(hero_snapshot_refresh(ctx), HeroOverride{.kind = 0});
    fl_stop_voice(ctx, row);
}

float fl_finite(float v) {
    // Replaces an infinity by the largest float of the same sign, so that the angle below is taken
    // from finite parts. NaN passes through unchanged.
    if (std::isinf(v)) return std::copysign(std::numeric_limits<float>::max(), v);
    return v;
}

void fl_hand_over(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float o = fl_f32(ctx, row, fl_pv::kHandOver);
    float p = o, speed = fl_f32(ctx, row, fl_pv::kHandSpeed);
    // Progress runs from 0 to 1 and is stored with its speed, so the move eases over many updates.
    seek_with_braking(1.0f, 0.0011111112f, 0.0011111112f, 0.06666667f, p, speed);
    fl_put_f(ctx, row, fl_pv::kHandOver, p);
    fl_put_f(ctx, row, fl_pv::kHandSpeed, speed);
    if (p < 1.0f) {
        // The part of the remaining offset to keep this time. Going from 0.5 to 0.6 gives 0.4 /
        // 0.5 = 0.8. With p below 1 and moving up from o, the divisor cannot be 0.
        const float k = (1.0f - p) / (1.0f - o);
        const float hx = h(ctx.view_position.x), hy = h(ctx.view_position.y), hz = h(ctx.view_position.z);
        const float lx = h(m.position.x), ly = h(m.position.y), lz = h(m.position.z);
        const float dx = hx - lx, dy = hy - ly, len = host::sqrt_f32(dx * dx + dy * dy);
        // The goal lies 2.5 units from the lift's axis on the side the view is already on. Exactly
        // over the axis there is no side, so the centre is used and the division by zero avoided.
        const float mx = len == 0.0f ? lx : lx + 2.5f * (dx / len), my = len == 0.0f ? ly : ly + 2.5f * (dy / len);
        const float cx = fl_finite(h(ctx.hero.input.camera_position[0]) - mx);
        const float cy = fl_finite(h(ctx.hero.input.camera_position[1]) - my);
        const float yaw_t = host::angle_of(cy, cx);
        const float pitch = fl_wrap(fl_wrap(h(ctx.hero.input.camera_vector[1])) * k);
        // The difference is wrapped before scaling so the view turns the short way: from 3.0 to
        // -3.0 it is about -0.283, not 6.0.
        const float yaw = fl_wrap(yaw_t + fl_wrap(h(ctx.camera_yaw) - yaw_t) * k);
        std::array<uint8_t, 16> at{}, angles{};
        // Position and angles both shrink by the same k toward the goal, which is 1.5 above the
        // lift with pitch 0. Each array is packed as four 32-bit words, matching the 16 bytes the
        // request takes.
        const uint32_t at_words[4] = {1, f(mx + k * (hx - mx)).bits, f(my + k * (hy - my)).bits,
                                      f((lz + 1.5f) + (hz - lz - 1.5f) * k).bits};
        const uint32_t angle_words[4] = {1, f(0.0f).bits, f(pitch).bits, f(yaw).bits};
        std::memcpy(at.data(), at_words, sizeof(at_words));
        std::memcpy(angles.data(), angle_words, sizeof(angle_words));
        scene_request_1(ctx, at, angles);
        return;
    }
    // During the hand-over, template_byte holds the state to enter next, so it must be set before
    // kHandOver begins. It then becomes 1, which lets the next arrival add its hero override.
    m.state = m.template_byte;
    m.template_byte = 1;
}

}  // namespace

void fleet_lift_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The private block must have its full length before anything below reads or writes it.
    pvar_extend(t, row, fl_pv::kBlock);
    // The pose is copied before the turn and the travel, because the motion record at the end
    // compares it with the final one.
    const Ps2Vec start = t[row].position, start_rotation = t[row].rotation;
    // Uses the height from before this update's travel, so the tilt follows the position by one
    // update. Lifts with kMagnet set keep their rotation.
    if (pvar_read_u32(t, row, fl_pv::kMagnet) == 0) fl_turn_over(ctx, row);

    switch (t[row].state) {
        case fl_st::kStart:
            fl_start(ctx, row);
            // Still kStart means fl_start refused the path. The return skips the motion record, as
            // the row has just been despawned.
            if (t[row].state == fl_st::kStart) {
                despawn_moby(ctx, row);
                return;
            }
            break;
        case fl_st::kHandOver: fl_hand_over(ctx, row); break;
        case fl_st::kRideToA:
        case fl_st::kRideToB:
        case fl_st::kEmptyToA:
        case fl_st::kEmptyToB: fl_travel(ctx, row); break;
        case fl_st::kAtA:
        case fl_st::kAtB: fl_resting(ctx, row); break;
        case fl_st::kRiddenToA:
        case fl_st::kRiddenToB:
            fl_stop_voice(ctx, row);
            // The lift rests only after the hero has stepped off. Going straight to rest would let
            // a hero still at the centre send it back at once.
            if (!fl_stands(ctx, row)) t[row].state = t[row].state == fl_st::kRiddenToA ? fl_st::kAtA : fl_st::kAtB;
            break;
        default: break;
    }

    const MobyRecord& m = t[row];
    // Stores this update's displacement and the rotations before and after it. A lift that did not
    // move writes a displacement of zero, which replaces the last trip's motion.
    trigger_record_store(t[row].pvars, fl_pv::kMotion,
                         {f(h(m.position.x) - h(start.x)), f(h(m.position.y) - h(start.y)),
                          f(h(m.position.z) - h(start.z)), f(h(m.position.w) - h(start.w))},
                         {start_rotation.x, start_rotation.y, start_rotation.z},
                         {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
