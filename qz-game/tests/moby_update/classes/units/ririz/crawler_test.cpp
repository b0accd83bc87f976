// The crawler's update on the unit arena: how it starts (shell, dormant,
// entrance, idle), the side gate, the spread scans, the death with and
// without respawns, the alert, the robot-body scan, the shell, and a run of
// six crawlers pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace cp = crawler_pvar;
namespace cs = crawler_state;

// Crawlers on the unit arena (territory 0 the square 96..124, entry path 1
// from (100, 100) to (110, 104)); the hero far off at (150, 150).
struct CrawlerArena : test::UnitArena {
    explicit CrawlerArena(int statics = 8) : UnitArena(statics) {
        animated(kCrawlerClass, 8, 20);
        // This is about 57 from a crawler at (110, 110), far past the ranges of 8 and 14, so the
        // hero is out of reach until a test moves it closer.
        hero_at(150, 150);
        ctx.seed = 0xC4A31u;
    }
    // A crawler in state 0 at the point, upright, facing +x: health 2 (full
    // 2), range 8, walking 3 a second, a chase spread of 30 degrees, wake 6,
    // no regions, path, forced target, respawns or side.
    void crawler(uint64_t row, float x, float y) {
        place(row, x, y, 8);
        MobyRecord& m = moby(row);
        m.class_id = kCrawlerClass;
        m.state = cs::kStartUp;
        m.always_active = 1;
        m.rotation = {};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        m.pvars.assign(kCrawlerBlock, 0);
        f32(row, cp::kHealth, 2.0f);
        // Full health is a 16-bit integer while the current health is a float; a respawn has to
        // bring the float back to 2.0 from this 2.
        pvar_write_u16(ctx.table, row, cp::kFullHealth, 2);
        f32(row, cp::kRangeBase, 8.0f);
        f32(row, cp::kSpeed, 3.0f);
        f32(row, cp::kChaseSpread, 30.0f);
        f32(row, cp::kWake, 6.0f);
        // The block was zeroed above, but 0 is a real region and a real row, so "none" has to be
        // written as -1.
        for (uint64_t at : {cp::kWallRegion, cp::kTargetRegion, cp::kEntryPath, cp::kForced}) i32(row, at, -1);
    }
    void f32(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, test::f32(v)); }
    void i32(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    float get_f(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    int32_t get_i(uint64_t row, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(ctx.table, row, at)); }
    // The cast makes the halfword signed, so a count or timer that fell below zero would show as
    // negative and not as a large number.
    int16_t get_h(uint64_t row, uint64_t at) { return static_cast<int16_t>(pvar_read_u16(ctx.table, row, at)); }
    void update(uint64_t row) { ririz_crawler_update(ctx, row); }
};

constexpr uint64_t kCrawlA = 1, kCrawlB = 2;

// The third case sets the shell, the dormant flag and path 1 together, and the shell has to win
// over both. The setup that all branches share is checked in each case, whatever state comes out.
TEST(Crawler, StartUpTakesItsBranch) {
    struct Case {
        const char* what;
        int16_t shell, dormant;
        int32_t path;
        uint8_t state;
        bool hidden;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"in a shell", 1, 0, -1, cs::kInShell, true, 0},
        {"dormant", 0, 1, -1, cs::kDormant, true, 0},
        {"a shell wins over dormant", 1, 1, 1, cs::kInShell, true, 0},
        {"on an entrance path: waiting", 0, 0, test::kUnitEntryPath, cs::kWaiting, false, 0},
        {"neither: idle", 0, 0, -1, cs::kIdle, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena r;
        r.crawler(kCrawlA, 110, 110);
        // Sequence 7 is none of the expected results, so the 4 of the idle case must come from the
        // update. A 0 in the table means that the sequence is not checked.
        r.moby(kCrawlA).anim.target_sequence = 7;
        pvar_write_u16(r.ctx.table, kCrawlA, cp::kInShell, uint16_t(c.shell));
        pvar_write_u16(r.ctx.table, kCrawlA, cp::kDormant, uint16_t(c.dormant));
        r.i32(kCrawlA, cp::kEntryPath, c.path);
        // A snapshot of the live rows, from which made_since finds the row that the update made; a
        // result equal to the table's size means there is none.
        const std::vector<bool> before = r.live();
        r.update(kCrawlA);
        const MobyRecord& m = r.moby(kCrawlA);
        EXPECT_EQ(int(m.state), int(c.state));
        EXPECT_EQ((m.flags & 0x41) == 0x41, c.hidden);
        EXPECT_NE(m.flags & 0x100, 0);
        // Home is taken from where the crawler stands at start-up, and the leap range below is
        // drawn from 0.5 up to 3, whichever branch is taken.
        EXPECT_EQ(r.get_f(kCrawlA, cp::kHome), 110.0f);
        EXPECT_EQ(r.get_f(kCrawlA, cp::kLeapGravity), 0.0055555557f);
        const float leap = r.get_f(kCrawlA, crawler_pvar::kLeapRange);
        EXPECT_GE(leap, 0.5f);
        EXPECT_LT(leap, 3.0f);
        const uint64_t shell = r.made_since(before);
        if (c.shell != 0) {
            ASSERT_LT(shell, r.ctx.table.size());
            EXPECT_EQ(r.moby(shell).class_id, kCrawlerShellClass);
            // The crawler keeps its shell as row + 1, so that 0 can mean no shell. Its target is
            // kept the same way.
            EXPECT_EQ(r.get_i(kCrawlA, cp::kShell), int32_t(shell + 1));
            EXPECT_EQ(r.moby(shell).position, m.position);
            EXPECT_EQ(r.moby(shell).spawn_mark, 64);
            EXPECT_EQ(r.moby(shell).flags & 0x4002, 0x4002);
        } else {
            EXPECT_EQ(shell, r.ctx.table.size()) << "no shell";
        }
        if (c.sequence != 0) {
            EXPECT_EQ(int(m.anim.target_sequence), int(c.sequence));
        }
    }
}

// The word hands out the phases: each start-up takes the count modulo 8 and adds one to the word.
// From 7 the first crawler gets phase 7 and the second 8 mod 8 = 0, and the word ends at 9, so the
// word itself is not wrapped.
TEST(Crawler, TwoCrawlersScanOnDifferentTicks) {
    CrawlerArena r;
    r.crawler(kCrawlA, 110, 110);
    r.crawler(kCrawlB, 104, 112);
    r.game().console_globals[kCrawlerCountWord] = 7;
    r.update(kCrawlA);
    r.update(kCrawlB);
    EXPECT_EQ(r.get_h(kCrawlA, cp::kScanPhase), 7);
    EXPECT_EQ(r.get_h(kCrawlB, cp::kScanPhase), 0) << "the count wraps at eight";
    EXPECT_EQ(r.game().console_globals[kCrawlerCountWord], 9u);
    // Without the word: phases 0 and 1.
    CrawlerArena fresh;
    fresh.crawler(kCrawlA, 110, 110);
    fresh.crawler(kCrawlB, 104, 112);
    fresh.update(kCrawlA);
    fresh.update(kCrawlB);
    EXPECT_EQ(fresh.get_h(kCrawlA, cp::kScanPhase), 0);
    EXPECT_EQ(fresh.get_h(kCrawlB, cp::kScanPhase), 1);
    // As the robot body, each rescans only on its own phase of eight ticks.
    fresh.ctx.hero.active_body = 1;
    std::array<std::vector<uint64_t>, 2> scans;
    // Frames 8 to 23 are two rounds of eight. A crawler scans when the frame modulo 8 equals its
    // phase, so phase 0 gives 8 and 16 and phase 1 gives 9 and 17.
    for (uint64_t k = 8; k < 24; ++k) {
        fresh.ctx.frame = k;
        for (uint64_t row : {kCrawlA, kCrawlB}) {
            fresh.i32(row, cp::kTarget, 0);
            // 7 is a marker that a scan overwrites with a real status. It is put back before each
            // update, so another value afterwards means that this very tick scanned.
            fresh.i32(row, cp::kTargetState, 7);
            fresh.update(row);
            if (fresh.get_i(row, cp::kTargetState) != 7) scans[row - 1].push_back(k);
        }
    }
    EXPECT_EQ(scans[0], (std::vector<uint64_t>{8, 16}));
    EXPECT_EQ(scans[1], (std::vector<uint64_t>{9, 17}));
}

TEST(Crawler, OnlyItsSideOfTheLevelRuns) {
    CrawlerArena r;
    r.crawler(kCrawlA, 110, 110);
    pvar_write_u16(r.ctx.table, kCrawlA, cp::kSide, 1);
    // The hit is queued before the five updates and must still be waiting after them, so the side
    // gate has to come before the state change, the draws and the hit intake. Later the thrown
    // crawler takes this same hit: 5 against a health of 2 and no respawns, so it is removed.
    r.hit(kCrawlA, 5.0f, false);
    const uint32_t seed = r.ctx.seed;
    const uint8_t slot = r.moby(kCrawlA).damage_slot;
    for (int k = 0; k < 5; ++k) r.update(kCrawlA);
    EXPECT_EQ(int(r.moby(kCrawlA).state), int(cs::kStartUp));
    EXPECT_EQ(r.ctx.seed, seed) << "no draw";
    EXPECT_EQ(r.moby(kCrawlA).damage_slot, slot) << "not even the hit intake";
    // Thrown (state 16) it runs whatever the side.
    r.moby(kCrawlA).state = cs::kThrown;
    r.update(kCrawlA);
    EXPECT_TRUE(r.gone(kCrawlA)) << "thrown, it took the waiting hit";
    // The shuttle at stop 1: its side runs.
    CrawlerArena s;
    s.crawler(kCrawlA, 110, 110);
    pvar_write_u16(s.ctx.table, kCrawlA, cp::kSide, 1);
    // Side 1 is the shuttle's stop 1. With the shuttle there, the same setup that stood still
    // above goes through start-up in one update.
    set_shuttle_at_stop_1(s.game(), true);
    s.update(kCrawlA);
    EXPECT_EQ(int(s.moby(kCrawlA).state), int(cs::kIdle));
}

// kFlowHidden records that the flow did the hiding. Without that mark, the return to flow mode 0
// would also show a crawler that other code had hidden, which the second half of the test rules
// out.
TEST(Crawler, TheFlowHidesItAndShowsItAgain) {
    CrawlerArena r;
    r.crawler(kCrawlA, 110, 110);
    r.update(kCrawlA);
    r.game().flow_mode = 2;
    r.update(kCrawlA);
    EXPECT_EQ(r.moby(kCrawlA).flags & 0x41, 0x41);
    EXPECT_EQ(r.get_h(kCrawlA, cp::kFlowHidden), 1);
    r.game().flow_mode = 0;
    r.update(kCrawlA);
    EXPECT_EQ(r.moby(kCrawlA).flags & 0x41, 0);
    EXPECT_EQ(r.get_h(kCrawlA, cp::kFlowHidden), 0);
    // Hidden by other code (flag 0x01) the flow leaves it be.
    r.moby(kCrawlA).flags |= 0x01;
    r.game().flow_mode = 2;
    r.update(kCrawlA);
    EXPECT_EQ(r.get_h(kCrawlA, cp::kFlowHidden), 0);
    r.game().flow_mode = 0;
    r.update(kCrawlA);
    EXPECT_EQ(r.moby(kCrawlA).flags & 0x01, 0x01) << "not its to show";
}

TEST(Crawler, ADeathRespawnsHiddenAtHomeOrRemoves) {
    struct Case {
        const char* what;
        int16_t respawns;
        float strength;
        bool sparks;
        bool removed;
    };
    const Case cases[] = {
        {"killed with a respawn left", 1, 5.0f, false, false},
        {"killed with sparks", 2, 5.0f, true, false},
        {"killed with none left", 0, 5.0f, false, true},
        {"wounded only", 1, 0.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena r;
        r.crawler(kCrawlA, 110, 110);
        pvar_write_u16(r.ctx.table, kCrawlA, cp::kRespawns, uint16_t(c.respawns));
        r.update(kCrawlA);  // start-up: home at (110, 110)
        // Moved off its home and given 0x1000, so that the return to (110, 110) and the cleared
        // bit must be the respawn's doing.
        r.place(kCrawlA, 113, 112, 8);
        r.moby(kCrawlA).flags |= 0x1000;
        if (c.sparks) pvar_write_u8(r.ctx.table, kCrawlA, cp::kSparks, 1);
        // 2.0 is the health that crawler() sets: the hits of 5 kill, and the one of 0.5 only
        // wounds once the armour byte is set.
        const bool killed = c.strength > 2.0f;
        // Light (armour 0) any hit kills; heavy, a weak one only wounds.
        if (!killed) pvar_write_u8(r.ctx.table, kCrawlA, 0x28, 3);
        r.hit(kCrawlA, c.strength, true);
        // Remembered so that the search for the death sound looks only at the events of this one
        // update.
        const size_t events = r.game().moby_events.size();
        r.update(kCrawlA);
        const MobyRecord& m = r.moby(kCrawlA);
        if (c.removed) {
            // The row no longer holds a live crawler, so the checks on a respawned one are
            // skipped.
            EXPECT_TRUE(r.gone(kCrawlA));
            continue;
        }
        ASSERT_FALSE(r.gone(kCrawlA));
        if (!killed) {
            EXPECT_LT(r.get_f(kCrawlA, cp::kHealth), 2.0f);
            EXPECT_GT(r.get_f(kCrawlA, cp::kHealth), 0.0f);
            EXPECT_EQ(r.get_h(kCrawlA, cp::kRespawns), c.respawns);
            EXPECT_NE(int(m.state), int(cs::kDormant));
            continue;
        }
        EXPECT_EQ(int(m.state), int(cs::kDormant));
        EXPECT_EQ(m.flags & 0x1041, 0x41) << "hidden, 0x1000 cleared";
        EXPECT_EQ(m.kept_in_grid, 0);
        EXPECT_EQ(m.position.x.to_host(), 110.0f);
        EXPECT_EQ(m.position.y.to_host(), 110.0f);
        EXPECT_EQ(r.get_f(kCrawlA, cp::kHealth), 2.0f) << "full health again";
        EXPECT_EQ(r.get_h(kCrawlA, cp::kRespawns), c.respawns - 1);
        // 255 is the empty slot: the killing hit has been used up and cannot strike the respawned
        // crawler a second time.
        EXPECT_EQ(r.moby(kCrawlA).damage_slot, 255);
        bool sound = false;
        for (size_t e = events; e < r.game().moby_events.size(); ++e)
            sound = sound || (r.game().moby_events[e].sound == 3 && r.game().moby_events[e].slot == kCrawlA);
        EXPECT_TRUE(sound) << "the death sound";
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kCrawlA, cp::kSparks) & 0xff, 0);
        const auto& counts = r.game().particle_types.counts;
        // The key may be missing when no particle of type 4 was made, and at() would throw then,
        // so a missing key reads as 0. A death with sparks makes 20 of them.
        const uint64_t type4 = counts.contains(4) ? counts.at(4) : 0;
        EXPECT_EQ(type4, c.sparks ? 20u : 0u);
        // Dormant, it does nothing more.
        const Ps2Vec at = m.position;
        for (int k = 0; k < 10; ++k) r.update(kCrawlA);
        EXPECT_EQ(r.moby(kCrawlA).position, at);
    }
}

// The restart comes before the countdown within the same update, so a new value of 180 to 240 is
// read back as 179 to 239. The range follows the timer as it stands after the update: 14 while it
// still runs, the base 8 once it is 0, so a timer of 1 without a request is already back at 8.
TEST(Crawler, TheAlertRestartsOnTheTickItRunsOut) {
    struct Case {
        const char* what;
        int16_t timer;
        bool request;
        int lo, hi;
        float range;
    };
    const Case cases[] = {
        {"expiring with a request: 180..240 less one", 1, true, 179, 239, 14.0f},
        {"expiring alone", 1, false, 0, 0, 8.0f},
        {"running", 40, false, 39, 39, 14.0f},
        {"off", 0, false, 0, 0, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena r;
        r.crawler(kCrawlA, 110, 110);
        r.update(kCrawlA);
        pvar_write_u16(r.ctx.table, kCrawlA, crawler_pvar::kAlert, uint16_t(c.timer));
        r.i32(kCrawlA, cp::kAlertRequest, c.request ? 1 : 0);
        r.update(kCrawlA);
        const int16_t t = r.get_h(kCrawlA, crawler_pvar::kAlert);
        EXPECT_GE(t, c.lo);
        EXPECT_LE(t, c.hi);
        // A request works once: the update that meets it clears it, so it cannot restart the alert
        // again later.
        EXPECT_EQ(r.get_i(kCrawlA, cp::kAlertRequest), 0);
        EXPECT_EQ(r.get_f(kCrawlA, cp::kRange), c.range);
        EXPECT_EQ(crawler_alerted(r.ctx.table, kCrawlA), t != 0);
    }
}

TEST(Crawler, AsTheRobotBodyItPicksBotsOrTheHero) {
    // In the target column 0 is a rejected pick, 1 the hero's own row, and anything else is the
    // row + 1, so the bot in row 3 is 4. Status 0 goes with an accepted pick and 2 with a rejected
    // one.
    struct Case {
        const char* what;
        float bot_x;  // 0: no bot
        int32_t region;
        uint32_t target, status;
    };
    // The bot at 111.5 is 1.5 from the crawler and the one at 115 is 5 away. In that fourth case
    // the hero stands inside the region at (112, 113) and is still no accepted pick: with a bot
    // about, the status stays 2.
    const Case cases[] = {
        {"no bot: the hero moby, outside any region", 0, -1, 0, 2},
        {"no bot: the hero moby inside the region", 0, test::kUnitTerritory, 1, 0},
        {"a bot within 2 in the region", 111.5f, test::kUnitTerritory, 4, 0},
        {"a bot in the region but too far", 115, test::kUnitTerritory, 0, 2},
        {"a bot and no region", 111.5f, -1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena r;
        r.crawler(kCrawlA, 110, 110);
        r.i32(kCrawlA, cp::kTargetRegion, c.region);
        r.hero_at(112, 113);
        if (c.bot_x != 0) {
            r.place(3, c.bot_x, 110, 8);
            r.moby(3).class_id = kGadgetbotClass;
            r.moby(3).state = 5;
        }
        r.update(kCrawlA);  // start-up, phase 0
        r.ctx.hero.active_body = 1;
        // Start-up gave the crawler phase 0, so frame 8 is one of its scan ticks, 8 mod 8 being 0.
        // On a frame such as 9 the robot-body scan would not run.
        r.ctx.frame = 8;
        r.update(kCrawlA);
        const uint32_t want = c.target == 0 ? 0 : c.target == 1 ? uint32_t(r.ctx.hero_slot + 1) : c.target;
        // A rejected pick leaves no target, then the hero stands in.
        EXPECT_EQ(r.get_i(kCrawlA, cp::kTarget), int32_t(want == 0 ? r.ctx.hero_slot + 1 : want));
        EXPECT_EQ(uint32_t(r.get_i(kCrawlA, cp::kTargetState)), c.status);
    }
}

TEST(Crawler, ForcedTargetAndTheHeroSearch) {
    CrawlerArena r;
    r.crawler(kCrawlA, 110, 110);
    r.update(kCrawlA);
    r.place(4, 105, 105, 8);
    // kForced holds the row itself while kTarget holds row + 1, so the forced row 4 is read back
    // as 5, with a status of 1 that the searches in these tests do not give.
    r.i32(kCrawlA, cp::kForced, 4);
    r.update(kCrawlA);
    EXPECT_EQ(r.get_i(kCrawlA, cp::kTarget), 5);
    EXPECT_EQ(r.get_i(kCrawlA, cp::kTargetState), 1);
    EXPECT_EQ(r.get_f(kCrawlA, cp::kTargetAt), 105.0f);
    // The hero near, far from home, or far above: seen or not.
    struct Case {
        const char* what;
        float x, y, z;
        uint32_t status;
    };
    // Home is (110, 110) and the range 8: a hero at 113 is 3 away and seen, at 119 it is 9 away
    // and not. The last one is only 2 away on the flat but 3.5 above, and the height alone rejects
    // it.
    const Case cases[] = {
        {"near", 113, 110, 8, 0},
        {"beyond the range from home", 119, 110, 8, 2},
        {"too far above", 112, 110, 11.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena h;
        h.crawler(kCrawlA, 110, 110);
        h.update(kCrawlA);
        h.hero_at(c.x, c.y, c.z);
        h.update(kCrawlA);
        EXPECT_EQ(uint32_t(h.get_i(kCrawlA, cp::kTargetState)), c.status);
        // The target point follows the hero even when the status says 2, so it must not be read as
        // proof that the hero was seen.
        EXPECT_EQ(h.get_f(kCrawlA, cp::kTargetAt), c.x);
    }
}

TEST(Crawler, TheShellBreaksWithItInsideOrLetsItOut) {
    struct Case {
        const char* what;
        uint64_t source_kind;
        uint16_t source_class;
        int32_t hit_kind;
        bool crawler_gone;
    };
    const Case cases[] = {
        {"a hit of the hero", 0, 0, 0x10000, true},
        {"a class attack", 1, 300, 0x10000, true},
        {"a class-175 attack", 1, 175, 0x10000, false},
        {"a no-hit record", 2, 300, 0x10000, false},
        {"a record without the hit bits", 0, 0, 0x400000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena r;
        r.crawler(kCrawlA, 110, 110);
        pvar_write_u16(r.ctx.table, kCrawlA, cp::kInShell, 1);
        r.update(kCrawlA);
        const int32_t shell = r.get_i(kCrawlA, cp::kShell) - 1;
        ASSERT_GE(shell, 0);
        // Row 5 is made the source of the hit. For a source of kind 1 its class decides: 300
        // breaks the shell, 175 does not.
        r.moby(5).class_id = c.source_class;
        r.moby(5).state = 1;
        HitTemplate hit;
        hit.source_kind = c.source_kind;
        hit.source = 5;
        hit.hit_kind = c.hit_kind;
        hit.strength = test::f32(1.0f);
        // The hit goes to the shell's row, not the crawler's, and only the crawler is updated
        // afterwards. It is the crawler's own update that reads the shell's damage and removes
        // both.
        damage_submit(r.ctx.table, r.game().damage_table, uint64_t(shell), hit);
        r.update(kCrawlA);
        EXPECT_EQ(r.gone(kCrawlA), c.crawler_gone);
        EXPECT_EQ(r.gone(uint64_t(shell)), c.crawler_gone) << "the shell shatters with it";
        // The record is taken off the shell even though it broke nothing, so it does not stay
        // queued for the next update.
        if (c.hit_kind == 0x400000) {
            EXPECT_EQ(r.moby(uint64_t(shell)).damage_slot, 255);
        }
    }
    // The hero comes within 4: it hatches.
    CrawlerArena r;
    r.crawler(kCrawlA, 110, 110);
    pvar_write_u16(r.ctx.table, kCrawlA, cp::kInShell, 1);
    r.update(kCrawlA);
    const uint64_t shell = uint64_t(r.get_i(kCrawlA, cp::kShell) - 1);
    r.hero_at(116, 110);
    r.update(kCrawlA);
    EXPECT_EQ(int(r.moby(kCrawlA).state), int(cs::kInShell)) << "6 away";
    // Now 3 away and so inside the hatching distance of 4. The crawler comes out idle and shown,
    // the shell is removed, and the field that named its row goes back to zero.
    r.hero_at(113, 110);
    r.update(kCrawlA);
    EXPECT_EQ(int(r.moby(kCrawlA).state), int(cs::kIdle));
    EXPECT_EQ(r.moby(kCrawlA).flags & 0x41, 0);
    EXPECT_TRUE(r.gone(shell));
    EXPECT_EQ(r.get_f(kCrawlA, cp::kShell), 0.0f);
}

// ---- The mended stops ----------------------------------------------------------

TEST(CrawlerMends, IdleStartWithoutFramesDrawsAndStartsAtZero) {
    struct Case {
        const char* what;
        bool data;
        int frames;
    };
    const Case cases[] = {{"no class data", false, 0}, {"sequences of no frames", true, 0}, {"20 frames", true, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlerArena r;
        // The constructor has already given the class its sequences, so the case without data has
        // to take them away again before the crawler starts.
        if (!c.data) r.level.level.classes->data.erase(kCrawlerClass);
        else r.animated(kCrawlerClass, 8, c.frames);
        r.crawler(kCrawlA, 110, 110);
        r.moby(kCrawlA).anim.target_sequence = 1;
        // The expected seed is stepped forward separately, one step per draw. The draw for the
        // start frame is made even where there are no frames to choose from, so the random
        // sequence after a start does not depend on the animation data.
        uint32_t want = r.ctx.seed;
        for (int k = 0; k < 3; ++k) want = rand_step(want);  // leap range, pulse, start frame
        r.update(kCrawlA);
        EXPECT_EQ(r.ctx.seed, want);
        EXPECT_EQ(int(r.moby(kCrawlA).state), int(cs::kIdle));
        if (!c.data) {
            EXPECT_EQ(int(r.moby(kCrawlA).anim.next_frame), 0);
        }
    }
}

TEST(CrawlerMends, TheRewardIsSharedOverTheRespawns) {
    struct Case {
        int16_t reward, respawns, want;
    };
    // The reward is divided by the respawn count in whole numbers: 100 over 3 is 33 and -32768
    // over 2 is -16384. A count of 0 must not divide and leaves the 7 as it is. -32768 over -1
    // would be 32768, which does not fit in 16 bits, and the result is -32768 again.
    const Case cases[] = {{100, 3, 33}, {100, -1, -100}, {-32768, -1, -32768}, {-32768, 2, -16384}, {7, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reward);
        SCOPED_TRACE(c.respawns);
        CrawlerArena r;
        r.crawler(kCrawlA, 110, 110);
        r.moby(kCrawlA).base_reward = c.reward;
        pvar_write_u16(r.ctx.table, kCrawlA, cp::kRespawns, uint16_t(c.respawns));
        r.update(kCrawlA);
        EXPECT_EQ(r.moby(kCrawlA).base_reward, c.want);
    }
}

TEST(CrawlerMends, ALeapOfNoDistanceHasNoFlightTime) {
    // Where the walk onto the entrance path's first point ends, measured on a
    // first arena; a second arena's path ends right there.
    const auto walked = [](const std::vector<Ps2Vec>& path) {
        auto r = std::make_unique<CrawlerArena>();
        r->game().path_table.push_back(path);
        r->crawler(kCrawlA, 110, 110);
        // The path pushed above lies behind the arena's own paths, at index 2.
        r->i32(kCrawlA, cp::kEntryPath, 2);
        r->update(kCrawlA);
        // At 3 away the hero is within the wake distance of 6, so the waiting crawler sets off in
        // the next update.
        r->hero_at(113, 110);
        r->update(kCrawlA);
        r->update(kCrawlA);  // the walk, then the leap to the last point
        return r;
    };
    const Ps2Vec first = test::vec(110.2f, 110, 8);
    // The probe's path ends at x = 111, past its first point, so it leaps with a real speed. Both
    // arenas start from the same seed and make the same moves up to the leap, so the second
    // crawler leaps from exactly the probe's position, which is also its last point: a distance of
    // 0.
    const auto probe = walked({first, test::vec(111, 110, 8)});
    ASSERT_EQ(int(probe->moby(kCrawlA).state), int(cs::kLeaping));
    EXPECT_GT(probe->get_f(kCrawlA, cp::kLeapSpeed), 0.0f);
    const auto r = walked({first, probe->moby(kCrawlA).position});
    ASSERT_EQ(int(r->moby(kCrawlA).state), int(cs::kLeaping));
    EXPECT_EQ(r->get_f(kCrawlA, cp::kLeapSpeed), 0.0f);
    EXPECT_EQ(r->get_f(kCrawlA, cp::kLeapRise), 0.0f) << "no flight time: no rise (not 0 / 0)";
    EXPECT_EQ(r->get_f(kCrawlA, cp::kHome), r->moby(kCrawlA).position.x.to_host());
}

// ---- A run ---------------------------------------------------------------------

// Six crawlers: two idle in the territory (walls and targets there), one on
// the entrance path, one in a shell, one dormant, one of the other side. The
// hero walks in among them, is hit now and then, plays the robot body for a
// while; one crawler is killed twice (a respawn, then gone), another is
// alerted every 200 ticks and the shuttle moves to stop 1 at tick 750 (the
// first side stops, the other starts).
struct CrawlerRun : CrawlerArena {
    // The loops below and the digest run from kIdle to kOther, so these rows have to stay
    // consecutive, with kIdle lowest and kOther highest.
    static constexpr uint64_t kIdle = 1, kAlerted = 2, kEntrant = 3, kShelled = 4, kSleeper = 5, kOther = 6;
    uint64_t strikes = 0;  // ticks the hero was hit
    CrawlerRun() {
        crawler(kIdle, 110, 110);
        crawler(kAlerted, 104, 114);
        crawler(kEntrant, 100, 98);
        crawler(kShelled, 118, 104);
        crawler(kSleeper, 120, 120);
        crawler(kOther, 106, 120);
        for (uint64_t row : {kIdle, kAlerted}) {
            i32(row, cp::kWallRegion, test::kUnitTerritory);
            i32(row, cp::kTargetRegion, test::kUnitTerritory);
        }
        pvar_write_u16(ctx.table, kIdle, cp::kRespawns, 1);
        i32(kEntrant, cp::kEntryPath, test::kUnitEntryPath);
        pvar_write_u16(ctx.table, kShelled, cp::kInShell, 1);
        pvar_write_u16(ctx.table, kSleeper, cp::kDormant, 1);
        pvar_write_u16(ctx.table, kOther, cp::kSide, 1);
        solid(ctx.hero_slot, 1.2f);  // what a strike can reach
    }
    void hero_path(uint64_t t) {
        // The first leg runs from x = 130 to about 103 and passes the shelled crawler at a
        // distance of 5, outside its 4. The later circle of radius 7 round (110, 110) comes within
        // 3 of it, since (118, 104) is 10 from the centre.
        const float a = 0.013f * float(t);
        if (t < 150) hero_at(130 - 0.18f * float(t), 99);  // by the entrant: it wakes
        else if (t < 300) hero_at(112, 111);               // standing by the idle pair
        else if (t < 750) hero_at(110 + 7 * std::cos(a), 110 + 7 * std::sin(a));
        else hero_at(106 + 3 * std::cos(a), 117);          // by the other side's crawler
    }
    void tick(uint64_t t) {
        // The frame has to be set before the updates, because they compare it with their scan
        // phases.
        ctx.frame = t;
        hero_path(t);
        follow(ctx.hero_slot);
        // These 80 ticks are ten rounds of eight, so each phase comes up ten times while the hero
        // plays the robot body.
        ctx.hero.active_body = t >= 560 && t < 640 ? 1 : 0;
        // Each hit of 5 outdoes the health of 2. The one at 320 uses up the only respawn and
        // leaves the crawler dormant at home; the one at 480 finds none left and removes it.
        if (t == 320 || t == 480) hit(kIdle, 5.0f, true);
        if (t == 400) moby(kIdle).state = cs::kIdle;  // woken again (as a nest does)
        if (t % 200 == 50) i32(kAlerted, cp::kAlertRequest, 1);
        if (t == 750) set_shuttle_at_stop_1(game(), true);
        // The hero's slot is emptied before the crawlers run, so an entry found after the loop
        // comes from this tick and a strike is not counted again on the next.
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r = kIdle; r <= kOther; ++r) {
            if (gone(r)) continue;
            ririz_crawler_update(ctx, r);
            // The update may just have removed the crawler, so the row is asked again before its
            // animation is advanced.
            if (!gone(r)) moby_anim_advance(ctx, r);
        }
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++strikes;
    }
};

void crawler_digest(Digest& d, const std::unique_ptr<CrawlerRun>& f) {
    for (uint64_t r = CrawlerRun::kIdle; r <= CrawlerRun::kOther; ++r) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.matrix, m.pvars, m.state, m.flags, m.anim.target_sequence, m.colour_override,
              m.damage_slot, m.kept_in_grid);
    }
    // The seed, the number of events and the head of the damage table catch effects that do not
    // show in the six rows, such as an extra draw or sound.
    d.add(f->ctx.seed, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kCrawlerGoldens[] = {
    {"Crawlers", 900, 0xbf69a5a2ff95045b,
     {0x2eef1da5d916b9b9, 0x7923df4e19346af4, 0x9c67b4d17de95a88, 0x9bc6d1562bfa298b, 0xb197ad06871c1f9c,
      0xd77c126a59a4dfbf, 0xb47eaa31dcfe3d67, 0xa606d040ed766b2b, 0x848ea2b4d255bf1c, 0x071b4bcdb64e603b,
      0xd0cde87556821e1a, 0x75347acb377cd898, 0x8495f3a98c06a72d, 0x6f4c55d2cc55e487, 0x2610fa2f81f08b3d,
      0xf10223cd4f29b9ee}},
};

// A new arena for each call, so the second run in the test below cannot profit from anything the
// first one left behind.
auto crawler_build = [] { return std::make_unique<CrawlerRun>(); };
auto crawler_tick = [](std::unique_ptr<CrawlerRun>& f, uint64_t t) { f->tick(t); };

TEST(CrawlerHeadless, SixCrawlersRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(crawler_build, crawler_tick, crawler_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(crawler_build, crawler_tick, crawler_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kCrawlerGoldens, "Crawlers", digests));
    // The floor of 850 in a run of 900 ticks guards against crawlers that repeat themselves
    // faithfully because they stand still.
    EXPECT_GT(test::distinct_digests(digests), 850u);
}

TEST(CrawlerHeadless, TheRunGoesThroughTheStates) {
    CrawlerRun f;
    // One counter for each state from 0 to 16, the last being the thrown state. They are raised
    // after the tick, so a state entered and left within one update is not counted.
    std::array<uint32_t, 17> seen{};
    bool other_still_before_750 = true;
    for (uint64_t t = 0; t < 900; ++t) {
        f.tick(t);
        for (uint64_t r = CrawlerRun::kIdle; r <= CrawlerRun::kOther; ++r)
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
        // The crawler of side 1 has to stay in start-up until the shuttle moves. Tick 750 is left
        // out because the shuttle is moved before the updates, and the crawler may start in that
        // same tick.
        if (t < 750 && f.moby(CrawlerRun::kOther).state != cs::kStartUp) other_still_before_750 = false;
    }
    // The states seen and their counts as text, so that a failure below shows where the run went
    // instead.
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += std::to_string(s) + ":" + std::to_string(seen[s]) + " ";
    // Start-up, falling and thrown are not asked for here; the other states listed each have to
    // turn up at least once.
    for (uint8_t s : {cs::kInShell, cs::kWaiting, cs::kEntering, cs::kLeaping, cs::kLanding, cs::kIdle, cs::kChase,
                      cs::kHunt, cs::kStrike, cs::kHome, cs::kDormant})
        EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_TRUE(other_still_before_750);
    EXPECT_TRUE(f.gone(CrawlerRun::kIdle)) << "killed twice with one respawn";
    EXPECT_GT(f.strikes, 0u) << "the hero was struck";

}

}  // namespace
}  // namespace qz::game
