#include "qz-engine/src/gameplay/services/tick_audio.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

constexpr uint32_t kLargestFinite = 0x7f7fffffu;
constexpr uint32_t kLargestNegativeFinite = 0xff7fffffu;

// Logs each step with what it got; the audio state's music track marks
// that each step had the state itself.
struct RecordingAudioSteps final : AudioTickSteps {
    std::vector<std::string> log;
    AudioListenerRecord listener;
    const game::MobyArray* table = nullptr;
    std::vector<std::vector<game::SceneEvent>> scene_events;  // what each step was handed
    void audio_frame_update(AudioState& audio, const AudioListenerRecord& l, uint64_t tick, uint32_t seed,
                            const game::MobyArray& t, const std::vector<game::SceneEvent>& events) override {
        log.push_back(fmt::format("frame_update tick {} seed {} track {}", tick, seed, audio.music.a.track));
        listener = l;
        table = &t;
        scene_events.push_back(events);
        audio.music.a.track += 1;
    }
    void mix_audio_frame(AudioState& audio, uint32_t samples) override {
        log.push_back(fmt::format("mix {} track {}", samples, audio.music.a.track));
        audio.music.a.track += 1;
    }
    void audio_submit_frame(AudioState& audio) override {
        log.push_back(fmt::format("submit track {}", audio.music.a.track));
    }
};

game::CameraOutput audio_camera_view() {
    game::CameraOutput v;
    v.eye = {Ps2Float::from_host(1), Ps2Float::from_bits(0x7fc00000u), Ps2Float::from_host(3)};
    for (size_t r = 0; r < 3; ++r)
        v.rows[r] = {Ps2Float::from_host(10.0f * r + 1), Ps2Float::from_host(10.0f * r + 2),
                     Ps2Float::from_host(10.0f * r + 3), Ps2Float::from_host(99)};
    v.rows[2].z = Ps2Float::from_bits(0xff800000u);  // minus infinity
    return v;
}

// The audio step of each tick is handed the scene events queued since the
// last one, oldest first; the queue is left empty.
TEST(TickAudioHook, TheAudioStepTakesTheQueuedSceneEvents) {
    game::drain_scene_events();  // what earlier tests of the process left
    AudioState audio;
    game::BorrowCell<AudioState> cell(audio);
    RecordingAudioSteps steps;
    EngineTickAudioHook hook(cell, steps);
    game::MobyArray table;
    game::HeroRecord hero;
    const game::SceneEvent start{0, 7, nullptr};
    const game::SceneEvent speech{1, 3, std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2})};
    game::push_scene_event(start);
    game::push_scene_event(speech);
    hook.tick_audio(table, hero, audio_camera_view(), 1, 1);
    hook.tick_audio(table, hero, audio_camera_view(), 1, 2);
    game::push_scene_event(game::SceneEvent{3, 0, nullptr});
    hook.tick_audio(table, hero, audio_camera_view(), 1, 3);
    ASSERT_EQ(steps.scene_events.size(), 3u);
    EXPECT_EQ(steps.scene_events[0], (std::vector<game::SceneEvent>{start, speech}));
    EXPECT_TRUE(steps.scene_events[1].empty());
    EXPECT_EQ(steps.scene_events[2], (std::vector<game::SceneEvent>{game::SceneEvent{3, 0, nullptr}}));
    EXPECT_TRUE(game::drain_scene_events().empty());
}

TEST(TickAudioHook, RunsTheThreeStepsInOrderOverTheAudioState) {
    AudioState audio;
    audio.music.a.track = 5;
    audio.underwater = 3;
    game::BorrowCell<AudioState> cell(audio);
    RecordingAudioSteps steps;
    EngineTickAudioHook hook(cell, steps);
    game::MobyArray table;
    game::HeroRecord hero;
    hero.position = {Ps2Float::from_host(-4), Ps2Float::from_bits(0x7f800000u), Ps2Float::from_host(6), {}};
    hero.water_level = Ps2Float::from_host(2.5f);
    hook.tick_audio(table, hero, audio_camera_view(), 777, 41);
    EXPECT_EQ(steps.log, (std::vector<std::string>{"frame_update tick 41 seed 777 track 5", "mix 800 track 6",
                                                   "submit track 7"}));
    EXPECT_EQ(steps.table, &table);

    struct Field {
        const char* name;
        Ps2Float got;
        uint32_t want;
    };
    const AudioListenerRecord& l = steps.listener;
    const Field fields[] = {
        {"hero x", l.hero_position[0], Ps2Float::from_host(-4).bits},
        {"hero y (infinite)", l.hero_position[1], kLargestFinite},
        {"hero z", l.hero_position[2], Ps2Float::from_host(6).bits},
        {"camera x", l.camera_position[0], Ps2Float::from_host(1).bits},
        {"camera y (NaN)", l.camera_position[1], kLargestFinite},
        {"camera z", l.camera_position[2], Ps2Float::from_host(3).bits},
        {"row 0 x", l.camera_rows[0], Ps2Float::from_host(1).bits},
        {"row 1 y", l.camera_rows[4], Ps2Float::from_host(12).bits},
        {"row 2 x", l.camera_rows[6], Ps2Float::from_host(21).bits},
        {"row 2 z (minus infinity)", l.camera_rows[8], kLargestNegativeFinite},
        {"hero water level", l.hero_water_level, Ps2Float::from_host(2.5f).bits},
    };
    for (const Field& f : fields) EXPECT_EQ(f.got.bits, f.want) << f.name;
    EXPECT_EQ(l.listener_byte, 3);
    // The cell is free again after the call.
    EXPECT_EQ(cell.borrow_mut()->music.a.track, 7);
}

// A step that reaches for the audio cell itself.
struct BorrowingSteps final : AudioTickSteps {
    game::BorrowCell<AudioState>* cell = nullptr;
    void audio_frame_update(AudioState&, const AudioListenerRecord&, uint64_t, uint32_t, const game::MobyArray&,
                            const std::vector<game::SceneEvent>&) override {}
    void mix_audio_frame(AudioState&, uint32_t) override { (void)cell->borrow(); }
    void audio_submit_frame(AudioState&) override {}
};

TEST(TickAudioHookDeath, TheAudioCellIsHeldForTheWholeCall) {
    AudioState audio;
    game::BorrowCell<AudioState> cell(audio);
    BorrowingSteps steps;
    steps.cell = &cell;
    EngineTickAudioHook hook(cell, steps);
    game::MobyArray table;
    game::HeroRecord hero;
    EXPECT_DEATH(hook.tick_audio(table, hero, game::CameraOutput{}, 0, 0), "already mutably borrowed: BorrowError");
}

}  // namespace
}  // namespace qz::engine::gameplay
