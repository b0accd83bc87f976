// The engine's tick services as the gameplay plug-in installs them: a
// headless app starts a level and each fixed step runs the game logic's own
// tick through them.
#include "qz-engine/src/gameplay/tick_steps.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/services/class_routine_maps.hpp"
#include "qz-engine/src/start_level.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/placed_mobys.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
using namespace std::chrono_literals;
using test_support::ScopedEnv;

formats::MobyInstanceRecord placed(int32_t class_id) {
    formats::MobyInstanceRecord r;
    r.bytes[0] = 120;
    for (size_t k = 0; k < 4; ++k) r.bytes[24 + k] = uint8_t(uint32_t(class_id) >> (8 * k));
    for (size_t k = 0; k < 4; ++k) r.bytes[88 + k] = 0xff;  // no private variables
    return r;
}

// A level of a hero between two other mobys, all passing the spawn test.
LevelData hero_level() {
    LevelData level;
    level.level = 1;
    level.collision.emplace();
    level.mobys.class_count = 2;
    level.moby_class_ids = {0, 5};
    for (const int32_t cls : {5, 0, 5}) {
        level.moby_instances.push_back(placed(cls));
        level.spawn_records.push_back(SpawnedInstance{0, 1.0f});
    }
    level.gameplay = game::test::gameplay_of(level.moby_instances, 2);
    return level;
}

// Logs the audio side's steps of each tick.
struct RecordingAudio final : AudioTickSteps {
    std::vector<std::string>* log;
    explicit RecordingAudio(std::vector<std::string>& l) : log(&l) {}
    void audio_frame_update(AudioState&, const AudioListenerRecord&, uint64_t tick, uint32_t,
                            const game::MobyArray& table) override {
        log->push_back(fmt::format("audio tick {} mobys {}", tick, table.size()));
    }
    void mix_audio_frame(AudioState&, uint32_t samples) override { log->push_back(fmt::format("mix {}", samples)); }
    void audio_submit_frame(AudioState&) override { log->push_back("submit"); }
};

struct Rig {
    ScopedEnv env{{"QZ_PLAY", std::nullopt},     {"QZ_PLAY_SCRIPT", std::nullopt}, {"QZ_PLAY_FLY", std::nullopt},
                  {"QZ_HUD_HELP", std::nullopt}, {"QZ_DEBUG_HIT", std::nullopt},   {"QZ_PLAY_TRACE", std::nullopt},
                  {"QZ_UNPORTED", std::nullopt}};
    ManualClock clock;
    App app;
    std::vector<std::string> audio_log;

    // The plug-in's own services, or the same with a recording audio side.
    Rig(bool with_audio, bool recording_audio) {
        app.set_clock(clock.clock());
        // The class-routine maps are built once per process, with their
        // notice of a missing overlay on the first build only: built here.
        testing::internal::CaptureStderr();
        level_class_routine_maps(start_level_from_env());
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStdout();
        GameplayPlugin plugin;
        plugin.build(app);
        testing::internal::GetCapturedStdout();
        World& w = app.world();
        EXPECT_TRUE(w.has_resource<TickServicesSlot>()) << "the plug-in fills the slot";
        // The start's own steps read the data folder; the level here has none.
        w.insert_resource(LevelStartStepsSlot{std::make_shared<LevelStartStepsStandIn>()});
        if (recording_audio) {
            TickServiceParts parts;
            parts.audio = std::make_shared<RecordingAudio>(audio_log);
            w.insert_resource(engine_tick_services(std::move(parts)));
        }
        w.insert_resource(hero_level());
        w.insert_resource(LevelGeneration{0});
        w.insert_resource(MobyOcclusion{});
        w.insert_resource(ParticleSim{});
        if (with_audio) w.insert_resource(AudioState{});
    }

    std::string frame() {
        clock.advance(16'667us);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.update();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        World& w = app.world();
        if (!w.has_resource<Play>()) return fmt::format("no play | {}{}", out, err);
        const Play& play = w.res<Play>();
        game::Digest d;
        game::digest_fields(d, play.game);
        return fmt::format("counter {} budget {} run frame {} digest {:016x} | {}{}", play.tick(),
                           w.res<TickBudget>().count, play.game.game.run_frame, d.finish(), out, err);
    }
};

TEST(TickServices, TheFilledSlotRunsTheGameTickEveryFrame) {
    auto run = [] {
        Rig rig(true, false);
        std::vector<std::string> digest;
        for (int i = 0; i < 12; ++i) digest.push_back(rig.frame());
        return digest;
    };
    const std::vector<std::string> first = run();
    EXPECT_EQ(first, run()) << "two runs agree frame by frame";
    // The first frame starts the level; from the next frame on one tick a frame.
    EXPECT_EQ(first[0].substr(0, 10), "counter 0 ");
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_EQ(first[i].substr(0, first[i].find(" budget")), fmt::format("counter {}", i)) << first[i];
    // The moby run of each tick set the game state's run frame to its tick + 1.
    EXPECT_NE(first.back().find(" run frame 11 "), std::string::npos) << first.back();
}

TEST(TickServices, TheAudioHookComesOnlyWithAnAudioState) {
    Rig with(true, true);
    for (int i = 0; i < 4; ++i) with.frame();
    const uint64_t ticks = with.app.world().res<Play>().tick();
    ASSERT_GE(ticks, 2u);
    std::vector<std::string> want;
    for (uint64_t t = 0; t < ticks; ++t) {
        want.push_back(fmt::format("audio tick {} mobys {}", t, with.app.world().res<Play>().game.tick.mobys.size()));
        want.push_back("mix 800");
        want.push_back("submit");
    }
    EXPECT_EQ(with.audio_log, want) << "each tick's counter before it rises";

    Rig without(false, true);
    for (int i = 0; i < 4; ++i) without.frame();
    EXPECT_GE(without.app.world().res<Play>().tick(), 2u);
    EXPECT_EQ(without.audio_log, std::vector<std::string>{});
}

}  // namespace
}  // namespace qz::engine::gameplay
