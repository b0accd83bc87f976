// The spawning helpers of class code: debris spread from a parent, scattered
// pieces, growing and fading effect mobys, children linked to a parent, and
// two random offsets. Each wraps spawn_moby and fills the new record and its
// private block in one fixed way, drawing from the context's random sequence
// in a fixed order: a failed spawn returns before any draw that follows it.
// Every spawning helper ends with moby_refresh_grid on the new slot.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// The constant record of an effect moby's class: its grow time in frames
// (0: none) and class. The explosion's is {4, 112}.
struct EffectMobyTemplate {
    int32_t grow_frames = 0;
    uint32_t class_id = 0;
};

struct ScatterTemplate {
    uint8_t random_alpha = 0;
    int32_t alpha_low = 0, alpha_high = 0;
    uint8_t options = 0;  // bit 0: a random size
    float size_low = 0, size_high = 0;
    uint16_t class_id = 0;
    uint8_t combine_flags = 0;
    std::array<uint8_t, 3> colour{};
};

struct SpreadSpawn {
    bool spawned = false;
    uint64_t slot = 0;
    friend bool operator==(const SpreadSpawn&, const SpreadSpawn&) = default;
};

// Debris thrown off a parent: the new moby takes the parent's drawn size
// (through both classes' template scales), render word and colour, and a
// private block of velocity, spin, bounding sphere, life, mode and gravity.
// A zero life, velocity (x, y, z), spin (x, y, z) or sphere (all four lanes)
// asks for the default; a defaulted velocity or spin is written back to the
// caller's vector with its fourth lane 0.
SpreadSpawn spawn_moby_spread(ServicesContext& ctx, uint64_t parent, uint16_t class_id, const Ps2Vec& position,
                              const Ps2Vec& rotation, int32_t life, int32_t mode, Ps2Vec& velocity, Ps2Vec& spin,
                              const Ps2Vec& sphere);
// The same with every default.
SpreadSpawn spawn_moby_at_spread(ServicesContext& ctx, uint64_t parent, uint16_t class_id, const Ps2Vec& position,
                                 const Ps2Vec& rotation, int32_t life, int32_t mode);

// A piece scattered by an explosion, with random spin rates and optionally a
// random alpha and size. False when no moby could be spawned.
bool spawn_moby_scattered(ServicesContext& ctx, const ScatterTemplate& scatter, const Ps2Vec& position,
                          const Ps2Vec& velocity, int16_t value, uint8_t keep_size, uint8_t flag_b);

// A flash or spark that grows for the template's time and then fades over
// its life.
bool spawn_effect_moby(ServicesContext& ctx, const EffectMobyTemplate& effect, float size, uint64_t source,
                       const Ps2Vec& position, const Ps2Vec& velocity, int32_t life, uint8_t red, uint8_t green,
                       uint8_t blue, uint8_t alpha);

// A child linked to its parent, with a random size and spin rates.
SpreadSpawn spawn_child_moby(ServicesContext& ctx, float size_low, float size_high, uint64_t parent,
                             const Ps2Vec& velocity, const Ps2Vec& position, const Ps2Vec& rotation, uint16_t class_id,
                             int16_t value);

// A random direction scaled to a length in [low, high) (host arithmetic,
// fourth lane 0).
std::array<float, 4> random_dir_scaled(ServicesContext& ctx, float low, float high);

// Adds a random offset in [-x, x) to x, y and z of the point (host).
void jitter_point(ServicesContext& ctx, float x, Ps2Vec& point);

}  // namespace qz::game
