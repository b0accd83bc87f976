// The ririz help unit: the look, release, item and group hints and when
// they stay quiet, the item hints using each other up, slot 40 switched off
// by one removed watched moby, progress byte 37 set once (a short table
// grown), and a scripted run in a headless run, pinned.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/help.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace rzh = ririz_help_pvar;

// Rows: 0 the unit, 1..6 the watched mobys W0..W5 (state 1), 7 D, 8 E, 9
// and 10 the members of group 2.
constexpr uint64_t kRzhUnit = 0, kRzhD = 7, kRzhE = 8;
// The level number shows up again as a bit in a slot's level mask: for level 6 that is 1 << 6.
constexpr uint32_t kRzhLevel = 6;
using RzhShown = std::pair<int32_t, uint32_t>;

// Cuboid k round (20 + 10k, 200, 8); C1 = 1, C2 = 2; the hero far away;
// nothing owned; help level 6.
struct RirizHelpRig : test::UnitArena {
    // The context keeps just a pointer to the inventory, so the rig owns it, and tests change what
    // the hero has through this member.
    InventoryCopy inventory;
    // A message left pending is logged again on the next tick, so this list can hold repeats.
    std::vector<RzhShown> shown;
    RirizHelpRig() : UnitArena(11) {
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        for (size_t k = 0; k < 4; ++k) shapes->cuboids.push_back(test::cuboid_at(20.0f + 10.0f * float(k), 200, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        MobyRecord& m = moby(kRzhUnit);
        m.class_id = kRirizHelpClass;
        m.state = 1;
        m.pvars.assign(48, 0);
        // Watched entry k points at row k + 1. That is why the cases change row 4 for W3 and row 1
        // for W0.
        for (uint64_t k = 0; k < 6; ++k) {
            word(rzh::kWatched + 4 * k, int32_t(k + 1));
            moby(k + 1).state = 1;
        }
        word(rzh::kGroup, 2);
        word(rzh::kBoxGroup, 1);
        word(rzh::kBoxLook, 2);
        word(rzh::kItemWatch, int32_t(kRzhD));
        word(rzh::kSignalWatch, int32_t(kRzhE));
        for (uint64_t r : {kRzhD, kRzhE, uint64_t{9}, uint64_t{10}}) moby(r).state = 1;
        group(2, {9, 10});
        ctx.inventory = &inventory;
        HelpState& h = game().help_state;
        // A table of zeros matches no message id, so posts show up just in the pending fields. The
        // queue test puts in an id of its own.
        h.help_table = std::make_shared<const std::vector<uint16_t>>(442, 0);
        h.progress.level = kRzhLevel;
        h.progress.play_time = 6000;
        game().level_bytes.assign(128, 0);
        hero_at(500, 200);
    }
    void word(uint64_t offset, int32_t v) {
        // The block is lengthened to hold the word before it is written, so an offset past the
        // first 48 bytes works as well.
        pvar_extend(ctx.table, kRzhUnit, offset + 4);
        pvar_write_u32(ctx.table, kRzhUnit, offset, uint32_t(v));
    }
    void in_box(int32_t k) { hero_at(20.0f + 10.0f * float(k), 200); }
    // A count of 0 means not shown yet, a positive one shown, and -1 switched off.
    void slot(uint64_t s, int16_t count, uint32_t mask = 0) { help_record_store(game(), s, {mask, count, 0}); }
    int16_t count(uint64_t s) { return help_record_slot(game(), s).shown; }
    void group_dead() { moby(9).state = moby_state::kRemoved, moby(10).state = moby_state::kRemoved; }
    // A watched moby that leaves state 1 also sets off the release hint. Counting its slot
    // beforehand keeps 6002 from taking the place of the group hint under test.
    void quiet_release() { slot(41, 1); }
    // One tick; a message posted is shown at once (its slot counted).
    std::optional<RzhShown> tick(bool show = true) {
        ririz_help_update(ctx, kRzhUnit);
        HelpState& h = game().help_state;
        // A reset word of -1 means nothing is pending; otherwise it holds the message id, and the
        // pending index holds its slot.
        if (h.reset_word == -1) return std::nullopt;
        const RzhShown s{h.reset_word, h.pending_index};
        shown.push_back(s);
        // Counting the slot and freeing the pending place stand in for the help system showing the
        // message. With show false both are left alone, so the next tick finds the message still
        // waiting.
        if (show) {
            help_record_mark_shown(game(), s.second);
            h.reset_word = -1;
        }
        return s;
    }
};

TEST(RirizHelp, EachRulePostsItsMessageOnlyWhenItHolds) {
    struct Case {
        const char* what;
        std::function<void(RirizHelpRig&)> set;
        std::optional<RzhShown> want;
    };
    // The ids and slots go in pairs: 6003 with 42, 6002 with 41, 6007 with 46, 6008 with 47 and
    // 6001 with 40. A watched word of -1 is skipped, while -2 or 500 counts as a moby that is gone
    // and so sets off the release hint. D has to be removed, in state 253 or 254, as state 2 is
    // not enough.
    const Case cases[] = {
        {"nothing", [](RirizHelpRig&) {}, std::nullopt},
        {"in C2", [](RirizHelpRig& r) { r.in_box(2); }, RzhShown{6003, 42}},
        {"in C2, slot 42 counted", [](RirizHelpRig& r) { r.in_box(2), r.slot(42, 1); }, std::nullopt},
        {"in C2, help system busy", [](RirizHelpRig& r) { r.in_box(2), r.game().help_state.busy = 1; }, std::nullopt},
        {"W3 in state 2", [](RirizHelpRig& r) { r.moby(4).state = 2; }, RzhShown{6002, 41}},
        {"W3 in state 2, slot 41 off", [](RirizHelpRig& r) { r.moby(4).state = 2, r.slot(41, -1); }, std::nullopt},
        {"W0 = -1 (its row in state 2) skipped",
         [](RirizHelpRig& r) { r.word(rzh::kWatched, -1), r.moby(1).state = 2; }, std::nullopt},
        {"W0 past the array counts as no moby", [](RirizHelpRig& r) { r.word(rzh::kWatched, 500); }, RzhShown{6002, 41}},
        {"W0 of -2 counts as no moby", [](RirizHelpRig& r) { r.word(rzh::kWatched, -2); }, RzhShown{6002, 41}},
        {"D removed, item 14 owned",
         [](RirizHelpRig& r) { r.moby(kRzhD).state = 254, r.inventory.bytes[14] = 1; }, RzhShown{6007, 46}},
        {"D removed, item 14 not owned", [](RirizHelpRig& r) { r.moby(kRzhD).state = 253; }, RzhShown{6008, 47}},
        {"D in state 2", [](RirizHelpRig& r) { r.moby(kRzhD).state = 2; }, std::nullopt},
        {"D negative", [](RirizHelpRig& r) { r.word(rzh::kItemWatch, -1), r.moby(kRzhD).state = 254; }, std::nullopt},
        {"in C1, group gone, W2 in state 2 (first meeting: recorded only)",
         [](RirizHelpRig& r) { r.quiet_release(), r.in_box(1), r.group_dead(), r.moby(3).state = 2; }, std::nullopt},
        {"in C1, group gone, W2 in state 2, slot 40 met long ago",
         [](RirizHelpRig& r) {
             // The top bit of the mask says the slot has been met before. Without it, as in the
             // row above, the first tick just records the meeting and posts nothing.
             r.quiet_release(), r.in_box(1), r.group_dead(), r.moby(3).state = 2;
             r.slot(40, 1, 0x80000000u);
         },
         RzhShown{6001, 40}},
    };
    for (const Case& c : cases) {
        // A fresh rig and a single tick per row, so a result can't come from a slot counted by an
        // earlier row.
        RirizHelpRig r;
        c.set(r);
        EXPECT_EQ(r.tick(), c.want) << c.what;
    }
}

TEST(RirizHelp, PostedMessagesQueued) {
    for (const int32_t id : {6003, 6002}) {
        RirizHelpRig r;
        std::vector<uint16_t> table(442, 0);
        // The table is read in pairs of words, so word 2 * 7 belongs to entry 7. That entry
        // number, not the message id, is what must land in the queue.
        table[2 * 7] = uint16_t(id);
        r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        if (id == 6003) r.in_box(2);
        else r.moby(2).state = 2;
        r.tick();
        EXPECT_EQ(r.game().help_state.queue.count, 1) << id;
        EXPECT_EQ(r.game().help_state.queue.entries[0], 7) << id;
    }
}

TEST(RirizHelp, PendingHintWaitsAndShownSlotStops) {
    RirizHelpRig r;
    r.moby(2).state = 2;
    // Passing false keeps the message pending, so the second tick meets the same cause with the
    // place still taken.
    EXPECT_EQ(r.tick(false), (RzhShown{6002, 41}));
    const size_t queued = size_t(r.game().help_state.queue.count);
    EXPECT_EQ(r.tick(false), (RzhShown{6002, 41})) << "still the same pending message";
    EXPECT_EQ(size_t(r.game().help_state.queue.count), queued) << "not queued again while pending";
    r.shown.clear();
    // Row 2 is still in state 2 here, so the silence that follows comes from the counted slot and
    // not from a cause that went away.
    help_record_mark_shown(r.game(), 41);
    r.game().help_state.reset_word = -1;
    EXPECT_EQ(r.tick(), std::nullopt);
}

TEST(RirizHelp, ItemHintsUseEachOtherUp) {
    RirizHelpRig r;
    r.moby(kRzhD).state = 254;
    r.inventory.bytes[14] = 1;
    EXPECT_EQ(r.tick(), (RzhShown{6007, 46}));
    // Posting 6007 also counts slot 47, although 6008 was never shown. Its mask gets the bit for
    // level 6 and the top bit, 0x80000040 together.
    EXPECT_EQ(r.count(47), 1);
    EXPECT_EQ(help_record_slot(r.game(), 47).level_mask, (1u << kRzhLevel) | 0x80000000u);
    r.inventory.bytes[14] = 0;
    EXPECT_EQ(r.tick(), std::nullopt) << "6008 can never be posted";
    // With the help system busy the other slot is still counted.
    RirizHelpRig b;
    b.moby(kRzhD).state = 253;
    // The busy flag stops the post but not the counting. Item 14 is missing, so 6008 would be due:
    // its rival slot 46 is used up while slot 47 stays at 0.
    b.game().help_state.busy = 1;
    EXPECT_EQ(b.tick(), std::nullopt);
    EXPECT_EQ(b.count(46), 1);
    EXPECT_EQ(b.count(47), 0);
}

TEST(RirizHelp, OneRemovedWatchedMobySwitchesSlot40Off) {
    RirizHelpRig r;
    r.quiet_release();
    r.in_box(1);
    r.group_dead();
    // Everything the group hint needs is otherwise in place, W4 included, so the one removed
    // watched moby must win and turn the slot from 1 to -1.
    r.moby(1).state = moby_state::kRemoved;  // W0 removed, W4 still in state 3
    r.moby(5).state = 3;
    r.slot(40, 1, 0x80000000u);
    EXPECT_EQ(r.tick(), std::nullopt);
    EXPECT_EQ(r.count(40), -1);
    // A live member: nothing.
    RirizHelpRig a;
    a.quiet_release();
    a.in_box(1);
    // The members in rows 9 and 10 are alive in this rig, so even a removed watched moby must
    // leave slot 40 at 0.
    a.moby(5).state = moby_state::kRemoved;
    a.tick();
    EXPECT_EQ(a.count(40), 0);
}

TEST(RirizHelp, ProgressByteSetOnceAndAShortTableGrown) {
    struct Case {
        const char* what;
        size_t table;
        uint8_t before;
        uint8_t signal;
        uint8_t after;
        // This is the number of change log entries the tick may add: one when the byte goes from 0
        // to 1, none when it is already set or not signalled.
        size_t logged;
    };
    const Case cases[] = {
        {"signalled", 128, 0, 1, 1, 1},
        {"not signalled", 128, 0, 0, 0, 0},
        {"already set", 128, 1, 1, 1, 0},
        {"short table grown", 20, 0, 1, 1, 1},
        {"empty table grown", 0, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        RirizHelpRig r;
        r.game().level_bytes.assign(c.table, 0);
        // In the short and empty tables byte 37 does not exist yet, so there is nothing to preset.
        if (c.table > 37) r.game().level_bytes[37] = c.before;
        r.moby(kRzhE).scene_state = c.signal;
        const size_t log = r.game().change_log.size();
        r.tick();
        const std::vector<uint8_t>& b = r.game().level_bytes;
        // A byte beyond the end of the table counts as 0.
        EXPECT_EQ(b.size() > 37 ? b[37] : 0, c.after) << c.what;
        ASSERT_EQ(r.game().change_log.size() - log, c.logged) << c.what;
        if (c.logged != 0) {
            // Whether it started at 0, 20 or 128 bytes, the table must have 128 once the byte has
            // been written.
            EXPECT_EQ(b.size(), 128u) << c.what;
        }
    }
}

// 600 ticks: the hero walks in and out of C2 and C1, watched mobys leave
// state 1 and D and the group go, E is signalled at tick 300.
struct RirizHelpWalk {
    std::unique_ptr<RirizHelpRig> r = std::make_unique<RirizHelpRig>();
    void tick(uint64_t t) {
        // A round takes 200 ticks, 50 for each phase: far away, in C2, far away, in C1. The first
        // stay in C1 after the group goes at tick 200 therefore begins at tick 350.
        const uint64_t phase = (t / 50) % 4;
        if (phase == 1) r->in_box(2);
        else if (phase == 3) r->in_box(1);
        else r->hero_at(500, 200);
        if (t == 120) r->moby(3).state = 2;
        if (t == 200) r->group_dead();
        if (t == 260) r->moby(kRzhD).state = 254;
        if (t == 300) r->moby(kRzhE).scene_state = 1;
        if (t == 400) r->moby(6).state = moby_state::kRemoved;
        // Play time has to move on, as the group hint just records its first meeting with slot 40
        // and is posted some time later.
        r->game().help_state.progress.play_time += 37;
        // On four ticks out of five a new message is left pending, so the run also covers the
        // units meeting a place that is taken.
        r->tick(t % 5 == 0);
        if (t % 5 == 0) r->game().help_state.reset_word = -1;
    }
};

// The pending id and slot are hashed after the tick, so a message still waiting shows in the
// digest. Of the change log just the length counts.
void ririz_help_walk_digest(Digest& d, const std::unique_ptr<RirizHelpWalk>& w) {
    RirizHelpRig& r = *w->r;
    d.add(r.game().help_state.area, r.game().help_state.queue.entries, r.game().level_bytes,
          r.game().help_state.reset_word, r.game().help_state.pending_index);
    d.add(uint64_t(r.game().change_log.size()));
}

// These values are tied to the walk's timing and to the digest's fields, so moving either means
// pinning again.
const test::GoldenDigests kRirizHelpGoldens[] = {
    {"RirizHelpWalk", 600, 0x4319bcfd0b330864,
     {0xad935c499b75ae87, 0x4ef8d8fd37b40d57, 0x32171660379753b1, 0x32171660379753b1, 0x32171660379753b1,
      0x77623e2a30f0c8b9, 0xcfa2efe5b286f992, 0xf9163e844ee08dee, 0xf9163e844ee08dee, 0xf9163e844ee08dee,
      0x97642518a0524d91}},
};

TEST(RirizHelpHeadless, AScriptedRun) {
    const auto build = [] { return std::make_unique<RirizHelpWalk>(); };
    const auto tick = [](std::unique_ptr<RirizHelpWalk>& w, uint64_t t) { w->tick(t); };
    const auto digests = test::run_headless(build, tick, ririz_help_walk_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ririz_help_walk_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRirizHelpGoldens, "RirizHelpWalk", digests));
    auto w = build();
    for (uint64_t t = 0; t < 600; ++t) w->tick(t);
    EXPECT_EQ(w->r->game().level_bytes[37], 1);
    // Row 6 is removed at tick 400, after the group hint had its turn, so slot 40 has to end
    // switched off rather than just counted.
    EXPECT_EQ(w->r->count(40), -1);
    // Repeats of a message that stayed pending are folded into one. What is left is the order of
    // the posts: look, release, item, group.
    std::vector<int32_t> posted;
    for (const RzhShown& s : w->r->shown)
        if (posted.empty() || posted.back() != s.first) posted.push_back(s.first);
    EXPECT_EQ(posted, (std::vector<int32_t>{6003, 6002, 6008, 6001}));
}

}  // namespace
}  // namespace qz::game
