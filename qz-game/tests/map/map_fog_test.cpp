// The level map's class tiles, its fog at level start and the two save forms
// of the fog, against plain models written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "qz-game/src/game_state/map_state.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"

namespace qz::game {
namespace {

using test::MapCode;
using test::MapFileSpec;

// The tile model: the codes as 12-bit words (class in the low nibble),
// two words in three bytes, taken while the data lasts.
std::array<uint8_t, 1024> naive_tile(std::span<const uint8_t> data) {
    std::array<uint8_t, 1024> out{};
    std::vector<uint32_t> words;
    // Multiplying before dividing counts whole 12-bit codes: 1 byte gives 0, 2 give 1, 3 give 2, 4
    // still 2 and 5 give 3, so a code with half its bits missing is not counted.
    const size_t n = data.size() * 2 / 3;
    for (size_t g = 0; 2 * g < n; ++g) {
        const auto b = [&](size_t k) -> uint32_t { return 3 * g + k < data.size() ? data[3 * g + k] : 0; };
        // The middle byte is shared: its low nibble tops the first word, its high nibble is the
        // class of the second. Bytes 13 91 C8 (hex) give 0x113, class 3 for 17 pixels, then 0xC89,
        // class 9 for 200.
        words.push_back(b(0) | (b(1) & 0xf) << 8);
        if (2 * g + 1 < n) words.push_back(b(1) >> 4 | b(2) << 4);
    }
    size_t at = 0;
    for (uint32_t w : words) {
        // The count has eight bits, so 256 does not fit and a stored 0 stands for it; no code is
        // an empty run.
        const uint32_t count = (w >> 4) == 0 ? 256 : w >> 4;
        for (uint32_t k = 0; k < count; ++k)
            if (at < 1024) out[at++] = static_cast<uint8_t>(w & 0xf);
    }
    return out;
}

// Spells out the wanted picture of one tile from (class, length) runs and pads it with class 0 to
// 1024 pixels. The full length matters, because the comparison below reads 1024 values from it.
std::vector<uint8_t> tile_pixels(std::initializer_list<std::pair<uint8_t, uint32_t>> runs) {
    std::vector<uint8_t> px;
    for (auto [c, n] : runs) px.insert(px.end(), n, c);
    px.resize(1024, 0);
    return px;
}

TEST(MapTile, CodesCountsAndTheTileTable) {
    struct Case {
        const char* name;
        MapFileSpec spec;
        uint32_t tile;
        std::vector<uint8_t> want;
    };
    // The runs add up to 1068 pixels. The first four fill 968, so the fifth has room for 56 of its
    // 100, which is the 56 in the wanted picture.
    const std::vector<MapCode> long_tile = {{1, 256}, {2, 256}, {3, 256}, {4, 200}, {5, 100}};
    const Case cases[] = {
        {"an even and an odd code", {{{0, test::map_tile_bytes({{3, 17}, {9, 200}})}}}, 0, tile_pixels({{3, 17}, {9, 200}})},
        {"count 0 is 256", {{{5, test::map_tile_bytes({{7, 256}, {2, 1}})}}}, 5, tile_pixels({{7, 256}, {2, 1}})},
        {"pixels past 1024 dropped", {{{1, test::map_tile_bytes(long_tile)}}}, 1,
         tile_pixels({{1, 256}, {2, 256}, {3, 256}, {4, 200}, {5, 56}})},
        {"a short tile leaves the rest 0", {{{9, test::map_tile_bytes({{15, 3}})}}}, 9, tile_pixels({{15, 3}})},
        {"a tile after an empty one", {{{2, test::map_tile_bytes({{4, 4}})}, {4, test::map_tile_bytes({{6, 2}})}}}, 4,
         tile_pixels({{6, 2}})},
        {"an entry past the data is all 0", {{{0, test::map_tile_bytes({{3, 5}})}}, {}, {{0, 0xFFFF}}}, 0, tile_pixels({})},
        {"an entry before the start reads nothing",
         {{{0, test::map_tile_bytes({{3, 5}})}, {1, test::map_tile_bytes({{4, 5}})}}, {}, {{1, 100}}}, 1, tile_pixels({})},
        {"one byte holds no code", {{{0, {0x13}}}}, 0, tile_pixels({})},
        {"tile 256 does not exist", {{{0, test::map_tile_bytes({{3, 5}})}}}, 256, tile_pixels({})},
    };
    for (const Case& c : cases) {
        const MapFileView file = test::synthetic_map_file(c.spec);
        const auto got = decode_map_tile(file, c.tile);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), c.want.begin())) << c.name;
    }
}

// The bytes are random rather than built from codes, so stored zero counts, lengths that are no
// multiple of three and runs past the tile's end come up by themselves. The fixed seed makes a
// failing round repeat.
TEST(MapTile, RandomTilesMatchTheWordModel) {
    std::mt19937 rng(63);
    for (int round = 0; round < 40; ++round) {
        MapFileSpec spec;
        std::map<uint32_t, std::vector<uint8_t>> raw;
        // Steps of 1 to 17 leave gaps, so tiles with no data lie between tiles with data; the
        // model expects class 0 throughout for the missing ones.
        for (uint32_t t = 0; t < 256; t += 1 + rng() % 17) {
            std::vector<uint8_t> bytes(rng() % 40);
            for (auto& b : bytes) b = static_cast<uint8_t>(rng());
            spec.tiles[t] = bytes;
        }
        const MapFileView file = test::synthetic_map_file(spec);
        for (uint32_t t = 0; t < 256; ++t) {
            const auto hit = spec.tiles.find(t);
            const std::vector<uint8_t> data = hit == spec.tiles.end() ? std::vector<uint8_t>{} : hit->second;
            ASSERT_EQ(decode_map_tile(file, t), naive_tile(data)) << "round " << round << " tile " << t;
        }
        const std::vector<uint8_t> classes = decode_map_classes(file);
        for (uint32_t i = 0; i < 200; ++i) {
            // The picture is 16 x 16 tiles of 32 x 32 pixels, both row by row. Pixel (70, 40) lies
            // in tile 1 * 16 + 2 = 18, at 8 * 32 + 6 = 262 inside it.
            const uint32_t x = rng() % 512, y = rng() % 512, t = (y / 32) * 16 + x / 32;
            ASSERT_EQ(classes[y * 512 + x], decode_map_tile(file, t)[(y % 32) * 32 + x % 32]) << x << "," << y;
        }
    }
}

// A file whose tile 17 (x 32..63, y 32..63) is half class 2, half class 0,
// with pairs over rows 32..47.
MapFileView half_tile_file() {
    MapFileSpec spec;
    // The first two codes cover 512 pixels, the tile's upper 16 rows, which are map rows 32..47.
    // Those 512 pixels are the fog expected below when no save is used.
    spec.tiles[17] = test::map_tile_bytes({{2, 256}, {2, 256}, {0, 256}, {0, 256}});
    spec.pairs = test::map_pairs_over_rows(32, 48);
    return test::synthetic_map_file(spec);
}

uint64_t fog_count(std::span<const uint8_t> fog) {
    uint64_t n = 0;
    for (uint8_t b : fog) n += static_cast<uint64_t>(std::popcount(b));
    return n;
}

// Runs one tables block and one map file through the sources the fog can have. A missing map file
// wins over a save, and a save starting with 0 counts as no save.
TEST(MapLoad, TheFogComesFromTheSaveOrTheClasses) {
    const MapFileView file = half_tile_file();
    const std::vector<uint8_t> block = test::map_tables_block_for(3, {1, 2, 3, 4});
    std::vector<uint8_t> runs(2048, 0);
    // The length sits above the marker bit. The pairs take 16 * 512 = 8192 bits: 5 fogged, then 32
    // runs of 255 that start clear, then 27 clear ones. Half of the 32 are fogged, hence 5 + 16 *
    // 255. Pixel (32, 32) is bit 32 along the pairs, inside the first clear run.
    runs[0] = 5 * 2 + 1;  // five fogged bits, then the rest alternates in 255s
    runs[1] = 255;
    runs[2] = 0;
    std::vector<uint8_t> blocks(2048, 0);
    // Binary 10 marks the block form, and its set bit is also block 1 of the top row. A loaded
    // block save therefore has those 16 pixels fogged, and the expected 32 is this block plus the
    // one set next.
    blocks[0] = 0x02;
    // A row of 128 blocks takes 16 bytes, so byte 16 * 8 + 1 is block row 8 (y 32) and its bit 0
    // is block column 8 (x 32).
    blocks[16 * 8 + 1] = 0x01;  // the block x 32..35, y 32..35
    struct Case {
        const char* name;
        std::optional<MapFileView> file;
        std::vector<uint8_t> saved;
        uint64_t fogged;
        bool at_32_32;
    };
    const Case cases[] = {
        {"no map file: all clear", std::nullopt, {}, 0, false},
        {"no map file, with a save: all clear", std::nullopt, runs, 0, false},
        {"no save: every class pixel", file, {}, 512, true},
        {"a save whose first byte is 0: every class pixel", file, std::vector<uint8_t>(2048, 0), 512, true},
        {"a run-length save", file, runs, 5 + 16 * 255, false},
        {"a block save", file, blocks, 32, true},
    };
    for (const Case& c : cases) {
        const MapState s = map_load(block, 7, 1, c.file, c.saved);
        EXPECT_EQ(s.level, 7u) << c.name;
        EXPECT_EQ(s.alternate_map, 1) << c.name;
        EXPECT_EQ(fog_count(s.fog), c.fogged) << c.name;
        EXPECT_EQ(map_fog_bit(s.fog, 32, 32), c.at_32_32) << c.name;
        // The class picture is reached through a pointer that must be valid without a map file
        // too; it then points to an empty vector.
        EXPECT_EQ(s.classes->empty(), !c.file) << c.name;
        for (uint32_t l = 0; l < 19; ++l) {
            EXPECT_EQ(s.views[l], (MapView{int32_t(10 * l), -int32_t(l), 0.65f})) << c.name << " " << l;
        }
        // A transform entry is four floats, 16 bytes, so level 3's starts at byte 48 and its
        // second float at byte 52. The fixture put {1, 2, 3, 4} there, hence 2. The table holds
        // all levels, not just the loaded level 7.
        EXPECT_EQ(std::bit_cast<float>(std::array<uint8_t, 4>{(*s.transforms)[48 + 4], (*s.transforms)[49 + 4],
                                                              (*s.transforms)[50 + 4], (*s.transforms)[51 + 4]}),
                  2.0f)
            << c.name;
    }
    // The block save fogs the block at (4..7, 0..3) of its marker bits, the
    // class picture aside.
    const MapState s = map_load(block, 7, 0, file, blocks);
    EXPECT_TRUE(map_fog_bit(s.fog, 4, 0));
    EXPECT_TRUE(map_fog_bit(s.fog, 7, 3));
    EXPECT_FALSE(map_fog_bit(s.fog, 3, 0));
    EXPECT_FALSE(map_fog_bit(s.fog, 8, 0));
}

// The ten bytes given land at the start of the colour rules and everything after them reads 0. The
// view keeps its 0.65 although its table is missing, so that value does not come from the block.
TEST(MapLoad, AShortTablesBlockReadsZeroPastItsEnd) {
    const MapState s = map_load(std::vector<uint8_t>(10, 0xff), 1, 0, std::nullopt, {});
    EXPECT_EQ((*s.colour_rules)[9], 0xff);
    EXPECT_EQ((*s.colour_rules)[10], 0);
    EXPECT_EQ(s.views[0], (MapView{0, 0, 0.65f}));
}

// A map file whose pairs take `bits` bits from bit 0 on.
MapFileView pairs_file(uint32_t bits) {
    // A pair's count is one byte, so longer stretches are split and joined by skips of 0: 600 bits
    // become 255, 255 and 90. With 0 bits the list stays empty.
    MapFileSpec spec;
    while (bits > 0) {
        const uint8_t n = static_cast<uint8_t>(std::min(bits, 255u));
        spec.pairs.push_back({0, n});
        bits -= n;
    }
    return test::synthetic_map_file(spec);
}

// Sets the given bits from bit 0 on, lowest bit of each byte first. It fills in a fresh state, so
// every bit not listed stays clear; the round trip below compares the whole fog and depends on
// that.
MapState fog_state(const MapFileView& file, const std::vector<bool>& bits) {
    MapState s = map_state_new();
    s.map_file = file;
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) s.fog[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return s;
}

// The first byte spends a bit on the marker, so its run ends at 127, while later runs reach 255. A
// longer run is continued through an empty run of the other kind: 200 fogged bits are 127 (127 * 2
// + 1 = 255), 0 clear, 73 fogged.
TEST(MapFogEncode, RunLengthsLimitsAndTheFallback) {
    struct Case {
        const char* name;
        std::vector<bool> bits;  // along the pairs from bit 0
        std::vector<uint8_t> head;
        int32_t size;  // 0: the block form
    };
    // The first run is the fogged one even when the first bit is clear, so it is written with
    // length 0 as byte 1. Then follow 1 clear, 255 fogged, 0 clear and 45 fogged.
    std::vector<bool> clear_then_300(301, true);
    clear_then_300[0] = false;
    // Each bit is a run of its own and takes one byte, so 2048 bits fill the save exactly and one
    // more bit does not fit.
    std::vector<bool> alternate_2048(2048), alternate_2049(2049);
    for (size_t i = 0; i < 2049; ++i) {
        if (i < 2048) alternate_2048[i] = i % 2 == 0;
        alternate_2049[i] = i % 2 == 0;
    }
    // 1 + 2046 one-bit runs and a first run that reaches 127 twice: the
    // limit pair would pass byte 2046.
    const Case cases[] = {
        {"200 fogged bits: the first run stops at 127", std::vector<bool>(200, true), {255, 0, 73}, 3},
        {"127 fogged bits fit the first run", std::vector<bool>(127, true), {255}, 1},
        {"a clear bit first, then 300 fogged: later runs stop at 255", clear_then_300, {1, 1, 255, 0, 45}, 5},
        {"nothing taken", {}, {1}, 1},
        {"2048 one-bit runs fit", alternate_2048, {3, 1, 1, 1}, 2048},
        {"2049 do not: the block form", alternate_2049, {}, 0},
    };
    for (const Case& c : cases) {
        MapState s = fog_state(pairs_file(static_cast<uint32_t>(c.bits.size())), c.bits);
        // A starting size of 4 lies between the cases: saves of 1 and 3 bytes must leave it, those
        // of 5 and 2048 must raise it.
        s.max_save_size = 4;
        const auto out = map_fog_encode(s);
        if (c.size == 0) {
            EXPECT_EQ(out[0] & 3, 2) << c.name;
            EXPECT_EQ(s.max_save_size, 4) << c.name << ": the block form leaves the size";
            continue;
        }
        EXPECT_EQ(out[0] & 1, 1) << c.name;
        for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(out[i], c.head[i]) << c.name << " byte " << i;
        // The 2048-byte save has no byte after its last run, so there is nothing to look at.
        if (size_t(c.size) < out.size()) {
            EXPECT_EQ(out[c.size], 0) << c.name;
        }
        EXPECT_EQ(s.max_save_size, std::max(4, c.size)) << c.name;
        const std::vector<uint8_t> back = map_fog_decode_runs(*s.map_file, out);
        EXPECT_EQ(back, s.fog) << c.name << ": the round trip";
    }
    MapState none = map_state_new();
    // Every bit is fogged, so an all-zero result can't come from an empty fog.
    none.fog.assign(kMapFogBytes, 0xff);
    EXPECT_EQ(map_fog_encode(none), (std::array<uint8_t, 2048>{})) << "no map file: all zero";
}

TEST(MapFogEncode, RandomFogsRoundTripAlongThePairs) {
    std::mt19937 rng(2048);
    for (int round = 0; round < 30; ++round) {
        MapFileSpec spec;
        const size_t n = 50 + rng() % 400;
        for (size_t i = 0; i < n; ++i) spec.pairs.push_back({uint8_t(rng()), uint8_t(rng())});
        const MapFileView file = test::synthetic_map_file(spec);
        // Long runs mostly, so that most fogs fit the run-length form.
        MapState s = map_state_new();
        s.map_file = file;
        bool v = true;
        for (uint32_t bit = 0; bit < kMapPixelCount; ++bit) {
            // Even rounds switch about every 600 pixels, odd rounds about every 4. The short runs
            // soon need more than 2048 bytes, which brings the block branch below into play.
            if (rng() % (round % 2 ? 4 : 600) == 0) v = !v;
            if (v) s.fog[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        }
        // The taken bits alone survive a round trip.
        std::vector<uint8_t> taken(kMapFogBytes, 0);
        uint64_t bit = 0;
        for (auto [skip, count] : spec.pairs) {
            bit += skip;
            for (uint32_t k = 0; k < count && bit < kMapPixelCount; ++k, ++bit)
                if (map_fog_bit(s.fog, uint32_t(bit % 512), uint32_t(bit / 512))) taken[bit / 8] |= uint8_t(1u << (bit % 8));
        }
        const auto out = map_fog_encode(s);
        if ((out[0] & 1) == 1) {
            EXPECT_EQ(map_fog_decode_runs(file, out), taken) << round;
            continue;
        }
        // The block form: a block is fogged when half its bits or more are.
        const std::vector<uint8_t> back = map_fog_decode_blocks(out);
        for (uint32_t by = 0; by < 128; ++by)
            for (uint32_t bx = 0; bx < 128; ++bx) {
                if (by == 0 && bx < 2) continue;  // the form's marker bits
                // All 16 pixels count, whether or not a pair takes them, and a tie of 8 is fogged.
                // This differs from the run-length form, which carries just the taken bits.
                int set = 0;
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) set += map_fog_bit(s.fog, 4 * bx + x, 4 * by + y);
                ASSERT_EQ(map_fog_bit(back, 4 * bx, 4 * by), set >= 8) << round << " block " << bx << "," << by;
                ASSERT_EQ(map_fog_bit(back, 4 * bx + 3, 4 * by + 3), set >= 8) << round;
            }
    }
}

TEST(MapFogDecode, RunsPastTheDataAndPastTheBitmap) {
    // One byte of runs: 3 fogged bits, then 255 clear, 255 fogged, ...
    const MapFileView file = pairs_file(600);
    const std::vector<uint8_t> fog = map_fog_decode_runs(file, std::vector<uint8_t>{3 * 2 + 1});
    std::vector<bool> want(600);
    // Fogged are bits 0..2 and 258..512, with 255 clear ones between. The loop below passes x up
    // to 699 with y 0, counting on x past 511 to run on into row 1.
    for (size_t i = 0; i < 600; ++i) want[i] = i < 3 || (i >= 258 && i < 513);
    for (size_t i = 0; i < 700; ++i)
        ASSERT_EQ(map_fog_bit(fog, uint32_t(i), 0), i < 600 && want[i]) << i;
    // Pairs that run past bit 262143 stop there.
    MapFileSpec spec;
    // Rows 508..511 hold 2048 bits and end the bitmap, so the extra pair of 255 lies wholly past
    // it. Eight runs of 255 make 2040, which leaves 8 for the ninth.
    spec.pairs = test::map_pairs_over_rows(508, 512);
    spec.pairs.push_back({0, 255});
    const std::vector<uint8_t> all = map_fog_decode_runs(test::synthetic_map_file(spec), std::vector<uint8_t>{1, 0});
    EXPECT_EQ(fog_count(all), 4u * 255 + 8) << "runs of 255 from the first, the ninth cut at the end";
    // Encoding along the same pairs ends at the bitmap's end too: the last
    // four rows all fogged make one run.
    MapState s = map_state_new();
    s.map_file = test::synthetic_map_file(spec);
    std::fill(s.fog.begin() + 508 * 64, s.fog.end(), uint8_t{0xff});
    const auto out = map_fog_encode(s);
    ASSERT_EQ(out[0] & 1, 1);
    EXPECT_EQ(map_fog_decode_runs(*s.map_file, out), s.fog);
}

// The pair list ends at the fogged plane's offset: the plane's bytes (here
// 5, which read as pairs would take five bits after every five) take no bits
// in either direction.
TEST(MapFogDecode, ThePairsEndWhereTheFoggedPlaneBegins) {
    MapFileSpec spec;
    spec.pairs = {{0, 10}};
    spec.plane_fill = 5;
    const MapFileView file = test::synthetic_map_file(spec);
    // Byte 255 is a fogged run of 127, far longer than the ten taken bits, so the count shows
    // where the pairs stop and not where the run does.
    const std::vector<uint8_t> fog = map_fog_decode_runs(file, std::vector<uint8_t>{255});
    EXPECT_EQ(fog_count(fog), 10u);
    MapState s = map_state_new();
    s.map_file = file;
    s.fog.assign(kMapFogBytes, 0xff);
    const auto out = map_fog_encode(s);
    // With all fog set, one plane pair read by mistake would stretch the run to 15 bits and make
    // this byte 31 instead of 21.
    EXPECT_EQ(out[0], 10 * 2 + 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(s.max_save_size, 1);
}

// A save holds one 2048-byte block per level, one after the other: the
// block form reads its own bytes and no more.
TEST(MapFogDecode, TheBlockFormReadsItsOwn2048Bytes) {
    // The second level's block is all ones, so a read past the first 2048 bytes would show up as
    // extra fog.
    std::vector<uint8_t> saves(2 * kMapSaveBytes, 0xff);
    std::fill(saves.begin(), saves.begin() + kMapSaveBytes, uint8_t{0});
    saves[0] = 2;
    saves[kMapSaveBytes - 1] = 0x80;  // the last block of the last row
    const std::vector<uint8_t> fog = map_fog_decode_blocks(saves);
    EXPECT_EQ(fog_count(fog), 32u) << "the marker's bit 1 and the last block";
    EXPECT_TRUE(map_fog_bit(fog, 4, 0));
    EXPECT_TRUE(map_fog_bit(fog, 511, 511));
    EXPECT_TRUE(map_fog_bit(fog, 508, 508));
    EXPECT_FALSE(map_fog_bit(fog, 507, 511));
}

}  // namespace
}  // namespace qz::game
