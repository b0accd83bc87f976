// Cut-scene actors: the driven actors' rows take the scene's pose (state 2
// and actors past the table leave them alone), the hero's and the idle
// classes' manipulators run through the game logic's hook, and the glow
// follows the manipulated flag with the switch deciding the word.
#include "qz-engine/src/moby_anim/scene_actors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct RecordingSceneManips final : SceneActorManips {
    game::test::CallLog log;
    void apply_hero_manips(game::ServicesContext& ctx, std::span<const CutSceneActor> actors) override {
        log.add("hero", actors.size(), ctx.frame, ctx.view_position);
    }
    void idle_manip(game::ServicesContext& ctx, uint64_t moby) override { log.add("idle", moby, ctx.frame); }
};

// Rows of classes 0, 10, 419, 1365, 11 and 5, an actor on each of the
// first five (all driven), and one more actor without a moby.
struct SceneActorsRig {
    gameplay::Play play;
    ActiveScene scene;
    RecordingSceneManips manips;

    SceneActorsRig() {
        const uint16_t classes[] = {0, 10, 419, 1365, 11, 5};
        for (uint16_t c : classes) {
            game::MobyRecord m;
            m.class_id = c;
            m.state = 0;
            m.group = 3;
            m.colour = {0x11, 0x22, 0x33, 0x80};
            play.game.tick.mobys.records.push_back(m);
        }
        play.game.tick.frame = 77;
        play.game.tick.camera.view.eye = {Ps2Float::from_host(4.0f), Ps2Float::from_host(5.0f),
                                          Ps2Float::from_host(6.0f)};
        play.game.tick.camera.view.second[0] = Ps2Float::from_host(0.5f);
        scene.set_up = 1;
        for (uint64_t k = 0; k < 5; ++k) {
            CutSceneActor a;
            a.has_moby = 1;
            a.moby = k;
            a.position = {Ps2Float::from_host(1.0f + k), Ps2Float::from_host(2.0f), Ps2Float::from_host(-3.0f)};
            a.phase_word = 0x3f000000;
            a.anim_word = 0x04030201;
            scene.actors.push_back(a);
        }
        scene.actors.push_back(CutSceneActor{});
    }
    game::MobyRecord& row(uint64_t k) { return play.game.tick.mobys.records.at(k); }
    void sync(bool glow = true) { sync_scene_actors(scene, play, manips, glow); }
};

TEST(SceneActors, DrivenActorsTakeThePoseIntoTheirRows) {
    SceneActorsRig rig;
    // The row as the scene should leave it: the pose written, the two bytes
    // after the grid byte 1 and 255, the bounds brought up to date.
    game::MobyRecord want = rig.row(1);
    want.position.x = Ps2Float::from_host(2.0f);
    want.position.y = Ps2Float::from_host(2.0f);
    want.position.z = Ps2Float::from_host(-3.0f);
    want.anim.phase = Ps2Float::from_bits(0x3f000000);
    want.anim.current_sequence = 1;
    want.anim.current_frame = 2;
    want.anim.target_sequence = 3;
    want.anim.next_frame = 4;
    want.state = 1;
    want.group = 255;
    game::moby_update_bounds(want, nullptr);
    const uint16_t counter = rig.row(1).change_counter;
    rig.sync();
    EXPECT_EQ(rig.row(1), want);
    EXPECT_EQ(rig.row(1).change_counter, static_cast<uint16_t>(counter + 1));
    EXPECT_EQ(rig.row(5).state, 0);  // no actor drives it
}

TEST(SceneActors, RowsLeftAloneWithoutADrivenActor) {
    struct Case {
        const char* what;
        void (*change)(SceneActorsRig&);
    };
    const Case cases[] = {
        {"no scene set up", [](SceneActorsRig& r) { r.scene.set_up = 0; }},
        {"actor state 2", [](SceneActorsRig& r) { r.scene.actors[1].state = 2; }},
        {"actor without its moby", [](SceneActorsRig& r) { r.scene.actors[1].has_moby = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneActorsRig rig;
        c.change(rig);
        const game::MobyRecord before = rig.row(1);
        rig.sync();
        EXPECT_EQ(rig.row(1), before);
    }
    // An actor naming a row past the table is skipped, not a stop.
    SceneActorsRig rig;
    rig.scene.actors[1].moby = 6;
    rig.sync();
    EXPECT_EQ(rig.scene.actors[1].glow_flag, 0u);
}

TEST(SceneActors, ManipulatorsByTheActorMobysClass) {
    SceneActorsRig rig;
    rig.sync();
    // Class 0: the hero's over all six actors, seen from the follow
    // camera's eye; 10, 419 and 1365 swing idly; class 11 and the actor
    // without a moby get none.
    EXPECT_THAT(rig.manips.log.calls(),
                ElementsAre("hero(6, 77, [4.0(0x40800000), 5.0(0x40a00000), 6.0(0x40c00000), 0.5(0x3f000000)])",
                            "idle(1, 77)", "idle(2, 77)", "idle(3, 77)"));

    SceneActorsRig off;
    off.scene.set_up = 0;
    off.sync();
    EXPECT_THAT(off.manips.log.calls(), IsEmpty());
}

TEST(SceneActors, GlowFollowsTheManipulatedFlag) {
    struct Case {
        const char* what;
        uint16_t flags;
        bool glow_switch;
        uint32_t flag, word;
    };
    const Case cases[] = {
        {"manipulated, glow on", 0x10, true, 1, 0x1332211},
        {"manipulated, glow off", 0x10, false, 1, 0},
        {"other flags only", 0x0f, true, 0, 0},
        {"manipulated among others", 0x8013, true, 1, 0x1332211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneActorsRig rig;
        rig.row(4).flags = c.flags;
        rig.scene.actors[4].glow_flag = 7;  // rewritten every frame
        rig.scene.actors[4].glow_word = 9;
        rig.sync(c.glow_switch);
        EXPECT_EQ(rig.scene.actors[4].glow_flag, c.flag);
        EXPECT_EQ(rig.scene.actors[4].glow_word, c.word);
        EXPECT_EQ(rig.scene.actors[5].glow_flag, 0u);  // no moby
    }
    // An undriven actor's glow still follows its moby.
    SceneActorsRig rig;
    rig.row(4).flags = 0x10;
    rig.scene.actors[4].state = 2;
    rig.sync();
    EXPECT_EQ(rig.scene.actors[4].glow_flag, 1u);
}

TEST(SceneActors, SystemNeedsTheSceneAndThePlayState) {
    SceneActorsRig parts;
    RecordingSceneManips manips;
    platform::World w;
    sync_scene_actors_system(w, manips);  // neither: nothing
    w.insert_resource(parts.scene);
    sync_scene_actors_system(w, manips);  // no play state: nothing
    EXPECT_THAT(manips.log.calls(), IsEmpty());
    w.insert_resource(parts.play);
    sync_scene_actors_system(w, manips);
    EXPECT_EQ(manips.log.calls().size(), 4u);
    EXPECT_EQ(w.resource<gameplay::Play>()->game.tick.mobys.records.at(0).group, 255);
}

// The plug-in runs the sync once a frame: a frame of the application with
// a scene set up drives the actor's row, and with the manipulators given.
TEST(SceneActors, ThePluginSyncsEveryFrame) {
    SceneActorsRig parts;
    auto manips = std::make_shared<RecordingSceneManips>();
    platform::App app;
    app.add_plugin<SceneRenderPlugin>(manips);
    app.insert_resource(parts.scene);
    app.insert_resource(parts.play);
    app.update();
    EXPECT_EQ(app.world().resource<gameplay::Play>()->game.tick.mobys.records.at(1).group, 255);
    app.update();
    EXPECT_EQ(manips->log.calls().size(), 8u) << "four calls each frame";
    EXPECT_TRUE(app.has_plugin("SceneRenderPlugin"));
}

}  // namespace
}  // namespace qz::engine
