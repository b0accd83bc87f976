/*
 * Checks how moby instance records and pvar blocks are read from gameplay files that the test
 * writers build in memory. The cases serialise chosen sections, parse them, and compare either the
 * values or the exact error, including the offset, length and file size of a failed range check.
 * Pvar indexes tie the sections together: an instance carries an index, the table turns it into an
 * offset and size, the data section supplies the bytes, and the fix-up and link lists then act on
 * words inside the block. The literal offsets in expected errors depend on the header layout the
 * writers produce.
 */
#include "qz-formats/src/moby/moby_instances.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Ids follow position, because the size is read before the new element goes in: {3, -1, 7} gives
// instances 0, 1 and 2. The link tests can therefore treat an instance's id and its place in the
// list as the same number.
std::vector<MobyInstanceFields> with_pvars(std::initializer_list<int32_t> pvars) {
    std::vector<MobyInstanceFields> out;
    for (int32_t p : pvars) out.push_back({.instance_id = int32_t(out.size()), .pvar_index = p});
    return out;
}

// Pvar data holding one 8-byte block per entry, each word set to the values.
std::vector<uint8_t> words(std::initializer_list<int32_t> values) {
    // Four bytes are written per value, so words({1, 2, 3}) is 12 bytes long and offsets into it
    // step by 4.
    ByteWriter s;
    for (int32_t v : values) s.i32(v);
    return s.bytes;
}

TEST(MobyInstances, ReadsRecords) {
    const MobyInstanceFields mobys[] = {
        {.slot_key = 3, .rule_flags = 0x11, .instance_id = 42, .first_value = -5, .second_value = 9, .pvar_index = 2},
        {.pvar_index = -1}};
    const auto file = gameplay_file({{"moby_instances", moby_instances_section(mobys)}});
    auto r = read_moby_instance_records(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].slot_key(), 3u);
    EXPECT_EQ((*r)[0].rule_flags(), 0x11u);
    EXPECT_EQ((*r)[0].instance_id(), 42);
    EXPECT_EQ((*r)[0].first_value(), -5);
    EXPECT_EQ((*r)[0].second_value(), 9);
    EXPECT_EQ((*r)[0].pvar_index(), 2);
    EXPECT_EQ((*r)[1].pvar_index(), -1);
    // A file without the section is a success with no records, not an error.
    EXPECT_TRUE(read_moby_instance_records(gameplay_file({}))->empty());
}

TEST(MobyInstances, Failures) {
    const MobyInstanceFields bad_size[] = {{}, {.size_word = 0x70}};
    auto negative = moby_instances_section(bad_size);
    // The section starts with its little-endian record count, so setting the top bit of byte 3
    // makes the count negative.
    negative[3] = 0x80;
    // The record that loses its last byte also has the bad size word. The range error expected
    // below therefore shows that the whole record must fit before its size word is judged.
    auto cut = gameplay_file({{"moby_instances", moby_instances_section(bad_size)}});
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError want;
    };
    // In the first case the word at 68 needs 72 bytes and the file has 71. In the last, the
    // section starts at 160, followed by a 16-byte header and one 120-byte record, so the second
    // record starts at 296.
    const Case cases[] = {
        {"71 bytes", std::vector<uint8_t>(71), FormatError::range("u32", 68, 4, 71)},
        {"size word 0x70", gameplay_file({{"moby_instances", moby_instances_section(bad_size)}}),
         FormatError::msg("moby instance 1: size 0x70, expected 0x78")},
        {"negative count", gameplay_file({{"moby_instances", negative}}),
         FormatError::msg("negative moby instance count")},
        {"cut record", cut, FormatError::range("moby instance", 160 + 16 + 120, 120, cut.size())},
    };
    for (const auto& c : cases) expect_outcome(read_moby_instance_records(c.file), c.want, c.what);
}

TEST(PvarLists, EndAtTheFirstNegativeIndex) {
    auto file = gameplay_file({{"pvar_moby_links", pvar_list_section(Pairs{{0, 4}, {3, 8}})}});
    // Cut the list so that only the terminating index word remains.
    file.resize(file.size() - 4);
    // The second argument is the position of a header word that holds the list's offset, not the
    // offset itself. The header word at 92, used below, belongs to no list in this file and gives
    // an empty result.
    auto links = read_pvar_list(file, 80);
    ASSERT_TRUE(links.ok()) << links.error().message();
    EXPECT_EQ(*links, (std::vector<PvarRef>{{0, 4}, {3, 8}}));
    EXPECT_TRUE(read_pvar_list(file, 92)->empty());
    file.resize(file.size() - 2);
    // The terminating index word began 4 bytes before the old end. With two bytes gone it begins 2
    // bytes before the new end, and a list that stops without a whole terminator is an error.
    EXPECT_EQ(read_pvar_list(file, 80).error(), FormatError::range("u32", file.size() - 2, 4, file.size()));
    // With 82 bytes the header word at 80 is itself cut. With 90 it is whole and yields 160, so
    // the failure moves to the first word of the list.
    EXPECT_EQ(read_pvar_fixup_lists(Bytes(file).first(82)).error(), FormatError::range("u32", 80, 4, 82));
    EXPECT_EQ(read_pvar_fixup_lists(Bytes(file).first(90)).error(), FormatError::range("u32", 160, 4, 90));
}

TEST(PvarBlocks, CountFollowsTheLargestIndex) {
    struct Case {
        std::initializer_list<int32_t> pvars;
        size_t blocks;
    };
    // The block count is the largest index plus one: 7 gives 8 even though indexes 0 to 2 and 4 to
    // 6 are unused. Negative indexes mean no pvar and do not count.
    const Case cases[] = {{{3, -1, 7}, 8}, {{-1, -1}, 0}, {{}, 0}, {{0}, 1}};
    for (const auto& c : cases) {
        std::vector<std::pair<int32_t, int32_t>> table;
        // Ten entries are more than any case asks for, so the table length cannot be what sets the
        // expected counts.
        for (int k = 0; k < 10; ++k) table.emplace_back(0, 4);
        const auto mobys = with_pvars(c.pvars);
        const auto file = gameplay_file({{"moby_instances", moby_instances_section(mobys)},
                                         {"pvar_table", pvar_table_section(table)},
                                         {"pvar_data", words({1, 2, 3})}});
        auto r = read_all_pvar_blocks(file);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r->size(), c.blocks);
    }
    // A link index counts too; 0x7FFFFFFF gives no blocks at all.
    const auto by_link = gameplay_file({{"pvar_table", pvar_table_section(Pairs{{0, 4}, {0, 4}, {0, 4}})},
                                        {"pvar_data", words({1})},
                                        {"pvar_moby_links", pvar_list_section(Pairs{{2, 0}})}});
    EXPECT_EQ(read_all_pvar_blocks(by_link)->size(), 3u);
    const auto huge = gameplay_file({{"pvar_table", pvar_table_section(Pairs{{0, 4}})},
                                     {"pvar_data", words({1})},
                                     {"pvar_pointer_fixups", pvar_list_section(Pairs{{0x7FFFFFFF, 0}})}});
    EXPECT_TRUE(read_all_pvar_blocks(huge)->empty());
    // An index far past the table: entries that cannot be in the file are absent.
    const auto far = gameplay_file({{"pvar_table", pvar_table_section(Pairs{{0, 4}})},
                                    {"pvar_data", words({1})},
                                    {"pvar_pointer_fixups", pvar_list_section(Pairs{{0x7FFFFFF0, 0}})}});
    auto blocks = read_all_pvar_blocks(far);
    ASSERT_TRUE(blocks.ok());
    ASSERT_FALSE(blocks->empty());
    EXPECT_TRUE((*blocks)[0].has_value());
    // The index alone would ask for about two billion blocks. The result has to stay bounded by
    // the file's size, or a single bad list entry could exhaust memory.
    EXPECT_LT(blocks->size(), far.size());
}

TEST(PvarBlocks, AbsentWithoutTableOrForBadEntries) {
    const auto mobys = with_pvars({0, 1, 2, 3});
    const auto no_table = gameplay_file({{"moby_instances", moby_instances_section(mobys)}, {"pvar_data", words({1})}});
    EXPECT_TRUE(read_all_pvar_blocks(no_table)->empty());
    // Entry 0 starts at byte 4 and so picks the second word, 20. Bad entries leave a gap at their
    // own index instead of failing the read, which keeps the later blocks at the right positions.
    const auto file = gameplay_file({{"moby_instances", moby_instances_section(mobys)},
                                     {"pvar_table", pvar_table_section(Pairs{{4, 4}, {0, -1}, {-4, 4}, {0, 0}})},
                                     {"pvar_data", words({10, 20})}});
    auto r = read_all_pvar_blocks(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ((*r)[0], words({20}));
    EXPECT_FALSE((*r)[1].has_value());  // negative size
    EXPECT_FALSE((*r)[2].has_value());  // negative offset
    ASSERT_TRUE((*r)[3].has_value());   // size 0: present and empty
    EXPECT_TRUE((*r)[3]->empty());
    // Both cuts also remove the section data, yet the errors name the header words at 84 and 88.
    // The header is thus read before any section is followed.
    EXPECT_EQ(read_all_pvar_blocks(Bytes(file).first(90)).error(), FormatError::range("u32", 88, 4, 90));
    EXPECT_EQ(read_all_pvar_blocks(Bytes(file).first(87)).error(), FormatError::range("u32", 84, 4, 87));
}

TEST(PvarBlocks, MobyLinksFollowTheSpawnedMobys) {
    // Three instances; instance 0 owns block 0 whose four words are links.
    const auto mobys = with_pvars({0, -1, -1});
    const auto file =
        gameplay_file({{"moby_instances", moby_instances_section(mobys)},
                       {"pvar_table", pvar_table_section(Pairs{{0, 16}})},
                       {"pvar_data", words({2, 1, 5, -4})},
                       {"pvar_moby_links", pvar_list_section(Pairs{{0, 0}, {0, 4}, {0, 8}, {0, 12}, {9, 0}})},
                       {"pvar_pointer_fixups", pvar_list_section(Pairs{{0, 12}})}});
    // Instance 1 is dropped, so instance 2 moves to position 1 and the link 2 becomes 1. The link
    // 1 names the dropped instance and 5 names none, so both become -1. The word -4 is already
    // negative and stays, although a pointer fix-up names it too. The link to pvar 9 has no effect
    // here.
    const uint8_t keep[] = {1, 0, 1};
    auto r = read_pvar_blocks(file, keep);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ((*r)[0], words({1, -1, -1, -4}));
    // With everything kept, 2 stays 2 and 1 stays 1.
    EXPECT_EQ((*read_all_pvar_blocks(file))[0], words({2, 1, -1, -4}));
}

TEST(PvarBlocks, FixupFailures) {
    const auto mobys = with_pvars({0});
    // The block is 8 bytes, so a 4-byte field fits at offsets 0 to 4. Offset 5 would end at 9 and
    // offset 8 starts at the end. Link and pointer lists go through the same bounds.
    auto file_with = [&](std::string_view list_section, Pairs list) {
        return gameplay_file({{"moby_instances", moby_instances_section(mobys)},
                              {"pvar_table", pvar_table_section(Pairs{{0, 8}})},
                              {"pvar_data", words({0, 0})},
                              {list_section, pvar_list_section(list)}});
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError want;
    };
    const Case cases[] = {
        {"negative link offset", file_with("pvar_moby_links", {{0, -4}}),
         FormatError::msg("pvar 0: negative fixup offset -4")},
        {"link past the block", file_with("pvar_moby_links", {{0, 5}}),
         FormatError::range("pvar fixup field", 5, 4, 8)},
        {"pointer past the block", file_with("pvar_pointer_fixups", {{0, 8}}),
         FormatError::range("pvar fixup field", 8, 4, 8)},
        {"negative pointer offset", file_with("pvar_pointer_fixups", {{0, -1}}),
         FormatError::msg("pvar 0: negative fixup offset -1")},
    };
    for (const auto& c : cases) expect_outcome(read_all_pvar_blocks(c.file), c.want, c.what);
    // Fix-ups naming an absent block are ignored.
    EXPECT_TRUE(read_all_pvar_blocks(file_with("pvar_moby_links", {{5, -4}})).ok());
}

TEST(PvarFixups, ApplyWithTheCallersMapping) {
    const auto file = gameplay_file(
        {{"pvar_moby_links", pvar_list_section(Pairs{{4, 0}, {4, 4}, {4, 8}, {4, 12}, {4, -4}, {7, 0}})}});
    std::vector<uint8_t> block = words({3, 6, -2, 1});
    block.resize(14);  // the word at 12 no longer fits: skipped
    std::vector<uint8_t> other = words({3});
    // Pvar 7 has a link but a null block, which is passed over. The link at offset -4 of pvar 4 is
    // skipped as well, where read_all_pvar_blocks would report an error.
    const PvarMoby mobys[] = {{4, &block}, {5, &other}, {7, nullptr}};
    std::vector<int32_t> asked;
    // The mapping turns 3 into 30. For 6 it has no answer, and the link becomes -1.
    auto r = apply_pvar_fixups(mobys, file, [&](int32_t v) -> std::optional<int32_t> {
        asked.push_back(v);
        if (v == 3) return 30;
        return std::nullopt;
    });
    ASSERT_TRUE(r.ok());
    auto expect = words({30, -1, -2, 1});
    expect.resize(14);
    EXPECT_EQ(block, expect);
    EXPECT_EQ(other, words({3}));                    // no link names pvar 5
    EXPECT_EQ(asked, (std::vector<int32_t>{3, 6}));  // never asked for a negative value
}

TEST(PvarBlocks, SharedDataLinksWriteTheirValues) {
    const auto mobys = with_pvars({0, 1});
    // Each link is a block index, a byte offset and the value to store there.
    auto file_with = [&](std::vector<std::array<uint32_t, 3>> links) {
        return gameplay_file({{"moby_instances", moby_instances_section(mobys)},
                              {"pvar_table", pvar_table_section(Pairs{{0, 8}, {8, 8}})},
                              {"pvar_data", words({1, 2, 3, 4})},
                              {"shared_data", shared_data_section(std::vector<uint8_t>(4), links)}});
    };
    // Link {1, 4, ...} replaces the second word of block 1 and {0, 0, 7} the first word of block
    // 0. The link to block 9 is ignored.
    auto r = read_all_pvar_blocks(file_with({{1, 4, 0xAABBCCDD}, {0, 0, 7}, {9, 0, 1}}));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ((*r)[0], words({7, 2}));
    EXPECT_EQ((*r)[1], words({3, int32_t(0xAABBCCDD)}));
    expect_outcome(read_all_pvar_blocks(file_with({{1, 6, 0}})), FormatError::range("pvar fixup field", 6, 4, 8),
                   "link past its block");
    auto broken = file_with({{0, 0, 7}});
    broken.resize(broken.size() - 1);  // the link's value no longer fits
    // The value was the file's last word, so it now starts 3 bytes before the end and only three
    // of its bytes are left.
    expect_outcome(read_all_pvar_blocks(broken), FormatError::range("u32", broken.size() - 3, 4, broken.size()),
                   "cut link");
}

}  // namespace
}  // namespace qz::formats
