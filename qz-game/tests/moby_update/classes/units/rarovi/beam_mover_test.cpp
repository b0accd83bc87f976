// The beam mover: its place and ray at the start of each motion kind, the
// state each kind picks, the slide against a plain model, standing still at
// a speed or radius of 0, the ray stopped by the level, what the ray hurts,
// its 200 draws and 40 sparks, the phase's wrap, the rows the orientation
// sets, the ribbon's call and quad, a block too short, and a
// headless run of every kind, pinned.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace bmt_p = beam_mover_pvar;
namespace bmt_g = beam_mover_global;

// Rows in the arena's moby table. The headless run puts its movers in rows 1, 3, 4 and 5 and
// leaves row 2 to the stander, so the target constant means the same row throughout.
constexpr uint64_t kBmtMover = 1, kBmtTarget = 2;
constexpr float kBmtPi = 3.14159265f;

// Each case below builds a new rig, so the seed, queue, damage table and pvars of one case cannot
// leak into the next. The fixed seed makes the draws repeat, and the hero stands 50 units off in x
// and y, well outside a 12 unit ray from a mover near 100, 100.
struct BeamMoverRig : test::RaroviArena {
    BeamMoverRig() : RaroviArena(8) {
        ctx.seed = 0x51c3u;
        game().current_level = 15;
        hero_at(150, 150, 8);
    }
    // A mover of the kind around the centre, before its first tick.
    void mover(uint64_t row, int32_t kind, float x, float y, float z, float radius, float phase_deg, float speed,
               float heading = 0.0f) {
        MobyRecord& m = moby(row);
        m.class_id = kBeamMoverClass;
        // State 0 marks a mover that has not been placed. Its first update picks the motion state
        // and converts the phase, and the position first changes in the second update, so tests
        // that look at motion tick twice.
        m.state = 0;
        place(row, x, y, z);
        m.rotation.z = Ps2Float::from_host(heading);
        // The zeroed block has to come before the writes below, since assign replaces the whole
        // contents. Fields not set here, such as the heading and the ray end, therefore start at
        // 0.
        m.pvars.assign(bmt_p::kBlock, 0);
        // The kind is stored as a raw word, so a negative kind such as -3 goes through as its
        // two's complement bits.
        pvar_write_u32(ctx.table, row, bmt_p::kKind, static_cast<uint32_t>(kind));
        set(row, bmt_p::kRadius, radius);
        set(row, bmt_p::kPhase, phase_deg);
        set(row, bmt_p::kSpeed, speed);
    }
    // The offset counts bytes into the row's pvars, so the next float of a vector is 4 further on.
    void set(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, Ps2Float::from_host(v)); }
    float get(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    // Neither the deferred queue nor a target's damage slot is cleared here. A test that wants the
    // result of one tick has to reset them itself before calling this.
    void tick(uint64_t row = kBmtMover) {
        ++ctx.frame;
        rarovi_beam_mover_update(ctx, row);
    }
    std::array<float, 3> at(uint64_t row = kBmtMover) {
        const Ps2Vec& p = moby(row).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    std::array<float, 3> ray_end(uint64_t row = kBmtMover) {
        return {get(row, bmt_p::kRayEnd), get(row, bmt_p::kRayEnd + 4), get(row, bmt_p::kRayEnd + 8)};
    }
};

// ---- Placing and motion --------------------------------------------------------------

TEST(RaroviBeamMover, StartsAtItsPhaseAndAimsTheRayAtTheCentre) {
    struct Case {
        const char* what;
        int32_t kind;
        float phase_deg, heading;
        // Where the object should stand once it moves. For the wheel it is radius * (sin phase *
        // sin heading, -sin phase * cos heading, cos phase), so a quarter turn of heading carries
        // (0, -3, 0) to (3, 0, 0).
        std::array<float, 3> offset;  // from the centre, radius 3
    };
    const Case cases[] = {
        {"wheel at 0: straight above", 0, 0.0f, 0.0f, {0, 0, 3}},
        {"wheel at 90 about the x axis", 0, 90.0f, 0.0f, {0, -3, 0}},
        {"wheel at 90 about the y axis", 0, 90.0f, kBmtPi / 2, {3, 0, 0}},
        {"pendulum at 90: straight below", 3, 90.0f, 0.0f, {0, 0, -3}},
        {"pendulum at 0: swung out", 3, 0.0f, 0.0f, {0, 3, 0}},
        {"tilted pendulum at 0: above", 4, 0.0f, 0.0f, {0, 0, 3}},
        {"tilted pendulum at 90: out", 4, 90.0f, 0.0f, {0, 3, 0}},
    };
    for (const Case& c : cases) {
        BeamMoverRig r;
        r.mover(kBmtMover, c.kind, 100, 100, 40, 3.0f, c.phase_deg, 0.0f, c.heading);
        // A speed of 0 holds the phase at its starting value, so the offset after the second tick
        // can be compared with no step to allow for.
        r.tick();
        EXPECT_EQ(r.at(), (std::array<float, 3>{100, 100, 40})) << c.what << ": no move while placed";
        r.tick();
        const std::array<float, 3> p = r.at(), e = r.ray_end();
        for (size_t i = 0; i < 3; ++i) {
            // With a radius of 3, a ray of 12 units is four offsets long. A wheel at phase 0
            // stands at z 43 and its ray ends at 43 - 12 = 31, which is 9 beyond the centre at 40.
            EXPECT_NEAR(p[i], (i == 2 ? 40.0f : 100.0f) + c.offset[i], 1e-4f) << c.what << " lane " << i;
            // The ray runs 12 units from the object through the centre.
            EXPECT_NEAR(e[i], p[i] - c.offset[i] * 4.0f, 1e-3f) << c.what << " ray lane " << i;
        }
        EXPECT_NE(r.moby(kBmtMover).flags & 0x100, 0) << c.what << ": the matrix is the unit's";
    }
}

TEST(RaroviBeamMover, EachKindPicksItsMotion) {
    struct Case {
        int32_t kind;
        uint8_t state;
        bool heading_kept;
    };
    // Kind 0 takes state 1, kinds from 3 up share state 2, and 1, 2 and the negative kinds slide
    // in state 3. The values -3 and 9 check that kinds outside 0 to 4 still fall into one of these
    // groups.
    const Case cases[] = {{-3, 3, false}, {0, 1, true}, {1, 3, false}, {2, 3, false},
                          {3, 2, true},   {4, 2, true}, {9, 2, true}};
    for (const Case& c : cases) {
        BeamMoverRig r;
        r.mover(kBmtMover, c.kind, 100, 100, 40, 2.0f, 45.0f, 3.0f, 0.75f);
        r.tick();
        EXPECT_EQ(r.moby(kBmtMover).state, c.state) << c.kind;
        // For a slide the heading field stays at the 0 the rig put there, although the moby's own
        // rotation is 0.75.
        EXPECT_EQ(r.get(kBmtMover, bmt_p::kHeading), c.heading_kept ? 0.75f : 0.0f) << c.kind;
        EXPECT_NEAR(r.get(kBmtMover, bmt_p::kPhase), kBmtPi / 4, 1e-6f) << c.kind << ": degrees made radians";
        // A speed of 3 gives an animation speed of 3 / 1.5 = 2.
        EXPECT_EQ(r.moby(kBmtMover).anim.speed.to_host(), 2.0f) << c.kind << ": speed / 1.5";
    }
}

TEST(RaroviBeamMover, SlidesFollowACosineOfTheirPathRate) {
    struct Case {
        const char* what;
        int32_t kind;
        float heading;
        std::array<float, 3> axis;
    };
    const Case cases[] = {
        {"horizontal, along the heading", 1, kBmtPi / 2, {0, 1, 0}},
        {"negative kinds slide horizontally", -1, 0.0f, {1, 0, 0}},
        {"vertical, the heading ignored", 2, 1.0f, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        BeamMoverRig r;
        // These give a step of 4 / 2.5 / 60, about 0.0267 radians a tick. Over 120 ticks the phase
        // moves 3.2 radians from its start at pi / 6, so it passes pi near tick 99 and the run
        // also covers the wrap.
        const float amplitude = 2.5f, speed = 4.0f;
        r.mover(kBmtMover, c.kind, 100, 100, 40, amplitude, 30.0f, speed, c.heading);
        r.tick();
        // One turn of the phase covers a circle of the amplitude at the speed.
        const double rate = 2.0 * 3.14159265358979 * speed / (2.0 * 3.14159265358979 * amplitude) / 60.0;
        for (int n = 1; n <= 120; ++n) {
            r.tick();
            // The count starts at 1 because the phase steps before the position is taken: the
            // first motion tick already stands at cos(0.5236 + 0.0267) * 2.5, about 2.13 from the
            // centre. The model does not wrap its phase, which leaves the cosine unchanged.
            double phase = 3.14159265358979 / 6 + rate * n;
            const double g = std::cos(phase) * amplitude;
            const std::array<float, 3> p = r.at();
            const std::array<double, 3> base{100, 100, 40};
            for (size_t i = 0; i < 3; ++i)
                ASSERT_NEAR(p[i], base[i] + c.axis[i] * g, 2e-3) << c.what << " tick " << n << " lane " << i;
        }
    }
}

// A radius of 0 made the step 360 / 0 (0 / 0 at a speed of 0), which turned
// the position into NaN for good; it now stands still as a speed of 0 does.
TEST(RaroviBeamMover, StandsStillWithoutSpeedOrRadius) {
    struct Case {
        int32_t kind;
        float radius, speed;
    };
    // The first three cases have no speed, the next three no radius, and the last has neither, so
    // each motion state is tried both ways.
    const Case cases[] = {{0, 3.0f, 0.0f}, {3, 3.0f, 0.0f}, {1, 3.0f, 0.0f},
                          {0, 0.0f, 2.0f}, {3, 0.0f, 2.0f}, {2, 0.0f, 2.0f}, {0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        BeamMoverRig r;
        r.mover(kBmtMover, c.kind, 100, 100, 40, c.radius, 20.0f, c.speed);
        r.tick();
        r.tick();
        // The reference is taken after the first motion tick, since the move from the centre to
        // the starting offset is not drift. Exact equality also rejects NaN, because NaN does not
        // compare equal to itself.
        const std::array<float, 3> first = r.at();
        const float phase = r.get(kBmtMover, bmt_p::kPhase);
        for (int i = 0; i < 30; ++i) r.tick();
        EXPECT_EQ(r.at(), first) << c.kind << " r " << c.radius << " v " << c.speed;
        EXPECT_EQ(r.get(kBmtMover, bmt_p::kPhase), phase) << c.kind << " r " << c.radius << " v " << c.speed;
        // With a radius of 0 the object stands on its own centre, so the offset between them gives
        // the ray no direction. The end must still come out finite.
        for (float lane : r.ray_end()) EXPECT_TRUE(std::isfinite(lane)) << c.kind << " r " << c.radius;
    }
}

// A phase outside [-pi, pi) loses or gains one turn a tick, one step only.
TEST(RaroviBeamMover, WrapsItsPhaseOneTurnATick) {
    struct Case {
        float phase_deg;
        double first_deg, second_deg;  // stored after the first and second motion ticks
    };
    // From 800 degrees the first motion tick stores 800 - 360 = 440, still out of range, and the
    // second stores 80. The other phases are in range after one turn and must then stay put.
    const Case cases[] = {{270, -90, -90}, {-270, 90, 90}, {400, 40, 40}, {-400, -40, -40}, {800, 440, 80}};
    // One kind for each of the three motion states.
    for (int32_t kind : {0, 3, 1}) {
        for (const Case& c : cases) {
            BeamMoverRig r;
            r.mover(kBmtMover, kind, 100, 100, 40, 3.0f, c.phase_deg, 0.0f);
            r.tick();
            // The placing tick converts to radians without wrapping, so the first turn is taken
            // off or added here. With a speed of 0 the wrap is the one thing that changes the
            // phase.
            r.tick();
            EXPECT_NEAR(r.get(kBmtMover, bmt_p::kPhase), c.first_deg * 3.14159265358979 / 180, 1e-5)
                << "kind " << kind << " from " << c.phase_deg;
            r.tick();
            EXPECT_NEAR(r.get(kBmtMover, bmt_p::kPhase), c.second_deg * 3.14159265358979 / 180, 1e-5)
                << "kind " << kind << " from " << c.phase_deg;
        }
    }
}

// The wheel and the pendulum set three rotation rows with zero fourth lanes
// and leave the matrix's fourth row alone; the slides never touch the matrix.
TEST(RaroviBeamMover, SetsOnlyTheThreeRotationRows) {
    for (int32_t kind : {0, 3, 4, 1, 2}) {
        BeamMoverRig r;
        r.mover(kBmtMover, kind, 100, 100, 40, 3.0f, 30.0f, 2.0f, 0.6f);
        r.tick();
        MobyRecord& m = r.moby(kBmtMover);
        // Filled after the placing tick, so that what is found later was written by the motion
        // tick. An untouched rotation row of 0.5 would fail both the zero fourth lane and the unit
        // length, as its squared length is 0.75.
        for (size_t i = 0; i < 16; ++i) m.matrix[i] = Ps2Float::from_host(i < 12 ? 0.5f : 7.0f);
        const std::array<Ps2Float, 16> before = m.matrix;
        r.tick();
        const bool oriented = kind == 0 || kind >= 3;
        for (size_t i = 0; i < 16; ++i) {
            const float lane = m.matrix[i].to_host();
            if (!oriented) {
                // Bits are compared, not floats, so that even a rewrite that changes just the sign
                // of a zero would show.
                EXPECT_EQ(m.matrix[i].bits, before[i].bits) << "kind " << kind << " lane " << i;
            } else if (i >= 12) {
                EXPECT_EQ(lane, 7.0f) << "kind " << kind << " lane " << i;
            } else if (i % 4 == 3) {
                EXPECT_EQ(lane, 0.0f) << "kind " << kind << " lane " << i;
            }
        }
        if (!oriented) continue;
        for (size_t row = 0; row < 3; ++row) {
            float len = 0;
            // The sum is the squared length, which is 1 exactly when the length is 1, so no root
            // is needed.
            for (size_t k = 0; k < 3; ++k) len += m.matrix[4 * row + k].to_host() * m.matrix[4 * row + k].to_host();
            EXPECT_NEAR(len, 1.0f, 1e-5f) << "kind " << kind << " row " << row;
        }
    }
}

// ---- The ray -------------------------------------------------------------------------

TEST(RaroviBeamMover, TheLevelStopsTheRay) {
    struct Case {
        const char* what;
        float centre_z;
        float end_z, fourth;
    };
    // A wheel at phase 0 shining down from 3 above its centre.
    const Case cases[] = {{"clear: 12 units", 30.0f, 21.0f, 1.0f}, {"stopped by the floor", 12.0f, 8.0f, 0.0f}};
    for (const Case& c : cases) {
        BeamMoverRig r;
        r.mover(kBmtMover, 0, 100, 100, c.centre_z, 3.0f, 0.0f, 0.0f);
        // With 1 in the object's fourth lane, a clear ray ends with 1 there and a stopped ray with
        // 0, so that word tells the two outcomes apart.
        r.moby(kBmtMover).position.w = Ps2Float::from_host(1.0f);
        r.tick();
        r.tick();
        // The clear ray starts at 30 + 3 = 33 and ends 12 lower, at 21. The other starts at 15 and
        // would reach 3, but is cut at z 8 after 7 units.
        EXPECT_NEAR(r.ray_end()[2], c.end_z, 1e-4f) << c.what;
        EXPECT_EQ(r.get(kBmtMover, bmt_p::kRayEnd + 12), c.fourth) << c.what;
        // The ribbon is built straight from the row's stored ray end, without going through the
        // deferred queue. A ray cut short must therefore shorten the ribbon too.
        const FxBatch ribbon = beam_mover_ribbon_fx(r.ctx.table, r.game(), kBmtMover);
        ASSERT_TRUE(ribbon.has_value()) << c.what;
        EXPECT_NEAR(ribbon->prims[0].corners[2][2], c.end_z, 1e-4f) << c.what << ": the ribbon ends there";
    }
}

TEST(RaroviBeamMover, TheRayHurtsWhatItTouches) {
    struct Case {
        const char* what;
        float target_z;
        bool hit;
    };
    // The ray runs from z 33 down to 21.
    const Case cases[] = {{"on the ray", 26.0f, true}, {"beyond its end", 18.0f, false}};
    for (const Case& c : cases) {
        BeamMoverRig r;
        r.mover(kBmtMover, 0, 100, 100, 30, 3.0f, 0.0f, 0.0f);
        r.moby(kBmtTarget).class_id = 77;
        r.stand(kBmtTarget, 100, 100, c.target_z);
        r.moby(kBmtTarget).state = 1;
        r.tick();
        // Reset between the placing tick and the motion tick, so that an entry found afterwards
        // comes from the ray of the second tick. A miss leaves 255 in place, which reads back as
        // no entry.
        r.moby(kBmtTarget).damage_slot = 255;
        r.tick();
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kBmtTarget);
        ASSERT_EQ(e.has_value(), c.hit) << c.what;
        // A miss has no record to look at. The assertion above has already checked that this is
        // the expected outcome.
        if (!e) continue;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kBmtMover) << c.what;
        EXPECT_EQ(d.hit_kind, 0x10001) << c.what;
        EXPECT_EQ(d.strength.to_host(), 1.0f) << c.what;
        EXPECT_EQ(d.hit_value, kBeamMoverClass) << c.what;
        EXPECT_EQ(d.direction.w.to_host(), 5627.925f) << c.what;
    }
}

TEST(RaroviBeamMover, EachTickDrawsTwoHundredStepsAndQueuesTheRibbon) {
    BeamMoverRig r;
    r.mover(kBmtMover, 3, 100, 100, 40, 2.0f, 10.0f, 3.0f);
    r.ctx.view_position = {Ps2Float::from_host(1.5f), Ps2Float::from_host(-2.0f), Ps2Float::from_host(7.0f), {}};
    for (int i = 0; i < 3; ++i) {
        const uint32_t before = r.ctx.seed;
        // Cleared each round so that the size of 1 counts this tick's call alone. The loop
        // includes the placing tick, which must draw and queue just as the later ones do.
        r.game().deferred.calls.clear();
        r.tick();
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 200u) << "tick " << i;
        ASSERT_EQ(r.game().deferred.calls.size(), 1u) << "tick " << i;
        EXPECT_EQ(r.game().deferred.calls[0].value, 66u);
        EXPECT_EQ(r.game().deferred.calls[0].kind, deferred_kind::kBatches);
        // The argument carries the mover's row, which is what the ribbon builder needs to find the
        // ray again.
        EXPECT_EQ(r.game().deferred.calls[0].argument, kBmtMover);
    }
    // The tick copies the view position into these globals, and the ribbon builder reads them from
    // there to turn the quad towards the view.
    EXPECT_EQ(r.game().console_globals[bmt_g::kViewX], Ps2Float::from_host(1.5f).bits);
    EXPECT_EQ(r.game().console_globals[bmt_g::kViewY], Ps2Float::from_host(-2.0f).bits);
    EXPECT_EQ(r.game().console_globals[bmt_g::kViewZ], Ps2Float::from_host(7.0f).bits);
    // A full queue drops the tick's ribbon, but not its draws.
    r.game().deferred.calls.assign(64, deferred_call_of(0, 0));
    // The draw count must not depend on room in the queue. Otherwise a crowded frame would shift
    // the shared random sequence for whatever draws next.
    const uint32_t before = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 200u);
}

// Forty sparks a tick, each on the ray within 0.9 of its length from the
// end it starts at, flying away from that end no faster than the length over
// four lives, with the ray end's fourth lane carried along.
TEST(RaroviBeamMover, ThrowsFortySparksAlongTheRay) {
    struct Case {
        const char* what;
        float centre_z, factor;
        int life_low, life_high;  // bounds of the life byte
        float end_w;
    };
    // The life bounds grow with the frame factor: 2 to 5 at a factor of 1 and 5 to 10 at 2. An
    // infinite factor must end at 255, the top of the byte, and not wrap.
    const Case cases[] = {
        {"clear, frame factor 2", 30.0f, 2.0f, 5, 10, 1.0f},
        {"stopped by the floor", 12.0f, 1.0f, 2, 5, 0.0f},
        {"infinite frame factor: the longest life", 30.0f, std::numeric_limits<float>::infinity(), 255, 255, 1.0f},
    };
    for (const Case& c : cases) {
        BeamMoverRig r;
        ParticleSystem pool;
        r.ctx.particles = &pool;
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        r.mover(kBmtMover, 0, 100, 100, c.centre_z, 3.0f, 0.0f, 0.0f);
        r.moby(kBmtMover).position.w = Ps2Float::from_host(1.0f);
        r.tick();
        // The placing tick throws sparks as well, so they are dropped to leave the 40 of the
        // motion tick, whose start and end points are read below.
        r.run.particles.type60.clear();
        r.tick();
        const auto& sparks = r.run.particles.type60;
        ASSERT_EQ(sparks.size(), 40u) << c.what;
        const std::array<float, 3> s = r.at(), e = r.ray_end();
        // The ray is vertical here, so its length is the difference in z: 12 when clear, and 15 -
        // 8 = 7 when the floor stops it.
        const float len = std::fabs(e[2] - s[2]);
        int from_start = 0;
        for (const auto& k : sparks) {
            EXPECT_EQ(k.size.to_host(), 0.75f) << c.what;
            EXPECT_EQ(static_cast<uint32_t>(k.ints[0]), 0x604040FFu) << c.what;
            EXPECT_GE(k.ints[1], c.life_low) << c.what;
            EXPECT_LE(k.ints[1], c.life_high) << c.what;
            EXPECT_GE(k.ints[2], 0) << c.what;
            EXPECT_LT(k.ints[2], 255) << c.what;
            EXPECT_EQ(k.ints[3], 0) << c.what;
            EXPECT_FLOAT_EQ(k.position.x.to_host(), 100.0f) << c.what;
            EXPECT_FLOAT_EQ(k.position.y.to_host(), 100.0f) << c.what;
            EXPECT_EQ(k.velocity.x.to_host(), 0.0f) << c.what;
            EXPECT_EQ(k.velocity.y.to_host(), 0.0f) << c.what;
            // The ray runs down: a spark from the object falls, one from the end rises.
            const float vz = k.velocity.z.to_host(), z = k.position.z.to_host();
            const bool down = vz < 0;
            from_start += down ? 1 : 0;
            // Measured from the end the spark started at, so one bound serves both directions: at
            // most 0.9 * 12 = 10.8 on the clear ray and 6.3 on the stopped one.
            const float from = down ? s[2] - z : z - e[2];
            EXPECT_GE(from, -1e-4f) << c.what;
            EXPECT_LE(from, 0.9f * len + 1e-4f) << c.what;
            // A life held at 255 no longer follows the frame factor, so the speed bound is skipped
            // there. Elsewhere a life of 5 on a 12 unit ray allows at most 12 / 20 = 0.6 a tick.
            if (c.life_low < 255) {
                EXPECT_LE(std::fabs(vz), len / (4.0f * static_cast<float>(k.ints[1])) + 1e-5f) << c.what;
            }
            const float w = k.position.w.to_host();
            const float j = from / len;
            // The fourth lane is blended between the two ends like the position. On the stopped
            // ray a spark halfway from the object has 1 + 0.5 * (0 - 1) = 0.5 and a fourth
            // velocity lane of -0.5, while one from the end has +0.5. On the clear ray both ends
            // hold 1, so the lane stays 1 and its velocity 0.
            EXPECT_NEAR(w, down ? 1.0f + j * (c.end_w - 1.0f) : c.end_w + j * (1.0f - c.end_w), 1e-5f) << c.what;
            EXPECT_NEAR(k.velocity.w.to_host(), (down ? 1.0f : -1.0f) * j * (c.end_w - 1.0f), 1e-5f) << c.what;
        }
        // Both ends must send out some sparks. The seed is fixed, so the split is the same in
        // every run.
        EXPECT_GT(from_start, 0) << c.what;
        EXPECT_LT(from_start, 40) << c.what;
    }
}

TEST(RaroviBeamMover, ABlockTooShortDoesNothing) {
    BeamMoverRig r;
    r.mover(kBmtMover, 0, 100, 100, 40, 3.0f, 0.0f, 2.0f);
    // The block is cut after the rig has filled it, so the kind, radius and speed were valid and
    // the length alone makes the update back out.
    r.moby(kBmtMover).pvars.resize(51);
    const uint32_t seed = r.ctx.seed;
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.moby(kBmtMover).state, 0);
    EXPECT_EQ(r.at(), (std::array<float, 3>{100, 100, 40}));
    // An unchanged seed shows that the update returns before its first draw, not just before it
    // writes.
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_TRUE(r.game().deferred.calls.empty());
    EXPECT_EQ(r.moby(kBmtMover).pvars.size(), 51u) << "never grown";
    EXPECT_FALSE(beam_mover_ribbon_fx(r.ctx.table, r.game(), kBmtMover).has_value());
    // The table's size is one past its last row. The builder must answer with no batch instead of
    // reading there.
    EXPECT_FALSE(beam_mover_ribbon_fx(r.ctx.table, r.game(), r.ctx.table.size()).has_value());
}

// ---- The ribbon ----------------------------------------------------------------------

TEST(RaroviBeamMover, TheRibbonFacesTheView) {
    struct Case {
        const char* what;
        bool view_set;
        std::array<float, 3> view;
        float half_width_y;  // the ribbon's half width, along y here
    };
    // The width runs along ray x view. The ray points up, so a view towards +x gives +y and the
    // full 0.1. A view on the ray's own line gives a zero product and no width. From 100, 100 the
    // origin lies along (-1, -1), so the width splits evenly over x and y: 0.1 / sqrt(2) = 0.0707,
    // with y negative.
    const Case cases[] = {
        {"seen from the side", true, {110, 100, 26}, 0.1f},
        {"seen along the ray: no width", true, {100, 100, 50}, 0.0f},
        {"no view words: the view at the origin", false, {}, -0.0707107f},
    };
    for (const Case& c : cases) {
        BeamMoverRig r;
        r.mover(kBmtMover, 0, 100, 100, 20, 0.0f, 0.0f, 0.0f);
        // No tick runs in this test. The state and the ray end are written by hand, so the builder
        // is tested apart from the motion, on a ray from z 20 to 32.
        r.moby(kBmtMover).state = 1;
        r.set(kBmtMover, bmt_p::kRayEnd, 100);
        r.set(kBmtMover, bmt_p::kRayEnd + 4, 100);
        r.set(kBmtMover, bmt_p::kRayEnd + 8, 32);
        if (c.view_set) {
            r.game().console_globals[bmt_g::kViewX] = Ps2Float::from_host(c.view[0]).bits;
            r.game().console_globals[bmt_g::kViewY] = Ps2Float::from_host(c.view[1]).bits;
            r.game().console_globals[bmt_g::kViewZ] = Ps2Float::from_host(c.view[2]).bits;
        }
        const FxBatch b = beam_mover_ribbon_fx(r.ctx.table, r.game(), kBmtMover);
        ASSERT_TRUE(b.has_value()) << c.what;
        EXPECT_EQ(b->texture, 14u) << c.what;
        EXPECT_EQ(b->flag_a, 1) << c.what;
        ASSERT_EQ(b->prims.size(), 1u) << c.what;
        const FxPrim& q = b->prims[0];
        // The first coordinate runs along the ray, 0 at corners 0 and 1 and 1 at corners 2 and 3.
        // The second runs across its width.
        EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}})) << c.what;
        for (uint32_t colour : q.colours) EXPECT_EQ(colour, 0x80243278u) << c.what;
        // From half a unit along the ray to its end.
        EXPECT_NEAR(q.corners[0][2], 20.5f, 1e-5f) << c.what;
        EXPECT_NEAR(q.corners[2][2], 32.0f, 1e-5f) << c.what;
        // Corners 0 and 1 lie on opposite sides of the ray at its near end, so a negative half
        // width swaps them.
        EXPECT_NEAR(q.corners[0][1], 100.0f - c.half_width_y, 1e-5f) << c.what;
        EXPECT_NEAR(q.corners[1][1], 100.0f + c.half_width_y, 1e-5f) << c.what;
        for (const auto& corner : q.corners)
            for (float lane : corner) EXPECT_TRUE(std::isfinite(lane)) << c.what;
    }
}

// ---- Headless ------------------------------------------------------------------------

// A wheel, a tilted pendulum, a vertical slide and a wheel whose ray the
// floor stops, with a stander in a ray's sweep, 600 ticks.
struct BeamMoverRun {
    BeamMoverRig r;
    BeamMoverRun() {
        r.mover(1, 0, 100, 100, 30, 3.0f, 0.0f, 2.0f, 0.4f);
        r.mover(3, 4, 110, 110, 35, 4.0f, 60.0f, 3.0f, 1.2f);
        r.mover(4, 2, 120, 100, 25, 2.0f, 0.0f, 1.5f, 0.0f);
        r.mover(5, 0, 130, 120, 12, 3.0f, 45.0f, 5.0f, -0.7f);
        r.moby(kBmtTarget).class_id = 77;
        // This point lies in the plane of the first wheel, at the height of its centre and 2 units
        // out: 100 - 2 * sin(0.4) = 99.2212 and 100 + 2 * cos(0.4) = 101.8421. The turning ray
        // passes over it, so hits come and go during the run.
        r.stand(kBmtTarget, 99.2212f, 101.8421f, 30);
        r.moby(kBmtTarget).state = 1;
    }
    void tick(uint64_t t) {
        // The view sweeps 40 units in x and starts over, so the ribbons keep turning and their
        // corners feed changing values into the digest.
        r.ctx.view_position = {Ps2Float::from_host(100.0f + static_cast<float>(t % 40)), Ps2Float::from_host(90.0f),
                               Ps2Float::from_host(20.0f), {}};
        // Four movers queue a call each per tick, so without this the 64 places would be full
        // after 16 ticks and later ribbons would be dropped.
        r.game().deferred.calls.clear();
        r.moby(kBmtTarget).damage_slot = 255;
        ++r.ctx.frame;
        // The movers share one random seed, so their order is part of the pinned result. Swapping
        // two rows would give them each other's draws.
        for (uint64_t s : {1u, 3u, 4u, 5u}) rarovi_beam_mover_update(r.ctx, s);
    }
};

// The ribbon is rebuilt here from the rows and the view globals, so a change in either the stored
// ray or the quad built from it shows up.
void beam_mover_digest(Digest& d, const std::unique_ptr<BeamMoverRun>& run) {
    for (uint64_t s : {1u, 3u, 4u, 5u}) {
        const MobyRecord& m = run->r.moby(s);
        d.add(m.state, m.position, m.matrix, m.anim.speed, m.pvars);
        const FxBatch b = beam_mover_ribbon_fx(run->r.ctx.table, run->r.game(), s);
        if (b)
            for (const auto& corner : b->prims[0].corners) d.add(corner);
    }
    // The seed covers the number of draws, which the positions and pvars alone might not reveal.
    d.add(run->r.ctx.seed, run->r.moby(kBmtTarget).damage_slot);
    d.add(static_cast<uint64_t>(run->r.game().deferred.calls.size()));
}

// Pinned results for this exact set of movers, seed, view path and update order. Changing one of
// these, or the fields that go into the digest, calls for new values.
const test::GoldenDigests kBeamMoverGoldens[] = {
    {"RaroviBeamMovers", 600, 0x18453a7679d73597,
     {0x0c25b92c852c15b1, 0xf5d97d3ba52ee404, 0x0432db52169d86cb, 0xf43538b2f739cfea, 0x47bbec5e200e03a3,
      0x2b78ed1e873b250b, 0x6a0d74e6d3b57825, 0xdfbc8b1e3dd775f3, 0xb7be850b2c9c60b1, 0x578eec96eb8b8d78,
      0xe4d9a9d1b0a37443}},
};

TEST(RaroviBeamMoverHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BeamMoverRun>(); };
    const auto tick = [](std::unique_ptr<BeamMoverRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, beam_mover_digest, 600);
    // A second run from a newly built rig must match the first. This separates state carried over
    // between runs from a real change in behaviour, which the golden check catches.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, beam_mover_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBeamMoverGoldens, "RaroviBeamMovers", digests));
    // A run that froze would still repeat itself perfectly, so most of the digests must also
    // differ from one another.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
