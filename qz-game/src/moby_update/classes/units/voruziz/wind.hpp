// Level 14's wind zone ("U498 610", class 610): it blows along its heading.
// While the hero is inside its activity cuboid it streams 48 drifting motes
// through its mote cuboid (drawn through "U498 610 motes"), writes its drift
// of a tick (20 units a second along the heading) into four console words,
// and, while the hero is inside its push cuboid on suitable footing, adds a
// push along the heading to the hero's push velocity. The push ramps up over
// the ramp length while he stays and dies away over at most 30 frames once
// he leaves.
//
// Plain single precision, the generator's draws and the frame scaling
// excepted.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVoruzizWindClass = 610;
inline constexpr uint32_t kVoruzizWindHookAddress = 0x2EB810;  // "U498 610 motes", level 14
inline constexpr uint64_t kVoruzizWindBlockBytes = 1328;
inline constexpr uint64_t kVoruzizWindMotes = 48;
// The console words the drift is written to: x, y, z and 1.0.
inline constexpr uint32_t kVoruzizWindDriftX = 0x162360, kVoruzizWindDriftY = 0x162364,
                          kVoruzizWindDriftZ = 0x162368, kVoruzizWindDriftOne = 0x162370;

namespace voruziz_wind_pvar {
inline constexpr uint64_t kPushCuboid = 0;      // i32 (level; negative: removed)
inline constexpr uint64_t kPushSpeed = 8;       // f32 units a second (level)
inline constexpr uint64_t kDecay = 12;          // i16 frames of the push's decay
inline constexpr uint64_t kPushActive = 14;     // u8 1 after a push tick
inline constexpr uint64_t kDecayRate = 16;      // f32 1 / the decay length
inline constexpr uint64_t kStream = 20;         // f32 twice the mote cuboid's first axis
inline constexpr uint64_t kSpread = 24;         // f32 the mote cuboid's second axis
inline constexpr uint64_t kRise = 28;           // f32 the mote cuboid's third axis
inline constexpr uint64_t kMotes = 32;          // 48 x (x, y, z, size)
inline constexpr uint64_t kLife = 800;          // 48 x i16 frames left (0: dead)
inline constexpr uint64_t kTotalLife = 896;     // 48 x i16
inline constexpr uint64_t kAlpha = 992;         // 48 x i16 0..50
inline constexpr uint64_t kSpeed = 1088;        // 48 x f32 a tick
inline constexpr uint64_t kActivity = 1280;     // i32 (level; negative: removed)
inline constexpr uint64_t kMoteCuboid = 1284;   // i32 (level; must exist)
inline constexpr uint64_t kRampLength = 1288;   // i16 frames (level)
inline constexpr uint64_t kRamp = 1290;         // i16 ramp counter
inline constexpr uint64_t kRampRate = 1292;     // f32 1 / the scaled ramp length
inline constexpr uint64_t kViewPoint = 1312;    // x, y, z, 1.0: the viewpoint of the frame hook
}  // namespace voruziz_wind_pvar

// "U498 610": the update entry.
// The push holds while the hero's jump block is clear, he is not on the
// Vivavezev (movement mode 13) and he stands on surface 7 or has landing
// ticks; the long decay only on surface 7 with the jump block clear.
void voruziz_wind_update(ServicesContext& ctx, uint64_t row);

// Mote j started again at the upstream end of the stream, shifted sideways
// and up at random, with a random size and speed (draws m, u, s, f).
void voruziz_wind_spawn_mote(ServicesContext& ctx, uint64_t row, uint64_t j, float gx, float gy, float gz);
// The motes' step of a tick, then the hook calls queued.
void voruziz_wind_motes_step(ServicesContext& ctx, uint64_t row);

// The hooks of "U498 610 motes": the viewpoint stored, and one list of a
// quad for every live mote facing it. A short block or a row past the array:
// nothing.
void voruziz_wind_frame_hook(ServicesContext& ctx, uint64_t row);
std::optional<FxPrimBatch> voruziz_wind_fx_hook(const MobyArray& table, uint64_t row);

}  // namespace qz::game
