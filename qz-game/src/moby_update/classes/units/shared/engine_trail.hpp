// The exhaust trail of flying craft: level units call engine_trail_emit once
// per tick for each nozzle, and each call emits one type-2 particle at the
// nozzle, carried along by a share of the craft's own movement and spread
// at random, its sizes, colours and timers drawn within the ranges of a
// constant parameter record (68 bytes) that the calling unit owns.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

struct ServicesContext;

// The parameter record, in the order of its 68 bytes (little-endian).
struct EngineTrailParams {
    std::array<Ps2Float, 2> size1{};  // least and greatest first size
    std::array<Ps2Float, 2> size2{};  // least and greatest second size
    std::array<uint32_t, 2> colour1{};  // the first colour is blended between these (packed RGBA)
    std::array<uint32_t, 2> colour2{};
    float carry = 0.0f;   // share of the movement in the first velocity
    float drift = 0.0f;   // share of the movement in the second velocity
    float spread = 0.0f;  // greatest random speed, per second
    int32_t life_spread = 0;  // lifetime = 1 + life_spread x random, frames before scaling
    int32_t timer_b_base = 0;
    int32_t timer_c_base = 0;
    Ps2Float jitter{};    // half-width of the random factor of timers b and c
    int32_t layer_base = 0;  // its low byte + 8 becomes the particle's layer byte
    float size_divisor = 1.0f;  // both sizes divided by it unless exactly 1.0
    friend bool operator==(const EngineTrailParams&, const EngineTrailParams&) = default;
};

inline constexpr uint64_t kEngineTrailRecordSize = 68;

// The record read from the unit's constant data; fewer than 68 bytes stop
// the program.
EngineTrailParams engine_trail_params(std::span<const uint8_t> bytes);

// The type-2 record of one emission, drawn from the seed (the draws of an
// emission before the particle itself is asked for).
Type02Params engine_trail_record(uint32_t& seed, Ps2Float frame_factor, const EngineTrailParams& params,
                                 const Ps2Vec& point, const std::array<float, 3>& movement);

// One trail particle at the point: counted as a type-2 request; on a made
// particle its layer byte (9) is the layer base's low byte + 8. Without a
// particle system one more draw (0 to 255) keeps the sequence.
void engine_trail_emit(ServicesContext& ctx, const EngineTrailParams& params, const Ps2Vec& point,
                       const std::array<float, 3>& movement);

}  // namespace qz::game
