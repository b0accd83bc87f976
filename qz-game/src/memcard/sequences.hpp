// The task's sequences that move save data between the game state and a slot
// file (load, summary read, in-place save, whole save), and the step helpers
// they share with the task.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game::memcard {

// The little-endian word at `pos` (checked).
uint32_t memcard_le_word(std::span<const uint8_t> b, size_t pos);
// A card call was issued: its answer is collected by the next task call.
void memcard_issued(MemcardState& s, int32_t result);
// The step issued nothing; its successor runs on the next call.
void memcard_step_done(MemcardState& s);
// The task ends: back to state 0.
void memcard_task_end(MemcardState& s);
// The task fails with `code`.
void memcard_task_fail(MemcardState& s, int32_t code);
// The precondition failures: the code, without the counter.
void memcard_task_refuse(MemcardState& s, int32_t code);
// `size` bytes of a content kind (1 icon.sys, 2 icon, 3 the save template,
// 4 none, 5 the prepared whole save), cut or zero-padded.
std::vector<uint8_t> memcard_content(const MemcardState& s, uint8_t kind, uint64_t size);
// A code from a failure table: the entries for -7 down to -2, then "other".
int32_t memcard_code_by_result(int32_t r, const std::array<int32_t, 7>& table);

// Task state 14 (load `slot`) and 23 (the summary of `summary_slot`).
void memcard_load_or_summary_step(MemcardState& s, StartState& game, bool summary);
// Task state 16.
void memcard_in_place_step(MemcardState& s, const StartState& game);
// Task state 20.
void memcard_whole_save_step(MemcardState& s, const StartState& game);

}  // namespace qz::game::memcard
