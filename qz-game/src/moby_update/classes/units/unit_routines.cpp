#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"

#include <array>

#include "qz-game/src/moby_update/unit_registry_rows.hpp"

namespace qz::game {

void unit_empty_routine(ServicesContext&, uint64_t) {}

// StandIn: does nothing until the unit is built.
void unit_routine_stand_in(ServicesContext&, uint64_t) {}

namespace {

// A unit that is built replaces its entry here.
constexpr std::array<UnitRoutine, kUnitCount> kRoutines = [] {
    std::array<UnitRoutine, kUnitCount> routines{};
    for (size_t i = 0; i < kUnitCount; ++i)
        routines[i] = kUnitRows[i].body == UnitBody::Empty ? &unit_empty_routine : &unit_routine_stand_in;
    return routines;
}();

}  // namespace

std::span<const UnitRoutine, kUnitCount> unit_routines() { return kRoutines; }

}  // namespace qz::game
