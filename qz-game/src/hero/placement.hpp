// Putting the hero somewhere and into a body: the placement with its motion
// reset, the switch into a body (or back), the pending switch after a death
// reload, the collision shape that follows body and state, and the copy of
// the hero record onto the hero's moby with its joint manipulators.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/items.hpp"

namespace qz::game {

struct MobyArray;
struct MobyRecord;

// One pose of the blink: the scale, the model joint and the offset.
struct FixedJointPose {
    std::array<float, 3> scale{};
    uint32_t joint = 0;
    std::array<float, 3> offset{};
};
extern const std::array<FixedJointPose, 7> FIXED_JOINT_POSES;
extern const std::array<float, 12> FIXED_POSE_WEIGHTS;

// The hero's position, each component saturated.
std::array<Ps2Float, 3> hero_position(const HeroRecord& hero);

// Places the hero and resets his motion; state 0xFFFFFFFF keeps the state.
// The ground probe runs last; a camera reset asks the tick for camera command 6.
void hero_set_transform(HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& position, const Ps2Vec& rotation,
                        uint32_t state, bool camera_reset);

// Enters a body (1 Zinko, 2 Giant Zinko, 3 Zuvovuzaz) or returns to the hero
// (0) with the state; the answer of the state change.
bool hero_reset(HeroRecord& hero, const HeroFrameArgs& args, uint8_t body, uint32_t state,
                const BodySwitchRequest& request, const ItemCallback* item_step);

// After a death reload: the switch into body 1 (class 87) or 2 (class 419)
// onto the first moby of that class, found before the first free slot.
void body_switch_request_from_moby(HeroRecord& hero, const MobyArray& mobys, uint8_t body, uint32_t state);

// The capsule and radius targets of the body and state, and one relaxation step.
void hero_collision_shape_update(HeroRecord& hero);

// The transform onto the moby, the flags and hidden item, and the moby's
// joint manipulators from the active springs and fixed poses.
void hero_sync_moby(HeroRecord& hero, MobyRecord& moby);

// The manipulator of one active entry; none when its joint has no model joint.
std::optional<JointManipulator> joint_manipulator_for_entry(const HeroRecord& hero, const SpringActiveEntry& entry);

}  // namespace qz::game
