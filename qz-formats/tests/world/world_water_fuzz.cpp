// The water and liquid readers on overlays of any shape: the fuzzer's bytes
// are the overlay, and the addresses the readers are given point into its
// first section at offsets taken from the overlay's own words.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/liquid.hpp"
#include "qz-formats/src/world/water.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = parse_overlay_image(Bytes(data, size));
    if (!parsed.ok()) return 0;
    const EeImage& im = *parsed;
    const EeSection& s = im.sections[0];
    // Eight addresses inside (or just past) the first section.
    uint32_t a[8];
    for (uint32_t k = 0; k < 8; ++k) {
        const uint64_t at = s.data_offset + 4 * k;
        const uint32_t w = at + 4 <= im.bytes.size() ? uint32_t(im.bytes[at]) | uint32_t(im.bytes[at + 1]) << 8 : k;
        a[k] = s.base + static_cast<uint32_t>(s.size ? w % (s.size + 8) : w);
    }
    (void)read_ripple_tables(im, {a[0], a[1], a[2], a[3], a[4], a[5]});
    const StripList lists[] = {{a[6] % 4, a[7], 1, 0}, {1, a[0], 2, 1}};
    (void)read_water_strip_groups(im, lists);
    (void)read_water_manager_data(im, {a[1] % 8, a[2] % 8, a[3], a[4], a[5], a[6], a[7], a[0], a[1]},
                                  {a[2], a[3], a[4], a[5], a[6], a[7]});
    (void)read_liquid_grid(im, a[0]);
    (void)read_ocean_words(im, a[1], a[2]);
    (void)read_liquid_meshes(im, a[3], a[4] % 4, a[5] & 1);
    (void)read_liquid_flow_meshes(im, a[4], a[5] % 4);
    (void)read_liquid_strips(im, a[0], a[1], a[2], a[3], a[6] % 4);
    (void)read_pointer_meshes(im, a[3], a[4], a[5], a[6], a[7] % 4);
    (void)read_strip_state_packet(im, a[7]);
    return 0;
}
