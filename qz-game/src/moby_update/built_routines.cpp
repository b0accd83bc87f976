// The built moby routine set, bound here at the top of the moby update, above
// the classes and the units whose routines it names; the scheduler declares it
// (scheduler/moby_routines.hpp) and the moby run reads it from its context.
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/src/moby_update/classes/breakables.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/fire_field.hpp"
#include "qz-game/src/moby_update/classes/floor_switch.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hoverboard.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trespasser_lock.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type01.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type18.hpp"
#include "qz-game/src/particles/type22.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/moby_update/classes/ship_glow.hpp"

namespace qz::game {

// The members of this class pass their arguments to free routines, so the moby run can reach them
// through the neighbours object in its routine set.
std::vector<uint64_t> GameMobyRunNeighbours::collision_query_mobys_sphere(const MobyCollisionContext& mobys,
                                                                        const Ps2Vec& centre, Ps2Float radius,
                                                                        uint32_t flags, uint64_t ignore_flag,
                                                                        uint64_t ignore_index) {
    // The qualification is needed: inside the member the bare name would find the member itself,
    // and the call would recurse without end. The same holds for the other forwarders whose
    // routine shares their name.
    return qz::game::collision_query_mobys_sphere(mobys, centre, radius, flags, ignore_flag, ignore_index);
}

std::optional<std::array<float, 3>> GameMobyRunNeighbours::hero_weapon_joint(const HeroRecord& hero,
                                                                           const ItemModel* model,
                                                                           uint32_t point) {
    return qz::game::hero_weapon_joint(hero, model, point);
}

void GameMobyRunNeighbours::scene_actor_step(ServicesContext& ctx) { qz::game::scene_actor_step(ctx); }

void GameMobyRunNeighbours::rail_bot_actor_request(ServicesContext& ctx, const FrameRequest& request) {
    // The routine's name differs from the member's, so the bare call already reaches the free
    // function.
    voruziz_rail_bot_actor_request(ctx, request);
}

// The deferred members take a slot number and not a record, and pass it on unchanged; the routine
// finds the moby through the context's table.
void GameMobyRunNeighbours::fire_field_deferred(ServicesContext& ctx, uint64_t slot) {
    fire_field_cells_step(ctx, slot);
}

void GameMobyRunNeighbours::ship_deferred(ServicesContext& ctx, uint64_t slot) { ship_glow_update(ctx, slot); }

// Works on the whole context and takes no slot, unlike the deferred members around it.
void GameMobyRunNeighbours::moby_commands_drain(ServicesContext& ctx) { game_commands_apply(ctx); }

void GameMobyRunNeighbours::trespasser_lock_deferred(ServicesContext& ctx, uint64_t slot) {
    // The deferred step of this class is bound to its draw routine, where the fire field's goes to
    // a cells step and the ship's to the glow update.
    trespasser_lock_draw(ctx, slot);
}

void GameMobyRunNeighbours::floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float time) {
    qz::game::floor_switch_path_time(ctx, path, time);
}

// Four int32_t arguments follow one another here, so a swapped pair would still compile; the order
// min, max, flags, path has to match the routine's.
void GameMobyRunNeighbours::drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max,
                                       int32_t flags, int32_t path) {
    qz::game::drop_bolts(ctx, slot, min, max, flags, path);
}

// The creature toolkit's neighbours.

void GameCreatureNeighbours::bomb_scatter_spawn(ServicesContext& ctx, ScatterRecord record, uint64_t source,
                                                const Ps2Vec& position, const Ps2Vec& velocity,
                                                const Ps2Vec& direction, Ps2Float factor, int32_t divisor,
                                                bool second_ring, uint8_t mode) {
    // Only the bomb's record is served. Another value returns without spawning anything, and the
    // void result gives the caller no sign of it.
    if (record != ScatterRecord::Bomb) return;
    // The style is filled in here, so the creature code names a record and needs no knowledge of
    // the bomb class's own style data.
    qz::game::bomb_scatter_spawn(ctx, bomb_scatter_style(), source, position, velocity, direction, factor, divisor,
                                 second_ring, mode);
}

bool GameCreatureNeighbours::particle_type22_spawn(ParticleSystem& ps, uint32_t& seed,
                                                   const Type22Request& request) {
    // The request carries raw words, which are decoded into typed parameters before the spawn;
    // type 16 below hands its words over as they are.
    return qz::game::particle_type22_spawn(ps, seed, type22_params_from_words(request.words));
}

// The spark parameters are the type-34 record: the size cap, the shade's low
// byte as the angle, the life's low 16 bits as the frames, then the phase, its
// step and the amplitude.
bool GameCreatureNeighbours::particle_type34_spawn(ParticleSystem& ps, Ps2Float size, Ps2Float height,
                                                   const Ps2Vec& position, const Ps2Vec& velocity,
                                                   const SparkParams& params) {
    // The names cross over between the two structs: `shade` fills the angle, while `angle` fills
    // the phase. Matching the fields by name would put values in the wrong place.
    Type34Params record;
    record.size_cap = params.size;
    // Only the low 8 bits survive, so a shade of 0x123 becomes angle 0x23.
    record.angle = wrapping_cast<uint8_t>(params.shade);
    // The low 16 bits are read as signed: a life of 300 stays 300, but 40000 would become -25536.
    record.frames = wrapping_cast<int16_t>(params.life);
    record.phase = params.angle;
    record.phase_step = params.turn;
    record.amplitude = params.rate;
    // The velocity goes on as x, y and z without its w, and only the first part of the routine's
    // result is returned.
    return qz::game::particle_type34_spawn(ps, size, height, position, {velocity.x, velocity.y, velocity.z}, record)
        .first;
}

bool GameCreatureNeighbours::particle_type16_spawn(ParticleSystem& ps, uint32_t& seed,
                                                   const Type16Request& request) {
    return qz::game::particle_type16_spawn(ps, seed, request.words);
}

bool GameCreatureNeighbours::particle_type18_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                   const std::array<Ps2Vec, 3>& rows) {
    return qz::game::particle_type18_spawn(ps, seed, position, rows);
}


std::vector<Ps2Vec> GameCreatureNeighbours::breakable_debris_for_class(ServicesContext& ctx, uint64_t moby,
                                                                    Ps2Float scale, int32_t count,
                                                                    uint16_t value) {
    // The scale changes here from a console float to a host float, the form the breakables routine
    // takes.
    return qz::game::breakable_debris_for_class(ctx, moby, scale.to_host(), count, value);
}

// Unlike the type 16, 18 and 22 spawns, this one is given no random seed.
bool GameCreatureNeighbours::particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) {
    return qz::game::particle_type01_spawn(ps, position, alpha);
}

// The set.

const MobyRoutines& default_moby_routines() {
    // Function-local statics are built on the first call and last until the program ends, so the
    // pointers kept in `routines` stay valid for contexts that hold on to the set. The contexts
    // that fall back to it share these same two objects.
    static GameParticleRoutines particles;
    static GameMobyRunNeighbours neighbours;
    // The initialisers go by position: dispatch table, unit hooks, particle routines, then run
    // neighbours.
    static const MobyRoutines routines{&default_dispatch_table(), &default_unit_hooks(), &particles, &neighbours};
    return routines;
}

const MobyRoutines& moby_routines(const ServicesContext& ctx) {
    // services_context_new leaves `routines` null, so a fresh context gets the default set.
    // Reading the set through this function spares callers the null test. A set supplied by the
    // caller is returned by reference and must outlive its use.
    return ctx.routines != nullptr ? *ctx.routines : default_moby_routines();
}

}  // namespace qz::game
