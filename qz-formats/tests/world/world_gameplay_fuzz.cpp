// The gameplay-file readers of the world formats (lights, cuboids, word lists)
// and the sound bank's remap tables on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/level/sound_remap.hpp"
#include "qz-formats/src/world/water.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes raw(data, size);
    (void)read_directional_lights(raw);
    (void)read_water_cuboids(raw);
    (void)normal_table_from_bytes(raw);
    (void)read_normal_table(raw, kNormalTableAddress);
    if (size >= 4) {
        const int16_t offset = static_cast<int16_t>(data[0] | (data[1] << 8));
        const uint64_t count = data[2], base = data[3];
        (void)read_remap_table(raw, base, offset, count);
        (void)read_u32_list(raw, count);
    }
    return 0;
}
