// The gadgetbot's shared routines: the target assignment of the working bots
// (state 5), region tracking and steering (level 10; level 6 keeps the slot
// found at wake-up), the spark burst, the glow colour and its draw request,
// the candidate list and the target filter, and a bounded angle step.
//
// Plain single precision in the order written; the generator, its angles and
// the frame scaling are the console's. Links are moby index + 1.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// The registry record of the bots' glow hook (level 6).
inline constexpr uint32_t kGadgetbotGlowAddress = 0x2f37d0;
// At most this many free bots and vote entries take part in one assignment.
inline constexpr size_t kGadgetbotAssignMax = 50;

// The mobys the update order flags as candidates (flag 0x1000) this tick, in
// table order, seen from the context's view position.
std::vector<uint64_t> gadgetbot_candidate_list(const ServicesContext& ctx);
// The listed mobys whose target byte is set and whose class is of kind 5.
std::vector<uint64_t> gadgetbot_target_filter(const ServicesContext& ctx, std::span<const uint64_t> candidates);

// Scores the targets in reach of every free working bot (state 5, not
// striking, no live target), counts the votes, hands each target out to as
// many of the best-scoring bots as its capacity allows (spread over up to
// 100 degrees around it) and stamps every free bot with the frame.
void gadgetbot_assign_targets(ServicesContext& ctx);

// The region slot whose region holds both the hero and the bot (the last of
// them), -1 none; nothing at all on level 6.
void gadgetbot_track_region(ServicesContext& ctx, uint64_t row);
// The point to walk toward on the way to `goal` within the current region
// (the goal when the bot has none); the bot is pushed off the region's walls.
Ps2Vec gadgetbot_steer_point(ServicesContext& ctx, uint64_t row, const Ps2Vec& goal);

// Nine sparks around the point; the last spark's position with the point's w.
Ps2Vec gadgetbot_spark_burst(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity);

// The glow colour of a state byte.
uint32_t gadgetbot_glow_colour(uint8_t state);
// The glow's pulse, the tint's blend toward it, the three glow points and,
// once a frame per group, the glow draw request.
void gadgetbot_glow_update(ServicesContext& ctx, uint64_t row);

// The angle moved toward the target by at most `step` (not negative); the
// difference and the result each brought into [-pi, pi) by one turn.
void angle_step_toward(float target, float step, float& angle);

}  // namespace qz::game
