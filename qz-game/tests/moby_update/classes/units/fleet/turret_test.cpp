// The fleet's gun turret: the hit filter's table, the 15-health hit that
// breaks it apart in the same frame, setup's escort spread over a path (none,
// a short path, a stale path) and the respawn check, the watch's choice of
// combat (the ship flown within 254) or ambient fire (a cuboid in sight),
// ambient fire only at its stored phase of the scaled 90 frames, combat shots
// every 45 frames with the first at once, the 1-in-500 launch draw, and the
// shot it fires. The registry row; a headless fight, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret_shot.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace ftp = fleet_turret_pvar;
namespace fts = fleet_turret_state;

// Slots in the moby table. Rows the code spawns, such as shots and wreck pieces, have no fixed
// slot and are found by class through of_class.
constexpr uint64_t kFttTurret = 1, kFttShip = 2, kFttFighterA = 3, kFttFighterB = 4, kFttLaser = 5, kFttOther = 6;
constexpr uint16_t kFttShipClass = 1379, kFttFighterClass = 1843, kFttOtherClass = 77;
// Numbers of moby groups, not slots or classes. A test fills one with group() and stores the same
// number in the turret's pvars to connect the two.
constexpr uint8_t kFttFighters = 9, kFttEscort = 10;

Ps2Float ftt_w(float v) { return Ps2Float::from_host(v); }
// The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and reads back as -1 once cast to
// int32_t.
void ftt_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(t, row, at, static_cast<uint32_t>(v)); }

// Row 1 the turret at (100, 100, 20) facing +x, row 2 the ship, rows 3-4
// class-1843 fighters, row 5 a ship laser, row 6 a class-77 moby; cuboid 0
// straight ahead at (160, 100, 20), cuboid 1 behind a wall of the arena; the
// current level 17 with none of its groups cleared.
struct FleetTurretRig : test::UnitArena {
    // ctx.level_groups points at this member, so a rig must stay where it was built: a copied or
    // moved rig would still point into the old one.
    LevelGroupRecords groups;
    FleetTurretRig() : UnitArena(7) {
        game().current_level = 17;
        groups.level = 17;
        ctx.level_groups = &groups;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        // Works on a copy and swaps it in at the end, so whatever else shares the arena's record
        // keeps its own shapes.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        // Cuboid 3 just short of the wall: the sight line stops at 90 percent.
        shapes->cuboids = {test::cuboid_at(160, 100, 20), test::cuboid_at(120, 170, 12), test::cuboid_at(9000, 0, 0),
                           test::cuboid_at(120, 160.9f, 12)};
        record->shapes = shapes;
        game().shared_level_record = record;
        const std::array<std::pair<uint64_t, uint16_t>, 6> rows = {{{kFttTurret, kFleetTurretClass},
                                                                    {kFttShip, kFttShipClass},
                                                                    {kFttFighterA, kFttFighterClass},
                                                                    {kFttFighterB, kFttFighterClass},
                                                                    {kFttLaser, 1009},
                                                                    {kFttOther, kFttOtherClass}}};
        for (const auto& [row, cls] : rows) {
            moby(row).class_id = cls;
            moby(row).state = 1;
            // Parks the rows at x 310 to 360, y 300. The ship at (320, 300) is about 297 from the
            // turret, beyond the 254 of the combat check, and row 6 at x 360 is the position the
            // escort test expects to find untouched.
            place(row, 300 + 10.0f * static_cast<float>(row), 300, 20);
        }
        MobyRecord& t = moby(kFttTurret);
        t.state = fts::kSetup;
        // Fields a test doesn't set read as zero: escort path 0, fire phase 0 and fighter group 0,
        // which means no fighters. The cuboid and the escort group need the explicit values below
        // because 0 is a real index for both.
        t.pvars.assign(ftp::kBlock, 0);
        t.flags = 0x1000;
        place(kFttTurret, 100, 100, 20);
        ftt_i32(ctx.table, kFttTurret, ftp::kCuboid, -1);
        // 200 lies outside the valid groups 0 to 127, so setup leaves the other rows alone unless
        // a test names a group.
        ftt_i32(ctx.table, kFttTurret, ftp::kEscortGroup, 200);
        // About 707 from the turret, so the watch stays idle until fly() brings the hero in.
        hero_at(600, 600, 20);
    }
    // The frame counter goes up after the update, so the update sees the old value. A test that
    // wants the turret to run on frame n sets ctx.frame to n just before the call.
    void tick() { fleet_turret_update(ctx, kFttTurret); ++ctx.frame; }
    // Meets all the conditions for combat except the distance, which the caller picks: ship status
    // active, hero state 50 and the ship row in place. Hero and ship are put on the same spot, and
    // tests that need one condition to fail undo it afterwards.
    void fly(float x, float y) {
        game().ship_status.active = 1;
        game().ship_status.ship_row = kFttShip;
        ctx.hero.state = 50;
        hero_at(x, y, 19);
        place(kFttShip, x, y, 19);
    }
    // A pending hit of the given source kind and source on the turret.
    void hit(uint64_t source_kind, uint64_t source, float strength, uint8_t marker = 0) {
        // Uses damage record 0 each time, so only one hit can be pending; a second call before a
        // tick replaces the first. The turret finds the record through damage_slot, where 255
        // means none.
        DamageRecord rec;
        rec.target = kFttTurret;
        rec.source_kind = source_kind;
        rec.source = source;
        rec.hit_kind = 0x10000;
        rec.strength = ftt_w(strength);
        rec.marker = marker;
        game().damage_table.records.at(0) = rec;
        moby(kFttTurret).damage_slot = 0;
    }
    MobyRecord& t() { return moby(kFttTurret); }
    float health() { return pvar_read_word(ctx.table, kFttTurret, ftp::kHealth).to_host(); }
    // Lists slots in ascending order, which need not be the order of spawning. Removed and free
    // rows are skipped because their class_id can still hold the old class.
    std::vector<uint64_t> of_class(uint16_t cls) {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == cls && !gone(s) && ctx.table[s].state != moby_state::kFree) out.push_back(s);
        return out;
    }
};

// ---- Hits --------------------------------------------------------------------------------------

TEST(FleetTurret, TheHitFilterTakesOnlyTheShipsWeaponsAndUnmarkedKindZeroHits) {
    // Kinds 1 and 3 pass when the source row is a ship weapon or the source is no row of the
    // table, as 9999 is. Kind 0 passes whatever its source unless the marker is exactly 1, and
    // kind 2 is refused even from the laser. The last case shows that marker 1 has no effect on
    // kind 1.
    struct Case {
        uint64_t kind;
        uint64_t source;
        uint8_t marker;
        bool taken;
    };
    const Case cases[] = {
        {1, kFttLaser, 0, true},   {1, kFttOther, 0, false}, {3, kFttLaser, 0, true}, {1, 9999, 0, true},
        {0, kFttOther, 0, true},   {0, kFttOther, 1, false}, {0, kFttOther, 2, true}, {2, kFttLaser, 0, false},
        {1, kFttLaser, 1, true},
    };
    for (const uint16_t missile : {uint16_t{1009}, uint16_t{295}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << missile << " kind " << c.kind << " source " << c.source << " marker "
                                              << int{c.marker});
            FleetTurretRig r;
            // Row 5 takes each of the two accepted weapon classes in turn, so both run through the
            // whole table of cases.
            r.moby(kFttLaser).class_id = missile;
            DamageRecord rec;
            rec.source_kind = c.kind;
            rec.source = c.source;
            rec.marker = c.marker;
            rec.strength = ftt_w(3.0f);
            const DamageRecord out = fleet_turret_hit_filter(r.ctx, rec);
            // A refused hit is marked only by its source kind. The strength comes back as 3 either
            // way, so a caller has to look at the kind to know whether the hit counts.
            EXPECT_EQ(out.source_kind, c.taken ? c.kind : kNoHitKind);
            EXPECT_EQ(out.strength.to_host(), 3.0f);
        }
    }
}

TEST(FleetTurret, OnlyTheShipsWeaponsHurtItAndTheFifteenthPointBreaksItInTheSameFrame) {
    // Health starts at 15. A hit of 14.5 leaves 0.5 and the turret stands; a hit of exactly 15
    // leaves 0 and breaks it, so the break comes at zero and not only below it. The class-77
    // source does nothing even at strength 20.
    struct Case {
        uint64_t source;
        float strength;
        float health;  // after the frame, when it stands
        bool breaks;
    };
    const Case cases[] = {{kFttOther, 20.0f, 15.0f, false}, {kFttLaser, 5.0f, 10.0f, false},
                          {kFttLaser, 14.5f, 0.5f, false}, {kFttLaser, 15.0f, 0.0f, true},
                          {kFttLaser, 40.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " " << c.strength);
        FleetTurretRig r;
        // Setup has to run before the hit is placed: it fills in the health and takes no damage
        // itself.
        r.tick();  // setup
        ASSERT_EQ(r.t().state, fts::kWatch);
        EXPECT_EQ(r.health(), 15.0f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kFttTurret, ftp::kHitGuard), 15);
        r.hit(1, c.source, c.strength);
        r.tick();
        // The slot is released for a refused hit too; otherwise the same record would be looked at
        // again on the next frame.
        EXPECT_EQ(r.t().damage_slot, 255) << "consumed either way";
        EXPECT_EQ(r.gone(kFttTurret), c.breaks);
        // Breaking spawns one moby of class 1594 and one of class 1595 in the frame of the hit.
        EXPECT_EQ(r.of_class(1594).size(), c.breaks ? 1u : 0u);
        EXPECT_EQ(r.of_class(1595).size(), c.breaks ? 1u : 0u);
        if (c.breaks) {
            EXPECT_EQ(r.t().flags & 0x1000u, 0u);
            // The health column applies only to a turret that still stands, so a broken one skips
            // the checks below.
            continue;
        }
        EXPECT_FLOAT_EQ(r.health(), c.health);
        EXPECT_EQ(r.t().flags & 0x1000u, 0x1000u);
    }
}

TEST(FleetTurret, SetupTakesNoHitsAndLaterStatesPastFourDoNothing) {
    FleetTurretRig r;
    // Strength 20 would break a turret in the watch state, so reaching the watch with 15 health
    // shows that setup did not apply it.
    r.hit(1, kFttLaser, 20.0f);
    r.tick();
    EXPECT_EQ(r.t().state, fts::kWatch);
    EXPECT_EQ(r.health(), 15.0f);
    r.t().state = 7;
    r.t().damage_slot = 255;
    // An unchanged seed shows that the idle state makes no random draw, which would otherwise
    // shift the results of everything that draws later.
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.t().state, 7);
    EXPECT_EQ(r.ctx.seed, seed);
}

// ---- Setup -------------------------------------------------------------------------------------

TEST(FleetTurret, SetupSpreadsItsEscortEvenlyAlongThePath) {
    // Five points shared by two fighters give indexes 0 and 2, as the whole-number step 5 / 2 = 2
    // does. A path with no points and path number -1 both fall back to index 0 and the origin,
    // while the path number is still stored as given.
    struct Case {
        std::vector<uint64_t> members;
        int32_t path;  // 2: five points, 3: none
        std::vector<uint32_t> indexes;
        bool at_origin;
    };
    const Case cases[] = {
        {{kFttFighterA, kFttFighterB}, 2, {0, 2}, false},
        {{kFttFighterA, kFttOther, kFttFighterB}, 2, {0, 2}, false},  // the class-77 member is left out
        {{kFttFighterA}, 2, {0}, false},
        {{kFttFighterA, kFttFighterB}, 3, {0, 0}, true},
        {{kFttFighterA, kFttFighterB}, -1, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.members.size() << " path " << c.path);
        FleetTurretRig r;
        // Cuts or pads the table to two paths so that the next one pushed is path 2 whatever the
        // arena came with. The empty one pushed after the points is path 3.
        r.game().path_table.resize(2);
        r.game().path_table.push_back({});
        for (int k = 0; k < 5; ++k)
            r.game().path_table[2].push_back(
                {ftt_w(10.0f * static_cast<float>(k)), ftt_w(40.0f), ftt_w(5.0f), ftt_w(static_cast<float>(k))});
        r.game().path_table.push_back({});  // path 3: no points
        const std::vector<uint64_t>& mm = c.members;
        if (mm.size() == 1) r.group(kFttEscort, {mm[0]});
        if (mm.size() == 2) r.group(kFttEscort, {mm[0], mm[1]});
        if (mm.size() == 3) r.group(kFttEscort, {mm[0], mm[1], mm[2]});
        ftt_i32(r.ctx.table, kFttTurret, ftp::kEscortGroup, kFttEscort);
        ftt_i32(r.ctx.table, kFttTurret, ftp::kEscortPath, c.path);
        r.tick();
        // Counts fighters only, since the expected indexes hold one entry per fighter and none for
        // the class-77 member.
        size_t j = 0;
        for (const uint64_t m : c.members) {
            if (r.moby(m).class_id != kFttFighterClass) {
                // 360 is where the rig parks row 6: 300 + 10 * 6.
                EXPECT_EQ(r.moby(m).position.x.to_host(), 360.0f) << "left alone";
                continue;
            }
            // Setup gives a fighter a pvar block of at least 720 bytes. The reads at 96, 100 and
            // 104 depend on it, so a shorter block ends the test here.
            ASSERT_GE(r.moby(m).pvars.size(), 720u);
            const uint32_t i = c.indexes.at(j++);
            EXPECT_EQ(pvar_read_u32(r.ctx.table, m, 100), i);
            EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.ctx.table, m, 96)), c.path);
            EXPECT_EQ(pvar_read_word(r.ctx.table, m, 104).to_host(), 0.0f);
            // Point k of path 2 lies at x = 10k, y = 40, so the second fighter, at index 2, stands
            // at (20, 40).
            const float x = c.at_origin ? 0.0f : 10.0f * static_cast<float>(i);
            EXPECT_EQ(r.moby(m).position.x.to_host(), x);
            EXPECT_EQ(r.moby(m).position.y.to_host(), c.at_origin ? 0.0f : 40.0f);
        }
    }
}

// Zero is a valid escort group, unlike the fighter group, where zero means none. The escort path
// is left at the rig's zero, hence path 0.
TEST(FleetTurret, EscortGroupZeroIsAGroup) {
    FleetTurretRig r;
    r.group(0, {kFttFighterA});
    ftt_i32(r.ctx.table, kFttTurret, ftp::kEscortGroup, 0);
    r.tick();
    EXPECT_EQ(r.moby(kFttFighterA).pvars.size(), 720u);
    EXPECT_EQ(r.moby(kFttFighterA).position.x.to_host(), 96.0f) << "the first point of path 0";
}

// The fighter is in group 10 but the turret names another number. Its block staying under 720
// bytes shows that setup never prepared it; -1 and 128 are the values just outside the range.
TEST(FleetTurret, AnEscortGroupOutsideZeroTo127IsLeftAlone) {
    for (const int32_t g : {-1, 128, 200}) {
        SCOPED_TRACE(g);
        FleetTurretRig r;
        r.group(kFttEscort, {kFttFighterA});
        ftt_i32(r.ctx.table, kFttTurret, ftp::kEscortGroup, g);
        r.tick();
        EXPECT_LT(r.moby(kFttFighterA).pvars.size(), 720u);
    }
}

// The turret goes when its group's state is 255, or when a request for group 4 is still queued
// while the state reads 0. The state alone is therefore not enough to decide.
TEST(FleetTurret, AClearedRespawnGroupRemovesItAtSetup) {
    struct Case {
        uint8_t state;
        bool request;
        bool removed;
    };
    for (const Case c : {Case{0, false, false}, Case{255, false, true}, Case{0, true, true}}) {
        SCOPED_TRACE(::testing::Message() << int{c.state} << " " << c.request);
        FleetTurretRig r;
        r.t().respawn_group = 4;
        r.groups.states[4] = c.state;
        if (c.request) r.game().flow_requests.push_back({2, 4, 0});
        r.tick();
        EXPECT_EQ(r.gone(kFttTurret), c.removed);
    }
}

// ---- Watch -------------------------------------------------------------------------------------

TEST(FleetTurret, WatchTurnsToCombatOnlyForTheShipFlownWithin254) {
    // The turret stands at x 100, so 353.9 is a distance of 253.9 and turns it to combat, while
    // 354.1 is 254.1 and does not. Each later case breaks one other condition at a distance of
    // 200.
    struct Case {
        float hero_x;
        uint64_t active;
        uint32_t hero_state;
        uint16_t ship_class;
        uint8_t want;
    };
    const Case cases[] = {
        {300, 1, 50, kFttShipClass, fts::kCombat}, {353.9f, 1, 50, kFttShipClass, fts::kCombat},
        {354.1f, 1, 50, kFttShipClass, fts::kWatch}, {300, 0, 50, kFttShipClass, fts::kWatch},
        {300, 1, 0, kFttShipClass, fts::kWatch},   {300, 1, 50, 1380, fts::kWatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hero_x);
        FleetTurretRig r;
        r.tick();
        // fly() goes first because it sets the very fields the lines below change for each case.
        r.fly(c.hero_x, 100);
        r.game().ship_status.active = c.active;
        r.ctx.hero.state = c.hero_state;
        r.moby(kFttShip).class_id = c.ship_class;
        // Raises the hero 480 above the turret. Combat still starts, so the distance is measured
        // on x and y only.
        r.hero_at(c.hero_x, 100, 500);  // height does not count
        r.tick();
        EXPECT_EQ(r.t().state, c.want);
    }
}

TEST(FleetTurret, InTheAlternateModeItShellsACuboidItCanSee) {
    // Index 4 is one past the four cuboids of the rig and has to be refused like -1, without
    // reading beyond the list.
    struct Case {
        int32_t cuboid;
        uint8_t want;
    };
    // Cuboid 0 in the open; 1 behind the arena's wall, 3 just short of it; -1 none.
    for (const Case c : {Case{0, fts::kAmbient}, Case{1, fts::kWatch}, Case{4, fts::kWatch}, Case{-1, fts::kWatch},
                         Case{3, fts::kAmbient}}) {
        SCOPED_TRACE(c.cuboid);
        FleetTurretRig r;
        // From y 150, 90 percent of the way to cuboid 3 ends at y 159.81, before the wall. The
        // same share of the way to cuboid 1 ends at y 168, behind it.
        r.place(kFttTurret, 120, 150, 5);
        r.tick();
        r.ctx.hero.alternate_mode = 1;
        ftt_i32(r.ctx.table, kFttTurret, ftp::kCuboid, c.cuboid);
        r.tick();
        EXPECT_EQ(r.t().state, c.want);
    }
}

// ---- Firing ------------------------------------------------------------------------------------

// Shots fired by the turret over n frames of the state, in frame order.
std::vector<uint64_t> ftt_shot_frames(FleetTurretRig& r, uint64_t n) {
    // Nothing here updates the shots, so they stay in the table and a change in their count means
    // the turret fired.
    std::vector<uint64_t> frames;
    size_t before = r.of_class(kFleetTurretShotClass).size();
    for (uint64_t k = 0; k < n; ++k) {
        // Read before tick(), which raises the counter, so the list holds the frame the update ran
        // on.
        const uint64_t frame = r.ctx.frame;
        r.tick();
        const size_t now = r.of_class(kFleetTurretShotClass).size();
        if (now != before) frames.push_back(frame);
        before = now;
    }
    return frames;
}

TEST(FleetTurret, AmbientFireComesOnlyAtItsPhaseOfTheScaled90Frames) {
    struct Case {
        int32_t phase;
        std::vector<uint64_t> frames;
    };
    // Frames 1 to 200 are run. Phase 10 matches 10, 100 and 190; phase 0 matches 90 and 180, as
    // frame 0 is not among them. A frame modulo 90 lies in 0 to 89, so phases 90 and -1 never
    // fire.
    const Case cases[] = {{10, {10, 100, 190}}, {89, {89, 179}}, {0, {90, 180}}, {90, {}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        FleetTurretRig r;
        r.tick();
        r.ctx.hero.alternate_mode = 1;
        ftt_i32(r.ctx.table, kFttTurret, ftp::kCuboid, 0);
        ftt_i32(r.ctx.table, kFttTurret, ftp::kFireTiming, c.phase);
        r.tick();
        ASSERT_EQ(r.t().state, fts::kAmbient);
        // Set after the switch to ambient fire, so that the two ticks spent getting there do not
        // move the expected frames.
        r.ctx.frame = 1;
        EXPECT_EQ(ftt_shot_frames(r, 200), c.frames);
    }
}

TEST(FleetTurret, TheAmbientShotFliesAtTheCuboidCentre) {
    FleetTurretRig r;
    r.tick();
    r.ctx.hero.alternate_mode = 1;
    ftt_i32(r.ctx.table, kFttTurret, ftp::kCuboid, 0);
    ftt_i32(r.ctx.table, kFttTurret, ftp::kFireTiming, 5);
    r.tick();
    // Frame 5 matches the stored phase 5, so this single tick fires.
    r.ctx.frame = 5;
    r.tick();
    const std::vector<uint64_t> shots = r.of_class(kFleetTurretShotClass);
    ASSERT_EQ(shots.size(), 1u);
    namespace ftsp = fleet_turret_shot_pvar;
    const uint64_t s = shots[0];
    EXPECT_EQ(pvar_read_word(r.ctx.table, s, ftsp::kTarget).to_host(), 160.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, s, ftsp::kTarget + 4).to_host(), 100.0f);
    // Turret and cuboid share y and z, so the unit direction is (1, 0, 0) and the x velocity
    // equals the speed.
    EXPECT_EQ(pvar_read_word(r.ctx.table, s, ftsp::kVelocity).to_host(), 1.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, s, ftsp::kSpeed).to_host(), 1.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, s, ftsp::kLife), 600u);
    // The owner is stored as the slot plus one: the turret in row 1 gives 2.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, s, ftsp::kOwner), kFttTurret + 1);
    EXPECT_EQ(r.moby(s).activation_distance, 255);
    EXPECT_EQ(r.moby(s).always_active, 1);
    EXPECT_EQ(r.moby(s).spawn_mark, 255);
    EXPECT_EQ(r.moby(s).position.x.to_host(), 100.0f);
    EXPECT_EQ(r.ctx.game.moby_events.size(), 1u);
}

TEST(FleetTurret, InCombatTheFirstShotComesAtOnceThenEvery45Frames) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        FleetTurretRig r;
        // Set before the first tick so that every timing in the run is scaled alike.
        r.game().frame_time_factor = ftt_w(scale);
        r.tick();
        r.fly(200, 100);
        r.tick();
        ASSERT_EQ(r.t().state, fts::kCombat);
        // The first combat tick therefore runs on frame 0 and must fire at once, with no wait for
        // a full interval.
        r.ctx.frame = 0;
        const std::vector<uint64_t> frames = ftt_shot_frames(r, 200);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0], 0u);
        // The interval grows with the frame time factor, 45 * 2 = 90. Over 200 frames that gives
        // shots at 0, 45, 90, 135 and 180, or at 0, 90 and 180.
        const uint64_t gap = scale == 1.0f ? 45 : 90;
        for (size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k] - frames[k - 1], gap) << k;
        // The ship gone: back to watching.
        r.game().ship_status.active = 0;
        r.tick();
        EXPECT_EQ(r.t().state, fts::kWatch);
    }
}

TEST(FleetTurret, InCombatEachFrameDrawsOnceForALaunchWhenItHasAFighterGroup) {
    for (const uint32_t group : {0u, uint32_t{kFttFighters}}) {
        SCOPED_TRACE(group);
        FleetTurretRig r;
        r.tick();
        r.fly(200, 100);
        r.tick();
        ASSERT_EQ(r.t().state, fts::kCombat);
        // Gets the first shot out of the way. The next one is 45 frames off, so the measured frame
        // holds nothing but the possible launch draw.
        r.tick();  // the first shot
        pvar_write_u32(r.ctx.table, kFttTurret, ftp::kFighterGroup, group);
        r.group(kFttFighters, {kFttOther});
        const uint32_t before = r.ctx.seed;
        r.tick();
        // Advances a copy of the seed by the number of draws expected: one with a group set, none
        // for group 0. An extra or a missing draw makes the two seeds differ.
        uint32_t model = before;
        if (group != 0) (void)rand_next(model);
        EXPECT_EQ(r.ctx.seed, model);
    }
}

TEST(FleetTurret, ALaunchDrawOfZeroModFiveHundredLaunchesAParkedFighter) {
    FleetTurretRig r;
    r.tick();
    r.fly(200, 100);
    r.tick();
    pvar_write_u32(r.ctx.table, kFttTurret, ftp::kFighterGroup, kFttFighters);
    r.group(kFttFighters, {kFttFighterA});
    r.moby(kFttFighterA).state = 4;
    // The block must exist before the writes at 152 and 188. Their values 9 and 7 are nonzero so
    // that a cleared field can be told from a kept one.
    r.moby(kFttFighterA).pvars.assign(720, 0);
    pvar_write_f32(r.ctx.table, kFttFighterA, 188, ftt_w(9.0f));
    pvar_write_f32(r.ctx.table, kFttFighterA, 152, ftt_w(7.0f));
    uint64_t frames = 0;
    // The launch hangs on a random draw, so the wait is open-ended. The cap turns a launch that
    // never comes into a failed state check instead of an endless loop. The ship is not moved, so
    // the turret stays in combat.
    while (r.moby(kFttFighterA).state == 4 && frames < 40000) {
        r.tick();
        ++frames;
    }
    EXPECT_EQ(r.moby(kFttFighterA).state, 5);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kFttFighterA, 152).to_host(), 7.0f) << "kept for class 1843";
    EXPECT_EQ(pvar_read_word(r.ctx.table, kFttFighterA, 148).to_host(), 5.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kFttFighterA, 188).to_host(), 0.0f);
    EXPECT_GT(frames, 20u) << "one chance in 5000 a frame";
}

TEST(FleetTurret, ItsShotLeavesTheMuzzleAlongTheLineToItsTarget) {
    struct Case {
        std::array<float, 4> muzzle, target;
    };
    // The first target is (3, 4, 12) away, a length of 13, so the velocity is (3/13, 4/13, 12/13).
    // The fourth component is the plain difference 3 - 1 = 2, not divided by the length. The third
    // case has target and muzzle at one point, and the last points straight along -x.
    const Case cases[] = {{{10, 20, 30, 1}, {13, 24, 42, 3}}, {{10, 20, 30, 1}, {7, 16, 30, 0}},
                          {{10, 20, 30, 1}, {10, 20, 30, 5}}, {{10, 20, 30, 1}, {4, 20, 30, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target[0]);
        FleetTurretRig r;
        const auto word = [](const std::array<float, 4>& v) { return Ps2Vec{ftt_w(v[0]), ftt_w(v[1]), ftt_w(v[2]), ftt_w(v[3])}; };
        fleet_turret_fire(r.ctx, kFttTurret, word(c.muzzle), word(c.target));
        const std::vector<uint64_t> shots = r.of_class(kFleetTurretShotClass);
        ASSERT_EQ(shots.size(), 1u);
        const uint64_t s = shots[0];
        const float dx = c.target[0] - c.muzzle[0], dy = c.target[1] - c.muzzle[1], dz = c.target[2] - c.muzzle[2];
        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // At zero length the division would give NaN; the expected direction is zero while the
        // fourth component keeps its difference, 5 - 1 = 4.
        const std::array<float, 4> v = len == 0.0f ? std::array<float, 4>{0, 0, 0, c.target[3] - c.muzzle[3]}
                                                   : std::array<float, 4>{dx / len, dy / len, dz / len,
                                                                          c.target[3] - c.muzzle[3]};
        namespace ftsp = fleet_turret_shot_pvar;
        for (uint64_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(pvar_read_word(r.ctx.table, s, ftsp::kVelocity + 4 * k).to_host(), v[k]) << k;
            EXPECT_EQ(pvar_read_word(r.ctx.table, s, ftsp::kTarget + 4 * k).to_host(), c.target[k]) << k;
        }
        const float heading = dx == 0 && dy == 0 ? 0.0f : std::atan2(dy, dx);
        const float flat = std::sqrt(dx * dx + dy * dy);
        // Pitch is the negated elevation, so aiming up gives a negative angle: for the first case
        // -atan2(12, 5), about -1.18.
        const float pitch = dz == 0 && flat == 0 ? 0.0f : -std::atan2(dz, flat);
        EXPECT_FLOAT_EQ(r.moby(s).rotation.z.to_host(), heading);
        EXPECT_FLOAT_EQ(r.moby(s).rotation.y.to_host(), pitch);
        EXPECT_EQ(r.moby(s).position.z.to_host(), 30.0f);
    }
}

// A rig in ambient fire on cuboid 0, given as centre and axis rows.
void ftt_ambient_on(FleetTurretRig& r, const std::array<float, 3>& centre,
                    const std::array<std::array<float, 3>, 3>& axes) {
    auto record = std::make_shared<SharedLevelRecord>(*r.game().shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    formats::ShapeRecord& box = shapes->cuboids[0];
    // Replaces the whole record, so the axes have to be written afterwards. Axis i starts at byte
    // 16 * i; the y of axis 1, for instance, is at 16 + 4 = 20.
    box = test::cuboid_at(centre[0], centre[1], centre[2]);
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) test::put_shape_float(box, 16 * i + 4 * k, axes[i][k]);
    record->shapes = shapes;
    r.game().shared_level_record = record;
    // The first tick is setup and the second, after the mode and cuboid are set, goes from watch
    // to ambient fire. The barrel can be measured from the next tick on.
    r.tick();
    r.ctx.hero.alternate_mode = 1;
    ftt_i32(r.ctx.table, kFttTurret, ftp::kCuboid, 0);
    r.tick();
}

TEST(FleetTurret, TheAmbientBarrelSwaysOverRandomPointsOfTheCuboid) {
    // The barrel turns toward centre + r1 axis 0 + r2 axis 1 + r3 axis 2, the
    // draws in that order: as it would toward a cuboid of no size there.
    FleetTurretRig r;
    // The axes differ, so drawing in another order would give another point. With draws of 0.5,
    // 0.5 and 0.25 the target is (160 + 0.25, 100 + 1.5, 20 + 1 + 1), that is (160.25, 101.5, 22).
    ftt_ambient_on(r, {160, 100, 20}, {{{0, 0, 2}, {0, 3, 0}, {1, 0, 4}}});
    ASSERT_EQ(r.t().state, fts::kAmbient);
    // Draws on a copy, leaving the rig's own seed for its tick, which must then produce the same
    // three values.
    uint32_t model = r.ctx.seed;
    const float r1 = ps2_rand_float(model, ftt_w(0.0f), ftt_w(1.0f)).to_host();
    const float r2 = ps2_rand_float(model, ftt_w(0.0f), ftt_w(1.0f)).to_host();
    const float r3 = ps2_rand_float(model, ftt_w(0.0f), ftt_w(1.0f)).to_host();
    FleetTurretRig point;
    // With all axes zero the draws add nothing and the barrel aims at the centre, yet the draws
    // are still made. That is why the two seeds can be compared both before and after the tick.
    ftt_ambient_on(point, {160.0f + r3, 100.0f + 3.0f * r2, 20.0f + 2.0f * r1 + 4.0f * r3}, {});
    ASSERT_EQ(point.ctx.seed, r.ctx.seed);
    r.tick();
    point.tick();
    EXPECT_EQ(pvar_read_word(r.ctx.table, kFttTurret, ftp::kBarrelPitch).to_host(),
              pvar_read_word(point.ctx.table, kFttTurret, ftp::kBarrelPitch).to_host());
    // Rules out a match of two barrels that never moved.
    EXPECT_NE(pvar_read_word(r.ctx.table, kFttTurret, ftp::kBarrelPitch).to_host(), 0.0f);
    EXPECT_EQ(r.t().rotation.z.to_host(), point.t().rotation.z.to_host());
    EXPECT_EQ(r.ctx.seed, point.ctx.seed);
}

TEST(FleetTurret, TheRegistryRowRunsTheUnit) { EXPECT_EQ(test::only_row_routine("U563 347"), &fleet_turret_update); }

// ---- Headless ----------------------------------------------------------------------------------

// A turret and its shots: watching, then fighting the ship as it flies past
// from tick 30 to 150 (hit by the ship's laser at 60 and 100), then the
// alternate mode with its cuboid from tick 160 on, and at 220 the laser's
// hit that breaks it.
struct FleetTurretRun {
    // The run is handled through a unique_ptr, which keeps the rig at one address for the pointer
    // in its context.
    FleetTurretRig rig;
};

// Applies the script for tick t before the turret runs, so a hit or a move takes effect in the
// same tick. The two hits of 4 bring health from 15 to 11 and then 7, and the hit of 30 at 220
// ends it.
void fleet_turret_run_tick(std::unique_ptr<FleetTurretRun>& r, uint64_t t) {
    FleetTurretRig& g = r->rig;
    if (t == 30) g.fly(200, 60);
    // The ship drifts from y 60 to about 143 at x 200, well within 254 of the turret all the way,
    // so combat is not broken off before tick 150.
    if (t >= 30 && t < 150) g.fly(200, 60 + static_cast<float>(t - 30) * 0.7f);
    if (t == 150) g.game().ship_status.active = 0;
    if (t == 60 || t == 100) g.hit(1, kFttLaser, 4.0f);
    if (t == 160) {
        g.ctx.hero.alternate_mode = 1;
        ftt_i32(g.ctx.table, kFttTurret, ftp::kCuboid, 0);
        ftt_i32(g.ctx.table, kFttTurret, ftp::kFireTiming, 7);
    }
    if (t == 220) g.hit(1, kFttLaser, 30.0f);
    // Once the turret is gone its update is not called, but the frame counter still has to advance
    // for the shots that remain.
    if (!g.gone(kFttTurret)) g.tick();
    else ++g.ctx.frame;
    // Runs after the turret, so a new shot gets its first update in the tick it was fired. The
    // list is complete before the loop starts, so a shot removed by its update does not disturb
    // the walk.
    for (const uint64_t s : g.of_class(kFleetTurretShotClass)) fleet_turret_shot_update(g.ctx, s);
}

void fleet_turret_run_digest(Digest& d, const std::unique_ptr<FleetTurretRun>& r) {
    const FleetTurretRig& g = r->rig;
    // Covers the whole table, removed rows included. The seed and event count added at the end
    // catch an extra draw or event that leaves no trace in a row.
    for (uint64_t s = 0; s < g.ctx.table.size(); ++s) {
        const MobyRecord& m = g.ctx.table[s];
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars);
    }
    d.add(g.ctx.seed, g.ctx.game.moby_events.size());
}

// The values depend on the script, the tick count of 240 and the fields in the digest and their
// order; changing one of these means pinning them again.
const test::GoldenDigests kFleetTurretGoldens[] = {
    {"FleetTurret", 240, 0xb387914352e30f7e,
     {0x36b70daea8fc898c, 0x0f069b4755cba067, 0x8c0dd63e757c8af0, 0x2468feef1a25c974, 0xd4265b0d610bdfeb}},
};

TEST(FleetTurretHeadless, AFightRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FleetTurretRun>(); };
    // The run is made twice from a fresh rig, so state left over from the first would show as a
    // difference before the pinned values are compared. More than 150 distinct digests are
    // required so that a fight that stalls cannot pass.
    const auto digests = test::run_headless(build, fleet_turret_run_tick, fleet_turret_run_digest, 240);
    EXPECT_TRUE(
        test::same_digests(digests, test::run_headless(build, fleet_turret_run_tick, fleet_turret_run_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kFleetTurretGoldens, "FleetTurret", digests));
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
