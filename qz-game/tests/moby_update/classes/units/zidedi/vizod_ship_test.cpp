// The boss ship's flight: its health meter's value against worked values,
// its show and withdraw records and key; the reset of the controlled ship;
// the path slots (an index outside the level's paths, a slot past the five);
// the start point a few points past the nearest one, with its one draw; one
// tick along a path (the share of the segment flown as the blend, the
// target reached and the next taken in either direction with the wrap, a
// segment of no length, the fourth lane, the beam's aim at the hero, an
// empty path); the turn and its bank; a headless lap of a closed path with
// the turn, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace vzp = vizod_ship_pvar;
using formats::Ps2Float;

constexpr uint64_t kBoss = 2;

Ps2Vec boss_point(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

struct BossFlightRig : test::ArenaRig {
    BossFlightRig() : ArenaRig(4) {
        MobyRecord& m = moby(kBoss);
        m.class_id = kVizodShipClass;
        m.state = 3;
        m.pvars.assign(vzp::kBlock, 0);
        for (uint64_t s = 0; s < kVizodShipPathSlots; ++s) set_i32(vzp::kPathSlots + 4 * s, -1);
        m.pvars[vzp::kDirection] = 1;
        ctx.hero.position = boss_point(500, 500, 300, 1);
    }
    void path(uint64_t slot, int32_t index, std::vector<Ps2Vec> points) {
        std::vector<PathPoints>& table = game().path_table;
        if (table.size() <= static_cast<uint64_t>(index)) table.resize(static_cast<uint64_t>(index) + 1);
        table[static_cast<uint64_t>(index)] = std::move(points);
        set_i32(vzp::kPathSlots + 4 * slot, index);
    }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kBoss, at, std::bit_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kBoss, at, Ps2Float::from_host(v)); }
    void set_points(int16_t target, int16_t previous) {
        pvar_write_u16(ctx.table, kBoss, vzp::kTarget, std::bit_cast<uint16_t>(target));
        pvar_write_u16(ctx.table, kBoss, vzp::kPrevious, std::bit_cast<uint16_t>(previous));
    }
    void velocity(float x, float y, float z, float w = 0.0f) {
        pvar_write_vec4(ctx.table, kBoss, vzp::kVelocity, boss_point(x, y, z, w));
    }
    void at(float x, float y, float z, float w = 0.0f) { moby(kBoss).position = boss_point(x, y, z, w); }
    int16_t target() const { return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, kBoss, vzp::kTarget)); }
    int16_t previous() const { return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, kBoss, vzp::kPrevious)); }
    float fv(uint64_t at) const { return pvar_read_word(ctx.table, kBoss, at).to_host(); }
    std::array<float, 4> vel() const {
        const Ps2Vec v = pvar_read_vec4(ctx.table, kBoss, vzp::kVelocity);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    std::array<float, 4> pos() {
        const Ps2Vec& p = moby(kBoss).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()};
    }
};

// ---- The health meter -------------------------------------------------------------

TEST(VizodShipMeter, WholePartAndSixthsOfTheMaximum) {
    struct Case {
        float health;
        int16_t maximum;
        uint32_t value;
    };
    const Case cases[] = {
        {120.0f, 120, 1935},   // full: the whole part rounded up (15 sixteenths)
        {110.0f, 120, 1768},   // 110 of 120: half way through a sixth (20) is 8 sixteenths
        {110.9f, 120, 1768},   // the fraction counts whole points of health
        {100.0f, 120, 1600},   // on a sixth's boundary
        {0.5f, 120, 0},        // at 0.5 the meter is empty
        {0.51f, 120, 0},       // just above: the whole part 0, no fraction
        {1.0f, 120, 16},
        {102.0f, 102, 1647},   // the eased maximum, full
        {50.0f, 102, 815},     // 50 mod 17 = 16: 15 sixteenths
        {3.0f, 5, 48},         // a maximum within 5 has no fraction
        {5.0f, 5, 95},
        {7.0f, -12, 127},      // a negative maximum: the fraction is never positive
        {1.0e9f, 120, 0xFFFF}, // the whole part keeps 12 bits
        {std::nanf(""), 120, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vizod_ship_meter_value(c.health, c.maximum), c.value) << c.health << " of " << c.maximum;
}

TEST(VizodShipMeter, ShownEveryTickWithdrawnOnce) {
    BossFlightRig r;
    r.moby(kBoss).spawn_id = 7;
    pvar_write_u16(r.ctx.table, kBoss, vzp::kMaxHealth, 120);
    pvar_write_u32(r.ctx.table, kBoss, vzp::kMeterValue, 1935);
    r.game().event_log.sequence = 40;
    const uint32_t key = (7u << 16) + 264u;
    EXPECT_EQ(vizod_ship_meter_key(r.ctx.table, kBoss), key);
    const std::array<uint32_t, 5> record = {10, key, 16, 120 * 16 + 15, 0x1ffff};
    vizod_ship_meter_show(r.ctx, kBoss);
    vizod_ship_meter_show(r.ctx, kBoss);
    const auto& e = r.game().event_log.entries;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, 5u);
    EXPECT_EQ(e[0].payload, (std::array<uint32_t, 5>{key, 1935, 0, 0, 0}));
    EXPECT_EQ(e[1].kind, 0u);
    EXPECT_EQ(e[1].payload, record);
    EXPECT_EQ(e[0].sequence, 40u);
    EXPECT_EQ(e[3].sequence, 43u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBoss, vzp::kMeterShown), 1u);
    vizod_ship_meter_hide(r.ctx.table, r.game(), kBoss);
    vizod_ship_meter_hide(r.ctx.table, r.game(), kBoss);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[4].kind, 2u);
    EXPECT_EQ(e[4].payload, record);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBoss, vzp::kMeterShown), 0xFFFFFFFFu);
    // A spawn id with bit 15 set gives the row with bit 15 set; a negative
    // maximum wraps the highest value.
    r.moby(kBoss).spawn_id = -2;
    pvar_write_u16(r.ctx.table, kBoss, vzp::kMaxHealth, 0xFFFF);
    EXPECT_EQ(vizod_ship_meter_key(r.ctx.table, kBoss), ((kBoss | 0x8000u) << 16) + 264u);
    vizod_ship_meter_show(r.ctx, kBoss);
    EXPECT_EQ(e.back().payload[3], 0xFFFFFFFFu);
}

TEST(VizodShip, TheResetClearsTheControlledShipsAttackWords) {
    struct Case {
        const char* what;
        uint32_t flag;
        uint64_t row;
        bool cleared;
    };
    const Case cases[] = {
        {"controlled", 1, 1, true},
        {"flag 2 is not set", 2, 1, false},
        {"not controlled", 0, 1, false},
        {"row past the table", 1, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossFlightRig r;
        r.moby(1).pvars.assign(200, 0xAB);
        r.game().controlled.flag = c.flag;
        r.game().controlled.row = c.row;
        vizod_ship_reset_controlled(r.ctx.table, r.game());
        const std::vector<uint8_t>& b = r.moby(1).pvars;
        EXPECT_EQ(b.size(), c.cleared ? 320u : 200u);
        if (!c.cleared) continue;
        for (const uint64_t at : {136u, 140u, 236u, 280u}) EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, at), 0u) << at;
        EXPECT_EQ(b[132], 0xAB);
        EXPECT_EQ(b[144], 0xAB);
        EXPECT_EQ(b[232], 0);  // grown with zeros
    }
    // The row just past the table is not in it.
    BossFlightRig r;
    r.game().controlled.flag = 1;
    r.game().controlled.row = r.ctx.table.size();
    const MobyArray before = r.ctx.table;
    vizod_ship_reset_controlled(r.ctx.table, r.game());
    EXPECT_TRUE(r.ctx.table.records == before.records);
}

// ---- Path slots and the start point --------------------------------------------------

TEST(VizodShipPath, ASlotCopiesItsLevelPathOrNothing) {
    BossFlightRig r;
    const std::vector<Ps2Vec> points = {boss_point(1, 2, 3), boss_point(4, 5, 6)};
    r.path(1, 3, points);
    EXPECT_EQ(vizod_ship_path_copy(r.ctx.table, r.game(), kBoss, 1), points);
    struct Case {
        const char* what;
        int32_t index;
    };
    const Case cases[] = {{"negative", -1}, {"past the paths", 4}, {"far past", 0x7fffffff}, {"an empty path", 0}};
    for (const Case& c : cases) {
        r.set_i32(vzp::kPathSlots + 4 * 2, c.index);
        EXPECT_TRUE(vizod_ship_path_copy(r.ctx.table, r.game(), kBoss, 2).empty()) << c.what;
    }
}

TEST(VizodShipPathDeathTest, ASlotPastTheFiveStops) {
    BossFlightRig r;
    EXPECT_DEATH(vizod_ship_path_copy(r.ctx.table, r.game(), kBoss, 5), "index out of bounds");
}

TEST(VizodShipPath, TheStartIsAFewPointsPastTheNearest) {
    struct Case {
        const char* what;
        float x;
        uint32_t seed;
        int nearest;
    };
    // Ten points along x at 0, 10, .. 90.
    const Case cases[] = {
        {"nearest 0", -5.0f, 1, 0},       {"nearest 4", 41.0f, 77, 4},          {"nearest 9, wraps", 200.0f, 12345, 9},
        {"tie: the first", 45.0f, 9, 4}, {"nearest 7", 69.0f, 0xdeadbeef, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossFlightRig r;
        std::vector<Ps2Vec> points;
        for (int i = 0; i < 10; ++i) points.push_back(boss_point(10.0f * i, 0, 100));
        r.path(3, 0, points);
        r.at(c.x, 0, 100);
        r.ctx.seed = c.seed;
        uint32_t s = c.seed;
        const uint32_t step = rand_field15(rand_next(s)) % 5 + 3;
        vizod_ship_path_pick_start(r.ctx, kBoss, 3);
        EXPECT_EQ(test::steps_between(c.seed, r.ctx.seed), 1);
        const int target = (c.nearest + int(step)) % 10;
        EXPECT_EQ(r.target(), target);
        EXPECT_EQ(r.previous(), target == 0 ? 9 : target - 1);
    }
    // A start on point 1 comes after the last point.
    {
        BossFlightRig r;
        std::vector<Ps2Vec> points;
        for (int i = 0; i < 10; ++i) points.push_back(boss_point(10.0f * i, 0, 100));
        r.path(3, 0, points);
        r.ctx.seed = 31;
        uint32_t s = 31;
        const int step = int(rand_field15(rand_next(s)) % 5 + 3);
        r.at(10.0f * float((11 - step) % 10), 0, 100);
        vizod_ship_path_pick_start(r.ctx, kBoss, 3);
        EXPECT_EQ(r.target(), 1);
        EXPECT_EQ(r.previous(), 0);
    }
    // An empty path takes its draw and leaves the points.
    BossFlightRig r;
    r.set_points(4, 3);
    r.ctx.seed = 55;
    vizod_ship_path_pick_start(r.ctx, kBoss, 0);
    EXPECT_EQ(test::steps_between(55, r.ctx.seed), 1);
    EXPECT_EQ(r.target(), 4);
    EXPECT_EQ(r.previous(), 3);
}

// ---- One tick along the path ----------------------------------------------------------

// A straight path along +x at height 100: points 0, 100, 200, 300.
void vizod_straight_path(BossFlightRig& r, float w2 = 0.0f) {
    r.path(1, 0, {boss_point(0, 0, 100), boss_point(100, 0, 100), boss_point(200, 0, 100, w2), boss_point(300, 0, 100)});
}

TEST(VizodShipFollow, TheShareFlownBlendsTheVelocityTowardTheTarget) {
    struct Case {
        const char* what;
        float x;      // on the segment 1 -> 2 (100 .. 200)
        float share;  // the blend expected
    };
    const Case cases[] = {
        {"at its start: the least blend", 100.0f, 0.05f},
        {"a quarter", 125.0f, 0.25f},
        {"half way", 150.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossFlightRig r;
        vizod_straight_path(r);
        r.set_points(2, 1);
        r.at(c.x, 0, 100);
        r.set_f(vzp::kSpeed, 1.0f);
        r.velocity(0, 1, 0);  // heading sideways
        EXPECT_FALSE(vizod_ship_path_follow(r.ctx, kBoss, 1, false));
        // The course is +x at speed 1: the blend of (0, 1) and (1, 0),
        // brought back to speed 1.
        const float m = c.share;
        const float len = std::sqrt(m * m + (1 - m) * (1 - m));
        const auto v = r.vel();
        EXPECT_NEAR(v[0], m / len, 1e-5f);
        EXPECT_NEAR(v[1], (1 - m) / len, 1e-5f);
        EXPECT_EQ(v[2], 0.0f);
        EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0f, 1e-6f);
        EXPECT_EQ(r.pos()[0], c.x + v[0]);
        EXPECT_EQ(r.pos()[1], v[1]);
        EXPECT_EQ(r.target(), 2);
        EXPECT_EQ(r.previous(), 1);
    }
    // Past the end of its segment (a share above 1): the full blend.
    BossFlightRig r;
    vizod_straight_path(r);
    r.set_points(2, 1);
    r.at(250, 0, 100);
    r.set_f(vzp::kSpeed, 1.0f);
    r.velocity(0, 1, 0);
    vizod_ship_path_follow(r.ctx, kBoss, 1, false);
    EXPECT_EQ(r.vel()[0], -1.0f);  // straight back toward the target at 200
    EXPECT_EQ(r.vel()[1], 0.0f);
}

TEST(VizodShipFollow, ReachingTheTargetTakesTheNextInTheDirection) {
    struct Case {
        const char* what;
        int8_t direction;
        int16_t target, previous;
        float x;
        int16_t next;
        bool wrapped;
    };
    // Speed 2: within 2 of the target it is reached.
    const Case cases[] = {
        {"forward", 1, 2, 1, 198.5f, 3, false},
        {"forward past the end", 1, 3, 2, 299.0f, 0, true},
        {"back", -1, 1, 2, 101.0f, 0, false},
        {"back past the start", -1, 0, 1, 1.0f, 3, true},
        {"not yet: 2 left at speed 2", 1, 2, 1, 198.0f, 2, false},
        {"on the target: none left", 1, 2, 1, 200.0f, 3, false},
        {"overshot (farther than the segment from its start)", 1, 2, 1, 201.0f, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossFlightRig r;
        vizod_straight_path(r);
        r.moby(kBoss).pvars[vzp::kDirection] = std::bit_cast<uint8_t>(c.direction);
        r.set_points(c.target, c.previous);
        r.at(c.x, 0, 100);
        r.set_f(vzp::kSpeed, 2.0f);
        r.velocity(c.direction * 2.0f, 0, 0);
        EXPECT_EQ(vizod_ship_path_follow(r.ctx, kBoss, 1, false), c.wrapped);
        EXPECT_EQ(r.target(), c.next);
        EXPECT_EQ(r.previous(), c.next == c.target ? c.previous : c.target);
    }
    // A new segment starts with the least blend toward the new target: from
    // 199 heading +x, the new target straight off to +y turns the velocity
    // by a twentieth only.
    BossFlightRig r;
    r.path(1, 0, {boss_point(0, 0, 100), boss_point(100, 0, 100), boss_point(200, 0, 100), boss_point(199, 100, 100)});
    r.set_points(2, 1);
    r.at(199, 0, 100);
    r.set_f(vzp::kSpeed, 2.0f);
    r.velocity(2, 0, 0);
    vizod_ship_path_follow(r.ctx, kBoss, 1, false);
    EXPECT_EQ(r.target(), 3);
    const auto v = r.vel();
    const float len = std::hypot(0.95f * 2.0f, 0.05f * 2.0f);
    EXPECT_NEAR(v[0], 2.0f * 1.9f / len, 1e-5f);
    EXPECT_NEAR(v[1], 2.0f * 0.1f / len, 1e-5f);
}

TEST(VizodShipFollow, EdgeCasesOfTheSegmentAndTheLanes) {
    // A segment of no length: the division saturates, the full blend.
    {
        BossFlightRig r;
        r.path(1, 0, {boss_point(50, 0, 100), boss_point(50, 0, 100), boss_point(90, 0, 100)});
        r.set_points(1, 0);
        r.at(50, 40, 100);
        r.set_f(vzp::kSpeed, 0.5f);
        r.velocity(0.5f, 0, 0);
        EXPECT_FALSE(vizod_ship_path_follow(r.ctx, kBoss, 1, false));
        EXPECT_EQ(r.vel()[0], 0.0f);
        EXPECT_EQ(r.vel()[1], -0.5f);
        EXPECT_EQ(r.target(), 1);
    }
    // The fourth lane moves toward the target's by the blend.
    {
        BossFlightRig r;
        vizod_straight_path(r, 8.0f);
        r.set_points(2, 1);
        r.at(150, 0, 100, 2.0f);
        r.set_f(vzp::kSpeed, 1.0f);
        r.velocity(1, 0, 0, 1.0f);
        vizod_ship_path_follow(r.ctx, kBoss, 1, false);
        EXPECT_EQ(r.vel()[3], 0.5f * (8.0f - 2.0f) + 0.5f * 1.0f);
        EXPECT_EQ(r.pos()[3], 2.0f + 3.5f);
    }
    // An empty path: nothing moves, nothing wraps.
    {
        BossFlightRig r;
        r.at(150, 0, 100);
        r.set_f(vzp::kSpeed, 1.0f);
        r.velocity(1, 0, 0);
        EXPECT_FALSE(vizod_ship_path_follow(r.ctx, kBoss, 1, true));
        EXPECT_EQ(r.pos()[0], 150.0f);
        EXPECT_EQ(r.moby(kBoss).rotation.z.to_host(), 0.0f);
    }
    // Target indices outside the path count as points at the origin.
    {
        BossFlightRig r;
        vizod_straight_path(r);
        r.set_points(4, -3);  // one past the last point, and before the first
        r.at(0, 30, 100);
        r.set_f(vzp::kSpeed, 1.0f);
        r.velocity(0, 0, 0);
        vizod_ship_path_follow(r.ctx, kBoss, 1, false);
        const auto v = r.vel();
        EXPECT_NEAR(v[1], -30.0f / std::hypot(30.0f, 100.0f), 1e-6f);
        EXPECT_NEAR(v[2], -100.0f / std::hypot(30.0f, 100.0f), 1e-6f);
        EXPECT_EQ(v[3], 0.0f);  // the origin's fourth lane is 0 too
    }
}

TEST(VizodShipFollow, TheTurnFollowsTheCourseOrInTheBeamTheHero) {
    struct Case {
        const char* what;
        uint8_t state;
        bool turn;
        float yaw_sign;  // of the heading's first step: + toward +y
    };
    // The course runs +x; the hero stands off to +y.
    const Case cases[] = {
        {"cruise: along the course, no turn needed", 3, true, 0.0f},
        {"beam: toward the hero", 5, true, 1.0f},
        {"no turn flag", 5, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossFlightRig r;
        vizod_straight_path(r);
        r.moby(kBoss).state = c.state;
        r.ctx.hero.position = boss_point(150, 300, 100, 1);
        r.set_points(2, 1);
        r.at(150, 0, 100);
        r.set_f(vzp::kSpeed, 1.0f);
        r.velocity(1, 0, 0);
        vizod_ship_path_follow(r.ctx, kBoss, 1, c.turn);
        const float yaw = r.moby(kBoss).rotation.z.to_host();
        if (c.yaw_sign == 0.0f) {
            EXPECT_EQ(yaw, 0.0f);
            EXPECT_EQ(r.fv(vzp::kYawRate), 0.0f);
        } else {
            EXPECT_GT(yaw * c.yaw_sign, 0.0f);
            // A full turn's gain in the first tick.
            EXPECT_EQ(r.fv(vzp::kYawRate), 0.00087266474f);
        }
    }
}

// ---- The turn ----------------------------------------------------------------------------

TEST(VizodShipTurn, HeadingAndPitchApproachWithDampingAndTheBankLeans) {
    BossFlightRig r;
    // A large turn: the first tick gains the full gain, the rate stays
    // within its limit, the heading never passes its goal and gets there;
    // the bank leans against the turn.
    float heading = 0.0f;
    for (int k = 0; k < 400; ++k) {
        vizod_ship_turn(r.ctx, kBoss, 3.0f, -1.0f);
        const MobyRecord& m = r.moby(kBoss);
        if (k == 0) {
            EXPECT_EQ(r.fv(vzp::kYawRate), 0.00087266474f);
            EXPECT_EQ(r.fv(vzp::kPitchRate), -0.00087266474f);
            EXPECT_EQ(m.rotation.y.to_host(), -0.00087266474f);
        }
        EXPECT_LE(r.fv(vzp::kYawRate), 0.104719765f);
        EXPECT_GE(m.rotation.z.to_host(), heading) << k;
        EXPECT_LE(m.rotation.z.to_host(), 3.0f) << k;
        EXPECT_GE(m.rotation.y.to_host(), -1.0f) << k;
        if (k == 40) {
            EXPECT_LT(m.rotation.x.to_host(), -0.01f);
        }
        heading = m.rotation.z.to_host();
    }
    EXPECT_NEAR(heading, 3.0f, 1e-5f);
    EXPECT_NEAR(r.moby(kBoss).rotation.y.to_host(), -1.0f, 1e-5f);
    // Close to its goal the rate is held to the difference: no overshoot.
    BossFlightRig near;
    near.set_f(vzp::kPitchRate, 0.1f);
    vizod_ship_turn(near.ctx, kBoss, 0.0f, 0.001f);
    EXPECT_EQ(near.moby(kBoss).rotation.y.to_host(), 0.001f);
    EXPECT_EQ(near.fv(vzp::kPitchRate), 0.001f);
    // The bank from upright: half the yaw rate against it, kept at 0.985.
    BossFlightRig bank;
    bank.set_f(vzp::kYawRate, 0.1f);
    vizod_ship_turn(bank.ctx, kBoss, 1.0f, 0.0f);
    const float v = bank.fv(vzp::kYawRate);
    EXPECT_GT(v, 0.1f);
    EXPECT_EQ(bank.moby(kBoss).rotation.x.to_host(), (-1.0f * v * 0.5f) * 0.985f);
    // Already leaning 0.5 the same turn pushes by (pi/2 - 0.5) / (pi/2) of
    // that: about 0.0343 back from 0.5, then kept at 0.985.
    BossFlightRig leaning;
    leaning.set_f(vzp::kYawRate, 0.1f);
    leaning.moby(kBoss).rotation.x = Ps2Float::from_host(0.5f);
    vizod_ship_turn(leaning.ctx, kBoss, 1.0f, 0.0f);
    EXPECT_NEAR(leaning.moby(kBoss).rotation.x.to_host(), 0.4586924f, 2e-6f);
    // Leaning past a quarter turn, the bank is held at one.
    for (const float lean : {2.0f, -2.5f}) {
        BossFlightRig over;
        over.moby(kBoss).rotation.x = Ps2Float::from_host(lean);
        vizod_ship_turn(over.ctx, kBoss, 0.0f, 0.0f);
        EXPECT_EQ(over.moby(kBoss).rotation.x.to_host(), std::copysign(1.5707964f, lean) * 0.985f) << lean;
    }
}

// ---- A headless lap -------------------------------------------------------------------------

struct BossLap {
    BossFlightRig rig;
    BossLap() {
        // A closed path around a square with a rise on one side.
        rig.path(1, 2,
                 {boss_point(300, 300, 200, 0), boss_point(700, 300, 200, 1), boss_point(700, 700, 260, 1),
                  boss_point(300, 700, 260, 0), boss_point(320, 420, 230, 0)});
        rig.at(280, 310, 200);
        rig.set_f(vzp::kSpeed, 2.0f);
        rig.velocity(2.0f, 0, 0);
        rig.set_points(1, 0);
        rig.ctx.seed = 4321;
    }
    void tick(uint64_t t) {
        if (t == 900) {
            rig.moby(kBoss).pvars[vzp::kDirection] = 0xFF;  // back the other way
            vizod_ship_path_pick_start(rig.ctx, kBoss, 1);
        }
        rig.moby(kBoss).state = t >= 1500 && t < 1700 ? 5 : 3;
        if (vizod_ship_path_follow(rig.ctx, kBoss, 1, true)) ++laps;
    }
    uint64_t laps = 0;
};

void boss_lap_digest(Digest& d, const std::unique_ptr<BossLap>& r) {
    const MobyRecord& m = r->rig.ctx.table[kBoss];
    d.add(r->rig.ctx.seed, m.position, m.rotation, m.pvars, r->laps);
}

const test::GoldenDigests kBossLapGoldens[] = {
    {"VizodShipLap", 2400, 0x2940702cc96c6e1f,
     {0x759badba30ce959a, 0xd723226b2dcfd9d3, 0xb31ec9062ba4b913, 0xaeeb62ad31e3c831, 0x2eea965fcfa69532,
      0xd6fb2230199219f1, 0x0764f422701a21c4, 0x5396ef3b8d88d3e5, 0x8fff98bd1ac28de5, 0xc0476c64ade98367,
      0xe78a168df683dd1e, 0xd187f3ca5e1dd86b, 0xbcd9e2fb679263cb, 0x2ae30158fcf03ff6, 0x4958298bd1360474,
      0xda6fd37f76536e5f, 0x57d8d70df362c948, 0x91c86eb8b1bfc990, 0xaa252638278cd516, 0x3b152702074a183a,
      0xa28d440829015519, 0x19f6facc8ad23b50, 0x33b7b961046fe3bd, 0x8725bbd2c007b9ca, 0x452b0949e634641e,
      0xe852be821269cbcc, 0xa6a5ee0eb262706b, 0x3e7e1c12e75e67d6, 0xfb017b234196bd02, 0x2223251f73305bfd,
      0x4578cd1476bad0e3, 0xf12e392555e72781, 0x7a335cc910501428, 0xf6c0302e0ea390b9, 0xddeffb714ce1ee67,
      0xf8ceae70c8ddb141, 0xe5e5090f0974e2f0, 0x70df58de60953953, 0x10d2c68a5423fca4, 0xb24575ab615b7d32,
      0xa2c5da572742458d}},
};

TEST(VizodShipHeadless, LapsAClosedPathRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BossLap>(); };
    const auto tick = [](std::unique_ptr<BossLap>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, boss_lap_digest, 2400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, boss_lap_digest, 2400)));
    EXPECT_TRUE(test::matches_golden(kBossLapGoldens, "VizodShipLap", digests));
    EXPECT_GE(test::distinct_digests(digests), 2390u);
    auto r = build();
    for (uint64_t t = 0; t < 2400; ++t) tick(r, t);
    EXPECT_GE(r->laps, 2u);
    const std::array<float, 4> p = r->rig.pos();
    EXPECT_GT(p[0], 200.0f);
    EXPECT_LT(p[0], 800.0f);
    EXPECT_GT(p[1], 200.0f);
    EXPECT_LT(p[1], 800.0f);
}

}  // namespace
}  // namespace qz::game
