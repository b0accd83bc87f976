/*
 * Turns console addresses into ranges of the boot ELF's file bytes. parse_boot_elf runs first and
 * collects the loadable program headers; boot_elf_read then searches those segments, and both
 * table readers go through it, so they share its bounds check. Segments hold offsets into the
 * borrowed file, so its bytes must outlive the Kep2BootElf and the slices read from it.
 */
#include "qz-formats/src/kep2/boot_tables.hpp"

#include <bit>
#include <cstring>

#include <fmt/format.h>

namespace qz::formats::kep2 {

namespace {
constexpr uint32_t kBootElfMagic = 0x464C457F;
constexpr uint64_t kBootHeaderBytes = 32;
constexpr uint32_t kBootLoadable = 1;
constexpr uint64_t kMenuRecordBytes = 20;
}  // namespace

FResult<Kep2BootElf> parse_boot_elf(Bytes file) {
    QZ_TRY(const uint32_t magic, read_u32_at(file, 0));
    if (magic != kBootElfMagic) return FormatError::msg("boot ELF: no ELF magic");
    QZ_TRY(const uint32_t table, read_u32_at(file, 28));
    QZ_TRY(const uint16_t count, read_u16_at(file, 44));
    Kep2BootElf elf;
    elf.file = file;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t{table} + i * kBootHeaderBytes;
        QZ_TRY(const uint32_t type, read_u32_at(file, at));
        QZ_TRY(const uint32_t offset, read_u32_at(file, at + 4));
        QZ_TRY(const uint32_t address, read_u32_at(file, at + 8));
        QZ_TRY(const uint32_t size, read_u32_at(file, at + 16));
        if (type == kBootLoadable) elf.segments.push_back({offset, address, size});
    }
    return elf;
}

FResult<Bytes> boot_elf_read(const Kep2BootElf& elf, uint32_t address, uint64_t length) {
    for (const auto& s : elf.segments) {
        if (address < s.address) continue;
        const uint64_t into = uint64_t{address} - s.address;
        // The first test keeps the subtraction from wrapping. With 0x200 file bytes loaded at
        // 0x100000, address 0x1001F0 gives into = 0x1F0 and leaves 0x10 bytes, so a read of 0x20
        // skips this segment.
        if (into > s.file_size || s.file_size - into < length) continue;
        return sub_slice(elf.file, s.file_offset + into, length, "boot ELF read");
    }
    return FormatError::msg(fmt::format("boot ELF: {:#x}+{:#x} is not in a loaded segment", address, length));
}

FResult<std::array<uint8_t, kBootWordsBytes>> read_boot_words(const Kep2BootElf& elf, uint32_t address) {
    QZ_TRY(const Bytes b, boot_elf_read(elf, address, kBootWordsBytes));
    std::array<uint8_t, kBootWordsBytes> out;
    std::memcpy(out.data(), b.data(), kBootWordsBytes);
    return out;
}

FResult<std::vector<Kep2MenuRow>> read_menu_rows(const Kep2BootElf& elf, uint32_t address) {
    // All 16 records, 320 bytes, must lie in one segment even when the list ends sooner. The last
    // 4 bytes of each record are not kept.
    QZ_TRY(const Bytes b, boot_elf_read(elf, address, kMenuRowsMax * kMenuRecordBytes));
    std::vector<Kep2MenuRow> rows;
    for (size_t i = 0; i < kMenuRowsMax; ++i) {
        const uint8_t* r = b.data() + i * kMenuRecordBytes;
        const float scale = std::bit_cast<float>(load_le32(r));
        if (scale <= 0.0f) break;  // a NaN does not end the list
        rows.push_back({scale, load_le32(r + 4), load_le32(r + 8), load_le32(r + 12)});
    }
    return rows;
}

}  // namespace qz::formats::kep2
