// Creature effects: particles of the creature effect type (23) through one
// emitter that counts every request, a splash built on it, and two
// short-lived effect mobys that carry their parameters in their private
// variables (class 639, the creature effect moby, and class 819).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint8_t kCreatureFxParticleType = 23;
inline constexpr uint16_t kCreatureFxMobyClass = 639;
inline constexpr uint16_t kClass819 = 819;

// The shape of a creature effect particle: each position lane moves by up to
// +- jitter, a random value is drawn between low and high, and the size.
struct FxShape {
    Ps2Float jitter{}, low{}, high{}, size{};
    friend bool operator==(const FxShape&, const FxShape&) = default;
};

// What the creature effect moby carries, in its template's order.
struct CreatureFxTemplate {
    std::array<uint32_t, 4> head{};
    std::array<uint8_t, 16> block{};
    std::array<uint32_t, 7> words{};
    std::array<uint16_t, 4> halves{};
    uint8_t class_byte = 0;
    std::array<uint8_t, 4> bytes{};
    uint8_t last = 0;
    friend bool operator==(const CreatureFxTemplate&, const CreatureFxTemplate&) = default;
};

// Two generator steps at once: the first's bits 16-19, negated when bit 16 of
// the second is set (-15..15; -0 is 0).
int32_t creature_spread_draw(uint32_t& seed);

// Counts the request; true without a particle system (no particle); false,
// counted as refused, when the spawn fails. Lifetimes are scaled frames.
bool creature_fx_emit(ServicesContext& ctx, const FxShape& shape, const Ps2Vec& position, int32_t spin,
                      const Ps2Vec& velocity, uint32_t colour, int32_t lifetime, bool random_phase,
                      uint8_t final_byte);
// Two drops at A and three sparks at B.
void creature_splash_fx(ServicesContext& ctx, Ps2Float size_a, Ps2Float size_b, const Ps2Vec& a, const Ps2Vec& b,
                        const Ps2Vec& velocity);
// False when the table is full.
bool spawn_creature_fx_moby(ServicesContext& ctx, const CreatureFxTemplate& effect, const Ps2Vec& position);
void spawn_class819(ServicesContext& ctx, Ps2Float scale_factor, const Ps2Vec& velocity, const Ps2Vec& position,
                    uint64_t owner, bool has_target, uint64_t target, int32_t lifetime_frames);

}  // namespace qz::game
