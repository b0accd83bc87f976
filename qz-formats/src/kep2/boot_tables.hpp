// The second game's boot executable, read by console (EE) address through its
// loadable program headers, and the tables the front end takes from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats::kep2 {

struct Kep2BootSegment {
    uint64_t file_offset = 0;
    uint32_t address = 0;
    uint64_t file_size = 0;
};

struct Kep2BootElf {
    std::vector<Kep2BootSegment> segments;  // loadable ones, in program-header order
    Bytes file;                             // borrowed
};

// One main-menu row: label scale, label text id, kind and target.
struct Kep2MenuRow {
    float scale = 0;
    uint32_t text_id = 0;
    uint32_t kind = 0;
    uint32_t target = 0;
};

inline constexpr size_t kBootWordsBytes = 1024;
inline constexpr size_t kMenuRowsMax = 16;

FResult<Kep2BootElf> parse_boot_elf(Bytes file);
// The `length` bytes that the executable loads at `address`, within a
// segment's file bytes (a zero-filled tail cannot be read).
FResult<Bytes> boot_elf_read(const Kep2BootElf& elf, uint32_t address, uint64_t length);
// 1,024 bytes at `address` (256 four-byte entries).
FResult<std::array<uint8_t, kBootWordsBytes>> read_boot_words(const Kep2BootElf& elf, uint32_t address);
// Up to 16 rows of 20-byte records; the first whose scale is not above 0 ends the list.
FResult<std::vector<Kep2MenuRow>> read_menu_rows(const Kep2BootElf& elf, uint32_t address);

}  // namespace qz::formats::kep2
