/*
 * Merges the game state's destroyed ids and slot values into the saved level records. It writes
 * only where a value differs, so the result tells the caller whether the record really changed.
 */
#include "qz-engine/src/gameplay/progress_bits.hpp"

#include <array>
#include <bit>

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
        // Id 13 is bit 5 (mask 0x20) of byte 1, and id 2047 is the top bit of byte 255. Bits are
        // only set here, never cleared.
        const auto bit = static_cast<uint8_t>(1u << (id % 8));
        if ((byte & bit) != 0) continue;
        byte = static_cast<uint8_t>(byte | bit);
        changed = true;
    }
    if (level >= state.levels.size()) return changed;
    game::LevelProgress& record = state.levels[level];
    const auto take = [&changed](int16_t& into, int16_t value) {
        if (into == value) return;
        into = value;
        changed = true;
    };
    for (uint64_t slot = 0; slot < record.short_pairs.size(); ++slot) {
        std::array<int16_t, 2>& pair = record.short_pairs[slot];
        // The slot value is unsigned and the record signed; the cast keeps the 16 bits, so 0xFFFF
        // is stored as -1.
        if (const uint16_t first = at(game.level_seed.group_slots, slot); first != 0)
            take(pair[0], std::bit_cast<int16_t>(first));
        const auto it = game.destroyed_by_level.find({static_cast<int32_t>(level), slot});
        if (it != game.destroyed_by_level.end()) take(pair[1], it->second);
    }
    return changed;
}

}  // namespace qz::engine::gameplay
