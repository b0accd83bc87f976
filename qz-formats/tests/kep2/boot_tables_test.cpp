/*
 * Builds small ELF files in memory and checks what the boot readers take from them. parse_boot_elf
 * lists the loadable segments, and boot_elf_read uses that list to turn an address and a length
 * into file bytes. The menu row and word readers are then tested on files parsed the same way.
 * Failures are compared as whole errors, with their offsets and lengths, so the order in which
 * fields are read matters too.
 */
#include "qz-formats/src/kep2/boot_tables.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"

namespace qz::formats::kep2 {
namespace {

using testing::expect_outcome;

// Values wrap after 255. The read test starts its segments at 0x00, 0x40 and 0x80, so the bytes
// tell which segment was read.
std::vector<uint8_t> boot_counting(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}

std::string boot_not_loaded(uint32_t address, uint64_t length) {
    return fmt::format("boot ELF: {:#x}+{:#x} is not in a loaded segment", address, length);
}

TEST(Kep2Boot, ReadsByAddressWithinTheFileBytes) {
    const testing::Kep2BootSegmentSpec segments[] = {
        {4, 0x100000, boot_counting(32, 0x00), 0},       // not loadable
        {1, 0x100000, boot_counting(32, 0x40), 0x1000},  // memory reaches past the file bytes
        {1, 0x100010, boot_counting(32, 0x80), 0},
    };
    const auto file = testing::kep2_boot_elf(segments);
    const auto elf = parse_boot_elf(file);
    ASSERT_TRUE(elf.ok()) << elf.error().message();
    ASSERT_EQ(elf->segments.size(), 2u);
    EXPECT_EQ(elf->segments[0].address, 0x100000u);
    EXPECT_EQ(elf->segments[0].file_size, 32u);
    struct Case {
        uint32_t address;
        uint64_t length;
        // Counts in the segments array above, where the unloadable entry is included, so 1 here is
        // elf->segments[0].
        int segment;  // -1: not served
        uint32_t into;
    };
    // The first loadable segment's bytes end at 0x100020: 16 bytes from 0x100010 just fit, while
    // 17 do not and come from the second. In 32 bits, 0x0FFFFF minus the segment address and
    // 0xFFFFFFFF plus 2 would both wrap; both reads must be refused.
    const Case cases[] = {
        {0x100000, 32, 1, 0},          // the loadable one, never the note
        {0x100010, 16, 1, 16},         // both hold it: header order
        {0x100010, 17, 2, 0},          // only the second
        {0x100030, 0, 2, 32},          // empty read at the end of the bytes
        {0x100030, 1, -1, 0},          // zero-filled memory is not served
        {0x100800, 4, -1, 0},          // inside the first segment's memory size
        {0x0FFFFF, 1, -1, 0},          // below every segment (no wrap)
        {0xFFFFFFFF, 2, -1, 0},
    };
    for (const auto& c : cases) {
        const auto r = boot_elf_read(*elf, c.address, c.length);
        if (c.segment < 0) {
            expect_outcome(r, FormatError::msg(boot_not_loaded(c.address, c.length)), fmt::format("{:#x}", c.address));
            continue;
        }
        ASSERT_TRUE(r.ok()) << std::hex << c.address << ": " << r.error().message();
        const auto& want = segments[size_t(c.segment)].data;
        EXPECT_EQ(std::vector<uint8_t>(r->begin(), r->end()),
                  std::vector<uint8_t>(want.begin() + c.into, want.begin() + c.into + long(c.length)))
            << std::hex << c.address;
    }
    // A segment whose file offset points past the file.
    Kep2BootElf broken{{{file.size() - 8, 0x200000, 64}}, Bytes(file)};
    // The read starts 4 bytes into the segment, at file.size() - 8 + 4. The segment's claimed 64
    // bytes cover it, but the file has only 4 left, so the error is a file range and not a missing
    // segment.
    expect_outcome(boot_elf_read(broken, 0x200004, 8), FormatError::range("boot ELF read", file.size() - 4, 8, file.size()),
                   "past the file");
}

TEST(Kep2Boot, DamagedExecutables) {
    const testing::Kep2BootSegmentSpec one[] = {{1, 0x1000, boot_counting(16, 1), 0}};
    const auto elf = testing::kep2_boot_elf(one);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(elf.begin(), elf.begin() + long(n)); };
    auto no_magic = elf;
    no_magic[1] = 'e';
    auto no_headers = elf;
    // Byte 44 is the low byte of the program header count, so 1 becomes 0. The result is an empty
    // segment list, not an error.
    no_headers[44] = 0;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::optional<FormatError> error;
        size_t segments;
    };
    // The file header takes 52 bytes and the one program header 32, ending at 84. The cuts at 54,
    // 62 and 70 fall inside the fields at 52, 60 and 68. Parsing does not need the segment's data,
    // so 84 bytes are enough. With three bytes the magic cannot be read, which is a range error
    // and not a wrong magic.
    const Case cases[] = {
        {"three bytes", cut(3), FormatError::range("u32", 0, 4, 3), 0},
        {"no magic", no_magic, FormatError::msg("boot ELF: no ELF magic"), 0},
        {"31 bytes", cut(31), FormatError::range("u32", 28, 4, 31), 0},
        {"45 bytes", cut(45), FormatError::range("u16", 44, 2, 45), 0},
        {"type cut", cut(54), FormatError::range("u32", 52, 4, 54), 0},
        {"address cut", cut(62), FormatError::range("u32", 60, 4, 62), 0},
        {"file size cut", cut(70), FormatError::range("u32", 68, 4, 70), 0},
        {"header read, data absent", cut(84), std::nullopt, 1},
        {"no program headers", no_headers, std::nullopt, 0},
        {"whole", elf, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        const auto r = parse_boot_elf(c.file);
        expect_outcome(r, c.error, c.what);
        if (r.ok()) {
            EXPECT_EQ(r->segments.size(), c.segments) << c.what;
        }
    }
}

std::vector<uint8_t> boot_menu_records(std::span<const float> scales) {
    test::ByteWriter w;
    // A record is five 32-bit words, 20 bytes, so 16 records make 320. Scales not given are 1.0,
    // which keeps the list going.
    for (size_t i = 0; i < 16; ++i) {
        w.f32(i < scales.size() ? scales[i] : 1.0f).u32(100 + uint32_t(i)).u32(uint32_t(i) % 3).u32(0x50 + uint32_t(i));
        w.u32(0xDEAD0000 + uint32_t(i));
    }
    return w.bytes;
}

TEST(Kep2Boot, MenuRowsAndWords) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> scales;
        size_t rows;
    };
    // The list ends at the first scale that is 0 or below, or after 16 records. A stop test of
    // scale <= 0 is false for NaN and goes on, as expected here; !(scale > 0) would stop there.
    const Case cases[] = {
        {{}, 16},                         // every record positive
        {{0.0f}, 0},
        {{-0.0f}, 0},
        {{0.5f, 2.0f, -1.0f, 1.0f}, 2},
        {{nan, 0.75f, 0.0f}, 2},          // a NaN scale does not end the list
        {{1e-45f, 0.0f}, 1},              // the smallest denormal is above 0
    };
    for (const auto& c : cases) {
        auto records = boot_menu_records(c.scales);
        records.resize(records.size() + 16, 0x33);  // room for read_boot_words
        const testing::Kep2BootSegmentSpec seg[] = {{1, 0x261520, records, 0}};
        const auto file = testing::kep2_boot_elf(seg);
        const auto elf = parse_boot_elf(file);
        ASSERT_TRUE(elf.ok());
        const auto rows = read_menu_rows(*elf, 0x261520);
        ASSERT_TRUE(rows.ok()) << rows.error().message();
        ASSERT_EQ(rows->size(), c.rows) << c.scales.size();
        for (size_t i = 0; i < rows->size(); ++i) {
            const auto& row = (*rows)[i];
            const float want = i < c.scales.size() ? c.scales[i] : 1.0f;
            // Compared as bits, because a NaN is not equal to itself.
            EXPECT_EQ(std::bit_cast<uint32_t>(row.scale), std::bit_cast<uint32_t>(want));
            EXPECT_EQ(row.text_id, 100 + i);
            EXPECT_EQ(row.kind, i % 3);
            EXPECT_EQ(row.target, 0x50 + i);
        }
    }
    // The 320 bytes must be loaded; the 1,024 bytes of a metrics table likewise.
    const auto records = boot_menu_records({});
    // 319 bytes: the read is refused whole, although the first 15 records are complete.
    const testing::Kep2BootSegmentSpec short_seg[] = {{1, 0x261520, std::vector<uint8_t>(records.begin(), records.end() - 1), 0}};
    const auto file = testing::kep2_boot_elf(short_seg);
    const auto elf = parse_boot_elf(file);
    ASSERT_TRUE(elf.ok());
    expect_outcome(read_menu_rows(*elf, 0x261520), FormatError::msg(boot_not_loaded(0x261520, 320)), "short rows");
    expect_outcome(read_boot_words(*elf, 0x261520), FormatError::msg(boot_not_loaded(0x261520, 1024)), "short words");

    // The table is read from 4 bytes into this segment, and its 1024 bytes end exactly at the
    // segment's last byte.
    const auto words_data = boot_counting(1024 + 4, 7);
    const testing::Kep2BootSegmentSpec words_seg[] = {{1, 0x263B0C, words_data, 0}};
    const auto words_file = testing::kep2_boot_elf(words_seg);
    const auto words_elf = parse_boot_elf(words_file);
    ASSERT_TRUE(words_elf.ok());
    const auto words = read_boot_words(*words_elf, 0x263B10);
    ASSERT_TRUE(words.ok());
    EXPECT_TRUE(std::equal(words->begin(), words->end(), words_data.begin() + 4));
}

}  // namespace
}  // namespace qz::formats::kep2
