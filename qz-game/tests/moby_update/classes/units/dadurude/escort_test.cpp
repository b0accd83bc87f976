// The escort and its gate: the gate pair (the twin, opening, swinging), the
// enemy check of a phase, leaving for the goal when the last enemy dies, the
// zone that keeps the escort waiting, the restart after the journey, the
// ledge jump, and a headless walk behind a scripted hero, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/escort.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dep = dadurude_escort_pvar;
namespace dgp = dadurude_escort_gate_pvar;

constexpr uint64_t kEsRow = 1;
// This row number goes into the kGate word as it is, unlike the gate's own kTwin word, which holds
// a row plus one.
constexpr uint64_t kEsGate = 2;
constexpr uint8_t kEsEnemyGroup = 5;
constexpr std::array<uint64_t, 2> kEsEnemies{3, 4};
constexpr uint16_t kEsEnemyClass = 101;

// Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1), so consecutive points share an edge. Heights
// are all 0, although the floor lies at 10.
PathPoints es_square(float x0, float y0, float x1, float y1) {
    return {{f(x0), f(y0), f(0.0f), f(0.0f)}, {f(x1), f(y0), f(0.0f), f(0.0f)}, {f(x1), f(y1), f(0.0f), f(0.0f)},
            {f(x0), f(y1), f(0.0f), f(0.0f)}};
}

// The escort at (100, 100, 10) on a floor at 10, facing +x; the zone of
// every phase is region 0, the square 80..140 x 80..120, its path region 1
// (four points inside it); enemy group 5 (rows 3 and 4) for phase 0; the
// gate leaf at row 2; joints: 0 goal of phase 0 at (130, 100, 10), 1 the
// restart of phase 3 at (90, 110, 10), 2 a jump zone around (100, 100, 10),
// 3 and 4 the level pieces at height 50.
struct EscortRig {
    test::MobyRunLevel level;
    // Stands in for the level group service; context() points every ServicesContext at it, so a
    // context must not outlive its rig.
    test::RecordingLevelGroups groups;
    uint64_t frame = 1;
    // Passing 0 free slots makes the gate's spawn of its twin fail; the default leaves room for
    // it.
    explicit EscortRig(uint64_t free_slots = 8) : level(test::MobyRunLevel::plain(6, free_slots)) {
        level.game.current_level = 11;
        level.game.path_table = {es_square(80, 80, 140, 120), es_square(90, 90, 130, 110)};
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(130, 100, 10), test::cuboid_at(90, 110, 10), test::cuboid_at(100, 100, 10),
                           test::cuboid_at(60, 60, 50), test::cuboid_at(62, 60, 50)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        test::LevelBuilder floor;
        // Cells are 4.0 wide: 19..36 gives x 76..148 and 19..31 gives y 76..128, which holds the
        // whole zone with a margin.
        floor.floor(19, 36, 19, 31, 10.0, 31);
        level.world->level = floor.build();
        // Eight entries make group 5 a valid index before it is filled.
        level.game.groups.groups.resize(8);
        level.game.groups.groups[kEsEnemyGroup] = std::vector<uint16_t>{3, 4};
        MobyRecord& m = level.table.records[kEsRow];
        m.class_id = kDadurudeEscortClass;
        m.state = 0;
        m.position = {f(100.0f), f(100.0f), f(10.0f), f(0.0f)};
        // The three ones on the diagonal form an identity rotation, which together with a zero
        // angle makes the escort face +x.
        m.matrix[0] = f(1.0f);
        m.matrix[5] = f(1.0f);
        m.matrix[10] = f(1.0f);
        m.pvars.assign(dep::kBlock, 0);
        // Four phases, one word each for zone, path and goal, but four words (16 bytes) of enemy
        // groups. Entry 1 of phase 2 is therefore at kEnemies + 36.
        for (uint64_t p = 0; p < 4; ++p) {
            set32(dep::kZone + 4 * p, 0);
            set32(dep::kPath + 4 * p, 1);
            for (uint64_t i = 0; i < 4; ++i) set32(dep::kEnemies + 16 * p + 4 * i, -1);
            set32(dep::kGoals + 4 * p, 0);
        }
        for (uint64_t at : {dep::kMoreZones, dep::kMoreZones + 4, dep::kMoreZones + 8}) set32(at, -1);
        // Has to follow the loop above, which writes -1 over all sixteen enemy words. Phase 0 then
        // has one group and the later phases none.
        set32(dep::kEnemies, kEsEnemyGroup);
        set32(dep::kRestart1, -1);
        // A joint number: the restart test expects the escort at joint 1, (90, 110).
        set32(dep::kRestart3, 1);
        set32(dep::kPlatforms, -1);
        set32(dep::kPlatforms + 4, -1);
        set32(dep::kJumpZones, -1);
        set32(dep::kJumpZones + 4, -1);
        set32(dep::kWaitFor, -1);
        set32(dep::kGate, int32_t(kEsGate));
        set32(dep::kGroupA, 300);
        set32(dep::kGroupDone, 40);
        set32(dep::kGroupC, 300);
        set32(dep::kPieceA, 3);
        set32(dep::kPieceB, 4);
        MobyRecord& g = level.table.records[kEsGate];
        g.class_id = kDadurudeEscortGateClass;
        g.state = 0;
        g.position = {f(135.0f), f(100.0f), f(10.0f), f(0.0f)};
        // A turned leaf rather than angle 0, so that the gate test can tell a stored rest angle
        // from an untouched zero.
        g.rotation.z = f(0.5f);
        g.pvars.assign(dgp::kBlock, 0);
        for (uint64_t e : kEsEnemies) {
            MobyRecord& r = level.table.records[e];
            r.class_id = kEsEnemyClass;
            r.state = 1;
            // Rows 3 and 4 stand at (130, 90) and (130, 110), both about 31.6 from the escort and
            // so well outside the 10.0 that counts as near.
            r.position = {f(130.0f), f(90.0f + 20.0f * float(e - 3)), f(10.0f), f(0.0f)};
        }
        level.game.level_bytes.assign(128, 0);
        hero_at(110.0f, 100.0f);
    }
    MobyRecord& m(uint64_t slot = kEsRow) { return level.table.records[slot]; }
    // Writes to the escort's block only. The cast keeps the bits, so -1 is stored as 0xFFFFFFFF
    // and i32() reads it back as -1.
    void set32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kEsRow, at, static_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kEsRow, at)); }
    void hero_at(float x, float y) { level.hero.position = {f(x), f(y), f(10.0f), f(0.0f)}; }
    // Each call advances the frame counter, also when a test asks for a context without ticking a
    // unit.
    ServicesContext context() {
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        return ctx;
    }
    void tick() {
        ServicesContext ctx = context();
        dadurude_escort_update(ctx, kEsRow);
    }
    void tick_gate(uint64_t slot = kEsGate) {
        ServicesContext ctx = context();
        dadurude_escort_gate_update(ctx, slot);
    }
    // Started and already spoken to: waiting in state 3.
    void waiting() {
        // The tick runs first because it does the set-up of state 0, such as the radius, and ends
        // in state 1. With state 3 written beforehand the set-up would be skipped.
        tick();
        pvar_write_u16(level.table, kEsRow, dep::kSpoken, 1);
        m().state = 3;
    }
    // Byte 56 of a cuboid is its height: 50 for the two level pieces as the rig builds them. It
    // reads the shared shapes, which the escort's update changes.
    float joint_z(size_t k) { return formats::shape_float(level.game.shared_level_record->shapes->cuboids[k], 56); }
};

// ---- The gate ------------------------------------------------------------------------

TEST(DadurudeEscortGate, SpawnsItsTwinOpensAndSwingsApart) {
    EscortRig r;
    r.tick_gate();
    EXPECT_EQ(r.m(kEsGate).state, 1);
    // The word holds the twin's row plus one, so that 0 can mean no twin: 7 would name row 6.
    // Hence the lower bound of 1 and the subtraction below.
    const int32_t twin_ref = static_cast<int32_t>(pvar_read_u32(r.level.table, kEsGate, dgp::kTwin));
    ASSERT_GE(twin_ref, 1);
    const uint64_t twin = uint64_t(twin_ref - 1);
    EXPECT_EQ(r.m(twin).class_id, kDadurudeEscortGateClass);
    EXPECT_EQ(r.m(twin).flags & 0x8000, 0x8000);
    EXPECT_EQ(r.m(twin).position, r.m(kEsGate).position);
    // The twin runs the same update as the first leaf and must reach state 1 without spawning;
    // otherwise each new leaf would bring another.
    r.tick_gate(twin);
    EXPECT_EQ(r.m(twin).state, 1);
    EXPECT_EQ(pvar_read_u32(r.level.table, twin, dgp::kTwin), 0u) << "the twin spawns none";
    // The rest angle is the leaf's own rotation about z at its first tick, which the twin took
    // over from the first leaf. The swing is measured from it.
    EXPECT_EQ(pvar_read_word(r.level.table, twin, dgp::kRest).to_host(), 0.5f);
    // Opening a leaf that is not closed does nothing; a closed one opens both.
    {
        ServicesContext ctx = r.context();
        // The second argument says whether the gate was found. With false nothing may happen, even
        // though the row passed along is a valid closed leaf.
        dadurude_escort_open_gate(ctx, false, int32_t(kEsGate));
        EXPECT_EQ(r.m(kEsGate).state, 1) << "not found";
        dadurude_escort_open_gate(ctx, true, int32_t(kEsGate));
    }
    // One call on the first leaf moves both from closed (1) to opening (2); the other leaf is
    // reached through kTwin.
    EXPECT_EQ(r.m(kEsGate).state, 2);
    EXPECT_EQ(r.m(twin).state, 2);
    EXPECT_EQ(r.level.game.level_bytes[90], 1);
    ASSERT_FALSE(r.level.game.change_log.empty());
    // The size is kept so that the second call can be shown to add no entry, which the states
    // alone, already 2, would not reveal.
    const size_t logged = r.level.game.change_log.size();
    {
        ServicesContext ctx = r.context();
        dadurude_escort_open_gate(ctx, true, int32_t(kEsGate));
    }
    EXPECT_EQ(r.level.game.change_log.size(), logged) << "already opening: nothing";
    // The limit turns a leaf that never finishes into a failed expectation instead of an endless
    // loop. Both leaves need their own tick, since one update moves one row.
    for (int i = 0; i < 2000 && (r.m(kEsGate).state != 3 || r.m(twin).state != 3); ++i) {
        r.tick_gate();
        r.tick_gate(twin);
    }
    EXPECT_EQ(r.m(kEsGate).state, 3);
    EXPECT_EQ(r.m(twin).state, 3);
    // The leaves start from the same rest angle 0.5 and turn by equal amounts in opposite
    // directions, ending near 0.7077 and 0.2923.
    EXPECT_NEAR(r.m(kEsGate).rotation.z.to_host(), 0.5f + 0.20769417f, 1e-4f);
    EXPECT_NEAR(r.m(twin).rotation.z.to_host(), 0.5f - 0.20769417f, 1e-4f);
}

TEST(DadurudeEscortGate, FailedTwinSpawnLeavesOneLeaf) {
    // With no free slot the leaf still goes to state 1 and kTwin stays 0, so a single leaf is a
    // valid gate.
    EscortRig r(0);
    r.tick_gate();
    EXPECT_EQ(r.m(kEsGate).state, 1);
    EXPECT_EQ(pvar_read_u32(r.level.table, kEsGate, dgp::kTwin), 0u);
    EscortRig short_block;
    // One byte under the required size. The state staying 0 shows that the length is checked
    // before the set-up.
    short_block.m(kEsGate).pvars.resize(dgp::kBlock - 1);
    short_block.tick_gate();
    EXPECT_EQ(short_block.m(kEsGate).state, 0) << "a block of 11 bytes: nothing";
}

// ---- Enemies and phases -----------------------------------------------------------------

TEST(DadurudeEscort, EnemyCheckCountsLivingMembersAndTheNearOne) {
    // The arrays give the state and class of rows 3 and 4 in that order. A state of 128 or more
    // means dead; class 1246 has further states that do not count.
    struct Case {
        const char* what;
        std::array<uint8_t, 2> states;
        std::array<uint16_t, 2> classes;
        float near_x;  // x of row 3 (the escort is at 100)
        int32_t group_word;
        uint32_t result;
    };
    const Case cases[] = {
        {"both far", {1, 1}, {101, 101}, 130, 5, escort_enemies::kAlive},
        {"one within 10", {1, 1}, {101, 101}, 108, 5, escort_enemies::kNear},
        {"10.0 away is not near", {1, 128}, {101, 101}, 110, 5, escort_enemies::kAlive},
        {"both dead", {128, 200}, {101, 101}, 108, 5, escort_enemies::kNone},
        {"riding biters do not count", {11, 12}, {1246, 1246}, 108, 5, escort_enemies::kNone},
        {"dying biters and rigged ones neither", {18, 20}, {1246, 1246}, 108, 5, escort_enemies::kNone},
        {"a biter in another state counts", {3, 20}, {1246, 1246}, 108, 5, escort_enemies::kNear},
        {"bit 15 ends the list", {1, 1}, {101, 101}, 108, 0x8005, escort_enemies::kNone},
        {"a group above 127 ends it", {1, 1}, {101, 101}, 108, 130, escort_enemies::kNone},
    };
    for (const Case& c : cases) {
        EscortRig r;
        r.set32(dep::kEnemies, c.group_word);
        for (size_t k = 0; k < 2; ++k) {
            r.m(kEsEnemies[k]).state = c.states[k];
            r.m(kEsEnemies[k]).class_id = c.classes[k];
        }
        // Row 3 is put on the escort's y and height, so its distance is near_x - 100: 8 for 108
        // and exactly 10 for 110. Row 4 stays about 31.6 away, so row 3 alone can give kNear.
        r.m(3).position = {f(c.near_x), f(100.0f), f(10.0f), f(0.0f)};
        ServicesContext ctx = r.context();
        // Called without a tick before it, so kPhase is still 0 and the list read is the one
        // starting at kEnemies.
        EXPECT_EQ(dadurude_escort_enemies(ctx, kEsRow), c.result) << c.what;
    }
}

TEST(DadurudeEscort, LastEnemyDeadSendsItToTheGoalWhereverTheHeroIs) {
    for (uint8_t from : {uint8_t{3}, uint8_t{4}, uint8_t{5}}) {
        EscortRig r;
        r.waiting();
        r.m().state = from;
        // Far outside the zone, where a living enemy would keep the escort waiting; the enemy
        // check has to win over the zone check.
        r.hero_at(300.0f, 300.0f);
        for (uint64_t e : kEsEnemies) r.m(e).state = 128;
        r.tick();
        EXPECT_EQ(r.m().state, 6) << int(from);
    }
}

TEST(DadurudeEscort, FollowsOnlyWhileTheHeroIsInsideTheZone) {
    // The state is the one after a single tick from state 3: 4 means the escort set off, 3 that it
    // stayed. Each refusing case breaks one condition and keeps the others.
    struct Case {
        const char* what;
        std::array<float, 2> hero;
        bool enemy_near;
        uint8_t state;
    };
    const Case cases[] = {
        {"inside, 10 away, enemies far", {110.0f, 100.0f}, false, 4},
        {"outside the zone", {150.0f, 100.0f}, false, 3},
        {"inside but an enemy near", {110.0f, 100.0f}, true, 3},
        {"inside but within 6.0", {104.0f, 100.0f}, false, 3},
    };
    for (const Case& c : cases) {
        EscortRig r;
        r.waiting();
        r.hero_at(c.hero[0], c.hero[1]);
        // 5.0 from the escort, inside the 10.0 limit, while the hero keeps a position that would
        // otherwise start the following.
        if (c.enemy_near) r.m(3).position = {f(105.0f), f(100.0f), f(10.0f), f(0.0f)};
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << c.what;
    }
}

TEST(DadurudeEscort, ZoneListGrowsInTheLaterPhases) {
    // Phases 0 and 1 use their own zone alone. Phase 2 adds all three extra words, 0 then 1, 0, 1;
    // phase 3 adds two, 1 then 1, 0. Phase 6 gives the list of phase 2. A number without a region
    // is dropped and the rest kept, and duplicates stay.
    struct Case {
        int32_t phase;
        std::array<int32_t, 3> more;
        std::vector<uint64_t> zones;
    };
    // Zones by phase 0, 1, 0, 1; 7 names no region.
    const Case cases[] = {
        {0, {1, 0, 1}, {0}},          {1, {1, 0, 1}, {1}},       {2, {1, 0, 1}, {0, 1, 0, 1}},
        {3, {1, 0, 1}, {1, 1, 0}},    {6, {1, 0, 1}, {0, 1, 0, 1}}, {2, {7, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        EscortRig r;
        for (uint64_t p = 0; p < 4; ++p) r.set32(dep::kZone + 4 * p, int32_t(p & 1));
        for (uint64_t k = 0; k < 3; ++k) r.set32(dep::kMoreZones + 4 * k, c.more[k]);
        r.set32(dep::kPhase, c.phase);
        // The phase and the zone words are written before the call because the list is built from
        // the block at that moment, with no tick involved.
        ServicesContext ctx = r.context();
        EXPECT_EQ(dadurude_escort_zone_list(ctx, kEsRow), c.zones) << c.phase;
    }
}

TEST(DadurudeEscort, FreshStartLowersThePiecesAndWaits) {
    EscortRig r;
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(r.i32(dep::kPhase), 0);
    EXPECT_EQ(pvar_read_word(r.level.table, kEsRow, dep::kRadius).to_host(), 5.0f);
    // Both pieces go down by 500 from their height of 50.
    EXPECT_EQ(r.joint_z(3), -450.0f);
    EXPECT_EQ(r.joint_z(4), -450.0f);
    EXPECT_EQ(r.m().reserved_byte, 255);
}

TEST(DadurudeEscort, RestartAfterTheJourney) {
    // Both cases start with every level group recorded and differ in the item alone, which decides
    // between restarting the escort and removing it.
    struct Case {
        const char* what;
        bool owns_item;
        bool removed;
    };
    for (const Case c : {Case{"without item 6: waits at the phase-3 joint", false, false},
                         Case{"with item 6: removed", true, true}}) {
        EscortRig r;
        r.groups.state = 255;  // every level group recorded
        r.level.game.owned_items.assign(37, 0);
        if (c.owns_item) r.level.game.owned_items[6] = 1;
        // Opening acts on a closed leaf only, so the gate is put in state 1 by hand. It was never
        // ticked and has no twin.
        r.m(kEsGate).state = 1;
        r.tick();
        EXPECT_EQ(r.m(kEsGate).state, 2) << c.what << ": the gate opens either way";
        if (c.removed) {
            EXPECT_GE(r.m().state, 128) << c.what;
            // A removed row has no restart values to compare, so the remaining checks apply to the
            // other case alone.
            continue;
        }
        EXPECT_EQ(r.m().state, 14) << c.what;
        EXPECT_EQ(r.i32(dep::kPhase), 3) << c.what;
        EXPECT_EQ(r.m().position.x.to_host(), 90.0f) << c.what;
        EXPECT_EQ(r.m().position.y.to_host(), 110.0f) << c.what;
        // Twice the radius of a fresh start, which is 5.0.
        EXPECT_EQ(pvar_read_word(r.level.table, kEsRow, dep::kRadius).to_host(), 10.0f) << c.what;
        EXPECT_EQ(pvar_read_u16(r.level.table, kEsRow, dep::kSpoken), 2) << c.what;
    }
}

// ---- The ledge jump ----------------------------------------------------------------------

TEST(DadurudeEscort, LedgeJumpOnlyInsideAJumpZoneAtABlockedStep) {
    // Step and zone are switched separately: the first case has both, the other two lack one each,
    // so neither can cause the jump by itself.
    struct Case {
        const char* what;
        bool step;
        bool zone;
        bool jumps;
    };
    const Case cases[] = {
        {"a step up ahead inside the jump zone", true, true, true},
        {"flat ground", false, true, false},
        {"outside the jump zone", true, false, false},
    };
    for (const Case& c : cases) {
        EscortRig r;
        if (c.step) {
            test::LevelBuilder b;
            // Cell 24 ends at x = 100 because cells are 4.0 wide (25 * 4), and the upper floor
            // begins there.
            b.floor(19, 24, 19, 31, 10.0, 31);  // up to x = 100
            b.floor(25, 36, 19, 31, 12.0, 31);  // from x = 100, two higher
            // The step's face at x = 100, facing the escort.
            b.quad({25, 25, 2}, {100, 102, 10}, {100, 102, 12}, {100, 98, 12}, {100, 98, 10}, 31);
            r.level.world->level = b.build();
        }
        // Joint 2 goes into the second jump zone word while the first stays -1, so an empty first
        // entry must not end the search.
        if (c.zone) r.set32(dep::kJumpZones + 4, 2);
        r.waiting();
        // 1.5 short of the face at x = 100, so a target 3.0 ahead lands at 101.5 on the upper
        // floor. It is set after waiting(), whose tick may use the position.
        r.m().position = {f(98.5f), f(100.0f), f(10.0f), f(0.0f)};
        r.m().state = 4;
        // 16.5 straight ahead, beyond the step and still inside the zone, so following the hero
        // leads right into the face.
        r.hero_at(115.0f, 100.0f);
        r.tick();
        EXPECT_EQ(r.m().state == 7, c.jumps) << c.what;
        if (!c.jumps) continue;
        EXPECT_EQ(r.i32(dep::kAfterJump), 3) << c.what;
        const Ps2Vec target = pvar_read_vec4(r.level.table, kEsRow, dep::kTarget);
        EXPECT_NEAR(target.x.to_host(), 101.5f, 0.05f) << c.what << ": 3.0 ahead";
        EXPECT_NEAR(target.z.to_host(), 12.0f, 0.01f) << c.what << ": on the upper ground";
    }
}

// A platform of phase 1 at row 5, its axes turned and tilted (first axis
// (0.8, -0.6, 0), third (0.48, 0.64, 0.6)), publishing its motion record at
// 256 of its block.
TEST(DadurudeEscort, RidesThePlatformUntilItArrives) {
    // The second pass leaves out the flag and the offset below; a platform without them must move
    // neither the escort nor itself.
    for (const bool publishes : {true, false}) {
        EscortRig r;
        r.waiting();
        MobyRecord& p = r.m(5);
        p.class_id = 900;
        p.state = 1;
        p.position = {f(120.0f), f(100.0f), f(10.0f), f(0.0f)};
        p.rotation.z = f(1.5707964f);
        // The three axes are unit length and at right angles, yet none lies on a world axis, so
        // offsets added along world axes or along the wrong row would miss the expected position.
        const std::array<float, 16> rows{0.8f, -0.6f, 0, 0, 0.36f, 0.48f, -0.8f, 0, 0.48f, 0.64f, 0.6f, 0, 0, 0, 0, 1};
        for (size_t k = 0; k < 16; ++k) p.matrix[k] = f(rows[k]);
        p.pvars.assign(512, 0);
        if (publishes) {
            // Publishing takes two things: the flag on the row, and at byte 8 of the block the
            // offset of the motion record, here 256 within 512 bytes.
            p.flags |= moby_flag::kTarget;
            pvar_write_u32(r.level.table, 5, 8, 256);
        }
        // The second platform word belongs to phase 1, so the phase below has to be 1 for row 5 to
        // be used.
        r.set32(dep::kPlatforms + 4, 5);
        r.set32(dep::kPhase, 1);
        r.m().state = 9;
        r.level.hero.ground_hit_kind = 1;
        // The hero's ground contact names row 5, which is how the escort's update learns that the
        // hero is aboard.
        r.level.hero.ground_hit_moby = 5;
        r.tick();
        const char* what = publishes ? "publishing" : "without a motion record";
        if (!publishes) {
            EXPECT_EQ(r.m(5).state, 1) << what << ": not boarded through the escort";
            EXPECT_EQ(r.m().position.x.to_host(), 100.0f) << what;
            continue;
        }
        // 3.2 along the first axis and 0.95 along the third.
        EXPECT_NEAR(r.m().position.x.to_host(), 123.016f, 1e-4f) << what;
        // From the platform's 100: 3.2 * -0.6 = -1.92 and 0.95 * 0.64 = 0.608, giving 98.688. The
        // same sum for x is 120 + 2.56 + 0.456 = 123.016.
        EXPECT_NEAR(r.m().position.y.to_host(), 98.688f, 1e-4f) << what;
        EXPECT_NEAR(r.m().position.z.to_host(), 10.57f, 1e-4f) << what;
        EXPECT_EQ(r.m().rotation.z, p.rotation.z) << what << ": facing along it";
        EXPECT_EQ(r.m(5).state, 2) << what << ": the hero stepped on, the platform starts";
        EXPECT_EQ(r.m().state, 9);
        // The platform's own update does not run here, so its arrival state is written by hand;
        // the escort reads it on the next tick and goes from 9 to 10.
        r.m(5).state = 5;
        r.tick();
        EXPECT_EQ(r.m().state, 10) << what << ": arrived, walking off";
    }
}

TEST(DadurudeEscort, RowsRunTheirRoutines) {
    // The table index selects the update routine, so these two entries have to stay at 272 and
    // 273.
    EXPECT_EQ(unit_routines()[272], &dadurude_escort_update);
    EXPECT_EQ(unit_routines()[273], &dadurude_escort_gate_update);
    EscortRig r;
    r.m().pvars.resize(dep::kBlock - 1);
    r.tick();
    EXPECT_EQ(r.m().state, 0) << "a block shorter than 736 bytes: nothing";
}

// ---- Headless ----------------------------------------------------------------------

// Waiting in phase 0 with the two enemies alive: the hero walks to the far
// side of the zone and back; the escort follows, walks and runs, stands
// while an enemy comes near (tick 200..260), and leaves for the goal when
// the enemies die at tick 400.
struct EscortRun {
    EscortRig rig;
    EscortRun() { rig.waiting(); }
    void tick(uint64_t t) {
        // A triangle wave of 300 ticks: x is 95 at t = 0, 135 at t = 150 and back near 95 at t =
        // 299. With y within 95..105 the hero never leaves the zone.
        const float s = float(t % 300) / 300.0f;
        const float x = 95.0f + 40.0f * (s < 0.5f ? 2.0f * s : 2.0f - 2.0f * s);
        rig.hero_at(x, 100.0f + 5.0f * std::sin(float(t) * 0.02f));
        rig.m(3).position = {f(t >= 200 && t < 260 ? 112.0f : 135.0f), f(85.0f), f(10.0f), f(0.0f)};
        // Set before the tick below, so tick 400 already sees both enemies dead. Nothing revives
        // them later.
        if (t == 400)
            for (uint64_t e : kEsEnemies) rig.m(e).state = 128;
        rig.tick();
    }
};

void escort_digest(Digest& d, const std::unique_ptr<EscortRun>& r) {
    // Takes in all rows, not just the escort, with their whole blocks. Together with the seed this
    // also shows a change that leaves the escort's position alone.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.pvars);
    d.add(r->rig.level.seed);
}

// The name is the key used in the lookup and 600 the number of ticks run. The hashes depend on the
// rig, the script in EscortRun and the fields in escort_digest, so changing any of these changes
// them.
const test::GoldenDigests kEscortGoldens[] = {
    {"DadurudeEscortWalk", 600, 0xd98b89633f2533d6,
     {0x1a38f90cd93485d8, 0x63a49937784efa8a, 0x06ac7471cb7432b0, 0x4fd3446898373695, 0x498f053599cbd7ce,
      0x18a5032d6d2ab512, 0x1862073f187b9f2a, 0xc4adb9e8c606a7b2, 0xb756b11cc22585e5, 0x25a47e0066b0b40c,
      0xd8dbd48e5def60f5}},
};

TEST(DadurudeEscortHeadless, WalkRunsRepeatablyAndAsPinned) {
    // A new rig for each run, so the second run shares no state with the first and equal digests
    // mean repeatable ticks.
    const auto build = [] { return std::make_unique<EscortRun>(); };
    const auto tick = [](std::unique_ptr<EscortRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, escort_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, escort_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kEscortGoldens, "DadurudeEscortWalk", digests));
    // Guards against a run that is repeatable only because nothing moves: over half of the 600
    // ticks must differ.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    auto run = build();
    // Covers states 0 to 7. The bound check below is needed because a state can be larger, as with
    // 128 and above for removed rows.
    std::array<bool, 8> seen{};
    for (uint64_t t = 0; t < 600; ++t) {
        run->tick(t);
        if (run->rig.m().state < seen.size()) seen[run->rig.m().state] = true;
    }
    EXPECT_TRUE(seen[4] && seen[5] && seen[3] && seen[6]) << "walked, ran, stood and went for the goal";
}

}  // namespace
}  // namespace qz::game
