/*
 * Checks lookups over loaded level data against small hand-made tables: sorted collision leaves,
 * texture slots, records by id, subtitles by tick, and blocks found through offset lists. The
 * tests share no state, and their inputs sit on boundaries such as first and last entries,
 * duplicates, and ranges that just fit or just fail. A miss has several forms here: a false flag
 * with an index, an empty optional, a null pointer or a skipped entry. Malformed moby sequences
 * are the exception, as they give an error.
 */
#include "qz-formats/src/level/level_lookups.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// Takes z, y, x, the order in which the leaves are sorted, whereas search_cell_by_coords takes x,
// y, z.
CollisionLeaf leaf(int16_t z, int16_t y, int16_t x) {
    CollisionLeaf l;
    l.x = x, l.y = y, l.z = z;
    return l;
}

TEST(LevelLookups, SearchCellByCoords) {
    const CollisionLeaf leaves[] = {leaf(-2, 7, 0), leaf(0, 0, 0), leaf(0, 0, 5), leaf(1, -1, 0), leaf(1, 0, 0)};
    struct Case {
        int16_t z, y, x;
        bool found;
        size_t index;
    };
    // On a miss the index is where the leaf would be inserted: (0, 0, 3) sorts between x 0 and x
    // 5, giving 2, and (1, 0, 1) sorts after the last leaf, giving 5.
    const Case cases[] = {{0, 0, 3, false, 2}, {0, 0, 5, true, 2}, {-2, 7, 0, true, 0}, {-3, 100, 100, false, 0},
                          {1, -1, 0, true, 3}, {1, 0, 1, false, 5}, {0, -1, 9, false, 1}};
    for (const auto& c : cases) {
        const auto r = search_cell_by_coords(leaves, c.x, c.y, c.z);
        EXPECT_EQ(r, std::pair(c.found, c.index)) << c.z << "," << c.y << "," << c.x;
    }
    const CollisionLeaf three[] = {leaf(0, 0, 0), leaf(0, 0, 5), leaf(1, 0, 0)};
    EXPECT_EQ(search_cell_by_coords(three, 3, 0, 0), std::pair(false, size_t{1}));
    EXPECT_EQ(search_cell_by_coords({}, 0, 0, 0), std::pair(false, size_t{0}));
}

TEST(LevelLookups, FxTextureSlot) {
    const FxTextureSlots t{{0, 0x1002, 0x0FFF, 0x1005, 0x7FFFFFFF}, 0x1000, {10, 11, 12, 13}};
    EXPECT_EQ(fx_texture_slot(t, 0), 10);             // address 0: position 0
    EXPECT_EQ(fx_texture_slot(t, 1), 12);             // 0x1002 - 0x1000
    EXPECT_EQ(fx_texture_slot(t, 2), std::nullopt);   // below the base
    EXPECT_EQ(fx_texture_slot(t, 3), std::nullopt);   // past the slots
    EXPECT_EQ(fx_texture_slot(t, 5), std::nullopt);   // no such texture
    // In 32 bits the difference is 0xFFFFFFFF, which is none of the 16 slots whether read as
    // signed or unsigned.
    const FxTextureSlots wrap{{0x7FFFFFFF}, 0x80000000u, std::vector<uint8_t>(16)};
    EXPECT_EQ(fx_texture_slot(wrap, 0), std::nullopt);  // the subtraction overflows
    // Address 0 still means position 0, but there is no slot to read.
    EXPECT_EQ(fx_texture_slot(FxTextureSlots{{0}, 5, {}}, 0), std::nullopt);
}

TEST(LevelLookups, FindRecordById) {
    struct R {
        uint32_t id;
    };
    // Id 4 occurs twice and the first one wins; a miss returns the record count, 3.
    const R records[] = {{4}, {9}, {4}};
    EXPECT_EQ(find_record_by_id<R>(records, 4), std::pair(true, size_t{0}));
    EXPECT_EQ(find_record_by_id<R>(records, 9), std::pair(true, size_t{1}));
    EXPECT_EQ(find_record_by_id<R>(records, 5), std::pair(false, size_t{3}));
}

TEST(LevelLookups, SceneSubtitleAt) {
    CutScene scene;
    scene.chunks.resize(2);
    SceneSubtitle a, b, c;
    a.first_tick = -10, a.last_tick = 3, a.value14 = 1;
    b.first_tick = 3, b.last_tick = 50, b.value14 = 2;
    c.first_tick = 96, c.last_tick = 100, c.value14 = 3;
    scene.chunks[0].subtitles = {a, b};
    scene.chunks[1].subtitles = {c};
    // 0 stands for no subtitle, so the value14 of the subtitles above must not be 0.
    auto at = [&](int32_t tick) -> int {
        const auto* s = scene_subtitle_at(scene, tick);
        return s ? s->value14 : 0;
    };
    EXPECT_EQ(at(-5), 1);  // chunk 0
    EXPECT_EQ(at(3), 1);   // the first that shows it
    EXPECT_EQ(at(4), 2);
    EXPECT_EQ(at(50), 2);
    EXPECT_EQ(at(51), 0);
    EXPECT_EQ(at(95), 0);
    EXPECT_EQ(at(96), 3);  // NTSC: chunk 1
    EXPECT_EQ(at(200), 0);  // no chunk 2
    // The subtitle now covers tick 90 but is stored in chunk 1. With 96 ticks a chunk, 90 / 96
    // selects chunk 0, and the other chunks are not searched.
    scene.chunks[1].subtitles[0].first_tick = 80;
    EXPECT_EQ(at(90), 0);  // NTSC: chunk 0
    scene.region = SceneRegion::Pal;
    EXPECT_EQ(at(90), 3);  // PAL: 80 ticks a chunk, so chunk 1
}

TEST(LevelLookups, CollectClassBlocks) {
    ByteWriter data;
    data.pad_to(800);
    for (uint32_t header : {200u, 500u}) {
        data.put_u32(header + 20, header + 40);  // the 80-byte block follows the header
        data.put_u8(header + 40, static_cast<uint8_t>(header / 100));
    }
    // Offsets 0 and -1 mean no class and are dropped, so index keeps the position in this list: 1
    // and 3.
    const int32_t offsets[] = {0, 200, -1, 500};
    const auto blocks = collect_class_blocks(offsets, data.bytes);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].index, 1u);
    EXPECT_EQ(blocks[0].bytes[0], 2);
    EXPECT_EQ(blocks[1].index, 3u);
    EXPECT_EQ(blocks[1].bytes[0], 5);
    // In 800 bytes, the word at 790 + 20 is out of reach, and a block at 760 would end at 840.
    // Both entries are skipped without an error.
    const int32_t past[] = {790, 700};  // a header cut short; one whose block would run past the end
    data.put_u32(720, 760);
    EXPECT_TRUE(collect_class_blocks(past, data.bytes).empty());
}

TEST(LevelLookups, CollectMobySequences) {
    test::SequenceSpec spec;
    spec.frames.resize(1);
    spec.frames[0].quats = {{0, 0, 0, 0x7FFF}};
    ByteWriter blob;
    blob.pad_to(64);
    blob.raw(test::encode_sequence(spec, 64));
    // Unlike the class blocks, the result keeps one entry per offset, empty for 0 and negative
    // ones. Offset 0 means none, hence the 64 bytes of padding before the sequence.
    const int32_t offsets[] = {0, 64, -8};
    auto r = collect_moby_sequences(offsets, blob.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 3u);
    EXPECT_FALSE((*r)[0].has_value());
    ASSERT_TRUE((*r)[1].has_value());
    EXPECT_EQ((*r)[1]->frames.size(), 1u);
    EXPECT_FALSE((*r)[2].has_value());
    // The first offset is good, yet the second, at the very end of the blob, fails the whole call.
    const int32_t bad[] = {64, int32_t(blob.size())};
    ASSERT_FALSE(collect_moby_sequences(bad, blob.bytes).ok());
    EXPECT_EQ(collect_moby_sequences(bad, blob.bytes).error(),
              FormatError::range("moby sequence header", blob.size(), 28, blob.size()));
}

TEST(LevelLookups, ReadOptionalBytes) {
    // A read needs 4 more bytes after the ones it returns: 100 + 10 + 4 is 114, so 113 bytes are
    // too few.
    std::vector<uint8_t> buf(114);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(read_optional_bytes(buf, 100, 10), (std::vector<uint8_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
    EXPECT_EQ(read_optional_bytes(Bytes(buf).first(113), 100, 10), std::nullopt);
    EXPECT_EQ(read_optional_bytes(buf, 0, 10), std::nullopt);
    EXPECT_EQ(read_optional_bytes(buf, -4, 1), std::nullopt);
    // A count of zero at a valid offset gives an empty vector, not nullopt.
    EXPECT_EQ(read_optional_bytes(buf, 110, 0), std::vector<uint8_t>{});
    // Offset plus count exceeds the 32-bit signed range here and must still count as past the end.
    EXPECT_EQ(read_optional_bytes(buf, INT32_MAX, 255), std::nullopt);
}

}  // namespace
}  // namespace qz::formats
