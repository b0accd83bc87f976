// The regrowth launcher: the cuboid point, the launch arc (the shot meets
// the target's height after the flight time, about 1/k for a level target),
// the shot it fires, the slot a landed shot takes, the set-up and waking,
// wave and interval bursts (the ring's angles, the cap, a failed spawn, a
// scaled interval of 0), the carried point of modes 3 and 4, an aim mode
// above 4, and a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rgp = regrowth_pvar;
namespace rsp = regrowth_shot_pvar;

// Tests the launcher in two layers. The helpers that draw a cuboid point, work out the arc, fire a
// shot and give a landed shot its slot moby are called directly with chosen inputs; the rest goes
// through regrowth_launcher_update on RegrowthRig. Two ticks set the launcher up and wake it, so
// the third is the first that can launch. Shots are never updated here: they stay where they were
// launched, their stored velocity shows how the launcher aimed, and tests remove them by hand.
constexpr uint64_t kRgLauncher = 1;
constexpr uint16_t kRgPlainClass = 101;

// A cuboid around (cx, cy, cz) with axes (2, 0, 0), (0, 3, 0), (0, 0, 0.5)
// and their inverse rows; the centre's w is 7.
formats::ShapeRecord rg_cuboid(float cx, float cy, float cz) {
    formats::ShapeRecord r{};
    const auto put = [&](size_t at, float v) { test::put_shape_float(r, at, v); };
    // Offsets are in bytes, with rows of four floats. 0, 20 and 40 are the diagonal of the axes,
    // 48 to 60 the centre, and 64, 84 and 104 the diagonal of the inverse: 1/2, 1/3 and 1/0.5.
    put(0, 2.0f);
    put(20, 3.0f);
    put(40, 0.5f);
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(60, 7.0f);
    put(64, 0.5f);
    put(84, 1.0f / 3.0f);
    put(104, 2.0f);
    return r;
}

struct RegrowthRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // The free slots are where shots spawn; 0 makes every launch fail.
    explicit RegrowthRig(uint64_t free_slots = 30) : level(test::MobyRunLevel::plain(8, free_slots)) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // One cuboid out along x, one along y and one overhead, so the sign of a shot's velocity
        // tells which it was aimed at. Index 3 is the first past the table.
        shapes->cuboids = {rg_cuboid(20, 0, 10), rg_cuboid(0, 20, 10), rg_cuboid(0, 0, 40)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.classes->templates[kRegrowthShotClass] = MobySpawnTemplate{.has_update = 1, .scale = f(2.0f)};
        level.classes->templates[kRgPlainClass] = MobySpawnTemplate{.scale = f(1.0f)};
        MobyRecord& l = level.table.records[kRgLauncher];
        l.class_id = kRegrowthLauncherClass;
        l.state = 0;
        l.position = {f(0.0f), f(0.0f), f(10.0f), f(1.0f)};
        // This and the spawn mark below are values a fired shot is later checked to have copied.
        l.activation_distance = 200;
        l.spawn_mark = 90;
        l.pvars.assign(rgp::kBlock, 0);
        set_f(rgp::kHealth, 10.0f);
        set8(rgp::kMaximum, 4);
        set_f(rgp::kRange, 12.0f);
        set_f(rgp::kNearRadius, 30.0f);
        // Gravity is divided by 3600 for a tick, so 36 takes 0.01 off the climb each tick.
        set_f(rgp::kGravity, 36.0f);
        // Speed is the length of the aim offset times this factor, so a level shot needs about 1 /
        // 0.05 = 20 ticks whatever its distance.
        set_f(rgp::kSpeedFactor, 0.05f);
        // -1 means no entry. The zeroed block would otherwise name cuboid 0 here and moby slot 0
        // in the slot list below.
        for (uint64_t k = 0; k < 4; ++k) set32(rgp::kTargets + 4 * k, -1);
        set32(rgp::kTrigger, -1);
        for (uint64_t k = 0; k < rgp::kSlotCount; ++k) set32(rgp::kSlots + 4 * k, -1);
        // Slot mobys 2..4, alive at the start.
        for (uint64_t s = 2; s <= 4; ++s) {
            level.table.records[s].class_id = kRgPlainClass;
            level.table.records[s].state = 1;
            set32(rgp::kSlots + 4 * (s - 2), static_cast<int32_t>(s));
        }
        // Six away along x, inside the near radius of 30. Half of that is 3, which is also the
        // shortest aim.
        level.hero.position = {f(6.0f), f(0.0f), f(10.0f), f(1.0f)};
        level.view_position = level.hero.position;
    }
    MobyRecord& m(uint64_t slot = kRgLauncher) { return level.table.records[slot]; }
    void set_f(uint64_t at, float v) { pvar_write_f32(level.table, kRgLauncher, at, f(v)); }
    void set32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kRgLauncher, at, static_cast<uint32_t>(v)); }
    void set16(uint64_t at, int16_t v) { pvar_write_u16(level.table, kRgLauncher, at, static_cast<uint16_t>(v)); }
    void set8(uint64_t at, uint8_t v) { pvar_write_u8(level.table, kRgLauncher, at, v); }
    uint8_t u8(uint64_t at) { return m().pvars[at]; }
    int16_t i16(uint64_t at) { return static_cast<int16_t>(pvar_read_u16(level.table, kRgLauncher, at)); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        regrowth_launcher_update(ctx, kRgLauncher);
    }
    // Lists the shots that are in neither removed state, in slot order. Tests read entry k as the
    // k-th shot launched, which holds while launches fill the free slots upward.
    std::vector<uint64_t> shots() {
        std::vector<uint64_t> out;
        for (uint64_t i = 0; i < level.table.records.size(); ++i) {
            const MobyRecord& r = level.table.records[i];
            if (r.class_id == kRegrowthShotClass && r.state < moby_state::kRemovedStatic) out.push_back(i);
        }
        return out;
    }
    std::array<float, 4> velocity(uint64_t shot) {
        const Ps2Vec v = pvar_read_vec4(level.table, shot, rsp::kVelocity);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    // Set-up and waking: two ticks.
    void wake() {
        // The first tick does the set-up and leaves state 1; the second finds the hero near and
        // picks the active state. Neither launches.
        tick();
        tick();
    }
};

// ---- The numeric operations -----------------------------------------------------------

TEST(RegrowthLauncher, CuboidPointDrawsThreeAndLiesInTheCuboid) {
    // The number of draws matters as much as the point, since the seed is shared by whatever draws
    // next. Only -1 returns before drawing; the other misses still use up three steps.
    struct Case {
        const char* what;
        int32_t cuboid;
        int draws;
        bool found;
    };
    const Case cases[] = {
        {"-1: no draws", -1, 0, false},
        {"-2: three draws, none", -2, 3, false},
        {"past the table: three draws, none", 3, 3, false},
        {"cuboid 0", 0, 3, true},
        {"cuboid 2", 2, 3, true},
    };
    for (const Case& c : cases) {
        RegrowthRig r;
        const uint32_t seed = r.level.seed;
        ServicesContext ctx = r.level.context(1);
        const RegrowthPoint p = cuboid_random_point(ctx, c.cuboid);
        EXPECT_EQ(r.level.seed, rand_steps(seed, c.draws)) << c.what;
        EXPECT_EQ(p.found, c.found) << c.what;
        if (!c.found) continue;
        // centre + a (2, 0, 0) + b (0, 3, 0) + c (0, 0, 0.5), each draw the
        // 15-bit field of its step over [-1, 1).
        uint32_t s = seed;
        // Replays the draws from the saved seed in axis order. A field of 0 gives -1, 16384 gives
        // 0 and 32767 just under 1.
        std::array<float, 3> draw{};
        for (float& d : draw) {
            s = rand_step(s);
            d = -1.0f + 2.0f * static_cast<float>(rand_field15(s)) / 32768.0f;
        }
        const formats::ShapeRecord& box = r.level.game.shared_level_record->shapes->cuboids[static_cast<size_t>(c.cuboid)];
        const std::array<float, 3> centre = formats::shape_centre(box);
        // Compared exactly, so the helper has to reach the same float as centre plus draw times
        // axis.
        EXPECT_EQ(p.point[0], centre[0] + draw[0] * 2.0f) << c.what;
        EXPECT_EQ(p.point[1], centre[1] + draw[1] * 3.0f) << c.what;
        EXPECT_EQ(p.point[2], centre[2] + draw[2] * 0.5f) << c.what;
        EXPECT_EQ(p.point[3], 7.0f) << c.what << ": the centre's w";
    }
    RegrowthRig bare;
    bare.level.game.shared_level_record = nullptr;
    ServicesContext ctx = bare.level.context(1);
    EXPECT_FALSE(cuboid_random_point(ctx, 0).found) << "no level shapes";
}

// The shot falls g / 3600 a tick squared; after the flight time it is at the
// target's height, and for a level target that time is about 1/k.
TEST(RegrowthLauncher, ArcMeetsTheTargetHeightAfterTheFlightTime) {
    struct Case {
        const char* what;
        std::array<float, 3> offset, target;
        float gravity, k;
    };
    const Case cases[] = {
        {"level, g 36", {4, 0, 0}, {4, 0, 10}, 36.0f, 0.1f},
        {"level, no gravity", {0, -6, 0}, {0, -6, 10}, 0.0f, 0.05f},
        {"target 3 above", {3, 3, 3}, {3, 3, 13}, 36.0f, 0.1f},
        {"target 4 below", {-5, 0, -4}, {-5, 0, 6}, 50.0f, 0.2f},
    };
    const std::array<float, 4> from{0.0f, 0.0f, 10.0f, 1.0f};
    for (const Case& c : cases) {
        uint32_t seed = 77;
        // The seed is passed by reference and moves on three steps, the draws behind the jitter of
        // the start.
        const RegrowthArc arc = regrowth_arc(seed, from, c.offset, c.target, c.gravity, c.k);
        EXPECT_EQ(seed, rand_steps(77, 3)) << c.what;
        const float flat = std::hypot(c.offset[0], c.offset[1]);
        // The horizontal speed comes from the full length of the offset, height included. For (3,
        // 3, 3) at 0.1 the length is 5.196 and the speed 0.52, but the flat distance is only
        // 4.243, so the flight takes about 8.2 ticks and not 10.
        const float v = std::sqrt(c.offset[0] * c.offset[0] + c.offset[1] * c.offset[1] + c.offset[2] * c.offset[2]) * c.k;
        EXPECT_NEAR(std::hypot(arc.velocity[0], arc.velocity[1]), v, 1e-5f) << c.what;
        // Multiplied through by the flat length, which compares directions without dividing.
        EXPECT_NEAR(arc.velocity[0] * flat, c.offset[0] * v, 1e-4f) << c.what << ": along the offset";
        EXPECT_EQ(arc.velocity[3], 0.0f);
        // The start: 0.05 out along the offset, jittered by under 0.025.
        EXPECT_NEAR(arc.start[0], c.offset[0] / flat * 0.05f, 0.026f) << c.what;
        EXPECT_NEAR(arc.start[2], 10.0f, 0.026f) << c.what;
        EXPECT_EQ(arc.start[3], 1.0f);
        // Measured from the actual start, step and jitter included, since the arc has to make up
        // for them.
        const float t = std::hypot(c.target[0] - arc.start[0], c.target[1] - arc.start[1]) / v;
        // For the level case at g 36, leaving the jitter out: 3.95 at 0.4 a tick takes 9.875
        // ticks, in which gravity costs 0.01 x 9.875 x 9.875 / 2 = 0.488. The launch has to supply
        // that much climb, about 0.049 a tick.
        const float z = arc.start[2] + arc.velocity[2] * t - c.gravity / 3600.0f * t * t / 2.0f;
        EXPECT_NEAR(z, c.target[2], 1e-3f) << c.what;
        if (c.offset[2] == 0.0f) {
            // The tolerance is the step of 0.05 plus 0.026 for jitter, turned into ticks by the
            // speed: 0.19 ticks at 0.4.
            EXPECT_NEAR(t, 1.0f / c.k, 0.076f / v) << c.what << ": about 1/k, less the step out";
        } else {
            EXPECT_LT(t, 1.0f / c.k) << c.what << ": shorter off the level";
        }
    }
    // A straight-up offset has no horizontal part: no step out, jitter only.
    uint32_t seed = 5;
    // With a flat length of 0 there is no direction to scale, so the horizontal velocity must come
    // out as 0 and not as a division by zero.
    const RegrowthArc up = regrowth_arc(seed, from, {0, 0, 4}, {0, 0, 14}, 36.0f, 0.1f);
    EXPECT_EQ(up.velocity[0], 0.0f);
    EXPECT_EQ(up.velocity[1], 0.0f);
    EXPECT_LT(std::fabs(up.start[0]), 0.025f);
}

TEST(RegrowthLauncher, FiredShotCarriesItsLauncherLifetimeAndFlags) {
    RegrowthRig r;
    const uint32_t seed = r.level.seed;
    ServicesContext ctx = r.level.context(1);
    // Position, velocity, value and flags all differ from each other, so a swapped argument shows.
    const RegrowthShotSpawn s = launcher_fire_shot(ctx, kRgLauncher, {1, 2, 3, 4}, {0.1f, 0.2f, 0.3f, 0.0f}, 777, 0x0C);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(r.level.seed, rand_steps(seed, 2)) << "two rotation draws";
    const MobyRecord& m = r.m(s.shot);
    EXPECT_EQ(m.class_id, kRegrowthShotClass);
    EXPECT_EQ(m.position.z.to_host(), 3.0f);
    EXPECT_EQ(m.position.w.to_host(), 4.0f);
    EXPECT_EQ(r.velocity(s.shot), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.0f}));
    // The launcher is stored as its slot plus one, so a stored 0 names no slot. Readers have to
    // take the one off again.
    EXPECT_EQ(pvar_read_u32(r.level.table, s.shot, rsp::kLauncher), kRgLauncher + 1);
    EXPECT_EQ(pvar_read_u16(r.level.table, s.shot, rsp::kLifetime), 500);
    EXPECT_EQ(pvar_read_u16(r.level.table, s.shot, rsp::kValue), 777);
    EXPECT_EQ(pvar_read_u32(r.level.table, s.shot, rsp::kFlags), 0x0Cu);
    EXPECT_EQ(pvar_read_u32(r.level.table, s.shot, rsp::kRevived), 0u);
    // Copied from the launcher when the helper is called directly. A shot launched by the update
    // ends up with 255 instead.
    EXPECT_EQ(m.activation_distance, 200);
    EXPECT_EQ(m.spawn_mark, 90);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.state, 0);
    // A thousandth of the class's full size of 2.0; the shot's own update grows it from there.
    EXPECT_EQ(m.scale.to_host(), 0.001f * 2.0f);
    EXPECT_GE(m.rotation.x.to_host(), -3.1416f);
    EXPECT_LT(m.rotation.y.to_host(), 3.1416f);

    // A rig without free slots. The failure comes back in ok, which callers must check before
    // using the shot's slot.
    RegrowthRig full(0);
    ServicesContext fctx = full.level.context(1);
    EXPECT_FALSE(launcher_fire_shot(fctx, kRgLauncher, {}, {}, 0, 0).ok);
}

TEST(RegrowthLauncher, LandedShotRevivesTheFirstRemovedSlotMobyOnce) {
    RegrowthRig r;
    r.set32(rgp::kSlots + 0, 2);   // alive
    r.set32(rgp::kSlots + 4, 3);   // removed: taken
    r.set32(rgp::kSlots + 8, 99);  // past the table: skipped
    r.set32(rgp::kSlots + 12, 4);  // removed: left for the next shot
    // Both removed states are used, one on each moby, because either makes a slot moby available.
    r.m(3).state = moby_state::kRemoved;
    r.m(4).state = moby_state::kRemovedStatic;
    r.set8(rgp::kShotFlags, kRegrowthShotSmall);
    ServicesContext ctx = r.level.context(1);
    const RegrowthTake a = regrowth_take_slot(ctx, kRgLauncher, {5, 6, 7, 1});
    // The result carries the moby's own slot, 3, not its place in the list, which is 1.
    EXPECT_EQ(a, (RegrowthTake{true, 3}));
    EXPECT_EQ(r.m(3).position.x.to_host(), 5.0f);
    EXPECT_NE(r.m(3).state, moby_state::kRemoved);
    EXPECT_EQ(r.m(3).scale.to_host(), 0.1f) << "flag 0x02: a tenth of its scale";
    EXPECT_EQ(r.u8(rgp::kLive), 2) << "the alive one and the taken one; the later removed one not counted";
    const RegrowthTake b = regrowth_take_slot(ctx, kRgLauncher, {8, 6, 7, 1});
    EXPECT_EQ(b, (RegrowthTake{true, 4}));
    // The second call finds moby 3 alive from the first, counts it with moby 2 and takes moby 4.
    EXPECT_EQ(r.u8(rgp::kLive), 3);
    EXPECT_FALSE(regrowth_take_slot(ctx, kRgLauncher, {8, 6, 7, 1}).taken) << "nothing left to revive";
    r.m().pvars.resize(rgp::kBlock - 1);
    EXPECT_FALSE(regrowth_take_slot(ctx, kRgLauncher, {8, 6, 7, 1}).taken);
}

// ---- The update ----------------------------------------------------------------------

TEST(RegrowthLauncher, SetUpRemovesTheSlotMobysAndTheKindChoosesTheActiveState) {
    RegrowthRig r;
    r.tick();
    // The slot mobys start alive and the set-up knocks them out, so the first wave has something
    // to revive.
    for (uint64_t s = 2; s <= 4; ++s) EXPECT_EQ(r.m(s).state, moby_state::kRemovedStatic) << s;
    EXPECT_NE(r.m().flags & moby_flag::kCollected, 0);
    EXPECT_EQ(r.u8(90), 3);
    EXPECT_EQ(r.u8(88), 8);
    EXPECT_EQ(r.m().state, 1);
    EXPECT_TRUE(r.shots().empty());
    // Pairs of kind and the state after waking. Kinds 0 and 3 share state 2, 4 and 5 share state
    // 5, and 6 stays in state 1, the state the set-up leaves.
    const std::array<std::pair<uint8_t, uint8_t>, 7> kinds = {{{0, 2}, {1, 3}, {2, 7}, {3, 2}, {4, 5}, {5, 5}, {6, 1}}};
    for (const auto& [kind, state] : kinds) {
        RegrowthRig k;
        k.set8(rgp::kKind, kind);
        k.wake();
        EXPECT_EQ(k.m().state, state) << int{kind};
    }
    RegrowthRig far;
    far.set_f(rgp::kNearRadius, 6.0f);  // the hero stands exactly 6 away
    far.wake();
    EXPECT_EQ(far.m().state, 1) << "the near radius must be above the distance";
}

TEST(RegrowthLauncher, WaveFillsToTheMaximumAtTheRingAnglesThenWaits) {
    RegrowthRig r;
    r.wake();
    ASSERT_EQ(r.m().state, 2);
    r.tick();
    const std::vector<uint64_t> shots = r.shots();
    ASSERT_EQ(shots.size(), 4u) << "one tick launches up to the maximum";
    // Shots in flight count toward the maximum just as live slot mobys do.
    EXPECT_EQ(r.u8(rgp::kLive), 4);
    for (size_t k = 0; k < shots.size(); ++k) {
        const std::array<float, 4> v = r.velocity(shots[k]);
        // The ring is cut into one part more than the maximum of 4, so the angles are 0, 72, 144
        // and 216 degrees.
        float want = 2.0f * 3.14159265f * static_cast<float>(k) / 5.0f;
        // atan2 answers between -pi and pi, so 216 degrees has to be compared as -144.
        if (want >= 3.14159265f) want -= 2.0f * 3.14159265f;
        EXPECT_NEAR(std::atan2(v[1], v[0]), want, 1e-3f) << k;
        // Not the launcher's own 200, which a direct call of launcher_fire_shot passes on.
        EXPECT_EQ(r.m(shots[k]).activation_distance, 255);
        // max(3, half the 6 to the hero) = 3 out: speed 3 x 0.05.
        EXPECT_NEAR(std::hypot(v[0], v[1]), 0.15f, 1e-5f) << k;
    }
    for (int i = 0; i < 20; ++i) r.tick();
    EXPECT_EQ(r.shots().size(), 4u) << "wave mode waits while anything lives";
    // Stands in for the shots' own updates, which would remove them in play. Moby 2 is made alive
    // in the same step, so it alone holds back the next wave.
    for (uint64_t s : shots) r.m(s).state = moby_state::kRemoved;
    r.m(2).state = 1;  // a revived slot moby
    r.tick();
    EXPECT_EQ(r.shots().size(), 0u) << "one slot moby alive: no wave";
    // With the last live moby gone the recount reaches 0, and a full wave of four goes out in one
    // tick.
    r.m(2).state = moby_state::kRemovedStatic;
    r.tick();
    EXPECT_EQ(r.shots().size(), 4u);
}

TEST(RegrowthLauncher, IntervalLaunchesOncePerReadyTickUpToTheCap) {
    struct Case {
        const char* what;
        int16_t interval;
        float factor;
        std::vector<size_t> counts;  // shots after each of the first ticks
    };
    // With interval 3 the count rises on every third tick and then stays at the maximum of 3, even
    // on the tenth, when the interval has run out again. An interval of 1 at factor 0.1 comes to 0
    // whole ticks and still gives one launch per tick, not a burst.
    const Case cases[] = {
        {"interval 3", 3, 1.0f, {1, 1, 1, 2, 2, 2, 3, 3, 3, 3}},
        {"interval 1 scaled to 0: once per tick", 1, 0.1f, {1, 2, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        RegrowthRig r;
        // Set before waking, so it already holds when the first interval is worked out.
        r.level.game.frame_time_factor = f(c.factor);
        r.set16(rgp::kInterval, c.interval);
        r.set8(rgp::kMaximum, 3);
        r.wake();
        std::vector<size_t> got;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            r.tick();
            got.push_back(r.shots().size());
        }
        EXPECT_EQ(got, c.counts) << c.what;
    }
}

TEST(RegrowthLauncher, FailedSpawnsStillRaiseTheLiveCount) {
    RegrowthRig r(0);
    r.wake();
    r.tick();
    EXPECT_TRUE(r.shots().empty());
    // The count reaches the maximum although no shot exists, which limits the burst to four tries.
    EXPECT_EQ(r.u8(rgp::kLive), 4) << "four tries counted";
    r.tick();
    EXPECT_EQ(r.u8(rgp::kLive), 4) << "recounted to 0 and tried again";
}

// With no targets set, both modes fall back on the carried point. It begins at the origin and then
// follows a shot's start, so the first shot aims straight down and the next almost at the launcher
// itself.
TEST(RegrowthLauncher, CuboidModesAimAtTheCarriedPointWithoutATarget) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{4}}) {
        RegrowthRig r;
        r.set8(rgp::kAimMode, mode);
        r.set8(rgp::kMaximum, 2);
        r.wake();
        r.tick();
        const std::vector<uint64_t> shots = r.shots();
        ASSERT_EQ(shots.size(), 2u) << int{mode};
        const std::array<float, 4> v0 = r.velocity(shots[0]);
        // The launcher stands at (0, 0, 10): the origin lies straight down.
        EXPECT_EQ(v0[0], 0.0f) << int{mode};
        EXPECT_EQ(v0[1], 0.0f) << int{mode};
        const std::array<float, 4> v1 = r.velocity(shots[1]);
        // The first start is off by under 0.025 on each axis, at most 0.043 in length; times the
        // factor of 0.05 that is a speed of about 0.002.
        EXPECT_LT(std::hypot(v1[0], v1[1]), 0.01f) << int{mode} << ": the first shot's start, close by";
    }
    // Mode 2 takes each cuboid once per burst, in order.
    RegrowthRig two;
    two.set8(rgp::kAimMode, 2);
    two.set8(rgp::kMaximum, 3);
    two.set32(rgp::kTargets, 0);
    two.set32(rgp::kTargets + 4, 7);  // missing: asked, never found
    two.set32(rgp::kTargets + 8, 1);
    // The cuboids' centres are 20 from the axis the launcher stands on, beyond the rig's usual
    // range of 12.
    two.set_f(rgp::kRange, 100.0f);
    two.wake();
    two.tick();
    const std::vector<uint64_t> s2 = two.shots();
    // The missing cuboid 7 costs no launch: the second shot goes to cuboid 1 and the third has
    // none left.
    ASSERT_EQ(s2.size(), 3u);
    EXPECT_GT(two.velocity(s2[0])[0], 0.0f) << "cuboid 0 at +x";
    EXPECT_GT(two.velocity(s2[1])[1], 0.0f) << "cuboid 1 at +y";
    // A carried start some 0.05 out gives a speed near 0.0025. Aiming at cuboid 1 again, 20 away,
    // would give about 1.
    EXPECT_LT(std::hypot(two.velocity(s2[2])[0], two.velocity(s2[2])[1]), 0.01f) << "none left: the carried point";
}

// Mode 1 aims half way to the hero, at least 3 and at most the range out.
TEST(RegrowthLauncher, TowardTheHeroHalfWayWithinThreeAndTheRange) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        float length;  // of the offset
    };
    const Case cases[] = {
        {"12 away: 6", 12, 0, 6},
        {"2 away: 1, lengthened to 3", 0, 2, 3},
        {"40 away: 20, cut to the range 12", -40, 0, 12},
        {"straight above: no offset", 0, 0, 0},
    };
    for (const Case& c : cases) {
        RegrowthRig r;
        r.set8(rgp::kAimMode, 1);
        r.set8(rgp::kMaximum, 1);
        r.set_f(rgp::kRange, 12.0f);
        // Wide enough for the hero at 40 to wake the launcher. At the rig's 30 that case would not
        // fire.
        r.set_f(rgp::kNearRadius, 100.0f);
        r.level.hero.position = {f(c.hero_x), f(c.hero_y), f(10.0f), f(1.0f)};
        r.wake();
        r.tick();
        ASSERT_EQ(r.shots().size(), 1u) << c.what;
        const std::array<float, 4> v = r.velocity(r.shots()[0]);
        // The speed gives back the length of the offset: 12 x 0.05 = 0.6 for the hero at 40, 3 x
        // 0.05 = 0.15 for the hero at 2.
        EXPECT_NEAR(std::hypot(v[0], v[1]), c.length * 0.05f, 1e-5f) << c.what;
        // Without an offset there is no heading to compare.
        if (c.length != 0.0f) {
            EXPECT_NEAR(std::atan2(v[1], v[0]), std::atan2(c.hero_y, c.hero_x), 1e-5f) << c.what;
        }
    }
}

TEST(RegrowthLauncher, AimModeAboveFourLaunchesNothing) {
    RegrowthRig r;
    r.set8(rgp::kAimMode, 5);
    r.wake();
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_TRUE(r.shots().empty());
    // Unlike a failed spawn, a mode with no aim doesn't raise the live count.
    EXPECT_EQ(r.u8(rgp::kLive), 0);
}

TEST(RegrowthLauncher, HitsCostHealthFlashAndDestroyAtZero) {
    // Puts a record into entry 3 of the damage table, points the launcher's damage slot at it and
    // runs one tick. The update reads the hit through that slot and sets it back to 255 when done.
    const auto hit = [](RegrowthRig& r, int32_t kind, float strength) {
        DamageRecord d;
        d.source_kind = 0;
        d.target = kRgLauncher;
        d.hit_kind = kind;
        d.strength = f(strength);
        r.level.game.damage_table.records[3] = d;
        r.m().damage_slot = 3;
        r.tick();
    };
    RegrowthRig r;
    // The hero stands 6 away, outside this radius, so the launcher stays in its waiting state and
    // no burst mixes with the hits. Hits are taken there all the same.
    r.set_f(rgp::kNearRadius, 1.0f);  // dormant
    r.tick();
    hit(r, 0x10000, 4.0f);
    // 10 less the strength of 4. The refused hit below leaves this figure as it is.
    EXPECT_EQ(pvar_read_word(r.level.table, kRgLauncher, rgp::kHealth).to_host(), 6.0f);
    EXPECT_EQ(r.u8(rgp::kFlashStrength), 90);
    EXPECT_EQ(r.m().damage_slot, 255);
    hit(r, 0x10000, 4.0f);
    EXPECT_EQ(pvar_read_word(r.level.table, kRgLauncher, rgp::kHealth).to_host(), 6.0f)
        << "within the reaction's cooldown the hit is not taken: no health";
    // Long enough for the cooldown to end, so the next result depends on the kind of hit and not
    // on its timing.
    for (int i = 0; i < 40; ++i) r.tick();
    hit(r, 0x100000, 4.0f);
    EXPECT_EQ(pvar_read_word(r.level.table, kRgLauncher, rgp::kHealth).to_host(), 6.0f)
        << "a record of its own without a hit bit: only the slot freed";
    EXPECT_EQ(r.m().damage_slot, 255);
    // 20 against the 6 that are left: health is used up in one hit.
    hit(r, 0x800000, 20.0f);
    EXPECT_EQ(r.m().state, moby_state::kRemovedStatic) << "destroyed: exploded and removed in the same tick";
}

// Ties the registry row to the update that these tests call by name.
TEST(RegrowthLauncher, TheRegistryRowRunsTheLauncher) {
    EXPECT_EQ(test::only_row_routine("U134 455"), &regrowth_launcher_update);
}

// ---- Headless ----------------------------------------------------------------------

// A wave launcher in ring mode with spread, the hero walking past; every
// 30 ticks the oldest shot lands and revives a slot moby, every 30 ticks
// (15 later) the revived slot mobys are knocked out again, and at tick 400
// the hero leaves the near radius.
struct RegrowthRun {
    RegrowthRig rig;
    // The small flag keeps a revived moby at a tenth of its scale.
    RegrowthRun() { rig.set8(rgp::kShotFlags, kRegrowthSpread | kRegrowthShotSmall); }
    void tick(uint64_t t) {
        Ps2Vec& h = rig.level.hero.position;
        h.x = f(6.0f + 0.02f * static_cast<float>(t));
        // The line above works x out from t on each tick, so 80 holds for tick 400 alone; on 401
        // the hero is at 14.02.
        if (t == 400) h.x = f(80.0f);
        // Ticks 15, 45, 75 and so on, half a period away from the landings on 29, 59, 89, so each
        // revived moby stays up for a while before it is knocked out.
        if (t % 30 == 15) {
            for (uint64_t m = 2; m <= 4; ++m) rig.m(m).state = moby_state::kRemovedStatic;
        }
        if (t % 30 == 29) {
            const std::vector<uint64_t> s = rig.shots();
            if (!s.empty()) {
                // Uses the rig's frame without advancing it, so the landing and the launcher's
                // update below share one frame number.
                ServicesContext ctx = rig.level.context(rig.frame);
                // The lowest live slot stands for the oldest shot. Its position is copied out
                // before the take changes the table.
                const Ps2Vec p = rig.m(s.front()).position;
                regrowth_take_slot(ctx, kRgLauncher, {p.x.to_host(), p.y.to_host(), p.z.to_host(), 1.0f});
                // The shot is removed once its moby is revived, so the launcher's next recount
                // finds the moby in its place and not both.
                rig.m(s.front()).state = moby_state::kRemoved;
            }
        }
        // Comes last, so the launcher reacts to the hero, the knock-out and the landing in the
        // tick they happen.
        rig.tick();
    }
};

// Takes in each record's state, motion, scale and pvars and the random seed. The order of the
// fields is part of the hash.
void regrowth_digest(Digest& d, const std::unique_ptr<RegrowthRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.scale, m.pvars);
    d.add(r->rig.level.seed);
}

// The name and the 600 ticks match the run below. The hashes are recorded results and depend on
// the rig's values as much as on the launcher.
const test::GoldenDigests kRegrowthGoldens[] = {
    {"RegrowthLauncher", 600, 0xef04fdd555742150,
     {0x9340a71803cfc74c, 0x7e65eb9d015b2565, 0x4483f65288b74634, 0x60e3eadc7a2cea38, 0x7f78768a6953589a,
      0xea4263ceb45de348, 0x1c85b2c83ae4d3ad, 0x7e70896d54da0ea4, 0xedb81c4f6279bb24, 0x4d60667cbe1c99d0,
      0x96c8d47953083675}},
};

TEST(RegrowthLauncherHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RegrowthRun>(); };
    const auto tick = [](std::unique_ptr<RegrowthRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, regrowth_digest, 600);
    // A second run from a fresh rig shows whether the launcher repeats at all, before the
    // comparison with the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, regrowth_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRegrowthGoldens, "RegrowthLauncher", digests));
    EXPECT_GT(test::distinct_digests(digests), 30u) << "the launcher's bursts and recounts; the shots themselves stand";
}

}  // namespace
}  // namespace qz::game
