// The homing rockets' smoke: a type-44 puff spawned as the services spawn
// one, then, when it went into the particle system, given a mode byte and
// the rocket smoke texture as asked.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;
struct Type44Params;

// The effect texture of the rockets' smoke.
inline constexpr uint64_t kShipMissileSmokeTexture = 23;

// Whether the puff was made (true without a particle system, as the
// services' spawn).
bool ship_missile_puff(ServicesContext& ctx, const Type44Params& params, bool set_mode, uint8_t mode,
                       bool set_texture);

}  // namespace qz::game
