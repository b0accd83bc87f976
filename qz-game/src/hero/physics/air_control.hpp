// Steering in the air, pushes, and the guards that stop the hero at walls,
// pit edges, drops and steep slopes, and the prediction of a fall's length.
#pragma once

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

void hero_air_control(HeroRecord& hero, const HeroFrameArgs& args);
Ps2Float hero_air_accelerate(HeroRecord& hero, Ps2Float rate);
void hero_external_push(HeroRecord& hero, Ps2Float scale, Ps2Float dead);
void hero_apply_push_velocity(HeroRecord& hero, Ps2Float decay);
void hero_wall_block(HeroRecord& hero, const HeroTickContext& ctx, bool use_yaw);
void hero_ledge_stop(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float look_time, Ps2Float min_reach);
void hero_air_wall_deflect(HeroRecord& hero);
// Ticks until the hero reaches `height` falling with `gravity` per tick
// (negative height: the ground along the predicted fall); the default when
// there is no such moment.
Ps2Float hero_fall_ticks(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float default_ticks, Ps2Float gravity,
                         Ps2Float height);

}  // namespace qz::game
