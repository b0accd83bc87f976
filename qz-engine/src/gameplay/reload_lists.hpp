// Lists of the play state that a death reload starts again.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace qz::engine::gameplay {

struct ReloadLists {
    // The tick's spawn list, made again on every new moby table.
    std::vector<uint64_t> spawn_list;
    // The play state's handle set, cleared with every new moby table.
    std::set<uint64_t> handles;
    // The two moby id lists the load pass's services context leaves.
    std::array<std::vector<uint64_t>, 2> moby_ids;
    friend bool operator==(const ReloadLists&, const ReloadLists&) = default;
};

}  // namespace qz::engine::gameplay
