// The units' billboard quad: the square for a facing of zero length, along
// z and along x, the texture coordinates, and random quads against a plain
// model bit for bit. The units' view test of a sphere: its three answers in
// the table cases (behind, inside, across an edge, nearer than the near
// plane, past 728 units), and random views and spheres against a plain
// model.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/moby_update/classes/units/view_test.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"

namespace qz::game::units {
namespace {

using Corners = std::array<std::array<float, 3>, 4>;

TEST(UnitsBillboardQuad, FacesItsDirectionInTheTableCases) {
    struct Case {
        const char* what;
        std::array<float, 3> facing;
        Corners corners;
    };
    const Case cases[] = {
        {"zero length: the square unprojected", {0, 0, 0}, {{{12, 18, 30}, {8, 18, 30}, {12, 22, 30}, {8, 22, 30}}}},
        {"along z: the x-y square", {0, 0, 5}, {{{12, 18, 30}, {8, 18, 30}, {12, 22, 30}, {8, 22, 30}}}},
        {"along -z", {0, 0, -0.25f}, {{{12, 18, 30}, {8, 18, 30}, {12, 22, 30}, {8, 22, 30}}}},
        {"along x: a line of the y offsets", {3, 0, 0}, {{{10, 18, 30}, {10, 18, 30}, {10, 22, 30}, {10, 22, 30}}}},
        {"along y: a line of the x offsets", {0, -2, 0}, {{{12, 20, 30}, {8, 20, 30}, {12, 20, 30}, {8, 20, 30}}}},
    };
    for (const Case& c : cases) {
        BillboardQuadOut out;
        billboard_quad(out, {{10, 20, 30}, 2.0f, c.facing});
        EXPECT_EQ(out.corners, c.corners) << c.what;
        EXPECT_EQ(out.uv, (std::array<std::array<float, 2>, 4>{{{0, 1}, {0, 0}, {1, 1}, {1, 0}}}));
    }
    // A diagonal facing in x-y: the corners on its line keep nothing of it.
    BillboardQuadOut out;
    billboard_quad(out, {{0, 0, 0}, 1.0f, {1, 1, 0}});
    EXPECT_NEAR(out.corners[2][0], 0.0f, 1e-6f) << "(1, 1) lies along the facing";
    EXPECT_NEAR(out.corners[0][0], 1.0f, 1e-6f) << "(1, -1) is across it";
    EXPECT_NEAR(out.corners[0][1], -1.0f, 1e-6f);
}

// The same figures written out plainly: unit facing, the offset's part
// along it, the corner.
Corners quad_model(const BillboardQuadIn& q) {
    const float ox[4] = {1, -1, 1, -1}, oy[4] = {-1, -1, 1, 1};
    const float len = std::sqrt(q.facing[0] * q.facing[0] + q.facing[1] * q.facing[1] + q.facing[2] * q.facing[2]);
    const float ux = len == 0 ? 0 : q.facing[0] / len, uy = len == 0 ? 0 : q.facing[1] / len,
                uz = len == 0 ? 0 : q.facing[2] / len;
    Corners c{};
    for (int k = 0; k < 4; ++k) {
        const float d = ox[k] * ux + oy[k] * uy + 0.0f * uz;
        c[size_t(k)] = {q.centre[0] + q.half_size * (ox[k] - d * ux), q.centre[1] + q.half_size * (oy[k] - d * uy),
                        q.centre[2] + q.half_size * (0.0f - d * uz)};
    }
    return c;
}

TEST(UnitsBillboardQuad, RandomQuadsMatchThePlainModel) {
    uint32_t x = 0x9E3779B9u;
    const auto next = [&x](float scale) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f) * scale;
    };
    for (int i = 0; i < 3000; ++i) {
        BillboardQuadIn q{{next(500), next(500), next(100)}, next(8), {next(1), next(1), next(1)}};
        if (i % 7 == 0) q.facing[i % 3] = 0.0f;
        if (i % 50 == 0) q.facing = {0, 0, 0};
        BillboardQuadOut out;
        billboard_quad(out, q);
        ASSERT_EQ(out.corners, quad_model(q)) << i;
    }
}

// A camera at (10, 20, 5) looking along +x, half-view tangents 0.5 and 0.375.
ViewRecord units_view() {
    return view_frustum_record({10, 20, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f, 0.375f);
}

TEST(UnitsViewSphereVisible, TheThreeAnswersInTheTableCases) {
    struct Case {
        const char* what;
        std::array<float, 4> sphere;  // relative to the camera: ahead, left, up, radius
        float margin;
        int32_t answer;
    };
    const Case cases[] = {
        {"straight ahead", {50, 0, 0, 1}, 1000, 1},
        {"behind the camera", {-50, 0, 0, 1}, 1000, -1},
        {"past the cull test's far limit", {150, 0, 0, 1}, 100, -1},
        {"well out to the side", {50, 80, 0, 1}, 1000, -1},
        // The side limits stand at four times the tangents, drawn in by
        // about twice the radius: only a large sphere the cull test keeps
        // reaches past them.
        {"a large sphere across the side limit", {50, 40, 0, 30}, 1000, 0},
        {"a smaller one there", {50, 40, 0, 28}, 1000, 1},
        {"a large sphere across the top limit", {50, 0, 30, 25}, 1000, 0},
        {"across the view's side edge", {50, 25, 0, 3}, 1000, 1},
        {"just inside the side", {50, 20, 0, 0.5f}, 1000, 1},
        {"nearer than the near plane", {0.03f, 0, 0, 0.001f}, 1000, 0},
        {"just past the near plane", {0.04f, 0, 0, 0.001f}, 1000, 1},
        {"its radius reaches the near plane", {0.06f, 0, 0, 0.04f}, 1000, 0},
        {"short of 728 units", {720, 0, 0, 2}, 1000, 1},
        {"reaching 728 units", {727, 0, 0, 2}, 1000, 0},
    };
    const ViewRecord view = units_view();
    for (const Case& c : cases) {
        const std::array<float, 4> sphere = {10 + c.sphere[0], 20 + c.sphere[1], 5 + c.sphere[2], c.sphere[3]};
        EXPECT_EQ(view_sphere_visible(view, c.margin, sphere), c.answer) << c.what;
    }
}

// Points on each limit exactly (a view of zero width puts its side limits
// on the axis): the near plane and the side limits count as inside, the far
// limit as outside.
TEST(UnitsViewSphereVisible, EachLimitExactly) {
    struct Case {
        const char* what;
        float tan_x, tan_y;
        float ahead;  // along the view from the camera, world units; radius 0
        int32_t answer;
    };
    const Case cases[] = {{"on the near plane", 0.5f, 0.375f, 0.03125f, 1},
                          {"a step nearer", 0.5f, 0.375f, 0.0302734375f, 0},
                          {"on the far limit", 0.5f, 0.375f, 728.0f, 0},
                          {"a step short of it", 0.5f, 0.375f, 727.99902f, 1},
                          {"on a side limit of zero width", 0.0f, 0.375f, 50.0f, 1},
                          {"on a top limit of zero height", 0.5f, 0.0f, 50.0f, 1}};
    for (const Case& c : cases) {
        ViewRecord view = units_view();
        view.tan_x = c.tan_x;
        view.tan_y = c.tan_y;
        EXPECT_EQ(view_sphere_visible(view, 1000.0f, {10.0f + c.ahead, 20.0f, 5.0f, 0.0f}), c.answer) << c.what;
    }
}

// The same test written out: the cull test, then the sphere in camera
// space (right, down and forward components) against the four limits.
int32_t visible_model(const ViewRecord& v, float margin, const std::array<float, 4>& s) {
    const Ps2Vec p{Ps2Float::from_host(s[0]), Ps2Float::from_host(s[1]), Ps2Float::from_host(s[2]),
                   Ps2Float::from_host(s[3])};
    if (sphere_outside_view(v, Ps2Float::from_host(margin), p)) return -1;
    const float dx = s[0] * 1024.0f - v.position[0].to_host(), dy = s[1] * 1024.0f - v.position[1].to_host(),
                dz = s[2] * 1024.0f - v.position[2].to_host();
    const float right = dx * v.rotation[0] + dy * v.rotation[3] + dz * v.rotation[6];
    const float down = dx * v.rotation[1] + dy * v.rotation[4] + dz * v.rotation[7];
    const float ahead = dx * v.rotation[2] + dy * v.rotation[5] + dz * v.rotation[8];
    const float radius = s[3] * 1024.0f;
    const float gx = std::sqrt(16.0f * v.tan_x * v.tan_x + 1.0f) / v.sec_x;
    const float gy = std::sqrt(16.0f * v.tan_y * v.tan_y + 1.0f) / v.sec_y;
    const float g = (gx + gy) / 2.0f;
    if (4.0f * ahead * v.tan_x - (radius * v.sec_x * g + std::fabs(right)) < 0.0f) return 0;
    if (4.0f * ahead * v.tan_y - (radius * v.sec_y * g + std::fabs(down)) < 0.0f) return 0;
    if (!(ahead + radius - 745472.0f < 0.0f)) return 0;
    if (!(ahead - radius - 32.0f >= 0.0f)) return 0;
    return 1;
}

TEST(UnitsViewSphereVisible, RandomViewsAndSpheresMatchThePlainModel) {
    uint32_t x = 0x1234567u;
    const auto next = [&x](float scale) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f) * scale;
    };
    std::array<int, 3> answers{};
    for (int i = 0; i < 4000; ++i) {
        const float yaw = next(3.1f), pitch = next(1.2f);
        const std::array<float, 3> forward = {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch),
                                              std::sin(pitch)};
        const std::array<float, 3> left = {-std::sin(yaw), std::cos(yaw), 0.0f};
        const std::array<float, 3> up = {-std::cos(yaw) * std::sin(pitch), -std::sin(yaw) * std::sin(pitch),
                                         std::cos(pitch)};
        const std::array<float, 3> eye = {next(300), next(300), next(50)};
        const ViewRecord view = view_frustum_record(eye, forward, left, up, 0.3f + next(0.25f) + 0.25f,
                                                    0.3f + next(0.2f) + 0.2f);
        const float reach = i % 5 == 0 ? 800.0f : 60.0f;
        const std::array<float, 4> sphere = {eye[0] + forward[0] * reach * (next(1) + 0.6f) + next(20),
                                             eye[1] + forward[1] * reach * (next(1) + 0.6f) + next(20),
                                             eye[2] + forward[2] * reach * (next(1) + 0.6f) + next(20),
                                             std::fabs(next(i % 3 == 0 ? 0.05f : 6.0f))};
        const float margin = i % 4 == 0 ? 80.0f : 1000.0f;
        const int32_t answer = view_sphere_visible(view, margin, sphere);
        ASSERT_EQ(answer, visible_model(view, margin, sphere)) << i;
        ++answers[size_t(answer + 1)];
    }
    for (int n : answers) EXPECT_GT(n, 80) << "each answer comes up";
}

}  // namespace
}  // namespace qz::game::units
