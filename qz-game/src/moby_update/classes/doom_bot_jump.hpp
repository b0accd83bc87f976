// The doom bot's jumps: the copies between the jump plan and its working
// words, the ballistic solver, the ground a jump may land on, the body's
// room probe and the jump planner.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

namespace doom_bot_field {
inline constexpr uint64_t kDestination = 0;  // vec4
inline constexpr uint64_t kTarget = 56;      // u32 moby index + 1, 0 none
inline constexpr uint64_t kJumpTarget = 192;  // vec4
inline constexpr uint64_t kJumpRise = 208, kJumpSpeed = 212, kJumpHeading = 216, kJumpGravity = 220;
inline constexpr uint64_t kJumpMaxSpeed = 224, kJumpTurn = 240;
inline constexpr uint64_t kJumpPhase = 239;  // byte
inline constexpr uint64_t kTakeOffFrame = 228;
inline constexpr uint64_t kCrouchSequence = 236, kTakeOffSequence = 237;  // bytes
inline constexpr uint64_t kBlock = 256;
}  // namespace doom_bot_field

// g, the gold byte of the bot's item (0 or 1), and the bot's size s = 1 + g/2.
float doom_bot_gold(const ServicesContext& ctx);
float doom_bot_size(const ServicesContext& ctx);
// Whether the class has a spawn template of class kind 5.
bool doom_bot_attack_class(const ServicesContext& ctx, uint16_t class_id);
// A surface code that names one of the surface kinds 0, 1, 3, 8, 11, 12, 13
// (a negative code or kind 31 names none).
bool doom_bot_deadly_surface(uint32_t surface_word);

inline constexpr uint8_t kDoomBotJumpingFlags = 13;

// The plan's working words to the plan and back.
void doom_bot_save_jump(MobyArray& mobys, uint64_t row);
void doom_bot_restore_jump(MobyArray& mobys, uint64_t row);

// Plans the ballistic jump from the bot's position to `x`: the target, the
// heading, a horizontal speed no faster than the plan's maximum and the
// rising speed (at most 0.116666675, the horizontal speed cut to match).
void doom_bot_solve_jump(MobyArray& mobys, uint64_t row, const std::array<float, 4>& x);

// The ground below `x` (from a unit above down to 5 below, never below
// 0.1): its height and normal; height 0 when there is none or it is a
// deadly surface (an attack-class moby is always ground).
struct DoomBotGround {
    float height = 0.0f;
    std::array<float, 3> normal{};
    friend bool operator==(const DoomBotGround&, const DoomBotGround&) = default;
};
DoomBotGround doom_bot_landing_ground(ServicesContext& ctx, uint64_t row, const std::array<float, 3>& x);

// The sphere of the bot's body at its position or at `hint`: nothing (kind
// 2), or the hit with its resolved point set, at the body's foot.
CollisionResult doom_bot_body_probe(ServicesContext& ctx, uint64_t row, uint32_t flags,
                                    const std::optional<std::array<float, 3>>& hint);

// Whether a jump toward `q` (no farther than 5.2 bot sizes) lands on usable
// ground with room for the bot along a clear arc; on success the bot's
// scene state byte becomes 13. With `line_test`, a clear straight line means no
// jump is needed there. Failing, the plan is tried again toward the halfway
// point while that is more than 0.5 away and still nearer than the last.
bool doom_bot_plan_jump(ServicesContext& ctx, uint64_t row, const std::array<float, 3>& q, bool line_test);

// One tick of the planned jump by its phase (byte 239): the crouch until
// its take-off frame, the flight, the descent to the ground, the landing;
// returns the phase.
uint8_t doom_bot_jump_step(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
