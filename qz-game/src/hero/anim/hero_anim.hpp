// Animation control of the hero code: the one way a state starts a sequence
// (hero_start_anim, which also makes the back item follow and mirrors the
// sequence onto the hoverboard) and the playback speed that makes the
// animation meet a deadline.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

void hero_start_anim(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float blend, uint8_t sequence,
                     int32_t start_frame = 0);
// The speed that brings the animation to `target_time` in `ticks` ticks
// (max_step -1.0: set at once, else moved by at most max_step).
void hero_anim_speed_from_motion(HeroRecord& hero, Ps2Float target_time, Ps2Float ticks, Ps2Float factor,
                                 Ps2Float max_step, const HeroAnimQuery& query);
void board_anim_mirror(HeroRecord& hero, Ps2Float blend, uint8_t sequence, int32_t start_frame);
// The back item's blend frames for a hero start with this blend.
int32_t back_item_blend_frames(Ps2Float blend);

}  // namespace qz::game
