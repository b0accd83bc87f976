// The fly-away: the level's parked ship (the game state's scene origin) lifts
// off with two copies riding in it (a class-0 and a class-10 moby), flies
// along one of the level's paths leaving its two engine trails, and ends
// with the destination level once the picture has faded to black or the
// path runs out. It plays no scene chunks; the camera blends between two
// joints of the level's posed models.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// One joint record of the level's posed models: its translation and the two
// angles after its axes.
struct FlyAwayCameraJoint {
    std::array<Ps2Float, 3> position{};
    Ps2Float angle_a{}, angle_b{};
    friend bool operator==(const FlyAwayCameraJoint&, const FlyAwayCameraJoint&) = default;
};

// The joint records of the first model of the level's posed models.
class FlyAwayCameraJoints {
public:
    virtual ~FlyAwayCameraJoints() = default;
    // None when the model or the joint is missing.
    virtual std::optional<FlyAwayCameraJoint> joint(const GameState& game, uint32_t index) = 0;
};

// The level's cuboids (the first of the shape lists in the game state's
// shared level record) as the joint records: a cuboid's centre and the first
// two of its angle words (record bytes 112 and 116), the bits unchanged; none
// past the list or without shapes.
class LevelCuboidCameraJoints final : public FlyAwayCameraJoints {
public:
    std::optional<FlyAwayCameraJoint> joint(const GameState& game, uint32_t index) override;
};

// The path's points with their banks (plain floats): 0 at the first point,
// the turn at each interior point and, at the last, the turn back toward the
// first, each wrapped into -pi..pi; all scaled so the largest interior turn
// is 0.34906584. A path whose interior makes no turn keeps banks of 0.
std::vector<FlyAwayPoint> fly_away_banked_path(std::span<const Ps2Vec> points);

// The lift's blend at elapsed tick `e` with k = s(120): (1 - cos(e pi / k))
// / 2 in plain floats while e < k, then 1.
float fly_away_lift_blend(int32_t e, int32_t k);

// Run by the fading mode before the fly-away runs: the ship's sequences set,
// the two copies spawned (with a path index), a kind-0 scene request at the
// hero, the camera blend reset, and the level path copied with its banks
// (a path of one point keeps the old one).
void fly_away_prepare(SpaceTravel& travel, ServicesContext& ctx);

// One running tick: on the first, request 0, the ship's sound and a fade of
// s(12) ticks; after that, the camera blend and the ship's lift, then its
// flight along the path with the trail ring, the glow and the trail calls,
// the copies placed in the ship, and outcome 2 with the destination level
// when the path runs out or the fade reaches 1 (a skip press starts it).
void fly_away_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame,
                   FlyAwayCameraJoints& joints);

}  // namespace qz::game
