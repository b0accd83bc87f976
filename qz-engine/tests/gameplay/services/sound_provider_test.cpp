/*
 * Checks EngineSoundProvider by setting fields of a plain AudioState, calling one operation and
 * reading the same fields back. The provider reaches that state through a BorrowCell and hands new
 * sounds to a recording fake, so no real playback is involved. Voice operations edit slots in
 * place, music requests either change channel A's track or wait as pending, and starts are checked
 * through the fake's log. The tests touch the state directly between calls, which works because no
 * operation keeps its borrow after it returns. The last test shows what happens when a borrow is
 * still held.
 */
#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-engine/tests/support/sound_starts_fakes.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/audio/music_player.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

// What reached the starts last, in words (empty: nothing did).
std::string last_start(const RecordingSoundStarts& starts) {
    if (starts.starts.empty()) return "";
    const RecordingSoundStarts::Start& s = starts.starts.back();
    switch (s.kind) {
        case RecordingSoundStarts::Kind::kIndexed:
            return fmt::format("indexed {} sound {}", s.entry, s.sound);
        case RecordingSoundStarts::Kind::kListed:
            return fmt::format("listed {} sound {} frame {}", s.entry, s.sound, s.frame);
        default:
            return "another start";
    }
}

// Declaration order matters here: members are initialised from top to bottom, the cell refers to
// audio, and the provider is built from the cell and the starts, so sound has to come after all
// three. The 17 given to the provider is the hero's row, which the owner test relies on.
struct SoundFixture {
    AudioState audio;
    game::BorrowCell<AudioState> cell{audio};
    RecordingSoundStarts starts{3};  // every start answers voice 3
    EngineSoundProvider sound{cell, 17, SoundListener{}, starts};
    uint32_t seed = 1;
};

// The emitter value 12 is a marker: a voice freed by a stop ends with -1 there, while one that is
// only asked to stop keeps 12. In the same way 0x55 lets a query prove that it reports the request
// id.
AudioVoice voice(uint32_t owner, uint8_t owner_kind, uint8_t state) {
    AudioVoice v;
    v.owner = owner;
    v.owner_kind = owner_kind;
    v.state = state;
    v.emitter = 12;
    v.request_id = 0x55;
    return v;
}

// The expectation columns use other words than the voice fields: mode_after is compared with
// state, state_after with owner_kind, and sample_after with emitter.
TEST(EngineSoundProviderVoices, OwnedAndStopByModeStateAndOwner) {
    struct Case {
        const char* name;
        AudioVoice before;
        uint32_t owner_asked;
        bool owned;
        uint8_t mode_after, state_after;
        int32_t sample_after;
    };
    // A voice counts as owned when its owner matches, its owner_kind is not 2 and its state is not
    // 0. Stopping an owned voice depends on the state: 1 becomes 4 and the slot stays taken, 7 is
    // freed at once (state 0, owner_kind 2, emitter -1), and 6 and 4 stay as they are. A voice
    // that is not owned is left untouched.
    const Case cases[] = {
        {"playing, own", voice(9, 0, 1), 9, true, 4, 0, 12},
        {"playing, another owner", voice(9, 0, 1), 8, false, 1, 0, 12},
        {"not yet started", voice(9, 0, 7), 9, true, 0, 2, -1},
        {"left alone by stops", voice(9, 0, 6), 9, true, 6, 0, 12},
        {"already stopping", voice(9, 0, 4), 9, true, 4, 0, 12},
        {"idle", voice(9, 0, 0), 9, false, 0, 0, 12},
        {"free", voice(9, 2, 1), 9, false, 1, 2, 12},
    };
    for (const Case& c : cases) {
        SoundFixture f;
        f.audio.voice_table.slots[5] = c.before;
        // Ownership has to be asked before the release: in the "not yet started" row the release
        // frees the slot, and the same question would then answer false.
        EXPECT_EQ(f.sound.voice_owned(5, c.owner_asked), c.owned) << c.name;
        f.sound.release_voice(5, c.owner_asked);
        EXPECT_EQ(f.audio.voice_table.slots[5].state, c.mode_after) << c.name;
        EXPECT_EQ(f.audio.voice_table.slots[5].owner_kind, c.state_after) << c.name;
        EXPECT_EQ(f.audio.voice_table.slots[5].emitter, c.sample_after) << c.name;
    }
}

TEST(EngineSoundProviderVoices, IndicesPastTheLastVoiceAnswerTheDefaultsAndChangeNothing) {
    SoundFixture f;
    // Every slot belongs to owner 9 in state 7, the case where a release changes the most. An
    // index that was wrapped or clamped onto a real voice would therefore free it and show up in
    // the comparison below.
    for (auto& v : f.audio.voice_table.slots) v = voice(9, 0, 7);
    const AudioState before = f.audio;
    // 30 is the first index past the end, and 0xffffffff is what -1 becomes when passed as an
    // unsigned index.
    for (uint32_t i : {30u, 31u, 0xffffffffu}) {
        EXPECT_FALSE(f.sound.voice_owned(i, 9));
        f.sound.release_voice(i, 9);
        EXPECT_EQ(f.sound.query_voice(i).active, false);
        f.sound.set_voice_first(i, 5);
        f.sound.set_voice_pitch(i, 5);
        f.sound.set_voice_second(i, 5);
        f.sound.set_voice_owner(i, 17, {});
        f.sound.follow_position(i, {});
    }
    for (size_t i = 0; i < kAudioVoices; ++i) {
        EXPECT_EQ(f.audio.voice_table.slots[i].state, before.voice_table.slots[i].state);
        EXPECT_EQ(f.audio.voice_table.slots[i].owner, before.voice_table.slots[i].owner);
        // The setters above were called with 5 and follow_position would set a flag, so a zero in
        // both fields shows that none of them landed in a real slot.
        EXPECT_EQ(f.audio.voice_table.slots[i].bend, 0);
        EXPECT_EQ(f.audio.voice_table.slots[i].flags, 0);
    }
    // Voice 29 is the last one served.
    f.sound.set_voice_first(29, 7);
    EXPECT_EQ(f.audio.voice_table.slots[29].bend, 7);
}

TEST(EngineSoundProviderVoices, InfoPitchVolumeOwnerAndEmitter) {
    SoundFixture f;
    f.audio.voice_table.slots[2] = voice(40, 0, 1);
    EXPECT_EQ(f.sound.query_voice(2).active, true);
    EXPECT_EQ(f.sound.query_voice(2).owner, 40u);
    EXPECT_EQ(f.sound.query_voice(2).sound, 0x55u);
    EXPECT_EQ(f.sound.query_voice(3).active, false);  // free

    // The pitch word is the bend: the flight sound's pitch can go below zero.
    f.sound.set_voice_pitch(2, -40);
    EXPECT_EQ(f.audio.voice_table.slots[2].bend, -40);
    // The first setter and the pitch setter write the same field, so 900 replaces the -40 set just
    // before. Only the second setter reaches the volume.
    f.sound.set_voice_first(2, 900);
    f.sound.set_voice_second(2, 1024);
    EXPECT_EQ(f.audio.voice_table.slots[2].bend, 900);
    EXPECT_EQ(f.audio.voice_table.slots[2].volume, 1024);

    const std::array<Ps2Float, 3> at = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3)};
    f.sound.set_voice_owner(2, 17, at);  // the hero's row
    EXPECT_EQ(f.audio.voice_table.slots[2].owner_kind, 1);
    EXPECT_EQ(f.audio.voice_table.slots[2].position, (std::array<float, 3>{1, 2, 3}));
    // Any row other than the hero's is stored as an ordinary owner: owner_kind goes back from 1 to
    // 0 and the row number is kept in owner.
    f.sound.set_voice_owner(2, 18, at);
    EXPECT_EQ(f.audio.voice_table.slots[2].owner_kind, 0);
    EXPECT_EQ(f.audio.voice_table.slots[2].owner, 18u);

    // Starting from 0x01 shows that following a position adds the bit 0x40 and keeps the bits
    // already set, giving 0x41 and not 0x40.
    f.audio.voice_table.slots[2].flags = 0x01;
    f.sound.follow_position(2, at);
    EXPECT_EQ(f.audio.voice_table.slots[2].flags, 0x41);
    EXPECT_EQ(f.audio.voice_table.slots[2].second_position, (std::array<float, 3>{1, 2, 3}));
}

TEST(EngineSoundProviderMusic, TrackSelectionWithBusyOutputAndPendingTracks) {
    struct Case {
        const char* name;
        uint16_t current;
        int8_t pending;
        uint16_t busy;  // channel B's state
        uint16_t asked;
        uint16_t current_after;
        int8_t pending_after;
        uint8_t next_after;
    };
    // A pending_track of -1 means that none is waiting. With idle output, track 5 replaces 2
    // directly and nothing is left pending. With busy output, 2 stays current while 5 and its
    // piece 9 wait. Asking for the current track changes nothing, unless another track is waiting:
    // then pending 3 is replaced by 5, so the latest request wins.
    const Case cases[] = {
        {"new track, idle output", 2, -1, 0, 5, 5, -1, 255},
        {"new track, busy output", 2, -1, 1, 5, 2, 5, 9},
        {"same track, nothing pending", 5, -1, 1, 5, 5, -1, 255},
        {"same track, a track pending", 5, 3, 1, 5, 5, 5, 9},
    };
    for (const Case& c : cases) {
        SoundFixture f;
        f.audio.music.a.track = c.current;
        f.audio.music.pending_track = c.pending;
        f.audio.music.b.state = c.busy;
        f.sound.set_value(uint32_t(c.asked), 9);
        EXPECT_TRUE(f.audio.music_autostart_done) << c.name;
        EXPECT_EQ(f.audio.music.a.track, c.current_after) << c.name;
        EXPECT_EQ(f.audio.music.pending_track, c.pending_after) << c.name;
        EXPECT_EQ(f.audio.music.pending_next, c.next_after) << c.name;
    }
    // Channel A busy holds the change too.
    SoundFixture f;
    // Only channel A is busy here and B is idle, so together with the table this shows that either
    // channel alone is enough to make a request wait.
    f.audio.music.a.state = 2;
    f.sound.set_value(7, 1);
    EXPECT_EQ(f.audio.music.a.track, 0);
    EXPECT_EQ(f.audio.music.pending_track, 7);
}

TEST(EngineSoundProviderMusic, TheFirstRequestStartsTheLevelMusicOnce) {
    SoundFixture f;
    f.audio.music.track_present[0] = 1;
    // With track 0 present and the autostart not yet done, this one call does two things in order:
    // it opens track 0 on channel A, then handles the request for track 4. Because channel A is
    // now busy, 4 can only become pending.
    f.sound.set_value(4, 0x1ff);
    EXPECT_TRUE(f.audio.music_autostart_done);
    EXPECT_EQ(f.audio.music.a.state, game::kMusicOpening) << "track 0 opens first";
    EXPECT_EQ(f.audio.music.a.track, 0);
    EXPECT_EQ(f.audio.music.pending.size(), 1u);
    EXPECT_EQ(f.audio.music.pending_track, 4) << "the asked track waits for the opening one";
    EXPECT_EQ(f.audio.music.pending_next, 0xff) << "the piece number is kept to eight bits";
    // The second request finds channel A still opening, so it overwrites the waiting pair (4,
    // 0xff) with (5, 3) and adds no second entry to music.pending.
    f.sound.set_value(5, 3);
    EXPECT_EQ(f.audio.music.pending.size(), 1u) << "started only once";
    EXPECT_EQ(f.audio.music.pending_track, 5);
    EXPECT_EQ(f.audio.music.pending_next, 3);

    // Started already by the level's first audio step: only the request.
    SoundFixture g;
    // Track 0 is present again, so the flag alone keeps it from being opened. Channel A stays idle
    // and takes track 4 at once instead of leaving it pending.
    g.audio.music.track_present[0] = 1;
    g.audio.music_autostart_done = true;
    g.sound.set_value(4, 2);
    EXPECT_EQ(g.audio.music.a.state, 0);
    EXPECT_TRUE(g.audio.music.pending.empty());
    EXPECT_EQ(g.audio.music.a.track, 4);
}

TEST(EngineSoundProviderMusic, LatchCopiesTheAmbienceAndRequestsTheTrack) {
    // The track to restore is the one that would play next: a pending track (6) goes before the
    // current one (4), and -1 falls back to the current one.
    for (const int8_t pending : {int8_t{-1}, int8_t{6}}) {
        SoundFixture f;
        f.audio.music.a.track = 4;
        f.audio.music.pending_track = pending;
        // The four reverb values all differ, so a swapped or skipped field in the saved copy would
        // fail the comparison.
        f.audio.reverb.reverb_depth = 0x12345678;
        f.audio.reverb.reverb_type = 3;
        f.audio.reverb.reverb_delay = 0xbc;
        f.audio.reverb.reverb_feedback = 0x9a;
        f.sound.mark_restart();
        EXPECT_EQ(f.audio.reverb.saved, (game::SavedReverb{0x12345678, 3, 0xbc, 0x9a}));
        EXPECT_EQ(f.audio.restore_track, std::optional<uint16_t>(pending == -1 ? 4 : 6));
    }
}

TEST(EngineSoundProviderStarts, EntriesAndListedSoundWords) {
    struct Case {
        const char* name;
        bool listed;  // else indexed
        uint32_t entry;
        size_t list_size;
        int32_t want;
        const char* log;  // empty: nothing reached the starts
    };
    // Indexed starts accept entries 0 and 1 only; entry 2 is refused even with eight definitions
    // loaded. Listed starts add 2 to the entry and need the sum to lie inside the list: with three
    // definitions, 0 gives entry 2 and plays, while 1 gives 3 and is refused. The value 0xffffffff
    // has to be refused too, although adding 2 in 32 bits would wrap round to the valid entry 1.
    const Case cases[] = {
        {"indexed 0", false, 0, 0, 3, "indexed 0 sound 77"},
        {"indexed 1", false, 1, 0, 3, "indexed 1 sound 77"},
        {"indexed 2", false, 2, 8, -1, ""},
        {"listed 0 is entry 2", true, 0, 3, 3, "listed 2 sound 77 frame 40"},
        {"listed past the list", true, 1, 3, -1, ""},
        {"listed negative", true, 0xffffffffu, 8, -1, ""},
    };
    for (const Case& c : cases) {
        SoundFixture f;
        f.audio.level.defs.level_defs.resize(c.list_size);
        const int32_t got = c.listed ? f.sound.play_from(c.entry, 77, game::SoundSource{}, 40, f.seed)
                                     : f.sound.play_sound(c.entry, 77, f.seed);
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(last_start(f.starts), std::string(c.log)) << c.name;
        // Voice 3 is the one the fake answers. After a successful listed start the provider stores
        // the shifted entry there, so entry 0 is recorded as request id 2.
        if (c.listed && got == 3) {
            EXPECT_EQ(f.audio.voice_table.slots[3].request_id, int(c.entry + 2)) << c.name;
        }
    }
    SoundFixture f;
    // Coordinates are read as little-endian floats, four bytes each: 00 00 20 41 is 0x41200000, or
    // 10, and 00 00 80 bf is 0xbf800000, or -1.
    f.sound.store_value({0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0x80, 0xbf, 9, 9, 9, 9});
    EXPECT_EQ(f.sound.listener().position[0].to_host(), 10.0f);
    EXPECT_EQ(f.sound.listener().position[2].to_host(), -1.0f);
    // A sound point goes to the ambience list of the starts and must not be counted as a sound
    // start.
    f.sound.apply_sound_point({Ps2Float::from_host(2.5f), {}, {}});
    ASSERT_EQ(f.starts.ambience.size(), 1u);
    EXPECT_EQ(f.starts.ambience[0][0].to_host(), 2.5f);
    EXPECT_TRUE(f.starts.starts.empty());
}

TEST(EngineSoundProviderDeath, AnOperationDuringABorrowOfTheAudioCellStopsTheProgram) {
    SoundFixture f;
    // The borrow is kept in a named variable so that it lasts until the provider call; a temporary
    // would be released at the end of its own statement. EXPECT_DEATH runs the block in a child
    // process, so the abort does not end the test run.
    EXPECT_DEATH(
        {
            auto held = f.cell.borrow_mut();
            f.sound.voice_owned(0, 0);
        },
        "already borrowed");
}

}  // namespace
}  // namespace qz::engine::gameplay
