// Destroyed level mobys: the sets and the commit rule of their respawn
// groups, the reward range and drop flags handed to the bolt drop, the
// restart point's commit, record and kept look; beside them the class-sound
// request with another class's table and the voice question.
#include "qz-game/src/moby_update/services/destruction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using formats::test::f;

// Goes into both the game state and the group records, and forms the first half of the
// destroyed_ids keys. kLevel + 1 serves as the other level whose entries must not be mistaken for
// this one's.
constexpr uint32_t kLevel = 6;

// Fixture for one case: mobys 1 to 3 at the same spot with spawn ids 41 to 43. Each case builds
// its own, because a destroyed moby leaves marks in the game state that would change the next
// result.
struct Destroyed {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    LevelGroupRecords groups;
    Destroyed() {
        level.game.current_level = kLevel;
        groups.level = kLevel;
        for (uint64_t s = 1; s <= 3; ++s) {
            MobyRecord& m = level.table.records[s];
            m.state = 1;
            m.position = {f(10), f(10), f(0), f(0)};
            m.spawn_id = static_cast<int16_t>(40 + s);
            // -1 means no reward pool, but the moby still takes part in the destroyed and respawn
            // sets. A slot of -2 takes it out of them, as MobysOutsideTheBookkeeping shows.
            m.reward_slot = -1;
            // Group 255 belongs to no group that must be completed first, so its respawn entry is
            // committed at once.
            m.respawn_group = 255;
        }
        // Well above the 100 free slots below which the drop flags gain 8, so a case that doesn't
        // touch the count sees the plain flags.
        level.table.free_count = 500;
        // About 14.1 units from the mobys at (10, 10), outside the distance of 4 that matters for
        // a hero in state 16.
        level.hero.position = {f(20), f(20), f(0), f(0)};
    }
    MobyRecord& moby(uint64_t s) { return level.table.records[s]; }
    // The context points at this fixture's groups, so it must not outlive the fixture. Changes
    // made to the groups afterwards are still seen through it. The 30 is the frame number that
    // turns up in recorded events.
    ServicesContext context() {
        ServicesContext ctx = level.context(30);
        ctx.level_groups = &groups;
        return ctx;
    }
    std::vector<std::string> calls() { return level.rig->log.calls(); }
};

// The drop's arguments are the moby, the lowest and highest amount, the flags and the last
// argument passed through unchanged. The amount spreads by a quarter of the reward in whole
// numbers, at least 1: 12 / 4 = 3 gives 9..15, and 7 / 4 = 1 gives 6..8. A reward of 1 has no
// spread.
TEST(MobyOnDestroyed, TheRewardRange) {
    struct Case {
        const char* what;
        int16_t base;
        // With -1 the base reward alone counts, and 0 or less drops nothing. From 0 on the slot
        // names a pool, and the reward is then raised to at least 1.
        int8_t slot;
        int16_t pool, paid;  // paid < 0: nothing paid out yet
        const char* drop;    // nullptr: no drop
    };
    // In the pool cases what is left replaces the base of 3. With 10 in the pool and 2 paid, 8 are
    // left, which is above (10 + 1) / 2 = 5, so the range is 8 - 2 to 8 + 2. With 5 paid the 5
    // left are not above 5, and the base gives 2..4.
    const Case cases[] = {
        {"7 gives 6..8", 7, -1, 0, -1, "drop_bolts(1, 6, 8, 1, 9)"},
        {"12 gives 9..15", 12, -1, 0, -1, "drop_bolts(1, 9, 15, 1, 9)"},
        {"1 gives 1..1", 1, -1, 0, -1, "drop_bolts(1, 1, 1, 1, 9)"},
        {"2 has a spread of 1", 2, -1, 0, -1, "drop_bolts(1, 1, 3, 1, 9)"},
        {"8 has a quarter", 8, -1, 0, -1, "drop_bolts(1, 6, 10, 1, 9)"},
        {"nothing without a slot", 0, -1, 0, -1, nullptr},
        {"a negative reward without a slot", -4, -1, 0, -1, nullptr},
        {"a pool of 10 with 2 paid gives the 8 left", 3, 0, 10, 2, "drop_bolts(1, 6, 10, 1, 9)"},
        {"a pool of 10 with 6 paid gives the base", 3, 0, 10, 6, "drop_bolts(1, 2, 4, 1, 9)"},
        // What is left counts only above half the pool, (pool + 1) / 2.
        {"a pool of 10 with 4 paid gives the 6 left", 3, 0, 10, 4, "drop_bolts(1, 5, 7, 1, 9)"},
        {"a pool of 10 with 5 paid: half left gives the base", 3, 0, 10, 5, "drop_bolts(1, 2, 4, 1, 9)"},
        {"a pool of 9 with 3 paid gives the 6 left", 3, 0, 9, 3, "drop_bolts(1, 5, 7, 1, 9)"},
        {"a pool of 9 with 4 paid: 5 left gives the base", 3, 0, 9, 4, "drop_bolts(1, 2, 4, 1, 9)"},
        {"a pool of 10 with nothing paid", 3, 0, 10, -1, "drop_bolts(1, 8, 12, 1, 9)"},
        {"a paid-out pool keeps the base", 3, 0, 10, 10, "drop_bolts(1, 2, 4, 1, 9)"},
        {"a slot gives at least 1", 0, 2, 0, -1, "drop_bolts(1, 1, 1, 1, 9)"},
        {"a slot lifts a negative base to 1", -9, 2, 0, -1, "drop_bolts(1, 1, 1, 1, 9)"},
    };
    for (const Case& c : cases) {
        Destroyed d;
        d.moby(1).base_reward = c.base;
        d.moby(1).reward_slot = c.slot;
        d.moby(1).reward_pool_size = c.pool;
        // Without a payout the entry stays absent instead of being zero, so the lookup of a
        // missing key is covered too. The cast turns slot -1 into 255, which keeps the key
        // unsigned.
        if (c.paid >= 0) d.level.game.destroyed_by_level[{kLevel, uint64_t(uint8_t(c.slot))}] = c.paid;
        // If the level were left out of the lookup, a pool of 10 would seem to have 1 left, and
        // the case with nothing paid would fall back to 2..4 instead of 8..12.
        d.level.game.destroyed_by_level[{kLevel + 1, uint64_t(uint8_t(c.slot))}] = 9;  // another level's payout
        ServicesContext ctx = d.context();
        // Kept to show that only the range is handed on: choosing an amount inside it must not
        // move the random sequence here.
        const uint32_t seed = ctx.seed;
        moby_on_destroyed(ctx, 1, 0, 9);
        if (c.drop != nullptr) {
            EXPECT_THAT(d.calls(), ElementsAre(c.drop)) << c.what;
        } else {
            EXPECT_THAT(d.calls(), IsEmpty()) << c.what;
        }
        EXPECT_EQ(ctx.seed, seed) << "no draw of its own";
        // Moby 1 has spawn id 41. The mark is expected in the cases without a drop as well, since
        // being destroyed doesn't depend on the reward.
        EXPECT_TRUE(d.level.game.destroyed_ids.contains({kLevel, 41})) << c.what;
    }
}

// Every drop starts with flag 1. 0x100 adds 4 and 0x400 adds 0x10. 0x200, the hero's flag or a
// hero in state 16 closer than 4 adds 2. 0x800 or fewer than 100 free slots adds 8, and fewer than
// 50 adds 2 as well, so 49 gives 1 + 8 + 2 = 11.
TEST(MobyOnDestroyed, TheDropFlags) {
    struct Case {
        const char* what;
        int32_t flags;
        uint8_t hero_flag;
        uint32_t hero_state;
        float hero_distance;
        uint32_t free;
        int32_t out;
    };
    // The flags are combined as bits, so two reasons for the same bit count once. The last case
    // has several reasons for 2 and for 8 and still ends at 1 + 2 + 4 + 8 + 16 = 0x1f.
    const Case cases[] = {
        {"plain", 0, 0, 0, 10, 500, 1},
        {"0x100", 0x100, 0, 0, 10, 500, 5},
        {"0x200", 0x200, 0, 0, 10, 500, 3},
        {"the hero's flag", 0, 1, 0, 10, 500, 3},
        {"the hero in state 16 nearby", 0, 0, 16, 3.9f, 500, 3},
        {"the hero in state 16 at 4.0", 0, 0, 16, 4.0f, 500, 1},
        {"another state nearby", 0, 0, 15, 1, 500, 1},
        {"0x400", 0x400, 0, 0, 10, 500, 0x11},
        {"0x800", 0x800, 0, 0, 10, 500, 9},
        {"99 free slots", 0, 0, 0, 10, 99, 9},
        {"100 free slots", 0, 0, 0, 10, 100, 1},
        {"49 free slots", 0, 0, 0, 10, 49, 11},
        {"0x800 and 49 free slots add 8 once", 0x800, 0, 0, 10, 49, 11},
        {"everything", 0x100 | 0x200 | 0x400 | 0x800, 1, 16, 0, 10, 0x1f},
    };
    for (const Case& c : cases) {
        Destroyed d;
        // A reward of 1 gives the fixed range 1..1, which leaves the flags as the only part of the
        // call that varies.
        d.moby(1).base_reward = 1;
        d.level.hero.reward_flag = c.hero_flag;
        d.level.hero.state = c.hero_state;
        // The hero is moved along one axis only, so the offset is the distance itself. The limit
        // is exclusive: 3.9 counts as nearby and 4.0 does not.
        d.level.hero.position = {f(10), f(10 + c.hero_distance), f(0), f(0)};
        d.level.table.free_count = c.free;
        ServicesContext ctx = d.context();
        moby_on_destroyed(ctx, 1, c.flags, -1);
        EXPECT_THAT(d.calls(), ElementsAre(fmt::format("drop_bolts(1, 1, 1, {}, -1)", c.out))) << c.what;
    }
}

// Three records are made for every case here: the destroyed pair, the active id and the respawn
// entry. Only the copy into pending_respawn_ids waits for the group to be complete.
TEST(MobyOnDestroyed, TheSetsAndTheCommitRule) {
    struct Case {
        const char* what;
        uint8_t group;
        // A byte of 255 marks a group that is missing and overrules everything else, even a queued
        // completion. Otherwise a state of 255 means complete.
        uint8_t group_byte, group_state;  // the level group table's entry
        // A request of kind 2 with the group's number as its second value completes the group
        // ahead of the table. It need not come first in the queue: one case puts a request of kind
        // 1 for the same group before it.
        std::vector<FlowRequest> flow;
        bool committed;
    };
    const Case cases[] = {
        {"group 255 at once", 255, 255, 0, {}, true},
        {"group 254 exists not", 254, 0, 0, {}, false},
        {"a missing group", 3, 255, 255, {}, false},
        {"a missing group, even when its completion is queued", 3, 255, 0, {{2, 3, 0}}, false},
        {"a complete group", 3, 1, 255, {}, true},
        {"an open group", 3, 1, 0, {}, false},
        {"an open group whose completion is queued", 3, 1, 0, {{1, 3, 0}, {2, 3, 0}}, true},
        {"a queued completion of another group", 3, 1, 0, {{2, 4, 0}}, false},
        {"a queued request of another kind", 3, 1, 0, {{1, 3, 0}}, false},
        {"no matching request: the table decides", 3, 1, 255, {{2, 4, 0}}, true},
    };
    for (const Case& c : cases) {
        Destroyed d;
        d.moby(2).respawn_group = c.group;
        // Groups 254 and 255 get no table entry, because for them the number alone decides.
        if (c.group <= 15) {
            d.groups.bytes[c.group] = c.group_byte;
            d.groups.states[c.group] = c.group_state;
        }
        d.level.game.flow_requests = c.flow;
        ServicesContext ctx = d.context();
        moby_on_destroyed(ctx, 2, 0, -1);
        const GameState& g = d.level.game;
        // The stored code is the group plus 2 in 8 bits: group 3 becomes 5, while 254 wraps to 0
        // and 255 to 1. checkpoint_commit has to undo the same shift.
        const uint8_t code = uint8_t(c.group + 2);
        EXPECT_EQ(g.destroyed_ids, (std::set<std::pair<int32_t, int16_t>>{{kLevel, 42}})) << c.what;
        EXPECT_EQ(g.active_ids, (std::set<int16_t>{42})) << c.what;
        EXPECT_EQ(g.respawn_ids, (std::map<int16_t, uint8_t>{{42, code}})) << c.what;
        if (c.committed) {
            EXPECT_EQ(g.pending_respawn_ids, (std::map<int16_t, uint8_t>{{42, code}})) << c.what;
        } else {
            EXPECT_TRUE(g.pending_respawn_ids.empty()) << c.what;
        }
    }
}

TEST(MobyOnDestroyed, MobysOutsideTheBookkeeping) {
    // Each pair fails a different way: a slot of -2 with a valid id, then negative ids with slots
    // that would otherwise be accepted.
    for (const auto& [slot, id] : {std::pair<int8_t, int16_t>{-2, 5}, {0, -1}, {-1, -7}}) {
        Destroyed d;
        d.moby(1).reward_slot = slot;
        d.moby(1).spawn_id = id;
        // Would give a drop of 4..6 for an ordinary moby, so the empty call log shows that the
        // early exit comes before the reward.
        d.moby(1).base_reward = 5;
        ServicesContext ctx = d.context();
        moby_on_destroyed(ctx, 1, 0, -1);
        EXPECT_THAT(d.calls(), IsEmpty()) << int(slot) << " " << id;
        EXPECT_TRUE(d.level.game.destroyed_ids.empty());
        EXPECT_TRUE(d.level.game.respawn_ids.empty());
    }
}

// The marks alone: both destroyed sets, for any moby (no reward slot or
// spawn id test), no respawn entry; a second mark changes nothing.
TEST(MobyMarkDestroyed, BothSetsAndNoRespawnEntry) {
    // The last two pairs are mobys that moby_on_destroyed turns away, so a caller that needs that
    // test has to make it before marking.
    for (const auto& [slot, id] : {std::pair<int8_t, int16_t>{-1, 41}, {-2, 5}, {0, -1}}) {
        Destroyed d;
        d.moby(1).reward_slot = slot;
        d.moby(1).spawn_id = id;
        ServicesContext ctx = d.context();
        moby_mark_destroyed(ctx, 1);
        moby_mark_destroyed(ctx, 1);
        EXPECT_THAT(d.level.game.destroyed_ids, ElementsAre(std::pair<int32_t, int16_t>{int32_t(kLevel), id})) << id;
        EXPECT_THAT(d.level.game.active_ids, ElementsAre(id)) << id;
        EXPECT_TRUE(d.level.game.respawn_ids.empty()) << id;
        EXPECT_THAT(d.calls(), IsEmpty()) << id;
    }
}

// The found marker: bit 0 and the entry's place above it; 0 for a missing
// key, another level's key or an empty set.
TEST(KeySetFind, TheFoundMarkerAndItsPlace) {
    Destroyed d;
    EXPECT_EQ(key_set_find(d.level.game, int32_t(kLevel), 41), 0u) << "empty set";
    // The set is ordered by level and then id, which puts the entries at places 0, 1 and 2. The
    // marker is twice the place plus 1, hence 1, 3 and 5, and an entry at place 0 still differs
    // from the 0 of a missing key.
    d.level.game.destroyed_ids = {{int32_t(kLevel), 41}, {int32_t(kLevel), 43}, {int32_t(kLevel) + 1, 41}};
    struct Case {
        int32_t level;
        int16_t id;
        uint64_t found;
    };
    const Case cases[] = {{int32_t(kLevel), 41, 1}, {int32_t(kLevel), 43, 3}, {int32_t(kLevel) + 1, 41, 5},
                          {int32_t(kLevel), 42, 0}, {int32_t(kLevel) - 1, 41, 0}};
    for (const Case& c : cases) EXPECT_EQ(key_set_find(d.level.game, c.level, c.id), c.found) << c.level << " " << c.id;
}

TEST(CheckpointCommit, CommitsTheEntriesTheirGroupsAllow) {
    Destroyed d;
    GameState& g = d.level.game;
    // The codes are groups plus 2: 1 is group 255, 0 is group 254, and 5, 6 and 7 are groups 3, 4
    // and 5. Ids 2046 and 2047 share a code that may commit, yet only 2046 passes, so the id has
    // an upper limit. A negative id such as -3 is accepted here.
    g.respawn_ids = {{5, 1}, {6, 0}, {7, 5}, {8, 6}, {9, 7}, {2046, 1}, {2047, 1}, {-3, 1}};
    d.groups.states[3] = 255;  // group 3 is complete, 4 and 5 are open
    // Completes group 5 through the queue while its table state is still open, which lets id 9
    // through; group 4 has neither, so id 8 stays behind.
    g.flow_requests = {{2, 5, 0}};
    ServicesContext ctx = d.context();
    checkpoint_commit(ctx, {});
    EXPECT_EQ(g.pending_respawn_ids, (std::map<int16_t, uint8_t>{{-3, 1}, {5, 1}, {7, 5}, {9, 7}, {2046, 1}}));
    EXPECT_EQ(g.active_ids, (std::set<int16_t>{-3, 5, 7, 9, 2046}));
    // A committed entry is also marked active and destroyed again, so these sets must hold exactly
    // the ids that were committed.
    EXPECT_EQ(g.destroyed_ids,
              (std::set<std::pair<int32_t, int16_t>>{{kLevel, -3}, {kLevel, 5}, {kLevel, 7}, {kLevel, 9}, {kLevel, 2046}}));
    EXPECT_EQ(g.respawn_ids.size(), 8u) << "the respawn map stays";
}

// Outside mode 2 the record takes the hero's restart byte and word and ignores the overrides. In
// mode 2 it takes the second word and the active body, after replaying the overrides in order: the
// last enter or end decides.
TEST(CheckpointCommit, TheRestartRecord) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<HeroOverride> overrides;
        uint8_t body;
        int32_t word;
    };
    HeroOverride enter;
    enter.kind = hero_override::kEnterBody;
    enter.byte_arg = 3;
    HeroOverride end;
    end.kind = hero_override::kEndBody;
    // Must not appear in the record: ending a body leaves 0, whatever its argument is.
    end.byte_arg = 9;
    HeroOverride pose;
    pose.kind = hero_override::kPose;
    // Likewise without effect on the body; a pose after an enter leaves the entered 3 in place.
    pose.byte_arg = 7;
    const Case cases[] = {
        {"the restart byte and word", 0, {enter}, 11, 100},
        {"mode 2 without overrides: the active body", 2, {}, 2, 200},
        {"mode 2: an entered body", 2, {enter, pose}, 3, 200},
        {"mode 2: a body ended after it was entered", 2, {enter, end}, 0, 200},
        {"mode 2: a body entered after one ended", 2, {end, enter}, 3, 200},
    };
    for (const Case& c : cases) {
        Destroyed d;
        HeroRecord& hero = d.level.hero;
        hero.restart_mode = c.mode;
        hero.restart_body = 11;
        hero.restart_word = 100;
        hero.second_restart_word = 200;
        hero.active_body = 2;
        d.level.game.visit_record.entries = {VisitEntryBytes{1, 2, 3}};
        // The saved copy starts longer than the current record, so copying entry by entry without
        // shortening it would leave the 8 behind and fail the comparison.
        d.level.game.visit_record_saved.entries = {VisitEntryBytes{9}, VisitEntryBytes{8}};
        ServicesContext ctx = d.context();
        // The overrides are added to the refreshed snapshot before the commit. The hero record's
        // own active_body stays 2 throughout, so a changed body can only come from them.
        HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
        for (const HeroOverride& o : c.overrides) hero_snapshot_add_override(snapshot, o);
        const RestartPoint point{{f(1), f(2), f(3)}, {f(0), f(0), f(1.5f)}};
        checkpoint_commit(ctx, point);
        const RestartRecord& r = d.level.game.restart_record;
        EXPECT_EQ(r.body, c.body) << c.what;
        EXPECT_EQ(r.word, c.word) << c.what;
        EXPECT_EQ(r.set, 1);
        EXPECT_EQ(r.position, point.position);
        EXPECT_EQ(r.rotation, point.rotation);
        EXPECT_EQ(d.level.game.visit_record_saved, d.level.game.visit_record) << "the saved copy is replaced";
    }
}

// With a hero moby the word holds its four colour bytes above its render word. Without one it is
// restart_word widened with its sign, so -5 becomes 0xFFFFFFFFFFFFFFFB. The return value is the
// sound provider's answer, or the hero moby flag when there is no provider.
TEST(CheckpointCommit, TheHeroMobysLookAndTheAnswer) {
    for (const bool found : {true, false}) {
        for (const bool provider : {true, false}) {
            Destroyed d;
            d.level.hero.restart_word = -5;
            d.moby(0).render_word = 0x1234;
            d.moby(0).colour = {1, 2, 3, 4};
            d.level.rig->sound.restart_answer = 77;
            // Has to be switched before the context is built, as the context is what carries the
            // providers to the call.
            if (!provider) d.level.with_providers = false;
            ServicesContext ctx = d.context();
            ctx.hero_found = found;
            // An impossible slot, so a read of the moby table without first testing hero_found
            // would go out of range.
            if (!found) ctx.hero_slot = 9999;
            const uint64_t answer = checkpoint_commit(ctx, {});
            const RestartRecord& r = d.level.game.restart_record;
            EXPECT_EQ(r.hero_moby_flag, found ? 1 : 0);
            EXPECT_EQ(r.hero_moby_word, found ? 0x04030201'00001234u : 0xFFFFFFFF'FFFFFFFBu);
            EXPECT_EQ(answer, provider ? 77u : (found ? 1u : 0u)) << found << provider;
        }
    }
    Destroyed d;
    ServicesContext ctx = d.context();
    ctx.hero_found = true;
    // The size is the first slot past the end. hero_found alone is not enough; the slot's range is
    // tested as well.
    ctx.hero_slot = d.level.table.size();
    checkpoint_commit(ctx, {});
    EXPECT_EQ(d.level.game.restart_record.hero_moby_flag, 0) << "a found slot past the table";
}

// The event keeps the moby's own class beside the class whose sounds are used. The plain push
// gives the moby's class for both, while the extended one takes 627 for the second.
TEST(PushMobyEventEx, TheGivenSoundClass) {
    Destroyed d;
    d.moby(1).class_id = 500;
    ServicesContext ctx = d.context();
    EXPECT_EQ(push_moby_event_ex(ctx, 3, 32, 1, 627), 0) << "the first free voice";
    EXPECT_EQ(push_moby_event(ctx, 4, 0, 1), 1);
    ASSERT_EQ(d.level.game.moby_events.size(), 2u);
    const MobyEvent& e = d.level.game.moby_events[0];
    EXPECT_EQ(e.class_id, 500);
    EXPECT_EQ(e.class_id_again, 627);
    EXPECT_EQ(e.sound, 3);
    EXPECT_EQ(e.kind, 32u);
    EXPECT_EQ(e.frame, 30u);
    EXPECT_EQ(e.position, (std::array<Ps2Float, 3>{f(10), f(10), f(0)}));
    EXPECT_EQ(d.level.game.moby_events[1].class_id_again, 500) << "the moby's own class";
    d.level.with_providers = false;
    // A new context, since ctx was built while the providers were still there.
    ServicesContext silent = d.context();
    EXPECT_EQ(push_moby_event_ex(silent, 3, 0, 1, 627), -1);
    EXPECT_EQ(d.level.game.moby_events.size(), 3u) << "recorded without a provider";
}

TEST(SoundVoiceQuery, TheOwnerOfAPlayingVoice) {
    Destroyed d;
    d.level.rig->sound.voices[29] = {true, 17, 4};
    // Not playing, but with an owner left in it: the query must return the empty answer and not
    // the 18.
    d.level.rig->sound.voices[3] = {false, 18, 4};
    ServicesContext ctx = d.context();
    struct Case {
        int32_t voice;
        VoiceOwner answer;
        bool asked;
    };
    // A negative voice is answered without asking the provider. Voice 30 is passed on and comes
    // back empty, so the upper end is left to the provider.
    for (const Case& c : {Case{29, {true, 17}, true}, Case{3, {}, true}, Case{0, {}, true}, Case{-1, {}, false},
                          Case{30, {}, true}}) {
        // Cleared for each voice so that the size of the log tells whether this one query reached
        // the provider.
        d.level.rig->log.clear();
        EXPECT_EQ(sound_voice_query(ctx, c.voice), c.answer) << c.voice;
        EXPECT_EQ(d.level.rig->log.calls().size(), c.asked ? 1u : 0u) << c.voice;
    }
    ctx.sound = nullptr;
    EXPECT_EQ(sound_voice_query(ctx, 29), VoiceOwner{});
}

}  // namespace
}  // namespace qz::game
