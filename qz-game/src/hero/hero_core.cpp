/*
 * Adapts the tick's HeroCoreRoutines interface to free functions of the same names in qz::game.
 * Most methods take the hero record out of play.tick.hero and pass the other arguments on, so the
 * state that changes lives in the caller's objects and not in HeroCore. The class itself holds
 * just two borrowed pointers, the item handlers and the body neighbours, which must outlive it and
 * may be null. The calls are written with the full qz::game:: prefix because an unqualified name
 * would find the member first.
 */
#include "qz-game/src/hero/hero_core.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/hero/hero_init.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

// A source without a world falls back to the default collision world, since the free function
// takes a reference and queries it for the ground. The moby is changed too: its height and flags
// are written before the record is returned.
HeroRecord HeroCore::hero_init_from_moby(MobyRecord& hero_moby, const HeroSource& source, uint32_t& seed) {
    return qz::game::hero_init_from_moby(hero_moby, source.world ? *source.world : default_collision_world(), seed);
}

HeroFrameResult HeroCore::hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickContext& ctx,
                                            HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) {
    return qz::game::hero_frame_update(play.tick.hero, controlled, ctx, anim, seed, sound);
}

// The flag byte narrows to a bool, so 1 and 0x80 mean the same.
bool HeroCore::hero_set_state(Play& play, const HeroFrameArgs& args, uint32_t state, uint8_t flag) {
    return qz::game::hero_set_state(play.tick.hero, args, state, flag != 0);
}

bool HeroCore::hero_reset(Play& play, const HeroFrameArgs& args, uint8_t body, uint32_t state,
                          const BodySwitchRequest& request, const ItemCallback* item_callback) {
    return qz::game::hero_reset(play.tick.hero, args, body, state, request, item_callback);
}

void HeroCore::hero_set_transform(Play& play, const HeroFrameArgs& args, const Ps2Vec& position,
                                  const Ps2Vec& rotation, uint32_t state, uint32_t flag) {
    qz::game::hero_set_transform(play.tick.hero, args, position, rotation, state, flag != 0);
}

void HeroCore::hero_item_step(Play& play, const HeroFrameArgs& args, const ItemModel* model) {
    // Static, so one fallback serves every HeroCore without handlers; anything stored in it would
    // be shared between them.
    static NoItemHandlers fallback;
    // Built anew for each call because the model can differ from step to step; the table lives
    // only until this step returns.
    TableItemHandlers table(items_ ? *items_ : fallback, model);
    qz::game::hero_item_step(play.tick.hero, args, table);
}

void HeroCore::hero_flush_moby_requests(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services) {
    qz::game::hero_flush_moby_requests(play.tick.hero, table, hero_row, services);
}

std::vector<uint64_t> HeroCore::hero_effect_spawns(Play& play, MobyArray& table, uint64_t controlled_row,
                                                   GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                                   uint64_t frame) {
    return qz::game::hero_effect_spawns(play.tick.hero, table, controlled_row, services, sound, seed, frame);
}

void HeroCore::hero_moby_commands_apply(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services,
                                        uint64_t frame) {
    qz::game::hero_moby_commands_apply(play.tick.hero, table, hero_row, services, frame);
}

void HeroCore::hero_body_tick(Play& play, MobyArray& table, uint64_t hero_row, HeroAnimServices& anim,
                              GameServices& services, TickSoundServices& sound, uint32_t& seed, uint64_t frame) {
    static BodyNeighboursStandIn none;
    qz::game::hero_body_tick(play.tick.hero, table, hero_row, anim, services, sound, seed, frame,
                             neighbours_ ? *neighbours_ : none);
}

// Works on the record it is handed, not on play.tick.hero, so the caller chooses the hero; level
// is a reference the step can write back.
void HeroCore::hero_fade_step(HeroRecord& hero, Ps2Float& level) { qz::game::hero_fade_step(hero, level); }

void HeroCore::hero_start_anim(Play& play, HeroAnimServices& anim, uint32_t& seed, uint32_t sequence, uint8_t blend,
                               int32_t start_frame) {
    // The context and sound stay null here, so code reached from this start must not call ctx() or
    // play through args.sound; only anim() and rng() have something behind them.
    const HeroFrameArgs args{nullptr, &anim, &seed, nullptr};
    // The blend count becomes a float, 8 giving 8.0, while the sequence is cut to its low byte, so
    // 0x105 would start sequence 5.
    qz::game::hero_start_anim(play.tick.hero, args, ps2_int_to_float(blend), wrapping_cast<uint8_t>(sequence),
                              start_frame);
}

void HeroCore::hero_end_body(Play& play, const HeroFrameArgs& args, uint32_t reason) {
    qz::game::hero_end_body(play.tick.hero, args, reason);
}

}  // namespace qz::game
