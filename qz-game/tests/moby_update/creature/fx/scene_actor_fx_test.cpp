// ActorScene actor effects: when the per-tick step acts (flow mode, pending scene,
// level, scene number and frame), what it queues, the random steps of the
// spark burst and the motion effect, and the step inside the moby run.
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

SceneActor actor(uint16_t class_id, std::optional<uint64_t> moby, std::array<float, 3> position = {1, 2, 3}) {
    SceneActor a;
    a.class_id = class_id;
    a.moby = moby;
    a.position = position;
    a.scale = 2048.0f;
    return a;
}

struct ActorScene {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    ActorScene(uint32_t current_level, int64_t number, int32_t frame, std::vector<SceneActor> actors) {
        level.game.flow_mode = 2;
        level.game.current_level = current_level;
        level.game.pending_scene = PendingScene{std::move(actors), number, frame};
    }
    uint32_t run() {
        ServicesContext ctx = level.context(5);
        const uint32_t before = ctx.seed;
        scene_actor_step(ctx);
        return test::lcg_steps(before, ctx.seed);
    }
    const std::vector<DeferredCall>& calls() const { return level.game.deferred.calls; }
};

TEST(SceneActorStep, NothingOutsideFlowModeTwoOrWithoutAScene) {
    for (uint32_t mode : {0u, 1u, 3u}) {
        ActorScene s(0, 0, 0, {actor(530, 1)});
        s.level.game.flow_mode = mode;
        EXPECT_EQ(s.run(), 0u);
        EXPECT_TRUE(s.calls().empty()) << mode;
    }
    ActorScene none(0, 0, 0, {actor(530, 1)});
    none.level.game.pending_scene.reset();
    none.run();
    EXPECT_TRUE(none.calls().empty());
}

TEST(SceneActorStep, LevelZeroPlacesEveryActorOfClass530) {
    ActorScene s(0, 9, 0, {actor(530, 1), actor(531, 1), actor(530, std::nullopt, {4, 5, 6})});
    EXPECT_EQ(s.run(), 0u);
    ASSERT_EQ(s.calls().size(), 2u);
    EXPECT_EQ(s.calls()[0].kind, 2);
    EXPECT_EQ(s.calls()[0].argument, 1u);
    EXPECT_EQ(s.calls()[1].argument, ~uint64_t{0}) << "an actor without a moby: -1";
    // Without joint lists the pose is the identity: axis rows, then the
    // actor point (its position, the translation being 0) with w 1.
    const MobyTransform& t = s.level.game.deferred.transforms.at(1);
    const MobyTransform expected = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0),
                                    f(0), f(0), f(1), f(0), f(1), f(2), f(3), f(1)};
    EXPECT_EQ(t, expected);
}

TEST(SceneActorStep, AFullQueueTakesNoMore) {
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
    const Case cases[] = {{4, 5, 532, true, true}, {3, 5, 532, true, false}, {4, 4, 532, true, false},
                          {4, 5, 533, true, false}, {4, 5, 532, false, false}};
    for (const Case& c : cases) {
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
    for (int32_t frame : {27, 28, 30, 33, 34}) {
        ActorScene s(14, 0, frame, {actor(1, 0), actor(2, 1)});
        const uint32_t steps = s.run();
        const bool on = frame >= 28 && frame <= 33;
        // Four bursts of eight steps: size, two at once, elevation, speed and three jitters.
        EXPECT_EQ(steps, on ? 32u : 0u) << frame;
        ASSERT_EQ(s.calls().size(), on ? 1u : 0u) << frame;
        if (on) {
            EXPECT_EQ(s.calls()[0].kind, 3);
            EXPECT_EQ(s.calls()[0].argument, 1u);
            EXPECT_EQ(s.level.rig->particles.fills53.size(), 8u);
        }
    }
    ActorScene other(14, 1, 30, {actor(1, 0), actor(2, 1)});
    EXPECT_EQ(other.run(), 0u);
    ActorScene no_moby(14, 0, 30, {actor(1, 0), actor(2, std::nullopt)});
    EXPECT_EQ(no_moby.run(), 0u);
}

TEST(SceneActorSparks, BurstsFollowTheirDraws) {
    ActorScene s(14, 0, 30, {actor(1, 0), actor(2, 1)});
    ServicesContext ctx = s.level.context(5);
    uint32_t seed = ctx.seed;
    scene_actor_sparks(ctx, s.level.game.pending_scene->actors[1]);
    const auto& fills = s.level.rig->particles.fills53;
    ASSERT_EQ(fills.size(), 8u);
    float x = 1, y = 2, z = 3;
    for (int i = 0; i < 4; ++i) {
        const Ps2Float g = ps2_rand_float(seed, f(0.15f), f(0.5f));
        const uint32_t s1 = rand_step(seed), s2 = rand_step(s1);
        seed = s2;
        ps2_rand_float(seed, f(0.34906584f), f(1.5358897f));
        ps2_rand_float(seed, f(0.05f), f(0.2f));
        x += ps2_rand_signed(seed, f(0), f(0.15f)).to_host();
        y += ps2_rand_signed(seed, f(0), f(0.15f)).to_host();
        z += ps2_rand_signed(seed, f(0), f(0.15f)).to_host();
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
        const float speed = std::hypot(std::hypot(a.velocity[0].to_host(), a.velocity[1].to_host()),
                                       a.velocity[2].to_host());
        EXPECT_GE(speed, 0.0499f);
        EXPECT_LE(speed, 0.2001f);
    }
    EXPECT_EQ(ctx.seed, seed);
}

TEST(CreatureMotionFx, StepsAndSizes) {
    struct Case {
        bool particles;
        uint32_t steps;
    };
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
    const float k = std::fmin(1.0f / 1.026f, 1.0f);
    EXPECT_EQ(asked[0].p.z, f(10.0f + (-0.025f - 0.025f * k)));
    EXPECT_EQ(asked[0].words.first, f(0.02f * k + 0.01f));
    EXPECT_EQ(static_cast<uint32_t>(asked[0].words.fourth), f(44000.0f * k + 6000.0f).bits);
    EXPECT_EQ(asked[0].b, 0x503030ffu);
    EXPECT_EQ(asked[2].p.z, f(10.0f + (-0.01f - 0.015f * k)));
    EXPECT_EQ(asked[2].a, 16);
    EXPECT_EQ(static_cast<uint32_t>(asked[2].words.fourth), f(25000.0f * k + 5000.0f).bits);
    EXPECT_EQ(asked[6].b, 0x7fffffffu);
}

TEST(SceneActorStep, TheMobyRunRunsItAsStepFour) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    MobyRunNeighboursStandIn built;
    l.rig->routines.neighbours = &built;
    l.game.flow_mode = 2;
    l.game.current_level = 14;
    l.game.pending_scene = PendingScene{{actor(1, 0), actor(2, 1)}, 0, 30};
    ServicesContext ctx = l.context(5);
    const uint32_t before = ctx.seed;
    moby_frame_run(l.holder, ctx);
    ASSERT_EQ(l.game.deferred.calls.size(), 1u);
    EXPECT_EQ(l.game.deferred.calls[0].kind, 3);
    EXPECT_GE(test::lcg_steps(before, ctx.seed), 32u);
    EXPECT_EQ(l.rig->particles.fills53.size(), 8u);
    // The next run drains it first (step 2) before queueing again (step 4).
    l.game.pending_scene->frame = 40;
    ServicesContext next = l.context(6);
    moby_frame_run(l.holder, next);
    EXPECT_TRUE(l.game.deferred.calls.empty());
}

}  // namespace
}  // namespace qz::game
