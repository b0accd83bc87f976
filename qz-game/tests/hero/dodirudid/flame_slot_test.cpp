// A flame slot's tick: the sizes from the first to the last (the gold
// weapon's flames grow half as large again), the box and the life that end
// it, the slowing to rest where its travel ends; and random slots tick by
// tick against a plainly written model of the same steps. The flame's
// reach before a wall, in the open and with the muzzle behind a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Makes a slot that is already burning (state 0). The size is left at its default, since the step
// works it out afresh from life, life_max and flags.
FlameSlot fst_slot(std::array<float, 3> p, std::array<float, 3> v, float travel, int16_t life, uint8_t life_max,
                   uint8_t flags) {
    FlameSlot s;
    s.position = {f(p[0]), f(p[1]), f(p[2])};
    s.velocity = {f(v[0]), f(v[1]), f(v[2])};
    s.travel = f(travel);
    s.life = life;
    s.life_max = life_max;
    s.flags = flags;
    s.state = 0;
    return s;
}

TEST(FlameSlotStep, TheSizeGrowsFromTheFirstToTheLastAndGoldGrowsItFurther) {
    struct Case {
        uint8_t flags, gold;
        int16_t life;
        uint8_t life_max;
        float size;
    };
    // The size runs in a straight line with life / life_max from the first factor to the last.
    // Half way through a later flame that is (0.25 - 1.25) x 0.5 + 1.25 = 0.75, times 210000 =
    // 157500. Gold scales only the last factor, 3.0 to 4.5 or 1.25 to 1.875.
    const Case cases[] = {
        {5, 0, 40, 40, 210000.0f},   // bit 0: from 1.0 x 210000
        {5, 0, 0, 40, 630000.0f},    // to 3.0 x
        {5, 1, 0, 40, 945000.0f},    // gold: 1.5 times the last
        {5, 1, 40, 40, 210000.0f},   // and the same first
        {1, 1, 0, 40, 630000.0f},    // without bit 2 gold changes nothing
        {4, 0, 40, 40, 52500.0f},    // the later flames: 0.25 x
        {4, 0, 0, 40, 262500.0f},    // to 1.25 x
        {4, 1, 0, 40, 393750.0f},
        {4, 0, 20, 40, 157500.0f},   // half way
    };
    for (const Case& c : cases) {
        FlameSlot s = fst_slot({100, 100, 100}, {0.1f, 0, 0}, 5.0f, c.life, c.life_max, c.flags);
        // The result is ignored on purpose: the rows with life 0 end the flame in this step, yet
        // their size is still worked out first.
        flame_slot_step(s, c.gold);
        EXPECT_NEAR(s.size.to_host(), c.size, 0.05f) << int(c.flags) << " gold " << int(c.gold) << " life " << c.life;
    }
}

TEST(FlameSlotStep, TheBoxAndTheLifeEndTheFlame) {
    struct Case {
        const char* what;
        std::array<float, 3> p;
        float vz;
        float travel;
        int16_t life;
        bool alive;
        int16_t life_after;
    };
    // A flame that leaves the box keeps its life of 10, since the box is tested before life is
    // taken. The two z rows hang on the fixed rise of 0.016666668: 1020.99 becomes about 1021.007
    // and is out, while 1020.98 + 0.003 ends just under 1021.
    const Case cases[] = {
        {"inside", {500, 500, 500}, 0, 5.0f, 10, true, 9},
        {"x at 2", {2, 500, 500}, 0, 5.0f, 10, true, 9},
        {"x below 2", {1.999f, 500, 500}, 0, 5.0f, 10, false, 10},
        {"y past 1021", {500, 1021.001f, 500}, 0, 5.0f, 10, false, 10},
        {"z risen past 1021", {500, 500, 1020.99f}, 0, 5.0f, 10, false, 10},
        {"z risen to 1021 within", {500, 500, 1020.98f}, 0.003f, 5.0f, 10, true, 9},
        {"no life", {500, 500, 500}, 0, 5.0f, 0, false, 0},
        {"the last tick of life", {500, 500, 500}, 0, 5.0f, 1, false, 0},
        {"the travel done costs a tick more", {500, 500, 500}, 0, 0.0f, 10, true, 8},
        {"travel just under 0.01", {500, 500, 500}, 0, 0.0099f, 10, true, 8},
        {"travel of 0.01 is still travel", {500, 500, 500}, 0, 0.01f, 10, true, 9},
    };
    for (const Case& c : cases) {
        // Velocity 0.3 along x: x moves first, then the box is tested.
        FlameSlot s = fst_slot({c.p[0] - 0.3f, c.p[1], c.p[2]}, {0.3f, 0, c.vz}, c.travel, c.life, 40, 5);
        // At speed 0.3 a travel of 0.01 would be used up within the step and cost the second life
        // point. At rest the travel stays as given, so these rows test the 0.01 threshold itself.
        if (c.travel <= 0.01f) s.velocity = {f(0.0f), f(0.0f), f(0.0f)};
        EXPECT_EQ(flame_slot_step(s, 0), c.alive) << c.what;
        EXPECT_EQ(s.life, c.life_after) << c.what;
    }
}

TEST(FlameSlotStep, TheFlameSlowsToRestWhereItsTravelEnds) {
    // 0.2 a tick with 12 to go: it keeps its speed while the stop is far,
    // slows by 0.013333335 a tick near the end and comes to rest there.
    FlameSlot s = fst_slot({100, 100, 100}, {0.2f, 0, 0}, 12.0f, 2000, 255, 5);
    std::vector<float> speeds;
    for (int t = 0; t < 100; ++t) {
        const float x = s.position[0].to_host();
        ASSERT_TRUE(flame_slot_step(s, 0)) << t;
        speeds.push_back(s.velocity[0].to_host());
        EXPECT_GE(s.position[0].to_host(), x) << t;
    }
    // Each step takes from the travel just what it sets as the new speed, so the speeds add up to
    // 12. The position would not do for this check: x moves by the old velocity before the new one
    // is set, and so gets 0.2 further.
    float covered = 0.0f;
    for (const float v : speeds) covered += v;
    EXPECT_NEAR(covered, 12.0f, 1e-3f) << "the speeds sum to the travel";
    EXPECT_LT(std::fabs(s.travel.to_host()), 1e-3f);
    EXPECT_EQ(speeds.back(), 0.0f) << "at rest";
    // Stopping from 0.2 takes 0.2 x 0.2 / 0.013333335 x 0.5 = 1.5. Before step 52 the travel left
    // is 12 - 52 x 0.2 = 1.6, so the speed holds; before step 53 it is 1.4 and the slowing starts.
    EXPECT_NEAR(speeds[52], 0.2f, 1e-6f);
    // The loop ends at 65, with the speed near 0.027, because in the last steps the small
    // remainder of travel can set the speed instead of the even slowing.
    for (size_t t = 53; t < 66; ++t) EXPECT_NEAR(speeds[t - 1] - speeds[t], 0.013333335f, 1e-5f) << t;
    // With the stop exactly as long as the travel left it keeps its speed.
    const float stop = 0.2f * 0.2f / 0.013333335f * 0.5f;
    FlameSlot edge = fst_slot({100, 100, 100}, {0.2f, 0, 0}, stop, 50, 50, 4);
    // The slowing needs a stop strictly longer than the travel, so equality falls on the side that
    // keeps the speed.
    ASSERT_TRUE(flame_slot_step(edge, 0));
    EXPECT_EQ(edge.velocity[0], f(0.2f));
    EXPECT_EQ(edge.travel.to_host(), stop - 0.2f);
    // At rest with no travel it creeps at most 0.013333335 a tick.
    FlameSlot rest = fst_slot({100, 100, 100}, {0.0f, 0.0f, 0.0f}, 0.0f, 50, 50, 4);
    ASSERT_TRUE(flame_slot_step(rest, 0));
    EXPECT_EQ(rest.velocity[0], f(0.0f));
    // The rise is added to the position only. The velocity stays zero, so a resting flame still
    // drifts up.
    EXPECT_NEAR(rest.position[2].to_host(), 100.016666668f, 1e-5f) << "it rises";
}

// The steps as the routine is described, written out plainly.
struct FstModel {
    // Plain single floats, compared for exact equality with the slot's values. Regrouping a sum or
    // product below, or using double, could change the last bit and fail the test.
    float px, py, pz, vx, vy, vz, travel, size;
    int life;
    int life_max, flags;

    // One tick, true while the flame lives on. All three axes move by the old velocity; p then
    // becomes the new speed, and T the travel left once p is taken off.
    bool step(int gold) {
        px = px + vx;
        py = py + vy;
        float k = 1.0f;
        // Bit 2 lets gold act: k is 1.5 for gold and 1.0 otherwise, and it scales only the last
        // size.
        if (flags & 4) k = 1.0f + 0.5f * float(gold);
        const float s = std::sqrt(vx * vx + vy * vy + vz * vz);
        float T = travel, p;
        // With no travel left, or a negative one while still moving, the speed drops by
        // 0.013333335 a tick, or to zero when it is already below that. The travel goes further
        // negative by what is covered: speed 0.2 with travel 0 gives p and -T of about 0.18667.
        if (T == 0.0f || s * T < 0.0f) {
            const float delta = (s < 0.013333335f ? s : 0.013333335f) - s;
            T = T + delta;
            p = -delta;
        } else {
            // The distance needed to stop from speed s when slowing by 0.013333335 a tick, that is
            // s squared over twice the slowing.
            const float stop = s * s / 0.013333335f * 0.5f;
            float delta;
            if (stop > std::fabs(T)) {
                // The harder brake is for a flame already well past its stopping point. At speed
                // 0.3 with 1.0 to go the stop is about 3.375, more than 0.3 + 1.0, so the speed
                // falls by 0.014666669. When the stop was passed by less than one tick's way, the
                // normal 0.013333335 applies.
                float a = 0.014666669f;
                if (std::fabs(s) + std::fabs(T) > stop) a = 0.013333335f;
                float c = s;
                if (c < -a) c = -a;
                if (c > a) c = a;
                delta = c - s;
            } else {
                // The stop is still far enough off, so p comes out as s and the speed is kept.
                delta = -s;
            }
            // A step that would use up the travel is cut to what is left, so the travel ends at
            // exactly zero here and not below. With 0.1 to go at speed 0.3, p is 0.1.
            if (std::fabs(delta) < std::fabs(T)) {
                T = T + delta;
                p = -delta;
            } else {
                p = T;
                T = 0.0f;
            }
        }
        // This must come before vz is rewritten below, so that z moves by the old velocity as x
        // and y do.
        pz = pz + vz + 0.016666668f;
        // A flame at rest has no direction, and dividing by its speed would give NaN.
        if (s == 0.0f) {
            vx = vy = vz = 0.0f;
        } else {
            vx = vx / s * p;
            vy = vy / s * p;
            vz = vz / s * p;
        }
        travel = T;
        // e is the first factor and w the last. The size uses life before this tick's cost, so a
        // fresh flame with life equal to life_max shows exactly e.
        float e = 0.25f, w = 1.25f;
        if (flags & 1) e = 1.0f, w = 3.0f;
        size = ((e - k * w) * float(life) / float(life_max) + k * w) * 210000.0f;
        // Both ends of the box, 2 and 1021, are inside. A life of 0 returns here as well, before
        // the subtraction could take it to -1.
        if (px < 2 || px > 1021 || py < 2 || py > 1021 || pz < 2 || pz > 1021 || life == 0) return false;
        life = life - 1;
        if (life <= 0) return false;
        // A negative travel also pays this second point. There is no test for zero after it, so
        // life 2 with the travel done goes to 0 and still returns true; the next tick ends it at
        // the check above.
        if (T < 0.01f) life = life - 1;
        return true;
    }
};

TEST(FlameSlotStep, RandomSlotsTickAsThePlainModel) {
    std::mt19937 gen(52);
    // Places reach past the box on both sides, and travels go negative, so the early exits and the
    // overshoot branch are drawn too.
    std::uniform_real_distribution<float> place(0.0f, 1024.0f), speed(-0.4f, 0.4f), far(-3.0f, 14.0f);
    std::uniform_int_distribution<int> life(0, 90), life_max(1, 90), pick(0, 3);
    // The four mixes of bit 0 and bit 2, the two bits the model reads.
    const uint8_t flag_choices[] = {4, 5, 0, 1};
    int ticks = 0;
    for (int n = 0; n < 400; ++n) {
        // A quarter of the slots get a travel of exactly zero, which the continuous range would
        // hardly ever give.
        const float travel = pick(gen) == 0 ? 0.0f : far(gen);
        const auto l = static_cast<int16_t>(life(gen));
        const auto lm = static_cast<uint8_t>(life_max(gen));
        const uint8_t flags = flag_choices[pick(gen)];
        const uint8_t gold = static_cast<uint8_t>(pick(gen) & 1);
        FlameSlot s = fst_slot({place(gen), place(gen), place(gen)}, {speed(gen), speed(gen), speed(gen)}, travel, l,
                               lm, flags);
        // The model starts from the values read back out of the slot, so a difference found later
        // comes from the steps and not from converting the input.
        FstModel m{s.position[0].to_host(), s.position[1].to_host(), s.position[2].to_host(),
                   s.velocity[0].to_host(), s.velocity[1].to_host(), s.velocity[2].to_host(),
                   travel, 0.0f, l, lm, flags};
        // Life is at most 90 and falls by at least one a tick, so the slots end well before 200.
        for (int t = 0; t < 200; ++t) {
            const bool alive = flame_slot_step(s, gold);
            ASSERT_EQ(alive, m.step(gold)) << n << " tick " << t;
            ASSERT_EQ(s.position[0].to_host(), m.px) << n << " tick " << t;
            ASSERT_EQ(s.position[1].to_host(), m.py) << n << " tick " << t;
            ASSERT_EQ(s.position[2].to_host(), m.pz) << n << " tick " << t;
            ASSERT_EQ(s.velocity[0].to_host(), m.vx) << n << " tick " << t;
            ASSERT_EQ(s.velocity[1].to_host(), m.vy) << n << " tick " << t;
            ASSERT_EQ(s.velocity[2].to_host(), m.vz) << n << " tick " << t;
            ASSERT_EQ(s.travel.to_host(), m.travel) << n << " tick " << t;
            // Checked on the tick that ends the flame too, since the size is set before the box
            // and life tests.
            ASSERT_EQ(s.size.to_host(), m.size) << n << " tick " << t;
            ASSERT_EQ(s.life, m.life) << n << " tick " << t;
            ++ticks;
            if (!alive) break;
        }
    }
    // Guards against a run in which most slots die at once: 2000 ticks over 400 slots is an
    // average of five each.
    EXPECT_GT(ticks, 2000) << "the slots live long enough to matter";
}

// A wall across x = wall_x (none when 0), and one between the body centre
// and the muzzle when `muzzle_blocked`; the flame starts at x 10 along +x.
TEST(DodirudidReach, BeforeAWallInTheOpenAndBehindOne) {
    struct Case {
        const char* what;
        float wall_x;
        bool muzzle_blocked;
        float range;
        float reach, speed;
    };
    // The reach is the distance to the wall less 0.75, down to 0. The speeds fit the smallest of
    // three: 0.26666668, the reach itself, and the speed that can just stop within the reach,
    // where 0.02666667 is twice the slowing. For a wall 2 ahead that is sqrt(0.02666667 x 1.25),
    // about 0.183. At 0.015625 the root would be about 0.020, so the reach is the smaller.
    const Case cases[] = {
        {"a wall 2 ahead", 12.0f, false, 12.0f, 1.25f, std::sqrt(0.02666667f * 1.25f)},
        {"the open", 0.0f, false, 12.0f, 12.0f, 0.26666668f},
        {"the open, gold", 0.0f, false, 16.0f, 16.0f, 0.26666668f},
        {"a wall 0.5 ahead", 10.5f, false, 12.0f, 0.0f, 0.0f},
        {"a wall 0.75 ahead", 10.75f, false, 12.0f, 0.0f, 0.0f},
        {"a wall 0.765625 ahead: the speed is the reach", 10.765625f, false, 12.0f, 0.015625f, 0.015625f},
        {"the muzzle behind a wall", 0.0f, true, 12.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> asked;
        const FlameProbe probe = [&](const std::array<float, 3>& a, const std::array<float, 3>& b)
            -> std::optional<std::array<float, 3>> {
            asked.push_back({a, b});
            // The body centre is at x 9 and the start at x 10, so the first point alone tells
            // which of the two lines is being asked about.
            if (a[0] < 10.0f) {
                if (c.muzzle_blocked) return std::array<float, 3>{9.5f, a[1], a[2]};
                return std::nullopt;
            }
            if (c.wall_x != 0.0f && b[0] >= c.wall_x) return std::array<float, 3>{c.wall_x, a[1], a[2]};
            return std::nullopt;
        };
        const FlameReach r = dodirudid_flame_reach(probe, {9.0f, 0, 0}, {10.0f, 0, 0}, {c.range + 0.75f, 0, 0}, c.range);
        EXPECT_NEAR(r.reach, c.reach, 1e-5f) << c.what;
        EXPECT_EQ(r.speed, c.speed) << c.what;
        // A hit between body and muzzle settles the answer, so the way ahead is not asked at all.
        ASSERT_EQ(asked.size(), c.muzzle_blocked ? 1u : 2u) << c.what;
        EXPECT_EQ(asked[0].second[0], 10.0f) << c.what << ": body centre to the start first";
        if (!c.muzzle_blocked) {
            // The line runs 0.75 past the range, so a wall at 12.5 is still met and would leave
            // 11.75 instead of the full 12.
            EXPECT_EQ(asked[1].second[0], 10.0f + c.range + 0.75f) << c.what;
        }
    }
}

// The way ahead is asked from the start point to the start plus the whole
// direction, each axis its own.
TEST(DodirudidReach, TheWayAheadEndsAtTheStartPlusTheDirection) {
    std::vector<std::array<float, 3>> ends;
    const FlameProbe open = [&](const std::array<float, 3>&, const std::array<float, 3>& b)
        -> std::optional<std::array<float, 3>> {
        ends.push_back(b);
        return std::nullopt;
    };
    // The direction is 13 long and differs on each axis, so a swapped axis shows in the end point,
    // and a reach of 12 must come from the range and not from the length.
    const FlameReach r = dodirudid_flame_reach(open, {9.0f, 1.0f, 1.0f}, {10.0f, 1.0f, 2.0f}, {3.0f, 4.0f, 12.0f}, 12.0f);
    EXPECT_EQ(r.reach, 12.0f);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1], (std::array<float, 3>{13.0f, 5.0f, 14.0f}));
    // A hit off the line's axes: its distance counts every axis (3, less 0.75).
    const FlameProbe wall = [](const std::array<float, 3>& a, const std::array<float, 3>&)
        -> std::optional<std::array<float, 3>> {
        if (a[0] < 10.0f) return std::nullopt;
        return std::array<float, 3>{12.0f, 3.0f, 3.0f};
    };
    // From (10, 1, 2) to the hit at (12, 3, 3) is (2, 2, 1), a length of 3. Counting x alone would
    // give 2 and a reach of 1.25.
    EXPECT_EQ(dodirudid_flame_reach(wall, {9.0f, 1.0f, 1.0f}, {10.0f, 1.0f, 2.0f}, {3.0f, 4.0f, 12.0f}, 12.0f).reach,
              2.25f);
}

TEST(DodirudidFill, OnEveryFourthFrameTheFirstFreeSlotTakesTheFlame) {
    struct Case {
        uint64_t frame;
        uint8_t flags, gold;
        float flame_size;
        bool filled;
        float size;
        int16_t life;
    };
    // The life is the flame size cut to a whole number first and only then multiplied by 1.5 for
    // gold: 25.7 gives 25, then 37.5, stored as 37. Multiplying first would give 38. Frames 2 and
    // 10 are there because they are even but not multiples of four.
    const Case cases[] = {
        {0, 5, 0, 25.7f, true, 210000.0f, 25}, {8, 4, 0, 25.7f, true, 52500.0f, 25},
        {4, 5, 1, 25.7f, true, 210000.0f, 37}, {12, 4, 1, 34.9f, true, 52500.0f, 51},
        {1, 5, 0, 25.7f, false, 0.0f, 0},      {2, 5, 0, 25.7f, false, 0.0f, 0},
        {3, 5, 0, 25.7f, false, 0.0f, 0},      {10, 5, 0, 25.7f, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        std::array<FlameSlot, kFlameSlots> slots{};
        slots[0].state = 0;  // burning: the next one is the first free
        const std::array<Ps2Float, 3> p = {f(1.0f), f(2.0f), f(3.0f)}, v = {f(0.1f), f(0.2f), f(0.3f)};
        EXPECT_EQ(dodirudid_fill_slot(slots, c.frame, p, v, 7.5f, c.flags, f(c.flame_size), c.gold), c.filled)
            << c.frame;
        EXPECT_EQ(slots[0].state, 0) << c.frame;
        for (size_t k = 2; k < kFlameSlots; ++k) EXPECT_EQ(slots[k].state, 2) << c.frame << " slot " << k;
        if (!c.filled) {
            // A whole-slot comparison, so a skipped frame may not leave even one field changed.
            EXPECT_EQ(slots[1], FlameSlot{}) << c.frame;
            continue;
        }
        const FlameSlot& s = slots[1];
        EXPECT_EQ(s.state, 1) << c.frame;
        EXPECT_EQ(s.position, p) << c.frame;
        EXPECT_EQ(s.velocity, v) << c.frame;
        EXPECT_EQ(s.travel, f(7.5f)) << c.frame;
        EXPECT_EQ(s.size, f(c.size)) << c.frame;
        EXPECT_EQ(s.life, c.life) << c.frame;
        // Both start equal, which makes the flame's first step show its first size.
        EXPECT_EQ(s.life_max, uint8_t(c.life)) << c.frame;
        EXPECT_EQ(s.flags, c.flags) << c.frame;
    }
    // With every slot taken nothing is filled.
    std::array<FlameSlot, kFlameSlots> full{};
    for (FlameSlot& s : full) s.state = 0;
    const std::array<FlameSlot, kFlameSlots> before = full;
    // Frame 0 would fill a free slot, so the refusal can only come from the array being full.
    EXPECT_FALSE(dodirudid_fill_slot(full, 0, {}, {}, 1.0f, 5, f(25.0f), 0));
    EXPECT_EQ(full, before);
}

}  // namespace
}  // namespace qz::game::test
