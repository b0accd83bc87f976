// The hero's footsteps: a footstep sound and a footprint each time a foot
// comes down in the walk and run sequences, and one on the 22nd tick of
// state 2; footprints only on surface 12.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct CollisionWorld;
struct MobyRecord;
class HeroAnimServices;
class TickSoundServices;

// The frame of the base sequence at which a foot comes down.
struct FootstepMark {
    float frame = 0.0f;
    uint32_t foot = 0;
};

// The marks of a walk (3) or run (4) base sequence, foot 0 first; none for
// any other sequence.
std::span<const FootstepMark> footstep_marks(uint8_t sequence);

// Called late in the tick. The footstep sound goes through the sound
// services, the footprints onto the hero's effect requests.
void footsteps_step(HeroRecord& hero, const MobyRecord& hero_moby, HeroAnimServices& anim,
                    const CollisionWorld* world, TickSoundServices& sound, uint32_t& seed);

// The footprint of a foot (0 or 1): kind 19 at the foot's joint, moved 0.15
// ahead and put on the ground below; none (kind 255) off surface 12, with a
// body, a surface-sound byte or a ride, or for another foot.
EffectRequest footprint_for(const HeroRecord& hero, HeroAnimServices* anim, const CollisionWorld* world,
                            uint32_t foot);

}  // namespace qz::game
