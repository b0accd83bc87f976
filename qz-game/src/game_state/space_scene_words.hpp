// The game state's words of the space scenes, the player's ship and the
// planets' cinematics: what the take-off, landing, fly-away and flight write
// for the rest of the game, the ship's dialog and request words, and the
// cinematic seen flags with their request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

// Where a landing left the hero (flag 1 once written: x, y, z and the yaw
// twice).
struct HeroPlacementWords {
    uint32_t flag = 0;
    std::array<formats::Ps2Float, 3> point{};
    std::array<formats::Ps2Float, 2> yaw{};
    friend bool operator==(const HeroPlacementWords&, const HeroPlacementWords&) = default;
};

// The placement a landing after a flight gives the hero.
struct PendingHeroPlacement {
    uint8_t flag = 0;
    std::array<formats::Ps2Float, 3> point{};
    formats::Ps2Vec rotation{};
    friend bool operator==(const PendingHeroPlacement&, const PendingHeroPlacement&) = default;
};

// The ship's engine trails: 32 left and 32 right points, the newest index
// and the count (at most 32).
struct TrailRing {
    std::array<std::array<formats::Ps2Float, 3>, 32> left{}, right{};
    uint64_t newest = 0;
    uint64_t count = 0;
    friend bool operator==(const TrailRing&, const TrailRing&) = default;
};

// The words the space scenes share with the rest of the game: the player's
// skip request, the level's travel state (6 while a take-off or landing
// plays, 0 after), the scene-manipulator-done flag, the two snapshot-hold
// bytes and the snapshot-dead word of a start, the pose overrides (one
// optional frame per moby index: the hero prop's), the ship actors' joint-0
// poses by moby, the hero's placement after a landing and the one pending
// for it, and the trail ring with its three colour words (the low half the
// start colour, the high half the end; a colour's top byte its alpha).
struct SpaceSceneWords {
    uint8_t skip = 0;
    uint32_t level_state = 0;
    uint8_t manips_done = 0;
    std::array<uint8_t, 2> snapshot_hold{};
    uint32_t snapshot_dead = 0;
    std::vector<std::optional<formats::MobyFrame>> pose_overrides;
    std::map<uint64_t, formats::Ps2Mat4> ship_joint_poses;
    HeroPlacementWords hero_placement;
    PendingHeroPlacement pending_placement;
    TrailRing trail_ring;
    std::array<uint64_t, 3> trail_colours{};
    friend bool operator==(const SpaceSceneWords&, const SpaceSceneWords&) = default;
};

// A planet's cinematic asked of the presentation: the counter rises by one a
// request (the presentation serves each new value once), the cinematic's code
// and how many ticks it plays.
struct CinematicRequest {
    uint32_t counter = 0;
    int32_t code = 0;
    int32_t duration = 0;
    friend bool operator==(const CinematicRequest&, const CinematicRequest&) = default;
};

// The dialog words the ship's boarding touches: the dialog's mode, its hold
// word, its timer and its counter.
struct DialogWords {
    uint32_t mode = 0;
    uint32_t hold = 0;
    uint64_t timer = 0;
    uint32_t counter = 0;
    friend bool operator==(const DialogWords&, const DialogWords&) = default;
};

}  // namespace qz::game
