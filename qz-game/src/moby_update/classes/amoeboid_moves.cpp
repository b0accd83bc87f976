#include "qz-game/src/moby_update/classes/amoeboid_moves.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

// A private word read as an index: negative counts as 0.
uint64_t amoeboid_index(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    const int32_t v = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, offset));
    return v < 0 ? 0 : static_cast<uint64_t>(v);
}

AmoeboidMove amoeboid_clip(const AmoeboidMove& given, const ServicesContext& ctx, uint64_t row,
                           const RegionPoint& from, const RegionPoint& to) {
    // Both words are read first: a short block stops whether or not a move
    // was given.
    const uint64_t region = amoeboid_index(ctx, row, amoeboid_pvar::kRegion);
    const uint64_t limit = amoeboid_index(ctx, row, amoeboid_pvar::kClipLimit);
    if (given) return given;
    const std::array<uint64_t, 1> obstacles{region};
    return region_clip_move(ctx, 0.0f, obstacles, limit, from, to);
}

}  // namespace

AmoeboidMove amoeboid_clip_point(const AmoeboidMove& given, const ServicesContext& ctx, uint64_t row,
                                 const RegionPoint& point) {
    return amoeboid_clip(given, ctx, row, point, point);
}

AmoeboidMove amoeboid_clip_segment(const AmoeboidMove& given, const ServicesContext& ctx, uint64_t row,
                                   const RegionPoint& first, const RegionPoint& second) {
    return amoeboid_clip(given, ctx, row, first, second);
}

}  // namespace qz::game
