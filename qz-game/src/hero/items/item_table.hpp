// The table of the items the hero can hold: one row per weapon and gadget,
// how its per-tick handler is called and whether the hero's state machine
// asks it for input, looked up by item id.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qz::game {

// How a row's handler is entered: 0 no handler; 1 called directly by the
// item dispatch; 2 deferred to the hero core's item step.
enum class ItemHandlerKind : uint64_t { kNone = 0, kDirect = 1, kDeferred = 2 };

struct HeroItemEntry {
    ItemHandlerKind kind = ItemHandlerKind::kNone;
    std::string_view name;
    bool has_input = false;  // the row has an input function for the hero's attack check
    uint64_t item_id = 0;
};

inline constexpr size_t kHeroItemCount = 22;
extern const std::array<HeroItemEntry, kHeroItemCount> kHeroItems;

// Item ids with a meaning outside the table.
namespace item_id {
inline constexpr uint32_t kNothing = 0;
inline constexpr uint32_t kHeadItem = 6;
inline constexpr uint32_t kWrench = 8;
inline constexpr uint32_t kVivavezev = 12;
inline constexpr uint32_t kDrones = 24;
inline constexpr uint32_t kReradazozi = 28;
inline constexpr uint32_t kGrindBoots = 29;
inline constexpr uint32_t kZuvovuzaz = 31;
inline constexpr uint32_t kBoardWeapon = 36;
inline constexpr uint32_t kEmpty = 38;  // a request for nothing; applied as 0
}  // namespace item_id

// The row of an item id: ids 8..36 that have one; anything else is no item.
const HeroItemEntry* item_by_id(uint64_t id);

// The row whose input function the hero's attack check calls: the same rows
// from id 9 on (the wrench's attack is the hero core's own), when the row
// has an input function.
const HeroItemEntry* item_input_by_id(uint64_t id);

// The 29-bit mask of the ids 8..36 that have a row (bit id - 8).
uint32_t item_valid_mask();

}  // namespace qz::game
