// Gameplay files of any shape through every section reader.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/gameplay.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes file(data, size);
    (void)gameplay_sections(file);
    (void)read_level_settings_floats(file);
    (void)read_level_cameras(file);
    (void)read_shared_data(file);
    (void)read_shared_data_links(file);
    (void)read_point_lights(file);
    (void)read_fog_zones(file);
    (void)read_occlusion_mappings(file);
    // Table entries take 8 bytes, so index 0x7FFFFFFF puts the entry's offset beyond 32 bits,
    // index 1000 lands 8000 bytes into the table, and 0 and 1 can match even small inputs.
    for (int32_t i : {0, 1, 1000, 0x7FFFFFFF}) (void)read_pvar_block(file, i);
    return 0;
}
