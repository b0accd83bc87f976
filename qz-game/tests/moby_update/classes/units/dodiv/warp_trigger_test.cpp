// The dodiv warp trigger: body 1 handed over at cuboid A or B by whether its
// group is cleared (never placed without a cuboid B), the pair of class-805
// mobys it shows, the normal body given back with flag F (and the trigger
// gone), a marked trigger waiting on the flow or counting the visit, a
// trigger with no cuboid A, and a block too short for its words.
#include "qz-game/src/moby_update/classes/units/dodiv/warp_trigger.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace wph = creature_host;
// Slots in the moby table. The same numbers are written into the trigger's block as references, so
// moving a moby means changing only its constant.
constexpr uint64_t kWarp = 1, kWarpBody = 2, kPairShown = 3, kPairOther = 4;
constexpr int16_t kWarpSpawnId = 40;
constexpr uint8_t kWarpGroup = 5;
constexpr int32_t kWarpLevel = 10;
// The arena's cuboids: 1 at (90, 90), 2 at (100, 146), 3 at (108, 146).
constexpr int32_t kWarpCuboidA = 1, kWarpCuboidB = 2, kWarpCuboidBack = 3;

// The trigger in slot 1 is wired to its body moby, three cuboids and a pair. Left as built, it is
// unmarked, its group is not cleared and the hero wears the normal body, so run() hands over body
// 1 at cuboid A.
struct WarpRoom : test::UnitArena {
    WarpRoom() : UnitArena(5) {
        game().current_level = kWarpLevel;
        MobyRecord& m = moby(kWarp);
        m.class_id = 22;
        m.state = 1;
        // Together with the level number this forms the key in destroyed_ids, which the trigger
        // writes when it first runs and mark() writes ahead of it.
        m.spawn_id = kWarpSpawnId;
        m.respawn_group = kWarpGroup;
        m.pvars.assign(dodiv_warp_pvar::kBlock, 0);
        set(dodiv_warp_pvar::kBody, int32_t{kWarpBody});
        set(dodiv_warp_pvar::kReturn, kWarpCuboidBack);
        set(dodiv_warp_pvar::kEnter, kWarpCuboidA);
        set(dodiv_warp_pvar::kEnterAlt, kWarpCuboidB);
        set(dodiv_warp_pvar::kPairA, int32_t{kPairShown});
        set(dodiv_warp_pvar::kPairB, int32_t{kPairOther});
        MobyRecord& p = moby(kWarpBody);
        p.class_id = 900;
        p.state = 1;
        // Starts at 1 so that the trigger's change to 0 can be seen.
        p.kept_in_grid = 1;
        for (uint64_t r : {kPairShown, kPairOther}) {
            moby(r).class_id = kDodivWarpPairClass;
            // Twelve bytes are just enough for the 32-bit word at offset 8 that pair_bit() reads.
            moby(r).pvars.assign(12, 0);
        }
        // Away from all three cuboids, so a placement at any of them gives a different x.
        hero_at(120, 120);
        ctx.level_groups = &groups;
    }
    // The level's group table: group 5 not cleared unless a test says so.
    test::RecordingLevelGroups groups;
    void set(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kWarp, at, static_cast<uint32_t>(v)); }
    // The frame goes up before the update, and snap() accepts only a snapshot stamped with the
    // current frame. What an earlier run left in the cache is therefore never taken for the result
    // of this one.
    void run() {
        ++ctx.frame;
        dodiv_warp_trigger_update(ctx, kWarp);
    }
    // Puts the trigger in the state it reaches after its first run, so the next run() takes the
    // path for a marked trigger.
    void mark() { game().destroyed_ids.insert({kWarpLevel, kWarpSpawnId}); }
    // Clears the group through a queued request instead of the group table; the trigger must
    // honour either.
    void clear_group() { game().flow_requests.push_back({2, kWarpGroup, 0}); }
    bool pair_bit(uint64_t r) { return (pvar_read_u32(ctx.table, r, 8) & 8) != 0; }
    // Null when there is no snapshot or it is from an earlier frame, which the tests read as no
    // override and no placement. The pointer leads into the cache, so fetch it again after each
    // run().
    const HeroSnapshot* snap() const {
        const auto& c = ctx.game.hero_snapshot_cache;
        return c && c->first == ctx.frame ? &c->second : nullptr;
    }
    // Returns a copy of the first override of this kind, or nothing when there is no snapshot for
    // this frame.
    std::optional<HeroOverride> override_of(uint8_t kind) const {
        if (const HeroSnapshot* s = snap())
            for (const HeroOverride& o : s->overrides)
                if (o.kind == kind) return o;
        return std::nullopt;
    }
    // The x alone tells the cuboids apart: 90 for A, 100 for B and 108 for the way back.
    std::optional<float> placed_x() const {
        const HeroSnapshot* s = snap();
        if (s == nullptr || s->posed == 0) return std::nullopt;
        return s->pose_position[0].to_host();
    }
};

TEST(DodivWarpTrigger, HandsOverBodyOneAtTheCuboidOfItsGroupState) {
    struct Case {
        const char* name;
        bool cleared;
        bool by_table;  // cleared by the group table, else by a queued kind-2 request
        int32_t alt;
        std::optional<float> placed;
    };
    // A missing cuboid B stops the placement even when the group is not cleared and cuboid A would
    // be the choice. The body is still handed over in those cases.
    const Case cases[] = {
        {"group not cleared: cuboid A", false, false, kWarpCuboidB, 90.0f},
        {"group cleared: cuboid B", true, false, kWarpCuboidB, 100.0f},
        {"group cleared by the table: cuboid B", true, true, kWarpCuboidB, 100.0f},
        {"no cuboid B, not cleared: never placed", false, false, -1, std::nullopt},
        {"no cuboid B, cleared: never placed", true, false, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarpRoom r;
        r.set(dodiv_warp_pvar::kEnterAlt, c.alt);
        if (c.cleared && !c.by_table) r.clear_group();
        if (c.by_table) r.groups.state = 255;
        r.run();
        // Without a queued request the answer has to come from the group table, asked once for
        // group 5 on level 10.
        if (!c.cleared || c.by_table) {
            EXPECT_EQ(r.groups.asked, (std::vector<std::string>{"state 5 on 10"}));
        }
        EXPECT_EQ(r.moby(kWarp).activation_distance, 255);
        EXPECT_EQ(r.placed_x(), c.placed);
        const std::optional<HeroOverride> o = r.override_of(hero_override::kEnterBody);
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->byte_arg, 1) << "body 1";
        EXPECT_EQ(o->short_arg, 900);
        EXPECT_EQ(o->word_arg, 67u);
        EXPECT_EQ(o->reference, kWarpBody);
        // One of the pair gets its bit and the other does not: the first when the group is
        // cleared, the second when it is not.
        EXPECT_EQ(r.pair_bit(kPairShown), c.cleared);
        EXPECT_EQ(r.pair_bit(kPairOther), !c.cleared);
        // The first run marks the trigger but leaves it in place, as the last check of this loop
        // confirms, so it can still give the body back later.
        EXPECT_TRUE(r.game().destroyed_ids.contains({kWarpLevel, kWarpSpawnId}));
        ASSERT_EQ(r.game().sound_scene_ops.size(), r.ctx.sound != nullptr ? 1u : 0u);
        if (r.ctx.sound != nullptr) {
            EXPECT_EQ(r.game().sound_scene_ops[0], (std::array<uint8_t, 2>{2, 4}));
        }
        EXPECT_EQ(r.moby(kWarpBody).kept_in_grid, 0) << "a class without a spawn template";
        EXPECT_FALSE(r.gone(kWarp));
    }
}

TEST(DodivWarpTrigger, APairNotBothOfClass805IsLeftAlone) {
    WarpRoom r;
    // The group is not cleared, so this is the moby that would get the bit. One wrong class leaves
    // the whole pair alone.
    r.moby(kPairOther).class_id = 806;
    r.run();
    EXPECT_FALSE(r.pair_bit(kPairShown));
    EXPECT_FALSE(r.pair_bit(kPairOther));
}

TEST(DodivWarpTrigger, APairMobyTooShortForItsWordIsLeftAlone) {
    WarpRoom r;
    // One byte short of the word at offset 8. The block must keep its length and its zeros,
    // neither written past its end nor grown.
    r.moby(kPairOther).pvars.assign(11, 0);
    r.run();
    EXPECT_EQ(r.moby(kPairOther).pvars, std::vector<uint8_t>(11, 0));
    EXPECT_FALSE(r.pair_bit(kPairShown)) << "not cleared";
}

TEST(DodivWarpTrigger, FlagFGivesTheNormalBodyBackAndRemovesIt) {
    struct Case {
        const char* name;
        uint8_t body;
        bool worn;
        bool ends_body;
    };
    // Flag F removes the trigger in all three cases, but the override and the placement at the
    // return cuboid need the hero to be in body 1.
    const Case cases[] = {
        {"in body 1, its moby worn", 1, true, true},
        {"in body 1, no moby", 1, false, true},
        {"in the normal body", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarpRoom r;
        r.ctx.hero.hero_flag_f = 1;
        r.ctx.hero.active_body = c.body;
        r.game().flow_mode = 3;
        if (c.worn) {
            r.ctx.hero.body_moby = kPairShown;
            // With the low three bits set, the 0x1 expected below shows that bits 1 and 2 are
            // cleared and bit 0 is kept.
            r.moby(kPairShown).flags = 0x7;
        }
        r.run();
        EXPECT_TRUE(r.gone(kWarp));
        const std::optional<HeroOverride> o = r.override_of(hero_override::kEndBody);
        ASSERT_EQ(o.has_value(), c.ends_body);
        if (o) {
            EXPECT_EQ(o->byte_arg, c.worn ? 1 : 0);
            EXPECT_EQ(o->word_arg, 3u) << "the pending-flow mode remembered";
            EXPECT_EQ(r.placed_x(), 108.0f);
            // The trigger's own body moby gets both low flag bits and leaves the grid, whether or
            // not the hero wore a moby.
            EXPECT_EQ(r.moby(kWarpBody).flags & 0x3, 0x3);
            EXPECT_EQ(r.moby(kWarpBody).kept_in_grid, 0);
        } else {
            EXPECT_EQ(r.placed_x(), std::nullopt);
        }
        if (c.worn) {
            EXPECT_EQ(r.moby(kPairShown).flags, 0x1);
        }
        // The shimmer is set even when the hero was in the normal body, so a snapshot must exist
        // in every case; the assert keeps the next lines from reading through null.
        ASSERT_NE(r.snap(), nullptr);
        EXPECT_EQ(r.snap()->shimmer_flag, 1);
        EXPECT_EQ(r.snap()->shimmer_side, 1);
        EXPECT_FALSE(r.override_of(hero_override::kEnterBody).has_value());
    }
}

TEST(DodivWarpTrigger, AMarkedTriggerWaitsOnTheFlowOrCountsTheVisit) {
    struct Case {
        const char* name;
        uint32_t flow;
        uint8_t body, byte_m, byte_n;
        uint16_t counter;
        bool counted, hands_over;
    };
    // With a flow pending, body 1 makes the trigger wait, and so does byte N unless byte M is 2.
    // With no flow, the visit is counted while the counter is below 300, and apart from that the
    // normal body gets the hand-over.
    const Case cases[] = {
        {"flow pending, body 1", 2, 1, 0, 0, 0, false, false},
        {"flow pending, byte N", 2, 0, 0, 1, 0, false, false},
        {"flow pending, byte N but byte M 2", 2, 0, 2, 1, 0, false, true},
        {"flow pending, normal body", 2, 0, 0, 0, 0, false, true},
        {"no flow, body 1", 0, 1, 0, 0, 0, true, false},
        {"no flow, normal body", 0, 0, 0, 0, 0, true, true},
        {"no flow, counter used up, body 1", 0, 1, 0, 0, 300, false, false},
        {"no flow, counter used up, normal body", 0, 0, 0, 0, 300, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarpRoom r;
        r.mark();
        r.game().flow_mode = c.flow;
        r.ctx.hero.active_body = c.body;
        r.ctx.hero.hero_byte_m = c.byte_m;
        r.ctx.hero.hero_byte_n = c.byte_n;
        r.game().visit_counter = c.counter;
        r.game().visit_count = 1500;
        r.game().current_level = kWarpLevel;
        r.run();
        EXPECT_EQ(r.game().visit_counter, c.counted ? c.counter + 1 : c.counter);
        EXPECT_EQ(r.game().visit_maximum, c.counted ? 2 : 0) << "(1500 + 0.5) / 600, its integer";
        // Bit 10 stands for level 10, and the top bit is set along with it.
        EXPECT_EQ(r.game().visit_level_mask, c.counted ? (1u << 10 | 0x80000000u) : 0u);
        EXPECT_EQ(r.game().message_box_text_id, c.counted ? 21489 : 0);
        EXPECT_EQ(r.override_of(hero_override::kEnterBody).has_value(), c.hands_over);
    }
}

TEST(DodivWarpTrigger, TheCounterRestsAt65535) {
    WarpRoom r;
    r.mark();
    // The limit of 300 grows with this factor to 300 x 300 = 90000, so a counter of 65535 is still
    // below it and the counting path runs. One more step in 16 bits would wrap to 0.
    r.game().frame_time_factor = wph::w(300.0f);  // 300 scaled frames above the counter
    r.game().visit_counter = 65535;
    r.run();
    EXPECT_EQ(r.game().visit_counter, 65535);
    // The message shows that the visit was counted, so the unchanged counter comes from the cap
    // and not from a skipped path.
    EXPECT_EQ(r.game().message_box_text_id, 21489);
}

TEST(DodivWarpTrigger, FlagFOnAMarkedTriggerHidesBodyMobyPFirst) {
    WarpRoom r;
    r.mark();
    r.ctx.hero.hero_flag_f = 1;
    // Removing cuboid A stops the run between two steps: the body moby is already hidden, but the
    // hero has not been given back and the trigger has not been removed.
    r.set(dodiv_warp_pvar::kEnter, -1);
    r.run();
    EXPECT_EQ(r.moby(kWarpBody).flags & 0x3, 0x3);
    EXPECT_EQ(r.moby(kWarpBody).kept_in_grid, 0);
    EXPECT_FALSE(r.gone(kWarp)) << "without cuboid A it stops before giving the body back";
}

TEST(DodivWarpTrigger, NoCuboidANoMobyPOrAShortBlockDoNothingButMark) {
    struct Case {
        const char* name;
        uint64_t at;
        int32_t value;
        bool marked;
    };
    // The mark is made before the cuboid and the body moby are looked at, so each of these
    // triggers counts as used although it did nothing else.
    const Case cases[] = {
        {"no cuboid A", dodiv_warp_pvar::kEnter, -1, true},
        {"no moby P", dodiv_warp_pvar::kBody, -1, true},
        {"moby P outside the table", dodiv_warp_pvar::kBody, 4000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarpRoom r;
        r.set(c.at, c.value);
        r.run();
        EXPECT_EQ(r.game().destroyed_ids.contains({kWarpLevel, kWarpSpawnId}), c.marked);
        EXPECT_EQ(r.snap(), nullptr) << "no override and no placement";
        EXPECT_FALSE(r.gone(kWarp));
    }
    WarpRoom s;
    // Too short for the trigger's words. The activation distance is still set, but the run ends
    // before the mark, unlike in the cases above.
    s.moby(kWarp).pvars.resize(28);
    s.run();
    EXPECT_EQ(s.moby(kWarp).activation_distance, 255);
    EXPECT_TRUE(s.game().destroyed_ids.empty());
    EXPECT_EQ(s.snap(), nullptr);
}

}  // namespace
}  // namespace qz::game
