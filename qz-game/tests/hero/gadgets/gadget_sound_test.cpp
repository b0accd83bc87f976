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

namespace qz::game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct GadgetSoundLog final : TickSoundServices {
    CallLog log;
    int32_t next_voice = 20;  // each play answers the next voice
    std::set<int32_t> live;   // the voices that still play
    void sound_play_anim_steps(const MobyRecord&, const HeroAnimQuery&, const HeroAnimQuery&, uint32_t&) override {
        log.add("anim_steps");
    }
    int32_t sound_play_for_moby(const MobyRecord& moby, uint32_t sound, uint32_t flags, uint32_t& seed) override {
        seed += 1;
        log.add("moby", moby.class_id, sound, flags);
        return next_voice++;
    }
    void sound_stop_own(int32_t voice) override { log.add("stop", voice); }
    void sound_stop_owned_by(uint64_t owner, int32_t voice) override { log.add("stop_owned", owner, voice); }
    int32_t sound_play_class_at(uint16_t class_id, const HeroVec3& p, uint32_t sound, uint32_t value,
                                uint32_t& seed) override {
        seed += 1;
        log.add("at", class_id, p[0], p[1], p[2], sound, value);
        return next_voice++;
    }
    void sound_play_level_class(const MobyRecord&, uint32_t, uint8_t, uint8_t, bool, uint32_t&) override {
        log.add("level_class");
    }
    bool sound_voice_active(int32_t voice) override { return live.count(voice) != 0; }
    int32_t sound_play_at(uint64_t, uint16_t, const HeroVec3&, uint32_t, uint32_t, uint32_t&) override {
        log.add("play_at");
        return -1;
    }
    void sound_set_pitch(int32_t voice, int32_t value) override { log.add("pitch", voice, value); }
    void sound_stop_if_playing(int32_t voice, uint32_t sound) override { log.add("stop_if", voice, sound); }
};

Ps2Float gadget_f(float v) { return Ps2Float::from_host(v); }
uint32_t gadget_bits(float v) { return Ps2Float::from_host(v).bits; }
uint64_t gadget_pair(float lo, float hi) { return uint64_t{gadget_bits(lo)} | (uint64_t{gadget_bits(hi)} << 32); }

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
    GadgetSoundLog s;
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), s, seed);
    EXPECT_THAT(s.log.calls(), ElementsAre("at(300, 1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000), 3, 0)",
                                           "at(300, 1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000), 7, 0)",
                                           "at(300, 1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000), 9, 0)"));
    EXPECT_THAT(h.equipment.trigger_sounds, IsEmpty());
    EXPECT_THAT(h.equipment.late_trigger_sounds, IsEmpty());
    EXPECT_EQ(seed, 3u);  // the service's draws come back through the seed
}

TEST(GadgetSoundStep, WithoutHeldModelTriggerSoundsAreDroppedAndKindFiveStartsNothing) {
    HeroRecord h = gadget_hero(false);
    h.equipment.trigger_sounds = {3};
    h.equipment.late_trigger_sounds = {4};
    h.equipment.gadget_sound_queue = {GadgetSoundCommand{5, 0, 1, 4, 4, 0, 0}};
    GadgetSoundLog s;
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), s, seed);
    EXPECT_THAT(s.log.calls(), IsEmpty());
    EXPECT_THAT(h.equipment.trigger_sounds, IsEmpty());
    EXPECT_THAT(h.equipment.late_trigger_sounds, IsEmpty());
    EXPECT_EQ(h.equipment.gadget_loops[4], (GadgetLoop{0, -1}));
}

// One command on a fresh hero holding a model, with loop 2 active on voice 5
// (playing) and loop 3 active on voice 6 (finished).
struct GadgetCommandCase {
    const char* name;
    GadgetSoundCommand command;
    std::vector<std::string> calls;
    std::array<int32_t, 8> loop_voices;
    std::array<GadgetLoop, 6> loops;
    std::array<uint8_t, 6> playing;
};

constexpr std::array<int32_t, 8> kNoVoices{-1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<GadgetLoop, 6> kLoopsBefore{GadgetLoop{0, -1}, GadgetLoop{0, -1}, GadgetLoop{1, 5},
                                                 GadgetLoop{1, 6},  GadgetLoop{0, -1}, GadgetLoop{0, -1}};
constexpr std::array<uint8_t, 6> kPlayingBefore{0, 0, 1, 0, 0, 0};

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
    const std::vector<GadgetCommandCase> cases{
        {"0 keeps the looping voice", {0, 0, 14, 1, 0, 0, 0}, {"moby(0, 14, 4)"}, voices_with(1, 20), kLoopsBefore,
         kPlayingBefore},
        {"1 plays once with parameter a", {1, 0, 5, 9, 0, 0, 0}, {"moby(0, 5, 9)"}, kNoVoices, kLoopsBefore,
         kPlayingBefore},
        {"2 stops the voice", {2, 0, 17, 0, 0, 0, 0}, {"stop(17)"}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"3 plays at a point and keeps the voice",
         {3, 33, gadget_bits(4.0f), gadget_pair(5.0f, 6.0f), 0x0000000700000002u, 7, 412},
         {"at(412, 4.0(0x40800000), 5.0(0x40a00000), 6.0(0x40c00000), 33, 2)"},
         voices_with(7, 20),
         kLoopsBefore,
         kPlayingBefore},
        {"5 starts a loop that is off",
         {5, 0, 1, 4, 4, 0, 0},
         {"at(300, 1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000), 1, 4)"},
         kNoVoices,
         loops_with(4, {1, 20}),
         playing_with(4, 1)},
        {"5 leaves a loop that still plays", {5, 0, 1, 4, 2, 0, 0}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"5 restarts a loop whose voice ended",
         {5, 0, 8, 0, 3, 0, 0},
         {"at(300, 1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000), 8, 0)"},
         kNoVoices,
         loops_with(3, {1, 20}),
         playing_with(3, 1)},
        {"6 stops an active loop", {6, 0, 0, 2, 0, 0, 0}, {"stop(5)"}, kNoVoices, loops_with(2, {0, 5}),
         playing_with(2, 0)},
        {"6 on an idle loop stops nothing", {6, 0, 0, 4, 0, 0, 0}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"7 tunes an active loop", {7, 0, 0xFFFFE001u, 2, 0, 0, 0}, {"pitch(5, -8191)"}, kNoVoices, kLoopsBefore,
         kPlayingBefore},
        {"7 on an idle loop does nothing", {7, 0, 100, 1, 0, 0, 0}, {}, kNoVoices, kLoopsBefore, kPlayingBefore},
        {"8 plays at a point without keeping the voice",
         {8, 44, gadget_bits(-1.0f), gadget_pair(0.5f, 2.0f), 0x0000000300000009u, 222, 0},
         {"at(222, -1.0(0xbf800000), 0.5(0x3f000000), 2.0(0x40000000), 44, 9)"},
         kNoVoices,
         kLoopsBefore,
         kPlayingBefore},
        {"4 stops the voice when it plays the sound", {4, 0, 12, 66, 0, 0, 0}, {"stop_if(12, 66)"}, kNoVoices,
         kLoopsBefore, kPlayingBefore},
        {"another kind acts as 4", {9, 0, 13, 67, 0, 0, 0}, {"stop_if(13, 67)"}, kNoVoices, kLoopsBefore,
         kPlayingBefore},
    };
    for (const GadgetCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeroRecord h = gadget_hero(true);
        h.equipment.gadget_loops = kLoopsBefore;
        h.equipment.gadget_sound_queue = {c.command};
        GadgetSoundLog s;
        s.live = {5, 20};
        uint32_t seed = 0;
        gadget_sound_step(h, gadget_hero_moby(), s, seed);
        EXPECT_THAT(s.log.calls(), ElementsAreArray(c.calls));
        EXPECT_EQ(h.loop_voices, c.loop_voices);
        EXPECT_EQ(h.equipment.gadget_loops, c.loops);
        EXPECT_EQ(h.equipment.gadget_loop_playing, c.playing);
        EXPECT_THAT(h.equipment.gadget_sound_queue, IsEmpty());
    }
}

TEST(GadgetSoundStep, QueueRunsInOrderUpToTheEndMark) {
    HeroRecord h = gadget_hero(true);
    h.equipment.gadget_sound_queue = {GadgetSoundCommand{2, 0, 1, 0, 0, 0, 0}, GadgetSoundCommand{2, 0, 2, 0, 0, 0, 0},
                                      GadgetSoundCommand{-1, 0, 0, 0, 0, 0, 0},
                                      GadgetSoundCommand{2, 0, 3, 0, 0, 0, 0}};
    GadgetSoundLog s;
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), s, seed);
    EXPECT_THAT(s.log.calls(), ElementsAre("stop(1)", "stop(2)"));
    EXPECT_THAT(h.equipment.gadget_sound_queue, IsEmpty());  // the rest after the mark is dropped
}

TEST(GadgetSoundStep, LoopStatusIsActiveAndVoiceStillPlaying) {
    HeroRecord h = gadget_hero(true);
    h.equipment.gadget_loops = {GadgetLoop{1, 5}, GadgetLoop{1, 6}, GadgetLoop{0, 5},
                                GadgetLoop{0, -1}, GadgetLoop{1, 7}, GadgetLoop{0, -1}};
    h.equipment.gadget_loop_playing = {0, 1, 1, 1, 0, 1};
    GadgetSoundLog s;
    s.live = {5, 7};
    uint32_t seed = 0;
    gadget_sound_step(h, gadget_hero_moby(), s, seed);
    EXPECT_EQ(h.equipment.gadget_loop_playing, (std::array<uint8_t, 6>{1, 0, 0, 0, 1, 0}));
}

TEST(GadgetSoundStepDeath, LoopIndexOutOfRangeStops) {
    HeroRecord h = gadget_hero(true);
    h.equipment.gadget_sound_queue = {GadgetSoundCommand{6, 0, 0, 6, 0, 0, 0}};
    GadgetSoundLog s;
    uint32_t seed = 0;
    EXPECT_DEATH(gadget_sound_step(h, gadget_hero_moby(), s, seed), "index out of bounds");
}

TEST(Reruzurave, ByteFollowsTheFireButton) {
    struct Case {
        uint32_t mask, buttons;
        bool pad;
        uint8_t byte;
    };
    const std::vector<Case> cases{{0x20, 0x20, true, 1}, {0x20, 0x80, true, 0}, {0x20, 0x0, true, 0},
                                  {0x80, 0xA0, true, 1}, {0x20, 0x20, false, 0}};
    for (const Case& c : cases) {
        HeroRecord h;
        h.attack_button_mask = c.mask;
        h.equipment.trespasser = 7;
        PadState pad;
        pad.buttons = c.buttons;
        trespasser_handler(h, c.pad ? &pad : nullptr);
        EXPECT_EQ(h.equipment.trespasser, c.byte) << c.mask << " " << c.buttons;
    }
}

TEST(PointOfModel, TranslationPlusRowsWeightedByThePoint) {
    const std::vector<std::array<float, 4>> points{{9.0f, 9.0f, 9.0f, 9.0f}, {1.0f, 2.0f, 3.0f, 100.0f}};
    const std::array<std::array<float, 3>, 3> rows{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
    const std::array<float, 3> t{10.0f, 20.0f, 30.0f};
    // x row0 + y row1 + z row2 = (-2, 1, 6); the fourth value is unused.
    EXPECT_EQ(point_of_model(points, rows, t, 1), (std::array<float, 3>{8.0f, 21.0f, 36.0f}));
    EXPECT_DEATH(point_of_model(points, rows, t, 2), "index out of bounds");
}

}  // namespace
}  // namespace qz::game::test
