// Effects and placements of scene actors that the scene data alone do not
// give: the moby run's per-tick scene actor step (levels 0, 7 and 14), the
// spark burst of one actor on level 14, and the motion glow and trail that
// class code emits from a scene actor.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

// Joint list n of the actor posed with its animation: axis rows and
// translation; identity without class data or when list n is missing or empty.
Ps2Mat4 joint_pose_matrix(const SceneActor& actor, uint32_t n);
// The actor's pose (its first joint list) and the actor point: position +
// (scale / 1024) x the pose's translation, w 1.
Ps2Mat4 scene_actor_pose(const SceneActor& actor);
std::array<float, 4> scene_actor_point(const SceneActor& actor, const Ps2Mat4& pose);
// Joint list n of the actor in the world: position + the list's translation x
// (scale x 1/1024), the translation's fourth word; the position with 1.0 when
// list n is missing or empty.
std::array<float, 4> scene_joint_position(const SceneActor& actor, uint32_t n);

// Step 4 of the moby run: nothing unless the flow mode is 2 and a scene is
// pending; then the level's placements and effects.
void scene_actor_step(ServicesContext& ctx);
void scene_actor_sparks(ServicesContext& ctx, const SceneActor& actor);
void creature_motion_fx(ServicesContext& ctx, const SceneActor& actor);

}  // namespace qz::game
