/*
 * Checks reads by console address from a boot executable against generated files, damaged copies
 * of them and a really linked program. One segment list feeds both the ELF writer and the expected
 * bytes, so the writer is first compared with readelf; otherwise a shared mistake in writer and
 * reader could go unnoticed. The tests that use the MIPS tools fail, rather than skip, when these
 * are missing.
 */
#include "qz_build_paths.hpp"
#include "qz-formats/src/containers/boot_elf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats {
namespace {

using testing::ElfSegment;


// The order matters, because the cases refer to segments by index and the first match wins. Type 1
// is a loadable segment, type 4 a note.
const std::vector<ElfSegment> kSegments = {
    {4, 0x100000, testing::counting_bytes(32, 0x00)},  // not loadable, although its range matches
    {1, 0x100000, testing::counting_bytes(32, 0x40)},
    {1, 0x100010, testing::counting_bytes(32, 0x80)},  // overlaps the one before
    {1, 0x200000, testing::counting_bytes(16, 0xC0)},
    {1, 0x200010, testing::counting_bytes(16, 0xD0)},  // follows in memory
};

TEST(BootElf, WriterMatchesReadelf) {
    if (auto missing = testing::missing_mips_tools(); !missing.empty()) FAIL() << missing;
    const auto dir = testing::fresh_dir(QZ_TEST_TMP, "boot_elf_writer");
    const auto elf = testing::mips_elf(kSegments);
    testing::write_file(dir / "boot.elf", elf);
    const auto listed = testing::readelf_segments(dir / "boot.elf");
    ASSERT_EQ(listed.size(), kSegments.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        // Holds just for the two types used in the list: a segment of another type added there
        // would be expected as NOTE.
        EXPECT_EQ(listed[i].type, kSegments[i].type == 1 ? "LOAD" : "NOTE");
        EXPECT_EQ(listed[i].vaddr, kSegments[i].vaddr);
        EXPECT_EQ(listed[i].file_size, kSegments[i].data.size());
        ASSERT_LE(listed[i].offset + listed[i].file_size, elf.size());
        EXPECT_TRUE(std::equal(kSegments[i].data.begin(), kSegments[i].data.end(), elf.begin() + listed[i].offset));
    }
}

TEST(BootElf, ReadsByConsoleAddress) {
    const auto elf = testing::mips_elf(kSegments);
    struct Case {
        uint32_t address;
        uint64_t length;
        std::optional<std::pair<size_t, size_t>> from;  // segment, offset inside it
    };
    // Segment 1 covers 0x100000 to 0x10001F and segment 2 covers 0x100010 to 0x10002F. A read of
    // 16 bytes at 0x100010 fits both, while 17 bytes end at 0x100020 and pass the end of segment
    // 1. Segments 3 and 4 touch at 0x200010, yet a read must fit in one of them. The last case
    // would wrap to address 1 if its end were computed in 32 bits.
    const Case cases[] = {
        {0x100000, 32, std::pair{1, 0}},   // the first loadable one, never the note
        {0x100010, 16, std::pair{1, 16}},  // both hold it: the first wins
        {0x100010, 17, std::pair{2, 0}},   // only the second holds it
        {0x100030, 0, std::pair{2, 32}},   // empty read at the end of the data
        {0x200008, 8, std::pair{3, 8}},    // ends exactly at the end of the segment
        {0x200008, 9, std::nullopt},       // one byte more, although memory continues
        {0x0FFFFF, 1, std::nullopt},
        {0xFFFFFFFF, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_elf_at(elf, c.address, c.length);
        if (!c.from) {
            ASSERT_FALSE(r.ok()) << std::hex << c.address;
            EXPECT_EQ(r.error().message(),
                      fmt::format("vaddr {:#x}+{:#x} is not in any ELF load segment", c.address, c.length));
            continue;
        }
        ASSERT_TRUE(r.ok()) << std::hex << c.address << ": " << r.error().message();
        // The expected bytes come from the segment list, not from the file. The overlapping
        // segments are filled from different start values, so taking the wrong one shows up as
        // wrong bytes.
        const auto& want = kSegments[c.from->first].data;
        EXPECT_EQ(std::vector<uint8_t>(r->begin(), r->end()),
                  std::vector<uint8_t>(want.begin() + c.from->second, want.begin() + c.from->second + c.length))
            << std::hex << c.address;
    }
}

TEST(BootElf, DamagedFiles) {
    const auto elf = testing::mips_elf(kSegments);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(elf.begin(), elf.begin() + n); };
    auto no_headers = elf;
    // Bytes 44 and 45 hold the number of program headers. With zero there the file is still a
    // valid ELF file, and the read fails because no segment is found.
    no_headers[44] = no_headers[45] = 0;
    auto not_elf = elf;
    not_elf[1] = 'e';
    // The fourth value is the size the program header claims, 0x100000, while 16 bytes of data are
    // really written.
    const ElfSegment claims_more[] = {{1, 0x1000, testing::counting_bytes(16, 1), 0x100000}};
    const auto short_data = testing::mips_elf(claims_more);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError expected;
    };
    // The cut lengths follow the order in which the reader takes the header fields: the magic, the
    // word at 28, then the halves at 42 and 44. Each cut ends inside the next field, so the error
    // names that one. In the cut program header, the second header starts at 52 + 32 = 84 and its
    // address field at 92 needs 96 bytes, but 94 are left.
    const Case cases[] = {
        {"3 bytes", cut(3), FormatError::range("ELF magic", 0, 4, 3)},
        {"not an ELF file", not_elf, FormatError::msg("not an ELF file")},
        {"10 bytes", cut(10), FormatError::range("u32", 28, 4, 10)},
        {"43 bytes", cut(43), FormatError::range("u16", 42, 2, 43)},
        {"45 bytes", cut(45), FormatError::range("u16", 44, 2, 45)},
        {"no program headers", no_headers, FormatError::msg("vaddr 0x100000+0x4 is not in any ELF load segment")},
        {"cut program header", cut(52 + 32 + 10), FormatError::range("u32", 52 + 32 + 8, 4, 94)},
        {"data shorter than its header claims", short_data,
         FormatError::range("ELF segment data", 112, 4, 112)},
    };
    for (const auto& c : cases) {
        // The short file's data runs from byte 96 to its end at 112. Address 0x1010 is 0x10 into
        // the segment, inside the claimed size but at file byte 112, the first one missing.
        const uint32_t address = std::string_view(c.what) == "data shorter than its header claims" ? 0x1010 : 0x100000;
        auto r = read_elf_at(c.file, address, 4);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what << ": " << r.error().message();
    }
}

TEST(BootElf, LinkedExecutableAgreesWithNmAndObjdump) {
    if (auto missing = testing::missing_mips_tools(); !missing.empty()) FAIL() << missing;
    const auto dir = testing::fresh_dir(QZ_TEST_TMP, "boot_elf_linked");
    const std::string source = R"(
    .set noreorder
    .text
    .globl start
start:
    jr $ra
    nop
    .data
    .globl table
table:
    .word 0x11223344, 0x55667788, 0x99AABBCC
    .globl tail
tail:
    .word 0xDEADBEEF
)";
    std::string error;
    // The code is linked at 0x100000 and the data at 0x165500. The later check of the section's
    // address makes sure that the linker kept to this.
    auto path = testing::build_mips_elf(dir, "boot", source, 0x100000, 0x165500, error);
    ASSERT_TRUE(path) << error;
    const auto elf = testing::read_file(*path);
    const auto symbols = testing::nm_symbols(*path);
    ASSERT_TRUE(symbols.count("table") && symbols.count("tail"));

    // The symbol addresses come from nm, so the address is found independently of the reader. The
    // words are little-endian: 0x11223344 is stored as 44 33 22 11.
    auto table = read_elf_at(elf, symbols.at("table"), 12);
    ASSERT_TRUE(table.ok()) << table.error().message();
    EXPECT_EQ(std::vector<uint8_t>(table->begin(), table->end()),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99}));

    uint32_t data_address = 0;
    const auto data = testing::objdump_section(*path, ".data", data_address);
    ASSERT_EQ(data_address, 0x165500u);
    auto whole = read_elf_at(elf, data_address, data.size());
    ASSERT_TRUE(whole.ok()) << whole.error().message();
    EXPECT_EQ(std::vector<uint8_t>(whole->begin(), whole->end()), data);
    // The tail symbol labels the last word of the data, so four bytes are left there and a read of
    // five must fail.
    EXPECT_FALSE(read_elf_at(elf, symbols.at("tail"), 5).ok());

    // Every loadable segment readelf lists reads back as the file's bytes.
    for (const auto& s : testing::readelf_segments(*path)) {
        if (s.type != "LOAD") continue;
        auto seg = read_elf_at(elf, static_cast<uint32_t>(s.vaddr), s.file_size);
        ASSERT_TRUE(seg.ok()) << seg.error().message();
        // Comparing pointers instead of contents proves that the result is a view into the file
        // buffer and starts at the segment's file offset. The buffer must therefore outlive the
        // result.
        EXPECT_EQ(seg->data(), elf.data() + s.offset);
    }
}

}  // namespace
}  // namespace qz::formats
