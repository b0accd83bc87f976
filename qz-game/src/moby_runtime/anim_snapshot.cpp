/*
 * Returns a copy of a slot's summary, bounds-checked against the summaries vector alone.
 */
#include "qz-game/src/moby_runtime/anim_snapshot.hpp"

namespace qz::game {

std::optional<MobySummary> MobyAnimSnapshot::summary(uint64_t slot) const {
    if (slot >= summaries.size()) return std::nullopt;
    return summaries[slot];
}

}  // namespace qz::game
