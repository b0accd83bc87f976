// The hero's posture toward the world, run by the pose step once a frame:
// the feet bent to the ground under them (and the dust puffs at the feet),
// the head and neck turned toward a point of interest in sight, and the
// upper body leaning with the slope. They write target angles and rates
// into the hero's joint springs and effect requests; the spring step and
// the animation apply them.
//
// Ordinary single precision (atan2, fmod, square root); the hero's position
// and yaw are read with the exponent 255 as the largest finite value.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/level/collision.hpp"
#include "qz-game/src/hero/anim/pose_neighbours.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct MobyCollisionContext;

// A point of interest the hero may look at: an id, a position, a range in
// whole units, a priority and a height offset in eighths of a unit.
struct HeroLookCandidate {
    int32_t id = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint8_t range = 0;
    uint8_t priority = 0;
    uint8_t height_offset = 0;
    friend bool operator==(const HeroLookCandidate&, const HeroLookCandidate&) = default;
};

// What the look-at routine reaches: the level collision and the moby part of
// the line-of-sight query (no level: nothing blocks the line), and the
// candidates.
struct HeroLookServices {
    const formats::LevelCollision* level = nullptr;
    const MobyCollisionContext* mobys = nullptr;
    std::span<const HeroLookCandidate> candidates;
};

// The feet: leg and foot targets from the side ground probes, and the dust
// puffs (kind 15) at joints 22 and 23 while the landing dust runs.
void hero_foot_ground_update(HeroRecord& hero, HeroAnimServices* anim, uint32_t& seed);
// The head and neck toward the chosen candidate; `sequence` is the hero's
// current animation sequence, `frame` the frame counter (a new choice every
// 7th frame).
void hero_look_at_update(HeroRecord& hero, const HeroLookServices& services, uint8_t sequence, int32_t frame);
// The upper body's lean with the slope the hero stands on.
void hero_lean_update(HeroRecord& hero);

// The tick's look candidates from its target records: the header word as the
// id, byte 56 the range, byte 57 the priority, byte 58 the height offset.
std::vector<HeroLookCandidate> hero_look_candidates(const HeroTickContext& ctx);

// The three routines at the pose step's points, with the tick's collision,
// candidates, animation and seed.
class HeroPostureRoutines final : public HeroPoseNeighbours {
public:
    void hero_foot_ground_update(HeroRecord& hero, const HeroFrameArgs& args) override;
    void hero_look_at_update(HeroRecord& hero, const HeroFrameArgs& args, uint8_t sequence, int32_t step) override;
    void hero_lean_update(HeroRecord& hero, const HeroFrameArgs& args) override;
};

}  // namespace qz::game
