// The final boss of level 18 ("U564 1422", class 1422, managing 1422 and
// 1423): one moby whose position is rebuilt every tick from its base point
// plus a hover bob. Its tick grows its block, runs the fall watch and the
// hit step, its state machine, the camera step, publishes its health in the
// event log, puffs its exhaust, bobs, turns its aim joints, pulses its glow
// colour and, while drawn, lays out its glow points and asks the effect pass
// for its glow ("U564 1422 glow").
//
// The movement routines move the base point: straight to a point with a
// braking speed, along a level path, on a circle about the arena across from
// the hero, after the hero; beside them the scenery groups' show and hide,
// the stage resume after a reload, the looping sound's stop and the hold.
//
// The fall watch, the hit and camera steps and the states themselves are the
// boss's steps (`VuduzaBossSteps`); until they are built the stand-in does
// nothing and every state answers true.
//
// Block: nothing under 1,088 bytes; grown to 1,284. Plain single precision;
// the glow colour's int() saturates (NaN 0). The exhaust's particles draw
// from the generator; nothing else of the frame does.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace vuduza_boss_pvar {
constexpr uint64_t kHitBlock = 32;
constexpr uint64_t kHeadManip = 192;
constexpr uint64_t kBodyManip = 320;
constexpr uint64_t kChildScaleManip = 448;
constexpr uint64_t kStageGroups = 516;  // u32 x 3
constexpr uint64_t kStageCuboids = 592;  // u32 x 4
constexpr uint64_t kStagePaths = 608;    // u32 x 4
constexpr uint64_t kTargetRef = 176;
constexpr uint64_t kPathIndex = 832;
constexpr uint64_t kArenaCuboid = 836;
constexpr uint64_t kPathPoint = 840;
constexpr uint64_t kStage = 844;
constexpr uint64_t kHealthInt = 876;
constexpr uint64_t kTurnSpeed = 880;
constexpr uint64_t kMoveSpeed = 884;
constexpr uint64_t kHealth = 908;
constexpr uint64_t kCurrentGroup = 920;
constexpr uint64_t kChildARef = 928;
constexpr uint64_t kChildBRef = 932;
constexpr uint64_t kLoopSound = 944;
constexpr uint64_t kGlowPhase = 948;
constexpr uint64_t kGlowColour = 952;
constexpr uint64_t kBasePos = 960;
constexpr uint64_t kBobAmplitude = 976;
constexpr uint64_t kBobPhase = 980;
constexpr uint64_t kBobBias = 984;
constexpr uint64_t kBobHeight = 988;
constexpr uint64_t kBobSpeed = 992;
constexpr uint64_t kGlowPoints = 1088;  // vec4 x 12
constexpr uint64_t kGlowExtra = 1280;
constexpr uint64_t kMinBlock = 1088;
constexpr uint64_t kBlock = 1284;
}  // namespace vuduza_boss_pvar

inline constexpr uint32_t kVuduzaBossLevel = 18;
inline constexpr uint32_t kVuduzaBossGlowAddress = 0x2f7880;
// Console globals the frame writes: the boss's row + 1 past stage 1, and the
// frame counter the glow hook pulses by.
inline constexpr uint32_t kVuduzaBossRowGlobal = 0x13f928;
inline constexpr uint32_t kVuduzaBossClockGlobal = 0x15f5cc;

// The boss's steps around and inside its state machine: the fall watch and
// the hit step before it, the state of the tick (false once the boss has
// removed itself), the camera step after it.
class VuduzaBossSteps {
public:
    virtual ~VuduzaBossSteps() = default;
    virtual void fall_watch(ServicesContext& ctx, uint64_t row) = 0;
    virtual void hit_step(ServicesContext& ctx, uint64_t row) = 0;
    virtual bool state(ServicesContext& ctx, uint64_t row, uint8_t state, bool target_valid, uint32_t target) = 0;
    virtual void camera_step(ServicesContext& ctx, uint64_t row) = 0;
};

// Nothing yet: no fall watch, hit or camera step, every state answers true.
class VuduzaBossStepsStandIn final : public VuduzaBossSteps {
public:
    void fall_watch(ServicesContext&, uint64_t) override {}
    void hit_step(ServicesContext&, uint64_t) override {}
    bool state(ServicesContext&, uint64_t, uint8_t, bool, uint32_t) override { return true; }
    void camera_step(ServicesContext&, uint64_t) override {}
};

// The routine of the registry row: the frame with the stand-in's steps.
void vuduza_boss_update(ServicesContext& ctx, uint64_t row);
// The frame with the given steps.
void vuduza_boss_frame(ServicesContext& ctx, uint64_t row, VuduzaBossSteps& steps);
// The state machine: states 0 to 5, 7 to 21, 26 and 27 go to the steps;
// 6, 22 to 25 and above 27 do nothing and answer true.
bool vuduza_boss_step(ServicesContext& ctx, uint64_t row, VuduzaBossSteps& steps, bool target_valid,
                      uint32_t target);
// Whether state s has a behaviour in the state table.
bool vuduza_boss_state_has_behaviour(uint8_t s);

// A +1 reference: the row (value - 1) below the moby count, its state at
// most 252.
bool vuduza_boss_ref_valid(const MobyArray& table, uint32_t value);

// ---- Movement and scenery -----------------------------------------------------------

using VuduzaPoint = std::array<float, 4>;

// Moves the base point horizontally toward p (speed limit `limit`, braking
// to stop on it); w = p.w. True on arrival (distance and speed below 0.1,
// the distance measured before the move).
bool vuduza_boss_move_to(ServicesContext& ctx, uint64_t row, float limit, const VuduzaPoint& p);
// One step toward the current path point at the move speed; the next point
// once it is reached. Nothing past the path's end or for a missing path.
void vuduza_boss_follow_path(ServicesContext& ctx, uint64_t row);
// On a circle about the arena (26, 15 in state 2) at 135 degrees from the
// hero's bearing on the boss's side, turning at most 10 degrees a tick; the
// height eases to the arena's.
void vuduza_boss_hover(ServicesContext& ctx, uint64_t row);
// Toward the hero, kept within 30 (24 while he grinds) of the arena centre.
void vuduza_boss_chase(ServicesContext& ctx, uint64_t row);
// Every member of the group not despawned or freed this tick: shown
// (visible, active, grid byte from its class template) or hidden. A group
// number outside a signed byte does nothing.
void vuduza_boss_show_group(ServicesContext& ctx, int64_t group);
void vuduza_boss_hide_group(ServicesContext& ctx, int64_t group);
// After a reload: active again, the stage (when `set_stage` is 1), the health
// times `factor`, state 12, the path and arena of the given fields, the base
// point at the path's last point.
void vuduza_boss_resume_stage(uint64_t row, ServicesContext& ctx, uint32_t set_stage, int32_t stage, float factor,
                              uint64_t path_offset, uint64_t cuboid_offset);
// Stops the looping sound while it plays for the boss, and forgets it.
void vuduza_boss_stop_loop_sound(ServicesContext& ctx, uint64_t row);
// Inactive and not animated (flag bits 0x41).
void vuduza_boss_hold(MobyArray& table, uint64_t row);

}  // namespace qz::game
