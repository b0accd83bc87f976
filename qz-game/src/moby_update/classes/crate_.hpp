// Bolt drops: what a broken crate, a dead enemy or a reward throws out. The
// amount is drawn, doubled and scaled by the collection rate, split into
// pieces of 50, 20, 5 and 1 and each piece thrown on a random arc as a
// flying bolt (bolt.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// Drop flags.
namespace bolt_drop {
inline constexpr int32_t kFlyToHero = 0x2;       // each piece starts flying to the hero at once
inline constexpr int32_t kHeaderVelocity = 0x4;  // add the dropper's target-header velocity
inline constexpr int32_t kThreePieces = 0x8;     // never more than three pieces
inline constexpr int32_t kBentFlight = 0x10;     // with 0x2: a random yaw of up to 30 degrees
inline constexpr int32_t kUncounted = 0x20;      // group flag untouched, never counted
}  // namespace bolt_drop

// The pieces of a drop: how many 50s, 20s, 5s and 1s.
struct BoltPieces {
    int32_t fifties = 0, twenties = 0, fives = 0, ones = 0;
    int32_t total() const;
    int32_t count() const;
    friend bool operator==(const BoltPieces&, const BoltPieces&) = default;
};

// The split of an amount into pieces (no three-piece limit).
BoltPieces bolt_pieces_split(int32_t amount);
// The three pieces of the three-piece mode for an amount.
BoltPieces bolt_pieces_three(int32_t amount);

// The amount after the draw: doubling and the collection-rate rule. `single`
// is set when the rate asks for one 1-bolt piece instead.
struct BoltDropAmount {
    int32_t amount = 0;
    bool single = false;
    bool counted = false;
};
BoltDropAmount bolt_drop_amount(ServicesContext& ctx, int32_t min, int32_t max, int32_t flags);

// Throws a drop from the moby at `slot`; a path index below 0 means no path.
void drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max, int32_t flags, int32_t path);

// Bends a thrown piece's arc so that it comes down 0.25 short of where the
// arc from `source` crosses the path: the x and y of the velocity are
// replaced. Nothing for a path index outside the game state's paths.
void aim_bolt_at_path(ServicesContext& ctx, int32_t path, Ps2Vec& velocity, const Ps2Vec& source,
                      const Ps2Vec& spawn_point, Ps2Float spawn_height);

// One bolt piece of `value` spawned flying from `point` with `velocity`;
// with no free slot the value goes straight to the bolt count (false).
bool spawn_bolt(ServicesContext& ctx, uint64_t dropper, const Ps2Vec& point, const Ps2Vec& velocity, int32_t flags,
                int32_t value, bool counted);

}  // namespace qz::game
