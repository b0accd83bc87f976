// The fleet turrets' shot: its life against the inner and outer boxes, the
// trail's fade over the last 60 frames, the target's drift toward the hero
// against a plainly written model, the re-aim only onto a target ahead and
// away, hits on the level and on mobys (never the owner, nor the level near
// it; the sweep reaching 20 steps back), the hero-hit statistic only in the
// alternate mode, and the 30 frames of sparks after a hit. The registry row;
// a headless run of shots over the arena, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret_shot.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace ftsp = fleet_turret_shot_pvar;
namespace ftss = fleet_turret_shot_state;

// Rows of the four-row table the rig builds. Row 0 is left out here because the rig makes it the
// hero's slot.
constexpr uint64_t kFtsShot = 1, kFtsTurret = 2, kFtsMark = 3;
constexpr uint16_t kFtsTurretClass = 347, kFtsMarkClass = 500;

Ps2Float fts_t_w(float v) { return Ps2Float::from_host(v); }

// The arena with a particle system; the shot in row 1, the turret that owns
// it in row 2 (far away unless placed), the hero out of the way.
struct FleetShotRig : test::UnitArena {
    // ctx gets only a bare pointer to this system, so the rig has to own it for as long as ctx is
    // in use.
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    FleetShotRig() : UnitArena(4) {
        ctx.particles = particles.get();
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        game().current_level = 17;
        // The hero stands far from the paths the shots fly, and more than 8 from their default
        // targets, so no target drifts unless a test moves him or aims near him.
        hero_at(600, 600, 50);
        MobyRecord& o = moby(kFtsTurret);
        o.class_id = kFtsTurretClass;
        o.state = 1;
        // Far from the arena's wall as well: a turret near the point of impact would make the shot
        // ignore the wall.
        place(kFtsTurret, 700, 700, 50);
        moby(kFtsMark).class_id = kFtsMarkClass;
        moby(kFtsMark).state = 1;
        place(kFtsMark, 400, 400, 400);
    }
    // A flying shot at p with velocity v (heading along it) and target q.
    void shot(const std::array<float, 3>& p, const std::array<float, 3>& v, const std::array<float, 3>& q,
              int32_t life = 600) {
        MobyRecord& m = moby(kFtsShot);
        m.class_id = kFleetTurretShotClass;
        m.state = ftss::kFlying;
        // Both this and the spawn mark start non-zero so that the wall test can see a hit clear
        // them.
        m.always_active = 1;
        m.spawn_mark = 255;
        // Every word of the block restarts at zero, the w words of velocity and target among them.
        // A test that wants its own w, speed or owner must write it after calling shot(), or this
        // wipes it.
        m.pvars.assign(ftsp::kBlock, 0);
        place(kFtsShot, p[0], p[1], p[2]);
        // The heading is kept apart from the velocity and is what the re-aim measures against. A
        // velocity of (0, 1, 0) gives pi/2; a shot at rest gets 0.
        m.rotation.z = fts_t_w(v[0] == 0.0f && v[1] == 0.0f ? 0.0f : std::atan2(v[1], v[0]));
        MobyArray& t = ctx.table;
        for (uint64_t k = 0; k < 3; ++k) {
            pvar_write_f32(t, kFtsShot, ftsp::kVelocity + 4 * k, fts_t_w(v[k]));
            pvar_write_f32(t, kFtsShot, ftsp::kTarget + 4 * k, fts_t_w(q[k]));
        }
        pvar_write_u32(t, kFtsShot, ftsp::kLife, static_cast<uint32_t>(life));
        // The owner is stored as its row plus one, so the turret in row 2 is written as 3.
        pvar_write_u32(t, kFtsShot, ftsp::kOwner, kFtsTurret + 1);
        // The re-aim gives the new velocity this length, so a bent shot flies at 1 whatever speed
        // it had before.
        pvar_write_f32(t, kFtsShot, ftsp::kSpeed, fts_t_w(1.0f));
    }
    void tick() { fleet_turret_shot_update(ctx, kFtsShot); }
    MobyRecord& s() { return moby(kFtsShot); }
    // Stored unsigned but read back signed, so a life run below zero would show as a negative
    // number and not as a huge one.
    int32_t life() { return static_cast<int32_t>(pvar_read_u32(ctx.table, kFtsShot, ftsp::kLife)); }
    float pv(uint64_t at) { return pvar_read_word(ctx.table, kFtsShot, at).to_host(); }
    std::array<float, 3> pos() { return {s().position.x.to_host(), s().position.y.to_host(), s().position.z.to_host()}; }
    // Counts particles by type as they are made, whether or not they still live. A type never made
    // has no entry, which reads as 0.
    uint64_t made(uint8_t type) const {
        const auto it = ctx.game.particle_types.counts.find(type);
        return it == ctx.game.particle_types.counts.end() ? 0 : it->second;
    }
    // Matching the strength exactly is sound for the values used here, since 6.0 has an exact
    // float form.
    size_t hits_on(uint64_t target, float strength) const {
        size_t n = 0;
        for (const DamageRecord& d : ctx.game.damage_table.records)
            if (d.target == target && d.source == kFtsShot && d.strength.to_host() == strength) ++n;
        return n;
    }
};

// ---- Life and bounds ---------------------------------------------------------------------------

TEST(FleetTurretShot, ItsLifeRunsDownIsCutOutsideTheInnerBoxAndEndsOutsideTheOuterBox) {
    struct Case {
        std::array<float, 3> at;
        int32_t life;
        bool removed;
        int32_t after;
    };
    // The table also fixes the order of the steps: the cut to 70 comes first, then the run-down by
    // one, and a shot past the outer box still shows both, 600 to 70 to 69, on the tick that
    // removes it. A life of 0 stays 0 and doesn't go to -1.
    const Case cases[] = {
        {{500, 500, 300}, 600, false, 599},  // well inside
        {{500, 500, 300}, 2, false, 1},
        {{500, 500, 300}, 1, true, 0},
        {{500, 500, 300}, 0, true, 0},
        {{900, 500, 300}, 600, false, 69},   // beyond 890 in x: cut to 70
        {{500, 70, 300}, 600, false, 69},    // below 80 in y
        {{85, 500, 300}, 600, false, 599},   // inside the inner box
        {{500, 500, 895}, 71, false, 69},
        {{500, 500, 895}, 70, false, 69},    // not above 70: only run down
        {{500, 500, 895}, 40, false, 39},
        {{975, 500, 300}, 600, true, 69},    // beyond 968: removed at once
        {{500, 5, 300}, 600, true, 69},
        {{500, 500, 969}, 50, true, 49},
        {{500, 500, 968}, 50, false, 49},    // on the outer edge still in
        {{500, 500, 890}, 600, false, 599},  // on the inner edge still in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at[0] << "," << c.at[1] << "," << c.at[2] << " life " << c.life);
        FleetShotRig r;
        // With no velocity and its target at its own position the shot neither moves nor re-aims,
        // so the box test sees exactly the position in the table.
        r.shot(c.at, {0, 0, 0}, c.at, c.life);
        r.tick();
        EXPECT_EQ(r.gone(kFtsShot), c.removed);
        EXPECT_EQ(r.life(), c.after);
        // For a removed shot the expected value is its own state, so the state is checked only
        // while it still flies.
        EXPECT_EQ(r.s().state, c.removed ? r.s().state : ftss::kFlying);
    }
}

TEST(FleetTurretShot, ItsLifeScalesWithTheFrameTime) {
    FleetShotRig r;
    // Only the cut scales with this factor: 70 * 2 = 140. The run-down still takes a single frame
    // off, which leaves 139 and not 138.
    r.game().frame_time_factor = fts_t_w(2.0f);
    r.shot({900, 500, 300}, {0, 0, 0}, {900, 500, 300}, 600);
    r.tick();
    EXPECT_EQ(r.life(), 139) << "70 scaled frames, then one down";
}

TEST(FleetTurretShot, AShortBlockIsGrownFirstAndOtherStatesDoNothing) {
    FleetShotRig r;
    r.shot({500, 500, 300}, {0, 0, 0}, {500, 500, 300}, 600);
    // Cutting the block drops the life the rig wrote. Once grown back, the missing part reads as
    // zero, and the shot goes the way of one whose life has run out, in the same tick.
    r.s().pvars.resize(20);
    r.tick();
    EXPECT_EQ(r.s().pvars.size(), ftsp::kBlock);
    EXPECT_TRUE(r.gone(kFtsShot)) << "a grown block holds no life";
    FleetShotRig other;
    other.shot({500, 500, 300}, {1, 0, 0}, {500, 500, 300}, 600);
    other.s().state = 2;
    // An unchanged seed shows that the trail made no draws either, which position and life alone
    // would miss.
    const uint32_t seed = other.ctx.seed;
    other.tick();
    EXPECT_EQ(other.pos()[0], 500.0f);
    EXPECT_EQ(other.life(), 600);
    EXPECT_EQ(other.ctx.seed, seed);
}

// ---- Trail -------------------------------------------------------------------------------------

TEST(FleetTurretShot, TheTrailFadesOverTheLastSixtyFramesVariantOneStoppingFirst) {
    // The fade works from the life before this tick's run-down. At 37 it is (60 - 37) >> 2 = 5, so
    // both variants draw, 3 puffs; at 36 it is 24 >> 2 = 6 and only variant 0 is left. No positive
    // life takes it past 59 >> 2 = 14, so variant 0 lasts to the end.
    struct Case {
        int32_t life;
        uint64_t puffs;
    };
    // Variant 1 twice while the fade (60 - life) >> 2 is at most 5, variant
    // 0 while it is at most 15.
    const Case cases[] = {{600, 3}, {60, 3}, {59, 3}, {37, 3}, {36, 1}, {33, 1}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        FleetShotRig r;
        r.shot({500, 500, 300}, {0.5f, 0, 0}, {500, 500, 300}, c.life);
        r.tick();
        EXPECT_EQ(r.made(80), c.puffs);
        // The live count must agree with the number made: each puff found a free slot and none
        // died within its first tick.
        EXPECT_EQ(static_cast<uint64_t>(r.particles->live_count), c.puffs);
        EXPECT_EQ(r.ctx.game.particle_types.failed, 0u);
    }
    FleetShotRig none;
    none.ctx.particles = nullptr;
    none.shot({500, 500, 300}, {0.5f, 0, 0}, {500, 500, 300}, 600);
    const uint32_t seed = none.ctx.seed;
    none.tick();
    EXPECT_EQ(none.made(80), 0u);
    EXPECT_EQ(none.ctx.seed, seed) << "no particle system: no flash and no draw";
}

TEST(FleetTurretShot, TheFlashesSitAtTheNewPositionAndHalfWayBack) {
    FleetShotRig r;
    // The target is the starting point, which is too close for a re-aim. Otherwise the velocity of
    // 2 would be rescaled to the rig's speed of 1 and the positions below would change.
    r.shot({500, 500, 300}, {2, 0, 0}, {500, 500, 300}, 600);
    r.tick();
    EXPECT_EQ(r.pos()[0], 502.0f);
    std::vector<float> xs;
    for (const Particle& p : r.particles->particles)
        if (!p.is_free() && p.type() == 80) xs.push_back(p.vec4_at(16).x.to_host());
    // Sorted so that the check doesn't depend on which slots the particles took: one lies at 500 +
    // 2 / 2 = 501, two at 502.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{501.0f, 502.0f, 502.0f}));
}

// ---- Homing and re-aim -------------------------------------------------------------------------

TEST(FleetTurretShot, TheTargetDriftsOnePercentTowardTheHeroOnlyWithinEightOfHim) {
    // The distance is taken in the plane only: (604, 604) is about 5.7 from the hero and drifts
    // although its z is 11 below his aim point, and at 607.9 a z 19 above changes nothing.
    struct Case {
        std::array<float, 4> target;
        bool drifts;
    };
    const Case cases[] = {
        {{604, 604, 40, 2}, true},
        {{607.9f, 600, 70, 1}, true},
        {{608, 600, 40, 1}, false},  // exactly 8 away
        {{600, 590, 40, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target[0]);
        FleetShotRig r;
        // The shot itself is hundreds of units from the hero, which shows that the target's
        // distance decides and not the shot's.
        r.shot({300, 300, 300}, {0, 0, 0}, {c.target[0], c.target[1], c.target[2]});
        pvar_write_f32(r.ctx.table, kFtsShot, ftsp::kTarget + 12, fts_t_w(c.target[3]));
        r.tick();
        // The hero's aim point is (600, 600, 51).
        std::array<float, 4> want = c.target;
        if (c.drifts) {
            // The comparison below is exact, so the grouping matters: an equal formula such as t -
            // (t - 600) * 0.01 may round differently. For 604 this gives about 603.96.
            want[0] = 600.0f + (c.target[0] - 600.0f) * 0.99f;
            want[1] = 600.0f + (c.target[1] - 600.0f) * 0.99f;
            // The height closes on a point half a unit below the aim point, 50.5, so a z of 40
            // rises to about 40.105. The w word has no goal of its own and just shrinks, 2 to
            // 1.98.
            want[2] = (c.target[2] - (51.0f - 0.5f)) * 0.99f + (51.0f - 0.5f);
            want[3] = 0.99f * c.target[3];
        }
        for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(r.pv(ftsp::kTarget + 4 * k), want[k]) << k;
    }
}

TEST(FleetTurretShot, ItBendsOntoATargetAheadAndAwayButKeepsItsHeading) {
    struct Case {
        std::array<float, 3> target;
        bool bends;
    };
    // The limit lies between 44.0 and 47.8 degrees and holds on both sides of the heading. Angle
    // and nearness are judged in the plane: with the target 30 above, 3.9 away is too close and
    // 4.1 is enough.
    const Case cases[] = {
        {{340, 320, 310}, true},    // 26.6 degrees off the heading (+x)
        {{330, 329, 300}, true},    // 44.0 degrees
        {{330, 331, 300}, false},   // 47.8 degrees
        {{330, 264.25f, 300}, false},  // 50 degrees to the right
        {{330, 276, 300}, true},    // 38.7 degrees to the right
        {{330, 300, 300}, true},    // straight ahead
        {{270, 300, 300}, false},   // behind
        {{303.9f, 300, 330}, false},  // within 4 in the plane
        {{304.1f, 300, 330}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.target[0] << "," << c.target[1]);
        FleetShotRig r;
        // The starting velocity of 0.5 differs from the speed of 2 set next, so even a target
        // straight ahead tells a re-aimed shot from one left alone.
        r.shot({300, 300, 300}, {0.5f, 0, 0}, c.target);
        pvar_write_f32(r.ctx.table, kFtsShot, ftsp::kSpeed, fts_t_w(2.0f));
        pvar_write_f32(r.ctx.table, kFtsShot, ftsp::kTarget + 12, fts_t_w(3.0f));
        r.s().position.w = fts_t_w(1.0f);
        r.tick();
        const float dx = c.target[0] - 300.0f, dy = c.target[1] - 300.0f, dz = c.target[2] - 300.0f;
        // The new course does use the height. For (340, 320, 310) the offset is (40, 20, 10), its
        // length about 45.8, and the velocity about (1.75, 0.87, 0.44). The w word stays out of
        // this length, and its expected 2 fits the target's w less the position's, 3 - 1.
        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const std::array<float, 4> want =
            c.bends ? std::array<float, 4>{dx * 2.0f / len, dy * 2.0f / len, dz * 2.0f / len, 2.0f}
                    : std::array<float, 4>{0.5f, 0.0f, 0.0f, 0.0f};
        for (uint64_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.pv(ftsp::kVelocity + 4 * k), want[k]) << k;
        EXPECT_FLOAT_EQ(r.pos()[0], 300.0f + want[0]) << "it moves on the new course at once";
        // The heading stays as it was after a bend, so later ticks still measure the angle from
        // the first heading and not from the new course.
        EXPECT_EQ(r.s().rotation.z.to_host(), 0.0f);
    }
}

TEST(FleetTurretShot, TheHeadingFoldsAcrossPi) {
    // Heading just under pi, the target just past -pi: 0.02 apart, ahead.
    FleetShotRig r;
    r.shot({300, 300, 300}, {-1, 0, 0}, {250, 299.5f, 300});
    // The target's direction is about -3.132, so the plain difference is 6.26 and would read as
    // far off the heading. Folding by 2 pi brings it to about 0.02 in size.
    r.s().rotation.z = fts_t_w(3.13f);
    r.tick();
    EXPECT_LT(r.pv(ftsp::kVelocity + 4), 0.0f) << "bent toward -y";
}

// ---- Hits --------------------------------------------------------------------------------------

TEST(FleetTurretShot, TheWallStopsItWhereItHitThenItSparksForThirtyFrames) {
    FleetShotRig r;
    // The arena's wall: the plane y = 160 over z 8..16.
    r.shot({120, 159.5f, 13}, {0, 1, 0}, {120, 159.5f, 13});
    // The step runs from y 159.5 to 160.5 and crosses the wall half way. The shot must end on the
    // wall at 160, and its 600 frames of life give way to 30 for the sparks.
    r.tick();
    EXPECT_EQ(r.s().state, ftss::kSpent);
    EXPECT_EQ(r.life(), 30);
    EXPECT_NEAR(r.pos()[1], 160.0f, 1e-3f);
    EXPECT_EQ(r.s().always_active, 0);
    EXPECT_EQ(r.s().spawn_mark, 0);
    uint64_t ticks = 0;
    // The hitting tick has already passed, so the count covers spark ticks only. The limit of 100
    // keeps a shot that is never removed from hanging the test.
    while (!r.gone(kFtsShot) && ticks < 100) {
        const uint32_t before = r.ctx.seed;
        r.tick();
        uint32_t model = before;
        for (int k = 0; k < 4; ++k) (void)rand_next(model);
        EXPECT_EQ(r.ctx.seed, model) << "four draws a spark, tick " << ticks;
        ++ticks;
    }
    // The tick that brings the life to 0 still makes its spark before the shot goes, hence 30
    // sparks and not 29.
    EXPECT_EQ(ticks, 30u);
    EXPECT_EQ(r.made(60), 30u);
    EXPECT_EQ(r.life(), 0);
}

TEST(FleetTurretShot, TheSparksFlyOutAtTheirDrawnSpeedAndAngles) {
    FleetShotRig r;
    r.shot({500, 500, 300}, {0, 0, 0}, {500, 500, 300}, 10);
    r.s().state = ftss::kSpent;
    // The model starts from the same seed and has to draw in the update's order, speed, two
    // angles, then the last field. Each draw moves the seed on, so swapping two would change every
    // value after them.
    uint32_t model = r.ctx.seed;
    const float m = ps2_rand_float(model, fts_t_w(1.0f / 30.0f), fts_t_w(1.0f / 6.0f)).to_host();
    const float a = ps2_rand_float(model, fts_t_w(-3.1415927f), fts_t_w(3.1415927f)).to_host();
    const float b = ps2_rand_float(model, fts_t_w(-3.1415927f), fts_t_w(3.1415927f)).to_host();
    const uint32_t c = rand_field15(rand_next(model));
    r.tick();
    EXPECT_EQ(r.life(), 9);
    // An assert and not an expect, because back() on an empty list is undefined.
    ASSERT_EQ(r.run.particles.type60.size(), 1u);
    const auto& sp = r.run.particles.type60.back();
    EXPECT_EQ(sp.size.to_host(), 3.0f);
    EXPECT_EQ(sp.position.x.to_host(), 500.0f);
    EXPECT_EQ(sp.position.z.to_host(), 300.0f);
    // The first angle turns in the plane and the second lifts out of it, so the velocity's length
    // is the drawn speed m whatever the angles are.
    EXPECT_NEAR(sp.velocity.x.to_host(), std::cos(a) * m * std::cos(b), 1e-6f);
    EXPECT_NEAR(sp.velocity.y.to_host(), std::sin(a) * m * std::cos(b), 1e-6f);
    EXPECT_NEAR(sp.velocity.z.to_host(), std::sin(b) * m, 1e-6f);
    EXPECT_EQ(sp.velocity.w.to_host(), 0.0f);
    EXPECT_EQ(sp.ints, (std::array<int32_t, 4>{0x60ff3020, 15, static_cast<int32_t>(c % 255u), 0}));
    EXPECT_EQ(r.ctx.seed, model);
}

TEST(FleetTurretShot, AMobyInItsPathTakesTheAreaHitButItsOwnerNever) {
    struct Case {
        uint64_t row;
        bool owner;
    };
    for (const Case c : {Case{kFtsMark, false}, Case{kFtsTurret, true}}) {
        SCOPED_TRACE(c.row);
        FleetShotRig r;
        // Both rows get the same class, so only the owner word can account for the different
        // outcome.
        r.moby(c.row).class_id = kFtsMarkClass;
        r.place(c.row, 300, 310, 300);
        r.solid(c.row, 1.0f);
        r.follow(c.row);
        r.shot({300, 308.5f, 300}, {0, 1, 0}, {300, 308.5f, 300});
        r.tick();
        if (c.owner) {
            EXPECT_EQ(r.s().state, ftss::kFlying);
            EXPECT_EQ(r.life(), 599);
            EXPECT_EQ(r.pos()[1], 309.5f) << "on to the step's end";
            continue;
        }
        EXPECT_EQ(r.s().state, ftss::kSpent);
        EXPECT_EQ(r.life(), 30);
        EXPECT_GE(r.hits_on(c.row, 6.0f), 1u);
        // The swept test's own record: the shot's velocity as its push.
        size_t swept = 0;
        for (const DamageRecord& d : r.ctx.game.damage_table.records) {
            // The area hit may leave records for the same pair too. The shot's velocity is (0, 1,
            // 0), so a direction with y of exactly 1 picks out the swept test's record, and just
            // one is expected.
            if (d.target != c.row || d.source != kFtsShot || d.direction.y.to_host() != 1.0f) continue;
            ++swept;
            EXPECT_EQ(d.source_kind, 1u);
            EXPECT_EQ(d.hit_kind, 1);
            EXPECT_EQ(d.hit_value, 1368);
            EXPECT_EQ(d.strength.to_host(), 6.0f);
            EXPECT_EQ(d.direction_present, 1u);
        }
        EXPECT_EQ(swept, 1u);
        EXPECT_LT(r.pos()[1], 309.5f) << "at the hit point, short of the step's end";
    }
}

TEST(FleetTurretShot, TheSweepReachesTwentyStepsBack) {
    struct Case {
        float behind;  // how far back along its path the moby stands
        bool hit;
    };
    // At one unit a step the sweep starts at 300 - 20 = 280. A moby at 282 lies on it although the
    // shot has already passed, while one at 277 lies short of its start.
    const Case cases[] = {{5.0f, true}, {18.0f, true}, {23.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behind);
        FleetShotRig r;
        r.place(kFtsMark, 300 - c.behind, 300, 300.25f);
        r.solid(kFtsMark, 0.5f);
        r.follow(kFtsMark);
        r.shot({300, 300, 300}, {1, 0, 0}, {300, 300, 300});
        r.tick();
        EXPECT_EQ(r.s().state, c.hit ? ftss::kSpent : ftss::kFlying);
    }
}

TEST(FleetTurretShot, LevelGeometryNearItsTurretDoesNotStopIt) {
    struct Case {
        float turret_x;
        bool stops;
    };
    // The shot reaches (120, 160.5) at the wall; its turret's plane distance
    // from there decides.
    const Case cases[] = {{125.0f, false}, {129.0f, false}, {131.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turret_x);
        FleetShotRig r;
        // Level with the shot's end point in y, so the plane distance is simply the gap in x: 5, 9
        // and 11. The limit lies between the last two.
        r.place(kFtsTurret, c.turret_x, 160.5f, 13);
        r.shot({120, 159.5f, 13}, {0, 1, 0}, {120, 159.5f, 13});
        r.tick();
        EXPECT_EQ(r.s().state, c.stops ? ftss::kSpent : ftss::kFlying);
    }
    FleetShotRig stale;
    pvar_write_u32(stale.ctx.table, kFtsShot, ftsp::kOwner, 0);
    stale.shot({120, 159.5f, 13}, {0, 1, 0}, {120, 159.5f, 13});
    // Written after shot(), which fills in the real owner. The word stands for row 4999, far past
    // the rig's rows, so no turret is there to excuse the wall.
    pvar_write_u32(stale.ctx.table, kFtsShot, ftsp::kOwner, 5000);
    stale.tick();
    EXPECT_EQ(stale.s().state, ftss::kSpent) << "a stale owner ignores nothing";
}

TEST(FleetTurretShot, AHitOnTheHeroCountsOnlyInTheAlternateMode) {
    struct Case {
        uint16_t mode;
        bool found;
        bool counts;
    };
    for (const Case c : {Case{0, true, false}, Case{1, true, true}, Case{1, false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.found);
        FleetShotRig r;
        r.ctx.hero.alternate_mode = c.mode;
        r.hero_at(300, 310, 300);
        // The shot strikes the moby in row 0, while the hero's own record is kept apart, so both
        // must stand in the same place.
        r.moby(0).position = r.ctx.hero.position;
        r.solid(0, 1.0f);
        r.follow(0);
        // Without a found hero the moby in row 0 still stops the shot, but nothing is counted.
        r.ctx.hero_found = c.found;
        r.game().stats_clock = 6000;
        // Bit 37 wraps within the 32-bit word: 37 - 32 = 5, which is the 1u << 5 expected below,
        // next to the top bit.
        r.game().stats_bit = 37;
        ItemStat& e = at(r.game().item_stats, kFleetTurretHitStat);
        // A starting time of 4 separates the outcomes: a counted hit raises it to 10 for a clock
        // of 6000, and an uncounted one leaves it alone.
        e.longest = 4;
        r.shot({300, 308.5f, 300}, {0, 1, 0}, {300, 308.5f, 300});
        r.tick();
        EXPECT_EQ(r.s().state, ftss::kSpent);
        const ItemStat& s = at(r.game().item_stats, kFleetTurretHitStat);
        EXPECT_EQ(s.count, c.counts ? 1 : 0);
        EXPECT_EQ(s.longest, c.counts ? 10 : 4);
        EXPECT_EQ(s.bits, c.counts ? (1u << 5) | 0x80000000u : 0u);
        for (size_t k = 0; k < r.game().item_stats.size(); ++k) {
            if (k == kFleetTurretHitStat) continue;
            EXPECT_EQ(r.game().item_stats[k], ItemStat{}) << k;
        }
    }
    // A second hit keeps the count at 1 and the longer time.
    FleetShotRig again;
    again.ctx.hero.alternate_mode = 2;
    again.hero_at(300, 310, 300);
    again.solid(0, 1.0f);
    again.follow(0);
    // Starts with a count of 7 and a longest time of 30. The count stays 7, so a further hit
    // doesn't add to it, and a clock of 1200, less than the 6000 that gave 10, can't beat 30.
    at(again.game().item_stats, kFleetTurretHitStat) = {0, 7, 30};
    again.game().stats_clock = 1200;
    again.shot({300, 308.5f, 300}, {0, 1, 0}, {300, 308.5f, 300});
    again.tick();
    const ItemStat& s = at(again.game().item_stats, kFleetTurretHitStat);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.longest, 30);
}

TEST(FleetTurretShot, TheRegistryRowRunsTheUnit) {
    EXPECT_EQ(test::only_row_routine("U563 1368"), &fleet_turret_shot_update);
}

// ---- Headless ----------------------------------------------------------------------------------

// A volley of shots over the arena: every 20 ticks one more from (100, 110,
// 13), toward the wall, the hero (in the alternate mode) or a solid moby,
// some homing on the hero as he walks along y 140.
struct FleetShotRun {
    FleetShotRig rig;
    uint64_t frame = 1;
    std::vector<uint64_t> shots;
};

void fleet_shot_tick(std::unique_ptr<FleetShotRun>& r, uint64_t t) {
    FleetShotRig& g = r->rig;
    if (t == 0) {
        g.ctx.hero.alternate_mode = 1;
        g.place(kFtsMark, 130, 120, 13);
        g.solid(kFtsMark, 1.0f);
        g.follow(kFtsMark);
        g.place(kFtsTurret, 100, 110, 10);
        // Shots here come from spawn_moby, so the rig's own shot row is released and plays no part
        // as a ready-made shot.
        g.s().state = moby_state::kFree;
    }
    g.hero_at(100.0f + 0.3f * static_cast<float>(t), 140, 8);
    // The hero's moby has to move along with his record on every tick, or shots would strike the
    // place he has left.
    g.moby(0).position = g.ctx.hero.position;
    if (t == 0) {
        g.solid(0, 1.0f);
    }
    g.follow(0);
    // Fires at ticks 0, 20 and so on up to 140, eight times in all, so each of the four aims comes
    // round twice. A spawn that finds no slot is passed over.
    if (t % 20 == 0 && t < 160) {
        const SlotSpawn s = spawn_moby(g.ctx, kFleetTurretShotClass);
        if (s.taken) {
            MobyRecord& m = g.moby(s.slot);
            m.state = ftss::kFlying;
            m.position = {fts_t_w(100), fts_t_w(110), fts_t_w(13), fts_t_w(0)};
            const std::array<std::array<float, 3>, 4> aims = {
                {{120, 170, 13}, {100.0f + 0.3f * static_cast<float>(t + 40), 140, 9}, {130, 120, 13}, {60, 200, 12}}};
            // The second aim leads the hero by 40 ticks. Fired at tick 20 it points at x 118,
            // about 35 units away, which is 35 ticks of flight at speed 1.
            const std::array<float, 3>& q = aims[(t / 20) % 4];
            const float dx = q[0] - 100, dy = q[1] - 110, dz = q[2] - 13;
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            m.rotation.z = fts_t_w(std::atan2(dy, dx));
            // The block has to reach its full size before the words below are written into it.
            pvar_extend(g.ctx.table, s.slot, ftsp::kBlock);
            for (uint64_t k = 0; k < 3; ++k) {
                pvar_write_f32(g.ctx.table, s.slot, ftsp::kVelocity + 4 * k, fts_t_w((k == 0 ? dx : k == 1 ? dy : dz) / len));
                pvar_write_f32(g.ctx.table, s.slot, ftsp::kTarget + 4 * k, fts_t_w(q[k]));
            }
            // A shot that meets nothing lasts 90 updates at most, so even the last one, fired at
            // tick 140, is over by tick 229 of the 240.
            pvar_write_u32(g.ctx.table, s.slot, ftsp::kLife, 90);
            pvar_write_u32(g.ctx.table, s.slot, ftsp::kOwner, kFtsTurret + 1);
            pvar_write_f32(g.ctx.table, s.slot, ftsp::kSpeed, fts_t_w(1.0f));
            r->shots.push_back(s.slot);
        }
    }
    g.ctx.frame = r->frame++;
    // Slots stay listed after their shot is gone, so each is checked first, by class as well in
    // case something else now holds it.
    for (const uint64_t s : r->shots)
        if (!g.gone(s) && g.moby(s).class_id == kFleetTurretShotClass) fleet_turret_shot_update(g.ctx, s);
}

void fleet_shot_digest(Digest& d, const std::unique_ptr<FleetShotRun>& r) {
    const FleetShotRig& g = r->rig;
    // Shots that are gone stay in the digest with whatever their rows hold. The fields added and
    // their order are part of the pinned values, so changing either changes the goldens.
    for (const uint64_t s : r->shots) {
        const MobyRecord& m = g.ctx.table[s];
        d.add(m.state, m.position, m.pvars);
    }
    d.add(g.ctx.seed, static_cast<uint64_t>(g.particles->live_count), g.ctx.game.damage_table.records.size(),
          at(g.ctx.game.item_stats, kFleetTurretHitStat).count);
}

// The 240 here is the length of the run in the test below, and the two must change together.
const test::GoldenDigests kFleetShotGoldens[] = {
    {"FleetTurretShots", 240, 0xe337ccafa7f279ff,
     {0xe6a6d4be9f64983a, 0x08e539573648bfa6, 0x4753662e085de8d9, 0x61180930649d8833, 0x61180930649d8833}},
};

TEST(FleetTurretShotHeadless, AVolleyRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FleetShotRun>(); };
    const auto digests = test::run_headless(build, fleet_shot_tick, fleet_shot_digest, 240);
    // A second run from a fresh build has to match tick for tick, which would expose state carried
    // over between runs.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, fleet_shot_tick, fleet_shot_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kFleetShotGoldens, "FleetTurretShots", digests));
    // A run in which nothing happened would also repeat perfectly, so more than 150 differing
    // digests are required.
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
