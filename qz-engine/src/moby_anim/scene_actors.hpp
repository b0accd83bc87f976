// The actors of a running cut-scene: once a frame their poses go from the
// scene into their moby rows, the scene-actor joint manipulators of the game
// logic run over them, and each actor's glow is worked out from its moby.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/src/app.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"

namespace qz::game {
struct ServicesContext;
}

namespace qz::engine {

namespace gameplay {
struct Play;
}

// The game logic's joint manipulators of scene actors: the hero's, run on the
// hero actor's moby with the list of all actors (for the listed actors of
// classes 1289, 1290 and 433, on the levels that have them), and the idle
// joint swing of one actor's moby posed with the actor's class data (may be
// none).
class SceneActorManips {
public:
    virtual ~SceneActorManips() = default;
    virtual void apply_hero_manips(game::ServicesContext& ctx, uint64_t hero_moby,
                                   std::span<const CutSceneActor> actors) = 0;
    virtual void idle_manip(game::ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) = 0;
};

// The game logic's routines: scene_actor_manips_apply with every actor's
// moby (absent for an actor without one or past the table) and
// scene_actor_pulse.
class SceneActorGameManips final : public SceneActorManips {
public:
    void apply_hero_manips(game::ServicesContext& ctx, uint64_t hero_moby,
                           std::span<const CutSceneActor> actors) override;
    void idle_manip(game::ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) override;
};

// The moby classes whose scene actors swing idly.
inline constexpr uint16_t kIdleSwingClasses[] = {10, 419, 1365};

// One frame of the scene's actors against the play state (nothing without a
// set-up scene): the driven actors' rows take the pose, the cut-scene glow
// squares of the effect drawing are emptied, the manipulators run, every
// actor's glow flag and word are rewritten. `glow_on` is the
// mobys' glow switch.
void sync_scene_actors(ActiveScene& scene, gameplay::Play& play, SceneActorManips& manips, bool glow_on);

// The system: ActiveScene and Play (both optional; either missing: nothing).
void sync_scene_actors_system(platform::World& world, SceneActorManips& manips);

inline constexpr const char* kSyncSceneActors = "sync_scene_actors";

}  // namespace qz::engine
