// The swamp beast that guards the swamp arena: one moby of class 1106 whose
// state lives in its record and an 800-byte private block. Every tick runs
// one frame around the state handler: hits, the target, the decision bytes
// the handlers choose by, the health meter, the effect block, the shimmer,
// the head's aim and the light. Plain single precision for the geometry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct EventLog;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kSwampBeastClass = 1106;
inline constexpr uint64_t kSwampBeastBlock = 800;

// The beast's states (its state byte).
namespace beast_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kChase = 2, kStomp = 3, kFireLine = 4, kApproach = 5, kWalk = 6,
                         kTurn = 7, kTongue = 8, kBeam = 9, kDying = 10, kHitReaction = 11, kFallStart = 12,
                         kFalling = 13, kDowned = 14, kClimb = 15, kDead = 16;
}

// Private offsets the frame and the handlers share.
namespace beast_pv {
inline constexpr uint64_t kHealth = 32, kMaxHealth = 36, kHitStamp = 38, kFlash = 96, kFlashValue = 103;
inline constexpr uint64_t kStompCool = 404, kTongueCool = 406, kCloseCool = 408, kFireCool = 410;
inline constexpr uint64_t kArena = 420, kPathPoint = 424, kMeterShown = 432, kMeterValue = 436;
inline constexpr uint64_t kShimmerMode = 453, kShieldFlash = 454, kTongueAllowed = 455, kShimmer = 456;
inline constexpr uint64_t kFarCount = 503, kVoice = 504, kTilt = 508, kHeadManip = 512, kBigHeadManip = 672;
inline constexpr uint64_t kLightSlot = 640, kLightKind = 642, kLightLeft = 644, kLightLength = 646;
inline constexpr uint64_t kLightA = 648, kLightB = 652, kMoved = 256, kSlotCuboid = 496;
}  // namespace beast_pv

// The seven decision bytes of a tick, made before the state handler runs.
struct BeastDecision {
    uint8_t far = 0;
    uint8_t stomp = 0;
    uint8_t fire_line = 0;
    uint8_t tongue = 0;
    uint8_t close = 0;
    uint8_t path_point = 0;
    uint8_t platform = 0;
    friend bool operator==(const BeastDecision&, const BeastDecision&) = default;
};

// The update routine of "U254 1106".
void zezadu_beast_update(ServicesContext& ctx, uint64_t moby);

// The health meter's key: the spawn id (or, when the id has bit 15 set, the
// moby index with bit 15 set) times 65536, plus 436.
uint32_t beast_meter_key(const MobyArray& table, uint64_t moby);
// The meter value of health h and maximum health m in phase p.
uint32_t beast_meter_value(float h, int16_t m, uint8_t phase);
// The 20-byte meter record as five words.
std::array<uint32_t, 5> beast_meter_record(uint32_t key, int16_t maximum);
// The meter shown: a kind-5 record {key, value} and a kind-0 record with the
// meter record.
void beast_meter_push(EventLog& log, uint32_t key, uint32_t value, int16_t maximum);
// The meter withdrawn: a kind-3 record with the meter record.
void event_ring_push3(EventLog& log, const std::array<uint32_t, 5>& record);

// The decision bytes of this tick from the private block (its cool-down and
// far-check counters are stepped), the target's and the hero's distances.
struct BeastSight {
    bool found = false;    // a target was found
    bool is_hero = false;  // the target is the hero, and he is present
    float target_distance = 0;  // 2-D
    float hero_distance = 0;    // 2-D
    float target_turn = 0;      // wrapped angle from the heading to the target
};
BeastDecision beast_decide(ServicesContext& ctx, uint64_t moby, const BeastSight& sight);

// The region ids of the walk: +368..+388 each kept when not -1, the last
// three skipped while bit 0, 1 or 2 of the drop-point flags is set.
std::vector<uint64_t> beast_region_ids(const MobyArray& table, uint64_t moby);
// The non-negative ids among the first three.
std::vector<uint64_t> beast_region_ids_collect(const MobyArray& table, uint64_t moby);

// A start frame or blend drawn from a 15-bit value.
using BeastRepick = int32_t (*)(uint32_t value);
// The idle re-pick: one step whose own lowest bit b chooses; unless b is the
// next sequence, three more steps and sequence 1 - b with the start frame of
// the third's value and the blend of the fourth's.
void beast_idle_repick(ServicesContext& ctx, uint64_t moby, BeastRepick start, BeastRepick blend);

// State 0: the paths measured and tagged, the flags and distances set.
void beast_state_init(ServicesContext& ctx, uint64_t moby);
// State 1: the choice by the decision bytes, later ones winning.
void beast_state_idle(ServicesContext& ctx, uint64_t moby, const BeastDecision& d);
// States 5 and 6: toward the hero's side or along the path.
void beast_state_walk(ServicesContext& ctx, uint64_t moby, const BeastDecision& d, const Ps2Vec& target,
                      float target_distance);
// A turn on the spot toward the point when it lies past the turn threshold:
// the state, sequence `after` and whether the point is fixed are kept for
// the return; false with nothing changed otherwise.
bool beast_turn_start(ServicesContext& ctx, uint64_t moby, const Ps2Vec& point, uint8_t after, uint8_t fixed);
// State 7: the turn, toward the fallback point unless the point is fixed.
void beast_state_turn(ServicesContext& ctx, uint64_t moby, const Ps2Vec& fallback, bool close);
// A shake that fades with the distance to the camera (none beyond 80).
void beast_push_shake(ServicesContext& ctx, uint64_t moby);

// The beam at the platform the hero stands on (its target 3 above the
// platform moby; kept when he stands on none): state 9 from its first step.
void beast_beam_start(MobyArray& table, const HeroRecord& hero, uint64_t moby);
// The glob burst toward the target: held while +352 is above 1, then a glob
// from alternate jaws at 0.15 a tick (never climbing), lit as it leaves, one
// every nine ticks; the state after it (1 once the twenty-first is out).
uint8_t beast_spit_globs(ServicesContext& ctx, uint64_t moby, const Ps2Vec& target);

// The tongue shot out (sequence 6 with a blend of b + random (26 - b)),
// its sound kept in +504: state 8.
void beast_tongue_start(ServicesContext& ctx, uint64_t moby, int32_t blend);
// State 8: the tongue grows a quarter a tick toward the hero, grabs him when
// its tip meets him, carries him spinning over the beast and throws his
// ammunition out row by row; withdrawn when it may no longer be out, or for
// the chase when the hero is close.
void beast_state_tongue(ServicesContext& ctx, uint64_t moby, float hero_angle, bool tongue, bool close);
// The amount one stolen pickup takes of ammunition a at p a pickup: all of
// it below p, else p and whatever lies above 8p, so that eight pickups
// empty any stock.
int32_t beast_theft_amount(int32_t ammo, int32_t per);

// Unless sequence 2 is the moby's next: sequence 2 from a random start frame
// below 3 with a blend of 20 + random 3.
void beast_play_hurt(ServicesContext& ctx, uint64_t moby);
// Stops the shimmer or tongue voice when there is one and a sound provider.
void beast_stop_shimmer_sound(ServicesContext& ctx, uint64_t moby);
// The light's tick: its time runs down, its colour fades in from black over
// the first eighth and then from colour A to colour B; at the end the slot
// is given back.
void beast_light_step(ServicesContext& ctx, uint64_t moby);
// The light slot given back (when the beast holds one) and its time ended.
void beast_light_free(ServicesContext& ctx, uint64_t moby);
// The light of kind k (-1: no kind) for n ticks at the position (the
// beast's when none), radius r, fading from colour A to colour B: a free
// slot of the eight taken when the beast holds none (none when n < 1 or the
// second frame-load factor is above 0.8); the same kind again while it is
// lit keeps at least 7/8 of its length.
void beast_light_set(ServicesContext& ctx, uint64_t moby, float r, int16_t k, const Ps2Vec* position, int16_t n,
                     uint32_t colour_a, uint32_t colour_b);

// The shock ring's six parameters as the beast passes them; its block holds
// p1, p2, p1, p4, p3, the beast's index + 1, p6 and p5 in that order.
struct BeastRing {
    float p1 = 1.0f, p2 = 25.0f, p3 = 2.0f, p4 = 0.13333334f, p5 = 1.0f;
    int32_t p6 = 58;
};
inline constexpr BeastRing kBeastRing{};
// A shock ring (class 1046) of the beast's at the point, with a shake that
// fades over 30 units from the hero; false when no slot was free.
bool beast_spawn_ring(ServicesContext& ctx, const BeastRing& ring, uint64_t beast, const Ps2Vec& point);
// A glob (class 1049) of the beast's at the point with the velocity, spun
// at random and trailing its glow; false when no slot was free.
bool beast_spawn_glob(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint64_t beast);
// One spark (particle type 65), counted, a refusal counted as failed.
void beast_spawn_spark(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity);
// One chance in 26 of a drip (particle type 45) falling from the mouth.
void beast_drip(ServicesContext& ctx, uint64_t moby);

// The bookkeeping of the beast's death: its interaction flag, its destroyed
// id, its respawn group's request and the active set of its cuboid.
void beast_death_bookkeeping(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
