#include "qz-engine/src/travel_render/travel_scenes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/tests/support/flight_request_fakes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
namespace ft = formats::testing;
namespace fs = std::filesystem;
using formats::Ps2Float;

constexpr uint32_t kSmallestDenormal = 0x00000001u, kLargestDenormal = 0x007FFFFFu;

// The output's camera into the play view and the follow camera.
TEST(TravelStepOutput, TheCameraAndItsDenormals) {
    const struct {
        uint32_t in, out;
    } lanes[] = {
        {kSmallestDenormal, 0x00000000u},
        {0x80000000u | kSmallestDenormal, 0x80000000u},
        {kLargestDenormal, 0x00000000u},
        {0x80000000u | kLargestDenormal, 0x80000000u},
        {0x00800000u, 0x00800000u},  // the smallest normal passes
        {0x3F800000u, 0x3F800000u},
        {0xBF800000u, 0xBF800000u},
        {0x7FFFFFFFu, 0x7FFFFFFFu},  // exponent 255 is a number on the console
    };
    for (const auto& l : lanes) {
        SCOPED_TRACE(l.in);
        EXPECT_EQ(travel_flush_denormal(Ps2Float::from_bits(l.in)).bits, l.out);
        gameplay::TravelState travel;
        gameplay::Play play;
        gameplay::PlayView view;
        play.game.tick.camera.view.rows[0].w = Ps2Float::from_host(5.0f);
        game::SpaceTravelFrame out;
        out.camera.cut = 0;
        out.camera.position = {Ps2Float::from_bits(l.in), Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f)};
        out.camera.forward = {Ps2Float::from_host(3.0f), Ps2Float::from_bits(l.in), Ps2Float::from_host(4.0f)};
        out.camera.side = {Ps2Float::from_host(5.0f), Ps2Float::from_host(6.0f), Ps2Float::from_bits(l.in)};
        out.camera.up = {Ps2Float::from_bits(l.in), Ps2Float::from_bits(l.in), Ps2Float::from_host(7.0f)};
        RecordingFlightRequests flight;
        apply_travel_step_output(travel, play, out, view, fs::path(), flight);
        const game::CameraOutput& f = play.game.tick.camera.view;
        EXPECT_EQ(f.eye[0].bits, l.out);
        EXPECT_EQ(f.eye[1], Ps2Float::from_host(1.0f));
        EXPECT_EQ(f.rows[0].x, Ps2Float::from_host(3.0f));
        EXPECT_EQ(f.rows[0].y.bits, l.out);
        EXPECT_EQ(f.rows[0].z, Ps2Float::from_host(4.0f));
        EXPECT_EQ(f.rows[1].x, Ps2Float::from_host(5.0f));
        EXPECT_EQ(f.rows[1].y, Ps2Float::from_host(6.0f));
        EXPECT_EQ(f.rows[1].z.bits, l.out);
        EXPECT_EQ(f.rows[2].x.bits, l.out);
        EXPECT_EQ(f.rows[2].y.bits, l.out);
        EXPECT_EQ(f.rows[2].z, Ps2Float::from_host(7.0f));
        EXPECT_EQ(f.rows[0].w, Ps2Float{});  // the axes' fourth lanes become 0
        // The play view keeps the camera as the step gave it.
        EXPECT_EQ(view.scene_camera, out.camera);
        EXPECT_EQ(view.scene_camera_tag, 0);
    }
}

// Without a camera the view keeps its own, except in the fly-away.
TEST(TravelStepOutput, NoCameraClearsTheViewOnlyInTheFlyAway) {
    const struct {
        uint32_t phase;
        uint8_t tag_after;
        bool hiding;
    } cases[] = {
        {game::space_kind::kFlyAway, 2, true},
        {game::space_kind::kTakeOff, 1, true},
        {game::space_kind::kLanding, 1, false},
        {game::space_kind::kFlight, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        gameplay::TravelState travel;
        travel.space.kind = c.phase;
        travel.hiding = c.hiding;
        gameplay::Play play;
        gameplay::PlayView view;
        view.scene_camera_tag = 1;
        view.scene_camera.fov_tangent = Ps2Float::from_host(0.5f);
        const game::CameraOutput follow = play.game.tick.camera.view;
        game::SpaceTravelFrame out;  // no camera
        out.fade = 0.25f;
        out.echo = 1;
        RecordingFlightRequests flight;
        apply_travel_step_output(travel, play, out, view, fs::path(), flight);
        EXPECT_EQ(view.scene_camera_tag, c.tag_after);
        EXPECT_EQ(view.scene_camera.fov_tangent, Ps2Float::from_host(0.5f));
        EXPECT_EQ(play.game.tick.camera.view, follow);
        EXPECT_EQ(play.game.game.fade_level, Ps2Float::from_host(0.25f));
        EXPECT_EQ(view.game_tick_allowed, 1u);
        EXPECT_EQ(view.scene_active, c.hiding ? 1 : 0);
        EXPECT_TRUE(travel.hud_claimed);
    }
}

// The take-off plays its space scene to its end through the game side; per
// tick a digest of the travel state, the menu mode, the view and the queues.
TEST(TravelRun, TakeOffPlaysItsSpaceScene) {
    const fs::path root = fresh_dir("travel_take_off_run");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(40, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_12e8/001.bin", ft::scene_lump_of(chunks));
    put_file(root / "global/space_audio/006.bin", std::vector<uint8_t>{6, 6});
    auto run = [&] {
        platform::World w;
        w.insert_resource(gameplay::Play{});
        w.insert_resource(gameplay::MenuMode{});
        w.insert_resource(travel_state_new(false, false));
        w.insert_resource(gameplay::PlayView{});
        w.insert_resource(TravelScenesSlot{std::make_shared<TravelScenesPlay>(root)});
        game::drain_scene_events();
        auto& play = w.res_mut<gameplay::Play>();
        play.ship_variant = 0;
        play.game.game.ship_bytes[1] = 1;
        play.game.tick.hero.health = 3;
        // The hero and the parked ship the scene is placed at.
        play.game.tick.mobys.records.resize(2);
        play.game.tick.mobys.first_dynamic = 2;
        play.game.game.ship.slot = 1;
        play.game.tick.mobys.records[1].position = {Ps2Float::from_host(7.0f), Ps2Float::from_host(3.0f),
                                                    Ps2Float::from_host(2.0f), Ps2Float::from_host(1.0f)};
        std::vector<uint64_t> digests;
        std::string out;
        std::vector<std::pair<int, int32_t>> events;  // (step, kind); the speech's bytes checked as they come
        for (int k = 0; k < 200; ++k) {
            ::testing::internal::CaptureStdout();
            travel_tick_system(w);
            // The game tick that the scene asks for runs between two steps.
            w.res_mut<gameplay::MenuMode>().tick_ran = 1;
            w.res_mut<gameplay::Play>().game.tick.frame += 1;
            out += ::testing::internal::GetCapturedStdout();
            const std::vector<game::SceneEvent> pushed = game::drain_scene_events();
            for (const game::SceneEvent& e : pushed) {
                events.emplace_back(k, e.kind);
                if (e.kind == 1) {
                    EXPECT_EQ(e.payload ? *e.payload : std::vector<uint8_t>{}, (std::vector<uint8_t>{6, 6}));
                }
            }
            game::Digest d;
            const auto& t = w.res<TravelState>();
            game::digest_fields(d, t.space);
            d.add(w.res<gameplay::MenuMode>().mode, w.res<gameplay::PlayView>().scene_camera_tag,
                  w.res<gameplay::Play>().game.game.fade_level, t.hud_claimed, uint64_t{pushed.size()});
            digests.push_back(d.finish());
        }
        return std::make_tuple(digests, out, events);
    };
    const auto a = run();
    const auto b = run();
    EXPECT_EQ(a, b);
    game::Digest all;
    for (uint64_t d : std::get<0>(a)) all.add(d);
    EXPECT_EQ(all.finish(), 152830440003701088u);
    // The 40-tick scene after the start's fade: over at tick 47.
    EXPECT_EQ(std::get<1>(a),
              "travel: tick 0: ShipTakeOff: mode 6, sub 0, space scene 1 (40 ticks)\n"
              "travel: tick 47: the take-off ended: the planet page (kind 0xe)\n");
    // The start's requests (the scene audio ends, the speech stops), the
    // take-off's speech stream 6 once the scene runs, its stop at the end.
    EXPECT_EQ(std::get<2>(a), (std::vector<std::pair<int, int32_t>>{{0, 0}, {0, 2}, {7, 1}, {47, 2}}));
}

// A world over a level with the hero and the parked ship the scenes are
// placed at; the space scenes from `root`.
struct ScenesWorld {
    platform::World w;
    explicit ScenesWorld(const fs::path& root, bool with_play = true) {
        if (with_play) {
            gameplay::Play play;
            play.game.tick.mobys.records.resize(2);
            play.game.tick.mobys.first_dynamic = 2;
            play.game.game.ship.slot = 1;
            play.game.game.current_level = 3;
            w.insert_resource(std::move(play));
        }
        w.insert_resource(gameplay::PlayView{});
        scenes = std::make_shared<TravelScenesPlay>(root);
    }
    std::shared_ptr<TravelScenesPlay> scenes;
    gameplay::TravelState travel;
};

// The landing and the ship travel keep the scene they play, and only then.
TEST(TravelScenesPlay, TheLandingAndTheRevisitKeepTheirScene) {
    const fs::path root = fresh_dir("travel_scenes_landing");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(20, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_12e8/005.bin", ft::scene_lump_of(chunks));
    {
        ScenesWorld s(root);
        EXPECT_TRUE(s.scenes->landing_start(s.w, s.travel));
        ASSERT_TRUE(s.travel.scene.has_value());
        EXPECT_EQ(s.travel.scene_id, 5u);
        EXPECT_EQ((*s.travel.scene)->chunks.at(0).end_tick, 20);
        EXPECT_EQ(s.travel.space.kind, game::space_kind::kLanding);
    }
    {
        ScenesWorld s(root);  // level 0 has no landing: its scene is not kept
        s.w.res_mut<gameplay::Play>().game.game.current_level = 0;
        EXPECT_FALSE(s.scenes->landing_start(s.w, s.travel));
        EXPECT_FALSE(s.travel.scene.has_value());
    }
    {
        ScenesWorld s(root, false);  // no level: nothing starts
        EXPECT_FALSE(s.scenes->landing_start(s.w, s.travel));
        EXPECT_FALSE(s.scenes->ship_travel_start(s.w, s.travel, 3));
        EXPECT_FALSE(s.scenes->take_off_start(s.w, s.travel, 5));
        EXPECT_FALSE(s.travel.scene.has_value());
    }
    {
        ScenesWorld s(root);  // no play view: the step does nothing
        s.w.remove_resource<gameplay::PlayView>();
        s.travel.space.mode = game::space_mode::kRunning;
        const game::SpaceTravelFrame f = s.scenes->space_step(s.w, s.travel, 1);
        EXPECT_EQ(f.outcome, game::space_outcome::kNone);
        EXPECT_FALSE(s.travel.hud_claimed);
    }
    {
        ScenesWorld s(root);  // the current planet again: the landing replays with its scene
        EXPECT_TRUE(s.scenes->ship_travel_start(s.w, s.travel, 3));
        ASSERT_TRUE(s.travel.scene.has_value());
        EXPECT_EQ(s.travel.scene_id, 5u);
    }
    {
        ScenesWorld s(root);  // another planet: the fly-away, no scene kept
        EXPECT_FALSE(s.scenes->ship_travel_start(s.w, s.travel, 4));
        EXPECT_FALSE(s.travel.scene.has_value());
        EXPECT_EQ(s.travel.space.kind, game::space_kind::kFlyAway);
    }
    {
        const fs::path empty = fresh_dir("travel_scenes_none");
        ScenesWorld s(empty);  // no scene file: the revisit without a scene keeps none
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(s.scenes->ship_travel_start(s.w, s.travel, 3));
        EXPECT_FALSE(s.scenes->landing_start(s.w, s.travel));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.travel.scene.has_value());
        EXPECT_NE(err.find("travel: space scene 5: "), std::string::npos) << err;
    }
}

// The scenes run with the level's collision world: a landing's end finds
// the floor under the hero and places him on it; without the world the
// ground is 0, too far below him, and he is not placed.
TEST(TravelScenesPlay, TheLandingsEndFindsTheFloorInTheLevelsCollisionWorld) {
    const fs::path root = fresh_dir("travel_scenes_floor");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(20, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_12e8/005.bin", ft::scene_lump_of(chunks));
    for (const bool floor : {true, false}) {
        SCOPED_TRACE(floor ? "with the floor" : "without a collision world");
        ScenesWorld s(root);
        auto& play = s.w.res_mut<gameplay::Play>();
        play.game.tick.hero.position = {Ps2Float::from_host(100.0f), Ps2Float::from_host(100.0f),
                                        Ps2Float::from_host(20.0f), Ps2Float::from_host(1.0f)};
        if (floor)
            play.collision = std::make_shared<const game::CollisionWorld>(
                game::CollisionWorld{game::test::LevelBuilder().floor(24, 26, 24, 26, 20.0, 0).build()});
        ASSERT_TRUE(s.scenes->landing_start(s.w, s.travel));
        int32_t outcome = game::space_outcome::kNone;
        for (int k = 0; k < 200 && outcome == game::space_outcome::kNone; ++k)
            outcome = s.scenes->space_step(s.w, s.travel, 1).outcome;
        ASSERT_EQ(outcome, game::space_outcome::kLandingEnded);
        const game::HeroPlacementWords& placed = s.w.res<gameplay::Play>().game.game.space_scene.hero_placement;
        EXPECT_EQ(placed.flag, floor ? 1u : 0u);
        if (floor) {
            EXPECT_EQ(placed.point[2], Ps2Float::from_host(20.0f));
        }
    }
}

// The flight's start takes the transition lump's five variants and the three
// ship classes (their poses, the level's joint lists of a class, the class's
// scale), asks for the flight's sound bank, and shows the flight view without
// a view yet; the story flight plays variant 4. Its steps show the variant's
// scene and hand the flight view to the flight render.
TEST(TravelScenesPlay, TheFlightStartTakesTheVariantsAndTheShipClasses) {
    const fs::path root = fresh_dir("travel_scenes_flight");
    ft::TransitionSpec spec;
    for (int16_t i = 0; i < 5; ++i) {
        const std::vector<ft::SceneChunkSpec> chunks{
            ft::scene_chunk_of(static_cast<int16_t>(10 + i), 0, formats::SceneRegion::Ntsc)};
        spec.variants[i] = ft::scene_lump_of(chunks);
    }
    spec.sound_bank = {1, 2, 3, 4};
    put_file(root / "global/transition.bin", ft::transition_lump_bytes(spec));
    for (uint32_t f = 1; f <= 3; ++f) put_file(root / fmt::format("global/spaceships/{:03}.bin", f), spaceship_file_bytes());
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story);
        ScenesWorld s(root);
        auto recorder = std::make_shared<RecordingFlightRequests>();
        s.scenes = std::make_shared<TravelScenesPlay>(root, recorder);
        s.w.insert_resource(FlightRender{});
        s.w.res_mut<gameplay::Play>().game.game.class_joints[532] = {{4, 5}, {6}};
        TravelTransition t;
        t.destination = 4;
        t.story_flight = story;
        ::testing::internal::CaptureStderr();
        s.scenes->flight_start(s.w, s.travel, t);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
        const game::SpaceTravel& space = s.travel.space;
        EXPECT_EQ(space.kind, game::space_kind::kFlight);
        EXPECT_EQ(space.destination_planet, 4u);
        ASSERT_EQ(space.flight_scenes.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(space.flight_scenes[i].has_value()) << i;
            EXPECT_EQ((*space.flight_scenes[i])->chunks.at(0).end_tick, static_cast<int32_t>(10 + i));
        }
        if (story) {
            EXPECT_EQ(space.variant, 4u);
        }
        ASSERT_EQ(space.scene_classes.size(), 3u);
        for (uint16_t c : {531, 532, 533}) {
            ASSERT_TRUE(space.scene_classes.contains(c)) << c;
            EXPECT_NE(space.scene_classes.at(c).anim, nullptr);
        }
        EXPECT_EQ(space.scene_classes.at(532).joint_lists, (std::vector<std::vector<uint8_t>>{{4, 5}, {6}}));
        EXPECT_TRUE(space.scene_classes.at(531).joint_lists.empty());
        const auto ships = load_flight_ship_classes(root, 1);
        const auto& header = ships.at(533).cls.header;
        const uint32_t bits = uint32_t(header[36]) | uint32_t(header[37]) << 8 | uint32_t(header[38]) << 16 |
                              uint32_t(header[39]) << 24;
        EXPECT_EQ(space.scene_classes.at(533).scale, Ps2Float::from_bits(bits));
        EXPECT_EQ(recorder->taken(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}})) << "the sound bank";
        EXPECT_EQ(s.w.res<FlightRender>().active, 1);
        EXPECT_EQ(s.w.res<FlightRender>().mode, kFlightNoView);

        // The steps: the variant's scene is the one shown, the view handed on,
        // and no game tick is allowed (the flight's steps have no tick-ran).
        s.w.res_mut<gameplay::PlayView>().game_tick_allowed = 7;
        bool scene_seen = false;
        int steps = 0;
        for (; steps < 400; ++steps) {
            s.travel.space_loaded = 1;  // the destination is loaded: the arrival follows
            const game::SpaceTravelFrame f = s.scenes->flight_step(s.w, s.travel);
            if (s.travel.scene) {
                scene_seen = true;
                EXPECT_EQ(s.travel.scene, s.travel.space.scene);
                EXPECT_EQ(s.travel.scene_id, s.travel.space.scene_value);
            }
            if (f.outcome == game::space_outcome::kFlightOver) break;
            EXPECT_EQ(s.w.res<FlightRender>().mode, f.flight.state);
            EXPECT_EQ(s.travel.key_frames, f.actor_draws);
            EXPECT_EQ(s.w.res<gameplay::PlayView>().game_tick_allowed, 0u);
        }
        EXPECT_TRUE(scene_seen);
        EXPECT_LT(steps, 400) << "the flight ends";
        EXPECT_EQ(s.w.res<FlightRender>().active, 0);
        EXPECT_EQ(s.w.res<FlightRender>().mode, kFlightNoView);
    }
}

// A flight view's fields into the flight render: the ship's only with bit 0.
TEST(TravelStepOutput, TheFlightViewIntoTheFlightRender) {
    game::FlightView v;
    v.ship_class = 532;
    v.ship_joint[3] = formats::Ps2Vec{Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f),
                                      Ps2Float::from_host(4.0f)};
    v.planet_shown = 1;
    v.planet_corners[2] = {5.0f, 6.0f, 7.0f};
    v.fov_tangent = 0.75f;
    const struct {
        uint32_t state;
        bool ship;
    } cases[] = {{0, false}, {1, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        FlightRender r;
        v.state = c.state;
        flight_view_apply(r, v);
        EXPECT_EQ(r.mode, c.state);
        EXPECT_EQ(r.ship_class, c.ship ? 532 : 0);
        EXPECT_EQ(r.ship_matrix[12], c.ship ? 1.0f : 0.0f);
        EXPECT_EQ(r.ship_matrix[15], c.ship ? 4.0f : 0.0f);
        EXPECT_TRUE(r.planet_prim_present);
        EXPECT_EQ(r.planet_prim[2][1], 6.0f);
        EXPECT_EQ(r.camera_fov, 0.75f);
    }
    FlightRender none;
    none.camera_fov = 9.0f;
    v.state = kFlightNoView;
    flight_view_apply(none, v);
    EXPECT_EQ(none.mode, kFlightNoView);
    EXPECT_FALSE(none.planet_prim_present) << "no view: the rest is left";
    EXPECT_EQ(none.camera_fov, 9.0f);
}


// The vendor the demo stands in front of: moby 1 at (10, 20, 3), its x axis
// along the world's y and its y axis along the world's −x, heading 0.5.
void scenes_put_vendor(platform::World& w) {
    auto& m = w.res_mut<gameplay::Play>().game.tick.mobys.records.at(1);
    m.position = {Ps2Float::from_host(10.0f), Ps2Float::from_host(20.0f), Ps2Float::from_host(3.0f),
                  Ps2Float::from_host(1.0f)};
    m.matrix = {};
    m.matrix[1] = Ps2Float::from_host(1.0f);
    m.matrix[4] = Ps2Float::from_host(-1.0f);
    m.matrix[10] = Ps2Float::from_host(1.0f);
    m.rotation.z = Ps2Float::from_host(0.5f);
}

// The world a weapon demo's run starts from: the travel requests and the
// demo's end mark taken, two moby rows, the vendor screen's menu mode, a new
// travel state, the play view, the scenes over `root` and the vendor the
// demo stands in front of.
void scenes_put_demo_world(platform::World& w, const fs::path& root) {
    (void)menu_render::take_travel_requests();
    (void)take_travel_demo_ended();
    gameplay::Play play;
    play.game.tick.mobys.records.resize(2);
    play.game.tick.mobys.first_dynamic = 2;
    w.insert_resource(std::move(play));
    gameplay::MenuMode menu;
    menu.mode = 5;
    w.insert_resource(menu);
    w.insert_resource(travel_state_new(false, false));
    w.insert_resource(gameplay::PlayView{});
    w.insert_resource(TravelScenesSlot{std::make_shared<TravelScenesPlay>(root)});
    scenes_put_vendor(w);
}

// The demo scene from the data folder starts the weapon demo in front of the
// vendor: a weapon demo 4 units along the vendor's x axis turned half a turn,
// the gold upgrade's 6 along its y axis turned a quarter turn back; the
// scene is kept with its number and the demo's sound stream is 10036.
TEST(TravelScenesPlay, TheDemoSceneStartsInFrontOfTheVendor) {
    const fs::path root = fresh_dir("travel_scenes_demo");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(30, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_1530/007.bin", ft::scene_lump_of(chunks));
    constexpr float kPi = 3.1415927f;
    struct Row {
        bool gold;
        float x, y, heading;
    };
    for (const Row& r : {Row{false, 10.0f, 24.0f, 0.5f + kPi - 2 * kPi}, Row{true, 4.0f, 20.0f, 0.5f - kPi / 2}}) {
        SCOPED_TRACE(r.gold ? "gold upgrade" : "weapon demo");
        ScenesWorld s(root);
        scenes_put_vendor(s.w);
        ASSERT_TRUE(s.scenes->demo_scene_start(s.w, s.travel, 7, 1, r.gold));
        ASSERT_TRUE(s.travel.scene.has_value());
        EXPECT_EQ(s.travel.scene_id, 7u);
        EXPECT_EQ((*s.travel.scene)->chunks.at(0).end_tick, 30);
        const game::SpaceTravel& t = s.travel.space;
        EXPECT_EQ(t.kind, game::space_kind::kWeaponDemo);
        EXPECT_EQ(t.scene_value, 7u);
        EXPECT_EQ(t.audio_id, 10036u);
        EXPECT_EQ(t.mode, game::space_mode::kFading);
        EXPECT_EQ(t.demo_placement_present, 1u);
        EXPECT_FLOAT_EQ(t.demo_position.x.to_host(), r.x);
        EXPECT_FLOAT_EQ(t.demo_position.y.to_host(), r.y);
        EXPECT_EQ(t.demo_position.z.to_host(), 0.0f);  // no ground below: 0
        EXPECT_NEAR(t.demo_heading.to_host(), r.heading, 1e-5f);
    }
}

// No demo starts, and no scene is kept, without a scene (named in the line
// that says why), with a lump that is no scene, a negative number, a vendor
// outside the moby table or no level.
TEST(TravelScenesPlay, NoDemoWithoutItsSceneOrItsVendor) {
    const fs::path root = fresh_dir("travel_scenes_demo_none");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(30, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_1530/007.bin", ft::scene_lump_of(chunks));
    put_file(root / "global/unknown_1530/008.bin", std::vector<uint8_t>{1, 2, 3});
    struct Row {
        const char* name;
        int32_t scene;
        uint64_t moby;
        bool with_play;
        std::vector<std::string> said;
    };
    const std::vector<Row> rows{
        {"missing file", 9, 1, true, {"travel: weapon demo 9: ", "unknown_1530/009.bin"}},
        {"not a scene", 8, 1, true, {"travel: weapon demo 8: "}},
        {"negative", -1, 1, true, {}},
        {"vendor outside the table", 7, 2, true, {}},
        {"no level", 7, 1, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScenesWorld s(root, r.with_play);
        if (r.with_play) scenes_put_vendor(s.w);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(s.scenes->demo_scene_start(s.w, s.travel, r.scene, r.moby, false));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.travel.scene.has_value());
        EXPECT_EQ(s.travel.space.kind, game::SpaceTravel{}.kind);
        if (r.said.empty()) {
            EXPECT_EQ(err, "");
        }
        for (const std::string& part : r.said) EXPECT_NE(err.find(part), std::string::npos) << err;
    }
}

// The vendor's demo request, in the vendor's menu mode, plays the demo scene
// through the request and the tick systems to its end: the demo-ended mark
// for the vendor screen, the scene and the key frames dropped, the scene
// camera given back; the menus stay in the vendor's mode. Per tick a digest
// of the travel state and the view; two runs alike.
TEST(TravelRun, TheVendorsDemoPlaysToItsEnd) {
    const fs::path root = fresh_dir("travel_demo_run");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(30, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_1530/004.bin", ft::scene_lump_of(chunks));
    auto run = [&] {
        platform::World w;
        scenes_put_demo_world(w, root);
        w.res_mut<gameplay::Play>().game.tick.hero.health = 3;
        game::drain_scene_events();
        menu_render::queue_weapon_demo_scene(4, 1);
        std::vector<uint64_t> digests;
        std::string out;
        int ended_at = -1;
        for (int k = 0; k < 80; ++k) {
            ::testing::internal::CaptureStdout();
            travel_request_system(w);
            const bool asked = w.res<gameplay::MenuMode>().tick_request != 0;
            if (asked) w.res_mut<gameplay::MenuMode>().tick_request = 0;
            w.res_mut<gameplay::MenuMode>().tick_ran = asked ? 1 : 0;
            travel_tick_system(w);
            w.res_mut<gameplay::Play>().game.tick.frame += 1;
            out += ::testing::internal::GetCapturedStdout();
            (void)game::drain_scene_events();
            if (ended_at < 0 && take_travel_demo_ended()) ended_at = k;
            game::Digest d;
            const auto& t = w.res<TravelState>();
            game::digest_fields(d, t.space);
            d.add(w.res<gameplay::MenuMode>().mode, w.res<gameplay::PlayView>().scene_camera_tag,
                  w.res<gameplay::Play>().game.game.fade_level, t.hud_claimed, t.scene.has_value(),
                  uint64_t{t.key_frames.size()});
            digests.push_back(d.finish());
        }
        const auto& t = w.res<TravelState>();
        EXPECT_FALSE(t.scene.has_value());
        EXPECT_TRUE(t.key_frames.empty());
        EXPECT_FALSE(t.hud_claimed);
        EXPECT_EQ(w.res<gameplay::PlayView>().scene_camera_tag, 2u);
        EXPECT_EQ(w.res<gameplay::MenuMode>().mode, 5u);
        return std::make_tuple(digests, out, ended_at);
    };
    const auto a = run();
    const auto b = run();
    EXPECT_EQ(a, b);
    const int ended_at = std::get<2>(a);
    EXPECT_EQ(ended_at, 34);  // the start's 4-tick fade, then the 30-tick scene
    EXPECT_EQ(std::get<1>(a), fmt::format("travel: tick {}: the weapon demo ended\n", ended_at));
    game::Digest all;
    for (uint64_t d : std::get<0>(a)) all.add(d);
    EXPECT_EQ(all.finish(), 9734551295795183168u);
}

// Demo scene 0 is a scene like any other ("…/000.bin"); only a negative
// number has none: the vendor exits at once.
TEST(TravelRun, DemoSceneZeroPlaysANegativeNumberHasNone) {
    const fs::path root = fresh_dir("travel_demo_zero");
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(30, 0, formats::SceneRegion::Ntsc)};
    put_file(root / "global/unknown_1530/000.bin", ft::scene_lump_of(chunks));
    for (const int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        platform::World w;
        scenes_put_demo_world(w, root);
        menu_render::queue_weapon_demo_scene(n, 1);
        ::testing::internal::CaptureStderr();
        travel_request_system(w);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const auto& t = w.res<TravelState>();
        if (n == 0) {
            EXPECT_EQ(err, "");
            ASSERT_TRUE(t.scene.has_value());
            EXPECT_EQ(t.scene_id, 0u);
            EXPECT_FALSE(take_travel_demo_ended());
        } else {
            EXPECT_EQ(err, "travel: weapon demo -1: no scene: the vendor exits\n");
            EXPECT_FALSE(t.scene.has_value());
            EXPECT_TRUE(take_travel_demo_ended());
        }
    }
}

// The two placements of the demo scene, to the bit: the weapon demo 4 along
// x turned by pi, the gold upgrade's 6 along y turned by -pi/2.
TEST(TravelScenesPlay, TheDemosTwoPlacements) {
    struct Row {
        bool gold;
        std::array<float, 3> offset;
        uint32_t yaw_bits;
    };
    for (const Row& r : {Row{false, {4.0f, 0.0f, 0.0f}, 0x40490FDBu}, Row{true, {0.0f, 6.0f, 0.0f}, 0xBFC90FDBu}}) {
        const DemoSceneFrame f = demo_scene_frame_of(r.gold);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(f.offset.at(i).to_host(), r.offset.at(i)) << r.gold << i;
        EXPECT_EQ(f.yaw.bits, r.yaw_bits) << r.gold;
    }
}

// A ship class's scale is the four bytes from byte 36 of its header, little
// end first; the byte after them is not part of it.
TEST(TravelScenesPlay, TheFlightClassScaleIsItsHeadersFourBytes) {
    FlightShipClasses ships;
    FlightShipClass c;
    c.cls.header.fill(0xEE);
    c.cls.header[36] = 0x78;
    c.cls.header[37] = 0x56;
    c.cls.header[38] = 0x34;
    c.cls.header[39] = 0x12;
    ships.emplace(531, c);
    const game::SceneClassTable table = flight_scene_classes(ships, game::GameState{});
    EXPECT_EQ(table.at(531).scale.bits, 0x12345678u);
}

}  // namespace
}  // namespace qz::engine::travel_render
