/*
 * Reads and writes words of a moby's private block and small parts of its state for class code,
 * adding growth, bounds or fallback rules to the plain pvar calls. The writers that may grow a
 * block share one helper, so a short block is extended before it is touched. Links to other mobys
 * are stored as row + 1, which leaves 0 free to mean none, and the readers turn a link outside the
 * table into an empty result. Countdown lengths are scaled before they are stored.
 */
#include "qz-game/src/moby_update/creature/accessors.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Only lengthens: existing bytes keep their values and the new tail reads as zero.
void grow(MobyRecord& m, uint64_t length) {
    if (m.pvars.size() < length) m.pvars.resize(length, 0);
}

using creature_host::scaled_frames;

constexpr uint32_t kCountdownGlobal = 0x161ABC;

}  // namespace

void pvar_ensure_len(ServicesContext& ctx, uint64_t row, uint64_t length) { grow(ctx.table[row], length); }

void pvar_ensure_write_u32(ServicesContext& ctx, uint64_t row, uint64_t offset, uint32_t value) {
    grow(ctx.table[row], strict_add(offset, uint64_t{4}));
    pvar_write_u32(ctx.table, row, offset, value);
}

// The written word ends at base + 116, yet the block is grown to base + 128, so with base 0 it is
// at least 128 bytes long afterwards.
void pvar_ensure_write_f32(ServicesContext& ctx, Ps2Float x, uint64_t row, uint64_t base) {
    grow(ctx.table[row], strict_add(base, uint64_t{128}));
    pvar_write_f32(ctx.table, row, strict_add(base, uint64_t{112}),
                         ctx.game.manipulators_enabled != 0 ? x : formats::ps2::kOne);
}

int32_t pvar_read_i32_or_zero(ServicesContext& ctx, uint64_t row, uint64_t offset) {
    const MobyRecord& m = ctx.table[row];
    // The checked add comes first because offset + 4 could wrap to a small number and then pass
    // the size test.
    if (!checked_add(offset, uint64_t{4}) || offset + 4 > m.pvars.size()) return 0;
    return creature_host::pvar_i32(ctx.table, row, offset);
}

// Each index counts words, not bytes: base 16 with index 3 reads at 28. The strict arithmetic
// covers the address only; unlike pvar_read_i32_or_zero there is no fallback to 0 here.
std::array<uint32_t, 4> pvar_gather4(ServicesContext& ctx, uint64_t row, uint64_t base,
                                     const std::array<uint64_t, 4>& indices) {
    std::array<uint32_t, 4> out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = pvar_read_u32(ctx.table, row, strict_add(base, strict_mul(indices[i], uint64_t{4})));
    return out;
}

std::optional<uint32_t> moby_target_block_offset(const MobyRecord& moby) {
    if ((moby.flags & moby_flag::kTarget) == 0 || moby.pvars.size() <= 3) return std::nullopt;
    // The offset is stored little-endian, so bytes 40 00 00 00 in hex give 64, and the block must
    // then hold at least 84 bytes for the result to be returned.
    const uint32_t offset = uint32_t{moby.pvars[0]} | uint32_t{moby.pvars[1]} << 8 | uint32_t{moby.pvars[2]} << 16 |
                            uint32_t{moby.pvars[3]} << 24;
    if (offset == 0 || uint64_t{offset} + 20 > moby.pvars.size()) return std::nullopt;
    return offset;
}

void moby_clear_active(MobyArray& table, uint64_t row) {
    MobyRecord& m = table[row];
    m.always_active = 0;
    m.kept_in_grid = 0;
    m.flags |= moby_flag::kSimple;
}

// Switches a countdown on or off (word 8) and sets its scaled length (word 24). A count of 0
// switches it off; -1 does the same after also clearing one console global. Any other value,
// negative ones included, switches it on.
void moby_set_countdown(ServicesContext& ctx, uint64_t row, int32_t frames) {
    if (frames == -1) {
        ctx.game.console_globals[kCountdownGlobal] = 0;
        frames = 0;
    }
    const uint32_t on = frames != 0 ? 1 : 0;
    const uint32_t scaled = wrapping_cast<uint32_t>(scaled_frames(ctx, frames));
    const uint8_t group = ctx.table[row].group;
    // Group 255 means no group, so the moby's own block is written. The words at 8 and 24 end at
    // byte 28, which is where the 28 here and in the member test below comes from.
    if (group == 255) {
        creature_host::pvar_check(ctx.table, row, 0, 28);
        pvar_write_u32(ctx.table, row, 8, on);
        pvar_write_u32(ctx.table, row, 24, scaled);
        return;
    }
    const auto& groups = ctx.game.groups.groups;
    if (group >= groups.size()) return;
    const auto& members = qz::at(groups, group);
    if (!members) return;
    for (uint16_t entry : *members) {
        // The low 15 bits of a group entry are the row; the top bit is masked off before the table
        // is indexed.
        const uint64_t member = entry & 0x7FFFu;
        if (member >= ctx.table.size()) continue;
        const MobyRecord& m = ctx.table[member];
        if (m.class_id != 408 || m.pvars.size() < 28) continue;
        pvar_write_u32(ctx.table, member, 8, on);
        pvar_write_u32(ctx.table, member, 24, scaled);
    }
}

Ps2Vec linked_moby_position(const MobyArray& table, uint64_t row) {
    // A stored 0 becomes -1 and is refused. The wrapping subtraction turns the lowest integer into
    // the highest, which the table size test then catches.
    const int32_t linked = wrapping_sub(creature_host::pvar_i32(table, row, 352), 1);
    if (linked < 0 || static_cast<uint64_t>(linked) >= table.size()) return {};
    return table[static_cast<uint64_t>(linked)].position;
}

// Only the index describes the linked moby. The width and the state behind `active` are read from
// the given row itself.
std::optional<MobyLink> moby_link_target(const MobyArray& table, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const int32_t d = creature_host::pvar_i32(table, row, 12);
    if (d <= 0 || static_cast<uint64_t>(d - 1) >= table.size()) return std::nullopt;
    const MobyRecord& m = table[row];
    MobyLink link;
    link.index = static_cast<uint64_t>(d - 1);
    // A block too short for word 144 leaves the width at zero, which also makes the link inactive.
    if (m.pvars.size() >= 148) link.width = pvar_read_word(table, row, 144);
    link.active = (m.state == 1 || m.state == 2) && link.width.to_host() > 0.0f ? 1 : 0;
    return link;
}

std::optional<uint64_t> group_has_class270_state6(const MobyArray& table, const GameState& game, int32_t group) {
    const auto& groups = game.groups.groups;
    if (group < 0 || static_cast<uint64_t>(group) >= groups.size() || !groups[static_cast<size_t>(group)])
        return std::nullopt;
    for (uint16_t member : *groups[static_cast<size_t>(group)]) {
        if (member >= table.size()) continue;
        const MobyRecord& m = table[member];
        if (m.class_id == 270 && m.state == 6) return member;
    }
    return std::nullopt;
}

int32_t random_countdown_180_360(ServicesContext& ctx, uint64_t row) {
    // The remainder runs from 0 to 180, so the unscaled count runs from 180 to 360 with both ends
    // possible. One step of the shared seed is used per call, so an added or dropped call shifts
    // later draws.
    const int32_t n = narrow<int32_t>(rand_field15(rand_next(ctx.seed)) % 181) + 180;
    const int32_t scaled = scaled_frames(ctx, n);
    pvar_write_u32(ctx.table, row, 12, wrapping_cast<uint32_t>(scaled));
    return scaled;
}

uint8_t moby_anim_flag1(const MobyArray& table, uint64_t row) { return (table[row].anim.advance_flags >> 1) & 1; }

void play_anim_if_new_scaled(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t frames) {
    moby_play_anim_if_new(ctx, row, sequence, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, frames));
}

void moby_play_anim_blend10(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    play_anim_if_new_scaled(ctx, row, sequence, 10);
}

void play_anim_scaled_b(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t frames) {
    play_anim_scaled(ctx, row, sequence, frames);
}

// Returned by value, so a caller may change the points without touching the path table.
std::vector<Ps2Vec> path_points_clone(const GameState& game, int32_t path) {
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return {};
    return game.path_table[static_cast<size_t>(path)];
}

}  // namespace qz::game
