// The running ticks of the scenes played around a fixed placement. Built so
// far: the vendor's weapon demonstration, played in front of the vendor.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "qz-game/src/travel/space/space_step.hpp"

namespace qz::game {

// The scene-actor joint manipulators applied to one actor's moby, with the
// (state, moby) pairs of every slot.
class SceneActorManips {
public:
    virtual ~SceneActorManips() = default;
    virtual void apply(ServicesContext& ctx, uint64_t moby, std::span<const std::pair<uint64_t, uint64_t>> pairs) = 0;
};
// Applies none until the scene-actor manipulators are ported.
class SceneActorManipsStandIn final : public SceneActorManips {
public:
    void apply(ServicesContext&, uint64_t, std::span<const std::pair<uint64_t, uint64_t>>) override {}
};

// One tick of the weapon demonstration (with a scene and the demo placement
// only): the fade in from the state's fade and out over the last 12 ticks,
// the camera and the actors placed by the demo placement (class-0 actors
// manipulated) while the tick is before the scene's end; at the end the cast
// and the hero prop go, the placement is cleared and the outcome is 4.
void weapon_demo_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame, SceneActorManips& manips);

// The kinds' steps as far as they are built: the weapon demonstration; the
// take-off, landing, fly-away and flight run nothing yet.
class SpaceScenes final : public SpaceKindSteps {
public:
    explicit SpaceScenes(SceneActorManips& manips) : manips_(manips) {}
    void scene_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) override;
    void fly_away_step(SpaceTravel&, ServicesContext&, uint32_t, SpaceTravelFrame&) override {}
    void flight_step(SpaceTravel&, ServicesContext&, SpaceTravelFrame&) override {}
    void fly_away_prepare(SpaceTravel&, ServicesContext&, SpaceTravelFrame&) override {}

private:
    SceneActorManips& manips_;
};

}  // namespace qz::game
