// A level folder for the hand-item and level-start step tests: the boot
// executable with the item records, an overlay whose code finds 37 item
// definitions, and a core with the hero class, gadget classes, class 209 and
// an empty collision blob per class. Built from the format fixture writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "qz-engine/src/gameplay/hand_items.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::test_support {

// Item record i of the boot executable: the word 0x500 + i at 0, the 16-bit
// words 0x100 + i at 12 and 10 i (its ammunition maximum) at 14, 0xEE at 16.
std::vector<uint8_t> hand_item_boot_executable(bool whole = true);

// Definition i: slot 100 + i, attach 200 + i, o_class 300 + i, and the words
// at 24, 36, 40, 44, 48 = k << 16 | i (k = 0 .. 4), so its byte 24 is i.
std::vector<uint8_t> hand_item_definitions();

// A class block with `lists` joint lists (list n: joint bytes {n}, payload
// {n, n}), `sequences` one-frame sequences and an empty collision blob;
// with `metal`, one reflecting metal part too.
std::vector<uint8_t> class_block_with(size_t lists, size_t sequences = 0, bool metal = false);

// A gadget-table entry of the core: the block packed into the core data,
// its offset, the class id and the packed size.
void add_packed_gadget(formats::testing::CoreWriter& core, int32_t id, const std::vector<uint8_t>& block);

struct HandItemLevelSpec {
    bool overlay = true;
    bool boot = true;
    bool definitions_whole = true;  // false: the definitions one byte short
    bool item_records_whole = true;  // false: the boot executable's item records one byte short
    bool hero_class = true;         // class 0 with joint lists 0 to hero_lists - 1
    size_t hero_lists = 3;
    std::vector<int32_t> gadgets = {71};
    size_t gadget_lists = 0;  // joint lists of each gadget's class block
    bool broken_gadget_sequences = false;  // a gadget's first sequence far past its block
    bool gadget_metal = false;  // each gadget's class with one reflecting metal part (env map -3)
    std::vector<uint32_t> classes = {0, 71, 500};  // the level's class list
    bool class_209_record = true;  // class 209's class-table entry (joint count 7)
    std::vector<int32_t> plain_classes;  // further class blocks of the core, two joint lists each
};

// Level 1 of a fresh folder at `root`; the class list as the reader gets it
// (class k's float: k / 4).
gameplay::HandItemLevel write_hand_item_level(const std::filesystem::path& root, const HandItemLevelSpec& spec);

}  // namespace qz::engine::test_support
