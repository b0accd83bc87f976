/*
 * Builds small terrain fragments in memory, exports them as glTF meshes and pins the result down
 * to the byte. Helpers assemble ad-gif records, strips and a two-fragment fixture; the tests hand
 * these to export_tfrag_meshes with a fresh GltfBuilder and MaterialCache, then inspect the
 * builder or the files written from it. The fixture serves both the exact-output test and the
 * damage test, so changing one of its numbers moves expected text, digests and error cases
 * together. The last test takes its fragments from parse_tfrag_block instead and overwrites bytes
 * of the encoded block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qz-extract/src/export/tfrag_meshes.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/gltf_meshes_dump.hpp"
#include "qz-extract/tests/support/pseudo_random.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

// Damage lands past the block header and the fragment table.
constexpr size_t kTfragTestDamageFrom = 16 + 2 * 64;

// An ad-gif record with the fields the meshes read.
std::array<uint8_t, 80> tfrag_test_ad_gif(int32_t texture, uint32_t k_word, uint32_t filter, uint32_t wrap_s,
                                          uint32_t wrap_t) {
    // Bytes not written below stay zero. Words are stored low byte first, so K word 0xfff becomes
    // ff 0f 00 00 at bytes 16 to 19.
    std::array<uint8_t, 80> r{};
    const auto put = [&r](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<uint32_t>(texture));
    put(16, k_word);
    put(20, filter);
    put(32, wrap_s);
    put(36, wrap_t);
    return r;
}

// One strip of `indices` (at least three) drawn with ad-gif `g` in tier `lod`.
void tfrag_test_strip(formats::Tfrag& f, size_t lod, std::vector<uint8_t> indices, uint8_t g) {
    // The first byte holds the index count less 128, so four indices give -124. The third is the
    // ad-gif offset in units of 16 bytes: a record is 80 bytes, hence 5 per record, and g = 2
    // gives 10. A strip carries no start position; strips of one tier take their indices one after
    // another, so each append here must match the strip just pushed.
    f.strips[lod].push_back({static_cast<int8_t>(static_cast<int>(indices.size()) - 128), 0,
                             static_cast<uint8_t>(5 * g), 0});
    f.indices[lod].insert(f.indices[lod].end(), indices.begin(), indices.end());
}

// Each row feeds one record through tfrag_sampling and compares the result with GL enum values:
// 9728 and 9729 are nearest and linear, 9984 to 9987 the mipmapped filters, 10497 is repeat and
// 33071 clamp to edge.
TEST(TfragMeshes, AdGifSampling) {
    struct Case {
        uint32_t k_word, filter, wrap_s, wrap_t;
        // K is the low 12 bits of its word read as signed: 0xfff gives -1, 0xfffff800 gives -2048,
        // 0x7ff gives 2047, and 0x1000 gives 0 because its only set bit lies above the field.
        int16_t k;
        uint32_t min_filter, gl_s, gl_t;
    };
    // The wrap columns are not one word per axis. With wrap_s 4 and wrap_t 0 it is T that clamps
    // while S repeats, so the first word bears on T as well; 0x10 in both words leaves both axes
    // repeating. Filters 6 and 0xF give the same result as 5.
    const Case cases[] = {
        {0xfff, 0, 1, 0, -1, 9728, 33071, 10497},    {0x001, 1, 0, 2, 1, 9729, 10497, 33071},
        {0xfffff800, 2, 0, 0, -2048, 9984, 10497, 10497}, {0x7ff, 3, 4, 0, 2047, 9986, 10497, 33071},
        {0x1000, 4, 8, 1, 0, 9985, 10497, 33071},    {0, 5, 3, 3, 0, 9987, 33071, 33071},
        {0, 6, 0x10, 0x10, 0, 9987, 10497, 10497},   {0, 0xF, 0, 0, 0, 9987, 10497, 10497},
    };
    for (const Case& c : cases) {
        // Texture -3 is the same in every row, showing that a negative texture word comes through
        // with its sign.
        const TfragSampling s = tfrag_sampling(tfrag_test_ad_gif(-3, c.k_word, c.filter, c.wrap_s, c.wrap_t));
        EXPECT_EQ(s.texture, -3);
        EXPECT_EQ(s.k, c.k) << std::hex << c.k_word;
        EXPECT_EQ(s.min_filter, c.min_filter) << c.filter;
        EXPECT_EQ(s.wrap_s, c.gl_s) << c.wrap_s << " " << c.wrap_t;
        EXPECT_EQ(s.wrap_t, c.gl_t) << c.wrap_s << " " << c.wrap_t;
    }
}

// Two fragments over three tiers: fragment 0 draws textures 2 (K 0xfff and
// 0x001 in two records of one group) and -1 in tier 0, one record in tier 1;
// fragment 1 shares vertex record 0 with fragment 0. No tier 2 triangles.
std::vector<formats::Tfrag> tfrag_test_fragments() {
    formats::Tfrag a;
    // Positions are offsets from the origin, and 1024 units make 1.0 in the output: position 1
    // gives x = (1024 + 1024) / 1024 = 2.0, and position 3 gives z = (4096 + 2048) / 1024 = 6.0.
    a.origin = {1024, -2048, 4096, 0};
    a.positions = {{0, 0, 0}, {1024, 0, 0}, {0, 512, 0}, {-1024, -1024, 2048}};
    // The first two numbers are texture coordinates, 4096 to 1.0, and the last is the position
    // word. Word 7 halves to position 3, and word -2 falls back to position 0. The 8, 8 of the
    // last record comes out as 0.001953125.
    a.vertex_info = {{0, 0, 0, 0}, {4096, 0, 0, 2}, {0, 2048, 0, 4}, {-4096, 4096, 0, 7}, {8, 8, 0, -2}};
    // Red is the lowest byte, so the first word reads (128, 64, 32, 64). In COLOR_0, 128 stands
    // for full intensity: alpha 64 becomes 128, while the colour channels also go from sRGB to
    // linear, taking 64 to 55 and 32 to 13. Position 3 has no entry here and comes out as 128 in
    // all four channels.
    a.rgba = {0x40204080u, 0x80808080u, 0x00000000u};  // fewer than the positions
    // The first two records differ only in K, so their strips merge into one primitive whose
    // extras list both values, [-1,1]. The third has another texture and gets a primitive of its
    // own.
    a.ad_gifs = {tfrag_test_ad_gif(2, 0xfff, 1, 0, 0), tfrag_test_ad_gif(2, 0x001, 1, 0, 0),
                 tfrag_test_ad_gif(-1, 0, 6, 1, 0)};
    // The second triangle of a strip is emitted with its first two corners swapped, 2 1 3 instead
    // of 1 2 3, which keeps the winding the same for both.
    tfrag_test_strip(a, 0, {0, 1, 2, 3}, 0);  // two triangles, sharing 1 and 2
    tfrag_test_strip(a, 0, {1, 2, 4}, 1);     // the same group again
    tfrag_test_strip(a, 0, {0, 1, 3}, 2);     // another group: its own vertices
    tfrag_test_strip(a, 1, {0, 2, 3}, 0);
    formats::Tfrag b;
    b.positions = {{2048, 0, 0}};
    b.vertex_info = {{0, 0, 0, 0}};
    b.ad_gifs = {tfrag_test_ad_gif(2, 0x001, 1, 0, 0)};
    // Three equal indices make a triangle without area. It is still exported, as 5 5 5, because
    // the five records fragment 0 uses in this group come first.
    tfrag_test_strip(b, 0, {0, 0, 0}, 0);
    return {a, b};
}

// Checks the whole path from fragments to files on disk: the mesh index of each tier, the material
// text, every vertex stream, and last the digests.
TEST(TfragMeshes, TiersGroupsAndVertices) {
    const std::vector<formats::Tfrag> tfrags = tfrag_test_fragments();
    LevelTextureTable table;
    // Textures are looked up by kind and number. The fragments never ask for the Moby entry, so it
    // must leave no trace in the sampler list or the meshes.
    table.textures[{TextureKind::Tfrag, 2}] = {"textures/levels/03/tfrag/002_8x8.png", true};
    table.textures[{TextureKind::Moby, 3}] = {"textures/levels/03/moby/003_8x8.png", false};
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    const auto r = export_tfrag_meshes(tfrags, "levels/03", 3, table, b, cache);
    ASSERT_TRUE(r.ok()) << r.error();
    // The results are mesh indices by tier. Tier 2 has no triangles, so it yields no index and
    // adds no mesh.
    EXPECT_EQ((*r)[0], std::optional<uint64_t>(0));
    EXPECT_EQ((*r)[1], std::optional<uint64_t>(1));
    EXPECT_EQ((*r)[2], std::nullopt);

    const fs::path dir = testing::fresh_dir("tfrag-meshes-tiers");
    const ExportFileWrite write = [&dir](const std::string& rel, std::span<const uint8_t> bytes) -> XResult<void> {
        testing::write_file(dir / rel, testing::text_of_bytes(bytes));
        return {};
    };
    // The builder is moved away here, so every later check reads the files.
    ASSERT_TRUE(write_gltf_pair(write, "levels/03", "level", std::move(b)).ok());
    const std::string doc = testing::read_file(dir / "levels/03/level.gltf");
    // Image paths are relative to the glTF file, which lies in levels/03, so two steps up lead
    // back to the output root.
    EXPECT_NE(doc.find(R"("uri":"../../textures/levels/03/tfrag/002_8x8.png")"), std::string::npos) << doc;
    // The closing bracket right after the entry shows that there is exactly one sampler. The
    // untextured record asks for clamping on S and another filter, so a sampler made for it would
    // break this match.
    EXPECT_NE(doc.find(R"("samplers":[{"magFilter":9729,"minFilter":9729,"wrapS":10497,"wrapT":10497}])"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find(R"("test_1":"0x5360b")"), std::string::npos) << doc;
    EXPECT_NE(doc.find(R"("alphaCutoff":0.75)"), std::string::npos) << doc;
    // Untextured (texture word -1) before texture 2; a vertex record is
    // emitted once per group and fragment; fragment 1's record 0 is its own.
    EXPECT_EQ(testing::gltf_meshes_dump(dir / "levels/03/level.gltf", dir / "levels/03/level.bin"),
              "mesh tfrag_lod0 null\n"
              "  tfrag:untextured {\"texture_index\":-1,\"tex1_lod_k_raw\":[0]}\n"
              "    COLOR_0 [(255, 55, 13, 128), (255, 255, 255, 255), (255, 255, 255, 255)]\n"
              "    POSITION [(1.0, -2.0, 4.0), (2.0, -2.0, 4.0), (0.0, -3.0, 6.0)]\n"
              "    TEXCOORD_0 [(0.0, 0.0), (1.0, 0.0), (-1.0, 1.0)]\n"
              "    _PS2_RGBA [(128, 64, 32, 64), (128, 128, 128, 128), (128, 128, 128, 128)]\n"
              "    indices [0, 1, 2]\n"
              "  tfrag:002_8x8 {\"texture_index\":2,\"tex1_lod_k_raw\":[-1,1]}\n"
              "    COLOR_0 [(255, 55, 13, 128), (255, 255, 255, 255), (0, 0, 0, 0), (255, 255, 255, 255), (255, 55, 13, 128), (255, 255, 255, 255)]\n"
              "    POSITION [(1.0, -2.0, 4.0), (2.0, -2.0, 4.0), (1.0, -1.5, 4.0), (0.0, -3.0, 6.0), (1.0, -2.0, 4.0), (2.0, 0.0, 0.0)]\n"
              "    TEXCOORD_0 [(0.0, 0.0), (1.0, 0.0), (0.0, 0.5), (-1.0, 1.0), (0.001953125, 0.001953125), (0.0, 0.0)]\n"
              "    _PS2_RGBA [(128, 64, 32, 64), (128, 128, 128, 128), (0, 0, 0, 0), (128, 128, 128, 128), (128, 64, 32, 64), (128, 128, 128, 128)]\n"
              "    indices [0, 1, 2, 2, 1, 3, 1, 2, 4, 5, 5, 5]\n"
              "mesh tfrag_lod1 null\n"
              "  tfrag:002_8x8 {\"texture_index\":2,\"tex1_lod_k_raw\":[-1]}\n"
              "    COLOR_0 [(255, 55, 13, 128), (0, 0, 0, 0), (255, 255, 255, 255)]\n"
              "    POSITION [(1.0, -2.0, 4.0), (1.0, -1.5, 4.0), (0.0, -3.0, 6.0)]\n"
              "    TEXCOORD_0 [(0.0, 0.0), (0.0, 0.5), (-1.0, 1.0)]\n"
              "    _PS2_RGBA [(128, 64, 32, 64), (0, 0, 0, 0), (128, 128, 128, 128)]\n"
              "    indices [0, 1, 2]\n");
    // The dump shows meshes only. The digests also catch a change in key order, number formatting
    // or buffer layout, so any deliberate change to the output needs new values here.
    EXPECT_EQ(testing::sha1sum_of(dir / "levels/03/level.gltf") + " " +
                  testing::sha1sum_of(dir / "levels/03/level.bin"),
              "ea4f620c4329ac55863050fa01f4ecde5cbba85e 22974d2953b5aab511faccc65a0b9abf8e17fef3");
}

// Position words halve into position indices; a negative one, or one past
// the positions, uses position 0.
TEST(TfragMeshes, PositionWordsPastThePositions) {
    formats::Tfrag f;
    f.positions = {{1024, 0, 0}, {2048, 0, 0}};
    // With two positions, word 20 halves to 10 and is past the end, 3 gives position 1, -1 is
    // negative, and 4 gives 2, the first index past the end. Hence x is 1, 2, 1, 1.
    f.vertex_info = {{0, 0, 0, 20}, {0, 0, 0, 3}, {0, 0, 0, -1}, {0, 0, 0, 4}};
    f.ad_gifs = {tfrag_test_ad_gif(0, 0, 0, 0, 0)};
    tfrag_test_strip(f, 0, {0, 1, 2, 3}, 0);
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    const std::vector<formats::Tfrag> tfrags = {f};
    // The empty texture table does not fail the export, although the strip names texture 0.
    ASSERT_TRUE(export_tfrag_meshes(tfrags, "levels/03", 3, LevelTextureTable{}, b, cache).ok());
    // POSITION is the first accessor, at the start of the buffer.
    ASSERT_GE(b.buffer.size(), 48u);
    std::vector<float> x;
    // Each vertex takes 12 bytes, three floats, and only x is read. Vertices appear in the order
    // the strip first uses them, so v matches the record number.
    for (size_t v = 0; v < 4; ++v) {
        float value = 0;
        std::memcpy(&value, b.buffer.data() + 12 * v, 4);
        x.push_back(value);
    }
    EXPECT_EQ(x, (std::vector<float>{1.0f, 2.0f, 1.0f, 1.0f}));
}

TEST(TfragMeshes, DamagedFragmentsFailTheLevel) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*damage)(std::vector<formats::Tfrag>&);
        const char* why;
    };
    // Each edit goes just past one limit. Ad-gif offset 5 means record 1 where fragment 1 has only
    // record 0, and vertex record 1 is likewise one too far. With no positions at all, even the
    // fallback to position 0 has nothing to use.
    const Case cases[] = {
        {"ad-gif past the table", [](std::vector<formats::Tfrag>& t) { t[1].strips[0][0].adgif = 5; },
         "strip ad-gif offset outside the ad-gif array"},
        {"strip past the indices", [](std::vector<formats::Tfrag>& t) { t[0].indices[1].pop_back(); },
         "strip runs past index array"},
        {"vertex record past the records", [](std::vector<formats::Tfrag>& t) { t[1].indices[0][2] = 1; },
         "tfrag 1: record outside its tables"},
        {"no positions", [](std::vector<formats::Tfrag>& t) { t[0].positions.clear(); },
         "tfrag 0: record outside its tables"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh fixture, so one case's damage cannot reach the next.
        std::vector<formats::Tfrag> tfrags = tfrag_test_fragments();
        c.damage(tfrags);
        GltfBuilder b = gltf_builder_new();
        MaterialCache cache;
        const auto r = export_tfrag_meshes(tfrags, "levels/07", 7, LevelTextureTable{}, b, cache);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, 40) << c.name;
        EXPECT_EQ(r.error().message, std::string("levels/07/core_data.bin: ") + c.why +
                                         "; run `quelm-extract verify` and re-extract")
            << c.name;
    }
    // Nothing to draw: no mesh at all.
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    const auto none = export_tfrag_meshes({}, "levels/07", 7, LevelTextureTable{}, b, cache);
    ASSERT_TRUE(none.ok());
    // Three empty optionals: having no fragments is a success, unlike the damaged ones above.
    EXPECT_EQ(*none, (std::array<std::optional<uint64_t>, 3>{}));
    EXPECT_TRUE(b.meshes.empty());
}

// The fragments as the block reader gives them: every tier of the decoded
// strips becomes a mesh, and damaged blocks give code 40 or a mesh, never a stop.
TEST(TfragMeshes, DecodedBlocksAndDamagedOnes) {
    namespace wt = formats::world_test;
    const std::vector<uint8_t> block = wt::build_tfrag_block({wt::rich_tfrag_fragment(), wt::rich_tfrag_fragment()});
    const auto tfrags = formats::parse_tfrag_block(block);
    ASSERT_TRUE(tfrags.ok()) << tfrags.error();
    {
        // The fixture fragment's strips name corners past its vertex
        // records: the level fails rather than reading past them.
        GltfBuilder b = gltf_builder_new();
        MaterialCache cache;
        const auto r = export_tfrag_meshes(*tfrags, "levels/03", 3, LevelTextureTable{}, b, cache);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message,
                  "levels/03/core_data.bin: tfrag 0: record outside its tables; run `quelm-extract verify` and "
                  "re-extract");
    }
    {
        std::vector<formats::Tfrag> whole = *tfrags;
        // Brings each fragment to eight vertex records so that the strips' corners exist. An added
        // record has position word 1, which halves to position 0.
        for (formats::Tfrag& f : whole) f.vertex_info.resize(8, {64, 32, 0, 1});
        GltfBuilder b = gltf_builder_new();
        MaterialCache cache;
        const auto r = export_tfrag_meshes(whole, "levels/03", 3, LevelTextureTable{}, b, cache);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, (std::array<std::optional<uint64_t>, 3>{0, 1, 2}));
        std::string meshes;
        json_write(JsonValue(b.meshes), meshes, false, 0, 0);
        // Each primitive takes five accessors, four attributes and the indices, so the tiers start
        // at 0, 5 and 10. Both fragments land in the same primitive, and all three tiers share
        // material 0.
        EXPECT_EQ(meshes,
                  R"([{"name":"tfrag_lod0","primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1,"COLOR_0":2,)"
                  R"("_PS2_RGBA":3},"indices":4,"mode":4,"material":0,"extras":{"texture_index":-1381126739,)"
                  R"("tex1_lod_k_raw":[-595]}}]},{"name":"tfrag_lod1","primitives":[{"attributes":{"POSITION":5,)"
                  R"("TEXCOORD_0":6,"COLOR_0":7,"_PS2_RGBA":8},"indices":9,"mode":4,"material":0,"extras":)"
                  R"({"texture_index":-1381126739,"tex1_lod_k_raw":[-595]}}]},{"name":"tfrag_lod2","primitives":)"
                  R"([{"attributes":{"POSITION":10,"TEXCOORD_0":11,"COLOR_0":12,"_PS2_RGBA":13},"indices":14,)"
                  R"("mode":4,"material":0,"extras":{"texture_index":-1381126739,"tex1_lod_k_raw":[-595]}}]}])");
        // The streams of both fragments, pinned.
        EXPECT_EQ(hex_lower(sha1_digest(std::span<const uint8_t>(b.buffer))),
                  "df4db3a8e88e2112d4ed4e7c0791cf87b6387af4");
    }
    size_t parsed = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::vector<uint8_t> damaged = block;
        const std::vector<uint8_t> noise = testing::pseudo_random(8, seed);
        // Eight noise bytes make four edits, each an offset byte followed by the new value.
        for (size_t i = 0; i + 1 < noise.size(); i += 2) {
            const size_t span = damaged.size() - kTfragTestDamageFrom;
            // The offset byte is multiplied by four and the seed fills the low two bits, so
            // different seeds reach every byte alignment: noise 10 with seed 5 gives 41, hence
            // byte 185. The block must be longer than the skipped 144 bytes, or span would be zero
            // or wrap round.
            const size_t at = kTfragTestDamageFrom + (size_t{noise[i]} << 2 | seed % 4) % span;
            damaged[at] = noise[i + 1];
        }
        const auto fragments = formats::parse_tfrag_block(damaged);
        // A block the parser refuses says nothing about the exporter, so it is passed over and not
        // counted.
        if (!fragments.ok()) continue;
        ++parsed;
        GltfBuilder b = gltf_builder_new();
        MaterialCache cache;
        const auto r = export_tfrag_meshes(*fragments, "levels/03", 3, LevelTextureTable{}, b, cache);
        // Either outcome is accepted. Only the error code is fixed, and the seed is printed so
        // that a failing block can be rebuilt.
        if (!r.ok()) {
            EXPECT_EQ(r.error().code, 40) << seed << " " << r.error();
        }
    }
    // Without this, the loop would pass even if the parser refused every damaged block.
    EXPECT_GT(parsed, 0u);
}

}  // namespace
}  // namespace qz::extract
