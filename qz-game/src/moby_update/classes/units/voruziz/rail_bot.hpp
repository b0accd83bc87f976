// Level 14's rail bot ("U493 211", class 211) and its glow record
// ("U493 211 glows"). The bot sleeps unseen on its grind rail until the
// follow camera turns to class 20, then, after its delay, comes out at the
// first point of its entry path, slides to the start of its rail and rides
// it slowly forward. A rail-bot request puts up to three bots of its group 9
// units behind the grinding hero; they chase him along the rail (their goal
// from 9 behind to 3 ahead of him as they cover their stretch), turn head
// and torso toward him and, when ordered, sweep the rail ahead with a beam
// (an arc slot and a damaging ray). A chasing bot that reaches its end
// cuboid bursts, throwing a fragment forward and a runner along its rail.
//
// The glows: a bright white one at the bot's eye, pulled
// half a unit toward the viewer, and a small faint red one at joint 6. The
// bot stores both centres in its block while it ticks; the frame hook stores
// the viewpoint beside them and the effect hook builds the two quads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

struct FrameRequest;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRailBotClass = 211;
inline constexpr uint32_t kRailBotGlowsAddress = 0x2D71F0;  // "U493 211 glows", level 14
inline constexpr uint64_t kRailBotBlockBytes = 544;

namespace rail_bot_pvar {
inline constexpr uint64_t kRail = 96;             // i32: the grind path the bot rides (level)
inline constexpr uint64_t kCursorSegment = 100;   // i32: the bot's rail cursor
inline constexpr uint64_t kCursorDistance = 104;  // f32
inline constexpr uint64_t kCountdown = 108;       // i32: the appearance delay, then the slide's ticks
inline constexpr uint64_t kSlideRate = 112;       // f32: 1 / the slide's ticks
inline constexpr uint64_t kChaseOffset = 116;     // f32: the goal's distance behind the hero (9 at the start)
inline constexpr uint64_t kStretch = 120;         // f32: the rail length from the start to the end segment
inline constexpr uint64_t kDelay = 128;           // i32: the appearance delay in frames (level)
inline constexpr uint64_t kEntry = 132;           // i32: the level path whose point 0 the bot comes out at (level)
inline constexpr uint64_t kMarkers = 136;         // i32: the level path of three points: 1 the start, 2 the end (level)
inline constexpr uint64_t kEndSegment = 140;      // i16
inline constexpr uint64_t kStartSegment = 142;    // i16
inline constexpr uint64_t kChaseVelocity = 144;   // x, y, z
inline constexpr uint64_t kMuzzle = 160;          // four rows: joint 0's world frame, row 3 the muzzle
inline constexpr uint64_t kGlowEye = 224;   // x, y, z: the eye glow's centre
inline constexpr uint64_t kLight = 240;           // i32: the point-light slot held, -1 none
inline constexpr uint64_t kHead = 256;            // the head's manipulator block (joint 2)
inline constexpr uint64_t kTorso = 320;           // the torso's (joint 3)
inline constexpr uint64_t kGun = 384;             // the gun's (joint 4)
inline constexpr uint64_t kFiring = 448;          // i32: the firing countdown
inline constexpr uint64_t kRamp = 452;            // i32: the ramp counter
inline constexpr uint64_t kAttackDelay = 456;     // i32: the delay of a deferred attack order
inline constexpr uint64_t kEndCuboid = 460;       // i32: the cuboid the bot bursts in, -1 not valid (level)
inline constexpr uint64_t kGunRest = 464;         // quaternion: the gun's rest orientation
inline constexpr uint64_t kAim = 480;             // x, y, z, 1: the beam's aim point
inline constexpr uint64_t kGlowSix = 512;   // x, y, z: joint 6's glow centre
inline constexpr uint64_t kViewPoint = 528;  // x, y, z, w = 1: the viewpoint the glows face
}  // namespace rail_bot_pvar

namespace rail_bot_state {
inline constexpr uint8_t kSetUp = 0, kWaitCamera = 1, kDelay = 2, kEmerge = 3, kSlide = 4, kRide = 5, kChase = 6;
}  // namespace rail_bot_state

// The attack mode, kept in the moby's scene_state byte.
namespace rail_bot_mode {
inline constexpr uint8_t kIdle = 0, kStart = 1, kAimIn = 2, kFiring = 3, kRampOut = 4, kDelayed = 5;
}  // namespace rail_bot_mode

// The camera class that wakes the bots.
inline constexpr uint32_t kRailBotWakeCamera = 20;

// A rail-bot request: kind 1 also places the hero at the position with the
// heading and the override word; the hero's rail cursor; the named bot.
struct RailBotRequest {
    uint32_t kind = 0;
    SplineCursor hero_cursor{};
    std::array<Ps2Float, 3> position{};
    Ps2Float heading{};
    uint32_t override_value = 0;
    uint64_t bot = 0;
    friend bool operator==(const RailBotRequest&, const RailBotRequest&) = default;
};

// A frame request's actor part: the tag is the kind; its 32 bytes hold the
// cursor's segment and distance, the position, the heading and the override
// word (little-endian words at 0, 4, 8..16, 20, 24; 28..31 unused); its word
// names the bot (a row, which the table's size keeps within 32 bits).
RailBotRequest rail_bot_request_of(const FrameRequest& request);

// The update routine of "U493 211".
void voruziz_rail_bot_update(ServicesContext& ctx, uint64_t row);

// The chase start: the first three members of the named bot's group (a bot
// past the table: nothing) go to state 6 facing from the named bot toward
// the hero, each 9 behind the hero's cursor on its own rail, at rest, its
// light given back.
void voruziz_rail_bot_chase_start(ServicesContext& ctx, const RailBotRequest& request);
// The frame request drain's actor part.
void voruziz_rail_bot_actor_request(ServicesContext& ctx, const FrameRequest& request);

// State 6: the chase along the rail (console-exact approach of the goal),
// the heading along the rail, and the attack modes.
void voruziz_rail_bot_chase_step(ServicesContext& ctx, uint64_t row);
// The head toward the hero relative to `base`, within +-70 degrees.
void voruziz_rail_bot_aim_head(ServicesContext& ctx, uint64_t row, float base);
// The gun's orientation for the rotation rows m, relative to joint 5's
// normalised rotation: the quaternion of m times its transpose.
std::array<float, 4> voruziz_rail_bot_gun_quat(const ServicesContext& ctx, uint64_t row,
                                               const std::array<std::array<float, 3>, 3>& m);

// The frame hook: stores the context's viewpoint (lanes with all exponent
// bits set made the largest finite value of their sign) and w = 1. A block
// under 544 bytes is left alone.
void voruziz_rail_bot_glows_hook(ServicesContext& ctx, uint64_t row);

// The effect hook: one list (texture 11, mode 1) of the eye glow (half-size
// 0.4, white at twice full intensity) and joint 6's glow (0.2, faint red),
// both facing the stored viewpoint. A row past the table or a block under
// 544 bytes gives none.
std::vector<FxPrimBatch> voruziz_rail_bot_glows_fx(const MobyArray& table, uint64_t row);

}  // namespace qz::game
