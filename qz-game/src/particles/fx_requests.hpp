// Effect requests: 80-byte records, each describing one particle spawn, that
// the hero's effect code queues and the level's effect units build. Byte +0
// is the kind (0 to 19); the payload's fields sit at fixed offsets per kind.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

inline constexpr uint32_t kFxRequestSize = 80;
inline constexpr uint8_t kFxRequestKinds = 20;

// One request image, little-endian; every read is checked against the 80
// bytes.
struct FxRequest {
    std::array<uint8_t, kFxRequestSize> bytes{};

    uint8_t kind() const { return u8(0); }
    uint8_t u8(uint32_t offset) const;
    uint16_t u16(uint32_t offset) const;
    uint32_t u32(uint32_t offset) const;
    uint64_t u64(uint32_t offset) const;
    Ps2Float f32(uint32_t offset) const { return Ps2Float::from_bits(u32(offset)); }
    Ps2Vec vec4(uint32_t offset) const { return {f32(offset), f32(offset + 4), f32(offset + 8), f32(offset + 12)}; }
    std::array<Ps2Float, 3> vec3(uint32_t offset) const { return {f32(offset), f32(offset + 4), f32(offset + 8)}; }

    void set_u8(uint32_t offset, uint8_t v);
    void set_u16(uint32_t offset, uint16_t v);
    void set_u32(uint32_t offset, uint32_t v);
    void set_u64(uint32_t offset, uint64_t v);
    void set_f32(uint32_t offset, Ps2Float v) { set_u32(offset, v.bits); }

    friend bool operator==(const FxRequest&, const FxRequest&) = default;
};

// Runs one request: the spawn of its kind's particle type with the request's
// fields (each seeded kind draws from its own copy of the request's seed,
// dropped afterwards). `flag` is the hero's effect byte for his requests, 0
// for a level unit's; only kind 4 reads it. A kind without a row (above 19)
// does nothing: no draw and no count.
void apply_fx_request(ParticleSystem& ps, const FxRequest& request, uint8_t flag);

}  // namespace qz::game
