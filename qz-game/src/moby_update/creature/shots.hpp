// Shots that are mobys of their own: the turret shell launched with a burst
// of sparks, the small shot carrying two particles, the laser whose life
// follows from its range and speed, and two units that only need their
// private words. Plain single precision; the sines, cosines and arctangents
// are the host maths' own.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct GameState;

// The particles of the shots: a type-21 spark and a type-26 glow bound to a
// moby.
struct ShotSpark {
    float size = 0;
    Ps2Vec position{};
    std::array<float, 4> velocity{};
    uint32_t colour_a = 0, colour_b = 0;  // red in the low byte
    int32_t life = 0;
    int32_t word = 0;
    friend bool operator==(const ShotSpark&, const ShotSpark&) = default;
};
struct BoundParticle {
    uint64_t moby = 0;
    float size = 0;
    uint32_t colour = 0;
    int32_t ticks = 0;
    friend bool operator==(const BoundParticle&, const BoundParticle&) = default;
};
class ShotParticles {
public:
    virtual ~ShotParticles() = default;
    virtual void spark21(ServicesContext& ctx, const ShotSpark& spark) = 0;
    virtual void bound26(ServicesContext& ctx, const BoundParticle& particle) = 0;
};
// The services' type-21 spawn and type-26 glow on the moby's position.
class ServicesShotParticles final : public ShotParticles {
public:
    void spark21(ServicesContext& ctx, const ShotSpark& spark) override;
    void bound26(ServicesContext& ctx, const BoundParticle& particle) override;
};

struct ShellTimers {
    std::array<int32_t, 3> ticks{};
    friend bool operator==(const ShellTimers&, const ShellTimers&) = default;
};
// Three random durations scaled by the frame-time factor.
void random_timers3(ShellTimers& out, uint32_t& seed, const GameState& game);

// Class 458: 1 when spawned.
int32_t spawn_turret_shell(ServicesContext& ctx, ShotParticles& particles, bool owner_present, uint64_t owner,
                           const Ps2Vec& position, const Ps2Vec& direction, bool second_present, uint64_t second);
// Class 184.
int32_t spawn_shot184(ServicesContext& ctx, ShotParticles& particles, uint64_t parent, const Ps2Vec& position,
                      const Ps2Vec& direction, int32_t time);
// Class 1009. A negative or zero speed takes the direction's own length.
int32_t spawn_laser_1009(ServicesContext& ctx, float range, float speed, uint64_t parent, const Ps2Vec& direction,
                         const Ps2Vec& position);
// Class 848: (1, its row), or (0, 0).
std::pair<int32_t, uint64_t> spawn_class848(ServicesContext& ctx, float value, const std::array<float, 3>& point,
                                            const Ps2Vec& position, int32_t index, int32_t value2);
// Class 1898.
int32_t spawn_class1898(ServicesContext& ctx, const Ps2Vec& position, int32_t n, int32_t value, int32_t value2);

// Arms an existing moby (a block of at least 124 bytes) for a timed move
// described by five vectors, and marks the hero snapshot's motion block
// (its copied vectors) for the same duration.
void moby_launch_setup(ServicesContext& ctx, uint64_t row, const std::array<Ps2Vec, 5>& vectors, int32_t duration,
                       int32_t second_ticks, int32_t value);

}  // namespace qz::game
