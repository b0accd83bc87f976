// The engine's game commands, applied once per moby frame run, and the
// racer positions of a race record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// Takes the game state's command list (commands queued while it runs wait
// for the next run) and applies it in order up to a kind 255:
//   0 group signal, 1 update range, 2 glow colour (flag 0x10), 3 start a
//   sequence, 4 a class sound, 5 raise a story flag, 6 a race result,
//   7 a race count, 8 item statistics, 9 the ride events 12 and 13, 10 the
//   race timer's event 14, 11 a named text event, 12 a help message.
// A moby index past the table is ignored, as is an item above 35; a racer
// slot above 1 stops the program with the bounds message.
void game_commands_apply(ServicesContext& ctx);

struct RacerPosition {
    uint32_t present = 0;  // 1: the racer's moby was found
    Ps2Vec position{};
    friend bool operator==(const RacerPosition&, const RacerPosition&) = default;
};

// Racers first..last-1 of a race record's 24 words (racer i at word i + 11):
// a moby in the table gives its position, any other index the previous
// entry's position (zero before the first found one).
std::vector<RacerPosition> racer_positions(const std::array<int32_t, 24>& racers, const MobyArray& table,
                                           uint64_t first, uint64_t last);

}  // namespace qz::game
