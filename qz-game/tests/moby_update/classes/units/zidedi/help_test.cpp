// The help trigger of level 13: when message 13000 is asked for and when
// not (the help busy or showing, the hero not calm, a dialogue, the region,
// the met mark), the items that mark it met instead and the linked class-170
// moby that shows it anyway, the marking itself, and the snapshot flag
// bytes written on every tick.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/help.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zhlp = zidedi_help_pvar;

// Runs zidedi_help_update against a small built level. The trigger tests set up a ZhRig, change
// one or a few conditions, tick, and compare the help state, the help's record and the hero
// snapshot with expected values. Each tick gets a new services context, while the game state, moby
// table and inventory persist, so a mark made on one tick is there for the next. The headless part
// drives the same rig through ZhRun, which moves the hero and stands in for the help display
// before each tick, and zh_digest reduces the result to pinned digests.
constexpr uint64_t kZhTrigger = 1, kZhLinked = 2;
constexpr uint32_t kZhLevel = 13;
using ZhShown = std::pair<int32_t, uint32_t>;

// The trigger in row 1: help region cuboid 0 (round (10, 10, 0), 8..12 on
// each axis), no link, outside-test region cuboid 1 (round (30, 10, 0)).
// The help table has an entry at index 111; play time one hour; the hero
// walking (state kind 0) inside the help region, owning nothing.
struct ZhRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    InventoryCopy inventory;
    uint64_t frame = 1;
    ZhRig() {
        level.game.current_level = kZhLevel;
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(10.0f, 10.0f, 0.0f), test::cuboid_at(30.0f, 10.0f, 0.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        // After the row come the help region, the link and the outside-test region, so -1 leaves
        // the trigger unlinked.
        test::zidedi_help_trigger(level.table, kZhTrigger, 0, -1, 1);
        // The linked row is of the right class and present from the start, so a case only has to
        // write kLink to use it, or spoil one property to have it refused.
        m(kZhLinked).class_id = kZidediHelpLinkClass;
        m(kZhLinked).state = 1;
        HelpState& h = level.game.help_state;
        // Two words per help index, 148 indices in all. Only index 111 is filled in: words 222 and
        // 223 hold 13000 and 0.
        std::vector<uint16_t> table(2 * 148, 0xFFFF);
        table[2 * kZidediHelpIndex] = 13000;
        table[2 * kZidediHelpIndex + 1] = 0;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        // The mark takes its level bit from progress.level, not from current_level: a case below
        // sets only this one to 33 and gets bit 1.
        h.progress.level = kZhLevel;
        // The record's stamp is this value divided by 600 and truncated, so 36000 gives 60.
        h.progress.play_time = 36000;
        // The untouched rig meets every condition for asking, so each case states only what it
        // changes.
        in_region();
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    // Negative values pass through as their bit pattern: -1, which means no region or no link, is
    // stored as 0xFFFFFFFF.
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kZhTrigger, at, static_cast<uint32_t>(v)); }
    void hero_at(float x, float y, float z = 0.0f) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    void in_region() { hero_at(10.5f, 9.0f, 1.0f); }
    void in_outside_test() { hero_at(30.5f, 11.0f, -1.0f); }
    HintSlot rec() { return help_record_slot(level.game, kZidediHelpIndex); }
    // A reset_word of -1 means no message is up. Otherwise the message and its help index are
    // returned together, so a test can tell this trigger's request from another message.
    std::optional<ZhShown> shown() const {
        const HelpState& h = level.game.help_state;
        if (h.reset_word == -1) return std::nullopt;
        return ZhShown{h.reset_word, h.pending_index};
    }
    void tick() {
        // The context sees the current frame and the counter advances afterwards, so a test that
        // sets frame to 41 finds 41 as the snapshot's key.
        ServicesContext ctx = level.context(frame++);
        ctx.inventory = &inventory;
        zidedi_help_update(ctx, kZhTrigger);
    }
};

// Each case gets one tick on a fresh rig. Asking leaves the record alone and marking shows no
// message, so no case expects both.
TEST(ZidediHelp, AsksForItsMessageOnlyWhenAllIsCalm) {
    struct Case {
        const char* what;
        std::function<void(ZhRig&)> set;
        bool asked;
        bool marked;  // the help's record counted as met instead
    };
    const Case cases[] = {
        {"walking in the region", [](ZhRig&) {}, true, false},
        {"state kind 1", [](ZhRig& r) { r.level.hero.state_kind = 1; }, true, false},
        {"state kind 9", [](ZhRig& r) { r.level.hero.state_kind = 9; }, true, false},
        {"state kind 4", [](ZhRig& r) { r.level.hero.state_kind = 4; }, false, false},
        {"state kind 2", [](ZhRig& r) { r.level.hero.state_kind = 2; }, false, false},
        {"a dialogue", [](ZhRig& r) { r.level.game.flow_mode = 2; }, false, false},
        {"owning item 11 in a dialogue", [](ZhRig& r) {
             // The dialogue is checked before the items: even an owned item leaves the record
             // unmarked while flow_mode is 1.
             r.level.game.flow_mode = 1;
             r.inventory.bytes[11] = 1;
         }, false, false},
        {"the help busy", [](ZhRig& r) { r.level.game.help_state.busy = 1; }, false, false},
        {"a help shown", [](ZhRig& r) { r.level.game.help_state.reset_word = 500; }, false, false},
        {"outside the region", [](ZhRig& r) { r.hero_at(20.0f, 10.0f); }, false, false},
        {"no help region", [](ZhRig& r) { r.put(zhlp::kHelpRegion, -1); }, false, false},
        {"a region the level lacks", [](ZhRig& r) { r.put(zhlp::kHelpRegion, 5); }, false, false},
        {"the help met before",
         [](ZhRig& r) { help_record_store(r.level.game, kZidediHelpIndex, {0x80000000u, 1, 0}); }, false, false},
        {"met on this level only in the low bits",
         [](ZhRig& r) { help_record_store(r.level.game, kZidediHelpIndex, {1u << kZhLevel, 1, 0}); }, true, false},
        {"the help switched off",
         [](ZhRig& r) { help_record_store(r.level.game, kZidediHelpIndex, {0, -1, 0}); }, false, false},
        {"owning item 11", [](ZhRig& r) { r.inventory.bytes[11] = 1; }, false, true},
        {"owning item 13", [](ZhRig& r) { r.inventory.bytes[13] = 2; }, false, true},
        {"owning item 12", [](ZhRig& r) { r.inventory.bytes[12] = 1; }, true, false},
        {"owning item 11 outside the region",
         [](ZhRig& r) {
             r.inventory.bytes[11] = 1;
             // The items are checked before the region: the help is marked met although the hero
             // stands between the two cuboids.
             r.hero_at(20.0f, 10.0f);
         },
         false, true},
        {"owning item 11, the linked moby there",
         [](ZhRig& r) {
             r.inventory.bytes[11] = 1;
             // A valid linked moby cancels the effect of the item, so the message is asked for and
             // the record stays as it was.
             r.put(zhlp::kLink, int32_t(kZhLinked));
         },
         true, false},
        {"owning item 13, the linked moby of another class",
         [](ZhRig& r) {
             r.inventory.bytes[13] = 1;
             r.put(zhlp::kLink, int32_t(kZhLinked));
             // One past the expected class 170, so the link does not count and the item marks the
             // help after all.
             r.m(kZhLinked).class_id = 171;
         },
         false, true},
        {"owning item 11, the linked moby removed",
         [](ZhRig& r) {
             r.inventory.bytes[11] = 1;
             r.put(zhlp::kLink, int32_t(kZhLinked));
             r.m(kZhLinked).state = moby_state::kRemovedStatic;
         },
         false, true},
        {"owning item 11, the linked moby reused (254)",
         [](ZhRig& r) {
             r.inventory.bytes[11] = 1;
             r.put(zhlp::kLink, int32_t(kZhLinked));
             r.m(kZhLinked).state = moby_state::kRemoved;
         },
         false, true},
        {"owning item 11, a link past the table",
         [](ZhRig& r) {
             r.inventory.bytes[11] = 1;
             // Row 7 does not exist in this table; the link must count as absent rather than be
             // read.
             r.put(zhlp::kLink, 7);
         },
         false, true},
        {"owning item 11, the short block links row 0",
         [](ZhRig& r) {
             r.inventory.bytes[11] = 1;
             // With the block cut to 6 bytes the link word reads as 0, which is a valid row and
             // not "no link". Row 0 is therefore given the linked class and a live state.
             r.m(kZhTrigger).pvars.resize(6);
             r.m(0).class_id = kZidediHelpLinkClass;
             r.m(0).state = 1;
         },
         true, false},
    };
    for (const Case& c : cases) {
        ZhRig r;
        c.set(r);
        // Taken after the case's setup, so a record stored by the setup is not mistaken for a mark
        // made by the tick.
        const HintSlot before = r.rec();
        r.tick();
        // The whole pair is compared: in the case with message 500 already up, something is shown
        // but it is not this request.
        const bool asked = r.shown() == std::optional<ZhShown>(ZhShown{13000, 111});
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(r.rec() != before, c.marked) << c.what;
    }
}

TEST(ZidediHelp, OwningTheItemsMarksTheHelpMet) {
    struct Case {
        HintSlot before;
        uint32_t play_time;
        int32_t level;
        HintSlot after;
    };
    // Bit 13 for the level plus the top bit. The top bit is what stops later requests; a level bit
    // alone does not, as the low-bits case above shows.
    const uint32_t here = (1u << kZhLevel) | 0x80000000u;
    // Marking ORs in the bits, adds 1 to the count unless it is -1, and keeps the larger stamp.
    // The count is 16 bits wide, so 0x7FFF wraps to -0x8000. Level 33 sets bit 33 mod 32 = 1,
    // giving 0x80000002.
    const Case cases[] = {
        {{0, 0, 0}, 36000, 13, {here, 1, 60}},
        {{0x4u, 5, 90}, 36000, 13, {here | 0x4u, 6, 90}},  // the mark only rises
        {{0, -1, 3}, 36000, 13, {here, -1, 60}},           // a switched-off count stays off
        {{0, 0x7FFF, 0}, 1199, 13, {here, -0x8000, 1}},    // 1199.5 truncates to 1199: minute 1
        {{0, 2, 0}, 599, 13, {here, 3, 0}},
        {{0, 0, 0}, 600, 33, {0x80000002u, 1, 1}},         // the level's bit taken mod 32
    };
    for (const Case& c : cases) {
        ZhRig r;
        r.level.game.help_state.progress.play_time = c.play_time;
        r.level.game.help_state.progress.level = c.level;
        help_record_store(r.level.game, kZidediHelpIndex, c.before);
        r.inventory.bytes[13] = 1;
        r.tick();
        EXPECT_EQ(r.rec(), c.after) << c.play_time << " level " << c.level;
        EXPECT_FALSE(r.shown());
    }
    // Once met it is never asked for, the items gone or not.
    ZhRig r;
    r.inventory.bytes[11] = 1;
    r.tick();
    // With the item gone only the met bit holds the message back, and three more ticks must leave
    // count and stamp unchanged.
    r.inventory.bytes[11] = 0;
    for (int n = 0; n < 3; ++n) r.tick();
    EXPECT_FALSE(r.shown());
    EXPECT_EQ(r.rec(), (HintSlot{here, 1, 60}));
}

// The first flag is 1 in every case; the second is 0 only with the hero inside the outside-test
// region. Dialogue and a busy help, which block the message, do not block these writes.
TEST(ZidediHelp, WritesTheSnapshotFlagsOnEveryTick) {
    struct Case {
        const char* what;
        std::function<void(ZhRig&)> set;
        uint8_t outside;
    };
    const Case cases[] = {
        {"in the help region", [](ZhRig&) {}, 1},
        {"in the outside-test region", [](ZhRig& r) { r.in_outside_test(); }, 0},
        {"in it during a dialogue",
         [](ZhRig& r) {
             r.in_outside_test();
             r.level.game.flow_mode = 2;
         },
         0},
        {"in it with the help busy",
         [](ZhRig& r) {
             r.in_outside_test();
             r.level.game.help_state.busy = 1;
         },
         0},
        {"no outside-test region", [](ZhRig& r) {
             r.in_outside_test();
             // The hero still stands in cuboid 1, but with no region configured he counts as
             // outside.
             r.put(zhlp::kOutsideRegion, -1);
         }, 1},
        {"a block without the outside-test word reads region 0",
         [](ZhRig& r) { r.m(kZhTrigger).pvars.resize(8); }, 0},
    };
    for (const Case& c : cases) {
        ZhRig r;
        c.set(r);
        r.m(kZhTrigger).activation_distance = 3;
        // Neither 7 is a value the trigger writes, so a flag left unwritten would show up. The
        // activation distance of 3 serves the same end.
        r.level.game.hero_snapshot_flags = {7, 7};
        r.frame = 41;
        r.tick();
        EXPECT_EQ(r.level.game.hero_snapshot_flags, (std::array<uint8_t, 2>{1, c.outside})) << c.what;
        ASSERT_TRUE(r.level.game.hero_snapshot_cache.has_value()) << c.what;
        EXPECT_EQ(r.level.game.hero_snapshot_cache->first, 41u) << c.what;
        EXPECT_EQ(r.m(kZhTrigger).activation_distance, 255) << c.what;
    }
    // A snapshot cached earlier this frame is kept, overrides and all.
    ZhRig r;
    // Must equal the key of the cached snapshot below, as the cache is matched by frame.
    r.frame = 9;
    HeroSnapshot cached;
    cached.state_word = 1;
    cached.overrides[0].kind = 3;
    r.level.game.hero_snapshot_cache.emplace(9, cached);
    r.tick();
    ASSERT_TRUE(r.level.game.hero_snapshot_cache.has_value());
    EXPECT_EQ(r.level.game.hero_snapshot_cache->second.overrides[0].kind, 3);
}

TEST(ZidediHelp, TheRegistryRowRunsTheTrigger) {
    // The other tests call the routine directly, so only this comparison ties the registry row to
    // it.
    EXPECT_EQ(test::only_row_routine("U419 help"), &zidedi_help_update);
}


// ---- Headless ----------------------------------------------------------------------

// The hero walking to and fro along y = 10 between x 0 and 40 (200 ticks a
// round) through the help region and the outside-test region; the help
// display keeps a message 30 ticks and then counts its record as shown;
// the hero jumps (state kind 4) over ticks 40..60 and a dialogue runs over
// ticks 300..320. 600 ticks.
struct ZhRun {
    ZhRig rig;
    // Ticks the current message has been up; back to 0 when it is taken down.
    uint64_t showing = 0;
    void tick(uint64_t t) {
        const float phase = static_cast<float>(t % 200) / 100.0f;
        // A triangle wave: x is 20 at t = 50, 40 at t = 100 and 20 again at t = 150. The help
        // region, x 8 to 12, is crossed around ticks 20 to 30 and 170 to 180 of a round.
        const float x = 40.0f * (phase < 1.0f ? phase : 2.0f - phase);
        rig.hero_at(x, 10.0f, 0.5f);
        // During the jump x runs from 16 to about 24, between the two regions.
        rig.level.hero.state_kind = t >= 40 && t < 60 ? 4 : 0;
        rig.level.game.flow_mode = t >= 300 && t < 320 ? 2 : 0;
        HelpState& h = rig.level.game.help_state;
        // Runs before the trigger, so a message asked for on tick t is first counted on t + 1 and
        // comes down on t + 30.
        if (h.reset_word != -1 && ++showing >= 30) {
            // Without this mark the next walk through the region would ask again.
            help_record_mark_shown(rig.level.game, h.pending_index);
            h.reset_word = -1;
            showing = 0;
        }
        h.progress.play_time += 1;
        rig.tick();
    }
};

void zh_digest(Digest& d, const std::unique_ptr<ZhRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.class_id, m.state, m.activation_distance, m.pvars);
    // The request lists, level bytes and towers are included so that an unexpected side effect of
    // the trigger also changes the digest.
    d.add(g.help_state.reset_word, g.help_state.pending_index, g.hero_snapshot_flags, g.flow_requests.size(),
          g.scene_requests.size(), g.level_bytes, g.destroyed_towers);
    const HintSlot s = help_record_slot(g, kZidediHelpIndex);
    d.add(s.level_mask, s.shown, s.stamp);
    d.add(g.hero_snapshot_cache.has_value() ? g.hero_snapshot_cache->first : 0, r->rig.level.seed);
}

// The name and the 600 ticks must agree with the arguments used in the test below.
const test::GoldenDigests kZhGoldens[] = {
    {"ZidediHelp", 600, 0x935a86e849f2999f,
     {0x4a9e5ef2f47346bf, 0x1b7d54753ce44881, 0xa8827fa6002a502a, 0x2053e7c67dc230f4, 0x31df7a2584c7a484,
      0x4bfaa6885804c188, 0x20b3e8fb491f9704, 0xfc4e2edc99ee1613, 0x44b322b88d8005a0, 0xa2b6b929297c085d,
      0x0ff67a8a22a05520}},
};

TEST(ZidediHelpHeadless, AWalkThroughTheRegionsRunsAsPinned) {
    const auto build = [] { return std::make_unique<ZhRun>(); };
    const auto tick = [](std::unique_ptr<ZhRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zh_digest, 600);
    // A second run from a fresh build must give the same digests, so nothing may carry over from
    // the first.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zh_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kZhGoldens, "ZidediHelp", digests));
    // The message is asked for once, on the first walk into the region, and
    // the outside flag follows the hero through the second region.
    ZhRun run;
    int asked = 0, outside_clear = 0;
    int32_t before = -1;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        const int32_t now = run.rig.level.game.help_state.reset_word;
        // Counts only the change from no message to 13000, since the message then stays up for
        // many ticks.
        if (now == 13000 && before == -1) ++asked;
        before = now;
        if (run.rig.level.game.hero_snapshot_flags[1] == 0) ++outside_clear;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_GT(outside_clear, 0);
    // The second region is about 4 wide at 0.4 a tick, crossed twice a round: some 20 ticks a
    // round, about 60 over three rounds.
    EXPECT_LT(outside_clear, 100);
}

}  // namespace
}  // namespace qz::game
