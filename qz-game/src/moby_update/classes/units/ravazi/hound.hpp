// The ravazi hound (class 573, unit "U129 573"): the troopers' attack
// animal. It waits at home or on its handler's leash, runs along its level
// path when its pack is roused, chases its target, lunges and bites, goes
// home, and dies in one hit: thrown by the blow, it bursts when it lands.
// Plain single precision with the host maths; the frame-time products
// through the console operations.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRavaziHoundClass = 573;

// The hound's private block (704 bytes; a shorter one does nothing).
namespace ravazi_hound_field {
inline constexpr uint64_t kHealth = 32;        // f32; the sense record starts here
inline constexpr uint64_t kMaxHealth = 36;     // u16
inline constexpr uint64_t kAlertRequest = 56;  // i32, set by other objects, never cleared here
inline constexpr uint64_t kWalkOut = 64;       // f32 x4, the walk's last step
inline constexpr uint64_t kJumpEnd = 200;      // u8, cleared when a scripted jump ends
inline constexpr uint64_t kFlash = 272;        // the hit-flash record
inline constexpr uint64_t kFlashLength = 279;  // u8
inline constexpr uint64_t kMotion = 288;       // the launch record
inline constexpr uint64_t kWalk = 384;         // the walking record
inline constexpr uint64_t kWalkSpeed = 420;    // f32 a tick
inline constexpr uint64_t kHome = 512;         // f32 x4
inline constexpr uint64_t kTurnRate = 544;
inline constexpr uint64_t kBaseRange = 556, kRange = 560;
inline constexpr uint64_t kRunSpeed = 564;     // f32 a second of 60 ticks
inline constexpr uint64_t kChaseTimer = 572, kAlertTimer = 576, kLungeCooldown = 580;  // i32 ticks
inline constexpr uint64_t kHandler = 584;      // i32, the trooper holding it, -1 none
inline constexpr uint64_t kRunPath = 624;      // i32, -1 none
inline constexpr uint64_t kRunTrigger = 628;   // f32
inline constexpr uint64_t kRunCounter = 632;   // i32
inline constexpr uint64_t kTriggerCuboid = 636;  // i32, -1 none
inline constexpr uint64_t kHeadScale = 640;    // the head's joint manipulator
inline constexpr uint64_t kSize = 704;
}  // namespace ravazi_hound_field

namespace ravazi_hound_state {
inline constexpr uint8_t kInit = 0, kHome = 1, kHeld = 2, kSpotted = 3, kChase = 4, kRun = 5, kLunge = 6,
                         kReturn = 7, kLanding = 8, kScriptedJump = 9, kThrown = 21;
}

// Whether trooper t has let its hound go: a live class-574 moby whose
// settled sequence 10 is at frame 10 or later, or in state 10 or 13, or
// whose guard word (a block of 648 bytes or more) is -1.
bool hound_handler_released(const ServicesContext& ctx, uint64_t t);
// Whether the handler names a live moby that has not let the hound go.
bool hound_is_held(const ServicesContext& ctx, uint64_t moby);
// How far the lunge reaches at the hound's run speed.
float hound_jump_reach(const ServicesContext& ctx, uint64_t moby);

// The hound's update ("U129 573").
void ravazi_hound_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
