/*
 * Exercises the calls that turn a class, level or footstep sound request into a voice slot. Most
 * tests build a fresh state with cs_state(), make one call with a local seed, and read the result
 * in up to three places: the returned slot, the voice_table entry at that slot, and the class
 * sound trace. A refused request returns -1 and takes no slot. Hero, listener and seed come in as
 * arguments, so the cases do not influence each other.
 */
#include "qz-game/src/audio/class_sounds.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/audio_fakes.hpp"

namespace qz::game {
namespace {

using audio_test::sound_def;

// A level with 20 level definitions (bank sound 100 + k) and class 7 with
// three (bank sound 200 + k).
AudioState cs_state() {
    AudioState a;
    for (int16_t k = 0; k < 20; ++k) a.level.defs.level_defs.push_back(sound_def(10, 50, 100, 1000, int16_t(100 + k)));
    formats::ClassSoundEntry e;
    e.class_id = 7;
    e.present = true;
    for (int16_t k = 0; k < 3; ++k) e.defs.push_back(sound_def(10, 50, 100, 1000, int16_t(200 + k)));
    a.level.defs.class_sounds = {e};
    // The trace is an optional and has to hold a value before a call can record into it; the tests
    // dereference it without asking.
    a.class_sound_trace.emplace();
    return a;
}

TEST(PlayClassSound, LooksUpTheClassTableAndCounts) {
    struct Row {
        int32_t sound;
        int16_t sound_class;
        bool starts;
        uint16_t bank;
    };
    // Class 7 has entries 0 to 2, so 3 is the first index past its end; class 8 has no table at
    // all.
    const Row rows[] = {{0, 7, true, 200}, {2, 7, true, 202}, {3, 7, false, 0}, {-1, 7, false, 0}, {0, 8, false, 0}};
    for (const Row& r : rows) {
        AudioState a = cs_state();
        uint32_t seed = 1;
        // The 7 is the class of the requester and the last value is the class whose table is
        // searched. The two need not agree: in the last row the requester is still of class 7, but
        // the lookup goes to class 8 and fails.
        ClassSoundPlayRequest q{5, 90, r.sound, 0, {1, 2, 3}, 7, r.sound_class};
        const int32_t slot = play_class_sound(a, q, SoundHero{true, 5}, {0, 0, 0}, seed);
        EXPECT_EQ(slot >= 0, r.starts) << r.sound;
        // A refusal still counts as a request and still leaves one trace entry, which holds the
        // returned slot; class_started alone stays at 0.
        EXPECT_EQ(a.class_requests, 1u);
        EXPECT_EQ(a.class_started, r.starts ? 1u : 0u);
        ASSERT_EQ(a.class_sound_trace->size(), 1u);
        const ClassSoundTrace& t = a.class_sound_trace->at(0);
        EXPECT_EQ(t.tick, 90u);
        EXPECT_EQ(t.source, r.sound_class);
        EXPECT_EQ(t.slot, slot);
        if (r.starts) {
            const VoiceSlot& s = a.voice_table.slots[size_t(slot)];
            EXPECT_EQ(s.bank_sound, r.bank);
            EXPECT_EQ(s.request_id, r.sound);
            EXPECT_EQ(s.owner, 5u);
            EXPECT_EQ(s.owner_kind, 1);  // the hero's
            // The slot stores the third coordinate one higher than requested: 3 becomes 4.
            EXPECT_EQ(s.position, (SlotPoint{1, 2, 4}));
        }
    }
}

TEST(PlayClassSound, TheHeroRuleOpensTheLastFourSlots) {
    struct Row {
        uint64_t owner;
        uint16_t class_id;
        SoundHero hero;
        int32_t want;
    };
    const Row rows[] = {
        {5, 7, {true, 5}, 26},      // the hero
        {5, 7, {false, 5}, -1},     // the hero slot, but no hero present
        {6, 1138, {true, 5}, 26},   // the class that always counts as the hero's
        {6, 7, {true, 5}, -1},
    };
    for (const Row& r : rows) {
        AudioState a = cs_state();
        // Slots 0 to 25 are marked busy, so a result of 26 shows that the request was let into the
        // reserved ones, and -1 that the search stopped before them.
        for (size_t k = 0; k < 26; ++k) a.voice_table.slots[k].state = 2;
        uint32_t seed = 1;
        const int32_t slot =
            play_class_sound(a, ClassSoundPlayRequest{r.owner, 0, 0, 0, {0, 0, 0}, r.class_id, 7}, r.hero, {0, 0, 0}, seed);
        EXPECT_EQ(slot, r.want) << r.owner << " " << r.class_id;
    }
}

TEST(PlayIndexedSound, OnlyTheFirstTwoEntries) {
    struct Row {
        int32_t index;
        int32_t want_request;  // -1: refused
    };
    // Index 2 is refused although the level holds 20 definitions, so the limit belongs to the call
    // and not to the table size.
    for (const Row r : {Row{0, 0}, Row{1, 1}, Row{2, -1}, Row{-1, -1}}) {
        AudioState a = cs_state();
        uint32_t seed = 1;
        const int32_t slot = play_indexed_sound(a, r.index, 0, SoundSource{}, SoundHero{}, {3, 3, 3}, seed, 4);
        if (r.want_request < 0) {
            EXPECT_EQ(slot, -1) << r.index;
        } else {
            ASSERT_GE(slot, 0);
            const VoiceSlot& s = a.voice_table.slots[size_t(slot)];
            EXPECT_EQ(s.request_id, r.want_request);
            EXPECT_EQ(s.owner_kind, 2);  // no source: no owner, at the listener
            // The listener's point is stored unchanged, without the raise of one that a positioned
            // source gets.
            EXPECT_EQ(s.position, (SlotPoint{3, 3, 3}));
            EXPECT_EQ(s.flags, 0x11);
        }
        // Refused indexes are traced too. Source -2 marks this call in the trace, as -1 marks
        // footsteps.
        EXPECT_EQ(a.class_sound_trace->at(0).source, -2);
    }
    // A level with a single definition has no entry 1.
    AudioState one;
    one.level.defs.level_defs = {sound_def(10, 50, 100, 1000)};
    uint32_t seed = 1;
    EXPECT_EQ(play_indexed_sound(one, 1, 0, SoundSource{}, SoundHero{}, {0, 0, 0}, seed, 0), -1);
}

TEST(PlayLevelDefSound, EntryIndexPlusTwoFromASource) {
    struct Row {
        int32_t index;
        uint64_t source_slot;
        int32_t want_request;
        uint8_t want_kind;
    };
    // Index 17 gives entry 19, the last of 20, and 18 would give 20. Index -1 is refused although
    // -1 + 2 names a real entry, so the sign of the index counts and not that of the sum. In the
    // last row the source is the hero's slot 5, which turns the owner kind from 0 to 1.
    const Row rows[] = {{0, 9, 2, 0}, {17, 9, 19, 0}, {18, 9, -1, 0}, {-1, 9, -1, 0}, {3, 5, 5, 1}};
    for (const Row& r : rows) {
        AudioState a = cs_state();
        uint32_t seed = 1;
        SoundSource src{1, r.source_slot, {Ps2Float::from_host(4), Ps2Float::from_host(5), Ps2Float::from_host(6)}};
        const int32_t slot = play_level_def_sound(a, r.index, 0, src, SoundHero{true, 5}, {0, 0, 0}, seed, 0);
        if (r.want_request < 0) {
            EXPECT_EQ(slot, -1) << r.index;
            continue;
        }
        ASSERT_GE(slot, 0) << r.index;
        const VoiceSlot& s = a.voice_table.slots[size_t(slot)];
        EXPECT_EQ(s.request_id, r.want_request);
        EXPECT_EQ(s.bank_sound, 100 + r.want_request);
        EXPECT_EQ(s.owner, uint32_t(r.source_slot));
        EXPECT_EQ(s.owner_kind, r.want_kind);
        EXPECT_EQ(s.position, (SlotPoint{4, 5, 7}));
    }
}

TEST(PlayFootstepSound, EntryFromSurfaceAndSelectors) {
    struct Row {
        uint32_t surface;
        uint8_t s1, s2, s3;
        int32_t want_entry;  // -1: none
    };
    // Surface 18 is still known and 19 is not. The last row has a known surface, so there it is
    // the selectors that carry the entry too far.
    const Row rows[] = {
        {11, 1, 0, 1, 14}, {0, 0, 0, 0, 2}, {2, 0, 1, 0, 10}, {14, 1, 1, 1, 13}, {18, 0, 0, 0, 2},
        {19, 0, 0, 0, -1},  // no such surface
        {11, 2, 1, 1, -1},  // past the 20 entries
    };
    for (const Row& r : rows) {
        AudioState a = cs_state();
        uint32_t seed = 1;
        const int32_t slot = play_footstep_sound(a, r.surface, r.s1, r.s2, r.s3, 0, 33, {1, 1, 1}, {0, 0, 0}, seed, 8);
        if (r.want_entry < 0) {
            EXPECT_EQ(slot, -1) << r.surface;
            continue;
        }
        ASSERT_GE(slot, 0);
        const VoiceSlot& s = a.voice_table.slots[size_t(slot)];
        EXPECT_EQ(s.request_id, r.want_entry) << r.surface;
        // No hero is passed to this call, yet the owner gets the hero's kind 1.
        EXPECT_EQ(s.owner_kind, 1);
        EXPECT_EQ(s.owner, 33u);
        EXPECT_EQ(s.volume, 1024) << "footsteps play at the full scale";
        const ClassSoundTrace& t = a.class_sound_trace->back();
        EXPECT_EQ(t.source, -1);
        EXPECT_EQ(t.sound, uint32_t(r.want_entry));
    }
}

TEST(PlayClassSound, NoTraceWhenTracingIsOff) {
    AudioState a = cs_state();
    a.class_sound_trace.reset();
    uint32_t seed = 1;
    // Slot 0 is a successful start, so a result has to be tested with >= 0 and not for being
    // nonzero.
    EXPECT_EQ(play_class_sound(a, ClassSoundPlayRequest{1, 0, 0, 0, {0, 0, 0}, 7, 7}, SoundHero{}, {0, 0, 0}, seed), 0);
    EXPECT_FALSE(a.class_sound_trace.has_value());
}

}  // namespace
}  // namespace qz::game
