// The comet strike's sweep inside the moby services: it collects the
// pickups and hits the kind-19 creatures within 2.7 of the thrown wrench,
// and hands back the hero snapshot taken during the tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"

namespace qz::game {

struct ServicesContext;

// The pickup classes, in the order they are tried.
inline constexpr std::array<uint16_t, 8> kCometPickupClasses{226, 204, 222, 1006, 214, 225, 213, 223};

// `view_point` is the tick's camera position (zero without a camera), the
// services' hero position for the walk; `strike_point` the wrench's.
std::optional<HeroSnapshot> comet_sweep(ServicesContext& ctx, const std::array<formats::Ps2Float, 3>& view_point,
                                        const std::array<formats::Ps2Float, 3>& strike_point);

}  // namespace qz::game
