// The moby update dispatcher: the single seam between the moby runtime and
// the class code. It turns an update code into the class update that
// replaces the console routine and calls it for the moby.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"

namespace qz::game {

struct ServicesContext;

using ClassUpdate = void (*)(ServicesContext& ctx, uint64_t slot);
using EntryUpdate = void (*)(ServicesContext& ctx, uint64_t slot, uint8_t byte);

// The routines of the 79 kinds: kinds 0..74 (none for kind 44, and kind 8
// through `path_platform`), the three managers and the units.
struct DispatchTable {
    std::array<ClassUpdate, kBuiltinKinds> kinds{};
    EntryUpdate path_platform = nullptr;  // kind 8, variant 0
    EntryUpdate breakables = nullptr;     // kind 75
    EntryUpdate water_managers = nullptr; // kind 76
    EntryUpdate seas = nullptr;           // kind 77
    std::span<const UnitRoutine> units;   // kind 78, by registry index
};

const DispatchTable& default_dispatch_table();

// Runs the class update of `code` for the moby in `slot`. A kind above 78
// or a registry index of 607 or more stops the program with the bounds
// message; bits a kind does not use are ignored.
void moby_update_dispatch(UpdateCode code, ServicesContext& ctx, uint64_t slot);
void moby_update_dispatch_with(const DispatchTable& table, UpdateCode code, ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
