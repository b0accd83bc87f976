// Level 14's flying debris and rail sparks: the ballistic step against a
// plain model (damping thresholds, gravity, angle wrapping), the piece
// thrown from straight above the hero, life, contact and the world box,
// the flickering glow and its full queue, the glow's hooks, the rail spark's
// speed, steps, pop and sound, the spark on a missing rail, the flying
// spark's sound, and a headless run of pieces and sparks, pinned.
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace dbp = debris_pvar;
namespace skp = spark_pvar;
using test::f32_of;
using test::i32_of;

// Table row of the parent moby. The rig fills this row in its constructor and passes it to both
// spawners.
constexpr uint64_t kDebrisParent = 1;
// The record id a glow is queued under; the frame hook and the batch hook are called with this
// same id.
constexpr uint16_t kDebrisGlowRecord = 363;

Ps2Float dbw(float v) { return Ps2Float::from_host(v); }

// A parent moby at (50, 60, 10) with a rail along x (points every 10 from
// x = 40) as its grind path 0, the hero at (40, 60, 10).
struct DebrisRig {
    test::VoruzizLevel v;
    // The rail has eleven points, x 40 to 140. The fourth lane is the distance to the next point:
    // 10 for each but the last, which has none and holds 0. The parent at x 50 stands on the
    // second point.
    DebrisRig() {
        formats::GrindPath rail;
        for (int k = 0; k <= 10; ++k)
            rail.points.push_back({dbw(40.0f + 10.0f * float(k)), dbw(60), dbw(10), dbw(k < 10 ? 10.0f : 0.0f)});
        v.shapes->grind_paths.push_back(rail);
        MobyRecord& p = v.moby(kDebrisParent);
        p.class_id = 211;
        p.state = 1;
        p.position = {dbw(50), dbw(60), dbw(10), dbw(1)};
        p.pvars.assign(128, 0);
        v.put_hero(40, 60, 10);
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    // Spawns one class 325 piece from the parent at the given point and returns its row. Velocity,
    // spin and life are the spawner's, so tests that need exact numbers overwrite them afterwards.
    uint64_t piece(const std::array<float, 3>& at) {
        ServicesContext ctx = v.context();
        const SlotSpawn s = spawn_class325(ctx, kDebrisParent, {at[0], at[1], at[2], 1.0f});
        EXPECT_TRUE(s.taken);
        return s.slot;
    }
    // Spawns one spark, on the rail for mode 0 or flying for mode 1. The spawner returns a count
    // and not a row, so the row is found by searching the dynamic part of the table for a live
    // spark whose state equals the mode. The call to taken() has to stay last in the condition: it
    // records the row it is asked about, so asking earlier would use up rows that fail the other
    // checks.
    uint64_t spark(uint8_t mode, float speed = 13.0f) {
        ServicesContext ctx = v.context();
        EXPECT_EQ(spawn_class403(ctx, kDebrisParent, speed, mode), 1u);
        for (uint64_t r = v.level.table.first_dynamic; r < v.level.table.size(); ++r)
            if (moby(r).class_id == kVoruzizSparkClass && moby(r).state < 128 && i32_of(moby(r), skp::kLife) != 0 &&
                moby(r).state == mode && !taken(r))
                return r;
        ADD_FAILURE() << "no spark";
        return 0;
    }
    // Rows already handed out by spark(). A row stays in here after its spark ends, so a later
    // spark that reuses the row would not be found.
    std::vector<uint64_t> seen;
    // Answers whether the row was handed out before and, if not, marks it as handed out: a second
    // call with the same row returns true.
    bool taken(uint64_t r) {
        for (uint64_t s : seen)
            if (s == r) return true;
        seen.push_back(r);
        return false;
    }
    void tick_debris(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_debris_update(ctx, r);
    }
    void tick_spark(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_spark_update(ctx, r);
    }
    // A state of 128 or more marks a row whose moby has ended; the same limit is used in spark()
    // and blasts().
    bool live(uint64_t r) { return moby(r).state < 128; }
    // Counts the blast shells alive right now, so it has to be read straight after the tick that
    // should have made one.
    uint64_t blasts() {
        uint64_t n = 0;
        for (const MobyRecord& m : v.level.table.records) n += m.class_id == kBlastShellClass && m.state < 128;
        return n;
    }
    std::array<float, 3> position(uint64_t r) {
        const Ps2Vec& p = moby(r).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
};

// ---- Motion ----------------------------------------------------------------------------------

// The step as it is meant: move, damp fast sideways speeds and a rising one,
// take gravity off; spin and wrap each angle into [-pi, pi).
struct DebrisModel {
    std::array<float, 3> p, v, r;
    // The position moves by the old velocity before that velocity is changed. A z speed of 0.2
    // first lifts the piece by 0.2, then becomes 0.2 * 0.97 - 0.003 = 0.191.
    void step(const std::array<float, 3>& spin) {
        for (int k = 0; k < 3; ++k) p[k] = p[k] + v[k];
        // Both comparisons are strict, so exactly 0.05 keeps its speed while 0.0501 drops to about
        // 0.0486 and is left alone from then on.
        for (int k = 0; k < 2; ++k)
            if (v[k] > 0.05f || v[k] < -0.05f) v[k] = v[k] * 0.97f;
        // Damping applies to a rising piece only; a falling one gains the full 0.003 each step.
        if (v[2] > 0.0f) v[2] = v[2] * 0.97f;
        v[2] = v[2] - 0.003f;
        const float pi = 3.1415927f;
        for (int k = 0; k < 3; ++k) {
            float a = r[k] + spin[k];
            // Pi itself is wrapped, to (pi - pi) - pi = -pi, which keeps the range half open. Pi
            // is taken off in two steps because the results are compared exactly and each
            // subtraction rounds. One turn at most is removed: 3.1 + 0.05 = 3.15 becomes about
            // -3.133.
            if (a >= pi || std::isnan(a)) a = (a - pi) - pi;
            else if (a < -pi) a = (a + pi) + pi;
            r[k] = a;
        }
    }
};

TEST(VoruzizDebrisMotion, MatchesThePlainStepAtTheThresholdsAndTheWrap) {
    struct Case {
        std::array<float, 3> v, r, spin;
    };
    const Case cases[] = {
        {{0.05f, -0.05f, 0.2f}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}},              // at the threshold: not damped
        {{0.0501f, -0.0501f, -0.2f}, {0, 0, 0}, {0, 0, 0}},                  // just above: damped; falling: gravity only
        {{0.3f, 0.0f, 0.0f}, {3.1f, -3.1f, 0.0f}, {0.05f, -0.05f, 0.0f}},    // both ends of the wrap
        {{-0.2f, 0.01f, 0.001f}, {3.0915927f, 0, 0}, {0.05f, 0, 0}},         // exactly pi: loses 2 pi
    };
    for (const Case& c : cases) {
        DebrisRig rig;
        const uint64_t r = rig.piece({50, 60, 20});
        MobyRecord& m = rig.moby(r);
        for (int k = 0; k < 3; ++k) {
            test::put_f32(m, dbp::kVelocity + 4 * k, c.v[k]);
            test::put_f32(m, dbp::kSpin + 4 * k, c.spin[k]);
        }
        // A value the step has no reason to produce, so a fourth lane that was cleared or
        // recomputed would show up.
        test::put_f32(m, dbp::kVelocity + 12, 7.5f);
        m.rotation = {dbw(c.r[0]), dbw(c.r[1]), dbw(c.r[2]), dbw(0)};
        DebrisModel model{{50, 60, 20}, c.v, c.r};
        // Three steps, so that damped speeds and wrapped angles are fed back in as input.
        for (int t = 0; t < 3; ++t) {
            ServicesContext ctx = rig.v.context();
            // The motion is called directly and not through the full update, which keeps life,
            // contact and the glow's random draw out of the comparison.
            voruziz_debris_motion(ctx, r, dbp::kVelocity, dbp::kSpin);
            model.step(c.spin);
            const std::array<float, 3> p = rig.position(r);
            // Equality is exact here: a different order of operations that changes the last bit
            // fails the test.
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(p[k], model.p[k]) << t << " " << k;
                EXPECT_EQ(f32_of(m, dbp::kVelocity + 4 * k), model.v[k]) << t << " " << k;
            }
            EXPECT_EQ(m.rotation.x.to_host(), model.r[0]) << t;
            EXPECT_EQ(m.rotation.y.to_host(), model.r[1]) << t;
            EXPECT_EQ(m.rotation.z.to_host(), model.r[2]) << t;
            EXPECT_EQ(f32_of(m, dbp::kVelocity + 12), 7.5f) << "the fourth lane is carried";
        }
    }
}

TEST(VoruzizDebrisMotion, APieceThrownFromAboveTheHeroRisesAndSpinsInPlace) {
    DebrisRig rig;
    // The hero is at (40, 60, 10), so the sideways distance between hero and piece is zero. The x
    // and y checks below require that this gives no sideways motion at all, not even a rounding
    // error or a NaN.
    const uint64_t r = rig.piece({40, 60, 20});
    const float z0 = rig.position(r)[2];
    const float spin_z = rig.moby(r).rotation.z.to_host();
    for (int t = 0; t < 5; ++t) rig.tick_debris(r);
    ASSERT_TRUE(rig.live(r));
    EXPECT_EQ(rig.position(r)[0], 40.0f);
    EXPECT_EQ(rig.position(r)[1], 60.0f);
    EXPECT_GT(rig.position(r)[2], z0);
    EXPECT_NE(rig.moby(r).rotation.z.to_host(), spin_z);
}

// ---- Life, contact and the world box ---------------------------------------------------------

TEST(VoruzizDebrisLife, EndsInABlastOnContactOrTimeoutAndSilentlyOutsideTheWorld) {
    // One tick is run for each case. The live flag tells whether the piece is still there
    // afterwards, blast whether a blast shell appeared; leaving the world box ends the piece
    // without one.
    struct Case {
        const char* name;
        std::array<float, 3> at;
        int32_t life;
        bool floor;
        bool live, blast;
    };
    const Case cases[] = {
        {"flying free", {50, 60, 40}, 10, false, true, false},
        {"life 1 runs out", {50, 60, 40}, 1, false, false, true},
        {"life 0 runs out", {50, 60, 40}, 0, false, false, true},
        {"touches the floor", {100, 100, 20.3f}, 10, true, false, true},
        {"leaves the world box", {50, 60, 1021.0f}, 10, false, false, false},
        {"at the box's low face", {50, 60, 2.0f}, 10, false, true, false},
        {"at the box's high face", {1021.0f, 60, 500}, 10, false, true, false},
        {"below the world box", {50, 60, 1.9f}, 10, false, false, false},
    };
    for (const Case& c : cases) {
        DebrisRig rig;
        if (c.floor) {
            test::LevelBuilder b;
            // The floor's bounds are in a coarser unit than positions: 24 to 26 lies under a piece
            // at x and y 100. The height is in world units, so the piece at 20.3 hangs 0.3 above
            // the floor.
            b.floor(24, 26, 24, 26, 20.0);
            rig.v.level.world->level = b.build();
        }
        const uint64_t r = rig.piece(c.at);
        test::put_i32(rig.moby(r), dbp::kLife, c.life);
        // Pushes the two outside cases further out: 1021 rises to 1021.5 and 1.9 sinks to 1.7. The
        // others get zero speed, and since the step moves before it applies gravity they stay
        // exactly where they were put. That is how 2 and 1021 are shown to be inside the box.
        test::put_f32(rig.moby(r), dbp::kVelocity + 8, c.at[2] > 1000.0f ? 0.5f : (c.at[2] < 2.0f ? -0.2f : 0.0f));
        test::put_f32(rig.moby(r), dbp::kVelocity, 0.0f);
        test::put_f32(rig.moby(r), dbp::kVelocity + 4, 0.0f);
        rig.tick_debris(r);
        EXPECT_EQ(rig.live(r), c.live) << c.name;
        EXPECT_EQ(rig.blasts() > 0, c.blast) << c.name;
        if (c.live) {
            EXPECT_EQ(i32_of(rig.moby(r), dbp::kLife), c.life - 1) << c.name;
        }
    }
}

TEST(VoruzizDebrisLife, TheSpawnerItselfIsNoContact) {
    DebrisRig rig;
    const uint64_t r = rig.piece({50, 60, 40});
    // The piece sits on its spawner: the probe skips it.
    rig.moby(r).position = rig.moby(kDebrisParent).position;
    // With no speed the piece is still on top of its spawner when the contact probe runs.
    for (int k = 0; k < 3; ++k) test::put_f32(rig.moby(r), dbp::kVelocity + 4 * k, 0.0f);
    rig.tick_debris(r);
    EXPECT_TRUE(rig.live(r));
}

// ---- The glow --------------------------------------------------------------------------------

TEST(VoruzizDebrisGlow, QueuedOnTicksWhoseDrawSetsBit16AndDroppedWhenTheQueueIsFull) {
    DebrisRig rig;
    // Height 500 is far from both the low face (2) and the high face (1021) of the world box, so
    // the piece can fly for all 40 ticks.
    const uint64_t r = rig.piece({50, 60, 500});
    uint64_t queued = 0;
    for (int t = 0; t < 40; ++t) {
        // Emptied each tick so that the size below counts this tick's calls alone and the queue
        // can't fill up.
        rig.v.level.game.deferred.calls.clear();
        // Works on a copy of the seed to foresee the draw without using it up. This holds as long
        // as the glow's draw is the first one the update makes.
        uint32_t s = rig.v.level.seed;
        const bool lit = rand_bit16(rand_next(s));
        rig.tick_debris(r);
        const auto& calls = rig.v.level.game.deferred.calls;
        // A lit tick queues a pair. The frame hook goes in ahead of the batches because it stores
        // the viewpoint that the glow is then turned towards.
        ASSERT_EQ(calls.size(), lit ? 2u : 0u) << t;
        if (lit) {
            EXPECT_EQ(calls[0].kind, deferred_kind::kFrameHook);
            EXPECT_EQ(calls[1].kind, deferred_kind::kBatches);
            EXPECT_EQ(calls[0].value, kDebrisGlowRecord);
            EXPECT_EQ(calls[0].argument, r);
            ++queued;
        }
    }
    EXPECT_GT(queued, 5u);
    EXPECT_LT(queued, 35u) << "it flickers";

    // The queue holds 64 calls. With 62 held both calls fit, with 63 one of the pair is dropped,
    // and with 64 neither gets in.
    for (const size_t held : {size_t{62}, size_t{63}, size_t{64}}) {
        DebrisRig full;
        const uint64_t p = full.piece({50, 60, 500});
        // A seed whose next draw lights the glow.
        while (true) {
            // Looks at the next draw on a copy and advances the real seed until that draw has bit
            // 16 set; otherwise an unlit tick would queue nothing and the size check would fail.
            uint32_t s = full.v.level.seed;
            if (rand_bit16(rand_next(s))) break;
            rand_next(full.v.level.seed);
        }
        full.v.level.game.deferred.calls.assign(held, deferred_call_of(1, 0));
        full.tick_debris(p);
        EXPECT_EQ(full.v.level.game.deferred.calls.size(), std::min<size_t>(held + 2, 64)) << held;
    }
}

TEST(VoruzizDebrisGlow, TheFrameHookStoresAFiniteViewpointAndTheGlowFacesIt) {
    DebrisRig rig;
    const uint64_t r = rig.piece({50, 60, 40});
    // Cuts the block down to the size without a viewpoint, which the glow has to refuse and the
    // frame hook has to extend.
    rig.moby(r).pvars.resize(kDebrisBlockBytes);
    EXPECT_FALSE(voruziz_debris_glow_fx(rig.v.level.table, r)) << "a 40-byte block draws nothing";
    // A row one past the end of the table is refused as well.
    EXPECT_FALSE(voruziz_debris_glow_fx(rig.v.level.table, rig.v.level.table.size()));
    ServicesContext ctx = rig.v.context();
    // Infinities are stored as the largest finite float of the same sign, and this NaN, whose sign
    // bit is clear, as the positive one. The fourth lane goes in as 0 and is stored as 1.
    ctx.view_position = {dbw(INFINITY), dbw(-INFINITY), Ps2Float::from_bits(0x7FC00000u), dbw(0)};
    unit_frame_hooks_with(default_unit_hooks(), ctx, kDebrisGlowRecord, r);
    const MobyRecord& m = rig.moby(r);
    ASSERT_EQ(m.pvars.size(), kDebrisGlowBlockBytes) << "grown by the hook";
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, dbp::kViewPoint), 0x7F7FFFFFu);
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, dbp::kViewPoint + 4), 0xFF7FFFFFu);
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, dbp::kViewPoint + 8), 0x7F7FFFFFu);
    EXPECT_EQ(f32_of(m, dbp::kViewPoint + 12), 1.0f);

    // Tilted: row 2 up and row 0 along y, seen from far along x. The glow
    // sits 0.448 up and 0.258 back along row 0.
    DebrisRig seen;
    const uint64_t q = seen.piece({50, 60, 40});
    MobyRecord& d = seen.moby(q);
    // The matrix is flat with four values per row: index 1 is the y of row 0 and index 10 the z of
    // row 2. The glow's centre is therefore (50, 60 - 0.258, 40 + 0.448).
    d.matrix = {};
    d.matrix[1] = dbw(1.0f);
    d.matrix[10] = dbw(1.0f);
    ServicesContext c2 = seen.v.context();
    // The viewpoint shares the centre's y and z, so the line of sight runs exactly along x and the
    // four corners must all have x 50.
    c2.view_position = {dbw(90), dbw(60.0f - 0.258f), dbw(40.448f), dbw(1)};
    // Has to run before the batch is built: it stores the viewpoint, without which the glow draws
    // nothing.
    voruziz_debris_glow_frame_hook(c2, q);
    const std::optional<FxPrimBatch> list = unit_fx_hooks_b2_with(default_unit_hooks(), seen.v.level.table,
                                                                  seen.v.level.game, kDebrisGlowRecord, q);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->prims.size(), 1u);
    EXPECT_EQ(list->texture, 11);
    EXPECT_EQ(list->flag_a, 1);
    EXPECT_EQ(list->flag_b, 0);
    const FxPrim& g = list->prims[0];
    // The mean of the four corners is the centre of the quad, whatever its size or roll.
    float cy = 0, cz = 0;
    for (const auto& v : g.corners) {
        cy += v[1] / 4;
        cz += v[2] / 4;
        EXPECT_NEAR(v[0], 50.0f, 1e-3f) << "a quad facing the viewpoint along x";
    }
    EXPECT_NEAR(cy, 60.0f - 0.258f, 1e-4f);
    EXPECT_NEAR(cz, 40.448f, 1e-4f);
    for (const uint32_t c : g.colours) EXPECT_EQ(c, 0x202020FFu);
}

// ---- Sparks ----------------------------------------------------------------------------------

TEST(VoruzizSpark, OnTheRailItRunsAtItsSpeedForNinetyFramesThenPopsWithSound1) {
    DebrisRig rig;
    // At 13 units per second and 60 ticks per second the spark covers about 19.3 units in its 89
    // moving ticks. It ends near x 69.3, well before the rail's end at 140, so it is the life that
    // stops it.
    const uint64_t r = rig.spark(0, 13.0f);
    EXPECT_EQ(rig.position(r)[0], 50.0f);
    float x = 50.0f;
    uint64_t ticks = 0;
    while (rig.live(r) && ticks < 200) {
        // Cleared before each tick, so after the loop the list holds just the sounds of the tick
        // that ended the spark.
        rig.v.level.game.sound_requests.clear();
        rig.tick_spark(r);
        ++ticks;
        if (!rig.live(r)) break;
        const float now = rig.position(r)[0];
        EXPECT_NEAR(now - x, 13.0f / 60.0f, 2e-5f) << ticks;
        // The stored step must equal the difference of the two positions to the bit, while the
        // speed itself is checked with a tolerance.
        EXPECT_EQ(f32_of(rig.moby(r), skp::kStepX), now - x) << ticks;
        EXPECT_EQ(f32_of(rig.moby(r), skp::kStepY), 0.0f);
        x = now;
    }
    EXPECT_EQ(ticks, 90u);
    const auto& sounds = rig.v.level.game.sound_requests;
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, 1u);
    EXPECT_EQ(sounds[0].moby_row, r);
    EXPECT_GT(rig.blasts(), 0u);
}

TEST(VoruzizSpark, OnAMissingRailItStaysButStillCountsDownAndPops) {
    DebrisRig rig;
    const uint64_t r = rig.spark(0);
    // The rig has a single rail, index 0, so index 5 finds none.
    test::put_i32(rig.moby(r), skp::kRail, 5);
    uint64_t ticks = 0;
    while (rig.live(r) && ticks < 200) {
        rig.tick_spark(r);
        ++ticks;
        if (rig.live(r)) {
            EXPECT_EQ(rig.position(r)[0], 50.0f);
        }
    }
    EXPECT_EQ(ticks, 90u);
    EXPECT_GT(rig.blasts(), 0u);
}

TEST(VoruzizSpark, FlyingItEndsWithSound0OnTimeoutOrWhenItsNoseTouches) {
    // The floor at z 9.5 under the spark (which rises 0.2 to z 10.2, out of
    // the probe's reach); the probe sits 0.52 along the nose (matrix row 2).
    struct Case {
        const char* name;
        int32_t life;
        bool floor;
        float nose_z;
        bool live;
    };
    const Case cases[] = {
        {"life runs out", 1, false, 1.0f, false},
        {"flying free", 10, false, 1.0f, true},
        {"nose down into the floor", 10, true, -1.0f, false},
        {"nose up, away from it", 10, true, 1.0f, true},
    };
    for (const Case& c : cases) {
        DebrisRig rig;
        if (c.floor) {
            test::LevelBuilder b;
            // With the nose down the probe is at 10.2 - 0.52 = 9.68, which is 0.18 above the floor
            // and touches. With the nose up it is at 10.72, out of reach.
            b.floor(0, 40, 0, 40, 9.5);
            rig.v.level.world->level = b.build();
        }
        const uint64_t r = rig.spark(1);
        rig.moby(r).matrix = {};
        rig.moby(r).matrix[10] = dbw(c.nose_z);
        test::put_i32(rig.moby(r), skp::kLife, c.life);
        // Drops whatever the spawn may have requested, so that the count below belongs to the
        // tick.
        rig.v.level.game.sound_requests.clear();
        rig.tick_spark(r);
        EXPECT_EQ(rig.live(r), c.live) << c.name;
        const auto& sounds = rig.v.level.game.sound_requests;
        ASSERT_EQ(sounds.size(), c.live ? 0u : 1u) << c.name;
        if (!c.live) {
            EXPECT_EQ(sounds[0].sound, 0u);
            EXPECT_GT(rig.blasts(), 0u);
        }
    }
}

TEST(VoruzizSpark, ItsSparksLeaveFromItsNoseAndItsFireFromAheadOfIt) {
    // A rail spark at (50, 60, 10), heading 0, its nose (matrix row 2) along
    // x with length 2: the glow sparks 0.2 along the nose, the fire 0.3
    // along the heading plus 0.95 along the nose.
    DebrisRig rig;
    const uint64_t r = rig.spark(0);
    MobyRecord& m = rig.moby(r);
    m.rotation.z = dbw(0.0f);
    m.matrix = {};
    // The length of 2 shows that the nose is normalised before use: the sparks are expected at 50
    // + 0.2 and the fire at 50 + 0.3 + 0.95 = 51.25. Unnormalised, they would be at 50.4 and 52.2.
    m.matrix[8] = dbw(2.0f);
    // Frees every particle first, so that those found afterwards come from the one effect call.
    for (Particle& p : rig.v.level.particles->particles) p.set_flags(kParticleFreeFlag);
    ServicesContext ctx = rig.v.context();
    voruziz_spark_fx(ctx, r);
    uint64_t sparks = 0, fires = 0;
    for (const Particle& p : rig.v.level.particles->particles) {
        if (p.is_free()) continue;
        const Ps2Vec at = p.vec4_at(16);
        if (p.type() == 69) {
            ++sparks;
            EXPECT_FLOAT_EQ(at.x.to_host(), 50.2f);
        } else if (p.type() == 21) {
            ++fires;
            EXPECT_FLOAT_EQ(at.x.to_host(), 51.25f);
        } else {
            continue;
        }
        EXPECT_FLOAT_EQ(at.y.to_host(), 60.0f);
        EXPECT_FLOAT_EQ(at.z.to_host(), 10.0f);
    }
    EXPECT_EQ(sparks, 4u);
    EXPECT_EQ(fires, 1u);
}

TEST(VoruzizSpark, ItsFireAddsTheHeadingStepBeforeTheNoseReach) {
    // At x 3.3 the two sums round apart: (3.3 + 0.3) + 0.95 is 4.5499997,
    // (3.3 + 0.95) + 0.3 is 4.5500002.
    DebrisRig rig;
    const uint64_t r = rig.spark(0);
    MobyRecord& m = rig.moby(r);
    m.position.x = dbw(3.3f);
    m.rotation.z = dbw(0.0f);
    m.matrix = {};
    m.matrix[8] = dbw(1.0f);
    for (Particle& p : rig.v.level.particles->particles) p.set_flags(kParticleFreeFlag);
    ServicesContext ctx = rig.v.context();
    voruziz_spark_fx(ctx, r);
    const float x = 3.3f;
    // The factors of 1 stand for the cosine of heading 0, the nose's x and the nose's length. The
    // brackets fix the order of the sums that the test is about.
    const float heading_first = (x + 1.0f * 0.3f) + 1.0f * 0.95f / 1.0f;
    uint64_t fires = 0;
    for (const Particle& p : rig.v.level.particles->particles) {
        if (p.is_free() || p.type() != 21) continue;
        ++fires;
        // The two possible sums are neighbouring floats, which EXPECT_FLOAT_EQ would accept as
        // equal, so the bits are compared.
        EXPECT_EQ(std::bit_cast<uint32_t>(p.vec4_at(16).x.to_host()), std::bit_cast<uint32_t>(heading_first));
    }
    EXPECT_EQ(fires, 1u);
}

TEST(VoruzizSpark, FlyingItsFireLeavesFurtherAlongItsNose) {
    // A flying spark with its nose straight up: the glow sparks 0.2 above
    // it, the fire 1.15 above (its x and y jittered by up to 0.1).
    DebrisRig rig;
    const uint64_t r = rig.spark(1);
    MobyRecord& m = rig.moby(r);
    m.rotation.z = dbw(0.0f);
    m.matrix = {};
    m.matrix[10] = dbw(1.0f);
    for (Particle& p : rig.v.level.particles->particles) p.set_flags(kParticleFreeFlag);
    ServicesContext ctx = rig.v.context();
    // Calling the effect alone leaves the spark at z 10, without the 0.2 rise of a full update.
    // The fire is then at 10 + 1.15 in z and around 50 + 0.3 in x, the heading step being the same
    // as on the rail.
    voruziz_spark_fx(ctx, r);
    uint64_t fires = 0;
    for (const Particle& p : rig.v.level.particles->particles) {
        if (p.is_free()) continue;
        const Ps2Vec at = p.vec4_at(16);
        if (p.type() == 69) {
            EXPECT_FLOAT_EQ(at.z.to_host(), 10.2f);
        }
        if (p.type() != 21) continue;
        ++fires;
        EXPECT_FLOAT_EQ(at.z.to_host(), 11.15f);
        // The tolerance is slightly more than the 0.1 jitter to leave room for rounding.
        EXPECT_NEAR(at.x.to_host(), 50.3f, 0.1001f);
        EXPECT_NEAR(at.y.to_host(), 60.0f, 0.1001f);
    }
    EXPECT_EQ(fires, 1u);
}

// ---- Headless --------------------------------------------------------------------------------

// Every 150 ticks the parent throws a piece, a flying spark and a rail
// spark; a floor at z 8 under the parent catches the falling ones.
struct DebrisRun {
    DebrisRig rig;
    DebrisRun() {
        test::LevelBuilder b;
        b.floor(0, 40, 0, 40, 8.0);
        rig.v.level.world->level = b.build();
    }
    void tick(uint64_t t) {
        // The queue is limited to 64 calls; left to grow it would fill up and drop later glows,
        // and the digest's count would stop changing.
        rig.v.level.game.deferred.calls.clear();
        rig.v.level.game.sound_requests.clear();
        if (t % 150 == 0) {
            rig.piece({50, 60, 12});
            ServicesContext ctx = rig.v.context();
            spawn_class403(ctx, kDebrisParent, 0.0f, 1);
            spawn_class403(ctx, kDebrisParent, 13.0f, 0);
        }
        MobyArray& tb = rig.v.level.table;
        // Rows are updated in table order, which fixes the order of the random draws and so the
        // digests. The size is read again on each pass because an update can spawn a blast.
        for (uint64_t r = tb.first_dynamic; r < tb.size(); ++r) {
            if (!rig.live(r)) continue;
            ServicesContext ctx = rig.v.context();
            if (rig.moby(r).class_id == kVoruzizDebrisClass) voruziz_debris_update(ctx, r);
            else if (rig.moby(r).class_id == kVoruzizSparkClass) voruziz_spark_update(ctx, r);
        }
    }
};

constexpr uint64_t kDebrisRunTicks = 600;

void debris_digest(Digest& d, const std::unique_ptr<DebrisRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    // The number of queued calls goes into the digest as well, so a change in when the glow
    // flickers is noticed.
    d.add(r->rig.v.level.game.deferred.calls.size());
}

// Found by name in the test below. The tick count is the constant the run itself uses, so changing
// it calls for new digests.
const test::GoldenDigests kDebrisGoldens[] = {
    {"VoruzizDebris", kDebrisRunTicks, 0xe297ba90d894d784,
     {0xf090e194b1409344, 0x50731e517577d4b7, 0x17183a0f36b07a75, 0x81b5aa5163915fe5, 0x9de0b60cee74c925,
      0xeb8f0fd28a9f9dda, 0x8022383db6159452, 0xdb90062d60dbaad0, 0x0ef7e2680df6673d, 0x71b7d0abd234a4cf,
      0x2ee3fc58b45ba09f}},
};

// Two runs are compared with each other before the pinned values are checked, which tells a run
// that doesn't repeat from one whose behaviour has changed. The last check makes sure that the
// digests vary over the 600 ticks and that the scene isn't standing still.
TEST(VoruzizDebrisHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DebrisRun>(); };
    const auto tick = [](std::unique_ptr<DebrisRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, debris_digest, kDebrisRunTicks);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, debris_digest, kDebrisRunTicks)));
    EXPECT_TRUE(test::matches_golden(kDebrisGoldens, "VoruzizDebris", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
