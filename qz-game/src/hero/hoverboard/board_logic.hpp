// The hoverboard rider's logic and the steps it runs each frame of a ride:
// the tricks, the gates, rings and pickups along the track, the jump's
// score, and the point a fallen rider is put back at.
#pragma once

#include <array>
#include <optional>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct BoardRespawn {
    Ps2Vec position{};
    Ps2Vec rotation{};  // roll, pitch, yaw, w
    friend bool operator==(const BoardRespawn&, const BoardRespawn&) = default;
};

void hero_board_tricks(HeroRecord& hero, const HeroFrameArgs& args);
void hero_board_gates(HeroRecord& hero, const HeroTickContext& ctx);
void hero_board_score(HeroRecord& hero, const HeroTickContext& ctx);
// The respawn point ahead of the rider nearest to him (the hero's own place
// without a track, without the board or without respawn points).
BoardRespawn hero_board_respawn_point(const HeroRecord& hero, const HeroTickContext& ctx);

// A pose the board code hands to the trail: the hero's pose (three matrix
// rows and the position), the animation phase and the sequence and frame
// bytes (active, target, from, to).
struct BoardTrailPose {
    Ps2Mat4 pose{};
    Ps2Float phase{};
    std::array<uint8_t, 4> anim{};
    friend bool operator==(const BoardTrailPose&, const BoardTrailPose&) = default;
};
// The after-image trail's step with that pose instead of the moby's and the
// animation's; without one a fade ends the trail at once.
void afterimage_step_posed(HeroRecord& hero, const std::optional<BoardTrailPose>& pose, uint8_t fade);

// The board's ride checks (crash, water, wall) of the equipment's board
// code, run at the start of the ride and the ramp jump: true when they
// asked for another state.
bool board_step(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
