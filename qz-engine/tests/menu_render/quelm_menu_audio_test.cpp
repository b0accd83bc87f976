// The pause menu over the demo level with its own sound, in the program: a
// scripted Start opens the menu and a second one closes it. While the menu
// holds the game tick (no tick is traced) the menus mix one step of sound
// in each of their runs, and when the tick resumes the game's mix goes on
// from the very next frame.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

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

// The demo level with its music under the pause menu, in the program: the
// audio trace's state lines show the level music's main channel playing
// before the menu, paused (its state's pause bit, 0x8000, with the music
// held) while the menu is open, and playing again after the close.
TEST_F(QuelmMenuAudio, ThePauseMenuHoldsTheGamesMusicAndTheCloseLetsItGo) {
    write_demo_folder(data, {.sound = true, .ambience = true});
    const ProgramRun run = play(200, {{"QZ_LEVEL", "1"},
                                      {"QZ_AUDIO_TRACE", "1"},
                                      {"QZ_DETERMINISTIC", "1"},
                                      {"QZ_PLAY_SCRIPT", "100:press start, 160:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    // The main player's state in the trace's state line of frame `frame`.
    const auto state_at = [&run](uint64_t frame) {
        const size_t at = run.out.find(fmt::format("audio trace: frame {} (", frame));
        if (at == std::string::npos) return std::string("none");
        const size_t word = run.out.find("main player state ", at);
        return run.out.substr(word + 18, run.out.find(' ', word + 18) - word - 18);
    };
    const size_t opened = run.out.find("menus: frame 100: enter mode 3");
    const size_t closed = run.out.find(": menu closed, mode 0");
    ASSERT_NE(opened, std::string::npos) << run.out;
    ASSERT_NE(closed, std::string::npos) << run.out;
    EXPECT_EQ(state_at(60), "0x8") << "playing before the menu\n" << run.out;
    EXPECT_EQ(state_at(120), "0x8008") << "paused under the menu\n" << run.out;
    EXPECT_EQ(state_at(180), "0x8") << "playing again after the close\n" << run.out;
    EXPECT_LT(run.out.find("audio trace: frame 120 ("), closed);
    EXPECT_GT(run.out.find("audio trace: frame 120 ("), opened);
}

// The demo level with its hum under the pause menu, in the program's own
// sound: the dump's samples (k - 1) x 800 .. k x 800 - 1 are the sound of
// frame k. The menu opens while the hum plays: before it the samples move;
// while the menu is open each channel holds one value, the same from frame
// to frame (nothing is heard); after the close the rest of the hum plays.
TEST_F(QuelmMenuAudio, UnderThePauseMenuTheGamesVoicesHoldStillAndAfterTheCloseTheyMoveAgain) {
    write_demo_folder(data, {.sound = true, .ambience = true});
    const std::filesystem::path wav = dir / "pause.wav";
    const ProgramRun run = play(300, {{"QZ_LEVEL", "1"},
                                      {"QZ_AUDIO_TRACE", "1"},
                                      {"QZ_DETERMINISTIC", "1"},
                                      {"QZ_AUDIO_WAV", wav.string()},
                                      {"QZ_AUDIO_WAV_SECONDS", "4"},
                                      {"QZ_PLAY_SCRIPT", "30:press start, 90:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("audio: wrote 4.00 s to "), std::string::npos) << run.out << run.err;
    unsigned long long first = 0, again = 0, frames = 0;
    const size_t mixing = run.out.find(": the menus mix (the game tick held)");
    const size_t over = run.out.find(": the menus' mix over after ");
    ASSERT_NE(mixing, std::string::npos) << run.out;
    ASSERT_NE(over, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.rfind('\n', mixing) + 1, "audio trace: frame %llu", &first), 1);
    ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.rfind('\n', over) + 1,
                          "audio trace: frame %llu: the menus' mix over after %llu frames", &again, &frames),
              2);
    ASSERT_GT(frames, 40u);
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 44u + 4u * 48000u * 4u);
    const auto sample = [&bytes](uint64_t f, size_t c) {
        const size_t at = 44 + 4 * f + 2 * c;
        return int{static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8)};
    };
    // The largest change within frame k's sound over both channels.
    const auto spread = [&](uint64_t k) {
        int most = 0;
        for (size_t c = 0; c < 2; ++c) {
            int lo = sample((k - 1) * 800, c), hi = lo;
            for (uint64_t f = (k - 1) * 800; f < k * 800; ++f) {
                lo = std::min(lo, sample(f, c));
                hi = std::max(hi, sample(f, c));
            }
            most = std::max(most, hi - lo);
        }
        return most;
    };
    // The menus mix from frame `first`; the game's mix comes back at
    // `again`. A frame's either side of them may hold either.
    std::string spreads;
    for (uint64_t k = first - 12; k < again + 18; ++k) spreads += std::to_string(spread(k)) + " ";
    int before = 0, after = 0;
    for (uint64_t k = first - 12; k < first - 2; ++k) before = std::max(before, spread(k));
    EXPECT_GT(before, 0) << "heard before the menu: " << spreads;
    const std::array<int, 2> held = {sample((first - 1) * 800, 0), sample((first - 1) * 800, 1)};
    for (uint64_t k = first; k < again - 1; ++k) {
        EXPECT_EQ(spread(k), 0) << "frame " << k << ": " << spreads;
        EXPECT_EQ((std::array<int, 2>{sample((k - 1) * 800, 0), sample((k - 1) * 800, 1)}), held) << "frame " << k;
    }
    for (uint64_t k = again; k < again + 18; ++k) after = std::max(after, spread(k));
    EXPECT_GT(after, 0) << "heard again after the close: " << spreads;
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
