// The help trigger of level 13 (see help.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/help.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

namespace zhlp = zidedi_help_pvar;

// The linked moby is there: inside the table, of class 170, not removed.
bool zidedi_help_link_holds(const ServicesContext& ctx, uint64_t row) {
    // The row number comes from level data, so its bounds are tested before it is used. The class
    // test then rejects a different moby that happens to sit in that row.
    const MobyArray& t = ctx.table;
    const int32_t link = help_word(t, row, zhlp::kLink);
    if (link < 0 || uint64_t(link) >= t.size()) return false;
    const MobyRecord& m = t[uint64_t(link)];
    return m.class_id == kZidediHelpLinkClass && !moby_state::is_removed(m.state);
}

// Ownership matters only while the link does not hold. In that case an owner's help is marked as
// met wherever the hero stands, because the region is tested afterwards.
void zidedi_help_offer(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    if (!zidedi_help_link_holds(ctx, row)) {
        // Without an inventory the neutral view stands in, so the item test below can run either
        // way.
        const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
        if (inv.item_byte(kZidediHelpItemA) != 0 || inv.item_byte(kZidediHelpItemB) != 0) {
            help_record_mark_shown(g, kZidediHelpIndex);
            return;
        }
    }
    // Both tests must pass: a help that was shown before is not requested again when the hero
    // returns to the region.
    if (pvar_cuboid_holds_hero(ctx, row, zhlp::kHelpRegion) && !help_slot_ever_shown(g, kZidediHelpIndex))
        help_request_b(ctx, kZidediHelpMessage, kZidediHelpIndex);
}

}  // namespace

// The offer waits until no help is busy, no reset is pending, the hero is calm and the flow mode
// is 0; marking the help as met waits for the same moment. The snapshot work below it runs on
// every call.
void zidedi_help_update(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].activation_distance = 255;
    const HelpState& h = ctx.game.help_state;
    if (h.busy == 0 && h.reset_word == -1 && help_hero_calm(ctx.hero) && ctx.game.flow_mode == 0)
        zidedi_help_offer(ctx, row);
    const bool outside = !pvar_cuboid_holds_hero(ctx, row, zhlp::kOutsideRegion);
    // The flags are written after the refresh, so the two values set here are the ones that stand
    // when the update ends.
    hero_snapshot_refresh(ctx);
    ctx.game.hero_snapshot_flags = {1, outside ? uint8_t{1} : uint8_t{0}};
}

}  // namespace qz::game
