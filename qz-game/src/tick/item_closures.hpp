// The bodies that item handlers and the follow camera hand to
// run_with_services: the Dora Dezeri's held enemies (slot refresh, grid
// release, held count, the held matrix and the launch of a held creature),
// the Dodovovi's effect request and the camera's query filter. The creature
// side of a held enemy is its capture record (capture_record.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct GameState;

// What held_slots_refresh hands back: the status bytes and word as they were
// before it cleared them, the held count (low half) and incoming count (high
// half) as one word, and the number of slots visited (5, or 10 with the extra
// slots).
struct HeldRefreshOutput {
    uint8_t status_a = 0;
    uint8_t status_b = 0;
    uint8_t status_c = 0;
    uint32_t status_word = 0;
    uint64_t counts = 0;
    uint32_t visited = 0;
    friend bool operator==(const HeldRefreshOutput&, const HeldRefreshOutput&) = default;
};

// Takes the orientation block and the owner, clears the status, recounts:
// a slot whose creature is a usable capture creature stays when its record is
// stored (4) or drawn in (3) with a slot link; every other occupied slot is
// emptied.
HeldRefreshOutput held_slots_refresh(ServicesContext& ctx, const std::array<uint8_t, 64>& orientation,
                                     uint64_t owner);

// Every occupied slot's moby leaves the grid upkeep: kept-in-grid 0, flag
// 0x1000 cleared. Slots past the table are skipped.
void held_slots_release_grid(ServicesContext& ctx);

void held_count_set(GameState& game, uint32_t value);

// Appends the coin effect call (kind 10, the value as argument) to the
// deferred block's second queue; false, and nothing queued, when it already
// holds 64 calls.
bool dodovovi_effect_request(GameState& game, uint64_t value);

// A query result of status 2 (nothing) passes; any other result for an object
// in the exclusion set becomes status 0.
uint32_t camera_query_filter(uint32_t status, uint64_t object, const std::set<uint64_t>& excluded);

// With the orientation block's enable byte set, matrix rows 0..2 become the
// rows of the Euler rotation times the block's axes (host products); then
// flag 0x4 is set and bounds and grid cell are refreshed with flag 0x100 held
// during the refresh.
void moby_set_held_matrix(ServicesContext& ctx, uint64_t row, const formats::Ps2Vec& euler);

// The launch vector fourth value that selects the rolling launch.
inline constexpr uint32_t kRollingLaunchMark = 0x3f9e0610;  // 1.23456

// Launches a held creature along v: 0 when it is no usable capture creature
// or its record is exempt (8), else 2. target_row is used only when
// has_target is set.
uint32_t creature_rig_launch(ServicesContext& ctx, uint64_t row, formats::Ps2Float height, const formats::Ps2Vec& v,
                             bool has_target, uint64_t target_row);
// The same followed by the capture bookkeeping of the result and, for a
// rolling launch of a profile with a fire event, that event.
uint32_t creature_rig_launch_full(ServicesContext& ctx, uint64_t row, formats::Ps2Float height,
                                  const formats::Ps2Vec& v, bool has_target, uint64_t target_row);

}  // namespace qz::game
