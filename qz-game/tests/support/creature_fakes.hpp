// A recording fake of the creature toolkit's neighbour routines: every call
// is logged as "name(arguments)" and answered as scripted; debris comes from
// a list. It draws from the seed only where a particle spawn that succeeds
// would.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game::test {

struct RecordingCreatureNeighbours final : CreatureNeighbours {
    CallLog* log = nullptr;
    std::vector<Ps2Vec> debris;

    std::vector<Ps2Vec> breakable_debris_for_class(ServicesContext& ctx, uint64_t moby, Ps2Float scale, int32_t count,
                                                   uint16_t value) override;
    void bomb_scatter_spawn(ServicesContext& ctx, ScatterRecord record, uint64_t source, const Ps2Vec& position,
                            const Ps2Vec& velocity, const Ps2Vec& direction, Ps2Float factor, int32_t divisor,
                            bool second_ring, uint8_t mode) override;
    // The particle spawns are logged and refused unless particles_succeed.
    bool particles_succeed = false;
    std::vector<Type16Request> type16;  // the type-16 requests, in order
    std::vector<Type22Request> type22;  // the type-22 requests, in order
    struct Type34Spawn {
        Ps2Float size, height;
        Ps2Vec position, velocity;
        SparkParams params;
    };
    std::vector<Type34Spawn> type34;  // the type-34 spawns, in order
    bool particle_type16_spawn(ParticleSystem& ps, uint32_t& seed, const Type16Request& request) override;
    bool particle_type22_spawn(ParticleSystem& ps, uint32_t& seed, const Type22Request& request) override;
    bool particle_type34_spawn(ParticleSystem& ps, Ps2Float size, Ps2Float height, const Ps2Vec& position,
                               const Ps2Vec& velocity, const SparkParams& params) override;
    bool particle_type18_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                               const std::array<Ps2Vec, 3>& rows) override;
    bool particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) override;
};

}  // namespace qz::game::test
