// The recording fake of the hover ship's beam: every burst asked for, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"

namespace qz::game::test {

struct RecordingBeamBursts final : BeamBursts {
    struct Burst {
        uint64_t sweep = 0, owner = 0;
        float heading = 0;
        HitTemplate message;
        uint64_t frame = 0;
    };
    std::vector<Burst> bursts;
    void beam_burst(ServicesContext& ctx, uint64_t sweep, uint64_t owner, float heading,
                    const HitTemplate& message) override;
};

}  // namespace qz::game::test
