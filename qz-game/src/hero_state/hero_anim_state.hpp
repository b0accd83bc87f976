// The hero's animation state and its sequences. The hero's skeleton is not
// animated by the generic moby playback: its state lives with the level's
// play state on the engine side, and the hero code reaches it only through
// the animation services (HeroAnimServices). The operations below are the
// state's own rules, shared by every implementation of those services.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero_state/holding_class.hpp"

namespace qz::game {

// One frame of a hero sequence: the rate of the interval that starts at it
// and its time stamp in sixteenths of a frame.
struct HeroAnimFrame {
    Ps2Float rate{};
    int16_t time = 0;
    friend bool operator==(const HeroAnimFrame&, const HeroAnimFrame&) = default;
};

// A sequence record: its frames and the three bytes the hero code reads
// (64: frames used by the end test, 65: the looping sound, 66: the byte
// copied into the state when the sequence becomes active).
struct HeroSequence {
    std::vector<HeroAnimFrame> frames;
    uint8_t end_count = 0;   // byte 64
    uint8_t sound = 255;     // byte 65, 255 none
    uint8_t seq_byte = 0;    // byte 66
    friend bool operator==(const HeroSequence&, const HeroSequence&) = default;
};

// A sequence set: slot i holds sequence i; an empty slot is absent. The
// class's bind pose, joint records and keyframes pose the joints; without
// them (the level's class data not loaded) every joint is at the origin.
struct HeroSequenceSet {
    std::vector<std::optional<HeroSequence>> sequences;
    const formats::MobyBindPose* pose = nullptr;
    const HeroSequence* sequence(uint32_t i) const {
        return i < sequences.size() && sequences[i] ? &*sequences[i] : nullptr;
    }
};

// The blend curves that a non-positive blend selects at a sequence start.
inline constexpr std::array<float, 11> kBlendCurve0 = {0.15f, 0.29f, 0.42f, 0.53f, 0.63f, 0.72f,
                                                       0.80f, 0.87f, 0.93f, 0.97f, 1.0f};
inline constexpr std::array<float, 16> kBlendCurve1 = {0.10f, 0.20f, 0.29f, 0.38f, 0.46f, 0.54f, 0.61f, 0.68f,
                                                       0.74f, 0.80f, 0.85f, 0.90f, 0.94f, 0.97f, 0.99f, 1.0f};
inline constexpr std::array<float, 3> kBlendCurve2 = {0.5f, 0.75f, 1.0f};
// Curve `curve` (0..2; any other index the one value 1.0).
std::span<const float> blend_curve(int32_t curve);

struct HeroAnimState {
    std::optional<formats::MobyFrame> blend_snapshot;
    uint64_t curve_step = 0;
    int32_t loop_active = 0;
    uint32_t loop_start = 0;
    int32_t loop_end = 0;
    Ps2Float phase{};
    Ps2Float last_speed{};
    Ps2Float last_rate{};
    uint8_t active_seq = 255;
    uint8_t from_frame = 0;
    uint8_t target_seq = 0;
    uint8_t to_frame = 0;
    uint8_t shown_flags = 0;
    uint8_t seq_byte = 0;
    std::array<uint8_t, 2> override_bytes{};
    Ps2Float rate = ps2::kOne;
    int32_t curve = -1;
    Ps2Float time{};
    Ps2Float time_delta{};
    uint32_t jump_frame = 0;
    uint8_t swap_49_50 = 0;
    uint8_t jump_pending = 0;
    uint8_t restart = 0;
    uint8_t flags = 0;  // bit 0 a frame boundary was crossed, bit 1 the sequence ran past its end
    int8_t sound_id = -1;
    uint8_t sound_voice = 255;
    uint8_t sound_playing = 0;
    uint64_t owner = 0;
    uint16_t class_id = 0;
    uint8_t kept_anim_byte = 0;  // the options' last byte, kept by level start
    // The level's joint lists 12, 13 and 24 (the layers' models) and the two
    // holding classes of the arm (the layers' overrides), as level start and
    // the respawn give them to the hero's own state; an override's stay empty.
    std::array<std::vector<uint8_t>, 3> kept_sequences{};
    HoldingClasses holding{};
    friend bool operator==(const HeroAnimState&, const HeroAnimState&) = default;
};

namespace anim_flag {
inline constexpr uint8_t kBoundary = 0x1;
inline constexpr uint8_t kEnded = 0x2;
}  // namespace anim_flag

// What the query operation gives of a state.
struct HeroAnimQuery {
    Ps2Float phase{};
    Ps2Float rate{};
    Ps2Float time{};
    Ps2Float target_rate = ps2::kOne;
    Ps2Float time_delta{};
    uint8_t active_seq = 255;
    uint8_t target_seq = 0;
    uint8_t from_frame = 0;
    uint8_t to_frame = 0;
    uint8_t flags = 0;
    uint8_t frame_count = 0;
    friend bool operator==(const HeroAnimQuery&, const HeroAnimQuery&) = default;
};

// The state a hero starts a level (or a life) with, for his class record
// (none: a class without sequences): no snapshot, lists or holding classes;
// the core's speed 0.0 with the hold byte from bit 7 of the only sequence's
// flags when the class has exactly one sequence and it has at most one
// frame, else speed 1.0 and hold 0; the core's step 1.0; phase step 1.0
// and no blend curve; no sound, voice or voice sound; all else 0.
HeroAnimState hero_anim_state_new(const formats::MobyBindPose* class_record);

void digest_fields(Digest& d, const HeroAnimState& s);
void digest_fields(Digest& d, const HeroAnimQuery& q);

// One tick of the state at the given speed.
void hero_anim_advance(HeroAnimState& state, const HeroSequenceSet& set, Ps2Float speed);
// The next curve value as the phase while a curve blend runs.
void hero_anim_curve_step(HeroAnimState& state);
// The loop start while a loop window is set, else -1.
int32_t hero_anim_loop_start(const HeroAnimState& state);
// The rate of the frame (1.0 when the sequence or the frame is absent).
Ps2Float hero_anim_frame_rate(const HeroSequenceSet& set, uint8_t sequence, uint8_t frame);

// The start, loop and jump rules of the animation services, on one state.
void hero_anim_start_state(HeroAnimState& state, const HeroSequenceSet& set, Ps2Float blend, uint8_t sequence,
                           int32_t start_frame);
HeroAnimQuery hero_anim_query_state(const HeroAnimState& state, const HeroSequenceSet& set);
void hero_anim_set_loop_state(HeroAnimState& state, const HeroSequenceSet& set, int32_t start, int32_t end);
void hero_anim_clear_loop_state(HeroAnimState& state);
void hero_anim_jump_state(HeroAnimState& state, uint32_t frame);
uint8_t hero_anim_frame_count(const HeroSequenceSet& set, uint8_t sequence);

// The state's animation core as the moby animation code reads it: the
// phase, speed and step, the sequence and frame blended from (the previous)
// and to (the current), the advance flags and the hold byte; and back.
formats::MobyAnimState hero_anim_core(const HeroAnimState& state);
void hero_anim_core_store(HeroAnimState& state, const formats::MobyAnimState& core);

}  // namespace qz::game
