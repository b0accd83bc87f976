/*
 * Runs the memory card as a state machine that advances a little on each memcard_task call. States
 * 0 to 2 check the card and idle; when idle, a queued request's number becomes the next state, and
 * a finished or failed sequence returns to state 0. One call runs a step, and if that step issued
 * a card call, the next call only collects the answer into last_result. The slot field doubles as
 * a status: negative values mean no slot is chosen, and load_errors other than zero blocks saving.
 */
#include "qz-game/src/memcard/state_task.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/src/files.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/memcard/sequences.hpp"

namespace qz::game::memcard {

namespace {

// Both tables are read by memcard_code_by_result: a missing entry or another error when opening
// slot 0 gives its code by result + 7, so -5 gives 10001 and -1 gives the last entry, 4.
constexpr std::array<int32_t, 7> kFolderOpenCodes = {10000, 4, 10001, 10002, 10003, 3, 4};
constexpr std::array<int32_t, 7> kFolderReadCodes = {4, 4, 10001, 10004, 10005, 3, 4};
constexpr uint64_t kIconSysSize = 964;
// The folder is created only with at least this many free units.
constexpr int32_t kCreateRoom = 350;

std::string memcard_in_folder(const MemcardState& s, std::string_view name) {
    return s.folder_name + "/" + std::string(name);
}

// The main file's name: the folder name without its leading slashes.
std::string memcard_main_file(const MemcardState& s) {
    // A folder "/ABC" gives the name "ABC" and so the path "/ABC/ABC".
    std::string_view name = s.folder_name;
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return memcard_in_folder(s, name);
}

// State 0: the save directory made with its parents.
void memcard_card_check(MemcardState& s) {
    if (s.counter < 0) s.counter = 0;
    bool ok = false;
    if (s.card.root) {
        // With an error code passed in, a failure to create the directory is reported here and not
        // thrown.
        std::error_code ec;
        fs::create_directories(*s.card.root, ec);
        ok = !ec && path_kind(*s.card.root) == FileKind::Folder;
    }
    s.card_type = ok ? 2 : 0;
    // A usable card always reports the same room, well above what folder creation asks for.
    s.free_units = ok ? 8000 : 0;
    s.formatted = ok ? 1 : 0;
    s.task_state = 1;
    // The outcome travels as a card answer, so state 1 finds it in last_result.
    memcard_issued(s, ok ? 0 : kCardNoCard);
}

void memcard_after_check(MemcardState& s) {
    if (s.last_result != 0) {
        // Without a card no slot can be in use, and load_errors -1 makes both kinds of save
        // refuse.
        s.slot = -3;
        s.card_result = s.last_result;
        s.load_errors = -1;
    }
    // At the largest value the counter starts over with a new check, because adding one would
    // overflow.
    if (s.counter == std::numeric_limits<int32_t>::max()) {
        s.counter = 0;
        s.task_state = 0;
    } else {
        s.counter = strict_add(s.counter, 1);
        s.task_state = 2;
    }
    memcard_step_done(s);
}

void memcard_idle(MemcardState& s) {
    if (s.task_request == -1) {
        s.counter = strict_add(s.counter, 1);
        // The check leaves the counter at 1 after a fresh start, so 30 idle steps bring it to 31
        // and the card is checked again.
        if (s.counter > 30) {
            s.task_state = 0;
            s.counter = 0;
        }
    } else {
        if (s.card_result == 0) {
            if (s.task_request_arg >= 0) {
                // The argument becomes the counter, which memcard_task_fail later copies into
                // status_counter, so a failure can be matched to its request.
                s.counter = s.task_request_arg;
                // Request numbers are state numbers: the request names the state that starts its
                // sequence.
                s.task_state = s.task_request;
                s.status_code = 0;
            } else {
                s.status_code = 10010;
            }
        }
        // The request is used up whether or not it was started, which frees the place for the next
        // one.
        s.task_request = -1;
        s.task_request_arg = -1;
    }
    memcard_step_done(s);
}

// State 8.
void memcard_folder_check(MemcardState& s, const StartState& game) {
    switch (s.task_sub) {
        case 0: {
            // This is the answer to the change of directory that state 7 issued.
            const int32_t r = s.last_result;
            if (r == 0) {
                // A slot chosen earlier survives a new folder check; otherwise -1 means the folder
                // is there but no slot is chosen.
                if (s.slot < 0) s.slot = -1;
                s.task_sub = 1;
                memcard_step_done(s);
                return;
            }
            // Slot -2 marks a folder that can't be used. A missing one ends the task without an
            // error code, so status_code stays as it was.
            s.slot = -2;
            if (r == kCardNoEntry) {
                memcard_task_end(s);
            } else {
                memcard_task_fail(s, r == -2 ? 3 : 4);
            }
            return;
        }
        case 1:
            s.task_sub = 2;
            // Slot 0's header stands for the whole folder: if it can't be read, the folder counts
            // as unusable.
            memcard_issued(s, memcard_open(s.card, memcard_slot_path(s, 0), kOpenRead));
            return;
        case 2:
            if (s.last_result < 0) {
                s.slot = -2;
                memcard_task_fail(s, memcard_code_by_result(s.last_result, kFolderOpenCodes));
                return;
            }
            s.handle = s.last_result;
            s.task_sub = 3;
            memcard_step_done(s);
            return;
        case 3:
            s.expected = 8;
            s.task_sub = 4;
            memcard_issued(s, memcard_read(s.card, s.handle, 8, s.read_buffer));
            return;
        case 4: {
            const int32_t r = s.last_result;
            if (r == 8) {
                const auto [a, b] = memcard_section_sizes(game);
                s.header = {memcard_le_word(s.read_buffer, 0), memcard_le_word(s.read_buffer, 4)};
                // Counts the header sizes that differ from what this game state would write, from
                // 0 to 2. One mismatch is enough to block both kinds of save, which rely on these
                // sizes.
                s.load_errors = (s.header[0] != a ? 1 : 0) + (s.header[1] != b ? 1 : 0);
                s.task_sub = 5;
                memcard_step_done(s);
            } else if (r < 0) {
                s.slot = -2;
                memcard_task_fail(s, memcard_code_by_result(r, kFolderReadCodes));
            } else {
                // Fewer than 8 bytes came back, so there is no complete header to compare.
                s.slot = -2;
                memcard_task_fail(s, 10006);
                memcard_close(s.card, s.handle);
            }
            return;
        }
        case 5:
            // After the close, state 21 starts reading the slot summaries.
            s.task_state = 21;
            memcard_issued(s, memcard_close(s.card, s.handle));
            return;
        default:
            return;
    }
}

// The four sub-steps that write one file at folder creation, from `first`:
// open, write, close, check the close.
void memcard_create_file_step(MemcardState& s, int32_t first, const std::string& path, uint8_t kind,
                              uint64_t size) {
    // Turns the folder sequence's step number into 0 to 3 for the current file: with first 9,
    // sub-step 10 is step 1, the write.
    const int32_t step = strict_sub(s.task_sub, first);
    switch (step) {
        case 0:
            s.handle = -1;
            s.task_sub = strict_add(s.task_sub, 1);
            memcard_issued(s, memcard_open(s.card, path, kOpenNew));
            return;
        case 1: {
            if (s.last_result < 0) {
                memcard_task_fail(s, 10);
                return;
            }
            s.handle = s.last_result;
            // memcard_content returns exactly this many bytes, so any other result from the write
            // means it was cut short.
            s.expected = narrow<int32_t>(size);
            s.content_kind = kind;
            s.task_sub = strict_add(s.task_sub, 1);
            memcard_issued(s, memcard_write(s.card, s.handle, memcard_content(s, kind, size)));
            return;
        }
        case 2: {
            const int32_t r = s.last_result;
            if (r == s.expected) {
                s.task_sub = strict_add(s.task_sub, 1);
                memcard_issued(s, memcard_close(s.card, s.handle));
            } else if (r < 0) {
                // -4, -3 and -2 have their own codes, 8, 7 and 6; other negative results give 13.
                memcard_task_fail(s, r == -4 ? 8 : r == -3 ? 7 : r == -2 ? 6 : 13);
            } else {
                memcard_close(s.card, s.handle);
                memcard_task_fail(s, 11);
            }
            return;
        }
        case 3:
            if (s.last_result != 0) {
                memcard_task_fail(s, 12);
                return;
            }
            // One past the last step is where the folder sequence continues with the next file or
            // slot.
            s.task_sub = strict_add(s.task_sub, 1);
            memcard_step_done(s);
            return;
        default:
            return;
    }
}

// Sub-steps 13 to 16 for one slot file. A slot file that already holds a
// save is kept: it is opened for reading, counts as written and is closed
// untouched, so a yes given because save0.bin was missing never replaces
// the player's other slots with the template.
void memcard_create_slot_step(MemcardState& s, uint64_t size) {
    const std::string path = memcard_slot_path(s, s.slot);
    if (s.task_sub == 13) {
        s.handle = -1;
        // Cleared for each slot, so the choice made for one file doesn't carry over to the next.
        s.keep_slot_file = 0;
        const int32_t old = memcard_open(s.card, path, kOpenRead);
        // Eight bytes are enough for the header. A shorter file counts as holding no save and is
        // created anew.
        if (old >= 0 && at(s.card.handles, narrow<size_t>(old)).content.size() >= 8) {
            s.keep_slot_file = 1;
            s.task_sub = 14;
            // The read handle is handed on as the answer to the open, so the next sub-step finds
            // it in last_result.
            memcard_issued(s, old);
            return;
        }
        // The short file's handle is given back before the same path is opened for writing.
        if (old >= 0) memcard_close(s.card, old);
    } else if (s.task_sub == 14 && s.keep_slot_file != 0 && s.last_result >= 0) {
        s.handle = s.last_result;
        s.expected = narrow<int32_t>(size);
        s.content_kind = 3;
        s.task_sub = 15;
        // No write takes place: the full count is given as its answer, so sub-step 15 sees success
        // and goes on to the close.
        memcard_issued(s, s.expected);
        return;
    }
    // New files take all four steps here; a kept one joins at sub-step 15.
    memcard_create_file_step(s, 13, path, 3, size);
}

// State 10.
void memcard_create_folder(MemcardState& s, const StartState& game) {
    const int32_t sub = s.task_sub;
    if (sub == 0) {
        if (s.free_units < kCreateRoom) {
            memcard_task_fail(s, 7);
            return;
        }
        s.task_sub = 1;
        memcard_step_done(s);
    } else if (sub == 1) {
        s.task_sub = 2;
        memcard_issued(s, memcard_mkdir(s.card, s.folder_name));
    } else if (sub == 2) {
        const int32_t r = s.last_result;
        // A kCardNoEntry answer is accepted like success, and the file steps that follow go ahead.
        if (r == 0 || r == kCardNoEntry) {
            s.task_sub = 3;
            memcard_step_done(s);
        } else {
            memcard_task_fail(s, r == -3 ? 7 : r == -2 ? 6 : 13);
        }
    } else if (sub == 3 || sub == 4) {
        s.task_sub = sub + 1;
        memcard_step_done(s);
    } else if (sub <= 8) {
        // Sub-steps 5 to 8 write icon.sys, 9 to 12 static.ico, 13 to 16 one slot and 18 to 20 the
        // main file. The ranges and each call's first step must change together.
        memcard_create_file_step(s, 5, memcard_in_folder(s, "icon.sys"), 1, kIconSysSize);
    } else if (sub <= 12) {
        // Without a template the icon file is created empty.
        const uint64_t icon = s.save_template ? s.save_template->static_ico.size() : 0;
        memcard_create_file_step(s, 9, memcard_in_folder(s, "static.ico"), 2, icon);
    } else if (sub <= 16) {
        const auto [a, b] = memcard_section_sizes(game);
        // Each new slot gets the full length of a whole save, so later in-place saves find every
        // section's position inside the file.
        memcard_create_slot_step(s, 8 + uint64_t{a} + 20 * uint64_t{b});
    } else if (sub == 17) {
        const int32_t old = s.slot;
        s.slot = strict_add(s.slot, 1);
        // Slots 0 to 4 each go back to 13; after slot 4 the main file is next.
        s.task_sub = old < 4 ? 13 : 18;
        memcard_step_done(s);
    } else if (sub <= 20) {
        // Kind 4 has no content of its own, so the file is all zeros and only its length depends
        // on the menu choice.
        memcard_create_file_step(s, 18, memcard_main_file(s), 4, s.menu_list_select == 0 ? 15364 : 15360);
    } else if (sub == 21) {
        // The main file's close is not examined.
        s.slot = -1;
        // The new files count as matching, so saving is no longer blocked by load_errors, but a
        // slot must still be chosen.
        s.load_errors = 0;
        memcard_task_end(s);
    }
}

void memcard_run_state(MemcardState& s, StartState& game) {
    // A state that only sets up another one continues the loop and runs it in the same call; the
    // others return after one step.
    for (;;) {
        switch (s.task_state) {
            case 0: memcard_card_check(s); return;
            case 1: memcard_after_check(s); return;
            case 2: memcard_idle(s); return;
            case 7:
                // The state moves on before the answer is known; sub-step 0 of state 8 examines
                // it.
                s.task_state = 8;
                s.task_sub = 0;
                memcard_issued(s, memcard_chdir(s.card, s.folder_name));
                return;
            case 8: memcard_folder_check(s, game); return;
            case 9:
                // The creation steps use slot as their loop counter, starting from the first slot
                // file.
                s.slot = 0;
                s.task_state = 10;
                s.task_sub = 0;
                continue;
            case 10: memcard_create_folder(s, game); return;
            case 13:
                if (s.slot < 0) {
                    memcard_task_refuse(s, 19);
                    return;
                }
                // A load gathers the levels in order from 0, and the count of 20 that ends it
                // depends on this start.
                s.section = 0;
                s.task_state = 14;
                s.task_sub = 0;
                continue;
            case 14: memcard_load_or_summary_step(s, game, false); return;
            case 15:
                // Refused before the file is opened. Unlike states 13 and 19, this one leaves
                // section alone, because memcard_Save has put the level to write there.
                if (s.load_errors != 0) {
                    memcard_task_refuse(s, 10007);
                    return;
                }
                if (s.slot < 0) {
                    memcard_task_refuse(s, 29);
                    return;
                }
                s.task_state = 16;
                s.task_sub = 0;
                continue;
            case 16: memcard_in_place_step(s, game); return;
            case 19:
                if (s.load_errors != 0) {
                    memcard_task_refuse(s, 10008);
                    return;
                }
                if (s.slot < 0) {
                    memcard_task_refuse(s, 39);
                    return;
                }
                s.section = 0;
                s.task_state = 20;
                s.task_sub = 0;
                continue;
            case 20: memcard_whole_save_step(s, game); return;
            case 21:
                // State 22 adds one before each read, so starting at -1 makes slot 0 the first.
                s.summary_slot = -1;
                s.section = 0;
                s.task_state = 22;
                memcard_step_done(s);
                return;
            case 22:
                // The last slot has been read, and the walk ends.
                if (s.summary_slot >= kCardSlots - 1) {
                    memcard_task_end(s);
                    return;
                }
                s.summary_slot = strict_add(s.summary_slot, 1);
                s.task_state = 23;
                s.task_sub = 0;
                memcard_step_done(s);
                return;
            // Each summary read that succeeds returns to state 22, so the two states alternate
            // until the slots run out.
            case 23: memcard_load_or_summary_step(s, game, true); return;
            default: return;
        }
    }
}

}  // namespace

uint32_t memcard_le_word(std::span<const uint8_t> b, size_t pos) {
    // Each byte is widened before its shift. Bytes 08 00 01 00 give 0x00010008, or 65544.
    return uint32_t{qz::at(b, pos)} | uint32_t{qz::at(b, pos + 1)} << 8 | uint32_t{qz::at(b, pos + 2)} << 16 |
           uint32_t{qz::at(b, pos + 3)} << 24;
}

void memcard_issued(MemcardState& s, int32_t result) {
    // The waiting flag is left at 1, which makes the next memcard_task call collect this result
    // before another step runs.
    s.pending_result = result;
    s.pending = 1;
}

// Clearing the flag lets the next call run a step at once, with last_result unchanged.
void memcard_step_done(MemcardState& s) { s.waiting = 0; }

void memcard_task_end(MemcardState& s) {
    s.waiting = 0;
    s.task_state = 0;
    s.counter = 0;
}

void memcard_task_fail(MemcardState& s, int32_t code) {
    // The counter is saved first because memcard_task_end sets it to zero.
    s.status_counter = s.counter;
    s.status_code = code;
    memcard_task_end(s);
}

void memcard_task_refuse(MemcardState& s, int32_t code) {
    // status_counter keeps its earlier value here.
    s.status_code = code;
    memcard_task_end(s);
}

std::vector<uint8_t> memcard_content(const MemcardState& s, uint8_t kind, uint64_t size) {
    std::vector<uint8_t> out;
    // The prepared whole save needs no template; for the other kinds, a missing template leaves
    // the bytes all zero.
    if (kind == 5) {
        out = s.whole_save_bytes;
    } else if (s.save_template) {
        if (kind == 1) out = s.save_template->icon_sys;
        if (kind == 2) out = s.save_template->static_ico;
        if (kind == 3) out = s.save_template->template_save;
    }
    out.resize(narrow<size_t>(size), 0);
    return out;
}

int32_t memcard_code_by_result(int32_t r, const std::array<int32_t, 7>& table) {
    // -7 maps to index 0 and -2 to index 5. Results outside that range, such as -1 or -8, take the
    // last entry.
    if (r >= -7 && r <= -2) return at(table, narrow<size_t>(r + 7));
    return table.back();
}

MemcardState memcard_state_new() { return MemcardState{}; }

MemcardState memcard_state_init(MemcardCard card, std::string folder_name,
                                std::optional<formats::SaveTemplate> save_template) {
    MemcardState s;
    s.card = std::move(card);
    s.folder_name = std::move(folder_name);
    s.save_template = std::move(save_template);
    return s;
}

void memcard_task(MemcardState& state, StartState& game) {
    if (state.waiting != 0) {
        // A step that left the flag set without issuing a call counts as having answered 0.
        state.last_result = state.pending != 0 ? state.pending_result : 0;
        state.pending = 0;
        state.waiting = 0;
        return;
    }
    // Set before the step runs, so that the step itself can clear it when it has nothing to wait
    // for.
    state.waiting = 1;
    memcard_run_state(state, game);
}

bool memcard_request(MemcardState& state, int32_t request, int32_t argument) {
    // Only one request can wait; -1 means the place is free, and a caller that gets false has
    // changed nothing.
    if (state.task_request != -1) return false;
    state.task_request = request;
    state.task_request_arg = argument;
    return true;
}

std::string memcard_slot_path(const MemcardState& state, int32_t slot) {
    // Negative slots are status values, not files, so they fall back to slot 0.
    return state.folder_name + "/" + formats::save_slot_file_name(slot < 0 ? 0 : narrow<uint64_t>(slot));
}

std::array<uint32_t, 2> memcard_section_sizes(const StartState& game) {
    const formats::SaveSectionSizes sizes = save_section_sizes(game);
    return {narrow<uint32_t>(sizes.global), narrow<uint32_t>(sizes.level)};
}

void digest_fields(Digest& d, const SlotSummary& s) {
    d.add(s.level, s.bolts, s.challenge_count, s.play_time, s.date, s.damaged);
}

void digest_fields(Digest& d, const MemcardState& s) {
    // The handle count goes in before the handles. For each handle only the presence of a path is
    // added, and card.root is left out, so the host's directory names don't affect the digest.
    d.add(s.card.current_dir, narrow<uint64_t>(s.card.handles.size()));
    for (const CardFileHandle& h : s.card.handles) d.add(h.path.has_value(), h.content, h.position, h.writable);
    d.add(s.folder_name, s.read_buffer, s.section0_bytes, s.level_section_bytes, s.whole_save_bytes);
    d.add(s.pending, s.pending_result, s.summaries, s.card_type, s.free_units, s.formatted, s.slot, s.summary_slot,
          s.card_result, s.load_errors, s.header, s.expected, s.last_result, s.autosave_arg, s.counter, s.section,
          s.handle, s.task_state, s.task_sub, s.task_request, s.task_request_arg, s.status_code, s.status_counter,
          s.card_step, s.card_flags, s.frames_in_step, s.menu_list_select, s.waiting, s.bound, s.prompt_variant,
          s.error_shown, s.content_kind, s.keep_slot_file, s.load_sections);
}

}  // namespace qz::game::memcard
