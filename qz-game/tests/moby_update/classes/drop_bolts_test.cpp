// Bolt drops: the split and the three-piece mode against plainly written
// models over amounts 1 to 2,000, the amount rule (draw, doubling, the
// collection rate), the throws and their draws, a full table, and the
// pieces that spawn_bolt makes.
#include "qz-game/src/moby_update/classes/crate_.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The split as piece-by-piece loops: each band takes its pieces one at a time.
BoltPieces drop_plain_split(int32_t r) {
    BoltPieces p;
    while (r >= 300) {
        ++p.fifties;
        r -= 50;
    }
    while (r >= 200) {
        ++p.twenties;
        r -= 20;
    }
    while (r >= 30) {
        ++p.twenties;
        ++p.fives;
        r -= 25;
    }
    while (r >= 7) {
        ++p.fives;
        r -= 5;
    }
    p.ones = r;
    return p;
}

// Three pieces as a list of values, the list's own rule: turn the first
// piece of the largest (smallest) value down (up) one denomination.
std::vector<int> drop_plain_three(int amount) {
    const int steps[] = {1, 5, 20, 50};
    auto sum = [](const std::vector<int>& v) { return v[0] + v[1] + v[2]; };
    auto index = [&](int value) {
        return size_t(std::find(std::begin(steps), std::end(steps), value) - std::begin(steps));
    };
    auto move = [&](std::vector<int>& v, bool down) {
        std::sort(v.begin(), v.end());
        if (down && v[2] > 1) v[2] = steps[index(v[2]) - 1];
        if (!down && v[0] < 50) v[0] = steps[index(v[0]) + 1];
    };
    std::vector<int> down{50, 50, 50};
    if (amount < 150) {
        do move(down, true);
        while (sum(down) > amount && sum(down) > 3);
    }
    std::vector<int> up{1, 1, 1};
    do move(up, false);
    while (sum(up) < std::min(amount, 150));
    auto pick = (sum(down) - amount) < (amount - sum(up)) ? down : up;
    std::sort(pick.begin(), pick.end());
    return pick;
}

std::vector<int> drop_piece_list(const BoltPieces& p) {
    std::vector<int> v;
    for (int k = 0; k < p.ones; ++k) v.push_back(1);
    for (int k = 0; k < p.fives; ++k) v.push_back(5);
    for (int k = 0; k < p.twenties; ++k) v.push_back(20);
    for (int k = 0; k < p.fifties; ++k) v.push_back(50);
    return v;
}

TEST(BoltPieces, SplitExamples) {
    struct Case {
        int32_t amount;
        BoltPieces want;
    };
    const Case cases[] = {{6, {0, 0, 0, 6}},   {7, {0, 0, 1, 2}},   {10, {0, 0, 1, 5}},   {30, {0, 1, 1, 5}},
                          {100, {0, 3, 7, 5}}, {200, {0, 8, 7, 5}}, {320, {1, 11, 9, 5}}, {2000, {35, 10, 9, 5}}};
    for (const Case& c : cases) {
        EXPECT_EQ(bolt_pieces_split(c.amount), c.want) << c.amount;
        EXPECT_EQ(c.want.total(), c.amount) << c.amount;
    }
}

TEST(BoltPieces, SplitAndThreeMatchTheModelsUpTo2000) {
    for (int32_t a = 1; a <= 2000; ++a) {
        const BoltPieces s = bolt_pieces_split(a);
        ASSERT_EQ(s, drop_plain_split(a)) << a;
        ASSERT_EQ(s.total(), a) << a;
        const BoltPieces t = bolt_pieces_three(a);
        ASSERT_EQ(t.count(), 3) << a;
        ASSERT_EQ(drop_piece_list(t), drop_plain_three(a)) << a;
    }
}

TEST(BoltPieces, ThreePieceExamples) {
    const std::pair<int32_t, int32_t> cases[] = {{4, 7},   {5, 7},     {6, 3},     {10, 7},    {12, 15},
                                                 {74, 90}, {100, 120}, {149, 120}, {150, 150}, {2000, 150}};
    for (const auto& [amount, total] : cases) EXPECT_EQ(bolt_pieces_three(amount).total(), total) << amount;
}

// ---- The amount -------------------------------------------------------------------------

TEST(BoltDropAmount, DrawDoublingAndRate) {
    struct Case {
        const char* what;
        int32_t min, max, flags;
        int32_t unlisted, bonus, completed, rate_bolts, rate_frames;
        int32_t factor;  // of the drawn amount (0: the single piece, -10: a tenth)
        bool counted;
    };
    // rate = 3600 * rate_bolts / rate_frames (halved when doubled).
    const Case cases[] = {
        {"no rate frames: unchanged", 10, 10, 1, 1, 0, 0, 5, 0, 1, true},
        {"not counted: unchanged", 10, 10, 1, 0, 0, 0, 1, 3600, 1, false},
        {"uncounted flag", 10, 10, 0x21, 1, 0, 0, 1, 3600, 1, false},
        {"rate 90: times 5", 10, 10, 1, 1, 0, 0, 90, 3600, 5, true},
        {"rate 91: times 4", 10, 10, 1, 1, 0, 0, 91, 3600, 4, true},
        {"rate 110: times 4", 10, 10, 1, 1, 0, 0, 110, 3600, 4, true},
        {"rate 111: times 3", 10, 10, 1, 1, 0, 0, 111, 3600, 3, true},
        {"rate 131: times 2", 10, 10, 1, 1, 0, 0, 131, 3600, 2, true},
        {"rate 149: times 2", 10, 10, 1, 1, 0, 0, 149, 3600, 2, true},
        {"rate 150: unchanged", 10, 10, 1, 1, 0, 0, 150, 3600, 1, true},
        {"rate 300: unchanged", 10, 10, 1, 1, 0, 0, 300, 3600, 1, true},
        {"rate 301: a single bolt", 10, 10, 1, 1, 0, 0, 301, 3600, 0, true},
        {"rate 351: a single bolt", 10, 10, 1, 1, 0, 0, 351, 3600, 0, true},
        {"rate 352: a tenth", 10, 10, 1, 1, 0, 0, 352, 3600, -10, true},
        {"doubled, rate halved to 90: times 5", 10, 10, 1, 1, 0, 1, 181, 3600, 10, true},
        {"doubled, rate halved to 151: unchanged", 10, 10, 1, 1, 0, 1, 302, 3600, 2, true},
        {"min below 2 draws from 1", 0, 1, 1, 0, 0, 0, 0, 0, 1, false},
        // The 32-bit product wraps: 3600 * 596524 reads negative, 3600 * 1193047 reads 1904.
        {"product past the top: negative rate, times 5", 10, 10, 1, 1, 0, 0, 596524, 3600, 5, true},
        {"product past 2^32: rate 190, unchanged", 10, 10, 1, 1, 0, 0, 1193047, 10, 1, true},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 0);
        GameState& g = b.level.game;
        g.group_unlisted = c.unlisted;
        g.bolt_bonus = c.bonus;
        g.times_completed = c.completed;
        g.rate_bolts = c.rate_bolts;
        g.rate_frames = c.rate_frames;
        ServicesContext ctx = b.context(5);
        const uint32_t before = ctx.seed;
        const BoltDropAmount a = bolt_drop_amount(ctx, c.min, c.max, c.flags);
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), 1u) << c.what;
        EXPECT_EQ(a.counted, c.counted) << c.what;
        if (c.min == 0) {
            EXPECT_GE(a.amount, 1) << c.what;
            EXPECT_LE(a.amount, 1) << c.what << ": min 0 counts as 1";
            continue;
        }
        if (c.factor == 0) {
            EXPECT_TRUE(a.single) << c.what;
        } else if (c.factor == -10) {
            EXPECT_EQ(a.amount, 1) << c.what;
        } else {
            EXPECT_FALSE(a.single) << c.what;
            EXPECT_EQ(a.amount, 10 * c.factor) << c.what;
        }
    }
}

TEST(BoltDropAmount, CapsAt500Or1000) {
    for (const int32_t bonus : {0, 1}) {
        test::BoltLevel b(1, 0);
        GameState& g = b.level.game;
        g.group_unlisted = 1;
        g.bolt_bonus = bonus;
        g.rate_bolts = 1;
        g.rate_frames = 3600;
        ServicesContext ctx = b.context(5);
        // 240 (doubled to 480 with the bonus), times 5, capped.
        const BoltDropAmount a = bolt_drop_amount(ctx, 240, 240, 1);
        EXPECT_EQ(a.amount, bonus != 0 ? 1000 : 500) << bonus;
        // 500 and more are left alone.
        EXPECT_EQ(bolt_drop_amount(ctx, 500, 500, 1).amount, bonus != 0 ? 1000 : 500) << bonus;
    }
}

TEST(BoltDropAmountDeathTest, ZeroSpanStops) {
    test::BoltLevel b(1, 0);
    ServicesContext ctx = b.context(5);
    EXPECT_EQ(bolt_drop_amount(ctx, 5, 3, 1).amount, 5) << "a span of -1 gives the minimum";
    EXPECT_DEATH(bolt_drop_amount(ctx, 5, 4, 1), "randi\\(0\\): division by zero \\(break 7 on the PS2\\)");
}

// ---- The throws ---------------------------------------------------------------------------

uint64_t drop_live_bolts(const test::BoltLevel& b, int32_t* value) {
    uint64_t n = 0;
    *value = 0;
    for (uint64_t s = b.level.table.first_dynamic; s < b.level.table.size(); ++s) {
        const MobyRecord& m = b.level.table.records[s];
        if (m.state >= 128 || m.class_id < 13 || m.class_id > 16) continue;
        ++n;
        *value += bolt_class_row(m.class_id).value;
    }
    return n;
}

TEST(DropBolts, NothingWithoutFlagsOrAmount) {
    for (const auto& [min, max, flags] : {std::array<int32_t, 3>{3, 5, 0}, std::array<int32_t, 3>{0, 0, 2}}) {
        test::BoltLevel b(1, 8);
        b.level.table.records[1].state = 1;
        ServicesContext ctx = b.context(5);
        const uint32_t before = ctx.seed;
        drop_bolts(ctx, 1, min, max, flags, -1);
        int32_t value = 0;
        EXPECT_EQ(drop_live_bolts(b, &value), 0u);
        EXPECT_EQ(ctx.seed, before);
    }
}

TEST(DropBolts, PiecesFlagsAndDraws) {
    struct Case {
        const char* what;
        int32_t amount, flags;
        uint64_t pieces;
        int32_t value;
        uint8_t state;
        uint32_t steps;  // all draws of the drop
    };
    // Per piece: 4 throw draws, countdown, direction, two angles, spin speed;
    // flag 0x2 adds the flight's draws: inside the hit sound's window its two
    // zero angles are drawn (the bent yaw, drawn first, spares one) and its
    // spin.
    const Case cases[] = {
        {"six ones", 6, 1, 6, 6, 1, 1 + 6 * 9},
        {"three-piece six: three ones", 6, 0x9, 3, 3, 1, 1 + 3 * 9},
        {"three-piece 74: 90", 74, 0x9, 3, 90, 1, 1 + 3 * 9},
        {"fly to the hero", 10, 0x3, 6, 10, 4, 1 + 6 * (9 + 3)},
        {"fly to the hero, bent", 10, 0x13, 6, 10, 4, 1 + 6 * (9 + 1 + 2)},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 40);
        b.level.game.last_hit_frame = 5;  // inside the sound window: no extra draws
        b.level.table.records[1].state = 1;
        b.level.table.records[1].position = {f(4), f(4), f(test::kBoltFloor + 0.5f), f(0)};
        ServicesContext ctx = b.context(5);
        const uint32_t before = ctx.seed;
        drop_bolts(ctx, 1, c.amount, c.amount, c.flags, -1);
        int32_t value = 0;
        EXPECT_EQ(drop_live_bolts(b, &value), c.pieces) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(b.level.table.records[b.level.table.first_dynamic].state, c.state) << c.what;
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps) << c.what;
    }
}

TEST(DropBolts, AFullTableCreditsTheAmount) {
    test::BoltLevel b(1, 0);
    b.level.table.records[1].state = 1;
    ServicesContext ctx = b.context(5);
    drop_bolts(ctx, 1, 74, 74, 1, -1);
    EXPECT_EQ(b.level.game.bolts, 74);
    EXPECT_EQ(b.level.game.bolts_picked_up, 0);
}

TEST(DropBolts, HeaderVelocityAndGroupFlag) {
    test::BoltLevel b(1, 4);
    MobyRecord& d = b.level.table.records[1];
    d.state = 1;
    d.respawn_group = 3;
    d.class_id = 300;
    d.flags |= moby_flag::kTarget;
    d.pvars.assign(96, 0);
    pvar_write_u32(b.level.table, 1, 0, 16);
    pvar_write_f32(b.level.table, 1, 48, f(1.0f));
    pvar_write_f32(b.level.table, 1, 52, f(-2.0f));
    pvar_write_f32(b.level.table, 1, 56, f(3.0f));
    ServicesContext ctx = b.context(5);
    drop_bolts(ctx, 1, 1, 1, 0x5, -1);
    EXPECT_EQ(b.level.game.group_unlisted, 1) << "the neutral table answers 255";
    const Ps2Vec v = pvar_read_vec4(b.level.table, 2, 32);
    // The header's velocity is added to the drawn one (under 0.05 across, 0.1 up).
    EXPECT_NEAR(v.x.to_host(), 1.0f, 0.05f);
    EXPECT_NEAR(v.y.to_host(), -2.0f, 0.05f);
    EXPECT_NEAR(v.z.to_host(), 3.08f, 0.05f);
    // A crate class (500..540) and the uncounted flag leave the group flag alone.
    for (const auto& [cls, flags, touched] :
         {std::tuple{uint16_t(500), 0, false}, std::tuple{uint16_t(540), 0, false}, std::tuple{uint16_t(541), 0, true},
          std::tuple{uint16_t(499), 0, true}, std::tuple{uint16_t(300), 0x20, false}}) {
        b.level.game.group_unlisted = 0;
        b.level.table.records[1].class_id = cls;
        drop_bolts(ctx, 1, 0, 0, flags, -1);
        EXPECT_EQ(b.level.game.group_unlisted, touched ? 1 : 0) << cls << " " << flags;
    }
}

TEST(SpawnBolt, ThePieceItMakes) {
    test::BoltLevel b(2, 2);
    MobyRecord& d = b.level.table.records[1];
    d.state = 1;
    d.colour = {10, 20, 30, 40};
    d.render_word = 77;
    d.rotation = {f(0), f(0), Ps2Float::from_bits(0x7F800000u), f(0)};  // a heading of infinity
    // The dropper hangs off slot 2, which hangs off itself: the chain ends.
    d.reserved_pair = {1, 2};
    b.level.table.records[2].reserved_pair = {1, 2};
    ServicesContext ctx = b.context(5);
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(1), f(2), f(3), f(0)}, {f(0.01f), f(0), f(0.05f), f(0)}, 1, 50, true));
    const MobyRecord& m = b.level.table.records[3];
    EXPECT_EQ(m.class_id, 16);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.scale, f(0.6f));
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(m.render_word, 77u);
    EXPECT_EQ(m.reserved_pair[0], 1u);
    EXPECT_EQ(m.reserved_pair[1], 2u);
    EXPECT_EQ(m.activation_distance, 64);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 64);
    EXPECT_EQ(m.pvars[64], 1);
    EXPECT_EQ(pvar_read_u16(b.level.table, 3, 108), 0xffff);
    EXPECT_EQ(pvar_read_word(b.level.table, 3, 104), f(3));
    const Ps2Vec q = pvar_read_vec4(b.level.table, 3, 48);
    const float len = q.x.to_host() * q.x.to_host() + q.y.to_host() * q.y.to_host() + q.z.to_host() * q.z.to_host() +
                      q.w.to_host() * q.w.to_host();
    EXPECT_NEAR(len, 1.0f, 1e-4f) << "a unit spin";
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(m.matrix[k].exponent() == 255, false) << k;
}

TEST(SpawnBolt, HeaderColour) {
    test::BoltLevel b(1, 3);
    MobyRecord& d = b.level.table.records[1];
    d.state = 1;
    d.flags |= moby_flag::kTarget;
    d.pvars.assign(64, 0);
    pvar_write_u32(b.level.table, 1, 12, 40);
    b.level.table.records[1].pvars[44] = 1;
    b.level.table.records[1].pvars[45] = 2;
    b.level.table.records[1].pvars[46] = 3;
    ServicesContext ctx = b.context(5);
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(1), f(2), f(3), f(0)}, {f(0.01f), f(0), f(0.05f), f(0)}, 1, 1, false));
    EXPECT_EQ(b.level.table.records[2].colour, (std::array<uint8_t, 4>{1, 2, 3, 0}));
    // The smallest block with a header: 16 bytes, the colour offset 8 (its
    // bytes 12..14 are the offset word itself).
    d.pvars.assign(16, 0);
    pvar_write_u32(b.level.table, 1, 12, 8);
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(1), f(2), f(3), f(0)}, {f(0.01f), f(0), f(0.05f), f(0)}, 1, 1, false));
    EXPECT_EQ(b.level.table.records[3].colour, (std::array<uint8_t, 4>{8, 0, 0, 0}));
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// An edge of the path from (x, y0) to (x, y1) at height z; w 1 makes it solid.
PathPoints aim_edge(float x, float y0, float y1, float z) {
    return {{f(x), f(y0), f(z), f(1)}, {f(x), f(y1), f(z), f(1)}};
}

// The larger root of -0.0015 t^2 + (vz + 0.0015) t + c in doubles.
double aim_flight_time(double vz, double c) {
    const double a = -0.0015, b = vz + 0.0015, disc = b * b - 4 * a * c;
    if (disc < 0) return 120.0;
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    return t > 0 && t < 120 ? t : 120.0;
}

// The piece comes down 0.25 short of where its arc from the source crosses
// the path (of the landing point when it crosses nothing); the x and y of
// the velocity change, z stays.
TEST(AimBoltAtPath, LandsShortOfTheCrossing) {
    struct Case {
        const char* what;
        std::vector<PathPoints> paths;
        int32_t path;
        float vz, height;
        bool aimed;
        double target_x;  // where x lands, 0 for the landing point
    };
    const Case cases[] = {
        {"an edge across the arc", {aim_edge(102, 90, 110, 10)}, 0, 0.08f, 10.5f, true, 102.0},
        {"an edge beyond the landing point", {aim_edge(110, 90, 110, 10)}, 0, 0.08f, 10.5f, true, 0.0},
        {"the second path, its first point's height", {{}, aim_edge(102, 90, 110, 9)}, 1, 0.08f, 10.5f, true, 102.0},
        {"an empty path: the height 0", {{}}, 0, 0.08f, 10.5f, true, 0.0},
        {"no root: 120 ticks", {aim_edge(150, 90, 110, 10)}, 0, 0.0f, 0.0f, true, 0.0},
        {"a negative index", {aim_edge(102, 90, 110, 10)}, -1, 0.08f, 10.5f, false, 0.0},
        {"an index past the paths", {aim_edge(102, 90, 110, 10)}, 1, 0.08f, 10.5f, false, 0.0},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 4);
        b.level.game.path_table = c.paths;
        ServicesContext ctx = b.context(1);
        const Ps2Vec source{f(100), f(100), f(10), f(0)}, spawn{f(100.4f), f(100), f(c.height), f(0)};
        const Ps2Vec drawn{f(0.05f), f(0.01f), f(c.vz), f(0)};
        Ps2Vec v = drawn;
        aim_bolt_at_path(ctx, c.path, v, source, spawn, spawn.z);
        EXPECT_EQ(v.z, drawn.z) << c.what;
        if (!c.aimed) {
            EXPECT_EQ(v, drawn) << c.what;
            continue;
        }
        const double pz = c.paths[size_t(c.path)].empty() ? 0.0 : c.paths[size_t(c.path)][0].z.to_host();
        const double t = aim_flight_time(c.vz, c.height - pz);
        double tx = 100 + 0.05 * t, ty = 100 + 0.01 * t;
        if (c.target_x != 0.0) {
            const double k = (c.target_x - 100) / (tx - 100);
            tx = c.target_x, ty = 100 + (ty - 100) * k;
        }
        const double dx = tx - 100.4, dy = ty - 100, len = std::hypot(dx, dy);
        const double ex = dx * (1 - 0.25 / len), ey = dy * (1 - 0.25 / len);
        EXPECT_NEAR(v.x.to_host() * t, ex, 2e-4 * std::max(1.0, t / 60)) << c.what;
        EXPECT_NEAR(v.y.to_host() * t, ey, 2e-4 * std::max(1.0, t / 60)) << c.what;
    }
}

// drop_bolts hands its path on: with a wall of a path 1 from the dropper
// every piece is bent to land short of it. (A piece whose arc would end
// within 0.25 of its spawn point is thrown 0.25 past it instead, as the
// shortening is applied to that short distance; the spawn points lie within
// 0.5 of the dropper, so none reaches the wall.)
TEST(AimBoltAtPath, DropBoltsBendsEachPiece) {
    for (const int32_t path : {-1, 0}) {
        test::BoltLevel b(1, 40);
        b.level.game.path_table = {aim_edge(5.0f, -10, 20, test::kBoltFloor)};
        b.level.table.records[1].state = 1;
        b.level.table.records[1].position = {f(4), f(4), f(test::kBoltFloor + 0.5f), f(0)};
        ServicesContext ctx = b.context(5);
        drop_bolts(ctx, 1, 20, 20, 1, path);
        bool beyond = false;
        for (uint64_t s = b.level.table.first_dynamic; s < b.level.table.size(); ++s) {
            const MobyRecord& m = b.level.table.records[s];
            if (m.state == moby_state::kFree) break;
            const Ps2Vec v = pvar_read_vec4(b.level.table, s, 32);
            const double t = aim_flight_time(v.z.to_host(), m.position.z.to_host() - test::kBoltFloor);
            if (m.position.x.to_host() + v.x.to_host() * t > 5.0) beyond = true;
        }
        EXPECT_EQ(beyond, path < 0) << "without the path some pieces fly past x 5";
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The rate rule's single piece: one 1-bolt, whatever was drawn.
TEST(DropBolts, TheSinglePieceOfTheRateRule) {
    test::BoltLevel b(1, 40);
    GameState& g = b.level.game;
    g.group_unlisted = 1;
    g.rate_bolts = 320;
    g.rate_frames = 3600;
    b.level.table.records[1].state = 1;
    b.level.table.records[1].position = {f(4), f(4), f(test::kBoltFloor + 0.5f), f(0)};
    ServicesContext ctx = b.context(5);
    drop_bolts(ctx, 1, 60, 60, 1, -1);
    int32_t value = 0;
    EXPECT_EQ(drop_live_bolts(b, &value), 1u);
    EXPECT_EQ(value, 1);
}

// A bent flight stores its drawn yaw; a straight one stores 0 (the first
// piece, which starts the hit sound: the pieces after it, inside the sound's
// window, draw a yaw of their own for a zero one).
TEST(DropBolts, OnlyTheBentFlightTurnsItsCurve) {
    for (const int32_t flags : {0x3, 0x13}) {
        test::BoltLevel b(1, 40);
        b.level.game.last_hit_frame = 0;
        b.level.table.records[1].state = 1;
        b.level.table.records[1].position = {f(4), f(4), f(test::kBoltFloor + 0.5f), f(0)};
        ServicesContext ctx = b.context(100);
        drop_bolts(ctx, 1, 10, 10, flags, -1);
        const uint64_t first = b.level.table.first_dynamic;
        ASSERT_EQ(b.level.table.records[first].state, 4) << flags;
        EXPECT_EQ(pvar_read_word(b.level.table, first, 76).is_zero(), flags == 0x3) << flags;
    }
}

}  // namespace
}  // namespace qz::game
