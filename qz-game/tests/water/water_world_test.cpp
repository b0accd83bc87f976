// The water world of a level, built from a program linked in two layouts:
// every module found again by its code, every table read at its translated
// address; the messages of a table the match cannot place; the sea records
// that read and the lines of those that do not; and what is left when the
// reference programs are not at hand.
#include "qz-game/src/water/world/water_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"

namespace qz::game {
namespace {

using formats::testing::BuiltProgram;
using formats::testing::OverlayProgramLayout;

// The word of the fixture's water data at a reference address.
uint32_t fixture_value(uint32_t reference_address) {
    const auto& words = formats::testing::water_fixture_words();
    const auto it = words.find(reference_address);
    return it != words.end() ? it->second : formats::testing::water_fixture_word(reference_address);
}

formats::BodyHeader fixture_header(uint32_t at) {
    formats::BodyHeader h;
    h.floats_0 = {Ps2Float{fixture_value(at)}, Ps2Float{fixture_value(at + 4)}};
    h.float_8 = Ps2Float{fixture_value(at + 8)};
    h.words_12 = {fixture_value(at + 12), fixture_value(at + 16)};
    h.word_20 = fixture_value(at + 20);
    h.word_24 = fixture_value(at + 24);
    const uint32_t w28 = fixture_value(at + 28);
    h.byte_28 = static_cast<uint8_t>(w28), h.byte_29 = static_cast<uint8_t>(w28 >> 8);
    h.half_30 = static_cast<uint16_t>(w28 >> 16);
    h.word_68 = fixture_value(at + 68);
    return h;
}

std::vector<uint8_t> light_section(float x, float y) {
    formats::testing::ByteBuilder b;
    b.add_u32(1);
    for (int i = 0; i < 3; ++i) b.add_u32(0);
    for (int i = 0; i < 16; ++i) b.add_u32(std::bit_cast<uint32_t>(i == 4 ? x : i == 5 ? y : 0.0f));
    return b.bytes();
}

std::vector<uint8_t> cuboid_section(uint32_t count) {
    formats::testing::ByteBuilder b;
    b.add_u32(count);
    for (int i = 0; i < 3; ++i) b.add_u32(0);
    for (uint32_t r = 0; r < count && r < 4; ++r)
        for (uint32_t k = 0; k < 32; ++k) b.add_u32(r * 100 + k);
    return b.bytes();
}

// Two cuboids, a light, another moby and the ripple-zone moby (class 751)
// whose private variables (when it has them) hold the zones' cuboids.
std::vector<uint8_t> gameplay(bool zone_block = true, uint32_t cuboids = 2) {
    formats::testing::GameplayWriter w;
    w.set_section("directional_lights", light_section(0.6f, -0.8f));
    w.set_section("cuboids", cuboid_section(cuboids));
    std::vector<formats::testing::MobyInstanceFields> mobys(2);
    mobys[0].class_id = 5;
    mobys[0].pvar_index = 1;
    mobys[1].class_id = 751;
    mobys[1].pvar_index = zone_block ? 0 : -1;
    w.set_section("moby_instances", formats::testing::moby_instances_section(mobys));
    formats::testing::ByteBuilder block;
    for (int32_t v : {3, -1, 0, 1, 2, 4, 5, 99}) block.add_u32(static_cast<uint32_t>(v));
    const std::vector<std::vector<uint8_t>> blocks = {block.bytes(), std::vector<uint8_t>(8, 0)};
    formats::testing::set_pvar_sections(w, blocks);
    return w.bytes();
}

const BuiltProgram* reference() {
    return formats::testing::overlay_program("water_reference", formats::testing::water_reference_layout());
}
const BuiltProgram* moved(const std::string& name = "water_moved", std::vector<uint32_t> changed = {}) {
    OverlayProgramLayout l = formats::testing::water_moved_layout();
    l.water.changed_pieces = std::move(changed);
    return formats::testing::overlay_program(name, l);
}

// Every level's reference program is the reference build, but for the
// levels left out.
ReferenceProvider provider(const BuiltProgram& ref, std::vector<uint32_t> missing = {}) {
    auto shared = std::make_shared<const formats::LoadedOverlay>(ref.loaded);
    return [shared, missing](uint32_t level) -> std::shared_ptr<const formats::LoadedOverlay> {
        if (std::find(missing.begin(), missing.end(), level) != missing.end()) return nullptr;
        return shared;
    };
}

struct Built {
    formats::FResult<WaterWorld> world;
    std::vector<std::string> lines;
};

Built build(const BuiltProgram& loaded, const ReferenceProvider& p, const std::vector<uint8_t>& file) {
    Built b{formats::FormatError::msg("not built"), {}};
    b.world = water_world_build(loaded.program.overlay, loaded.loaded, p, file, [&](const std::string& line) {
        b.lines.push_back(line);
    });
    return b;
}

TEST(WaterWorldBuild, ReadsEveryModuleOfTheMovedBuildAtItsTranslatedAddress) {
    const BuiltProgram* ref = reference();
    const BuiltProgram* loaded = moved();
    ASSERT_TRUE(ref && loaded);
    const Built b = build(*loaded, provider(*ref), gameplay());
    ASSERT_TRUE(b.world.ok()) << b.world.error().message();
    const WaterWorld& w = *b.world;

    EXPECT_EQ(w.cuboids.size(), 2u);
    EXPECT_EQ(w.light_direction[0], Ps2Float::from_host(0.6f));
    EXPECT_EQ(w.light_direction[1], Ps2Float::from_host(-0.8f));
    EXPECT_EQ(w.look.colour_a, (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(w.look.colour_b, (std::array<uint8_t, 3>{50, 60, 70}));
    EXPECT_EQ(w.look.values[3], Ps2Float::from_host(4.0f));

    ASSERT_TRUE(w.ripple_params);
    EXPECT_EQ(w.ripple_params->params[7], Ps2Float::from_host(0.001f));
    EXPECT_EQ(w.ripple_params->pairs[3][1], Ps2Float::from_host(1.5f).bits);
    EXPECT_EQ(w.ripple_params->order[25], 5);

    // The ripple zones: 21 bodies, 7 zones, and the zone cuboids of the
    // class-751 moby's private variables.
    ASSERT_TRUE(w.ripple_zone_data);
    ASSERT_EQ(w.ripple_zone_data->bodies.size(), 21u);
    const formats::BodyHeader h = fixture_header(0x1E34C0 + 4496 * 20);
    EXPECT_EQ(water_body_source_of(w.ripple_zone_data->bodies[20]), water_body_source_of(h));
    ASSERT_EQ(w.ripple_zone_data->managers.size(), 7u);
    EXPECT_EQ(w.ripple_zone_data->managers[6][2], fixture_value(0x1FA628 + 24));
    EXPECT_EQ(w.zone_cuboids, (std::vector<int32_t>{3, -1, 0, 1, 2, 4, 5}));

    // Each kind in row order; those with sources, with their classes.
    ASSERT_EQ(w.manager_data.size(), 7u);
    for (uint64_t k = 0; k < 7; ++k) EXPECT_EQ(w.manager_data[k].kind_index, k);
    EXPECT_EQ(w.water_class_ids, (std::vector<uint32_t>{751, 831, 902, 941, 1158, 19, 1263, 1393}));
    const auto& kinds = water_manager_kinds();
    for (uint64_t k = 0; k < 7; ++k) {
        const WaterManagerKind& row = kinds[k];
        const WaterManagerData& d = w.manager_data[k];
        ASSERT_EQ(d.sources.size(), row.has_sources ? row.source_count : 0u) << k;
        for (uint64_t i = 0; i < d.sources.size(); ++i)
            ASSERT_EQ(d.sources[i], water_body_source_of(fixture_header(row.source_table + 4496 * static_cast<uint32_t>(i))))
                << k << " source " << i;
        ASSERT_EQ(d.masks.size(), row.has_masks ? row.source_count : 0u) << k;
        for (uint64_t i = 0; i < d.masks.size(); ++i) {
            const uint32_t at = row.mask_table + 2 * static_cast<uint32_t>(i);
            const uint32_t word = fixture_value(at & ~3u);
            ASSERT_EQ(d.masks[i], static_cast<uint16_t>(at % 4 == 0 ? word : word >> 16)) << k << " mask " << i;
        }
    }
    // The console variables by reference address; one the code never forms is left out.
    const WaterManagerData& flood = w.manager_data[1];
    EXPECT_EQ(flood.words.size(), 24u + 8u);
    EXPECT_EQ(flood.words.at(0x20b3f8 + 20), fixture_value(0x20b3f8 + 20));
    EXPECT_EQ(flood.words.at(0x161d30), fixture_value(0x161d30));
    EXPECT_FALSE(flood.words.contains(0x161d34));
    EXPECT_EQ(w.manager_data[6].words, (std::map<uint32_t, uint32_t>{{0x161ef0, 3}, {0x161ef4, 0}}));
    EXPECT_TRUE(w.manager_data[2].words.empty());

    // The sea records that read, and a line for each kind that does not.
    std::vector<uint64_t> rows;
    for (const SeaRecord& r : w.sea_records) rows.push_back(r.kind_index);
    EXPECT_EQ(rows, (std::vector<uint64_t>{1, 6, 7, 14, 17}));
    const auto& sea = sea_kinds();
    for (uint64_t row = 0; row < sea.size(); ++row) {
        const bool built = std::find(rows.begin(), rows.end(), row) != rows.end();
        const std::string prefix = fmt::format("sea: {}: ", sea[row].name);
        const auto said = std::count_if(b.lines.begin(), b.lines.end(),
                                        [&](const std::string& l) { return l.starts_with(prefix); });
        EXPECT_EQ(said, row == 1 ? 1 : built ? 0 : 1) << row << ": " << fmt::format("{}", fmt::join(b.lines, "\n"));
    }
    EXPECT_EQ(b.lines.size(), 23u);
    const auto has = [&](const std::string& line) {
        return std::find(b.lines.begin(), b.lines.end(), line) != b.lines.end();
    };
    EXPECT_TRUE(has("sea: 994 liquid: state record 0x1dc1a0 not found"));
    EXPECT_TRUE(has("sea: 879 sea: the lava meshes: label 0x16eaa0 not found"));
    EXPECT_TRUE(has("sea: 1848 env overlay: label 0x208150 not found"));

    // The grid keeps its record and the module tables without the lava.
    const SeaGrid& grid = std::get<SeaGrid>(w.sea_records[0].payload);
    EXPECT_EQ(w.sea_records[0].kind, 0u);
    EXPECT_EQ(grid.state.float_8, Ps2Float::from_host(3.5f));
    EXPECT_EQ(grid.state.blocks.size(), 1u);
    EXPECT_TRUE(grid.lava.empty());
    for (size_t j = 0; j < 124; ++j) ASSERT_EQ(grid.tables.strip_order[j], j % 64) << j;
    // The ocean: four rates, then two scales.
    const SeaOcean& ocean = std::get<SeaOcean>(w.sea_records[1].payload);
    EXPECT_EQ(ocean.words, (std::array<uint32_t, 6>{fixture_value(0x1d9af0), fixture_value(0x1d9af4),
                                                      fixture_value(0x1d9af8), fixture_value(0x1d9afc),
                                                      fixture_value(0x161df8), fixture_value(0x161dfc)}));
    // The Rerer liquid: two strip sets read through their four tables each,
    // every colour given the set's own red, green and blue and half its
    // alpha; the low byte of a word, then six floats in order.
    const SeaRererLiquid& rerer = std::get<SeaRererLiquid>(w.sea_records[2].payload);
    ASSERT_EQ(rerer.set_a.size(), 10u);
    ASSERT_EQ(rerer.set_b.size(), 5u);
    for (int set = 0; set < 2; ++set) {
        const auto& strips = set == 0 ? rerer.set_a : rerer.set_b;
        const uint32_t green = set == 0 ? 153 : 127;
        for (uint32_t h = 0; h < strips.size(); ++h) {
            SCOPED_TRACE(fmt::format("set {} strip {}", set, h));
            const formats::LiquidStrip& st = strips[h];
            const uint32_t n = h % 3 + 1;
            ASSERT_EQ(st.pairs.size(), n);
            ASSERT_EQ(st.positions.size(), n);
            ASSERT_EQ(st.colours.size(), n);
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_EQ(st.pairs[i], (std::array<uint32_t, 2>{0x100 * h + i, 0x200 * h + i}));
                EXPECT_EQ(st.positions[i][2], std::bit_cast<uint32_t>(static_cast<float>(10 * h + 3 * i + 2)));
                const uint32_t alpha = (0x11u + 0x10u * h + 0x40u * i) & 0xFFu;
                EXPECT_EQ(st.colours[i], 25u | green << 8 | 102u << 16 | (alpha / 2) << 24);
            }
        }
    }
    EXPECT_EQ(rerer.byte, 0x77);
    const float rerer_values[6] = {0.6f, -0.4f, 0.2f, 0.3f, -0.5f, 0.9f};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(rerer.values[i], Ps2Float::from_host(rerer_values[i])) << i;
    // Glass with bounds: the box centre and the farthest point, a strip
    // without points at the centre 0; glass without bounds has none. The
    // box starts from the bounds -1024 (largest) and 1024 (smallest): a strip
    // beyond them keeps that bound as one side of its box.
    const StripMesh& glass = std::get<StripMesh>(w.sea_records[3].payload);
    ASSERT_EQ(glass.strips.size(), 3u);
    EXPECT_TRUE(glass.strips[0].has_bounds);
    EXPECT_EQ(glass.strips[0].centre,
              (std::array<float, 3>{(-1024 - 1499) * 0.5f, (1502 + 1024) * 0.5f, (-1024 - 1497) * 0.5f}));
    EXPECT_EQ(glass.strips[0].radius, std::sqrt(237.5f * 237.5f + 239.0f * 239.0f + 236.5f * 236.5f));
    EXPECT_TRUE(glass.strips[1].has_bounds);
    EXPECT_EQ(glass.strips[1].radius, 0.0f);
    EXPECT_EQ(glass.strips[2].centre,
              (std::array<float, 3>{(1502 + 1024) * 0.5f, (-1024 - 1500) * 0.5f, (1502 + 1024) * 0.5f}));
    EXPECT_EQ(glass.strips[2].radius, std::sqrt(239.0f * 239.0f + 236.0f * 236.0f + 239.0f * 239.0f));
    ASSERT_EQ(glass.layers.size(), 1u);
    EXPECT_EQ(glass.layers[0], (SeaLayer{3, Ps2Float::from_host(2.0f), ps2::kZero, 0, 41, 0, 64}));
    EXPECT_EQ(glass.texture_scale, Ps2Float::from_host(512.0f));
    const StripMesh& plain = std::get<StripMesh>(w.sea_records[4].payload);
    ASSERT_EQ(plain.strips.size(), 3u);
    for (const SeaStrip& s : plain.strips) EXPECT_FALSE(s.has_bounds);

    // The renderer's surfaces are the ripple zones' even with manager sources.
    const auto surfaces = water_world_surfaces(w);
    ASSERT_EQ(surfaces.size(), 21u);
    EXPECT_EQ(surfaces[20], water_body_source_of(h));
    WaterWorld without_zones = w;
    without_zones.ripple_zone_data.reset();
    EXPECT_EQ(water_world_surfaces(without_zones), w.manager_data[1].sources);
}

TEST(WaterWorldBuild, ATableTheMatchCannotPlaceEndsTheBuild) {
    const BuiltProgram* ref = reference();
    ASSERT_TRUE(ref);
    struct Case {
        const char* name;
        uint32_t piece;
        const char* message;
    };
    const Case cases[] = {
        {"water_moved_no_sources", formats::testing::kRisingSourcesPiece, "water port 5: patch table 0x1cbf40 not found"},
        {"water_moved_no_masks", formats::testing::kSwingingMasksPiece, "water port 6: masks 0x1f1e20 not found"},
    };
    for (const Case& c : cases) {
        const BuiltProgram* loaded = moved(c.name, {c.piece});
        ASSERT_TRUE(loaded);
        const Built b = build(*loaded, provider(*ref), gameplay());
        ASSERT_FALSE(b.world.ok()) << c.name;
        EXPECT_EQ(b.world.error().message(), c.message);
    }
    // A damaged gameplay file ends it with the reader's error.
    const Built b = build(*moved(), provider(*ref), gameplay(true, 70000));
    ASSERT_FALSE(b.world.ok());
    EXPECT_EQ(b.world.error().message(), "implausible cuboid count");
}

// A build whose ripple-zone routine takes another shape: the ripple tables
// are read, the zones (which need both descriptors) are not.
TEST(WaterWorldBuild, ZonesNeedTheirOwnRoutineBesideTheRippleTables) {
    const BuiltProgram* ref = reference();
    const BuiltProgram* loaded = moved("water_moved_no_zone_routine", {0x2FD0E8});
    ASSERT_TRUE(ref && loaded);
    const Built b = build(*loaded, provider(*ref), gameplay());
    ASSERT_TRUE(b.world.ok()) << b.world.error().message();
    EXPECT_TRUE(b.world->ripple_params);
    EXPECT_FALSE(b.world->ripple_zone_data);
}

TEST(WaterWorldBuild, LeavesOutWhatTheReferenceProgramsDoNotGive) {
    const BuiltProgram* ref = reference();
    const BuiltProgram* loaded = moved();
    ASSERT_TRUE(ref && loaded);

    // Without level 5: no liquid grid tables, no flood water or water plane.
    Built b = build(*loaded, provider(*ref, {5}), gameplay());
    ASSERT_TRUE(b.world.ok()) << b.world.error().message();
    std::vector<uint64_t> kinds;
    for (const auto& d : b.world->manager_data) kinds.push_back(d.kind_index);
    EXPECT_EQ(kinds, (std::vector<uint64_t>{0, 3, 4, 5, 6}));
    for (const char* name : {"994 liquid", "460 / 317 liquid", "1018 sea", "327 liquid", "1260 liquid",
                             "854 Vazera liquids"}) {
        const std::string line = fmt::format("sea: {}: the liquid grid module's tables are not on this level", name);
        EXPECT_EQ(std::count(b.lines.begin(), b.lines.end(), line), 1) << line;
    }
    for (const std::string& l : b.lines) EXPECT_FALSE(l.starts_with("sea: 879 sea")) << l;
    for (const SeaRecord& r : b.world->sea_records) EXPECT_NE(r.kind, 0u);

    // A ripple-zone moby without private variables leaves the zones without cuboids.
    b = build(*loaded, provider(*ref), gameplay(false));
    ASSERT_TRUE(b.world.ok());
    EXPECT_TRUE(b.world->ripple_zone_data);
    EXPECT_TRUE(b.world->zone_cuboids.empty());

    // No reference program at all: the gameplay parts and the default look only.
    b = build(*loaded, [](uint32_t) { return nullptr; }, gameplay());
    ASSERT_TRUE(b.world.ok());
    EXPECT_EQ(b.world->cuboids.size(), 2u);
    EXPECT_TRUE(b.world->manager_data.empty());
    EXPECT_TRUE(b.world->sea_records.empty());
    EXPECT_TRUE(b.world->water_class_ids.empty());
    EXPECT_FALSE(b.world->ripple_params);
    EXPECT_EQ(b.world->look, formats::WaterLook{});
    EXPECT_TRUE(b.lines.empty());
    EXPECT_TRUE(water_world_surfaces(*b.world).empty());

    // The reference build itself: the same world through the identical match,
    // where every address translates to itself, also those no code forms.
    const Built same = build(*ref, provider(*ref), gameplay());
    ASSERT_TRUE(same.world.ok()) << same.world.error().message();
    const Built other = build(*loaded, provider(*ref), gameplay());
    ASSERT_TRUE(other.world.ok());
    ASSERT_EQ(same.world->manager_data.size(), other.world->manager_data.size());
    for (size_t k = 0; k < same.world->manager_data.size(); ++k) {
        EXPECT_EQ(same.world->manager_data[k].sources, other.world->manager_data[k].sources) << k;
        EXPECT_EQ(same.world->manager_data[k].masks, other.world->manager_data[k].masks) << k;
        std::map<uint32_t, uint32_t> words = other.world->manager_data[k].words;
        if (k == 1) words[0x161d34] = fixture_value(0x161d34);
        EXPECT_EQ(same.world->manager_data[k].words, words) << k;
    }
    EXPECT_EQ(same.world->water_class_ids, other.world->water_class_ids);
    for (const std::string& l : same.lines) {
        EXPECT_EQ(l.find("not found"), std::string::npos) << l;
    }
}

// The env overlay's colour table is formed by no code, so only the identical
// match of a build against itself places it: five pointer-mesh strips with
// their points, extra words and colours as stored, drawn in one shaded layer.
TEST(SeaRecordsBuild, TheEnvOverlayOfABuildMatchedAgainstItself) {
    const BuiltProgram* ref = reference();
    ASSERT_TRUE(ref);
    const Built b = build(*ref, provider(*ref), gameplay());
    ASSERT_TRUE(b.world.ok()) << b.world.error().message();
    const auto env = std::find_if(b.world->sea_records.begin(), b.world->sea_records.end(),
                                  [](const SeaRecord& r) { return r.kind_index == 11; });
    ASSERT_NE(env, b.world->sea_records.end()) << fmt::format("{}", fmt::join(b.lines, "\n"));
    EXPECT_EQ(env->kind, 4u);
    const StripMesh& m = std::get<StripMesh>(env->payload);
    EXPECT_EQ(m.shading, 2u);
    EXPECT_EQ(m.texture_scale, Ps2Float::from_host(256.0f));
    ASSERT_EQ(m.layers.size(), 1u);
    EXPECT_EQ(m.layers[0], (SeaLayer{6, Ps2Float::from_host(2.0f), ps2::kZero, 0, 40, 0, 32}));
    ASSERT_EQ(m.strips.size(), 5u);
    for (uint32_t h = 0; h < 5; ++h) {
        SCOPED_TRACE(h);
        const formats::LiquidMesh& mesh = m.strips[h].mesh;
        EXPECT_FALSE(m.strips[h].has_bounds);
        ASSERT_EQ(mesh.strips.size(), 1u);
        ASSERT_EQ(mesh.extra.size(), 1u);
        const formats::LiquidStrip& st = mesh.strips[0];
        ASSERT_EQ(st.positions.size(), h + 1);
        ASSERT_EQ(mesh.extra[0].size(), h + 1);
        for (uint32_t i = 0; i <= h; ++i) {
            for (uint32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(st.positions[i][k], std::bit_cast<uint32_t>(static_cast<float>(100 * h + 10 * i + k)));
                EXPECT_EQ(mesh.extra[0][i][k], 0x1000 * h + 0x10 * i + k);
            }
            EXPECT_EQ(st.colours[i], 0x80402010u + h + 0x100 * i);
            EXPECT_EQ(st.pairs[i], (std::array<uint32_t, 2>{0, 0}));
        }
    }
}

// The ocean's six words lie in the program; an image that ends before one of
// them leaves the ocean out with the reader's line, the first word missing
// named (the two scales are read before the four rates).
TEST(SeaRecordsBuild, AnOceanWhoseWordsAreNotInTheImageIsReported) {
    const BuiltProgram* ref = reference();
    ASSERT_TRUE(ref);
    struct Case {
        uint32_t ends_at;  // 0: the whole image
        const char* line;
    };
    const Case cases[] = {
        {0, nullptr},
        {0x161dfc, "sea: 1111 ocean: EE address 0x161dfc (+0x4) is not in the overlay"},
        {0x1d9af0, "sea: 1111 ocean: EE address 0x1d9af0 (+0x4) is not in the overlay"},
        {0x1d9afc, "sea: 1111 ocean: EE address 0x1d9afc (+0x4) is not in the overlay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{:#x}", c.ends_at));
        auto image = formats::parse_overlay_image(ref->program.overlay);
        ASSERT_TRUE(image.ok()) << image.error().message();
        if (c.ends_at != 0) {
            bool cut = false;
            for (formats::EeSection& section : image->sections) {
                if (c.ends_at >= section.base && c.ends_at - section.base < section.size) {
                    section.size = c.ends_at - section.base;
                    cut = true;
                }
            }
            ASSERT_TRUE(cut);
        }
        formats::CodeMatch match = formats::code_match_new(ref->loaded, ref->loaded);
        std::vector<std::string> lines;
        const auto records = sea_records_build(
            *image, ref->loaded, [&](uint32_t) { return &match; },
            [&](const std::string& line) { lines.push_back(line); });
        const auto ocean = std::find_if(records.begin(), records.end(),
                                        [](const SeaRecord& r) { return r.kind_index == 6; });
        const auto said = std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.starts_with("sea: 1111 ocean: "); });
        if (c.line == nullptr) {
            ASSERT_NE(ocean, records.end());
            EXPECT_EQ(std::get<SeaOcean>(ocean->payload).words[0], fixture_value(0x1d9af0));
            EXPECT_EQ(said, 0);
        } else {
            EXPECT_EQ(ocean, records.end());
            EXPECT_EQ(said, 1);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1)
                << fmt::format("{}", fmt::join(lines, "\n"));
        }
    }
}

TEST(WaterManagerKinds, TheTableOfKinds) {
    const auto& k = water_manager_kinds();
    ASSERT_EQ(k.size(), 7u);
    struct Row {
        std::string_view name;
        uint32_t level, routine;
        uint64_t sources, stride;
        bool masks;
    };
    const Row rows[] = {{"751 ripple zones", 1, 0x2fd0e8, 0, 4, false}, {"831 flood water", 5, 0x30ca80, 48, 2, true},
                        {"982 water plane", 5, 0x318a68, 0, 2, false},  {"902 pools", 7, 0x30c508, 36, 2, true},
                        {"1158 tide", 11, 0x30e088, 20, 2, false},       {"19 rising water", 12, 0x2bf140, 17, 2, false},
                        {"1263 swinging water", 13, 0x309e88, 22, 2, true}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(k[i].name, rows[i].name);
        EXPECT_EQ(k[i].level, rows[i].level);
        EXPECT_EQ(k[i].routine, rows[i].routine);
        EXPECT_EQ(k[i].source_count, rows[i].sources);
        EXPECT_EQ(k[i].mask_stride, rows[i].stride);
        EXPECT_EQ(k[i].has_masks, rows[i].masks);
    }
    // The pools' twenty classes, in order.
    const uint32_t pools[] = {902, 941, 943, 944, 948, 949, 950, 951, 952, 953,
                              954, 955, 958, 961, 962, 967, 968, 969, 970, 971};
    ASSERT_EQ(k[3].classes.size(), std::size(pools));
    for (size_t i = 0; i < std::size(pools); ++i) EXPECT_EQ(k[3].classes[i], pools[i]) << i;
    EXPECT_EQ(k[1].words.size(), 13u);
    ASSERT_EQ(sea_kinds().size(), 27u);
    EXPECT_EQ(sea_kinds()[26].name, "1918 fleet glass");
}

}  // namespace
}  // namespace qz::game
