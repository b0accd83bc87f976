// The level-16 trooper ("U545 541", class 541) and its glow ("U545 541
// glow"): an armed robot soldier that waits hidden until its group is woken,
// rides its lift platform up to the first point of its path and then, by
// kind, walks between two posts throwing grenades (kind 0), rolls along its
// path point by point ramming what it meets (kind 1) or walks between two
// posts sweeping a flame jet (kind 2). Hit, it flashes and turns toward where
// the hero stood; killed, it breaks into wreck pieces and explodes, and while
// it has lives left it drops back onto its home point from above and wakes
// again. The first trooper of a group to run in a frame moves the glow phase
// of every member and queues one glow call for the group.
//
// Block (grown to 352 bytes): 32 health; 32..61 the reaction record (36 u16,
// 40 byte, 46 life byte: 2 written from outside forces a death); 96 the
// colour flash (its red at 103); 112 the target record (position, three more
// vectors, 176 target + 1, 180 result: 2 none); 192 kind; 196 path; 200
// lives; 204 the lift platforms' group; 208 and 212 the aim cuboids of posts
// 0 and 1; 216 the search region; 220 post or point index; 224 home; 240
// countdown; 248 lift platform + 1; 252 speed (the turning speed in state
// 6); 256 turning speed; 260 held item + 1; 264 direction along the path;
// 268 direction of the hero at the last hit; 272 and 276 the state and
// sequence to return to; 280 frame of the last group pass; 284 glow phase;
// 288 the flame jet; 320 the head's manipulator.
//
// Plain single precision with the host maths; the frame counts through the
// frame-time factor, the start's phase draw console-exact.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVazidaTrooperClass = 541;
inline constexpr uint16_t kVazidaTrooperPadClass = 650;
inline constexpr uint16_t kVazidaGrenadeClass = 281;
// The glow row's console address on level 16.
inline constexpr uint32_t kVazidaTrooperGlowAddress = 0x2cef60;
// The console word that holds the frame of the last lift-platform sound.
inline constexpr uint32_t kVazidaLiftSoundWord = 0x161A88;
// Claims the lift-platform sound for this frame: true, with the frame kept in
// the word, when the last one sounded 4 frames or more away (none yet reads
// as frame 0); the pads and the troopers share it.
bool vazida_lift_sound_claim(ServicesContext& ctx);

namespace vazida_trooper_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kReactWord = 36;
inline constexpr uint64_t kReactByte = 40;
inline constexpr uint64_t kLife = 46;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashRed = 103;
inline constexpr uint64_t kTarget = 112;
inline constexpr uint64_t kTargetIndex = 176;
inline constexpr uint64_t kTargetResult = 180;
inline constexpr uint64_t kKind = 192;
inline constexpr uint64_t kPath = 196;
inline constexpr uint64_t kLives = 200;
inline constexpr uint64_t kPadGroup = 204;
inline constexpr uint64_t kAimCuboids = 208;
inline constexpr uint64_t kRegion = 216;
inline constexpr uint64_t kPoint = 220;
inline constexpr uint64_t kHome = 224;
inline constexpr uint64_t kCountdown = 240;
inline constexpr uint64_t kPad = 248;
inline constexpr uint64_t kSpeed = 252;
inline constexpr uint64_t kTurnSpeed = 256;
inline constexpr uint64_t kItem = 260;
inline constexpr uint64_t kDirection = 264;
inline constexpr uint64_t kHitAngle = 268;
inline constexpr uint64_t kSavedState = 272;
inline constexpr uint64_t kSavedSequence = 276;
inline constexpr uint64_t kStamp = 280;
inline constexpr uint64_t kPhase = 284;
inline constexpr uint64_t kFlame = 288;
inline constexpr uint64_t kHead = 320;
inline constexpr uint64_t kBlock = 352;
}  // namespace vazida_trooper_pvar

namespace vazida_trooper_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kDormant = 1;
inline constexpr uint8_t kWake = 2;
inline constexpr uint8_t kWalkThrow = 3;
inline constexpr uint8_t kThrow = 4;
inline constexpr uint8_t kRoll = 5;
inline constexpr uint8_t kPause = 6;
inline constexpr uint8_t kWalkFlame = 7;
inline constexpr uint8_t kFlame = 8;
inline constexpr uint8_t kHit = 9;
inline constexpr uint8_t kDying = 10;
inline constexpr uint8_t kDrop = 11;
}  // namespace vazida_trooper_state

// "U545 541".
void vazida_trooper_update(ServicesContext& ctx, uint64_t slot);
// The end of a death: a life less; with lives left the drop back onto home,
// otherwise the held item and the trooper removed.
void vazida_trooper_respawn_or_remove(ServicesContext& ctx, uint64_t slot);
// Point n (a negative n counts as 0) of the trooper's path; its own
// position without that point.
Ps2Vec vazida_trooper_path_point(const ServicesContext& ctx, uint64_t slot, int32_t n);
// One step of turning toward the angle and of moving toward the point;
// whether it has arrived (closer than 0.05 before the step, slower than
// 0.005 after it).
bool vazida_trooper_step_toward(ServicesContext& ctx, uint64_t slot, float angle, const Ps2Vec& point);
// Into the attack state with the sequence, and one draw: even, no target;
// odd, the target search within 12 units.
void vazida_trooper_begin_attack(ServicesContext& ctx, uint64_t slot, uint8_t state, uint8_t sequence);
// A class-281 grenade thrown from the start with the velocity; false when no
// moby could be spawned.
bool vazida_trooper_throw_grenade(ServicesContext& ctx, float gravity, uint64_t thrower, const Ps2Vec& start,
                                  const Ps2Vec& velocity, int32_t fuse);
// "U545 541 glow": one glow above every trooper of the member list.
std::vector<FxBillboard> vazida_trooper_glow_items(std::span<const uint16_t> members, const MobyArray& table);

}  // namespace qz::game
