/*
 * Builds the reordered matrix in a temporary before assigning it, so the output may be the same
 * matrix as the input.
 */
#include "qz-game/src/hero/bodies/body_ops.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

void mat4_rows_select(Ps2Mat4& out, const std::array<uint32_t, 4>& order, const Ps2Mat4& rows) {
    Ps2Mat4 picked;
    for (size_t i = 0; i < 4; ++i) {
        const Ps2Vec& row = at(rows, order[i]);
        for (int c = 0; c < 4; ++c) picked[i][c] = formats::ps2_flush_zero(row[c]);
    }
    out = picked;
}

}  // namespace qz::game
