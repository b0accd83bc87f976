// The Dadudedurerevu's pose states: held on the socket (class 341) and
// turned to its heading, and their ends.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float socket_value(Ps2Float v) { return v.to_host(); }

// The hero in the "use" pose on moby 4, `dx` from its centre, `turn` off its
// heading of 1.0.
struct SocketRig {
    HeroRig rig;
    SocketRig(float dx, float turn, uint16_t class_id = 341, uint64_t kind = 1) {
        HeroRecord& hero = rig.hero;
        hero.state = 57;
        hero.held_item_id = 22;
        hero.ground_hit_kind = kind;
        hero.ground_hit_moby = 4;
        const float x = socket_value(hero.position.x), y = socket_value(hero.position.y),
                    z = socket_value(hero.position.z);
        rig.tick.reference = ReferenceMoby{1, 4, {f(x + dx), f(y), f(z)}, class_id, f(1.0f).bits};
        hero.rotation.z = f(1.0f - turn);
        hero.velocity = {f(0.5f), f(0.5f), f(0.5f), f(0.0f)};
    }
    bool motion() { return dadudedurerevu_pose_motion(rig.hero, rig.args()); }
};

TEST(DadudedurerevuPose, HeldOnTheSocket) {
    struct Case {
        float dx;
        float vx;
    };
    for (const Case& c : {Case{0.5f, 0.033333335f}, Case{-0.5f, -0.033333335f}, Case{0.02f, 0.02f}}) {
        SocketRig s(c.dx, 0.0f);
        ASSERT_TRUE(s.motion());
        EXPECT_NEAR(socket_value(s.rig.hero.velocity.x), c.vx, 1e-5f) << c.dx;
        EXPECT_EQ(s.rig.hero.velocity.y, f(0.0f)) << c.dx;
        EXPECT_EQ(s.rig.hero.velocity.z, f(0.0f)) << c.dx;
    }
}

TEST(DadudedurerevuPose, TurnsToTheSocketNineDegreesAFrame) {
    SocketRig s(0.0f, 170.0f * 3.14159265f / 180.0f);
    float yaw = socket_value(s.rig.hero.rotation.z);
    int frames = 0;
    while (std::fabs(yaw - 1.0f) > 1e-5f && frames < 40) {
        ASSERT_TRUE(s.motion());
        const float now = socket_value(s.rig.hero.rotation.z);
        EXPECT_LE(std::fabs(now - yaw), 0.15707964f + 1e-6f);
        yaw = now;
        ++frames;
    }
    EXPECT_EQ(frames, 19);  // 170 degrees at 9 a frame
    // The short way round: 4 behind the heading is 2.28 ahead of it, and
    // the new yaw is wrapped too.
    SocketRig back(0.0f, -4.0f);
    ASSERT_TRUE(back.motion());
    EXPECT_NEAR(socket_value(back.rig.hero.rotation.z), 5.0f + 0.15707964f - 2.0f * 3.14159265f, 1e-5f);
}

// The turn's edges, bit for bit: a difference of exactly +pi is wrapped to
// -pi and one of exactly -pi is kept, so both turn the negative way; a large
// turn stops at exactly pi / 20 either way.
TEST(DadudedurerevuPose, TheTurnAtAHalfTurnAndAtItsLimit) {
    constexpr float kPi = 3.14159265f;
    struct Case {
        float heading, yaw, after;
    };
    const Case cases[] = {
        {kPi, 0.0f, -0.15707964f},
        {-kPi, 0.0f, -0.15707964f},
        {1.0f, 0.0f, 0.15707964f},
        {-1.0f, 0.0f, -0.15707964f},
        {3.0f, -3.0f, ((-3.0f + -0.15707964f) + kPi) + kPi},  // 6 ahead is 0.28 behind
    };
    for (const Case& c : cases) {
        SocketRig s(0.0f, 0.0f);
        s.rig.tick.reference.heading = f(c.heading).bits;
        s.rig.hero.rotation.z = f(c.yaw);
        ASSERT_TRUE(s.motion());
        EXPECT_EQ(s.rig.hero.rotation.z, f(c.after)) << c.heading << " from " << c.yaw;
    }
}

TEST(DadudedurerevuPose, NothingOffTheSocket) {
    struct Case {
        const char* what;
        uint16_t class_id;
        uint64_t kind;
    };
    for (const Case& c : {Case{"another class", 340, 1}, Case{"the level's ground", 341, 0}}) {
        SocketRig s(0.5f, 0.5f, c.class_id, c.kind);
        ASSERT_TRUE(s.motion()) << c.what;
        EXPECT_EQ(s.rig.hero.velocity.x, f(0.5f)) << c.what;
        EXPECT_EQ(s.rig.hero.rotation.z, f(0.5f)) << c.what;
    }
}

// Putting the item away ends "in" and "use" at once; "out" plays to its end.
TEST(DadudedurerevuPose, TheEnds) {
    struct Case {
        uint32_t state;
        uint32_t item;
        uint32_t after;
    };
    for (const Case& c : {Case{56, 22, 56}, Case{56, 8, 0}, Case{57, 8, 0}, Case{58, 8, 58}}) {
        HeroRig rig;
        rig.hero.state = c.state;
        rig.hero.held_item_id = c.item;
        rig.anim.anim_start(f(5.0f), 60, 0);
        dadudedurerevu_pose_logic(rig.hero, rig.args());
        EXPECT_EQ(rig.hero.state, c.after) << c.state << " " << c.item;
    }
    HeroRig out;
    out.hero.state = 58;
    out.anim.anim_start(f(5.0f), 60, 0);
    for (int t = 0; t < 1000 && out.hero.state == 58; ++t) {
        out.anim.anim_advance(f(1.0f));
        dadudedurerevu_pose_logic(out.hero, out.args());
    }
    EXPECT_EQ(out.hero.state, 0u);
}

}  // namespace
}  // namespace qz::game::test
