// The level-18 patrol bot ("U504 638", class 638): a hovering robot that
// bobs about its centre, shuttles between the first two points of its path,
// turns toward a target it sees and fires three bursts of three shots,
// flinches when hit, alerts the rest of its group, is knocked away and
// explodes when its health runs out, and may ride a carrier until it is set
// free. Its hover, head aim, jets and hum run in the drop trooper's tail
// (trooper_hover_and_aim) at the end of every tick. Plain single precision;
// scaled random times through the console multiply.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace vuduza_patrol_bot_pvar {
constexpr uint64_t kHealth = 32;  // f32; the hit-reaction block starts here
constexpr uint64_t kReactCount = 36, kReactWeight = 40, kReactLight = 41, kReactReach = 48;
constexpr uint64_t kNoticed = 56;  // u32, not 0: a hit was noticed
constexpr uint64_t kFlash = 96, kFlashValue = 103;
constexpr uint64_t kMotion = 112;  // the knock-back record
constexpr uint64_t kMotionStep = 128, kMotion132 = 132, kKnockFlat = 136, kKnockUp = 140, kMotion144 = 144,
                   kMotion148 = 148, kMotion152 = 152, kMotion173 = 173;
constexpr uint64_t kTargetPoint = 208;  // vec4
constexpr uint64_t kTargetRef = 272;    // u32 row + 1
constexpr uint64_t kTargetKind = 276;   // u32, 2 none
constexpr uint64_t kPath = 288;         // i32
constexpr uint64_t kSightRange = 292;   // f32
constexpr uint64_t kStartsCarried = 296;
constexpr uint64_t kRegion = 300;  // i32
constexpr uint64_t kManip1 = 304;
constexpr uint64_t kHome = 688, kCentre = 704;  // vec4
constexpr uint64_t kCarrier = 720;              // u32 row + 1
constexpr uint64_t kMoveSpeed = 724, kTurnSpeed = 728;
constexpr uint64_t kWait = 732, kBursts = 734;  // u16
constexpr uint64_t kAlert = 736;                // i32 frames
constexpr uint64_t kBobSpeedZ = 740, kBobPhaseZ = 744, kBobSize = 748, kBobSpeedX = 752, kBobPhaseX = 756,
                   kBobSpeedY = 760, kBobPhaseY = 764;
constexpr uint64_t kPathPoint = 768;    // u16 read as i16
constexpr uint64_t kPatrolTimer = 770;  // u16
constexpr uint64_t kCountsKill = 776;   // u32
constexpr uint64_t kBlock = 780;
}  // namespace vuduza_patrol_bot_pvar

inline constexpr uint16_t kVuduzaPatrolBotClass = 638;
// The console word that counts the bots destroyed on level 18.
inline constexpr uint32_t kVuduzaBotKillsWord = 0x15e810;

namespace vuduza_patrol_bot_state {
inline constexpr uint8_t kStart = 0, kReturn = 1, kIdle = 2, kPatrol = 3, kAim = 4, kFire = 5, kReposition = 7,
                         kFlinch = 8, kDying = 9, kRiding = 10;
}

void vuduza_patrol_bot_update(ServicesContext& ctx, uint64_t row);
// The dying bot's end at joint 2: sparks (fewer and smaller near the view),
// smoke shells, its sound and its removal.
void vuduza_patrol_bot_explode(ServicesContext& ctx, uint64_t row);
// Moves the hover centre toward the point (the speed eased by braking
// toward the distance); the distance before the step.
float vuduza_patrol_bot_move_toward(ServicesContext& ctx, uint64_t row, const Ps2Vec& point);
// Turns the heading toward the angle at the bot's turn rates.
void vuduza_patrol_bot_turn_to(MobyArray& t, uint64_t row, float angle);
// The turn animation toward the current path point (1 within 45 degrees,
// else 4 or 5 by the side and the mirror flag).
void vuduza_patrol_bot_face_point(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
