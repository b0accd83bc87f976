/*
 * Builds map files and tables blocks byte by byte in little-endian order, so a test can state just
 * the tiles, pairs and rules it cares about. Tile data from map_tile_bytes and pairs from
 * map_pairs_over_rows go into a MapFileSpec, which synthetic_map_file lays out behind a header of
 * eight offsets. The tables block is separate: map_tables_block_for starts it from zeros and fills
 * it through map_put_transform and map_put_rule, which can also change a finished block
 * afterwards.
 */
#include "qz-game/tests/support/map_fixtures.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace qz::game::test {

namespace {

// The checked at() makes a write past the end of the block throw instead of touching other memory.
void map_fixture_put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

// Code i starts at byte 3 * i / 2: an even code takes that byte and the low half of the next, an
// odd code the high half and the whole next byte. The codes (3, 0x21) and (10, 0x04) become 13 A2
// 04. An odd number of codes leaves the last high half zero.
std::vector<uint8_t> map_tile_bytes(const std::vector<MapCode>& codes) {
    std::vector<uint8_t> b((3 * codes.size() + 1) / 2 + 1, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        const size_t p = 3 * i / 2;
        const uint32_t n = codes[i].count & 0xff;
        if (i % 2 == 0) {
            b[p] = static_cast<uint8_t>((codes[i].cls & 0xf) | (n & 0xf) << 4);
            b[p + 1] = static_cast<uint8_t>((b[p + 1] & 0xf0) | (n >> 4));
        } else {
            b[p] = static_cast<uint8_t>((b[p] & 0x0f) | (codes[i].cls & 0xf) << 4);
            b[p + 1] = static_cast<uint8_t>(n);
        }
    }
    b.resize((3 * codes.size() + 1) / 2);
    return b;
}

MapFileView synthetic_map_file(const MapFileSpec& spec) {
    // The 256 table entries begin at byte 8 and hold end offsets counted from there, so the first
    // data byte has offset 512. A tile without data repeats the end before it and so has length
    // zero: with only tile 3 given, 6 bytes long, entries 0 to 2 hold 512 and entries 3 to 255
    // hold 518. Entries are 16 bits wide, which bounds the total.
    std::vector<uint8_t> tiles(8 + 512, 0);
    uint32_t end = 512;
    for (uint32_t t = 0; t < 256; ++t) {
        if (const auto hit = spec.tiles.find(t); hit != spec.tiles.end()) {
            tiles.insert(tiles.end(), hit->second.begin(), hit->second.end());
            end += static_cast<uint32_t>(hit->second.size());
        }
        tiles[8 + 2 * t] = static_cast<uint8_t>(end);
        tiles[8 + 2 * t + 1] = static_cast<uint8_t>(end >> 8);
    }
    // Overrides come last, or the layout loop would overwrite them. They change the table entry
    // alone: the data and the other entries stay, which lets a test make a table that disagrees
    // with its data. Keys must be below 256.
    for (const auto& [t, e] : spec.entry_overrides) {
        tiles[8 + 2 * t] = static_cast<uint8_t>(e);
        tiles[8 + 2 * t + 1] = static_cast<uint8_t>(e >> 8);
    }
    const uint32_t o0 = 32, o1 = o0 + static_cast<uint32_t>(tiles.size());
    const uint32_t o2 = o1 + 2 * static_cast<uint32_t>(spec.pairs.size());
    const uint32_t o3 = o2 + kMapPixelCount, o4 = o3 + kMapPixelCount;
    std::vector<uint8_t> bytes(o4, 0);
    std::fill(bytes.begin() + o2, bytes.end(), spec.plane_fill);
    // The last four offsets all name the end of the file, so nothing lies between them;
    // map_page_file moves them when it appends images.
    const std::array<uint32_t, 8> offsets{o0, o1, o2, o3, o4, o4, o4, o4};
    for (size_t k = 0; k < 8; ++k) map_fixture_put32(bytes, 4 * k, offsets[k]);
    std::memcpy(bytes.data() + o0, tiles.data(), tiles.size());
    for (size_t i = 0; i < spec.pairs.size(); ++i) {
        bytes[o1 + 2 * i] = spec.pairs[i].first;
        bytes[o1 + 2 * i + 1] = spec.pairs[i].second;
    }
    return MapFileView{std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), offsets};
}

// A pair's skip and take are bytes, so long runs are split. Whole 255s of skip become pairs that
// take nothing, and the rest goes into the first pair that takes: skipping 600 and taking 300
// gives (255, 0) (255, 0) (90, 255) (0, 45). y1 must not be below y0, as the difference is
// unsigned.
std::vector<std::pair<uint8_t, uint8_t>> map_pairs_over_rows(uint32_t y0, uint32_t y1) {
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    uint64_t skip = uint64_t{y0} * kMapSide;
    while (skip > 255) {
        pairs.push_back({255, 0});
        skip -= 255;
    }
    uint64_t take = uint64_t{y1 - y0} * kMapSide;
    bool first = true;
    while (take > 0) {
        const uint8_t n = static_cast<uint8_t>(take > 255 ? 255 : take);
        pairs.push_back({static_cast<uint8_t>(first ? skip : 0), n});
        first = false;
        take -= n;
    }
    return pairs;
}

// Each level has 16 rules of 16 bytes, so level 1, class 2 starts at byte 288. A class above 15
// would land among the next level's rules. Floats are stored as their raw bits.
void map_put_rule(std::vector<uint8_t>& block, uint32_t level, uint32_t cls, const MapRule& rule) {
    const size_t at = (size_t{level} * 16 + cls) * 16;
    map_fixture_put32(block, at, std::bit_cast<uint32_t>(rule.z_low));
    map_fixture_put32(block, at + 4, std::bit_cast<uint32_t>(rule.z_high));
    map_fixture_put32(block, at + 8, rule.rule);
    map_fixture_put32(block, at + 12, std::bit_cast<uint32_t>(rule.word));
}

void map_put_transform(std::vector<uint8_t>& block, uint32_t level, std::array<float, 4> transform) {
    for (size_t k = 0; k < 4; ++k)
        map_fixture_put32(block, kMapColourRuleBytes + 16 * size_t{level} + 4 * k, std::bit_cast<uint32_t>(transform[k]));
}

std::vector<uint8_t> map_tables_block_for(uint32_t level, std::array<float, 4> transform,
                                          const std::map<uint32_t, MapRule>& rules) {
    std::vector<uint8_t> block(kMapTablesBlockBytes, 0);
    map_put_transform(block, level, transform);
    for (const auto& [cls, rule] : rules) map_put_rule(block, level, cls, rule);
    // View words are set for each level, whichever one was asked for, and differ between levels so
    // that a read from the wrong level shows: level 2 holds 20 and -2.
    for (uint32_t l = 0; l < kMapLevelCount; ++l) {
        const size_t v = kMapColourRuleBytes + kMapTransformBytes + 8 * size_t{l};
        map_fixture_put32(block, v, 10 * l);
        map_fixture_put32(block, v + 4, static_cast<uint32_t>(-int32_t(l)));
    }
    return block;
}

}  // namespace qz::game::test
