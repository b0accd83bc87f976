// The routine the unit registry gives the row of a name, for the tests that
// check a unit is wired to its row.
#pragma once

#include <cstddef>
#include <string_view>

#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"

namespace qz::game::test {

// The routine of the one row named `name`; none when no row or more than one
// row has that name (a name written twice is a fault of the table).
inline UnitRoutine only_row_routine(std::string_view name) {
    UnitRoutine routine = nullptr;
    size_t rows = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != name) continue;
        routine = unit_routines()[k];
        ++rows;
    }
    return rows == 1 ? routine : nullptr;
}

}  // namespace qz::game::test
