// The ririz help unit (see help.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/help.hpp"

#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"

namespace qz::game {

namespace {

namespace rzh = ririz_help_pvar;

constexpr uint32_t kRirizHelpItem = 14;

// The moby a word names: none for a negative word or a row past the array.
const MobyRecord* ririz_help_named(const MobyArray& tb, int32_t row) {
    if (row < 0 || static_cast<uint64_t>(row) >= tb.size()) return nullptr;
    return &tb[static_cast<uint64_t>(row)];
}

void ririz_help_release(const HelpUnitTick& t) {
    GameState& g = t.game();
    // The count is read once, before the loop, so several watched mobys can each offer the message
    // in the same tick.
    if (t.count(41) != 0) return;
    for (uint64_t k = 0; k < rzh::kWatchedCount; ++k) {
        const int32_t w = t.word(rzh::kWatched + 4 * k);
        if (w == -1) continue;
        const MobyRecord* m = ririz_help_named(t.ctx.table, w);
        // Just -1 means unused. Any other word that names no moby counts as one that has left
        // state 1, and the message is offered.
        if (m == nullptr || m->state != 1) help_offer(g, 6002, 41);
    }
}

// Posting one of the two alternative item hints uses up the other.
void ririz_help_item(const HelpUnitTick& t) {
    GameState& g = t.game();
    // Stops only when both counts are nonzero; while either is zero the offer is repeated each
    // tick.
    if (t.count(46) != 0 && t.count(47) != 0) return;
    const MobyRecord* d = ririz_help_named(t.ctx.table, t.word(rzh::kItemWatch));
    // Here a word that names no moby stops the hint, the opposite of the release check above.
    if (d == nullptr || !moby_state::is_removed(d->state)) return;
    if (t.owns(kRirizHelpItem)) {
        help_offer(g, 6007, 46);
        help_record_mark_shown(g, 47);
    } else {
        help_offer(g, 6008, 47);
        help_record_mark_shown(g, 46);
    }
}

void ririz_help_group(const HelpUnitTick& t) {
    if (!t.in(rzh::kBoxGroup) || group_count_alive(t.ctx, t.word(rzh::kGroup), -1) != 0) return;
    for (uint64_t k = 0; k < rzh::kWatchedCount; ++k) {
        const MobyRecord* m = ririz_help_named(t.ctx.table, t.word(rzh::kWatched + 4 * k));
        if (m == nullptr) continue;
        // The watched mobys act on record 40 in turn. With W0 removed and W1 in state 2, the
        // record is first stored with shown at -1 and then its hint is triggered. A moby in state
        // 1 does neither.
        if (moby_state::is_removed(m->state)) {
            HintSlot rec = help_record_slot(t.game(), 40);
            rec.shown = -1;
            help_record_store(t.game(), 40, rec);
        } else if (m->state != 1) {
            trigger_help_hint(t.ctx, 40, 6001, 40);
        }
    }
}

// A short progress table is grown to 128 bytes before entry 37 is set.
void ririz_help_progress(const HelpUnitTick& t) {
    const MobyRecord* e = ririz_help_named(t.ctx.table, t.word(rzh::kSignalWatch));
    if (e == nullptr || e->scene_state == 0) return;
    const std::vector<uint8_t>& bytes = t.game().level_bytes;
    // The size is checked before the index, so a table of 37 bytes or fewer counts as not yet set
    // and goes on to the call that grows it.
    if (bytes.size() > kRirizHelpProgressByte && bytes[kRirizHelpProgressByte] != 0) return;
    set_level_byte(t.ctx, kRirizHelpProgressByte, 1);
}

}  // namespace

void ririz_help_update(ServicesContext& ctx, uint64_t slot) {
    const HelpUnitTick t{ctx, slot, help_hero_calm(ctx.hero)};
    GameState& g = ctx.game;
    // This hint is queued directly and so needs the help state to be free, whereas the checks
    // below go through the offer and trigger calls. It does not end the tick: all four checks
    // still run, each behind its own conditions.
    if (t.count(42) == 0 && t.in(rzh::kBoxLook) && help_state_free(g)) {
        g.help_state.reset_word = 6003;
        g.help_state.pending_index = 42;
        queue_help_message(g, 6003);
    }
    ririz_help_release(t);
    ririz_help_item(t);
    ririz_help_group(t);
    ririz_help_progress(t);
}

}  // namespace qz::game
