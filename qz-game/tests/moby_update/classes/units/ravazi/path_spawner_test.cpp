// The level-3 path spawner and its platforms: the spawner's first tick (the
// segment lengths, the fill 2.9 apart below w0 times the point count, the
// common speed), its feed of new platforms and its loop sound; a platform's
// spawn (heading, flags, colour) and its ride (distance, the segment it is
// on, the end, its movement record); the fill's stop on a full table; and a
// headless run with the hero carried by a platform, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/path_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace psp = path_spawner_pvar;
namespace prp = path_rider_pvar;

// Slot 0 is left to stand in for the hero: the colour test dresses it, and tick() starts its scan
// at 1. The constructor's plain(2, free_slots) covers slots 0 and 1, and platforms go into the
// free ones.
constexpr uint64_t kSpawnerSlot = 1;
constexpr float kSpeed = 0.05f;  // the word 0x3D4CCCCE read back

// Points along x, `gaps` apart one after the other, at height 4.
PathPoints points_along_x(const std::vector<float>& gaps) {
    // The first point always exists, so n gaps give n + 1 points: {3, 3} gives x = 0, 3, 6, and {}
    // a single point. Every w is 0, so a nonzero w seen later was either measured by the spawner's
    // first tick or written by the test.
    PathPoints p{{f(0.0f), f(0.0f), f(4.0f), f(0.0f)}};
    float x = 0.0f;
    for (float g : gaps) {
        x += g;
        p.push_back({f(x), f(0.0f), f(4.0f), f(0.0f)});
    }
    return p;
}

// A level with one spawner that has not ticked yet and one path at index 0. Tests drive it through
// tick(), or through spawner_only(), rider() and spawn() when just one routine should run. Each of
// these takes a context for the next frame number, so calls may be mixed freely.
struct PathRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // free_slots caps how many platforms can be alive at once, which is how tests make spawns
    // fail. with_sound = false leaves the level without providers, so no voice is ever handed out.
    explicit PathRig(uint64_t free_slots = 40, bool with_sound = true)
        : level(test::MobyRunLevel::plain(2, free_slots)) {
        level.with_providers = with_sound;
        level.game.path_table = {points_along_x({3, 3, 3, 3})};
        MobyRecord& s = level.table.records[kSpawnerSlot];
        s.class_id = kPathSpawnerClass;
        s.state = 0;
        // Zeroes make the path index 0, the one path in the table. The block is exactly as long as
        // the spawner needs; one byte less and its update does nothing, as
        // WithoutAPathItGoesOrWaits checks.
        s.pvars.assign(psp::kBlock, 0);
    }
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
    int32_t i32(uint64_t slot, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, slot, at)); }
    float f32(uint64_t slot, uint64_t at) { return pvar_read_word(level.table, slot, at).to_host(); }
    // The offset is a parameter because spawner and platform each keep a path index in their own
    // block. The cast lets -1 and other negative indices be stored in the unsigned word.
    void set_path(uint64_t slot, uint64_t at, int32_t path) {
        pvar_write_u32(level.table, slot, at, static_cast<uint32_t>(path));
    }
    // A slot counts as gone in any of three states: free, or removed in either form. Testing for
    // kFree alone would keep listing platforms that were removed this tick.
    bool live(uint64_t slot) {
        const uint8_t s = m(slot).state;
        return s != moby_state::kFree && s != moby_state::kRemoved && s != moby_state::kRemovedStatic;
    }
    // The result is in slot order, not in order along the path. distances() inherits this, so the
    // first test's expected list also relies on successive spawns taking rising slots.
    std::vector<uint64_t> platforms() {
        std::vector<uint64_t> out;
        for (uint64_t i = 0; i < level.table.records.size(); ++i)
            if (live(i) && m(i).class_id == kPathRiderClass) out.push_back(i);
        return out;
    }
    // One tick: the spawner and the platforms live at its start, in slot order.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        // The slots are collected before any update runs, so a platform spawned during this tick
        // is not moved until the next one. PathRun depends on this: its hero starts from a
        // platform still standing at the first point.
        std::vector<uint64_t> slots;
        for (uint64_t i = 1; i < level.table.records.size(); ++i)
            if (live(i)) slots.push_back(i);
        for (uint64_t i : slots) {
            if (m(i).class_id == kPathSpawnerClass) path_spawner_update(ctx, i);
            // live() is asked again because the list dates from the start of the tick and an
            // earlier update may have removed the record since.
            if (m(i).class_id == kPathRiderClass && live(i)) path_rider_update(ctx, i);
        }
    }
    // Platforms already spawned stay frozen here, so their stored distances remain as spawned and
    // none is removed. That lets tests count feeds over many ticks by the number of platforms.
    void spawner_only() {
        ServicesContext ctx = level.context(frame++);
        path_spawner_update(ctx, kSpawnerSlot);
    }
    void rider(uint64_t slot) {
        ServicesContext ctx = level.context(frame++);
        path_rider_update(ctx, slot);
    }
    PathRiderSpawn spawn(float d, uint32_t path) {
        ServicesContext ctx = level.context(frame++);
        return spawn_path_rider(ctx, d, path);
    }
    std::vector<float> distances() {
        std::vector<float> out;
        for (uint64_t p : platforms()) out.push_back(f32(p, prp::kDistance));
        return out;
    }
    // The spawner's first tick stores a speed in this same word, so a test that runs that tick
    // must set its own speed afterwards.
    void set_speed(float v) { level.game.console_globals[kPathRiderSpeedWord] = f(v).bits; }
};

// ---- The spawner ------------------------------------------------------------------

TEST(PathSpawner, FirstTickMeasuresTheSegmentsFillsThePathAndFeedsItsStart) {
    PathRig r;
    // 77 marks the last point, which starts no segment. If measuring ran one point too far, the
    // mark would be overwritten.
    r.level.game.path_table[0][4].w = f(77.0f);
    r.spawner_only();
    EXPECT_EQ(r.level.game.console_globals.at(kPathRiderSpeedWord), kPathRiderSpeedBits);
    EXPECT_EQ(r.m(kSpawnerSlot).state, 1);
    EXPECT_EQ(r.m(kSpawnerSlot).activation_distance, 96);
    const PathPoints& p = r.level.game.path_table[0];
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p[i].w.to_host(), 3.0f) << i;
    EXPECT_EQ(p[3].w.to_host(), 0.0f) << "the last segment's start is not measured";
    EXPECT_EQ(p[4].w.to_host(), 77.0f);
    // w0 x 5 = 15: 2.9, 5.8, 8.7, 11.6, 14.5 (summed in single precision),
    // then this tick's feed at 0.
    std::vector<float> want;
    // The comparison is exact, so the expected values come from the same repeated single-precision
    // addition, not from k * 2.9f. The feed at 0 is last because it is spawned after the fill and
    // takes the next slot.
    for (float d = 2.9f; d < 15.0f; d += 2.9f) want.push_back(d);
    want.push_back(0.0f);
    EXPECT_EQ(r.distances(), want);
    EXPECT_EQ(r.i32(kSpawnerSlot, psp::kCountdown), 57) << "2.9 / 0.05 = 57.99 truncated";
    // The countdown runs down to 1, and the tick after feeds the next one.
    for (int i = 0; i < 56; ++i) r.spawner_only();
    EXPECT_EQ(r.i32(kSpawnerSlot, psp::kCountdown), 1);
    EXPECT_EQ(r.platforms().size(), 6u);
    r.spawner_only();
    EXPECT_EQ(r.platforms().size(), 7u);
    // Feeds are therefore 57 ticks apart. At 0.05 a tick that is 57 x 0.05 = 2.85 of travel, a
    // little closer than the 2.9 spacing of the fill.
    EXPECT_EQ(r.i32(kSpawnerSlot, psp::kCountdown), 57);
}

TEST(PathSpawner, FillUsesTheFirstSegmentForTheWholePath) {
    struct Case {
        const char* what;
        std::vector<float> gaps;
        size_t filled;  // platforms of the fill, the feed not counted
    };
    // The number filled is the count of multiples of 2.9 strictly below w0 x points, whatever the
    // real length. Gaps {3, 1, 1, 1} make a path 6 long, yet it gets five platforms up to 14.5;
    // {1, 3, 3, 3} is 10 long and gets one, since 5.8 is not below 5.
    const Case cases[] = {
        {"w0 = 3 of 5 points: below 15", {3, 1, 1, 1}, 5},
        {"w0 = 1 of 5 points: below 5", {1, 3, 3, 3}, 1},
        {"w0 = 2.9 of 3 points: below 8.7, 8.7 itself not", {2.9f, 20}, 2},
        {"w0 = 2 of 3 points: below 6", {2, 2}, 2},
        {"w0 = 0.5 of 5 points: below 2.5, none", {0.5f, 9, 9, 9}, 0},
    };
    for (const Case& c : cases) {
        PathRig r;
        r.level.game.path_table = {points_along_x(c.gaps)};
        r.spawner_only();
        // The extra one is the platform that the same tick feeds at distance 0.
        EXPECT_EQ(r.platforms().size(), c.filled + 1) << c.what;
    }
}

TEST(PathSpawner, WithoutAPathItGoesOrWaits) {
    struct Case {
        const char* what;
        int32_t path;
        size_t block;
        bool removed, speed;
    };
    // Together the cases fix the order of the checks: block size first, then -1, which removes the
    // spawner before the speed is stored, and then the table lookup, by which time the speed is
    // already written.
    const Case cases[] = {
        {"-1: removed, no speed", -1, psp::kBlock, true, false},
        {"a path the table does not hold: speed stored, waits", 3, psp::kBlock, false, true},
        {"a negative index other than -1: waits", -2, psp::kBlock, false, true},
        {"a block of 11 bytes: nothing", 0, psp::kBlock - 1, false, false},
    };
    for (const Case& c : cases) {
        PathRig r;
        r.m(kSpawnerSlot).pvars.resize(c.block);
        if (c.block >= 4) r.set_path(kSpawnerSlot, psp::kPath, c.path);
        r.spawner_only();
        EXPECT_EQ(!r.live(kSpawnerSlot), c.removed) << c.what;
        // Only a surviving spawner can be checked for state 0, as removal changes the state
        // itself. State 0 shows that the first-tick work has not been marked as done.
        if (!c.removed) {
            EXPECT_EQ(r.m(kSpawnerSlot).state, 0) << c.what;
        }
        EXPECT_EQ(r.level.game.console_globals.contains(kPathRiderSpeedWord), c.speed) << c.what;
        EXPECT_TRUE(r.platforms().empty()) << c.what;
        EXPECT_TRUE(r.level.game.moby_events.empty()) << c.what;
    }
}

// A path of two points keeps the level's w0: a huge or infinite one would
// ask for platforms without end. The fill stops at the first spawn the full
// table refuses, and the tick ends.
TEST(PathSpawner, FillOfAHugeW0StopsWhenTheTableIsFull) {
    // Even 4000 asks for 8000 / 2.9, over 2700 platforms. For the two larger values the distance
    // would stop growing on its way up, because adding 2.9 to a float of 2^26 or more changes
    // nothing; the refused spawn is what ends the loop.
    for (float w0 : {std::numeric_limits<float>::infinity(), 1.0e30f, 4000.0f}) {
        PathRig r(12);
        r.level.game.path_table = {points_along_x({5})};
        r.level.game.path_table[0][0].w = f(w0);
        r.spawner_only();
        // All 12 free slots go to the fill, so the feed of the same tick is refused too. Neither
        // refusal keeps the spawner from reaching state 1 or requesting its sound.
        EXPECT_EQ(r.platforms().size(), 12u) << w0;
        EXPECT_EQ(r.m(kSpawnerSlot).state, 1) << w0;
        EXPECT_EQ(r.level.game.moby_events.size(), 1u) << "the loop sound still starts";
    }
    PathRig nan(12);
    nan.level.game.path_table = {points_along_x({5})};
    nan.level.game.path_table[0][0].w = f(std::numeric_limits<float>::quiet_NaN());
    nan.spawner_only();
    EXPECT_EQ(nan.platforms().size(), 1u) << "NaN: no fill, the feed alone";
}

TEST(PathSpawner, SpeedZeroStopsTheFeedAtTheLargestCountdown) {
    PathRig r;
    r.spawner_only();
    r.set_speed(0.0f);
    // The first tick left the countdown at 57, so 56 more bring it to 1. The new speed has no
    // effect until the countdown is next computed, on the tick that feeds.
    for (int i = 0; i < 56; ++i) r.spawner_only();
    const size_t before = r.platforms().size();
    r.spawner_only();
    EXPECT_EQ(r.platforms().size(), before + 1) << "the tick that finds 0 still feeds one";
    // 2.9 / 0 has no finite result, so the count is held at the largest int32 value, and the 300
    // ticks below pass without a feed.
    EXPECT_EQ(r.i32(kSpawnerSlot, psp::kCountdown), std::numeric_limits<int32_t>::max());
    for (int i = 0; i < 300; ++i) r.spawner_only();
    EXPECT_EQ(r.platforms().size(), before + 1);
    r.level.game.console_globals[kPathRiderSpeedWord] = f(std::numeric_limits<float>::quiet_NaN()).bits;
    // The countdown is still close to the int32 maximum here. Forcing it to 1 makes the next tick
    // feed and recompute the count from the NaN speed.
    pvar_write_u32(r.level.table, kSpawnerSlot, psp::kCountdown, 1);
    r.spawner_only();
    EXPECT_EQ(r.i32(kSpawnerSlot, psp::kCountdown), 0) << "NaN counts as 0";
    EXPECT_EQ(r.platforms().size(), before + 2);
}

TEST(PathSpawner, LoopSoundOfClass898StartsOnceWhileItsVoicePlays) {
    PathRig with;
    with.spawner_only();
    ASSERT_EQ(with.level.game.moby_events.size(), 1u);
    const MobyEvent& e = with.level.game.moby_events[0];
    EXPECT_EQ(e.slot, kSpawnerSlot);
    EXPECT_EQ(e.sound, 0);
    EXPECT_EQ(e.kind, 4u);
    EXPECT_EQ(e.class_id_again, kPathRiderClass) << "looked up under the platform's class";
    // The spawner keeps the voice index in its block and compares it with the voice's state on
    // later ticks. A value of 0 or more is a real index, used below to end that voice by hand.
    const int32_t voice = with.i32(kSpawnerSlot, psp::kVoice);
    EXPECT_GE(voice, 0);
    for (int i = 0; i < 10; ++i) with.spawner_only();
    EXPECT_EQ(with.level.game.moby_events.size(), 1u);
    // The voice ends: a new start.
    with.level.rig->sound.voices[static_cast<size_t>(voice)].active = false;
    with.spawner_only();
    EXPECT_EQ(with.level.game.moby_events.size(), 2u);

    // Without a provider the voice stays -1: a request every tick.
    PathRig without(40, false);
    for (int i = 0; i < 5; ++i) without.spawner_only();
    EXPECT_EQ(without.level.game.moby_events.size(), 5u);
    EXPECT_EQ(without.i32(kSpawnerSlot, psp::kVoice), -1);
}

// ---- A platform --------------------------------------------------------------------

TEST(PathRider, SpawnsAtTheFirstPointHeadingForTheLast) {
    struct Case {
        const char* what;
        PathPoints points;
        std::array<float, 3> at;
        float heading;
    };
    // The heading is atan2(dy, dx) from the first point to the last. In the second case the middle
    // point (9, 9) lies in another direction, so heading for the next point instead would fail.
    // With dx = dy = 0 the result is 0, however far apart the heights are.
    const Case cases[] = {
        {"along x", points_along_x({3, 3}), {0, 0, 4}, 0.0f},
        {"first to last (0,0) -> (-2,2)",
         {{f(0), f(0), f(1), f(5)}, {f(9), f(9), f(1), f(0)}, {f(-2), f(2), f(1), f(0)}},
         {0, 0, 1},
         std::atan2(2.0f, -2.0f)},
        {"last above the first: heading 0", {{f(1), f(2), f(0), f(0)}, {f(1), f(2), f(9), f(0)}}, {1, 2, 0}, 0.0f},
        {"empty path: at the origin, heading 0", {}, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        PathRig r;
        // An empty path sits at index 0 and the case's path at index 1, so a spawn that ignored
        // its path argument would be born at the origin with heading 0.
        r.level.game.path_table = {PathPoints{}, c.points};
        // The distance 6.5 is stored but does not place the platform: it is born at the first
        // point and moves to its distance on its first update.
        const PathRiderSpawn s = r.spawn(6.5f, 1);
        ASSERT_TRUE(s.spawned) << c.what;
        const MobyRecord& m = r.m(s.slot);
        EXPECT_EQ(m.class_id, kPathRiderClass);
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ((std::array<float, 3>{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()}),
                  c.at)
            << c.what;
        EXPECT_EQ(m.rotation.z.to_host(), c.heading) << c.what;
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(m.activation_distance, 128);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.spawn_mark, 64);
        EXPECT_NE(m.flags & 0x20, 0);
        EXPECT_EQ(r.f32(s.slot, prp::kDistance), 6.5f);
        EXPECT_EQ(r.i32(s.slot, prp::kPath), 1);
        EXPECT_EQ(r.i32(s.slot, prp::kRecordOffset), 32);
    }
    // Both refusals are reported through spawned, so a caller must check it before using slot. The
    // spawner's fill stops on the same result.
    PathRig none;
    EXPECT_FALSE(none.spawn(0.0f, 1).spawned) << "a path the table does not hold";
    EXPECT_TRUE(none.platforms().empty());
    PathRig full(0);
    EXPECT_FALSE(full.spawn(0.0f, 0).spawned) << "no free slot";
}

TEST(PathRider, TakesTheHerosColourWhenTheHeroIsFound) {
    PathRig r;
    r.m(0).colour = {1, 2, 3, 4};
    r.m(0).render_word = 0x1234;
    // The context is built here instead of through r.spawn() because hero_found has to be changed
    // between two spawns.
    ServicesContext ctx = r.level.context(1);
    ctx.hero_found = true;
    ctx.hero_slot = 0;
    const PathRiderSpawn found = spawn_path_rider(ctx, 0.0f, 0);
    EXPECT_EQ(r.m(found.slot).colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.m(found.slot).render_word, 0x1234u);
    // The hero's record and hero_slot stay as they were, so the flag alone decides that the second
    // platform keeps the default colour.
    ctx.hero_found = false;
    const PathRiderSpawn lost = spawn_path_rider(ctx, 0.0f, 0);
    EXPECT_EQ(r.m(lost.slot).colour, (MobyRecord{}.colour));
    EXPECT_EQ(r.m(lost.slot).render_word, 0u);
}

// The path of 5 points 3 apart along x (w0 = 3 once measured): a platform
// at distance d + 0.05 stands on segment k = d / 3, at x = d; from k = 3 on
// (the segment before the last) it is removed.
TEST(PathRider, RidesTheFirstSegmentsLengthAndGoesBeforeTheLast) {
    struct Case {
        const char* what;
        float distance, speed;
        bool removed;
        float x;
    };
    // Each row adds the speed first and then picks the segment: 4.45 + 0.05 = 4.5, and 4.5 / 3 =
    // 1.5 puts it halfway along segment 1, at x = 4.5. 8.95 / 3 = 2.98 is still segment 2, while 9
    // / 3 = 3 is the last segment of five points, where the platform is removed.
    const Case cases[] = {
        {"start: 0 + 0.05", 0.0f, kSpeed, false, 0.05f},
        {"mid second segment", 4.45f, kSpeed, false, 4.5f},
        {"end of the third: still on it", 8.9f, kSpeed, false, 8.95f},
        {"reaching 9: removed", 8.95f, kSpeed, true, 0.0f},
        {"speed 0: stays at its distance", 4.0f, 0.0f, false, 4.0f},
        {"behind the first point: stays", -7.0f, kSpeed, false, 0.0f},
        {"a NaN distance counts as segment 0", std::numeric_limits<float>::quiet_NaN(), kSpeed, false, 0.0f},
    };
    for (const Case& c : cases) {
        PathRig r;
        // points_along_x leaves w at 0, so without this tick there would be no segment length of 3
        // to divide by. It also stores the normal speed, which is why set_speed comes after it.
        r.spawner_only();  // measures the path
        const PathRiderSpawn s = r.spawn(c.distance, 0);
        r.set_speed(c.speed);
        r.rider(s.slot);
        EXPECT_EQ(!r.live(s.slot), c.removed) << c.what;
        if (c.removed) continue;
        const float x = r.m(s.slot).position.x.to_host();
        // A NaN distance picks segment 0, but the position worked out from it is still NaN. It
        // needs its own check because EXPECT_NEAR cannot pass on NaN.
        if (std::isnan(c.distance)) {
            EXPECT_TRUE(std::isnan(x)) << c.what;
            continue;
        }
        EXPECT_NEAR(x, c.x, 1e-5f) << c.what;
        EXPECT_EQ(r.m(s.slot).position.z.to_host(), 4.0f) << c.what;
        // The record: the move since the last tick, no turn.
        EXPECT_EQ(r.f32(s.slot, prp::kRide + 16), x) << c.what << ": born at x 0";
        EXPECT_EQ(r.f32(s.slot, prp::kRide + 20), 0.0f);
        EXPECT_EQ(r.f32(s.slot, prp::kRide + 24), 0.0f) << "the same height";
        EXPECT_EQ(r.f32(s.slot, prp::kRide + 0), 0.0f);
        EXPECT_EQ(r.f32(s.slot, prp::kRide + 8), 0.0f);
    }
}

// A path off every axis: five points from (10, -5, 2) by whole steps of
// lengths 13, 7, 9 and 11, so that each measured gap and each point on the
// ride is exact. The fill's w0 is 13 for every segment.
PathPoints slanted_path() {
    // The squares add up evenly, for example 9 + 16 + 144 = 169 = 13 x 13. The points are (10, -5,
    // 2), (13, -1, 14), (15, -4, 20), (14, 0, 28) and (16, 6, 19). The 99 in every w marks the
    // points that measuring must leave alone.
    const float steps[4][3] = {{3, 4, 12}, {2, -3, 6}, {-1, 4, 8}, {2, 6, -9}};
    PathPoints p{{f(10.0f), f(-5.0f), f(2.0f), f(99.0f)}};
    for (const auto& s : steps) {
        // a refers to an element of p, which growth may move. The new point is built completely
        // from a before push_back runs, so a is not read after that.
        const Ps2Vec& a = p.back();
        p.push_back({f(a.x.to_host() + s[0]), f(a.y.to_host() + s[1]), f(a.z.to_host() + s[2]), f(99.0f)});
    }
    return p;
}

TEST(PathRider, ASlantedPathIsMeasuredHeadedAndRiddenInAllThreeAxes) {
    PathRig r;
    r.level.game.path_table = {slanted_path()};
    r.spawner_only();
    const PathPoints& p = r.level.game.path_table[0];
    const float gaps[] = {13.0f, 7.0f, 9.0f, 99.0f, 99.0f};  // the last two are not measured
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(p[i].w.to_host(), gaps[i]) << i;
    // Headed from the first point to the last, (16, 6) - (10, -5).
    const PathRiderSpawn born = r.spawn(0.0f, 0);
    ASSERT_TRUE(born.spawned);
    EXPECT_NEAR(r.m(born.slot).rotation.z.to_host(), std::atan2(11.0, 6.0), 1e-6);

    struct Case {
        const char* what;
        float distance;  // before the tick's 0.05
        bool removed;
        std::array<float, 3> at;
    };
    // 19.45 + 0.05 = 19.5, and 19.5 / 13 = 1.5: half of the step (2, -3, 6) from (13, -1, 14)
    // gives (14, -2.5, 17). Since that segment is really 7 long, the platform covers just 7/13 of
    // its speed there. 40.05 / 13 is above 3, so the last row is removed.
    const Case cases[] = {
        {"half the first segment", 6.45f, false, {11.5f, -3.0f, 8.0f}},
        {"half the second, taken as 13 long", 19.45f, false, {14.0f, -2.5f, 17.0f}},
        {"a quarter of the third", 29.2f, false, {14.75f, -3.0f, 22.0f}},
        {"past three segments of 13: removed", 40.0f, true, {}},
    };
    for (const Case& c : cases) {
        const PathRiderSpawn s = r.spawn(c.distance, 0);
        ASSERT_TRUE(s.spawned) << c.what;
        // This is a copy, because the update below overwrites the record's position.
        const Ps2Vec born_at = r.m(s.slot).position;
        EXPECT_EQ(born_at.w.to_host(), 13.0f) << "all 16 bytes of the first point, as measured";
        r.rider(s.slot);
        EXPECT_EQ(!r.live(s.slot), c.removed) << c.what;
        if (c.removed) continue;
        const Ps2Vec& at = r.m(s.slot).position;
        const float got[3] = {at.x.to_host(), at.y.to_host(), at.z.to_host()};
        const float from[4] = {10.0f, -5.0f, 2.0f, 13.0f};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], c.at[i], 1e-4f) << c.what << " axis " << i;
            EXPECT_NEAR(r.f32(s.slot, prp::kRide + 16 + 4 * i), c.at[i] - from[i], 1e-4f) << c.what << " move " << i;
        }
        // The position keeps the w of the first point even on later segments, whose own points
        // hold 7 or 9; w takes no part in the movement.
        EXPECT_EQ(at.w.to_host(), 13.0f) << c.what;
        EXPECT_EQ(r.f32(s.slot, prp::kRide + 28), 0.0f) << c.what << ": w does not move";
    }
}

TEST(PathRider, ShortPathsMissingPathsAndShortBlocks) {
    struct Case {
        const char* what;
        std::vector<PathPoints> paths;
        int32_t path;
        size_t block;
        bool removed, moved;
        float distance;  // after the tick
    };
    const PathPoints two = points_along_x({3});
    const PathPoints one = points_along_x({});
    // The distance is advanced before the path is looked up, so it reads 1.05 even for a removed
    // platform or a missing path. With two points segment 0 is already the last, so 1.05 / 3 =
    // 0.35 removes it. A path without points, or an index outside the table, leaves the platform
    // in place.
    const Case cases[] = {
        {"two points: removed at once", {two}, 0, 128, true, false, 1.05f},
        {"one point: removed at once", {one}, 0, 128, true, false, 1.05f},
        {"empty path: stays, distance runs", {PathPoints{}}, 0, 128, false, false, 1.05f},
        {"no such path: stays, distance runs", {two}, 5, 128, false, false, 1.05f},
        {"block of 104: rides", {points_along_x({3, 3, 3})}, 0, 104, false, true, 1.05f},
        {"block of 103: nothing", {points_along_x({3, 3, 3})}, 0, 103, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        PathRig r;
        r.level.game.path_table = c.paths;
        // No spawner runs in this test, so the first segment's length is set by hand, and the
        // speed after it. The empty path has no first point to write to.
        if (!r.level.game.path_table[0].empty()) r.level.game.path_table[0][0].w = f(3.0f);
        r.set_speed(kSpeed);
        // The record is dressed by hand in a free slot, since spawn_path_rider refuses a path the
        // table does not hold and could not set up that case.
        const uint64_t slot = 5;
        MobyRecord& m = r.m(slot);
        m.class_id = kPathRiderClass;
        m.state = 1;
        // x = -1 lies on none of these paths, so an x that is still -1 after the tick means the
        // platform was not moved.
        m.position = {f(-1), f(-1), f(-1), f(0)};
        m.pvars.assign(128, 0);
        r.set_path(slot, prp::kPath, c.path);
        pvar_write_f32(r.level.table, slot, prp::kDistance, f(1.0f));
        m.pvars.resize(c.block);
        r.rider(slot);
        EXPECT_EQ(!r.live(slot), c.removed) << c.what;
        if (c.block >= prp::kBlock) {
            EXPECT_EQ(r.f32(slot, prp::kDistance), c.distance) << c.what;
        }
        if (!c.removed) {
            EXPECT_EQ(r.m(slot).position.x.to_host() != -1.0f, c.moved) << c.what;
        }
    }
}

TEST(PathRider, TheRegistryRowsRunSpawnerAndPlatform) {
    int found = 0;
    // Rows and routines are parallel tables matched by index. The final count of 2 makes the test
    // fail if either name is absent, when no comparison would have run for it.
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U140 899") {
            EXPECT_EQ(unit_routines()[k], &path_spawner_update);
            ++found;
        }
        if (kUnitRows[k].name == "U140 898") {
            EXPECT_EQ(unit_routines()[k], &path_rider_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ----------------------------------------------------------------------

// The spawner keeps a path of 6 points 3 apart full for 600 ticks; the hero
// steps onto the platform filled at 2.9 and is carried by its record until
// it is removed; from tick 400 the speed is halved, and at 500 cleared.
struct PathRun {
    PathRig rig{60};
    uint64_t carrier = 0;
    bool riding = false;
    Ps2Vec hero{};
    std::vector<float> hero_x;
    // The path must be replaced before the first tick, which measures and fills it. Six points
    // give 3 x 6 = 18, so six platforms from 2.9 to 17.4 are filled; those at 14.5 and 17.4 are
    // already past the ride's end at 12 and go on their first update.
    PathRun() { rig.level.game.path_table = {points_along_x({3, 3, 3, 3, 3})}; }
    void tick(uint64_t t) {
        if (t == 400) rig.set_speed(0.025f);
        if (t == 500) rig.set_speed(0.0f);
        rig.tick();
        if (t == 0) {
            // The first platform in slot order is the one filled first, at 2.9.
            carrier = rig.platforms().front();
            riding = true;
            hero = rig.m(carrier).position;
        } else if (riding && !rig.live(carrier)) {
            // The hero is not moved on the tick its carrier goes. A freed slot can be taken by a
            // later platform, but the spawner in slot 1 runs before the platforms, so not before
            // this check; and riding stays false, so the newcomer does not pick the hero up.
            riding = false;
        } else if (riding) {
            // The record as the hero's ride reads it: through the word at 8.
            const std::optional<MobyTriggerRecord> ride = moby_trigger_record(rig.m(carrier));
            // A failed ASSERT returns from this tick alone, before the push_back below, and hero_x
            // would then no longer be indexed by tick.
            ASSERT_TRUE(ride.has_value());
            hero.x = f(hero.x.to_host() + ride->displacement[0].to_host());
            hero.y = f(hero.y.to_host() + ride->displacement[1].to_host());
            hero.z = f(hero.z.to_host() + ride->displacement[2].to_host());
        }
        hero_x.push_back(hero.x.to_host());
    }
};

void path_digest(Digest& d, const std::unique_ptr<PathRun>& r) {
    // Every record goes in, free ones too, with its whole block, so the countdown, the voice and
    // the movement records are all pinned. Colour, the path table and the speed word are not part
    // of the digest.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.pvars);
    d.add(r->hero, r->riding, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// The name and the 600 ticks must agree with what the headless test below passes in.
const test::GoldenDigests kPathGoldens[] = {
    {"RavaziPathPlatforms", 600, 0xe3e537d089d6e68f,
     {0x6cc4d2fd1e565745, 0x0c675fb50fccad64, 0x5f66b8c5999e1493, 0x23335aa1b1fd916c, 0x5002d1658a02e6cd,
      0x02b1886313185542, 0x9823e62be71bc44b, 0xf25b132eaa9a45dc, 0x67b7ab1190a37c7a, 0x53ea1283d62e6aed,
      0xf20b6e7f77dcf516}},
};

TEST(PathPlatformsHeadless, RunsRepeatablyCarriesTheHeroAndAsPinned) {
    const auto build = [] { return std::make_unique<PathRun>(); };
    const auto tick = [](std::unique_ptr<PathRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, path_digest, 600);
    // A second run from a fresh PathRun must give the same digests, which would expose state
    // leaking from one run into the next.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, path_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPathGoldens, "RavaziPathPlatforms", digests));
    // This guards against a scene that stands still: it would repeat perfectly, yet test nothing.
    EXPECT_GT(test::distinct_digests(digests), 500u);

    // run_headless hands back digests alone, so the hero's path is read from a run stepped here.
    PathRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    // The platform filled at 2.9 stands at the first point on the tick it is
    // born and jumps to 2.95 on its first update; the hero is carried 0.05 a
    // tick until it reaches 4 x 3 = 12 (tick 182) and is removed.
    EXPECT_EQ(run.hero_x[0], 0.0f);
    EXPECT_NEAR(run.hero_x[1], 2.95f, 1e-5f);
    for (uint64_t t : {2u, 60u, 120u, 181u}) EXPECT_NEAR(run.hero_x[t] - run.hero_x[t - 1], 0.05f, 1e-5f) << t;
    // Each update adds 0.05 to 2.9, so hero_x[t] is 2.9 + 0.05 t while riding: 7.9 at tick 100 and
    // 11.95 at 181. The tolerance is wider than for single steps because rounding adds up over the
    // ticks.
    EXPECT_NEAR(run.hero_x[100], 2.9f + 100 * 0.05f, 1e-3f);
    EXPECT_NEAR(run.hero_x[181], 11.95f, 1e-3f);
    EXPECT_FALSE(run.riding);
    EXPECT_EQ(run.hero_x[599], run.hero_x[181]) << "left where the platform went";
    // The path stays full: platforms 2.9 apart over 0..9.
    EXPECT_GE(run.rig.platforms().size(), 3u);
}

}  // namespace
}  // namespace qz::game
