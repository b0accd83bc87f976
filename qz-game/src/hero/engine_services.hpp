// The engine's service objects that arrive with every tick. The game logic
// declares them; the engine side implements them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero_state/hero_lists.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct CameraOutput;
struct HeroRecord;
struct MobyArray;
struct MobyRecord;
struct Play;
struct ServicesContext;
class TickSoundServices;

// The hero's animation: every operation works on the override state while
// one is set and its class is known, else on the hero's own state.
class HeroAnimServices {
public:
    virtual ~HeroAnimServices() = default;
    // 0: starts a sequence (only through hero_start_anim).
    virtual void anim_start(Ps2Float blend, uint8_t sequence, int32_t start_frame) = 0;
    // 1: one tick at the speed.
    virtual void anim_advance(Ps2Float speed) = 0;
    // 2: keeps the target sequence's own looping sound going on one voice.
    virtual void anim_sequence_sound(const MobyRecord& hero_moby, uint32_t& seed, TickSoundServices& sound) = 0;
    // 3.
    virtual HeroAnimQuery anim_query() = 0;
    // 4: the sequence's frame count (0 when absent).
    virtual uint32_t anim_frame_count(uint8_t sequence) = 0;
    // 5, 6: the loop window.
    virtual void anim_set_loop(int32_t start, int32_t end) = 0;
    virtual void anim_clear_loop() = 0;
    // 7: jump to the frame at the next frame boundary.
    virtual void anim_jump_at_boundary(uint32_t frame) = 0;
    // 8: (loop active, jump frame).
    virtual std::pair<int32_t, uint32_t> anim_jump_state() = 0;
    // 9: the loop start while a window is set, else -1.
    virtual int32_t anim_loop_start() = 0;
    // 10: the next blend-curve value as the phase.
    virtual void anim_curve_step() = 0;
    // 11: one model-space matrix per joint list (the last joint of each).
    virtual std::vector<Ps2Mat4> anim_pose(std::span<const formats::PoseJointList> joint_lists) = 0;
    // 12: the matrix of a joint list's last joint with the item layers applied.
    virtual std::vector<Ps2Mat4> anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                         std::span<const ItemLayer> layers) = 0;
    // 13: the current pose with the item layers applied, as a keyframe; none
    // when a frame is missing.
    virtual std::optional<formats::MobyFrame> anim_pose_snapshot(std::span<const uint8_t> joints,
                                                                 std::span<const ItemLayer> layers) = 0;
    // 14: the frame's scale (1.0 when the sequence or the frame is missing).
    virtual Ps2Float anim_frame_scale(uint8_t sequence, uint8_t frame) = 0;
    // 15: sets (kind 2: clears) the override state for an owner moby's class.
    virtual void anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState& state,
                                   uint8_t kind, uint8_t byte) = 0;
    // 16: the owner while the override state is in force.
    virtual std::optional<uint64_t> anim_override_owner() = 0;
    // 17: a copy of the override state's blend snapshot.
    virtual std::optional<formats::MobyFrame> anim_override_snapshot() = 0;
    // 18: on the hero's own state always: starts the sequence (frame 0, the
    // start value as the blend) when it is not the current one, then one
    // tick; whether the tick advanced.
    virtual bool anim_play_and_advance(uint8_t sequence, int32_t start_value) = 0;
};

// What the hit-delivering queries pass on: the hit written for each moby
// struck, and whether the records the query wrote stay unmarked (a
// non-zero byte) or get the engine's mark.
struct HitParameters {
    uint8_t leave_unmarked = 0;
    HitTemplate hit;
};

// The full answer of a segment query for the hero and item code.
struct SegmentQueryHit {
    uint64_t kind = kHitNone;  // 2: nothing hit
    uint64_t moby = 0;         // the hit reference
    Ps2Vec point{};
    Ps2Vec normal{};
    int32_t surface = -1;  // the low 5 bits of the surface word; -1 for a negative word or 31
    friend bool operator==(const SegmentQueryHit&, const SegmentQueryHit&) = default;
};

// One of the eight effect requests of the game state (in the game's use
// four colour words, a position and a radius).
using EffectPayload = std::array<uint32_t, 8>;
struct EffectSlot {
    uint32_t in_use = 0;
    EffectPayload payload{};
    friend bool operator==(const EffectSlot&, const EffectSlot&) = default;
};

// Moby services and game-state access for the hero and item code, in slot
// order. Every operation holds the game state for its own length only.
// The answer of a spawn: found 1 with the new moby's row, else 0.
struct SpawnedMoby {
    uint32_t found = 0;
    uint64_t row = 0;
    friend bool operator==(const SpawnedMoby&, const SpawnedMoby&) = default;
};

class GameServices {
public:
    virtual ~GameServices() = default;
    // 0: (found, the first moby found) of the sphere query; with hit
    // parameters a hit on each moby that takes hits.
    virtual std::pair<bool, uint64_t> query_objects(MobyArray& table, Ps2Float radius, const Ps2Vec& centre,
                                                    uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index,
                                                    const HitParameters* hit) = 0;
    // 1: (hit kind, hit moby) of the segment query that hits the moby struck.
    virtual std::pair<uint64_t, uint64_t> query_ray_hit(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to,
                                                        uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index,
                                                        const HitParameters& hit) = 0;
    // 2: a hit on the moby (a row past the table stops the program).
    virtual void submit_hit(MobyArray& table, uint64_t row, const HitTemplate& hit) = 0;
    // 3: spawns a moby of the class from its template: whether it was
    // spawned, and its row.
    virtual SpawnedMoby spawn_class_moby(MobyArray& table, uint16_t class_id, uint64_t frame) = 0;
    // 4: releases the row (253 below the first dynamic row, else 254).
    virtual void despawn_moby_at(MobyArray& table, uint64_t row, uint64_t frame) = 0;
    // 5: (hit, hit point) of the segment query.
    virtual std::pair<bool, Ps2Vec> query_segment(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to,
                                                  uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index) = 0;
    // 6: the same with the whole answer.
    virtual SegmentQueryHit query_segment_full(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags,
                                               uint64_t ignore_flag, uint64_t ignore_index) = 0;
    // The hero's moby requests: an area query over the mobys and the level
    // with the hit description {kind, payload}, which marks the touched
    // entries of the game state's table. `source` is the collision world and
    // moby table that the hit description names (none when it names none).
    virtual void moby_area_query(const MobyArray& table, uint32_t flags, const Ps2Vec& point, Ps2Float radius,
                                 uint32_t mode, uint64_t hero_slot, uint64_t hit_kind,
                                 const std::array<uint8_t, 40>& hit_payload,
                                 const std::optional<MobyQuerySource>& source) = 0;
    // The shadow record {payload, last word} into the moby's shadow slot
    // (kept when the slot's record is nearer).
    virtual void moby_shadow_slot(const MobyArray& table, uint64_t moby, const std::array<uint8_t, 40>& payload,
                                  uint64_t last_word) = 0;
    // 7: (found, the low byte of the word after the class's spawn template).
    virtual std::pair<bool, uint8_t> class_lookup(uint16_t class_id) = 0;
    // 8: the first free effect slot takes the payload: its index, or -1 when
    // every slot is taken or the frame load is above 0.8.
    virtual int32_t add_effect_request(const EffectPayload& payload) = 0;
    // 9: a copy of the slot (in use 0 past slot 7).
    virtual EffectSlot effect_request(uint32_t slot) = 0;
    // 10: stores the payload and marks the slot used, uncounted (nothing past 7).
    virtual void set_effect_request(uint32_t slot, const EffectPayload& payload) = 0;
    // 11: frees the slot, its payload kept (nothing past 7).
    virtual void clear_effect_request(uint32_t slot) = 0;
    // 12: builds a services context for the tick and calls the closure with it once.
    virtual void run_with_services(const std::function<void(ServicesContext&)>& body) = 0;
};

// Plays, queries and stops class sounds on the 30 voices.
class TickSoundServices {
public:
    virtual ~TickSoundServices() = default;
    // 0: the class sounds tied to the animation frames passed between the two queries.
    virtual void sound_play_anim_steps(const MobyRecord& moby, const HeroAnimQuery& before,
                                       const HeroAnimQuery& after, uint32_t& seed) = 0;
    // 1: sound `sound` of the moby's class at the moby; the voice, -1 when none
    // (flags 4 asks for the looping form).
    virtual int32_t sound_play_for_moby(const MobyRecord& moby, uint32_t sound, uint32_t flags, uint32_t& seed) = 0;
    // 2: releases a voice this service started.
    virtual void sound_stop_own(int32_t voice) = 0;
    // 3: releases a voice of the given owner.
    virtual void sound_stop_owned_by(uint64_t owner, int32_t voice) = 0;
    // 4: a sound of the class at the point.
    virtual int32_t sound_play_class_at(uint16_t class_id, const HeroVec3& point, uint32_t sound, uint32_t value,
                                        uint32_t& seed) = 0;
    // 5: a class sound of the level's class set at the moby.
    virtual void sound_play_level_class(const MobyRecord& moby, uint32_t level, uint8_t sound, uint8_t variant,
                                        bool flag, uint32_t& seed) = 0;
    // 6: whether the voice is playing and this service's.
    virtual bool sound_voice_active(int32_t voice) = 0;
    // 8: a sound of the class at an explicit point for the owner.
    virtual int32_t sound_play_at(uint64_t owner, uint16_t class_id, const HeroVec3& point, uint32_t sound,
                                  uint32_t flags, uint32_t& seed) = 0;
    // The voice's pitch word (the gadget loops tune their voices with it).
    // Without a sound system behind it, nothing.
    virtual void sound_set_pitch(int32_t /*voice*/, int32_t /*value*/) {}
    // Stops the voice when it is this service's and plays the sound.
    virtual void sound_stop_if_playing(int32_t /*voice*/, uint32_t /*sound*/) {}
};

// The audio side's step of one tick: it hears from the hero and the camera,
// mixes one tick of sound and submits it. The tick calls it on every tick
// that advances the tick counter, just before the counter rises; without an
// audio state the engine passes none.
class TickAudioHook {
public:
    virtual ~TickAudioHook() = default;
    virtual void tick_audio(const MobyArray& table, const HeroRecord& hero, const CameraOutput& view, uint32_t seed,
                            uint64_t frame) = 0;
};

}  // namespace qz::game
