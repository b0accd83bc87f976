// The global data sections of the disc: each names a run of files by its
// byte offset in the table of contents (8 bytes an entry, one file each).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qz::formats {

// One global section: its name, its table-of-contents offset and its file
// count (8 bytes of the table per file).
struct GlobalSection {
    std::string_view name;
    uint32_t toc_offset = 0;
    uint32_t count = 0;
};
// The 48 global sections in the order of the table of contents.
const std::array<GlobalSection, 48>& global_sections();

}  // namespace qz::formats
