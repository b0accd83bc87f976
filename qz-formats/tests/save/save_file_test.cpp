/*
 * Checks the CRC, the save file writer and parser, single sections and the save template against
 * exact bytes, sizes and errors. Valid data makes a round trip: sample_save is written, parsed and
 * written again, while damaged or hand-laid input goes straight to the readers. A file is two u32
 * section sizes, one global section and 20 level sections of equal size. A section is a length
 * word, a CRC word and a chunk area closed by an 8-byte terminator. The comparison with python
 * needs crcmod on the machine that runs the tests.
 */
#include "qz-formats/src/save/save_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// Each byte takes exactly two digits, so 5 becomes "05". Python's bytes.fromhex, which crcmod_crcs
// feeds with these strings, refuses a lone digit.
std::string hex_of(Bytes b) {
    std::string s;
    for (uint8_t v : b) s += fmt::format("{:02x}", v);
    return s;
}

// The CRC of each buffer as computed by python's crcmod, one per line.
std::vector<uint32_t> crcmod_crcs(const std::vector<std::vector<uint8_t>>& inputs) {
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // crcmod wants the polynomial with its leading x^16 term, so 0x11F45 describes a 16-bit CRC.
    // With xorOut 0, initCrc is the plain starting value, the same 0x8320 that save_crc16 gives
    // for no bytes.
    std::string cmd = fmt::format(
        "{} -c \"import sys,crcmod; f=crcmod.mkCrcFun(0x11F45, initCrc=0x8320, rev=False, xorOut=0); "
        "[print(f(bytes.fromhex(a))) for a in sys.argv[1:]]\"",
        python);
    // The quotes keep an empty buffer as an argument of its own; unquoted it would vanish and
    // leave the list one result short. All inputs share one shell command, at present 7,486 bytes
    // or about 15,000 hex digits.
    for (const auto& in : inputs) cmd += " '" + hex_of(in) + "'";
    std::vector<uint32_t> out;
    FILE* p = popen(cmd.c_str(), "r");
    // Failure shows only as a short list: if popen fails, or python stops before it prints, the
    // result is empty and the caller's size check reports it.
    if (!p) return out;
    unsigned v;
    while (std::fscanf(p, "%u", &v) == 1) out.push_back(v);
    pclose(p);
    return out;
}

TEST(SaveCrc, KnownVectors) {
    EXPECT_EQ(save_crc16({}), 0x8320);
    EXPECT_EQ(save_crc16(bytes_of_text("abc")), 0x140F);
    EXPECT_EQ(save_crc16(bytes_of_text("123456789")), 0xD989);
}

TEST(SaveCrc, AgreesWithCrcmod) {
    // The standard fixes the output of mt19937, so a fixed seed gives the same buffers on every
    // run and a failing input index can be reproduced.
    std::mt19937 rng(5);
    std::vector<std::vector<uint8_t>> inputs = {bytes_of_text("abc"), bytes_of_text("123456789"), {}, {0xFF}, {0x00, 0x80}};
    for (size_t len : {1, 7, 64, 255, 1000, 6144}) {
        std::vector<uint8_t> b(len);
        for (auto& v : b) v = static_cast<uint8_t>(rng());
        inputs.push_back(b);
    }
    const auto want = crcmod_crcs(inputs);
    // This has to stop the test, because the loop below indexes want by input number and would run
    // past the end of a short list.
    ASSERT_EQ(want.size(), inputs.size()) << "python3 with crcmod (python3-crcmod) is needed";
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(save_crc16(inputs[i]), want[i]) << "input " << i;
}

// The level sections share the chunk lengths 6 and 0, because the writer demands equal sizes, but
// their bytes carry the level index, so mixed-up levels would show. The 5-byte chunk needs 3
// padding bytes, set to nonzero values here so that losing them shows too.
SaveFile sample_save() {
    SaveFile f;
    const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
    f.global.chunks.push_back(make_save_chunk(five, 7));
    f.global.chunks.back().padding = {0xAA, 0xBB, 0xCC};  // padding read from a file is kept
    f.global.chunks.push_back(make_save_chunk(std::vector<uint8_t>(12, 9), 0x10));
    for (size_t i = 0; i < f.levels.size(); ++i) {
        f.levels[i].chunks.push_back(make_save_chunk(std::vector<uint8_t>(6, uint8_t(i)), 3));
        f.levels[i].chunks.push_back(make_save_chunk({}, 4));
    }
    return f;
}

TEST(SaveFile, WriteThenParseGivesTheSameChunksWithCrcs) {
    const SaveFile f = sample_save();
    auto bytes = write_save_file(f);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    // A = 16 + (8+8) + (8+12); B = 16 + (8+8) + 8.
    EXPECT_EQ(bytes->size(), 8u + 52 + 20 * 40);
    auto back = parse_save_file(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->global.chunks, f.global.chunks);
    EXPECT_TRUE(back->global.crc_ok);
    for (size_t i = 0; i < back->levels.size(); ++i) {
        EXPECT_EQ(back->levels[i].chunks, f.levels[i].chunks) << i;
        EXPECT_TRUE(back->levels[i].crc_ok) << i;
    }
    // Writing the parsed file again reproduces the bytes, padding included.
    EXPECT_EQ(*write_save_file(*back), *bytes);
    // The lengths are given without padding and save_section_size rounds them up to 4: 8 + (8 + 8)
    // + (8 + 12) + 8 = 52, the size of the global section above.
    const uint32_t lengths[] = {5, 12};
    EXPECT_EQ(save_section_size(lengths), 52u);
}

TEST(SaveFile, WriterRefusesSectionsThatALoadWouldMisread) {
    SaveFile f = sample_save();
    // A level chunk kept longer than its table size: the file would be laid
    // out with a longer section than B and the next load would fail.
    f.levels[4].chunks[0].data.resize(10);
    // The chunk still has the 2 padding bytes from when it held 6, so it takes 8 + 10 + 2 = 20
    // bytes instead of 16 and its section grows from 40 to 44. Level section 0 sets the size that
    // the others are held to.
    auto r = write_save_file(f);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "save file: level section 4 is 44 bytes, level section 0 is 40");

    const SaveFile g = sample_save();
    EXPECT_TRUE(write_save_file(g, SaveSectionSizes{52, 40}).ok());
    // The optional sizes are what the chunk tables call for. Level sections that agree with one
    // another are still refused when they differ from that size.
    auto wrong_global = write_save_file(g, SaveSectionSizes{48, 40});
    ASSERT_FALSE(wrong_global.ok());
    EXPECT_EQ(wrong_global.error().message(), "save file: global section is 52 bytes, its chunk table needs 48");
    auto wrong_level = write_save_file(g, SaveSectionSizes{52, 44});
    ASSERT_FALSE(wrong_level.ok());
    EXPECT_EQ(wrong_level.error().message(), "save file: level sections are 40 bytes, their chunk table needs 44");
}

TEST(SaveFile, ParseFailures) {
    // The smallest valid file: an empty chunk list is just the 8-byte terminator, so a section is
    // 16 bytes and the file 8 + 16 + 20 * 16 = 344.
    const auto area = save_chunk_area(std::vector<RawChunk>{});
    const auto section = save_section_bytes(8, 0, area);
    auto whole = save_file_bytes(16, 16, section, section);
    auto short_one = whole;
    short_one.pop_back();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError want;
    };
    // A range error holds the name, the offset, the bytes needed and the bytes at hand. Offsets
    // count from the part being read, so the 8 in the fourth case lies in the global section, not
    // the file. The last case declares an area of 4 bytes, which puts the terminator's second word
    // out of reach although the section contains it.
    const Case cases[] = {
        {"7 bytes", std::vector<uint8_t>(7, 0x20), FormatError::range("u32", 4, 4, 7)},
        {"B of 15", save_file_bytes(16, 15, section, section),
         FormatError::msg("save file: implausible section sizes 0x10/0xf")},
        {"one byte short", short_one, FormatError::range("save file", 0, 8 + 16 + 20 * 16, 8 + 16 + 20 * 16 - 1)},
        {"global section length past its size", save_file_bytes(16, 16, save_section_bytes(9, 0, area), section),
         FormatError::range("section data", 8, 9, 16)},
        {"level section damaged", save_file_bytes(16, 16, section, save_section_bytes(4, 0, area)),
         FormatError::range("u32", 4, 4, 4)},
    };
    for (const auto& c : cases) expect_outcome(parse_save_file(c.file), c.want, c.what);
    // The undamaged file must parse, or the cases above could be failing for some reason other
    // than their damage.
    EXPECT_TRUE(parse_save_file(whole).ok());
}

TEST(SaveSection, Edges) {
    const auto terminator = save_chunk_area(std::vector<RawChunk>{});
    // L equal to the section size minus 8 is accepted; one more is not.
    auto exact = read_save_section(save_section_bytes(8, 0, terminator));
    ASSERT_TRUE(exact.ok());
    EXPECT_TRUE(exact->chunks.empty());
    EXPECT_FALSE(exact->crc_ok);  // CRC 0: no CRC
    auto with_crc = read_save_section(save_section_bytes(8, save_crc16(terminator), terminator));
    ASSERT_TRUE(with_crc.ok());
    EXPECT_TRUE(with_crc->crc_ok);
    auto bad_crc = read_save_section(save_section_bytes(8, save_crc16(terminator) ^ 1, terminator));
    ASSERT_TRUE(bad_crc.ok());  // a wrong CRC is the caller's decision
    EXPECT_FALSE(bad_crc->crc_ok);

    struct Case {
        const char* what;
        std::vector<uint8_t> section;
        FormatError want;
    };
    const std::vector<uint8_t> lone_end = {0xFF, 0xFF, 0xFF, 0xFF};
    // The chunk declares 9 bytes but only 8 follow its header. The reader asks for the padded
    // length, hence 12 and not 9 in the expected error.
    const std::vector<uint8_t> overrun = {1, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"L past the section", save_section_bytes(9, 0, terminator), FormatError::range("section data", 8, 9, 16)},
        {"terminator without its second word", save_section_bytes(4, 0, lone_end), FormatError::range("u32", 4, 4, 4)},
        {"no terminator", save_section_bytes(0, 0, {}), FormatError::range("u32", 0, 4, 0)},
        {"chunk data past the area", save_section_bytes(16, 0, overrun), FormatError::range("chunk data", 8, 12, 16)},
        {"short header", std::vector<uint8_t>(6, 0), FormatError::range("u32", 4, 4, 6)},
    };
    for (const auto& c : cases) expect_outcome(read_save_section(c.section), c.want, c.what);
}

TEST(SaveSection, PaddingIsKeptAndLongAreasHaveNoCrc) {
    const std::vector<uint8_t> area = {7, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0xDE, 0xAD, 0xBE,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    auto s = read_save_section(save_section_bytes(static_cast<uint32_t>(area.size()), 0, area));
    ASSERT_TRUE(s.ok()) << s.error().message();
    ASSERT_EQ(s->chunks.size(), 1u);
    EXPECT_EQ(s->chunks[0].padding, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE}));
    // Only the area is compared: the input had 0 in its CRC word, and the first 8 bytes are the
    // header that the writer fills in itself.
    const auto again = serialize_save_section(*s);
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + 8, again.end()), area);

    // The CRC covers chunk areas of at most 6,144 bytes.
    SaveSection big;
    big.chunks.push_back(make_save_chunk(std::vector<uint8_t>(6128, 1), 1));  // area 8 + 6128 + 8 = 6144
    auto at_limit = serialize_save_section(big);
    EXPECT_NE(*read_u32_at(at_limit, 4), 0u);
    EXPECT_TRUE(read_save_section(at_limit)->crc_ok);
    // One more data byte adds four to the area: 6129 is padded to 6132, and 8 + 6132 + 8 = 6148.
    // Padded chunks cannot give 6,145, so the last check lays out its bytes by hand.
    big.chunks[0] = make_save_chunk(std::vector<uint8_t>(6129, 1), 1);  // area 6148
    auto past = serialize_save_section(big);
    EXPECT_EQ(*read_u32_at(past, 0), 6148u);
    EXPECT_EQ(*read_u32_at(past, 4), 0u);
    EXPECT_FALSE(read_save_section(past)->crc_ok);
    // Read side: an area of 6,145 bytes is not checked even when its word matches.
    auto raw = save_chunk_area(std::vector<RawChunk>{});
    // The terminator stays in front, so chunk reading ends there and the filler is not taken for
    // chunks, though it counts towards the length and the CRC.
    raw.resize(6145, 0x5A);
    EXPECT_FALSE(read_save_section(save_section_bytes(6145, save_crc16(raw), raw))->crc_ok);
}

TEST(SaveFile, SizesAndNames) {
    EXPECT_EQ(save_section_size({}), 16u);
    const uint32_t lengths[] = {1, 4};
    // Lengths 1 and 4 both occupy 4 bytes: 16 + (8 + 4) + (8 + 4) = 40.
    EXPECT_EQ(save_section_size(lengths), 40u);
    EXPECT_EQ(save_slot_file_name(3), "save3.bin");
    EXPECT_EQ(make_save_chunk(std::vector<uint8_t>(5), 1).padding.size(), 3u);
    EXPECT_EQ(make_save_chunk(std::vector<uint8_t>(8), 1).padding.size(), 0u);
}

TEST(SaveTemplate, ReadsTheThreeFiles) {
    // Three pairs of offset and size take 24 bytes. The contents follow at 24, 28 and 33, and the
    // file ends at 37.
    const auto file = save_template_bytes(bytes_of_text("icon"), bytes_of_text("ico!!"), bytes_of_text("save"));
    auto t = read_save_template(file);
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->icon_sys, bytes_of_text("icon"));
    EXPECT_EQ(t->static_ico, bytes_of_text("ico!!"));
    EXPECT_EQ(t->template_save, bytes_of_text("save"));

    auto past = file;
    past.pop_back();  // the third range now runs one byte past the end
    auto r = read_save_template(past);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::range("save template", 33, 4, 36));
    // The cut falls inside the third pair. The first range, 24 to 28, is past the end as well, yet
    // the u32 at 16 is reported, so the whole table is read before the ranges are checked.
    auto cut = read_save_template(Bytes(file).first(18));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), FormatError::range("u32", 16, 4, 18));
    auto huge = file;
    // In 32 bits 24 + 0xFFFFFFFF wraps to 23, which would seem to fit in 37 bytes; the expected
    // error rules that out.
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0xFF;  // size 0xFFFFFFFF
    EXPECT_EQ(read_save_template(huge).error(), FormatError::range("icon.sys", 24, 0xFFFFFFFFu, 37));
}

}  // namespace
}  // namespace qz::formats
