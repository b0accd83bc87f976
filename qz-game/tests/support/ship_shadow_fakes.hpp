// The recording fake of the ship actors' shadows: the moby of each update,
// in order.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/travel/space/space_scenes.hpp"

namespace qz::game::test {

struct RecordingShipShadows final : ShipShadows {
    std::vector<uint64_t> mobys;
    void update(ServicesContext&, uint64_t moby) override { mobys.push_back(moby); }
};

}  // namespace qz::game::test
