/*
 * Runs single handle commands against a small set of tracks and checks the reply, the handle
 * table, the voice claims and the voices together. MusicRig owns that state and passes it to
 * sound_handle_command, so successive commands in a test build on each other. An open claims a
 * voice and records its key-on count, and later commands compare the two to tell whether the
 * handle still owns the voice. The tests force endings and thefts by writing directly to the
 * envelope or the counters, without mixing any sound.
 */
#include "qz-game/src/audio/music.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/voices.hpp"

namespace qz::game {
namespace {

// Builds 16-byte blocks with a header byte and a flag byte, where the flag 1 ends the track. The
// count must be at least 1, since blocks - 1 would wrap at 0. The fill value also lands in the
// flag bytes of the earlier blocks, and only 0 leaves them unmarked.
std::shared_ptr<const MusicTrack> music_test_track(uint64_t blocks, uint32_t rate, uint8_t fill = 0) {
    auto t = std::make_shared<MusicTrack>();
    std::vector<uint8_t> bytes(blocks * 16, fill);
    for (uint64_t b = 0; b < blocks; ++b) bytes[b * 16] = 0x01;  // shift 1, filter 0
    bytes[(blocks - 1) * 16 + 1] = 0x01;                           // the last block ends
    t->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    t->length = blocks * 16;
    t->sample_rate = rate;
    return t;
}

// Track 0: 10 blocks at 48000 Hz; track 1: 4 blocks at 24000 Hz; track 3: 2
// blocks at 96000 Hz; the others absent.
struct MusicRig {
    std::map<int32_t, MusicHandle> handles;
    int32_t next = 0;
    MusicTracks tracks{};
    SoundPlayer player = sound_player_new();
    SpuState spu;
    MusicRig() {
        tracks[0] = music_test_track(10, 48000);
        tracks[1] = music_test_track(4, 24000);
        tracks[3] = music_test_track(2, 96000);
        auto mem = std::make_shared<const std::vector<uint8_t>>(64, 0);
        spu = spu_state_new(mem, mem->size());
    }
    std::optional<HandleReply> run(const HandleCommand& c) {
        // Handles and counter are handed over so that the command changes the rig's own members,
        // which the tests then read.
        return sound_handle_command(MusicHandles{handles, next}, tracks, player, spu, c);
    }
    // Uses channel 1 so that a reply comes back for failures too. The value -99 would mean that no
    // reply came at all, which is different from the 0 of a failed open.
    int32_t open(uint64_t track, int32_t flags = 0, uint8_t group = 1, int32_t volume = 1024, int32_t target = 0) {
        const auto r = run(OpenHandleCommand{group, 3, 1, volume, target, flags, track});
        return r ? r->value : -99;
    }
    SpuVoice& voice_of(int32_t h) { return spu.voices.at(handles.at(h).voice); }
};

void music_expect_reply(const std::optional<HandleReply>& r, int32_t value, uint8_t label, uint8_t channel) {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, value);
    EXPECT_EQ(r->label, label);
    EXPECT_EQ(r->channel, channel);
}

TEST(MusicVolume, TheScaleTheCentreOfThePanTableAndTheGroupLaw) {
    struct Row {
        int32_t volume;
        uint8_t mono;
        int16_t side;  // left = right
    };
    // The volume is limited to 0..1024 and scaled to 0..127 before the pan: 512 gives 65024 >> 10
    // = 63. Full volume is 127 * 258 = 32766, and the centre of the pan table brings that to 23168
    // a side. Mono leaves out the pan and keeps 32766.
    const Row rows[] = {
        {0, 0, 0},           {8, 0, 0},  // (volume * 127) >> 10 is 0: silent
        {9, 0, 258 * 11584 / 16383},       {512, 0, 63 * 258 * 11584 / 16383},
        {1024, 0, 127 * 258 * 11584 / 16383}, {5000, 0, 127 * 258 * 11584 / 16383},
        {-40, 0, 0},         {0x7fffffff, 0, 127 * 258 * 11584 / 16383},  // no wrap
        {1024, 1, 127 * 258}, {9, 1, 258},
    };
    for (const Row& r : rows) {
        // The group changes only the register value. Left and right must be the same for both
        // groups.
        for (const uint8_t group : {uint8_t{1}, uint8_t{16}}) {
            SoundPlayer player = sound_player_new();
            player.mono = r.mono;
            const MusicVolume mv = music_volume(player, r.volume, group);
            EXPECT_EQ(mv.left, r.side) << r.volume;
            EXPECT_EQ(mv.right, r.side) << r.volume;
            EXPECT_EQ(mv.volume_register, voice_volume_register(player, r.side, r.side, group));
        }
    }
    EXPECT_EQ(sound_player_new().pan_table[90], (PanEntry{11584, 11584}));
}

TEST(SoundHandleCommand, OpenStartsAStreamOnAClaimedVoice) {
    MusicRig rig;
    const auto r = rig.run(OpenHandleCommand{1, 7, 0, 1024, 0, 0x04, 1});
    music_expect_reply(r, 1, 7, 0);
    const MusicHandle& h = rig.handles.at(1);
    EXPECT_FALSE(h.pending);
    EXPECT_EQ(h.voice, 24u) << "group 1's range";
    // The pitch is 4096 for 48000 Hz, so the 24000 Hz of track 1 give 2048.
    EXPECT_EQ(h.pitch, 2048);
    EXPECT_EQ(h.group, 1);
    const MusicVolume mv = music_volume(rig.player, 1024, 1);
    EXPECT_EQ(h.volume_register, mv.volume_register);
    const SpuVoice& v = rig.voice_of(1);
    EXPECT_EQ(v.pitch, 2048);
    EXPECT_EQ(v.volume, mv.volume_register);
    EXPECT_EQ(v.envelope.phase, kEnvAttack);
    EXPECT_EQ(v.envelope.adsr1, 0x00ff);
    EXPECT_EQ(v.envelope.adsr2, 0x1fc0);
    const auto& stream = std::get<StreamSource>(v.source);
    EXPECT_EQ(stream.current, rig.tracks[1]->data);
    EXPECT_EQ(stream.loop_chunk, 1) << "flags bit 2";
    EXPECT_TRUE(stream.pending.empty());
    // The key-on count identifies this use of the voice. Handle and claim both store it, and a
    // later key-on by someone else makes the handle's copy stale.
    EXPECT_EQ(h.voice_id, v.key_on_count);
    EXPECT_EQ(rig.player.claims[24], (VoiceClaim{kClaimHeld, 1, 0, mv.left, mv.right, v.key_on_count, 127, 1}));
    // Handles count on; the rate's pitch is capped.
    EXPECT_EQ(rig.open(3), 2);
    EXPECT_EQ(rig.handles.at(2).pitch, 8192);
    EXPECT_EQ(rig.open(0, 0, 0), 3);
    EXPECT_EQ(rig.handles.at(3).voice, 0u) << "group 0's range";
    EXPECT_EQ(rig.player.next_handle, 1) << "the sound handles are apart";
}

TEST(SoundHandleCommand, OpenFailuresAnswerZero) {
    struct Row {
        uint64_t track;
        bool voices_taken;
    };
    // The first rows name absent tracks or indices far outside the table, up to the largest 64-bit
    // value. The last has a valid track but finds all of group 1's voices, 24 to 47, claimed.
    const Row rows[] = {{2, false}, {14, false}, {15, false}, {0xffffffffffffffffull, false}, {0, true}};
    for (const Row& r : rows) {
        MusicRig rig;
        if (r.voices_taken)
            for (uint64_t v = 24; v < 48; ++v) rig.player.claims[v].state = kClaimHeld;
        music_expect_reply(rig.run(OpenHandleCommand{1, 4, 1, 1024, 0, 0, r.track}), 0, 4, 1);
        EXPECT_TRUE(rig.handles.empty());
        // A failed open must not use up a handle number, leave a claim's handle behind or key on a
        // voice.
        EXPECT_EQ(rig.next, 0);
        for (const SpuVoice& v : rig.spu.voices) EXPECT_EQ(v.key_on_count, 0u);
    }
    MusicRig rig;
    EXPECT_FALSE(rig.run(OpenHandleCommand{1, 4, 2, 1024, 0, 0, 9}).has_value()) << "channel 2: no reply";
}

TEST(SoundHandleCommand, AHeldHandleStartsAtTheStartHeldCommandOnly) {
    MusicRig rig;
    // Flag 0x01 holds the start and 0x04 asks for looping. The claim is taken now, so no other
    // sound can get the voice before the start command comes.
    const int32_t h = rig.open(0, 0x01 | 0x04, 1, 512);
    ASSERT_EQ(h, 1);
    const uint64_t voice = rig.handles.at(h).voice;
    EXPECT_TRUE(rig.handles.at(h).pending);
    EXPECT_EQ(rig.spu.voices[voice].key_on_count, 0u) << "not keyed on";
    EXPECT_EQ(rig.spu.voices[voice].envelope.phase, kEnvOff);
    EXPECT_EQ(rig.player.claims[voice].state, kClaimHeld);
    // Held counts as live: the query answers the handle, frames left 0.
    music_expect_reply(rig.run(QueryHandleCommand{4, 0, h}), h, 4, 0);
    music_expect_reply(rig.run(QueryHandleCommand{5, 0, h}), 0, 5, 0);
    // An append to it drops the new data.
    EXPECT_EQ(rig.open(1, 0, 1, 1024, h), h);
    EXPECT_FALSE(rig.run(StartHeldCommand{h}).has_value());
    const SpuVoice& v = rig.spu.voices[voice];
    EXPECT_EQ(v.key_on_count, 1u);
    EXPECT_EQ(v.envelope.phase, kEnvAttack);
    const auto& stream = std::get<StreamSource>(v.source);
    EXPECT_EQ(stream.current, rig.tracks[0]->data) << "the data it was opened with";
    EXPECT_EQ(stream.loop_chunk, 1);
    EXPECT_TRUE(stream.pending.empty());
    // The volume given at the open, 512, is applied at the start, not the 1024 of the append in
    // between.
    EXPECT_EQ(v.volume, music_volume(rig.player, 512, 1).volume_register);
    // The count was 0 while the handle was held. Handle and claim must both take the new value, or
    // the handle would look dead at the next query.
    EXPECT_EQ(rig.handles.at(h).voice_id, 1u);
    EXPECT_EQ(rig.player.claims[voice].voice_id, 1u);
    EXPECT_FALSE(rig.handles.at(h).pending);
    rig.run(StartHeldCommand{h});
    EXPECT_EQ(rig.spu.voices[voice].key_on_count, 1u) << "a second start does nothing";
    // Starting an unknown handle is ignored.
    rig.run(StartHeldCommand{42});
}

TEST(SoundHandleCommand, AppendQueuesOnAPlayingHandleAndDropsAFinishedOne) {
    MusicRig rig;
    const int32_t h = rig.open(0);
    music_expect_reply(rig.run(OpenHandleCommand{1, 9, 1, 1024, h, 0x04, 1}), h, 9, 1);
    // The reference stays in use over the next append, which works because an append adds to the
    // stream in place and does not replace the voice's source.
    const auto& stream = std::get<StreamSource>(rig.voice_of(h).source);
    ASSERT_EQ(stream.pending.size(), 1u);
    EXPECT_EQ(stream.pending[0].data, rig.tracks[1]->data);
    EXPECT_EQ(stream.pending[0].loop_chunk, 1);
    // Without flag 0x04 the appended chunk plays once.
    music_expect_reply(rig.run(OpenHandleCommand{1, 9, 1, 1024, h, 0, 3}), h, 9, 1);
    ASSERT_EQ(stream.pending.size(), 2u);
    EXPECT_EQ(stream.pending[1].data, rig.tracks[3]->data);
    EXPECT_EQ(stream.pending[1].loop_chunk, 0);
    EXPECT_EQ(rig.next, 1) << "an append opens nothing";
    // The voice ends: the next append answers 0 and removes the handle.
    const uint64_t voice = rig.handles.at(h).voice;
    // Ends the voice by hand. The handle is still in the table at this point, and the command
    // itself has to notice that the sound is over.
    rig.spu.voices[voice].envelope.phase = kEnvOff;
    music_expect_reply(rig.run(OpenHandleCommand{1, 9, 0, 1024, h, 0, 1}), 0, 9, 0);
    EXPECT_FALSE(rig.handles.contains(h));
    EXPECT_EQ(rig.player.claims[voice].state, kClaimFree);
    // A target that does not exist is answered with 0 and is not turned into a new open.
    music_expect_reply(rig.run(OpenHandleCommand{1, 9, 0, 1024, 77, 0, 1}), 0, 9, 0);  // unknown target
    // A removed handle whose voice a newer claim took leaves that claim alone.
    const int32_t h2 = rig.open(0);
    const uint64_t v2 = rig.handles.at(h2).voice;
    // The count now differs from the one in the handle, while the claim matches the new owner.
    // Cleaning up the old handle must compare the two before it frees the claim.
    rig.spu.voices[v2].key_on_count += 1;  // stolen and keyed on again
    rig.player.claims[v2].voice_id = rig.spu.voices[v2].key_on_count;
    music_expect_reply(rig.run(QueryHandleCommand{4, 1, h2}), 0, 4, 1);
    EXPECT_FALSE(rig.handles.contains(h2));
    EXPECT_EQ(rig.player.claims[v2].state, kClaimHeld);
}

TEST(SoundHandleCommand, StopReleasesTheVoiceAndTheClaim) {
    MusicRig rig;
    const int32_t h = rig.open(0);
    const uint64_t voice = rig.handles.at(h).voice;
    EXPECT_FALSE(rig.run(StopHandleCommand{h}).has_value());
    // The voice goes into release and fades out, but its claim is free at once.
    EXPECT_EQ(rig.spu.voices[voice].envelope.phase, kEnvRelease);
    EXPECT_EQ(rig.player.claims[voice].state, kClaimFree);
    EXPECT_TRUE(rig.handles.empty());
    // A held one: the voice was never keyed on, the claim goes.
    const int32_t held = rig.open(0, 0x01);
    const uint64_t hv = rig.handles.at(held).voice;
    rig.run(StopHandleCommand{held});
    // The held open may get the voice just released, which still has a key-on count and stays in
    // release. A voice that was never used stays off.
    EXPECT_EQ(rig.spu.voices[hv].envelope.phase, rig.spu.voices[hv].key_on_count == 0 ? kEnvOff : kEnvRelease);
    EXPECT_EQ(rig.player.claims[hv].state, kClaimFree);
    EXPECT_TRUE(rig.handles.empty());
    // A claim another owner holds stays.
    const int32_t h3 = rig.open(0);
    const uint64_t v3 = rig.handles.at(h3).voice;
    // With another owner in the claim, the stop removes only the handle. Stopping the unknown
    // handle at the end changes nothing.
    rig.player.claims[v3].owner = 500;
    rig.run(StopHandleCommand{h3});
    EXPECT_EQ(rig.player.claims[v3].state, kClaimHeld);
    rig.run(StopHandleCommand{1234});
}

TEST(SoundHandleCommand, SetVolumeWritesTheRegisterAndTheClaim) {
    MusicRig rig;
    const int32_t h = rig.open(0, 0, 1, 1024);
    const uint64_t voice = rig.handles.at(h).voice;
    // A volume reply always carries label 6. The 300 scales to 38100 >> 10 = 37, well away from
    // the 127 of the open, so a command that wrote nothing would be noticed.
    music_expect_reply(rig.run(HandleVolumeCommand{0, h, 300}), h, 6, 0);
    const MusicVolume mv = music_volume(rig.player, 300, 1);
    EXPECT_EQ(rig.spu.voices[voice].volume, mv.volume_register);
    EXPECT_EQ(rig.handles.at(h).volume_register, mv.volume_register);
    EXPECT_EQ(rig.handles.at(h).left, mv.left);
    EXPECT_EQ(rig.player.claims[voice].left, mv.left);
    EXPECT_EQ(rig.player.claims[voice].right, mv.right);
    EXPECT_NE(mv, music_volume(rig.player, 1024, 1));
    music_expect_reply(rig.run(HandleVolumeCommand{1, 99, 300}), 0, 6, 1);
    // Channel 2 gets no reply, though the handle is live.
    EXPECT_FALSE(rig.run(HandleVolumeCommand{2, h, 300}).has_value());
    rig.spu.voices[voice].envelope.phase = kEnvOff;
    music_expect_reply(rig.run(HandleVolumeCommand{0, h, 1024}), 0, 6, 0);
    EXPECT_TRUE(rig.handles.contains(h)) << "only queries and appends remove";
}

TEST(SoundHandleCommand, FramesLeftInTheCurrentChunk) {
    struct Row {
        uint64_t track;  // 0: pitch 4096, 1: pitch 2048 (10 and 4 blocks)
        uint64_t blocks_played;
        uint32_t pitch_counter;
        int32_t frames;
    };
    // Counts 28 samples for each block not yet played, less the whole part of the counter, scaled
    // by 4096 / pitch. With 2 of track 0's 10 blocks played and 5 samples used, 8 * 28 - 5 = 219,
    // whatever the fraction. Track 1 runs at half pitch, so 2 * 28 - 5 = 51 becomes 102. A
    // position past the end gives 0.
    const Row rows[] = {
        {0, 0, 0, 280},           {0, 2, 5 * 4096, 219},       {0, 2, 5 * 4096 + 4095, 219},
        {1, 0, 0, 224},           {1, 2, 5 * 4096, 102},       {1, 3, 27 * 4096 + 100, 2},
        {0, 10, 0, 0},            {0, 10, 3 * 4096, 0},        {0, 12, 3 * 4096, 0},  // played: 0, never a wrap
        {0, 9, 28 * 4096, 0},     {0, 9, 29 * 4096, 0},
    };
    for (const Row& r : rows) {
        MusicRig rig;
        const int32_t h = rig.open(r.track);
        SpuVoice& v = rig.voice_of(h);
        v.blocks_played = r.blocks_played;
        v.pitch_counter = r.pitch_counter;
        music_expect_reply(rig.run(QueryHandleCommand{5, 1, h}), r.frames, 5, 1);
        EXPECT_TRUE(rig.handles.contains(h));
    }
}

TEST(SoundHandleCommand, QueriesRemoveDeadHandlesEvenWithoutAReply) {
    // Channel 2 gets no answer, but the dead handle and its claim must still go, or the voice
    // would stay taken.
    for (const uint8_t channel : {uint8_t{0}, uint8_t{2}}) {
        MusicRig rig;
        const int32_t h = rig.open(0);
        music_expect_reply(rig.run(QueryHandleCommand{4, 0, h}), h, 4, 0);
        music_expect_reply(rig.run(QueryHandleCommand{6, 1, h}), h, 6, 1);
        const uint64_t voice = rig.handles.at(h).voice;
        rig.spu.voices[voice].envelope.phase = kEnvOff;
        const auto r = rig.run(QueryHandleCommand{4, channel, h});
        if (channel == 2) {
            EXPECT_FALSE(r.has_value());
        } else {
            music_expect_reply(r, 0, 4, 0);
        }
        EXPECT_FALSE(rig.handles.contains(h));
        EXPECT_EQ(rig.player.claims[voice].state, kClaimFree);
        // Once the handle is gone, a query for its remaining frames answers 0 like any unknown
        // handle.
        music_expect_reply(rig.run(QueryHandleCommand{5, 1, h}), 0, 5, 1);
    }
}

}  // namespace
}  // namespace qz::game
