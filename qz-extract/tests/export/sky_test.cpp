/*
 * Builds sky blocks and shells in memory and checks them along the path to glTF: stored colours to
 * display colours, a core's block list to an optional sky, and shells to meshes, nodes and
 * materials. The export test fills one builder and one material cache, writes the pair into a
 * fresh folder and compares a text dump and digests of the files. The last test feeds randomly
 * altered blocks through the same reader and exporter, so whatever the reader accepts has to be
 * something the exporter can handle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qz-extract/src/export/sky.hpp"
#include "qz-extract/src/export/vertex_colour.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/gltf_meshes_dump.hpp"
#include "qz-extract/tests/support/pseudo_random.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

// Colours are packed with red in the low byte and alpha in the high byte. The expected values
// agree with doubling a channel, capping it at 255 and then applying the sRGB to linear curve:
// 0x40 becomes 128, which is 55 in linear light. Alpha skips the curve, so 0x40 there gives 0x80.
TEST(SkyExport, DisplayColoursOfStoredBytes) {
    struct Case {
        uint32_t stored, shown;
    };
    // Channels 0x00, 0x10, 0x40, 0x7F, 0x80 and above give 0, 4, 55, 253,
    // 255; the alpha is only doubled.
    const Case cases[] = {
        {0x40401000, 0x80370400}, {0x7F80FF7F, 0xFEFFFFFD}, {0x00000000, 0x00000000},
        {0xFF7F4010, 0xFFFD3704}, {0x01020381, 0x02000000 | 0x000000FF}, {0x80204080, 0xFF0D37FF},
    };
    for (const Case& c : cases) EXPECT_EQ(display_colour(c.stored), c.shown) << std::hex << c.stored;
}

// The result has two layers: a failed read is an error, while a core without a sky block is a
// success holding no value. Callers have to check both, in that order.
TEST(SkyExport, SkyBlockOfTheCore) {
    formats::world_test::SkySpec spec;
    spec.shells.push_back({1, {{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, {0x80808080, 1, 2}, {{0, 1, 2, 255}}}}});
    spec.shells.push_back({});
    // Sixteen bytes in front of the block make its offset nonzero, so a reader that ignored the
    // offset would fail here.
    std::vector<uint8_t> core(16, 0);
    const std::vector<uint8_t> block = formats::world_test::build_sky(spec);
    core.insert(core.end(), block.begin(), block.end());
    const formats::Bytes bytes(core.data(), core.size());
    const std::vector<formats::CoreBlock> none = {{"tfrags", 16, 8}};
    const auto absent = read_sky_block(none, bytes);
    ASSERT_TRUE(absent.ok()) << absent.error();
    EXPECT_FALSE(absent->has_value());
    const std::vector<formats::CoreBlock> good = {{"tfrags", 0, 16}, {"sky", 16, block.size()}};
    const auto sky = read_sky_block(good, bytes);
    ASSERT_TRUE(sky.ok()) << sky.error();
    ASSERT_TRUE(sky->has_value());
    ASSERT_EQ((*sky)->shells.size(), 2u);
    EXPECT_EQ((*sky)->shells[0].flags, 1u);
    // One byte more than the core holds: the range check has to refuse it before the block is
    // parsed.
    const std::vector<formats::CoreBlock> outside = {{"sky", 16, block.size() + 1}};
    const auto past = read_sky_block(outside, bytes);
    ASSERT_FALSE(past.ok());
    EXPECT_NE(past.error().message().find("sky block"), std::string::npos) << past.error();
    // This range lies inside the core but cuts the block to 8 bytes, so the refusal comes from
    // parsing and not from the range check.
    const std::vector<formats::CoreBlock> damaged = {{"sky", 16, 8}};
    EXPECT_FALSE(read_sky_block(damaged, bytes).ok());
}

// A face is three corner indices followed by a texture index. An entry is a packed colour in an
// untextured shell and a pair of texture coordinates in a textured one, where each 16-bit half
// counts in 1/4096: 0x10000800 reads as u 0.5, v 1.0.
formats::SkyCluster sky_test_cluster(std::vector<std::array<int16_t, 4>> vertices, std::vector<uint32_t> entries,
                                     std::vector<std::array<uint8_t, 4>> faces) {
    formats::SkyCluster c;
    c.vertices = std::move(vertices);
    c.entries = std::move(entries);
    c.faces = std::move(faces);
    return c;
}

TEST(SkyExport, ShellMeshesNodesAndMaterials) {
    std::vector<formats::SkyShell> shells(3);
    // Untextured: three triangles over four corners; the face texture bytes are not looked at.
    shells[0].flags = 0xFFFFFFFFu;
    // Three faces give nine output vertices, although only four corners are stored. The differing
    // texture bytes 3, 3 and 7 must not split the mesh: it stays one primitive, reported with
    // texture 255.
    shells[0].clusters = {sky_test_cluster({{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, -50, 0}},
                                           {0x40401000, 0x7F80FF7F, 0x80808080, 0x00000000},
                                           {{0, 1, 2, 3}, {0, 2, 3, 3}, {1, 2, 3, 7}})};
    // Textured with sky textures 3 and 1; only 1 was exported.
    shells[1].flags = 0;
    // The fourth vertex component is the alpha here. 0x40 shows as 128 and 0x80 as 255, and 0x1FF,
    // which does not fit a byte, comes out as 255. The second cluster's face lists its corners
    // backwards to show that their order is kept.
    shells[1].clusters = {
        sky_test_cluster({{1, 2, 3, 0x40}, {4, 5, 6, 0x80}, {7, 8, 9, 0x1FF}}, {0x10000800, 0x00001000, 0x20002000},
                         {{0, 1, 2, 3}}),
        sky_test_cluster({{-1, -2, -3, 0x40}, {-4, -5, -6, 0}, {-7, -8, -9, 0}}, {0, 0x1000, 0x10000000},
                         {{2, 1, 0, 1}})};
    // A shell without triangles.
    shells[2].flags = 0;
    shells[2].clusters = {sky_test_cluster({}, {}, {})};

    LevelTextureTable table;
    table.sky[1] = {"textures/levels/03/sky/001_16x16.png", true};
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    // Each shell gets a node, also the one without triangles, which is why there are three nodes
    // but two meshes.
    const std::vector<uint64_t> nodes = export_sky_shells("levels/03", table, b, cache, shells);
    EXPECT_EQ(nodes, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(b.meshes.size(), 2u);

    const fs::path dir = testing::fresh_dir("sky-export-shells");
    const ExportFileWrite write = [&dir](const std::string& rel, std::span<const uint8_t> bytes) -> XResult<void> {
        testing::write_file(dir / rel, testing::text_of_bytes(bytes));
        return {};
    };
    // The builder is moved away here, so anything read from it has to be checked before this call.
    ASSERT_TRUE(write_gltf_pair(write, "levels/03", "level", std::move(b)).ok());
    const std::string doc = testing::read_file(dir / "levels/03/level.gltf");
    EXPECT_NE(doc.find(R"("nodes":[{"name":"sky_shell_0","mesh":0},{"name":"sky_shell_1","mesh":1},)"
                       R"({"name":"sky_shell_2","extras":{"shell":2,"flags":0,"textured":true}}])"),
              std::string::npos)
        << doc;
    // The image path is relative to the folder of the glTF file, hence two steps up from
    // levels/03.
    EXPECT_NE(doc.find(R"("uri":"../../textures/levels/03/sky/001_16x16.png")"), std::string::npos) << doc;
    // 9729 is linear filtering and 10497 is repeat in glTF, and both textured materials get by
    // with a single sampler.
    EXPECT_NE(doc.find(R"("samplers":[{"magFilter":9729,"minFilter":9729,"wrapS":10497,"wrapT":10497}])"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find(R"("test_1":"0x30000")"), std::string::npos) << doc;
    EXPECT_NE(doc.find(R"("test_1":"0x3180b")"), std::string::npos) << doc;
    // Every corner its own vertex; texture 1 before 3; the untextured shell
    // has no texture coordinates; texture 3 has no PNG, so no image.
    // The shell without triangles has no mesh: glTF readers refuse one
    // without primitives.
    EXPECT_EQ(doc.find(R"("primitives":[])"), std::string::npos) << doc;
    // _PS2_RGBA keeps the stored values beside the converted COLOR_0: the first corner,
    // 0x40401000, appears as (0, 16, 64, 64) and as (0, 4, 55, 128). Textured corners have no
    // stored colour, so they carry a neutral 128 that displays as 255.
    EXPECT_EQ(testing::gltf_meshes_dump(dir / "levels/03/level.gltf", dir / "levels/03/level.bin"),
              "mesh sky_shell_0 {\"shell\":0,\"flags\":-1,\"textured\":false}\n"
              "  sky_gouraud:gouraud {\"texture\":255}\n"
              "    COLOR_0 [(0, 4, 55, 128), (253, 255, 255, 254), (255, 255, 255, 255), (0, 4, 55, 128), (255, 255, 255, 255), (0, 0, 0, 0), (253, 255, 255, 254), (255, 255, 255, 255), (0, 0, 0, 0)]\n"
              "    POSITION [(0.0, 0.0, 0.0), (100.0, 0.0, 0.0), (100.0, 100.0, 0.0), (0.0, 0.0, 0.0), (100.0, 100.0, 0.0), (0.0, 100.0, -50.0), (100.0, 0.0, 0.0), (100.0, 100.0, 0.0), (0.0, 100.0, -50.0)]\n"
              "    _PS2_RGBA [(0, 16, 64, 64), (127, 255, 128, 127), (128, 128, 128, 128), (0, 16, 64, 64), (128, 128, 128, 128), (0, 0, 0, 0), (127, 255, 128, 127), (128, 128, 128, 128), (0, 0, 0, 0)]\n"
              "    indices [0, 1, 2, 3, 4, 5, 6, 7, 8]\n"
              "mesh sky_shell_1 {\"shell\":1,\"flags\":0,\"textured\":true}\n"
              "  sky_textured:001_16x16 {\"texture\":1}\n"
              "    COLOR_0 [(255, 255, 255, 0), (255, 255, 255, 0), (255, 255, 255, 128)]\n"
              "    POSITION [(-7.0, -8.0, -9.0), (-4.0, -5.0, -6.0), (-1.0, -2.0, -3.0)]\n"
              "    TEXCOORD_0 [(0.0, 1.0), (1.0, 0.0), (0.0, 0.0)]\n"
              "    _PS2_RGBA [(128, 128, 128, 0), (128, 128, 128, 0), (128, 128, 128, 64)]\n"
              "    indices [0, 1, 2]\n"
              "  sky_textured:vertex_alpha {\"texture\":3}\n"
              "    COLOR_0 [(255, 255, 255, 128), (255, 255, 255, 255), (255, 255, 255, 255)]\n"
              "    POSITION [(1.0, 2.0, 3.0), (4.0, 5.0, 6.0), (7.0, 8.0, 9.0)]\n"
              "    TEXCOORD_0 [(0.5, 1.0), (1.0, 0.0), (2.0, 2.0)]\n"
              "    _PS2_RGBA [(128, 128, 128, 64), (128, 128, 128, 128), (128, 128, 128, 255)]\n"
              "    indices [0, 1, 2]\n");
    // The digests pin the exact bytes, so even a change in JSON spacing or buffer layout that the
    // dump cannot show fails here.
    EXPECT_EQ(testing::sha1sum_of(dir / "levels/03/level.gltf") + " " +
                  testing::sha1sum_of(dir / "levels/03/level.bin"),
              "08ec4ae03172ce27b495add949ee19e3e3706972 380a9533b57d2ebac825f03de5a0931798448860");
}

// A damaged sky block is refused by the reader or gives its shells; the
// shells of whatever it accepts always export.
TEST(SkyExport, DamagedSkyBlocks) {
    formats::world_test::SkySpec spec;
    spec.shells.push_back({1, {{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, {0x80808080, 1, 2}, {{0, 1, 2, 255}}}}});
    spec.shells.push_back({0, {{{{1, 2, 3, 0x40}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}}, {0, 0x1000, 0x10000000, 5},
                                {{0, 1, 2, 0}, {1, 2, 3, 255}}}}});
    spec.textures.push_back({2, 2, {0, 1, 2, 3}, std::vector<uint8_t>(1024, 0x80)});
    const std::vector<uint8_t> block = formats::world_test::build_sky(spec);
    size_t accepted = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::vector<uint8_t> damaged = block;
        // The seed is the loop counter, so a failing round can be repeated from the number in its
        // message.
        const std::vector<uint8_t> noise = testing::pseudo_random(6, seed);
        // Noise is used in pairs, a position and a new value. The modulo keeps the position inside
        // the block, and the size stays the same, so only the content is damaged.
        for (size_t i = 0; i + 1 < noise.size(); i += 2)
            damaged[(size_t{noise[i]} * 7 + seed) % damaged.size()] = noise[i + 1];
        const std::vector<formats::CoreBlock> blocks = {{"sky", 0, damaged.size()}};
        const auto sky = read_sky_block(blocks, formats::Bytes(damaged.data(), damaged.size()));
        if (!sky.ok()) continue;
        ASSERT_TRUE(sky->has_value());
        ++accepted;
        GltfBuilder b = gltf_builder_new();
        MaterialCache cache;
        // The texture table is empty, so textured shells also have to export when none of their
        // textures has an image.
        const std::vector<uint64_t> nodes =
            export_sky_shells("levels/03", LevelTextureTable{}, b, cache, (*sky)->shells);
        EXPECT_EQ(nodes.size(), (*sky)->shells.size()) << seed;
    }
    // Without this the test would pass even if the reader refused all 300 blocks and nothing was
    // exported.
    EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace qz::extract
