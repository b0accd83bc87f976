// A carrying platform's transform as the tick view gives it, and the three
// transforms between the world and its local frame (native: double-precision
// trigonometry, single-precision results).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

class TickView;

struct MoverRecord {
    HeroVec3 frame_translation{};  // the mover's motion during this tick
    HeroVec3 frame_rotation{};
    uint8_t flags = 0;  // bit 1: the carry stays while airborne; bit 2: anchors taken before the motion
    HeroVec3 origin{};
    std::array<HeroVec3, 3> axes{};  // rows: the mover's local axes in world coordinates
    uint32_t step_count = 0;
    friend bool operator==(const MoverRecord&, const MoverRecord&) = default;
};

// The tick view's mover lookup: the trigger record of the handle's row.
std::optional<MoverRecord> tick_mover_lookup(const TickView& view, uint64_t handle);
// The tick view's mover step value.
uint8_t tick_mover_step(const TickView& view);

struct MoverPose {
    HeroVec3 point{};
    HeroVec3 angles{};
};

MoverPose mover_world_to_local(const MoverRecord& mover, const HeroVec3& point, const HeroVec3& angles);
// Rewrites `local` when the mover's motion is added through it (flag bit 2).
MoverPose mover_local_to_world(const MoverRecord& mover, uint8_t step, MoverPose& local);
MoverPose mover_rigid_move(const MoverRecord& mover, const HeroVec3& point, const HeroVec3& angles);

}  // namespace qz::game
