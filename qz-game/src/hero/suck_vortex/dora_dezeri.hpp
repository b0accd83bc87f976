// The Dora Dezeri (item 9): while the fire button is held a vortex trails
// from the muzzle, pulls creatures into up to five slots (ten for the gold
// weapon), sweeps pickups in and knocks small things about; the captured
// creatures are then fired one at a time. The handler runs in the hero
// step; everything that touches mobys runs inside the moby services. The
// slots live in the game state's held-enemy block so the creatures' own
// routines can read them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/suck_vortex/vortex.hpp"

namespace qz::game {

inline constexpr uint32_t kDoraDezeriItem = 9;

// The pickup classes the vortex sweeps in, in the order they are searched.
inline constexpr std::array<uint16_t, 8> kVortexPickupClasses{226, 204, 222, 1006, 214, 225, 213, 223};

// The item's handler.
void suck_cannon_update(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                        uint32_t& seed);

// Whether the hero's phase lets him suck: 0, 1, 5 or 12, or 2 or 4 outside
// state 60.
bool suck_phase_ok(const HeroRecord& hero);

// One step of a creature's pull toward the origin on its capture record:
// 0 without a record or for an exempt one, 1 while it is being pulled, 2
// once it is drawn in, 3 once it is stored.
uint32_t creature_suck_step(ServicesContext& ctx, uint64_t row, const VortexVec& origin);

// The pull with the capture profile's state rules.
uint32_t suck_pull(ServicesContext& ctx, uint64_t row, const VortexVec& origin);

// The pull, and a creature that comes in takes the first free slot: the
// result and the squared distance.
std::pair<uint32_t, float> suck_capture(ServicesContext& ctx, uint64_t row, const VortexVec& origin);

// A pickup collected or a small thing hit inside one of the lit spine
// spheres, once in ten draws on average: 1 when something happened.
uint8_t vortex_sweep_moby(ServicesContext& ctx, uint64_t row, const SuckVortex& vortex);

struct SuckCapture {
    std::vector<uint64_t> pulled;
    int32_t swept = 0;
};
// Every candidate in order: creatures in reach and in sight are pulled, the
// others released; what has no capture profile is offered to the sweep.
SuckCapture suck_capture_candidates(ServicesContext& ctx, std::span<const uint64_t> candidates,
                                    const VortexVec& origin, float yaw, float pitch, const SuckVortex& vortex);

}  // namespace qz::game
