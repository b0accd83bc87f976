// Level units of level 2 (vazera): the two sliders (classes 743 and 744),
// barriers that slide 2.0 units along their second axis, one each way, once
// their linked machine (class 615 or 575) has reached its final state 4, at
// most 1/30 of a unit a tick; the forward one sounds as it starts and as it
// arrives. Plain single precision; no draws.
//
// And the three pose cyclers (classes 656, 675 and 732), animated objects
// that play their sequences in a cycle of transitions and hold poses, each
// hold lasting a drawn number of ticks (times the frame-time factor, the
// console product's low byte kept) counted down in the moby's group signal
// byte; the third sounds while it moves between poses and keeps the running
// sound's voice in its private word 0 (-1 none; a block under 4 bytes does
// nothing).
//
// Private block (the start and the link need more than 19 bytes): 0 the
// start position (vec4, stored on the first tick), 16 the linked moby
// (i32).
//
// And the lift (class 651), which carries the hero between the two heights
// of a level matrix (list 2): c its third row's z, t its translation z, end
// A at c + t + 0.5 and end B at t - c + 0.5 (both 0.5 without the matrix).
// It leaves when the hero stands on it (or his ride-force byte is set), or,
// parked, when he waits at the end it would go to; it brakes onto the end at
// most 0.1 a tick, halts over a hero caught beneath it, sounds while it
// moves and, while it has speed, asks the effect drawing for its glow
// column: rings of 24 quads every 2.0 units between the matrix's heights,
// turning one way and the other in turn, coloured by the speed. Plain single
// precision, the glow's angles in console floats.
//
// And the turner (classes 735 and 736), which once released (its group
// signal byte set) turns from its placed orientation to a target given in
// degrees, a spherical interpolation of the two orientations' quaternions in
// console floats whose progress accelerates and brakes at 1/7200 a tick
// squared, at most 1/60 a tick; one whose group was released on an earlier
// visit starts turned. While a level-flow request keeps the flow mode at 2
// an unreleased turner is hidden.
//
// And the arm platform (class 792), carried on joint 0 of an animated arm
// (its carrier): the arm's sequences 0 to 3 move it down, rest it low, move
// it up and rest it high. Once its group is released it rests high; it sets
// off to a hero more than 5.0 above or below within 16.0, carries a rider
// once (not again until he has stepped off and on), freezes the arm while
// the hero is caught beneath it and sounds while it moves. Its group signal
// byte is its ride-done byte (set on arrival). Plain single precision.
//
// And the collectible (class 762): a live hit (flags bit 23, any kind but 2)
// breaks it into 200 sparkles and 50 debris pieces, sets the level's
// collected byte 21, records the item event {257, 21} and removes it; on a
// level where byte 21 is already set it is removed in its first tick.
//
// And the particle vent (class 1479), an unseen emitter that puffs type-2
// particles out along its first matrix row: mode 0 a steady smoke with now
// and then a large puff while it is in view, mode 1 eruptions whose puffs
// live 30 and 10 ticks in turn, each phase 120 to 180 ticks, mode 2 none (it
// is removed). Plain single precision with the console generator's draws;
// tick counts are the console product with the frame-time factor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qz::game {

struct FxPrimBatch;
struct GameState;
struct MobyArray;
struct ServicesContext;

namespace vazera_slider_pvar {
inline constexpr uint64_t kStart = 0, kLinked = 16, kBlock = 20;
}  // namespace vazera_slider_pvar

inline constexpr uint16_t kSliderForwardClass = 743, kSliderBackClass = 744;

// The shared body: `offset` along the second axis, the moby events when
// `with_events`.
void vazera_slider_update(ServicesContext& ctx, uint64_t slot, float offset, bool with_events);
// "U107": 2.0 with events; "U108": -2.0 without.
void vazera_slider_forward_update(ServicesContext& ctx, uint64_t slot);
void vazera_slider_back_update(ServicesContext& ctx, uint64_t slot);

inline constexpr uint16_t kPoseCycler656Class = 656, kPoseCycler675Class = 675, kPoseCycler732Class = 732;

// "U99 656", "U101 675" and "U104 732".
void pose_cycler_656_update(ServicesContext& ctx, uint64_t slot);
void pose_cycler_675_update(ServicesContext& ctx, uint64_t slot);
void pose_cycler_732_update(ServicesContext& ctx, uint64_t slot);

namespace vazera_lift_pvar {
inline constexpr uint64_t kRide = 96;         // the ride record of the tick's move
inline constexpr uint64_t kRideWords = 112;   // four words cleared when it parks
inline constexpr uint64_t kMatrix = 160;      // i32: the level matrix (list 2)
inline constexpr uint64_t kStartMode = 164;   // i32: 0 waits for a rider, else parked
inline constexpr uint64_t kTarget = 168;      // f32: the height of the trip's end
inline constexpr uint64_t kSpeed = 176;       // f32: the vertical speed
inline constexpr uint64_t kVoice = 180;       // i32: the running sound's voice, -1 none
inline constexpr uint64_t kGlowOffset = 184;  // f32: added to both glow heights
inline constexpr uint64_t kBlock = 188;
}  // namespace vazera_lift_pvar

inline constexpr uint16_t kVazeraLiftClass = 651;
// The glow's rings stop after this many (1,024 units, the world's height).
inline constexpr uint32_t kLiftGlowRingLimit = 512;

// "U97 651". The moby's group signal byte is its end byte (1: it goes to
// end B next, 0: to end A).
void vazera_lift_update(ServicesContext& ctx, uint64_t slot);
// "U97 651 glow": none for a slot outside the table, a block under 188
// bytes or a missing matrix; else the rings' quads (texture slot 14, flag a
// 1), an empty batch when the top is not above the bottom.
std::optional<FxPrimBatch> vazera_lift_glow_draw(const MobyArray& table, const GameState& game, uint64_t slot);

namespace vazera_turner_pvar {
inline constexpr uint64_t kStart = 0;     // the placed rotation, then its quaternion
inline constexpr uint64_t kTarget = 16;   // the target in degrees, then its quaternion
inline constexpr uint64_t kSpeed = 32;    // f32: the progress speed
inline constexpr uint64_t kProgress = 36; // f32: 0 .. 1
inline constexpr uint64_t kBlock = 40;
}  // namespace vazera_turner_pvar

inline constexpr uint16_t kVazeraTurnerClass = 735, kVazeraTurnerSecondClass = 736;

// "U106 735".
void vazera_turner_update(ServicesContext& ctx, uint64_t slot);

namespace vazera_arm_pvar {
inline constexpr uint64_t kRide = 96;     // the ride record of the tick's move
inline constexpr uint64_t kCarrier = 160; // i32: the arm carrying it
inline constexpr uint64_t kVoice = 164;   // i32: the running sound's voice, -1 none
inline constexpr uint64_t kBlock = 168;
}  // namespace vazera_arm_pvar

inline constexpr uint16_t kVazeraArmPlatformClass = 792;

// "U113 792".
void vazera_arm_platform_update(ServicesContext& ctx, uint64_t slot);
// The carrier's moby event of kind 4 with the value, its voice (-1 without
// a sound provider) kept in the platform's private word 164.
void vazera_arm_platform_sound(ServicesContext& ctx, uint64_t platform, uint64_t carrier, int32_t value);

inline constexpr uint16_t kVazeraCollectibleClass = 762;
inline constexpr uint64_t kVazeraCollectedByte = 21;

// "U110 762".
void vazera_collectible_update(ServicesContext& ctx, uint64_t slot);

namespace vazera_vent_pvar {
inline constexpr uint64_t kMode = 0;               // byte: 0 smoke, 1 eruptions, 2 none
inline constexpr uint64_t kBurstCountdown = 192;   // i32
inline constexpr uint64_t kEruptionCountdown = 196;  // i32
inline constexpr uint64_t kEruptionLife = 200;     // i32: 30 and 10 in turn
inline constexpr uint64_t kBlock = 204;
}  // namespace vazera_vent_pvar

inline constexpr uint16_t kVazeraVentClass = 1479;

// How one kind of the vent's particles is drawn. Speeds are per second.
struct VentEmitterParams {
    std::array<float, 2> start_size{}, end_size{};
    std::array<uint32_t, 2> start_colour{}, end_colour{};  // each channel mixed between the two
    std::array<int32_t, 2> interval{};  // ticks between bursts
    float speed = 0;         // along the first axis
    float second_speed = 0;  // the end velocity's
    float speed_spread = 0;  // speed factors 1 + a draw in -s..s
    float side_spread = 0;   // along the second axis
    float fall = 0;          // taken from a burst's end velocity
    float scatter = 0;       // the random direction's radius
    int32_t burst_life = 0;
    std::array<int32_t, 2> timing{};
    float timing_spread = 0;
    uint32_t type_word = 0;
};

inline constexpr VentEmitterParams kVentSmoke{{0.25f, 0.5f}, {0.25f, 0.125f}, {0x804080FFu, 0x8040FFFFu},
                                              {0x80204040u, 0x80204080u}, {20, 40}, 16.0f, 4.0f, 0.1f, 0.0f, 8.0f,
                                              4.0f, 0, {40, 10}, 0.1f, 0x10019u};
inline constexpr VentEmitterParams kVentPuff{{1.0f, 1.5f}, {1.5f, 2.0f}, {0x6000FF80u, 0x6020FF40u},
                                             {0x20408040u, 0x20206020u}, {0, 0}, 4.0f, 2.0f, 0.333f, 0.5f, 0.0f,
                                             0.0f, 20, {40, 40}, 0.5f, 0xFFFFFFFFu};
inline constexpr VentEmitterParams kVentEruption{{0.5f, 1.0f}, {0.25f, 0.5f}, {0x804080FFu, 0x8040FFFFu},
                                                 {0x80204040u, 0x80204080u}, {20, 40}, 16.0f, 10.0f, 0.333f, 0.0f,
                                                 8.0f, 4.0f, 10, {40, 10}, 0.333f, 0x10019u};
inline constexpr VentEmitterParams kVentEruptionPuff{{1.0f, 2.5f}, {4.0f, 6.0f}, {0x404080FFu, 0x404080C0u},
                                                     {0x20804050u, 0x20603038u}, {0, 0}, 14.0f, 10.0f, 0.333f,
                                                     4.0f, 0.0f, 0.0f, 30, {60, 180}, 0.5f, 0xFFFFFFFFu};

// Its countdown (private word 192) runs down first: nothing more while it
// was above 1, else it is drawn again from the interval; then one particle,
// or 5 to 9 on a one-in-seven draw, along the first axis with a random
// direction of the scatter radius added.
void vent_emit_burst(ServicesContext& ctx, uint64_t slot, const VentEmitterParams& r);
// One particle along the first axis, its end velocity across the second
// axis and up.
void vent_emit_single(ServicesContext& ctx, uint64_t slot, const VentEmitterParams& r, int32_t life);
// "U120 1479": nothing with a block under 204 bytes.
void vazera_vent_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
