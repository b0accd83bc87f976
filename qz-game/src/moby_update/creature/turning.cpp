/*
 * Moves a value toward a target by one tick, with a speed kept between calls, in three ways.
 * angular_approach pushes with a damped gain, seek accelerates and then brakes in time to stop,
 * and smooth_approach_ps2 takes a damped step in console floats and snaps when close. The moby_
 * and pvar_ functions wrap these: they load the value and speed from the heading or the private
 * variables, run the rule on local copies and write both back. One call is one tick, so calling
 * twice in a tick moves the value twice.
 */
#include "qz-game/src/moby_update/creature/turning.hpp"

#include <bit>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

float bits(uint32_t b) { return std::bit_cast<float>(b); }

using host::kPi;
const float kTwentiethPi = bits(0x3E20D97Cu);  // pi / 20
const float kHarderBrake = bits(0x3F8CCCCDu);  // 1.1
const float kSeekRate = bits(0x3B5A7410u);     // 0.0033333338
const float kSeekTop = bits(0x3F088889u);      // 0.53333336

using creature_host::abs_f;

float heading_of(const MobyRecord& m) { return m.rotation.z.to_host(); }
void set_heading(MobyRecord& m, float h) { m.rotation.z = Ps2Float::from_host(h); }

// The shared steps 3 to 6 of the two seeks after the error e is known.
struct SeekRule {
    // True for angles, where going from 3.0 to -3.0 is a step of about 0.28 across pi and not one
    // of -6; false for plain values.
    bool wrap;
    float w(float x) const { return wrap ? wrap_angle(x) : x; }
};

float seek(const SeekRule rule, float target, float accel, float brake, float top, float& position, float& speed) {
    const float e = rule.w(target - position);
    const float v = speed;
    // Already on the target or moving away from it: brake toward a standstill and move by the
    // speed that is left. With position 0, target 1, speed -0.3 and brake 0.1 the speed becomes
    // -0.2 and the position -0.2; acceleration has to wait until the speed no longer points away.
    if (e == 0.0f || e * v < 0.0f) {
        const float reversed = rule.w(v + limited_clamp(rule.w(0.0f - v), brake));
        speed = reversed;
        position = rule.w(position + reversed);
        return reversed;
    }
    // The distance needed to stop from v at a constant brake, v * v / (2 * brake): 0.8 for a speed
    // of 0.4 and a brake of 0.1. The brake is a divisor and must be above 0.
    const float s = ((v * v) / brake) * 0.5f;
    const float a = abs_f(e);
    float next;
    if (s > a) {
        // Too fast to stop in time. With s = 0.8 and a speed of 0.4, an error of 0.5 gives 0.9 >
        // 0.8 and the plain brake; an error of 0.3 gives 0.7 and the brake times 1.1.
        const float b = abs_f(v) + a > s ? brake : brake * kHarderBrake;
        // Both forms take the brake off the speed's magnitude and stop at zero without changing
        // its sign.
        if (rule.wrap) {
            if (b >= abs_f(0.0f - v))
                next = 0.0f;
            else
                next = v < 0.0f ? b + v : v - b;
        } else {
            next = v + limited_clamp(0.0f - v, b);
        }
    } else {
        // The highest speed from which the brake can still stop within the error: an error of 0.45
        // and a brake of 0.1 allow 0.3. The top speed caps it, and the speed moves toward it by at
        // most accel per call.
        const float r = host::sqrt_f32(abs_f((brake + brake) * e));
        const float w = top < r ? top : r;
        const float desired = e < 0.0f ? -w : w;
        next = rule.w(v + limited_clamp(rule.w(desired - v), accel));
    }
    speed = next;
    // The step would reach or pass the target, so the position is set to it exactly. The speed
    // keeps its value here; the next call finds an error of 0 and brakes what remains.
    if (abs_f(next) >= a) {
        position = target;
        return e;
    }
    position = rule.w(position + next);
    return next;
}

// Words pass through `flushed` on the way into the console arithmetic and through `stored` on the
// way back to the private variables.
Ps2Float flushed(Ps2Float v) { return formats::ps2_flush_zero(v); }
Ps2Float stored(Ps2Float v) { return formats::ps2_to_ieee(v); }

}  // namespace

float creature_pi() { return kPi; }

// A single correction is enough for the difference of two angles that are themselves in range, but
// not for any input: 4.0 becomes about -2.28, while 10.0 becomes about 3.72 and is still above pi.
float wrap_angle(float x) {
    if (x >= kPi || x != x) return (x + -kPi) + -kPi;
    if (x < -kPi) return (x + kPi) + kPi;
    return x;
}

float limited_clamp(float x, float limit) {
    if (x < -limit) return -limit;
    if (x > limit) return limit;
    return x;
}

float angular_approach(float current, float target, float gain, float damping, float limit, float& speed) {
    const float e = wrap_angle(target - current);
    // The push grows with the error up to pi / 20 (9 degrees) and is constant beyond: an error of
    // 4.5 degrees gives k = 0.5, one of 90 degrees gives 1.
    float k = e / kTwentiethPi;
    if (k < -1.0f) k = -1.0f;
    if (k > 1.0f) k = 1.0f;
    float v = (gain * k - damping * speed) + speed;
    speed = v;
    // A limit of 0 means no speed limit, not a standstill.
    if (limit != 0.0f) {
        if (v > limit)
            v = limit;
        else if (-limit > v)
            v = -limit;
    }
    speed = v;
    // Capping the speed at the size of the error keeps the step from passing the target, and the
    // capped speed is what gets stored. On the target the error is 0, so the speed ends as 0 too.
    const float a = abs_f(e);
    if (v > a)
        v = a;
    else if (-a > v)
        v = -a;
    speed = v;
    return wrap_angle(current + v);
}

float moby_turn_damped(ServicesContext& ctx, uint64_t moby, float target, float gain, float damping, float limit,
                       uint64_t speed_offset) {
    float speed = pvar_read_word(ctx.table, moby, speed_offset).to_host();
    const float heading = angular_approach(heading_of(ctx.table[moby]), target, gain, damping, limit, speed);
    set_heading(ctx.table[moby], heading);
    pvar_write_f32(ctx.table, moby, speed_offset, Ps2Float::from_host(speed));
    return heading;
}

float angle_seek_accel(float target, float acceleration, float braking, float top_speed, float& angle, float& speed) {
    return seek(SeekRule{true}, target, acceleration, braking, top_speed, angle, speed);
}

float seek_with_braking(float target, float acceleration, float braking, float top_speed, float& value, float& speed) {
    return seek(SeekRule{false}, target, acceleration, braking, top_speed, value, speed);
}

// When the seek snaps, the result is the remaining error while the private word receives the
// speed, so the two can differ.
float moby_seek_angle(ServicesContext& ctx, uint64_t moby, float target, float acceleration, float braking,
                      float top_speed, uint64_t speed_offset) {
    float angle = heading_of(ctx.table[moby]);
    float speed = pvar_read_word(ctx.table, moby, speed_offset).to_host();
    const float r = angle_seek_accel(target, acceleration, braking, top_speed, angle, speed);
    set_heading(ctx.table[moby], angle);
    pvar_write_f32(ctx.table, moby, speed_offset, Ps2Float::from_host(speed));
    return r;
}

// Accelerates and brakes at the same rate: from rest it takes about 160 calls to reach the top
// speed, and stopping from there takes a distance of about 42.7. Nothing wraps, so it does not
// suit angles.
float pvar_seek_value(ServicesContext& ctx, uint64_t moby, float target, uint64_t value_offset, uint64_t speed_offset) {
    float value = pvar_read_word(ctx.table, moby, value_offset).to_host();
    float speed = pvar_read_word(ctx.table, moby, speed_offset).to_host();
    const float r = seek_with_braking(target, kSeekRate, kSeekRate, kSeekTop, value, speed);
    pvar_write_f32(ctx.table, moby, value_offset, Ps2Float::from_host(value));
    pvar_write_f32(ctx.table, moby, speed_offset, Ps2Float::from_host(speed));
    return r;
}

Ps2Float smooth_approach_ps2(Ps2Float target, Ps2Float gain, Ps2Float damping, Ps2Float limit, Ps2Float& value,
                             Ps2Float& speed) {
    const Ps2Float diff = formats::ps2_sub(target, value);
    formats::ps2_damped_step(diff, gain, damping, limit, speed);
    const Ps2Float moved = formats::ps2_add(value, speed);
    const Ps2Float rem = formats::ps2_sub(target, moved);
    value = moved;
    const Ps2Float h = formats::ps2_mul(limit, formats::ps2::kHundredth);
    // An exponent of 0 counts as zero here whatever the mantissa holds, so two such values are not
    // compared. With a limit of 0 there is therefore no snap.
    if (rem.exponent() == 0 && h.exponent() == 0) return rem;
    // A limit of 0.5 gives a threshold of 0.005: with 0.004 left the value jumps to the target and
    // the speed is cleared, so no creep remains.
    if (formats::ps2_order_value(h) > formats::ps2_order_value(formats::ps2_abs(rem))) {
        value = target;
        speed = formats::ps2::kZero;
        return formats::ps2::kZero;
    }
    return rem;
}

namespace {

// Checks both offsets before the step runs, so neither word is written until both have been
// tested. The step works on copies; the value goes back first and the speed second, and the result
// is returned without passing through `stored`.
template <class Step>
Ps2Float pvar_console_step(ServicesContext& ctx, uint64_t moby, uint64_t value_offset, uint64_t speed_offset,
                           Step step) {
    creature_host::pvar_check(ctx.table, moby, value_offset, 4);
    creature_host::pvar_check(ctx.table, moby, speed_offset, 4);
    Ps2Float value = flushed(pvar_read_word(ctx.table, moby, value_offset));
    Ps2Float speed = flushed(pvar_read_word(ctx.table, moby, speed_offset));
    const Ps2Float r = step(value, speed);
    pvar_write_f32(ctx.table, moby, value_offset, stored(value));
    pvar_write_f32(ctx.table, moby, speed_offset, stored(speed));
    return r;
}

}  // namespace

Ps2Float pvar_smooth_approach(ServicesContext& ctx, uint64_t moby, Ps2Float target, Ps2Float gain, Ps2Float damping,
                              Ps2Float limit, uint64_t value_offset, uint64_t speed_offset) {
    return pvar_console_step(ctx, moby, value_offset, speed_offset, [&](Ps2Float& value, Ps2Float& speed) {
        return smooth_approach_ps2(flushed(target), flushed(gain), flushed(damping), flushed(limit), value, speed);
    });
}

Ps2Float pvar_turn_toward(ServicesContext& ctx, uint64_t moby, Ps2Float target, Ps2Float gain, Ps2Float damping,
                          Ps2Float limit, uint64_t angle_offset, uint64_t speed_offset) {
    return pvar_console_step(ctx, moby, angle_offset, speed_offset, [&](Ps2Float& angle, Ps2Float& speed) {
        return formats::ps2_turn_toward(flushed(target), flushed(gain), flushed(damping), flushed(limit), angle, speed,
                                        0);
    });
}

}  // namespace qz::game
