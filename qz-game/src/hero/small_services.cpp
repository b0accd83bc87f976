/*
 * Helpers that mostly read the state handed to them and return a plain answer; the marker list is
 * the one piece of hero state changed here. The two segment queries clean their end points the
 * same way and differ in whether a moby query is passed along with the level. The block and
 * history readers check sizes and counts before they index.
 */
#include "qz-game/src/hero/small_services.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

void hit_list_push(HeroRecord& hero, int64_t tick_key, const HitListEntry& entry) {
    if (tick_key == hero.hit_list_tick) {
        // A fourth marker under the same key is dropped and the first three stay. Any different
        // key, even a lower one, restarts the list.
        if (hero.hit_list.size() >= 3) return;
        hero.hit_list.push_back(entry);
        return;
    }
    hero.hit_list_tick = tick_key;
    hero.hit_list.clear();
    hero.hit_list.push_back(entry);
}

std::pair<bool, uint32_t> moby_target_block(const MobyRecord& moby) {
    if ((moby.flags & 0x20) == 0 || moby.pvars.size() < 4) return {false, 0};
    const uint32_t offset = uint32_t{moby.pvars[0]} | uint32_t{moby.pvars[1]} << 8 | uint32_t{moby.pvars[2]} << 16 |
                            uint32_t{moby.pvars[3]} << 24;
    // Widened to 64 bits because an offset such as 0xFFFFFFF0 plus 20 would wrap to 4 and pass.
    // With 64 bytes of variables, 44 is the last offset accepted. The offset is returned even when
    // the test fails, so callers must look at the flag first.
    const bool found = offset != 0 && uint64_t{offset} + 20 <= moby.pvars.size();
    return {found, offset};
}

bool pad_history_any(const PadState& pad, uint32_t mask, int32_t n) {
    const int64_t count = pad.frames_seen;
    // Limited to the frames seen, so slots not yet filled are not consulted.
    const int64_t m = count < n ? count : n;
    if (m <= 0) return false;
    int64_t d = int64_t{pad.ring_pos} - 1;
    for (int64_t k = 0; k < m; ++k) {
        int64_t slot = d % pad::kHistory;
        // The remainder of a negative number is negative: from ring position 0 the newest slot is
        // -1, which becomes 29.
        if (slot < 0) slot += pad::kHistory;
        if ((at(pad.pressed_history, static_cast<size_t>(slot)) & mask) != 0) return true;
        d = d - 1;
    }
    return false;
}

CollisionResult hero_ray_query(const CollisionWorld& world, const HeroVec3& from, const HeroVec3& to,
                               uint32_t flags) {
    const Ps2Vec a{ps2_to_ieee(from[0]), ps2_to_ieee(from[1]), ps2_to_ieee(from[2]), {}};
    const Ps2Vec b{ps2_to_ieee(to[0]), ps2_to_ieee(to[1]), ps2_to_ieee(to[2]), {}};
    return collision_query_segment(world.level, nullptr, a, b, flags, 0, 0);
}

CollisionResult hero_segment_query(const HeroTickContext& ctx, const Ps2Vec& start, const Ps2Vec& end,
                                   uint32_t flags) {
    // Without a world the caller gets a default result, and no query runs.
    if (!ctx.world) return CollisionResult{};
    const Ps2Vec a{ps2_to_ieee(start.x), ps2_to_ieee(start.y), ps2_to_ieee(start.z), {}};
    const Ps2Vec b{ps2_to_ieee(end.x), ps2_to_ieee(end.y), ps2_to_ieee(end.z), {}};
    return collision_query_segment(ctx.world->level, ctx.query, a, b, flags, 0, 0);
}

std::vector<TargetClassEntry> collect_target_classes(std::span<const uint64_t> indices, const MobyArray& table,
                                                     GameServices& services) {
    std::vector<TargetClassEntry> out;
    for (uint64_t index : indices) {
        // Skipped rows leave no gap, so entries may not line up with the indices: 2, 99, 5 on a
        // table of ten gives two entries.
        if (index >= table.size()) continue;
        const uint16_t class_id = table.records[index].class_id;
        const auto [found, byte] = services.class_lookup(class_id);
        if (out.empty()) out.reserve(4);
        out.push_back({class_id, static_cast<uint8_t>(found ? 1 : 0), byte});
    }
    return out;
}

}  // namespace qz::game
