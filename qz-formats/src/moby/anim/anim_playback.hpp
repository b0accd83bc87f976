// Animation playback: one tick of a moby's animation state, starting a
// sequence with a timed blend from the current pose, the trigger test, and
// the engine's animation instances. The phase arithmetic is the console's.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::formats {

// One tick. The advance flags are cleared first. False when the step or the
// speed is zero or the target sequence is missing (nothing else changes), or
// when a frame index lies past the frame list (what changed before is kept).
bool anim_advance(MobyAnimState& state, const MobyBindPose& cls);

// Starts `sequence` at `start_frame` with a blend over `blend_ticks` ticks.
// With a slot, the current pose is captured into it first when the phase is
// above 0.025 (or `force`), and the blend starts from that capture. False,
// with nothing changed, when the sequence is missing.
bool anim_play_sequence(MobyAnimState& state, const MobyBindPose& cls, uint8_t sequence, int32_t start_frame,
                        int32_t blend_ticks, std::optional<MobyFrame>* snapshot_slot, bool force);
bool anim_play(MobyAnimState& state, const MobyBindPose& cls, uint8_t sequence, int32_t start_frame,
               int32_t blend_ticks, std::optional<MobyFrame>* snapshot_slot);

// The sequence's flags byte, 255 when it is missing.
uint8_t sequence_flag(const MobyBindPose& cls, uint8_t sequence);

struct TriggerCrossing {
    bool crossed = false;
    uint32_t trigger = 0;  // the trigger word; its low 16 bits are the event value
    friend bool operator==(const TriggerCrossing&, const TriggerCrossing&) = default;
};
// Whether the current sequence has a trigger in (time of previous, time of
// current], previous being a copy of the state from before the advance.
TriggerCrossing anim_trigger_crossed(const MobyAnimState& previous, const MobyAnimState& current,
                                     const MobyBindPose& cls);

// What the engine asks an animation instance to play.
struct MobyAnimRequest {
    uint8_t speed_set = 0;  // non-zero: `speed` replaces the instance's speed
    Ps2Float speed;
    uint8_t mode = 0;         // 1: start with a blend; else place the state on the start frame
    uint8_t blend_ticks = 0;  // for mode 1
    uint8_t flags = 0;        // 0x40: the instance is held
    uint8_t advance_once = 0;  // 1: advance the new instance by one tick
    uint8_t when = 255;       // 0: apply before that advance, 1: after it, 255: no request
    uint8_t sequence = 0;
    uint8_t start_frame = 0;
};

struct MobyAnimInstance {
    MobyAnimState state;
    std::optional<MobyFrame> snapshot;
};

bool apply_anim_request(const MobyAnimRequest& request, MobyAnimState& state, const MobyBindPose& cls,
                        std::optional<MobyFrame>* snapshot_slot);
MobyAnimInstance new_anim_instance(const MobyAnimRequest& request, const MobyBindPose& cls);

}  // namespace qz::formats
