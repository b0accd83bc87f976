// The water's level start: the ripple patch mesh of a template, the strip
// meshes, and draw_water over a level's strip groups and water surfaces in
// a bare world: its entities, materials, draw records, buffers and line.
#include "qz-engine/src/water_render/water_setup.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "core/src/switches.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-game/src/water/surface_routines.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::engine {
namespace {

using Lines = std::vector<std::string>;
// Returns a callback that appends each log line to the caller's vector. It holds a reference, so
// the vector must outlive the callback. Because the lines keep their order, the tests can compare
// the whole list and so catch an extra line as well as a missing one.
WaterSetupLog into(Lines& lines) {
    return [&lines](const std::string& l) { lines.push_back(l); };
}

// The six-entry template is copied into sixteen blocks, and each block has vertices of its own, so
// 16 x 6 = 96 vertices come out even where blocks name the same point.
TEST(WaterSetupPatchMesh, TemplateWithAStripJoin) {
    Lines lines;
    const std::vector<uint16_t> t = {0, 1, 17, 18, 18, 2};
    const auto mesh = water_patch_mesh(t, into(lines));
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(mesh->positions.size(), 16u * 6u);
    // Two triangles per block: positions 2 and 3 hold the repeated 18.
    ASSERT_EQ(mesh->indices.size(), 16u * 6u);
    // Of the four strip windows, those starting at 2 and 3 read (17, 18, 18) and (18, 18, 2). They
    // repeat a point and are dropped. Windows 0 and 1 remain in plain order, with no swap of the
    // second triangle's winding.
    EXPECT_EQ(std::vector<uint32_t>(mesh->indices.begin(), mesh->indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    // The indices of block 1 start at 6, the first vertex of its own copy. The indices count mesh
    // vertices, not template values, which travel in the tag attribute instead.
    EXPECT_EQ(std::vector<uint32_t>(mesh->indices.begin() + 6, mesh->indices.begin() + 12),
              (std::vector<uint32_t>{6, 7, 8, 7, 8, 9}));
    const platform::VertexAttribute* tag = mesh->attribute(kWaterTagAttribute);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->components, 2);
    EXPECT_EQ(tag->format, platform::VertexFormat::U32);
    // Block b at base 68 (b >> 2) + 4 (b & 3); the tag is (b | k << 8, T[k] + base).
    const struct {
        uint32_t block, k;
    } probes[] = {{0, 0}, {0, 5}, {1, 2}, {5, 3}, {15, 5}};
    // Block 5 with k = 3 as an example: the base is 68 x 1 + 4 x 1 = 72 and the vertex is 6 x 5 +
    // 3 = 33. Its first tag word is 5 | 3 << 8 = 0x305 and its second is 18 + 72 = 90.
    for (const auto& p : probes) {
        const uint32_t base = 68 * (p.block >> 2) + 4 * (p.block & 3);
        const size_t v = 6 * p.block + p.k;
        EXPECT_EQ(tag->words[2 * v], p.block | p.k << 8) << p.block << " " << p.k;
        EXPECT_EQ(tag->words[2 * v + 1], t[p.k] + base) << p.block << " " << p.k;
    }
    // The last vertex of the last block with the numbers written out: 2 + 204 + 12 = 218. This
    // does not go through the base formula of the loop above, so it also checks that formula.
    EXPECT_EQ(tag->words[2 * (6 * 15 + 5) + 1], 2u + 68 * 3 + 12);
    // The other attributes are zero, one entry per vertex.
    EXPECT_EQ(mesh->attribute(kWaterZ1Attribute)->words, std::vector<uint32_t>(96, 0));
    // Four words per vertex here against one for the attribute before it. The sizes have to match
    // the vertex count even though the contents are all zero.
    EXPECT_EQ(mesh->attribute(kWaterUvAttribute)->words, std::vector<uint32_t>(4 * 96, 0));
    for (const auto& p : mesh->positions) EXPECT_EQ(p, (platform::Vec3{0, 0, 0}));
}

// The limit lies between 72 and 73. One entry past it refuses the whole template, with a line that
// names the entry, and no partial mesh is returned. With the largest base, 216, the highest
// accepted entry gives 72 + 216 = 288.
TEST(WaterSetupPatchMesh, AVertexPastTheBlockRefusesTheTemplate) {
    Lines lines;
    EXPECT_TRUE(water_patch_mesh(std::vector<uint16_t>{0, 72, 1}, into(lines)));
    EXPECT_FALSE(water_patch_mesh(std::vector<uint16_t>{0, 73, 1}, into(lines)));
    EXPECT_FALSE(water_patch_mesh(std::vector<uint16_t>{65535}, into(lines)));
    // Two lines for three calls: the accepted template with 72 logged nothing.
    EXPECT_EQ(lines, (Lines{"water: ripple template vertex 73 out of range",
                            "water: ripple template vertex 65535 out of range"}));
    // No template position: sixteen empty blocks.
    const auto empty = water_patch_mesh(std::vector<uint16_t>{}, into(lines));
    // An empty template is not a refusal. The result holds a mesh with no vertices, so a caller
    // must tell "no mesh" from "empty mesh".
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->positions.empty());
}

// Builds a strip whose values differ from vertex to vertex, so that a swapped or shifted copy
// shows up. Points and uvs are counted separately because the length tests need lists that
// disagree. The coordinates are stored as raw 32-bit patterns, as the strip's own fields hold
// them.
formats::WaterStrip strip_of(size_t points, size_t uvs, uint32_t tag = 0x55) {
    formats::WaterStrip s;
    for (size_t i = 0; i < points; ++i) {
        const float x = 1.0f + float(i), y = 2.0f * float(i), z = -3.0f;
        s.vertices.push_back({Ps2Float::from_host(x).bits, Ps2Float::from_host(y).bits, Ps2Float::from_host(z).bits,
                              0x40000000u + uint32_t(i)});
    }
    for (size_t i = 0; i < uvs; ++i) s.pairs.push_back({0x3F000000u + uint32_t(i), 0x3E000000u + uint32_t(i)});
    s.word_28 = tag;
    return s;
}

// The mesh has no indices: with strip topology the vertex order is the draw order. The fourth word
// of each point and both words of each pair must arrive bit for bit, which is why they are
// compared as integers.
TEST(WaterSetupStripMesh, AttributesFromPointsAndPairs) {
    Lines lines;
    const platform::Mesh m = water_strip_mesh(strip_of(3, 3), 994, 0, into(lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(m.topology, platform::Mesh::Topology::TriangleStrip);
    EXPECT_TRUE(m.indices.empty());
    ASSERT_EQ(m.positions.size(), 3u);
    EXPECT_EQ(m.positions[2], (platform::Vec3{3.0f, 4.0f, -3.0f}));
    EXPECT_EQ(m.attribute(kWaterZ1Attribute)->words, (std::vector<uint32_t>{0x40000000u, 0x40000001u, 0x40000002u}));
    // Words 4 to 7 belong to vertex 1, since the attribute has four words per vertex. The pair
    // fills the first two and the other two are zero.
    EXPECT_EQ(std::vector<uint32_t>(m.attribute(kWaterUvAttribute)->words.begin() + 4,
                                    m.attribute(kWaterUvAttribute)->words.begin() + 8),
              (std::vector<uint32_t>{0x3F000001u, 0x3E000001u, 0, 0}));
    const auto& tag = m.attribute(kWaterTagAttribute)->words;
    for (size_t i = 0; i < 3; ++i) {
        // The second tag word comes from the bit patterns of x and y, added as unsigned integers
        // that may wrap, not from their float sum. For vertex 2, 0x40400000 + 0x40800000 =
        // 0x80C00000; shifted down by 16 that is 0x80C0, and its low three bits are 0.
        const uint32_t x = Ps2Float::from_host(1.0f + float(i)).bits, y = Ps2Float::from_host(2.0f * float(i)).bits;
        EXPECT_EQ(tag[2 * i], 0x55u);
        EXPECT_EQ(tag[2 * i + 1], ((x + y) >> 16) & 7u) << i;
    }
    EXPECT_EQ(m.attribute_names(), (std::vector<std::string>{"Vertex_Position", "WaterZ1", "WaterUv", "WaterTag"}));
    // The shader's locations: 1, 2 and 3 after the position's 0.
    EXPECT_EQ(m.attribute(kWaterZ1Attribute)->location, 1u);
    EXPECT_EQ(m.attribute(kWaterUvAttribute)->location, 2u);
    EXPECT_EQ(m.attribute(kWaterTagAttribute)->location, 3u);
}

// A mismatch is logged with the strip's index, its class and both counts, and the mesh is still
// built from the vertices that have both a point and a uv. Equal lists log nothing, however short
// they are.
TEST(WaterSetupStripMesh, ListsOfDifferentLengthsAreCutToTheShorter) {
    const struct {
        size_t points, uvs, vertices;
        const char* line;
    } cases[] = {
        {4, 3, 3, "water: strip 2 of class 994: 4 points, 3 uvs"},
        {3, 5, 3, "water: strip 2 of class 994: 3 points, 5 uvs"},
        {2, 2, 2, nullptr},  // two points: no triangle, still a mesh
        {0, 1, 0, "water: strip 2 of class 994: 0 points, 1 uvs"},
    };
    for (const auto& c : cases) {
        Lines lines;
        const platform::Mesh m = water_strip_mesh(strip_of(c.points, c.uvs), 994, 2, into(lines));
        EXPECT_EQ(m.positions.size(), c.vertices);
        // The cut must reach every attribute. One left at its old length would no longer have one
        // entry per vertex.
        for (const auto& a : m.attributes) EXPECT_EQ(a.words.size(), a.components * c.vertices) << a.name;
        EXPECT_EQ(lines, c.line ? Lines{c.line} : Lines{});
    }
}

// The two floats travel as their bit patterns, so the comparison is exact. The draw index and the
// offset pass through unchanged, even 0xFFFFFFFF, and the remaining words are the same in every
// case.
TEST(WaterSetupParams, TheUniformsEightWords) {
    const struct {
        float alpha, mode;
        uint32_t draw, offset;
    } cases[] = {{0.5f, 0.0f, 0, 0}, {1.0f, 3.0f, 17, 1830 * 4}, {0.0f, 2.0f, 0xFFFFFFFFu, 1830}};
    for (const auto& c : cases) {
        const WaterParams p = water_params(c.alpha, c.mode, c.draw, c.offset);
        EXPECT_EQ(p, (WaterParams{std::bit_cast<uint32_t>(c.alpha), std::bit_cast<uint32_t>(c.mode), 0, 0, c.draw,
                                  c.offset, 1738, 0}))
            << c.draw;
    }
}

// The level is treated in two steps. The group step turns a denormal into a zero of the same sign
// and leaves infinities and NaN alone. The record step then brings those to the largest finite
// value, keeping the sign. An ordinary number such as 1000.0 (0x447A0000) passes both unchanged.
TEST(WaterSetupLevels, DenormalsAndInfinities) {
    const struct {
        uint32_t in, group, record;
    } cases[] = {
        {0x00000001u, 0x00000000u, 0x00000000u},
        {0x80000001u, 0x80000000u, 0x80000000u},
        {0x7F800000u, 0x7F800000u, 0x7F7FFFFFu},  // +infinity kept in the group, saturated in the record
        {0xFF800000u, 0xFF800000u, 0xFF7FFFFFu},
        {0x7FC00000u, 0x7FC00000u, 0x7F7FFFFFu},
        {0x447A0000u, 0x447A0000u, 0x447A0000u},
    };
    for (const auto& c : cases) {
        const Ps2Float g = water_group_level(Ps2Float::from_bits(c.in));
        // The record step is fed the group's result, not the input, so the cases test the two in
        // the order in which they are chained.
        EXPECT_EQ(g.bits, c.group) << std::hex << c.in;
        EXPECT_EQ(water_record_level(g).bits, c.record) << std::hex << c.in;
    }
}

// ---- draw_water ----------------------------------------------------------------------

formats::RgbaPicture water_picture() { return formats::RgbaPicture{std::vector<uint8_t>(16, 200), 2, 2}; }

// A strip with layer textures (t0, t1), alphas 64 and 32 and level 5.0.
formats::WaterStrip layered_strip(int32_t t0, int32_t t1, float level = 5.0f) {
    // The layer alphas share one half-word: layer 0 in the low byte, layer 1 in the high one. Over
    // 128 they become 64 / 128 = 0.5 and 32 / 128 = 0.25. The first float is a denormal and the
    // top byte of word_80 is set, so that a test can see the one flushed to zero and the other
    // masked off.
    formats::WaterStrip s = strip_of(3, 3);
    s.word_16 = static_cast<uint32_t>(t0);
    s.word_20 = static_cast<uint32_t>(t1);
    s.half_60 = 64 | 32 << 8;
    s.float_92 = Ps2Float::from_host(level);
    s.floats_64 = {Ps2Float::from_bits(1), Ps2Float::from_host(0.5f), Ps2Float::from_host(0.25f),
                   Ps2Float::from_host(-0.25f)};
    s.word_80 = 0xAB123456;
    return s;
}

// A surface: textures (env, water) and alphas (env, water), active when x is not 0.
formats::BodyHeader surface(uint32_t env, uint32_t water, uint8_t env_alpha, uint8_t water_alpha, float x) {
    // The alphas are widened to uint32_t before the shift. As plain bytes they would be promoted
    // to int, and a water alpha of 128 or more shifted by 24 would reach the sign bit. Alphas 0x20
    // and 0x40 give the word 0x40200001.
    formats::BodyHeader h;
    h.float_8 = Ps2Float::from_host(x);
    h.word_20 = env;
    h.word_24 = water;
    h.word_68 = 0x0001u | uint32_t{env_alpha} << 16 | uint32_t{water_alpha} << 24;
    return h;
}

// The level starts with four texture slots, of which 0 to 2 hold a picture and 3 is empty. A test
// can thus name a usable texture, an empty slot (3) or an index past the end (9).
struct WaterSetupRig : ::testing::Test {
    platform::World world;
    LevelData level;
    Lines out, err;

    WaterSetupRig() {
        level.particles.banks = formats::ParticleBanks{};
        for (int k = 0; k < 4; ++k) level.particles.banks->fx_textures.push_back(water_picture());
        level.particles.banks->fx_textures[3].reset();
    }
    void TearDown() override { set_switch("QZ_WATER_STATS", std::nullopt); }
    // Moves the level into the world, so a test must fill it in before this call and not read it
    // afterwards. The commands are applied at the end, so that the tests can query the entities
    // draw_water asked for.
    void run() {
        world.insert_resource(std::move(level));
        draw_water(world, into(out), into(err));
        world.apply_commands();
    }
    // Sorted, so that the expected lists do not depend on the order in which the world visits its
    // entities.
    std::vector<std::string> names() {
        std::vector<std::string> n;
        world.each<const platform::Name>([&](platform::Entity, const platform::Name& name) { n.push_back(name.value); });
        std::sort(n.begin(), n.end());
        return n;
    }
    // Dereferences without a check, so it may be used only after a run that made the water state.
    // The test of the runs that draw nothing asks the world for the resource instead.
    const WaterState& state() { return *world.resource<WaterState>(); }
    // Reads one little-endian word of an 80-byte draw record: record 4, word 0 starts at byte 320.
    // The checked at() makes an index past the buffer throw instead of reading beyond it.
    uint32_t draw_word(size_t record, size_t word) {
        const auto& b = state().draw_bytes;
        const size_t at = 80 * record + 4 * word;
        return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
    }
};

// The class list decides the order, not the order of the groups: 994 is drawn before 12 although
// its group comes second, and 500, which has no group, takes no draw.
TEST_F(WaterSetupRig, StripGroupsInDrawOrder) {
    WaterStripGroup g;
    g.class_id = 994;
    // Texture -1 leaves out layer 0 of the second strip, and texture 9, past the four slots,
    // leaves out layer 1 of the third. Class 994 therefore takes draws 0 to 3 and class 12 takes 4
    // and 5.
    g.strips = {layered_strip(0, 1), layered_strip(-1, 2), layered_strip(1, 9)};
    WaterStripGroup other;
    other.class_id = 12;
    other.strips = {layered_strip(2, 2, 7.0f)};
    level.water.strip_groups = {other, g};
    level.water.water_classes = {994, 500, 12};
    run();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "water: draw order [994, 500, 12]; strips [(994, 1), (12, 1)]; ripple patches 0 of 0 "
                      "(module false, 751 zones None, managers []); 6 draws");
    EXPECT_TRUE(err.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"water 12 strip 0 layer 0", "water 12 strip 0 layer 1",
                                                 "water 994 strip 0 layer 0", "water 994 strip 0 layer 1",
                                                 "water 994 strip 1 layer 1", "water 994 strip 2 layer 0"}));
    const WaterState& s = state();
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0].class_id, 994);
    EXPECT_EQ(s.groups[0].level, Ps2Float::from_host(5.0f));
    // One entry for three strips: the strip with both layers drawn is kept here, while the two
    // with a single layer have their draws but no entry. The log line counts in the same way.
    ASSERT_EQ(s.groups[0].strips.size(), 1u);
    EXPECT_EQ(s.groups[0].strips[0].draws, (std::array<uint32_t, 2>{0, 1}));
    EXPECT_EQ(s.groups[0].strips[0].params[0].bits, 0u);  // the denormal as a zero
    EXPECT_EQ(s.groups[0].strips[0].colour, 0x123456u);
    EXPECT_EQ(s.groups[1].strips[0].draws, (std::array<uint32_t, 2>{4, 5}));
    // Records: 2 x 4 strips = 8, the level in word 0 of each drawn layer's.
    EXPECT_EQ(s.draw_bytes.size(), 8u * 80u);
    // The ripple buffer has room for one patch although the level has none.
    EXPECT_EQ(s.ripple_bytes.size(), 7320u);
    for (size_t d : {0u, 1u, 2u, 3u}) EXPECT_EQ(draw_word(d, 0), Ps2Float::from_host(5.0f).bits) << d;
    for (size_t d : {4u, 5u}) EXPECT_EQ(draw_word(d, 0), Ps2Float::from_host(7.0f).bits) << d;
    // Eight records were reserved and six are used, so the record after the last draw stays zero.
    EXPECT_EQ(draw_word(6, 0), 0u);
    EXPECT_EQ(draw_word(0, 1), 0u);
    EXPECT_EQ(s.materials.size(), 6u);
    const WaterMaterials& mats = world.res<WaterMaterials>();
    const WaterMaterial* m3 = mats.get(s.materials[3]);
    ASSERT_TRUE(m3);
    EXPECT_EQ(m3->draw_index, 3u);
    // Draw 3 is layer 0 of the third strip and draw 2 is layer 1 of the second. The layer number
    // is passed as the mode, and the alpha is the one of that layer.
    EXPECT_EQ(m3->params, water_params(64.0f / 128.0f, 0.0f, 3, 0));
    EXPECT_EQ(mats.get(s.materials[2])->params, water_params(32.0f / 128.0f, 1.0f, 2, 0));
    EXPECT_FALSE(s.patch_slot);
    EXPECT_EQ(s.start_word, 1234u);
    EXPECT_FALSE(s.stats);
}

// Only a group whose wave flag is 1 has its strips shaped as waves: the
// same strip in groups of flags 0, 1 and 2.
TEST_F(WaterSetupRig, OnlyWaveGroupsShapeTheirStrips) {
    for (uint16_t c : {1, 2, 3}) {
        WaterStripGroup g;
        g.class_id = c;
        g.kind = uint8_t(c - 1);
        g.strips = {layered_strip(0, 1)};
        level.water.strip_groups.push_back(g);
        level.water.water_classes.push_back(c);
    }
    // The expected heights come from running the game's own shaping on a copy of the same points,
    // so the test checks who gets shaped and not the wave formula itself.
    std::vector<game::WaterStripPoints> shaped(1);
    for (const auto& v : layered_strip(0, 1).vertices)
        shaped[0].push_back({Ps2Float::from_bits(v[0]), Ps2Float::from_bits(v[1]), Ps2Float::from_bits(v[2]),
                             Ps2Float::from_bits(v[3])});
    game::shape_wave_strips(shaped);
    run();
    std::map<std::string, std::vector<float>> heights;
    world.each<const platform::Name, const platform::Mesh3d>(
        [&](platform::Entity, const platform::Name& n, const platform::Mesh3d& m) {
            for (const auto& p : world.res<platform::Meshes>().get(m.handle)->positions) heights[n.value].push_back(p.z);
        });
    const std::vector<float> flat{-3.0f, -3.0f, -3.0f};
    EXPECT_EQ(heights["water 1 strip 0 layer 0"], flat);
    EXPECT_EQ(heights["water 3 strip 0 layer 0"], flat);
    std::vector<float> waves;
    for (const auto& p : shaped[0]) waves.push_back(p[2].to_host());
    // Without this check the last comparison would also hold if the shaping left the strip flat.
    EXPECT_NE(waves, flat);
    EXPECT_EQ(heights["water 2 strip 0 layer 0"], waves);
}

// The entry 0xFFFF holds the ripple patches' place in the draw order. With no ripple world it adds
// no entity and no error, but the water state is still made, with buffers of one record and one
// patch.
TEST_F(WaterSetupRig, ASurfaceClassWithoutRippleTablesIsSkipped) {
    level.water.water_classes = {0xFFFF};
    run();
    EXPECT_EQ(out, (Lines{"water: draw order [65535]; strips []; ripple patches 0 of 0 (module false, 751 zones "
                          "None, managers []); 0 draws"}));
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(state().draw_bytes.size(), 80u);
    EXPECT_EQ(state().ripple_bytes.size(), 7320u);
}

TEST_F(WaterSetupRig, RipplePatchesWithOneWaitingForItsTextures) {
    auto world_data = std::make_shared<game::WaterWorld>();
    world_data->ripple_params = formats::RippleTables{};
    formats::WaterManagerData zones;
    // The first surface has both textures. The second names the empty slot 3 and has x = 0, so it
    // is inactive as well.
    zones.bodies = {surface(1, 2, 0x20, 0x40, 1.0f), surface(3, 2, 0x10, 0x10, 0.0f)};
    world_data->ripple_zone_data = zones;
    world_data->zone_cuboids = {4, -1};
    // The level runs the ripple zones' routine (kind 0) under class 1751 and
    // the pools' (kind 3) under 902: the line names the level's classes, not
    // the kinds' own lists.
    game::WaterManagerData zones_kind, pools_kind;
    zones_kind.kind_index = 0;
    pools_kind.kind_index = 3;
    world_data->manager_data = {zones_kind, pools_kind};
    world_data->water_class_ids = {1751, 902};
    level.water.water_world = world_data;
    WaterStripGroup g;
    g.class_id = 994;
    g.strips = {layered_strip(0, 1)};
    level.water.strip_groups = {g};
    level.water.water_classes = {0xFFFF, 994};
    set_switch("QZ_WATER_STATS", "1");
    run();
    ASSERT_EQ(out.size(), 1u);
    // "1 of 2" counts the patches whose textures were there at the start. The six draws still
    // include both layers of the waiting patch.
    EXPECT_EQ(out[0], "water: draw order [65535, 994]; strips [(994, 1)]; ripple patches 1 of 2 (module true, "
                      "751 zones Some([], [4, -1]), managers [1751, 902]); 6 draws");
    const WaterState& s = state();
    EXPECT_EQ(s.patch_slot, std::optional<size_t>(0));
    ASSERT_EQ(s.patches.size(), 2u);
    EXPECT_EQ(s.patches[0].draws, (std::array<uint32_t, 2>{0, 1}));
    EXPECT_EQ(s.patches[0].water_texture, 2u);
    EXPECT_EQ(s.patches[0].env_texture, 1u);
    // The environment alpha is in the high byte and the water alpha in the low one, the reverse of
    // their order in the surface's own word.
    EXPECT_EQ(s.patches[0].alpha, 0x2040);
    // The second surface's environment texture is empty: drawn last with the default texture.
    EXPECT_EQ(s.patches[1].draws, (std::array<uint32_t, 2>{4, 5}));
    // A patch that waits holds no texture number and zero alpha, but its entities, materials and
    // draw indices exist already.
    EXPECT_EQ(s.patches[1].water_texture, 0xFFFFFFFFu);
    EXPECT_EQ(s.patches[1].alpha, 0);
    const WaterMaterials& mats = world.res<WaterMaterials>();
    EXPECT_EQ(mats.get(*s.patches[0].env_material)->params, water_params(0x20 / 128.0f, 3.0f, 1, 0));
    // The offset counts 32-bit words: patch 1 starts at word 1830, which is byte 7320, the size of
    // one patch in the ripple buffer. In a patch the water layer takes mode 2 and the lower draw
    // index, the environment layer mode 3 and the next one.
    EXPECT_EQ(mats.get(*s.patches[1].water_material)->params, water_params(0.0f, 2.0f, 4, 1830));
    EXPECT_EQ(mats.get(*s.patches[1].water_material)->texture, platform::ImageHandle{});
    EXPECT_EQ(*world.get<platform::Visibility>(s.patches[0].water_entity), platform::Visibility::Hidden);
    EXPECT_EQ(s.groups[0].strips[0].draws, (std::array<uint32_t, 2>{2, 3}));
    // Two records for the strip's layers and two for each of the two patches.
    EXPECT_EQ(s.draw_bytes.size(), (2u + 4u) * 80u);
    EXPECT_EQ(s.ripple_bytes.size(), 2u * 7320u);
    EXPECT_TRUE(s.ripple_world);
    EXPECT_TRUE(s.stats);
    EXPECT_EQ(names(), (std::vector<std::string>{"ripple patch 0 env", "ripple patch 0 water", "ripple patch 1 env",
                                                 "ripple patch 1 water", "water 994 strip 0 layer 0",
                                                 "water 994 strip 0 layer 1"}));
}

// The two ways out differ: a level without water classes is left silently, while one that has
// classes but no texture bank logs an error line. Neither leaves a water state behind.
TEST_F(WaterSetupRig, NothingWithoutWaterClassesOrFxTextures) {
    run();
    EXPECT_FALSE(world.resource<WaterState>());
    EXPECT_TRUE(out.empty());
    platform::World w2;
    LevelData l2;
    l2.water.water_classes = {994};
    w2.insert_resource(std::move(l2));
    Lines o2, e2;
    draw_water(w2, into(o2), into(e2));
    w2.apply_commands();
    EXPECT_FALSE(w2.resource<WaterState>());
    EXPECT_EQ(e2, (Lines{"water: no FX textures, not drawn"}));
}

// The value is compared as it stands, without trimming, so " 1" does not count. This differs from
// the switches for which surrounding blanks are ignored.
TEST_F(WaterSetupRig, StatsSwitchIsExactlyOne) {
    for (const char* v : {"true", "01", " 1"}) {
        set_switch("QZ_WATER_STATS", std::string(v));
        EXPECT_FALSE(water_stats_enabled()) << v;
    }
    set_switch("QZ_WATER_STATS", "1");
    EXPECT_TRUE(water_stats_enabled());
}

}  // namespace
}  // namespace qz::engine
