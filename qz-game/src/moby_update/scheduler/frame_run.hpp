// The per-frame moby run. Once per game tick the engine's moby frame hook
// builds a services context and calls moby_frame_run, which in this order:
//
//    1. applies the frame requests of the previous tick (hero poses, the
//       rail-bot actors, talk markers, snapshot flags);
//    2. drains the deferred unit calls;
//    3. sets the game state's run frame to frame + 1;
//    4. runs the scene actor step;
//    5. runs the particle system's collision requests and submits its damage
//       requests as attacks of the hero moby (dropped without one);
//    6. drains the moby command queue;
//    7. builds the update order;
//    8. publishes the flag-0x1000 list;
//    9. grows the blend-snapshot list to the slot count;
//   10. runs every moby of the order through its update step;
//   11. runs the particles' per-frame moby step;
//   12. publishes the nearest candidate;
//   13. keeps the update order in the run holder and returns its length.
//
// The update order comes from 224 priority buckets and 112 group marks: a
// moby in a group that is not dormant marks its group active instead of
// being ordered itself, and every member of an active group is then ordered
// (no activity test for members); a moby met twice runs twice.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"

namespace qz::game {

struct FrameRequest;
struct MobyArray;
struct MobyGroupTable;
struct MobyRecord;
struct ServicesContext;

struct UpdateOrder {
    std::vector<uint64_t> order;    // the slots to update, in update order
    std::vector<uint64_t> flagged;  // the ordered slots with flag 0x1000, in the order met
};

// Whether the view position lies within the moby's activation distance d,
// in console arithmetic: ((d^2 - dx^2) - dy^2) - dz^2 with a clear sign bit
// (so exactly d away is active); always with the always-active byte or d 255.
bool moby_is_active(const MobyRecord& moby, const Ps2Vec& view);

// The update order of the slots before the first free one (state 255).
UpdateOrder moby_update_order(const MobyArray& table, const Ps2Vec& view, const MobyGroupTable& groups);

// One moby's update: the animation advance (unless flag 0x0040), the update
// routine through its update code (the unported-routine hook for code 255),
// then, unless flag 0x0004, the bounds and the grid cells. A dormant slot
// does nothing.
void moby_update_step(ServicesContext& ctx, uint64_t slot);

// The animation advanced by one frame: a sound trigger crossed plays its
// sound, otherwise the looping sound is kept alive (restarted on one frame
// in four, by frame XOR slot). Nothing without class data.
void moby_anim_advance(ServicesContext& ctx, uint64_t slot);
void moby_loop_sound(ServicesContext& ctx, uint64_t slot);

// The talk roles of a talk request: the listener's scene state 1, the
// talker's 5 with its talk time (scaled frames) in its private word at 456.
void talk_markers_apply(ServicesContext& ctx, const FrameRequest& request);

// Publishes the frame's nearest candidate (when the hero's candidate switch is on).
void nearest_candidate_publish(ServicesContext& ctx);

// Step 1: the frame requests, taken whole.
void frame_requests_drain(ServicesContext& ctx);

uint64_t moby_frame_run(MobyRunHolder& holder, ServicesContext& ctx);

}  // namespace qz::game
