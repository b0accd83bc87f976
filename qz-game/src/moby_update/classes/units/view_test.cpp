/*
 * Tests a sphere against a camera view and builds the corners of a square billboard that faces a
 * given direction. The two routines share no state and do not call each other; each works from its
 * arguments alone. The sphere test returns a verdict, while the billboard routine fills a record
 * owned by the caller.
 */
#include "qz-game/src/moby_update/classes/units/view_test.hpp"

#include <cmath>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"

namespace qz::game::units {

// Returns -1 for a sphere outside the view, 1 for one wholly inside and 0 for one that crosses a
// boundary.
int32_t view_sphere_visible(const ViewRecord& view, float margin, const std::array<float, 4>& sphere) {
    const Ps2Vec probe{Ps2Float::from_host(sphere[0]), Ps2Float::from_host(sphere[1]), Ps2Float::from_host(sphere[2]),
                       Ps2Float::from_host(sphere[3])};
    if (sphere_outside_view(view, Ps2Float::from_host(margin), probe)) return -1;
    std::array<float, 3> d{};
    // The view position is in 1/1024 units, so the sphere's centre and radius are scaled up to
    // match.
    for (size_t i = 0; i < 3; ++i) d[i] = sphere[i] * 1024.0f - view.position[i].to_host();
    std::array<float, 3> l{};
    const std::array<float, 9>& axes = view.rotation;
    // Turns the offset into view axes; the third component is the depth.
    for (size_t c = 0; c < 3; ++c) l[c] = d[0] * axes[c] + d[1] * axes[3 + c] + d[2] * axes[6 + c];
    const float r = sphere[3] * 1024.0f;
    const float a = view.tan_x, b = view.tan_y, c = view.sec_x, e = view.sec_y;
    const float g = (host::sqrt_f32(16.0f * (a * a) + 1.0f) / c + host::sqrt_f32(16.0f * (b * b) + 1.0f) / e) / 2.0f;
    const float z = l[2];
    const bool across_x = 4.0f * z * a - (r * c * g + std::fabs(l[0])) >= 0.0f;
    const bool across_y = 4.0f * z * b - (r * e * g + std::fabs(l[1])) >= 0.0f;
    // In the scaled units the far limit is 728 x 1024 and the near one 1/32 of a unit. The whole
    // sphere has to lie between them.
    const bool short_of_far = z + r - 745472.0f < 0.0f;
    const bool past_near = z - r - 32.0f >= 0.0f;
    return across_x && across_y && short_of_far && past_near ? 1 : 0;
}

void billboard_quad(BillboardQuadOut& out, const BillboardQuadIn& quad) {
    static constexpr std::array<std::array<float, 3>, 4> kOffsets = {
        {{1.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}}};
    const std::array<float, 3>& n = quad.facing;
    const float length = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    std::array<float, 3> u{};
    if (length != 0.0f) u = {n[0] / length, n[1] / length, n[2] / length};
    for (size_t k = 0; k < 4; ++k) {
        const std::array<float, 3>& o = kOffsets[k];
        // Removing the part along the facing puts the corner in the plane across it. Facing (0, 0,
        // 1) removes nothing: a half size of 2 puts corner 0 at the centre + (2, -2, 0).
        const float along = o[0] * u[0] + o[1] * u[1] + o[2] * u[2];
        for (size_t i = 0; i < 3; ++i) out.corners[k][i] = quad.centre[i] + quad.half_size * (o[i] - along * u[i]);
    }
    out.uv = {{{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}};
}

}  // namespace qz::game::units
