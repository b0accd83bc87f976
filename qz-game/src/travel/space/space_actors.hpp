// The cast and the camera of a space scene: a chunk's actors spawned as
// mobys, placed each tick from their position tracks around the scene's
// origin, drawn from the records handed to the engine, and removed at the
// scene's end; the camera made from the chunk frame's key.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

inline constexpr int32_t kSpaceChunkFrames = 96;

// Where a scene is played: three rows, a position and a heading.
struct SpacePlacement {
    Ps2Mat34 rows{};
    Ps2Vec position{};
    Ps2Float heading{};
};

// The scene origin moby's rows, position and heading (the game state's
// scene origin), or the demo placement when `demo` is set.
SpacePlacement space_placement(const SpaceTravel& travel, const ServicesContext& ctx, bool demo);

// Sets the chunk and chunk frame 0, then, with a scene whose chunk this is,
// spawns each actor whose slot holds no moby (class 533 as the ship of the
// current variant) hidden, outside the update order and the grid.
void load_space_chunk(SpaceTravel& travel, ServicesContext& ctx, uint64_t chunk);

// Despawns the slots' mobys up to the first end slot; the list is emptied.
void remove_space_actors(SpaceTravel& travel, ServicesContext& ctx);

// (state, moby) of every slot, in order.
std::vector<std::pair<uint64_t, uint64_t>> space_actor_pairs(const SpaceTravel& travel);

// One tick further: tick and chunk frame up by one, the next chunk loaded
// when the frame passes 95.
void advance_space_chunk(SpaceTravel& travel, ServicesContext& ctx);

// The camera of the chunk frame's key placed by `at` (its yaw turned by the
// heading and wrapped into -pi..pi); `mirror` flips its side to up x forward.
// Stored in the state and the frame. False, and nothing made, when the chunk
// or the key is missing or `origin_needed` is set and the game state's scene
// origin flag is not 1.
bool space_camera_from_key(SpaceTravel& travel, const ServicesContext& ctx, const SpacePlacement& at,
                           bool origin_needed, bool mirror, SpaceTravelFrame& frame);

// What a scene kind does for each placed actor that holds a moby.
class SpaceActorWork {
public:
    virtual ~SpaceActorWork() = default;
    virtual void actor_placed(SpaceTravel& travel, ServicesContext& ctx, uint64_t actor, uint64_t moby) = 0;
};

// Places every actor of the chunk from its track at the chunk frame (samples
// frame / 2 and the next, half way on odd frames, on the second at a cut),
// poses it from the cache (or refreshes its grid cell), runs `work` and
// appends its draw record; the state keeps a copy of the list.
void place_space_actors(SpaceTravel& travel, ServicesContext& ctx, const SpacePlacement& at, SpaceActorWork* work,
                        SpaceTravelFrame& frame);

}  // namespace qz::game
