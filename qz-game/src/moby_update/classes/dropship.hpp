// The dropship (update kind 23, class 666): a flyer that carries up to eight
// passengers in fixed seats. It waits hidden until the hero enters its
// trigger cuboid, then appears and follows its level path as a flyer; at the
// path point marked as its stop point it plays its landing animation and
// releases its passengers one by one at random intervals, each turned
// toward the hero and started on its own behaviour. At the end of its path
// it is removed unless it is marked to stay. Plain single precision with the
// host maths.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDropshipClass = 666;
// Passenger classes with a release of their own.
inline constexpr uint16_t kDropshipPassenger340 = 340;  // released into state 2
inline constexpr uint16_t kDropshipPassenger427 = 427;  // released into state 4
inline constexpr uint16_t kDropshipPassenger459 = 459;  // released toward the look-ahead point

// The dropship's private variables; 96..335 are its flyer block.
namespace dropship_pvar {
inline constexpr uint64_t kSegment = 96;     // i32 the flyer's segment index
inline constexpr uint64_t kPath = 116;       // i32 the flyer's path index
inline constexpr uint64_t kLookAhead = 208;  // f32 x4 the flyer's look-ahead sample
inline constexpr uint64_t kSeats = 336;      // i32 x8 passenger rows, -1 empty
inline constexpr uint64_t kSeatCount = 8;
inline constexpr uint64_t kTrigger = 368;    // i32 cuboid, -1 parked
inline constexpr uint64_t kPhase = 372;      // u16: 0 new, 1 waiting, 2 flying
inline constexpr uint64_t kCountdown = 374;  // i16 ticks to the next release
inline constexpr uint64_t kLanded = 376;     // u32
inline constexpr uint64_t kStopPoint = 380;  // i32 path point of the landing
inline constexpr uint64_t kCamera = 384;     // i32 camera moby row, -1 none
inline constexpr uint64_t kStays = 388;      // u32 non-zero: kept at the end of its path
inline constexpr uint64_t kWord404 = 404;    // i32, -1 at the first tick
inline constexpr uint64_t kSize = 408;
}  // namespace dropship_pvar

// What a released passenger of class 459 gets.
namespace dropship_passenger459_pvar {
inline constexpr uint64_t kLeap = 464;      // f32 x4 the dropship's look-ahead minus its position
inline constexpr uint64_t kReleased = 488;  // u32 1
inline constexpr uint64_t kTimer = 492;     // u16 scaled 30 ticks
inline constexpr uint64_t kSize = 496;
}  // namespace dropship_passenger459_pvar

inline constexpr const char* kDropshipCameraCounter = "dropship 666: camera moby +0x180";

// The flyer path following the dropship flies with, owned by the flyer code.
class DropshipFlight {
public:
    virtual ~DropshipFlight() = default;
    virtual void flyer_group_update(ServicesContext& ctx, uint64_t slot) = 0;
};

// The flyers' own path following (flyer_group_update), which the
// dispatched dropship flies with.
class DropshipFlyerFlight final : public DropshipFlight {
public:
    void flyer_group_update(ServicesContext& ctx, uint64_t slot) override;
};

// Seat i's place: position + s row 0 + 1.75 row 2 of the dropship's matrix,
// s = -1.0 + 0.5 i.
float dropship_seat_across(uint64_t seat);

// One tick with the given flight; the dispatched dropship_update flies with
// the flyers' path following.
void dropship_update_with(ServicesContext& ctx, uint64_t slot, DropshipFlight& flight);
void dropship_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
