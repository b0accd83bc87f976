// The level-15 gear: which way it turns for a machine in state 2 or 4, with
// a short block and with a direction word either way; the states and links
// that leave it still; the turn kept within [-pi, pi); the registry row; a
// headless run of two gears on machines that start, reverse and stop,
// pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/gear.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

// Rows in the arena's table. A gear's link names its machine by this row, so kRgtGear links to 2
// and kRgtGearB to 4.
constexpr uint64_t kRgtGear = 1, kRgtMachine = 2, kRgtGearB = 3, kRgtMachineB = 4;
// Three degrees in radians, pi / 60, so 120 steps make one whole turn.
constexpr float kRgtStep = 0.052359883f;

struct RgtRig : test::RaroviArena {
    // Starts with the machine in state 1, which turns nothing; each test then overwrites the
    // machine or the gear it needs changed.
    RgtRig() : RaroviArena(6) {
        gear(kRgtGear, int32_t(kRgtMachine), 0.5f);
        machine(kRgtMachine, 1, 32);
    }
    float heading(uint64_t row = kRgtGear) { return moby(row).rotation.z.to_host(); }
    void tick(uint64_t row = kRgtGear) { rarovi_gear_update(ctx, row); }
};

TEST(RaroviGear, TurnsThreeDegreesTheWayItsMachineSays) {
    struct Case {
        const char* what;
        uint8_t state;
        // Size of the machine's block. The direction word fills bytes 16 to 19, so 19 bytes is one
        // too few to hold it and 20 is the smallest block that does.
        uint64_t bytes;
        uint32_t word;
        float turn;  // in steps: +1, -1 or 0
    };
    // State 2 turns backward and state 4 forward; a word that is not zero swaps the two. The rows
    // with only the top bit set show that the whole word counts, not its low bit or its sign as a
    // number.
    const Case cases[] = {
        {"state 2, short block: backward", 2, 19, 0, -1},
        {"state 4, short block: forward", 4, 19, 0, +1},
        {"state 2, no block at all", 2, 0, 0, -1},
        {"state 2, word 0: backward", 2, 20, 0, -1},
        {"state 2, word 1: forward", 2, 20, 1, +1},
        {"state 2, only the top bit set: forward", 2, 64, 0x80000000u, +1},
        {"state 4, word 0: forward", 4, 20, 0, +1},
        {"state 4, word 7: backward", 4, 20, 7, -1},
        {"state 4, only the top bit set: backward", 4, 64, 0x80000000u, -1},
        {"state 1: still", 1, 20, 1, 0},
        {"state 3: still", 3, 20, 1, 0},
        {"state 5: still", 5, 19, 0, 0},
        {"state 0: still", 0, 19, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgtRig r;
        r.machine(kRgtMachine, c.state, c.bytes, c.word);
        r.tick();
        EXPECT_FLOAT_EQ(r.heading(), 0.5f + c.turn * kRgtStep);
        r.tick();
        // The second tick shows that the turn is not used up by the first: state 2 with word 0
        // goes from 0.5 to about 0.448, then to about 0.395.
        EXPECT_FLOAT_EQ(r.heading(), 0.5f + 2 * c.turn * kRgtStep) << "every tick";
    }
}

TEST(RaroviGear, LinksAndBlocksThatLeaveItStill) {
    struct Case {
        const char* what;
        int32_t link;
        uint64_t gear_bytes;
    };
    const Case cases[] = {
        {"no link", -1, 4},
        {"a link of -2", -2, 4},
        {"a link past the table", 5000, 4},
        {"a link one past the last row", -3, 4},
        {"a gear block of 3 bytes", int32_t(kRgtMachine), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgtRig r;
        // State 2 with word 1 would turn a properly linked gear forward, so stillness here can
        // come only from the link or the gear's own block.
        r.machine(kRgtMachine, 2, 32, 1);
        // -3 is a marker in the case table, replaced by the first row number past the end, which
        // is known only once the rig exists.
        r.gear(kRgtGear, c.link == -3 ? int32_t(r.ctx.table.size()) : c.link, 0.5f);
        // Cut after gear() has written the link: 3 bytes cannot hold the 4-byte link.
        r.moby(kRgtGear).pvars.resize(c.gear_bytes);
        const MobyRecord before = r.moby(kRgtGear);
        r.tick();
        // Compares the whole record, so a write to any field fails, not just a changed heading.
        EXPECT_EQ(r.moby(kRgtGear), before);
    }
    // Row 0 is a machine like any other.
    RgtRig r;
    // Link 0 is a real row, so only negative links mean none.
    r.gear(kRgtGear, 0, 0.5f);
    r.machine(0, 4, 8);
    r.tick();
    EXPECT_FLOAT_EQ(r.heading(), 0.5f + kRgtStep);
}

TEST(RaroviGear, TheHeadingStaysWithinOneTurn) {
    struct Case {
        const char* what;
        float start;
        uint8_t state;
        float want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3.12 + 0.05236 = 3.17236 passes pi and comes back as about -3.1108. Pi is taken off twice,
    // not 2 pi once, which keeps the expected value in float steps.
    const Case cases[] = {
        {"forward past pi", 3.12f, 4, (3.12f + kRgtStep) - 3.1415927f - 3.1415927f},
        {"backward past -pi", -3.12f, 2, (-3.12f - kRgtStep) + 3.1415927f + 3.1415927f},
        {"forward up to just under pi", 3.0f, 4, 3.0f + kRgtStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgtRig r;
        r.gear(kRgtGear, int32_t(kRgtMachine), c.start);
        r.machine(kRgtMachine, c.state, 8);
        r.tick();
        EXPECT_FLOAT_EQ(r.heading(), c.want);
        EXPECT_GE(r.heading(), -3.1415927f);
        EXPECT_LT(r.heading(), 3.1415927f);
    }
    RgtRig r;
    r.gear(kRgtGear, int32_t(kRgtMachine), nan);
    r.machine(kRgtMachine, 4, 8);
    r.tick();
    // NaN equals nothing, itself included, so isnan is needed here in place of a comparison.
    EXPECT_TRUE(std::isnan(r.heading())) << "a NaN heading stays NaN, without a fault";
}

TEST(RaroviGear, TheRegistryRowRunsIt) {
    // The other tests call the routine directly and would still pass if the row named a different
    // one.
    EXPECT_EQ(test::only_row_routine("U477"), &rarovi_gear_update);
}

// ---- Headless ------------------------------------------------------------------------

// Two gears for 400 ticks: one on a machine with a short block, one on a
// machine with a direction word. The machines start at tick 30 (state 2),
// run back at 150 (state 4), stop at 260 (state 1) and start again at 300;
// the second machine's word turns to 1 at 200.
struct RgtRun {
    RgtRig rig;
    RgtRun() {
        // The 8-byte block has no direction word, so this gear follows the state alone; the
        // 24-byte block below has room for one.
        rig.machine(kRgtMachine, 1, 8);
        rig.gear(kRgtGearB, int32_t(kRgtMachineB), -1.0f);
        rig.machine(kRgtMachineB, 1, 24, 0);
    }
    void tick(uint64_t t) {
        const auto both = [&](uint8_t s) {
            rig.moby(kRgtMachine).state = s;
            rig.moby(kRgtMachineB).state = s;
        };
        // The changes come before the gears' updates, so both gears answer a new state on the same
        // tick.
        if (t == 30 || t == 300) both(2);
        if (t == 150) both(4);
        if (t == 260) both(1);
        // Offset 16 is the direction word. Both machines are in state 4 at this point, so the
        // second gear reverses to backward while the first keeps going forward.
        if (t == 200) pvar_write_u32(rig.ctx.table, kRgtMachineB, 16, 1);
        rig.tick(kRgtGear);
        rig.tick(kRgtGearB);
    }
};

void rgt_digest(Digest& d, const std::unique_ptr<RgtRun>& r) {
    // Only the gears' rotations are pinned; the machines' records do not enter the digest.
    for (uint64_t s : {kRgtGear, kRgtGearB}) d.add(r->rig.moby(s).rotation);
}

const test::GoldenDigests kRgtGoldens[] = {
    {"RaroviGear", 400, 0x30cdd2068f8ec4f3,
     {0x07dc8a4d6d18b44d, 0xf8964bb0172a4e09, 0xd894623a10703dab, 0xb29b739b90cbccc4, 0x4f43661f333e7233,
      0xc5e3779810f50fc0, 0x7d10dc8a36209b53, 0x0455bb048ed29b4a}},
};

TEST(RaroviGearHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RgtRun>(); };
    const auto tick = [](std::unique_ptr<RgtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rgt_digest, 400);
    // A second run built from nothing must match the first, which catches state carried between
    // runs; the pinned values below catch a change in behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rgt_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kRgtGoldens, "RaroviGear", digests));
    // The machines rest for ticks 0 to 29 and 260 to 299, leaving 330 turning ticks. From 150 to
    // 199 both gears go back over earlier headings, so the bound sits below 330.
    EXPECT_GT(test::distinct_digests(digests), 250u) << "still only while both machines rest";
}

}  // namespace
}  // namespace qz::game
