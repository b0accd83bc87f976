// The fire pod of level 13 ("U417", class 1261) and its fireballs ("U417
// fireball", class 1634). A standing pod wobbles when it is hit; the hit that
// reaches its health bursts it: a scatter of fireballs is thrown around it, a
// blast sphere grows from 0.5 to 4.5 for scaled 20 ticks while the pod fades
// (scaled 10 ticks) and then hides sparking, and the pod is removed. A
// fireball flies a ballistic arc, spins, shrinks in the last quarter of its
// life and, when live (group-control byte 1), trails fire and bursts on the
// first thing it touches.
//
// Pod block (inert under 116 bytes): 0x20 health (f32) inside the hit block
// at 0x20; 0x26 hit timer (u16); 0x29 cleared each standing tick; the hit
// flash at 0x60, its strength at 0x67; 0x70 burst counter (i32).
// Fireball block (grown to 128 bytes under 32): velocity (4 x f32), spin
// rates about x and y, remaining and initial life (i16), base scale.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/bomb.hpp"

namespace qz::game {

struct ServicesContext;

namespace zidedi_fire_pod_pvar {
inline constexpr uint64_t kHealth = 0x20;
inline constexpr uint64_t kHitBlock = 0x20;
inline constexpr uint64_t kHitTimer = 0x26;
inline constexpr uint64_t kStandMark = 0x29;
inline constexpr uint64_t kFlash = 0x60;
inline constexpr uint64_t kFlashStrength = 0x67;
inline constexpr uint64_t kBurstCounter = 0x70;
inline constexpr uint64_t kBlock = 116;
}  // namespace zidedi_fire_pod_pvar

namespace zidedi_fireball_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kSpinX = 16;
inline constexpr uint64_t kSpinY = 20;
inline constexpr uint64_t kLife = 24;
inline constexpr uint64_t kInitialLife = 26;
inline constexpr uint64_t kBaseScale = 28;
inline constexpr uint64_t kShortBlock = 32;
inline constexpr uint64_t kBlock = 128;
}  // namespace zidedi_fireball_pvar

inline constexpr uint16_t kZidediFirePodClass = 1261;
inline constexpr uint16_t kZidediFireballClass = 1634;
// The hit bits a standing pod answers to.
inline constexpr uint32_t kZidediFirePodHitBits = 0x330001u;

// The thrown fireballs: random opacity 64..128, random size x2..x5, no
// combined group flag, colour bytes 0x20, 0x60, 0x10.
const BombScatterStyle& zidedi_fireball_scatter();

// "U417".
void zidedi_fire_pod_update(ServicesContext& ctx, uint64_t row);
// "U417 fireball".
void zidedi_fire_pod_fireball_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
