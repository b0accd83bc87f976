// The trigger logic of level 13: the state-list test against a plain model
// over short blocks; the fading panel's start (shown, hidden, without a
// link), its 20-tick fades both ways, a reversal half-way, the fade that
// runs out while list A is met, the fade byte's limits and the spin; the
// relay's first tick, its toggling between the lists, the values it leaves
// alone and the link it loses; the watcher's start, its count, a slot taken
// by another class; and a headless chain of a watcher driving a panel and a
// relay, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zdt_fp = zidedi_fade_panel_pvar;
namespace zdt_fs = zidedi_fade_panel_state;
namespace zdt_rp = zidedi_relay_pvar;
namespace zdt_rm = zidedi_relay_mode;
namespace zdt_wp = zidedi_watch_pvar;
namespace zdt_ws = zidedi_watch_state;
using test::zidedi_state_list;

// The panel, relay and watcher rigs all put the unit under test in row 1. The link is the moby
// whose state the unit reads; the target is the one a relay writes to.
constexpr uint64_t kTrigUnit = 1, kTrigLink = 2, kTrigTarget = 3;
// The panel shows itself on state 7 and hides on 9; the relay takes the same two as its lists A
// and B. State 1, which the rigs give the link at first, is in neither list.
constexpr uint8_t kTrigShowState = 7, kTrigHideState = 9;

// ---- The state list ----------------------------------------------------------------

TEST(ZidediStateInPvarList, MatchesAPlainModelOverShortBlocks) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    MobyArray& t = level.table;
    uint32_t seed = 12345;
    // A fixed seed makes the blocks the same on each run. Three bits are kept, so the bytes lie in
    // 0 to 7, the same range as the tested states, and matches are frequent.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16 & 7u);
    };
    int matched = 0, cases = 0;
    // Lengths and offsets are chosen so that many lists are cut by the end of the block. With
    // length 8 and offset 5 only bytes 5, 6 and 7 count; with length 3 and offset 10 nothing does,
    // and the answer must be false.
    for (uint64_t length = 0; length <= 14; ++length) {
        for (uint64_t offset = 0; offset <= 10; ++offset) {
            for (uint8_t state = 0; state < 8; ++state) {
                std::vector<uint8_t> block(length);
                for (uint8_t& b : block) b = next();
                t.records[kTrigUnit].pvars = block;
                t.records[kTrigLink].state = state;
                // The six bytes from the offset that the block holds.
                bool want = false;
                for (uint64_t k = offset; k < offset + 6 && k < length; ++k) want = want || block[k] == state;
                EXPECT_EQ(state_in_pvar_list(t, kTrigUnit, kTrigLink, offset), want)
                    << "length " << length << " offset " << offset << " state " << int(state);
                matched += want ? 1 : 0;
                ++cases;
            }
        }
    }
    // Guards against a test that proves little: of the 15 * 11 * 8 = 1320 cases more than 165 must
    // match and more than 165 must not, so a function with a constant answer could not pass
    // unnoticed.
    EXPECT_GT(matched, cases / 8);
    EXPECT_LT(matched, cases - cases / 8);
    // The seventh byte lies outside the list.
    t.records[kTrigUnit].pvars = {1, 1, 1, 1, 1, 1, 5};
    // From offset 0 the list covers bytes 0 to 5, all of them 1; from offset 1 it covers bytes 1
    // to 6 and so takes in the 5.
    t.records[kTrigLink].state = 5;
    EXPECT_FALSE(state_in_pvar_list(t, kTrigUnit, kTrigLink, 0));
    EXPECT_TRUE(state_in_pvar_list(t, kTrigUnit, kTrigLink, 1));
}

// ---- The fading panel --------------------------------------------------------------

constexpr uint8_t kTrigPanelGrid = 1;

// A panel in row 1 linked to row 2 (state 1): shown on state 7, hidden on
// state 9; its class's template keeps it in the grid.
struct PanelTrigRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    uint64_t frame = 1;
    // The template has to be in place before the first tick, because the panel takes its grid
    // value from it when it is shown. Passing another `link` lets a test start the panel with a
    // row that doesn't exist.
    explicit PanelTrigRig(bool start_hidden = false, int32_t link = int32_t(kTrigLink)) {
        level.game.current_level = 13;
        MobySpawnTemplate tpl;
        tpl.kept_in_grid = 1;
        tpl.simple = 0;
        level.classes->templates[kZidediFadePanelClass] = tpl;
        // The states used by the tests sit first in list A and second in list B, so a check of
        // only the first entry of a list would fail.
        test::zidedi_fade_panel(level.table, kTrigUnit, link, zidedi_state_list({kTrigShowState, 30}),
                                zidedi_state_list({40, kTrigHideState}), start_hidden);
        m(kTrigLink).class_id = 100;
        m(kTrigLink).state = 1;
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    MobyRecord& panel() { return m(kTrigUnit); }
    float fade() { return pvar_read_word(level.table, kTrigUnit, zdt_fp::kFade).to_host(); }
    // Writes the fade behind the panel's back, without changing its state. Tests use it to reach
    // values that the steps of 0.05 would not give.
    void set_fade(float v) { pvar_write_f32(level.table, kTrigUnit, zdt_fp::kFade, f(v)); }
    int32_t spin() { return static_cast<int32_t>(pvar_read_u32(level.table, kTrigUnit, zdt_fp::kSpin)); }
    void link_state(uint8_t s) { m(kTrigLink).state = s; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zidedi_fade_panel_update(ctx, kTrigUnit);
    }
    // Ticks until the panel's state is `s` (at most `limit`); the count.
    int ticks_until(uint8_t s, int limit = 60) {
        // Counts from 1, so a state reached by the very next tick gives 1. The panel is ticked at
        // least once, even if it is already in the state asked for.
        for (int n = 1; n <= limit; ++n) {
            tick();
            if (panel().state == s) return n;
        }
        // No real count equals -1, so a panel that gets stuck fails the comparison instead of
        // looping on.
        return -1;
    }
};

TEST(ZidediFadePanel, StartsShownOrHidden) {
    PanelTrigRig shown;
    // A flag set beforehand must survive the start: 0x0100 together with the added 0x0a08 gives
    // the 0x0b08 expected below.
    shown.panel().flags = 0x0100;
    shown.panel().pvars.resize(20);  // a short block is grown first
    shown.tick();
    const MobyRecord& s = shown.panel();
    EXPECT_EQ(s.state, zdt_fs::kShown);
    EXPECT_EQ(s.pvars.size(), zdt_fp::kBlock);
    EXPECT_EQ(shown.fade(), 1.0f);
    EXPECT_EQ(s.fade_byte, 20);
    EXPECT_EQ(s.kept_in_grid, kTrigPanelGrid);
    EXPECT_EQ(s.flags, 0x0b08);
    EXPECT_EQ(s.colour, (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x00}));
    // The first tick already turns the panel by one step of 192, so the start and the spin happen
    // in the same update.
    EXPECT_EQ(shown.spin(), 192);

    PanelTrigRig hidden(true);
    // Set to 1 first, so that the 0 checked below must have been written by the start of a hidden
    // panel and can't be a leftover default.
    hidden.panel().kept_in_grid = 1;
    hidden.tick();
    const MobyRecord& h = hidden.panel();
    EXPECT_EQ(h.state, zdt_fs::kHidden);
    EXPECT_EQ(hidden.fade(), 0.0f);
    EXPECT_EQ(h.fade_byte, 0);
    EXPECT_EQ(h.kept_in_grid, 0);
    EXPECT_EQ(h.flags & 0xa08, 0xa08);
}

TEST(ZidediFadePanel, TheStartWithoutAValidLinkRemovesThePanel) {
    struct Case {
        const char* what;
        int32_t link;
        bool removed;
    };
    const Case cases[] = {
        {"row 0", 0, false},        {"the linked row", int32_t(kTrigLink), false}, {"negative", -1, true},
        {"past the table", 7, true}, {"one short of the table", 6, false},
    };
    for (const Case& c : cases) {
        PanelTrigRig r(false, c.link);
        // The link values in the cases are chosen for a table of exactly seven rows: 6 is the last
        // valid one and 7 the first beyond it. If the rig's size changes, this stops the test
        // before the cases mislead.
        ASSERT_EQ(r.level.table.size(), 7u);
        r.tick();
        EXPECT_EQ(moby_state::is_removed(r.panel().state), c.removed) << c.what;
    }
    // A link lost later only stops the panel from reacting.
    PanelTrigRig later;
    later.tick();
    pvar_write_u32(later.level.table, kTrigUnit, zdt_fp::kLink, static_cast<uint32_t>(-1));
    later.link_state(kTrigHideState);
    // Row 2 is in the hiding state during these ticks, yet the panel no longer points at it. It
    // neither fades nor removes itself, since the check that removes belongs to the start alone.
    for (int n = 0; n < 5; ++n) later.tick();
    EXPECT_EQ(later.panel().state, zdt_fs::kShown);
}

TEST(ZidediFadePanel, FadesOutAndInOverTwentyTicks) {
    PanelTrigRig r;
    r.tick();
    // A change of direction takes a tick of its own. The first tick only switches the state and
    // the grid value; the twenty fading ticks are counted after it, so hiding takes 21 ticks from
    // here.
    r.link_state(kTrigHideState);
    r.tick();
    EXPECT_EQ(r.panel().state, zdt_fs::kFadingOut) << "list B is met";
    EXPECT_EQ(r.panel().kept_in_grid, 0);
    EXPECT_EQ(r.fade(), 1.0f) << "the turn itself does not fade";
    r.link_state(1);  // neither list: the fade goes on
    std::vector<uint8_t> bytes;
    int n = 0;
    // The bound keeps a panel that never gets hidden from hanging the test; the count of 20 then
    // fails instead.
    while (r.panel().state == zdt_fs::kFadingOut && n < 40) {
        r.tick();
        bytes.push_back(r.panel().fade_byte);
        ++n;
    }
    EXPECT_EQ(n, 20);
    // After one step the fade is 0.95, and 0.95 * 20 gives 19.
    EXPECT_EQ(bytes.front(), 19);
    // Going through the bytes backwards, sorted means that they never rise from one tick to the
    // next while fading out.
    EXPECT_TRUE(std::is_sorted(bytes.rbegin(), bytes.rend()));
    EXPECT_EQ(bytes.back(), 0);
    const MobyRecord& hid = r.panel();
    EXPECT_EQ(hid.state, zdt_fs::kHidden);
    EXPECT_EQ(r.fade(), 0.0f);
    EXPECT_EQ(hid.always_active, 0);
    EXPECT_EQ(hid.flags & moby_flag::kSimple, moby_flag::kSimple);
    EXPECT_EQ(hid.kept_in_grid, 0);

    r.link_state(kTrigShowState);
    // Leaving the hidden state undoes what hiding did: the panel is active again, the simple flag
    // is cleared and the grid value returns from the template. All this happens on the turning
    // tick, while the fade is still 0.
    r.tick();
    EXPECT_EQ(r.panel().state, zdt_fs::kFadingIn);
    EXPECT_EQ(r.panel().always_active, 1);
    EXPECT_EQ(r.panel().flags & moby_flag::kSimple, 0);
    EXPECT_EQ(r.panel().kept_in_grid, kTrigPanelGrid);
    EXPECT_EQ(r.fade(), 0.0f) << "the turn itself does not fade";
    EXPECT_EQ(r.ticks_until(zdt_fs::kShown), 20);
    EXPECT_EQ(r.fade(), 1.0f);
    EXPECT_EQ(r.panel().fade_byte, 20);
    EXPECT_EQ(r.panel().kept_in_grid, kTrigPanelGrid);
}

TEST(ZidediFadePanel, AReversalGoesOnFromTheCurrentFade) {
    struct Case {
        int out_ticks;   // fading ticks before list A is met
        int back_ticks;  // ticks from the reversal until shown
    };
    // The reversal's tick still fades out; then 0.05 a tick back up.
    // (In single precision 0.45 needs twelve steps to pass 1.)
    const Case cases[] = {{1, 4}, {5, 8}, {10, 13}};
    // With one fading tick the fade goes 1.0, 0.95, and 0.90 on the reversal's tick. Two steps up
    // only bring it back to about 1 and the third passes it, so the count is 1 + 3 = 4.
    for (const Case& c : cases) {
        PanelTrigRig r;
        r.tick();
        r.link_state(kTrigHideState);
        r.tick();
        r.link_state(1);
        for (int n = 0; n < c.out_ticks; ++n) r.tick();
        const float before = r.fade();
        r.link_state(kTrigShowState);
        r.tick();
        EXPECT_EQ(r.panel().state, zdt_fs::kFadingIn) << c.out_ticks;
        EXPECT_EQ(r.panel().kept_in_grid, kTrigPanelGrid);
        EXPECT_LT(r.fade(), before) << c.out_ticks;
        r.link_state(1);
        // The added 1 is the reversal's own tick, which has already run before the counting
        // starts.
        EXPECT_EQ(r.ticks_until(zdt_fs::kShown) + 1, c.back_ticks) << c.out_ticks;
    }
    // And half-way back in, list B turns it out again from there.
    PanelTrigRig r(true);
    // The same from the other side: the first tick starts the panel hidden, the tick with list A
    // turns it, and ten more bring the fade to 0.5.
    r.tick();
    r.link_state(kTrigShowState);
    r.tick();
    r.link_state(1);
    for (int n = 0; n < 10; ++n) r.tick();
    EXPECT_NEAR(r.fade(), 0.5f, 1e-5f);
    r.link_state(kTrigHideState);
    r.tick();
    EXPECT_EQ(r.panel().state, zdt_fs::kFadingOut);
    EXPECT_EQ(r.panel().kept_in_grid, 0);
    EXPECT_NEAR(r.fade(), 0.55f, 1e-5f) << "the reversal's tick still fades in";
    r.link_state(1);
    // From 0.55, eleven steps of 0.05 only come down to about 0; the state changes on the twelfth.
    EXPECT_EQ(r.ticks_until(zdt_fs::kHidden), 12);
}

TEST(ZidediFadePanel, AFadeRunningOutWhileListAIsMetEndsHidden) {
    PanelTrigRig r;
    r.tick();
    r.link_state(kTrigHideState);
    r.tick();
    // One step of 0.05 takes 0.03 below zero, so this tick both ends the fade and meets list A.
    // The end of the fade wins, and the fade is held at 0 rather than going negative.
    r.set_fade(0.03f);
    r.link_state(kTrigShowState);
    r.tick();
    EXPECT_EQ(r.panel().state, zdt_fs::kHidden);
    EXPECT_EQ(r.fade(), 0.0f);
    EXPECT_EQ(r.panel().kept_in_grid, 0);
    EXPECT_EQ(r.panel().always_active, 0);
    // So does list A met on the twentieth fading tick.
    PanelTrigRig late;
    late.tick();
    late.link_state(kTrigHideState);
    late.tick();
    late.link_state(1);
    // After nineteen fading ticks the panel is one step from hidden. Meeting list A on the next
    // tick comes too late to turn it round.
    for (int n = 0; n < 19; ++n) late.tick();
    ASSERT_EQ(late.panel().state, zdt_fs::kFadingOut);
    late.link_state(kTrigShowState);
    late.tick();
    EXPECT_EQ(late.panel().state, zdt_fs::kHidden);
    // The next tick sees list A from the hidden state.
    r.tick();
    EXPECT_EQ(r.panel().state, zdt_fs::kFadingIn);
    EXPECT_EQ(r.panel().always_active, 1);
}

TEST(ZidediFadePanel, TheFadeByteIsTheFadeInTwentiethsWithinItsByte) {
    struct Case {
        float fade;
        uint8_t byte;
    };
    // The product is cut, not rounded: 0.99 * 20 = 19.8 gives 19. Beyond the byte it stops at the
    // ends, so 13 * 20 = 260 gives 255 and -0.5 gives 0; a fade that is not a number counts as 0.
    const Case cases[] = {
        {0.5f, 10},
        {0.99f, 19},
        {12.0f, 240},
        {13.0f, 255},
        {1e30f, 255},
        {-0.5f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases) {
        PanelTrigRig r;
        // The first tick must come before the fade is set, because the start writes the fade
        // itself and would replace the value of the case.
        r.tick();
        r.set_fade(c.fade);  // state 1 leaves the fade alone
        r.tick();
        EXPECT_EQ(r.panel().fade_byte, c.byte) << c.fade;
    }
}

TEST(ZidediFadePanel, SpinsOnTheClassFirstSharedAngle) {
    PanelTrigRig r;
    r.tick();
    pvar_write_u32(r.level.table, kTrigUnit, zdt_fp::kSpin, 4000);
    r.tick();
    // The spin wraps at 4096: 4000 + 192 = 4192, which leaves 96.
    EXPECT_EQ(r.spin(), 96);
    // The shared angle counts its own two steps and does not follow the 4000 written into the
    // panel's block: 2 * 192 - 4096 = -3712.
    EXPECT_EQ(r.level.game.shared_angles.at(kZidediFadePanelClass)[0], 192 + 192 - 4096);
    EXPECT_EQ(r.level.game.shared_angles.at(kZidediFadePanelClass)[1], 0);
}

// ---- The relay ---------------------------------------------------------------------

// A relay in row 1 linked to row 2 (state 1) with its target in row 3: on
// list A {7} the target gets state 20 and group control 22, the relay 24
// and 26; on list B {9} 21, 23, 25 and 27.
struct RelayTrigRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    uint64_t frame = 1;
    // The eight values come in pairs, list A's before list B's: the target's state, the target's
    // group control, the relay's own state, the relay's own group control. A value at an even
    // index therefore belongs to list A.
    explicit RelayTrigRig(bool start_on_b = false, std::array<uint8_t, 8> values = {20, 21, 22, 23, 24, 25, 26, 27}) {
        level.game.current_level = 13;
        test::zidedi_relay(level.table, kTrigUnit, int32_t(kTrigLink), int32_t(kTrigTarget),
                           zidedi_state_list({kTrigShowState}), zidedi_state_list({kTrigHideState}), values,
                           start_on_b);
        for (const uint64_t row : {kTrigLink, kTrigTarget}) {
            m(row).class_id = 100;
            m(row).state = 1;
        }
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    // The mode in the block says which list the relay waits for. It is separate from the relay's
    // own state, which the relay may overwrite with one of its values.
    uint8_t mode() { return m(kTrigUnit).pvars.at(zdt_rp::kMode); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zidedi_relay_update(ctx, kTrigUnit);
    }
};

TEST(ZidediRelay, TheFirstTickOnlyPicksTheList) {
    for (const bool on_b : {false, true}) {
        RelayTrigRig r(on_b);
        if (!on_b) r.m(kTrigUnit).pvars.resize(24);  // grown first
        // The link already meets the list that the relay is about to wait for. A first tick that
        // went on to test the list would set the target, and the check for state 1 would fail.
        r.m(kTrigLink).state = on_b ? kTrigHideState : kTrigShowState;
        r.tick();
        EXPECT_EQ(r.m(kTrigUnit).pvars.size(), zdt_rp::kBlock);
        EXPECT_EQ(r.mode(), on_b ? zdt_rm::kAwaitB : zdt_rm::kAwaitA);
        EXPECT_EQ(r.m(kTrigTarget).state, 1) << "nothing is set on the first tick";
        EXPECT_EQ(r.m(kTrigUnit).state, 0);
    }
    // A short block loses its start byte: it waits for list A.
    RelayTrigRig shortened(true);
    shortened.m(kTrigUnit).pvars.resize(20);
    shortened.tick();
    EXPECT_EQ(shortened.mode(), zdt_rm::kAwaitA);
}

TEST(ZidediRelay, TogglesBetweenTheLists) {
    RelayTrigRig r;
    r.tick();
    // The relay looks only at the list it waits for. A state from the other list is not remembered
    // either: it has no effect now and none later.
    r.m(kTrigLink).state = kTrigHideState;  // list B while waiting for A
    r.tick();
    EXPECT_EQ(r.mode(), zdt_rm::kAwaitA);
    EXPECT_EQ(r.m(kTrigTarget).state, 1);
    r.m(kTrigLink).state = kTrigShowState;
    r.tick();
    EXPECT_EQ(r.mode(), zdt_rm::kAwaitB);
    EXPECT_EQ(r.m(kTrigTarget).state, 20);
    EXPECT_EQ(r.m(kTrigTarget).scene_state, 22);
    EXPECT_EQ(r.m(kTrigUnit).state, 24);
    EXPECT_EQ(r.m(kTrigUnit).scene_state, 26);
    // List A again while waiting for B: nothing.
    r.m(kTrigTarget).state = 1;
    // Standing in list A does not fire again, so the target keeps the 1 just written. The relay
    // has to see list B before list A counts once more.
    r.tick();
    EXPECT_EQ(r.m(kTrigTarget).state, 1);
    r.m(kTrigLink).state = kTrigHideState;
    r.tick();
    EXPECT_EQ(r.mode(), zdt_rm::kAwaitA);
    EXPECT_EQ(r.m(kTrigTarget).state, 21);
    EXPECT_EQ(r.m(kTrigTarget).scene_state, 23);
    EXPECT_EQ(r.m(kTrigUnit).state, 25);
    EXPECT_EQ(r.m(kTrigUnit).scene_state, 27);
    // A mode the level wrote that is none of the three: nothing.
    pvar_write_u8(r.level.table, kTrigUnit, zdt_rp::kMode, 3);
    // Mode 3 is none the relay knows, so even a link in list A leads to nothing and the mode is
    // not put right.
    r.m(kTrigLink).state = kTrigShowState;
    r.tick();
    EXPECT_EQ(r.mode(), 3);
    EXPECT_EQ(r.m(kTrigTarget).state, 21);
}

TEST(ZidediRelay, LeavesAloneWhatIs255AndWhatItCannotReach) {
    struct Case {
        const char* what;
        std::array<uint8_t, 8> values;
        int32_t target;
        uint8_t target_state, target_control, own_state, own_control;
    };
    // In all of these the relay still moves on to waiting for list B, whether or not it could set
    // anything. Only 255 means leave alone; 0 is written like any other value, as the last case
    // shows.
    const Case cases[] = {
        {"every value 255", {255, 255, 255, 255, 255, 255, 255, 255}, int32_t(kTrigTarget), 1, 5, 0, 6},
        {"the target's only", {20, 21, 22, 23, 255, 255, 255, 255}, int32_t(kTrigTarget), 20, 22, 0, 6},
        {"the own only", {255, 255, 255, 255, 24, 25, 26, 27}, int32_t(kTrigTarget), 1, 5, 24, 26},
        {"no target", {20, 21, 22, 23, 24, 25, 26, 27}, -1, 1, 5, 24, 26},
        {"a target past the table", {20, 21, 22, 23, 24, 25, 26, 27}, 7, 1, 5, 24, 26},
        {"state 0 and control 0 are set", {0, 0, 0, 0, 0, 0, 0, 0}, int32_t(kTrigTarget), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RelayTrigRig r(false, c.values);
        // The rig's constructor always uses row 3 as target, so the case's own target is written
        // over it here, before the relay's first tick.
        pvar_write_u32(r.level.table, kTrigUnit, zdt_rp::kTarget, static_cast<uint32_t>(c.target));
        // Marks on both mobys, 5 and 6, tell a control value that was left alone from one that was
        // set to 0.
        r.m(kTrigTarget).scene_state = 5;
        r.m(kTrigUnit).scene_state = 6;
        r.tick();
        r.m(kTrigLink).state = kTrigShowState;
        r.tick();
        EXPECT_EQ(r.mode(), zdt_rm::kAwaitB) << c.what;
        EXPECT_EQ(r.m(kTrigTarget).state, c.target_state) << c.what;
        EXPECT_EQ(r.m(kTrigTarget).scene_state, c.target_control) << c.what;
        EXPECT_EQ(r.m(kTrigUnit).state, c.own_state) << c.what;
        EXPECT_EQ(r.m(kTrigUnit).scene_state, c.own_control) << c.what;
    }
}

TEST(ZidediRelay, AnInvalidLinkRemovesOnlyAnUnsetRelay) {
    struct Case {
        int32_t link;
        uint8_t mode;
        bool removed;
    };
    // Rows 6 and 0 are the ends of the seven-row table and are valid. The same bad links remove a
    // relay that has not started but leave a waiting one in place.
    const Case cases[] = {
        {-1, zdt_rm::kUnset, true},  {7, zdt_rm::kUnset, true},   {6, zdt_rm::kUnset, false}, {0, zdt_rm::kUnset, false},
        {-1, zdt_rm::kAwaitA, false}, {7, zdt_rm::kAwaitB, false},
    };
    for (const Case& c : cases) {
        RelayTrigRig r;
        pvar_write_u32(r.level.table, kTrigUnit, zdt_rp::kLink, static_cast<uint32_t>(c.link));
        pvar_write_u8(r.level.table, kTrigUnit, zdt_rp::kMode, c.mode);
        r.tick();
        EXPECT_EQ(moby_state::is_removed(r.m(kTrigUnit).state), c.removed) << c.link << " mode " << int(c.mode);
        // Only the bad links are checked for an unchanged mode, because an unset relay with a
        // valid link goes on to pick its list in this tick.
        if (c.link < 0 || c.link >= 7) {
            EXPECT_EQ(r.mode(), c.mode) << "an invalid link keeps the mode";
        }
    }
}

// ---- The watcher -------------------------------------------------------------------

// A watcher in row 1 over rows 2..5 (class 100, state 1), threshold 3.
struct WatchTrigRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 2);
    uint64_t frame = 1;
    // A threshold of 3 over four mobys lets one be lost without consequence, so the tests can tell
    // how a single slot is counted by losing a second.
    explicit WatchTrigRig(int32_t threshold = 3, std::array<int32_t, 4> rows = {2, 3, 4, 5}) {
        test::zidedi_watcher(level.table, kTrigUnit, threshold, rows);
        for (uint64_t row = 2; row <= 5; ++row) {
            m(row).class_id = 100;
            m(row).state = 1;
        }
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    int32_t seen(uint64_t k) {
        // The stored word is read as signed, so that the mark for an empty slot comes out as -1
        // and differs from any class number.
        return static_cast<int32_t>(pvar_read_u32(level.table, kTrigUnit, zdt_wp::kSeen + 4 * k));
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zidedi_watch_update(ctx, kTrigUnit);
    }
};

TEST(ZidediWatch, StartsBySeeingTheWatchedClasses) {
    WatchTrigRig r(3, {2, -1, 4, 9});
    // A class of its own shows that the watcher notes what it finds in the row, not a fixed
    // number.
    r.m(2).class_id = 321;
    r.m(4).state = moby_state::kRemoved;
    // The starting tick notes the classes but does not count. Only one slot of four is filled
    // against a threshold of 3, and yet the watcher is still there after this tick.
    r.tick();
    EXPECT_EQ(r.m(kTrigUnit).state, zdt_ws::kWatching);
    EXPECT_EQ(r.seen(0), 321);
    EXPECT_EQ(r.seen(1), -1) << "a negative row";
    EXPECT_EQ(r.seen(2), -1) << "a removed moby";
    EXPECT_EQ(r.seen(3), -1) << "a row past the table";
    // One remains of three: removed on the next tick.
    r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.m(kTrigUnit).state));

    // Row 0 is a moby like any other.
    WatchTrigRig zero(1, {0, -1, -1, -1});
    zero.m(0).class_id = 55;
    zero.m(0).state = 1;
    zero.tick();
    EXPECT_EQ(zero.seen(0), 55);
    // One counted moby meets the threshold of 1. If row 0 were treated as no row, the watcher
    // would be gone after this tick.
    zero.tick();
    EXPECT_EQ(zero.m(kTrigUnit).state, zdt_ws::kWatching);

    // A threshold of 0 switches the watcher off for good.
    WatchTrigRig off(0);
    // The classes are noted even with threshold 0, which is why slot 0 still reads 100 at the end.
    // Later ticks neither count nor update the slots, though all four mobys are removed by then.
    off.tick();
    EXPECT_EQ(off.m(kTrigUnit).state, zdt_ws::kOff);
    for (uint64_t row = 2; row <= 5; ++row) off.m(row).state = moby_state::kRemoved;
    off.tick();
    EXPECT_EQ(off.m(kTrigUnit).state, zdt_ws::kOff);
    EXPECT_EQ(off.seen(0), 100);

    // A block short of 64 bytes: nothing at all.
    WatchTrigRig short_block;
    // One byte short is enough. Unlike the panel and the relay, the watcher doesn't grow its
    // block; it returns without starting.
    short_block.m(kTrigUnit).pvars.resize(63);
    short_block.tick();
    EXPECT_EQ(short_block.m(kTrigUnit).state, zdt_ws::kStart);
    EXPECT_EQ(short_block.m(kTrigUnit).pvars.size(), 63u);
}

TEST(ZidediWatch, RemovesItselfWhenFewerThanTheThresholdRemain) {
    struct Case {
        const char* what;
        std::function<void(WatchTrigRig&)> change;
        bool removed;
        int32_t seen2;  // the seen class of the watched row 4 afterwards
    };
    // Each change touches row 4, the third slot, and most also remove row 5. With rows 2 and 3
    // untouched, the watcher then survives only if row 4 still counts: 3 is enough, 2 is not.
    const Case cases[] = {
        {"all four", [](WatchTrigRig&) {}, false, 100},
        {"one removed (253)", [](WatchTrigRig& r) { r.m(4).state = moby_state::kRemovedStatic; }, false, -1},
        {"one dormant still counts", [](WatchTrigRig& r) { r.m(4).state = 200; }, false, 100},
        {"two removed", [](WatchTrigRig& r) { r.m(4).state = r.m(5).state = moby_state::kRemoved; }, true, -1},
        {"the slot taken by another class",
         [](WatchTrigRig& r) {
             // Row 4 is alive, but its class 101 differs from the 100 noted at the start, so the
             // slot is cleared to -1 and only two mobys count.
             r.m(4).class_id = 101;
             r.m(5).state = moby_state::kRemoved;
         },
         true, -1},
        {"the slot taken by the same class",
         [](WatchTrigRig& r) {
             r.m(4).state = 1;
             r.m(5).state = moby_state::kRemoved;
         },
         false, 100},
        {"the row turned negative",
         [](WatchTrigRig& r) {
             // The rows are four bytes apart, so this is the third entry, the one whose noted
             // class is `seen(2)`.
             pvar_write_u32(r.level.table, kTrigUnit, zdt_wp::kRows + 8, static_cast<uint32_t>(-1));
             r.m(5).state = moby_state::kRemoved;
         },
         true, -1},
    };
    for (const Case& c : cases) {
        WatchTrigRig r;
        // This tick has to come before the change, because the classes noted now are what the next
        // tick compares with.
        r.tick();
        c.change(r);
        r.tick();
        EXPECT_EQ(moby_state::is_removed(r.m(kTrigUnit).state), c.removed) << c.what;
        EXPECT_EQ(r.seen(2), c.seen2) << c.what;
    }
    // A moby once lost stays lost, even when its class comes back.
    WatchTrigRig r(4);
    r.tick();
    r.m(4).class_id = 101;
    r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.m(kTrigUnit).state));
    WatchTrigRig back(3);
    back.tick();
    back.m(4).class_id = 101;
    // Row 4 is lost here but three others remain, so the watcher stays, with the slot cleared.
    // That is needed to test the return of the class on a watcher that is still running.
    back.tick();
    back.m(4).class_id = 100;
    // If row 4 counted again, three would remain and the watcher would stay. With its slot cleared
    // only rows 2 and 3 count.
    back.m(5).state = moby_state::kRemoved;
    back.tick();
    EXPECT_TRUE(moby_state::is_removed(back.m(kTrigUnit).state)) << "row 4 no longer counts";
}

TEST(ZidediTrigger, TheRegistryRowsRunTheUnits) {
    // Compares addresses, so a row that names another unit's routine fails here even if that
    // routine would behave alike.
    EXPECT_EQ(test::only_row_routine("U471 674"), &zidedi_fade_panel_update);
    EXPECT_EQ(test::only_row_routine("U470 667"), &zidedi_relay_update);
    EXPECT_EQ(test::only_row_routine("U436 1577"), &zidedi_watch_update);
}

// ---- Headless ----------------------------------------------------------------------

// A watcher (row 1, threshold 3) over four mobys in rows 2..5, which leave
// one by one at ticks 100, 180, 260 and 340; a panel (row 6) shown while the
// watcher watches and hidden once it is removed, a relay (row 7) that on the
// watcher's removal sets its target (row 8) to state 5 and group control 3,
// and a second panel (row 9) linked to the target, shown by its state 5. At
// tick 400 a moby of class 100 takes the watcher's slot in state 1, which
// the relay reads as list B: the target goes back to 1 and the second panel
// fades out. 600 ticks.
struct ChainTrigRun {
    test::MobyRunLevel level = test::MobyRunLevel::plain(10, 2);
    uint64_t frame = 1;
    ChainTrigRun() {
        level.game.current_level = 13;
        MobySpawnTemplate tpl;
        tpl.kept_in_grid = 1;
        level.classes->templates[kZidediFadePanelClass] = tpl;
        MobyArray& t = level.table;
        test::zidedi_watcher(t, 1, 3, {2, 3, 4, 5});
        for (uint64_t row = 2; row <= 5; ++row) {
            t.records[row].class_id = 100;
            t.records[row].state = 1;
        }
        // The panel starts hidden and waits for the watcher's watching state. List B holds both
        // removed states, so it does not matter which of them the watcher ends in.
        test::zidedi_fade_panel(t, 6, 1, zidedi_state_list({zdt_ws::kWatching}),
                                zidedi_state_list({moby_state::kRemovedStatic, moby_state::kRemoved}), true);
        // On list A the target gets state 5 and group control 3; on list B it gets state 1, and
        // the 255 leaves its control at 3. The relay's own state and control stay as they are.
        test::zidedi_relay(t, 7, 1, 8, zidedi_state_list({moby_state::kRemovedStatic, moby_state::kRemoved}),
                           zidedi_state_list({1}), {5, 1, 3, 255, 255, 255, 255, 255}, false);
        t.records[8].class_id = 100;
        t.records[8].state = 1;
        test::zidedi_fade_panel(t, 9, 8, zidedi_state_list({5}), zidedi_state_list({1}), true);
    }
    void tick(uint64_t tick) {
        MobyArray& t = level.table;
        // Step k takes row 2 + k away at tick 100 + 80k. The write comes before the units run, so
        // the watcher notices in the same tick.
        for (uint64_t k = 0; k < 4; ++k)
            if (tick == 100 + 80 * k) t.records[2 + k].state = moby_state::kRemovedStatic;
        // The class must change along with the state: as class 100 the row is no longer run as a
        // watcher, while the panel and the relay linked to it go on reading its state.
        if (tick == 400) {
            t.records[1].class_id = 100;
            t.records[1].state = 1;
        }
        ServicesContext ctx = level.context(frame++);
        // Rows run in rising order, so a change passes down the chain within one tick: watcher in
        // row 1, panel in row 6, relay in row 7, second panel in row 9. Another order would delay
        // the pinned events.
        for (uint64_t row = 1; row < t.size(); ++row) {
            if (moby_state::is_removed(t.records[row].state)) continue;
            const uint16_t c = t.records[row].class_id;
            if (c == kZidediWatchClass) zidedi_watch_update(ctx, row);
            else if (c == kZidediFadePanelClass) zidedi_fade_panel_update(ctx, row);
            else if (c == kZidediRelayClass) zidedi_relay_update(ctx, row);
        }
    }
};

void chain_trig_digest(Digest& d, const std::unique_ptr<ChainTrigRun>& r) {
    // The fields cover what the three units write: states and control bytes, the panel's look and
    // grid values, and the blocks with their modes, fades and noted classes.
    for (const MobyRecord& m : r->level.table.records)
        d.add(m.class_id, m.state, m.scene_state, m.fade_byte, m.colour, m.flags, m.kept_in_grid, m.always_active,
              m.pvars);
    for (const auto& [key, pair] : r->level.game.shared_angles) d.add(key, pair);
    const GameState& g = r->level.game;
    // Requests go in by number only. One more or one less changes the digest, but a different
    // request in place of another does not.
    d.add(g.flow_requests.size(), g.scene_requests.size(), g.level_bytes, g.destroyed_towers);
    d.add(r->level.seed);
}

// These values fix the chain's whole setup, the running order of the rows and the order of fields
// in the digest, so a change to any of them means new values.
const test::GoldenDigests kChainTrigGoldens[] = {
    {"ZidediTriggerChain", 600, 0x7a3aedcd13d39943,
     {0x677777d61a0f2214, 0x278625d018f98bf0, 0xb6d6af7115323a05, 0x44ae94e8f3971aad, 0xf4575a6c070013c9,
      0x4b6152b68a8cedc4, 0x07943894946a5506, 0x84d1461baa4e4db8, 0x0f4eb576e7565224, 0x742dfc23a984716c,
      0x0bfe4ade8e0de9a0}},
};

TEST(ZidediTriggerHeadless, AWatcherDrivesAPanelAndARelay) {
    const auto build = [] { return std::make_unique<ChainTrigRun>(); };
    const auto tick = [](std::unique_ptr<ChainTrigRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, chain_trig_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, chain_trig_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kChainTrigGoldens, "ZidediTriggerChain", digests));
    // What the chain does, tick by tick.
    ChainTrigRun run;
    const MobyArray& t = run.level.table;
    // A 0 means that the event has not been seen yet, and each variable keeps only the first tick.
    // None of the events is expected at tick 0, which would look the same as no event.
    uint64_t watcher_gone = 0, target_set = 0, shown_first = 0, hidden_first = 0, second_shown = 0, second_hidden = 0;
    for (uint64_t k = 0; k < 600; ++k) {
        run.tick(k);
        if (!watcher_gone && moby_state::is_removed(t.records[1].state)) watcher_gone = k;
        if (!target_set && t.records[8].state == 5) target_set = k;
        if (!shown_first && t.records[6].state == zdt_fs::kShown) shown_first = k;
        // The panel begins hidden, so the first hiding counts only after it has been shown;
        // without that condition the start itself would be taken for the event.
        if (shown_first && !hidden_first && t.records[6].state == zdt_fs::kHidden) hidden_first = k;
        if (!second_shown && t.records[9].state == zdt_fs::kShown) second_shown = k;
        if (second_shown && !second_hidden && t.records[9].state == zdt_fs::kHidden) second_hidden = k;
    }
    EXPECT_EQ(watcher_gone, 180u) << "two of four left: fewer than three";
    EXPECT_EQ(target_set, 180u) << "the relay runs after the watcher in the same tick";
    EXPECT_EQ(shown_first, 21u) << "the panel turns on tick 1, then fades in over 20 ticks";
    // The panel turns on tick 180, right after the watcher's removal, and the twenty fading ticks
    // end at 200. The second panel turns in that same tick through the relay and is fully shown at
    // 200 as well.
    EXPECT_EQ(hidden_first, 200u);
    EXPECT_EQ(second_shown, 200u);
    // The new moby arrives at tick 400, the relay sets the target back and the second panel turns,
    // all in one tick; twenty fading ticks follow.
    EXPECT_EQ(second_hidden, 420u);
    EXPECT_EQ(t.records[8].state, 1);
    // List B changed only the target's state, so the control value from list A is still there at
    // the end.
    EXPECT_EQ(t.records[8].scene_state, 3);
}

}  // namespace
}  // namespace qz::game
