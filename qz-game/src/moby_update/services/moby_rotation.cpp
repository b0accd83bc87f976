/*
 * Turns a moby's three angles into rotation rows in console arithmetic and writes them into its
 * matrix.
 */
#include "qz-game/src/moby_update/services/moby_rotation.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"

namespace qz::game {

void moby_apply_pvar_rotation(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const Ps2Mat4 rows = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    // Row i starts at word 4 * i: i = 2 fills words 8 to 11, and 12 to 15 stay.
    for (size_t i = 0; i < 3; ++i) {
        const Ps2Vec& r = at(rows, i);
        at(m.matrix, 4 * i) = r.x;
        at(m.matrix, 4 * i + 1) = r.y;
        at(m.matrix, 4 * i + 2) = r.z;
        at(m.matrix, 4 * i + 3) = formats::ps2::kZero;
    }
}

}  // namespace qz::game
