// The level-14 ferry "U504 712": a boat that carries the hero between up to
// five stations (level cuboids) along four routes (level paths; route k
// leaves station k). Docked, it bobs and offers a prompt (message owner 4)
// while the hero stands on it near its centre line; on confirm it blends
// onto its route, runs along it with rates worked out from the route, blends
// into the arrival station and docks. Call zones summon it. Ferries of one
// moby group keep a boat at every station: the one waiting at the
// destination is withdrawn while another travels there and is put at the
// departure station on arrival. While it moves it keeps an engine loop and,
// with the hero aboard, asks the camera to pull back and names a 7-point
// outline path around itself in the hero snapshot; every tick it publishes
// its movement record and its availability in its interaction slot.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

namespace voruziz_ferry_pvar {
inline constexpr uint64_t kMovement = 32;     // the tick's movement record (turn at 32, move at 48)
inline constexpr uint64_t kBasePosition = 96; // vec4: before the bobbing
inline constexpr uint64_t kBaseRotation = 112;
inline constexpr uint64_t kStations = 128;    // 5 x i32: station cuboids
inline constexpr uint64_t kRoutes = 148;      // 4 x i32: route paths
inline constexpr uint64_t kRoute = 172;       // i32: path of the current route
inline constexpr uint64_t kDeparted = 176;    // i16: -1 at the start and at each departure
inline constexpr uint64_t kVoice = 178;       // i16: engine loop, -1 none
inline constexpr uint64_t kStation = 180;     // i16: the docked station, or the route while travelling
inline constexpr uint64_t kArrival = 182;     // i16: the current route's arrival station
inline constexpr uint64_t kWakeGroup1 = 184;  // u32
inline constexpr uint64_t kWakeGroup2 = 188;  // u32
inline constexpr uint64_t kPhase = 192;       // f32: 0 to 1 through a blend or a route
inline constexpr uint64_t kPhaseSpeed = 196;
inline constexpr uint64_t kBob = 200;         // 3 x f32: height, roll and pitch phases
inline constexpr uint64_t kTopSpeed = 212;    // f32: the route's
inline constexpr uint64_t kAcceleration = 216;
inline constexpr uint64_t kOutline = 220;     // i32: level path of exactly 7 points
inline constexpr uint64_t kSavedPosition = 224;  // vec4: the turnaround's start
inline constexpr uint64_t kSavedRotation = 240;
inline constexpr uint64_t kCallZones = 256;   // 3 x i32: call cuboids of stations 0, 1 and 2
inline constexpr uint64_t kBlock = 272;
}  // namespace voruziz_ferry_pvar

inline constexpr uint16_t kVoruzizFerryClass = 712;
inline constexpr int32_t kVoruzizFerryMessageOwner = 4;

namespace voruziz_ferry_state {
inline constexpr uint8_t kStart = 0, kDocked = 1, kWithdrawn = 2, kDeparting = 3, kOnRoute = 4, kArriving = 5,
                         kDormant = 6, kTurning = 7;
}

// A base pose: position and Euler rotation.
struct FerryTransform {
    Ps2Vec position{};
    Ps2Vec rotation{};
    friend bool operator==(const FerryTransform&, const FerryTransform&) = default;
};

// The follow camera's pull-back while the hero rides (the camera's kind-10
// request: a distance, a blend rate and a flag byte).
class FerryCameraRequests {
public:
    virtual ~FerryCameraRequests() = default;
    virtual void scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag) = 0;
};

// The program's requests: the follow camera's kind 10 (scene_request_10).
class FerryCameraSceneRequests final : public FerryCameraRequests {
public:
    void scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag) override;
};

// "U504 712": the update entry (its camera requests to the scene-request list).
void voruziz_ferry_update(ServicesContext& ctx, uint64_t row);
void voruziz_ferry_update_with(ServicesContext& ctx, uint64_t row, FerryCameraRequests& camera);

// Station k's pose: its cuboid's centre row and rotation; zeros for a
// missing cuboid. The index is clamped to 0..4.
FerryTransform voruziz_ferry_station(const MobyArray& table, const GameState& game, uint64_t row, int32_t station);
// The call zone at the block offset: nothing unless the hero is in it; in
// the first 10 scaled frames the ferry is placed at the station, later it
// sets off along the route.
void voruziz_ferry_call_zone(ServicesContext& ctx, uint64_t row, uint64_t zone, int32_t station, int32_t route);
// Another ferry of the moby group waiting at the station: in the table,
// class 712 with its block, docked or withdrawn, its station code the
// station.
std::pair<bool, uint64_t> voruziz_ferry_find_docked(const ServicesContext& ctx, uint64_t row, int32_t station);
// The base pose from `from` toward `to` by f: position lanes straight, the
// roll and heading the short way round; the pitch is not written.
void voruziz_ferry_blend(MobyArray& table, uint64_t row, const FerryTransform& from, const FerryTransform& to, float f);
// The route of the station code: its path, arrival and rates.
void voruziz_ferry_route_setup(MobyArray& table, const GameState& game, uint64_t row);
// The prompt of the station (the arrival while arriving): the message
// box's answer.
uint32_t voruziz_ferry_prompt(MobyArray& table, GameState& game, uint64_t row);
// Docks at the first station within 1.0, else takes station 0's pose with
// no station.
void voruziz_ferry_dock(MobyArray& table, const GameState& game, uint64_t row);
// The hero within 1.2 of the ferry's centre line (across its second axis).
bool voruziz_ferry_hero_centred(const MobyArray& table, const HeroRecord& hero, uint64_t row);
void voruziz_ferry_set_base(MobyArray& table, uint64_t row, const FerryTransform& base);
int16_t voruziz_ferry_arrival(const MobyArray& table, uint64_t row);

}  // namespace qz::game
