// The particle load step on synthetic levels: the texture banks (or the line
// that says they are missing), and the emitter sources of the level's own
// class maps, with the private blocks of 224 bytes and more taken.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/particle_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::engine {
namespace {

using namespace test_support;

// One load as the tests see it: the step's result, the text it wrote to stderr, and the instance
// records read separately from the same gameplay bytes. A test compares the step's emitter sources
// with those records rather than with a second copy of the values.
struct PltLoaded {
    Res<ParticleLevelData> data;
    std::string err;
    // Empty when the instance section does not parse, so index it only after the load is known to
    // have succeeded.
    std::vector<formats::MobyInstanceRecord> instances;
};

// Takes finished bytes, so a test can patch a level after it is built; plt_load builds the bytes
// from a spec and comes through here. The core index must have a readable header, since value() is
// taken without a check.
PltLoaded plt_load_bytes(const LevelFileBytes& b, const game::RegistryMaps& maps) {
    const formats::CoreHeader header = formats::read_core_header(b.index, b.core.size()).value();
    // No such folder exists, so the load finds no rain grid file and works from the bytes alone.
    const fs::path dir = "/nonexistent";
    const LevelFiles files{dir, 1, header, b.index, b.core, b.gs_ram, b.gameplay};
    ::testing::internal::CaptureStderr();
    Res<ParticleLevelData> data = load_particle_level_data(files, maps);
    // Ends the capture begun just before the load. GoogleTest allows one stderr capture at a time,
    // so each capture must be closed before the next load starts one.
    std::string err = ::testing::internal::GetCapturedStderr();
    auto instances = formats::read_moby_instance_records(b.gameplay);
    return {std::move(data), std::move(err),
            instances.ok() ? std::move(instances).value() : std::vector<formats::MobyInstanceRecord>{}};
}

PltLoaded plt_load(const SyntheticLevelSpec& spec, const game::RegistryMaps& maps) {
    return plt_load_bytes(synthetic_level_bytes(spec), maps);
}

TEST(ParticleLevelLoad, TheBanksAndTheEmittersOfTheLevel) {
    const PltLoaded l = plt_load(particle_level_spec(), particle_emitter_maps());
    ASSERT_TRUE(l.data.ok()) << l.data.error().message();
    // Silence here also shows that a folder without a rain grid is no cause for a message.
    EXPECT_EQ(l.err, "");
    const ParticleLevelData& d = *l.data;
    EXPECT_EQ(d.level, 1u);
    ASSERT_TRUE(d.banks.has_value());
    ASSERT_EQ(d.banks->part_textures.size(), 1u);
    EXPECT_EQ(d.banks->part_textures[0].width, 2u);
    ASSERT_EQ(d.banks->fx_textures.size(), 3u);
    EXPECT_TRUE(d.banks->fx_textures[0].has_value());
    EXPECT_FALSE(d.banks->fx_textures[1].has_value()) << "an entry with negative offsets is empty";
    ASSERT_TRUE(d.banks->fx_textures[2].has_value());
    EXPECT_EQ(d.banks->fx_textures[2]->rgba.size(), 16u);
    EXPECT_EQ(d.banks->part_defs.count, 2u);

    // Instances 1 (224 bytes) and 4 (300 bytes); 2 holds 223 and 3 is of another class.
    ASSERT_EQ(d.emitter_sources.size(), 2u);
    // Indexes into the level's instance list, not positions among the emitters: a source keeps its
    // instance's own number even though others are skipped.
    const uint64_t want[] = {1, 4};
    const size_t sizes[] = {224, 300};
    const float xs[] = {2.0f, 5.0f};
    for (size_t k = 0; k < 2; ++k) {
        const ParticleEmitterSource& s = d.emitter_sources[k];
        EXPECT_EQ(s.instance, want[k]);
        EXPECT_EQ(s.pvars.size(), sizes[k]);
        // The expected byte depends on the block's size, so a swapped block shows: 5 * 7 + 224 =
        // 259 wraps to 3, and 5 * 7 + 300 = 335 wraps to 79.
        EXPECT_EQ(s.pvars[5], static_cast<uint8_t>(5 * 7 + sizes[k]));
        EXPECT_EQ(s.position, (std::array<float, 3>{xs[k], 2.0f, 2.0f}));
        EXPECT_EQ(s.rotation, (std::array<float, 3>{0.0f, 0.0f, 0.5f}));
        EXPECT_EQ(s.flag, l.instances[want[k]].u8(36));
    }
}

// Emitter instances of their own: the first instance is one, each record's
// position, three rotation angles and byte 36 differ from their neighbours,
// and the block indexes -1 and far past the list are left out.
TEST(ParticleLevelLoad, EachEmittersWordsAndBlockIndexFromItsOwnRecord) {
    // A row holds what is written into one instance record, and in taken whether the load should
    // make a source of it.
    struct PltEmitter {
        int32_t pvar;
        std::array<float, 3> position, rotation;
        uint8_t flag;
        bool taken;
    };
    // Static storage lets the edit_gameplay lambda below use the table without capturing it.
    static const PltEmitter kEmitters[] = {
        {0, {1.5f, 2.5f, 3.5f}, {0.25f, -0.75f, 1.25f}, 0x9c, true},
        {-1, {2.0f, 2.0f, 2.0f}, {0.5f, 0.5f, 0.5f}, 1, false},
        // Far past the block list, which ends with the file's bytes.
        {0x01000000, {4.0f, 2.0f, 2.0f}, {0.5f, 0.5f, 0.5f}, 3, false},
        {2, {-6.0f, 7.25f, -0.5f}, {-1.5f, 2.75f, -0.125f}, 0xff, true},
    };
    SyntheticLevelSpec spec = particle_level_spec();
    spec.edit_gameplay = [](formats::testing::GameplayWriter& g) {
        std::vector<formats::testing::MobyInstanceFields> mobys;
        for (const PltEmitter& e : kEmitters) {
            formats::testing::MobyInstanceFields m;
            m.class_id = kParticleEmitterClass;
            m.pvar_index = e.pvar;
            m.position = e.position;
            m.rotation = e.rotation;
            mobys.push_back(m);
        }
        std::vector<uint8_t> section = formats::testing::moby_instances_section(mobys);
        for (size_t i = 0; i < mobys.size(); ++i) {
            // Records of 120 bytes follow a 16-byte section header, so the flag of record 3 is at
            // 16 + 360 + 36 = 412. The flag is patched in after the section is built.
            section.at(16 + 120 * i + 36) = kEmitters[i].flag;
            // The next byte gets a value that is no row's flag, so a read one byte too far shows
            // up.
            section.at(16 + 120 * i + 37) = 0x5a;
        }
        // Only the instances are replaced. The spec's private blocks stay, which is why index 0
        // still leads to 224 bytes and index 2 to 300.
        g.set_section("moby_instances", section);
    };
    const PltLoaded l = plt_load(spec, particle_emitter_maps());
    ASSERT_TRUE(l.data.ok()) << l.data.error().message();
    const std::vector<ParticleEmitterSource>& got = l.data->emitter_sources;
    // Counts the rows expected to be taken. Sources come in instance order without gaps, so row 3
    // is matched with source 1.
    size_t n = 0;
    for (size_t i = 0; i < std::size(kEmitters); ++i) {
        const PltEmitter& e = kEmitters[i];
        if (!e.taken) continue;
        ASSERT_LT(n, got.size()) << "instance " << i;
        const ParticleEmitterSource& s = got[n++];
        EXPECT_EQ(s.instance, i);
        EXPECT_EQ(s.pvars.size(), e.pvar == 0 ? 224u : 300u) << i;
        EXPECT_EQ(s.position, e.position) << i;
        EXPECT_EQ(s.zero, 0u) << i;
        EXPECT_EQ(s.rotation, e.rotation) << i;
        EXPECT_EQ(s.flag, e.flag) << i;
    }
    // Catches sources beyond the expected ones, which the loop above would not visit.
    EXPECT_EQ(got.size(), n);
}

// The block list holds an entry for every index up to the largest an
// instance names, as far as the file's bytes reach. An emitter whose index is
// the list's length (the largest index, where the bytes end just before its
// entry) is left out without reading past the list.
TEST(ParticleLevelLoad, ABlockIndexOfTheListsLengthIsLeftOut) {
    // Stands in for the index until the list's length is known. It must occur once in the file, so
    // that the search below patches the instance's field and nothing else.
    constexpr uint32_t kPltPlaceholder = 0x00abcdef;
    SyntheticLevelSpec spec = particle_level_spec();
    spec.placed_mobys.at(2).pvar = static_cast<int32_t>(kPltPlaceholder);
    LevelFileBytes b = synthetic_level_bytes(spec);
    // Puts the word together from single bytes, low byte first, so it works at any alignment; at()
    // throws when the word runs past the end.
    auto word_at = [&](size_t at) {
        return uint32_t{b.gameplay.at(at)} | uint32_t{b.gameplay.at(at + 1)} << 8 |
               uint32_t{b.gameplay.at(at + 2)} << 16 | uint32_t{b.gameplay.at(at + 3)} << 24;
    };
    // The word at byte 84 of the gameplay file is the offset of the block list.
    const uint32_t table = word_at(84);
    ASSERT_LT(table, b.gameplay.size());
    // Counts the whole 8-byte entries between the list's start and the end of the file. With a
    // list at 1000 in a file of 1100 bytes, 100 / 8 gives 12: entries 0 to 11 exist, and index 12
    // is the first without one.
    const auto length = static_cast<uint32_t>((b.gameplay.size() - table) / 8);
    size_t places = 0;
    // Tries every byte offset, since nothing here fixes the field's alignment. The bound keeps all
    // four bytes of the last word inside the file.
    for (size_t at = 0; at + 4 <= b.gameplay.size(); ++at) {
        if (word_at(at) != kPltPlaceholder) continue;
        // Overwrites the four bytes in place, low byte first. The file keeps its size, so the
        // length worked out above still holds.
        for (size_t k = 0; k < 4; ++k) b.gameplay.at(at + k) = static_cast<uint8_t>(length >> (8 * k));
        ++places;
    }
    ASSERT_EQ(places, 1u);
    // Confirms the set-up before the load: the largest index asks for length + 1 entries, but the
    // reader stops at the length the bytes allow.
    auto blocks = formats::read_all_pvar_blocks(b.gameplay);
    ASSERT_TRUE(blocks.ok());
    ASSERT_EQ(blocks->size(), length) << "the index is the list's length";

    const PltLoaded l = plt_load_bytes(b, particle_emitter_maps());
    ASSERT_TRUE(l.data.ok()) << l.data.error().message();
    ASSERT_EQ(l.data->emitter_sources.size(), 2u);
    EXPECT_EQ(l.data->emitter_sources[0].instance, 1u);
    EXPECT_EQ(l.data->emitter_sources[1].instance, 4u);
}

// Missing banks are not an error: the result is ok with banks unset, and the emitter sources are
// the same two as with banks.
TEST(ParticleLevelLoad, WithoutBanksOneLineAndTheLoadGoesOn) {
    SyntheticLevelSpec spec = particle_level_spec();
    spec.particle_banks = false;
    const PltLoaded l = plt_load(spec, particle_emitter_maps());
    ASSERT_TRUE(l.data.ok());
    EXPECT_EQ(l.err, "particles: no textures (level has no part_defs)\n");
    EXPECT_FALSE(l.data->banks.has_value());
    EXPECT_EQ(l.data->emitter_sources.size(), 2u);
}

// A source needs both the emitter routine for its class and a block of at least 224 bytes. Here
// each class meets only one of the two, so no source is left.
TEST(ParticleLevelLoad, OnlyClassesTheLevelsMapsGiveTheEmitterRoutine) {
    game::RegistryMaps other = particle_emitter_maps();
    other.class_routines[static_cast<uint16_t>(kParticleEmitterClass)] = game::kUnportedEmitterRoutine + 0x100;
    other.class_routines[501] = game::kUnportedEmitterRoutine;
    const PltLoaded l = plt_load(particle_level_spec(), other);
    ASSERT_TRUE(l.data.ok());
    ASSERT_EQ(l.data->emitter_sources.size(), 0u) << "class 501's block holds 16 bytes; 900 has another routine";
    // With empty maps no class has a routine, so even the large blocks give no source.
    const PltLoaded none = plt_load(particle_level_spec(), game::RegistryMaps{});
    EXPECT_TRUE(none.data->emitter_sources.empty());
}

// Unlike missing banks, instances that cannot be read fail the whole step, and the message names
// what was being parsed.
TEST(ParticleLevelLoad, ABrokenInstanceSectionIsTheStepsError) {
    SyntheticLevelSpec spec = particle_level_spec();
    // Three bytes are less than the 16 that come before the first record.
    spec.edit_gameplay = [](formats::testing::GameplayWriter& g) { g.set_section("moby_instances", std::vector<uint8_t>{1, 2, 3}); };
    const PltLoaded l = plt_load(spec, particle_emitter_maps());
    ASSERT_FALSE(l.data.ok());
    EXPECT_NE(l.data.error().message().find("parsing moby instances"), std::string::npos) << l.data.error().message();
}

// A rain grid file: its width, lowest and highest height words, then the
// cells.
std::vector<uint8_t> plt_rain_grid(uint32_t width, float lowest, float highest, std::vector<uint8_t> cells) {
    // The header's three 4-byte words fill these 12 bytes and the cells start at offset 12. Width
    // and cell count are not checked against each other, so the tests can build files that must be
    // refused.
    std::vector<uint8_t> b(12, 0);
    std::memcpy(b.data(), &width, 4);
    std::memcpy(b.data() + 4, &lowest, 4);
    std::memcpy(b.data() + 8, &highest, 4);
    b.insert(b.end(), cells.begin(), cells.end());
    return b;
}

// The grid file's header and cells, and the files that hold no grid: short
// of the header, no width, a width beyond 32-bit signed, less than a row.
TEST(ParticleLevelLoad, TheRainGridFileReadsItsHeaderAndCells) {
    // Seven cells at width 3 make two full rows and one cell over.
    const std::optional<game::GroundHeightGrid> g = parse_rain_grid(plt_rain_grid(3, -2.5f, 7.0f, {0, 255, 9, 1, 2, 3, 4}));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 3u);
    EXPECT_EQ(g->lowest.to_host(), -2.5f);
    EXPECT_EQ(g->highest.to_host(), 7.0f);
    EXPECT_EQ(g->bytes, (std::vector<uint8_t>{0, 255, 9, 1, 2, 3, 4})) << "a part row is kept";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> short_header = plt_rain_grid(1, 0.0f, 1.0f, {});
    // A grid without cells is exactly the 12-byte header; dropping one byte leaves 11.
    short_header.pop_back();
    const std::vector<Case> refused = {
        {"shorter than the header", short_header},
        {"width 0", plt_rain_grid(0, 0.0f, 1.0f, {1, 2})},
        {"width beyond int32", plt_rain_grid(0x80000000u, 0.0f, 1.0f, {1, 2})},
        {"less than one row", plt_rain_grid(4, 0.0f, 1.0f, {1, 2, 3})},
        {"no cells", plt_rain_grid(1, 0.0f, 1.0f, {})},
    };
    for (const Case& c : refused) EXPECT_FALSE(parse_rain_grid(c.bytes).has_value()) << c.what;
    // 0x7FFFFFFF is the largest signed 32-bit value, so the width itself is in range and the
    // refusal comes from the single cell being less than a row.
    EXPECT_FALSE(parse_rain_grid(plt_rain_grid(0x7FFFFFFFu, 0.0f, 1.0f, {1})).has_value()) << "the widest, a part row";
    EXPECT_TRUE(parse_rain_grid(plt_rain_grid(1, 0.0f, 1.0f, {5})).has_value()) << "one cell, one row";
}

// The level folder's grid becomes the load's height grid; a folder without
// one leaves none, and one that does not read says so and leaves none.
TEST(ParticleLevelLoad, TheLevelFoldersRainGridIsTheHeightGrid) {
    const fs::path dir = fresh_dir("particle-load-rain-grid");
    const LevelFileBytes b = synthetic_level_bytes(particle_level_spec());
    const formats::CoreHeader header = formats::read_core_header(b.index, b.core.size()).value();
    const LevelFiles files{dir, 1, header, b.index, b.core, b.gs_ram, b.gameplay};
    // Runs the same load each time; only the folder's contents change between calls, so the order
    // of the blocks below matters.
    const auto load = [&] {
        ::testing::internal::CaptureStderr();
        Res<ParticleLevelData> d = load_particle_level_data(files, particle_emitter_maps());
        const std::string err = ::testing::internal::GetCapturedStderr();
        return std::make_pair(std::move(d), err);
    };
    {
        const auto [d, err] = load();
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d->height_grid, nullptr);
    }
    // Made only after the first load, which has to meet a folder without a grid. Level 1 has its
    // files under the two-digit name 01.
    fs::create_directories(dir / "levels/01");
    // Mode "wb" empties an existing file, so the second call replaces the first grid. ASSERT_NE
    // needs a function returning void, and a failure there leaves this lambda, not the test.
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen((dir / "levels/01/rain_grid.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    put(plt_rain_grid(2, 20.0f, 30.0f, {0, 255, 128, 64}));
    {
        const auto [d, err] = load();
        ASSERT_TRUE(d.ok());
        ASSERT_NE(d->height_grid, nullptr);
        EXPECT_EQ(d->height_grid->width, 2u);
        EXPECT_EQ(d->height_grid->bytes, (std::vector<uint8_t>{0, 255, 128, 64}));
        EXPECT_EQ(d->height_grid->highest.to_host(), 30.0f);
        EXPECT_EQ(err, "");
        EXPECT_EQ(d->emitter_sources.size(), 2u) << "the rest of the load as before";
    }
    // Width 0 is one of the headers parse_rain_grid refuses. The file is present but gives no
    // grid, so the load still succeeds and prints its line.
    put(plt_rain_grid(0, 20.0f, 30.0f, {0}));
    {
        const auto [d, err] = load();
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d->height_grid, nullptr);
        EXPECT_EQ(err, "particles: rain_grid.bin does not read; no height grid\n");
    }
}

}  // namespace
}  // namespace qz::engine
