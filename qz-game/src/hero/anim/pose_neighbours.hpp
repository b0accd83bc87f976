// The steps of the collision side that the procedural pose step runs at
// fixed points of its order: the feet on the side ground probes, the head
// toward a look target, and the lean of the oriented gravity modes. Each
// writes targets into the hero's spring bank. Tests install a recording
// fake through the tick context.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

class HeroPoseNeighbours {
public:
    virtual ~HeroPoseNeighbours() = default;
    // Tilts the foot and leg springs to the side ground probes and emits the
    // landing dust.
    virtual void hero_foot_ground_update(HeroRecord& hero, const HeroFrameArgs& args) = 0;
    // Picks a look target and drives the head springs toward it; `sequence`
    // is the hero's target sequence, `step` the step counter.
    virtual void hero_look_at_update(HeroRecord& hero, const HeroFrameArgs& args, uint8_t sequence,
                                     int32_t step) = 0;
    // The torso and head lean toward the hero's up vector.
    virtual void hero_lean_update(HeroRecord& hero, const HeroFrameArgs& args) = 0;
};

// The real routines are HeroPostureRoutines (collision_query/hero_posture.hpp),
// which the pose step runs when the tick context installs none.

}  // namespace qz::game
