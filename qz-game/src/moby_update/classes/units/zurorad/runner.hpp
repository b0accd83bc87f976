// The zurorad path runner ("U280 452", class 452). It waits at the start of
// its first path until the hero comes within 24 of the trigger point, takes
// the small mobys of class 633 among its ten candidates as its load, runs the
// first path knocking each of them loose as it passes within 6, and at the
// path's end either goes over to its second path or leaves. On the second
// path it patrols and, once the hero is more than 19 away, watches him, only
// moving on when he comes within 17 (or a class-153 or class-256 moby linked
// to it exists), turning back when he stands nearer the next point than the
// runner does. A stop point (w 0) on the first path stops it: it calls its
// load in to its joint 0 and runs on. The first damaging hit throws it
// back; it bursts when it lands, or leaves once it has fallen below height 5.
//
// The carried mobys run their own class: the runner drives them only through
// their state bytes (1 let go, 3 called, 4 arrived) and the hit that knocks
// them loose. Plain single precision; no draws of its own.
//
// Block (nothing under 672 bytes): 41 byte; 64..79 four words cleared at the
// start; 96 flash record; 103 flash value; 112 knock-back flight; 208 first
// path point (i32); 212 its step (i8); 224 first path (i32, from 228); 256
// second path point (i32); 260 its step (i8); 272 second path (i32, from 276,
// negative: none); 304 ten candidate mobys (i32 each, plain indices); 344
// fifty carried mobys (i32 each, index + 1, 0 empty); 544 the path whose
// first point is the trigger point; 548 turn speed; 556 mobys that reached
// the runner (u32); 608 the big-head manipulator of joint 1.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRunnerClass = 452;
inline constexpr uint16_t kRunnerLoadClass = 633;
inline constexpr uint64_t kRunnerBlock = 672;
inline constexpr uint64_t kRunnerCandidates = 10;
inline constexpr uint64_t kRunnerCarrySlots = 50;

namespace runner_pvar {
inline constexpr uint64_t kByte41 = 41;
inline constexpr uint64_t kCleared = 64;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashValue = 103;
inline constexpr uint64_t kFlight = 112;
inline constexpr uint64_t kFirstPoint = 208;
inline constexpr uint64_t kFirstStep = 212;
inline constexpr uint64_t kFirstPath = 224;
inline constexpr uint64_t kFirstPathLevel = 228;
inline constexpr uint64_t kSecondPoint = 256;
inline constexpr uint64_t kSecondStep = 260;
inline constexpr uint64_t kSecondPath = 272;
inline constexpr uint64_t kSecondPathLevel = 276;
inline constexpr uint64_t kCandidate = 304;
inline constexpr uint64_t kCarried = 344;
inline constexpr uint64_t kTriggerPath = 544;
inline constexpr uint64_t kTurn = 548;
inline constexpr uint64_t kArrived = 556;
inline constexpr uint64_t kHeadManip = 608;
}  // namespace runner_pvar

namespace runner_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kToStop = 2, kStopped = 3, kGathering = 4, kDropping = 5,
                         kPatrolling = 6, kWatching = 7, kDying = 8;
}

// The next point of one of the runner's paths: kind 2 without a usable path
// (negative, past the path list or without points); otherwise valid, the
// path, its point count and (count + step + current) mod count, made
// non-negative.
struct RunnerPathPoint {
    uint32_t kind = 2;
    bool valid = false;
    int32_t path = 0;
    int32_t count = 0;
    int32_t next = 0;
};
RunnerPathPoint runner_path_point(const MobyArray& table, const GameState& game, uint64_t moby, uint64_t path_offset,
                                  uint64_t index_offset, uint64_t step_offset);
// The point at the index when valid and inside the path; a zero point otherwise.
Ps2Vec runner_path_fetch(const GameState& game, bool valid, int32_t path, int32_t index);
// One sixth of a unit along the 3D line to the point (no move when already
// there), the w lane taking the point's; whether the runner is now within 0.5.
bool runner_step_toward(MobyArray& table, uint64_t moby, const Ps2Vec& point);
// State 5 and sequence 3 with a 6-frame blend unless 3 already plays.
void runner_start_drop(ServicesContext& ctx, uint64_t moby);
// The second path's step byte.
uint8_t runner_step_byte(const MobyArray& table, uint64_t moby);

// "U280 452".
void zurorad_runner_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
