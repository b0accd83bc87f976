// The level-11 group watcher: its removal marker, the empty group that
// raises story flag 19, the group that empties later, the group of none, a
// block too short to act on, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/group_watch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace gwt = dadurude_group_watch_pvar;

constexpr uint64_t kGwtWatch = 1;

// Holds the watcher in row 1 and three living mobies in rows 2 to 4, which form group 2. tick()
// calls group_watch_update alone, so members change state only when a test writes to them.
struct GroupWatchRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 2);
    uint64_t frame = 1;
    GroupWatchRig() {
        level.game.current_level = 11;
        // Four group slots, of which only slot 2 is filled below. Slot 3 stays without a list and
        // serves as the empty group in the cases.
        level.game.groups.groups.assign(4, std::nullopt);
        level.game.groups.groups[2] = std::vector<uint16_t>{2, 3, 4};
        for (uint64_t r = 2; r <= 4; ++r) {
            m(r).class_id = 1246;
            m(r).state = 1;
        }
        MobyRecord& w = m(kGwtWatch);
        w.class_id = kDadurudeGroupWatchClass;
        w.state = 0;
        w.pvars.assign(gwt::kBlock, 0);
        // Written after the block has its size. The removal marker stays 0, which means the
        // watcher is kept.
        pvar_write_u32(level.table, kGwtWatch, gwt::kGroup, 2);
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        group_watch_update(ctx, kGwtWatch);
    }
    // The size is checked first because the flag table may be too short to have an entry 19.
    bool flag() const { return level.game.story_flags.size() > 19 && level.game.story_flags[19] != 0; }
    bool gone() { return moby_state::is_removed(m(kGwtWatch).state); }
};

TEST(DadurudeGroupWatch, RaisesTheFlagOnceTheGroupIsGone) {
    struct Case {
        const char* what;
        int32_t remove;
        int32_t group;
        std::vector<uint8_t> member_states;
        bool flag, gone;
    };
    // A member counts as gone from state 128 up, so {128, 127, 200} still has one alive. Group 3
    // raises the flag although rows 2 to 4 live, since they belong to group 2. Group -1 raises
    // nothing even with those rows gone. A marker of -1 is handled before the group is asked
    // about, so the watcher goes and the flag stays down.
    const Case cases[] = {
        {"all alive", 0, 2, {1, 1, 1}, false, false},
        {"one alive", 0, 2, {128, 1, 200}, false, false},
        {"one alive at 127", 0, 2, {128, 127, 200}, false, false},
        {"all at 128 or more", 0, 2, {128, 255, 254}, true, false},
        {"an empty group", 0, 3, {1, 1, 1}, true, false},
        {"no group", 0, -1, {128, 128, 128}, false, false},
        {"removed first, even with its group gone", -1, 2, {128, 128, 128}, false, true},
        {"removed with no group", -1, -1, {1, 1, 1}, false, true},
        {"a marker of 1 is no removal", 1, 2, {1, 1, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupWatchRig r;
        pvar_write_u32(r.level.table, kGwtWatch, gwt::kRemove, static_cast<uint32_t>(c.remove));
        pvar_write_u32(r.level.table, kGwtWatch, gwt::kGroup, static_cast<uint32_t>(c.group));
        for (uint64_t k = 0; k < 3; ++k) r.m(2 + k).state = c.member_states[k];
        r.tick();
        EXPECT_EQ(r.flag(), c.flag);
        EXPECT_EQ(r.gone(), c.gone);
        EXPECT_EQ(r.level.game.message_id != 0, c.flag) << "the story message comes with the flag";
    }
}

TEST(DadurudeGroupWatch, AsksEveryTickAndStays) {
    GroupWatchRig r;
    r.tick();
    EXPECT_FALSE(r.flag());
    for (uint64_t k = 2; k <= 4; ++k) r.m(k).state = 254;
    r.tick();
    EXPECT_TRUE(r.flag());
    // Taken after the first raise. The watcher stays and finds the group empty again on the next
    // tick, so an unchanged number shows that no second message was sent.
    const int32_t seq = r.level.game.message_seq;
    r.tick();
    EXPECT_EQ(r.level.game.message_seq, seq) << "a second raise changes nothing";
    EXPECT_FALSE(r.gone());
    EXPECT_EQ(r.m(kGwtWatch).pvars.size(), gwt::kBlock) << "the block never grows";
}

TEST(DadurudeGroupWatch, MarkerOnlyBlockIsInert) {
    GroupWatchRig r;
    // In a full block this marker would remove the watcher. Four bytes hold no group word, and
    // such a block is expected to cause neither removal nor flag.
    r.m(kGwtWatch).pvars.assign(4, 0xff);  // the marker -1
    for (uint64_t k = 2; k <= 4; ++k) r.m(k).state = 254;
    r.tick();
    EXPECT_FALSE(r.gone());
    EXPECT_FALSE(r.flag());
}

TEST(DadurudeGroupWatch, IsTheRowOfItsRecord) {
    // Routine and record are matched by position, so index 140 has to name the watcher in both
    // tables.
    EXPECT_EQ(unit_routines()[140], &group_watch_update);
    EXPECT_EQ(kUnitRows[140].name, "U401 1350");
}

struct GroupWatchRun {
    GroupWatchRig rig;
    void tick(uint64_t t) {
        // Members are changed before the watcher runs, so it sees the change in the same tick. The
        // three values differ but are all at least 128, and the last one empties the group at tick
        // 40.
        if (t == 10) rig.m(2).state = 254;
        if (t == 25) rig.m(3).state = 130;
        if (t == 40) rig.m(4).state = 255;
        rig.tick();
    }
};

// Covers states and blocks but no positions, plus the story flags and message fields that a raise
// touches.
void group_watch_digest(Digest& d, const std::unique_ptr<GroupWatchRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.pvars);
    d.add(l.seed, l.game.story_flags, l.game.message_seq, l.game.message_id, l.game.change_log.size());
}

const test::GoldenDigests kGroupWatchGoldens[] = {
    {"GroupWatch", 60, 0x648bc56818413629,
     {0xb2f67ff3f1fcd284, 0xebc05b78f65a1705}},
};

TEST(DadurudeGroupWatchHeadless, RaisesRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GroupWatchRun>(); };
    const auto tick = [](std::unique_ptr<GroupWatchRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, group_watch_digest, 60);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, group_watch_digest, 60)));
    EXPECT_TRUE(test::matches_golden(kGroupWatchGoldens, "GroupWatch", digests));
    // The four stretches are ticks 0 to 9, 10 to 24, 25 to 39 and 40 to 59. The last member's
    // going and the flag fall in the same tick, so they make one change, and nothing else may vary
    // in between.
    EXPECT_EQ(test::distinct_digests(digests), 4u) << "three members going, then the flag";
}

}  // namespace
}  // namespace qz::game
