// The level-18 boss's shots and blasts: the lob ("564 lob", class 564), a
// shell that leaves along its launch velocity and bends onto a turned course
// to its target, puffing smoke, and blasts on a hit or on arrival, its target
// marked for the last 60 frames ("564 lob marker"); the ring bomb ("624
// ring", class 624), which bounces until it lands, waits, tells the boss and
// spreads a shock ring whose 64 chords hit whatever crosses them and whose
// banded wall fades over its last 20 growth steps; the aura ("628 aura", class 628), a
// damaging glow that lives a few frames where its owner puts it and draws
// four rising bands ("628 aura bands"), and the flash ("1898 flash", class
// 1898), a screen-facing sprite that grows, changes colour and fades, kept
// in the game state's flash-sprite list for the frame it was made in.
//
// Plain single precision; sizes and colour channels truncate with
// saturation (NaN 0). No draws.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace vuduza_lob_pvar {
constexpr uint64_t kLaunch = 0;   // vec4, units a frame
constexpr uint64_t kTarget = 16;  // vec4
constexpr uint64_t kSpin = 32;
constexpr uint64_t kCurveYaw = 36;
constexpr uint64_t kCurvePitch = 40;
constexpr uint64_t kFlown = 44;   // i32 n
constexpr uint64_t kBlend = 48;   // i32 B
constexpr uint64_t kFrames = 52;  // i32 N
constexpr uint64_t kFlags = 56;   // 1 heavy blast, 2 marker, 4 no blast damage
constexpr uint64_t kBlock = 60;
}  // namespace vuduza_lob_pvar

namespace vuduza_ring_pvar {
constexpr uint64_t kVelocity = 0;  // vec4, units a frame, while bouncing
constexpr uint64_t kGrowth = 32;
constexpr uint64_t kRadius = 36;
constexpr uint64_t kMaxRadius = 40;
constexpr uint64_t kWait = 44;   // i32 frames
constexpr uint64_t kPulse = 48;  // colour pulse angle
constexpr uint64_t kOwner = 52;  // row + 1, 0 none
constexpr uint64_t kBlock = 56;
}  // namespace vuduza_ring_pvar

namespace vuduza_aura_pvar {
constexpr uint64_t kRadius = 0;
constexpr uint64_t kPhase = 4;
constexpr uint64_t kFramesLeft = 8;  // i32
constexpr uint64_t kOwner = 12;      // row + 1, 0 none
constexpr uint64_t kBlock = 16;
}  // namespace vuduza_aura_pvar

namespace vuduza_flash_pvar {
constexpr uint64_t kProgress = 0;  // 0 at spawn, 2 at the end
constexpr uint64_t kRate = 4;
constexpr uint64_t kColourA = 8;
constexpr uint64_t kColourB = 12;
constexpr uint64_t kBlock = 16;
}  // namespace vuduza_flash_pvar

namespace vuduza_beam_pvar {
constexpr uint64_t kTarget = 0;     // vec4, state 1
constexpr uint64_t kBoltEnd = 16;   // vec4, redrawn every frame of flight
constexpr uint64_t kOwner = 32;     // row + 1, 0 none
constexpr uint64_t kSize = 36;
constexpr uint64_t kHold = 40;      // i32 frames, state 0
constexpr uint64_t kRollA = 44;
constexpr uint64_t kRollB = 48;
constexpr uint64_t kFlight = 52;    // i32 frames, state 1
constexpr uint64_t kUpdateBlock = 56;
constexpr uint64_t kFacing = 64;    // x, y, z the core faces
constexpr uint64_t kFacingPad = 76;
constexpr uint64_t kBlock = 80;
}  // namespace vuduza_beam_pvar

inline constexpr uint16_t kVuduzaLobClass = 564, kVuduzaRingClass = 624, kVuduzaAuraClass = 628,
                          kVuduzaFlashClass = 1898;
inline constexpr uint32_t kVuduzaRingAddress = 0x2db460;
inline constexpr uint32_t kVuduzaLobMarkerAddress = 0x2d5768;
inline constexpr uint32_t kVuduzaAuraBandsAddress = 0x2dc4b8;
inline constexpr uint32_t kVuduzaFlashTexture = 11;
inline constexpr uint16_t kVuduzaBeamClass = 983;
inline constexpr uint32_t kVuduzaBeamCoreAddress = 0x2ea1f8;
inline constexpr uint32_t kVuduzaBeamStrandsAddress = 0x2eb9f8;

// One frame of the lob (state 0; nothing under 60 bytes; removed at once in
// a cinematic hold or while a level cut-scene is pending): the step to the
// target turned by the curve angles, blended in from the launch velocity
// over B frames, a smoke puff on the segment, the move, the spin, then the
// blast on a level hit, a class-419 or -479 moby (479 clears the heavy and
// marker flags), or once the frames flown reach the flight frames. Arrival
// is n >= N, so a shell whose N is not above its n (bad data, no frame
// scale) still ends instead of flying on.
void vuduza_shots_lob_update(ServicesContext& ctx, uint64_t row);
// A flat 2 x 2 square 0.1 above the target, pulsing every 16 frames.
std::optional<FxPrimBatch> vuduza_shots_lob_marker_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t row);
// A smoke puff at a random point of the step (drift 1/600 to 1/300, life
// `frames` scaled) and a spark rising along the moby's up axis.
void vuduza_shots_trail_puffs(ServicesContext& ctx, uint64_t row, const Ps2Vec& step, int32_t frames);

// The push-back contacts of the frame, which the bouncing ring bomb joins
// every frame it flies (radius 1).
class VuduzaRingContacts {
public:
    virtual ~VuduzaRingContacts() = default;
    virtual void record(ServicesContext& ctx, float radius, uint64_t row) = 0;
};
// The game's: the moby joins the frame's blob shadows (at most 32 a
// frame), which are the frame's push-back contacts.
class VuduzaRingLiveContacts final : public VuduzaRingContacts {
public:
    void record(ServicesContext& ctx, float radius, uint64_t row) override;
};

// One frame of the ring bomb (nothing under 56 bytes; removed at once in a
// cinematic hold or while a level cut-scene is pending): state 0 bounces
// (a spark, the throb, gravity 1/360, the move, the ground probe: landed
// when the ground is within 0.333 below; removed below height 10, else a
// push-back contact); state 1 throbs through its wait, then tells the boss
// (event 15) and turns into a ring of radius 0.5, hidden; state 2 grows
// the ring, hits across its 64 chords (its owner spared), throws edge
// sparks while the radius is below 3, asks for its wall and ends past the
// maximum; state 3 removes it.
void vuduza_shots_ring_frame(ServicesContext& ctx, uint64_t row, VuduzaRingContacts& contacts);
void vuduza_shots_ring_update(ServicesContext& ctx, uint64_t row);
// The throb: the pulse angle on by pi/10; green and blue 32 s + 192 (1 - s)
// with s = (sin + 1) / 2, red 192, alpha 128.
void vuduza_shots_ring_pulse(MobyArray& table, uint64_t row);
// The wall: four bands of 36 segments at the ring's radius.
std::optional<FxPrimBatch> vuduza_shots_ring_hook(const MobyArray& table, const GameState& game, uint64_t row);

// One frame of the aura: counted down (removed once 1 or less is left), the
// hero hit within half a unit of its radius, the bands' phase on by 1/30,
// on frames with bit 2 of the counter clear an area hit on its owner's
// behalf, and its bands' effect request.
void vuduza_shots_aura_update(ServicesContext& ctx, uint64_t row);
// The bands: four rings of 12 segments about the aura, fading with the
// frames left over 20 (scaled).
std::optional<FxPrimBatch> vuduza_shots_aura_bands_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t row);

// One frame of the flash: state 1 grows it and appends this frame's sprite
// (the list first rid of other frames' sprites), removed past progress 2;
// state 0 removes it; other states nothing.
void vuduza_shots_flash_update(ServicesContext& ctx, uint64_t row);
// The sprite of the flash now: size int(min(progress, 1) x 12800) / 16,
// colour A to B by clamp(progress - 1, 0, 1).
FlashSprite vuduza_shots_flash_record(const ServicesContext& ctx, uint64_t row);

// The beam's neighbours: the shared bolt's step on the flight segment (its
// points laid and its sparks), and the burst's debris pieces of the shared
// debris descriptor.
class VuduzaBeamNeighbours {
public:
    virtual ~VuduzaBeamNeighbours() = default;
    virtual void bolt_step(ServicesContext& ctx, const Ps2Vec& start, const Ps2Vec& end) = 0;
    virtual void debris(ServicesContext& ctx, uint64_t row, float value, const Ps2Vec& at, int32_t frames,
                        std::array<int32_t, 4> words) = 0;
};
// The game's: the bolt step of the strands (its sparks the particle
// system's type-53 spawn), and debris mobys of the explosion's descriptor
// (grow 4 frames, class 112) with no velocity, the words their red, green,
// blue and last byte.
class VuduzaBeamLiveNeighbours final : public VuduzaBeamNeighbours {
public:
    void bolt_step(ServicesContext& ctx, const Ps2Vec& start, const Ps2Vec& end) override;
    void debris(ServicesContext& ctx, uint64_t row, float value, const Ps2Vec& at, int32_t frames,
                std::array<int32_t, 4> words) override;
};

// One frame of the beam (nothing under 56 bytes): both roll angles on;
// state 0 counts its hold down and is removed when it runs out; state 1
// throws three sparks, redraws its bolt end, steps the bolt, asks for the
// strands' frame and effect hooks, then bursts once within one step of its
// target (flash, event 16 to the boss, 100 sparks, 50 embers, three debris
// pieces, a shake, removed) or flies a step on, burning what is under it
// on its owner's behalf, and shrinks away once its flight frames are over.
// The tail (80 bytes or more, not after a burst): the core faces the view
// position and asks for its hook.
void vuduza_shots_beam_frame(ServicesContext& ctx, uint64_t row, VuduzaBeamNeighbours& neighbours);
void vuduza_shots_beam_update(ServicesContext& ctx, uint64_t row);
// The core: four squares about the beam facing the point it faces, each in
// its own batch (texture slots 8, 11, 20, 20), layer 0 fading with the size;
// none for a row out of the table, another class or a block under 80 bytes.
std::vector<FxPrimBatch> vuduza_shots_beam_core_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
