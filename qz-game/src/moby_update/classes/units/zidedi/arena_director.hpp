// The boss arena director of level 13 ("U440 1353", class 1353): an
// invisible controller that plays the story around the boss-ship fight. It
// requests the opening cut-scene, waits for the hero to walk into the arena
// volume (showing the boss and putting the hero into the combat ship at the
// arrival marker), waits for the boss to be destroyed, plays the departure
// (the cinematic of planet 14, the hero's ship made the controlled one) and
// waits for the combat ship's end. Its progress is kept in the per-level
// bytes 100 (opening played), 101 (arena entered) and 102 (boss destroyed),
// so that a restarted level skips what was played. States 2, 5, 8, 9 and 10
// hold while a cut-scene runs (the pending-flow mode is 2); every state
// advances at most once a tick.
//
// Block (grown to 36 bytes; signed words, -1 or any row outside the moby
// array or cuboid outside the level's none): 0 the arena volume (a level
// cuboid; -1 skips the arena phase), 8 the arrival marker (a level cuboid:
// its centre and rotation angles), 12 the blocker, 16 the escort (the combat
// ship), 20 the boss (class 388), 32 the hero's ship.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace zidedi_arena_director_pvar {
inline constexpr uint64_t kArena = 0;
inline constexpr uint64_t kMarker = 8;
inline constexpr uint64_t kBlocker = 12;
inline constexpr uint64_t kEscort = 16;
inline constexpr uint64_t kBoss = 20;
inline constexpr uint64_t kShip = 32;
inline constexpr uint64_t kBlock = 36;
}  // namespace zidedi_arena_director_pvar

inline constexpr uint16_t kZidediArenaDirectorClass = 1353;
inline constexpr uint16_t kZidediArenaBossClass = 388;
// The per-level bytes of the director's progress.
inline constexpr uint64_t kZidediOpeningByte = 100, kZidediArenaByte = 101, kZidediBossByte = 102;

// The row held in the director's private word `word` (at 4 x word) when it
// names a moby of the array (0 or more and below the count); none else.
std::optional<uint64_t> arena_director_moby_at(const MobyArray& table, uint64_t row, uint64_t word);

// "U440 1353".
void arena_director_update(ServicesContext& ctx, uint64_t row);

// Makes moby m the ship the player controls: the ship-boarding byte set,
// a moby controlled before put out of the update and the grid, the level's
// ship placement set on level 13, the ship number (class id - 531) and the
// ship's three words (its private words 0, 4 and 8; -1 for each the block
// is too short to hold) taken, m controlled, updated and kept in the grid as
// its class's template says, and m's sequence 1 at frame 0.
void make_controlled_ship(ServicesContext& ctx, uint64_t m);

}  // namespace qz::game
