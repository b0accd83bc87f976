// The swamp creature of the swamp level: one moby of class 1059 in a stretch
// of swamp water bounded by a roaming region, a hunting region and a home
// cuboid, with a 400-byte private block. It reads the water depth under it
// every tick and swims, wades or crawls by the depth. This module holds its
// first tick, its tick frame and the small steps its states share; plain
// single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/creature/region/targets.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kSwampCreatureClass = 1059;
inline constexpr uint64_t kSwampCreatureBlock = 400;

// Private offsets of the creature's block.
namespace swamp_pv {
inline constexpr uint64_t kHealth = 32, kVelocity = 208, kStart = 224, kHome = 240, kRoam = 272, kHomeCuboid = 276;
inline constexpr uint64_t kLunge = 256, kSurface = 280, kTurnSpeed = 288, kTiltSpeed = 292, kGround = 304, kCountdown = 308;
inline constexpr uint64_t kWantedHeight = 312, kWantedHeading = 316, kSweep = 320, kHunt = 324, kSwallow = 332;
inline constexpr uint64_t kAfterHit = 38, kFlash = 96, kFlashValue = 103, kMotion = 112, kHeadManip = 336;
}  // namespace swamp_pv

// The states the tick frame names.
namespace swamp_state {
inline constexpr uint8_t kStart = 0, kDeepRest = 1, kDeepWander = 2, kClosingIn = 4, kSwallowing = 5,
                         kSwallowed = 6, kMiddlingRest = 7, kMiddlingWander = 8, kMiddlingClose = 9, kBiting = 10,
                         kAfterBite = 11, kKnockedBack = 12, kStunned = 13, kDying = 14, kShallowRest = 15,
                         kEnteringShallows = 16, kLeavingShallows = 17;
}

// What the tick frame hands the state's work: the target T (the hero near
// enough, or none, while hunting from the first region), the hunting test
// X, whether the countdown has run out this tick, and the sequence and
// state a change of depth class asks for (255: none).
struct SwampSense {
    TargetPick target;
    bool hunting = false;
    bool hero_target = false;
    bool expired = false;
    uint8_t pending_sequence = 255, pending_state = 255;
};

// The work of the creature's states, run once a tick after the frame.
class SwampStates {
public:
    virtual ~SwampStates() = default;
    virtual void run(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) = 0;
};

// The states of deep water (resting, wandering, closing in, swallowing and
// holding the swallowed hero), of middling water (resting, wandering,
// closing in, biting and after a bite), the hit reactions, the dying and the
// shallows.
class SwampStatesOwn final : public SwampStates {
public:
    void run(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) override;
};

// The update routine of "U267 1059", with the states of SwampStatesOwn.
void zezadu_swamp_update(ServicesContext& ctx, uint64_t moby);
// The same tick with the given states: the block made 400 bytes long, the
// head scaled while big heads are on, then the first tick, or the frame's
// steps around the state's work.
void zezadu_swamp_tick(ServicesContext& ctx, uint64_t moby, SwampStates& states);

// The hit of the tick (none in deep water): health, knock-back, stun or
// death, the flash, the damage slot cleared.
void swamp_take_hit(ServicesContext& ctx, uint64_t moby);
// The splash and ripple where the head meets the water: the ripple over the
// water bodies on the creature's ripple tick, a splash puff now and then.
void swamp_splash(ServicesContext& ctx, uint64_t moby);
// A swallowed hero pinned to the creature.
void swamp_pin_hero(ServicesContext& ctx, uint64_t moby);
// The pending change of a depth change: its sequence (blend 6) and state.
void swamp_pending_change(ServicesContext& ctx, uint64_t moby, const SwampSense& sense);
// The fall of the shallows: the velocity slowed to 0.95, gravity, the move
// against the level, the velocity as the move left it.
void swamp_shallow_fall(ServicesContext& ctx, uint64_t moby);
// The fall of middling water: gravity, the move against the level, the
// velocity kept (halved when the move was corrected).
void swamp_vertical_fall(ServicesContext& ctx, uint64_t moby);

// The swim of deep water: gravity while above the water line, the vertical
// speed sought toward the wanted height, the move against the level, the
// velocity kept (halved when the move was corrected).
void swamp_swim_step(ServicesContext& ctx, uint64_t moby, float accel, float brake, float max_speed);
// Whether another alive member of the creature's group is closing in or
// swallowing, or holds the hero.
bool swamp_mate_attacking(const ServicesContext& ctx, uint64_t moby);
// Whether the hero is within reach of the creature's mouth (joint 0).
bool swamp_hero_at_mouth(ServicesContext& ctx, uint64_t moby);

// The depth classes (kept in the unit byte).
namespace swamp_depth {
inline constexpr uint8_t kDeep = 0, kMiddling = 1, kShallow = 2;
}

// The depth under the creature: the ground below it (kept), the surface
// moby's height, the wanted height half way between (kept); the class.
uint8_t swamp_depth_class(ServicesContext& ctx, uint64_t moby);
// The velocity's horizontal speed raised while the heading lies within
// `align` of the wanted heading, lowered past `slow_angle`, clamped, and
// turned along the heading; whether it lay within `align`.
bool swamp_set_move_vector(ServicesContext& ctx, uint64_t moby, float wanted, float align, float accel,
                           float slow_angle, float decel, float max_speed, float min_speed);
// Whether the point 5.2 ahead along the angle is inside the roaming region
// and clear of the level and of other mobys on the way and around it.
bool swamp_probe_direction(ServicesContext& ctx, uint64_t moby, float angle);
// The wanted heading: while the countdown runs, the current heading when it
// is free, else the first free one of the sweep; otherwise, or with none
// free, toward the home point.
void swamp_choose_heading(ServicesContext& ctx, uint64_t moby);
// The pitch turned toward the target with the damped rule, always limited.
void swamp_tilt_toward(ServicesContext& ctx, uint64_t moby, float target, float rate, float damping, float limit);
// Once the countdown has run out: the wander sequence, a new countdown of
// 300..499 ticks, a random wanted heading and state 2.
void swamp_start_wander(ServicesContext& ctx, uint64_t moby, bool expired);
// The velocity slowed to nine tenths in all four lanes.
void swamp_brake(ServicesContext& ctx, uint64_t moby);
// The knock-back of a hit along the vector into the motion record at 112:
// the strong set for a knocking hit, the weak one for the killing hit; a
// vector marked in its fourth lane scales the launch by its length and
// height. The jump then starts away along it (sequence 6 or 12).
void swamp_knockback_setup(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& hit, bool strong);
// The resting state of the depth class, with its sequence.
void swamp_settle_state(ServicesContext& ctx, uint64_t moby);
// Whether the creature stands inside its home cuboid.
bool swamp_in_home_cuboid(const ServicesContext& ctx, uint64_t moby);
// Each vertex's fourth lane of region n: the length of its edge to the next
// (the last to the first); an index outside the table changes nothing.
void swamp_region_edge_lengths(GameState& game, int32_t n);
// The first tick: the links tested, the regions measured, the depth class,
// home and start points, the resting state, the countdown and the sweep
// direction drawn; removed when a link is missing or it stands outside the
// box 2..1021.
void swamp_setup(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
