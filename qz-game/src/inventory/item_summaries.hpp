// The values of the console's item table that the weapon and item menus
// show: a run of 76-byte records in the console's memory image, each turned
// into a compact summary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::game {

inline constexpr uint64_t kItemRecordBytes = 76;
inline constexpr uint64_t kItemTableRecords = 37;
inline constexpr uint64_t kItemTableBytes = kItemRecordBytes * kItemTableRecords;  // 2812

struct ItemSummary {
    std::array<int32_t, 6> words{};  // bytes 0..23
    int16_t value_a = 0;             // byte 56
    int16_t value_b = 0;             // byte 58
    uint32_t packed = 0;             // the u16 at 64 low, the u16 at 66 high
    uint32_t extra = 0;              // the u16 at 68
    friend bool operator==(const ItemSummary&, const ItemSummary&) = default;
};

// One summary per whole record, in table order (a partial record at the end
// is left out).
std::vector<ItemSummary> inventory_item_summaries(std::span<const uint8_t> table);

// The three 16-bit values at the offsets of record `record`, packed as
// low | middle << 16 | high << 32. A record past the bytes stops the program.
uint64_t item_u16_triple(std::span<const uint8_t> table, uint64_t record, uint64_t low, uint64_t middle,
                         uint64_t high);

// The console's memory image as the menu renderer reads it.
class ConsoleMemory {
public:
    virtual ~ConsoleMemory() = default;
    // The n bytes at a console address; none when the image does not hold them.
    virtual std::optional<std::vector<uint8_t>> read(uint32_t address, uint64_t n) const = 0;
};

// The item table at its console address, summarised; empty when the memory
// image does not hold the whole table.
std::vector<ItemSummary> menu_item_table_read(const ConsoleMemory& memory, uint32_t table_address);

}  // namespace qz::game
