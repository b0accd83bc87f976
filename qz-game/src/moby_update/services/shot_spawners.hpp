// Glows pinned to mobys (particle type 26) and the shot spawners that make
// a projectile moby and may pin a glow to it.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// A glow on the moby's position: the type counted; without a particle system
// one generator step and nothing more; a full pool counts a failed spawn and
// draws nothing. The moby index must be a slot of the table.
bool spawn_particle_type26(ServicesContext& ctx, float size, uint64_t moby, uint32_t colour, int32_t frames);
// The same on a joint, drawn 0.4 toward the hero so that the moby's own
// model does not hide it.
bool spawn_particle_type26_at(ServicesContext& ctx, float size, uint64_t moby, uint32_t colour, int32_t frames,
                              uint16_t joint);

// A shot moby of the class at the position block with the rotation block,
// flying at `speed` along its pitch (rotation y) and heading (rotation z),
// owned by `owner` and aimed at `target` when bit 0 of the flag is set; its
// scale is the owner's relative to the owner's class, in the new class. Class
// 295 carries a glow on joint 0. 1 when the moby was made, else 0.
int32_t spawn_shot_of_class(ServicesContext& ctx, uint16_t class_id, float speed, uint64_t owner,
                            const Ps2Vec& position, uint32_t target_flag, uint64_t target, const Ps2Vec& rotation,
                            int32_t life);
// Class 82: the velocity is the owner's private words 192 to 204, the scale
// the class's own, and every shot carries the glow.
int32_t spawn_shot82(ServicesContext& ctx, float speed, float value, uint64_t owner, const Ps2Vec& position,
                     uint32_t target_flag, uint64_t target, const Ps2Vec& rotation, int32_t life);

}  // namespace qz::game
