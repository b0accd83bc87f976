// The hero snapshot: built from the hero record on first use in a frame,
// cached with the frame stamp, up to four overrides a frame, and the body
// and box questions of class code.
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Record 3 and the hero get values that differ from each other, so a test can tell where a
// snapshot field came from: 7 and 2 from the hero record, 880, 4 and 9 from the moby that writes
// an override.
struct SnapshotFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    void SetUp() override {
        level.hero.health = 7;
        level.hero.active_body = 2;
        level.table.records[3].class_id = 880;
        level.table.records[3].anim.current_sequence = 4;
        level.table.records[3].anim.trigger_count = 9;
    }
};

TEST_F(SnapshotFixture, BuiltFromTheHeroRecordUntilStored) {
    ServicesContext ctx = level.context(5);
    // The result is held as a copy, so the changes made to the hero and to the cache further down
    // can't alter what is checked here.
    const HeroSnapshot fresh = hero_snapshot(ctx);
    EXPECT_EQ(fresh.health, 7u);
    EXPECT_EQ(fresh.mode_word, 2u);
    EXPECT_EQ(fresh.range, f(9999.0f));
    EXPECT_EQ(fresh.last_word, 512);
    for (const HeroOverride& o : fresh.overrides) EXPECT_EQ(o.kind, 255);
    EXPECT_FALSE(level.game.hero_snapshot_cache) << "reading does not store";

    // The refresh hands back the stored snapshot itself, so writing posed through it marks the
    // cache. A snapshot built anew from the record has posed 0, which is how the later reads tell
    // the two sources apart.
    hero_snapshot_refresh(ctx).posed = 1;
    // Changing the record after the store separates the sources a second time: 7 still means the
    // cached copy, 3 means a new build.
    level.hero.health = 3;
    EXPECT_EQ(hero_snapshot(ctx).posed, 1u) << "the cached copy of the frame";
    EXPECT_EQ(hero_snapshot(ctx).health, 7u);
    // The same level seen from frame 6. The stored stamp is 5, so the snapshot comes from the
    // record again, with health 3.
    ServicesContext next = level.context(6);
    EXPECT_EQ(hero_snapshot(next).posed, 0u) << "a stale cache is not read";
    EXPECT_EQ(hero_snapshot(next).health, 3u);
    // The stamp still matches frame 5 here, so it is state_word 2 alone that makes the reader pass
    // over the cache and build from the record, where posed is 0.
    level.game.hero_snapshot_cache->second.state_word = 2;  // an empty cache
    EXPECT_EQ(hero_snapshot(ctx).posed, 0u);
}

TEST(HeroSnapshotBuild, EveryItemCountInItsOwnWord) {
    HeroRecord hero;
    // The counts run 1, -1001, 2001, -3001 and so on. Each has its own magnitude and the sign
    // alternates, so swapped neighbours, a narrowed word or a lost sign all show up.
    for (size_t i = 0; i < hero.item_counts.size(); ++i) hero.item_counts[i] = int32_t(i * 1000 + 1) * (i % 2 ? -1 : 1);
    const HeroSnapshot s = hero_snapshot_build(hero);
    for (size_t i = 0; i < hero.item_counts.size(); ++i)
        EXPECT_EQ(int32_t(formats::load_le32(s.copied_block.data() + 4 * i)), hero.item_counts[i]) << "item " << i;
}

TEST_F(SnapshotFixture, OverridesTakeTheFirstFreeSlotAndAFifthIsDropped) {
    // One context serves all five writes, because the overrides pile up only within a frame. The
    // body question follows the newest kept override: 3 after the second write, 0 after the slot 6
    // write, 1 after the fourth.
    ServicesContext ctx = level.context(5);
    hero_snapshot_set_slot5(ctx, 1, 100, 3);
    hero_snapshot_set_slot5(ctx, 3, 200, 2);
    EXPECT_EQ(hero_body_override(ctx), 3) << "the second writer wins";
    hero_snapshot_set_slot6(ctx);
    EXPECT_EQ(hero_body_override(ctx), 0);
    hero_snapshot_set_slot5(ctx, 1, 300, 3);
    hero_snapshot_set_slot5(ctx, 2, 400, 3);  // dropped
    // Taken by reference after the last write, so the four slots are seen as the dropped fifth
    // call left them.
    const HeroSnapshot& s = level.game.hero_snapshot_cache->second;
    EXPECT_EQ(s.overrides[0].kind, 5);
    EXPECT_EQ(s.overrides[0].short_arg, 880);
    EXPECT_EQ(s.overrides[0].word_arg, 100u);
    EXPECT_EQ(s.overrides[0].reference, 3u);
    EXPECT_EQ(s.overrides[0].block[12], 4) << "the moby's animation state";
    // The second byte of word2_arg carries the trigger count that the fixture gave record 3.
    EXPECT_EQ(s.overrides[0].word2_arg >> 8 & 0xff, 9u);
    EXPECT_EQ(s.overrides[1].byte_arg, 3);
    EXPECT_EQ(s.overrides[2].kind, 6);
    EXPECT_EQ(s.overrides[3].word_arg, 300u);
    // The dropped call asked for body 2, so an answer of 1 shows that it changed neither the slots
    // nor the body.
    EXPECT_EQ(hero_body_override(ctx), 1);
}

TEST_F(SnapshotFixture, WithoutACurrentSnapshotTheRecordsBody) {
    ServicesContext ctx = level.context(5);
    // Body 1 is stored under frame 5. Asked in frame 6, the answer has to be the record's active
    // body, 2.
    hero_snapshot_set_slot5(ctx, 1, 0, 3);
    ServicesContext later = level.context(6);
    EXPECT_EQ(hero_body_override(later), 2) << "a stale snapshot's overrides do not count";
}

TEST_F(SnapshotFixture, EndingABodyCutsTheRidingLink) {
    struct Case {
        const char* name;
        uint8_t body;
        std::optional<uint64_t> ref;
        uint8_t cut;
        uint16_t flags;
    };
    // With kStoredMatrix added, record 3 starts at 0x0106. Cutting the link takes away 0x0006 and
    // keeps 0x0100; the other cases must leave all of it alone.
    const uint16_t both = moby_flag::kNoUpdate | moby_flag::kNoRefresh;
    const Case cases[] = {
        {"a worn body moby", 2, 3, 1, 0x0100},
        {"the hero's own body", 0, 3, 0, 0x0106},
        {"no body moby", 2, std::nullopt, 0, 0x0106},
        {"a body slot past the table", 2, 40, 0, 0x0106},
    };
    for (const Case& c : cases) {
        // Each case needs its own level: the check reads the first override slot, and flags
        // cleared by the first case would carry over into the next.
        test::MobyRunLevel l = test::MobyRunLevel::plain(4, 0);
        l.hero.active_body = c.body;
        l.hero.body_moby = c.ref;
        l.table.records[3].flags = both | moby_flag::kStoredMatrix;
        // The scene state is what the override is expected to carry in word_arg.
        l.game.scene_state = 6;
        ServicesContext ctx = l.context(1);
        hero_snapshot_set_slot6(ctx);
        const HeroOverride& o = l.game.hero_snapshot_cache->second.overrides[0];
        EXPECT_EQ(o.kind, 6) << c.name;
        EXPECT_EQ(o.byte_arg, c.cut) << c.name;
        EXPECT_EQ(o.word_arg, 6u) << c.name;
        EXPECT_EQ(l.table.records[3].flags, c.flags) << c.name;
    }
}

using test::cuboid_at;

TEST(HeroJointBox, AFaceCountsAsInside) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    auto shapes = std::make_shared<formats::LevelShapes>();
    // Each box reaches two units from its centre along each axis, so the second one starts at x 8
    // and the point at x 1 misses it.
    shapes->cuboids = {cuboid_at(0, 0, 0), cuboid_at(10, 0, 0)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    ServicesContext ctx = level.context(1);
    struct Case {
        float x, y, z;
        int32_t joint;
        bool inside;
    };
    // The joint number picks the cuboid by its place in the list. With two cuboids, -1 and 2 are
    // the nearest numbers outside it, and both answer false even for a point at the centre of box
    // 0.
    for (const Case c : {Case{2, 0, 0, 0, true}, Case{2.01f, 0, 0, 0, false}, Case{-2, -2, 2, 0, true},
                         Case{11, 1, 1, 1, true}, Case{1, 0, 0, 1, false}, Case{0, 0, 0, -1, false},
                         Case{0, 0, 0, 2, false}, Case{0, 2.01f, 0, 0, false}, Case{0, 0, -2.01f, 0, false},
                         Case{0, 2, -2, 0, true}}) {
        EXPECT_EQ(point_in_hero_joint_box(ctx, Ps2Vec{f(c.x), f(c.y), f(c.z), {}}, c.joint), c.inside)
            << c.x << " " << c.y << " " << c.z << " joint " << c.joint;
    }
}

}  // namespace
}  // namespace qz::game
