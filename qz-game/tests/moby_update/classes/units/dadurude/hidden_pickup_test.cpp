// The level-11 hidden pickup: its start (gone with item 6 owned, else hidden
// and raised 0.75), the wait in state 1, the collection only closer than 2
// in x and y (item 6, both log entries even when the owned-item table is
// short, the kind-5 step, help 11000 and the pickup gone), the help left
// alone while busy, and a headless run of the pickup switched to state 2 and
// walked up to, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kHptRow = 1;

// The pickup at (10, 10, 2) in state 0, the hero far away, help ids 11000
// and 11001 in the level's help table.
struct HptRig {
    test::VoruzizLevel v;
    // Owned by the rig because the context only points to it. The start reads item 6 from here,
    // while a collection is recorded in game().owned_items, so tests set up the two separately.
    InventoryCopy inventory;
    HptRig() {
        v.level.game.current_level = 11;
        // Long enough for index 6, the entry a collection sets; ShortOwnedTableStillLogsBoth
        // replaces it with shorter tables.
        v.level.game.owned_items.assign(37, 0);
        v.level.game.help_state.help_table =
            std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{11001, 1, 11000, 2});
        MobyRecord& m = pickup();
        m.class_id = kDadurudeHiddenPickupClass;
        m.state = 0;
        m.flags = 0x0010;
        m.position = {Ps2Float::from_host(10), Ps2Float::from_host(10), Ps2Float::from_host(2), Ps2Float::from_host(1)};
        // 50 units away on both axes, so nothing is collected until a test moves the hero.
        v.put_hero(60, 60, 0);
    }
    MobyRecord& pickup() { return v.moby(kHptRow); }
    GameState& game() { return v.level.game; }
    void update() {
        ServicesContext ctx = v.context();
        // The context is built anew for each update, so the pointer has to be set each time.
        ctx.inventory = &inventory;
        dadurude_hidden_pickup_update(ctx, kHptRow);
    }
};

TEST(DadurudeHiddenPickup, IsTheRowOfItsRecord) {
    // Index 322 must lead to this routine and to its record alike, since the two tables are
    // matched by position.
    EXPECT_EQ(unit_routines()[322], &dadurude_hidden_pickup_update);
    EXPECT_EQ(kUnitRows[322].name, "U360 23");
}

TEST(DadurudeHiddenPickup, StartsHiddenAndRaisedOrLeavesWithItemSix) {
    HptRig r;
    const std::vector<uint8_t> block = r.pickup().pvars;
    r.update();
    EXPECT_EQ(r.pickup().state, 1);
    // Bit 0x0001 is added to the 0x0010 set by the rig; the flags already there must survive.
    EXPECT_EQ(r.pickup().flags, 0x0011);
    EXPECT_EQ(r.pickup().position.z.to_host(), 2.75f);
    EXPECT_EQ(r.pickup().pvars, block) << "no private block";
    // State 1 waits, whoever comes.
    r.v.put_hero(10, 10, 2);
    // The hero stands right on the pickup for ten ticks. The routine does not leave state 1 by
    // itself, which is why later tests write the collectable state directly.
    for (int t = 0; t < 10; ++t) r.update();
    EXPECT_EQ(r.pickup().state, 1);
    EXPECT_EQ(r.pickup().position.z.to_host(), 2.75f) << "raised once";
    EXPECT_TRUE(r.game().change_log.empty());

    HptRig owned;
    // Only the inventory copy is set, which shows that the start decides from it.
    owned.inventory.bytes[kDadurudeHiddenPickupItem] = 1;
    owned.update();
    EXPECT_TRUE(moby_state::is_removed(owned.pickup().state));
    // Still at its placed height: the ownership check comes before the raise of 0.75.
    EXPECT_EQ(owned.pickup().position.z.to_host(), 2.0f);
}

TEST(DadurudeHiddenPickup, CollectedOnlyCloserThanTwo) {
    struct Case {
        const char* what;
        float x, y, z;
        bool collected;
    };
    // The limit is strict and round: 1.99 collects and exactly 2 does not. An offset of 1.5 on
    // both axes gives the square root of 4.5, about 2.12, and is refused although each axis alone
    // is under 2. Height is ignored, so a hero at z -40 still collects.
    const Case cases[] = {
        {"on it", 10.0f, 10.0f, 2.75f, true},
        {"1.99 away", 11.99f, 10.0f, 2.75f, true},
        {"exactly 2 away", 12.0f, 10.0f, 2.75f, false},
        {"exactly 2 away in y", 10.0f, 8.0f, 2.75f, false},
        {"1.5 and 1.5 away (2.12)", 11.5f, 11.5f, 2.75f, false},
        {"far below but close in x and y", 10.5f, 10.0f, -40.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HptRig r;
        r.update();
        // Set after the first update, which has moved the pickup from state 0 to 1. Set any
        // earlier, it would skip the start.
        r.pickup().state = kDadurudeHiddenPickupCollectable;
        r.v.put_hero(c.x, c.y, c.z);
        r.update();
        const GameState& g = r.game();
        EXPECT_EQ(moby_state::is_removed(r.pickup().state), c.collected);
        EXPECT_EQ(g.owned_items[6], c.collected ? 1 : 0);
        if (!c.collected) {
            EXPECT_EQ(r.pickup().state, kDadurudeHiddenPickupCollectable);
            EXPECT_TRUE(g.change_log.empty());
            EXPECT_TRUE(g.flow_requests.empty());
            continue;
        }
        ASSERT_EQ(g.change_log.size(), 2u);
        // The order matters here: the owned entry is logged first, then the acquired one, both for
        // item 6.
        EXPECT_EQ(g.change_log[0], (ProgressChange{ProgressKind::Owned, 1, 0, 6, 0}));
        EXPECT_EQ(g.change_log[1], (ProgressChange{ProgressKind::Acquired, 1, 0, 6, 0}));
        ASSERT_EQ(g.flow_requests.size(), 1u);
        EXPECT_EQ(g.flow_requests[0].kind, 5u);
        EXPECT_EQ(g.help_state.reset_word, 11000);
        EXPECT_EQ(g.help_state.pending_index, 58u);
        EXPECT_EQ(g.help_state.queue.count, 1);
    }
}

TEST(DadurudeHiddenPickup, ShortOwnedTableStillLogsBoth) {
    // Item 6 needs seven entries, so 6 is one short and 7 just fits. The table is not grown for
    // it, yet both log entries are still written.
    for (const size_t size : {size_t{0}, size_t{6}, size_t{7}}) {
        SCOPED_TRACE(size);
        HptRig r;
        r.game().owned_items.assign(size, 0);
        r.update();
        r.pickup().state = kDadurudeHiddenPickupCollectable;
        r.v.put_hero(10, 10, 3);
        r.update();
        const GameState& g = r.game();
        EXPECT_EQ(g.owned_items.size(), size);
        if (size > 6) {
            EXPECT_EQ(g.owned_items[6], 1);
        }
        ASSERT_EQ(g.change_log.size(), 2u);
        EXPECT_EQ(g.change_log[0].kind, ProgressKind::Owned);
        EXPECT_EQ(g.change_log[1].kind, ProgressKind::Acquired);
        EXPECT_TRUE(moby_state::is_removed(r.pickup().state));
    }
}

TEST(DadurudeHiddenPickup, HelpOfferedOnlyWhenFree) {
    struct Case {
        const char* what;
        uint8_t open, busy;
        int32_t shown_before, second;
        int16_t count;
        int32_t shown_after;
    };
    // The first row is the only one where the help may be shown; each other row blocks it by a
    // single condition. A count of 3 does not stop it, while -1 does. When blocked, the shown help
    // stays what it was, so 11001 remains 11001.
    const Case cases[] = {
        {"free", 0, 0, -1, -1, 3, 11000},
        {"a help open", 1, 0, -1, -1, 0, -1},
        {"a help shown", 0, 0, 11001, -1, 0, 11001},
        {"a voice busy", 0, 1, -1, -1, 0, -1},
        {"a help asked for", 0, 0, -1, 4, 0, -1},
        {"slot switched off", 0, 0, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HptRig r;
        r.update();
        HelpState& h = r.game().help_state;
        h.open = c.open;
        h.busy = c.busy;
        h.reset_word = c.shown_before;
        h.second_word = c.second;
        // The slot is a local copy here, so the changed count takes effect only once
        // help_record_store writes it back. Record 58 is the one that the collection test finds in
        // pending_index.
        HintSlot slot = help_record_slot(r.game(), 58);
        slot.shown = c.count;
        help_record_store(r.game(), 58, slot);
        r.pickup().state = kDadurudeHiddenPickupCollectable;
        r.v.put_hero(10, 10, 3);
        r.update();
        EXPECT_TRUE(moby_state::is_removed(r.pickup().state)) << "collected either way";
        EXPECT_EQ(h.reset_word, c.shown_after);
        EXPECT_EQ(h.queue.count, c.shown_after == 11000 ? 1 : 0);
    }
}

TEST(DadurudeHiddenPickup, OtherStatesDoNothing) {
    // The hero stands on the pickup, so only the state keeps it from being collected. The
    // unchanged z of 2 shows that the start did not run either.
    for (const uint8_t s : {uint8_t{3}, uint8_t{7}, uint8_t{127}}) {
        SCOPED_TRACE(int(s));
        HptRig r;
        r.pickup().state = s;
        r.v.put_hero(10, 10, 2);
        r.update();
        EXPECT_EQ(r.pickup().state, s);
        EXPECT_EQ(r.pickup().position.z.to_host(), 2.0f);
        EXPECT_TRUE(r.game().change_log.empty());
    }
}

// The pickup waits hidden, is switched to state 2 at tick 30 while the hero
// walks toward it along x, one unit every 10 ticks from 20 away.
struct HptRun {
    HptRig rig;
    void tick(uint64_t t) {
        if (t == 30) rig.pickup().state = kDadurudeHiddenPickupCollectable;
        // The integer division makes the hero move in whole steps: x is 12 for ticks 180 to 189,
        // exactly 2 away and too far, then 11 at tick 190, where he collects.
        rig.v.put_hero(30.0f - float(t / 10), 10, 2);
        rig.update();
    }
};

// The help fields are added by name so that a change in how help 11000 is queued alters the pinned
// digests.
void hpt_digest(Digest& d, const std::unique_ptr<HptRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    const HelpState& h = r->rig.game().help_state;
    d.add(h.reset_word, h.pending_index, h.queue.count, h.queue.entries);
}

const test::GoldenDigests kHptGoldens[] = {
    {"DadurudeHiddenPickup", 240, 0xf79b0a6211cb7ead,
     {0xbb60c6a92324d338, 0x97e452c9863d60ad, 0x97e452c9863d60ad, 0x97e452c9863d60ad, 0xa80a8e3c47b3f363}},
};

TEST(DadurudeHiddenPickupHeadless, WalkedUpToRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HptRun>(); };
    const auto tick = [](std::unique_ptr<HptRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, hpt_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hpt_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kHptGoldens, "DadurudeHiddenPickup", digests));
    // Digests do not tell at which tick the collection happened, so the same run is stepped once
    // more by hand.
    HptRun end;
    uint64_t collected_at = 0;
    for (uint64_t t = 0; t < 240; ++t) {
        end.tick(t);
        // Zero stands for not yet collected. That works because tick 0 only starts the pickup, and
        // without item 6 it does not go then.
        if (collected_at == 0 && moby_state::is_removed(end.rig.pickup().state)) collected_at = t;
    }
    EXPECT_EQ(collected_at, 190u) << "the hero 1 away from tick 190 (2 away at 180..189)";
    EXPECT_EQ(end.rig.game().owned_items[6], 1);
}

}  // namespace
}  // namespace qz::game
