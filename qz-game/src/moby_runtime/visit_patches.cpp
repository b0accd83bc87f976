/*
 * Replays saved private-variable bytes onto live mobys, found by class and spawn id; patches run
 * in order, so a later one overwrites an earlier one where they overlap.
 */
#include "qz-game/src/moby_runtime/visit_patches.hpp"

#include <algorithm>
#include <cstdint>

namespace qz::game {

MobyRecord* find_live_moby(MobyArray& table, uint16_t class_id, int16_t spawn_id) {
    for (MobyRecord& m : table.records)
        if (m.state <= 252 && m.class_id == class_id && m.spawn_id == spawn_id) return &m;
    return nullptr;
}

uint64_t moby_visit_patches(MobyArray& table, std::span<const PvarPatch> patches) {
    uint64_t written = 0;
    for (const PvarPatch& p : patches) {
        MobyRecord* target = find_live_moby(table, p.source_class, p.source_spawn);
        if (!target) continue;
        if (p.kind != 0) target = find_live_moby(table, p.target_class, p.target_spawn);
        if (!target) continue;
        const size_t n = std::min<size_t>(p.length, p.bytes.size());
        const uint64_t end = uint64_t{p.offset} + n;
        // Four bytes at offset 8 grow a 6-byte block to 12, with bytes 6 and 7 zero. A block
        // already long enough keeps its size.
        if (target->pvars.size() < end) target->pvars.resize(static_cast<size_t>(end), 0);
        std::copy_n(p.bytes.begin(), n, target->pvars.begin() + p.offset);
        ++written;
    }
    return written;
}

}  // namespace qz::game
