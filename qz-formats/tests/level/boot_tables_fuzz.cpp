// Boot executables, overlays and SYSTEM.CNF of any shape: the chunk tables,
// the item definition search and the memory-card folder name.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/boot_tables.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    (void)memcard_folder_name(all);
    (void)read_chunk_tables(all);
    (void)read_boot_tables(all.first(size / 2), all.subspan(size / 2));
    if (auto overlay = read_level_overlay(all); overlay.ok() && size >= 80)
        (void)find_item_definitions(overlay->sections, all.first(80));
    return 0;
}
