// The level-12 hover help (see thruster_help.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/thruster_help.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace rth = rerer_thruster_help_pvar;

constexpr uint64_t kThrusterFirstHover = 109, kThrusterSteered = 110, kThrusterItemHint = 62;
constexpr int32_t kThrusterFirstHoverHelp = 12003, kThrusterSteerHelp = 12004, kThrusterItemHelp = 12000;
constexpr uint32_t kThrusterItem = 4;
constexpr uint32_t kThrusterSteerButtons = 0x3;
constexpr float kThrusterSteerStick = 0.3f;
// The counter is compared raw, without frame scaling, and with a strict greater-than, so the 41st
// steered tick is the first that counts.
constexpr uint32_t kThrusterSteerTicks = 40;
constexpr int64_t kThrusterRepeatQuiet = 72000;  // ticks after the steering hint's mark before it counts again
// The wait grows with the count: 1800 hover ticks at count 0, 9000 at count 1 and 16200 at count
// 2.
constexpr int64_t kThrusterHoverPerCount = 7200, kThrusterHoverFirst = 1800;

// The record's time mark raised to the current play minute (kept to its low
// 16 bits) and the help level's bit and bit 31 set in its level mask.
void thruster_mark(GameState& g, uint64_t s) {
    HintSlot rec = help_record_slot(g, s);
    const int32_t minute = help_clock_now(g) / 600;
    if (minute > int32_t{rec.stamp}) rec.stamp = wrapping_cast<uint16_t>(minute);
    // Masking the level to 0-31 keeps the shift defined. Level 12 sets 0x80001000.
    const uint32_t level = wrapping_cast<uint32_t>(g.help_state.progress.level) & 31u;
    rec.level_mask |= (1u << level) | 0x80000000u;
    // The record was edited as a local copy, so the stamp and mask are lost without this store.
    help_record_store(g, s, rec);
}

// The count is read as unsigned, so a negative one turns large (-1 becomes 65535) and fails both
// the "0" and the "1" tests of the callers, which keeps the hint quiet.
uint16_t thruster_count(const GameState& g, uint64_t s) {
    return wrapping_cast<uint16_t>(help_record_slot(g, s).shown);
}

// Callers test help_state_free first, because this overwrites the pending help and record index
// unconditionally.
void thruster_show(ServicesContext& ctx, int32_t help, uint64_t s) {
    HelpState& h = ctx.game.help_state;
    h.reset_word = help;
    h.pending_index = narrow<uint32_t>(s);
    queue_help_message(ctx, wrapping_cast<int16_t>(help));
}

// A counter word the block is grown to hold: 1 when it had to be grown,
// else one more.
void thruster_count_up(MobyArray& t, uint64_t row, uint64_t at) {
    if (t[row].pvars.size() < at + 4) {
        pvar_extend(t, row, at + 4);
        pvar_write_u32(t, row, at, 1);
        return;
    }
    pvar_write_u32(t, row, at, wrapping_add(pvar_read_u32(t, row, at), 1u));
}

// Runs until the record's count leaves 0. The tick that first sees the hero hover sets the count
// to 1, yet still marks the record and may show the hint; later ticks return at once.
void thruster_first_hover(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    if (thruster_count(g, kThrusterFirstHover) != 0) return;
    if (ctx.hero.state == kRererThrusterHelpHoverState) {
        HintSlot rec = help_record_slot(g, kThrusterFirstHover);
        rec.shown = 1;
        help_record_store(g, kThrusterFirstHover, rec);
    }
    // The mark reloads the record, so it has to follow the store of the count above. It also runs
    // on ticks without hovering, which keeps the stamp current until the first hover.
    thruster_mark(g, kThrusterFirstHover);
    // The count is 0 or 1 here, never the switched-off mark.
    if (pvar_cuboid_holds_hero(ctx, row, rth::kCuboid) && help_state_free(g))
        thruster_show(ctx, kThrusterFirstHoverHelp, kThrusterFirstHover);
}

void thruster_steering(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const uint16_t count = thruster_count(g, kThrusterSteered);
    // The stamp is in units of 600 clock ticks. With count 1 and stamp 10, the hint is due again
    // once the clock passes 6000 + 72000 = 78000.
    const bool due =
        count == 0 || (count == 1 && int64_t{help_clock_now(g)} -
                                             600 * int64_t{help_record_slot(g, kThrusterSteered).stamp} >
                                         kThrusterRepeatQuiet);
    // Leaving here keeps both counters, so hover time adds up over separate hovers.
    if (!due || ctx.hero.state != kRererThrusterHelpHoverState) return;
    MobyArray& t = ctx.table;
    thruster_count_up(t, row, rth::kHoverTicks);
    const HeroRecord& hero = ctx.hero;
    if ((hero.input.pad.buttons & kThrusterSteerButtons) != 0 &&
        hero.stick_magnitude.to_host() > kThrusterSteerStick) {
        thruster_count_up(t, row, rth::kSteerTicks);
        if (pvar_read_u32(t, row, rth::kSteerTicks) > kThrusterSteerTicks) {
            pvar_write_u32(t, row, rth::kHoverTicks, 0);
            // The count is 0 or 1 here, never the switched-off mark.
            HintSlot rec = help_record_slot(g, kThrusterSteered);
            // The count goes from 0 to 1 to 2, and at 2 the hint is no longer due.
            rec.shown = wrapping_cast<int16_t>(rec.shown + 1);
            help_record_store(g, kThrusterSteered, rec);
            thruster_mark(g, kThrusterSteered);
        }
    } else {
        // The hero may hover without steering before this counter exists, so the block is grown
        // before the zero is written.
        pvar_extend(t, row, rth::kSteerTicks + 4);
        pvar_write_u32(t, row, rth::kSteerTicks, 0);
    }
    // The count is at most 2 here, never the switched-off mark.
    const int64_t after = int64_t{thruster_count(g, kThrusterSteered)} * kThrusterHoverPerCount + kThrusterHoverFirst;
    if (int64_t{pvar_read_u32(t, row, rth::kHoverTicks)} > after && help_state_free(g))
        thruster_show(ctx, kThrusterSteerHelp, kThrusterSteered);
}

}  // namespace

void rerer_thruster_help_update(ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const int32_t group =
        t[row].pvars.size() < rth::kGroup + 4 ? 0 : wrapping_cast<int32_t>(pvar_read_u32(t, row, rth::kGroup));
    // This is tested every tick, so the raise is repeated for as long as the group stays empty.
    if (group_count_alive(ctx, group, -1) == 0) story_flag_raise(ctx, kRererThrusterHelpFlag);
    thruster_first_hover(ctx, row);
    thruster_steering(ctx, row);
    GameState& g = ctx.game;
    // A context without an inventory falls back to the neutral view, so the item test needs no
    // null check.
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    if (inv.item_byte(kThrusterItem) != 0 && thruster_count(g, kThrusterItemHint) == 0 && help_state_free(g))
        thruster_show(ctx, kThrusterItemHelp, kThrusterItemHint);
}

}  // namespace qz::game
