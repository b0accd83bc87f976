/*
 * Tests what is read from the boot executable, the level overlay and SYSTEM.CNF: the memory-card
 * folder name, the two chunk tables and the item tables. The item definitions have no fixed
 * address. The vendor item table is first located by its bytes in the overlay, then the code is
 * scanned for a GiveItem instruction pattern that refers to it, and the definition address is put
 * together from that pattern. Most fixtures are synthetic, with one bad byte, gap or section at a
 * time; the last test assembles and links real MIPS code and compares the address found with the
 * linker's symbol.
 */
#include "qz_build_paths.hpp"
#include "qz-formats/src/level/boot_tables.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// The text before the boot name is 16 bytes long, so an 11-character name fills bytes 16 to 26.
// The byte positions used in the refusal tests depend on this.
std::vector<uint8_t> system_cnf(std::string_view boot) {
    return bytes_of_text(std::string("BOOT2 = cdrom0:\\") + std::string(boot) + ";1\r\nVER = 1.00\r\n");
}

TEST(MemcardFolderName, FromTheBootName) {
    struct Case {
        const char* boot;
        const char* name;
    };
    // The first four characters are kept, the separator at byte 20 becomes '-', and the one at
    // byte 24 is dropped: "SLUS_2_0.9-" gives "SLUS", "-", "2_0" and "9-". The SCES name gets the
    // prefix "BE" where the other two get "BA".
    const Case ok[] = {{"SCUS_010.01", "/BASCUS-01001BRANNIK"},
                       {"SCES_123.45", "/BESCES-12345BRANNIK"},
                       {"SLUS_2_0.9-", "/BASLUS-2_09-BRANNIK"}};
    for (const auto& c : ok) {
        auto r = memcard_folder_name(system_cnf(c.boot));
        ASSERT_TRUE(r.ok()) << c.boot << ": " << r.error().message();
        EXPECT_EQ(*r, c.name);
        EXPECT_EQ(r->size(), 20u);
    }
    EXPECT_EQ(kDefaultMemcardFolderName, "/BASCUS-01001BRANNIK");
}

TEST(MemcardFolderName, RefusesWhatCannotBeAFolderName) {
    auto cnf = system_cnf("SCUS_010.01");
    struct Case {
        const char* what;
        size_t at;
        uint8_t byte;
        const char* message;
    };
    const char* outside = "SYSTEM.CNF: boot name with characters outside A-Z, 0-9, '_', '.', '-'";
    // Each position lies in a part of the name that is copied into the folder name. A null message
    // marks a byte that must be accepted.
    const Case cases[] = {
        {"slash", 21, '/', outside},   {"backslash", 16, '\\', outside}, {"dot dot", 22, '.', nullptr},
        {"lower case", 17, 'c', outside}, {"NUL", 26, 0, outside},         {"colon", 25, ':', outside},
        {"high byte", 19, 0xC3, "SYSTEM.CNF: non-ASCII boot name"},
    };
    for (const auto& c : cases) {
        auto bad = cnf;
        bad[c.at] = c.byte;
        auto r = memcard_folder_name(bad);
        if (!c.message) {
            EXPECT_TRUE(r.ok()) << c.what;  // a '.' is allowed; the name never starts a path part with it
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), FormatError::msg(c.message)) << c.what;
    }
    // Bytes 20 and 24 are not part of the name and are not checked.
    auto sep = cnf;
    sep[20] = '/';
    sep[24] = 0xFF;
    EXPECT_TRUE(memcard_folder_name(sep).ok());
    // The name ends at byte 26, so 27 bytes (0x1b) are needed and the rest of the file is not.
    EXPECT_EQ(memcard_folder_name(Bytes(cnf).first(26)).error(), FormatError::range("SYSTEM.CNF", 0, 0x1b, 26));
    EXPECT_TRUE(memcard_folder_name(Bytes(cnf).first(27)).ok());
}

// A boot executable whose one segment at 0x1A0000 holds both chunk tables.
std::vector<uint8_t> boot_with_tables(std::span<const ChunkTableEntry> global, std::span<const ChunkTableEntry> level,
                                      bool terminate = true) {
    ByteWriter seg;
    auto table = [&](uint32_t address, std::span<const ChunkTableEntry> entries) {
        // The tables go to their real distance from the segment start, 0x4C0 for the global one
        // and 0x7C0 for the level one. The 0x300 bytes between them hold 48 entries, terminator
        // included; a longer global table would run into the level table, so the long tables below
        // are level tables.
        size_t at = address - 0x1A0000;
        for (const auto& e : entries) {
            seg.put_u32(at, e.address);
            seg.put_u32(at + 4, e.length);
            seg.put_u32(at + 8, e.id);
            // An entry takes 16 bytes but sets three words; the padding supplies the fourth.
            seg.pad_to(at + 16);
            at += 16;
        }
        if (terminate) seg.pad_to(at + 16);  // a zero first word ends the table
    };
    table(kGlobalChunkTableAddress, global);
    table(kLevelChunkTableAddress, level);
    const ElfSegment segs[] = {{1, 0x1A0000, seg.bytes}};
    return mips_elf(segs);
}

TEST(ChunkTables, ReadsBothTables) {
    const ChunkTableEntry global[] = {{0x200000, 5, 1}, {0x200100, 16, 2}};
    const ChunkTableEntry level[] = {{0x300000, 4, 9}};
    auto r = read_chunk_tables(boot_with_tables(global, level));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->first, std::vector<ChunkTableEntry>(std::begin(global), std::end(global)));
    EXPECT_EQ(r->second, std::vector<ChunkTableEntry>(std::begin(level), std::end(level)));
    EXPECT_EQ(save_section_size(std::span<const ChunkTableEntry>(r->first)), 16u + 16 + 24);
    // With no entries the first word is already the zero that ends the table, which gives an empty
    // table and not an error.
    EXPECT_TRUE(read_chunk_table(boot_with_tables({}, level), kGlobalChunkTableAddress)->empty());
}

TEST(ChunkTables, Failures) {
    // An id of 0xFFFFFFFF is refused even though the entry has a valid address, and the error
    // gives the entry's index, counted from 0.
    const ChunkTableEntry with_end_id[] = {{0x200000, 5, 1}, {0x200010, 4, 0xFFFFFFFF}};
    EXPECT_EQ(read_chunk_table(boot_with_tables(with_end_id, {}), kGlobalChunkTableAddress).error(),
              FormatError::msg("chunk table 0x1a04c0: entry 1 uses the terminator id"));
    // The limit of 256 includes the terminator. Here the terminator is the 257th entry and is not
    // reached.
    std::vector<ChunkTableEntry> many(256, ChunkTableEntry{0x200000, 4, 3});
    EXPECT_EQ(read_chunk_table(boot_with_tables({}, many), kLevelChunkTableAddress).error(),
              FormatError::msg("chunk table 0x1a07c0: no terminator in 256 entries"));
    // 255 entries and the end entry are fine.
    many.resize(255);
    EXPECT_EQ(read_chunk_table(boot_with_tables({}, many), kLevelChunkTableAddress)->size(), 255u);
    // A table running off its segment: the executable reader's error.
    std::vector<ChunkTableEntry> off(64, ChunkTableEntry{0x200000, 4, 3});
    // 64 entries of 16 bytes from 0x1A07C0 end at 0x1A0BC0, which is also the end of the segment,
    // so reading the next entry fails there.
    EXPECT_EQ(read_chunk_table(boot_with_tables({}, off, false), kLevelChunkTableAddress).error(),
              FormatError::msg("vaddr 0x1a0bc0+0x10 is not in any ELF load segment"));
}

constexpr uint32_t kVendorAt = kFixtureVendorAt, kDefsAt = kFixtureDefinitionsAt;
using SiteGaps = GiveItemGaps;

std::vector<uint8_t> vendor_table() { return vendor_item_table(); }

// Tests below change sections by index: 0 holds the vendor table and 1 the item definitions.
std::vector<testing::OverlaySectionSpec> overlay_with(std::vector<uint32_t> code, uint32_t defs_at = kDefsAt) {
    return item_overlay_sections(std::move(code), item_definition_bytes(), defs_at);
}

// Runs just the search, without a boot executable. The result is an address taken from the code;
// whether definitions are present there is left to read_boot_tables.
FResult<uint32_t> find_in(const std::vector<testing::OverlaySectionSpec>& sections) {
    auto overlay = read_level_overlay(overlay_file(sections));
    if (!overlay.ok()) return overlay.error();
    return find_item_definitions(overlay->sections, vendor_table());
}

TEST(ItemDefinitions, CodeScanWindows) {
    struct Case {
        const char* what;
        SiteGaps gaps;
        bool found;
    };
    // A gap of g filler words puts the next instruction g + 1 words further on, so a gap of 3
    // makes the ADDIU the fourth word. The largest distances accepted are 4, 8, 48 and 3 words,
    // and each limit is tested on both sides.
    const Case cases[] = {
        {"tight", {}, true},
        {"ADDIU as the fourth word after the LUI", {3, 0, 0, 0}, true},
        {"ADDIU as the fifth word", {4, 0, 0, 0}, false},
        {"second LUI eight words after the ADDIU", {0, 7, 0, 0}, true},
        {"second LUI nine words after", {0, 8, 0, 0}, false},
        {"second ADDIU 48 words after its LUI", {0, 0, 47, 0}, true},
        {"second ADDIU 49 words after", {0, 0, 48, 0}, false},
        {"LW three words after the second ADDIU", {0, 0, 0, 2}, true},
        {"LW four words after", {0, 0, 0, 3}, false},
    };
    for (const auto& c : cases) {
        auto r = find_in(overlay_with(give_item_site(kVendorAt, kDefsAt, c.gaps)));
        if (c.found) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            // 0x1F8010: a LUI of 0x0020 and an ADDIU of 0x8010 (sign-extended).
            EXPECT_EQ(*r, kDefsAt) << c.what;
        } else {
            expect_outcome(r, FormatError::msg("item definition table: GiveItem pattern not found"), c.what);
        }
    }
    // ADDIU sign-extends its immediate, so 0x8010 adds -0x7FF0: 0x200000 - 0x7FF0 = 0x1F8010. The
    // upper half therefore has to be 0x0020, one more than the top half of the address. With no
    // gaps, words 2 and 3 are this second pair.
    EXPECT_EQ(give_item_site(kVendorAt, kDefsAt)[2], mips_lui(8, 0x0020));
    EXPECT_EQ(give_item_site(kVendorAt, kDefsAt)[3], mips_addiu(9, 8, 0x8010));
}

TEST(ItemDefinitions, CandidatesAndMatches) {
    auto code = give_item_site(kVendorAt, kDefsAt);
    auto twice = code;
    twice.insert(twice.end(), code.begin(), code.end());
    EXPECT_EQ(*find_in(overlay_with(twice)), kDefsAt);  // two sites, one address

    // Both sites refer to the vendor table but lead to different addresses. No candidate wins by
    // coming first; the search fails and lists them all.
    auto other = give_item_site(kVendorAt, 0x200000);
    auto disagree = code;
    disagree.insert(disagree.end(), other.begin(), other.end());
    expect_outcome(find_in(overlay_with(disagree)),
                   FormatError::msg("item definition table: disagreeing candidates [1f8010, 200000]"), "disagree");

    // The vendor table must occur exactly once among the sections that count, since the code
    // pattern is matched against its address.
    auto sections = overlay_with(code);
    sections.push_back({0x300000, vendor_table(), 1});
    expect_outcome(find_in(sections), FormatError::msg("vendor item table found 2 times in the overlay"), "twice");
    sections.back().word = 8;  // a hidden section does not count
    EXPECT_TRUE(find_in(sections).ok());
    // Drops the original vendor table and then the hidden copy, leaving no match.
    sections.erase(sections.begin());
    sections.pop_back();
    expect_outcome(find_in(sections), FormatError::msg("vendor item table found 0 times in the overlay"), "none");
    // Overlapping matches count: a table of one repeated word found at two positions.
    std::vector<uint8_t> same(84, 0x11);
    auto overlay = read_level_overlay(overlay_file(std::vector<testing::OverlaySectionSpec>{{0x1000, same, 1}}));
    expect_outcome(find_item_definitions(overlay->sections, Bytes(same).first(80)),
                   FormatError::msg("vendor item table found 5 times in the overlay"), "overlapping");
}

TEST(BootTables, ReadsTheTablesAndTheDefinitions) {
    const auto elf = item_boot_executable();
    auto t = read_boot_tables(elf, overlay_file(overlay_with(give_item_site(kVendorAt, kDefsAt))));
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->item_definition_address, kDefsAt);
    EXPECT_EQ(t->vendor_items[3], 0xA3030303u);
    // Record and definition values contain their index, so a wrong stride or start shows up;
    // record 36 holds 0x500 + 36 = 0x524.
    EXPECT_EQ(t->item_records[36].u32(0), 0x500u + 36);
    for (uint32_t i = 0; i < kItemCount; ++i) EXPECT_EQ(t->item_definition_words[i], 0x1000 + i);

    // Definitions found in the code but held only by a hidden section, or cut short.
    auto hidden = overlay_with(give_item_site(kVendorAt, kDefsAt));
    // The code section is untouched, so the address is still found; it is reading the definitions
    // there that fails.
    hidden[1].word = 8;
    expect_outcome(read_boot_tables(elf, overlay_file(hidden)),
                   FormatError::msg("item definitions 0x1f8010 outside the overlay"), "hidden");
    auto cut = overlay_with(give_item_site(kVendorAt, kDefsAt));
    // One missing byte is enough, because the whole definition table has to lie inside the
    // section.
    cut[1].data.pop_back();
    expect_outcome(read_boot_tables(elf, overlay_file(cut)),
                   FormatError::msg("item definitions 0x1f8010 outside the overlay"), "cut");
    const ElfSegment elsewhere[] = {{1, 0x100000, std::vector<uint8_t>(64)}};
    // This overlay is also cut short, yet the error is about the executable: its vendor table,
    // 0x50 bytes or 20 words, is read before the definitions are.
    expect_outcome(read_boot_tables(mips_elf(elsewhere), overlay_file(cut)),
                   FormatError::msg("vaddr 0x1dfd98+0x50 is not in any ELF load segment"), "no vendor table");
    expect_outcome(read_boot_tables(elf, std::vector<uint8_t>(8)), FormatError::msg("overlay has no sections"),
                   "no overlay");
}

// The GiveItem site as the console toolchain assembles and links it, at two
// link addresses: the table found must be the one nm names.
TEST(BootTables, FoundInALinkedProgram) {
    // Missing tools make the test fail, not skip, so a setup without them cannot pass unnoticed.
    if (auto missing = testing::missing_mips_tools(); !missing.empty()) FAIL() << missing;
    // noreorder keeps the assembler from moving instructions, so the distances are those written
    // here: ADDIU 1 word after its LUI, the second LUI 2 words later, its ADDIU 3 words after that
    // and the LW 2 words further. All are inside the windows tested above, with unrelated
    // instructions in between. The nop fills the delay slot of the jump.
    std::string source = R"(
    .set noreorder
    .text
    .globl give_item
give_item:
    lui $v1, %hi(vendor_items)
    addiu $a1, $v1, %lo(vendor_items)
    sll $a0, $a0, 2
    lui $t0, %hi(item_defs)
    addu $a1, $a1, $a0
    lw $a2, 0($a1)
    addiu $t1, $t0, %lo(item_defs)
    addu $t1, $t1, $a2
    lw $t2, 8($t1)
    jr $ra
    nop
    .data
vendor_items:
)";
    const auto vendor = vendor_table();
    for (size_t i = 0; i < 20; ++i) source += fmt::format("    .word {:#x}\n", *read_u32_at(vendor, 4 * i));
    source += "    .space 12\nitem_defs:\n";
    // A definition is 12 + 64 = 76 bytes, with its value at offset 8, the offset that the last LW
    // in give_item uses.
    for (uint32_t i = 0; i < kItemCount; ++i) source += fmt::format("    .word 0, 0, {:#x}\n    .space 64\n", 0x1000 + i);

    const auto elf = item_boot_executable();
    // item_defs comes 80 + 12 = 0x5C bytes after the start of the data. From 0x320000 that is
    // 0x32005C, with a positive low half; from 0x1F7FB0 it is 0x1F800C, whose low half is negative
    // as a signed number, so the linker has to raise the upper half to 0x0020.
    for (uint32_t data_at : {0x320000u, 0x1F7FB0u}) {
        const auto dir = testing::fresh_dir(QZ_TEST_TMP, fmt::format("give_item_{:x}", data_at));
        std::string error;
        auto path = testing::build_mips_elf(dir, "give_item", source, 0x2B0000, data_at, error);
        ASSERT_TRUE(path) << error;
        const auto symbols = testing::nm_symbols(*path);
        uint32_t text_at = 0, data_seen = 0;
        const auto text = testing::objdump_section(*path, ".text", text_at);
        const auto data = testing::objdump_section(*path, ".data", data_seen);
        // The section address has to be the requested one, or the sign-extension case would not be
        // exercised.
        ASSERT_EQ(data_seen, data_at);
        const std::vector<testing::OverlaySectionSpec> sections = {{data_seen, data, 1}, {text_at, text, 1}};
        auto t = read_boot_tables(elf, overlay_file(sections));
        ASSERT_TRUE(t.ok()) << t.error().message();
        EXPECT_EQ(t->item_definition_address, symbols.at("item_defs"));
        EXPECT_EQ(t->item_definition_words[20], 0x1000u + 20);
    }
}

}  // namespace
}  // namespace qz::formats
