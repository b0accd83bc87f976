// The Vazor-e-Vid (item 21), the morph beam: while the fire button is held
// it casts its beam from the muzzle, aims it at an enemy near the aim, drains
// that enemy's resistance a little each tick and hands it to the chicken's
// morph once none is left. A point light follows the muzzle while it burns
// and fades for 20 ticks afterwards. Host single precision.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero_state/morph_beam.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kMorphRayItem = 21;

// A moby the beam may aim at: its place, its aim point (raised by its aim
// height) and its radius byte (eighths).
struct MorphCandidate {
    uint64_t index = 0;
    MorphVec position{};
    MorphVec aim_point{};
    uint8_t has_radius = 1;
    uint8_t radius = 0;
    friend bool operator==(const MorphCandidate&, const MorphCandidate&) = default;
};

// What the beam step is told it aims at.
struct BeamTarget {
    uint64_t present = 0;
    uint64_t index = 0;
    MorphVec position{};
    float height = 0;
    friend bool operator==(const BeamTarget&, const BeamTarget&) = default;
};

// The answer of the line test between two points.
struct MorphLine {
    uint64_t kind = 2;  // 0 blocked, 1 a moby (index), 2 clear
    uint64_t index = 0;
};
using MorphLineTest = std::function<MorphLine(const MorphVec& from, const MorphVec& to)>;

// The beam's neighbours: the chain's restart from the muzzle (the built
// one unless a test replaces it), the beam's own step (its geometry, pulses
// and effect requests) and the chicken's morph of a moby, with what it
// returned.
class MorphRayNeighbours {
public:
    virtual ~MorphRayNeighbours() = default;
    virtual void chain_restart(MorphBeam& beam, const MorphVec& origin, const MorphVec& row1) {
        morph_beam_chain_restart(beam, origin, row1);
    }
    virtual void beam_step(MorphBeam& beam, const MorphVec& origin, const MorphVec& row1, float yaw, float pitch,
                           const BeamTarget& target, float length, const MorphVec& gravity, uint32_t& seed,
                           std::vector<EffectRequest>& sprites) = 0;
    virtual std::optional<uint64_t> morph(ServicesContext& ctx, uint64_t moby, int32_t frame) = 0;
};

// The beam without a step of its own (what the step does to the chain and
// which effects it asks for is not said): the beam is left as it is, and a
// morph returns nothing (the game's morph is MorphRayChickens).
class NoMorphBeamStep final : public MorphRayNeighbours {
public:
    void beam_step(MorphBeam&, const MorphVec&, const MorphVec&, float, float, const BeamTarget&, float,
                   const MorphVec&, uint32_t&, std::vector<EffectRequest>&) override {}
    std::optional<uint64_t> morph(ServicesContext&, uint64_t, int32_t) override { return std::nullopt; }
};

// The mobys of `targets`, in order, that are live, not of class 1422 or
// 1106, carry a target header, are targetable and whose class is of
// category 5.
std::vector<MorphCandidate> morph_collect_targets(const MobyArray& mobys, std::span<const uint64_t> targets,
                                                  GameServices& game);

// The auto-aim from origin O: a candidate close by in front of the hero's
// moby (at H, facing K) is taken at once; otherwise the nearest in the
// 10-degree cone about the aim (lowered by half the ground pitch) whose line
// is clear. The angles turn toward what is taken. Nothing is found when the
// line from the hero's moby up to the muzzle is not clear.
std::pair<bool, uint64_t> morph_pick_target(std::span<const MorphCandidate> candidates, const MorphVec& origin,
                                            float& yaw, float& pitch, const MorphVec& hero_position,
                                            const MorphVec& hero_moby, float hero_moby_yaw, float ground_pitch,
                                            const MorphLineTest& line);

// Puts the beam out when another item is held: the light is freed, the
// target and firing flags cleared, the beam ended and its hum stopped.
void morph_ray_stop(HeroRecord& hero, GameServices& game);

// The item's handler.
void morph_ray_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed, MorphRayNeighbours& neighbours);

}  // namespace qz::game
