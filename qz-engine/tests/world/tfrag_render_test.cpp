// The tfrag build: texture coordinates, the position and corner records
// against a plainly written builder, the mesh groups, the LOD constants, the
// material's pipeline, and the whole build on the synthetic level (its
// entities, images, materials and warnings).
#include "qz_build_paths.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <set>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using formats::Tfrag;
namespace fs = std::filesystem;

// Adding c to the bits of 2048.0f and taking 2048 off again gives uneven steps. Floats just above
// 2048 lie 1/4096 apart and those just below lie 1/8192 apart, so 4096 gives 1.0 but -4096 gives
// only -0.5. All the wanted values are exact floats, which is why plain equality holds.
TEST(TfragSt, TheUnpackWithItsRowOffset) {
    struct Case {
        int16_t c;
        float want;
    };
    for (const Case& c : std::vector<Case>{{0, 0.0f},
                                           {4096, 1.0f},
                                           {-4096, -0.5f},
                                           {1, 1.0f / 4096},
                                           {-1, -1.0f / 8192},
                                           {2048, 0.5f},
                                           {32767, 32767.0f / 4096},
                                           {-32768, -4.0f}})
        EXPECT_EQ(tfrag_st(c.c), c.want) << c.c;
}

// A tfrag of random positions, corners (some naming positions it does not
// have), colours, light entries and morph tables.
Tfrag random_tfrag(std::mt19937& g) {
    // A bound of 0 returns 0 without a modulo by zero, and without drawing from the generator.
    // Adding or removing a draw shifts every later value, so the cases that seed 11 produces
    // change with it.
    auto below = [&](uint32_t n) { return n ? uint32_t(g() % n) : 0u; };
    Tfrag t;
    const uint32_t np = below(12), nc = below(20);
    for (uint32_t j = 0; j < np; ++j) t.positions.push_back({int16_t(g()), int16_t(g()), int16_t(g())});
    // The last two fields run from -2 to 2 * np + 3. Halved, they name a position, so with np = 4
    // the range is -2 to 11: 0 to 7 name positions 0 to 3, while negatives and 8 to 11 name none.
    for (uint32_t c = 0; c < nc; ++c)
        t.vertex_info.push_back({int16_t(g()), int16_t(g()), int16_t(int(below(2 * np + 6)) - 2),
                                 int16_t(int(below(2 * np + 6)) - 2)});
    // The count runs from 0 to np + 2, so the colours may stop before the positions do, or go on
    // past them. The short lists feed the missing_rgba path.
    for (uint32_t j = 0, n = below(np + 3); j < n; ++j) t.rgba.push_back(uint32_t(g()));
    for (uint32_t j = 0, n = below(np + 3); j < n; ++j)
        t.lights.push_back({uint16_t(g()), uint16_t(g()), uint16_t(g()), uint16_t(g())});
    t.header.bytes[60] = uint8_t(below(np + 3));
    // Splits the nc corners over the three counts so that they always sum to nc: with nc = 10 and
    // a = 4, b is at most 6, and b = 5 leaves 1 for the last.
    const uint32_t a = below(nc + 1), b = below(nc - a + 1);
    t.vertex_info_counts = {a, b, nc - a - b};
    // The size in the header byte (0 to 5) and the length of the table (0 to 7) are drawn apart,
    // so they often disagree. Table entries reach nc + 2, so some name corners that do not exist.
    for (size_t k = 0; k < 4; ++k) {
        const uint16_t size = uint16_t(below(6));
        t.vu_header.bytes[4 + 2 * k] = uint8_t(size);
        for (uint32_t n = below(8); n > 0; --n) t.morph_tables[k].push_back(uint8_t(below(nc + 3)));
    }
    t.origin = {int32_t(below(200000)) - 100000, int32_t(below(200000)) - 100000, int32_t(below(200000)) - 100000, 1};
    return t;
}

// The records as the build states them, written out plainly.
TfragRecords naive_records(const std::vector<Tfrag>& tfrags) {
    TfragRecords out;
    // Running totals of positions and corners over the tfrags before this one. Adding them turns
    // an index local to a tfrag into an index into the level-wide record arrays.
    uint32_t pb = 0, cb = 0;
    for (const Tfrag& t : tfrags) {
        out.position_base.push_back(pb);
        out.corner_base.push_back(cb);
        // One row per position: link kind, parent position, second position. A row left at zeros
        // means no link, which is why the kinds stored below start at 1.
        std::vector<std::array<uint32_t, 3>> table(t.positions.size(), {0, 0, 0});
        for (size_t i = 0; i < t.vertex_info.size(); ++i) {
            const auto link = formats::tfrag_morph_parent(t, i);
            // Only first-table links reach the vertex records. Several corners may share a
            // position, and each later one overwrites the row, so the last corner wins; a builder
            // that kept the first would differ here.
            if (link && link->first_table)
                table[link->position] = {uint32_t(link->group_c) + 1, uint32_t(link->parent_position) + pb,
                                         uint32_t(link->second_position) + pb};
        }
        for (size_t j = 0; j < t.positions.size(); ++j) {
            TfragVertexRecord r;
            // The sum is taken in 64 bits, so a large origin cannot overflow it, and 1024 integer
            // steps make one unit. The axes turn as well: y takes the third game coordinate and z
            // the negated second.
            r.x = float(int64_t(t.positions[j][0]) + t.origin[0]) / 1024;
            r.y = float(int64_t(t.positions[j][2]) + t.origin[2]) / 1024;
            r.z = -(float(int64_t(t.positions[j][1]) + t.origin[1]) / 1024);
            if (j < t.rgba.size()) r.rgba = t.rgba[j];
            else {
                // A position past the end of the colours gets 128 in all four bytes. It is counted
                // once per position, not once per tfrag.
                r.rgba = 0x80808080;
                ++out.missing_rgba;
            }
            r.link_kind = table[j][0];
            r.link_position = table[j][1];
            r.link_second = table[j][2];
            // Bit 16 says that a light entry exists, so an entry whose value is 0 still differs
            // from no entry. Both the header's count and the list itself bound j, since the two
            // can disagree.
            if (j < t.header.light_count() && j < t.lights.size()) r.light = 0x10000 | t.lights[j][1];
            out.vertices.push_back(r);
        }
        for (size_t i = 0; i < t.vertex_info.size(); ++i) {
            TfragCornerRecord r;
            // 0x45000000 is the bit pattern of 2048.0f. Adding 4096 to it gives the bits of
            // 2049.0f, so the result is 1.0. Dividing by 4096 instead would be wrong for negative
            // values.
            r.s = std::bit_cast<float>(uint32_t(0x45000000 + int32_t(t.vertex_info[i][0]))) - 2048.0f;
            r.t = std::bit_cast<float>(uint32_t(0x45000000 + int32_t(t.vertex_info[i][1]))) - 2048.0f;
            const int16_t own = t.vertex_info[i][3];
            // The field holds twice the position's index, so 4 names position 2. A negative value
            // or one past the end falls back to the tfrag's first position, so the corner keeps
            // its place in the array and later corner indices do not shift.
            const size_t p = own >= 0 && size_t(own / 2) < t.positions.size() ? size_t(own / 2) : 0;
            r.position = uint32_t(p) + pb;
            // Unlike the vertex records, a corner takes its link from whichever table supplies it.
            // The parent is a corner and moves by the corner base; the second position moves by
            // the position base.
            if (const auto link = formats::tfrag_morph_parent(t, i)) {
                r.link_kind = 1 + uint32_t(link->group_c);
                r.link_corner = uint32_t(link->parent) + cb;
                r.second_position = uint32_t(link->second_position) + pb;
            }
            out.corners.push_back(r);
        }
        // The bases move on only after both loops, because the records above need the totals from
        // before this tfrag.
        pb += uint32_t(t.positions.size());
        cb += uint32_t(t.vertex_info.size());
    }
    return out;
}

// Compares bytes, not values, so 0.0 and -0.0 differ: a position whose second coordinate sums to 0
// must give z = -0.0 in both builders. T must have no padding, whose bytes could differ at random.
// The empty check keeps a null data() away from memcmp.
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

TEST(TfragRecords, MatchAPlainBuilderBitForBit) {
    std::mt19937 g(11);
    size_t linked = 0, missing = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<Tfrag> tfrags;
        // Zero to five tfrags, so the empty level is tried too, and with two or more the bases of
        // the later ones are usually not zero.
        for (uint32_t n = g() % 6; n > 0; --n) tfrags.push_back(random_tfrag(g));
        const TfragRecords got = build_tfrag_records(tfrags), want = naive_records(tfrags);
        ASSERT_TRUE(same_bits(got.vertices, want.vertices)) << "round " << round;
        ASSERT_TRUE(same_bits(got.corners, want.corners)) << "round " << round;
        ASSERT_EQ(got.position_base, want.position_base);
        ASSERT_EQ(got.corner_base, want.corner_base);
        ASSERT_EQ(got.missing_rgba, want.missing_rgba);
        for (const auto& c : got.corners) linked += c.link_kind != 0;
        missing += got.missing_rgba;
    }
    // The random tfrags took the paths that matter.
    EXPECT_GT(linked, 50u);
    EXPECT_GT(missing, 50u);
}

// A loaded synthetic level (the default: three squares with three levels of
// detail), written in a folder of the running test's own: the tests may run
// side by side in processes of their own.
const LevelData& synthetic_level(const test_support::SyntheticLevelSpec& spec = {}, const std::string& name = "tfrag-build") {
    // Levels are kept by name alone: a second call with the same name returns the first level,
    // whatever its spec says, so each different spec needs a name of its own. References handed
    // out stay valid as the map grows, since std::map does not move its elements.
    static std::map<std::string, LevelData> levels;
    auto it = levels.find(name);
    if (it == levels.end()) {
        const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" /
                              (name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        test_support::write_first_game_folder(root, {{1, spec}});
        // The variable is unset for the load, so a setting in the shell that runs the tests cannot
        // change the level they expect.
        test_support::ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
        auto loaded = load_level_now(root, 1);
        EXPECT_TRUE(loaded.ok()) << loaded.error().debug();
        it = levels.emplace(name, std::move(loaded).value()).first;
    }
    return it->second;
}

TEST(TfragRecords, TheSyntheticSquaresCarryTheirMorphLinks) {
    const LevelData& level = synthetic_level();
    ASSERT_EQ(level.tfrags.size(), 3u);
    const TfragRecords r = build_tfrag_records(level.tfrags);
    // Three fragments of 4 positions each, with 12 corners each: four for every level of detail.
    ASSERT_EQ(r.vertices.size(), 12u);
    ASSERT_EQ(r.corners.size(), 36u);
    EXPECT_EQ(r.missing_rgba, 0u);
    // Fragment 1: positions 4-7, corners 12-23. Corner 16 (its fifth) links
    // through table 1 to corner 12; corner 20 through table 3 to corner 16;
    // corner 22 through table 4 to corner 18.
    const TfragCornerRecord& b = r.corners[16];
    EXPECT_EQ(b.link_kind, 1u);
    EXPECT_EQ(b.link_corner, 12u);
    // Local position 0 plus the base of 4 that fragment 0 leaves behind; the second position, 7,
    // is local position 3.
    EXPECT_EQ(b.position, 4u);
    EXPECT_EQ(b.second_position, 7u);
    EXPECT_EQ(b.s, 0.0f);
    EXPECT_EQ(r.corners[17].s, 2.0f) << "LOD 1 spans the texture twice";
    EXPECT_EQ(r.corners[20].link_kind, 2u);
    EXPECT_EQ(r.corners[20].link_corner, 16u);
    EXPECT_EQ(r.corners[22].link_kind, 2u);
    EXPECT_EQ(r.corners[22].link_corner, 18u);
    // The vertex record of position 5 carries the first-table links: the last
    // corner with that own position (corner 21's first-table link, to 17).
    EXPECT_EQ(r.vertices[5].link_kind, 2u);
    EXPECT_EQ(r.vertices[5].link_position, 5u);
    EXPECT_EQ(r.vertices[5].link_second, 6u);
    // Position 6 of the level: fragment 1's third, at game (7, 43, 2.5).
    EXPECT_EQ(r.vertices[6].x, 7.0f);
    EXPECT_EQ(r.vertices[6].y, 2.5f);
    EXPECT_EQ(r.vertices[6].z, -43.0f);
    EXPECT_EQ(r.vertices[6].light, 0x10000u | 0x0101u);
}

TEST(TfragGroups, OneGroupPerTextureAndSamplerWithLevelsOfDetailApart) {
    const LevelData& level = synthetic_level();
    const TfragRecords records = build_tfrag_records(level.tfrags);
    const TfragGroups g = build_tfrag_groups(level.tfrags, records);
    // Two triangles per square and three squares, in each of the three levels of detail.
    EXPECT_EQ(g.triangles, (std::array<uint64_t, 3>{6, 6, 6}));
    EXPECT_TRUE(g.rejected.empty());
    std::vector<std::pair<int32_t, bool>> keys;
    for (const auto& [k, grp] : g.groups) keys.push_back({k.texture, k.sampler.clamp_s});
    EXPECT_EQ(keys, (std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}, {2, false}}));
    for (const auto& [k, grp] : g.groups) {
        // Four vertices per level of detail: the two triangles of a strip share
        // two corners, and no level shares with another.
        EXPECT_EQ(grp.positions.size(), 12u) << k.texture;
        EXPECT_EQ(grp.indices.size(), 18u);
        // Each vertex has two reference words, the corner's record index and a packed word. Twelve
        // distinct pairs for twelve vertices show that no vertex was stored twice.
        std::set<std::pair<uint32_t, uint32_t>> refs;
        for (size_t v = 0; v < grp.positions.size(); ++v) refs.insert({grp.refs[2 * v], grp.refs[2 * v + 1]});
        EXPECT_EQ(refs.size(), 12u);
        for (size_t v = 0; v < grp.positions.size(); ++v) {
            // The packed word holds the tfrag's index in its low 16 bits, the level of detail in
            // the next two, and sampler bits from bit 18 up.
            const uint32_t word = grp.refs[2 * v + 1];
            EXPECT_EQ(word & 0xffff, uint32_t(k.texture)) << "fragment i draws texture i";
            // Corners lie four to a level of detail, so the level can be checked against the
            // index: corner 17 of fragment 1 is 17 - 12 = 5, which is 1 * 4 + 1, hence level 1.
            EXPECT_EQ(grp.refs[2 * v] - records.corner_base[k.texture], (word >> 16 & 3) * 4 + grp.refs[2 * v] % 4);
        }
        EXPECT_EQ(grp.vertex_alpha, (AlphaRange{128, 128}));
    }
    const auto& clamped = g.groups.at({1, {true, false}});
    EXPECT_EQ(clamped.refs[1] >> 18, 3u << 2) << "TEX1's low bits";
    // The box stays in the game's axes, height last, while the vertex records have already swapped
    // theirs: the point (7, 43, 2.5) lies inside this box but is stored as (7, 2.5, -43).
    EXPECT_EQ(g.box_min, (std::array<float, 3>{-3.0f, 37.0f, 2.0f}));
    EXPECT_EQ(g.box_max, (std::array<float, 3>{23.0f, 43.0f, 2.75f}));
}

TEST(TfragGroups, ARejectedStripListLeavesOnlyItsLevelOut) {
    test_support::SyntheticLevelSpec spec;
    spec.damaged_strip = true;
    const LevelData& level = synthetic_level(spec, "tfrag-damaged-strip");
    const TfragGroups g = build_tfrag_groups(level.tfrags, build_tfrag_records(level.tfrags));
    ASSERT_EQ(g.rejected.size(), 1u);
    // Each entry gives the tfrag, the level of detail and the reason.
    EXPECT_EQ(g.rejected[0], std::make_tuple(size_t{1}, size_t{1}, std::string("strip ad-gif offset outside the ad-gif array")));
    EXPECT_EQ(g.triangles, (std::array<uint64_t, 3>{6, 4, 6}));
    EXPECT_EQ(g.groups.at({1, {true, false}}).positions.size(), 8u) << "LODs 0 and 2 of fragment 1";
}

TEST(TfragGroups, TheSameTextureWithTwoSamplersIsTwoGroupsAndBadCornersAreLeftOut) {
    Tfrag t;
    t.positions = {{0, 0, 0}, {1024, 0, 0}, {0, 1024, 0}};
    // The last field is twice the position's index, so 0, 2 and 4 name the three positions above.
    t.vertex_info = {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 4}};
    std::array<uint8_t, 80> repeat{}, clamp{};
    clamp[36] = 1;  // clamp in t
    t.ad_gifs = {repeat, clamp};
    // Offsets count five to a record of 80 bytes, so record 1 starts at offset 5. A length of 3 -
    // 128 is the byte 0x83: three corners with the top bit set. An entry of length 0 closes each
    // list.
    auto strip = [](int8_t length, uint8_t record) { return formats::TfragStripEntry{length, 0, uint8_t(5 * record), 0}; };
    t.strips[0] = {strip(3 - 128, 0), strip(0, 0)};
    t.indices[0] = {0, 1, 2};
    t.strips[1] = {strip(3 - 128, 1), strip(0, 0)};
    t.indices[1] = {2, 1, 0};
    t.strips[2] = {strip(3 - 128, 0), strip(0, 0)};
    t.indices[2] = {0, 1, 9};  // corner 9 is not there
    const std::vector<Tfrag> tfrags = {t};
    const TfragGroups g = build_tfrag_groups(tfrags, build_tfrag_records(tfrags));
    ASSERT_EQ(g.groups.size(), 2u);
    EXPECT_EQ(g.groups.begin()->first.sampler.clamp_t, false);
    EXPECT_EQ(std::next(g.groups.begin())->first.sampler.clamp_t, true);
    // The third list still counts its triangle although corner 9 is missing; the loss shows only
    // in outside_corners.
    EXPECT_EQ(g.triangles, (std::array<uint64_t, 3>{1, 1, 1}));
    EXPECT_EQ(g.outside_corners, 1u);
    // Vertex alpha without colours: 128, 128.
    EXPECT_EQ(g.groups.begin()->second.vertex_alpha, (AlphaRange{128, 128}));
}

TEST(TfragConstants, TheLodRowsFromTheScaleAndTheFog) {
    const LevelFog fog{2048, 65536, 255, 64, {0, 0, 0}};
    std::array<uint32_t, 4> header{16, 3, std::bit_cast<uint32_t>(2.0f), 0};
    const auto rows = tfrag_lod_constants_with(header, fog, 0.0f);
    // The fog's change per unit of distance: -191 over 63488 / 1024 = 62 units, about -3.08. The
    // three distances are 12, 8 and 4 units for a scale of 2, so d0 is about -36.97, d1 -24.65 and
    // d2 -12.32.
    const float d = (64.0f - 255.0f) / ((65536.0f - 2048.0f) * 0.0009765625f);
    const float d0 = 6.0f * 2.0f * d, d1 = 4.0f * 2.0f * d, d2 = 2.0f * 2.0f * d;
    const float g0 = 1.0f / (d0 - d1), g1 = 1.0f / (d1 - d2);
    // Five rows of four floats; index 17, the second value of the last row, is the tint. The
    // comparison is exact, so sums rewritten in another order may round differently and fail.
    const std::array<float, 20> want = {0.5f * g0, -g0, 0, d0, 0.5f * g1, -g1, 0, d1, -0.5f * d1 * g0, d0 * g0, 0, 0,
                                        -0.5f * d2 * g1, d1 * g1, 0, 0,
                                        ((64.0f - 255.0f) * 32.0f / (65536.0f - 2048.0f)) * 0.03125f, 0.0f, 32.0f, 0};
    EXPECT_EQ(rows, want);
    EXPECT_EQ(tfrag_lod_constants_with(header, fog, 1.0f)[17], 1.0f);
    struct Case {
        std::optional<std::string> value;
        float tint;
    };
    // Only "1" turns the tint on, with surrounding white space ignored; any other word leaves it
    // off, as does an unset variable.
    for (const Case& c : std::vector<Case>{{"1", 1.0f}, {" 1\n", 1.0f}, {"yes", 0.0f}, {"0", 0.0f}, {std::nullopt, 0.0f}}) {
        test_support::ScopedEnv env({{"QZ_LOD_TINT", c.value}});
        EXPECT_EQ(tfrag_lod_constants(header, fog)[17], c.tint) << (c.value ? *c.value : "(unset)");
    }
}

TEST(TfragMaterialPipeline, TheLayerThenTheAlphaChannelsOwnBlend) {
    // Despite its name this does not leave the target's alpha alone: it scales it by one minus the
    // source alpha. A source alpha of 0.25 over 0.8 leaves 0.6.
    const BlendComponent keep_alpha{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha, BlendOp::Add};
    struct Case {
        DrawLayer layer;
        BlendComponent colour;
        AlphaMode mode;
        bool depth_write;
    };
    const BlendComponent over{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add};
    for (const Case& c : std::vector<Case>{
             {DrawLayer::opaque(), {BlendFactor::One, BlendFactor::Zero, BlendOp::Add}, AlphaMode::Opaque, true},
             {DrawLayer::opaque_tested(96), over, AlphaMode::Mask, true},
             {DrawLayer::color_only_low_alpha(96), over, AlphaMode::Blend, false},
             {DrawLayer::blend_no_z(), over, AlphaMode::Blend, false},
         }) {
        TfragMaterial m;
        // Every handle has a different number, so two buffers bound to each other's slots would
        // fail the checks below.
        m.image = ImageHandle{4};
        m.fog = {1};
        m.vertices = {2};
        m.corners = {3};
        m.lod = {5};
        m.constants[21] = 3.0f;
        m.layer = c.layer;
        const Material p = m.as_material();
        ASSERT_TRUE(p.target_blend.has_value());
        EXPECT_EQ(p.target_blend->colour, c.colour) << c.layer.debug();
        EXPECT_EQ(p.target_blend->alpha, keep_alpha) << c.layer.debug();
        EXPECT_EQ(p.alpha_mode, c.mode) << c.layer.debug();
        EXPECT_EQ(p.depth_write, c.depth_write);
        EXPECT_EQ(p.depth_compare, DepthCompare::GreaterEqual);
        EXPECT_TRUE(p.double_sided);
        EXPECT_EQ(p.shader, "tfrag");
        EXPECT_EQ(p.required_attributes, std::vector<uint32_t>{kTfragRefAttribute});
        EXPECT_EQ(p.textures, (std::vector<std::pair<uint32_t, ImageHandle>>{{0, ImageHandle{4}}}));
        EXPECT_EQ(p.storage_buffers,
                  (std::vector<std::pair<uint32_t, Handle<StorageBuffer>>>{{2, {1}}, {4, {2}}, {5, {3}}, {6, {5}}}));
        ASSERT_EQ(p.uniform_blocks.size(), 1u);
        EXPECT_EQ(p.uniform_blocks[0].first, 3u);
        ASSERT_EQ(p.uniform_blocks[0].second.size(), 96u);
        float row5_y;
        // Float 21 is the second value of row 5 and sits at byte 21 * 4 = 84 of the 96-byte block,
        // which holds six rows of four floats.
        std::memcpy(&row5_y, p.uniform_blocks[0].second.data() + 84, 4);
        EXPECT_EQ(row5_y, 3.0f);
    }
}

// An app with the game camera's fog buffer, the typed tfrag material and the
// asset stores, for the build.
struct TfragBuildWorld {
    App app;
    // Bound to the app's world, so app must stay declared above it: members are initialised in the
    // order of their declaration.
    World& w = app.world();
    TfragBuildWorld() {
        app.add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {90, 100, 110}});
        app.add_plugin<MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
    }
    TfragBuildStats build(const LevelData& level, std::optional<RenderLayers> layers = {}) {
        const TfragBuildStats s = build_tfrag_meshes(w.commands(), level, w.res_mut<StorageBuffers>(),
                                                     w.res_mut<Images>(), w.res_mut<Meshes>(),
                                                     w.res_mut<TfragMaterials>(), layers);
        // The build only queues its entities on the command list; until this runs, queries such as
        // names() would not find them.
        w.apply_commands();
        return s;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        w.each<const Name, const MeshMaterial3d<TfragMaterial>>(
            [&](Entity, const Name& n, const MeshMaterial3d<TfragMaterial>&) { out.push_back(n.value); });
        return out;
    }
};

TEST(TfragBuild, TheSyntheticLevelsEntitiesImagesAndMaterials) {
    const LevelData& level = synthetic_level();
    TfragBuildWorld b;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const TfragBuildStats s = b.build(level, RenderLayers::layer(32));
    const std::string out = ::testing::internal::GetCapturedStdout(), err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.tfrags, 3u);
    EXPECT_EQ(s.lod0_triangles, 6u);
    EXPECT_EQ(s.vertices, 36u);
    EXPECT_EQ(s.meshes, 3u);
    // Texture 1 is drawn in two passes that share a mesh, which is why three meshes give four
    // entities and four materials.
    EXPECT_EQ(s.split_groups, 1u);
    EXPECT_EQ(s.images, 3u);
    // Texture 1's texels run from 0 to 128: it draws twice; texture 2 is magenta.
    EXPECT_EQ(b.names(), (std::vector<std::string>{"tfrag tex 0 Opaque", "tfrag tex 1 OpaqueTested { aref: 96 }",
                                                   "tfrag tex 1 ColorOnlyLowAlpha { aref: 96 }", "tfrag tex 2 Opaque"}));
    EXPECT_EQ(err, "tfrags: tfrag texture index 2 has no decoded texture; drawing magenta\n");
    EXPECT_NE(out.find("tfrags: tfrag triangles per strip list (LOD 0 / 1 / 2): [6, 6, 6]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tfrags: tfrag LOD: L = 2, D = [12.0, 8.0, 4.0], VU qw666 ["), std::string::npos) << out;
    EXPECT_NE(out.find("tfrags: tfrag tex 1 SamplerKey { clamp_s: true, clamp_t: false }: texel alpha AlphaRange { "
                       "min: 0, max: 128 }, vertex alpha AlphaRange { min: 128, max: 128 }: draws [OpaqueTested { "
                       "aref: 96 }, ColorOnlyLowAlpha { aref: 96 }]\n"),
              std::string::npos)
        << out;
    // Every entity: the group's ordinal, the render layers asked for, no frustum culling.
    std::vector<uint32_t> ordinals;
    b.w.each<const WorldDrawOrder, const RenderLayers>([&](Entity e, const WorldDrawOrder& o, const RenderLayers& l) {
        // The two passes of texture 1 carry the same ordinal, so the list below reads 0, 1, 1, 2.
        ordinals.push_back(o.values[1]);
        EXPECT_EQ(o.values[0], 0u);
        EXPECT_EQ(l, RenderLayers::layer(32));
        EXPECT_TRUE(b.w.has<NoFrustumCulling>(e));
    });
    EXPECT_EQ(ordinals, (std::vector<uint32_t>{0, 1, 1, 2}));

    // The images: texture 0 one level, texture 1 four (8, 4, 2, 1 texels
    // square) with its alphas on the console's scale and clamped in u; the
    // magenta texel for texture 2, highest mip level 0.
    const auto& materials = b.w.res<TfragMaterials>();
    std::vector<const TfragMaterial*> ms;
    for (const auto& [id, e] : materials.entries()) ms.push_back(&e.value);
    ASSERT_EQ(ms.size(), 4u);
    const Images& images = b.w.res<Images>();
    const Image* t0 = images.get(ms[0]->image);
    const Image* t1 = images.get(ms[1]->image);
    const Image* t2 = images.get(ms[3]->image);
    EXPECT_EQ(ms[1]->image, ms[2]->image) << "one image per (texture, sampler)";
    EXPECT_EQ(t0->mip_levels, 1u);
    EXPECT_EQ(ms[0]->constants[21], 0.0f);
    EXPECT_EQ(t1->mip_levels, 4u);
    EXPECT_EQ(t1->pixels.size(), (64u + 16 + 4 + 1) * 4);
    EXPECT_EQ(ms[1]->constants[21], 3.0f);
    ASSERT_TRUE(t1->sampler.has_value());
    EXPECT_EQ(t1->sampler->address_u, AddressMode::ClampToEdge);
    EXPECT_EQ(t1->sampler->address_v, AddressMode::Repeat);
    EXPECT_EQ(t1->sampler->anisotropy_clamp, 16);
    std::set<uint8_t> alphas;
    // Alpha is every fourth byte, starting at byte 3. Full alpha is 128 here, not 255, and the
    // magenta texel below follows the same scale.
    for (size_t k = 3; k < t1->pixels.size(); k += 4) alphas.insert(t1->pixels[k]);
    EXPECT_EQ(alphas, (std::set<uint8_t>{0, 64, 96, 128}));
    EXPECT_EQ(t2->pixels, (std::vector<uint8_t>{255, 0, 255, 128}));
    EXPECT_EQ(ms[3]->constants[21], 0.0f);
    // The constant rows of every material; the buffers they all share.
    const auto rows = tfrag_lod_constants(level.tfrag_mips.block_header, level.fog);
    for (const TfragMaterial* m : ms) {
        // The LOD rows fill the first 20 of the material's 24 constants. The last row belongs to
        // the material itself, with its highest mip level at index 21.
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), m->constants.begin()));
        EXPECT_EQ(m->fog, fog_buffer());
        EXPECT_EQ(m->vertices, ms[0]->vertices);
        EXPECT_EQ(m->lod, b.w.res<TfragLodState>().lod_buffer);
    }
    EXPECT_EQ(b.w.res<StorageBuffers>().get(ms[0]->vertices)->bytes.size(), 12u * 32);
    EXPECT_EQ(b.w.res<StorageBuffers>().get(ms[0]->corners)->bytes.size(), 36u * 24);
}

TEST(TfragBuild, TheDamagedStripIsSaidAndTheRestBuilt) {
    test_support::SyntheticLevelSpec spec;
    spec.damaged_strip = true;
    const LevelData& level = synthetic_level(spec, "tfrag-damaged-strip");
    TfragBuildWorld b;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const TfragBuildStats s = b.build(level);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tfrags: tfrag 1 LOD 1: strip ad-gif offset outside the ad-gif array; that level of detail "
                       "is not drawn\n"),
              std::string::npos)
        << err;
    // The rejected strip list costs one level of detail of one square: 36 - 4 = 32 vertices.
    EXPECT_EQ(s.vertices, 32u);
    EXPECT_EQ(s.lod0_triangles, 6u);
}

TEST(TfragBuild, BeyondSixtyFiveThousandFiveHundredAndThirtySixTfragsTheRestAreNotDrawn) {
    LevelData level;
    // One more than 16 bits can number: indices 0 to 65535 fit, and the last tfrag, 65536, would
    // wrap to 0.
    level.tfrags.resize(kMaxTfrags + 1);
    // The last one has a triangle; with a 16-bit index it would draw as tfrag 0.
    Tfrag& last = level.tfrags.back();
    last.positions = {{0, 0, 0}, {1024, 0, 0}, {0, 1024, 0}};
    last.vertex_info = {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 4}};
    last.ad_gifs.resize(1);
    last.strips[0] = {formats::TfragStripEntry{3 - 128, 0, 0, 0}, formats::TfragStripEntry{0, 0, 0, 0}};
    last.indices[0] = {0, 1, 2};
    TfragBuildWorld b;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const TfragBuildStats s = b.build(level);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tfrags: the level has 65537 tfrags, more than a tfrag reference can name; the first 65536 "
                       "are drawn\n"),
              std::string::npos)
        << err;
    // The count covers the whole level, including the tfrag left out. No mesh appears, because
    // that tfrag is the only one with a triangle.
    EXPECT_EQ(s.tfrags, 65537u);
    EXPECT_EQ(s.meshes, 0u);
    EXPECT_EQ(b.w.res<TfragLodState>().count(), 65537u) << "every tfrag keeps its mode word";
}

TEST(TfragBuild, LevelUnloadFreesWhatTheBuildMade) {
    const LevelData& level = synthetic_level();
    TfragBuildWorld b;
    b.app.add_plugin<TfragLodPlugin>();
    // Counted after the plugins and before the build, so that the fog buffer is part of the number
    // to return to.
    const size_t buffers = b.w.res<StorageBuffers>().size();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    b.build(level);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // The three new buffers are the vertex records, the corner records and the LOD words.
    EXPECT_EQ(b.w.res<StorageBuffers>().size(), buffers + 3);
    b.w.run_schedule(level_schedule::LevelUnload);
    // Removals queued during the unload schedule take effect here, so the checks have to come
    // after it.
    b.w.apply_commands();
    EXPECT_FALSE(b.w.has_resource<TfragLodState>());
    EXPECT_EQ(b.w.res<StorageBuffers>().size(), buffers) << "the fog buffer stays";
    EXPECT_EQ(b.w.res<Images>().size(), 0u);
    EXPECT_EQ(b.w.res<Meshes>().size(), 0u);
    EXPECT_EQ(b.w.res<TfragMaterials>().size(), 0u);
}

}  // namespace
}  // namespace qz::engine
