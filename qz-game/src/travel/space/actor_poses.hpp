// The pose cache of space-scene actors: each actor slot gets its own copy of
// its class's animation data with the scene's animation installed as one
// sequence, kept while the actor's chunk is loaded; the copy is attached to
// the actor's moby, patched for one flight key, and asked for the world
// matrix of a named joint list.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// The cache entry of `slot` (the cache grown with empty entries to hold it),
// built again when empty or built for another chunk: the class's data from
// the scene class table, else from the provider (neither: none, the entry
// kept), the scene animation in the sequence slot the class's spawn template
// names (its animation byte; without a template, after the last sequence),
// or that slot empty when no animation is given. None while the entry is
// empty.
std::optional<ActorPose> actor_pose(SpaceTravel& travel, const MobyClassProvider& classes, uint64_t slot,
                                    uint32_t class_id, const formats::MobySequence* scene_animation);

// The moby's matrix and bounds recomputed with the copy as its class data,
// then its grid cells moved as the bounds refresh does.
void attach_actor_pose(MobyArray& table, GameState& game, uint64_t moby, const ActorPose& pose);

// Installs the one-frame pose of flight key `key` (built from the actor's
// key frames) in the entry's sequence slot, unless the entry already shows
// that key. A copy held elsewhere too is cloned first.
void patch_actor_pose(SpaceTravel& travel, uint64_t slot, std::span<const formats::MobyFrame> key_frames, uint64_t key);

// The world matrix of joint list `list` of the actor's class (the scene
// class table's lists, else the game state's) posed on the actor's copy at
// the moby's animation state and placed by the moby. None for a missing
// class, list or pose, and for a list that poses nothing.
std::optional<Ps2Mat4> actor_joint_matrix(SpaceTravel& travel, ServicesContext& ctx, uint64_t slot, uint32_t class_id,
                                          const formats::MobySequence* scene_animation, uint64_t moby, uint64_t list);

}  // namespace qz::game
