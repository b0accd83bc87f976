#include "qz-game/src/game_state/save_sections.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/tests/support/save_fixtures.hpp"

namespace qz::game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;

std::vector<uint8_t> save_bytes(const StartState& s) {
    auto written = formats::write_save_file(save_file_from_records(save_level_records(s)), save_section_sizes(s));
    EXPECT_TRUE(written.ok()) << written.error();
    return written.ok() ? *written : std::vector<uint8_t>{};
}

SaveBlockCounts restored(StartState& s, const std::vector<uint8_t>& file) {
    auto counts = restore_save(s, file);
    EXPECT_TRUE(counts.ok()) << counts.error();
    return counts.ok() ? *counts : SaveBlockCounts{};
}

std::array<FixtureBlock, kProgressLevels> level_blocks(const FixtureBlock& block) {
    std::array<FixtureBlock, kProgressLevels> out;
    out.fill(block);
    return out;
}

// The sizes of the sections the codec knows.
TEST(SaveSections, KnownSizes) {
    struct Case {
        uint32_t scope, id;
        std::optional<uint32_t> size;
    };
    const Case cases[] = {
        {0, 0, 4},        {0, 4, 8},       {0, 5, 128},     {0, 6, std::nullopt}, {0, 7, 12},   {0, 8, 32},
        {0, 9, 148},      {0, 10, 37},     {0, 11, 37},     {0, 12, 12},          {0, 13, 32},  {0, 14, 20},
        {0, 15, 1936},    {0, 16, 1184},   {0, 17, 288},    {0, 18, 296},         {0, 19, 4},   {0, 20, 80},
        {0, 21, 4},       {0, 27, 4},      {0, 28, 1},      {0, 29, 1},           {0, 30, 40},  {0, 31, 4},
        {0, 32, 28},      {0, 33, 1},      {0, 34, 4},      {0, 36, 4},           {0, 37, 12},  {0, 38, std::nullopt},
        {0, 1000, 148},   {0, 1002, 148},  {0, 1003, 4},    {0, 1006, std::nullopt}, {0, 1007, std::nullopt},
        {0, 1010, 150},   {0, 1011, 4},    {0, 3001, std::nullopt},
        {1, 3001, 1},     {1, 3002, 2048}, {1, 3003, 4},    {1, 3004, 16},        {1, 3005, 256}, {1, 3006, 256},
        {1, 3007, 8},     {1, 3008, 16},   {1, 4000, 4},    {1, 4002, 4},         {1, 4003, std::nullopt},
        {1, 0, std::nullopt}, {2, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(known_section(c.scope, c.id), c.size) << c.scope << " " << c.id;
}

// Applying a section's bytes and reading them back gives the same bytes, for
// every section of the tables (the unknown ones through the kept bytes).
TEST(SaveSections, ApplyThenReadBackEverySection) {
    StartState s = state_with_tables(full_global_table(), full_level_table());
    uint8_t next = 1;
    auto check = [&](uint32_t scope, uint32_t level, const SaveSectionEntry& e) {
        std::vector<uint8_t> bytes(e.length);
        for (uint8_t& b : bytes) b = next++;
        apply_section(s, scope, level, e, bytes);
        EXPECT_EQ(section_bytes(s, scope, level, e), bytes) << scope << " " << level << " " << e.id;
    };
    for (const SaveSectionEntry& e : s.global_sections) check(kGlobalScope, 0, e);
    for (uint32_t level : {0u, 7u, 19u})
        for (const SaveSectionEntry& e : s.level_sections) check(kLevelScope, level, e);
}

// Where the bytes of a few sections land in the record.
TEST(SaveSections, FieldPlacement) {
    StartState s;
    auto apply = [&s](uint32_t scope, uint32_t level, uint32_t id, std::vector<uint8_t> bytes) {
        apply_section(s, scope, level, {0, static_cast<uint32_t>(bytes.size()), id}, bytes);
    };
    apply(0, 0, 0, {0xfe, 0xff, 0xff, 0xff});
    EXPECT_EQ(s.current_level, -2);
    // Two 16-bit values, then the 32-bit word.
    std::vector<uint8_t> g16(1184);
    g16[0] = 1, g16[2] = 2, g16[4] = 3, g16[8] = 4;
    apply(0, 0, 16, g16);
    EXPECT_EQ(s.records_16[0], (ProgressRecord{3, 1, 2}));
    EXPECT_EQ(s.records_16[1].first, 4);
    std::vector<uint8_t> g15(1936);
    g15[4] = 9, g15[16] = 7;
    apply(0, 0, 15, g15);
    EXPECT_EQ(s.interaction_records[0][1], 9);
    EXPECT_EQ(s.interaction_records[1][0], 7);
    apply(0, 0, 26, {5, 0, 0, 0});
    EXPECT_EQ(s.words_21_27[5], 5);
    apply(0, 0, 36, {6, 0, 0, 0});
    EXPECT_EQ(s.words_34_36[2], 6);
    // Visit count, best time, then the visited mask.
    apply(1, 4, 3007, {0xff, 0xff, 2, 0, 0x10, 0, 0, 0x80});
    EXPECT_EQ(s.levels[4].visit_count, -1);
    EXPECT_EQ(s.levels[4].best_time, 2);
    EXPECT_EQ(s.levels[4].visited_mask, 0x80000010u);
    apply(1, 4, 3001, {2});
    EXPECT_EQ(s.levels[4].state, 2);
    EXPECT_EQ(s.levels[3].state, 0);
    apply(1, 19, 4001, {1, 2, 0, 0});
    EXPECT_EQ(s.levels[19].words_4000[1], 0x201);
    // A known id whose table size differs is kept as unknown.
    apply(0, 0, 1, {1, 2});
    EXPECT_EQ(s.bolts, 0);
    EXPECT_EQ(s.preserved_sections.at({0, 0, 1}), (std::vector<uint8_t>{1, 2}));
    // Written back at its table size: a kept section that is shorter is
    // padded with zeros, one never seen is all zeros.
    EXPECT_EQ(section_bytes(s, 0, 0, {0, 3, 1}), (std::vector<uint8_t>{1, 2, 0}));
    EXPECT_EQ(section_bytes(s, 0, 0, {0, 3, 77}), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(SaveSections, LevelIndexPastTheRecordsStops) {
    StartState s;
    EXPECT_DEATH(section_bytes(s, kLevelScope, 20, {0, 1, 3001}), "index out of bounds: the len is 20 but the index is 20");
}

// A save written from a record restores into the same record, and saving
// again gives the same bytes.
TEST(SaveSections, RoundTripFromRecord) {
    for (uint32_t seed : {1u, 77u, 0xdeadbeefu}) {
        const StartState original = filled_state(seed);
        const std::vector<uint8_t> file = save_bytes(original);
        StartState loaded = state_with_tables(original.global_sections, original.level_sections);
        EXPECT_THAT(restored(loaded, file), Each(0u));
        EXPECT_EQ(loaded, original);
        EXPECT_EQ(save_bytes(loaded), file);
    }
}

// A file with unknown sections and non-zero fill bytes is written back byte
// for byte.
TEST(SaveSections, RoundTripFromFileKeepsUnknownSectionsAndFill) {
    const StartState tables = state_with_tables(full_global_table(), full_level_table());
    FixtureBlock global = fixture_block_of(tables.global_sections);
    for (FixtureChunk& c : global) {
        for (size_t i = 0; i < c.data.size(); ++i) c.data[i] = static_cast<uint8_t>(c.id + i);
        if (c.id == 10) c.fill = std::vector<uint8_t>{0xaa, 0, 0};  // 37 bytes: three fill bytes
        if (c.id == 28) c.fill = std::vector<uint8_t>{1, 2, 3};
    }
    std::array<FixtureBlock, kProgressLevels> levels;
    for (uint32_t level = 0; level < kProgressLevels; ++level) {
        levels[level] = fixture_block_of(tables.level_sections);
        for (FixtureChunk& c : levels[level]) {
            for (size_t i = 0; i < c.data.size(); ++i) c.data[i] = static_cast<uint8_t>(level * 31 + c.id + i);
            if (c.id == 5000) c.fill = std::vector<uint8_t>{static_cast<uint8_t>(level + 1)};
        }
    }
    const std::vector<uint8_t> file = fixture_save(tables, global, levels);
    StartState loaded = tables;
    EXPECT_THAT(restored(loaded, file), Each(0u));
    EXPECT_EQ(loaded.preserved_sections.at({0, 0, 1006}).size(), 12u);
    EXPECT_EQ(loaded.preserved_fill.at({0, 0, 28}), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(loaded.preserved_fill.at({1, 6, 5000}), (std::vector<uint8_t>{7}));
    EXPECT_EQ(save_bytes(loaded), file);
}

// The cases of one block, each against a record restored from an otherwise
// exact save.
TEST(SaveSections, BlockCases) {
    struct Case {
        const char* name;
        bool level_block;  // the case edits level 3's block, else the global one
        std::function<void(FixtureBlock&)> edit;
        uint32_t count;
        std::function<void(const StartState& before, const StartState& after)> check;
    };
    auto find = [](FixtureBlock& b, uint32_t id) -> FixtureChunk& {
        return *std::find_if(b.begin(), b.end(), [id](const FixtureChunk& c) { return c.id == id; });
    };
    const std::vector<Case> cases = {
        {"exact", true, [](FixtureBlock&) {}, 0, [](const StartState& a, const StartState& b) { EXPECT_EQ(a, b); }},
        // Shorter entry, and the size total no longer matches.
        {"level 3001 of length 0", true, [&](FixtureBlock& b) { find(b, 3001).data.clear(); }, 2,
         [](const StartState& a, const StartState& b) { EXPECT_EQ(b.levels[3].state, a.levels[3].state); }},
        // A short section replaces only its first bytes.
        {"short known section", false, [&](FixtureBlock& b) { find(b, 14).data = {9, 9}; }, 2,
         [](const StartState& a, const StartState& b) {
             EXPECT_EQ(b.planet_flags[0], 9);
             EXPECT_EQ(b.planet_flags[1], 9);
             EXPECT_EQ(b.planet_flags[2], a.planet_flags[2]);
         }},
        // Six bytes fill the eight of the entry up to its size; six bytes
        // rounded up to four take as much room as eight, so the size total
        // still matches and only the shorter entry counts.
        {"unknown 6-byte section of an 8-byte entry", false,
         [&](FixtureBlock& b) { find(b, 6).data = {1, 2, 3, 4, 5, 6}; }, 1,
         [](const StartState&, const StartState& b) {
             EXPECT_EQ(b.preserved_sections.at({0, 0, 6}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0x11, 0x11}));
         }},
        // Only the entry's size is copied.
        // The block must keep its size: a later four-byte section is left out.
        {"longer section", false,
         [&](FixtureBlock& b) {
             find(b, 1).data = {1, 0, 0, 0, 7, 7, 7, 7};
             b.erase(std::find_if(b.begin(), b.end(), [](const FixtureChunk& c) { return c.id == 1011; }));
         },
         3, [](const StartState&, const StartState& b) { EXPECT_EQ(b.bolts, 1); }},
        {"section the table does not list", false,
         [&](FixtureBlock& b) {
             b.erase(std::find_if(b.begin(), b.end(), [](const FixtureChunk& c) { return c.id == 1011; }));
             b.push_back({77, {1, 2, 3, 4}, std::nullopt});
         },
         3, [](const StartState&, const StartState& b) { EXPECT_FALSE(b.preserved_sections.contains({0, 0, 77})); }},
        {"missing section", true,
         [](FixtureBlock& b) { b.erase(b.begin()); }, 2,
         [](const StartState& a, const StartState& b) { EXPECT_EQ(b.levels[3], a.levels[3]); }},
        // The later copy wins; 4000 is missing.
        {"section twice", true,
         [&](FixtureBlock& b) {
             find(b, 4000).data = {9, 0, 0, 0};
             find(b, 4000).id = 4001;
         },
         1,
         [](const StartState& a, const StartState& b) {
             EXPECT_EQ(b.levels[3].words_4000[0], a.levels[3].words_4000[0]);
             EXPECT_EQ(b.levels[3].words_4000[1], a.levels[3].words_4000[1]);
         }},
    };
    const StartState base = filled_state(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact blocks of the base record, then the edit.
        const auto records = save_level_records(base);
        auto block_of = [](const SaveBlockRecords& r) {
            FixtureBlock out;
            for (const auto& [entry, chunk] : r) out.push_back({chunk.id, chunk.data, chunk.padding});
            return out;
        };
        FixtureBlock global = block_of(records[0]);
        std::array<FixtureBlock, kProgressLevels> levels;
        for (size_t i = 0; i < kProgressLevels; ++i) levels[i] = block_of(records[1 + i]);
        for (FixtureChunk& ch : global)
            if (ch.id == 6) ch.data = std::vector<uint8_t>(8, 0x11);
        c.edit(c.level_block ? levels[3] : global);
        for (FixtureChunk& ch : c.level_block ? levels[3] : global) ch.fill.reset();
        StartState loaded = base;
        loaded.preserved_sections[{0, 0, 6}] = std::vector<uint8_t>(8, 0x11);
        const StartState before = loaded;
        const SaveBlockCounts counts = restored(loaded, fixture_save(base, global, levels));
        EXPECT_EQ(counts[c.level_block ? 4 : 0], c.count);
        for (size_t i = 0; i < counts.size(); ++i) {
            if (i != (c.level_block ? 4u : 0u)) {
                EXPECT_EQ(counts[i], 0u) << i;
            }
        }
        c.check(before, loaded);
    }
}

TEST(SaveSections, FillBytesKeptAndDropped) {
    const StartState tables = state_with_tables(full_global_table(), full_level_table());
    FixtureBlock global = fixture_block_of(tables.global_sections);
    for (FixtureChunk& c : global)
        if (c.id == 28) c.fill = std::vector<uint8_t>{1, 0, 0};
    const auto levels = level_blocks(fixture_block_of(tables.level_sections));
    StartState s = tables;
    restored(s, fixture_save(tables, global, levels));
    const auto records = save_level_records(s);
    const auto g28 = std::find_if(records[0].begin(), records[0].end(), [](const auto& r) { return r.first.id == 28; });
    EXPECT_EQ(g28->second.padding, (std::vector<uint8_t>{1, 0, 0}));
    // Loading it again with zero fill drops the kept bytes.
    restored(s, fixture_save(tables, fixture_block_of(tables.global_sections), levels));
    EXPECT_FALSE(s.preserved_fill.contains({0, 0, 28}));
    // Kept fill of the wrong length is not used.
    s.preserved_fill[{0, 0, 10}] = {5};
    const auto again = save_level_records(s);
    const auto g10 = std::find_if(again[0].begin(), again[0].end(), [](const auto& r) { return r.first.id == 10; });
    EXPECT_EQ(g10->second.padding, (std::vector<uint8_t>{0, 0, 0}));
}

// A kept section longer than its entry is cut to the entry's size, so the
// block still matches its size word and the save loads again.
TEST(SaveSections, LongerKeptSectionIsCutToItsEntry) {
    StartState s = state_with_tables(full_global_table(), full_level_table());
    s.preserved_sections[{0, 0, 6}] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(section_bytes(s, kGlobalScope, 0, {0, 8, 6}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    const std::vector<uint8_t> file = save_bytes(s);
    StartState loaded = state_with_tables(s.global_sections, s.level_sections);
    EXPECT_THAT(restored(loaded, file), Each(0u));
    EXPECT_EQ(loaded.preserved_sections.at({0, 0, 6}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SaveSections, RestoreSaveErrors) {
    const StartState tables = state_with_tables(full_global_table(), full_level_table());
    const std::vector<uint8_t> good =
        fixture_save(tables, fixture_block_of(tables.global_sections), level_blocks(fixture_block_of(tables.level_sections)));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string message;
    };
    std::vector<uint8_t> wrong_b = good;
    wrong_b[4] ^= 4;
    std::vector<uint8_t> bad_chunk = good;
    bad_chunk[8 + 15] = 0x7f;  // the first chunk's length runs past the block
    const Case cases[] = {
        {"empty", {}, "save file: section sizes differ from the chunk tables"},
        {"seven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7),
         "save file: section sizes differ from the chunk tables"},
        {"level size word", wrong_b, "save file: section sizes differ from the chunk tables"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), "save file"},
        {"chunk past its block", bad_chunk, "chunk data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartState s = filled_state(3);
        const StartState before = s;
        auto r = restore_save(s, c.file);
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.error().message(), ::testing::HasSubstr(c.message));
        EXPECT_EQ(s, before);
    }
}

TEST(SaveSections, AbsentBlockCountsOne) {
    StartState s = state_with_tables(full_global_table(), full_level_table());
    EXPECT_EQ(restore_block(s, kLevelScope, 2, nullptr), 1u);
    formats::SaveSection empty;
    // Every entry missing, and the size total differs.
    EXPECT_EQ(restore_block(s, kLevelScope, 2, &empty), s.level_sections.size() + 1);
}

}  // namespace
}  // namespace qz::game::test
