// Ammunition and item refills lying in the level as pickup mobys: creating a
// pickup for an item id, and moving its refill into the hero's ammo counts
// through the frame's hero snapshot when the hero touches it.
//
// Where the records live: the snapshot's ammo counts and this frame's
// pickup totals are its two 148-byte blocks (37 little-endian i32 by item
// id, `copied_block` and `second_block`); the pickups spawned are the game
// state's third spawn counter; the HUD report (count, message, amount) is
// words 0 to 2 of its pickup block and the frame of the last pickup sound
// the word of its ammo counter. From the inventory view: the ammo count is
// the item's signed value, its maximum the first 16-bit word and the
// default refill the second.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct GameState;

inline constexpr uint32_t kPickupItems = 37;

// The snapshot's ammo count and pickup total of an item (0..36).
int32_t snapshot_ammo(const HeroSnapshot& s, uint32_t item);
void set_snapshot_ammo(HeroSnapshot& s, uint32_t item, int32_t value);
int32_t snapshot_picked_up(const HeroSnapshot& s, uint32_t item);
void set_snapshot_picked_up(HeroSnapshot& s, uint32_t item, int32_t value);

struct PickupReportView {
    uint32_t count = 0;
    uint32_t message = 0;
    uint32_t amount = 0;
    friend bool operator==(const PickupReportView&, const PickupReportView&) = default;
};
PickupReportView pickup_report(const GameState& game);

// The hero's ammo count of an item (0..36) as class code sees it now: this
// frame's valid snapshot's copy, else the inventory view's value.
int32_t hero_ammo_now(const ServicesContext& ctx, uint32_t item);

// The integer as a float cut toward zero: exact below 2^24, larger
// magnitudes keep their top 24 significant bits.
float int_to_float_truncating(int32_t v);

// A pickup of the item's class at the position with the amount (-1: the
// item's default) and the spawner's value: (1, its row), or (0, 0) when the
// item has no pickup class or no slot was free.
std::pair<int32_t, uint64_t> spawn_ammo_pickup(ServicesContext& ctx, const Ps2Vec& position, int32_t item,
                                               int32_t amount, int32_t value);
// The hero takes the refill: 1 when the pickup was collected (or its whole
// amount was left over), 0 when it stays.
int32_t ammo_pickup_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
