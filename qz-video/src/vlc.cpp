/*
 * Lets a decoder read a variable-length code with one array access instead of a bit-by-bit search.
 * Each code list pairs digit strings with values, and build_vlc_table parses the strings and
 * spreads every code over all the table indexes that begin with it. The two DCT lists are first
 * joined with the long codes they have in common. build_vlc_tables runs this once and keeps the
 * result in a static object, so later callers only read. Malformed or ambiguous lists stop the
 * program during that first build, not while a picture is being decoded. The scan and quantiser
 * arrays at the end are plain constants and need no setup.
 */
#include "qz-video/src/vlc.hpp"

#include <string>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"

namespace qz::video {

namespace {

// Packs a run of zeros and a level magnitude into one table value, run in the high byte and level
// in the low: rl(3, 2) is 770, split again as 770 / 256 = 3 and 770 % 256 = 2. Levels in the lists
// stop at 40 and runs at 31, so the fields can't mix and the result fits int16_t. Results are
// positive, which keeps them apart from the negative kEndOfBlock and kDctEscape.
constexpr int16_t rl(int run, int level) { return static_cast<int16_t>(run * 256 + level); }

// Increments run from 1 to 33. Stuffing and escape have negative values, so a reader must test for
// them before using the value as a distance. The longest codes have 11 digits, giving a table of
// 2048 slots.
constexpr VlcEntry kAddressIncrement[] = {
    {"1", 1},              {"011", 2},            {"010", 3},            {"0011", 4},
    {"0010", 5},           {"0001 1", 6},         {"0001 0", 7},         {"0000 111", 8},
    {"0000 110", 9},       {"0000 1011", 10},     {"0000 1010", 11},     {"0000 1001", 12},
    {"0000 1000", 13},     {"0000 0111", 14},     {"0000 0110", 15},     {"0000 0101 11", 16},
    {"0000 0101 10", 17},  {"0000 0101 01", 18},  {"0000 0101 00", 19},  {"0000 0100 11", 20},
    {"0000 0100 10", 21},  {"0000 0100 011", 22}, {"0000 0100 010", 23}, {"0000 0100 001", 24},
    {"0000 0100 000", 25}, {"0000 0011 111", 26}, {"0000 0011 110", 27}, {"0000 0011 101", 28},
    {"0000 0011 100", 29}, {"0000 0011 011", 30}, {"0000 0011 010", 31}, {"0000 0011 001", 32},
    {"0000 0011 000", 33}, {"0000 0001 111", kAddressStuffing},       {"0000 0001 000", kAddressEscape},
};

constexpr VlcEntry kMbTypeI[] = {{"1", kMbIntra}, {"01", kMbQuant | kMbIntra}};

// Values are sums of the kMb flags, so "0001 0" yields 1 + 2 + 8 = 11. An entry with neither
// kMbForward nor kMbIntra, such as "01", is still predicted: the standard uses a zero motion
// vector there. Six zero bits match no entry and leave an invalid slot.
constexpr VlcEntry kMbTypeP[] = {
    {"1", kMbForward | kMbPattern},
    {"01", kMbPattern},
    {"001", kMbForward},
    {"0001 1", kMbIntra},
    {"0001 0", kMbQuant | kMbForward | kMbPattern},
    {"0000 1", kMbQuant | kMbPattern},
    {"0000 01", kMbQuant | kMbIntra},
};

constexpr VlcEntry kMbTypeB[] = {
    {"10", kMbForward | kMbBackward},
    {"11", kMbForward | kMbBackward | kMbPattern},
    {"010", kMbBackward},
    {"011", kMbBackward | kMbPattern},
    {"0010", kMbForward},
    {"0011", kMbForward | kMbPattern},
    {"0001 1", kMbIntra},
    {"0001 0", kMbQuant | kMbForward | kMbBackward | kMbPattern},
    {"0000 11", kMbQuant | kMbForward | kMbPattern},
    {"0000 10", kMbQuant | kMbBackward | kMbPattern},
    {"0000 01", kMbQuant | kMbIntra},
};

// The value is a six-bit mask with block 0 in the top bit (32) and block 5 in the lowest (1). The
// shortest code, "111", gives 60 = 111100 in binary: all four luma blocks coded, neither chroma
// block.
constexpr VlcEntry kCodedBlockPattern[] = {
    {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},        {"1010", 32},
    {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},      {"1000 0", 40},      {"0111 1", 28},
    {"0111 0", 44},      {"0110 1", 52},      {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},
    {"0100 1", 2},       {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
    {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},    {"0010 100", 33},
    {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},    {"0010 000", 34},    {"0001 1111", 7},
    {"0001 1110", 11},   {"0001 1101", 19},   {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},
    {"0001 1001", 21},   {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
    {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},   {"0001 0000", 43},
    {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},   {"0000 1100", 38},   {"0000 1011", 29},
    {"0000 1010", 45},   {"0000 1001", 53},   {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},
    {"0000 0101", 54},   {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};

// Magnitudes only. In the standard a nonzero motion code ends with a sign bit, which these strings
// leave out, so a reader takes that bit separately after the table's length, and takes none after
// value 0.
constexpr VlcEntry kMotionCode[] = {
    {"1", 0},             {"01", 1},            {"001", 2},           {"0001", 3},
    {"0000 11", 4},       {"0000 101", 5},      {"0000 100", 6},      {"0000 011", 7},
    {"0000 0101 1", 8},   {"0000 0101 0", 9},   {"0000 0100 1", 10},  {"0000 0100 01", 11},
    {"0000 0100 00", 12}, {"0000 0011 11", 13}, {"0000 0011 10", 14}, {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// These codes fill the 9-bit table completely, and the chroma ones fill their 10-bit table, so no
// bit pattern is invalid in either. Bad data therefore can't be noticed at this lookup.
constexpr VlcEntry kDcSizeLuma[] = {
    {"100", 0},     {"00", 1},       {"01", 2},       {"101", 3},         {"110", 4},          {"1110", 5},
    {"1111 0", 6}, {"1111 10", 7}, {"1111 110", 8}, {"1111 1110", 9}, {"1111 1111 0", 10}, {"1111 1111 1", 11},
};

constexpr VlcEntry kDcSizeChroma[] = {
    {"00", 0},       {"01", 1},        {"10", 2},           {"110", 3},
    {"1110", 4},     {"1111 0", 5},    {"1111 10", 6},      {"1111 110", 7},
    {"1111 1110", 8}, {"1111 1111 0", 9}, {"1111 1111 10", 10}, {"1111 1111 11", 11},
};

// As in the other DCT lists, the sign bit that follows a run/level code isn't part of the string.
// The standard shortens run 0, level 1 to a single "1" when it is the first coefficient of a
// non-intra block, where an end of block can't occur. That form would clash with "10" and "11"
// here, so the reader has to handle it before using the table.
constexpr VlcEntry kDctZeroOwn[] = {
    {"10", kEndOfBlock},
    {"11", rl(0, 1)},
    {"011", rl(1, 1)},
    {"0100", rl(0, 2)},
    {"0101", rl(2, 1)},
    {"0010 1", rl(0, 3)},
    {"0011 1", rl(3, 1)},
    {"0011 0", rl(4, 1)},
    {"0001 10", rl(1, 2)},
    {"0001 11", rl(5, 1)},
    {"0001 01", rl(6, 1)},
    {"0001 00", rl(7, 1)},
    {"0000 01", kDctEscape},
    {"0000 110", rl(0, 4)},
    {"0000 100", rl(2, 2)},
    {"0000 111", rl(8, 1)},
    {"0000 101", rl(9, 1)},
    {"0010 0110", rl(0, 5)},
    {"0010 0001", rl(0, 6)},
    {"0010 0101", rl(1, 3)},
    {"0010 0100", rl(3, 2)},
    {"0010 0111", rl(10, 1)},
    {"0010 0011", rl(11, 1)},
    {"0010 0010", rl(12, 1)},
    {"0010 0000", rl(13, 1)},
    {"0000 0010 10", rl(0, 7)},
    {"0000 0011 00", rl(1, 4)},
    {"0000 0010 11", rl(2, 3)},
    {"0000 0011 11", rl(4, 2)},
    {"0000 0010 01", rl(5, 2)},
    {"0000 0011 10", rl(14, 1)},
    {"0000 0011 01", rl(15, 1)},
    {"0000 0010 00", rl(16, 1)},
    {"0000 0001 1101", rl(0, 8)},
    {"0000 0001 1000", rl(0, 9)},
    {"0000 0001 0011", rl(0, 10)},
    {"0000 0001 0000", rl(0, 11)},
    {"0000 0001 1011", rl(1, 5)},
    {"0000 0001 0100", rl(2, 4)},
    {"0000 0000 1101 0", rl(0, 12)},
    {"0000 0000 1100 1", rl(0, 13)},
    {"0000 0000 1100 0", rl(0, 14)},
    {"0000 0000 1011 1", rl(0, 15)},
};

// The same bits can mean different things in the two lists: "10" is run 0, level 1 here but the
// end of the block in kDctZeroOwn. Picking the wrong table thus loses the position in the stream
// instead of failing at once. The escape code "0000 01" is the same in both.
constexpr VlcEntry kDctOneOwn[] = {
    {"0110", kEndOfBlock},
    {"10", rl(0, 1)},
    {"010", rl(1, 1)},
    {"110", rl(0, 2)},
    {"0010 1", rl(2, 1)},
    {"0111", rl(0, 3)},
    {"0011 1", rl(3, 1)},
    {"0001 10", rl(4, 1)},
    {"0011 0", rl(1, 2)},
    {"0001 11", rl(5, 1)},
    {"0000 110", rl(6, 1)},
    {"0000 100", rl(7, 1)},
    {"1110 0", rl(0, 4)},
    {"0000 111", rl(2, 2)},
    {"0000 101", rl(8, 1)},
    {"1111 000", rl(9, 1)},
    {"0000 01", kDctEscape},
    {"1110 1", rl(0, 5)},
    {"0001 01", rl(0, 6)},
    {"1111 001", rl(1, 3)},
    {"0010 0110", rl(3, 2)},
    {"1111 010", rl(10, 1)},
    {"0010 0001", rl(11, 1)},
    {"0010 0101", rl(12, 1)},
    {"0010 0100", rl(13, 1)},
    {"0001 00", rl(0, 7)},
    {"0010 0111", rl(1, 4)},
    {"1111 1100", rl(2, 3)},
    {"1111 1101", rl(4, 2)},
    {"0000 0010 0", rl(5, 2)},
    {"0000 0010 1", rl(14, 1)},
    {"0000 0011 1", rl(15, 1)},
    {"0000 0011 01", rl(16, 1)},
    {"1111 011", rl(0, 8)},
    {"1111 100", rl(0, 9)},
    {"0010 0011", rl(0, 10)},
    {"0010 0010", rl(0, 11)},
    {"0010 0000", rl(1, 5)},
    {"0000 0011 00", rl(2, 4)},
    {"1111 1010", rl(0, 12)},
    {"1111 1011", rl(0, 13)},
    {"1111 1110", rl(0, 14)},
    {"1111 1111", rl(0, 15)},
};

// The 12- and 13-bit codes both tables share.
constexpr VlcEntry kDctShared[] = {
    {"0000 0001 1100", rl(3, 3)},
    {"0000 0001 0010", rl(4, 3)},
    {"0000 0001 1110", rl(6, 2)},
    {"0000 0001 0101", rl(7, 2)},
    {"0000 0001 0001", rl(8, 2)},
    {"0000 0001 1111", rl(17, 1)},
    {"0000 0001 1010", rl(18, 1)},
    {"0000 0001 1001", rl(19, 1)},
    {"0000 0001 0111", rl(20, 1)},
    {"0000 0001 0110", rl(21, 1)},
    {"0000 0000 1011 0", rl(1, 6)},
    {"0000 0000 1010 1", rl(1, 7)},
    {"0000 0000 1010 0", rl(2, 5)},
    {"0000 0000 1001 1", rl(3, 4)},
    {"0000 0000 1001 0", rl(5, 3)},
    {"0000 0000 1000 1", rl(9, 2)},
    {"0000 0000 1000 0", rl(10, 2)},
    {"0000 0000 1111 1", rl(22, 1)},
    {"0000 0000 1111 0", rl(23, 1)},
    {"0000 0000 1110 1", rl(24, 1)},
    {"0000 0000 1110 0", rl(25, 1)},
    {"0000 0000 1101 1", rl(26, 1)},
};

// The 14- to 16-bit codes, alike in both tables.
constexpr VlcEntry kDctLong[] = {
    {"0000 0000 0111 11", rl(0, 16)},   {"0000 0000 0111 10", rl(0, 17)},   {"0000 0000 0111 01", rl(0, 18)},
    {"0000 0000 0111 00", rl(0, 19)},   {"0000 0000 0110 11", rl(0, 20)},   {"0000 0000 0110 10", rl(0, 21)},
    {"0000 0000 0110 01", rl(0, 22)},   {"0000 0000 0110 00", rl(0, 23)},   {"0000 0000 0101 11", rl(0, 24)},
    {"0000 0000 0101 10", rl(0, 25)},   {"0000 0000 0101 01", rl(0, 26)},   {"0000 0000 0101 00", rl(0, 27)},
    {"0000 0000 0100 11", rl(0, 28)},   {"0000 0000 0100 10", rl(0, 29)},   {"0000 0000 0100 01", rl(0, 30)},
    {"0000 0000 0100 00", rl(0, 31)},   {"0000 0000 0011 000", rl(0, 32)},  {"0000 0000 0010 111", rl(0, 33)},
    {"0000 0000 0010 110", rl(0, 34)},  {"0000 0000 0010 101", rl(0, 35)},  {"0000 0000 0010 100", rl(0, 36)},
    {"0000 0000 0010 011", rl(0, 37)},  {"0000 0000 0010 010", rl(0, 38)},  {"0000 0000 0010 001", rl(0, 39)},
    {"0000 0000 0010 000", rl(0, 40)},  {"0000 0000 0011 111", rl(1, 8)},   {"0000 0000 0011 110", rl(1, 9)},
    {"0000 0000 0011 101", rl(1, 10)},  {"0000 0000 0011 100", rl(1, 11)},  {"0000 0000 0011 011", rl(1, 12)},
    {"0000 0000 0011 010", rl(1, 13)},  {"0000 0000 0011 001", rl(1, 14)},  {"0000 0000 0001 0011", rl(1, 15)},
    {"0000 0000 0001 0010", rl(1, 16)}, {"0000 0000 0001 0001", rl(1, 17)}, {"0000 0000 0001 0000", rl(1, 18)},
    {"0000 0000 0001 0100", rl(6, 3)},  {"0000 0000 0001 1010", rl(11, 2)}, {"0000 0000 0001 1001", rl(12, 2)},
    {"0000 0000 0001 1000", rl(13, 2)}, {"0000 0000 0001 0111", rl(14, 2)}, {"0000 0000 0001 0110", rl(15, 2)},
    {"0000 0000 0001 0101", rl(16, 2)}, {"0000 0000 0001 1111", rl(27, 1)}, {"0000 0000 0001 1110", rl(28, 1)},
    {"0000 0000 0001 1101", rl(29, 1)}, {"0000 0000 0001 1100", rl(30, 1)}, {"0000 0000 0001 1011", rl(31, 1)},
};

// The order of the joined parts doesn't matter to build_vlc_table, which rejects any overlap
// between them. The 16-digit codes in kDctLong make both DCT tables 65536 slots large. Copying
// entries is cheap and stays valid, because their string views point at literals.
std::vector<VlcEntry> with_shared_codes(std::span<const VlcEntry> own) {
    std::vector<VlcEntry> all(own.begin(), own.end());
    all.insert(all.end(), std::begin(kDctShared), std::end(kDctShared));
    all.insert(all.end(), std::begin(kDctLong), std::end(kDctLong));
    return all;
}

// The code's digits, right-aligned, with their count. The count is essential because leading zeros
// vanish in the number: "010" and "0010" both have bits 2.
struct ParsedCode {
    uint32_t bits;
    unsigned length;
};

// Shifts the digits in from the left, so "0001 1" becomes bits 3, length 5.
ParsedCode vlc_decode(std::string_view text) {
    uint32_t bits = 0;
    unsigned length = 0;
    for (char c : text) {
        if (c == ' ') continue;
        // The length test comes before the digit is added, so 16 digits pass and a 17th is fatal.
        // This limit also caps a lookup table at 65536 slots.
        if ((c != '0' && c != '1') || length == 16) fatal("bad code {}", text);
        bits = (bits << 1) | static_cast<uint32_t>(c - '0');
        ++length;
    }
    // An empty or all-space text would otherwise cover the whole table with length 0, the mark of
    // an unused slot.
    if (length == 0) fatal("bad code {}", text);
    return {bits, length};
}

}  // namespace

// The spans returned here view constant arrays and stay valid for the whole run.
std::span<const VlcEntry> address_increment_codes() { return kAddressIncrement; }
std::span<const VlcEntry> mb_type_i_codes() { return kMbTypeI; }
std::span<const VlcEntry> mb_type_p_codes() { return kMbTypeP; }
std::span<const VlcEntry> mb_type_b_codes() { return kMbTypeB; }
std::span<const VlcEntry> coded_block_pattern_codes() { return kCodedBlockPattern; }
std::span<const VlcEntry> motion_code_codes() { return kMotionCode; }
std::span<const VlcEntry> dc_size_luma_codes() { return kDcSizeLuma; }
std::span<const VlcEntry> dc_size_chroma_codes() { return kDcSizeChroma; }
// Unlike the span functions, these two build a new vector on each call, and a span over it is
// valid only while the caller keeps that vector.
std::vector<VlcEntry> dct_zero_codes() { return with_shared_codes(kDctZeroOwn); }
std::vector<VlcEntry> dct_one_codes() { return with_shared_codes(kDctOneOwn); }

// Works in two passes, since the longest code must be known before any code can be placed. For
// kMbTypeI the width is 2: "1" fills slots 2 and 3, "01" fills slot 1, and slot 0 keeps length 0
// as invalid. An empty list gives width 0 and a single invalid slot.
VlcTable build_vlc_table(std::span<const VlcEntry> entries) {
    std::vector<ParsedCode> parsed;
    parsed.reserve(entries.size());
    unsigned width = 0;
    for (const VlcEntry& e : entries) {
        parsed.push_back(vlc_decode(e.code));
        if (parsed.back().length > width) width = parsed.back().length;
    }
    VlcTable table;
    table.width = width;
    table.slots.assign(std::size_t{1} << width, VlcSlot{});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ParsedCode c = parsed[i];
        // The bits after a short code belong to whatever follows it, so every combination of them
        // must lead to the same entry. With width 6, "001" has 3 free bits and takes the 8 slots
        // from 1 << 3 = 8 to 15.
        const unsigned free_bits = width - c.length;
        const std::size_t first = std::size_t{c.bits} << free_bits;
        const std::size_t count = std::size_t{1} << free_bits;
        for (std::size_t s = first; s < first + count; ++s) {
            VlcSlot& slot = at(table.slots, s);
            // A slot already taken means a duplicate or a code that is the prefix of another, in
            // either order. In a table of width 2, "0" takes slots 0 and 1, so "01" collides at
            // slot 1.
            if (slot.length != 0) {
                std::string digits;
                // Written from the top bit down over the full length, so leading zeros reappear in
                // the message. The code named is the later of the two in the list.
                for (unsigned b = c.length; b-- > 0;) digits.push_back(((c.bits >> b) & 1) != 0 ? '1' : '0');
                fatal("overlapping codes in a VLC table at {}", digits);
            }
            // Stores the code's own length, not the table width: the reader looks at width bits
            // but may consume only this many.
            slot = {entries[i].value, static_cast<uint8_t>(c.length)};
        }
    }
    return table;
}

// The code lists are compile-time constants, so a first call during another file's static
// initialisation works too. The returned reference stays valid after the call, and nothing changes
// the tables once they are built.
const VlcTables& build_vlc_tables() {
    static const VlcTables tables = [] {
        VlcTables t;
        t.address_increment = build_vlc_table(kAddressIncrement);
        t.mb_type_i = build_vlc_table(kMbTypeI);
        t.mb_type_p = build_vlc_table(kMbTypeP);
        t.mb_type_b = build_vlc_table(kMbTypeB);
        t.coded_block_pattern = build_vlc_table(kCodedBlockPattern);
        t.motion_code = build_vlc_table(kMotionCode);
        t.dc_size_luma = build_vlc_table(kDcSizeLuma);
        t.dc_size_chroma = build_vlc_table(kDcSizeChroma);
        // The temporary vector lives until the end of this statement, which is enough because the
        // table copies values and lengths and keeps no view of the entries.
        t.dct_zero = build_vlc_table(dct_zero_codes());
        t.dct_one = build_vlc_table(dct_one_codes());
        return t;
    }();
    return tables;
}

// Entry 2 is 8, so the third coefficient read goes to row 1, column 0. The extern declarations in
// the header give these const arrays external linkage; without them each would be private to this
// file.
const std::array<uint8_t, 64> kZigzagScan = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Runs down the first column early (0, 8, 16, 24), reaching vertical frequencies sooner than the
// zigzag, which suits interlaced pictures. Like the zigzag it holds each position from 0 to 63
// once, so a full scan writes every coefficient.
const std::array<uint8_t, 64> kAlternateScan = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

// Not symmetric: entry 11 (row 1, column 3) is 24 but entry 25 (row 3, column 1) is 22, so
// swapping rows and columns changes the result. Matrices sent in a stream arrive in zigzag order
// and need reordering through kZigzagScan; this one doesn't.
const std::array<uint8_t, 64> kDefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,  //
};

// Steps grow with the code: by 1 up to 8, by 2 up to 24, by 4 up to 56, then by 8 up to 112. Code
// 17, for example, gives 28, where the linear scale would give 34. The standard forbids code 0;
// its entry keeps the index equal to the code.
const std::array<uint8_t, 32> kNonLinearQuantiserScale = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

}  // namespace qz::video
