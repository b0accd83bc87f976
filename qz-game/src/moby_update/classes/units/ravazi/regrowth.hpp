// The regrowth launcher of level 3 ("U134 455", class 455): a stationary
// launcher that keeps up to 18 level mobys alive. On its first tick it
// removes them; once the hero comes near it lobs class-545 shots in
// ballistic arcs, and each shot that comes to rest revives one removed moby
// of the launcher's slot list where it lies. It launches only while the live
// count (alive slot mobys plus shots in flight) is below its maximum, and it
// can be shot to pieces.
//
// Block (nothing under 304 bytes): 32 health (the defence block from 32 on),
// 96 hit-flash record (byte 103 its strength), 130 trigger mode (0 near
// radius, 1 trigger cuboid, else cuboid or range), 131 shot flags (0x02
// revived small, 0x04 the shot grows its moby, 0x08 random spread), 132
// kind, 133 aim mode (0 ring, 1 toward the hero, 2 first free cuboid, 3
// random cuboid, 4 cycling cuboid), 134 live count, 135 maximum, 136 launch
// cooldown (i16), 138 launch interval in frames (i16, 0 = wave mode), 140
// value handed to every shot (u16), 144 range, 156 near radius, 160 four
// target cuboids (i32, -1 none), 208 trigger cuboid (i32), 220 arc gravity
// per second squared, 228 launch speed factor, 232 eighteen slot mobys
// (i32).
//
// The shot's block as the launcher fills it (36 bytes): 0 velocity (4 x
// f32), 16 launcher + 1 (i32), 20 lifetime (u16), 22 the launcher's value
// (u16), 24 revived moby + 1 (i32), 28 shot flags (i32), 32 bounce-sound
// cooldown (i32).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace regrowth_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashStrength = 103;
inline constexpr uint64_t kTriggerMode = 130;
inline constexpr uint64_t kShotFlags = 131;
inline constexpr uint64_t kKind = 132;
inline constexpr uint64_t kAimMode = 133;
inline constexpr uint64_t kLive = 134;
inline constexpr uint64_t kMaximum = 135;
inline constexpr uint64_t kCooldown = 136;
inline constexpr uint64_t kInterval = 138;
inline constexpr uint64_t kValue = 140;
inline constexpr uint64_t kRange = 144;
inline constexpr uint64_t kNearRadius = 156;
inline constexpr uint64_t kTargets = 160;
inline constexpr uint64_t kTrigger = 208;
inline constexpr uint64_t kGravity = 220;
inline constexpr uint64_t kSpeedFactor = 228;
inline constexpr uint64_t kSlots = 232;
inline constexpr uint64_t kSlotCount = 18;
inline constexpr uint64_t kBlock = 304;
}  // namespace regrowth_pvar

namespace regrowth_shot_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kLauncher = 16;
inline constexpr uint64_t kLifetime = 20;
inline constexpr uint64_t kValue = 22;
inline constexpr uint64_t kRevived = 24;
inline constexpr uint64_t kFlags = 28;
inline constexpr uint64_t kSoundCooldown = 32;
inline constexpr uint64_t kBlock = 36;
}  // namespace regrowth_shot_pvar

inline constexpr uint16_t kRegrowthLauncherClass = 455;
inline constexpr uint16_t kRegrowthShotClass = 545;
inline constexpr uint8_t kRegrowthShotSmall = 0x02;
inline constexpr uint8_t kRegrowthShotGrows = 0x04;
inline constexpr uint8_t kRegrowthSpread = 0x08;

struct RegrowthPoint {
    bool found = false;
    std::array<float, 4> point{};
    friend bool operator==(const RegrowthPoint&, const RegrowthPoint&) = default;
};

struct RegrowthTake {
    bool taken = false;
    uint64_t moby = 0;
    friend bool operator==(const RegrowthTake&, const RegrowthTake&) = default;
};

struct RegrowthShotSpawn {
    bool ok = false;
    uint64_t shot = 0;
    friend bool operator==(const RegrowthShotSpawn&, const RegrowthShotSpawn&) = default;
};

// The arc of one launch: the start point S and the velocity per tick V.
struct RegrowthArc {
    std::array<float, 4> start{};
    std::array<float, 4> velocity{};
    friend bool operator==(const RegrowthArc&, const RegrowthArc&) = default;
};

// "U134 455".
void regrowth_launcher_update(ServicesContext& ctx, uint64_t slot);

// "U134 545": the shot grows in flight, falls, bounces off the level and
// other mobys (with a sound at most every 12 ticks), keeps 1.8 from its
// neighbours, and once at rest revives a removed slot moby of its launcher
// there; then it shrinks away (growing its moby with flag 0x04) and is
// removed. Outside heights 5..500 it is removed at once.
void regrowth_shot_update(ServicesContext& ctx, uint64_t slot);

// A point drawn in level cuboid `cuboid`: centre + a axis 0 + b axis 1 + c
// axis 2 with three draws in [-1, 1) (taken also for a missing cuboid; none
// for -1); not found for a cuboid the table does not hold.
RegrowthPoint cuboid_random_point(ServicesContext& ctx, int32_t cuboid);

// The launch from point `from` (the launcher's joint 0) by offset `offset`
// at target `target`: horizontal speed |offset| x k along the offset, the
// start 0.05 out along it plus three jitter draws in [-0.025, 0.025), and the
// vertical speed that meets the target's height after the flight time under
// gravity g per second squared.
RegrowthArc regrowth_arc(uint32_t& seed, const std::array<float, 4>& from, const std::array<float, 3>& offset,
                         const std::array<float, 3>& target, float gravity, float k);

// A class-545 shot of launcher `launcher` at `start` with `velocity`.
RegrowthShotSpawn launcher_fire_shot(ServicesContext& ctx, uint64_t launcher, const std::array<float, 4>& start,
                                     const std::array<float, 4>& velocity, uint16_t value, uint8_t flags);

// A shot at rest at `at` revives the first removed slot moby there; the
// launcher's live count is recounted.
RegrowthTake regrowth_take_slot(ServicesContext& ctx, uint64_t launcher, const std::array<float, 4>& at);

}  // namespace qz::game
