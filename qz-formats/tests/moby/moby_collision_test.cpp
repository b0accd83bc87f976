/*
 * Checks the collision and shadow blocks that hang off a moby class, first one at a time and then
 * through the walks over a whole level. Small builders write the block's bytes, the test encoder
 * wraps them in a class, and the reader's result or exact error is compared. An absent block is a
 * successful but empty result, and the level walks leave such classes out.
 */
#include "qz-formats/src/moby/moby_collision.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;

// A collision blob: header, primitives (their first words), vertices, faces;
// the section sizes are the contents' unless given.
std::vector<uint8_t> blob(std::vector<int32_t> prims, size_t verts, std::vector<std::array<uint8_t, 4>> faces,
                          std::optional<int32_t> p_size = {}, std::optional<int32_t> f_size = {},
                          std::optional<int32_t> v_size = {}) {
    // The header is 16 bytes: two 16-bit words, then the byte sizes of primitives, faces and
    // vertices in that order. The data follows in a different order, with vertices before faces.
    // Giving a size explicitly changes the header but not the data, which is how the size cases
    // are made.
    ByteWriter w;
    w.u16(0x1234).u16(0x5678);
    w.i32(p_size.value_or(static_cast<int32_t>(32 * prims.size())));
    w.i32(f_size.value_or(static_cast<int32_t>(4 * faces.size())));
    w.i32(v_size.value_or(static_cast<int32_t>(8 * verts)));
    for (int32_t p : prims) w.i32(p).zeros(28);
    for (size_t i = 0; i < verts; ++i) w.u32(static_cast<uint32_t>(i)).u32(0);
    for (const auto& f : faces) w.raw(f);
    return w.bytes;
}

// Wraps the blob in an otherwise default class, so that the reader has to find it through the
// offset at header byte 16.
std::vector<uint8_t> class_with_collision(const std::vector<uint8_t>& b) {
    test::ClassSpec c;
    c.collision = b;
    return test::encode_class(c);
}

TEST(MobyCollision, ReadsAndChecks) {
    // The -1 sets the top bit of the last primitive's first word, which ends the list. With 5
    // vertices, index 4 is the highest allowed, and the face's fourth byte may be 200 because it
    // is not checked as an index.
    auto ok = read_moby_collision(class_with_collision(blob({0, 5, -1}, 5, {{0, 1, 4, 200}})));
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    ASSERT_TRUE(ok->has_value());
    EXPECT_EQ((*ok)->word0, 0x1234);
    EXPECT_EQ((*ok)->primitives.size(), 3u);
    EXPECT_EQ((*ok)->vertices.size(), 5u);
    EXPECT_EQ((*ok)->faces[0][3], 200);
    // A collision offset of 0 means that the class has no collision, which is success without a
    // value.
    auto none = read_moby_collision(std::vector<uint8_t>(72));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    auto empty = read_moby_collision(class_with_collision(blob({}, 0, {})));
    ASSERT_TRUE(empty.ok()) << empty.error().message();  // P = 0: no end-bit check

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // The offset at bytes 16 to 19 becomes -16. The other buffer gets 73, one past the 72-byte
    // block.
    std::vector<uint8_t> negative(72);
    negative[16] = 0xf0, negative[17] = negative[18] = negative[19] = 0xff;
    std::vector<uint8_t> beyond(72);
    beyond[16] = 73;
    // The end bit must be on the last primitive and on no earlier one, so both a second and a
    // missing end bit fail. The face [3, 4, 5, 0] fails on 5, which equals the vertex count. Size
    // 40 is 0x28, not a whole number of 32-byte primitives.
    const Case cases[] = {
        {"19 bytes", std::vector<uint8_t>(19), "read out of bounds for u32 at 0x10 (+0x4) in a 0x13-byte buffer"},
        {"negative offset", negative, "moby collision offset 0xfffffff0"},
        {"offset past the block", beyond, "read out of bounds for moby collision blob at 0x49 (+0x0) in a 0x48-byte buffer"},
        {"two end bits", class_with_collision(blob({-1, -1}, 3, {})), "moby collision: primitive 0 ends the list early"},
        {"no end bit", class_with_collision(blob({0, 0}, 3, {})), "moby collision: primitive list without its end bit"},
        {"face past the vertices", class_with_collision(blob({-1}, 5, {{3, 4, 5, 0}})),
         "moby collision: face [3, 4, 5, 0] past 5 vertices"},
        {"primitive size not a multiple of 32", class_with_collision(blob({-1}, 1, {}, 40)),
         "moby collision: section sizes 0x28 / 0x0 / 0x8"},
        {"negative face size", class_with_collision(blob({-1}, 1, {}, {}, -4)),
         "moby collision: section sizes 0x20 / 0xfffffffc / 0x8"},
    };
    for (const auto& c : cases) {
        auto r = read_moby_collision(c.bytes);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.error) << c.what;
    }
    // Sections claiming more than the blob holds.
    auto big = read_moby_collision(class_with_collision(blob({-1}, 1, {}, {}, {}, 800)));
    ASSERT_FALSE(big.ok());
    EXPECT_STREQ(big.error().label, "moby collision vertices");
}

// After the 4-byte head, word i holds i repeated in each of its bytes, so a value shows which word
// it came from. The size should be a multiple of 4, as whole words are written until it is
// reached.
std::vector<uint8_t> shadow_record(uint8_t type, uint8_t last, uint16_t size) {
    ByteWriter w;
    w.u8(type).u8(last).u16(size);
    for (uint32_t i = 1; w.size() < size; ++i) w.u32(i * 0x01010101u);
    return w.bytes;
}

// Joins the records into one shadow block. The pad adds zero bytes after the last record, to make
// a block longer than its records.
std::vector<uint8_t> with_shadow(std::vector<std::vector<uint8_t>> records, size_t pad = 0) {
    std::vector<uint8_t> block;
    for (const auto& r : records) block.insert(block.end(), r.begin(), r.end());
    block.resize(block.size() + pad);
    test::ClassSpec c;
    c.shadow = block;
    return test::encode_class(c);
}

TEST(MobyShadow, ReadsAndChecks) {
    auto one = read_moby_shadow(with_shadow({shadow_record(0, 1, 32)}));
    ASSERT_TRUE(one.ok()) << one.error().message();
    ASSERT_EQ((*one)->size(), 1u);
    const MobyShadowRecord& r0 = (**one)[0];
    // A 32-byte record has seven words after its head, and the third, at byte 12, is not among the
    // words returned. In the same way the 48-byte record below gives 10 of its 11.
    EXPECT_EQ(r0.words, (std::vector<uint32_t>{0x01010101, 0x02020202, 0x04040404, 0x05050505, 0x06060606, 0x07070707}));
    EXPECT_EQ(shadow_record_indexes(r0), std::vector<uint32_t>{0x01010101});
    auto two = read_moby_shadow(with_shadow({shadow_record(1, 0, 48), shadow_record(0, 1, 32)}));
    ASSERT_TRUE(two.ok()) << two.error().message();
    ASSERT_EQ((*two)->size(), 2u);
    // Type 1 takes two 16-bit indexes from the first word, where type 0 takes the whole word as
    // one index.
    EXPECT_EQ(shadow_record_indexes((**two)[0]), (std::vector<uint32_t>{0x0101, 0x0101}));
    EXPECT_EQ((**two)[0].words.size(), 10u);
    EXPECT_FALSE(read_moby_shadow(std::vector<uint8_t>(72))->has_value());

    // Byte 15 is the shadow size in quadwords, and the block ends where the skeleton at header
    // offset 20 begins. Two quadwords are 32 bytes, which do not fit before offset 16.
    std::vector<uint8_t> before(72);
    before[15] = 2;
    before[20] = 16;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // Type 0 must be 32 bytes and type 1 must be 48. The record marked last has to end exactly at
    // the block's end. Without that mark the reader goes on to the next record, which in the last
    // case begins at 0x20, the end of the block.
    const Case cases[] = {
        {"15 bytes", std::vector<uint8_t>(15), "read out of bounds for u8 at 0xf (+0x1) in a 0xf-byte buffer"},
        {"23 bytes", [] { std::vector<uint8_t> b(23); b[15] = 1; return b; }(),
         "read out of bounds for u32 at 0x14 (+0x4) in a 0x17-byte buffer"},
        {"two quadwords before offset 16", before, "moby shadow: 2 quadwords before the skeleton at 0x10"},
        {"a 48-byte block for one type-0 record", with_shadow({shadow_record(0, 1, 32)}, 16),
         "moby shadow: last record ends at 0x20 in a 0x30-byte block"},
        {"type 2", with_shadow({shadow_record(2, 1, 32)}), "moby shadow: record 0 at 0x0: type 2"},
        {"wrong size", with_shadow({shadow_record(0, 0, 32), shadow_record(1, 1, 32)}, 16),
         "moby shadow: record 1 at 0x20: size 0x20 for type 1"},
        {"records run past the block", with_shadow({shadow_record(0, 0, 32)}),
         "read out of bounds for u8 at 0x20 (+0x1) in a 0x20-byte buffer"},
    };
    for (const auto& c : cases) {
        auto r = read_moby_shadow(c.bytes);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.error) << c.what;
    }
}

// Class 11 has a shadow and no collision, class 12 the reverse, so each walk should return exactly
// one of them.
TEST(MobyCollision, LevelWalks) {
    const auto a = with_shadow({shadow_record(0, 1, 32)});
    const auto b = class_with_collision(blob({-1}, 2, {{0, 1, 1, 0}}));
    const auto bad = class_with_collision(blob({-1}, 2, {{0, 1, 2, 0}}));
    ByteWriter core;
    // The leading 16 bytes keep the first class off offset 0, because table entries with offset 0
    // are skipped, as id 99 shows.
    core.zeros(16).raw(a).align(16);
    const uint64_t b_at = core.size();
    core.raw(b).align(16);
    const uint64_t bad_at = core.size();
    core.raw(bad);
    const auto entry = test::class_table_entry;
    CoreHeader h;
    h.blocks = {{"moby_class/0001", 16, a.size()}, {"moby_class/0002", b_at, b.size()},
                {"moby_class/0003", bad_at, bad.size()}};
    h.moby_classes = {entry(16, 11), entry(0, 99), entry(b_at, 12)};
    auto cols = load_moby_collisions(h, core.bytes);
    ASSERT_TRUE(cols.ok()) << cols.error().message();
    ASSERT_EQ(cols->size(), 1u);
    EXPECT_EQ((*cols)[0].class_id, 12);
    auto shadows = load_moby_shadows(h, core.bytes);
    ASSERT_TRUE(shadows.ok()) << shadows.error().message();
    ASSERT_EQ(shadows->size(), 1u);
    EXPECT_EQ((*shadows)[0].class_id, 11);
    // Adding one class with a bad face makes the whole walk fail, even though class 12 is still
    // good. Index 2 is past the two vertices, and the message starts with the class id from the
    // table.
    h.moby_classes.push_back(entry(bad_at, 13));
    auto failed = load_moby_collisions(h, core.bytes);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "moby class 13 collision: moby collision: face [0, 1, 2, 0] past 2 vertices");
    // Offset 48 is inside the first class block but is not its start, so no block is found.
    h.moby_classes = {entry(48, 14)};
    EXPECT_EQ(load_moby_shadows(h, core.bytes).error().message(), "moby class 14: no core block");
}

}  // namespace
}  // namespace qz::formats
