// Cut-scene actors: the driven actors' rows take the scene's pose (state 2
// and actors past the table leave them alone), the hero's and the idle
// classes' manipulators run through the game logic's hook, and the glow
// follows the manipulated flag with the switch deciding the word.
#include "qz-engine/src/moby_anim/scene_actors.hpp"
#include "qz-engine/src/scene_render/scene_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-engine/tests/support/scene_actor_manip_fakes.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
    rig.scene.actors[1].class_record = std::make_shared<const formats::MobyBindPose>();
    rig.sync();
    // Class 0: the hero's on his moby over all six actors, seen from the
    // follow camera's eye; 10, 419 and 1365 swing idly, each with its
    // actor's class data; class 11 and the actor without a moby get none.
    EXPECT_THAT(rig.manips.log.calls(),
                ElementsAre("hero(0, 6, 77, [4.0(0x40800000), 5.0(0x40a00000), 6.0(0x40c00000), 0.5(0x3f000000)])",
                            "idle(1, 77, true)", "idle(2, 77, false)", "idle(3, 77, false)"));

    SceneActorsRig off;
    off.scene.set_up = 0;
    off.sync();
    EXPECT_THAT(off.manips.log.calls(), IsEmpty());
}

// The cut-scene glow squares the effect drawing reads are emptied every
// frame of a set-up scene, before the manipulators run; with no scene they
// stay.
TEST(SceneActors, SceneGlowSquaresEmptiedEachFrame) {
    struct Case {
        const char* what;
        uint8_t set_up;
        size_t left;
        std::vector<size_t> seen;
    };
    const Case cases[] = {{"scene set up", 1, 0, {0, 0, 0, 0}}, {"no scene", 0, 2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneActorsRig rig;
        rig.scene.set_up = c.set_up;
        rig.play.game.game.deferred.attached_sprites.resize(2);
        sync_scene_actors(rig.scene, rig.play, rig.manips, true);
        EXPECT_EQ(rig.play.game.game.deferred.attached_sprites.size(), c.left);
        EXPECT_EQ(rig.manips.sprites_seen, c.seen) << "the list's length as each manipulator ran";
    }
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

// The game logic's manipulators behind the engine's hook. Rows: the hero
// (class 0, head joint 24 mapped), classes 1289, 1290, 433, an unlisted
// 1289 and a class-10 actor lifted by its class data; on level 2 with the
// head switch on. Actors: the hero, 1289, 1290 without its moby flag, 433,
// one far past the table, one on the first row after it, and the class-10
// one with its class data.
struct SceneActorGameManipsRig {
    gameplay::Play play;
    std::vector<CutSceneActor> actors;
    std::shared_ptr<const formats::MobyBindPose> lifted =
        std::make_shared<const formats::MobyBindPose>(game::test::moved_joint_class());

    SceneActorGameManipsRig() {
        for (uint16_t c : {uint16_t{0}, uint16_t{1289}, uint16_t{1290}, uint16_t{433}, uint16_t{1289}, uint16_t{10}}) {
            game::MobyRecord m;
            m.class_id = c;
            m.state = 1;
            m.scale = Ps2Float::from_host(51.2f);
            m.position = {Ps2Float::from_host(5.0f), Ps2Float::from_host(6.0f), Ps2Float::from_host(7.0f),
                          Ps2Float::from_host(1.0f)};
            for (uint64_t i = 0; i < 16; i += 5) m.matrix.at(i) = Ps2Float::from_host(i == 15 ? 0.0f : 1.0f);
            play.game.tick.mobys.records.push_back(m);
        }
        game::GameState& g = play.game.game;
        g.current_level = 2;
        g.option_bytes[0] = 1;
        std::vector<uint8_t> hero_map(25, 255);
        hero_map[24] = 7;
        g.class_map_c[0] = hero_map;
        g.class_map_c[10] = {255, 4, 5};
        std::vector<std::vector<uint8_t>> lists(7);
        lists[1] = {0};
        g.class_joints[10] = lists;
        play.game.tick.hero.head_scale = Ps2Float::from_host(1.25f);
        play.game.tick.hero.second_head_scale = Ps2Float::from_host(1.75f);
        play.game.tick.frame = 9;
        const uint64_t mobys[] = {0, 1, 2, 3, 99, 6, 5};
        for (uint64_t m : mobys) {
            CutSceneActor a;
            a.has_moby = m == 2 ? 0 : 1;
            a.moby = m;
            actors.push_back(a);
        }
        actors.back().class_record = lifted;
    }
    static game::ServicesContext context(gameplay::Play& p, const game::MobyClassProvider& classes) {
        return game::services_context_new(p.game.tick.mobys, p.game.tick.hero, p.game.tick.seed, classes, p.game.game,
                                          p.game.tick.frame);
    }
    game::MobyRecord& row(uint64_t k) { return play.game.tick.mobys.records.at(k); }
};

TEST(SceneActors, GameManipsRunTheGameRoutinesOnTheActorsMobys) {
    const game::TemplateClassProvider classes(std::make_shared<const game::ClassTemplateTable>());
    SceneActorGameManipsRig rig;
    gameplay::Play direct = rig.play;
    const game::MobyRecord before_1290 = rig.row(2), before_unlisted = rig.row(4);

    SceneActorGameManips manips;
    game::ServicesContext ctx = SceneActorGameManipsRig::context(rig.play, classes);
    manips.apply_hero_manips(ctx, 0, rig.actors);
    manips.idle_manip(ctx, 5, rig.actors.back().class_record.get());

    // The same routines called directly: the 1290 actor without its moby
    // flag and the two past the table are absent from the list.
    game::ServicesContext want = SceneActorGameManipsRig::context(direct, classes);
    const std::vector<std::optional<uint64_t>> listed = {0, 1, std::nullopt, 3, std::nullopt, std::nullopt, 5};
    game::scene_actor_manips_apply(want, 0, listed);
    game::scene_actor_pulse(want, 5, rig.lifted.get());

    EXPECT_EQ(rig.play.game.tick.mobys.records, direct.game.tick.mobys.records);
    EXPECT_EQ(rig.play.game.game.space_scene.manips_done, direct.game.game.space_scene.manips_done);
    EXPECT_EQ(rig.play.game.game.actor_head_flags, direct.game.game.actor_head_flags);
    EXPECT_EQ(rig.play.game.game.actor_marks, direct.game.game.actor_marks);
    EXPECT_EQ(rig.play.game.game.deferred.calls, direct.game.game.deferred.calls);

    // And what they did: the listed actors scaled by the hero's head scale
    // (no template: 1.0 times it), the absent and unlisted ones untouched,
    // the hero's head record on, the class-10 actor glowing with a mark left
    // by the joint its class data lifts.
    EXPECT_EQ(rig.row(1).scale, Ps2Float::from_host(1.25f));
    EXPECT_EQ(rig.row(3).scale, Ps2Float::from_host(1.25f));
    EXPECT_EQ(rig.row(2), before_1290);
    EXPECT_EQ(rig.row(4), before_unlisted);
    EXPECT_EQ(rig.play.game.game.space_scene.manips_done, 1);
    EXPECT_THAT(rig.row(0).manipulator_keys, ElementsAre(game::kHeroHeadKey));
    EXPECT_THAT(rig.row(5).manipulator_keys, ElementsAre(game::kActorHeadKeys[0]));
    EXPECT_NE(rig.row(5).flags & game::moby_flag::kColourOverride, 0);
    EXPECT_EQ(rig.play.game.game.actor_marks.size(), 1u);
}

// Without other manipulators given the plug-in runs the game logic's: a
// frame of a level-2 scene scales the hero's listed actors.
TEST(SceneActors, ThePluginRunsTheGameManipsByDefault) {
    SceneActorGameManipsRig parts;
    ActiveScene scene;
    scene.set_up = 1;
    scene.actors = parts.actors;
    for (CutSceneActor& a : scene.actors) a.state = 2;  // the rows keep their places
    platform::App app;
    app.add_plugin<SceneRenderPlugin>();
    app.insert_resource(scene);
    app.insert_resource(parts.play);
    app.update();
    const gameplay::Play& play = *app.world().resource<gameplay::Play>();
    EXPECT_EQ(play.game.tick.mobys.records.at(1).scale, Ps2Float::from_host(1.25f));
    EXPECT_EQ(play.game.tick.mobys.records.at(4).scale, Ps2Float::from_host(51.2f));
    EXPECT_EQ(play.game.game.actor_marks.size(), 1u);
    EXPECT_EQ(app.world().resource<ActiveScene>()->actors.back().glow_flag, 1u);
}

}  // namespace
}  // namespace qz::engine
