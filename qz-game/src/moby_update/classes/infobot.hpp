// The thruster effect object (class 167): spawned in pairs when the hero
// starts the thruster pack, it lives while that pack is worn and active. It
// is never drawn itself. While the hero is in one of the pack's airborne and
// climbing states it ramps four effect parameters up, runs its particle
// effect every tick and ramps them down when he leaves those states; every
// tick of a ramp and of the active phase it queues the call that aligns it
// between two hero joints. Plain single precision; no random draws of its
// own (the alignment draws four).
//
// Private block (grown to 80 bytes): 0 ramp timer (i32), 4 joint pair (the
// alignment's), 8 holding (i32), 12 effect started (i32), 16..28 the effect
// point, 32..44 the parameters a, b, c, d (f32), 48..60 their steps (f32),
// 64..76 the alignment's jitter.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct GameState;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

namespace infobot_pvar {
inline constexpr uint64_t kRampTimer = 0, kHolding = 8, kEffectStarted = 12, kParams = 32, kSteps = 48,
                          kBlock = 80;
}  // namespace infobot_pvar

inline constexpr uint16_t kInfobotClass = 167;
// The parameters at their full values.
inline constexpr std::array<float, 4> kInfobotFull{0.0125f, 0.2f, 0.05f, 0.025f};

// Kind 66.
void infobot_update(ServicesContext& ctx, uint64_t slot);

// The ramp timer becomes `ticks` and the steps the full values over it.
void infobot_set_ramp(MobyArray& table, uint64_t slot, int32_t ticks);
// Four words at a private offset.
void infobot_set_params(MobyArray& table, uint64_t slot, uint64_t offset, const std::array<uint32_t, 4>& words);

// Whether the hero is in one of the states that run the effect (only with
// the thruster pack worn); `scale` is the frame-time factor's word.
bool infobot_effect_state(const HeroRecord& hero, formats::Ps2Float scale);

// Each point's fourth word of level path `path` becomes its distance to the
// next point, for every point but the last two; an index outside the path
// table changes nothing.
void path_segment_lengths(GameState& game, int32_t path);

}  // namespace qz::game
