// The hero on the Vivavezev's rope: the angle wrap (also for huge angles),
// the rope spring against a plainly written model, the pull's braking point,
// the swing's entry, release, rope and kick, and headless pull and swing runs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/vivavezev.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float viva_value(Ps2Float v) { return v.to_host(); }

// The wrap as a plain loop: 2 pi added or taken off until in range.
float viva_plain_wrap(float a) {
    const float pi = 3.14159265f, two_pi = 6.28318531f;
    while (a >= pi || a < -pi) a = a >= pi ? a - two_pi : a + two_pi;
    return a;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kVivaRunGoldens[] = {
    {"VivavezevPullRun.ReeledIn", 150, 0x8cf785931f3bf0ee,
     {0x1d4ea9d623c7a2e7, 0xe2a5d0ce3431242a, 0x545dbec1aeb86d1e, 0x88ab2069b64a0727}},
    {"VivavezevSwingRun.Swings", 200, 0x38185d9970f1d27f,
     {0x22b7b85dbeb01de1, 0x039b95a790a4dda3, 0xf4b2605230643db9, 0x818e124663470450, 0x0c8bc161de45dca9}},
};

TEST(VivavezevWrap, KeepsTheLoopsResultAndEndsOnHugeAngles) {
    std::mt19937 gen(26);
    std::uniform_real_distribution<float> angle(-1.0e5f, 1.0e5f);
    for (int i = 0; i < 3000; ++i) {
        const float a = i < 2000 ? angle(gen) : angle(gen) * 1.0e-4f;
        ASSERT_EQ(std::bit_cast<uint32_t>(vivavezev_wrap(a)), std::bit_cast<uint32_t>(viva_plain_wrap(a))) << a;
    }
    // A viva_sanitised infinity and other angles where a step of 2 pi changes
    // nothing: the loop would never end; the remainder rule brings them in.
    for (const float a : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e30f, -3.0e9f}) {
        const float w = vivavezev_wrap(a);
        EXPECT_GE(w, -3.14159265f) << a;
        EXPECT_LT(w, 3.14159265f) << a;
    }
}

// One rope step as written out: the spring, its two clamps, and the rest.
RopeSpring viva_plain_rope(float rest, float w, float speed, float k, float c, float max_rate) {
    const float force = rest - w;
    float s = k * force - c * speed + speed;
    if (max_rate > 0.0f) {
        if (s > max_rate) s = max_rate;
        if (s < -max_rate) s = -max_rate;
    }
    const float reach = std::fabs(force);
    if (s > reach) s = reach;
    if (s < -reach) s = -reach;
    float n = w + s;
    if (max_rate * 0.01f > std::fabs(rest - n)) {
        n = rest;
        s = 0.0f;
    }
    return {n, s};
}

// A swing state under a pivot 3 above the hero, its rope values random.
struct VivaSwingRig {
    HeroRig rig;
    VivaSwingRig() {
        HeroRecord& hero = rig.hero;
        hero.state = 44;
        hero.state_kind = 14;
        hero.vivavezev_state.swing_pivot = {f(100.5f), f(102.0f), f(13.0f)};
        hero.vivavezev_state.swing_gravity = f(0.0075f);
    }
    bool motion() { return vivavezev_motion(rig.hero, rig.args()); }
};

float viva_draw(std::mt19937& gen, int kind) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (kind) {
        case 0: return unit(gen) * 4.0f;
        case 1: return unit(gen) * 0.5f - 0.25f;
        case 2: return unit(gen) * 1.0e-3f;
        case 3: return 0.0f;
        default: return std::bit_cast<float>(static_cast<uint32_t>(gen()));
    }
}

float viva_sanitised(float v) {
    if (std::isnan(v) || std::isinf(v)) return std::signbit(v) ? -std::numeric_limits<float>::max()
                                                               : std::numeric_limits<float>::max();
    return v;
}

float viva_flushed(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v; }

// The rope's length and speed after a swing step, bit for bit against the
// model, over random rest lengths, lengths, speeds and spring values
// (ordinary, tiny, zero and any bit pattern).
TEST(VivavezevRope, TheSpringAgainstAPlainModel) {
    std::mt19937 gen(2603);
    for (int i = 0; i < 4000; ++i) {
        VivaSwingRig s;
        VivavezevState& v = s.rig.hero.vivavezev_state;
        const int kind = i % 5;
        const float rest = viva_draw(gen, kind), w = viva_draw(gen, i % 3 == 0 ? 0 : kind), speed = viva_draw(gen, (i / 5) % 5);
        const float k = viva_draw(gen, (i / 7) % 5), c = viva_draw(gen, (i / 11) % 5), max_rate = viva_draw(gen, (i / 13) % 5);
        v.rope_rest_length = Ps2Float::from_host(rest);
        v.rope_length = Ps2Float::from_host(w);
        v.rope_length_speed = Ps2Float::from_host(speed);
        v.rope_stiffness = Ps2Float::from_host(k);
        v.rope_damping = Ps2Float::from_host(c);
        v.rope_max_rate = Ps2Float::from_host(max_rate);
        ASSERT_TRUE(s.motion());
        const auto in = [](Ps2Float x) { return viva_sanitised(formats::ps2_to_ieee(x).to_host()); };
        const RopeSpring want = viva_plain_rope(in(Ps2Float::from_host(rest)), in(Ps2Float::from_host(w)),
                                           in(Ps2Float::from_host(speed)), in(Ps2Float::from_host(k)),
                                           in(Ps2Float::from_host(c)), in(Ps2Float::from_host(max_rate)));
        ASSERT_EQ(v.rope_length.bits, Ps2Float::from_host(viva_flushed(want.length)).bits) << i;
        ASSERT_EQ(v.rope_length_speed.bits, Ps2Float::from_host(viva_flushed(want.speed)).bits) << i;
    }
}

// Without an anchor the rest length is 0: the rope shortens toward the
// pivot by at most its largest change a frame, and the hero moves with it.
TEST(VivavezevRope, WithoutAnAnchorTheRopeShortensAtMostTheLargestChange) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.vivavezev_state.swing_point = {f(100.5f), f(102.0f), f(14.0f)};
    hero.swing_target_kind = 0;
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 44, true));
    EXPECT_EQ(hero.vivavezev_state.rope_rest_length, f(0.0f));
    EXPECT_EQ(hero.vivavezev_state.rope_max_rate, f(0.18333334f));
    float length = viva_value(hero.vivavezev_state.rope_length);
    EXPECT_FLOAT_EQ(length, 4.0f);
    for (int t = 0; t < 5; ++t) {
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        const float now = viva_value(hero.vivavezev_state.rope_length);
        EXPECT_LT(now, length) << t;
        EXPECT_GE(now, length - 0.18333334f - 1e-6f) << t;
        length = now;
    }
    // Pulled up toward the pivot by what the rope lost.
    EXPECT_NEAR(viva_value(hero.position.z) - 10.0f, 4.0f - length, 0.01f);
}

TEST(VivavezevSwing, EntryTakesTheAnchorsRopeWhereItGivesOne) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint32_t entry_kind;
        float stiffness;
        uint32_t prev_kind;
        float rest, k, c, rate, gravity;
    };
    const Case cases[] = {
        {"a listed anchor", 1, 0, 0.05f, 0, 2.5f, 0.05f, 0.4f, 0.2f, 0.0075f},
        {"a listed anchor without stiffness", 1, 0, 0.0f, 0, 2.5f, 0.025f, 0.4f, 0.2f, 0.0075f},
        {"an unusable anchor", 1, 2, 0.05f, 0, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.0075f},
        {"no anchor", 0, 0, 0.05f, 0, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.0075f},
        {"from a fall", 0, 0, 0.0f, 2, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.01f},
        {"from a jump", 0, 0, 0.0f, 4, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.0125f},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        rig.tick.swing_targets = {SwingTarget{7, c.entry_kind, {f(103.5f), f(106.0f), f(10.0f)}, f(0.0f), f(2.5f),
                                              f(0.3f), f(c.stiffness), f(0.4f), f(0.2f), 0}};
        hero.swing_target_kind = c.kind;
        hero.swing_target_handle = 7;
        hero.vivavezev_state.swing_point = {f(100.5f), f(102.0f), f(14.0f)};
        hero.state_kind = c.prev_kind;
        hero.fall_gravity = f(0.01f);
        hero.jump_gravity = f(0.0125f);
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 44, true)) << c.what;
        const VivavezevState& v = hero.vivavezev_state;
        EXPECT_EQ(v.rope_rest_length, f(c.rest)) << c.what;
        EXPECT_EQ(v.rope_stiffness, f(c.k)) << c.what;
        EXPECT_EQ(v.rope_damping, f(c.c)) << c.what;
        EXPECT_EQ(v.rope_max_rate, f(c.rate)) << c.what;
        EXPECT_EQ(v.swing_gravity, f(c.gravity)) << c.what;
        const bool listed = c.kind == 1 && c.entry_kind != 2;
        EXPECT_FLOAT_EQ(viva_value(v.rope_length), listed ? 5.0f : 4.0f) << c.what;  // 3-4-5 or straight up
        EXPECT_EQ(hero.state_kind, 14u) << c.what;
        EXPECT_EQ(hero.vivavezev_countdown, 40) << c.what;
        EXPECT_EQ(hero.anim_speed, f(0.7f)) << c.what;
    }
}

TEST(VivavezevSwing, ReleaseEndsItOnlyAfterFrameTen) {
    struct Case {
        int32_t frames;
        uint32_t state;
        uint32_t released;
    };
    for (const Case& c : {Case{10, 44, 0}, Case{11, 45, 1}, Case{39, 45, 1}, Case{40, 45, 0}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 44;
        hero.state_frames = c.frames;
        hero.attack_button_mask = pad::kR1;
        rig.pad.buttons = 0;
        vivavezev_step(hero, rig.args());
        EXPECT_EQ(hero.state, c.state) << c.frames;
        EXPECT_EQ(hero.vivavezev_state.vivavezev_released, c.released) << c.frames;
        if (c.state == 45) {
            EXPECT_EQ(hero.fall_gravity, f(0.0075f));
            EXPECT_EQ(hero.air_brake, f(0.00194444f));
        }
    }
    // Held: the swing goes on.
    HeroRig rig;
    rig.hero.state = 44;
    rig.hero.state_frames = 50;
    rig.hero.attack_button_mask = pad::kR1;
    rig.pad.buttons = pad::kR1;
    vivavezev_step(rig.hero, rig.args());
    EXPECT_EQ(rig.hero.state, 44u);
}

// Slow in the first half under the pivot: a kick along the swing heading,
// (kick - 0.3 kick + 0.047 d) limited to d = 0.23333335 - speed.
TEST(VivavezevSwing, ASlowFirstHalfGetsAKick) {
    for (const bool first_half : {true, false}) {
        VivaSwingRig s;
        HeroRecord& hero = s.rig.hero;
        VivavezevState& v = hero.vivavezev_state;
        v.swing_first_half = first_half ? 1 : 0;
        v.swing_heading = f(0.0f);
        v.rope_length = f(3.0f);
        v.rope_rest_length = f(3.0f);
        v.rope_max_rate = f(0.18333334f);
        hero.rotation.z = f(0.0f);
        ASSERT_TRUE(s.motion());
        if (first_half) {
            EXPECT_NEAR(viva_value(v.swing_kick), 0.047f * 0.23333335f, 1e-5f);
            EXPECT_GT(viva_value(hero.velocity.x), 0.0f);
        } else {
            EXPECT_EQ(v.swing_kick, f(0.0f));
        }
    }
}

// From 11.9 away, the pull speeds up by 1/45 a frame and brakes on the
// first frame whose braking equation -0.0058333334 t^2 + v t - (D - 1.9)
// has a (positive) root.
TEST(VivavezevPull, BrakingStartsAtTheFirstFrameWithARoot) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.vivavezev_state.pull_point = {f(112.4f), f(102.0f), f(10.0f)};
    hero.attack_button_mask = pad::kR1;
    rig.pad.buttons = pad::kR1;
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 37, true));
    double travelled = 0.0;
    int braked = -1, predicted = -1;
    for (int t = 0; t < 60 && braked < 0; ++t) {
        const double v = std::min(0.45, (t + 1) / 45.0);
        const double d = 11.9 - travelled;
        if (predicted < 0 && v * v - 4.0 * 0.0058333334 * (d - 1.9) >= 0.0) predicted = t;
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        EXPECT_NEAR(viva_value(hero.vivavezev_state.pull_speed), v, 1e-5) << t;
        if (hero.state_phase == 1) braked = t;
        // The hero moves along the pull by the velocity it asked for.
        const float step = viva_value(hero.velocity.x);
        hero.position.x = f(viva_value(hero.position.x) + step);
        hero.frame_speed = f(step);
        travelled += step;
    }
    ASSERT_GE(predicted, 0);
    EXPECT_EQ(braked, predicted);
    EXPECT_GT(viva_value(hero.vivavezev_state.pull_frames_left), 0.0f);
}

TEST(VivavezevFire, IdleOnceTheVivavezevIsPutAway) {
    for (const uint32_t item : {12u, 8u}) {
        HeroRig rig;
        rig.hero.held_item_id = item;
        rig.hero.vivavezev_state.pull_point = {f(104.5f), f(105.0f), f(10.0f)};
        ASSERT_TRUE(hero_set_state(rig.hero, rig.args(), 36, true));
        EXPECT_FLOAT_EQ(viva_value(rig.hero.target_heading), std::atan2(3.0f, 4.0f));
        vivavezev_step(rig.hero, rig.args());
        EXPECT_EQ(rig.hero.state, item == 12 ? 36u : 0u);
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

struct VivaRun {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<float> distance;  // to the target
};

void viva_run_tick(HeroRig& rig, VivaRun& out, uint32_t buttons, const std::array<float, 3>& target) {
    rig.step(pad_stick(0.0f, 0.0f, buttons));
    Digest d;
    digest_fields(d, rig);
    out.digests.push_back(d.finish());
    out.states.push_back(rig.hero.state);
    const float dx = viva_value(rig.hero.position.x) - target[0], dy = viva_value(rig.hero.position.y) - target[1],
                dz = viva_value(rig.hero.position.z) - target[2];
    out.distance.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// A pull toward a listed target 8 away and 2 up, the button held: 150 ticks.
VivaRun viva_pull_run() {
    HeroRig rig(Ps2Vec{f(98.0f), f(102.0f), f(10.0f), {}}, 91);
    const std::array<float, 3> target{106.0f, 102.0f, 12.0f};
    rig.tick.swing_targets = {SwingTarget{5, 0, {f(target[0]), f(target[1]), f(target[2])}}};
    rig.hero.pull_target_kind = 1;
    rig.hero.pull_target_handle = 5;
    rig.hero.held_item_id = 12;
    rig.hero.attack_button_mask = pad::kR1;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 37, true));
    VivaRun out;
    for (int t = 0; t < 150; ++t) viva_run_tick(rig, out, pad::kR1, target);
    return out;
}

TEST(VivavezevPullRun, ReeledInThenDownAgain) {
    const VivaRun first = viva_pull_run();
    const VivaRun second = viva_pull_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kVivaRunGoldens, "VivavezevPullRun.ReeledIn", first.digests));
    size_t left = 0;
    while (left < first.states.size() && first.states[left] == 37) ++left;
    ASSERT_LT(left, first.states.size());
    EXPECT_LT(first.distance[left - 1], 2.5f);  // braked about 1.9 before it
    EXPECT_LT(first.distance[left - 1], first.distance[0] - 5.0f);
    EXPECT_TRUE(first.states[left] == 0 || first.states[left] == 6) << first.states[left];
}

// A swing under a target 3 above, the button held for 100 ticks, then let
// go: 200 ticks.
VivaRun viva_swing_run() {
    HeroRig rig(Ps2Vec{f(100.5f), f(102.0f), f(11.0f), {}}, 92);
    const std::array<float, 3> pivot{102.5f, 102.0f, 14.0f};
    rig.tick.swing_targets = {SwingTarget{9, 0, {f(pivot[0]), f(pivot[1]), f(pivot[2])}, f(0.0f), f(2.5f), f(0.3f),
                                          f(0.0f), f(0.0f), f(0.0f), 0}};
    rig.hero.swing_target_kind = 1;
    rig.hero.swing_target_handle = 9;
    rig.hero.held_item_id = 12;
    rig.hero.attack_button_mask = pad::kR1;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 44, true));
    rig.hero.vivavezev_state.swing_control = 1;
    VivaRun out;
    for (int t = 0; t < 200; ++t) viva_run_tick(rig, out, t < 100 ? pad::kR1 : 0, pivot);
    return out;
}

TEST(VivavezevSwingRun, SwingsOnTheRopeThenFallsAndLands) {
    const VivaRun first = viva_swing_run();
    const VivaRun second = viva_swing_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kVivaRunGoldens, "VivavezevSwingRun.Swings", first.digests));
    // Dropped onto the floor first, then reeled up and held on the rope.
    for (size_t t = 0; t < 100; ++t) {
        ASSERT_EQ(first.states[t], 44u) << t;
        if (t >= 10) {
            EXPECT_LT(first.distance[t], 3.8f) << t;
        }
    }
    EXPECT_NEAR(first.distance[99], 2.5f + 0.15f, 0.6f);  // the rope at its rest length
    EXPECT_EQ(first.states[100], 45u);
    EXPECT_NE(first.states.back(), 44u);
    EXPECT_NE(first.states.back(), 45u);  // landed
}

}  // namespace
}  // namespace qz::game::test
