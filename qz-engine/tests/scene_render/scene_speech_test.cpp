#include "qz-engine/src/scene_render/scene_speech.hpp"

#include <gtest/gtest.h>

#include "qz_build_paths.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using game::SceneAudioCommand;
using game::SceneEvent;
using test_support::put_file;

TEST(SceneSpeech, FileNamesBySlot) {
    struct Case {
        uint64_t speech, slot;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {7, 2, "speech/07_fr.bin"},   {12, 0, "speech/12_en.bin"}, {3, 1, "speech/03_l1.bin"},
        {0, 3, "speech/00_de.bin"},   {9, 4, "speech/09_es.bin"},  {5, 5, "speech/05_it.bin"},
        {100, 3, "speech/100_de.bin"}, {1, 6, std::nullopt},       {1, UINT64_MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(scene_speech_file(c.speech, c.slot), c.file) << c.speech << " " << c.slot;
}

// A data folder with scene 7's speech of level 3 in English and French, and
// a line of the same name in level 12's folder.
struct SpeechFolder {
    // A folder of the test's own: the tests run side by side.
    fs::path root = fs::path(QZ_TEST_TMP) /
                    (std::string("scene-speech-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<uint8_t> en{1, 2, 3}, fr{4, 5, 6, 7, 8}, other{9};
    std::vector<SceneEvent> pushed;

    SpeechFolder() {
        fs::remove_all(root);
        put_file(root / "levels/03/speech/07_en.bin", en);
        put_file(root / "levels/03/speech/07_fr.bin", fr);
        put_file(root / "levels/12/speech/07_fr.bin", other);
    }
    std::vector<std::string> run(uint32_t level, std::vector<SceneAudioCommand> commands) {
        return load_scene_speech({root, level, 7, 2}, commands, [this](SceneEvent e) { pushed.push_back(std::move(e)); });
    }
};

SceneAudioCommand speech(uint64_t number, uint64_t slot) { return {game::kSceneAudioSpeech, -3, 3, number, slot}; }

TEST(SceneSpeech, CommandsBecomeEventsInOrderWithTheLanguagesFile) {
    SpeechFolder f;
    EXPECT_TRUE(f.run(3, {{0, 0, 0, 0, 0}, speech(7, 2), {game::kSceneAudioEnd, 30, 0, 0, 0}}).empty());
    ASSERT_EQ(f.pushed.size(), 3u);
    EXPECT_EQ(f.pushed[0], (SceneEvent{0, 0, nullptr}));
    EXPECT_EQ(f.pushed[1].kind, 1);
    EXPECT_EQ(f.pushed[1].value, 5);  // the block's length
    ASSERT_TRUE(f.pushed[1].payload);
    EXPECT_EQ(*f.pushed[1].payload, f.fr);
    EXPECT_EQ(f.pushed[2], (SceneEvent{3, 30, nullptr}));

    // The other language's file; a stop command; the level's own folder.
    f.pushed.clear();
    EXPECT_TRUE(f.run(3, {speech(7, 0), {game::kSceneAudioStopSpeech, 5, 0, 0, 0}}).empty());
    ASSERT_EQ(f.pushed.size(), 2u);
    EXPECT_EQ(*f.pushed[0].payload, f.en);
    EXPECT_EQ(f.pushed[0].value, 3);
    EXPECT_EQ(f.pushed[1], (SceneEvent{2, 0, nullptr}));
    f.pushed.clear();
    f.run(12, {speech(7, 2)});
    ASSERT_EQ(f.pushed.size(), 1u);
    EXPECT_EQ(*f.pushed[0].payload, f.other);
}

TEST(SceneSpeech, ALineWithoutItsFileWarnsAndTheRestStillRuns) {
    SpeechFolder f;
    const std::vector<std::string> warnings =
        f.run(3, {speech(7, 6), speech(7, 3), speech(8, 2), {9, 0, 0, 0, 0}, {game::kSceneAudioEnd, -4, 0, 0, 0}});
    EXPECT_EQ(warnings, (std::vector<std::string>{"no speech for scene 7 language 6 (2)",
                                                  "no speech for scene 7 language 3 (2)",
                                                  "no speech for scene 7 language 2 (2)"}));
    // Slot 6, a language without its file, another line's missing file and an
    // unknown kind push nothing; the end still goes out.
    EXPECT_EQ(f.pushed, (std::vector<SceneEvent>{{3, -4, nullptr}}));
    // A folder in place of the file reads as missing too.
    fs::create_directories(f.root / "levels/03/speech/09_en.bin");
    f.pushed.clear();
    EXPECT_EQ(f.run(3, {speech(9, 0)}).size(), 1u);
    EXPECT_TRUE(f.pushed.empty());
}

}  // namespace
}  // namespace qz::engine
