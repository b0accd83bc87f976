// The floating transports of level 3 that carry the hero along level paths.
//
// The station transport ("L03 816", class 816) answers a call at one of up
// to five stations (the hero in the station's call cuboid, or a requested
// station), flies out to it, waits for the hero to stand on it and accept
// its message, carries the hero along the station's carry path, and leaves
// along the departure path once the hero has walked off.
//
// The ferry ("L03 1012", class 1012) shuttles between the starts of two
// paths: dormant until its wake notice or wake cuboid, it comes to the
// hero's end, and carries the hero to the other end once he stands on it
// and accepts its message.
//
// Both bob and wobble on the spot, lean with their travel, keep a travel
// sound playing and publish their motion of each tick (a platform motion
// record at 32) so that a hero standing on them moves along. Plain single
// precision; no draws but the sound side's.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kStationTransportClass = 816, kFerryClass = 1012;

namespace transport_field {
inline constexpr uint64_t kRecord = 32;  // platform motion record
inline constexpr uint64_t kSpeed = 96;   // f32 travel speed
inline constexpr uint64_t kWaypoint = 100;  // i32
inline constexpr uint64_t kHeadingRate = 104, kPitchRate = 108, kRollRate = 112;  // f32
inline constexpr uint64_t kVoice = 120;  // i32, -1 none
// The station transport's block (grown to 248 bytes every tick); station k
// is 0 to 4.
inline constexpr uint64_t kRequested = 116;   // i32 the requested station, -1 none
inline constexpr uint64_t kCallEnable = 124;  // u32 calls answered only while non-zero
inline constexpr uint64_t kCallCuboid = 128;  // + 4k, i32 -1 none
inline constexpr uint64_t kOutbound = 148;    // + 4k, i32 path -1 none
inline constexpr uint64_t kCarry = 168;       // + 4k
inline constexpr uint64_t kDeparture = 188;   // + 4k
inline constexpr uint64_t kArrived = 228;     // i32 -1 once at the station
inline constexpr uint64_t kBobOffset = 232, kBobPhase = 236, kWobbleA = 240, kWobbleB = 244;
inline constexpr uint64_t kStationBlock = 248;
// The ferry's block (grown to 184 bytes every tick).
inline constexpr uint64_t kActive = 124;      // u32 0 dormant, 1 woken
inline constexpr uint64_t kStartEnd = 128;    // i32 0 or 1
inline constexpr uint64_t kArmed = 132;       // u32 the boarding message is offered while non-zero
inline constexpr uint64_t kPause = 136;       // i32 ticks of the arrival pause
inline constexpr uint64_t kWakeNotice = 140;  // u32 non-zero wakes the dormant ferry
inline constexpr uint64_t kEndPath0 = 144, kEndPath1 = 148;  // i32 paths
inline constexpr uint64_t kChoiceEnd1 = 152, kChoiceEnd0 = 156;  // i32 message choice 1 to 4
inline constexpr uint64_t kWakeCuboid = 160;  // i32 -1 none
inline constexpr uint64_t kFerryMark = 164;   // i32 -1 at set-up
inline constexpr uint64_t kFerryBobOffset = 168, kFerryBobPhase = 172, kFerryWobbleA = 176, kFerryWobbleB = 180;
inline constexpr uint64_t kFerryBlock = 184;
}  // namespace transport_field

namespace station_transport_state {
inline constexpr uint8_t kStart = 0, kParked = 1, kOutbound = 2, kAtStation = 3, kBoarding = 4, kCarrying = 5,
                         kDroppedOff = 6, kDeparting = 7;
}
namespace ferry_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kBoarding = 2, kTravelling = 3;
}

// The message slot and the texts of the boarding prompts.
inline constexpr int32_t kTransportMessageSlot = 8;
inline constexpr int32_t kStationBoardText = 3017;

// Whether the hero stands on the moby: held on to it while hanging or in
// state 28, else standing on it after landing.
bool transport_hero_aboard(const HeroRecord& hero, uint64_t moby);

// One tick of travel along path s toward the waypoint; true when the path's
// last point was reached or s is unusable.
bool transport_follow_path(ServicesContext& ctx, uint64_t moby, int32_t s);
// The pitch eased back to level.
void transport_level_pitch(MobyArray& table, uint64_t moby);
// The bob, the wobble and the motion record from the pose at the start of
// the tick.
void transport_float_step(ServicesContext& ctx, uint64_t moby, uint64_t offset_word, uint64_t phase_word,
                          uint64_t wobble_a, uint64_t wobble_b, const Ps2Vec& position, const Ps2Vec& rotation);
// The hero asked to walk to the transport's point and heading.
void transport_hero_anchor(ServicesContext& ctx, uint64_t moby);
// The moby at the first point of path s, facing the second with `heading`;
// nothing for an unusable or empty path.
void transport_place_at_start(MobyArray& table, const GameState& game, uint64_t moby, int32_t s, bool heading);
// The kept-in-grid byte: the class template's when on (0 without one), else 0.
void transport_set_grid_flag(ServicesContext& ctx, uint64_t moby, bool on);

void ravazi_transport_update(ServicesContext& ctx, uint64_t slot);
void ravazi_transport_ferry_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
