// The bomb flyer of level 9 ("U300 52", class 52): a small flying creature
// that hovers half a unit over the ground until it finds a target (normally
// the hero, 12.0 across and 3.0 in height, or 24.0 anywhere while its group
// is alerted), alerts its moby group, flies at the target at about its
// height with a looping buzz, winds up within 6.0 and charges with a lit
// fuse of 180 ticks that ends in a blast. Hits knock it back (and light the
// fuse); a fatal hit sends it tumbling down, where it bursts without the
// blast.
//
// Plain single precision with the host maths; tick counts through the
// frame-time factor, except the alert timer's 180..240 ticks.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kZaduvoBombFlyerClass = 52;

// The block the level gives (at least 412 bytes, else the flyer is inert);
// the joint manipulator's record at 640 grows it to 704.
namespace zaduvo_bomb_flyer_pvar {
inline constexpr uint64_t kHealth = 32;       // f32; the hit record's base
inline constexpr uint64_t kAlertRequest = 56;  // u32: non-zero starts the alert timer
inline constexpr uint64_t kFlash = 96;        // colour-flash record (103 its red byte)
inline constexpr uint64_t kKnock = 112;       // knock-back record (120 the velocity's z)
inline constexpr uint64_t kMotion = 208;      // 48-byte motion block
inline constexpr uint64_t kSpeed = 244;       // f32 flying speed per tick
inline constexpr uint64_t kTarget = 288;      // 64 bytes: the target search's record
inline constexpr uint64_t kTargetIndex = 352;  // u32: moby index + 1, 0 none
inline constexpr uint64_t kTargetKind = 356;  // u32: 2 none
inline constexpr uint64_t kRegion = 384;      // i32; -1 removes the flyer at start
inline constexpr uint64_t kFuse = 388;        // u32 countdown, 0 not lit
inline constexpr uint64_t kRange = 392;       // f32
inline constexpr uint64_t kTurnSpeed = 396;   // f32
inline constexpr uint64_t kAlertTimer = 400;  // i32
inline constexpr uint64_t kBuzz = 404;        // i32 voice, -1 none
inline constexpr uint64_t kApproach = 408;    // u32: 1 fly forward, 0 hover at the target
inline constexpr uint64_t kBlock = 412;
inline constexpr uint64_t kJoint = 640;       // joint manipulator record (64 bytes)
}  // namespace zaduvo_bomb_flyer_pvar

// The fuse's blast: hits within 2.0 with the value of f32 1.0.
inline constexpr ExplosionRecord kZaduvoBombFlyerBlast{2.0f, 1.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f,
                                                        10,   3,    16,   0,    0,    0};

// "U300 52".
void zaduvo_bomb_flyer_update(ServicesContext& ctx, uint64_t row);
// Unless its group byte is 255: the alert byte of every member of its group raised.
void zaduvo_bomb_flyer_alert_group(ServicesContext& ctx, uint64_t row);
// An unlit fuse becomes 180 ticks (frame-scaled); a running one is left alone.
void zaduvo_bomb_flyer_light_fuse(MobyArray& table, const GameState& game, uint64_t row);
// Without a voice: class sound 1 (parameter 4), its voice kept (-1 without a provider).
void zaduvo_bomb_flyer_start_buzz(ServicesContext& ctx, uint64_t row);
// The voice stopped for this flyer (with a provider) and forgotten.
void zaduvo_bomb_flyer_stop_buzz(ServicesContext& ctx, uint64_t row);
// Unless it is the next sequence already: it from frame 0 with a 10-tick blend.
void zaduvo_bomb_flyer_play(ServicesContext& ctx, uint64_t row, uint8_t sequence);

}  // namespace qz::game
