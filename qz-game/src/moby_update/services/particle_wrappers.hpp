// The particle wrappers of class code, one per particle type: each keeps the
// game state's count of requests of its type and of refused spawns, hands
// the request to the type's spawn routine when the services context has a
// particle system, and otherwise leaves the console random sequence exactly
// where that spawn routine would have left it, so that a run without the
// particle system sees the same random numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/particles/type71.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

// The count of particle type t in the game state, inserted at 0 first and raised by one.
void particle_type_count(GameState& game, uint8_t type);
// One more request refused by the particle system.
void particle_spawn_failed(GameState& game);

bool spawn_particle_type02(ServicesContext& ctx, const Type02Params& record);
// The same, with the new particle's pool slot when one was made (none
// without a particle system or when refused).
std::pair<bool, std::optional<uint32_t>> spawn_particle_type02_at(ServicesContext& ctx, const Type02Params& record);
// The same request answered as (spawned, pool index): without a particle
// system the draw is made and the answer is (false, 0).
std::pair<bool, uint32_t> spawn_particle_type02_indexed(ServicesContext& ctx, const Type02Params& record);
bool spawn_particle_type04(ServicesContext& ctx, const Type04Params& params);
// Nothing at all when frames is 0.
void spawn_particle_type05(ServicesContext& ctx, Ps2Float total_growth, Ps2Float size, const Ps2Vec& position,
                           const std::array<uint32_t, 3>& rgb, int32_t frames);
// False without counting when frames is 0.
bool spawn_particle_type08(ServicesContext& ctx, Ps2Float total_growth, const Ps2Vec& position,
                           const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b, int32_t frames);
// ints = c, d, e, f, g, h. Counted only when the system's counters moved;
// without a particle system the load mirror runs when e is not 0.
bool spawn_particle_type11(ServicesContext& ctx, Ps2Float a, Ps2Float b, const Ps2Vec& position,
                           const Ps2Vec& vector, const std::array<int32_t, 6>& ints);
// False without counting when the record's twelfth word is 0.
bool spawn_particle_type15(ServicesContext& ctx, const ParticleWords& record);
// A type-55 streak on joint 0 of the moby, and on joint 1 when the block
// holds 84 bytes, each once: the flags at +76 and +80 of the private block
// mark the joints served. A block under 80 bytes stops the program. The
// moby's private block.
std::vector<uint8_t>& spawn_particle_type55_on_moby(ServicesContext& ctx, uint64_t moby);
// A spark: false without counting when frames is 0; one step of the seed
// without a particle system (true), and after a spark is made (its angle
// byte the new seed's low byte). The flag keeps its low 16 bits.
bool spawn_particle_type21(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, const Ps2Vec& velocity,
                           uint32_t colour_a, uint32_t colour_b, int32_t frames, int32_t flag);
// Whether it spawned and the new particle's pool slot (the pool's size when
// none was made).
std::pair<bool, uint32_t> spawn_particle_type23(ServicesContext& ctx, const Type23Words& shape,
                                                const Ps2Vec& position, int32_t spin_speed, const Ps2Vec& velocity,
                                                uint32_t colour);
bool spawn_particle_type27(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, const Ps2Vec& vector,
                           int32_t a, int32_t b);
bool spawn_particle_type52(ServicesContext& ctx, Ps2Float start_size, Ps2Float end_size, const Ps2Vec& position,
                           uint32_t colour, uint32_t second_colour, int32_t life);
// The hero's position goes to the particle system first; counted only when
// its counters moved.
bool spawn_particle_type60(ServicesContext& ctx, Ps2Float size, const Ps2Vec& p, const Ps2Vec& q,
                           const std::array<int32_t, 4>& ints);
// At the world position of joint list `joint` of the moby.
bool spawn_particle_type61(ServicesContext& ctx, Ps2Float a, const std::array<Ps2Float, 2>& b, uint64_t slot,
                           uint32_t joint);
// Type 64 counted, then handed to the particle system; without one a
// ps2_rand_float(0, 255) stands for the spawn's draw.
bool spawn_particle_type64(ServicesContext& ctx, const Type64Record& record);
// Passes c + 1 when bit 0 of b is set, else 0.
bool spawn_particle_type69(ServicesContext& ctx, const Ps2Vec& p, const Ps2Vec& q, Ps2Float a, int32_t b, int32_t c);
// On the moby, with its frame record (its position and the x, y, z of its
// three matrix rows), the offset, velocity, ramp and flag.
bool spawn_particle_type74(ServicesContext& ctx, uint64_t slot, const Type74Offset& offset,
                           const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp, int32_t flag);
// A pulsing moby's glow: the hero's position goes to the particle system
// first; the type is counted whatever the spawn answers and a refusal is not
// counted as failed. Nothing without a particle system. Whether it spawned
// and the new particle's pool slot.
std::pair<bool, uint32_t> spawn_particle_type59(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position,
                                                uint32_t colour, uint8_t phase, const std::array<int32_t, 4>& ints);
// A type-71 mote: the type counted; without a particle system nothing more
// (no draw); a refusal counted as failed.
bool spawn_particle_type71(ServicesContext& ctx, const Type71Params& params);
// Counts type t and takes a pool slot for it without filling it.
bool spawn_particle_typed(ServicesContext& ctx, uint8_t type);

// Type 44 through the services: the type counted; without a particle system
// one generator step and success; a refusal counted as failed; a puff made
// takes one generator step for its angle byte (the 15-bit field mod 255).
bool spawn_particle_type44(ServicesContext& ctx, const Type44Params& params);

// What a ring burst adds to its velocities when the flag byte is set (first
// routine only): the velocity offset and the fourth-word offset of its sparks.
struct Type44BurstOffset {
    uint8_t flag = 0;
    std::array<Ps2Float, 3> velocity{};
    Ps2Float fourth{};
    friend bool operator==(const Type44BurstOffset&, const Type44BurstOffset&) = default;
};

// Ring bursts about the moby's first matrix row: 24 type-44 puffs spread
// around the ring of its third row, then 6 type-21 sparks. The second
// routine has no offset and its sparks' fourth velocity word is 0.
void spawn_particle_type44_burst(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& position,
                                 const Type44BurstOffset& offset);
void spawn_particle_type44_burst2(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& position);

// A type-21 spark of a ring burst.
struct RingSpark {
    Ps2Float size{};
    Ps2Vec position{};
    Ps2Vec velocity{};
    uint32_t colour_a = 0;
    uint32_t colour_b = 0;
    int32_t frames = 0;
    uint16_t children = 0;
    friend bool operator==(const RingSpark&, const RingSpark&) = default;
};

// The counted type-21 spawn of the services context, through which the ring
// bursts lay their sparks.
class RingBurstSparks {
public:
    virtual ~RingBurstSparks() = default;
    virtual bool spawn_particle_type21(ServicesContext& ctx, const RingSpark& spark) = 0;
};

// The services' own: `spawn_particle_type21` with the spark's fields (its
// children count is the spawn's flag word).
class ServicesRingBurstSparks final : public RingBurstSparks {
public:
    bool spawn_particle_type21(ServicesContext& ctx, const RingSpark& spark) override;
};

// The set the context runs with.
RingBurstSparks& ring_burst_sparks(const ServicesContext& ctx);

// What the type-11 spawn routine draws while it drops particles under load,
// from the game state's load pair: up to three generator steps.
void particle_type11_load_mirror(ServicesContext& ctx);

}  // namespace qz::game
