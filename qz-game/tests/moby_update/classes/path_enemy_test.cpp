// The path enemy: a short block left alone; the first run's table (the main
// path out of range, an entry path, an entry index naming no list, an empty
// path, marked points, a start in the air); waking (radius, cuboid, the wake
// word) with the camera request and its release; entering by a drop; the
// point choice against a plainly written model (random paths, both moods)
// and its sequential walk (with the walks that would never end); running up
// to speed; the hits (knock-backs by type, the shot's marker, the death
// launch and its cool-down, a stale entry); the deadly surface; a volley;
// and a headless run of 600 ticks.
#include "qz-game/src/moby_update/classes/path_enemy.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace pe = path_enemy_field;
namespace peh = creature_host;
using PeV = peh::Vec4;

constexpr uint64_t kEnemy = 1;
constexpr uint16_t kEnemyClass = 600;
constexpr int32_t kMainPath = 2, kEmptyPath = 3, kMarkedPath = 4;
constexpr float kPeTopSpeed = 0.12916668f;

// One enemy in slot 1 of a small arena, ready for its first update but not yet set up. A test
// changes fields of the block first, then calls update() once: that pass takes state 0 to state 2
// and puts the enemy at its start, so anything the setup reads has to be written before it, and
// any position or state the test forces has to come after it.
struct EnemyRig : test::UnitArena {
    explicit EnemyRig(uint64_t block = 640) : UnitArena(3) {
        animated(kEnemyClass, 15, 20);
        GameState& g = game();
        g.path_table.resize(5);
        for (int i = 0; i < 5; ++i)
            g.path_table[kMainPath].push_back(peh::point(100.0f + 4.0f * float(i), 100, 8, 0));
        for (int i = 0; i < 5; ++i)
            g.path_table[kMarkedPath].push_back(peh::point(100.0f + 4.0f * float(i), 110, 8, i == 3 ? 1.0f : 0.0f));
        MobyRecord& m = moby(kEnemy);
        m.class_id = kEnemyClass;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(block, 0);
        // A shorter block gets no field writes, because these offsets may lie past its end. It
        // stays all zero.
        if (block >= kPathEnemyBlock) {
            si(pe::kPath, kMainPath);
            si(pe::kEntryPath, -1);
            pvar_write_u32(ctx.table, kEnemy, pe::kGrounded, 1);
            pvar_write_u8(ctx.table, kEnemy, pe::kStep, 1);
            sf(pe::kRange, 10.0f);
            sf(pe::kWakeRadius, 6.0f);
            // -1 stands for no cuboid. Left at 0, each of these would name cuboid 0.
            for (uint64_t at : {pe::kWakeCuboid, pe::kCameraCuboid, pe::kEntryCuboid}) si(at, -1);
        }
        // The hero starts about 70 away from the path, far outside the wake radius of 6, so a test
        // that wants the enemy awake has to say so.
        hero_at(150, 150);
    }
    void si(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kEnemy, at, static_cast<uint32_t>(v)); }
    void sf(uint64_t at, float v) { peh::set_pvar_f32(ctx.table, kEnemy, at, v); }
    int32_t gi(uint64_t at) { return peh::pvar_i32(ctx.table, kEnemy, at); }
    float gf(uint64_t at) { return peh::pvar_f32(ctx.table, kEnemy, at); }
    uint16_t gu(uint64_t at) { return pvar_read_u16(ctx.table, kEnemy, at); }
    MobyRecord& me() { return moby(kEnemy); }
    void update() { path_enemy_update(ctx, kEnemy); }
    // A tick of the moby run: the update, then the animation's advance.
    void run(int n) {
        // The frame number moves before the update, so the update sees the new tick. The animation
        // moves after it, so a sequence asked for in this tick is already in place when it
        // advances.
        for (int k = 0; k < n; ++k) {
            ctx.frame++;
            update();
            advance();
        }
    }
    void advance() {
        // A removed enemy is not advanced, and neither is one whose flags hold its animation
        // still.
        if (!gone() && (me().flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, kEnemy);
    }
    // Set up and standing on point p of the main path, facing +x.
    void standing_at(int p) {
        // The setup has to come first: it puts the enemy on its start and sets state 2, which
        // would overwrite the place, point and state given below. Entering is skipped altogether,
        // so the camera request made on waking is not queued either.
        update();
        place(kEnemy, 100.0f + 4.0f * float(p), 100, 8);
        pvar_write_u32(ctx.table, kEnemy, pe::kPoint, static_cast<uint32_t>(p));
        me().state = 1;
    }
    bool gone() { return me().state >= moby_state::kRemovedStatic; }
    // Submits a hit whose direction carries the planar push marker in its w. The marker is a bit
    // pattern, not a quantity, so it is built from raw bits. Bytes a and b travel with it and help
    // to decide the kind of knock-back. The hit is only queued here; the enemy takes it in its
    // next update.
    void marked_hit(float strength, uint8_t a, uint8_t b, float dx, float dy, float dz) {
        HitTemplate h;
        h.source_kind = 0;
        h.hit_kind = 0x10000;
        h.strength = peh::w(strength);
        h.direction_present = 1;
        h.direction = peh::point(dx, dy, dz, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        h.byte_a = a;
        h.byte_b = b;
        damage_submit(ctx.table, game().damage_table, kEnemy, h);
    }
};

// The hero stands 1 away and a hit is waiting, either of which would move a full-sized enemy.
// Comparing the whole record shows that the state, the block and the damage slot are all
// untouched, and the equal seed shows that no random number was drawn.
TEST(PathEnemy, ABlockOf495BytesIsLeftAlone) {
    EnemyRig r(495);
    r.hero_at(101, 100);
    r.hit(kEnemy, 5.0f, false);
    const MobyRecord before = r.me();
    const uint32_t seed = r.ctx.seed;
    r.run(40);
    EXPECT_EQ(r.me(), before);
    EXPECT_EQ(r.ctx.seed, seed);
}

// Where the setup leaves the enemy. With the grounded word 0 and no usable entry path it starts 20
// above the path's first point: 8 + 20 = 28. An empty main path reads as the zero point, so there
// the start is (0, 0, 20). An entry path takes precedence over the drop, and the enemy starts at
// its first point.
TEST(PathEnemy, TheFirstRun) {
    struct Case {
        const char* name;
        int32_t path, entry;
        uint32_t grounded;
        bool removed;
        PeV at;
        uint32_t entry_id;
        uint16_t marked;
    };
    const Case cases[] = {
        {"main path past the table", 9, -1, 1, true, {}, 0, 0},
        {"negative main path", -1, -1, 1, true, {}, 0, 0},
        {"on its first point", kMainPath, -1, 1, false, {100, 100, 8, 0}, 0, 0},
        {"20 above its first point", kMainPath, -1, 0, false, {100, 100, 28, 0}, 0, 0},
        {"on an entry path", kMainPath, test::kUnitEntryPath, 0, false, {100, 100, 8, 0}, 2, 0},
        {"an entry index naming no list is none", kMainPath, 40, 0, false, {100, 100, 28, 0}, 0, 0},
        {"an empty main path", kEmptyPath, -1, 0, false, {0, 0, 20, 0}, 0, 0},
        {"a marked point", kMarkedPath, -1, 1, false, {100, 110, 8, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        EnemyRig r;
        r.si(pe::kPath, c.path);
        r.si(pe::kEntryPath, c.entry);
        pvar_write_u32(r.ctx.table, kEnemy, pe::kGrounded, c.grounded);
        r.update();
        EXPECT_EQ(r.gone(), c.removed) << c.name;
        // A removed enemy has none of the set-up fields to check.
        if (c.removed) continue;
        EXPECT_EQ(r.me().state, 2) << c.name;
        EXPECT_EQ(peh::vec(r.me().position), c.at) << c.name;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kEnemy, pe::kEntryId), c.entry_id) << c.name;
        // Set when the path holds a marked point anywhere. In the last case that is point 3, yet
        // the enemy still starts on point 0.
        EXPECT_EQ(r.gu(pe::kMarked), c.marked) << c.name;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kEnemy, pe::kPathId), uint32_t(c.path + 1)) << c.name;
        EXPECT_FLOAT_EQ(r.gf(pe::kHealth), 2.0f) << c.name;
        EXPECT_EQ(r.gi(pe::kCameraHold), -1) << c.name;
        EXPECT_NE(r.me().flags & moby_flag::kCollected, 0) << c.name;
        // The path lies at z 8, so starts at 28 and 20 count as in the air and starts at 8 do not.
        const bool in_air = c.at[2] - 8.0f > 0.5f;
        EXPECT_EQ((r.me().flags & 0x41) == 0x41, in_air) << c.name;
        if (in_air) {
            EXPECT_EQ(r.me().kept_in_grid, 0) << c.name;
        }
    }
}

// The hero positions keep the causes of waking apart. The enemy stands at (100, 100) with a radius
// of 6: 106.01 is just too far and 105.9 is near enough. The cuboid case has the hero at (90, 90),
// about 14.1 away, so the radius cannot be what wakes it. For the wake word he is about 70 away.
TEST(PathEnemy, WakingAndTheCamera) {
    struct Case {
        const char* name;
        float hero_x, hero_y;
        int32_t wake_cuboid;
        uint32_t wake_now;
        bool wakes;
    };
    const Case cases[] = {
        {"far", 150, 150, -1, 0, false},
        {"just outside the radius", 106.01f, 100, -1, 0, false},
        {"inside the radius", 105.9f, 100, -1, 0, true},
        {"in the wake cuboid", 90, 90, test::kUnitCuboidB, 0, true},
        {"outside the wake cuboid", 95, 90, test::kUnitCuboidB, 0, false},
        {"the wake word", 150, 150, -1, 1, true},
    };
    for (const Case& c : cases) {
        EnemyRig r;
        r.si(pe::kWakeCuboid, c.wake_cuboid);
        pvar_write_u32(r.ctx.table, kEnemy, pe::kWakeNow, c.wake_now);
        r.si(pe::kCameraCuboid, test::kUnitLockCameraCuboid);
        // The first update is the setup and ends in state 2 even when the wake word is set. The
        // second one does the waking, so the hero is moved between the two.
        r.update();
        r.hero_at(c.hero_x, c.hero_y);
        r.update();
        EXPECT_EQ(r.me().state, c.wakes ? 3 : 2) << c.name;
        ASSERT_EQ(r.game().scene_queue.size(), c.wakes ? 1u : 0u) << c.name;
        EXPECT_EQ(r.game().camera_hold, c.wakes ? 1 : 0) << c.name << ": the camera-hold byte";
        if (!c.wakes) continue;
        EXPECT_EQ(r.me().anim.target_sequence, 8) << c.name;
        const SceneCommand& k = r.game().scene_queue[0];
        EXPECT_EQ(k.kind, 0);
        EXPECT_EQ(k.value, 31);
        EXPECT_EQ(k.word, uint32_t(test::kUnitLockCameraCuboid));
        EXPECT_EQ(k.point, (std::array<Ps2Float, 3>{peh::w(112), peh::w(132), peh::w(11)}));
        EXPECT_EQ(k.second, (std::array<Ps2Float, 3>{peh::w(0), peh::w(0.3f), peh::w(0.5f)}));
        // The hold length is stored as two bytes, low byte first: 0x68 and 0x01 make 360. The
        // enemy's own countdown below starts from the same number.
        EXPECT_EQ(k.tail[0] | k.tail[1] << 8, 360);
        EXPECT_EQ(k.tail[8], kEnemy);
        EXPECT_EQ(r.gi(pe::kCameraHold), 360);
    }
    // The hold runs out while it stands: one release, and only one.
    EnemyRig r;
    r.si(pe::kCameraCuboid, test::kUnitLockCameraCuboid);
    r.standing_at(0);
    r.si(pe::kCameraHold, 2);
    // Starting from an empty queue and a set hold byte, whatever turns up in the queue afterwards
    // comes from the countdown alone.
    r.game().scene_queue.clear();
    r.game().camera_hold = 1;
    // The count goes from 2 to 1 here and reaches 0 in the next tick, which is the one that queues
    // the release.
    r.run(1);
    EXPECT_TRUE(r.game().scene_queue.empty());
    EXPECT_EQ(r.game().camera_hold, 1) << "held until the release";
    r.run(1);
    ASSERT_EQ(r.game().scene_queue.size(), 1u);
    EXPECT_EQ(r.game().scene_queue[0].kind, 1);
    // The slot number is stored as raw bits in a float word, so the bits are compared and not the
    // value.
    EXPECT_EQ(r.game().scene_queue[0].point[0].bits, kEnemy);
    // Clearing the cuboid is the sign that the request is finished. The five further ticks below
    // add nothing to the queue.
    EXPECT_EQ(r.gi(pe::kCameraCuboid), -1);
    EXPECT_EQ(r.game().camera_hold, 0) << "the release lets the camera go";
    r.run(5);
    EXPECT_EQ(r.game().scene_queue.size(), 1u);
}

// The lookup has three different answers for a bad request: a negative index is clamped to point
// 0, an index past the end gives a zero point, and an id of 0 gives no value at all. A caller has
// to tell the last one apart from a real point at the origin.
TEST(PathEnemy, ThePathPointReadsPoint0ForANegativeIndexAndZerosPastTheEnd) {
    EnemyRig r;
    r.update();
    const auto at = [&](int32_t i) { return path_enemy_path_point(r.ctx.table, r.game(), kEnemy, i); };
    EXPECT_EQ(at(-3), peh::point(100, 100, 8, 0));
    EXPECT_EQ(at(2), peh::point(108, 100, 8, 0));
    EXPECT_EQ(at(5), peh::point(0, 0, 0, 0));
    pvar_write_u32(r.ctx.table, kEnemy, pe::kPathId, 0);
    EXPECT_FALSE(at(0).has_value()) << "no main path";
    pvar_write_u32(r.ctx.table, kEnemy, pe::kPathId, 1);
    EXPECT_EQ(at(1), r.game().path_table[0][1]) << "id 1 names the level's first list";
}

TEST(PathEnemy, TheAttackCheck) {
    struct Case {
        const char* name;
        float dx, dz;       // the target from the enemy, along +x
        float heading;      // the enemy's
        int32_t cooldown;
        uint8_t visible;
        bool alert, changed;
        int32_t result;
    };
    const Case cases[] = {
        {"in range, facing, clear", 6, 0, 0, 0, 1, false, false, 2},
        {"at the range", 10, 0, 0, 0, 1, false, false, 0},
        {"alert doubles the range", 15, 0, 0, 0, 1, true, false, 2},
        {"2.0 above", 6, 2.0f, 0, 0, 1, false, false, 0},
        {"1.9 above", 6, 1.9f, 0, 0, 1, false, false, 2},
        {"alert and a changed choice", 6, 0, 0, 0, 1, true, true, 0},
        {"calm and a changed choice", 6, 0, 0, 0, 1, false, true, 2},
        {"not drawn", 6, 0, 0, 0, 0, false, false, 0},
        {"cooling down", 6, 0, 0, 3, 1, false, false, 0},
        {"5 degrees off", 6, 0, 0.08726646f, 0, 1, false, false, 0},
        {"4.9 degrees off", 6, 0, 0.0855f, 0, 1, false, false, 2},
    };
    for (const Case& c : cases) {
        EnemyRig r;
        r.standing_at(1);
        r.me().rotation.z = peh::w(c.heading);
        // The always-active byte stands in for being drawn, which the check requires.
        r.me().always_active = c.visible;
        r.si(pe::kAttackCooldown, c.cooldown);
        const int32_t got = path_enemy_try_attack(r.ctx, kEnemy, peh::point(104.0f + c.dx, 100, 8.0f + c.dz), c.alert,
                                                  c.changed);
        EXPECT_EQ(got, c.result) << c.name;
        if (got == 2) {
            EXPECT_EQ(r.me().state, 6) << c.name;
            EXPECT_EQ(r.me().anim.target_sequence, 4) << c.name;
            // The same 4.0 for a target at 6 and for one at 15: the reach does not follow the
            // distance.
            EXPECT_FLOAT_EQ(r.gf(pe::kReach), 4.0f) << c.name;
            EXPECT_EQ(r.gu(pe::kVolley), 0) << c.name;
        } else {
            EXPECT_EQ(r.me().state, 1) << c.name;
        }
    }
}

TEST(PathEnemy, EnteringAlongItsEntryPathEndsOnItsLastPoint) {
    EnemyRig r;
    r.si(pe::kEntryPath, test::kUnitEntryPath);  // (100, 100) to (106, 100) and (110, 104)
    pvar_write_u8(r.ctx.table, kEnemy, pe::kEntryStep, 1);
    pvar_write_u32(r.ctx.table, kEnemy, pe::kWakeNow, 1);
    // One tick for the setup and one for waking. The ticks counted below are then those of the
    // entry alone.
    r.run(2);
    ASSERT_EQ(r.me().state, 3);
    int ticks = 0;
    // The cap of 400 makes a walk that does not arrive fail the checks below and not hang the
    // test.
    while (r.me().state == 3 && ticks < 400) {
        r.run(1);
        ++ticks;
    }
    EXPECT_EQ(r.me().state, 1);
    EXPECT_EQ(r.me().anim.target_sequence, 0) << "standing";
    const PeV p = peh::vec(r.me().position);
    EXPECT_NEAR(p[0], 110.0f, 0.5f);
    EXPECT_NEAR(p[1], 104.0f, 0.5f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kEnemy, pe::kEntryPoint), 2u);
    // About 11.7 units at a twelfth a tick.
    EXPECT_GT(ticks, 120);
    // The two legs are 6 and about 5.66 long. At a twelfth a tick, 11.66 takes about 140 ticks,
    // and the bounds leave room for turning and for arriving slightly short.
    EXPECT_LT(ticks, 150);
}

TEST(PathEnemy, ArrivingWithTheStopWordItStopsAndTurnsToFaceTheTarget) {
    for (const bool facing : {true, false}) {
        EnemyRig r;
        r.standing_at(1);
        r.hero_at(facing ? 120.0f : 90.0f, 100, 8);
        // With this word set, arriving in state 11 drops the speed from 0.1 to 0 in a single
        // update and x does not change. Sequence 10 is asked for in that same update only if the
        // enemy already faces the target: the hero at 120 is ahead of it, the one at 90 is behind.
        pvar_write_u16(r.ctx.table, kEnemy, pe::kStopAtOnce, 1);
        r.sf(pe::kSpeed, 0.1f);
        r.me().state = 11;
        const float x = peh::f(r.me().position.x);
        r.update();
        EXPECT_EQ(r.gf(pe::kSpeed), 0.0f);
        EXPECT_EQ(peh::f(r.me().position.x), x) << "no braking run-out";
        EXPECT_EQ(r.me().anim.target_sequence == 10, facing) << facing;
    }
}

TEST(PathEnemy, ACalmEnemyLeavesItsPointOnlyForATargetWithin4) {
    for (const float away : {4.5f, 3.5f}) {
        EnemyRig r;
        r.standing_at(2);
        r.me().always_active = 0;  // no volleys
        r.hero_at(108.0f + away, 100, 8);
        bool left = false;
        for (int k = 0; k < 120; ++k) {
            r.run(1);
            // Cleared again after each tick, so that the enemy is still not drawn in the next one.
            // A volley would also leave state 1 and be mistaken for leaving the point.
            r.me().always_active = 0;
            // Remembered from tick to tick, because the enemy may have gone and come back to state
            // 1 by the end.
            left = left || r.me().state != 1;
        }
        EXPECT_EQ(left, away < 4.0f) << away;
    }
}

TEST(PathEnemy, EnteringByADropFallsAtMostASixthAndArrivesOnTheGround) {
    EnemyRig r;
    pvar_write_u32(r.ctx.table, kEnemy, pe::kGrounded, 0);
    pvar_write_u32(r.ctx.table, kEnemy, pe::kWakeNow, 1);
    r.run(2);
    ASSERT_EQ(r.me().state, 3);
    float z = peh::f(r.me().position.z);
    int ticks = 0;
    while (r.me().state == 3 && ticks < 400) {
        r.run(1);
        const float now = peh::f(r.me().position.z);
        // The fall is limited to a sixth a tick, with a small margin for rounding. Falling 20 at
        // that rate takes 120 ticks, which is where the bounds of 119 and 122 come from.
        EXPECT_GE(now, z - 0.16666667f - 1e-5f);
        z = now;
        ++ticks;
    }
    EXPECT_EQ(r.me().state, 1);
    EXPECT_NEAR(z, 8.0f, 0.02f);
    EXPECT_GE(ticks, 119);
    EXPECT_LE(ticks, 122);
}

// ---- The point choice against a plain model ----------------------------------------

struct PickModel {
    std::vector<PeV> pts;
    bool only_marked = false;
    int dir = 1;
    bool alert = false;
    PeV me{}, t{};
    // The smaller angle between two headings, from 0 to pi. Headings of 3.0 and -3.0 differ by
    // 6.0, which folds to about 0.28.
    static float fold(float a, float b) {
        float d = std::fabs(a - b);
        if (d > std::numbers::pi_v<float>) d = 2.0f * std::numbers::pi_v<float> - d;
        return d;
    }
    static float ang(const PeV& a, const PeV& b) {
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        // Two points at the same place have no heading between them, and 0 is used.
        return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    }
    static float d3(const PeV& a, const PeV& b) {
        const float x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
        return host::sqrt_f32(x * x + y * y + z * z);
    }
    bool is_marked(int i) const { return pts[size_t(i)][3] == 1.0f; }
    // The nearest considered point and its considered neighbours.
    std::pair<int, bool> choose() const {
        const int n = int(pts.size());
        std::vector<int> considered;
        for (int i = 0; i < n; ++i)
            if (!only_marked || is_marked(i)) considered.push_back(i);
        float best = 10000.0f;
        int k_best = -1;
        for (size_t k = 0; k < considered.size(); ++k) {
            const PeV& p = pts[size_t(considered[k])];
            // The nearest point is judged in plan, without height, while the choice further down
            // measures in three dimensions.
            const float d = host::sqrt_f32((p[0] - me[0]) * (p[0] - me[0]) + (p[1] - me[1]) * (p[1] - me[1]));
            if (d < best) best = d, k_best = int(k);
        }
        const int nearest = k_best < 0 ? 0 : considered[size_t(k_best)];
        int prev = k_best > 0 ? considered[size_t(k_best - 1)] : 0;
        int next = k_best >= 0 && size_t(k_best + 1) < considered.size() ? considered[size_t(k_best + 1)] : 0;
        // The path is closed into a ring at its real ends, not at the first and last considered
        // points. With 5 points of which 1 and 3 are marked, and 3 nearest, the previous one is 1
        // and the next falls back to 0, which the loop then skips as unmarked. A path of one point
        // has itself as both neighbours.
        if (nearest == 0 && nearest != n - 1) prev = n - 1;
        if (nearest == n - 1) next = 0;
        int choice = 0;
        float best_d = 10000.0f, F = 0.0f, G = 0.0f;
        int e = 0;
        for (int k = 0; k < n; ++k) {
            if ((e == prev || e == nearest || e == next) && (!only_marked || is_marked(e))) {
                const PeV& q = pts[size_t(e)];
                if (alert) {
                    // Alert: the candidate closest to the target wins. On a tie the first one met
                    // stays, so the direction of the walk can matter.
                    if (d3(q, t) < best_d) best_d = d3(q, t), choice = e;
                } else {
                    const float d = fold(ang(me, q), ang(me, t)), m = d3(me, q);
                    // Calm: the enemy keeps away. A candidate within 90 degrees of the target's
                    // direction wins only by a wider angle. Behind that, farther is better up to
                    // 12, and from 12 on the closest is best: of 8, 15 and 20 the choice is 15, in
                    // whichever order they come. F is shared by both kinds, so a point 14 away on
                    // the target's side is not replaced by one 5 away on the far side.
                    const bool take = d < 1.5707964f ? d > G : (m < 12.0f ? m > F : (F < 12.0f || F > m));
                    if (take) choice = e, F = m, G = d;
                }
            }
            // Adding n keeps the index from going negative when walking backwards: with n of 5, 0
            // is followed by 4.
            e = ((e + n + dir) % n);
            if (e == 0) break;
        }
        return {choice, choice != nearest};
    }
};

// The generator's seed is fixed, so a failing case number can be run again. Any difference in the
// point or in the returned flag stops the test at once.
TEST(PathEnemy, ThePointChoiceMatchesThePlainModelOnRandomPaths) {
    std::mt19937 gen(27201);
    std::uniform_real_distribution<float> xy(90.0f, 150.0f), zz(8.0f, 14.0f);
    std::uniform_int_distribution<int> count(1, 9), coin(0, 3);
    int changed = 0, alerts = 0;
    for (int i = 0; i < 600; ++i) {
        EnemyRig r;
        PickModel m;
        const int n = count(gen);
        PathPoints pts;
        for (int k = 0; k < n; ++k) {
            const PeV p{xy(gen), xy(gen), zz(gen), coin(gen) == 0 ? 1.0f : 0.0f};
            m.pts.push_back(p);
            pts.push_back(peh::words(p));
        }
        // The path has to be in the table before the setup, which looks through it for marked
        // points. The model then takes over the enemy's own finding, so both consider the same
        // points.
        r.game().path_table[kMainPath] = pts;
        r.update();
        m.only_marked = r.gu(pe::kMarked) != 0;
        m.dir = coin(gen) < 2 ? 1 : -1;
        m.alert = coin(gen) == 0;
        // A direction of -1 is stored as the byte 255 and has to be read back as a signed value.
        pvar_write_u8(r.ctx.table, kEnemy, pe::kStep, static_cast<uint8_t>(m.dir));
        if (m.alert) r.si(pe::kAlertRequest, 1);
        m.me = {xy(gen), xy(gen), 8, 0};
        m.t = {xy(gen), xy(gen), zz(gen), 1};
        // The setup put the enemy on its first point, so its random place is given afterwards.
        r.place(kEnemy, m.me[0], m.me[1], m.me[2]);
        r.hero_at(m.t[0], m.t[1], m.t[2]);
        int32_t point = 0;
        const bool got = path_enemy_pick_point(r.ctx, kEnemy, point);
        const auto [want, want_changed] = m.choose();
        ASSERT_EQ(point, want) << i;
        ASSERT_EQ(got, want_changed) << i;
        changed += got;
        alerts += m.alert;
    }
    // Guards against a comparison that proves little: there have to be enough cases where the
    // choice moves off the nearest point, and enough alert ones, of which about 150 in 600 are to
    // be expected.
    EXPECT_GT(changed, 100);
    EXPECT_GT(alerts, 100);
}

// In sequential mode the pick starts from the point passed in and goes on in the step direction
// until it meets a marked point or the path's last one. From 0 on the unmarked path that is 4; on
// the marked path it is 3. Backwards from 3 it passes 2, 1 and 0, wraps round and ends on 4. A
// step of 0 or a start of 9 would meet neither, so the walk is limited to as many steps as there
// are points.
TEST(PathEnemy, TheSequentialWalk) {
    struct Case {
        const char* name;
        int32_t path, start;
        int8_t dir;
        int32_t end;
    };
    const Case cases[] = {
        {"on to the next point", kMainPath, 0, 1, 4},
        {"to the marked point", kMarkedPath, 0, 1, 3},
        {"backwards round to the last", kMarkedPath, 3, -1, 4},
        {"at the last point it stays", kMainPath, 4, 1, 4},
        {"a direction of 0 ends after n steps", kMainPath, 1, 0, 1},
        {"a point past the end ends after n steps", kMainPath, 9, 1, 9},
    };
    for (const Case& c : cases) {
        EnemyRig r;
        r.si(pe::kPath, c.path);
        pvar_write_u16(r.ctx.table, kEnemy, pe::kSequential, 1);
        r.update();
        pvar_write_u8(r.ctx.table, kEnemy, pe::kStep, static_cast<uint8_t>(c.dir));
        int32_t point = c.start;
        // True even where the point comes out the same, as at the last point. In this mode the
        // return value does not tell whether the point moved; false is kept for the empty path
        // below.
        EXPECT_TRUE(path_enemy_pick_point(r.ctx, kEnemy, point)) << c.name;
        EXPECT_EQ(point, c.end) << c.name;
    }
    EnemyRig e;
    e.si(pe::kPath, kEmptyPath);
    e.update();
    int32_t point = 2;
    EXPECT_FALSE(path_enemy_pick_point(e.ctx, kEnemy, point)) << "an empty path: no change";
    EXPECT_EQ(point, 2);
}

TEST(PathEnemy, RunningReachesTheTopSpeedAndTurnsInPlaceWhenFacingAway) {
    for (const float facing : {0.0f, 3.0f}) {
        EnemyRig r;
        r.update();
        r.place(kEnemy, 100, 100, 8.8f);
        r.me().rotation.z = peh::w(facing);
        // Point 4 is at x 116, straight ahead for a heading of 0 and nearly behind for one of 3.0
        // radians, about 172 degrees.
        pvar_write_u32(r.ctx.table, kEnemy, pe::kPoint, 4);
        r.me().state = 9;
        r.run(1);
        ASSERT_EQ(r.me().state, 10);
        r.run(facing == 0.0f ? 60 : 10);
        if (facing == 0.0f) {
            EXPECT_GE(r.gf(pe::kSpeed), kPeTopSpeed);
            // The speed grows by 0.002152778 a tick, a sixtieth of the top speed, so about 60
            // ticks reach it. The last step may carry it over by less than one step, and it then
            // stays exactly there.
            EXPECT_LT(r.gf(pe::kSpeed), kPeTopSpeed + 0.002152778f);
            const float held = r.gf(pe::kSpeed);
            r.run(10);
            EXPECT_EQ(r.gf(pe::kSpeed), held);
            // About 3.9 covered while speeding up and 1.3 in the ten ticks at full speed, so a
            // little over 5 in all.
            EXPECT_GT(peh::f(r.me().position.x), 105.0f);
        } else {
            EXPECT_NEAR(peh::f(r.me().position.x), 100.0f, 1e-4f) << "turning in place";
        }
    }
}

TEST(PathEnemy, TheTrailTakesEightDrawsAParticleThreeParticlesATickOfTheRun) {
    struct Case {
        const char* name;
        uint8_t state;
        int draws;
    };
    const Case cases[] = {
        {"running", 10, 24},
        {"run start", 9, 24},
        {"arriving", 11, 24},
        {"standing: no trail", 1, 0},
        {"knocked back state with no handler: no trail", 13, 0},
    };
    for (const Case& c : cases) {
        EnemyRig r;
        r.standing_at(1);
        r.me().always_active = 0;  // no volley
        // The hero is far off and the enemy not drawn, so nothing but the trail should draw random
        // numbers. Each particle takes 8, and three a tick make the 24.
        r.hero_at(150, 150);
        r.sf(pe::kSpeed, 0.05f);
        pvar_write_u32(r.ctx.table, kEnemy, pe::kPoint, 4);
        r.me().state = c.state;
        const uint32_t seed = r.ctx.seed;
        r.update();
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.draws) << c.name;
        EXPECT_EQ(r.game().particle_types.counts[22], uint64_t(c.draws / 8)) << c.name;
    }
}

TEST(PathEnemy, HitsByType) {
    struct Case {
        const char* name;
        int kind;  // 0 plain, 1 a low knock (marked 5, 0), 2 the shot's message, 3 fatal
        uint8_t state;
        uint8_t sequence;
        float vertical;
        uint8_t flash;
    };
    const Case cases[] = {
        {"a plain hit: type 3, sequence 11 over 12", 0, 12, 11, 0.14166668f, 120},
        {"a low knock-back: type 4", 1, 12, 14, 0.083333336f, 250},
        {"the shot's message: type 6, its length", 2, 12, 11, 0.14166668f, 120},
        {"a fatal hit: the death launch", 3, 14, 9, 0.25f, 180},
        {"health down to exactly 0: the death launch", 4, 14, 9, 0.25f, 180},
    };
    for (const Case& c : cases) {
        EnemyRig r;
        r.standing_at(1);
        r.hero_at(150, 150);
        r.sf(132, 0.0016f);  // a knock-back keeps it: its horizontal speed sqrt(2 x 0.0016 x 1.5)
        if (c.kind == 0) r.hit(kEnemy, 0.5f, false);
        if (c.kind == 1) r.marked_hit(0.5f, 5, 0, 1, 0, 1);
        if (c.kind == 2) {
            HitTemplate h = path_enemy_shot_message(kEnemy + 1, peh::point(0.4f, 0, 0));
            h.source_kind = 0;
            damage_submit(r.ctx.table, r.game().damage_table, kEnemy, h);
        }
        if (c.kind == 3) r.hit(kEnemy, 3.0f, false);
        if (c.kind == 4) r.hit(kEnemy, 2.0f, false);
        r.run(1);
        EXPECT_EQ(r.me().state, c.state) << c.name;
        EXPECT_EQ(r.me().anim.target_sequence, c.sequence) << c.name;
        EXPECT_EQ(r.me().damage_slot, 255) << c.name;
        // The hit makes the enemy alert, and one tick of the timer has already run by the end of
        // the same update.
        EXPECT_EQ(r.gu(pe::kAlertTimer), 599) << c.name;
        const bool fatal = c.kind >= 3;
        // A knock-back's horizontal speed is sqrt(0.0048), about 0.0693. The shot's message scales
        // it by the length of its direction, 0.4, giving about 0.0277. A fatal hit has a fixed
        // speed and does not use the value at 132.
        const float h136 = fatal ? 0.23570228f : std::sqrt(2.0f * 0.0016f * 1.5f) * (c.kind == 2 ? 0.4f : 1.0f);
        EXPECT_FLOAT_EQ(r.gf(136), h136) << c.name;
        EXPECT_FLOAT_EQ(r.gf(140), c.vertical) << c.name;
        EXPECT_EQ(peh::pvar_u8(r.ctx.table, kEnemy, pe::kFlashLength), c.flash) << c.name;
        if (fatal) {
            EXPECT_EQ(r.me().flags & moby_flag::kCollected, 0) << c.name;
            EXPECT_EQ(r.gu(pe::kHitCooldown), 60) << c.name;
        } else {
            EXPECT_EQ(r.gu(pe::kHitCooldown), 0) << c.name;
        }
    }
}

TEST(PathEnemy, ASecondHitAfterADeathLaunchWaitsForTheCoolDownAndAStaleEntryIsDropped) {
    EnemyRig r;
    r.standing_at(1);
    r.hit(kEnemy, 3.0f, false);
    r.run(1);
    ASSERT_EQ(r.me().state, 14);
    const float health = r.gf(pe::kHealth);
    r.hit(kEnemy, 1.0f, false);
    r.run(1);
    // The health is read after the launch and has to be the same after the second hit, which would
    // otherwise have taken off 1.0.
    EXPECT_EQ(r.gf(pe::kHealth), health) << "inside the cool-down";
    // An entry without the accepted bits: the slot is cleared, nothing else.
    EnemyRig s;
    s.standing_at(1);
    HitTemplate h;
    h.hit_kind = 0x1;
    h.strength = peh::w(1.0f);
    damage_submit(s.ctx.table, s.game().damage_table, kEnemy, h);
    s.run(1);
    EXPECT_EQ(s.me().state, 1);
    EXPECT_FLOAT_EQ(s.gf(pe::kHealth), 2.0f);
    // The slot is freed although the hit was refused. Otherwise the entry would still be attached
    // to the enemy in the next tick.
    EXPECT_EQ(s.me().damage_slot, 255);
}

TEST(PathEnemy, ADeadlySurfaceBlowsItUp) {
    EnemyRig r;
    r.standing_at(1);
    r.place(kEnemy, 136, 136, 8);  // the water: surface 0
    const uint64_t first = r.ctx.table.first_dynamic;
    r.run(1);
    EXPECT_TRUE(r.gone());
    std::vector<uint16_t> debris;
    // Collects what was spawned, in slot order, so the comparison below checks the order as well
    // as the classes. Classes under 1700 are left out.
    for (uint64_t s = first; s < r.ctx.table.size(); ++s)
        if (r.moby(s).state < moby_state::kRemovedStatic && r.moby(s).class_id >= 1700)
            debris.push_back(r.moby(s).class_id);
    EXPECT_EQ(debris, (std::vector<uint16_t>{1736, 1737, 1738, 1770})) << "after the explosion's own pieces";
}

TEST(PathEnemy, AVolleyOfAtMostFourShots) {
    EnemyRig r;
    r.standing_at(1);
    // 5 is inside the attack range of 10 but beyond the 4 at which a calm enemy leaves its point,
    // so it stays and throws.
    r.hero_at(109, 100, 8);  // 5 ahead along +x
    int most = 0, volleys = 0;
    uint8_t last_state = 1;
    for (int k = 0; k < 400; ++k) {
        const float frame_before = r.gf(pe::kLastFrame);
        const uint16_t count_before = r.gu(pe::kVolley);
        r.run(1);
        if (r.me().state == 6 && last_state != 6) ++volleys;
        // The count goes back to 0 when a new volley begins, so only a rise means a shot.
        // Comparing the frame before and after the tick shows that the shot belongs to the tick in
        // which the animation passes 14.
        if (r.gu(pe::kVolley) > count_before) {
            EXPECT_LT(frame_before, 14.0f) << "thrown as the frame crosses 14";
            EXPECT_GE(r.gf(pe::kLastFrame), 14.0f);
        }
        most = std::max<int>(most, r.gu(pe::kVolley));
        last_state = r.me().state;
    }
    EXPECT_GE(volleys, 1);
    // The count is tested before a throw: at 3 one more is still allowed, which makes 4.
    EXPECT_EQ(most, 4) << "the volley goes on while it has thrown 3 or fewer";
    // Not drawn: never a volley.
    EnemyRig hidden;
    hidden.standing_at(1);
    hidden.hero_at(109, 100, 8);
    hidden.me().always_active = 0;
    for (int k = 0; k < 100; ++k) {
        hidden.run(1);
        hidden.me().always_active = 0;
        EXPECT_NE(hidden.me().state, 6);
    }
}

// ---- A headless run ----------------------------------------------------------------------

// An enemy dropping 20 onto its path, woken by the hero walking up, throwing
// volleys, knocked back by a hit on tick 300 and killed on tick 450.
struct EnemyPatrol : EnemyRig {
    EnemyPatrol() {
        // These replace the rig's values while the enemy is still in state 0, so the setup in the
        // first tick already sees them and starts the enemy in the air.
        pvar_write_u32(ctx.table, kEnemy, pe::kGrounded, 0);
        sf(pe::kWakeRadius, 25.0f);
        sf(pe::kRange, 16.0f);
        // A fixed seed is needed for the pinned digests, since the seed itself is part of each
        // digest.
        ctx.seed = 0x2e6bf0u;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The hero walks from 130 to about 110 in the first 200 ticks, then swings between 107 and
        // 113 beside the path, within reach of the volleys.
        const float x = t < 200 ? 130.0f - 0.1f * float(t) : 110.0f + 3.0f * std::sin(0.02f * float(t));
        hero_at(x, 102, 8);
        // The hits are submitted before the update, so the enemy takes them in the same tick.
        if (t == 300) hit(kEnemy, 0.5f, false);
        if (t == 450) hit(kEnemy, 5.0f, false);
        if (!gone()) update();
        advance();
        // The shots run after the enemy, so one thrown in this tick also moves in this tick. The
        // table's size is read anew on each step because it can grow during the loop.
        for (uint64_t s = ctx.table.first_dynamic; s < ctx.table.size(); ++s)
            if (moby(s).class_id == kPathEnemyShotClass && moby(s).state < moby_state::kRemovedStatic)
                path_enemy_shot_update(ctx, s);
    }
};

// Pinned results of the run. A change to any of the digested values, including one extra random
// draw, gives other numbers, and a change of behaviour that is wanted needs them pinned again.
const test::GoldenDigests kPatrolGoldens[] = {
    {"EnemyPatrol", 600, 0x6d6907e7c89feb6a,
     {0x773fefb0e27c867f, 0xed24b44cbae69ad4, 0x7b567eebe45ccfcb, 0x45d17333e2335831, 0x1501029e95aa4248,
      0x76d810669cf8e60b, 0x8ad6294dc378c3f7, 0x954c21bf75f6c918, 0xbcf76d7a1c832fd4, 0xbac278c7300ff3a5,
      0xbac278c7300ff3a5}},
};

TEST(PathEnemyHeadless, APatrolRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<EnemyPatrol>(); };
    auto tick = [](std::unique_ptr<EnemyPatrol>& p, uint64_t t) { p->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<EnemyPatrol>& p) {
        // Covers the other mobys as well as the enemy, so shots and debris count too. The seed and
        // the two queue sizes catch a stray draw or event that leaves no trace in any moby.
        for (uint64_t s = 1; s < p->ctx.table.size(); ++s) {
            const MobyRecord& m = p->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.anim.target_sequence, m.flags);
        }
        d.add(p->ctx.seed, p->game().scene_queue.size(), p->game().moby_events.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    // Two runs from fresh state have to agree before the pinned values mean anything. A difference
    // here points to state carried over or left unset, not to changed behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPatrolGoldens, "EnemyPatrol", digests));
    // A run in which the enemy never woke would also be repeatable. Many distinct digests show
    // that something went on happening.
    EXPECT_GT(test::distinct_digests(digests), 150u);
    // The digests do not say what happened, so a third run watches the states: 6 for a volley, 12
    // for the knock-back, and removal at the end.
    EnemyPatrol p;
    bool threw = false, knocked = false;
    for (uint64_t t = 0; t < 600; ++t) {
        p.tick(t);
        threw = threw || p.me().state == 6;
        knocked = knocked || p.me().state == 12;
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(knocked);
    EXPECT_TRUE(p.gone()) << "killed and blown up";
}

}  // namespace
}  // namespace qz::game
