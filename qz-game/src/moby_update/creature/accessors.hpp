// The accessors of class code with rules of their own: growing the private
// block, gathering words, the countdown of a moby or of its group, the moby
// linked through a private index, and two small moby-state setters. (The
// class modules' copies of the runtime's plain accessors are those
// accessors themselves: one operation each.)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// Grows the block with zero bytes to at least `length`; a longer block stays.
void pvar_ensure_len(ServicesContext& ctx, uint64_t row, uint64_t length);
// Grows the block to at least offset + 4, then writes the word.
void pvar_ensure_write_u32(ServicesContext& ctx, uint64_t row, uint64_t offset, uint32_t value);
// Grows the block to at least base + 128, then writes at base + 112 the value
// x when the game state's manipulator switch is on, else 1.0.
void pvar_ensure_write_f32(ServicesContext& ctx, Ps2Float x, uint64_t row, uint64_t base);
// The word at the offset, or 0 when offset + 4 lies past the block.
int32_t pvar_read_i32_or_zero(ServicesContext& ctx, uint64_t row, uint64_t offset);
// The four words at base + 4 x index, in the record's order.
std::array<uint32_t, 4> pvar_gather4(ServicesContext& ctx, uint64_t row, uint64_t base,
                                     const std::array<uint64_t, 4>& indices);
// The offset of the target-information block named by private word 0 (flag
// 0x20, a block longer than 3 bytes, an offset not 0 with offset + 20 inside).
std::optional<uint32_t> moby_target_block_offset(const MobyRecord& moby);
// Clears `active` and `in_grid` and sets flag 0x1.
void moby_clear_active(MobyArray& table, uint64_t row);
// The countdown of the moby (no group) or of the class-408 members of its group.
void moby_set_countdown(ServicesContext& ctx, uint64_t row, int32_t frames);
// The position of the moby whose index + 1 is private word 352; zero when none.
Ps2Vec linked_moby_position(const MobyArray& table, uint64_t row);

struct MobyLink {
    uint64_t index = 0;
    Ps2Float width{};
    uint8_t active = 0;
    friend bool operator==(const MobyLink&, const MobyLink&) = default;
};
// The moby named by private word 12 (index + 1), its width at 144 and
// whether it is active; none for a row past the table.
std::optional<MobyLink> moby_link_target(const MobyArray& table, uint64_t row);
// The first member of the group of class 270 in state 6.
std::optional<uint64_t> group_has_class270_state6(const MobyArray& table, const GameState& game, int32_t group);
// One random step: 180 + (15-bit field mod 181), scaled, also written at private 12.
int32_t random_countdown_180_360(ServicesContext& ctx, uint64_t row);

// Bit 1 of the animation state's flags: the current sequence has ended.
uint8_t moby_anim_flag1(const MobyArray& table, uint64_t row);
// Starts the sequence from frame 0 with a blend of 10 frames scaled by the
// frame-time factor, unless it already is the moby's sequence.
void moby_play_anim_blend10(ServicesContext& ctx, uint64_t row, uint8_t sequence);
// The same with a blend of the given frame count, scaled.
void play_anim_if_new_scaled(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t frames);
// Starts the sequence from frame 0 with a scaled blend, also when it already
// is the moby's sequence.
void play_anim_scaled_b(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t frames);

// A copy of a path of the game state's path table; empty for an index below
// 0 or past the end.
std::vector<Ps2Vec> path_points_clone(const GameState& game, int32_t path);

}  // namespace qz::game
