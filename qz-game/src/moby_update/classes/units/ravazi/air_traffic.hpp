// The air traffic of level 3 ("U128", craft classes 75, 115 to 120, 132 and
// 795) and the exhaust puffs they leave ("U128 235", class 235).
//
// A craft flies its level path as a cubic Hermite curve with tension-and-
// bias tangents (the flyer's), at a speed that wobbles with a sine; it keeps
// an engine loop playing, sounds its horn now and then when it passes the
// camera at 15 to 90 units, banks and pitches into its turns while seen and
// simply faces where it goes while unseen. Its position lags one tick behind
// the curve point it computes. A group of craft wholly out of view pauses a
// few ticks at a time. A destroying hit blows it up (bolts, three debris
// mobys, or story flag 4 for class 795) and hides it for 600 frames while it
// flies on; it shows again only on a tick it is out of view. Set-A classes
// puff particles from joint 0, class 116 from joints 0 and 1, classes 75 and
// 119 leave puff mobys that trail behind joint 0, grow and fade.
//
// Plain single precision with the host maths; the random angles through the
// console multiply and the puff colour through the console blend.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace ravazi_air_traffic_pvar {
inline constexpr uint64_t kInitByteA = 43, kInitByteB = 44;
inline constexpr uint64_t kPoint = 96;        // i32: the current segment starts here
inline constexpr uint64_t kPathMode = 100;    // u8: bit 7 = open path
inline constexpr uint64_t kPhaseByte = 101;   // u8
inline constexpr uint64_t kClearA = 104;      // i32
inline constexpr uint64_t kStartDistance = 108;
inline constexpr uint64_t kPath = 116;        // i32: -1 none
inline constexpr uint64_t kStartHeading = 120;
inline constexpr uint64_t kClearB = 124;      // i32
inline constexpr uint64_t kStartTangent = 144, kEndTangent = 160;
inline constexpr uint64_t kStartPoint = 176;  // w: the segment's arc length
inline constexpr uint64_t kEndPoint = 192;
inline constexpr uint64_t kComputed = 208;    // the curve point of this tick
inline constexpr uint64_t kStanding = 224;    // the point the craft stands on
inline constexpr uint64_t kJoint0 = 240;      // world position of joint 0
inline constexpr uint64_t kProgress = 256;
inline constexpr uint64_t kTension = 260, kBias = 264;
inline constexpr uint64_t kSpeed = 268;
inline constexpr uint64_t kRollTurnRate = 272, kRollRate = 276;
inline constexpr uint64_t kPitchTurnRate = 280, kPitchRate = 284;
inline constexpr uint64_t kYawDivisor = 288;
inline constexpr uint64_t kBankFirst = 292, kBankSecond = 296;
inline constexpr uint64_t kWait = 300;              // i16
inline constexpr uint64_t kExhaustCountdown = 302;  // u8
inline constexpr uint64_t kPuffCountdown = 303;     // u8
inline constexpr uint64_t kInitByteC = 305;         // u8
inline constexpr uint64_t kYawOffset = 306;         // i16, degrees
inline constexpr uint64_t kWobbleAmplitude = 308, kWobbleRate = 312, kWobblePhase = 316;
inline constexpr uint64_t kSideOffset = 320, kUpOffset = 324;
inline constexpr uint64_t kHorn = 328;         // u16; 0xFFFF: take the range below
inline constexpr uint64_t kHidden = 330;       // u16
inline constexpr uint64_t kHornMin = 332, kHornExtra = 334;  // i16
inline constexpr uint64_t kVoice = 336;        // i32, -1 none
inline constexpr uint64_t kBlock = 340;
}  // namespace ravazi_air_traffic_pvar

// The exhaust puff's block.
namespace ravazi_air_puff_pvar {
inline constexpr uint64_t kCraft = 0;       // i32
inline constexpr uint64_t kColourFull = 4;  // u32 RGBA
inline constexpr uint64_t kColourEnd = 8;   // u32 RGBA
inline constexpr uint64_t kLife = 12;       // u16
inline constexpr uint64_t kLeft = 14;       // u16
inline constexpr uint64_t kDistance = 16;
inline constexpr uint64_t kGrowth = 20;
inline constexpr uint64_t kBlock = 24;
inline constexpr uint64_t kGrownBlock = 128;
}  // namespace ravazi_air_puff_pvar

inline constexpr uint16_t kRavaziAirPuffClass = 235;
inline constexpr const char* kRavaziAirTrafficBadPath = "air traffic: spline index out of range";

// "U128".
void ravazi_air_traffic_update(ServicesContext& ctx, uint64_t slot);
// The group's first member, when it and every other member is out of view,
// puts the whole group in the wait state for 5 frames.
void ravazi_air_traffic_group_pause(ServicesContext& ctx, uint64_t slot);
void ravazi_air_traffic_stop_engine(ServicesContext& ctx, uint64_t slot);
// A destroying hit and the hidden spell after it.
void ravazi_air_traffic_hit(ServicesContext& ctx, uint64_t slot, bool unseen);
// The exhaust of the craft's class; `moved` is the displacement of the tick.
void ravazi_air_traffic_exhaust(ServicesContext& ctx, uint64_t slot, const std::array<float, 4>& moved, bool unseen);
// `count` type-22 particles from the listed joints in turn, each flung in a
// random direction (two angles) at `speed` a second on top of `base`.
void ravazi_air_traffic_particles(ServicesContext& ctx, uint64_t slot, int32_t count, const uint32_t* joints,
                                  uint32_t joint_count, float speed, const std::array<float, 4>& base, float size,
                                  uint32_t colour, int32_t life_frames);
// A class-235 puff behind the craft; 1 when one was spawned.
int32_t ravazi_air_traffic_spawn_puff(ServicesContext& ctx, float growth, float scale_factor, uint64_t craft,
                                      uint32_t colour_full, uint32_t colour_end, int32_t life);
// "U128 235".
void ravazi_air_puff_update(ServicesContext& ctx, uint64_t slot);

// (f - trunc f) 2 pi - pi for f = (v + pi) / 2 pi.
float ravazi_air_traffic_truncating_wrap(float v);

}  // namespace qz::game
