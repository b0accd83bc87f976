/*
 * Converts between rotation rows and quaternions, blends two quaternions, and looks up two facts
 * about a moby: its class's spawn scale and a pick from its group. For a gradual turn,
 * quat_from_matrix supplies the two ends, quat_slerp a step between them and rows_of_quat the
 * matrix to use. quat_from_matrix expects pure rotation rows, and normalize_rows3 gives rows unit
 * length when they carry scale. The maths keeps no state; group_pick_668 draws from the seed in
 * ctx, so its calls affect later random results.
 */
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

Quat normalised_or_identity(const Quat& q) {
    const float sq = ((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3];
    if (sq == 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
    const float l = host::sqrt_f32(sq);
    return {q[0] / l, q[1] / l, q[2] / l, q[3] / l};
}

}  // namespace

// Each branch solves first for a component that cannot be near zero, so s is four times that
// component and a sound divisor for the others. The identity has trace 3, so s = 4 and the result
// is (0, 0, 0, 1). A half turn about x has diagonal (1, -1, -1) and trace -1, takes the x branch
// with s = 4 and gives (1, 0, 0, 0).
Quat quat_from_matrix(const Rows3& m) {
    Quat q{};
    const float trace = (m[0][0] + m[1][1]) + m[2][2];
    if (trace > 0.0f) {
        const float s = host::sqrt_f32(trace + 1.0f) * 2.0f;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = host::sqrt_f32(((1.0f + m[0][0]) - m[1][1]) - m[2][2]) * 2.0f;
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const float s = host::sqrt_f32(((1.0f + m[1][1]) - m[0][0]) - m[2][2]) * 2.0f;
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const float s = host::sqrt_f32(((1.0f + m[2][2]) - m[0][0]) - m[1][1]) * 2.0f;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
    }
    return normalised_or_identity(q);
}

Rows3 rows_of_quat(const Quat& q) {
    const float x = q[0], y = q[1], z = q[2], qw = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * qw), 2 * (x * z + y * qw)},
             {2 * (x * y + z * qw), 1 - 2 * (x * x + z * z), 2 * (y * z - x * qw)},
             {2 * (x * z - y * qw), 2 * (y * z + x * qw), 1 - 2 * (x * x + y * y)}}};
}

Quat quat_slerp(const Quat& a, Quat b, float t) {
    float dot = ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
    // q and -q are the same rotation, so negating b picks the shorter arc.
    if (dot < 0.0f) {
        for (float& c : b) c = -c;
        dot = -dot;
    }
    const float m = dot;
    float w0 = 1.0f - t, w1 = t;
    // Closer pairs keep the linear weights, because sin(theta) nears zero there and would be a
    // poor divisor.
    if (!(m > std::bit_cast<float>(0x3F7FDF3Bu))) {
        const float theta = host::acos_f32(m > -1.0f ? m : -1.0f);
        const float s = host::sin_f32(theta);
        w0 = host::sin_f32((1.0f - t) * theta) / s;
        w1 = host::sin_f32(t * theta) / s;
    }
    Quat r;
    for (size_t i = 0; i < 4; ++i) r[i] = a[i] * w0 + b[i] * w1;
    const float l = host::sqrt_f32(((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]) + r[3] * r[3]);
    for (float& c : r) c = c / l;
    return r;
}

Rows3 normalize_rows3(const Rows3& m) {
    Rows3 out{};
    for (size_t i = 0; i < 3; ++i) {
        const float l = host::sqrt_f32((m[i][0] * m[i][0] + m[i][1] * m[i][1]) + m[i][2] * m[i][2]);
        if (l == 0.0f) continue;
        for (size_t k = 0; k < 3; ++k) out[i][k] = m[i][k] / l;
    }
    return out;
}

float class_base_scale(const ServicesContext& ctx, uint64_t row) {
    const auto tpl = ctx.classes.class_spawn_template(ctx.table[row].class_id);
    if (!tpl) return 0.0f;
    const float s = tpl->scale.to_host();
    // A NaN is replaced here too, by its sign bit.
    if (std::isfinite(s)) return s;
    const float big = std::numeric_limits<float>::max();
    return std::signbit(s) ? -big : big;
}

std::optional<uint64_t> group_pick_668(ServicesContext& ctx, uint64_t row) {
    std::optional<uint64_t> pick;
    for (uint64_t member : moby_group_members_of(ctx.table, ctx.game, row)) {
        const MobyRecord& m = ctx.table[member];
        if (m.class_id != 668 || m.state > 126) continue;
        if (!pick) {
            pick = member;
            continue;
        }
        const uint32_t n = (rand_next(ctx.seed) >> 16) & 0x7FFF;
        // With n = 256 the remainder is 1 and the member replaces the pick; with n = 255 it is 0
        // and the earlier pick stays.
        if ((n % 255) % 2 == 1) pick = member;
    }
    return pick;
}

}  // namespace qz::game
