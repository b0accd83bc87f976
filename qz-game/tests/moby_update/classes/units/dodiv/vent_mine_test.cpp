// The level-12 floating mine: its start (flag, home, swerve side), the rise
// and the speed build-up, the swerve within 7 units, the burst at 0.25 from
// its target whatever the height, hits (another mine's never count), the
// contact rules (mines and the linked moby do not count; the hit points at
// the target, not along the swerve), the ground follow, short blocks; and a
// headless run of mines chasing a moving hero, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/vent.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ventmine_pv = dodiv_vent_mine_pvar;

constexpr uint64_t kVmMine = 1;
constexpr uint64_t kVmOther = 2;
constexpr uint64_t kVmMate = 3;

// A mine at (100, 100, 12) (row 1) over a floor at z 10; the hero (row 0)
// at `hero`; row 2 a moby of another class, row 3 a second mine.
struct VentMineRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 16);
    uint64_t frame = 1;
    // By default the hero is 30 units from the mine, outside both the swerve at 7 and the burst at
    // 0.25.
    explicit VentMineRig(std::array<float, 3> hero = {130, 100, 10}) {
        test::LevelBuilder b;
        b.floor(18, 32, 18, 32, 10.0);
        level.world->level = b.build();
        // The level number is half of the key under which a destroyed mine is recorded; the
        // explosion test looks for {12, 5}.
        level.game.current_level = 12;
        put_hero(hero);
        place(kVmMine, kDodivVentMineClass, {100, 100, 12});
        m(kVmMine).pvars.assign(ventmine_pv::kBlock, 0);
        place(kVmOther, 100, {60, 60, 10});
        m(kVmOther).flags |= 0x4000;
        // This mine gets no pvar block here, which is enough while it is just touched or named as
        // a source. To be updated it needs one, as the headless run gives it.
        place(kVmMate, kDodivVentMineClass, {70, 60, 10});
        m(kVmMate).flags |= 0x4000;
        level.hero.ground_height = f(10.0f);
    }
    // The hero's position is held twice, in the hero state and in row 0 of the table. Both are
    // written together so that code reading either one sees the same place.
    void put_hero(std::array<float, 3> at) {
        const Ps2Vec p{f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        level.hero.position = p;
        m(0).position = p;
    }
    // Sets class, state and position alone; flags, pvars and link stay as they were. State 0 makes
    // the next update run the mine's start.
    void place(uint64_t row, uint16_t class_id, std::array<float, 3> at) {
        MobyRecord& r = m(row);
        r.class_id = class_id;
        r.state = 0;
        r.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
    }
    MobyRecord& m(uint64_t row = kVmMine) { return level.table.records[row]; }
    float f32(uint64_t at) { return pvar_read_word(level.table, kVmMine, at).to_host(); }
    float x() { return m().position.x.to_host(); }
    float y() { return m().position.y.to_host(); }
    float z() { return m().position.z.to_host(); }
    bool gone(uint64_t row = kVmMine) { return m(row).state >= 253; }
    void tick(uint64_t row = kVmMine) {
        ServicesContext ctx = level.context(frame++);
        dodiv_vent_mine_update(ctx, row);
    }
    // In flight, past the rise.
    void flying(int32_t ticks = 100) {
        tick();
        pvar_write_u32(level.table, kVmMine, ventmine_pv::kTicks, static_cast<uint32_t>(ticks));
    }
    void hit(uint64_t source_kind, uint64_t source, int32_t flags) {
        DamageRecord d;
        d.source_kind = source_kind;
        d.source = source;
        d.target = kVmMine;
        d.hit_kind = flags;
        d.strength = f(1.0f);
        // Written straight into record 7 without moving the table's head, then linked through the
        // mine's damage slot. A slot still at 7 after a tick means the hit was left unread or
        // ignored.
        level.game.damage_table.records[7] = d;
        m().damage_slot = 7;
    }
};

TEST(DodivVentMine, RowRunsIt) { EXPECT_EQ(unit_routines()[446], &dodiv_vent_mine_update); }

TEST(DodivVentMine, AShortBlockDoesNothing) {
    VentMineRig r;
    // One byte short of the full block. The whole record and the seed are compared, so even a
    // state change or a single random draw would fail the test.
    r.m().pvars.assign(ventmine_pv::kBlock - 1, 0);
    const MobyRecord before = r.m();
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_EQ(r.m(), before);
    EXPECT_EQ(r.level.seed, seed);
}

TEST(DodivVentMine, StartsListedAtHomeSwervingToTheSideItsLinkSays) {
    struct Case {
        const char* what;
        uint64_t present;
        uint8_t linked_user_byte;
        // In radians: 0.6981317 is 40 degrees, the angle measured in the swerve test. The sign
        // picks the side.
        float swerve;
    };
    const Case cases[] = {
        {"no link", 0, 0, 0.6981317f},
        {"a link to a moby whose user byte is 0", 1, 0, 0.6981317f},
        {"a link to a busy moby", 1, 3, -0.6981317f},
    };
    for (const Case& c : cases) {
        VentMineRig r;
        r.m().reserved_pair = {c.present, kVmOther};
        r.m(kVmOther).scene_state = c.linked_user_byte;
        r.tick();
        EXPECT_EQ(r.m().state, 1) << c.what;
        EXPECT_NE(r.m().flags & 0x1000, 0) << c.what;
        // The start tick stores home without moving the mine, so the two are still equal after it.
        EXPECT_EQ(pvar_read_vec4(r.level.table, kVmMine, ventmine_pv::kHome), r.m().position) << c.what;
        EXPECT_EQ(r.f32(ventmine_pv::kSwerve), c.swerve) << c.what;
        // The start tick itself is not counted; the first tick of flight is number 1, which the
        // rise test relies on.
        EXPECT_EQ(pvar_read_u32(r.level.table, kVmMine, ventmine_pv::kTicks), 0u) << c.what;
    }
}

TEST(DodivVentMine, RisesForThirtyTicksAndSpeedsUpFromTheSixteenth) {
    VentMineRig r({160, 100, 10});
    // Runs the start, so that u in the loop below matches the mine's own tick count.
    r.tick();
    double rise = 0.0;
    float speed = 0.0f;
    for (int u = 1; u <= 30; ++u) {
        const float before = r.z();
        r.tick();
        // The 30th step adds sin(pi) = 0, so the height grows in the first 29 ticks alone and the
        // strict comparison has to stop there.
        if (u < 30) {
            rise += std::sin(u * 3.14159265 / 30.0) * 0.07;
            EXPECT_GT(r.z(), before) << u;
        }
        // Each step adds 0.0083333 from tick 16 on. After 11 steps, at tick 26, the speed is
        // 0.0916667; the step at tick 27 would pass the cap and is cut to 0.0958333.
        if (u > 15) speed = std::min(speed + 0.008333335f, 0.09583334f);
        EXPECT_NEAR(r.f32(ventmine_pv::kSpeed), speed, 1e-6f) << u;
    }
    // The rise is the sum of 0.07 * sin(u * pi / 30), about 1.336, which brings the mine to z
    // 13.336. The tolerance covers the gap between double and single precision sums.
    EXPECT_NEAR(r.z(), 12.0 + rise, 1e-4);
    EXPECT_NEAR(rise, 1.34, 0.01) << "about 1.34 units";
    for (int u = 31; u <= 40; ++u) r.tick();
    EXPECT_FLOAT_EQ(r.f32(ventmine_pv::kSpeed), 0.09583334f) << "capped";
}

TEST(DodivVentMine, FliesStraightUntilSevenUnitsThenSwerves) {
    struct Case {
        float hero_x;
        float angle;  // of the move, degrees
    };
    // A hero at x 130 is 30 units off and the mine flies straight at it; at 106.9 the distance is
    // 6.9, just under 7, and the path turns by 40 degrees.
    for (const Case c : {Case{130, 0.0f}, Case{106.9f, 40.0f}}) {
        VentMineRig r({c.hero_x, 100, 12});
        r.flying();
        // Gives the mine enough speed for one tick's move to have a clear direction, since the
        // angle is worked out from the change in position.
        pvar_write_f32(r.level.table, kVmMine, ventmine_pv::kSpeed, f(0.05f));
        const float x0 = r.x(), y0 = r.y();
        r.tick();
        const float moved = std::atan2(r.y() - y0, r.x() - x0) * 57.29578f;
        EXPECT_NEAR(moved, c.angle, 0.01f) << c.hero_x;
        // The hero lies along +x, so the mine goes on facing it at angle 0 even while its travel
        // is turned aside.
        EXPECT_EQ(r.m().rotation.z.to_host(), 0.0f) << "the heading stays";
    }
}

TEST(DodivVentMine, BurstsWithinAQuarterOfItsTargetWhateverTheHeight) {
    struct Case {
        std::array<float, 3> hero;
        bool burst;
    };
    // Distance is measured in x and y alone: 0.2 away bursts with the hero 8 units higher. The
    // limit is strict, so exactly 0.25 does not burst.
    for (const Case c : {Case{{100.2f, 100, 20}, true}, Case{{100, 99.8f, 0}, true}, Case{{100.3f, 100, 12}, false},
                         Case{{100.25f, 100, 12}, false}, Case{{100, 100.255f, 12}, false}}) {
        VentMineRig r(c.hero);
        // One tick is enough because the start tick already checks the distance, and it does so
        // from the exact place where the rig put the mine.
        r.tick();
        EXPECT_EQ(r.gone(), c.burst) << c.hero[0] << " " << c.hero[1] << " " << c.hero[2];
    }
}

TEST(DodivVentMine, HitsBurstItUnlessAnotherMineDealtThem) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint64_t source;
        int32_t flags;
        bool burst;
        // Read just for mines that survive: 7 means the hit was left in place, 255 that the slot
        // was cleared. The 0 in the bursting cases is a filler.
        uint8_t slot_after;
    };
    const Case cases[] = {
        {"another class", 1, kVmOther, 0x10000, true, 0},
        {"the hero (no moby)", 0, 0, 0x20000, true, 0},
        {"another mine's blast", 1, kVmMate, 0x10000, false, 7},
        {"a row without a hit bit: cleared", 1, kVmOther, 0x40000, false, 255},
    };
    for (const Case& c : cases) {
        VentMineRig r;
        // Puts the mine in flight first, so the hit is handled by a normal flight tick and not by
        // the start.
        r.tick();
        r.hit(c.kind, c.source, c.flags);
        r.tick();
        EXPECT_EQ(r.gone(), c.burst) << c.what;
        if (!c.burst) {
            EXPECT_EQ(r.m().damage_slot, c.slot_after) << c.what;
        }
    }
}

TEST(DodivVentMine, ContactsThatCountBumpItAndTheHitPointsAtTheTarget) {
    struct Case {
        const char* what;
        uint64_t touched;
        bool linked;
        uint8_t state;
    };
    const Case cases[] = {
        {"another moby", kVmOther, false, 2},
        {"another mine", kVmMate, false, 1},
        {"the linked moby", kVmOther, true, 1},
    };
    for (const Case& c : cases) {
        // The target lies at 45 degrees, so a hit aimed at it has equal x and y parts of 0.3 *
        // 0.7071, about 0.212. Aimed along the swerved travel, 40 degrees off, the two would
        // differ.
        VentMineRig r({103, 103, 12});  // within 7: the travel is swerved
        // Set before flying(), because its start tick already reads the link to choose the swerve
        // side.
        if (c.linked) r.m().reserved_pair = {1, c.touched};
        r.flying();
        r.level.rig->neighbours.sphere_answer = {c.touched};
        r.tick();
        // A contact that counts just moves the mine to state 2 in this tick; the explosion belongs
        // to the update that finds it in that state.
        EXPECT_EQ(r.m().state, c.state) << c.what;
        const uint8_t slot = r.m(c.touched).damage_slot;
        ASSERT_NE(slot, 255) << c.what << ": every moby in reach takes the hit";
        const DamageRecord& d = r.level.game.damage_table.records[slot];
        EXPECT_EQ(d.source, kVmMine) << c.what;
        EXPECT_EQ(d.hit_kind, 0x10000) << c.what;
        EXPECT_NEAR(d.direction.x.to_host(), 0.3f * 0.70710677f, 1e-4f) << c.what << ": toward the target";
        EXPECT_NEAR(d.direction.y.to_host(), 0.3f * 0.70710677f, 1e-4f) << c.what;
        EXPECT_EQ(d.direction.z.to_host(), 1.2f) << c.what;
        EXPECT_EQ(d.direction.w.bits, 0x45AFDF66u) << c.what;
        EXPECT_EQ(d.direction_present, 1u) << c.what;
        const auto& q = r.level.rig->neighbours.sphere_asked.at(0);
        EXPECT_EQ(q.radius.to_host(), 0.4f) << c.what;
        EXPECT_EQ(q.flags, 0x10u) << c.what;
        EXPECT_EQ(q.ignore_flag, 1u) << c.what;
        EXPECT_EQ(q.ignore_index, kVmMine) << c.what;
    }
}

// The two explosions: a bump (state 2) throws the larger one and leaves no
// destroyed record; a burst at the target the smaller one, recorded.
TEST(DodivVentMine, ABumpAndABurstExplodeDifferently) {
    struct Case {
        const char* what;
        bool bump;
        uint64_t sparks, debris, fires, thrown;
        bool recorded;
    };
    const Case cases[] = {
        {"bump", true, 25, 5, 30, 8, false},
        {"burst", false, 5, 3, 6, 0, true},
    };
    for (const Case& c : cases) {
        // The bump hero is about 4.24 units away, so nearness cannot cause a burst there; the
        // burst hero is 0.1 away, inside the 0.25 limit.
        VentMineRig r(c.bump ? std::array<float, 3>{103, 103, 12} : std::array<float, 3>{100.1f, 100, 12});
        r.m().spawn_id = 5;
        if (c.bump) {
            r.flying();
            // Enters the bumped state directly, so no contact query is needed and the check below
            // for an empty query list stays meaningful.
            r.m().state = 2;
        }
        r.tick();
        EXPECT_TRUE(r.gone()) << c.what;
        auto& counts = r.level.game.particle_types.counts;
        EXPECT_EQ(counts[8], c.sparks) << c.what;
        EXPECT_EQ(counts[15], c.debris) << c.what;
        EXPECT_EQ(counts[11], c.fires) << c.what;
        uint64_t thrown = 0;
        for (const MobyRecord& m : r.level.table.records) thrown += m.class_id == 122 && m.state < 128;
        EXPECT_EQ(thrown, c.thrown) << c.what << ": nine, as far as the free slots go";
        EXPECT_EQ(r.level.game.destroyed_ids.contains({12, 5}), c.recorded) << c.what;
        bool sound = false;
        for (const MobyEvent& e : r.level.game.moby_events) sound = sound || (e.slot == kVmMine && e.sound == 2);
        EXPECT_TRUE(sound) << c.what << ": the class sound 2";
        // In the bump case this also covers the start tick inside flying(): neither it nor the
        // explosion may ask for neighbours.
        EXPECT_TRUE(r.level.rig->neighbours.sphere_asked.empty()) << c.what << ": the blast itself hits nothing";
    }
}

// The level or a moby's collision within 0.35 of the mine's centre bumps it;
// its own collision does not.
TEST(DodivVentMine, BumpsIntoTheLevelButNotItself) {
    struct Case {
        const char* what;
        float z;
        bool own_collision;
        uint8_t state;
    };
    const Case cases[] = {
        {"dipping into the floor", 9.85f, false, 2},
        {"high over it", 11.5f, false, 1},
        {"high, with a collision of its own", 11.5f, true, 1},
    };
    for (const Case& c : cases) {
        VentMineRig r({130, 100, 12});
        if (c.own_collision) {
            auto map = std::make_shared<ClassCollisionMap>();
            test::ClassCollisionSpec spec;
            // Collision sizes are in 1/1024 units. A sphere of 0.5 around the mine's centre covers
            // the whole 0.35 reach, so the mine would bump into itself at once if its own row were
            // not left out.
            spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.5f * 1024.0f)};
            (*map)[kDodivVentMineClass] = test::read_class_collision(spec);
            r.level.game.class_collisions = map;
        }
        r.flying();
        MobyRecord& m = r.m();
        m.position.z = f(c.z);
        m.scale = ps2::kOne;
        m.kept_in_grid = 1;
        // Bounds are in 1/1024 units too, here a sphere of radius 1 around the mine. They and the
        // height must be set before build_grid(), which files the mine by them.
        m.bounds = {f(100.0f * 1024.0f), f(100.0f * 1024.0f), f(c.z * 1024.0f), f(1024.0f)};
        m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        r.level.build_grid();
        pvar_write_f32(r.level.table, kVmMine, ventmine_pv::kSpeed, f(0.0f));
        r.level.hero.ground_height = f(-100.0f);
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << c.what;
    }
}

TEST(DodivVentMine, AfterTheRiseItPlaysItsFlightThenItsSecondSequence) {
    VentMineRig r({160, 100, 12});
    const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, {0, 16, 32, 48}, 0.25f};
    r.level.classes->data[kDodivVentMineClass] = test::encoded_class({seq, seq, seq});
    r.tick();
    // The start and these 30 ticks cover the whole rise, so sequence 1 is due on the tick after
    // them.
    for (int u = 1; u <= 30; ++u) r.tick();
    EXPECT_EQ(r.m().anim.target_sequence, 0) << "not during the rise";
    r.tick();
    EXPECT_EQ(r.m().anim.target_sequence, 1);
    r.tick();
    EXPECT_EQ(r.m().anim.target_sequence, 1) << "not before it has ended";
    // Marks the running sequence as ended by hand; without it the mine stays in sequence 1, as the
    // tick before has just shown.
    r.m().anim.advance_flags = 2;
    r.tick();
    EXPECT_EQ(r.m().anim.target_sequence, 2);
}

TEST(DodivVentMine, FollowsTheGroundOnlyWithinItsBand) {
    struct Case {
        const char* what;
        float z;
        // Kept as raw bits so that the NaN and infinity patterns reach the hero's ground height
        // unchanged.
        uint32_t hero_ground;  // bits
        bool follows;
    };
    const Case cases[] = {
        {"1.5 over the floor", 11.5f, f(10.0f).bits, true},
        {"0.4 under the ground's band top", 10.1f, f(10.0f).bits, true},
        {"far over the floor", 14.0f, f(10.0f).bits, false},
        {"the hero's ground high above", 11.5f, f(13.0f).bits, false},
        {"a NaN hero ground: the floor's", 11.5f, 0x7FC00000u, true},
        {"an infinite hero ground: too high", 11.5f, 0x7F800000u, false},
    };
    for (const Case& c : cases) {
        VentMineRig r;
        r.flying();
        r.m().position.z = f(c.z);
        r.level.hero.ground_height = Ps2Float::from_bits(c.hero_ground);
        // Read after the start tick, so a difference can come from the one tick under test. The
        // check asks whether the climb changed, not in which direction.
        const float climb = r.f32(ventmine_pv::kClimb);
        r.tick();
        EXPECT_EQ(r.f32(ventmine_pv::kClimb) != climb, c.follows) << c.what;
    }
}

// ---- Headless ----------------------------------------------------------------------

// Two mines (one of them linked to a busy moby) chase a hero who walks a
// circle of radius 6 around (100, 100) over a floor, 600 ticks; a third
// waits far off.
struct VentMineRun {
    // The hero starts on the circle's first point, 6 units from the mine in row 1, so that mine is
    // within swerving range from the outset.
    VentMineRig rig{{106, 100, 10}};
    VentMineRun() {
        rig.place(kVmMate, kDodivVentMineClass, {90, 95, 11});
        rig.m(kVmMate).pvars.assign(ventmine_pv::kBlock, 0);
        // A link to a busy moby, so this mine swerves to the opposite side from the one in row 1
        // and the run covers both signs.
        rig.m(kVmMate).reserved_pair = {1, kVmOther};
        rig.m(kVmOther).scene_state = 1;
        rig.place(4, kDodivVentMineClass, {20, 20, 11});
        rig.m(4).pvars.assign(ventmine_pv::kBlock, 0);
    }
    void tick(uint64_t t) {
        // 600 ticks make 3 radians, a little under half the circle. The hero moves 6 * 0.005 =
        // 0.03 units a tick, well below the mine's top speed of about 0.096, so it can be caught.
        const double a = double(t) * 0.005;
        rig.put_hero({float(100.0 + 6.0 * std::cos(a)), float(100.0 + 6.0 * std::sin(a)), 10.0f});
        ServicesContext ctx = rig.level.context(t + 1);
        // The hero has already moved, so the mines chase this tick's position. They run in row
        // order on one shared context, and that order is part of what the digests pin.
        for (uint64_t s = 1; s < rig.level.table.size(); ++s)
            if (rig.m(s).class_id == kDodivVentMineClass && rig.m(s).state < 128) dodiv_vent_mine_update(ctx, s);
    }
};

// The seed is included so that an extra or missing random draw changes the digest even when no
// moby looks different yet. Field order counts as well: reordering the arguments changes the
// pinned values.
void vent_mine_digest(Digest& d, const std::unique_ptr<VentMineRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.class_id, m.state, m.position, m.flags, m.pvars);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), l.game.damage_table.head, l.seed);
}

const test::GoldenDigests kVentMineGoldens[] = {
    {"DodivVentMines", 600, 0x3f38529680efe027,
     {0x03781e603132de22, 0x3bbe4235e3b7bc56, 0xa6157808a37eb326, 0xbfe0ae0850c1dc25, 0x7a7a27aba62778fc,
      0x86e98c7bef7ed8c6, 0x6d0b22f74f14fdbc, 0xbb6e3dbd40ed120d, 0x264f044e875f695a, 0x0cb3444870e9db51,
      0x673ac13c0606f01d}},
};

TEST(DodivVentMineHeadless, MinesChaseRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VentMineRun>(); };
    const auto tick = [](std::unique_ptr<VentMineRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vent_mine_digest, 600);
    // The second run starts from a newly built level, so equal digests show that nothing carried
    // over from the first run affects the result.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vent_mine_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVentMineGoldens, "DodivVentMines", digests));
    // Guards against a run that is repeatable just because the scene has stopped changing.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // The headless runner hands back digests alone, so the level is run once more by hand to look
    // at the mines at the end.
    const auto last = build();
    for (uint64_t t = 0; t < 600; ++t) last->tick(t);
    EXPECT_TRUE(last->rig.gone(kVmMine)) << "the chasing mine reached the hero";
    // It starts about 113 units from the circle's centre, and 600 ticks at top speed cover less
    // than 58, so it cannot come within reach of the hero.
    EXPECT_FALSE(last->rig.gone(4)) << "the far one only rose and bobs";
}

}  // namespace
}  // namespace qz::game
