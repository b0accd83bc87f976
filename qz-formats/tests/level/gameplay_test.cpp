/*
 * Builds small gameplay files in memory, reads them back through the section readers and compares
 * the values or the exact error. A writer places each section and stores its offset in a header
 * word; the offset it returns lets a test damage or cut the file at a known byte. Range errors are
 * compared by label, offset, bytes needed and bytes available, so they also pin the order in which
 * a reader touches the file. Some readers report offsets from the start of the file and others
 * from the start of their section, and the expected figures differ accordingly.
 */
#include "qz-formats/src/level/gameplay.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;
using testing::GameplayWriter;

using test::cut;

// A section has no stored length here: it ends where the next listed offset begins, and the last
// one ends at the file size. Sections are therefore sorted by offset first, and two that share an
// offset leave the earlier name with a length of zero.
TEST(GameplaySections, ListedByOffsetThenName) {
    GameplayWriter w;
    const uint32_t cams = w.set_section("cameras", std::vector<uint8_t>(32));
    const uint32_t lights = w.set_section("point_lights", std::vector<uint8_t>(16));
    w.set_section("unused_90", std::vector<uint8_t>(8));
    w.set_word("level_settings", lights);  // shares the offset: name order decides
    w.set_word("directional_lights", 0x80000000u);  // negative: not listed
    const auto file = w.bytes();
    auto r = gameplay_sections(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const std::vector<GameplaySection> expected = {
        {"cameras", cams, lights},
        {"level_settings", lights, lights},  // empty: the next starts where it starts
        {"point_lights", lights, lights + 16},
        {"unused_90", lights + 16, file.size()},
    };
    EXPECT_EQ(*r, expected);
}

TEST(GameplaySections, Failures) {
    GameplayWriter past;
    past.set_section("cameras", std::vector<uint8_t>(16));
    past.set_word("paths", 0x10000);
    GameplayWriter alone;
    alone.set_word("paths", 0x10000);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError expected;
    };
    // The last header word sits at 0x90 and needs 148 bytes, so 147 is one short. In the second
    // case cameras takes its end from the offset of paths, 0x10000, so the error names cameras
    // although the bad word belongs to paths. With paths alone, the same word is reported under
    // its own name.
    const Case cases[] = {
        {"147-byte header", cut(GameplayWriter().bytes(), 147), FormatError::range("u32", 0x90, 4, 147)},
        {"successor past the end", past.bytes(), FormatError::msg("gameplay section cameras runs past the end")},
        {"only section past the end", alone.bytes(), FormatError::msg("gameplay section paths runs past the end")},
    };
    for (const auto& c : cases) testing::expect_outcome(gameplay_sections(c.file), c.expected, c.what);
}

TEST(LevelSettings, ShipPlacement) {
    struct Case {
        float first;
        bool ship;
    };
    // A ship is placed only when the first float is greater than zero. Negative zero and NaN both
    // fail that comparison, while 1e-40f is subnormal and must still count as positive, so a
    // comparison that flushes subnormals to zero would break the last case.
    const Case cases[] = {{0.0f, false}, {-0.0f, false}, {NAN, false}, {-1.0f, false}, {1.0f, true}, {1e-40f, true}};
    for (const auto& c : cases) {
        GameplayWriter w;
        w.set_section("level_settings", testing::level_settings_section({c.first, 2.0f, 3.0f, 4.0f}));
        auto r = read_level_settings_floats(w.bytes());
        ASSERT_TRUE(r.ok());
        // The result holds an optional: success with no value means the level places no ship,
        // which is different from a read error. Hence the double dereference below, once for the
        // result and once for the optional.
        ASSERT_EQ(r->has_value(), c.ship) << c.first;
        if (c.ship) {
            EXPECT_EQ((**r)[0], Ps2Float::from_host(c.first));
            EXPECT_EQ((**r)[3], Ps2Float::from_host(4.0f));
        }
    }
    GameplayWriter w;
    const uint32_t at = w.set_section("level_settings", testing::level_settings_section({1.0f, 2.0f, 3.0f, 4.0f}));
    // The cut leaves two of the four bytes of the word at 48, so this shows that the reader goes
    // on past the four ship floats and fails on that later word.
    EXPECT_EQ(read_level_settings_floats(cut(w.bytes(), at + 50)).error(), FormatError::range("u32", at + 48, 4, at + 50));
    // Offset 0 is read as it stands: the header itself.
    EXPECT_FALSE(*read_level_settings_floats(GameplayWriter().bytes()));
}

// A camera record is eight words: the type first, six filler words with distinct values so that a
// swapped word shows, and the pvar index last, where -1 means no block.
std::array<uint32_t, 8> camera(uint32_t type, int32_t pvar) {
    return {type, 1, 2, 3, 4, 5, 6, static_cast<uint32_t>(pvar)};
}

TEST(Cameras, CountsAndRecords) {
    struct Case {
        int32_t count;
        std::optional<FormatError> expected;
        size_t cameras;
    };
    // The limit of 48 is inclusive. A negative count is not an error here, unlike in the shared
    // data and fog zone readers; it reads as no cameras.
    const Case cases[] = {
        {48, std::nullopt, 48},
        {49, FormatError::msg("camera count 49 (the runtime has 48 slots)"), 0},
        {-2, std::nullopt, 0},
        {0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The section holds 49 full records in each case and only its count word is overwritten.
        // Count 49 therefore fails because of the slot limit and not because the data runs out.
        std::vector<std::array<uint32_t, 8>> cams(49, camera(3, -1));
        auto section = testing::cameras_section(cams);
        ByteBuilder b;
        b.put_bytes(0, section).put_i32(0, c.count);
        GameplayWriter w;
        w.set_section("cameras", b.bytes());
        auto r = read_cameras(w.bytes());
        testing::expect_outcome(r, c.expected, std::to_string(c.count));
        if (r.ok()) {
            EXPECT_EQ(r->size(), c.cameras);
        }
    }
    GameplayWriter w;
    const std::vector<std::array<uint32_t, 8>> two = {camera(1, 0), camera(2, -1)};
    const uint32_t at = w.set_section("cameras", testing::cameras_section(two));
    auto r = read_cameras(w.bytes());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, two);
    // Records start 16 bytes into the section and take 32 bytes each, so the second camera's last
    // word is at 16 + 32 + 28 = 76. The cut at 78 leaves only half of it.
    EXPECT_EQ(read_cameras(cut(w.bytes(), at + 16 + 32 + 30)).error(),
              FormatError::range("u32", at + 16 + 32 + 28, 4, at + 16 + 32 + 30));
    EXPECT_TRUE(read_cameras(GameplayWriter().bytes())->empty());
}

TEST(Cameras, PrivateVariableBlocks) {
    GameplayWriter w;
    // The indices run against the camera order, 1, none, 0, so a reader that paired blocks with
    // cameras by position would fail. The blocks also differ in length, which checks that each
    // size comes from its own table entry.
    const std::vector<std::array<uint32_t, 8>> cams = {camera(1, 1), camera(2, -1), camera(3, 0)};
    w.set_section("cameras", testing::cameras_section(cams));
    const std::vector<std::vector<uint8_t>> blocks = {{1, 2, 3}, {9, 8, 7, 6, 5}};
    testing::set_pvar_sections(w, blocks);
    auto r = read_level_cameras(w.bytes());
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].words, cams[0]);
    EXPECT_EQ((*r)[0].pvar, blocks[1]);
    EXPECT_FALSE((*r)[1].pvar.has_value());
    EXPECT_EQ((*r)[2].pvar, blocks[0]);

    // Without a pvar table every camera has no block.
    GameplayWriter bare;
    bare.set_section("cameras", testing::cameras_section(cams));
    auto none = read_level_cameras(bare.bytes());
    ASSERT_TRUE(none.ok());
    for (const auto& c : *none) EXPECT_FALSE(c.pvar.has_value());
}

TEST(PvarBlock, Failures) {
    GameplayWriter w;
    const std::vector<std::vector<uint8_t>> blocks = {{1, 2, 3, 4}};
    testing::set_pvar_sections(w, blocks);
    const auto file = w.bytes();
    // The header word at 84 points to the pvar table and the one at 88 to the block data. Only the
    // low two bytes are combined, which is enough while these small test files stay below 64 KiB.
    const uint32_t table = file[84] | file[85] << 8;
    auto negative = file;
    // An entry is an offset word followed by a size word, both little-endian. Byte 7 is the top
    // byte of the size, so 0x80 sets its sign bit.
    negative[table + 7] = 0x80;  // size of entry 0
    auto long_block = file;
    // Byte 5 is the second byte of the size, so 0x10 adds 4096 to the original 4 and gives the
    // 4100 expected in the range error.
    long_block[table + 5] = 0x10;  // 4 + 4096 bytes
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t index;
        std::optional<FormatError> expected;
    };
    // The table pointer is read before the data pointer, hence failures at 84 and then 88. Index
    // -1 is a success without a block, as cameras use it. Entry 3 starts 3 * 8 = 24 bytes into the
    // table, and the cut leaves two bytes of its first word.
    const Case cases[] = {
        {"87 bytes", cut(file, 87), 0, FormatError::range("u32", 84, 4, 87)},
        {"91 bytes", cut(file, 91), 0, FormatError::range("u32", 88, 4, 91)},
        {"negative index", file, -1, std::nullopt},
        {"entry past the table", cut(file, table + 8 * 3 + 2), 3, FormatError::range("u32", table + 24, 4, table + 26)},
        {"negative entry", negative, 0, FormatError::msg("pvar 0: negative table entry")},
        {"block past the end", long_block, 0,
         FormatError::range("pvar block", file[88] | file[89] << 8, 4100, file.size())},
    };
    for (const auto& c : cases) testing::expect_outcome(read_pvar_block(c.file, c.index), c.expected, c.what);
}

TEST(SharedData, BytesAndLinks) {
    GameplayWriter w;
    // Five bytes is deliberately not a multiple of four: the links follow the data with no
    // padding, so they start at 16 + 5 = 21 in the section and have to be read unaligned.
    const std::vector<uint8_t> data = {5, 6, 7, 8, 9};
    const std::vector<std::array<uint32_t, 3>> links = {{3, 0x10, 0xAABBCCDD}, {0xFFFF, 2, 1}};
    const uint32_t at = w.set_section("shared_data", testing::shared_data_section(data, links));
    const auto file = w.bytes();
    EXPECT_EQ(*read_shared_data(file), data);
    EXPECT_EQ(*read_shared_data_links(file),
              (std::vector<SharedDataLink>{{3, 0x10, 0xAABBCCDD}, {0xFFFF, 2, 1}}));
    EXPECT_TRUE(read_shared_data(GameplayWriter().bytes())->empty());
    EXPECT_TRUE(read_shared_data_links(GameplayWriter().bytes())->empty());

    auto neg_size = file, neg_count = file, big = file;
    // Bytes 3 and 7 are the top bytes of the size and count words, so 0x80 makes each negative.
    // Setting byte 1 to 1 turns size 5 into 5 + 256 = 261.
    neg_size[at + 3] = 0x80;
    neg_count[at + 7] = 0x80;
    big[at + 1] = 1;  // 261 bytes of data
    EXPECT_EQ(read_shared_data(neg_size).error(), FormatError::msg("negative shared data size"));
    // The links reader needs the data size to find where the links begin, so a negative size stops
    // it just as a negative count does.
    EXPECT_EQ(read_shared_data_links(neg_size).error(), FormatError::msg("negative shared data size / count"));
    EXPECT_EQ(read_shared_data_links(neg_count).error(), FormatError::msg("negative shared data size / count"));
    EXPECT_EQ(read_shared_data(big).error(), FormatError::range("pvar shared data", at + 16, 261, file.size()));
    EXPECT_EQ(read_shared_data(cut(file, 79)).error(), FormatError::range("u32", 76, 4, 79));
    // A link is 8 bytes, two 16-bit fields and a word. The cut falls one byte into the second
    // field of the second link, so the first link and the field before it are read without error.
    EXPECT_EQ(read_shared_data_links(cut(file, at + 16 + 5 + 8 + 3)).error(),
              FormatError::range("u16", at + 16 + 5 + 8 + 2, 2, at + 16 + 5 + 8 + 3));
}

TEST(PointLights, LightsAndGrid) {
    GameplayWriter w;
    const std::vector<std::array<uint32_t, 5>> lights = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    const std::vector<uint32_t> grid = {0x11, 0x22, 0x33};
    w.set_section("point_lights", testing::point_lights_section(lights));
    w.set_section("point_light_grid", testing::point_light_grid_section(grid));
    auto r = read_point_lights(w.bytes());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->lights, (std::vector<PointLight>{{{1, 2, 3, 4, 5}}, {{6, 7, 8, 9, 10}}}));
    EXPECT_EQ(r->grid, grid);

    GameplayWriter negative;
    ByteBuilder section;
    // Only the count word changes and the two records stay in place, so the empty result comes
    // from the negative count. With no grid section set, the grid is empty as well.
    section.put_bytes(0, testing::point_lights_section(lights)).put_i32(0, -3);
    negative.set_section("point_lights", section.bytes());
    auto none = read_point_lights(negative.bytes());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->lights.empty());
    EXPECT_TRUE(none->grid.empty());

    GameplayWriter tiny, counted;
    tiny.set_section("point_lights", std::vector<uint8_t>{1, 0});
    EXPECT_EQ(read_point_lights(tiny.bytes()).error(), FormatError::range("u32", 0, 4, 2));
    section.put_i32(0, 3);  // one record more than the section holds
    counted.set_section("point_lights", section.bytes());
    // Each light fills 32 bytes although only five words are kept, so a third record would start
    // at 16 + 2 * 32 = 80, exactly the section's end. The offsets in this error count from the
    // section start.
    EXPECT_EQ(read_point_lights(counted.bytes()).error(), FormatError::range("u32", 80, 4, 80));
}

// The 42 in the first word marks the record, so comparing whole records also proves that the
// reader leaves everything but the words at 72 and 76 untouched.
Record128 fog_record(int32_t w72, int32_t w76) {
    ByteBuilder b(128);
    b.put_i32(0, 42).put_i32(72, w72).put_i32(76, w76);
    return testing::record_of<128>(b);
}

TEST(FogZones, NegativeWordsBecomeEleven) {
    GameplayWriter w;
    const std::vector<Record16> circles = {testing::record_of<16>(std::vector<uint8_t>(16, 1)),
                                           testing::record_of<16>(std::vector<uint8_t>(16, 2))};
    // Each record has one negative word in a different place, -1 at 72 and -100 at 76. Zero and 5
    // must survive, so the replacement depends on the sign alone.
    const std::vector<Record128> records = {fog_record(-1, 0), fog_record(5, -100)};
    const uint32_t at = w.set_section("env_transitions", testing::fog_zones_section(circles, records));
    const auto file = w.bytes();
    auto r = read_fog_zones(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->circles, circles);
    ASSERT_EQ(r->records.size(), 2u);
    EXPECT_EQ(r->records[0], fog_record(11, 0));
    EXPECT_EQ(r->records[1], fog_record(5, 11));

    auto negative = file;
    negative[at + 3] = 0x80;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError expected;
    };
    // The circles start at 16 and take 2 * 16 = 32 bytes, so the records start at 48 and take 2 *
    // 128 = 256. Each array is checked as a whole, which is why the errors ask for 32 and 256
    // bytes and not for one element.
    const Case cases[] = {
        {"131 bytes", cut(file, 131), FormatError::range("u32", 128, 4, 131)},
        {"negative count", negative, FormatError::msg("negative fog zone count")},
        {"circles cut", cut(file, at + 40), FormatError::range("fog zone circles", at + 16, 32, at + 40)},
        {"records cut", cut(file, at + 48 + 255), FormatError::range("fog zone records", at + 48, 256, at + 48 + 255)},
    };
    for (const auto& c : cases) testing::expect_outcome(read_fog_zones(c.file), c.expected, c.what);
    EXPECT_TRUE(read_fog_zones(GameplayWriter().bytes())->records.empty());
}

TEST(OcclusionMappings, CountsAndArrays) {
    struct Case {
        uint32_t tfrags, ties, mobys;
        std::optional<FormatError> expected;
    };
    // The three counts together may reach 100000, and one more is refused. In the fourth case the
    // sum wraps to 1 in 32 bits, so it would pass if the counts were simply added as 32-bit words.
    const Case cases[] = {
        {50000, 25000, 25000, std::nullopt},
        {50000, 25000, 25001, FormatError::msg("occlusion mappings: bad counts")},
        {0, 0x80000000u, 0, FormatError::msg("occlusion mappings: bad counts")},
        {0xFFFFFFFFu, 1, 1, FormatError::msg("occlusion mappings: bad counts")},
        {2, 1, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        auto rec = [](uint32_t n, uint8_t v) {
            // Oversized counts get an empty array, since building billions of records would
            // exhaust memory; the count words are written over the section afterwards. The fill
            // bytes 1, 2 and 3 tell the three arrays apart when their last elements are checked.
            return std::vector<Record8>(n > 100000 ? 0 : n, testing::record_of<8>(std::vector<uint8_t>(8, v)));
        };
        auto section = testing::occlusion_mappings_section(rec(c.tfrags, 1), rec(c.ties, 2), rec(c.mobys, 3));
        ByteBuilder b;
        b.put_bytes(0, section).put_u32(0, c.tfrags).put_u32(4, c.ties).put_u32(8, c.mobys);
        GameplayWriter w;
        w.set_section("occlusion_mappings", b.bytes());
        auto r = read_occlusion_mappings(w.bytes());
        testing::expect_outcome(r, c.expected, std::to_string(c.mobys));
        if (r.ok() && !c.expected) {
            ASSERT_TRUE(r->has_value());
            EXPECT_EQ((*r)->tfrags.size(), c.tfrags);
            EXPECT_EQ((*r)->mobys.size(), c.mobys);
            EXPECT_EQ((*r)->ties.back().bytes[0], 2);
            EXPECT_EQ((*r)->mobys.back().bytes[7], 3);
        }
    }
    GameplayWriter w;
    const std::vector<Record8> one(1);
    const uint32_t at = w.set_section("occlusion_mappings", testing::occlusion_mappings_section(one, one, one));
    const auto file = w.bytes();
    EXPECT_EQ(read_occlusion_mappings(cut(file, 143)).error(), FormatError::range("u32", 140, 4, 143));
    EXPECT_EQ(read_occlusion_mappings(cut(file, at - 1)).error(),
              FormatError::range("occlusion mappings", at, 0, at - 1));
    EXPECT_EQ(read_occlusion_mappings(cut(file, at + 10)).error(), FormatError::range("u32", 8, 4, 10));
    // With one 8-byte record per array after the 16-byte header, tfrags sit at 16, ties at 24 and
    // mobys at 32. The section needs 40 bytes, so cutting it to 39 breaks only the last array.
    EXPECT_EQ(read_occlusion_mappings(cut(file, at + 39)).error(), FormatError::range("moby mappings", 32, 8, 39));
    EXPECT_FALSE(read_occlusion_mappings(GameplayWriter().bytes())->has_value());
}

}  // namespace
}  // namespace qz::formats
