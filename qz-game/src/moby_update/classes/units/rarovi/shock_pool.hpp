// The electrified pool of level 15 ("U546 655", class 655). While the hero
// is inside its presence cuboid it runs active periods of 120 ticks: its
// three lights flicker, bolts leap along its chains and a hero in the water
// (or hanging from a ledge above it) inside one of its strike zones is
// struck. Using one of its four linked switches (pads of class 830, buttons
// of class 1179) switches it off for a set number of seconds while a
// countdown shows; then it re-arms and resets its switches. Its two hum
// sounds follow the light nearest the view.
//
// Block (grown to 300 bytes every tick): 0..12 linked switches (i32); 16
// period timer (u16); 18 re-arm timer, in state 3 the countdown (u16); 20
// voice of sound 0 (i32); 24 switched-off seconds (f32); 28 strike count;
// 32..76 twelve strike cuboids; 80..92 saved fog values; 96..108 four water
// cuboids; 112 reset cuboid A; 116..124 three linked lights; 128 voice of
// sound 1; 132 sound owner (moby index + 1, 0 none); 136..138 saved fog
// colour; 140 off-the-pads flag; 144..239 three bolt chains of eight
// cuboids; 240 bolt start, 256 end, 272 aim; 288 point-light slot (-1
// none); 292 presence cuboid; 296 reset cuboid B. Plain single precision
// except the timer products, which are console-exact.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

class BeamSparks;
struct GameState;
struct MobyArray;
struct ServicesContext;

namespace shock_pool_pvar {
inline constexpr uint64_t kSwitches = 0;  // i32 x4
inline constexpr uint64_t kPeriod = 16;
inline constexpr uint64_t kTimer = 18;
inline constexpr uint64_t kVoiceA = 20;
inline constexpr uint64_t kOffSeconds = 24;
inline constexpr uint64_t kStrikes = 28;
inline constexpr uint64_t kStrikeZones = 32;  // i32 x12
inline constexpr uint64_t kSavedFog = 80;     // f32 x4
inline constexpr uint64_t kWater = 96;        // i32 x4
inline constexpr uint64_t kResetA = 112;
inline constexpr uint64_t kLights = 116;  // i32 x3
inline constexpr uint64_t kVoiceB = 128;
inline constexpr uint64_t kOwner = 132;
inline constexpr uint64_t kSavedFogColour = 136;  // three bytes
inline constexpr uint64_t kOffPads = 140;
inline constexpr uint64_t kChains = 144;  // i32 x8 x3
inline constexpr uint64_t kBoltStart = 240;
inline constexpr uint64_t kBoltEnd = 256;
inline constexpr uint64_t kBoltAim = 272;
inline constexpr uint64_t kLightSlot = 288;
inline constexpr uint64_t kPresence = 292;
inline constexpr uint64_t kResetB = 296;
inline constexpr uint64_t kBlock = 300;
}  // namespace shock_pool_pvar

inline constexpr uint16_t kShockPoolClass = 655;
inline constexpr uint16_t kShockPoolPadClass = 830;
inline constexpr uint16_t kShockPoolButtonClass = 1179;
inline constexpr uint32_t kShockPoolLevel = 15;
inline constexpr uint32_t kShockPoolBoltAddress = 0x2d8710;
inline constexpr uint32_t kShockPoolCountdownAddress = 0x2d77c0;

// The pool's visible and harmful side: the strike on an exposed hero in a
// strike zone, and the ambient bolt along a chain otherwise.
class ShockPoolBolts {
public:
    virtual ~ShockPoolBolts() = default;
    virtual void strike(ServicesContext& ctx, uint64_t row) = 0;
    virtual void ambient_bolt(ServicesContext& ctx, uint64_t row) = 0;
};

// The strike and the ambient bolt over the level's shared bolt record, the
// bolt's sparks spawned through `sparks`.
class ShockPoolLiveBolts final : public ShockPoolBolts {
public:
    explicit ShockPoolLiveBolts(BeamSparks& sparks) : sparks_(sparks) {}
    void strike(ServicesContext& ctx, uint64_t row) override;
    void ambient_bolt(ServicesContext& ctx, uint64_t row) override;

private:
    BeamSparks& sparks_;
};

// The routine of the registry row, with the live bolts (particle sparks).
void rarovi_shock_pool_update(ServicesContext& ctx, uint64_t row);
// One tick with the given bolts.
void rarovi_shock_pool_frame(ServicesContext& ctx, uint64_t row, ShockPoolBolts& bolts);

// The strike on the hero (moby ctx.hero_slot): the two strike sounds on him,
// the grey fog flash (the level's fog saved at the period's first strike and
// put back when the period ends on this tick), a bolt from his centre to a
// random point 5 to 8 units away, its hooks queued and a hit of 1.0 pushing
// along the pool's heading.
void shock_pool_strike(ServicesContext& ctx, uint64_t row, BeamSparks& sparks);
// A bolt along one segment of the chain nearest the hero, the point light
// kept at its start, its hooks queued; nothing for a chain of one entry or
// a missing cuboid.
void shock_pool_ambient_bolt(ServicesContext& ctx, uint64_t row, BeamSparks& sparks);
// Hands the bolt's start and end to the shared bolt record.
void shock_pool_bolt_points(ServicesContext& ctx, uint64_t row);
// One step of the shared bolt and its sparks from the start to the aim.
void shock_pool_bolt_sparks(ServicesContext& ctx, uint64_t row, BeamSparks& sparks);
// The frame hook of both hook rows: switched off (state 3), the countdown
// text; otherwise the bolt record refreshed, seen from the view position.
void shock_pool_frame_hook(ServicesContext& ctx, uint64_t row);
// The effect hook: the shared bolt's strip quads, grouped by texture.
FxBatches shock_pool_bolt_fx(const GameState& game);

// Starts an active period: the period timer the frame factor times 120
// (truncated), the re-arm timer 200 frames scaled, no strike yet, state 1.
void shock_pool_arm(MobyArray& table, const GameState& game, uint64_t row);
// The linked switches back to their waiting state: a used button (state 2)
// to 1 and raised 1.5; a pad to state 1, or with `forget` its spawn id
// taken out of every spawn-id set instead.
void shock_pool_reset_links(MobyArray& table, GameState& game, uint64_t row, bool forget);
// Stops both voices when they still play for the owner (the owner kept).
void shock_pool_stop_sounds(ServicesContext& ctx, uint64_t row);
// The hum follows the nearest light, the re-arm timer runs, and a used
// switch switches the pool off.
void shock_pool_hum(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
