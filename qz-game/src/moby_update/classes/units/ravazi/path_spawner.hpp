// The path platforms of level 3: a spawner ("U140 899", class 899) that fills
// a level path with platforms 2.9 apart and keeps feeding new ones at the
// path's first point, and the platform ("U140 898", class 898) that rides the
// path at the common speed and is removed at the segment before the last.
// Each platform publishes its movement record, so a rider moves with it.
//
// The common speed is the f32 in the console-word table under 0x161bc0
// (0.05, the word 0x3D4CCCCE, stored by the spawner on its first tick; a
// word never written reads as 0). Every segment is taken to be as long as
// the first, whose length the spawner writes into the first point's w.
//
// Spawner block (nothing under 12 bytes): 0 the path index (i32, -1 none),
// 4 the spawn countdown in ticks (i32), 8 the looping voice (i32, -1 none).
// Platform block (nothing under 104 bytes): 8 the movement record's offset
// (32, where riders look for it), 32 the movement record, 96 the path index
// (i32), 100 the distance travelled (f32). Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace path_spawner_pvar {
inline constexpr uint64_t kPath = 0;
inline constexpr uint64_t kCountdown = 4;
inline constexpr uint64_t kVoice = 8;
inline constexpr uint64_t kBlock = 12;
}  // namespace path_spawner_pvar

namespace path_rider_pvar {
inline constexpr uint64_t kRecordOffset = 8;  // where riders find the movement record
inline constexpr uint64_t kRide = 32;
inline constexpr uint64_t kPath = 96;
inline constexpr uint64_t kDistance = 100;
inline constexpr uint64_t kBlock = 104;
}  // namespace path_rider_pvar

inline constexpr uint16_t kPathSpawnerClass = 899;
inline constexpr uint16_t kPathRiderClass = 898;
inline constexpr uint32_t kPathRiderSpeedWord = 0x161bc0;
inline constexpr uint32_t kPathRiderSpeedBits = 0x3D4CCCCEu;  // 0.05
inline constexpr float kPathRiderSpacing = 2.9f;

struct PathRiderSpawn {
    bool spawned = false;
    uint64_t slot = 0;
    friend bool operator==(const PathRiderSpawn&, const PathRiderSpawn&) = default;
};

// "U140 899".
void path_spawner_update(ServicesContext& ctx, uint64_t slot);
// "U140 898".
void path_rider_update(ServicesContext& ctx, uint64_t slot);
// A platform at the first point of path `path`, heading from the first point
// to the last, that jumps to `distance` along it on its first update; none
// for a path index the path table does not hold or when no slot is free.
PathRiderSpawn spawn_path_rider(ServicesContext& ctx, float distance, uint32_t path);

}  // namespace qz::game
