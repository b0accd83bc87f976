// Debris and fragments: the pieces a class update breaks a moby into are new
// mobys of fixed classes that fly off, spin and expire on their own. Each
// routine spawns the piece, fills its record and the private words its class
// update reads, draws its random values in a fixed order and refreshes its
// grid cell where said. A failed spawn draws nothing and changes nothing.
//
// Record fields in the runtime's names: the renderer's light word is the
// render word, the draw range the spawn mark, the update distance the
// activation distance and the active byte always_active.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

// Three class-315 children at heading steps of a third of a turn; the
// parent's words 20, 24 and 28 name them (index + 1, 0 for a failed spawn).
void spawn_class315(ServicesContext& ctx, uint64_t parent);

// The class-1510 glow flung along the direction: 1 or 0.
uint32_t spawn_wreck_glow(ServicesContext& ctx, float scale, uint64_t parent, const std::array<float, 4>& direction);

// The class-325 piece leaving the point away from the hero, turned by 20 to
// 60 degrees: six draws.
SlotSpawn spawn_class325(ServicesContext& ctx, uint64_t parent, const std::array<float, 4>& point);

// The class-403 piece: flung away from the hero (mode not 0) or following the
// parent's path (mode 0, no draw).
uint32_t spawn_class403(ServicesContext& ctx, uint64_t parent, float speed, uint8_t mode);

struct DebrisSpin {
    float scale = 0.0f;
    float gravity = 0.0f;
    float spin = 0.0f;
    float life_seconds = 0.0f;
    std::array<float, 4> position{};
    std::array<float, 4> velocity{};
    uint16_t class_id = 0;
    int32_t value = 0;
    int32_t extra = 0;
};
// The generic spinning piece: five draws.
SlotSpawn spawn_debris_spin(ServicesContext& ctx, const DebrisSpin& piece);

// `count` pieces of the classes first, first + 1, ...; then, with class
// choices above 0, a piece of a random class base + k at each debris point.
void spawn_debris_set(ServicesContext& ctx, uint64_t moby, int16_t first_class, int32_t count, uint16_t base_class,
                      int32_t class_choices, int32_t pieces, bool alternate);

// Three pieces of the packed classes flung along the moby's facing: the
// result of the third spawn.
SlotSpawn spawn_wreck_pieces(ServicesContext& ctx, uint64_t moby, uint64_t classes);

}  // namespace qz::game
