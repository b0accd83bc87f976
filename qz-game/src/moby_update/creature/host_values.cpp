/*
 * Backs the creature toolkit with checked reads of a moby's private bytes, frame scaling from the
 * game state, and an object query that takes its table, classes, routines and collision world from
 * one context.
 */
#include "qz-game/src/moby_update/creature/host_values.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"

namespace qz::game::creature_host {

uint8_t pvar_u8(const MobyArray& t, uint64_t row, uint64_t offset) { return at(t[row].pvars, offset); }

void pvar_check(const MobyArray& t, uint64_t row, uint64_t offset, uint64_t n) {
    const std::vector<uint8_t>& block = t[row].pvars;
    // Bytes are tested from the lowest up, so the first one outside the block stops the program; n
    // = 0 tests nothing and accepts whatever offset is given.
    for (uint64_t i = 0; i < n; ++i) at(block, strict_add(offset, i));
}

int32_t scaled_frames(const ServicesContext& ctx, int32_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}

std::vector<uint64_t> objects_near(ServicesContext& ctx, Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                                   uint64_t ignore_flag, uint64_t ignore_index,
                                   const std::optional<HitTemplate>& offer) {
    // An empty offer makes this a plain search, without a hit offered to what it finds.
    return collision_query_objects_with(moby_routines(ctx), ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                        radius, centre, flags, ignore_flag, ignore_index, offer);
}

}  // namespace qz::game::creature_host
