/*
 * Derives view frusta from clip matrices and supplies the matrices and corner points of the
 * orthographic projection. Five planes come from sums and differences of matrix rows, while the
 * far plane comes from the camera's position and direction, so it does not depend on the matrix's
 * own depth range.
 */
#include "platform/src/camera.hpp"

#include <fmt/format.h>

namespace qz::platform {

bool Frustum::contains(Vec3 p) const {
    // A point exactly on a plane gives 0 and counts as inside.
    for (const Vec4& h : half_spaces)
        if (h.x * p.x + h.y * p.y + h.z * p.z + h.w < 0) return false;
    return true;
}

namespace {
Vec4 add(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 sub(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vec4 normalised_plane(Vec4 p) {
    const float len = length(Vec3{p.x, p.y, p.z});
    // Written as a negation so that a NaN length, like a zero one, returns the plane undivided.
    if (!(len > 0)) return p;
    return {p.x / len, p.y / len, p.z / len, p.w / len};
}
}  // namespace

Frustum frustum_with_custom_far(const Mat4& clip_from_world, Vec3 t, Vec3 back, float far) {
    const Vec4 r0 = clip_from_world.row(0), r1 = clip_from_world.row(1), r2 = clip_from_world.row(2),
               r3 = clip_from_world.row(3);
    Frustum f;
    // A clip-space point is right of the left edge when x >= -w, that is when (r3 + r0) dotted
    // with it is at least 0; the other sides follow the same way.
    f.half_spaces[0] = normalised_plane(add(r3, r0));
    f.half_spaces[1] = normalised_plane(sub(r3, r0));
    f.half_spaces[2] = normalised_plane(add(r3, r1));
    f.half_spaces[3] = normalised_plane(sub(r3, r1));
    // Reversed depth: the near plane is where depth reaches w.
    f.half_spaces[4] = normalised_plane(sub(r3, r2));
    // Points nearer than `far` along the viewing direction: dot(p - t, -back) <= far.
    const Vec3 n = normalize_or_zero(back);
    // With t = (0, 0, 10), back = (0, 0, 1) and far = 100 the offset is 90: z = -90 gives 0 and is
    // kept, z = -91 gives -1 and is outside.
    f.half_spaces[5] = {n.x, n.y, n.z, far - dot(t, n)};
    return f;
}

Mat4 OrthographicProjection::clip_from_view() const {
    return Mat4::orthographic(-width / 2, width / 2, -height / 2, height / 2, near, far_plane);
}

Mat4 OrthographicProjection::clip_from_view_for_sub_view(Vec2 full, Vec2 offset, Vec2 size) const {
    // The sub-rectangle's share of the full view, offset measured from the top left.
    const float sx = width / full.x, sy = height / full.y;
    // For width 800, full.x 1600, offset.x 400 and size.x 800, sx is 0.5, left is -400 + 200 =
    // -200 and the right edge is 200. The y offset is subtracted because it runs down while view y
    // runs up.
    const float left = -width / 2 + offset.x * sx, top = height / 2 - offset.y * sy;
    return Mat4::orthographic(left, left + size.x * sx, top - size.y * sy, top, near, far_plane);
}

std::array<Vec3, 8> OrthographicProjection::frustum_corners(float z_near, float z_far) const {
    const float hw = width / 2, hh = height / 2;
    return {Vec3{hw, -hh, z_near}, {hw, hh, z_near}, {-hw, hh, z_near}, {-hw, -hh, z_near},
            {hw, -hh, z_far},      {hw, hh, z_far},  {-hw, hh, z_far},  {-hw, -hh, z_far}};
}

std::string OrthographicProjection::debug() const {
    return fmt::format("OrthographicProjection {{ near: {}, far: {}, width: {}, height: {} }}", near, far_plane,
                       width, height);
}

}  // namespace qz::platform
