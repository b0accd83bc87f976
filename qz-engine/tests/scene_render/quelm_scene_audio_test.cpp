// A cut-scene heard in the program while the game tick is held: the PDA asks
// for the demo's scene with a speech line, and the talker's meeting fades to
// black over 16 frames while the scene plays. The line starts on its scene
// step inside the fade, where only the cut-scene path mixes; the recording
// is silent before it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr size_t kSceneAudioStepFrames = 800;

// The loudest sample of every step of 800 stereo frames of a 16-bit WAV file.
std::vector<int> quelm_scene_audio_step_peaks(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tag = "data";
    const auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
    EXPECT_NE(at, b.end()) << wav;
    if (at == b.end() || b.end() - at < 8) return {};
    const size_t start = size_t(at - b.begin()) + 8;
    std::vector<int> peaks;
    for (size_t step = start; step + 4 * kSceneAudioStepFrames <= b.size(); step += 4 * kSceneAudioStepFrames) {
        int peak = 0;
        for (size_t k = step; k < step + 4 * kSceneAudioStepFrames; k += 2) {
            const auto v = int16_t(uint16_t(b[k]) | uint16_t(b[k + 1]) << 8);
            peak = std::max(peak, std::abs(int(v)));
        }
        peaks.push_back(peak);
    }
    return peaks;
}

unsigned quelm_scene_audio_app_frame(const std::string& out, const std::string& what) {
    const size_t at = out.find(what);
    EXPECT_NE(at, std::string::npos) << what << "\n" << out;
    if (at == std::string::npos) return 0;
    const size_t line = out.rfind('\n', at) + 1;
    unsigned frame = 0;
    EXPECT_EQ(std::sscanf(out.c_str() + line, "scene: app frame %u:", &frame), 1) << out.substr(line, 120);
    return frame;
}

TEST(QuelmSceneAudio, TheScenesSpeechStartsWhileAFadeToBlackHoldsTheTick) {
    const fs::path dir = fresh_dir("quelm-scene-audio-speech");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.sound = true, .pda_model = true, .vazera_talker = true, .switch_scene = true,
                             .queued_scene = true, .queued_scene_speech = true});
    std::map<std::string, std::string> env = sky_trace_env(100, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_GIVE_ITEMS"] = std::to_string(D::kPdaItem);
    env["QZ_PLAY_SCRIPT"] = "5:press circle";
    // In the talker's box from the start: its meeting comes after its countdown.
    env["QZ_HERO_AT"] =
        fmt::format("{},{},{}", D::kVazeraTalkerBox[0], D::kVazeraTalkerBox[1], D::kVazeraTalkerBox[2] - 1.0f);
    env["QZ_AUDIO_WAV"] = (dir / "out.wav").string();
    env["QZ_AUDIO_WAV_SECONDS"] = "1";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    const unsigned start = quelm_scene_audio_app_frame(
        out, fmt::format("DialogStreamStart({}) after gameplay tick ", D::kQueuedScene));
    const unsigned hold = quelm_scene_audio_app_frame(out, "FadeToBlack(16) after gameplay tick ");
    ASSERT_LT(start, hold) << "the scene plays before the fade: " << out;
    ASSERT_NE(out.find("scene: FadeToBlack(16) done: the tick resumes\n"), std::string::npos) << out;
    EXPECT_EQ(run.err.find("no speech for scene"), std::string::npos) << run.err;

    const std::vector<int> peaks = quelm_scene_audio_step_peaks(dir / "out.wav");
    ASSERT_GE(peaks.size(), 50u);
    const auto first = std::find_if(peaks.begin(), peaks.end(), [](int p) { return p != 0; });
    ASSERT_NE(first, peaks.end()) << "the line is heard";
    // Step k of the recording is fixed step k + 1, the app frame the lines count.
    const size_t heard = size_t(first - peaks.begin()) + 1;
    EXPECT_GT(heard, size_t{hold}) << "not before the fade";
    EXPECT_LT(heard, size_t{hold} + 16) << "while the fade holds the tick";
    // It goes on, a line of its length, over the rest of the fade.
    const size_t line_steps = D::kQueuedSpeechBlocks * 28 * 48000 / 22050 / kSceneAudioStepFrames;
    for (size_t k = heard - 1; k < std::min(peaks.size(), heard - 1 + line_steps - 2); ++k)
        EXPECT_NE(peaks[k], 0) << "step " << k;
}

}  // namespace
}  // namespace qz::engine
