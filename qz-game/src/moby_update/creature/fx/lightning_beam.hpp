// The lightning beam: a jagged line of 20 points from a start to an end
// point that wanders a little every tick, a wavy glow line along it, four
// short side branches that flicker at both ends and three sparks at the
// ends, advanced in a BeamRecord that the beam renderer draws. Plain single
// precision; the draws from the services' seed are fixed in number and order
// (122 an update without rebuilt branches, 7 fewer for each rebuilt one).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"

namespace qz::game {

struct ServicesContext;

// One type-53 spark of the beam: two sizes, a third value, the position,
// the life in ticks, the colour, a word, the spin and the velocity.
struct BeamSpark {
    float size_a = 0, size_b = 0, third = 0;
    std::array<float, 4> position{};
    int32_t life = 0;
    uint32_t colour = 0;
    uint32_t word = 0;
    int8_t spin = 0;
    V3f velocity{};
    friend bool operator==(const BeamSpark&, const BeamSpark&) = default;
};

// Where the beam's sparks go: the particle system's type-53 spawn.
class BeamSparks {
public:
    virtual ~BeamSparks() = default;
    virtual void spawn(ServicesContext& ctx, const BeamSpark& spark) = 0;
};
// The services' type-53 spawn: the sizes and the third value as given, the
// life as the frames, the word as the spin mode and the spin's byte (1 or
// 255) as the puff's rotation step.
class ParticleBeamSparks final : public BeamSparks {
public:
    void spawn(ServicesContext& ctx, const BeamSpark& spark) override;
};

void lightning_beam_update(ServicesContext& ctx, BeamRecord& beam, BeamSparks& sparks,
                           const V3f& start, const V3f& aim, const V3f& end);

}  // namespace qz::game
