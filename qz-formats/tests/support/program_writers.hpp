// Fixture writers for the console program images: the boot executable (a
// 32-bit little-endian MIPS ELF file) and the level overlay file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::formats::testing {

struct ElfSegment {
    uint32_t type = 1;  // 1: loadable
    uint32_t vaddr = 0;
    std::vector<uint8_t> data;
    // A file size larger than the data claims bytes that the file lacks.
    std::optional<uint32_t> file_size;
};
// An executable with the program header table at 52 and the segments' data
// after it, each at a 16-byte boundary, in order.
std::vector<uint8_t> mips_elf(std::span<const ElfSegment> segments, uint32_t entry = 0);

struct OverlaySectionSpec {
    uint32_t address = 0;
    std::vector<uint8_t> data;
    uint32_t word = 1;  // 8 keeps a section out of the address lookups
};
// The sections back to back, each behind its 16-byte header carrying `tag`.
std::vector<uint8_t> overlay_file(std::span<const OverlaySectionSpec> sections, uint32_t tag = 0x4C564C31);

// Little-endian bytes of 32-bit words.
std::vector<uint8_t> word_bytes(std::span<const uint32_t> words);

}  // namespace qz::formats::testing
