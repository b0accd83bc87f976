// The tick's item routines over the equipment spine: the early selections,
// the items update with its dispatch, and the item callback.
#pragma once

#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/items/items.hpp"

namespace qz::game {

class HeroItemRoutines final : public ItemRoutines {
public:
    explicit HeroItemRoutines(ItemHandlers& handlers) : handlers_(handlers) {}
    // The tick's snapshot back into the hero record (what the mobys changed
    // during their run).
    void hero_snapshot_apply(const HeroSnapshot& snapshot, Play& play) override;
    // The board jump's bonus.
    void hoverboard_step(Play& play) override;
    void item_select(Play& play, ItemSelection& items, uint32_t& seed, const ItemEnv& env) override;
    void items_step(Play& play, ItemSelection& items, MobyArray& table, HeroAnimServices& anim, uint32_t& seed,
                    const ItemEnv& env, GameServices& services) override;
    // The item sounds and the gadget sound queue of the tick.
    void gadget_step(Play& play, MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed) override;
    // The footsteps of the tick.
    void item_step(Play& play, MobyRecord& hero_moby, HeroAnimServices& anim, const CollisionWorld& world,
                   const MobyAnimSnapshot* snapshot, TickSoundServices& sound, uint32_t& seed) override;
    // The item callback: the dispatch, then the equipment slots.
    void item_resync(const ItemResyncData& data) override;

private:
    ItemHandlers& handlers_;
};

// The tick counter as the item code's 32-bit tick.
int32_t item_tick_frame(uint64_t frame);

}  // namespace qz::game
