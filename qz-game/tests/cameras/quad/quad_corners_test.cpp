/*
 * Runs the four corner gathering routines on one small fixed mesh. Two of them look up positions
 * and two look up texture coordinates, so a bad index of one kind must leave the other pair's
 * result alone. The tests move from whether a list comes back and how long it is, through indices
 * past a table, to the exact values and their order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/cameras/quad/quad_corners.hpp"

namespace {

using qz::game::QuadCornerRef;
using qz::game::UnitMesh;

// Three positions and three texture coordinates; every value differs, so a
// swapped index or axis shows.
UnitMesh quad_test_mesh() {
    UnitMesh m;
    m.positions = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}};
    // These values and the offsets used below are short binary fractions, so their sums are exact
    // in float and can be compared without a tolerance.
    m.uvs = {{0.125f, 0.25f}, {0.5f, 0.75f}, {0.0625f, 0.375f}};
    return m;
}

struct QuadGatherCase {
    const char* name;
    std::vector<QuadCornerRef> face;
    bool gathered;  // all four routines give a list
    size_t count;
};

TEST(QuadCorners, FaceRunsGiveAListOrNothing) {
    // Repeated indices are not merged: the quad names position 1 and texture 2 twice and still
    // expects four entries.
    const QuadGatherCase cases[] = {
        {"empty run", {}, true, 0},
        {"quad", {{0, 2}, {1, 1}, {2, 0}, {1, 2}}, true, 4},
        {"three references", {{0, 0}, {1, 1}, {2, 2}}, true, 3},
        {"five references grow the list", {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {2, 1}}, true, 5},
        {"last valid index", {{2, 2}}, true, 1},
    };
    const UnitMesh mesh = quad_test_mesh();
    const float h = 0.5f, duv[2] = {0.25f, 0.5f}, du = 0.25f;
    for (const QuadGatherCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = qz::game::quad_corner_positions(c.face, mesh);
        const auto pr = qz::game::quad_corner_positions_raised(c.face, mesh, &h);
        const auto t = qz::game::quad_corner_uvs_scrolled(c.face, mesh, duv);
        const auto tu = qz::game::quad_corner_uvs_scrolled_u(c.face, mesh, &du);
        // Stops the test at the first missing list, because the size checks below dereference all
        // four.
        ASSERT_TRUE(p && pr && t && tu);
        EXPECT_EQ(p->size(), c.count);
        EXPECT_EQ(pr->size(), c.count);
        EXPECT_EQ(t->size(), c.count);
        EXPECT_EQ(tu->size(), c.count);
    }
}

TEST(QuadCorners, AnIndexAtTheCountDropsTheFace) {
    const UnitMesh mesh = quad_test_mesh();
    const float h = 1.0f, duv[2] = {0.0f, 0.0f}, du = 0.0f;
    // Third corner names position 3 of three: no positions, though its
    // texture coordinates are all in range.
    const std::vector<QuadCornerRef> bad_position = {{0, 0}, {1, 1}, {3, 2}, {2, 0}};
    // One bad corner loses the whole face: 3 is not below the count of 3, so corners 0, 1 and 2
    // are not returned as a partial list.
    EXPECT_FALSE(qz::game::quad_corner_positions(bad_position, mesh));
    EXPECT_FALSE(qz::game::quad_corner_positions_raised(bad_position, mesh, &h));
    EXPECT_TRUE(qz::game::quad_corner_uvs_scrolled(bad_position, mesh, duv));
    EXPECT_TRUE(qz::game::quad_corner_uvs_scrolled_u(bad_position, mesh, &du));
    // And the other way round: a texture index past the table.
    const std::vector<QuadCornerRef> bad_uv = {{0, 0}, {1, 1}, {2, 2}, {2, 3}};
    EXPECT_TRUE(qz::game::quad_corner_positions(bad_uv, mesh));
    EXPECT_TRUE(qz::game::quad_corner_positions_raised(bad_uv, mesh, &h));
    EXPECT_FALSE(qz::game::quad_corner_uvs_scrolled(bad_uv, mesh, duv));
    EXPECT_FALSE(qz::game::quad_corner_uvs_scrolled_u(bad_uv, mesh, &du));
    // An empty mesh takes no index at all.
    const std::vector<QuadCornerRef> first = {{0, 0}};
    // With a count of 0 even index 0 is out of range.
    EXPECT_FALSE(qz::game::quad_corner_positions(first, UnitMesh{}));
    EXPECT_FALSE(qz::game::quad_corner_uvs_scrolled_u(first, UnitMesh{}, &du));
}

TEST(QuadCorners, OffsetsMoveOnlyTheirAxesInReferenceOrder) {
    const UnitMesh mesh = quad_test_mesh();
    // The order differs from the tables', and the first three corners pair unequal indices, so
    // output in table order or a lookup through the wrong index fails.
    const std::vector<QuadCornerRef> face = {{2, 1}, {0, 2}, {1, 0}, {0, 0}};
    const float h = -0.75f, duv[2] = {0.25f, -0.5f}, du = 0.5f;

    // Every index here is below 3, so each call has a list to dereference.
    const auto p = *qz::game::quad_corner_positions(face, mesh);
    const auto pr = *qz::game::quad_corner_positions_raised(face, mesh, &h);
    const auto t = *qz::game::quad_corner_uvs_scrolled(face, mesh, duv);
    const auto tu = *qz::game::quad_corner_uvs_scrolled_u(face, mesh, &du);
    for (size_t i = 0; i < face.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& pos = mesh.positions[face[i].position_index];
        const auto& uv = mesh.uvs[face[i].uv_index];
        EXPECT_EQ(p[i].x, pos.x);
        EXPECT_EQ(p[i].y, pos.y);
        EXPECT_EQ(p[i].z, pos.z);
        EXPECT_EQ(pr[i].x, pos.x);
        EXPECT_EQ(pr[i].y, pos.y);
        // The offset is added with its sign, so a negative one lowers z.
        EXPECT_EQ(pr[i].z, pos.z + h);
        EXPECT_EQ(t[i].u, uv.u + duv[0]);
        EXPECT_EQ(t[i].v, uv.v + duv[1]);
        EXPECT_EQ(tu[i].u, uv.u + du);
        EXPECT_EQ(tu[i].v, uv.v);
    }
    // Figures: the first corner is position 2 raised to 9 - 0.75, texture 1
    // scrolled to (0.75, 0.25).
    EXPECT_EQ(pr[0].z, 8.25f);
    EXPECT_EQ(t[0].u, 0.75f);
    EXPECT_EQ(t[0].v, 0.25f);
    // Corner 1 uses texture 2: u is 0.0625 + 0.5, while v keeps its table value.
    EXPECT_EQ(tu[1].u, 0.5625f);
    EXPECT_EQ(tu[1].v, 0.375f);
}

}  // namespace
