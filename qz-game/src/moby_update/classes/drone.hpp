// The drones (class 479, update kind 71): small flying mobys that circle the
// hero in one shared ring and are sent, one at a time, against the mobys of
// the target categories (5, 7 and 8) near him. A drone that reaches its
// target strikes it (and, against category 5, blows up); a drone that is hit
// fades out and is removed.
//
// All drones share GameState::drone_slots: rows 0 to 5 are the squad (the
// drones, each holding its index at private offset 84), rows 6 to 14 the
// targets claimed this cycle; `phase` is the ring angle, `frame_counter`
// the drones updated in the cycle so far, `period` the ring's slot count and
// `count` the squad drones still below state 4. Whoever sends the drones out
// fills the squad and the slot count; the drones only read them, clear the
// entries of dead drones and shorten the ring as they go.
//
// Plain single precision through the host maths, in the order written; the
// random draws are the console generator's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kDroneClass = 479;

namespace drone_pvar {
inline constexpr uint64_t kDisplacement = 0;   // 4 x f32 the move of the last tick
inline constexpr uint64_t kTargetPoint = 16;   // 4 x f32 the target's aim point of the last tick
inline constexpr uint64_t kRadiusFactor = 32;  // f32 approaches 1
inline constexpr uint64_t kTilt = 36;          // f32 the ring's tilt
inline constexpr uint64_t kRingAngle = 40;     // f32 this drone's angle round the ring
inline constexpr uint64_t kTarget = 48;        // u32 target row + 1, 0 none
inline constexpr uint64_t kTiltGoal = 52;      // f32
inline constexpr uint64_t kHeight = 60;        // f32 the ring's height
inline constexpr uint64_t kSlotAngle = 64;     // f32
inline constexpr uint64_t kChainLink = 68;     // u32 row + 1 of the drone launched just before, 0 none
inline constexpr uint64_t kTargetClass = 72;   // u32 the target's class when chosen, -1 none
inline constexpr uint64_t kSquadIndex = 84;    // u16 this drone's squad entry
inline constexpr uint64_t kSpawnByte = 86;     // u8 100 at launch
inline constexpr uint64_t kYawStep = 88;       // f32
inline constexpr uint64_t kPitchStep = 92;     // f32
inline constexpr uint64_t kBlock = 96;
}  // namespace drone_pvar

inline constexpr size_t kDroneSquad = 6;
inline constexpr size_t kDroneClaims = 9;

// A category-5 strike: no blast radius, a small shell and flash, one fire,
// one ember, one debris piece, the class's sound 1 and a shake.
inline constexpr ExplosionRecord kDroneBlast{0.0f, 0.0f, 0.4f, 0.2f, 4.0f, 1.0f, 8.0f, 0, 1, 1, 1, 1, 1};

// What the drones ask of neighbours that are not built here: the rig
// target of a creature (its rig record's 16-bit target field: none when the
// moby has no rig) and the two view offsets a collided drone is put back by.
class DroneNeighbours {
public:
    virtual ~DroneNeighbours() = default;
    virtual std::optional<int16_t> creature_rig_target(const ServicesContext& ctx, uint64_t row) = 0;
    virtual std::array<float, 3> drone_view_offset(const ServicesContext& ctx, int32_t mode) = 0;
};

// The neighbours the program gives the drones: a creature's rig target is
// the state word of its capture record (none without one), so a creature
// being pulled, held or caught is no target; view offset n is column n of
// the services' camera view rotation (zero without a camera).
class DroneProgramNeighbours final : public DroneNeighbours {
public:
    std::optional<int16_t> creature_rig_target(const ServicesContext& ctx, uint64_t row) override;
    std::array<float, 3> drone_view_offset(const ServicesContext& ctx, int32_t mode) override;
};

// One drone's tick with the given neighbours; the dispatched drone_update
// (kind 71) uses DroneProgramNeighbours.
void drone_update_with(ServicesContext& ctx, uint64_t row, DroneNeighbours& neighbours);

// Turns the drone to face along its motion from `previous`: at once
// (smooth false) or by the clamped turn steps kept at 88 and 92.
void drone_face(MobyArray& table, uint64_t row, const std::array<float, 3>& previous, bool smooth);

// The drone's hit filed against the target; against category 5 the drone
// also blows up and starts to fade (state 4).
void drone_strike(ServicesContext& ctx, uint64_t drone, uint64_t target, uint8_t category);

// The hit a drone files: from its row, along its last move in x and y.
HitTemplate drone_hit(const MobyArray& table, uint64_t drone);

// Adds or takes 2 pi once, as two steps of pi; NaN counts as at least pi.
float drone_wrap(float a);

// The slot angle and tilt goal of slot k of a ring of `slots`.
std::array<float, 2> drone_ring_slot(uint8_t k, uint8_t slots);

// The squad's launch: with a hero moby and fewer than six drones in the
// ring, one drone for each missing one, ahead of and above the hero moby
// (its forward and up rows added to its place), circling (state 2), each
// linked at 68 to the one launched before it in this call, entered in the
// first free squad entry (its index at 84) and counted in the ring's slot
// count; its start angle, tilt and radius from its offset, the ring height
// at the hero's and a first move of 0.25 along `angle`. False when no
// launch was allowed.
bool spawn_chained_projectiles(ServicesContext& ctx, float angle);

// The drone's trail spark (a type-19 streak) at the moby; without a
// particle system the spark's one draw is still made.
bool spawn_particle_type19(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
