// The patrolling guard robot of level 15 ("U528 44", class 44). Every tick it
// grows its block to 736 bytes, hides while a level-flow request is pending,
// decides from the view position and its activation and sleep cuboids
// whether it is awake, takes its hits (a death blow or a heavy throw starts
// a hit flight), rests, looks for the hero along a line of sight of at most
// 64 units, picks its target, tells whether the hero's disguise fools it,
// and raises its squad: every fellow guard of its group that sees it learns
// of the hero and, unless a draw holds it back while it is already raised,
// turns toward the guard that raised it.
//
// Block (736 bytes, the level data give the first ones): 32 damage record
// (health f32, 36 u16, 40 and 41 bytes); 56 rest request; 96 hit flash;
// 112 launch record; 208..256 the target's position, rotation and aim
// points; 272 target index + 1; 276 target result (0 hero, 1 moby, 2 none);
// 288 area path; 292 patrol path; 296 alarm; 300 and 336 linked mobys; 304
// rest countdown; 340 disguise cooldown, 342 alert timer, 344 disguise seen
// (u16); 346 line of sight, 347 unaware, 350 suspicion, 351 ready (bytes);
// 352 post; 380 watch group; 384..396 start links; 408 raised by (index +
// 1); 412 squad-alert timer; 415 look-at flag; 416 and 544 joint
// manipulators; 720, 724 activation cuboids; 728, 732 sleep cuboids.
#pragma once

#include <cstdint>
#include <optional>

#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct HitReaction;
struct MobyRecord;
struct ServicesContext;

namespace rarovi_guard_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kDamageShort = 36;
inline constexpr uint64_t kDamageByteA = 40;
inline constexpr uint64_t kDamageByteB = 41;
inline constexpr uint64_t kRestRequest = 56;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashColour = 103;
inline constexpr uint64_t kLaunch = 112;
inline constexpr uint64_t kTargetPosition = 208;
inline constexpr uint64_t kTargetRotation = 224;
inline constexpr uint64_t kTargetAim = 240;
inline constexpr uint64_t kTargetAimB = 256;
inline constexpr uint64_t kTarget = 272;
inline constexpr uint64_t kTargetResult = 276;
inline constexpr uint64_t kArea = 288;
inline constexpr uint64_t kPatrol = 292;
inline constexpr uint64_t kAlarm = 296;
inline constexpr uint64_t kLinkA = 300;
inline constexpr uint64_t kRest = 304;
inline constexpr uint64_t kWalkSpeed = 308;
inline constexpr uint64_t kWalkTurnRate = 312;
inline constexpr uint64_t kWaypoint = 316;
inline constexpr uint64_t kAtWaypoint = 324;
inline constexpr uint64_t kPauseFrames = 328;
inline constexpr uint64_t kCountdown = 332;
inline constexpr uint64_t kLinkB = 336;
inline constexpr uint64_t kDisguiseCooldown = 340;
inline constexpr uint64_t kAlertTimer = 342;
inline constexpr uint64_t kDisguiseSeen = 344;
inline constexpr uint64_t kSight = 346;
inline constexpr uint64_t kUnaware = 347;
inline constexpr uint64_t kNextState = 348;
inline constexpr uint64_t kNextSequence = 349;
inline constexpr uint64_t kSuspicion = 350;
inline constexpr uint64_t kReady = 351;
inline constexpr uint64_t kPost = 352;
inline constexpr uint64_t kPostHeading = 364;
inline constexpr uint64_t kTurnStart = 368;
inline constexpr uint64_t kTurnTarget = 372;
inline constexpr uint64_t kTurnAmount = 376;
inline constexpr uint64_t kWatchGroup = 380;
inline constexpr uint64_t kStartLinks = 384;
inline constexpr uint64_t kWatched = 400;
inline constexpr uint64_t kWatchedStrikes = 404;
inline constexpr uint64_t kGlanceCooldown = 406;
inline constexpr uint64_t kRaisedBy = 408;
inline constexpr uint64_t kSquadTimer = 412;
inline constexpr uint64_t kShotFired = 414;
inline constexpr uint64_t kLookAt = 415;
inline constexpr uint64_t kHeadManip = 416;
inline constexpr uint64_t kBodyManip = 544;
inline constexpr uint64_t kEyes = 672;
inline constexpr uint64_t kActivationA = 720;
inline constexpr uint64_t kActivationB = 724;
inline constexpr uint64_t kSleepA = 728;
inline constexpr uint64_t kSleepB = 732;
inline constexpr uint64_t kBlock = 736;
}  // namespace rarovi_guard_pvar

namespace rarovi_guard_state {
inline constexpr uint8_t kSetup = 0;
inline constexpr uint8_t kWaitStart = 1;
inline constexpr uint8_t kPost = 2;
inline constexpr uint8_t kPause = 3;
inline constexpr uint8_t kWalk = 4;
inline constexpr uint8_t kDisguiseReaction = 5;
inline constexpr uint8_t kTurnMinus = 6;   // the heading falls (sequence 10)
inline constexpr uint8_t kTurnPlus = 7;    // the heading rises (sequence 11)
inline constexpr uint8_t kTurnAround = 8;  // sequence 12
inline constexpr uint8_t kBackToPost = 9;
inline constexpr uint8_t kGlance = 10;
inline constexpr uint8_t kStance = 11;
inline constexpr uint8_t kLook = 12;
inline constexpr uint8_t kSearch = 13;
inline constexpr uint8_t kRunToAlarm = 14;
inline constexpr uint8_t kWorkAlarm = 15;
inline constexpr uint8_t kAimRight = 16;
inline constexpr uint8_t kAimLeft = 18;
inline constexpr uint8_t kFireRight = 19;
inline constexpr uint8_t kFireLeft = 17;
inline constexpr uint8_t kAfterAlarm = 20;
inline constexpr uint8_t kThrown = 21;
inline constexpr uint8_t kDeathFlight = 23;
}  // namespace rarovi_guard_state

// The shot's block (64 bytes): 0 velocity per tick, 56 frame countdown, 60
// owner index + 1.
namespace rarovi_guard_shot_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kCountdown = 56;
inline constexpr uint64_t kOwner = 60;
inline constexpr uint64_t kBlock = 64;
}  // namespace rarovi_guard_shot_pvar
inline constexpr uint16_t kRaroviGuardShotClass = 934;

inline constexpr uint16_t kRaroviGuardClass = 44;
// The hero's state while he walks to a point (the guards stand down), and
// the disguise body.
inline constexpr uint32_t kRaroviGuardHeroWalkState = 101;
inline constexpr uint8_t kRaroviGuardDisguiseBody = 3;
inline constexpr uint32_t kRaroviGuardHeroDisguiseAction = 89;
// The fellows a guard glances at.
inline constexpr uint16_t kRaroviGuardFellowClass = 635;

// "U528 44".
void rarovi_guard_update(ServicesContext& ctx, uint64_t slot);
// The sense step: the hit, and unless dormant the rest, the line of sight,
// the target and the noticing.
void rarovi_guard_senses(ServicesContext& ctx, uint64_t slot, bool dormant);
// Starts a hit flight on the launch record at 112 from the hit's push.
void rarovi_guard_launch(ServicesContext& ctx, uint64_t slot, const HitReaction& hit, float a, float b, float c, float d, float e,
                         float f, uint8_t sequence, uint8_t state);
// Raises the guard's squad (or only its own alert timer without a group).
void rarovi_guard_alert_squad(ServicesContext& ctx, uint64_t slot);

// The handler of the guard's state (the focus point: its target's position,
// else the hero's); false when the handler removed the guard.
bool rarovi_guard_run_state(ServicesContext& ctx, uint64_t slot, const formats::Ps2Vec& focus);
// The alert stance (ready flag, state 11, the state and sequence to take
// after it, sequence 1); and the move to aim (through the stance unless the
// guard is ready).
void rarovi_guard_stance(ServicesContext& ctx, uint64_t slot, uint8_t state, uint8_t sequence);
void rarovi_guard_engage(ServicesContext& ctx, uint64_t slot);
// A turn toward the angle: states 6 and 7 (a quarter turn) up to 2 pi / 3,
// state 8 (the turn around) beyond, none within pi / 4 (then the state and
// sequence given are taken at once); whether a turn started.
bool rarovi_guard_turn_to(ServicesContext& ctx, uint64_t slot, float target, uint8_t state, uint8_t sequence);
bool rarovi_guard_face_point(ServicesContext& ctx, uint64_t slot, const formats::Ps2Vec& point, uint8_t state,
                             uint8_t sequence);
// One walking step toward the point; whether the guard is within 0.2 of it
// across the ground.
bool rarovi_guard_walk_to(ServicesContext& ctx, uint64_t slot, float speed, const formats::Ps2Vec& point);
// Squad pacing: false while a fellow on patrol still walks to this guard's
// waypoint or a later one.
bool rarovi_guard_may_advance(ServicesContext& ctx, uint64_t slot);
// The nearest class-635 fellow of the watch group in sight (in front, or
// anywhere once one strikes) within 8 units, or any distance once one strikes.
std::optional<uint64_t> rarovi_guard_find_watch(ServicesContext& ctx, uint64_t slot);
void rarovi_guard_start_search(ServicesContext& ctx, uint64_t slot);
void rarovi_guard_stand_down(ServicesContext& ctx, uint64_t slot);
// The alarm's start (state 1 -> 2) and, idle in state 3, its countdown.
void rarovi_guard_poke_alarm(ServicesContext& ctx, uint64_t alarm);
// Whether this guard runs to its alarm: the alarm off and no fellow running
// already or nearer to its own.
bool rarovi_guard_run_to_alarm_due(ServicesContext& ctx, uint64_t slot);
// The firing states (16 to 19) and any other: false when the guard is gone.
bool rarovi_guard_fire_state(ServicesContext& ctx, uint64_t slot, const formats::Ps2Vec& focus);
// Lets a linked moby go: out of the grid, its spawn id marked, the voice its
// unit byte names stopped while it is still its own, state 2, unit byte 255.
void rarovi_release_linked_moby(ServicesContext& ctx, uint64_t moby);
// The presentation step: the head and torso aim, the alert broadcast (the
// game state's word 0x1613e8 and the frame's hero snapshot), the glow
// colour, the eye positions and the eyes' billboard call.
void rarovi_guard_present(ServicesContext& ctx, uint64_t slot);
void rarovi_guard_aim_head(ServicesContext& ctx, uint64_t slot);
// A shot of class 934 from the muzzle along v (per tick; it flies 5 v);
// false when no slot was free.
bool rarovi_guard_spawn_shot(ServicesContext& ctx, uint64_t guard, const formats::Ps2Vec& v,
                             const formats::Ps2Vec& muzzle);
// "U528 934": the shot flies straight and spins; it explodes on the first
// moby that is not its owner (with an area hit unless that is of class 78)
// and flies on through level geometry.
void rarovi_guard_shot_update(ServicesContext& ctx, uint64_t shot);
// "U528 44 eyes": one glow of the guard's colour (alpha 0x30) per eye in
// [first, end).
std::vector<FxBillboard> rarovi_guard_eyes_list(const MobyRecord& guard, uint32_t first, uint32_t end);

}  // namespace qz::game
