/*
 * Turns effect positions, colours and tables into textured quads and triangle strips, gathered in
 * draw groups. Camera-facing shapes build their axes from the unit direction to the camera and
 * cross products, so a view straight along the turning axis gives zero axes and a collapsed shape.
 * The glow ring passes through the small glow square to the camera square, while the nanotech glow
 * places its points in a frame of its own. The glass mesh alone keeps memory between calls, in a
 * reflection state that the caller owns and must hand back for the same moby.
 */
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
    // A zero vector is returned before the division, which would otherwise give NaN corners. The
    // camera square depends on this: with the camera at its centre, d, r and u all become zero and
    // the four corners meet in one point.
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

// The nanotech glow's strips over the strip vertices, each [first, end).
constexpr std::array<std::array<size_t, 2>, 3> kFxNanoStrips{{{0, 148}, {146, 255}, {254, 290}}};
constexpr float kFxNanoRaise = 0.5f;
// The alpha is the top byte, 0x10; the other three bytes are an equal grey.
constexpr uint32_t kFxNanoRefractionColour = 0x107F7F7Fu;
constexpr float kFxRefractionTile = 8.0f;

float fx_geo_host(formats::Ps2Float f) { return formats::ps2_to_ieee(f).to_host(); }

// a x b.
FxPoint3 fx_geo_cross(const FxPoint3& a, const FxPoint3& b) {
    return {at(a, 1) * at(b, 2) - at(a, 2) * at(b, 1), at(a, 2) * at(b, 0) - at(a, 0) * at(b, 2),
            at(a, 0) * at(b, 1) - at(a, 1) * at(b, 0)};
}

FxPoint3 fx_geo_host3(const std::array<formats::Ps2Float, 3>& v) {
    return {fx_geo_host(v[0]), fx_geo_host(v[1]), fx_geo_host(v[2])};
}

// The camera-facing frame of the nanotech glow: its centre and the axes a
// table point's x, y and z run along.
struct FxNanoFrame {
    FxPoint3 centre, d, s, u;
    // x moves a point along d toward the camera, y along s and z along u. The point (2, 0, 0)
    // lands two units nearer the camera than the centre.
    FxPoint3 place(const FxPoint3& p) const {
        FxPoint3 out{};
        for (size_t k = 0; k < 3; ++k) out[k] = centre[k] + p[0] * d[k] + p[1] * s[k] + p[2] * u[k];
        return out;
    }
};

// A quad corner of a vertex table: the vertex, or the origin for an index
// past the table.
FxPoint3 fx_nano_corner(const std::vector<std::array<formats::Ps2Float, 3>>& vertices, uint16_t index) {
    return index < vertices.size() ? fx_geo_host3(vertices[index]) : FxPoint3{};
}

}  // namespace

void fx_camera_square(MeshBuffers& buffers, const FxPoint3& centre, float size, float push, uint32_t rgba,
                      const FxPoint3& camera) {
    if ((rgba >> 24) == 0) return;
    const FxPoint3 d = fx_geo_normalised({camera[0] - centre[0], camera[1] - centre[1], camera[2] - centre[2]});
    // Swapping d's x and y and negating one gives a level axis at right angles to d, and u
    // completes the frame. For a camera on the +x side, d is (1, 0, 0), r is (0, -1, 0) and u is
    // (0, 0, 1), so the square stands upright.
    const FxPoint3 r = fx_geo_normalised({d[1], -d[0], 0.0f});
    const FxPoint3 u = fx_geo_cross(r, d);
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
    // The corners zigzag instead of running round the edge: the first two share the -r side, the
    // last two the +r side. The uvs follow the same order.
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
    // 0x8040 becomes 0x80400000, alpha 0x80 and blue 0x40. A half below 0x0100 has alpha 0, so all
    // four squares are dropped and the group comes back empty.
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
    // The point is a row vector, so its w scales the translation row: w 1 places a position, w 0
    // turns a direction without moving it.
    for (size_t k = 0; k < 3; ++k)
        out[k] = point[0] * matrix[k] + point[1] * matrix[4 + k] + point[2] * matrix[8 + k] + point[3] * matrix[12 + k];
    return out;
}

std::vector<FxPoint3> transform_points_4x4(std::span<const std::array<float, 4>> points, const FxMatrix& matrix) {
    std::vector<FxPoint3> out;
    out.reserve(points.size());
    for (const std::array<float, 4>& p : points) out.push_back(fx_transform_point4(matrix, p));
    return out;
}

std::array<std::array<float, 2>, 4> fx_env_uvs(const std::array<FxPoint3, 4>& corners,
                                                        const FxPoint3& camera, const NanotechGlowTables& tables) {
    const float k = fx_geo_host(tables.refraction_value);
    std::array<std::array<float, 2>, 4> out{};
    for (size_t c = 0; c < 4; ++c) {
        FxPoint3 d{corners[c][0] - camera[0], corners[c][1] - camera[1], corners[c][2] - camera[2]};
        const float length = host::sqrt_f32(fx_geo_dot(d, d));
        if (length != 0.0f) {
            // After scaling, the offset's length is the refraction value, so the uvs depend on the
            // direction to the corner and not on its distance. With a value of 2, a corner
            // straight along +x gives u 1.5 and v 0.5.
            const float s = k / length;
            d = {d[0] * s, d[1] * s, d[2] * s};
        }
        out[c] = {host::fmod_f32(d[0] * 0.5f + 0.5f, kFxRefractionTile),
                  host::fmod_f32(d[2] * 0.5f + 0.5f, kFxRefractionTile)};
    }
    return out;
}

std::array<FxPrimGroup, 3> fx_nanotech_glow(const NanotechGlowTables& t, const NanotechGlowState& state,
                                            const FxPoint3& camera) {
    const FxPoint3 offset = fx_geo_host3(t.offset);
    FxNanoFrame f;
    f.centre = {state.position[0] + offset[0], state.position[1] + offset[1],
                state.position[2] + kFxNanoRaise + state.lift + offset[2]};
    f.d = fx_geo_normalised({camera[0] - f.centre[0], camera[1] - f.centre[1], camera[2] - f.centre[2]});
    const FxPoint3 a{state.orientation[6], state.orientation[7], state.orientation[8]};
    // s is at right angles to both the moby's last row a and the view, and u to both d and s. With
    // a as (0, 0, 1) and d as (1, 0, 0), s is (0, 1, 0) and u is (0, 0, 1), so the table's z stays
    // upright.
    f.s = fx_geo_normalised(fx_geo_cross(a, f.d));
    f.u = fx_geo_cross(f.d, f.s);

    std::array<FxPrimGroup, 3> groups;
    FxPrimGroup& strips = groups[0];
    strips.texture = t.strip_texture;
    strips.mode = std::bit_cast<int8_t>(t.strip_mode);
    // The shortest of the three tables sets the limit, and both ends of a range are held to it.
    // With 150 usable vertices the second strip keeps 146 to 149 and the third becomes empty.
    const size_t count = std::min({t.strip_vertices.size(), t.strip_uvs.size(), t.strip_colours.size()});
    for (const std::array<size_t, 2>& range : kFxNanoStrips) {
        const size_t first = std::min(range[0], count);
        const size_t end = std::min(range[1], count);
        // Taken before this strip's vertices go in, since its indices count from there. Vertices
        // shared by two ranges are pushed again, which keeps triangles from bridging two strips.
        const uint32_t base = game::narrow<uint32_t>(strips.buffers.vertex_count());
        for (size_t i = first; i < end; ++i)
            push_vertex(strips.buffers, f.place(fx_geo_host3(t.strip_vertices[i])),
                        {fx_geo_host(t.strip_uvs[i][0]), fx_geo_host(t.strip_uvs[i][1])}, t.strip_colours[i]);
        const uint32_t k = game::narrow<uint32_t>(end - first);
        // Written as j + 2 < k because k - 2 would wrap for a strip of fewer than two vertices.
        for (uint32_t j = 0; j + 2 < k; ++j)
            strips.buffers.indices.insert(strips.buffers.indices.end(), {base + j, base + j + 1, base + j + 2});
    }

    FxPrimGroup& glow = groups[1];
    glow.texture = kFxGlowTexture;
    glow.mode = 1;
    // With an offset of 0, no lift gives alpha 128 and a lift of half the range gives 160. The sum
    // keeps its low byte alone, so a lift of twice the range reaches 256, wraps to 0 and draws no
    // glow quads.
    const float level = state.lift / fx_geo_host(t.glow_range) * 64.0f + 128.0f;
    const uint32_t alpha = (game::wrapping_cast<uint32_t>(game::saturating_cast<int32_t>(level)) +
                            game::wrapping_cast<uint32_t>(t.glow_alpha_offset)) &
                           0xFFu;
    if (alpha != 0) {
        const uint32_t rgba = (t.glow_colour & 0xFFFFFFu) | alpha << 24;
        const float scale = fx_geo_host(t.glow_scale);
        const float wide = scale * fx_geo_host(t.glow_scale_factor);
        for (const formats::OverlayQuad& q : t.glow_quads) {
            std::array<std::array<float, 3>, 4> corners{};
            for (size_t c = 0; c < 4; ++c) {
                const FxPoint3 v = fx_nano_corner(t.glow_vertices, q[c]);
                // The first two corners of a quad use the plain scale and the last two the widened
                // one, so the quad flares from one edge to the other.
                const float m = c < 2 ? scale : wide;
                corners[c] = f.place({v[0] * m, v[1] * m, v[2] * m});
            }
            // All corners sample the middle of the texture, so the glow has one flat colour.
            push_quad(glow.buffers, corners, {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
                      {rgba, rgba, rgba, rgba});
        }
    }

    FxPrimGroup& refraction = groups[2];
    refraction.texture = t.second_texture;
    refraction.mode = 0;
    if (state.flag) {
        const std::array<float, 9>& o = state.orientation;
        for (const formats::OverlayQuad& q : t.second_quads) {
            std::array<FxPoint3, 4> corners{};
            for (size_t c = 0; c < 4; ++c) {
                // These vertices turn with the moby's own rotation rather than the camera-facing
                // frame, but share its centre.
                const FxPoint3 v = fx_nano_corner(t.second_vertices, q[c]);
                for (size_t k = 0; k < 3; ++k)
                    corners[c][k] = v[0] * o[k] + v[1] * o[3 + k] + v[2] * o[6 + k] + f.centre[k];
            }
            const auto uvs = fx_env_uvs(corners, camera, t);
            const uint32_t c = kFxNanoRefractionColour;
            push_quad(refraction.buffers, corners, uvs, {c, c, c, c});
        }
    }
    return groups;
}

std::optional<FxPoint3> fx_anchor_point(std::span<const FxAttachedItem> items,
                                            const game::FxAttachedSprite& sprite) {
    const auto first = [&](uint8_t kind) -> const FxAttachedItem* {
        // Items are searched in list order and hidden ones skipped. If the first shown item's
        // joint is missing, a later item of the same kind is not tried.
        for (const FxAttachedItem& item : items)
            if (item.kind == kind && item.active) return &item;
        return nullptr;
    };
    const auto joint = [&](uint8_t kind) -> std::optional<FxPoint3> {
        const FxAttachedItem* item = first(kind);
        if (item == nullptr || sprite.joint >= item->joints.size()) return std::nullopt;
        return item->joints[sprite.joint];
    };
    const FxPoint3& p = sprite.position;
    switch (sprite.anchor) {
    case 1:
        return joint(0);
    case 3:
        return joint(3);
    case 2: {
        const FxAttachedItem* item = first(0);
        if (item == nullptr) return std::nullopt;
        FxPoint3 out{};
        for (size_t k = 0; k < 3; ++k)
            out[k] = p[0] * item->axes[0][k] + p[1] * item->axes[1][k] + p[2] * item->axes[2][k] +
                     item->translation[k];
        return out;
    }
    case 4: {
        const FxAttachedItem* item = first(5);
        if (item == nullptr) return std::nullopt;
        // The sprite's x serves as a height here; its y and z are not read.
        return FxPoint3{item->translation[0], item->translation[1], item->translation[2] + p[0]};
    }
    default:
        return p;
    }
}

int16_t clamp_0_2(int16_t value) { return std::clamp<int16_t>(value, 0, 2); }

FxPrimGroup fx_list_mesh(const ShipGlass& list, const FxMatrix& matrix, const FxPoint3& camera, bool refresh,
                         FxReflectionState& state) {
    const size_t n = list.points.size();
    std::vector<std::array<float, 4>> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = fx_geo_point4(list.points[i]);
    const std::vector<FxPoint3> world = transform_points_4x4(points, matrix);
    // A changed point count clears the stored uvs, because both lists are indexed by vertex.
    if (state.current.size() != n) state.current.assign(n, {0.0f, 0.0f});
    if (state.previous.size() != n) state.previous.assign(n, {0.0f, 0.0f});

    if (!refresh && state.initialised) {
        // The first frozen frame saves the uvs last drawn; later ones find `dirty` clear and keep
        // that copy. Freezing again in the middle of a blend saves the blended uvs, so the next
        // blend starts from what was on screen.
        if (state.dirty) {
            state.previous = state.current;
            state.dirty = false;
        }
        state.fade = kFxReflectionBlendFrames;
    } else {
        state.dirty = true;
        // Counted down before use: the first refreshed frame after a freeze blends with 59/60, and
        // the sixtieth reaches 0 and takes the live uvs.
        if (state.fade > 0) state.fade -= 1;
        const int32_t e = state.fade;
        // Vertices without an entry in the second list keep the uvs they had, (0, 0) after a
        // resize.
        const size_t live = std::min(n, list.second_points.size());
        for (size_t i = 0; i < live; ++i) {
            const FxPoint3& p = world[i];
            const FxPoint3 v = fx_geo_normalised({p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]});
            const FxPoint3 normal = fx_geo_normalised(fx_transform_point4(matrix, fx_geo_point4(list.second_points[i])));
            const FxPoint3 k{0.1f * normal[0], 0.1f * normal[1], 0.1f * normal[2]};
            const float twice = 2.0f * fx_geo_dot(v, k);
            const FxPoint3 r = fx_geo_normalised({v[0] - twice * k[0], v[1] - twice * k[1], v[2] - twice * k[2]});
            // The sphere-map divisor for a unit r. An r of (0, 0, 1) gives 4 and the texture's
            // middle (0.5, 0.5); (1, 0, 0) gives about 2.83 and u about 0.85.
            const float m = 2.0f * host::sqrt_f32(2.0f * (r[2] + 1.0f));
            std::array<float, 2> uv{r[0] / m + 0.5f, r[1] / m + 0.5f};
            if (state.initialised && e != 0) {
                const float w = float(e) / 60.0f;
                const std::array<float, 2>& frozen = at(state.previous, i);
                // The weight belongs to the frozen uv: from a frozen 0.2 to a live 0.8, the first
                // frame at 59/60 gives 0.21.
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
            // Quad indices must stay below the point count, since both lists hold one entry per
            // point.
            corners[c] = at(world, quad[c]);
            uvs[c] = at(state.current, quad[c]);
        }
        push_quad(group.buffers, corners, uvs, {list.word, list.word, list.word, list.word});
    }
    return group;
}

}  // namespace qz::engine
