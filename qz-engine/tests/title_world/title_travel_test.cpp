/*
 * Drives title_travel_system by hand over a small World and checks what one step does to the scene
 * player, the title camera, the ambient sounds and the audio submit. TitleTravelRig builds that
 * World with a fixed one-chunk scene and a recording mixer, and the tests then change one resource
 * at a time and step it. Two questions run through the tests: does the scene advance on this step,
 * and does the title or the menus' frame mix it. The movie request queue, the front end cell and
 * the memory card slot live outside the World, so tests that touch them put them back. The last
 * test hashes 600 steps and compares them with pinned digests.
 */
#include "qz-engine/src/title_world/title_travel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/title_world/title_world.hpp"
#include "qz-engine/tests/support/frame_mixer_fakes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine {
namespace {

using formats::test::f;
using platform::World;

formats::SceneCameraFrame title_travel_key(float x) {
    formats::SceneCameraFrame k;
    k.x = f(x);
    k.y = f(1.0f);
    k.z = f(-2.0f);
    k.value = f(1.25f).bits;
    return k;
}

// One chunk of 96 camera keys and five actors on a track of 40 samples,
// ending at frame `end`.
std::shared_ptr<formats::CutScene> title_travel_scene(int16_t end = 120) {
    // Sample k of actor a holds the float bits of (k + a, 0.5k, a) and a zero word, so no two
    // actors share a sample: actor 2 at sample 4 is (6, 2, 2).
    auto scene = std::make_shared<formats::CutScene>();
    formats::SceneChunk c;
    for (int k = 0; k < 96; ++k) c.cameras.push_back(title_travel_key(float(k)));
    for (uint32_t a = 0; a < 5; ++a) {
        formats::SceneActor actor;
        // The ids run from 600 to 604 in actor order, so a draw record can be matched to its
        // actor: draws[4] must carry 604.
        actor.class_id = 600 + a;
        for (int k = 0; k < 40; ++k)
            actor.track.push_back({f(float(k + a)).bits, f(0.5f * float(k)).bits, f(float(a)).bits, 0});
        c.actors.push_back(actor);
    }
    c.end_tick = end;
    scene->chunks = {c};
    return scene;
}

// The entries differ only in bank_sound, 200 to 206. The run digest hashes that field for each
// voice slot, so a wrong entry being started changes the digest.
std::vector<formats::SoundDef> title_travel_entries() {
    std::vector<formats::SoundDef> e;
    for (int16_t i = 0; i < 7; ++i) {
        formats::SoundDef d;
        d.near_distance = 10.0f;
        d.far_distance = 500.0f;
        d.volume_near = 1000;
        d.bank_sound = static_cast<int16_t>(200 + i);
        e.push_back(d);
    }
    return e;
}

// A World with the front end active on page 0, the menus in the title's mode and the title world
// already loaded. Without `sound` the title data has no sound definitions; without `audio` the
// World has neither the voices nor the output.
struct TitleTravelRig {
    World w;
    // The rig and the AudioOut in the World share this mixer, so its record can still be read
    // after the output has been moved into the World. It exists without audio too, and its record
    // then stays empty.
    std::shared_ptr<audio_out::RecordingFrameMixer> mixer = std::make_shared<audio_out::RecordingFrameMixer>();
    explicit TitleTravelRig(bool sound = true, bool audio = true) {
        w.insert_resource(menu_render::FrontEndRt{.active = true, .state = 0});
        w.insert_resource(gameplay::MenuMode{.mode = kTitleMenuMode});
        TitleWorldRt rt;
        rt.data = std::make_shared<TitleWorldData>();
        rt.data->scene = title_travel_scene();
        if (sound) {
            rt.data->sound.emplace();
            rt.data->sound->defs.level_defs = title_travel_entries();
        }
        // The title data, the runtime and the player all point at one scene here. A test that
        // resets one of these pointers leaves the other two set, which is how the cases "not
        // loaded" and "no scene" are told apart.
        rt.scene = rt.data->scene;
        rt.scene_state.player.scene = rt.scene;
        w.insert_resource(std::move(rt));
        if (audio) {
            w.insert_resource(gameplay::AudioState{});
            audio_out::AudioOut out;
            out.mixer = mixer;
            w.insert_resource(std::move(out));
        }
    }
    const TitleWorldRt& rt() const { return *w.resource<TitleWorldRt>(); }
    // The front end record must exist, since the pointer is used unchecked; a test that removed it
    // has to wait until it is back.
    void page(uint32_t state) { w.resource_mut<menu_render::FrontEndRt>()->state = state; }
    // Frames sent since the rig was built, whoever sent them. A World without an output counts as
    // 0, so cases without audio compare like the others.
    uint64_t submits() const {
        const auto* out = w.resource<audio_out::AudioOut>();
        return out ? out->frame_counter : 0;
    }
    // Calls the system directly, with no schedule around it, so nothing else runs between two
    // steps unless the test calls it.
    void run(int n = 1) {
        for (int i = 0; i < n; ++i) title_travel_system(w);
    }
};

// Requests are pushed and popped without a World, so one left behind would outlive its rig and
// could hold the scene of a later test that has a movie player.
void title_travel_clear_movies() {
    while (movie_render::movie_request_pop()) {
    }
}

// Each case steps four times. The scene must have advanced four frames or none, while the submits
// also depend on the page: pages 1 and 3 advance the scene but send nothing.
TEST(TitleTravelSystem, RunsOnlyWhileTheFrontEndRunsInTheMenusFrontEndModeAndTheWorldIsLoaded) {
    struct Case {
        const char* what;
        bool front_end, active;
        uint32_t state;
        std::optional<uint8_t> mode;  // the menus' mode (none: no record)
        bool data;
        uint64_t frames, submits;
    };
    const Case cases[] = {
        {"no front end", false, true, 0, 3, true, 0, 0},
        {"a front end that does not run", true, false, 0, 3, true, 0, 0},
        {"no menus' mode", true, true, 0, std::nullopt, true, 0, 0},
        {"the game's mode", true, true, 0, 0, true, 0, 0},
        {"a movie's mode", true, true, 0, 1, true, 0, 0},
        {"the vendor's mode", true, true, 3, 5, true, 0, 0},
        {"not loaded", true, true, 0, 3, false, 0, 0},
        {"the title screens", true, true, 0, 3, true, 4, 4},
        {"a boot screen", true, true, 1, 3, true, 4, 0},
        {"the main menu", true, true, 3, 3, true, 4, 0},
        {"a dialog", true, true, 4, 3, true, 4, 4},
    };
    for (const Case& c : cases) {
        TitleTravelRig rig;
        if (c.front_end)
            rig.w.insert_resource(menu_render::FrontEndRt{.active = c.active, .state = c.state});
        else
            rig.w.remove_resource<menu_render::FrontEndRt>();
        if (c.mode)
            rig.w.insert_resource(gameplay::MenuMode{.mode = *c.mode});
        else
            rig.w.remove_resource<gameplay::MenuMode>();
        if (!c.data) rig.w.resource_mut<TitleWorldRt>()->data.reset();
        // The loaded data is left out on purpose of the condition: in the case "not loaded" the
        // page is still reported, yet the scene does not step. An empty mode compares unequal to
        // the title's mode, so it needs no check of its own.
        const bool runs = c.front_end && c.active && c.mode == kTitleMenuMode;
        EXPECT_EQ(title_front_end_page(rig.w), runs ? std::optional<uint32_t>(c.state) : std::nullopt) << c.what;
        rig.run(4);
        EXPECT_EQ(rig.rt().scene_state.frame_count, c.frames) << c.what;
        EXPECT_EQ(rig.rt().scene_state.player.frame, static_cast<int32_t>(c.frames)) << c.what;
        // The camera appears with the first step that runs, so its presence shows that the scene
        // was stepped and not just counted.
        EXPECT_EQ(rig.rt().camera.has_value(), c.frames > 0) << c.what;
        EXPECT_EQ(rig.submits(), c.submits) << c.what << ": the title screens and a dialog mix every frame";
    }
}

// The hold has two sources, a waiting request and a playing movie, and both need the MoviePlayback
// resource. The test goes through no player, request, movie and release in turn, on one rig, so
// the counts carry over: 30 steps, then 31, then held.
TEST(TitleTravelSystem, APlayingOrQueuedMovieHoldsTheSceneAndItRestartsAfterwards) {
    title_travel_clear_movies();
    TitleTravelRig rig;
    rig.run(30);
    EXPECT_EQ(rig.rt().scene_state.player.frame, 30);
    EXPECT_FALSE(title_movie_hold(rig.w)) << "without the movie player nothing holds";
    movie_render::movie_request_push(movie_render::MovieRequest{.file = 3, .movie = 1});
    EXPECT_FALSE(title_movie_hold(rig.w)) << "a queued request holds only beside the movie player";
    rig.run(1);
    EXPECT_EQ(rig.rt().scene_state.player.frame, 31);

    rig.w.insert_resource(movie_render::MoviePlayback{});
    rig.run(5);
    EXPECT_EQ(rig.rt().scene_state.held, 1) << "a request waits";
    EXPECT_EQ(rig.rt().scene_state.player.frame, 31);
    EXPECT_EQ(rig.rt().scene_state.frame_count, 31u);
    EXPECT_EQ(rig.submits(), 31u) << "held: no mix";
    // The queue is emptied before a movie is set as current, so the hold that follows can come
    // only from the playing movie.
    title_travel_clear_movies();
    rig.w.resource_mut<movie_render::MoviePlayback>()->current.emplace();
    rig.run(3);
    EXPECT_EQ(rig.rt().scene_state.held, 1) << "a movie plays";
    EXPECT_EQ(rig.rt().scene_state.frame_count, 31u);

    rig.w.resource_mut<movie_render::MoviePlayback>()->current.reset();
    rig.run(1);
    EXPECT_EQ(rig.rt().scene_state.held, 0);
    // The step that ends the hold rewinds the scene and also advances it, hence 1 and not 0. The
    // frame count goes from 31 to 32 in the same step.
    EXPECT_EQ(rig.rt().scene_state.player.frame, 1) << "the scene starts again from frame 0";
    EXPECT_EQ(rig.rt().scene_state.player.chunk_frame, 1);
    EXPECT_EQ(rig.rt().scene_state.frame_count, 32u) << "the frame count only grows";
    ASSERT_TRUE(rig.rt().camera.has_value());
    EXPECT_EQ(rig.rt().camera->position[0], f(1.0f));
    title_travel_clear_movies();
}

// Two steps per case. Mixing needs page 0 or 4 together with sound definitions and audio; the
// trail of the fifth actor depends on page 3 alone, with or without audio.
TEST(TitleTravelSystem, PagesZeroAndFourMixOneStepTheOthersLeaveItToTheMenus) {
    struct Case {
        uint32_t page;
        bool sound, audio;
        uint64_t submits;
        uint8_t trail;  // of the fifth actor
        bool slots;     // the ambient sounds started
    };
    // The ambient sounds start on pages 1, 2 and 3 as well, where the title sends nothing: the
    // voices are stepped on every page and only the mix is left to the menus.
    const Case cases[] = {
        {0, true, true, 2, 0, true},   {4, true, true, 2, 0, true},   {1, true, true, 0, 0, true},
        {2, true, true, 0, 0, true},   {3, true, true, 0, 1, true},   {0, false, true, 0, 0, false},
        {0, true, false, 0, 0, false}, {3, true, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        TitleTravelRig rig(c.sound, c.audio);
        rig.page(c.page);
        rig.run(2);
        EXPECT_EQ(rig.submits(), c.submits) << "page " << c.page << " sound " << c.sound;
        // Each submit asks the mixer once for 800 frames, so two submits leave {800, 800} and none
        // leaves an empty list.
        EXPECT_EQ(rig.mixer->asked, std::vector<uint64_t>(c.submits, 800)) << "page " << c.page;
        const TitleWorldRt& rt = rig.rt();
        // Stops the test here if the count is wrong, since draws[3] and draws[4] are indexed
        // below.
        ASSERT_EQ(rt.scene_state.draws.size(), 5u) << "page " << c.page;
        EXPECT_EQ(rt.scene_state.draws[4].trail, c.trail) << "page " << c.page;
        EXPECT_EQ(rt.scene_state.draws[3].trail, 0) << "page " << c.page;
        EXPECT_EQ(rt.scene_state.draws[4].class_id, 604u);
        // A negative slot means no voice is held. A slot of 0 or more is an index into the voice
        // table, as used further down.
        EXPECT_EQ(rt.scene_state.sound_slots[0] >= 0, c.slots) << "page " << c.page << " sound " << c.sound;
        if (const auto* out = rig.w.resource<audio_out::AudioOut>()) {
            EXPECT_TRUE(out->frame_buffer.empty()) << "the submit took the mixed frames";
        }
    }
    // The page is read every frame: the main menu opened and closed again.
    {
        TitleTravelRig rig;
        rig.run(2);
        rig.page(3);
        rig.run(3);
        // Two steps on page 0 send two frames and three on page 3 add none; the one after the
        // return to page 0 makes three.
        EXPECT_EQ(rig.submits(), 2u) << "the main menu leaves the mix to the menus";
        EXPECT_EQ(rig.rt().scene_state.draws[4].trail, 1);
        rig.page(0);
        rig.run(1);
        EXPECT_EQ(rig.submits(), 3u);
        EXPECT_EQ(rig.rt().scene_state.draws[4].trail, 0);
    }
    // The voices are updated before the mix: a started voice is playing.
    TitleTravelRig rig;
    rig.run(1);
    const auto* audio = rig.w.resource<gameplay::AudioState>();
    const int32_t slot = rig.rt().scene_state.sound_slots[0];
    ASSERT_GE(slot, 0);
    // State 7 is a start that still waits. If the mix ran before the voices were updated, the slot
    // would still be in it after the first step.
    EXPECT_NE(audio->voice_table.slots[static_cast<size_t>(slot)].state, 7) << "the start was sent";
}

// The menus' frame and the title frame of one fixed step over a front end
// whose pause state is there: every step is mixed and sent once, by the
// title on the title screens and in a dialog, by the menus on the main
// menu.
TEST(TitleTravelSystem, EachFrontEndPageIsHeardOnceAStep) {
    test_support::ScopedEnv env({{"QZ_SKIP_LOGOS", "1"}});
    // A reference to state outside the World. It and the memory card state are set aside here and
    // restored at the end, so an ASSERT added in between would return early and leak them into
    // later tests.
    bool& cell = menu_render::menu_front_end_cell();
    const bool was = cell;
    auto& slot = saves::memcard_slot();
    std::optional<game::memcard::MemcardState> card = std::exchange(slot.state, std::nullopt);
    cell = true;
    TitleTravelRig rig;
    rig.w.remove_resource<menu_render::FrontEndRt>();  // the menus' frame starts the front end
    rig.w.insert_resource(menu_render::MenuRt{});
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->menu.emplace();
    rig.w.insert_resource(std::move(play));
    const struct {
        uint32_t page;
        uint8_t trail;        // of the fifth actor
        uint64_t menu_frames;  // the menus' frames sent in a row
    } steps[] = {{0, 0, 0}, {0, 0, 0}, {3, 1, 1}, {3, 1, 2}, {4, 0, 0}, {0, 0, 0}};
    testing::internal::CaptureStdout();
    uint64_t step = 0;
    for (const auto& s : steps) {
        // On the first step there is no front end record yet and no page can be set. The menus'
        // frame creates it, and the check on the state below expects it to start on page 0.
        if (rig.w.resource<menu_render::FrontEndRt>()) rig.page(s.page);
        // The menus' frame goes first, as in the schedule, so it must decide whether to mix before
        // the title has stepped.
        menu_render::menus_frame_system(rig.w);
        title_travel_system(rig.w);
        ++step;
        EXPECT_EQ(rig.submits(), step) << "step " << step << ", page " << s.page << ": one frame sent";
        EXPECT_EQ(rig.mixer->asked.size(), step) << "step " << step << ": one frame mixed";
        EXPECT_EQ(rig.rt().scene_state.frame_count, step) << "the title runs on every page";
        EXPECT_EQ(rig.rt().scene_state.draws.at(4).trail, s.trail) << "step " << step;
        EXPECT_EQ(rig.w.resource<gameplay::MenuMode>()->mode, kTitleMenuMode);
        EXPECT_EQ(rig.w.resource<menu_render::FrontEndRt>()->state, s.page) << "step " << step;
        // This count falls back when the title takes over: two steps on page 3 give 1 and 2, and
        // the step on page 4 gives 0, while the total of submits goes on to 5.
        EXPECT_EQ(rig.w.resource<audio_out::AudioOut>()->menu_frames, s.menu_frames)
            << "step " << step << ": the main menu's steps are the menus' mix, the others the title's";
    }
    testing::internal::GetCapturedStdout();
    cell = was;
    slot.state = std::move(card);
}

// The menus mix the title's steps exactly where the title frame does not:
// the answer before the step agrees with whether the step then submitted.
TEST(TitleTravelSystem, TheMenusMixExactlyTheStepsTheTitleLeavesThem) {
    // The defaults describe a step the title mixes, and each other row changes one condition, so a
    // failure names the condition at fault.
    struct Case {
        const char* what;
        uint32_t page = 0;  // the front end's state
        bool sound = true, audio = true, scene = true, data = true, movie = false;
        uint8_t mode = kTitleMenuMode;
        bool active = true;
        bool title_mixes = true;
    };
    const Case cases[] = {
        {.what = "page 0"},
        {.what = "page 4", .page = 4},
        {.what = "page 1", .page = 1, .title_mixes = false},
        {.what = "page 3", .page = 3, .title_mixes = false},
        {.what = "no sounds", .sound = false, .title_mixes = false},
        {.what = "no audio", .audio = false, .title_mixes = false},
        {.what = "no scene", .scene = false, .title_mixes = false},
        {.what = "not loaded", .data = false, .title_mixes = false},
        {.what = "a movie plays", .movie = true, .title_mixes = false},
        {.what = "the menus in another mode", .mode = 0, .title_mixes = false},
        {.what = "the front end over", .active = false, .title_mixes = false},
    };
    for (const Case& c : cases) {
        TitleTravelRig rig(c.sound, c.audio);
        TitleWorldRt& rt = *rig.w.resource_mut<TitleWorldRt>();
        // Only the player's pointer is cleared; the title data keeps its scene. A loaded world
        // without a scene in the player must leave the mix to the menus.
        if (!c.scene) rt.scene_state.player.scene.reset();
        if (!c.data) rt.data.reset();
        // Only this case has a movie player, so a request left in the queue could not hold any of
        // the others.
        if (c.movie) rig.w.insert_resource(movie_render::MoviePlayback{}).current.emplace();
        rig.w.insert_resource(menu_render::FrontEndRt{.active = c.active, .state = c.page});
        rig.w.insert_resource(gameplay::MenuMode{.mode = c.mode});
        // Asked before the step, because the menus' frame runs earlier and has to rely on the
        // answer. If the two disagreed, a step would be mixed twice or not at all.
        EXPECT_EQ(title_travel_mixes(rig.w), c.title_mixes) << c.what;
        rig.run(1);
        EXPECT_EQ(rig.submits(), c.title_mixes ? 1u : 0u) << c.what;
    }
}

// The twelve numbers are all different, so swapped rows or components show. Side, up and forward
// become rows 0, 1 and 2, and the hero position stays zero even with a camera.
TEST(TitleTravelSystem, TheListenerIsTheTitleCameraOrZeros) {
    EXPECT_EQ(title_listener_frame(std::nullopt), game::ListenerFrame{});
    game::SceneCamera c;
    c.position = {f(1.0f), f(2.0f), f(3.0f)};
    c.side = {f(4.0f), f(5.0f), f(6.0f)};
    c.up = {f(7.0f), f(8.0f), f(9.0f)};
    c.forward = {f(10.0f), f(11.0f), f(12.0f)};
    const game::ListenerFrame l = title_listener_frame(c);
    EXPECT_EQ(l.camera_position, (game::SlotPoint{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(l.camera_rows[0], (game::SlotPoint{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(l.camera_rows[1], (game::SlotPoint{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(l.camera_rows[2], (game::SlotPoint{10.0f, 11.0f, 12.0f}));
    EXPECT_EQ(l.hero_position, (game::SlotPoint{0.0f, 0.0f, 0.0f}));
}

// A missing name gives the size of the list, which would pass a "runs before" check; the
// expectation on the iterator is what reports it.
size_t title_travel_index(const std::vector<std::string>& order, const std::string& name) {
    const auto it = std::find(order.begin(), order.end(), name);
    EXPECT_NE(it, order.end()) << name;
    return static_cast<size_t>(it - order.begin());
}

TEST(TitleTravelSystem, RunsAfterTheMenusFrameAndBeforeTheMovieStartTheTickCountAndTheAudioOutput) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    // The neighbours registered after the title world and in an order that
    // would put them first without the constraints.
    platform::App app;
    app.add_plugin<TitleWorldPlugin>();
    app.add_system(schedule::FixedUpdate, make_system("start_queued_movie", [](World&) {}));
    app.add_system(schedule::FixedUpdate, make_system("tick_count_system", [](World&) {}));
    app.add_system(schedule::FixedUpdate, make_system("audio_output_system", [](World&) {}));
    // This stub and the next carry their sets as well as their names, while the three above have a
    // name alone, so the order has to be found through either.
    app.add_system(schedule::FixedUpdate, make_system("menus_frame_system", [](World&) {}).in_set(gameplay::MenuFrameSet));
    app.add_system(schedule::FixedUpdate, make_system("gameplay_tick_system", [](World&) {}).in_set(gameplay::GameTick));
    app.finish();
    const auto fixed = app.world().schedules().find(schedule::FixedUpdate)->order();
    const size_t title = title_travel_index(fixed, "title_travel_system");
    EXPECT_GT(title, title_travel_index(fixed, "menus_frame_system"));
    EXPECT_GT(title, title_travel_index(fixed, "gameplay_tick_system"));
    EXPECT_LT(title, title_travel_index(fixed, "start_queued_movie"));
    EXPECT_LT(title, title_travel_index(fixed, "tick_count_system"));
    EXPECT_LT(title, title_travel_index(fixed, "audio_output_system"));
}

// 600 frames: the page is 0 until frame 299, then 3 until 449, then 4; a
// movie is queued on frame 200 and plays from 205 to 229.
std::vector<uint64_t> title_travel_run_digests() {
    title_travel_clear_movies();
    TitleTravelRig rig;
    rig.w.insert_resource(movie_render::MoviePlayback{});
    std::vector<uint64_t> digests;
    for (uint32_t frame = 0; frame < 600; ++frame) {
        rig.page(frame < 300 ? 0 : frame < 450 ? 3 : 4);
        auto* playback = rig.w.resource_mut<movie_render::MoviePlayback>();
        if (frame == 200) movie_render::movie_request_push(movie_render::MovieRequest{.file = 7, .movie = 2});
        if (frame == 205) {
            title_travel_clear_movies();
            playback->current.emplace();
        }
        if (frame == 230) playback->current.reset();
        rig.run();
        const TitleWorldRt& rt = rig.rt();
        const auto* audio = rig.w.resource<gameplay::AudioState>();
        game::Digest d;
        // Whether there is a camera is hashed before its contents, so a step without one cannot
        // look like a step with one. Of each voice only the three fields below count; a change in
        // another field goes unseen.
        d.add(rt.scene_state, rt.camera.has_value(), rig.submits(), audio->voice_seed);
        if (rt.camera) d.add(*rt.camera);
        for (const game::VoiceSlot& s : audio->voice_table.slots) d.add(s.request_id, s.state, s.bank_sound);
        digests.push_back(d.finish());
    }
    title_travel_clear_movies();
    return digests;
}

TEST(TitleTravelRun, SixHundredFramesTheSameEveryRunAndPinned) {
    const std::vector<uint64_t> first = title_travel_run_digests();
    // The second run starts from a new rig and an emptied queue, so a difference means that state
    // outside the World reached the result. The pinned values are not compared in that case.
    ASSERT_EQ(first, title_travel_run_digests());
    game::Digest all;
    all.add(first);
    // The frames sit at the turns of the run: the first step, both sides of the scene's end at
    // 120, the last step held by the request, the restart at 230, the page changes at 300 and 450,
    // and the last step. They show roughly where a change begins, and the digest over the whole
    // list catches one in any other frame.
    const struct {
        uint32_t frame;
        uint64_t digest;
    } pinned[] = {{0, 13317040039288976623u},  {119, 14342610325186812548u}, {120, 17329714738036859184u},
                   {204, 1239290546202275102u},  {230, 826072865977011940u},    {300, 10150140918869255773u},
                   {450, 6645107073810562801u},  {599, 4673493757455038922u}};
    for (const auto& p : pinned) EXPECT_EQ(first[p.frame], p.digest) << "frame " << p.frame;
    EXPECT_EQ(all.finish(), 9291721688638271472u);
}

}  // namespace
}  // namespace qz::engine
