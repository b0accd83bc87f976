// The arena boss's movement, scene camera and wave routines (level 6): the
// strafing step round the arena centre, the walk with the arena wall's push,
// the camera's cut, blend and end of the boss scenes, the release of the
// crawler wave, the switch of the boss's class-367 group and the target
// link. All run inside the boss's update for its own row.
//
// Plain single precision in the order written; console operations for the
// generator's angles and the frame scaling.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kArenaBossClass = 1051;
inline constexpr uint16_t kArenaSwitchClass = 367;
// The unit's entry of the saved-path map (UnitMaps): the arena path's points
// while a boss scene runs, 16 bytes a point, keyed by the path index.
inline constexpr const char* kArenaSavedPaths = "saved_paths";

namespace arena_boss_pvar {
inline constexpr uint64_t kTargetAt = 0x70;      // vec4
inline constexpr uint64_t kTarget = 0xb0;        // i32: row + 1, 0 none
inline constexpr uint64_t kSight = 0xb4;         // i32: 0 hero, 1 moby, 2 none
inline constexpr uint64_t kHome = 0xc0;          // vec4
inline constexpr uint64_t kCentre = 0xd0;        // vec4
inline constexpr uint64_t kOrbit = 0xdc;         // f32
inline constexpr uint64_t kTurnRate = 0xe0;      // f32
inline constexpr uint64_t kSpeed = 0xe8;         // f32, signed, a tick
inline constexpr uint64_t kArenaPath = 0xec;     // i32: -1 none
inline constexpr uint64_t kCrawlerGroup = 0xf0;  // i32
inline constexpr uint64_t kHeldGroup = 0xf4;     // i32
inline constexpr uint64_t kCuboid = 0xf8;        // i32: -1 none
inline constexpr uint64_t kLinkA = 0xfc;         // i32 row: -1 none
inline constexpr uint64_t kLinkB = 0x100;        // i32 row: -1 none
inline constexpr uint64_t kSwitchGroup = 0x104;  // i32
inline constexpr uint64_t kBlend = 0x118;        // f32 0..1
inline constexpr uint64_t kBlendSpeed = 0x11c;   // f32
}  // namespace arena_boss_pvar

// One strafing tick: a goal on the orbit across the centre from the hero
// (at most 45 degrees round from where the boss stands), the turn toward its
// target, the speed ramped toward its walk (0 near the goal or with the hero
// 16 away), stand or walk, the step.
void arena_boss_circle_step(ServicesContext& ctx, uint64_t row);

// The step toward (x, y) (a negative step away; not cut at the point), then
// the arena wall's push to a clearance of 1.
void arena_boss_move_toward(MobyArray& table, const GameState& game, uint64_t row, float x, float y, float step);

// One tick of the scene camera: the blend toward the view behind the hero
// (held while animation `a` is requested, when the camera only re-aims),
// its command appended. True once the blend is full and the boss stands
// (animation 1).
bool arena_boss_camera_blend(ServicesContext& ctx, uint64_t row, uint8_t a, float acceleration, float top_speed);

// The start of a boss scene: the blend reset, the hero put at the boss's
// cuboid, the camera cut to 8 in front of the boss, the arena path saved
// away (its wall and region empty until the scene ends).
void arena_boss_camera_cut(ServicesContext& ctx, uint64_t row);

// The end of a boss scene: the hero's state override, the arena path back,
// the camera given back to the level.
void arena_boss_scene_end(ServicesContext& ctx, uint64_t row);

// The crawler wave: every dormant crawler of the boss's crawler group
// dropped from 15 to 20 above its place with a random heading (a draw for
// every member, taken or not). A member whose block ends before its leap
// record's end (0x168) is left alone.
void arena_boss_release_crawlers(ServicesContext& ctx, uint64_t row);

// The boss's class-367 members set to state 2 with the value.
void arena_boss_switch_group(ServicesContext& ctx, uint64_t row, float value);

// The row the target link names, when it is one of the table.
std::optional<uint64_t> arena_boss_target_row(const MobyArray& table, uint64_t row);

// The override value of the hero's placement at the boss's cuboid.
inline constexpr uint32_t kArenaBossPlacement = 114;
// The members of group n when n fits a signed byte (none otherwise).
std::vector<uint64_t> arena_boss_group(const ServicesContext& ctx, int32_t n);
// The signed walking speed moved toward `wanted` by at most 0.0022222225.
void arena_boss_ramp_speed(MobyArray& table, uint64_t row, float wanted);
// The turn toward (x, y) at the boss's rates: 0.1 degree a tick faster or
// slower, 3 degrees a tick at the most.
void arena_boss_turn_to(ServicesContext& ctx, uint64_t row, float x, float y);

}  // namespace qz::game
