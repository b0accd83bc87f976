// A synthetic level from its load to its ticks, headless: the level
// switch's LevelStartup builds the moby render state, level start prints
// its lines, then a stand-in game tick moves one moby each tick. Per tick a
// digest of the instance buffer beside its dirty flag; two runs alike, and a
// level where nothing moves writes nothing after its first tick.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <xxhash.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/default_plugins.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qz::engine::test_support;

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kLevelTicksGoldens[] = {
    {"LevelTicks.MovingMoby", 8, 0x7d433c12a14b447f,
     {0x7f34f77437df8e6a, 0x4cba4ce3e9d191f1}},
};

struct TickRow {
    uint64_t digest = 0;  // the instance buffer
    bool dirty = false;
    friend bool operator==(const TickRow&, const TickRow&) = default;
};
struct LevelRun {
    std::string start;  // what the first frame printed
    std::vector<TickRow> rows;
    std::vector<uint64_t> ticks;
};

// The program's plug-ins for a level without a window, the level loaded
// from `root`, the real start steps and a stand-in game tick that moves
// moby `mover` (when given) by half a unit along x each tick.
LevelRun run_level(const fs::path& root, std::optional<size_t> mover, int frames) {
    ScopedEnv env{{"QZ_PLAY", std::nullopt}, {"QZ_PLAY_SCRIPT", std::nullopt}, {"QZ_PLAY_FLY", std::nullopt},
                  {"QZ_HERO_AT", std::nullopt}, {"QZ_MOBY_LOD", std::nullopt}};
    auto loaded = load_level_now(root, 1);
    EXPECT_TRUE(loaded.ok()) << loaded.error().alternate();
    if (!loaded.ok()) return {};

    game::test::CallLog log;
    game::test::RecordingHeroAnim anim{log};
    game::test::RecordingGameServices services{log};
    game::test::RecordingTickSound sound{log};
    game::TickHooks hooks;
    platform::ManualClock clock;
    platform::App app;
    app.set_clock(clock.clock());
    platform::DefaultPluginsConfig config;
    config.headless = true;
    config.threads = 1;
    config.asset_folder = std::string(QZ_SOURCE_DIR) + "/assets";
    testing::internal::CaptureStdout();
    app.add_plugin<platform::DefaultPlugins>(config);
    app.add_plugin<LevelSwitchPlugin>();
    app.add_plugin<GameCameraPlugin>(LevelFog{});
    app.add_plugin<OcclusionPlugin>();
    app.add_plugin<MobyRenderPlugin>();
    app.add_plugin<GameplayPlugin>();
    testing::internal::GetCapturedStdout();
    platform::World& w = app.world();
    w.insert_resource(std::move(loaded).value());
    w.insert_resource(LevelStartStepsSlot{std::make_shared<GameplayStartSteps>(root)});
    w.insert_resource(tick_services_over(anim, hooks, services, sound));
    w.insert_resource(GameTickSlot{[mover](game::Play& p, std::optional<std::span<const uint8_t>>,
                                           const game::CollisionWorld&, game::HeroAnimServices&, game::TickHooks&,
                                           game::GameServices&, game::TickAudioHook*, game::TickSoundServices&) {
        if (mover && *mover < p.tick.mobys.size()) {
            game::MobyRecord& m = p.tick.mobys[*mover];
            m.position.x = formats::Ps2Float::from_host(m.position.x.to_host() + 0.5f);
        }
        p.tick.frame += 1;
        return game::TickOutcome{};
    }});

    LevelRun out;
    // Between the fixed steps and the LOD pass, which uploads a dirty buffer
    // and clears the flag.
    app.add_system(platform::schedule::Update, platform::make_system("record_instances", [&out](platform::World& world) {
                       const MobyOcclusion* state = world.resource<MobyOcclusion>();
                       const Play* play = world.resource<Play>();
                       if (!state || !play) return;
                       out.rows.push_back(
                           {XXH64(state->instance_bytes.data(), state->instance_bytes.size(), 0), state->dirty});
                       out.ticks.push_back(play->tick());
                   }));
    for (int f = 0; f < frames; ++f) {
        clock.advance(16'667us);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.update();
        const std::string printed = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (f == 0) out.start = printed;
    }
    return out;
}

struct LevelTicks : ::testing::Test {
    fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "level-ticks";
    void SetUp() override {
        SyntheticLevelSpec spec;
        spec.placed_mobys = placed_mobys_with_hero();
        spec.pvar_blocks = placed_moby_blocks();
        write_first_game_folder(root, {{1, spec}});
    }
};

TEST_F(LevelTicks, AMovingMobyRewritesTheInstanceBufferEachTickAndTwoRunsAgree) {
    constexpr int kFrames = 8;
    const LevelRun a = run_level(root, 2, kFrames), b = run_level(root, 2, kFrames);
    // The render state's report, then level start's lines, in the first frame.
    const size_t report = a.start.find("mobys: 6 instances in the gameplay file, ");
    ASSERT_NE(report, std::string::npos) << a.start;
    const size_t hero = a.start.find("gameplay: Brannik = instance 0 = moby 0 (class slot 0), ", report);
    ASSERT_NE(hero, std::string::npos) << a.start;
    EXPECT_NE(a.start.find("gameplay: moby load pass: ", hero), std::string::npos) << a.start;

    ASSERT_EQ(a.rows.size(), size_t{kFrames}) << "the render state and the play state from the first frame";
    EXPECT_EQ(a.rows, b.rows);
    std::vector<uint64_t> buffers;
    for (const auto& row : a.rows) buffers.push_back(row.digest);
    EXPECT_TRUE(game::test::matches_golden(kLevelTicksGoldens, "LevelTicks.MovingMoby", buffers));
    EXPECT_EQ(a.ticks, b.ticks);
    for (size_t i = 1; i < a.ticks.size(); ++i) EXPECT_EQ(a.ticks[i], a.ticks[i - 1] + 1) << "one tick a frame";
    for (size_t i = 1; i < a.rows.size(); ++i) {
        EXPECT_NE(a.rows[i].digest, a.rows[i - 1].digest) << "frame " << i;
        EXPECT_TRUE(a.rows[i].dirty) << "frame " << i;
    }

    // Nothing moving: after the first tick the buffer stays as it is.
    const LevelRun still = run_level(root, std::nullopt, kFrames);
    ASSERT_EQ(still.rows.size(), size_t{kFrames});
    EXPECT_EQ(still.rows[0].digest, a.rows[0].digest) << "the same level start";
    for (size_t i = 2; i < still.rows.size(); ++i) {
        EXPECT_EQ(still.rows[i].digest, still.rows[1].digest) << "frame " << i;
        EXPECT_FALSE(still.rows[i].dirty) << "frame " << i;
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
