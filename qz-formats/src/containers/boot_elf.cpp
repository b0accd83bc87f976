/*
 * Maps a virtual address range to its bytes in the file by walking the ELF program headers and
 * slicing the first load segment that holds the whole range.
 */
#include "qz-formats/src/containers/boot_elf.hpp"

#include <fmt/format.h>

namespace qz::formats {

FResult<Bytes> read_elf_at(Bytes elf, uint32_t address, uint64_t length) {
    QZ_CHECK(check_range(elf, 0, 4, "ELF magic"));
    QZ_TRY(uint32_t magic, read_u32_at(elf, 0));
    if (magic != 0x464C457F) return FormatError::msg("not an ELF file");
    QZ_TRY(uint32_t table, read_u32_at(elf, 28));
    QZ_TRY(uint16_t entry_size, read_u16_at(elf, 42));
    QZ_TRY(uint16_t count, read_u16_at(elf, 44));
    for (uint64_t i = 0; i < count; ++i) {
        // Computed in 64 bits so that a large table offset cannot wrap.
        const uint64_t at = uint64_t{table} + i * entry_size;
        QZ_TRY(uint32_t type, read_u32_at(elf, at));
        QZ_TRY(uint32_t file_offset, read_u32_at(elf, at + 4));
        QZ_TRY(uint32_t vaddr, read_u32_at(elf, at + 8));
        QZ_TRY(uint32_t file_size, read_u32_at(elf, at + 16));
        if (type != 1 || vaddr > address) continue;
        const uint64_t into = uint64_t{address} - vaddr;
        // Compares what is left, avoiding an overflowing sum: 0x1f8 into a 0x200 byte segment
        // leaves 8, too few for 16.
        if (into > file_size || file_size - into < length) continue;
        return sub_slice(elf, uint64_t{file_offset} + into, length, "ELF segment data");
    }
    return FormatError::msg(fmt::format("vaddr {:#x}+{:#x} is not in any ELF load segment", address, length));
}

}  // namespace qz::formats
