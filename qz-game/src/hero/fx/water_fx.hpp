// The hero's water effects: bubbles (around him, from his hands or feet,
// from the Doviv-Oviv jets and from his head), the counter-driven surface
// effects (a ripple ring where he stands, wake drops and splash waves when he
// moves) and the breath-bubble timer. Each appends effect requests and takes
// its draws from the tick's seed in a fixed order.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

// `count` bubbles: around the hero (mode 0), from his hands (mode 1) or from
// his feet (other modes; without animation services from the moby's
// position). Ten draws per bubble, three more each in mode 0.
void hero_bubbles(HeroRecord& hero, uint32_t& seed, HeroAnimServices* anim, int32_t count, int32_t mode);

// Four bubbles from the Doviv-Oviv jets when their countdown runs out (the
// slower the hero, the longer the countdown); nothing without that pack.
void hero_hydro_jet_bubbles(HeroRecord& hero, uint32_t& seed);

// One bubble from the hero's head, thrown forward a little.
void hero_breath_bubble(HeroRecord& hero, uint32_t& seed, HeroAnimServices* anim);

// The frames until the next breath bubble: two draws, mostly 40..90, four
// times in ten 4..11.
int32_t hero_breath_bubble_timer(uint32_t& seed);

// The counter-driven surface effects: each counts its frames and acts once
// the count passes `period`, then restarts the count at a random value
// below |range| (range -1 restarts at 0). The ripple ring and the wake drop
// stop the program for range 0 after their request; the splash waves
// restart at 0 for range 0.
void hero_standing_ripple(HeroRecord& hero, uint32_t& seed, int32_t range, int16_t period);
void hero_wake_ripple(HeroRecord& hero, uint32_t& seed, int32_t range, int16_t period);
void hero_moving_splash(HeroRecord& hero, uint32_t& seed, int32_t range, int16_t period);

}  // namespace qz::game
