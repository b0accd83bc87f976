// The quick-select ring's tables and the item definitions, read from the
// level overlay when the menus are set up: the ring's header, its eight
// slot records and its layout block, the per-item columns the ring shows,
// and the 37 item definitions the item pages keep.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-formats/src/level/boot_tables.hpp"

namespace qz::game {

inline constexpr uint32_t kRingHeaderAddress = 0x15F718;
inline constexpr uint32_t kRingLayoutAddress = 0x15F740;
inline constexpr uint32_t kRingLayoutWordsA = 0x15F7E0;
inline constexpr uint32_t kRingLayoutWordsB = 0x15F7D4;
inline constexpr uint32_t kRingLayoutWordC = 0x15F7DC;
inline constexpr uint32_t kRingSlotWords = 0x17E098;
inline constexpr size_t kItemDefinitionBytes = formats::kItemCount * formats::kItemDefinitionSize;  // 2812

struct RingHeader {
    std::vector<uint8_t> name;  // up to 16 bytes
    // The words at 0, 4, 8, 12, 120 .. 148, 104, 112, 116, 172, 168, 152 .. 164.
    std::array<uint32_t, 21> words{};
    friend bool operator==(const RingHeader&, const RingHeader&) = default;
};
inline constexpr std::array<uint32_t, 21> kRingHeaderOffsets = {0,   4,   8,   12,  120, 124, 128, 132, 136, 140, 144,
                                                                148, 104, 112, 116, 172, 168, 152, 156, 160, 164};

struct ItemColumns {
    std::array<uint16_t, formats::kItemCount> def56{}, def70{}, def72{};  // of each item definition
    std::array<uint8_t, formats::kItemCount> boot_flag{};                 // the boot record's u16 at 8 is not 0
    std::array<uint16_t, formats::kItemCount> boot14{};
    friend bool operator==(const ItemColumns&, const ItemColumns&) = default;
};

struct RingLayout {
    uint8_t present = 0;
    std::array<uint32_t, 39> words{};
    friend bool operator==(const RingLayout&, const RingLayout&) = default;
};

struct RingSlotCopy {
    uint32_t lead = 0;
    std::array<uint32_t, 5> words{};  // the slot record's words at 4 .. 20
    uint32_t tail = 0;
    friend bool operator==(const RingSlotCopy&, const RingSlotCopy&) = default;
};

struct RingSlots {
    std::array<RingSlotCopy, 8> slots{};
    std::array<uint32_t, 4> extra{};
    uint32_t before = 0;   // the word 28 bytes before the records, 0 when absent
    uint32_t address = 0;  // P
    friend bool operator==(const RingSlots&, const RingSlots&) = default;
};

struct QuickSelectTables {
    RingHeader header;
    ItemColumns items;
    uint32_t zero = 0;
    RingLayout layout;
    RingSlots slots;
    std::array<RingSlotCopy, 8> slots_again{};
    int32_t minus_two = -2;
    int32_t zero_again = 0;
    std::array<uint8_t, 10> flags{};
    friend bool operator==(const QuickSelectTables&, const QuickSelectTables&) = default;
};

struct ItemDefinition {
    std::array<uint32_t, 6> words{};
    int16_t half56 = 0, half58 = 0;
    uint16_t half64 = 0, half66 = 0, half68 = 0;
    friend bool operator==(const ItemDefinition&, const ItemDefinition&) = default;
};

std::optional<RingHeader> read_ring_header(const formats::OverlayImage& overlay);
std::optional<RingSlots> read_ring_slots(const formats::OverlayImage& overlay);
std::optional<ItemColumns> read_item_columns(const formats::OverlayImage& overlay, const formats::BootTables& tables);
RingLayout read_ring_layout(const formats::OverlayImage& overlay);

// None when the ring header, the slots or the item columns cannot be read;
// a missing layout only leaves its flag 0.
std::optional<QuickSelectTables> quick_select_tables_new(const formats::OverlayImage& overlay,
                                                         const formats::BootTables& tables);

// One definition per whole 76-byte record.
std::vector<ItemDefinition> item_definitions_from_bytes(std::span<const uint8_t> bytes);
// The 37 definitions at the tables' address, when the 2812 bytes read as one run.
std::optional<std::vector<ItemDefinition>> item_definitions_from_overlay(const formats::OverlayImage& overlay,
                                                                         const formats::BootTables& tables);

}  // namespace qz::game
