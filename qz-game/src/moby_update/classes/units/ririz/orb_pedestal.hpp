// "U215 1038" and "U215 orb": the orb pedestal of level 6 and its orb. A
// pedestal placed by the level spawns one orb above itself, shows a pulsing
// four-sprite glow and a light sparkle while the orb exists, and hands every
// hit it takes on to the orb. The orb spins, keeps a looping sound playing
// and, when hit, bursts into forty particles and is removed. A pedestal
// whose orb is gone marks its spawn id destroyed for the level, so it stays
// empty on later visits; it clears that mark whenever it spawns a new orb.
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kOrbPedestalClass = 1038;
inline constexpr uint16_t kOrbClass = 1040;

namespace orb_pedestal_pvar {
inline constexpr uint64_t kPulse = 0x00;  // the four-lane pulse record (64 bytes)
inline constexpr uint64_t kOrb = 0x40;    // u32: the spawned orb's row
inline constexpr uint64_t kBlock = 68;    // the least block the pedestal runs with
}  // namespace orb_pedestal_pvar

namespace orb_pvar {
inline constexpr uint64_t kTargetOffset = 0x00;  // u32: 32, where the aim-target header sits
inline constexpr uint64_t kTarget = 0x20;        // the aim-target header
inline constexpr uint64_t kVoice = 0x60;         // i32: the looping sound's voice; -1: none
inline constexpr uint64_t kBlock = 100;          // the least block the orb runs with
}  // namespace orb_pvar

namespace orb_pedestal_state {
inline constexpr uint8_t kSetUp = 0, kHolding = 1, kEmpty = 2;
}

// The update entries, once a tick for each pedestal and each orb.
void orb_pedestal_update(ServicesContext& ctx, uint64_t row);
void orb_update(ServicesContext& ctx, uint64_t row);
// Whether the pedestal's orb was used up: its spawn id (not negative) is
// marked destroyed on the current level.
bool orb_pedestal_collected(const MobyArray& table, const GameState& game, uint64_t row);
// Every fourth frame while the pedestal's shadow flag is set, one light
// particle rising from below or falling from above the orb, by turns.
void orb_pedestal_sparkle(ServicesContext& ctx, uint64_t row);
// Forty particles flung from the orb, blue-white or pale yellow at random.
void orb_burst(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
