/*
 * Moves save data in small steps, one per call, with task_sub naming the next step. A step that
 * issues a card call leaves its answer to be read from last_result by the following step, which is
 * why issuing and checking are separate cases. The slot file is an 8-byte header with two sizes,
 * then section 0, then 20 level sections of equal size. Loads gather all sections before touching
 * the game; saves write bytes prepared beforehand.
 */
#include "qz-game/src/memcard/sequences.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/memcard/requests.hpp"

namespace qz::game::memcard {

namespace {

// Indexed by result + 7, with the last entry for other results: here -7 gives 20, -4 gives 22, -2
// gives 24 and -1 gives 28.
constexpr std::array<int32_t, 7> kLoadOpenCodes = {20, 28, 21, 22, 23, 24, 28};
constexpr std::array<int32_t, 7> kLoadReadCodes = {28, 28, 21, 25, 26, 24, 28};
constexpr std::array<int32_t, 7> kInPlaceOpenCodes = {30, 38, 31, 32, 33, 34, 38};
// Upper limits for the sizes a file's header may claim, checked before that many bytes are read.
constexpr uint32_t kLargestSection0 = 6144;
constexpr uint32_t kLargestLevelSection = 4096;

// A failed load applies nothing and leaves the game unbound, so no
// automatic save can write over the player's file.
void seq_load_fail(MemcardState& s, bool summary, int32_t code) {
    // A failed summary read leaves the bound slot and its automatic saves alone.
    if (!summary) {
        s.load_sections.clear();
        s.bound = 0;
    }
    memcard_task_fail(s, code);
}

void seq_read_count_fail(MemcardState& s, bool summary) {
    const int32_t r = s.last_result;
    // A result of zero or more that isn't the expected count is a short read, which shares code 27
    // with an oversized header. Negative results are card errors and go through the table.
    if (r >= 0) {
        memcard_close(s.card, s.handle);
        seq_load_fail(s, summary, 27);
    } else {
        seq_load_fail(s, summary, memcard_code_by_result(r, kLoadReadCodes));
    }
}

void seq_read(MemcardState& s, uint32_t count) {
    // The next step compares last_result with this, so it must be set with each read.
    s.expected = narrow<int32_t>(count);
    memcard_issued(s, memcard_read(s.card, s.handle, count, s.read_buffer));
}

// Every section read applied at once: section 0, then the levels in order.
void seq_apply_load(MemcardState& s, StartState& game) {
    uint64_t errors = 0;
    for (size_t i = 0; i < s.load_sections.size(); ++i) {
        const uint32_t kind = i == 0 ? 0 : 1;
        // Entry 0 is section 0 and entry i is level i - 1, so entry 20 is level 19.
        const uint32_t index = i == 0 ? 0 : narrow<uint32_t>(std::min<size_t>(i - 1, 19));
        errors += load_save_section(game, kind, index, s.load_sections[i]);
    }
    // A count other than zero makes the task refuse later in-place and whole saves.
    s.load_errors = narrow<int32_t>(errors);
    s.load_sections.clear();
}

void seq_write_fail(MemcardState& s, bool level_write) {
    const int32_t r = s.last_result;
    if (r >= 0) {
        // The slot keeps its old bytes: a save cut short is never closed
        // onto the file, which would pair a new section 0 with old levels.
        memcard_discard(s.card, s.handle);
        memcard_task_fail(s, 37);
        return;
    }
    // Codes for a negative result: -5, -4 and -3 share theirs between both sections, while -2
    // gives 24 for a level section and 34 for section 0.
    int32_t code = level_write ? 28 : 38;
    if (r == -5) code = 31;
    if (r == -4) code = 35;
    if (r == -3) code = 36;
    if (r == -2) code = level_write ? 24 : 34;
    memcard_task_fail(s, code);
}

}  // namespace

void memcard_load_or_summary_step(MemcardState& s, StartState& game, bool summary) {
    // Summaries walk the slots with their own counter, so the player's chosen slot isn't
    // disturbed.
    const int32_t slot = summary ? s.summary_slot : s.slot;
    switch (s.task_sub) {
        case 0:
            s.task_sub = 1;
            memcard_issued(s, memcard_open(s.card, memcard_slot_path(s, slot), kOpenRead));
            return;
        case 1:
            if (s.last_result < 0) {
                seq_load_fail(s, summary, memcard_code_by_result(s.last_result, kLoadOpenCodes));
                return;
            }
            // A result of zero or more from the open is the handle itself.
            s.handle = s.last_result;
            s.task_sub = 2;
            memcard_step_done(s);
            return;
        case 2:
            s.task_sub = 3;
            seq_read(s, 8);
            return;
        case 3:
            if (s.last_result != s.expected) {
                seq_read_count_fail(s, summary);
                return;
            }
            // Word 0 is the size of section 0 and word 1 the size of every level section.
            s.header = {memcard_le_word(s.read_buffer, 0), memcard_le_word(s.read_buffer, 4)};
            s.task_sub = 4;
            memcard_step_done(s);
            return;
        case 4:
            // The size comes from the file, so it is bounded before it is used as a read length.
            if (s.header[0] > kLargestSection0) {
                seq_load_fail(s, summary, 27);
                memcard_close(s.card, s.handle);
                return;
            }
            s.task_sub = 5;
            seq_read(s, s.header[0]);
            return;
        case 5:
            if (s.last_result != s.expected) {
                seq_read_count_fail(s, summary);
                return;
            }
            if (summary) {
                // The clamp keeps the index inside the summaries.
                at(s.summaries, narrow<size_t>(std::clamp(s.summary_slot, 0, kCardSlots - 1))) =
                    parse_slot_summary(s.read_buffer);
                // A summary needs only section 0, so it skips the levels and goes straight to the
                // close.
                s.task_sub = 8;
            } else {
                // Replaces whatever an earlier load left, so that entry 0 is section 0.
                s.load_sections.assign(1, s.read_buffer);
                s.task_sub = 6;
            }
            memcard_step_done(s);
            return;
        case 6:
            if (s.header[1] > kLargestLevelSection) {
                seq_load_fail(s, summary, 27);
                memcard_close(s.card, s.handle);
                return;
            }
            s.task_sub = 7;
            seq_read(s, s.header[1]);
            return;
        case 7:
            if (s.last_result != s.expected) {
                seq_read_count_fail(s, summary);
                return;
            }
            s.load_sections.push_back(s.read_buffer);
            s.section = strict_add(s.section, 1);
            // The section counter starts at 0, so the twentieth level read brings it to 20 and
            // leads to the close.
            s.task_sub = s.section < 20 ? 6 : 8;
            memcard_step_done(s);
            return;
        case 8: {
            const int32_t r = memcard_close(s.card, s.handle);
            if (summary) {
                // Back to state 22, which picks the next slot once the close has been answered.
                s.task_state = 22;
                memcard_issued(s, r);
                return;
            }
            // Reached only when every section was read in full, so a load that fails midway
            // changes nothing in the game.
            seq_apply_load(s, game);
            memcard_task_end(s);
            return;
        }
        default:
            return;
    }
}

void memcard_in_place_step(MemcardState& s, const StartState& game) {
    // Sizes come from the current game state; each write below must report exactly this many bytes
    // to count as done.
    const auto [a, b] = memcard_section_sizes(game);
    switch (s.task_sub) {
        case 0: {
            const int32_t r = memcard_open(s.card, memcard_slot_path(s, s.slot), kOpenWrite);
            if (r >= 0) s.handle = r;
            s.task_sub = 1;
            memcard_issued(s, r);
            return;
        }
        case 1:
            if (s.last_result < 0) {
                memcard_task_fail(s, memcard_code_by_result(s.last_result, kInPlaceOpenCodes));
                return;
            }
            s.handle = s.last_result;
            s.task_sub = 2;
            memcard_step_done(s);
            return;
        case 2:
            s.task_sub = 3;
            // Skips the two header words, which an in-place save leaves as they are.
            memcard_issued(s, memcard_seek_set(s.card, s.handle, 8));
            return;
        case 3:
        case 7:
            if (s.last_result < 0) {
                memcard_task_end(s);
                return;
            }
            // Both seeks are checked here: the one to section 0 leads to its write, the one to the
            // level section to that section's write.
            s.task_sub = s.task_sub == 3 ? 4 : 8;
            memcard_step_done(s);
            return;
        case 4:
            s.expected = narrow<int32_t>(a);
            s.task_sub = 5;
            memcard_issued(s, memcard_write(s.card, s.handle, s.section0_bytes));
            return;
        case 5:
            if (s.last_result != narrow<int32_t>(a)) {
                seq_write_fail(s, false);
                return;
            }
            s.task_sub = 6;
            memcard_step_done(s);
            return;
        case 6:
            // The seek is relative to the end of section 0. With a 6144 and b 4096, level 3 moves
            // 12288 on, to offset 18440. Level 0 already stands in the right place and goes on to
            // its write in the same call.
            if (s.section != 0) {
                s.task_sub = 7;
                memcard_issued(s, memcard_seek_by(s.card, s.handle, strict_mul(int64_t{s.section}, int64_t{b})));
                return;
            }
            s.task_sub = 8;
            [[fallthrough]];
        case 8:
            s.expected = narrow<int32_t>(b);
            s.task_sub = 9;
            memcard_issued(s, memcard_write(s.card, s.handle, s.level_section_bytes));
            return;
        case 9:
            if (s.last_result != narrow<int32_t>(b)) {
                seq_write_fail(s, true);
                return;
            }
            s.task_sub = 10;
            memcard_step_done(s);
            return;
        case 10:
            memcard_close(s.card, s.handle);
            memcard_task_end(s);
            return;
        default:
            return;
    }
}

void memcard_whole_save_step(MemcardState& s, const StartState& game) {
    const auto [a, b] = memcard_section_sizes(game);
    switch (s.task_sub) {
        case 0:
            s.task_sub = 1;
            memcard_issued(s, memcard_open(s.card, memcard_slot_path(s, s.slot), kOpenWrite));
            return;
        case 1: {
            if (s.last_result < 0) {
                memcard_task_fail(s, 43);
                return;
            }
            s.handle = s.last_result;
            // Header, section 0 and 20 level sections: with a 6144 and b 4096 that is 8 + 6144 +
            // 81920 = 88072 bytes.
            const uint64_t size = 8 + uint64_t{a} + 20 * uint64_t{b};
            s.expected = narrow<int32_t>(size);
            s.content_kind = 5;
            s.task_sub = 2;
            memcard_issued(s, memcard_write(s.card, s.handle, memcard_content(s, 5, size)));
            return;
        }
        case 2: {
            const int32_t r = s.last_result;
            if (r == s.expected) {
                s.task_sub = 3;
                memcard_issued(s, memcard_close(s.card, s.handle));
            } else if (r < 0) {
                memcard_task_fail(s, r == -4 ? 40 : r == -3 ? 41 : r == -2 ? 42 : 45);
            } else {
                // A short write is dropped and not closed onto the file, as with the in-place
                // save.
                memcard_discard(s.card, s.handle);
                memcard_task_fail(s, 11);
            }
            return;
        }
        case 3:
            // Cleared before the check, so a failure with code 44 records a status counter of 0.
            s.counter = 0;
            // Unlike the load and the in-place save, this sequence succeeds only if the close does
            // too.
            if (s.last_result != 0) {
                memcard_task_fail(s, 44);
                return;
            }
            memcard_task_end(s);
            return;
        default:
            return;
    }
}

}  // namespace qz::game::memcard
