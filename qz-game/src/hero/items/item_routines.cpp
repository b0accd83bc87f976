/*
 * Adapts the tick's item routines to the free functions that do the work, taking the hero record
 * and the frame counter out of Play for them. The selection, the items update and the resync turn
 * the 64-bit frame into the item code's tick through the same helper, so all three count alike.
 * The update and the resync pass on the handlers given at construction, which are held by
 * reference and must outlive this object.
 */
#include "qz-game/src/hero/items/item_routines.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/hero/gadgets/gadget_sound.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/items/footsteps.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

int32_t item_tick_frame(uint64_t frame) { return narrow<int32_t>(frame); }

void HeroItemRoutines::hero_snapshot_apply(const HeroSnapshot& snapshot, Play& play) {
    qz::game::hero_snapshot_apply(snapshot, play.tick.hero);
}

void HeroItemRoutines::hoverboard_step(Play& play) { board_jump_bonus(play.tick.hero); }

void HeroItemRoutines::gadget_step(Play& play, MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed) {
    gadget_sound_step(play.tick.hero, hero_moby, sound, seed);
}

void HeroItemRoutines::item_step(Play& play, MobyRecord& hero_moby, HeroAnimServices& anim,
                                 const CollisionWorld& world, const MobyAnimSnapshot*, TickSoundServices& sound,
                                 uint32_t& seed) {
    // The animation snapshot parameter stays unnamed because the footsteps work from the hero, his
    // moby, the animation services and the world alone.
    footsteps_step(play.tick.hero, hero_moby, anim, &world, sound, seed);
}

void HeroItemRoutines::item_select(Play& play, ItemSelection& items, uint32_t& seed, const ItemEnv& env) {
    qz::game::item_select(play.tick.hero, items, seed, ItemTickInfo{env, item_tick_frame(play.tick.frame)});
}

void HeroItemRoutines::items_step(Play& play, ItemSelection& items, MobyArray& table, HeroAnimServices& anim,
                                  uint32_t& seed, const ItemEnv& env, GameServices& services) {
    items_update(play.tick.hero, items, table, anim, seed, ItemTickInfo{env, item_tick_frame(play.tick.frame)},
                 services, handlers_);
}

void HeroItemRoutines::item_resync(const ItemResyncData& data) {
    // All six pointers are dereferenced below, so a single null one skips both the dispatch and
    // the slots.
    if (!data.hero || !data.items || !data.table || !data.anim || !data.seed || !data.services) return;
    const ItemTickInfo tick{data.env, item_tick_frame(data.frame)};
    item_dispatch(*data.hero, *data.items, *data.table, *data.anim, *data.seed, tick, *data.services, handlers_);
    // Runs after the dispatch on the same hero and seed, so the slots see the item state the
    // dispatch has just left.
    equipment_slots_step(*data.hero, *data.seed);
}

}  // namespace qz::game
