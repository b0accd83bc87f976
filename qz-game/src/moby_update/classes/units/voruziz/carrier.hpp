// Level 14's ships: the carrier "U507 921" (may wait hidden until three
// respawn groups are finished and the hero looks toward its drop target,
// then flies a level path with engine flames and a looping engine sound,
// carrying a payload that it lets go late in the path), the patrol ship
// "U506 908" (loops a level path for ever; shot, it explodes, hides and
// comes back 500 scaled ticks later at its path's start) and the payload
// "U508 922" (once let go it flies to the centre of a level cuboid, trailing
// a flame and a looping sound, and explodes there).
//
// The routines the three share: a level path prepared and the ship placed at
// its start, one damped flight step toward a point, the engine flames, a
// ship's destruction (the third one on level 14 sets story flag 24 and shows
// message 21462), showing a hidden ship again, and the kind-25 flag event.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVoruzizCarrierClass = 921, kVoruzizPatrolClass = 908, kVoruzizPayloadClass = 922;

namespace voruziz_ship_pvar {
inline constexpr uint64_t kSegment = 96;     // i32: path cursor segment
inline constexpr uint64_t kDistance = 100;   // f32: path cursor distance into the segment
inline constexpr uint64_t kPath = 104;       // i32: the level path flown
inline constexpr uint64_t kVoice = 108;      // i32: the engine voice, -1 none
inline constexpr uint64_t kVelocity = 112;   // 3 x f32
inline constexpr uint64_t kCountdown = 124;  // i32: respawn countdown
inline constexpr uint64_t kRollSpeed = 128;  // f32
inline constexpr uint64_t kPitchSpeed = 132; // f32
inline constexpr uint64_t kTurnSpeed = 136;  // f32
inline constexpr uint64_t kPayload = 140;    // i32: carrier: payload row, 0 none and no waiting
inline constexpr uint64_t kEvent = 144;      // i32: flag event word, negative none
inline constexpr uint64_t kPhase = 148;      // i32: payload phase 0, 1, 2
inline constexpr uint64_t kGroups = 152;     // 3 x u32: respawn groups to be finished first
inline constexpr uint64_t kViewZone = 164;   // i32: the level cuboid the hero must stand in
inline constexpr uint64_t kBlock = 168;
}  // namespace voruziz_ship_pvar

namespace voruziz_payload_pvar {
inline constexpr uint64_t kCuboid = 0;     // i32: the level cuboid flown to
inline constexpr uint64_t kTarget = 4;     // i32: the moby removed on impact
inline constexpr uint64_t kVoice = 8;      // i32: -1 none
inline constexpr uint64_t kCountdown = 12; // i32
inline constexpr uint64_t kBlock = 16;
}  // namespace voruziz_payload_pvar

// The console word counting level-14 ship kills (an i32 in the game state's
// console words), and what the third kill does.
inline constexpr uint32_t kVoruzizShipKillCounter = 0x15EE08;
inline constexpr uint32_t kVoruzizShipKillFlag = 24;
inline constexpr int32_t kVoruzizShipKillMessage = 21462;
// The flag event that a carrier leaving its path sends.
inline constexpr uint16_t kVoruzizFlagEvent25 = 25;

inline constexpr ExplosionRecord kVoruzizPayloadBlast{0.0f, 0.0f, 10.0f, 6.0f, 9.0f, 1.0f, 30.0f, 20, 10, 12, 10, 0, 1};

// The flames' placement: behind (`back`) and above (`up`) the ship, and
// with `pair` once `side` to each side.
struct VoruzizThrusters {
    float back = 0.0f, up = 0.0f;
    bool pair = false;
    float side = 0.0f;
    bool smoke = false;
    bool tinted = false;
    uint8_t tint = 0;
};

void voruziz_carrier_path_prepare(GameState& game, MobyArray& table, uint64_t row);
void voruziz_carrier_path_start(GameState& game, MobyArray& table, uint64_t row, int32_t path);
void voruziz_carrier_steer(ServicesContext& ctx, uint64_t row, const formats::Ps2Vec& target);
void voruziz_carrier_destroyed(ServicesContext& ctx, uint64_t row, uint8_t state);
void voruziz_carrier_unhide(ServicesContext& ctx, uint64_t row);
void voruziz_carrier_thrusters(ServicesContext& ctx, uint64_t row, const VoruzizThrusters& at);
// A kind-25 flag event with the word; nothing for a negative word.
void push_flag_event_25(ServicesContext& ctx, int64_t word);

void voruziz_carrier_update(ServicesContext& ctx, uint64_t row);
void voruziz_carrier_patrol_update(ServicesContext& ctx, uint64_t row);
void voruziz_carrier_payload_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
