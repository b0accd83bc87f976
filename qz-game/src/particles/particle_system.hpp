// The particle pool as the moby runtime sees it: 2048 records of 64 bytes
// with their counters and the two request lists that the moby run reads and
// empties, and the particle subsystem's routines that the moby services call
// (the slot allocation, the per-type spawn routines, the record fills and the
// per-frame moby step). The particle subsystem fills the routines.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/particles/ground_marks.hpp"
#include "qz-game/src/particles/moby_table.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "core/src/checked.hpp"

namespace qz::formats {
struct LevelCollision;
}

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

inline constexpr uint32_t kParticlePoolSize = 2048;
inline constexpr uint32_t kParticleTypeCount = 81;  // type ids 0 to 80
inline constexpr uint8_t kParticleFreeFlag = 0x80;

// One particle: 64 little-endian bytes whose layout the type routines and the
// particle renderer share. The common fields have names; the rest are read
// and written by byte offset, every access checked against the record.
struct Particle {
    std::array<uint8_t, 64> bytes{};

    uint8_t u8(uint32_t offset) const { return at(bytes, offset); }
    void set_u8(uint32_t offset, uint8_t v) { at(bytes, offset) = v; }
    // The wider reads check their first and last bytes, then read in place.
    uint16_t u16(uint32_t offset) const {
        static_cast<void>(at(bytes, offset));
        static_cast<void>(at(bytes, offset + 1));
        return static_cast<uint16_t>(bytes[offset] | static_cast<uint32_t>(bytes[offset + 1]) << 8);
    }
    void set_u16(uint32_t offset, uint16_t v) {
        set_u8(offset, static_cast<uint8_t>(v & 0xFF));
        set_u8(offset + 1, static_cast<uint8_t>(v >> 8));
    }
    int16_t i16(uint32_t offset) const { return std::bit_cast<int16_t>(u16(offset)); }
    void set_i16(uint32_t offset, int16_t v) { set_u16(offset, std::bit_cast<uint16_t>(v)); }
    uint32_t u32(uint32_t offset) const {
        static_cast<void>(at(bytes, offset));
        static_cast<void>(at(bytes, offset + 3));
        return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
    }
    void set_u32(uint32_t offset, uint32_t v) {
        set_u16(offset, static_cast<uint16_t>(v & 0xFFFF));
        set_u16(offset + 2, static_cast<uint16_t>(v >> 16));
    }
    int32_t i32(uint32_t offset) const { return std::bit_cast<int32_t>(u32(offset)); }
    void set_i32(uint32_t offset, int32_t v) { set_u32(offset, std::bit_cast<uint32_t>(v)); }
    Ps2Float f32(uint32_t offset) const { return Ps2Float::from_bits(u32(offset)); }
    void set_f32(uint32_t offset, Ps2Float v) { set_u32(offset, v.bits); }
    // Three floats from the offset (0 to 52), and four (0 to 48).
    std::array<Ps2Float, 3> vec3_at(uint32_t offset) const {
        return {f32(offset), f32(offset + 4), f32(offset + 8)};
    }
    void set_vec3(uint32_t offset, const std::array<Ps2Float, 3>& v) {
        for (uint32_t i = 0; i < 3; ++i) set_f32(offset + 4 * i, at(v, i));
    }
    Ps2Vec vec4_at(uint32_t offset) const {
        return {f32(offset), f32(offset + 4), f32(offset + 8), f32(offset + 12)};
    }
    void set_vec4(uint32_t offset, const Ps2Vec& v) {
        set_f32(offset, v.x);
        set_f32(offset + 4, v.y);
        set_f32(offset + 8, v.z);
        set_f32(offset + 12, v.w);
    }

    // +0 the type id, +1 the flags (bit 7: the slot is free; bits 0-1 the
    // draw form), +2 the texture slot, +3 the blend selector (72 additive),
    // +4 the colour, +8 the angle, +9 the depth window, +10 the type's frame
    // counter, +12 the size, +16 the position (four words).
    uint8_t type() const { return u8(0); }
    uint8_t flags() const { return u8(1); }
    void set_flags(uint8_t v) { set_u8(1, v); }
    bool is_free() const { return (flags() & kParticleFreeFlag) != 0; }
    uint8_t texture() const { return u8(2); }
    uint8_t blend() const { return u8(3); }
    void set_blend(uint8_t v) { set_u8(3, v); }
    uint32_t colour() const { return u32(4); }
    uint8_t angle() const { return u8(8); }
    void set_angle(uint8_t v) { set_u8(8, v); }
    uint8_t depth_window() const { return u8(9); }
    void set_depth_window(uint8_t v) { set_u8(9, v); }
    int16_t frames() const { return i16(10); }
    void set_frames(int16_t v) { set_i16(10, v); }
    uint16_t frames_u16() const { return u16(10); }
    void set_frames_u16(uint16_t v) { set_u16(10, v); }
    // The signed frame counter counted down once: 1 or less becomes 0 and
    // ends the count (true); anything else falls by one.
    bool count_down_frames() {
        const int16_t left = frames();
        if (left <= 1) {
            set_frames(0);
            return true;
        }
        set_frames(narrow<int16_t>(left - 1));
        return false;
    }
    Ps2Float size() const { return f32(12); }
    Ps2Vec position() const { return vec4_at(16); }

    // The puff's (type 23) fade: +36 its phase (0 fade in, 1 fade out, 2
    // timed fade out, 3 timed fade in), +42 the peak alpha and +43 the length
    // in frames of the timed phases.
    int32_t puff_phase() const { return i32(36); }
    void set_puff_phase(int32_t v) { set_i32(36, v); }
    uint8_t puff_peak_alpha() const { return u8(42); }
    void set_puff_peak_alpha(uint8_t v) { set_u8(42, v); }
    uint8_t puff_fade_frames() const { return u8(43); }
    void set_puff_fade_frames(uint8_t v) { set_u8(43, v); }

    friend bool operator==(const Particle&, const Particle&) = default;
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

// An entry of the effect map: the two words the hero's effect hands it.
struct ParticleEffectEntry {
    uint32_t word_a = 0;
    uint64_t word_b = 0;
    friend bool operator==(const ParticleEffectEntry&, const ParticleEffectEntry&) = default;
};

// What a particle that follows a moby learns of it each frame: its position,
// the first three rows of its world matrix (x, y, z of each), its class and
// its state byte.
struct ParticleMobySnapshot {
    std::array<Ps2Float, 3> position{};
    std::array<std::array<Ps2Float, 3>, 3> rows{};
    uint16_t class_id = 0;
    uint8_t state = 0;
    friend bool operator==(const ParticleMobySnapshot&, const ParticleMobySnapshot&) = default;
};

struct ParticleSystem;

// An update routine owns its slot for the call: it may rewrite the record,
// spawn further particles and free its own slot.
using ParticleUpdate = void (*)(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

using ParticleRecordBytes = std::array<uint8_t, 64>;

// A placed particle emitter of the level as the system keeps it: a copy of
// the emitter moby's private variables (its definition), its instance
// number, its position with a fourth word, its rotation (radians) and its
// update radius byte (255: updated wherever the camera is).
struct EmitterRecord {
    std::vector<uint8_t> definition;
    uint64_t instance = 0;
    std::array<Ps2Float, 3> position{};
    uint32_t fourth = 0;
    std::array<Ps2Float, 3> rotation{};
    uint8_t radius = 0;
    friend bool operator==(const EmitterRecord&, const EmitterRecord&) = default;
};

struct ParticleSystem {
    std::vector<EmitterRecord> emitters;                           // the level's type-6 emitters
    std::vector<std::array<uint8_t, 16>> ramp_list;                // type-74 ramps
    std::vector<std::array<uint8_t, 40>> hit_list;                 // type-58 hits on the hero
    std::vector<std::array<uint8_t, 52>> flame_segments;           // type-40 flame segments
    std::optional<formats::FxTextureSlots> texture_table;          // the effect texture slots by type
    std::vector<Particle> particles = std::vector<Particle>(kParticlePoolSize);
    std::array<uint8_t, kParticlePoolSize / 8> in_use{};          // bit i % 8 of byte i / 8: slot i live
    int32_t first_free = 0;                                        // the lowest free slot; 2048 = full
    int32_t highest_used = -1;                                     // -1: none live
    int32_t live_count = 0;
    // What update routines learn of mobys, by moby row.
    std::map<uint64_t, std::array<Ps2Float, 3>> moby_positions;
    std::map<uint64_t, Ps2Float> moby_scales;
    // Rebuilt at the end of every moby pass from the mobys live particles
    // follow: keyed by moby row, or by (moby row, joint).
    MobyKeyedTable<std::pair<uint64_t, uint16_t>, std::array<float, 3>> joint_points;
    MobyKeyedTable<uint64_t, ParticleMobySnapshot> moby_snapshots;
    MobyKeyedTable<std::pair<uint64_t, uint8_t>, formats::Ps2Mat4> joint_poses;
    MobyKeyedTable<uint64_t, std::array<std::array<float, 3>, 3>> moby_pvar_points;  // private-variable bytes 208, 496, 224
    MobyKeyedTable<uint64_t, std::array<float, 3>> moby_pvar_origins;                // private-variable byte 0
    std::array<ParticleUpdate, kParticleTypeCount> update{};       // by type id; none: freed by the pass
    uint64_t created_count = 0;
    uint64_t pool_full_count = 0;
    uint64_t killed_count = 0;
    uint64_t vortex_free_count = 0;  // particles the vortex freed at the muzzle
    // The particles a moby keeps hold of, by (moby row, the moby's own index
    // for it): the trail requests register them, the moby takes them.
    std::map<std::pair<uint64_t, uint8_t>, uint32_t> owned;
    uint64_t owner_freed_count = 0;  // owned particles their moby freed
    std::array<uint64_t, kParticleTypeCount> unported_killed{};   // types above 80 in the last
    uint64_t collision_skip_count = 0;
    // Shared values some update routines read.
    std::array<Ps2Float, 2> frame_load{};                          // kept for types 11, 16 and 64
    std::shared_ptr<const formats::LevelCollision> collision_world;  // none: the level has no collision
    uint32_t level_value = 0;
    uint64_t frame_number = 0;
    Ps2Float time_scale = Ps2Float::from_bits(0x3F800000);         // 1.0
    Ps2Float frame_scale = Ps2Float::from_bits(0x3F800000);        // 1.0
    Ps2Float step_squared = Ps2Float::from_bits(0x3991A2B4);       // 1/3600
    std::array<Ps2Float, 3> view_position{};
    std::array<Ps2Float, 3> hero_point{};
    Ps2Vec hero_vec2{}, hero_vec3{};
    Ps2Vec hero_vec4{Ps2Float{}, Ps2Float{}, Ps2Float::from_bits(0xBF800000), Ps2Float{}};
    Ps2Float view_value{};
    Ps2Float water_height{};
    uint8_t hero_flag = 0;
    std::array<Ps2Float, 3> rain_drift{};
    Ps2Float rain_floor{};
    // What the moby run reads and empties, and the marks on the ground.
    std::vector<ParticleCollisionRequest> collision_requests;
    std::vector<ParticleDamageRequest> damage_requests;
    GroundMarkSource ground_marks;
    std::map<uint32_t, ParticleEffectEntry> effects;  // by effect key
    friend bool operator==(const ParticleSystem&, const ParticleSystem&) = default;
};

struct ServicesContext;
struct FlameParams;
struct Type71Params;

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

// The spawn record of type 4: the start size and growth are thousandths of
// the size, the blend index picks the blend selector 68 + 4 x index.
struct Type04Params {
    Ps2Vec position{};
    Ps2Vec velocity{};
    uint32_t colour_a = 0;  // at birth
    uint32_t colour_b = 0;  // at death
    int32_t frames = 0;
    int16_t start_size = 0;
    int16_t growth = 0;
    uint8_t blend_index = 0;
    friend bool operator==(const Type04Params&, const Type04Params&) = default;
};

// The shape of a type-23 puff: the jitter of its position, the range of its
// size factor per update and its size.
struct Type23Words {
    Ps2Float jitter{}, factor_low{}, factor_high{}, size{};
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

// The droplet of a water splash (type 64): its size, the water height, the
// fade step per frame, the position (four words), the velocity (x, y, z),
// a fourth velocity word, two colours, a counter and a flag byte.
struct Type64Record {
    Ps2Float size{};
    Ps2Float height{};
    Ps2Float fade{};
    Ps2Vec position{};
    std::array<Ps2Float, 3> velocity{};
    Ps2Float velocity_w{};
    uint32_t colour_a = 0, colour_b = 0;
    uint16_t counter = 0;
    uint8_t flag = 0;
    friend bool operator==(const Type64Record&, const Type64Record&) = default;
};

// ---- The particle subsystem's routines --------------------------------------

// Every spawn routine takes a pool slot for its type, raises the system's
// created or pool-full count and reports whether it spawned; those given the
// seed draw from it.
class ParticleRoutines {
public:
    virtual ~ParticleRoutines() = default;
    // The first free pool slot for a particle of the type; no count raised.
    virtual std::pair<bool, uint32_t> particle_alloc(ParticleSystem& ps, uint8_t type) = 0;
    virtual void particle_record_fill13(Particle& record, const Type13Fill& fill) = 0;
    virtual void particle_record_init(Particle& record, const Type53Fill& fill) = 0;
    virtual void particle_type79_spawn(ParticleSystem& ps, uint32_t& seed, const std::optional<ParticleSource>& source,
                                       const ParticleWords& first, const ParticleWords& second) = 0;
    // Whether it spawned and the new particle's pool slot.
    virtual std::pair<bool, uint32_t> particle_type02_spawn(ParticleSystem& ps, uint32_t& seed,
                                                            const Type02Params& record) = 0;
    virtual bool particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params) = 0;
    // The total growth over the life, the size, the position, the low bytes
    // of r, g, b and the frames.
    virtual bool particle_type05_spawn(ParticleSystem& ps, Ps2Float total_growth, Ps2Float size,
                                       const Ps2Vec& position, const std::array<uint32_t, 3>& rgb,
                                       int32_t frames) = 0;
    virtual bool particle_type08_spawn(ParticleSystem& ps, Ps2Float total_growth, const Ps2Vec& position,
                                       const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b,
                                       int32_t frames) = 0;
    virtual bool particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float b,
                                       const Ps2Vec& position, const Ps2Vec& vector,
                                       const std::array<int32_t, 6>& ints) = 0;
    virtual bool particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) = 0;
    // Whether it spawned and the pool slot of the new particle.
    virtual std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t& seed,
                                                            const Type23Words& shape, const Ps2Vec& position,
                                                            int32_t spin_speed, const Ps2Vec& velocity,
                                                            uint32_t colour) = 0;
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
    // Whether it spawned and its pool slot.
    virtual std::pair<bool, uint32_t> particle_type59_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                            uint32_t colour, uint8_t phase,
                                                            const std::array<int32_t, 4>& ints) = 0;
    // A glowing dot at the position living `life` frames, in mode 0 (free),
    // 1 (persistent: neither aged nor moved) or 2 (attached to a moby, which
    // the caller sets); one generator step for its spin byte when it spawns.
    // Whether it spawned and its pool slot.
    virtual std::pair<bool, uint32_t> particle_type62_spawn(ParticleSystem& ps, uint32_t& seed,
                                                            const Ps2Vec& position, int32_t life, uint8_t mode) = 0;
    // A splash droplet; true when it was placed.
    virtual bool particle_type64_spawn(ParticleSystem& ps, uint32_t& seed, const Type64Record& record) = 0;
    // The per-frame particle bookkeeping run after the mobys' update steps.
    virtual void particles_moby_step(ServicesContext& ctx) = 0;
    // The thruster effect object's particles (class 167), run every tick of
    // its active phase; it sets the object's effect-started word.
    virtual void infobot_effect(ServicesContext& ctx, uint64_t slot) = 0;
    // A rain streak (type 0) with its floor height, kind and velocity per
    // tick; whether it spawned and its pool slot.
    virtual std::pair<bool, uint32_t> particle_type00_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor,
                                                            const std::array<Ps2Float, 3>& position, int32_t kind,
                                                            const std::array<Ps2Float, 3>& velocity) = 0;
    // A slow drop (type 73) with its floor height, kind and velocity per tick.
    virtual bool particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor, const Ps2Vec& position,
                                       int32_t kind, const std::array<Ps2Float, 3>& velocity) = 0;
    // A moving spark (type 77): its size, position, velocity and life in
    // frames; whether it spawned and its pool slot.
    virtual std::pair<bool, uint32_t> particle_type77_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                            const std::array<Ps2Float, 3>& velocity,
                                                            int32_t frames) = 0;
    // A drop's landing flash where the point meets the ground.
    virtual void particle_emit_shared(ParticleSystem& ps, const Ps2Vec& point) = 0;
    // A drifting mote (type 71); one generator step for its rotation byte
    // once it has a slot.
    virtual bool particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params) = 0;
};

// The particle subsystem's routines as the game runs them: the pool's slots,
// the per-frame moby step, the spawns of types 0, 2, 4, 5, 8, 11, 12, 15, 23,
// 25, 27, 52, 59, 60, 61, 62, 64, 69, 74 and 79 and the type-13 and type-53
// record fills, each defined beside its type.
class GameParticleRoutines final : public ParticleRoutines {
public:
    std::pair<bool, uint32_t> particle_alloc(ParticleSystem& ps, uint8_t type) override;
    // The type-13 puff's fields (type13.cpp).
    void particle_record_fill13(Particle& record, const Type13Fill& fill) override;
    // The type-53 puff's fields (type53.cpp): d, the frames as a float, gives
    // the low 16 bits of its integer; c is kept as its bits.
    void particle_record_init(Particle& record, const Type53Fill& fill) override;
    // The type-79 glow (type79.cpp): the first record's words 0 to 3 are the
    // position, the second's 0 to 2 the velocity; a source links it.
    void particle_type79_spawn(ParticleSystem& ps, uint32_t& seed, const std::optional<ParticleSource>& source,
                               const ParticleWords& first, const ParticleWords& second) override;
    std::pair<bool, uint32_t> particle_type02_spawn(ParticleSystem& ps, uint32_t& seed,
                                                    const Type02Params& record) override;
    bool particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params) override;
    bool particle_type05_spawn(ParticleSystem& ps, Ps2Float total_growth, Ps2Float size, const Ps2Vec& position,
                               const std::array<uint32_t, 3>& rgb, int32_t frames) override;
    bool particle_type08_spawn(ParticleSystem& ps, Ps2Float total_growth, const Ps2Vec& position,
                               const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b, int32_t frames) override;
    // The ember (type11.cpp): a is the size parameter's word, b the speed,
    // ints colour A, colour B, frames, countdown, generation and flags.
    bool particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float b, const Ps2Vec& position,
                               const Ps2Vec& vector, const std::array<int32_t, 6>& ints) override;
    bool particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) override;
    std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t& seed, const Type23Words& shape,
                                                    const Ps2Vec& position, int32_t spin_speed,
                                                    const Ps2Vec& velocity, uint32_t colour) override;
    // The spark (type27.cpp): a is the colour, b the frames.
    bool particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                               const Ps2Vec& vector, int32_t a, int32_t b) override;
    bool particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size, Ps2Float end_size,
                               const Ps2Vec& position, uint32_t colour, uint32_t second_colour,
                               int32_t life) override;
    // ints: the colour, the frames, the rotation byte and the follow flag.
    bool particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position, const Ps2Vec& velocity,
                               const std::array<int32_t, 4>& ints) override;
    // The joint flare (type61.cpp): a is the size, b's first word the pull
    // distance toward the view.
    bool particle_type61_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, const std::array<Ps2Float, 2>& b,
                               uint64_t slot, uint32_t joint, const std::array<float, 4>& joint_position) override;
    // The spinning spark (type69.cpp): p the position, q the velocity, a the
    // alpha's value, c the moby reference.
    bool particle_type69_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& p, const Ps2Vec& q, Ps2Float a,
                               int32_t c) override;
    // The moby-frame sprite (type74.cpp): the frame record's position and
    // rows, the offset record's x, y, z, w as the position, the template as
    // the ramp and the flag as the blend index.
    bool particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t slot,
                               const std::array<Ps2Float, 12>& frame, const Type74Offset& offset,
                               const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp,
                               int32_t flag) override;
    // The path flame (type12.cpp): the reach is the path distance, strong the
    // additive flame look, a the level byte.
    std::optional<uint32_t> particle_type12_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float reach,
                                                  const Ps2Vec& position, const Ps2Vec& velocity, bool strong,
                                                  int32_t a, const FlameParams& params) override;
    // The drip (type25.cpp): a is the mode, value the size.
    bool particle_type25_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity,
                               int32_t a, Ps2Float value) override;
    // ints: the texture index, the blend, the frames and the follow flag.
    std::pair<bool, uint32_t> particle_type59_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                    uint32_t colour, uint8_t phase,
                                                    const std::array<int32_t, 4>& ints) override;
    std::pair<bool, uint32_t> particle_type62_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                    int32_t life, uint8_t mode) override;
    // The falling blob (type64.cpp).
    bool particle_type64_spawn(ParticleSystem& ps, uint32_t& seed, const Type64Record& record) override;
    void particles_moby_step(ServicesContext& ctx) override;
    // The pack's flame at the thruster effect object (thruster_flame.cpp):
    // it keeps the last puff's point and sets effect-started.
    void infobot_effect(ServicesContext& ctx, uint64_t slot) override;
    // The rain streak (type00.cpp), the slow drop and its landing flash
    // (type73.cpp) and the moving spark (type77.cpp).
    std::pair<bool, uint32_t> particle_type00_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor,
                                                    const std::array<Ps2Float, 3>& position, int32_t kind,
                                                    const std::array<Ps2Float, 3>& velocity) override;
    bool particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor, const Ps2Vec& position,
                               int32_t kind, const std::array<Ps2Float, 3>& velocity) override;
    std::pair<bool, uint32_t> particle_type77_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                    const std::array<Ps2Float, 3>& velocity, int32_t frames) override;
    void particle_emit_shared(ParticleSystem& ps, const Ps2Vec& point) override;
    // The mote (type71.cpp).
    bool particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params) override;
};

}  // namespace qz::game
