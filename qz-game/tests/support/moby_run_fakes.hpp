// Recording fakes of the neighbours of the moby run and the moby services:
// the particle subsystem's routines, the sound provider, the unported-routine
// hook, the single routines of other subsystems (with the sphere query over
// the mobys), the unit hooks and the effect drawing's sink. Each logs its
// calls in a CallLog and answers as scripted; MobyRunRig bundles them as the
// routines of a services context.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type71.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game::test {

// A particle subsystem that takes pool slots in order and draws from the seed
// what the console's spawn routines draw that the wrappers mirror: one
// ps2_rand_float(0, 255) for type 2, one step for types 4, 15, 27, 52 and
// 74, the load mirror for type 11; the other types draw nothing.
struct RecordingParticles final : ParticleRoutines {
    CallLog* log = nullptr;
    bool full = false;               // every slot refused
    uint32_t refuse_after = kParticlePoolSize;  // slots handed out before the pool is full
    bool type11_moves_counters = true;
    bool type60_moves_counters = true;
    std::vector<Type13Fill> fills13;
    std::vector<Type53Fill> fills53;
    std::vector<Type02Params> type02;  // the type-2 records handed over
    struct JetSpawn {
        uint8_t type = 0;
        Ps2Float reach{};
        Ps2Vec position{}, velocity{};
        bool strong = false;
        Ps2Float value{};  // type 25's value
    };
    std::vector<JetSpawn> jet;  // the flame jet's type-12 and type-25 spawns
    struct Type23Spawn {
        Type23Words words{};
        Ps2Vec p{}, q{};
        int32_t a = 0;
        uint32_t b = 0;
    };
    std::vector<Type23Spawn> type23;  // the type-23 requests handed over
    struct Type74Spawn {
        uint64_t slot = 0;
        Type74Offset offset{};
        std::array<Ps2Float, 3> velocity{};
        Type74Template ramp{};
        int32_t flag = 0;
        std::array<Ps2Float, 12> frame{};  // the moby's position and matrix rows
    };
    std::vector<Type74Spawn> type74;  // the type-74 requests handed over
    struct GlowSpawn {
        Ps2Float size{};
        Ps2Vec position{};
        uint32_t colour = 0;
        uint8_t phase = 0;
        std::array<int32_t, 4> ints{};
        std::array<Ps2Float, 3> hero{};  // the system's hero position at the spawn
        friend bool operator==(const GlowSpawn&, const GlowSpawn&) = default;
    };
    std::vector<GlowSpawn> glows;  // the type-59 spawns
    struct Type27Spawn {
        Ps2Float size{};
        Ps2Vec position{}, vector{};
        int32_t a = 0, b = 0;
    };
    std::vector<Type27Spawn> type27;  // the type-27 requests handed over
    struct Type52Spawn {
        Ps2Float start_size{}, end_size{};
        Ps2Vec position{};
        uint32_t colour = 0, second_colour = 0;
        int32_t life = 0;
    };
    std::vector<Type52Spawn> type52;  // the type-52 requests handed over
    struct Type60Spawn {
        Ps2Float size{};
        Ps2Vec position{}, velocity{};
        std::array<int32_t, 4> ints{};
    };
    std::vector<Type60Spawn> type60;  // the type-60 requests handed over
    struct Type08Spawn {
        Ps2Float size{};
        Ps2Vec position{};
        Ps2Vec velocity{};
        uint32_t colour_a = 0, colour_b = 0;
        int32_t frames = 0;
        friend bool operator==(const Type08Spawn&, const Type08Spawn&) = default;
    };
    std::vector<Type08Spawn> type08;  // the type-8 requests handed over
    struct Type11Spawn {
        Ps2Float a{}, b{};
        Ps2Vec position{}, vector{};
        std::array<int32_t, 6> ints{};
        friend bool operator==(const Type11Spawn&, const Type11Spawn&) = default;
    };
    std::vector<Type11Spawn> type11;      // the type-11 requests handed over
    std::vector<ParticleWords> type15;    // the type-15 records handed over
    std::vector<Type04Params> type04;     // the type-4 records handed over
    struct Type05Spawn {
        Ps2Float size_a{}, size_b{};
        Ps2Vec position{};
        std::array<uint32_t, 3> colour{};
        int32_t frames = 0;
        friend bool operator==(const Type05Spawn&, const Type05Spawn&) = default;
    };
    std::vector<Type05Spawn> type05;      // the type-5 requests handed over
    struct Type62Spawn {
        Ps2Vec position{};
        int32_t life = 0;
        uint8_t mode = 0;
        friend bool operator==(const Type62Spawn&, const Type62Spawn&) = default;
    };
    std::vector<Type62Spawn> type62;      // the type-62 requests handed over (one step each when placed)
    std::vector<Type64Record> type64;     // the type-64 records handed over
    std::vector<uint64_t> infobot_effects;  // the slots whose thruster effect ran
    struct RainSpawn {
        uint8_t type = 0;  // 0 or 73
        Ps2Float floor{};
        Ps2Vec position{};  // type 0 hands over x, y and z only (w is 0)
        int32_t kind = 0;
        std::array<Ps2Float, 3> velocity{};
        friend bool operator==(const RainSpawn&, const RainSpawn&) = default;
    };
    // The type-0 and type-73 requests handed over: a placed type-0 streak of
    // kind 0 to 2 takes one generator step, a placed type-73 drop one for
    // kinds 0 and 1 and one more for its rotation, as the spawn routines do.
    std::vector<RainSpawn> rain;
    struct Type77Spawn {
        Ps2Float size{};
        Ps2Vec position{};
        std::array<Ps2Float, 3> velocity{};
        int32_t frames = 0;
        friend bool operator==(const Type77Spawn&, const Type77Spawn&) = default;
    };
    std::vector<Type77Spawn> type77;  // the type-77 requests handed over (no draws)
    std::vector<Ps2Vec> landings;     // the points handed to particle_emit_shared
    std::vector<Type71Params> type71;  // the type-71 requests handed over (one step each when placed)

    std::pair<bool, uint32_t> particle_alloc(ParticleSystem& ps, uint8_t type) override;
    void particle_record_fill13(Particle& record, const Type13Fill& fill) override;
    void particle_record_init(Particle& record, const Type53Fill& fill) override;
    void particle_type79_spawn(ParticleSystem& ps, uint32_t& seed, const std::optional<ParticleSource>& source,
                               const ParticleWords& first, const ParticleWords& second) override;
    std::pair<bool, uint32_t> particle_type02_spawn(ParticleSystem& ps, uint32_t& seed,
                                                    const Type02Params& record) override;
    bool particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params) override;
    bool particle_type05_spawn(ParticleSystem& ps, Ps2Float size_a, Ps2Float size_b, const Ps2Vec& position,
                               const std::array<uint32_t, 3>& colour, int32_t c) override;
    bool particle_type08_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position, const Ps2Vec& velocity,
                               uint32_t colour_a, uint32_t colour_b, int32_t frames) override;
    bool particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float b, const Ps2Vec& position,
                               const Ps2Vec& vector, const std::array<int32_t, 6>& ints) override;
    bool particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) override;
    std::pair<bool, uint32_t> particle_type62_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                    int32_t life, uint8_t mode) override;
    bool particle_type64_spawn(ParticleSystem& ps, uint32_t& seed, const Type64Record& record) override;
    std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t& seed, const Type23Words& words,
                                                    const Ps2Vec& p, int32_t a, const Ps2Vec& q,
                                                    uint32_t b) override;
    bool particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                               const Ps2Vec& vector, int32_t a, int32_t b) override;
    bool particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size, Ps2Float end_size,
                               const Ps2Vec& position, uint32_t colour, uint32_t second_colour, int32_t life) override;
    bool particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& p, const Ps2Vec& q,
                               const std::array<int32_t, 4>& ints) override;
    bool particle_type61_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, const std::array<Ps2Float, 2>& b,
                               uint64_t slot, uint32_t joint, const std::array<float, 4>& joint_position) override;
    bool particle_type69_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& p, const Ps2Vec& q, Ps2Float a,
                               int32_t c) override;
    bool particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t slot,
                               const std::array<Ps2Float, 12>& frame, const Type74Offset& offset,
                               const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp,
                               int32_t flag) override;
    std::optional<uint32_t> particle_type12_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float reach,
                                                  const Ps2Vec& position, const Ps2Vec& velocity, bool strong,
                                                  int32_t a, const FlameParams& params) override;
    bool particle_type25_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity,
                               int32_t a, Ps2Float value) override;
    std::pair<bool, uint32_t> particle_type59_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                    uint32_t colour, uint8_t phase,
                                                    const std::array<int32_t, 4>& ints) override;
    void particles_moby_step(ServicesContext& ctx) override;
    void infobot_effect(ServicesContext& ctx, uint64_t slot) override;
    std::pair<bool, uint32_t> particle_type00_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor,
                                                    const std::array<Ps2Float, 3>& position, int32_t kind,
                                                    const std::array<Ps2Float, 3>& velocity) override;
    bool particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor, const Ps2Vec& position,
                               int32_t kind, const std::array<Ps2Float, 3>& velocity) override;
    std::pair<bool, uint32_t> particle_type77_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                    const std::array<Ps2Float, 3>& velocity, int32_t frames) override;
    void particle_emit_shared(ParticleSystem& ps, const Ps2Vec& point) override;
    bool particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params) override;

private:
    bool spawn(ParticleSystem& ps, uint8_t type);
    // The slot taken as well.
    std::pair<bool, uint32_t> spawn_at(ParticleSystem& ps, uint8_t type);
    void add(std::string_view name, uint64_t value);
};

// The recording fake of the sound side. Thirty voices: a played event takes
// the lowest free voice (owner the event's slot, its sound), unless `refuse`
// says no voice is free; a voice is owned while it is active for its owner,
// and a release by its owner frees it. A sound without a source answers
// `sound_answer`; with `silent_queries` a voice query finds nothing playing
// (so a looping sound is started again every frame).
struct RecordingSound final : SoundProvider {
    CallLog* log = nullptr;
    bool refuse = false;
    uint64_t restart_answer = 0;  // what mark_restart answers
    int32_t sound_answer = -1;    // what play_sound answers
    bool silent_queries = false;
    struct Voice {
        bool active = false;
        uint32_t owner = 0, sound = 0;
    };
    std::array<Voice, 30> voices{};
    // Every (voice, value) handed to set_voice_first and set_voice_second,
    // every (voice, owner) released and every (sound, parameter) played
    // without a source, in order.
    std::vector<std::pair<uint32_t, uint32_t>> first_values;
    std::vector<std::pair<uint32_t, uint32_t>> second_values;
    std::vector<std::pair<uint32_t, uint32_t>> releases;
    std::vector<std::pair<uint32_t, uint32_t>> sounds_played;
    // Every (id, value) handed to set_value, in order.
    std::vector<std::pair<uint32_t, uint32_t>> values_set;
    // Every (voice, owner) handed to set_voice_owner, in order; with
    // `owner_moves` a voice below 30 takes that owner.
    std::vector<std::pair<uint32_t, uint32_t>> owners_set;
    std::vector<std::array<Ps2Float, 3>> owner_points;  // the position of each owners_set entry
    bool owner_moves = false;

    int32_t play_event(const MobyEvent& event, uint32_t& seed) override;
    bool voice_owned(uint32_t voice, uint32_t owner) override;
    void release_voice(uint32_t voice, uint32_t owner) override;
    VoiceQuery query_voice(uint32_t voice) override;
    int32_t play_sound(uint32_t sound, uint32_t parameter, uint32_t& seed) override;
    int32_t play_from(uint32_t sound, uint32_t parameter, const SoundSource& source, uint64_t frame,
                      uint32_t& seed) override;
    void apply_sound_point(const std::array<Ps2Float, 3>& position) override;
    void store_value(const std::array<uint8_t, 16>& value) override;
    void set_value(uint32_t id, uint32_t value) override;
    void set_voice_first(uint32_t voice, uint32_t value) override;
    void set_voice_second(uint32_t voice, uint32_t value) override;
    uint64_t mark_restart() override;
    void set_voice_owner(uint32_t voice, uint32_t owner, const std::array<Ps2Float, 3>& position) override;
    void follow_position(uint32_t voice, const std::array<Ps2Float, 3>& position) override;
    void set_voice_pitch(uint32_t voice, int32_t pitch) override;
};

struct RecordingUnported final : UnportedRoutineHook {
    CallLog* log = nullptr;
    std::pair<bool, uint32_t> class_test(uint16_t class_id) override;
    void run(uint32_t address, uint64_t slot, MobyArray& table, uint32_t& seed, const Ps2Vec& view_position,
             uint64_t frame, ParticleSystem* particles) override;
};

// The routines of other subsystems. Each call is logged; the sphere queries
// are kept as well, and the nth is answered with the nth of `sphere_answers`
// (`sphere_answer` past them), or, with `real_sphere`, by the moby sphere
// query itself (its calls not logged: the logs of the tests that use it hold
// the other neighbours' calls). `on_fire_field` runs inside the fire field's
// deferred call.
struct RecordingNeighbours final : MobyRunNeighbours {
    struct SphereQuery {
        Ps2Vec centre;
        Ps2Float radius;
        uint32_t flags = 0;
        uint64_t ignore_flag = 0, ignore_index = 0;
    };
    CallLog* log = nullptr;
    std::map<uint32_t, std::array<float, 3>> weapon_points;  // attach point -> position
    std::vector<std::vector<uint64_t>> sphere_answers;        // by query, in order
    std::vector<uint64_t> sphere_answer;                      // past the scripted queries
    bool real_sphere = false;
    std::vector<SphereQuery> sphere_asked;
    std::function<void(ServicesContext&, uint64_t slot)> on_fire_field;
    void moby_commands_drain(ServicesContext& ctx) override;
    void rail_bot_actor_request(ServicesContext& ctx, const FrameRequest& request) override;
    void scene_actor_step(ServicesContext& ctx) override;
    void fire_field_deferred(ServicesContext& ctx, uint64_t slot) override;
    void trespasser_lock_deferred(ServicesContext& ctx, uint64_t slot) override;
    void ship_deferred(ServicesContext& ctx, uint64_t slot) override;
    std::optional<std::array<float, 3>> hero_weapon_joint(const HeroRecord& hero, const ItemModel* model,
                                                          uint32_t point) override;
    std::vector<uint64_t> collision_query_mobys_sphere(const MobyCollisionContext& mobys, const Ps2Vec& centre,
                                                       Ps2Float radius, uint32_t flags, uint64_t ignore_flag,
                                                       uint64_t ignore_index) override;
    void drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max, int32_t flags,
                    int32_t a) override;
    void floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float time) override;
};

// Every hook logs "hook_name(arguments)" and answers with one item: a
// billboard or a batch whose texture is the slot (or the index given to an
// adapter), so a test sees which call reached which hook; a slot's
// billboard or batch list hook named in the answers below gives those instead.
struct RecordingUnitHooks final : UnitHooks {
    CallLog* log = nullptr;
    std::map<std::string, FxBillboards, std::less<>> billboard_answers;
    std::map<std::string, FxBatches, std::less<>> batch_answers;
#define QZ_FAKE_FRAME(name) void name(ServicesContext& ctx, uint64_t slot) override;
#define QZ_FAKE_BILLBOARD(name) FxBillboards name(const MobyArray& table, const GameState& game, uint64_t slot) override;
#define QZ_FAKE_RECORD_BILLBOARD(name) FxBillboards name(const MobyRecord& moby, uint32_t first, uint32_t end) override;
#define QZ_FAKE_BATCHES(name) FxBatches name(const MobyArray& table, const GameState& game, uint64_t slot) override;
#define QZ_FAKE_BATCH(name) FxBatch name(const MobyArray& table, const GameState& game, uint64_t slot) override;
    QZ_UNIT_FRAME_HOOKS(QZ_FAKE_FRAME)
    QZ_UNIT_BILLBOARD_HOOKS(QZ_FAKE_BILLBOARD)
    QZ_UNIT_RECORD_BILLBOARD_HOOKS(QZ_FAKE_RECORD_BILLBOARD)
    QZ_UNIT_BATCH_HOOKS(QZ_FAKE_BATCHES)
    QZ_UNIT_SINGLE_BATCH_HOOKS(QZ_FAKE_BATCH)
#undef QZ_FAKE_FRAME
#undef QZ_FAKE_BILLBOARD
#undef QZ_FAKE_RECORD_BILLBOARD
#undef QZ_FAKE_BATCHES
#undef QZ_FAKE_BATCH
    FxBillboards vazida_u545_541_glow_billboard_hook(std::span<const uint16_t> members, const MobyArray& table) override;
    std::vector<FxPrim> blob_shadow_prims(std::span<const BlobShadow> shadows, uint64_t slot) override;
    FxBatches dodiv_u369_1378_shimmer_batch_hook(uint64_t run_frame, const std::array<Ps2Float, 16>& matrix,
                                                 const Ps2Vec& position, uint32_t word0, uint32_t word1,
                                                 uint32_t first, uint32_t end) override;
    FxBatches zideva2_u599_1563_batch_hook(const GameState& game, uint32_t address) override;
    FxBatches zezadu_u254_batch_hook(const MobyArray& table, const GameState& game, uint32_t address,
                                     uint64_t slot) override;
    void zezadu_u254_1106_frame_hook(ServicesContext& ctx, uint32_t address, uint64_t slot) override;
    FxBatches ririz_u236_glass_batch_hook(const MobyArray& table, const GameState& game, uint32_t address) override;
    FxBatch wave_mesh_draw_batch_hook(const MobyArray& table, const GameState& game, uint32_t level,
                                      uint32_t address, uint64_t slot) override;
    FxBatch vazida_u506_471_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot,
                                       bool layer) override;
    FxBatch dadurude_u359_318_beam_batch_hook(const MobyArray& table, uint64_t slot, uint32_t offset) override;
};

// The fakes over one log, as the routines of a services context (the class
// updates through `dispatch`, the built table unless a test replaces it).
struct MobyRunRig {
    MobyRunRig();
    CallLog log;
    RecordingParticles particles;
    RecordingSound sound;
    RecordingUnported unported;
    RecordingNeighbours neighbours;
    RecordingUnitHooks hooks;
    DispatchTable dispatch;
    MobyRoutines routines;
    // Puts the rig into the context: routines, sound provider, unported hook
    // and, when given, the particle system.
    void install(ServicesContext& ctx, ParticleSystem* particle_system = nullptr);
};

}  // namespace qz::game::test
