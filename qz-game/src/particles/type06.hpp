// Type 6: the particle of a level's placed emitter. It moves by its
// velocity, and under the rules of its emitter's definition cycles its
// colour, fades, accelerates up to a speed limit, grows and spins; it dies
// when its alpha or frames run out or it leaves the definition's box. Console
// floats throughout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace emitter6 {
// +32 the velocity (x, y, z), +44 the emitter index, +48 the alpha (0..1),
// +52 the angle in turns, +56..+58 the colour's fraction bytes, +59 the
// direction bits (0x10, 0x20, 0x40 red, green, blue falling; 0x80 alpha).
inline constexpr uint32_t kVelocity = 32, kEmitter = 44, kAlpha = 48, kAngle = 52, kFraction = 56, kDirections = 59;
inline constexpr uint8_t kAlphaFalling = 0x80;
// Definitions are read up to word 53.
inline constexpr uint64_t kDefinitionBytes = 216;
}  // namespace emitter6

// The emitter definition's words (little-endian, word k at byte 4k) and
// bytes; a read past the definition stops the program.
Ps2Float emitter_word(const EmitterRecord& e, uint32_t k);
uint8_t emitter_byte(const EmitterRecord& e, uint32_t offset);
void set_emitter_word(EmitterRecord& e, uint32_t k, uint32_t bits);

struct Type06Spawn {
    std::array<Ps2Float, 3> velocity{};
    Ps2Float size{};
    Ps2Float angle{};  // turns
    std::array<Ps2Float, 3> colour{};  // 0..1
    Ps2Float alpha{};
    uint32_t emitter = 0;
    Ps2Vec position{};  // with the emitter's fourth word
    int32_t life = 0;   // frames, scaled at the spawn
    uint8_t draw = 0;   // bit 0 additive; bits 5 to 7 the far depth nibble
    uint64_t texture = 0;
    uint8_t blend = 255;  // 255: blend and depth window from the draw byte
};

// Whether it spawned (the created or pool-full count raised).
bool particle_type06_spawn(ParticleSystem& ps, const Type06Spawn& spawn);
void particle_type06_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
