/*
 * Checks how gltf_material turns a draw state, an optional texture, four sampler values and an
 * optional label into glTF materials. MaterialCache remembers which combinations were made and
 * GltfBuilder holds the resulting arrays, so a returned number is an index into b.materials and
 * has meaning just for the builder it came from. The tests therefore create a cache and a builder
 * together. Expected JSON is assembled from shared fragments and compared as exact text, which
 * pins key order and number formatting as well as content. Separate tests cover image paths
 * relative to the document's folder and the parts of the cache key.
 */
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "qz-extract/src/export/materials.hpp"

namespace qz::extract {
namespace {

// The second value is the alpha reference on a scale where 0x80 is 1.0. The same number sits in
// bits 4 to 11 of the last value: 0x5360b has 0x60 there, which is 96. Keep the two in step when
// adding a state.
const DrawState kMaterialTfrag{1, 96, "tfrag", 0x5360b};
const DrawState kMaterialTie{1, 96, "tie", 0x5360b};
const DrawState kMaterialShrub{1, 32, "shrub", 0x5320b};
// Both sky states have 0 in the first two values. The expected text for them has no aref key and
// names the alpha test as none, although the TEST_1 value is still written out.
const DrawState kMaterialSkyGouraud{0, 0, "sky_gouraud", 0x30000};
const DrawState kMaterialSkyTextured{0, 0, "sky_textured", 0x3180b};
// The order is magFilter, minFilter, wrapS, wrapT, as the last check of this file shows. In glTF
// 10497 repeats and 33071 clamps to the edge, so the second array differs from the first in the S
// direction alone.
constexpr std::array<uint32_t, 4> kMaterialRepeat = {9729, 9987, 10497, 10497};
constexpr std::array<uint32_t, 4> kMaterialClampS = {9729, 9987, 33071, 10497};

// The literal is split after \xB7 because a hex escape takes as many hex digits as follow it.
// Joined to "As" or "Af", the A would become part of the escape. The bytes are UTF-8 for the minus
// sign and the middle dot.
const char* const kMaterialBlendText = "\"blend\":\"Cout = ((Cs \xE2\x88\x92 Cd)\xC2\xB7" "As >> 7) + Cd; "
                                       "As = At\xC2\xB7" "Af >> 7 (0x80 = 1.0)\"";
// Stops inside the pbrMetallicRoughness object. A case adds the baseColorTexture entry if it has a
// texture, and then closes the brace itself.
const std::string kMaterialHead = std::string(R"("doubleSided":true,"pbrMetallicRoughness":{"metallicFactor":0,)"
                                              R"("roughnessFactor":1)");
const std::string kMaterialUnlit = R"("extensions":{"KHR_materials_unlit":{}})";
// Holds the AREF of 96 shared by tfrag and tie. The shrub case has to spell out its own text with
// 32.
const std::string kMaterialTested =
    R"("aref":96,"alpha_test":"As >= AREF writes RGB and Z; As < AREF writes blended RGB only")";

// The index goes through at(), so a number that is not a material of this builder throws and fails
// the test instead of reading past the array.
std::string material_test_text(const GltfBuilder& b, uint64_t i) {
    std::string out;
    json_write(b.materials.at(i), out, false, 0, 0);
    return out;
}

// Doubled braces are literal braces for fmt. The text ends by closing ps2 and extras but not the
// material, so callers append one more brace. The last argument must hold at least one key, since
// a comma is written before it in any case.
std::string material_test_ps2(std::string_view pass, std::string_view test_1, std::string_view rest) {
    return fmt::format(R"("extras":{{"ps2":{{"pass":"{}","test_1":"{}","alpha_1":"0x8000000044","tfx":"MODULATE",{},{}}}}})",
                       pass, test_1, kMaterialBlendText, rest);
}

TEST(Materials, EdgeCases) {
    struct Counts {
        size_t materials, textures, images, samplers;
        // EXPECT_EQ on the whole struct needs this operator. Comparing the four counts at once
        // shows sharing at each level: material, texture, image and sampler.
        bool operator==(const Counts&) const = default;
    };
    struct Case {
        const char* name;
        std::function<uint64_t(MaterialCache&, GltfBuilder&)> run;  // returns the material to show
        Counts counts;
        std::string want;  // the material's text; empty: not compared
    };
    // The flag is has_alpha. It is given here by hand, so no PNG has to exist for these cases.
    const TextureRef opaque{"textures/levels/03/tfrag/0012.png", false};
    const TextureRef see_through{"textures/levels/03/tie/0040.png", true};
    const std::vector<Case> cases = {
        {"same PNG, same sampler: one of each",
         [&](MaterialCache& c, GltfBuilder& b) {
             const uint64_t m = gltf_material(c, b, "levels/03", kMaterialTfrag, opaque, kMaterialRepeat, {});
             // The repeated call must return the first index and add nothing, which the counts of
             // one confirm. EXPECT is used because ASSERT returns without a value and would not
             // compile in a lambda that returns an index.
             EXPECT_EQ(gltf_material(c, b, "levels/03", kMaterialTfrag, opaque, kMaterialRepeat, {}), m);
             return m;
         },
         {1, 1, 1, 1},
         R"({"name":"tfrag:0012",)" + kMaterialHead + R"(,"baseColorTexture":{"index":0}},)" + kMaterialUnlit + "," +
             material_test_ps2("tfrag", "0x5360b", kMaterialTested) + "}"},
        {"same PNG, two wrap modes: two samplers and textures, one image",
         [&](MaterialCache& c, GltfBuilder& b) {
             // A glTF texture pairs one image with one sampler. Changing the wrap mode therefore
             // needs a second sampler and a second texture, while the image entry is shared. The
             // text is left empty because the counts are what matter.
             gltf_material(c, b, "levels/03", kMaterialTfrag, opaque, kMaterialRepeat, {});
             return gltf_material(c, b, "levels/03", kMaterialTfrag, opaque, kMaterialClampS, {});
         },
         {2, 2, 1, 2},
         ""},
        {"untextured tfrag: no alpha mode",
         [&](MaterialCache& c, GltfBuilder& b) {
             // With neither a texture nor a label, the part of the name after the colon falls back
             // to "untextured".
             return gltf_material(c, b, "levels/03", kMaterialTfrag, std::nullopt, kMaterialRepeat, {});
         },
         {1, 0, 0, 0},
         R"({"name":"tfrag:untextured",)" + kMaterialHead + "}," + kMaterialUnlit + "," +
             material_test_ps2("tfrag", "0x5360b", kMaterialTested) + "}"},
        {"textured tie with a see-through texel: MASK at 0.75",
         [&](MaterialCache& c, GltfBuilder& b) {
             // The cutoff is the alpha reference divided by 128: 96 / 128 = 0.75.
             return gltf_material(c, b, "levels/03", kMaterialTie, see_through, kMaterialRepeat, {});
         },
         {1, 1, 1, 1},
         R"({"name":"tie:0040",)" + kMaterialHead + R"(,"baseColorTexture":{"index":0}},)" + kMaterialUnlit +
             R"(,"alphaMode":"MASK","alphaCutoff":0.75,)" + material_test_ps2("tie", "0x5360b", kMaterialTested) +
             "}"},
        {"the same tie texture without one: opaque; a missing one: its own material",
         [&](MaterialCache& c, GltfBuilder& b) {
             // Works on a copy, since see_through is captured by reference and shared with the
             // other cases.
             TextureRef solid = see_through;
             solid.has_alpha = false;
             const uint64_t m = gltf_material(c, b, "levels/03", kMaterialTie, solid, kMaterialRepeat, {});
             EXPECT_EQ(material_test_text(b, m).find("alphaMode"), std::string::npos);
             // The label makes this a second material with no texture, so the counts are two
             // materials but still one texture. It also becomes the name's suffix and the
             // "special" entry in the extras.
             const uint64_t missing =
                 gltf_material(c, b, "levels/03", kMaterialTie, std::nullopt, kMaterialRepeat, "missing_texture");
             EXPECT_NE(missing, m);
             return missing;
         },
         {2, 1, 1, 1},
         R"({"name":"tie:missing_texture",)" + kMaterialHead + "}," + kMaterialUnlit + "," +
             material_test_ps2("tie", "0x5360b", kMaterialTested + R"(,"special":"missing_texture")") + "}"},
        {"sky shell, gouraud: BLEND, no aref",
         [&](MaterialCache& c, GltfBuilder& b) {
             // The expected extras use the raw string delimiter x because the text contains a
             // closing parenthesis followed by a quote, which would end an ordinary raw string
             // early.
             return gltf_material(c, b, "levels/03", kMaterialSkyGouraud, std::nullopt, kMaterialRepeat, "gouraud");
         },
         {1, 0, 0, 0},
         R"({"name":"sky_gouraud:gouraud",)" + kMaterialHead + "}," + kMaterialUnlit + R"(,"alphaMode":"BLEND",)" +
             material_test_ps2("sky_gouraud", "0x30000",
                               R"x("alpha_test":"none (sky: ZTST ALWAYS)","special":"gouraud")x") +
             "}"},
        {"textured sky with vertex alpha: BLEND even with a see-through texture",
         [&](MaterialCache& c, GltfBuilder& b) {
             // A textured material takes its name from the file, not the label, and both .png
             // endings are dropped: 0001.png.png gives 0001. The label still reaches the extras.
             return gltf_material(c, b, "levels/03", kMaterialSkyTextured,
                                  TextureRef{"textures/levels/03/sky/0001.png.png", true}, kMaterialRepeat,
                                  "vertex_alpha");
         },
         {1, 1, 1, 1},
         R"({"name":"sky_textured:0001",)" + kMaterialHead + R"(,"baseColorTexture":{"index":0}},)" +
             kMaterialUnlit + R"(,"alphaMode":"BLEND",)" +
             material_test_ps2("sky_textured", "0x3180b",
                               R"x("alpha_test":"none (sky: ZTST ALWAYS)","special":"vertex_alpha")x") +
             "}"},
        {"shrub with a see-through texel: MASK at 0.25",
         [&](MaterialCache& c, GltfBuilder& b) {
             // The cutoff follows the state's own reference: 32 / 128 = 0.25.
             return gltf_material(c, b, "", kMaterialShrub, TextureRef{"a.png", true}, kMaterialRepeat, {});
         },
         {1, 1, 1, 1},
         R"({"name":"shrub:a",)" + kMaterialHead + R"(,"baseColorTexture":{"index":0}},)" + kMaterialUnlit +
             R"(,"alphaMode":"MASK","alphaCutoff":0.25,)" +
             material_test_ps2("shrub", "0x5320b",
                               R"("aref":32,"alpha_test":"As >= AREF writes RGB and Z; As < AREF writes blended RGB only")") +
             "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case makes the counts absolute and lets the expected texts refer to
        // texture index 0.
        MaterialCache cache;
        GltfBuilder b = gltf_builder_new();
        const uint64_t m = c.run(cache, b);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((Counts{b.materials.size(), b.textures.size(), b.images.size(), b.samplers.size()}), c.counts);
        if (!c.want.empty()) {
            EXPECT_EQ(material_test_text(b, m), c.want);
        }
    }
}

// Image paths in the table start at the output root, while a glTF uri is relative to the document.
// One "../" is needed per folder segment.
TEST(Materials, ImagesLeadBackFromTheDocumentsFolder) {
    struct Case {
        std::string_view folder;
        std::string uri;
    };
    // Empty segments do not count: the trailing slash in the second folder still gives three steps
    // up, and a//b gives two. The empty folder gives none.
    for (const Case& c : {Case{"levels/03", "../../textures/levels/03/tfrag/0012.png"},
                          Case{"models/levels/05/", "../../../textures/levels/03/tfrag/0012.png"},
                          Case{"a//b", "../../textures/levels/03/tfrag/0012.png"},
                          Case{"", "textures/levels/03/tfrag/0012.png"}}) {
        MaterialCache cache;
        GltfBuilder b = gltf_builder_new();
        gltf_material(cache, b, c.folder, kMaterialTfrag, TextureRef{"textures/levels/03/tfrag/0012.png", false},
                      kMaterialRepeat, {});
        std::string img;
        json_write(b.images.at(0), img, false, 0, 0);
        EXPECT_EQ(img, R"({"uri":")" + c.uri + R"(","mimeType":"image/png"})") << c.folder;
    }
}

TEST(Materials, OnlyEqualCombinationsShareAMaterial) {
    MaterialCache cache;
    GltfBuilder b = gltf_builder_new();
    const TextureRef t{"x/1.png", false};
    // The first material of a new builder, so its index is 0. The checks below count from there.
    const uint64_t base = gltf_material(cache, b, "f", kMaterialTfrag, t, kMaterialRepeat, {});
    // Each differs from the first in one part of the key.
    const std::vector<uint64_t> others = {
        gltf_material(cache, b, "f", kMaterialTie, t, kMaterialRepeat, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, TextureRef{"x/2.png", false}, kMaterialRepeat, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, TextureRef{"x/1.png", true}, kMaterialRepeat, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, std::nullopt, kMaterialRepeat, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, t, kMaterialClampS, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, t, {9728, 9987, 10497, 10497}, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, t, {9729, 9729, 10497, 10497}, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, t, {9729, 9987, 10497, 33648}, {}),
        gltf_material(cache, b, "f", kMaterialTfrag, t, kMaterialRepeat, "gouraud"),
        gltf_material(cache, b, "f", kMaterialTfrag, t, kMaterialRepeat, ""),
    };
    // A braced list is evaluated from left to right, so the ten calls must receive indices 1 to
    // 10. A wrongly shared material would repeat an earlier index. The last two calls also show
    // that an empty label differs from no label.
    for (size_t k = 0; k < others.size(); ++k) EXPECT_EQ(others[k], k + 1);
    // The alpha test, AREF and TEST_1 are not part of it.
    DrawState odd = kMaterialTfrag;
    // Changes fields that the key ignores. The call still returns the first material, so its
    // extras keep the values of the state that came first.
    odd.aref = 1;
    odd.test_1 = 0;
    EXPECT_EQ(gltf_material(cache, b, "f", odd, t, kMaterialRepeat, {}), base);
    // One base material and ten variants. The call with the changed state added nothing.
    EXPECT_EQ(b.materials.size(), 11u);
    // The sampler values in their order.
    std::string last;
    // The newest sampler is the one with wrapT 33648, because the calls after it go back to
    // sampler values already present.
    json_write(b.samplers.back(), last, false, 0, 0);
    EXPECT_EQ(last, R"({"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":33648})");
}

}  // namespace
}  // namespace qz::extract
