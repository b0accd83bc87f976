/*
 * Turns a word of one moby's private block into a slot index checked against the table.
 */
#include "qz-game/src/moby_runtime/pvar_link.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

PvarMobyLink pvar_moby_link(const MobyArray& table, uint64_t moby, uint64_t offset) {
    // A stored 0xFFFFFFFF reads as -1 and so names no moby.
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(table, moby, offset));
    return {index >= 0 && static_cast<uint64_t>(index) < table.size(), index};
}

}  // namespace qz::game
