// How a jump moves the hero frame by frame: the ground phase before the
// launch and after the landing, the air phase, and the vertical step (the
// crouch, the launch with hold-to-jump-higher, gravity, the double jump's
// lift and the packs' boost curves).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// One entry of a boost curve: accelerations in units per frame per frame
// times 3600; a start of -999999 keeps the current acceleration.
struct PackBoostEntry {
    float start = 0;
    float change = 0;
    int32_t frames = 0;
};
inline constexpr float kKeepAcceleration = -999999.0f;
// The curve of a boosted state: A for 13, B for 15, C for any other.
std::span<const PackBoostEntry> pack_boost_curve(uint32_t state);
// The vertical speed the double jump lifts to, by the height dz gained since
// the take-off.
Ps2Float double_jump_lift(const HeroRecord& hero, Ps2Float dz);

bool hero_jump_motion(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float anim_time);
void hero_jump_vertical(HeroRecord& hero, const HeroTickContext& ctx);
void hero_pack_long_jump_motion(HeroRecord& hero, const HeroFrameArgs& args);
void hero_thruster_jump_hits(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float anim_time);
void zinko_climb_motion(HeroRecord& hero, Ps2Float anim_time);
void zinko_lean_step(HeroRecord& hero);
void hero_water_jump_prestep(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
