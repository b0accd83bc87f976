/*
 * Checks the export of moby classes as glTF models, from single helpers up to whole files. A class
 * slot is resolved to a texture or a special label by moby_slot_material, and the result feeds
 * both the shared material and the extras of a primitive. The fixture tests encode classes into a
 * small level, call export_level_models and search the written document for JSON fragments. Those
 * searches depend on exact key order and compact formatting. One test also starts python3, which
 * must be on the path, to parse the document and read joint indices from the binary buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-extract/src/export/models.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_textures.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::extract {
namespace {

// Wrapped around b.images or b.samplers, this gives a whole array as one text to compare or
// search.
std::string models_test_json(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 0, 0);
    return out;
}

TEST(MobyModels, SlotMaterials) {
    LevelTextureTable table;
    table.textures[{TextureKind::Moby, 7}] = {"textures/levels/03/moby/007_8x8_t1.png", true};
    table.textures[{TextureKind::Tie, 9}] = {"textures/levels/03/tie/009_8x8_t1.png", false};
    std::array<uint8_t, 16> class_textures;
    // 255 marks an unused slot, so slot 2 reports a null texture_index.
    class_textures.fill(255);
    class_textures[0] = 7;   // exported
    class_textures[1] = 9;   // only a tie texture has that number
    class_textures[15] = 7;  // the last slot
    struct Case {
        int32_t slot;
        const char* special;  // null: textured
        const char* extras;
    };
    // Negative slots choose a special look, and -4 is not one of them, so it counts as missing.
    // Slot 1 keeps index 9 in its extras although the lookup fails, because the table key includes
    // the texture kind and 9 exists for ties alone. Slot 16 is one past the 16 entries and must be
    // refused before the array is read.
    const Case cases[] = {
        {-3, "glass", R"({"texture":-3,"texture_index":null,"metal":false})"},
        {-2, "chrome", R"({"texture":-2,"texture_index":null,"metal":false})"},
        {-1, "untextured", R"({"texture":-1,"texture_index":null,"metal":false})"},
        {-4, "missing_texture", R"({"texture":-4,"texture_index":null,"metal":false})"},
        {0, nullptr, R"({"texture":0,"texture_index":7,"metal":false})"},
        {1, "missing_texture", R"({"texture":1,"texture_index":9,"metal":false})"},
        {2, "missing_texture", R"({"texture":2,"texture_index":null,"metal":false})"},
        {15, nullptr, R"({"texture":15,"texture_index":7,"metal":false})"},
        {16, "missing_texture", R"({"texture":16,"texture_index":null,"metal":false})"},
    };
    for (const Case& c : cases) {
        const MobySlotMaterial m = moby_slot_material(c.slot, class_textures, table);
        // The texture and the special label exclude each other, so both are checked in either
        // branch.
        if (c.special) {
            ASSERT_TRUE(m.special.has_value()) << c.slot;
            EXPECT_EQ(*m.special, c.special) << c.slot;
            EXPECT_FALSE(m.texture.has_value()) << c.slot;
        } else {
            EXPECT_FALSE(m.special.has_value()) << c.slot;
            EXPECT_EQ(m.texture, (TextureRef{"textures/levels/03/moby/007_8x8_t1.png", true})) << c.slot;
        }
        EXPECT_EQ(models_test_json(moby_primitive_extras(c.slot, m, false)), c.extras) << c.slot;
    }
    // The metal flag comes from the caller. It changes the extras and not the choice of material.
    EXPECT_EQ(models_test_json(moby_primitive_extras(0, moby_slot_material(0, class_textures, table), true)),
              R"({"texture":0,"texture_index":7,"metal":true})");

    // Slots of one texture share a material; the specials each have their own.
    GltfBuilder b = gltf_builder_new();
    // One cache serves all four calls, as sharing between them is what is being tested.
    MaterialCache cache;
    const std::string_view folder = "models/levels/03/mobys";
    const uint64_t first = moby_material(cache, b, folder, moby_slot_material(0, class_textures, table));
    // Slots 0 and 15 both name texture 7. Material identity follows the texture, not the slot
    // number.
    EXPECT_EQ(moby_material(cache, b, folder, moby_slot_material(15, class_textures, table)), first);
    const uint64_t glass = moby_material(cache, b, folder, moby_slot_material(-3, class_textures, table));
    const uint64_t chrome = moby_material(cache, b, folder, moby_slot_material(-2, class_textures, table));
    EXPECT_NE(glass, first);
    EXPECT_NE(chrome, glass);
    // One textured material, glass and chrome. The repeated texture added nothing.
    EXPECT_EQ(b.materials.size(), 3u);
    const std::string doc = models_test_json(JsonValue(b.images));
    EXPECT_NE(doc.find("../../../textures/levels/03/moby/007_8x8_t1.png"), std::string::npos) << doc;
    // Glass and chrome have no texture and so add no sampler. The single entry belongs to the
    // textured material.
    EXPECT_EQ(models_test_json(JsonValue(b.samplers)),
              R"([{"magFilter":9729,"minFilter":9985,"wrapS":10497,"wrapT":10497}])");
}

TEST(MobyModels, HeaderValuesInTheirOrder) {
    std::array<uint8_t, 72> h{};
    // Gives each byte its own offset as its value, so a number in the JSON tells where it was
    // read: "joint_count":8 comes from byte 8 and "mip_dist":45 from byte 45.
    for (size_t i = 0; i < 72; ++i) h[i] = static_cast<uint8_t>(i);
    // Writes the lowest byte first whatever the host's byte order, matching how the header stores
    // its values.
    const auto put_f32 = [&](size_t at, float f) {
        const uint32_t u = std::bit_cast<uint32_t>(f);
        for (size_t k = 0; k < 4; ++k) h[at + k] = static_cast<uint8_t>(u >> (8 * k));
    };
    // Floats need real values, as ascending bytes would not give numbers that are easy to compare.
    // Scale is at byte 36 and the bounding sphere takes bytes 48 to 63.
    put_f32(36, 0.25f);
    put_f32(48, 1.5f), put_f32(52, -2.0f), put_f32(56, 3.0f), put_f32(60, 40.0f);
    h[64] = 0x00, h[65] = 0x80, h[66] = 0x00, h[67] = 0x00;  // glow 0x8000
    // Bytes 70 and 71 keep their offsets and appear as ty and mode_bits2, which shows that
    // mode_bits does not reach into them.
    h[68] = 0x0B, h[69] = 0x00;                              // mode bits 0xb
    EXPECT_EQ(models_test_json(moby_header_json(h)),
              R"({"scale":0.25,"joint_count":8,"low_lod_joint_count":9,"high_lod_count":4,"low_lod_count":5,)"
              R"("metal_count":6,"sequence_count":12,"lod_trans":14,"mip_dist":45,"bsphere":[1.5,-2,3,40],)"
              R"("mode_bits":"0xb","mode_bits2":71,"ty":70,"glow_rgba":"0x8000"})");
    // Zero must still be written with its prefix, as "0x0".
    h.fill(0);
    EXPECT_NE(models_test_json(moby_header_json(h)).find(R"("mode_bits":"0x0")"), std::string::npos);
}

TEST(MobyModels, VertexNormalsAndBindings) {
    struct NormalCase {
        uint8_t azimuth, elevation;
        std::array<float, 3> want;
    };
    // Angles are counted in 256ths of a turn, so 64 is 90 degrees and an elevation of 192 points
    // straight down. The normal is (cos e cos a, cos e sin a, sin e): at 32, 32 both angles are 45
    // degrees, giving 0.5, 0.5 and 0.7071.
    const NormalCase normals[] = {
        {0, 0, {1, 0, 0}},
        {64, 0, {0, 1, 0}},
        {128, 0, {-1, 0, 0}},
        {0, 64, {0, 0, 1}},
        {0, 192, {0, 0, -1}},
        {32, 32, {0.5f, 0.5f, std::sqrt(0.5f)}},
    };
    for (const NormalCase& c : normals) {
        const auto n = moby_vertex_normal(c.azimuth, c.elevation);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(n[i], c.want[i], 1e-6f) << int{c.azimuth} << "," << int{c.elevation};
        // A unit length is checked separately because glTF expects normals to have it.
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-6f);
    }
    struct BindingCase {
        const char* name;
        uint8_t count;
        bool static_binding;
        uint64_t joints;
        std::array<float, 4> weights;
    };
    // Joint indices are packed 16 bits each from the low end, so 3 and 5 become 3 | 5 << 16.
    // Weights are divided by 256 and not normalised: 128 gives 0.5 and 320 gives 1.25. With no
    // influences, or a static list, the vertex goes to the given static joint, 9, with weight 1.
    const BindingCase bindings[] = {
        {"no influences", 0, false, 9, {1, 0, 0, 0}},
        {"a static list", 2, true, 9, {1, 0, 0, 0}},
        {"one joint", 1, false, 3, {0.5f, 0, 0, 0}},
        {"two joints", 2, false, 3 | (uint64_t{5} << 16), {0.5f, 0.75f, 0, 0}},
        {"three joints", 3, false, 3 | (uint64_t{5} << 16) | (uint64_t{6} << 32), {0.5f, 0.75f, 1.25f, 0}},
    };
    for (const BindingCase& c : bindings) {
        // The same three influences are passed for all cases. Those beyond the count must leave
        // zeros in both the joints and the weights.
        const MobyVertexBinding b = moby_vertex_binding(c.count, {3, 5, 6}, {128, 192, 320}, c.static_binding, 9);
        EXPECT_EQ(b.joints, c.joints) << c.name;
        EXPECT_EQ(b.weights, c.weights) << c.name;
    }
}

}  // namespace
}  // namespace qz::extract

namespace qz::extract {
namespace {

namespace fs = std::filesystem;
namespace mt = formats::test;

// Exports one complete class and one without triangles, then looks at the files on disk: their
// names, their contents and the joints stored in the buffer.
TEST(MobyModels, ClassDocumentsOfAFixtureLevel) {
    testing::ExportTexturesLevel level = testing::export_textures_level();
    mt::ClassSpec skinned;
    skinned.group0 = {mt::single_joint_packet(0)};
    skinned.metal = {mt::metal_packet(1)};
    // The low-detail packet names joint 1 on purpose. The last check expects the static joint in
    // its place.
    skinned.group1 = {mt::single_joint_packet(1)};
    skinned.joint_count = 2;
    mt::FrameSpec f;
    // One quaternion for each of the two joints: no turn for the first, a quarter turn about z for
    // the second.
    f.quats = {{0, 0, 0, 0x7FFF}, {0, 0, 23170, 23170}};
    mt::SequenceSpec seq;
    seq.frames = {f, f};
    skinned.sequences = {seq};
    level.core.add_moby_class(12, mt::encode_class(skinned));
    // Bytes 16 to 31 of the class entry are the texture slots, and 100 to 115 make their order
    // visible in class_textures. This has to run before the next class is added, because back()
    // means the class added last.
    for (size_t i = 0; i < 16; ++i) level.core.moby_classes.back().bytes[16 + i] = static_cast<uint8_t>(100 + i);
    // Has no packets at all. It must not fail the export, and it must not leave files behind.
    mt::ClassSpec empty;
    level.core.add_moby_class(40, mt::encode_class(empty));
    const fs::path dir = testing::fresh_dir("moby-models-fixture");
    testing::write_export_textures_level(dir / "data", level);
    ExportContext ctx(dir / "out");
    const auto r = export_level_models(dir / "data", ctx, 3);
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<std::string> files;
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    // Listing the whole output tree also catches files that should not be there.
    for (const auto& e : fs::recursive_directory_iterator(dir / "out"))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir / "out").generic_string());
    std::sort(files.begin(), files.end());
    // The class without triangles writes nothing.
    EXPECT_EQ(files, (std::vector<std::string>{"models/levels/03/mobys/0012.bin", "models/levels/03/mobys/0012.gltf"}));
    const std::string doc = testing::read_file(dir / "out/models/levels/03/mobys/0012.gltf");
    for (const char* part : {R"("name":"moby_0012_high")", R"("name":"moby_0012_low")", R"("name":"high_lod")",
                             R"("name":"low_lod")", R"("name":"skeleton_root")", R"("name":"static")",
                             R"("extensionsUsed":["KHR_materials_unlit"])", R"("o_class":12,"level":3,)",
                             R"("joint_parents":[)", R"("JOINTS_0")", R"("uri":"0012.bin")"})
        EXPECT_NE(doc.find(part), std::string::npos) << part << "\n" << doc;
    // The path is in single quotes for the shell. The parsed output is dropped, since the exit
    // status is what counts.
    const std::string check = "python3 -m json.tool '" + (dir / "out/models/levels/03/mobys/0012.gltf").string() +
                              "' >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // Keeping the length a multiple of four suits the alignment glTF asks of its buffer data.
    EXPECT_EQ(fs::file_size(dir / "out/models/levels/03/mobys/0012.bin") % 4, 0u);
    // The pair, pinned.
    EXPECT_EQ(testing::sha1sum_of(dir / "out/models/levels/03/mobys/0012.gltf") + " " +
                  testing::sha1sum_of(dir / "out/models/levels/03/mobys/0012.bin"),
              "b688702b69ffe8e7a181f03b258ff437246b6977 898eff6c0a0c0ecd7b1a32f84d77d4cb4573b821");
    EXPECT_NE(doc.find(R"("class_textures":[100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115])"),
              std::string::npos);
    // The low-detail list of a class whose low-detail joint count is 0 is
    // bound to the "static" joint (2 here), whatever its vertices name.
    const std::string joints_of =
        "import json, struct, sys\n"
        "d = json.load(open(sys.argv[1])); b = open(sys.argv[2], 'rb').read()\n"
        "def joints(mesh):\n"
        "    a = d['accessors'][d['meshes'][mesh]['primitives'][0]['attributes']['JOINTS_0']]\n"
        "    v = d['bufferViews'][a['bufferView']]\n"
        "    return [struct.unpack_from('<4H', b, v['byteOffset'] + 8 * i) for i in range(a['count'])]\n"
        "print(joints(0), joints(1))\n";
    // The script goes to the shell in double quotes, which is why it uses single quotes
    // throughout. It reads four 16-bit indices per vertex, 8 bytes apart, starting at the buffer
    // view's offset. Mesh 0 is the high-detail list and mesh 1 the low one.
    const std::string got = testing::run_output("python3 -c \"" + joints_of + "\" '" +
                                                (dir / "out/models/levels/03/mobys/0012.gltf").string() + "' '" +
                                                (dir / "out/models/levels/03/mobys/0012.bin").string() + "'");
    // High-detail vertices keep their joint 0. The low-detail ones were encoded with joint 1 but
    // come out as 2, the index after the two real joints.
    EXPECT_EQ(got, "[(0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0)] [(2, 0, 0, 0), (2, 0, 0, 0), (2, 0, 0, 0)]\n");
}

}  // namespace
}  // namespace qz::extract

namespace qz::extract {
namespace {

// Exports one unusual class per case and searches its document for text that must or must not
// appear.
TEST(MobyModels, ClassEdgeCases) {
    namespace mt = formats::test;
    struct Case {
        const char* name;
        int32_t id;
        mt::ClassSpec spec;
        std::vector<std::string> parts;  // in the document; the first two in this order
        std::vector<std::string> never;
    };
    mt::ClassSpec metal_too;
    metal_too.group0 = {mt::single_joint_packet(0)};
    // Uses the same slot as the normal packet. The two must stay separate primitives, since their
    // extras differ in the metal flag, and the normal one comes first.
    metal_too.metal = {mt::metal_packet(0)};
    mt::ClassSpec low_only;
    // Leaves the high-detail list empty. The class node is then written without children, but both
    // scenes are still expected.
    low_only.group1 = {mt::single_joint_packet(0)};
    mt::ClassSpec two_packets;
    // Identical vertices are not merged across packets: two triangles give a count of 6, and a
    // count of 3 must not appear.
    two_packets.group0 = {mt::single_joint_packet(0), mt::single_joint_packet(0)};
    mt::ClassSpec wide;  // joint count 4, a vertex naming joint 6
    // Joint 6 lies past the count of 4, so nodes are made up to joint_06, seven in all, with the
    // static joint after them. The parent and row tables keep the four entries of the real count.
    wide.group0 = {mt::single_joint_packet(6)};
    wide.joint_count = 4;
    const std::vector<Case> cases = {
        {"a normal and a metal packet of one slot", 21, metal_too,
         {R"("extras":{"texture":-1,"texture_index":null,"metal":false})",
          R"("extras":{"texture":-1,"texture_index":null,"metal":true})"},
         {R"("name":"low_lod")", "JOINTS_0", R"("skin":)"}},
        {"only low-detail triangles", 22, low_only,
         {R"({"name":"moby_0022","rotation":[-0.70710677,0,0,0.70710677]})",
          R"({"name":"moby_0022_low","rotation":)", R"("name":"high_lod","nodes":[)", R"("name":"low_lod")"},
         {"moby_0022_high"}},
        {"the same vertex in two packets", 23, two_packets, {R"("count":6,"type":"VEC3")"}, {R"("count":3,)"}},
        {"vertices naming joints past the count", 24, wide,
         {R"({"name":"joint_00"})", R"({"name":"joint_06"})", R"({"name":"static"})",
          R"("joint_parents":[null,null,null,null])",
          "\"skeleton_rows\":[" + std::string(R"([1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],)") +
              R"([1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],)" +
              R"([1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]])"},
         {R"({"name":"joint_07"})"}},
    };
    for (const Case& c : cases) {
        // A new level for each case, so the exported classes do not add up from one case to the
        // next.
        testing::ExportTexturesLevel level = testing::export_textures_level();
        level.core.add_moby_class(c.id, mt::encode_class(c.spec));
        // The class id in the folder name keeps the cases apart on disk.
        const fs::path dir = testing::fresh_dir(std::string("moby-models-edges-") + std::to_string(c.id));
        testing::write_export_textures_level(dir / "data", level);
        ExportContext ctx(dir / "out");
        ASSERT_TRUE(export_level_models(dir / "data", ctx, 3).ok()) << c.name;
        // File names pad the class id to four digits: 21 becomes 0021.gltf.
        const std::string doc = testing::read_file(dir / "out/models/levels/03/mobys" / (fmt::format("{:04}", c.id) + ".gltf"));
        for (const std::string& part : c.parts)
            EXPECT_NE(doc.find(part), std::string::npos) << c.name << ": " << part << "\n" << doc;
        // The two-packet case lists a single part, so there is no second one to compare its
        // position with.
        if (c.parts.size() >= 2) {
            EXPECT_LT(doc.find(c.parts[0]), doc.find(c.parts[1])) << c.name;
        }
        for (const std::string& part : c.never) EXPECT_EQ(doc.find(part), std::string::npos) << c.name << ": " << part;
    }
}

}  // namespace
}  // namespace qz::extract
