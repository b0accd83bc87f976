// Helpers of the floor switches and of the platforms the hero rides: the
// press of a switch with its bookkeeping, sound and path timing, the ride
// timer, and the private copy of the shared level record that a change of
// path timing makes when others still hold the record.
#pragma once

#include <cstdint>
#include <memory>

namespace qz::game {

struct ServicesContext;
struct SharedLevelRecord;

// A switch in state 1 (its private block at least 8 bytes: the path index
// i32 at 0, the time f32 at 4) is pressed: its spawn id enters the respawn
// map (committed as a destroyed moby's would be), its scene state becomes 1,
// its state 2 and its colour override green; its sound starts and its path's
// timing moves. Any other switch is left alone.
void floor_switch_press(ServicesContext& ctx, uint64_t slot);

// While the hero stands on the moby, the timer (an i32 of the private block
// at `offset`) is kept at least at `frames` scaled, and the moby's sound
// starts when the hero lands on it with the timer at 0. The timer.
int32_t moby_ridden_timer(ServicesContext& ctx, uint64_t slot, uint64_t offset, int32_t frames);

// A copy of the record, every list and path copied, with no other owner.
std::shared_ptr<SharedLevelRecord> shared_level_record_clone(const SharedLevelRecord& record);

}  // namespace qz::game
