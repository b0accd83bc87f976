// The Vivavezev's pieces that stand on their own: the angle wrap of its
// states and one step of the swing's rope spring (native single precision).
#pragma once

namespace qz::game {

// The angle brought into [-pi, pi) by adding or subtracting 2 pi; an angle
// so large that a step no longer changes it is reduced by the remainder
// rule of the ledge code instead.
float vivavezev_wrap(float a);

struct RopeSpring {
    float length = 0;  // the rope's new length
    float speed = 0;   // its new rate of change
};
// The rope's length w one step toward its rest length: the spring's speed
// stepped by stiffness and damping, clamped to the largest change (when it
// is positive) and to the distance still to go; within a hundredth of the
// largest change it rests at the rest length.
RopeSpring rope_spring_step(float rest, float w, float speed, float stiffness, float damping, float max_rate);

}  // namespace qz::game
