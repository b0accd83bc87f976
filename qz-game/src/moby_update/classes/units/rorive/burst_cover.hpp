// The burst cover of level 5 ("U201 846", class 846): a circular breakable
// panel. A qualifying hit bursts it: a centre piece (class 980) is thrown
// back along the cover's first axis at 5 to 12 units a second, six rim
// sectors (class 981, each turned by its sector angle) follow at 0 to 24
// with random spins, and ten pairs of dust puffs are blown out along the rim
// of every sector whose piece was spawned. The cover then sets its signal
// byte, logs it in the visit list and removes itself; a cover found with its
// signal byte already set is removed without a burst.
//
// The cover has no block of its own; the pieces' launch record (their own
// update moves them) is written by `burst_piece_launch`. Plain single
// precision; draws in order: the centre piece's speed and three spins, then
// per spawned sector ten times a direction, a step and a size, then its
// speed, its life and three spins.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace burst_piece_pvar {
inline constexpr uint64_t kLife = 0x00;
inline constexpr uint64_t kMark = 0x0c;  // 512
inline constexpr uint64_t kSecond = 0x10;
inline constexpr uint64_t kSpin = 0x20;  // x, y, z spin rates
inline constexpr uint64_t kVelocity = 0x30;
inline constexpr uint64_t kBlock = 64;
}  // namespace burst_piece_pvar

inline constexpr uint16_t kBurstCoverClass = 846;
inline constexpr uint16_t kBurstCentreClass = 980;
inline constexpr uint16_t kBurstSectorClass = 981;
inline constexpr uint16_t kBurstCoverSignalPlace = 188;
inline constexpr float kBurstSpinLimit = 0.06981317f;

// Grows the piece's block to 64 bytes (zero-filled) when shorter, sets state
// 1, the velocity, the second vector, the life scaled to the frame time and
// three spin rates drawn in x, y, z order.
void burst_piece_launch(ServicesContext& ctx, uint64_t piece, const Ps2Vec& velocity, const Ps2Vec& second,
                        int32_t life);

// "U201 846".
void rorive_burst_cover_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
