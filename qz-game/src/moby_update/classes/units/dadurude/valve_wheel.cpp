// The level-11 valve wheel (see valve_wheel.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/valve_wheel.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace dvw = dadurude_valve_wheel_pvar;

constexpr float kWheelTurn = 1.0471976f;           // 60 degrees
constexpr float kWheelRate = 9.69627436e-05f;      // acceleration and braking, radians a tick per tick
constexpr float kWheelTopSpeed = 0.0130899707f;    // radians a tick
constexpr int32_t kWheelSnapFrames = 11;           // a link ready before this frame snaps the wheel

// The start heading turned by 60 degrees, folded back into [-pi, pi).
float wheel_end_heading(const MobyArray& t, uint64_t row) {
    // Worked from the stored start, not the current heading, so the goal stays put while the wheel
    // turns. A start of 3.0 gives 4.047, which folds to -2.236.
    return wrap_angle(pvar_read_word(t, row, dvw::kStart).to_host() + kWheelTurn);
}

bool wheel_link_ready(const MobyArray& t, uint64_t row) {
    const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(t, row, dvw::kLink));
    // A link that names no row counts as not ready, so the wheel goes on waiting.
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return false;
    const MobyRecord& l = t[static_cast<uint64_t>(link)];
    return l.class_id == kDadurudeValveWheelLinkClass && l.state == kDadurudeValveWheelLinkState;
}

void wheel_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!wheel_link_ready(t, row)) return;
    // A link ready in frames 0 to 10 puts the wheel straight at its end heading, with no event and
    // no write to the level entry.
    if (wrapping_cast<int32_t>(ctx.frame) < kWheelSnapFrames) {
        t[row].state = kDadurudeValveWheelDone;
        t[row].rotation.z = Ps2Float::from_host(wheel_end_heading(t, row));
        return;
    }
    // The entry is set as the turn begins, not when it ends.
    set_level_int(ctx, kDadurudeValveWheelEntry, 1);
    t[row].state = kDadurudeValveWheelTurning;
    push_moby_event(ctx, 0, 0, row);
}

void wheel_turn(ServicesContext& ctx, uint64_t row) {
    const float end = wheel_end_heading(ctx.table, row);
    // The speed is carried from tick to tick in the block's kSpeed word; a result of exactly 0
    // ends the turn.
    if (moby_seek_angle(ctx, row, end, kWheelRate, kWheelRate, kWheelTopSpeed, dvw::kSpeed) == 0.0f)
        ctx.table[row].state = kDadurudeValveWheelDone;
}

}  // namespace

void dadurude_valve_wheel_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dvw::kBlock) return;
    switch (t[row].state) {
        case 0:
            // The heading must be saved before anything turns the wheel, because the end heading
            // is derived from it in both later paths.
            pvar_write_f32(t, row, dvw::kStart, t[row].rotation.z);
            t[row].activation_distance = 255;
            t[row].state = kDadurudeValveWheelWaiting;
            break;
        case kDadurudeValveWheelWaiting: wheel_wait(ctx, row); break;
        case kDadurudeValveWheelTurning: wheel_turn(ctx, row); break;
        // The done state falls here, so a finished wheel is left alone.
        default: break;
    }
}

}  // namespace qz::game
