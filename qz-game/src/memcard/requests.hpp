// What the memory-card task writes and reads back: the running level's
// progress folded into the game state, the bytes of an automatic (in-place)
// save or of a whole save, the requests that write them, and the slot
// summaries the saves pages show.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game::memcard {

inline constexpr size_t kPersistentEntries = 121;

struct PersistentEntry {
    int32_t index = 0;  // from the level's first entry
    uint64_t value = 0;
    int32_t extra = 0;
};

// The level being played, as the engine's save queue hands it over.
struct SaveProgress {
    std::vector<PersistentEntry> entries;
    // For each level, the position of its first entry in the table.
    std::vector<int32_t> level_offsets;
    ConsoleClock save_time{};
    uint8_t has_map_bits = 1;
    std::array<uint8_t, 2048> map_bits{};
};

void commit_level_progress(StartState& game, const SaveProgress& progress);
// The automatic save: 1 when it is queued (or there is nothing to save into).
uint8_t memcard_Save(MemcardState& state, StartState& game, uint8_t forced, int32_t target_level,
                     const SaveProgress& progress);
// The save page's whole save into `slot`.
void memcard_prepare_whole_save(MemcardState& state, StartState& game, int32_t slot, const SaveProgress& progress);
// One section of the game state: kind 0 section 0, kind 1 level section `level`.
formats::SaveSection build_section_chunks(const StartState& game, uint32_t kind, uint32_t level);
// The error count of applying one section's bytes (1 when they do not parse).
int32_t load_save_section(StartState& game, uint32_t kind, uint32_t index, std::span<const uint8_t> bytes);
SlotSummary parse_slot_summary(std::span<const uint8_t> section0);

// A persistent entry's value and extra in the game state (the first two
// words of its record are the value, the third the extra).
uint64_t persistent_value(const StartState& game, size_t position);
int32_t persistent_extra(const StartState& game, size_t position);

}  // namespace qz::game::memcard
