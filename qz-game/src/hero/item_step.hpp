// The hero's item step and the hold poses of the item in hand.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The item table's side of the item trigger: an item's tag (2: the item
// has a handler the trigger may run) and the handler itself.
class HeroItemHandlers {
public:
    virtual ~HeroItemHandlers() = default;
    virtual uint8_t item_tag(uint32_t item) = 0;
    virtual void run_item_handler(uint32_t item, HeroRecord& hero, const HeroFrameArgs& args) = 0;
};

// Carries out the requests left in the record, in order: the deferred
// actions, the item trigger, the state request, the idle restart, the pose
// begin and the animation request; then clears the Vivavezev's state once
// it is no longer in hand. Every request is cleared when read.
void hero_item_step(HeroRecord& hero, const HeroFrameArgs& args, HeroItemHandlers& items);

// The held item's hold pose: its hold sequence while the hero stands idle,
// else its arm layers.
void hero_item_pose_begin(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
