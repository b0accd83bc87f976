/*
 * Exercises a music player with two channels, A and B, first on hand-set state and then over the
 * real driver. Commands leave the player as the result of music_step, and the answers return
 * through music_reply, where label and channel pick the state change. The table tests build a
 * fresh MusicPlayer per row and compare the outcome of one call, while MusicPlayerRig closes the
 * loop by mixing between the step and the replies. A channel's handle is 0 when free, -1 while an
 * answer is awaited and positive once the driver has opened it, and many expectations rest on
 * that.
 */
#include "qz-game/src/audio/music_player.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::game {
namespace {

// Only marks the tracks as present and attaches no sound data, which is enough for tests that look
// at state and commands and never mix.
MusicPlayer music_player_with(std::initializer_list<size_t> tracks) {
    MusicPlayer p;
    for (size_t t : tracks) p.track_present[t] = 1;
    return p;
}

TEST(StartLevelMusic, OpensTrackZeroOnceWhenTheLevelHasIt) {
    MusicPlayer p = music_player_with({0, 1});
    start_level_music(p);
    // The handle is -1 as soon as the open is queued, before any answer, so the second call below
    // finds A taken and adds no command.
    EXPECT_EQ(p.a, (MusicChannel{-1, 0, 0, 1024, 1, kMusicOpening, 0}));
    ASSERT_EQ(p.pending.size(), 1u);
    EXPECT_EQ(std::get<OpenHandleCommand>(p.pending[0]), (OpenHandleCommand{1, 0, 0, 1024, 0, 0x20, 0}));
    start_level_music(p);
    EXPECT_EQ(p.pending.size(), 1u) << "A is busy";
    // Track 1 alone is not a substitute: without track 0 nothing is queued and A keeps its default
    // value.
    MusicPlayer none = music_player_with({1});
    start_level_music(none);
    EXPECT_TRUE(none.pending.empty());
    EXPECT_EQ(none.a, MusicChannel{});
}

TEST(RequestMusicTrack, IdleChannelsTakeTheTrackBusyOnesQueueTheChange) {
    MusicPlayer p = music_player_with({0, 2});
    request_music_track(p, 2, 5);
    EXPECT_EQ(p.a.track, 2);
    EXPECT_EQ(p.pending_track, -1);
    p.b.state = kMusicPlaying;
    // A took track 2 above, so with no change pending the same request is dropped. The later
    // request for track 2 is kept, because by then a change to track 0 is pending and has to be
    // replaced, together with its next value.
    request_music_track(p, 2, 5);
    EXPECT_EQ(p.pending_track, -1) << "the track already playing, nothing pending";
    request_music_track(p, 0, 5);
    EXPECT_EQ(p.pending_track, 0);
    EXPECT_EQ(p.pending_next, 5);
    request_music_track(p, 2, 7);
    EXPECT_EQ(p.pending_track, 2) << "a change is pending: the same track is asked again";
    EXPECT_EQ(p.pending_next, 7);
}

TEST(StartTrack, OpensHeldOnAWhenFreeAndPresent) {
    struct Row {
        int32_t track;
        int32_t handle;
        bool opens;
    };
    // Only the first row may open. The others fail on a track not marked present (4 and 15), on A
    // still owning handle 7, and on the negative index -1, which must be refused before it is used
    // as an index.
    const Row rows[] = {{3, 0, true}, {4, 0, false}, {15, 0, false}, {3, 7, false}, {-1, 0, false}};
    for (const Row& r : rows) {
        MusicPlayer p = music_player_with({3});
        p.a.handle = r.handle;
        start_track(p, r.track, 0x11, 600);
        EXPECT_EQ(p.pending.size(), r.opens ? 1u : 0u) << r.track;
        if (r.opens) {
            EXPECT_EQ(p.a, (MusicChannel{-1, 0, 3, 600, 0x11, kMusicOpening, 0}));
            // Label 2 and flag 0x01 ask for a held open: the driver prepares the voice but does
            // not start it. The volume of 600 travels in the command as well as in the channel.
            EXPECT_EQ(std::get<OpenHandleCommand>(p.pending[0]), (OpenHandleCommand{1, 2, 0, 600, 0, 0x21, 3}));
        }
    }
}

// A reply acts only in the state that waits for it. A late answer to an earlier command must not
// move a channel that has gone on, so several rows pair a label with a foreign state and expect
// that state back unchanged.
TEST(MusicReply, LabelsMoveTheChannels) {
    struct Row {
        uint8_t label;
        int32_t value;
        int32_t handle_before;
        uint16_t state_before;
        uint16_t chain;
        uint16_t transition_before;
        int32_t handle_after;
        uint16_t state_after;
        uint16_t transition_after;
    };
    // Label 0 moves state 1 to 8, where a chain is due, and label 1 moves 9 to 4, playing. Labels
    // 2 and 4 take a held open from 1 to 2 and then to 3, ready to start. Label 3 goes straight
    // from 1 to 4. With chain set, labels 1 and 3 also raise the transition to 1. Label 6 fills in
    // a handle only while it is -1, and a 0 there gives state 7.
    const Row rows[] = {
        {0, 5, -1, 1, 0, 0, 5, 8, 0},  {0, 0, -1, 1, 0, 0, 0, 0, 0}, {0, 5, -1, 3, 0, 0, 5, 3, 0},
        {1, 9, 5, 9, 0, 0, 5, 4, 0},   {1, 9, 5, 9, 1, 0, 5, 4, 1},  {1, 0, 5, 9, 0, 0, 5, 0, 0},
        {1, -3, 5, 9, 0, 0, -3, 4, 0}, {1, 9, 5, 8, 1, 0, 5, 8, 0},  {2, 6, -1, 1, 0, 0, 6, 2, 0},
        {2, 6, -1, 4, 0, 0, 6, 4, 0},  {3, 6, -1, 1, 1, 0, 6, 4, 1}, {3, 6, -1, 1, 0, 0, 6, 4, 0},
        {3, 0, -1, 1, 1, 0, 0, 0, 0},  {4, 6, 6, 2, 0, 0, 6, 3, 0},  {4, 0, 6, 2, 0, 0, 6, 2, 0},
        {4, 6, 6, 1, 0, 0, 6, 1, 0},   {6, 6, -1, 4, 0, 0, 6, 4, 0}, {6, 0, -1, 4, 0, 0, 0, 7, 0},
        {6, 8, 5, 4, 0, 0, 5, 4, 0},   {9, 8, 5, 4, 0, 0, 5, 4, 0},
    };
    for (const Row& r : rows) {
        // Both channels must react alike to these labels, so each row runs once on A and once on B
        // with a fresh player.
        for (uint8_t channel : {uint8_t{0}, uint8_t{1}}) {
            MusicPlayer p = music_player_with({0});
            MusicChannel& ch = channel == 0 ? p.a : p.b;
            ch.handle = r.handle_before;
            ch.state = r.state_before;
            ch.chain = r.chain;
            p.transition = r.transition_before;
            music_reply(p, HandleReply{r.value, r.label, channel});
            EXPECT_EQ(ch.handle, r.handle_after) << int(r.label) << " " << r.value;
            EXPECT_EQ(ch.state, r.state_after) << int(r.label) << " " << r.value;
            EXPECT_EQ(p.transition, r.transition_after) << int(r.label) << " " << r.value;
        }
    }
    // Label 2 with 0 reopens A on its track; label 5 starts the fade.
    MusicPlayer p = music_player_with({4});
    // The failed open is retried with the channel's own track 4 and volume 700, again as a held
    // open, so the change is not lost when the driver has no voice to give.
    p.a = MusicChannel{-1, 0, 4, 700, 1, kMusicOpening, 0};
    music_reply(p, HandleReply{0, 2, 0});
    ASSERT_EQ(p.pending.size(), 1u);
    EXPECT_EQ(std::get<OpenHandleCommand>(p.pending[0]), (OpenHandleCommand{1, 2, 0, 700, 0, 0x21, 4}));
    // The fade needs transition 1, a chained channel and a non-zero frame count. It then covers
    // the first quarter of the piece, rounded down: 1001 / 4 gives 250 steps.
    p.transition = 1;
    p.b.chain = 1;
    music_reply(p, HandleReply{1001, 5, 1});
    EXPECT_EQ(p.b.frames_left, 1001);
    EXPECT_EQ(p.transition, 2);
    EXPECT_EQ(p.fade_total, 1001);
    EXPECT_EQ(p.fade_steps, 250);
    p.transition = 1;
    music_reply(p, HandleReply{0, 5, 1});
    EXPECT_EQ(p.transition, 1) << "no frames left: no fade";
    EXPECT_EQ(p.b.frames_left, 0);
    // The frame count is stored for any channel, but without a chain it must not restart a fade
    // already running, so the total stays 1001.
    p.transition = 2;
    music_reply(p, HandleReply{77, 5, 0});
    EXPECT_EQ(p.a.frames_left, 77);
    EXPECT_EQ(p.fade_total, 1001) << "A has no chain";
}

TEST(PollMusicChannel, HandlesAndStates) {
    struct Row {
        int32_t handle;
        uint16_t state;
        uint8_t paused;
        uint16_t state_after;
        int32_t handle_after;
        std::vector<uint8_t> kinds;  // the commands' kinds: 1 stop, 4 query (the label after)
    };
    // Handle 0 clears every state, while -1 sends nothing, so no second query goes out before the
    // first is answered. A playing channel sends queries 5 and 6 and sets its handle to -1 until
    // they return. State 2 asks with label 4 and keeps its handle. State 5 sends the stop and
    // becomes 6. Pausing adds the bit 0x8000 and holds back the queries, though not the stop.
    const std::vector<Row> rows = {
        {0, 9, 0, 0, 0, {}},           {0, 0x8004, 0, 0, 0, {}},
        {-1, 7, 0, 0, -1, {}},         {-1, 4, 0, 4, -1, {}},
        {5, 5, 0, 6, -1, {1, 45, 46}}, {5, 5, 1, 0x8006, 5, {1}},
        {5, 4, 1, 0x8004, 5, {}},      {5, 0x8004, 0, 4, -1, {45, 46}},
        {5, 1, 0, 1, 5, {}},           {5, 3, 0, 3, 5, {}},
        {5, 8, 0, 8, 5, {}},           {5, 9, 0, 9, 5, {}},
        {5, 2, 0, 2, 5, {44}},         {5, 6, 0, 6, -1, {45, 46}},
        {5, 0, 0, 0, -1, {45, 46}},
    };
    for (const Row& r : rows) {
        MusicPlayer p;
        p.b.handle = r.handle;
        p.b.state = r.state;
        p.paused = r.paused;
        std::vector<HandleCommand> out;
        // Channel 1 is B, and the queries must carry that number so that their answers come back
        // to the same channel.
        poll_music_channel(p, 1, out);
        EXPECT_EQ(p.b.state, r.state_after) << r.handle << " " << r.state;
        EXPECT_EQ(p.b.handle, r.handle_after) << r.handle << " " << r.state;
        std::vector<uint8_t> kinds;
        for (const HandleCommand& c : out) {
            if (const auto* s = std::get_if<StopHandleCommand>(&c)) {
                EXPECT_EQ(s->handle, r.handle);
                kinds.push_back(1);
            } else {
                const auto& q = std::get<QueryHandleCommand>(c);
                EXPECT_EQ(q.handle, r.handle);
                EXPECT_EQ(q.channel, 1);
                // The label is folded into the kind, so the row {5, 5, 0, 6, -1, {1, 45, 46}} also
                // fixes the order: the stop comes before both queries.
                kinds.push_back(uint8_t(40 + q.label));
            }
        }
        EXPECT_EQ(kinds, r.kinds) << r.handle << " " << r.state;
    }
}

TEST(MusicStep, ChainsReopensAndNeverChainsTrackFourteen) {
    // A chain is due: the next track is appended to A's handle, looping.
    MusicPlayer p = music_player_with({3, 4});
    p.a = MusicChannel{12, 0, 3, 900, 1, kMusicChainDue, 0};
    std::vector<HandleCommand> out = music_step(p);
    ASSERT_FALSE(out.empty());
    // Label 1 with target 12 makes this an append to the open handle, and the track is the current
    // one plus one, 3 + 1 = 4. The flags 0x24 are 0x20 with the loop bit 0x04, taken from the
    // channel's flag bit 0.
    EXPECT_EQ(std::get<OpenHandleCommand>(out[0]), (OpenHandleCommand{1, 1, 0, 900, 12, 0x24, 4}));
    EXPECT_EQ(p.a.state, kMusicChaining);
    // Without flag bit 0 the chained track does not loop.
    MusicPlayer q = music_player_with({3, 4});
    q.a = MusicChannel{12, 0, 3, 900, 0, kMusicChainDue, 0};
    EXPECT_EQ(std::get<OpenHandleCommand>(music_step(q)[0]).flags, 0x20);
    // Track 2 has no track 3 to go on to, and 14 does not chain. In both cases the state stays at
    // chain due.
    for (const uint16_t track : {uint16_t{14}, uint16_t{2}}) {
        MusicPlayer r = music_player_with({2, 14});
        r.a = MusicChannel{12, 0, track, 900, 1, kMusicChainDue, 0};
        for (const HandleCommand& c : music_step(r)) EXPECT_FALSE(std::holds_alternative<OpenHandleCommand>(c));
        EXPECT_EQ(r.a.state, kMusicChainDue) << track;
    }
    // A free A with flag bit 0 reopens its track (a level without track 0
    // starts a later track this way); a pending change waits.
    MusicPlayer s = music_player_with({6});
    s.a = MusicChannel{0, 0, 6, 1024, 1, 0, 0};
    out = music_step(s);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<OpenHandleCommand>(out[0]), (OpenHandleCommand{1, 0, 0, 1024, 0, 0x20, 6}));
    EXPECT_EQ(s.a.handle, -1);
    EXPECT_EQ(s.a.state, kMusicOpening);
    // The same free A as before, but a change is now pending with its countdown running. Opening
    // track 6 here would get in the way of that change.
    s.a = MusicChannel{0, 0, 6, 1024, 1, 0, 0};
    s.pending_track = 6;
    s.change_countdown = 5;
    EXPECT_TRUE(music_step(s).empty());
    // With flag bit 0 clear and nothing pending, a free channel is left alone.
    s.a.flags = 0;
    s.pending_track = -1;
    EXPECT_TRUE(music_step(s).empty());
    // The pause bit stops A's own step.
    s.a = MusicChannel{0, 0, 6, 1024, 1, kMusicPausedBit, 0};
    s.paused = 1;
    EXPECT_TRUE(music_step(s).empty());
}

// Transition 2 fades A, 3 waits to reopen it held, 4 waits to start it and 5 waits for B to
// finish. With a total of 4000 and 1000 steps the fade ends when B has 3000 frames left. At 3500
// the volume is 1000 * 500 / 1000 = 500, and at 3000 A is stopped instead. No stage advances while
// A awaits an answer or is chaining, or while B is paused.
TEST(MusicStep, TheTransitionSteps) {
    struct Row {
        const char* name;
        uint16_t transition;
        MusicChannel a;
        MusicChannel b;
        uint16_t transition_after;
        int32_t volume_sent;  // -1: no set-volume command
        bool start_held;      // a start-held command for A
        bool reopened;        // an open of the pending track queued
    };
    // fade_total 4000, fade_steps 1000, pending track 2 (present).
    const std::vector<Row> rows = {
        {"fade, full", 2, {5, 0, 0, 1000, 0, 4, 0}, {6, 4000, 0, 0, 0, 4, 1}, 2, 1000, false, false},
        {"fade, half", 2, {5, 0, 0, 1000, 0, 4, 0}, {6, 3500, 0, 0, 0, 4, 1}, 2, 500, false, false},
        {"fade, done", 2, {5, 0, 0, 1000, 0, 4, 0}, {6, 3000, 0, 0, 0, 4, 1}, 3, -1, false, false},
        {"fade, A gone", 2, {0, 0, 0, 1000, 0, 4, 0}, {6, 4000, 0, 0, 0, 4, 1}, 3, -1, false, false},
        {"fade, B between replies", 2, {5, 0, 0, 1000, 0, 4, 0}, {0, 4000, 0, 0, 0, 4, 1}, 2, 1000, false, false},
        {"fade, B gone", 2, {5, 0, 0, 1000, 0, 4, 0}, {0, 4000, 0, 0, 0, 1, 1}, 3, -1, false, false},
        {"fade, B gone unchained", 2, {5, 0, 0, 1000, 0, 4, 0}, {0, 4000, 0, 0, 0, 4, 0}, 3, -1, false, false},
        {"reopen", 3, {0, 0, 0, 1000, 0, 0, 0}, {6, 4000, 0, 0, 0, 4, 1}, 4, -1, false, true},
        {"reopen, B unchained", 3, {0, 0, 0, 1000, 0, 0, 0}, {6, 4000, 0, 0, 0, 4, 0}, 3, -1, false, false},
        {"reopen, B free", 3, {0, 0, 0, 1000, 0, 0, 0}, {0, 4000, 0, 0, 0, 0, 0}, 4, -1, false, true},
        {"reopen, A busy", 3, {5, 0, 0, 1000, 0, 6, 0}, {6, 4000, 0, 0, 0, 4, 1}, 3, -1, false, false},
        {"start, B long", 4, {7, 0, 2, 1000, 0, 3, 0}, {6, 2000, 0, 0, 0, 4, 1}, 4, -1, false, false},
        {"start, B near its end", 4, {7, 0, 2, 1000, 0, 3, 0}, {6, 500, 0, 0, 0, 4, 1}, 5, -1, true, false},
        {"start, B unchained", 4, {7, 0, 2, 1000, 0, 3, 0}, {6, 2000, 0, 0, 0, 4, 0}, 4, -1, false, false},
        {"start, B unchained, no handle", 4, {7, 0, 2, 1000, 0, 3, 0}, {0, 2000, 0, 0, 0, 4, 0}, 5, -1, true, false},
        {"start, B stopped", 4, {7, 0, 2, 1000, 0, 3, 0}, {6, 2000, 0, 0, 0, 6, 1}, 5, -1, true, false},
        {"start, A not ready", 4, {7, 0, 2, 1000, 0, 2, 0}, {6, 500, 0, 0, 0, 4, 1}, 4, -1, false, false},
        {"finish, B plays", 5, {7, 0, 2, 1000, 0, 8, 0}, {6, 500, 0, 0, 0, 4, 1}, 5, -1, false, false},
        {"finish, B unchained", 5, {7, 0, 2, 1000, 0, 8, 0}, {6, 500, 0, 0, 0, 4, 0}, 0, -1, false, false},
        {"finish, B stopped", 5, {7, 0, 2, 1000, 0, 8, 0}, {6, 500, 0, 0, 0, 6, 1}, 0, -1, false, false},
        {"A waits for a reply", 2, {-1, 0, 0, 1000, 0, 4, 0}, {6, 3000, 0, 0, 0, 4, 1}, 2, -1, false, false},
        {"A chaining", 5, {7, 0, 2, 1000, 0, 9, 0}, {6, 500, 0, 0, 0, 6, 1}, 5, -1, false, false},
        {"B paused", 5, {7, 0, 2, 1000, 0, 8, 0}, {6, 500, 0, 0, 0, 0x8006, 1}, 5, -1, false, false},
    };
    for (const Row& r : rows) {
        MusicPlayer p = music_player_with({0, 2});
        p.transition = r.transition;
        p.a = r.a;
        p.b = r.b;
        p.fade_total = 4000;
        p.fade_steps = 1000;
        // The countdown is far from its end, so the pending change cannot act by itself and only
        // the transition moves the player.
        p.change_countdown = 100;
        p.pending_track = 2;
        p.pending_next = 7;
        const std::vector<HandleCommand> out = music_step(p);
        EXPECT_EQ(p.transition, r.transition_after) << r.name;
        int32_t volume = -1;
        bool started = false;
        for (const HandleCommand& c : out) {
            if (const auto* v = std::get_if<HandleVolumeCommand>(&c)) {
                // Compared with the row's handle and not with p.a, since the poll in the same step
                // may already have set the channel's own handle to -1.
                EXPECT_EQ(v->handle, r.a.handle) << r.name;
                EXPECT_EQ(v->channel, 0) << r.name;
                volume = v->volume;
            }
            if (const auto* h = std::get_if<StartHeldCommand>(&c)) {
                EXPECT_EQ(h->handle, r.a.handle) << r.name;
                started = true;
            }
        }
        EXPECT_EQ(volume, r.volume_sent) << r.name;
        EXPECT_EQ(started, r.start_held) << r.name;
        // The reopening is looked for in p.pending because it is queued during the step and not
        // returned by it. A later step hands it to the driver.
        bool reopened = false;
        for (const HandleCommand& c : p.pending)
            if (const auto* o = std::get_if<OpenHandleCommand>(&c); o != nullptr && o->track_index == 2)
                reopened = true;
        EXPECT_EQ(reopened, r.reopened) << r.name;
        // Queueing the reopen uses up the pending track. In all other rows it must survive for the
        // stage that needs it.
        EXPECT_EQ(p.pending_track, r.reopened ? -1 : 2) << r.name;
        // The finished fade only asks for the stop. The poll later in the same step sends it and
        // sets the stopping state. A row whose A has no handle has nothing to stop.
        if (r.transition_after == 3 && r.transition == 2 && r.a.handle != 0) {
            EXPECT_EQ(p.a.state, kMusicStopping) << r.name << ": stopped by the poll";
        }
    }
}

TEST(MusicStep, AChangeWithoutATransitionPieceNeverSwitches) {
    MusicPlayer p = music_player_with({0, 1});
    // The chaining state is not polled, so A stays as it is for all 900 steps without any replies
    // being fed in.
    p.a = MusicChannel{5, 0, 0, 1024, 1, kMusicChaining, 0};
    request_music_track(p, 1, 255);
    std::vector<int32_t> countdowns;
    for (int k = 0; k < 900; ++k) {
        for (const HandleCommand& c : music_step(p)) EXPECT_FALSE(std::holds_alternative<OpenHandleCommand>(c));
        // Records the steps at which the countdown is loaded afresh. It restarts every 420 steps
        // for as long as the change cannot be carried out.
        if (p.change_countdown == kMusicChangeFrames) countdowns.push_back(k);
    }
    EXPECT_EQ(countdowns, (std::vector<int32_t>{0, 420, 840}));
    EXPECT_EQ(p.pending_track, 1);
    EXPECT_EQ(p.a.track, 0);
    // Asked for the track A plays, the change is dropped once the countdown ends.
    request_music_track(p, 0, 255);
    // The last reload was at step 840, so the countdown ends at 1260, which lies within these 420
    // further steps (900 to 1319).
    for (int k = 0; k < 420; ++k) music_step(p);
    EXPECT_EQ(p.pending_track, -1);
    EXPECT_EQ(p.pending_next, 255);
}

// The player against the real driver: tracks 0, 1 and 2 (piece 7) of a
// synthetic level; commands go through mix_audio_frame and its replies back.
struct MusicPlayerRig {
    AudioState state;
    SceneMusicHold hold;
    std::vector<StereoFrame> out;
    std::vector<std::vector<HandleCommand>> sent;
    MusicPlayerRig() {
        LevelSoundData level;
        level.bank = std::make_shared<const formats::SoundBank>();
        // Every block decodes to 28 frames and the flag 1 marks the last one, so 3000 blocks give
        // 84000 frames. At least one block is needed, because flags.back() is written.
        auto track = [](uint64_t blocks) {
            std::vector<uint8_t> flags(blocks, 0);
            flags.back() = 1;
            auto t = std::make_shared<MusicTrack>();
            std::vector<uint8_t> bytes = formats::testing::adpcm_sample(flags);
            t->length = bytes.size();
            t->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
            t->sample_rate = 48000;
            return t;
        };
        level.music[0] = track(3000);  // 84000 frames
        level.music[1] = track(3000);
        level.music[7] = track(300);  // a piece of 8400 frames
        state = audio_state_new(std::move(level));
    }
    // The order matters: the player's commands must reach the driver before the frame is mixed,
    // and the replies go back afterwards, so the player acts on them in its next step. The replies
    // are then cleared, or they would be delivered twice.
    void step() {
        std::vector<HandleCommand> c = music_step(state.music);
        // Keeps a copy of each step's commands, because the driver's queue also holds them only on
        // their way to the mixer.
        sent.push_back(c);
        state.handle_commands.insert(state.handle_commands.end(), c.begin(), c.end());
        out.clear();
        mix_audio_frame(state, kMixFrames, out, hold);
        for (const HandleReply& r : state.handle_replies) music_reply(state.music, r);
        state.handle_replies.clear();
    }
    bool heard() const {
        for (const StereoFrame& f : out)
            if (f.left != 0) return true;
        return false;
    }
};

TEST(MusicStep, TheLevelMusicPlaysChainsAndChangesThroughATransitionPiece) {
    MusicPlayerRig rig;
    MusicPlayer& m = rig.state.music;
    start_level_music(m);
    rig.step();
    rig.step();
    EXPECT_EQ(m.a.handle, 1);
    EXPECT_TRUE(rig.heard());
    // The chain: track 1 appended to handle 1.
    rig.step();
    EXPECT_EQ(m.a.state, kMusicPlaying);
    // Still one handle: the chained track was appended to the first stream and did not open a
    // second one.
    EXPECT_EQ(rig.state.music_handles.size(), 1u);
    const auto& stream = std::get<StreamSource>(rig.state.spu.voices.at(rig.state.music_handles.at(1).voice).source);
    ASSERT_EQ(stream.pending.size(), 1u);
    // Compares the shared pointers, so the stream must hold the level's own buffer and not an
    // equal copy.
    EXPECT_EQ(stream.pending[0].data, rig.state.level.music[1]->data);
    EXPECT_EQ(stream.pending[0].loop_chunk, 1);
    // A change to track 1 through piece 7: B plays, A fades, stops, is
    // reopened held on track 1 and started as B nears its end.
    request_music_track(m, 1, 7);
    bool b_played = false, faded = false, reopened = false;
    int started_at = -1;
    // Stops at the step that starts A again, with 40 steps as the limit, so a transition that gets
    // stuck fails the assertion below and does not loop forever.
    for (int k = 0; k < 40 && started_at < 0; ++k) {
        rig.step();
        b_played = b_played || (m.b.chain == 1 && m.b.state == kMusicPlaying);
        for (const HandleCommand& c : rig.sent.back()) {
            if (std::holds_alternative<HandleVolumeCommand>(c)) faded = true;
            if (const auto* o = std::get_if<OpenHandleCommand>(&c); o != nullptr && o->label == 2) {
                reopened = true;
                EXPECT_EQ(o->track_index, 1u);
                EXPECT_EQ(o->flags, 0x21);
            }
            if (std::holds_alternative<StartHeldCommand>(c)) started_at = k;
        }
    }
    EXPECT_TRUE(b_played);
    EXPECT_TRUE(faded);
    EXPECT_TRUE(reopened);
    ASSERT_GE(started_at, 0) << "A is started again";
    EXPECT_EQ(m.pending_track, -1);
    EXPECT_EQ(m.a.track, 1);
    // Gives B time to play out. Only when it has ended does the transition return to 0, and A must
    // still be audible then.
    for (int k = 0; k < 30; ++k) rig.step();
    EXPECT_EQ(m.transition, 0);
    EXPECT_TRUE(rig.heard());
    EXPECT_EQ(m.b.state, kMusicIdle);
}

// 300 steps of the player over the driver: the level music, a chain, a change
// through the transition piece at step 40 and one without a piece at step 150.
std::vector<uint64_t> music_player_run_digests() {
    MusicPlayerRig rig;
    MusicPlayer& m = rig.state.music;
    std::vector<uint64_t> digests;
    start_level_music(m);
    for (int k = 0; k < 300; ++k) {
        // A request is made before the step with the same number, so digest 150 is the first that
        // can show the second change.
        if (k == 40) request_music_track(m, 1, 7);
        if (k == 150) request_music_track(m, 0, 255);
        rig.step();
        // Each step gets its own digest of the sound, both channels, the fade and change fields
        // and the number of commands. The first differing index therefore tells at which step two
        // runs part.
        Digest d;
        for (const StereoFrame& f : rig.out) d.add(f.left, f.right);
        for (const MusicChannel* ch : {&m.a, &m.b})
            d.add(ch->handle, ch->frames_left, ch->track, ch->volume, ch->flags, ch->state, ch->chain);
        d.add(m.fade_total, m.fade_steps, m.change_countdown, m.transition, m.pending_track, m.pending_next,
              uint64_t(rig.sent.back().size()));
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(MusicStep, ThreeHundredStepsGiveThePinnedDigests) {
    const std::vector<uint64_t> first = music_player_run_digests();
    // A second run from a new rig must agree at every step, which shows that the result depends on
    // no state left over from the first.
    EXPECT_EQ(first, music_player_run_digests());
    // These values pin the first step, the last one before the second request and the final one. A
    // deliberate change to the sound, the timing or the list of digested fields means new values
    // here.
    EXPECT_EQ(first[0], 0x865b603ca05b2c23ull);
    EXPECT_EQ(first[149], 0xb30a74d103836dbdull);
    EXPECT_EQ(first[299], 0xdba2f3f85a15119bull);
    EXPECT_EQ(digest_of(first), 0xad4006b42fe561eaull);
}

}  // namespace
}  // namespace qz::game
