#include "qz-engine/src/scene_render/scene_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/tests/support/scene_steps.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::SceneRegion;
using game::FlowRequest;
using game::HeroOverride;

HeroOverride state_override(uint32_t state) {
    HeroOverride o;
    o.kind = 0;
    o.byte_arg = 1;
    o.word_arg = state;
    return o;
}

std::vector<uint8_t> short_lump(int16_t frames) {
    const formats::testing::SceneChunkSpec c = formats::testing::scene_chunk_of(frames, 0, SceneRegion::Ntsc);
    return formats::testing::scene_lump_of(std::span(&c, 1));
}

// A loader that records what it was asked for and loads a short scene for
// the numbers listed, failing for every other.
struct RecordingLoader {
    std::vector<std::pair<uint32_t, uint64_t>> calls;
    std::vector<uint64_t> present;
    int16_t frames = 20;
    SceneLoader loader() {
        return [this](uint32_t level, uint64_t scene) -> Res<formats::CutScene> {
            calls.emplace_back(level, scene);
            for (uint64_t p : present)
                if (p == scene)
                    return with_context(formats::load_scene_lump(short_lump(frames), scene, SceneRegion::Ntsc),
                                        "lump");
            return Err{Error(fmt::format("no scene {}", scene))};
        };
    }
};

size_t count_of_text(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

game::Play play_with_hero_state(uint32_t state) {
    game::Play play;
    play.tick.frame = 40;
    play.tick.hero.state = state;
    return play;
}

std::vector<HeroOverride> used_overrides(const game::Play& play) {
    std::vector<HeroOverride> out;
    if (!play.game.hero_snapshot_cache) return out;
    for (const HeroOverride& o : play.game.hero_snapshot_cache->second.overrides)
        if (o.kind != game::hero_override::kFree) out.push_back(o);
    return out;
}

// The save calls a run makes, in their order: "save N" for the queue with
// target level N, "ending" for the ending buffer.
struct RecordingSaves {
    std::vector<std::string> calls;
    SceneSaveCalls hooks() {
        return {[this](int32_t level) { calls.push_back(fmt::format("save {}", level)); },
                [this] { calls.emplace_back("ending"); }};
    }
};

// The saves are served on every run, also while a scene plays, but not on
// the run that ends a scene, which does nothing else: they wait for the next.
TEST(SceneFrameRun, SavesAreServedWhileAScenePlaysAndAfterItsEnd) {
    game::Play play = play_with_hero_state(0);
    play.game.flow_requests = {{0, 0, 2}, {5, 0, 0}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2};
    load.frames = 4;
    RecordingSaves saves;
    scene_frame_run(state, play, 1, load.loader(), saves.hooks());
    ASSERT_TRUE(state.player);
    EXPECT_EQ(saves.calls, std::vector<std::string>{"save -1"});
    play.game.flow_requests = {{12, 3, 0}};
    scene_frame_run(state, play, 1, load.loader(), saves.hooks());
    EXPECT_EQ(saves.calls, (std::vector<std::string>{"save -1", "save 3"}));
    EXPECT_TRUE(play.game.flow_requests.empty());
    size_t runs = 2;
    while (state.player && state.player->phase != game::kSceneFinished && runs < 400) {
        scene_frame_run(state, play, 1, load.loader(), saves.hooks());
        ++runs;
    }
    ASSERT_TRUE(state.player);
    play.game.flow_requests = {{6, 0, 0}};
    scene_frame_run(state, play, 1, load.loader(), saves.hooks());
    EXPECT_FALSE(state.player);
    EXPECT_EQ(saves.calls.size(), 2u) << "the ending run served a save";
    EXPECT_EQ(play.game.flow_requests, (std::vector<FlowRequest>{{6, 0, 0}}));
    scene_frame_run(state, play, 1, load.loader(), saves.hooks());
    EXPECT_EQ(saves.calls, (std::vector<std::string>{"save -1", "save 3", "ending"}));
    EXPECT_TRUE(play.game.flow_requests.empty());
}

// In the program the system hands the save requests to the card: with a
// card bound to slot 0 the automatic save is queued in place there, and the
// ending buffer holds a whole save afterwards.
TEST(SceneFrameSystem, TheSaveRequestsReachTheCardAndTheEndingBuffer) {
    namespace mc = game::memcard;
    std::optional<mc::MemcardState> kept;
    {
        std::lock_guard lock(saves::memcard_slot().mutex);
        kept = std::exchange(saves::memcard_slot().state, mc::memcard_state_new());
        saves::memcard_slot().state->slot = 0;
        saves::memcard_slot().state->bound = 1;
    }
    platform::World w;
    Play play;
    play.game.game.flow_requests = {{5, 0, 0}, {6, 0, 0}, {3, 16, 0}};
    w.insert_resource(std::move(play));
    StartState start;
    start.progress = mc::test::card_game_with_progress(5);
    const uint32_t level = start.progress.current_level;
    w.insert_resource(std::move(start));
    testing::internal::CaptureStdout();
    scene_frame_system(w);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.resource<SceneFrameState>());
    EXPECT_EQ(w.resource<SceneFrameState>()->runs, 1u) << "the runs the messages count";
    EXPECT_NE(out.find("saves: memcard_Save(0, -1): queued\n"), std::string::npos) << out;
    // The whole list is taken: the fade to black is read right after its tick.
    EXPECT_TRUE(w.resource<Play>()->game.game.flow_requests.empty());
    EXPECT_TRUE(saves::ending_buffer_copy());
    std::lock_guard lock(saves::memcard_slot().mutex);
    ASSERT_TRUE(saves::memcard_slot().state);
    EXPECT_EQ(saves::memcard_slot().state->task_request, mc::kRequestSaveInPlace);
    EXPECT_EQ(saves::memcard_slot().state->section, level);
    saves::memcard_slot().state = std::move(kept);
}

// Without a start state, or on a level past its progress list, the system
// still takes the level-flow list; a mission request then marks no level.
TEST(SceneFrameSystem, NoStartStateOrALevelPastItsProgressListIsRunAlike) {
    for (const bool with_start : {false, true}) {
        SCOPED_TRACE(with_start);
        platform::World w;
        Play play;
        play.game.game.flow_requests = {{2, 3, 0}};
        if (with_start) {
            StartState start;
            start.progress = game::memcard::test::card_game_with_progress(5);
            play.level = game::narrow<uint32_t>(start.progress.levels.size());
            w.insert_resource(std::move(start));
        }
        w.insert_resource(std::move(play));
        testing::internal::CaptureStdout();
        scene_frame_system(w);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(w.resource<SceneFrameState>());
        EXPECT_EQ(w.resource<SceneFrameState>()->runs, 1u);
        EXPECT_TRUE(w.resource<Play>()->game.game.flow_requests.empty()) << out;
        EXPECT_EQ(w.resource<gameplay::MenuMode>(), nullptr) << "no scene: no menus record";
    }
}

TEST(HeroReleaseAfterScene, PushesStateZeroOnlyFromTheSceneState) {
    struct Case {
        const char* name;
        uint32_t hero_state;
        int cache;  // 0 none, 1 this frame with one override, 2 an older frame, 3 this frame and full
        std::vector<HeroOverride> want;
    };
    HeroOverride pose;
    pose.kind = game::hero_override::kPose;
    const Case cases[] = {
        {"no snapshot: a fresh one", 100, 0, {state_override(0)}},
        {"this frame's snapshot: the next free slot", 100, 1, {pose, state_override(0)}},
        {"an older snapshot counts as none", 100, 2, {state_override(0)}},
        {"four slots in use: dropped", 100, 3, {pose, pose, pose, pose}},
        {"another state: nothing", 2, 0, {}},
        {"another state leaves the snapshot", 0, 1, {pose}},
    };
    for (const Case& c : cases) {
        game::Play play = play_with_hero_state(c.hero_state);
        if (c.cache != 0) {
            game::HeroSnapshot s;
            const int n = c.cache == 3 ? 4 : 1;
            for (int k = 0; k < n; ++k) game::hero_snapshot_add_override(s, pose);
            play.game.hero_snapshot_cache.emplace(c.cache == 2 ? 39 : 40, s);
        }
        hero_release_after_scene(play);
        EXPECT_EQ(used_overrides(play), c.want) << c.name;
        if (!c.want.empty() && c.cache != 3) {
            ASSERT_TRUE(play.game.hero_snapshot_cache) << c.name;
            EXPECT_EQ(play.game.hero_snapshot_cache->first, 40u) << c.name;
        }
    }
}

// A scene start whose lump does not load: the request is consumed and the
// hero, parked in state 100 for it, comes back unless another start waits.
TEST(SceneFrameRun, AStartThatDoesNotLoadReleasesTheHero) {
    struct Case {
        const char* name;
        uint32_t hero_state;
        uint32_t flow_mode;
        std::vector<FlowRequest> list;
        uint32_t want_mode;
        std::vector<HeroOverride> want;
        size_t want_pending;
    };
    const Case cases[] = {
        {"the PDA: mode 0, hero in 100", 100, 0, {FlowRequest{}}, 0, {state_override(0)}, 0},
        {"a class's request: mode 2 cleared", 100, 2, {{0, 0, 3}}, 0, {state_override(0)}, 0},
        {"hero not parked: only the mode", 0, 2, {{0, 0, 3}}, 0, {}, 0},
        {"a second start waits: nothing yet", 100, 2, {{0, 0, 3}, {0, 0, 4}}, 2, {}, 1},
        {"no request, mode 2: nothing to wait for", 100, 2, {}, 0, {state_override(0)}, 0},
        {"no request, mode 0: nothing", 100, 0, {}, 0, {}, 0},
        {"no request, mode 1: left to the message flow", 100, 1, {}, 1, {}, 0},
    };
    for (const Case& c : cases) {
        game::Play play = play_with_hero_state(c.hero_state);
        play.game.flow_mode = c.flow_mode;
        play.game.flow_requests = c.list;
        SceneFrameState state;
        RecordingLoader load;
        const std::string out = scene_frame_run(state, play, 6, load.loader());
        EXPECT_EQ(out, "") << c.name;
        EXPECT_EQ(play.game.flow_mode, c.want_mode) << c.name;
        EXPECT_EQ(used_overrides(play), c.want) << c.name;
        EXPECT_EQ(state.pending.size(), c.want_pending) << c.name;
        EXPECT_TRUE(play.game.flow_requests.empty()) << c.name;
        EXPECT_FALSE(state.player) << c.name;
        // One start is tried per run, the oldest first, on the current level.
        if (!c.list.empty()) {
            ASSERT_EQ(load.calls.size(), 1u) << c.name;
            EXPECT_EQ(load.calls[0], std::make_pair(uint32_t{6}, c.list[0].extra)) << c.name;
        } else {
            EXPECT_TRUE(load.calls.empty()) << c.name;
        }
    }
}

// Runs until the hero is handed back (at most `limit` runs); the number of runs.
size_t runs_until_handed_back(SceneFrameState& state, game::Play& play, const SceneLoader& load, std::string& out,
                              size_t limit = 400) {
    for (size_t n = 1; n <= limit; ++n) {
        out += scene_frame_run(state, play, 1, load);
        if (!play.tick.forced_states.empty()) return n;
    }
    return 0;
}

TEST(SceneFrameRun, AScenePlaysThroughAndHandsTheHeroBack) {
    game::Play play = play_with_hero_state(0);
    play.game.flow_requests = {{0, 0, 2}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2};
    std::string out = scene_frame_run(state, play, 1, load.loader());
    // The start run parks the hero and steps the scene once.
    ASSERT_TRUE(state.player);
    EXPECT_EQ(play.game.flow_mode, 2u);
    EXPECT_EQ(used_overrides(play), std::vector<HeroOverride>{state_override(100)});
    EXPECT_EQ(state.frame_count, 1u);
    EXPECT_EQ(out,
              "scene: app frame 0: DialogStreamStart(2) after gameplay tick 40 (a class): 20 ticks, 1 chunks, actors "
              "[], cuts []; subtitles false (game option 0x15ee40 = -1), language 0\n");
    const size_t runs = runs_until_handed_back(state, play, load.loader(), out);
    // The start run and the runs after it step the player until it reports
    // phase 5; the run after that ends the scene.
    EXPECT_EQ(runs, test_support::scene_player_steps(20));
    EXPECT_EQ(play.tick.forced_states, (std::vector<game::ForcedState>{{0, 1}}));
    EXPECT_EQ(play.game.flow_mode, 0u);
    EXPECT_FALSE(state.player);
    EXPECT_EQ(state.ended, 1);
    // The fresh snapshot of the end replaces the start's override.
    EXPECT_TRUE(used_overrides(play).empty());
    EXPECT_NE(out.find(fmt::format("scene: ended after {} frames (played through); tan(hfov/2) 0.63 , music "
                                   "resumes in 30 ticks\n",
                                   runs)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(fmt::format("scene: control returns to gameplay at frame {} (hero SetState(0, 1) on the next "
                                   "tick)\n",
                                   runs)),
              std::string::npos)
        << out;
    EXPECT_EQ(load.calls.size(), 1u);
}

// An arrival request (bit 0 of the argument) names the mission character's
// flag as the reason of the start; other bits of the argument do not.
TEST(SceneFrameRun, TheStartLineNamesTheArrival) {
    struct Case {
        int32_t argument;
        const char* reason;
    };
    const char* const arrival = "(mission NPC 730/790, flag 0x13d397 := 1)";
    const Case cases[] = {{1, arrival}, {3, arrival}, {2, "(a class)"}, {0, "(a class)"}};
    for (const Case& c : cases) {
        game::Play play = play_with_hero_state(0);
        play.game.flow_requests = {{0, c.argument, 2}};
        SceneFrameState state;
        RecordingLoader load;
        load.present = {2};
        const std::string out = scene_frame_run(state, play, 1, load.loader());
        EXPECT_NE(out.find(fmt::format("after gameplay tick 40 {}: 20 ticks", c.reason)), std::string::npos)
            << c.argument << ": " << out;
    }
}

// Two starts in one tick: the second plays after the first, the mode stays
// 2 in between and the hero is handed back only after the last.
TEST(SceneFrameRun, TwoStartsPlayOneAfterTheOther) {
    game::Play play = play_with_hero_state(100);
    play.game.flow_requests = {{0, 0, 2}, {0, 0, 3}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2, 3};
    std::string out;
    const size_t one = test_support::scene_player_steps(20);
    size_t first_end = 0;
    for (size_t n = 1; n <= 2 * one + 4 && play.tick.forced_states.empty(); ++n) {
        out += scene_frame_run(state, play, 1, load.loader());
        if (state.ended == 1 && first_end == 0) first_end = n;
        if (n > 1 && play.tick.forced_states.empty()) {
            EXPECT_EQ(play.game.flow_mode, 2u) << "run " << n;
        }
    }
    EXPECT_EQ(first_end, one + 1);
    EXPECT_EQ(load.calls, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 2}, {1, 3}}));
    EXPECT_EQ(play.tick.forced_states, (std::vector<game::ForcedState>{{0, 1}}));
    EXPECT_EQ(play.game.flow_mode, 0u);
}

// The program's loader reads the level header and the scene's lump of the
// level folder.
TEST(LevelFolderSceneLoader, ReadsTheLumpThroughTheLevelHeader) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / fmt::format("qz-scene-loader-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir / "levels/03/scene");
    const auto put = [](const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<uint8_t> packed = formats::wad_pack(
        formats::testing::scene_chunk_bytes(formats::testing::scene_chunk_of(30, 0, SceneRegion::Ntsc)));
    std::vector<int32_t> sectors;
    const std::vector<std::vector<uint8_t>> chunks{packed};
    put(dir / "levels/03/scene/05_ntsc.bin", formats::testing::scene_region_file(chunks, 10, sectors));
    put(dir / "levels/03/level_header.bin", formats::testing::level_header_with_scene(5, sectors, {}));
    const SceneLoader load = level_folder_scene_loader(dir);
    auto scene = load(3, 5);
    ASSERT_TRUE(scene.ok()) << scene.error().alternate();
    EXPECT_EQ(formats::scene_end_tick(&*scene), 30);
    auto missing = load(3, 6);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().alternate().find("06_ntsc.bin"), std::string::npos) << missing.error().alternate();
    fs::remove_all(dir);
}

// QZ_SCENE's scene starts on the first run from frame 2 on, once while the
// program runs, and names the switch as the reason; a start of any scene
// before it (or a switch of another kind) keeps it from playing.
TEST(SceneFrameRun, TheSwitchsSceneStartsOnceFromFrameTwo) {
    struct Case {
        const char* name;
        scene_render::SceneSwitch sw;
        std::vector<uint64_t> frames;  // the frame counter of each run
        std::vector<uint64_t> want_loads;
    };
    const scene_render::SceneSwitch seven{scene_render::kSceneSwitchNumber, 7};
    const Case cases[] = {
        {"frames 0 and 1 wait, frame 2 starts", seven, {0, 1, 2, 3}, {7}},
        {"the first run at frame 5 starts", seven, {5}, {7}},
        {"kind 0 starts nothing", {scene_render::kSceneSwitchNoArrival, 0}, {2, 3}, {}},
        {"unset starts nothing", {}, {2, 3}, {}},
    };
    for (const Case& c : cases) {
        game::Play play = play_with_hero_state(0);
        SceneFrameState state;
        state.scene_switch = c.sw;
        RecordingLoader load;  // scene 7 is not there: each start fails at once
        for (const uint64_t f : c.frames) {
            play.tick.frame = f;
            scene_frame_run(state, play, 4, load.loader());
        }
        std::vector<uint64_t> loads;
        for (const auto& [level, scene] : load.calls) loads.push_back(scene);
        EXPECT_EQ(loads, c.want_loads) << c.name;
        EXPECT_EQ(state.arrival_considered, c.want_loads.empty() ? 0 : 1) << c.name;
    }
    // A class's scene that starts first (frame 1) marks the arrival
    // considered: the switch's scene never plays.
    game::Play play = play_with_hero_state(0);
    play.tick.frame = 1;
    play.game.flow_requests = {{0, 0, 3}};
    SceneFrameState state;
    state.scene_switch = seven;
    RecordingLoader load;
    load.present = {3, 7};
    load.frames = 4;
    std::string out;
    for (uint64_t f = 1; f < 60; ++f) {
        play.tick.frame = f;
        out += scene_frame_run(state, play, 4, load.loader());
    }
    EXPECT_EQ(state.arrival_considered, 1);
    EXPECT_NE(out.find("DialogStreamStart(3) after gameplay tick 1 (a class)"), std::string::npos) << out;
    EXPECT_EQ(load.calls, (std::vector<std::pair<uint32_t, uint64_t>>{{4, 3}}));
}

TEST(SceneFrameRun, TheSwitchsStartLineAndTheSubtitlesSwitch) {
    struct Case {
        uint8_t subtitles_switch;
        uint8_t option;
        const char* want;
    };
    const Case cases[] = {
        {scene_render::kSubtitlesGameOption, 1, "subtitles true (game option 0x15ee40 = 1)"},
        {scene_render::kSubtitlesGameOption, 0, "subtitles false (game option 0x15ee40 = 0)"},
        {scene_render::kSubtitlesOff, 1, "subtitles false (game option 0x15ee40 = 1)"},
        {scene_render::kSubtitlesOn, 0, "subtitles true (game option 0x15ee40 = 0)"},
    };
    for (const Case& c : cases) {
        game::Play play = play_with_hero_state(0);
        play.tick.frame = 2;
        SceneFrameState state;
        state.scene_switch = {scene_render::kSceneSwitchNumber, 1};
        state.subtitles_switch = c.subtitles_switch;
        RecordingLoader load;
        load.present = {1};
        SceneRunInputs in;
        in.app_frame = 3;
        in.start_env = [&c] { return SceneStartEnv{c.option, c.option, 2}; };
        const std::string out = scene_frame_run(state, play, 1, load.loader(), in);
        EXPECT_EQ(out.substr(0, out.find('\n') + 1),
                  fmt::format("scene: app frame 3: DialogStreamStart(1) after gameplay tick 2 (QZ_SCENE): 20 ticks, 1 "
                              "chunks, actors [], cuts []; {}, language 2\n",
                              c.want));
        EXPECT_EQ(state.player->subtitles_on, c.want[10] == 't' ? 1 : 0) << c.want;
        EXPECT_EQ(state.player->language, 2u);
    }
}

// A recording of what the two links were handed.
struct RecordingSpeech final : scene_render::SceneSpeech {
    std::vector<std::string> calls;
    void load(const scene_render::SceneLinkScene& s, std::span<const game::SceneAudioCommand> commands) override {
        std::string kinds;
        for (const game::SceneAudioCommand& c : commands) kinds += fmt::format("{}", c.kind);
        calls.push_back(fmt::format("{}/{}/{}:{}", s.scene, s.level, s.language, kinds));
    }
};
struct RecordingActors final : scene_render::SceneActors {
    std::vector<std::string> calls;
    std::vector<std::string> spawn(const scene_render::SceneLinkScene& s, const formats::CutScene&,
                                   game::Play* play) override {
        calls.push_back(fmt::format("spawn {} {}", s.scene, play != nullptr));
        return {"scene: actor 0: a\n", "scene: actor 1: b\n"};
    }
    void pose(const game::SceneFrame& f, game::Play*) override {
        calls.push_back(fmt::format("pose {}", f.kind));
        ++poses;
    }
    void release(game::Play*) override {
        calls.emplace_back("release");
        poses = 0;
    }
    // One actor of class 10 in moby slot 3, as far east as it has been posed.
    std::vector<game::SceneActor> game_actors(const game::Play&) const override {
        game::SceneActor a;
        a.moby = 3;
        a.class_id = 10;
        a.position = {float(poses), 0, 0};
        return {a};
    }
    int poses = 0;
};

// The links: the speech loader gets the start's one kind-0 command, then
// every step's commands; the actors are spawned at the start, posed every
// step and released at the end.
TEST(SceneFrameRun, TheSpeechAndTheActorsFollowTheScene) {
    game::Play play = play_with_hero_state(0);
    play.game.flow_requests = {{0, 0, 2}};
    SceneFrameState state;
    auto speech = std::make_shared<RecordingSpeech>();
    auto actors = std::make_shared<RecordingActors>();
    state.speech = speech;
    state.actors = actors;
    RecordingLoader load;
    load.present = {2};
    load.frames = 4;
    SceneRunInputs in;
    in.start_env = [] { return SceneStartEnv{0, -1, 3}; };
    size_t runs = 0;
    std::vector<std::string> outs;
    while (runs < 200) {
        outs.push_back(scene_frame_run(state, play, 6, load.loader(), in));
        ++runs;
        if (state.ended == 1) break;
    }
    const size_t steps = test_support::scene_player_steps(4);
    ASSERT_EQ(runs, steps + 1);
    // The actors' lines follow the start line, printed once.
    const size_t at = outs[0].find("scene: actor 0: a\nscene: actor 1: b\n");
    ASSERT_NE(at, std::string::npos) << outs[0];
    EXPECT_GT(at, outs[0].find("DialogStreamStart(2)")) << outs[0];
    for (size_t k = 1; k < outs.size(); ++k) EXPECT_EQ(outs[k].find("scene: actor"), std::string::npos) << k;
    ASSERT_EQ(speech->calls.size(), steps + 1);
    EXPECT_EQ(speech->calls[0], "2/6/3:0");
    for (size_t k = 1; k < speech->calls.size(); ++k) EXPECT_EQ(speech->calls[k].substr(0, 6), "2/6/3:") << k;
    ASSERT_EQ(actors->calls.size(), steps + 2);
    EXPECT_EQ(actors->calls.front(), "spawn 2 true");
    EXPECT_EQ(actors->calls[1], "pose 0");
    EXPECT_EQ(actors->calls.back(), "release");
}

// While a scene plays the game logic reads its scene list before every
// step: the scene's number, the frames it has played and its actors as the
// step before posed them; once the scene has ended there is none.
TEST(SceneFrameRun, TheGameReadsTheScenesActorsWhileItPlays) {
    game::Play play = play_with_hero_state(0);
    play.game.flow_requests = {{0, 0, 2}};
    SceneFrameState state;
    auto actors = std::make_shared<RecordingActors>();
    state.actors = actors;
    RecordingLoader load;
    load.present = {2};
    load.frames = 4;
    EXPECT_FALSE(play.game.pending_scene);
    int runs = 0;
    int32_t last_frame = -1;
    while (state.ended == 0 && runs++ < 200) {
        const int poses_before = actors->poses;
        const int32_t frame_before = state.player ? state.player->frame : 0;
        scene_frame_run(state, play, 6, load.loader());
        if (state.ended != 0) break;
        ASSERT_TRUE(play.game.pending_scene) << runs;
        const game::PendingScene& p = *play.game.pending_scene;
        EXPECT_EQ(p.scene, 2) << runs;
        EXPECT_EQ(p.frame, frame_before) << runs;
        EXPECT_GE(p.frame, last_frame) << runs;
        last_frame = p.frame;
        ASSERT_EQ(p.actors.size(), 1u) << runs;
        EXPECT_EQ(p.actors[0].moby, std::optional<uint64_t>(3));
        EXPECT_EQ(p.actors[0].position[0], float(poses_before)) << "the pose before this step's: " << runs;
        EXPECT_EQ(actors->poses, poses_before + 1) << runs;
    }
    ASSERT_EQ(state.ended, 1);
    EXPECT_GT(last_frame, 0) << "the scene's frames were counted";
    EXPECT_FALSE(play.game.pending_scene) << "the list goes with the scene";
}

// The scene words the level units read follow the scene playing: untouched
// while none has started (a start that does not load included); from the
// start run on 0, the scene's number and its frame, the record's frame on
// every run (0 through the fade and the black, then up by one a run to the
// scene's length); -1, 0 and 0 from the run that ends it; a second scene
// queued behind the first takes them over on the next run.
TEST(SceneFrameRun, TheSceneWordsFollowTheScenePlaying) {
    struct Words {
        int32_t word, scene, frame;
        bool operator==(const Words&) const = default;
    };
    const auto words_of = [](const game::Play& p) {
        const game::SmallUnitWords& w = p.game.small_units;
        return Words{w.scene_word, w.scene_stage, w.scene_frame};
    };
    game::Play play = play_with_hero_state(0);
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2, 5};
    load.frames = 20;
    const Words untouched = words_of(play);
    scene_frame_run(state, play, 1, load.loader());
    EXPECT_EQ(words_of(play), untouched) << "nothing queued";
    play.game.flow_requests = {{0, 0, 9}};
    scene_frame_run(state, play, 1, load.loader());
    EXPECT_EQ(words_of(play), untouched) << "scene 9 does not load";

    play.game.flow_requests = {{0, 0, 2}, {0, 0, 5}};
    std::vector<Words> seen;
    std::vector<size_t> ends;
    for (size_t n = 0; n < 200 && play.tick.forced_states.empty(); ++n) {
        scene_frame_run(state, play, 1, load.loader());
        seen.push_back(words_of(play));
        if (state.ended != 0 && !state.player) ends.push_back(seen.size() - 1);
        if (play.game.pending_scene) {
            EXPECT_EQ(seen.back().scene, play.game.pending_scene->scene) << n;
            EXPECT_EQ(seen.back().frame, play.game.pending_scene->frame) << n;
        }
    }
    const size_t one = test_support::scene_player_steps(20);
    ASSERT_EQ(ends, (std::vector<size_t>{one, 2 * one + 1}));
    for (const auto& [first, scene] : {std::pair<size_t, int32_t>{0, 2}, {one + 1, 5}}) {
        const size_t last = first + one - 1;
        EXPECT_EQ(seen[first], (Words{0, scene, 0})) << scene;
        int32_t top = 0;
        for (size_t k = first + 1; k <= last; ++k) {
            EXPECT_EQ(seen[k].word, 0) << scene << " run " << k;
            EXPECT_EQ(seen[k].scene, scene) << scene << " run " << k;
            EXPECT_TRUE(seen[k].frame == seen[k - 1].frame || seen[k].frame == seen[k - 1].frame + 1)
                << scene << " run " << k << ": " << seen[k].frame;
            top = std::max(top, seen[k].frame);
        }
        EXPECT_EQ(top, 20) << "the scene's length: " << scene;
        EXPECT_EQ(seen[last + 1], (Words{-1, 0, 0})) << "ended: " << scene;
    }
    scene_frame_run(state, play, 1, load.loader());
    EXPECT_EQ(words_of(play), (Words{-1, 0, 0})) << "nothing plays after the end";
}

// The first step with a black view overrides the hero's scene byte and
// marks the running mobys of classes 74 and 203 with flag 0x80; the end of
// the scene clears the marks it set, and only those.
TEST(SceneFrameRun, TheHidingPassMarksMobysUntilTheEnd) {
    game::Play play = play_with_hero_state(0);
    play.tick.mobys.records.resize(6);
    const struct {
        uint16_t cls;
        uint8_t state;
        uint16_t flags;
        uint16_t during;
    } rows[] = {
        {74, 1, 0x0, 0x80}, {203, 127, 0x4, 0x84}, {74, 128, 0x0, 0x0},
        {203, 1, 0x80, 0x80}, {75, 1, 0x0, 0x0}, {202, 1, 0x0, 0x0},
    };
    for (size_t k = 0; k < 6; ++k) {
        play.tick.mobys[k].class_id = rows[k].cls;
        play.tick.mobys[k].state = rows[k].state;
        play.tick.mobys[k].flags = rows[k].flags;
    }
    play.game.flow_requests = {{0, 0, 2}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2};
    load.frames = 4;
    scene_frame_run(state, play, 1, load.loader());
    // The start run's step still shows the game (the fade has begun).
    EXPECT_EQ(state.actors_just_spawned, 1);
    EXPECT_EQ(play.tick.mobys[0].flags, 0);
    size_t guard = 0;
    while (state.actors_just_spawned != 0 && guard++ < 50) scene_frame_run(state, play, 1, load.loader());
    ASSERT_EQ(state.actors_just_spawned, 0);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(play.tick.mobys[k].flags, rows[k].during) << k;
    ASSERT_TRUE(play.game.hero_snapshot_cache);
    EXPECT_EQ(play.game.hero_snapshot_cache->second.closing_flag, 1);
    EXPECT_EQ(play.game.hero_snapshot_cache->second.camera_flag_value, 1);
    EXPECT_EQ(state.marks, (std::vector<std::pair<uint64_t, uint16_t>>{{0, 0x80}, {1, 0x80}}));
    // A mark whose moby lies outside the table (the first row past it, and
    // one far past) is skipped at the end.
    state.marks.emplace_back(6, 0x80);
    state.marks.emplace_back(100, 0x1);
    while (state.ended == 0 && guard++ < 400) scene_frame_run(state, play, 1, load.loader());
    ASSERT_EQ(state.ended, 1);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(play.tick.mobys[k].flags, rows[k].flags) << k;
    EXPECT_TRUE(state.marks.empty());
}

// The scene pad is advanced once a step, and the player reads what it holds.
TEST(SceneFrameRun, TheScenePadIsAdvancedEveryStep) {
    game::Play play = play_with_hero_state(0);
    play.game.flow_requests = {{0, 0, 2}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2};
    load.frames = 90;
    SceneRunInputs in;
    size_t advanced = 0;
    in.advance_pad = [&advanced](game::PadState& pad) {
        ++advanced;
        // Start newly pressed from the 60th step on: with the player's skip
        // count at 0 it skips the scene.
        pad.buttons = advanced >= 60 ? game::kScenePadStart : 0;
        pad.pressed = pad.buttons;
    };
    scene_frame_run(state, play, 1, load.loader(), in);
    ASSERT_TRUE(state.player);
    state.player->skip_count = 0;
    std::string out;
    size_t runs = 1;
    for (; runs < 400 && state.ended == 0; ++runs) out += scene_frame_run(state, play, 1, load.loader(), in);
    EXPECT_NE(out.find("(skipped)"), std::string::npos) << out;
    // One advance per step: every run but the ending one.
    EXPECT_EQ(advanced, runs - 1);
    EXPECT_LT(advanced, 100u);
}

// The play view carries the scene while it plays: active from the start
// run, the game tick allowed, the step's output, camera and fade; the end
// resets it. The menus' mode is 2 from the start to the end.
TEST(SceneFrameRun, ThePlayViewAndTheMenuModeFollowTheScene) {
    game::Play play = play_with_hero_state(0);
    play.game.flow_requests = {{0, 0, 2}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2};
    load.frames = 4;
    PlayView view;
    view.scene_actor_entities = {{1, 2}};
    uint8_t mode = 0;
    SceneRunInputs in;
    in.view = &view;
    in.menu_mode = &mode;
    scene_frame_run(state, play, 1, load.loader(), in);
    EXPECT_EQ(view.scene_active, 1);
    EXPECT_EQ(view.game_tick_allowed, 1u);
    EXPECT_EQ(mode, 2);
    ASSERT_TRUE(view.scene_output);
    EXPECT_EQ(view.scene_output->kind, game::kSceneFrameFadeIn);
    EXPECT_EQ(view.scene_view_clear, 1) << "the game shows through the fade's first step";
    EXPECT_EQ(view.scene_camera_tag, 2);
    bool saw_playing = false, saw_black = false;
    for (size_t k = 0; k < 200 && state.ended == 0; ++k) {
        scene_frame_run(state, play, 1, load.loader(), in);
        if (state.ended != 0) break;
        ASSERT_TRUE(view.scene_output);
        EXPECT_EQ(view.scene_fade, view.scene_output->cover);
        if (view.scene_output->kind == game::kSceneFramePlaying) {
            saw_playing = true;
            EXPECT_EQ(view.scene_camera_tag, 1);
            EXPECT_EQ(view.scene_camera, view.scene_output->camera);
        }
        if (view.scene_output->kind == game::kSceneFrameBlack) {
            saw_black = true;
            EXPECT_EQ(view.scene_view_clear, 0);
        }
        EXPECT_EQ(mode, 2);
    }
    EXPECT_TRUE(saw_playing);
    EXPECT_TRUE(saw_black);
    ASSERT_EQ(state.ended, 1);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(view.scene_output);
    EXPECT_EQ(view.scene_active, 0);
    EXPECT_EQ(view.game_tick_allowed, 0u);
    EXPECT_EQ(view.scene_camera_tag, 2);
    EXPECT_EQ(view.scene_fade, 0.0f);
    EXPECT_TRUE(view.scene_actor_entities.empty());
}

// A fixed run of the intake and the scene steps: QZ_SCENE's scene 1 and a
// class's scene 7 queued while it plays, a save and a mission in between;
// one digest per run, two runs alike, pinned.
uint64_t scene_run_digest(const SceneFrameState& s, const game::Play& play) {
    game::Digest d;
    d.add(uint64_t{s.pending.size()}, uint8_t{s.player.has_value()}, s.scene, s.frame_count, s.frame_at_end, s.ended,
          s.arrival_considered, s.actors_just_spawned, uint64_t{s.marks.size()}, play.game.flow_mode,
          uint64_t{play.tick.forced_states.size()}, uint64_t{play.game.flow_requests.size()});
    if (s.player) d.add(*s.player);
    if (play.game.hero_snapshot_cache) {
        d.add(play.game.hero_snapshot_cache->first);
        for (const HeroOverride& o : play.game.hero_snapshot_cache->second.overrides) d.add(o.kind, o.word_arg);
        d.add(play.game.hero_snapshot_cache->second.closing_flag);
    }
    return d.finish();
}

std::vector<uint64_t> scene_headless_run(std::string& out) {
    game::Play play = play_with_hero_state(0);
    play.tick.mobys.records.resize(3);
    play.tick.mobys[1].class_id = 74;
    play.tick.mobys[1].state = 1;
    SceneFrameState state;
    state.scene_switch = {scene_render::kSceneSwitchNumber, 1};
    RecordingLoader load;
    load.present = {1, 7};
    load.frames = 24;
    std::vector<uint64_t> digests;
    for (uint64_t f = 0; f < 150; ++f) {
        play.tick.frame = f;
        if (f == 10) play.game.flow_requests = {{0, 0, 7}, {5, 0, 0}, {2, 3, 0}};
        if (f == 12) play.game.flow_requests = {{0, 1, 9}};  // an arrival: dropped
        // The game's tick takes the hero requests and parks him while a scene plays.
        if (!play.tick.forced_states.empty()) {
            play.tick.hero.state = play.tick.forced_states.back().state;
            play.tick.forced_states.clear();
        } else if (state.player) {
            play.tick.hero.state = kHeroSceneState;
        }
        out += scene_frame_run(state, play, 1, load.loader());
        digests.push_back(scene_run_digest(state, play));
    }
    return digests;
}

TEST(SceneFrameHeadless, TheSwitchsSceneThenAQueuedOneDigestsPinned) {
    std::string out_a, out_b;
    const std::vector<uint64_t> a = scene_headless_run(out_a);
    const std::vector<uint64_t> b = scene_headless_run(out_b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(out_a, out_b);
    EXPECT_NE(out_a.find("DialogStreamStart(1) after gameplay tick 2 (QZ_SCENE)"), std::string::npos) << out_a;
    EXPECT_NE(out_a.find("DialogStreamStart(7) after gameplay tick"), std::string::npos) << out_a;
    EXPECT_NE(out_a.find("scene: DialogStreamStart(9) (the arrival) dropped: QZ_SCENE is set\n"), std::string::npos)
        << out_a;
    EXPECT_NE(out_a.find("scene: SetMissionDone(3) on level 1\n"), std::string::npos) << out_a;
    EXPECT_EQ(count_of_text(out_a, "scene: control returns to gameplay"), 2u) << out_a;
    const std::vector<std::pair<size_t, uint64_t>> pinned = {
        {0, 2700762989836380697ull},
        {60, 5225951710936220073ull},
        {120, 1278971232692774141ull},
        {149, 1278971232692774141ull},
    };
    for (const auto& [k, want] : pinned) EXPECT_EQ(a.at(k), want) << "run " << k;
}

}  // namespace
}  // namespace qz::engine::gameplay
