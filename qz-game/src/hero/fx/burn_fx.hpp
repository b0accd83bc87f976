// The fire effects of the hero: the smoke puffs and flame bursts of the burn
// bounce, and a ring of ten flames around the hero at a height.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// An effect colour word from its channels, red in the lowest byte.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Effect request kinds of the hero's effects.
namespace effect_kind {
inline constexpr uint32_t kSmokePuff = 0;
inline constexpr uint32_t kSurfaceParticle = 1;
inline constexpr uint32_t kBubble = 2;
inline constexpr uint32_t kSparkBurst = 3;
inline constexpr uint32_t kRippleRing = 6;
inline constexpr uint32_t kSplashWave = 7;
inline constexpr uint32_t kWakeDrop = 8;
inline constexpr uint32_t kFlame = 17;
inline constexpr uint32_t kNone = 255;
}  // namespace effect_kind

// A smoke puff at the position with the velocity (vx, vy), the rise
// -0.0022222223 and the life.
EffectRequest smoke_puff_request(const Ps2Vec& position, Ps2Float vx, Ps2Float vy, Ps2Float life);

// A flame from the random word, position, velocity (x, y, z), the RGBA colour
// (red in the low byte) and the two lives.
struct FlameValues {
    uint32_t random = 0;
    Ps2Vec position{};
    Ps2Vec velocity{};
    uint32_t colour = 0;
    int16_t life_a = 0;
    int16_t life_b = 0;
};
EffectRequest flame_request(const FlameValues& values);

// One smoke puff when its countdown runs out, and 57 flames when theirs does.
void hero_burn_bounce_fx(HeroRecord& hero, uint32_t& seed);

// Ten flames around the hero at height h (the hero's z on level 6).
void hero_burn_flames(HeroRecord& hero, uint32_t& seed, Ps2Float height);

}  // namespace qz::game
