/*
 * Turns small hand-made specs into sky blocks with build_sky, reads them with read_sky, and checks
 * the parsed tables, triangle meshes and decoded textures against values worked out by hand.
 * two_shells is the well-formed sample; the limit and damage tests use smaller specs. Errors are
 * provoked at two points: some tests change the spec or the encoded bytes before read_sky, others
 * change the parsed Sky and pass it on with the untouched block. The texture functions take both
 * block and Sky, because the Sky holds offsets into the block, so the two have to belong together.
 */
#include "qz-formats/src/world/sky.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using namespace world_test;
using testing::Rgba;

// Two colours (index 0 opaque red, index 9 half-transparent green) and a
// 4 x 2 picture that uses them and index 17, which is stored in the
// exchanged palette run.
SkyTextureSpec picture() {
    // Colours 9 and 17 trade places in the stored palette, because entries 8 to 15 and 16 to 23
    // are exchanged there. They differ in all four channels, so a decoder that skipped the
    // exchange would show the wrong colour at both indices.
    std::vector<Rgba> colours(18);
    colours[0] = {255, 0, 0, 0x80};
    colours[9] = {0, 200, 0, 0x40};
    colours[17] = {1, 2, 3, 0x7f};
    return {4, 2, {0, 9, 17, 0, 9, 9, 0, 17}, testing::console_palette(colours)};
}

// One textured shell with flags 0 and one gouraud shell with flags 1. A face is three vertex
// indices followed by a texture number.
SkySpec two_shells() {
    SkySpec s;
    s.fx = {1, 2, 3, 4, 5};
    s.textures = {picture(), picture()};
    SkyClusterSpec textured;
    // The low byte of the fourth value becomes the alpha of the mesh colour: 0x1240 gives
    // 0x40808080, and the 0x12 leaves no trace there.
    textured.vertices = {{10, 20, 30, 0x1240}, {-1, -2, -3, 0x00ff}, {7, 8, 9, 0}};
    // An entry packs s in its low half and t in its high half, in units of 1/4096: 0x1000 is 1.0
    // and 0x0800 is 0.5.
    textured.entries = {0x1000 | (0x0800u << 16), 0xffff, 0};
    textured.faces = {{0, 1, 2, 1}, {2, 1, 0, 255}};
    SkyClusterSpec gouraud;
    gouraud.vertices = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}};
    // In the gouraud shell the entries are whole vertex colours instead of texture coordinates.
    gouraud.entries = {0x11223344, 0x55667788, 0x99aabbcc};
    // The stored texture number is 0, but the mesh of a gouraud shell has to report 255.
    gouraud.faces = {{2, 1, 0, 0}};
    s.shells = {{0, {textured}}, {1, {gouraud, gouraud}}};
    return s;
}

TEST(Sky, ReadsShellsClustersAndTables) {
    const auto block = build_sky(two_shells());
    auto r = read_sky(block);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->fx, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(r->texture_defs.size(), 2u);
    EXPECT_EQ(r->texture_defs[0].width, 4);
    ASSERT_EQ(r->shells.size(), 2u);
    EXPECT_EQ(r->shells[1].flags, 1u);
    EXPECT_EQ(r->shells[1].cluster_count, 2u);
    const SkyCluster& c = r->shells[0].clusters[0];
    EXPECT_EQ(c.vertex_count, 3);
    // The spec sets neither this byte nor the 0x21 below. Both come from build_sky and show that
    // the raw headers stay readable in the result.
    EXPECT_EQ(c.header.bytes[0], 0xc0);
    EXPECT_EQ(c.faces[1], (std::array<uint8_t, 4>{2, 1, 0, 255}));
    EXPECT_EQ(r->header.bytes[0], 0x21);
}

TEST(Sky, MeshOfTexturedAndGouraudShells) {
    auto r = read_sky(build_sky(two_shells()));
    ASSERT_TRUE(r.ok()) << r.error().message();
    const auto textured = sky_shell_mesh(r->shells[0], r->shells[0].clusters[0]);
    // Two faces give three corners each and corners are not shared, so element 3 is the first
    // corner of the second face.
    ASSERT_EQ(textured.size(), 6u);
    EXPECT_EQ(textured[0], (SkyVertex{10, 20, 30, 1, 1.0f, 0.5f, 0x40808080u}));
    // s = 0xffff is almost 16.0, never -1/4096.
    EXPECT_EQ(textured[1], (SkyVertex{-1, -2, -3, 1, 65535.0f / 4096.0f, 0.0f, 0xff808080u}));
    EXPECT_EQ(textured[3].texture, 255);
    const auto gouraud = sky_shell_mesh(r->shells[1], r->shells[1].clusters[0]);
    ASSERT_EQ(gouraud.size(), 3u);
    // Face {2, 1, 0, 0} starts with vertex 2, so the first corner has position 3, 3, 3 and the
    // colour of entry 2.
    EXPECT_EQ(gouraud[0], (SkyVertex{3, 3, 3, 255, 0.0f, 0.0f, 0x99aabbccu}));
}

TEST(Sky, TexturesDecodeToTheIntendedPixels) {
    const auto block = build_sky(two_shells());
    auto sky = read_sky(block);
    ASSERT_TRUE(sky.ok());
    auto t = decode_sky_textures(block, *sky);
    ASSERT_TRUE(t.ok()) << t.error().message();
    ASSERT_EQ(t->size(), 2u);
    EXPECT_EQ((*t)[1].index, 1u);
    EXPECT_EQ((*t)[0].width, 4u);
    // Alpha doubles on decoding and 0x80 becomes 255: 0x40 gives 0x80, 0x7f gives 0xfe.
    const std::array<uint8_t, 4> red = {255, 0, 0, 255}, green = {0, 200, 0, 0x80}, other = {1, 2, 3, 0xfe};
    const std::array<std::array<uint8_t, 4>, 8> expected = {red, green, other, red, green, green, red, other};
    const auto& px = (*t)[0].picture.rgba;
    ASSERT_EQ(px.size(), 32u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ((std::array<uint8_t, 4>{px[4 * i], px[4 * i + 1], px[4 * i + 2], px[4 * i + 3]}), expected[i]) << i;
}

TEST(Sky, TextureFailures) {
    const auto block = build_sky(two_shells());
    auto sky = read_sky(block);
    ASSERT_TRUE(sky.ok());
    // A case sets either message, compared in full, or label, for range errors whose numbers
    // depend on the block layout. The lambdas can't capture, since apply is a plain function
    // pointer.
    struct Case {
        const char* name;
        void (*apply)(Sky&);
        const char* message;
        const char* label;
    };
    // The changes are made after read_sky has succeeded, so the errors have to come from
    // decode_sky_textures. The first case breaks two rules and so fixes their order: missing
    // pixels are reported before the negative offset. The top bit of header byte 23 is the sign of
    // the texture data offset. Height 4000 asks for 4 * 4000 = 16000 bytes, more than the block
    // has left.
    const Case cases[] = {
        {"no pixels first", [](Sky& s) { s.texture_defs[1].width = 0; s.texture_defs[1].texture_offset = -1; },
         "sky texture with no pixels", nullptr},
        {"negative base", [](Sky& s) { s.header.bytes[23] = 0x80; }, "sky: negative texture data offset", nullptr},
        {"negative pixels", [](Sky& s) { s.texture_defs[0].texture_offset = -4; }, "sky: negative texture offset", nullptr},
        {"negative palette", [](Sky& s) { s.texture_defs[0].palette_offset = -4; }, "sky: negative palette offset", nullptr},
        {"pixels outside", [](Sky& s) { s.texture_defs[1].height = 4000; }, nullptr, "sky texture pixels"},
        {"palette outside", [](Sky& s) { s.texture_defs[1].palette_offset = 0x7fff0000; }, nullptr, "sky palette"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one change from hiding the next.
        Sky s = *sky;
        c.apply(s);
        auto r = decode_sky_textures(block, s);
        ASSERT_FALSE(r.ok()) << c.name;
        if (c.message) {
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        } else {
            EXPECT_STREQ(r.error().label, c.label) << c.name;
        }
    }
}

TEST(Sky, OneTextureAsStored) {
    const auto block = build_sky(two_shells());
    auto sky = read_sky(block);
    ASSERT_TRUE(sky.ok());
    auto all = decode_sky_textures(block, *sky);
    ASSERT_TRUE(all.ok());
    for (size_t j = 0; j < sky->texture_defs.size(); ++j) {
        auto raw = read_sky_texture(block, *sky, j);
        ASSERT_TRUE(raw.ok()) << raw.error().message();
        const SkyTextureDef& d = sky->texture_defs[j];
        const uint64_t base = static_cast<uint64_t>(sky->header.texture_data_offset());
        // The pixels are a view into block, so block must outlive raw. Both texture offsets count
        // from texture_data_offset(), not from the start of the block.
        EXPECT_EQ(raw->pixels.data(), block.data() + base + static_cast<uint64_t>(d.texture_offset)) << j;
        EXPECT_EQ(raw->palette.data(), block.data() + base + static_cast<uint64_t>(d.palette_offset)) << j;
        EXPECT_EQ(raw->pixels.size(), static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height)) << j;
        EXPECT_EQ(raw->palette.size(), 1024u) << j;
        // Converting the raw view by hand must give the same picture as the bulk decoder, which
        // ties the two read paths together.
        auto rgba = indexed_to_rgba(raw->pixels, raw->width, raw->height, raw->palette);
        ASSERT_TRUE(rgba.ok());
        EXPECT_EQ(*rgba, (*all)[j].picture) << j;
    }
    // One texture without pixels fails only itself; the others still read.
    Sky s = *sky;
    // The table has two entries, so index 2 below is the first one outside it.
    s.texture_defs[0].height = 0;
    EXPECT_EQ(read_sky_texture(block, s, 0).error().message(), "sky texture with no pixels");
    EXPECT_TRUE(read_sky_texture(block, s, 1).ok());
    EXPECT_EQ(read_sky_texture(block, s, 2).error().message(), "sky texture index outside the table");
}

TEST(Sky, Limits) {
    SkySpec eight;
    // Eight shells is the highest count accepted; a ninth is refused even though it is empty.
    eight.shells.assign(8, SkyShellSpec{});
    EXPECT_TRUE(read_sky(build_sky(eight)).ok());
    eight.shells.push_back({});
    EXPECT_EQ(read_sky(build_sky(eight)).error().message(), "sky: shell count out of range");

    // 10000 empty clusters are accepted, 10001 are not.
    SkySpec many;
    many.shells = {{0, std::vector<SkyClusterSpec>(10000)}};
    auto r = read_sky(build_sky(many));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->shells[0].clusters.size(), 10000u);
    many.shells[0].clusters.push_back({});
    EXPECT_EQ(read_sky(build_sky(many)).error().message(), "sky: implausible cluster count");

    // A face texture of 255 needs no textures; any other does.
    SkySpec bare;
    SkyClusterSpec c;
    c.vertices = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}};
    c.entries = {0, 0, 0};
    c.faces = {{0, 1, 2, 255}};
    bare.shells = {{0, {c}}};
    EXPECT_TRUE(read_sky(build_sky(bare)).ok());
    // With no textures in the spec, even texture 0 is out of range.
    bare.shells[0].clusters[0].faces[0][3] = 0;
    EXPECT_EQ(read_sky(build_sky(bare)).error().message(), "sky face texture out of range");
    // The texture goes back to 255 so that only the vertex index is wrong: three vertices allow 0
    // to 2.
    bare.shells[0].clusters[0].faces[0] = {0, 1, 3, 255};
    EXPECT_EQ(read_sky(build_sky(bare)).error().message(), "sky face index out of range");
}

TEST(Sky, DamagedClustersAndShells) {
    SkySpec spec;
    SkyClusterSpec c;
    c.vertices = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}};
    c.entries = {0, 0, 0};
    // Three vertices of 8 bytes, three entries of 4 and one face of 4 fill the 40 data bytes.
    c.faces = {{0, 1, 2, 255}};
    spec.shells = {{0, {c}}};
    const auto good = build_sky(spec);
    // The shell follows the 64-byte sky header and the cluster header follows the 16-byte shell
    // header, so the cluster fields count from byte 80.
    const size_t shell = 64, cluster = shell + 16;
    // Both helpers write little-endian, the byte order of the block.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
    };
    // The unpatched block must read, or the failures below would say nothing about their patches.
    ASSERT_TRUE(read_sky(good).ok());
    // The arrays end exactly at data_size (40 = 24 + 12 + 4): accepted.
    EXPECT_EQ(good[cluster + 30], 40);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int width;
        const char* message;
        const char* label;
    };
    // Bit 15 must not be dropped: 0x8001 would then pass as a count of 1. The data offset
    // 0x7fff0000 leaves the sizes consistent, so that case gets past the data_size check and stops
    // at the vertices. 5000 clusters is below the limit of 10000, so the missing headers are what
    // ends that read.
    const Case cases[] = {
        {"data size one short", cluster + 30, 39, 2, "sky cluster arrays outside data_size", nullptr},
        {"negative data size", cluster + 30, 0x8000, 2, "sky cluster arrays outside data_size", nullptr},
        {"negative data offset", cluster + 16, 0xffffff00, 4, "sky cluster arrays outside data_size", nullptr},
        {"bit 15 of a count", cluster + 22, 0x8001, 2, "sky cluster arrays outside data_size", nullptr},
        {"bit 15 of an offset", cluster + 26, 0x800c, 2, "sky cluster arrays outside data_size", nullptr},
        {"arrays outside the block", cluster + 16, 0x7fff0000, 4, nullptr, "sky vertices"},
        {"negative shell", 32, 0xfffffff0, 4, "sky: negative shell offset", nullptr},
        {"shell past the end", 32, 0x7ffffff0, 4, nullptr, "u32"},
        {"cluster headers past the end", shell, 5000, 4, nullptr, "sky cluster headers"},
        {"fx list outside", 24, 0x7fff0000, 4, nullptr, "sky fx list"},
        {"texture defs outside", 16, 0x7fff0000, 4, nullptr, "sky texture defs"},
    };
    for (const Case& k : cases) {
        auto b = good;
        if (k.width == 2) put16(b, k.at, uint16_t(k.value));
        if (k.width == 4) put32(b, k.at, k.value);
        if (k.at == 24) put16(b, 14, 3);  // a fx size to go with the offset
        if (k.at == 16) put16(b, 12, 2);  // a texture count to go with the offset
        auto r = read_sky(b);
        ASSERT_FALSE(r.ok()) << k.name;
        if (k.message) {
            EXPECT_EQ(r.error().message(), k.message) << k.name;
        } else {
            EXPECT_STREQ(r.error().label, k.label) << k.name << ": " << r.error().message();
        }
    }
    // The range error carries a label, an offset, the length wanted and the length available.
    EXPECT_EQ(read_sky(std::vector<uint8_t>(63)).error(), FormatError::range("sky header", 0, 64, 63));
}

}  // namespace
}  // namespace qz::formats
