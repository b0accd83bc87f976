// The particle pool as the moby runtime sees it: 2048 records of 64 bytes
// with their counters and the two request lists that the moby run reads and
// empties. The particle subsystem fills the per-type spawn and update work.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

inline constexpr uint32_t kParticlePoolSize = 2048;

struct ParticleRecord {
    uint8_t type = 0;
    uint8_t flags = 0;  // bit 7: being removed
    int16_t remaining = 0;
    formats::Ps2Float size{};  // size x 210000
    formats::Ps2Vec position{};
    std::array<uint8_t, 40> rest{};
    friend bool operator==(const ParticleRecord&, const ParticleRecord&) = default;
};

struct ParticleCollisionRequest {
    formats::Ps2Vec start{};
    formats::Ps2Vec end{};
    std::array<uint8_t, 16> options{};
    uint32_t slot_plus_one = 0;  // 0 = none
    friend bool operator==(const ParticleCollisionRequest&, const ParticleCollisionRequest&) = default;
};

struct ParticleDamageRequest {
    formats::Ps2Vec point{};
    formats::Ps2Vec second_point{};
    formats::Ps2Float damage{};
    uint32_t slot_plus_one = 0;  // the target, 0 = none
    friend bool operator==(const ParticleDamageRequest&, const ParticleDamageRequest&) = default;
};

struct ParticleSystem {
    uint64_t spawned = 0;
    uint64_t failed = 0;
    std::array<formats::Ps2Float, 2> load_pair{};                 // kept for type 11
    std::array<formats::Ps2Float, 3> hero_position{};             // kept for types 59 and 60
    std::optional<std::vector<uint8_t>> texture_slots;             // by particle type
    uint32_t first_free = 0;                                       // 2048 = full
    std::vector<ParticleRecord> pool = std::vector<ParticleRecord>(kParticlePoolSize);
    std::vector<ParticleCollisionRequest> collision_requests;
    std::vector<ParticleDamageRequest> damage_requests;
    friend bool operator==(const ParticleSystem&, const ParticleSystem&) = default;
};

}  // namespace qz::game

namespace qz::game {

struct ServicesContext;

// The particles' per-frame moby step, run after the mobys' update steps.
// StandIn: does nothing until the particle subsystem is built.
void particles_moby_step(ServicesContext& ctx);

}  // namespace qz::game
