// The element records of the hero record's lists: the events, requests and
// commands the hero code posts for the tick, the engine and the particle
// system, and the records its lists and tables hold. Code that only reads or
// writes those (the engine's service tables, the consumers of the requests)
// includes this instead of the whole hero record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"

namespace qz::game {

class Digest;
struct CollisionWorld;
struct MobyArray;

using HeroVec3 = std::array<Ps2Float, 3>;

// ---- Element records of the lists -----------------------------------------

struct HeroEvent {
    uint16_t kind = 0;  // 2 hit, 3 Giant hit, 0/1 death of a body state
    uint16_t class_id = 0;
    uint8_t valid = 0;
    uint8_t source = 0;
    friend bool operator==(const HeroEvent&, const HeroEvent&) = default;
};

struct VoiceRequest {
    uint32_t sound = 0;
    uint32_t parameter = 0;
    friend bool operator==(const VoiceRequest&, const VoiceRequest&) = default;
};

struct SpringActiveEntry {
    uint8_t kind = 0;  // 0 a spring of spring_bank, 1 a fixed pose
    uint8_t index = 0;
    friend bool operator==(const SpringActiveEntry&, const SpringActiveEntry&) = default;
};

// A command record (kind byte first): 0 ripple {x, y, a, b}; 1 splash {flag,
// sound, count}; 2 play the sound; 3 the sound was played at once; 4 a
// delayed sound; 255 ends the run.
struct CommandRecord {
    uint8_t kind = 255;
    uint8_t flag = 0;
    uint16_t sound = 0;
    uint16_t delay = 0;
    uint16_t count = 0;
    std::array<Ps2Float, 4> values{};
    friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

struct StateSoundRequest {
    uint32_t kind = 0;  // 0 play, 1 play held, other: stop
    uint32_t sound = 0;
    friend bool operator==(const StateSoundRequest&, const StateSoundRequest&) = default;
};

// The queued sound request of the hero code; the payload fields are those of
// the kind.
namespace sound_command {
inline constexpr uint16_t kStartLoop = 0;
inline constexpr uint16_t kPlayOnce = 1;
inline constexpr uint16_t kStopOwn = 2;
inline constexpr uint16_t kStartLoopAt = 3;
inline constexpr uint16_t kStopOwnedBy = 4;
}  // namespace sound_command

struct HeroSoundCommand {
    uint16_t kind = 0;
    uint32_t sound = 0;     // kinds 0, 1, 3
    uint64_t slot = 0;      // kinds 0, 3 (0..7)
    uint32_t flags = 0;     // kind 1
    int32_t voice = -1;     // kinds 2, 4
    uint16_t class_id = 0;  // kind 3
    HeroVec3 position{};    // kind 3
    uint64_t owner = 0;     // kinds 3, 4
    friend bool operator==(const HeroSoundCommand&, const HeroSoundCommand&) = default;
};

// The knock of a moby in the way of the long jump: the tick's collision
// world and moby table (held by reference, never by address), the push and
// its two values.
struct MobyKnock {
    const CollisionWorld* world = nullptr;
    const MobyArray* mobys = nullptr;
    Ps2Vec push{};
    uint32_t value = 0;
    Ps2Float scale{};
    // Equal when they refer to the same world and table with the same values.
    friend bool operator==(const MobyKnock&, const MobyKnock&) = default;
};

// The tick's collision world and moby table that an area query's hit
// description names (held by reference, never by address).
struct MobyQuerySource {
    const CollisionWorld* world = nullptr;
    const MobyArray* mobys = nullptr;
    friend bool operator==(const MobyQuerySource&, const MobyQuerySource&) = default;
};

struct MobyRequest {
    uint64_t kind = 0;  // 2 shadow record; all ones ends the batch; other values an area query
    std::array<uint8_t, 40> payload{};
    std::optional<MobyKnock> knock;         // kind 2 from the long jump
    std::optional<MobyQuerySource> source;  // an area query that names the tick's world (the stomp)
    uint64_t word_a = 0;
    uint64_t word_b = 0;
    uint32_t value_a = 0;
    uint32_t value_b = 0;
    friend bool operator==(const MobyRequest&, const MobyRequest&) = default;
};

struct DeferredAction {
    uint8_t kind = 0;
    uint8_t arg = 0;
    int32_t value = 0;
    int32_t start_frame = 0;
    friend bool operator==(const DeferredAction&, const DeferredAction&) = default;
};

// A model layer: a moby animation state with an optional pose snapshot.
struct ModelLayer {
    std::optional<formats::MobyFrame> snapshot;
    formats::MobyAnimState anim{};
    friend bool operator==(const ModelLayer&, const ModelLayer&) = default;
};

// The animation set of worn equipment: records keyed by an item id (first
// word) with their sequences; the first record is the set's default. The
// back-pack set also carries the companion's class lists.
struct EquipmentAnimRecord {
    uint32_t item_id = 0;
    uint16_t sequence = 0;
    formats::MobyBindPose sequences;
};
struct EquipmentAnimSet {
    std::vector<EquipmentAnimRecord> records;
    formats::MobyBindPose companion;
    const EquipmentAnimRecord* find(uint32_t item_id) const {
        for (const EquipmentAnimRecord& r : records)
            if (r.item_id == item_id) return &r;
        return nullptr;
    }
};
inline bool operator==(const EquipmentAnimSet& a, const EquipmentAnimSet& b) { return &a == &b; }

struct VivavezevState {
    std::vector<uint32_t> targets;
    std::optional<ModelLayer> rope_pose;
    uint8_t byte = 0;
    std::array<Ps2Float, 3> values{};
    std::array<uint8_t, 2> flags{};
    Ps2Float pull_speed{};
    HeroVec3 pull_point{};
    Ps2Float pull_frames_left{};
    Ps2Float pull_distance{};
    uint32_t pull_lean_done = 0;
    Ps2Float arrive_distance{};
    Ps2Float arrive_target_distance{};
    uint32_t vivavezev_released = 0;
    HeroVec3 swing_point{};
    HeroVec3 swing_pivot{};
    Ps2Float rope_rest_length{};
    Ps2Float rope_length{};
    Ps2Float rope_length_speed{};
    Ps2Float swing_heading{};
    Ps2Float swing_gravity{};
    Ps2Float swing_kick{};
    Ps2Float swing_heading_speed{};
    Ps2Float rope_stiffness{};
    Ps2Float rope_damping{};
    Ps2Float rope_max_rate{};
    uint16_t swing_anim_stage = 0;
    uint8_t swing_control = 0;
    uint8_t swing_first_half = 0;
    friend bool operator==(const VivavezevState&, const VivavezevState&) = default;
};

struct CameraShakeRequest {
    Ps2Float strength{};
    uint32_t frames = 0;
    uint8_t channel = 0;  // 2 ends the list
    friend bool operator==(const CameraShakeRequest&, const CameraShakeRequest&) = default;
};

// The effect requests the hero posts for the particle system, which reads
// them after the tick by their kind byte.
// Kind 6, a ripple ring on the water: its size, rate, random word and point.
struct RippleRingRequest {
    Ps2Float size{};
    Ps2Float rate{};
    uint32_t word = 0;
    Ps2Vec point{};
    friend bool operator==(const RippleRingRequest&, const RippleRingRequest&) = default;
};
// Kind 8, a wake drop thrown up from the water.
struct WakeDropRequest {
    uint32_t variant = 0;
    uint32_t life = 0;  // frames
    uint32_t word = 0;
    Ps2Vec start{};
    Ps2Vec velocity{};
    friend bool operator==(const WakeDropRequest&, const WakeDropRequest&) = default;
};
// Kind 2, a bubble rising to the surface height: its life, the surface
// height, its velocity, the six values of a random spark record and its start.
struct BubbleRequest {
    Ps2Float life{};
    Ps2Float surface{};
    std::array<Ps2Float, 3> velocity{};
    SparkParams spark{};
    Ps2Vec point{};
    friend bool operator==(const BubbleRequest&, const BubbleRequest&) = default;
};
// Kind 7, a splash wave beside a moving hero: its size, its side (2.0 left,
// -2.0 right), the random word, its point (x, y, height, 0), its horizontal
// velocity and a 64-bit zero.
struct SplashWaveRequest {
    Ps2Float size{};
    Ps2Float side{};
    uint32_t word = 0;
    Ps2Vec point{};
    std::array<Ps2Float, 2> velocity{};
    uint64_t zero = 0;
    friend bool operator==(const SplashWaveRequest&, const SplashWaveRequest&) = default;
};
// Kind 0, a smoke puff: its point, its horizontal velocity, a zero, its rise
// per frame and its life.
struct SmokePuffRequest {
    Ps2Vec position{};
    Ps2Float vx{};
    Ps2Float vy{};
    Ps2Float zero{};
    Ps2Float rise{};
    Ps2Float life{};
    friend bool operator==(const SmokePuffRequest&, const SmokePuffRequest&) = default;
};
// Kind 3, a spark (its glow is kind 3 with the second byte 0x20): the flag
// (1 or 255), size, length, rate and frame count as the particle system reads
// them, the RGBA colour (red in the low byte), velocity, point and a zero.
struct SparkRequest {
    uint32_t flag = 0;
    Ps2Float size{};
    Ps2Float length{};
    Ps2Float rate{};
    uint32_t frames = 0;
    uint32_t colour = 0;
    std::array<Ps2Float, 3> velocity{};
    std::array<Ps2Float, 3> point{};
    uint32_t zero = 0;
    friend bool operator==(const SparkRequest&, const SparkRequest&) = default;
};
// Kind 17, a flame: the random word, point, velocity, a zero, the RGBA colour
// (red in the low byte), the two words 0x70F0 and 40 as the particle system
// reads them, the two lives and the closing byte 1.
struct FlameRequest {
    uint32_t random = 0;
    Ps2Vec position{};
    std::array<Ps2Float, 3> velocity{};
    uint32_t zero = 0;
    uint32_t colour = 0;
    uint32_t word_a = 0x70F0u;
    uint32_t word_b = 40;
    int16_t life_a = 0;
    int16_t life_b = 0;
    uint8_t last = 1;
    friend bool operator==(const FlameRequest&, const FlameRequest&) = default;
};
// Kind 1, a particle thrown up by a sinking floor: a variant 0..7, a random
// byte, a value (37800.0 to 75600.0) as the particle system reads them, its
// point and its velocity.
struct SinkParticleRequest {
    uint32_t variant = 0;
    uint32_t random = 0;
    Ps2Float value{};
    Ps2Vec point{};
    Ps2Vec velocity{};
    friend bool operator==(const SinkParticleRequest&, const SinkParticleRequest&) = default;
};
// Kind 15, a dust puff at a foot joint: its size, the joint's position, the
// random seed after the size's draw, the coloured flag and, when coloured,
// the two colour blocks and the last value of the landing dust.
struct DustPuffRequest {
    Ps2Float size{};
    Ps2Vec point{};
    uint32_t seed = 0;
    uint32_t coloured = 0;
    std::array<uint8_t, 16> colour_a{};
    std::array<uint8_t, 16> colour_b{};
    Ps2Float last{};
    friend bool operator==(const DustPuffRequest&, const DustPuffRequest&) = default;
};
// Kind 9, a muzzle spark: where it starts, its velocity, the particle
// count, the life value, the colour word and the seed its draws left.
struct MuzzleSparkRequest {
    HeroVec3 origin{};
    HeroVec3 velocity{};
    uint32_t count = 0;
    Ps2Float life{};
    uint32_t colour = 0;
    uint32_t seed = 0;
    friend bool operator==(const MuzzleSparkRequest&, const MuzzleSparkRequest&) = default;
};
// A footprint (kind 19): the hero's yaw, the foot that is not stepping, the
// print's point on the ground.
struct FootprintRequest {
    Ps2Float yaw{};
    uint32_t other_foot = 0;
    HeroVec3 point{};
    uint32_t zero = 0;
    friend bool operator==(const FootprintRequest&, const FootprintRequest&) = default;
};
// Kind 18, a streak of the wrench's wall strike: the generator's word, the
// point and the hero's fourth position word, the velocity and a zero.
struct StreakRequest {
    uint32_t seed_word = 0;
    HeroVec3 point{};
    uint32_t w = 0;
    HeroVec3 velocity{};
    Ps2Float zero{};
    friend bool operator==(const StreakRequest&, const StreakRequest&) = default;
};
// Kind 14, a spark of the wrench's wall strike.
struct ImpactSparkRequest {
    uint8_t seed_byte = 0;
    uint16_t param = 1;
    Ps2Float size{};
    uint32_t colour = 0;
    uint32_t colour_mask = 0;
    uint32_t lifetime = 0;
    HeroVec3 point{};
    uint32_t w = 0;
    HeroVec3 velocity{};
    Ps2Float zero{};
    friend bool operator==(const ImpactSparkRequest&, const ImpactSparkRequest&) = default;
};
// Kind 13, a smoke puff of the missile launcher: its spin seed, size,
// growth, damping, rise and fade, point and velocity, lifetime in ticks,
// colour (0x00RRGGBB), spin and alpha.
struct MissileSmokeRequest {
    uint8_t spin_seed = 0;
    Ps2Float size{};
    Ps2Float growth{};
    Ps2Float damping{};
    Ps2Float rise{};
    Ps2Float fade{};
    HeroVec3 position{};
    HeroVec3 velocity{};
    uint32_t lifetime = 0;
    uint32_t colour = 0;
    int32_t spin = 0;
    uint8_t alpha = 0;
    friend bool operator==(const MissileSmokeRequest&, const MissileSmokeRequest&) = default;
};
// Kind 4, a flame of the flame thrower: flags 5 for the first ones of a
// tick, else 4; the reach it was sent with, its drawn parameters, its start
// and velocity.
struct FlameJetRequest {
    uint8_t flags = 0;
    float reach = 0;
    FlameParams params{};
    HeroVec3 position{};
    HeroVec3 velocity{};
    friend bool operator==(const FlameJetRequest&, const FlameJetRequest&) = default;
};
// Kind 0, a puff of smoke at the flame thrower's flame: the gold weapon's
// flag, its place, velocity and size.
struct FlameSmokeRequest {
    uint8_t gold_flag = 0;
    HeroVec3 position{};
    HeroVec3 velocity{};
    Ps2Float size{};
    friend bool operator==(const FlameSmokeRequest&, const FlameSmokeRequest&) = default;
};
// Kind 5, a glow of a dying flame-thrower flame: the seed word it was
// given, its place and velocity, its drift, its two colours (0xAABBGGRR) and
// lives.
struct FlameGlowRequest {
    uint32_t seed_word = 0;
    HeroVec3 position{};
    HeroVec3 velocity{};
    std::array<Ps2Float, 2> drift{};
    uint32_t colour_a = 0, colour_b = 0;
    int32_t life_a = 0, life_b = 0;
    friend bool operator==(const FlameGlowRequest&, const FlameGlowRequest&) = default;
};
// A request written by its maker as the whole 80-byte image the particle
// system reads (the projectile classes' glows, trails, sparks and puffs):
// byte 0 the kind, every other byte as written.
struct ImageRequest {
    std::array<uint8_t, 80> bytes{};
    friend bool operator==(const ImageRequest&, const ImageRequest&) = default;
};
// A request: its kind (its low byte the kind, 255 none) and the fields of that kind.
struct EffectRequest {
    uint32_t kind = 255;
    std::variant<std::monostate, RippleRingRequest, WakeDropRequest, SmokePuffRequest, SparkRequest, FlameRequest,
                 BubbleRequest, SplashWaveRequest, SinkParticleRequest, DustPuffRequest, MuzzleSparkRequest,
                 FootprintRequest, StreakRequest, ImpactSparkRequest, MissileSmokeRequest, FlameJetRequest,
                 FlameSmokeRequest, FlameGlowRequest, ImageRequest>
        fields;
    EffectRequest() = default;
    EffectRequest(const RippleRingRequest& r) : kind(6), fields(r) {}
    EffectRequest(const WakeDropRequest& r) : kind(8), fields(r) {}
    EffectRequest(const SmokePuffRequest& r) : kind(0), fields(r) {}
    EffectRequest(const SparkRequest& r) : kind(3), fields(r) {}
    EffectRequest(const FlameRequest& r) : kind(17), fields(r) {}
    EffectRequest(const BubbleRequest& r) : kind(2), fields(r) {}
    EffectRequest(const SplashWaveRequest& r) : kind(7), fields(r) {}
    EffectRequest(const SinkParticleRequest& r) : kind(1), fields(r) {}
    EffectRequest(const DustPuffRequest& r) : kind(15), fields(r) {}
    EffectRequest(const MuzzleSparkRequest& r) : kind(9), fields(r) {}
    EffectRequest(const FootprintRequest& r) : kind(19), fields(r) {}
    EffectRequest(const StreakRequest& r) : kind(18), fields(r) {}
    EffectRequest(const ImpactSparkRequest& r) : kind(14), fields(r) {}
    EffectRequest(const MissileSmokeRequest& r) : kind(13), fields(r) {}
    EffectRequest(const FlameJetRequest& r) : kind(4), fields(r) {}
    EffectRequest(const FlameSmokeRequest& r) : kind(0), fields(r) {}
    EffectRequest(const FlameGlowRequest& r) : kind(5), fields(r) {}
    EffectRequest(const ImageRequest& r) : kind(r.bytes[0]), fields(r) {}
    template <class T>
    const T* as() const {
        return std::get_if<T>(&fields);
    }
    friend bool operator==(const EffectRequest&, const EffectRequest&) = default;
};

struct ClassSoundRequest {
    uint8_t sound = 0;
    uint8_t variant = 0;
    friend bool operator==(const ClassSoundRequest&, const ClassSoundRequest&) = default;
};

struct EngineEvent {
    uint32_t kind = 0;
    std::array<Ps2Float, 8> values{};
    friend bool operator==(const EngineEvent&, const EngineEvent&) = default;
};

struct MobySnapshot {
    std::vector<JointManipulator> manipulators;
    Ps2Mat34 rows{};
    Ps2Vec position{};
    Ps2Float scale{};  // 1024.0 is the natural size
    friend bool operator==(const MobySnapshot&, const MobySnapshot&) = default;
};

struct AfterImageRecord {
    uint32_t visible = 0;
    Ps2Mat4 pose{};
    uint32_t anim_a = 0;
    uint32_t anim_b = 0;
    uint32_t delay = 0;
    uint8_t alpha = 0;
    friend bool operator==(const AfterImageRecord&, const AfterImageRecord&) = default;
};

// One pose of the thrown wrench kept for its trail: the three axis rows of
// the held model, then its place with a fourth word 1.0.
using TrailPose = Ps2Mat4;

// One after-image of the thrown wrench's trail. `anim_bytes`: the model's
// current sequence, its requested next sequence, then the byte after each
// (the current and the next frame). `delay`: how many ticks the image lags
// (1 shows the pose just written). `draw_param` is set when the entry is
// added and only read by the drawing.
struct TrailEntry {
    uint32_t visible = 0;
    TrailPose pose{};
    uint32_t anim_word = 0;
    std::array<uint8_t, 4> anim_bytes{};
    int32_t delay = 0;
    uint32_t draw_param = 0;
    friend bool operator==(const TrailEntry&, const TrailEntry&) = default;
};
void digest_fields(Digest& d, const TrailEntry& e);

struct ItemPoseEntry {
    int32_t quick_blend = 0;
    int32_t hold_seq = -1;
    int32_t layer_seq = -1;
    int32_t layer_seq_crouch = -1;
    uint8_t release_to_idle = 0;
    friend bool operator==(const ItemPoseEntry&, const ItemPoseEntry&) = default;
};

struct HitListEntry {
    uint32_t kind = 0;  // 0 the aim itself, 1 a world point
    HeroVec3 point{};
    uint64_t marker = 0;
    Ps2Float scale{};
    uint32_t reserved = 0;
    uint32_t colour = 0;  // red in the lowest byte
    friend bool operator==(const HitListEntry&, const HitListEntry&) = default;
};

struct ItemLayer {
    Ps2Float weight{};
    Ps2Float phase{};
    Ps2Float speed{};
    Ps2Float rate{};
    uint32_t serial = 0;
    uint8_t joint_list = 0;
    uint8_t flags = 0;
    uint8_t from_frame = 0;
    uint8_t to_frame = 0;
    uint8_t from_seq = 0;
    uint8_t to_seq = 0;
    // Which of the two holding classes lends the layer its frames: 0 none
    // (the hero's own class), 1 or 2 the first or second (the layer's number
    // + 1, as the equipment's hold layers set it).
    uint8_t source = 0;
    uint8_t blend_flag = 0;  // a crossfade is under way
    uint8_t blend_in = 0;    // the layer is blending in
    uint8_t blend_started = 0;
    uint8_t state = 2;  // 2 finished and invisible
    friend bool operator==(const ItemLayer&, const ItemLayer&) = default;
};

using JointGroups = std::vector<std::vector<uint8_t>>;
// The joint groups of a body's model, by the body moby's class.
struct BodyJointGroups {
    JointGroups groups;
    uint16_t class_id = 0;
    friend bool operator==(const BodyJointGroups&, const BodyJointGroups&) = default;
};
// The joint groups of a model worn on the back, with its scale (1024.0 the
// natural size), by its class.
struct ModelJointGroups {
    Ps2Float scale{};
    uint16_t class_id = 0;
    JointGroups groups;
    friend bool operator==(const ModelJointGroups&, const ModelJointGroups&) = default;
};
// A class's parsed sequences (absent where one does not read), by class id:
// the hero keeps them for each gadget class of the level.
struct ClassSequences {
    uint16_t class_id = 0;
    std::vector<std::optional<formats::MobySequence>> sequences;
    friend bool operator==(const ClassSequences&, const ClassSequences&) = default;
};

struct HelpEvent {
    uint32_t kind = 0;
    uint64_t value = 0;
    friend bool operator==(const HelpEvent&, const HelpEvent&) = default;
};

struct StrikePoint {
    Ps2Float x{}, y{}, z{};
    Ps2Float dir_x{}, dir_y{};
    uint8_t flag = 0;
    friend bool operator==(const StrikePoint&, const StrikePoint&) = default;
};

// The commands on mobys that the hero code posts for the game tick; the
// kind is the command's number.
struct MobyFlagsCommand {  // 0: flags of the moby = (flags | set) & ~clear
    uint64_t moby_index = 0;
    uint16_t set_mask = 0;
    uint16_t clear_mask = 0;
    friend bool operator==(const MobyFlagsCommand&, const MobyFlagsCommand&) = default;
};
struct HeroMobyHideCommand {  // 1: bit 0 of the hero moby's flags (1 hidden)
    uint8_t hidden = 0;
    friend bool operator==(const HeroMobyHideCommand&, const HeroMobyHideCommand&) = default;
};
struct HeroMobyLinkCommand {  // 2: the hero moby's link word
    uint32_t link = 0;
    friend bool operator==(const HeroMobyLinkCommand&, const HeroMobyLinkCommand&) = default;
};
struct HeroMobyPlaceCommand {  // 3: the hero moby's position
    Ps2Vec position{};
    friend bool operator==(const HeroMobyPlaceCommand&, const HeroMobyPlaceCommand&) = default;
};
struct MobyRemoveCommand {  // 4: removes the moby while it runs
    uint64_t moby_index = 0;
    friend bool operator==(const MobyRemoveCommand&, const MobyRemoveCommand&) = default;
};
struct HeroMobyCommand {
    uint8_t kind = 0;
    std::variant<MobyFlagsCommand, HeroMobyHideCommand, HeroMobyLinkCommand, HeroMobyPlaceCommand, MobyRemoveCommand>
        fields;
    HeroMobyCommand() = default;
    HeroMobyCommand(const MobyFlagsCommand& c) : kind(0), fields(c) {}
    HeroMobyCommand(const HeroMobyHideCommand& c) : kind(1), fields(c) {}
    HeroMobyCommand(const HeroMobyLinkCommand& c) : kind(2), fields(c) {}
    HeroMobyCommand(const HeroMobyPlaceCommand& c) : kind(3), fields(c) {}
    HeroMobyCommand(const MobyRemoveCommand& c) : kind(4), fields(c) {}
    template <class T>
    const T* as() const {
        return std::get_if<T>(&fields);
    }
    friend bool operator==(const HeroMobyCommand&, const HeroMobyCommand&) = default;
};

// The slam of a landing jump attack: the hero position (z lowered by 0.5)
// and w, the direction (2 cos yaw, 2 sin yaw), 0.0 and 5627.9248046875.
struct WrenchSlam {
    std::array<Ps2Float, 8> values{};
    friend bool operator==(const WrenchSlam&, const WrenchSlam&) = default;
};

struct BodySound {
    uint32_t sound = 0;
    uint32_t argument = 0;
    friend bool operator==(const BodySound&, const BodySound&) = default;
};

// A hit a body wants to deal, made into an area hit by the body step: a
// strike (form 0) around a centre, or a directed hit (form 1).
struct BodyStrike {
    uint8_t option_a = 0;
    uint8_t option_b = 0;
    Ps2Float radius{}, amount{}, push{};
    HeroVec3 centre{};
    uint32_t damage_word = 0;
    uint32_t query_word = 0;
    friend bool operator==(const BodyStrike&, const BodyStrike&) = default;
};
struct BodyDirectedHit {
    Ps2Float radius{}, amount{};
    HeroVec3 centre{};
    Ps2Float dir_x{}, dir_y{};
    Ps2Float push{};
    uint32_t damage_word = 0;
    friend bool operator==(const BodyDirectedHit&, const BodyDirectedHit&) = default;
};
struct BodyHitRequest {
    uint8_t form = 0;
    std::variant<BodyStrike, BodyDirectedHit> fields;
    BodyHitRequest() = default;
    BodyHitRequest(const BodyStrike& r) : form(0), fields(r) {}
    BodyHitRequest(const BodyDirectedHit& r) : form(1), fields(r) {}
    template <class T>
    const T* as() const {
        return std::get_if<T>(&fields);
    }
    friend bool operator==(const BodyHitRequest&, const BodyHitRequest&) = default;
};

// Giant Zinko's weapon requests: 0 a missile from the point along the
// heading, 1 a shockwave at the point, 2 the head beam aimed at the point,
// 3 the head beam stopped.
struct GiantMissileRequest {
    HeroVec3 point{};
    Ps2Float heading{};
    friend bool operator==(const GiantMissileRequest&, const GiantMissileRequest&) = default;
};
struct GiantShockwaveRequest {
    HeroVec3 point{};
    friend bool operator==(const GiantShockwaveRequest&, const GiantShockwaveRequest&) = default;
};
struct GiantBeamAimRequest {
    HeroVec3 point{};
    friend bool operator==(const GiantBeamAimRequest&, const GiantBeamAimRequest&) = default;
};
struct GiantBeamStopRequest {
    friend bool operator==(const GiantBeamStopRequest&, const GiantBeamStopRequest&) = default;
};
struct GiantRequest {
    uint32_t kind = 3;
    std::variant<GiantBeamStopRequest, GiantMissileRequest, GiantShockwaveRequest, GiantBeamAimRequest> fields;
    GiantRequest() = default;
    GiantRequest(const GiantMissileRequest& r) : kind(0), fields(r) {}
    GiantRequest(const GiantShockwaveRequest& r) : kind(1), fields(r) {}
    GiantRequest(const GiantBeamAimRequest& r) : kind(2), fields(r) {}
    GiantRequest(const GiantBeamStopRequest& r) : kind(3), fields(r) {}
    template <class T>
    const T* as() const {
        return std::get_if<T>(&fields);
    }
    friend bool operator==(const GiantRequest&, const GiantRequest&) = default;
};

// A command for the hoverboard moby: kind 3 starts an animation on it.
// The ride's other commands: kind 0 sets a track moby's state (value) and
// kind 2 its colour (value, RGBA), kind 4 {value 1, the board moby as the
// handle}, kind 8 {handle 30}; kind 9 asks for the ride events, kind 10 for
// the race timer's event (with its flag byte) and kind 11 for the game event
// of a named routine.
struct BoardCommand {
    uint8_t kind = 3;
    uint8_t sequence_present = 0;
    uint8_t board_sequence = 0;
    uint32_t start_frame = 0;
    int32_t blend = 0;
    uint64_t board_moby = 0;
    uint32_t value = 0;   // kinds 0, 2, 4
    uint64_t handle = 0;  // kinds 0, 2, 4, 8
    uint8_t flag = 0;     // kind 10
    std::string routine;  // kind 11
    friend bool operator==(const BoardCommand&, const BoardCommand&) = default;
};

void digest_fields(Digest& d, const EffectRequest& request);

}  // namespace qz::game
