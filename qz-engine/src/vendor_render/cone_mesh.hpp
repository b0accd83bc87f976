// The vendor's light cones: a cone shape is four quads over nine vertices;
// the vendor's own cone is drawn through its matrix, and every cone item
// (a moby that casts a cone) draws the second shape turned with the follow
// camera's heading and scaled by its size, with a glow ring that rises and
// fades at its base. Both scroll their texture along v.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/vendor_render/vendor_rt.hpp"

namespace qz::engine::vendor_render {

inline constexpr uint64_t kConeTexture = 24, kConeRingTexture = 27;

using ConeTransform = std::function<ConePoint(const ConePoint&)>;

// Whether every index of the face names one of the nine vertices.
bool cone_face_sound(const ConeFace& face);
// The face's four vertices through the transform, and its four UVs with
// the scroll added to v. The face must be sound.
std::array<ConePoint, 4> cone_face_positions(const ConeFace& face, const ConeShape& shape,
                                             const ConeTransform& transform);
std::array<std::array<float, 2>, 4> cone_face_uvs(const ConeFace& face, const ConeShape& shape, float scroll);

// The shape's faces as one group of FX texture 24 (alpha blended). A face
// with an index of 9 or more is left out; the return value counts them.
uint32_t build_cone_mesh(FxPrimGroup& out, const ConeShape& shape, const ConeTransform& transform, float scroll);

// The copy of a cone record handed to another user.
ConeRecord clone_canvas_mesh(const ConeRecord& record);

// The heading the cones turn with: a value that is not finite becomes the
// largest finite f32 of its sign.
float cone_heading(float yaw);

// The point transform of a cone item: turned by (c, s) and scaled by its
// size about the vertical axis, then moved to its position.
ConeTransform cone_item_transform(const ConeItem& item, float c, float s);

// The glow ring at the base of a cone item, t its rise (0 to 1): a group of
// FX texture 27.
FxPrimGroup cone_ring(const ConeItem& item, float c, float s, float t);

// One animation step of the scroll values: +0.01, and past 1 back by 1
// (the cone) or to 0 (the ring).
float cone_scroll_step(float scroll);
float ring_scroll_step(float scroll);

// What the vendor's own cone is drawn with: its shape's record, the
// vendor's matrix (three axis columns and a translation) and its scroll.
struct VendorConeSource {
    std::array<ConePoint, 4> matrix{};
    float scroll = 0;
};
ConePoint vendor_affine_point(const std::array<ConePoint, 4>& matrix, const ConePoint& p);

// The frame's cone groups in drawing order: the vendor's own cone (when
// given), then per cone item its cone and its ring. In an advancing frame
// both scroll values step once per item. `skipped` counts faces left out.
struct ConeFrame {
    std::vector<FxPrimGroup> groups;
    uint32_t skipped = 0;
};
ConeFrame vendor_cone_groups(const ConeRecord* record, const std::optional<VendorConeSource>& own,
                             const std::vector<ConeItem>& items, float yaw, bool advancing, float& cone_scroll,
                             float& ring_scroll);

// The line for a frame that left faces out.
std::string cone_skipped_line(uint32_t faces);

}  // namespace qz::engine::vendor_render
