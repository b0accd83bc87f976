// The amoeboid (update kind 15): a blob of class 572 (scale 1.0), 865 (0.7)
// or 866 (0.49) that lives in a region of the level, hunts the hero or a
// nearer class-623 attractor of its group and lunges at it. A hit bursts it:
// a large or middle one throws out two of the next smaller size, taken from
// the hidden members (state 12) of its own group. Amoeboids tied to a ripple
// patch die when they sink below its surface.
//
// Console floats for the colour phase's draw and the colour blend; the rest
// is plain single precision with the host maths.
//
// States: 0 first run, 1 idle, 2 wandering home, 3 and 7 getting up,
// 4 chasing, 5 going home, 6 striking, 8 thrown by a split, 9 landing,
// 12 hidden in the pool, 13 hidden until the hero enters its appearance
// cuboid, 14 dropping in through the rig, 15 searching the region's edge,
// 16 waiting at the edge (10 and 11 have no handler).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/amoeboid_moves.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kAmoeboidLargeClass = 572;
inline constexpr uint16_t kAmoeboidMiddleClass = 865;
inline constexpr uint16_t kAmoeboidSmallClass = 866;
inline constexpr uint16_t kAmoeboidAttractorClass = 623;
// A shorter private block: the update does nothing.
inline constexpr uint64_t kAmoeboidBlock = 624;

// The private words (byte offsets).
namespace amoeboid_field {
inline constexpr uint64_t kHealth = 32, kScaleCopy = 48, kAlertRequest = 56, kWalkResult = 64;
inline constexpr uint64_t kLaunch = 96, kDropIn = 296, kMotion = 368, kWalkSpeed = 404;
inline constexpr uint64_t kTargetRecord = 448, kTargetIndex = 512, kTargetKind = 516, kHome = 528;
inline constexpr uint64_t kTurnSpeed = 544, kBaseRange = 548, kRange = 552, kAlertCountdown = 556;
inline constexpr uint64_t kRippleTied = 560, kSidestep = 564, kSpeedBase = 572;
inline constexpr uint64_t kAttractorGroup = 584, kTargetRegion = 588, kScale = 592, kColourPhase = 596;
inline constexpr uint64_t kRipplePatch = 600, kAppearCuboid = 604, kLeader = 608, kHeadScale = 624;
}  // namespace amoeboid_field

// What the region's edge gives a searching amoeboid: a flag and the point
// on the edge.
struct AmoeboidEdge {
    bool flag = false;
    RegionPoint point{};
};

// The push of a point out towards the goal onto the region's outline.
class AmoeboidEdgeQuery {
public:
    virtual ~AmoeboidEdgeQuery() = default;
    virtual AmoeboidEdge push(ServicesContext& ctx, uint64_t region, const RegionPoint& point,
                              const RegionPoint& goal) = 0;
};

// The region read as a closed outline: whether the way from the point to
// the goal crosses one of its walls, and the first crossing.
class AmoeboidRegionEdge final : public AmoeboidEdgeQuery {
public:
    AmoeboidEdge push(ServicesContext& ctx, uint64_t region, const RegionPoint& point,
                      const RegionPoint& goal) override;
};

// The class update with the given edge query (amoeboid_update uses the
// region's outline).
void amoeboid_update_with(ServicesContext& ctx, uint64_t moby, AmoeboidEdgeQuery& edge);

// The first run (state 0): home, scale by class, colour phase (one draw),
// health, range, the walk block and the hidden or playing start.
void amoeboid_init(MobyArray& table, uint32_t& seed, uint64_t moby);

// A hidden amoeboid lifted into play.
void amoeboid_appear(ServicesContext& ctx, uint64_t moby);

// The debris burst at the amoeboid along the velocity.
void amoeboid_burst(ServicesContext& ctx, uint64_t moby, const std::array<float, 3>& velocity);

// The moby that the target word names: its index, none when it names none.
std::optional<uint64_t> amoeboid_target_index(const MobyArray& table, uint64_t moby);
// Its position, zero when the word names none.
Ps2Vec amoeboid_target_position(const MobyArray& table, uint64_t moby);

// The step of the given length from `from` towards `to` kept inside the
// amoeboid's region.
AmoeboidMove amoeboid_region_move(const ServicesContext& ctx, uint64_t moby, float step, const RegionPoint& from,
                                  const RegionPoint& to);

// One walking step along the heading with the factor; its result is kept.
void amoeboid_walk(ServicesContext& ctx, uint64_t moby, float factor);

// The sparks of a moving amoeboid, sized by its scale.
void amoeboid_sparks(ServicesContext& ctx, uint64_t moby);

// The walk result cleared and a new sidestep angle within +-20 degrees (one draw).
void amoeboid_reset_walk(MobyArray& table, uint32_t& seed, uint64_t moby);

// The surface height of ripple patch n: the ripple records while the water
// marker word is all ones (also without ripple data), else the water bodies;
// none when n is past the list in use.
std::optional<float> amoeboid_patch_height(const GameState& game, int64_t n);

}  // namespace qz::game
