// The map records read from a moved level program by the first program's
// labels, and the masked merge of two cell byte lists.
#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-game/src/menus/pause/map_page/map_records.hpp"

namespace qz::game {
namespace {

using formats::testing::BuiltProgram;

// Gives an empty vector when the 64 bytes can't be read. Callers compare the size with 64 or with
// a full record first or at the same time, so a missing label fails the test and can't match
// another empty result.
std::vector<uint8_t> map_record_bytes_at(const BuiltProgram& program, uint32_t address) {
    const auto bytes = formats::overlay_slice_at(program.loaded.overlay.sections, address, 64);
    return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>{};
}

// The sources carry the first program's addresses, and the bytes expected are found through the
// moved program's own symbols. The two sides meet only if collect_map_records translates each
// label through the match.
TEST(CollectMapRecords, ReadsEachLabelInTheMovedProgramUntilTheFirstMissingOne) {
    const BuiltProgram* ref = formats::testing::reference_program();
    const BuiltProgram* moved = formats::testing::moved_program();
    ASSERT_TRUE(ref && moved);
    const uint32_t table = ref->at("data_table"), later = ref->at("long_table");
    // Never formed by the code; formed, but its section ends 12 bytes on.
    const uint32_t unformed = ref->at("descriptor_a"), short_one = ref->at("gp_var");
    // If the table sat at the same address in both programs, a read that skipped the translation
    // would pass as well.
    ASSERT_NE(table, moved->at("data_table"));
    struct Case {
        const char* name;
        std::vector<MapRecordSource> sources;
        std::vector<const char*> read;  // the moved program's labels read, in order
        std::optional<std::string> error;
    };
    // An error ends the reading, so the labels read are always the head of the sources: in the
    // third case long_table could be read, but it comes after the missing label and gives no
    // record.
    const Case cases[] = {
        {"none", {}, {}, std::nullopt},
        {"two in order, tags kept", {{later, 9}, {table, 0xFFFF'0000'0000'0001}}, {"long_table", "data_table"},
         std::nullopt},
        {"a label no code forms ends it", {{table, 1}, {unformed, 2}, {later, 3}}, {"data_table"},
         fmt::format("label {:#x} not found", unformed)},
        {"first one missing", {{unformed, 1}, {table, 2}}, {}, fmt::format("label {:#x} not found", unformed)},
        {"64 bytes past its section", {{table, 1}, {short_one, 2}, {later, 3}}, {"data_table"},
         fmt::format("label {:#x} not found", short_one)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new match for each case, so that no case can lean on what an earlier one did with it.
        formats::CodeMatch match = formats::code_match_new(ref->loaded, moved->loaded);
        const CollectedMapRecords got = collect_map_records(match, c.sources);
        EXPECT_EQ(got.error, c.error);
        // Has to stop the test, because the loop below indexes got.records by the size of c.read.
        ASSERT_EQ(got.records.size(), c.read.size());
        for (size_t i = 0; i < c.read.size(); ++i) {
            const std::vector<uint8_t> want = map_record_bytes_at(*moved, moved->at(c.read[i]));
            ASSERT_EQ(want.size(), 64u);
            EXPECT_EQ(std::vector<uint8_t>(got.records[i].bytes.begin(), got.records[i].bytes.end()), want) << i;
            // Records and sources share the index because nothing is skipped or sorted. In the
            // second case record 0 is long_table with tag 9, though data_table was built to be
            // read second.
            EXPECT_EQ(got.records[i].tag, c.sources[i].tag) << i;
        }
    }
    // The moved table's own words open its record: it was read where it moved to.
    formats::CodeMatch match = formats::code_match_new(ref->loaded, moved->loaded);
    const std::vector<MapRecordSource> one = {{table, 0}};
    const CollectedMapRecords got = collect_map_records(match, one);
    ASSERT_EQ(got.records.size(), 1u);
    // Two little-endian words, 1 and 2.
    EXPECT_EQ(std::vector<uint8_t>(got.records[0].bytes.begin(), got.records[0].bytes.begin() + 8),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
}

// A label whose section ends exactly one record on is read: small data ends
// 12 bytes past gp_var, and 52 more bytes make it 64.
TEST(CollectMapRecords, ALabelOneRecordBeforeItsSectionsEndIsRead) {
    formats::testing::OverlayProgramLayout ref_layout = formats::testing::reference_layout();
    formats::testing::OverlayProgramLayout moved_layout = formats::testing::moved_layout();
    // 12 + 52 = 64, so the slice ends exactly at the section's end. Both layouts need the padding,
    // as the label is formed in the first program and its bytes are read in the moved one.
    ref_layout.extra_sdata = moved_layout.extra_sdata = "    .space 52\n";
    const BuiltProgram* ref = formats::testing::overlay_program("map_records_edge_ref", ref_layout);
    const BuiltProgram* moved = formats::testing::overlay_program("map_records_edge_moved", moved_layout);
    ASSERT_TRUE(ref && moved);
    formats::CodeMatch match = formats::code_match_new(ref->loaded, moved->loaded);
    const std::vector<MapRecordSource> sources = {{ref->at("gp_var"), 4}};
    const CollectedMapRecords got = collect_map_records(match, sources);
    EXPECT_EQ(got.error, std::nullopt);
    ASSERT_EQ(got.records.size(), 1u);
    MapRecord want;
    // The three words 11, 12 and 13 are the 12 bytes from gp_var on. The other 52 bytes stay 0,
    // which is what .space fills in.
    want.bytes[0] = 11;
    want.bytes[4] = 12;
    want.bytes[8] = 13;
    want.tag = 4;
    EXPECT_EQ(got.records[0], want);
    // Checks the expected bytes against the moved program directly, so a wrong idea of its data
    // shows up here and not as a fault of the collecting.
    EXPECT_EQ(map_record_bytes_at(*moved, moved->at("gp_var")), std::vector<uint8_t>(want.bytes.begin(), want.bytes.end()));
}

// A set mask bit takes the byte from the first list, a clear one from the second, lowest bit
// first. 0b1010'0101 has bits 0, 2, 5 and 7 set, so indexes 0, 2, 5 and 7 give 10, 12, 15 and 17,
// and index 1 gives 91.
TEST(MergeMapBytes, EachByteFromTheListItsMaskBitNames) {
    // The lists differ by 80 at each index, so a value tells both the list and the place it came
    // from.
    const std::vector<uint8_t> first = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    const std::vector<uint8_t> second = {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101};
    const std::vector<uint8_t> mask = {0b1010'0101, 0b0000'0110};
    struct Case {
        const char* name;
        size_t start, end;
        std::vector<uint8_t> want;
    };
    // The end is exclusive. For 3 to 7, bit 3 is clear and the first byte is 93; counting bits
    // from the range's start would use bit 0, which is set, and give 13.
    const Case cases[] = {
        {"the whole range", 0, 12, {10, 91, 12, 93, 94, 15, 96, 17, 98, 19, 20, 101}},
        {"the bit is the absolute index's, not the offset's", 3, 7, {93, 94, 15, 96}},
        {"across the mask bytes", 6, 11, {96, 17, 98, 19, 20}},
        {"empty", 5, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge_map_bytes(mask, first, second, c.start, c.end), c.want);
    }
}

TEST(MergeMapBytesDeathTest, ARangePastAListStops) {
    const std::vector<uint8_t> longer(16, 1), shorter(8, 2), none = {0, 0}, all = {0xFF, 0xFF};
    // The zero mask picks the second list throughout, and that one has 8 bytes: indexes 4 to 7
    // exist, 8 does not. The next line turns this round, with the first list picked and too short.
    EXPECT_DEATH((void)merge_map_bytes(none, longer, shorter, 4, 12), "index out of bounds");
    EXPECT_DEATH((void)merge_map_bytes(all, shorter, longer, 0, 12), "index out of bounds");
    // Both lists are long enough here; index 8 needs a second mask byte, and there is only one.
    EXPECT_DEATH((void)merge_map_bytes(std::vector<uint8_t>{0xFF}, longer, longer, 0, 9), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
