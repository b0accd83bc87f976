// The fleet's floating mine ("U606 835", class 835): it bobs in place, 0.25
// up and down at 3 degrees of phase a tick, its starting phase drawn. A
// qualifying hit blows it up, unless the hit came from another mine; so does
// contact with the hero or with any moby but another mine, and a contact
// blast also throws 150 sparks. The blast itself reaches nobody (radius 0).
// The mine is removed after it blows up.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFleetMineClass = 835;

namespace fleet_mine_pvar {
inline constexpr uint64_t kResponse = 32;  // the hit-response record (32 bytes)
inline constexpr uint64_t kPhase = 96;     // f32 bob phase
inline constexpr uint64_t kOffset = 100;   // f32 the bob offset last added
inline constexpr uint64_t kBlock = 104;
}  // namespace fleet_mine_pvar

namespace fleet_mine_state {
inline constexpr uint8_t kStart = 0, kFloating = 1;
}

// The mine's blast. Its record carries three more words after the shake
// byte (0x1613c8, 328, 0) that the blast does not read.
inline constexpr ExplosionRecord kFleetMineBlast{0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 1.0f, 7.0f, 3, 3, 5, 1, 1, 0};

void fleet_mine_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
