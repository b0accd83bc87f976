// The dedaza brawler (class 340, unit "U163 340"): a melee creature that
// wanders near home or patrols a path with guard posts, notices the hero,
// closes in with the other brawlers around it (the nearest goes for the
// target, the rest hold a ring), strikes with its limbs, flinches when hit
// and bursts when it dies. Its looping sound follows the animation. Plain
// single precision with the host maths; frame counts, the slide's factor
// products and the breath's draws through the console operations.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;
struct TargetPick;

inline constexpr uint16_t kDedazaBrawlerClass = 340;

// The brawler's private block (688 bytes; a shorter one does nothing).
namespace brawler_pvar {
inline constexpr uint64_t kHealth = 32;        // f32; the defence block starts here
inline constexpr uint64_t kAlive = 46;         // u8, 1 while it lives
inline constexpr uint64_t kHitNotice = 56;     // u32, set by other objects
inline constexpr uint64_t kFallSpeed = 120;    // f32
inline constexpr uint64_t kFlash = 176;        // the hit-flash record
inline constexpr uint64_t kFlashStrength = 183;
inline constexpr uint64_t kRig = 192;          // the capture rig's record
inline constexpr uint64_t kHome = 288;         // vec4
inline constexpr uint64_t kTurnSpeed = 304;    // f32
inline constexpr uint64_t kAggravation = 310;  // u16 countdown
inline constexpr uint64_t kArea = 312;         // i32 path index bounding its ground
inline constexpr uint64_t kSlide = 316;        // f32 knock-back slide speed
inline constexpr uint64_t kSight = 320;        // f32
inline constexpr uint64_t kWalkHold = 324;     // u16
inline constexpr uint64_t kAttackCooldown = 326;  // u16
inline constexpr uint64_t kQuadrant = 332;     // u8, 0..3
inline constexpr uint64_t kHitLock = 333;      // u8
inline constexpr uint64_t kNoticed = 334;      // u16: bit 0 noticed, bit 1 a strike ended
inline constexpr uint64_t kPatrolPath = 336;   // i32, -1 none
inline constexpr uint64_t kPatrolPoint = 340;  // i32
inline constexpr uint64_t kGuardTaken = 344;   // u16
inline constexpr uint64_t kGuardPhase = 346;   // u16
inline constexpr uint64_t kGuardCuboids = 352; // four i32 cuboid ids, -1 none
inline constexpr uint64_t kRigDone = 488;      // u16
inline constexpr uint64_t kSoundLevel = 560;   // f32
inline constexpr uint64_t kSoundPitch = 564;   // f32
inline constexpr uint64_t kVoice = 568;        // i32, -1 none
inline constexpr uint64_t kWander = 576;       // the wander block (centre first)
inline constexpr uint64_t kHeadManip = 624;    // the head manipulator's record
inline constexpr uint64_t kSize = 688;
}  // namespace brawler_pvar

// 0 first tick, 1 idle, 2 hop, 3 chase, 4 patrol, 5 guard post, 6 flinch,
// 7 strike, 8 dying, 9 held by the capture rig.
namespace brawler_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kHop = 2, kChase = 3, kPatrol = 4, kPost = 5, kFlinch = 6,
                         kStrike = 7, kDying = 8, kRig = 9;
}

// A movement goal: the point (x, y, z, w) and the angle to turn to.
struct BrawlerGoal {
    std::array<float, 4> point{};
    float angle = 0.0f;
};

// The first tick's record; the state becomes 1 without a patrol path, else 4.
void brawler_init(MobyArray& table, const GameState& game, uint64_t moby);
// Stops the sound, records the destruction, bursts at joint 5, sounds its
// death and removes the brawler.
void brawler_die(ServicesContext& ctx, uint64_t moby);

// The hit notice or the aggravation countdown is running.
bool brawler_aggravated(const MobyArray& table, uint64_t moby);
// The sight range, twice it while aggravated.
float brawler_sight_range(const MobyArray& table, uint64_t moby);
uint16_t brawler_attack_cooldown(const MobyArray& table, uint64_t moby);
// The cooldown becomes 120 scaled frames.
void brawler_set_attack_cooldown(MobyArray& table, const GameState& game, uint64_t moby);
// Sequence 7, a cooldown of 60 scaled frames, state 7.
void brawler_start_strike(ServicesContext& ctx, uint64_t moby);

// Noticing the target, then the strike (state 7) or the chase (state 3);
// a nonzero flag also stops the turn on a strike.
void brawler_engage_step(ServicesContext& ctx, uint64_t moby, const TargetPick& target, float distance,
                         uint32_t flag);
// No other brawler of this tick's update list within 3.0 of it or nearer
// to the target.
bool brawler_may_strike(ServicesContext& ctx, uint64_t moby);

// ---- Movement ----

// True without a valid area; else whether the area holds the point.
bool brawler_in_area(const ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& point);
// A walking step toward the point (step limit s): 0 and no move when the
// accepted point leaves a valid area, else the brawler takes it and the new
// height is returned.
float brawler_step(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& wanted, float s);
// The patrol's goal and its angle (and the guard post that takes it over).
float brawler_patrol_goal(BrawlerGoal& goal, ServicesContext& ctx, uint64_t moby, const TargetPick& target,
                          float distance);
// The guard post's phases: turn to the post, strike the pose, turn back to
// the patrol; the goal holds the post.
void brawler_post_step(BrawlerGoal& goal, ServicesContext& ctx, uint64_t moby, const TargetPick& target,
                       float distance);
// The pack's goal around the target found within the range: the nearest
// goes straight for it, the others keep to a ring of 4.5 to 5.5 and apart.
float brawler_pack_goal(BrawlerGoal& goal, ServicesContext& ctx, uint64_t moby, float range);
// The four-way strafing walk of the chase toward the goal.
void brawler_strafe_walk(ServicesContext& ctx, uint64_t moby, const BrawlerGoal& goal);
// The movement of the current state toward the goal.
void brawler_move(ServicesContext& ctx, uint64_t moby, const BrawlerGoal& goal, float frame);

// The brawler's update ("U163 340").
void dedaza_brawler_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
