// The doom bot: the class update around its state machine (drop in, fall,
// bounce, face, jump, blast) and its hunting brain (the target choice, the
// feeler steering, the walk and the lunge).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"

namespace qz::game {

struct ServicesContext;

// The words of the bot's block beyond the jump plan's.
namespace doom_bot_word {
inline constexpr uint64_t kVelocity = 16;       // vec4
inline constexpr uint64_t kTickStart = 32;      // vec4, the position at the start of the tick
inline constexpr uint64_t kFallPenalty = 48;    // u32
inline constexpr uint64_t kAge = 52;            // u32
inline constexpr uint64_t kLastTarget = 60;     // u32
inline constexpr uint64_t kFaceTurn = 64;       // f32
inline constexpr uint64_t kWalkTurn = 68;       // f32
inline constexpr uint64_t kWalkSpeed = 92;      // f32
inline constexpr uint64_t kHandOver = 96;       // u32
inline constexpr uint64_t kSteer = 100;         // f32
inline constexpr uint64_t kWalkRecord = 112;    // the walker's record; its first word the step in 1/1024
inline constexpr uint64_t kGroundDepth = 160;   // u32
}  // namespace doom_bot_word

namespace doom_bot_state {
inline constexpr uint8_t kFirstRun = 0, kHunt = 2, kWalk = 4, kWander = 5, kFace = 6, kJump = 7, kFall = 8;
inline constexpr uint8_t kBlast = 11, kAlert = 12, kParked = 13, kDropIn = 14;
}  // namespace doom_bot_state

// The motion block's words to their saved copies and back.
void doom_bot_save_motion(ServicesContext& ctx, uint64_t row);
void doom_bot_restore_motion(ServicesContext& ctx, uint64_t row);

// Thrown off a surface: onto the probe's resolved point, moving along its
// push (no faster than 0.05), falling (state 8); while hunting a target the
// fall penalty rises by 500.
void doom_bot_bounce(ServicesContext& ctx, uint64_t row, const CollisionResult& probe);

// The explosion where the bot stands (inside the level box), the hit on the
// mobys around it and its sound; the bot goes in any case.
void doom_bot_blast(ServicesContext& ctx, uint64_t row);

// The best target for a bot looking from `q`: the attack-class mobys of the
// frame's target list within 40, scored by how far it must turn and how far
// they are (hidden ones 5 more, high ones 15 more); without one the hero
// when more than 3.2 away.
std::optional<uint64_t> doom_bot_pick_target(ServicesContext& ctx, uint64_t row, const std::array<float, 3>& q,
                                             bool allow_blocked);

// The walking direction near `angle` that the feelers find open, with the
// clearance found (100: the target is in reach of a feeler).
float doom_bot_steer(ServicesContext& ctx, uint64_t row, float angle, float feeler_height, float step,
                     const std::array<float, 3>& p, const std::optional<std::array<float, 3>>& target,
                     float& clearance);

// One hunting tick (states 2 to 5): true ends the tick before the ground check.
bool doom_bot_think(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
