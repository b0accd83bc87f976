// ActorScene actor effects: when the per-tick step acts (flow mode, pending scene,
// level, scene number and frame), what it queues, the random steps of the
// spark burst and the motion effect, and the step inside the moby run.
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Small builders make scene actors with or without a pose, ActorScene hangs them on a one-creature
// level as the pending scene, and run() performs one scene step and returns how many random steps
// it took. The tests then read what the step left behind in the shared level: the deferred queue,
// the transforms filed beside it and the particle rig's list of requests. Expected floats are
// recomputed on the host and mostly compared bit for bit. Flow mode, level, scene number and frame
// must be set before the step is called, since the step is chosen from them.
SceneActor actor(uint16_t class_id, std::optional<uint64_t> moby, std::array<float, 3> position = {1, 2, 3}) {
    SceneActor a;
    a.class_id = class_id;
    a.moby = moby;
    a.position = position;
    a.scale = 2048.0f;
    return a;
}

// A one-joint class whose pose turns, stretches and moves its joint, so that
// no row of the pose is an axis and the translation is not zero.
// `x_scale` stretches the joint along its x axis (4096 = 1).
std::shared_ptr<const formats::MobyBindPose> posed_actor_class(uint16_t x_scale = 8192) {
    // The class is encoded to bytes and parsed back, so the pose passes through the real parsers.
    // On the scale where 4096 is 1, the default x stretch of 8192 doubles the joint and the y
    // value 6144 makes it one and a half times as long.
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    formats::test::FrameSpec frame;
    frame.quats = {{0x2000, 0x1000, -0x0800, 0x7000}};
    frame.scales = {{x_scale, 6144, 4096, 0, 0x80}};
    frame.translations = {{40, -20, 60, 0}};
    formats::test::SequenceSpec sequence;
    // Both frames are the same, so the pose does not depend on which of the two is taken.
    sequence.frames = {frame, frame};
    spec.sequences = {sequence};
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    // A failed parse gives a null class instead of stopping the test, so callers that need a real
    // pose have to check class_data.
    if (!cls.ok()) return nullptr;
    // The sequences can only be parsed after the class, because their pointers come out of it.
    auto sequences = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!sequences.ok()) return nullptr;
    return std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(*cls, std::move(*sequences)));
}

// Joint list 0 holds joint 0 alone, which is what joint_pose_matrix(a, 0) resolves. Everything
// else, including the scale of 2048, comes from actor().
SceneActor posed_actor(uint16_t class_id, std::optional<uint64_t> moby, std::array<float, 3> position,
                       uint16_t x_scale = 8192) {
    SceneActor a = actor(class_id, moby, position);
    a.class_data = posed_actor_class(x_scale);
    a.joint_lists = std::make_shared<const std::vector<std::vector<uint8_t>>>(std::vector<std::vector<uint8_t>>{{0}});
    return a;
}

// The constructor presets flow mode 2, so a test that wants the step to stay idle has to change
// the level afterwards. The arguments are level, scene number and frame, in that order.
struct ActorScene {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    ActorScene(uint32_t current_level, int64_t number, int32_t frame, std::vector<SceneActor> actors) {
        level.game.flow_mode = 2;
        level.game.current_level = current_level;
        level.game.pending_scene = PendingScene{std::move(actors), number, frame};
    }
    uint32_t run() {
        ServicesContext ctx = level.context(5);
        // The seed is copied before the step, since the count returned is the distance between the
        // two seeds.
        const uint32_t before = ctx.seed;
        scene_actor_step(ctx);
        return test::lcg_steps(before, ctx.seed);
    }
    // This is a reference into the level and not a snapshot, so it shows whatever the queue holds
    // at the time of reading.
    const std::vector<DeferredCall>& calls() const { return level.game.deferred.calls; }
};

TEST(SceneActorStep, NothingOutsideFlowModeTwoOrWithoutAScene) {
    // The modes lie on both sides of 2. The actor is one that level 0 would queue, so an empty
    // queue can only come from the mode.
    for (uint32_t mode : {0u, 1u, 3u}) {
        ActorScene s(0, 0, 0, {actor(530, 1)});
        s.level.game.flow_mode = mode;
        EXPECT_EQ(s.run(), 0u);
        EXPECT_TRUE(s.calls().empty()) << mode;
    }
    // Here the mode is still 2 and only the scene is taken away.
    ActorScene none(0, 0, 0, {actor(530, 1)});
    none.level.game.pending_scene.reset();
    none.run();
    EXPECT_TRUE(none.calls().empty());
}

TEST(SceneActorStep, LevelZeroPlacesEveryActorOfClass530) {
    // Scene number 9 shows that level 0 does not look at the number. The class 531 actor in the
    // middle is skipped, leaving two calls from three actors.
    ActorScene s(0, 9, 0, {actor(530, 1), actor(531, 1), actor(530, std::nullopt, {4, 5, 6})});
    EXPECT_EQ(s.run(), 0u);
    ASSERT_EQ(s.calls().size(), 2u);
    EXPECT_EQ(s.calls()[0].kind, 2);
    EXPECT_EQ(s.calls()[0].argument, 1u);
    EXPECT_EQ(s.calls()[1].argument, ~uint64_t{0}) << "an actor without a moby: -1";
    // Without joint lists the pose is the identity: axis rows, then the
    // actor point (its position, the translation being 0) with w 1.
    const MobyTransform& t = s.level.game.deferred.transforms.at(1);
    // The transform is filed under the moby number and not the queue slot: slot 1 belongs to the
    // actor at 4, 5, 6, while the entry found under 1 carries 1, 2, 3.
    const MobyTransform expected = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0),
                                    f(0), f(0), f(1), f(0), f(1), f(2), f(3), f(1)};
    EXPECT_EQ(t, expected);
}

TEST(SceneActorPose, ThePointScalesTheTranslationByScaleOver1024) {
    // The second row traces as 2048 / 1024 = 2, so x is 1 + 2 x 4 = 9, y is 2 - 16 = -14 and z is
    // 3 + 24 = 27. A scale of 0 drops the translation and leaves the actor's own position. The
    // values are exact in binary, so equality is fair.
    struct Case {
        float scale;
        std::array<float, 3> translation;
        std::array<float, 4> point;
    };
    // The actor stands at (1, 2, 3); the pose's w does not reach the point.
    const Case cases[] = {
        {1024, {4, -8, 12}, {5, -6, 15, 1}},
        {2048, {4, -8, 12}, {9, -14, 27, 1}},
        {512, {-4, 8, 0.5f}, {-1, 6, 3.25f, 1}},
        {0, {4, -8, 12}, {1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SceneActor a = actor(530, 1);
        a.scale = c.scale;
        Ps2Mat4 pose{};
        pose[3] = {f(c.translation[0]), f(c.translation[1]), f(c.translation[2]), f(7)};
        EXPECT_EQ(scene_actor_point(a, pose), c.point) << c.scale;
    }
}

TEST(SceneActorPose, AListPastTheLastOrEmptyIsTheIdentity) {
    SceneActor a = posed_actor(530, 1, {1, 2, 3});
    // The class is null if the fixture failed to parse, and the comparison below would then say
    // nothing about lists.
    ASSERT_TRUE(a.class_data);
    const Ps2Mat4 posed = joint_pose_matrix(a, 0);
    // If the fixture's own pose were the identity, the checks on the other lists would pass for
    // the wrong reason.
    ASSERT_NE(posed[0], (Ps2Vec{f(1), f(0), f(0), f(0)})) << "the fixture's pose turns the joint";
    a.joint_lists = std::make_shared<const std::vector<std::vector<uint8_t>>>(std::vector<std::vector<uint8_t>>{{0}, {}});
    // List 1 exists but is empty, while 2 and 9 lie past the end of the two lists.
    for (uint32_t n : {1u, 2u, 9u}) {
        const Ps2Mat4 m = joint_pose_matrix(a, n);
        EXPECT_EQ(m[0], (Ps2Vec{f(1), f(0), f(0), f(0)})) << n;
        EXPECT_EQ(m[1], (Ps2Vec{f(0), f(1), f(0), f(0)})) << n;
        EXPECT_EQ(m[2], (Ps2Vec{f(0), f(0), f(1), f(0)})) << n;
        EXPECT_EQ(m[3], (Ps2Vec{f(0), f(0), f(0), f(1)})) << n;
    }
}

TEST(SceneActorStep, LevelZeroTakesThePosesAxesAndTheActorPoint) {
    const SceneActor a = posed_actor(530, 1, {10, -20, 5});
    // The pose is taken from the same function the step relies on, so this test covers how rows
    // and point are laid out in the transform, not the pose's own values.
    const Ps2Mat4 pose = joint_pose_matrix(a, 0);
    ActorScene s(0, 0, 0, {a});
    s.run();
    ASSERT_EQ(s.calls().size(), 1u);
    const MobyTransform& t = s.level.game.deferred.transforms.at(1);
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t[4 * r + k], pose[r][static_cast<int>(k)]) << r << " " << k;
    // Scale 2048: twice the pose's translation from the actor's position.
    EXPECT_EQ(t[12], f(10.0f + 2.0f * pose[3].x.to_host()));
    EXPECT_EQ(t[13], f(-20.0f + 2.0f * pose[3].y.to_host()));
    EXPECT_EQ(t[14], f(5.0f + 2.0f * pose[3].z.to_host()));
    EXPECT_EQ(t[15], f(1));
}

TEST(SceneActorStep, AFullQueueTakesNoMore) {
    // With 63 calls already waiting, two more would make 65. The first actor takes the last of the
    // 64 places and the second is dropped.
    ActorScene s(0, 0, 0, {actor(530, 1), actor(530, 1)});
    for (int i = 0; i < 63; ++i) s.level.game.deferred.calls.push_back(DeferredCall{});
    s.run();
    EXPECT_EQ(s.calls().size(), 64u);
}

TEST(SceneActorStep, LevelSevenTakesActorFourOfScene4) {
    struct Case {
        int64_t scene;
        size_t actors;
        uint16_t class_id;
        bool moby;
        bool queued;
    };
    // Each row after the first changes one condition: scene number, actor count, class or moby.
    // With four actors, index 4 does not exist.
    const Case cases[] = {{4, 5, 532, true, true}, {3, 5, 532, true, false}, {4, 4, 532, true, false},
                          {4, 5, 533, true, false}, {4, 5, 532, false, false}};
    for (const Case& c : cases) {
        // The filler actors have the right class but moby 0, so an argument of 1 proves that the
        // call came from index 4.
        std::vector<SceneActor> list(c.actors, actor(532, 0));
        if (c.actors > 4) list[4] = actor(c.class_id, c.moby ? std::optional<uint64_t>(1) : std::nullopt);
        ActorScene s(7, c.scene, 0, list);
        s.run();
        ASSERT_EQ(s.calls().size(), c.queued ? 1u : 0u) << c.scene << " " << c.actors;
        if (c.queued) {
            EXPECT_EQ(s.calls()[0].kind, 2);
            EXPECT_EQ(s.calls()[0].argument, 1u);
        }
    }
}

TEST(SceneActorStep, LevelFourteenSparksOnFrames28To33) {
    // 28 and 33 are the inclusive ends, and 27 and 34 are the first frames outside them.
    for (int32_t frame : {27, 28, 30, 33, 34}) {
        ActorScene s(14, 0, frame, {actor(1, 0), actor(2, 1)});
        const uint32_t steps = s.run();
        const bool on = frame >= 28 && frame <= 33;
        // Four bursts of eight steps: size, two at once, elevation, speed and three jitters.
        EXPECT_EQ(steps, on ? 32u : 0u) << frame;
        ASSERT_EQ(s.calls().size(), on ? 1u : 0u) << frame;
        if (on) {
            EXPECT_EQ(s.calls()[0].kind, 3);
            // Moby 1 belongs to the second actor, so the sparks come from index 1 and not from the
            // first in the list.
            EXPECT_EQ(s.calls()[0].argument, 1u);
            EXPECT_EQ(s.level.rig->particles.fills53.size(), 8u);
        }
    }
    // Only the scene number differs from a case that sparks.
    ActorScene other(14, 1, 30, {actor(1, 0), actor(2, 1)});
    EXPECT_EQ(other.run(), 0u);
    // Unlike on level 0, an actor without a moby stops the effect here before a single random step
    // is taken.
    ActorScene no_moby(14, 0, 30, {actor(1, 0), actor(2, std::nullopt)});
    EXPECT_EQ(no_moby.run(), 0u);
}

TEST(SceneActorSparks, BurstsFollowTheirDraws) {
    ActorScene s(14, 0, 30, {actor(1, 0), actor(2, 1)});
    ServicesContext ctx = s.level.context(5);
    // The test replays the draws on its own copy of the seed. They must be made in the same order
    // as in the burst, because each one moves the seed on for the next.
    uint32_t seed = ctx.seed;
    scene_actor_sparks(ctx, s.level.game.pending_scene->actors[1]);
    const auto& fills = s.level.rig->particles.fills53;
    ASSERT_EQ(fills.size(), 8u);
    // The point starts at the actor's position and is kept outside the loop, so each burst starts
    // from where the last one was jittered to.
    float x = 1, y = 2, z = 3;
    for (int i = 0; i < 4; ++i) {
        const Ps2Float g = ps2_rand_float(seed, f(0.15f), f(0.5f));
        // The pair of steps is split by hand because both results are needed: one bit of the first
        // decides which fill gets 1 and which 255, and a field of the second gives the heading. A
        // field of 0 is -pi, 2048 is 0 and 4095 is just short of pi.
        const uint32_t s1 = rand_step(seed), s2 = rand_step(s1);
        seed = s2;
        // The heading: (field - 2048) x pi / 2048, the last step on the exponent.
        const float theta =
            formats::ps2_mul(formats::ps2_int_to_float(int32_t(rand_field12(s2)) - 2048), formats::ps2::kPi).to_host() /
            2048.0f;
        // The elevation runs from 20 to 88 degrees in radians, so each spark has an upward part.
        const float e = ps2_rand_float(seed, f(0.34906584f), f(1.5358897f)).to_host();
        const float v = ps2_rand_float(seed, f(0.05f), f(0.2f)).to_host();
        x += ps2_rand_signed(seed, f(0), f(0.15f)).to_host();
        y += ps2_rand_signed(seed, f(0), f(0.15f)).to_host();
        z += ps2_rand_signed(seed, f(0), f(0.15f)).to_host();
        // Every burst makes two fills next to each other, which share point and velocity but
        // differ in size, colour word and spin.
        const auto& a = fills[2 * i];
        const auto& b = fills[2 * i + 1];
        EXPECT_EQ(a.b, g);
        EXPECT_EQ(a.a, f(g.to_host() * 0.1f));
        EXPECT_EQ(b.b, f(g.to_host() * 0.7f));
        EXPECT_EQ(a.e, 0x7f7f2020u);
        EXPECT_EQ(b.e, 0x7f7f7f7fu);
        EXPECT_EQ(a.spin, 0);
        EXPECT_EQ(b.spin, 32);
        EXPECT_EQ(a.g, rand_bit16(s1) ? 1u : 255u);
        EXPECT_EQ(b.g, rand_bit16(s1) ? 255u : 1u);
        EXPECT_EQ(a.position, (Ps2Vec{f(x), f(y), f(z), f(1)})) << "the jitters add up: " << i;
        EXPECT_EQ(a.velocity, b.velocity);
        // The horizontal part is cos(e) x v, split by the heading, and the vertical part is sin(e)
        // x v, so the velocity has length v.
        const float ce = host::cos_f32(e);
        EXPECT_EQ(a.velocity[0], f(ce * v * host::cos_f32(theta))) << i;
        EXPECT_EQ(a.velocity[1], f(ce * v * host::sin_f32(theta))) << i;
        EXPECT_EQ(a.velocity[2], f(host::sin_f32(e) * v)) << i;
    }
    // Equal seeds at the end show that the four bursts drew nothing beyond the steps replayed
    // here.
    EXPECT_EQ(ctx.seed, seed);
}

TEST(CreatureMotionFx, StepsAndSizes) {
    struct Case {
        bool particles;
        uint32_t steps;
    };
    // Taking the particles away saves five of the nine steps, while four are taken in both cases.
    // The count of type 23 reaches 7 either way.
    for (const Case c : {Case{true, 9}, Case{false, 4}}) {
        test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
        ServicesContext ctx = l.context(5);
        if (!c.particles) ctx.particles = nullptr;
        const uint32_t before = ctx.seed;
        creature_motion_fx(ctx, actor(1, 0));
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps);
        EXPECT_EQ(l.game.particle_types.counts.at(23), 7u);
    }
    // Without a joint list k = 1: l = 1 / 1.026; the glows sit below the point
    // along z by 0.025 + 0.025 l, the trail by 0.01 + 0.015 l.
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    ServicesContext ctx = l.context(5);
    creature_motion_fx(ctx, actor(1, 0, {0, 0, 10}));
    const auto& asked = l.rig->particles.type23;
    ASSERT_EQ(asked.size(), 7u);
    // The result is about 0.975. The glows then sit at z 10 - 0.0494 = 9.9506 with size about
    // 48885, and the trail at 9.9754 with size about 29366.
    const float k = std::fmin(1.0f / 1.026f, 1.0f);
    EXPECT_EQ(asked[0].p.z, f(10.0f + (-0.025f - 0.025f * k)));
    EXPECT_EQ(asked[0].words.jitter, f(0.02f * k + 0.01f));
    EXPECT_EQ(asked[0].words.size, f(44000.0f * k + 6000.0f));
    EXPECT_EQ(asked[0].b, 0x503030ffu);
    // Requests 0 and 1 are the glows and 2 to 6 the trail, so index 2 is the first of the trail
    // and 6 the last.
    EXPECT_EQ(asked[2].p.z, f(10.0f + (-0.01f - 0.015f * k)));
    EXPECT_EQ(asked[2].a, 16);
    EXPECT_EQ(asked[2].words.size, f(25000.0f * k + 5000.0f));
    EXPECT_EQ(asked[6].b, 0x7fffffffu);
}

TEST(CreatureMotionFx, APosedActorTakesItsJointsScaleAndAxis) {
    // Two stretches of the joint's x axis: one that shrinks the effect and one
    // beyond 1.026, where it stops growing.
    for (const uint16_t stretch : {uint16_t{2048}, uint16_t{8192}}) {
        const SceneActor a = posed_actor(1, 0, {3, -4, 10}, stretch);
        const Ps2Mat4 pose = joint_pose_matrix(a, 0);
        test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
        ServicesContext ctx = l.context(5);
        creature_motion_fx(ctx, a);
        const auto& asked = l.rig->particles.type23;
        ASSERT_EQ(asked.size(), 7u);
        const auto host3 = [](const Ps2Vec& v) {
            return std::array<float, 3>{v.x.to_host(), v.y.to_host(), v.z.to_host()};
        };
        // Three rows of the pose are used for different things: the first for the effect's size,
        // the third for the direction of the offset and the fourth for the point.
        const std::array<float, 3> x = host3(pose[0]), c = host3(pose[2]), t = host3(pose[3]);
        const float k = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        // This checks the fixture: one stretch must fall below the limit and the other above it,
        // or the cap would go untested.
        EXPECT_EQ(k > 1.026f, stretch == 8192) << k;
        // A length of 0.5 would give 0.487, while a length of 2 is capped at 1.
        const float l_ = std::fmin(k / 1.026f, 1.0f);
        const float cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float s = a.scale / 1024.0f;
        const std::array<float, 3> p = {3 + s * t[0], -4 + s * t[1], 10 + s * t[2]};
        // Dividing by the length of the third row makes d a true distance however the pose scales
        // that axis. The distances passed are negative, so the effect sits behind the point along
        // it. The results are compared exactly, so regrouping this arithmetic could change the
        // last bit.
        const auto at = [&](float d) {
            const float u = d / cl;
            return Ps2Vec{f(p[0] + c[0] * u), f(p[1] + c[1] * u), f(p[2] + c[2] * u), f(1)};
        };
        EXPECT_EQ(asked[0].p, at(-0.025f - 0.025f * l_)) << stretch;
        EXPECT_EQ(asked[1].p, asked[0].p) << stretch;
        EXPECT_EQ(asked[0].words.jitter, f(0.02f * l_ + 0.01f)) << stretch;
        EXPECT_EQ(asked[0].words.size, f(44000.0f * l_ + 6000.0f)) << stretch;
        for (size_t i = 2; i < 7; ++i) EXPECT_EQ(asked[i].p, at(-0.01f - 0.015f * l_)) << stretch << " " << i;
        EXPECT_EQ(asked[2].words.jitter, f(0.015f * l_ + 0.01f)) << stretch;
        EXPECT_EQ(asked[2].words.size, f(25000.0f * l_ + 5000.0f)) << stretch;
        // The glows live 6 ticks and fade from 80, the trail 2 from 127.
        std::vector<Particle> made;
        // The rig's list shows what was asked for. The pool shows the particles that came of it,
        // filtered because it may hold other types.
        for (const Particle& r : l.particles->particles)
            if (r.type() == 23) made.push_back(r);
        ASSERT_EQ(made.size(), 7u);
        for (size_t i = 0; i < 7; ++i) {
            const bool glow = i < 2;
            EXPECT_EQ(made[i].frames_u16(), glow ? 6 : 2) << i;
            EXPECT_EQ(made[i].puff_fade_frames(), glow ? 6 : 2) << i;
            EXPECT_EQ(made[i].puff_peak_alpha(), glow ? 80 : 127) << i;
        }
    }
}

TEST(SceneActorStep, TheMobyRunRunsItAsStepFour) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    GameMobyRunNeighbours built;
    // The routines keep a bare pointer, so the neighbours must stay alive through both runs.
    l.rig->routines.neighbours = &built;
    l.game.flow_mode = 2;
    l.game.current_level = 14;
    l.game.pending_scene = PendingScene{{actor(1, 0), actor(2, 1)}, 0, 30};
    ServicesContext ctx = l.context(5);
    const uint32_t before = ctx.seed;
    moby_frame_run(l.holder, ctx);
    ASSERT_EQ(l.game.deferred.calls.size(), 1u);
    EXPECT_EQ(l.game.deferred.calls[0].kind, 3);
    // This is a lower bound, since other parts of the run may draw from the same seed.
    EXPECT_GE(test::lcg_steps(before, ctx.seed), 32u);
    EXPECT_EQ(l.rig->particles.fills53.size(), 8u);
    // The next run drains it first (step 2) before queueing again (step 4).
    l.game.pending_scene->frame = 40;
    // Frame 40 lies outside 28 to 33, so nothing new is queued and an empty queue shows that the
    // earlier call was drained.
    ServicesContext next = l.context(6);
    moby_frame_run(l.holder, next);
    EXPECT_TRUE(l.game.deferred.calls.empty());
}

}  // namespace
}  // namespace qz::game
