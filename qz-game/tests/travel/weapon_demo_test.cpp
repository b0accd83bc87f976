/*
 * Steps the weapon demo of a SpaceTravel over a small synthetic level and checks its fade, actor
 * draws, chunk changes and the state left when it ends. A rig builds a scene of numbered keys,
 * sets the travel state by hand and loads chunk 0, so a test can call weapon_demo_step at once or
 * go through the modes of space_travel_step. Each tick gets a new services context over the same
 * level, so what carries over between ticks lives in the rig's level and travel. The last test
 * hashes every tick of a long run, compares two runs and pins some of the hashes.
 */
#include "qz-game/src/travel/space/space_scenes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/tests/support/scene_actor_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// A demo scene of `end` ticks, chunks of 96 keys, actors of classes 0 and 10.
SharedScene demo_scene(int16_t end) {
    auto scene = std::make_shared<formats::CutScene>();
    // One chunk more than the whole chunks in end, so that the end tick itself still has keys: 30
    // gives 1 chunk, 150 gives 2, 260 gives 3.
    const int chunks = end / 96 + 1;
    for (int c = 0; c < chunks; ++c) {
        formats::SceneChunk chunk;
        // The end of the whole scene, the same in each chunk, not the last tick of this one.
        chunk.end_tick = end;
        for (int k = 0; k < 96; ++k) {
            formats::SceneCameraFrame key;
            key.x = f(static_cast<float>(k));
            // The y of a key is its chunk number, which lets a test read from the camera position
            // which chunk is playing.
            key.y = f(static_cast<float>(c));
            key.rot_z = f(0.02f * static_cast<float>(k));
            key.value = f(0.7f).bits;
            chunk.cameras.push_back(key);
        }
        for (uint32_t cls : {0u, 10u}) {
            formats::SceneActor a;
            a.class_id = cls;
            // Half as many track keys as camera keys. Their y is the class number, so the class 10
            // actor has y 10 before the placement is added.
            for (int k = 0; k < 48; ++k)
                a.track.push_back({f(static_cast<float>(k)).bits, f(static_cast<float>(cls)).bits, f(1.0f).bits, 0});
            chunk.actors.push_back(a);
        }
        scene->chunks.push_back(chunk);
    }
    return scene;
}

struct DemoRig {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().dynamic_slots(8).build();
    SpaceTravel travel;
    test::RecordingSceneActorManips manips;
    explicit DemoRig(int16_t end) {
        travel.scene = demo_scene(end);
        travel.kind = space_kind::kWeaponDemo;
        travel.mode = space_mode::kRunning;
        travel.demo_placement_present = 1;
        // Entries 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix: the placement does not turn
        // the scene, and demo_position alone moves it.
        for (size_t r = 0; r < 4; ++r) travel.demo_rotation[5 * r] = f(1.0f);
        travel.demo_position = {f(10), f(20), f(30), f(1)};
        travel.demo_heading = f(0.25f);
        // Loaded last, once the scene is in place. Nothing has been stepped yet: tick is still 0
        // and elapsed still -1.
        ServicesContext ctx = context(0);
        load_space_chunk(travel, ctx, 0);
    }
    ServicesContext context(uint64_t frame) {
        return services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                    *level.classes, level.play->game, frame);
    }
};

TEST(WeaponDemo, FadesInThenOutAndEndsWithOutcomeFour) {
    DemoRig rig(30);
    rig.travel.fade = f(0.5f);
    const uint64_t prop = 7;
    // Set to 0 first, so that the kRemoved found on the last tick must come from the demo's end.
    rig.level.play->tick.mobys[prop].state = 0;
    rig.travel.hero_prop_present = 1;
    rig.travel.hero_prop = prop;
    std::vector<float> fades;
    for (int t = 1; t <= 30; ++t) {
        SCOPED_TRACE(t);
        ServicesContext ctx = rig.context(static_cast<uint64_t>(t));
        SpaceTravelFrame frame;
        weapon_demo_step(rig.travel, ctx, frame, rig.manips);
        fades.push_back(rig.travel.fade.to_host());
        EXPECT_EQ(rig.travel.tick, t);
        EXPECT_EQ(rig.travel.elapsed, t - 1);  // from -1
        if (t < 30) {
            EXPECT_EQ(frame.outcome, space_outcome::kNone);
            // Stops the test here on a wrong count, as the checks below index both draws.
            ASSERT_EQ(frame.actor_draws.size(), 2u);
            EXPECT_EQ(frame.camera.cut, 0);
            EXPECT_EQ(frame.actor_draws[0].heading, f(0.25f));
            EXPECT_EQ(frame.actor_draws[1].position[1], f(30.0f));  // y 10 + 20
            EXPECT_EQ(rig.manips.applied.size(), static_cast<size_t>(t));  // the class-0 actor alone
            EXPECT_EQ(rig.manips.applied_pairs.back(), 2u);
        } else {
            // Tick 30 is the scene's end tick. It draws no actors and clears what the travel held
            // for the demo: draws, slots, placement and hero prop.
            EXPECT_EQ(frame.outcome, space_outcome::kWeaponDemoEnded);
            EXPECT_EQ(rig.travel.mode, space_mode::kIdle);
            EXPECT_TRUE(frame.actor_draws.empty());
            EXPECT_TRUE(rig.travel.actor_draws.empty());
            EXPECT_TRUE(rig.travel.actor_slots.empty());
            EXPECT_EQ(frame.camera.cut, 2);
            EXPECT_EQ(rig.travel.camera.cut, 2);
            EXPECT_EQ(rig.travel.demo_placement_present, 0u);
            EXPECT_EQ(rig.travel.hero_prop_present, 0u);
            EXPECT_EQ(rig.level.play->tick.mobys[prop].state, moby_state::kRemoved);
        }
    }
    // Down from 0.5 by 0.125 to 0, then up by 0.1 over ticks 19 to 29, the end at 0.
    EXPECT_EQ(fades[0], 0.375f);
    // fades[t - 1] belongs to tick t, so this is tick 4: 0.5 - 4 x 0.125 = 0.
    EXPECT_EQ(fades[3], 0.0f);
    EXPECT_EQ(fades[17], 0.0f);  // tick 18 = 30 - 12: still going down
    EXPECT_NEAR(fades[18], 0.1f, 1e-7f);
    EXPECT_EQ(fades[28], 1.0f);  // 11 steps of 0.1, held at 1
    EXPECT_EQ(fades[29], 0.0f);
}

// With either one gone the step leaves before it counts, so tick and elapsed keep their starting
// values.
TEST(WeaponDemo, NothingWithoutTheSceneOrThePlacement) {
    for (int which = 0; which < 2; ++which) {
        DemoRig rig(30);
        if (which == 0) rig.travel.demo_placement_present = 0;
        if (which == 1) rig.travel.scene.reset();
        ServicesContext ctx = rig.context(1);
        SpaceTravelFrame frame;
        weapon_demo_step(rig.travel, ctx, frame, rig.manips);
        EXPECT_EQ(rig.travel.tick, 0) << which;
        EXPECT_EQ(rig.travel.elapsed, -1) << which;
        EXPECT_TRUE(frame.actor_draws.empty()) << which;
    }
}

TEST(WeaponDemo, TheNextChunkAfterFrame95AndThroughTheStep) {
    DemoRig rig(150);
    // Replaces the rig's running mode, so that the first step passes through the starting tick and
    // sends the pending audio request.
    rig.travel.mode = space_mode::kStarting;
    rig.travel.audio_pending = 1;
    rig.travel.audio_id = 10036;
    GameShipShadows shadows;
    SpaceScenes scenes(rig.manips, shadows);
    std::vector<SpaceTravelFrame> frames;
    // Runs 50 ticks past the end at 150 to show that the travel stays inactive. Here the index of
    // a frame is also its demo tick.
    for (uint64_t t = 0; t < 200; ++t) {
        ServicesContext ctx = rig.context(t);
        frames.push_back(space_travel_step(rig.travel, ctx, 0, 0, scenes));
    }
    EXPECT_EQ(frames[0].requests, (std::vector<SpaceRequest>{{4, 36}}));
    ASSERT_FALSE(frames[95].actor_draws.empty());
    ASSERT_FALSE(frames[96].actor_draws.empty());
    EXPECT_EQ(frames[95].actor_draws[0].chunk, 0u);
    EXPECT_EQ(frames[96].actor_draws[0].chunk, 1u);  // tick 96: chunk 1, frame 0
    EXPECT_EQ(frames[96].camera.position[1], f(21.0f));  // chunk 1's keys at y 1, placed 20 up
    EXPECT_EQ(frames[150].outcome, space_outcome::kWeaponDemoEnded);
    EXPECT_FALSE(is_space_travel_active(rig.travel));
    EXPECT_EQ(rig.level.play->game.space_travel_kind, space_kind::kWeaponDemo);
    // Elapsed trails the tick by one, 150 - 1 = 149, and the game keeps that value through the
    // ticks after the end.
    EXPECT_EQ(rig.level.play->game.space_travel_elapsed, 149);
}

std::vector<uint64_t> weapon_demo_run() {
    DemoRig rig(260);
    // As the demo's starter leaves it: a 4-tick fade into the starting tick.
    rig.travel.mode = space_mode::kFading;
    rig.travel.fade_length = 4;
    rig.travel.after_fade = 0;
    rig.travel.audio_pending = 1;
    rig.travel.audio_id = 10036;
    rig.level.classes->data[10] = test::encoded_class_data();
    GameShipShadows shadows;
    SpaceScenes scenes(rig.manips, shadows);
    std::vector<uint64_t> digests;
    // 400 ticks take in the fade, the 260-tick scene and a stretch after it.
    for (uint64_t t = 0; t < 400; ++t) {
        ServicesContext ctx = rig.context(t);
        const SpaceTravelFrame frame = space_travel_step(rig.travel, ctx, t % 5 == 0 ? 0x10 : 0, 1, scenes);
        Digest d;
        d.add(rig.travel, frame, rig.level.play->tick.seed, rig.level.play->game.space_travel_kind,
              rig.level.play->game.space_travel_elapsed, static_cast<uint64_t>(rig.manips.applied.size()));
        // The moby index of a slot is used for spawned slots alone; the others add nothing to the
        // digest.
        for (const SpaceActorSlot& s : rig.travel.actor_slots)
            if (s.state == actor_slot::kSpawned) d.add(rig.level.play->tick.mobys[s.moby]);
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(WeaponDemo, FourHundredTicksTheSameEveryRunAndPinned) {
    const std::vector<uint64_t> first = weapon_demo_run();
    // Stops before the pins if two runs differ, since a pinned value means nothing for a run that
    // does not repeat.
    ASSERT_EQ(first, weapon_demo_run());
    Digest all;
    all.add(first);
    const struct {
        uint32_t tick;
        uint64_t digest;
    } pinned[] = {{0, 7068283820409482469u},
                   {4, 6523752327474243923u},
                   {5, 15244153168515053792u},
                   {100, 12939064962465610287u},
                   {264, 6375632273593545998u},
                   {399, 13647379246491713335u}};
    // The single pins narrow down where a run first changed, for example near the fade's end (4
    // and 5) or 260 ticks after it (264). The digest over all ticks below also catches a change
    // between them.
    for (const auto& p : pinned) EXPECT_EQ(first[p.tick], p.digest) << "tick " << p.tick;
    EXPECT_EQ(all.finish(), 10926867895339588910u);
}

}  // namespace
}  // namespace qz::game
