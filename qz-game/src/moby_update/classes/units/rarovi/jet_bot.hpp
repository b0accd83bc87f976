// The jet bot of level 15 (class 491): a large robot with jet packs that
// fights the hero while he is the giant. Every tick opens with its senses
// (the hit of the tick, then the target search the states read) and most
// ticks close with its jets (the jet sound and forty exhaust puffs while they
// burn; gravity and a shove for everything it touches while they are off).
//
// Block (672 bytes): 32..63 hit block (32 hit points); 64 leap velocity; 88
// shown byte; 96 flash record (103 the flash colour); 112..199 motion block
// of knock-backs; 232 fall speed; 288 target position T; 352 target link
// (index + 1); 356 target status; 368 approach path; 372 hidden sight range;
// 376 sight range; 384, 388 jump sets A and B; 392 rest seconds; 416 the
// strike joint of the last tick; 432 current jump set; 436 jump point; 440
// sight range of this tick; 444 turn rate; 448 countdown; 452 shots of the
// salvo; 456 hit this tick; 460 wake group; 464 guard area; 468 no-leap; 472
// stand-still; 476 wake view; 480 jet voice; 512 the head manipulator.
// Plain single precision; the random ranges and the probe's lift are
// console-exact.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace rarovi_jet_bot_pvar {
inline constexpr uint64_t kHitPoints = 32;
inline constexpr uint64_t kHitShort = 36;
inline constexpr uint64_t kHitByte = 40;
inline constexpr uint64_t kHitByteB = 41;
inline constexpr uint64_t kHitFloat = 48;
inline constexpr uint64_t kHitFlags = 62;
inline constexpr uint64_t kLeapVelocity = 64;
inline constexpr uint64_t kShown = 88;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashColour = 103;
inline constexpr uint64_t kMotion = 112;
inline constexpr uint64_t kFallSpeed = 232;
inline constexpr uint64_t kTarget = 288;
inline constexpr uint64_t kTargetLink = 352;
inline constexpr uint64_t kTargetStatus = 356;
inline constexpr uint64_t kApproach = 368;
inline constexpr uint64_t kHiddenSight = 372;
inline constexpr uint64_t kSight = 376;
inline constexpr uint64_t kJumpSetA = 384;
inline constexpr uint64_t kJumpSetB = 388;
inline constexpr uint64_t kRestSeconds = 392;
inline constexpr uint64_t kStrikeJoint = 416;
inline constexpr uint64_t kJumpSet = 432;
inline constexpr uint64_t kJumpPoint = 436;
inline constexpr uint64_t kSightNow = 440;
inline constexpr uint64_t kTurnRate = 444;
inline constexpr uint64_t kCountdown = 448;
inline constexpr uint64_t kShots = 452;
inline constexpr uint64_t kHitThisTick = 456;
inline constexpr uint64_t kWakeGroup = 460;
inline constexpr uint64_t kGuardArea = 464;
inline constexpr uint64_t kNoLeap = 468;
inline constexpr uint64_t kStandStill = 472;
inline constexpr uint64_t kWakeView = 476;
inline constexpr uint64_t kJetVoice = 480;
inline constexpr uint64_t kHeadManip = 512;
inline constexpr uint64_t kBlock = 672;
}  // namespace rarovi_jet_bot_pvar

namespace rarovi_jet_bot_state {
inline constexpr uint8_t kSetup = 0;
inline constexpr uint8_t kHidden = 1;
inline constexpr uint8_t kPathFlight = 2;
inline constexpr uint8_t kLeap = 3;
inline constexpr uint8_t kLanded = 4;
inline constexpr uint8_t kSalvo = 5;
inline constexpr uint8_t kRest = 6;
inline constexpr uint8_t kWalk = 7;
inline constexpr uint8_t kStrike = 8;
inline constexpr uint8_t kKnockedBack = 9;
inline constexpr uint8_t kDestroyed = 10;
inline constexpr uint8_t kGone = 64;
}  // namespace rarovi_jet_bot_state

inline constexpr uint16_t kRaroviJetBotClass = 491;
// Shots of this class never hurt the bot; hits from class 256 only flinch it.
inline constexpr uint16_t kRaroviJetBotHarmlessClass = 848;
inline constexpr int16_t kRaroviJetBotFlinchClass = 256;
// The sound of its end and of its knock-back event.
inline constexpr uint32_t kRaroviJetBotCrySound = 121;

// The bot's explosion: no area damage; shell 16, flash 8 while the hero is
// beyond 9, effect scale 4, glow 32; 20 sparks, 6 fire pairs, 32 embers, one
// debris, no sound, a shake.
inline constexpr ExplosionRecord kRaroviJetBotBlast{0.0f, 0.0f, 16.0f, 8.0f, 9.0f, 4.0f, 32.0f, 20, 6, 32, 1, -1, 1};

// ---- States and movement ----------------------------------------------------------

// "U545 491".
void rarovi_jet_bot_update(ServicesContext& ctx, uint64_t slot);
// Turns toward the live target (the linked moby, else T) accelerating and
// braking by 0.0024240687 up to 0.20943953 a tick.
void rarovi_jet_bot_face_target(ServicesContext& ctx, uint64_t slot);
// A ballistic leap onto the point at 0.2 a tick across the ground: state 3.
void rarovi_jet_bot_leap(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& point);
// Point `index` (negative: 0) of jump set A (set < 1) or B; the bot's own
// position for a set the level lacks or one that is too short.
std::array<float, 3> rarovi_jet_bot_jump_point(const ServicesContext& ctx, uint64_t slot, int32_t set, int32_t index);
// The leap to the next point of the current set, unless leaps are off or it
// stands on the set's last point.
bool rarovi_jet_bot_next_leap(ServicesContext& ctx, uint64_t slot);
// The leap to the same point of the other set, with `snap` onto the ground
// below it.
void rarovi_jet_bot_switch_set(ServicesContext& ctx, uint64_t slot, bool snap);
struct RaroviJetBotApproach {
    float angle = 0.0f;
    std::array<float, 4> destination{};
};
// Where a walking bot heads: onto T when it is the bot nearest T, else onto
// a ring 9.5..10.5 around T, kept 3 apart from its fellows.
RaroviJetBotApproach rarovi_jet_bot_approach_point(ServicesContext& ctx, uint64_t slot);
// Sequence unless it is already the one playing, blending over `blend`
// scaled frames.
void rarovi_jet_bot_play(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t blend);
void rarovi_jet_bot_to_attack(ServicesContext& ctx, uint64_t slot);
void rarovi_jet_bot_to_idle(ServicesContext& ctx, uint64_t slot);
// The walk when it may walk and the live target is within 20; otherwise the
// salvo with `fallback`.
bool rarovi_jet_bot_try_walk(ServicesContext& ctx, uint64_t slot, bool fallback);

// ---- Senses and jets --------------------------------------------------------------

// The hit of the tick (the first record of the damage table that names the
// bot with a live bit; the hero's light hits are thrown away), its flinch,
// knock-back or destruction; then the target search: T, the link, the
// status (2 when T lies beyond the sight range of the state).
void rarovi_jet_bot_sense(ServicesContext& ctx, uint64_t slot);
// The jets burning (`on`): the jet sound and forty exhaust puffs, six draws
// each. Off: the jet sound stopped; then, outside states 0, 1 and 64,
// gravity onto the ground and a shove for everything within 2.5.
void rarovi_jet_bot_jets(ServicesContext& ctx, uint64_t slot, bool on);
// Stops the jet sound when it still plays for the bot; the voice is then none.
void rarovi_jet_bot_stop_jet_sound(ServicesContext& ctx, uint64_t slot);
// The height of the ground below the point: a segment down from 0.5 above it
// to 0.01 (mask 2); 0 when nothing is hit, infinities and NaN held at the
// largest float of their sign.
float rarovi_jet_bot_ground_below(ServicesContext& ctx, const std::array<float, 3>& point);

}  // namespace qz::game
