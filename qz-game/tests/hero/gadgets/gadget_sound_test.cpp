// The gadget sound step: the held model's sound ids, every command kind of
// the gadget sound queue with its end mark, the loop status; the
// Reruzurave's byte and the model point transform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "qz-game/src/hero/gadgets/gadget_sound.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/tick_sound_fakes.hpp"

namespace qz::game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The sound fake as the gadget step meets it: each play answers the next
// voice from 20 and takes one step of the seed.
struct GadgetSound {
    // The log must stay declared above the sound fake: members are built in declaration order, and
    // the fake is constructed from this log and writes its calls into it.
    CallLog log;
    RecordingTickSound s{log};
    GadgetSound() {
        // Voices from 20 up can't be mistaken for voices 5, 6 and 7, which the tests put in the
        // loops by hand, so a 20 in a result can only be a voice that a play has just answered.
        s.voice = 20;
        s.voice_step = 1;
        s.seed_steps = 1;
    }
    // What the step played, stopped and tuned, in order (its voice queries
    // are left out: the loop status shows what they answered).
    std::vector<std::string> played() const {
        std::vector<std::string> out;
        // The match includes the opening bracket, so only calls of exactly that name are left out;
        // the rest keep the order in which they were logged.
        for (const std::string& call : log.calls())
            if (!call.starts_with("sound.active(")) out.push_back(call);
        return out;
    }
};

Ps2Float gadget_f(float v) { return Ps2Float::from_host(v); }
// The raw bits of a float, for commands that carry coordinates in their integer words.
uint32_t gadget_bits(float v) { return Ps2Float::from_host(v).bits; }
HeroVec3 gadget_point(float x, float y, float z) { return {gadget_f(x), gadget_f(y), gadget_f(z)}; }
// Packs two floats into one 64-bit command word, the first in the low half. The high half is
// widened before the shift because shifting a 32-bit value by 32 is undefined.
uint64_t gadget_pair(float lo, float hi) { return uint64_t{gadget_bits(lo)} | (uint64_t{gadget_bits(hi)} << 32); }

// Class 300 and the point (1, 2, 3) come back in the expected plays of the held model. Without a
// model the optional stays empty, which is the case where those plays can't happen.
HeroRecord gadget_hero(bool held) {
    HeroRecord h;
    if (held) {
        HeldItem item;
        item.held_item_class = 300;
        item.held_item_position = {gadget_f(1.0f), gadget_f(2.0f), gadget_f(3.0f)};
        h.held_item = item;
    }
    return h;
}

MobyRecord gadget_hero_moby() {
    MobyRecord m;
    m.class_id = 0;
    return m;
}

TEST(GadgetSoundStep, HeldModelPlaysTriggerSoundsThenTheLateListAtItsPosition) {
    HeroRecord h = gadget_hero(true);
    h.equipment.trigger_sounds = {3, 7};
    h.equipment.late_trigger_sounds = {9};
    GadgetSound g;
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), g.s, seed);
    EXPECT_THAT(g.played(), ElementsAre("sound.play_class_at(300, 3, 0)", "sound.play_class_at(300, 7, 0)",
                                        "sound.play_class_at(300, 9, 0)"));
    // The points are recorded apart from the call strings, so a sound played at the wrong place
    // would pass the check above and fail only here.
    EXPECT_THAT(g.s.class_at_points, ElementsAre(gadget_point(1, 2, 3), gadget_point(1, 2, 3), gadget_point(1, 2, 3)));
    EXPECT_THAT(h.equipment.trigger_sounds, IsEmpty());
    EXPECT_THAT(h.equipment.late_trigger_sounds, IsEmpty());
    EXPECT_EQ(seed, 3u);  // the service's draws come back through the seed
}

TEST(GadgetSoundStep, WithoutHeldModelTriggerSoundsAreDroppedAndKindFiveStartsNothing) {
    HeroRecord h = gadget_hero(false);
    h.equipment.trigger_sounds = {3};
    h.equipment.late_trigger_sounds = {4};
    h.equipment.gadget_sound_queue = {GadgetSoundCommand{5, 0, 1, 4, 4, 0, 0}};
    GadgetSound g;
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), g.s, seed);
    // This reads the whole log, not played(), so it also shows that no voice query was made.
    EXPECT_THAT(g.log.calls(), IsEmpty());
    EXPECT_THAT(h.equipment.trigger_sounds, IsEmpty());
    EXPECT_THAT(h.equipment.late_trigger_sounds, IsEmpty());
    // Loop 4 still reads off with no voice; a started loop would read {1, 20} here.
    EXPECT_EQ(h.equipment.gadget_loops[4], (GadgetLoop{0, -1}));
}

// One command on a fresh hero holding a model, with loop 2 active on voice 5
// (playing) and loop 3 active on voice 6 (finished).
struct GadgetCommandCase {
    // Shown by SCOPED_TRACE when a check fails, to tell which row of the table it was.
    const char* name;
    GadgetSoundCommand command;
    std::vector<std::string> calls;
    std::vector<HeroVec3> points;  // of the class plays, in order
    // The eight voice slots that kinds 0 and 3 write the answered voice into; the other kinds in
    // the table leave them at -1.
    std::array<int32_t, 8> loop_voices;
    // Active flag and voice of each of the six loops after the step.
    std::array<GadgetLoop, 6> loops;
    std::array<uint8_t, 6> playing;
};

constexpr std::array<int32_t, 8> kNoVoices{-1, -1, -1, -1, -1, -1, -1, -1};
// Loops 2 and 3 are both flagged active; what sets them apart is the fake's live list, which holds
// 5 but not 6.
constexpr std::array<GadgetLoop, 6> kLoopsBefore{GadgetLoop{0, -1}, GadgetLoop{0, -1}, GadgetLoop{1, 5},
                                                 GadgetLoop{1, 6},  GadgetLoop{0, -1}, GadgetLoop{0, -1}};
// Loop 3 reads 0 although it is active, because its voice has ended.
constexpr std::array<uint8_t, 6> kPlayingBefore{0, 0, 1, 0, 0, 0};

// These three helpers change one entry of a copy of the starting table, so each case states only
// its difference and a stray write to another entry still fails.
std::array<int32_t, 8> voices_with(size_t slot, int32_t v) {
    std::array<int32_t, 8> a = kNoVoices;
    a[slot] = v;
    return a;
}
std::array<GadgetLoop, 6> loops_with(size_t loop, GadgetLoop l) {
    std::array<GadgetLoop, 6> a = kLoopsBefore;
    a[loop] = l;
    return a;
}
std::array<uint8_t, 6> playing_with(size_t loop, uint8_t p) {
    std::array<uint8_t, 6> a = kPlayingBefore;
    a[loop] = p;
    return a;
}

TEST(GadgetSoundStep, EachCommandKind) {
    // The words of a command mean different things by kind. Kind 5 takes sound, last play argument
    // and loop from its third to fifth words, while 6 and 7 take the loop from the fourth. Kinds 3
    // and 8 carry x in the third word, y and z in the fourth, and the play's last argument in the
    // low half of the fifth: 0x0000000300000009 gives 9. The class is the last word for 3 (412)
    // but the one before it for 8 (222). Stopping a loop clears its flag and keeps its voice
    // number, hence {0, 5}.
    const std::vector<GadgetCommandCase> cases{
        {"0 keeps the looping voice", {0, 0, 14, 1, 0, 0, 0}, {"sound.play(0, 14, 4)"}, {}, voices_with(1, 20), kLoopsBefore,
         kPlayingBefore},
        {"1 plays once with parameter a", {1, 0, 5, 9, 0, 0, 0}, {"sound.play(0, 5, 9)"}, {}, kNoVoices, kLoopsBefore,
         kPlayingBefore},
        {"2 stops the voice", {2, 0, 17, 0, 0, 0, 0}, {"sound.stop(17)"}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"3 plays at a point and keeps the voice",
         {3, 33, gadget_bits(4.0f), gadget_pair(5.0f, 6.0f), 0x0000000700000002u, 7, 412},
         {"sound.play_class_at(412, 33, 2)"},
         {gadget_point(4, 5, 6)},
         voices_with(7, 20),
         kLoopsBefore,
         kPlayingBefore},
        {"5 starts a loop that is off",
         {5, 0, 1, 4, 4, 0, 0},
         {"sound.play_class_at(300, 1, 4)"},
         {gadget_point(1, 2, 3)},
         kNoVoices,
         loops_with(4, {1, 20}),
         playing_with(4, 1)},
        {"5 leaves a loop that still plays", {5, 0, 1, 4, 2, 0, 0}, {}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"5 restarts a loop whose voice ended",
         {5, 0, 8, 0, 3, 0, 0},
         {"sound.play_class_at(300, 8, 0)"},
         {gadget_point(1, 2, 3)},
         kNoVoices,
         loops_with(3, {1, 20}),
         playing_with(3, 1)},
        {"6 stops an active loop", {6, 0, 0, 2, 0, 0, 0}, {"sound.stop(5)"}, {}, kNoVoices, loops_with(2, {0, 5}),
         playing_with(2, 0)},
        {"6 on an idle loop stops nothing", {6, 0, 0, 4, 0, 0, 0}, {}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"7 tunes an active loop", {7, 0, 0xFFFFE001u, 2, 0, 0, 0}, {"sound.pitch(5, -8191)"}, {}, kNoVoices, kLoopsBefore,
         kPlayingBefore},
        {"7 on an idle loop does nothing", {7, 0, 100, 1, 0, 0, 0}, {}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"8 plays at a point without keeping the voice",
         {8, 44, gadget_bits(-1.0f), gadget_pair(0.5f, 2.0f), 0x0000000300000009u, 222, 0},
         {"sound.play_class_at(222, 44, 9)"},
         {gadget_point(-1, 0.5f, 2)},
         kNoVoices,
         kLoopsBefore,
         kPlayingBefore},
        {"4 stops the voice when it plays the sound", {4, 0, 12, 66, 0, 0, 0}, {"sound.stop_if(12, 66)"}, {}, kNoVoices,
         kLoopsBefore, kPlayingBefore},
        {"another kind acts as 4", {9, 0, 13, 67, 0, 0, 0}, {"sound.stop_if(13, 67)"}, {}, kNoVoices, kLoopsBefore,
         kPlayingBefore},
    };
    for (const GadgetCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeroRecord h = gadget_hero(true);
        h.equipment.gadget_loops = kLoopsBefore;
        h.equipment.gadget_sound_queue = {c.command};
        GadgetSound g;
        // Voice 5 keeps loop 2 playing, and 20 is the voice a new play gets, so a loop started in
        // this step already counts as playing. Leaving 6 out is what makes kind 5 restart loop 3.
        g.s.live = {5, 20};
        uint32_t seed = 0;
        gadget_sound_step(h, gadget_hero_moby(), g.s, seed);
        EXPECT_THAT(g.played(), ElementsAreArray(c.calls));
        EXPECT_THAT(g.s.class_at_points, ElementsAreArray(c.points));
        EXPECT_EQ(h.loop_voices, c.loop_voices);
        EXPECT_EQ(h.equipment.gadget_loops, c.loops);
        // The status reflects the queue of the same step: a loop started by kind 5 reads 1 at
        // once, and one stopped by kind 6 reads 0.
        EXPECT_EQ(h.equipment.gadget_loop_playing, c.playing);
        EXPECT_THAT(h.equipment.gadget_sound_queue, IsEmpty());
    }
}

// Kind -1 is the end mark. The stop of voice 3 sits behind it and must neither run now nor stay
// queued for the next step.
TEST(GadgetSoundStep, QueueRunsInOrderUpToTheEndMark) {
    HeroRecord h = gadget_hero(true);
    h.equipment.gadget_sound_queue = {GadgetSoundCommand{2, 0, 1, 0, 0, 0, 0}, GadgetSoundCommand{2, 0, 2, 0, 0, 0, 0},
                                      GadgetSoundCommand{-1, 0, 0, 0, 0, 0, 0},
                                      GadgetSoundCommand{2, 0, 3, 0, 0, 0, 0}};
    GadgetSound g;
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), g.s, seed);
    EXPECT_THAT(g.played(), ElementsAre("sound.stop(1)", "sound.stop(2)"));
    EXPECT_THAT(h.equipment.gadget_sound_queue, IsEmpty());  // the rest after the mark is dropped
}

TEST(GadgetSoundStep, LoopStatusIsActiveAndVoiceStillPlaying) {
    HeroRecord h = gadget_hero(true);
    // The loops cover the combinations: active and live (0 and 4), active but ended (1), live but
    // inactive (2), and neither (3 and 5).
    h.equipment.gadget_loops = {GadgetLoop{1, 5}, GadgetLoop{1, 6}, GadgetLoop{0, 5},
                                GadgetLoop{0, -1}, GadgetLoop{1, 7}, GadgetLoop{0, -1}};
    // Each entry starts as the opposite of its expected value, so a loop whose status isn't
    // rewritten fails the check.
    h.equipment.gadget_loop_playing = {0, 1, 1, 1, 0, 1};
    GadgetSound g;
    g.s.live = {5, 7};
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), g.s, seed);
    EXPECT_EQ(h.equipment.gadget_loop_playing, (std::array<uint8_t, 6>{1, 0, 0, 0, 1, 0}));
}

TEST(GadgetSoundStepDeath, LoopIndexOutOfRangeStops) {
    HeroRecord h = gadget_hero(true);
    // There are six loops, so index 6 is the first one out of range.
    h.equipment.gadget_sound_queue = {GadgetSoundCommand{6, 0, 0, 6, 0, 0, 0}};
    GadgetSound g;
    uint32_t seed = 0;
    // EXPECT_DEATH runs the step in a child process, so the abort doesn't end the test program.
    EXPECT_DEATH(gadget_sound_step(h, gadget_hero_moby(), g.s, seed), "index out of bounds");
}

TEST(Reruzurave, ByteFollowsTheFireButton) {
    struct Case {
        uint32_t mask, buttons;
        bool pad;
        uint8_t byte;
    };
    // In the fourth case 0xA0 & 0x80 is 0x80: another button held as well doesn't matter, which a
    // plain comparison with the mask would get wrong. The last case has the right button but no
    // pad.
    const std::vector<Case> cases{{0x20, 0x20, true, 1}, {0x20, 0x80, true, 0}, {0x20, 0x0, true, 0},
                                  {0x80, 0xA0, true, 1}, {0x20, 0x20, false, 0}};
    for (const Case& c : cases) {
        HeroRecord h;
        h.attack_button_mask = c.mask;
        // Neither 0 nor 1, so the handler has to write the byte in the released and padless cases
        // too.
        h.equipment.trespasser = 7;
        PadState pad;
        pad.buttons = c.buttons;
        trespasser_handler(h, c.pad ? &pad : nullptr);
        EXPECT_EQ(h.equipment.trespasser, c.byte) << c.mask << " " << c.buttons;
    }
}

TEST(PointOfModel, TranslationPlusRowsWeightedByThePoint) {
    // Point 0 is a decoy: reading it in place of point 1 would give a different result.
    const std::vector<std::array<float, 4>> points{{9.0f, 9.0f, 9.0f, 9.0f}, {1.0f, 2.0f, 3.0f, 100.0f}};
    // The rows are not symmetric, so the test tells them from their transpose: weighting columns
    // instead would give (2, -1, 6) and end at (12, 19, 36).
    const std::array<std::array<float, 3>, 3> rows{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
    const std::array<float, 3> t{10.0f, 20.0f, 30.0f};
    // x row0 + y row1 + z row2 = (-2, 1, 6); the fourth value is unused.
    EXPECT_EQ(point_of_model(points, rows, t, 1), (std::array<float, 3>{8.0f, 21.0f, 36.0f}));
    // With two points, index 2 is one past the end and must stop the program, not read beyond the
    // list.
    EXPECT_DEATH(point_of_model(points, rows, t, 2), "index out of bounds");
}

}  // namespace
}  // namespace qz::game::test
