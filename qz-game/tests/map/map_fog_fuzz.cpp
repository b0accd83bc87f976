// Random saves through the two fog decoders and the level map's load, over
// pair lists the input shapes: nothing may crash, hang or trip a sanitizer;
// a run-length save fogs only bits the pairs take, a block save fogs whole
// 4 x 4 blocks, the load picks the decoder by the save's first byte, and the
// fog the load gives encodes into a save that decodes back to it on every
// taken bit (or into the block form, first byte ending in binary 10).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "qz-game/src/game_state/map_state.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"

namespace {

using namespace qz::game;

// The bits the pairs take, in order, as a bitmap of the picture.
std::vector<bool> map_fog_fuzz_taken(const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
    std::vector<bool> taken(kMapPixelCount, false);
    uint64_t bit = 0;
    for (const auto& [skip, count] : pairs) {
        bit += skip;
        for (uint32_t k = 0; k < count && bit < kMapPixelCount; ++k, ++bit) taken[bit] = true;
        if (bit >= kMapPixelCount) break;
    }
    return taken;
}

bool map_fog_fuzz_bit(const std::vector<uint8_t>& fog, uint64_t bit) { return ((fog[bit / 8] >> (bit % 8)) & 1) != 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: whole rows taken (high bit clear) or byte 1 pairs read from the
    // input; the rest is the save.
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    size_t at = 1;
    if ((data[0] & 0x80) == 0) {
        pairs = test::map_pairs_over_rows(data[0] & 0x3F, 512 - (data[1] & 0x3F));
        at = 2;
    } else {
        const size_t n = data[1];
        at = 2;
        for (size_t k = 0; k < n && at + 1 < size; ++k, at += 2) pairs.push_back({data[at], data[at + 1]});
    }
    const std::span<const uint8_t> save(data + at, std::min<size_t>(size - at, kMapSaveBytes));

    test::MapFileSpec spec;
    spec.tiles[0] = test::map_tile_bytes({{1, 256}, {2, 256}, {0, 256}, {3, 256}});
    spec.pairs = pairs;
    const MapFileView file = test::synthetic_map_file(spec);
    const std::vector<bool> taken = map_fog_fuzz_taken(pairs);

    const std::vector<uint8_t> runs = map_fog_decode_runs(file, save);
    if (runs.size() != kMapFogBytes) std::abort();
    for (uint64_t b = 0; b < kMapPixelCount; ++b)
        if (map_fog_fuzz_bit(runs, b) && !taken[b]) std::abort();

    const std::vector<uint8_t> blocks = map_fog_decode_blocks(save);
    if (blocks.size() != kMapFogBytes) std::abort();
    for (uint32_t by = 0; by < 128; ++by)
        for (uint32_t bx = 0; bx < 128; ++bx) {
            const bool first = map_fog_bit(blocks, 4 * bx, 4 * by);
            for (uint32_t k = 1; k < 16; ++k)
                if (map_fog_bit(blocks, 4 * bx + k % 4, 4 * by + k / 4) != first) std::abort();
        }

    const std::vector<uint8_t> block(kMapTablesBlockBytes, 0);
    MapState state = map_load(block, 1, 0, file, save);
    if (!save.empty() && save[0] != 0) {
        if (state.fog != ((save[0] & 1) != 0 ? runs : blocks)) std::abort();
    } else if (state.fog != map_fog_from_classes(*state.classes)) {
        std::abort();
    }

    const auto out = map_fog_encode(state);
    if ((out[0] & 1) != 0) {
        const std::vector<uint8_t> back = map_fog_decode_runs(file, out);
        for (uint64_t b = 0; b < kMapPixelCount; ++b)
            if (taken[b] && map_fog_fuzz_bit(back, b) != map_fog_fuzz_bit(state.fog, b)) std::abort();
    } else if ((out[0] & 3) != 2) {
        std::abort();
    }
    return 0;
}
