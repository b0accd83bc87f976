// The level-14 flying car "U520 1417": it cruises along a level path at a
// fixed speed, banking into its turns, pitching toward its next point and
// wobbling, and carries a swing target at an offset in its own frame. While
// the hero's Vivavezev holds the target the car sinks under the load and the
// follow camera turns to the car's heading; a car that sinks to 25 or below,
// reaches the end of an open path or takes a hit explodes and is back at the
// start of its path 500 frames later. A car with a trigger cuboid stays
// hidden until the hero first enters it. It keeps an engine loop while it
// flies.
//
// Beside it, the level-12 car talker "U394 282": a character that stands
// still holding a prop (a class-287 moby it spawns and keeps on its joint 2)
// and, once the hero has talked to it, raises level flags 1 and 97, posts
// message 12007, stores a checkpoint from a cuboid, completes its respawn
// group and asks the level flow for a kind-5 step.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace voruziz_car_pvar {
inline constexpr uint64_t kTimer = 96;          // the creature timer record
inline constexpr uint64_t kColour = 100;        // 3 bytes: given back at every respawn
inline constexpr uint64_t kCursorSegment = 112; // i32
inline constexpr uint64_t kCursorDistance = 116;
inline constexpr uint64_t kPath = 120;          // i32
inline constexpr uint64_t kVoice = 124;         // i32: -1 none
inline constexpr uint64_t kVelocity = 128;      // 3 x f32
inline constexpr uint64_t kRespawn = 140;       // i16: frames
inline constexpr uint64_t kClosed = 142;        // u16: nonzero for a closed path
inline constexpr uint64_t kRollSpeed = 144, kPitchSpeed = 148, kTurnSpeed = 152;
inline constexpr uint64_t kTarget = 160;        // i32: the carried target's row
inline constexpr uint64_t kTargetOffset = 164;  // 3 x f32, along matrix rows 0, 1, 2
inline constexpr uint64_t kSink = 176, kSinkSpeed = 180, kSinkAcceleration = 184;
inline constexpr uint64_t kWobbleA = 188, kWobbleB = 192;
inline constexpr uint64_t kTrigger = 196;       // i32: cuboid, negative none
inline constexpr uint64_t kSpeed = 200;         // f32: units per second
inline constexpr uint64_t kHang = 204;          // i32: frames
inline constexpr uint64_t kManipulator = 208;   // the joint-0 manipulator record
inline constexpr uint64_t kBlock = 272;
}  // namespace voruziz_car_pvar

inline constexpr uint16_t kVoruzizCarClass = 1417;
inline constexpr uint16_t kVoruzizCarTargetClass = 803;
// The camera command that turns the follow camera to a swing heading (its
// argument the heading's bits).
inline constexpr uint16_t kSceneSwingHeading = 26;

namespace voruziz_car_state {
inline constexpr uint8_t kStart = 0, kHidden = 1, kFlying = 2, kWrecked = 3;
}

// The creature routines the car calls at its start.
class CarNeighbours {
public:
    virtual ~CarNeighbours() = default;
    virtual void creature_timer_tick(ServicesContext& ctx, uint64_t row, uint64_t record) = 0;
};

// The program's: the creature timer is the colour flash, started on the
// record (its countdown from the record's rise frames, the car's colour
// saved into it).
class GameCarNeighbours final : public CarNeighbours {
public:
    void creature_timer_tick(ServicesContext& ctx, uint64_t row, uint64_t record) override;
};

namespace voruziz_car_talker_pvar {
inline constexpr uint64_t kInteraction = 32;  // the interaction block
inline constexpr uint64_t kLook = 96;         // the head and body records and their glance words
inline constexpr uint64_t kCheckpoint = 368;  // i32: cuboid, negative none
inline constexpr uint64_t kProp = 384;        // i32: the prop's row + 1, 0 none yet
inline constexpr uint64_t kBlock = 388;
}  // namespace voruziz_car_talker_pvar

inline constexpr uint16_t kVoruzizCarTalkerClass = 282, kVoruzizCarTalkerPropClass = 287;
inline constexpr int32_t kVoruzizCarTalkerMessage = 12007;

void voruziz_car_update(ServicesContext& ctx, uint64_t row);
void voruziz_car_talker_update(ServicesContext& ctx, uint64_t row);
// Keeps `held` on joint `joint` of `holder`: placed and turned with the
// joint, kept out of the update order and the grid, hidden with the holder.
void voruziz_car_attach_to_joint(ServicesContext& ctx, uint64_t holder, uint64_t held, uint32_t joint);
void voruziz_car_update_with(ServicesContext& ctx, uint64_t row, CarNeighbours& neighbours);

// One flying step along the path; false when the path is unusable or the
// car was wrecked in it.
bool voruziz_car_fly(ServicesContext& ctx, uint64_t row);
// Explodes and hides the car (state 3), the target parked out of the way.
void voruziz_car_crash(ServicesContext& ctx, uint64_t row);
// Writes the path's segment lengths and puts the car at its start.
void voruziz_car_measure_spline(ServicesContext& ctx, uint64_t row);
// The car at the first point, facing the second, its motion cleared.
void voruziz_car_reset_to_spline(MobyArray& table, uint64_t row, std::span<const Ps2Vec> points);
// The target at its offset in the car's frame.
void voruziz_car_place_target(MobyArray& table, uint64_t row, uint64_t target);
// The camera command turning the follow camera to the car's heading.
void voruziz_car_hang_request(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
