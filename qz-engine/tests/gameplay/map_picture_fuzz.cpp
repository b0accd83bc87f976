// Random bytes as a map-picture lump, plain and behind a packed-lump header,
// and lumps built from the input with offsets near the limits the picture
// must keep: nothing may crash, hang or trip a sanitizer, and an accepted
// picture's offsets are in order and inside the bytes it keeps; it is then
// loaded as a level map (its first bytes as the save) and its fog encoded. The runs
// start from packed pictures (the smallest one, and one with every section
// filled) and from offsets exactly at the section minimums.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace {

void check_map_picture(std::span<const uint8_t> bytes) {
    const auto p = qz::engine::gameplay::parse_map_picture(bytes);
    if (!p) return;
    if (p->bytes->size() != bytes.size()) std::abort();
    for (size_t k = 0; k + 1 < 8; ++k)
        if (p->offsets[k] > p->offsets[k + 1]) std::abort();
    if (p->offsets[7] > bytes.size() || p->offsets[1] - p->offsets[0] < 520 ||
        p->offsets[3] - p->offsets[2] < 0x40000 || p->offsets[4] - p->offsets[3] < 0x40000)
        std::abort();
    // The map logic on an accepted picture: its tiles, and its fog from the
    // lump's own first bytes as a save, then encoded back.
    const std::vector<uint8_t> block(qz::game::kMapTablesBlockBytes, 0);
    const std::span<const uint8_t> save = bytes.subspan(0, std::min<size_t>(bytes.size(), 2048));
    qz::game::MapState state = qz::game::map_load(block, 1, 0, *p, save);
    if (state.classes->size() != qz::game::kMapPixelCount || state.fog.size() != qz::game::kMapFogBytes) std::abort();
    const auto out = qz::game::map_fog_encode(state);
    if ((out[0] & 1) == 0 && (out[0] & 3) != 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Every section of this one holds bytes: offsets 32, 600, 800, 0x40400,
    // 0x80400, 0x80500, 0x80600 and 0x80700 over 0x80800 bytes.
    const uint32_t offsets[8] = {32, 600, 800, 0x40400, 0x80400, 0x80500, 0x80600, 0x80700};
    std::vector<uint8_t> full(0x80800);
    std::memcpy(full.data(), offsets, sizeof offsets);
    for (size_t k = 32; k < full.size(); ++k) full[k] = static_cast<uint8_t>(k * 31 >> 5);
    std::vector<uint8_t> minimums(9, 0);
    for (size_t k = 0; k < 64; ++k) minimums.push_back(static_cast<uint8_t>(k));
    qz::formats::testing::add_fuzz_seeds(
        argc, argv,
        {{"packed-smallest", qz::formats::wad_pack(qz::engine::test_support::synthetic_map_picture(5))},
         {"packed-full", qz::formats::wad_pack(full)},
         {"offsets-at-minimums", std::move(minimums)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    check_map_picture(bytes);
    if (qz::formats::is_wad(bytes))
        if (auto plain = qz::formats::wad_decompress(bytes)) check_map_picture(*plain);
    // A lump whose offsets sit at the section minimums plus the input's
    // bytes, each signed so that some fall one short; the rest of the input
    // follows the offsets.
    if (size < 10) return 0;
    const int32_t minimum[8] = {32, 520, 0, 0x40000, 0x40000, 0, 0, 0};
    uint32_t offsets[8] = {};
    int64_t at = 0;
    for (size_t k = 0; k < 8; ++k) {
        at += minimum[k] + static_cast<int8_t>(data[k]) / 32;
        offsets[k] = static_cast<uint32_t>(at < 0 ? 0 : at);
    }
    const int64_t length = at + static_cast<int8_t>(data[8]) / 32;
    std::vector<uint8_t> lump(static_cast<size_t>(length < 32 ? 32 : length), 0);
    std::memcpy(lump.data(), offsets, sizeof offsets);
    std::memcpy(lump.data() + 32, data + 9, std::min(size - 9, lump.size() - 32));
    check_map_picture(lump);
    return 0;
}
