// The mine drone of levels 14 ("U509 923", class 923) and 16 ("U521 1401",
// class 1401): a hovering drone that waits hidden at the start of its flight
// path until the hero enters its trigger cuboid, then shows itself and flies
// the path. By mode it carries a floating mine (class 933) and lets it go at
// the end of the path before flying its return path and hiding again (0),
// stays at the end of the path turning toward the hero (1), or hovers where
// it stands turning toward the hero from the start (2). It trails exhaust
// puffs, bobs while the hero touches it, and falls as a burning wreck when
// hit.
//
// Block (256 bytes): 96 the colour flash (its red at 103); 112 the walker
// record of the falling wreck; 208 and 212 the path cursor (segment,
// distance); 216 the outward path; 220 the return path; 224 the trigger
// cuboid (-1 none); 228, 232, 236 the easing rates of x, y and z; 240 the
// turning speed; 244 the carried mine's row + 1 (0 none); 248 the path speed
// (units a second); 252 the mode. States: 0 start, 1 hover, 2 hidden, 3 at
// the end of the outward path, 4 outward flight, 5 return flight, 6 wreck.
//
// The two rows share one body and differ in an option word: its low 32 bits
// the exhaust puff size (a float), bit 32 the mine-hit option (a hit on the
// carried mine is a hit on the drone), bits 40 and up the level-speed option
// (the path speed from +248, or by level when that is 0). Plain single
// precision with the host maths; the easing and the generator console-exact.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaMineDrone923Class = 923;
inline constexpr uint16_t kVazidaMineDrone1401Class = 1401;

namespace vazida_mine_drone_pvar {
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashRed = 103;
inline constexpr uint64_t kWalker = 112;
inline constexpr uint64_t kCursorSegment = 208;   // i32
inline constexpr uint64_t kCursorDistance = 212;  // f32
inline constexpr uint64_t kOutward = 216;         // i32
inline constexpr uint64_t kReturn = 220;          // i32
inline constexpr uint64_t kTrigger = 224;         // i32
inline constexpr uint64_t kRates = 228;           // 3 x f32
inline constexpr uint64_t kTurnSpeed = 240;       // f32
inline constexpr uint64_t kMine = 244;            // i32
inline constexpr uint64_t kSpeed = 248;           // f32
inline constexpr uint64_t kMode = 252;            // i32
inline constexpr uint64_t kBlock = 256;
}  // namespace vazida_mine_drone_pvar

namespace vazida_mine_drone_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kHover = 1;
inline constexpr uint8_t kHidden = 2;
inline constexpr uint8_t kAtEnd = 3;
inline constexpr uint8_t kOutward = 4;
inline constexpr uint8_t kReturn = 5;
inline constexpr uint8_t kWreck = 6;
}  // namespace vazida_mine_drone_state

namespace vazida_mine_drone_option {
inline constexpr uint64_t kMineHit = uint64_t{1} << 32;
inline constexpr uint64_t kLevelSpeed = uint64_t{1} << 40;
// Puff size 100000.0, the level speed.
inline constexpr uint64_t k923 = kLevelSpeed | 0x47C35000u;
// Puff size 99840.0, the mine hit.
inline constexpr uint64_t k1401 = kMineHit | 0x47C30000u;
}  // namespace vazida_mine_drone_option

// "U509 923": the block grown to 256 bytes first.
void vazida_mine_drone_update_923(ServicesContext& ctx, uint64_t row);
// "U521 1401": a block shorter than 256 bytes does nothing.
void vazida_mine_drone_update_1401(ServicesContext& ctx, uint64_t row);
// The body of both rows with their option word.
void vazida_mine_drone_step(ServicesContext& ctx, uint64_t row, uint64_t options);

// One tick along the path of the state (the return path in state 5, else
// the outward one) at the path speed: the eased move toward the point and
// the turn toward it. Whether the end of the path is reached (a missing or
// empty path counts as its end).
bool vazida_mine_drone_follow_path(ServicesContext& ctx, uint64_t row, uint64_t options);
// The damped move of x, y and z toward the point through the three rates
// (gain 0.01, damping 0.2), console-exact.
void vazida_mine_drone_ease_to(ServicesContext& ctx, uint64_t row, const Ps2Vec& point);
// Back onto point 0 of the outward path facing point 1, the cursor, the
// rates and the turning speed cleared, the segment lengths written.
void vazida_mine_drone_reset(ServicesContext& ctx, uint64_t row);
// Each point but the last of path n takes in its fourth lane the distance to
// the next point; nothing for a missing path.
void vazida_mine_drone_path_lengths(ServicesContext& ctx, int32_t n);
// The carried mine's row while +244 names a moby of the table.
std::optional<uint64_t> vazida_mine_drone_mine_link(const ServicesContext& ctx, uint64_t row);
// Two orange puffs and three white ones behind the drone.
void vazida_mine_drone_exhaust(ServicesContext& ctx, uint64_t row, Ps2Float puff_size);

}  // namespace qz::game
