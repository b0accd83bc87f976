/*
 * Runs kep2_hero_capsule_update tick by tick and checks the two things it does: it picks a target
 * height, lift and radius from the hero's state and group, then moves the current values toward
 * them in limited steps. A contact close by holds back the second part but not the first. The
 * radius is also compared with a double-precision spring that runs beside it.
 */
#include "qz-game2/src/hero/physics/capsule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qz::game2 {
namespace {

Kep2Hero kep2_capsule_hero(uint32_t state, int32_t group) {
    Kep2Hero h = kep2_hero_new({0, 0, 0}, 0.0f);
    h.state = state;
    h.group = group;
    return h;
}

TEST(Kep2HeroCapsule, TargetsByStateAndGroup) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t group;
        float height, lift, radius;
    };
    const Case cases[] = {
        {"stand", 0, 0, 0.8f, 0.7f, 0.45f},       {"crouch", 4, 12, 0.35f, 0.7f, 0.45f},
        {"fall", 6, 2, 0.8f, 0.5f, 0.45f},        {"group 17", 0x30, 17, 0.0f, 0.0f, 0.45f},
        {"group 18", 0x31, 18, 0.0f, 0.0f, 0.45f}, {"state 124", 124, 5, 0.8f, 0.7f, 0.8f},
    };
    for (const Case& c : cases) {
        Kep2Hero h = kep2_capsule_hero(c.state, c.group);
        int ticks = 0;
        float last_height = h.capsule_height;
        // There is no early exit: all 200 updates run, so the exact checks below also show that a
        // value stays put once reached. The longest height change, 0.8 to 0.0 at 0.02 a tick,
        // takes about 40.
        for (; ticks < 200; ++ticks) {
            kep2_hero_capsule_update(h);
            ASSERT_LE(std::fabs(h.capsule_height - last_height), 0.02f + 1e-7f) << c.what;
            last_height = h.capsule_height;
        }
        EXPECT_EQ(h.capsule_target_height, c.height) << c.what;
        EXPECT_EQ(h.capsule_target_lift, c.lift) << c.what;
        EXPECT_EQ(h.capsule_target_radius, c.radius) << c.what;
        EXPECT_EQ(h.capsule_height, c.height) << c.what;
        EXPECT_EQ(h.capsule_lift, c.lift) << c.what;
        EXPECT_EQ(h.capsule_radius, c.radius) << c.what;
    }
    // The crouch: 0.02 a tick.
    Kep2Hero crouch = kep2_capsule_hero(4, 12);
    kep2_hero_capsule_update(crouch);
    EXPECT_FLOAT_EQ(crouch.capsule_height, 0.78f);
    // A jump after its hold and before the apex lifts by the rise lift.
    Kep2Hero jump = kep2_capsule_hero(9, 4);
    jump.jump_hold_ticks = 3;
    jump.rise_lift = 0.3f;
    jump.ticks_in_state = 2;
    kep2_hero_capsule_update(jump);
    EXPECT_EQ(jump.capsule_target_lift, 0.7f) << "still in the hold";
    // The hold is over once ticks_in_state equals jump_hold_ticks: 2 of 3 still gives 0.7, 3 gives
    // the rise lift.
    jump.ticks_in_state = 3;
    kep2_hero_capsule_update(jump);
    EXPECT_EQ(jump.capsule_target_lift, 0.3f);
    jump.past_apex = 1;
    kep2_hero_capsule_update(jump);
    EXPECT_EQ(jump.capsule_target_lift, 0.7f) << "past the apex";
}

TEST(Kep2HeroCapsule, RadiusSpringFollowsTheDampedModel) {
    Kep2Hero h = kep2_capsule_hero(124, 5);
    double radius = 0.45, rate = 0.0;
    for (int tick = 0; tick < 120; ++tick) {
        kep2_hero_capsule_update(h);
        const double diff = 0.8 - radius;
        // The damped rate is limited twice, first to the top rate and then to the distance left,
        // which is what prevents an overshoot. The first tick gives 0.02 * 0.35 = 0.007.
        rate = std::clamp(rate - 0.3 * rate + 0.02 * diff, -0.06666667, 0.06666667);
        rate = std::clamp(rate, -std::fabs(diff), std::fabs(diff));
        radius += rate;
        // The snap distance is 1 % of the top rate. It ends the spring's slow creep, so the radius
        // can equal 0.8 exactly.
        if (std::fabs(0.8 - radius) < 0.00066666666) radius = 0.8;
        ASSERT_NEAR(h.capsule_radius, radius, 1e-5) << tick;
        ASSERT_LE(h.capsule_radius, 0.8f) << "never past the target";
    }
    EXPECT_EQ(h.capsule_radius, 0.8f);
}

TEST(Kep2HeroCapsule, AContactNearByHoldsTheChange) {
    struct Case {
        const char* what;
        Kep2Vec3 contact;
        int32_t previous_group;
        bool changes;
    };
    const Case cases[] = {
        {"touching beside", {0.2f, 0.0f, 5.0f}, 0, false},  // within half the radius 0.45, whatever the height
        {"at half the radius", {0.225f, 0.0f, 0.0f}, 0, false},
        {"farther", {0.0f, 0.3f, 0.0f}, 0, true},
        {"farther on the diagonal", {0.2f, 0.2f, 0.0f}, 0, true},  // 0.28 away
        {"just left group 18", {0.1f, 0.0f, 0.0f}, 18, true},
        // Measured from the hero where he stands (1, 2, 3).
        {"beside, away from the origin", {1.1f, 2.0f, 9.0f}, 0, false},
        {"farther, away from the origin", {1.0f, 2.3f, 3.0f}, 0, true},
    };
    for (const Case& c : cases) {
        Kep2Hero h = kep2_capsule_hero(4, 12);
        // A contact x of 1 or more marks the two cases measured from (1, 2, 3); the others keep
        // the hero at the origin.
        if (c.contact[0] >= 1.0f) h.position = {1.0f, 2.0f, 3.0f};
        h.contact = 1;
        h.contact_point = c.contact;
        h.previous_group = c.previous_group;
        kep2_hero_capsule_update(h);
        // One free crouch update takes the height from 0.8 to 0.78, so a height still at 0.8 means
        // the change was held.
        EXPECT_EQ(h.capsule_height != 0.8f, c.changes) << c.what;
        EXPECT_EQ(h.capsule_target_height, 0.35f) << c.what << ": the targets are set either way";
    }
}

}  // namespace
}  // namespace qz::game2
