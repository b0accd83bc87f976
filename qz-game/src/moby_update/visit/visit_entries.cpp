/*
 * Replays stored writes on the moby table in entry order. The source moby only has to exist, while
 * the target receives the write, either into one of two state bytes or into its private variables.
 * Both are looked up afresh for each entry, so earlier writes can affect later lookups.
 */
#include "qz-game/src/moby_update/visit/visit_entries.hpp"

#include <algorithm>
#include <optional>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kStateOffset = 32;
constexpr uint16_t kSceneStateOffset = 188;

// The lowest slot wins when several mobys share the pair; free slots never match.
std::optional<uint64_t> first_match(const MobyArray& table, uint16_t class_id, uint16_t spawn_id) {
    for (uint64_t slot = 0; slot < table.size(); ++slot) {
        const MobyRecord& m = table.records[slot];
        if (m.class_id == class_id && wrapping_cast<uint16_t>(m.spawn_id) == spawn_id && m.state != moby_state::kFree)
            return slot;
    }
    return std::nullopt;
}

}  // namespace

void visit_apply(MobyArray& table, std::span<const VisitEntryBytes> entries, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const VisitEntryBytes& e = at(entries, i);
        const uint8_t* p = e.data();
        if (!first_match(table, formats::load_le16(p + 10), formats::load_le16(p + 8))) continue;
        const auto target = first_match(table, formats::load_le16(p + 4), formats::load_le16(p + 2));
        if (!target) continue;
        MobyRecord& m = table.records[*target];
        const uint16_t offset = formats::load_le16(p + 6);
        if (p[0] == 0) {
            // Writing the free state here hides this moby from the lookups of later entries.
            if (offset == kStateOffset) m.state = p[14];
            else if (offset == kSceneStateOffset) m.scene_state = p[14];
            continue;
        }
        const uint8_t length = p[18];
        if (length > 4) fatal("range end index {} out of range for slice of length 4", length);
        // Offset 6 with length 4 needs 10 bytes; a shorter block grows, zero-filled.
        if (m.pvars.size() < size_t{offset} + length) m.pvars.resize(size_t{offset} + length, 0);
        std::copy(p + 14, p + 14 + length, m.pvars.begin() + offset);
    }
}

}  // namespace qz::game
