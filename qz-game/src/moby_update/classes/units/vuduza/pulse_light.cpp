// The level-0 pulsing light (see pulse_light.hpp).
#include "qz-game/src/moby_update/classes/units/vuduza/pulse_light.hpp"

#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/group_stamp.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace vuduza_pulse_light_pv = vuduza_pulse_light_pvar;

constexpr float kDegree = 0.017453292f;
// One full pulse takes 120 updates, as 360 / 3 = 120.
constexpr float kThreeDegrees = 0.052359883f;

}  // namespace

uint32_t vuduza_pulse_colour(float angle, uint32_t level) {
    // Moves the sine from -1 .. 1 to a weight of 0 .. 1. Angle 0 gives b = 0.5, so red is 72 and
    // green 48; at 90 degrees b is 1 and both are 32.
    const float b = 0.5f * host::sin_f32(angle) + 0.5f;
    const uint32_t r = saturating_cast<uint8_t>(112.0f * (1.0f - b) + 32.0f * b);
    const uint32_t g = saturating_cast<uint8_t>(64.0f * (1.0f - b) + 32.0f * b);
    const uint32_t a = level == 0 || level == 18 ? 0x20u : 0x38u;
    return r | g << 8 | g << 16 | a << 24;
}

void vuduza_pulse_light_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vuduza_pulse_light_pv::kBlock) return;
    if (t[row].state == 0) {
        // The angle is converted in place, so state 1 must follow at once: a second pass would
        // scale the radians again. No colour is written on this tick.
        pvar_write_f32(t, row, vuduza_pulse_light_pv::kAngle, f(h(pvar_read_word(t, row, vuduza_pulse_light_pv::kAngle)) * kDegree));
        t[row].state = 1;
        return;
    }
    if (t[row].state != 1) return;
    // The wrapped angle is what gets stored, so the sum does not grow from tick to tick.
    const float angle = wrap_angle(h(pvar_read_word(t, row, vuduza_pulse_light_pv::kAngle)) + kThreeDegrees);
    pvar_write_f32(t, row, vuduza_pulse_light_pv::kAngle, f(angle));
    const uint32_t colour = vuduza_pulse_colour(angle, ctx.game.current_level);
    // Stored ahead of the group test, because the return below ends the tick early and the group's
    // glows take their colour from each member's own word.
    pvar_write_u32(t, row, vuduza_pulse_light_pv::kColour, colour);
    const uint32_t stamp = static_cast<uint32_t>(ctx.frame);
    // Group 255 means no group. Frame 0 gives a stamp of 0 and queues nothing.
    if (t[row].group != 255 && stamp != 0) {
        const int32_t marker = wrapping_cast<int32_t>(pvar_read_u32(t, row, vuduza_pulse_light_pv::kMarker));
        // Another light of the group queued it this tick: this one's tick ends here.
        if (group_stamped_this_tick(ctx.game, marker, stamp)) return;
        const std::optional<uint16_t> record = unit_record_at(0, kPulseLightAddress);
        // Without a unit record nothing is queued, but the moby still gets its colour bytes.
        if (record) deferred_push(ctx.game.deferred, {deferred_kind::kBillboards, 0, *record, 0, row});
    }
    MobyRecord& m = t[row];
    m.colour[0] = static_cast<uint8_t>(colour & 0xffu);
    m.colour[1] = static_cast<uint8_t>(colour >> 8 & 0xffu);
    m.colour[2] = 0;
}

}  // namespace qz::game
