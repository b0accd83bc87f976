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
// The shots and summons: lob shells, ring bombs, the beam and the aura
// spawned with their blocks filled; mines, drones and orbs the level holds
// in groups set loose; the muzzle and impact dust.
//
// The fall watch, the hit and camera steps and the states themselves are the
// boss's steps (`VuduzaBossSteps`); the built ones watch the hero's fall,
// take the hits, steer the camera pair and play the defeat and the ending.
//
// Block: nothing under 1,088 bytes; grown to 1,284. Plain single precision;
// the glow colour's int() saturates (NaN 0). The exhaust's particles draw
// from the generator; nothing else of the frame does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/countdown_pad.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/grind_rail.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/pylon.hpp"

namespace qz::game {

using formats::Ps2Vec;

struct FxBillboard;
struct GameState;
struct MobyArray;
struct ServicesContext;

namespace vuduza_boss_pvar {
constexpr uint64_t kHitBlock = 32;
constexpr uint64_t kHeadManip = 192;
constexpr uint64_t kBodyManip = 320;
constexpr uint64_t kChildScaleManip = 448;
constexpr uint64_t kPylonGroup = 512;
constexpr uint64_t kStageGroups = 516;  // u32 x 3
constexpr uint64_t kCountdownIndex = 540;  // i32, a plain row
constexpr uint64_t kStageCuboids = 592;  // u32 x 4
constexpr uint64_t kStagePaths = 608;    // u32 x 4
constexpr uint64_t kFinaleCuboid = 660;
constexpr uint64_t kTargetRef = 176;
constexpr uint64_t kPathIndex = 832;
constexpr uint64_t kArenaCuboid = 836;
constexpr uint64_t kPathPoint = 840;
constexpr uint64_t kStage = 844;
constexpr uint64_t kTimerB = 856;
constexpr uint64_t kHealthInt = 876;
constexpr uint64_t kTurnSpeed = 880;
constexpr uint64_t kMoveSpeed = 884;
constexpr uint64_t kHealth = 908;
constexpr uint64_t kCurrentGroup = 920;
constexpr uint64_t kChildARef = 928;
constexpr uint64_t kResumeState = 924;
constexpr uint64_t kChildBRef = 932;
constexpr uint64_t kEndingCounter = 940;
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

// The steps as built: the fall watch, the hit step, the intro, the stage
// travel and the pylon approach (0 to 5, 7 to 11, 21), the attack hub and its
// attacks (12 to 20), the defeat (26), the ending (27) and the camera step;
// every other state answers true.
class VuduzaBossBuiltSteps final : public VuduzaBossSteps {
public:
    void fall_watch(ServicesContext& ctx, uint64_t row) override;
    void hit_step(ServicesContext& ctx, uint64_t row) override;
    bool state(ServicesContext& ctx, uint64_t row, uint8_t state, bool target_valid, uint32_t target) override;
    void camera_step(ServicesContext& ctx, uint64_t row) override;
};

// The routine of the registry row: the frame with the built steps.
void vuduza_boss_update(ServicesContext& ctx, uint64_t row);
// The frame with the given steps.
void vuduza_boss_frame(ServicesContext& ctx, uint64_t row, VuduzaBossSteps& steps);
// The state machine: states 0 to 5, 7 to 21, 26 and 27 go to the steps;
// 6, 22 to 25 and above 27 do nothing and answer true.
bool vuduza_boss_step(ServicesContext& ctx, uint64_t row, VuduzaBossSteps& steps, bool target_valid,
                      uint32_t target);
// Whether state s has a behaviour in the state table.
bool vuduza_boss_state_has_behaviour(uint8_t s);

// The glow of "U564 1422 glow": two pulsing glows on child A (points 0
// and 1), two more at the attack joints while the glow-extra word is set
// (points 2 and 3), then eight body glows in the stored glow colour. The
// pulses beat by the frame stamp of the clock global (0 when absent) over
// S(60) and S(30) frames (1 frame below 2). Nothing for a row outside the
// table, another class or a block under 1,284 bytes.
std::vector<FxBillboard> vuduza_boss_glow_hook(const MobyArray& table, const GameState& game, uint64_t row);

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

// ---- Shots, beams and summoned mobys ------------------------------------------------

// The classes the boss spawns and the ones it sets loose from the level's
// groups; the launch gravity, units a tick squared.
inline constexpr uint16_t kVuduzaBossMineClass = 568, kVuduzaBossDroneClass = 1355, kVuduzaBossOrbClass = 1906;
inline constexpr float kVuduzaBossLaunchGravity = 0.002777778f;

// What the boss writes into a mine, a drone and an orb it launches.
namespace vuduza_mine_launch {
constexpr uint64_t kFuseWait = 200;  // u16
constexpr uint64_t kLanding = 368;   // vec4, its z the floor of the fall
constexpr uint64_t kVelocity = 384;  // f32 x, y, z
constexpr uint64_t kWDelta = 396;
constexpr uint64_t kFuse = 404;      // i32 frames
constexpr uint64_t kOwner = 408;     // row + 1
constexpr uint64_t kHeavy = 412;
constexpr uint64_t kBlock = 416;
}  // namespace vuduza_mine_launch
namespace vuduza_drone_launch {
constexpr uint64_t kTrail = 16;   // vec4 x 4
constexpr uint64_t kOwner = 364;  // i32 row + 1, 0 none
constexpr uint64_t kBlock = 368;
}  // namespace vuduza_drone_launch
namespace vuduza_orb_launch {
constexpr uint64_t kVelocity = 464;  // f32 x, y, z
constexpr uint64_t kWDelta = 476;
constexpr uint64_t kHeading = 492;   // radians
constexpr uint64_t kStretch = 500;
constexpr uint64_t kBlock = 508;
}  // namespace vuduza_orb_launch

// A lob shell (class 564) at `start`, heading and pitch along `velocity`,
// its block of 64 bytes; its launch sound. False when no slot was free.
bool vuduza_boss_spawn_lob(ServicesContext& ctx, float curve_yaw, float curve_pitch, const Ps2Vec& start,
                           const Ps2Vec& velocity, const Ps2Vec& target, int32_t frames, uint32_t flags);
// A lob from the boss's joint along its facing at 1/3 a frame, curved by
// two draws, flying 60 to 120 frames by the hero's distance (3 frames a
// unit). The joint's world position.
Ps2Vec vuduza_boss_fire_lob(ServicesContext& ctx, uint64_t row, uint32_t joint, const Ps2Vec& target,
                            uint32_t flags);
// A ring bomb (class 624) at `start`; false when no slot was free.
bool vuduza_boss_spawn_ring(ServicesContext& ctx, float max_radius, float growth, const Ps2Vec& start,
                            const Ps2Vec& velocity, uint64_t owner);
// A beam (class 983) holding at `point` for five frames; its row.
std::optional<uint64_t> vuduza_boss_spawn_beam(ServicesContext& ctx, uint64_t owner, const Ps2Vec& point,
                                               int32_t flight);
// Keeps the beam at `position` with the given size; with `fire` a beam
// still held flies at `target`. Nothing for a block under 56 bytes.
void vuduza_boss_aim_beam(ServicesContext& ctx, uint64_t beam, const Ps2Vec& position, float size,
                          const Ps2Vec& target, bool fire);
// An aura (class 628) of the radius at `point`, three frames to live; its row.
std::optional<uint64_t> vuduza_boss_spawn_aura(ServicesContext& ctx, float radius, uint64_t owner,
                                               const Ps2Vec& point);
// The idle mine (state 5) nearest the end of the group thrown from `start`
// to land 2.5 short of `target`, at `speed` horizontally under the launch
// gravity. False when none was thrown (the group outside 0..127 or empty, no
// idle mine, or the mine's block under 416 bytes). A zero speed gives it no
// velocity (its flight time taken as 0).
bool vuduza_boss_throw_mine(ServicesContext& ctx, uint64_t owner, int64_t group, const Ps2Vec& start,
                            const Ps2Vec& target, float speed, int32_t fuse);
// Every idle drone (state 1) of the group sent off from `point` (state 2),
// the boss as owner when `owned`. True when none was idle.
bool vuduza_boss_launch_drones(ServicesContext& ctx, bool owned, uint64_t owner, int64_t group,
                               const Ps2Vec& point);
// The first waiting orb (state 8) of the group dropped in from `start` onto
// `target` at `speed` horizontally under the launch gravity; false when none
// was. A zero speed gives it no velocity (its flight time taken as 0).
bool vuduza_boss_launch_1906(ServicesContext& ctx, int64_t group, const Ps2Vec& start, const Ps2Vec& target,
                             float speed);
// Muzzle and impact dust at the point along the boss's facing: four smoke
// puffs and a spark; the boss's template flag byte counted down.
void vuduza_boss_impact_fx(ServicesContext& ctx, uint64_t row, const Ps2Vec& point);

// ---- Defeat, ending, pylons, countdown and rails -----------------------------------

// The pylons, the countdown pad and the rail pieces are their own units
// (pylon.hpp, countdown_pad.hpp, grind_rail.hpp); the rail section is class 1381.
inline constexpr uint16_t kVuduzaRailClass = 1381;
inline constexpr uint8_t kVuduzaBossDefeatState = 26, kVuduzaBossEndingState = 27;
inline constexpr uint8_t kVuduzaBossSceneWaitState = 7;
// The stomp, the hero state that starts the ending's last cut-scene on a pylon.
inline constexpr uint32_t kVuduzaHeroStompState = 34;
// Console globals the ending clears.
inline constexpr uint32_t kVuduzaFinalApproachGlobal = 0x162360, kVuduzaPylonSceneGlobal = 0x1623a0;
inline constexpr std::string_view kVuduzaRailCutCounter = "1381: the grind-path cuts 0x2f1d08 (G-HERO-039)";


// Turns the boss toward the point (its heading seeking the bearing at the
// turn speed of the block).
void vuduza_boss_face(ServicesContext& ctx, uint64_t row, float x, float y);
// State 26: hovering and facing the hero, small blasts every 20 frames, the
// big one and the death animation at 120, the ending once the animation
// reaches frame 30 (the countdown stopped).
bool vuduza_boss_defeat(ServicesContext& ctx, uint64_t row);
// State 27: the ending's steps 7 to 11 through the stage field; false once
// the boss has removed itself with its children.
bool vuduza_boss_ending(ServicesContext& ctx, uint64_t row);

// The class-583 member of group n nearest to p (3-D, below 255.0, the
// earlier of equals); none for a group outside a signed byte.
std::optional<uint64_t> vuduza_boss_nearest_pylon(ServicesContext& ctx, const VuduzaPoint& p, int64_t group);
// The class-583 member of group n whose bearing from a differs most from
// b's (folded into 0..pi, above 0, the earlier of equals).
std::optional<uint64_t> vuduza_boss_far_pylon(ServicesContext& ctx, const VuduzaPoint& a, const VuduzaPoint& b,
                                              int64_t group);
// One pylon singled out: discharge countdown 5, charge 1.5.
void vuduza_boss_charge_pylon(ServicesContext& ctx, uint64_t pylon);
// Every pylon of the group charged (1.5) and held.
void vuduza_boss_charge_pylons(ServicesContext& ctx, int64_t group);
// The countdown moby running (state 2) with the frames unless it already
// runs; its ticking sound (18) started unless its voice still plays.
void vuduza_boss_start_countdown(ServicesContext& ctx, uint64_t countdown, int32_t frames);
// A running countdown stopped (state 3), its voice stopped and forgotten.
void vuduza_boss_stop_countdown(ServicesContext& ctx, uint64_t countdown);
// An intact rail (class 1381, state 1) cut (state 2), counted when it marks a
// grind path, its group's companions marked.
void vuduza_boss_cut_rail(ServicesContext& ctx, uint64_t rail);
// The template flag byte of every class-1584 member of the group.
void vuduza_boss_mark_group(ServicesContext& ctx, int64_t group, uint8_t value);

// ---- Intro, stage travel and pylon approach ------------------------------------------

// The block words of the intro, the stage rides and the final approach
// beside those of vuduza_boss_pvar.
namespace vuduza_boss_intro_pvar {
constexpr uint64_t kCarrierIndex = 544;    // i32, a plain row
constexpr uint64_t kRailRows = 560;        // i32 x 8, plain rows: two sets of four
constexpr uint64_t kStartRegion = 624;
constexpr uint64_t kIntroCuboid = 628;
constexpr uint64_t kLaunchCuboid = 664;
constexpr uint64_t kHeroPlaceCuboid = 672;
constexpr uint64_t kIntroFlowArg = 688;
constexpr uint64_t kStageStartPos = 768;
constexpr uint64_t kStageStartRot = 784;
constexpr uint64_t kPylonRef = 816;
constexpr uint64_t kCarrierRef = 820;
constexpr uint64_t kBeamRef = 828;
constexpr uint64_t kTimerA = 852;
constexpr uint64_t kCloseViewDone = 868;
constexpr uint64_t kHealthShown = 872;
// The carrier's launch progress (0 to 1.0) and the block it needs.
constexpr uint64_t kCarrierProgress = 96, kCarrierBlock = 124;
// The beam's size and hold countdown, and the block they need.
constexpr uint64_t kBeamSize = 36, kBeamHold = 40, kBeamBlock = 56;
}  // namespace vuduza_boss_intro_pvar

// Whether the intro part of the state machine runs state s: 0 to 5, 7 to 11
// and 21.
bool vuduza_boss_intro_state_built(uint8_t s);
// The start, the wait for the hero and the reload resumes, the intro fight,
// the cut-scene wait, the carrier rides, the stage arrival, the path travel
// and its end, and the flight to the pylons (states of
// vuduza_boss_intro_state_built). True.
bool vuduza_boss_intro_state(ServicesContext& ctx, uint64_t row, uint8_t state);
// The pad ahead of the boss to lob a shell at while it travels: every
// class-587 member of the current group in its second idle state starts
// sinking, every one within 24 horizontally is armed (S(60), S(240)); the
// nearest (3-D, below 1024) with the facing's dot above 0.333 is the result.
// None for a group outside a signed byte.
std::optional<uint64_t> vuduza_boss_pick_pad(ServicesContext& ctx, uint64_t row);
// An idle pad (state 1, a block of at least 148 bytes) armed: state 3, the
// duration at 120 and the delay at 124. False for any other.
bool vuduza_boss_arm_pad(ServicesContext& ctx, uint64_t pad, uint32_t delay, uint32_t duration);

// ---- Attack hub and attacks ----------------------------------------------------------

// The block words of the hub and its attacks.
namespace vuduza_boss_attack_pvar {
constexpr uint64_t kTargetPoint = 112;  // vec4, the last target search's point
constexpr uint64_t kTargetRef = 176;
constexpr uint64_t kTargetKind = 180;   // 2: the hero
constexpr uint64_t kHeadYaw = 296;      // f32 of the head manipulator
constexpr uint64_t kBodyYaw = 424;      // f32 of the body manipulator
constexpr uint64_t kOrbGroup = 528;
constexpr uint64_t kDroneGroup = 532;
constexpr uint64_t kStageCuboids = 592;  // u32 x 4; the fourth the intro arena
constexpr uint64_t kDiveCuboids = 640;   // u32 x 3
constexpr uint64_t kMineGroup = 668;
constexpr uint64_t kAimPoint = 800;  // vec4
constexpr uint64_t kAuraRef = 824;
constexpr uint64_t kBeamRef = 828;
constexpr uint64_t kArenaCuboid = 836;
constexpr uint64_t kStage = 844;
constexpr uint64_t kLastAttack = 848;
constexpr uint64_t kTimerA = 852;
constexpr uint64_t kTimerB = 856;
constexpr uint64_t kTimerC = 860;
constexpr uint64_t kCloseViewTimer = 864;
constexpr uint64_t kCloseViewDone = 868;
constexpr uint64_t kDamageGrinding = 912;  // f32
constexpr uint64_t kDiveCuboid = 936;
constexpr uint64_t kLoopSound = 944;       // i32, -1 none
constexpr uint64_t kShotSide = 956;
constexpr uint64_t kBasePos = 960;
constexpr uint64_t kBobBias = 984;
}  // namespace vuduza_boss_attack_pvar

// The attack the hub starts next: up to 100 draws of k = r mod 6 (one
// generator step each) against the stage's allowed attacks, never the last
// attack again, the orb launch never right after the beam sweep, the chase
// only while the close view is not done and the hero is within 32 of the
// intro arena's centre. The state of the 100th draw when every draw was
// refused. States: 13 ring volley, 14 beam sweep, 15 lob barrage, 16 mine
// throw, 17 orb launch, 19 chase.
uint8_t vuduza_boss_pick_attack(ServicesContext& ctx, uint64_t row);
// The hub (state 12): faces the target (the moby of the target reference
// while it is in the table, else the hero) and hovers; each completed
// animation cycle starts the drawn attack with its timers (the beam sweep
// by the dive, state 18, to the dive cuboid across from the hero). True.
bool vuduza_boss_state_12(ServicesContext& ctx, uint64_t row);
// The ring volley (state 13): facing the target and hovering, the head
// turned by the shot side while the timers run; animation 2 leads into 4,
// whose frame 1 fires a ring bomb from joint 0 along the facing bent by the
// side offset (at most 30 units over 60 frames, half the target's distance);
// 3 between shots. The hub once the second and third timers end. True.
bool vuduza_boss_state_13(ServicesContext& ctx, uint64_t row);
// The beam sweep (state 14): the body turned at the aim point, hovering 3
// lower; each beam spawned at joint 1 is held there, growing and following
// the target, then fired 180 ahead along the aim and 2 up; the hub when a
// beam fires after the second timer has run out. True.
bool vuduza_boss_state_14(ServicesContext& ctx, uint64_t row);
// The lob barrage (state 15): at frames 1 and 16 of its animation a lob at
// the target point (one draw in five) or a point drawn 1 to 10 about the
// target, kept within 29 of the arena while the hero grinds, when its
// ground lies within 5 of the boss's height; the hub once the second timer
// ends or, up to stage 3, the damage taken while grinding passes 25. True.
bool vuduza_boss_state_15(ServicesContext& ctx, uint64_t row);
// The orb launch (state 17): in animation 12, an orb of the orb group set
// down 4.3 to either side of the base point at the first timer's 30 and 0;
// eleven loose orbs pause the throws for 1,000 frames, fewer than three
// during the pause end the attack. The hub once the second timer ends. True.
bool vuduza_boss_state_17(ServicesContext& ctx, uint64_t row);
// The dive (state 18): facing the target point, on to the dive cuboid's
// centre at 0.2 a frame; the beam sweep on arrival, aimed at the target. True.
bool vuduza_boss_state_18(ServicesContext& ctx, uint64_t row);
// The chase (state 19): facing the hero, after the hero once the first timer
// ends, the aura kept on the base point and the looping sound kept playing;
// the hub once the second timer ends (the third as well while the hero
// grinds), when the hero nears his rail's end or is within 12 in state 22,
// or whenever he is more than 35.8 from the third stage's arena. True.
bool vuduza_boss_state_19(ServicesContext& ctx, uint64_t row);
// States 12 to 20; true for any other state.
bool vuduza_boss_attack_state(ServicesContext& ctx, uint64_t row, uint8_t state);

// The mine throw (state 16): facing the hero and hovering, every S(15)
// frames a mine from the mine group thrown to a random point of the arena
// whose ground lies within 5 of the boss's height; back to the hub once its
// second timer ends. True.
bool vuduza_boss_state_16(ServicesContext& ctx, uint64_t row);
// The drone release (state 20): every S(20) frames the idle drones of the
// drone group sent off from above the base point; the hub once none was
// idle. True.
bool vuduza_boss_state_20(ServicesContext& ctx, uint64_t row);

// ---- Fall watch, hits, stages and camera -------------------------------------------

// The block words of the fall watch, the hit step and the camera step.
namespace vuduza_boss_hit_pvar {
constexpr uint64_t kHitBlock = 32;
constexpr uint64_t kDistanceCode = 42;  // u8
constexpr uint64_t kTimers = 96;        // the flash record; its byte 7 the flash colour
constexpr uint64_t kTargetInfo = 112;   // vec4 x 4
constexpr uint64_t kTargetRef = 176;
constexpr uint64_t kTargetKind = 180;
constexpr uint64_t kPylonGroup = 512;
constexpr uint64_t kStageGroups = 516;  // u32 per stage
constexpr uint64_t kTargetRegion = 536;
constexpr uint64_t kCountdownIndex = 540;
constexpr uint64_t kCameraSlot = 548;
constexpr uint64_t kLandingCuboids = 552;  // u32 per carrier ride
constexpr uint64_t kRailRefs = 560;        // i32 x 8, plain rows
constexpr uint64_t kStageCuboids = 592;
constexpr uint64_t kStagePaths = 608;
constexpr uint64_t kStageStartPos = 768;
constexpr uint64_t kStageStartRot = 784;  // yaw at 792
constexpr uint64_t kPylonRef = 816;
constexpr uint64_t kCarrierRef = 820;
constexpr uint64_t kAuraRef = 824;
constexpr uint64_t kPathIndex = 832;
constexpr uint64_t kArenaCuboid = 836;
constexpr uint64_t kPathPoint = 840;
constexpr uint64_t kStage = 844;
constexpr uint64_t kTimerA = 852;
constexpr uint64_t kTimerB = 856;
constexpr uint64_t kCloseViewTimer = 864;
constexpr uint64_t kCloseViewDone = 868;
constexpr uint64_t kHealthShown = 872;
constexpr uint64_t kHealthInt = 876;
constexpr uint64_t kMoveSpeed = 884;
constexpr uint64_t kCameraSpeedA = 888;
constexpr uint64_t kCameraSpeedB = 892;
constexpr uint64_t kHealth = 908;
constexpr uint64_t kDamageGrinding = 912;
constexpr uint64_t kDamageOther = 916;
constexpr uint64_t kCurrentGroup = 920;
constexpr uint64_t kResumeState = 924;
constexpr uint64_t kChildARef = 928;
constexpr uint64_t kChildBRef = 932;
constexpr uint64_t kLoopSound = 944;
constexpr uint64_t kBasePos = 960;
constexpr uint64_t kFallNoted = 996;
constexpr uint64_t kHeroContactRef = 1000;
constexpr uint64_t kContact587Seen = 1004;
}  // namespace vuduza_boss_hit_pvar

// The console globals of the fight: the reset request (cleared once served)
// and the count of the hero's fatal falls from a class-587 moby.
inline constexpr uint32_t kVuduzaFightResetGlobal = 0x16238c, kVuduzaFallCountGlobal = 0x1623a8;
// The children: A (class 1423) at the boss's joint 4, B (class 1249) at A's joint 0.
inline constexpr uint16_t kVuduzaBossChildA = 1423, kVuduzaBossChildB = 1249;

// The health floor of a stage: ((7 - s) - 2) / 7 x 350 in single precision.
float vuduza_boss_health_floor(int32_t stage);
// The hero's distance code: min(255, max(0, int(d x 8 x 0.5) - 1)).
uint8_t vuduza_boss_distance_code(float d);
// The camera pair's targets by the hero's distance in x and y from the base
// point: (16 - 7f, 5 - 2f), f = (clamp(d, 6, 16) - 6) / 10.
std::array<float, 2> vuduza_boss_camera_targets(float d);

// Once per boss: the hero's first death fall noted, counted in the fall
// global when he last stood on a class-587 moby.
void vuduza_boss_fall_watch(ServicesContext& ctx, uint64_t row);
// The distance code, the tick's hit down to the stage's floor, the two
// children kept and placed, the target search, the countdown moby watched
// and the stage ended, reset or advanced.
void vuduza_boss_hit_step(ServicesContext& ctx, uint64_t row);
// The close-view timer, the health shown or the code-18 camera switched to,
// and the boss's camera pair eased toward its targets and reported (kind 22).
void vuduza_boss_camera_step(ServicesContext& ctx, uint64_t row);
// The health display withdrawn (a hide record), once until shown again.
void vuduza_boss_hide_health(MobyArray& table, GameState& game, uint64_t row);

}  // namespace qz::game
