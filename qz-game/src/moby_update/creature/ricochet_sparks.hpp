// The ricochet sparks of effects.hpp at a size and speed range of the
// caller's: five type-27 sparks off the struck surface, each at a speed drawn
// from speed_min to speed_max. Plain single precision.
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

struct RicochetSparkStyle {
    Ps2Float size;
    Ps2Float speed_min, speed_max;
};

void spawn_ricochet_sparks(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity,
                           const std::array<float, 3>& normal, const RicochetSparkStyle& style);

}  // namespace qz::game
