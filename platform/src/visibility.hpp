// Whether an entity is drawn: its own choice (`Visibility`), what its
// ancestors' choices make of it (`InheritedVisibility`), and whether any
// camera sees it in this frame (`ViewVisibility`).
//
// Every frame, in PostUpdate, the propagation gives each entity with a
// `Visibility` its inherited value (hidden when it or, for `Inherited`, an
// ancestor with a `Visibility` is hidden; an ancestor without one counts as
// visible), then the view check sets its view visibility: inherited, on a
// layer of an active camera and, for a mesh seen by a 3D camera, with its
// bounding box inside that camera's frustum unless it carries
// `NoFrustumCulling`. Both components are inserted where missing and written
// only when their value changes. Extraction leaves out entities whose view
// visibility is false; entities without a `Visibility` are always drawn.
#pragma once

#include <cstdint>

#include "platform/src/camera.hpp"
#include "platform/src/labels.hpp"
#include "platform/src/math.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

enum class Visibility : uint8_t { Inherited, Hidden, Visible };
struct InheritedVisibility {
    bool visible = true;
    friend constexpr bool operator==(InheritedVisibility, InheritedVisibility) = default;
};
struct ViewVisibility {
    bool visible = false;
    friend constexpr bool operator==(ViewVisibility, ViewVisibility) = default;
};
// A mesh that every camera on its layers sees, wherever its bounding box is
// (its shader moves or culls the vertices itself).
struct NoFrustumCulling {};

namespace visibility_set {
inline constexpr SetLabel Propagate{"VisibilityPropagate"};
inline constexpr SetLabel CheckVisibility{"CheckVisibility"};
}  // namespace visibility_set

// An axis-aligned box (empty when min > max).
struct Aabb {
    Vec3 min{1, 1, 1}, max{0, 0, 0};
    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
};
// False only when the box, carried by the matrix, lies wholly outside one of
// the frustum's half-spaces.
bool aabb_in_frustum(const Aabb& local, const Mat4& world_from_local, const Frustum& frustum);

void visibility_propagate_system(World& world);
// The view check, with its cache of mesh bounding boxes.
System check_visibility_system();

}  // namespace qz::platform
