/*
 * Prepares save data for the memory-card task and takes loaded data back. Both save paths first
 * fold the running level's progress into the game state, then serialize sections from it into
 * buffers of the task's state and queue a request, so the task writes a snapshot and not the live
 * game. In the other direction, section bytes are parsed and restored into the game state, or
 * reduced to the few fields of a slot summary.
 */
#include "qz-game/src/memcard/requests.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/memcard/sequences.hpp"

namespace qz::game::memcard {

namespace {

int32_t request_le_i32(std::span<const uint8_t> b, size_t pos) {
    return wrapping_cast<int32_t>(memcard_le_word(b, pos));
}

}  // namespace

uint64_t persistent_value(const StartState& game, size_t position) {
    // Each word is made unsigned before widening, or a negative low word would fill the high half
    // with ones. Words -1 and 1 give 0x1ffffffff.
    const auto& r = at(game.interaction_records, position);
    return uint64_t{wrapping_cast<uint32_t>(r[0])} | uint64_t{wrapping_cast<uint32_t>(r[1])} << 32;
}

int32_t persistent_extra(const StartState& game, size_t position) { return at(game.interaction_records, position)[2]; }

void commit_level_progress(StartState& game, const SaveProgress& progress) {
    game.misc_bytes_4 = progress.save_time;
    // A negative level wraps to a huge number and so fails each bound test below.
    const uint32_t level = wrapping_cast<uint32_t>(game.current_level);
    const size_t offsets = progress.level_offsets.size();
    // The next level's offset marks the end of this level's range, so level + 1 must have an
    // offset too.
    if (level < 19 && level < offsets && level + 1 < offsets && !progress.entries.empty()) {
        const int32_t lo = at(progress.level_offsets, level);
        const int32_t hi = at(progress.level_offsets, level + 1);
        for (const PersistentEntry& e : progress.entries) {
            const uint32_t pos = wrapping_add(wrapping_cast<uint32_t>(lo), wrapping_cast<uint32_t>(e.index));
            // An entry must land inside its own level's range and inside the table's 121 records.
            // With lo 40 and hi 45, index 3 is stored at 43 while index 5 is skipped, and a sum
            // that wraps below zero fails the first test.
            if (pos > 120 || int64_t{pos} < lo || int64_t{pos} >= hi) continue;
            auto& record = at(game.interaction_records, pos);
            record[0] = wrapping_cast<int32_t>(narrow<uint32_t>(e.value & 0xffffffffu));
            record[1] = wrapping_cast<int32_t>(narrow<uint32_t>(e.value >> 32));
            record[2] = e.extra;
        }
    }
    // Map bits are stored even when there are no entries, since this stands outside the range test
    // above.
    if (level < game.levels.size() && progress.has_map_bits != 0) at(game.levels, level).area_3002 = progress.map_bits;
}

formats::SaveSection build_section_chunks(const StartState& game, uint32_t kind, uint32_t level) {
    // The chunks the whole save would write, kept bytes and fill included.
    const formats::SaveFile file = save_file_from_records(save_level_records(game));
    return kind == 0 ? file.global : at(file.levels, level);
}

uint8_t memcard_Save(MemcardState& state, StartState& game, uint8_t forced, int32_t target_level,
                     const SaveProgress& progress) {
    // Progress reaches the game state even when the save is then turned down.
    commit_level_progress(game, progress);
    if (state.autosave_arg == -1 || state.slot < 0) return forced == 0 ? 1 : 0;
    // Once set, bound stays set: after one forced save, later unforced calls pass here until a
    // failed load clears it.
    state.bound = state.bound != 0 || forced != 0 ? 1 : 0;
    if (state.bound == 0) return state.task_request == kRequestSaveInPlace ? 1 : 0;
    if (forced == 0) state.card_flags |= 0x200;
    // States 0 to 2 are the card check and idling. In a later state a sequence may still be using
    // the section buffers, so they are not replaced.
    if (state.task_state < 3 && state.task_request == -1) {
        // The level being left decides which level section is written, so this is taken before
        // current_level changes.
        state.section = game.current_level;
        const int32_t kept_level = game.current_level;
        std::optional<uint32_t> marked;
        if (target_level >= 0) {
            // Section 0 is built as if the target level had been entered. Leaving level 3 for
            // level 5 writes level section 3, with a section 0 that names level 5 and marks it as
            // state 1 if it was 0.
            game.current_level = target_level;
            const auto t = narrow<size_t>(target_level);
            if (t < game.levels.size() && game.levels[t].state == 0) {
                game.levels[t].state = 1;
                marked = narrow<uint32_t>(t);
            }
        }
        // The summary is updated at once, so it matches the queued save without reading the slot
        // again.
        if (state.slot <= 4) {
            SlotSummary& sum = at(state.summaries, narrow<size_t>(state.slot));
            sum.level = game.current_level;
            sum.bolts = game.bolts;
            sum.challenge_count = game.bolt_doubling;
            sum.play_time = game.entry_counter;
            sum.date = game.misc_bytes_4;
        }
        state.section0_bytes = formats::serialize_save_section(build_section_chunks(game, 0, 0));
        state.level_section_bytes.clear();
        if (state.section >= 0 && state.section <= 19)
            state.level_section_bytes =
                formats::serialize_save_section(build_section_chunks(game, 1, narrow<uint32_t>(state.section)));
        // The borrowed level number and mark are undone only after both sections are serialized.
        if (marked) at(game.levels, *marked).state = 0;
        game.current_level = kept_level;
        state.task_request = kRequestSaveInPlace;
        state.task_request_arg = state.autosave_arg;
    }
    // Also 1 when an in-place save was already waiting; 0 when the task is busy or another request
    // is queued.
    return state.task_request == kRequestSaveInPlace ? 1 : 0;
}

void memcard_prepare_whole_save(MemcardState& state, StartState& game, int32_t slot, const SaveProgress& progress) {
    commit_level_progress(game, progress);
    auto file = formats::write_save_file(save_file_from_records(save_level_records(game)), save_section_sizes(game));
    // A game state whose sections cannot make a loadable file is not written
    // over the slot (the bytes would be zeros).
    if (!file.ok()) {
        // Nothing is queued, and slot and bound keep their values.
        state.whole_save_bytes.clear();
        return;
    }
    state.whole_save_bytes = std::move(*file);
    state.bound = 1;
    state.slot = slot;
    state.autosave_arg = 0;
    if (state.task_request == -1) {
        state.task_request = kRequestWholeSave;
        state.task_request_arg = 0;
    }
}

int32_t load_save_section(StartState& game, uint32_t kind, uint32_t index, std::span<const uint8_t> bytes) {
    auto section = formats::read_save_section(formats::Bytes(bytes.data(), bytes.size()));
    if (!section.ok()) return 1;
    return narrow<int32_t>(restore_block(game, kind, index, &*section));
}

SlotSummary parse_slot_summary(std::span<const uint8_t> section0) {
    SlotSummary s;
    const auto parsed = formats::read_save_section(formats::Bytes(section0.data(), section0.size()));
    // A section that doesn't parse or whose checksum fails is only flagged; the fields below are
    // still read from the raw bytes.
    s.damaged = parsed.ok() && parsed->crc_ok ? 0 : 1;
    const size_t n = section0.size();
    // Each field needs its last byte present: a word at 16 needs 20 bytes. Fields past the end of
    // a short section keep their defaults.
    if (n >= 20) s.level = request_le_i32(section0, 16);
    if (n >= 32) s.bolts = request_le_i32(section0, 28);
    if (n >= 44) s.challenge_count = request_le_i32(section0, 40);
    if (n >= 56) s.play_time = request_le_i32(section0, 52);
    if (n >= 72)
        for (size_t i = 0; i < 8; ++i) s.date[i] = section0[64 + i];
    return s;
}

}  // namespace qz::game::memcard
