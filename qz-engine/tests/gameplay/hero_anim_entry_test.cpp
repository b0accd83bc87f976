// The hero's entry of the moby animation cache: what it takes of his
// animation state, when it is left alone, and the stop for an entry past the
// cache; and the state level start gives him.
#include "qz-engine/src/gameplay/hero_anim_entry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

// A hero in the middle of a blend from a captured pose.
game::HeroAnimState blending_hero() {
    // Nearly every field gets a number of its own, so a value copied into the wrong place fails a
    // comparison below: active_seq 255 must come out as current_sequence, to_frame 4 as
    // next_frame, and the second override byte, 42, as hero_extra.
    game::HeroAnimState s;
    s.phase = Ps2Float::from_host(0.25f);
    s.last_speed = Ps2Float::from_host(1.5f);
    s.last_rate = Ps2Float::from_host(0.5f);
    s.active_seq = 255;
    s.from_frame = 3;
    s.target_seq = 11;
    s.to_frame = 4;
    s.shown_flags = 1;
    s.seq_byte = 7;
    s.override_bytes = {9, 42};
    formats::MobyFrame pose;
    pose.quaternions = {{1, 2, 3, 4}};
    pose.scale_records = {{5, 0, 6, 0, 7, 0, 1, 0}};
    pose.translation_records = {{8, 0, 9, 0, 10, 0, 2, 0}};
    pose.payload = {11, 12};
    pose.header[0] = 13;
    s.blend_snapshot = pose;
    return s;
}

// Builds a cache whose placed instance i links to entry i. The count of per-entry records is set
// apart from the count of entries, so a case can start with fewer records than entries.
MobyAnim cache_of(size_t entries, size_t data) {
    std::vector<std::optional<uint64_t>> links;
    for (size_t i = 0; i < entries; ++i) links.push_back(i);
    MobyAnim anim = moby_anim_new(std::vector<MobyAnimSeed>(entries), links, 0, {}, true);
    // Entries 0, 1 and 2 get frames 100, 101 and 102, so a write to the wrong entry, or a swap of
    // two, shows when compared with the copy taken before the refresh.
    for (size_t i = 0; i < entries; ++i) anim.instances[i].state.current_frame = static_cast<uint8_t>(100 + i);
    anim.entry_data.resize(data);
    return anim;
}

TEST(HeroAnimEntry, TheEntryTakesTheHerosStateAndPose) {
    struct Case {
        const char* name;
        bool cache;
        std::optional<uint64_t> entry;
        bool snapshot;
        size_t data;  // per-entry records the cache was built with
    };
    const Case cases[] = {
        {"no cache", false, 1, true, 3},
        {"no hero entry", true, std::nullopt, true, 3},
        {"with a captured pose", true, 1, true, 3},
        {"without a captured pose", true, 1, false, 3},
        {"the last entry, the cache without per-entry records", true, 2, true, 0},
    };
    for (const Case& c : cases) {
        Play play;
        play.hero_anim = blending_hero();
        if (!c.snapshot) play.hero_anim.blend_snapshot.reset();
        play.hero_anim_entry = c.entry;
        MobyAnim anim = cache_of(3, c.data);
        const MobyAnim before = anim;
        hero_anim_entry_refresh(play, c.cache ? &anim : nullptr);
        // With no cache or no entry the refresh must change nothing. The continue also keeps the
        // empty optional from being dereferenced below.
        if (!c.cache || !c.entry) {
            EXPECT_EQ(anim.instances, before.instances) << c.name;
            EXPECT_EQ(anim.entry_data, before.entry_data) << c.name;
            continue;
        }
        const uint64_t e = *c.entry;
        for (uint64_t i = 0; i < 3; ++i)
            if (i != e) {
                EXPECT_EQ(anim.instances[i], before.instances[i]) << c.name << ": entry " << i << " is not his";
            }
        const formats::MobyAnimState& got = anim.instances[e].state;
        // The expected state comes from the same conversion, with hold set on top. The literal
        // checks that follow pin single fields, so an error inside the conversion itself would not
        // pass unseen.
        formats::MobyAnimState driven = game::hero_anim_core(play.hero_anim);
        driven.hold = 1;
        EXPECT_EQ(got, driven) << c.name << ": game-driven, so the fixed step leaves it alone";
        EXPECT_EQ(anim.snapshots[e], play.hero_anim.blend_snapshot) << c.name << ": the pose it shows";
        EXPECT_EQ(got.phase, Ps2Float::from_host(0.25f)) << c.name;
        EXPECT_EQ(got.current_sequence, 255) << c.name;
        EXPECT_EQ(got.target_sequence, 11) << c.name;
        EXPECT_EQ(got.next_frame, 4) << c.name;
        // An assert, because the next line indexes the records. The last case starts with 0 of
        // them and uses entry 2, so the refresh has to grow the list to 3 first.
        ASSERT_EQ(anim.entry_data.size(), 3u) << c.name;
        const MobyAnimEntryData& data = anim.entry_data[e];
        EXPECT_EQ(data.hero, 1) << c.name;
        EXPECT_EQ(data.hero_extra, 42) << c.name;
        EXPECT_EQ(data.pose, play.hero_anim.blend_snapshot) << c.name;
        EXPECT_FALSE(data.material) << c.name << ": the material is the instance refresh's";
    }
    // A pose left from an earlier tick goes when the hero has none.
    Play play;
    play.hero_anim = blending_hero();
    play.hero_anim_entry = 0;
    MobyAnim anim = cache_of(1, 1);
    hero_anim_entry_refresh(play, &anim);
    // Proves the pose was stored by the first refresh; without this the final check could pass
    // though nothing had been cleared.
    ASSERT_TRUE(anim.entry_data[0].pose);
    play.hero_anim.blend_snapshot.reset();
    hero_anim_entry_refresh(play, &anim);
    EXPECT_FALSE(anim.entry_data[0].pose);
}

// The refresh runs in a child process, which must die with this message: entry 5 is asked of a
// cache of 3.
TEST(HeroAnimEntryDeathTest, AnEntryPastTheCacheStops) {
    Play play;
    play.hero_anim_entry = 5;
    MobyAnim anim = cache_of(3, 3);
    EXPECT_DEATH(hero_anim_entry_refresh(play, &anim), "index out of bounds: the len is 3 but the index is 5");
}

TEST(HeroAnimEntry, TheHerosEntryIsHisInstancesWhenTheCacheHasIt) {
    MobyAnim anim = cache_of(3, 3);
    // The links are 0, 1, 2 here, so instance 2 finds entry 2 and instance 3 lies past their end.
    // A null cache gives no entry either.
    EXPECT_EQ(hero_anim_entry_of(2, &anim), std::optional<uint64_t>(2));
    EXPECT_EQ(hero_anim_entry_of(3, &anim), std::nullopt);
    EXPECT_EQ(hero_anim_entry_of(0, nullptr), std::nullopt);
    // Placed instances without animation take no number: the link decides.
    anim.links = {std::nullopt, 0, 1};
    // Instance 2 now reads the third link, which holds 1; instance 0 has an empty link and so no
    // entry.
    EXPECT_EQ(hero_anim_entry_of(2, &anim), std::optional<uint64_t>(1));
    EXPECT_EQ(hero_anim_entry_of(0, &anim), std::nullopt);
}

TEST(HeroAnimEntry, TheLevelsStateHoldsTheKeptListsHoldingClassesAndByte) {
    formats::MobyBindPose record;
    formats::MobySequence still;
    still.header[16] = 1;
    still.header[17] = 0x80;
    record.sequences.push_back(still);
    // The empty middle list checks that position is kept: dropping it would move the 3 into the
    // second place.
    const std::array<std::vector<uint8_t>, 3> kept = {std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{},
                                                      std::vector<uint8_t>{3}};
    auto grip = std::make_shared<const game::HoldingClass>();
    // The null first slot must likewise stay in place ahead of the one real class.
    const game::HoldingClasses holding = {nullptr, grip};
    const game::HeroAnimState s = hero_anim_state_for_level(&record, kept, holding, 6);
    EXPECT_EQ(s.kept_sequences, kept);
    EXPECT_EQ(s.holding, holding);
    EXPECT_EQ(s.kept_anim_byte, 6);
    EXPECT_EQ(s.last_speed, Ps2Float::from_host(0.0f)) << "the class's one still sequence";
    EXPECT_EQ(s.seq_byte, 1);
}

}  // namespace
}  // namespace qz::engine::gameplay
