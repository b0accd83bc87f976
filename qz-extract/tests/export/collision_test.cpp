/*
 * Checks the collision export from a single surface byte up to the written glTF pair. The first
 * two tests call surface_extras, surface_colour and collision_surface_map directly on hand-made
 * values. The later two build a level folder on disk, run export_collision for level 3 and inspect
 * what it leaves there, in one case with a python script that follows the accessors into the
 * binary buffer. An empty collision mesh and a level without the block are separate cases: the
 * first still exports a document, the second is an error.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qz-extract/src/export/collision.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_textures.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;
namespace ft = formats::testing;

// Uses the compact form, so an expected string must match key order and number text exactly, with
// no spaces.
std::string collision_test_json(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 0, 0);
    return out;
}

TEST(CollisionExport, SurfaceBytesDecodeIntoExtrasAndColours) {
    struct Case {
        uint8_t b;
        const char* extras;
    };
    // Bits 0..4 give the id, bits 5..6 the sound class and bit 7 the flag: 0x85 is 1 00 00101, so
    // id 5, class 0, high bit set. Two values are special. An id of 0x1f is reported as -1, and
    // 0x65, which holds 3 in bits 5..6, is expected to report class 0.
    const Case cases[] = {
        {0x1f, R"({"surface":31,"surface_id":-1,"sound_class":0,"high_bit":false,"faces":2})"},
        {0x65, R"({"surface":101,"surface_id":5,"sound_class":0,"high_bit":false,"faces":2})"},
        {0x25, R"({"surface":37,"surface_id":5,"sound_class":1,"high_bit":false,"faces":2})"},
        {0x45, R"({"surface":69,"surface_id":5,"sound_class":2,"high_bit":false,"faces":2})"},
        {0x85, R"({"surface":133,"surface_id":5,"sound_class":0,"high_bit":true,"faces":2})"},
        {0x00, R"({"surface":0,"surface_id":0,"sound_class":0,"high_bit":false,"faces":2})"},
    };
    for (const Case& c : cases) EXPECT_EQ(collision_test_json(surface_extras(c.b, 2)), c.extras) << int{c.b};

    // Each channel is a division then an addition, both in single precision.
    EXPECT_EQ(surface_colour(0), (std::array<float, 3>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(surface_colour(1), (std::array<float, 3>{0.6925f, 0.5525f, 0.3875f}));
    const std::array<float, 3> c1f = surface_colour(0x1f);
    // The two literals are neighbouring floats. Comparing their bits pins the rounding of the two
    // single-precision steps, so working in double and rounding once at the end could fail here.
    EXPECT_EQ(std::bit_cast<uint32_t>(c1f[0]), std::bit_cast<uint32_t>(0.52750003f));
    EXPECT_NE(std::bit_cast<uint32_t>(c1f[0]), std::bit_cast<uint32_t>(0.5275f));
    // The top byte of the hash never reaches a channel.
    for (const uint8_t b : {uint8_t{7}, uint8_t{0x80}, uint8_t{0xff}}) {
        for (const float f : surface_colour(b)) {
            EXPECT_GE(f, 0.25f);
            EXPECT_LE(f, 0.8875f);
        }
    }
}

// The corners are (x, 2, -1), (x+1, 2, -1) and (x+2, 2, -1). They lie on one line, which is enough
// here because the test looks at grouping, counts and positions, not at area.
formats::CollisionTriangle collision_test_triangle(uint8_t surface, uint8_t part, float x) {
    formats::CollisionTriangle t;
    for (size_t k = 0; k < 3; ++k) {
        t.vertices[k] = {formats::Ps2Float::from_host(x + static_cast<float>(k)), formats::Ps2Float::from_host(2.0f),
                         formats::Ps2Float::from_host(-1.0f)};
    }
    t.surface = surface;
    t.quad_part = part;
    return t;
}

TEST(CollisionExport, SurfaceMapGroupsByByteWithoutSharingCorners) {
    // Parts 1 and 2 under 0x04 are the halves of one quad, with an unrelated triangle listed
    // between them. The two 0x30 entries are identical on purpose, to show that nothing is merged.
    const std::vector<formats::CollisionTriangle> tris = {
        collision_test_triangle(0x30, 0, 0.0f), collision_test_triangle(0x04, 1, 10.0f),
        collision_test_triangle(0x02, 0, 20.0f), collision_test_triangle(0x04, 2, 10.0f),
        collision_test_triangle(0x30, 0, 0.0f),
    };
    const SurfaceMap map = collision_surface_map(tris);
    std::vector<uint8_t> keys;
    for (const auto& [b, m] : map) keys.push_back(b);
    EXPECT_EQ(keys, (std::vector<uint8_t>{0x02, 0x04, 0x30}));
    // A quad's halves: one face, six vertices.
    const SurfaceMesh& quad = map.at(0x04);
    EXPECT_EQ(quad.faces, 1u);
    EXPECT_EQ(quad.streams.positions.size(), 6u);
    EXPECT_EQ(quad.streams.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    // Equal triangles still get corners of their own.
    const SurfaceMesh& twice = map.at(0x30);
    EXPECT_EQ(twice.faces, 2u);
    EXPECT_EQ(twice.streams.positions.size(), 6u);
    // Index 4 is the second corner of the second 0x30 triangle, since corners 0..2 belong to the
    // first. Its x is therefore 0 + 1.
    EXPECT_EQ(twice.streams.positions[4], (std::array<float, 3>{1.0f, 2.0f, -1.0f}));
    // Only positions are filled; the document test likewise expects POSITION as the sole
    // attribute.
    EXPECT_TRUE(twice.streams.normals.empty());
    EXPECT_TRUE(twice.streams.colours.empty());
}

// Level 3 of the texture fixture with a collision block of `cells`, or none.
fs::path collision_test_folder(const fs::path& dir, const std::optional<std::vector<ft::CollisionCellSpec>>& cells) {
    testing::ExportTexturesLevel level = testing::export_textures_level();
    // An empty list still sets a block, one with no cells in it, while nullopt sets none.
    // EmptyAndMissingCollision depends on that difference.
    if (cells) level.core.set_block(ft::CoreBlockField::Collision, ft::collision_block(ft::collision_mesh(*cells)));
    testing::write_export_textures_level(dir / "data", level);
    return dir / "data";
}

std::vector<ft::CollisionCellSpec> collision_test_cells() {
    // The four corners form one sloped rectangle, shared by both cells: the third coordinate is 0
    // along one edge and 64 along the opposite one.
    const std::vector<uint32_t> corners = {
        ft::pack_collision_vertex(0, 0, 0), ft::pack_collision_vertex(16, 0, 0), ft::pack_collision_vertex(16, 16, 64),
        ft::pack_collision_vertex(0, 16, 64)};
    // A face is three corner indices followed by its surface byte, and the last list supplies the
    // fourth corner of a quad. This cell is thus a single face with byte 4, exported as two
    // triangles with six vertices.
    ft::CollisionCellSpec quad{1, 2, 0, corners, {{0, 1, 2, 4}}, {3}};
    // Listed 0x30 before 0x02: the document orders them by byte.
    ft::CollisionCellSpec tris{2, 2, 0, corners, {{0, 1, 2, 0x30}, {0, 2, 3, 0x02}, {1, 2, 3, 0x1f}, {0, 1, 3, 0x65}},
                               {}};
    return {quad, tris};
}

// Runs a python check on the pair; prints what it prints.
std::string collision_test_python(const fs::path& out, const std::string& body) {
    const std::string script =
        "import json, struct, sys\nd = json.load(open(sys.argv[1]))\nb = open(sys.argv[2], 'rb').read()\n" + body;
    // The script is passed to the shell inside double quotes, so a body must quote its own strings
    // with single quotes and avoid characters the shell expands there, such as a dollar sign or a
    // backtick.
    return testing::run_output("python3 -c \"" + script + "\" '" + (out / "levels/03/collision.gltf").string() + "' '" +
                               (out / "levels/03/collision.bin").string() + "'");
}

TEST(CollisionExport, FixtureLevelDocument) {
    const fs::path dir = testing::fresh_dir("collision-export-fixture");
    const fs::path data = collision_test_folder(dir, collision_test_cells());
    ExportContext ctx(dir / "out");
    const auto r = export_collision(data, ctx, 3);
    ASSERT_TRUE(r.ok()) << r.error();
    // The two files are the glTF document and its binary buffer.
    EXPECT_EQ(ctx.tally().at("levels").files, 2u);
    const std::string doc = testing::read_file(dir / "out/levels/03/collision.gltf");
    // Fragments are searched for one by one, so a failure names the missing piece. The x delimiter
    // is needed because the note text contains a closing bracket followed by a quote, which would
    // end a plain raw string early.
    for (const char* part :
         {R"("asset":{"version":"2.0","generator":"quelm-extract )",
          R"x("extras":{"level":3,"source":"levels/03/core_data.bin","surfaces":"one primitive per surface byte: )x"
          R"x(surface_id = bits 0..4 (0x1f = none), sound_class = bits 5..6, high_bit = bit 7","note":"every face of )x"
          R"x(every 4-unit cell; quads split along v0-v2; faces shared by cells appear once per cell )x"
          R"x((qz_formats::collision::collision_triangles)","cells":2,"hero_groups":0})x",
          R"({"name":"surface_0x02","doubleSided":true,"pbrMetallicRoughness":{"baseColorFactor":[)",
          R"("name":"surface_0x1f")", R"("scenes":[{"name":"collision","nodes":[1]}])",
          R"({"name":"collision_03","rotation":)", R"("uri":"collision.bin")"})
        EXPECT_NE(doc.find(part), std::string::npos) << part << "\n" << doc;
    EXPECT_EQ(doc.find("KHR_materials_unlit"), std::string::npos);
    // Primitive k uses material k; bytes ascend; every corner its own vertex.
    const std::string got = collision_test_python(
        dir / "out",
        "m = d['meshes'][0]; assert m['name'] == 'collision'\n"
        "for k, p in enumerate(m['primitives']):\n"
        "    a = d['accessors'][p['indices']]; v = d['bufferViews'][a['bufferView']]\n"
        "    ix = struct.unpack_from('<%dI' % a['count'], b, v['byteOffset'])\n"
        "    pos = d['accessors'][p['attributes']['POSITION']]\n"
        "    print(k, p['material'], d['materials'][p['material']]['name'], p['extras']['faces'], list(ix), "
        "pos['count'], sorted(p['attributes']))\n"
        "print(d['nodes'][1]['children'], d['nodes'][0])\n");
    // The cells list their bytes as 04, 30, 02, 1f, 65, and the primitives come out sorted.
    // Indices restart at 0 in each primitive. Node 0 carries the mesh and is the child of node 1,
    // the root that the scene names.
    EXPECT_EQ(got,
              "0 0 surface_0x02 1 [0, 1, 2] 3 ['POSITION']\n"
              "1 1 surface_0x04 1 [0, 1, 2, 3, 4, 5] 6 ['POSITION']\n"
              "2 2 surface_0x1f 1 [0, 1, 2] 3 ['POSITION']\n"
              "3 3 surface_0x30 1 [0, 1, 2] 3 ['POSITION']\n"
              "4 4 surface_0x65 1 [0, 1, 2] 3 ['POSITION']\n"
              "[0] {'name': 'collision', 'mesh': 0}\n");
    // The digests pin every byte of both files, so an intended change to key order, number text or
    // buffer layout needs new values here.
    EXPECT_EQ(testing::sha1sum_of(dir / "out/levels/03/collision.gltf") + " " +
                  testing::sha1sum_of(dir / "out/levels/03/collision.bin"),
              "d929e2f479ef95a5b817dbfeb2bf26a90988e780 495bd03f0ee79f08d1cf3aa7b8d381bbe011fc31");
}

TEST(CollisionExport, EmptyAndMissingCollision) {
    const fs::path dir = testing::fresh_dir("collision-export-edges");
    {
        // A block without cells is valid input: both files are written, but the document omits the
        // mesh and material arrays.
        const fs::path data = collision_test_folder(dir / "empty", std::vector<ft::CollisionCellSpec>{});
        ExportContext ctx(dir / "empty/out");
        const auto r = export_collision(data, ctx, 3);
        ASSERT_TRUE(r.ok()) << r.error();
        const std::string doc = testing::read_file(dir / "empty/out/levels/03/collision.gltf");
        EXPECT_TRUE(fs::exists(dir / "empty/out/levels/03/collision.bin"));
        EXPECT_EQ(doc.find("\"meshes\""), std::string::npos) << doc;
        EXPECT_EQ(doc.find("\"materials\""), std::string::npos) << doc;
        EXPECT_NE(doc.find(R"("nodes":[{"name":"collision_03","rotation":)"), std::string::npos) << doc;
        // The root node of an empty level has no children, so none are written.
        EXPECT_EQ(doc.find(R"("children")"), std::string::npos) << doc;
        EXPECT_NE(doc.find(R"("cells":0,"hero_groups":0})"), std::string::npos) << doc;
        // With no mesh node in front of it, the root moves from index 1 to index 0, and the scene
        // must follow.
        EXPECT_NE(doc.find(R"("scenes":[{"name":"collision","nodes":[0]}])"), std::string::npos) << doc;
    }
    {
        const fs::path data = collision_test_folder(dir / "missing", std::nullopt);
        ExportContext ctx(dir / "missing/out");
        const auto r = export_collision(data, ctx, 3);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, 40);
        EXPECT_TRUE(r.error().message.starts_with("levels/03/core_data.bin: ")) << r.error().message;
        EXPECT_TRUE(r.error().message.ends_with("; run `quelm-extract verify` and re-extract")) << r.error().message;
        // Not even the level's output folder may exist after the failure, so the collision data
        // has to be read before anything is created.
        EXPECT_FALSE(fs::exists(dir / "missing/out/levels/03"));
    }
}

}  // namespace
}  // namespace qz::extract
