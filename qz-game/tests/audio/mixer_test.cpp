/*
 * Drives mix_audio_frame over a synthetic sound bank and checks the order of its work: queued
 * commands run first, then the music hold if the music is held, then the frames with a driver tick
 * at each multiple of 200 output frames. The small tests build a MixerRig, queue commands in its
 * state, call mix() and look at the replies, the frames and the player. Two larger runs feed long
 * command schedules and random banks through the same entry point and reduce the results to
 * digests. The state carries over from call to call, so the order of mix() calls within a test
 * matters, while each new rig starts from the same state.
 */
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/audio/scene.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/grains.hpp"
#include "qz-game/src/audio/music.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::game {
namespace {

namespace ft = formats::testing;

// Stores up to three parameters as little-endian 16-bit words in bytes 0 to 5. Negative values
// keep their two's complement form: -30 is 0xffe2 and becomes e2 ff.
ft::GrainSpec mixer_g(uint32_t kind, uint32_t delay = 0, int16_t p0 = 0, int16_t p1 = 0, int16_t p2 = 0) {
    ft::GrainSpec g{kind, delay, {}};
    const int16_t w[3] = {p0, p1, p2};
    for (size_t k = 0; k < 3; ++k) {
        g.params[2 * k] = uint8_t(uint16_t(w[k]) & 0xff);
        g.params[2 * k + 1] = uint8_t(uint16_t(w[k]) >> 8);
    }
    return g;
}

// Fills an LFO grain (kind 4) byte by byte. Depth is a signed 16-bit word and rate a 32-bit one,
// both little-endian: depth 300 = 0x012c gives 2c 01 in bytes 6 and 7, rate 0x9000 gives 00 90 00
// 00 in bytes 12 to 15.
ft::GrainSpec mixer_lfo(uint8_t slot, uint8_t target, uint8_t wave, int16_t depth, int32_t rate, uint8_t flags) {
    ft::GrainSpec g{4, 0, {}};
    g.params[0] = slot, g.params[1] = target, g.params[3] = wave, g.params[8] = flags;
    g.params[4] = 0x00, g.params[5] = 0x03;  // duty 768
    g.params[6] = uint8_t(uint16_t(depth)), g.params[7] = uint8_t(uint16_t(depth) >> 8);
    g.params[10] = 0x40;
    for (size_t k = 0; k < 4; ++k) g.params[12 + k] = uint8_t(uint32_t(rate) >> (8 * k));
    return g;
}

ft::GrainSpec mixer_tone(uint32_t kind, uint32_t sample, int8_t note, int8_t vol, int16_t pan, uint16_t flags,
                         uint32_t delay) {
    // The fixture's tone grain supplies the sample, the note and the remaining bytes; volume, pan
    // and flags are then written over it, so they have to come after this call.
    ft::GrainSpec g = ft::tone_grain(kind, sample, note, 16);
    g.delay = delay;
    g.params[1] = uint8_t(vol);
    g.params[4] = uint8_t(uint16_t(pan)), g.params[5] = uint8_t(uint16_t(pan) >> 8);
    g.params[14] = uint8_t(flags), g.params[15] = uint8_t(flags >> 8);
    return g;
}

// Four sounds whose programs hold every grain kind the driver knows and
// some it only counts, on the fixture's three samples.
std::vector<uint8_t> mixer_bank_bytes() {
    // The position in this list is the sound number that the play commands use, so reordering the
    // sounds changes what the tests play. Number 4 is the first one the bank doesn't have.
    std::vector<ft::SoundSpec> s(4);
    s[0].vol = 110, s[0].pan = 20;
    s[0].grains = {mixer_tone(1, 48, 60, 100, 0, 0x0001, 0),
                   mixer_lfo(0, 3, 1, 300, 0x9000, 0),
                   mixer_lfo(1, 2, 3, 200, 0x20000, 2),
                   mixer_g(28, 30, 40),
                   mixer_tone(9, 0, -60, -5, -5, 0, 10),
                   mixer_g(26, 20, 40),
                   mixer_g(29, 0, -30),
                   mixer_g(38, 4),
                   mixer_g(24, 2),
                   mixer_g(0, 1)};
    s[1].vol = 90, s[1].vol_group = 1, s[1].pan = 300;
    // The loop from kind 21 to kind 22 holds grains with delays of 6, 20 and 30. A loop without
    // any delay would raise a driver warning that mixer_run_digests requires to be absent.
    s[1].grains = {mixer_g(30, 0, -1, 0),
                   mixer_g(21),
                   mixer_tone(1, 96, 72, -6, -1, 0x0001, 6),
                   mixer_g(27, 20, 60),
                   mixer_g(32, 0, -1),
                   mixer_g(34, 0, -1, 0, 4),
                   mixer_g(23),
                   mixer_g(22, 30),
                   mixer_lfo(2, 1, 5, 700, 0x12000, 0),
                   mixer_lfo(3, 4, 2, 900, 0x30000, 1),
                   mixer_g(41, 50),
                   mixer_g(0, 40)};
    s[2].vol = 127, s[2].vol_group = 2, s[2].pan = -1;
    // Kind 25 makes a choice among the three tones that follow: although all three have delay 0, a
    // start of this sound plays just one of them.
    s[2].grains = {mixer_g(25, 0, 3, 1, 0),
                   mixer_tone(1, 48, 48, 120, 90, 0x0001, 0),
                   mixer_tone(1, 48, 55, 120, 270, 0, 0),
                   mixer_tone(1, 96, 62, 100, 180, 0x0001, 0),
                   mixer_g(39, 15, 2, 1, 1),
                   mixer_tone(9, 0, -72, 80, 45, 0, 0),
                   mixer_tone(1, 0, 67, 80, 315, 0, 0),
                   mixer_g(35, 0, 1),
                   mixer_g(31, 5, 2, -10, 20),
                   mixer_g(40, 0, 7, 2),
                   mixer_g(44, 0, 2, -4),
                   mixer_g(33, 0, -4),
                   mixer_g(37, 25, 1, 2),
                   mixer_g(35, 0, 2),
                   mixer_g(42, 40),
                   mixer_g(43, 0)};
    s[3].vol = 80, s[3].pan = 90;
    // This sound is here for the driver's warnings: two tones with special flags, a kind 22 with
    // no kind 21 before it, and a row of kinds with no parameters. mixer_run_digests checks that
    // the warnings were raised, so a grain removed here can make it fail.
    s[3].grains = {mixer_tone(1, 0, 60, 90, 0, 0x0008, 0),
                   mixer_tone(1, 0, 60, 90, 0, 0x0010, 0),
                   mixer_g(36, 0, 77),
                   mixer_g(22, 0),
                   mixer_g(2),
                   mixer_g(3),
                   mixer_g(5),
                   mixer_g(6),
                   mixer_g(7),
                   mixer_g(8),
                   mixer_g(10),
                   mixer_g(20),
                   mixer_g(45, 3),
                   mixer_tone(1, 48, 64, 127, 10, 1, 8),
                   mixer_g(0, 90)};
    // The tones name their samples by byte offset into this data: 0, 48 and 96.
    return ft::sound_bank_bytes(s, ft::fixture_sample_data());
}

// Makes a track whose last block alone carries the end flag. There must be at least one block,
// since flags.back() on an empty vector is undefined. 40 blocks give 640 bytes, which decode to 40
// * 28 = 1120 samples.
std::shared_ptr<const MusicTrack> mixer_track(uint64_t blocks, uint32_t rate) {
    std::vector<uint8_t> flags(blocks, 0);
    flags.back() = 1;
    auto t = std::make_shared<MusicTrack>();
    std::vector<uint8_t> bytes = ft::adpcm_sample(flags);
    // The length has to be read before the bytes are moved into the shared vector on the next
    // line.
    t->length = bytes.size();
    t->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    t->sample_rate = rate;
    return t;
}

// Parses the bank and builds the tracks anew on each call, so two states made here start out equal
// and share nothing. The comparison with a twin state below depends on that.
AudioState mixer_state() {
    LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>(formats::parse_sound_bank(mixer_bank_bytes()).value());
    level.music[0] = mixer_track(40, 44100);
    level.music[1] = mixer_track(12, 22050);
    return audio_state_new(std::move(level));
}

// Records the calls of the music hold and what the state looked like then.
struct MixerHoldLog final : MusicHold {
    std::vector<uint64_t> output_frames;
    std::vector<size_t> handles;
    // Only takes notes and leaves the handles alone, so the music plays on even while it is marked
    // as held.
    void hold_music(AudioState& state) override {
        output_frames.push_back(state.output_frames);
        handles.push_back(state.music_handles.size());
    }
};

// Keeps state and hold log over several calls, while mix() empties the output first, so out holds
// the frames of the last call only. mix(0) runs the queued commands without producing a frame or a
// tick.
struct MixerRig {
    AudioState state = mixer_state();
    std::vector<StereoFrame> out;
    MixerHoldLog hold;
    void mix(uint64_t frames = kMixFrames) {
        out.clear();
        mix_audio_frame(state, frames, out, hold);
    }
};

TEST(MixAudioFrame, SoundCommandsRunInOrderAndAnswer) {
    MixerRig rig;
    // Covers a command that works and one that fails for each kind of lookup: handle 99 was not
    // given out, and sound 200 is not in the bank of four. The end command stands before the last
    // play to show that the rest of the queue is dropped.
    rig.state.sound_commands = {PlaySoundCommand{0, 1024, kOwnPan, 0, 0, 5},
                                PlaySoundCommand{2, 512, 30, 128, 0, 6},
                                StopSoundCommand{1},
                                UpdateSoundCommand{1, 0x01, 300, 0, 0, 0, 7},
                                QuerySoundCommand{1, 8},
                                QuerySoundCommand{99, 9},
                                PlaySoundCommand{200, 1024, 0, 0, 0, 10},
                                SetGroupVolumeCommand{2, 512},
                                EndCommand{},
                                PlaySoundCommand{0, 1024, 0, 0, 0, 11}};
    rig.mix(0);  // no driver tick: the stopped sound is still there to look at
    EXPECT_TRUE(rig.state.sound_commands.empty());
    ASSERT_EQ(rig.state.sound_replies.size(), 6u);
    // Each row is tag, value, started. Handles count from 1 and 0 means failure, so the play of
    // sound 200 answers {10, 0, 1}: it is still marked as the answer to a play. Stop and group
    // volume commands give no reply.
    const std::vector<std::array<int64_t, 3>> expected = {{5, 1, 1}, {6, 2, 1}, {7, 1, 0},
                                                          {8, 1, 0}, {9, 0, 0}, {10, 0, 1}};
    for (size_t k = 0; k < expected.size(); ++k) {
        const SoundReply& r = rig.state.sound_replies[k];
        EXPECT_EQ((std::array<int64_t, 3>{int64_t(r.tag), r.value, r.started}), expected[k]) << k;
    }
    EXPECT_EQ(rig.state.player.group_volumes[2], 512);
    EXPECT_EQ(rig.state.player.next_handle, 3) << "the record after the end was discarded";
    EXPECT_EQ(rig.state.player.playing.at(1).volume_scale, 300) << "an update after a stop still finds the sound";
    // Replies stay until the game side drains them.
    rig.state.sound_commands = {QuerySoundCommand{2, 12}};
    rig.mix();
    // The six replies of the first call are still there, and the new query adds the seventh.
    EXPECT_EQ(rig.state.sound_replies.size(), 7u);
}

TEST(MixAudioFrame, AStartedSoundHasRunItsZeroDelayGrainsBeforeTheFirstFrame) {
    MixerRig rig;
    // Ticks fall on frame counts that are multiples of 200, so a single frame at count 1 has none.
    // The tone counted below must therefore have been started by the play command itself.
    rig.state.output_frames = 1;  // no driver tick before the first frame
    rig.state.sound_commands = {PlaySoundCommand{2, 1024, kOwnPan, 0, 0, 1}};
    rig.mix(1);
    EXPECT_EQ(rig.state.player.tick_count, 0u);
    // One, not three: the choice at the head of sound 2 lets a single one of its zero-delay tones
    // through.
    EXPECT_EQ(rig.state.player.tones_started, 1u);
    EXPECT_EQ(rig.state.peak_voices, 1u);
}

TEST(MixAudioFrame, TheDriverTicksOnTheGlobalFrameCount) {
    struct Row {
        uint64_t from;
        uint64_t frames;
        uint64_t ticks;
    };
    // The ticks are the multiples of 200 from `from` up to, but not including, from + frames.
    // Starting at 199 with 802 frames covers 199 to 1000 and so 200, 400, 600, 800 and 1000, five
    // ticks. Starting at 600 with no frames gives none, although 600 is itself a multiple.
    const Row rows[] = {{0, 800, 4}, {0, 1, 1}, {1, 199, 0}, {1, 200, 1}, {150, 100, 1}, {199, 802, 5}, {600, 0, 0}};
    for (const Row& r : rows) {
        MixerRig rig;
        rig.state.output_frames = r.from;
        rig.mix(r.frames);
        EXPECT_EQ(rig.state.player.tick_count, r.ticks) << r.from << " " << r.frames;
        EXPECT_EQ(rig.state.output_frames, r.from + r.frames);
        EXPECT_EQ(rig.out.size(), r.frames);
    }
}

TEST(MixAudioFrame, SilenceGivesZeroFramesAndAppends) {
    MixerRig rig;
    // Three marked frames go in first, to show that the mixer adds behind what is there and leaves
    // it unchanged.
    std::vector<StereoFrame> out(3, StereoFrame{7, 7});
    mix_audio_frame(rig.state, 800, out, rig.hold);
    ASSERT_EQ(out.size(), 803u);
    EXPECT_EQ(out[2], (StereoFrame{7, 7}));
    for (size_t k = 3; k < out.size(); ++k) ASSERT_EQ(out[k], StereoFrame{}) << k;
    EXPECT_EQ(rig.state.peak_voices, 0u);
    EXPECT_TRUE(rig.hold.output_frames.empty()) << "the music is not held";
}

TEST(MixAudioFrame, FramesAreTheMixWordsHalves) {
    MixerRig rig;
    AudioState twin = mixer_state();
    const std::vector<SoundCommand> start = {PlaySoundCommand{0, 1024, 60, 0, 0, 1},
                                             PlaySoundCommand{2, 1024, 300, 0, 0, 2}};
    rig.state.sound_commands = start;
    rig.mix();
    // The same state by hand: commands, then a tick and a frame word at a time.
    GrainInterpreter grains;
    // The order copies that of the mixer: all sounds are started before the first tick. One
    // interpreter serves the starts and the ticks.
    for (const SoundCommand& c : start) {
        const auto& p = std::get<PlaySoundCommand>(c);
        sound_start(twin.player, *twin.level.bank, twin.spu, grains, p.sound, p.volume, p.pan, p.note, p.bend);
    }
    bool loud = false;
    for (uint64_t k = 0; k < kMixFrames; ++k) {
        // The tick comes before the frame of the same count. k can stand for the global frame
        // count here because the twin starts at 0.
        if (k % 200 == 0) sound_driver_tick(twin.player, *twin.level.bank, twin.spu, grains);
        const uint32_t w = spu_mix_frame(twin.spu);
        // The low half of the mix word is the left channel and the high half the right, both
        // signed: 0xffff0001 would be left 1, right -1.
        ASSERT_EQ(rig.out[k].left, int16_t(uint16_t(w & 0xffff))) << k;
        ASSERT_EQ(rig.out[k].right, int16_t(uint16_t(w >> 16))) << k;
        // Two silent outputs would also be equal, so the test asks for some sample of real size as
        // well.
        loud = loud || rig.out[k].left < -100 || rig.out[k].right > 100;
    }
    EXPECT_TRUE(loud);
    EXPECT_GE(rig.state.peak_voices, 2u);
}

TEST(MixAudioFrame, ReverbFadesTakeTheirDurationInFrames) {
    struct Row {
        uint16_t duration;
        int32_t target;
        uint64_t frames;  // until the depth is the target
        float reached;
    };
    // A duration unit lasts one driver tick of 200 frames, so 12 gives 2400, and duration 0 still
    // takes one frame. Targets are clamped to 0 to 32767: -5 becomes 0, and 0x9000 = 36864 becomes
    // 32767.
    const Row rows[] = {
        {0, 0x1000, 1, 4096.0f}, {12, 0x1000, 2400, 4096.0f}, {1, -5, 200, 0.0f}, {1, 0x9000, 200, 32767.0f}};
    for (const Row& r : rows) {
        MixerRig rig;
        rig.state.sound_commands = {SetReverbCommand{6, 0, 0, 0x3000}, FadeReverbCommand{r.duration, r.target}};
        // Mixing no frames sets the fade up without advancing it, so the full frame count can be
        // read.
        rig.mix(0);
        const ReverbUnit& unit = rig.state.spu.reverb_unit;
        EXPECT_EQ(unit.depth_frames, int32_t(r.frames));
        EXPECT_EQ(unit.depth_target, r.reached);
        if (r.frames > 1) {
            // Stops one frame short to show that the fade isn't early; the single frame after it
            // has to land exactly on the target. A fade of one frame has no such point before the
            // end.
            rig.mix(r.frames - 1);
            EXPECT_NE(unit.depth, r.reached) << r.duration;
        }
        rig.mix(1);
        EXPECT_EQ(unit.depth, r.reached) << r.duration;
        EXPECT_EQ(unit.depth_frames, 0);
    }
}

TEST(MixAudioFrame, HandleCommandsAnswerAndTheHoldRunsBeforeTheFrames) {
    MixerRig rig;
    // The hold is called only while this is set. The start count of 400 lets its log tell a call
    // before the frames from one after them.
    rig.state.music_held = 1;
    rig.state.output_frames = 400;
    rig.state.handle_commands = {OpenHandleCommand{1, 0, 0, 1024, 0, 0x04, 0},
                                 OpenHandleCommand{1, 2, 1, 1024, 0, 0x01, 1},
                                 QueryHandleCommand{5, 2, 1},
                                 StartHeldCommand{2},
                                 HandleVolumeCommand{1, 2, 500},
                                 EndCommand{},
                                 StopHandleCommand{1}};
    rig.mix();
    EXPECT_TRUE(rig.state.handle_commands.empty());
    ASSERT_EQ(rig.state.handle_replies.size(), 3u);
    EXPECT_EQ(rig.state.handle_replies[0].value, 1);
    EXPECT_EQ(rig.state.handle_replies[1].value, 2);
    EXPECT_EQ(rig.state.handle_replies[1].channel, 1);
    EXPECT_EQ(rig.state.handle_replies[2].label, 6);
    EXPECT_EQ(rig.state.music_handles.size(), 2u) << "the stop after the end was discarded";
    // One call, made while the count was still 400 and with both handles present: the hold runs
    // after the handle commands and before the first frame.
    EXPECT_EQ(rig.hold.output_frames, (std::vector<uint64_t>{400}));
    EXPECT_EQ(rig.hold.handles, (std::vector<size_t>{2}));
    // The first open passes 0 and is given handle 1, the second names handle 2 itself, so the
    // counter has moved only to 2. Sound handles have a counter of their own, which the music
    // leaves at 1.
    EXPECT_EQ(rig.state.next_music_handle, 2);
    EXPECT_EQ(rig.state.player.next_handle, 1);
    bool heard = false;
    for (const StereoFrame& f : rig.out) heard = heard || f.left != 0;
    EXPECT_TRUE(heard) << "the stand-in hold leaves the music playing";
}

// 600 calls over the synthetic bank: sounds started, updated, queried and
// stopped, group volumes, reverb set and faded, two music handles (one held)
// appended, re-volumed, queried and stopped. One digest per call of the
// frames, the replies and the driver's counters.
std::vector<uint64_t> mixer_run_digests() {
    MixerRig rig;
    std::vector<uint64_t> digests;
    // Handle of the sound that was started last, 0 until there is one. Later commands aim at it or
    // just below it, so they also hit sounds that have ended and handles that don't exist: the
    // query at k = 0 asks for -1.
    int32_t last = 0;
    for (uint32_t k = 0; k < 600; ++k) {
        auto& sc = rig.state.sound_commands;
        auto& hc = rig.state.handle_commands;
        if (k == 0) {
            sc.push_back(SetReverbCommand{6, 0, 0, 0x3000});
            hc.push_back(OpenHandleCommand{1, 0, 0, 700, 0, 0x04, 0});
        }
        // Every seventh call starts a sound. The sound number runs through 0 to 4, and at k = 28
        // it is 28 / 7 = 4, which the bank lacks, so refused plays are part of the run. The
        // remainders are cast to signed before the subtraction, because k is unsigned and would
        // wrap instead of going negative.
        if (k % 7 == 0)
            sc.push_back(PlaySoundCommand{uint16_t(k / 7 % 5), int32_t(600 + k),
                                          int32_t(k % 3 == 0 ? kOwnPan : int32_t(k * 13 % 360)),
                                          int32_t(k % 5) * 64 - 128, int32_t(k * 97 % 2000) - 1000, k});
        if (k % 11 == 3)
            sc.push_back(
                UpdateSoundCommand{last, 0x1f, int32_t(k % 2 == 0 ? -60 : 900), int32_t(k * 7 % 360), 64, -3000, k});
        if (k % 13 == 5) sc.push_back(StopSoundCommand{last - 2});
        if (k % 17 == 0) sc.push_back(QuerySoundCommand{last - 1, k});
        if (k == 100) sc.push_back(FadeReverbCommand{30, 0x1000});
        if (k == 150) sc.push_back(SetGroupVolumeCommand{0, 600});
        if (k == 160) sc.push_back(SetGroupVolumeCommand{2, 2000});
        if (k == 200) hc.push_back(HandleVolumeCommand{0, 1, 400});
        if (k == 210) hc.push_back(OpenHandleCommand{1, 1, 0, 700, 1, 0x04, 1});
        if (k % 50 == 25) hc.push_back(QueryHandleCommand{5, 0, 1});
        // Handle 2 is opened held and started 20 calls later, so the run covers both the waiting
        // and the start.
        if (k == 300) hc.push_back(OpenHandleCommand{1, 2, 1, 900, 0, 0x01, 1});
        if (k == 320) hc.push_back(StartHeldCommand{2});
        if (k == 400) hc.push_back(StopHandleCommand{1});
        if (k == 420) sc.push_back(SetReverbCommand{3, 40, 60, 0x2000});
        if (k == 500) sc.push_back(FadeReverbCommand{0, 0});
        rig.mix();
        // A refused play is also marked as started but has value 0; skipping it keeps the last
        // good handle for the commands that follow.
        for (const SoundReply& r : rig.state.sound_replies)
            if (r.started != 0 && r.value != 0) last = r.value;
        // The order of the values added here is part of the pinned results. The counters go in
        // with the frames so that a change in the driver that can't be heard yet still alters the
        // digest.
        Digest d;
        for (const StereoFrame& f : rig.out) d.add(f.left, f.right);
        for (const SoundReply& r : rig.state.sound_replies) d.add(r.tag, r.value, r.started);
        for (const HandleReply& r : rig.state.handle_replies) d.add(r.value, r.label, r.channel);
        const SoundPlayer& p = rig.state.player;
        d.add(p.tick_count, p.grain_seed, p.tones_started, p.voice_failures, rig.state.peak_voices,
              rig.state.output_frames, uint64_t(p.playing.size()), p.global_registers);
        // The mixer leaves replies in place, so without this they would be digested again in each
        // later call.
        rig.state.sound_replies.clear();
        rig.state.handle_replies.clear();
        digests.push_back(d.finish());
    }
    // The run reaches what it means to show.
    const SoundPlayer& p = rig.state.player;
    // A digest can't tell whether the run still covers what it should. These checks fail if a
    // changed schedule or bank no longer starts enough tones or reaches the rarer grains.
    EXPECT_GT(p.tones_started, 100u);
    for (const char* w :
         {"noise tone", "reverb-only tone", "XREF grain", "child sound grain", "plugin message grain", "branch grain",
          "unknown grain type", "GOTO_MARKER to a missing marker", "LOOP_END without LOOP_START"})
        EXPECT_TRUE(p.grain_warnings.contains(w)) << w;
    EXPECT_FALSE(p.grain_warnings.contains("grain loop without delay"));
    EXPECT_FALSE(p.choice_memory.empty());
    return digests;
}

TEST(MixAudioFrame, SixHundredCallsGiveThePinnedDigests) {
    const std::vector<uint64_t> first = mixer_run_digests();
    // A second run from a fresh rig must agree, which shows that nothing outside the rig
    // influences the result.
    EXPECT_EQ(first, mixer_run_digests());
    const uint64_t all = digest_of(first);
    // The single pins narrow down where a change begins: if the first holds and the one for call
    // 299 doesn't, the first audible or counted effect lies between them. A change to the bank,
    // the schedule or the order of the digested values moves the pins too.
    EXPECT_EQ(first[0], 0x7e8ca0e14c502af9ull);
    EXPECT_EQ(first[299], 0x654a34b9433ed929ull);
    EXPECT_EQ(first[599], 0x9038ae0c298454bcull);
    EXPECT_EQ(all, 0x812cfbeb4a724e8full);
}

// Banks of random grains (any kind, any words, any delay) played through the
// mixer: whatever a bank holds, the driver runs on without a stop, and two
// runs of one bank give the same frames.
uint64_t mixer_random_bank_run(uint32_t seed) {
    uint32_t r = seed;
    // A linear congruential generator that wraps at 32 bits. The low bits of such a generator
    // repeat after short periods, so the lowest 8 are dropped and the results are 0 to 16777215.
    // That is why subtracting 1 << 23 below gives values centred on zero.
    auto next = [&r]() {
        r = r * 1664525u + 1013904223u;
        return r >> 8;
    };
    std::vector<ft::SoundSpec> sounds(6);
    for (ft::SoundSpec& s : sounds) {
        s.vol = int8_t(next());
        s.vol_group = int8_t(next() % 40);
        s.pan = int16_t(next());
        const size_t n = 1 + next() % 20;
        for (size_t k = 0; k < n; ++k) {
            // Values in braces are evaluated from left to right, so the draws happen in a fixed
            // order and a seed stands for one bank. As arguments of a function call they could be
            // drawn in any order. About one delay in four is drawn from the full range, the others
            // are 0 to 5, so most programs move on quickly.
            ft::GrainSpec g{next() % 48, next() % 4 == 0 ? next() : next() % 6, {}};
            // Makes about a third of the grains tones, since programs of evenly drawn kinds would
            // seldom make a sound.
            if (next() % 3 == 0) g.kind = 1;
            for (uint8_t& b : g.params) b = uint8_t(next());
            if (g.kind == 1 || g.kind == 9) {
                // Replaces the random sample offset in bytes 16 to 19, so this has to follow the
                // random fill. The result is a multiple of the 16-byte block size from 0 to 96.
                const uint32_t off = 16 * (next() % 7);  // a block before the last (which has no end)
                for (size_t i = 0; i < 4; ++i) g.params[16 + i] = uint8_t(off >> (8 * i));
            }
            s.grains.push_back(g);
        }
    }
    auto parsed = formats::parse_sound_bank(ft::sound_bank_bytes(sounds, ft::fixture_sample_data()));
    if (!parsed.ok()) {
        // ASSERT macros can't be used in a function that returns a value. The failure is recorded
        // here, so the test fails even though both runs return an equal 0.
        ADD_FAILURE() << parsed.error().message();
        return 0;
    }
    LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>(std::move(parsed).value());
    level.music[0] = mixer_track(8, next());
    AudioState state = audio_state_new(std::move(level));
    SceneMusicHold hold;
    std::vector<StereoFrame> out;
    Digest d;
    // Sound numbers run from 0 to 6 with six sounds in the bank, and handles and tracks are drawn
    // up to 39 though only track 0 has data, so missing targets are common. The state is kept over
    // the 16 calls, which lets long programs overlap with new ones.
    for (uint32_t call = 0; call < 16; ++call) {
        for (int k = 0; k < 3; ++k)
            state.sound_commands.push_back(PlaySoundCommand{uint16_t(next() % 7), int32_t(next()) - (1 << 23),
                                                            int32_t(next()) - (1 << 23), int32_t(next() % 8192) - 4096,
                                                            int32_t(next() % 70000) - 35000, call});
        state.sound_commands.push_back(UpdateSoundCommand{
            int32_t(next() % 40), int32_t(next() % 32), int32_t(next()) - (1 << 23), int32_t(next() % 800) - 400,
            int32_t(next() % 8192) - 4096, int32_t(next() % 70000) - 35000, 0});
        state.handle_commands.push_back(OpenHandleCommand{uint8_t(next() % 40), 0, 0, int32_t(next() % 3000) - 500,
                                                          int32_t(next() % 3), int32_t(next() % 8), next() % 3});
        state.handle_commands.push_back(QueryHandleCommand{5, 0, int32_t(next() % 4)});
        out.clear();
        mix_audio_frame(state, kMixFrames, out, hold);
        for (const StereoFrame& f : out) d.add(f.left, f.right);
    }
    return d.finish();
}

TEST(MixAudioFrame, RandomBanksRunWithoutAStop) {
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        // The seed is the only input of a run, so a difference between the two would point to
        // uninitialised memory or state shared between runs. A failure prints the seed that
        // reproduces it.
        const uint64_t a = mixer_random_bank_run(seed);
        ASSERT_EQ(a, mixer_random_bank_run(seed)) << seed;
    }
}

}  // namespace
}  // namespace qz::game
