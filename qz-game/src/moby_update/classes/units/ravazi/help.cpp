// The ravazi help unit (see help.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/help.hpp"

#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace rvh = ravazi_help_pvar;

// Watches where the hero is and what he is doing, asks for the level's help texts, and raises the
// events and flags that go with them. The first tick only sets up; each later one takes one
// reading of the hero's calm and passes it through a fixed row of tests. Most texts need a cuboid,
// a calm hero, a free message slot and a zero count for their own number. The order matters: event
// 3 is set ahead of the restless test and event 15 ahead of the gate test, and both tests stop on
// them. The restless and gate counters live in the unit's block between ticks.
constexpr uint32_t kAmmoItem = 15, kGroundItem = 8;
constexpr uint32_t kStateThirty = 30, kStateItem = 116;
constexpr uint32_t kOwnedSwitch = 12;

using RavaziHelpTick = HelpUnitTick;

// A missing inventory is replaced by the neutral view, so callers need no null test.
const InventoryView& inventory(const ServicesContext& ctx) {
    return ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
}

// The hero's item-15 count: the hero snapshot's when it is this frame's,
// else the inventory's.
int32_t ammo_count(const ServicesContext& ctx) { return help_hero_ammo(ctx, kAmmoItem); }

void first_texts(const RavaziHelpTick& t) {
    const std::vector<uint8_t>& flags = t.game().level_bytes;
    // Level flag 26 shuts off all three texts; an array too short to hold it counts as not set.
    // The first text also waits for a free slot, while the other two do not.
    if ((flags.size() > 26 && flags[26] != 0) || !t.calm) return;
    if (t.in(rvh::kBoxFirst) && t.free() && !help_slot_ever_shown(t.game(), 20)) t.ask(3000, 20);
    if (t.in(rvh::kBoxSecond) && !help_slot_ever_shown(t.game(), 21)) t.ask(3001, 21);
    if (t.in(rvh::kBoxThird) && !help_slot_ever_shown(t.game(), 23)) t.ask(3003, 23);
}

// The hero restless in cuboid 36 before event 3: once per 60 ticks the
// counter rises; standing still there at a multiple of 6 he is told.
void restless_text(const RavaziHelpTick& t) {
    MobyArray& tb = t.ctx.table;
    const bool inside = t.in(rvh::kBoxRestless);
    if (inside && t.event(3) == 0 && !t.calm) {
        // The count rises at once, then the wait is set to 60 and the update takes one off each
        // tick, so a hero who stays restless adds one every 60 ticks.
        if (help_word(tb, t.slot, rvh::kRestlessWait) == 0) {
            help_put_word(tb, t.slot, rvh::kRestlessCount, wrapping_add(help_word(tb, t.slot, rvh::kRestlessCount), 1));
            help_put_word(tb, t.slot, rvh::kRestlessWait, 60);
        }
    } else if (t.calm) {
        // Standing still clears the wait, inside the cuboid or not, so the next restless spell
        // counts from its first tick.
        help_put_word(tb, t.slot, rvh::kRestlessWait, 0);
    }
    const int32_t n = help_word(tb, t.slot, rvh::kRestlessCount);
    // Zero is excluded because it is a multiple of 6 too. A hero who stops at a count of 6 is
    // told; one who stops at 7 must get restless again until 12.
    if (inside && t.calm && t.event(3) == 0 && n != 0 && n % 6 == 0 && t.free() && t.count(22) == 0) t.ask(3002, 22);
}

void ammo_text(const RavaziHelpTick& t) {
    ServicesContext& ctx = t.ctx;
    const UpdateOrder order = moby_update_order(ctx.table, ctx.hero.position, ctx.game.groups);
    const uint64_t near = count_near_hero(order.order, 0, ctx);
    // Hero state 30 marks event 19, and the text below needs that event unset, so it is no longer
    // asked for once he has been in that state.
    if (ctx.hero.state == kStateThirty) {
        mark_tutorial_event(t.game(), 19);
        return;
    }
    if (!t.calm || near != 0 || !t.in(rvh::kBoxAmmo)) return;
    // More than 20 is needed: a count of 20 stays silent, 21 passes. The item must be owned as
    // well.
    if (ammo_count(ctx) > 20 && inventory(ctx).item_byte(kAmmoItem) != 0 && t.free() && t.count(74) == 0 &&
        t.event(19) == 0)
        t.ask(20000, 74);
}

void held_texts(const RavaziHelpTick& t) {
    if (!t.in(rvh::kBoxHeld) || !t.calm) return;
    const HelpUnitReadings& r = help_unit_readings();
    if (r.held_word(t.ctx, 1) < 3 && t.free() && t.count(64) == 0) t.ask(1004, 64);
    // The second text needs a count for number 64, so 1005 can only follow 1004.
    if (t.ctx.hero.state == 1 && r.held_word(t.ctx, 0) == -1 && t.free() && t.count(64) != 0 && t.count(65) == 0)
        t.ask(1005, 65);
}

void gate_text(const RavaziHelpTick& t) {
    MobyArray& tb = t.ctx.table;
    // Counts ticks with the gate set, calm or not, until event 15. The text needs more than 2, so
    // the third such tick is the first that allows it.
    if (help_unit_readings().hero_gate_a(t.ctx) != 0 && t.event(15) == 0) {
        hero_snapshot_refresh(t.ctx);
        help_put_word(tb, t.slot, rvh::kGateCount, wrapping_add(help_word(tb, t.slot, rvh::kGateCount), 1));
    }
    if (t.calm && t.event(15) == 0 && help_word(tb, t.slot, rvh::kGateCount) > 2 && t.free() && t.count(26) == 0)
        t.ask(3006, 26);
}

}  // namespace

void ravazi_help_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& tb = ctx.table;
    pvar_extend(tb, slot, rvh::kBlock);
    // Counted down before the restless test reads it, and never below zero.
    const int32_t wait = help_word(tb, slot, rvh::kRestlessWait);
    if (wait > 0) help_put_word(tb, slot, rvh::kRestlessWait, wait - 1);
    MobyRecord& m = tb[slot];
    // The set-up tick zeroes both counters and returns, so the tests begin a tick later.
    if (m.state == 0) {
        help_put_word(tb, slot, rvh::kGateCount, 0);
        help_put_word(tb, slot, rvh::kRestlessCount, 0);
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1) return;
    const HeroRecord& hero = ctx.hero;
    // Calm is read once, so all tests of the tick agree on it.
    const RavaziHelpTick t{ctx, slot, help_hero_calm(hero)};
    GameState& g = ctx.game;
    if (t.calm && t.in(rvh::kBoxFlag26)) help_raise_flag(g, 26);
    first_texts(t);
    if (t.in(rvh::kBoxEventThree) && t.calm && t.event(3) == 0) set_tutorial_event(g, 3);
    restless_text(t);
    if (t.calm && t.in(rvh::kBoxLongRun) && t.free() && t.count(24) == 0 && help_since_event(g, 9) > 216000)
        t.ask(3004, 24);
    ammo_text(t);
    held_texts(t);
    if (t.in(rvh::kBoxTwelve) && t.calm && t.free() && t.count(84) == 0) t.ask(3008, 84);
    // The ferry keeper sets this item's byte when closing its story, so the text follows that
    // hand-over wherever the hero stands, calm or not, as soon as flow mode is 0.
    if (g.owned_items.size() > kOwnedSwitch && g.flow_mode == 0 && g.owned_items[kOwnedSwitch] != 0 && t.free() &&
        t.count(25) == 0)
        t.ask(3005, 25);
    if (t.in(rvh::kBoxEventFifteen) && t.calm && t.event(15) == 0) set_tutorial_event(g, 15);
    gate_text(t);
    // Comes before the text below, which needs event 16 unset: a hero already in state 116 is not
    // told.
    if (hero.state == kStateItem && t.event(16) == 0) set_tutorial_event(g, 16);
    if (t.in(rvh::kBoxItem) && t.event(16) == 0 && hero.state_kind == 6 && hero.current_item_id == kGroundItem &&
        t.free() && t.count(27) == 0)
        t.ask(3007, 27);
    if (t.calm && t.in(rvh::kBoxFifteen) && t.free() && t.count(121) == 0) t.ask(20015, 121);
    // Asks for a state kind of 0 or 1 instead of calm, and for at least two owned items.
    if (t.in(rvh::kBoxOwned) && hero.state_kind <= 1 && t.count(79) == 0 && t.event(20) == 0 &&
        count_owned_items(ctx, 0, kInventoryItems) > 1)
        t.ask(20005, 79);
    // These last two need neither calm nor a free slot, and are raised again on every tick the
    // hero is inside.
    if (t.in(rvh::kBoxFlag24)) help_raise_flag(g, 24);
    if (t.in(rvh::kBoxStory)) story_flag_raise(ctx, 3);
}

}  // namespace qz::game
