/*
 * Dispatches update codes through a table of recording routines and compares the text each one
 * leaves in a shared list, which has to be cleared before every dispatch. The low byte of a code
 * selects the kind. Kind 78 takes a unit index from the bits from 16 up, and kinds 75 to 77 take a
 * table entry from bits 8 to 15. Codes past the tables must end the process. The default table is
 * checked by the addresses of its routines and by a digest of the level, which has to stay the
 * same when routines that do nothing are run.
 */
#include "qz-game/src/moby_update/dispatch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

// A global, because the table holds plain function pointers and the routines have nowhere else to
// leave their record.
std::vector<std::string> g_calls;

// One instance per number gives each kind its own function and text, so two exchanged table rows
// can't pass for each other.
template <size_t K>
void kind_routine(ServicesContext&, uint64_t slot) {
    g_calls.push_back(fmt::format("kind {} slot {}", K, slot));
}
void path_platform(ServicesContext&, uint64_t slot, uint8_t variant) {
    g_calls.push_back(fmt::format("path platform slot {} variant {}", slot, variant));
}
void breakables(ServicesContext&, uint64_t slot, uint8_t entry) {
    g_calls.push_back(fmt::format("breakables slot {} entry {}", slot, entry));
}
void water(ServicesContext&, uint64_t slot, uint8_t entry) {
    g_calls.push_back(fmt::format("water slot {} entry {}", slot, entry));
}
void sea(ServicesContext&, uint64_t slot, uint8_t entry) {
    g_calls.push_back(fmt::format("sea slot {} entry {}", slot, entry));
}
template <size_t I>
void unit_routine(ServicesContext&, uint64_t slot) {
    g_calls.push_back(fmt::format("unit {} slot {}", I, slot));
}
// Shared by the units without a routine of their own, so a wrong index still leaves a record
// instead of calling null.
void other_unit(ServicesContext&, uint64_t slot) { g_calls.push_back(fmt::format("another unit slot {}", slot)); }

// Every kind records its number; the units 5, 16 and 606 their index.
const DispatchTable& recording_table() {
    static const std::array<UnitRoutine, kUnitCount> units = [] {
        std::array<UnitRoutine, kUnitCount> u{};
        // The fill comes first; after the three assignments it would overwrite them.
        u.fill(&other_unit);
        u[5] = &unit_routine<5>;
        u[16] = &unit_routine<16>;
        u[606] = &unit_routine<606>;
        return u;
    }();
    static const DispatchTable table = [] {
        DispatchTable t;
        // Unfolds into one assignment for each K from 0 to kBuiltinKinds - 1.
        [&]<size_t... K>(std::index_sequence<K...>) { ((t.kinds[K] = &kind_routine<K>), ...); }
        (std::make_index_sequence<kBuiltinKinds>());
        // Has to follow the fill above. Kind 8 runs through path_platform instead, and kind 44
        // runs nothing.
        t.kinds[8] = t.kinds[44] = nullptr;
        t.path_platform = &path_platform;
        t.breakables = &breakables;
        t.water_managers = &water;
        t.seas = &sea;
        t.units = units;
        return t;
    }();
    return table;
}

struct Level {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).build();
    // The context is built from parts of the level above it, so the two members must keep their
    // order.
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
};

TEST(MobyUpdateDispatch, CodesReachTheirRoutines) {
    struct Case {
        UpdateCode code;
        std::vector<std::string> calls;
    };
    // In 0x144b the low byte 0x4b is 75, the breakables, and 0x14 is entry 20. In (606 << 16) | 78
    // the unit is 606, the last of the 607. A path platform gets variant 0 even from 0xffffff08,
    // so its variant doesn't come from the upper bits.
    const Case cases[] = {
        {0x2c, {}},  // kind 44: no routine
        {(16 << 16) | 78, {"unit 16 slot 3"}},
        {(606 << 16) | 78, {"unit 606 slot 3"}},
        {(5 << 16) | (0xab << 8) | 78, {"unit 5 slot 3"}},  // bits 8..15 of a unit code ignored
        {(7 << 16) | 78, {"another unit slot 3"}},
        {0x144b, {"breakables slot 3 entry 20"}},
        {0x074c, {"water slot 3 entry 7"}},
        {0x1a4d, {"sea slot 3 entry 26"}},
        {0xff12004d, {"sea slot 3 entry 0"}},  // bits 16..31 of a table code ignored
        {0x08, {"path platform slot 3 variant 0"}},
        {0xffffff08, {"path platform slot 3 variant 0"}},
        {0x00, {"kind 0 slot 3"}},
        {0xabcdef00, {"kind 0 slot 3"}},  // upper bits set
        {74, {"kind 74 slot 3"}},
        {0x2b, {"kind 43 slot 3"}},
    };
    Level l;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("code {:#x}", c.code));
        g_calls.clear();
        moby_update_dispatch_with(recording_table(), c.code, l.ctx, 3);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST(MobyUpdateDispatch, EveryBuiltinKindRunsItsOwnRoutine) {
    Level l;
    for (uint32_t kind = 0; kind < kBuiltinKinds; ++kind) {
        // These two have no routine in the kinds table; the cases above cover them.
        if (kind == 8 || kind == 44) continue;
        g_calls.clear();
        moby_update_dispatch_with(recording_table(), kind, l.ctx, 1);
        EXPECT_EQ(g_calls, (std::vector<std::string>{fmt::format("kind {} slot 1", kind)}));
    }
}

TEST(MobyUpdateDispatchDeathTest, CodesOutsideTheTablesStop) {
    Level l;
    // Each death statement runs in a child process, so the level can be used again by the next
    // one. 607 is the first index past the units.
    EXPECT_DEATH(moby_update_dispatch_with(recording_table(), (607 << 16) | 78, l.ctx, 1),
                 "index out of bounds: the len is 607 but the index is 607");
    EXPECT_DEATH(moby_update_dispatch((607 << 16) | 78, l.ctx, 1),
                 "index out of bounds: the len is 607 but the index is 607");
    // Kinds 79 to 254 are no kind of the table of 79.
    EXPECT_DEATH(moby_update_dispatch_with(recording_table(), 79, l.ctx, 1),
                 "index out of bounds: the len is 79 but the index is 79");
    // The low byte 0xfe gives kind 254; the 0x12 above it plays no part.
    EXPECT_DEATH(moby_update_dispatch(0x12fe, l.ctx, 1), "index out of bounds: the len is 79 but the index is 254");
    // The breakables check their entry as their contract says.
    EXPECT_DEATH(moby_update_dispatch(0x154b, l.ctx, 1), "index out of bounds: the len is 21 but the index is 21");
}

TEST(MobyUpdateDispatch, DefaultTable) {
    const DispatchTable& t = default_dispatch_table();
    EXPECT_EQ(t.kinds[0], &bolt_update);
    EXPECT_EQ(t.kinds[11], &swing_target_update);
    EXPECT_EQ(t.kinds[53], &infobot_flyer_update);
    EXPECT_EQ(t.kinds[74], &ship_update);
    EXPECT_EQ(t.kinds[8], nullptr);
    EXPECT_EQ(t.kinds[44], nullptr);
    EXPECT_EQ(t.path_platform, &path_platform_update);
    ASSERT_EQ(t.units.size(), kUnitCount);
    // "U99" (16) does nothing; "U408" (0) runs the drifting rocks; a row of
    // a routine not ported yet runs the stand-in.
    EXPECT_EQ(t.units[16], &unit_empty_routine);
    EXPECT_EQ(t.units[0], &zidedi_rocks_update);
    const auto stand_in = std::find(t.units.begin(), t.units.end(), &unit_routine_stand_in);
    // Must stop the test here, since the index computed below would otherwise lie past the last
    // row.
    ASSERT_NE(stand_in, t.units.end());
    // The position in the units is used as the row number, so both tables have to keep the same
    // order.
    EXPECT_EQ(kUnitRows.at(static_cast<size_t>(stand_in - t.units.begin())).body, UnitBody::Own);

    // The empty routine, a stand-in and the water managers past their table change nothing.
    Level l;
    // Taken before any code is run; the loop's codes are compared against it together, so a
    // mismatch doesn't tell which one changed the level.
    const uint64_t before = digest_of(*l.level.play);
    for (UpdateCode code : {UpdateCode{(16 << 16) | 78}, UpdateCode{0x2c}, UpdateCode{0x074c}, UpdateCode{0x1b4d}})
        moby_update_dispatch(code, l.ctx, 1);
    EXPECT_EQ(digest_of(*l.level.play), before);
}

}  // namespace
}  // namespace qz::game
