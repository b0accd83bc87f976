/*
 * Checks how a core index becomes tables and named byte ranges, and how a level WAD header becomes
 * its parts. The CoreHeader tests build an index, either with CoreWriter or by putting words
 * straight into a zeroed buffer, parse it against a data length, then compare names, offsets and
 * sizes or the error. Parsing gets only that length, so the data bytes matter just where
 * find_core_block cuts a view out of them. The LevelWad tests build small files from pairs of
 * sector start and sector count, at 2048 bytes a sector. No test depends on another.
 */
#include "qz-formats/src/level/level_core.hpp"

#include <gtest/gtest.h>

#include <map>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;
using testing::CoreBlockField;
using testing::CoreWriter;

std::vector<uint8_t> filler(size_t n, uint8_t v = 0xAB) { return std::vector<uint8_t>(n, v); }

// Keyed by name, so blocks that share a start stay separate entries. Looking up a missing name
// with [] yields {0, 0}, which fails a comparison instead of crashing.
std::map<std::string, std::pair<uint64_t, uint64_t>> block_map(const CoreHeader& h) {
    std::map<std::string, std::pair<uint64_t, uint64_t>> m;
    for (const auto& b : h.blocks) m.emplace(b.name, std::pair{b.offset, b.size});
    return m;
}

TEST(CoreHeader, ReadsTablesAndCutsBlocksAtTheNextBoundary) {
    CoreWriter w;
    const uint32_t tfrags = w.set_block(CoreBlockField::Tfrags, filler(0x40));
    const uint32_t sky = w.set_block(CoreBlockField::Sky, filler(0x20));
    const uint32_t coll = w.set_block(CoreBlockField::Collision, filler(0x30));
    const uint32_t tex = w.set_block(CoreBlockField::Textures, filler(0x10));
    // Classes get blocks only when they have a body: -7 below adds a table row but no block, hence
    // two moby classes and a single moby_class block.
    w.add_moby_class(7, filler(0x50));
    w.add_moby_class(-7, {});  // no block
    w.add_tie_class(1234, filler(0x10));
    w.add_shrub_class(3, filler(0x20));
    w.set_brannik_seq(12, filler(0x60));
    w.add_gadget(5, filler(0x10));
    w.textures[1].push_back(testing::texture_entry(0, 8, 8, 1, 2));
    w.gs_ram.push_back(testing::record_of<16>(filler(16, 1)));
    w.set_word(80, 0xCAFEBABE);
    const auto data = w.data();
    const auto index = w.index();

    auto r = read_core_header(index, data.size());
    ASSERT_TRUE(r.ok()) << r.error().message();
    const CoreHeader& h = *r;
    EXPECT_EQ(h.moby_classes.size(), 2u);
    EXPECT_EQ(h.moby_classes[0].i32(4), 7);
    EXPECT_EQ(h.tie_classes.size(), 1u);
    EXPECT_EQ(h.shrub_classes.size(), 1u);
    EXPECT_EQ(h.moby_textures.size(), 1u);
    EXPECT_TRUE(h.tfrag_textures.empty());
    EXPECT_EQ(h.gs_ram.size(), 1u);
    EXPECT_EQ(h.gadgets.size(), 1u);
    // All 256 slots are present though one was set; the ASSERT protects the read of slot 12
    // further down.
    ASSERT_EQ(h.brannik_seqs.size(), 256u);
    EXPECT_EQ(h.word(80), 0xCAFEBABEu);
    EXPECT_FALSE(h.second_game);

    // Class, sequence and gadget offsets are read back from the parsed tables, so the expected
    // ranges follow wherever the writer placed the bodies.
    const uint32_t moby7 = h.moby_classes[0].u32(0);
    const uint32_t tie = h.tie_classes[0].u32(0);
    const uint32_t shrub = h.shrub_classes[0].u32(0);
    const uint32_t seq = h.brannik_seqs[12];
    const uint32_t gadget = h.gadgets[0].u32(0);
    // Blocks were appended in this order, so each ends where the next begins.
    const std::vector<std::tuple<std::string, uint64_t, uint64_t>> expected = {
        {"tfrags", tfrags, sky - tfrags},  // ends at the sky (no occlusion)
        {"sky", sky, coll - sky},
        {"collision", coll, tex - coll},
        {"textures", tex, moby7 - tex},
        {"moby_class/0007", moby7, tie - moby7},
        {"tie_class/1234", tie, shrub - tie},
        {"shrub_class/0003", shrub, seq - shrub},
        {"brannik_seq/012", seq, gadget - seq},
        {"gadget/0005", gadget, data.size() - gadget},  // the last runs to the data's end
    };
    // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(h.blocks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(h.blocks[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(h.blocks[i].offset, std::get<1>(expected[i])) << h.blocks[i].name;
        EXPECT_EQ(h.blocks[i].size, std::get<2>(expected[i])) << h.blocks[i].name;
    }
    auto coll_block = find_core_block(h.blocks, data, "collision");
    ASSERT_TRUE(coll_block.ok());
    ASSERT_TRUE(coll_block->has_value());
    // Comparing pointers proves the block is a view into the caller's data and not a copy, so data
    // has to outlive it.
    EXPECT_EQ((*coll_block)->data(), data.data() + coll);
}

// The fixed header needs 188 bytes (0xbc). The trailing value is optional: an index of exactly 188
// bytes parses and reports UINT64_MAX for it, while 200 bytes are enough to read it.
TEST(CoreHeader, IndexLengthEdges) {
    CoreWriter w;
    w.set_trailing(0x1122334455667788ull);
    auto index = w.index();
    ASSERT_GE(index.size(), 200u);

    auto short_one = read_core_header(std::span(index).first(187), 0);
    ASSERT_FALSE(short_one.ok());
    EXPECT_EQ(short_one.error(), FormatError::range("core header", 0, 0xbc, 187));
    EXPECT_EQ(short_one.error().message(), "read out of bounds for core header at 0x0 (+0xbc) in a 0xbb-byte buffer");

    auto bare = read_core_header(std::span(index).first(188), 0);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->trailing, UINT64_MAX);
    EXPECT_TRUE(bare->blocks.empty());

    auto full = read_core_header(std::span(index).first(200), 0);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->trailing, 0x1122334455667788ull);
}

TEST(CoreHeader, TableFailures) {
    // Room for the 188-byte header and 100001 records of 16 bytes, 1600204 bytes in all. A table
    // one over the limit therefore still fits, and its failure can come only from the count check.
    constexpr uint64_t kLen = 188 + 16 * 100001;
    struct Case {
        const char* what;
        // Applied to a zeroed index of kLen bytes, so whatever a case leaves alone reads as
        // absent.
        std::function<void(ByteBuilder&)> damage;
        bool second_game;
        std::optional<FormatError> expected;  // none: parses
    };
    // Counts and offsets sit in neighbouring words, such as 24 and 28 for moby classes. A zero
    // offset or a negative count is not an error. Two moby rows need 64 bytes but 38 remain; the
    // brannik table needs 0x400 bytes but 1000 remain. The gadget table is bounds-checked only for
    // the first game, and its 100001 rows end exactly at kLen.
    const Case cases[] = {
        {"count at the limit", [](ByteBuilder& b) { b.put_i32(48, 100000).put_i32(52, 188); }, false, std::nullopt},
        {"count above the limit",
         [](ByteBuilder& b) { b.put_i32(48, 100001).put_i32(52, 188); }, false,
         FormatError::msg("implausible count for tfrag textures")},
        {"moby table past the index",
         [](ByteBuilder& b) { b.put_i32(24, 2).put_i32(28, kLen - 38); }, false,
         FormatError::range("moby class table", kLen - 38, 64, kLen)},
        {"positive count, offset 0", [](ByteBuilder& b) { b.put_i32(40, 5).put_i32(44, 0); }, false, std::nullopt},
        {"negative count", [](ByteBuilder& b) { b.put_i32(32, -1).put_i32(36, 200); }, false, std::nullopt},
        {"gadget table outside, first game",
         [](ByteBuilder& b) { b.put_i32(128, 1).put_i32(132, kLen - 8); }, false,
         FormatError::range("gadget table", kLen - 8, 16, kLen)},
        {"gadget table outside, second game",
         [](ByteBuilder& b) { b.put_i32(128, 1).put_i32(132, kLen - 8); }, true, std::nullopt},
        {"gadget count has no limit",
         [](ByteBuilder& b) { b.put_i32(128, 100001).put_i32(132, 188); }, false, std::nullopt},
        {"brannik table 1000 bytes before the end",
         [](ByteBuilder& b) { b.put_i32(120, kLen - 1000); }, false,
         FormatError::range("brannik seq table", kLen - 1000, 0x400, kLen)},
    };
    for (const auto& c : cases) {
        ByteBuilder b(kLen);
        c.damage(b);
        testing::expect_outcome(parse_core_header(b.bytes(), c.second_game, 0), c.expected, c.what);
    }
}

// The tfrags end is picked by priority, not by the nearest boundary: occlusion if nonzero, else
// sky, else collision. With occlusion 3000 and sky 2000 the block at 1000 ends at 3000, giving
// 2000 bytes. With all three zero there is no block, even though the data runs to 9000.
TEST(CoreHeader, TfragsBlockEnd) {
    struct Case {
        int32_t occlusion, sky, collision;
        std::optional<uint64_t> size;  // of a tfrags block at 1000
    };
    const Case cases[] = {
        {0, 0, 5000, 4000},
        {3000, 2000, 5000, 2000},
        {0, 2500, 5000, 1500},
        {0, 0, 0, std::nullopt},
        {500, 0, 0, std::nullopt},  // an end before the tfrags is no block
    };
    for (const auto& c : cases) {
        ByteBuilder b(188);
        b.put_i32(8, 1000).put_i32(12, c.occlusion).put_i32(16, c.sky).put_i32(20, c.collision);
        auto r = read_core_header(b.bytes(), 9000);
        ASSERT_TRUE(r.ok());
        auto m = block_map(*r);
        if (!c.size) {
            EXPECT_FALSE(m.count("tfrags")) << c.occlusion << " " << c.sky << " " << c.collision;
            continue;
        }
        ASSERT_TRUE(m.count("tfrags"));
        EXPECT_EQ(m["tfrags"], (std::pair<uint64_t, uint64_t>{1000, *c.size}));
    }
}

// Blocks with the same start both extend to the next different start: occlusion and sky at 100
// each end at 300, so neither comes out empty. The last block runs to the end bound, 1000 - 300 =
// 700 bytes for collision.
TEST(CoreHeader, EndBoundAndSharedStarts) {
    ByteBuilder b(188);
    b.put_i32(12, 100).put_i32(16, 100).put_i32(20, 300);  // occlusion and sky share a start
    auto from_caller = read_core_header(b.bytes(), 1000);
    ASSERT_TRUE(from_caller.ok());
    auto m = block_map(*from_caller);
    EXPECT_EQ(m["occlusion"], (std::pair<uint64_t, uint64_t>{100, 200}));
    EXPECT_EQ(m["sky"], (std::pair<uint64_t, uint64_t>{100, 200}));
    EXPECT_EQ(m["collision"], (std::pair<uint64_t, uint64_t>{300, 700}));

    // Word 140 is zero in the first parse, which makes the caller's 1000 the bound; set to 800, it
    // shortens collision to 800 - 300 = 500 bytes.
    b.put_i32(140, 800);  // the header's own size wins over the caller's length
    auto from_header = read_core_header(b.bytes(), 1000);
    ASSERT_TRUE(from_header.ok());
    EXPECT_EQ(block_map(*from_header)["collision"], (std::pair<uint64_t, uint64_t>{300, 500}));

    // A block past the end bound cannot be cut out.
    b.put_i32(140, 200);
    // The parse still succeeds with collision at 300 beyond the bound of 200; the error appears
    // only when the block is cut, although the 1000-byte buffer does reach past 300.
    auto past = read_core_header(b.bytes(), 1000);
    ASSERT_TRUE(past.ok());
    std::vector<uint8_t> data(1000);
    EXPECT_FALSE(find_core_block(past->blocks, data, "collision").ok());
}

// Class numbers are zero-padded to four characters with the sign counted, so -7 gives -007, and a
// longer number such as 12345 is kept whole. Sequence numbers are padded to three digits.
TEST(CoreHeader, BlockNames) {
    CoreWriter w;
    w.add_moby_class(-7, std::vector<uint8_t>(16));
    w.add_moby_class(12345, std::vector<uint8_t>(16));
    w.set_brannik_seq(0, std::vector<uint8_t>(16));
    w.set_brannik_seq(255, std::vector<uint8_t>(16));
    auto r = read_core_header(w.index(), w.data().size());
    ASSERT_TRUE(r.ok());
    std::vector<std::string> names;
    for (const auto& b : r->blocks) names.push_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string>{"moby_class/-007", "moby_class/12345", "brannik_seq/000",
                                               "brannik_seq/255"}));
}

// Part p has its start sector at byte 16 + 8p and its sector count at 20 + 8p.
std::vector<uint8_t> level_wad(std::vector<std::pair<uint32_t, uint32_t>> parts, size_t length) {
    ByteBuilder b(length);
    b.put_u32(0, 0x60).put_u32(8, 0x1234);
    for (size_t p = 0; p < parts.size(); ++p) b.put_u32(16 + 8 * p, parts[p].first).put_u32(20 + 8 * p, parts[p].second);
    // The puts above can grow the buffer past a short length, so it is trimmed back; the 18 and 22
    // byte files rely on this.
    b.resize(length);
    return b.take();
}

TEST(LevelWad, HeaderAndParts) {
    // Data at sector 1 (one sector), core bank cut by the end, gameplay absent.
    auto file = level_wad({{1, 1}, {2, 4}, {0, 0}, {9, 1}}, 2048 * 3 + 100);
    auto h = level_wad_header(file);
    ASSERT_TRUE(h.ok()) << h.error().message();
    EXPECT_EQ(h->data_start, 2048u);
    EXPECT_EQ(h->data_end, 4096u);
    EXPECT_EQ(h->word8, 0x1234u);

    auto core = level_wad_part(file, LevelWadPart::CoreBank);
    ASSERT_TRUE(core.ok());
    EXPECT_EQ(core->data(), file.data() + 4096);
    // Four sectors from byte 4096 would end at 12288, but the file has 6244 bytes, so the part is
    // clipped to 2148. Being cut at the tail is accepted, while starting beyond the file, as
    // Occlusion does at 18432, is an error.
    EXPECT_EQ(core->size(), 2048u + 100);
    auto gameplay = level_wad_part(file, LevelWadPart::Gameplay);
    ASSERT_TRUE(gameplay.ok());
    EXPECT_TRUE(gameplay->empty());
    auto occl = level_wad_part(file, LevelWadPart::Occlusion);
    ASSERT_FALSE(occl.ok());
    EXPECT_EQ(occl.error().message(), "level WAD part Occlusion starts past the file");
}

TEST(LevelWad, HeaderFailures) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError expected;
    };
    auto bad_size = level_wad({{1, 1}}, 4096);
    bad_size[0] = 0x64;
    auto no_data = level_wad({{1, 0}}, 4096);
    // Sector 2 begins at byte 4096, exactly the file's length: a start equal to the length already
    // counts as past the file.
    auto past = level_wad({{2, 1}}, 4096);
    const Case cases[] = {
        {"header size", bad_size, FormatError::msg("level WAD header size 0x64, 0x60 expected")},
        {"no data part", no_data, FormatError::msg("level WAD without a data part")},
        {"data past the file", past, FormatError::msg("level WAD part Data starts past the file")},
        {"cut before the sector word", level_wad({{1, 1}}, 18),
         FormatError::range("u32", 16, 4, 18)},
        {"cut before the count word", level_wad({{1, 1}}, 22), FormatError::range("u32", 20, 4, 22)},
        {"empty", {}, FormatError::range("u32", 0, 4, 0)},
    };
    for (const auto& c : cases) {
        auto r = level_wad_header(c.file);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what << ": " << r.error().message();
    }
}

}  // namespace
}  // namespace qz::formats
