// The motion helpers, the air control and the ground snap against plainly
// written models of their rules on random inputs, bit for bit, and their
// edge cases.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/integrate.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/console_model.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::Ps2Float;
using formats::test::f;

using console_model::add;
using console_model::div;
using console_model::lt;
using console_model::mul;
using console_model::neg;
using console_model::sub;
// Built from the console operations, not the host's, because the models are compared exactly and a
// host square root could round the last bit differently.
Ps2Float len2(Ps2Float x, Ps2Float y) { return formats::ps2_sqrt(add(mul(x, x), mul(y, y))); }
Ps2Float sin_of(Ps2Float a) { return formats::ps2_sincos(a).sin; }
Ps2Float cos_of(Ps2Float a) { return formats::ps2_sincos(a).cos; }

// Random console floats: ordinary magnitudes mostly, and now and then a zero,
// a zero exponent with a fraction, or the exponent 255.
struct Floats {
    // The seed is fixed and each test makes its own Floats, so a failing round number can be run
    // again with the same values.
    std::mt19937 rng{77};
    Ps2Float operator()(float scale = 1.0f) {
        // Kinds 0 to 2 ignore the scale, so about three draws in twenty put a zero, a tiny
        // fraction or a huge value even into a field meant to stay small, such as a rate.
        const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
        if (kind == 0) return Ps2Float{};
        if (kind == 1) return Ps2Float::from_bits(0x00000F00u);
        if (kind == 2) return Ps2Float::from_bits(0x7F812345u);
        const float v = std::uniform_real_distribution<float>(-scale, scale)(rng);
        return f(v);
    }
};

// ---- Models ---------------------------------------------------------------------

Ps2Float model_wrap(Ps2Float a) {
    // Pi is applied in two separate steps because one step of two pi could round differently. At
    // most one turn is removed, so an angle of five pi comes out near three pi, not near pi.
    const Ps2Float pi = Ps2Float::from_bits(0x40490FDBu);
    if (lt(Ps2Float::from_bits(0x40490FDAu), a)) return sub(sub(a, pi), pi);
    if ((a.bits & 0x80000000u) != 0 && (a.bits & 0x7FFFFFFCu) > 0x40490FDBu) return add(add(a, pi), pi);
    return a;
}

// Turns the stick into a heading, a direction and a speed. The heading comes from the angle plus
// the camera's yaw, the direction from the camera's rows, so the two are worked out separately
// from the same stick.
void model_stick_heading(HeroRecord& h, const HeroTickContext& ctx, Ps2Float max_speed) {
    Ps2Float x = h.stick[0], y = h.stick[1];
    const Ps2Float l = len2(x, y);
    // Lengths up to 1 pass unchanged, so a gentle push keeps its share of the speed; a longer one,
    // as a diagonal can be, is scaled back to length 1.
    if (lt(f(1.0f), l)) {
        const Ps2Float r = div(f(1.0f), l);
        x = mul(x, r);
        y = mul(y, r);
    }
    // A component with a zero exponent counts as zero even if it has fraction bits. The stick is
    // at rest when both components are like that.
    if (x.exponent() != 0 || y.exponent() != 0) {
        h.target_heading = model_wrap(add(ps2_atan2(neg(y), neg(x)), Ps2Float::from_bits(ctx.camera_z_bits)));
        // The mirror flips the sideways part of the direction alone; the heading above is the same
        // either way.
        const Ps2Float k = ctx.mirror ? x : neg(x);
        const Ps2Float a = neg(y);
        Ps2Vec d;
        // This is a full product with four rows, the last being (0, 0, 0, 1). The third and fourth
        // rows have weight zero but stay in the sum, so the additions run in a fixed order over
        // all four lanes.
        for (int i = 0; i < 4; ++i) {
            const Ps2Float last = i == 3 ? f(1.0f) : Ps2Float{};
            d[i] = add(add(add(mul(ctx.camera_rows[0][i], a), mul(ctx.camera_rows[1][i], k)),
                           mul(ctx.camera_rows[2][i], Ps2Float{})),
                       mul(last, Ps2Float{}));
        }
        h.input_direction = d;
        // The length is taken after the scaling above. A stick at (0, -0.5) asks for half of
        // max_speed, and one at (0, -1.4) for max_speed itself, give or take rounding.
        h.target_speed = mul(max_speed, len2(x, y));
    } else {
        h.target_speed = Ps2Float{};
        h.target_heading = h.rotation.z;
        Ps2Vec d;
        for (int i = 0; i < 4; ++i) {
            const Ps2Float last = i == 3 ? f(1.0f) : Ps2Float{};
            d[i] = add(add(add(mul(h.base_frame[0][i], f(1.0f)), mul(h.base_frame[1][i], Ps2Float{})),
                           mul(h.base_frame[2][i], Ps2Float{})),
                       mul(last, Ps2Float{}));
        }
        h.input_direction = d;
    }
}

// Moves ground_speed toward target_speed by at most one rate and returns the gap that is left.
// From 0.05 toward 0.1 with an up rate of 0.01, the speed becomes 0.06 and 0.04 is returned.
Ps2Float model_speed_step(HeroRecord& h, Ps2Float up, Ps2Float down) {
    Ps2Float d = sub(h.target_speed, h.ground_speed);
    const Ps2Float r = lt(h.ground_speed, h.target_speed) ? up : down;
    // The order of the two limits matters because the random rates can be negative. With a rate of
    // -0.01 and a gap of 0.05, the first gives -0.01 and the second turns it into 0.01; swapped,
    // the result would be -0.01.
    if (lt(r, d)) d = r;
    if (lt(d, neg(r))) d = neg(r);
    h.ground_speed = add(h.ground_speed, d);
    return sub(h.target_speed, h.ground_speed);
}

void model_velocity(HeroRecord& h, Ps2Float heading) {
    // The comparison is strict, so pi itself is still a heading, while a larger number such as
    // 99999 means "use the yaw". There is no matching check below -pi.
    if (lt(f(3.14159274f), heading)) heading = h.rotation.z;
    const Ps2Float p = h.ground_pitch, v = h.ground_speed;
    // The grouping is part of the rule: speed times the heading's sine or cosine first, then the
    // cosine of the pitch. Another grouping can differ in the last bit. The w lane is left alone.
    h.velocity.x = mul(cos_of(p), mul(v, cos_of(heading)));
    h.velocity.y = mul(mul(v, sin_of(heading)), cos_of(p));
    h.velocity.z = mul(v, sin_of(p));
}

// Scales x and y to the given length and carries z and w through. For (3, 4) and length 10 the
// squared length is 25, the factor 2 and the result (6, 8).
Ps2Vec model_set_length2(const Ps2Vec& v, Ps2Float length) {
    const Ps2Float q = add(mul(v.x, v.x), mul(v.y, v.y));
    // With no usable length there is no direction to keep, so x and y become zero and the division
    // below is not reached.
    if (q.exponent() == 0) return {Ps2Float{}, Ps2Float{}, v.z, v.w};
    const Ps2Float k = div(length, formats::ps2_sqrt(q));
    return {mul(v.x, k), mul(v.y, k), v.z, v.w};
}

// Shortens x and y to max in place and tells the caller whether the scaling ran. A vector already
// shorter than max is left as it is.
bool model_clamp2(Ps2Vec& v, Ps2Float max) {
    const Ps2Float yy = mul(v.y, v.y);
    const Ps2Float l = add(Ps2Float{}, formats::ps2_sqrt(add(mul(v.x, v.x), yy)));
    // The scaling runs unless max minus the length is above zero, so a length equal to max also
    // counts as clamped. The exponent checks keep a zero vector away from the division.
    if ((l.exponent() != 0 || yy.exponent() != 0) && !lt(Ps2Float{}, sub(max, l))) {
        const Ps2Float k = div(max, l);
        v.x = mul(v.x, k);
        v.y = mul(v.y, k);
        return true;
    }
    return false;
}

// Builds a vector from the push's speed, elevation and heading, scales it, then takes the dead
// length off. A scaled length of 0.08 with a dead length of 0.03 leaves 0.05 in the same
// direction.
void model_external_push(HeroRecord& h, Ps2Float scale, Ps2Float dead) {
    const Ps2Float s = h.push_speed, e = h.push_elevation, hd = h.push_heading;
    Ps2Vec v{mul(cos_of(e), mul(s, cos_of(hd))), mul(mul(s, sin_of(hd)), cos_of(e)), mul(s, sin_of(e)),
             h.external_displacement.w};
    v = {mul(v.x, scale), mul(v.y, scale), mul(v.z, scale), v.w};
    const Ps2Float l = formats::ps2_sqrt(add(add(mul(v.x, v.x), mul(v.y, v.y)), mul(v.z, v.z)));
    if (lt(dead, l)) {
        const Ps2Float want = sub(l, dead);
        const Ps2Float q = add(add(mul(v.x, v.x), mul(v.y, v.y)), mul(v.z, v.z));
        // A zero vector gets this far when dead is negative, which the random inputs allow. It has
        // no direction to stretch, so the lanes are set to zero without dividing.
        if (q.bits == 0) {
            h.external_displacement = {Ps2Float{}, Ps2Float{}, Ps2Float{}, v.w};
        } else {
            const Ps2Float k = div(want, formats::ps2_sqrt(q));
            h.external_displacement = {mul(v.x, k), mul(v.y, k), mul(v.z, k), v.w};
        }
    } else {
        // A push no longer than the dead length clears all four lanes, w included, whereas the
        // branches above keep the old w.
        h.external_displacement = Ps2Vec{};
    }
}

// Shortens the stored push by decay and then adds it to the velocity, so the velocity gets the
// already shortened push. A length of 0.05 with a decay of 0.01 adds 0.04 along the push.
void model_apply_push(HeroRecord& h, Ps2Float decay) {
    const Ps2Float l = len2(h.push_velocity.x, h.push_velocity.y);
    if (lt(l, Ps2Float::from_bits(0x3A831270u))) {
        h.push_velocity = Ps2Vec{};
        return;
    }
    // Cleared before the addition below, so a push does not change the vertical speed.
    h.push_velocity.z = Ps2Float{};
    Ps2Float s = sub(l, decay);
    // A decay larger than the push stops it at zero; a negative length would turn the push around.
    if (lt(s, Ps2Float{})) s = Ps2Float{};
    h.push_velocity = model_set_length2(h.push_velocity, s);
    h.velocity.x = add(h.velocity.x, h.push_velocity.x);
    h.velocity.y = add(h.velocity.y, h.push_velocity.y);
    h.velocity.z = add(h.velocity.z, h.push_velocity.z);
}

// Moves the horizontal velocity toward the target by a limited step that grows as the two point
// apart. The vertical speed is kept, and ground_speed is set anew at the end.
Ps2Float model_air_accelerate(HeroRecord& h, Ps2Float rate) {
    Ps2Float b = h.target_speed;
    // A hero of kind 4 over special ground fails this test and can still meet the state 14 cap
    // below.
    if (h.state_kind == 4 && h.special_ground == 0) {
        // This replaces the target speed rather than capping it, so a smaller target is raised to
        // 0.035 as well.
        if (h.jump_wall_brake != 0 && h.collided != 0) b = f(0.035f);
    } else if (h.special_ground != 0 && h.state == 14 && lt(f(0.016666666f), b)) {
        b = f(0.016666668f);
    }
    const Ps2Float tx = mul(b, cos_of(h.target_heading)), ty = mul(b, sin_of(h.target_heading));
    const Ps2Float vx = h.velocity.x, vy = h.velocity.y;
    const Ps2Float tl = len2(tx, ty), vl = len2(vx, vy);
    // The factor is minus the cosine of the angle between target and velocity: -1 when they agree,
    // 1 when they oppose. If either has no length it stays 0, so a hero at a standstill gets the
    // multiplier 1.5.
    Ps2Float factor{};
    if (tl.exponent() != 0 && vl.exponent() != 0) factor = div(div(neg(add(mul(tx, vx), mul(ty, vy))), tl), vl);
    Ps2Float g = mul(add(factor, f(1.0f)), f(1.5f));
    // Adding one and multiplying by 1.5 gives 0 to 3. The lower limit of 1 keeps the plain rate
    // when target and velocity roughly agree, where the product would otherwise fall toward zero
    // and stop the acceleration.
    if (!lt(f(1.0f), g)) g = f(1.0f);
    if (lt(f(3.0f), g)) g = f(3.0f);
    const Ps2Float step = mul(rate, g);
    Ps2Vec d{sub(tx, vx), sub(ty, vy), Ps2Float{}, Ps2Float{}};
    // A gap no longer than the step is taken whole, so the velocity lands on the target without
    // passing it.
    if (lt(step, len2(d.x, d.y))) d = model_set_length2(d, step);
    h.velocity.x = add(h.velocity.x, d.x);
    h.velocity.y = add(h.velocity.y, d.y);
    h.velocity.z = add(h.velocity.z, d.z);
    const Ps2Float c = cos_of(h.rotation.z), s = sin_of(h.rotation.z);
    // Ground speed comes from forward_speed less the part of the external displacement along the
    // yaw, not from the velocity just changed.
    h.ground_speed = sub(h.forward_speed, add(add(mul(h.external_displacement.x, c), mul(h.external_displacement.y, s)),
                                              mul(h.external_displacement.z, Ps2Float{})));
    return h.ground_speed;
}

// Lifts a grounded hero who has sunk below the ground, either at once or by a damped approach. The
// approach keeps its speed in ground_snap_speed between calls, and being airborne or not below the
// ground resets it.
void model_ground_snap(HeroRecord& h) {
    if (h.airborne_frames != 0 || !lt(h.position.z, h.ground_height)) {
        h.ground_snap_speed = Ps2Float{};
        return;
    }
    const Ps2Float pen = sub(h.ground_height, h.position.z);
    // A depth that the vertical speed could explain, plus 0.01, counts as shallow. At a vertical
    // speed of -0.1 that means anything under about 0.11.
    if (lt(pen, add(formats::ps2_abs(h.velocity.z), f(0.01f)))) {
        if (h.collided == 0) {
            h.position.z = h.ground_height;
            return;
        }
        const Ps2Float dx = sub(h.collision_point.x, h.position.x), dy = sub(h.collision_point.y, h.position.y);
        // A contact more than half the radius away sideways does not prevent the direct placement.
        // A nearer one falls through to the smooth approach below.
        if (lt(mul(h.collision_radius, f(0.5f)), len2(dx, dy))) {
            h.position.z = h.ground_height;
            return;
        }
    } else if (lt(h.frame_displacement.z, Ps2Float{})) {
        // For a deeper hero who moved down, this frame's fall is undone first, but not past the
        // ground. With ground 10 and height 9.5, a fall of 0.3 gives 9.8 and one of 0.8 gives 10.
        // The damped step then closes what is left.
        h.position.z = sub(h.position.z, h.frame_displacement.z);
        if (lt(h.ground_height, h.position.z)) h.position.z = h.ground_height;
    }
    // The smooth snap: the damped approach of the creature toolkit.
    const Ps2Float limit = add(f(0.01666667f), f(0.01666667f));
    // Starting from the stored speed makes the approach continue from the previous call instead of
    // beginning again from rest.
    Ps2Float speed = h.ground_snap_speed;
    formats::ps2_damped_step(sub(h.ground_height, h.position.z), f(0.057f), f(0.3f), limit, speed);
    Ps2Float z = add(h.position.z, speed);
    const Ps2Float rest = sub(h.ground_height, z);
    const Ps2Float hundredth = mul(limit, f(0.01f));
    // The approach ends once the gap is under a hundredth of the limit, about 0.00033. The height
    // is then set exactly and the speed cleared.
    if (!(rest.exponent() == 0 && hundredth.exponent() == 0) && lt(formats::ps2_abs(rest), hundredth)) {
        z = h.ground_height;
        speed = Ps2Float{};
    }
    h.position.z = z;
    h.ground_snap_speed = speed;
}

// ---- Differential tests -------------------------------------------------------

HeroRecord random_hero(Floats& r) {
    // All fields draw from one stream in the order written, so adding or moving a draw changes
    // every later value of the run.
    HeroRecord h;
    // Components reach 1.5, beyond a full push, so the scaling back to length 1 is exercised too.
    h.stick = {r(1.5f), r(1.5f)};
    h.rotation = {r(0.5f), r(0.5f), r(3.0f), {}};
    h.base_frame[0] = {r(), r(), r(), {}};
    h.target_speed = r(0.2f);
    h.ground_speed = r(0.2f);
    h.ground_pitch = r(0.7f);
    h.target_heading = r(3.1f);
    h.velocity = {r(0.3f), r(0.3f), r(0.3f), r()};
    h.push_velocity = {r(0.1f), r(0.1f), r(0.1f), r()};
    h.push_speed = r(0.2f);
    h.push_elevation = r(1.5f);
    h.push_heading = r(3.0f);
    h.external_displacement = {r(0.1f), r(0.1f), r(0.1f), r()};
    h.forward_speed = r(0.1f);
    // Height and ground height are both drawn around 10 with the same spread, so the hero starts
    // sometimes above and sometimes below the ground.
    h.position = {f(100.0f), f(100.0f), f(10.0f) + r(0.5f), {}};
    h.ground_height = f(10.0f) + r(0.5f);
    h.frame_displacement = {r(0.1f), r(0.1f), r(0.3f), {}};
    h.collision_point = {f(100.0f) + r(0.5f), f(100.0f) + r(0.5f), f(10.0f), {}};
    h.ground_snap_speed = r(0.05f);
    return h;
}

TEST(HeroMotionHelpers, MatchTheModelsOnRandomInputs) {
    Floats r;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        HeroTickContext ctx;
        ctx.camera_z_bits = r(3.0f).bits;
        ctx.mirror = static_cast<uint8_t>(i % 2);
        ctx.camera_rows = {Ps2Vec{r(), r(), r(), r()}, Ps2Vec{r(), r(), r(), r()}, Ps2Vec{r(), r(), r(), r()}};
        HeroRecord a = random_hero(r);
        // The copy is made after all the draws, so both sides start equal. The calls below then
        // build on each other's results in the same two records.
        HeroRecord b = a;
        const Ps2Float speed = r(0.2f);
        hero_stick_heading(a, ctx, speed);
        model_stick_heading(b, ctx, speed);
        ASSERT_EQ(a.target_heading, b.target_heading);
        ASSERT_EQ(a.input_direction, b.input_direction);
        ASSERT_EQ(a.target_speed, b.target_speed);

        const Ps2Float up = r(0.01f), down = r(0.01f);
        ASSERT_EQ(hero_speed_step(a, up, down), model_speed_step(b, up, down));
        ASSERT_EQ(a.ground_speed, b.ground_speed);

        // Each fifth round passes a heading far above pi, which selects the yaw; the same value
        // goes through the angle wrap at the end of the round.
        const Ps2Float heading = i % 5 == 0 ? f(99999.0f) : r(3.3f);
        hero_velocity_from_heading(a, heading);
        model_velocity(b, heading);
        ASSERT_EQ(a.velocity, b.velocity);

        const Ps2Vec v{r(), r(), r(), r()};
        const Ps2Float length = r(2.0f);
        ASSERT_EQ(vec2_set_length(v, length), model_set_length2(v, length));
        Ps2Vec c1 = v, c2 = v;
        ASSERT_EQ(vec2_clamp_length(c1, length), model_clamp2(c2, length));
        ASSERT_EQ(c1, c2);
        ASSERT_EQ(hero_wrap_angle(heading), model_wrap(heading));
    }
}

TEST(HeroAirHelpers, MatchTheModelsOnRandomInputs) {
    Floats r;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        HeroRecord a = random_hero(r);
        a.state_kind = static_cast<uint32_t>(i % 3 == 0 ? 4 : 1);
        // State 14 and special ground use different strides and meet at multiples of 28, the
        // rounds in which the cap on the target speed can apply.
        a.state = static_cast<uint32_t>(i % 7 == 0 ? 14 : 7);
        a.special_ground = static_cast<uint16_t>(i % 4 == 0);
        a.jump_wall_brake = static_cast<int16_t>(i % 2);
        a.collided = static_cast<uint8_t>(i % 3 == 1);
        HeroRecord b = a;
        const Ps2Float scale = r(1.0f), dead = r(0.05f);
        // The order matters: the push changes the velocity that the acceleration starts from, and
        // the displacement set here enters the ground speed it returns.
        hero_external_push(a, scale, dead);
        model_external_push(b, scale, dead);
        ASSERT_EQ(a.external_displacement, b.external_displacement);
        const Ps2Float decay = r(0.01f);
        hero_apply_push_velocity(a, decay);
        model_apply_push(b, decay);
        ASSERT_EQ(a.push_velocity, b.push_velocity);
        ASSERT_EQ(a.velocity, b.velocity);
        const Ps2Float rate = r(0.01f);
        ASSERT_EQ(hero_air_accelerate(a, rate), model_air_accelerate(b, rate));
        ASSERT_EQ(a.velocity, b.velocity);
    }
}

TEST(HeroGroundSnap, MatchesTheModelOnRandomInputs) {
    Floats r;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        HeroRecord a = random_hero(r);
        a.airborne_frames = static_cast<int16_t>(i % 6 == 0);
        a.collided = static_cast<uint8_t>(i % 2);
        HeroRecord b = a;
        hero_ground_snap(a);
        model_ground_snap(b);
        ASSERT_EQ(a.position, b.position);
        ASSERT_EQ(a.ground_snap_speed, b.ground_snap_speed);
    }
}

// ---- Edge cases -----------------------------------------------------------------

TEST(HeroMotionHelpers, EdgeCases) {
    HeroTickContext ctx;
    ctx.camera_rows = {Ps2Vec{f(1), {}, {}, {}}, Ps2Vec{{}, f(1), {}, {}}, Ps2Vec{{}, {}, f(1), {}}};
    HeroRecord a, b;
    // Scaled back to length 1, a push of 1.4 has to give the same heading and speed as a push of
    // exactly 1.
    a.stick = {f(0.0f), f(-1.4f)};
    b.stick = {f(0.0f), f(-1.0f)};
    hero_stick_heading(a, ctx, f(0.095f));
    hero_stick_heading(b, ctx, f(0.095f));
    EXPECT_EQ(a.target_heading, b.target_heading);
    EXPECT_EQ(a.target_speed, b.target_speed);
    // At rest: the yaw, no speed, the base frame's first row.
    HeroRecord rest;
    rest.rotation.z = f(0.7f);
    rest.base_frame[0] = {f(0.6f), f(0.8f), {}, {}};
    hero_stick_heading(rest, ctx, f(0.095f));
    EXPECT_EQ(rest.target_heading, f(0.7f));
    EXPECT_EQ(rest.target_speed, Ps2Float{});
    EXPECT_EQ(rest.input_direction, (Ps2Vec{f(0.6f), f(0.8f), {}, {}}));
    // Equal speeds use the slowing rate and return 0.
    HeroRecord s;
    s.ground_speed = s.target_speed = f(0.05f);
    EXPECT_EQ(hero_speed_step(s, f(0.01f), f(0.02f)), Ps2Float{});
    // A heading above pi moves along the yaw.
    HeroRecord v;
    v.ground_speed = f(0.1f);
    v.rotation.z = f(1.0f);
    hero_velocity_from_heading(v, f(4.0f));
    HeroRecord w = v;
    hero_velocity_from_heading(w, f(1.0f));
    EXPECT_EQ(v.velocity, w.velocity);
    // A zero turn step (no rate, the target a quarter turn away) leaves the rotation bit for bit.
    HeroRecord t;
    // The lowest bits are set so that a rotation rebuilt through sines and cosines, even by a zero
    // angle, would be likely to show.
    t.rotation = {Ps2Float::from_bits(0x3A000001u), Ps2Float::from_bits(0x3A000003u), f(0.3f), {}};
    // The facing direction at yaw 0.3 is (cos, sin); (-sin, cos) is that direction turned a
    // quarter to the left.
    t.input_direction = {-formats::ps2_sincos(f(0.3f)).sin, formats::ps2_sincos(f(0.3f)).cos, {}, {}};
    const Ps2Vec before = t.rotation;
    hero_turn_to_input(t, f(0.0f), f(0.0f), f(0.1f));
    EXPECT_EQ(t.rotation, before);
    // Level ground: the turn is a yaw change.
    HeroRecord y;
    y.rotation = {{}, {}, f(0.0f), {}};
    y.input_direction = {f(0.0f), f(1.0f), {}, {}};
    hero_turn_to_input(y, f(0.1f), f(0.0f), f(0.05f));
    // The yaw starts at zero, so after one call it must equal the yaw speed that the call stored.
    EXPECT_NEAR(y.rotation.z.to_host(), y.yaw_speed.to_host(), 1e-5f);
    EXPECT_NEAR(y.rotation.x.to_host(), 0.0f, 1e-5f);
    Ps2Vec zero{};
    EXPECT_FALSE(vec2_clamp_length(zero, f(1.0f)));
    Ps2Vec exact{f(3.0f), f(4.0f), {}, {}};
    EXPECT_TRUE(vec2_clamp_length(exact, f(5.0f)));
}

TEST(HeroWrapAngle, ThePiStepsAtTheirBitEdges) {
    // Above 0x40490FDA pi is taken off twice; a negative angle whose
    // magnitude, with its two lowest bits cleared, is above pi's bits has pi
    // added twice; anything else is kept.
    enum Step { kKeep, kDown, kUp };
    struct Case {
        uint32_t bits;
        Step step;
    };
    // The values sit on either side of each edge. 0xC0490FDB with its two low bits cleared is
    // 0x40490FD8, not above pi's bits, so -pi is kept; 0xC0490FDC is unchanged by the clearing and
    // is stepped up.
    const Case cases[] = {
        {0x40490FDAu, kKeep}, {0x40490FDBu, kDown}, {0x40490FDCu, kDown}, {0x40C90FDBu, kDown},
        {0x7F7FFFFFu, kDown}, {0xC0490FD8u, kKeep}, {0xC0490FDBu, kKeep}, {0xC0490FDCu, kUp},
        {0xC0490FDFu, kUp},   {0xC0C90FDBu, kUp},   {0x80000000u, kKeep}, {0x00000000u, kKeep},
        {0x3F800000u, kKeep}, {0xBF800000u, kKeep},
    };
    const Ps2Float pi = Ps2Float::from_bits(0x40490FDBu);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits);
        const Ps2Float a = Ps2Float::from_bits(c.bits);
        const Ps2Float want = c.step == kDown ? sub(sub(a, pi), pi) : c.step == kUp ? add(add(a, pi), pi) : a;
        EXPECT_EQ(hero_wrap_angle(a).bits, want.bits);
    }
    EXPECT_EQ(hero_wrap_angle(pi).bits, 0xC0490FDBu);  // pi itself turns into -pi
}

TEST(HeroMatrixToEuler, RecoversTheAnglesOfTheRotation) {
    const float cases[][3] = {{0, 0, 0}, {0, 0, 1.2f}, {0.3f, -0.4f, 2.5f}, {-0.2f, 0.6f, -3.0f}};
    for (const auto& c : cases) {
        // A round trip through the matrix. The x and y angles stay well inside a quarter turn and
        // z inside half a turn, so the angles can be compared directly, within a small rounding
        // allowance.
        const Ps2Vec e = matrix_to_euler(euler_to_mat4(f(c[0]), f(c[1]), f(c[2])));
        EXPECT_NEAR(e.x.to_host(), c[0], 2e-5f);
        EXPECT_NEAR(e.y.to_host(), c[1], 2e-5f);
        EXPECT_NEAR(e.z.to_host(), c[2], 2e-5f);
        EXPECT_EQ(e.w, Ps2Float{});
    }
}

TEST(HeroMoveVector, ByGravityMode) {
    HeroRecord h;
    h.velocity = {f(1), f(2), f(3), f(4)};
    h.ground_normal = {f(0), f(0), f(2), {}};
    const Ps2Vec v{f(5), f(6), f(7), f(8)};
    // With the mode left as constructed, x, y and w come from the velocity, and z is the
    // argument's 7 less 0.5. Mode 1 takes all but z unchanged from the argument, and mode 2
    // returns it whole. The normal has length 2, yet the 0.5 is not doubled.
    EXPECT_EQ(hero_move_vector(h, v, f(0.5f)), (Ps2Vec{f(1), f(2), f(6.5f), f(4)}));
    h.gravity_mode = 1;
    EXPECT_EQ(hero_move_vector(h, v, f(0.5f)), (Ps2Vec{f(5), f(6), f(6.5f), f(8)}));
    h.gravity_mode = 2;
    EXPECT_EQ(hero_move_vector(h, v, f(0.5f)), v);
}

TEST(HeroAirControl, BrakesTurnsAndPushes) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint8_t slippery;
        float vx;
        float want_vx;
    };
    // No stick: a falling hero brakes by air_brake (0.01 here), never past 0.
    const Case cases[] = {
        {"falling brakes", 2, 0, 0.05f, 0.04f},
        {"falling brakes to zero, not past", 2, 0, 0.005f, 0.0f},
        {"on a slippery floor the brake is tiny", 2, 1, 0.05f, 0.05f - 0.000047222224f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        HeroTickContext ctx;
        h.state_kind = c.kind;
        h.on_slippery_floor = c.slippery;
        // The same brake is set in all the cases, so the slippery one shows that such a floor does
        // not apply this value as it stands.
        h.air_brake = f(0.01f);
        h.velocity = {f(c.vx), {}, f(-0.1f), {}};
        h.target_speed = {};
        RecordingHeroAnim anim = live_hero_anim();
        uint32_t seed = 0;
        hero_air_control(h, {&ctx, &anim, &seed, nullptr});
        EXPECT_NEAR(h.velocity.x.to_host(), c.want_vx, 1e-7f);
        EXPECT_EQ(h.velocity.z, f(-0.1f));
    }
    // Against the motion the acceleration is three times, across it one and a half.
    auto step = [](float target_heading) {
        HeroRecord h;
        h.state_kind = 2;
        h.velocity = {f(0.05f), {}, {}, {}};
        h.target_speed = f(0.1f);
        h.target_heading = f(target_heading);
        const Ps2Float before = h.velocity.x;
        hero_air_accelerate(h, f(0.001f));
        // Measures how far one call moved the velocity. Both gaps to the target are over 0.1, so
        // the step limit decides the result: 0.001 times 3 against the motion and times 1.5 across
        // it.
        return formats::vec2_length(h.velocity.x - before, h.velocity.y).to_host();
    };
    EXPECT_NEAR(step(3.14159265f), 0.003f, 1e-6f);
    EXPECT_NEAR(step(1.5707964f), 0.0015f, 1e-6f);
    // A push shorter than 0.001 is cleared without touching the velocity.
    HeroRecord p;
    p.push_velocity = {f(0.0009f), {}, {}, {}};
    p.velocity = {f(0.2f), {}, {}, {}};
    hero_apply_push_velocity(p, f(0.0001f));
    EXPECT_EQ(p.push_velocity, Ps2Vec{});
    EXPECT_EQ(p.velocity.x, f(0.2f));
}

TEST(HeroFallTicks, SolvesTheFallToAHeight) {
    HeroRecord h;
    HeroTickContext ctx;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 0;
    const HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
    // Falling from rest, the hero is g (t^2 - t) / 2 lower after t ticks.
    h.position.z = f(60.0f + 0.5f * 0.036111109f * 90.0f);
    h.velocity.z = {};
    // A zero height gives the default; a height above the reach too.
    EXPECT_EQ(hero_fall_ticks(h, args, f(33.0f), f(0.036111109f), f(0.0f)), f(33.0f));
    // The hero stands at about 61.6, so a height of 500 cannot be reached by falling.
    EXPECT_EQ(hero_fall_ticks(h, args, f(33.0f), f(0.036111109f), f(500.0f)), f(33.0f));
    // The drop was built with 90, which is 10 squared less 10, so the answer is ten ticks. The
    // continuous formula would give the root of 90, about 9.5.
    const Ps2Float t = hero_fall_ticks(h, args, f(33.0f), f(0.036111109f), f(60.0f));
    EXPECT_NEAR(t.to_host(), 10.0f, 1e-3f);
}

TEST(HeroWallBlock, TheReachAndHeightOfEachBody) {
    // Walking at 0.1 toward the wall at x 120: the probe at height c, reach b
    // (0.5 on foot, 0.27 for Zinko, 5.0 for Giant Zinko, 0.7 swimming) stops
    // the part of the velocity into the wall when it meets the wall.
    struct Case {
        const char* what;
        uint8_t body;
        uint32_t kind;
        float x, above;
        float speed;
        float want_vx;
    };
    // Each x is 120 less the stated distance, and each body has one case just inside its reach and
    // one just outside. The last case is well within reach but too slow, so it keeps its speed.
    const Case cases[] = {
        {"on foot, 0.45 from the wall", 0, hero_kind::kWalk, 119.55f, 0, 0.1f, 0},
        {"on foot, 0.55 away", 0, hero_kind::kWalk, 119.45f, 0, 0.1f, 0.1f},
        {"Zinko, 0.25 away", 1, hero_kind::kWalk, 119.75f, 0, 0.1f, 0},
        {"Zinko, 0.3 away", 1, hero_kind::kWalk, 119.7f, 0, 0.1f, 0.1f},
        {"Giant Zinko, 4.9 away", 2, hero_kind::kWalk, 115.1f, 0, 0.1f, 0},
        {"Giant Zinko, 5.1 away", 2, hero_kind::kWalk, 114.9f, 0, 0.1f, 0.1f},
        {"swimming, 0.65 away", 0, hero_kind::kUnderwater, 119.35f, 0.5f, 0.1f, 0},
        {"swimming, 0.75 away", 0, hero_kind::kUnderwater, 119.25f, 0.5f, 0.1f, 0.1f},
        {"too slow to probe", 0, hero_kind::kWalk, 119.55f, 0, 0.0015f, 0.0015f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.position = {f(c.x), f(102), f(static_cast<float>(room::kUpper) + c.above), {}};
        h.active_body = c.body;
        h.state_kind = c.kind;
        h.velocity = {f(c.speed), {}, {}, {}};
        hero_wall_block(h, rig.context(), false);
        // The hero walks straight at the wall, so the part of the velocity going into it is the
        // whole of x.
        EXPECT_NEAR(h.velocity.x.to_host(), c.want_vx, 1e-6f);
    }
}

// The slowest speed that probes, 0.0016666667, itself probes: a velocity
// whose console length is exactly that is stopped at the wall, one whose
// length is a step below is not.
TEST(HeroWallBlock, TheSlowestSpeedThatProbes) {
    const Ps2Float limit = f(0.0016666667f);
    std::optional<Ps2Float> at_limit;
    // Squaring and taking the root can round, so the input whose length equals the limit need not
    // be the limit itself. The scan tries 16 neighbouring bit patterns and stops at the first
    // match, which leaves the pattern below it short of the limit.
    for (uint32_t bits = limit.bits - 8; bits < limit.bits + 8 && !at_limit; ++bits)
        if (formats::vec2_length(Ps2Float::from_bits(bits), ps2::kZero) == limit) at_limit = Ps2Float::from_bits(bits);
    ASSERT_TRUE(at_limit.has_value());
    const Ps2Float below = Ps2Float::from_bits(at_limit->bits - 1);
    ASSERT_LT(formats::vec2_length(below, ps2::kZero), limit);
    for (const Ps2Float vx : {*at_limit, below}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.position = {f(119.55f), f(102), f(static_cast<float>(room::kUpper)), {}};
        h.state_kind = hero_kind::kWalk;
        h.velocity = {vx, {}, {}, {}};
        hero_wall_block(h, rig.context(), false);
        EXPECT_EQ(h.velocity.x, vx == below ? vx : ps2::kZero) << vx.to_host();
    }
}

TEST(HeroLedgeStop, StopsBeforeADropItsProbeDoesNotReach) {
    // Walking at 0.1 along -x off the step at x 114 (0.297 down): the probe
    // 0.3 ahead reaches 0.2 below the feet (0.7 for Giant Zinko).
    struct Case {
        const char* what;
        float x;
        uint8_t body;
        float stick;
        bool stopped;
    };
    // From 114.2 the probe looks at 113.9, past the step at 114. The drop of 0.297 is deeper than
    // the usual reach of 0.2 but within the giant's 0.7. From 117 the probe is still over the
    // upper floor.
    const Case cases[] = {
        {"at the step's edge", 114.2f, 0, 0, true},
        {"Giant Zinko steps down", 114.2f, 2, 0, false},
        {"on the flat", 117.0f, 0, 0, false},
        {"the stick pushed: no stop", 114.2f, 0, 0.8f, false},
        {"the stick at half: stopped", 114.2f, 0, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.position = {f(c.x), f(102), f(static_cast<float>(room::kUpper)), {}};
        h.airborne_frames = 0;
        h.active_body = c.body;
        h.state_kind = hero_kind::kWalk;
        h.stick_magnitude = f(c.stick);
        h.velocity = {f(-0.1f), {}, {}, {}};
        hero_ledge_stop(h, rig.context(), f(3.0f), f(0));
        EXPECT_EQ(h.velocity.x, c.stopped ? f(0) : f(-0.1f));
    }
}

TEST(HeroAirAccelerate, TheDoubleJumpOnSpecialGroundCapsTheTarget) {
    // In state 14 over special ground a target above 0.016666666 becomes
    // 0.016666668; a full step then makes the velocity the target.
    struct Case {
        float target, want;
    };
    // The first target equals the limit and must stay, since the comparison is strict. The second
    // is above it and is capped, and the third is below and untouched.
    for (const Case c : {Case{0.016666666f, 0.016666666f}, Case{0.0167f, 0.016666668f}, Case{0.01f, 0.01f}}) {
        HeroRecord h;
        h.state = 14;
        h.state_kind = hero_kind::kFall;
        h.special_ground = 1;
        h.target_speed = f(c.target);
        h.target_heading = f(0);
        // The multiplier is at least 1, so a rate of 1 allows a step far longer than the gap, and
        // the velocity arrives in a single call.
        hero_air_accelerate(h, f(1.0f));
        EXPECT_EQ(h.velocity.x, f(c.want)) << c.target;
    }
}
TEST(HeroAirWallDeflect, OnlyARisingHeroAgainstASteepFaceIsDeflected) {
    // A face of normal (-0.8, 0, 0.6) (53 degrees, steeper than 50) facing the
    // hero, who rises into it at (0.1, 0.05, 0.2).
    struct Case {
        const char* what;
        int16_t airborne;
        float ground_distance, rise;
        uint8_t collided;
        Ps2Vec normal;
        bool deflected;
    };
    const auto v4 = [](float x, float y, float z) { return Ps2Vec{f(x), f(y), f(z), {}}; };
    const Ps2Vec steep = v4(-0.8f, 0, 0.6f);
    // Each row after the first changes one condition of the deflected case, so a failure points at
    // the check concerned. The 45 degree face is just below the 50 degree limit.
    const Case cases[] = {
        {"deflected", 2, 0.1f, 0.01f, 1, steep, true},
        {"on the ground", 0, 0.1f, 0.01f, 1, steep, false},
        {"too high above the ground", 2, 0.16f, 0.01f, 1, steep, false},
        {"not rising", 2, 0.1f, 0.0f, 1, steep, false},
        {"no collision", 2, 0.1f, 0.01f, 0, steep, false},
        {"a face leaning over him", 2, 0.1f, 0.01f, 1, v4(-0.8f, 0, -0.6f), false},
        {"a face of 45 degrees", 2, 0.1f, 0.01f, 1, v4(-0.7071068f, 0, 0.7071068f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.airborne_frames = c.airborne;
        h.ground_distance = f(c.ground_distance);
        // The rise is read from the frame's displacement. The velocity below has an upward part of
        // 0.2 in all the cases, including the one that counts as not rising.
        h.frame_displacement = v4(0.1f, 0, c.rise);
        h.collided = c.collided;
        h.collision_normal = c.normal;
        h.velocity = v4(0.1f, 0.05f, 0.2f);
        hero_air_wall_deflect(h);
        if (c.deflected) {
            // The part into the face (x) removed, 0.03 off the rise.
            EXPECT_NEAR(h.velocity.x.to_host(), 0.0f, 1e-7f);
            // The movement along the face must survive exactly. Against the full tilted normal
            // this velocity gives -0.08 + 0.12 = 0.04, which is not into the face, so the x
            // removed above matches the face's horizontal direction alone.
            EXPECT_EQ(h.velocity.y, f(0.05f));
            EXPECT_NEAR(h.velocity.z.to_host(), 0.17f, 1e-6f);
        } else {
            // Compared exactly, because a hero who is not deflected must keep his velocity
            // unchanged, not merely close to it.
            EXPECT_EQ(h.velocity, v4(0.1f, 0.05f, 0.2f));
        }
    }
}
}  // namespace
}  // namespace qz::game::test
