/*
 * Checks how hero overrides are queued in the hero snapshot that a Play caches together with a
 * frame number. Each test builds a Play at a chosen frame and hero state, calls the override
 * functions on it, then reads the cache back. A cached snapshot counts only if its frame equals
 * the tick's frame and it isn't marked empty; otherwise a fresh one, filled from the hero, takes
 * its place.
 */
#include "qz-engine/src/scene_render/hero_overrides.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {
namespace {

using game::HeroOverride;

// Lists the taken slots in slot order, so the last entry is the latest push when slots fill from
// the front. No cached snapshot and one with all slots free both give an empty list.
std::vector<HeroOverride> overrides_in_use(const game::Play& play) {
    std::vector<HeroOverride> out;
    if (!play.game.hero_snapshot_cache) return out;
    for (const HeroOverride& o : play.game.hero_snapshot_cache->second.overrides)
        if (o.kind != game::hero_override::kFree) out.push_back(o);
    return out;
}

game::Play play_at_frame(uint64_t frame, uint32_t hero_state) {
    game::Play play;
    play.tick.frame = frame;
    play.tick.hero.state = hero_state;
    // Fresh snapshots copy this health, so a 7 read back later means the snapshot was built from
    // the hero.
    play.tick.hero.health = 7;
    return play;
}

TEST(HeroOverridePush, GoesIntoTheFramesSnapshotOrAFreshOne) {
    struct Case {
        const char* name;
        // At frame 40, value 2 stores the snapshot under 39, and value 3 stores it under 40 but
        // with the empty mark.
        int stored;  // 0 none, 1 this frame, 2 an older frame, 3 this frame marked empty
        int used;    // slots in use in the stored snapshot
        bool want_pushed;
        size_t want_in_use;
        bool want_kept;  // the stored snapshot's other content survives
    };
    const Case cases[] = {
        {"none: a fresh one", 0, 0, true, 1, false},
        {"this frame's, slots free", 1, 2, true, 3, true},
        {"this frame's, three used", 1, 3, true, 4, true},
        {"this frame's, four used: dropped", 1, 4, false, 4, true},
        {"an older one counts as none", 2, 4, true, 1, false},
        {"one marked empty counts as none", 3, 2, true, 1, false},
    };
    HeroOverride pose;
    pose.kind = game::hero_override::kPose;
    for (const Case& c : cases) {
        game::Play play = play_at_frame(40, 0);
        if (c.stored != 0) {
            game::HeroSnapshot s;
            s.health = 99;  // tells the stored copy from a fresh one
            // A state word of 2 is the empty mark: the two poses added below are then discarded,
            // leaving only the pushed override.
            if (c.stored == 3) s.state_word = 2;
            for (int k = 0; k < c.used; ++k) game::hero_snapshot_add_override(s, pose);
            play.game.hero_snapshot_cache.emplace(c.stored == 2 ? 39 : 40, s);
        }
        const HeroOverride mine = hero_state_override(100);
        EXPECT_EQ(hero_override_push_current(play, mine), c.want_pushed) << c.name;
        const std::vector<HeroOverride> in_use = overrides_in_use(play);
        // Must stop the test on a mismatch, since back() on an empty list is undefined.
        ASSERT_EQ(in_use.size(), c.want_in_use) << c.name;
        if (c.want_pushed) {
            EXPECT_EQ(in_use.back(), mine) << c.name;
        }
        ASSERT_TRUE(play.game.hero_snapshot_cache) << c.name;
        EXPECT_EQ(play.game.hero_snapshot_cache->first, 40u) << c.name;
        EXPECT_EQ(play.game.hero_snapshot_cache->second.health, c.want_kept ? 99u : 7u) << c.name;
    }
}

TEST(HeroOverridePush, TheStateOverrideAndTheFreshSnapshotsConstants) {
    const HeroOverride o = hero_state_override(100);
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.byte_arg, 1);
    EXPECT_EQ(o.word_arg, 100u);
    EXPECT_EQ(o.short_arg, 0);
    EXPECT_EQ(o.word2_arg, 0u);
    EXPECT_EQ(o.reference, 0u);
    EXPECT_EQ(hero_state_override(0, 3).byte_arg, 3);

    game::Play play = play_at_frame(12, 0);
    const game::HeroSnapshot& s = hero_snapshot_of_frame(play);
    EXPECT_EQ(s.range.bits, formats::Ps2Float::from_host(9999.0f).bits);
    EXPECT_EQ(s.last_word, 512);
    EXPECT_EQ(s.mode_word, 2u);
    EXPECT_EQ(s.health, 7u);
    EXPECT_EQ(s.closing_flag, 0);
    // The state override has kind 0, so a slot that was merely zeroed would read as a request for
    // state 0.
    for (const HeroOverride& slot : s.overrides) EXPECT_EQ(slot.kind, game::hero_override::kFree);
}

TEST(HeroReleaseAfterScene, OnlyTheSceneStateIsReleased) {
    struct Case {
        uint32_t hero_state;
        bool want_snapshot;
    };
    // 101 shows that the match is on exactly 100, not on a range from it.
    for (const Case& c : {Case{100, true}, Case{2, false}, Case{0, false}, Case{101, false}}) {
        game::Play play = play_at_frame(40, c.hero_state);
        hero_release_after_scene(play);
        ASSERT_EQ(play.game.hero_snapshot_cache.has_value(), c.want_snapshot) << c.hero_state;
        if (!c.want_snapshot) continue;
        EXPECT_EQ(play.game.hero_snapshot_cache->first, 40u);
        // Release is itself an override, back to state 0 with byte 1, in the first slot.
        EXPECT_EQ(play.game.hero_snapshot_cache->second.overrides[0], hero_state_override(0, 1));
    }
}

TEST(HeroByteOverride, SetsThePairAndKeepsTheOverrides) {
    game::Play play = play_at_frame(5, 100);
    // Creates the frame's snapshot first, so the byte override has to reuse it; a replacement
    // would lose this entry.
    hero_override_push_current(play, hero_state_override(100));
    hero_byte_override(play, 1);
    const game::HeroSnapshot& s = play.game.hero_snapshot_cache->second;
    EXPECT_EQ(s.closing_flag, 1);
    EXPECT_EQ(s.camera_flag_value, 1);
    EXPECT_EQ(overrides_in_use(play), std::vector<HeroOverride>{hero_state_override(100)});
}

}  // namespace
}  // namespace qz::engine::scene_render
