/*
 * Finds the input handler for the hero's item by its id and runs it, and contains the Zuvovuzaz's
 * own handler. The id must first have a row in the item table; the row's id then selects one
 * handler at most. A result of true says that a handler was called, not that it acted on the pad.
 */
#include "qz-game/src/hero/items/item_inputs.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"
#include "qz-game/src/hero/gadgets/vivavezev_item.hpp"
#include "qz-game/src/hero/gloves/glove_cycle.hpp"
#include "qz-game/src/hero/hoverboard/board_weapon.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/zevi/pda.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kZuvovuzazModelClass = 483;

}  // namespace

void zuvovuzaz_item_input(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t s = hero.state;
    const uint32_t k = hero.state_kind;
    // States 101 to 103, a set end reason or an active body turn the press away before the pad is
    // looked at.
    if ((s >= 101 && s <= 103) || hero.body_end_reason != 0 || hero.active_body != 0) return;
    if (!(k == 0 || k == 1 || k == 2 || k == 4) || hero.in_water != 0) return;
    // The pad pointer is tested before it is dereferenced; without a pad nothing happens.
    if (!args.ctx().pad || !pad_history_any(*args.ctx().pad, hero.attack_button_mask, 7)) return;
    // held_item is tested first because the model class is read through it.
    if (!hero.held_item || hero.current_item_id != item_id::kZuvovuzaz ||
        hero.held_item->held_item_class != kZuvovuzazModelClass || hero.switch_timer != 0)
        return;
    hero_switch_effect(hero, 24);
}

// The input function of the held item's row: the Zuvovuzaz's, the
// Vivavezev's, the Roridev's, the gloves', the Dodovovi's, the board
// weapon's and the PDA's.
bool hero_item_attack_routine(HeroRecord& hero, const HeroFrameArgs& args, uint32_t item) {
    const HeroItemEntry* row = item_input_by_id(item);
    if (!row) return false;
    if (row->item_id == item_id::kZuvovuzaz) {
        zuvovuzaz_item_input(hero, args);
        return true;
    }
    if (row->item_id == item_id::kVivavezev) {
        vivavezev_input(hero, args);
        return true;
    }
    if (row->item_id == kRoridevItem) {
        blaster_input(hero, args);
        return true;
    }
    // Gloves are recognised by a predicate on the id and share one handler.
    if (item_is_glove_id(narrow<uint32_t>(row->item_id))) {
        glove_input(hero, args);
        return true;
    }
    if (row->item_id == kDodovoviItem) {
        dodovovi_input(hero, args);
        return true;
    }
    if (row->item_id == kBoardWeaponItem) {
        board_weapon_input(hero, args);
        return true;
    }
    if (row->item_id == kPdaItem) {
        pda_input(hero, args);
        return true;
    }
    // So false covers both an id without a row and a row whose item has no handler here.
    return false;
}

}  // namespace qz::game
