// The step of one level particle emitter: it may spawn particles into the
// pool. With mode 1 an emitter runs only when a view record is given and it
// passes its view test; with any other mode it always runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

class EmitterStep {
public:
    virtual ~EmitterStep() = default;
    // Emitter `emitter` of `system.emitters` for one tick; `view` is none
    // without a camera.
    virtual void run(ParticleSystem& system, uint32_t& seed, size_t emitter, const ViewRecord* view,
                     int32_t mode) = 0;
};

// The level emitters' own step (emitter_step); a negative mode is none of
// the visibility modes, so the emitter always runs.
class GameEmitterStep final : public EmitterStep {
public:
    void run(ParticleSystem& system, uint32_t& seed, size_t emitter, const ViewRecord* view,
             int32_t mode) override;
};

}  // namespace qz::game
