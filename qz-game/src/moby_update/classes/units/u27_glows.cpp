/*
 * Gathers the glow squares of the group that a table slot belongs to. The entry point settles the
 * size and finds the group, then the collector walks the members and makes a billboard for each
 * one that passes its tests. A slot past the table, an absent group or no matching member gives an
 * empty list.
 */
#include "qz-game/src/moby_update/classes/units/u27_glows.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

constexpr float kU27Pull = 0.5f;
constexpr size_t kU27ColourAt = 4;
constexpr size_t kU27LeastBlock = 8;

}  // namespace

std::vector<FxBillboard> u27_glow_items(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return {};
    const float size = game.current_level == 0 || game.current_level == 18 ? 1.0f : 1.2f;
    const MobyRecord& self = table[slot];
    // Read as a signed byte, a group of 255 becomes -1 and counts as no group.
    const int8_t group = wrapping_cast<int8_t>(self.group);
    const auto& groups = game.groups.groups;
    if (group < 0 || static_cast<uint64_t>(group) >= groups.size()) return {};
    const std::optional<std::vector<uint16_t>>& members = at(groups, static_cast<size_t>(group));
    if (!members) return {};
    return collect_group_glow_items(*members, table, self, size);
}

std::vector<FxBillboard> collect_group_glow_items(std::span<const uint16_t> members, const MobyArray& table,
                                                  const MobyRecord& caller, float size) {
    std::vector<FxBillboard> out;
    for (const uint16_t entry : members) {
        // The top bit of an entry is not part of the index: 0x8005 names slot 5.
        const uint16_t index = entry & 0x7FFF;
        if (index >= table.size()) continue;
        const MobyRecord& m = table[index];
        // Eight bytes are enough to cover the colour word at 4 to 7.
        if (m.always_active == 0 || m.class_id != caller.class_id || m.pvars.size() < kU27LeastBlock) continue;
        FxBillboard item;
        item.half_size = size;
        item.camera_offset = kU27Pull;
        item.position = {host_words::h(m.position.x), host_words::h(m.position.y), host_words::h(m.position.z)};
        item.colour = pvar_read_u32(table, index, kU27ColourAt);
        out.push_back(item);
    }
    return out;
}

}  // namespace qz::game
