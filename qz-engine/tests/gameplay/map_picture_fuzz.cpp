// Random bytes as a map-picture lump, plain and behind a packed-lump header:
// nothing may crash, hang or trip a sanitizer, and an accepted picture's
// offsets are in order and inside the bytes it keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-formats/src/containers/wad.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto p = qz::engine::gameplay::parse_map_picture(bytes)) {
        if (p->bytes->size() != size) std::abort();
        for (size_t k = 0; k + 1 < 8; ++k)
            if (p->offsets[k] > p->offsets[k + 1]) std::abort();
        if (p->offsets[7] > size || p->offsets[4] - p->offsets[3] < 0x40000) std::abort();
    }
    if (qz::formats::is_wad(bytes))
        if (auto plain = qz::formats::wad_decompress(bytes)) (void)qz::engine::gameplay::parse_map_picture(*plain);
    return 0;
}
