// The vendor's light cones: faces through their transform with scrolled
// texture rows, the faces whose indices lie past the nine vertices left out,
// the cone items turned with the camera's heading, the rising ring and the
// scroll steps of a frame.
#include "qz-engine/src/vendor_render/cone_mesh.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "qz-game/src/core/host_math.hpp"

namespace qz::engine::vendor_render {
namespace {

// The largest finite float, which the heading tests below expect in place of an infinite or NaN
// heading.
constexpr float kMax = std::numeric_limits<float>::max();

// Vertex i at (i, 10 i, 100 i); uv (i / 8, i / 16); colour grey i x 16, alpha 0x80.
ConeShape counting_shape() {
    // Each vertex differs from the others in all three coordinates, so an expected number shows
    // which vertex was read. Eighths and sixteenths are exact in a float, which lets the uv checks
    // use equality.
    ConeShape s;
    for (size_t i = 0; i < kConeVertices; ++i) {
        const float f = float(i);
        s.vertices[i] = {f, 10 * f, 100 * f};
        s.uvs[i] = {f / 8, f / 16};
        const uint32_t g = uint32_t(i) * 16;
        s.colours[i] = 0x80000000u | g << 16 | g << 8 | g;
    }
    // The closing 0 brings the shape back to its first vertex, so the last corner of the last face
    // cannot be mistaken for vertex 8.
    s.faces = {{{0, 1, 2, 3}, {2, 3, 4, 5}, {4, 5, 6, 7}, {6, 7, 8, 0}}};
    return s;
}

// A different offset on each axis, so that a skipped transform or two swapped axes give a wrong
// number.
ConePoint cone_shifted(const ConePoint& p) { return {p[0] + 1, p[1] + 2, p[2] + 3}; }

TEST(ConeFaces, IndicesBelowNineNameTheNineVertices) {
    struct Case {
        ConeFace face;
        bool sound;
    };
    // 8 is the last index that names a vertex and 9 the first that does not. The bad index stands
    // in the first, third and last place, as one bad corner is enough to reject a face. The 64-bit
    // maximum would pass as -1 if it were compared signed.
    const Case cases[] = {{{0, 1, 2, 3}, true},
                          {{8, 8, 8, 8}, true},
                          {{9, 0, 0, 0}, false},
                          {{0, 0, 0, 9}, false},
                          {{0, 1, std::numeric_limits<uint64_t>::max(), 3}, false}};
    for (const Case& c : cases) EXPECT_EQ(cone_face_sound(c.face), c.sound) << c.face[0] << " " << c.face[3];
    const ConeShape s = counting_shape();
    // Corners keep the face's order, and a repeated index repeats its corner. Vertex 8 at (8, 80,
    // 800) becomes (9, 82, 803).
    EXPECT_EQ(cone_face_positions({8, 0, 3, 3}, s, cone_shifted),
              (std::array<ConePoint, 4>{{{9, 82, 803}, {1, 2, 3}, {4, 32, 303}, {4, 32, 303}}}));
    // The scroll is added to v alone: vertex 3 has v 3 / 16 = 0.1875, and 0.25 more makes 0.4375,
    // while its u stays 0.375.
    EXPECT_EQ(cone_face_uvs({8, 0, 3, 3}, s, 0.25f),
              (std::array<std::array<float, 2>, 4>{{{1, 0.75f}, {0, 0.25f}, {0.375f, 0.4375f}, {0.375f, 0.4375f}}}));
}

TEST(BuildConeMesh, FourQuadsOfTexture24ThroughTheTransform) {
    FxPrimGroup out;
    // Set to a wrong value first, so that the check for 0 below shows that the build writes the
    // mode itself.
    out.mode = 1;
    EXPECT_EQ(build_cone_mesh(out, counting_shape(), cone_shifted, 0.5f), 0u);
    EXPECT_EQ(out.texture, kConeTexture);
    EXPECT_EQ(out.mode, 0);
    // Faces share no corners in the mesh: four faces of four corners make 16 positions, and two
    // triangles each make 24 indices. This is an assert because elements 4 and 15 are read below.
    ASSERT_EQ(out.buffers.positions.size(), 16u);
    EXPECT_EQ(out.buffers.indices.size(), 24u);
    // Face 1's first vertex is vertex 2: (3, 22, 203) in game axes, (x, z, -y) drawn.
    const platform::Vec3 p = out.buffers.positions[4];
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 203.0f);
    EXPECT_EQ(p.z, -22.0f);
    // Vertex 2 has uv (2 / 8, 2 / 16), and the scroll of 0.5 raises v from 0.125 to 0.625.
    EXPECT_EQ(out.buffers.uvs[4].x, 0.25f);
    EXPECT_EQ(out.buffers.uvs[4].y, 0.625f);
    // Colour bytes are divided by 128, not 255: vertex 2's grey is 2 x 16 = 32, and alpha 0x80
    // comes out as exactly 1.
    EXPECT_EQ(out.buffers.colours[4].x, 32.0f / 128.0f);
    EXPECT_EQ(out.buffers.colours[4].w, 1.0f);
    // The last face closes on vertex 0.
    EXPECT_EQ(out.buffers.positions[15].x, 1.0f);
}

// The shape's indices come from the vendor's data: a face naming a tenth
// vertex is left out (and counted) instead of stopping the program.
TEST(BuildConeMesh, AFaceWithAnIndexOfNineOrMoreIsLeftOut) {
    struct Case {
        const char* label;
        std::array<ConeFace, 4> faces;
        uint32_t skipped;
    };
    // Between them the rows put a bad index in each of the four corners. The last row leaves no
    // face, which must give an empty mesh and a count of 4.
    const Case cases[] = {
        {"one face names vertex 9", {{{0, 1, 2, 3}, {2, 3, 9, 5}, {4, 5, 6, 7}, {6, 7, 8, 0}}}, 1},
        {"two faces past the end", {{{0, 1, 2, 3}, {2, 3, 4, 5}, {40, 5, 6, 7}, {6, 7, 8, ~uint64_t{0}}}}, 2},
        {"every face", {{{9, 9, 9, 9}, {10, 0, 0, 0}, {0, 11, 0, 0}, {0, 0, 12, 0}}}, 4},
    };
    for (const Case& c : cases) {
        ConeShape s = counting_shape();
        s.faces = c.faces;
        FxPrimGroup out;
        EXPECT_EQ(build_cone_mesh(out, s, cone_shifted, 0.0f), c.skipped) << c.label;
        // A skipped face leaves no gap: with one left out, 12 positions and 18 indices remain.
        EXPECT_EQ(out.buffers.positions.size(), 4 * (4 - c.skipped)) << c.label;
        EXPECT_EQ(out.buffers.indices.size(), 6 * (4 - c.skipped)) << c.label;
    }
    EXPECT_EQ(cone_skipped_line(2), "vendor render: 2 cone face(s) with a vertex index past 8 left out");
}

TEST(ConeHeading, NonFiniteHeadingsBecomeTheLargestFiniteOfTheirSign) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float yaw, want;
    };
    // Finite headings pass unchanged, kMax included. A NaN compares false with everything, so its
    // two rows can only be told apart by the sign bit.
    const Case cases[] = {{0.5f, 0.5f},
                          {-3.0f, -3.0f},
                          {kMax, kMax},
                          {std::numeric_limits<float>::infinity(), kMax},
                          {-std::numeric_limits<float>::infinity(), -kMax},
                          {nan, kMax},
                          {-nan, -kMax}};
    for (const Case& c : cases) EXPECT_EQ(cone_heading(c.yaw), c.want) << c.yaw;
}

TEST(ConeItems, TurnedScaledAndMovedAndTheRingRisesAndFades) {
    const ConeItem item{{10, 20, 30}, 2};
    // A quarter turn: x goes to y.
    EXPECT_EQ(cone_item_transform(item, 0, 1)({1, 0, 5}), (ConePoint{10, 22, 35}));
    EXPECT_EQ(cone_item_transform(item, 0, 1)({0, 1, -5}), (ConePoint{8, 20, 25}));
    EXPECT_EQ(cone_item_transform(item, 1, 0)({1.5f, -1, 0}), (ConePoint{13, 18, 30}));
    struct Case {
        float t;
        float r;
        uint32_t alpha;
    };
    // For this item the half-width r is 2.4 t and alpha is 128 (1 - t): t = 0.25 gives 0.6 and 96.
    // At t = 0 the ring has no width yet but still has its four corners.
    const Case cases[] = {{0.5f, 1.2f, 64}, {0.25f, 0.6f, 96}, {0.0f, 0.0f, 128}};
    for (const Case& c : cases) {
        const FxPrimGroup ring = cone_ring(item, 1, 0, c.t);
        EXPECT_EQ(ring.texture, kConeRingTexture);
        ASSERT_EQ(ring.buffers.positions.size(), 4u) << c.t;
        // The ring is tilted, its -r side 0.2 above its +r side, and climbs 1.4 as t goes from 0
        // to 1. The comparison is exact, so the order of these additions matters.
        const float high = 30 + 1.1f + 1.4f * c.t, low = 30 + 0.9f + 1.4f * c.t;
        // (x, z, -y) of the corners (-r, -r, high), (r, -r, low), (-r, r, high), (r, r, low).
        const std::array<std::array<float, 3>, 4> want{{{10 - c.r, high, -(20 - c.r)},
                                                        {10 + c.r, low, -(20 - c.r)},
                                                        {10 - c.r, high, -(20 + c.r)},
                                                        {10 + c.r, low, -(20 + c.r)}}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(ring.buffers.positions[k].x, want[k][0]) << c.t << " " << k;
            EXPECT_EQ(ring.buffers.positions[k].y, want[k][1]) << c.t << " " << k;
            EXPECT_EQ(ring.buffers.positions[k].z, want[k][2]) << c.t << " " << k;
            EXPECT_EQ(ring.buffers.colours[k].w, float(c.alpha) / 128.0f) << c.t;
            // Only alpha fades; the colour stays at full strength.
            EXPECT_EQ(ring.buffers.colours[k].x, 1.0f) << c.t;
        }
        EXPECT_EQ(ring.buffers.uvs[1].x, 1.0f);
        EXPECT_EQ(ring.buffers.uvs[2].y, 1.0f);
    }
    // Turned a quarter: corner 0 is (px - r c + r s, py - r s - r c).
    const FxPrimGroup turned = cone_ring(item, 0, 1, 0.5f);
    EXPECT_EQ(turned.buffers.positions[0].x, 10 + 1.2f);
    EXPECT_EQ(turned.buffers.positions[0].z, -(20 - 1.2f));
    // Corner 1 starts at (r, -r), so the quarter turn takes its y to 20 + 1.2.
    EXPECT_EQ(turned.buffers.positions[1].z, -(20 + 1.2f));
    // Fully risen it is transparent: nothing drawn.
    EXPECT_TRUE(cone_ring(item, 1, 0, 1.0f).buffers.positions.empty());
}

TEST(ConeScrolls, StepsOfAHundredthWrappingDifferently) {
    struct Case {
        float from, cone, ring;
    };
    // Past 1 the cone's scroll keeps the excess, 1.005 becoming about 0.005, while the ring's
    // starts again at 0. The last row's sum rounds to exactly 1 and is not wrapped; only the step
    // after it wraps.
    const Case cases[] = {{0.0f, 0.01f, 0.01f}, {0.5f, 0.51f, 0.51f}, {0.995f, 0.995f + 0.01f - 1.0f, 0.0f},
                          {1.0f, 1.01f - 1.0f, 0.0f}, {0.99f, 0.99f + 0.01f, 0.99f + 0.01f}};
    for (const Case& c : cases) {
        EXPECT_EQ(cone_scroll_step(c.from), c.cone) << c.from;
        EXPECT_EQ(ring_scroll_step(c.from), c.ring) << c.from;
    }
}

TEST(VendorConeGroups, TheVendorsConeThenEachItemsConeAndRing) {
    ConeRecord record;
    record.a = counting_shape();
    record.b = counting_shape();
    // Only shape B is spoiled, so the vendor's own cone, drawn from shape A, adds nothing to the
    // skipped count.
    record.b.faces[0] = {0, 0, 0, 20};
    VendorConeSource own;
    // The first three rows are the axes, here doubling, and the fourth is the translation.
    own.matrix = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {100, 200, 300}}};
    own.scroll = 0.125f;
    const std::vector<ConeItem> items{{{1, 2, 3}, 1}, {{4, 5, 6}, 2}, {{7, 8, 9}, 3}};
    float cone = 0.5f, ring = 0.25f;
    const ConeFrame frame = vendor_cone_groups(&record, own, items, 0.0f, true, cone, ring);
    // One group for the vendor's cone, then a cone and a ring for each of the three items.
    ASSERT_EQ(frame.groups.size(), 7u);
    EXPECT_EQ(frame.skipped, 3u) << "shape B's bad face, once per item";
    EXPECT_EQ(frame.groups[0].texture, kConeTexture);
    // Through the vendor's matrix: vertex 1 (1, 10, 100) -> (102, 220, 500).
    EXPECT_EQ(frame.groups[0].buffers.positions[1].x, 102.0f);
    EXPECT_EQ(frame.groups[0].buffers.positions[1].y, 500.0f);
    EXPECT_EQ(frame.groups[0].buffers.positions[1].z, -220.0f);
    EXPECT_EQ(frame.groups[0].buffers.uvs[0].y, 0.125f);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(frame.groups[1 + 2 * k].texture, kConeTexture);
        EXPECT_EQ(frame.groups[2 + 2 * k].texture, kConeRingTexture);
    }
    // Three items: each scroll stepped three times.
    EXPECT_EQ(cone, cone_scroll_step(cone_scroll_step(cone_scroll_step(0.5f))));
    EXPECT_EQ(ring, ring_scroll_step(ring_scroll_step(ring_scroll_step(0.25f))));
    EXPECT_NEAR(cone, 0.53f, 1e-6f);
    // The first item's cone scrolls by the value after one step.
    EXPECT_EQ(frame.groups[1].buffers.uvs[0].y, 0.125f + cone_scroll_step(0.5f));

    // Not advancing: nothing moves.
    float still_cone = 0.5f, still_ring = 0.25f;
    // Without a source for the vendor's own cone, only the items' six groups remain.
    const ConeFrame still = vendor_cone_groups(&record, std::nullopt, items, 0.0f, false, still_cone, still_ring);
    EXPECT_EQ(still.groups.size(), 6u);
    EXPECT_EQ(still_cone, 0.5f);
    EXPECT_EQ(still_ring, 0.25f);
    // No cone record: nothing at all.
    float none_cone = 0.5f, none_ring = 0.25f;
    // The missing record outweighs the rest: own cone, items and the advance flag are all given,
    // yet the scroll stays put.
    const ConeFrame none = vendor_cone_groups(nullptr, own, items, 0.0f, true, none_cone, none_ring);
    EXPECT_TRUE(none.groups.empty());
    EXPECT_EQ(none_cone, 0.5f);
}

TEST(VendorConeGroups, AnInfiniteHeadingTurnsByTheLargestFiniteAngle) {
    ConeRecord record;
    record.b = counting_shape();
    const std::vector<ConeItem> items{{{0, 0, 0}, 1}};
    float cone = 0, ring = 0;
    const ConeFrame inf = vendor_cone_groups(&record, std::nullopt, items, std::numeric_limits<float>::infinity(),
                                             false, cone, ring);
    const ConeFrame max = vendor_cone_groups(&record, std::nullopt, items, kMax, false, cone, ring);
    const float c = game::host::cos_f32(kMax), s = game::host::sin_f32(kMax);
    ASSERT_FALSE(inf.groups[0].buffers.positions.empty());
    // An infinite angle has a NaN sine and cosine, and NaN positions would not compare equal, so
    // this also shows that the heading was made finite first.
    EXPECT_EQ(inf.groups[0].buffers.positions, max.groups[0].buffers.positions);
    // Vertex 1 (1, 10, 100): x = c - 10 s.
    EXPECT_EQ(inf.groups[0].buffers.positions[1].x, 0.0f + 1.0f * (c * 1.0f - s * 10.0f));
}

TEST(CloneCanvasMesh, ACopyOfBothShapes) {
    ConeRecord record;
    record.a = counting_shape();
    record.b = counting_shape();
    // Makes the two shapes differ, so a clone that copied one of them twice would fail.
    record.b.colours[3] = 7;
    EXPECT_EQ(clone_canvas_mesh(record), record);
}

}  // namespace
}  // namespace qz::engine::vendor_render
