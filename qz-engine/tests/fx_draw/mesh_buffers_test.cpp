// The effect meshes' vertex accumulator and the refresh that rewrites a mesh
// only when the frame's geometry differs.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qz-engine/src/fx_draw/mesh_buffers.hpp"

namespace qz::engine {
namespace {

using platform::Mesh;
using platform::Meshes;
using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

// The expected values pin two conversions. The position (x, y, z) is stored as (x, z, -y), so
// {1.5, -2, 3.25} becomes {1.5, 3.25, 2}. Each colour byte is divided by 128, so 0x80 gives
// exactly 1.0 and 0xFF gives 255 / 128 = 1.9921875, which means a channel may exceed 1.
TEST(MeshBuffers, AVertexInRenderAxesWithItsColourOnTheConsoleScale) {
    struct Case {
        uint32_t rgba;
        Vec4 colour;
    };
    const Case cases[] = {
        {0x80808080, {1.0f, 1.0f, 1.0f, 1.0f}},
        {0xFFFFFFFF, {1.9921875f, 1.9921875f, 1.9921875f, 1.9921875f}},
        {0x00000000, {0.0f, 0.0f, 0.0f, 0.0f}},
        // R in the low byte, A in the top one.
        {0x40200180, {1.0f, 0.0078125f, 0.25f, 0.5f}},
        {0xFF000000, {0.0f, 0.0f, 0.0f, 1.9921875f}},
    };
    for (const Case& c : cases) {
        MeshBuffers b;
        push_vertex(b, {1.5f, -2.0f, 3.25f}, {0.25f, -4.0f}, c.rgba);
        // Stops the test here if nothing was stored, because the checks below read element 0.
        ASSERT_EQ(b.positions.size(), 1u);
        EXPECT_EQ(b.positions[0], (Vec3{1.5f, 3.25f, 2.0f}));
        EXPECT_EQ(b.uvs[0], (Vec2{0.25f, -4.0f}));
        EXPECT_EQ(b.colours[0], c.colour) << std::hex << c.rgba;
        // push_vertex adds no index; joining vertices into triangles is left to its caller, as
        // push_quad does.
        EXPECT_TRUE(b.indices.empty());
    }
}

TEST(MeshBuffers, AQuadIsTwoTrianglesUnlessAllFourAlphasAreZero) {
    const std::array<std::array<float, 3>, 4> corners = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}};
    const std::array<std::array<float, 2>, 4> uvs = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    MeshBuffers b;
    // The colour bytes are at full strength and only the alpha is zero, so it is alpha alone that
    // drops the quad. Nothing at all is appended, neither vertices nor indices.
    push_quad(b, corners, uvs, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF});
    EXPECT_TRUE(b.positions.empty());
    EXPECT_TRUE(b.indices.empty());
    // One corner's alpha alone brings the whole quad; each corner in its turn.
    for (size_t lit = 0; lit < 4; ++lit) {
        std::array<uint32_t, 4> colours = {0x00102030, 0x00102030, 0x00102030, 0x00102030};
        colours[lit] = 0x01102030;
        // The buffers carry over from pass to pass, so n is 0, 4, 8 and then 12. A quad's indices
        // have to start from the vertices already there, not from 0.
        const uint32_t n = b.vertex_count();
        push_quad(b, corners, uvs, colours);
        ASSERT_EQ(b.vertex_count(), n + 4) << lit;
        // The two triangles share the edge between corners 1 and 2. On the last pass, with n = 12,
        // the six new indices are 12, 13, 14, 13, 14, 15.
        EXPECT_EQ(std::vector<uint32_t>(b.indices.end() - 6, b.indices.end()),
                  (std::vector<uint32_t>{n, n + 1, n + 2, n + 1, n + 2, n + 3}));
        // Corner 3 is (1, 0, 1) going in, so after the axis change its height of 1 is in y.
        EXPECT_EQ(b.positions[n + 3], (Vec3{1, 1, 0}));
        EXPECT_EQ(b.uvs[n + 2], (Vec2{0, 1}));
        EXPECT_FLOAT_EQ(b.colours[n + lit].w, 0.0078125f);
        // The next corner round keeps its own alpha of zero: the lit corner brings the quad in but
        // does not spread its alpha.
        EXPECT_FLOAT_EQ(b.colours[n + (lit + 1) % 4].w, 0.0f);
    }
    // Four passes of four vertices each; the transparent quad pushed first contributes none.
    EXPECT_EQ(b.uvs.size(), 16u);
    EXPECT_EQ(b.colours.size(), 16u);
}

// The shift moves only the x of corner 0. Two results with different shifts therefore have the
// same counts and indices and differ in a single float.
MeshBuffers two_triangles(float shift = 0.0f) {
    MeshBuffers b;
    push_quad(b, {{{shift, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
              {0x80808080, 0x80808080, 0x80808080, 0x80808080});
    return b;
}

// The store's mesh made from `made`, then refreshed with `next` twice:
// whether each refresh rewrote it (and marked it modified).
struct MeshRefreshRun {
    // Taken from the store's version number, not from what the refresh returns.
    bool first = false, second = false;
    Mesh after;
};
MeshRefreshRun refresh_twice(Mesh made, const MeshBuffers& next) {
    Meshes meshes;
    const auto h = meshes.add(std::move(made));
    MeshRefreshRun run;
    // The same store and handle serve both passes, so the second one compares against whatever the
    // first left behind.
    for (bool* rewrote : {&run.first, &run.second}) {
        const auto before = meshes.version(h);
        // The refresh takes its buffers as an rvalue and may empty them, so each pass gets its own
        // copy and next stays whole.
        MeshBuffers copy = next;
        const bool said = refresh_mesh_if_changed(std::move(copy), meshes, h);
        *rewrote = meshes.version(h) != before;
        // The returned flag has to agree with the version: true exactly when the mesh was marked
        // modified.
        EXPECT_EQ(said, *rewrote);
    }
    // Copied out because the store is destroyed when this function returns.
    run.after = *meshes.get(h);
    return run;
}

TEST(MeshRefresh, RewritesOnlyWhatDiffersFromTheMesh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<Mesh()> mesh;
        std::function<MeshBuffers()> next;
        // A true followed by a false means that one rewrite settled the mesh and the same data
        // then counts as unchanged.
        bool first, second;
    };
    const std::vector<Case> cases = {
        {"the same data", [] { return effect_mesh(two_triangles()); }, [] { return two_triangles(); }, false, false},
        {"another position", [] { return effect_mesh(two_triangles()); }, [] { return two_triangles(0.5f); }, true,
         false},
        {"another uv",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.uvs[3].y = 0.5f;
             return b;
         },
         true, false},
        {"another uv x",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.uvs[1].x = 0.5f;
             return b;
         },
         true, false},
        {"another colour",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.colours[2].w = 0.5f;
             return b;
         },
         true, false},
        {"another colour red",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.colours[1].x = 0.5f;
             return b;
         },
         true, false},
        {"another colour green",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.colours[1].y = 0.5f;
             return b;
         },
         true, false},
        {"another colour blue",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.colours[1].z = 0.5f;
             return b;
         },
         true, false},
        {"another position y",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.positions[3].y = 7.0f;
             return b;
         },
         true, false},
        {"another position z",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             b.positions[3].z = 7.0f;
             return b;
         },
         true, false},
        {"the last index",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             // Replaces the final 3 with 0. The count stays the same, so the comparison has to
             // reach the last element to see it.
             b.indices.back() = 0;
             return b;
         },
         true, false},
        {"one index fewer",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             // The five indices left all match the mesh's first five, so only the length tells the
             // two apart.
             b.indices.pop_back();
             return b;
         },
         true, false},
        {"empty against empty", [] { return effect_mesh(MeshBuffers{}); }, [] { return MeshBuffers{}; }, false, false},
        {"empty against a mesh", [] { return effect_mesh(two_triangles()); }, [] { return MeshBuffers{}; }, true, false},
        {"a mesh without uvs",
         [] {
             Mesh m = effect_mesh(two_triangles());
             // Positions, colours and indices still match; an attribute missing from the mesh has
             // to count as a difference by itself.
             m.uvs.clear();
             return m;
         },
         [] { return two_triangles(); }, true, false},
        {"a mesh without colours",
         [] {
             Mesh m = effect_mesh(two_triangles());
             m.colours.clear();
             return m;
         },
         [] { return two_triangles(); }, true, false},
        {"-0.0 equals 0.0",
         [] { return effect_mesh(two_triangles()); },
         [] {
             auto b = two_triangles();
             // Corner 0 has x = 0.0 in the mesh. The two zeros compare equal as floats though
             // their bits differ, so a bytewise comparison would rewrite here.
             b.positions[0].x = -0.0f;
             return b;
         },
         false, false},
        {"a NaN every time",
         [] { return effect_mesh(two_triangles()); },
         [nan] {
             auto b = two_triangles();
             // NaN is unequal even to itself, so the mesh still differs after the first rewrite
             // has stored it, and the second refresh rewrites again.
             b.uvs[0].x = nan;
             return b;
         },
         true, true},
    };
    for (const Case& c : cases) {
        const MeshBuffers next = c.next();
        const MeshRefreshRun run = refresh_twice(c.mesh(), next);
        EXPECT_EQ(run.first, c.first) << c.what;
        EXPECT_EQ(run.second, c.second) << c.what;
        // With no rewrite the mesh keeps its earlier contents, which need not match next bit for
        // bit.
        if (!run.first) continue;
        EXPECT_EQ(run.after.indices, next.indices) << c.what;
        // Sizes only for the float arrays, since comparing their contents would fail in the NaN
        // case. The indices are integers and are compared in full.
        EXPECT_EQ(run.after.positions.size(), next.positions.size()) << c.what;
        EXPECT_EQ(run.after.uvs.size(), next.uvs.size()) << c.what;
        EXPECT_EQ(run.after.colours.size(), next.colours.size()) << c.what;
    }
}

TEST(MeshRefresh, AMeshThatIsGoneIsLeftAlone) {
    Meshes meshes;
    const auto h = meshes.add(effect_mesh(two_triangles()));
    meshes.remove(h);
    // The data is shifted so that it would call for a rewrite if the mesh were still there. The
    // handle is stale, and the size check below shows that the refresh does not add the mesh back.
    EXPECT_FALSE(refresh_mesh_if_changed(two_triangles(0.5f), meshes, h));
    EXPECT_EQ(meshes.size(), 0u);
    // A default handle was never given out by this store, and it is refused in the same way.
    EXPECT_FALSE(refresh_mesh_if_changed(two_triangles(), meshes, platform::Handle<Mesh>{}));
}

TEST(MeshRefresh, ARewriteMakesATriangleListOfTheBuffers) {
    Mesh strip;
    // The quad's indices only make sense as a triangle list. Read as a strip, the six indices
    // would make four triangles, not two, so a rewrite must reset the topology as well as the
    // data.
    strip.topology = Mesh::Topology::TriangleStrip;
    Meshes meshes;
    const auto h = meshes.add(std::move(strip));
    const MeshBuffers next = two_triangles(0.25f);
    // Passes a copy, because next is what the mesh is compared with below.
    ASSERT_TRUE(refresh_mesh_if_changed(MeshBuffers(next), meshes, h));
    const Mesh& m = *meshes.get(h);
    EXPECT_EQ(m.topology, Mesh::Topology::Triangles);
    EXPECT_EQ(m.positions, next.positions);
    EXPECT_EQ(m.uvs, next.uvs);
    EXPECT_EQ(m.colours, next.colours);
    EXPECT_EQ(m.indices, next.indices);
}

}  // namespace
}  // namespace qz::engine
