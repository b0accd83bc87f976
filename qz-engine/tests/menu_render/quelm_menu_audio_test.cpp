// The pause menu over the demo level with its own sound, in the program: a
// scripted Start opens the menu and a second one closes it. While the menu
// holds the game tick (no tick is traced) the menus mix one step of sound
// in each of their runs, and when the tick resumes the game's mix goes on
// from the very next frame.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;

struct QuelmMenuAudio : DemoProgramTest {
    QuelmMenuAudio() : DemoProgramTest("menu-audio-") {}
};

TEST_F(QuelmMenuAudio, TheMenusMixWhileTheTickHoldsAndTheGameGoesOnFromTheNextFrame) {
    write_demo_folder(data, {.sound = true});
    const ProgramRun run = play(240, {{"QZ_LEVEL", "1"},
                                      {"QZ_PLAY_TRACE", "1"},
                                      {"QZ_AUDIO_TRACE", "1"},
                                      {"QZ_PLAY_SCRIPT", "100:press start, 160:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    {
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // The first line from `from` on that begins with `start` and holds `part`.
    const auto find = [&lines](const std::string& start, size_t from, const std::string& part = "") {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].starts_with(start) && lines[i].find(part) != std::string::npos) return i;
        return lines.size();
    };
    const size_t entered = find("menus: frame 100: enter mode 3, kind 0 (game tick frozen at ", 0);
    ASSERT_LT(entered, lines.size()) << run.out;
    const size_t mixing = find("audio trace: frame ", entered, ": the menus mix");
    ASSERT_LT(mixing, lines.size()) << run.out;
    unsigned long long first = 0;
    ASSERT_EQ(std::sscanf(lines[mixing].c_str(), "audio trace: frame %llu: the menus mix (the game tick held)", &first), 1)
        << lines[mixing];
    ASSERT_NE(lines[mixing].find("the menus mix (the game tick held)"), std::string::npos) << lines[mixing];
    const size_t closed = find("menus: frame ", mixing, ": menu closed");
    ASSERT_LT(closed, lines.size());
    EXPECT_NE(lines[closed].find(": menu closed, mode 0 (stub calls ["), std::string::npos) << lines[closed];
    EXPECT_LT(mixing, closed);
    const size_t over = find("audio trace: frame ", closed, ": the menus' mix over");
    ASSERT_LT(over, lines.size()) << run.out;
    unsigned long long again = 0, frames = 0;
    ASSERT_EQ(std::sscanf(lines[over].c_str(), "audio trace: frame %llu: the menus' mix over after %llu frames", &again,
                          &frames),
              2)
        << lines[over];
    EXPECT_EQ(again, first + frames) << "the game's next frame follows the menus' last one";
    EXPECT_GT(frames, 40u) << "a menus frame of sound in each of the menu's runs";
    EXPECT_LT(frames, 70u);
    // The tick is held from the opening to the close: no tick is traced
    // in between, and the menus print no other mix.
    for (size_t i = entered; i < closed; ++i) {
        EXPECT_FALSE(lines[i].starts_with("tick ")) << lines[i];
        if (i != mixing) {
            EXPECT_EQ(lines[i].find("the menus mix"), std::string::npos) << lines[i];
        }
    }
    EXPECT_LT(find("tick ", closed), lines.size()) << "the ticks go on after the close";
    EXPECT_EQ(find("audio trace: frame ", over + 1, "the menus mix"), lines.size()) << "the menus mix no more";
}

// The demo level with its ambience and music under the pause menu: the
// hum and the music sound before the menu opens, the menus' frames of
// sound are silent while it is open (the game's sound groups frozen, the
// music held, as the trace tells) and the game's sound comes back after
// the close. The dump's block k of 800 frames is the sound of frame k + 1.
TEST_F(QuelmMenuAudio, ThePauseMenuSilencesTheGamesVoicesAndTheCloseBringsThemBack) {
    write_demo_folder(data, {.sound = true, .ambience = true});
    const std::filesystem::path wav = dir / "pause.wav";
    const ProgramRun run = play(300, {{"QZ_LEVEL", "1"},
                                      {"QZ_AUDIO_TRACE", "1"},
                                      {"QZ_DETERMINISTIC", "1"},
                                      {"QZ_AUDIO_WAV", wav.string()},
                                      {"QZ_AUDIO_WAV_SECONDS", "4"},
                                      {"QZ_PLAY_SCRIPT", "100:press start, 160:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("audio: wrote 4.00 s to "), std::string::npos) << run.out << run.err;
    // The line that holds `part`.
    const auto line_of = [&run](const std::string& part) {
        const size_t at = run.out.find(part);
        if (at == std::string::npos) return std::string();
        const size_t start = run.out.rfind('\n', at);
        return run.out.substr(start == std::string::npos ? 0 : start + 1);
    };
    unsigned long long first = 0, again = 0, frames = 0;
    ASSERT_EQ(std::sscanf(line_of(": the menus mix (the game tick held)").c_str(), "audio trace: frame %llu", &first),
              1)
        << run.out;
    ASSERT_EQ(std::sscanf(line_of(": the menus' mix over after ").c_str(),
                          "audio trace: frame %llu: the menus' mix over after %llu frames", &again, &frames),
              2)
        << run.out;
    const size_t mixing = run.out.find(": the menus mix (the game tick held)");
    ASSERT_GT(frames, 40u);
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 44u + 4u * 48000u * 4u);
    // The loudest sample of frame k's block.
    const auto peak = [&bytes](uint64_t k) {
        int peak = 0;
        for (uint64_t f = (k - 1) * 800; f < k * 800; ++f)
            for (size_t c = 0; c < 2; ++c) {
                const size_t at = 44 + 4 * f + 2 * c;
                peak = std::max(peak, std::abs(int{static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8)}));
            }
        return peak;
    };
    std::string peaks;
    for (uint64_t k = first - 10; k < again + 20; ++k) peaks += std::to_string(peak(k)) + " ";
    for (uint64_t k = first - 10; k < first; ++k) EXPECT_GT(peak(k), 0) << "heard before the menu: " << peaks;
    for (uint64_t k = first + 1; k < again; ++k) EXPECT_EQ(peak(k), 0) << "frame " << k << ": " << peaks;
    int after = 0;
    for (uint64_t k = again; k < again + 20; ++k) after = std::max(after, peak(k));
    EXPECT_GT(after, 0) << "heard again after the close: " << peaks;
    // The trace's state lines while the menu is open: the music held.
    const size_t held = run.out.find("music voices 1 playing, 1 held", mixing);
    EXPECT_LT(held, run.out.find("the menus' mix over")) << run.out;
}

// The front end's main menu over the demo folder with sound: each of its
// steps is mixed once, by the menus, from the main menu's first run on (the
// demo's title world has no sounds, so its frame leaves the mix to them),
// and nothing else mixes while the main menu runs.
TEST_F(QuelmMenuAudio, TheMainMenusStepsAreMixedByTheMenusWhereTheTitleLeavesThem) {
    for (const bool title : {false, true}) {
        write_demo_folder(data, {.sound = true, .title_world = title});
        const std::filesystem::path card = dir / "card";
        std::filesystem::create_directories(card);
        const ProgramRun run = play(260, {{"QZ_SKIP_LOGOS", "1"},
                                          {"QZ_AUDIO_TRACE", "1"},
                                          {"QZ_SAVE_DIR", card.string()},
                                          {"QZ_PLAY_SCRIPT", "200:press start"}});
        const std::string label = title ? "title world" : "no title world";
        ASSERT_NE(run.out.find("menus: frame 200: front end: the main menu (kind 0x2d)"), std::string::npos)
            << label << "\n" << run.out << run.err;
        const std::string mix = ": the menus mix (the game tick held)";
        const size_t mixing = run.out.find(mix);
        ASSERT_NE(mixing, std::string::npos) << label << "\n" << run.out;
        const size_t line = run.out.rfind("audio trace: frame ", mixing);
        unsigned long long first = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str() + line, "audio trace: frame %llu", &first), 1) << label;
        EXPECT_GE(first, 200u) << label << ": not before the main menu";
        EXPECT_LE(first, 202u) << label << ": from its first run";
        EXPECT_EQ(run.out.find(mix, mixing + 1), std::string::npos) << label << ": one run of menus' mixes";
        EXPECT_EQ(run.out.find(": the menus' mix over", mixing), std::string::npos)
            << label << ": nothing else mixes while the main menu runs\n" << run.out;
    }
}

}  // namespace
}  // namespace qz::engine
