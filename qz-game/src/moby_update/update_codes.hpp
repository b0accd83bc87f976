// Update codes: every moby behaviour replaces one console routine and is keyed
// by that routine's address. A moby's routine address resolves to an update
// code, the small integer the update dispatcher switches on:
//
//   bits 0..7    the kind: 0..74 a built-in class update, 75..77 an entry of
//                one of three manager tables, 78 a unit of the unit registry;
//                255 = no update code for the address
//   bits 8..15   kinds 75..77: the entry index in the kind's table
//   bits 16..31  kind 78: the registry index (0..606)
//
// A code's level number is 3 for kind 11, 5 for kinds 61 and 62, the entry's
// level for kinds 75..78 and 1 (the main program) otherwise. Its packed
// address is the plain console address for level 1 and
// (level << 24) | address | 0x80000000 for any other level; moby records and
// the engine use packed addresses throughout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qz::game {

using UpdateCode = uint32_t;

inline constexpr UpdateCode kNoUpdateCode = 255;
inline constexpr uint32_t kBuiltinKinds = 75;
inline constexpr uint32_t kBreakablesKind = 75;
inline constexpr uint32_t kWaterManagerKind = 76;
inline constexpr uint32_t kSeaKind = 77;
inline constexpr uint32_t kUnitKind = 78;
inline constexpr size_t kBreakablesEntries = 21;
inline constexpr size_t kWaterManagerEntries = 7;
inline constexpr size_t kSeaEntries = 27;

constexpr uint32_t update_code_kind(UpdateCode code) { return code & 0xff; }
constexpr uint32_t update_code_entry(UpdateCode code) { return (code >> 8) & 0xff; }
constexpr uint32_t update_code_unit(UpdateCode code) { return code >> 16; }
constexpr UpdateCode entry_code(uint32_t kind, uint32_t index) { return index << 8 | kind; }
constexpr UpdateCode unit_code(uint32_t index) { return index << 16 | kUnitKind; }

constexpr uint32_t pack_address(uint32_t level, uint32_t address) {
    return level == 1 ? address : (level << 24) | address | 0x80000000u;
}

// An entry of the tables of kinds 75, 76 and 77.
struct ManagerEntry {
    std::string_view name;  // empty for the kind-75 entries
    std::span<const uint16_t> classes;
    uint32_t level = 0;
    uint32_t address = 0;
};

std::span<const ManagerEntry> manager_table(uint32_t kind);

// A table or registry index out of range stops the program with the bounds
// message in every lookup below.
uint32_t update_code_level(UpdateCode code);
// The plain console address; every kind above 78 answers kind 55's 0x2f2eb8.
uint32_t update_code_address(UpdateCode code);
uint32_t update_code_packed_address(UpdateCode code);
// Kind 0 and every kind above 78 give the list of kind 0.
std::span<const uint16_t> update_code_classes(UpdateCode code);

// The code whose packed address equals `packed`, in the fixed candidate
// order (kinds 0..74, the 21, 7 and 27 table entries, the 607 units), or 255.
UpdateCode update_code_for_address(uint32_t packed);
// The first candidate of level number 1 whose class list holds the class, or 255.
UpdateCode update_code_search(uint16_t class_id);
// The manager kinds 3, 21, 24, 29, 30, 52, 57 and 59, and a unit whose
// second classes list one of its own classes.
bool update_kind_flag(UpdateCode code);

}  // namespace qz::game
