// The trail rider of level 5 ("U184 79", class 79): a small flyer circling
// a closed level path high above the floor at 0.5 a tick, pitching with the
// path's slope and banking into its turns (the path's turn weights, written
// into the points' w once per path), pulling three ribbon trails and
// showing three glows; it keeps a looping sound and is destroyed by any
// damaging hit (a sound, three pieces of debris thrown forward). The riders
// of one group are drawn by one trails batch and one glows call a frame
// ("U184 79 trails", "U184 79 glows"), queued by the first rider of the
// group each frame. Idle while the camera is below height 55.
//
// Plain single precision in the order written; the generator, the frame
// scaling and the colour blends through the console operations.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kTrailRiderClass = 79;
inline constexpr uint16_t kTrailRiderDebrisClass = 1838;
inline constexpr uint32_t kTrailRiderLevel = 5;
inline constexpr uint32_t kTrailRiderTrailsAddress = 0x2d7920;
inline constexpr uint32_t kTrailRiderGlowsAddress = 0x2d6f48;
// The trails batch's effect texture.
inline constexpr uint64_t kTrailRiderTexture = 19;
// Below this camera height the riders do nothing.
inline constexpr float kTrailRiderCameraFloor = 55.0f;

namespace trail_rider_pvar {
inline constexpr uint64_t kPath = 0x000;       // i32, level
inline constexpr uint64_t kStart = 0x004;      // f32 fraction of the path, level
inline constexpr uint64_t kParam = 0x008;      // f32 path parameter
inline constexpr uint64_t kFirstLeg = 0x00c;   // f32 length of the first segment
inline constexpr uint64_t kTint = 0x01c;       // f32 pulse angle
inline constexpr uint64_t kTrailA = 0x020, kTrailB = 0x120, kTrailC = 0x220;  // 16 vec4 each
inline constexpr uint64_t kLength = 0x320;     // i16 entries recorded
inline constexpr uint64_t kHead = 0x322;       // u16 ring index of the newest entry
inline constexpr uint64_t kVoice = 0x328;      // i32, -1 none
inline constexpr uint64_t kJoints = 0x330;     // 3 vec4
inline constexpr uint64_t kGlowColour = 0x360; // u32
inline constexpr uint64_t kGlowPulse = 0x368;  // f32
inline constexpr uint64_t kBlock = 880;
}  // namespace trail_rider_pvar

// "U184 79".
void rorive_trail_rider_update(ServicesContext& ctx, uint64_t row);

// The turn weights of a closed path, once: every point's w becomes its
// turn (outgoing heading minus incoming, folded into [-pi, pi)) scaled so
// that the sharpest turn of the interior points is +-pi/3. Nothing for
// fewer than 3 points or when point 0's w is not -1.0 (already prepared).
void rider_path_prepare(std::span<formats::Ps2Vec> points);

// The glows of the rider's group: three for each member of class 79 with
// its block and its shadow flag.
FxBillboards rorive_trail_rider_glows(const MobyArray& table, const GameState& game, uint64_t row);
// The trails of the rider's group: three quads for each recorded segment of
// each flying member, faded along the trail; texture 19, flags 1 and 0.
FxPrimBatch rorive_trail_rider_trails(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
