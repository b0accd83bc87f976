// The tower of level 13 ("U459 170", class 170) and its hit box ("— 1632",
// class 1632). A standing tower hums and sparkles; it is hurt only by an
// attacker more than 8.7 above it, and only through its hit box, a small
// moby 1.1 above its joint 0 that hands every hit it takes to the tower.
// When its health runs out the tower plays its collapse (sequence 1) with a
// blast on each of its joints 1, 2 and 3 (at most one a tick), ends in five
// large blasts between its foot and joint 3, and marks its entry of the
// game state's destroyed-tower table. A tower whose spawn id is already in
// the level's destroyed set is removed when it is placed.
//
// Tower block (grown to 120 bytes): 0x20 health (f32) at the start of the
// hit block at 0x20; 0x26 hit timer (u16); the hit flash at 0x60, its
// strength at 0x67; 0x70 the hum's voice (i32, -1 none); 0x74 the entry of
// the destroyed-tower table (0..15, larger: none).
// Hit-box block (grown to 104 bytes): 0x60 the tower's row + 1, 0x64 the
// tower's class.
//
// States: 0 place, 1 standing, 2 collapsing. The group-control byte counts
// the collapse's staged blasts.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zidedi_tower_pvar {
inline constexpr uint64_t kHealth = 0x20;
inline constexpr uint64_t kHitBlock = 0x20;
inline constexpr uint64_t kHitTimer = 0x26;
inline constexpr uint64_t kFlash = 0x60;
inline constexpr uint64_t kFlashStrength = 0x67;
inline constexpr uint64_t kVoice = 0x70;
inline constexpr uint64_t kTableEntry = 0x74;
inline constexpr uint64_t kBlock = 120;
}  // namespace zidedi_tower_pvar

namespace zidedi_tower_hit_box_pvar {
inline constexpr uint64_t kTowerRow = 0x60;  // row + 1
inline constexpr uint64_t kTowerClass = 0x64;
inline constexpr uint64_t kBlock = 104;
}  // namespace zidedi_tower_hit_box_pvar

inline constexpr uint16_t kZidediTowerClass = 170;
inline constexpr uint16_t kZidediTowerHitBoxClass = 1632;
// An attacker must stand more than this above the tower's origin.
inline constexpr float kZidediTowerHitHeight = 8.7f;

// "U459 170".
void zidedi_tower_update(ServicesContext& ctx, uint64_t row);
// "— 1632".
void tower_hit_box_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
