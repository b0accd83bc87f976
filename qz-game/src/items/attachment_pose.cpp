/*
 * Converts a joint spring into a manipulator for one joint, doing the quaternion maths in host
 * floats between conversions from and back to the PS2 format.
 */
#include "qz-game/src/items/attachment_pose.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"

namespace qz::game {

JointManipulator hero_attachment_pose(const JointSpring& spring, uint8_t joint) {
    const std::array<float, 4> q = manip_rotation(formats::ps2_to_ieee(spring.angle[0]).to_host(),
                                                  formats::ps2_to_ieee(spring.angle[1]).to_host(),
                                                  formats::ps2_to_ieee(spring.angle[2]).to_host());
    JointManipulator r;
    for (size_t i = 0; i < 4; ++i) r.rotation[i] = formats::ps2_flush_zero(Ps2Float::from_host(q[i]));
    r.mode = 0;
    // The spring has a single scale, repeated on all three axes so the joint grows evenly.
    r.scale = {spring.scale, spring.scale, spring.scale};
    r.reserved = 0;  // the blend weight
    r.offset = spring.offset;
    r.joint = joint;
    return r;
}

}  // namespace qz::game
