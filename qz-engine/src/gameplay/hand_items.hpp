// The hand-item tables of a level: what the hero's wrench, weapons and
// gadgets need, gathered from the item definitions in the level's overlay
// code, the hero's own class (its joint lists) and the level's gadget
// classes in the level core.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::engine::gameplay {

inline constexpr size_t kHandItems = 37;
inline constexpr uint64_t kItemDefinitionBytes = 37 * 76;
// The hero class's joint-list numbers of the wrench lists, in order.
inline constexpr std::array<int64_t, 9> kWrenchLists = {0, 1, 2, 3, 4, 5, 6, 29, 30};
inline constexpr size_t kSequenceLists = 64;
inline constexpr uint32_t kExtraGadgetClass = 209;

// One item definition as the hand items use it.
struct ItemDef {
    uint32_t slot = 0;
    uint32_t attach = 0;
    uint32_t o_class = 0;
    uint8_t b18 = 0;
    friend bool operator==(const ItemDef&, const ItemDef&) = default;
};
// "ItemDef { slot: 1, attach: 2, o_class: 3, b18: 4 }".
std::string item_def_text(const ItemDef& d);

// A gadget class as the hero's hand uses it: its bind pose and joint records
// with its parsed sequences, its class id and a float of its class data.
struct GadgetClassRecord {
    std::shared_ptr<const formats::MobyBindPose> pose;
    uint16_t class_id = 0;
    formats::Ps2Float value{};
    // The class's joint lists (their first parts), the held model's attach
    // points; a list that does not read is empty.
    std::vector<std::vector<uint8_t>> attach_points;
};

struct HandItemTables {
    std::vector<ItemDef> item_defs;                  // one per item
    std::vector<std::array<uint32_t, 5>> item_records;  // the words at 24, 36, 40, 44, 48 of each definition
    // The first 16 bytes of each of the boot executable's 37 item records
    // (the ammunition maximum is the 16-bit word at 14, beside it at 12 the
    // second per-item word): the item-to-class table's second list.
    std::vector<std::array<uint8_t, 16>> item_list;
    std::array<std::optional<formats::JointList>, 9> wrench_lists;
    // The hero class's joint lists 0 to 63, whole and as joint bytes (empty
    // for a list that cannot be read).
    std::vector<std::optional<formats::JointList>> sequence_lists;
    std::vector<std::vector<uint8_t>> sequence_table;
    std::vector<GadgetClassRecord> gadgets;
    // Per gadget class, its sequences.
    std::vector<std::pair<uint16_t, std::vector<std::optional<formats::MobySequence>>>> gadget_lists;
};

// The level as the reader sees it: its class ids in class-table order and,
// parallel to them, each class's class-table entry (null: none) and float.
struct HandItemLevel {
    std::vector<uint32_t> class_ids;
    std::vector<std::shared_ptr<const formats::MobyBindPose>> class_records;
    std::vector<formats::Ps2Float> class_values;
};
// One class block of the level (for class 209).
using ClassBlockFn = std::function<Res<std::vector<uint8_t>>(uint32_t class_id)>;

// The first part of every joint list of a class block, in table order: an
// empty list for one that does not read; none past the block's end or when
// the class has no list table.
std::vector<std::vector<uint8_t>> class_attach_points(formats::Bytes block);

// The definitions and records from the 2,812 definition bytes.
void read_item_definitions(formats::Bytes definitions, HandItemTables& out);

// Steps of the reader: the definitions found through the boot executable and
// the overlay's code; then the gadget classes, the hero class's joint lists
// and class 209 from the level's core.
Res<HandItemTables> item_definition_tables(formats::Bytes boot, formats::Bytes overlay);
Res<void> add_class_tables(HandItemTables& out, const LevelCore& core, const HandItemLevel& level,
                           const ClassBlockFn& class_block_of);
// From the boot executable, the level's overlay and core: the error names
// the step ("item definitions", "no class 0", "gadget N sequences", or the
// readers' own).
Res<HandItemTables> hand_item_tables_of(formats::Bytes boot, formats::Bytes overlay, const LevelCore& core,
                                        const HandItemLevel& level, const ClassBlockFn& class_block_of);
// The files of the data folder: "boot ELF" and "level overlay" before their
// read errors; the core through the level core readers.
Res<HandItemTables> read_hand_item_tables(const std::filesystem::path& root, uint32_t level,
                                          const HandItemLevel& classes);

}  // namespace qz::engine::gameplay
