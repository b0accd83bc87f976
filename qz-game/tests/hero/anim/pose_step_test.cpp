// The hero's procedural pose: one joint spring's step and the lean into
// turns against plainly written models over random inputs, the rest rule,
// the order of the pose step's draws, the blink spacing, the arm bend
// before a wall, and the row selection of the body code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/anim/pose_neighbours.hpp"
#include "qz-game/src/hero/bodies/body_ops.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/console_model.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/pose_neighbour_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
namespace cm = console_model;

// ---- Random inputs ------------------------------------------------------------

class Inputs {
public:
    explicit Inputs(uint32_t seed) : gen_(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(gen_); }
    // A word: mostly ordinary values, now and then a tiny one, a zero, or
    // any pattern at all (infinities, NaNs and the console's exponent 255).
    Ps2Float word(float range) {
        const int pick = std::uniform_int_distribution<int>(0, 19)(gen_);
        if (pick == 0) return Ps2Float::from_bits(static_cast<uint32_t>(gen_()));
        if (pick == 1) return f(0.0f);
        if (pick < 5) return f(uniform(-0.008f, 0.008f));
        return f(uniform(-range, range));
    }

private:
    std::mt19937 gen_;
};

// ---- One joint spring ------------------------------------------------------------

// The angle wrap of the hero's motion helpers, rule by rule.
Ps2Float model_wrap(Ps2Float a) {
    if (cm::lt(Ps2Float::from_bits(0x40490FDAu), a)) return cm::sub(cm::sub(a, ps2::kPi), ps2::kPi);
    if (a.negative() && (a.bits & 0x7FFFFFFCu) > 0x40490FDBu) return cm::add(cm::add(a, ps2::kPi), ps2::kPi);
    return a;
}

Ps2Float magnitude(Ps2Float a) { return Ps2Float::from_bits(a.bits & 0x7FFFFFFFu); }

JointSpring model_spring_step(JointSpring s) {
    bool rest = s.scale_request.bits == 0x3F800000u;
    for (int axis = 0; axis < 3; ++axis) {
        if (s.angle_impulse[axis].exponent() != 0) rest = false;
        if (s.offset_impulse[axis].exponent() != 0) rest = false;
        if (!cm::lt(magnitude(s.offset[axis]), f(0.003f))) rest = false;
        if (!cm::lt(magnitude(s.angle[axis]), f(0.005f))) rest = false;
    }
    if (rest) {
        s.active = 0;
    } else {
        for (int axis = 0; axis < 3; ++axis) {
            formats::ps2_turn_toward(model_wrap(s.angle_impulse[axis]), s.stiffness, s.damping, f(0.0f),
                                     s.angle[axis], s.angle_speed[axis], 2);
            s.angle[axis] = formats::ps2_to_ieee(s.angle[axis]);
            s.angle_speed[axis] = formats::ps2_to_ieee(s.angle_speed[axis]);
        }
        for (int axis = 0; axis < 3; ++axis) {
            Ps2Float v = s.offset_speed[axis];
            formats::ps2_damped_step(cm::sub(s.offset_impulse[axis], s.offset[axis]), s.stiffness, s.damping,
                                     f(0.0f), v);
            s.offset[axis] = cm::add(s.offset[axis], v);
            s.offset_speed[axis] = v;
        }
        s.active = 1;
        s.scale = s.scale_request;
    }
    for (int axis = 0; axis < 3; ++axis) {
        s.angle_impulse[axis] = f(0.0f);
        s.offset_impulse[axis] = f(0.0f);
    }
    s.scale_request = f(1.0f);
    return s;
}

JointSpring random_spring(Inputs& in) {
    JointSpring s;
    const bool settling = in.chance(0.3);
    for (int axis = 0; axis < 3; ++axis) {
        s.angle[axis] = settling ? f(in.uniform(-0.007f, 0.007f)) : in.word(4.0f);
        s.angle_speed[axis] = in.word(0.5f);
        s.offset[axis] = settling ? f(in.uniform(-0.004f, 0.004f)) : in.word(2.0f);
        s.offset_speed[axis] = in.word(0.2f);
        s.angle_impulse[axis] = settling && in.chance(0.9) ? f(0.0f) : in.word(7.0f);
        s.offset_impulse[axis] = settling && in.chance(0.9) ? f(0.0f) : in.word(2.0f);
    }
    s.stiffness = f(in.uniform(0.0f, 0.2f));
    s.damping = f(in.uniform(0.0f, 0.6f));
    s.scale_request = settling || in.chance(0.5) ? f(1.0f) : in.word(2.0f);
    s.scale = in.word(2.0f);
    s.code = static_cast<uint32_t>(in.uniform(0.0f, 65536.0f));
    s.active = in.chance(0.5) ? 1 : 0;
    return s;
}

TEST(JointSpringStep, MatchesTheModelOverRandomSprings) {
    Inputs in(2604);
    int rested = 0;
    for (int i = 0; i < 20000; ++i) {
        JointSpring s = random_spring(in);
        const JointSpring expected = model_spring_step(s);
        joint_spring_step(s);
        ASSERT_EQ(s, expected) << "spring " << i;
        rested += s.active == 0 ? 1 : 0;
    }
    EXPECT_GT(rested, 200);  // both paths were taken
}

// ---- The lean into turns -------------------------------------------------------------

float san(Ps2Float x) {
    if (x.exponent() == 255) return x.negative() ? -3.4028235e38f : 3.4028235e38f;
    return x.to_host();
}
Ps2Float flush(float v) {
    const Ps2Float w = Ps2Float::from_host(v);
    return w.exponent() == 0 ? Ps2Float::from_bits(w.bits & 0x80000000u) : w;
}
float clamp_to(float x, float lo, float hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}
float wrap_pi(float a) {
    if (a > 3.14159265f) return a - 6.2831855f;
    if (a < -3.14159265f) return a + 6.2831855f;
    return a;
}

// The lean as the routine's rules give it, state by state.
void model_lean(HeroRecord& h) {
    auto& b = h.spring_bank;
    const float t = san(h.turn_remaining), v = san(h.along_speed_xy);
    auto rates = [&](size_t i, float k, float d) {
        b[i].stiffness = flush(k);
        b[i].damping = flush(d);
    };
    auto put = [&](size_t i, size_t axis, float value) { b[i].angle_impulse[axis] = flush(value); };
    if (h.state == 8 || h.state == 129) {
        float L = 1.25f, S = 1.6f;
        if (h.state == 129) {
            L = 1.1f;
            S = 0.8f;
        }
        rates(0, 0.008f, 0.08f);
        rates(1, 0.015f, 0.08f);
        rates(2, 0.015f, 0.08f);
        rates(3, 0.008f, 0.1f);
        const float e = clamp_to(t * S, -L, L);
        put(0, 0, clamp_to(-0.52f * e, -0.28f, 0.28f));
        put(3, 2, clamp_to(1.2f * e, -0.6f, 0.6f));
        put(1, 2, 0.58f * e);
        put(2, 0, -0.28f * e);
        put(3, 1, std::min(0.2f, 0.2f * std::fabs(e)));
        put(3, 0, 0.16f * std::fabs(e));
        if (h.state == 129) {
            float r = 0.0f;
            if (v > 0.008333334f) {
                const float dx = san(h.frame_displacement.x), dy = san(h.frame_displacement.y);
                const float heading = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
                const float a = wrap_pi(heading - san(h.rotation.z));
                put(0, 0, clamp_to(-host::sin_f32(a) * (3.0f * v), -0.43633232f, 0.43633232f));
                r = clamp_to(3.0f * v * host::cos_f32(a), -0.43633232f, 0.43633232f);
            } else {
                r = san(b[0].angle_impulse[1]);
            }
            put(0, 1, wrap_pi(r - 0.12217305f));
        }
        put(11, 2, -0.35f * e);
        for (size_t i = 12; i <= 14; ++i) put(i, 2, -0.3f * e);
    } else if (h.state == 2) {
        const float g = clamp_to(t, -1.4f, 1.4f);
        rates(0, 0.04f, 0.2f);
        rates(1, 0.04f, 0.2f);
        rates(2, 0.04f, 0.2f);
        rates(3, 0.02f, 0.2f);
        if (h.state_phase == 1) {
            const float l = clamp_to(v / 0.095f, 0.0f, 1.0f);
            put(0, 0, -0.14f * g * l);
            put(1, 2, 0.16f * g);
            put(2, 0, -0.12f * g);
            put(3, 0, 0.16f * std::fabs(g));
            put(3, 1, -0.15f * std::fabs(g));
            put(3, 2, 0.65f * g);
            for (size_t i = 12; i <= 14; ++i) put(i, 2, -0.3f * g);
            put(11, 1, 0.35f * std::fabs(g));
            put(11, 2, -0.35f * g);
            put(12, 1, 0.2f * std::fabs(g));
        } else {
            const float l = clamp_to(0.5f * t, -0.8f, 0.8f);
            const float e = 1.25f * std::fabs(l) * l;
            put(1, 2, e);
            put(3, 2, e);
            put(3, 1, 0.25f * std::fabs(e));
            put(11, 2, -0.35f * e);
            for (size_t i = 12; i <= 14; ++i) put(i, 2, -0.3f * e);
        }
    } else if (h.state_kind == 2 || h.state_kind == 4) {
        const float g = clamp_to(t, -1.4f, 1.4f);
        rates(0, 0.04f, 0.2f);
        rates(1, 0.04f, 0.2f);
        rates(2, 0.04f, 0.2f);
        rates(3, 0.02f, 0.2f);
        put(11, 2, -0.35f * g);
        put(1, 2, 0.29f * g);
        put(2, 0, -0.27f * g);
        put(3, 2, 0.87f * g);
        for (size_t i = 12; i <= 14; ++i) put(i, 2, -0.3f * g);
    }
}

TEST(HeroLeanStep, MatchesTheModelOverRandomMotion) {
    struct Case {
        uint32_t state, phase, kind;
    };
    const Case cases[] = {{8, 0, 4}, {129, 0, 4}, {2, 1, 1}, {2, 0, 1}, {2, 3, 1},
                          {5, 0, 2}, {7, 0, 4},   {0, 0, 0}, {47, 0, 1}};
    Inputs in(129);
    for (const Case& c : cases) {
        for (int i = 0; i < 3000; ++i) {
            HeroRecord h;
            h.state = c.state;
            h.state_phase = c.phase;
            h.state_kind = c.kind;
            h.turn_remaining = in.word(3.0f);
            h.along_speed_xy = in.chance(0.3) ? f(in.uniform(0.0f, 0.02f)) : in.word(0.3f);
            h.frame_displacement = {in.word(0.3f), in.word(0.3f), in.word(0.3f), {}};
            h.rotation.z = in.word(3.14f);
            for (JointSpring& s : h.spring_bank)
                for (int axis = 0; axis < 3; ++axis) s.angle_impulse[axis] = in.word(1.0f);
            HeroRecord expected = h;
            model_lean(expected);
            hero_lean_step(h);
            ASSERT_EQ(h.spring_bank, expected.spring_bank) << "state " << c.state << " input " << i;
        }
    }
}

// Drifting sideways in the hover tilts spring 0 against the drift, by at
// most 25 degrees.
TEST(HeroLeanStep, HoverDriftTiltsTheSpineAtMostTwentyFiveDegrees) {
    struct Case {
        float drift;
        float tilt;
    };
    const Case cases[] = {{0.1f, -0.3f}, {0.2f, -0.43633232f}, {1.0f, -0.43633232f}, {-0.1f, 0.3f}};
    for (const Case& c : cases) {
        for (float yaw : {0.0f, 1.0f, -2.5f, 3.1f}) {
            HeroRecord h;
            h.state = 129;
            h.rotation.z = f(yaw);
            // Sideways: a quarter turn left of the facing.
            const float side = yaw + 1.5707964f;
            h.frame_displacement = {f(c.drift * std::cos(side)), f(c.drift * std::sin(side)), f(0.0f), {}};
            h.along_speed_xy = f(std::fabs(c.drift));
            hero_lean_step(h);
            EXPECT_NEAR(h.spring_bank[0].angle_impulse[0].to_host(), c.tilt, 2e-6f) << c.drift << " " << yaw;
            EXPECT_LE(std::fabs(h.spring_bank[0].angle_impulse[0].to_host()), 0.43633232f);
        }
    }
}

// ---- The pose step -------------------------------------------------------------------

// A rig standing still in the room, its pose neighbours recorded.
struct PoseRig {
    HeroRig rig;
    RecordingPoseNeighbours neighbours;
    PoseRig() { rig.set_pose_neighbours(&neighbours); }
    void step(int32_t tick) { hero_pose_step(rig.hero, rig.args(), tick); }
};

TEST(HeroPoseStep, CallsItsNeighboursInOrder) {
    PoseRig p;
    p.rig.anim.state.target_seq = 58;
    p.step(77);
    EXPECT_EQ(p.neighbours.calls, (std::vector<std::string>{"foot", "look_at 58 77", "lean"}));
}

// Every draw of one tick in state 0 with the idle sequence 0 when everything
// is due: the look-around (a float, a signed value, a float, one step), the
// sway of springs 11 to 14 (a value and a step; the last a base, a value and
// a step), the blink (two steps) and the back item's blink (one step).
TEST(HeroPoseStep, DrawsInItsOrder) {
    PoseRig p;
    HeroRecord& h = p.rig.hero;
    h.state = 0;
    h.look_timer = 1;
    h.idle_sway.timers = {1, 1, 1, 1};
    h.idle_sway.pairs[3] = {f(0.0f), f(-0.5f)};
    h.state_fx_code = 104;
    h.next_blink_tick = 10;
    h.back_item = BackItem{};
    h.back_item->part_b.anim.target_sequence = 1;
    h.back_blink_timer = 1;
    uint32_t seed = p.rig.seed;
    p.step(11);

    const float y = -ps2_rand_float(seed, f(-0.15707964f), f(0.43633232f)).to_host();
    const Ps2Float z = ps2_rand_signed(seed, f(0.34906584f), f(0.99483764f));
    const float g = ps2_rand_float(seed, f(0.0f), f(1.0f)).to_host();
    const uint32_t look_r = rand_next(seed);
    std::array<Ps2Float, 4> values{};
    std::array<uint32_t, 4> timers{};
    const float bounds[3][2] = {{0.17453292f, 0.5235988f}, {0.17453292f, 0.5235988f}, {0.2617994f, 0.87266463f}};
    const uint32_t spans[4][2] = {{81, 70}, {51, 40}, {51, 40}, {36, 35}};
    for (size_t k = 0; k < 3; ++k) {
        values[k] = ps2_rand_signed(seed, f(bounds[k][0]), f(bounds[k][1]));
        timers[k] = rand_field15(rand_next(seed)) % spans[k][0] + spans[k][1];
    }
    const Ps2Float base = ps2_rand_float(seed, f(-0.08726646f), f(0.5235988f));
    Ps2Float v14 = ps2_rand_signed(seed, f(0.34906584f), f(0.9599311f));
    if (v14.negative()) v14 = formats::ps2_neg(v14);  // the previous value was negative: never again
    values[3] = v14;
    timers[3] = rand_field15(rand_next(seed)) % 36 + 35;
    const uint32_t b1 = rand_next(seed), b2 = rand_next(seed);
    const uint32_t back_r = rand_next(seed);

    EXPECT_EQ(p.rig.seed, seed);
    EXPECT_EQ(p.neighbours.seed_at_lean, seed);
    EXPECT_EQ(h.idle_look[1], f(std::clamp(z.to_host(), -0.34906584f, 0.34906584f)));
    EXPECT_EQ(h.idle_look[0], f(std::clamp(y, 0.0f, 0.2617994f)));
    EXPECT_EQ(h.idle_look[2], f(-0.008f * g + 0.015f));
    EXPECT_EQ(h.idle_look[3], f(0.01000002f * g + 0.29f));
    EXPECT_EQ(h.look_timer, static_cast<int32_t>(80.0f * g) + static_cast<int32_t>(rand_field15(look_r) % 111) + 90);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(h.idle_sway.pairs[k][1], values[k]) << k;
        EXPECT_EQ(h.idle_sway.timers[k], timers[k]) << k;
        EXPECT_EQ(p.neighbours.targets[11 + k].angle_impulse[2], values[k]) << k;
    }
    EXPECT_EQ(h.idle_sway.pairs[3][0], base);
    EXPECT_FALSE(h.idle_sway.pairs[3][1].negative());
    EXPECT_EQ(h.next_blink_tick,
              11 + static_cast<int32_t>(rand_field15(b1) % 104 + rand_field15(b2) % 104) + 20);
    EXPECT_EQ(h.fixed_pose_counter, 2);
    EXPECT_EQ(h.back_blink_timer, rand_field15(back_r) % 151 + 50);
    EXPECT_EQ(h.back_blink_step, 2);
    EXPECT_EQ(h.back_item->back_item_colour, back_item_light_colour(11, h.health, h.hurt_flash_countdown));
}

TEST(HeroPoseStep, TheIdleSequencesOneAndTwoTakeAStepEveryTick) {
    for (uint8_t s : {uint8_t{1}, uint8_t{2}}) {
        PoseRig p;
        p.rig.anim.state.target_seq = s;
        HeroRecord& h = p.rig.hero;
        h.state = 0;
        for (int32_t tick = 0; tick < 5; ++tick) {
            const uint32_t before = p.rig.seed;
            h.next_blink_tick = tick + 100;
            p.step(tick);
            EXPECT_EQ(p.rig.seed, rand_step(before));
            EXPECT_EQ(h.look_timer, static_cast<int32_t>(rand_field15(rand_step(before)) % 31) + 39);
        }
    }
}

// The torso follows the head's targets within its limits; the idle
// sequences 1 and 2 hold it tighter.
TEST(HeroPoseStep, TorsoFollowLimits) {
    struct Case {
        uint8_t sequence;
        float head_y, head_z;
        float torso_y, torso_z;
    };
    const Case cases[] = {
        {0, 0.28f, 0.4f, 0.28f / 2.8f, 0.4f * 0.25f},  // within: y / 2.8, z / 4
        {0, 1.0f, 1.0f, 0.29670596f, 0.14835298f},   // both at their upper limit
        {0, -1.0f, -1.0f, -0.17453292f, -0.14835298f},
        {1, 1.0f, 1.0f, 0.12217305f, 0.034906585f},  // the tighter limits
        {2, -1.0f, -1.0f, -0.12217305f, -0.034906585f},
    };
    for (const Case& c : cases) {
        PoseRig p;
        p.rig.anim.state.target_seq = c.sequence;
        p.rig.hero.state = 3;  // no look-around: the head keeps the targets set here
        p.rig.hero.spring_bank[3].angle_impulse = {f(0.0f), f(c.head_y), f(c.head_z)};
        p.step(0);
        EXPECT_EQ(p.neighbours.targets[10].angle_impulse[1], f(c.torso_y)) << c.head_y;
        EXPECT_EQ(p.neighbours.targets[10].angle_impulse[2], f(c.torso_z)) << c.head_z;
    }
}

// A spring whose targets are cleared rests once every angle is below 0.005
// and every offset below 0.003: it leaves the active list; one angle above
// keeps it stepped and listed.
TEST(HeroPoseStep, SpringRestAndTheActiveList) {
    struct Case {
        float angle_x, angle, offset;
        uint8_t active;
    };
    const Case cases[] = {
        {0.004f, 0.004f, 0.002f, 0},
        {-0.004f, -0.004f, -0.002f, 0},
        {0.006f, 0.004f, 0.002f, 1},
        {0.004f, 0.004f, 0.0031f, 1},
    };
    for (const Case& c : cases) {
        PoseRig p;
        HeroRecord& h = p.rig.hero;
        h.state = 3;
        JointSpring& s = h.spring_bank[5];
        s.angle = {f(c.angle_x), f(c.angle), f(c.angle)};
        s.offset = {f(c.offset), f(c.offset), f(c.offset)};
        s.active = 1;
        h.spring_active_list = {{0, 5}, {1, 3}};
        const HeroVec3 before = s.angle;
        p.step(0);
        EXPECT_EQ(s.active, c.active) << c.angle_x << " " << c.offset;
        const bool listed = std::find(h.spring_active_list.begin(), h.spring_active_list.end(),
                                      SpringActiveEntry{0, 5}) != h.spring_active_list.end();
        EXPECT_EQ(listed, c.active == 1);
        EXPECT_EQ(s.angle == before, c.active == 0);
    }
}

// Spring 16 is stepped only with a back item and is never listed; without
// one the springs of group 0 alone are stepped.
TEST(HeroPoseStep, TheBackItemSpring) {
    for (bool back : {false, true}) {
        PoseRig p;
        HeroRecord& h = p.rig.hero;
        h.state = 3;
        if (back) h.back_item = BackItem{};
        h.spring_bank[16].angle = {f(0.3f), f(0.0f), f(0.0f)};
        h.spring_bank[16].stiffness = f(0.1f);
        p.step(0);
        EXPECT_EQ(h.spring_bank[16].active, back ? 1 : 0);
        EXPECT_EQ(h.spring_bank[16].angle[0] == f(0.3f), !back);
        EXPECT_EQ(std::count(h.spring_active_list.begin(), h.spring_active_list.end(), SpringActiveEntry{0, 16}),
                  0);
    }
}

// With the blink code 0 the eyes never blink; with 104 a blink is due
// 20..226 ticks after the previous one started and starts on the first tick
// past it; -1 makes it exactly 20. The fixed poses are listed while it runs.
TEST(HeroPoseStep, BlinkSpacing) {
    struct Case {
        uint32_t code;
        int32_t least, most;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{104, 20, 226}, Case{0xFFFFFFFFu, 20, 20}}) {
        PoseRig p;
        HeroRecord& h = p.rig.hero;
        h.state = 3;
        h.state_fx_code = c.code;
        int32_t last_start = -1, least = 1 << 30, most = -1, blinks = 0;
        for (int32_t tick = 0; tick < 6000; ++tick) {
            const int32_t counter = h.fixed_pose_counter;
            const int32_t due = h.next_blink_tick;
            p.step(tick);
            if (counter == 0 && h.fixed_pose_counter == 2) {
                ++blinks;
                if (last_start >= 0) {
                    EXPECT_EQ(tick, due + 1);
                }
                last_start = tick;
                least = std::min(least, h.next_blink_tick - tick);
                most = std::max(most, h.next_blink_tick - tick);
            }
            const auto listed = std::count_if(h.spring_active_list.begin(), h.spring_active_list.end(),
                                              [](const SpringActiveEntry& e) { return e.kind == 1; });
            ASSERT_EQ(listed, h.fixed_pose_counter != 0 ? 7 : 0) << tick;
        }
        if (c.code == 0) {
            EXPECT_EQ(blinks, 0);
            continue;
        }
        EXPECT_GT(blinks, 25);
        EXPECT_GE(least, c.least);
        EXPECT_LE(most, c.most);
        if (c.code == 104) {
            EXPECT_LT(least, 60);  // the spread is used
            EXPECT_GT(most, 180);
        }
    }
}

// The blink of twelve counter steps: 2, 3, ... 11, then 0.
TEST(HeroPoseStep, TheFixedPoseCounterRunsToTwelve) {
    PoseRig p;
    HeroRecord& h = p.rig.hero;
    h.state = 3;
    h.state_fx_code = 104;
    h.next_blink_tick = 0;
    std::vector<int32_t> seen;
    for (int32_t tick = 1; tick <= 11; ++tick) {
        p.step(tick);
        seen.push_back(h.fixed_pose_counter);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
}

// Holding an item with the item pose active 0.5 before the room's wall: the
// arm spring bends down and the full-body hold pose is blocked this tick.
TEST(HeroPoseStep, ArmBendBeforeAWall) {
    struct Case {
        float x;
        uint8_t layer_mode;
        uint32_t item;
        bool bends;
    };
    const Case cases[] = {
        {119.5f, 1, 3, true},
        {119.5f, 0, 3, false},   // nothing held
        {119.5f, 1, 26, false},  // item 26 never bends the arm
        {117.0f, 1, 3, false},   // the wall is out of reach
    };
    for (const Case& c : cases) {
        HeroRig rig(Ps2Vec{f(c.x), f(102.0f), f(static_cast<float>(room::kUpper)), {}});
        RecordingPoseNeighbours n;
        rig.set_pose_neighbours(&n);
        HeroRecord& h = rig.hero;
        h.state = 3;
        h.item_pose_active = 1;
        h.item_pose_blocked = 1;
        h.held_item_layer_mode = c.layer_mode;
        h.held_item_id = c.item;
        hero_pose_step(h, rig.args(), 0);
        EXPECT_EQ(h.item_pose_blocked, c.bends ? 1 : 0) << c.x;
        const Ps2Float k = n.targets[9].angle_impulse[1];
        if (c.bends) {
            // The hit is on the wall at x 120, 0.7 up: d = sqrt(0.25 + 0.49).
            const float d = std::sqrt(0.25f + 0.49f);
            EXPECT_NEAR(k.to_host(), (0.45f - d + 1.3f) / 1.3f * 1.25f * -1.2217305f, 1e-5f);
            EXPECT_EQ(n.targets[9].stiffness, f(0.05f));
        } else {
            EXPECT_EQ(k, f(0.0f));
        }
    }
}

TEST(HeroPoseStep, PeeringDownADrop) {
    struct Case {
        float depth, reach;
        float head;
    };
    const Case cases[] = {
        {2.0f, 0.5f, 2.0f * 0.026179938f + 0.19198622f},   // the depth limits it
        {20.0f, 0.1f, 0.47123888f},                        // at most 27 degrees
        {20.0f, 0.9f, (1.0f - 0.9f) * 0.61086524f},        // the reach limits it
    };
    for (const Case& c : cases) {
        PoseRig p;
        HeroRecord& h = p.rig.hero;
        h.state = 0;
        h.look_timer = 1;  // a look-around would be due
        h.drop_ahead = 1;
        h.drop_ahead_depth = f(c.depth);
        h.drop_ahead_reach = f(c.reach);
        h.wall_ahead_distance = f(1.5f);
        h.idle_sway.timers = {5, 5, 5, 5};
        const uint32_t seed = p.rig.seed;
        p.step(0);
        EXPECT_EQ(p.neighbours.targets[3].angle_impulse[1], f(c.head)) << c.depth;
        EXPECT_EQ(p.neighbours.targets[1].angle_impulse[1], f(0.7f * c.head));
        EXPECT_EQ(p.neighbours.targets[3].stiffness, f(0.015f));
        EXPECT_EQ(h.look_timer, 1);  // no look-around this tick
        EXPECT_EQ(p.rig.seed, seed);
    }
}

TEST(HeroPoseStep, ScalesApproachTheirTargets) {
    PoseRig p;
    HeroRecord& h = p.rig.hero;
    h.state = 3;
    h.zinko_light_boost = 1;
    h.zuvovuzaz_fast_anim = 1;
    h.back_item = BackItem{};
    std::vector<float> glow, spring15;
    for (int32_t tick = 0; tick < 20; ++tick) {
        p.step(tick);
        glow.push_back(h.body_glow_scale.to_host());
        spring15.push_back(h.spring15_scale.to_host());
    }
    EXPECT_FLOAT_EQ(glow[0], 1.05f);
    EXPECT_EQ(glow.back(), 1.8f);
    EXPECT_FLOAT_EQ(spring15[0], 0.97f);
    EXPECT_EQ(spring15.back(), 1.57f);
    // The spring gets the scale from before this tick's move.
    EXPECT_EQ(h.spring_bank[15].scale, f(1.57f));
    EXPECT_EQ(p.neighbours.targets[16].scale_request, f(1.8f));
}

// The smoothed scales are record values like any other: an infinity or a
// NaN reaches the springs as the largest float of its sign, and a denormal
// as a zero of its sign.
TEST(HeroPoseStep, ScaleRequestsAreSanitised) {
    struct Case {
        uint32_t stored, requested;
    };
    const Case cases[] = {
        {0x7F800000u, 0x7F7FFFFFu},  // +infinity
        {0xFFC00000u, 0xFF7FFFFFu},  // a negative NaN
        {0x80000123u, 0x80000000u},  // a negative denormal
        {0x3F800000u, 0x3F800000u},  // 1.0 as it is
    };
    for (const Case& c : cases) {
        PoseRig p;
        HeroRecord& h = p.rig.hero;
        h.state = 3;
        h.zinko_light_boost = 1;
        h.back_item = BackItem{};
        h.body_glow_scale = Ps2Float::from_bits(c.stored);
        h.spring15_scale = Ps2Float::from_bits(c.stored);
        p.step(0);
        EXPECT_EQ(p.neighbours.targets[16].scale_request.bits, c.requested) << std::hex << c.stored;
        EXPECT_EQ(p.neighbours.targets[15].scale_request.bits, c.requested) << std::hex << c.stored;
    }
}

// ---- The body code's row selection -------------------------------------------------------

TEST(Mat4RowsSelect, PicksRowsAndFlushesZeroExponents) {
    Ps2Mat4 rows{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[r][c] = f(static_cast<float>(10 * r + c + 1));
    rows[2][1] = Ps2Float::from_bits(0x80000123u);  // a negative denormal
    Ps2Mat4 out{};
    mat4_rows_select(out, {2, 0, 0, 3}, rows);
    EXPECT_EQ(out[0][0], f(21.0f));
    EXPECT_EQ(out[0][1], Ps2Float::from_bits(0x80000000u));
    EXPECT_EQ(out[1], rows[0]);
    EXPECT_EQ(out[2], rows[0]);
    EXPECT_EQ(out[3], rows[3]);
}

TEST(Mat4RowsSelectDeathTest, AnIndexOfFourStops) {
    Ps2Mat4 rows{};
    Ps2Mat4 out{};
    EXPECT_DEATH(mat4_rows_select(out, {0, 1, 4, 3}, rows), "index out of bounds: the len is 4 but the index is 4");
}

}  // namespace
}  // namespace qz::game::test
