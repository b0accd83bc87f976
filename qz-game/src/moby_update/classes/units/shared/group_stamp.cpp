/*
 * Compares one four-byte word of the shared marker buffer with the caller's stamp and overwrites
 * it when they differ, so only the first of several equal stamps in a row answers false.
 */
#include "qz-game/src/moby_update/classes/units/shared/group_stamp.hpp"

#include <cstring>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

bool group_stamped_this_tick(GameState& game, int32_t offset, uint32_t stamp) {
    std::vector<uint8_t>& buffer = game.marker_buffer;
    // The offset is widened to 64 bits first, so adding 4 cannot overflow.
    if (offset < 0 || static_cast<uint64_t>(offset) + 4 > buffer.size()) return false;
    uint8_t* at = buffer.data() + offset;
    uint32_t word = 0;
    std::memcpy(&word, at, 4);
    if (word == stamp) return true;
    std::memcpy(at, &stamp, 4);
    return false;
}

}  // namespace qz::game
