/*
 * Decodes the item table's raw little-endian bytes into summaries the menus can use.
 * menu_item_table_read fetches the table from console memory and hands it to
 * inventory_item_summaries, which walks it record by record and gets the last three fields through
 * item_u16_triple.
 */
#include "qz-game/src/inventory/item_summaries.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {
namespace {

uint16_t u16_at(std::span<const uint8_t> b, uint64_t at) {
    return uint16_t(uint32_t(qz::at(b, at)) | uint32_t(qz::at(b, at + 1)) << 8);
}

uint32_t u32_at(std::span<const uint8_t> b, uint64_t at) {
    return uint32_t(u16_at(b, at)) | uint32_t(u16_at(b, at + 2)) << 16;
}

}  // namespace

std::vector<ItemSummary> inventory_item_summaries(std::span<const uint8_t> table) {
    // Whole records only: 100 bytes give one record, and the other 24 are ignored.
    const uint64_t count = table.size() / kItemRecordBytes;
    std::vector<ItemSummary> out;
    out.reserve(count);
    for (uint64_t r = 0; r < count; ++r) {
        const uint64_t base = r * kItemRecordBytes;
        ItemSummary s;
        for (uint64_t w = 0; w < 6; ++w) qz::at(s.words, w) = wrapping_cast<int32_t>(u32_at(table, base + 4 * w));
        s.value_a = wrapping_cast<int16_t>(u16_at(table, base + 56));
        s.value_b = wrapping_cast<int16_t>(u16_at(table, base + 58));
        const uint64_t triple = item_u16_triple(table, r, 64, 66, 68);
        // Splits the packed triple again: values 1, 2 and 3 arrive as 0x000300020001, giving
        // packed 0x00020001 and extra 3.
        s.packed = uint32_t(triple & 0xffffffffu);
        s.extra = uint32_t(triple >> 32);
        out.push_back(s);
    }
    return out;
}

uint64_t item_u16_triple(std::span<const uint8_t> table, uint64_t record, uint64_t low, uint64_t middle,
                         uint64_t high) {
    const uint64_t base = strict_mul(record, kItemRecordBytes);
    // Each part is widened to 64 bits before shifting, because shifting a 32-bit int by 32 is
    // undefined.
    return uint64_t(u16_at(table, strict_add(base, low))) | uint64_t(u16_at(table, strict_add(base, middle))) << 16 |
           uint64_t(u16_at(table, strict_add(base, high))) << 32;
}

std::vector<ItemSummary> menu_item_table_read(const ConsoleMemory& memory, uint32_t table_address) {
    const std::optional<std::vector<uint8_t>> bytes = memory.read(table_address, kItemTableBytes);
    // A failed or short read gives an empty list, never a partial one.
    if (!bytes || bytes->size() != kItemTableBytes) return {};
    return inventory_item_summaries(*bytes);
}

}  // namespace qz::game
