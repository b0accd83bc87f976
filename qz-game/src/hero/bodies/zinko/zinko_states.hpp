// Zinko's states (67 to 82 and 125): the robot companion walking, jumping,
// hanging on ledges, gliding, kicking, hurt, burnt or lost in a pit.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

// The kick variants' rows (7 and 8); the enter action reads word 1.
extern const std::array<std::array<int32_t, 11>, 2> ZINKO_KICK_TABLE;
// The shimmy's speed by the animation frame (0..27).
extern const std::array<float, 28> ZINKO_SHIMMY_SPEED;

EnterOutcome zinko_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim,
                         uint32_t previous_phase);
void zinko_step(HeroRecord& hero, const HeroFrameArgs& args);
// False for a state it does not know.
bool zinko_motion(HeroRecord& hero, const HeroFrameArgs& args);
// The point 0.3 from the position along yaw + angle.
Ps2Vec zinko_side_point(const HeroRecord& hero, Ps2Float angle);
bool zinko_ledge_check_at(const HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& point);

}  // namespace qz::game
