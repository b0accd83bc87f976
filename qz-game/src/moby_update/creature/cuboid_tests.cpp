/*
 * Reads a cuboid index from a moby's private variables and tests the hero's position against that
 * cuboid of the current level.
 */
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"

#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

bool pvar_cuboid_holds_hero(const ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    const std::vector<uint8_t>& block = ctx.table[slot].pvars;
    int32_t n = 0;
    // Subtracting after the first check keeps the test right for very large offsets, where offset
    // + 4 could wrap round.
    if (offset <= block.size() && block.size() - offset >= 4)
        n = wrapping_cast<int32_t>(formats::load_le32(block.data() + offset));
    if (n == -1) return false;
    const Ps2Vec& h = ctx.hero.position;
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, {h.x.to_host(), h.y.to_host(), h.z.to_host()},
                                 n);
}

}  // namespace qz::game
