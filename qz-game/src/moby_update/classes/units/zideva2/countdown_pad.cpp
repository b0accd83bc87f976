// The level-18 countdown pad and stomp switch (see countdown_pad.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/countdown_pad.hpp"

#include <optional>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace vcdp_p = vuduza_countdown_pad_pvar;
namespace vcdp_s = vuduza_countdown_pad_state;
namespace vcdp_h = creature_host;

constexpr uint32_t kVcdpLevel = 18;
constexpr uint32_t kVcdpTimerAddress = 0x2d8098;
constexpr uint32_t kVcdpStompState = 34, kVcdpHeldState = 114;
constexpr uint64_t kVcdpOnMoby = 1;
constexpr int32_t kVcdpNoVoice = -1;
constexpr float kVcdpTopSpeed = 0.33333334f;
// The first three are depths below the rest height. For a rest height of 10, the pad lies at 7
// when lowered and 8 when raised, and the pressed switch at 8.5.
constexpr float kVcdpLowered = 3.0f, kVcdpRaised = 2.0f, kVcdpSunk = 1.5f, kVcdpSinkStep = 0.15f;
// Lowering uses four times the acceleration and braking of raising, so the pad goes down faster
// than it comes up.
constexpr float kVcdpLowerAccel = 0.005555556f, kVcdpLowerBrake = 0.011111112f;
constexpr float kVcdpRaiseAccel = 0.001388889f, kVcdpRaiseBrake = 0.002777778f;
constexpr float kVcdpHintReach = 2.5f;
constexpr uint64_t kVcdpHintSlot = 113;
constexpr int32_t kVcdpHintMessage = 11010;
constexpr uint64_t kVcdpSwitchFlag = 127;
constexpr int32_t kVcdpTextX = 260, kVcdpTextY = 80;
constexpr uint64_t kVcdpColours = uint64_t{0x804040ffu} << 32 | 0x80c0c0c0u;

float vcdp_rest(const MobyArray& t, uint64_t row) { return vcdp_h::pvar_f32(t, row, vcdp_p::kRest); }

// The hero lands the stomp standing on this pad.
bool vcdp_stomped(const ServicesContext& ctx, uint64_t row) {
    const HeroRecord& h = ctx.hero;
    // The kind test has to accompany the row test, because the row only identifies this pad when
    // the ground hit was a moby.
    return h.airborne_frames == 0 && h.ground_hit_kind == kVcdpOnMoby && h.ground_hit_moby == row &&
           h.state == kVcdpStompState;
}

// Runs first and records the height that later targets are measured from, so it must see the
// position before anything moves the pad. Mode 0 makes the moby a stomp switch, and other modes
// make it a countdown pad at twice its class scale.
void vcdp_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    vcdp_h::set_pvar_f32(t, row, vcdp_p::kRest, vcdp_h::f(m.position.z));
    at(m.pvars, vcdp_p::kFlags) |= 8u;
    if (pvar_read_u32(t, row, vcdp_p::kMode) == 0) {
        m.state = vcdp_s::kSwitchReady;
        return;
    }
    m.state = vcdp_s::kLowered;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.scale = vcdp_h::w(tpl ? 2.0f * vcdp_h::f(tpl->scale) : 0.0f);
}

// Raises the pad, then checks for the stomp before it counts, so the frame of the stomp takes no
// tick and can't run the timer out.
void vcdp_countdown(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_countdown_pad_seek_height(t, row, vcdp_rest(t, row) - kVcdpRaised, kVcdpRaiseAccel, kVcdpRaiseBrake);
    if (vcdp_stomped(ctx, row)) {
        t[row].state = vcdp_s::kStopped;
        (void)push_moby_event(ctx, 0, 0, row);
        vuduza_countdown_pad_stop_sound(ctx, row);
        return;
    }
    // While the hero is in this state the count stands still and no timer text is queued, though
    // the pad keeps rising.
    if (ctx.hero.state == kVcdpHeldState) return;
    // Queues the timer text for this frame. The hook number goes in the upper 16 bits and the call
    // kind in the lower ones. If the lookup finds nothing the text is left out, but the count goes
    // on.
    if (const std::optional<uint16_t> hook = unit_record_at(kVcdpLevel, kVcdpTimerAddress))
        (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*hook} << 16 | deferred_kind::kFrameHook, row));
    const int32_t left = vcdp_h::pvar_i32(t, row, vcdp_p::kTicks);
    // A count of 2 becomes 1 with no signal, and a count of 1 becomes 0 and sets the global. At
    // zero the global is set again on each further counting frame.
    if (left <= 1) {
        pvar_write_u32(t, row, vcdp_p::kTicks, 0);
        ctx.game.console_globals[kVuduzaCountdownOutGlobal] = 1;
    } else {
        pvar_write_u32(t, row, vcdp_p::kTicks, wrapping_cast<uint32_t>(left - 1));
    }
}

void vcdp_switch_ready(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (vcdp_stomped(ctx, row)) {
        m.state = vcdp_s::kSwitchSinking;
        m.template_byte = 1;
        // Drops the switch by the full depth at once. From the rest height this is already the
        // target of vcdp_switch_sinking, which then only has to confirm it and change state.
        m.position.z = vcdp_h::w(vcdp_h::f(m.position.z) - kVcdpSunk);
        if (ctx.game.current_level == kVcdpLevel) set_level_int(ctx, kVcdpSwitchFlag, 1);
    }
    const vcdp_h::Vec4 hero = vcdp_h::vec(ctx.hero.position), pad = vcdp_h::vec(ctx.table[row].position);
    // Checked on each update in this state, including the one with the stomp.
    if (vcdp_h::flat_gap(hero, pad) < kVcdpHintReach)
        trigger_help_hint(ctx, kVcdpHintSlot, kVcdpHintMessage, static_cast<uint32_t>(kVcdpHintSlot));
}

void vcdp_switch_sinking(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float target = vcdp_rest(ctx.table, row) - kVcdpSunk;
    const float z = vcdp_h::f(m.position.z);
    float next = z > target ? z - kVcdpSinkStep : z + kVcdpSinkStep;
    // Within one step the height is set to the target itself, which prevents overshoot and makes
    // the exact float comparison below reliable.
    if (vcdp_h::abs_by_compare(target - z) <= kVcdpSinkStep) next = target;
    m.position.z = vcdp_h::w(next);
    if (next == target) m.state = vcdp_s::kSwitchDown;
}

}  // namespace

// Releases the pad's voice if it has one and marks the field as empty. A second call finds -1 and
// releases nothing. Without a sound service only the field is reset.
void vuduza_countdown_pad_stop_sound(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = vcdp_h::pvar_i32(ctx.table, row, vcdp_p::kVoice);
    if (voice != kVcdpNoVoice && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    pvar_write_u32(ctx.table, row, vcdp_p::kVoice, wrapping_cast<uint32_t>(kVcdpNoVoice));
}

// One step of a braked approach to `target`. The speed is kept in the pvars between calls, so a
// change of target carries on from the current speed instead of from rest.
void vuduza_countdown_pad_seek_height(MobyArray& table, uint64_t row, float target, float acceleration,
                                      float braking) {
    float z = vcdp_h::f(table[row].position.z);
    float speed = vcdp_h::pvar_f32(table, row, vcdp_p::kSpeed);
    (void)seek_with_braking(target, acceleration, braking, kVcdpTopSpeed, z, speed);
    table[row].position.z = vcdp_h::w(z);
    vcdp_h::set_pvar_f32(table, row, vcdp_p::kSpeed, speed);
}

void vuduza_countdown_pad_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // This size check covers the handlers below, which read and write their pvars without checking
    // again.
    if (t[row].pvars.size() < vcdp_p::kBlock) return;
    switch (t[row].state) {
        case vcdp_s::kSetup: vcdp_setup(ctx, row); return;
        // Both states sink to the same depth, so a stopped pad goes back down like one that has
        // not started.
        case vcdp_s::kLowered:
        case vcdp_s::kStopped:
            vuduza_countdown_pad_seek_height(t, row, vcdp_rest(t, row) - kVcdpLowered, kVcdpLowerAccel,
                                             kVcdpLowerBrake);
            return;
        case vcdp_s::kCountdown: vcdp_countdown(ctx, row); return;
        case vcdp_s::kSwitchReady: vcdp_switch_ready(ctx, row); return;
        case vcdp_s::kSwitchSinking: vcdp_switch_sinking(ctx, row); return;
        default: return;
    }
}

void vuduza_countdown_pad_timer_hook(ServicesContext& ctx, uint64_t row) {
    // The hook runs from the deferred queue, after the update that queued it, so row and block are
    // checked again. It shows the tick count as it stands at that moment.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < vcdp_p::kBlock) return;
    push_countdown_text(ctx, vcdp_h::pvar_i32(ctx.table, row, vcdp_p::kTicks), kVcdpTextX, kVcdpTextY, kVcdpColours);
}

}  // namespace qz::game
