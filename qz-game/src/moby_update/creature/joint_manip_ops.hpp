// The small joint-manipulator operations of class code: a rotation about one
// axis, a stored quaternion, a scale switched on or off, and the refresh of
// the list entry after a change.
//
// `owner` is the moby whose manipulator list holds the entry (the one whose
// joint turns); `carrier` is the moby whose private variables hold the
// 128-byte block at `offset` (as a rule the same moby). Both are indexes
// into the moby array; one past it stops the program.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Rebuilds the owner's entry of the block's key from the block; nothing when
// the owner's key list does not hold the key.
void joint_manip_refresh(ServicesContext& ctx, uint64_t owner, uint64_t carrier, uint64_t offset);

// The rotation by minus `angle` about axis 0 (x), 1 (y) or 2 (z) into the
// block's quaternion, then the refresh. Axis 3 writes the axis component
// over w; an axis above 3 stops the program. Plain single precision.
void moby_set_joint_axis_rotation(ServicesContext& ctx, uint64_t owner, uint64_t carrier, uint64_t offset, float angle,
                                  uint32_t axis);

// The four words into the block's quaternion unchanged, then the refresh.
void joint_manip_store(ServicesContext& ctx, uint64_t owner, uint64_t carrier, uint64_t offset,
                       const std::array<uint32_t, 4>& quaternion);

// On: installs the manipulator of `joint_id` unless it is installed, writes
// the scale into all three scale words and refreshes. Off: removes it when
// it is installed, else nothing.
void joint_manip_set_scale(ServicesContext& ctx, bool on, float scale, uint64_t owner, uint8_t joint_id,
                           uint64_t carrier, uint64_t offset);

}  // namespace qz::game
