/*
 * Checks how the list of flow requests becomes cutscene starts and save calls, and how the hero is
 * parked in state 100 for a scene and released after it. The early cases hand plain lists to the
 * intake functions; the later ones call scene_frame_run again and again on one game::Play and one
 * SceneFrameState. Those two objects carry everything from run to run, so a case has to keep the
 * same pair until its scene is over. One case goes through a platform::World and the process-wide
 * card slot, and the last reads a level folder written to the temp directory.
 */
#include "qz-engine/src/gameplay/scene_frame.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/start_state.hpp"
#include "qz-engine/tests/support/scene_steps.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::SceneRegion;
using game::FlowRequest;
using game::HeroOverride;

// The override expected when the scene code sets the hero's state: 100 parks him, 0 releases him.
// The cases compare whole overrides, so all three fields set here count.
HeroOverride state_override(uint32_t state) {
    HeroOverride o;
    o.kind = 0;
    o.byte_arg = 1;
    o.word_arg = state;
    return o;
}

// The span covers the one local chunk, so the lump has to be built before the function returns;
// the result owns its bytes.
std::vector<uint8_t> short_lump(int16_t frames) {
    const formats::testing::SceneChunkSpec c = formats::testing::scene_chunk_of(frames, 0, SceneRegion::Ntsc);
    return formats::testing::scene_lump_of(std::span(&c, 1));
}

// A loader that records what it was asked for and loads a short scene for
// the numbers listed, failing for every other.
struct RecordingLoader {
    std::vector<std::pair<uint32_t, uint64_t>> calls;
    // Looking a number up does not use it up: a listed scene loads as often as it is asked for.
    // Left empty, every load fails.
    std::vector<uint64_t> present;
    // The length in ticks of each scene handed out; the default 20 is what the expected start line
    // and scene_player_steps(20) rely on.
    int16_t frames = 20;
    SceneLoader loader() {
        // The lambda holds a pointer to this struct, so the recorder must outlive every loader
        // taken from it, and changes to its fields still reach a loader already handed out.
        return [this](uint32_t level, uint64_t scene) -> Res<formats::CutScene> {
            // Recorded before the search, so a failed load counts as a call too.
            calls.emplace_back(level, scene);
            for (uint64_t p : present)
                if (p == scene)
                    return with_context(formats::load_scene_lump(short_lump(frames), scene, SceneRegion::Ntsc),
                                        "lump");
            return Err{Error(fmt::format("no scene {}", scene))};
        };
    }
};

game::Play play_with_hero_state(uint32_t state) {
    game::Play play;
    // Frame 40 is the tick named in the expected start line and the key of a snapshot made in this
    // frame.
    play.tick.frame = 40;
    play.tick.hero.state = state;
    return play;
}

std::vector<HeroOverride> used_overrides(const game::Play& play) {
    std::vector<HeroOverride> out;
    // No snapshot and a snapshot without used slots both give an empty list. The frame the
    // snapshot belongs to is not looked at, so a case that cares checks it separately.
    if (!play.game.hero_snapshot_cache) return out;
    for (const HeroOverride& o : play.game.hero_snapshot_cache->second.overrides)
        if (o.kind != game::hero_override::kFree) out.push_back(o);
    return out;
}

TEST(SceneRequestIntake, TakesTheSceneStartsAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::vector<FlowRequest> list;
        std::vector<SceneStartRequest> ring;
        std::vector<FlowRequest> left;
    };
    // A request reads as kind, argument, extra. Kind 0 is a scene start: {0, 3, 7} gives scene 7,
    // and the arrival mark is 1 because bit 0 of 3 is set, while argument 2 leaves it 0.
    const Case cases[] = {
        {"the PDA's all-zero request", {FlowRequest{}}, {{0, 0}}, {}},
        {"scene and arrival marker", {{0, 3, 7}}, {{7, 1}}, {}},
        {"an argument without bit 0 is no arrival", {{0, 2, 4}}, {{4, 0}}, {}},
        {"other kinds stay in order",
         {{3, 16, 0}, {0, 0, 5}, {2, 4, 0}, {0, 1, 9}, {11, 2, 0}},
         {{5, 0}, {9, 1}},
         {{3, 16, 0}, {2, 4, 0}, {11, 2, 0}}},
        {"nothing to take", {{5, 0, 0}}, {}, {{5, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<FlowRequest> list = c.list;
        // The ring starts with an entry of its own, which shows that new starts go behind what
        // already waits. The mixed case must end as 99, 5, 9.
        std::deque<SceneStartRequest> ring{{99, 0}};
        scene_request_intake(list, ring);
        std::vector<SceneStartRequest> want{{99, 0}};
        want.insert(want.end(), c.ring.begin(), c.ring.end());
        EXPECT_EQ(std::vector<SceneStartRequest>(ring.begin(), ring.end()), want) << c.name;
        EXPECT_EQ(list, c.left) << c.name;
    }
}

// The save calls a run makes, in their order: "save N" for the queue with
// target level N, "ending" for the ending buffer.
struct RecordingSaves {
    std::vector<std::string> calls;
    // Both hooks write to this struct, so it must stay alive as long as they are used.
    SceneSaveCalls hooks() {
        return {[this](int32_t level) { calls.push_back(fmt::format("save {}", level)); },
                [this] { calls.emplace_back("ending"); }};
    }
};

TEST(SceneSaveIntake, ServesTheSaveRequestsInOrderAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::vector<FlowRequest> list;
        bool start_state;
        std::vector<std::string> calls;
        std::vector<FlowRequest> left;
    };
    // Kind 5 saves with level -1 whatever its argument, kind 12 passes its argument on as the
    // level, and kind 6 asks for the ending buffer. The last case brackets these numbers with 4,
    // 7, 11 and 13, which must stay in the list.
    const Case cases[] = {
        {"the automatic save names no level", {{5, 9, 4}}, true, {"save -1"}, {}},
        {"a save to a level takes the value", {{12, 7, 1}}, true, {"save 7"}, {}},
        {"a negative value is passed on", {{12, -3, 0}}, true, {"save -3"}, {}},
        {"the ending buffer", {{6, 0, 0}}, true, {"ending"}, {}},
        {"in order, among the others",
         {{6, 0, 0}, {0, 0, 2}, {5, 0, 0}, {2, 4, 0}, {12, 11, 0}, {3, 16, 0}},
         true,
         {"ending", "save -1", "save 11"},
         {{0, 0, 2}, {2, 4, 0}, {3, 16, 0}}},
        {"two automatic saves, two calls", {{5, 0, 0}, {5, 0, 0}}, true, {"save -1", "save -1"}, {}},
        {"without a start state they are taken and nothing saves",
         {{5, 0, 0}, {6, 0, 0}, {12, 2, 0}, {1, 3, 0}},
         false,
         {},
         {{1, 3, 0}}},
        {"kinds next to the saves stay", {{4, 1, 0}, {7, 0, 0}, {11, 2, 0}, {13, 0, 0}}, true, {},
         {{4, 1, 0}, {7, 0, 0}, {11, 2, 0}, {13, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<FlowRequest> list = c.list;
        RecordingSaves saves;
        // Empty hooks stand for a missing start state: the save requests still leave the list, but
        // there is nothing to call.
        scene_save_intake(list, c.start_state ? saves.hooks() : SceneSaveCalls{});
        EXPECT_EQ(saves.calls, c.calls) << c.name;
        EXPECT_EQ(list, c.left) << c.name;
    }
}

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
    // One run takes both requests: scene 2 starts and the save is served in the same call.
    scene_frame_run(state, play, 1, load.loader(), saves.hooks());
    ASSERT_TRUE(state.player);
    EXPECT_EQ(saves.calls, std::vector<std::string>{"save -1"});
    play.game.flow_requests = {{12, 3, 0}};
    scene_frame_run(state, play, 1, load.loader(), saves.hooks());
    EXPECT_EQ(saves.calls, (std::vector<std::string>{"save -1", "save 3"}));
    EXPECT_TRUE(play.game.flow_requests.empty());
    // Two runs are already made. The limit of 400 ends the loop should the player never report its
    // end.
    size_t runs = 2;
    while (state.player && state.player->phase != game::kSceneFinished && runs < 400) {
        scene_frame_run(state, play, 1, load.loader(), saves.hooks());
        ++runs;
    }
    // The player is still there after reporting that it finished; the next run is the one that
    // removes it, and the request queued now must survive that run.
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
    // The card slot is shared by the whole process, so its state is moved out here and put back at
    // the end for the tests that follow.
    std::optional<mc::MemcardState> kept;
    {
        // The block ends the lock before the system runs, since the system works on the same slot.
        std::lock_guard lock(saves::memcard_slot().mutex);
        kept = std::exchange(saves::memcard_slot().state, mc::memcard_state_new());
        saves::memcard_slot().state->slot = 0;
        saves::memcard_slot().state->bound = 1;
    }
    platform::World w;
    Play play;
    // The kind 3 request is neither a scene start nor a save, and must be the one left over.
    play.game.game.flow_requests = {{5, 0, 0}, {6, 0, 0}, {3, 16, 0}};
    w.insert_resource(std::move(play));
    StartState start;
    start.progress = mc::test::card_game_with_progress(5);
    // Read before the start state is moved into the world; the saved section is compared with it
    // below.
    const uint32_t level = start.progress.current_level;
    w.insert_resource(std::move(start));
    testing::internal::CaptureStdout();
    scene_frame_system(w);
    const std::string out = testing::internal::GetCapturedStdout();
    // The test inserts no SceneFrameState, so finding one shows that the system made it.
    ASSERT_TRUE(w.resource<SceneFrameState>());
    EXPECT_EQ(w.resource<SceneFrameState>()->runs, 1u) << "the runs the messages count";
    EXPECT_NE(out.find("saves: memcard_Save(0, -1): queued\n"), std::string::npos) << out;
    EXPECT_EQ(w.resource<Play>()->game.game.flow_requests, (std::vector<FlowRequest>{{3, 16, 0}}));
    EXPECT_TRUE(saves::ending_buffer_copy());
    // Held to the end of the test, so the checks and the return of the old state happen under one
    // lock.
    std::lock_guard lock(saves::memcard_slot().mutex);
    ASSERT_TRUE(saves::memcard_slot().state);
    EXPECT_EQ(saves::memcard_slot().state->task_request, mc::kRequestSaveInPlace);
    EXPECT_EQ(saves::memcard_slot().state->section, level);
    saves::memcard_slot().state = std::move(kept);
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
    // With an older snapshot the pose does not carry over: the release starts a new snapshot whose
    // single override is state 0. With four poses there is no free slot, and the release is lost
    // without disturbing them.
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
            // The key is the frame the snapshot was made in: 40 is the play's current frame, 39
            // the one before it.
            play.game.hero_snapshot_cache.emplace(c.cache == 2 ? 39 : 40, s);
        }
        hero_release_after_scene(play);
        EXPECT_EQ(used_overrides(play), c.want) << c.name;
        // Where an override was added, the snapshot must carry the current frame; this is what
        // tells a replaced snapshot from an old one that was written to.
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
    // The hero is released when no further start waits and he stands in state 100 with mode 2, or
    // with a request just consumed. Mode 2 is then cleared, even for a hero who was not parked.
    // With two requests the second stays pending, so mode and hero are left as they are.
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
        // No scene is listed as present, so every start tried here fails to load.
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
    // Counts its own calls only: a start run made before it is not included.
    for (size_t n = 1; n <= limit; ++n) {
        out += scene_frame_run(state, play, 1, load);
        // The forced state is pushed by the run that ends the last scene, which makes it the sign
        // of the hand-back.
        if (!play.tick.forced_states.empty()) return n;
    }
    // Zero means that the limit was reached without a hand-back, as a real count is at least 1.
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
    // The end is counted once, although the player reported its last phase a run earlier.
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
    // The lump is loaded by the start run and not again while the scene plays.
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
    // 3 has bit 0 set and counts as an arrival, 2 has bit 1 alone and does not.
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
    // The hero is already in state 100, so a release between the two scenes would be possible and
    // would show up as a forced state.
    game::Play play = play_with_hero_state(100);
    play.game.flow_requests = {{0, 0, 2}, {0, 0, 3}};
    SceneFrameState state;
    RecordingLoader load;
    load.present = {2, 3};
    std::string out;
    const size_t one = test_support::scene_player_steps(20);
    size_t first_end = 0;
    // Each scene takes its S steps and one ending run, 2 * S + 2 in all; the limit leaves two runs
    // to spare.
    for (size_t n = 1; n <= 2 * one + 4 && play.tick.forced_states.empty(); ++n) {
        out += scene_frame_run(state, play, 1, load.loader());
        // Keeps the first run after which the counter stands at 1. The start run is included in n,
        // hence S + 1 below.
        if (state.ended == 1 && first_end == 0) first_end = n;
        // The run that hands the hero back has pushed a forced state and is left out, since it
        // also sets the mode to 0.
        if (n > 1 && play.tick.forced_states.empty()) {
            EXPECT_EQ(play.game.flow_mode, 2u) << "run " << n;
        }
    }
    EXPECT_EQ(first_end, one + 1);
    EXPECT_EQ(load.calls, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 2}, {1, 3}}));
    // A single entry: the end of the first scene pushed none.
    EXPECT_EQ(play.tick.forced_states, (std::vector<game::ForcedState>{{0, 1}}));
    EXPECT_EQ(play.game.flow_mode, 0u);
}

// The program's loader reads the level header and the scene's lump of the
// level folder.
TEST(LevelFolderSceneLoader, ReadsTheLumpThroughTheLevelHeader) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder, and
    // the removal clears what an earlier run left behind.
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
    // The scene file has to be built first: it fills in the sectors that the level header on the
    // next line stores for scene 5.
    put(dir / "levels/03/scene/05_ntsc.bin", formats::testing::scene_region_file(chunks, 10, sectors));
    put(dir / "levels/03/level_header.bin", formats::testing::level_header_with_scene(5, sectors, {}));
    const SceneLoader load = level_folder_scene_loader(dir);
    // The level and scene numbers become two-digit names: 3 and 5 lead to levels/03 and
    // 05_ntsc.bin.
    auto scene = load(3, 5);
    ASSERT_TRUE(scene.ok()) << scene.error().alternate();
    EXPECT_EQ(formats::scene_end_tick(&*scene), 30);
    // Scene 6 is neither in the header nor on disk; the error must name the file that was looked
    // for.
    auto missing = load(3, 6);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().alternate().find("06_ntsc.bin"), std::string::npos) << missing.error().alternate();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qz::engine::gameplay
