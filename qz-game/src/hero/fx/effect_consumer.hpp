// The consumer of the hero's effect requests: after the tick the particle
// system takes the frame's requests in order and draws each by its kind.
#pragma once

#include "qz-game/src/hero/hero_record.hpp"

namespace qz::game {

class EffectRequestConsumer {
public:
    virtual ~EffectRequestConsumer() = default;
    virtual void apply_fx_request(const EffectRequest& request) = 0;
};

// StandIn until the particle system exists: every request is dropped.
class EffectRequestConsumerStandIn final : public EffectRequestConsumer {
public:
    void apply_fx_request(const EffectRequest&) override {}
};

// Hands the frame's effect requests to the consumer, oldest first.
inline void hero_drain_effect_requests(const HeroRecord& hero, EffectRequestConsumer& consumer) {
    for (const EffectRequest& r : hero.effect_requests) consumer.apply_fx_request(r);
}

}  // namespace qz::game
