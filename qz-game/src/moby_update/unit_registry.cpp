/*
 * Hands out a read-only, fixed-size view of the constant unit table.
 */
#include "qz-game/src/moby_update/unit_registry.hpp"

#include "qz-game/src/moby_update/unit_registry_rows.hpp"

namespace qz::game {

std::span<const UnitRow, kUnitCount> unit_registry() { return kUnitRows; }

}  // namespace qz::game
