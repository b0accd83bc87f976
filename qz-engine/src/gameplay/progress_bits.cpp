#include "qz-engine/src/gameplay/progress_bits.hpp"

#include "core/src/checked.hpp"

namespace qz::engine::gameplay {

namespace {

constexpr int32_t kLevelBits = 2048;

}  // namespace

bool save_progress_bits(const game::GameState& game, uint32_t level, game::StartState& state) {
    bool changed = false;
    for (const auto& [owner, id] : game.destroyed_ids) {
        if (owner < 0 || static_cast<size_t>(owner) >= state.levels.size() || id < 0 || id >= kLevelBits) continue;
        uint8_t& byte = at(state.levels[static_cast<size_t>(owner)].killed_bits, static_cast<size_t>(id / 8));
        const auto bit = static_cast<uint8_t>(1u << (id % 8));
        if ((byte & bit) != 0) continue;
        byte = static_cast<uint8_t>(byte | bit);
        changed = true;
    }
    if (level >= state.levels.size()) return changed;
    game::LevelProgress& record = state.levels[level];
    for (uint64_t slot = 0; slot < record.short_pairs.size(); ++slot) {
        const auto it = game.destroyed_by_level.find({static_cast<int32_t>(level), slot});
        if (it == game.destroyed_by_level.end() || record.short_pairs[slot][1] == it->second) continue;
        record.short_pairs[slot][1] = it->second;
        changed = true;
    }
    return changed;
}

}  // namespace qz::engine::gameplay
