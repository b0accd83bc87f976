// The dedaza gunner: its first tick (record, mirror by the draw, the alerted
// start), the short block and the areas that blow it up, the retreat point
// and the retreat rule's table, the facing rule, hits (the dropped record,
// the lock, the fatal fall, the light slide and its halving), the burst's
// shots (one per crossing of frame 2, along its own heading past 15
// degrees), the death burst's draws and counts, the registry row and a
// headless run.
#include "qz-game/src/moby_update/classes/units/dedaza/gunner.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace dgf = dedaza_gunner_field;
namespace dgs = dedaza_gunner_state;
namespace dgh = creature_host;

// Table rows of the gunner and of the moby that hits it. Both must stay below the three rows the
// arena is built with.
constexpr uint64_t kGunner = 1, kHitter = 2;
// Indices into the path table, not ids. They hold only while the arena brings exactly two paths of
// its own, since the rig's two pushes have to land at 2 and 3.
constexpr int32_t kGunnerAreaA = 2, kGunnerAreaB = 3;

// The arena with two gunner areas: path 2 the square x, y 100..120 and
// path 3 the square 120..140 along x, 100..120 along y.
struct GunnerRig : test::UnitArena {
    // Sets up the arena but no gunner: a test calls gunner() itself, so it can change paths, seed
    // or hero first. The hero starts at (150, 150), outside both areas.
    GunnerRig() : UnitArena(3) {
        animated(kDedazaGunnerClass, 14, 24);
        auto& paths = game().path_table;
        auto p = [](float x, float y) { return dgh::point(x, y, 8, 0); };
        paths.push_back({p(100, 100), p(120, 100), p(120, 120), p(100, 120)});
        paths.push_back({p(120, 100), p(140, 100), p(140, 120), p(120, 120)});
        hero_at(150, 150);
        // A fixed seed makes the draws repeatable. A test that needs other draws sets its own seed
        // before the first step.
        ctx.seed = 0x3c1d2u;
    }
    // Fills the gunner's row as it stands before its first tick. It zeroes the whole variable
    // block, so any field a test wants different has to be written after this call.
    void gunner(float x = 110, float y = 110) {
        MobyRecord& m = moby(kGunner);
        m.class_id = kDedazaGunnerClass;
        m.state = dgs::kStart;
        m.always_active = 1;
        m.pvars.assign(dgf::kSize, 0);
        place(kGunner, x, y, 8);
        // The matrix starts as identity: elements 0, 5, 10 and 15 are the diagonal of a 4 by 4.
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        set_i(dgf::kAreaA, kGunnerAreaA);
        set_i(dgf::kAreaB, kGunnerAreaB);
        pvar_write_u16(ctx.table, kGunner, dgf::kAreaSelect, 1);
        dgh::set_pvar_f32(ctx.table, kGunner, dgf::kSight, 20.0f);
    }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kGunner, at, std::bit_cast<uint32_t>(v)); }
    float f(uint64_t at) { return dgh::pvar_f32(ctx.table, kGunner, at); }
    uint8_t state() { return moby(kGunner).state; }
    // One tick: the update first, then the animation. The update can remove the gunner, and a
    // removed row must not be animated. Tests that depend on animation frames need this rather
    // than the bare update.
    void step() {
        dedaza_gunner_update(ctx, kGunner);
        if (!gone(kGunner)) moby_anim_advance(ctx, kGunner);
    }
    // Only queues a hit; the gunner reacts to it in its next update. The push runs along +x and
    // upward. With the default source_kind of 0 the hit names no source moby.
    void hit_kind(int32_t kind, float strength, uint64_t source_kind = 0, uint64_t source = 0) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = source;
        h.hit_kind = kind;
        h.strength = dgh::w(strength);
        h.direction_present = 1;
        h.direction = dgh::point(1, 0, 1, 0);
        damage_submit(ctx.table, game().damage_table, kGunner, h);
    }
};

TEST(DedazaGunner, TheFirstTickWritesItsRecordAndTheDrawsChooseMirrorAndSequence) {
    struct Case {
        uint32_t seed;
        uint8_t alerted;
    };
    for (const Case& c : {Case{0x10u, 0}, Case{0x11u, 0}, Case{0x22u, 1}, Case{0x2345u, 0}}) {
        GunnerRig r;
        r.gunner();
        // Set after the rig's own seed, so that the first tick's draws start from the case's
        // value.
        r.ctx.seed = c.seed;
        pvar_write_u8(r.ctx.table, kGunner, dgf::kStartAlerted, c.alerted);
        r.step();
        const MobyRecord& m = r.moby(kGunner);
        // The expected draws are recomputed here, in the order the tick takes them. Bit 0 of the
        // first decides the mirror flag; bit 0 of the second picks sequence 1 when clear and
        // sequence 0 when set. An extra draw before either one would shift both results.
        const uint32_t first = rand_step(c.seed), second = rand_step(first);
        EXPECT_EQ((m.flags & moby_flag::kMirrorMiddleRow) != 0, (first & 1u) != 0) << c.seed;
        EXPECT_NE(m.flags & moby_flag::kCollected, 0);
        // The starting health of 2 is what the hit strengths in the later tests are measured
        // against.
        EXPECT_EQ(r.f(dgf::kHealth), 2.0f);
        // The height at which gunner() placed it, z 8.
        EXPECT_EQ(r.f(dgf::kHome), 8.0f);
        EXPECT_EQ(dgh::pvar_u8(r.ctx.table, kGunner, dgf::kAlive), 1);
        // An alerted start goes straight to aiming with sequence 3 whatever the second draw gives,
        // but the mirror still follows the first draw.
        if (c.alerted != 0) {
            EXPECT_EQ(m.state, dgs::kAim);
            EXPECT_EQ(m.anim.target_sequence, 3);
        } else {
            EXPECT_EQ(m.state, dgs::kIdle);
            EXPECT_EQ(m.anim.target_sequence, (second & 1u) == 0 ? 1 : 0) << c.seed;
        }
    }
}

TEST(DedazaGunner, AShortBlockDoesNothingAndABadAreaBlowsItUp) {
    {
        GunnerRig r;
        r.gunner();
        // At 527 bytes the block is too short to use, so the update must leave before touching
        // anything and the state stays at kStart.
        r.moby(kGunner).pvars.resize(527);
        r.step();
        EXPECT_EQ(r.state(), dgs::kStart);
    }
    struct Case {
        int32_t a, b;
        uint16_t select;
        bool blown;
    };
    // An area of -1 blows the gunner up in either field, whatever the select word says. Another
    // bad index, such as 9 or -2 in area A, does so with select 1; with select 0 the same 9 in A
    // goes unnoticed, as the last case shows.
    for (const Case& c : {Case{kGunnerAreaA, kGunnerAreaB, 1, false}, Case{kGunnerAreaA, -1, 1, true},
                          Case{-1, kGunnerAreaB, 0, true}, Case{9, kGunnerAreaB, 1, true},
                          Case{-2, kGunnerAreaB, 1, true}, Case{9, kGunnerAreaB, 0, false}}) {
        GunnerRig r;
        r.gunner();
        r.set_i(dgf::kAreaA, c.a);
        r.set_i(dgf::kAreaB, c.b);
        pvar_write_u16(r.ctx.table, kGunner, dgf::kAreaSelect, c.select);
        r.step();
        EXPECT_EQ(r.gone(kGunner), c.blown) << c.a << " " << c.b << " " << c.select;
    }
}

TEST(DedazaGunner, TheAliveMarkerRemovesItAndItsGunQuietly) {
    GunnerRig r;
    r.gunner();
    r.step();
    r.step();
    // The field holds the gun's row plus one, which leaves 0 to mean no gun. Row 5, for instance,
    // would be stored as 6, so each use below subtracts one.
    const uint32_t gun = pvar_read_u32(r.ctx.table, kGunner, dgf::kGun);
    ASSERT_NE(gun, 0u) << "the gun made at joint 1";
    EXPECT_EQ(r.moby(gun - 1).class_id, 499);
    pvar_write_u8(r.ctx.table, kGunner, dgf::kAlive, 0);
    // Taken just before the removing tick, so that an unchanged count of type 23 afterwards proves
    // the gunner left without debris.
    const uint64_t particles = r.game().particle_types.counts[23];
    r.step();
    EXPECT_TRUE(r.gone(kGunner));
    EXPECT_TRUE(r.gone(gun - 1));
    EXPECT_EQ(r.game().particle_types.counts[23], particles) << "no burst";
}

// The table fixes both bands. Beyond 14 it walks (state 2, sequence 10), nearer than 8 it runs
// (state 3, sequence 11), and between them it stays: 14.5 is taken, 14.0 and 10 are not.
// Aggravation, a running cooldown, a target as near as 2.5 or a retreat point only 1 away each
// forbid the retreat.
TEST(DedazaGunner, TheRetreatRule) {
    struct Case {
        bool aggravated;
        float target, retreat;
        int32_t cooldown;
        bool taken;
        uint8_t state, sequence;
    };
    const Case cases[] = {
        {true, 20, 5, 0, false, 1, 0},    {false, 2.5f, 5, 0, false, 1, 0}, {false, 20, 1.0f, 0, false, 1, 0},
        {false, 14.5f, 5, 0, true, 2, 10}, {false, 7.9f, 5, 0, true, 3, 11}, {false, 7.9f, 5, 3, false, 1, 0},
        {false, 10, 5, 0, false, 1, 0},   {false, 14.0f, 5, 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        GunnerRig r;
        r.gunner();
        r.step();
        // The first tick may have drawn sequence 1, so state and sequence are forced to a known
        // start. A refused retreat must then leave exactly state 1 and sequence 0.
        r.moby(kGunner).state = dgs::kIdle;
        moby_play_anim(r.ctx, kGunner, 0, 0, 0);
        r.set_i(dgf::kRetreatCooldown, c.cooldown);
        // The senses are filled in by hand, so the rule is tested apart from the code that
        // measures distances.
        GunnerSense s;
        s.aggravated = c.aggravated;
        s.target_distance = c.target;
        s.retreat_distance = c.retreat;
        EXPECT_EQ(gunner_try_retreat(r.ctx, kGunner, s, 8, 8), c.taken) << c.target << " " << c.retreat;
        EXPECT_EQ(r.state(), c.state) << c.target;
        EXPECT_EQ(r.moby(kGunner).anim.target_sequence, c.sequence) << c.target;
    }
}

TEST(DedazaGunner, TheRetreatPointIsTheFarthestFirstAndAnEmptyAreaHasNone) {
    // The hero at (100, 110): of area A's corners (120, 100) and (120, 120)
    // lie equally far; the first is taken, so the gunner walks toward y 100.
    GunnerRig r;
    // Two units inside the square's left edge, so the corners at x 120 lie 12 ahead along x and 10
    // to either side along y.
    r.gunner(108, 110);
    r.step();
    r.hero_at(89, 110, 8);  // 19 away: a walk to the retreat point
    r.moby(kGunner).rotation.z = dgh::w(0.0f);
    r.step();
    ASSERT_EQ(r.state(), dgs::kWalk);
    for (int k = 0; k < 30; ++k) r.step();
    // The sign tells the two tied corners apart. From (108, 110), the corner (120, 100) lies at
    // atan2(-10, 12), about -0.69, and (120, 120) at about +0.69.
    EXPECT_LT(dgh::f(r.moby(kGunner).rotation.z), 0.0f) << "turning toward (120, 100)";
    // An empty area: the gunner's own place, distance 0, no retreat.
    GunnerRig e;
    // Only the points go; path 2 stays in the table. The index is therefore still valid and the
    // first tick does not blow the gunner up.
    e.game().path_table.at(kGunnerAreaA).clear();
    e.gunner(108, 110);
    e.step();
    e.hero_at(89, 110, 8);
    e.step();
    EXPECT_EQ(e.state(), dgs::kIdle);
}

TEST(DedazaGunner, FacingWithinFifteenDegrees) {
    GunnerRig r;
    r.gunner();
    r.moby(kGunner).rotation.z = dgh::w(0.5f);
    struct Case {
        float angle;
        bool facing;
    };
    for (const Case& c : {Case{0.5f, true}, Case{0.5f + 0.26f, true}, Case{0.5f - 0.262f, false},
                          Case{0.5f + 6.2831853f, true}, Case{0.5f + 3.0f, false}}) {
        EXPECT_EQ(gunner_facing_point(r.ctx.table, kGunner, 110 + 5 * std::cos(c.angle), 110 + 5 * std::sin(c.angle)),
                  c.facing)
            << c.angle;
    }
    // The right side is false: a point at no distance counts as angle 0, which is 0.5 from the
    // heading and so outside the limit.
    EXPECT_TRUE(gunner_facing_point(r.ctx.table, kGunner, 110, 110) == (0.5f < 0.261799395f))
        << "the gunner's own place is at angle 0";
}

TEST(DedazaGunner, HitsWithoutTheHitBitsOrUnderTheLockAreDropped) {
    GunnerRig r;
    r.gunner();
    r.step();
    // This kind carries none of the bits the gunner reacts to. The record must still be used up,
    // or it would wait in the slot and block or repeat later.
    r.hit_kind(0x100000, 1.0f);
    r.step();
    EXPECT_EQ(r.f(dgf::kHealth), 2.0f);
    EXPECT_EQ(r.moby(kGunner).damage_slot, 255);
    // The same kind 0x10000 wounds and kills in the tests below, so here the lock alone must be
    // what keeps the health at 2.
    pvar_write_u16(r.ctx.table, kGunner, dgf::kHitLock, 5);
    r.hit_kind(0x10000, 1.0f);
    r.step();
    EXPECT_EQ(r.f(dgf::kHealth), 2.0f) << "the lock";
    // The lock is cleared again so that it cannot be the reason the next hit is ignored.
    pvar_write_u16(r.ctx.table, kGunner, dgf::kHitLock, 0);
    r.moby(kGunner).state = dgs::kDown;
    r.hit_kind(0x200000, 1.0f);
    // The update is called without the animation step, since only its handling of the hit is of
    // interest here.
    dedaza_gunner_update(r.ctx, kGunner);
    EXPECT_EQ(r.f(dgf::kHealth), 2.0f) << "knocked down";
}

TEST(DedazaGunner, AFatalHitWithoutTheMarkerLaunchesAtTheFixedSpeeds) {
    GunnerRig r;
    r.gunner();
    r.step();
    // Strength 5 against a health of 2 is fatal, and the hit has no source moby.
    r.hit_kind(0x10000, 5.0f);
    r.step();
    ASSERT_EQ(r.state(), dgs::kDown);
    // The speeds are compared exactly, with no tolerance, because they are constants stored as
    // they are and not results of a calculation on the hit.
    EXPECT_EQ(r.f(136), 0.283333361f);
    EXPECT_EQ(r.f(140), 0.216666684f);
    EXPECT_EQ(r.f(128), 0.0102777788f);
    EXPECT_EQ(r.f(192), 12.0f);
    EXPECT_EQ(dgh::pvar_u8(r.ctx.table, kGunner, dgf::kFlashLength), 250);
    EXPECT_EQ(r.moby(kGunner).flags & moby_flag::kCollected, 0);
    // The 400 ticks are only a ceiling that keeps a gunner which never lands from hanging the
    // test; the loop ends as soon as it is gone.
    for (int k = 0; k < 400 && !r.gone(kGunner); ++k) r.step();
    EXPECT_TRUE(r.gone(kGunner)) << "the knock-down ends in the burst";
    // The same 172 debris that a direct gunner_explode call makes, so the fall ends in that one
    // burst and not in two.
    EXPECT_EQ(r.game().particle_types.counts[23], 172u);
}

TEST(DedazaGunner, ALightHitSlidesItBackHalfAsFarFromClass176) {
    struct Case {
        uint16_t source_class;
        float factor;
    };
    for (const Case& c : {Case{50, 1.0f}, Case{176, 0.5f}, Case{305, 0.5f}}) {
        GunnerRig r;
        r.gunner();
        r.moby(kHitter).class_id = c.source_class;
        r.moby(kHitter).state = 1;
        r.step();
        // Source kind 1 names the source by its row, which lets the gunner look up the hitter's
        // class.
        r.hit_kind(0x10000, 0.1f, 1, kHitter);
        r.step();
        if (r.state() != dgs::kLight) continue;  // the reaction of so light a hit
        // The slide starts at 2/15 times the factor and has already lost 2/225 by the end of this
        // tick, so that loss is added back. For factor 1 the field reads about 0.1244, for factor
        // 0.5 about 0.0578.
        EXPECT_FLOAT_EQ(r.f(dgf::kSlide) + 2.0f / 225.0f, c.factor * 2.0f / 15.0f) << c.source_class;
        // The push runs along +x, so its source lies toward -x and the gunner turns to pi.
        EXPECT_NEAR(dgh::f(r.moby(kGunner).rotation.z), 3.1415927f, 1e-5f) << "facing the push's source";
    }
}

TEST(DedazaGunner, TheBurstFiresOncePerCrossingOfFrameTwoAlongItsHeadingPastFifteen) {
    struct Case {
        float hero_angle;  // from the gunner's heading 0
        bool own_heading;
    };
    // With the gunner's heading at 0, the hero at 0.05 radians is about 3 degrees off and is aimed
    // at. At 0.8 it is about 46 degrees off, past the limit, and the shot keeps to the heading.
    for (const Case& c : {Case{0.05f, false}, Case{0.8f, true}}) {
        GunnerRig r;
        r.gunner();
        r.step();
        r.step();  // the gun
        r.hero_at(110 + 8 * std::cos(c.hero_angle), 110 + 8 * std::sin(c.hero_angle), 8);
        r.moby(kGunner).rotation.z = dgh::w(0.0f);
        // State, shot count and sequence are forced together, so the burst starts at frame 0 of
        // sequence 5 without passing through the aim.
        r.moby(kGunner).state = dgs::kBurst;
        pvar_write_u8(r.ctx.table, kGunner, dgf::kShotsLeft, 3);
        moby_play_anim(r.ctx, kGunner, 5, 0, 0);
        int shots = 0;
        float yaw = 0.0f, heading = 0.0f;
        for (int k = 0; k < 24; ++k) {
            // The rows in use before the step, so that made_since can pick out a row the step
            // filled. A result at or past the table size means nothing was made; the class test
            // then ignores rows other than shots.
            const std::vector<bool> now = r.live();
            r.step();
            const uint64_t made = r.made_since(now);
            if (made >= r.ctx.table.size() || r.moby(made).class_id != 184) continue;
            ++shots;
            // The first vector of the shot's block is its velocity: its direction gives the yaw
            // and its length the speed.
            const dgh::Vec4 v = dgh::pvar_vec(r.ctx.table, made, 0);
            yaw = std::atan2(v[1], v[0]);
            // Read in the tick of the shot, because the gunner may go on turning during the rest
            // of the loop.
            heading = dgh::f(r.moby(kGunner).rotation.z);
            EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.166666672f, 1e-6f);
        }
        EXPECT_EQ(shots, 1) << "one loop of sequence 5";
        if (c.own_heading) {
            EXPECT_NEAR(yaw, heading, 1e-5f) << "along the gunner's heading";
        } else {
            EXPECT_NEAR(yaw, c.hero_angle, 0.05f) << "at the target";
        }
        EXPECT_EQ(dgh::pvar_u8(r.ctx.table, kGunner, dgf::kShotsLeft), 2);
    }
}

TEST(DedazaGunner, TheDeathBurstsDrawsAndCounts) {
    GunnerRig r;
    r.gunner();
    r.step();
    // Taken after the first tick, which draws for itself and would otherwise be counted with the
    // burst.
    const uint32_t seed = r.ctx.seed;
    gunner_explode(r.ctx, kGunner);
    EXPECT_TRUE(r.gone(kGunner));
    EXPECT_EQ(r.game().particle_types.counts[23], 172u);
    // 7 draws for each of 172 debris is 1204, and 5 for each of 28 sparks is 140, so the burst
    // takes 1344 steps. Any draw added to or dropped from it shifts whatever draws after the
    // gunner's death.
    EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 7u * 172 + 5u * 28)
        << "seven draws a debris, four a spark and the spark's own step";
}

TEST(DedazaGunner, TheDebrisTakeTheirAlphaAndGreyFromTheDraws) {
    GunnerRig r;
    ParticleSystem particles;
    // The burst's particles are inspected one by one here, so a real particle system has to be
    // installed before the explosion.
    r.run.install(r.ctx, &particles);
    r.gunner();
    r.step();
    gunner_explode(r.ctx, kGunner);
    int puffs = 0;
    for (const Particle& q : particles.particles) {
        if (q.is_free() || q.type() != 23) continue;
        ++puffs;
        const uint32_t c = q.colour();
        const uint32_t red = c & 0xff, green = (c >> 8) & 0xff, blue = (c >> 16) & 0xff;
        const uint32_t peak = q.puff_peak_alpha();
        EXPECT_GE(peak, 64u);
        EXPECT_LE(peak, 112u);
        EXPECT_EQ(red, green);
        EXPECT_EQ(green, blue);
        EXPECT_GE(red, 64u);
        EXPECT_LE(red, 224u);
        EXPECT_EQ(q.puff_phase(), 2);
        if (q.flags() == 126) {
            EXPECT_EQ(c >> 24, peak) << "the second grey's colour word";
        } else {
            EXPECT_LE(red, 127u) << "the first grey";
        }
    }
    // Without this, a burst that left no debris in the system would pass, as the loop would have
    // nothing to check.
    EXPECT_GT(puffs, 100);
}

TEST(DedazaGunner, TheShadowWithin27OfTheCameraAndTheBurstBelowAHeightGapOf4) {
    // The limit is strict: 26.99 still gives a shadow of 21 and exactly 27 gives none.
    for (const float d : {26.99f, 27.0f}) {
        GunnerRig r;
        r.gunner();
        r.step();
        r.ctx.view_position = dgh::point(110 + d, 110, 8, 1);
        // Cleared so that a value left by the first tick cannot pass for one written in this one.
        r.moby(kGunner).shadow_byte = 0;
        r.step();
        EXPECT_EQ(r.moby(kGunner).shadow_byte, d < 27.0f ? 21 : 0) << d;
    }
    for (const float gap : {3.9f, 4.1f}) {
        GunnerRig r;
        r.gunner();
        r.step();
        r.hero_at(118, 110, 8 + gap);
        r.ctx.view_position = dgh::point(100, 110, 9, 1);  // behind the gunner, looking along +x
        r.ctx.camera_yaw = Ps2Float{};
        r.moby(kGunner).rotation.z = Ps2Float{};
        r.moby(kGunner).state = dgs::kAim;
        // A running cooldown rules the retreat out, which leaves the height gap to decide between
        // firing and going on aiming.
        pvar_write_u32(r.ctx.table, kGunner, dgf::kRetreatCooldown, 50);
        r.step();
        EXPECT_EQ(r.state(), gap < 4.0f ? dgs::kBurst : dgs::kAim) << gap;
    }
}

TEST(DedazaGunner, TheRegistryRowRunsTheGunner) {
    // The routine is fetched through the registry by its row name, so this fails if the row is
    // renamed or bound to another update.
    const UnitRoutine routine = test::only_row_routine("U164 427");
    ASSERT_NE(routine, nullptr);
    GunnerRig r;
    r.gunner();
    routine(r.ctx, kGunner);
    EXPECT_EQ(r.state(), dgs::kIdle);
}

// ---- A headless run --------------------------------------------------------------------------

// A gunner in area A while the hero circles it at 0.5 to 17.5, and keeps
// 1.5 in front of it from tick 300 to 360; hits at 200
// (light), 380 (aggravating) and 520 (fatal).
struct GunnerPost : GunnerRig {
    ParticleSystem particles;
    std::set<uint8_t> seen;
    GunnerPost() {
        // Installed before the first tick so that particles made anywhere in the run are kept and
        // can enter the digest.
        run.install(ctx, &particles);
        gunner();
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.01f * static_cast<float>(t);
        const float d = 9.0f + 8.5f * std::sin(0.013f * static_cast<float>(t));
        hero_at(110 + d * std::cos(a), 110 + d * std::sin(a), 8);
        // Overrides the circling place set just above. The point is taken along the gunner's
        // present heading, so the hero stays in front even while it turns.
        if (t >= 300 && t < 360 && !gone(kGunner)) {
            const MobyRecord& g = moby(kGunner);
            hero_at(dgh::f(g.position.x) + 1.5f * std::cos(dgh::f(g.rotation.z)),
                    dgh::f(g.position.y) + 1.5f * std::sin(dgh::f(g.rotation.z)), 8);
        }
        // Health starts at 2 and the two hits of 0.5 can take at most 1 of it, so the gunner
        // survives until the hit of 4 at tick 520.
        if (t == 200) hit_kind(0x10000, 0.5f);
        if (t == 380) hit_kind(0x10000, 0.5f);
        if (t == 520) hit_kind(0x10000, 4.0f);
        if (gone(kGunner)) return;
        step();
        // Recorded after the step, and only while the gunner is still there, so a freed row's
        // state never enters the set.
        if (!gone(kGunner)) seen.insert(state());
    }
};

// These digests cover the seed, so even one more random draw changes them, as does a change to the
// rig, the tick script or the order in which fields are added.
const test::GoldenDigests kGunnerGoldens[] = {
    {"GunnerPost", 600, 0xfac9a4aff835db69,
     {0x76b8e1dbb5583e94, 0x14fbb8afc2334c99, 0x22f86bb5457d7e14, 0x5545a8a43e318b5c, 0x45b72e931ef2d858,
      0x624b070879a77670, 0xabd03377eaac86f2, 0x587e640c270a7e1b, 0x2176c381e48ec1b2, 0x4d32ae181f29d652,
      0xa98235ea9e50e639}},
};

TEST(DedazaGunnerHeadless, APostRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<GunnerPost>(); };
    auto tick = [](std::unique_ptr<GunnerPost>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<GunnerPost>& v) {
        // Row 0 is left out of the digest; the rows from 1 up enter it whether in use or not.
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.class_id, m.anim.target_sequence);
        }
        d.add(v->ctx.seed, v->game().moby_events.size(), v->particles.particles.size());
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    // Two fresh runs must agree with each other before the pinned values mean anything. A failure
    // here points to state shared between runs or left unset, a failure only below to changed
    // behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGunnerGoldens, "GunnerPost", digests));
}

TEST(DedazaGunnerHeadless, APostWalksRunsAimsFiresStrikesFlinchesAndBursts) {
    GunnerPost p;
    for (uint64_t t = 0; t < 600; ++t) p.tick(t);
    // An exact set: a state newly reached fails the test just as one no longer reached does.
    EXPECT_EQ(p.seen, (std::set<uint8_t>{1, 2, 3, 5, 6, 7, 8, 11}));
    EXPECT_TRUE(p.gone(kGunner)) << "the fatal hit's burst";
    EXPECT_GT(p.particles.created_count, 100u) << "the debris";
}

}  // namespace
}  // namespace qz::game
