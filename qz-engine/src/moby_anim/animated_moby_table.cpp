/*
 * Finds an entry by scanning the table in order and hands it back by value, so the initial state
 * given to an entry that has not started never reaches the table itself.
 */
#include "qz-engine/src/moby_anim/animated_moby_table.hpp"

namespace qz::engine {

std::optional<AnimatedMobyEntry> find_moby_anim_entry(const AnimatedMobyTable* table, uint64_t key) {
    if (table == nullptr) return std::nullopt;
    for (const AnimatedMobyEntry& entry : table->entries) {
        if (entry.presence != 1 || entry.key != key) continue;
        AnimatedMobyEntry copy = entry;
        if (entry.start_mode == kAnimEntryNotStarted) {
            // The flags are the one state field carried over.
            copy.state = AnimatedMobyState{0.0f, 1.0f, 1.0f, entry.default_sequence, entry.default_sequence, 0,
                                           entry.state.flags};
            copy.start_mode = kAnimEntryStarted;
            copy.transform = {};
        }
        return copy;
    }
    return std::nullopt;
}

}  // namespace qz::engine
