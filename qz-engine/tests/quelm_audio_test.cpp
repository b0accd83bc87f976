// The real program loads the start level's sound data: a synthetic folder
// with a sound bank, a level sound block, placed sound instances and a music
// track prints the audio summary; QZ_AUDIO=0 loads nothing; a broken bank is
// reported and the level plays on without sound.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/level/sound_defs.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
using namespace formats::testing;
namespace fs = std::filesystem;

constexpr const char* kAudioReportEnd = "P prints the game camera (QZ_CAM + VU matrix)\n";

// Level 1 with its sound files: the fixture bank (5 sounds, 3 samples), two
// level definitions, three sound instances, one sample point and music
// tracks 0 ("synthetic-theme") and 2 (its word set, no file).
fs::path write_sound_folder(const std::string& name) {
    SyntheticLevelSpec spec;
    spec.edit_core = [](CoreWriter& core) {
        LevelSoundBlockSpec block;
        block.level_remap = {1, 0};
        block.level_defs = {numbered_sound_def(0, 1), numbered_sound_def(1, 2)};
        block.class_remaps.resize(64);
        core.set_word(formats::kCoreSoundBlockWord, core.add_data(level_sound_block(block)));
    };
    spec.edit_gameplay = [](GameplayWriter& g) {
        g.set_section("sound_instances", sound_instances_section({{0, 1, -1, 8.0f, {10, 40, 2}},
                                                                   {1, 0, -1, 5.0f, {20, 40, 2}},
                                                                   {3, 0, -1, 30.0f, {0, 40, 2}}}));
        g.set_section("env_sample_points", env_sample_points_section({{{10, 40, 2}, 0x2000, 0, 3, 20, 40, 1}}));
    };
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / name;
    write_first_game_folder(root, {{1, spec}});
    put_file(root / "levels/01/sound_bank.bin", fixture_sound_bank());
    std::array<uint32_t, 15> words{};
    words[0] = 1;
    words[2] = 1;
    put_file(root / "levels/01/level_header.bin", level_header_with_music(words));
    put_file(root / "levels/01/music/000.bin", vagp_bytes("synthetic-theme", 44100, adpcm_sample({0, 0, 0, 1, 0})));
    return root;
}

// Whether any line of the output begins with "audio:" (the folder's name
// holds the word too).
bool has_audio_line(const std::string& text) { return ("\n" + text).find("\naudio:") != std::string::npos; }

fs::path fresh_audio_out_dir(const std::string& name) {
    const fs::path dir = fs::path(QZ_TEST_TMP) / "synthetic" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

ProgramRun quelm_audio(const fs::path& root, std::map<std::string, std::string> env) {
    env.emplace("QZ_SETTINGS_FILE", "0");
    env.emplace("QZ_LEVEL", "1");
    return run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, kAudioReportEnd, 30);
}

TEST(QuelmAudio, TheStartLevelLoadsItsSoundData) {
    const fs::path root = write_sound_folder("quelm-audio");
    const ProgramRun run = quelm_audio(root, {});
    const std::regex line(
        "audio: 5 sounds, 3 samples, 2 level defs, 3 sound instances, music \\[\"synthetic-theme\"\\]; load "
        "[0-9]+\\.[0-9] ms \\(QZ_AUDIO=0 disables, QZ_AUDIO_WAV=path records 10 s\\)\n");
    EXPECT_TRUE(std::regex_search(run.out, line)) << run.out << run.err;
    EXPECT_FALSE(has_audio_line(run.err)) << run.err;
    EXPECT_NE(run.out.find(kAudioReportEnd), std::string::npos) << "the level plays";

    // Any value but "0" loads sound as usual.
    for (const char* on : {"00", "false", "1"}) {
        const ProgramRun also = quelm_audio(root, {{"QZ_AUDIO", on}});
        EXPECT_TRUE(std::regex_search(also.out, line)) << on << ": " << also.out;
    }
    const ProgramRun off = quelm_audio(root, {{"QZ_AUDIO", "0"}});
    EXPECT_FALSE(has_audio_line(off.out)) << off.out;
    EXPECT_FALSE(has_audio_line(off.err)) << off.err;
    EXPECT_NE(off.out.find(kAudioReportEnd), std::string::npos);
}

TEST(QuelmAudio, ABrokenBankOrTrackLeavesTheLevelSilent) {
    const fs::path root = write_sound_folder("quelm-audio-broken");
    auto bank = fixture_sound_bank();
    bank[kBankSfxOffset] = 'X';
    put_file(root / "levels/01/sound_bank.bin", bank);
    const ProgramRun run = quelm_audio(root, {});
    EXPECT_NE(run.err.find("audio: cannot load the level's sound data (sound_bank.bin: sound bank: chunk 0 is not an "
                           "SBlk block); no audio\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(has_audio_line(run.out)) << run.out;
    EXPECT_NE(run.out.find(kAudioReportEnd), std::string::npos) << "the level plays on";

    const fs::path track = write_sound_folder("quelm-audio-bad-track");
    put_file(track / "levels/01/music/002.bin", std::vector<uint8_t>(64, 1));
    const ProgramRun bad = quelm_audio(track, {});
    EXPECT_NE(bad.err.find("audio: cannot load the level's sound data (music/002.bin: not a VAGp file); no audio\n"),
              std::string::npos)
        << bad.err;

    fs::remove(track / "levels/01/sound_bank.bin");
    const ProgramRun missing = quelm_audio(track, {});
    EXPECT_NE(missing.err.find("audio: cannot load the level's sound data (reading "), std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("sound_bank.bin"), std::string::npos) << missing.err;
}

// The output stage in the program: a one-second dump is written after the
// first 60 ticks, QZ_REVERB=0 says so once, QZ_AUDIO=0 records nothing.
TEST(QuelmAudio, TheOutputIsRecordedToAWavFile) {
    const fs::path root = write_sound_folder("quelm-audio-wav");
    const fs::path wav = fresh_audio_out_dir("quelm-audio-wav-out") / "a.wav";
    std::map<std::string, std::string> env = {{"QZ_AUDIO_WAV", wav.string()}, {"QZ_AUDIO_WAV_SECONDS", "1"},
                                              {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}};
    const ProgramRun run = run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, "audio: wrote", 60);
    EXPECT_NE(run.out.find("audio: wrote 1.00 s to " + wav.string() + "\n"), std::string::npos) << run.out << run.err;
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 44u + 48000u * 4u);
    auto le32 = [&](size_t at) {
        return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
    };
    EXPECT_EQ(le32(40), 48000u * 4u) << "48000 frames";
    EXPECT_EQ(le32(24), 48000u) << "48000 Hz";
    EXPECT_EQ(bytes[22], 2) << "two channels";
    EXPECT_EQ(bytes[34], 16) << "16 bits";
    EXPECT_EQ(run.out.find("audio: QZ_REVERB=0"), std::string::npos);

    // The plug-ins are built after the load report: run on to the first frames.
    auto until_frames = [&](const char* reverb_value) {
        return run_program_until(quelm_binary(), {"--data-dir", root.string()},
                                 {{"QZ_REVERB", reverb_value}, {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}}, "fps:",
                                 60);
    };
    const ProgramRun reverb = until_frames(" 0 ");
    const std::string line = "audio: QZ_REVERB=0: no reverb output\n";
    const size_t at = reverb.out.find(line);
    EXPECT_NE(at, std::string::npos) << reverb.out;
    EXPECT_EQ(reverb.out.find(line, at + 1), std::string::npos) << "once";
    const ProgramRun reverb_on = until_frames("00");
    EXPECT_NE(reverb_on.out.find("fps:"), std::string::npos);
    EXPECT_EQ(reverb_on.out.find("QZ_REVERB=0"), std::string::npos) << reverb_on.out;

    const ProgramRun traced =
        run_program_until(quelm_binary(), {"--data-dir", root.string()},
                          {{"QZ_AUDIO_TRACE", " 1 "}, {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}},
                          "audio trace: frame 60 ", 60);
    EXPECT_NE(traced.out.find("audio trace: frame 60 (1.00 s): music voices 0 playing, 0 held; speech false; main "
                              "player state 0x"),
              std::string::npos)
        << traced.out;

    fs::remove(wav);
    env["QZ_AUDIO"] = "0";
    env["QZ_REVERB"] = "0";
    const ProgramRun off = run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, kAudioReportEnd, 30);
    EXPECT_FALSE(has_audio_line(off.out)) << off.out;
    EXPECT_FALSE(has_audio_line(off.err)) << off.err;
    EXPECT_FALSE(fs::exists(wav));
}

// What a WAV dump holds: its frames' loudest sample, root mean square and
// the frames that are not silent, and a digest of the samples.
struct QuelmAudioStats {
    uint64_t frames = 0;
    int32_t peak = 0;
    double rms = 0;
    uint64_t sounding = 0;
    uint64_t digest = 0;
};

QuelmAudioStats quelm_audio_stats(const std::vector<uint8_t>& wav) {
    QuelmAudioStats s;
    if (wav.size() < 44) return s;
    game::Digest d;
    double sum = 0;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
        const auto left = static_cast<int16_t>(wav[at] | wav[at + 1] << 8);
        const auto right = static_cast<int16_t>(wav[at + 2] | wav[at + 3] << 8);
        d.add(left, right);
        s.frames += 1;
        s.peak = std::max({s.peak, std::abs(int32_t{left}), std::abs(int32_t{right})});
        sum += double(left) * left + double(right) * right;
        if (left != 0 || right != 0) s.sounding += 1;
    }
    s.rms = s.frames == 0 ? 0 : std::sqrt(sum / double(2 * s.frames));
    s.digest = d.finish();
    return s;
}

// The level music is heard: the demo level (where the hero runs the game
// tick) with the fixture bank and a music track 0 long enough to fill the
// dump; the music starts with the level's first audio step and plays
// through the driver into the output, one step per tick.
TEST(QuelmAudio, TheLevelMusicIsHeardInTheWavDump) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-audio-music";
    fs::remove_all(root);
    write_demo_folder(root);
    put_file(root / "levels/01/sound_bank.bin", fixture_sound_bank());
    std::array<uint32_t, 15> words{};
    words[0] = 1;
    put_file(root / "levels/01/level_header.bin", level_header_with_music(words));
    std::vector<uint8_t> flags(2000, 0);
    flags.back() = 1;
    put_file(root / "levels/01/music/000.bin", vagp_bytes("demo-theme", 44100, adpcm_sample(flags)));
    auto record = [&](const std::string& name) {
        const fs::path wav = fresh_audio_out_dir(name) / "music.wav";
        const std::map<std::string, std::string> env = {{"QZ_AUDIO_WAV", wav.string()},
                                                        {"QZ_AUDIO_WAV_SECONDS", "1"},
                                                        {"QZ_DETERMINISTIC", "1"},
                                                        {"QZ_SETTINGS_FILE", "0"},
                                                        {"QZ_LEVEL", "1"}};
        const ProgramRun run =
            run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, "audio: wrote", 60);
        EXPECT_NE(run.out.find("audio: wrote 1.00 s to " + wav.string() + "\n"), std::string::npos)
            << run.out << run.err;
        std::ifstream in(wav, std::ios::binary);
        return quelm_audio_stats({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    };
    const QuelmAudioStats first = record("quelm-audio-music-a");
    EXPECT_EQ(first.frames, 48000u);
    EXPECT_GT(first.sounding, 30000u) << "the music plays from the first ticks through the second";
    EXPECT_EQ(first.peak, 48);
    EXPECT_NEAR(first.rms, 13.2419, 0.0005);
    EXPECT_EQ(first.sounding, 37818u);
    EXPECT_EQ(first.digest, 0x0988415329087b34ull);
    const QuelmAudioStats second = record("quelm-audio-music-b");
    EXPECT_EQ(second.digest, first.digest) << "two runs sound the same";
}

}  // namespace
}  // namespace qz::engine
