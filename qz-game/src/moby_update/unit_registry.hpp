// The unit registry: the static table of the level units, the behaviours
// written for particular levels (and a few common classes), one row per unit.
//
// A row's index in the table is the unit's identity: it is the high half of
// the unit's update code ((index << 16) | 78) and the key of its hooks.
// Never reorder, insert or remove rows; fill them in place.
//
// Fields of a row (`UnitRow`), in order:
//   name            the unit's name exactly as the level code calls it: "U" and
//                   the console unit number, often followed by a class number
//                   and a part word ("U254 1106 tongue"); also plain names
//                   ("blob shadow", "1510 glow"). UTF-8.
//   classes         the class ids whose update this unit is, in the order the
//                   unit's description lists them; empty for a unit that only
//                   carries hooks. Written as a brace list: {690, 789}.
//   second_classes  further class ids that the unit's routine manages (its
//                   manager list); usually empty ({}).
//   level           0..18: the level whose overlay holds the console routine
//                   that the unit replaces; 1 also stands for the main program.
//   address         the console address of that routine (plain, unpacked:
//                   0x2dd4d0, not (level << 24) | address | 0x80000000).
//   body            UnitBody::Own when the unit has an update routine of its
//                   own, UnitBody::Empty when its update does nothing (its
//                   behaviour lives in its hooks or in another unit).
//
// No two rows share a (level, address) pair. The routines themselves are not
// part of a row: `unit_routine` (unit_routines.hpp) gives the routine of an
// index, so this table stays plain data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>

namespace qz::game {

inline constexpr size_t kUnitCount = 607;
inline constexpr size_t kUnitClassCapacity = 24;

// A short list of class ids held in place, so that rows stay constant data.
class UnitClassList {
public:
    constexpr UnitClassList() = default;
    constexpr UnitClassList(std::initializer_list<uint16_t> ids) {
        // In a constant expression a list that is too long fails to compile.
        if (ids.size() > kUnitClassCapacity) throw std::length_error("unit class list too long");
        for (uint16_t id : ids) ids_[count_++] = id;
    }
    constexpr std::span<const uint16_t> ids() const { return {ids_.data(), count_}; }
    constexpr size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }
    constexpr bool contains(uint16_t id) const {
        for (size_t i = 0; i < count_; ++i)
            if (ids_[i] == id) return true;
        return false;
    }

private:
    std::array<uint16_t, kUnitClassCapacity> ids_{};
    size_t count_ = 0;
};

enum class UnitBody : uint8_t { Own, Empty };

struct UnitRow {
    std::string_view name;
    UnitClassList classes;
    UnitClassList second_classes;
    uint32_t level = 0;
    uint32_t address = 0;
    UnitBody body = UnitBody::Own;
};

// The whole table, in index order (defined in unit_registry_rows.hpp).
std::span<const UnitRow, kUnitCount> unit_registry();

}  // namespace qz::game
