// The water managers: the level objects of update kind 76 that build and
// rebuild the level's water bodies, move their water levels, switch them on
// and off by view and by the level's own console variables, start drips and
// step the ripple simulation once a tick. The table parameter of the update
// code picks the kind (the row of `water_manager_kinds()`).
//
// The console variables of the level's water routines are kept as a map from
// console address to word in the game state's water record: a read takes the
// override written there, else the default the water world read from the
// level's program, else 0.
//
// Console arithmetic, except where a step says native (plain single
// precision).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyRecord;
struct ServicesContext;
struct WaterState;
struct WaterWorld;

// The surface tags that rebuilt and added bodies get.
namespace water_tag {
inline constexpr uint16_t kRebuilt = 16412;
inline constexpr uint16_t kPools = 16448;
inline constexpr uint16_t kSwinging = 16480;
inline constexpr uint16_t kAdded = 17436;
}  // namespace water_tag

// Puts the level's water description into the water record: the world, the
// body sources of its manager kind (the first kind that has any) and its look.
void water_record_install(WaterState& water, std::shared_ptr<const WaterWorld> world);
// The look values 1 to 4 that a build of the bodies sets: 0, 32768, 255, 48.
std::array<Ps2Float, 4> water_look_rebuilt_values();

// Update kind 76: nothing without a level water world or for a kind above 6.
void water_manager_update(ServicesContext& ctx, uint64_t slot, uint8_t kind);

uint32_t water_global_read(const WaterState& water, uint64_t kind, uint32_t address);
void water_global_write(WaterState& water, uint32_t address, uint32_t value);
// 0xFFFF for a kind without a mask table; else the override at the entry's
// address (its low half), else the world's mask (0 past its end), else 0.
uint16_t water_mask_read(const WaterState& water, uint64_t kind, uint64_t body);

// The body writes: the container's body when it has that index, else the
// body source of that index, else nowhere. A base height also sets the
// unflushed copy (word 14) of a container body.
void water_body_write_mask(WaterState& water, int64_t body, uint16_t mask);
void water_body_write_tag(WaterState& water, int64_t body, uint16_t tag);
void water_body_write_base(WaterState& water, int64_t body, Ps2Float height);

// A fresh container from the body sources (masks cleared on request); false
// when the world has no data for the kind or no ripple parameters.
bool water_bodies_rebuild(WaterState& water, uint64_t kind, bool clear_masks, uint16_t tag);
// The manager takes the next body number from the counter global, stores it
// at `offset` in its private variables and places that body under itself;
// body 0 rebuilds the container first.
void water_body_add(ServicesContext& ctx, uint64_t slot, uint64_t kind, uint32_t counter, uint64_t offset,
                    const std::array<uint32_t, 2>& extra);
// Body b's eight neighbours from the tiles' positions (16 apart, 0.1 slack).
void water_bodies_link(WaterState& water, int64_t body);
// One generator step; one in `divisor` starts a drip of `impulse` on the body.
void water_random_drip(uint32_t& seed, WaterState& water, int64_t body, int32_t divisor, Ps2Float impulse);

// The manager's water level carried to its group: kind 1's rule (members of
// class 831, offset by their lower levels), and every member alike with its
// body index at `offset`.
void water_group_level(ServicesContext& ctx, uint64_t slot);
void water_group_level_at(ServicesContext& ctx, uint64_t slot, uint64_t offset);

// Whether a manager's bounding sphere is out of view (always, without a view
// record): far 48, or 64 for kinds 4 and 5.
bool water_manager_out_of_view(const ServicesContext& ctx, const MobyRecord& moby, uint64_t kind);

// The kinds of the level-specific modules (in water_manager_kinds.cpp).
void water_flood_update(ServicesContext& ctx, uint64_t slot);      // 1
void water_pools_update(ServicesContext& ctx, uint64_t slot);      // 3
void water_tide_update(ServicesContext& ctx, uint64_t slot);       // 4
void water_rising_update(ServicesContext& ctx, uint64_t slot);     // 5
void water_swinging_update(ServicesContext& ctx, uint64_t slot);   // 6

// Shared by the kinds: the owner of body 0 ticks the simulation and queues
// the water's deferred call; kinds 1, 3 and 6 then let their select global
// hand one body the value global's mask.
void water_manager_tick_owner(ServicesContext& ctx, uint64_t slot, int64_t body);
void water_mask_override(ServicesContext& ctx, uint64_t kind, int64_t body);

}  // namespace qz::game
