// The small type-69 sparkle that several level units put at an eye, a muzzle
// or a glow point: counted as a type-69 request, full alpha (127), and tied
// to the asking moby's row plus one.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// The new particle's pool slot; none without a particle system or with the
// pool full (then counted as a refused spawn).
std::optional<uint32_t> unit_spark(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint64_t row);

}  // namespace qz::game
