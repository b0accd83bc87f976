// Talk tables for the tests: a description of the tables (level ranges,
// prices, the script of every slot and the item messages), laid out in the
// data of an overlay either as words at a chosen address or as assembly for
// the MIPS overlay builder, with the console code that addresses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"

namespace qz::game::test {

struct TalkScript {
    std::vector<InteractionEntry> records;
    uint32_t gap = 0;  // bytes after the records, before the next script
};

struct TalkData {
    std::vector<int32_t> ranges;        // 20
    std::vector<PriceRecord> prices;    // 43
    std::vector<int32_t> slots;         // the script of each slot, -1 none
    std::vector<TalkScript> scripts;    // laid out in this order
    std::vector<int32_t> items;         // 74
};

PriceRecord price_record(int32_t bolts, uint32_t word_8, uint16_t second);

// Ranges 0, 2, 15, 19, 34, 37, 46, 50, then 50 up to the last, 51 (52 slots).
// Slot 0: a script of two entries followed 60 bytes on by slot 1's script
// (text ids 5, -100000, then 100001 ends it), which slot 2 shares; slot 4: a
// script whose second entry has condition kind 11; slot 5: the last script,
// of 20 records. Price record 15 costs 2500 with its word at 8 set to 1,
// record 2 has the second price 2500. Item message i is 20000 + i, and -1
// for i = 40.
TalkData talk_data();

// The words of prices, ranges, the slot table, the scripts and the item
// messages, laid out from `base`; `slot_table` and `items` receive their
// addresses.
std::vector<uint32_t> talk_words(const TalkData& data, uint32_t base, uint32_t& slot_table, uint32_t& items);
// The same as assembly (labels talk_slots and talk_items), word-aligned.
std::string talk_assembly(const TalkData& data);

// The code that addresses the slot table (lui/addiu into $v0, then the
// indexed load) and the item messages (addiu $v1, $s0, 0x25, then lui/addiu
// into $a0).
std::vector<uint32_t> talk_code_words(uint32_t slot_table, uint32_t items);
std::string talk_code_assembly();

// An overlay of two sections: the tables at 0x330000 and the code at
// 0x2b0000 (section word 1).
std::vector<formats::OverlaySection> talk_sections(const TalkData& data);

}  // namespace qz::game::test
