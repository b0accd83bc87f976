/*
 * Exercises the per-step audio update on hand-built state, from single helpers up to a whole
 * frame. The zone and trigger tests move a listener point through a small box and read what lands
 * in a ReverbRequest or in the recorded neighbour calls. The voice tests seed slots, replies and
 * change bits in an AudioState, run update_voices and inspect the queued commands. The frame tests
 * run audio_frame_update, where sample points, scene events, zones and voices meet in one step, so
 * the order of the recorded calls matters there. State carries over between steps inside a test,
 * so the order of the steps is part of most cases.
 */
#include "qz-game/src/audio/audio_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-game/tests/support/audio_fakes.hpp"

namespace qz::game {
namespace {

using audio_test::FakeOwners;
using audio_test::RecordingNeighbours;

// Takes the reverb type from the low three bits of the depth, so a test that knows the depth can
// check the type as well: depth 100 gives type 4, depth 200 gives type 0.
formats::EnvSamplePoint af_point(float x, int32_t depth, int32_t track, uint8_t enable = 1) {
    formats::EnvSamplePoint p;
    p.position = {x, 0, 0};
    p.reverb_depth = depth;
    p.music_track = track;
    p.reverb_type = uint8_t(depth & 7);
    p.reverb_delay = 9;
    p.reverb_feedback = 10;
    p.reverb_enable = enable;
    return p;
}

// Each row starts from a fresh AudioState, so a depth, change mask or track that differs from zero
// can only come from this one call.
TEST(MusicZoneAt, NearestPointWithinEightUnits) {
    struct Row {
        std::vector<formats::EnvSamplePoint> points;
        float at;
        int32_t want_depth;  // -1: no change
        uint16_t want_track;
    };
    const Row rows[] = {
        {{af_point(3, 100, 4), af_point(-3, 200, 5)}, 0, 100, 4},  // a tie keeps the first
        {{af_point(8, 100, 4)}, 0, 100, 4},                          // 8.0 is accepted
        {{af_point(8.01f, 100, 4)}, 0, -1, 0},                       // 8.01 is not
        {{af_point(5, 100, 4), af_point(2, 200, 5)}, 0, 200, 5},    // the nearer wins
        {{af_point(2, 100, -1)}, 0, 100, 0},                         // no track
        {{af_point(2, 100, 6, 0)}, 0, -1, 6},                        // reverb off: only the track
    };
    for (const Row& r : rows) {
        AudioState a;
        a.level.env_points = r.points;
        music_zone_at(a, {r.at, 0, 0});
        if (r.want_depth < 0) {
            // No accepted point, or one with its reverb off, must leave the request untouched,
            // change bits included, since any bit set here would later be sent as a command.
            EXPECT_EQ(a.reverb.reverb_changes, 0);
            EXPECT_EQ(a.reverb.reverb_depth, 0);
        } else {
            EXPECT_EQ(a.reverb.reverb_depth, r.want_depth);
            EXPECT_EQ(a.reverb.reverb_type, uint8_t(r.want_depth & 7));
            EXPECT_EQ(a.reverb.reverb_delay, 9);
            EXPECT_EQ(a.reverb.reverb_feedback, 10);
            EXPECT_EQ(a.reverb.reverb_changes, 0x07);
        }
        // Checked for both kinds of row, because the track follows its own rule: a point with
        // reverb off still gives track 6, while a point with track -1 leaves the 0 that was there.
        EXPECT_EQ(a.music.a.track, r.want_track);
    }
    // Distances in all three axes.
    struct Off {
        SlotPoint at;
        bool found;
    };
    {
        AudioState a;
        formats::EnvSamplePoint p = af_point(0, 100, 4);
        p.position = {0, 5, 0};
        a.level.env_points = {p};
        // Only z differs here, by 7, so the point is in reach. The step after it differs by 5 on
        // two axes, and the root of 50 is still below 8.
        music_zone_at(a, {0, 5, 7});
        EXPECT_EQ(a.reverb.reverb_depth, 100);
        music_zone_at(a, {5, 0, 0});  // 7.07 away
        EXPECT_EQ(a.reverb.reverb_changes, 0x07);
    }
    // Offsets from the point, not positions. {0, 3, 4} is 5 away and {4, 4, 4} about 6.93, both in
    // reach; {-4, -4, -6} is about 8.25 and out, although no single axis exceeds 8.
    for (const Off o : {Off{{0, 3, 4}, true}, Off{{0, 0, 8.01f}, false}, Off{{0, 8.01f, 0}, false},
                        Off{{4, 4, 4}, true}, Off{{-4, -4, -6}, false}}) {
        AudioState a;
        formats::EnvSamplePoint p = af_point(0, 100, 4);
        p.position = {1, 1, 1};
        a.level.env_points = {p};
        // The point sits at {1, 1, 1} and the offset is added to it, so a distance measured from
        // the world origin instead of from the point would fail here.
        music_zone_at(a, {o.at[0] + 1, o.at[1] + 1, o.at[2] + 1});
        EXPECT_EQ(a.reverb.reverb_depth, o.found ? 100 : 0) << o.at[0] << " " << o.at[1] << " " << o.at[2];
    }
    // The track is set only while the music player is idle.
    for (int busy = 0; busy < 3; ++busy) {
        AudioState a;
        a.level.env_points = {af_point(1, 10, 7)};
        // Each pass makes the player busy through just one of the three members. One of them is
        // enough to keep the track at 0 instead of the point's 7.
        if (busy == 0) a.music.a.state = 4;
        if (busy == 1) a.music.transition = 2;
        if (busy == 2) a.music.pending_track = 3;
        music_zone_at(a, {0, 0, 0});
        EXPECT_EQ(a.music.a.track, 0) << busy;
    }
}

// A box of half-size 2 around x = 10 on every axis.
template <class Record>
void af_box(Record& r) {
    // The world offset from the position is scaled by 0.5, so the faces lie at local -1 and 1: x =
    // 12 gives (12 - 10) * 0.5 = 1.
    r.inverse = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0};
    r.position = {10, 0, 0};
    r.instance = 4;
}

// Runs one zone through a whole visit, twice. The depth follows local x, called h here, as depth *
// (h + 1) / 2, and the sign of h at the exit decides whether the reverb stays at full or is
// switched off.
TEST(ReverbZoneStep, EnteringAndLeavingThroughEitherFace) {
    ReverbZone z;
    af_box(z);
    z.depth = 1000;
    z.reverb_type = 3;
    z.reverb_delay = 20;
    z.reverb_feedback = 30;
    ReverbRequest r;
    // At the centre (h = 0): half the depth.
    reverb_zone_step(z, {10, 0, 0}, r);
    EXPECT_EQ(r.reverb_depth, 500);
    EXPECT_EQ(r.reverb_type, 3);
    EXPECT_EQ(r.zone_active, 1u);
    EXPECT_EQ(r.zone_value, 4u);
    // Type, delay, feedback and depth all differ from the empty request, so all three low change
    // bits are set at once.
    EXPECT_EQ(r.reverb_changes, 0x07);
    EXPECT_EQ(z.inside, 1);
    // Deeper in: more depth, only the depth changed.
    r.reverb_changes = 0;
    // h = (11 - 10) * 0.5 = 0.5, so the depth is 1000 * 1.5 / 2 = 750. The bits were cleared first
    // because they add up across steps.
    reverb_zone_step(z, {11, 0, 0}, r);
    EXPECT_EQ(r.reverb_depth, 750);
    EXPECT_EQ(r.reverb_changes, kReverbDepthChanged);
    // On the positive face (h = 1): the full depth, still inside.
    reverb_zone_step(z, {12, 0, 0}, r);
    EXPECT_EQ(r.reverb_depth, 1000);
    // Leaving through the positive face: the full reverb, zone inactive.
    r.reverb_changes = 0;
    // h is 1.25. The step on the face already wrote depth 1000, so writing the full depth again
    // sets no change bit; without that earlier step the depth bit would appear here.
    reverb_zone_step(z, {12.5f, 0, 0}, r);
    EXPECT_EQ(r.zone_active, 0u);
    EXPECT_EQ(r.reverb_depth, 1000);
    EXPECT_EQ(r.reverb_changes, 0);  // nothing differs from what was written
    EXPECT_EQ(z.inside, 0);
    // Outside and not inside: nothing.
    r.reverb_depth = 77;
    // The marker 77 shows that a zone which is already left does not write at all. Otherwise a
    // distant zone would overwrite the reverb on each step.
    reverb_zone_step(z, {20, 0, 0}, r);
    EXPECT_EQ(r.reverb_depth, 77);
    // In again, then out through the negative face: type and depth 0.
    reverb_zone_step(z, {9, 0, 0}, r);
    EXPECT_EQ(r.reverb_depth, 250);
    r.reverb_changes = 0;
    // h is -1.25. Unlike the positive exit, this one ends with zone_active at 1 and clears all
    // four reverb values, so all three change bits return.
    reverb_zone_step(z, {7.5f, 0, 0}, r);
    EXPECT_EQ(r.zone_active, 1u);
    EXPECT_EQ(r.reverb_type, 0);
    EXPECT_EQ(r.reverb_depth, 0);
    EXPECT_EQ(r.reverb_delay, 0);
    EXPECT_EQ(r.reverb_feedback, 0);
    EXPECT_EQ(r.reverb_changes, 0x07);
    // Off the box sideways: outside.
    reverb_zone_step(z, {10, 2.5f, 0}, r);
    EXPECT_EQ(z.inside, 0);
    reverb_zone_step(z, {10, 0, -2.5f}, r);
    EXPECT_EQ(z.inside, 0);
}

// The box test on each face: exactly on it is inside, a quarter past is out;
// a turned box measures along its own axes.
TEST(ReverbZoneStep, TheBoxOnEveryFaceAndTurned) {
    for (size_t axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            // The offsets 2 and 2.5 scale to exactly 1 and 1.25. These values have no rounding
            // error in float, so the test on the face itself is reliable.
            for (float k : {1.0f, 1.25f}) {
                ReverbZone z;
                af_box(z);
                z.depth = 100;
                ReverbRequest r;
                SlotPoint at{10, 0, 0};
                at[axis] += sign * 2.0f * k;
                reverb_zone_step(z, at, r);
                EXPECT_EQ(z.inside, k == 1.0f ? 1 : 0) << axis << " " << sign << " " << k;
            }
        }
    // A box turned a quarter about z: its local x is the world y.
    ReverbZone z;
    // Local x is the sum of dx * [0], dy * [4] and dz * [8], so here it is 0.5 * dy. Reading the
    // matrix the other way round would give -0.5 * dy, and the first step would yield 250 instead
    // of 750.
    z.inverse = {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0};
    z.position = {10, 5, 1};
    z.depth = 1000;
    ReverbRequest r;
    reverb_zone_step(z, {10, 6, 1}, r);  // local x 0.5, local y 0
    EXPECT_EQ(r.reverb_depth, 750);
    reverb_zone_step(z, {11, 5, 1.5f}, r);  // local x 0, local y -0.5, local z 0.25
    EXPECT_EQ(r.reverb_depth, 500);
    // An exit through a side is judged by h as well. With h = 0 it does not count as positive, so
    // the reverb goes to 0.
    reverb_zone_step(z, {13, 5, 1}, r);  // local y -1.5: out through a side, h = 0
    EXPECT_EQ(z.inside, 0);
    EXPECT_EQ(r.reverb_depth, 0);
    // A tilted box: its local x takes half of the world z.
    ReverbZone t;
    // Element [8] feeds dz into local x: one unit of z gives h = 0.5 and so depth 750, although x
    // has not moved.
    t.inverse = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0.5f, 0};
    t.position = {10, 5, 1};
    t.depth = 1000;
    reverb_zone_step(t, {10, 5, 2}, r);
    EXPECT_EQ(r.reverb_depth, 750);
}

// A trigger arms while the listener is inside and sends its request on the way out. Leaving at x =
// 13 (local 1.5) takes tracks[1] and next_positive, leaving at x = 7 takes tracks[0] and
// next_negative; a next of 0xffff falls back to the other side's value if that one is set.
TEST(MusicTriggerStep, SidesAndMissingPieces) {
    struct Row {
        std::array<int32_t, 2> tracks;
        uint16_t next_negative, next_positive;
        float leave_x;
        bool requested;
        int32_t want_track;
        uint16_t want_next;
    };
    const Row rows[] = {
        {{1, 2}, 5, 6, 13, true, 2, 6},
        {{1, 2}, 5, 6, 7, true, 1, 5},
        {{1, 2}, 0xffff, 6, 7, true, 1, 6},  // only the positive piece: used on both sides
        {{1, 2}, 5, 0xffff, 13, true, 2, 5},
        {{-1, -1}, 0xffff, 0xffff, 13, false, 0, 0},  // nothing to switch
        {{-1, -1}, 0xffff, 3, 13, true, -1, 3},
        {{-1, 2}, 0xffff, 0xffff, 13, true, 2, 0xffff},  // one track is enough
        {{1, -1}, 0xffff, 0xffff, 7, true, 1, 0xffff},
        {{-1, -1}, 4, 0xffff, 7, true, -1, 4},
    };
    for (const Row& r : rows) {
        MusicTrigger t;
        af_box(t);
        t.tracks = r.tracks;
        t.next_negative = r.next_negative;
        t.next_positive = r.next_positive;
        RecordingNeighbours n;
        MusicPlayer m;
        t.position = {10, 3, -3};  // off the axes
        music_trigger_step(t, {r.leave_x, 3, -3}, m, n);  // outside, not armed: nothing
        EXPECT_TRUE(n.calls.empty());
        // The box centre is now at y = 3 and z = -3, so this point is 1.5 local units off on both
        // axes. A test that looked at x alone would arm here.
        music_trigger_step(t, {10, 0, 0}, m, n);  // beside the box: not armed
        EXPECT_EQ(t.armed, 0u);
        music_trigger_step(t, {10, 3, -3}, m, n);
        // A trigger with no track and no next piece does not even arm, which is why leaving it
        // later sends nothing.
        EXPECT_EQ(t.armed, r.requested ? 1u : 0u);
        music_trigger_step(t, {r.leave_x, 3, -3}, m, n);
        if (r.requested) {
            ASSERT_EQ(n.calls.size(), 1u);
            EXPECT_EQ(n.calls[0], "request " + std::to_string(r.want_track) + " " + std::to_string(r.want_next));
        } else {
            EXPECT_TRUE(n.calls.empty());
        }
        // Leaving disarms the trigger, so one visit gives one request; another needs a new entry.
        EXPECT_EQ(t.armed, 0u);
    }
}

// Holds everything one audio step needs, so that several steps can run on the same state. update()
// runs the voice step alone, frame() the whole step with the scene events and the seed.
struct AfRig {
    AudioState audio;
    FakeOwners owners;
    RecordingNeighbours neighbours;
    ListenerFrame listener;
    uint32_t seed = 5;

    // The camera axes are set to the identity, so directions in camera space equal directions in
    // the world.
    AfRig() { listener.camera_rows = {SlotPoint{1, 0, 0}, SlotPoint{0, 1, 0}, SlotPoint{0, 0, 1}}; }
    AudioFrameInputs inputs() { return AudioFrameInputs{owners, nullptr, neighbours}; }
    void update(uint32_t tick = 0) { update_voices(audio, listener, tick, inputs()); }
    void frame(uint32_t tick = 0, std::span<const SceneEvent> events = {}) {
        audio_frame_update(audio, listener, tick, seed, events, inputs());
    }
    // Picks the commands of one variant type out of the queue in their queued order; the other
    // types are skipped, so a test can count one kind without knowing the rest.
    template <class C>
    std::vector<C> commands_of() const {
        std::vector<C> out;
        for (const SoundCommand& c : audio.sound_commands)
            if (const C* x = std::get_if<C>(&c)) out.push_back(*x);
        return out;
    }
};

// A reply value of 0 frees the slot from any of these states. A nonzero value moves a slot from 1
// to 2 only when started is set and otherwise leaves the state alone.
TEST(UpdateVoices, RepliesMoveTheSlots) {
    struct Row {
        uint8_t state;
        int32_t value;
        uint8_t started;
        uint8_t want_state;
    };
    const Row rows[] = {
        {6, 0, 0, 0},  // a stop confirmed frees the slot
        {1, 9, 1, 2},  // started
        {1, 9, 0, 1},
        {2, 9, 1, 2},  // already playing: unchanged
        {2, 0, 1, 0},
    };
    for (const Row& r : rows) {
        AfRig rig;
        rig.audio.view_mode = 1;
        rig.owners.at[0] = {0, 0, 0};
        VoiceSlot& s = rig.audio.voice_table.slots[7];
        s.state = r.state;
        s.owner_kind = 0;
        s.emitter = 3;
        rig.audio.sound_replies = {SoundReply{7, r.value, r.started}};
        rig.update();
        EXPECT_EQ(s.state, r.want_state) << int(r.state) << " " << r.value;
        // A freed slot goes back to owner kind 2 and emitter -1, the values a new voice table has.
        // A slot that lives on keeps its owner and emitter.
        EXPECT_EQ(s.owner_kind, r.value == 0 ? 2 : 0);
        EXPECT_EQ(s.emitter, r.value == 0 ? -1 : 3);
        // Replies are used up by the step; a leftover one would be applied again to whatever holds
        // the slot next.
        EXPECT_TRUE(rig.audio.sound_replies.empty());
    }
}

// The reply names slot 30, past the end of the table, and the bounds check ends the process before
// anything is written. EXPECT_DEATH runs the step in a child process, so the test program itself
// goes on.
TEST(UpdateVoicesDeathTest, AReplyBeyondTheSlotsStops) {
    AfRig rig;
    rig.audio.sound_replies = {SoundReply{30, 1, 0}};
    EXPECT_DEATH(rig.update(), "index out of bounds");
}

TEST(UpdateVoices, ReverbCommandByChangeBits) {
    struct Row {
        uint8_t changes;
        int kind;  // 0 none, 5 set, 6 fade
    };
    // Only 0x04 on its own, a change of depth, becomes a fade. Any other bit, alone or beside it
    // as in 0x05, needs the full set command.
    const Row rows[] = {{0x00, 0}, {0x01, 5}, {0x02, 5}, {0x04, 6}, {0x05, 5}, {0x10, 5}, {0x08, 5}, {0x0f, 5}};
    for (const Row& r : rows) {
        AfRig rig;
        // The trace is optional; creating the empty vector switches the recording on.
        rig.audio.driver_trace.emplace();
        rig.audio.audio_frames = 41;
        ReverbRequest& q = rig.audio.reverb;
        q.reverb_changes = r.changes;
        q.reverb_type = 4;
        q.reverb_delay = 0x21;
        q.reverb_feedback = 0x43;
        q.reverb_depth = 900;
        rig.update();
        // The bits are cleared once they are handled, so the same change is not sent again on the
        // next step.
        EXPECT_EQ(q.reverb_changes, 0);
        const auto sets = rig.commands_of<SetReverbCommand>();
        const auto fades = rig.commands_of<FadeReverbCommand>();
        EXPECT_EQ(sets.size(), r.kind == 5 ? 1u : 0u) << int(r.changes);
        EXPECT_EQ(fades.size(), r.kind == 6 ? 1u : 0u) << int(r.changes);
        EXPECT_EQ(rig.audio.driver_trace->size(), r.kind == 0 ? 0u : 1u);
        if (r.kind == 5) {
            // With the silence bit the command carries zeros in place of the requested values,
            // whatever other bits are set.
            const bool off = (r.changes & kReverbSilence) != 0;
            EXPECT_EQ(sets[0].reverb_type, off ? 0 : 4);
            EXPECT_EQ(sets[0].delay, off ? 0 : 0x21);
            EXPECT_EQ(sets[0].feedback, off ? 0 : 0x43);
            EXPECT_EQ(sets[0].depth, off ? 0 : 900);
            const DriverTrace& t = rig.audio.driver_trace->at(0);
            EXPECT_EQ(t.frame, 41u);
            EXPECT_EQ(t.kind, 5);
            // The trace packs the feedback above the delay: 0x43 in the high byte and 0x21 in the
            // low byte make 0x4321.
            EXPECT_EQ(t.parameter, off ? 0 : 0x4321);
        }
        if (r.kind == 6) {
            EXPECT_EQ(fades[0].duration, 12);
            EXPECT_EQ(fades[0].target, 900);
            const DriverTrace& t = rig.audio.driver_trace->at(0);
            EXPECT_EQ(t.kind, 6);
            // A fade's trace holds 3 as its type although the request says 4, and its parameter is
            // the duration of 12, not the target depth.
            EXPECT_EQ(t.reverb_type, 3);
            EXPECT_EQ(t.parameter, 12);
        }
    }
}

// Runs three steps on one rig, since the countdown and the peak counter only show their rules over
// time.
TEST(UpdateVoices, CountdownPauseTriggersMusicAndCounters) {
    AfRig rig;
    rig.audio.resume_countdown = 1;
    rig.audio.music_held = 1;
    rig.audio.handle_replies = {HandleReply{5, 1, 0}};
    // Slot 3 waits in state 7 and its play goes out in this step, which makes plays_sent 1. Slot 8
    // counts as busy too, so the peak becomes 2.
    rig.audio.voice_table.slots[3].state = 7;
    rig.audio.voice_table.slots[3].driver_handle = -1;
    rig.audio.voice_table.slots[3].flags = kVoiceNoFalloff;
    rig.audio.voice_table.slots[3].volume = 1024;
    rig.audio.voice_table.slots[8].state = 6;
    rig.neighbours.step_commands = {StopHandleCommand{12}};
    rig.update();
    EXPECT_EQ(rig.audio.resume_countdown, 0u);
    EXPECT_EQ(rig.audio.music.paused, 1);
    EXPECT_EQ(rig.audio.plays_sent, 1u);
    EXPECT_EQ(rig.audio.peak_busy_slots, 2u);
    ASSERT_EQ(rig.audio.handle_commands.size(), 1u);
    EXPECT_EQ(std::get<StopHandleCommand>(rig.audio.handle_commands[0]).handle, 12);
    // Handle replies are passed on before the music step, so the step already sees their effect.
    EXPECT_EQ(rig.neighbours.calls, (std::vector<std::string>{"reply 5 1 0", "step"}));
    rig.neighbours.calls.clear();
    // The countdown stands at 0, which is not the same as empty: this step releases the held music
    // and then clears the optional, so the release happens once.
    rig.update();
    EXPECT_FALSE(rig.audio.resume_countdown.has_value());
    EXPECT_EQ(rig.neighbours.calls, (std::vector<std::string>{"release", "step"}));
    EXPECT_EQ(rig.audio.music.paused, 0);  // released on this step before the copy
    EXPECT_EQ(rig.audio.peak_busy_slots, 2u);
    rig.audio.voice_table.slots = {};
    rig.update();
    EXPECT_EQ(rig.audio.peak_busy_slots, 2u);  // the most ever
}

TEST(AudioFrameUpdate, FirstStepStartsTheMusicOnceAndRunsScenesInOrder) {
    AfRig rig;
    rig.audio.level.env_points = {af_point(1, 300, 2)};
    const std::vector<SceneEvent> events{SceneEvent{0, 0, nullptr}, SceneEvent{3, 4, nullptr}};
    rig.frame(0, events);
    EXPECT_EQ(rig.audio.audio_frames, 1u);
    EXPECT_TRUE(rig.audio.first_frame_done);
    EXPECT_TRUE(rig.audio.music_autostart_done);
    EXPECT_EQ(rig.audio.music.a.track, 2);
    // The start comes before the scene events, the events keep their given order, and the music
    // step comes last.
    EXPECT_EQ(rig.neighbours.calls, (std::vector<std::string>{"start", "scene 0 0", "scene 3 4", "step"}));
    ASSERT_EQ(rig.commands_of<SetReverbCommand>().size(), 1u);
    EXPECT_EQ(rig.commands_of<SetReverbCommand>()[0].depth, 300);
    // Later steps neither start the music nor look at the sample points again.
    rig.neighbours.calls.clear();
    rig.audio.level.env_points = {af_point(1, 500, 5)};
    rig.frame(1);
    EXPECT_EQ(rig.audio.audio_frames, 2u);
    EXPECT_EQ(rig.neighbours.calls, (std::vector<std::string>{"step"}));
    EXPECT_EQ(rig.audio.music.a.track, 2);
    // A state whose music was already started by a request does not start it again.
    AfRig again;
    // Only the autostart flag is set here, so this is still a first step in other respects. The
    // flag alone must hold back the start.
    again.audio.music_autostart_done = true;
    again.frame();
    EXPECT_EQ(again.neighbours.calls, (std::vector<std::string>{"step"}));
}

TEST(AudioFrameUpdate, ReverbZonesFollowTheHeroNotTheCamera) {
    AfRig rig;
    ReverbZone z;
    af_box(z);
    z.depth = 800;
    z.reverb_type = 2;
    rig.audio.reverb_zones = {z};
    rig.listener.hero_position = {10, 0, 0};
    rig.listener.camera_position = {50, 0, 0};
    rig.frame();
    EXPECT_EQ(rig.audio.reverb_zones[0].inside, 1);
    // The hero is at the centre, so the depth is 800 / 2 = 400. That the command is already queued
    // after one frame shows that the zones run before the voice step.
    ASSERT_EQ(rig.commands_of<SetReverbCommand>().size(), 1u);
    EXPECT_EQ(rig.commands_of<SetReverbCommand>()[0].depth, 400);
}

}  // namespace
}  // namespace qz::game
