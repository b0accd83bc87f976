// The tick context's list builders: the tick gathers the context that the
// hero, item and gadget code read through the tick view.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

// ---- The list builders -------------------------------------------------------
// Single passes over the moby table in row order. The "block" of a moby is
// its private-variable block; a target header sits in the blocks of mobys
// with flag 0x20, at the byte offset given by the block's first i32. A check
// that fails skips the moby.

struct CameraGroupPosition;
struct LevelCamera;
struct MobyArray;
struct Play;
struct SharedLevelRecord;
class TickStateServices;

// The context with its own lists: trigger records, trigger rows, target
// words and the controlled moby's priority (0 past the table).
TickContext tick_context_new(const MobyArray& table, uint64_t controlled_row);
std::vector<TriggerRecord> trigger_records(const MobyArray& table);
// Header byte 30, bit 0.
std::vector<uint64_t> trigger_rows(const MobyArray& table);
// (row, the header's u16 at 30) where that word is not 0.
std::vector<std::pair<uint64_t, uint16_t>> target_words(const MobyArray& table);
// Rows up to the first never-used one (state 255).
std::vector<uint64_t> live_rows_prefix(const MobyArray& table);
// The candidates near the camera (or the live rows without a list) whose
// moby has flag 0x1000.
std::vector<uint64_t> tick_targets(const Play& play, TickStateServices* services);
std::optional<TargetRecord> target_record(const MobyArray& table, uint64_t row);
std::optional<SpecialClassRecord> special_class_record(const MobyArray& table, uint64_t row,
                                                       const SharedLevelRecord* level_record);
// Rows other than the hero's whose header byte 13 is set.
std::vector<uint64_t> camera_target_rows(const MobyArray& table, uint64_t hero_row);
std::vector<CameraGroupPosition> group_positions(const MobyArray& table, std::span<const uint64_t> rows);
// The moby rows (0 or more) of the cameras' kind-19/20 parts.
std::vector<uint64_t> level_camera_rows(std::span<const LevelCamera> cameras);

}  // namespace qz::game
