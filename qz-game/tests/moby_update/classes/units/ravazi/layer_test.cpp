// The ravazi mine layer: its set-up, the guard's reach (alerted or not),
// rearing into the patrol, the laying (five mines, fifteen draws, the middle
// one without side speed) against a plain model, the ground step (the snap
// and the fall without ground), hits (kind 2, knock-back, the fatal one),
// the waypoint rules, the registry row and a headless patrol.
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace lyf = ravazi_layer_field;
namespace lys = ravazi_layer_state;
namespace lyh = creature_host;

constexpr uint64_t kLayerRow = 1;
// Index into the path table. The rig's push_back has to land there, so it depends on the arena
// bringing exactly two paths of its own.
constexpr int32_t kLayerPatrol = 2;

// Comparing bit patterns also tells 0.0 from -0.0, which an ordinary float comparison treats as
// equal.
uint32_t layer_bits(float v) { return std::bit_cast<uint32_t>(v); }

// The arena with a patrol spline (path 2: four points along y = 100 from
// x = 100 to 130, on the floor) and a layer at its start.
struct LayerRig : test::UnitArena {
    // The layer starts unfinished on purpose: a block of 320 bytes that the set-up has to grow,
    // and a position at the origin, away from the patrol, so that the move to the first point can
    // be seen. The spawn mark 0x1a0 is there to be found again on the mines.
    LayerRig() : UnitArena(3) {
        animated(kRavaziLayerClass, 4, 8);
        game().path_table.push_back({lyh::point(100, 100, 8, 0), lyh::point(110, 100, 8, 0),
                                     lyh::point(120, 100, 8, 0), lyh::point(130, 100, 8, 0)});
        hero_at(150, 150);
        ctx.seed = 0x578ab1u;
        MobyRecord& m = moby(kLayerRow);
        m.class_id = kRavaziLayerClass;
        m.state = lys::kSetUp;
        m.spawn_id = 12;
        m.spawn_mark = 0x1a0;
        m.always_active = 1;
        m.pvars.assign(320, 0);
        place(kLayerRow, 0, 0, 0);
        m.matrix = {};
        for (size_t k : {0u, 5u, 10u, 15u}) m.matrix[k] = formats::ps2::kOne;
        set_i(lyf::kPatrol, kLayerPatrol);
        pvar_write_u8(ctx.table, kLayerRow, lyf::kDirection, 1);
    }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kLayerRow, at, static_cast<uint32_t>(v)); }
    // The readers take a row because the tests use them on mines as well; set_i writes to the
    // layer alone.
    int32_t i(uint64_t r, uint64_t at) { return lyh::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return lyh::pvar_f32(ctx.table, r, at); }
    void step() { ravazi_layer_update(ctx, kLayerRow); }
    // Live mines in row order. The laying test pairs them with its offsets by index, so it relies
    // on the rows being filled in the order of laying.
    std::vector<uint64_t> mines() const {
        std::vector<uint64_t> v;
        for (uint64_t k = ctx.table.first_dynamic; k < ctx.table.size(); ++k)
            if (!gone(k) && ctx.table[k].class_id == kRavaziLayerMineClass) v.push_back(k);
        return v;
    }
};

TEST(RavaziLayer, TheSetUpWritesItsRecordsAndStandsOnThePatrolStart) {
    LayerRig r;
    // One step does the whole set-up: it grows the block, fills the records, moves the layer to
    // the patrol start, runs the ground step and ends in the guard state.
    r.step();
    EXPECT_EQ(r.moby(kLayerRow).pvars.size(), lyf::kSize) << "grown to 480";
    EXPECT_EQ(r.moby(kLayerRow).state, lys::kGuard);
    EXPECT_EQ(r.f(kLayerRow, lyf::kHealth), 2.0f);
    EXPECT_EQ(r.i(kLayerRow, lyf::kWalker), 640);
    EXPECT_EQ(r.f(kLayerRow, 212), 1.0f);
    EXPECT_EQ(r.f(kLayerRow, 216), 2.0f);
    EXPECT_EQ(r.f(kLayerRow, 236), 0.3f) << "the default row under the overwrites";
    EXPECT_EQ(r.f(kLayerRow, 244), 0.083333336f);
    EXPECT_EQ(r.f(kLayerRow, 248), 1.57f);
    EXPECT_EQ(r.f(kLayerRow, 276), 0.10471977f);
    // The layer already stands on point 0, so it heads for point 1.
    EXPECT_EQ(r.i(kLayerRow, lyf::kWaypoint), 1);
    EXPECT_EQ(lyh::f(r.moby(kLayerRow).position.x), 100.0f);
    EXPECT_NEAR(lyh::f(r.moby(kLayerRow).position.z), 8.0f, 1e-5f) << "the ground step keeps it on the floor";
}

TEST(RavaziLayer, TheGuardRearsWithinReachAndTheAlertDoublesIt) {
    struct Case {
        float hx, hz;
        bool alerted;
        uint8_t state;
    };
    // The layer stands at (100, 100). Unalerted it reacts at 13 units and not at 15, alerted at 27
    // and not at 29. The last case is 5 units off but 4.5 higher, about 6.7 in a straight line, so
    // a height limit of its own keeps the layer on guard.
    for (const Case c : {Case{113, 8, false, lys::kRearing}, Case{115, 8, false, lys::kGuard},
                         Case{127, 8, true, lys::kRearing}, Case{129, 8, true, lys::kGuard},
                         Case{105, 12.5f, false, lys::kGuard}}) {
        LayerRig r;
        // Runs the set-up while the hero is still far away, so the second step is the first one in
        // which the guard looks for him.
        r.step();
        r.hero_at(c.hx, 100, c.hz);
        if (c.alerted) r.set_i(lyf::kAlertNotice, 1);
        r.step();
        EXPECT_EQ(r.moby(kLayerRow).state, c.state) << c.hx << " " << c.alerted;
    }
}

// The laying's five mines written out: side factor, sway and lift drawn
// for each, the offsets across the body along the second row.
TEST(RavaziLayer, ALayingThrowsFiveMinesLikeThePlainModel) {
    LayerRig r;
    r.step();
    r.place(kLayerRow, 110, 100, 8);
    auto& mx = r.moby(kLayerRow).matrix;
    // A turned body with forward (0.6, 0.8) and side (-0.8, 0.6), both of unit length. With an
    // unturned matrix, a mix-up of the rows or signs would be harder to notice.
    mx[0] = lyh::w(0.6f), mx[1] = lyh::w(0.8f), mx[4] = lyh::w(-0.8f), mx[5] = lyh::w(0.6f);
    // Copied before the laying so that the model below replays the same draws; the difference of
    // 15 steps is three draws for each of five mines.
    uint32_t seed = r.ctx.seed;
    const size_t events = r.game().moby_events.size();
    layer_lay_mines(r.ctx, kLayerRow);
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 15);
    EXPECT_EQ(r.game().moby_events.size(), events + 1) << "the laying sound";
    const std::vector<uint64_t> mines = r.mines();
    ASSERT_EQ(mines.size(), 5u);
    const float offsets[] = {-1, -0.5f, 0, 0.5f, 1}, sides[] = {-2, -1, 0, 1, 2};
    for (int k = 0; k < 5; ++k) {
        float side = rand_float_host(seed, 0.9f, 1.1f);
        // With a drawn factor of 1.0 the side speeds come out as -2, 1, 0, 1, 2: the second mine
        // is thrown across to the other side, and the middle one gets none. Its factor is still
        // drawn, or the sway and lift after it would come from the wrong steps.
        side = k == 1 ? -side : (k == 2 ? side * 0.0f : side);
        const float fk = side * sides[k];
        const float sway = rand_float_host(seed, -1.0f, 1.0f) * 0.016666668f;
        const float lift = rand_float_host(seed, 0.9f, 1.1f) * 0.10000001f;
        // Side speed runs along the second matrix row, sway along the first. For the last mine
        // with factor 1.0 and no sway this gives (-0.0533, 0.04), a speed of about 0.067 a tick.
        // The order of the products matters, because the result is compared bit by bit.
        const float vx = fk * (-0.8f * 0.033333335f) + sway * 0.6f;
        const float vy = fk * (0.6f * 0.033333335f) + sway * 0.8f;
        const uint64_t m = mines[size_t(k)];
        EXPECT_EQ(layer_bits(lyh::f(r.moby(m).position.x)), layer_bits(110.0f + offsets[k] * -0.8f)) << k;
        // The body's side axis has no height part here, so the five mines start at the same level,
        // 2 above the layer.
        EXPECT_EQ(layer_bits(lyh::f(r.moby(m).position.z)), layer_bits(8.0f + offsets[k] * 0.0f + 2.0f)) << k;
        // A mine keeps the length of its horizontal velocity at 24 and its lift at 28.
        EXPECT_EQ(layer_bits(r.f(m, 24)), layer_bits(std::sqrt(vx * vx + vy * vy))) << k;
        EXPECT_EQ(layer_bits(r.f(m, 28)), layer_bits(lift - 0.0f)) << k;
        // The mine stores its layer's row plus one, so row 1 is kept as 2 and a reader has to take
        // the one off again.
        EXPECT_EQ(r.i(m, ravazi_layer_mine_field::kLayer), int32_t(kLayerRow + 1));
        EXPECT_EQ(r.moby(m).state, 1);
        EXPECT_EQ(r.moby(m).spawn_mark, 0x1a0);
        EXPECT_EQ(r.moby(m).activation_distance, 0xa0);
        if (k == 2) {
            // Without side speed only the sway along the unit forward axis is left, so the speed
            // is its absolute value; the root of the squares may round, hence the tolerance.
            EXPECT_NEAR(r.f(m, 24), std::fabs(sway), 1e-7f) << "no side speed";
        }
    }
}

TEST(RavaziLayer, TheGroundStepSnapsToTheFloorAndWithoutOneItExplodes) {
    LayerRig r;
    r.step();
    r.place(kLayerRow, 110, 100, 9.5f);
    r.step();
    // The odd grouping repeats the rounding of the ground step: 9.5 + 1.9972778 - 2 is about
    // 9.49728. Simplified to 9.5 - 0.0027222226 it could differ in the last bits.
    EXPECT_EQ(layer_bits(lyh::f(r.moby(kLayerRow).position.z)), layer_bits((9.5f - (0.0027222226f - 2.0f)) - 2.0f))
        << "above the ground it falls by its fall speed";
    // If the fall speed grows by 0.00272 a tick, 1.5 units take about 33 ticks, so 60 leave room.
    // The fall speed must be back at 0 after landing, or the next fall would start too fast.
    for (int k = 0; k < 60; ++k) r.step();
    EXPECT_EQ(lyh::f(r.moby(kLayerRow).position.z), 8.0f) << "and lands on it";
    EXPECT_EQ(r.f(kLayerRow, lyf::kFallSpeed), 0.0f);
    LayerRig q;
    q.step();
    // A spot without floor beneath it, so nothing stops the fall and the layer has to end itself.
    q.place(kLayerRow, 60, 60, 9.0f);
    int ticks = 0;
    while (!q.gone(kLayerRow) && ticks < 200) {
        q.step();
        ++ticks;
    }
    EXPECT_TRUE(q.gone(kLayerRow));
    EXPECT_GT(ticks, 20) << "falling with its own gravity from 9 to below 5";
}

TEST(RavaziLayer, HitsKnockBackOrKill) {
    LayerRig r;
    r.step();
    // Fills record 0 by hand and hooks it to the layer through damage_slot, because the hit helper
    // is meant for hits that count. With a hit_kind of 0 the record is present but must not cost
    // health.
    r.game().damage_table.records.at(0).target = kLayerRow;
    r.game().damage_table.records.at(0).hit_kind = 0;
    r.moby(kLayerRow).damage_slot = 0;
    r.step();
    EXPECT_EQ(r.f(kLayerRow, lyf::kHealth), 2.0f) << "a record without a live-hit bit costs nothing";
    LayerRig k;
    k.step();
    k.hit(kLayerRow, 0.5f, true);
    k.step();
    EXPECT_LT(k.f(kLayerRow, lyf::kHealth), 2.0f);
    const uint8_t after = k.moby(kLayerRow).state;
    // The hit must leave the layer alive, but the test accepts either state after it: still
    // knocked back or already on guard.
    EXPECT_TRUE(after == lys::kKnocked || after == lys::kGuard) << int(after);
    LayerRig d;
    d.step();
    // Set beforehand so that the check below can show that dying clears the flag.
    d.moby(kLayerRow).flags = 0x1000;
    // A strength of 8 is far above the 2.0 health, so one hit is fatal.
    d.hit(kLayerRow, 8.0f, true);
    d.step();
    EXPECT_EQ(d.moby(kLayerRow).state, lys::kDying);
    EXPECT_EQ(d.moby(kLayerRow).flags & 0x1000, 0);
    EXPECT_EQ(lyh::pvar_u8(d.ctx.table, kLayerRow, lyf::kFlashStrength) > 0, true);
    int ticks = 0;
    while (!d.gone(kLayerRow) && ticks < 400) {
        d.step();
        ++ticks;
    }
    EXPECT_TRUE(d.gone(kLayerRow)) << "the knock-down ends in the blast";
}

TEST(RavaziLayer, ThePatrolTurnsBackBeforeTheHeroAndGuardsWhenItIsFar) {
    LayerRig r;
    r.step();
    // Goes straight to the patrol without the rearing; the high lay timer keeps a laying from
    // interrupting the step under test.
    r.moby(kLayerRow).state = lys::kPatrol;
    pvar_write_u16(r.ctx.table, kLayerRow, lyf::kLayTimer, 1000);
    r.place(kLayerRow, 110, 100, 8);
    r.set_i(lyf::kWaypoint, 1);
    // The hero is about 8.9 from point 2 and 28.3 from point 0. The layer at point 1 would walk
    // toward him by going on, so it reverses and takes point 0 as its next.
    r.hero_at(128, 104);
    r.step();
    // The direction is a byte, so minus one is stored as 255.
    EXPECT_EQ(lyh::pvar_u8(r.ctx.table, kLayerRow, lyf::kDirection), uint8_t(-1)) << "point 2 is nearer the hero";
    EXPECT_EQ(r.i(kLayerRow, lyf::kWaypoint), 0);
    // The turn sets a lock of 120.
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kLayerRow, lyf::kTurnLock), 120);
    LayerRig g;
    g.step();
    g.moby(kLayerRow).state = lys::kPatrol;
    pvar_write_u16(g.ctx.table, kLayerRow, lyf::kLayTimer, 40);
    g.place(kLayerRow, 110, 100, 8);
    g.set_i(lyf::kWaypoint, 1);
    // About 64 units from the layer, far enough for it to give up the patrol. The waypoint is kept
    // so that a later patrol can go on from there.
    g.hero_at(150, 150);
    g.step();
    EXPECT_EQ(g.moby(kLayerRow).state, lys::kGuard);
    EXPECT_EQ(g.i(kLayerRow, lyf::kWaypoint), 1) << "kept";
    EXPECT_EQ(pvar_read_u16(g.ctx.table, kLayerRow, lyf::kLayTimer), 39) << "the lay timer still counts";
}

TEST(RavaziLayer, TheRegistryRowRunsTheLayer) {
    const UnitRoutine routine = test::only_row_routine("L03 578");
    ASSERT_NE(routine, nullptr);
    LayerRig r;
    // The state after one call proves the row: the set-up ran through and ended on guard.
    routine(r.ctx, kLayerRow);
    EXPECT_EQ(r.moby(kLayerRow).state, lys::kGuard);
}

// ---- A headless run ----------------------------------------------------------------------------

// The hero walks up to the layer, which rears and patrols, laying mines;
// the hero strolls along the patrol and back; two hits at 700 and 760.
struct LayerPatrol : LayerRig {
    ParticleSystem particles;
    std::set<uint8_t> seen;
    LayerPatrol() { run.install(ctx, &particles); }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float k = static_cast<float>(t);
        // For 60 ticks the hero comes in from (150, 150) to about (91, 101). After that he moves
        // along y = 103, beside the patrol line, from x = 90 to 120 and back, farthest out near
        // tick 393 and back near tick 785.
        hero_at(t < 60 ? 150 - k : 90 + 30 * std::fabs(std::sin(0.004f * k)), t < 60 ? 100 + 50 - k * 50 / 60 : 103);
        if (gone(kLayerRow)) return;
        // Either strength is below the 2.0 health, but the two together are above it.
        if (t == 700 || t == 760) hit(kLayerRow, 1.5f, true, 0.7f, 1.0f);
        step();
        // The step may have freed the row, and the animation must not be advanced on a freed row.
        // The check before the step covers later ticks.
        if (gone(kLayerRow)) return;
        moby_anim_advance(ctx, kLayerRow);
        seen.insert(moby(kLayerRow).state);
    }
};

// The last three values are equal. Once the layer is gone, tick moves nothing but the hero in row
// 0, which the digest leaves out, and the mines are not updated in this run.
const test::GoldenDigests kLayerGoldens[] = {
    {"LayerPatrol", 900, 0x8761ac5552e0c56d,
     {0xbbe5902c90526a5b, 0xc4d7dcaf31766095, 0xd1b23b35b726f07e, 0x602b5b10ba9bd1c4, 0xe5c288037cd67c16,
      0x265aea02e5716e97, 0x325d720ebd050364, 0x17535f89e6534f04, 0x72c22949c7aebf56, 0x920898860146e7a2,
      0xd5f90ef2e198c8d6, 0x35ca89cc27c6cd0d, 0x0809e9cd9b132eb6, 0x5d296caa672c72ed, 0x5d296caa672c72ed,
      0x5d296caa672c72ed}},
};

TEST(RavaziLayerHeadless, APatrolLaysMines) {
    LayerPatrol p;
    size_t most = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        p.tick(t);
        // Keeps the highest count seen in any tick, so the check does not depend on what is left
        // at the end.
        most = std::max(most, p.mines().size());
    }
    EXPECT_TRUE(p.seen.count(lys::kPatrol));
    EXPECT_GE(most, 5u);
}

TEST(RavaziLayerHeadless, APatrolRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<LayerPatrol>(); };
    auto tick = [](std::unique_ptr<LayerPatrol>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<LayerPatrol>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            // Takes the flags where the mine's digest takes the scale, so a change in a flag bit
            // alone also shows.
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags);
        }
        d.add(v->ctx.seed, v->game().moby_events.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kLayerGoldens, "LayerPatrol", digests));
    // The quiet end of the run repeats one digest, so the bound is well below 900.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
