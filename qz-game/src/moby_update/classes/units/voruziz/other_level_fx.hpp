// Effect hooks drawn for units of other levels, kept with the level-14
// units: the thin beams between the linked force-field emitters of level 16
// ("U503 552"), the two-layer fading beam of the level-5 searchlight
// ("U180 823") and the contrails of the ship fighters of level 11 and 17
// ("U389 1319 trails"). Each reads only the moby table and the game state
// the effect drawing passes, and gives at most one batch: effect texture
// 19, mode 1, the mode's own pair. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

inline constexpr uint64_t kOtherLevelFxTexture = 19;
inline constexpr uint32_t kFieldBeamColour = 0x60D02020u;  // (32, 32, 208, 96)
// The fighters' contrail colours, the newest end and the fading one.
inline constexpr uint32_t kFighterTrailNear = 0x8C28AA28u;  // (40, 170, 40, 140)
inline constexpr uint32_t kFighterTrailFar = 0x00144646u;   // (70, 70, 20, 0)
// A fighter's rings hold 16 points: a longer count is drawn as 16.
inline constexpr int32_t kFighterTrailSlots = 16;

// Four beams between each linked pair of class-552 members of the moby's
// group, one pair once whichever member comes first: at heights 0.25 +
// 0.666 k above the first, 0.1 thick, following the partner's height. None
// for a row past the table or a missing group; an empty group gives no
// quads.
FxBatch vazida_beams_fx_hook(const MobyArray& table, const GameState& game, uint64_t row);

// The searchlight's beam from the frame the unit published for its row
// (rows R0, R1, R2 and the origin): ten outer quads 100 long widening from
// 0.8 to 8.8 either side along R0, each followed by an inner one 120 long
// widening from 0.4 to 6.4, both fading from (112, 112, 128, 64) to (64, 64,
// 128, 0) along R2. None for a row past the table or without a frame.
FxBatch rorive_beam_fx_hook(const MobyArray& table, const GameState& game, uint64_t row);

// The two contrails of each visible fighter of the moby's group and class:
// one quad per kept segment and ring, newest first, 0.5 high, green fading
// to clear over 16 segments with the long trails (else 5). None for a row
// past the table, a class other than 1319 and 1843, a block shorter than
// the fighter's own 720 bytes, or a group (a signed byte) that is negative
// or missing.
FxBatch ship_fighter_trails_fx_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
