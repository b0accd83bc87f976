/*
 * Checks how sound requests become voices, using a hand-built AudioState in which each definition
 * has its own bank number. A test starts a sound and reads the voice slot it took; the play calls
 * answer the slot's index, or -1 when nothing was started. The provider reaches the state through
 * a borrow cell, while GameSoundStarts and the tick steps are handed it directly. The remaining
 * tests cover looking up a sound owner's position in the moby table and copying the listener
 * record.
 */
#include "qz-engine/src/gameplay/services/game_audio.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

// Only the bank number varies, so a slot's bank_sound tells which definition was chosen. The
// sources placed in the tests lie within the near distance of 10: (1, 2, 3) is about 3.7 from the
// listener at the origin.
formats::SoundDef game_audio_def(int16_t bank) {
    formats::SoundDef d;
    d.near_distance = 10;
    d.far_distance = 50;
    d.volume_near = 1000;
    d.volume_far = 100;
    d.bank_sound = bank;
    return d;
}

AudioState game_audio_state() {
    AudioState a;
    // Entry k gets bank 100 + k, so the valid entries run from 0 to 15 and bank 115 is the last.
    for (int16_t k = 0; k < 16; ++k) a.level.defs.level_defs.push_back(game_audio_def(int16_t(100 + k)));
    formats::ClassSoundEntry e;
    e.class_id = 500;
    e.defs = {game_audio_def(300), game_audio_def(301)};
    a.level.defs.class_sounds = {e};
    return a;
}

// Turns plain floats into the console's float type for positions.
std::array<Ps2Float, 3> game_audio_at(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z)};
}

// The provider's operations reach the audio state's play routines: class
// sounds by the requester's class table, the first two level entries, later
// entries from a source, and the sample point of a position.
TEST(GameSoundStarts, TheProviderPlaysThroughTheVoiceSlots) {
    AudioState audio = game_audio_state();
    audio.level.env_points = {formats::EnvSamplePoint{{0, 0, 0}, 700, 4, 2, 3, 4, 1}};
    GameSoundStarts starts;
    game::BorrowCell<AudioState> cell(audio);
    // The 7 is the hero's row, the same number the event below carries as its slot.
    EngineSoundProvider provider(cell, 7, SoundListener{game_audio_at(0, 0, 0)}, starts);
    uint32_t seed = 1;

    game::MobyEvent ev;
    ev.slot = 7;  // the hero: may take the last four slots
    ev.sound = 1;
    ev.position = game_audio_at(1, 2, 3);
    ev.class_id = 500;
    ev.class_id_again = 500;
    // Sound 1 of class 500 is the second of its definitions, hence bank 301 in the first free
    // slot, 0.
    const int32_t a = provider.play_event(ev, seed);
    ASSERT_EQ(a, 0);
    EXPECT_EQ(audio.voice_table.slots[0].bank_sound, 301);
    EXPECT_EQ(audio.voice_table.slots[0].owner_kind, 1);
    EXPECT_EQ(audio.voice_table.slots[0].request_id, 1);
    EXPECT_TRUE(provider.voice_owned(0, 7));
    EXPECT_EQ(provider.query_voice(0).sound, 1u);

    // Direct play accepts level entries 0 and 1 only: entry 1 gives bank 101, while entry 2 is
    // refused although the table has it.
    EXPECT_EQ(provider.play_sound(1, 0, seed), 1);
    EXPECT_EQ(audio.voice_table.slots[1].bank_sound, 101);
    EXPECT_EQ(provider.play_sound(2, 0, seed), -1);

    game::SoundSource src{1, 3, game_audio_at(4, 0, 0)};
    // Numbers given here start after those first two entries, so 0 means level entry 2 and bank
    // 102.
    EXPECT_EQ(provider.play_from(0, 0, src, 9, seed), 2);
    EXPECT_EQ(audio.voice_table.slots[2].bank_sound, 102);
    EXPECT_EQ(audio.voice_table.slots[2].request_id, 2);
    EXPECT_EQ(audio.voice_table.slots[2].owner, 3u);
    // 14 would be entry 16, one past the last of the sixteen, so no voice is started.
    EXPECT_EQ(provider.play_from(14, 0, src, 9, seed), -1);

    provider.apply_sound_point(game_audio_at(1, 0, 0));
    EXPECT_EQ(audio.reverb.reverb_depth, 700);
    EXPECT_EQ(audio.music.a.track, 4);
    // Of all the calls above only the event counts as a class request; the level sounds, played or
    // refused, leave both counters alone.
    EXPECT_EQ(audio.class_requests, 1u);
    EXPECT_EQ(audio.class_started, 1u);
}

TEST(GameSoundStarts, FootstepsAndTickRequests) {
    AudioState audio = game_audio_state();
    GameSoundStarts starts;
    const SoundListener listener{game_audio_at(0, 0, 0)};
    uint32_t seed = 1;
    // Surface 11 with selectors (1, 0, 1): entry 14.
    const int32_t s = starts.play_request4(audio, SoundStartContext{1, 0, listener}, 5, 3, game_audio_at(1, 1, 1),
                                           {11, 1, 0, 1}, seed);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(audio.voice_table.slots[0].request_id, 14);
    EXPECT_EQ(audio.voice_table.slots[0].owner, 5u);
    EXPECT_EQ(audio.voice_table.slots[0].owner_kind, 1);
    // A tick request of class 1138 counts as the hero's.
    for (size_t k = 0; k < 26; ++k) audio.voice_table.slots[k].state = 2;
    formats::ClassSoundEntry e;
    e.class_id = 1138;
    e.defs = {game_audio_def(7)};
    audio.level.defs.class_sounds.push_back(e);
    SoundRequest r{4, 0, 0, 0, game_audio_at(0, 0, 0), 1138, 1138};
    // With slots 0 to 25 busy the next free one is 26, which belongs to the last slots kept for
    // the hero.
    EXPECT_EQ(starts.play_request(audio, SoundStartContext{1, 0, listener}, r, seed), 26);
    // The same request under class 500 has a definition to play, but its class may not use the
    // hero's slots, so it is turned away.
    r.class_id = r.class_again = 500;
    EXPECT_EQ(starts.play_request(audio, SoundStartContext{1, 0, listener}, r, seed), -1);
}

// A row counts as present up to and including state 252. Row 1 in state 253 and index 3, past the
// end of the table, both give an empty answer and no failure.
TEST(MobyTableOwners, PresentSlotsUpToState252) {
    game::MobyArray table;
    table.records.resize(3);
    table.records[0].state = 252;
    table.records[0].position.x = Ps2Float::from_host(5);
    table.records[1].state = 253;
    table.records[2].state = 0;
    const MobyTableOwners owners(table);
    ASSERT_TRUE(owners.moby_position(0).has_value());
    EXPECT_EQ((*owners.moby_position(0))[0], 5.0f);
    EXPECT_FALSE(owners.moby_position(1).has_value());
    EXPECT_TRUE(owners.moby_position(2).has_value());
    EXPECT_FALSE(owners.moby_position(3).has_value());
}

// The tick's audio step runs the game audio step: counters, group volumes
// and the start of a requested voice.
TEST(GameAudioTickSteps, TheStepPlaysRequestedVoices) {
    AudioState audio = game_audio_state();
    GameSoundStarts starts;
    uint32_t seed = 1;
    // The voice has to be requested first: the audio step sends the play command for a voice
    // already waiting in a slot.
    ASSERT_EQ(starts.play_indexed_sound(audio, SoundStartContext{1, 0, SoundListener{}}, 0, 0, seed), 0);
    GameAudioTickSteps steps;
    AudioListenerRecord l;
    // Ones at places 0, 4 and 8 of the nine values make an identity rotation for the camera.
    l.camera_rows = {Ps2Float::from_host(1), {}, {}, {}, Ps2Float::from_host(1), {}, {}, {}, Ps2Float::from_host(1)};
    game::MobyArray table;
    steps.audio_frame_update(audio, l, 5, 9, table, {});
    EXPECT_EQ(audio.audio_frames, 1u);
    EXPECT_EQ(audio.plays_sent, 1u);
    EXPECT_EQ(audio.voice_table.slots[0].state, 1);
    // Asserted, not just expected, because the next check indexes the seventh command, the play of
    // bank 100 that comes after the six others.
    ASSERT_EQ(audio.sound_commands.size(), 7u);
    EXPECT_EQ(std::get<game::PlaySoundCommand>(audio.sound_commands[6]).sound, 100);
    // The neutral mixer leaves the queue as it is.
    steps.mix_audio_frame(audio, 800);
    steps.audio_submit_frame(audio);
    EXPECT_EQ(audio.sound_commands.size(), 7u);
}

TEST(ListenerFrameOf, CopiesTheRecord) {
    AudioListenerRecord r;
    r.hero_position = game_audio_at(1, 2, 3);
    r.camera_position = game_audio_at(4, 5, 6);
    // The nine values are split into rows of three, so 3, 4 and 5 must arrive as row 1.
    for (size_t k = 0; k < 9; ++k) r.camera_rows[k] = Ps2Float::from_host(float(k));
    r.hero_water_level = Ps2Float::from_host(-2);
    r.listener_byte = 1;
    const game::ListenerFrame f = listener_frame_of(r);
    EXPECT_EQ(f.hero_position, (game::SlotPoint{1, 2, 3}));
    EXPECT_EQ(f.camera_position, (game::SlotPoint{4, 5, 6}));
    EXPECT_EQ(f.camera_rows[1], (game::SlotPoint{3, 4, 5}));
    EXPECT_EQ(f.water_height, -2.0f);
    EXPECT_EQ(f.underwater, 1);
}

}  // namespace
}  // namespace qz::engine::gameplay
