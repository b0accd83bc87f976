// The hero's steps that the game tick and the gameplay bridge run outside
// the frame update: handing the queued moby requests to the game services,
// one tick of the three-stage fade, the hand model following the switch
// pulse, the taunt mask, and the follow camera's reset at a spawn point.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

struct MobyArray;

// Drains `moby_requests` in order: kind 2 a shadow record, all ones ends the
// batch, any other kind an area query from the hero's moby.
void hero_flush_moby_requests(HeroRecord& hero, const MobyArray& table, uint64_t hero_slot, GameServices& services);

// One tick of the fade on the value: rise to 1.0 by at most `fade_rate`, hold
// one tick, fall to 0.0 and stop.
void hero_fade_step(HeroRecord& hero, Ps2Float& value);

// The hand model scaled with the pulse about the head point (host floats).
void hero_switch_pulse_follow(HeroRecord& hero);

// One byte per record: 1 where both x and y truncate to 30 tenths.
std::vector<uint8_t> taunt_mask_from_records(std::span<const std::array<Ps2Float, 2>> records);

// Installs the level camera set and clears the camera's per-life state.
void reset_from_spawn_point(FollowCamera& camera, FollowCameraLevelSet set);

}  // namespace qz::game
