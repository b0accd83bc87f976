// The small swamp props: the ammo supply (its path measure, the cuboid wait,
// the fraction window, the top-up rules and shares, the draws per weapon,
// the avoided moby and the bounded search when no point is free), the swing
// (release, swinging with damping, return and the stop for good), the class
// switch's queued calls, the routine rows, and headless runs, pinned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/small.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace asp = ammo_supply_pvar;
namespace swp = swing_1133_pvar;

constexpr uint64_t kSupplyRow = 3, kSupplyAvoidRow = 4;
constexpr int32_t kSupplyPath = 1;

struct SupplyRig {
    test::SwampArena arena{8};
    InventoryCopy inventory;
    SupplyRig() {
        arena.ctx.inventory = &inventory;
        for (uint32_t w : {10u, 15u, 20u}) {
            inventory.first_words[w] = 100;
            inventory.values[w] = 100;  // full: outside every window
        }
        // A 40 x 40 square around the cuboid's centre, 160 long.
        PathPoints square = {{f(100), f(100), f(8), f(0)}, {f(140), f(100), f(8), f(0)},
                             {f(140), f(140), f(8), f(0)}, {f(100), f(140), f(8), f(0)}};
        arena.ctx.game.path_table = {PathPoints{}, square};
        MobyRecord& m = arena.moby(kSupplyRow);
        m.class_id = 1142;
        m.state = 0;
        m.pvars.assign(asp::kBlock, 0);
        set(asp::kCuboid, test::kSwampArenaCuboid);
        set(asp::kPath, kSupplyPath);
        set(asp::kLow, 0);
        set(asp::kHigh, 50);
        set(asp::kWant, 80);
        set(asp::kCap, 30);
        set(asp::kCount, 3);
        set(asp::kAvoid, -1);
        arena.hero_at(300, 300);
    }
    void set(uint64_t at, int32_t v) { pvar_write_u32(arena.ctx.table, kSupplyRow, at, static_cast<uint32_t>(v)); }
    MobyRecord& m() { return arena.moby(kSupplyRow); }
    void tick() { ammo_supply_update(arena.ctx, kSupplyRow); }
    // The amounts of the weapon's pickups, smallest first.
    std::vector<int32_t> amounts(uint32_t weapon) const {
        std::vector<int32_t> out;
        const uint16_t c = inventory_pickup_class(weapon);
        for (uint64_t s = 0; s < arena.ctx.table.size(); ++s) {
            const MobyRecord& p = arena.ctx.table[s];
            if (p.state == 1 && p.class_id == c && p.pvars.size() >= 12 && pvar_read_u32(arena.ctx.table, s, 8) == weapon)
                out.push_back(static_cast<int32_t>(pvar_read_u32(arena.ctx.table, s, 0)));
        }
        std::ranges::sort(out);
        return out;
    }
    std::vector<Ps2Vec> spots() const {
        std::vector<Ps2Vec> out;
        for (uint64_t s = 0; s < arena.ctx.table.size(); ++s) {
            const MobyRecord& p = arena.ctx.table[s];
            if (s != kSupplyRow && p.state == 1 && p.pvars.size() >= 48 && p.class_id == inventory_pickup_class(10))
                out.push_back(p.position);
        }
        return out;
    }
    // Measures, then runs once with the hero in the cuboid; the draws it took.
    int run_inside() {
        tick();
        arena.hero_at(120, 120);
        const uint32_t before = arena.ctx.seed;
        tick();
        return test::steps_between(before, arena.ctx.seed);
    }
};

TEST(AmmoSupply, MeasuresItsPathThenWaitsForTheHero) {
    SupplyRig rig;
    rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    const PathPoints& p = rig.arena.ctx.game.path_table[kSupplyPath];
    for (const Ps2Vec& v : p) EXPECT_EQ(v.w, f(40));
    EXPECT_EQ(pvar_read_word(rig.arena.ctx.table, kSupplyRow, asp::kLength), f(160));
    rig.inventory.values[10] = 10;
    const uint32_t seed = rig.arena.ctx.seed;
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(rig.arena.ctx.seed, seed);
    EXPECT_TRUE(rig.amounts(10).empty());

    // No cuboid or no path: removed; a path past the list: waiting.
    for (int32_t which : {0, 1}) {
        SupplyRig gone;
        gone.set(which == 0 ? asp::kCuboid : asp::kPath, -1);
        gone.tick();
        EXPECT_TRUE(gone.arena.gone(kSupplyRow)) << which;
    }
    SupplyRig waiting;
    waiting.set(asp::kPath, 7);
    waiting.tick();
    EXPECT_EQ(waiting.m().state, 0);
    EXPECT_FALSE(waiting.arena.gone(kSupplyRow));
}

// Weapon 10's ammunition and the supply's words -> its pickups and the draws
// of the run (one start distance per weapon, one gap per pickup of 10).
TEST(AmmoSupply, TopUpWindowRulesAndShares) {
    struct Case {
        const char* what;
        int32_t count, low, high, want, cap, larger, n;
        std::vector<int32_t> pickups;
        int draws;
    };
    const Case cases[] = {
        {"smaller: cap 30 in thirds", 10, 0, 50, 80, 30, 0, 3, {10, 10, 10}, 6},
        {"larger: want 70 in thirds", 10, 0, 50, 80, 30, 1, 3, {1, 23, 23, 23}, 7},
        {"ten in threes", 10, 0, 50, 80, 10, 0, 3, {1, 3, 3, 3}, 7},
        {"one pickup takes the whole", 10, 0, 50, 80, 30, 0, 1, {30}, 4},
        {"more pickups than rounds", 10, 0, 50, 80, 2, 0, 5, {2}, 4},
        {"fraction equal to the upper bound", 50, 0, 50, 80, 30, 0, 3, {}, 3},
        {"fraction equal to the lower bound", 20, 20, 50, 80, 30, 0, 3, {10, 10, 10}, 6},
        {"below the lower bound", 10, 20, 50, 80, 30, 0, 3, {}, 3},
        {"total below one after rounding", 10, 0, 50, 10, 30, 0, 3, {}, 3},
        {"total of one after rounding", 10, 0, 50, 11, 30, 0, 3, {1}, 4},
        {"no pickups configured", 10, 0, 50, 80, 30, 0, 0, {}, 3},
    };
    for (const Case& c : cases) {
        SupplyRig rig;
        rig.inventory.values[10] = c.count;
        rig.set(asp::kLow, c.low);
        rig.set(asp::kHigh, c.high);
        rig.set(asp::kWant, c.want);
        rig.set(asp::kCap, c.cap);
        rig.set(asp::kLarger, c.larger);
        rig.set(asp::kCount, c.n);
        EXPECT_EQ(rig.run_inside(), c.draws) << c.what;
        EXPECT_EQ(rig.amounts(10), c.pickups) << c.what;
        EXPECT_TRUE(rig.amounts(15).empty()) << c.what;
        EXPECT_EQ(rig.m().state, 2) << c.what;
    }
}

// Each weapon of the three supplies by its own ammunition; a spent supply
// does nothing more.
TEST(AmmoSupply, EachWeaponInTurnAndOnlyOnce) {
    SupplyRig rig;
    rig.inventory.values[15] = 0;
    rig.inventory.values[20] = 40;
    rig.set(asp::kCount, 2);
    EXPECT_EQ(rig.run_inside(), 3 + 2 + 2);
    EXPECT_TRUE(rig.amounts(10).empty());
    EXPECT_EQ(rig.amounts(15), (std::vector<int32_t>{15, 15}));
    EXPECT_EQ(rig.amounts(20), (std::vector<int32_t>{15, 15}));
    const uint32_t seed = rig.arena.ctx.seed;
    rig.tick();
    EXPECT_EQ(rig.arena.ctx.seed, seed);
    EXPECT_EQ(rig.amounts(15).size(), 2u);
}

// Pickups keep 12 (across the ground) from the avoided moby; a path wholly
// near it, or of no length, gives up after one lap of search instead of
// searching for ever.
TEST(AmmoSupply, AvoidedMobyAndTheBoundedSearch) {
    {
        SupplyRig rig;
        rig.inventory.values[10] = 10;
        rig.set(asp::kAvoid, static_cast<int32_t>(kSupplyAvoidRow));
        rig.arena.moby(kSupplyAvoidRow).state = 1;
        rig.arena.moby(kSupplyAvoidRow).position = {f(100), f(100), f(8), f(1)};
        rig.run_inside();
        ASSERT_EQ(rig.spots().size(), 3u);
        for (const Ps2Vec& p : rig.spots()) {
            const float dx = p.x.to_host() - 100.0f, dy = p.y.to_host() - 100.0f;
            EXPECT_GE(dx * dx + dy * dy, 144.0f);
        }
    }
    struct Case {
        const char* what;
        PathPoints path;
    };
    const Case cases[] = {
        {"a small square near the moby", {{f(118), f(118), f(8), f(0)}, {f(122), f(118), f(8), f(0)},
                                          {f(122), f(122), f(8), f(0)}, {f(118), f(122), f(8), f(0)}}},
        {"a single point", {{f(121), f(120), f(8), f(0)}}},
        {"two points on one spot", {{f(121), f(120), f(8), f(0)}, {f(121), f(120), f(8), f(0)}}},
    };
    for (const Case& c : cases) {
        SupplyRig rig;
        rig.arena.ctx.game.path_table[kSupplyPath] = c.path;
        rig.inventory.values[10] = 10;
        rig.inventory.values[15] = 10;
        rig.set(asp::kAvoid, static_cast<int32_t>(kSupplyAvoidRow));
        rig.arena.moby(kSupplyAvoidRow).state = 1;
        rig.arena.moby(kSupplyAvoidRow).position = {f(120), f(120), f(8), f(1)};
        EXPECT_EQ(rig.run_inside(), 3) << c.what;
        EXPECT_TRUE(rig.amounts(10).empty()) << c.what;
        EXPECT_TRUE(rig.amounts(15).empty()) << c.what;
        EXPECT_EQ(rig.m().state, 2) << c.what;
        // With the moby removed the same path takes every pickup.
        SupplyRig free_rig;
        free_rig.arena.ctx.game.path_table[kSupplyPath] = c.path;
        free_rig.inventory.values[10] = 10;
        free_rig.set(asp::kAvoid, static_cast<int32_t>(kSupplyAvoidRow));
        free_rig.arena.moby(kSupplyAvoidRow).state = 254;
        free_rig.run_inside();
        EXPECT_EQ(free_rig.amounts(10), (std::vector<int32_t>{10, 10, 10})) << c.what;
    }
}

// The swing: released by its link state (or a gone link), swings under its
// strength and damping, returns on the end state while the link lives,
// and stops for good when released again during the return.
struct SwingRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    SwingRig() {
        MobyRecord& m = level.table.records[1];
        m.class_id = 1133;
        m.state = 0;
        m.pvars.assign(swp::kBlock, 0);
        pvar_write_u32(level.table, 1, swp::kLink, 2);
        pvar_write_u32(level.table, 1, swp::kRelease, 5);
        pvar_write_u32(level.table, 1, swp::kEnd, 6);
        pvar_write_f32(level.table, 1, swp::kStrength, f(3.0f));
        pvar_write_f32(level.table, 1, swp::kDamping, f(0.99f));
        pvar_write_f32(level.table, 1, swp::kReturn, f(0.02f));
        level.table.records[2].state = 1;
    }
    MobyRecord& m() { return level.table.records[1]; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        swing_1133_update(ctx, 1);
    }
    float angle() { return m().rotation.y.to_host(); }
    float speed() const { return pvar_read_word(level.table, 1, swp::kSpeed).to_host(); }
};

TEST(Swing, ReleaseSwingReturnAndStop) {
    SwingRig rig;
    rig.m().rotation.y = f(0.7f);
    rig.tick();
    EXPECT_EQ(rig.angle(), 0.0f);
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    rig.level.table.records[2].state = 5;
    rig.tick();
    EXPECT_EQ(rig.m().state, 3);
    EXPECT_EQ(rig.angle(), 3.0f / 60.0f);
    EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
    // One swinging tick as written plainly.
    const float a0 = rig.angle(), s0 = rig.speed();
    rig.tick();
    const float s1 = 3.0f * std::cos(a0) / 60.0f + s0;
    EXPECT_FLOAT_EQ(rig.angle(), a0 + s1);
    EXPECT_FLOAT_EQ(rig.speed(), s1 * 0.99f);
    float lo = 0, hi = 0;
    for (int i = 0; i < 600; ++i) {
        rig.tick();
        lo = std::min(lo, rig.angle());
        hi = std::max(hi, rig.angle());
        ASSERT_GE(rig.angle(), -3.1416f);
        ASSERT_LT(rig.angle(), 3.1416f);
    }
    EXPECT_GT(hi, 0.5f);
    // The end state sends it back; held by a living link in another state it
    // winds back and rests at 0 once past it.
    rig.level.table.records[2].state = 6;
    rig.tick();
    EXPECT_EQ(rig.m().state, 4);
    rig.level.table.records[2].state = 1;
    for (int i = 0; i < 400 && rig.m().state == 4; ++i) rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(rig.angle(), 0.0f);
    EXPECT_EQ(rig.speed(), 0.0f);
    (void)lo;

    // Released again while returning, or the link gone: stopped for good.
    for (uint8_t link : {uint8_t{5}, uint8_t{253}}) {
        SwingRig stop;
        stop.level.table.records[2].state = 5;
        stop.tick();
        stop.tick();
        stop.m().state = 4;
        stop.level.table.records[2].state = link;
        const size_t events = stop.level.game.moby_events.size();
        stop.tick();
        EXPECT_EQ(stop.m().state, 2) << int(link);
        EXPECT_EQ(stop.level.game.moby_events.size(), events + 1) << int(link);
        const float a = stop.angle();
        for (int i = 0; i < 10; ++i) stop.tick();
        EXPECT_EQ(stop.angle(), a);
    }
}

// The class switch turns into 533 every tick and queues one code-2 call a
// tick; a full queue drops the call.
TEST(ClassSwitch, ShowsClass533AndQueuesOneCallATick) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    level.table.records[1].class_id = 529;
    for (int i = 0; i < 3; ++i) {
        ServicesContext ctx = level.context(1);
        class_switch_529_update(ctx, 1);
        level.table.records[1].class_id = 529;
    }
    ServicesContext ctx = level.context(1);
    class_switch_529_update(ctx, 1);
    EXPECT_EQ(level.table.records[1].class_id, 533);
    EXPECT_EQ(level.table.records[1].activation_distance, 8);
    ASSERT_EQ(level.game.deferred.calls.size(), 4u);
    for (const DeferredCall& c : level.game.deferred.calls) {
        EXPECT_EQ(c.kind, 2);
        EXPECT_EQ(c.argument, 1u);
    }
    level.game.deferred.calls.resize(kDeferredQueueLimit);
    class_switch_529_update(ctx, 1);
    EXPECT_EQ(level.game.deferred.calls.size(), kDeferredQueueLimit);
}

TEST(ZezaduSmall, RowsUseTheRoutines) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        const auto name = kUnitRows[k].name;
        const UnitRoutine want = name == "U278 1133"   ? &swing_1133_update
                                 : name == "U258 529"  ? &class_switch_529_update
                                 : name == "U279 1142" ? &ammo_supply_update
                                                       : nullptr;
        if (want == nullptr) continue;
        EXPECT_EQ(unit_routines()[k], want) << name;
        ++found;
    }
    EXPECT_EQ(found, 3);
}

// The ammo supply with the hero walking in and out of its cuboid while his
// ammunition runs down, and a swing on a cycling link; 600 ticks.
struct SmallRun {
    SupplyRig supply;
    SwingRig swing;
    void tick(uint64_t t) {
        const float x = 60.0f + static_cast<float>(t % 200);
        supply.arena.hero_at(x, 120);
        supply.inventory.values[10] = std::max(0, 45 - static_cast<int32_t>(t / 3));
        supply.tick();
        const uint8_t cycle[] = {1, 5, 6, 1, 5};
        swing.level.table.records[2].state = cycle[(t / 120) % 5];
        swing.tick();
    }
};

void small_digest(Digest& d, const std::unique_ptr<SmallRun>& r) {
    const MobyArray& t = r->supply.arena.ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].state, t[s].class_id, t[s].position, t[s].pvars);
    d.add(r->supply.arena.ctx.seed);
    const MobyRecord& m = r->swing.m();
    d.add(m.state, m.rotation, m.pvars, static_cast<uint64_t>(r->swing.level.game.moby_events.size()));
}

const test::GoldenDigests kSmallGoldens[] = {
    {"ZezaduSmallProps", 600, 0x4592f1077cbed025,
     {0xab61fa5c860b1c10, 0x5a23a4b80fced757, 0x916d4704d7e5c099, 0x1b054d635e43f0bf, 0x265edae467d01f75,
      0x2d2f534bd86b88d2, 0xf1af3ed077f53f27, 0x5ff8a8bab3f8c4eb, 0x2dd013c30f9f2961, 0x54796450afaefb38,
      0x3c6f9c3f34bdb2d4}},
};

TEST(ZezaduSmallHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SmallRun>(); };
    const auto tick = [](std::unique_ptr<SmallRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, small_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSmallGoldens, "ZezaduSmallProps", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
    SmallRun once;
    for (uint64_t t = 0; t < 600; ++t) once.tick(t);
    EXPECT_EQ(once.supply.amounts(10), (std::vector<int32_t>{10, 10, 10}));
}

}  // namespace
}  // namespace qz::game
