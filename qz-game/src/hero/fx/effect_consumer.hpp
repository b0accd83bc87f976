// A consumer of the hero's effect requests, for the callers that look at
// the frame's requests in order (the particle tick runs them through
// hero_fx_drain).
#pragma once

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

class EffectRequestConsumer {
public:
    virtual ~EffectRequestConsumer() = default;
    virtual void apply_fx_request(const EffectRequest& request) = 0;
};

// Hands the frame's effect requests to the consumer, oldest first.
inline void hero_drain_effect_requests(const HeroRecord& hero, EffectRequestConsumer& consumer) {
    for (const EffectRequest& r : hero.effect_requests) consumer.apply_fx_request(r);
}

}  // namespace qz::game
