// The cut-scene effects object (kind 48) and the level-0 scene effects unit:
// when they act (flow mode, playing scene, scene number, frame windows, the
// actors' count and classes), the draws they make with and without a
// particle system, the spark, puff and drops of scene 1 against a plain
// model of the draws, the glow joints of scene 4, the trail and blasts of
// scene 5, the smoke burst of the unit; and headless runs through whole
// scenes, pinned.
#include "qz-game/src/moby_update/classes/cutscene_fx.hpp"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/scene_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The scene effects' type-35 and type-46 spawns, recorded; each draws what
// the pool's spawn draws and succeeds unless `full`.
struct SceneFxSpawns final : WaterFxParticles {
    // One type-35 spawn request, kept as passed in, so a test can compare velocity, flag and life
    // with its own model of the draws.
    struct Drop {
        Ps2Vec point, velocity;
        uint32_t flag;
        int32_t life;
    };
    struct Spark {
        Ps2Float size, spin;
        Ps2Vec point, velocity;
        Ps2Float height;
    };
    std::vector<Drop> drops;
    std::vector<Spark> sparks;
    // Set to true, both spawns refuse, as a pool without room would, and take none of their own
    // draws. The draws the caller made beforehand have still moved the seed.
    bool full = false;
    bool particle_type35_spawn(ParticleSystem&, uint32_t& seed, const Ps2Vec& point, const Ps2Vec& velocity,
                               uint32_t flag, int32_t life) override {
        // Recorded before the test of `full`, so a refused request is in the list too.
        drops.push_back({point, velocity, flag, life});
        if (full) return false;
        ps2_rand_float(seed, f(10500.0f), f(16800.0f));
        ps2_rand_float(seed, f(0.0f), f(1.0f));
        return true;
    }
    std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem&, uint32_t& seed, Ps2Float size, Ps2Float spin,
                                                    const Ps2Vec& point, const Ps2Vec& velocity,
                                                    Ps2Float height) override {
        sparks.push_back({size, spin, point, velocity, height});
        // The index given with a refusal is one past the last slot of the pool, so it names no
        // particle.
        if (full) return {false, kParticlePoolSize};
        rand_next(seed);
        ps2_rand_float(seed, f(0.0f), f(256.0f));
        // The index counts recorded sparks from 0: the first accepted spark is particle 0. Nothing
        // is written to the pool here, so what a test later finds in that particle was put there
        // by the code under test.
        return {true, static_cast<uint32_t>(sparks.size() - 1)};
    }
};

constexpr uint64_t kSceneFx = 1;

// The hero, the effects moby in row 1 (class 1546 in state 1 unless said)
// and eight free slots for the puff.
struct SceneFxRig {
    // With the hero in row 0 and the effects moby in row 1, the free rows are what a spawned moby
    // can take. The scene 1 test finds the puff by searching the whole table.
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 8);
    SceneFxSpawns spawns;
    explicit SceneFxRig(bool with_particles = true, uint16_t class_id = kCutsceneFxClass) {
        level.with_providers = with_particles;
        MobyRecord& m = level.table.records[kSceneFx];
        m.class_id = class_id;
        m.state = 1;
        // The routines keep a pointer to this rig's own member, so the rig must stay where it was
        // built while updates run. A copied or moved rig would still point at the old one's
        // recorder.
        level.rig->routines.water_fx = &spawns;
        // A fixed start seed makes each run repeatable. Tests that model the draws copy it from
        // the level before the update.
        level.seed = 0x2468ace1u;
    }
    // One update at the scene frame; the draws it made.
    uint32_t update(int32_t frame, uint64_t tick = 5) {
        // The frame given here replaces the one passed to play_scene, so one rig can be stepped
        // through several frames. Without a loaded scene there is nothing to set.
        if (level.game.pending_scene) level.game.pending_scene->frame = frame;
        ServicesContext ctx = level.context(tick);
        const uint32_t before = ctx.seed;
        // The class in the table picks the update function, so one rig serves both objects. A
        // class other than kCutsceneFxClass goes to the unit.
        if (level.table.records[kSceneFx].class_id == kCutsceneFxClass) cutscene_fx_update(ctx, kSceneFx);
        else vuduza_scene_fx_update(ctx, kSceneFx);
        // The cost is worked out from the seed before and after: the number of generator steps
        // between the two. A result of 0 means the update drew nothing, which the quiet tests rely
        // on.
        return test::lcg_steps(before, ctx.seed);
    }
    // A type that was not counted reads as 0 and gets no entry, so the checks that the map is
    // empty stay meaningful.
    uint64_t count(uint8_t type) const {
        const auto it = level.game.particle_types.counts.find(type);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    const std::vector<DeferredCall>& calls() const { return level.game.deferred.calls; }
};

// Builds the first n actors of a cast of at most six, as the class list has six entries. Actor i
// stands at x = 10 + i and is tied to moby i + 1, so actor 2 is at x 12 with moby 3. Actors 1 and
// 5 have class 1, which sets off none of the class-bound effects tested here.
std::vector<SceneActor> scene_cast(uint16_t class0, uint16_t class2, uint16_t class3, uint16_t class4, size_t n) {
    const uint16_t classes[] = {class0, 1, class2, class3, class4, 1};
    std::vector<SceneActor> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(test::scene_test_actor(classes[i], i + 1, {10.0f + static_cast<float>(i), 20, 30}, 7, 3));
    return out;
}

TEST(CutsceneFx, QuietOutsideItsScenesFramesAndActors) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
        int64_t number;
        int32_t frame;
        size_t actors;
        uint16_t motion_class;
    };
    // Each row breaks one condition and has to leave the others met. Where an actor of class 750
    // would set off the motion effect by itself, as in scene 1 outside the spark's window or scene
    // 4 with four actors, the motion class is 1, so any draw would come from the effect being
    // tested.
    const Case cases[] = {
        {"flow mode 1", 1, true, 1, 472, 5, 750},
        {"no scene loaded", 2, false, 1, 472, 5, 750},
        {"scene 2 past frame 148", 2, true, 2, 149, 5, 750},
        {"scene 5 with two actors", 2, true, 5, 10, 2, 750},
        {"scene 5 from frame 120", 2, true, 5, 120, 5, 750},
        {"scene 6", 2, true, 6, 10, 5, 750},
        {"scene 0", 2, true, 0, 500, 5, 750},
        {"scene 1 before its window", 2, true, 1, 471, 5, 1},
        {"scene 1 after its window", 2, true, 1, 538, 5, 1},
        {"scene 1 without actors", 2, true, 1, 472, 0, 750},
        {"scene 4 with four actors", 2, true, 4, 900, 4, 1},
        {"scene 3 without a class-750 actor", 2, true, 3, 10, 5, 749},
    };
    for (const Case& c : cases) {
        SceneFxRig rig;
        rig.level.play_scene(c.number, c.frame, scene_cast(1, c.motion_class, c.motion_class, 532, c.actors));
        rig.level.game.flow_mode = c.flow_mode;
        // The scene is loaded first and then dropped, so this row differs from a working one just
        // by the missing scene.
        if (!c.scene) rig.level.game.pending_scene.reset();
        EXPECT_EQ(rig.update(c.frame), 0u) << c.what;
        EXPECT_TRUE(rig.level.game.particle_types.counts.empty()) << c.what;
        // The deferred list is checked as well as the draws, because handing on a joint costs no
        // draw and would not show in the step count.
        EXPECT_TRUE(rig.calls().empty()) << c.what;
    }
}

TEST(CutsceneFx, TheFirstUpdateOnlyWakesTheObject) {
    SceneFxRig rig;
    // The rig starts the moby in state 1 to skip the waking update; this test puts it back to 0.
    // The scene is one that acts in state 1, so the first silence is due to the state alone.
    rig.level.table.records[kSceneFx].state = 0;
    rig.level.play_scene(2, 10, scene_cast(1, 750, 750, 531, 5));
    EXPECT_EQ(rig.update(10), 0u);
    EXPECT_EQ(rig.level.table.records[kSceneFx].state, 1);
    EXPECT_EQ(rig.level.table.records[kSceneFx].activation_distance, 255);
    EXPECT_TRUE(rig.level.game.particle_types.counts.empty());
    EXPECT_GT(rig.update(10), 0u) << "state 1 acts";
    rig.level.table.records[kSceneFx].state = 2;
    EXPECT_EQ(rig.update(10), 0u) << "other states do nothing";
}

TEST(CutsceneFx, TheMotionActorByScene) {
    // Scene 2 uses actor 2 up to frame 148; scenes 1, 3 and 4 actor 3. The
    // motion effect is two glow and five trail particles (type 23).
    struct Case {
        int64_t number;
        int32_t frame;
        uint16_t class2, class3;
        uint64_t type23;
    };
    // Rows come in pairs with the two classes swapped: 7 particles when the class-750 actor is the
    // one the scene looks at, 0 when it is the other. Frames 0 and 148 are both inside scene 2's
    // window.
    const Case cases[] = {{2, 148, 750, 1, 7}, {2, 148, 1, 750, 0}, {2, 0, 750, 1, 7},
                          {3, 5, 1, 750, 7}, {3, 5, 750, 1, 0},     {1, 10, 1, 750, 7}, {4, 10, 1, 750, 7}};
    for (const Case& c : cases) {
        SceneFxRig rig;
        rig.level.play_scene(c.number, c.frame, scene_cast(1, c.class2, c.class3, 1, 5));
        rig.update(c.frame);
        EXPECT_EQ(rig.count(23), c.type23) << c.number << " at " << c.frame;
    }
}

// The spark's and the drops' draws of scene 1, made plainly.
struct Scene1Model {
    struct Drop {
        float vx, vy, vz;
        uint32_t flag;
        int32_t life;
    };
    float size = 0, spin = 0;
    std::vector<Drop> drops;
    uint32_t seed;
    // Follows the update's draws one for one from the same seed. The order matters more than the
    // values: one draw missing or swapped shifts each later number, and the final seed would no
    // longer match.
    explicit Scene1Model(uint32_t s, bool puff) : seed(s) {
        size = ps2_rand_float(seed, f(0.5f), f(2.0f)).to_host();
        // Bit 16 of the draw picks the sign, so the spin is 2 or -2 and nothing between.
        spin = (rand_next(seed) & 0x10000u) != 0 ? 2.0f : -2.0f;
        // The spark spawn's own two draws. Their values are not needed, but the seed has to move
        // past them before the puff and the drops.
        rand_next(seed);
        ps2_rand_float(seed, f(0.0f), f(256.0f));
        if (!puff) return;
        ps2_rand_angle(seed);  // the puff's heading
        for (int i = 0; i < 16; ++i) {
            const float a = ps2_rand_angle(seed).to_host();
            // r1 is the sideways speed, turned by the angle into x and y, and r2 the speed along
            // z. So a drop leaves at no more than 0.05 sideways but at least 0.05 along z.
            const float r1 = ps2_rand_float(seed, f(0.0f), f(0.05f)).to_host();
            const float r2 = ps2_rand_float(seed, f(0.05f), f(0.108333342f)).to_host();
            // o is drawn before u, though the flag made from u comes before the life made from o
            // in the record. Swapping the two lines would keep the final seed right and the flags
            // and lives wrong.
            const uint32_t o = rand_next(seed);
            const uint32_t u = rand_next(seed);
            // The life is 90 plus a remainder by 31, so 90 to 120. If the 15 bits taken from o are
            // 100, then 100 % 31 = 7 and the life is 97.
            drops.push_back({host::cos_f32(a) * r1, host::sin_f32(a) * r1, r2, (u >> 16) & 1u,
                             90 + static_cast<int32_t>(((o >> 16) & 0x7fffu) % 31u)});
            ps2_rand_float(seed, f(10500.0f), f(16800.0f));
            ps2_rand_float(seed, f(0.0f), f(1.0f));
        }
    }
};

TEST(CutsceneFx, SceneOneSparksThroughItsWindowAndBurstsAtItsFirstFrame) {
    // Both ends of the window and a frame inside it. Frames 471 and 538 are the quiet neighbours
    // in the first test, so the window is 472 to 537 inclusive.
    for (int32_t frame : {472, 500, 537}) {
        SceneFxRig rig;
        rig.level.play_scene(1, frame, scene_cast(1, 1, 1, 1, 1));
        // Copied before the update, which moves the level's seed; the model must start from the
        // same value.
        const uint32_t start = rig.level.seed;
        rig.update(frame);
        // The puff and its drops belong to frame 472 alone, so for the other two frames the model
        // ends after the spark and expects no drops.
        const Scene1Model model(start, frame == 472);
        EXPECT_EQ(rig.level.seed, model.seed) << frame;
        ASSERT_EQ(rig.spawns.sparks.size(), 1u);
        const SceneFxSpawns::Spark& s = rig.spawns.sparks[0];
        EXPECT_EQ(s.size.to_host(), model.size);
        EXPECT_EQ(s.spin.to_host(), model.spin);
        // Compared as bits, since this pattern is minus infinity to the host and not an ordinary
        // number to compare by value.
        EXPECT_EQ(s.height.bits, 0xFF800000u) << "no water surface";
        const std::array<float, 4> joint = scene_joint_position(rig.level.game.pending_scene->actors[0], 1);
        EXPECT_EQ(s.point.x.to_host(), joint[0]);
        EXPECT_EQ(s.point.z.to_host(), joint[2]);
        // The recorder leaves the pool untouched and gave index 0, so the 60 was written by the
        // update after the spawn succeeded.
        EXPECT_EQ(rig.level.particles->particles[0].frames_u16(), 60u) << "its lifetime in word 10";
        ASSERT_EQ(rig.spawns.drops.size(), model.drops.size()) << frame;
        for (size_t i = 0; i < model.drops.size(); ++i) {
            const SceneFxSpawns::Drop& d = rig.spawns.drops[i];
            EXPECT_EQ(d.velocity.x.to_host(), model.drops[i].vx) << i;
            EXPECT_EQ(d.velocity.y.to_host(), model.drops[i].vy) << i;
            EXPECT_EQ(d.velocity.z.to_host(), model.drops[i].vz) << i;
            EXPECT_EQ(d.velocity.w.to_host(), 0.0f);
            EXPECT_EQ(d.flag, model.drops[i].flag) << i;
            EXPECT_EQ(d.life, model.drops[i].life) << i;
            // The drops start at the spark's own point, with no draw spent on spreading them.
            EXPECT_EQ(d.point, s.point);
        }
        uint64_t puffs = 0;
        for (const MobyRecord& m : rig.level.table.records)
            if (m.class_id == 775 && m.state != moby_state::kFree) {
                ++puffs;
                EXPECT_EQ(m.alpha, 112);
            }
        EXPECT_EQ(puffs, frame == 472 ? 1u : 0u);
    }
}

TEST(CutsceneFx, WithoutAParticleSystemSceneOneStillDrawsAndCounts) {
    // The spark: its two draws and the spawn's two; the puff's heading; each
    // drop its five draws and the spawn's two.
    struct Case {
        int32_t frame;
        uint32_t steps;
        uint64_t sparks, drops;
    };
    // At frame 472 that makes 4 + 1 + 112 = 117 steps. The count must not depend on a particle
    // system being there, or the shared seed, and all that draws from it later, would differ
    // between the two setups.
    for (const Case& c : {Case{472, 4 + 1 + 16 * 7, 1, 16}, Case{473, 4, 1, 0}, Case{537, 4, 1, 0}}) {
        SceneFxRig rig(false);
        rig.level.play_scene(1, c.frame, scene_cast(1, 1, 1, 1, 1));
        EXPECT_EQ(rig.update(c.frame), c.steps) << c.frame;
        EXPECT_EQ(rig.count(46), c.sparks);
        EXPECT_EQ(rig.count(35), c.drops);
        // The counts rise although the spawner was not called: counting is done apart from
        // spawning.
        EXPECT_TRUE(rig.spawns.sparks.empty());
    }
}

TEST(CutsceneFx, RefusedSparksAndDropsAreCountedAsFailed) {
    SceneFxRig rig;
    rig.spawns.full = true;
    rig.level.play_scene(1, 472, scene_cast(1, 1, 1, 1, 1));
    rig.update(472);
    // One spark and sixteen drops. Each refusal counts by itself, and a refused spark does not
    // keep the drops from being tried.
    EXPECT_EQ(rig.level.game.particle_types.failed, 17u);
}

TEST(CutsceneFx, SceneFourHandsOnActorFourAndGlowsAtSixJoints) {
    SceneFxRig rig;
    std::vector<SceneActor> cast = scene_cast(1, 1, 1, 531, 5);
    // Without a moby the actor has no slot number to hand on, so this exercises the fallback
    // argument with all bits set. The same value is then the key of the stored transform.
    cast[4].moby.reset();
    rig.level.play_scene(4, 0, cast);
    rig.update(849);
    ASSERT_EQ(rig.calls().size(), 1u) << "the joint is handed on before the window";
    EXPECT_EQ(rig.calls()[0].kind, 2);
    EXPECT_EQ(rig.calls()[0].argument, ~uint64_t{0}) << "an actor without a moby";
    const std::array<float, 4> joint0 = scene_joint_position(cast[4], 0);
    const MobyTransform& t = rig.level.game.deferred.transforms.at(~uint64_t{0});
    // Elements 12 to 14 of the transform hold its translation, here the position of the actor's
    // joint 0.
    EXPECT_EQ(t[12].to_host(), joint0[0]);
    EXPECT_EQ(t[13].to_host(), joint0[1]);
    EXPECT_EQ(t[14].to_host(), joint0[2]);
    EXPECT_EQ(rig.count(23), 0u);

    struct Case {
        int32_t frame;
        uint16_t life;
    };
    // The two ends of each lifetime stretch: 6 frames from 850 to 1099, then 30 from 1100 to 1160.
    for (const Case& c : {Case{850, 6}, Case{1099, 6}, Case{1100, 30}, Case{1160, 30}}) {
        SceneFxRig r;
        r.level.play_scene(4, c.frame, scene_cast(1, 1, 1, 531, 5));
        r.update(c.frame);
        const auto& spawned = r.level.rig->particles.type23;
        ASSERT_EQ(spawned.size(), 12u) << c.frame;
        const SceneActor& a4 = r.level.game.pending_scene->actors[4];
        for (size_t i = 0; i < spawned.size(); ++i) {
            // Two particles per joint, in joint order: i = 0 and 1 give joint 1, i = 4 and 5 joint
            // 3, and i = 11 joint 6. Joint 0 gets no glow; it is the one handed on.
            const uint32_t j = static_cast<uint32_t>(1 + i / 2);
            const std::array<float, 4> p = scene_joint_position(a4, j);
            EXPECT_EQ(spawned[i].p.x.to_host(), p[0]) << j;
            EXPECT_EQ(spawned[i].p.w.to_host(), p[3]) << j;
            EXPECT_EQ(spawned[i].b, 0x7f204080u);
            // The value is drawn, so just its range is checked: -15 to 15.
            EXPECT_LE(std::abs(spawned[i].a), 15);
            EXPECT_EQ(r.level.particles->particles[i].frames_u16(), c.life) << c.frame;
        }
        // Joint list 3 is empty: the actor's own position with w 1.
        EXPECT_EQ(spawned[4].p.x.to_host(), a4.position[0]);
        EXPECT_EQ(spawned[4].p.w.to_host(), 1.0f);
    }
    SceneFxRig past;
    past.level.play_scene(4, 1161, scene_cast(1, 1, 1, 531, 5));
    past.update(1161);
    EXPECT_EQ(past.count(23), 0u);
    // Past the window the glow stops, but the joint is still handed on, as it was before the
    // window.
    EXPECT_EQ(past.calls().size(), 1u);
}

TEST(CutsceneFx, SceneFiveTrailsBetweenTicksAndBlastsAtFrame118) {
    SceneFxRig rig;
    rig.level.play_scene(5, 1, scene_cast(1, 1, 1, 1, 3));
    rig.update(1);
    const std::array<float, 4> first = scene_joint_position(rig.level.game.pending_scene->actors[2], 5);
    // The update stores joint 5 of actor 2 as the starting point for the next update's step. The
    // trail depends on this value surviving between updates.
    EXPECT_EQ(rig.level.game.scene_fx_last_point, first);
    ASSERT_EQ(rig.level.rig->particles.type23.size(), 20u) << "four splashes of two drops and three sparks";
    const float a0 = rig.level.rig->particles.type23[0].p.x.to_host();
    // Each splash makes five particles, so index 5 is the first of the second splash. It sits on
    // the first one's x because there is no earlier point to measure a step from.
    EXPECT_EQ(rig.level.rig->particles.type23[5].p.x.to_host(), a0) << "no step at frame 1";
    ASSERT_EQ(rig.calls().size(), 1u);
    // Actor 2 is tied to moby 3 by the test cast.
    EXPECT_EQ(rig.calls()[0].argument, 3u);

    // The actor moves 4 along x: the trail steps back from it in quarters.
    rig.level.rig->particles.type23.clear();
    rig.level.game.pending_scene->actors[2].position[0] += 4.0f;
    rig.update(2);
    const auto& trail = rig.level.rig->particles.type23;
    ASSERT_EQ(trail.size(), 20u);
    const SceneActor& moved = rig.level.game.pending_scene->actors[2];
    const float d = scene_joint_position(moved, 5)[0] - first[0];
    EXPECT_NEAR(d, 4.0f, 1e-5f);
    // The step d is measured at joint 5, but the splashes are placed from joint 1. They start at
    // joint 1's x less d and move on by a quarter each, so with d = 4 they lie 4, 3, 2 and 1
    // behind the joint and none on it.
    float a = scene_joint_position(moved, 1)[0] - d;
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(trail[5 * k].p.x.to_host(), a) << k;
        // Added up step by step instead of multiplied by k, so that the rounding matches the exact
        // comparison above.
        a = a + 0.25f * d;
    }

    // Two fresh rigs with the same seed and cast, one frame apart, so the extra draws and type-15
    // particles at 118 come from the blasts and not from the trail, which both have.
    SceneFxRig quiet;
    quiet.level.play_scene(5, 117, scene_cast(1, 1, 1, 1, 3));
    const uint32_t before_blast = quiet.update(117);
    SceneFxRig blast;
    blast.level.play_scene(5, 118, scene_cast(1, 1, 1, 1, 3));
    EXPECT_GT(blast.update(118), before_blast + 100) << "the blasts' sparks, fire and debris draw";
    EXPECT_GT(blast.count(15), quiet.count(15));
}

TEST(VuduzaSceneFx, QuietOutsideItsScenesAndWindows) {
    struct Case {
        const char* what;
        int64_t number;
        int32_t frame;
        size_t actors;
    };
    const Case cases[] = {
        {"scene 2 before frame 1560", 2, 1559, 5}, {"scene 2 with three actors", 2, 1600, 3},
        {"scene 3 with two actors", 3, 5, 2},      {"scene 4 before frame 150", 4, 149, 5},
        {"scene 4 after frame 220", 4, 221, 5},    {"scene 4 with three actors", 4, 180, 3},
        {"scene 1", 1, 180, 5},                    {"scene 5", 5, 180, 5},
    };
    for (const Case& c : cases) {
        SceneFxRig rig(true, kVuduzaSceneFxClass);
        // The whole cast has class 1. The unit asks for no special class, as the next test shows
        // it acting with the same cast.
        rig.level.play_scene(c.number, c.frame, scene_cast(1, 1, 1, 1, c.actors));
        EXPECT_EQ(rig.update(c.frame), 0u) << c.what;
        EXPECT_TRUE(rig.level.game.particle_types.counts.empty()) << c.what;
    }
    // Scene 3 at frame 5 would act with this cast, so the flow mode alone keeps it quiet.
    SceneFxRig off(true, kVuduzaSceneFxClass);
    off.level.play_scene(3, 5, scene_cast(1, 1, 1, 1, 5));
    off.level.game.flow_mode = 0;
    EXPECT_EQ(off.update(5), 0u);
}

TEST(VuduzaSceneFx, MotionInScenesTwoAndThree) {
    // Scene 2 starts at frame 1560 and is still going at 5000; scene 3 acts from its frame 0.
    for (const auto& [number, frame] : {std::pair<int64_t, int32_t>{2, 1560}, {2, 5000}, {3, 0}}) {
        SceneFxRig rig(true, kVuduzaSceneFxClass);
        rig.level.play_scene(number, frame, scene_cast(1, 1, 1, 1, 4));
        EXPECT_GT(rig.update(frame), 0u);
        EXPECT_EQ(rig.count(23), 7u) << number;
    }
}

TEST(VuduzaSceneFx, SceneFourBurstsTenSmokeParticles) {
    for (int32_t frame : {150, 220}) {
        SceneFxRig rig(true, kVuduzaSceneFxClass);
        rig.level.play_scene(4, frame, scene_cast(1, 1, 1, 1, 4));
        const uint32_t start = rig.level.seed;
        rig.update(frame);
        const auto& spawned = rig.level.rig->particles.type23;
        ASSERT_EQ(spawned.size(), 15u) << "the splash's five, then the ten";
        const std::array<float, 4> p = scene_joint_position(rig.level.game.pending_scene->actors[3], 0);
        // Plainly: the splash's two spread draws (two steps each) and its
        // three sparks' phase steps, then per particle three steps and, as
        // it spawned, a fourth.
        uint32_t s = rand_steps(start, 7);
        for (size_t i = 5; i < 15; ++i) {
            // Each step's result is the next step's input, and the numbers are taken from its
            // upper bits. r1 gives the alpha, r2 the size of the angle value, r3 its sign and r4
            // the byte the spawn stores.
            const uint32_t r1 = rand_step(s), r2 = rand_step(r1), r3 = rand_step(r2), r4 = rand_step(r3);
            s = r4;
            const int32_t u = static_cast<int32_t>(((r2 >> 16) & 0x7fffu) % 5u);
            // The remainder by 65 plus 64 gives 64 to 128. If the 15 bits are 200, then 200 % 65 =
            // 5, the alpha is 69 (0x45) and the colour word 0x45787878.
            const uint32_t alpha = ((r1 >> 16) & 0x7fffu) % 65u + 64u;
            EXPECT_EQ(spawned[i].a, (r3 & 0x10000u) ? -u : u) << i;
            EXPECT_EQ(spawned[i].b, alpha << 24 | 0x787878u) << i;
            EXPECT_EQ(spawned[i].words.jitter.to_host(), 0.75f);
            EXPECT_EQ(spawned[i].words.factor_low.to_host(), 1.0f);
            EXPECT_EQ(spawned[i].words.factor_high.to_host(), 1.03f);
            EXPECT_EQ(spawned[i].words.size.to_host(), 120000.0f);
            EXPECT_EQ(spawned[i].p.x.to_host(), p[0]);
            // In a fresh pool the particles are taken in order from 0, so the recorded spawn i and
            // pool entry i are the same particle.
            const Particle& q = rig.level.particles->particles[i];
            EXPECT_EQ(q.u8(3), 68);
            EXPECT_EQ(q.u8(8), (r4 >> 16) & 0xffu);
            EXPECT_EQ(q.frames_u16(), 60u);
            EXPECT_EQ(q.u32(36), 2u);
            EXPECT_EQ(q.u8(42), alpha);
            EXPECT_EQ(q.u8(43), 60);
        }
        // 7 + 10 * 4 = 47 steps in all. The equal seed shows that nothing else in the update drew.
        EXPECT_EQ(rig.level.seed, s);
    }
}

TEST(VuduzaSceneFx, WithoutAParticleSystemTheBurstStillDrawsAndCounts) {
    SceneFxRig rig(false, kVuduzaSceneFxClass);
    rig.level.play_scene(4, 180, scene_cast(1, 1, 1, 1, 4));
    // The splash's two spread draws take 4 steps and the ten particles 3 each, 34 together. The
    // three phase steps and each particle's fourth step belong to a successful spawn and are
    // missing here.
    EXPECT_EQ(rig.update(180), 4u + 30u);
    EXPECT_EQ(rig.count(23), 15u);
}

TEST(VuduzaSceneFx, RefusedSmokeIsCountedAsFailedWithoutItsFourthStep) {
    SceneFxRig rig(true, kVuduzaSceneFxClass);
    rig.level.rig->particles.full = true;
    rig.level.play_scene(4, 180, scene_cast(1, 1, 1, 1, 4));
    // The same 34 steps as without a particle system: a refused spawn costs what an absent one
    // does. The 15 failures are the splash's five and the ten smoke particles.
    EXPECT_EQ(rig.update(180), 4u + 30u);
    EXPECT_EQ(rig.level.game.particle_types.failed, 15u);
}

// Headless: each object through whole scenes (600 ticks: scene 1 from frame
// 400, scene 4 from 800 for the object; scenes 2, 3 and 4 for the unit),
// its actors moving a little each tick.
struct SceneFxRun {
    SceneFxRig rig;
    explicit SceneFxRun(uint16_t class_id) : rig(true, class_id) {
        // Starts asleep, so the run includes the waking update at tick 0.
        rig.level.table.records[kSceneFx].state = 0;
    }
    void tick(uint64_t t) {
        const bool object = rig.level.table.records[kSceneFx].class_id == kCutsceneFxClass;
        int64_t number = 0;
        int32_t frame = 0;
        if (object) {
            // The comma joins both assignments under the one condition. The frames run across the
            // effects' limits: scene 1 covers 400 to 549 around its window, scene 2 runs one frame
            // past 148, scene 4 goes by threes from 800 to 1247, and scene 5 reaches its blasts at
            // tick 568.
            if (t < 150) number = 1, frame = static_cast<int32_t>(400 + t);
            else if (t < 300) number = 2, frame = static_cast<int32_t>(t - 150);
            else if (t < 450) number = 4, frame = static_cast<int32_t>(800 + 3 * (t - 300));
            else number = 5, frame = static_cast<int32_t>(t - 450);
        } else {
            // Scene 2 reaches frame 1560 at tick 60, and scene 4's burst runs from tick 450 to
            // 520, with quiet ticks on both sides.
            if (t < 200) number = 2, frame = static_cast<int32_t>(1500 + t);
            else if (t < 300) number = 3, frame = static_cast<int32_t>(t - 200);
            else number = 4, frame = static_cast<int32_t>(t - 300);
        }
        // The cast is rebuilt just when the scene number changes. Doing it each tick would put the
        // actors back and lose their drift, and with it the trail's steps.
        if (!rig.level.game.pending_scene || rig.level.game.pending_scene->scene != number)
            rig.level.play_scene(number, frame, scene_cast(1, 750, 750, 531, 5));
        for (SceneActor& a : rig.level.game.pending_scene->actors) a.position[0] += 0.05f;
        if (t == 590) rig.level.game.flow_mode = 0;
        rig.update(frame, t);
    }
};

void scene_fx_digest(Digest& d, const std::unique_ptr<SceneFxRun>& r) {
    // Takes in the seed, the counts and the recorded spawns, so a changed draw or a moved particle
    // shows up. The actors' positions are left out, so ticks on which nothing acts give equal
    // digests.
    const test::MobyRunLevel& l = r->rig.level;
    d.add(l.seed, l.game.particle_types.failed, l.game.scene_fx_last_point, l.table.records[kSceneFx].state);
    for (const auto& [type, n] : l.game.particle_types.counts) d.add(type, n);
    // Cast to a fixed width, so the digest does not depend on the host's size type.
    d.add(static_cast<uint64_t>(l.game.deferred.calls.size()));
    for (const auto& [slot, transform] : l.game.deferred.transforms) d.add(slot, transform);
    for (const auto& s : l.rig->particles.type23) d.add(s.p, s.a, s.b);
    for (const auto& s : r->rig.spawns.sparks) d.add(s.size, s.spin, s.point);
    for (const auto& s : r->rig.spawns.drops) d.add(s.velocity, s.flag, s.life);
    for (const MobyRecord& m : l.table.records) d.add(m.class_id, m.state, m.position);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kSceneFxGoldens[] = {
    {"CutsceneFx", 600, 0xc2b4068327fbd5ab,
     {0xb5c59259e41cc886, 0xbc2b5b6b33025061, 0xae8168099966c220, 0x4764a46fe4b5fbc5, 0xa91f5d808fd699dd,
      0x2c8fa965a4db9dbc, 0x1823a286dd12ad91, 0x19b01e1aca325f8d, 0xecdf655bed771271, 0x75ae29ac1ab1b11a,
      0x40e21fd12f03d496}},
    {"VuduzaSceneFx", 600, 0x0b38944a86d800a6,
     {0xb4100bf7a68d4de6, 0xc038e590e500ef1b, 0xc79622e58aa335d6, 0x9327bae713e16c59, 0x923b211e4ac8ff21,
      0x14f5338fda0bab54, 0x14f5338fda0bab54, 0x14f5338fda0bab54, 0x85b86a786f28206f, 0x87edba4f72072fde,
      0x87edba4f72072fde}},
};

TEST(SceneFxHeadless, BothObjectsRunRepeatablyAndAsPinned) {
    for (const auto& [name, class_id] :
         {std::pair<const char*, uint16_t>{"CutsceneFx", kCutsceneFxClass}, {"VuduzaSceneFx", kVuduzaSceneFxClass}}) {
        // Each run lives on the heap because its rig holds a pointer into itself; passing the
        // unique_ptr around leaves the rig in place. The init capture is there because C++17 does
        // not let a lambda capture a structured binding by plain name.
        const auto build = [id = class_id] { return std::make_unique<SceneFxRun>(id); };
        const auto tick = [](std::unique_ptr<SceneFxRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, scene_fx_digest, 600);
        // A second run from scratch must give the same digests, which catches state leaking from
        // one run into the next before the pinned values are compared.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, scene_fx_digest, 600)));
        EXPECT_TRUE(test::matches_golden(kSceneFxGoldens, name, digests));
        // Guards against a run that pins silence. The limit is well under 600 because quiet ticks
        // repeat: the unit acts on about 311 of them, 140 in scene 2, 100 in scene 3 and 71 in
        // scene 4.
        EXPECT_GT(test::distinct_digests(digests), 250u) << name;
    }
}

}  // namespace
}  // namespace qz::game
