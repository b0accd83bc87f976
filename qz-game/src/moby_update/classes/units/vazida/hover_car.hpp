// The hover car shuttles: level 16's "U558 1410" (class 1410) and level 5's
// "U215 998" (class 998), one body driven by a constant configuration each.
//
// A car rests at a station cuboid and bobs. While the hero stands on it,
// near its middle, the HUD shows the destination's message in slot 8; the
// action button (pad bit 0x10) with that message up starts the ride: a
// 120-tick glide from the station to the route's start, the flight along the
// route, and a 120-tick glide onto the destination's cuboid. The level keeps
// one car per station: the car parked at the destination hides while the
// ride lasts and is then moved to the station just left. A flying car keeps
// a looping sound, rebuilds the 7-point follow path around itself and tells
// the hero snapshot so; every tick its motion goes into the block at 32 so
// that a rider moves with it.
//
// Block: 32 the motion record (rotation change at 32, move at 48); 96 the
// base position; 112 the base rotation; 128 + 4k station k's cuboid index;
// then the route and request slots and the configuration's slots. States:
// 0 place, 1 ready, 2 parked away, 3 glide out, 4 fly, 5 glide in,
// 6 unavailable.
//
// Plain single precision with the host maths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVazidaHoverCarClass = 1410;
inline constexpr uint16_t kRoriveHoverCarClass = 998;
inline constexpr int32_t kHoverCarMessageSlot = 8;

namespace hover_car_pvar {
inline constexpr uint64_t kMotion = 32;
inline constexpr uint64_t kBasePosition = 96;
inline constexpr uint64_t kBaseRotation = 112;
inline constexpr uint64_t kStations = 128;  // u32 per station
}  // namespace hover_car_pvar

namespace hover_car_state {
inline constexpr uint8_t kPlace = 0;
inline constexpr uint8_t kReady = 1;
inline constexpr uint8_t kParked = 2;
inline constexpr uint8_t kGlideOut = 3;
inline constexpr uint8_t kFly = 4;
inline constexpr uint8_t kGlideIn = 5;
inline constexpr uint8_t kUnavailable = 6;
}  // namespace hover_car_state

namespace hover_car_route {
inline constexpr int16_t kDirect = 0;
inline constexpr int16_t kConditional = 1;
inline constexpr int16_t kNone = 2;
}  // namespace hover_car_route

// A station's route, by the car's current station. Direct: the path index
// at `path_slot`, to `destination`. Conditional: the request id at
// `path_slot` chooses A (pending) or B.
struct HoverCarRoute {
    int16_t kind = hover_car_route::kNone;
    int16_t destination = 0;
    uint64_t path_slot = 0;
    uint64_t path_slot_a = 0;
    int16_t destination_a = 0;
    uint64_t path_slot_b = 0;
    int16_t destination_b = 0;
};

struct HoverCarConfig {
    uint64_t has_extra_slot = 0;  // 1: the u16 at `extra_slot` becomes -1 at placement
    uint64_t extra_slot = 0;
    uint16_t rule = 0;  // 0 the item rule, 1 the request rule
    int16_t always_station = 2;
    uint64_t rule_value = 0;       // item rule: the inventory item; request rule: the first id's slot
    uint64_t second_request = 0;   // request rule: the second id's slot
    std::span<const HoverCarRoute> routes;
    int16_t station_count = 0;
    uint64_t follow_path = 0;   // u32
    uint64_t ride_path = 0;     // u32
    uint64_t voice = 0;         // u16, -1 none
    uint64_t station = 0;       // u16, -1 none
    uint64_t destination = 0;   // u16
    uint64_t progress = 0;      // f32
    uint64_t speed = 0;         // f32
    uint64_t bob = 0;           // 3 x f32
    uint64_t top_speed = 0;     // f32
    uint64_t acceleration = 0;  // f32
    uint32_t level = 0;
    uint32_t address = 0;
    std::array<uint32_t, 5> messages{};
    uint16_t class_id = 0;
    uint8_t footprint = 0;  // 1: the hero must also stand within the car's length
};

extern const HoverCarConfig kVazidaHoverCarConfig;
extern const HoverCarConfig kRoriveHoverCarConfig;

// The body of both rows.
void hover_car_update(ServicesContext& ctx, uint64_t row, const HoverCarConfig& config);
// "U558 1410" and "U215 998".
void vazida_hover_car_update(ServicesContext& ctx, uint64_t row);
void rorive_hover_car_update(ServicesContext& ctx, uint64_t row);

// The station the car stands at (the last cuboid within 1 unit), its
// availability and its base pose from that cuboid.
void hover_car_place(ServicesContext& ctx, uint64_t row, const HoverCarConfig& config);
// One tick of a glide from one pose to another (angles y and z wrapped):
// true when it is complete.
bool hover_car_glide(MobyArray& table, uint64_t row, uint64_t t_slot, uint64_t speed_slot,
                     const formats::Ps2Vec& from, float from_y, float from_z, const formats::Ps2Vec& to, float to_y,
                     float to_z);
// The bob around the base pose.
void hover_car_bob(ServicesContext& ctx, uint64_t row, const HoverCarConfig& config);
// The first member of the row's group with a block of at least `min_block`
// bytes whose u16 at `station_slot` equals `station`.
std::optional<uint64_t> find_group_moby_at_station(const ServicesContext& ctx, uint64_t row, uint64_t station_slot,
                                                   uint64_t min_block, int16_t station);
// Each point p as position + p.x row0 + p.y row1 + p.z row2 (four lanes, the
// point's w taken as 1).
std::vector<formats::Ps2Vec> transform_point_list(std::span<const std::array<float, 3>> points,
                                                  const std::array<formats::Ps2Float, 16>& matrix,
                                                  const formats::Ps2Vec& position);

}  // namespace qz::game
