// The copter of level 12 ("U430 336", class 336): flies a closed level path
// for ever at 0.5 a tick, banking into the turns and turning its heading a
// twentieth of the way toward its flight each tick. Shot down, it drops
// bolts, explodes and hides for 500 scaled ticks; it shows again only out of
// view. The fifth copter shot down (not while the hero rides a turret or a
// vehicle) raises story flag 21 with a sound and message 21462. While the
// console word 0x1619B4 is set, a copter out of view hides.
//
// Plain single precision with the host maths. Rotation: x the bank, y a
// fixed pitch of 30 degrees while flying, z the heading. States: 0 start,
// 1 flying; any other does nothing. Nothing at all happens while the private
// block is shorter than 168 bytes.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kRererCopterClass = 336;
inline constexpr uint8_t kRererCopterFlying = 1;

namespace rerer_copter_pvar {
inline constexpr uint64_t kByte40 = 40, kByte42 = 42, kByte43 = 43, kByte44 = 44, kWord48 = 48;
inline constexpr uint64_t kFrom = 96;        // i32: the path point flown from
inline constexpr uint64_t kDirection = 100;  // i8: +1 forward along the path, -1 back
inline constexpr uint64_t kByte101 = 101, kWord104 = 104;
inline constexpr uint64_t kPath = 116;       // i32: the level path (negative: never starts)
inline constexpr uint64_t kStart = 160;      // i32: the start point
inline constexpr uint64_t kHidden = 164;     // u32: ticks still hidden after being shot down
inline constexpr uint64_t kBlock = 168;
}  // namespace rerer_copter_pvar

// The console words the copters count their kills in and read their hiding
// switch from.
inline constexpr uint32_t kRererCopterKillWord = 0x15EE04;
inline constexpr uint32_t kRererCopterHideWord = 0x1619B4;
inline constexpr uint32_t kRererCopterStoryFlag = 21;

// Point `point` of level path `path` (which must exist); a point outside the
// path reads as the zero vector.
formats::Ps2Vec rerer_copter_path_point(const GameState& game, int32_t path, int32_t point);

// The bank after one tick between the points: t = heading(current -
// previous) - heading(next - current), wrapped; the bank moves a twentieth
// of the way toward 20 t / |current - previous|, every step wrapped to
// [-pi, pi). Two equal points (a zero length) leave the bank as it is.
float rerer_copter_bank(float bank, const formats::Ps2Vec& previous, const formats::Ps2Vec& current,
                        const formats::Ps2Vec& next);

void rerer_copter_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
