// The records of the particle requests that mobys and the hero post: the
// random parameter records several effects share, with their draws, and the
// words of the type-16 and type-22 spawns.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct SparkParams {
    Ps2Float size{};
    int32_t shade = 0;
    int32_t life = 0;
    Ps2Float angle{};
    Ps2Float turn{};
    Ps2Float rate{};
    friend bool operator==(const SparkParams&, const SparkParams&) = default;
};

struct FlameParams {
    Ps2Float size{};
    Ps2Float unit_a{};
    Ps2Float unit_b{};
    int32_t variant = 0;
    Ps2Float spin{};
    uint8_t tone = 0;
    friend bool operator==(const FlameParams&, const FlameParams&) = default;
};

struct BurstTemplate {
    uint32_t arg_a = 0;
    uint32_t arg_b = 0;
    Ps2Float speed_split{};
    Ps2Float speed_max{};
    int32_t count_min = 0;
    int32_t count_max = 0;
    Ps2Float radius{};
};

// The requests of the type-16 and type-22 spawns: the words the spawn
// routines read; the life is the type-16 request's word 11 (its low 16 bits
// the particle's life).
struct Type16Request {
    std::array<uint32_t, 16> words{};
    uint32_t life() const { return words[11]; }
    friend bool operator==(const Type16Request&, const Type16Request&) = default;
};
struct Type22Request {
    std::array<uint32_t, 16> words{};
    friend bool operator==(const Type22Request&, const Type22Request&) = default;
};

// Six draws: size, shade, life, angle, turn, rate.
SparkParams& random_spark_params(SparkParams& out, uint32_t& seed);
// Flag bit 0: the larger flame without a variant draw.
FlameParams& random_flame_params(FlameParams& out, uint32_t& seed, uint32_t flags);

}  // namespace qz::game
