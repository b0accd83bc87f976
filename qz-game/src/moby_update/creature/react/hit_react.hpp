// A creature's reaction to its damage record: whether it reacts, with which
// reaction code and animation step, how much damage it takes this tick and
// which push it gets. A cooldown in the creature's reaction block keeps a
// stream of hits from one source from restarting the reaction every tick.
//
// The reaction block lies at a base offset B of the private variables:
//   B+8  u8   weight class (0 light .. 3 heavy)
//   B+20 i16  source id of the running reaction
//   B+22 i16  source id of this tick's hit, -1 without one
//   B+28 u16  cooldown in ticks
// Plain IEEE single precision; the cooldowns are frame counts scaled to ticks.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct ServicesContext;

// The fourth push word that marks a planar push, scaled by the weight table.
inline constexpr uint32_t kPlanarPushMarker = 0x45AFDF66;  // 5627.925
// The caller's copy of a moby without a valid record.
inline constexpr uint64_t kNoHitKind = 2;

// response: 1 ignore the hit, 2 react, 3 the light form of reaction class 5,
// 4 its heavy form.
struct HitReaction {
    DamageRecord record;  // the processed record
    uint32_t processed = 0;
    uint32_t reaction_code = 0;  // 0..17
    uint32_t response = 0;
    Ps2Float damage{};
    int32_t source_id = -1;
    uint8_t step = 0;  // 1..13
    friend bool operator==(const HitReaction&, const HitReaction&) = default;
};

// The figures of the design.
inline constexpr std::array<float, 4> kHitDamageByWeight = {1.0f, 0.6666667f, 0.5f, 0.5f};
inline constexpr std::array<std::array<float, 8>, 4> kHitPushFactor = {{
    {1.0f, 0.95f, 1.2f, 1.4f, 1.4f, 1.15f, 1.0f, 2.0f},
    {1.0f, 0.85f, 1.1f, 1.2f, 1.2f, 1.0f, 1.0f, 1.5f},
    {1.0f, 0.75f, 1.0f, 1.0f, 1.1f, 0.85f, 1.0f, 1.25f},
    {1.0f, 0.65f, 0.9f, 1.0f, 1.0f, 0.75f, 1.0f, 1.0f},
}};
// Step by reaction code (0..17) and weight.
extern const std::array<std::array<uint8_t, 4>, 18> kHitReactionSteps;
// Cooldown frames of the codes that use the table; 0 for the others.
extern const std::array<int32_t, 18> kHitCooldownFrames;

// allow_mask lets light hits through a running cooldown (bits 0x01 .. 0x20);
// weight_override 0..3 forces a weight class, 4 reads it from B+8.
void creature_hit_react(HitReaction& out, ServicesContext& ctx, uint64_t row, const DamageRecord& record,
                        uint64_t base, uint32_t allow_mask, uint32_t weight_override);

}  // namespace qz::game
