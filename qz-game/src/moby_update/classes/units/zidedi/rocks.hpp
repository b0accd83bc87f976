// The drifting rocks of level 13 ("U408", classes 212 and 1412). A rock
// floats at its home point until the hero flies the combat ship (class 69)
// near it or in sight of it; then it drifts off in its launch direction,
// bounces off what it meets, is pushed by hits and shatters into smaller
// fragments (class 1412), two or three generations deep. A rock that drifts
// far out of sight hides and comes back to its home point once that point
// lies out of view; a fragment is removed instead.
//
// Block (at least 80 bytes, else the unit does nothing): 0 velocity per tick
// (4 x f32, every lane added to the position), 16 home point (x, y, z,
// 20.0), 32 launch direction, 44 starting scale, 48 spin per tick about x, y
// and z, 64 fragment flag (i32), 68 hide countdown (i32), 72 the row + 1 of
// the rock a fragment came from (u32; 0 the level), 76 shatter cooldown
// (u16), 78 generations left (u16). The display byte is 100 for a rock
// larger than its class's scale, else 0.
//
// Plain single precision except the random draws (`ps2_rand_float`, the
// direction and angle draws), the bounce (`reflect_off_plane_ps2`) and the
// scaled frame counts. The ratio of a scale to the class's scale counts as 0
// for a class without a spawn template (scale 0): such a rock's probe and
// blast reach nothing.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace zidedi_rocks_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kHome = 16;
inline constexpr uint64_t kLaunch = 32;
inline constexpr uint64_t kStartScale = 44;
inline constexpr uint64_t kSpin = 48;
inline constexpr uint64_t kFragment = 64;
inline constexpr uint64_t kHideCountdown = 68;
inline constexpr uint64_t kLastPartner = 72;
inline constexpr uint64_t kCooldown = 76;
inline constexpr uint64_t kGenerations = 78;
inline constexpr uint64_t kBlock = 80;
// A fragment's block when its template gives a shorter one.
inline constexpr uint64_t kFragmentBlock = 128;
}  // namespace zidedi_rocks_pvar

namespace zidedi_rocks_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kDrifting = 2, kHome = 3, kHidden = 4;
}

inline constexpr uint16_t kZidediRockClass = 212;
inline constexpr uint16_t kZidediRockFragmentClass = 1412;

// `scale` over the class's scale; 0 for a class scale of 0.
float zidedi_rocks_ratio(float scale, float class_scale);

// Seven draws: a spin of -30..30 degrees a second about a lane picked by the
// next draw, one of -180..180 about another picked lane (perhaps the same),
// and three console angles for the rotation.
void zidedi_rocks_randomise(MobyArray& table, uint32_t& seed, uint64_t row);

// The impact: the sound, the blast (sized by the ratio x) while the
// cooldown is out, and the split into one or two fragments; without
// generations left a fragment is removed and a rock hides.
void zidedi_rocks_shatter(ServicesContext& ctx, uint64_t row, float x);

// "U408".
void zidedi_rocks_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
