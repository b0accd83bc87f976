// The running ticks of the scenes played around a fixed placement: the
// take-off and the landing at the level's parked ship and the vendor's
// weapon demonstration, played in front of the vendor.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/travel/space/fly_away.hpp"
#include "qz-game/src/travel/space/space_step.hpp"

namespace qz::game {

// The scene-actor joint manipulators: `apply` on the hero's actor with the
// (state, moby) pairs of every slot, `pulse` (the idle joint swing) on a
// class-10 actor with its pose's class data (none without a pose).
class SceneActorManips {
public:
    virtual ~SceneActorManips() = default;
    virtual void apply(ServicesContext& ctx, uint64_t moby, std::span<const std::pair<uint64_t, uint64_t>> pairs) = 0;
    virtual void pulse(ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) = 0;
};
// The joint manipulators of the moby runtime: `apply` hands the spawned slots'
// mobys (the others absent) to scene_actor_manips_apply, `pulse` is
// scene_actor_pulse.
class GameSceneActorManips final : public SceneActorManips {
public:
    void apply(ServicesContext& ctx, uint64_t moby, std::span<const std::pair<uint64_t, uint64_t>> pairs) override;
    void pulse(ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) override;
};

// The shadow a ship actor casts, updated each tick of a take-off or landing
// (GameShipShadows in travel/ship).
class ShipShadows {
public:
    virtual ~ShipShadows() = default;
    virtual void update(ServicesContext& ctx, uint64_t moby) = 0;
};

// The ship's tint pulse at tick `tick`: 120 + int(80 cos(((tick & 63) - 32)
// pi / 32)) in host floats.
int32_t ship_tint_pulse(int32_t tick);

// Six type-2 exhaust puffs at the emitter points of the ship variant (the
// game state's, clamped to 0..2) placed by the moby's matrix; each draws
// three random floats and one random word. A zero s(4) stops the program.
void ship_exhaust_puffs(ServicesContext& ctx, Ps2Float size_offset, uint64_t moby);

// After a landing: started by the scene reader, the hero is stepped back
// 0.75 along his first rotation row onto the ground below when it lies
// within 0.3 of his height (an override of kind 4 and the game state's
// placement words); otherwise the pending placement, when there is one.
void place_hero_after_landing(SpaceTravel& travel, ServicesContext& ctx);

// One running tick of a take-off or landing around the scene origin: the
// skip (the game state's byte, or the pad's 0x10 or 0x40 once the scene has
// run s(30) ticks with the fade gone), the camera and the actors with their
// class effects (scene layers, manipulators, the hero prop on levels 13 and
// 10, the ship's pose, shadow, tint, effect level and glow, the landing's
// puffs), and at the scene's end the cast removed and outcome 0 or 1.
void take_off_landing_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame,
                           SceneActorManips& manips, ShipShadows& shadows);

// One tick of the weapon demonstration (with a scene and the demo placement
// only): the fade in from the state's fade and out over the last 12 ticks,
// the camera and the actors placed by the demo placement (class-0 actors
// manipulated) while the tick is before the scene's end; at the end the cast
// and the hero prop go, the placement is cleared and the outcome is 4.
void weapon_demo_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame, SceneActorManips& manips);

// The kinds' steps: the take-off, the landing, the weapon demonstration, the
// fly-away (its camera joints from `joints`, or the level's cuboids) and the
// flight.
class SpaceScenes final : public SpaceKindSteps {
public:
    SpaceScenes(SceneActorManips& manips, ShipShadows& shadows) : manips_(manips), shadows_(shadows) {}
    SpaceScenes(SceneActorManips& manips, ShipShadows& shadows, FlyAwayCameraJoints& joints)
        : manips_(manips), shadows_(shadows), joints_(&joints) {}
    SpaceScenes(const SpaceScenes&) = delete;
    SpaceScenes& operator=(const SpaceScenes&) = delete;
    void scene_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) override;
    void fly_away_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) override;
    void flight_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) override;
    void fly_away_prepare(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) override;

private:
    SceneActorManips& manips_;
    ShipShadows& shadows_;
    LevelCuboidCameraJoints level_joints_;
    FlyAwayCameraJoints* joints_ = &level_joints_;
};

}  // namespace qz::game
