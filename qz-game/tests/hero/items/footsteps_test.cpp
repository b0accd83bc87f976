// The footsteps: the 14 silent ticks of state 2 and its 22nd, the marks of
// the walk and run sequences, and the footprint's rules and point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/footsteps.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_sound_fakes.hpp"

namespace qz::game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Animation services that answer a scripted query and one posed joint: the
// layered pose is one matrix whose last row is the joint's model-space point.
RecordingHeroAnim foot_anim() {
    RecordingHeroAnim anim;
    anim.layered_pose = {Ps2Mat4{}};
    return anim;
}

// The sound services over their own log; each play moves the seed a step.
struct FootSound {
    CallLog log;
    RecordingTickSound services{log};
    FootSound() { services.seed_steps = 1; }
};

HeroAnimQuery foot_query(uint8_t seq, float time, float delta, uint8_t target) {
    HeroAnimQuery q;
    q.active_seq = seq;
    q.target_seq = target;
    q.time = f32(time);
    q.time_delta = f32(delta);
    return q;
}

// A hero of level 7 walking on surface 5 (no prints) in state 1.
HeroRecord foot_hero() {
    HeroRecord h;
    h.level = 7;
    h.state = 1;
    h.state_frames = 40;
    h.ground_surface = 5;
    h.ground_sound_class = 2;
    return h;
}

struct FootRun {
    std::vector<std::string> calls;
    size_t prints = 0;
};

FootRun foot_run(HeroRecord h, const HeroAnimQuery& q) {
    RecordingHeroAnim anim = foot_anim();
    anim.answer = q;
    FootSound sound;
    MobyRecord moby;
    moby.class_id = 0;
    uint32_t seed = 0;
    footsteps_step(h, moby, anim, nullptr, sound.services, seed);
    return {sound.log.calls(), h.effect_requests.size()};
}

TEST(Footsteps, StateTwoIsSilentForFourteenTicksAndStepsOnTheTwentySecond) {
    // A query that passes the walk's foot-1 mark every tick.
    const HeroAnimQuery passing = foot_query(3, 17.5f, 1.0f, 3);
    const HeroAnimQuery idle = foot_query(3, 5.0f, 1.0f, 7);  // a blend: no marks
    struct Case {
        int32_t tick;
        bool pass;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {1, true, {}},
        {14, true, {}},
        {15, true, {"sound.level_class(0, 7, 2, 1, false)"}},
        {21, false, {}},
        {22, false, {"sound.level_class(0, 7, 2, 0, false)"}},
        {22, true, {"sound.level_class(0, 7, 2, 0, false)", "sound.level_class(0, 7, 2, 1, false)"}},
        {23, false, {}},
    };
    for (const Case& c : cases) {
        HeroRecord h = foot_hero();
        h.state = 2;
        h.state_frames = c.tick;
        EXPECT_THAT(foot_run(h, c.pass ? passing : idle).calls, ElementsAreArray(c.calls)) << "tick " << c.tick;
    }
    // Another state is never held back, and has no 22nd-tick step.
    HeroRecord h = foot_hero();
    h.state_frames = 3;
    EXPECT_THAT(foot_run(h, passing).calls, ElementsAre("sound.level_class(0, 7, 2, 1, false)"));
    h.state_frames = 22;
    EXPECT_THAT(foot_run(h, idle).calls, IsEmpty());
}

TEST(Footsteps, MarksOfWalkAndRun) {
    struct Case {
        uint8_t seq, target;
        float time, delta;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {3, 3, 50.0f, 1.0f, {"sound.level_class(0, 7, 2, 0, false)"}},  // passed 49.5
        {3, 3, 50.0f, 0.5f, {"sound.level_class(0, 7, 2, 0, false)"}},  // the step reaches the mark exactly
        {3, 3, 50.0f, 0.4f, {}},                           // came from past the mark
        {3, 3, 49.5f, 1.0f, {}},                           // on the mark: not past it
        {3, 3, 17.25f, 1.0f, {"sound.level_class(0, 7, 2, 1, false)"}},
        {3, 3, 13.0f, 1.0f, {}},  // the run's mark is not the walk's
        {4, 4, 13.0f, 1.0f, {"sound.level_class(0, 7, 2, 0, false)"}},
        {4, 4, 1.5f, 0.5f, {"sound.level_class(0, 7, 2, 1, false)"}},
        // Both, foot 0 first.
        {4, 4, 18.0f, 17.5f, {"sound.level_class(0, 7, 2, 0, false)", "sound.level_class(0, 7, 2, 1, false)"}},
        {4, 3, 13.0f, 1.0f, {}},  // current and target differ
        {5, 5, 50.0f, 49.0f, {}},  // no marks
        {4, 4, 0.5f, 0.5f, {}},    // the start of the sequence is no mark
    };
    for (const Case& c : cases)
        EXPECT_THAT(foot_run(foot_hero(), foot_query(c.seq, c.time, c.delta, c.target)).calls,
                    ElementsAreArray(c.calls))
            << int{c.seq} << " " << c.time << " " << c.delta;
    EXPECT_THAT(footstep_marks(3), ElementsAre(::testing::Field(&FootstepMark::frame, 49.5f),
                                               ::testing::Field(&FootstepMark::frame, 17.0f)));
}

TEST(Footsteps, NoneWithABodyAndTheMagneticFlagWithReradazozi) {
    const HeroAnimQuery passing = foot_query(4, 13.0f, 1.0f, 4);
    HeroRecord h = foot_hero();
    h.active_body = 1;
    EXPECT_THAT(foot_run(h, passing).calls, IsEmpty());
    h = foot_hero();
    h.boots_channel_state = 2;
    h.boots_item = item_id::kReradazozi;
    EXPECT_THAT(foot_run(h, passing).calls, ElementsAre("sound.level_class(0, 7, 2, 0, true)"));
    h.boots_item = 27;
    EXPECT_THAT(foot_run(h, passing).calls, ElementsAre("sound.level_class(0, 7, 2, 0, false)"));
}

// The step names the hero's level, never the ground surface: the surface
// reaction has left that at -1 by the time the footsteps run, and a level
// of its own keeps every mark of the run heard.
TEST(Footsteps, TheStepNamesTheLevelNotTheSurface) {
    const HeroAnimQuery passing = foot_query(4, 13.0f, 1.0f, 4);
    for (const int16_t surface : {int16_t{-1}, int16_t{5}, int16_t{12}}) {
        HeroRecord h = foot_hero();
        h.ground_surface = surface;
        EXPECT_THAT(foot_run(h, passing).calls, ElementsAre("sound.level_class(0, 7, 2, 0, false)")) << surface;
        h.level = 1;
        EXPECT_THAT(foot_run(h, passing).calls, ElementsAre("sound.level_class(0, 1, 2, 0, false)")) << surface;
    }
}

// A hero on the room floor (height 10) facing +y on surface 12, his joints
// posed 0.3 above his feet point.
HeroRecord print_hero() {
    HeroRecord h;
    h.ground_surface = 12;
    h.ground_sound_class = 0;
    h.rotation.z = f32(1.5707964f);
    JointGroups groups(24);
    groups[22] = {3, 22};
    groups[23] = {4, 23};
    h.joint_groups = SharedBox<JointGroups>::make(groups);
    h.moby_snapshot.rows = {Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}},
                            Ps2Vec{{}, {}, ps2::kOne, {}}};
    h.moby_snapshot.position = vec(100.0f, 102.0f, 10.0f);
    h.moby_snapshot.scale = f32(1024.0f);
    return h;
}

TEST(Footprint, RulesForNone) {
    struct Case {
        const char* name;
        void (*edit)(HeroRecord&);
        uint32_t foot;
        uint32_t kind;
    };
    const std::vector<Case> cases{
        {"surface 12, foot 0", [](HeroRecord&) {}, 0, 19},
        {"foot 1", [](HeroRecord&) {}, 1, 19},
        {"foot 2", [](HeroRecord&) {}, 2, 255},
        {"another surface", [](HeroRecord& h) { h.ground_surface = 11; }, 0, 255},
        {"a surface-sound byte", [](HeroRecord& h) { h.ground_sound_class = 1; }, 0, 255},
        {"riding", [](HeroRecord& h) { h.riding = 1; }, 0, 255},
        {"a body", [](HeroRecord& h) { h.active_body = 1; }, 0, 255},
    };
    for (const Case& c : cases) {
        HeroRecord h = print_hero();
        c.edit(h);
        RecordingHeroAnim anim = foot_anim();
        EXPECT_EQ(footprint_for(h, &anim, nullptr, c.foot).kind, c.kind) << c.name;
    }
}

TEST(Footprint, PointAheadOfTheJointOnTheGround) {
    const CollisionWorld world{hero_room_level()};
    HeroRecord h = print_hero();
    RecordingHeroAnim anim = foot_anim();
    anim.layered_pose[0][3] = Ps2Vec{f32(0.1f), f32(-0.2f), f32(0.3f), ps2::kOne};
    const EffectRequest r = footprint_for(h, &anim, &world, 1);
    ASSERT_EQ(r.kind, 19u);
    EXPECT_THAT(anim.layered_joints, ElementsAre(4, 23));  // foot 1's joint group
    const FootprintRequest* p = r.as<FootprintRequest>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->yaw, f32(1.5707964f));
    EXPECT_EQ(p->other_foot, 0u);
    // The joint at (100.1, 101.8, 10.3); 0.15 ahead along +y (the console
    // cosine of the quarter turn is not quite 0).
    const formats::Ps2SinCos sc = formats::ps2_sincos(f32(1.5707964f));
    const Ps2Float jx = f32(100.0f + 0.1f), jy = f32(102.0f - 0.2f);
    EXPECT_EQ(p->point[0], formats::ps2_add(jx, formats::ps2_mul(f32(0.15f), sc.cos)));
    EXPECT_EQ(p->point[1], formats::ps2_add(jy, formats::ps2_mul(f32(0.15f), sc.sin)));
    EXPECT_NEAR(host(p->point[1]), 101.95f, 1e-4f);
    EXPECT_EQ(p->point[2], formats::ps2_add(f32(10.0f), f32(0.04f)));  // the floor + 0.04
    // Without a world the ground is 0.
    EXPECT_EQ(footprint_for(h, &anim, nullptr, 1).as<FootprintRequest>()->point[2], f32(0.04f));
    // An infinite yaw is stored as the largest finite float.
    h.rotation.z = Ps2Float::from_bits(0x7F800000u);
    EXPECT_EQ(footprint_for(h, &anim, nullptr, 0).as<FootprintRequest>()->yaw, Ps2Float::from_bits(0x7F7FFFFFu));
}

TEST(Footprint, FootstepOnSurfaceTwelveQueuesItsPrint) {
    HeroRecord h = print_hero();
    h.level = 3;
    h.state = 1;
    RecordingHeroAnim anim = foot_anim();
    anim.answer = foot_query(4, 13.0f, 1.0f, 4);
    FootSound sound;
    MobyRecord moby;
    uint32_t seed = 0;
    footsteps_step(h, moby, anim, nullptr, sound.services, seed);
    EXPECT_THAT(sound.log.calls(), ElementsAre("sound.level_class(0, 3, 0, 0, false)"));
    ASSERT_EQ(h.effect_requests.size(), 1u);
    EXPECT_EQ(h.effect_requests[0].as<FootprintRequest>()->other_foot, 1u);
    EXPECT_EQ(seed, 1u);
}

TEST(Footprint, HeroCoreLinkGivesTheSamePrint) {
    const CollisionWorld world{hero_room_level()};
    HeroRecord h = print_hero();
    RecordingHeroAnim anim = foot_anim();
    anim.layered_pose[0][3] = Ps2Vec{f32(0.1f), f32(0.0f), f32(0.3f), ps2::kOne};
    HeroTickContext ctx;
    ctx.world = &world;
    uint32_t seed = 0;
    const HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
    EXPECT_EQ(footprint_effect(h, args, 0), footprint_for(h, &anim, &world, 0));
    EXPECT_EQ(footprint_effect(h, args, 0).kind, 19u);
}

}  // namespace
}  // namespace qz::game::test
