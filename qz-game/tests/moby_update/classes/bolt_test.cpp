// Bolts: the class table, the set-up probe, the reach by body, the resting
// pose against a plainly written model, glints, flight and landing, the
// fall-out and dead-hero rules, the far removal during scenes, collection
// and its credit, and a headless walk over four bolts with pinned digests.
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The glint slot is a 16-bit index at private offset 108. The tests below read 0xffff from it when
// the bolt holds no glint.
uint16_t bolt_glint_slot_of(const test::BoltLevel& b, uint64_t slot) { return pvar_read_u16(b.level.table, slot, 108); }
// The countdown to the next glint is a 16-bit tick count at private offset 110. Set-up and each
// expiry draw it anew.
uint16_t bolt_glint_countdown_of(const test::BoltLevel& b, uint64_t slot) {
    return pvar_read_u16(b.level.table, slot, 110);
}

// Classes 12 and 17 lie just outside the range 13..16 and pin what an unlisted class gets: value
// 1, no scale factor and the default probe and spin figures, while the glint offset is taken from
// the nearest listed class.
TEST(BoltClassRow, FiguresByClass) {
    struct Row {
        uint16_t id;
        int32_t value;
        float radius, step, middle, factor;  // factor 0: none
        float glint_x;
    };
    const Row rows[] = {
        {12, 1, 0.25f, 0.0175f, -0.35f, 0, 0.14f},     {13, 1, 0.15f, 0.04f, -0.25f, 0.65f, 0.14f},
        {14, 5, 0.23f, 0.03f, -0.5f, 0.7f, 0.07f},     {15, 20, 0.23f, 0.025f, -0.4f, 0.75f, 0.07f},
        {16, 50, 0.25f, 0.0175f, -0.35f, 0.6f, 0.07f}, {17, 1, 0.25f, 0.0175f, -0.35f, 0, 0.07f},
    };
    for (const Row& r : rows) {
        const BoltClassRow c = bolt_class_row(r.id);
        EXPECT_EQ(c.value, r.value) << r.id;
        EXPECT_EQ(c.probe_radius, f(r.radius)) << r.id;
        EXPECT_EQ(c.spin_step, f(r.step)) << r.id;
        EXPECT_EQ(c.middle_angle, f(r.middle)) << r.id;
        // The optional is checked for presence first, so the dereference below is reached only for
        // rows that name a factor. A missing factor is a different answer from a factor of 0.
        EXPECT_EQ(c.scale_factor.has_value(), r.factor != 0) << r.id;
        if (r.factor != 0) {
            EXPECT_EQ(*c.scale_factor, f(r.factor)) << r.id;
        }
        EXPECT_EQ(c.glint_offset.x, f(r.glint_x)) << r.id;
    }
    EXPECT_EQ(bolt_class_row(12).glint_offset.z, f(-0.15f)) << "below 13: class 13's glint";
    EXPECT_EQ(bolt_class_row(17).glint_offset.z, f(0.22f)) << "above 16: class 16's glint";
}

// The conversion truncates toward zero to a 32-bit integer, saturating at its ends, and keeps the
// low byte. So 300 gives 300 - 256 = 44, -3 gives 253 and -0.5 gives 0. At 2^31 the integer is
// held at 0x7fffffff, whose low byte is 255, while -2^31 is 0x80000000 with low byte 0.
TEST(BoltCounterByte, Conversions) {
    const std::pair<float, uint8_t> cases[] = {{0.0f, 0},     {0.99f, 0},           {1.0f, 1},          {35.7f, 35},
                                               {255.9f, 255}, {256.0f, 0},          {300.0f, 44},       {-3.0f, 253},
                                               {-0.5f, 0},    {2147483648.0f, 255}, {-2147483648.0f, 0}};
    for (const auto& [x, want] : cases) EXPECT_EQ(bolt_counter_byte(f(x)), want) << x;
}

// ---- Set-up ---------------------------------------------------------------------------

TEST(BoltSetup, ProbeKeepFlagAndScale) {
    // Both z and rest_z are heights above kBoltFloor, the first where the bolt is placed and the
    // second where its rest point must end up.
    struct Case {
        const char* what;
        float z;
        uint8_t keep;
        float rest_z;
    };
    const Case cases[] = {
        {"over the floor: rests on it", 1.0f, 0, 0.0f},
        {"keep flag: rests where placed", 1.0f, 1, 1.0f},
        {"floor more than 3 below: rests where placed", 5.0f, 0, 5.0f},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 0);
        b.place(1, 13, 4.0f, 4.0f, c.z);
        // Private byte 84 is the keep flag. It must be written before the first update, because
        // that update does the set-up and reads it.
        b.level.table.records[1].pvars[84] = c.keep;
        ServicesContext ctx = b.context(5);
        const uint32_t before = ctx.seed;
        // One update takes a fresh bolt through set-up and straight into state 3, the resting
        // state. The seed is kept in the context, so comparing it before and after counts the
        // random draws made.
        bolt_update(ctx, 1);
        const MobyRecord& m = b.level.table.records[1];
        EXPECT_EQ(m.state, 3) << c.what;
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), 4u) << c.what << ": direction, two angles, countdown";
        EXPECT_EQ(pvar_read_word(b.level.table, 1, 8), f(test::kBoltFloor + c.rest_z)) << c.what;
        const Ps2Vec angles = pvar_read_vec4(b.level.table, 1, 16);
        EXPECT_EQ(angles.x, f(0)) << c.what;
        EXPECT_LT(std::fabs(angles.y.to_host()), 1e-6f) << c.what << ": level ground";
        EXPECT_EQ(angles.z, f(0)) << c.what;
        // Class 13 has the factor 0.65 in its class row, and it arrives here as the record's
        // scale.
        EXPECT_EQ(m.scale, f(0.65f)) << c.what;
        EXPECT_EQ(m.activation_distance, 32) << c.what;
        EXPECT_EQ(m.spawn_mark, 32) << c.what;
        EXPECT_EQ(m.reserved_byte, 20) << c.what;
        EXPECT_NE(m.flags & moby_flag::kStoredMatrix, 0) << c.what;
        EXPECT_EQ(bolt_glint_slot_of(b, 1), 0xffff) << c.what;
        EXPECT_LE(bolt_glint_countdown_of(b, 1), 600) << c.what;
        // Private offset 104 keeps the height at which the bolt was placed, not the one it rests
        // at. In the first case the rest point is on the floor while this word stays 1 above it.
        // The fall-out rule in flight compares against this word.
        EXPECT_EQ(pvar_read_word(b.level.table, 1, 104), f(test::kBoltFloor + c.z)) << c.what;
    }
}

TEST(BoltSetup, NoTemplateGivesScaleZero) {
    test::BoltLevel b(1, 0);
    // With the class template gone there is no base scale for class 15's factor of 0.75 to act on,
    // so the result is 0 and not 0.75.
    b.level.classes->templates.erase(15);
    b.place(1, 15, 4.0f, 4.0f, 1.0f);
    ServicesContext ctx = b.context(5);
    bolt_update(ctx, 1);
    EXPECT_EQ(b.level.table.records[1].scale, f(0.0f));
}

TEST(BoltUpdate, SceneHidesAndStateAbove4DoesNothing) {
    test::BoltLevel b(1, 0);
    b.place(1, 13, 4.0f, 4.0f, 1.0f);
    // State 5 is past the last bolt state, 4, so what still changes here comes from the part of
    // the update that runs whatever the state: the always-active byte and the simple flag, which
    // follow the scene mode.
    b.level.table.records[1].state = 5;
    b.level.game.flow_mode = 2;
    ServicesContext ctx = b.context(5);
    const uint32_t before = ctx.seed;
    bolt_update(ctx, 1);
    EXPECT_EQ(b.level.table.records[1].always_active, 0);
    EXPECT_NE(b.level.table.records[1].flags & moby_flag::kSimple, 0);
    // An unchanged seed shows that neither set-up nor a glint ran, as both of them draw random
    // numbers.
    EXPECT_EQ(ctx.seed, before);
    // The same context is used again after the mode changes, so the update has to look at the
    // game's current mode at the time of the call. Leaving the scene must undo both marks.
    b.level.game.flow_mode = 0;
    bolt_update(ctx, 1);
    EXPECT_EQ(b.level.table.records[1].always_active, 1);
    EXPECT_EQ(b.level.table.records[1].flags & moby_flag::kSimple, 0);
}

// ---- Reach ------------------------------------------------------------------------------

TEST(BoltReach, ByBodyWideFlagAndSnapshot) {
    // The h and v columns are the expected horizontal and vertical limits. The wide flag matters
    // for the hero's own body: with body 1 it is set as well, and the reach stays at 2.125 and
    // 1.25.
    struct Case {
        const char* what;
        uint64_t frame;
        uint8_t body;
        uint8_t wide;
        int override_kind;  // -1 none
        uint8_t override_body;
        float h, v;
    };
    const Case cases[] = {
        {"frame 0: the smallest reach", 0, 0, 0, -1, 0, 2.125f, 1.25f},
        {"the hero", 5, 0, 0, -1, 0, 3.0f, 1.75f},
        {"the hero, wide reach", 5, 0, 1, -1, 0, 12.0f, 4.5f},
        {"body 1", 5, 1, 1, -1, 0, 2.125f, 1.25f},
        {"body 2", 5, 2, 0, -1, 0, 15.0f, 3.0f},
        {"body 3 counts as the hero", 5, 3, 0, -1, 0, 3.0f, 1.75f},
        {"a snapshot's kind 5 puts on body 2", 5, 0, 0, 5, 2, 15.0f, 3.0f},
        {"a snapshot's kind 6 takes body 2 off", 5, 2, 0, 6, 0, 3.0f, 1.75f},
        {"another kind changes nothing", 5, 2, 0, 1, 0, 15.0f, 3.0f},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 0);
        b.level.hero.active_body = c.body;
        b.level.game.wide_reach = c.wide;
        if (c.override_kind >= 0) {
            HeroSnapshot s;
            // The override goes into entry 1 while entry 0 keeps its default, so a lookup that
            // stopped at the first entry would miss it.
            s.overrides[1].kind = uint8_t(c.override_kind);
            s.overrides[1].byte_arg = c.override_body;
            // The snapshot carries the frame it was taken in. It is stamped with the context's own
            // frame here, since one from another frame is ignored.
            b.level.game.hero_snapshot_cache = std::make_pair(c.frame, s);
        }
        ServicesContext ctx = b.context(c.frame);
        const BoltReach r = bolt_reach(ctx);
        EXPECT_EQ(r.horizontal, f(c.h)) << c.what;
        EXPECT_EQ(r.vertical, f(c.v)) << c.what;
    }
}

TEST(BoltReach, SnapshotOfAnotherFrameOrEmptyIsIgnored) {
    // A state word of 2 marks a snapshot whose overrides must not be used, and 0 one that may be
    // used. Both are tried with a stale stamp first, where the word makes no difference.
    for (const uint64_t state_word : {uint64_t{0}, uint64_t{2}}) {
        test::BoltLevel b(1, 0);
        HeroSnapshot s;
        s.state_word = state_word;
        s.overrides[0].kind = 5;
        s.overrides[0].byte_arg = 2;
        b.level.game.hero_snapshot_cache = std::make_pair(uint64_t{4}, s);
        ServicesContext ctx = b.context(5);
        EXPECT_EQ(bolt_reach(ctx).horizontal, f(3.0f)) << "stamped at another frame";
        // Restamping the snapshot to frame 5 makes it current. With state word 0 its kind 5
        // override now puts on body 2 and the reach grows from 3 to 15, while with state word 2 it
        // stays at 3.
        b.level.game.hero_snapshot_cache->first = 5;
        ServicesContext now = b.context(5);
        EXPECT_EQ(bolt_reach(now).horizontal, f(state_word == 2 ? 3.0f : 15.0f)) << state_word;
    }
}

TEST(BoltReach, StrictlyInside) {
    // dx is how far the hero stands from the bolt along x, and dz is the bolt's height minus the
    // hero's. The limits are the plain hero's 3 and 1.75, and a distance equal to a limit is
    // outside.
    struct Case {
        float dx, dz;
        bool in;
    };
    const Case cases[] = {{2.9f, 0.0f, true},   {3.0f, 0.0f, false}, {0.0f, 1.7f, true},
                          {0.0f, 1.75f, false}, {0.0f, -1.7f, true}, {0.0f, -1.75f, false}};
    for (const Case& c : cases) {
        test::BoltLevel b(1, 0);
        b.place(1, 13, 4.0f, 4.0f, 2.0f);
        // The sums at the limits are exact in binary floating point, for instance 4 + 3 = 7 and 2
        // - 1.75 = 0.25, so these cases test the strict comparison itself and not a rounding error
        // beside it.
        b.hero_at(4.0f + c.dx, 4.0f, 2.0f - c.dz);
        ServicesContext ctx = b.context(5);
        EXPECT_EQ(bolt_in_reach(ctx, 1), c.in) << c.dx << " " << c.dz;
    }
}

// ---- The resting pose against a plain model --------------------------------------------

// The pose written out plainly: the two angles stepped and wrapped, the spun
// rows times the rest rows, the point pushed out along the rest normal and
// the spun x axis.
struct BoltPlainPose {
    // a and b are the stepped angles as they must be stored back at private offsets 80 and 88. The
    // rows and the position are what the moby record must hold after the same step.
    Ps2Float a, b;
    Ps2Mat34 rows;
    Ps2Vec position;
};

// Pi is taken off twice instead of 2 pi once, because each console operation rounds and the
// results are compared word for word.
Ps2Float bolt_plain_wrap(Ps2Float x) {
    const Ps2Float pi = ps2::kPi;
    // For positive angles pi itself already wraps, and the words order like the values, so an
    // integer comparison is enough.
    if (!x.negative() && x.bits >= pi.bits) return ps2_sub(ps2_sub(x, pi), pi);
    // On the negative side the mask drops the sign and the two lowest bits. So -pi, 0xC0490FDB,
    // becomes 0x40490FD8 and stays as it is, while 0xC0490FDF becomes 0x40490FDC, which is above
    // pi, and wraps. The two sides are therefore not mirror images.
    if (x.negative() && ((x.bits & 0x7ffffffcu) > pi.bits)) return ps2_add(ps2_add(x, pi), pi);
    return x;
}

BoltPlainPose bolt_plain_pose(uint16_t cls, bool reversed, Ps2Float a, Ps2Float b, const Ps2Vec& rp, const Ps2Vec& ra) {
    const BoltClassRow row = bolt_class_row(cls);
    BoltPlainPose p;
    // The direction flag turns both spins around: normally the first angle goes down by the
    // class's step and the second up by 0.0125, and reversed it is the other way round. The step
    // comes before the matrices, so the pose shows the new angles.
    p.a = bolt_plain_wrap(reversed ? ps2_add(a, row.spin_step) : ps2_sub(a, row.spin_step));
    p.b = bolt_plain_wrap(reversed ? ps2_sub(b, f(0.0125f)) : ps2_add(b, f(0.0125f)));
    const Ps2Mat34 spun = formats::euler_to_matrix(p.a, row.middle_angle, p.b);
    const Ps2Mat34 rest = formats::euler_to_matrix(ra.x, ra.y, ra.z);
    for (size_t i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            // The products are added in the fixed order x, y, z. Console addition rounds at every
            // step, so another order could give other low bits and fail the exact comparison in
            // the tests.
            Ps2Float s = ps2_mul(spun[i].x, rest[0][k]);
            s = ps2_add(s, ps2_mul(spun[i].y, rest[1][k]));
            s = ps2_add(s, ps2_mul(spun[i].z, rest[2][k]));
            p.rows[i][k] = s;
        }
    for (int k = 0; k < 3; ++k) {
        // The third rest row is the normal of the ground the bolt rests on, so this offset lifts
        // the bolt off the surface. The other one follows the spun x axis and so makes the
        // position circle as the bolt turns.
        const Ps2Float n = ps2_mul(rest[2][k], row.normal_offset);
        const Ps2Float x = ps2_mul(p.rows[0][k], row.axis_offset);
        p.position[k] = ps2_add(ps2_add(rp[k], n), x);
    }
    // The w lane takes no part in the offsets and is carried over, so that whole vectors can be
    // compared.
    p.position.w = rp.w;
    return p;
}

TEST(BoltPose, MatchesThePlainModel) {
    struct Case {
        uint16_t cls;
        bool reversed;
        float a, b;
        std::array<float, 3> rest_angles;
    };
    // Several starts lie close to pi so that the step crosses it. For class 15, -3.13 - 0.025 =
    // -3.155 wraps to about 3.128, and 3.14 + 0.0125 = 3.1525 wraps to about -3.131. Class 20
    // checks the default row.
    const Case cases[] = {
        {13, false, 0.5f, -0.5f, {0, 0, 0}},          {14, true, 0.5f, -0.5f, {0, 0.3f, 1.2f}},
        {15, false, -3.13f, 3.14f, {0, 0.7f, -2.0f}}, {16, true, 3.13f, -3.14f, {0, 0.1f, 3.0f}},
        {16, false, 3.1415925f, 0.0f, {0, 0, 0}},     {13, true, -3.1415925f, 0.0f, {0, 0.5f, 0.5f}},
        {20, false, 1.0f, 2.0f, {0, 0.2f, 0.2f}},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 0);
        b.place(1, c.cls, 4.0f, 4.0f, 0.5f);
        MobyArray& t = b.level.table;
        // State 3 is set by hand so that no set-up runs, which would replace the rest pose and the
        // angles written below with probed and drawn ones.
        t.records[1].state = 3;
        const Ps2Vec rp{f(4.25f), f(3.5f), f(0.125f), f(0)};
        const Ps2Vec ra{f(c.rest_angles[0]), f(c.rest_angles[1]), f(c.rest_angles[2]), f(0)};
        pvar_write_vec4(t, 1, 0, rp);
        pvar_write_vec4(t, 1, 16, ra);
        // The two spin angles are at private offsets 80 and 88, and the direction flag is the byte
        // at 85. Offset 84 next to it is the keep flag of set-up.
        pvar_write_f32(t, 1, 80, f(c.a));
        pvar_write_f32(t, 1, 88, f(c.b));
        pvar_write_u8(t, 1, 85, c.reversed ? 1 : 0);
        ServicesContext ctx = b.context(5);
        const Ps2Vec world = bolt_pose(ctx, 1);
        const BoltPlainPose want = bolt_plain_pose(c.cls, c.reversed, f(c.a), f(c.b), rp, ra);
        // The return value is the world rest point, without the lift and the circling. Those go
        // only into the record's position, checked below.
        EXPECT_EQ(world, rp) << c.cls;
        EXPECT_EQ(pvar_read_word(t, 1, 80), want.a) << c.cls << " " << c.a;
        EXPECT_EQ(pvar_read_word(t, 1, 88), want.b) << c.cls << " " << c.b;
        EXPECT_EQ(t.records[1].position, want.position) << c.cls;
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 4; ++k)
                EXPECT_EQ(t.records[1].matrix[4 * i + k], want.rows[i][int(k)]) << c.cls << " " << i << k;
    }
}

TEST(BoltPose, AnAngleReachingPiExactlyIsWrapped) {
    // B steps up by 0.0125: from the angle below pi whose step lands on pi.
    Ps2Float b = ps2_sub(ps2::kPi, f(0.0125f));
    // Subtracting 0.0125 from pi and adding it again may not give pi back because of rounding. The
    // search moves the word up one unit at a time, for at most 16 steps, and the assertion below
    // stops the test if none of them works.
    for (int k = 0; k < 16 && ps2_add(b, f(0.0125f)) != ps2::kPi; ++k) b = Ps2Float::from_bits(b.bits + 1);
    ASSERT_EQ(ps2_add(b, f(0.0125f)), ps2::kPi);
    test::BoltLevel l(1, 0);
    l.place(1, 13, 4.0f, 4.0f, 0.5f);
    l.level.table.records[1].state = 3;
    pvar_write_f32(l.level.table, 1, 88, b);
    ServicesContext ctx = l.context(5);
    bolt_pose(ctx, 1);
    EXPECT_EQ(pvar_read_word(l.level.table, 1, 88), bolt_plain_wrap(ps2::kPi));
    // Pi - pi - pi is -pi, so a wrapped angle is negative. If pi were left alone, the word would
    // still be positive.
    EXPECT_TRUE(pvar_read_word(l.level.table, 1, 88).negative());
}

// The spun rows over the angle words that matter to the console operations:
// zeros of either sign and with a stray fraction (the matrix leaves those
// axes out), the smallest and largest exponents (products that underflow to
// signed zeros, saturated sums), the edges of the wrap at pi, and drawn
// words; each on flat ground (rest angles 0, -0 or a stray zero) and on
// tilted ground, for every class's middle angle. Every word of the rows and
// of the position is the plain model's.
TEST(BoltPose, MatchesThePlainModelOverTheAngleWords) {
    std::vector<uint32_t> words = {0x00000000u, 0x80000000u, 0x00400001u, 0x807FFFFFu, 0x00800000u, 0x80800000u,
                                   0x01000000u, 0x0C000001u, 0x8C7FFFFFu, 0x3F800000u, 0xBF800000u, 0x3C23D70Au,
                                   0x40490FDAu, 0x40490FDBu, 0xC0490FDBu, 0xC0490FDFu, 0x3FC90FDBu, 0xBFC90FDBu,
                                   0x7F7FFFFFu, 0xFF7FFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x4F000000u, 0x3D4CCCCDu};
    uint32_t seed = 0x1234567u;
    for (int k = 0; k < 40; ++k) {
        // The generator is written out with a fixed seed and unsigned wrap-around, so every run
        // draws the same 40 words. Together with the 24 listed ones that makes 64.
        seed = seed * 1103515245u + 12345u;
        // Angles within a turn (exponents 100 .. 128), the sign drawn.
        words.push_back((seed & 0x807FFFFFu) | (uint32_t(100 + (seed >> 8) % 29) << 23));
    }
    const std::array<std::array<uint32_t, 3>, 5> rests = {{{0, 0, 0},
                                                           {0x80000000u, 0x80000000u, 0x80000000u},
                                                           {0x00000001u, 0x00000000u, 0x807FFFFFu},
                                                           {0, 0x3E99999Au, 0x3F99999Au},
                                                           {0x3C000000u, 0xBF000000u, 0xC0400000u}}};
    const uint16_t classes[] = {13, 14, 15, 16, 20};
    size_t compared = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint16_t cls = classes[i % 5];
        const std::array<uint32_t, 3>& rest = rests[i % rests.size()];
        // Since 7 has no factor in common with the 64 words, 7i + 3 modulo 64 visits each word
        // once, so every word is used as the second angle too. It never picks the word of the
        // first angle, as 6i + 3 is odd and cannot be a multiple of 64.
        const Ps2Float a = Ps2Float::from_bits(words[i]), b = Ps2Float::from_bits(words[(i * 7 + 3) % words.size()]);
        for (const bool reversed : {false, true}) {
            // The level is built anew for each comparison because bolt_pose writes the stepped
            // angles back, and a second call would start from those.
            test::BoltLevel l(1, 0);
            l.place(1, cls, 4.0f, 4.0f, 0.5f);
            MobyArray& t = l.level.table;
            t.records[1].state = 3;
            const Ps2Vec rp{f(4.25f), f(3.5f), f(0.125f), f(0)};
            const Ps2Vec ra{Ps2Float::from_bits(rest[0]), Ps2Float::from_bits(rest[1]), Ps2Float::from_bits(rest[2]),
                            f(0)};
            pvar_write_vec4(t, 1, 0, rp);
            pvar_write_vec4(t, 1, 16, ra);
            pvar_write_f32(t, 1, 80, a);
            pvar_write_f32(t, 1, 88, b);
            pvar_write_u8(t, 1, 85, reversed ? 1 : 0);
            ServicesContext ctx = l.context(5);
            bolt_pose(ctx, 1);
            const BoltPlainPose want = bolt_plain_pose(cls, reversed, a, b, rp, ra);
            ASSERT_EQ(t.records[1].position, want.position) << std::hex << words[i] << " " << b.bits << " " << cls;
            // Words are compared by their bits, so a zero of the wrong sign counts as a
            // difference. The assertions stop at the first one, and the message gives the angle
            // words needed to repeat it.
            for (size_t r = 0; r < 3; ++r)
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(t.records[1].matrix[4 * r + k].bits, want.rows[r][int(k)].bits)
                        << std::hex << words[i] << " " << b.bits << " class " << std::dec << cls << " row " << r
                        << " lane " << k;
            ++compared;
        }
    }
    // The count, 2 * 64 = 128, shows that both directions ran for every word, so an empty loop
    // cannot pass as a success.
    EXPECT_EQ(compared, 2 * words.size());
}

// A platform in slot 2: flag 0x20 and its frame record at private offset 32
// (turn at +0, shift at +16, flags word at +60).
void bolt_platform_at(test::BoltLevel& l, float x, float y, float z, uint64_t slot = 2) {
    // The row is written directly, without running any platform class. It holds what bolt_attach
    // and bolt_pose look at when a bolt rides on it.
    MobyRecord& p = l.level.table.records[slot];
    p.class_id = 300;
    p.state = 1;
    p.flags |= moby_flag::kTarget;
    p.position = {f(x), f(y), f(z), f(0)};
    p.matrix = {};
    // With an identity turn, going into the platform's space is a plain subtraction of its
    // position, which keeps the expected numbers easy to follow.
    p.matrix[0] = p.matrix[5] = p.matrix[10] = p.matrix[15] = f(1);
    // The block must be given its size before the writes below, since assign also clears whatever
    // was there.
    p.pvars.assign(128, 0);
    // The word at private offset 8 says where the frame record begins, here at 32. The shift is at
    // +16 from there, hence offset 48 for its x in the next line.
    pvar_write_u32(l.level.table, slot, 8, 32);
    pvar_write_f32(l.level.table, slot, 48, f(0.1f));  // the shift's x
}

TEST(BoltPlatform, RidesAlongAndFallsWhenItGoes) {
    test::BoltLevel l(2, 0);
    bolt_platform_at(l, 20.0f, 20.0f, 8.0f);
    l.place(1, 14, 21.0f, 20.0f, 0.5f);
    MobyArray& t = l.level.table;
    // The state and the rest pose are written by hand, so the bolt starts at rest on the
    // platform's height without a probe having found it there.
    t.records[1].state = 3;
    const Ps2Vec rest_angles{f(0), f(0.3f), f(0.5f), f(0)};
    pvar_write_vec4(t, 1, 0, {f(21.0f), f(20.0f), f(8.0f), f(0)});
    pvar_write_vec4(t, 1, 16, rest_angles);
    ServicesContext ctx = l.context(5);
    bolt_attach(ctx, 1, kHitMoby, 2);
    // The platform word is the slot plus 1, so slot 2 is stored as 3 and 0 is left to mean that
    // there is no platform.
    EXPECT_EQ(pvar_read_u32(t, 1, 92), 3u);
    EXPECT_EQ(pvar_read_word(t, 1, 0), f(1.0f)) << "the rest point in the platform's space";
    bolt_attach(ctx, 1, kHitLevel, 2);
    bolt_attach(ctx, 1, kHitMoby, 99);
    EXPECT_EQ(pvar_read_word(t, 1, 0), f(1.0f)) << "only a moby hit of a valid slot attaches";

    // The platform moves by 2 along x: the rest pose follows it, and the
    // pose is the one a free bolt at the world rest pose has.
    t.records[2].position.x = f(22.0f);
    // The stored rest point is 1 along x in the platform's space, so with the platform at 22 the
    // world point is 22 + 1 = 23.
    const Ps2Vec world = bolt_pose(ctx, 1);
    EXPECT_EQ(world.x, f(23.0f));
    // bolt_pose has already stepped the stored angles, so the model is handed the angles with that
    // step undone and takes it again. Undoing a rounded step need not restore the last bit, which
    // is why this comparison has a tolerance where the free bolts' is exact.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(t.records[1].matrix[4 * 2 + k].to_host(),
                    bolt_plain_pose(14, false, ps2_add(pvar_read_word(t, 1, 80), bolt_class_row(14).spin_step),
                                    ps2_sub(pvar_read_word(t, 1, 88), f(0.0125f)), world, rest_angles)
                        .rows[2][int(k)]
                        .to_host(),
                    1e-5f)
            << k;

    // Resting on the floor it stays while the platform lives; once the
    // platform is gone it falls, thrown along its axes and the shift.
    EXPECT_EQ(t.records[1].state, 3);
    // State 254 marks the platform's row as removed. The bolt has no notice of it and finds out at
    // its next pose.
    t.records[2].state = 254;
    const Ps2Vec before = t.records[1].position;
    bolt_pose(ctx, 1);
    // Losing the platform puts the bolt into state 1, flight, and clears the platform word in the
    // same call. Otherwise the word would go on naming a row that may be filled by something else.
    EXPECT_EQ(t.records[1].state, 1);
    EXPECT_EQ(pvar_read_u32(t, 1, 92), 0u);
    const Ps2Vec v = pvar_read_vec4(t, 1, 32);
    const Ps2Mat34 rest = formats::euler_to_matrix(rest_angles.x, rest_angles.y, rest_angles.z);
    const float sixtieth = 1.0f / 60.0f;
    const float row0x = t.records[1].matrix[0].to_host();
    // The throw is one sixtieth of the rest normal plus one sixtieth of the bolt's own x axis, and
    // on top of that the platform's shift of 0.1, so the bolt keeps the motion of what carried it.
    EXPECT_NEAR(v.x.to_host(), rest[2].x.to_host() * sixtieth + row0x * sixtieth + 0.1f, 2e-4f);
    EXPECT_GT(t.records[1].position.x.to_host(), before.x.to_host()) << "moved by its throw";
    EXPECT_EQ(pvar_read_vec4(t, 1, 48), (Ps2Vec{f(0), f(0), f(0), f(1)}));
}

// The platform word is the platform's row + 1: a platform in row 0 (word 1)
// carries the bolt and, once it is gone, lets it fall like any other.
TEST(BoltPlatform, APlatformInRowZeroCarriesAndDropsItsBolt) {
    test::BoltLevel l(1, 0);
    // Row 0 is taken over by the platform here. A bolt that tested the slot itself against zero,
    // instead of the stored word, would treat it as having no platform.
    bolt_platform_at(l, 20.0f, 20.0f, 8.0f, 0);
    l.place(1, 13, 21.0f, 20.0f, 0.5f);
    MobyArray& t = l.level.table;
    t.records[1].state = 3;
    pvar_write_vec4(t, 1, 0, {f(21.0f), f(20.0f), f(8.0f), f(0)});
    ServicesContext ctx = l.context(5);
    bolt_attach(ctx, 1, kHitMoby, 0);
    ASSERT_EQ(pvar_read_u32(t, 1, 92), 1u);
    t.records[0].position.x = f(22.0f);
    EXPECT_EQ(bolt_pose(ctx, 1).x, f(23.0f)) << "it rides along";
    EXPECT_EQ(t.records[1].state, 3);
    t.records[0].state = 254;
    bolt_pose(ctx, 1);
    EXPECT_EQ(t.records[1].state, 1) << "it falls once the platform is gone";
    EXPECT_EQ(pvar_read_u32(t, 1, 92), 0u);
}

TEST(BoltCollect, SteersUpWhileBelowTheHeroInHisFrame) {
    // The hero tilted by 30 degrees about y: what lies ahead of him
    // (positive x), a little below his feet, is below him in his own frame.
    for (const float dx : {-2.0f, 2.0f}) {
        // The last two arguments put the hero at x 20, y 20, and the bolt is placed 2 in front of
        // or behind him.
        test::BoltLevel l(1, 0, 20.0f, 20.0f);
        // The rows are the hero's axes. Measured from his feet, the bolt's height in his frame is
        // -0.5 * dx - 0.866 * 0.5. That is about -1.43 for dx 2, below him, and about 0.57 for dx
        // -2, above him, although the bolt's world height is the same in both.
        l.level.hero.rotation_matrix = {Ps2Vec{f(0.8660254f), f(0), f(0.5f), f(0)}, Ps2Vec{f(0), f(1), f(0), f(0)},
                                        Ps2Vec{f(-0.5f), f(0), f(0.8660254f), f(0)}, Ps2Vec{f(0), f(0), f(0), f(1)}};
        l.level.hero.head_point = {f(40), f(40), f(20), f(0)};
        l.place(1, 13, 20.0f + dx, 20.0f, -0.5f);
        MobyArray& t = l.level.table;
        // State 4 is the flight to the collector. It is entered directly, so no speed has been
        // drawn and the velocity starts at zero, which leaves the steering as its only source.
        t.records[1].state = 4;
        pvar_write_u32(t, 1, 96, 1);  // the hero's moby, slot 0
        ServicesContext ctx = l.context(5);
        bolt_update(ctx, 1);
        const Ps2Vec v = pvar_read_vec4(t, 1, 32);
        const float speed = std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host());
        if (dx > 0) {
            EXPECT_NEAR(speed, 0.013888889f, 1e-6f) << "steered up by 1/72";
            // The homing step at private offset 100 grows tick by tick during the approach. It is
            // held at zero while the bolt is still being steered up, so the two motions do not run
            // at once.
            EXPECT_EQ(pvar_read_word(t, 1, 100), f(0)) << "the homing step waits";
        } else {
            EXPECT_EQ(speed, 0.0f) << "above him: no steering";
            EXPECT_EQ(pvar_read_word(t, 1, 100), f(0.0044444446f));
        }
    }
}

TEST(BoltFlight, CaughtInFlightAtADrawnSpeed) {
    // Row 1 is the source and row 2 the first dynamic row, which is where the spawned bolt goes.
    // The hero is half a unit from it, well within reach.
    test::BoltLevel b(1, 2, 8.0f, 8.0f);
    ServicesContext ctx = b.context(5);
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(8.5f), f(8), f(8.1f), f(0)}, {f(0), f(0), f(-0.05f), f(0)}, 1, 1, false));
    // The draw is made on a copy of the seed, so the bolt's own sequence is left alone. It is a
    // speed of 3 to 7 units a second, divided by 60 to give units a tick.
    uint32_t copy = ctx.seed;
    const float want = ps2_div(ps2_rand_float(copy, f(3.0f), f(7.0f)), f(60.0f)).to_host();
    b.level.game.last_hit_frame = 5;  // inside the sound window
    bolt_update(ctx, 2);
    ASSERT_EQ(b.level.table.records[2].state, 4);
    const Ps2Vec v = pvar_read_vec4(b.level.table, 2, 32);
    EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host()), want, 1e-6f);
}

// ---- Resting: hover, glints, scenes -------------------------------------------------------

TEST(BoltResting, HoverIsAnArcOverItsPhase) {
    // Two bolts posed alike, one with a hover phase of 20 ticks: the
    // difference of their heights is the hover's arc, and nothing after it.
    test::BoltLevel b(2, 0);
    b.place(1, 14, 4.0f, 4.0f, 1.0f);
    b.place(2, 14, 4.0f, 4.0f, 1.0f);
    ServicesContext ctx = b.context(5);
    // The first updates do the set-up and draw random angles, directions and countdowns. The loop
    // below overwrites these, so that the two bolts turn in step and the heights can be
    // subtracted.
    bolt_update(ctx, 1);
    bolt_update(ctx, 2);
    MobyArray& t = b.level.table;
    for (uint64_t s = 1; s <= 2; ++s) {
        pvar_write_f32(t, s, 80, f(0.5f));
        pvar_write_f32(t, s, 88, f(0.5f));
        pvar_write_u8(t, s, 85, 0);
        // A countdown of 1000 outlasts the 25 ticks of the test, so no glint falls due and no
        // random number is drawn.
        pvar_write_u16(t, s, 110, 1000);
    }
    // Private byte 86 is the length of the hover and byte 87 the ticks left of it. The second bolt
    // gets neither and serves as the reference.
    pvar_write_u8(t, 1, 86, 20);
    pvar_write_u8(t, 1, 87, 20);
    for (int k = 0; k < 25; ++k) {
        bolt_update(ctx, 1);
        bolt_update(ctx, 2);
        // n is the number of ticks left before this update. The arc starts at 0 for n = 20, since
        // (1 - 0.5)^2 = 0.25, and peaks at n = 10 with 20 * 0.0125 * 0.25 = 0.0625. From k = 20 on
        // n is 0 and the rise stays 0.
        const float n = float(std::max(20 - k, 0));
        const float want = k < 20 ? 20.0f * 0.0125f * (0.25f - (n / 20.0f - 0.5f) * (n / 20.0f - 0.5f)) : 0.0f;
        const float rise = t.records[1].position.z.to_host() - t.records[2].position.z.to_host();
        EXPECT_NEAR(rise, want, 1e-5f) << k;
    }
    EXPECT_EQ(t.records[1].pvars[87], 0);
}

TEST(BoltResting, GlintTakesTheFirstFreeSlot) {
    for (const bool all_busy : {false, true}) {
        test::BoltLevel b(1, 0);
        b.place(1, 13, 4.0f, 4.0f, 1.0f);
        ServicesContext ctx = b.context(5);
        bolt_update(ctx, 1);
        // A slot with a tick left is still busy.
        for (size_t i = 0; i < 16; ++i) b.level.game.bolt_glints[i].ticks = (all_busy || i < 3) ? (i % 2 ? 1 : 5) : 0;
        // A countdown of 1 falls due in the next update.
        pvar_write_u16(b.level.table, 1, 110, 1);
        const uint32_t before = ctx.seed;
        bolt_update(ctx, 1);
        // The new countdown is drawn whether or not a slot was found, so a bolt that finds every
        // slot busy waits a full interval before it tries again.
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), all_busy ? 1u : 2u) << "a rotation only with a free slot";
        EXPECT_GE(bolt_glint_countdown_of(b, 1), 300);
        EXPECT_LE(bolt_glint_countdown_of(b, 1), 600);
        if (all_busy) {
            EXPECT_EQ(bolt_glint_slot_of(b, 1), 0xffff);
            continue;
        }
        // Slots 0 to 2 have 5, 1 and 5 ticks left, so slot 3 is the first with none.
        EXPECT_EQ(bolt_glint_slot_of(b, 1), 3);
        const BoltGlint& g = b.level.game.bolt_glints[3];
        EXPECT_EQ(g.ticks, 24);
        EXPECT_EQ(g.scale, f(1.4f));
        EXPECT_EQ(g.owner, 1);
        // The glint follows the bolt while it owns the slot, and is let go
        // once another owner took it.
        b.level.game.bolt_glints[3].position = {};
        bolt_update(ctx, 1);
        EXPECT_NE(b.level.game.bolt_glints[3].position, Ps2Vec{});
        // The bolt remembers just the slot's index, so it has to check the owner before it moves
        // the glint. Without that check it would drag along a glint that now belongs to another
        // bolt.
        b.level.game.bolt_glints[3].owner = 9;
        bolt_update(ctx, 1);
        EXPECT_EQ(bolt_glint_slot_of(b, 1), 0xffff);
    }
}

TEST(BoltResting, CountdownAboveOneOnlyCounts) {
    test::BoltLevel b(1, 0);
    b.place(1, 13, 4.0f, 4.0f, 1.0f);
    ServicesContext ctx = b.context(5);
    bolt_update(ctx, 1);
    pvar_write_u16(b.level.table, 1, 110, 2);
    const uint32_t before = ctx.seed;
    bolt_update(ctx, 1);
    // Counting from 2 to 1 draws nothing. The countdown is due at 1, so it is the update after
    // this one that draws.
    EXPECT_EQ(ctx.seed, before);
    EXPECT_EQ(bolt_glint_countdown_of(b, 1), 1);
}

TEST(BoltResting, FarRemovalDuringScenes) {
    struct Case {
        const char* what;
        // Each of the cases after the first changes one condition of the removing case: the slot,
        // the distance or the number of free rows. Any one of them is enough to keep the bolt.
        uint64_t slot;  // 1 static, 2 first dynamic, 3 after it
        float distance;
        uint32_t free;
        bool removed;
    };
    const Case cases[] = {
        {"dynamic, far, few free slots", 3, 60, 10, true},
        {"the first dynamic slot is never taken", 2, 60, 10, false},
        {"a level bolt stays", 1, 60, 10, false},
        {"not farther than 48", 3, 47, 10, false},
        {"200 slots free", 3, 60, 200, false},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 3, 0.0f, 0.0f);
        b.place(c.slot, 13, c.distance, 0.0f, 1.0f);
        b.level.table.records[c.slot].state = 3;
        b.level.game.flow_mode = 2;
        ServicesContext ctx = b.context(5);
        // The free count is set by hand to look like a nearly full or a roomy table, without
        // filling any rows.
        ctx.table.free_count = c.free;
        bolt_update(ctx, c.slot);
        // kRemovedStatic is compared with >=, so either kind of removed state counts.
        EXPECT_EQ(b.level.table.records[c.slot].state >= moby_state::kRemovedStatic, c.removed) << c.what;
    }
}

TEST(BoltResting, FrozenDuringScenesCountsItsHoverDown) {
    test::BoltLevel b(1, 0);
    b.place(1, 13, 4.0f, 4.0f, 1.0f);
    ServicesContext ctx = b.context(5);
    bolt_update(ctx, 1);
    // Three hover ticks are left when the scene begins. The position stands still during it, yet
    // the count goes on to 2, so a hover can run out unseen.
    pvar_write_u8(b.level.table, 1, 87, 3);
    const Ps2Vec at = b.level.table.records[1].position;
    b.level.game.flow_mode = 2;
    bolt_update(ctx, 1);
    EXPECT_EQ(b.level.table.records[1].position, at);
    EXPECT_EQ(b.level.table.records[1].pvars[87], 2);
}

// ---- Flight --------------------------------------------------------------------------------

TEST(BoltFlight, LandsSettlesAndRests) {
    test::BoltLevel b(1, 2);
    ServicesContext ctx = b.context(5);
    // A value of 20 selects class 15, as in the class table. The bolt starts above the floor with
    // a small upward speed, so it rises before it falls.
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(8), f(8), f(9.5f), f(0)}, {f(0.01f), f(0), f(0.03f), f(0)}, 1, 20, false));
    const uint64_t bolt = 2;
    EXPECT_EQ(b.level.table.records[bolt].class_id, 15);
    bool settled = false;
    uint8_t settle_length = 0;
    // The bolt goes from flight, state 1, through settling, state 2, to rest, state 3. The limit
    // of 200 ticks ends the loop if it never comes to rest, and the assertion on state 3 then
    // fails.
    for (int k = 0; k < 200 && b.level.table.records[bolt].state != 3; ++k) {
        bolt_update(ctx, bolt);
        if (b.level.table.records[bolt].state == 2 && !settled) {
            settled = true;
            // The length is taken on the first settling tick, because private byte 86 is used
            // again for the hover once the bolt rests. That is why the same byte is expected in
            // 30..40 here and in 10..20 at the end.
            settle_length = b.level.table.records[bolt].pvars[86];
        }
    }
    EXPECT_TRUE(settled);
    EXPECT_GE(settle_length, 30);
    EXPECT_LE(settle_length, 40);
    ASSERT_EQ(b.level.table.records[bolt].state, 3);
    const uint8_t hover = b.level.table.records[bolt].pvars[86];
    EXPECT_GE(hover, 10);
    EXPECT_LE(hover, 20);
    EXPECT_NEAR(pvar_read_word(b.level.table, bolt, 8).to_host(), test::kBoltFloor, 1e-3f) << "rests on the floor";
}

TEST(BoltFlight, FallOutFliesToTheHeroOnABentPath) {
    test::BoltLevel b(1, 2, 0.0f, 0.0f);
    ServicesContext ctx = b.context(5);
    // Off the floor, falling past both the start height and the hero's feet.
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(100), f(0), f(6.1f), f(0)}, {f(0), f(0), f(-0.2f), f(0)}, 1, 1, false));
    // The start height at private offset 104 is set to the floor's, above the bolt at 6.1, so the
    // bolt counts as having fallen below where it began.
    pvar_write_f32(b.level.table, 2, 104, f(test::kBoltFloor));
    bolt_update(ctx, 2);
    EXPECT_EQ(b.level.table.records[2].state, 4);
    // The bend at private offset 76 is an angle in radians drawn to either side, so its size is
    // checked against 15 degrees, about 0.262. The hero is 100 units away, so this flight does not
    // come from the normal reach.
    const float yaw = pvar_read_word(b.level.table, 2, 76).to_host();
    EXPECT_LE(std::fabs(yaw), 15.0f * 0.017453292f);
    // The collector is stored like the platform, as its slot plus 1, so 1 stands for the hero's
    // row 0.
    EXPECT_EQ(pvar_read_u32(b.level.table, 2, 96), 1u) << "the hero's moby collects it";
}

TEST(BoltFlight, ADeadHeroDoesNotCatchFlyingBolts) {
    // The spawn is the same in both runs and lies within reach, so the hero's health alone decides
    // whether the bolt goes over to state 4.
    for (const int32_t health : {0, 4}) {
        test::BoltLevel b(1, 2, 8.0f, 8.0f);
        b.level.hero.health = health;
        ServicesContext ctx = b.context(5);
        ASSERT_TRUE(spawn_bolt(ctx, 1, {f(8.5f), f(8), f(8.1f), f(0)}, {f(0), f(0), f(-0.05f), f(0)}, 1, 1, false));
        bolt_update(ctx, 2);
        EXPECT_EQ(b.level.table.records[2].state == 4, health != 0) << health;
    }
}

TEST(BoltFlight, AWallReflectsWithoutLanding) {
    test::BoltLevel b(1, 2);
    // A wall facing -x at x 10.
    b.level.world->level = test::LevelBuilder()
                               .quad({2, 2, 2}, {10, 4, 4}, {10, 4, 16}, {10, 12, 16}, {10, 12, 4}, 0x0a)
                               .quad({2, 2, 2}, {10, 4, 4}, {10, 12, 4}, {10, 12, 16}, {10, 4, 16}, 0x0a)
                               .build();
    ServicesContext ctx = b.context(5);
    // The bolt starts 0.1 short of the wall and moves 0.05 in a tick, so its centre alone would
    // not get there in this single update.
    ASSERT_TRUE(spawn_bolt(ctx, 1, {f(9.9f), f(8), f(12), f(0)}, {f(0.05f), f(0), f(0.003f), f(0)}, 1, 1, false));
    bolt_update(ctx, 2);
    // Touching a wall must not count as landing. A bolt that went into state 2 here would settle
    // in mid-air.
    EXPECT_EQ(b.level.table.records[2].state, 1) << "still flying";
    EXPECT_LT(pvar_read_word(b.level.table, 2, 32).to_host(), 0.0f) << "bounced back";
}

// ---- Collection ----------------------------------------------------------------------------

// Rests a bolt of class cls in row 1, walks the hero up to it and flies it
// in; the ticks of its flight (300 when it never arrives).
int bolt_collect_placed(test::BoltLevel& b, uint16_t cls) {
    b.place(1, cls, 4.0f, 4.0f, 0.5f);
    ServicesContext ctx = b.context(5);
    // The first update sets the bolt up and the second runs it at rest. It must still be in state
    // 3 afterwards, so the hero has to be out of reach until he is moved below.
    bolt_update(ctx, 1);
    bolt_update(ctx, 1);
    EXPECT_EQ(b.level.table.records[1].state, 3);
    // The hero stands 1.5 from the bolt, inside the reach of 3, and does not move again, so the
    // flight is toward a fixed target.
    b.hero_at(5.5f, 4.0f, 0.0f);
    ServicesContext near = b.context(6);
    bolt_update(near, 1);
    EXPECT_EQ(b.level.table.records[1].state, 4) << cls;
    EXPECT_EQ(b.level.game.moby_events.size(), 1u) << "the pick-up sound";
    int ticks = 0;
    // Crediting changes the state to a removed one, which ends the loop. The limit of 300 is
    // returned when that never happens, so callers check for a result below it.
    while (b.level.table.records[1].state == 4 && ticks < 300) {
        bolt_update(near, 1);
        ++ticks;
    }
    return ticks;
}

TEST(BoltCollect, FliesInCreditsAndIsGone) {
    struct Case {
        uint16_t cls;
        int32_t value;
    };
    for (const Case c : {Case{13, 1}, Case{14, 5}, Case{15, 20}, Case{16, 50}}) {
        test::BoltLevel b(1, 0);
        b.level.game.current_level = 3;
        EXPECT_LT(bolt_collect_placed(b, c.cls), 300) << c.cls;
        EXPECT_EQ(b.level.game.bolts, c.value) << c.cls;
        EXPECT_EQ(b.level.game.level_bolts[3], c.value) << c.cls;
        EXPECT_EQ(b.level.game.bolts_picked_up, 1) << c.cls;
        EXPECT_EQ(b.level.game.rate_bolts, 0) << "a placed bolt counts only for a released group";
        // There must be exactly one entry before it is indexed, and this also shows that a pick-up
        // is logged once.
        ASSERT_EQ(b.level.game.event_log.entries.size(), 1u);
        const EventLogEntry& e = b.level.game.event_log.entries[0];
        EXPECT_EQ(e.value, 2);
        EXPECT_EQ(e.payload[2], 9999999u);
        EXPECT_EQ(e.payload[3], 161102u);
        EXPECT_TRUE(b.level.game.respawn_ids.contains(1)) << "a placed bolt is marked as taken";
        EXPECT_GE(b.level.table.records[1].state, moby_state::kRemovedStatic);
    }
}

// A purse set to the top of its range, by the developer switch or by a save's
// bolt word, stays full when a bolt is collected; one just below it fills up.
TEST(BoltCollect, AFullPurseStaysFull) {
    auto from_save = [](std::vector<uint8_t> word) {
        StartState start;
        // Read as a little-endian word, the four bytes ff ff ff 7f are 0x7fffffff. They go through
        // the save section's own reader, so the case covers what a loaded purse really holds.
        apply_section(start, kGlobalScope, 0, {0, 4, 1}, word);
        return start.bolts;
    };
    struct Case {
        const char* what;
        int32_t purse;
        uint16_t cls;
        int32_t after;
    };
    // In the third case INT32_MAX - 10 + 20 would pass the top and is held there. The last one
    // shows that a purse far below zero is added to as usual: INT32_MIN + 50, with no clamp at the
    // lower end.
    const Case cases[] = {
        {"switch at the maximum", INT32_MAX, 13, INT32_MAX},
        {"save word 0x7fffffff", from_save({0xff, 0xff, 0xff, 0x7f}), 16, INT32_MAX},
        {"ten below the top, a bolt of 20", INT32_MAX - 10, 15, INT32_MAX},
        {"the lowest purse", INT32_MIN, 16, INT32_MIN + 50},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(1, 0);
        b.level.game.bolts = c.purse;
        EXPECT_LT(bolt_collect_placed(b, c.cls), 300) << c.what;
        EXPECT_EQ(b.level.game.bolts, c.after) << c.what;
        EXPECT_EQ(b.level.game.bolts_picked_up, 1) << c.what;
    }
    // A drop with no free row is credited at once, by the same rule.
    test::BoltLevel full(1, 0);
    full.level.game.bolts = INT32_MAX - 3;
    ServicesContext ctx = full.context(5);
    // The level has no dynamic rows, so no bolt can be spawned and the call returns false. Its
    // value is still paid: INT32_MAX - 3 + 20 is held at INT32_MAX.
    EXPECT_FALSE(spawn_bolt(ctx, 1, {f(8), f(8), f(9), f(0)}, {f(0), f(0), f(0), f(0)}, 1, 20, false));
    EXPECT_EQ(full.level.game.bolts, INT32_MAX);
}

TEST(BoltCredit, CountersAndSourceGroup) {
    // The rate column is the amount expected in rate_bolts. group_entry tells whether the bolt's
    // value is instead booked to the group its source rewards, and in the rows where it is, the
    // rate stays 0 even though the drop is counted.
    struct Case {
        const char* what;
        bool dynamic;
        bool counted;
        int32_t unlisted;
        int8_t source_group;
        int32_t rate;
        bool group_entry;
    };
    const Case cases[] = {
        {"counted drop", true, true, 0, -1, 20, false},
        {"uncounted drop", true, false, 1, -1, 0, false},
        {"placed bolt, released group", false, false, 1, -1, 20, false},
        {"drop of a rewarding source", true, false, 0, 4, 0, true},
        {"drop of a source rewarding group 0", true, false, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        test::BoltLevel b(2, 2);
        b.level.game.current_level = 25;
        b.level.game.group_unlisted = c.unlisted;
        const uint64_t slot = c.dynamic ? 3 : 1;
        b.place(slot, 15, 4.0f, 4.0f, 0.5f);
        // Private byte 64 is the counted flag, which decides for a drop whether it goes into the
        // rate. The placed bolt reaches the rate without it, through its released group.
        b.level.table.records[slot].pvars[64] = c.counted ? 1 : 0;
        b.level.table.records[2].reward_slot = c.source_group;
        // The pair names the source as a tag of 1 and a row, here row 2, whose reward_slot was set
        // just above. Without a rewarding group the pair is left as it was.
        if (c.source_group >= 0) b.level.table.records[slot].reserved_pair = {1, 2};
        ServicesContext ctx = b.context(5);
        const uint32_t before = ctx.seed;
        bolt_credit(ctx, slot);
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), 5u) << c.what << ": direction (3), sign, size";
        EXPECT_EQ(b.level.game.rate_bolts, c.rate) << c.what;
        EXPECT_EQ(b.level.game.level_bolts[19], 20) << c.what << ": levels above 19 share the last";
        // The key holds the real level 25, unlike level_bolts, whose index stops at 19. The group
        // is taken as an unsigned byte, so -1 becomes 255. Group 0 is a proper group and must not
        // be mistaken for none.
        const auto key = std::make_pair(int32_t{25}, uint64_t{static_cast<uint8_t>(c.source_group)});
        EXPECT_EQ(b.level.game.destroyed_by_level.contains(key), c.group_entry) << c.what;
        if (c.group_entry) {
            // Indexing would insert a missing key, so it is done only after contains has been
            // checked.
            EXPECT_EQ(b.level.game.destroyed_by_level[key], 20);
        }
    }
}

// Only a pair tagged 1 names the bolt's source; the counted flag is read
// from a block just long enough to hold it.
TEST(BoltCredit, TheSourceTagAndTheShortestCountedBlock) {
    test::BoltLevel b(2, 2);
    b.level.game.current_level = 25;
    b.place(3, 15, 4.0f, 4.0f, 0.5f);
    b.level.table.records[2].reward_slot = 4;
    // The pair names row 2, which rewards group 4, but its tag is 2. The source is therefore not
    // followed, and the value goes to the rate.
    b.level.table.records[3].reserved_pair = {2, 2};
    // A block of 65 bytes makes offset 64 its last one. A length check that was off by one would
    // skip the flag and leave the rate at 0.
    b.level.table.records[3].pvars.assign(65, 0);
    b.level.table.records[3].pvars[64] = 1;
    ServicesContext ctx = b.context(5);
    bolt_credit(ctx, 3);
    EXPECT_FALSE(b.level.game.destroyed_by_level.contains(std::make_pair(int32_t{25}, uint64_t{4})));
    EXPECT_EQ(b.level.game.rate_bolts, 20);
}

TEST(BoltCredit, EventLogKeeps1024) {
    test::BoltLevel b(1, 0);
    b.place(1, 13, 4.0f, 4.0f, 0.5f);
    ServicesContext ctx = b.context(5);
    // bolt_credit is called directly on the same row, which pays its value of 1 each time, so 1030
    // calls give 1030 bolts.
    for (int k = 0; k < 1030; ++k) bolt_credit(ctx, 1);
    EXPECT_EQ(b.level.game.event_log.entries.size(), 1024u);
    // Sequence numbers start at 0 and run to 1029. Keeping 1024 entries drops the oldest six, 0 to
    // 5, so the front one is 6.
    EXPECT_EQ(b.level.game.event_log.entries.front().sequence, 6u);
    EXPECT_EQ(b.level.game.bolts, 1030);
}

TEST(BoltMaths, TransposeAndSlerp) {
    const Ps2Mat34 r = formats::euler_to_matrix(f(0.3f), f(-0.2f), f(1.1f));
    const Ps2Mat4 t = mat3_transpose_ps2(r);
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(t[i][int(k)], r[k][int(i)]);
    EXPECT_EQ(t[3], (Ps2Vec{f(0), f(0), f(0), f(1)}));
    EXPECT_EQ(t[0].w, f(0));

    const Ps2Vec q0{f(0), f(0), f(0), f(1)};
    const Ps2Vec q1{f(0), f(0), f(0.70710677f), f(0.70710677f)};  // 90 degrees about z
    const Ps2Vec half = quat_slerp_ps2(f(0.5f), q0, q1);
    // Half of 90 degrees is 45, and a quaternion holds the half angle, so z is sin 22.5 = 0.3827
    // and w is cos 22.5 = 0.9239.
    EXPECT_NEAR(half.z.to_host(), 0.38268343f, 1e-5f);
    EXPECT_NEAR(half.w.to_host(), 0.9238795f, 1e-5f);
    const Ps2Vec end = quat_slerp_ps2(f(1.0f), q0, q1);
    EXPECT_NEAR(end.z.to_host(), 0.70710677f, 1e-5f);
    // The negated quaternion is the same rotation. Its dot product with the first is negative, so
    // the sign has to be flipped before blending, or the path would go the long way round and w
    // would come out different.
    const Ps2Vec flipped = quat_slerp_ps2(f(0.5f), q0, {f(0), f(0), f(-0.70710677f), f(-0.70710677f)});
    EXPECT_NEAR(flipped.w.to_host(), 0.9238795f, 1e-5f) << "the shorter arc";
    // Two equal inputs have an angle of zero between them, where the usual formula divides by the
    // sine of zero. The result must still be the input itself.
    const Ps2Vec same = quat_slerp_ps2(f(0.25f), q1, q1);
    EXPECT_NEAR(same.z.to_host(), 0.70710677f, 1e-5f);
}

TEST(BoltConsoleForm, Saturates) {
    // Words that the host reads as infinity or as not a number become the largest finite value of
    // the same sign. The third case is a denormal, which becomes a zero that keeps its sign.
    EXPECT_EQ(console_form(Ps2Float::from_bits(0x7F800000u)).bits, 0x7F7FFFFFu);
    EXPECT_EQ(console_form(Ps2Float::from_bits(0xFFC00000u)).bits, 0xFF7FFFFFu);
    EXPECT_EQ(console_form(Ps2Float::from_bits(0x80000001u)).bits, 0x80000000u);
    EXPECT_EQ(console_form(f(1.5f)), f(1.5f));
}

// ---- The headless walk ------------------------------------------------------------------

constexpr uint64_t kBoltWalkTicks = 1200;

test::BoltLevel bolt_walk_level() {
    // Rows 1 to 4 hold the bolts and row 5 the dropper. The 24 dynamic rows leave room for the
    // largest drop of 20.
    test::BoltLevel b(5, 24, 0.0f, 4.0f);
    b.place(1, 13, 4.0f, 4.0f, 0.5f);
    b.place(2, 14, 8.0f, 4.0f, 0.5f);
    b.place(3, 15, 12.0f, 4.0f, 0.5f);
    b.place(4, 16, 16.0f, 4.0f, 0.5f);
    // A crate-like dropper off the path: it throws 10..20 bolts at tick 300.
    MobyRecord& d = b.level.table.records[5];
    d.class_id = 500;
    d.state = 1;
    d.position = {f(20.0f), f(12.0f), f(test::kBoltFloor + 0.5f), f(0)};
    return b;
}

void bolt_walk_tick(test::BoltLevel& b, uint64_t t) {
    // The hero walks east along y 4 to x 24, then back north-west to the drop.
    const float x = t < 600 ? float(t) * 0.04f : 24.0f - float(t - 600) * 0.01f;
    const float y = t < 600 ? 4.0f : 4.0f + float(t - 600) * 0.0133f;
    b.hero_at(x, y, 0.0f);
    // Frames are counted from 1, because at frame 0 the reach is the smallest one whatever body
    // the hero has.
    ServicesContext ctx = b.context(t + 1);
    if (t == 300) drop_bolts(ctx, 5, 10, 20, 1, -1);
    // The first tick does the initial pass in place of a normal frame run, so set-up comes before
    // any bolt is updated by the scheduler.
    if (t == 0) {
        moby_initial_pass(b.level.holder, ctx);
        return;
    }
    moby_frame_run(b.level.holder, ctx);
    // The rig's log is emptied after each frame run, so it does not grow over the 1200 ticks.
    b.level.rig->log.clear();
}

void bolt_walk_digest(Digest& d, const test::BoltLevel& b) { test::digest_fields(d, b.level); }

// The run, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the row).
const test::GoldenDigests kBoltGoldens[] = {
    {"BoltRun.Walk", 1200, 0x2b4569cbc6126081, {0xe7740b15cf266d21, 0xe8e6e7e10b0f083e, 0x7083c44f0573f7db,
                                                0xd387787ecc2fcbfa, 0x90912fef96d40f37, 0xf75e741d2574c76e,
                                                0x8f7fda72f2f33ade, 0xce077fa34f28916d, 0x5d8c9a136d88637b,
                                                0x3d9087b110183800, 0xa51fcafbc4a6b185, 0xd25aa8294492a201,
                                                0x5400499483fb386e, 0x983652570626de68, 0x98bc4160e25f9a8f,
                                                0x505ae468ca40a664, 0x162dad8ddbbbdada, 0xfb0868d5babec3c9,
                                                0x04b37e8a352628c6, 0x1459ef8a70330121, 0xeca7b636c4aa30ce}},
};

TEST(BoltRun, WalkCollectsAndDigestsArePinned) {
    const auto first = test::run_headless(bolt_walk_level, bolt_walk_tick, bolt_walk_digest, kBoltWalkTicks);
    // The second run starts from a new level and must give the same digests. A failure here means
    // the run depends on something outside its state, while a failure against the pinned row alone
    // means the behaviour changed.
    EXPECT_TRUE(test::same_digests(
        first, test::run_headless(bolt_walk_level, bolt_walk_tick, bolt_walk_digest, kBoltWalkTicks)));
    EXPECT_TRUE(test::matches_golden(kBoltGoldens, "BoltRun.Walk", first));
}

TEST(BoltRun, TheWalkPicksUpEveryBolt) {
    test::BoltLevel b = bolt_walk_level();
    std::vector<int32_t> rises;
    int32_t last = 0;
    for (uint64_t t = 0; t < 300; ++t) {
        bolt_walk_tick(b, t);
        // The purse is compared tick by tick, so each entry is the value gained in one tick, and
        // two bolts arriving together would show up as one sum.
        if (b.level.game.bolts != last) rises.push_back(b.level.game.bolts - last);
        last = b.level.game.bolts;
    }
    // The hero covers 0.04 a tick with a reach of 3. He comes near the third bolt, at x 12, past x
    // 9 around tick 226, but near the fourth, at x 16, only past x 13 around tick 326. So the 50
    // is missing from the first 300 ticks.
    EXPECT_EQ(rises, (std::vector<int32_t>{1, 5, 20}));
    for (uint64_t t = 300; t < kBoltWalkTicks; ++t) bolt_walk_tick(b, t);
    // The four placed bolts give 1 + 5 + 20 + 50 = 76, and the drop adds at least 10 bolts of at
    // least 1 each. The drop's size is drawn, so this is a lower bound.
    EXPECT_GE(b.level.game.bolts, 76 + 10);
    for (uint64_t s = 1; s <= 4; ++s) EXPECT_GE(b.level.table.records[s].state, moby_state::kRemovedStatic) << s;
}

}  // namespace
}  // namespace qz::game
