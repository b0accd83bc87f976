/*
 * Gathers item, vendor and save-chunk tables from the boot ELF and a level overlay, and builds the
 * memory card folder name from SYSTEM.CNF. The item definitions have no fixed address here:
 * read_boot_tables takes the vendor table from the ELF, and find_item_definitions uses it as a
 * landmark in the overlay to recognise the code that loads the wanted address. The chunk tables
 * sit at known ELF addresses and end at a zero entry.
 */
#include "qz-formats/src/level/boot_tables.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/src/save/save_file.hpp"

namespace qz::formats {
namespace {

constexpr uint64_t kVendorTableSize = 80;
constexpr uint64_t kItemRecordSize = 24;

// The top six bits of a MIPS instruction are its opcode; these masks ignore registers and
// immediate.
bool is_lui(uint32_t w) { return (w & 0xFC000000u) == 0x3C000000u; }
bool is_addiu(uint32_t w) { return (w & 0xFC000000u) == 0x24000000u; }
bool is_lw(uint32_t w) { return (w & 0xFC000000u) == 0x8C000000u; }
uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t imm(uint32_t w) { return w & 0xFFFF; }
// addiu and lw sign-extend their 16-bit immediate, so 0x9000 means -0x7000.
int32_t simm(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }

// The first index in [from, min(to, n - 1)] whose word passes `test`.
template <class Test>
std::optional<size_t> first_in(const std::vector<uint32_t>& words, size_t from, size_t to, Test test) {
    for (size_t j = from; j <= to && j < words.size(); ++j)
        if (test(words[j])) return j;
    return std::nullopt;
}

std::vector<uint32_t> words_of(const OverlaySection& s) {
    std::vector<uint32_t> out(s.data.size() / 4);
    // Reading the optional directly is sound because the count was rounded down to whole words; 1
    // to 3 trailing bytes are dropped.
    for (size_t i = 0; i < out.size(); ++i) out[i] = *read_u32_at(s.data, 4 * i);
    return out;
}

}  // namespace

FResult<uint32_t> find_item_definitions(std::span<const OverlaySection> sections, Bytes vendor_table) {
    QZ_CHECK(check_range(vendor_table, 0, kVendorTableSize, "vendor item table"));
    const Bytes pattern = vendor_table.first(kVendorTableSize);
    uint64_t matches = 0;
    uint32_t vendor = 0;
    for (const auto& s : sections) {
        if (s.word == kOverlayHiddenSection) continue;
        auto it = s.data.begin();
        while ((it = std::search(it, s.data.end(), pattern.begin(), pattern.end())) != s.data.end()) {
            vendor = s.address + static_cast<uint32_t>(it - s.data.begin());
            ++matches;
            // Advancing by one byte, not by the pattern's length, counts overlapping matches too.
            // Any count but one is an error, since the address would be missing or ambiguous.
            ++it;
        }
    }
    if (matches != 1) return FormatError::msg(fmt::format("vendor item table found {} times in the overlay", matches));
    // The added 0x8000 makes up for the sign extension of the low half. For 0x0012A000, lo is
    // 0xA000 (-0x6000) and hi is 0x13, and 0x130000 - 0x6000 gives the address back.
    const uint32_t hi = (vendor + 0x8000) >> 16, lo = vendor & 0xFFFF;

    std::vector<uint32_t> candidates;
    for (const auto& s : sections) {
        if (s.word == kOverlayHiddenSection) continue;
        const auto w = words_of(s);
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (!is_lui(w[i]) || imm(w[i]) != hi) continue;
            const uint32_t base_reg = rt(w[i]);
            // From here the sequence is matched step by step within short windows: the vendor
            // address is completed in the same register, then a second lui and addiu form the
            // table address, then a word is loaded at +8 from it. Each step takes the first hit
            // only, and a failed step moves on to the next starting lui.
            const auto k = first_in(w, i + 1, i + 4, [&](uint32_t x) {
                return is_addiu(x) && rs(x) == base_reg && imm(x) == lo;
            });
            if (!k) continue;
            const auto l = first_in(w, *k + 1, *k + 8, is_lui);
            if (!l) continue;
            const uint32_t table_reg = rt(w[*l]);
            const auto m = first_in(w, *l + 1, *l + 48, [&](uint32_t x) { return is_addiu(x) && rs(x) == table_reg; });
            if (!m) continue;
            const uint32_t pointer_reg = rt(w[*m]);
            const auto load = first_in(w, *m + 1, *m + 3, [&](uint32_t x) {
                return is_lw(x) && simm(x) == 8 && rs(x) == pointer_reg;
            });
            if (!load) continue;
            // The signed low half may borrow from the upper one: 0x0020 with 0x9000 gives
            // 0x1F9000.
            const uint32_t address = (imm(w[*l]) << 16) + static_cast<uint32_t>(simm(w[*m]));
            // Comparing with the last candidate alone is enough. Neighbours in the list differ, so
            // more than one entry means at least two different addresses.
            if (candidates.empty() || candidates.back() != address) candidates.push_back(address);
        }
    }
    if (candidates.empty()) return FormatError::msg("item definition table: GiveItem pattern not found");
    if (candidates.size() > 1) {
        std::string list;
        for (size_t i = 0; i < candidates.size(); ++i) list += fmt::format("{}{:x}", i ? ", " : "", candidates[i]);
        return FormatError::msg(fmt::format("item definition table: disagreeing candidates [{}]", list));
    }
    return candidates[0];
}

FResult<BootTables> read_boot_tables(Bytes elf, Bytes overlay_file) {
    QZ_TRY(Bytes vendor, read_elf_at(elf, kVendorItemTableAddress, kVendorTableSize));
    QZ_TRY(Bytes records, read_elf_at(elf, kItemRecordsAddress, kItemRecordSize * kItemCount));
    QZ_TRY(LevelOverlay overlay, read_level_overlay(overlay_file));
    BootTables out;
    QZ_TRY(out.item_definition_address, find_item_definitions(overlay.sections, vendor));
    for (size_t i = 0; i < out.vendor_items.size(); ++i) out.vendor_items[i] = *read_u32_at(vendor, 4 * i);
    for (size_t i = 0; i < kItemCount; ++i)
        std::copy_n(records.begin() + kItemRecordSize * i, kItemRecordSize, out.item_records[i].bytes.begin());
    // The slice must cover the definitions of all kItemCount items, which is what lets the loop
    // below read without checking each word. The word taken is at +8, the same offset the matched
    // load uses.
    const auto defs = overlay_slice_at(overlay.sections, out.item_definition_address, kItemDefinitionSize * kItemCount);
    if (!defs)
        return FormatError::msg(fmt::format("item definitions {:#x} outside the overlay", out.item_definition_address));
    for (size_t i = 0; i < kItemCount; ++i) out.item_definition_words[i] = *read_u32_at(*defs, kItemDefinitionSize * i + 8);
    return out;
}

FResult<std::vector<ChunkTableEntry>> read_chunk_table(Bytes elf, uint32_t address) {
    std::vector<ChunkTableEntry> out;
    for (uint32_t e = 0; e < 256; ++e) {
        QZ_TRY(Bytes entry, read_elf_at(elf, address + 16 * e, 16));
        const uint32_t at = *read_u32_at(entry, 0);
        // The zero address is tested before the id, so the closing entry's other fields do not
        // matter. As the terminator must be among the 256 entries read, a table holds at most 255
        // chunks.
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

FResult<std::string> memcard_folder_name(Bytes cnf) {
    // The positions below fit a line such as "BOOT2 = cdrom0:\SCUS_123.45;1", where the name
    // starts at byte 16. It gives "/BASCUS-12345BRANNIK"; with E at byte 18, as in SCES, the
    // folder starts "/BE". Bytes 20 and 24, the separators, are skipped.
    QZ_CHECK(check_range(cnf, 0, 27, "SYSTEM.CNF"));
    std::string name = "/B";
    name += cnf[18] == 'E' ? 'E' : 'A';
    for (size_t i : {16, 17, 18, 19}) name += static_cast<char>(cnf[i]);
    name += '-';
    for (size_t i : {21, 22, 23, 25, 26}) name += static_cast<char>(cnf[i]);
    name += "BRANNIK";
    // Checks just the nine bytes copied into the name, which is returned only if they all pass.
    for (size_t i : {16, 17, 18, 19, 21, 22, 23, 25, 26}) {
        const uint8_t c = cnf[i];
        if (c >= 0x80) return FormatError::msg("SYSTEM.CNF: non-ASCII boot name");
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!allowed) return FormatError::msg("SYSTEM.CNF: boot name with characters outside A-Z, 0-9, '_', '.', '-'");
    }
    return name;
}

}  // namespace qz::formats
