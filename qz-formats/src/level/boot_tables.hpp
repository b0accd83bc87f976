// Tables the game logic needs that sit in the console game's boot executable
// or level overlay: the vendor item table and item records, the item
// definitions (found by recognising the code that uses them), the chunk
// tables that say which pieces of game memory a save holds; and the
// memory-card folder name built from the disc's SYSTEM.CNF.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

inline constexpr uint32_t kVendorItemTableAddress = 0x1DFD98;
inline constexpr uint32_t kItemRecordsAddress = 0x1DFFB0;
inline constexpr uint32_t kGlobalChunkTableAddress = 0x1A04C0;
inline constexpr uint32_t kLevelChunkTableAddress = 0x1A07C0;
inline constexpr size_t kItemCount = 37;
inline constexpr uint64_t kItemDefinitionSize = 76;
// The folder name the memory card uses when SYSTEM.CNF gives none.
inline constexpr std::string_view kDefaultMemcardFolderName = "/BASCUS-01001BRANNIK";

struct BootTables {
    std::array<uint32_t, 20> vendor_items{};
    std::array<RawRecord<24>, kItemCount> item_records{};
    std::array<uint32_t, kItemCount> item_definition_words{};  // the word at 8 of each definition
    uint32_t item_definition_address = 0;
};

FResult<BootTables> read_boot_tables(Bytes elf, Bytes overlay);
// The console address of the item definition table, found through the code
// that uses the vendor item table (`vendor_table`, 80 bytes) and then the
// definitions.
FResult<uint32_t> find_item_definitions(std::span<const OverlaySection> sections, Bytes vendor_table);

struct ChunkTableEntry {
    uint32_t address = 0;  // game memory the chunk holds
    uint32_t length = 0;
    uint32_t id = 0;
    bool operator==(const ChunkTableEntry&) const = default;
};

FResult<std::vector<ChunkTableEntry>> read_chunk_table(Bytes elf, uint32_t address);
// The global chunk table, then the per-level one.
FResult<std::pair<std::vector<ChunkTableEntry>, std::vector<ChunkTableEntry>>> read_chunk_tables(Bytes elf);
// The serialised size of a save section holding the table's chunks.
uint64_t save_section_size(std::span<const ChunkTableEntry> table);

// "/B", 'E' or 'A', the serial's letters, '-', its digits and "BRANNIK". The
// name becomes part of a host path, so only [A-Z0-9_.-] are taken from the
// file; anything else is refused and the caller uses the default name.
FResult<std::string> memcard_folder_name(Bytes system_cnf);

}  // namespace qz::formats
