#include "qz_build_paths.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/level/spawn_result.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/thread_wait.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// What the level schedules saw, in order.
struct ScheduleLog {
    std::vector<std::string> lines;
};

LoadedLevel level_record(uint32_t level, std::array<uint8_t, 3> background) {
    LoadedLevel l;
    l.level = level;
    l.data.background = background;
    l.data.fog = LevelFog{100, 900, 255, 40, {1, 2, 3}};
    l.fog.current_fog = l.data.fog;
    return l;
}

// Captures the program's output for its scope: a test that stops at a failed
// wait still ends the capture, so the tests after it can capture theirs.
class SwitchStdout {
public:
    SwitchStdout() { ::testing::internal::CaptureStdout(); }
    SwitchStdout(const SwitchStdout&) = delete;
    SwitchStdout& operator=(const SwitchStdout&) = delete;
    ~SwitchStdout() {
        if (!taken_) (void)::testing::internal::GetCapturedStdout();
    }
    std::string take() {
        taken_ = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

// Lets a test's slow load go on at most once, and at the latest when the
// test leaves its scope, so a failed wait never leaves the thread waiting
// on a join.
class SwitchRelease {
public:
    std::shared_future<void> future() { return promise_.get_future().share(); }
    void release() {
        if (std::exchange(released_, true)) return;
        promise_.set_value();
    }
    ~SwitchRelease() { release(); }

private:
    std::promise<void> promise_;
    bool released_ = false;
};

struct SwitchApp {
    App app;
    // Entities the old level drew, and those the program keeps.
    Entity camera_kept, kept_child, mesh, sprite, camera, grandchild_of_kept, window_like, mesh_child;
    // A kept UI node with a child node (the movie picture), and a level's own UI node.
    Entity ui_kept, ui_kept_child, ui_node;

    SwitchApp() {
        app.add_plugin<LevelSwitchPlugin>();
        app.insert_resource(ScheduleLog{});
        auto logger = [](std::string tag) {
            return [tag](World& w) {
                std::string line = tag;
                if (const LevelData* d = w.resource<LevelData>()) line += fmt::format(" bg {}", d->background[0]);
                line += fmt::format(" entities {}", w.entity_count());
                w.resource_mut<ScheduleLog>()->lines.push_back(line);
            };
        };
        app.add_system(level_schedule::LevelUnload, make_system("unload", logger("unload")));
        app.add_system(level_schedule::LevelStartup, make_system("startup", logger("startup")));
        app.add_system(level_schedule::LevelPostStartup, make_system("post", logger("post")));
        app.insert_resource(level_record(1, {10, 0, 0}).data);

        World& w = app.world();
        camera_kept = w.spawn();
        w.insert(camera_kept, Camera{});
        w.insert(camera_kept, KeepAcrossLevels{});
        kept_child = w.spawn();
        w.insert(kept_child, MeshDraw{});
        w.set_parent(kept_child, camera_kept);
        grandchild_of_kept = w.spawn();
        w.insert(grandchild_of_kept, Sprite{});
        w.set_parent(grandchild_of_kept, kept_child);
        mesh = w.spawn();
        w.insert(mesh, MeshDraw{});
        mesh_child = w.spawn();  // no drawn component: goes with its parent, not counted
        w.set_parent(mesh_child, mesh);
        sprite = w.spawn();
        w.insert(sprite, Sprite{});
        camera = w.spawn();
        w.insert(camera, Camera{});
        window_like = w.spawn();
        w.insert(window_like, Transform{});
        ui_kept = w.spawn();
        w.insert(ui_kept, Node{});
        w.insert(ui_kept, KeepAcrossLevels{});
        ui_kept_child = w.spawn();
        w.insert(ui_kept_child, Node{});
        w.set_parent(ui_kept_child, ui_kept);
        ui_node = w.spawn();
        w.insert(ui_node, Node{});
    }
    LevelChange& change() { return *app.world().resource_mut<LevelChange>(); }
    std::vector<std::string>& log() { return app.world().resource_mut<ScheduleLog>()->lines; }
};

TEST(LevelSwitch, StartLevelSchedulesRunOnceAfterStartUp) {
    SwitchApp s;
    s.app.update();
    s.app.update();
    EXPECT_EQ(s.log(), (std::vector<std::string>{"startup bg 10 entities 11", "post bg 10 entities 11"}));
    EXPECT_EQ(s.app.world().resource<LevelGeneration>()->value, 0u);
}

TEST(LevelSwitch, ReplacesTheLevelAndKeepsWhatIsKept) {
    set_current_level(kNoLevel);
    ScopedEnv env({{"QZ_LEVEL", "1"}});
    SwitchApp s;
    s.app.update();
    s.log().clear();

    s.change().outcome = level_record(3, {0x33, 0x66, 0x99});
    s.change().level = 3;
    s.app.update();  // loaded but not due yet: nothing happens
    EXPECT_TRUE(s.log().empty());
    EXPECT_TRUE(s.app.world().alive(s.mesh));

    s.change().ready = true;
    ::testing::internal::CaptureStdout();
    s.app.update();
    const std::string out = ::testing::internal::GetCapturedStdout();
    World& w = s.app.world();

    // LevelUnload sees the old level, the set-up schedules the new one without the old entities.
    EXPECT_EQ(s.log(), (std::vector<std::string>{"unload bg 10 entities 11", "startup bg 51 entities 6",
                                                 "post bg 51 entities 6"}));
    for (Entity e : {s.camera_kept, s.kept_child, s.grandchild_of_kept, s.window_like, s.ui_kept, s.ui_kept_child})
        EXPECT_TRUE(w.alive(e));
    for (Entity e : {s.mesh, s.mesh_child, s.sprite, s.camera, s.ui_node}) EXPECT_FALSE(w.alive(e));
    EXPECT_NE(out.find("level switch: 4 entities of the old level despawned\n"), std::string::npos) << out;
    EXPECT_NE(out.find("level switch: level 01 \u2192 03 in "), std::string::npos) << out;
    EXPECT_NE(out.find(" ms (generation 1)\n"), std::string::npos) << out;

    EXPECT_EQ(w.resource<LevelGeneration>()->value, 1u);
    EXPECT_EQ(start_level_from_env(), 3u);  // QZ_LEVEL no longer counts
    const ClearColor* clear = w.resource<ClearColor>();
    ASSERT_NE(clear, nullptr);
    EXPECT_FLOAT_EQ(clear->r, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(clear->g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(clear->b, 0x99 / 255.0f);
    EXPECT_EQ(clear->a, 1.0f);
    const GameFog* fog = w.resource<GameFog>();
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->fog, (LevelFog{100, 900, 255, 40, {1, 2, 3}}));
    EXPECT_EQ(fog->far_depth, 2048000u);
    EXPECT_EQ(fog->uniform.colour[0], 1 / 255.0f);
    EXPECT_EQ(w.resource<FogSettings>()->current_fog, fog->fog);
    EXPECT_TRUE(w.has_resource<MobySpawnResult>());
    EXPECT_FALSE(s.change().ready);
    EXPECT_FALSE(s.change().has_outcome());
    set_current_level(kNoLevel);
}

TEST(LevelSwitch, TheCacheForgetsTheOldLevelOnly) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "switch-cache";
    write_first_game_folder(root, {{1, {}}, {2, {}}});
    ScopedEnv env({{"QZ_LEVEL", "1"}, {"QZ_DATA_DIR", root.string()}});
    ASSERT_EQ(data_root(), root);
    // The same bytes come back while an entry is held in memory; new ones once it is forgotten.
    auto lump = [&](uint32_t level) {
        auto r = cache::read_level_lump(root, level);
        EXPECT_TRUE(r.ok());
        return r.ok() ? *r : cache::SharedBytes{};
    };
    const cache::SharedBytes old_gameplay = lump(1), other_gameplay = lump(2);
    ASSERT_TRUE(old_gameplay && other_gameplay);
    ASSERT_EQ(lump(1), old_gameplay);

    SwitchApp s;
    s.app.update();
    s.change().outcome = level_record(2, {1, 2, 3});
    s.change().level = 2;
    s.change().ready = true;
    ::testing::internal::CaptureStdout();
    s.app.update();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(start_level_from_env(), 2u);
    EXPECT_NE(lump(1), old_gameplay) << "the old level's entry was kept";
    EXPECT_EQ(lump(2), other_gameplay) << "the new level's entry was dropped";
    set_current_level(kNoLevel);
}

TEST(LevelSwitch, AFailedLoadKeepsTheOldLevel) {
    set_current_level(kNoLevel);
    ScopedEnv env({{"QZ_LEVEL", "1"}});
    SwitchApp s;
    s.app.update();
    s.log().clear();
    s.change().outcome = Error("reading levels/04/core_index.bin").context("loading level 04");
    s.change().level = 4;
    s.change().ready = true;
    ::testing::internal::CaptureStderr();
    s.app.update();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "level switch: level 04 not loaded (loading level 04: reading levels/04/core_index.bin); staying on "
              "level 01\n");
    EXPECT_TRUE(s.log().empty());
    EXPECT_TRUE(s.app.world().alive(s.mesh));
    EXPECT_EQ(s.app.world().resource<LevelGeneration>()->value, 0u);
    EXPECT_EQ(s.app.world().resource<LevelData>()->background[0], 10);
    EXPECT_EQ(start_level_from_env(), 1u);
    EXPECT_FALSE(s.change().has_outcome());
}

// Before any level is set the start level is QZ_LEVEL's, and without the
// switch the first level of the folder's game: 1 for the first game, 0 for
// the second.
TEST(StartLevel, WithoutTheSwitchEachGameStartsOnItsFirstLevel) {
    set_current_level(kNoLevel);
    const fs::path root = fresh_dir("start-level-of-each-game");
    write_file(root / "first" / "toc.bin", "");
    write_file(root / "second" / "QZ2.HDR", "");
    const struct {
        const char* folder;
        std::optional<std::string> level;
        uint32_t want;
    } cases[] = {{"first", std::nullopt, 1}, {"second", std::nullopt, 0}, {"first", " 7 ", 7}, {"second", "3", 3}};
    for (const auto& c : cases) {
        ScopedEnv env({{"QZ_DATA_DIR", (root / c.folder).string()}, {"QZ_LEVEL", c.level}});
        EXPECT_EQ(start_level_from_env(), c.want) << c.folder << " " << c.level.value_or("(unset)");
    }
    fs::remove_all(root);
}

TEST(LevelSwitch, TheLoaderThreadBuildsTheNextLevel) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "switch";
    SyntheticLevelSpec second;
    second.background = {7, 8, 9};
    write_first_game_folder(root, {{1, {}}, {2, second}});
    LevelChange change;
    // Starting a travel's load marks it for the ship step; put back after, as
    // the mark lives for the process.
    travel_load_started.store(0);
    struct Reset {
        ~Reset() { travel_load_started.store(0); }
    } reset;
    SwitchStdout capture;
    request_level_load(change, root, 2, LevelEntry{});
    EXPECT_EQ(travel_load_started.load(), 1);
    request_level_load(change, root, 2, LevelEntry{});  // already pending: ignored
    ASSERT_TRUE(wait_until([&] { return poll_level_loader(change); })) << "the load of level 02 never ended";
    const std::string out = capture.take();
    EXPECT_EQ(out.find("level switch: loading level 02 in the background\n"), out.rfind("level switch: loading"));
    ASSERT_TRUE(std::holds_alternative<LoadedLevel>(change.outcome));
    EXPECT_EQ(std::get<LoadedLevel>(change.outcome).data.background, (std::array<uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(change.level, 2u);

    request_level_load(change, root, 5, LevelEntry{});  // a level that is not there
    ASSERT_TRUE(wait_until([&] { return poll_level_loader(change); })) << "the load of level 05 never failed";
    ASSERT_TRUE(std::holds_alternative<Error>(change.outcome));
    EXPECT_EQ(std::get<Error>(change.outcome).chain(),
              (std::vector<std::string>{"loading level 5 (levels/05) from " + root.string(),
                                        "reading " + (root / "levels/05/core_index.bin").string(),
                                        "No such file or directory"}));
}

TEST(LevelSwitch, LoaderAnswersByItsState) {
    LevelChange idle;
    EXPECT_FALSE(poll_level_loader(idle));  // never started
    LevelChange failed;
    failed.outcome = Error("no level");
    EXPECT_TRUE(poll_level_loader(failed));
    LevelChange loading;
    loading.outcome = LevelChange::Loading{};
    loading.slot = std::make_shared<LevelLoadSlot>();
    EXPECT_FALSE(poll_level_loader(loading));  // the thread has left nothing yet
    loading.slot->result = Res<LoadedLevel>(level_record(4, {1, 2, 3}));
    EXPECT_TRUE(poll_level_loader(loading));
    ASSERT_TRUE(std::holds_alternative<LoadedLevel>(loading.outcome));
    EXPECT_EQ(std::get<LoadedLevel>(loading.outcome).level, 4u);
    EXPECT_EQ(loading.slot, nullptr);
}

TEST(LevelSwitch, TheLoaderThreadIsNamedAfterItsLevel) {
    EXPECT_EQ(loader_thread_name(7), "level 07 load");
    EXPECT_EQ(loader_thread_name(14), "level 14 load");
}

TEST(LevelSwitch, ALoaderThreadTheSystemRefusesNamesTheReason) {
    const std::system_error refused(std::make_error_code(std::errc::resource_unavailable_try_again));
    EXPECT_EQ(loader_thread_error(refused).chain(),
              (std::vector<std::string>{"cannot start the level loader thread: " +
                                        std::make_error_code(std::errc::resource_unavailable_try_again).message()}));
}

// A load of another level replaces the pending one without waiting for its
// thread; the old thread's outcome never reaches the change.
TEST(LevelSwitch, AReplacedLoadIsLetGoNotWaitedFor) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "switch_replaced";
    SyntheticLevelSpec third;
    third.background = {3, 3, 3};
    write_first_game_folder(root, {{1, {}}, {3, third}});
    struct Reset {
        ~Reset() { travel_load_started.store(0); }
    } reset;
    LevelChange change;
    // A stand-in for a slow load of level 5: its thread waits for the test.
    SwitchRelease release;
    std::shared_future<void> released = release.future();
    auto old_slot = std::make_shared<LevelLoadSlot>();
    change.outcome = LevelChange::Loading{};
    change.level = 5;
    change.slot = old_slot;
    change.thread = std::thread([old_slot, released] {
        released.wait();
        const std::lock_guard lock(old_slot->mutex);
        old_slot->result = Res<LoadedLevel>(level_record(5, {5, 5, 5}));
    });

    SwitchStdout capture;
    request_level_load(change, root, 3, LevelEntry{});  // would hang here if it joined the old thread
    EXPECT_EQ(change.level, 3u);
    EXPECT_NE(change.slot, old_slot);
    ASSERT_TRUE(wait_until([&] { return poll_level_loader(change); })) << "the load of level 03 never ended";
    release.release();
    const std::string out = capture.take();
    // The loader thread's own lines (the cache's) may come before the
    // switch's: the switch speaks of one load only, level 03's.
    const size_t first = out.find("level switch: ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.compare(first, 49, "level switch: loading level 03 in the background\n"), 0) << out;
    EXPECT_EQ(out.rfind("level switch: loading"), first) << out;
    ASSERT_TRUE(std::holds_alternative<LoadedLevel>(change.outcome));
    EXPECT_EQ(std::get<LoadedLevel>(change.outcome).data.background, (std::array<uint8_t, 3>{3, 3, 3}));
    // The let-go thread still ends and fills only its own slot.
    EXPECT_TRUE(wait_until([&] {
        const std::lock_guard lock(old_slot->mutex);
        return old_slot->result.has_value();
    })) << "the let-go thread never filled its slot";
}

// The program ends while a replaced load still runs: the change's end waits
// for that thread (and the current one) instead of leaving it behind, and a
// poll in between joins a replaced load once it has ended.
TEST(LevelSwitch, AnExitDuringALoadWaitsForTheReplacedThread) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "switch_exit";
    write_first_game_folder(root, {{1, {}}, {3, {}}});
    struct Reset {
        ~Reset() { travel_load_started.store(0); }
    } reset;
    // Stand-ins for two slow loads: each waits for the test, then takes a
    // little longer before its thread returns.
    struct SlowLoad {
        SwitchRelease release;
        std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<LevelLoadSlot> slot = std::make_shared<LevelLoadSlot>();
        std::thread start(uint32_t level) {
            return std::thread([slot = slot, ended = ended, released = release.future(), level] {
                released.wait();
                {
                    const std::lock_guard lock(slot->mutex);
                    slot->result = Res<LoadedLevel>(level_record(level, {1, 2, 3}));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ended->store(true);
            });
        }
    };
    SlowLoad first, second;
    SwitchStdout capture;
    {
        LevelChange change;
        // Declared after the change, so a failed step releases both loads
        // before the change's end waits for them.
        struct ReleaseBoth {
            SlowLoad& a;
            SlowLoad& b;
            ~ReleaseBoth() {
                a.release.release();
                b.release.release();
            }
        } release_both{first, second};
        change.outcome = LevelChange::Loading{};
        change.level = 5;
        change.slot = first.slot;
        change.thread = first.start(5);
        request_level_load(change, root, 3, LevelEntry{});  // replaces the load of level 5
        ASSERT_EQ(change.replaced.size(), 1u);
        ASSERT_TRUE(wait_until([&] { return poll_level_loader(change); })) << "the load of level 03 never ended";
        EXPECT_EQ(change.replaced.size(), 1u) << "still running: not joined";
        // Level 7's load replaces nothing running (level 3's is done), then
        // level 6's replaces it.
        change.outcome = LevelChange::Loading{};
        change.level = 7;
        change.slot = second.slot;
        change.thread = second.start(7);
        request_level_load(change, root, 6, LevelEntry{});
        ASSERT_EQ(change.replaced.size(), 2u);
        first.release.release();
        ASSERT_TRUE(wait_until([&] { return first.ended->load(); })) << "the released load of level 05 never ended";
        (void)poll_level_loader(change);
        EXPECT_EQ(change.replaced.size(), 1u) << "the ended one joined";
        second.release.release();
        // The program ends here, with level 7's thread still at work.
    }
    (void)capture.take();
    EXPECT_TRUE(second.ended->load()) << "the end of the change waited for the replaced thread";
    EXPECT_EQ(second.slot.use_count(), 1) << "and the thread has let go of its slot";
}

// A finished load of one level is dropped when another level is asked for;
// the same level again is ignored while its outcome waits.
TEST(LevelSwitch, AnotherLevelDiscardsAReadyOutcome) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "switch_discard";
    SyntheticLevelSpec third;
    third.background = {3, 4, 5};
    write_first_game_folder(root, {{1, {}}, {3, third}});
    struct Reset {
        ~Reset() { travel_load_started.store(0); }
    } reset;
    LevelChange change;
    change.outcome = level_record(5, {5, 5, 5});
    change.level = 5;
    change.ready = true;
    SwitchStdout capture;
    request_level_load(change, root, 5, LevelEntry{});  // already done: ignored
    EXPECT_TRUE(change.ready);
    ASSERT_TRUE(std::holds_alternative<LoadedLevel>(change.outcome));
    request_level_load(change, root, 3, LevelEntry{});
    EXPECT_FALSE(change.ready);
    EXPECT_TRUE(change.loading());
    ASSERT_TRUE(wait_until([&] { return poll_level_loader(change); })) << "the load of level 03 never ended";
    const std::string out = capture.take();
    EXPECT_TRUE(out.starts_with("level switch: loading level 03 in the background\n")) << out;
    EXPECT_EQ(out.rfind("level switch: loading"), 0u) << "the level done before is not loaded again: " << out;
    ASSERT_TRUE(std::holds_alternative<LoadedLevel>(change.outcome));
    EXPECT_EQ(std::get<LoadedLevel>(change.outcome).level, 3u);
}

}  // namespace
}  // namespace qz::engine
