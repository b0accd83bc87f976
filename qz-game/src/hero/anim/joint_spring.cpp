// The step of one joint spring: toward its targets (angles through the
// console turn, at most `rate3` a step when that is set; offsets through the
// damped step), or at rest once its targets are cleared and it has settled.
// Every step clears the targets.
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"

namespace qz::game {

void joint_spring_step(JointSpring& s) {
    using formats::ps2_abs;
    const Ps2Float offset_rest = Ps2Float::from_host(0.003f);
    const Ps2Float angle_rest = Ps2Float::from_host(0.005f);
    bool rest = s.scale_request == ps2::kOne;
    for (size_t i = 0; i < 3 && rest; ++i)
        rest = s.angle_impulse[i].is_zero() && s.offset_impulse[i].is_zero() && ps2_abs(s.offset[i]) < offset_rest &&
               ps2_abs(s.angle[i]) < angle_rest;
    if (rest) {
        s.active = 0;
    } else {
        for (size_t i = 0; i < 3; ++i) {
            formats::ps2_turn_toward(hero_wrap_angle(s.angle_impulse[i]), s.stiffness, s.damping, s.rate3,
                                     s.angle[i], s.angle_speed[i], 2);
            s.angle[i] = formats::ps2_to_ieee(s.angle[i]);
            s.angle_speed[i] = formats::ps2_to_ieee(s.angle_speed[i]);
        }
        for (size_t i = 0; i < 3; ++i) {
            Ps2Float v = s.offset_speed[i];
            formats::ps2_damped_step(s.offset_impulse[i] - s.offset[i], s.stiffness, s.damping, ps2::kZero, v);
            s.offset[i] = s.offset[i] + v;
            s.offset_speed[i] = v;
        }
        s.active = 1;
        s.scale = s.scale_request;
    }
    s.angle_impulse = {};
    s.offset_impulse = {};
    s.scale_request = ps2::kOne;
}

}  // namespace qz::game
