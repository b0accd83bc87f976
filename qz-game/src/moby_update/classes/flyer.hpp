// Flyers: mobys that fly a level path as a smooth cubic curve (a cardinal
// spline whose tangents take the path's tension and bias), at a speed that
// can wobble, banking and pitching into their turns and carrying up to five
// attached effect mobys on their joints (or puffing particles from them).
//
// `flyer_group_update` is the shared path follower: the destructible flyer
// (kind 3), the dropship and several level units call it once per tick, and
// the unit "U124 845" runs it as its whole update. It keeps everything in the
// moby record and its private block, so any number fly side by side.
//
// On top of it: the destructible flyer, which grows and speeds up near the
// hero, fades as it climbs and bursts on a counting hit; and the flyer scene
// trigger (kind 45), an invisible box that places the hero and runs a camera
// scene when he walks in (or when its group signals it).
//
// Plain single precision through the host maths, in the order each comment
// gives; draws from the context's seed in the order given.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

using FlyerVec = std::array<float, 4>;

// The private block of a flyer (console layout).
namespace flyer_pvar {
inline constexpr uint64_t kSegment = 96;       // i32: the current segment ends at point k + 1
inline constexpr uint64_t kPathFlags = 100;    // u8: bit 7 = open path
inline constexpr uint64_t kPhaseByte = 101;    // u8: 0, then 2 at initialisation
inline constexpr uint64_t kClearWord = 104;    // u32: 0 at initialisation
inline constexpr uint64_t kStartDistance = 108;
inline constexpr uint64_t kPath = 116;         // i32: path index, -1 = none
inline constexpr uint64_t kStartYaw = 120;
inline constexpr uint64_t kClearFloat = 124;
inline constexpr uint64_t kStartTangent = 144;
inline constexpr uint64_t kEndTangent = 160;
inline constexpr uint64_t kStartPoint = 176;   // its w: the segment length
inline constexpr uint64_t kEndPoint = 192;
inline constexpr uint64_t kLookAhead = 208;    // the curve point computed this tick
inline constexpr uint64_t kCurrent = 224;      // the curve point the flyer stands on
inline constexpr uint64_t kT = 240;
inline constexpr uint64_t kTension = 244;
inline constexpr uint64_t kBias = 248;
inline constexpr uint64_t kSpeed = 252;
inline constexpr uint64_t kBankRate = 256, kBankStep = 260;
inline constexpr uint64_t kPitchRate = 264, kPitchStep = 268;
inline constexpr uint64_t kYawDivisor = 272;
inline constexpr uint64_t kBankGain = 276, kBankBlend = 280;
inline constexpr uint64_t kStartDelay = 284;   // i16
inline constexpr uint64_t kMarker = 286;       // i16: -1 at initialisation
inline constexpr uint64_t kEmitters = 288;     // u8: bits 0-4 slots, bit 0 particles, bit 6 no correction
inline constexpr uint64_t kCountdown = 289;    // u8: the particle cycle
inline constexpr uint64_t kYawOffset = 290;    // i16, degrees
inline constexpr uint64_t kWobbleAmplitude = 292, kWobbleStep = 296, kWobblePhase = 300;
inline constexpr uint64_t kLateral = 304, kVertical = 308;
inline constexpr uint64_t kCombatWord = 314;   // u16
inline constexpr uint64_t kEffectRows = 316;   // i32 x 5
inline constexpr uint64_t kBlock = 336;
}  // namespace flyer_pvar

inline constexpr uint8_t kFlyerEmitterParticles = 0x01;
inline constexpr uint8_t kFlyerNoSpeedCorrection = 0x40;
inline constexpr uint16_t kFlyerAlwaysSeenClass = 822;

// wrap into [-pi, pi) by one turn, as two additions of +-pi; NaN counts as
// at or above pi.
float flyer_wrap(float a);

// The tangent at point i + d of a path of n points (count = points.size()
// for the lookup; a point outside the list reads as zero): Kochanek-Bartels
// with continuity 0, limited to 1.1 x the shorter neighbouring chord; w 0.
FlyerVec flyer_path_tangent(int32_t n, bool closed, std::span<const Ps2Vec> points, int32_t i, int32_t d,
                            float tension, float bias);

// The cubic Hermite point at t between p0 and p1 with tangents t0 and t1
// (x, y, z; w 0).
FlyerVec flyer_hermite(const FlyerVec& p0, const FlyerVec& t0, const FlyerVec& t1, const FlyerVec& p1, float t);

// Every point's w becomes the straight length to the next (the last to point
// 0) and its z is rounded through +0.5 -0.5; the first n points of the path.
void flyer_segment_lengths(GameState& game, int32_t path, int32_t n);
// Every point's w becomes the length of the curve to the next point, summed
// over 20 chords.
void flyer_path_arc_lengths(GameState& game, int32_t path, int32_t n, bool closed, float tension, float bias);

// The step the turn law takes for rate r (degrees per second), the stored
// step p and the error e (radians).
float flyer_turn_step(float rate, float step, float error);

// Moves the moby by the lateral offset at `offset` and the vertical at
// offset + 4, across and above its heading.
void flyer_apply_offset(MobyArray& table, uint64_t slot, uint64_t offset);

// Where a path follower keeps what its path start writes: the flyer's block
// and the ravazi craft's hold the same fields at their own offsets.
struct FlyerStartLayout {
    uint64_t segment, phase_byte, clear_word, start_distance, start_yaw, clear_float;
    uint64_t current, t, tension, bias, end_tangent, start_point, end_point;
    uint64_t bank_step, pitch_step, lateral, countdown, wobble_amplitude, wobble_phase, look_ahead;
};
// The start on a path of at least one point: the segment lengths, the
// segment nearest the follower when none is set (the last point of a closed
// path counts as point 0), the distance and heading to its point, the
// follower placed on it facing along its tangent with the side offset
// applied, the wobble phase settled (degrees above 2 pi become radians, -1
// with an amplitude draws an angle), and the arc lengths.
void flyer_path_start(ServicesContext& ctx, uint64_t slot, const FlyerStartLayout& layout, int32_t path,
                      std::span<const Ps2Vec> points, bool closed);
// Places the effect moby of emitter slot `emitter` at the position, facing
// along the direction; nothing for a missing row or a block under 144 bytes.
void flyer_place_attachment(MobyArray& table, uint64_t slot, uint32_t emitter, const FlyerVec& position,
                            const FlyerVec& direction);

// One tick of a flyer on its path (states 0 to 3).
void flyer_group_update(ServicesContext& ctx, uint64_t slot);

// ---- The destructible flyer and the scene trigger ---------------------------

namespace destructible_flyer_pvar {
inline constexpr uint64_t kAliveByte = 43, kAliveValue = 44;
inline constexpr uint64_t kBaseScale = 368, kBaseSpeed = 372;
inline constexpr uint64_t kBlock = 376;
}  // namespace destructible_flyer_pvar

inline constexpr uint8_t kFlyerDestroyedState = 101;
// The destroyed flyer's burst: no blast radius, the large shells, 20 sparks,
// its class sound 1 and a shake.
inline constexpr ExplosionRecord kFlyerExplosion{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, 1, 1};

// The size and speed factor at distance d from the hero: 1 within 20, 0.5
// beyond 200, linear between.
float flyer_nearness_factor(float distance);
// The opacity of a flyer at height z: 128 up to 125, 0 from 175 on.
uint8_t flyer_height_opacity(float z);

// Whether the moby's current hit destroys it: a hit of its own that carries
// the destroying bit and does not come from a source of kind 2. The damage
// slot is released in every case.
bool flyer_destroying_hit(ServicesContext& ctx, uint64_t slot);

// Kind 3.
void destructible_flyer_update(ServicesContext& ctx, uint64_t slot);

namespace scene_trigger_pvar {
inline constexpr uint64_t kCameraPoint = 0, kCameraAngles = 16;
inline constexpr uint64_t kTriggerCuboid = 32, kCameraCuboid = 36, kPlacementCuboid = 40;
inline constexpr uint64_t kLength = 44, kCameraMode = 48, kCameraArgument = 52;
inline constexpr uint64_t kBlock = 56;
}  // namespace scene_trigger_pvar

// The enlarged heads of the scene's actors of the listed classes (joint,
// scale): once per playing scene.
class SceneBigHead {
public:
    virtual ~SceneBigHead() = default;
    virtual void manip(ServicesContext& ctx, std::span<const uint16_t> classes, uint32_t joint, float scale) = 0;
};
// The one the dispatched trigger uses: scene_big_head_manip.
SceneBigHead& scene_big_head_default();

// Kind 45.
void flyer_scene_trigger_update(ServicesContext& ctx, uint64_t slot);
void flyer_scene_trigger_update(ServicesContext& ctx, uint64_t slot, SceneBigHead& big_head);

}  // namespace qz::game
