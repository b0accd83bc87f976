#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"

#include <cmath>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"

namespace qz::game {

bool point_in_path_outline(std::span<const std::vector<Ps2Vec>> paths, const std::array<float, 2>& point,
                           int32_t path) {
    // The regions' crossing test is the same test over the same lists.
    return path >= 0 && region_contains(paths, static_cast<uint64_t>(path), point[0], point[1]);
}

bool point_in_level_cuboid(const formats::SharedLevelShapes& shapes, const std::array<float, 3>& point, int32_t n) {
    if (n == -1) return false;
    const formats::LevelShape* box = formats::level_shape(shapes, formats::ShapeKind::Cuboid, n);
    if (box == nullptr) return false;
    const std::array<float, 3> q = formats::point_to_shape_space(*box, point);
    return std::fabs(q[0]) <= 1.0f && std::fabs(q[1]) <= 1.0f && std::fabs(q[2]) <= 1.0f;
}

bool pvar_cuboid_holds_hero(const ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    const std::vector<uint8_t>& block = ctx.table[slot].pvars;
    int32_t n = 0;
    if (offset <= block.size() && block.size() - offset >= 4)
        n = wrapping_cast<int32_t>(formats::load_le32(block.data() + offset));
    if (n == -1) return false;
    const Ps2Vec& h = ctx.hero.position;
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, {h.x.to_host(), h.y.to_host(), h.z.to_host()},
                                 n);
}

}  // namespace qz::game
