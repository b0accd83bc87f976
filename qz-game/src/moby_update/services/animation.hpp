// The animation services of class code: starting, jumping and querying a
// moby's animation through the class's animation data, keeping the game
// state's blend-snapshot list long enough and the moby's looping-sound and
// trigger-count bytes in step with the sequence now playing. The queries turn
// the animation state into a frame position so that ported class code can
// time its actions to the console's animation frames.
#pragma once

#include <cstdint>

#include "qz-formats/src/moby/joints.hpp"

namespace qz::game {

struct ServicesContext;

// Option bit of moby_play_anim_sync: a pose snapshot is taken whatever the phase.
inline constexpr uint32_t kAnimForceSnapshot = 4;

// Starts the sequence with a blend of `blend_frames` ticks: false, with
// nothing changed, when the class has no data or the sequence is past the
// list or empty. The moby's looping-sound byte follows the new sequence.
bool moby_play_anim(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame, int32_t blend_frames);
bool moby_play_anim_sync(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame,
                         int32_t blend_frames, uint32_t options);
// No call and no change while the sequence is already the moby's next one.
bool moby_play_anim_if_new(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame,
                           int32_t blend_frames);
// From frame 0, blending over n frames scaled by the frame-time factor.
bool play_anim_scaled(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t n);

// Jumps to a frame without blending: the frame is limited to the last one of
// the sequence (signed comparison) and taken as a byte, so a negative frame
// lies past the frame list and changes nothing. Phase and speed stay.
void moby_set_anim_frame(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t frame);

// A frame's time in sixteenths of a frame.
int16_t anim_frame_time(const formats::MobyFrame& frame);

// The current frame position in frames (host single precision).
float anim_frame_of(const formats::MobyBindPose& cls, const formats::MobyAnimState& state);
// The same with the moby's class data; 0.0 when the class has none.
float moby_anim_frame(const ServicesContext& ctx, uint64_t slot);
// Whether frame x was crossed by the last step: both the distance past x and
// the last step are cut to 1/10000 (truncated), so a frame exactly on a step
// boundary counts once.
bool anim_frame_reached(const ServicesContext& ctx, uint64_t slot, float x);

}  // namespace qz::game
