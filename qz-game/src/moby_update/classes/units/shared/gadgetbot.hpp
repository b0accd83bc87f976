// The gadgetbot (class 857, levels 6 and 10): sealed in its bubble until the
// bubble bursts, then at the hero's command it follows him, waits, works on
// the targets it is handed or walks to a dock or a pad and merges into the
// pad; a hit knocks it away and, landed, it is put back home to wait.
//
// Plain single precision in the order written; the generator and its
// angles, the frame scaling and the docking angle are the console's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qz::game {

struct ServicesContext;

// The states of the bot's state byte.
namespace gadgetbot_state {
inline constexpr uint8_t kSetup = 0, kSealed = 1, kWander = 2, kFollow = 3, kWait = 4, kWork = 5, kGoTo = 7,
                         kMerge = 8, kKnocked = 9;
}

// "U224 857" and "U351 857": one tick of the bot.
void ririz_gadgetbot_update(ServicesContext& ctx, uint64_t row);

// The trace lines of a merge and of a landing, each ending in a newline.
std::string gadgetbot_merge_line(uint64_t frame, uint64_t bot, uint64_t pad, uint32_t count_left);
std::string gadgetbot_landing_line(uint64_t frame, uint64_t bot, const std::array<float, 3>& point);

}  // namespace qz::game
