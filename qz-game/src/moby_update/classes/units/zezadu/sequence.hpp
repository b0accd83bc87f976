// The swamp level's script controller ("U248 436"): a moby that runs a fixed
// list of level events once per visit. On entry it asks for the level's
// first flow step and marks level byte 40; when the hero walks into its
// first cuboid it marks byte 41, hides two mobys, asks for two more steps,
// places the hero at a level matrix and shows the mobys again (with the
// level's music switch); once the guard moby at +12 is gone and the hero
// walks into the second cuboid it marks byte 42, places him, closes any open
// help message, asks for the cut-scene steps, clears a rectangle of the level
// map, plays the level's cinematic and removes itself. The level bytes make
// a reloaded level skip what was done. Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zezadu_sequence_pvar {
inline constexpr uint64_t kFirstCuboid = 0;    // i32; -1 skips to the second trigger
inline constexpr uint64_t kSecondCuboid = 4;   // i32; -1 ends the script
inline constexpr uint64_t kGoneAfterFirst = 8; // i32 moby removed once the first trigger fired
inline constexpr uint64_t kGuard = 12;         // i32 moby hidden in the first steps; the second trigger waits for it
inline constexpr uint64_t kLastHidden = 16;    // i32 moby hidden while the second trigger waits, removed at the end
inline constexpr uint64_t kAlsoHidden = 20;    // i32 moby hidden in the first steps
inline constexpr uint64_t kFirstPlace = 24;    // i32 level matrix of the hero after the first steps
inline constexpr uint64_t kSecondPlace = 28;   // i32 level matrix of the hero at the second trigger
inline constexpr uint64_t kBlock = 32;
}  // namespace zezadu_sequence_pvar

// The level bytes of its progress.
namespace zezadu_sequence_byte {
inline constexpr uint64_t kEntered = 40, kFirstDone = 41, kSecondDone = 42;
}

// One step of the script (the block is first made 32 bytes long).
void zezadu_sequence_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
