// The arena boss of level 6 ("U233 1051"): a large creature that waits
// hidden above its home point until the hero enters its arena, drops in with
// a camera scene, then fights (approach, wind-up, a strike of seven joint
// spheres, rests, walks home) and strafes round the arena centre. Its
// health of 30 is cut at 20 and 10: each time a fade-out, the boss put back
// at home, a short scene and a wave of allies (the dormant crawlers, then a
// held group) it strafes through until the wave is gone. At zero it
// explodes into debris, marks itself defeated and, unless the hero used
// another item's button during the fight, raises story flag 10.
//
// Plain single precision in the order written; console operations for the
// generator, the frame scaling and the fade.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint64_t kArenaBossBlock = 0x1b0;
// The per-level byte of the defeat, and the item that brings the boss back.
inline constexpr uint64_t kArenaBossDefeatByte = 35;
inline constexpr uint32_t kArenaBossReturnItem = 29;
// The level-camera kind list (UnitMaps list, its first entry one kind byte a
// level camera), copied from the follow camera's level cameras; the gone
// boss raises the first camera of kind 18.
inline constexpr const char* kLevelCameraKinds = "level_camera_kinds";

namespace arena_boss_state {
inline constexpr uint8_t kInit = 0, kDormant = 1, kDrop = 2, kScene1 = 3, kCrawlerWave = 4, kScene2 = 5,
                         kHeldWave = 6, kReady = 7, kApproach = 8, kWindUp = 9, kStrike = 10, kRestEnd = 11,
                         kRest = 12, kReturnHome = 13, kDying = 14, kGone = 15;
}

namespace arena_boss_pvar {
inline constexpr uint64_t kHealth = 0x20;     // f32
inline constexpr uint64_t kHitMode = 0x2e;    // u8: bit 2 forced death, 2 a silent one
inline constexpr uint64_t kDropSpeed = 0x48;  // f32
inline constexpr uint64_t kFlash = 0x60;      // the hit-flash record (0x67 its byte)
inline constexpr uint64_t kFight = 0x10c;     // i32
inline constexpr uint64_t kMeter = 0x110;     // i32: health x 16
inline constexpr uint64_t kPathCount = 0x114; // u32
inline constexpr uint64_t kPhase = 0x120;     // u32 frames
inline constexpr uint64_t kPulse = 0x128;     // f32
inline constexpr uint64_t kFade = 0x12c;      // u32 frames
inline constexpr uint64_t kHead = 0x130;      // the big-head manipulator
inline constexpr uint64_t kFading = 0x170;    // u32
inline constexpr uint64_t kFloor = 0x174;     // f32
inline constexpr uint64_t kItemUsed = 0x178;  // u32
}  // namespace arena_boss_pvar

// "U233 1051": the update entry, once a tick for each boss.
void arena_boss_update(ServicesContext& ctx, uint64_t row);

// The reactions the boss (and the scene's talker) call on another moby:
// its signal byte 1; in state 2 (a) or 6 (b) its class sound 0 and a new
// state, and its seven linked mobys switched with it.
// Nothing for a moby whose private block is under 64 bytes.
void ririz_u233_hit_a(ServicesContext& ctx, uint64_t row);
void ririz_u233_hit_b(ServicesContext& ctx, uint64_t row);

// The same switches without that first test (the control lift's): the
// signal byte is set whatever the block, and a moby whose block is under 64
// bytes (its link words outside it) is then left as it is.
inline constexpr uint64_t kRiriz233SwitchBlock = 64;
void ririz_u233_switch_a(ServicesContext& ctx, uint64_t row);
void ririz_u233_switch_b(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
