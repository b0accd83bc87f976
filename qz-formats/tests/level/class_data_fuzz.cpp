// Class data and small tables of any shape: the offset-list collections over
// class data and blobs, optional byte runs, and the word record tables.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-formats/src/world/liquid_tables.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    // The first 32 bytes give eight offsets into the rest.
    std::vector<int32_t> offsets;
    for (uint64_t i = 0; i < 8; ++i)
        if (auto v = read_i32_at(all, 4 * i); v.ok()) offsets.push_back(*v % 4096);
    (void)collect_class_blocks(offsets, all);
    (void)collect_moby_sequences(offsets, all);
    for (int32_t o : offsets) (void)read_optional_bytes(all, o, static_cast<uint8_t>(o));
    (void)read_word_pairs(all, 0, 64);
    (void)read_four_word_records(all, 1, 64);
    (void)read_sound_records(all, 8, 0, 64);
    if (auto image = parse_overlay_image(all); image.ok())
        for (const auto& s : image->sections) (void)read_liquid_grid_tables(*image, s.base + 256);
    return 0;
}
