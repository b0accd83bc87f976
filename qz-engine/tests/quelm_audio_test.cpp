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

#include <fmt/format.h>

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

// One "audio trace: tick N: ..." line of a sound started: its tick, what it
// was (the text between the tick and " -> slot") and the slot it took.
struct QuelmSoundStart {
    uint64_t tick = 0;
    std::string what;
    int32_t slot = -1;
};

std::vector<QuelmSoundStart> quelm_sound_starts(const std::string& out) {
    std::vector<QuelmSoundStart> starts;
    const std::regex line("audio trace: tick ([0-9]+): (.*) -> slot (-?[0-9]+)\n");
    for (auto m = std::sregex_iterator(out.begin(), out.end(), line); m != std::sregex_iterator(); ++m)
        starts.push_back({std::stoull((*m)[1].str()), (*m)[2].str(), std::stoi((*m)[3].str())});
    return starts;
}

// The loudest sample of the dump's blocks [from, to) of 800 frames each
// (the audio of one tick).
int32_t quelm_wav_peak(const std::vector<uint8_t>& wav, uint64_t from, uint64_t to) {
    int32_t peak = 0;
    for (uint64_t f = from * 800; f < to * 800 && 44 + 4 * f + 4 <= wav.size(); ++f)
        for (size_t c = 0; c < 2; ++c) {
            const size_t at = 44 + 4 * f + 2 * c;
            peak = std::max(peak, std::abs(int32_t{static_cast<int16_t>(wav[at] | wav[at + 1] << 8)}));
        }
    return peak;
}

// The demo level with its own sound data: walked east from the crate's
// walk start the hero's footfalls sound (the level's step definitions for
// level 1, his ground's sound class 1 and the foot), his swing breaks the
// crate, whose break plays the crate class's sound 0 (the crash), and
// standing in the reverb zone round the crate sets its reverb. The trace
// names each start; in the dump (whose block k of 800 frames is the audio
// of tick k + 1) the step sounds at its tick and briefly, the crash at its
// tick and for its longer sample, and everything else is silent.
TEST(QuelmAudio, TheDemoLevelsOwnSoundsAreHeard) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-audio-demo-sound";
    fs::remove_all(root);
    write_demo_folder(root, {.sound = true});
    const fs::path wav = fresh_audio_out_dir("quelm-audio-demo-sound-out") / "demo.wav";
    const std::array<float, 3>& start = DemoLevel::kCrateWalkStart;
    const std::map<std::string, std::string> env = {
        {"QZ_AUDIO_WAV", wav.string()},
        {"QZ_AUDIO_WAV_SECONDS", "3"},
        {"QZ_AUDIO_TRACE", "1"},
        {"QZ_DETERMINISTIC", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{}", start[0], start[1], start[2])},
        {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square"},
        {"QZ_CAM", "64,64,300,64,64.1,1000"},
        {"QZ_PLAY_FLY", "1"},
        {"QZ_SETTINGS_FILE", "0"},
        {"QZ_LEVEL", "1"}};
    const ProgramRun run = run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, "audio: wrote", 120);
    ASSERT_NE(run.out.find("audio: wrote 3.00 s to " + wav.string() + "\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("audio: 2 sounds, 2 samples, 32 level defs, 1 sound instances, music []"), std::string::npos)
        << run.out;
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 44u + 3u * 48000u * 4u);

    // The level defines these two; the other objects' requests (the
    // hero's, the wrench's, the bolts') find no definition and take no slot.
    std::vector<QuelmSoundStart> steps, crashes;
    for (const QuelmSoundStart& s : quelm_sound_starts(run.out)) {
        // Level 1, sound class 1: foot 0 is level definition 8, foot 1 is 10.
        const bool step = s.what == "footstep, level def 8, flags 0x0" || s.what == "footstep, level def 10, flags 0x0";
        const bool crash = s.what.starts_with(fmt::format("class sound 0 of class {} ", DemoLevel::kCrateClass));
        if (step) steps.push_back(s);
        if (crash) crashes.push_back(s);
        if (step || crash)
            EXPECT_GE(s.slot, 0) << "a defined sound takes a voice slot: tick " << s.tick << ": " << s.what;
        else
            EXPECT_EQ(s.slot, -1) << "tick " << s.tick << ": " << s.what;
    }
    // The walk's 22nd tick steps, and so does the walk's mark of foot 0
    // two ticks later.
    ASSERT_EQ(steps.size(), 2u) << run.out;
    EXPECT_EQ(steps[0].what, "footstep, level def 8, flags 0x0");
    EXPECT_EQ(steps[1].tick, steps[0].tick + 2) << run.out;
    ASSERT_EQ(crashes.size(), 1u) << "the crate breaks once: " << run.out;
    const uint64_t step = steps.front().tick, last_step = steps.back().tick, crash = crashes.front().tick;
    EXPECT_GT(step, 10u) << "no step before he walks";
    EXPECT_LT(last_step, 40u);
    EXPECT_GT(crash, 70u) << "the crate breaks after the swing";
    EXPECT_LT(crash, 130u);

    EXPECT_EQ(quelm_wav_peak(bytes, 0, step - 1), 0) << "silent before the step";
    EXPECT_GT(quelm_wav_peak(bytes, step - 1, step), 0) << "the step sounds at its tick";
    EXPECT_EQ(quelm_wav_peak(bytes, last_step + 2, crash - 1), 0) << "the step is short; silent up to the crash";
    EXPECT_GT(quelm_wav_peak(bytes, crash - 1, crash), 0) << "the crash sounds at its tick";
    EXPECT_GT(quelm_wav_peak(bytes, crash + 6, crash + 7), 0) << "the crash's sample is the longer one";
    EXPECT_EQ(quelm_wav_peak(bytes, crash + 12, crash + 30), 0) << "and ends";

    // Standing in the zone (1/6 of its half west of its centre) the level
    // asks for its reverb at (1 - 1/6) x 3000 / 2 deep from the first frame.
    EXPECT_NE(run.out.find(fmt::format("audio trace: frame 1: SetReverbEx type {} (space), depth 1250, delay {}, "
                                       "feedback {}\n",
                                       DemoLevel::kReverbZoneType, DemoLevel::kReverbZoneDelay,
                                       DemoLevel::kReverbZoneFeedback)),
              std::string::npos)
        << run.out;
}

// The demo folder with its ambience (see DemoLevel::kHumBankSound), and a
// run of it with the environment given for a dump of `seconds`: its trace
// and its dump.
fs::path quelm_ambience_folder(const std::string& name) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / ("quelm-audio-ambience-" + name);
    fs::remove_all(root);
    write_demo_folder(root, {.sound = true, .ambience = true});
    return root;
}

struct QuelmAmbienceRun {
    std::string out;
    std::vector<uint8_t> wav;
};

QuelmAmbienceRun quelm_ambience_run(const fs::path& root, const std::string& name, uint32_t seconds,
                                    std::map<std::string, std::string> env) {
    const fs::path wav = fresh_audio_out_dir("quelm-audio-ambience-out-" + name) / "a.wav";
    env.emplace("QZ_AUDIO_WAV", wav.string());
    env.emplace("QZ_AUDIO_WAV_SECONDS", std::to_string(seconds));
    env.emplace("QZ_AUDIO_TRACE", "1");
    env.emplace("QZ_DETERMINISTIC", "1");
    env.emplace("QZ_SETTINGS_FILE", "0");
    env.emplace("QZ_LEVEL", "1");
    const ProgramRun run = run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, "audio: wrote", 120);
    EXPECT_NE(run.out.find("audio: wrote"), std::string::npos) << name << ": " << run.out << run.err;
    std::ifstream in(wav, std::ios::binary);
    return {run.out, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
}

std::string quelm_hero_at(const std::array<float, 3>& p) { return fmt::format("{},{},{}", p[0], p[1], p[2]); }

// How many of the dump's blocks [from, to) of 800 frames are not silent.
uint64_t quelm_sounding_blocks(const std::vector<uint8_t>& wav, uint64_t from, uint64_t to) {
    uint64_t n = 0;
    for (uint64_t k = from; k < to; ++k) n += quelm_wav_peak(wav, k, k + 1) > 0 ? 1 : 0;
    return n;
}

// The level's ambient sounds, heard from where the hero stands (the
// listener is the camera behind him, 4.64 units back and 2 up) over two
// seconds, without the music: the point while he is within its range, the
// box in full inside it and fainter beside it, the random box one hum
// (19 ticks) and then its rest of a second, the under-water ambience
// wherever the view is under water; from the crate, far from all of them
// and above water, nothing.
TEST(QuelmAudio, TheDemoLevelsAmbientSoundsAreHeardNearAndFar) {
    using D = DemoLevel;
    struct Case {
        const char* name;
        std::array<float, 3> hero;
        bool underwater;
        int32_t peak;
        uint64_t sounding;  // of the 120 blocks
    };
    const auto& point = D::kAmbientPointSpot;
    const auto& box = D::kAmbientBoxCentre;
    const auto& random = D::kRandomBoxCentre;
    const std::vector<Case> cases{
        {"far", D::kCrateWalkStart, false, 0, 0},
        {"point", {point[0] + 4.0f, point[1], 20.0f}, false, 22, 110},  // hums of 19 ticks, 2 apart
        {"box inside", {box[0] + 2.0f, box[1], 20.0f}, false, 22, 110},
        {"box beside", {box[0] - 6.0f, box[1], 20.0f}, false, 2, 110},
        {"random box", {random[0] + 3.0f, random[1], 20.0f}, false, 22, 38},
        {"under water", D::kCrateWalkStart, true, 4, 113},  // pitched down: 37 ticks, 2 apart
    };
    const fs::path root = quelm_ambience_folder("near-far");
    std::map<std::string, std::vector<uint8_t>> dumps;
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = {{"QZ_HERO_AT", quelm_hero_at(c.hero)}, {"QZ_AUDIO_MUSIC", "0"}};
        if (c.underwater) env["QZ_UNDERWATER"] = "1";
        const QuelmAmbienceRun run = quelm_ambience_run(root, c.name, 2, env);
        ASSERT_EQ(run.wav.size(), 44u + 2u * 48000u * 4u) << c.name;
        EXPECT_EQ(quelm_wav_peak(run.wav, 0, 120), c.peak) << c.name;
        EXPECT_EQ(quelm_sounding_blocks(run.wav, 0, 120), c.sounding) << c.name;
        // The ambience starts its voices itself, not through the play
        // operations: no trace line of its own; the only start traced in
        // these ticks is the lift's, out of reach.
        for (const QuelmSoundStart& start : quelm_sound_starts(run.out)) {
            if (start.tick > 120) continue;
            EXPECT_EQ(start.what, "class sound 1 of class 703 (moby), flags 0x0") << c.name;
            EXPECT_EQ(start.slot, -1) << c.name;
        }
        dumps[c.name] = run.wav;
    }
    // The random box plays, rests a second and plays again.
    const std::vector<uint8_t>& random_box = dumps["random box"];
    EXPECT_EQ(quelm_sounding_blocks(random_box, 0, 19), 19u);
    EXPECT_EQ(quelm_sounding_blocks(random_box, 19, 80), 0u) << "the rest";
    EXPECT_EQ(quelm_sounding_blocks(random_box, 80, 99), 19u) << "the next play";
}

// The music trigger round the hero's start: while he stays inside the level
// music (track 0) plays to its end; walking out of it east he switches the
// music to the trigger's track through its transition piece. Heard without
// the sound effects.
TEST(QuelmAudio, TheDemoLevelsMusicTriggerSwitchesTheTrack) {
    const auto track_at = [](const std::string& out, uint64_t frame) {
        const std::regex line(fmt::format("audio trace: frame {} \\([^)]*\\): .* track ([0-9]+) handle", frame));
        std::smatch m;
        return std::regex_search(out, m, line) ? std::stoi(m[1].str()) : -1;
    };
    const fs::path root = quelm_ambience_folder("music");
    const QuelmAmbienceRun stay = quelm_ambience_run(root, "music-stay", 4, {{"QZ_AUDIO_SFX", "0"}});
    const QuelmAmbienceRun leave =
        quelm_ambience_run(root, "music-leave", 4, {{"QZ_AUDIO_SFX", "0"}, {"QZ_PLAY_SCRIPT", "10-60:stick 0 -127"}});
    for (const uint64_t frame : {60u, 120u, 240u}) EXPECT_EQ(track_at(stay.out, frame), 0) << frame << stay.out;
    EXPECT_EQ(track_at(leave.out, 60), 0) << leave.out;
    EXPECT_EQ(track_at(leave.out, 120), int32_t{DemoLevel::kTriggerTrack}) << leave.out;
    EXPECT_EQ(track_at(leave.out, 240), int32_t{DemoLevel::kTriggerTrack}) << leave.out;

    // Track 0 is heard from the first tick in both; alone it ends after 76
    // ticks; the transition piece sounds over its fade, and the trigger's
    // longer track plays on to tick 189.
    EXPECT_EQ(quelm_sounding_blocks(stay.wav, 0, 76), 76u);
    EXPECT_EQ(quelm_sounding_blocks(stay.wav, 77, 240), 0u);
    EXPECT_EQ(quelm_sounding_blocks(leave.wav, 0, 189), 189u);
    EXPECT_EQ(quelm_sounding_blocks(leave.wav, 189, 240), 0u);
    EXPECT_GT(quelm_wav_peak(leave.wav, 50, 65), quelm_wav_peak(stay.wav, 50, 65)) << "the piece over the fade";
}

// The level's class sounds: walked into the crate and swinging, the hero's
// run, the wrench's hit, the crate's crash and the loops of the bolts
// flying to him each take a voice slot; the bolts' pick-up, whose sound 0
// is their flight loop, and the lift's start out of reach take none. Beside
// the lift, its start is heard when it sets off.
TEST(QuelmAudio, TheDemoLevelsClassSoundsTakeVoiceSlots) {
    const fs::path root = quelm_ambience_folder("classes");
    const QuelmAmbienceRun crate = quelm_ambience_run(
        root, "classes-crate", 3,
        {{"QZ_HERO_AT", quelm_hero_at(DemoLevel::kCrateWalkStart)}, {"QZ_PLAY_SCRIPT", "10-60:stick 0 -127, 70:press square"}});
    std::map<std::string, std::pair<size_t, size_t>> seen;  // what -> (starts, slots taken)
    for (const QuelmSoundStart& s : quelm_sound_starts(crate.out)) {
        auto& [starts, slots] = seen[s.what];
        starts += 1;
        slots += s.slot >= 0 ? 1 : 0;
    }
    const std::vector<std::pair<std::string, bool>> expected{
        {"class sound 0 of class 0 (Brannik), flags 0x4", true},
        {"class sound 0 of class 71 (wrench), flags 0x0", true},
        {"class sound 0 of class 500 (moby), flags 0x0", true},
        {"class sound 0 of class 14 (moby), flags 0x4", true},
        {"class sound 0 of class 14 (moby), flags 0x20", false},
        {"class sound 1 of class 703 (moby), flags 0x0", false},
        {"footstep, level def 8, flags 0x0", true},
        {"footstep, level def 10, flags 0x0", true},
    };
    for (const auto& [what, takes] : expected) {
        ASSERT_TRUE(seen.contains(what)) << what << "\n" << crate.out;
        EXPECT_EQ(seen[what].second, takes ? seen[what].first : 0u) << what;
    }

    const QuelmAmbienceRun lift = quelm_ambience_run(
        root, "classes-lift", 3,
        {{"QZ_HERO_AT", quelm_hero_at({DemoLevel::kLiftSpot[0] - 6.0f, DemoLevel::kLiftSpot[1], 20.0f})},
         {"QZ_AUDIO_MUSIC", "0"}});
    const std::vector<QuelmSoundStart> starts = quelm_sound_starts(lift.out);
    ASSERT_EQ(starts.size(), 1u) << lift.out;
    EXPECT_EQ(starts[0].what, "class sound 1 of class 703 (moby), flags 0x0");
    EXPECT_GE(starts[0].slot, 0);
    EXPECT_EQ(quelm_wav_peak(lift.wav, 0, starts[0].tick - 1), 0);
    EXPECT_GT(quelm_wav_peak(lift.wav, starts[0].tick - 1, starts[0].tick + 1), 0) << "the lift sets off";
}

}  // namespace
}  // namespace qz::engine
