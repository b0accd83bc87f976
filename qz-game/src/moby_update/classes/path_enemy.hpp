// The path enemy (update kind 21) and its glowing shot (class 722, kind 22).
// The enemy sleeps until the hero comes near, enters along an entry path,
// through a cuboid or by a drop, then stands on points of its main path
// facing the hero, throws volleys of shots and runs from point to point:
// away from the hero while calm, toward it once hit. Hits knock it back or
// launch it to its death; it blows up on landing or on a deadly surface.
// The shot flies a short ballistic arc, hurts what it touches and bursts on
// contact or at the end of its life; it is dropped without a burst when it
// leaves the positive octant or strays 64 units from the camera.
//
// Plain single precision (host maths) but for the frame counts, the
// frame-factor products (the shot's gravity and life) and the random draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kPathEnemyShotClass = 722;

// The enemy's private block: nothing runs below 496 bytes.
inline constexpr uint64_t kPathEnemyBlock = 496;

// Byte offsets of the enemy's private block.
namespace path_enemy_field {
inline constexpr uint64_t kHealth = 32;         // f32
inline constexpr uint64_t kHitCooldown = 38;    // u16 ticks
inline constexpr uint64_t kAlertRequest = 56;   // i32 non-zero arms the alert timer
inline constexpr uint64_t kFlash = 96;          // the hit-flash record (its byte 7 at 103)
inline constexpr uint64_t kFlashLength = 103;   // u8
inline constexpr uint64_t kLaunch = 112;        // the launch record, 112..199
inline constexpr uint64_t kMotion = 208;        // 48-byte motion parameters
inline constexpr uint64_t kFallSpeed = 232;     // f32
inline constexpr uint64_t kEntryPoint = 288;    // u32
inline constexpr uint64_t kEntryStep = 292;     // i8
inline constexpr uint64_t kEntryId = 304;       // u32 entry path index + 1, 0 none
inline constexpr uint64_t kEntryPath = 308;     // i32 negative: none
inline constexpr uint64_t kPoint = 336;         // u32 the point stood on or run to
inline constexpr uint64_t kStep = 340;          // i8 +1 or -1
inline constexpr uint64_t kPathId = 352;        // u32 main path index + 1
inline constexpr uint64_t kPath = 356;          // i32
inline constexpr uint64_t kRelease = 384;       // vec4 the throw's release point
inline constexpr uint64_t kAttackCooldown = 400;  // i32 ticks
inline constexpr uint64_t kTurnSpeed = 404;     // f32
inline constexpr uint64_t kReach = 408;         // f32 the throw's reach
inline constexpr uint64_t kRange = 416;         // f32 doubled while alert
inline constexpr uint64_t kVolley = 420;        // u16 shots of this volley
inline constexpr uint64_t kSteer = 422;         // u16
inline constexpr uint64_t kWakeRadius = 424;    // f32
inline constexpr uint64_t kSequential = 428;    // u16 non-zero: point after point
inline constexpr uint64_t kMarked = 430;        // u16 1: the path has marked points
inline constexpr uint64_t kGrounded = 436;      // u32 0: starts 20 above its first point
inline constexpr uint64_t kSpeed = 440;         // f32 running speed
inline constexpr uint64_t kLeanSpeed = 444;     // f32
inline constexpr uint64_t kWakeCuboid = 448;    // i32 -1 none
inline constexpr uint64_t kCameraCuboid = 452;  // i32 -1 none or released
inline constexpr uint64_t kCameraHold = 456;    // i32 ticks
inline constexpr uint64_t kLastFrame = 460;     // f32
inline constexpr uint64_t kSteering = 464;      // vec4 entering through a cuboid
inline constexpr uint64_t kDrawDistance = 480;  // u16
inline constexpr uint64_t kAlertTimer = 482;    // u16 ticks
inline constexpr uint64_t kEntryCuboid = 484;   // i32 -1 none
inline constexpr uint64_t kWakeNow = 488;       // u32 non-zero wakes it at once
inline constexpr uint64_t kClimbHold = 492;     // u16
inline constexpr uint64_t kStopAtOnce = 494;    // u16
inline constexpr uint64_t kHeadScale = 512;     // the joint manipulator's record
}  // namespace path_enemy_field

// The debris classes of a blown-up enemy, in spawn order.
inline constexpr std::array<uint16_t, 4> kPathEnemyDebris{1736, 1737, 1738, 1770};

// Byte offsets of a shot's private block (grown to 128 bytes at the spawn).
namespace path_enemy_shot_field {
inline constexpr uint64_t kVelocity = 0;  // f32 x4, units a tick
inline constexpr uint64_t kOwner = 16;    // i32 the thrower's moby index
inline constexpr uint64_t kLife = 20;     // i32 ticks
inline constexpr uint64_t kMinimum = 24;  // shorter blocks are left alone
inline constexpr uint64_t kSize = 128;
}  // namespace path_enemy_shot_field

// The first thing a sweep reaches: the hit point (the hit's w kept), or the
// end point when only the sphere around it met a moby.
struct SweepHit {
    bool hit = false;
    Ps2Vec point{};
    friend bool operator==(const SweepHit&, const SweepHit&) = default;
};

// The ray from `from` to `to` through the level and the mobys (the owner
// left out when it is valid), handing `message` to a moby it strikes; when
// it finds nothing, the sphere of `radius` around `to` (the same owner rule
// and message). No hit when neither finds anything.
SweepHit shot_sweep_hit(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags, float radius,
                        bool owner_valid, uint64_t owner, const HitTemplate& message);

// The message a shot delivers: its horizontal velocity as the direction,
// with the marker that makes a knock-back scale by its length.
HitTemplate path_enemy_shot_message(uint64_t shot, const Ps2Vec& velocity);

// Makes one shot at `position` flying at `velocity` for `life` ticks, with
// two glows that live as long: 1 when it was made, 0 without a free slot.
int32_t path_enemy_throw_shot(ServicesContext& ctx, int32_t owner, const Ps2Vec& position, const Ps2Vec& velocity,
                              int32_t life);

// The point of the main path (a point past its end reads as zeros, a
// negative index as point 0); none when the main path id names no list.
std::optional<Ps2Vec> path_enemy_path_point(const MobyArray& table, const GameState& game, uint64_t moby,
                                            int32_t point);

// Chooses the point to stand on or run to (in/out): true when the choice is
// not the nearest point. Sequential mode walks on at most n points.
bool path_enemy_pick_point(ServicesContext& ctx, uint64_t moby, int32_t& point);

// Starts a run to point q of the main path unless it is already there.
void path_enemy_run_to_point(ServicesContext& ctx, uint64_t moby, int32_t q);

// Turns the pitch toward `target` at most `limit` a tick, damped.
void path_enemy_lean(MobyArray& table, uint64_t moby, float target, float limit);

// The volley check: 0 nothing, 1 blocked (the cool-down armed), 2 a volley started.
int32_t path_enemy_try_attack(ServicesContext& ctx, uint64_t moby, const Ps2Vec& target, bool alert, bool changed);

// The explosion, the four debris pieces, the destruction record, the despawn.
void path_enemy_blow_up(ServicesContext& ctx, uint64_t moby);
// The explosion alone.
void path_enemy_blast(ServicesContext& ctx, uint64_t moby);

// ---- The path gunship's missile (class 686, update kind 25) ----------------------

inline constexpr uint16_t kPathGunshipMissileClass = 686;
// The markers whose timers a burst sets.
inline constexpr uint16_t kMissileMarkerClass = 700;

// The missile's private block (nothing runs below 60 bytes).
namespace path_enemy_missile_field {
inline constexpr uint64_t kVelocity = 0;  // f32 x 4 a tick; -0.55 of itself at the burst
inline constexpr uint64_t kTarget = 16;   // f32 x 4
inline constexpr std::array<uint64_t, 4> kMarkers = {32, 36, 40, 44};  // i32 moby indices
inline constexpr uint64_t kGunship = 48;  // i32
inline constexpr uint64_t kHeroFlag = 52; // i32
inline constexpr uint64_t kRadius = 56;   // f32, one tick's travel at the launch
inline constexpr uint64_t kMinimum = 60;
}  // namespace path_enemy_missile_field

// Whether a missile at `distance` from its target has arrived: within its
// radius, or at the target itself when the radius is 0 (a missile launched
// at its own muzzle has no travel and would otherwise never burst).
bool path_enemy_missile_arrived(float distance, float radius);

// The missile's update (kind 25): a straight flight trailing smoke, the
// snap to the target within its radius, and on the tick after it the burst
// (a hit on the mobys beside it while the camera is held; fire, smoke,
// rings, debris; the markers' timers) and its removal. It is dropped
// without a burst when it leaves the positive octant.
void path_enemy_missile_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
