// The level-18 finale's effect unit: its first run, the effects each scene
// fires on which frames (seat glows, the sparkle ring, the hand trail,
// splashes and explosions), the seat glow's pulse, places and request, the
// target search and the timing, the lists living one tick, the seat hook and
// a headless run through the scenes, pinned.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

using test::kZideva2FinaleRow;
using test::kZideva2FirstActorRow;
using test::kZideva2TargetRow;
using test::Zideva2FinaleStage;

// The seat glow's deferred request carries this value, and unit_fx_hooks_a hands back the glow
// list when called with it, so the request tests and the hook test share one constant.
constexpr uint16_t kFinaleSeatRecord = 241;

// A type that was never spawned has no entry, so a missing key counts as 0. The totals run on from
// tick to tick, which is why the tests compare a count taken before with one taken after.
uint64_t finale_count(const GameState& g, uint8_t type) {
    const auto it = g.particle_types.counts.find(type);
    return it == g.particle_types.counts.end() ? 0 : it->second;
}

// A stage whose unit has had its first run.
struct FinaleRig {
    Zideva2FinaleStage stage;
    // Uses up the unit's first run, which sets state, reach and timing but draws nothing. Without
    // it the first tick of a test would show no effects in any scene.
    FinaleRig() { tick(); }
    void tick() {
        ServicesContext ctx = stage.context();
        vuduza_finale_fx_update(ctx, kZideva2FinaleRow);
        // The frame moves on after the update, so the first run sees the stage's starting frame.
        ++stage.frame;
    }
    GameState& game() { return stage.level.game; }
    // A reference to the live effects, not a copy: what it shows changes with the next tick.
    const FinaleEffects& fx() { return stage.level.game.finale_effects; }
    // The particles of the creature effect type and the seed steps of one tick.
    std::pair<uint64_t, uint32_t> tick_counted() {
        // Both figures must be read before the tick, since the tick changes them in place. For the
        // ring of scene 3 frame 586 the pair comes out as 32 particles and 64 seed steps.
        const uint64_t before = finale_count(game(), kCreatureFxParticleType);
        const uint32_t seed = stage.level.seed;
        tick();
        return {finale_count(game(), kCreatureFxParticleType) - before, test::lcg_steps(seed, stage.level.seed)};
    }
    std::vector<DeferredCall> seat_requests() {
        std::vector<DeferredCall> out;
        // Filters on value and kind together, so that other calls in the same queue are not taken
        // for seat glows.
        for (const DeferredCall& c : game().deferred.calls)
            if (c.value == kFinaleSeatRecord && c.kind == deferred_kind::kBillboards) out.push_back(c);
        return out;
    }
};

TEST(VuduzaFinaleFx, FirstRunSetsTheStateTheReachAndTheTimingAndNothingElse) {
    Zideva2FinaleStage stage;
    // Scene 0 frame 10 gives two seat sprites once the unit is in state 1, so the empty lists
    // below show that the first run itself holds them back.
    stage.play(0, 10);
    // Cleared first, so the 255 expected below can only come from the update.
    stage.m().activation_distance = 0;
    ServicesContext ctx = stage.context();
    vuduza_finale_fx_update(ctx, kZideva2FinaleRow);
    EXPECT_EQ(stage.m().state, 1);
    EXPECT_EQ(stage.m().activation_distance, 255);
    const FinaleEffects& fx = stage.level.game.finale_effects;
    EXPECT_EQ(fx.timing, (std::array<int32_t, 6>{355, 365, 60, 200, 190, 365}));
    EXPECT_TRUE(fx.glow_list.empty());
    EXPECT_TRUE(stage.level.game.deferred.calls.empty());
}

TEST(VuduzaFinaleFx, AStateOtherThanZeroOrOneDoesNothing) {
    FinaleRig rig;
    // The rig left the unit in state 1, where this scene and frame would glow. State 2 alone must
    // stop it.
    rig.stage.m().state = 2;
    rig.stage.play(0, 10);
    rig.tick();
    EXPECT_TRUE(rig.fx().glow_list.empty());
    EXPECT_TRUE(rig.game().deferred.calls.empty());
}

TEST(VuduzaFinaleFx, EachSceneFiresItsEffectsOnItsFrames) {
    struct Case {
        const char* what;
        int64_t scene;
        int32_t frame;
        // Actors are counted from 0, so an effect on actor 2 needs at least three of them: scene 2
        // glows with 3 actors and not with 2.
        size_t actors;
        size_t sprites;      // seat glow sprites
        uint64_t seat_moby;  // the request's argument (with sprites)
        uint64_t particles;  // creature effect particles
    };
    // Frames 585, 586 and 587 of scene 3 close in on a single frame: the seats glow up to 585, the
    // ring comes at 586 alone, and nothing follows. Frame 137 of scene 5 is the last one before
    // the trail starts keeping its points.
    const Case cases[] = {
        {"scene 0 seat of actor 2", 0, 10, 8, 2, kZideva2FirstActorRow + 2, 0},
        {"scene 2 seat of actor 2", 2, 400, 3, 2, kZideva2FirstActorRow + 2, 0},
        {"scene 2 without actor 2", 2, 400, 2, 0, 0, 0},
        {"scene 1 seat of actor 3", 1, 10, 4, 2, kZideva2FirstActorRow + 3, 0},
        {"scene 1 without actor 3", 1, 10, 3, 0, 0, 0},
        {"scene 3 frame 585 still seats", 3, 585, 8, 2, kZideva2FirstActorRow + 2, 0},
        {"scene 3 frame 586 the ring", 3, 586, 8, 0, 0, 32},
        {"scene 3 frame 587 nothing", 3, 587, 8, 0, 0, 0},
        {"scene 6 nothing", 6, 300, 8, 0, 0, 0},
        {"scene 8 nothing", 8, 300, 8, 0, 0, 0},
        {"scene 5 before the trail", 5, 137, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so no list, request or kept trail point carries over from the
        // case before.
        FinaleRig rig;
        rig.stage.play(c.scene, c.frame, c.actors);
        const auto [particles, steps] = rig.tick_counted();
        EXPECT_EQ(rig.fx().glow_list.size(), c.sprites) << c.what;
        const std::vector<DeferredCall> seats = rig.seat_requests();
        // One request stands for a pair of sprites, so 2 sprites mean 1 request and 0 mean none.
        // This has to be an ASSERT, because seats[0] is read next.
        ASSERT_EQ(seats.size(), c.sprites / 2) << c.what;
        if (!seats.empty()) {
            EXPECT_EQ(seats[0].argument, c.seat_moby) << c.what;
        }
        EXPECT_EQ(particles, c.particles) << c.what;
        // Two draws for each particle's spin.
        EXPECT_EQ(steps, 2 * c.particles) << c.what;
    }
}

TEST(VuduzaFinaleFx, NothingOutsideACutSceneAndTheListsLiveOneTick) {
    FinaleRig rig;
    rig.stage.play(0, 10);
    rig.tick();
    ASSERT_EQ(rig.fx().glow_list.size(), 2u);
    // Put in by hand so that batch_lists surely holds something for the next tick to clear,
    // whatever scene 0 itself adds.
    rig.game().finale_effects.batch_lists.push_back(FinaleBatchEntry{kVuduzaFinaleGlowAddress, {FxPrimBatch{}}});
    // The scene is still set here and only the mode is wrong. The lists must be emptied even on a
    // tick that fires nothing, or old sprites would be drawn again.
    rig.game().flow_mode = 1;
    rig.tick();
    EXPECT_TRUE(rig.fx().glow_list.empty());
    EXPECT_TRUE(rig.fx().batch_lists.empty());
    // The other half of the condition: the mode is right again but there is no scene. Either one
    // missing is enough to stop the effects.
    rig.game().flow_mode = 2;
    rig.game().pending_scene.reset();
    rig.tick();
    EXPECT_TRUE(rig.fx().glow_list.empty());
}

// The pulse as written: e = sin(phase 6.18318 - 3.14159) / 2 + 1/2 over a
// period of max(1, scaled 60) ticks.
uint32_t finale_model_colour(uint64_t tick, uint64_t period) {
    // The period must be at least 1, as it divides here. Tick 75 of a 60-tick period wraps to 15
    // and gives phase 0.25, the same as tick 15.
    const float phase = static_cast<float>(tick % period) / static_cast<float>(period);
    const float e = host::sin_f32(phase * 6.18318f - 3.14159f) * 0.5f + 0.5f;
    // Cuts the fraction off rather than rounding, so 63.99 becomes 63. The values lie between 0
    // and 128, so a byte never spills into its neighbour when they are joined.
    const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int>(v)); };
    // Only the upper two bytes pulse. As e goes from 0 to 1 the third falls from 64 to 0 and the
    // top one from 128 to 32, while the lowest stays at 128 and the second blends 64 with 64.
    return byte(128.0f) | byte(e * 64.0f + (1.0f - e) * 64.0f) << 8 | byte((1.0f - e) * 64.0f) << 16 |
           byte(e * 32.0f + (1.0f - e) * 128.0f) << 24;
}

TEST(VuduzaFinaleSeatGlow, PulsesOncePerSixtyTicks) {
    struct Case {
        uint64_t tick;
        float factor;
        uint64_t period;
    };
    // Tick 75 repeats tick 15 one period later. Factor 2 stretches the period to 120 ticks. Factor
    // 0 would make it 0, so it is held at 1, and then every tick has phase 0.
    const Case cases[] = {{0, 1.0f, 60}, {15, 1.0f, 60}, {30, 1.0f, 60}, {45, 1.0f, 60}, {75, 1.0f, 60},
                          {59, 1.0f, 60}, {30, 2.0f, 120}, {7, 0.0f, 1}, {8, 0.0f, 1}};
    for (const Case& c : cases) {
        GameState game = game_state_new();
        game.frame_time_factor = Ps2Float::from_host(c.factor);
        vuduza_finale_seat_glow(game, c.tick, 1, test::scene_test_actor(99, 5, {1, 2, 3}));
        ASSERT_EQ(game.finale_effects.glow_list.size(), 2u);
        for (const FxBillboard& b : game.finale_effects.glow_list) {
            EXPECT_EQ(b.colour, finale_model_colour(c.tick, c.period)) << c.tick << " " << c.factor;
            EXPECT_EQ(b.half_size, 0.25f);
            EXPECT_EQ(b.camera_offset, -0.15f);
        }
    }
    // Near the two ends of the pulse: a quarter and three quarters in.
    GameState game = game_state_new();
    // The function appends and does not clear, so the two calls leave four sprites: 0 and 1 from
    // tick 15, 2 and 3 from tick 46. That is why the second colour is read at index 2.
    vuduza_finale_seat_glow(game, 15, 1, test::scene_test_actor(99, 5, {1, 2, 3}));
    vuduza_finale_seat_glow(game, 46, 1, test::scene_test_actor(99, 5, {1, 2, 3}));
    const uint32_t low = game.finale_effects.glow_list[0].colour, high = game.finale_effects.glow_list[2].colour;
    EXPECT_EQ(low & 0xffffu, 0x4080u);
    // At tick 15 e is about 0.0002, so the bytes come to 63.99 and 127.98 and are cut to 63 and
    // 127. At tick 46 e is about 0.9998, which gives 0 and 32. The bounds allow for the cut.
    EXPECT_GE((low >> 16) & 0xffu, 63u);
    EXPECT_GE(low >> 24, 127u);
    EXPECT_LE((high >> 16) & 0xffu, 1u);
    EXPECT_LE(high >> 24, 33u);
}

TEST(VuduzaFinaleSeatGlow, SitsAtJointListsOneAndTwoOrBelowTheActor) {
    // Without lists both sprites sit 0.125 below the actor.
    {
        GameState game = game_state_new();
        vuduza_finale_seat_glow(game, 0, 1, test::scene_test_actor(99, 5, {1, 2, 3}));
        for (const FxBillboard& b : game.finale_effects.glow_list)
            EXPECT_EQ(b.position, (std::array<float, 3>{1, 2, 2.875f}));
    }
    // With list 1 empty: the first below the actor, the second at list 2,
    // 0.125 back along the pose's third axis.
    const SceneActor posed = test::scene_test_actor(99, 5, {1, 2, 3}, 11, 1);
    GameState game = game_state_new();
    vuduza_finale_seat_glow(game, 0, 1, posed);
    const std::vector<FxBillboard>& g = game.finale_effects.glow_list;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].position, (std::array<float, 3>{1, 2, 2.875f}));
    const std::array<float, 4> joint = scene_joint_position(posed, 2);
    const Ps2Mat4 pose = joint_pose_matrix(posed, 2);
    // If the joint were at the actor's own height, the test could hardly tell a sprite placed at
    // the joint from one placed by the actor.
    ASSERT_NE(joint[2], 3.0f) << "the fixture's pose moves the joint";
    for (size_t l = 0; l < 3; ++l) {
        // The third axis is copied into an array so that it can be indexed along with the
        // position. The sprite is moved back by 0.125 of each component.
        const float axis = std::array<Ps2Float, 3>{pose[2].x, pose[2].y, pose[2].z}[l].to_host();
        EXPECT_NEAR(g[1].position[l], joint[l] - 0.125f * axis, 1e-5f) << l;
    }
    // With an axis of (0, 0, 1) a plain drop of 0.125 in z would pass the check above as well.
    // This makes sure that the fixture tells the two apart.
    EXPECT_NE(g[1].position, (std::array<float, 3>{joint[0], joint[1], joint[2] - 0.125f}))
        << "the pose's third axis is not straight up";
}

TEST(VuduzaFinaleSeatGlow, TheRequestNamesTheActorsMobyOrTheUnitAndAFullQueueDropsIt) {
    struct Case {
        std::optional<uint64_t> moby;
        size_t queued_before;
        size_t requests;
        uint64_t argument;
    };
    // An actor with a moby is named by it (5). One without falls back to the row passed in for the
    // unit (7). The queue holds 64 calls: with 63 waiting the request takes the last place, with
    // 64 it is dropped.
    const Case cases[] = {{5, 0, 1, 5}, {std::nullopt, 0, 1, 7}, {5, 63, 1, 5}, {5, 64, 0, 0}};
    for (const Case& c : cases) {
        GameState game = game_state_new();
        game.deferred.calls.assign(c.queued_before, DeferredCall{});
        vuduza_finale_seat_glow(game, 0, 7, test::scene_test_actor(99, c.moby, {1, 2, 3}));
        EXPECT_EQ(game.finale_effects.glow_list.size(), 2u) << "the sprites stay";
        ASSERT_EQ(game.deferred.calls.size(), c.queued_before + c.requests);
        // With a full queue the last call is one of the fillers, so there is no request to look
        // at.
        if (c.requests == 0) continue;
        const DeferredCall& r = game.deferred.calls.back();
        EXPECT_EQ(r.kind, deferred_kind::kBillboards);
        EXPECT_EQ(r.value, kFinaleSeatRecord);
        EXPECT_EQ(r.argument, c.argument);
    }
}

TEST(VuduzaFinaleSeatHook, TheDispatcherHandsBackACopyOfTheGlowList) {
    FinaleRig rig;
    rig.stage.play(0, 10);
    rig.tick();
    const FxBillboards seats =
        unit_fx_hooks_a(rig.stage.level.table, rig.game(), kFinaleSeatRecord, kZideva2FirstActorRow + 2);
    EXPECT_EQ(seats, rig.fx().glow_list);
    // Two empty lists would be equal too, so the size is checked as well.
    EXPECT_EQ(seats.size(), 2u);
}

TEST(VuduzaFinaleTrail, FramesUpTo140OnlyKeepThePointsAndLaterOnesJoinThem) {
    struct Case {
        int32_t frame;
        uint64_t particles;
    };
    // 12 steps x 2 hands x (2 smoke + 3 flashes).
    const Case cases[] = {{138, 0}, {139, 0}, {140, 0}, {141, 120}, {264, 120}};
    for (const Case& c : cases) {
        FinaleRig rig;
        // The rig has kept no hand positions before this tick, yet frames 141 and 264 still give
        // 120 particles: the number of steps is fixed and does not depend on how far the hands
        // moved.
        rig.stage.play(5, c.frame, 8, true);
        const auto [particles, steps] = rig.tick_counted();
        EXPECT_EQ(particles, c.particles) << c.frame;
        // Two draws per smoke puff, one per flash for its phase.
        EXPECT_EQ(steps, c.particles == 0 ? 0u : 24u * (4 + 3)) << c.frame;
        // Built with the same arguments as the stage's actors, so its joint lists 0 and 2 give the
        // very places the unit must have kept.
        const SceneActor a2 = Zideva2FinaleStage::actors(8, true)[2];
        EXPECT_EQ(rig.fx().trail_points[0], scene_joint_position(a2, 0)) << c.frame;
        EXPECT_EQ(rig.fx().trail_points[1], scene_joint_position(a2, 2)) << c.frame;
    }
    // Outside the frames nothing is kept; fewer than three actors, nothing.
    for (const auto& [frame, actors] : std::vector<std::pair<int32_t, size_t>>{{265, 8}, {137, 8}, {200, 2}}) {
        // Frames 137 and 265 lie just outside the range 138 to 264 at either end. With two actors
        // there is no actor 2 to take the hands from.
        FinaleRig rig;
        rig.stage.play(5, frame, actors, true);
        rig.tick();
        EXPECT_EQ(rig.fx().trail_points, (std::array<std::array<float, 4>, 2>{})) << frame;
    }
}

TEST(VuduzaFinaleTrail, TheStepsRunFromTheHandsToWhereTheyWere) {
    FinaleRig rig;
    // Frame 140 keeps the points without spawning anything, so the tick at 141 has a known place
    // to join to. Without the pose both hands sit at the actor's own x.
    rig.stage.play(5, 140, 8, false, 0.0f);
    rig.tick();
    rig.stage.play(5, 141, 8, false, 12.0f);
    const auto& spawns = rig.stage.level.rig->particles.type23;
    // The record keeps growing over the ticks, so this marks where the second tick's spawns begin.
    const size_t first = spawns.size();
    rig.tick();
    // Actor 2 stood at x 20 and stands at x 32: the puffs run from 32 down
    // toward 20 in steps of 1 (12 steps, the last short of the old point).
    ASSERT_EQ(spawns.size(), first + 120);
    // Each step spawns five for the first hand and then five for the second, so step s of hand h
    // starts at 10 s + 5 h, with x at 32 - s. Index 115 is step 11 of the second hand, at 21.
    std::vector<float> xs;
    for (size_t i = first; i < spawns.size(); ++i) xs.push_back(spawns[i].p.x.to_host());
    EXPECT_EQ(xs[0], 32.0f) << "step 0 on the hand";
    EXPECT_EQ(xs[5], 20.0f + 12.0f) << "the second hand's first puff";
    EXPECT_EQ(xs[10], 31.0f) << "step 1";
    EXPECT_EQ(xs[115], 21.0f) << "step 11, short of the old point";
}

TEST(VuduzaFinaleFx, TheRingAndTrailParticlesCarryTheirLivesAndIntensity) {
    struct Case {
        int64_t scene;
        int32_t frame;
        std::map<std::pair<uint16_t, uint8_t>, int> particles;  // (frames, peak alpha) -> count
    };
    // The trail's 120 particles split by kind: 24 hand steps with 2 smoke puffs make 48 that live
    // 15 frames, and with 3 flashes make 72 that live 4 frames.
    const Case cases[] = {
        {3, 586, {{{60, 127}, 32}}},
        {5, 141, {{{15, 127}, 48}, {{4, 127}, 72}}},
    };
    for (const Case& c : cases) {
        FinaleRig rig;
        rig.stage.play(c.scene, c.frame, 8);
        rig.tick();
        std::map<std::pair<uint16_t, uint8_t>, int> seen;
        // Entries with a frame count of zero are passed over. The maps are then compared whole, so
        // a particle with any other life or peak alpha fails the test.
        for (const Particle& p : rig.stage.level.particles->particles)
            if (p.frames_u16() != 0) ++seen[{p.frames_u16(), p.puff_peak_alpha()}];
        EXPECT_EQ(seen, c.particles) << c.scene;
    }
}

TEST(VuduzaFinaleScene4, SplashesOnActorsThreeToSevenWithinTheirFrames) {
    struct Case {
        int32_t frame;
        size_t actors;
        uint64_t splashes;
    };
    // Splashes run from frame 500 to 860. One of the five pauses from 645 to 736, and it is actor
    // 3's: at frame 700 four actors, with 3 as the last, give none. At frame 600 five actors leave
    // only 3 and 4, so two splashes and ten particles.
    const Case cases[] = {
        {499, 8, 0}, {500, 8, 5}, {644, 8, 5}, {645, 8, 4}, {736, 8, 4}, {737, 8, 5},
        {860, 8, 5}, {861, 8, 0}, {600, 5, 2}, {600, 3, 0}, {700, 4, 0},
    };
    for (const Case& c : cases) {
        FinaleRig rig;
        rig.stage.play(4, c.frame, c.actors);
        const uint64_t explosions_before = finale_count(rig.game(), 15);
        const auto [particles, steps] = rig.tick_counted();
        if (finale_count(rig.game(), 15) != explosions_before) continue;  // an explosion frame
        // A splash is two drops and three sparks.
        EXPECT_EQ(particles, 5 * c.splashes) << c.frame << " " << c.actors;
    }
}

TEST(VuduzaFinaleScene4, FourActorsAndAFixedPointBlowUpOnTheirOwnFrames) {
    struct Case {
        int32_t frame;
        size_t actors;
        uint64_t sparks;  // 50 for an actor's blast, 300 for the fixed point's
    };
    // The frames on either side of 706 show that a blast lasts one frame. With 7 actors nothing
    // blows up there, so that blast belongs to actor 7. The one at 748 needs no actor and comes
    // even with none on the stage.
    const Case cases[] = {{705, 8, 0},  {706, 8, 50}, {706, 7, 0},  {707, 8, 0},   {710, 8, 50},
                          {710, 4, 0},  {720, 8, 50}, {730, 8, 50}, {748, 8, 300}, {748, 0, 300},
                          {749, 8, 0},  {1, 8, 0}};
    for (const Case& c : cases) {
        FinaleRig rig;
        rig.stage.play(4, c.frame, c.actors);
        const uint64_t before = finale_count(rig.game(), 15);
        rig.tick();
        EXPECT_EQ(finale_count(rig.game(), 15) - before, c.sparks) << c.frame << " " << c.actors;
    }
}

TEST(VuduzaFinaleTarget, FrameOneOfScenesFourAndSevenFindsTheFirstLiveTarget) {
    struct Case {
        int64_t scene;
        int32_t frame;
        bool live_target;
        uint64_t present;
        uint64_t row;
        std::array<int32_t, 6> timing;
    };
    const std::array<int32_t, 6> first{355, 365, 60, 200, 190, 365}, seven{80, 90, 10, 100, 70, 100};
    // The search and the timing do not depend on each other: frame 1 of scene 7 loads its own
    // timing even when no target is found. On frame 2 neither happens, so a rig that starts there
    // keeps the timing of the first run.
    const Case cases[] = {
        {4, 1, true, 1, kZideva2TargetRow, first},  {7, 1, true, 1, kZideva2TargetRow, seven},
        {4, 2, true, 0, 0, first},                  {7, 2, true, 0, 0, first},
        {4, 1, false, 0, 0, first},                 {7, 1, false, 0, 0, seven},
        {3, 1, true, 0, 0, first},
    };
    for (const Case& c : cases) {
        FinaleRig rig;
        // Set before the tick that searches. In state 128 the moby no longer counts as a live
        // target.
        if (!c.live_target) rig.stage.m(kZideva2TargetRow).state = 128;
        rig.stage.play(c.scene, c.frame);
        rig.tick();
        EXPECT_EQ(rig.fx().target_present, c.present) << c.scene << " " << c.frame;
        EXPECT_EQ(rig.fx().target_row, c.row) << c.scene << " " << c.frame;
        EXPECT_EQ(rig.fx().timing, c.timing) << c.scene << " " << c.frame;
    }
    // A target found earlier stays when a later search finds none.
    FinaleRig rig;
    rig.stage.play(4, 1);
    rig.tick();
    // The target goes out after scene 4 has found it. Scene 7's search then comes up empty but
    // does not clear the result, so target_present means that a target was found at some time, not
    // that it is still live.
    rig.stage.m(kZideva2TargetRow).state = 253;
    rig.stage.play(7, 1);
    rig.tick();
    EXPECT_EQ(rig.fx().target_present, 1u);
    EXPECT_EQ(rig.fx().target_row, kZideva2TargetRow);
}

TEST(VuduzaFinaleFx, ARowOutsideTheTableStops) {
    Zideva2FinaleStage stage;
    ServicesContext ctx = stage.context();
    // The table's size is the first row past its end. The call must end the process, so gtest runs
    // it in a child process and the other tests go on.
    EXPECT_DEATH(vuduza_finale_fx_update(ctx, stage.level.table.size()), "");
}

TEST(VuduzaFinaleFx, TheRegistryRowRunsTheUnit) {
    // Compares function pointers: the test fails if row 239 holds unit_routine_stand_in.
    EXPECT_NE(unit_routines()[239], &unit_routine_stand_in);
}

// ---- Headless ---------------------------------------------------------------------------

// The scenes in turn with a scripted frame counter, the actors drifting
// along x: scene 0 (60 ticks), scene 3 frames 556 to 615, scene 5 frames 121
// to 300, scene 1 frames 421 to 540, scene 4 frames 481 to 880, scene 7
// frames 1 to 60, then 120 ticks with no scene.
struct FinaleTimelineRun {
    Zideva2FinaleStage stage;
    void tick(uint64_t t) {
        struct Leg {
            uint64_t ticks;
            int64_t scene;
            int32_t first;
        };
        // The lengths add up to 1000 ticks, the length of the headless run, so every tick falls in
        // a leg. Scene -1 marks the leg with no scene. A change to any leg changes the pinned
        // digests.
        constexpr Leg kLegs[] = {{60, 0, 1}, {60, 3, 556}, {180, 5, 121}, {120, 1, 421},
                                 {400, 4, 481}, {60, 7, 1}, {120, -1, 0}};
        uint64_t start = 0;
        for (const Leg& leg : kLegs) {
            // Picks the first leg that ends after t, with start as the sum of the legs before it.
            // Tick 130 is past the first two (120 ticks), so it is scene 5 at frame 121 + 10 =
            // 131.
            if (t < start + leg.ticks) {
                if (leg.scene < 0) {
                    stage.level.game.flow_mode = 0;
                    stage.level.game.pending_scene.reset();
                } else {
                    // The last argument moves the actors along x from 0 up to 4.8 and back to 0
                    // every 97 ticks. At tick 194, in the middle of the hand trail, they jump
                    // back, so the trail also has to cross a long gap.
                    stage.play(leg.scene, leg.first + static_cast<int32_t>(t - start), 8, true,
                               0.05f * static_cast<float>(t % 97));
                }
                break;
            }
            start += leg.ticks;
        }
        // This run starts from a bare stage and not from a FinaleRig, so tick 0 is the unit's
        // first run and the seats of scene 0 glow from tick 1 on.
        ServicesContext ctx = stage.context();
        vuduza_finale_fx_update(ctx, kZideva2FinaleRow);
        ++stage.frame;
    }
};

// The order of the values is part of the digest: adding, dropping or moving one changes the pinned
// numbers even when the unit behaves the same.
void finale_timeline_digest(Digest& d, const std::unique_ptr<FinaleTimelineRun>& r) {
    const test::MobyRunLevel& l = r->stage.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.matrix, m.pvars);
    const FinaleEffects& fx = l.game.finale_effects;
    d.add(fx.target_present, fx.target_row, fx.timing, fx.trail_points, fx.glow_list,
          static_cast<uint64_t>(fx.batch_lists.size()));
    for (const FinaleBatchEntry& e : fx.batch_lists) d.add(e.address, e.batches);
    for (const DeferredCall& c : l.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    // The seed shows a changed number of random draws even when nothing else in the digest
    // differs.
    d.add(l.seed);
}

// The last three digests are the same number: by then nothing that goes into the digest was
// changing any more.
const test::GoldenDigests kFinaleTimelineGoldens[] = {
    {"VuduzaFinaleTimeline", 1000, 0x9ae2a2354b088e41,
     {0xe4981c81a126cb5a, 0x8e0a4286185438b5, 0xf8b2c4510335ff3d, 0x7b160819cbbf134b, 0x68c77a0646cce365,
      0x66ac739277a36abf, 0xedffbaf92606cd41, 0xb1fb869b86a32c6e, 0x8c3c9494827af0f0, 0x3c104fcb570c8ff8,
      0xa2751f9ec4d61565, 0xc856b215e45a8b7b, 0x6d6816bd5ce4c007, 0xf4e863ad1de1aa1a, 0x0dd2ed26bfe1524c,
      0x097e3b5fee99b75f, 0x097e3b5fee99b75f, 0x097e3b5fee99b75f}},
};

TEST(VuduzaFinaleHeadless, TheScenesRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FinaleTimelineRun>(); };
    const auto tick = [](std::unique_ptr<FinaleTimelineRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, finale_timeline_digest, 1000);
    // The second run builds its own stage, so a difference here means that something outside the
    // stage reaches the result. The pinned digests then catch a change that is repeatable.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, finale_timeline_digest, 1000)));
    EXPECT_TRUE(test::matches_golden(kFinaleTimelineGoldens, "VuduzaFinaleTimeline", digests));
    // A unit that did nothing would repeat perfectly too, so over half of the 1000 ticks must give
    // a digest of their own.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
