// The zurorad help hints: area A's two hints by item 29 (the second only
// marked at first, silent once level byte 47 is set), area B's two by item
// 28 once cinematic 10 was seen; the remind rule's quiet spell; skipped
// areas; the watch of area D armed by grinding in area C and its story flag;
// hint 8005 switched off; level byte 47 set by grinding. A headless run of a
// walk through the areas, pinned.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/help_unit_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace zhp = zurorad_help_pvar;
using Asked = std::pair<int32_t, uint32_t>;
constexpr Asked kNothing{-1, 0};

// The areas: A cuboid 0 (140, 140), B cuboid 1 (90, 90), C cuboid 2
// (100, 146), D cuboid 3 (108, 146); elsewhere (120, 120).
struct HelpSpot {
    float x, y;
};
constexpr HelpSpot kAreaA{140, 140}, kAreaB{90, 90}, kAreaC{100, 146}, kAreaD{108, 146}, kNowhere{120, 120};

// The unit in row 1 with its 16-byte block naming the four cuboids; the
// help record idle at help level 8, clock 6000; nothing owned; cinematic 10
// seen; 128 level bytes.
struct ZuroradHelpRig : test::UnitArena {
    InventoryCopy inventory;
    test::ScriptedHelpUnitReadings readings;
    ZuroradHelpRig() : UnitArena(2) {
        MobyRecord& m = moby(test::kMe);
        m.class_id = kZuroradHelpClass;
        m.state = 1;
        m.pvars.assign(16, 0);
        for (const auto& [offset, cuboid] : {std::pair{zhp::kCuboidA, 0}, std::pair{zhp::kCuboidB, 1},
                                             std::pair{zhp::kCuboidC, 2}, std::pair{zhp::kCuboidD, 3}})
            word(offset, cuboid);
        ctx.inventory = &inventory;
        HelpState& h = game().help_state;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        h.progress.level = 8;
        h.progress.play_time = 6000;
        h.reset_word = -1;
        game().cinematic_seen.assign(20, 0);
        game().cinematic_seen[10] = 1;
        game().level_bytes.assign(128, 0);
        game().story_flags.assign(32, 0);
        set_help_unit_readings(&readings);
        at(kNowhere);
    }
    ~ZuroradHelpRig() { set_help_unit_readings(nullptr); }
    ZuroradHelpRig(const ZuroradHelpRig&) = delete;
    ZuroradHelpRig& operator=(const ZuroradHelpRig&) = delete;
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, test::kMe, offset, uint32_t(v)); }
    void at(HelpSpot s) { hero_at(s.x, s.y); }
    void clock(uint32_t t) { game().help_state.progress.play_time = t; }
    HintSlot entry(uint64_t e) { return help_record_slot(game(), e); }
    void set_entry(uint64_t e, int16_t shown, uint16_t stamp) {
        HintSlot s = entry(e);
        s.shown = shown;
        s.stamp = stamp;
        help_record_store(game(), e, s);
    }
    // One tick; what it asked for (message, entry), the request then cleared.
    Asked tick() {
        zurorad_help_update(ctx, test::kMe);
        HelpState& h = game().help_state;
        const Asked asked = h.reset_word == -1 ? kNothing : Asked{h.reset_word, h.pending_index};
        h.reset_word = -1;
        return asked;
    }
    bool story11() { return game().story_flags.at(11) != 0; }
};

TEST(ZuroradHelp, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U292 help"), &zurorad_help_update);
}

// Which hint each area gives at a first visit (every entry never met).
TEST(ZuroradHelp, EachAreaAsksForItsHint) {
    struct Case {
        const char* what;
        HelpSpot spot;
        uint32_t item;  // owned (0: none)
        bool seen10;
        Asked asked;
    };
    const Case cases[] = {
        {"A without item 29", kAreaA, 0, true, {8000, 48}},
        {"A with item 29: only marked", kAreaA, 29, true, kNothing},
        {"B without item 28", kAreaB, 0, true, {8002, 50}},
        {"B with item 28: only marked", kAreaB, 28, true, kNothing},
        {"B before cinematic 10", kAreaB, 0, false, kNothing},
        {"A owning item 28 only", kAreaA, 28, true, {8000, 48}},
        {"nowhere", kNowhere, 0, true, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuroradHelpRig rig;
        if (c.item != 0) rig.inventory.bytes[c.item] = 1;
        rig.game().cinematic_seen[10] = c.seen10 ? 1 : 0;
        rig.at(c.spot);
        EXPECT_EQ(rig.tick(), c.asked);
    }
    // Cinematic 10's flag read as 0 with a table of 10 flags.
    ZuroradHelpRig rig;
    rig.game().cinematic_seen.assign(10, 1);
    rig.at(kAreaB);
    EXPECT_EQ(rig.tick(), kNothing);
}

// The remind rule: within 1081 frames of the stamp the stamp moves up to
// the clock's minute and nothing is asked; at 1081 it is asked again; a
// busy help record or an entry switched off asks nothing.
TEST(ZuroradHelp, TheRemindRuleWaitsOutItsQuietSpell) {
    struct Case {
        const char* what;
        uint16_t stamp;
        uint32_t clock;
        int16_t shown;
        bool busy;
        Asked asked;
        uint16_t stamp_after;
    };
    const Case cases[] = {
        {"1080 after", 10, 7080, 1, false, kNothing, 11},
        {"1081 after", 10, 7081, 1, false, {8000, 48}, 10},
        {"quiet, the stamp already later", 12, 7000, 1, false, kNothing, 12},
        {"never shown", 0, 7000, 0, false, {8000, 48}, 0},
        {"busy", 0, 7000, 0, true, kNothing, 0},
        {"switched off", 0, 7000, -1, false, kNothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuroradHelpRig rig;
        rig.set_entry(48, c.shown, c.stamp);
        rig.clock(c.clock);
        rig.game().help_state.busy = c.busy ? 1 : 0;
        rig.at(kAreaA);
        EXPECT_EQ(rig.tick(), c.asked);
        EXPECT_EQ(rig.entry(48).stamp, c.stamp_after);
    }
}

// With item 29 the first visit marks entry 49 (count 1, the minute, the
// level's bit and bit 31); a later visit past the quiet spell asks for
// 8001; once level byte 47 is set it never does (a table of fewer than 48
// bytes counts as not set).
TEST(ZuroradHelp, HintEightThousandOneIsMarkedFirstAndSilencedByByte47) {
    ZuroradHelpRig rig;
    rig.inventory.bytes[29] = 1;
    rig.at(kAreaA);
    EXPECT_EQ(rig.tick(), kNothing);
    const HintSlot marked = rig.entry(49);
    EXPECT_EQ(marked.shown, 1);
    EXPECT_EQ(marked.stamp, 10);
    EXPECT_EQ(marked.level_mask, (1u << 8) | 0x80000000u);
    rig.clock(6000 + 1081);
    EXPECT_EQ(rig.tick(), (Asked{8001, 49}));
    for (const size_t bytes : {size_t{128}, size_t{40}}) {
        ZuroradHelpRig quiet;
        quiet.inventory.bytes[29] = 1;
        quiet.game().level_bytes.assign(bytes, 0);
        if (bytes > 47) quiet.game().level_bytes[47] = 1;
        quiet.set_entry(49, 1, 1);
        quiet.at(kAreaA);
        EXPECT_EQ(quiet.tick(), (bytes > 47 ? kNothing : Asked{8001, 49})) << bytes;
    }
}

// A cuboid of -1 or one the level does not have skips its area.
TEST(ZuroradHelp, AMissingCuboidSkipsTheArea) {
    for (const int32_t cuboid : {-1, 9}) {
        ZuroradHelpRig rig;
        rig.word(zhp::kCuboidA, cuboid);
        rig.at(kAreaA);
        EXPECT_EQ(rig.tick(), kNothing) << cuboid;
    }
}

// The watch of area D: armed by grinding (state kind 15) in area C, which
// grows the block to 20; in area D then story flag 11; a hurt on a rail
// (state 66) disarms it. In area D before that, or without grinding in C,
// nothing. Another mode value does nothing at all.
TEST(ZuroradHelp, GrindingInAreaCArmsTheStoryFlagOfAreaD) {
    ZuroradHelpRig rig;
    rig.at(kAreaD);
    rig.tick();
    EXPECT_FALSE(rig.story11());
    rig.at(kAreaC);
    rig.tick();
    EXPECT_EQ(rig.moby(test::kMe).pvars.size(), 16u) << "not grinding";
    rig.ctx.hero.state_kind = 15;
    rig.tick();
    ASSERT_EQ(rig.moby(test::kMe).pvars.size(), 20u);
    EXPECT_EQ(pvar_read_u32(rig.ctx.table, test::kMe, zhp::kMode), 1u);
    rig.ctx.hero.state_kind = 0;
    rig.ctx.hero.state = 66;
    rig.tick();
    EXPECT_EQ(pvar_read_u32(rig.ctx.table, test::kMe, zhp::kMode), 0u);
    rig.at(kAreaD);
    rig.ctx.hero.state = 0;
    rig.tick();
    EXPECT_FALSE(rig.story11()) << "disarmed";
    rig.word(zhp::kMode, 1);
    rig.tick();
    EXPECT_TRUE(rig.story11());
    ZuroradHelpRig other;
    other.moby(test::kMe).pvars.resize(20);
    other.word(zhp::kMode, 2);
    other.ctx.hero.state_kind = 15;
    other.at(kAreaC);
    other.tick();
    other.at(kAreaD);
    other.tick();
    EXPECT_EQ(pvar_read_u32(other.ctx.table, test::kMe, zhp::kMode), 2u);
    EXPECT_FALSE(other.story11());
}

// The hint-off reading above -0.1 switches entry 112 off, shown or not; at
// -0.1 it stays.
TEST(ZuroradHelp, TheHintOffReadingSwitches8005Off) {
    struct Case {
        float reading;
        int16_t shown;
        int16_t after;
    };
    for (const Case c : {Case{0.0f, 0, -1}, Case{-0.05f, 1, -1}, Case{-0.1f, 1, 1}, Case{-1.0f, 0, 0}}) {
        ZuroradHelpRig rig;
        rig.set_entry(112, c.shown, 0);
        rig.readings.hint_off = c.reading;
        rig.tick();
        EXPECT_EQ(rig.entry(112).shown, c.after) << c.reading;
    }
    // Area B comes before the switch in a tick: with item 28 the first tick
    // still asks for 8005, which is switched off after it; later ticks never.
    ZuroradHelpRig rig;
    rig.inventory.bytes[28] = 1;
    rig.set_entry(112, 1, 0);
    rig.readings.hint_off = 0.5f;
    rig.at(kAreaB);
    EXPECT_EQ(rig.tick(), (Asked{8005, 112}));
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(rig.tick(), kNothing);
    }
}

// Grinding sets level byte 47 once, logged; with a table of fewer than 48
// bytes only the log entry is made, every grinding tick.
TEST(ZuroradHelp, GrindingSetsLevelByte47) {
    for (const size_t bytes : {size_t{128}, size_t{47}}) {
        ZuroradHelpRig rig;
        rig.game().level_bytes.assign(bytes, 0);
        const size_t log = rig.game().change_log.size();
        rig.tick();
        EXPECT_EQ(rig.game().change_log.size(), log) << "not grinding";
        rig.ctx.hero.state_kind = 15;
        rig.tick();
        rig.tick();
        EXPECT_EQ(rig.game().level_bytes.size(), bytes);
        if (bytes > 47) {
            EXPECT_EQ(rig.game().level_bytes[47], 1);
            EXPECT_EQ(rig.game().change_log.size(), log + 1);
        } else {
            EXPECT_EQ(rig.game().change_log.size(), log + 2);
        }
        const ProgressChange& c = rig.game().change_log.back();
        EXPECT_EQ(c.index, 47u);
        EXPECT_EQ(c.small, 1u);
    }
}

// ---- Headless -------------------------------------------------------------

// 1,200 ticks of a walk, the clock 10 frames a tick from 6000: area A
// without item 29 (ticks 0-99); B without item 28 (150-199); B with it
// (250-299); A with item 29 (350-399); B (450-499) and A (550-599) again;
// C grinding (650-699); D (750-799); hurt on a rail at 800; A again
// (900-999); the hint-off reading raised from 1100. The help display takes
// each request at once and marks its entry shown.
struct ZuroradHelpRun {
    ZuroradHelpRig rig;
    std::vector<Asked> asked;
    void tick(uint64_t t) {
        rig.clock(uint32_t(6000 + t * 10));
        const auto in = [t](uint64_t a, uint64_t b) { return t >= a && t < b; };
        HelpSpot spot = kNowhere;
        if (in(0, 100) || in(350, 400) || in(550, 600) || in(900, 1000)) spot = kAreaA;
        if (in(150, 200) || in(250, 300) || in(450, 500)) spot = kAreaB;
        if (in(650, 700)) spot = kAreaC;
        if (in(750, 800)) spot = kAreaD;
        rig.at(spot);
        rig.inventory.bytes[28] = t >= 250 ? 1 : 0;
        rig.inventory.bytes[29] = t >= 350 ? 1 : 0;
        rig.ctx.hero.state_kind = in(650, 700) ? 15 : 0;
        rig.ctx.hero.state = t == 800 ? 66 : 0;
        rig.readings.hint_off = t >= 1100 ? 1.0f : -1.0f;
        const Asked a = rig.tick();
        if (a != kNothing) {
            asked.push_back(a);
            help_record_mark_shown(rig.game(), a.second);
        }
    }
};

void zurorad_help_digest(Digest& d, const std::unique_ptr<ZuroradHelpRun>& r) {
    GameState& g = r->rig.game();
    for (const uint64_t e : {48, 49, 50, 112}) {
        const HintSlot s = help_record_slot(g, e);
        d.add(s.level_mask, s.shown, s.stamp);
    }
    d.add(r->rig.moby(test::kMe).pvars, g.story_flags, g.level_bytes, uint64_t(g.change_log.size()),
          uint64_t(r->asked.size()));
}

const test::GoldenDigests kZuroradHelpGoldens[] = {
    {"ZuroradHelp", 1200, 0xd34db0066a0056dd,
     {0xccb44192caf720a6, 0xeff043106aa279ce, 0xeff043106aa279ce, 0x3ad8c45b4487a96b, 0x3ad8c45b4487a96b,
      0xfea54d471d32de8e, 0x5e8e007852054cb0, 0x5e8e007852054cb0, 0x010bf952bebc6f29, 0x010bf952bebc6f29,
      0x42cf49ef722beba5, 0x6b74994a8d4e9056, 0x6b74994a8d4e9056, 0xcb8e16f2f56067fd, 0x1bfb32cd18ae89c6,
      0x1bfb32cd18ae89c6, 0x1bfb32cd18ae89c6, 0x1bfb32cd18ae89c6, 0x1bfb32cd18ae89c6, 0x67a137351907e1e2,
      0x67a137351907e1e2}},
};

// The hints in order: 8000 and 8002 at once; 8005 and 8001 only marked at
// first and asked on the visit after; nothing in area A once grinding set
// level byte 47; the story flag raised in area D; 8005 switched off.
TEST(ZuroradHelpHeadless, TheHintsComeInOrder) {
    ZuroradHelpRun run;
    for (uint64_t t = 0; t < 1200; ++t) run.tick(t);
    const std::vector<Asked> expected{{8000, 48}, {8002, 50}, {8005, 112}, {8001, 49}};
    EXPECT_EQ(run.asked, expected);
    EXPECT_TRUE(run.rig.story11());
    EXPECT_EQ(run.rig.game().level_bytes[47], 1);
    EXPECT_EQ(run.rig.entry(112).shown, -1);
}

TEST(ZuroradHelpHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZuroradHelpRun>(); };
    const auto tick = [](std::unique_ptr<ZuroradHelpRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zurorad_help_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zurorad_help_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kZuroradHelpGoldens, "ZuroradHelp", digests));
    EXPECT_GT(test::distinct_digests(digests), 10u);
}

}  // namespace
}  // namespace qz::game
