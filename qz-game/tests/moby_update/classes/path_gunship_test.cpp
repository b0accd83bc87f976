// The path gunship: the short block, the first run (doubled speed, the
// closing point dropped for every user of the path, the fire points, the
// missing path counted), the size and opacity, the volleys (the highest row
// of a shared fire point, one volley a point, the veto cuboid, the hidden
// target left out, the single target used even when hidden), the missile it
// launches and the markers it hands on, hiding until the hero comes, the
// leaving flight with its 120 passes in the triggering tick, the parts'
// signal and the removal 389 ticks later, an already destroyed gunship, the
// hits that kill and those that only free the slot, the kind-24 dispatch and
// headless runs of a patrol and of a leaving gunship.
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/dropship.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/shock_rings_fake.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace pgf = path_gunship_field;
namespace pmf = path_enemy_missile_field;
namespace pgth = creature_host;

// Table rows with fixed roles. The rig itself fills the gunship's row; the others are set up by
// the tests that need them, and a test may reuse one, as the companion row also serves as a second
// part.
constexpr uint64_t kPgtShip = 1, kPgtPart = 2, kPgtCompanion = 3, kPgtMarker = 4, kPgtBlocker = 5;
// Cuboids: the trigger, the camera, the veto, the hero's and three targets.
constexpr int32_t kPgtTrigger = 0, kPgtCamera = 1, kPgtVeto = 2, kPgtHeroBox = 3;
// These values are positions in the cuboid list the rig builds, so the two must be kept in the
// same order.
constexpr int32_t kPgtTargetA = 4, kPgtTargetB = 5, kPgtTargetC = 6;

// Writes a signed value through the unsigned writer; -1, the empty reference, is stored as
// 0xffffffff.
void pgt_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(t, row, at, static_cast<uint32_t>(v)); }

// A square path at height 30 around (120, 120), its closing point the copy of
// the first; points 1 and 3 are fire points (fourth word 1).
PathPoints pgt_square() {
    // Legs of 40 units. The fifth point must repeat the first, since the first run is tested for
    // dropping it, which leaves points 0 to 3.
    const float xy[5][2] = {{100, 100}, {140, 100}, {140, 140}, {100, 140}, {100, 100}};
    const float w[5] = {0, 1, 0, 1, 0};
    PathPoints p;
    for (int i = 0; i < 5; ++i) p.push_back(pgth::point(xy[i][0], xy[i][1], 30, w[i]));
    return p;
}

// A gunship ready for its first run: state 0, on path 0, no trigger cuboid, and the hero inside
// cuboid 3. Tests change the block after construction and before the first tick. The context keeps
// a pointer to the rig's own routines, so a rig must stay where it was built and not be copied or
// moved.
struct PgtRig : test::UnitArena {
    test::RecordingShockRings rings;
    MobyRoutines routines;
    ParticleSystem particles;
    PgtRig() : UnitArena(6) {
        run.install(ctx, &particles);
        routines = moby_routines(ctx);
        // Set after moby_routines has filled the struct, because that assignment would overwrite
        // the recorder. The ring calls are then counted in the headless patrol.
        routines.shock_rings = &rings;
        ctx.routines = &routines;
        GameState& g = game();
        g.path_table = {pgt_square()};
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        // In the order of the constants above: trigger, camera, veto, hero's, then targets A, B
        // and C, whose centres differ in x (110, 130, 120) so that a missile's target can be told
        // from x alone.
        shapes->cuboids = {test::cuboid_at(60, 60, 8),    test::cuboid_at(60, 70, 12),  test::cuboid_at(200, 200, 8),
                           test::cuboid_at(150, 150, 8),  test::cuboid_at(110, 110, 8), test::cuboid_at(130, 110, 8),
                           test::cuboid_at(120, 130, 8)};
        record->shapes = shapes;
        g.shared_level_record = record;
        hero_at(150, 150);
        ctx.seed = 0x9a57u;
        MobyRecord& m = moby(kPgtShip);
        m.class_id = kPathGunshipClass;
        m.state = 0;
        m.scale = pgth::w(2.0f);
        m.spawn_id = 12;
        // Exactly the smallest block the update accepts; one byte less and it does nothing.
        m.pvars.assign(pgf::kBlock, 0);
        m.position = pgth::point(100, 100, 30, 1);
        MobyArray& t = ctx.table;
        pgt_i32(t, kPgtShip, flyer_pvar::kPath, 0);
        pgth::set_pvar_f32(t, kPgtShip, flyer_pvar::kSpeed, 0.3f);
        pgth::set_pvar_f32(t, kPgtShip, flyer_pvar::kYawDivisor, 4.0f);
        // Zero is a real index (path 0, cuboid 0), so references left at the zero of the fresh
        // block would point at something. The ones to be empty get -1.
        for (uint64_t e = 0; e < 5; ++e) pgt_i32(t, kPgtShip, flyer_pvar::kEffectRows + 4 * e, -1);
        for (uint64_t at_k : pgf::kCompanions) pgt_i32(t, kPgtShip, at_k, -1);
        for (uint64_t at_k : {pgf::kTriggerCuboid, pgf::kCameraCuboid, pgf::kVetoCuboid}) pgt_i32(t, kPgtShip, at_k, -1);
        pgt_i32(t, kPgtShip, pgf::kHeroCuboid, kPgtHeroBox);
        for (uint64_t j = 0; j < 16; ++j) pgt_i32(t, kPgtShip, pgf::kTargets + 4 * j, -1);
        // Row j of the targets belongs to fire byte j. The first run finds fire points 1 and 3 in
        // path order, so row 0 serves point 1 with A or B, and row 1 serves point 3 with C.
        targets(0, {kPgtTargetA, kPgtTargetB});
        targets(1, {kPgtTargetC});
        for (uint64_t j = 0; j < 8; ++j) pgt_i32(t, kPgtShip, pgf::kMarkers + 4 * j, -1);
        for (uint64_t at_k : pgf::kParts) pgt_i32(t, kPgtShip, at_k, -1);
        // Fire bytes the first run does not fill name no point.
        for (uint64_t j = 0; j < 4; ++j) pvar_write_u8(t, kPgtShip, pgf::kFirePoints + j, 0xff);
    }
    // A row is four 4-byte entries, so row 1 starts 16 bytes in. Entries past the list keep their
    // old values: to cut row 0 down to B alone, a caller must pass {B, -1}, or B's old entry stays
    // in second place.
    void targets(uint64_t row, std::initializer_list<int32_t> list) {
        uint64_t j = 0;
        for (int32_t c : list) pgt_i32(ctx.table, kPgtShip, pgf::kTargets + 16 * row + 4 * j++, c);
    }
    int32_t i32(uint64_t at) { return pgth::pvar_i32(ctx.table, kPgtShip, at); }
    int16_t leaving() { return pgth::pvar_i16(ctx.table, kPgtShip, pgf::kLeaving); }
    // Updates the gunship alone. Missiles it launches are not moved or burst, so they stay where
    // they were launched and remain in the count.
    void tick() {
        ++ctx.frame;
        path_gunship_update(ctx, kPgtShip);
    }
    // Live missiles in the table.
    std::vector<uint64_t> missiles() const {
        // Freed slots are skipped, since a row can still hold the class of what used to be in it.
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (!gone(s) && ctx.table[s].class_id == kPathGunshipMissileClass) out.push_back(s);
        return out;
    }
    // Ticks until the first missile, at most n.
    int ticks_to_volley(int n) {
        // The count is from 1, and -1 means none came within n ticks. It looks for a live missile
        // rather than a new one, so the table must hold none at the start, or it returns 1.
        for (int k = 0; k < n; ++k) {
            tick();
            if (!missiles().empty()) return k + 1;
        }
        return -1;
    }
    // Turns a row into a moby of the given class and state with a zeroed block of the given size,
    // so flags such as kReleased start at 0. The other fields of the row are left alone.
    void part(uint64_t row, uint16_t class_id, uint64_t block, uint8_t state) {
        MobyRecord& p = moby(row);
        p.class_id = class_id;
        p.state = state;
        p.pvars.assign(block, 0);
    }
};

TEST(PathGunship, AShortBlockFreezesIt) {
    PgtRig r;
    // One byte under the needed size. The state staying 0 and the path keeping its closing point
    // show that not even the first run took place.
    r.moby(kPgtShip).pvars.resize(pgf::kBlock - 1);
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(r.moby(kPgtShip).state, 0);
    EXPECT_EQ(r.game().path_table[0].size(), 5u);
}

TEST(PathGunship, TheFirstRunDoublesTheSpeedDropsTheClosingPointAndFindsTheFirePoints) {
    PgtRig r;
    // Points 0 to 3 all fire points (the closing copy is gone before the scan).
    r.game().path_table[0][0].w = pgth::w(1.0f);
    // With points 1 and 3 already marked, all four remaining points are now fire points, so the
    // four fire bytes must read 0, 1, 2, 3.
    r.game().path_table[0][2].w = pgth::w(1.0f);
    r.tick();
    MobyArray& t = r.ctx.table;
    EXPECT_EQ(r.game().path_table[0].size(), 4u) << "the closing point dropped for all";
    // The rig writes 0.3 as the speed, and the first run keeps twice that as the base. Doubling a
    // float is exact, so the test can ask for equality.
    EXPECT_EQ(pgth::pvar_f32(t, kPgtShip, pgf::kBaseSpeed), 0.6f);
    EXPECT_EQ(pgth::pvar_f32(t, kPgtShip, pgf::kBaseScale), 2.0f);
    for (uint64_t j = 0; j < 4; ++j) EXPECT_EQ(pgth::pvar_u8(t, kPgtShip, pgf::kFirePoints + j), j) << j;
    EXPECT_EQ(r.i32(pgf::kLastVolley), 0) << "point 0 a fire point: a volley at once";
    EXPECT_EQ(r.leaving(), -1);
    // The contrast: on the unchanged path point 0 is no fire point, so the same first tick fires
    // nothing and the last volley stays at -1.
    PgtRig plain;
    plain.tick();
    EXPECT_EQ(plain.i32(pgf::kLastVolley), -1);
    EXPECT_TRUE(plain.missiles().empty());
    EXPECT_EQ(r.moby(kPgtShip).activation_distance, 255);
    EXPECT_EQ(r.moby(kPgtShip).spawn_mark, 255);
    EXPECT_EQ(r.moby(kPgtShip).flags & 0x1000, 0x1000);
    EXPECT_EQ(pgth::pvar_u8(t, kPgtShip, pgf::kAliveByte), 1);
    EXPECT_EQ(pgth::pvar_u8(t, kPgtShip, pgf::kAliveValue), 47);

    // A path index past the table is counted; the fire bytes keep their values.
    PgtRig none;
    // The table holds one path, so index 3 is out of range. The fire byte is set to 9, which
    // differs from the rig's 0xff, to show that it is neither filled nor reset.
    pgt_i32(none.ctx.table, kPgtShip, flyer_pvar::kPath, 3);
    pvar_write_u8(none.ctx.table, kPgtShip, pgf::kFirePoints, 9);
    none.tick();
    EXPECT_EQ(none.game().named_counters[std::string(kPathGunshipNoPath)], 1u);
    EXPECT_EQ(pgth::pvar_u8(none.ctx.table, kPgtShip, pgf::kFirePoints), 9);
    // The base speed is not set without a path and is still the block's zero, so the speed worked
    // out from it is zero too. The settings checked next are made all the same.
    EXPECT_EQ(pgth::pvar_f32(none.ctx.table, kPgtShip, flyer_pvar::kSpeed), 0.0f) << "no base speed: 0 x f";
    EXPECT_EQ(none.moby(kPgtShip).activation_distance, 255);
}

TEST(PathGunship, SizeAndSpeedFollowTheCameraDistanceAndItFadesWithHeight) {
    struct Case {
        float camera_z, scale, speed;
    };
    // The camera is straight above the gunship at height 30, so the distances are 0, 110 and 370.
    // One factor scales both values: at 110 it is 0.75, giving 2.0 x 0.75 = 1.5 and 0.6 x 0.75 =
    // 0.45; at 370 it is 0.5.
    for (const Case& c : {Case{30, 2.0f, 0.6f}, Case{140, 1.5f, 0.45f}, Case{400, 1.0f, 0.3f}}) {
        PgtRig r;
        r.ctx.view_position = pgth::point(100, 100, c.camera_z, 1);
        r.tick();
        EXPECT_NEAR(pgth::f(r.moby(kPgtShip).scale), c.scale, 1e-5f) << c.camera_z;
        EXPECT_NEAR(pgth::pvar_f32(r.ctx.table, kPgtShip, flyer_pvar::kSpeed), c.speed, 1e-5f) << c.camera_z;
    }
    PgtRig high;
    // The path is raised along with the gunship; with the path left at 30 it would be steering
    // down while its opacity is being checked.
    for (PathPoints::value_type& p : high.game().path_table[0]) p.z = pgth::w(150);
    high.moby(kPgtShip).position.z = pgth::w(150);
    high.tick();
    high.tick();
    EXPECT_EQ(high.moby(kPgtShip).alpha, 64);
}

TEST(PathGunship, AVolleyAtAFirePointLaunchesOneMissileAtATarget) {
    PgtRig r;
    // 400 ticks is a generous limit for the flight from point 0 to point 1; the exact tick is not
    // part of the test.
    const int n = r.ticks_to_volley(400);
    ASSERT_GT(n, 0);
    EXPECT_EQ(r.i32(flyer_pvar::kSegment), 1) << "fire point 1";
    EXPECT_EQ(r.i32(pgf::kLastVolley), 1);
    const std::vector<uint64_t> ms = r.missiles();
    ASSERT_EQ(ms.size(), 1u);
    const uint64_t s = ms[0];
    MobyArray& t = r.ctx.table;
    const pgth::Vec4 v = pgth::pvar_vec(t, s, pmf::kVelocity), target = pgth::pvar_vec(t, s, pmf::kTarget);
    // The pick between A and B is random, so either centre is right. The fourth word of the target
    // is 0.
    EXPECT_TRUE((target == pgth::Vec4{110, 110, 8, 0}) || (target == pgth::Vec4{130, 110, 8, 0})) << target[0];
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 2.6666667f, 1e-5f);
    // The radius is the length of the velocity, compared exactly, so the launch has to work it out
    // from the stored components as done here.
    EXPECT_EQ(pgth::pvar_f32(t, s, pmf::kRadius), std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    EXPECT_EQ(pgth::pvar_i32(t, s, pmf::kGunship), static_cast<int32_t>(kPgtShip));
    EXPECT_EQ(pgth::pvar_i32(t, s, pmf::kHeroFlag), 1) << "the hero stands in cuboid 3";
    EXPECT_GE(t[s].pvars.size(), 128u);
    const pgth::Vec4 at = pgth::vec(t[s].position);
    const float dx = target[0] - at[0], dy = target[1] - at[1], dz = target[2] - at[2];
    // The velocity is the unit direction times the speed. Multiplying both sides by the distance
    // gives v.x x distance = speed x dx, which avoids a division. The missile has not been updated
    // yet, so its position is still the muzzle.
    EXPECT_NEAR(v[0] * std::sqrt(dx * dx + dy * dy + dz * dz), 2.6666667f * dx, 1e-3f) << "aimed from its muzzle";
    EXPECT_NEAR(pgth::f(t[s].rotation.z), std::atan2(v[1], v[0]), 1e-6f);
    // The pitch has the opposite sign to the climb: a shot downwards, with v.z below zero, gets a
    // positive angle.
    EXPECT_NEAR(pgth::f(t[s].rotation.y), -std::atan2(v[2], std::hypot(v[0], v[1])), 1e-6f);
    EXPECT_EQ(t[s].activation_distance, 255);
    EXPECT_EQ(t[s].always_active, 1);
    EXPECT_EQ(pgth::pvar_u8(t, kPgtShip, pgf::kMuzzle), 1) << "muzzle toggled";
    ASSERT_FALSE(r.game().moby_events.empty());
    // The launch must be the last event raised in the tick, and it must name the missile's slot
    // rather than the gunship's.
    EXPECT_EQ(r.game().moby_events.back().slot, s);
    EXPECT_EQ(r.game().moby_events.back().sound, 0);
    EXPECT_EQ(r.game().particle_types.counts[26], 2u) << "two trails";
    // Still on point 1: no second volley.
    for (int k = 0; k < 3 && r.i32(flyer_pvar::kSegment) == 1; ++k) {
        r.tick();
        EXPECT_EQ(r.missiles().size(), 1u);
    }
}

// One rule a row, with the camera left at (150, 150, 8) except for the veto. The blocker stands at
// (140, 130), halfway to B at (130, 110), while the line to A at (110, 110) passes it by. This is
// why a hidden B leaves 110 as the sure answer.
TEST(PathGunship, VolleyRulesTable) {
    struct Case {
        const char* name;
        bool shared;        // point 1 is also the fire point of row 2, aiming at C
        bool empty;         // row 0 holds no target
        bool veto;          // the camera inside the veto cuboid
        bool block_b;       // a solid moby between the camera and target B
        bool single;        // row 0 = {B} only
        uint64_t missiles;
        float target_x;     // 0: either
    };
    const Case cases[] = {
        {"two targets", false, false, false, false, false, 1, 0},
        {"a shared fire point fires the highest row", true, false, false, false, false, 1, 120},
        {"an empty row", false, true, false, false, false, 0, 0},
        {"the veto cuboid", false, false, true, false, false, 0, 0},
        {"the hidden target is left out", false, false, false, true, false, 1, 110},
        {"a single target is used though hidden", false, false, false, true, true, 1, 130},
    };
    for (const Case& c : cases) {
        PgtRig r;
        // The first run comes before the changes, so fire bytes 0 and 1 already hold points 1 and
        // 3. Setting byte 2 to 1 then makes rows 0 and 2 share point 1, and row 2 with target C (x
        // 120) has to win.
        r.tick();
        if (c.shared) {
            pvar_write_u8(r.ctx.table, kPgtShip, pgf::kFirePoints + 2, 1);
            r.targets(2, {kPgtTargetC});
        }
        // Both entries are cleared by hand because targets() leaves alone what it is not given.
        if (c.empty) r.targets(0, {-1, -1});
        if (c.single) r.targets(0, {kPgtTargetB, -1});
        if (c.veto) {
            pgt_i32(r.ctx.table, kPgtShip, pgf::kVetoCuboid, kPgtVeto);
            // The centre of the veto cuboid. The hero stays in his own box, so it is the camera's
            // place that stops the volley.
            r.ctx.view_position = pgth::point(200, 200, 8, 1);
        }
        // On the line from the camera (150, 150, 8) to B's centre (130, 110, 8).
        if (c.block_b) r.stand(kPgtBlocker, 140, 130, 8);
        // Stops on the very tick the gunship reaches point 1. The volley belongs to that tick, so
        // the missiles can be counted without another one.
        for (int k = 0; k < 400 && r.i32(flyer_pvar::kSegment) != 1; ++k) r.tick();
        ASSERT_EQ(r.i32(flyer_pvar::kSegment), 1) << c.name;
        ASSERT_EQ(r.missiles().size(), c.missiles) << c.name;
        if (c.missiles == 1 && c.target_x != 0) {
            EXPECT_EQ(pgth::pvar_f32(r.ctx.table, r.missiles()[0], pmf::kTarget), c.target_x) << c.name;
        }
        if (c.missiles == 0) {
            // A volley that launches nothing is not noted as the last one: the value stays at -1
            // instead of becoming 1.
            EXPECT_EQ(r.i32(pgf::kLastVolley), -1) << c.name;
            EXPECT_EQ(r.moby(kPgtShip).flags & 0x1000, 0x1000) << c.name;
        }
    }
}

TEST(PathGunship, OneDrawPicksAmongTwoTargets) {
    // Each volley takes one generator step for the pick on top of its
    // missile's trail draws; over many seeds both targets come up.
    bool seen_a = false, seen_b = false;
    // The factor spreads the 39 seeds apart. One seed proves nothing about the pick, so the test
    // asks that A (x 110) and B (x 130) both turn up somewhere among them.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        PgtRig r;
        r.ctx.seed = seed * 7919u;
        ASSERT_GT(r.ticks_to_volley(400), 0);
        const float x = pgth::pvar_f32(r.ctx.table, r.missiles()[0], pmf::kTarget);
        seen_a |= x == 110.0f;
        seen_b |= x == 130.0f;
    }
    EXPECT_TRUE(seen_a && seen_b);
}

TEST(PathGunship, ALaunchAtItsMuzzleHasNoTravelAndRadiusZero) {
    PgtRig r;
    r.tick();
    // Taken after the first run, so that the steps counted below belong to the launch alone.
    const uint32_t seed = r.ctx.seed;
    // The first and the last point passed are the same, so there is no direction to normalise. The
    // launch must give a zero velocity and not a division by zero.
    const SlotSpawn s = path_gunship_launch_missile(r.ctx, kPgtShip, {110, 110, 1, 0}, {0, 0, 0, 0}, {110, 110, 1, 0},
                                                    false);
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(pgth::pvar_f32(r.ctx.table, s.slot, pmf::kRadius), 0.0f);
    // Compared as bits because 0 and -0 are equal as floats. Negating the angle of a zero vector
    // would give -0, which has another bit pattern.
    EXPECT_EQ(std::bit_cast<uint32_t>(pgth::f(r.moby(s.slot).rotation.y)), 0u) << "0, not -0";
    EXPECT_EQ(pgth::f(r.moby(s.slot).rotation.z), 0.0f);
    EXPECT_EQ(pgth::pvar_i32(r.ctx.table, s.slot, pmf::kHeroFlag), 0);
    // The target is handed in here, so there is no draw for a pick and the two trails account for
    // both steps.
    EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 2u) << "a draw a trail";
    // It still bursts: on the tick after its arrival, its slot freed.
    path_enemy_missile_update(r.ctx, s.slot);
    path_enemy_missile_update(r.ctx, s.slot);
    EXPECT_TRUE(r.gone(s.slot));
}

TEST(PathGunship, ReadyMarkersWithHeroAndCameraInTheirCuboidGoToTheMissile) {
    struct Case {
        uint16_t busy;
        int32_t cuboid;
        bool handed;
    };
    // The marker is handed on in the first case alone. The second is busy; the third names the
    // trigger cuboid around (60, 60), while hero and camera are both near (150, 150).
    for (const Case& c : {Case{0, kPgtHeroBox, true}, Case{1, kPgtHeroBox, false}, Case{0, kPgtTrigger, false}}) {
        PgtRig r;
        r.part(kPgtMarker, kMissileMarkerClass, 16, 1);
        pvar_write_u16(r.ctx.table, kPgtMarker, 4, c.busy);
        pgt_i32(r.ctx.table, kPgtMarker, 8, c.cuboid);
        // The marker sits in the third entry of the gunship's list, at byte 8, but is expected in
        // the missile's first. The markers handed on are packed, not copied place by place.
        pgt_i32(r.ctx.table, kPgtShip, pgf::kMarkers + 8, static_cast<int32_t>(kPgtMarker));
        ASSERT_GT(r.ticks_to_volley(400), 0);
        const uint64_t s = r.missiles()[0];
        EXPECT_EQ(pgth::pvar_i32(r.ctx.table, s, pmf::kMarkers[0]), c.handed ? static_cast<int32_t>(kPgtMarker) : 0)
            << c.busy << " " << c.cuboid;
    }
}

TEST(PathGunship, HiddenUntilTheHeroEntersItsTriggerCuboid) {
    PgtRig r;
    // Set before the first tick. The first tick is then the first run, and the position is noted
    // after a second one, when the gunship is already waiting.
    pgt_i32(r.ctx.table, kPgtShip, pgf::kTriggerCuboid, kPgtTrigger);
    r.tick();
    r.tick();
    const Ps2Vec still = r.moby(kPgtShip).position;
    for (int k = 0; k < 20; ++k) r.tick();
    // Both bits are set while it is hidden and both are cleared once it shows.
    EXPECT_EQ(r.moby(kPgtShip).flags & 0x41, 0x41);
    EXPECT_EQ(r.moby(kPgtShip).position, still) << "no flight while hidden";
    EXPECT_TRUE(r.missiles().empty());
    // Without a camera cuboid it shows on the hero's coming, but holds its
    // place: only a leaving gunship flies once it has a trigger.
    r.hero_at(60, 60);
    r.ctx.view_position = pgth::point(150, 150, 8, 1);
    r.tick();
    EXPECT_EQ(r.moby(kPgtShip).flags & 0x41, 0);
    EXPECT_EQ(r.leaving(), -1);
    EXPECT_TRUE(r.game().scene_queue.empty());
    r.tick();
    EXPECT_EQ(r.moby(kPgtShip).position, still);
    EXPECT_FALSE(r.gone(kPgtShip));
}

TEST(PathGunship, LeavingTakesTheCameraRunsAhead120PassesAndRemovesItLater) {
    PgtRig r;
    MobyArray& t = r.ctx.table;
    pgt_i32(t, kPgtShip, pgf::kTriggerCuboid, kPgtTrigger);
    pgt_i32(t, kPgtShip, pgf::kCameraCuboid, kPgtCamera);
    r.part(kPgtPart, kPathGunshipPartClass, dropship_passenger459_pvar::kSize, 1);
    pgt_i32(t, kPgtShip, pgf::kParts[2], static_cast<int32_t>(kPgtPart));
    // A removed part is signalled too as it leaves.
    r.part(kPgtCompanion, kPathGunshipPartClass, dropship_passenger459_pvar::kSize, 253);
    pgt_i32(t, kPgtShip, pgf::kParts[0], static_cast<int32_t>(kPgtCompanion));
    // Starts at 1 so that the 0 expected after the trigger tick is a change and not just the
    // default.
    r.moby(kPgtShip).kept_in_grid = 1;
    // The first run, with the hero still away from the trigger. The leaving flight then starts on
    // the next tick, once he has been moved.
    r.tick();
    r.hero_at(60, 60);
    r.ctx.view_position = pgth::point(100, 100, 30, 1);
    r.tick();
    // The 120 passes run inside this one tick and take one off the count each: 510 - 120 = 390.
    EXPECT_EQ(r.leaving(), 390) << "510 less the 120 passes";
    EXPECT_EQ(r.game().camera_hold, 1);
    EXPECT_EQ(r.moby(kPgtShip).kept_in_grid, 0);
    ASSERT_EQ(r.game().scene_queue.size(), 1u);
    const SceneCommand& c = r.game().scene_queue[0];
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.value, 114);
    EXPECT_EQ(c.word, static_cast<uint32_t>(kPgtCamera));
    // The point is the centre of the camera cuboid, (60, 70), not the place of the hero or the
    // gunship.
    EXPECT_EQ(pgth::f(c.point[0]), 60.0f);
    EXPECT_EQ(pgth::f(c.point[1]), 70.0f);
    // The length is stored low byte first: 510 is 254 + 1 x 256. The gunship's row follows at byte
    // 8 of the tail.
    EXPECT_EQ(c.tail[0] | (c.tail[1] << 8), 510);
    EXPECT_EQ(c.tail[8], kPgtShip);
    // Emptied so that the command queued on removal is the only one left to find at the end.
    r.game().scene_queue.clear();
    // The 120 passes flew it on: it is past point 1 and has fired there.
    EXPECT_GE(r.i32(flyer_pvar::kSegment), 1);
    EXPECT_EQ(r.missiles().size(), 1u);
    int removed_after = -1;
    for (int k = 1; k <= 400; ++k) {
        r.tick();
        // From 390, one less a tick, the count is 60 at k = 330. On that tick the parts must be
        // released, with the timer at 2, and on every tick before it the live part must still be
        // untouched.
        if (r.leaving() == 60) {
            EXPECT_EQ(pvar_read_u32(t, kPgtPart, dropship_passenger459_pvar::kReleased), 1u);
            EXPECT_EQ(pvar_read_u16(t, kPgtPart, dropship_passenger459_pvar::kTimer), 2u);
            EXPECT_EQ(pvar_read_u32(t, kPgtCompanion, dropship_passenger459_pvar::kReleased), 1u);
        } else if (r.leaving() > 60) {
            ASSERT_EQ(pvar_read_u32(t, kPgtPart, dropship_passenger459_pvar::kReleased), 0u) << k;
        }
        if (r.gone(kPgtShip)) {
            removed_after = k;
            break;
        }
    }
    EXPECT_EQ(removed_after, 390) << "389 ticks count it down to 1, the next removes it";
    EXPECT_EQ(r.game().camera_hold, 0);
    ASSERT_EQ(r.game().scene_queue.size(), 1u);
    EXPECT_EQ(r.game().scene_queue[0].kind, 1);
    // The row is stored in the point's first word as raw bits, not as a float value, hence the
    // look at bits.
    EXPECT_EQ(r.game().scene_queue[0].point[0].bits, kPgtShip);
    // The removal is recorded under level and spawn id, the pair that the test of an already
    // destroyed gunship puts in by hand.
    EXPECT_TRUE(r.game().destroyed_ids.contains({static_cast<int32_t>(r.game().current_level), int16_t{12}}));
    EXPECT_TRUE(r.game().active_ids.contains(12));
}

// A countdown left above the mark by the level, on a gunship without a
// trigger cuboid (which never counts it) or without a path (whose first run
// leaves it), runs one pass a tick instead of repeating the pass for ever.
TEST(PathGunship, ACountdownThatDoesNotRunIsNotRepeated) {
    // Path 0 exists; 5 is past the table. In neither case does the count go down, so a loop
    // waiting for 450 to fall to 390 would not end, and a failure here shows as a hang.
    for (const int32_t path : {0, 5}) {
        PgtRig r;
        MobyArray& t = r.ctx.table;
        pgt_i32(t, kPgtShip, flyer_pvar::kPath, path);
        pvar_write_u16(t, kPgtShip, pgf::kLeaving, 450);
        r.moby(kPgtShip).state = 1;
        // The state is set to 1 by hand, so the base speed and scale that the first run fills in
        // are written by hand as well.
        pgth::set_pvar_f32(t, kPgtShip, pgf::kBaseSpeed, 0.6f);
        pgth::set_pvar_f32(t, kPgtShip, pgf::kBaseScale, 2.0f);
        for (int k = 0; k < 3; ++k) r.tick();
        EXPECT_EQ(r.leaving(), 450) << path;
        EXPECT_FALSE(r.gone(kPgtShip));
    }
}

TEST(PathGunship, AGunshipAlreadyDestroyedIsRemovedWhenTheHeroComes) {
    struct Case {
        bool pending, destroyed;
        int16_t spawn_id;
        bool removed;
    };
    // Either record is enough: the id pending a respawn, or destroyed on this level. A gunship
    // with spawn id -1 has no entry of its own, so the record for 12 must not remove it.
    for (const Case& c : {Case{true, false, 12, true}, Case{false, true, 12, true}, Case{false, true, -1, false},
                          Case{false, false, 12, false}}) {
        PgtRig r;
        MobyArray& t = r.ctx.table;
        r.moby(kPgtShip).spawn_id = c.spawn_id;
        if (c.pending) r.game().pending_respawn_ids[12] = 1;
        if (c.destroyed) r.game().destroyed_ids.insert({static_cast<int32_t>(r.game().current_level), int16_t{12}});
        pgt_i32(t, kPgtShip, pgf::kTriggerCuboid, kPgtTrigger);
        r.part(kPgtPart, kPathGunshipPartClass, dropship_passenger459_pvar::kSize, 1);
        // State 253 marks a removed part. Here it must not be released, unlike in the leaving
        // flight, where such a part is signalled too.
        r.part(kPgtCompanion, kPathGunshipPartClass, dropship_passenger459_pvar::kSize, 253);
        pgt_i32(t, kPgtShip, pgf::kParts[0], static_cast<int32_t>(kPgtPart));
        pgt_i32(t, kPgtShip, pgf::kParts[1], static_cast<int32_t>(kPgtCompanion));
        // The first run alone must not remove it, even with the record in place. The check waits
        // for the hero to enter the trigger.
        r.tick();
        EXPECT_FALSE(r.gone(kPgtShip)) << "not before the hero comes";
        r.hero_at(60, 60);
        r.tick();
        EXPECT_EQ(r.gone(kPgtShip), c.removed);
        EXPECT_EQ(pvar_read_u32(t, kPgtPart, dropship_passenger459_pvar::kReleased), c.removed ? 1u : 0u);
        EXPECT_EQ(pvar_read_u32(t, kPgtCompanion, dropship_passenger459_pvar::kReleased), 0u) << "a removed part";
    }
}

TEST(PathGunship, HitsThatKillAndHitsThatOnlyFreeTheSlot) {
    struct Case {
        int32_t kind;
        uint64_t source_kind;
        uint64_t target;
        bool dies;
    };
    // The first hit kills. Each of the others changes one thing from it: the source kind, the hit
    // kind, or the target row, which must be the gunship's own.
    const Case cases[] = {{0x800000, 1, kPgtShip, true},
                          {0x800000, 2, kPgtShip, false},
                          {0x000001, 1, kPgtShip, false},
                          {0x800000, 1, kPgtPart, false}};
    for (const Case& c : cases) {
        PgtRig r;
        MobyArray& t = r.ctx.table;
        r.part(kPgtCompanion, 1, 16, 1);
        pgt_i32(t, kPgtShip, pgf::kCompanions[1], static_cast<int32_t>(kPgtCompanion));
        // A row far past the table among the companions must be passed over, while the valid one
        // in entry 1 still goes down with the gunship.
        pgt_i32(t, kPgtShip, pgf::kCompanions[2], 9999);
        r.tick();
        // The record is filled after the first run, and then the gunship's damage slot is pointed
        // at it, so the hit is handled on the next tick.
        DamageRecord& d = r.game().damage_table.records.at(3);
        d.target = c.target;
        d.hit_kind = c.kind;
        d.source_kind = c.source_kind;
        r.moby(kPgtShip).damage_slot = 3;
        // The wreck glow flies along the look-ahead point less the current one.
        pgth::set_pvar_vec(t, kPgtShip, flyer_pvar::kLookAhead, {103, 100, 34, 2});
        pgth::set_pvar_vec(t, kPgtShip, flyer_pvar::kCurrent, {100, 100, 30, 0});
        const std::vector<bool> before = r.live();
        r.tick();
        EXPECT_EQ(r.gone(kPgtShip), c.dies) << std::hex << c.kind << " " << c.source_kind << " " << c.target;
        EXPECT_EQ(r.gone(kPgtCompanion), c.dies);
        if (!c.dies) {
            // 255 is the value for no slot. The hit is used up even though it did no harm, which
            // leaves the gunship open to another.
            EXPECT_EQ(r.moby(kPgtShip).damage_slot, 255);
            continue;
        }
        // The table size stands for not found. The glow is the slot of class 1510 that is live now
        // but was not before the hit, which is why the live rows were noted first.
        uint64_t glow = t.size();
        for (uint64_t s = 0; s < t.size(); ++s)
            if (s < before.size() && !before[s] && !r.gone(s) && t[s].class_id == 1510) glow = s;
        ASSERT_LT(glow, t.size()) << "the wreck glow";
        const pgth::Vec4 v = pgth::pvar_vec(t, glow, 0);
        // The difference of the two points is (3, 0, 4, 2). The ratio 3 / 4 = 0.75 holds whatever
        // the length is scaled to, while the fourth word must come through as 2.
        EXPECT_NEAR(v[0] / v[2], 0.75f, 1e-5f);
        EXPECT_EQ(v[1], 0.0f);
        EXPECT_EQ(v[3], 2.0f);
    }
}

TEST(PathGunship, KindTwentyFourRunsTheGunship) {
    // Compares function addresses, so a wrapper around the update would fail here even if it did
    // the same work.
    EXPECT_EQ(default_dispatch_table().kinds.at(24), &path_gunship_update);
}

// ---- Headless runs -----------------------------------------------------------------------------

// A gunship on patrol over 600 ticks, its missiles flying and bursting; the
// camera drifting. With `leave`, the hero walks into the trigger at tick 200.
struct GunshipPatrol : PgtRig {
    bool leave = false;
    // The cuboids are set once the rig is built and before the first step, so a leaving gunship
    // waits hidden from the start and does no patrol.
    explicit GunshipPatrol(bool leaving) : leave(leaving) {
        if (leave) {
            pgt_i32(ctx.table, kPgtShip, pgf::kTriggerCuboid, kPgtTrigger);
            pgt_i32(ctx.table, kPgtShip, pgf::kCameraCuboid, kPgtCamera);
        }
    }
    void step(uint64_t t) {
        ctx.frame = t;
        if (leave && t == 200) hero_at(60, 60);
        // The drift goes from y 150 down to 140.05 over 200 ticks and then jumps back. The leaving
        // run keeps its camera still.
        if (!leave) ctx.view_position = pgth::point(150, 150 - 0.05f * static_cast<float>(t % 200), 8, 1);
        if (!gone(kPgtShip)) path_gunship_update(ctx, kPgtShip);
        // The missiles come after the gunship, so one launched in this step gets its first update
        // in the same step. The list is a copy, so slots freed during the loop do not disturb it.
        for (uint64_t m : missiles()) path_enemy_missile_update(ctx, m);
    }
};

// These values hang on the fields the digest adds, their order, the number of ticks and the number
// of random draws. A change to one of these moves them even if the flight looks the same.
const test::GoldenDigests kPathGunshipGoldens[] = {
    {"GunshipPatrol", 600, 0x13c7683327bc201f,
     {0xb89040dc76f62d47, 0x2fc2013052dff7d0, 0x57dbe215c58cd5ab, 0x2848f304f6c9fd80, 0xddfc0a7588dd2850,
      0x872f241d7b9a94e6, 0x2b8237386b90d9c9, 0x0403c1202ffd2b6e, 0x7ac7c05e6c922f90, 0xcf42dcf46fcb7eb5,
      0x97e13b5101a863c1}},
    {"GunshipLeaving", 600, 0x8d235b3bd479292a,
     {0xf45e361a9050ad34, 0xf45e361a9050ad34, 0xf45e361a9050ad34, 0xf45e361a9050ad34, 0x373a936d38820939,
      0x670eb014c5582fc0, 0x9f33a0cc0b60c6f2, 0xa3b5ccf028af4218, 0xff30f4c709ea467e, 0x1589df594a132157,
      0x97f2630fb386a09e}},
};

// Two runs from fresh rigs must agree with each other before they are held against the pinned
// values, so a run that is not repeatable can be told from one that has changed.
void pgt_headless(const char* name, bool leaving) {
    // Built on the heap because the context points into the rig; the pointer can be passed around
    // while the rig stays in place.
    auto build = [leaving] { return std::make_unique<GunshipPatrol>(leaving); };
    auto tick = [](std::unique_ptr<GunshipPatrol>& v, uint64_t t) { v->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<GunshipPatrol>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.pvars, m.state, m.class_id, m.flags, m.scale);
        }
        // The seed catches an extra or lost draw even when no row shows it yet. The sizes catch
        // events, ring calls and scene commands, which are not in the table.
        d.add(v->ctx.seed, v->game().moby_events.size(), v->rings.calls.size(), v->game().scene_queue.size(),
              v->game().camera_hold);
        for (const auto& [type, n] : v->game().particle_types.counts) d.add(type, n);
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPathGunshipGoldens, name, digests));
}

TEST(PathGunshipHeadless, APatrolRunsRepeatablyAndAsPinned) {
    pgt_headless("GunshipPatrol", false);
    // A separate run, stepped by hand, since the digests alone do not show that anything was fired
    // or burst.
    GunshipPatrol v(false);
    uint64_t launched = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        const size_t before = v.game().moby_events.size();
        v.step(t);

        // Counts ticks in which the event list grew, not events, so several in one tick add one.
        // This relies on the list not being emptied between steps.
        launched += v.game().moby_events.size() > before ? 1 : 0;
    }
    EXPECT_GE(launched, 4u) << "volleys at the fire points, lap after lap";
    EXPECT_GE(v.rings.calls.size(), 3u) << "the missiles burst";
}

TEST(PathGunshipHeadless, ALeavingGunshipRunsRepeatablyAndAsPinned) {
    pgt_headless("GunshipLeaving", true);
    GunshipPatrol v(true);
    // The hero comes at tick 200, which ends with the count at 390. It reaches 1 at tick 589 and
    // the gunship goes at tick 590, so a run much shorter than 600 would end too early.
    for (uint64_t t = 0; t < 600; ++t) v.step(t);
    EXPECT_TRUE(v.gone(kPgtShip)) << "removed 389 ticks after tick 200";
}

}  // namespace
}  // namespace qz::game
