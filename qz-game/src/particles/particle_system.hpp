// The particle pool as the moby runtime sees it: 2048 records of 64 bytes
// with their counters and the two request lists that the moby run reads and
// empties, and the particle subsystem's routines that the moby services call
// (the slot allocation, the per-type spawn routines, the record fills and the
// per-frame moby step). The particle subsystem fills the routines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-game/src/particles/ground_marks.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

inline constexpr uint32_t kParticlePoolSize = 2048;

struct ParticleRecord {
    uint8_t type = 0;
    uint8_t flags = 0;  // bit 7: being removed
    int16_t remaining = 0;
    formats::Ps2Float size{};  // size x 210000
    formats::Ps2Vec position{};
    // The fields class code sets on a particle it has just spawned: the
    // starting phase of its animation, the blend selector, the life in
    // frames and the fade (mode, start alpha and its length in ticks).
    uint8_t phase = 0;
    uint8_t blend = 0;
    uint16_t life = 0;
    uint32_t fade_mode = 0;
    uint8_t fade_alpha = 0;
    uint8_t fade_ticks = 0;
    std::array<uint8_t, 30> rest{};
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

// What the hero effects hook hands the particles every tick: the tick
// counter, the camera's position and view float, the hero's water level;
// and the hero block: the three effect vectors and the effect mode (the
// hero's position goes to `hero_position`).
struct ParticleFrameInputs {
    uint64_t tick = 0;
    std::array<formats::Ps2Float, 3> camera_position{};
    formats::Ps2Float view_float{};
    formats::Ps2Float hero_float{};
    std::array<formats::Ps2Vec, 3> hero_vectors{};
    uint8_t hero_fx_mode = 0;
    friend bool operator==(const ParticleFrameInputs&, const ParticleFrameInputs&) = default;
};

// An entry of the effect map: the two words the hero's effect hands it.
struct ParticleEffectEntry {
    uint32_t word_a = 0;
    uint64_t word_b = 0;
    friend bool operator==(const ParticleEffectEntry&, const ParticleEffectEntry&) = default;
};

struct ParticleSystem {
    uint64_t spawned = 0;
    uint64_t failed = 0;
    std::array<formats::Ps2Float, 2> load_pair{};                 // kept for type 11
    std::array<formats::Ps2Float, 3> hero_position{};             // kept for types 59 and 60
    std::optional<formats::FxTextureSlots> texture_slots;          // the effect texture slots by type
    uint32_t first_free = 0;                                       // 2048 = full
    std::vector<ParticleRecord> pool = std::vector<ParticleRecord>(kParticlePoolSize);
    std::vector<ParticleCollisionRequest> collision_requests;
    std::vector<ParticleDamageRequest> damage_requests;
    GroundMarkSource ground_marks;
    ParticleFrameInputs frame_inputs;
    std::map<uint32_t, ParticleEffectEntry> effects;  // by effect key
    friend bool operator==(const ParticleSystem&, const ParticleSystem&) = default;
};

struct ServicesContext;
struct FlameParams;

// ---- Spawn records ---------------------------------------------------------

// The spawn record of type 2.
struct Type02Params {
    Ps2Vec position{};  // x, y, z and the emitting moby's fourth lane
    std::array<Ps2Float, 3> velocity{};
    Ps2Float start_size{};
    std::array<Ps2Float, 3> end_velocity{};
    Ps2Float end_size{};
    uint32_t start_colour = 0;  // bytes r, g, b, a from the low byte up
    uint32_t end_colour = 0;
    int32_t time_a = 0, time_b = 0, time_c = 0;  // frames
    int32_t options = -1;                         // -1: the type's defaults
    friend bool operator==(const Type02Params&, const Type02Params&) = default;
};

// A spawn record the services pass through as 32-bit words (types 4, 15 and
// 79): their layout is the spawn routine's.
using ParticleWords = std::array<uint32_t, 16>;

// The four words of a type-23 request: two floats and two words.
struct Type23Words {
    Ps2Float first{}, second{};
    int32_t third = 0, fourth = 0;
    friend bool operator==(const Type23Words&, const Type23Words&) = default;
};

// Where a type-74 particle sits on its moby (x, y, z, a fourth word of 0.0)
// and its ramp value k.
struct Type74Offset {
    Ps2Float x{}, y{}, z{}, w{}, k{};
    friend bool operator==(const Type74Offset&, const Type74Offset&) = default;
};

// A type-74 colour ramp: colour A (the particle's first colour), colour B,
// the life and two signed values. Two ramps are one when all five agree.
struct Type74Template {
    std::array<uint8_t, 4> colour_a{};
    std::array<uint8_t, 4> colour_b{};
    int32_t life = 0;
    int16_t value_a = 0, value_b = 0;
    friend bool operator==(const Type74Template&, const Type74Template&) = default;
};

// The source of a type-79 spawn.
struct ParticleSource {
    uint64_t slot = 0;
    Ps2Vec position{};
    friend bool operator==(const ParticleSource&, const ParticleSource&) = default;
};

// What the type-13 spawn writes into its record.
struct Type13Fill {
    Ps2Vec position{};
    uint32_t colour = 0;
    uint32_t colour_low = 0;  // the colour's low 24 bits
    uint8_t kind = 72;
    uint8_t texture = 0;
    uint16_t flags = 0x4400;
    int32_t life = 0;
    uint32_t p = 0, q = 0;
    Ps2Float spin{};
    Ps2Float size{};
    friend bool operator==(const Type13Fill&, const Type13Fill&) = default;
};

// What the type-53 spawn hands to the general record initialisation.
struct Type53Fill {
    uint8_t texture = 0;
    Ps2Float a{}, b{}, c{};
    Ps2Vec position{};
    Ps2Float d{};
    uint32_t e = 0;
    uint8_t spin = 0;
    uint32_t g = 0;
    std::array<Ps2Float, 3> velocity{};
    friend bool operator==(const Type53Fill&, const Type53Fill&) = default;
};

// ---- The particle subsystem's routines --------------------------------------

// Every spawn routine takes a pool slot for its type, raises the system's
// spawned or failed count and reports whether it spawned; those given the
// seed draw from it.
class ParticleRoutines {
public:
    virtual ~ParticleRoutines() = default;
    // The first free pool slot for a particle of the type; no count raised.
    virtual std::pair<bool, uint32_t> particle_alloc(ParticleSystem& ps, uint8_t type) = 0;
    virtual void particle_record_fill13(ParticleRecord& record, const Type13Fill& fill) = 0;
    virtual void particle_record_init(ParticleRecord& record, const Type53Fill& fill) = 0;
    virtual void particle_type79_spawn(ParticleSystem& ps, uint32_t& seed, const std::optional<ParticleSource>& source,
                                       const ParticleWords& first, const ParticleWords& second) = 0;
    virtual bool particle_type02_spawn(ParticleSystem& ps, uint32_t& seed, const Type02Params& record) = 0;
    virtual bool particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) = 0;
    virtual bool particle_type05_spawn(ParticleSystem& ps, Ps2Float size_a, Ps2Float size_b, const Ps2Vec& position,
                                       const std::array<uint32_t, 3>& colour, int32_t c) = 0;
    virtual bool particle_type08_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                       const std::array<uint8_t, 16>& colour, int32_t a, int32_t b, int32_t c) = 0;
    virtual bool particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float b,
                                       const Ps2Vec& position, const Ps2Vec& vector,
                                       const std::array<int32_t, 6>& ints) = 0;
    virtual bool particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) = 0;
    // Whether it spawned and the pool slot of the new particle.
    virtual std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t& seed,
                                                            const Type23Words& words, const Ps2Vec& p, int32_t a,
                                                            const Ps2Vec& q, uint32_t b) = 0;
    virtual bool particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                                       const Ps2Vec& vector, int32_t a, int32_t b) = 0;
    virtual bool particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size, Ps2Float end_size,
                                       const Ps2Vec& position, uint32_t colour, uint32_t second_colour,
                                       int32_t life) = 0;
    virtual bool particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& p, const Ps2Vec& q,
                                       const std::array<int32_t, 4>& ints) = 0;
    virtual bool particle_type61_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a,
                                       const std::array<Ps2Float, 2>& b, uint64_t slot, uint32_t joint,
                                       const std::array<float, 4>& joint_position) = 0;
    virtual bool particle_type69_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& p, const Ps2Vec& q,
                                       Ps2Float a, int32_t c) = 0;
    // On the moby with its frame record: the offset, the velocity, the ramp
    // (kept once in the system's ramp list) and a flag.
    virtual bool particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t slot,
                                       const std::array<Ps2Float, 12>& frame, const Type74Offset& offset,
                                       const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp,
                                       int32_t flag) = 0;
    // A flame of the jet emitter: the free length of the jet, the strong flag
    // and the drawn flame parameters; the pool index of the flame, none when
    // refused.
    virtual std::optional<uint32_t> particle_type12_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float reach,
                                                          const Ps2Vec& position, const Ps2Vec& velocity, bool strong,
                                                          int32_t a, const FlameParams& params) = 0;
    // The jet emitter's smoke.
    virtual bool particle_type25_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                       const Ps2Vec& velocity, int32_t a, Ps2Float value) = 0;
    // A glow of a pulsing moby, drawn towards the hero position the system
    // keeps: its size, position, colour, phase byte and four further words.
    virtual bool particle_type59_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position, uint32_t colour,
                                       uint8_t phase, const std::array<int32_t, 4>& ints) = 0;
    // The per-frame particle bookkeeping run after the mobys' update steps.
    virtual void particles_moby_step(ServicesContext& ctx) = 0;
};

// StandIn: the particle subsystem is not built yet. The pool refuses every
// slot and every spawn routine refuses (counting a failure), without a draw;
// the record fills and the per-frame step do nothing.
class ParticleRoutinesStandIn final : public ParticleRoutines {
public:
    std::pair<bool, uint32_t> particle_alloc(ParticleSystem&, uint8_t) override { return {false, kParticlePoolSize}; }
    void particle_record_fill13(ParticleRecord&, const Type13Fill&) override {}
    void particle_record_init(ParticleRecord&, const Type53Fill&) override {}
    void particle_type79_spawn(ParticleSystem&, uint32_t&, const std::optional<ParticleSource>&, const ParticleWords&,
                               const ParticleWords&) override {}
    bool particle_type02_spawn(ParticleSystem& ps, uint32_t&, const Type02Params&) override { return refuse(ps); }
    bool particle_type04_spawn(ParticleSystem& ps, uint32_t&, const ParticleWords&) override { return refuse(ps); }
    bool particle_type05_spawn(ParticleSystem& ps, Ps2Float, Ps2Float, const Ps2Vec&, const std::array<uint32_t, 3>&,
                               int32_t) override {
        return refuse(ps);
    }
    bool particle_type08_spawn(ParticleSystem& ps, Ps2Float, const Ps2Vec&, const std::array<uint8_t, 16>&, int32_t,
                               int32_t, int32_t) override {
        return refuse(ps);
    }
    bool particle_type11_spawn(ParticleSystem&, uint32_t&, Ps2Float, Ps2Float, const Ps2Vec&, const Ps2Vec&,
                               const std::array<int32_t, 6>&) override {
        return false;
    }
    bool particle_type15_spawn(ParticleSystem& ps, uint32_t&, const ParticleWords&) override { return refuse(ps); }
    std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t&, const Type23Words&,
                                                    const Ps2Vec&, int32_t, const Ps2Vec&, uint32_t) override {
        return {refuse(ps), kParticlePoolSize};
    }
    bool particle_type27_spawn(ParticleSystem& ps, uint32_t&, Ps2Float, const Ps2Vec&, const Ps2Vec&, int32_t,
                               int32_t) override {
        return refuse(ps);
    }
    bool particle_type52_spawn(ParticleSystem& ps, uint32_t&, Ps2Float, Ps2Float, const Ps2Vec&, uint32_t, uint32_t,
                               int32_t) override {
        return refuse(ps);
    }
    bool particle_type60_spawn(ParticleSystem&, Ps2Float, const Ps2Vec&, const Ps2Vec&,
                               const std::array<int32_t, 4>&) override {
        return false;
    }
    bool particle_type61_spawn(ParticleSystem& ps, uint32_t&, Ps2Float, const std::array<Ps2Float, 2>&, uint64_t,
                               uint32_t, const std::array<float, 4>&) override {
        return refuse(ps);
    }
    bool particle_type69_spawn(ParticleSystem& ps, uint32_t&, const Ps2Vec&, const Ps2Vec&, Ps2Float,
                               int32_t) override {
        return refuse(ps);
    }
    bool particle_type74_spawn(ParticleSystem& ps, uint32_t&, uint64_t, const std::array<Ps2Float, 12>&,
                               const Type74Offset&, const std::array<Ps2Float, 3>&, const Type74Template&,
                               int32_t) override {
        return refuse(ps);
    }
    std::optional<uint32_t> particle_type12_spawn(ParticleSystem& ps, uint32_t&, Ps2Float, const Ps2Vec&,
                                                  const Ps2Vec&, bool, int32_t, const FlameParams&) override {
        refuse(ps);
        return std::nullopt;
    }
    bool particle_type25_spawn(ParticleSystem& ps, uint32_t&, const Ps2Vec&, const Ps2Vec&, int32_t,
                               Ps2Float) override {
        return refuse(ps);
    }
    bool particle_type59_spawn(ParticleSystem& ps, Ps2Float, const Ps2Vec&, uint32_t, uint8_t,
                               const std::array<int32_t, 4>&) override {
        return refuse(ps);
    }
    void particles_moby_step(ServicesContext&) override {}

private:
    static bool refuse(ParticleSystem& ps) {
        ++ps.failed;
        return false;
    }
};

}  // namespace qz::game
