// The routines of other parts of the game logic that the creature toolkit
// calls: the breakable debris of the common hazard classes, the bomb
// classes' scatter spawn and the particle spawns of the creature effects. A
// services context reaches them through its routines (moby_routines);
// without a set of its own, the stand-in below answers. The
// debris spread, the destruction bookkeeping, the region test, the splash
// moby and the effect mobys are the shared routines of class code, called
// directly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;
struct ParticleSystem;
struct SparkParams;
struct Type16Request;
struct Type22Request;

// The static spawn records the toolkit hands on; their contents are the
// receiving routine's.
enum class ScatterRecord : uint8_t { CaptureBurst = 0, Bomb = 1 };

class CreatureNeighbours {
public:
    virtual ~CreatureNeighbours() = default;
    // Up to `count` debris points of the moby's class from the debris table.
    virtual std::vector<Ps2Vec> breakable_debris_for_class(ServicesContext& ctx, uint64_t moby, Ps2Float scale,
                                                           int32_t count, uint16_t value) = 0;
    // 10 / k pieces around the position, 4 / k more on a second ring; k of 0 stops the program.
    virtual void bomb_scatter_spawn(ServicesContext& ctx, ScatterRecord record, uint64_t source, const Ps2Vec& position,
                                    const Ps2Vec& velocity, const Ps2Vec& direction, Ps2Float factor,
                                    int32_t divisor, bool second_ring, uint8_t mode) = 0;
    // The particle pool's spawns of types 16, 22 and 34: each takes a pool
    // slot (failing without a draw when the pool is full) and fills it; types
    // 16 and 22 take one generator step on success.
    virtual bool particle_type16_spawn(ParticleSystem& ps, uint32_t& seed, const Type16Request& request) = 0;
    virtual bool particle_type22_spawn(ParticleSystem& ps, uint32_t& seed, const Type22Request& request) = 0;
    virtual bool particle_type34_spawn(ParticleSystem& ps, Ps2Float size, Ps2Float height, const Ps2Vec& position,
                                       const Ps2Vec& velocity, const SparkParams& params) = 0;
    // A mark on the ground at the position with the alpha (no draw).
    virtual bool particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) = 0;
    // The trail of a flying captured creature at its position with its
    // matrix rows; it draws from the seed.
    virtual bool particle_type18_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                       const std::array<Ps2Vec, 3>& rows) = 0;
};

// The built routines: the particle spawns (types 1, 16, 18, 22 and 34) are
// the particle pool's own, the debris points the breakables' scatter and the
// bomb's scatter the bomb class's. The capture's burst names a spawn record
// whose contents nothing in the game gives: it scatters nothing.
class GameCreatureNeighbours final : public CreatureNeighbours {
public:
    // The breakables' own scatter over the class's collision shapes.
    std::vector<Ps2Vec> breakable_debris_for_class(ServicesContext& ctx, uint64_t moby, Ps2Float scale, int32_t count,
                                                   uint16_t value) override;
    // The bomb's scatter with the bomb's style; nothing for the capture's
    // burst.
    void bomb_scatter_spawn(ServicesContext& ctx, ScatterRecord record, uint64_t source, const Ps2Vec& position,
                            const Ps2Vec& velocity, const Ps2Vec& direction, Ps2Float factor, int32_t divisor,
                            bool second_ring, uint8_t mode) override;
    bool particle_type16_spawn(ParticleSystem& ps, uint32_t& seed, const Type16Request& request) override;
    bool particle_type22_spawn(ParticleSystem& ps, uint32_t& seed, const Type22Request& request) override;
    bool particle_type34_spawn(ParticleSystem& ps, Ps2Float size, Ps2Float height, const Ps2Vec& position,
                               const Ps2Vec& velocity, const SparkParams& params) override;
    // The real flash of the particle pool.
    bool particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) override;
    bool particle_type18_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                               const std::array<Ps2Vec, 3>& rows) override;
};

// The set the context runs with.
CreatureNeighbours& creature_neighbours(const ServicesContext& ctx);

}  // namespace qz::game
