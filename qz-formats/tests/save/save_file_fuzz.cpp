// Save files, sections and the save template of any shape. A file that
// parses and can be written again must read back to the same chunks.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/save/save_file.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    (void)read_save_template(all);
    (void)read_save_section(all);
    auto file = parse_save_file(all);
    if (!file.ok()) return 0;
    auto written = write_save_file(*file);
    if (!written.ok()) return 0;
    auto again = parse_save_file(*written);
    if (!again.ok() || again->global.chunks != file->global.chunks) __builtin_trap();
    for (size_t i = 0; i < kSaveLevelSections; ++i)
        if (again->levels[i].chunks != file->levels[i].chunks) __builtin_trap();
    return 0;
}
