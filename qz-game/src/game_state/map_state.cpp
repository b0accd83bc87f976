/*
 * Decodes a level's map file into a picture of class indices, builds the one-bit-per-pixel fog
 * over it and packs that fog into the save's fixed size. map_load ties this together: it copies
 * the tables, decodes the classes, then picks the fog source by the first saved byte. Zero there
 * means no saved fog, an odd value the run-length form and any other value the block form, and
 * both encoders write their first byte to match. The run-length form stores no positions, so it
 * must be decoded with the same map file pairs it was encoded with.
 */
#include "qz-game/src/game_state/map_state.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// Reading zero past the end lets short tables, tiles and saves decode as if padded with zeros.
uint8_t map_block_byte(std::span<const uint8_t> bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }

uint32_t map_block_word(std::span<const uint8_t> bytes, size_t at) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w |= uint32_t{map_block_byte(bytes, at + k)} << (8 * k);
    return w;
}

// Bits count from the lowest of each byte: pixel 10 is bit 2 of byte 1.
void map_set_fog_bit(std::vector<uint8_t>& fog, uint64_t bit) {
    at(fog, static_cast<size_t>(bit / 8)) |= static_cast<uint8_t>(1u << (bit % 8));
}

bool map_fog_bit_at(std::span<const uint8_t> fog, uint64_t bit) {
    return ((at(fog, static_cast<size_t>(bit / 8)) >> (bit % 8)) & 1u) != 0;
}

// Calls take(bit) for every bit the file's pairs take, in order; the walk
// ends at the end of the bitmap.
template <class Take>
void map_walk_pairs(const MapFileView& file, Take&& take) {
    const std::vector<uint8_t>& bytes = *file.bytes;
    const size_t begin = file.offsets[1], end = std::min<size_t>(file.offsets[2], bytes.size());
    uint64_t bit = 0;
    // Each pair is a skip and a count, and the position carries over between pairs: (5, 3), (2, 1)
    // takes bits 5, 6, 7 and then 10. A count of 0 just lengthens the gap. An odd last byte is
    // ignored.
    for (size_t p = begin; p + 2 <= end; p += 2) {
        bit += at(bytes, p);
        const uint32_t count = at(bytes, p + 1);
        for (uint32_t k = 0; k < count; ++k, ++bit) {
            if (bit >= kMapPixelCount) return;
            if (!take(bit)) return;
        }
        if (bit >= kMapPixelCount) return;
    }
}

// The run-length form, or none when it needs more than 2048 bytes.
std::optional<std::pair<std::array<uint8_t, kMapSaveBytes>, size_t>> map_encode_runs(const MapState& state) {
    std::array<uint8_t, kMapSaveBytes> out{};
    size_t w = 0;
    bool failed = false;
    // Runs alternate between fogged and seen, beginning with fogged, so no values are stored. When
    // the first pixel is seen, a fogged run of length 0 goes out first.
    uint32_t value = 1, length = 0;
    const auto put = [&](uint32_t b) {
        if (w > kMapSaveBytes - 1) return false;
        out[w++] = static_cast<uint8_t>(b);
        return true;
    };
    map_walk_pairs(*state.map_file, [&](uint64_t bit) {
        const uint32_t b = map_fog_bit_at(state.fog, bit) ? 1 : 0;
        if (b != value) {
            if (!put(length)) return !(failed = true);
            value = b;
            length = 1;
            return true;
        }
        // The first length is limited to 127 because its byte is doubled at the end to make room
        // for the form mark.
        const uint32_t limit = w == 0 ? 127 : 255;
        if (length == limit) {
            // A full run is followed by a zero-length run of the other value, which keeps the
            // value unchanged. 300 fogged pixels at the start become lengths 127, 0, 173. Both
            // bytes must fit, or the encoding fails.
            if (w > kMapSaveBytes - 2) return !(failed = true);
            out[w++] = static_cast<uint8_t>(limit);
            out[w++] = 0;
            length = 1;
            return true;
        }
        ++length;
        return true;
    });
    // The last run is still pending when the walk ends and has to be written here.
    if (failed || !put(length)) return std::nullopt;
    // Sets bit 0 as the run-length mark: a first length of 5 is stored as 11. Even a length of 0
    // gives 1, so the byte is never taken for an empty save.
    out[0] = static_cast<uint8_t>(out[0] * 2 + 1);
    return std::pair{out, w};
}

std::array<uint8_t, kMapSaveBytes> map_encode_blocks(std::span<const uint8_t> fog) {
    std::array<uint8_t, kMapSaveBytes> out{};
    for (uint32_t r = 0; r < 128; ++r)
        for (uint32_t j = 0; j < 16; ++j)
            for (uint32_t b = 0; b < 8; ++b) {
                // The block's four rows are one nibble each of the bitmap.
                const uint32_t bx = 8 * j + b, y0 = 4 * r;
                // Counts the fogged pixels among the block's 16; from 8 up the whole block is
                // saved as fogged. Block column 5 in block row 2 reads the high nibbles of bytes
                // 514, 578, 642 and 706.
                int n = 0;
                for (uint32_t y = y0; y < y0 + 4; ++y)
                    n += std::popcount(static_cast<uint32_t>((at(fog, y * 64 + bx / 2) >> (4 * (bx % 2))) & 0x0fu));
                if (n >= 8) at(out, r * 16 + j) |= static_cast<uint8_t>(1u << b);
            }
    // The form mark replaces the two leftmost blocks of the top row: bit 0 clear tells it from
    // runs, bit 1 set keeps the byte non-zero. On decoding, those blocks come back as seen and
    // fogged whatever they were.
    out[0] = static_cast<uint8_t>((out[0] & ~3u) | 2u);
    return out;
}

}  // namespace

MapState map_state_new() { return MapState{}; }

bool map_fog_bit(std::span<const uint8_t> fog, uint32_t x, uint32_t y) {
    return map_fog_bit_at(fog, uint64_t{y} * kMapSide + x);
}

std::array<uint8_t, 1024> decode_map_tile(const MapFileView& file, uint32_t tile) {
    std::array<uint8_t, 1024> out{};
    const std::vector<uint8_t>& bytes = *file.bytes;
    // The tile table and the tiles, counted from the table's start.
    const size_t base = size_t{file.offsets[0]} + 8;
    const size_t section_end = std::min<size_t>(file.offsets[1], bytes.size());
    const size_t data_size = section_end > base ? section_end - base : 0;
    const std::span<const uint8_t> data(bytes.data() + std::min(base, bytes.size()), data_size);
    const auto entry = [&](uint32_t t) -> int64_t {
        return map_block_byte(data, 2 * size_t{t}) | map_block_byte(data, 2 * size_t{t} + 1) << 8;
    };
    if (tile >= 256) return out;
    // An entry is the end of its tile's codes, so a tile starts where the one before ends. Tile 0
    // starts at 512, just after the 256 two-byte entries.
    const int64_t start = tile == 0 ? 512 : entry(tile - 1);
    const int64_t end = entry(tile);
    if (end > static_cast<int64_t>(data.size())) return out;
    // Two codes share three bytes, each a 4-bit class and an 8-bit count. Bytes 21 43 05 (hex)
    // give class 1 for 50 pixels, then class 4 for 5.
    const int64_t codes = end > start ? (end - start) * 2 / 3 : 0;
    size_t pixel = 0;
    for (int64_t i = 0; i < codes && pixel < out.size(); ++i) {
        const size_t p = static_cast<size_t>(start + 3 * i / 2);
        const uint8_t b0 = map_block_byte(data, p), b1 = map_block_byte(data, p + 1);
        uint8_t cls = 0;
        uint32_t count = 0;
        if (i % 2 == 0) {
            cls = b0 & 0x0f;
            count = ((uint32_t{b1} << 4) | (b0 >> 4)) & 0xff;
        } else {
            cls = b0 >> 4;
            count = b1;
        }
        // A count of 0 stands for 256, which the eight bits cannot hold.
        if (count == 0) count = 256;
        for (uint32_t k = 0; k < count && pixel < out.size(); ++k) out[pixel++] = cls;
    }
    return out;
}

std::vector<uint8_t> decode_map_classes(const MapFileView& file) {
    std::vector<uint8_t> classes(kMapPixelCount, 0);
    for (uint32_t t = 0; t < 256; ++t) {
        const std::array<uint8_t, 1024> tile = decode_map_tile(file, t);
        // Tiles lie 16 to a row: tile 17 starts at pixel (32, 32).
        const uint32_t x0 = (t % 16) * 32, y0 = (t / 16) * 32;
        for (uint32_t i = 0; i < 1024; ++i) at(classes, (y0 + i / 32) * kMapSide + x0 + i % 32) = tile[i];
    }
    return classes;
}

std::vector<uint8_t> map_fog_from_classes(std::span<const uint8_t> classes) {
    std::vector<uint8_t> fog(kMapFogBytes, 0);
    // Class 0 is not part of the map and stays clear; every other class starts fogged.
    for (size_t i = 0; i < classes.size() && i < kMapPixelCount; ++i)
        if (classes[i] != 0) map_set_fog_bit(fog, i);
    return fog;
}

std::vector<uint8_t> map_fog_decode_runs(const MapFileView& file, std::span<const uint8_t> saved) {
    std::vector<uint8_t> fog(kMapFogBytes, 0);
    size_t next = 1;
    uint32_t value = 1;
    uint32_t left = (map_block_byte(saved, 0) >> 1) & 0x7f;
    map_walk_pairs(file, [&](uint64_t bit) {
        // This must be a loop, as a zero length flips the value straight back. Lengths past the
        // end read as 255 rather than 0, so it ends even if the remaining saved bytes are all
        // zero.
        while (left == 0) {
            value ^= 1u;
            left = next < saved.size() ? saved[next] : 255;
            ++next;
        }
        if (value != 0) map_set_fog_bit(fog, bit);
        --left;
        return true;
    });
    return fog;
}

std::vector<uint8_t> map_fog_decode_blocks(std::span<const uint8_t> saved) {
    std::vector<uint8_t> fog(kMapFogBytes, 0);
    for (size_t i = 0; i < kMapSaveBytes; ++i) {
        const uint8_t byte = map_block_byte(saved, i);
        const uint32_t r = static_cast<uint32_t>(i / 16), j = static_cast<uint32_t>(i % 16);
        for (uint32_t b = 0; b < 8; ++b) {
            if (((byte >> b) & 1u) == 0) continue;
            // Byte 17 bit 3 is block row 1, column 11, so it fogs x 44 to 47, y 4 to 7.
            const uint32_t x0 = (8 * j + b) * 4, y0 = 4 * r;
            for (uint32_t y = y0; y < y0 + 4; ++y)
                for (uint32_t x = x0; x < x0 + 4; ++x) map_set_fog_bit(fog, uint64_t{y} * kMapSide + x);
        }
    }
    return fog;
}

std::array<uint8_t, kMapSaveBytes> map_fog_encode(MapState& state) {
    if (!state.map_file) return {};
    if (auto runs = map_encode_runs(state)) {
        state.max_save_size = std::max(state.max_save_size, narrow<int32_t>(runs->second));
        return runs->first;
    }
    return map_encode_blocks(state.fog);
}

MapState map_load(std::span<const uint8_t> tables_block, uint32_t level, uint8_t alternate_map,
                  std::optional<MapFileView> map_file, std::span<const uint8_t> saved) {
    MapState s = map_state_new();
    auto rules = std::make_shared<std::array<uint8_t, kMapColourRuleBytes>>();
    auto transforms = std::make_shared<std::array<uint8_t, kMapTransformBytes>>();
    for (size_t i = 0; i < kMapColourRuleBytes; ++i) (*rules)[i] = map_block_byte(tables_block, i);
    for (size_t i = 0; i < kMapTransformBytes; ++i)
        (*transforms)[i] = map_block_byte(tables_block, kMapColourRuleBytes + i);
    s.colour_rules = std::move(rules);
    s.transforms = std::move(transforms);
    s.level = level;
    s.alternate_map = alternate_map;
    for (size_t l = 0; l < kMapLevelCount; ++l) {
        const size_t w = kMapColourRuleBytes + kMapTransformBytes + 8 * l;
        s.views[l] = MapView{std::bit_cast<int32_t>(map_block_word(tables_block, w)),
                             std::bit_cast<int32_t>(map_block_word(tables_block, w + 4)), 0.65f};
    }
    // Without a map file the tables and views are still filled, while the classes stay empty and
    // the fog all clear.
    if (!map_file || !map_file->bytes) return s;
    s.map_file = std::move(map_file);
    s.classes = std::make_shared<const std::vector<uint8_t>>(decode_map_classes(*s.map_file));
    // The classes must be decoded by now, since a level without saved fog derives its fog from
    // them.
    if (!saved.empty() && saved[0] != 0)
        s.fog = (saved[0] & 1u) != 0 ? map_fog_decode_runs(*s.map_file, saved) : map_fog_decode_blocks(saved);
    else
        s.fog = map_fog_from_classes(*s.classes);
    return s;
}

}  // namespace qz::game
