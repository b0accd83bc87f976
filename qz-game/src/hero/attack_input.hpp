// The attack button of the item in hand: the wrench attacks (combo, jump
// attack, comet strike, the Reradazozi swing), the other items' own input
// routines, the look stance's wrench throw, and the Radiveza-Vava hover's
// double tap of R1.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The wrench throw the look stance requests: its heading and elevation, the
// direction, and whether it was aimed along the view.
struct WrenchThrow {
    bool aimed = false;
    Ps2Float heading{};
    Ps2Float elevation{};
    Ps2Vec direction{};
    Ps2Vec from{};
    friend bool operator==(const WrenchThrow&, const WrenchThrow&) = default;
};

void hero_thruster_hover_check(HeroRecord& hero, const HeroFrameArgs& args);
// The look stance's throw: after 20 frames aimed along the view (toward
// what a 10-unit probe meets, else the view heading less 0.12217305), before
// that along the facing.
WrenchThrow hero_wrench_throw(const HeroRecord& hero, const HeroTickContext& ctx);
void hero_wrench_throw_aim(HeroRecord& hero, const HeroFrameArgs& args);
// Whether the wrench model is in hand and free.
bool hero_wrench_model_ready(const HeroRecord& hero);

// ---- The equipment's side (its item routines and item state) -----------------
// The item's attack-input routine with (hero, args, true); false when the
// item has none.
bool hero_item_attack_routine(HeroRecord& hero, const HeroFrameArgs& args, uint32_t item_id);
// The jump attack's own lock byte of the wrench item.
bool wrench_jump_attack_locked(const HeroRecord& hero);
// Clears the hover flag byte of the item state.
void item_hover_flag_clear(HeroRecord& hero);
// Sets the wrench's throw request.
void wrench_throw_request(HeroRecord& hero, const WrenchThrow& request);

}  // namespace qz::game
