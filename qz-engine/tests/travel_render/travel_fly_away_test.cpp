#include "qz-engine/src/travel_render/travel_fly_away.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "qz-engine/src/travel_render/travel_scenes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/moby_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::travel_render {
namespace {

using formats::Ps2Float;
namespace fs = std::filesystem;

// A level of four mobys (the hero at row 0, dynamic rows from 2) with a
// follow camera made the way the level start makes it.
gameplay::Play fly_away_play() {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    play.game.tick.mobys.first_dynamic = 2;
    play.game.game.ship.slot = 1;
    play.game.game.current_level = 3;
    game::CameraContext creation{};
    creation.tag = 0;
    creation.hero = &play.game.tick.hero;
    play.game.tick.camera =
        game::default_tick_routines().cameras->follow_camera_new(creation, play.game.tick.camera_settings);
    return play;
}

struct FlyAwayLines {
    std::vector<std::string> lines;
    FlyAwaySay say() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
};

const std::string kFlyAwayCreateSkipped = "travel: fly-away: camera moby create skipped\n";

// Each state of the camera moby, taken twice in a row: the second call
// finds none and neither removes a moby nor says anything.
TEST(TravelFlyAway, TheCameraMobyIsTakenOnce) {
    const struct {
        uint32_t tag;
        uint64_t row;
        int removed;  // the row despawned, -1 none
        int lines;
    } cases[] = {
        {1, 3, 3, 0},   // a removal of a dynamic row
        {1, 1, 1, 0},   // of a static row
        {3, 2, 2, 0},   // bit 0 is what asks for the removal
        {0, 3, -1, 1},  // a creation the fly-away does not carry out
        {2, 3, -1, 0},  // none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag * 10 + c.row);
        gameplay::Play play = fly_away_play();
        play.game.tick.camera.spawn.tag = c.tag;
        play.game.tick.camera.spawn.row = c.row;
        play.game.tick.camera.spawn_result = {true, c.row};
        for (game::MobyRecord& m : play.game.tick.mobys.records) m.state = 1;
        FlyAwayLines lines;
        fly_away_take_camera_moby(play, lines.say());
        EXPECT_EQ(play.game.tick.camera.spawn, game::CameraSpawnRequest{});
        for (uint64_t row = 0; row < 4; ++row) {
            const uint8_t state = play.game.tick.mobys.records[row].state;
            if (static_cast<int>(row) == c.removed) {
                EXPECT_EQ(state, row >= 2 ? game::moby_state::kRemoved : game::moby_state::kRemovedStatic);
            } else {
                EXPECT_EQ(state, 1) << row;
            }
        }
        const std::pair<bool, uint64_t> link = c.removed >= 0 ? std::pair<bool, uint64_t>{false, 0}
                                                              : std::pair<bool, uint64_t>{true, c.row};
        EXPECT_EQ(play.game.tick.camera.spawn_result, link);
        EXPECT_EQ(lines.lines, std::vector<std::string>(c.lines, kFlyAwayCreateSkipped));

        const game::MobyArray before = play.game.tick.mobys;
        fly_away_take_camera_moby(play, lines.say());
        EXPECT_EQ(play.game.tick.mobys.records, before.records);
        EXPECT_EQ(lines.lines.size(), static_cast<size_t>(c.lines));
    }
}

// The tick's hero requests become camera commands applied before one step;
// the plain camera then asks for its moby, whose creation is skipped.
TEST(TravelFlyAway, TheTicksRequestsThenOneStep) {
    gameplay::Play play = fly_away_play();
    game::SceneRequest idle;
    idle.code = 21;  // the look's idle ticks
    idle.argument = 77;
    play.game.game.scene_requests.push_back(idle);
    // A view the step replaces with its output.
    play.game.tick.camera.view.eye[0] = Ps2Float::from_host(99.0f);
    play.game.tick.camera.view.mode_id = 99;

    // The same by hand, and without the requests.
    auto by_hand = [&](bool with_requests) {
        gameplay::Play p = play;
        if (!with_requests) p.game.game.scene_requests.clear();
        game::CameraRoutines& cameras = *game::default_tick_routines().cameras;
        const auto commands = game::hero_requests_drain(p.game.game);
        game::CameraContext ctx{1, game::controlled_row(p.game.tick), &p.game.tick.pad,
                                &game::default_collision_world(), nullptr, &p.game.tick.hero};
        cameras.follow_camera_apply_commands(p.game.tick.camera, commands, ctx);
        const game::MobyAnimSnapshot snapshot = game::moby_anim_snapshot(p.game.tick.mobys, p.game.game);
        ctx.snapshot = &snapshot;
        p.game.tick.camera.view = cameras.follow_camera_step(p.game.tick.camera, ctx);
        p.game.tick.camera.spawn = game::CameraSpawnRequest{};
        return p.game.tick.camera;
    };
    const game::FollowCamera expected = by_hand(true);
    ASSERT_NE(expected, by_hand(false));
    ASSERT_NE(expected.view, play.game.tick.camera.view);

    FlyAwayLines lines;
    travel_fly_away_camera(play, game::default_collision_world(), lines.say());
    EXPECT_EQ(play.game.tick.camera, expected);
    EXPECT_TRUE(play.game.game.scene_requests.empty());
    ASSERT_EQ(play.game.game.request_history.size(), 1u);
    EXPECT_EQ(play.game.game.request_history.back(), idle);
    EXPECT_EQ(lines.lines, std::vector<std::string>{kFlyAwayCreateSkipped});
    EXPECT_EQ(play.game.tick.camera.spawn.tag, 2u);
}

// The travel tick steps the camera only after a fly-away tick that ran,
// on a level with a collision world.
struct FlyAwayWorld {
    platform::World w;
    explicit FlyAwayWorld(bool collision) {
        gameplay::Play play = fly_away_play();
        if (collision) play.collision = std::make_shared<const game::CollisionWorld>();
        w.insert_resource(std::move(play));
        w.insert_resource(gameplay::PlayView{});
        w.insert_resource(gameplay::MenuMode{});
        w.insert_resource(travel_state_new(false, false));
        const fs::path root = test_support::fresh_dir("travel_fly_away_world");
        w.insert_resource(TravelScenesSlot{std::make_shared<TravelScenesPlay>(root)});
        w.res_mut<gameplay::MenuMode>().mode = 6;
    }
    // The ship parked at row 1 flies along the level's path 0.
    void start_fly_away() {
        game::GameState& g = w.res_mut<gameplay::Play>().game.game;
        g.ship.present = 1;
        g.ship.saved_private[0] = 0;
        g.path_table.push_back({});
        for (int i = 0; i < 5; ++i)
            g.path_table.back().push_back({Ps2Float::from_host(10.0f * i),
                                           Ps2Float::from_host(i % 2 == 0 ? 0.0f : 4.0f),
                                           Ps2Float::from_host(2.0f * i), Ps2Float{}});
        auto& slot = w.res_mut<TravelScenesSlot>();
        ::testing::internal::CaptureStderr();  // no landing scene to keep here
        EXPECT_FALSE(slot.scenes->ship_travel_start(w, w.res_mut<TravelState>(), 4));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.res<TravelState>().space.kind, game::space_kind::kFlyAway);
    }
};

TEST(TravelFlyAway, TheTravelTickStepsTheCameraAfterAFlyAwayTick) {
    const struct {
        bool fly_away;
        uint8_t tick_ran;
        bool collision;
        bool stepped;
    } cases[] = {
        {true, 1, true, true},
        {true, 0, true, false},
        {true, 1, false, false},
        {false, 1, true, false},  // the landing of the current planet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fly_away << int(c.tick_ran) << c.collision);
        FlyAwayWorld f(c.collision);
        if (c.fly_away) {
            f.start_fly_away();
        } else {
            auto& slot = f.w.res_mut<TravelScenesSlot>();
            f.w.res_mut<gameplay::Play>().game.game.current_level = 4;
            ::testing::internal::CaptureStderr();
            slot.scenes->ship_travel_start(f.w, f.w.res_mut<TravelState>(), 4);
            ::testing::internal::GetCapturedStderr();
            ASSERT_NE(f.w.res<TravelState>().space.kind, game::space_kind::kFlyAway);
        }
        f.w.res_mut<gameplay::MenuMode>().tick_ran = c.tick_ran;
        const game::FollowCamera before = f.w.res<gameplay::Play>().game.tick.camera;
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        travel_tick_system(f.w);
        ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find(kFlyAwayCreateSkipped) != std::string::npos, c.stepped) << err;
        if (!c.stepped) {
            EXPECT_EQ(f.w.res<gameplay::Play>().game.tick.camera.main, before.main);
        }
    }
}

// The fly-away headless: the ship leaves along its path while the camera
// is stepped after every tick; one digest a step of the space travel, the
// follow camera, the moby states and the lines; two runs equal.
TEST(TravelFlyAwayRun, TheCameraFollowsTheFlyAway) {
    uint8_t scripted = 0;
    auto run = [&] {
        FlyAwayWorld f(true);
        game::drain_scene_events();
        f.start_fly_away();
        std::vector<uint64_t> digests;
        std::string out, err;
        for (int k = 0; k < 200; ++k) {
            ::testing::internal::CaptureStderr();
            ::testing::internal::CaptureStdout();
            f.w.res_mut<gameplay::MenuMode>().tick_ran = 1;
            travel_tick_system(f.w);
            f.w.res_mut<gameplay::Play>().game.tick.frame += 1;
            out += ::testing::internal::GetCapturedStdout();
            err += ::testing::internal::GetCapturedStderr();
            game::drain_scene_events();
            const auto& play = f.w.res<gameplay::Play>();
            game::Digest d;
            game::digest_fields(d, f.w.res<TravelState>().space);
            game::digest_fields(d, play.game.tick.camera);
            for (const game::MobyRecord& m : play.game.tick.mobys.records) d.add(m.state);
            d.add(f.w.res<gameplay::MenuMode>().mode, f.w.res<gameplay::PlayView>().scene_camera_tag,
                  uint64_t{err.size()}, uint64_t{out.size()});
            digests.push_back(d.finish());
        }
        scripted = f.w.res<gameplay::Play>().game.tick.camera.scripted_active;
        return std::make_tuple(digests, out, err);
    };
    const auto a = run();
    const auto b = run();
    EXPECT_EQ(a, b);
    game::Digest all;
    for (uint64_t d : std::get<0>(a)) all.add(d);
    EXPECT_EQ(all.finish(), 13856415413920949227u);
    // The fly-away's scene request reached the camera, which runs scripted
    // from then on; before it the plain camera asked for its moby each tick.
    EXPECT_EQ(scripted, 1);
    const std::string& err = std::get<2>(a);
    size_t skipped = 0;
    for (size_t at = err.find(kFlyAwayCreateSkipped); at != std::string::npos;
         at = err.find(kFlyAwayCreateSkipped, at + 1))
        ++skipped;
    EXPECT_EQ(skipped, 12u);
    EXPECT_NE(std::get<1>(a).find("the fly-away ended: 0x15f570 = 1, destination 4\n"), std::string::npos);
}

}  // namespace
}  // namespace qz::engine::travel_render
