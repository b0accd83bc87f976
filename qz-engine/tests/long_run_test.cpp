// A long headless run of the whole frame on the demo level: the program's
// plug-ins as main assembles them (four threads allowed), one fixed step a
// frame and the hero walking forth and back under a pad script for 10,000
// ticks. The process's resident memory, the heap in use and the number of
// threads are read once the level runs and again at the end: none of them
// may grow with the ticks played (a per-tick allocation that is never freed,
// a task that starts a thread and leaves it, a list that only ever grows).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "platform/src/default_plugins.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/app/start.hpp"
#include "qz-engine/src/app/start_up_load.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// What the process holds now: resident memory and threads from
// /proc/self/status, and the bytes the heap has handed out and not had back.
struct Footprint {
    uint64_t resident_kib = 0;
    uint64_t threads = 0;
    uint64_t heap_bytes = 0;
};

Footprint footprint() {
    Footprint f;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") status >> f.resident_kib;
        else if (key == "Threads:") status >> f.threads;
        status.ignore(1 << 16, '\n');
    }
    f.heap_bytes = mallinfo2().uordblks;
    return f;
}

// Forth for a second and back for a second, with a jump on the way out, for
// `ticks` ticks. The stick is read against the follow camera, which turns
// after the hero: a square walked under it does not close (each side turns
// the camera, so every round starts turned and the walk spirals off the
// floor within some 3,600 ticks), while back retraces forth along the
// camera's line, so he stays near his start.
std::string forth_and_back(uint64_t ticks) {
    std::string s;
    for (uint64_t t = 0; t + 120 <= ticks; t += 120)
        s += fmt::format("{}{}-{}:stick 0 -127, {}-{}:stick 0 127, {}-{}:press x", s.empty() ? "" : ", ", t, t + 59,
                         t + 60, t + 119, t + 20, t + 23);
    return s;
}

TEST(LongRun, TenThousandTicksOnTheDemoLevelKeepMemoryAndThreadsFlat) {
    constexpr uint64_t kWarmUp = 600, kTicks = 10'000;
    constexpr uint32_t kThreads = 4;
    const fs::path data = fresh_dir("long-run") / "demo";
    write_demo_folder(data);
    ScopedEnv env({{"QZ_DATA_DIR", data.string()},
                   {"QZ_LEVEL", "1"},
                   {"QZ_SETTINGS_FILE", "0"},
                   {"QZ_THREADS", std::to_string(kThreads)},
                   {"QZ_PLAY_TRACE", std::nullopt},
                   {"QZ_HERO_AT", std::nullopt},
                   {"QZ_PLAY_SCRIPT", forth_and_back(kWarmUp + kTicks + 240)}});
    App app;
    ManualClock clock;
    {
        QuietOutput quiet;
        auto load = load_start_up(DataFolder::at(data));
        ASSERT_TRUE(load.ok()) << load.error().debug();
        DefaultPluginsConfig config;
        config.headless = true;
        config.threads = kThreads;
        config.asset_folder = QZ_BUILD_ASSET_DIR;
        app.add_plugin<DefaultPlugins>(config);
        auto added = add_program_plugins(app, *load, false, [] { return Res<void>{}; });
        ASSERT_TRUE(added.ok()) << added.error().debug();
        app.set_clock(clock.clock());
    }
    auto frame = [&] {
        clock.advance(std::chrono::microseconds(16'667));
        app.update();
    };
    {
        QuietOutput quiet;
        for (uint64_t i = 0; i < kWarmUp; ++i) frame();
    }
    const gameplay::Play* play = app.world().resource<gameplay::Play>();
    ASSERT_NE(play, nullptr) << "the level did not start";
    const Footprint start = footprint();
    const uint64_t first_tick = play->tick();
    auto where = [&] {
        const auto& p = play->game.tick.hero.position;
        return std::array<float, 2>{p.x.to_host(), p.y.to_host()};
    };
    // How far the hero gets from where he stood, over the whole run and over
    // its last script round.
    const std::array<float, 2> origin = where();
    std::array<float, 2> last_origin{};
    float farthest = 0, last_farthest = 0;
    {
        QuietOutput quiet;
        for (uint64_t i = 0; i < kTicks; ++i) {
            frame();
            const std::array<float, 2> p = where();
            farthest = std::max(farthest, std::hypot(p[0] - origin[0], p[1] - origin[1]));
            if (i + 240 == kTicks) last_origin = p;
            if (i + 240 > kTicks)
                last_farthest = std::max(last_farthest, std::hypot(p[0] - last_origin[0], p[1] - last_origin[1]));
        }
    }
    const Footprint end = footprint();

    ASSERT_EQ(play->tick() - first_tick, kTicks) << "one tick a frame";
    EXPECT_GT(farthest, 2.0f) << "the hero walks";
    EXPECT_GT(last_farthest, 2.0f) << "and is still walking at the end";
    EXPECT_EQ(end.threads, start.threads) << "threads at the start and the end";
    // Steady play allocates and frees; what it holds may wander a little (a
    // list reaching its largest size late), not grow by a few bytes a tick.
    EXPECT_LE(end.heap_bytes, start.heap_bytes + 64 * 1024)
        << "heap in use: " << start.heap_bytes << " bytes at the start, " << end.heap_bytes << " at the end";
    EXPECT_LE(end.resident_kib, start.resident_kib + 2 * 1024)
        << "resident: " << start.resident_kib << " KiB at the start, " << end.resident_kib << " KiB at the end";
}

}  // namespace
}  // namespace qz::engine
