// The Radiveza-Vava stomp and the pack wall rebound, and headless glide and
// stomp runs through the hero's frame update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float stomp_value(Ps2Float v) { return v.to_host(); }

// A stomping hero `frames` frames into the stomp, well above the floor.
struct StompRig {
    HeroRig rig;
    explicit StompRig(int32_t frames = 0) {
        HeroRecord& hero = rig.hero;
        hero.position.z = f(14.0f);
        hero.prev_state = 7;
        EXPECT_TRUE(hero_set_state(hero, rig.args(), 34, true));
        hero.state_frames = frames;
        hero.airborne_frames = 3;
        hero.contact_frames = 3;
    }
    void logic(uint32_t pressed = 0) {
        rig.pad.pressed = pressed;
        pack_states_logic(rig.hero, rig.args());
    }
    bool motion() { return pack_states_motion(rig.hero, rig.args()); }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kPackRunGoldens[] = {
    {"PackGlideRun.GlidesDownAndLands", 120, 0x10c7f61b0310eaf9,
     {0xa5653e90314d7ecd, 0x0d6efb2395688682, 0x095358f988cc30a0}},
    {"PackStompRun.RisesHangsFalls", 200, 0xce0e1862a9fa5864,
     {0x6c1bfd689c9477b4, 0xc2a142c84e5f8863, 0x6a855be863224266, 0xaf55820aefb2c40d, 0x881e59d58eaf3c0e}},
};

TEST(PackStomp, CrossInTheFirstElevenFramesTurnsItIntoALongJump) {
    struct Case {
        const char* what;
        int32_t frames;
        uint32_t prev, prev_prev;
        uint32_t state;
    };
    const Case cases[] = {
        {"after a jump", 5, 7, 0, 16},
        {"at frame 11", 11, 7, 0, 16},
        {"at frame 12", 12, 7, 0, 34},
        {"after a double jump", 5, 14, 0, 34},
        {"after a Radiveza-Vava long jump", 5, 16, 0, 34},
        {"after a jump out of the water", 5, 18, 0, 34},
        {"after a burn bounce", 5, 60, 0, 34},
        {"from a fall after a long jump", 5, 6, 16, 34},
        {"from a glide after a long jump", 5, 8, 16, 34},
        {"from a fall after a jump", 5, 6, 7, 16},
    };
    for (const Case& c : cases) {
        StompRig s(c.frames);
        s.rig.hero.prev_state = c.prev;
        s.rig.hero.prev_prev_state = c.prev_prev;
        s.logic(pad::kCross);
        EXPECT_EQ(s.rig.hero.state, c.state) << c.what;
    }
    // Held but not pressed in this tick: nothing.
    StompRig held(5);
    held.rig.pad.buttons = pad::kCross;
    held.logic(0);
    EXPECT_EQ(held.rig.hero.state, 34u);
}

// Rise toward 0.095 by at most 0.019444443 a tick for 12 frames, hang to
// frame 33, then fall by the pack's fall acceleration; the first negative
// speed marks the descent.
TEST(PackStomp, RiseHangAndFall) {
    struct Case {
        int32_t frames;
        float vz, after;
        bool descending;
    };
    const Case cases[] = {
        {0, 0.0f, 0.019444443f, false},  {11, 0.09f, 0.095f, false}, {11, 0.2f, 0.2f - 0.019444443f, false},
        {12, 0.05f, 0.05f, false},       {33, 0.05f, 0.05f, false},  {34, 0.05f, 0.05f - 0.027777778f, false},
        {34, 0.01f, 0.01f - 0.027777778f, true},
    };
    for (const Case& c : cases) {
        StompRig s(c.frames);
        s.rig.hero.velocity.z = f(c.vz);
        ASSERT_TRUE(s.motion());
        EXPECT_FLOAT_EQ(stomp_value(s.rig.hero.velocity.z), c.after) << c.frames << " " << c.vz;
        EXPECT_EQ(s.rig.hero.stomp_descending, c.descending ? 1 : 0) << c.frames << " " << c.vz;
    }
}

TEST(PackStomp, NoSteeringAndTheGroundSpeedRunsDown) {
    StompRig s(20);
    HeroRecord& hero = s.rig.hero;
    hero.ground_speed = f(0.05f);
    hero.velocity = {f(0.03f), f(0.04f), f(0.0f), f(0.0f)};
    hero.stick = {f(1.0f), f(0.0f)};
    ASSERT_TRUE(s.motion());
    EXPECT_EQ(hero.target_speed, f(0.0f));
    const float speed = 0.05f - 1.0f / 120.0f;
    EXPECT_FLOAT_EQ(stomp_value(hero.ground_speed), speed);
    // The velocity keeps its direction at the new speed.
    EXPECT_NEAR(stomp_value(hero.velocity.x), 0.6f * speed, 1e-7f);
    EXPECT_NEAR(stomp_value(hero.velocity.y), 0.8f * speed, 1e-7f);
}

uint32_t stomp_payload_word(const std::array<uint8_t, 40>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// While coming down in the air, one area query a tick at the hero's feet,
// naming the tick's world and moby table; on the ground one camera shake
// however many ticks he stands there.
TEST(PackStomp, TheAreaQueryWhileComingDownAndOneShakeOnTheGround) {
    StompRig s(40);
    HeroRecord& hero = s.rig.hero;
    hero.stomp_descending = 1;
    hero.velocity.z = f(-0.1f);
    hero.position = {f(101.0f), f(102.5f), f(12.0f), f(1.0f)};
    hero.rotation.z = f(0.0f);
    ASSERT_TRUE(s.motion());
    ASSERT_EQ(hero.moby_requests.size(), 1u);
    const MobyRequest& r = hero.moby_requests[0];
    EXPECT_NE(r.kind, 2u);
    EXPECT_NE(r.kind, ~uint64_t{0});
    ASSERT_TRUE(r.source.has_value());
    EXPECT_EQ(r.source->world, &s.rig.world);
    EXPECT_EQ(r.source->mobys, &s.rig.mobys);
    EXPECT_FALSE(r.knock.has_value());
    EXPECT_EQ(stomp_payload_word(r.payload, 0), 0u);
    EXPECT_EQ(stomp_payload_word(r.payload, 4), 0u);
    EXPECT_EQ(stomp_payload_word(r.payload, 8), f(1.0f).bits);   // cos of the yaw 0
    EXPECT_EQ(stomp_payload_word(r.payload, 12), f(0.0f).bits);  // sin
    EXPECT_EQ(stomp_payload_word(r.payload, 16), 0u);
    EXPECT_EQ(stomp_payload_word(r.payload, 20), 0u);
    EXPECT_EQ(stomp_payload_word(r.payload, 24), 196608u);
    EXPECT_EQ(stomp_payload_word(r.payload, 28), f(1.0f).bits);
    EXPECT_EQ(stomp_payload_word(r.payload, 32), 1u);
    EXPECT_EQ(stomp_payload_word(r.payload, 36), 0u);
    EXPECT_EQ(r.word_a, uint64_t{f(101.0f).bits} | uint64_t{f(102.5f).bits} << 32);
    EXPECT_EQ(r.word_b, uint64_t{f(11.5f).bits} | uint64_t{f(1.0f).bits} << 32);
    EXPECT_EQ(r.value_a, 16u);
    EXPECT_EQ(r.value_b, f(0.8f).bits);
    EXPECT_TRUE(hero.camera_shake_requests.empty());

    hero.airborne_frames = 0;
    for (int t = 0; t < 5; ++t) ASSERT_TRUE(s.motion());
    EXPECT_EQ(hero.moby_requests.size(), 1u);
    ASSERT_EQ(hero.camera_shake_requests.size(), 1u);
    EXPECT_EQ(hero.camera_shake_requests[0], (CameraShakeRequest{f(0.2f), 40, 0}));
    EXPECT_EQ(hero.stomp_shake_count, 5);
}

TEST(PackStomp, TheRiseAsksNothingOfTheMobys) {
    StompRig s(3);
    for (int t = 0; t < 5; ++t) ASSERT_TRUE(s.motion());
    EXPECT_TRUE(s.rig.hero.moby_requests.empty());
    EXPECT_TRUE(s.rig.hero.camera_shake_requests.empty());
}

// The animation is timed to reach the stomp's target time at the touchdown
// only while coming down off the ground; otherwise it plays at 1.0. The end
// of the sequence is the way back to idle.
TEST(PackStomp, AnimationTimingAndTheEnd) {
    struct Case {
        const char* what;
        uint8_t descending;
        int16_t contact;
        bool timed;
    };
    const Case cases[] = {{"coming down in the air", 1, 3, true},
                          {"rising", 0, 3, false},
                          {"coming down on the ground", 1, 0, false}};
    for (const Case& c : cases) {
        StompRig s(40);
        HeroRecord& hero = s.rig.hero;
        hero.stomp_descending = c.descending;
        hero.contact_frames = c.contact;
        hero.velocity.z = f(-0.05f);
        hero.anim_speed = f(0.25f);
        s.logic();
        EXPECT_GT(hero.stomp_land_ticks, 0) << c.what;  // 4 above the floor
        if (c.timed) {
            EXPECT_NE(hero.anim_speed, f(1.0f)) << c.what;
            EXPECT_NE(hero.anim_speed, f(0.25f)) << c.what;
        } else {
            EXPECT_EQ(hero.anim_speed, f(1.0f)) << c.what;
        }
        EXPECT_EQ(hero.state, 34u) << c.what;
    }
    StompRig s(40);
    for (int t = 0; t < 1000 && s.rig.hero.state == 34; ++t) {
        s.rig.anim.anim_advance(f(1.0f));
        s.logic();
    }
    EXPECT_EQ(s.rig.hero.state, 0u);
}

// The wall rebound: pushed back along the rebound heading, slowing, turned
// to face the wall; the end of its sequence is idle.
TEST(PackRebound, MotionAndEnd) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.prev_state = 10;
    hero.rotation.z = f(0.0f);
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 122, true));
    hero.ground_distance = f(0.0f);
    ASSERT_TRUE(pack_states_motion(hero, rig.args()));
    const float speed = 0.15f - 0.00666666683f;
    EXPECT_FLOAT_EQ(stomp_value(hero.ground_speed), speed);
    const float heading = stomp_value(hero.rebound_heading);
    EXPECT_NEAR(stomp_value(hero.velocity.x), speed * std::cos(heading), 1e-6f);
    EXPECT_NEAR(stomp_value(hero.velocity.y), speed * std::sin(heading), 1e-6f);
    EXPECT_EQ(hero.velocity.z, f(0.0f));  // on the ground
    for (int t = 0; t < 1000 && hero.state == 122; ++t) {
        rig.anim.anim_advance(f(1.0f));
        pack_states_logic(hero, rig.args());
    }
    EXPECT_EQ(hero.state, 0u);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

struct PackRunTrace {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<float> vz;
    std::vector<float> height;  // above the floor
    size_t area_queries = 0;
    size_t shakes = 0;
};

void pack_stomp_run_tick(HeroRig& rig, PackRunTrace& out, const PadFrame& pad) {
    rig.step(pad);
    Digest d;
    digest_fields(d, rig);
    out.digests.push_back(d.finish());
    out.states.push_back(rig.hero.state);
    out.vz.push_back(stomp_value(rig.hero.velocity.z));
    out.height.push_back(stomp_value(rig.hero.position.z) - static_cast<float>(room::kFloor));
    out.area_queries += rig.hero.moby_requests.size();
    out.shakes += rig.hero.camera_shake_requests.size();
    // The tick drains both lists after the frame update.
    rig.hero.moby_requests.clear();
    rig.hero.camera_shake_requests.clear();
}

// The Rozu-Rore glide from 3 above the floor of the room, Cross held and
// the stick pushed forward, until he lands: 120 ticks.
PackRunTrace pack_glide_run() {
    HeroRig rig(Ps2Vec{f(100.5f), f(102.0f), f(10.0f), {}}, 77);
    rig.step(pad_stick(0.0f, 0.0f));  // standing on the floor
    rig.hero.position.z = f(13.0f);
    rig.hero.pack_item = 2;
    rig.hero.pack_channel_state = 2;
    rig.hero.prev_state = 10;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 8, true));
    rig.hero.airborne_frames = 1;  // off the ground since the jump before it
    PackRunTrace out;
    for (int t = 0; t < 120; ++t) pack_stomp_run_tick(rig, out, pad_stick(0.0f, -1.0f, pad::kCross));
    return out;
}

TEST(PackGlideRun, GlidesDownAndLandsWalking) {
    const PackRunTrace first = pack_glide_run();
    const PackRunTrace second = pack_glide_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kPackRunGoldens, "PackGlideRun.GlidesDownAndLands", first.digests));
    size_t landed = 0;
    while (landed < first.states.size() && first.states[landed] == 8) ++landed;
    ASSERT_LT(landed, first.states.size());
    ASSERT_GT(landed, 30u);
    // The glide comes down at 0.036 a tick and ends within 0.4 of the floor.
    for (size_t t = 1; t < landed; ++t) {
        EXPECT_FLOAT_EQ(first.vz[t], -0.036f) << t;
        EXPECT_LT(first.height[t], first.height[t - 1]) << t;
    }
    EXPECT_LE(first.height[landed - 1], 0.4f + 0.036f);
    EXPECT_EQ(first.states[landed], 2u);  // the stick is pushed: a walk
    EXPECT_EQ(first.area_queries, 0u);
}

// The stomp from 1 above the floor with no input: rise, hang, fall, land
// and back to idle at the end of its sequence: 200 ticks.
PackRunTrace pack_stomp_run() {
    HeroRig rig(Ps2Vec{f(100.5f), f(102.0f), f(11.0f), {}}, 78);
    // The stomp's sequence runs 60 frames (long enough to be timed to the
    // touchdown).
    HeroSequenceSet set = hero_sequence_set();
    HeroSequence& stomp = *set.sequences[42];
    stomp.frames.resize(60, stomp.frames.back());
    for (size_t k = 0; k < 60; ++k) stomp.frames[k].time = static_cast<int16_t>(16 * k);
    stomp.end_count = 60;
    rig.anim = live_hero_anim(nullptr, set);
    rig.hero.airborne_frames = 1;
    rig.hero.prev_state = 7;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 34, true));
    PackRunTrace out;
    for (int t = 0; t < 200; ++t) pack_stomp_run_tick(rig, out, pad_stick(0.0f, 0.0f));
    return out;
}

TEST(PackStompRun, RisesHangsFallsShakesOnceAndEndsInIdle) {
    const PackRunTrace first = pack_stomp_run();
    const PackRunTrace second = pack_stomp_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kPackRunGoldens, "PackStompRun.RisesHangsFalls", first.digests));
    for (size_t t = 1; t < 12; ++t) {
        EXPECT_GT(first.height[t], first.height[t - 1]) << t;
    }
    size_t top = 0;
    for (size_t t = 0; t < first.height.size(); ++t)
        if (first.height[t] > first.height[top]) top = t;
    EXPECT_GT(top, 12u);
    EXPECT_GT(first.height[top], 2.0f);
    // Down again and on the floor; one shake; area queries on the way down.
    EXPECT_EQ(first.shakes, 1u);
    EXPECT_GT(first.area_queries, 5u);
    EXPECT_EQ(first.states.back(), 0u);
    EXPECT_EQ(first.height.back(), 0.0f);
}

}  // namespace
}  // namespace qz::game::test
