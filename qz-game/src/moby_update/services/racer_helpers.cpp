/*
 * Looks up points of the path a racer's private variables name and picks its next marker on it.
 * The layout supplies the byte offsets, so one search serves racers with different blocks. The
 * marker search reads its gate, hold and waypoint first and writes to the block only once all of
 * them allow it.
 */
#include "qz-game/src/moby_update/services/racer_helpers.hpp"

#include <string>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
namespace {

std::span<const Ps2Vec> racer_path(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout) {
    return racer_current_path(ctx, slot, layout);
}

}  // namespace

std::span<const Ps2Vec> racer_current_path(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout) {
    // The stored word is reinterpreted as signed, so 0xffffffff is -1 and gives no points. The
    // span views the path table and is no copy.
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, layout.path_index));
    if (index < 0 || uint64_t(index) >= ctx.game.path_table.size()) return {};
    return ctx.game.path_table[size_t(index)];
}

Ps2Vec pvar_path_point(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout, int32_t n) {
    const std::span<const Ps2Vec> path = racer_path(ctx, slot, layout);
    if (n < 0 || uint64_t(n) >= path.size()) return {};
    return path[size_t(n)];
}

void racer_next_marker(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout) {
    if (layout.gate != 0 &&
        pvar_read_u32(ctx.table, slot, layout.path_index) == pvar_read_u32(ctx.table, slot, layout.compare)) {
        return;
    }
    if (pvar_read_word(ctx.table, slot, layout.hold).to_host() > 0.0f) return;
    const std::span<const Ps2Vec> path = racer_path(ctx, slot, layout);
    uint32_t m = pvar_read_u16(ctx.table, slot, layout.waypoint);
    if (m >= 32768) return;
    const uint32_t count = uint32_t(path.size());
    // This also turns away an empty path, which keeps the remainder below from dividing by 0.
    if (m >= count || path[m].w.to_host() != 1.0f) return;
    // The start is marked 1.0, so the first pass steps on. With 5 points, waypoint 3 and the 2.0
    // mark at 1, m goes 3, 4, 0, 1.
    for (uint32_t k = 0; k < count; ++k) {
        if (path[m].w.to_host() == 2.0f) break;
        m = (m + count + 1) % count;
    }
    if (layout.marker_i16 == 1) {
        pvar_write_u16(ctx.table, slot, layout.marker, uint16_t(m));
    } else {
        pvar_write_u32(ctx.table, slot, layout.marker, m);
    }
    pvar_write_vec4(ctx.table, slot, layout.point, m < count ? path[m] : Ps2Vec{});
    pvar_write_u32(ctx.table, slot, layout.done, 1);
}

void bump_named_counter(GameState& game, std::string_view text) { game.named_counters[std::string(text)] += 1; }

}  // namespace qz::game
