/*
 * Turns an angle by a damped, limited rate that the caller keeps between ticks, measuring the
 * difference again after the turn to decide whether it has arrived.
 */
#include "qz-game2/src/hero/physics/angle_turn.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

namespace {

// wrap(target - angle), sent the forced way round when it points the other
// way by more than a tenth of a degree.
float kep2_turn_difference(float target, float angle, Kep2TurnWay way) {
    constexpr float kSlack = 0.00174533f;
    float d = kep2_wrap_angle(target - angle);
    // A forced turn adds or takes a full circle: clockwise with d = 0.5 gives about -5.78. The
    // slack keeps a tiny overshoot from costing a whole extra turn.
    if (way == Kep2TurnWay::CounterClockwise && d < -kSlack) d = d + kKep2Pi + kKep2Pi;
    if (way == Kep2TurnWay::Clockwise && d > kSlack) d = d - kKep2Pi - kKep2Pi;
    return d;
}

}  // namespace

float angle_turn_step(float target, float gain, float damping, float max_rate, float& angle, float& rate,
                      Kep2TurnWay way) {
    const float diff = kep2_turn_difference(target, angle, way);
    const float span = std::fabs(diff);
    const float previous = std::clamp(rate, -span, span);
    float next = gain * diff - damping * previous + previous;
    if (max_rate > 0.0f) next = std::clamp(next, -max_rate, max_rate);
    next = std::clamp(next, -span, span);
    rate = next;
    angle = kep2_wrap_angle(angle + rate);
    const float remaining = kep2_turn_difference(target, angle, way);
    // With max_rate 0 the rate has no limit and this test never holds, so the angle is not
    // snapped.
    if (std::fabs(remaining) < max_rate * 0.01f) {
        angle = target;
        rate = 0.0f;
        return 0.0f;
    }
    return remaining;
}

}  // namespace qz::game2
