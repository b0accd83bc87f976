// A ship travel headless, through the travel plug-in's two fixed-step systems
// and the level switch: the take-off from level 3 with its space scene, the
// planet page's choice of level 4, the fly-away, the transition with its
// flight (a scene variant of the transition lump, the three ship classes),
// the background load, the switch and the landing on level 4. One digest per
// step of the travel state, the menu mode, the level change and the queues;
// two runs agree and are pinned.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/start_level.hpp"
#include "qz-engine/src/travel_render/travel_scenes.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace ft = formats::testing;
using formats::Ps2Float;

// What one run leaves for the test to compare. Steps are the loop's indices from 0, and −1 in a
// step field means that the event has not been seen.
struct ShipRunResult {
    std::vector<uint64_t> digests;
    std::string out;
    std::vector<std::pair<int, uint32_t>> kinds;  // (step, space phase) at each change of phase or mode
    int flight_started = -1, flight_ended = -1, landed = -1;
    uint64_t flight_variant = 0;
    uint64_t flight_classes = 0;
    uint8_t flight_overlay_in_flight = 0;
    uint64_t flight_key_frames = 0;  // the most key frames of a flight step
    int flight_view_steps = 0;       // steps with the flight render active
};

// Folds one step's state into a single number. The order and the set of the added fields are part
// of the pinned value, so adding, dropping or moving one changes the number expected at the end of
// the test even when the travel itself behaves as before.
uint64_t ship_run_digest(platform::World& w) {
    game::Digest d;
    const TravelState& t = w.res<TravelState>();
    game::digest_fields(d, t.space);
    // Whether there is a transition goes in first, as its fields are added only when there is one.
    d.add(uint8_t(t.transition.has_value()));
    if (t.transition) d.add(t.transition->index, uint64_t(t.transition->state.index()), uint8_t(t.transition->presented));
    d.add(t.flight_overlay, uint8_t(t.hud_claimed), uint8_t(t.hiding), uint8_t(t.unload_marker), uint8_t(t.flight),
          uint64_t(t.key_frames.size()), t.actors.pose_stamp, t.scene_id, uint8_t(t.scene.has_value()));
    const auto& menu = w.res<gameplay::MenuMode>();
    d.add(menu.mode, menu.tick_request);
    const LevelChange& change = w.res<LevelChange>();
    d.add(uint64_t(change.outcome.index()), change.level, uint8_t(change.ready));
    const auto& view = w.res<gameplay::PlayView>();
    d.add(view.scene_camera_tag, uint64_t(view.space_actor_poses.size()));
    const FlightRender& flight = w.res<FlightRender>();
    d.add(flight.active, flight.mode, flight.planet_prim_present, flight.camera_fov);
    // The requests are peeked at, not taken: the choice of level 4 is queued just before that
    // step's digest and must still be there for the next step's request system.
    d.add(uint64_t(menu_render::peek_travel_requests().size()), w.res<LevelGeneration>().value,
          w.res<gameplay::Play>().game.game.fade_level);
    return d.finish();
}

// Plays the whole travel once in a new App. The level number, the request queues and the scene
// events live outside the App, so they are reset before the run and most of them again after it;
// otherwise the second run would start from what the first one left.
ShipRunResult ship_travel_run(const fs::path& root) {
    set_current_level(kNoLevel);
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}, {"QZ_LEVEL", "3"}});
    menu_render::take_travel_requests();
    // Pops until the queue is empty, so that no movie asked for earlier reaches this run.
    while (movie_render::movie_request_pop()) {
    }
    menu_render::menu_front_end_cell() = false;
    game::drain_scene_events();

    platform::App app;
    app.add_plugin<LevelSwitchPlugin>();
    {
        gameplay::Play play;
        play.ship_variant = 0;
        play.game.game.ship_bytes[1] = 1;
        play.game.tick.hero.health = 3;
        play.game.game.current_level = 3;
        play.game.tick.mobys.records.resize(2);
        play.game.tick.mobys.first_dynamic = 2;
        play.game.game.ship.slot = 1;
        play.game.game.ship.present = 1;
        // The fly-away's path: up and away from the parked ship.
        play.game.game.ship.saved_private[0] = 0;
        // One path of three points. It keeps the parked ship's x of 7 and starts at its y of 3,
        // two units above it (z 4 over 2); y then goes 3, 13, 33 and z 4, 9, 19.
        play.game.game.path_table = {{{Ps2Float::from_host(7.0f), Ps2Float::from_host(3.0f), Ps2Float::from_host(4.0f),
                                       Ps2Float::from_host(0.0f)},
                                      {Ps2Float::from_host(7.0f), Ps2Float::from_host(13.0f), Ps2Float::from_host(9.0f),
                                       Ps2Float::from_host(0.0f)},
                                      {Ps2Float::from_host(7.0f), Ps2Float::from_host(33.0f), Ps2Float::from_host(19.0f),
                                       Ps2Float::from_host(0.0f)}}};
        play.game.tick.mobys.records[1].position = {Ps2Float::from_host(7.0f), Ps2Float::from_host(3.0f),
                                                    Ps2Float::from_host(2.0f), Ps2Float::from_host(1.0f)};
        app.insert_resource(std::move(play));
    }
    app.insert_resource(gameplay::MenuMode{});
    app.insert_resource(gameplay::PlayView{});
    app.insert_resource(FlightRender{});
    app.insert_resource(travel_state_new(false, false));
    app.insert_resource(TravelScenesSlot{std::make_shared<TravelScenesPlay>(root)});
    StartState start;
    start.progress.current_level = 3;
    // Levels 0 to 4, which takes in both the start level 3 and the destination 4.
    for (uint32_t l = 0; l < 5; ++l) start.progress.levels[l].state = 1;  // visited: no cards nor movies
    app.insert_resource(start);
    app.add_system(level_schedule::LevelUnload, platform::make_system("ship_run_unload", travel_unload_system));
    // Sets the level number only; the moby rows, the hero and the path put into Play above are not
    // rebuilt here for level 4.
    app.add_system(level_schedule::LevelStartup, platform::make_system("ship_run_level", [](platform::World& w) {
                       w.res_mut<gameplay::Play>().game.game.current_level = start_level_from_env();
                   }));
    ShipRunResult r;
    // The fixed step: the request system, the game tick (its counter and the
    // tick-ran byte), the tick system; movies end as they are asked for.
    app.add_system(platform::schedule::Update, platform::make_system("ship_run_step", [](platform::World& w) {
                       // The requests come first, so one queued after an update is served in the
                       // next: the planet page shows at step 37, level 4 is chosen there, and the
                       // fly-away begins at step 38.
                       travel_request_system(w);
                       w.res_mut<gameplay::Play>().game.tick.frame += 1;
                       w.res_mut<gameplay::MenuMode>().tick_ran = 1;
                       travel_tick_system(w);
                       while (movie_render::movie_request_pop()) {
                       }
                   }));

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool chose = false;
    uint8_t last_mode = 0;
    // A value that no phase has, so step 0 always gets its entry in the kinds.
    uint32_t last_kind = ~0u;
    // There is no early exit: the landing ends at step 288, and the idle steps up to 1499 are
    // digested and pinned as well.
    for (int step = 0; step < 1500; ++step) {
        app.update();
        platform::World& w = app.world();
        LevelChange& change = w.res_mut<LevelChange>();
        // Waits in real time for the background load before the next step. Without this the number
        // of steps the load spans would depend on the speed of the thread and the disk, and the
        // two runs would differ.
        while (change.loading() && change.slot) {
            {
                const std::lock_guard lock(change.slot->mutex);
                // Leaves the waiting loop and releases the lock; the result stays in the slot for
                // a later update to pick up.
                if (change.slot->result) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const TravelState& t = w.res<TravelState>();
        const uint8_t mode = w.res<gameplay::MenuMode>().mode;
        // A change of either one makes an entry, so a phase can appear twice: {268, 8} is the
        // landing's start and {288, 8} the mode going back to 0.
        if (mode != last_mode || t.space.kind != last_kind) r.kinds.emplace_back(step, t.space.kind);
        last_mode = mode;
        last_kind = t.space.kind;
        // The planet page: once the take-off has ended, level 4 is chosen.
        if (!chose && step > 0 && mode == 0 && t.space.kind == game::space_kind::kTakeOff && !t.transition) {
            menu_render::queue_ship_travel(4);
            chose = true;
        }
        if (r.flight_started < 0 && t.flight) {
            r.flight_started = step;
            r.flight_variant = t.space.variant;
            r.flight_classes = t.space.scene_classes.size();
            r.flight_overlay_in_flight = t.flight_overlay;
        }
        // The first step without the flight, so the flight covers the steps from its start up to
        // but not including this one.
        if (r.flight_started >= 0 && r.flight_ended < 0 && !t.flight) r.flight_ended = step;
        if (t.flight) r.flight_key_frames = std::max<uint64_t>(r.flight_key_frames, t.key_frames.size());
        // Counted over the whole run, not just during the flight, so a render left active after
        // the flight would show up in the total.
        if (w.res<FlightRender>().active != 0) ++r.flight_view_steps;
        r.digests.push_back(ship_run_digest(w));
        // Mode 0 alone is not enough, since the planet page at step 37 has it too; the flight must
        // be over first.
        if (r.landed < 0 && r.flight_ended >= 0 && mode == 0 && !t.transition) r.landed = step;
    }
    // The travel lines and the loader's (the others carry timings).
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // Goes through the output line by line, keeping each newline; a last line without one is taken
    // up to the end of the text.
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (line.starts_with("travel: ") || line.starts_with("level switch: loading")) r.out += line;
        at = end == std::string::npos ? out.size() : end + 1;
    }
    travel_load_started.store(0);
    travel_ship_number.store(-1);
    set_current_level(kNoLevel);
    game::drain_scene_events();
    return r;
}

// A scene lump with a single chunk that ends at tick `end`.
std::vector<uint8_t> ship_run_scene(int16_t end) {
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(end, 0, formats::SceneRegion::Ntsc)};
    return ft::scene_lump_of(chunks);
}

TEST(TravelRun, AShipTravelFromTakeOffToLanding) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "travel_ship_run";
    write_first_game_folder(root, {{3, {}}, {4, {}}});
    put_file(root / "global/unknown_12e8/001.bin", ship_run_scene(30));  // the take-off
    put_file(root / "global/unknown_12e8/005.bin", ship_run_scene(20));  // the landing
    ft::TransitionSpec spec;
    // Variant i lasts 10 + i ticks, from 10 to 14.
    for (int16_t i = 0; i < 5; ++i) spec.variants[i] = ship_run_scene(static_cast<int16_t>(10 + i));
    spec.sound_bank = {1, 2, 3, 4};
    put_file(root / "global/transition.bin", ft::transition_lump_bytes(spec));
    for (uint32_t f = 1; f <= 3; ++f) put_file(root / fmt::format("global/spaceships/{:03}.bin", f), spaceship_file_bytes());

    const ShipRunResult a = ship_travel_run(root);
    const ShipRunResult b = ship_travel_run(root);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_EQ(a.out, b.out);
    // The frame counter goes up before the tick system runs, so a printed tick is one more than
    // its step: the take-off that ends at tick 38 ends at step 37, which is 7 steps of start plus
    // the 30-tick scene.
    EXPECT_EQ(a.out,
              "travel: tick 1: ShipTakeOff: mode 6, sub 0, space scene 1 (30 ticks)\n"
              "travel: tick 38: the take-off ended: the planet page (kind 0xe)\n"
              "travel: ShipTravelTo(4)\n"
              "travel: tick 217: the fly-away ended: 0x15f570 = 1, destination 4\n"
              "travel: leave the level for 4 (0x15f570 = 1: DoSpaceTransition)\n"
              "level switch: loading level 04 in the background\n"
              "travel: level 04 entry: the landing (mode 6, sub 8)\n"
              "travel: tick 289: the landing ended: mode 0\n");
    // The phases: take-off (0), fly-away (3) after the planet page, the
    // flight (4), the landing (8) with the mode back to 0 at its end.
    EXPECT_EQ(a.kinds, (std::vector<std::pair<int, uint32_t>>{{0, 0}, {37, 0}, {38, 3}, {217, 4}, {268, 8}, {288, 8}}));
    EXPECT_EQ(a.flight_started, 217);
    // One step before the landing's phase appears: at step 267 the flight is over while the phase
    // still reads 4.
    EXPECT_EQ(a.flight_ended, 267);
    // The 20-tick landing scene counted from step 268.
    EXPECT_EQ(a.landed, 288);
    EXPECT_EQ(a.flight_classes, 3u) << "the three ship classes";
    EXPECT_EQ(a.flight_overlay_in_flight, 1);
    EXPECT_EQ(a.flight_key_frames, 0u) << "the variants' scenes hold no actors";
    // 267 − 217 = 50 steps.
    EXPECT_EQ(a.flight_view_steps, a.flight_ended - a.flight_started);
    game::Digest all;
    for (uint64_t d : a.digests) all.add(d);
    EXPECT_EQ(all.finish(), 2155618630403450208u) << "the pinned digest of the run";
}

}  // namespace
}  // namespace qz::engine::travel_render
