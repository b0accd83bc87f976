// The update routines of the level units, by registry index (the dispatcher
// runs them for kind 78).
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/moby_update/unit_registry.hpp"

namespace qz::game {

struct ServicesContext;

using UnitRoutine = void (*)(ServicesContext& ctx, uint64_t slot);

// The routine of every unit, in registry order.
std::span<const UnitRoutine, kUnitCount> unit_routines();

// The routine of the units whose update does nothing: it returns at once.
void unit_empty_routine(ServicesContext& ctx, uint64_t slot);

// StandIn: the routine of a unit that has one of its own but is not built yet.
void unit_routine_stand_in(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
