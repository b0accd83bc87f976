/*
 * Checks the memory card folder name derived from SYSTEM.CNF and the two chunk tables read from
 * the boot executable. The name tests build one text and then damage single bytes of it; the table
 * tests lay both tables out in a generated ELF file. Refusals are compared with the complete
 * error, so a reworded message or another reported offset fails here too.
 */
#include "qz-formats/src/boot_tables.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// The text before the boot name is 16 bytes long, so an 11-character name takes bytes 16 to 26.
// The byte positions in the refusal test depend on this.
std::vector<uint8_t> system_cnf(std::string_view boot) {
    return bytes_of(std::string("BOOT2 = cdrom0:\\") + std::string(boot) + ";1\r\nVER = 1.00\r\n");
}

TEST(MemcardFolderName, FromTheBootName) {
    struct Case {
        const char* boot;
        const char* name;
    };
    // SCUS_010.01 is cut into SCUS, 010 and 01, which give /BA + SCUS + - + 01001 + BRANNIK. SCES
    // gets /BE instead of /BA. The third name shows that '_' and '-' in the digit places are
    // carried over unchanged.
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
    // Bytes 16 to 19 are the letters of the name, 21 to 23 and 25 to 26 its digits. A null message
    // marks a change that must still be accepted.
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
    // The last byte used is 26, so 27 (0x1b) bytes are enough even without the ';' that follows,
    // and 26 are one too few.
    EXPECT_EQ(memcard_folder_name(Bytes(cnf).first(26)).error(), FormatError::range("SYSTEM.CNF", 0, 0x1b, 26));
    EXPECT_TRUE(memcard_folder_name(Bytes(cnf).first(27)).ok());
}

// A boot executable whose one segment at 0x1A0000 holds both chunk tables.
std::vector<uint8_t> boot_with_tables(std::span<const ChunkTableEntry> global, std::span<const ChunkTableEntry> level,
                                      bool terminate = true) {
    ByteWriter seg;
    auto table = [&](uint32_t address, std::span<const ChunkTableEntry> entries) {
        // The segment starts at 0x1A0000, so a table at 0x1A04C0 begins at offset 0x4C0 of its
        // data.
        size_t at = address - 0x1A0000;
        for (const auto& e : entries) {
            seg.put_u32(at, e.address);
            seg.put_u32(at + 4, e.length);
            seg.put_u32(at + 8, e.id);
            seg.pad_to(at + 16);
            at += 16;
        }
        if (terminate) seg.pad_to(at + 16);  // a zero first word ends the table
    };
    // The level table lies 0x300 bytes after the global one, room for 48 entries of 16 bytes. A
    // global list of more than 47 entries plus its end entry would run into it.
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
    // The lengths 5 and 16 add up to 21, but the section takes 56 bytes, so its size must not be
    // computed from the lengths alone.
    EXPECT_EQ(save_section_size(std::span<const ChunkTableEntry>(r->first)), 16u + 16 + 24);
    EXPECT_TRUE(read_chunk_table(boot_with_tables({}, level), kGlobalChunkTableAddress)->empty());
}

TEST(ChunkTables, Failures) {
    // The id 0xFFFFFFFF is refused in an entry whose address is not zero; it does not end the
    // table quietly.
    const ChunkTableEntry with_end_id[] = {{0x200000, 5, 1}, {0x200010, 4, 0xFFFFFFFF}};
    EXPECT_EQ(read_chunk_table(boot_with_tables(with_end_id, {}), kGlobalChunkTableAddress).error(),
              FormatError::msg("chunk table 0x1a04c0: entry 1 uses the terminator id"));
    // The end entry written after these would be the 257th, beyond the 256 the reader looks at.
    std::vector<ChunkTableEntry> many(256, ChunkTableEntry{0x200000, 4, 3});
    EXPECT_EQ(read_chunk_table(boot_with_tables({}, many), kLevelChunkTableAddress).error(),
              FormatError::msg("chunk table 0x1a07c0: no terminator in 256 entries"));
    // 255 entries and the end entry are fine.
    many.resize(255);
    EXPECT_EQ(read_chunk_table(boot_with_tables({}, many), kLevelChunkTableAddress)->size(), 255u);
    // A table running off its segment: the executable reader's error.
    std::vector<ChunkTableEntry> off(64, ChunkTableEntry{0x200000, 4, 3});
    // 64 entries fill 0x400 bytes, from 0x1A07C0 up to the segment's end at 0x1A0BC0. Without an
    // end entry the reader goes on to a 65th, and that read fails.
    EXPECT_EQ(read_chunk_table(boot_with_tables({}, off, false), kLevelChunkTableAddress).error(),
              FormatError::msg("vaddr 0x1a0bc0+0x10 is not in any ELF load segment"));
}

}  // namespace
}  // namespace qz::formats
