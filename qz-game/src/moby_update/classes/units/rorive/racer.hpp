// The hover racers of level 5 ("U177 717", class 717) and the track routines
// every racer unit shares.
//
// A racer waits hidden on its start point until the hero rides the
// hoverboard (the hero's state kind 22), then shows itself, spawns its rider
// (class 439, carried along) and races along the level's paths: it follows
// the current path point by point, may take a branch off the main path and
// rejoins it five points past the main-path point nearest to it, is boosted
// by the pads it crosses, jumps from a point marked 1.0 toward the next point
// marked 2.0, steers, follows the ground under gravity, shoves the small
// obstacles (classes 500 to 540) in front of it, leans into its turns, bobs,
// and plays its jump and trick animations while airborne. When the hero
// leaves the ride it goes back to its start.
//
// The track routines take a RacerPathLayout (services/racer_helpers.hpp): it
// says where in the block each value lives, so racer units of other levels
// call them with blocks of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"

namespace qz::game {

struct ServicesContext;
struct MobyArray;
struct GameState;

namespace rorive_racer_pvar {
inline constexpr uint64_t kJoint0 = 0x000;      // joint-manipulator record of joint 0; 0x068 its target angle
inline constexpr uint64_t kJoint2 = 0x080;      // of joint 2; 0x0e4 its target angle
inline constexpr uint64_t kJoint1 = 0x100;      // of joint 1; 0x168 its target angle
inline constexpr uint64_t kJoint3 = 0x180;      // of joint 3; 0x1e8 its target angle, 0x1f0 its scale
inline constexpr uint64_t kJoint0Angle = 0x068;
inline constexpr uint64_t kJoint2Angle = 0x0e4;
inline constexpr uint64_t kJoint1Angle = 0x168;
inline constexpr uint64_t kJoint3Angle = 0x1e8;
inline constexpr uint64_t kTrack = 0x200;        // vec4
inline constexpr uint64_t kLanding = 0x210;      // vec4
inline constexpr uint64_t kMainPath = 0x220;     // i32 (level)
inline constexpr uint64_t kBranches = 0x224;     // i32 x n (level)
inline constexpr uint64_t kStartPath = 0x234;    // i32 (level)
inline constexpr uint64_t kCruise = 0x238;       // f32
inline constexpr uint64_t kBoost = 0x23c;        // f32
inline constexpr uint64_t kSpeed = 0x240;        // f32
inline constexpr uint64_t kPath = 0x244;         // i32
inline constexpr uint64_t kTurnRate = 0x248;     // f32
inline constexpr uint64_t kVertical = 0x24c;     // f32
inline constexpr uint64_t kNumber = 0x250;       // i32 (level)
inline constexpr uint64_t kPoint = 0x258;        // u16
inline constexpr uint64_t kBoostFrames = 0x25a;  // u16
inline constexpr uint64_t kPadCooldown = 0x264;  // u32
inline constexpr uint64_t kRider = 0x268;        // u32: rider row + 1, 0 none
inline constexpr uint64_t kJumpTimer = 0x26c;    // u32, 0 on the ground
inline constexpr uint64_t kTrick = 0x272;        // u16, 0xffff none
inline constexpr uint64_t kBobPhase = 0x274;     // f32
inline constexpr uint64_t kLandingIndex = 0x27c; // u32
inline constexpr uint64_t kBlock = 640;
}  // namespace rorive_racer_pvar

inline constexpr uint16_t kRoriveRacerClass = 717;
inline constexpr uint16_t kRoriveRacerRiderClass = 439;
inline constexpr uint64_t kRoriveRacerRiderBlock = 96;
inline constexpr uint64_t kRoriveRacerRiderMark = 0x50;  // the rider's word set to 1
inline constexpr uint32_t kRoriveRacerRideKind = 22;     // the hero's state kind while the race runs
inline constexpr uint16_t kRoriveRacerFirstObstacle = 500;
inline constexpr uint16_t kRoriveRacerLastObstacle = 540;
inline constexpr uint16_t kRoriveRacerFrontPad = 1139;
inline constexpr uint16_t kRoriveRacerSidePad = 1140;

// The layout of the level-5 racer's block.
inline constexpr RacerPathLayout kRoriveRacerLayout{
    .gate = 1,
    .path_index = rorive_racer_pvar::kPath,
    .compare = rorive_racer_pvar::kMainPath,
    .hold = rorive_racer_pvar::kVertical,
    .waypoint = rorive_racer_pvar::kPoint,
    .marker = rorive_racer_pvar::kLandingIndex,
    .marker_i16 = 0,
    .point = rorive_racer_pvar::kLanding,
    .done = rorive_racer_pvar::kJumpTimer,
    .track = rorive_racer_pvar::kTrack,
    .branches = rorive_racer_pvar::kBranches,
    .cruise = rorive_racer_pvar::kCruise,
    .boost = rorive_racer_pvar::kBoost,
    .speed = rorive_racer_pvar::kSpeed,
    .turn_rate = rorive_racer_pvar::kTurnRate,
    .boost_countdown = rorive_racer_pvar::kBoostFrames,
    .pad_cooldown = rorive_racer_pvar::kPadCooldown,
    .branch_threshold = Ps2Float{0u},
    .branch_percent = 0,
    .branch_base = 1,
};

// ---- Track routines ------------------------------------------------------------------------

// Moves the point index past every point the racer has reached this tick (at
// most 1024): a point still counts as ahead while it is more than 4 away, or
// more than 2 away and less than 90 degrees off the heading. On the main path
// a point whose w is above the layout's threshold may branch (one draw; taken
// when its field mod 100 is above the layout's percentage); the last point of
// a branch leads back to the main path, five points past its point nearest
// to the track position.
void racer_follow_path(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);
// Once the hero's race timer has run 180 scaled frames: counts the pad
// cooldown down, then boosts the racer for every pad of the hero's first
// referenced moby's two groups that it is over.
void racer_boost_pads(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);
// One pad: the boost countdown gains 120 scaled frames (held at 65535), the
// pad cooldown becomes 60 scaled frames.
void racer_boost(uint64_t slot, uint64_t countdown, uint64_t cooldown, MobyArray& mobys, const GameState& game);
// During the first 17 scaled frames of a jump, steers the vertical speed (by
// at most 0.030555556 a tick) toward the one that carries the racer to its
// landing point's height in the ticks its path length takes at its speed.
void racer_jump_arc(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);
// The length the jump arc measures: the horizontal lengths of the current
// path's steps from the point index on, until the landing index or back
// round (at most one round; 0 for an empty path or a landing index not past
// the point index).
float racer_jump_length(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);
// A copy of the current path's points (none for an invalid index).
std::vector<Ps2Vec> racer_path_copy(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);
void racer_set_track_position(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout, const Ps2Vec& p);

// ---- The level-5 racer ---------------------------------------------------------------------

// "U177 717".
void rorive_racer_update(ServicesContext& ctx, uint64_t slot);
// Starts the sequence on the racer and, when it has one, on its rider (whose
// jump is sequence 6), the rider's start frame scaled by the ratio of the two
// animation speeds and kept within its sequence's frames.
void racer_play_anim(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame, int32_t blend);
// The frames to the landing the racer's animations count with: from the
// vertical speed and the height over the landing point under the racers'
// gravity; 30 when no landing lies ahead.
int32_t racer_landing_frames(float vertical_speed, float track_z, float landing_z);

}  // namespace qz::game
