// Occlusion blocks of any shape: the parse, cell lookups and the visible
// mask around the cells the parse found.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/occlusion.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    const CoreBlock blocks[] = {{"occlusion", 0, size / 2}};
    (void)read_occlusion_octants_at(blocks, all, static_cast<int32_t>(size / 2));
    auto d = read_occlusion_masks(all);
    if (!d.ok()) return 0;
    OcclusionVisibility state;
    size_t n = 0;
    for (const auto& c : d->cells) {
        if (++n > 64) break;
        (void)occlusion_cell_mask(*d, c.x, c.y, c.z);
        for (uint8_t f = 0; f < 3; ++f)
            (void)occlusion_visible_mask(state, &*d, OcclusionMode::Active, static_cast<OcclusionFallback>(f), false,
                                         c.x * 4.0f + 5.0f, c.y * 4.0f - 1.0f, c.z * 4.0f + 2.5f);
    }
    return 0;
}
