/*
 * Tests the decoder's variable-length codes in both their forms: the lists of code text and value,
 * and the lookup tables indexed by the next bits of a stream. Two tests run over every table that
 * all_tables() gathers, using parse() to turn code text into bits. Others pin single slots, the
 * sets of values, the scan orders and the quantiser constants against numbers or models written
 * here. The last hands malformed lists to the table builder and expects the process to stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qz-video/src/vlc.hpp"

namespace {

using namespace qz::video;

// The code's bits, right-aligned. The length has to be kept too, since leading zeros vanish: "01"
// and "001" both have bits 1.
struct Code {
    uint32_t bits;
    unsigned length;
};

Code parse(std::string_view text) {
    Code c{0, 0};
    for (char ch : text) {
        if (ch == ' ') continue;
        c.bits = (c.bits << 1) | (ch == '1' ? 1u : 0u);
        ++c.length;
    }
    return c;
}

// One table under test: its code list, the lookup table, and the number of codes and index width
// expected of it.
struct TableCase {
    const char* name;
    std::vector<VlcEntry> entries;
    const VlcTable* table;
    std::size_t count;
    unsigned width;
};

std::vector<TableCase> all_tables() {
    // The cases returned keep pointers into these tables, so the tables must outlive this call.
    const VlcTables& t = build_vlc_tables();
    // Copies the span lists into vectors, the form in which the two DCT lists already come.
    auto v = [](std::span<const VlcEntry> s) { return std::vector<VlcEntry>(s.begin(), s.end()); };
    return {
        {"address increment", v(address_increment_codes()), &t.address_increment, 35, 11},
        {"macroblock_type I", v(mb_type_i_codes()), &t.mb_type_i, 2, 2},
        {"macroblock_type P", v(mb_type_p_codes()), &t.mb_type_p, 7, 6},
        {"macroblock_type B", v(mb_type_b_codes()), &t.mb_type_b, 11, 6},
        {"coded_block_pattern", v(coded_block_pattern_codes()), &t.coded_block_pattern, 64, 9},
        {"motion_code", v(motion_code_codes()), &t.motion_code, 17, 10},
        {"dct_dc_size luma", v(dc_size_luma_codes()), &t.dc_size_luma, 12, 9},
        {"dct_dc_size chroma", v(dc_size_chroma_codes()), &t.dc_size_chroma, 12, 10},
        {"DCT table zero", dct_zero_codes(), &t.dct_zero, 113, 16},
        {"DCT table one", dct_one_codes(), &t.dct_one, 113, 16},
    };
}

TEST(VideoVlc, EveryCodeDecodesToItsValueAndLengthWhateverFollows) {
    for (const TableCase& tc : all_tables()) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(tc.entries.size(), tc.count);
        EXPECT_EQ(tc.table->width, tc.width);
        // An ASSERT, as the lookups below rely on the size; a failure ends the whole test,
        // including the tables still to come.
        ASSERT_EQ(tc.table->slots.size(), std::size_t{1} << tc.width);
        for (const VlcEntry& e : tc.entries) {
            const Code c = parse(e.code);
            // The index bits the code leaves open. An 8-bit code in an 11-bit table leaves 3,
            // tried as 000, 111 and 101 (0x5555 & 7), and each must find the same value and
            // length. A code of full width has rest 0, and all three tails are 0.
            const unsigned rest = tc.width - c.length;
            for (uint32_t tail : {0u, (1u << rest) - 1, 0x5555u & ((1u << rest) - 1)}) {
                const VlcSlot& s = tc.table->lookup((c.bits << rest) | tail);
                EXPECT_EQ(s.value, e.value) << e.code;
                EXPECT_EQ(s.length, c.length) << e.code;
            }
        }
    }
}

TEST(VideoVlc, TablesArePrefixFreeAndUnusedPatternsStartNoCode) {
    for (const TableCase& tc : all_tables()) {
        SCOPED_TRACE(tc.name);
        for (std::size_t i = 0; i < tc.entries.size(); ++i)
            for (std::size_t j = 0; j < tc.entries.size(); ++j) {
                if (i == j) continue;
                const Code a = parse(tc.entries[i].code), b = parse(tc.entries[j].code);
                // The pair comes round again with the roles swapped, so only the case where a is
                // no longer than b is compared. Equal lengths do go through, which also catches a
                // code listed twice.
                if (a.length > b.length) continue;
                // Shifts b down to its first a.length bits; if they equal a, a decoder would stop
                // at a and never reach b.
                EXPECT_NE(b.bits >> (b.length - a.length), a.bits)
                    << tc.entries[i].code << " is a prefix of " << tc.entries[j].code;
            }
        // Filled slots are exactly those the codes cover.
        std::size_t covered = 0;
        // A code fills one slot for each value of its open bits: in a table of width 2, codes of 1
        // and 2 bits cover 2 + 1 = 3 slots and leave one empty. The sum counts no slot twice only
        // because the codes are prefix-free, as checked above.
        for (const VlcEntry& e : tc.entries) covered += std::size_t{1} << (tc.width - parse(e.code).length);
        // A length of 0 marks a slot that belongs to no code.
        const auto empty = static_cast<std::size_t>(
            std::count_if(tc.table->slots.begin(), tc.table->slots.end(), [](const VlcSlot& s) { return s.length == 0; }));
        EXPECT_EQ(empty, tc.table->slots.size() - covered);
    }
}

TEST(VideoVlc, TheStandardsGapsAreEmpty) {
    const VlcTables& t = build_vlc_tables();
    // escape, and the all-zero 11-bit pattern
    EXPECT_EQ(t.address_increment.lookup(0b00000001000).value, kAddressEscape);
    EXPECT_EQ(t.address_increment.lookup(0b00000001000).length, 11);
    EXPECT_EQ(t.address_increment.lookup(0b00000001111).value, kAddressStuffing);
    EXPECT_EQ(t.address_increment.lookup(0).length, 0);
    // The escape prefix whatever follows.
    for (uint32_t tail = 0; tail < 1024; ++tail) {
        // Six bits of escape and ten of tail make up the 16-bit index, so the loop visits all 1024
        // slots of the prefix.
        EXPECT_EQ(t.dct_zero.lookup((0b000001u << 10) | tail).value, kDctEscape);
        EXPECT_EQ(t.dct_zero.lookup((0b000001u << 10) | tail).length, 6);
        EXPECT_EQ(t.dct_one.lookup((0b000001u << 10) | tail).value, kDctEscape);
    }
    // The DCT tables leave only twelve leading zeros empty in table zero; table
    // one also has the slots its short codes for level 8 to 15 freed.
    auto empty = [](const VlcTable& tab) {
        return std::count_if(tab.slots.begin(), tab.slots.end(), [](const VlcSlot& s) { return s.length == 0; });
    };
    // Twelve fixed zeros leave four open bits, hence 16 slots.
    EXPECT_EQ(empty(t.dct_zero), 16);
    // In a 16-bit index a free 12-bit pattern is 16 slots and a free 13-bit one 8, so the sum is
    // 96 + 32 + 16 = 144.
    EXPECT_EQ(empty(t.dct_one), 6 * 16 + 4 * 8 + 16);
    // The last slot of that gap: twelve zeros, then 1111.
    EXPECT_EQ(t.dct_zero.lookup(0x000F).length, 0);
    EXPECT_EQ(t.coded_block_pattern.lookup(0).length, 0);
    EXPECT_EQ(t.coded_block_pattern.lookup(1).value, 0);  // the 4:2:2 code for pattern 0
    EXPECT_EQ(t.mb_type_p.lookup(0).length, 0);
    EXPECT_EQ(t.mb_type_b.lookup(0).length, 0);
    EXPECT_EQ(t.mb_type_i.lookup(0).length, 0);
    EXPECT_EQ(t.motion_code.lookup(0).length, 0);
    // Unlike the tables above, this one has a code made of zeros only, so index 0 is filled.
    EXPECT_EQ(t.dc_size_luma.lookup(0).length, 2);  // "00" is size 1
    // End of block: "10" in table zero, "0110" in table one.
    EXPECT_EQ(t.dct_zero.lookup(0x8000).value, kEndOfBlock);
    EXPECT_EQ(t.dct_zero.lookup(0x8000).length, 2);
    EXPECT_EQ(t.dct_one.lookup(0x6000).value, kEndOfBlock);
    EXPECT_EQ(t.dct_one.lookup(0x6000).length, 4);
}

// The value sets: each code list maps onto the standard's values once each,
// and both DCT tables carry the same run/level pairs.
TEST(VideoVlc, ValuesCoverTheirRangesOnce) {
    // A multiset keeps repeats, so a value listed twice fails the comparison just as a missing one
    // does.
    auto values = [](std::span<const VlcEntry> s) {
        std::multiset<int> v;
        for (const VlcEntry& e : s) v.insert(e.value);
        return v;
    };
    auto range = [](int lo, int hi) {
        std::multiset<int> v;
        for (int i = lo; i <= hi; ++i) v.insert(i);
        return v;
    };
    std::multiset<int> address = range(1, 33);
    address.insert(kAddressEscape);
    address.insert(kAddressStuffing);
    EXPECT_EQ(values(address_increment_codes()), address);
    EXPECT_EQ(values(coded_block_pattern_codes()), range(0, 63));
    EXPECT_EQ(values(motion_code_codes()), range(0, 16));
    EXPECT_EQ(values(dc_size_luma_codes()), range(0, 11));
    EXPECT_EQ(values(dc_size_chroma_codes()), range(0, 11));
    EXPECT_EQ(values(mb_type_i_codes()), (std::multiset<int>{16, 17}));
    EXPECT_EQ(values(mb_type_p_codes()), (std::multiset<int>{10, 8, 2, 16, 11, 9, 17}));
    EXPECT_EQ(values(mb_type_b_codes()), (std::multiset<int>{6, 14, 4, 12, 2, 10, 16, 15, 11, 13, 17}));
    const auto zero = dct_zero_codes(), one = dct_one_codes();
    EXPECT_EQ(values(zero), values(one));
    // The list also holds end of block and escape, so comparing its size with that of a plain set
    // shows that their values clash with no run/level pair either.
    const std::multiset<int> pairs = values(zero);
    EXPECT_EQ(pairs.size(), std::set<int>(pairs.begin(), pairs.end()).size());
    // Run 0 covers levels 1 to 40, run 1 levels 1 to 18, level 1 runs 0 to 31.
    for (int level = 1; level <= 40; ++level) EXPECT_EQ(pairs.count(level), 1u) << level;
    for (int level = 1; level <= 18; ++level) EXPECT_EQ(pairs.count(256 + level), 1u) << level;
    for (int run = 0; run <= 31; ++run) EXPECT_EQ(pairs.count(run * 256 + 1), 1u) << run;
}

TEST(VideoVlc, ScanTablesArePermutationsAndZigzagWalksTheDiagonals) {
    // The zigzag model: walk the anti-diagonals, alternating direction.
    std::vector<int> model;
    // d is row plus column, 0 to 14; columns outside the block are skipped, which shortens the
    // diagonals near the corners.
    for (int d = 0; d < 15; ++d) {
        std::vector<int> diag;
        for (int r = 0; r < 8; ++r) {
            const int c = d - r;
            if (c >= 0 && c < 8) diag.push_back(r * 8 + c);
        }
        // Rows were gathered from the top down. Diagonal 1 stays 1, 8, while diagonal 2 turns from
        // 2, 9, 16 into 16, 9, 2, so the model begins 0, 1, 8, 16, 9, 2.
        if (d % 2 == 0) std::reverse(diag.begin(), diag.end());  // even diagonals run upwards
        model.insert(model.end(), diag.begin(), diag.end());
    }
    EXPECT_EQ(std::vector<int>(kZigzagScan.begin(), kZigzagScan.end()), model);
    std::vector<int> alt(kAlternateScan.begin(), kAlternateScan.end());
    // Sorted, a permutation reads 0 to 63, so a repeated or lost position shows. The order itself
    // is checked only at the entries below.
    std::sort(alt.begin(), alt.end());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(alt[i], i);
    // The alternate scan runs down the first column before it turns.
    EXPECT_EQ((std::vector<int>(kAlternateScan.begin(), kAlternateScan.begin() + 8)),
              (std::vector<int>{0, 8, 16, 24, 1, 9, 2, 10}));
    EXPECT_EQ(kAlternateScan[63], 63);
    EXPECT_EQ(kAlternateScan[30], 35);
}

TEST(VideoVlc, QuantiserTables) {
    // Indices are row * 8 + column: 7 is the end of the first row, 56 the start of the last.
    EXPECT_EQ(kDefaultIntraMatrix[0], 8);
    EXPECT_EQ(kDefaultIntraMatrix[1], 16);
    EXPECT_EQ(kDefaultIntraMatrix[7], 34);
    EXPECT_EQ(kDefaultIntraMatrix[56], 27);
    EXPECT_EQ(kDefaultIntraMatrix[63], 83);
    EXPECT_EQ(kDefaultIntraMatrix[8 * 4 + 4], 32);
    // Every weight: the default matrix in the zigzag order a stream sends
    // matrices in, as encoders list it.
    constexpr std::array<int, 64> kSent = {
        8,  16, 16, 19, 16, 19, 22, 22, 22, 22, 22, 22, 26, 24, 26, 27, 27, 27, 26, 26, 26, 26,
        27, 27, 27, 29, 29, 29, 34, 34, 34, 29, 29, 29, 27, 27, 29, 29, 32, 32, 34, 34, 37, 38,
        37, 35, 35, 34, 35, 38, 38, 40, 40, 40, 48, 48, 46, 46, 56, 56, 58, 69, 69, 83};
    // The matrix is in natural order and kSent in sending order, so the scan maps one to the
    // other.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(kDefaultIntraMatrix[kZigzagScan[i]], kSent[i]) << i;
    // 0, 1 .. 8, then steps of 2, 4 and 8.
    int expect = 0;
    for (int code = 0; code < 32; ++code) {
        EXPECT_EQ(kNonLinearQuantiserScale[code], expect) << code;
        // The step leads from this code to the next: code 8 is 8, code 16 is 24, code 24 is 56 and
        // code 31 is 112.
        expect += code < 8 ? 1 : code < 16 ? 2 : code < 24 ? 4 : 8;
    }
}

TEST(VideoVlcDeath, MalformedOrOverlappingCodesStop) {
    // "1" already owns both slots that begin with 1, so "10" lands on a taken one, and the message
    // names the later code.
    const VlcEntry overlap[] = {{"1", 0}, {"10", 1}};
    EXPECT_DEATH(build_vlc_table(overlap), "overlapping codes in a VLC table at 10");
    // The same clash with the longer code first: the shorter one then spreads over a slot already
    // filled.
    const VlcEntry overlap_long[] = {{"0001 1", 0}, {"0001", 1}};
    EXPECT_DEATH(build_vlc_table(overlap_long), "overlapping codes in a VLC table at 0001\\b");
    const VlcEntry letters[] = {{"01x", 0}};
    EXPECT_DEATH(build_vlc_table(letters), "bad code 01x");
    // Spaces are skipped, which leaves a code of no bits.
    const VlcEntry blank[] = {{"  ", 0}};
    EXPECT_DEATH(build_vlc_table(blank), "bad code");
    // Seventeen digits, one more than allowed; the sixteen below still build, and index 1 finds
    // their value.
    const VlcEntry too_long[] = {{"0000 0000 0000 0000 1", 0}};
    EXPECT_DEATH(build_vlc_table(too_long), "bad code 0000 0000 0000 0000 1");
    const VlcEntry sixteen[] = {{"0000 0000 0000 0001", 5}};
    EXPECT_EQ(build_vlc_table(sixteen).lookup(1).value, 5);
}

}  // namespace
