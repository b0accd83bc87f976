// The scripts that characters, vendors and terminals run, with the level
// ranges of their talk slots, the price table and the item messages. They
// are no file of the game data: they are tables inside the level overlay,
// found by a known run of data words and by the console code that addresses
// them, read at their console addresses and checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"

namespace qz::game {

// One entry of a talk script.
struct InteractionEntry {
    int32_t text_id = 0;         // 0: no text
    int16_t start_message = -1;  // -1 none; bit 0x4000: a message of the second kind
    uint16_t next = 0;           // the entry when the player advances
    int16_t condition = 0;       // condition kind 0..6 (also the first entry's action kind)
    int16_t argument = 0;
    uint16_t branch = 0;     // taken when the condition holds
    uint16_t otherwise = 0;  // taken otherwise
    uint16_t flags = 0;      // bit 0 automatic, bit 2 start the next message, bit 3 run the action
    friend bool operator==(const InteractionEntry&, const InteractionEntry&) = default;
};

inline constexpr uint32_t kPriceRecordSize = 24;

struct PriceRecord {
    std::array<uint8_t, kPriceRecordSize> bytes{};
    int32_t bolt_price() const;
    uint32_t word_8() const;
    uint16_t second_price() const;
    friend bool operator==(const PriceRecord&, const PriceRecord&) = default;
};

struct TalkTables {
    std::vector<std::vector<InteractionEntry>> node_lists;  // one per talk slot; empty without a script
    std::vector<int32_t> level_ranges;                      // 20: the first talk slot of each level
    std::vector<PriceRecord> price_table;                   // 43
    std::vector<int32_t> item_messages;                     // 74, or empty; -1 = none
    friend bool operator==(const TalkTables&, const TalkTables&) = default;
};

// The tables, or none when the overlay does not hold them (talk is then off
// for the level).
std::optional<TalkTables> talk_tables_from_overlay(std::span<const formats::OverlaySection> sections);

// `count` consecutive console words from `address`; none when a read fails.
std::optional<std::vector<uint32_t>> console_word_run(std::span<const formats::OverlaySection> sections,
                                                      uint32_t address, uint32_t count);
// `count` price records one after the other from `address`; none when a read fails.
std::optional<std::vector<PriceRecord>> read_price_records(std::span<const formats::OverlaySection> sections,
                                                           uint32_t address, uint32_t count);

}  // namespace qz::game
