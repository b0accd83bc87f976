// Bolt drops: what a broken crate, a dead enemy or a reward throws out. The
// amount is drawn, doubled and scaled by the collection rate, split into
// pieces of 50, 20, 5 and 1 and each piece thrown on a random arc as a
// flying bolt (bolt.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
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

// ---- Crates -----------------------------------------------------------------------
//
// Crates (classes 500, 501, 502, 505, 511) stand on the ground, on each other
// (exactly 1.0 apart) or on moving objects, fall when their support goes,
// break from hits and hand out bolts or ammo pickups; the explosive crate
// (505) burns a fuse, blinks and beeps, then blasts; a respawning crate hides
// and comes back once its spot is out of view.
//
// The private block (grown to 256 bytes before every update):
//    62 top-free bit (u16)    64 velocity       76 riding fall speed (host)
//    96 own frame record     160 above (slot + 1)  164 below (slot + 1)
//   168 cleared word         172 crate flags       176 probe height
//   180 stack pass frame     184 saved colour (8)  192 drop path (-1 none)
//   196 pickup tag (i16)     198 contents (i16)    200 respawns  201 respawn count
//   202 blast step           203 ammo kind         204 stack word
//   208 local position       224 local angles      240 platform (slot + 1)
//   244 height offset (host) 248 threshold (501)   252 frame
namespace crate_flag {
inline constexpr uint32_t kSetUp = 0x1;
inline constexpr uint32_t kFixed = 0x2;
inline constexpr uint32_t kDisturbed = 0x4;
inline constexpr uint32_t kOnObject = 0x8;
inline constexpr uint32_t kWasDisturbed = 0x10;
}  // namespace crate_flag

namespace crate_pvar {
inline constexpr uint64_t kTopFree = 62, kVelocity = 64, kRideFall = 76, kFrameRecord = 96, kAbove = 160,
                          kBelow = 164, kCleared = 168, kFlags = 172, kProbeHeight = 176, kPassFrame = 180,
                          kSavedColour = 184, kDropPath = 192, kPickupTag = 196, kContents = 198, kRespawns = 200,
                          kRespawnCount = 201, kBlastStep = 202, kAmmoKind = 203, kStackWord = 204,
                          kLocalPosition = 208, kLocalAngles = 224, kPlatform = 240, kHeightOffset = 244,
                          kThreshold = 248, kFrame = 252;
inline constexpr uint64_t kBlock = 256;
}  // namespace crate_pvar

inline constexpr uint16_t kHealthCrateClass = 501, kSturdyCrateClass = 502, kExplosiveCrateClass = 505,
                          kRespawnCrateClass = 511;
// Classes 500..540 count as crates for the stack links.
bool is_crate_class(uint16_t class_id);

// The weapon item of an ammo kind 1..11; -1 for any other.
int32_t crate_ammo_item(uint8_t kind);
// The big-piece debris class of a crate class (the small pieces are + 1).
uint16_t crate_debris_class(uint16_t crate_class);
// The big and small pieces for the table's free slots.
struct CratePieceCounts {
    int32_t big = 0, small = 0;
    friend bool operator==(const CratePieceCounts&, const CratePieceCounts&) = default;
};
CratePieceCounts crate_piece_counts(uint32_t free_slots);
// The quarter turn toward the hero: the angle a (hero minus crate) against the
// crate's heading, cut to whole steps of 1.57 and brought into [-pi, pi).
Ps2Float crate_quarter_turn(Ps2Float a, Ps2Float heading);

// The kind-1 update.
void crate_update(ServicesContext& ctx, uint64_t slot);
// First-time set-up of one crate; false when a class-501 crate is removed.
bool crate_setup(ServicesContext& ctx, uint64_t slot);
// Makes a moby visible and running with the in-grid byte.
void moby_activate(MobyArray& table, uint64_t slot, uint8_t in_grid);

// Hands out the crate's contents and records its destruction.
void crate_release(ServicesContext& ctx, uint64_t slot);
// How many ammo pickups (1 or 2) of which weapon item.
int32_t choose_crate_ammo(ServicesContext& ctx, bool check_history, uint64_t slot, int32_t& item);
// Smoke, debris and (explosive) fire; leaves the crate broken in state 3.
void crate_break_fx(ServicesContext& ctx, uint64_t slot, bool explosive);
void crate_save_colour(MobyArray& table, uint64_t slot);
void crate_restore_colour(MobyArray& table, uint64_t slot);

}  // namespace qz::game
