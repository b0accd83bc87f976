#include "qz-engine/src/fx_draw/fx_geometry.hpp"

#include <algorithm>
#include <bit>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

namespace {

namespace host = game::host;

float fx_geo_dot(const FxPoint3& a, const FxPoint3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v scaled by the reciprocal of its length; a zero vector stays zero.
FxPoint3 fx_geo_normalised(const FxPoint3& v) {
    const float l2 = fx_geo_dot(v, v);
    if (l2 == 0.0f) return v;
    const float inv = 1.0f / host::sqrt_f32(l2);
    return {v[0] * inv, v[1] * inv, v[2] * inv};
}

// A 16-byte glass point as four little-endian floats.
std::array<float, 4> fx_geo_point4(const std::array<uint8_t, 16>& bytes) {
    std::array<float, 4> out{};
    for (size_t k = 0; k < 4; ++k) out[k] = std::bit_cast<float>(formats::load_le32(bytes.data() + 4 * k));
    return out;
}

// The glow ring's four (a, b) about the moby, as the console stores them.
constexpr std::array<std::array<float, 2>, 4> kFxRingOffsets{{
    {-1.1f, 9.616505e-8f},
    {-4.8082526e-8f, -1.1f},
    {1.1f, 0.0f},
    {8.304769e-8f, 1.1f},
}};
constexpr float kFxRingLift = 0.59f;
constexpr float kFxGlowHalfSize = 0.1333f;

}  // namespace

void fx_camera_square(MeshBuffers& buffers, const FxPoint3& centre, float size, float push, uint32_t rgba,
                      const FxPoint3& camera) {
    if ((rgba >> 24) == 0) return;
    const FxPoint3 d = fx_geo_normalised({camera[0] - centre[0], camera[1] - centre[1], camera[2] - centre[2]});
    const FxPoint3 r = fx_geo_normalised({d[1], -d[0], 0.0f});
    const FxPoint3 u{r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
    const FxPoint3 q{centre[0] + push * d[0], centre[1] + push * d[1], centre[2] + push * d[2]};
    std::array<std::array<float, 3>, 4> corners{};
    for (size_t k = 0; k < 3; ++k) {
        const float sr = size * r[k];
        const float su = size * u[k];
        corners[0][k] = q[k] - sr + su;
        corners[1][k] = q[k] - sr - su;
        corners[2][k] = q[k] + sr + su;
        corners[3][k] = q[k] + sr - su;
    }
    push_quad(buffers, corners, {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}}, {rgba, rgba, rgba, rgba});
}

void fx_glow_square(MeshBuffers& buffers, const FxPoint3& centre, uint32_t rgba, const FxPoint3& camera) {
    fx_camera_square(buffers, centre, kFxGlowHalfSize, 0.0f, rgba, camera);
}

FxPrimGroup fx_glow_ring(const FxMatrix& matrix, const FxPoint3& position, uint16_t colour_half,
                         const FxPoint3& camera) {
    FxPrimGroup group;
    group.texture = kFxGlowTexture;
    group.mode = 1;
    const uint32_t rgba = uint32_t{colour_half} << 16;
    for (const std::array<float, 2>& ab : kFxRingOffsets) {
        FxPoint3 c{};
        for (size_t k = 0; k < 3; ++k)
            c[k] = position[k] + ab[0] * matrix[k] + ab[1] * matrix[4 + k] + kFxRingLift * matrix[8 + k];
        fx_glow_square(group.buffers, c, rgba, camera);
    }
    return group;
}

FxPoint3 fx_transform_point4(const FxMatrix& matrix, const std::array<float, 4>& point) {
    FxPoint3 out{};
    for (size_t k = 0; k < 3; ++k)
        out[k] = point[0] * matrix[k] + point[1] * matrix[4 + k] + point[2] * matrix[8 + k] + point[3] * matrix[12 + k];
    return out;
}

FxPrimGroup fx_list_mesh(const ShipGlass& list, const FxMatrix& matrix, const FxPoint3& camera, bool refresh,
                         FxReflectionState& state) {
    const size_t n = list.points.size();
    std::vector<FxPoint3> world(n);
    for (size_t i = 0; i < n; ++i) world[i] = fx_transform_point4(matrix, fx_geo_point4(list.points[i]));
    if (state.current.size() != n) state.current.assign(n, {0.0f, 0.0f});
    if (state.previous.size() != n) state.previous.assign(n, {0.0f, 0.0f});

    if (!refresh && state.initialised) {
        if (state.dirty) {
            state.previous = state.current;
            state.dirty = false;
        }
        state.fade = kFxReflectionBlendFrames;
    } else {
        state.dirty = true;
        if (state.fade > 0) state.fade -= 1;
        const int32_t e = state.fade;
        const size_t live = std::min(n, list.second_points.size());
        for (size_t i = 0; i < live; ++i) {
            const FxPoint3& p = world[i];
            const FxPoint3 v = fx_geo_normalised({p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]});
            const FxPoint3 normal = fx_geo_normalised(fx_transform_point4(matrix, fx_geo_point4(list.second_points[i])));
            const FxPoint3 k{0.1f * normal[0], 0.1f * normal[1], 0.1f * normal[2]};
            const float twice = 2.0f * fx_geo_dot(v, k);
            const FxPoint3 r = fx_geo_normalised({v[0] - twice * k[0], v[1] - twice * k[1], v[2] - twice * k[2]});
            const float m = 2.0f * host::sqrt_f32(2.0f * (r[2] + 1.0f));
            std::array<float, 2> uv{r[0] / m + 0.5f, r[1] / m + 0.5f};
            if (state.initialised && e != 0) {
                const float w = float(e) / 60.0f;
                const std::array<float, 2>& frozen = at(state.previous, i);
                uv = {uv[0] + (frozen[0] - uv[0]) * w, uv[1] + (frozen[1] - uv[1]) * w};
            }
            at(state.current, i) = uv;
        }
        state.initialised = true;
    }

    FxPrimGroup group;
    group.texture = kFxReflectionTexture;
    group.mode = 0;
    for (const std::array<uint16_t, 4>& quad : list.quads) {
        std::array<std::array<float, 3>, 4> corners{};
        std::array<std::array<float, 2>, 4> uvs{};
        for (size_t c = 0; c < 4; ++c) {
            corners[c] = at(world, quad[c]);
            uvs[c] = at(state.current, quad[c]);
        }
        push_quad(group.buffers, corners, uvs, {list.word, list.word, list.word, list.word});
    }
    return group;
}

}  // namespace qz::engine
