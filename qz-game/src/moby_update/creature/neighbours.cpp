#include "qz-game/src/moby_update/creature/neighbours.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/src/moby_update/classes/breakables.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/type01.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type18.hpp"
#include "qz-game/src/particles/type22.hpp"
#include "qz-game/src/particles/type34.hpp"

namespace qz::game {

void GameCreatureNeighbours::bomb_scatter_spawn(ServicesContext& ctx, ScatterRecord record, uint64_t source,
                                                const Ps2Vec& position, const Ps2Vec& velocity,
                                                const Ps2Vec& direction, Ps2Float factor, int32_t divisor,
                                                bool second_ring, uint8_t mode) {
    if (record != ScatterRecord::Bomb) {
        capture_burst_spawn(ctx, source, position, velocity, direction, factor, divisor, second_ring, mode);
        return;
    }
    qz::game::bomb_scatter_spawn(ctx, bomb_scatter_style(), source, position, velocity, direction, factor, divisor,
                                 second_ring, mode);
}

bool GameCreatureNeighbours::particle_type22_spawn(ParticleSystem& ps, uint32_t& seed,
                                                   const Type22Request& request) {
    return qz::game::particle_type22_spawn(ps, seed, type22_params_from_words(request.words));
}

// The spark parameters are the type-34 record: the size cap, the shade's low
// byte as the angle, the life's low 16 bits as the frames, then the phase, its
// step and the amplitude.
bool GameCreatureNeighbours::particle_type34_spawn(ParticleSystem& ps, Ps2Float size, Ps2Float height,
                                                   const Ps2Vec& position, const Ps2Vec& velocity,
                                                   const SparkParams& params) {
    Type34Params record;
    record.size_cap = params.size;
    record.angle = wrapping_cast<uint8_t>(params.shade);
    record.frames = wrapping_cast<int16_t>(params.life);
    record.phase = params.angle;
    record.phase_step = params.turn;
    record.amplitude = params.rate;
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

CreatureNeighbours& creature_neighbours(const ServicesContext& ctx) {
    static CreatureNeighboursStandIn stand_in;
    CreatureNeighbours* set = moby_routines(ctx).creature;
    return set != nullptr ? *set : stand_in;
}

std::vector<Ps2Vec> GameCreatureNeighbours::breakable_debris_for_class(ServicesContext& ctx, uint64_t moby,
                                                                    Ps2Float scale, int32_t count,
                                                                    uint16_t value) {
    return qz::game::breakable_debris_for_class(ctx, moby, scale.to_host(), count, value);
}

bool GameCreatureNeighbours::particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) {
    return qz::game::particle_type01_spawn(ps, position, alpha);
}

}  // namespace qz::game
