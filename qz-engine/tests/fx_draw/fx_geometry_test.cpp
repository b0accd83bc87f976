// The effect lists' geometry: camera-facing squares and the ring of four
// glows against a plainly written model, bit for bit, and the reflective
// glass mesh with its frozen and blending sphere-map coordinates.
#include "qz-engine/src/fx_draw/fx_geometry.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace qz::engine::fx_geometry_tests {
namespace {

using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

// ---- The plain model ------------------------------------------------------------

struct V3 {
    // A small vector kept apart from the platform types, so the expected values come from
    // arithmetic spelled out here and not from the code under test. It holds console axes until
    // expect_vertex converts them.
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
// The sum runs left to right. Float addition is not associative, so regrouping the terms could
// change the last bit and break the bit-for-bit comparisons.
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Multiplies by the reciprocal length instead of dividing each part by the length. The two can
// round differently, and the tests compare exact bits.
V3 unit(V3 a) {
    const float l2 = dot(a, a);
    // A zero vector comes back unchanged, so no division by zero puts NaN into the corners. The
    // "straight above" and "at the centre" cases rely on this.
    if (l2 == 0.0f) return a;
    const float inv = 1.0f / std::sqrt(l2);
    return {a.x * inv, a.y * inv, a.z * inv};
}
V3 of(const FxPoint3& p) { return {p[0], p[1], p[2]}; }

// One expected corner: the position in console axes and its texture coordinate.
struct ModelVertex {
    V3 p;
    float u, v;
};

// The square's four corners in drawing order, console axes.
std::array<ModelVertex, 4> model_square(V3 centre, float s, float push, V3 camera) {
    // Builds a frame from the view direction: d points from the centre to the camera, r is
    // horizontal and perpendicular to d, and u is r x d. For a centre at the origin and a camera
    // at (0, -2, 0), d = (0, -1, 0), r = (-1, 0, 0) and u = (0, 0, 1).
    const V3 d = unit(camera - centre);
    const V3 r = unit(V3{d.y, -d.x, 0.0f});
    const V3 u{r.y * d.z - r.z * d.y, r.z * d.x - r.x * d.z, r.x * d.y - r.y * d.x};
    // The push moves the whole square along d, toward the camera when positive and away from it
    // when negative. With d zero it has no effect.
    const V3 q = centre + push * d;
    const V3 sr = s * r, su = s * u;
    // Corners 1 and 2 are the diagonal that both triangles share, so this order has to agree with
    // the index pattern 0 1 2, 1 2 3 in expect_square_indices.
    return {{{q - sr + su, 0, 0}, {q - sr - su, 0, 1}, {q + sr + su, 1, 0}, {q + sr - su, 1, 1}}};
}

// Comparing the bit patterns tells 0.0 from -0.0 and lets equal NaNs match, neither of which float
// equality does.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Vertex `at` of the buffers holds the model vertex (render axes), bit for bit.
void expect_vertex(const MeshBuffers& b, size_t at, const ModelVertex& m, const std::string& what) {
    // A failed ASSERT leaves this helper but not the calling test. It guards the reads below from
    // running past the end of the buffer.
    ASSERT_LT(at, b.positions.size()) << what;
    const Vec3 p = b.positions[at];
    // Console (x, y, z) is stored as render (x, z, -y), so the model's z is checked against the
    // buffer's y and its negated y against the buffer's z.
    EXPECT_EQ(bits(p.x), bits(m.p.x)) << what << " vertex " << at;
    EXPECT_EQ(bits(p.y), bits(m.p.z)) << what << " vertex " << at;
    EXPECT_EQ(bits(p.z), bits(-m.p.y)) << what << " vertex " << at;
    EXPECT_EQ(b.uvs[at], (Vec2{m.u, m.v})) << what << " vertex " << at;
}

// Square number `square` owns four vertices and six indices. For square 1 the indices at 6 to 11
// must be 4 5 6, 5 6 7.
void expect_square_indices(const MeshBuffers& b, size_t square) {
    const uint32_t n = uint32_t(4 * square);
    const std::vector<uint32_t> want{n, n + 1, n + 2, n + 1, n + 2, n + 3};
    ASSERT_GE(b.indices.size(), 6 * square + 6);
    EXPECT_EQ(std::vector<uint32_t>(b.indices.begin() + long(6 * square), b.indices.begin() + long(6 * square + 6)),
              want);
}

TEST(FxCameraSquare, MatchesThePlainModelBitForBit) {
    struct Case {
        const char* what;
        FxPoint3 centre, camera;
        float size, push;
    };
    // The first five cases have a usable frame at various distances and with zero, positive and
    // negative push. The last two make the frame degenerate, and the result must still equal the
    // model, including the sign of its zeros.
    const Case cases[] = {
        {"oblique", {1.5f, -2.25f, 0.75f}, {10.0f, 3.0f, 4.5f}, 0.5f, 0.0f},
        {"pushed", {-7.0f, 11.0f, 2.0f}, {-1.0f, -3.0f, 8.0f}, 0.2f, 0.08f},
        {"far and small", {100.125f, 250.5f, -3.0f}, {-400.0f, 17.0f, 90.0f}, 0.1333f, 1.5f},
        {"level with the centre", {0.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, 1.0f, 0.25f},
        {"negative push", {3.0f, 4.0f, 5.0f}, {6.0f, -8.0f, 1.0f}, 0.75f, -0.5f},
        // Straight above: r is zero and the square collapses to its centre.
        {"straight above", {2.0f, 3.0f, 0.0f}, {2.0f, 3.0f, 9.0f}, 0.5f, 0.1f},
        // At the centre: d is zero too.
        {"at the centre", {2.0f, 3.0f, 1.0f}, {2.0f, 3.0f, 1.0f}, 0.5f, 0.3f},
    };
    for (const Case& c : cases) {
        MeshBuffers b;
        fx_camera_square(b, c.centre, c.size, c.push, 0x80402010u, c.camera);
        // The model takes the same console-axis inputs; the change to render axes happens in
        // expect_vertex.
        const auto model = model_square(of(c.centre), c.size, c.push, of(c.camera));
        ASSERT_EQ(b.vertex_count(), 4u) << c.what;
        for (size_t k = 0; k < 4; ++k) expect_vertex(b, k, model[k], c.what);
        expect_square_indices(b, 0);
        // The colour word has red in its lowest byte and alpha in its highest, and 128 stands for
        // 1.0. Here 0x10 / 128 = 0.125, 0x20 gives 0.25, 0x40 gives 0.5 and 0x80 gives 1.
        EXPECT_EQ(b.colours[0], (Vec4{0.125f, 0.25f, 0.5f, 1.0f})) << c.what;
    }
}

TEST(FxCameraSquare, FacesTheCameraWithTheGivenHalfSize) {
    // Seen from (0, -2, 0) the square of half-size 0.5 spans x and z from
    // -0.5 to 0.5 in the plane y = -push.
    MeshBuffers b;
    // The corners can be worked out by hand. Corner 0 is centre - r/2 + u/2 pushed 0.25 toward the
    // camera, which is (0.5, -0.25, 0.5) on the console and (0.5, 0.5, 0.25) in render axes.
    fx_camera_square(b, {0, 0, 0}, 0.5f, 0.25f, 0x80808080u, {0, -2, 0});
    ASSERT_EQ(b.vertex_count(), 4u);
    EXPECT_EQ(b.positions[0], (Vec3{0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(b.positions[1], (Vec3{0.5f, -0.5f, 0.25f}));
    EXPECT_EQ(b.positions[3], (Vec3{-0.5f, -0.5f, 0.25f}));
}

TEST(FxCameraSquare, AlphaZeroAddsNothingAndAlphaOneASquare) {
    MeshBuffers b;
    // The highest byte decides: full white with alpha 0 must leave both vertices and indices
    // untouched, so the next square still starts at vertex 0.
    fx_camera_square(b, {0, 0, 0}, 1.0f, 0.0f, 0x00FFFFFFu, {0, -5, 0});
    EXPECT_EQ(b.vertex_count(), 0u);
    EXPECT_TRUE(b.indices.empty());
    // Alpha 1 is the smallest value that draws, even though the colour is black.
    fx_camera_square(b, {0, 0, 0}, 1.0f, 0.0f, 0x01000000u, {0, -5, 0});
    EXPECT_EQ(b.vertex_count(), 4u);
    // A second square follows the first: its triangles start at vertex 4.
    fx_camera_square(b, {1, 0, 0}, 1.0f, 0.0f, 0x01000000u, {0, -5, 0});
    expect_square_indices(b, 1);
}

TEST(FxGlowSquare, IsTheSmallSquareWithoutPush) {
    MeshBuffers b;
    fx_glow_square(b, {4.0f, -1.0f, 2.0f}, 0x80FFFFFFu, {0.5f, 7.0f, 3.0f});
    // The glow has a fixed half-size of 0.1333 and no push, so its caller gives just a centre, a
    // colour and the camera.
    const auto model = model_square({4.0f, -1.0f, 2.0f}, 0.1333f, 0.0f, {0.5f, 7.0f, 3.0f});
    for (size_t k = 0; k < 4; ++k) expect_vertex(b, k, model[k], "glow");
}

// ---- The ring of four glows ------------------------------------------------------

TEST(FxGlowRing, FourGlowsAboutTheMobyAsThePlainModel) {
    struct Case {
        const char* what;
        // Sixteen values in rows of four: the x, y and z axes at 0, 4 and 8, and the translation
        // at 12.
        FxMatrix m;
        FxPoint3 t, camera;
    };
    // In "tilted" the translation row (1, 2, 3) differs from the separate position (1.25, 2.5,
    // 3.75). The model centres the ring on the position, so code that took the matrix row instead
    // would fail there.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, {5, 6, 7}, {5, -10, 9}},
        {"turned and scaled",
         {0.0f, 1.5f, 0.0f, 0, -1.5f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 2.0f, 0, -3, 12, 0.5f, 1},
         {-3.0f, 12.0f, 0.5f},
         {20.0f, 1.0f, -4.0f}},
        {"tilted",
         {0.8f, 0.0f, 0.6f, 0, 0.0f, 1.0f, 0.0f, 0, -0.6f, 0.0f, 0.8f, 0, 1, 2, 3, 1},
         {1.25f, 2.5f, 3.75f},
         {-6.0f, -6.0f, 6.0f}},
    };
    // The console's (a, b) pairs and the lift along Z.
    const float ab[4][2] = {{-1.1f, 9.616505e-8f}, {-4.8082526e-8f, -1.1f}, {1.1f, 0.0f}, {8.304769e-8f, 1.1f}};
    for (const Case& c : cases) {
        // The 16-bit colour 0xA0C0 becomes the word 0xA0C00000. Its alpha is 0xA0 / 128 = 1.25,
        // its blue 0xC0 / 128 = 1.5, and red and green are zero.
        const FxPrimGroup g = fx_glow_ring(c.m, c.t, 0xA0C0, c.camera);
        EXPECT_EQ(g.texture, 11u);
        EXPECT_EQ(g.mode, 1);
        EXPECT_EQ(g.subtract, 0);
        ASSERT_EQ(g.buffers.vertex_count(), 16u) << c.what;
        // The axis rows are used as they are, without normalising, so a scaled matrix widens and
        // lifts the ring. In the second case the lift is 0.59 * 2 = 1.18.
        const V3 x{c.m[0], c.m[1], c.m[2]}, y{c.m[4], c.m[5], c.m[6]}, z{c.m[8], c.m[9], c.m[10]};
        for (size_t i = 0; i < 4; ++i) {
            // For the identity case the first glow sits at about (5 - 1.1, 6, 7 + 0.59) = (3.9, 6,
            // 7.59). The terms are added in this order, because another order could round
            // differently.
            const V3 centre = of(c.t) + ab[i][0] * x + ab[i][1] * y + 0.59f * z;
            const auto model = model_square(centre, 0.1333f, 0.0f, of(c.camera));
            // The four glows share one buffer: glow i has vertices 4i to 4i + 3, and its indices
            // continue from there.
            for (size_t k = 0; k < 4; ++k) expect_vertex(g.buffers, 4 * i + k, model[k], c.what);
            expect_square_indices(g.buffers, i);
        }
        // The 16-bit colour in the top half: blue its low byte, alpha its high one.
        EXPECT_EQ(g.buffers.colours[0], (Vec4{0.0f, 0.0f, 1.5f, 1.25f}));
    }
}

TEST(FxGlowRing, AColourWithAlphaZeroDrawsNothing) {
    const FxMatrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The high byte of the 16-bit colour is the alpha. 0x00FF has full blue but alpha 0 and draws
    // nothing, while 0x0100 has no blue but alpha 1 and draws all 16 vertices.
    EXPECT_EQ(fx_glow_ring(m, {0, 0, 0}, 0x00FF, {0, -5, 0}).buffers.vertex_count(), 0u);
    EXPECT_EQ(fx_glow_ring(m, {0, 0, 0}, 0x0100, {0, -5, 0}).buffers.vertex_count(), 16u);
}

// ---- The reflective glass mesh ---------------------------------------------------

std::array<uint8_t, 16> point_bytes(float x, float y, float z, float w) {
    // Packs four floats into the 16 raw bytes in which the glass tables hold a point; f32_at reads
    // them back.
    std::array<uint8_t, 16> out{};
    const float f[4] = {x, y, z, w};
    std::memcpy(out.data(), f, 16);  // little-endian host, as the overlay stores it
    return out;
}

// A quad of glass: four points about the origin with normals leaning out.
ShipGlass glass_quad() {
    ShipGlass g;
    // Positions carry w = 1, so model_transform adds the matrix's translation to them in full.
    g.points = {point_bytes(-1, 0, -1, 1), point_bytes(1, 0, -1, 1), point_bytes(-1, 0, 1, 1), point_bytes(1, 0, 1, 1)};
    // The normals carry w = 0, which leaves the translation out: a direction turns and scales with
    // the matrix but does not move.
    g.second_points = {point_bytes(-0.3f, -1, -0.2f, 0), point_bytes(0.3f, -1, -0.2f, 0),
                       point_bytes(-0.3f, -1, 0.2f, 0), point_bytes(0.3f, -1, 0.2f, 0)};
    g.quads = {{0, 1, 2, 3}};
    // The colour word for the whole list, read as in the squares: red 0x40 / 128 = 0.5, green 0x30
    // / 128 = 0.375, blue 0x20 / 128 = 0.25 and alpha 0x60 / 128 = 0.75.
    g.word = 0x60203040u;
    return g;
}

// Moved to (2, 3, 4) and scaled by 2 along x.
const FxMatrix kGlassMatrix{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};

// Multiplies a row vector by the matrix: each input part weighs one row, and w weighs the
// translation row. The fourth column is not used.
V3 model_transform(const FxMatrix& m, float x, float y, float z, float w) {
    const V3 r0{m[0], m[1], m[2]}, r1{m[4], m[5], m[6]}, r2{m[8], m[9], m[10]}, r3{m[12], m[13], m[14]};
    return x * r0 + y * r1 + z * r2 + w * r3;
}

// Copies the bytes instead of casting the pointer, since a byte array need not be aligned for
// float and such a cast would break the aliasing rules.
float f32_at(const std::array<uint8_t, 16>& b, size_t k) {
    float f;
    std::memcpy(&f, b.data() + 4 * k, 4);
    return f;
}

// The live sphere-map coordinate of vertex i seen from the camera.
std::array<float, 2> model_live_uv(const ShipGlass& g, size_t i, const FxMatrix& m, V3 camera) {
    const auto& p = g.points[i];
    const auto& n = g.second_points[i];
    const V3 wp = model_transform(m, f32_at(p, 0), f32_at(p, 1), f32_at(p, 2), f32_at(p, 3));
    // The view vector runs from the camera to the point, the opposite way to d in model_square.
    const V3 v = unit(wp - camera);
    // The matrix may scale, as kGlassMatrix does along x, so the transformed normal is brought
    // back to unit length before use.
    const V3 normal = unit(model_transform(m, f32_at(n, 0), f32_at(n, 1), f32_at(n, 2), f32_at(n, 3)));
    // With the normal shortened to 0.1, the reflection formula below takes off 2 * 0.1 * 0.1 =
    // 0.02 of the normal part instead of 2. The ray is bent slightly rather than mirrored, and k
    // must not be normalised again.
    const V3 k = 0.1f * normal;
    const V3 r = unit(v - (2.0f * dot(v, k)) * k);
    // The sphere-map divisor 2 * sqrt(x^2 + y^2 + (z + 1)^2) shortens to this form when r has unit
    // length, which is why r is normalised first. Adding 0.5 then centres the coordinate in the
    // texture.
    const float mm = 2.0f * std::sqrt(2.0f * (r.z + 1.0f));
    return {r.x / mm + 0.5f, r.y / mm + 0.5f};
}

std::array<float, 2> model_blend(std::array<float, 2> live, std::array<float, 2> frozen, int e) {
    // The weight is the frozen share in sixtieths: e = 60 stands for the frozen coordinate, 30 for
    // halfway and 0 for the live one.
    const float w = float(e) / 60.0f;
    return {live[0] + (frozen[0] - live[0]) * w, live[1] + (frozen[1] - live[1]) * w};
}

// Expects one pair for each buffer vertex in drawing order. That is the order of the quad corners,
// so a point used by two corners needs two entries.
void expect_uvs(const FxPrimGroup& g, const std::vector<std::array<float, 2>>& want, const std::string& what) {
    ASSERT_EQ(g.buffers.uvs.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(bits(g.buffers.uvs[i].x), bits(want[i][0])) << what << " vertex " << i;
        EXPECT_EQ(bits(g.buffers.uvs[i].y), bits(want[i][1])) << what << " vertex " << i;
    }
}

// Two cameras that give different coordinates, so a frozen result can be told from a live one.
const V3 kNear{2.5f, -6.0f, 5.0f};
const V3 kMoved{-4.0f, -9.0f, 1.0f};
FxPoint3 arr(V3 v) { return {v.x, v.y, v.z}; }

std::vector<std::array<float, 2>> model_live_all(const ShipGlass& g, V3 camera) {
    std::vector<std::array<float, 2>> out;
    // Goes through points 0 to 3, so the glass passed in must have at least four points and four
    // normals.
    for (size_t i = 0; i < 4; ++i) out.push_back(model_live_uv(g, i, kGlassMatrix, camera));
    return out;
}

TEST(FxListMesh, PlacesTheQuadInTheWorldWithTheListColour) {
    const ShipGlass g = glass_quad();
    FxReflectionState s;
    const FxPrimGroup out = fx_list_mesh(g, kGlassMatrix, arr(kNear), true, s);
    EXPECT_EQ(out.texture, 21u);
    EXPECT_EQ(out.mode, 0);
    EXPECT_EQ(out.subtract, 0);
    ASSERT_EQ(out.buffers.vertex_count(), 4u);
    // (1, 0, 1, 1) goes to (2 + 2, 3, 4 + 1): render axes (4, 5, -3).
    EXPECT_EQ(out.buffers.positions[3], (Vec3{4.0f, 5.0f, -3.0f}));
    // Point 0 is (-1, 0, -1, 1). The scale and the move give (-2 + 2, 0 + 3, -1 + 4) = (0, 3, 3),
    // which is (0, 3, -3) in render axes.
    EXPECT_EQ(out.buffers.positions[0], (Vec3{0.0f, 3.0f, -3.0f}));
    EXPECT_EQ(out.buffers.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(out.buffers.colours[2], (Vec4{0.5f, 0.375f, 0.25f, 0.75f}));
    expect_uvs(out, model_live_all(g, kNear), "live");
    // A live draw leaves the state initialised and marked dirty. The dirty mark shows that the
    // current coordinates have not yet been taken as the frozen ones.
    EXPECT_TRUE(s.initialised);
    EXPECT_TRUE(s.dirty);
}

TEST(FxListMesh, TheFirstDrawIsLiveEvenWithoutRefresh) {
    const ShipGlass g = glass_quad();
    FxReflectionState s;
    // A new state holds no coordinates to freeze, so the first draw computes them although refresh
    // is false. It also starts no blend: the fade stays 0.
    expect_uvs(fx_list_mesh(g, kGlassMatrix, arr(kNear), false, s), model_live_all(g, kNear), "first");
    EXPECT_EQ(s.fade, 0);
}

// Drawn live once from near, then frozen for ten frames while the camera is
// at the moved place, then live from there: the blend runs from the frozen
// coordinates to the live ones with weights 59/60 down to 0.
TEST(FxListMesh, FrozenCoordinatesBlendBackOverSixtyFrames) {
    const ShipGlass g = glass_quad();
    FxReflectionState s;
    const auto frozen = model_live_all(g, kNear);
    // This draw fills the state's current coordinates from the near camera; without it the first
    // held frame below would compute its own from the moved camera.
    fx_list_mesh(g, kGlassMatrix, arr(kNear), true, s);
    for (int i = 0; i < 10; ++i) {
        const FxPrimGroup held = fx_list_mesh(g, kGlassMatrix, arr(kMoved), false, s);
        expect_uvs(held, frozen, "frozen frame " + std::to_string(i));
        // A held frame sets the fade to 60 and does not count it down, so the blend has its full
        // length however long the hold lasted. The dirty mark is cleared as the coordinates are
        // taken over.
        EXPECT_EQ(s.fade, 60);
        EXPECT_FALSE(s.dirty);
    }
    const auto live = model_live_all(g, kMoved);
    struct Row {
        int frame, weight;  // weight in sixtieths toward the frozen coordinates
    };
    // Frames count the live draws since the hold. The first already counts 60 down to 59, and the
    // rows at 61 and 75 show that the fade stops at 0 instead of going negative.
    const Row rows[] = {{1, 59}, {2, 58}, {30, 30}, {59, 1}, {60, 0}, {61, 0}, {75, 0}};
    int frame = 0;
    for (const Row& r : rows) {
        FxPrimGroup out;
        // Draws on from the previous row and keeps the last result, so the frame numbers in the
        // table must rise. A repeated number would leave `out` empty.
        while (frame < r.frame) {
            out = fx_list_mesh(g, kGlassMatrix, arr(kMoved), true, s);
            ++frame;
        }
        std::vector<std::array<float, 2>> want;
        // At weight 0 the live pair is expected as it is, without passing through the blend
        // arithmetic.
        for (size_t i = 0; i < 4; ++i) want.push_back(r.weight == 0 ? live[i] : model_blend(live[i], frozen[i], r.weight));
        expect_uvs(out, want, "live frame " + std::to_string(r.frame));
        EXPECT_EQ(s.fade, r.weight);
    }
    // Frozen again: the coordinates as last drawn are taken, not the first ones.
    fx_list_mesh(g, kGlassMatrix, arr(kNear), false, s);
    // Going back to a hold takes over the current coordinates, so the two lists are equal after
    // the draw.
    EXPECT_EQ(s.previous, s.current);
    // The camera is near again, yet the coordinates from the moved place are expected: a held draw
    // does not look at the camera.
    expect_uvs(fx_list_mesh(g, kGlassMatrix, arr(kNear), false, s), live, "frozen at the moved place");
}

TEST(FxListMesh, VerticesWithoutNormalsKeepTheirCoordinates) {
    ShipGlass g = glass_quad();
    // Points 2 and 3 now have no normal to reflect with. They are still drawn, and their
    // coordinates keep the zero pairs that the new list began with.
    g.second_points.resize(2);
    FxReflectionState s;
    const FxPrimGroup out = fx_list_mesh(g, kGlassMatrix, arr(kNear), true, s);
    const auto full = model_live_all(glass_quad(), kNear);
    expect_uvs(out, {full[0], full[1], {0.0f, 0.0f}, {0.0f, 0.0f}}, "two normals");
    // A list of another vertex count resizes both lists (a reused moby row).
    ShipGlass three = glass_quad();
    three.points.resize(3);
    three.second_points.resize(3);
    // The last index is repeated so that a quad can be built from three points; its second
    // triangle has no area.
    three.quads = {{0, 1, 2, 2}};
    // Uses the same state again, whose lists hold four entries. Both must shrink to three, or they
    // would no longer match the new points.
    fx_list_mesh(three, kGlassMatrix, arr(kNear), true, s);
    EXPECT_EQ(s.current.size(), 3u);
    EXPECT_EQ(s.previous.size(), 3u);
}

// A moby row reused by a ship of another vertex count during a blend: the
// frozen coordinates become zero pairs, and the blend runs toward them.
TEST(FxListMesh, AResizeDuringTheBlendBlendsTowardZeroPairs) {
    const ShipGlass g = glass_quad();
    ShipGlass three = glass_quad();
    three.points.resize(3);
    three.second_points.resize(3);
    three.quads = {{0, 1, 2, 2}};
    FxReflectionState s;
    fx_list_mesh(g, kGlassMatrix, arr(kNear), true, s);
    // The held draw takes over the near coordinates and sets the fade to 60, so the next live draw
    // falls inside a blend.
    fx_list_mesh(g, kGlassMatrix, arr(kNear), false, s);
    // The change from four points to three clears the frozen coordinates but not the fade, which
    // goes on from 60 to 59.
    const FxPrimGroup out = fx_list_mesh(three, kGlassMatrix, arr(kMoved), true, s);
    std::vector<std::array<float, 2>> want;
    // Four drawn corners come from three points, so point 2 appears twice. Blending toward zero at
    // weight 59 leaves about a sixtieth of the live coordinate.
    for (size_t i : {0, 1, 2, 2}) want.push_back(model_blend(model_live_uv(three, i, kGlassMatrix, kMoved), {0, 0}, 59));
    expect_uvs(out, want, "resized");
}

TEST(FxListMesh, AQuadOfAlphaZeroAddsNoVerticesButKeepsTheCoordinates) {
    ShipGlass g = glass_quad();
    // Sets just the alpha byte to zero; red, green and blue stay at 0xFF.
    g.word = 0x00FFFFFFu;
    FxReflectionState s;
    const FxPrimGroup out = fx_list_mesh(g, kGlassMatrix, arr(kNear), true, s);
    EXPECT_EQ(out.buffers.vertex_count(), 0u);
    // The coordinates are worked out before the alpha matters, so the state stays up to date and a
    // later visible draw can freeze or blend from it.
    EXPECT_EQ(s.current.size(), 4u);
    EXPECT_TRUE(s.initialised);
}

TEST(FxTransformPoint4, WeighsTheTranslationRowByW) {
    // The 99s fill the fourth column, which must have no influence; if it were used, the sums
    // below would be far off.
    const FxMatrix m{1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 20, 30, 99};
    EXPECT_EQ(fx_transform_point4(m, {1, 0, 0, 0}), (FxPoint3{1, 2, 3}));
    EXPECT_EQ(fx_transform_point4(m, {0, 1, 0, 0}), (FxPoint3{4, 5, 6}));
    EXPECT_EQ(fx_transform_point4(m, {0, 0, 1, 0}), (FxPoint3{7, 8, 9}));
    EXPECT_EQ(fx_transform_point4(m, {0, 0, 0, 0.5f}), (FxPoint3{5, 10, 15}));
    // All four rows add up: 1 + 4 + 7 + 10 = 22, 2 + 5 + 8 + 20 = 35 and 3 + 6 + 9 + 30 = 48.
    EXPECT_EQ(fx_transform_point4(m, {1, 1, 1, 1}), (FxPoint3{22, 35, 48}));
}

TEST(FxTransformPoint4, TheListIsEachPointInTurn) {
    const FxMatrix m{1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 20, 30, 99};
    const std::vector<std::array<float, 4>> points{{1, 1, 1, 1}, {0, 0, 0, 0.5f}, {2, 0, 0, 0}};
    // Mixes w of 1, 0.5 and 0 in one list, so a weight carried over from one point to the next
    // would show.
    EXPECT_EQ(transform_points_4x4(points, m), (std::vector<FxPoint3>{{22, 35, 48}, {5, 10, 15}, {2, 4, 6}}));
    EXPECT_TRUE(transform_points_4x4({}, m).empty());
}

// ---- The nanotech glow ------------------------------------------------------------

using formats::Ps2Float;

Ps2Float nano_f(float v) { return Ps2Float::from_host(v); }
std::array<Ps2Float, 3> nano_p(float x, float y, float z) { return {nano_f(x), nano_f(y), nano_f(z)}; }

// Tables of `strip` strip vertices (vertex i at (i, 0, 0), uv (i, 1), colour
// i | 0x80000000), glow quad 0 over vertex 0 (1, 0, 0) and a past-the-table
// index, second quad 0 over vertex 0 (1, 0, 0); the other quads all on
// vertex 0.
NanotechGlowTables nano_tables(size_t strip) {
    NanotechGlowTables t;
    for (size_t i = 0; i < strip; ++i) {
        t.strip_vertices.push_back(nano_p(float(i), 0, 0));
        t.strip_uvs.push_back({nano_f(float(i)), nano_f(1)});
        t.strip_colours.push_back(uint32_t(i) | 0x80000000u);
    }
    t.glow_vertices = {nano_p(1, 0, 0)};
    // Zeroes all indices, so the quads not set below have their four corners on vertex 0.
    t.glow_quads = {};
    // Index 5 lies past the single glow vertex. Such a corner must fall on the shape's centre and
    // not read beyond the table.
    t.glow_quads[0] = {0, 0, 0, 5};
    t.second_vertices = {nano_p(1, 0, 0), nano_p(0, 2, 0)};
    t.second_quads = {};
    // Corners 0 and 2 take (1, 0, 0) and corner 1 takes (0, 2, 0). Index 7 is past the two
    // vertices, so corner 3 tests the fallback to the centre.
    t.second_quads[0] = {0, 1, 0, 7};
    t.strip_texture = 33;
    t.strip_mode = 1;
    t.second_texture = 44;
    // Corners 0 and 1 are scaled by 2, and corner 2 by 2 * 3 = 6.
    t.glow_scale = nano_f(2);
    t.glow_scale_factor = nano_f(3);
    // The top byte 0xAA is not the alpha drawn: the glow takes red, green and blue from this word
    // and its alpha from the lift.
    t.glow_colour = 0xAA102030u;
    t.glow_alpha_offset = -32;
    t.glow_range = nano_f(1);
    t.refraction_value = nano_f(1);
    return t;
}

// At the origin, lift 0.5 (alpha 0x80 with the tables above), unturned:
// the centre is (0, 0, 1) and, with the camera along +x, a table point
// (x, y, z) lands on (x, y, 1 + z).
NanotechGlowState nano_state(bool flag = false) {
    NanotechGlowState s;
    // The centre's height is the position's z plus a fixed 0.5, the lift and the table offset: 0 +
    // 0.5 + 0.5 + 0 = 1.
    s.lift = 0.5f;
    s.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    s.flag = flag;
    return s;
}
// Level with the centre, so the direction to the camera is exactly (1, 0, 0) and the frame is the
// plain x, y, z axes.
const FxPoint3 kNanoCamera{10, 0, 1};

// Console (x, y, z) as push_vertex stores it.
Vec3 nano_render(float x, float y, float z) { return {x, z, -y}; }

TEST(FxNanotechGlow, TheStripsTheirRangesAndTriangles) {
    struct Case {
        size_t strip;
        size_t vertices;  // 148 + 109 + 36 at most, the ranges overlapping by two and one
        size_t triangles;
    };
    // The ranges start at strip vertices 0, 146 and 254. With 150 vertices the first gives 148 and
    // the second 4, which makes 152 vertices and 146 + 2 triangles. With 147 the second range has
    // a single vertex and adds no triangle.
    const Case cases[] = {{290, 293, 146 + 107 + 34}, {150, 152, 146 + 2}, {147, 148, 145}, {2, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        const auto g = fx_nanotech_glow(nano_tables(c.strip), nano_state(), kNanoCamera);
        EXPECT_EQ(g[0].buffers.vertex_count(), c.vertices) << c.strip;
        EXPECT_EQ(g[0].buffers.indices.size(), 3 * c.triangles) << c.strip;
    }
    const auto g = fx_nanotech_glow(nano_tables(290), nano_state(), kNanoCamera);
    EXPECT_EQ(g[0].texture, 33u);
    EXPECT_EQ(g[0].mode, 1);
    EXPECT_EQ(g[0].subtract, 0);
    const MeshBuffers& b = g[0].buffers;
    // The second strip starts again at strip vertex 146, buffer vertex 148.
    EXPECT_EQ(b.positions[148], nano_render(146, 0, 1));
    EXPECT_EQ(b.positions[147], nano_render(147, 0, 1));
    EXPECT_EQ(b.uvs[148], (Vec2{146, 1}));
    // Strip vertex 146 has the colour 0x80000092, so red is 146 / 128, above 1 and not clamped,
    // and alpha is 0x80 / 128 = 1.
    EXPECT_EQ(b.colours[148], (Vec4{146.0f / 128, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>(b.indices.begin(), b.indices.begin() + 6), (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    // A strip of n vertices gives n - 2 triangles of three indices, so the first 148 vertices use
    // 438 indices. No triangle may join the end of one strip to the start of the next.
    const size_t second = 3 * 146;
    EXPECT_EQ(std::vector<uint32_t>(b.indices.begin() + second, b.indices.begin() + second + 3),
              (std::vector<uint32_t>{148, 149, 150}));
    const size_t third = 3 * (146 + 107);
    EXPECT_EQ(b.indices[third], 257u) << "the third strip starts at strip vertex 254, buffer vertex 148 + 109";
    EXPECT_EQ(b.positions[257], nano_render(254, 0, 1));
}

TEST(FxNanotechGlow, TheShapeTurnsAboutTheLastOrientationRowToFaceTheCamera) {
    NanotechGlowTables t = nano_tables(3);
    t.offset = nano_p(1, 2, 3);
    NanotechGlowState s = nano_state();
    s.position = {1, 0, -4};
    // Centre (2, 2, 0.5 - 4 + 0.5 + 3) = (2, 2, 0); the camera straight along
    // +y from it, the axis a = +z: s = a x d = (-1, 0, 0), u = d x s = (0, 0, 1).
    const auto g = fx_nanotech_glow(t, s, {2, 12, 0});
    EXPECT_EQ(g[0].buffers.positions[1], nano_render(2, 3, 0)) << "strip vertex (1, 0, 0) one toward the camera";
    EXPECT_EQ(g[0].buffers.positions[2], nano_render(2, 4, 0));
    // Glow quad: corners 0 and 1 scaled by 2, corner 2 by 6, corner 3 past the table: the centre.
    ASSERT_EQ(g[1].buffers.vertex_count(), 4u * 32);
    EXPECT_EQ(g[1].buffers.positions[0], nano_render(2, 4, 0));
    EXPECT_EQ(g[1].buffers.positions[2], nano_render(2, 8, 0));
    EXPECT_EQ(g[1].buffers.positions[3], nano_render(2, 2, 0));
    EXPECT_EQ(g[1].buffers.uvs[2], (Vec2{0.5f, 0.5f}));
}

TEST(FxNanotechGlow, AFrameOfAnyTurnAsThePlainModel) {
    NanotechGlowTables t = nano_tables(3);
    t.strip_vertices[1] = nano_p(1, 2, 3);
    t.glow_vertices = {nano_p(0.5f, -1.5f, 2)};
    t.offset = nano_p(0.1f, 0.2f, 0.3f);
    NanotechGlowState s = nano_state();
    s.position = {0.5f, -1, 2};
    s.lift = 0.25f;
    // The first two rows are not perpendicular to the tilted last row. That does no harm here,
    // since the strips and the glow use just the last row as their axis.
    s.orientation = {1, 0, 0, 0, 1, 0, 0.6f, 0, 0.8f};
    const FxPoint3 camera{3, 4, 5};
    // Position, fixed 0.5, lift and offset are added in this order; the comparisons below are
    // exact, so the rounding has to agree.
    const V3 c{0.5f + 0.1f, -1.0f + 0.2f, 2.0f + 0.5f + 0.25f + 0.3f};
    const V3 d = unit(V3{3, 4, 5} - c);
    const auto cross = [](V3 a, V3 b) {
        return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // The tilted axis is not perpendicular to d, so the cross product is shorter than 1 and must
    // be normalised. `up` needs no such step, being the product of two perpendicular unit vectors.
    const V3 side = unit(cross({0.6f, 0, 0.8f}, d));
    const V3 up = cross(d, side);
    const auto place = [&](float x, float y, float z) {
        // Table x runs toward the camera, y to the side and z up, all measured from the centre.
        const V3 p = c + x * d + y * side + z * up;
        return Vec3{p.x, p.z, -p.y};
    };
    const auto g = fx_nanotech_glow(t, s, camera);
    EXPECT_EQ(g[0].buffers.positions[1], place(1, 2, 3));
    EXPECT_EQ(g[0].buffers.positions[2], place(2, 0, 0));
    // Glow corners 0 and 1 scaled by 2, corner 2 by 6.
    EXPECT_EQ(g[1].buffers.positions[0], place(1, -3, 4));
    EXPECT_EQ(g[1].buffers.positions[2], place(3, -9, 12));
}

TEST(FxNanotechGlow, TheGlowAlphaComesFromTheLift) {
    struct Case {
        float lift, range;
        int32_t offset;
        uint32_t alpha;
    };
    // At range 1 the values follow 128 + 64 * lift + offset, of which the low byte is kept: 128 +
    // 32 - 32 = 0x80, and 128 - 192 = -64 gives 0xC0. In the last row 0x7FFFFFFF plus the smallest
    // integer is -1, whose low byte is 0xFF.
    const Case cases[] = {
        {0.5f, 1, -32, 0x80},                                   // 160 - 32
        {0.5f, 1, -160, 0},                                     // no quads
        {-1, 1, 0, 0x40},                                       // 64
        {-3, 1, 0, 0xC0},                                       // -64, its low byte
        {1e30f, 1, 0, 0xFF},                                    // saturated to 0x7FFFFFFF
        {1e30f, 1, 1, 0},                                       // and one more wraps the byte
        {std::numeric_limits<float>::quiet_NaN(), 1, 5, 5},     // NaN converts to 0
        {0.5f, 0, std::numeric_limits<int32_t>::min(), 0xFF},   // +infinity saturates
    };
    for (const Case& c : cases) {
        NanotechGlowTables t = nano_tables(0);
        t.glow_range = nano_f(c.range);
        t.glow_alpha_offset = c.offset;
        NanotechGlowState s = nano_state();
        s.lift = c.lift;
        const auto g = fx_nanotech_glow(t, s, kNanoCamera);
        EXPECT_EQ(g[1].texture, 11u);
        EXPECT_EQ(g[1].mode, 1);
        if (c.alpha == 0) {
            EXPECT_EQ(g[1].buffers.vertex_count(), 0u) << c.lift << " " << c.offset;
            // With alpha 0 there are no vertices, so the colour check below would read an empty
            // buffer.
            continue;
        }
        ASSERT_EQ(g[1].buffers.vertex_count(), 4u * 32) << c.lift << " " << c.offset;
        EXPECT_EQ(g[1].buffers.colours[0], (Vec4{0x30 / 128.0f, 0x20 / 128.0f, 0x10 / 128.0f, float(c.alpha) / 128}))
            << c.lift << " " << c.offset;
    }
}

TEST(FxNanotechGlow, TheRefractionQuadsOnlyWithTheFlag) {
    // The three returned groups are the strips at 0, the glow at 1 and the refraction quads at 2.
    // With no strip vertices the first stays empty.
    const NanotechGlowTables t = nano_tables(0);
    const auto off = fx_nanotech_glow(t, nano_state(false), kNanoCamera);
    EXPECT_EQ(off[2].texture, 44u);
    EXPECT_EQ(off[2].mode, 0);
    EXPECT_EQ(off[2].buffers.vertex_count(), 0u) << "the group is there, empty";
    // Turned a quarter about z: O1 = (0, 1, 0), O2 = (-1, 0, 0), O3 = (0, 0, 1).
    NanotechGlowState s = nano_state(true);
    s.orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const auto on = fx_nanotech_glow(t, s, kNanoCamera);
    ASSERT_EQ(on[2].buffers.vertex_count(), 4u * 4);
    // These quads turn with the item's own three rows and not toward the camera. Vertex (0, 2, 0)
    // gives 2 * (-1, 0, 0) + (0, 0, 1) = (-2, 0, 1), and the corner past the table gives the
    // centre (0, 0, 1).
    const std::array<FxPoint3, 4> corners{{{0, 1, 1}, {-2, 0, 1}, {0, 1, 1}, {0, 0, 1}}};
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(on[2].buffers.positions[c], nano_render(corners[c][0], corners[c][1], corners[c][2])) << c;
    // Checks that the quads carry what fx_env_uvs returns for these corners; the values themselves
    // are tested in FxEnvUvs below.
    const auto uvs = fx_env_uvs(corners, kNanoCamera, t);
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(on[2].buffers.uvs[c], (Vec2{uvs[c][0], uvs[c][1]})) << c;
    EXPECT_EQ(on[2].buffers.colours[0], (Vec4{0x7F / 128.0f, 0x7F / 128.0f, 0x7F / 128.0f, 0x10 / 128.0f}));
}

TEST(FxEnvUvs, OffsetsFromTheCameraScaledAndTiled) {
    NanotechGlowTables t = nano_tables(0);
    struct Case {
        float k;
        FxPoint3 corner;
        std::array<float, 2> uv;
    };
    // Each coordinate is 0.5 + 0.5 * k * d / |d|, then the remainder by 8. For k = 20 along +x
    // that is 10.5, which leaves 2.5; along -x it is -9.5, which leaves -1.5.
    const Case cases[] = {
        {1, {0, 0, 0}, {0.5f, 0.5f}},      // at the camera: unscaled
        {1, {2, 0, 0}, {1.0f, 0.5f}},      // d / |d| = (1, 0, 0)
        {1, {0, 0, -4}, {0.5f, 0.0f}},     // v from z
        {1, {0, 5, 0}, {0.5f, 0.5f}},      // y only enters the length
        {20, {3, 0, 0}, {2.5f, 0.5f}},     // 10.5 tiled by 8
        {20, {-3, 0, 0}, {-1.5f, 0.5f}},   // -9.5: the remainder keeps the sign
        {20, {0, 0, 4}, {0.5f, 2.5f}},
    };
    for (const Case& c : cases) {
        t.refraction_value = nano_f(c.k);
        // The last two corners lie on the camera, so each case also checks that a zero length does
        // not spoil the result.
        const auto uvs = fx_env_uvs({c.corner, c.corner, {}, {}}, {0, 0, 0}, t);
        EXPECT_EQ(uvs[0], c.uv) << c.k << " " << c.corner[0] << " " << c.corner[2];
        EXPECT_EQ(uvs[1], c.uv);
        EXPECT_EQ(uvs[2], (std::array<float, 2>{0.5f, 0.5f}));
    }
}

// ---- The attached glows' anchors ----------------------------------------------------

TEST(FxAnchorPoint, EachAnchorOnTheFirstShownItemOfItsKind) {
    // Stands first in the list with the same kind as the visible hand. Its 99s would appear in the
    // result if an item that is not active were picked.
    FxAttachedItem hidden_hand;
    hidden_hand.kind = 0;
    hidden_hand.translation = {99, 99, 99};
    hidden_hand.joints = {FxPoint3{99, 0, 0}, FxPoint3{99, 1, 0}};
    FxAttachedItem hand;
    hand.kind = 0;
    hand.active = true;
    // The rows turn a quarter about z and double z. Anchor 2 places the sprite's (1, 2, 3) at 1 *
    // (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 2) = (-2, 1, 6) from the translation.
    hand.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}};
    hand.translation = {10, 20, 30};
    hand.joints = {FxPoint3{1, 2, 3}, std::nullopt};
    FxAttachedItem head;
    head.kind = 3;
    head.active = true;
    head.joints = {std::nullopt, FxPoint3{4, 5, 6}};
    FxAttachedItem antenna;
    antenna.kind = 5;
    antenna.active = true;
    antenna.translation = {7, 8, 9};
    const std::vector<FxAttachedItem> items{hidden_hand, hand, head, antenna};
    struct Case {
        uint8_t anchor, joint;
        std::optional<FxPoint3> want;
    };
    // Anchors 1 and 3 read a joint of the items of kind 0 and 3, anchor 2 goes through the axes of
    // kind 0, and anchor 4 is one unit above kind 5. The other values, 0 and 9, give the sprite's
    // own position.
    const Case cases[] = {
        {1, 0, FxPoint3{1, 2, 3}},
        {1, 1, std::nullopt},  // not placed
        {1, 2, std::nullopt},  // only two joint references
        {2, 0, FxPoint3{10 - 2, 20 + 1, 30 + 6}},
        {3, 1, FxPoint3{4, 5, 6}},
        {3, 0, std::nullopt},
        {4, 0, FxPoint3{7, 8, 9 + 1}},
        {0, 0, FxPoint3{1, 2, 3}},
        {9, 0, FxPoint3{1, 2, 3}},
    };
    for (const Case& c : cases) {
        game::FxAttachedSprite s;
        s.anchor = c.anchor;
        s.joint = c.joint;
        s.position = {1, 2, 3};
        EXPECT_EQ(fx_anchor_point(items, s), c.want) << int{c.anchor} << " " << int{c.joint};
    }
    game::FxAttachedSprite s;
    for (uint8_t anchor : {1, 2, 3, 4}) {
        s.anchor = anchor;
        // The one item is not active, so these four anchors have nothing to hold on to and give no
        // point.
        EXPECT_FALSE(fx_anchor_point(std::vector<FxAttachedItem>{hidden_hand}, s)) << int{anchor};
    }
}

TEST(FxClamp02, HoldsEverySixteenBitValueToZeroThroughTwo) {
    struct Case {
        int16_t in, want;
    };
    const Case cases[] = {{-5, 0}, {1, 1}, {9, 2}, {-1, 0}, {0, 0}, {2, 2}, {3, 2}, {-32768, 0}, {32767, 2}};
    for (const Case& c : cases) EXPECT_EQ(clamp_0_2(c.in), c.want) << c.in;
    // The counter is wider than 16 bits so that it can pass 32767 and end the loop; an int16_t
    // could never exceed the limit.
    for (int32_t v = -32768; v <= 32767; ++v) {
        const int16_t in = static_cast<int16_t>(v);
        const int16_t plain = v < 0 ? int16_t{0} : v > 2 ? int16_t{2} : in;
        // ASSERT stops at the first wrong value, where EXPECT could print thousands of failures.
        ASSERT_EQ(clamp_0_2(in), plain) << v;
    }
}

}  // namespace
}  // namespace qz::engine::fx_geometry_tests
