// The grind mine: a short block leaves it alone; the start lifts it; resting
// it blows up for a hero hurt on a rail within 2 across (the only blast that
// hits) or for a hit of the right flags; riding it follows its rail 0.4 above
// it, forwards or backwards, spins and turns, and at the rail's end explodes
// near the hero or fades out; a rail that is missing removes it. A headless
// run, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/grind_mine.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace gmp = grind_mine_pvar;
namespace gms = grind_mine_state;

constexpr uint64_t kVictim = 2, kFarVictim = 6;

// Six points on a circle of radius 3 around the centre at height 9, each
// point's fourth lane its number.
std::vector<SplinePoint> grind_mine_rail(float cx, float cy) {
    std::vector<SplinePoint> out;
    for (int k = 0; k < 6; ++k) {
        const double a = k * 3.14159265358979 / 3.0;
        out.push_back({float(cx + 3.0 * std::cos(a)), float(cy + 3.0 * std::sin(a)), 9.0f, float(k)});
    }
    return out;
}

// A mine in row 1 with a 56-byte block of zeros on the unit arena, the hero
// far away (90, 90); rails 0 around (120, 120) and 1 around (100, 140).
struct MineRig : test::UnitArena {
    MineRig() : UnitArena(6) {
        game().splines = {grind_mine_rail(120, 120), grind_mine_rail(100, 140)};
        MobyRecord& m = moby(test::kMe);
        m.class_id = kGrindMineClass;
        m.state = gms::kStart;
        m.pvars.assign(gmp::kBlock, 0);
        place(test::kMe, 140, 100, 9);
        hero_at(90, 90);
    }
    MobyRecord& m() { return moby(test::kMe); }
    void set(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, test::kMe, offset, uint32_t(v)); }
    int32_t get(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, test::kMe, offset)); }
    // On rail `rail` at its point `point`, heading for point + step.
    void ride(int32_t rail, int32_t point, int32_t step) {
        const uint64_t r = rail < 1 || uint64_t(rail) >= game().splines.size() ? 0 : uint64_t(rail);
        const SplinePoint& p = game().splines.at(r).at(uint64_t(point));
        place(test::kMe, p.x, p.y, p.z + 0.4f);
        m().state = gms::kRiding;
        set(gmp::kRail, rail);
        set(gmp::kPoint, point);
        set(gmp::kStep, step);
    }
    void tick() {
        if (m().state < moby_state::kRemovedStatic) grind_mine_update(ctx, test::kMe);
    }
    bool gone() { return m().state >= moby_state::kRemovedStatic; }
    // A hit on the mine of the flags and source kind.
    void hit(int32_t flags, uint64_t kind) {
        HitTemplate h;
        h.source_kind = kind;
        h.hit_kind = flags;
        h.strength = ch::w(1.0f);
        damage_submit(ctx.table, game().damage_table, test::kMe, h);
    }
    // Solid bystanders 2.5 from the mine, within the large blast only, and
    // 3.5 from it, beyond every blast.
    void bystander() {
        for (const auto& [row, dx] : {std::pair{kVictim, 2.5f}, std::pair{kFarVictim, 3.5f}}) {
            moby(row).class_id = 60;
            moby(row).state = 1;
            const Ps2Vec& p = m().position;
            place(row, p.x.to_host() + dx, p.y.to_host(), p.z.to_host());
            solid(row, 0.3f);
            follow(row);
        }
    }
    bool bystander_hit() { return damage_current_entry(ctx.table, game().damage_table, kVictim).has_value(); }
    // A solid bystander 0.8 from the mine (row 3), within any blast that hits.
    void near_bystander() {
        moby(3).class_id = 60;
        moby(3).state = 1;
        const Ps2Vec& p = m().position;
        place(3, p.x.to_host(), p.y.to_host() + 0.8f, p.z.to_host());
        solid(3, 0.3f);
        follow(3);
    }
    bool near_bystander_hit() { return damage_current_entry(ctx.table, game().damage_table, 3).has_value(); }
    bool far_bystander_hit() {
        return damage_current_entry(ctx.table, game().damage_table, kFarVictim).has_value();
    }
};

TEST(GrindMine, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U280"), &grind_mine_update);
}

// A block of 55 bytes: in no state does anything change, whatever happens.
TEST(GrindMine, AShortBlockNeverChanges) {
    for (const uint8_t state : {gms::kStart, gms::kResting, gms::kRiding, gms::kFading}) {
        MineRig rig;
        rig.m().state = state;
        rig.m().pvars.resize(gmp::kBlock - 1);
        rig.ctx.hero.state = kGrindMineHurtState;
        rig.hero_at(140.5f, 100);
        rig.hit(0x10000, 1);
        const MobyRecord before = rig.m();
        const size_t events = rig.game().moby_events.size();
        for (int n = 0; n < 5; ++n) rig.tick();
        EXPECT_EQ(rig.m().state, state);
        EXPECT_EQ(rig.m().position, before.position);
        EXPECT_EQ(rig.m().alpha, before.alpha);
        EXPECT_EQ(rig.m().rotation, before.rotation);
        EXPECT_EQ(rig.game().moby_events.size(), events);
    }
}

// The start lifts the mine 0.4 and it rests; with nothing near it rests on.
TEST(GrindMine, ItLiftsItselfAndRests) {
    MineRig rig;
    rig.tick();
    EXPECT_EQ(rig.m().state, gms::kResting);
    EXPECT_FLOAT_EQ(rig.m().position.z.to_host(), 9.4f);
    for (int n = 0; n < 100; ++n) rig.tick();
    EXPECT_EQ(rig.m().state, gms::kResting);
    EXPECT_FLOAT_EQ(rig.m().position.z.to_host(), 9.4f);
}

// What ends a resting mine: the hero hurt on a rail (66) within 2 across
// (heights do not count) with the hitting blast; a hit sharing a flag with
// 0x330000 from another kind than 2 with the harmless one; both at once
// with the hitting one. A hit without those flags clears the damage slot.
TEST(GrindMine, WhatEndsARestingMine) {
    struct Case {
        const char* what;
        uint32_t hero_state;
        float hero_dx;   // across from the mine
        int32_t flags;   // 0: no hit
        uint64_t kind;
        bool gone, bystander_hit;
        uint8_t slot_after;  // 254: some entry, not cleared
    };
    const Case cases[] = {
        {"hurt hero at 1.9", 66, 1.9f, 0, 1, true, true, 255},
        {"hurt hero at 2.0", 66, 2.0f, 0, 1, false, false, 255},
        {"another state close by", 65, 0.5f, 0, 1, false, false, 255},
        {"a shot", 0, 30.0f, 0x10000, 1, true, false, 254},
        {"flag 0x200000", 0, 30.0f, 0x200000, 0, true, false, 254},
        {"flag 0x20000", 0, 30.0f, 0x20000, 0, true, false, 254},
        {"kind 2", 0, 30.0f, 0x10000, 2, false, false, 254},
        {"flag 0x40000 only", 0, 30.0f, 0x40000, 1, false, false, 255},
        {"hit and hurt hero at once", 66, 1.0f, 0x10000, 1, true, true, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MineRig rig;
        rig.tick();
        rig.bystander();
        rig.near_bystander();
        rig.ctx.hero.state = c.hero_state;
        rig.hero_at(140 - c.hero_dx, 100, 20);
        if (c.flags != 0) rig.hit(c.flags, c.kind);
        const size_t events = rig.game().moby_events.size();
        rig.tick();
        EXPECT_EQ(rig.gone(), c.gone);
        EXPECT_EQ(rig.bystander_hit(), c.bystander_hit);
        EXPECT_FALSE(rig.far_bystander_hit());
        EXPECT_EQ(rig.near_bystander_hit(), c.bystander_hit) << "only the hero-contact blast hits";
        EXPECT_EQ(rig.game().moby_events.size(), events + (c.gone ? 1 : 0)) << "the event before the blast";
        if (c.gone) {
            const MobyEvent& e = rig.game().moby_events.at(events);
            EXPECT_EQ(e.slot, test::kMe);
            EXPECT_EQ(e.sound, 0);
            EXPECT_EQ(e.kind, 0u);
            EXPECT_EQ(e.class_id, kGrindMineClass);
        }
        if (!c.gone && c.slot_after == 255) {
            EXPECT_EQ(rig.m().damage_slot, 255);
        }
        if (!c.gone && c.slot_after == 254) {
            EXPECT_NE(rig.m().damage_slot, 255);
        }
    }
}

// Riding forwards: every tick 0.05 straight toward the next point (the
// rail's height 0.4 below the mine), the fourth lane the goal's, the point
// stored once within 0.1 of it; the spin a tick, wrapped; the heading turns
// toward the goal.
TEST(GrindMine, ItRidesItsRailPointByPoint) {
    MineRig rig;
    rig.ride(1, 0, 1);
    const std::vector<SplinePoint> rail = rig.game().splines[1];
    int32_t reached = 0;
    for (int n = 0; n < 240 && reached < 3; ++n) {
        const ch::Vec4 p = ch::vec(rig.m().position);
        const float spin = rig.m().rotation.y.to_host();
        const SplinePoint& goal = rail[uint64_t(reached + 1)];
        rig.tick();
        ASSERT_FALSE(rig.gone());
        const ch::Vec4 q = ch::vec(rig.m().position);
        const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.05, 3e-5) << n;
        // Along the line to the goal.
        const double gx = goal.x - p[0], gy = goal.y - p[1];
        EXPECT_NEAR(dx * gy - dy * gx, 0.0, 1e-4) << n;
        EXPECT_GT(dx * gx + dy * gy, 0.0) << n;
        EXPECT_NEAR(q[2], 9.4f, 1e-5) << n;
        EXPECT_EQ(q[3], goal.length) << n;
        float s = spin + 0.052359883f;
        if (s >= 3.14159265f) s -= 6.2831855f;
        EXPECT_FLOAT_EQ(rig.m().rotation.y.to_host(), s) << n;
        const double left = std::sqrt(std::pow(goal.x - q[0], 2) + std::pow(goal.y - q[1], 2) +
                                      std::pow(goal.z - (q[2] - 0.4f), 2));
        if (left < 0.1) {
            EXPECT_EQ(rig.get(gmp::kPoint), reached + 1) << n;
            ++reached;
        } else {
            EXPECT_EQ(rig.get(gmp::kPoint), reached) << n;
        }
    }
    EXPECT_EQ(reached, 3);
    // The heading has swung round to the chord from point 2 to point 3.
    const double chord = std::atan2(rail[3].y - rail[2].y, rail[3].x - rail[2].x);
    EXPECT_NEAR(std::cos(rig.m().rotation.z.to_host() - chord), 1.0, 0.02);
}

// With step -1 at point 0 the next point is the last: it rides backwards.
TEST(GrindMine, AStepOfMinusOneRidesBackwards) {
    MineRig rig;
    rig.ride(1, 0, -1);
    const SplinePoint last = rig.game().splines[1].back();
    const ch::Vec4 p = ch::vec(rig.m().position);
    rig.tick();
    const ch::Vec4 q = ch::vec(rig.m().position);
    const double gx = last.x - p[0], gy = last.y - p[1];
    EXPECT_GT((q[0] - p[0]) * gx + (q[1] - p[1]) * gy, 0.0);
    EXPECT_EQ(q[3], last.length);
    for (int n = 0; n < 80; ++n) rig.tick();
    EXPECT_EQ(rig.get(gmp::kPoint), 5);
}

// Ending a ride: point 0 next (the rail wraps) blows the mine up when the
// hero is within 24 across, else it fades out; a hurt hero within 2 blows it
// up anywhere on the rail, without a moby event.
TEST(GrindMine, TheEndOfTheRail) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        uint32_t hero_state;
        int32_t point;
        bool gone;
        uint8_t state;  // when not gone
        size_t events;
    };
    const Case cases[] = {
        {"hero 17.5 away at the end", 100, 120, 0, 5, true, 0, 1},
        {"hero 27.4 away at the end", 100, 110, 0, 5, false, gms::kFading, 0},
        {"hero exactly 24 across at the end", 125.5f, 137.40192f, 0, 5, false, gms::kFading, 0},
        {"hurt hero close mid-rail", 103, 140.5f, 66, 0, true, 0, 0},
        {"hero close but not hurt", 103, 140.5f, 0, 0, false, gms::kRiding, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MineRig rig;
        rig.ride(1, c.point, 1);
        rig.ctx.hero.state = c.hero_state;
        rig.hero_at(c.hero_x, c.hero_y);
        if (c.hero_x == 125.5f) {
            rig.hero_at(rig.m().position.x.to_host() + 24.0f, rig.m().position.y.to_host());
        }
        const size_t events = rig.game().moby_events.size();
        rig.tick();
        EXPECT_EQ(rig.gone(), c.gone);
        if (c.events == 1) {
            EXPECT_EQ(rig.game().moby_events.back().sound, 0);
            EXPECT_EQ(rig.game().moby_events.back().kind, 0u);
        }
        if (!c.gone) {
            EXPECT_EQ(rig.m().state, c.state);
        }
        EXPECT_EQ(rig.game().moby_events.size(), events + c.events);
    }
}

// No rail: -1 at offset 20, a spline past the table or one without points
// removes the mine; spline indexes below 1 are spline 0.
TEST(GrindMine, AMissingRailRemovesIt) {
    struct Case {
        int32_t rail, no_rail;
        bool empty_rail;
        bool gone;
    };
    for (const Case c : {Case{1, -1, false, true}, Case{2, 0, false, true}, Case{0, 0, true, true},
                         Case{-5, 0, false, false}, Case{0, 0, false, false}}) {
        MineRig rig;
        rig.ride(c.rail, 0, 1);
        rig.set(gmp::kNoRail, c.no_rail);
        if (c.empty_rail) rig.game().splines[0].clear();
        rig.tick();
        EXPECT_EQ(rig.gone(), c.gone) << c.rail << " " << c.no_rail;
        if (!c.gone) {
            EXPECT_EQ(rig.m().position.w.to_host(), 1.0f) << "heading for point 1 of spline 0";
        }
    }
}

// Fading: the opacity drops by 128 / the scaled 30 frames a tick (a falling
// byte), and the mine goes at 0: in 26 ticks at the usual factor (each tick
// truncates), in at most 15 at half the frames, and in its first fading
// tick when the scaled frames are 0.
TEST(GrindMine, ItFadesOutAndGoes) {
    struct Case {
        float factor;
        int min_ticks, max_ticks;
    };
    for (const Case c : {Case{1.0f, 25, 30}, Case{0.5f, 12, 15}, Case{0.0f, 1, 1}}) {
        MineRig rig;
        rig.game().frame_time_factor = ch::w(c.factor);
        rig.m().state = gms::kFading;
        rig.m().alpha = 128;
        int ticks = 0;
        uint8_t alpha = 128;
        while (!rig.gone() && ticks < 100) {
            rig.tick();
            ++ticks;
            if (!rig.gone()) {
                EXPECT_LT(rig.m().alpha, alpha);
                alpha = rig.m().alpha;
            }
        }
        EXPECT_GE(ticks, c.min_ticks) << c.factor;
        EXPECT_LE(ticks, c.max_ticks) << c.factor;
        EXPECT_EQ(rig.m().alpha, 0);
    }
}

// ---- Headless -------------------------------------------------------------

// A resting mine at (140, 100) that a hurt hero passes at tick 200; one
// riding rail 0 forwards with the hero far (it fades at the end); one riding
// rail 1 backwards with the hero within 24 at the end (it explodes); one
// resting at (150, 90) that is shot at tick 100. 600 ticks.
struct GrindMineRun {
    MineRig rig;
    static constexpr uint64_t kForward = 3, kBackward = 4, kShot = 5;
    GrindMineRun() {
        MobyRecord base = rig.m();
        for (const uint64_t row : {kForward, kBackward}) rig.moby(row) = base;
        rig.ride(0, 0, 1);
        rig.moby(kForward) = rig.m();
        rig.ride(1, 0, -1);
        rig.moby(kBackward) = rig.m();
        rig.moby(test::kMe) = base;
        rig.moby(kShot) = base;
        rig.place(kShot, 150, 90, 9);
        // A bystander 2.5 from the resting mine, within its hero-contact blast.
        rig.bystander();
        rig.hero_at(104, 140);
    }
    void tick(uint64_t t) {
        if (t == 200) {
            rig.ctx.hero.state = kGrindMineHurtState;
            rig.hero_at(141, 100);
        }
        if (t == 100) {
            HitTemplate h;
            h.source_kind = 1;
            h.hit_kind = 0x10000;
            h.strength = ch::w(1.0f);
            damage_submit(rig.ctx.table, rig.game().damage_table, kShot, h);
        }
        if (t == 201) {
            rig.ctx.hero.state = 0;
            rig.hero_at(104, 140);
        }
        for (const uint64_t row : {test::kMe, kForward, kBackward, kShot})
            if (rig.moby(row).state < moby_state::kRemovedStatic) grind_mine_update(rig.ctx, row);
    }
};

void grind_mine_digest(Digest& d, const std::unique_ptr<GrindMineRun>& r) {
    for (const uint64_t row : {test::kMe, GrindMineRun::kForward, GrindMineRun::kBackward, GrindMineRun::kShot}) {
        const MobyRecord& m = r->rig.moby(row);
        d.add(m.state, m.position, m.rotation, m.alpha, m.pvars);
    }
    d.add(r->rig.ctx.seed, uint64_t(r->rig.game().moby_events.size()));
    // What the blasts left: the game state (hits, lights, shakes, particle
    // counts) and every moby, the shells and debris they made among them.
    d.add(r->rig.game(), r->rig.ctx.table);
}

const test::GoldenDigests kGrindMineGoldens[] = {
    {"GrindMine", 600, 0x95f9ff28484a5983,
     {0x45d8e53692983090, 0xe9c946dcf3d74a7a, 0x48ce359764ea4a78, 0x6a3c77e738038df4, 0x8236c634a325a0d0,
      0xe847d7e2741d36b8, 0xcac90b1fcbe0adff, 0xcac90b1fcbe0adff, 0xcac90b1fcbe0adff, 0xcac90b1fcbe0adff,
      0xcac90b1fcbe0adff}},
};

// What the run shows: the resting mine goes at tick 200, the forward rider
// fades out after its lap, the backward rider explodes at its end.
TEST(GrindMineHeadless, RestingRidingFadingExploding) {
    GrindMineRun run;
    int64_t resting_gone = -1, forward_fading = -1, forward_gone = -1, backward_gone = -1;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        if (resting_gone < 0 && run.rig.gone()) resting_gone = int64_t(t);
        const MobyRecord& f = run.rig.moby(GrindMineRun::kForward);
        if (forward_fading < 0 && f.state == gms::kFading) forward_fading = int64_t(t);
        if (forward_gone < 0 && f.state >= moby_state::kRemovedStatic) forward_gone = int64_t(t);
        if (backward_gone < 0 && run.rig.moby(GrindMineRun::kBackward).state >= moby_state::kRemovedStatic)
            backward_gone = int64_t(t);
    }
    EXPECT_EQ(resting_gone, 200);
    EXPECT_GE(run.rig.moby(GrindMineRun::kShot).state, moby_state::kRemovedStatic) << "shot at 100";
    EXPECT_TRUE(run.rig.bystander_hit()) << "the hero-contact blast";
    EXPECT_GT(forward_fading, 250);
    EXPECT_GT(forward_gone, forward_fading + 20);
    EXPECT_GT(backward_gone, 250);
    EXPECT_LT(backward_gone, 400);
}

TEST(GrindMineHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GrindMineRun>(); };
    const auto tick = [](std::unique_ptr<GrindMineRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, grind_mine_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, grind_mine_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGrindMineGoldens, "GrindMine", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
