/*
 * Builds the vendor's cones and rings as FX primitive groups from plain values, without touching
 * the world. vendor_cone_groups drives it: it settles one heading for the frame, then sends each
 * shape's faces through build_cone_mesh with a point transform, which is either the vendor's
 * matrix or an item's turn, scale and move. The caller owns the item and ring scroll values; they
 * are stepped in place, so they carry over between frames.
 */
#include "qz-engine/src/vendor_render/cone_mesh.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine::vendor_render {

namespace {

constexpr float kConeScrollStep = 0.01f;
constexpr uint32_t kConeRingGrey = 0x00808080;

std::array<uint32_t, 4> cone_face_colours(const ConeFace& face, const ConeShape& shape) {
    return {at(shape.colours, at(face, 0)), at(shape.colours, at(face, 1)), at(shape.colours, at(face, 2)),
            at(shape.colours, at(face, 3))};
}

}  // namespace

bool cone_face_sound(const ConeFace& face) {
    for (const uint64_t i : face)
        if (i >= kConeVertices) return false;
    return true;
}

std::array<ConePoint, 4> cone_face_positions(const ConeFace& face, const ConeShape& shape,
                                             const ConeTransform& transform) {
    std::array<ConePoint, 4> out{};
    for (size_t k = 0; k < 4; ++k) at(out, k) = transform(at(shape.vertices, at(face, k)));
    return out;
}

std::array<std::array<float, 2>, 4> cone_face_uvs(const ConeFace& face, const ConeShape& shape, float scroll) {
    std::array<std::array<float, 2>, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const std::array<float, 2>& uv = at(shape.uvs, at(face, k));
        at(out, k) = {uv[0], uv[1] + scroll};
    }
    return out;
}

uint32_t build_cone_mesh(FxPrimGroup& out, const ConeShape& shape, const ConeTransform& transform, float scroll) {
    out.texture = kConeTexture;
    out.mode = 0;
    uint32_t skipped = 0;
    for (const ConeFace& face : shape.faces) {
        // The check has to come first: the helpers below index the shape's vertices, UVs and
        // colours with the face's values. An index of 8 passes, 9 drops the whole quad.
        if (!cone_face_sound(face)) {
            ++skipped;
            continue;
        }
        push_quad(out.buffers, cone_face_positions(face, shape, transform), cone_face_uvs(face, shape, scroll),
                  cone_face_colours(face, shape));
    }
    return skipped;
}

ConeRecord clone_canvas_mesh(const ConeRecord& record) {
    ConeRecord copy;
    copy.a = record.a;
    copy.b = record.b;
    return copy;
}

float cone_heading(float yaw) {
    // A NaN is not finite either and is sorted by its sign bit, so the sine and cosine taken from
    // the result get a finite angle.
    if (std::isfinite(yaw)) return yaw;
    return std::signbit(yaw) ? std::numeric_limits<float>::lowest() : std::numeric_limits<float>::max();
}

ConeTransform cone_item_transform(const ConeItem& item, float c, float s) {
    // Position and size are captured by value, so the transform does not depend on the item
    // staying alive.
    return [p = item.position, r0 = item.size, c, s](const ConePoint& v) {
        // The size scales x and y only; the height is added as it is. With c 0, s 1 and size 2,
        // the vertex (1, 0, 3) lands at the position plus (0, 2, 3).
        return ConePoint{p[0] + r0 * (c * v[0] - s * v[1]), p[1] + r0 * (c * v[1] + s * v[0]), p[2] + v[2]};
    };
}

FxPrimGroup cone_ring(const ConeItem& item, float c, float s, float t) {
    // The ring grows from a point as it rises. At t 0.5 and size 2, r is 1.2, and the corners lie
    // 1.8 and 1.6 above the item; the 0.2 between `high` and `low` holds at every t.
    const float r = 1.2f * t * item.size;
    const float px = item.position[0], py = item.position[1], pz = item.position[2];
    const float high = pz + 1.1f + 1.4f * t, low = pz + 0.9f + 1.4f * t;
    const std::array<ConePoint, 4> corners{{{px - r * c + r * s, py - r * s - r * c, high},
                                            {px + r * c + r * s, py - r * c + r * s, low},
                                            {px - r * c - r * s, py - r * s + r * c, high},
                                            {px + r * c - r * s, py + r * c + r * s, low}}};
    // Opacity falls from 128 at t 0 to 0 at t 1, so the byte cast does not wrap in that range. At
    // t 0.25 it is 96, which gives the colour 0x60808080.
    const int32_t alpha = game::saturating_cast<int32_t>((1.0f - t) * 128.0f);
    const uint32_t colour = kConeRingGrey | uint32_t{game::wrapping_cast<uint8_t>(alpha)} << 24;
    FxPrimGroup ring;
    ring.texture = kConeRingTexture;
    push_quad(ring.buffers, corners, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {colour, colour, colour, colour});
    return ring;
}

float cone_scroll_step(float scroll) {
    const float next = scroll + kConeScrollStep;
    // Keeping the remainder avoids a jump in the texture: 0.995 goes to about 0.005.
    return next > 1.0f ? next - 1.0f : next;
}

float ring_scroll_step(float scroll) {
    const float next = scroll + kConeScrollStep;
    return next > 1.0f ? 0.0f : next;
}

ConePoint vendor_affine_point(const std::array<ConePoint, 4>& m, const ConePoint& p) {
    ConePoint out{};
    for (size_t k = 0; k < 3; ++k) at(out, k) = m[0][k] * p[0] + m[1][k] * p[1] + m[2][k] * p[2] + m[3][k];
    return out;
}

ConeFrame vendor_cone_groups(const ConeRecord* record, const std::optional<VendorConeSource>& own,
                             const std::vector<ConeItem>& items, float yaw, bool advancing, float& cone_scroll,
                             float& ring_scroll) {
    ConeFrame frame;
    // Without a record the rings are left out along with the cones, and neither scroll value
    // steps.
    if (!record) return frame;
    const float a = cone_heading(yaw);
    const float c = game::host::cos_f32(a), s = game::host::sin_f32(a);
    if (own) {
        FxPrimGroup cone;
        const std::array<ConePoint, 4> m = own->matrix;
        frame.skipped += build_cone_mesh(cone, record->a, [m](const ConePoint& p) { return vendor_affine_point(m, p); },
                                         own->scroll);
        frame.groups.push_back(std::move(cone));
    }
    for (const ConeItem& item : items) {
        // The step comes before each item's cone, so items share one running value: from 0.5,
        // three items are drawn at about 0.51, 0.52 and 0.53.
        if (advancing) cone_scroll = cone_scroll_step(cone_scroll);
        FxPrimGroup cone;
        frame.skipped += build_cone_mesh(cone, record->b, cone_item_transform(item, c, s), cone_scroll);
        frame.groups.push_back(std::move(cone));
        if (advancing) ring_scroll = ring_scroll_step(ring_scroll);
        frame.groups.push_back(cone_ring(item, c, s, ring_scroll));
    }
    return frame;
}

std::string cone_skipped_line(uint32_t faces) {
    return fmt::format("vendor render: {} cone face(s) with a vertex index past 8 left out", faces);
}

}  // namespace qz::engine::vendor_render
