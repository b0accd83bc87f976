// After each tick the instance refresh hands each animated moby's animation
// state, joint manipulators and blend snapshot to its animation instance,
// which the palette evaluation then poses.
#pragma once

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"

namespace qz::engine::gameplay {

struct Play;

// A game manipulator as the pose evaluation reads it: the words of its
// 48-byte record as they stand (the weight word is the float the game wrote
// there, the flag byte the mode).
formats::JointManipulator pose_manipulator(const game::JointManipulator& m);
JointManipulatorRecord pose_manipulator_record(const game::JointManipulator& m);

// After a tick: the states of the animated mobys of the refresh's list, in
// moby order, each with its row's manipulators and, while it plays from one,
// its blend snapshot.
void store_refreshed_poses(const Play& play, MobyAnim& anim);

}  // namespace qz::engine::gameplay
