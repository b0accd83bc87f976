/*
 * Checks how occlusion_words gives tfrags, ties and mobys a 16-bit word that names one bit of an
 * occlusion mask. Mapping pairs of bit and key are matched against keys taken from the items, with
 * a different rule for each kind: tfrags strictly in order, ties in order or else by search, mobys
 * by key in any order. Items without a match get 0x7f80, the word of bit 1023. The flags and
 * counters in the result tell which path was taken.
 */
#include "qz-formats/src/level/occlusion_words.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace qz::formats {
namespace {

// The key is a single byte of the tfrag header, at 61.
Tfrag tfrag_with_key(uint8_t key) {
    Tfrag t;
    t.header.bytes[61] = key;
    return t;
}

// The bit number comes first and the key second, both 32-bit in host byte order.
Record8 pair(int32_t bit, int32_t key) {
    Record8 r;
    std::memcpy(r.bytes.data(), &bit, 4);
    std::memcpy(r.bytes.data() + 4, &key, 4);
    return r;
}
std::vector<Record8> pairs(std::initializer_list<std::pair<int32_t, int32_t>> list) {
    std::vector<Record8> out;
    for (auto [b, k] : list) out.push_back(pair(b, k));
    return out;
}

// The key is a signed 16-bit value at byte 12; a nonzero word at byte 92 excludes the moby from
// mapping.
MobyInstanceBytes moby(int16_t key, int32_t excluded = 0) {
    MobyInstanceBytes m{};
    std::memcpy(m.data() + 12, &key, 2);
    std::memcpy(m.data() + 92, &excluded, 4);
    return m;
}

TEST(OcclusionWord, BitToByteAndMask) {
    struct Case {
        int32_t g;
        uint16_t word;
    };
    // The high byte is the index of the mask byte, g / 8, and the low byte is the bit within it, 1
    // << (g % 8). For 9 that is byte 1 and mask 0x02, so 0x0102.
    for (const Case c : {Case{0, 0x0001}, Case{1023, 0x7f80}, Case{9, 0x0102}, Case{7, 0x0080}, Case{2047, 0xff80}})
        EXPECT_EQ(occlusion_word(c.g), c.word) << c.g;
}

TEST(OcclusionWords, WithoutMappingsEverythingIsUnmapped) {
    const std::vector<Tfrag> tfrags = {tfrag_with_key(0), tfrag_with_key(1)};
    const std::vector<uint32_t> ties = {5};
    const std::vector<MobyInstanceBytes> mobys = {moby(3)};
    const OcclusionWords w = occlusion_words(std::nullopt, tfrags, ties, mobys);
    EXPECT_EQ(w.tfrags, (std::vector<uint16_t>{0x7f80, 0x7f80}));
    EXPECT_EQ(w.ties, (std::vector<uint16_t>{0x7f80}));
    EXPECT_EQ(w.mobys, (std::vector<uint16_t>{0x7f80}));
    // With no mappings nothing is looked up, so the counters stay 0 although the words are the
    // unmapped one.
    EXPECT_EQ(w.unmapped_ties, 0u);
    EXPECT_EQ(w.unmapped_mobys, 0u);
    EXPECT_FALSE(w.tfrag_fallback);
    EXPECT_FALSE(w.ties_in_order);
}

TEST(OcclusionWords, TfragsMatchOnlyInOrder) {
    const std::vector<Tfrag> tfrags = {tfrag_with_key(10), tfrag_with_key(11), tfrag_with_key(12)};
    OcclusionMappings m;
    m.tfrags = pairs({{0, 10}, {9, 11}, {17, 12}});
    const OcclusionWords ok = occlusion_words(m, tfrags, {}, {});
    EXPECT_EQ(ok.tfrags, (std::vector<uint16_t>{0x0001, 0x0102, 0x0202}));
    EXPECT_FALSE(ok.tfrag_fallback);

    // One key out of order spoils every word, even the matching ones.
    m.tfrags = pairs({{0, 10}, {9, 12}, {17, 11}});
    const OcclusionWords bad = occlusion_words(m, tfrags, {}, {});
    EXPECT_EQ(bad.tfrags, (std::vector<uint16_t>{0x7f80, 0x7f80, 0x7f80}));
    EXPECT_TRUE(bad.tfrag_fallback);

    // A count mismatch falls back too.
    m.tfrags = pairs({{0, 10}, {9, 11}});
    // Two pairs face three tfrags; the two that agree are not used on their own.
    EXPECT_TRUE(occlusion_words(m, tfrags, {}, {}).tfrag_fallback);
}

TEST(OcclusionWords, TiesInOrderOrBySearch) {
    OcclusionMappings m;
    const std::vector<uint32_t> ties = {0xabcd0001, 2, 3};  // keys: the low 16 bits
    m.ties = pairs({{1, 0x10001}, {2, 2}, {3, 3}});                // in order, compared on the low 16 bits
    const OcclusionWords in_order = occlusion_words(m, {}, ties, {});
    EXPECT_TRUE(in_order.ties_in_order);
    EXPECT_EQ(in_order.ties, (std::vector<uint16_t>{0x0002, 0x0004, 0x0008}));

    // Another order: found by search, flag clear; a pair key above 65535
    // never matches in the search, so tie 0 is unmapped.
    m.ties = pairs({{3, 3}, {1, 0x10001}, {2, 2}});
    const OcclusionWords searched = occlusion_words(m, {}, ties, {});
    EXPECT_FALSE(searched.ties_in_order);
    EXPECT_EQ(searched.ties, (std::vector<uint16_t>{0x7f80, 0x0004, 0x0008}));
    EXPECT_EQ(searched.unmapped_ties, 1u);

    // The first matching pair wins.
    m.ties = pairs({{4, 2}, {5, 2}});
    // Three ties cannot pair up in order with two pairs, so the search runs, and it stops at bit 4
    // (0x0010) for each tie without reaching bit 5.
    EXPECT_EQ(occlusion_words(m, {}, std::vector<uint32_t>{2, 2, 2}, {}).ties,
              (std::vector<uint16_t>{0x0010, 0x0010, 0x0010}));
}

TEST(OcclusionWords, MobysBySignedKeyWithExclusion) {
    OcclusionMappings m;
    m.mobys = pairs({{8, -1}, {16, 7}});
    // Key -1 is stored as 0xFFFF and must be sign-extended to equal the pair's 32-bit -1. The
    // second moby has a mapped key but is excluded, and 99 has no pair.
    const std::vector<MobyInstanceBytes> mobys = {moby(-1), moby(7, 1), moby(7), moby(99)};
    const OcclusionWords w = occlusion_words(m, {}, {}, mobys);
    EXPECT_EQ(w.mobys, (std::vector<uint16_t>{0x0101, 0x7f80, 0x0201, 0x7f80}));
    EXPECT_EQ(w.unmapped_mobys, 1u);  // the excluded one is not counted

    m.mobys.clear();
    const OcclusionWords none = occlusion_words(m, {}, {}, mobys);
    // An empty list, unlike absent mappings, is searched: -1, 7 and 99 are counted as unmapped,
    // the excluded moby is not.
    EXPECT_EQ(none.unmapped_mobys, 3u);
}

}  // namespace
}  // namespace qz::formats
