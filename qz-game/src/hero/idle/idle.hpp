// The idle state, the look stances, the fidget states and the scripted walk
// to a point, with the routines the walking states share with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// A random idle fidget: the item in hand it needs (-1 any), its period and
// cooldown in seconds, its sequence, and whether it plays as state 64.
struct IdleFidget {
    int32_t item = -1;
    float period = 0;
    float cooldown = 0;
    uint8_t sequence = 0;
    uint8_t as_state = 0;
};

extern const std::array<IdleFidget, 5> IDLE_FIDGETS;

// State 0 without its enter animation, the idle sequence restarted with
// blend 8 when it is not the current one.
void hero_leave_look(HeroRecord& hero, const HeroFrameArgs& args);
void hero_item_pose_refresh(HeroRecord& hero, const HeroFrameArgs& args);
void hero_footprints(HeroRecord& hero, const HeroFrameArgs& args);
// The stick's heading with the walking speeds (0.015 or 0.095; the wade's own).
void hero_walk_target_speed(HeroRecord& hero, const HeroTickContext& ctx);
void hero_turn_fixed(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float limit);
void hero_turn_by_stick(HeroRecord& hero);
// Gait choice and the walking animation speed.
void hero_walk_gait(HeroRecord& hero, const HeroFrameArgs& args);
// The vertical part of the walking motions.
void hero_walk_vertical_part(HeroRecord& hero);

// The age (0 = newest) of the newest of the pad history's newest n entries
// that holds a bit of the mask.
std::optional<int32_t> pad_history_newest(const PadState& pad, uint32_t mask, int32_t n);
// Whether the stick's heading points sideways or back against the facing.
bool hero_stick_sideways_or_back(const HeroRecord& hero);

}  // namespace qz::game
