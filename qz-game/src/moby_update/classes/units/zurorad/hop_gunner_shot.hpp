// The hop gunner's shot (class 1292): a straight, fast shot that flies along
// its velocity with a short trail of glowing particles while the frame is
// not overloaded, tests the segment it covered each tick, damages the first
// moby it meets and bursts in a small explosion on the next tick, and bursts
// anyway when its life runs out or its target is gone. Plain single
// precision.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kHopShotClass = 1292;
// The block spawning gives the shot, and the part of it the shot reads.
inline constexpr uint64_t kHopShotSpawnBlock = 128, kHopShotBlock = 48;

namespace hop_shot_pv {
inline constexpr uint64_t kVelocity = 0, kOwner = 16, kTarget = 20, kLife = 24, kZero = 40, kCounter = 44;
}

namespace hop_shot_state {
inline constexpr uint8_t kFlying = 1, kBursting = 2;
}

struct HopShotSpawn {
    bool spawned = false;
    uint64_t shot = 0;
};

// A shot at the position with the velocity per tick, its owner, its target
// link (when the target is valid), its life in frames and the owner's shot
// counter; nothing without a free slot.
HopShotSpawn hop_gunner_spawn_shot(ServicesContext& ctx, const Ps2Vec& velocity, const Ps2Vec& position,
                                   uint64_t owner, bool target_valid, uint64_t target, int32_t life_frames,
                                   uint32_t counter);
// The update routine of "U287 shot".
void hop_gunner_shot_update(ServicesContext& ctx, uint64_t shot);

}  // namespace qz::game
