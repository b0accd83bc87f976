// The dedaza help unit (see help.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/help.hpp"

#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"

namespace qz::game {

namespace {

namespace ddh = dedaza_help_pvar;

constexpr uint32_t kKeyItem = 20, kRideItem = 26, kDedazaOwnedSwitch = 9;
constexpr uint32_t kRideState = 114, kNearState = 59;

using DedazaHelpTick = HelpUnitTick;

// Has two stages: the first tick that passes the gate marks event 24, and texts 4000 and 4001 wait
// for a later tick.
void visit_texts(const DedazaHelpTick& t) {
    const uint8_t group = t.ctx.table[t.slot].respawn_group;
    if (!t.in(ddh::kBoxVisit) || !t.free() || group_state_lookup(t.ctx, t.game().current_level, group) == 255) return;
    if (t.word(ddh::kFirstVisit) == -1) {
        t.put(ddh::kFirstVisit, 0);
        mark_tutorial_event(t.game(), 24);
        return;
    }
    // Event 24 must read 3 or more before either text below can be asked for.
    if (t.event(24) <= 2) return;
    // Owning item 20 decides between text 4000 and text 4001, so one tick never asks for both. A
    // non-zero slot count stops a repeat.
    if (t.owns(kKeyItem) && help_since_event(t.game(), 56) > 18000 && t.count(28) == 0) t.ask(4000, 28);
    if (!t.owns(kKeyItem) && t.count(29) == 0) t.ask(4001, 29);
}

// Has no calm or free test and no latch: a flag is raised again on each tick its watched moby
// still qualifies.
void watched_flags(const DedazaHelpTick& t) {
    if (t.watched_in(ddh::kWatchRideA, kDedazaHelpRideClass, 4)) help_raise_flag(t.game(), 28);
    if (t.watched_in(ddh::kWatchRideB, kDedazaHelpRideClass, 4)) help_raise_flag(t.game(), 29);
    if (t.watched_in(ddh::kWatchNearA, kDedazaHelpNearClass, 5)) help_raise_flag(t.game(), 30);
    if (t.watched_in(ddh::kWatchNearB, kDedazaHelpNearClass, 5)) help_raise_flag(t.game(), 31);
}

void ride_box_texts(const DedazaHelpTick& t) {
    if (!t.in(ddh::kBoxRide)) {
        // The word at 12 needs a block of 16 bytes; without the size test this write would grow a
        // smaller block.
        if (t.ctx.table[t.slot].pvars.size() >= 16) t.put(ddh::kHintBlock, 0);
        return;
    }
    if (!t.calm || !t.free()) return;
    if (!t.owns(kRideItem)) {
        repeat_help_hint(t.ctx, 31, 4003, 31);
    } else if (t.watched_in(ddh::kWatchRideA, kDedazaHelpRideClass, 4)) {
        mark_tutorial_event(t.game(), 17);
    } else if (t.word(ddh::kHintBlock) == 0 && t.event(17) == 0) {
        t.put(ddh::kHintCount, wrapping_add(t.word(ddh::kHintCount), 1));
        trigger_help_hint(t.ctx, 32, 4004, 32);
    }
}

// The hero riding a class-615 moby in cuboid 4.
void ride_texts(const DedazaHelpTick& t) {
    // Once both slots have been counted, the ride check and its counter stop.
    if (t.count(70) != 0 && t.count(71) != 0) return;
    const HeroRecord& h = t.ctx.hero;
    // The index is tested against the table size before it is used, so the order of these
    // conditions matters.
    const bool riding = h.state == kRideState && h.ground_hit_kind == 1 && h.ground_hit_moby < t.ctx.table.size() &&
                        t.ctx.table[h.ground_hit_moby].class_id == kDedazaHelpRideClass && t.in(ddh::kBoxRide);
    if (!riding) {
        // A tick off the ride restarts the count, so text 2012 needs one unbroken ride.
        t.put(ddh::kRideCount, 0);
        return;
    }
    // The count stands still until slot 70 has been counted, so text 2011 comes before text 2012.
    if (t.count(70) == 0) {
        t.ask(2011, 70);
        return;
    }
    const int32_t n = wrapping_add(t.word(ddh::kRideCount), 1);
    t.put(ddh::kRideCount, n);
    // Counting from 0, the 1801st counted tick is the first to ask, and asking goes on until slot
    // 71 is counted.
    if (n > 1800) t.ask(2012, 71);
}

void dedaza_restless_text(const DedazaHelpTick& t) {
    // The wait word at 40 ends at byte 44; a smaller block is left alone when the hero is outside
    // the cuboid.
    const bool big = t.ctx.table[t.slot].pvars.size() >= 44;
    if (!t.in(ddh::kBoxRestless)) {
        if (big && t.word(ddh::kRestlessWait) != 0 && t.calm) t.put(ddh::kRestlessWait, 0);
        return;
    }
    if (t.event(25) == 0 && !t.calm) {
        // A non-zero wait keeps one restless spell from counting twice. A calm tick clears it, so
        // three counts mean three spells with calm between them.
        if (t.word(ddh::kRestlessWait) == 0) {
            t.put(ddh::kRestlessCount, wrapping_add(t.word(ddh::kRestlessCount), 1));
            t.put(ddh::kRestlessWait, 180);
        }
    } else if (t.calm && t.word(ddh::kRestlessWait) != 0) {
        t.put(ddh::kRestlessWait, 0);
    }
    if (t.calm && t.event(25) == 0 && t.word(ddh::kRestlessCount) >= 3 && t.free() && t.count(73) == 0)
        t.ask(4005, 73);
}

}  // namespace

void help_nearby_counter(ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    if (ctx.hero.prev_state != kNearState || help_unit_readings().hero_gate_b(ctx) != 0) return;
    const UpdateOrder order = moby_update_order(ctx.table, ctx.hero.position, ctx.game.groups);
    const Ps2Vec& h = ctx.hero.position;
    for (const uint64_t row : order.order) {
        const MobyRecord& m = ctx.table[row];
        if (m.class_id != kDedazaHelpNearClass) continue;
        const float dx = m.position.x.to_host() - h.x.to_host(), dy = m.position.y.to_host() - h.y.to_host();
        const float dz = m.position.z.to_host() - h.z.to_host();
        // The negated test also skips a moby whose distance is NaN.
        if (!(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 3.0f)) continue;
        // A moby with under 4 bytes of private block has no word to test and is still counted.
        if (m.pvars.size() >= 4 && pvar_read_word(ctx.table, row, 0).to_host() == 1.0f) continue;
        // Two mobys in reach add 2 in one tick. The check for 3 and 6 follows each single step, so
        // neither value is jumped over.
        const int32_t n = wrapping_add(help_word(ctx.table, slot, offset), 1);
        help_put_word(ctx.table, slot, offset, n);
        GameState& g = ctx.game;
        if ((n == 3 || n == 6) && help_state_free(g) && help_slot_count(g, 66) != -1) {
            g.help_state.reset_word = 1006;
            g.help_state.pending_index = 66;
            queue_help_message(g, 1006);
        }
    }
}

void dedaza_help_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& tb = ctx.table;
    MobyRecord& m = tb[slot];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        pvar_extend(tb, slot, ddh::kBlock);
        // The block must be extended first; the -1 is what visit_texts later takes as "not yet
        // visited".
        help_put_word(tb, slot, ddh::kFirstVisit, -1);
        return;
    }
    if (m.state != 1) return;
    // Calm is worked out once, so the triggers below judge the same hero reading.
    const DedazaHelpTick t{ctx, slot, help_hero_calm(ctx.hero)};
    GameState& g = ctx.game;
    visit_texts(t);
    // The cast makes a negative count large: -1 becomes 65535 and fails the test, as does a count
    // of 4 or more.
    if (static_cast<uint16_t>(t.count(66)) < 4 && (t.in(ddh::kBoxNearA) || t.in(ddh::kBoxNearB)))
        help_nearby_counter(ctx, slot, ddh::kNearCount);
    if (g.owned_items.size() > kDedazaOwnedSwitch && g.owned_items[kDedazaOwnedSwitch] != 0 && t.free() && t.count(30) == 0)
        t.ask(4002, 30);
    if (t.in(ddh::kBoxLate) && t.event(31) == 0 && t.free() && t.count(119) == 0) t.ask(20013, 119);
    watched_flags(t);
    ride_box_texts(t);
    if (t.calm && t.in(ddh::kBoxLongRun) && t.free() && help_since_event(g, 9) > 216000 &&
        !help_record_met_here(g, 67))
        t.ask(1007, 67);
    ride_texts(t);
    // Comes before dedaza_restless_text, which reads event 25 again in this same tick.
    if (t.in(ddh::kBoxEvent) && t.calm && t.event(25) == 0) set_tutorial_event(g, 25);
    dedaza_restless_text(t);
}

}  // namespace qz::game
