// Title world lumps, armour archives and header file names of any shape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qz-formats/src/level/title_world.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    (void)read_title_world(all);
    (void)read_title_logo(all);
    // Spans from the first 16 bytes, into the rest.
    if (size >= 16) {
        const uint64_t w[4] = {*read_u32_at(all, 0), *read_u32_at(all, 4), *read_u32_at(all, 8), *read_u32_at(all, 12)};
        (void)read_armour(all.subspan(16), {w[0], w[1]}, {w[2], w[3]});
    }
    (void)checked_data_file_name(std::string_view(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    return 0;
}
