/*
 * Reads the two save chunk tables out of the boot ELF, sums up the size of a save section from
 * such a table, and builds the memory card folder name from SYSTEM.CNF. Table addresses are
 * virtual, so every entry goes through read_elf_at.
 */
#include "qz-formats/src/boot_tables.hpp"

#include <fmt/format.h>

#include "qz-formats/src/boot_elf.hpp"
#include "qz-formats/src/save_file.hpp"

namespace qz::formats {

// Entries are 16 bytes apart, and a zero first word ends the table. The limit of 256 stops a table
// without a terminator from being read on and on.
FResult<std::vector<ChunkTableEntry>> read_chunk_table(Bytes elf, uint32_t address) {
    std::vector<ChunkTableEntry> out;
    for (uint32_t e = 0; e < 256; ++e) {
        QZ_TRY(Bytes entry, read_elf_at(elf, address + 16 * e, 16));
        const uint32_t at = *read_u32_at(entry, 0);
        if (at == 0) return out;
        const uint32_t id = *read_u32_at(entry, 8);
        if (id == kSaveChunkEnd)
            return FormatError::msg(fmt::format("chunk table {:#x}: entry {} uses the terminator id", address, e));
        out.push_back({at, *read_u32_at(entry, 4), id});
    }
    return FormatError::msg(fmt::format("chunk table {:#x}: no terminator in 256 entries", address));
}

FResult<std::pair<std::vector<ChunkTableEntry>, std::vector<ChunkTableEntry>>> read_chunk_tables(Bytes elf) {
    QZ_TRY(auto global, read_chunk_table(elf, kGlobalChunkTableAddress));
    QZ_TRY(auto level, read_chunk_table(elf, kLevelChunkTableAddress));
    return std::pair{std::move(global), std::move(level)};
}

uint64_t save_section_size(std::span<const ChunkTableEntry> table) {
    std::vector<uint32_t> lengths;
    for (const auto& e : table) lengths.push_back(e.length);
    return save_section_size(std::span<const uint32_t>(lengths));
}

// Works by fixed offsets: with SLUS_123.45 starting at byte 16, bytes 20 and 24 (the '_' and '.')
// are skipped and the result is /BASLUS-12345BRANNIK.
FResult<std::string> memcard_folder_name(Bytes cnf) {
    QZ_CHECK(check_range(cnf, 0, 27, "SYSTEM.CNF"));
    std::string name = "/B";
    name += cnf[18] == 'E' ? 'E' : 'A';
    for (size_t i : {16, 17, 18, 19}) name += static_cast<char>(cnf[i]);
    name += '-';
    for (size_t i : {21, 22, 23, 25, 26}) name += static_cast<char>(cnf[i]);
    name += "BRANNIK";
    // Checks exactly the nine bytes copied above, before the name is returned.
    for (size_t i : {16, 17, 18, 19, 21, 22, 23, 25, 26}) {
        const uint8_t c = cnf[i];
        if (c >= 0x80) return FormatError::msg("SYSTEM.CNF: non-ASCII boot name");
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!allowed) return FormatError::msg("SYSTEM.CNF: boot name with characters outside A-Z, 0-9, '_', '.', '-'");
    }
    return name;
}

}  // namespace qz::formats
