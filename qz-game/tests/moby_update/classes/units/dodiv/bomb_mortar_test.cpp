// The level-10 bomb mortar and its bomb: the mortar's first timer and its
// shot (heading, elevation and speed in their ranges, the bomb's block, the
// sound also without a free slot), the bomb passing through everything
// while its timer runs, resting on flat ground and bouncing on off a steep
// slope, the fuse's glow and the explosion, the knock-away rules of its
// damage rows, and leaving the cube.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/bomb_mortar.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/spark_trail.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace mortar_bp = dodiv_bomb_pvar;
namespace mortar_bs = dodiv_bomb_state;

// Fixed rows the rig fills in its table. A bomb fired by a mortar does not land in row 2 but in a
// free slot from first_dynamic on, so tests of a shot read that row instead.
constexpr uint64_t kBmMortar = 1;
constexpr uint64_t kBmBomb = 2;
constexpr uint64_t kBmOther = 3;

// A mortar (row 1) and a bomb (row 2) over a floor at z 10 (x, y 96..108)
// beside a slope rising by 2 in z per unit of x from (100, 100, 8) to
// (104, 104, 16); row 3 a moby of another class; four free slots.
struct MortarBombRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 4);
    // Advances with each tick helper call, so successive updates run under successive frame
    // numbers.
    uint64_t frame = 1;
    MortarBombRig() {
        test::LevelBuilder b;
        // Floor cells are 4 units wide, so column 24 covers x 96 to 100 and column 26 covers x 104
        // to 108. Column 25 gets no floor, which leaves the slope's quad in cell (25, 25) without
        // a flat surface crossing it.
        b.floor(24, 24, 24, 26, 10.0);
        b.floor(26, 26, 24, 26, 10.0);
        b.quad({25, 25, 2}, {100, 100, 8}, {100, 104, 8}, {104, 104, 16}, {104, 100, 16});
        level.world->level = b.build();
        level.classes->templates[kDodivBombClass] = MobySpawnTemplate{.scale = f(1.0f)};
        place(kBmMortar, kDodivMortarClass, {100, 100, 12});
        place(kBmBomb, kDodivBombClass, {98, 98, 20});
        // A zeroed block means a timer of 0, so this bomb collides from its first tick unless a
        // test sets the timer. Its state of 0 is flight, which the cases that expect no change
        // rely on.
        m(kBmBomb).pvars.assign(mortar_bp::kBlock, 0);
        place(kBmOther, 100, {90, 90, 10});
    }
    void place(uint64_t row, uint16_t class_id, std::array<float, 3> at) {
        MobyRecord& r = m(row);
        r.class_id = class_id;
        r.state = 0;
        r.position = {f(at[0]), f(at[1]), f(at[2]), f(0.0f)};
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    void velocity(float x, float y, float z, float w = 0.0f) {
        pvar_write_vec4(level.table, kBmBomb, mortar_bp::kVelocity, {f(x), f(y), f(z), f(w)});
    }
    // Defaults to the rig's own bomb; a fired bomb needs its row passed in. Velocity is in units
    // per tick, not per second.
    std::array<float, 4> v(uint64_t row = kBmBomb) {
        const Ps2Vec p = pvar_read_vec4(level.table, row, mortar_bp::kVelocity);
        return {p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()};
    }
    // One 16-bit field serves three phases: the ticks without collisions in flight, the fuse at
    // rest and the count set by a knock. It is read back signed, so a count of -1 shows as -1 and
    // not as 65535.
    int16_t timer(uint64_t row = kBmBomb) { return static_cast<int16_t>(pvar_read_u16(level.table, row, mortar_bp::kTimer)); }
    void set_timer(int16_t t) { pvar_write_u16(level.table, kBmBomb, mortar_bp::kTimer, static_cast<uint16_t>(t)); }
    // A removed moby keeps its row in the table and is told apart by a state of 253 or more.
    bool gone(uint64_t row = kBmBomb) { return m(row).state >= 253; }
    void tick_bomb(uint64_t row = kBmBomb) {
        ServicesContext ctx = level.context(frame++);
        dodiv_bomb_update(ctx, row);
    }
    void tick_mortar() {
        ServicesContext ctx = level.context(frame++);
        dodiv_mortar_update(ctx, kBmMortar);
    }
    // Matches slot and sound together, since sound numbers are per class here: 0 is the mortar's
    // shot but the bomb's blast, and 1 is the bomb's contact.
    size_t events_of(uint64_t row, int32_t sound) {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == row && e.sound == sound;
        return n;
    }
    // A damage row on the bomb.
    void hit(DamageRecord r) {
        // A pending hit needs both ends linked: the record names its target and the target's
        // damage_slot names the record. The target passed in is overwritten, and slot 5 is an
        // arbitrary choice that the knocked bomb's test checks again.
        r.target = kBmBomb;
        level.game.damage_table.records[5] = r;
        m(kBmBomb).damage_slot = 5;
    }
};

TEST(DodivBombMortar, RowsRunTheirRoutines) {
    // The index into the routine table is the contract here, so a row inserted ahead of these two
    // makes this test fail.
    EXPECT_EQ(unit_routines()[480], &dodiv_mortar_update);
    EXPECT_EQ(unit_routines()[481], &dodiv_bomb_update);
}

// ---- The mortar ----------------------------------------------------------------------

TEST(DodivBombMortar, FirstTimerThenAShotWithinItsRanges) {
    MortarBombRig r;
    r.m(kBmMortar).rotation.z = f(1.0f);
    // Starts without a block, so the first update has to create it before it can store its timer.
    r.m(kBmMortar).pvars.clear();
    // Kept from before the tick so that the expected timer can be worked out from the same draw
    // the mortar makes.
    const uint32_t seed = r.level.seed;
    r.tick_mortar();
    ASSERT_EQ(r.m(kBmMortar).pvars.size(), 4u) << "grown to its block";
    EXPECT_EQ(r.m(kBmMortar).state, 1);
    // The remainder by 361 runs from 0 to 360, which makes the timer 240 to 600 ticks, both ends
    // included: 4 to 10 seconds at 60 ticks a second.
    const int32_t first = 240 + static_cast<int32_t>(rand_field15(rand_step(seed)) % 361);
    EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.level.table, kBmMortar, 0)), first - 1)
        << "the first tick already counts";
    EXPECT_EQ(test::steps_between(seed, r.level.seed), 1);
    // With a first timer of 240, the tick above leaves 239 and these 238 ticks leave 1. The next
    // tick, the 240th in all, brings it to 0 and fires.
    for (int32_t i = 0; i < first - 2; ++i) r.tick_mortar();
    EXPECT_TRUE(r.level.game.moby_events.empty()) << "not yet";
    r.tick_mortar();
    ASSERT_EQ(r.events_of(kBmMortar, 0), 1u) << "the shot's sound";
    // The bomb in the first free slot, 0.1 above the mortar plus one tick of
    // its velocity, which points 50 to 60 degrees up within 10 degrees of the
    // heading at 7 to 9 units a second.
    const uint64_t b = r.level.table.first_dynamic;
    ASSERT_EQ(r.m(b).class_id, kDodivBombClass);
    EXPECT_EQ(r.m(b).state, mortar_bs::kFlight);
    EXPECT_EQ(r.m(b).spawn_mark, 127) << "its draw distance";
    EXPECT_NE(r.m(b).render_word, 127u) << "its light word is not the draw distance";
    EXPECT_EQ(r.m(b).activation_distance, 255);
    EXPECT_EQ(r.m(b).always_active, 1);
    ASSERT_GE(r.m(b).pvars.size(), mortar_bp::kBlock);
    const auto d = r.v(b);
    // The stored velocity is per tick, so 60 turns it into units a second. No gravity is in it
    // yet, or the lower speed bound could fail for a shot at 7.
    const float speed = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 60.0f;
    const float up = std::atan2(d[2], std::hypot(d[0], d[1])) * 57.29578f;
    // The mortar was turned to 1 radian, about 57 degrees, so subtracting it leaves the sideways
    // spread. The sum stays far from 180 degrees and needs no wrapping.
    const float side = (std::atan2(d[1], d[0]) - 1.0f) * 57.29578f;
    // The lower bounds sit a little under 7 and 50 because the speed and angle are recomputed from
    // rounded lanes.
    EXPECT_GE(speed, 6.999f);
    EXPECT_LT(speed, 9.0f);
    EXPECT_GE(up, 49.99f);
    EXPECT_LT(up, 60.0f);
    EXPECT_GE(side, -10.0f);
    EXPECT_LT(side, 10.0f);
    EXPECT_EQ(d[3], 0.0f);
    EXPECT_NEAR(r.m(b).position.x.to_host(), 100.0f + d[0], 1e-5f);
    EXPECT_NEAR(r.m(b).position.y.to_host(), 100.0f + d[1], 1e-5f);
    EXPECT_NEAR(r.m(b).position.z.to_host(), 12.1f + d[2], 1e-5f);
    // The owner is stored as its row plus one, so the mortar in row 1 is written as 2.
    EXPECT_EQ(pvar_read_u32(r.level.table, b, mortar_bp::kMortar), kBmMortar + 1);
    EXPECT_EQ(r.timer(b), 60) << "collisions off for a second";
    for (const uint64_t at : {mortar_bp::kSpinA, mortar_bp::kSpinB}) {
        // The spins lie from 1 degree up to, but not including, 3 degrees, in radians.
        const float a = pvar_read_word(r.level.table, b, at).to_host();
        EXPECT_GE(a, 0.017453294f);
        EXPECT_LT(a, 0.05235988f);
    }
    const int32_t next = static_cast<int32_t>(pvar_read_u32(r.level.table, kBmMortar, 0));
    // The new timer is not counted down in the tick that fires, so 600 itself can still be seen
    // here. The first timer, by contrast, loses one in the tick that draws it.
    EXPECT_GE(next, 240);
    EXPECT_LE(next, 600);
}

TEST(DodivBombMortar, WithoutAFreeSlotTheShotStillSoundsAndRearms) {
    MortarBombRig r;
    // The dynamic rows are filled as well as the free count zeroed, so neither the table nor its
    // counter offers a place for the bomb.
    for (uint64_t s = r.level.table.first_dynamic; s < r.level.table.size(); ++s) r.place(s, 100, {50, 50, 50});
    r.level.table.free_count = 0;
    r.m(kBmMortar).state = 1;
    // In state 1 a timer of 0 fires on this very tick, so no run-up is needed.
    r.m(kBmMortar).pvars.assign(4, 0);
    const uint32_t seed = r.level.seed;
    r.tick_mortar();
    EXPECT_EQ(r.events_of(kBmMortar, 0), 1u);
    // Nothing is drawn for the bomb itself when it cannot spawn. The random sequence therefore
    // moves on by fewer steps than after a shot that succeeds.
    EXPECT_EQ(test::steps_between(seed, r.level.seed), 4) << "three aim draws and the new timer";
    const int32_t next = static_cast<int32_t>(pvar_read_u32(r.level.table, kBmMortar, 0));
    // The timer is the fourth draw, after the three for the aim; changing that order would change
    // this value.
    EXPECT_EQ(next, 240 + static_cast<int32_t>(rand_field15(rand_steps(seed, 4)) % 361));
}

// ---- Flight and contact ----------------------------------------------------------------

TEST(DodivBombMortar, ThroughEverythingWhileTheTimerRuns) {
    MortarBombRig r;
    // A move of -0.3 from 10.2 crosses the floor at 10, which would be a contact if collisions
    // were on. The timer goes from 2 to 1 and is still running after the tick.
    r.m(kBmBomb).position = {f(100.0f), f(98.0f), f(10.2f), f(0.0f)};
    r.velocity(0.0f, 0.0f, -0.3f);
    r.set_timer(2);
    r.tick_bomb();
    EXPECT_EQ(r.timer(), 1);
    // The bomb moves by the velocity it had before gravity: 10.2 - 0.3 is 9.9, and the 0.0027 of
    // gravity would not fit the tolerance.
    EXPECT_NEAR(r.m(kBmBomb).position.z.to_host(), 9.9f, 1e-5f) << "through the floor";
    // Gravity per tick is 9.8 units per second squared divided by 60 twice, about 0.0027222.
    EXPECT_NEAR(r.v()[2], -0.3f - 0.0027222226f, 1e-7f) << "gravity";
    EXPECT_TRUE(r.level.game.moby_events.empty());
}

TEST(DodivBombMortar, RestsOnFlatGroundAndBouncesOnOffASteepSlope) {
    struct Case {
        const char* what;
        std::array<float, 3> at;
        std::array<float, 3> v;
        uint8_t state;
        bool sound;
    };
    // A resting bomb sits at 10.1, 0.1 above the floor, and each case moves below that height over
    // its surface. The first goes from 10.11 to 10.09 and the second from 10.2 to 10.05. The slope
    // is at z 10 where x is 101, so the third starts 0.11 over it with the same slow velocity as
    // the first, and only the ground differs.
    const Case cases[] = {
        {"flat and slow: at rest", {98, 98, 10.11f}, {0.01f, 0, -0.02f}, mortar_bs::kResting, false},
        {"flat and fast: a bounce", {98, 98, 10.2f}, {0.05f, 0, -0.15f}, mortar_bs::kFlight, true},
        {"steep slope, slow: a bounce", {101, 102, 10.11f}, {0.01f, 0, -0.02f}, mortar_bs::kFlight, true},
    };
    for (const Case& c : cases) {
        MortarBombRig r;
        r.m(kBmBomb).position = {f(c.at[0]), f(c.at[1]), f(c.at[2]), f(0.0f)};
        // The fourth lane gets a value that is not zero, so the checks can tell a bounce, which
        // halves it to 0.2, from coming to rest, which clears it.
        r.velocity(c.v[0], c.v[1], c.v[2], 0.4f);
        r.tick_bomb();
        EXPECT_EQ(r.m(kBmBomb).state, c.state) << c.what;
        EXPECT_EQ(r.events_of(kBmBomb, 1), c.sound ? 1u : 0u) << c.what;
        const auto v = r.v();
        if (c.state == mortar_bs::kResting) {
            // Coming to rest loads the shared timer with the fuse of 240 ticks, 4 seconds.
            EXPECT_EQ(r.timer(), 240) << c.what << ": the fuse";
            EXPECT_EQ(v, (std::array<float, 4>{0, 0, 0, 0})) << c.what;
            EXPECT_NEAR(r.m(kBmBomb).position.z.to_host(), 10.1f, 0.01f) << c.what << ": on the floor";
        } else if (c.at[0] < 100.0f) {
            // Mirrored off the floor and halved.
            EXPECT_NEAR(v[0], c.v[0] * 0.5f, 1e-6f) << c.what;
            // Gravity is already in the speed that is mirrored: -0.15 becomes -0.1527222, and half
            // of it upward is about 0.0763611.
            EXPECT_NEAR(v[2], -(c.v[2] - 0.0027222226f) * 0.5f, 1e-6f) << c.what;
            EXPECT_GT(r.m(kBmBomb).position.z.to_host(), 10.1f) << c.what << ": just off the floor";
            EXPECT_EQ(v[3], 0.2f) << c.what << ": the fourth lane halved too";
        } else {
            // The slope rises with x, so its surface faces toward -x and a bounce off it must turn
            // the velocity that way.
            EXPECT_LT(v[0], 0.0f) << c.what << ": thrown back down the slope";
            // A surface facing +x gives a positive roll at heading 0, so this one, facing -x,
            // gives a negative one.
            EXPECT_LT(r.m(kBmBomb).rotation.y.to_host(), 0.0f) << c.what << ": tilted toward the slope";
        }
    }
}

// A moby with a collision sphere of radius 0.4 at (98, 98, 15): a bomb
// falling onto it 0.2 off its centre bounces off along the line between the
// two, at 0.35 of its speed.
TEST(DodivBombMortar, BouncesOffAMobyAlongTheLineBetweenThem) {
    struct Case {
        const char* what;
        float dx;
        std::array<float, 3> v;
    };
    // The speed at contact includes the gravity of the same tick, 0.3027222, of which 0.35 is left
    // after the bounce, about 0.106.
    const float down = 0.3f + 0.0027222226f;
    // The side case expects no upward part although the bomb is well above the centre: the whole
    // remaining speed goes along the horizontal offset between the two. Straight above there is no
    // such offset, and the bounce goes up instead.
    const Case cases[] = {
        {"on top: straight back up", 0.0f, {0.0f, 0.0f, down * 0.35f}},
        {"0.2 to the side: out sideways", 0.2f, {down * 0.35f, 0.0f, 0.0f}},
    };
    constexpr uint16_t kBmHittable = 900;
    for (const Case& c : cases) {
        MortarBombRig r;
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        // Collision shapes are given in 1/1024 of a unit, so a radius of 0.4 is passed as 409.6.
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.4f * 1024.0f)};
        (*map)[kBmHittable] = test::read_class_collision(spec);
        r.level.game.class_collisions = map;
        MobyRecord& o = r.m(kBmOther);
        o.class_id = kBmHittable;
        o.state = 1;
        o.position = {f(98.0f), f(98.0f), f(15.0f), f(1.0f)};
        o.scale = ps2::kOne;
        o.kept_in_grid = 1;
        // The bounds use the same 1/1024 scale as the shape, while the position above is in whole
        // units.
        o.bounds = {f(98.0f * 1024.0f), f(98.0f * 1024.0f), f(15.0f * 1024.0f), f(1024.0f)};
        o.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        // Comes after the class, state, position and bounds are set, so the grid is built from the
        // finished moby.
        r.level.build_grid();
        r.m(kBmBomb).position = {f(98.0f + c.dx), f(98.0f), f(15.6f), f(0.0f)};
        r.velocity(0.0f, 0.0f, -0.3f);
        r.tick_bomb();
        EXPECT_EQ(r.m(kBmBomb).state, mortar_bs::kFlight) << c.what;
        EXPECT_EQ(r.events_of(kBmBomb, 1), 1u) << c.what;
        const auto v = r.v();
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.v[i], 2e-4f) << c.what << " lane " << i;
        // The fall alone would end at 15.6 - 0.3 = 15.3, inside the sphere. A greater height shows
        // that the bomb was moved back out, not just given a new velocity.
        EXPECT_GT(r.m(kBmBomb).position.z.to_host(), 15.3f) << c.what << ": put back on the sphere";
    }
}

TEST(DodivBombMortar, AlignTurnsAtMostThreeDegreesATickTowardTheSurface) {
    MortarBombRig r;
    MobyRecord& b = r.m(kBmBomb);
    // Heading 0: a surface facing +y gives pitch -pi/2 on x; one facing +x
    // gives roll pi/2 on y; both far, so one step each.
    dodiv_bomb_align(r.level.table, kBmBomb, {0.0f, 1.0f, 0.0f});
    // The target is -90 degrees, but one call turns by 3 degrees at most, here -0.05235988
    // radians.
    EXPECT_FLOAT_EQ(b.rotation.x.to_host(), -0.05235988f);
    EXPECT_FLOAT_EQ(b.rotation.y.to_host(), 0.0f);
    // Levelled again, so that the second call is not measured from the pitch the first one left.
    b.rotation = {};
    dodiv_bomb_align(r.level.table, kBmBomb, {1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(b.rotation.x.to_host(), 0.0f);
    EXPECT_FLOAT_EQ(b.rotation.y.to_host(), 0.05235988f);
    // Near the target the step is cut to what is left; a level surface
    // levels the bomb.
    b.rotation = {f(0.01f), f(-0.02f), f(0.0f), f(0.0f)};
    // What is left is 0.01 and 0.02 radians, both less than one step of about 0.0524, so a single
    // call ends exactly at 0 without overshooting.
    dodiv_bomb_align(r.level.table, kBmBomb, {0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(b.rotation.x.to_host(), 0.0f);
    EXPECT_FLOAT_EQ(b.rotation.y.to_host(), 0.0f);
    // Across pi the angle is wrapped by two half turns.
    b.rotation = {f(3.13f), f(0.0f), f(0.0f), f(0.0f)};
    dodiv_bomb_align(r.level.table, kBmBomb, {0.0f, 1.0f, 0.0f});
    // The short way from 3.13 to -pi/2 leads up across pi: 3.13 + 0.05236 is 3.18236, which wraps
    // to about -3.10083.
    EXPECT_NEAR(b.rotation.x.to_host(), 3.13f + 0.05235988f - 2.0f * 3.1415927f, 1e-6f);
}

// ---- Fuse, knock and explosion ---------------------------------------------------------

TEST(DodivBombMortar, TheFuseGlowsThenTheBombExplodes) {
    struct Case {
        int16_t fuse;
        uint8_t red;
        uint8_t state;
    };
    // The red values equal 127 * (240 - fuse) / 240 cut to a whole number, with the fuse as it was
    // before the tick: 120 gives 63.5 and so 63, 1 gives 126.47 and so 126. The state depends on
    // the fuse after the tick, so a fuse of 1 reaches 0 and explodes while 2 still rests.
    for (const Case c : {Case{240, 0, mortar_bs::kResting}, Case{120, 63, mortar_bs::kResting}, Case{2, 125, mortar_bs::kResting},
                         Case{1, 126, mortar_bs::kExploding}, Case{0, 127, mortar_bs::kExploding}}) {
        MortarBombRig r;
        r.m(kBmBomb).state = mortar_bs::kResting;
        r.set_timer(c.fuse);
        r.tick_bomb();
        EXPECT_EQ(r.m(kBmBomb).colour[0], c.red) << c.fuse;
        EXPECT_EQ(r.m(kBmBomb).state, c.state) << c.fuse;
    }
    MortarBombRig r;
    r.m(kBmBomb).state = mortar_bs::kExploding;
    // The query stub hands back this row as its answer and records what it was asked, so the
    // blast's centre and radius can be checked without building a grid.
    r.level.rig->neighbours.sphere_answer = {kBmOther};
    r.m(kBmOther).flags |= 0x4000;
    // The blast happens in the update of a bomb already in the exploding state, one tick after the
    // fuse has run out.
    r.tick_bomb();
    EXPECT_TRUE(r.gone());
    ASSERT_EQ(r.level.rig->neighbours.sphere_asked.size(), 1u);
    EXPECT_EQ(r.level.rig->neighbours.sphere_asked[0].radius.to_host(), 1.5f);
    // The bomb stands at z 20 and the blast is centred 0.1 below it.
    EXPECT_NEAR(r.level.rig->neighbours.sphere_asked[0].centre.z.to_host(), 19.9f, 1e-5f) << "the lowered point";
    const uint8_t hit = r.m(kBmOther).damage_slot;
    // 255 stands for no damage row, and going on with it would read the wrong record below.
    ASSERT_NE(hit, 255);
    const DamageRecord& d = r.level.game.damage_table.records[hit];
    EXPECT_EQ(d.source, kBmBomb);
    EXPECT_EQ(d.hit_kind, 0x810001);
    EXPECT_EQ(d.strength.to_host(), 1.0f);
    EXPECT_EQ(d.byte_a, 2);
    EXPECT_EQ(d.byte_b, 1);
    EXPECT_EQ(r.level.game.particle_types.counts[11], 3u) << "the common explosion's three fire sprites";
    EXPECT_EQ(r.events_of(kBmBomb, 0), 1u) << "the blast's sound";
}

TEST(DodivBombMortar, DamageRowsKnockDetonateOrLeaveTheBomb) {
    // Built from its bits so the fourth lane of the push matches exactly. With this marker the
    // push keeps its own size; without it the size is replaced.
    const Ps2Float marker = Ps2Float::from_bits(0x45AFDF66u);  // 5627.925
    struct Case {
        const char* what;
        uint64_t kind;
        uint64_t source;
        uint16_t source_class;
        int32_t flags;
        uint8_t source_flag, detonation;
        Ps2Vec push;
        uint8_t state;
        std::array<float, 3> v;
    };
    const float sixth = 0.16666667f;
    // The push (1.2, 1.6) has length 2, so its direction is (0.6, 0.8).
    const float c = 0.6f, s = 0.8f;  // the direction of (1.2, 1.6)
    // An unmarked push gives 1/6 along its horizontal direction and 1/6 up whatever its z, so 9.0
    // has no effect. A marked one is divided by 6 lane by lane: 1.2 up gives 0.2. The flags count
    // through their third byte under the mask 0x83: 0x810001 holds 0x81 and passes, 0x10000 holds
    // 0x01 and passes, 0x040001 holds 0x04 and does not.
    const Case cases[] = {
        {"another class: 1/6 along the push, 1/6 up", 1, kBmOther, 100, 0x810001, 0, 0,
         {f(1.2f), f(1.6f), f(9.0f), f(0.0f)}, mortar_bs::kKnocked, {c * sixth, s * sixth, sixth}},
        {"marked push: its own size / 6", 1, kBmOther, 100, 0x810001, 0, 0, {f(1.2f), f(1.6f), f(1.2f), marker},
         mortar_bs::kKnocked, {c * 2.0f / 6.0f, s * 2.0f / 6.0f, 0.2f}},
        {"no push: along +x", 1, kBmOther, 100, 0x810001, 0, 0, {{}, {}, f(3.0f), {}}, mortar_bs::kKnocked,
         {sixth, 0.0f, sixth}},
        {"a detonation byte: off at once", 1, kBmOther, 947, 0x810001, 0, 2, {f(1.0f), {}, {}, marker},
         mortar_bs::kExploding, {0, 0, -0.5f}},
        {"another bomb's blast: nothing", 1, kBmOther, kDodivBombClass, 0x810001, 0, 2, {f(1.0f), {}, {}, marker},
         mortar_bs::kFlight, {0, 0, -0.5f}},
        {"a flag byte without 0x83: nothing", 1, kBmOther, 100, 0x040001, 0, 0, {f(1.0f), {}, {}, {}},
         mortar_bs::kFlight, {0, 0, -0.5f}},
        {"an empty row: nothing", 2, kBmOther, 100, 0x810001, 0, 0, {f(1.0f), {}, {}, {}}, mortar_bs::kFlight,
         {0, 0, -0.5f}},
        {"a source past the table: nothing", 1, 999, 100, 0x810001, 0, 0, {f(1.0f), {}, {}, {}}, mortar_bs::kFlight,
         {0, 0, -0.5f}},
        {"the hero's hit (even kind, marked source): knocked", 0, 0, 100, 0x10000, 1, 0, {{}, f(-2.0f), {}, {}},
         mortar_bs::kKnocked, {0.0f, -sixth, sixth}},
        {"an even kind without the source mark: nothing", 0, 0, 100, 0x10000, 0, 0, {f(1.0f), {}, {}, {}},
         mortar_bs::kFlight, {0, 0, -0.5f}},
    };
    for (const Case& k : cases) {
        MortarBombRig r;
        // The class of the source is taken from its row in the table, not from the damage record,
        // so the moby itself has to carry it.
        r.m(kBmOther).class_id = k.source_class;
        // A velocity no knock in the table produces, so a case that expects (0, 0, -0.5) shows
        // that the hit left it alone.
        r.velocity(0.0f, 0.0f, -0.5f);
        DamageRecord d;
        d.source_kind = k.kind;
        d.source = k.source;
        d.hit_kind = k.flags;
        d.direction = k.push;
        // This field marks the source of an even kind and is unrelated to the marker constant
        // above, which travels in the push's fourth lane.
        d.marker = k.source_flag;
        d.byte_a = k.detonation;
        r.hit(d);
        ServicesContext ctx = r.level.context(1);
        // Called directly and not through the bomb's update, so no move or gravity blurs the
        // expected velocities.
        dodiv_bomb_take_hit(ctx, kBmBomb);
        // The row is used up in all cases, also when the hit is ignored; otherwise the same hit
        // would be looked at again next tick.
        EXPECT_EQ(r.m(kBmBomb).damage_slot, 255) << k.what;
        EXPECT_EQ(r.m(kBmBomb).state, k.state) << k.what;
        const auto v = r.v();
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], k.v[i], 1e-6f) << k.what << " lane " << i;
        // A knock loads the shared timer with 15 ticks, while a detonation or an ignored hit
        // leaves it as it was.
        EXPECT_EQ(r.timer(), k.state == mortar_bs::kKnocked ? 15 : 0) << k.what;
    }
}

TEST(DodivBombMortar, AKnockedBombGlowsRedAndExplodesAtItsNextContact) {
    MortarBombRig r;
    r.m(kBmBomb).state = mortar_bs::kKnocked;
    r.m(kBmBomb).position = {f(98.0f), f(98.0f), f(10.3f), f(0.0f)};
    r.velocity(0.0f, 0.0f, -0.05f);
    r.set_timer(1);
    int ticks = 0;
    // The limit of 10 ticks makes a missed contact fail the test instead of looping forever.
    while (r.m(kBmBomb).state == mortar_bs::kKnocked && ticks < 10) {
        r.tick_bomb();
        ++ticks;
        EXPECT_EQ(r.m(kBmBomb).colour[0], 255);
    }
    // The bomb sinks from 10.3 to 10.25, 10.1973 and 10.1418, and the fourth move would end at
    // about 10.084, below the contact height of 10.1.
    EXPECT_EQ(ticks, 4) << "falling onto the floor";
    EXPECT_EQ(r.m(kBmBomb).state, mortar_bs::kExploding) << "the floor";
    EXPECT_EQ(r.events_of(kBmBomb, 1), 1u) << "the contact's sound";
    r.tick_bomb();
    EXPECT_TRUE(r.gone());
    // No hit check while knocked.
    MortarBombRig k;
    k.m(kBmBomb).state = mortar_bs::kKnocked;
    k.set_timer(30);
    DamageRecord d;
    d.source_kind = 1;
    d.source = kBmOther;
    d.hit_kind = 0x810001;
    // This byte would set off a bomb in flight at once, so an unchanged state and a row still in
    // slot 5 show that the hit was never looked at.
    d.byte_a = 2;
    k.hit(d);
    k.tick_bomb();
    EXPECT_EQ(k.m(kBmBomb).state, mortar_bs::kKnocked);
    EXPECT_EQ(k.m(kBmBomb).damage_slot, 5);
}

TEST(DodivBombMortar, LowOrOutsideTheCube) {
    struct Case {
        std::array<float, 3> at;
        bool gone;
        uint8_t state;
    };
    // The NaN case needs the bounds test to treat an unordered comparison as outside. The low
    // cases compare the point 0.1 below the bomb with 2.0: 1.9 gives 1.8 and explodes, 2.15 gives
    // 2.05 and flies on.
    for (const Case c : {Case{{0.5f, 100, 50}, true, mortar_bs::kFlight}, Case{{100, 511.5f, 50}, true, mortar_bs::kFlight},
                         Case{{100, 100, NAN}, true, mortar_bs::kFlight}, Case{{50, 50, 1.9f}, false, mortar_bs::kExploding},
                         Case{{50, 50, 2.15f}, false, mortar_bs::kFlight}}) {
        MortarBombRig r;
        r.m(kBmBomb).position = {f(c.at[0]), f(c.at[1]), f(c.at[2]), f(0.0f)};
        r.set_timer(10);
        r.tick_bomb();
        EXPECT_EQ(r.gone(), c.gone) << c.at[0] << " " << c.at[1] << " " << c.at[2];
        // Holds for the low bomb too, since it has only entered the exploding state and asks for
        // its neighbours in the next tick.
        EXPECT_TRUE(r.level.rig->neighbours.sphere_asked.empty()) << "removed without an explosion";
        if (!c.gone) {
            EXPECT_EQ(r.m(kBmBomb).state, c.state);
        }
    }
    // Exactly at 2.0 after the move it flies on.
    MortarBombRig r;
    r.m(kBmBomb).position = {f(50.0f), f(50.0f), f(2.1f), f(0.0f)};
    // Makes up for rounding in 2.1 - 0.1, so the lowered point lands on exactly 2.0 after the
    // move. The limit itself must still count as high enough.
    const float up = 2.0f - (2.1f - 0.1f);
    ASSERT_EQ((2.1f - 0.1f) + up, 2.0f);
    r.velocity(0.0f, 0.0f, up);
    r.set_timer(10);
    r.tick_bomb();
    EXPECT_EQ(r.m(kBmBomb).state, mortar_bs::kFlight);
}

// ---- Headless ----------------------------------------------------------------------

// Three mortars on a floor at z 10 beside the slope, turned three ways, and a
// spark trail on a five-point path over the floor, 1,200 ticks; at tick 400
// the first bomb in flight or at rest is hit by a moby of another class.
struct MortarTrailRun {
    MortarBombRig rig;
    MortarTrailRun() {
        // Replaces the level the rig's constructor has just filled, so its mortar, bomb, ground
        // and templates are gone and are set up anew below.
        rig.level = test::MobyRunLevel::plain(5, 60);
        test::LevelBuilder b;
        b.floor(18, 32, 18, 32, 10.0);
        rig.level.world->level = b.build();
        rig.level.classes->templates[kDodivBombClass] = MobySpawnTemplate{.scale = f(1.0f)};
        rig.level.classes->templates[kDodivEmberClass] = MobySpawnTemplate{.scale = f(2.0f)};
        const float headings[] = {0.0f, 2.1f, -2.4f};
        for (uint64_t k = 0; k < 3; ++k) {
            rig.place(1 + k, kDodivMortarClass, {96.0f + 4.0f * float(k), 100.0f, 10.5f});
            rig.m(1 + k).rotation.z = f(headings[k]);
        }
        PathPoints path;
        for (const std::array<float, 3> p : {std::array<float, 3>{90, 90, 10.2f}, {94, 92, 10.2f}, {98, 95, 10.4f},
                                            {103, 99, 10.2f}, {108, 100, 10.2f}})
            path.push_back({f(p[0]), f(p[1]), f(p[2]), f(0.0f)});
        rig.level.game.path_table = {path};
        rig.place(4, kDodivSparkClass, {100, 90, 10});
        rig.m(4).pvars.assign(dodiv_spark_pvar::kBlock, 0);
        for (uint64_t i = 0; i < 4; ++i) {
            rig.m(4).pvars[dodiv_spark_pvar::kLight + i] = 0xFF;
            rig.m(4).pvars[dodiv_spark_pvar::kVoice + i] = 0xFF;
        }
        pvar_write_u32(rig.level.table, 4, dodiv_spark_pvar::kWait, 30);
        // Stands off the floor and has no update in the tick loop; it serves as the source of the
        // knock at tick 400.
        rig.place(5, 100, {60, 60, 10});
    }
    void knock_first_bomb() {
        // Bombs are spawned into the dynamic rows, so the search can start there. If none
        // qualifies, nothing is hit.
        for (uint64_t s = rig.level.table.first_dynamic; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.m(s);
            // Relies on flight and resting being the lowest states: knocked, exploding and removed
            // bombs are all passed over.
            if (m.class_id != kDodivBombClass || m.state > mortar_bs::kResting) continue;
            DamageRecord d;
            d.source_kind = 1;
            d.source = 5;
            d.hit_kind = 0x810001;
            // Without the marker in the fourth lane the size does not count: this gives about
            // 0.118 along x and along y and 1/6 up.
            d.direction = {f(0.5f), f(0.5f), f(1.0f), f(0.0f)};
            d.target = s;
            rig.level.game.damage_table.records[9] = d;
            rig.m(s).damage_slot = 9;
            return;
        }
    }
    void tick(uint64_t t) {
        // Done before the updates, so the bomb meets its damage row in this same tick.
        if (t == 400) knock_first_bomb();
        ServicesContext ctx = rig.level.context(t + 1);
        // Rows are updated in ascending order. A bomb fired by a mortar lands in a higher row and
        // so gets its first update in the same pass.
        for (uint64_t s = 1; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.m(s);
            if (m.state >= moby_state::kDormant) continue;
            switch (m.class_id) {
                case kDodivMortarClass: dodiv_mortar_update(ctx, s); break;
                case kDodivBombClass: dodiv_bomb_update(ctx, s); break;
                case kDodivSparkClass: dodiv_spark_update(ctx, s); break;
                case kDodivEmberClass: dodiv_ember_update(ctx, s); break;
                default: break;
            }
        }
    }
};

void mortar_trail_digest(Digest& d, const std::unique_ptr<MortarTrailRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    // Hashes the whole block of each row, so a change in any private counter shows up, not just
    // one in position or state.
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.scale, m.colour, m.damage_slot, m.pvars);
    for (const LightSlot& s : l.game.light_slots.slots) d.add(s.state, s.colour, s.sphere);
    // The seed is included so that an extra or missing random draw is noticed in the tick it
    // happens, even before it moves anything.
    d.add(l.game.light_slots.keys, static_cast<uint64_t>(l.game.moby_events.size()), l.game.damage_table.head, l.seed);
}

// The name must match the one given to matches_golden. Adding, removing or reordering digest
// fields changes these values as surely as a change in behaviour does.
const test::GoldenDigests kMortarTrailGoldens[] = {
    {"DodivMortarsAndTrail", 1200, 0xed2b559ef449475d,
     {0xc63c7c1c5b7bba01, 0x40da9cc0c2f7f2b6, 0x1f03199b663c1fef, 0x4125f22eb9fc483f, 0xd7441c5b66e676f0,
      0x4aa46c2b7f47fc65, 0x7f3a9ce68fcb8a9a, 0x4f92b40eb64f753a, 0x9387f6070b1c2589, 0x1e3d7238e49ff1e9,
      0x32adc4b16d7bc316, 0xb4c5da38e13c4406, 0x95edbbf1c73404b2, 0xdf651a476f10f10d, 0x2b92c0c7ca6bf234,
      0x4e3b25e8b36315fa, 0x6c1d3c5d7b433ec3, 0xd76832e48af52246, 0x946383839616cd14, 0xb5b2def44f1fa8bb,
      0xadbf826e127a7b91}},
};

TEST(DodivBombMortarHeadless, MortarsAndATrailRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<MortarTrailRun>(); };
    const auto tick = [](std::unique_ptr<MortarTrailRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, mortar_trail_digest, 1200);
    // The second run starts from a freshly built level, so state leaking from one run into the
    // next would make the two differ.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, mortar_trail_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kMortarTrailGoldens, "DodivMortarsAndTrail", digests));
    // Guards against a run that is repeatable merely because it has come to a standstill.
    EXPECT_GT(test::distinct_digests(digests), 1100u);
    // The run saw bombs fly, bounce, rest, get knocked and explode, and
    // embers hurt while large.
    const auto last = build();
    // These count bombs per tick, not bombs: one that rests for its full fuse adds far more than
    // 1.
    size_t resting = 0, knocked = 0;
    for (uint64_t t = 0; t < 1200; ++t) {
        last->tick(t);
        for (const MobyRecord& m : last->rig.level.table.records) {
            if (m.class_id != kDodivBombClass || m.state >= moby_state::kDormant) continue;
            resting += m.state == mortar_bs::kResting;
            knocked += m.state == mortar_bs::kKnocked;
        }
    }
    size_t shots = 0, bounces = 0, blasts = 0, burns = 0;
    for (const MobyEvent& e : last->rig.level.game.moby_events) {
        shots += e.class_id == kDodivMortarClass;
        bounces += e.class_id == kDodivBombClass && e.sound == 1;
    }
    // The two kinds of query are told apart by radius alone, 1.5 for a bomb's blast and 0.15 for
    // an ember's burn.
    for (const auto& q : last->rig.level.rig->neighbours.sphere_asked) {
        blasts += q.radius.to_host() == 1.5f;
        burns += q.radius.to_host() == 0.15f;
    }
    // A timer is 600 at most, so a mortar fires by its 600th tick and again by its 1,200th. Three
    // mortars give at least 6 shots for any seed.
    EXPECT_GE(shots, 6u);
    EXPECT_GT(bounces, 0u);
    EXPECT_GT(resting, 0u);
    EXPECT_GT(knocked, 0u);
    EXPECT_GE(blasts, 3u);
    EXPECT_GT(burns, 0u);
}

}  // namespace
}  // namespace qz::game
