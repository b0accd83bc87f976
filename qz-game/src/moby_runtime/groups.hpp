// The moby group table: group number -> ordered member list (moby slots;
// the update order reads a member's low 15 bits, the group queries the
// whole value). Built at level start by the engine side.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qz::game {

struct MobyGroupTable {
    // An absent entry is a group that is not in use.
    std::vector<std::optional<std::vector<uint16_t>>> groups;
    friend bool operator==(const MobyGroupTable&, const MobyGroupTable&) = default;
};

}  // namespace qz::game
