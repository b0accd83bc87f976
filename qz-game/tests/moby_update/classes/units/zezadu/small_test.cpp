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
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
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
namespace sw1133p = swing_1133_pvar;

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
    // Segments measured in three dimensions, the last back to the first.
    SupplyRig steep;
    steep.arena.ctx.game.path_table[kSupplyPath] = {{f(0), f(0), f(0), f(0)}, {f(3), f(4), f(12), f(0)}};
    steep.tick();
    EXPECT_EQ(steep.arena.ctx.game.path_table[kSupplyPath][0].w, f(13));
    EXPECT_EQ(steep.arena.ctx.game.path_table[kSupplyPath][1].w, f(13));
    EXPECT_EQ(pvar_read_word(steep.arena.ctx.table, kSupplyRow, asp::kLength), f(26));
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
    // An avoided index past the table names no moby.
    {
        SupplyRig rig;
        rig.inventory.values[10] = 10;
        rig.set(asp::kAvoid, 1000000);
        rig.run_inside();
        EXPECT_EQ(rig.amounts(10), (std::vector<int32_t>{10, 10, 10}));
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
        m.pvars.assign(sw1133p::kBlock, 0);
        pvar_write_u32(level.table, 1, sw1133p::kLink, 2);
        pvar_write_u32(level.table, 1, sw1133p::kRelease, 5);
        pvar_write_u32(level.table, 1, sw1133p::kEnd, 6);
        pvar_write_f32(level.table, 1, sw1133p::kStrength, f(3.0f));
        pvar_write_f32(level.table, 1, sw1133p::kDamping, f(0.99f));
        pvar_write_f32(level.table, 1, sw1133p::kReturn, f(0.02f));
        level.table.records[2].state = 1;
    }
    MobyRecord& m() { return level.table.records[1]; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        swing_1133_update(ctx, 1);
    }
    float angle() { return m().rotation.y.to_host(); }
    float speed() const { return pvar_read_word(level.table, 1, sw1133p::kSpeed).to_host(); }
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

// The sinking float: set-up (its block values, colour and three draws),
// the wait for the hero standing on it (ground contact, or the ledge contact
// in the ledge kind or state 28, the hold flag blocking the ground one), the
// wobble, the sink and the removal below height 2, the rider record.
namespace sink1080p = sinking_float_pvar;

struct SinkingFloatRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    SinkingFloatRig() {
        MobyRecord& m = level.table.records[1];
        m.class_id = 1080;
        m.state = 0;
        m.position = {f(50), f(60), f(10), f(1)};
        m.pvars.assign(sink1080p::kBlock, 0xaa);
        pvar_write_u16(level.table, 1, sink1080p::kEvent, 21);
    }
    MobyRecord& m() { return level.table.records[1]; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        sinking_float_update(ctx, 1);
    }
    void stand() {
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = 1;
    }
    float z() { return m().position.z.to_host(); }
};

TEST(SinkingFloat, SetsUpThenWaitsForTheHeroOnIt) {
    SinkingFloatRig rig;
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_EQ(test::steps_between(seed, rig.level.seed), 3);
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(pvar_read_u32(rig.level.table, 1, 32), 0u);
    EXPECT_EQ(pvar_read_u16(rig.level.table, 1, 36), 0);
    EXPECT_EQ(rig.m().pvars[40], 4);
    EXPECT_EQ(pvar_read_u16(rig.level.table, 1, 62), 13);
    EXPECT_EQ(rig.m().colour, (std::array<uint8_t, 4>{80, 64, 16, 0}));
    EXPECT_LE(std::abs(rig.m().rotation.x.to_host()), 0.035f);
    EXPECT_LE(std::abs(rig.m().rotation.y.to_host()), 0.035f);
    EXPECT_LE(std::abs(rig.z() - 10.0f), 0.0201f);

    struct Case {
        const char* what;
        uint32_t kind, state;
        bool ground, ledge, hold, steps_on;
    };
    const Case cases[] = {
        {"standing on it", hero_kind::kIdle, 0, true, false, false, true},
        {"the ground hold set", hero_kind::kIdle, 0, true, false, true, false},
        {"only the ledge contact", hero_kind::kIdle, 0, false, true, false, false},
        {"hanging on it", hero_kind::kLedge, 0, false, true, false, true},
        {"state 28 on its ledge", hero_kind::kIdle, 28, true, true, false, true},
        {"hanging, ground contact only", hero_kind::kLedge, 0, true, false, false, false},
    };
    for (const Case& c : cases) {
        SinkingFloatRig r;
        r.tick();
        r.level.hero.state_kind = c.kind;
        r.level.hero.state = c.state;
        r.level.hero.ground_hit_kind = c.ground ? 1 : 0;
        r.level.hero.ground_hit_moby = 1;
        r.level.hero.ledge_hit_kind = c.ledge ? 1 : 0;
        r.level.hero.ledge_hit_moby = 1;
        r.level.hero.ground_hold = c.hold ? 1 : 0;
        r.tick();
        EXPECT_EQ(r.m().state, c.steps_on ? 2 : 1) << c.what;
        EXPECT_EQ(r.level.game.moby_events.size(), c.steps_on ? 1u : 0u) << c.what;
    }
}

TEST(SinkingFloat, WobblesSinksAndGoesCarryingItsRider) {
    SinkingFloatRig rig;
    rig.tick();
    rig.stand();
    rig.tick();
    ASSERT_EQ(rig.m().state, 2);
    const int timer = pvar_read_u16(rig.level.table, 1, sink1080p::kTimer);
    EXPECT_EQ(timer, 30);
    int wobble = 0;
    while (rig.m().state == 2 && wobble < 100) {
        const float z = rig.z();
        const float t = static_cast<float>(pvar_read_u16(rig.level.table, 1, sink1080p::kTimer));
        rig.tick();
        ++wobble;
        // The tilt as written plainly: a degree's sine and cosine wave.
        double hx = (t * 0.75 + 3.14159265) / 6.28318531, ky = (t * 0.89 + 3.14159265) / 6.28318531;
        hx -= std::floor(hx);
        ky -= std::floor(ky);
        EXPECT_NEAR(rig.m().rotation.x.to_host(), std::sin(hx * 6.28318531 - 3.14159265) * 3.14159265 / 180, 1e-6);
        EXPECT_NEAR(rig.m().rotation.y.to_host(), std::cos(ky * 6.28318531 - 3.14159265) * 3.14159265 / 180, 1e-6);
        EXPECT_FLOAT_EQ(rig.z(), z - 0.002f);
        EXPECT_FLOAT_EQ(pvar_read_word(rig.level.table, 1, sink1080p::kRide + 24).to_host(), rig.z() - z);
    }
    EXPECT_EQ(wobble, timer + 1);
    EXPECT_EQ(pvar_read_word(rig.level.table, 1, sink1080p::kSink), f(0.002f));
    float last = rig.z(), speed = 0.002f;
    int sink = 0;
    while (rig.m().state == 3 && sink < 1000) {
        // The sink as written plainly: the tilt eases toward 80 degrees and
        // the float drops by twice the sine of the tilt's step plus a speed
        // that grows each tick.
        const float tilt = rig.m().rotation.x.to_host();
        rig.tick();
        ++sink;
        speed += 0.0027222226f;
        const float a = (1.3962634f - tilt) * 0.05f;
        EXPECT_FLOAT_EQ(rig.m().rotation.x.to_host(), tilt + a);
        EXPECT_NEAR(rig.z(), last - (2.0f * std::sin(a) + speed), 1e-5);
        last = rig.z();
        for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(pvar_read_u32(rig.level.table, 1, sink1080p::kRide + 4 * k), 0u);
    }
    EXPECT_LT(last, 2.0f);
    EXPECT_GE(rig.m().state, moby_state::kRemovedStatic);

    // A wobble timer of 0 sinks on the second tick of wobbling.
    SinkingFloatRig quick;
    quick.tick();
    quick.stand();
    quick.level.game.frame_time_factor = f(0.0f);
    quick.tick();
    ASSERT_EQ(pvar_read_u16(quick.level.table, 1, sink1080p::kTimer), 0);
    quick.tick();
    EXPECT_EQ(quick.m().state, 3);
    const float z = quick.z();
    quick.tick();
    EXPECT_LT(quick.z(), z - 0.004f);
}

// The breakable: only the beam's hit (kind 1 with a flag bit of 0x30000,
// from class 1045 in state 8 or 1106 in state 9, strength 1.000123) breaks it
// into its shards of classes 696, 697, 698 in turn; a hit with neither flag
// bit frees the damage slot, one with a flag bit but not the beam's stays.
namespace bkp = breakable_1113_pvar;

struct BreakRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 16);
    uint64_t frame = 1;
    BreakRig() {
        MobyRecord& m = level.table.records[1];
        m.class_id = 1113;
        m.state = 1;
        m.position = {f(20), f(20), f(5), f(1)};
        m.matrix = {};
        m.matrix[0] = f(1);
        m.matrix[5] = f(1);
        m.matrix[10] = f(1);
        m.pvars.assign(bkp::kBlock, 0);
        pvar_write_u32(level.table, 1, bkp::kShards, 4);
        pvar_write_f32(level.table, 1, bkp::kHalf, f(2));
        pvar_write_f32(level.table, 1, bkp::kHalf + 4, f(3));
        pvar_write_f32(level.table, 1, bkp::kHalf + 8, f(4));
    }
    void hit(uint64_t source_kind, int32_t flags, uint16_t from_class, uint8_t from_state, float strength) {
        MobyRecord& a = level.table.records[2];
        a.class_id = from_class;
        a.state = from_state;
        DamageRecord& r = level.game.damage_table.records[7];
        r.source_kind = source_kind;
        r.source = 2;
        r.target = 1;
        r.hit_kind = flags;
        r.strength = f(strength);
        r.hit_point = {f(21), f(20), f(6), f(1)};
        level.table.records[1].damage_slot = 7;
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        breakable_1113_update(ctx, 1);
    }
    std::vector<uint16_t> shards() const {
        std::vector<uint16_t> out;
        for (const MobyRecord& m : level.table.records)
            if (m.state < moby_state::kRemovedStatic && m.class_id >= 696 && m.class_id <= 698) out.push_back(m.class_id);
        return out;
    }
};

TEST(Breakable1113, OnlyTheBeamBreaksIt) {
    struct Case {
        const char* what;
        uint64_t source_kind;
        int32_t flags;
        uint16_t from_class;
        uint8_t from_state;
        float strength;
        bool breaks;
        uint8_t slot_after;  // when whole
    };
    const Case cases[] = {
        {"the beam", 1, 0x10000, 1045, 8, 1.000123f, true, 0},
        {"the other beam", 1, 0x20000, 1106, 9, 1.000123f, true, 0},
        {"the same attacker at strength 1", 1, 0x10000, 1045, 8, 1.0f, false, 7},
        {"the attacker in another state", 1, 0x10000, 1045, 9, 1.000123f, false, 7},
        {"another attacker class", 1, 0x10000, 1106, 8, 1.000123f, false, 7},
        {"another source kind", 2, 0x10000, 1045, 8, 1.000123f, false, 7},
        {"no flag bit", 1, 0x40000, 1045, 8, 1.000123f, false, 255},
    };
    for (const Case& c : cases) {
        BreakRig rig;
        rig.hit(c.source_kind, c.flags, c.from_class, c.from_state, c.strength);
        rig.tick();
        const MobyRecord& m = rig.level.table.records[1];
        EXPECT_EQ(m.state >= moby_state::kRemovedStatic, c.breaks) << c.what;
        if (c.breaks) {
            EXPECT_EQ(rig.shards(), (std::vector<uint16_t>{696, 697, 698, 696})) << c.what;
        } else {
            EXPECT_TRUE(rig.shards().empty()) << c.what;
            EXPECT_EQ(m.damage_slot, c.slot_after) << c.what;
        }
    }
    // The shards lie within half the extents across and from 1.5 up to the top.
    BreakRig rig;
    rig.hit(1, 0x10000, 1045, 8, 1.000123f);
    rig.tick();
    for (const MobyRecord& m : rig.level.table.records) {
        if (m.state >= moby_state::kRemovedStatic || m.class_id < 696 || m.class_id > 698) continue;
        EXPECT_LE(std::abs(m.position.x.to_host() - 20.0f), 1.0f);
        EXPECT_LE(std::abs(m.position.y.to_host() - 20.0f), 1.5f);
        EXPECT_GE(m.position.z.to_host(), 6.5f);
        EXPECT_LE(m.position.z.to_host(), 9.0f);
    }
    // Over many seeds each shard's size is drawn from 0.41 to 0.5, and the
    // draws reach near both ends.
    float smallest = 1.0f, largest = 0.0f;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        BreakRig r;
        r.level.seed = seed * 2654435761u;
        r.hit(1, 0x10000, 1045, 8, 1.000123f);
        r.tick();
        for (uint64_t row = 0; row < r.level.table.size(); ++row) {
            const MobyRecord& m = r.level.table.records[row];
            if (m.state >= moby_state::kRemovedStatic || m.class_id < 696 || m.class_id > 698) continue;
            const float size = pvar_read_word(r.level.table, row, 20).to_host();
            EXPECT_GE(size, 0.41f) << seed;
            EXPECT_LE(size, 0.5f) << seed;
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
        }
    }
    EXPECT_LT(smallest, 0.43f);
    EXPECT_GT(largest, 0.48f);
}

// The scene sparks: nothing without a playing scene, nothing on their
// set-up tick; "U284 1789" splashes from actor 3 or 4 by the choice, "U280
// 1552" glows from actor 2 on choices 3 and 4 and puffs from actor 6 or 7 on
// exactly the two scaled frames of choice 2.
struct SparksRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    SparksRig() {
        level.table.records[1].class_id = 1789;
        level.table.records[1].state = 0;
    }
    void scene(int64_t choice, int32_t scene_frame, uint64_t actors) {
        std::vector<SceneActor> list;
        for (uint64_t i = 0; i < actors; ++i)
            list.push_back(test::scene_test_actor(100, std::nullopt, {10.0f * static_cast<float>(i), 5, 5}, 6));
        level.play_scene(choice, scene_frame, list);
    }
    uint64_t requests() const {
        uint64_t n = 0;
        for (const auto& [type, count] : level.game.particle_types.counts) n += count;
        return n;
    }
    uint64_t puffs() const {
        const auto it = level.game.particle_types.counts.find(23);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    void tick(void (*update)(ServicesContext&, uint64_t)) {
        ServicesContext ctx = level.context(frame++);
        update(ctx, 1);
    }
};

TEST(SceneSparks, SplashesFromTheChosenActorWhileAScenePlays) {
    struct Case {
        const char* what;
        bool playing;
        int64_t choice;
        uint64_t actors;
        bool emits;
    };
    const Case cases[] = {
        {"choice 1, actor 3", true, 1, 4, true},   {"choice 2, actor 4", true, 2, 5, true},
        {"choice 2 without actor 4", true, 2, 4, false}, {"choice 1 without actor 3", true, 1, 3, false},
        {"another choice", true, 3, 6, false},   {"no scene playing", false, 1, 4, false},
    };
    for (const Case& c : cases) {
        SparksRig rig;
        rig.scene(c.choice, 0, c.actors);
        rig.tick(&scene_sparks_1789_update);
        EXPECT_EQ(rig.level.table.records[1].activation_distance, 255) << c.what;
        EXPECT_EQ(rig.requests(), 0u) << c.what;
        if (!c.playing) rig.level.game.flow_mode = 0;
        rig.tick(&scene_sparks_1789_update);
        EXPECT_EQ(rig.requests() > 0, c.emits) << c.what;
    }
}

TEST(SceneSparks, PuffsOnlyOnTheTwoScaledFrames) {
    const int32_t a = formats::ps2_scale_frames(test::MobyRunLevel::plain(1, 0).game.frame_time_factor, 2766);
    const int32_t b = formats::ps2_scale_frames(test::MobyRunLevel::plain(1, 0).game.frame_time_factor, 2698);
    struct Case {
        const char* what;
        int64_t choice;
        int32_t frame;
        uint64_t actors;
        uint64_t puffs;
        bool glow;
    };
    const Case cases[] = {
        {"first frame, actor 6", 2, a, 7, 40, false},
        {"second frame, actor 7", 2, b, 8, 40, false},
        {"second frame without actor 7", 2, b, 7, 0, false},
        {"the frame after", 2, a + 1, 8, 0, false},
        {"the frame before", 2, b - 1, 8, 0, false},
        {"choice 3 glows from actor 2", 3, a, 3, 0, true},
        {"choice 4 glows from actor 2", 4, 0, 3, 0, true},
        {"choice 4 without actor 2", 4, 0, 2, 0, false},
        {"choice 1", 1, a, 8, 0, false},
    };
    for (const Case& c : cases) {
        SparksRig rig;
        rig.level.table.records[1].class_id = 1552;
        rig.scene(c.choice, c.frame, c.actors);
        rig.tick(&scene_sparks_1552_update);
        const uint32_t seed = rig.level.seed;
        rig.tick(&scene_sparks_1552_update);
        // Per puff: size, alpha, offset and its sign, the spawn's five, the lifetime.
        if (c.puffs == 40) {
            EXPECT_EQ(test::steps_between(seed, rig.level.seed), 400) << c.what;
        }
        if (c.glow) {
            // The glow's own requests, none of them the forty puffs.
            EXPECT_GT(rig.requests(), 0u) << c.what;
            EXPECT_LT(rig.puffs(), 40u) << c.what;
        } else {
            EXPECT_EQ(rig.puffs(), c.puffs) << c.what;
            EXPECT_EQ(rig.requests(), c.puffs) << c.what;
        }
        EXPECT_EQ(rig.level.game.particle_types.failed, 0u) << c.what;
    }
}

TEST(ZezaduSmall, RowsUseTheRoutines) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        const auto name = kUnitRows[k].name;
        const UnitRoutine want = name == "U278 1133"   ? &swing_1133_update
                                 : name == "U256 1080" ? &sinking_float_update
                                 : name == "U274 1113" ? &breakable_1113_update
                                 : name == "U284 1789" ? &scene_sparks_1789_update
                                 : name == "U280 1552" ? &scene_sparks_1552_update
                                 : name == "U258 529"  ? &class_switch_529_update
                                 : name == "U279 1142" ? &ammo_supply_update
                                                       : nullptr;
        if (want == nullptr) continue;
        EXPECT_EQ(unit_routines()[k], want) << name;
        ++found;
    }
    EXPECT_EQ(found, 7);
}

// The ammo supply with the hero walking in and out of its cuboid while his
// ammunition runs down, a swing on a cycling link, a float the hero steps on
// at tick 100, a breakable the beam hits at tick 200 (a weaker hit first)
// and a class switch; 600 ticks.
struct SmallRun {
    SupplyRig supply;
    SwingRig swing;
    SinkingFloatRig floater;
    BreakRig breakable;
    test::MobyRunLevel switcher = test::MobyRunLevel::plain(4, 0);
    SparksRig splash, puff;
    void tick(uint64_t t) {
        const int32_t a = formats::ps2_scale_frames(puff.level.game.frame_time_factor, 2766);
        splash.scene(static_cast<int64_t>((t / 100) % 3), static_cast<int32_t>(t), 5);
        splash.tick(&scene_sparks_1789_update);
        puff.scene((t / 150) % 2 == 0 ? 2 : 3, a - 300 + static_cast<int32_t>(t), 8);
        puff.tick(&scene_sparks_1552_update);
        const float x = 60.0f + static_cast<float>(t % 200);
        supply.arena.hero_at(x, 120);
        supply.inventory.values[10] = std::max(0, 45 - static_cast<int32_t>(t / 3));
        supply.tick();
        const uint8_t cycle[] = {1, 5, 6, 1, 5};
        swing.level.table.records[2].state = cycle[(t / 120) % 5];
        swing.tick();
        if (t == 100) floater.stand();
        if (floater.m().state < moby_state::kRemovedStatic) floater.tick();
        if (t == 150) breakable.hit(1, 0x10000, 1045, 8, 1.0f);
        if (t == 200) breakable.hit(1, 0x10000, 1045, 8, kBreakableBeamStrength);
        if (breakable.level.table.records[1].state < moby_state::kRemovedStatic) breakable.tick();
        switcher.game.deferred.calls.clear();
        ServicesContext ctx = switcher.context(t + 1);
        class_switch_529_update(ctx, 1);
    }
};

void small_digest(Digest& d, const std::unique_ptr<SmallRun>& r) {
    const MobyArray& t = r->supply.arena.ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].state, t[s].class_id, t[s].position, t[s].pvars);
    d.add(r->supply.arena.ctx.seed);
    const MobyRecord& m = r->swing.m();
    d.add(m.state, m.rotation, m.pvars, static_cast<uint64_t>(r->swing.level.game.moby_events.size()));
    const MobyRecord& fl = r->floater.m();
    d.add(fl.state, fl.position, fl.rotation, fl.pvars, r->floater.level.seed);
    for (const MobyRecord& b : r->breakable.level.table.records) d.add(b.state, b.class_id, b.position);
    d.add(r->splash.level.seed, r->splash.requests(), r->puff.level.seed, r->puff.requests(), r->puff.puffs());
    d.add(r->breakable.level.seed, r->switcher.table.records[1].class_id,
          static_cast<uint64_t>(r->switcher.game.deferred.calls.size()));
}

const test::GoldenDigests kSmallGoldens[] = {
    {"ZezaduSmallProps", 600, 0x04f8aca048406c8f,
     {0xd87bf09b3c3f846b, 0xf667cf0bb309ba2c, 0x69ed9044434c2d22, 0x0018629316bb4359, 0xbb4e3ac665a04384,
      0xca6cdf8155dd7f91, 0x4f361fea68d57e8b, 0x2e3ebccf6254dedf, 0x91b7dfd4994939c1, 0xe9d50cfc95a69a36,
      0xaa133675cdc5bfb3}},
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
    EXPECT_GE(once.floater.m().state, moby_state::kRemovedStatic);
    EXPECT_GE(once.breakable.level.table.records[1].state, moby_state::kRemovedStatic);
    EXPECT_EQ(once.breakable.shards().size(), 4u);
    EXPECT_GT(once.splash.requests(), 0u);
    EXPECT_GE(once.puff.puffs(), 40u);
}

}  // namespace
}  // namespace qz::game
