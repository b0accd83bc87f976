/*
 * Checks how an AudioState is built from level data and what survives when it is reset. A small
 * fixture level goes through audio_state_new, and audio_state_used then moves that state away from
 * its start values so that a reset can be seen. clone_audio_state and restart_level_audio both
 * work in place on such a state; the restart also brings back saved music and reverb if asked, and
 * queues the opening of the level track. Expected values therefore depend on both the fixture and
 * the used state, and a change to either moves them.
 */
#include "qz-game/src/audio/audio_state.hpp"

#include <gtest/gtest.h>

namespace qz::game {
namespace {

// The three position values differ by 1, so swapped axes would show up, and x sets the instances
// apart. The inverse grows in steps of 1/8, which float holds exactly, so plain equality works.
formats::SoundInstance audio_state_instance(int16_t o_class, float x) {
    formats::SoundInstance s;
    s.o_class = o_class;
    s.matrix[12] = x;
    s.matrix[13] = x + 1;
    s.matrix[14] = x + 2;
    for (size_t k = 0; k < 12; ++k) s.inverse[k] = x + float(k) / 8;
    return s;
}

// Consecutive byte values make each offset recognisable: the first word reads 0x04030201 in
// little-endian order, the second 0x08070605.
std::vector<uint8_t> audio_state_counting(size_t n, uint8_t from = 1) {
    std::vector<uint8_t> b(n);
    for (size_t k = 0; k < n; ++k) b[k] = uint8_t(from + k);
    return b;
}

// Instances: a music trigger (16 bytes), a 15-byte class-6 block, a reverb
// zone (8 bytes), a 7-byte class-3 block, an ambient sound without a block,
// and an ambient sound with a 13-byte block.
LevelSoundData audio_state_fixture_level() {
    LevelSoundData level;
    // The order matters, because the tests refer to instances by index: the trigger must come from
    // 0 and the zone from 2. The two short blocks are one byte under the size their class needs
    // and must give neither.
    level.instances = {audio_state_instance(6, 10), audio_state_instance(6, 20), audio_state_instance(3, 30),
                       audio_state_instance(3, 40), audio_state_instance(0, 50), audio_state_instance(1, 60)};
    std::vector<uint8_t> trigger = {5, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 3, 2, 4, 5};
    std::vector<uint8_t> zone = {6, 40, 60, 1, 0x00, 0x30, 0, 0};
    level.instance_pvars = {trigger,      audio_state_counting(15), zone, audio_state_counting(7),
                            std::nullopt, audio_state_counting(13)};
    auto bank = std::make_shared<formats::SoundBank>();
    bank->sample_data = audio_state_counting(64);
    level.bank = bank;
    // The first and the last index are both present, so a presence list that is off by one at
    // either end fails.
    for (size_t k : {size_t{0}, size_t{3}, size_t{14}}) level.music[k] = std::make_shared<MusicTrack>();
    return level;
}

// A word counts only if all four of its bytes exist. With 19 bytes the fifth word would need bytes
// 16 to 19 and the last is missing, so it stays 0; with 24 bytes the last four are ignored.
TEST(InstancePvarHeads, FillsWordsUntilTheFirstMissingOne) {
    struct Row {
        size_t size;
        std::array<uint32_t, 5> words;
    };
    const Row rows[] = {
        {0, {0, 0, 0, 0, 0}},
        {3, {0, 0, 0, 0, 0}},
        {4, {0x04030201, 0, 0, 0, 0}},
        {13, {0x04030201, 0x08070605, 0x0c0b0a09, 0, 0}},
        {19, {0x04030201, 0x08070605, 0x0c0b0a09, 0x100f0e0d, 0}},
        {24, {0x04030201, 0x08070605, 0x0c0b0a09, 0x100f0e0d, 0x14131211}},
    };
    for (const Row& r : rows) EXPECT_EQ(instance_pvar_head_words(audio_state_counting(r.size)), r.words) << r.size;
    // An instance without a block gives the same five zeros as an empty block.
    EXPECT_EQ(instance_pvar_head_words(std::nullopt), (std::array<uint32_t, 5>{}));
}

TEST(AudioStateNew, BuildsTheRecordFromTheLevel) {
    const LevelSoundData level = audio_state_fixture_level();
    const AudioState s = audio_state_new(level);
    EXPECT_EQ(s.instances, level.instances);
    ASSERT_EQ(s.instance_pvar_heads.size(), 6u);
    EXPECT_EQ(s.instance_pvar_heads[5], (std::array<uint32_t, 5>{0x04030201, 0x08070605, 0x0c0b0a09, 0, 0}));
    EXPECT_EQ(s.instance_pvar_heads[4], (std::array<uint32_t, 5>{}));

    // Two instances have class 6, but the 15-byte one is too short, so a single trigger remains.
    ASSERT_EQ(s.music_triggers.size(), 1u);
    const MusicTrigger& t = s.music_triggers[0];
    EXPECT_EQ(t.instance, 0u);
    EXPECT_EQ(t.tracks, (std::array<int32_t, 2>{5, -1}));
    EXPECT_EQ(t.position, (std::array<float, 3>{10, 11, 12}));
    EXPECT_EQ(t.inverse, level.instances[0].inverse);
    EXPECT_EQ(t.armed, 1u);
    // Armed comes from the block, not from a fixed start value. The 16-bit fields after it are
    // little-endian: bytes 3, 2 give 0x0203 and bytes 4, 5 give 0x0504.
    EXPECT_EQ(t.next_negative, 0x0203);
    EXPECT_EQ(t.next_positive, 0x0504);

    ASSERT_EQ(s.reverb_zones.size(), 1u);
    const ReverbZone& z = s.reverb_zones[0];
    EXPECT_EQ(z.instance, 2u);
    EXPECT_EQ(z.position, (std::array<float, 3>{30, 31, 32}));
    // The depth is read from the second half of the block in little-endian order, so the bytes
    // 0x00, 0x30, 0, 0 give 0x3000.
    EXPECT_EQ(z.depth, 0x3000);
    EXPECT_EQ(z.reverb_type, 6);
    EXPECT_EQ(z.reverb_delay, 40);
    EXPECT_EQ(z.reverb_feedback, 60);
    EXPECT_EQ(z.inside, 1);

    // The sample memory is a copy of the bank's samples.
    ASSERT_NE(s.spu.sample_memory, nullptr);
    EXPECT_EQ(*s.spu.sample_memory, level.bank->sample_data);
    // The contents are equal but the buffers differ, so a write to the sample memory cannot change
    // the bank, which the state shares with the level by pointer.
    EXPECT_NE(s.spu.sample_memory->data(), level.bank->sample_data.data());
    EXPECT_EQ(s.spu.sample_length, 64u);
    EXPECT_EQ(s.spu.voices.size(), 48u);
    EXPECT_EQ(s.spu.reverb_unit.enabled, 1);
    EXPECT_EQ(s.level.bank, level.bank);

    EXPECT_EQ(s.player.pan_table[1], (PanEntry{16382, 182}));
    EXPECT_EQ(s.player.voice_ranges[4], (VoiceRange{24, 47}));
    // One flag for each of the 15 tracks, set where the level has a music entry: 0, 3 and 14.
    const std::array<uint8_t, 15> present = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(s.music.track_present, present);
    EXPECT_EQ(s.music.pending_track, -1);
    EXPECT_EQ(s.music.pending_next, 255);
    EXPECT_EQ(s.music.a, MusicChannel{});
    // These are the values of a free slot. Owner kind and ids have nonzero resting values, so
    // zero-filling a slot would not free it.
    for (const VoiceSlot& slot : s.voice_table.slots) {
        EXPECT_EQ(slot.owner_kind, 2);
        EXPECT_EQ(slot.emitter, -1);
        EXPECT_EQ(slot.request_id, -1);
        EXPECT_EQ(slot.state, 0);
    }
    EXPECT_EQ(s.voice_seed, 1234u);
    EXPECT_EQ(s.effects_volume, 1024);
    EXPECT_EQ(s.music_volume, 716);
    EXPECT_EQ(s.next_music_handle, 0);
    EXPECT_FALSE(s.first_frame_done);
    EXPECT_FALSE(s.class_sound_trace.has_value());
}

// With a null bank the sample memory must have length 0 instead of reading through the pointer,
// and empty lists must pass through as empty.
TEST(AudioStateNew, ALevelWithoutInstancesOrBank) {
    const AudioState s = audio_state_new(LevelSoundData{});
    EXPECT_TRUE(s.instances.empty());
    EXPECT_TRUE(s.instance_pvar_heads.empty());
    EXPECT_TRUE(s.music_triggers.empty());
    EXPECT_TRUE(s.reverb_zones.empty());
    EXPECT_EQ(s.spu.sample_length, 0u);
    EXPECT_EQ(s.music.track_present, (std::array<uint8_t, 15>{}));
}

// A state that has run for a while: every member away from its start value.
AudioState audio_state_used() {
    // Starts from the fixture, so the level, the trigger and the zone are real. A member added to
    // AudioState needs a value here that differs from its start value, or the clone test cannot
    // tell a kept member from a reset one.
    AudioState s = audio_state_new(audio_state_fixture_level());
    s.audio_frames = 11, s.output_frames = 12, s.plays_sent = 13, s.class_requests = 14, s.class_started = 15;
    s.peak_voices = 16, s.peak_busy_slots = 17;
    s.restore_track = 3;
    s.voice_seed = 99, s.effects_volume = 500, s.music_volume = 600, s.underwater = 1;
    s.view_mode = 2, s.menu_music = 1, s.cutscene = 1, s.music_held = 1;
    s.player.grain_seed = 777, s.player.tick_count = 888, s.player.mono = 1, s.player.voice_failures = 5;
    s.player.next_handle = 40;
    s.player.playing[3] = PlayingSound{};
    s.player.claims[2].state = kClaimSound;
    s.spu.reverb_unit.enabled = 0;
    s.spu.voices[4].envelope.phase = kEnvSustain;
    s.reverb.reverb_type = 5, s.reverb.reverb_depth = 0x2000, s.reverb.reverb_changes = 0x01;
    s.reverb.saved = SavedReverb{0x1000, 2, 3, 4};
    s.reverb_zones[0].inside = 0;
    s.class_sound_trace.emplace(3);
    s.driver_trace.emplace(2);
    s.sound_commands.push_back(StopSoundCommand{4});
    s.handle_commands.push_back(StopHandleCommand{1});
    s.sound_replies.push_back(SoundReply{});
    s.handle_replies.push_back(HandleReply{});
    s.music_handles[2] = MusicHandle{};
    s.next_music_handle = 9;
    s.voice_table.slots[3].state = 2;
    s.speech = SpeechVoice{1, 2};
    s.held_music.push_back(HeldMusicVoice{});
    s.resume_countdown = 4;
    s.music.a.track = 3, s.music.a.handle = 5;
    s.music.b.track = 7;
    // Set to false on purpose: the clone has to turn it to true, which a state that already held
    // true could not show.
    s.first_frame_done = false;
    return s;
}

TEST(CloneAudioState, KeepsTheCarriedMembersAndResetsTheRest) {
    AudioState s = audio_state_used();
    // Channel A already has track 3, so 14 shows that a pending track wins over the current one.
    s.music.pending_track = 14;
    const auto bank = s.level.bank;
    // Changes the state in place, so the bank pointer was copied beforehand for the comparison.
    clone_audio_state(s);

    // Carried over.
    EXPECT_EQ(s.audio_frames, 11u);
    EXPECT_EQ(s.output_frames, 12u);
    EXPECT_EQ(s.plays_sent, 13u);
    EXPECT_EQ(s.class_requests, 14u);
    EXPECT_EQ(s.class_started, 15u);
    EXPECT_EQ(s.peak_voices, 16u);
    EXPECT_EQ(s.peak_busy_slots, 17u);
    EXPECT_EQ(s.restore_track, std::optional<uint16_t>(3));
    EXPECT_EQ(s.voice_seed, 99u);
    EXPECT_EQ(s.effects_volume, 500);
    EXPECT_EQ(s.music_volume, 600);
    EXPECT_EQ(s.underwater, 1);
    EXPECT_EQ(s.player.grain_seed, 777u);
    EXPECT_EQ(s.player.tick_count, 888u);
    EXPECT_EQ(s.player.mono, 1);
    EXPECT_EQ(s.spu.reverb_unit.enabled, 0);
    EXPECT_EQ(s.reverb.reverb_type, 5);
    EXPECT_EQ(s.reverb.reverb_depth, 0x2000);
    // The old change bit stays and the silence bit is added. The next voice step then sends a
    // reverb of zeros, while the stored type 5 and depth 0x2000 remain in the request.
    EXPECT_EQ(s.reverb.reverb_changes, 0x01 | kReverbSilence);
    EXPECT_EQ(s.reverb.saved, (SavedReverb{0x1000, 2, 3, 4}));
    ASSERT_EQ(s.reverb_zones.size(), 1u);
    // Carried as 0, not set back to the block's 1. A zone wrongly marked as inside would treat the
    // next step outside it as an exit and rewrite the reverb.
    EXPECT_EQ(s.reverb_zones[0].inside, 0);
    ASSERT_TRUE(s.class_sound_trace.has_value());
    EXPECT_EQ(s.class_sound_trace->size(), 3u);
    ASSERT_TRUE(s.driver_trace.has_value());
    EXPECT_EQ(s.driver_trace->size(), 2u);
    EXPECT_EQ(s.level.bank, bank);
    // The pending track becomes channel A's track.
    EXPECT_EQ(s.music.a.track, 14);
    // Both flags end up set, so the next audio frame does not start the music by itself or take a
    // new track from the sample points.
    EXPECT_TRUE(s.first_frame_done);
    EXPECT_TRUE(s.music_autostart_done);

    // Reset.
    EXPECT_EQ(s.view_mode, 0u);
    EXPECT_EQ(s.menu_music, 0);
    EXPECT_EQ(s.cutscene, 0);
    EXPECT_EQ(s.music_held, 0);
    EXPECT_EQ(s.player.voice_failures, 0u);
    EXPECT_EQ(s.player.next_handle, 1);
    EXPECT_TRUE(s.player.playing.empty());
    EXPECT_EQ(s.player.claims[2], VoiceClaim{});
    // Voice 4 was in its sustain phase before, so this shows that sounding voices are cut and not
    // carried over.
    for (const SpuVoice& v : s.spu.voices) EXPECT_EQ(v.envelope.phase, kEnvOff);
    EXPECT_TRUE(s.sound_commands.empty());
    EXPECT_TRUE(s.handle_commands.empty());
    EXPECT_TRUE(s.sound_replies.empty());
    EXPECT_TRUE(s.handle_replies.empty());
    EXPECT_TRUE(s.music_handles.empty());
    EXPECT_EQ(s.next_music_handle, 0);
    EXPECT_EQ(s.voice_table.slots[3].state, 0);
    EXPECT_FALSE(s.speech.has_value());
    EXPECT_TRUE(s.held_music.empty());
    EXPECT_FALSE(s.resume_countdown.has_value());
    // The track number is kept but the handle 5 is dropped, because the handle table is emptied
    // and the numbering starts again at 0.
    EXPECT_EQ(s.music.a.handle, 0);
    EXPECT_EQ(s.music.b, MusicChannel{});
    EXPECT_EQ(s.music.pending_track, -1);
    EXPECT_EQ(s.music_triggers.size(), 1u);
}

TEST(CloneAudioState, WithoutAPendingTrackKeepsChannelAsTrack) {
    AudioState s = audio_state_used();
    clone_audio_state(s);
    EXPECT_EQ(s.music.a.track, 3);
}

// The track is settled first, from the saved one if restore is set, and only then checked against
// the level. With 5 current and 14 saved, restore opens 14; without it 5 stays, and as the level
// has no track 5 nothing opens.
TEST(RestartLevelAudio, RestoresAndOpensTheLevelMusic) {
    struct Row {
        const char* name;
        uint16_t track;                      // channel A's track before
        std::optional<uint16_t> restore_track;
        bool restore;
        bool opens;
        uint16_t track_after;
    };
    const Row rows[] = {
        {"present track opens", 3, std::nullopt, false, true, 3},
        {"track 15 queues nothing", 15, std::nullopt, false, false, 15},
        {"absent track queues nothing", 5, std::nullopt, false, false, 5},
        {"restore takes the saved track", 5, 14, true, true, 14},
        {"without restore the saved track waits", 5, 14, false, false, 5},
    };
    for (const Row& row : rows) {
        AudioState s = audio_state_used();
        s.music.a.track = row.track;
        s.restore_track = row.restore_track;
        restart_level_audio(s, row.restore);
        EXPECT_EQ(s.music.a.track, row.track_after) << row.name;
        if (!row.opens) {
            // The used state held a stop command, so an empty queue also proves that the restart
            // dropped the old commands.
            EXPECT_TRUE(s.handle_commands.empty()) << row.name;
            EXPECT_EQ(s.music.a.handle, 0) << row.name;
            continue;
        }
        // The handle stays at -1 with state 1 while the open command is only queued; no handle has
        // been given yet.
        EXPECT_EQ(s.music.a.handle, -1) << row.name;
        EXPECT_EQ(s.music.a.volume, 1024) << row.name;
        EXPECT_EQ(s.music.a.flags, 1) << row.name;
        EXPECT_EQ(s.music.a.state, 1) << row.name;
        ASSERT_EQ(s.handle_commands.size(), 1u) << row.name;
        const auto* open = std::get_if<OpenHandleCommand>(&s.handle_commands[0]);
        ASSERT_NE(open, nullptr) << row.name;
        // The command opens at volume 1024 although music_volume is 600 in this state, and it
        // carries the track chosen after the restore.
        EXPECT_EQ(*open, (OpenHandleCommand{1, 0, 0, 1024, 0, 0x20, row.track_after})) << row.name;
    }
}

// The saved record is depth 0x1000, type 2, delay 3, feedback 4. Putting it back marks all three
// low change bits, on top of the silence bit that the reset adds.
TEST(RestartLevelAudio, RestoreReappliesTheSavedReverb) {
    AudioState s = audio_state_used();
    restart_level_audio(s, true);
    EXPECT_EQ(s.reverb.reverb_depth, 0x1000);
    EXPECT_EQ(s.reverb.reverb_type, 2);
    EXPECT_EQ(s.reverb.reverb_delay, 3);
    EXPECT_EQ(s.reverb.reverb_feedback, 4);
    EXPECT_EQ(s.reverb.reverb_changes, 0x07 | kReverbSilence);

    AudioState plain = audio_state_used();
    // A saved reverb exists here too, but without restore it is left alone: type 5 and the single
    // old change bit stay.
    restart_level_audio(plain, false);
    EXPECT_EQ(plain.reverb.reverb_type, 5);
    EXPECT_EQ(plain.reverb.reverb_changes, 0x01 | kReverbSilence);

    AudioState unsaved = audio_state_used();
    // Asking for a restore with nothing saved must give the same result as no restore, not a
    // reverb of zeros.
    unsaved.reverb.saved.reset();
    restart_level_audio(unsaved, true);
    EXPECT_EQ(unsaved.reverb.reverb_type, 5);
    EXPECT_EQ(unsaved.reverb.reverb_changes, 0x01 | kReverbSilence);
}

}  // namespace
}  // namespace qz::game
