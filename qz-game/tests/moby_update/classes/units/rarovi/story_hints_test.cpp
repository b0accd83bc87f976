// The level-15 hint watcher: its first tick, the barrier hint (by the key
// item), the scene side's word, the body-3 hint held by the siren, the main
// area's repeated hint every 1800 frames while the hero stays out of the
// linger areas, level values 110 and 111 (logged every tick while the table
// is short), the body-2 and area-32 hints, the linger hint with hero state
// 53, and a headless run, pinned.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace rsht_p = rarovi_story_hints_pvar;

// Rows in the rig's table. The watcher finds the barrier through the row number stored in its
// kBarrier word, so the two must agree.
constexpr uint64_t kRshtUnit = 4, kRshtBarrier = 5;
using RshtShown = std::pair<int32_t, uint32_t>;

// The watcher in state 1 (its first tick run), every area -1, the barrier
// (class 78, state 1) at row 5; the hero at ease far away in body 0;
// an empty help table of 221 entries, the level values 128 long.
// Cuboids: 0 round (140, 140, 8), 1 round (90, 90, 8), 2 round (100, 146, 8),
// 3 round (108, 146, 8).
struct RshtRig : test::RaroviArena {
    InventoryCopy inventory;
    // Each request taken by tick(), in order, as the text number from reset_word and the help slot
    // from pending_index.
    std::vector<RshtShown> shown;
    RshtRig() : RaroviArena(8) {
        game().current_level = 15;
        MobyRecord& m = moby(kRshtUnit);
        m.class_id = kRaroviStoryHintsClass;
        m.state = 0;
        // The setup tick below has to build the block from nothing; the first test checks that its
        // size is then kBlock.
        m.pvars.clear();
        moby(kRshtBarrier).class_id = 78;
        moby(kRshtBarrier).state = 1;
        // The context keeps a pointer to this rig's own inventory, so the rig must not be moved or
        // copied once built.
        ctx.inventory = &inventory;
        HelpState& h = game().help_state;
        // Two 16-bit words for each of the 221 entries make 442.
        h.help_table = std::make_shared<const std::vector<uint16_t>>(442, 0);
        h.progress.level = 15;
        // The rig does not advance this clock, so a hint that waits for help to have been quiet
        // for a while gets no nearer to showing, however many ticks run.
        h.progress.play_time = 700000;
        // With 128 values both 110 and 111 are in range; tests of a short table assign a smaller
        // one.
        game().level_bytes.assign(128, 0);
        ctx.hero.state_kind = 0;
        ctx.hero.active_body = 0;
        // This point lies outside all four cuboids, so a test must move the hero before an area
        // hint can come up.
        hero_at(60, 60);
        // Runs the setup state. The words below are written after it because the block does not
        // exist before.
        rarovi_story_hints_update(ctx, kRshtUnit);
        // 0 is a real cuboid, so an unused area has to be -1. Each test then turns on the areas it
        // needs, and hints from the others cannot get in its way.
        for (uint64_t o : {rsht_p::kMain, rsht_p::kBarrierArea, rsht_p::kGiantArea, rsht_p::kLingerA, rsht_p::kLingerB,
                           rsht_p::kLingerC, rsht_p::kValueArea, rsht_p::kBody3Area})
            word(o, -1);
        word(rsht_p::kBarrier, int32_t(kRshtBarrier));
    }
    void word(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kRshtUnit, at, uint32_t(v)); }
    int32_t i32(uint64_t at) { return int32_t(pvar_read_u32(ctx.table, kRshtUnit, at)); }
    // Stores a whole help record: the mask comes first, then the number of times shown. A count
    // above 0 makes the slot look met before.
    void slot(uint64_t s, int16_t count, uint32_t mask = 0) { help_record_store(game(), s, {mask, count, 0}); }
    // One tick; a text asked for is shown at once (its slot counted) and the
    // help system freed again.
    std::optional<RshtShown> tick() {
        ++ctx.frame;
        rarovi_story_hints_update(ctx, kRshtUnit);
        HelpState& h = game().help_state;
        // -1 means that no text is waiting, so this tick asked for nothing.
        if (h.reset_word == -1) return std::nullopt;
        const RshtShown s{h.reset_word, h.pending_index};
        // Marks the slot before the request is dropped, so that the watcher's next tick already
        // sees it as shown. Tests that need an unmarked slot call the update directly.
        help_record_mark_shown(game(), s.second);
        // A word left here would count as pending help and hold back later hints.
        h.reset_word = -1;
        shown.push_back(s);
        return s;
    }
};

TEST(RaroviStoryHints, TheFirstTickOnlySetsUp) {
    for (float factor : {1.0f, 0.5f}) {
        RshtRig r;
        EXPECT_EQ(r.moby(kRshtUnit).pvars.size(), rsht_p::kBlock);
        // The rig has already run the setup tick, so the state goes back to 0 to run it again with
        // this frame factor.
        r.moby(kRshtUnit).state = 0;
        r.moby(kRshtUnit).activation_distance = 0;
        r.game().frame_time_factor = creature_host::w(factor);
        // The hero stands in the main area during setup, so a setup tick that went on to the area
        // checks would leave kMainCount at 1 and not 0.
        r.word(rsht_p::kMain, 2);
        r.hero_at(100, 146);
        r.tick();
        EXPECT_EQ(r.moby(kRshtUnit).state, 1);
        EXPECT_EQ(r.moby(kRshtUnit).activation_distance, 255);
        // The threshold scales with the frame factor: 1200 x 0.5 = 600.
        EXPECT_EQ(r.i32(rsht_p::kThreshold), factor == 1.0f ? 1200 : 600);
        EXPECT_EQ(r.i32(rsht_p::kMainCount), 0) << "nothing else on that tick";
        r.tick();
        EXPECT_EQ(r.i32(rsht_p::kMainCount), 1);
        r.moby(kRshtUnit).state = 2;
        r.tick();
        EXPECT_EQ(r.i32(rsht_p::kMainCount), 1) << "states above 1 do nothing";
    }
}

TEST(RaroviStoryHints, TheBarrierHintDependsOnTheKeyItem) {
    struct Case {
        const char* what;
        bool key;
        uint8_t barrier_state;
        uint16_t barrier_class;
        uint32_t phase;
        bool busy;
        // The help slot differs by case: 124 with the key and 123 without it, as chosen where the
        // slot is stored.
        int16_t slot_count;  // of the slot asked through
        std::optional<RshtShown> want;
    };
    const Case cases[] = {
        {"no key, first time", false, 1, 78, 0, false, 0, RshtShown{15000, 123}},
        {"with the key, first time: recorded only", true, 1, 78, 0, false, 0, std::nullopt},
        {"with the key, met before", true, 1, 78, 1, false, 1, RshtShown{15001, 124}},
        {"barrier in state 3", false, 3, 78, 0, false, 0, std::nullopt},
        {"barrier removed", false, 253, 78, 0, false, 0, std::nullopt},
        {"another class", false, 1, 79, 0, false, 0, std::nullopt},
        {"hero busy", false, 1, 78, 4, false, 0, std::nullopt},
        {"help busy", false, 1, 78, 9, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        RshtRig r;
        // Cuboid 2 surrounds the hero's position on the next line. The main area stays -1, so its
        // own hint cannot answer in place of the barrier's.
        r.word(rsht_p::kBarrierArea, 2);
        r.hero_at(100, 146);
        // Inventory byte 31 is the key item the watcher looks at.
        r.inventory.bytes[31] = c.key ? 1 : 0;
        r.moby(kRshtBarrier).state = c.barrier_state;
        r.moby(kRshtBarrier).class_id = c.barrier_class;
        r.ctx.hero.state_kind = c.phase;
        r.game().help_state.busy = c.busy ? 1 : 0;
        r.slot(c.key ? 124 : 123, c.slot_count);
        EXPECT_EQ(r.tick(), c.want) << c.what;
        // Of the cases above, just the second gets here. Its slot goes from 0 to 1 although no
        // text was asked for, and that record is what lets the third case ask for 15001.
        if (c.key && !c.want && c.barrier_state == 1) {
            EXPECT_EQ(hint_slot(r.game(), 124).shown, 1) << c.what;
        }
    }
}

TEST(RaroviStoryHints, TheSceneWordAsksOnceAndIsCleared) {
    struct Case {
        const char* what;
        uint32_t word;
        int16_t count;
        bool busy;
        bool asked;
    };
    const Case cases[] = {
        {"set", 1, 0, false, true},
        {"absent", 0, 0, false, false},
        {"already shown", 1, 1, false, false},
        {"help busy", 1, 0, true, false},
    };
    for (const Case& c : cases) {
        RshtRig r;
        // The absent case leaves the word unwritten instead of storing a 0.
        if (c.word != 0) r.game().console_globals[kRaroviStoryHintWord] = c.word;
        r.slot(137, c.count);
        r.game().help_state.busy = c.busy ? 1 : 0;
        const auto s = r.tick();
        EXPECT_EQ(s, c.asked ? std::optional<RshtShown>(RshtShown{15007, 137}) : std::nullopt) << c.what;
        if (c.word != 0) {
            // The word is cleared only together with a request. When the slot was shown before or
            // help is busy it keeps its value, so a later tick can still find it.
            EXPECT_EQ(r.game().console_globals[kRaroviStoryHintWord], c.asked ? 0u : c.word) << c.what;
        }
    }
}

TEST(RaroviStoryHints, TheBody3HintWaitsForTheSiren) {
    struct Case {
        uint8_t body;
        uint32_t siren;
        int16_t count;
        bool asked;
    };
    // The first row meets every condition; each of the others changes one: the body, the siren or
    // the count.
    const Case cases[] = {{3, 0, 0, true}, {2, 0, 0, false}, {3, 1, 0, false}, {3, 0, 1, false}};
    for (const Case& c : cases) {
        RshtRig r;
        r.word(rsht_p::kBody3Area, 1);
        r.hero_at(90, 90);
        r.ctx.hero.active_body = c.body;
        // A siren word other than 0 holds the hint back, even with the right body in the right
        // area.
        r.game().console_globals[rarovi_alarm_word::kSiren] = c.siren;
        r.slot(136, c.count);
        EXPECT_EQ(r.tick(), c.asked ? std::optional<RshtShown>(RshtShown{15006, 136}) : std::nullopt)
            << int(c.body) << " " << c.siren << " " << c.count;
    }
}

TEST(RaroviStoryHints, TheMainAreaHintComesBackEvery1800Frames) {
    RshtRig r;
    r.word(rsht_p::kMain, 2);
    // Besides the key this hint needs the barrier standing, which the rig provides with class 78
    // in state 1.
    r.inventory.bytes[31] = 1;
    r.hero_at(100, 146);
    std::vector<uint64_t> asked_at;
    for (uint64_t k = 1; k <= 5000; ++k) {
        const auto s = r.tick();
        if (s) {
            EXPECT_EQ(*s, (RshtShown{15002, 125}));
            // k counts from 1, so it equals the number of ticks spent in the area. The counter
            // must go past 1200, which first happens at k = 1201.
            asked_at.push_back(k);
        }
    }
    // First after 1201 ticks in the area; then the slot counts as shown, so
    // the later turns only reset the counter: the threshold is 1800 since.
    EXPECT_EQ(asked_at, std::vector<uint64_t>{1201});
    // The setup's 1200 holds for the first turn alone; that turn raises the threshold to 1800.
    EXPECT_EQ(r.i32(rsht_p::kThreshold), 1800);
    EXPECT_EQ(r.i32(rsht_p::kHinted), -1) << "cleared by the linger step outside the linger areas";
    // The counter returns to 0 at ticks 1201, 3002 and 4803. (5000 - 1201) % 1801 = 3799 - 3602 =
    // 197, the ticks since the last of these.
    EXPECT_EQ(r.i32(rsht_p::kMainCount), int32_t((5000 - 1201) % 1801)) << "reset at every turn";
}

TEST(RaroviStoryHints, TheMainAreaHintIsRequestedAgainWhileNeverShown) {
    // The help display refuses (its table entry empty), so the slot is never
    // marked shown: the request comes back every 1801 ticks.
    RshtRig r;
    r.word(rsht_p::kMain, 2);
    r.inventory.bytes[31] = 1;
    r.hero_at(100, 146);
    auto table = std::vector<uint16_t>(442, 0);
    r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
    std::vector<uint64_t> asked_at;
    for (uint64_t k = 1; k <= 5000; ++k) {
        ++r.ctx.frame;
        // Calls the update directly because the rig's tick() would mark slot 125 as shown and end
        // the requests after the first.
        rarovi_story_hints_update(r.ctx, kRshtUnit);
        if (r.game().help_state.reset_word != -1) {
            asked_at.push_back(k);
            // The word must be freed by hand here: while a text is pending the watcher does not
            // ask again.
            r.game().help_state.reset_word = -1;
        }
    }
    // 1201 + 1801 = 3002 and 3002 + 1801 = 4803; the extra tick is there because the counter has
    // to exceed 1800, not just reach it.
    EXPECT_EQ(asked_at, (std::vector<uint64_t>{1201, 3002, 4803}));
}

TEST(RaroviStoryHints, TheMainAreaHintNeedsItsConditions) {
    struct Case {
        const char* what;
        // The setters capture nothing, so they convert to plain function pointers. Each one spoils
        // a single condition of a rig that would otherwise ask.
        void (*set)(RshtRig&);
    };
    const Case cases[] = {
        {"no key", [](RshtRig& r) { r.inventory.bytes[31] = 0; }},
        {"barrier down", [](RshtRig& r) { r.moby(kRshtBarrier).state = 3; }},
        {"no barrier", [](RshtRig& r) { r.word(rsht_p::kBarrier, -1); }},
        {"hero busy", [](RshtRig& r) { r.ctx.hero.state_kind = 5; }},
        {"help pending", [](RshtRig& r) { r.game().help_state.reset_word = 7; }},
        {"hinted already", [](RshtRig& r) { r.word(rsht_p::kLingerA, 2); r.word(rsht_p::kHinted, 2); }},
    };
    for (const Case& c : cases) {
        RshtRig r;
        r.word(rsht_p::kMain, 2);
        r.inventory.bytes[31] = 1;
        r.hero_at(100, 146);
        c.set(r);
        // Already past the threshold of 1200, so the spoiled condition alone keeps the hint away.
        r.word(rsht_p::kMainCount, 1300);
        ++r.ctx.frame;
        rarovi_story_hints_update(r.ctx, kRshtUnit);
        // Compared with 15002 and not with -1, because the pending case puts its own 7 in the
        // word.
        EXPECT_NE(r.game().help_state.reset_word, 15002) << c.what;
        // The count goes on to 1301 and is not reset, so the hint is put off while a condition
        // fails; its wait does not start over.
        EXPECT_EQ(r.i32(rsht_p::kMainCount), 1301) << c.what;
    }
    // This hero stays at the rig's starting point, outside the main area, with old values in both
    // words.
    RshtRig out;
    out.word(rsht_p::kMain, 2);
    out.word(rsht_p::kMainCount, 50);
    out.word(rsht_p::kHinted, 2);
    out.tick();
    EXPECT_EQ(out.i32(rsht_p::kMainCount), 0) << "outside: the counter and the hinted area cleared";
    EXPECT_EQ(out.i32(rsht_p::kHinted), -1);
}

TEST(RaroviStoryHints, LevelValuesAreSetOnceOrLoggedEveryTickWhenTheTableIsShort) {
    struct Case {
        const char* what;
        size_t table;
        bool giant;  // the giant body playing sequence 12 (else in area 44)
        uint64_t index;
        // A value that fits is logged once, on the tick that sets it. One past the end of the
        // table cannot be stored, so each of the three ticks finds it unset and logs it again.
        size_t logs;  // over three ticks
    };
    const Case cases[] = {
        {"111 in the giant body", 128, true, 111, 1},
        {"111, short table", 111, true, 111, 3},
        {"110 in its area", 128, false, 110, 1},
        {"110, short table", 110, false, 110, 3},
        {"110, table of 111", 111, false, 110, 1},
    };
    for (const Case& c : cases) {
        RshtRig r;
        // A table of n values holds indices 0 to n - 1: 111 values are enough for 110 but not for
        // 111.
        r.game().level_bytes.assign(c.table, 0);
        if (c.giant) {
            r.ctx.hero.active_body = 2;
            // The sequence is read from the hero's own row, so the body number and the animation
            // have to be set separately.
            r.moby(r.ctx.hero_slot).anim.current_sequence = 12;
        } else {
            r.word(rsht_p::kValueArea, 3);
            r.hero_at(108, 146);
        }
        for (int i = 0; i < 3; ++i) r.tick();
        size_t logs = 0;
        for (const ProgressChange& p : r.game().change_log) {
            EXPECT_EQ(p, (ProgressChange{ProgressKind::Flag, 1, 0, c.index, 0})) << c.what;
            ++logs;
        }
        EXPECT_EQ(logs, c.logs) << c.what;
        // Guards the read, since the short tables have no such element.
        if (c.index < c.table) {
            EXPECT_EQ(r.game().level_bytes[c.index], 1) << c.what;
        }
    }
    // The right body with sequence 11 in place of 12: the body alone does not set value 111.
    RshtRig other;
    other.ctx.hero.active_body = 2;
    other.moby(other.ctx.hero_slot).anim.current_sequence = 11;
    other.tick();
    EXPECT_TRUE(other.game().change_log.empty()) << "another sequence";
}

TEST(RaroviStoryHints, TheBodyAndAreaHints) {
    struct Case {
        const char* what;
        void (*set)(RshtRig&);
        std::optional<RshtShown> want;
    };
    const Case cases[] = {
        {"body 2 in its area", [](RshtRig& r) { r.ctx.hero.active_body = 2; }, RshtShown{15004, 128}},
        {"body 0 in its area", [](RshtRig&) {}, std::nullopt},
        {"body 2, value 111 set", [](RshtRig& r) { r.ctx.hero.active_body = 2; r.game().level_bytes[111] = 1; },
         std::nullopt},
        {"body 2, short table",
         [](RshtRig& r) {
             r.ctx.hero.active_body = 2;
             // Index 111 lies outside a table of 100, and the watcher then treats the value as not
             // set, so the hint still comes.
             r.game().level_bytes.assign(100, 0);
         },
         RshtShown{15004, 128}},
        {"body 2, shown before", [](RshtRig& r) { r.ctx.hero.active_body = 2; r.slot(128, 1, 0x80000000u); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        RshtRig r;
        r.word(rsht_p::kGiantArea, 3);
        r.hero_at(108, 146);
        // Runs after the common setup, so a case can replace the body, the table or the slot.
        c.set(r);
        EXPECT_EQ(r.tick(), c.want) << c.what;
    }
    struct AreaCase {
        bool gadget;
        // Bit 15 belongs to the rig's level, 15, and holds the hint back; bit 14, another level's
        // bit, does not.
        uint32_t mask;
        bool asked;
    };
    for (const AreaCase& c : {AreaCase{false, 0, true}, AreaCase{true, 0, false}, AreaCase{false, 1u << 15, false},
                              AreaCase{false, 1u << 14, true}}) {
        RshtRig r;
        r.word(rsht_p::kLingerA, 1);
        r.hero_at(90, 90);
        // Inventory byte 4 is the gadget. Here owning it suppresses the hint, while the linger
        // hint in the next test requires it.
        r.inventory.bytes[4] = c.gadget ? 1 : 0;
        r.slot(130, 0, c.mask);
        EXPECT_EQ(r.tick(), c.asked ? std::optional<RshtShown>(RshtShown{15005, 130}) : std::nullopt)
            << c.gadget << " " << c.mask;
    }
}

TEST(RaroviStoryHints, TheLingerHintAfter3600Frames) {
    struct Case {
        const char* what;
        uint32_t phase;
        uint32_t state;
        bool gadget;
        bool asked;
    };
    const Case cases[] = {
        {"phase 17", 17, 0, true, true},   {"phase 18", 18, 0, true, true},  {"state 106", 0, 106, true, true},
        {"state 130", 0, 130, true, true}, {"phase 0", 0, 0, true, false},   {"no gadget", 17, 0, false, false},
        {"state 53", 17, 53, true, false},
    };
    for (const Case& c : cases) {
        RshtRig r;
        // Area B and not A: in A a hero without the gadget would get text 15005, which would spoil
        // the no-gadget case.
        r.word(rsht_p::kLingerB, 1);
        r.hero_at(90, 90);
        r.inventory.bytes[4] = c.gadget ? 1 : 0;
        // Either field is enough: phases 17 and 18 work with state 0, and states 106 and 130 work
        // with phase 0.
        r.ctx.hero.state_kind = c.phase;
        r.ctx.hero.state = c.state;
        // The tick adds one first, so the watcher compares 3601 with its limit of 3600.
        r.word(rsht_p::kLinger, 3600);
        const auto s = r.tick();
        EXPECT_EQ(s, c.asked ? std::optional<RshtShown>(RshtShown{20014, 120}) : std::nullopt) << c.what;
        // The counter restarts after a hint, and also in state 53, which gives no hint. In the
        // other cases it runs on to 3601, so the hint can come as soon as the phase or the gadget
        // fits.
        EXPECT_EQ(r.i32(rsht_p::kLinger), c.asked || c.state == 53 ? 0 : 3601) << c.what;
        // Outside the main area the hinted area is forgotten before the linger step runs, so a
        // hint made on this tick still leaves its cuboid number, 1, in the word.
        EXPECT_EQ(r.i32(rsht_p::kHinted), c.asked ? 1 : -1) << c.what << ": out of the main area";
    }
    RshtRig at_limit;
    at_limit.word(rsht_p::kLingerB, 1);
    at_limit.hero_at(90, 90);
    at_limit.inventory.bytes[4] = 1;
    at_limit.ctx.hero.state_kind = 17;
    // One tick brings the counter to 3600, which is not enough; the second brings it to 3601 and
    // asks; the third counts from 0 again.
    at_limit.word(rsht_p::kLinger, 3599);
    EXPECT_EQ(at_limit.tick(), std::nullopt) << "3600 is not past the limit";
    EXPECT_EQ(at_limit.tick(), (std::optional<RshtShown>(RshtShown{20014, 120})));
    EXPECT_EQ(at_limit.tick(), std::nullopt) << "the counter starts again";
}

TEST(RaroviStoryHints, TheLingerAreaHintedStaysQuietWhileTheHeroStaysInTheMainArea) {
    // The main area and linger area B are one cuboid: the hinted area is
    // kept, so the same area is never hinted again; out of the main area it
    // is forgotten every tick and hinted once more.
    for (bool leave : {false, true}) {
        RshtRig r;
        r.word(rsht_p::kMain, 1);
        r.word(rsht_p::kLingerB, 1);
        // Without a barrier the main area's hint cannot come up, so each text counted below is the
        // linger hint.
        r.word(rsht_p::kBarrier, -1);
        r.hero_at(90, 90);
        r.inventory.bytes[4] = 1;
        r.ctx.hero.state_kind = 17;
        r.word(rsht_p::kLinger, 3600);
        EXPECT_EQ(r.tick(), (std::optional<RshtShown>(RshtShown{20014, 120})));
        // Cuboid 0 is round (140, 140), so the hero at (90, 90) is now outside the main area but
        // still in linger area B.
        if (leave) r.word(rsht_p::kMain, 0);
        size_t again = 0;
        // 3700 ticks hold one full wait of 3601 but not two, so the count is 1 at most. The first
        // request already marked slot 120 as shown, and that does not stop the second.
        for (int i = 0; i < 3700; ++i) again += r.tick().has_value() ? 1 : 0;
        EXPECT_EQ(again, leave ? 1u : 0u) << leave;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// The hero goes from the main area (ticks 0..1500) into linger area B
// (1500..5400, in phase 17 from 2000, state 53 for ticks 1600..1700), then
// into the giant body's area in the giant body (5400..5600) and the value
// area; the scene word is raised at tick 100.
struct RshtRun {
    RshtRig rig;
    RshtRun() {
        rig.word(rsht_p::kMain, 2);
        // The main area and the barrier's area are one cuboid, so both hints are in play during
        // the first 1500 ticks.
        rig.word(rsht_p::kBarrierArea, 2);
        rig.word(rsht_p::kLingerB, 1);
        rig.word(rsht_p::kGiantArea, 3);
        // The giant body's area and the value area also share a cuboid, so the last stretch
        // reaches both from one position.
        rig.word(rsht_p::kValueArea, 3);
        rig.inventory.bytes[31] = 1;
        rig.inventory.bytes[4] = 1;
    }
    void tick(uint64_t t) {
        // Raised before the update, so the watcher can answer it within tick 100.
        if (t == 100) rig.game().console_globals[kRaroviStoryHintWord] = 1;
        if (t < 1500) rig.hero_at(100, 146);
        else if (t < 5400) rig.hero_at(90, 90);
        else rig.hero_at(108, 146);
        rig.ctx.hero.state_kind = t >= 2000 && t < 5400 ? 17 : 0;
        // State 53 sets the linger counter to 0, last at tick 1699. Counting again from 1700, it
        // reaches 3601 at tick 5300, within phase 17 and 100 ticks before the hero leaves the
        // area. A longer stretch of state 53 could push the hint out of the run.
        rig.ctx.hero.state = t >= 1600 && t < 1700 ? 53 : 0;
        rig.ctx.hero.active_body = t >= 5400 ? 2 : 0;
        rig.tick();
    }
};

void rsht_digest(Digest& d, const std::unique_ptr<RshtRun>& run) {
    const RshtRig& r = run->rig;
    // The whole block goes in, so a change to any counter or area word shows in the digest even
    // when no text is asked for.
    d.add(r.ctx.table[kRshtUnit].state, r.ctx.table[kRshtUnit].pvars, r.ctx.game.level_bytes,
          static_cast<uint64_t>(r.ctx.game.change_log.size()), static_cast<uint64_t>(r.shown.size()));
    // Adds the full list each time and not just the newest entry, so a changed or reordered
    // request alters all digests after it.
    for (const RshtShown& s : r.shown) d.add(s.first, s.second);
}

// The name and the 5700 ticks must stay in step with the test below. The last values are equal
// because the watcher's state stands still at the end, so this run has no check that all digests
// differ.
const test::GoldenDigests kRshtGoldens[] = {
    {"RaroviStoryHints", 5700, 0x0086edc63bfa4a01,
     {0x13d7a3c9629c7c8f, 0xc1362dc91b18888d, 0xf896e7604511804c, 0xd74b21c52b92173c, 0xde85b873db0fd0be,
      0x0c8928a98785b195, 0x46cccbbfb39c60ba, 0x37131992bf0b5fb9, 0xc9a2a0b358825b33, 0x6a2505217d28c9ed,
      0x1b5640533e7034c8, 0xf8ca4887b42fc876, 0xadc84cd586bbf165, 0x08f5115fe444e3d0, 0x62ccb022e8717e78,
      0x57a3e3e47033cce1, 0xf171468b91739323, 0x9a568470029306f4, 0x043bdb87f7ebd1c2, 0xd0966e86511a83fc,
      0x832b55107e0f17e9, 0x79002ce5188dcb50, 0x327dcb27c13d3738, 0x84982519d57f4632, 0x00bedf8b83d509fe,
      0x0760802ce602d974, 0x038ad461777d9311, 0x832b55107e0f17e9, 0x832b55107e0f17e9, 0x16f8c9b1b3e9e929,
      0x42d357439763b7f7, 0xd80a76a074d3a9ec, 0xd07c4510d68aa3bb, 0xea683805fbfc2c4d, 0x6f510725e1fd2823,
      0x18112aa176d6f0a2, 0x9dbb06b0395a5c32, 0xde97b88822a05162, 0xf44a9b8bea86b8f7, 0xfbb56714679df3a7,
      0x6ad51d415b063712, 0x4b33869f3893d5e5, 0x272d0d2b5832a365, 0x89104b0819f8a147, 0xfc84c578ee41d78c,
      0x8f0fb036d428c039, 0xb20e31ca6d514259, 0xea1aa5a87321d73f, 0x1d18d80577e7df77, 0x60ab7b67ce8b2944,
      0xb598b4af4615751b, 0xbed479db66deb831, 0xd7bd543951b4a744, 0x5f9627628653f592, 0x19cdd4bfa2b2a029,
      0xde7d6d2b71c296dd, 0x412bf7c56358ddce, 0xb827a0a8af464339, 0x7a873943055bcd0d, 0x55ef80bd597b6176,
      0xa065fa62e46f0465, 0xb8a6df0845cca561, 0x584955747e2d928f, 0x2d5328518b1368f0, 0xc952194a02d8f0d0,
      0x6275adff5a6cf40f, 0x58af9b33e4b21299, 0xbf35607fa53321f6, 0x47ba3e845233d1d6, 0x2590383f0ac1b08e,
      0x76fbe55f1d135e37, 0x8090ad6f63a8f7ab, 0x0422dc8a1ca03c9d, 0xf0e153aeb965de44, 0xc838abf65f0f37b3,
      0x666fb15b4950b950, 0x99213a1b7566c423, 0xcc4cba13ea47db6d, 0xa0437c8a0e09dac2, 0xd0101abcc9eab370,
      0xd033b96e7a4fe110, 0x701881dc5962ab6b, 0x30dfa35ba03417d7, 0xd5458aa104eb9a85, 0xfd3785f01ff9bdb1,
      0x6daee2755a6bc1f5, 0xd8dd871ffc25178e, 0xd32835b30ca19633, 0x20c6e4892fef49d1, 0xf05bc33980c2f8d1,
      0x692aab68bb778834, 0x692aab68bb778834, 0x692aab68bb778834, 0x692aab68bb778834, 0x692aab68bb778834,
      0x692aab68bb778834}},
};

TEST(RaroviStoryHintsHeadless, RunsAsPinned) {
    const auto build = [] { return std::make_unique<RshtRun>(); };
    const auto tick = [](std::unique_ptr<RshtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rsht_digest, 5700);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsht_digest, 5700)));
    EXPECT_TRUE(test::matches_golden(kRshtGoldens, "RaroviStoryHints", digests));
    // run_headless hands back digests only, so the run is made once more to look at its slots and
    // texts.
    const auto run = build();
    for (uint64_t t = 0; t < 5700; ++t) run->tick(t);
    // With the key the barrier's hint is only recorded: the help clock
    // stands still here, so it never is quiet long enough to show.
    EXPECT_EQ(hint_slot(run->rig.game(), 124).shown, 1);
    // In order: the scene word's hint at tick 100, the main area's hint past 1200 ticks, the
    // linger hint, and the giant body's hint once the hero is in its area.
    const std::vector<RshtShown> want{{15007, 137}, {15002, 125}, {20014, 120}, {15004, 128}};
    // Keeps the first appearance of each text, in order. A repeated request therefore does not
    // fail this check, though it still changes the digests.
    std::vector<RshtShown> firsts;
    for (const RshtShown& s : run->rig.shown)
        if (std::find(firsts.begin(), firsts.end(), s) == firsts.end()) firsts.push_back(s);
    EXPECT_EQ(firsts, want);
}

}  // namespace
}  // namespace qz::game
