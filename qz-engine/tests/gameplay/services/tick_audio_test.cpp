/*
 * Checks one tick of the audio hook: it builds a listener record from hero and camera, takes the
 * queued scene events, and runs the frame update, the mix and the submit in that order on one
 * AudioState. The steps are recording fakes that note what they were handed and which track they
 * found, which makes the order and the shared state visible. The audio cell stays mutably borrowed
 * from the first step to the last and is free again afterwards. Scene events come from a queue
 * shared by the whole process, so a test that counts them has to empty it first.
 */
#include "qz-engine/src/gameplay/services/tick_audio.hpp"
#include "qz-engine/tests/support/audio_tick_steps_fakes.hpp"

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

// As bits, this is one below positive infinity (0x7f800000); the next constant is the same value
// with the sign bit set. Infinities and NaNs are expected to turn into one of these two before
// they reach the listener.
constexpr uint32_t kLargestFinite = 0x7f7fffffu;
constexpr uint32_t kLargestNegativeFinite = 0xff7fffffu;

// Each step in words: its name, what it was handed and channel A's track as
// it found it.
std::vector<std::string> step_lines(const RecordingAudioTickSteps& steps) {
    std::vector<std::string> out;
    for (const RecordingAudioTickSteps::Step& s : steps.steps) {
        switch (s.kind) {
            case RecordingAudioTickSteps::Kind::kFrameUpdate:
                out.push_back(fmt::format("frame_update tick {} seed {} track {}", s.tick, s.seed, s.track));
                break;
            case RecordingAudioTickSteps::Kind::kMix:
                out.push_back(fmt::format("mix {} track {}", s.samples, s.track));
                break;
            case RecordingAudioTickSteps::Kind::kSubmit:
                out.push_back(fmt::format("submit track {}", s.track));
                break;
        }
    }
    return out;
}

// Each usable matrix entry holds a value that tells its place, 10 times the row plus the column
// counted from 1, so row 1 y is 12. The fourth value of each row is 99 and has no place among the
// nine listener values. The NaN in the eye and the infinity in row 2 exercise the clamping.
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
    RecordingAudioTickSteps steps;
    EngineTickAudioHook hook(cell, steps);
    game::MobyArray table;
    game::HeroRecord hero;
    const game::SceneEvent start{0, 7, nullptr};
    const game::SceneEvent speech{1, 3, std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2})};
    game::push_scene_event(start);
    game::push_scene_event(speech);
    // The first call receives both events and empties the queue, so the second call receives none.
    // The event pushed between the second and third calls reaches only the third: nothing is
    // delivered twice or carried over.
    hook.tick_audio(table, hero, audio_camera_view(), 1, 1);
    hook.tick_audio(table, hero, audio_camera_view(), 1, 2);
    game::push_scene_event(game::SceneEvent{3, 0, nullptr});
    hook.tick_audio(table, hero, audio_camera_view(), 1, 3);
    const std::vector<RecordingAudioTickSteps::Step> updates = steps.frame_updates();
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].scene_events, (std::vector<game::SceneEvent>{start, speech}));
    EXPECT_TRUE(updates[1].scene_events.empty());
    EXPECT_EQ(updates[2].scene_events, (std::vector<game::SceneEvent>{game::SceneEvent{3, 0, nullptr}}));
    EXPECT_TRUE(game::drain_scene_events().empty());
}

TEST(TickAudioHook, RunsTheThreeStepsInOrderOverTheAudioState) {
    AudioState audio;
    audio.music.a.track = 5;
    audio.underwater = 3;
    game::BorrowCell<AudioState> cell(audio);
    RecordingAudioTickSteps steps;
    // With this set, the fake frame update and the fake mix each raise channel A's track by one.
    // Starting from 5, the update finds 5, the mix 6 and the submit 7, which holds only if the
    // steps run in this order on the same state and not on copies.
    steps.marks_track = true;
    EngineTickAudioHook hook(cell, steps);
    game::MobyArray table;
    game::HeroRecord hero;
    hero.position = {Ps2Float::from_host(-4), Ps2Float::from_bits(0x7f800000u), Ps2Float::from_host(6), {}};
    hero.water_level = Ps2Float::from_host(2.5f);
    // The fourth argument is the seed and the fifth the tick, as the first recorded line shows.
    // The mix is asked for 800 samples.
    hook.tick_audio(table, hero, audio_camera_view(), 777, 41);
    EXPECT_EQ(step_lines(steps), (std::vector<std::string>{"frame_update tick 41 seed 777 track 5",
                                                           "mix 800 track 6", "submit track 7"}));
    ASSERT_EQ(steps.frame_updates().size(), 1u);
    // Comparing addresses shows that the frame update works on the caller's moby table itself, so
    // changes made there would reach the game.
    EXPECT_EQ(steps.frame_updates()[0].table, &table);

    struct Field {
        const char* name;
        Ps2Float got;
        uint32_t want;
    };
    const AudioListenerRecord l = steps.frame_updates()[0].listener;
    // The camera rows are flattened to nine values in row order, so row r, column c lands at index
    // 3r + c: row 1 y is index 4 and row 2 x is index 6. Expected values are bit patterns, which
    // makes the clamped entries exact.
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
    // The listener's byte is taken from the underwater value in the audio state, set to 3 above,
    // and not from the hero record.
    EXPECT_EQ(l.listener_byte, 3);
    // The cell is free again after the call.
    EXPECT_EQ(cell.borrow_mut()->music.a.track, 7);
}

TEST(TickAudioHookDeath, TheAudioCellIsHeldForTheWholeCall) {
    AudioState audio;
    game::BorrowCell<AudioState> cell(audio);
    RecordingAudioTickSteps steps;
    steps.on_mix = [&cell](AudioState&) { (void)cell.borrow(); };  // the mix reaches for the cell itself
    EngineTickAudioHook hook(cell, steps);
    game::MobyArray table;
    game::HeroRecord hero;
    // Even a shared borrow fails while the hook holds its mutable one. A step therefore has to use
    // the AudioState it is handed and must not go back to the cell, or the program stops.
    EXPECT_DEATH(hook.tick_audio(table, hero, game::CameraOutput{}, 0, 0), "already mutably borrowed: BorrowError");
}

}  // namespace
}  // namespace qz::engine::gameplay
