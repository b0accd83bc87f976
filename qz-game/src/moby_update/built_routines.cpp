// The built moby routine set, bound here at the top of the moby update, above
// the classes and the units whose routines it names; the scheduler declares it
// (scheduler/moby_routines.hpp) and the moby run reads it from its context.
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/fire_field.hpp"
#include "qz-game/src/moby_update/classes/floor_switch.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hoverboard.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trespasser_lock.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/travel/ship/ship.hpp"

namespace qz::game {

std::vector<uint64_t> GameMobyRunNeighbours::collision_query_mobys_sphere(const MobyCollisionContext& mobys,
                                                                        const Ps2Vec& centre, Ps2Float radius,
                                                                        uint32_t flags, uint64_t ignore_flag,
                                                                        uint64_t ignore_index) {
    return qz::game::collision_query_mobys_sphere(mobys, centre, radius, flags, ignore_flag, ignore_index);
}

std::optional<std::array<float, 3>> GameMobyRunNeighbours::hero_weapon_joint(const HeroRecord& hero,
                                                                           const ItemModel* model,
                                                                           uint32_t point) {
    return qz::game::hero_weapon_joint(hero, model, point);
}

void GameMobyRunNeighbours::scene_actor_step(ServicesContext& ctx) { qz::game::scene_actor_step(ctx); }

void GameMobyRunNeighbours::fire_field_deferred(ServicesContext& ctx, uint64_t slot) {
    fire_field_cells_step(ctx, slot);
}

void GameMobyRunNeighbours::ship_deferred(ServicesContext& ctx, uint64_t slot) { ship_glow_update(ctx, slot); }

void GameMobyRunNeighbours::moby_commands_drain(ServicesContext& ctx) { game_commands_apply(ctx); }

void GameMobyRunNeighbours::trespasser_lock_deferred(ServicesContext& ctx, uint64_t slot) {
    trespasser_lock_draw(ctx, slot);
}

void GameMobyRunNeighbours::floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float time) {
    qz::game::floor_switch_path_time(ctx, path, time);
}

void GameMobyRunNeighbours::drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max,
                                       int32_t flags, int32_t path) {
    qz::game::drop_bolts(ctx, slot, min, max, flags, path);
}

const MobyRoutines& default_moby_routines() {
    static GameParticleRoutines particles;
    static MobyRunNeighboursStandIn neighbours;
    static const MobyRoutines routines{&default_dispatch_table(), &default_unit_hooks(), &particles, &neighbours};
    return routines;
}

const MobyRoutines& moby_routines(const ServicesContext& ctx) {
    return ctx.routines != nullptr ? *ctx.routines : default_moby_routines();
}

}  // namespace qz::game
