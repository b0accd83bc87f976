// The output stage: the ring's append, trim, priming and underruns, the WAV
// dump's limit and file, the switches, the traces and the catch-up of the
// audio ticks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/audio_out/output_ring.hpp"
#include "qz-engine/src/audio_out/wav_dump.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/tests/support/captured_stream.hpp"
#include "qz-engine/tests/support/frame_mixer_fakes.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-engine/tests/support/scene_steps.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-game/src/audio/music_player.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz_build_paths.hpp"

namespace qz::engine::audio_out {
namespace {

namespace fs = std::filesystem;
using test_support::CapturedStream;

// Builds frames that can be told apart: the left word counts up from first and starts over after
// 1000 frames, the right word is its negation. With first 60 and count 800 the last frame is {859,
// -859}, so a test can name a frame by its place in a submit.
std::vector<StereoFrame> numbered_frames(uint64_t count, int16_t first) {
    std::vector<StereoFrame> frames;
    for (uint64_t i = 0; i < count; ++i) {
        const auto v = static_cast<int16_t>(first + static_cast<int16_t>(i % 1000));
        frames.push_back({v, static_cast<int16_t>(-v)});
    }
    return frames;
}

// Makes the folder on each call, so the path returned can be written at once. The file itself may
// remain from an earlier run, which is why tests that check for its absence remove it first.
fs::path audio_out_tmp(const std::string& name) {
    const fs::path dir = fs::path(QZ_TEST_TMP) / "audio_out";
    fs::create_directories(dir);
    return dir / name;
}

// A file that cannot be opened reads as an empty vector, so a missing dump shows up as a wrong
// size and not as an exception here.
std::vector<uint8_t> audio_out_read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first, whatever the host's byte order. Each byte is widened to uint32_t
// before its shift, so a top byte of 0x80 or more does not run into the sign bit of an int. at()
// throws on a short buffer instead of reading past it.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
           uint32_t{b.at(at + 3)} << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// ---- the ring ---------------------------------------------------------------

TEST(OutputRing, AppendsKeepTheNewestTwelveThousandFrames) {
    struct Case {
        uint64_t submits;
        uint64_t held;
        uint64_t dropped;
    };
    // A submit is 800 frames, so 15 of them fill the ring exactly (12000) with nothing dropped.
    // The 16th pushes out 12800 - 12000 = 800 frames, and 20 submits push out 16000 - 12000 =
    // 4000.
    const Case cases[] = {{1, 800, 0}, {15, 12000, 0}, {16, 12000, 800}, {20, 12000, 4000}};
    for (const Case& c : cases) {
        OutputRing ring;
        // Submit i starts at the value i, so the front frame tells which submit is the oldest one
        // left.
        for (uint64_t i = 0; i < c.submits; ++i)
            ring_append(ring, numbered_frames(kStepFrames, static_cast<int16_t>(i)));
        const RingCounts counts = ring_counts(ring);
        EXPECT_EQ(counts.held, c.held) << c.submits;
        EXPECT_EQ(counts.dropped, c.dropped) << c.submits;
        EXPECT_EQ(audio_ring_pending(ring), c.held);
        // The oldest go first: the front is the first frame of the oldest submit kept.
        const uint64_t first_kept = c.submits - c.held / kStepFrames;
        // For 20 submits, 12000 / 800 = 15 are kept, so first_kept is 5 and the front must be {5,
        // -5}. A trim that dropped the newest frames would leave {0, 0} here.
        EXPECT_EQ(ring.frames.front(), numbered_frames(1, static_cast<int16_t>(first_kept)).front()) << c.submits;
    }
    OutputRing empty;
    EXPECT_EQ(audio_ring_pending(empty), 0u);
}

// Follows one ring through waiting, playing, running dry and waiting again. The threshold of 2400
// frames applies each time the decoder starts from the unprimed state, and only a ring that runs
// dry while primed counts as an underrun.
TEST(OutputRing, TheDecoderWaitsForTwentyFourHundredFramesAndAgainAfterAnUnderrun) {
    auto ring = std::make_shared<OutputRing>();
    MixerDecoder decoder(ring);
    // The decoder gives one channel per call, left before right, so a frame takes two calls.
    // Always reading in pairs keeps the test on a frame boundary.
    auto next_frame = [&] {
        const float l = decoder.next_sample();
        const float r = decoder.next_sample();
        return std::pair{l, r};
    };
    ring_append(*ring, std::vector<StereoFrame>(1600, StereoFrame{100, 200}));
    EXPECT_EQ(next_frame(), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(ring->frames.size(), 1600u) << "nothing is taken before priming";
    EXPECT_EQ(ring->primed, 0);
    // Brings the queue to 1600 + 799 = 2399, one short of the threshold, so the boundary itself is
    // tested and not just some low fill.
    ring_append(*ring, std::vector<StereoFrame>(799, StereoFrame{100, 200}));
    EXPECT_EQ(next_frame(), (std::pair{0.0f, 0.0f})) << "2399 frames are not enough";
    // The 2400th frame differs from all before it, so that its arrival later shows that no queued
    // frame was lost or repeated.
    ring_append(*ring, std::vector<StereoFrame>{{-32768, 16384}});
    // 2400 queued: the first real frame comes out.
    EXPECT_EQ(next_frame(), (std::pair{100.0f / 32768.0f, 200.0f / 32768.0f}));
    EXPECT_EQ(ring->primed, 1);
    // One frame was taken above and 2398 go here, which makes 2399. The next one is the marked
    // last frame, whose words -32768 and 16384 come out as -1.0 and 0.5.
    for (int i = 0; i < 2398; ++i) next_frame();
    EXPECT_EQ(next_frame(), (std::pair{-1.0f, 0.5f}));
    EXPECT_EQ(ring->underruns, 0u);
    // Empty while playing: silence, one underrun, and waiting again.
    EXPECT_EQ(next_frame(), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(ring->underruns, 1u);
    EXPECT_EQ(ring->primed, 0);
    EXPECT_EQ(next_frame(), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(ring->underruns, 1u) << "waiting is no underrun";
    // The threshold starts again from nothing after the underrun: 2399 frames still give silence,
    // and the single frame appended after that starts the sound.
    ring_append(*ring, std::vector<StereoFrame>(2399, StereoFrame{7, 7}));
    EXPECT_EQ(next_frame(), (std::pair{0.0f, 0.0f}));
    ring_append(*ring, std::vector<StereoFrame>(1, StereoFrame{7, 7}));
    EXPECT_EQ(next_frame(), (std::pair{7.0f / 32768.0f, 7.0f / 32768.0f}));
}

// The divisor is a power of two and a 16-bit word fits a float's mantissa, so the results are
// exact and can be compared with equality. The range is uneven: -32768 reaches -1.0, while 32767
// stays just below 1.0.
TEST(OutputRing, SamplesAreTheWordsOver32768) {
    const std::pair<int16_t, float> cases[] = {{-32768, -1.0f}, {16384, 0.5f}, {0, 0.0f}, {32767, 32767.0f / 32768.0f},
                                               {1, 1.0f / 32768.0f}, {-1, -1.0f / 32768.0f}};
    for (const auto& [word, sample] : cases) EXPECT_EQ(output_sample(word), sample) << word;
}

// ---- the WAV dump -----------------------------------------------------------

TEST(WavDump, SecondsSwitchGivesTheFrameLimit) {
    // Valid text is a whole number of seconds above zero, with one optional plus sign and spaces
    // around it; the limit is that number times 48000. Zero, a negative number, a unit or a second
    // plus sign gives the ten-second default of 480000 frames. The largest value taken is 22369:
    // its data is 22369 * 192000 = 4294848000 bytes, which with 36 more still fits 32 bits, while
    // 22370 gives 4295040000 and does not.
    const std::pair<const char*, uint64_t> cases[] = {
        {"+3", 144000},      {" 3 ", 144000},   {"1", 48000},    {"0", 480000},       {"-3", 480000},
        {"+", 480000},       {"", 480000},      {"3s", 480000},  {"++3", 480000},     {"22369", 22369 * 48000ull},
        // Beyond the RIFF size fields, or past 64 bits: invalid, 10 s.
        {"22370", 480000},   {"18446744073709551616", 480000},   {"99999999999999", 480000}};
    for (const auto& [text, frames] : cases) EXPECT_EQ(wav_limit_frames(std::string_view(text)), frames) << text;
    // A switch that is not set gives the same ten seconds as text that cannot be used.
    EXPECT_EQ(wav_limit_frames(std::nullopt), 480000u);
}

// Checks the header at fixed offsets, because readers of the format depend on its exact layout: 44
// bytes of header, then four bytes a frame. Three frames give 44 + 12 = 56 bytes.
TEST(WavDump, FileBytesFollowTheHeaderFieldByField) {
    const std::vector<StereoFrame> frames = {{-32768, 16384}, {1, -2}, {32767, 0}};
    const std::vector<uint8_t> b = wav_file_bytes(frames);
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out the first eight bytes of the file, so it is the data size plus 36:
    // 56 - 8 = 48.
    EXPECT_EQ(le32(b, 4), 12u + 36u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    // Format 1 is plain PCM. The fields after it depend on one another: 2 channels of 16 bits make
    // 4 bytes a frame, and 48000 frames a second make 192000 bytes a second, so changing one means
    // changing the others.
    EXPECT_EQ(le16(b, 20), 1u);
    EXPECT_EQ(le16(b, 22), 2u);
    EXPECT_EQ(le32(b, 24), 48000u);
    EXPECT_EQ(le32(b, 28), 192000u);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    // The samples are interleaved, left then right, in two's complement with the low byte first.
    // That is why -32768 reads back as 0x8000 and -2 as 0xfffe.
    const uint16_t words[] = {0x8000, 0x4000, 1, 0xfffe, 0x7fff, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(le16(b, 44 + 2 * i), words[i]) << i;

    // One whole step as a second size check: 800 * 4 = 3200 data bytes, 3236 in the RIFF size and
    // 3244 in the file.
    const std::vector<uint8_t> step = wav_file_bytes(numbered_frames(800, 0));
    EXPECT_EQ(step.size(), 3244u);
    EXPECT_EQ(le32(step, 4), 3236u);
    EXPECT_EQ(le32(step, 40), 3200u);
}

// The room for the whole limit is reserved when the dump is made, so collecting does not have to
// grow the vector during a step. An empty path gives no dump at all, whatever the limit.
TEST(WavDump, AnEmptyPathMakesNoDumpAndALimitIsReserved) {
    EXPECT_FALSE(wav_dump_new("", 48000).has_value());
    const auto dump = wav_dump_new("x.wav", 96000);
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->limit, 96000u);
    EXPECT_GE(dump->frames.capacity(), 96000u);
    EXPECT_FALSE(dump->written);
    // A limit whose frames cannot be reserved falls back to 10 s.
    const auto huge = wav_dump_new("x.wav", UINT64_MAX);
    // Failing to reserve must not end the program or cost the user the dump: the dump still
    // exists, with its limit lowered to 480000 and that much room really reserved.
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->limit, 480000u);
    EXPECT_GE(huge->frames.capacity(), 480000u);
}

// A limit of 48000 frames is 60 submits of 800. The test stops one submit short, crosses the
// limit, then submits again and destroys the dump to show that neither step writes a second time.
TEST(WavDump, AOneSecondDumpIsWrittenAfterTheSixtiethSubmitAndOnlyOnce) {
    const fs::path path = audio_out_tmp("one-second.wav");
    fs::remove(path);
    AudioOut output;
    game::AudioState state;
    output.wav_dump = wav_dump_new(path.string(), 48000);
    CapturedStream out, err;
    // 59 submits collect 47200 frames, still under the limit, so there is neither a file nor a
    // message yet.
    for (int i = 1; i <= 59; ++i) {
        output.frame_buffer = numbered_frames(800, static_cast<int16_t>(i));
        audio_submit_frame(output, state, out.get(), err.get());
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(out.text(), "");
    output.frame_buffer = numbered_frames(800, 60);
    audio_submit_frame(output, state, out.get(), err.get());
    EXPECT_EQ(out.text(), "audio: wrote 1.00 s to " + path.string() + "\n");
    // Submitting hands the step on and leaves the buffer empty, ready for the next mix.
    EXPECT_TRUE(output.frame_buffer.empty());
    const std::vector<uint8_t> bytes = audio_out_read_file(path);
    ASSERT_EQ(bytes.size(), 44u + 48000u * 4u);
    EXPECT_EQ(le32(bytes, 40), 192000u);
    EXPECT_EQ(le16(bytes, 44), 1u) << "the first frame of the first submit";
    // The last four bytes are the last frame, and its left word comes first. Submit 60 started at
    // 60, so its 800th frame holds 60 + 799 = 859.
    EXPECT_EQ(le16(bytes, bytes.size() - 4), static_cast<uint16_t>(60 + 799));

    // Later submits add nothing, and the end of the run does not write again.
    output.frame_buffer = numbered_frames(800, 61);
    audio_submit_frame(output, state, out.get(), err.get());
    EXPECT_EQ(output.wav_dump->frames.size(), 48000u);
    // With the file gone, a second write would bring it back. Destroying the dump is a moment at
    // which an unwritten dump does go to disk, so the file must still be absent after the reset.
    fs::remove(path);
    output.wav_dump.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(err.text(), "");

    // An outside reader checks the header as well, but only where sox is installed; without it
    // this part is skipped and the test still passes on the byte checks above.
    if (std::system("command -v sox >/dev/null 2>&1") == 0) {
        const fs::path checked = audio_out_tmp("sox-checked.wav");
        WavDump d;
        d.path = checked;
        d.frames = numbered_frames(48000, 0);
        d.limit = 48000;
        write_audio_wav_dump(d, out.get(), err.get());
        const std::string cmd = "sox --i '" + checked.string() + "' > '" + checked.string() + ".txt' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(checked.string() + ".txt");
        const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
        EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
        EXPECT_NE(info.find("48000 samples"), std::string::npos) << info;
    }
}

// A run may end before the limit is reached, so an unwritten dump is written when its owner is
// destroyed. The inner scope sets that moment: no file before its closing brace, a full one after
// it.
TEST(WavDump, TheRestIsWrittenWhenTheOutputEnds) {
    const fs::path path = audio_out_tmp("at-the-end.wav");
    fs::remove(path);
    {
        AudioOut output;
        game::AudioState state;
        output.wav_dump = wav_dump_new(path.string(), 480000);
        output.frame_buffer = numbered_frames(800, 0);
        CapturedStream out, err;
        audio_submit_frame(output, state, out.get(), err.get());
        AudioOut moved(std::move(output));  // the resource moves into the world
        // Moving from a plain std::optional leaves it engaged, so the move of the stage has to
        // clear the source's dump. Otherwise two objects would each hold an unwritten dump for the
        // same path when they are destroyed.
        EXPECT_FALSE(output.wav_dump.has_value());
        EXPECT_FALSE(fs::exists(path));
    }
    // One step was collected out of a limit of 480000 frames, and the file holds just that step:
    // 44 + 800 * 4 = 3244 bytes.
    EXPECT_EQ(audio_out_read_file(path).size(), 3244u);
}

// A folder stands where the file should go, so opening it for writing fails on every try, without
// the test touching permissions.
TEST(WavDump, AFailedWriteIsReportedOnceAndNotRetried) {
    const fs::path dir = audio_out_tmp("a-folder.wav");
    fs::create_directories(dir);
    WavDump dump;
    dump.path = dir;
    dump.frames = numbered_frames(10, 0);
    CapturedStream out, err;
    write_audio_wav_dump(dump, out.get(), err.get());
    // The flag means that the dump is finished with, not that the file exists. Setting it on
    // failure too is what keeps a second call, or the destructor, from trying and reporting again.
    EXPECT_TRUE(dump.written);
    EXPECT_EQ(out.text(), "");
    const std::string text = err.text();
    // rfind with position 0 tests only whether the text starts this way. What follows the colon is
    // the reason for the failure, which can differ between systems, so it is left unchecked.
    EXPECT_EQ(text.rfind("audio: cannot write " + dir.string() + ": ", 0), 0u) << text;
    write_audio_wav_dump(dump, out.get(), err.get());
    EXPECT_EQ(err.text(), text);
}

// ---- switches, options, traces ----------------------------------------------

TEST(AudioOutSwitches, SwitchesSetTheStateAndTheOutput) {
    CapturedStream out;
    AudioOutSwitches sw;
    // Both volumes lie outside 0 to 1024 on purpose: the switches store what they are given, while
    // the game's options are clamped when they are copied.
    sw.music_volume = 2000;
    sw.effects_volume = -5;
    sw.wav_path = "";
    sw.trace = true;
    sw.reverb_off = true;
    AudioOut output;
    game::AudioState state;
    // Clears the trace first, so that finding one afterwards proves the switch made it.
    state.class_sound_trace.reset();
    apply_audio_out_switches(sw, output, state, out.get());
    EXPECT_EQ(state.music_volume, 2000);
    EXPECT_EQ(state.effects_volume, -5);
    // The override flags record that a switch set the volume. Without them copy_audio_options
    // would replace the value with the game's own option on its next run.
    EXPECT_EQ(output.music_override, 1);
    EXPECT_EQ(output.effects_override, 1);
    EXPECT_FALSE(output.wav_dump.has_value()) << "an empty path: no dump";
    EXPECT_EQ(output.trace_on, 1);
    EXPECT_TRUE(state.class_sound_trace.has_value());
    EXPECT_TRUE(state.driver_trace.has_value());
    EXPECT_EQ(state.spu.reverb_unit.enabled, 0);
    EXPECT_EQ(out.text(), "audio: QZ_REVERB=0: no reverb output\n");

    AudioOut plain;
    game::AudioState plain_state;
    const int32_t music = plain_state.music_volume;
    // Default switches must change nothing: the volumes keep the state's own values, no override
    // is set and the reverb stays on. The same stream is used again, so an extra message would
    // show in the final comparison.
    apply_audio_out_switches(AudioOutSwitches{}, plain, plain_state, out.get());
    EXPECT_EQ(plain_state.music_volume, music);
    EXPECT_EQ(plain.music_override, 0);
    EXPECT_EQ(plain.effects_override, 0);
    EXPECT_EQ(plain.trace_on, 0);
    EXPECT_EQ(plain_state.spu.reverb_unit.enabled, 1);
    EXPECT_EQ(out.text(), "audio: QZ_REVERB=0: no reverb output\n") << "nothing more";
}

// The comparison is on text after trimming, not on numbers, so "01" is not "1" and "00" is not
// "0". A switch that is not set matches no value, so leaving it out does not count as "0".
TEST(AudioOutSwitches, TraceAndReverbCompareTrimmedText) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"1", "1", true}, {" 1\t", "1", true}, {"01", "1", false}, {"true", "1", false},
        {"0", "0", true}, {" 0 ", "0", true},  {"00", "0", false}, {"1", "0", false}};
    for (const auto& [text, value, is] : cases)
        EXPECT_EQ(audio_switch_is(std::string(text), value), is) << text << " vs " << value;
    EXPECT_FALSE(audio_switch_is(std::nullopt, "0"));
}

TEST(AudioOptions, TheGameOptionsAreCopiedClampedUnlessASwitchSetThem) {
    struct Case {
        uint8_t music_override, effects_override;
        bool stereo;
        int32_t music, effects;
        int32_t want_music, want_effects;
        uint8_t want_mono;
    };
    // Without an override the option is copied, clamped to 0 to 1024: -3 becomes 0 and 5000
    // becomes 1024. With an override the state's own 77 or 88 stays, for each volume on its own.
    // The mono byte is the inverse of the stereo option and has no override.
    const Case cases[] = {{0, 0, true, 500, 600, 500, 600, 0},     {0, 0, false, -3, 5000, 0, 1024, 1},
                          {1, 0, true, 500, 1024, 77, 1024, 0},    {0, 1, false, 1024, 0, 1024, 88, 1},
                          {1, 1, true, 0, 0, 77, 88, 0}};
    for (const Case& c : cases) {
        AudioOut output;
        output.music_override = c.music_override;
        output.effects_override = c.effects_override;
        game::AudioState state;
        state.music_volume = 77;
        state.effects_volume = 88;
        // Neither 0 nor 1, so the check below fails if the byte is not written at all.
        state.player.mono = 5;
        copy_audio_options(output, state, c.stereo, c.music, c.effects);
        EXPECT_EQ(state.music_volume, c.want_music) << c.music;
        EXPECT_EQ(state.effects_volume, c.want_effects) << c.effects;
        EXPECT_EQ(state.player.mono, c.want_mono);
    }
}

// Two kinds of output share the trace: queued records are printed and removed on the next submit,
// while the state line comes with every sixtieth submit. The first submit here prints the records
// alone.
TEST(AudioTrace, RecordsPrintTheirLinesAndTheStateEverySixtyFrames) {
    AudioOut output;
    game::AudioState state;
    AudioOutSwitches sw;
    sw.trace = true;
    CapturedStream out;
    apply_audio_out_switches(sw, output, state, out.get());
    // The fields are tick, sound, flags, class and slot. The class picks the wording: -2 is a
    // level sound, -1 a footstep, and 0 or more a class sound with the class's name. Class 300 has
    // no name of its own and prints as moby. A slot of -1 is printed as it stands.
    state.class_sound_trace->push_back({12, 3, 0x40, -2, 4});
    state.class_sound_trace->push_back({12, 5, 0x1, -1, -1});
    state.class_sound_trace->push_back({13, 7, 0x0, 0, 2});
    state.class_sound_trace->push_back({13, 8, 0x10, 71, 3});
    state.class_sound_trace->push_back({13, 9, 0x20, 208, 5});
    state.class_sound_trace->push_back({14, 1, 0x2, 300, 6});
    // The second field is the kind of driver call. Kind 5 packs two values into one word, delay in
    // the low byte and feedback in the high byte: 0x2010 gives delay 16 and feedback 32. Kind 6
    // carries a time and a depth. Kind 7 prints nothing, yet its record is removed too.
    state.driver_trace->push_back({99, 5, 6, 0x2010, 1200});
    state.driver_trace->push_back({99, 5, 12, 0x0102, -1});
    state.driver_trace->push_back({100, 6, 0, 90, 300});
    state.driver_trace->push_back({100, 7, 0, 90, 300});
    audio_submit_frame(output, state, out.get(), out.get());
    EXPECT_EQ(out.text(),
              "audio trace: tick 12: level sound 3, flags 0x40 -> slot 4\n"
              "audio trace: tick 12: footstep, level def 5, flags 0x1 -> slot -1\n"
              "audio trace: tick 13: class sound 7 of class 0 (Brannik), flags 0x0 -> slot 2\n"
              "audio trace: tick 13: class sound 8 of class 71 (wrench), flags 0x10 -> slot 3\n"
              "audio trace: tick 13: class sound 9 of class 208 (Vivavezev), flags 0x20 -> slot 5\n"
              "audio trace: tick 14: class sound 1 of class 300 (moby), flags 0x2 -> slot 6\n"
              "audio trace: frame 99: SetReverbEx type 6 (space), depth 1200, delay 16, feedback 32\n"
              "audio trace: frame 99: SetReverbEx type 12 (?), depth -1, delay 2, feedback 1\n"
              "audio trace: frame 100: AutoReverb depth 300 over 90\n");
    // Printed records have to go, or each later submit would print them again and the lists would
    // grow for the whole run.
    EXPECT_TRUE(state.class_sound_trace->empty());
    EXPECT_TRUE(state.driver_trace->empty());

    CapturedStream later;
    state.music.a.state = 0x12;
    state.music.a.track = 3;
    state.music.a.handle = 9;
    state.cutscene = 1;
    // With the submit above these make 59, so the state line is still one submit away.
    for (int i = 2; i < 60; ++i) audio_submit_frame(output, state, later.get(), later.get());
    EXPECT_EQ(later.text(), "");
    audio_submit_frame(output, state, later.get(), later.get());
    state.resume_countdown = 45;
    state.cutscene = 0;
    // Submits 61 to 120 give exactly one more state line. The resume countdown prints as None
    // while it is unset and as Some(45) once set, and the fields left alone repeat their earlier
    // values.
    for (int i = 61; i <= 120; ++i) audio_submit_frame(output, state, later.get(), later.get());
    EXPECT_EQ(later.text(),
              "audio trace: frame 60 (1.00 s): music voices 0 playing, 0 held; speech false; main player state 0x12 "
              "track 3 handle 9; cutscene true; resume in None\n"
              "audio trace: frame 120 (2.00 s): music voices 0 playing, 0 held; speech false; main player state 0x12 "
              "track 3 handle 9; cutscene false; resume in Some(45)\n");
}

// Ten types have names. 10 is the first value past the table and 255 a far one; both must give the
// question mark instead of reading beyond the names.
TEST(AudioTrace, ReverbTypeNames) {
    const char* names[] = {"off", "room", "studio A", "studio B", "studio C", "hall", "space", "echo", "delay", "pipe"};
    for (uint32_t t = 0; t < 10; ++t) EXPECT_STREQ(reverb_type_name(t), names[t]) << t;
    EXPECT_STREQ(reverb_type_name(10), "?");
    EXPECT_STREQ(reverb_type_name(255), "?");
}

// A record is waiting and sixty submits pass, so both the record line and the state line would be
// due. With trace_on at 0 neither may appear.
TEST(AudioTrace, OffPrintsNothing) {
    AudioOut output;
    game::AudioState state;
    state.class_sound_trace.emplace();
    state.class_sound_trace->push_back({1, 1, 0, -2, 0});
    CapturedStream out;
    for (int i = 0; i < 60; ++i) audio_submit_frame(output, state, out.get(), out.get());
    EXPECT_EQ(out.text(), "");
}

// ---- the catch-up -----------------------------------------------------------

TEST(AudioCatchUp, TheAudioTicksFollowTheGameTicksWithACamera) {
    AudioOut output;
    auto mixer = std::make_shared<RecordingFrameMixer>();
    output.mixer = mixer;
    game::AudioState state;
    CapturedStream out;
    // The fourth argument says whether a camera exists. Without one the audio counter stays at 0,
    // so the five ticks are not lost but remain to be caught up.
    audio_catch_up(output, state, 5, false, out.get());
    EXPECT_EQ(output.frame_counter, 0u) << "no camera: nothing is mixed";
    // The counter goes from 0 to 5 in one call, one mix and one submit of 800 frames for each
    // tick.
    audio_catch_up(output, state, 5, true, out.get());
    EXPECT_EQ(output.frame_counter, 5u);
    EXPECT_EQ(mixer->calls(), 5);
    EXPECT_EQ(audio_ring_pending(output), 5u * 800u);
    audio_catch_up(output, state, 5, true, out.get());
    EXPECT_EQ(mixer->calls(), 5) << "kept pace: nothing more";
    // A game tick lower than the audio counter must mix nothing; the catch-up only ever runs
    // forward.
    audio_catch_up(output, state, 4, true, out.get());
    EXPECT_EQ(mixer->calls(), 5) << "never ahead of the game";
    // The mixer notes on each call whether the buffer it got was empty. Samples left from the step
    // before would be submitted twice.
    EXPECT_EQ(mixer->came_empty, std::vector<bool>(5, true)) << "each step mixes into an empty buffer";
    EXPECT_EQ(out.text(), "");
}

// The line belongs to the audio tick and not to the call: it comes when the counter reaches a
// multiple of 600, even in the middle of a long catch-up.
TEST(AudioCatchUp, TheStatusLineComesEverySixHundredAudioTicks) {
    AudioOut output;
    game::AudioState state;
    // Two slots with different non-zero states both count as busy, so the count does not depend on
    // one particular state. Likewise one voice with a non-zero envelope phase counts as active.
    state.voice_table.slots[3].state = 2;
    state.voice_table.slots[29].state = 7;
    state.spu.voices.resize(48);
    state.spu.voices[0].envelope.phase = 1;
    state.plays_sent = 11;
    state.class_started = 2;
    state.class_requests = 3;
    CapturedStream out;
    audio_catch_up(output, state, 599, true, out.get());
    EXPECT_EQ(out.text(), "");
    audio_catch_up(output, state, 600, true, out.get());
    // Nothing plays from the ring here, so it fills and trims: 600 * 800 = 480000 frames went in,
    // 12000 stay and 468000 were dropped.
    const std::string first =
        "audio: tick 600, 2 slots busy, 1 SPU voices active, 0 sounds playing, 11 plays so far (2 of 3 class sounds "
        "got a slot), 0 underruns, 468000 frames dropped, ring 12000 frames\n";
    EXPECT_EQ(out.text(), first);
    // A repeated target of 600 mixes no tick, and 601 to 1199 hold no multiple of 600, so the text
    // must not grow.
    audio_catch_up(output, state, 600, true, out.get());
    audio_catch_up(output, state, 1199, true, out.get());
    EXPECT_EQ(out.text(), first) << "never twice for one tick";
    audio_catch_up(output, state, 1200, true, out.get());
    EXPECT_NE(out.text().find("audio: tick 1200, "), std::string::npos);
}

}  // namespace
}  // namespace qz::engine::audio_out

namespace qz::engine::audio_out {
namespace {

// The limit need not be a multiple of a step. Of the second step only 1000 - 800 = 200 frames are
// taken, and reaching the limit writes the file within that same call.
TEST(WavDump, ALimitWithinAStepTakesOnlyItsShare) {
    const fs::path path = audio_out_tmp("partial-step.wav");
    auto dump = wav_dump_new(path.string(), 1000);
    ASSERT_TRUE(dump.has_value());
    CapturedStream out, err;
    wav_dump_collect(*dump, numbered_frames(800, 0), out.get(), err.get());
    EXPECT_FALSE(dump->written);
    wav_dump_collect(*dump, numbered_frames(800, 1), out.get(), err.get());
    EXPECT_EQ(dump->frames.size(), 1000u);
    EXPECT_TRUE(dump->written);
    // The second step starts at 1, so its 200th frame holds 200 on the left. Taking the end of the
    // step instead of its beginning would give 800.
    EXPECT_EQ(dump->frames.back(), numbered_frames(200, 1).back());
    EXPECT_EQ(audio_out_read_file(path).size(), 44u + 4000u);
}

// Without level sound data the plugin adds neither the stage nor the audio state, so code that
// reads these resources has to cope with a null pointer.
TEST(AudioOutPluginBuild, OnlyLevelSoundDataInstallsTheStage) {
    {
        platform::App app;
        AudioOutPlugin plugin(std::nullopt);
        plugin.build(app);
        EXPECT_EQ(app.world().resource<AudioOut>(), nullptr);
        EXPECT_EQ(app.world().resource<gameplay::AudioState>(), nullptr);
    }
    platform::App app;
    AudioOutPlugin plugin(game::LevelSoundData{});
    plugin.build(app);
    const AudioOut* output = app.world().resource<AudioOut>();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->frame_counter, 0u);
    EXPECT_TRUE(output->frame_buffer.empty());
    EXPECT_NE(app.world().resource<gameplay::AudioState>(), nullptr);
    // The slot is taken once: a second build installs nothing new.
    app.world().remove_resource<AudioOut>();
    plugin.build(app);
    // The level data was used up by the first build. Removing the resource first makes it visible
    // that the second build does not put it back.
    EXPECT_EQ(app.world().resource<AudioOut>(), nullptr);
}

// A new level starts from a fresh audio state, but what the switches set must outlive it. A volume
// is carried over only if its override is set, the traces are made anew when tracing is on, and
// the reverb switch always comes from the old state.
TEST(LevelAudioState, ANewLevelKeepsWhatTheSwitchesSet) {
    struct Case {
        uint8_t music_override, effects_override, trace_on, old_reverb_enabled;
    };
    const Case cases[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}};
    const game::AudioState fresh = game::audio_state_new(game::LevelSoundData{});
    for (const Case& c : cases) {
        AudioOut output;
        output.music_override = c.music_override;
        output.effects_override = c.effects_override;
        output.trace_on = c.trace_on;
        game::AudioState old;
        // 5 and 6 serve as marks of the old state: a case without an override must show the fresh
        // state's volume instead.
        old.music_volume = 5;
        old.effects_volume = 6;
        old.spu.reverb_unit.enabled = c.old_reverb_enabled;
        const game::AudioState next = level_audio_state(output, old, game::LevelSoundData{});
        EXPECT_EQ(next.music_volume, c.music_override ? 5 : fresh.music_volume);
        EXPECT_EQ(next.effects_volume, c.effects_override ? 6 : fresh.effects_volume);
        EXPECT_EQ(next.class_sound_trace.has_value(), c.trace_on != 0);
        EXPECT_EQ(next.driver_trace.has_value(), c.trace_on != 0);
        EXPECT_EQ(next.spu.reverb_unit.enabled, c.old_reverb_enabled);
    }
}

// ---- the scene audio in the output stage ---------------------------------------

// A state with a looping music track 0 over an empty bank.
game::AudioState audio_out_music_state() {
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>();
    auto track = std::make_shared<game::MusicTrack>();
    // 3000 blocks of 16 bytes. Only the first two bytes of each block are changed, and the second
    // is 1 in the last block alone and 0 in the others; the rest stay 0x11.
    std::vector<uint8_t> bytes(16 * 3000, 0x11);
    for (size_t b = 0; b < 3000; ++b) {
        bytes[16 * b] = 0x01;
        bytes[16 * b + 1] = b == 2999 ? 0x01 : 0x00;
    }
    // The length has to be taken before the next line moves the bytes away, since the moved-from
    // vector no longer holds them.
    track->length = bytes.size();
    track->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    track->sample_rate = 48000;
    level.music[0] = track;
    return game::audio_state_new(std::move(level));
}

TEST(AudioTrace, TheStateLineCountsTheSceneAudiosMusicVoicesAndSpeech) {
    AudioOut output;
    game::AudioState state = audio_out_music_state();
    output.trace_on = 1;
    game::start_level_music(state.music);
    // The order matters: the music step yields commands, they are stored in the state, and the mix
    // that follows works on that state. Only then is there a music voice for the pause to hold.
    state.handle_commands = game::music_step(state.music);
    output.mixer->mix_audio_frame(state, kStepFrames, output.frame_buffer);
    game::pause_game_audio(state);
    std::vector<uint8_t> flags(40, 0);
    flags.back() = 1;
    const std::vector<uint8_t> vag =
        formats::testing::vagp_bytes("line", 22050, formats::testing::adpcm_sample(flags));
    // The speech line starts after the pause, so the state shows held music and running speech
    // together. The held voice still counts as playing, hence 1 playing and 1 held.
    game::scene_audio_command(state, game::SceneEvent{1, 0, std::make_shared<const std::vector<uint8_t>>(vag)});
    ASSERT_TRUE(state.speech.has_value());
    CapturedStream out;
    for (int i = 0; i < 60; ++i) audio_submit_frame(output, state, out.get(), out.get());
    EXPECT_NE(out.text().find("music voices 1 playing, 1 held; speech true;"), std::string::npos) << out.text();
}

// The producer mixes for a scene that is active and loaded, but only if the gameplay tick has not
// already done so. If the game may tick under the scene, it is due only when the tick number
// equals the remembered one, since then no tick ran in between. On the first question there is
// nothing to compare, so such a scene is not yet due.
TEST(SceneProducerDue, TheSceneMixesOnlyWhenTheGameplayTickDoesNot) {
    const SceneAudioFlags playing{true, false, true, true};
    const SceneAudioFlags ticking{true, true, true, true};
    const SceneAudioFlags idle{false, false, true, true};
    const SceneAudioFlags unloaded{true, false, false, true};
    struct Case {
        const char* name;
        std::optional<uint64_t> before;
        std::optional<SceneAudioFlags> scene;
        std::optional<uint64_t> tick;
        bool due;
        // What must be remembered afterwards: the current tick when a scene answered, due or not;
        // the old value when there is no scene; nothing when there is no play, so that a later
        // level does not compare with an old tick.
        std::optional<uint64_t> after;
    };
    const Case cases[] = {
        {"no play: forget", 4u, playing, std::nullopt, false, std::nullopt},
        {"no scene: keep", 4u, std::nullopt, 9u, false, 4u},
        {"first, playing", std::nullopt, playing, 9u, true, 9u},
        {"first, gameplay ticks under it", std::nullopt, ticking, 9u, false, 9u},
        {"first, not active", std::nullopt, idle, 9u, false, 9u},
        {"first, not loaded", std::nullopt, unloaded, 9u, false, 9u},
        {"same tick, ticking scene", 9u, ticking, 9u, true, 9u},
        {"new tick, ticking scene", 8u, ticking, 9u, false, 9u},
        {"new tick, scene alone", 8u, playing, 9u, true, 9u},
        {"remembered, not active", 9u, idle, 9u, false, 9u},
        {"remembered, not loaded", 9u, unloaded, 9u, false, 9u},
    };
    for (const Case& c : cases) {
        // The function changes its first argument, so each case works on a copy and both the
        // answer and the memory are checked.
        std::optional<uint64_t> remembered = c.before;
        EXPECT_EQ(scene_producer_due(remembered, c.scene, c.tick), c.due) << c.name;
        EXPECT_EQ(remembered, c.after) << c.name;
    }
}

// The flags are, in order, active, game ticks under it, loaded, and whether the game audio step
// runs. The second is false only when the view shows a scene and the tick is not allowed; a
// missing view or scene_active 0 counts as ticking. A player whose scene is absent is active but
// not loaded. Without a scene state there is no answer at all.
TEST(SceneAudioFlags, TheScenePlayerAndThePlayViewAnswer) {
    const auto loaded = std::make_shared<const formats::CutScene>();
    struct Case {
        const char* name;
        bool state, player, scene, view;
        uint8_t scene_active;
        uint32_t allowed;
        std::optional<SceneAudioFlags> want;
    };
    const Case cases[] = {
        {"no scene state", false, false, false, true, 1, 1, std::nullopt},
        {"no scene playing", true, false, false, true, 0, 0, SceneAudioFlags{false, true, false, true}},
        {"a scene under which the game ticks", true, true, true, true, 1, 1, SceneAudioFlags{true, true, true, true}},
        {"a scene holding the game tick", true, true, true, true, 1, 0, SceneAudioFlags{true, false, true, true}},
        {"a player without its scene", true, true, false, true, 1, 0, SceneAudioFlags{true, false, false, true}},
        {"the view not showing a scene", true, true, true, true, 0, 0, SceneAudioFlags{true, true, true, true}},
        {"no play view", true, true, true, false, 0, 0, SceneAudioFlags{true, true, true, true}},
    };
    for (const Case& c : cases) {
        gameplay::SceneFrameState scenes;
        if (c.player) scenes.player.emplace();
        // Reaches into the player, so a case with scene set must have player set as well.
        if (c.scene) scenes.player->scene = loaded;
        gameplay::PlayView view;
        view.scene_active = c.scene_active;
        view.game_tick_allowed = c.allowed;
        EXPECT_EQ(scene_audio_flags(c.state ? &scenes : nullptr, c.view ? &view : nullptr), c.want) << c.name;
    }
}

// A scene of four frames asked for by the game and played to its end by the
// scene frame system's runs; after every run (where the program runs the
// cut-scene producer: after the game tick) the producer is asked whether it
// mixes. Run 0 has no scene yet, the request starts it on run 1, the run
// after the player's last step ends it, one more run follows.
TEST(SceneAudioFlags, TheProducerIsDueOnTheScenesStepsThatNoGameTickCovers) {
    const formats::testing::SceneChunkSpec chunk = formats::testing::scene_chunk_of(4, 0, formats::SceneRegion::Ntsc);
    const std::vector<uint8_t> lump = formats::testing::scene_lump_of(std::span(&chunk, 1));
    // The loader ignores its first argument and always reads from the one lump built above, so the
    // test needs no files.
    const gameplay::SceneLoader load = [&](uint32_t, uint64_t scene) -> Res<formats::CutScene> {
        return with_context(formats::load_scene_lump(lump, scene, formats::SceneRegion::Ntsc), "lump");
    };
    const size_t steps = test_support::scene_player_steps(4);
    const size_t runs = steps + 3;  // run 0, the steps (runs 1..steps), the end, one after
    struct Case {
        const char* name;
        bool scene;            // the game asks for the scene before run 1
        bool tick_runs;        // a game tick runs in every step
        bool scene_holds;      // the play view holds the game tick while the scene plays
        size_t first_asked;    // the producer's first run
        size_t first_due, last_due;  // 0: never
    };
    // The columns show the effect of the remembered tick. Where only the tick stands still, the
    // first question just records it, so being first asked on run 2 makes run 3 the first one due.
    // Where the scene holds the tick, the flag alone decides, so a producer first asked on run 1
    // is due at once, even if the tick number still moves.
    const Case cases[] = {
        {"no scene", false, false, false, 0, 0, 0},
        {"the game ticks under the scene", true, true, false, 0, 0, 0},
        {"the tick held (a fade to black)", true, false, false, 0, 1, steps},
        {"the scene holds the tick", true, false, true, 0, 1, steps},
        {"the scene holds it, one tick let through", true, true, true, 0, 1, steps},
        {"first asked while it plays, the tick held", true, false, false, 2, 3, steps},
        {"first asked at its start, the tick held", true, false, false, 1, 2, steps},
        {"first asked at its start, the scene holding", true, false, true, 1, 1, steps},
    };
    for (const Case& c : cases) {
        game::Play play;
        play.tick.frame = 40;
        gameplay::SceneFrameState state;
        gameplay::PlayView view;
        gameplay::SceneRunInputs in;
        in.view = &view;
        std::optional<uint64_t> remembered;
        std::string due;
        std::string want;
        for (size_t run = 0; run < runs; ++run) {
            if (run == 1 && c.scene) play.game.flow_requests = {{0, 0, 2}};
            gameplay::scene_frame_run(state, play, 1, load, in);
            // Must stand between the scene run and the question: the run sets scene_active, and
            // the producer reads the allowed word right after.
            if (c.scene_holds && view.scene_active != 0) view.game_tick_allowed = 0;
            if (c.tick_runs) play.tick.frame += 1;
            const bool in_range = c.first_due != 0 && run >= c.first_due && run <= c.last_due;
            want += in_range ? 'D' : '-';
            // No call is made before the producer's first run, so its memory stays empty and the
            // first question really is the first.
            if (run < c.first_asked) {
                due += '-';
                continue;
            }
            // Each run adds one letter, D for due, so a failure prints the whole sequence and
            // shows which run went wrong.
            due += scene_producer_due(remembered, scene_audio_flags(&state, &view), play.tick.frame) ? 'D' : '-';
        }
        EXPECT_EQ(due, want) << c.name;
        EXPECT_FALSE(state.player.has_value()) << c.name << ": the scene ended";
    }
}

// PS2 floats have no infinities or NaNs, but the same bits read by the host do, and one such value
// would spread through the distance arithmetic. They become the largest finite float with the sign
// kept: 0x7F800000 gives max, 0xFFC00000 gives -max.
TEST(ListenerFromCamera, TheCameraAndTheHeroWithEveryFloatMadeFinite) {
    using formats::Ps2Float;
    game::CameraOutput camera;
    camera.eye = {Ps2Float::from_host(1.5f), Ps2Float::from_bits(0x7F800000), Ps2Float::from_bits(0xFFC00000)};
    for (size_t r = 0; r < 3; ++r)
        camera.rows[r] = {Ps2Float::from_host(float(r) + 0.25f), Ps2Float::from_host(-float(r)),
                          Ps2Float::from_host(8.0f * float(r)), Ps2Float::from_host(99.0f)};
    // The fourth value of each row, 99, must not reach the listener, and neither does the hero's
    // position: only the water level is taken from the record, and hero_position stays zero for
    // the caller to fill.
    game::HeroRecord hero;
    hero.position = {Ps2Float::from_host(7.0f), Ps2Float::from_host(8.0f), Ps2Float::from_host(9.0f), {}};
    hero.water_level = Ps2Float::from_bits(0xFF800000);
    const game::ListenerFrame f = listener_from_camera(camera, hero, 1);
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(f.camera_position, (game::SlotPoint{1.5f, big, -big}));
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(f.camera_rows[r], (game::SlotPoint{float(r) + 0.25f, -float(r), 8.0f * float(r)})) << r;
    EXPECT_EQ(f.water_height, -big);
    EXPECT_EQ(f.underwater, 1);
    EXPECT_EQ(f.hero_position, (game::SlotPoint{0, 0, 0})) << "the caller's";
}

TEST(AudioOptions, TheUnderwaterByteFollowsTheView) {
    game::AudioState state;
    copy_audio_underwater(state, true);
    EXPECT_EQ(state.underwater, 1);
    copy_audio_underwater(state, true);
    EXPECT_EQ(state.underwater, 1);
    copy_audio_underwater(state, false);
    EXPECT_EQ(state.underwater, 0);
}

// The mode is copied as a whole 32-bit word without a range check, so even 0xffffffff arrives
// unchanged. Without a game it goes back to 0 instead of keeping the last mode.
TEST(AudioOptions, TheViewModeIsTheGamesModeWord) {
    game::AudioState state;
    for (const uint32_t mode : {6u, 2u, 1u, 0xffffffffu}) {
        copy_audio_view_mode(state, mode);
        EXPECT_EQ(state.view_mode, mode);
    }
    copy_audio_view_mode(state, std::nullopt);
    EXPECT_EQ(state.view_mode, 0u) << "no game: 0";
}

// The scene player as the producer sees it: the flags it answers and how
// often it was asked.
class RecordingSceneAudio final : public ActiveSceneAudio {
public:
    std::optional<SceneAudioFlags> flags;
    // Mutable because active_scene is const, yet the test has to see whether the system asked at
    // all.
    mutable int asked = 0;
    std::optional<SceneAudioFlags> active_scene(const platform::World&) const override {
        ++asked;
        return flags;
    }
};

TEST(AudioOutputSystem, AScenePlayingAloneIsMixedAndSubmittedEveryStep) {
    platform::App app;
    platform::World& w = app.world();
    w.insert_resource(AudioOut{});
    gameplay::AudioState state;
    // Assigns only the game part of the resource, since the builder returns the base type and the
    // world stores the derived one.
    static_cast<game::AudioState&>(state) = audio_out_music_state();
    w.insert_resource(std::move(state));
    // The test keeps its own pointer to the fake, so it can change the answer and read the count
    // after the world has taken the source.
    auto scene = std::make_shared<RecordingSceneAudio>();
    w.insert_resource(SceneAudioSource{scene, std::nullopt});
    // The scene events wait in a queue outside the world, so what another test pushed would
    // otherwise be run here.
    game::drain_scene_events();

    // The program's answer without the scene frame state: none, nothing is mixed.
    w.insert_resource(SceneAudioSource{});
    audio_output_system(w);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 0u);
    w.insert_resource(SceneAudioSource{scene, std::nullopt});

    audio_output_system(w);
    EXPECT_EQ(scene->asked, 0) << "no level in play";
    gameplay::Play play;
    play.game.tick.frame = 40;
    w.insert_resource(std::move(play));
    scene->flags = SceneAudioFlags{true, false, true, true};
    game::push_scene_event(game::SceneEvent{0, 0, nullptr});
    audio_output_system(w);
    const auto* out = w.resource<AudioOut>();
    const auto* st = w.resource<gameplay::AudioState>();
    EXPECT_EQ(out->frame_counter, 1u);
    EXPECT_TRUE(out->frame_buffer.empty());
    EXPECT_EQ(audio_ring_pending(*out), kStepFrames);
    EXPECT_EQ(st->cutscene, 1) << "the scene start ran";
    EXPECT_EQ(st->audio_frames, 1u) << "the game audio step ran with the scene's flag";
    EXPECT_EQ(st->music.a.state, game::kMusicOpening);

    // The tick is still 40, but the scene does not let the game tick, so this step is due
    // regardless of the remembered number.
    audio_output_system(w);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 2u);
    // A scene under which gameplay ticks: heard through the tick once a tick ran.
    scene->flags = SceneAudioFlags{true, true, true, false};
    w.resource_bypass_change<gameplay::Play>()->game.tick.frame = 41;
    // The tick went from 40 to 41 while the scene lets the game tick, so that tick has done the
    // mixing. The system mixes nothing but remembers 41, which makes the next call due.
    audio_output_system(w);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 2u);
    audio_output_system(w);  // no tick ran since
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 3u);
    // Three steps were mixed but only two ran the game audio step: on the third the last flag was
    // false, and mixing goes on without it.
    EXPECT_EQ(w.resource<gameplay::AudioState>()->audio_frames, 2u) << "run-frame-update off";
    // The calls made without a level in play do not ask; the four after the level was inserted ask
    // once each.
    EXPECT_EQ(scene->asked, 4);
}

// The program's answer in the system: the scene frame state's player and the
// play view decide, step by step.
TEST(AudioOutputSystem, TheScenePlayedByTheSceneFrameStateIsMixedWhileItHoldsTheTick) {
    platform::App app;
    platform::World& w = app.world();
    w.insert_resource(AudioOut{});
    gameplay::AudioState state;
    static_cast<game::AudioState&>(state) = audio_out_music_state();
    w.insert_resource(std::move(state));
    w.insert_resource(SceneAudioSource{});
    game::drain_scene_events();
    gameplay::Play play;
    play.game.tick.frame = 7;
    w.insert_resource(std::move(play));
    gameplay::PlayView view;
    w.insert_resource(std::move(view));
    w.insert_resource(gameplay::SceneFrameState{});
    const auto frames = [&] { return w.resource<AudioOut>()->frame_counter; };
    audio_output_system(w);
    EXPECT_EQ(frames(), 0u) << "no scene";
    w.resource_bypass_change<gameplay::SceneFrameState>()->player.emplace();
    w.resource_bypass_change<gameplay::SceneFrameState>()->player->scene = std::make_shared<const formats::CutScene>();
    // This pointer is used across the later runs, which works because no new PlayView is inserted
    // after this point.
    gameplay::PlayView* v = w.resource_bypass_change<gameplay::PlayView>();
    v->scene_active = 1;
    v->game_tick_allowed = 0;
    v->scene_camera_tag = 1;
    // The first question finds no remembered tick, but the scene holds the tick, so the step is
    // due at once and tick 7 is remembered.
    audio_output_system(w);
    EXPECT_EQ(frames(), 1u) << "the scene holds the tick";
    v->game_tick_allowed = 1;
    w.resource_bypass_change<gameplay::Play>()->game.tick.frame = 8;
    // With the tick allowed again and moved to 8 the game has done the mixing; the call only
    // remembers 8, and the next one, still at tick 8, is due.
    audio_output_system(w);
    EXPECT_EQ(frames(), 1u) << "a game tick ran under it";
    audio_output_system(w);
    EXPECT_EQ(frames(), 2u) << "none ran since";
    w.resource_bypass_change<gameplay::SceneFrameState>()->player.reset();
    audio_output_system(w);
    EXPECT_EQ(frames(), 2u) << "the scene over";
}

// The plugin's own source looks up the scene state in the world on each question, so it answers
// none first and a scene as soon as the state is inserted, with no need to build again.
TEST(AudioOutPluginBuild, TheCutScenePathAsksTheScenesFrameState) {
    platform::App app;
    AudioOutPlugin plugin(game::LevelSoundData{});
    plugin.build(app);
    const SceneAudioSource* source = app.world().resource<SceneAudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->scene->active_scene(app.world()).has_value()) << "no scene state yet";
    EXPECT_FALSE(source->remembered_tick.has_value());
    gameplay::SceneFrameState scenes;
    scenes.player.emplace();
    scenes.player->scene = std::make_shared<const formats::CutScene>();
    app.world().insert_resource(std::move(scenes));
    gameplay::PlayView view;
    view.scene_active = 1;
    app.world().insert_resource(std::move(view));
    // game_tick_allowed was left at its default, and together with scene_active 1 that reads as a
    // scene holding the tick.
    EXPECT_EQ(source->scene->active_scene(app.world()), (SceneAudioFlags{true, false, true, true}));
}

// With tag 1 the listener uses the scene camera, its axes put into the rows as forward, side, up:
// row 0 starts with 40, row 1 has 21 in y, row 2 has 32 in z. With another tag the play view's own
// eye and rows are used, and without a view the camera is all zero.
TEST(SceneListenerCamera, TheScenesOwnCameraWhileThePlayViewHoldsOne) {
    using formats::Ps2Float;
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    gameplay::PlayView play;
    play.view.eye = {f(1), f(2), f(3)};
    play.view.rows[0] = {f(10), f(11), f(12), f(13)};
    play.scene_camera.position = {f(5), f(6), f(7)};
    play.scene_camera.side = {f(20), f(21), f(22)};
    play.scene_camera.up = {f(30), f(31), f(32)};
    play.scene_camera.forward = {f(40), f(41), f(42)};
    struct Case {
        const char* name;
        bool with_view;
        uint8_t tag;
        float eye_x, row0_x, row1_y, row2_z;
    };
    const Case cases[] = {
        {"the scene's camera", true, 1, 5, 40, 21, 32},
        {"no scene camera (tag 2)", true, 2, 1, 10, 0, 0},
        {"no play view", false, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        play.scene_camera_tag = c.tag;
        const game::CameraOutput v = scene_listener_camera(c.with_view ? &play : nullptr);
        EXPECT_EQ(v.eye[0].to_host(), c.eye_x) << c.name;
        EXPECT_EQ(v.rows[0].x.to_host(), c.row0_x) << c.name;
        EXPECT_EQ(v.rows[1].y.to_host(), c.row1_y) << c.name;
        EXPECT_EQ(v.rows[2].z.to_host(), c.row2_z) << c.name;
        if (c.tag == 1 && c.with_view) {
            EXPECT_EQ(v.eye[2].to_host(), 7.0f);
            // The scene camera's axes have three values, so the fourth lane must be cleared; the
            // play view's row 0 has 13 there, which would show if the rows were mixed.
            EXPECT_EQ(v.rows[0].w.bits, 0u) << "the fourth lane clear";
            EXPECT_EQ(v.rows[1].x.to_host(), 20.0f);
            EXPECT_EQ(v.rows[2].x.to_host(), 30.0f);
        }
    }
}

// Runs the copy through the real schedule instead of calling it, so it also shows that the plugin
// registers the system in FixedUpdate. Both directions are checked, because the byte must also go
// back to 0.
TEST(AudioOptions, TheOptionSystemCopiesTheUnderwaterViewEveryFixedStep) {
    platform::App app;
    AudioOutPlugin plugin(game::LevelSoundData{});
    plugin.build(app);
    app.finish();
    platform::World& w = app.world();
    FogSettings fog;
    fog.underwater = true;
    w.insert_resource(std::move(fog));
    w.run_schedule(platform::schedule::FixedUpdate);
    EXPECT_EQ(w.resource<gameplay::AudioState>()->underwater, 1);
    w.resource_bypass_change<FogSettings>()->underwater = false;
    w.run_schedule(platform::schedule::FixedUpdate);
    EXPECT_EQ(w.resource<gameplay::AudioState>()->underwater, 0);
}

// The game ticks on without a camera while the audio waits. Once an entity has both a camera and a
// transform, the next PostUpdate mixes all three missing ticks in one run, which queues 3 * 800 =
// 2400 frames.
TEST(AudioCatchUp, TheSystemMixesTheMissingTicksOnceACameraLooks) {
    platform::App app;
    AudioOutPlugin plugin(game::LevelSoundData{});
    plugin.build(app);
    app.finish();
    platform::World& w = app.world();
    w.insert_resource(GameTicks{3});
    w.run_schedule(platform::schedule::PostUpdate);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 0u) << "no camera";
    const platform::Entity cam = w.spawn();
    w.insert(cam, platform::Camera{});
    w.insert(cam, platform::Transform{});
    w.run_schedule(platform::schedule::PostUpdate);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 3u);
    EXPECT_EQ(audio_ring_pending(*w.resource<AudioOut>()), 3 * kStepFrames);
}

}  // namespace
}  // namespace qz::engine::audio_out
