// The path flyers of level 2 (vazera), records "U118 1212" (class 1212,
// variant A) and "U118 1213" (classes 1213 and 1973, variant B): a flying
// craft that follows a level path at a constant pace of a third of its first
// segment's length a tick (a twelfth for variant B on level 10), turned as
// the path turns, wrapping at the end of the path (looped on level 9, and
// for variant B on level 10). While it is drawn it leaves an exhaust trail
// at each nozzle (three for A, two for B) and pulses: its colour flares red
// while the sine of its pulse phase is above 3/4, and its glow points (three
// for A, six for B) are drawn by the effect pass while the red is above 128,
// once per group and tick. It keeps a looping engine sound; a hit breaks it
// into three debris mobys, counts towards the level's story flag and
// despawns it. A flyer without a path despawns at once.
//
// Plain single precision, host sine; the pulse phase is drawn as a console
// angle.
//
// Private block (nothing happens while it holds fewer than 184 bytes for A
// or 232 for B): 43 start byte (1), 44 byte (40), 96 path (i32, -1 none),
// 100 parameter (f32, in points), 104 pulse phase (f32, radians), 108 engine
// voice (i32, -1 none), 112 pace length (f32, |point 0 - point 1|), 116
// start fraction (f32), 128 + 16k glow point k (vec4), then the glow colour
// (u32, 176 for A, 224 for B) and the offset of the group's word in the game
// state's marker buffer (i32, 180 / 228; negative: none).
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/shared/engine_trail.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace path_flyer_pvar {
inline constexpr uint64_t kStarted = 43, kByte44 = 44, kPath = 96, kParameter = 100, kPhase = 104, kVoice = 108,
                          kPaceLength = 112, kStartFraction = 116, kGlowPoints = 128;
// Per variant: glow colour, marker offset, block length.
inline constexpr uint64_t kGlowColourA = 176, kMarkerA = 180, kBlockA = 184;
inline constexpr uint64_t kGlowColourB = 224, kMarkerB = 228, kBlockB = 232;
}  // namespace path_flyer_pvar

inline constexpr uint16_t kPathFlyerClassA = 1212, kPathFlyerClassB = 1213, kPathFlyerClassB2 = 1973;
inline constexpr uint32_t kPathFlyerAddressA = 0x2ec4b8, kPathFlyerAddressB = 0x2ece18;
// The level-2 console word that counts destroyed flyers (story flag 2 once
// it passes 2) and the level-9 one (flag 15 once it passes 4).
inline constexpr uint32_t kPathFlyerCountWord2 = 0x15edf4, kPathFlyerCountWord9 = 0x15edfc;

// Variant B: classes 1213 and 1973.
bool path_flyer_is_b(uint16_t class_id);

// What a variant is built from: its trail records, debris classes, nozzle
// and glow-point counts and glow square.
struct PathFlyerVariant {
    bool level10_trail = false;  // a trail record of its own on level 10
    EngineTrailParams trail;
    EngineTrailParams trail_level10;
    std::array<uint16_t, 3> debris{};
    uint32_t nozzles = 0;      // trail joints 0..nozzles-1
    uint32_t glow_points = 0;  // glow joints first_glow_joint..
    uint32_t first_glow_joint = 0;
    float glow_size = 0, glow_push = 0;
};
const PathFlyerVariant& path_flyer_variant(bool b);

// The pulse colour word of the phase: R 192g + 32h, G 48g + 32h, B 48g +
// 48h, A 128g + 128h (h = 1 - g) with g = clamp(4 sin(phase) - 3, 0, 1),
// each truncated.
uint32_t path_flyer_pulse_colour(float phase);

// The unit's update, for both records.
void vazera_path_flyer_update(ServicesContext& ctx, uint64_t slot);

// The effect hook: the glow squares of every bright member of the moby's
// group of its class (red of its glow colour above 128), in member order.
FxBillboards vazera_path_flyer_glow_hook(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
