/*
 * Checks how a level's moby records become the sequence sets that the hero's animation rules read.
 * Small frames and sequences are built by hand and converted one record at a time, then a whole
 * level is converted and looked up by hero slot and by class id. A set points back to its record,
 * so the cases compare addresses to see which record was chosen.
 */
#include "qz-engine/src/gameplay/sequence_sets.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

// The frame is encoded and read back, so it has the form the real reader gives. A negative time
// passes through the unsigned word and returns with its sign: -32 is stored as 0xffe0.
formats::MobyFrame frame(float step, int16_t time) {
    formats::test::FrameSpec f;
    f.step = step;
    f.word4 = static_cast<uint16_t>(time);
    return *formats::read_moby_frame(formats::test::encode_frame(f), 0);
}

// A sequence with the given frames and the three header bytes after the
// bounding sphere: frame count, looping sound, trigger count.
formats::MobySequence sequence(std::vector<formats::MobyFrame> frames, uint8_t count, uint8_t sound, uint8_t third) {
    formats::MobySequence s;
    s.frames = std::move(frames);
    s.header[16] = count;
    s.header[17] = sound;
    s.header[18] = third;
    s.header[19] = 9;  // not read
    return s;
}

TEST(SequenceSets, EachSequenceKeepsItsFramesAndItsThreeBytes) {
    formats::MobyBindPose record;
    // The middle slot is empty on purpose: the slots must keep their numbers, so the third
    // sequence stays at index 2.
    record.sequences = {sequence({frame(0.5f, 0), frame(2.0f, 16), frame(1.0f, -32)}, 3, 7, 4), std::nullopt,
                        sequence({}, 0, 255, 0)};
    const game::HeroSequenceSet set = sequence_set_of(record);
    EXPECT_EQ(set.pose, &record) << "the set poses from its record";
    ASSERT_EQ(set.sequences.size(), 3u);
    const game::HeroSequence want0{{{Ps2Float::from_host(0.5f), 0}, {Ps2Float::from_host(2.0f), 16},
                                    {Ps2Float::from_host(1.0f), -32}},
                                   3,
                                   7,
                                   4};
    EXPECT_EQ(set.sequences[0], want0);
    EXPECT_FALSE(set.sequences[1]) << "an empty slot stays empty";
    EXPECT_EQ(set.sequences[2], (game::HeroSequence{{}, 0, 255, 0}));
    // The hero's rules read them: a frame's rate and the end test's count.
    EXPECT_EQ(game::hero_anim_frame_rate(set, 0, 1).to_host(), 2.0f);
    // Frame 3 of a sequence with three frames does not exist, and the rate falls back to 1.
    EXPECT_EQ(game::hero_anim_frame_rate(set, 0, 3).to_host(), 1.0f) << "past the frame count";
    EXPECT_EQ(game::hero_anim_frame_rate(set, 1, 0).to_host(), 1.0f) << "an empty slot";
}

TEST(SequenceSets, TheHerosComesFromHisClassSlotAndEachClassFromItsFirstEntry) {
    // Each record gets its own number of frames, which lets the end count tell them apart.
    const auto record = [](uint8_t frames) {
        auto r = std::make_shared<formats::MobyBindPose>();
        std::vector<formats::MobyFrame> f(frames, frame(1.0f, 0));
        r->sequences = {sequence(std::move(f), frames, 255, 0)};
        return std::shared_ptr<const formats::MobyBindPose>(r);
    };
    LevelData level;
    // Classes 500 and 600 are listed twice. The first 500 has a record and wins; the first 600 has
    // none, and the lookup does not go on to r600b.
    for (const int32_t id : {0, 500, 500, 77, 600, 600})
        level.mobys.classes.push_back(formats::LevelMobyClass{{}, {}, id});
    const auto r0 = record(2), r500 = record(3), r500b = record(4), r600b = record(6);
    level.class_data = {r0, r500, r500b, nullptr, nullptr, r600b};

    struct Case {
        uint64_t hero_slot;
        std::shared_ptr<const formats::MobyBindPose> hero;
    };
    // The hero is found by slot and not by class: slot 2 gives r500b, although class 500 stands
    // for r500. Slot 3 has no record and slot 9 is past the six entries; both give no hero set.
    for (const Case& c : std::vector<Case>{{0, r0}, {2, r500b}, {3, nullptr}, {9, nullptr}}) {
        const HeroSequenceSets sets = level_sequence_sets(level, c.hero_slot);
        if (!c.hero) {
            EXPECT_FALSE(sets.hero) << c.hero_slot;
        } else {
            ASSERT_TRUE(sets.hero) << c.hero_slot;
            EXPECT_EQ(sets.hero->record, c.hero) << c.hero_slot;
            EXPECT_EQ(sets.hero->set.pose, c.hero.get()) << c.hero_slot;
        }
    }
    const HeroSequenceSets sets = level_sequence_sets(level, 0);
    const struct {
        uint16_t id;
        const formats::MobyBindPose* pose;
    } classes[] = {{0, r0.get()}, {500, r500.get()}, {77, nullptr}, {600, nullptr}, {1, nullptr}};
    for (const auto& c : classes) {
        const game::HeroSequenceSet* set = class_sequence_set(sets, c.id);
        EXPECT_EQ(set ? set->pose : nullptr, c.pose) << "class " << c.id;
    }
    EXPECT_EQ(class_sequence_set(HeroSequenceSets{}, 0), nullptr) << "no sets before level start";
    // The sets keep their records: a copy outlives the level's list.
    const HeroSequenceSets kept = sets;
    level.class_data.clear();
    ASSERT_NE(class_sequence_set(kept, 500), nullptr);
    EXPECT_EQ(class_sequence_set(kept, 500)->sequence(0)->end_count, 3);
}

}  // namespace
}  // namespace qz::engine::gameplay
