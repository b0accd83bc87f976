// The rerer drone: the set-up and its rider, the escort's launch delay, the
// launch by cuboid and by the battle word, the approach's braking, the
// damage each attacker class does, the stagger and its return, the bursts
// and the patrol legs (and a drone without a patrol path that keeps firing),
// the camera's attention, the removals of the battle and the ending, the
// destroyed drone and the escort's return, the registry row and a headless
// run of a wave.
#include "qz-game/src/moby_update/classes/units/rerer/drone.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/drone_rider.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rdt_p = rerer_drone_pvar;
namespace rdt_s = rerer_drone_state;
namespace rdt_w = rerer_drone_word;
namespace rdt_h = creature_host;

// Row 3 plays the attacker: hit_from gives it a class and a running state, and the drone judges
// the hit by that class.
constexpr uint64_t kRdtA = 1, kRdtB = 2, kRdtSource = 3;
// Paths 2 (the approach: (100, 100) to (110, 100) and (120, 100), z 14), 3
// (the patrol leg from (120, 110) to (120, 130)) and 4 (no points).
constexpr int32_t kRdtApproach = 2, kRdtPatrol = 3, kRdtEmpty = 4;

// Both std::get and at() throw on a body of another kind or one too short, so a wrong request
// fails the test instead of reading stray bytes. In the kind-15 requests below, byte 4 is the on
// or off flag and byte 12 the row.
uint8_t rdt_body(const SceneRequest& q, size_t k) { return std::get<ScenePayload>(q.body).bytes.at(k); }

struct RererDroneRig : test::UnitArena {
    test::RecordingLevelGroups groups;
    RererDroneRig() : UnitArena(4) {
        // The context keeps a pointer to this member, so a rig must stay where it was built.
        ctx.level_groups = &groups;
        animated(kRererDroneClass, 4, 8);
        animated(kDroneRiderClass, 4, 8);
        // The points start with w at 0. The set-up writes the segment lengths there, 10 for the
        // first two points of the approach, and one of the tests reads them back.
        auto p = [](float x, float y) { return rdt_h::point(x, y, 14, 0); };
        game().path_table.push_back({p(100, 100), p(110, 100), p(120, 100)});
        game().path_table.push_back({p(120, 110), p(120, 130)});
        game().path_table.push_back({});
        game().current_level = 12;
        hero_at(150, 150);
        // A fixed seed lets a test copy it before a step and replay the draws on the side.
        ctx.seed = 0x2b71u;
    }
    // The row is left in the set-up state with all its links at -1, because 0 would name a real
    // path, cuboid or voice. It stands at (90, 90), away from the path's start, so the move to
    // (100, 100) in the set-up can be seen.
    void drone(uint64_t row, bool escort = false) {
        MobyRecord& m = moby(row);
        m.class_id = kRererDroneClass;
        m.state = rdt_s::kSetup;
        m.pvars.assign(rdt_p::kSize, 0);
        m.always_active = 1;
        place(row, 90, 90, 14);
        set_i(row, rdt_p::kLaunchCuboid, -1);
        set_i(row, rdt_p::kApproachPath, kRdtApproach);
        set_i(row, rdt_p::kPatrolPath, -1);
        set_i(row, rdt_p::kVoice, -1);
        set_i(row, rdt_p::kEscort, escort ? 1 : 0);
    }
    // This writes four bytes. On a field that is read through i16 it also overwrites the two bytes
    // after it, so the order matters when two neighbouring fields are set.
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    int32_t i(uint64_t row, uint64_t at) { return rdt_h::pvar_i32(ctx.table, row, at); }
    int16_t i16(uint64_t row, uint64_t at) { return rdt_h::pvar_i16(ctx.table, row, at); }
    float f(uint64_t row, uint64_t at) { return rdt_h::pvar_f32(ctx.table, row, at); }
    uint8_t state(uint64_t row) { return moby(row).state; }
    void step(uint64_t row) { rerer_drone_update(ctx, row); }
    // Set up, then put in state s at the approach path's end facing +x.
    void in_state(uint64_t row, uint8_t s) {
        // The step runs the set-up first, so the rider, the health and the segment lengths exist
        // before the state is forced. Values that the set-up would write must therefore be set
        // after this call, and a launch delay to be kept before it.
        step(row);
        moby(row).state = s;
        // The set-up hides the drone with these two bits and the launch clears them; a forced
        // state skips the launch, so they are cleared here.
        moby(row).flags = static_cast<uint16_t>(moby(row).flags & ~0x41u);
        place(row, 120, 100, 14);
        moby(row).rotation.z = rdt_h::w(0.0f);
    }
    // Writing a word also makes it present. Several cases tell a missing word from one that is 0,
    // and those must not call this at all.
    void word(uint32_t address, uint32_t v) { game().console_globals[address] = v; }
    uint64_t count_class(uint16_t c) {
        uint64_t n = 0;
        // States from 128 up belong to removed mobys, whose rows keep their class until they are
        // used again, so the class alone would count too many.
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            n += ctx.table[s].class_id == c && ctx.table[s].state < 128 ? 1 : 0;
        return n;
    }
    std::optional<uint64_t> rider(uint64_t row) {
        // The link holds the row plus one, so 0 can mean no rider: a value of 5 is row 4.
        const int32_t k = i(row, rdt_p::kRider);
        if (k <= 0) return std::nullopt;
        return static_cast<uint64_t>(k - 1);
    }
    // A class-code hit from the source moby of the class given.
    void hit_from(uint64_t row, uint16_t source_class, float strength, bool marked = false) {
        // The class is read from the source's row and not from the hit, so it has to be in place
        // before the drone's next step.
        moby(kRdtSource).class_id = source_class;
        moby(kRdtSource).state = 1;
        HitTemplate h;
        h.source_kind = 1;
        h.source = kRdtSource;
        h.hit_kind = 0x10000;
        h.strength = rdt_h::w(strength);
        h.direction_present = 1;
        // The marker is a bit pattern carried in the direction's w. It goes through from_bits so
        // that the bits arrive unchanged; the number they make as a float has no use here.
        h.direction = rdt_h::point(1, 0, 1, marked ? Ps2Float::from_bits(kPlanarPushMarker).to_host() : 0.0f);
        // Submitting just files the hit; the drone answers it in its next step and then sets its
        // damage slot back to 255.
        damage_submit(ctx.table, game().damage_table, row, h);
    }
};

TEST(RererDrone, TheSetUpSpawnsAHiddenRiderAndWaitsAtThePathsStart) {
    RererDroneRig r;
    r.drone(kRdtA);
    // The mark, the grid byte and pvar byte 41 get values that differ from the ones expected, so
    // the checks prove that the set-up wrote them.
    r.moby(kRdtA).spawn_mark = 40;
    r.moby(kRdtA).kept_in_grid = 1;
    pvar_write_u8(r.ctx.table, kRdtA, 41, 5);
    r.step(kRdtA);
    EXPECT_EQ(r.moby(kRdtA).kept_in_grid, 0);
    EXPECT_EQ(rdt_h::pvar_u8(r.ctx.table, kRdtA, 40), 2);
    EXPECT_EQ(rdt_h::pvar_u8(r.ctx.table, kRdtA, 41), 0);
    EXPECT_EQ(r.i16(kRdtA, 36), 6);
    EXPECT_EQ(r.state(kRdtA), rdt_s::kWaiting);
    EXPECT_EQ(r.f(kRdtA, rdt_p::kHealth), 6.0f);
    EXPECT_EQ(r.moby(kRdtA).spawn_mark, 128);
    // Under the mask 0x1041 a waiting drone has 0x41 set and 0x1000 clear; the launch turns this
    // round.
    EXPECT_EQ(r.moby(kRdtA).flags & 0x1041u, 0x41u);
    EXPECT_EQ(rdt_h::f(r.moby(kRdtA).position.x), 100.0f);
    EXPECT_EQ(rdt_h::f(r.game().path_table[kRdtApproach][0].w), 10.0f) << "the segment lengths";
    EXPECT_EQ(rdt_h::f(r.game().path_table[kRdtApproach][2].w), 0.0f) << "the last point keeps its lane";
    const std::optional<uint64_t> rider = r.rider(kRdtA);
    ASSERT_TRUE(rider);
    EXPECT_EQ(r.moby(*rider).class_id, kDroneRiderClass);
    EXPECT_EQ(r.moby(*rider).flags & 0x41u, 0x41u);
    // The rider's position is equal to the drone's in x already after the set-up step, so no
    // second tick is needed to seat it.
    EXPECT_EQ(r.moby(*rider).position.x, r.moby(kRdtA).position.x) << "carried by the hover";
    EXPECT_EQ(r.moby(*rider).flags & 0x6u, 0x6u);
}

TEST(RererDrone, AnEscortsDelayGrowsWithTheLaunchCount) {
    struct Case {
        bool present;
        uint32_t launched;
        int32_t extra;  // in units of 35 frames
    };
    // The extra is the count less one, held between 0 and 10: a count of 3 adds 2 * 35 = 70
    // frames, and 12 or 40 both add 350. A missing word adds nothing, like a count of 0.
    const Case cases[] = {{false, 0, 0}, {true, 0, 0}, {true, 1, 0}, {true, 2, 1}, {true, 3, 2},
                          {true, 11, 10}, {true, 12, 10}, {true, 40, 10}};
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA, true);
        if (c.present) r.word(rdt_w::kLaunched, c.launched);
        // The base is drawn from a copy of the seed taken before the step, which holds because the
        // delay is the first thing the set-up draws.
        uint32_t seed = r.ctx.seed;
        const int32_t base = ps2_rand_range(seed, 240, 400);
        r.step(kRdtA);
        EXPECT_EQ(r.i(kRdtA, rdt_p::kLaunchDelay), base + 35 * c.extra) << c.launched;
    }
    RererDroneRig r;
    r.drone(kRdtA, true);
    // Any delay other than 0 is left as it is, which other tests use to hold an escort back or to
    // spare the draw.
    r.set_i(kRdtA, rdt_p::kLaunchDelay, 77);
    r.step(kRdtA);
    EXPECT_EQ(r.i(kRdtA, rdt_p::kLaunchDelay), 77) << "a delay already set is kept";
}

TEST(RererDrone, ItLaunchesByItsCuboidOrAnEscortByTheBattleWordAndItsDelay) {
    struct Case {
        const char* what;
        bool escort;
        int32_t cuboid;
        bool hero_in;
        bool battle_present;
        uint32_t battle;
        int32_t delay;
        bool launched;
    };
    // The two ways in are independent. The cuboid launches any drone and does not look at the
    // delay, while the battle word works for escorts alone and needs a present, nonzero word and a
    // delay that runs out: 1 does so this tick, 5 does not.
    const Case cases[] = {
        {"hero in the cuboid", false, test::kUnitCuboidA, true, false, 0, 0, true},
        {"hero outside", false, test::kUnitCuboidA, false, false, 0, 0, false},
        {"hero beside it in x", false, test::kUnitCuboidA, false, false, 0, 0, false},
        {"no cuboid", false, -1, true, false, 0, 0, false},
        {"escort, battle on, delay out", true, -1, false, true, 1, 1, true},
        {"escort, battle on, delay running", true, -1, false, true, 1, 5, false},
        {"escort, battle word 0", true, -1, false, true, 0, 1, false},
        {"escort, no battle word", true, -1, false, false, 0, 1, false},
        {"non-escort, battle on", false, -1, false, true, 1, 1, false},
        {"escort in its cuboid", true, test::kUnitCuboidA, true, false, 0, 5, true},
    };
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA, c.escort);
        r.set_i(kRdtA, rdt_p::kLaunchDelay, 9);
        r.step(kRdtA);
        // The cuboid is set after the set-up tick, so the launch is decided by the second step and
        // by the hero's place at that time.
        r.set_i(kRdtA, rdt_p::kLaunchCuboid, c.cuboid);
        r.set_i(kRdtA, rdt_p::kLaunchDelay, c.delay);
        if (c.battle_present) r.word(rdt_w::kBattleStart, c.battle);
        // A non-escort that is not seen would be removed once the battle is on, and the case that
        // expects it to keep waiting would fail.
        r.moby(kRdtA).always_active = 1;
        if (c.hero_in) r.hero_at(141, 139, 8);
        // This case moves x out of the cuboid while y stays in its range, so a test of y alone
        // would launch the drone wrongly.
        if (std::string(c.what) == "hero beside it in x") r.hero_at(150, 140, 8);
        r.step(kRdtA);
        EXPECT_EQ(r.state(kRdtA), c.launched ? rdt_s::kApproach : rdt_s::kWaiting) << c.what;
        if (!c.launched) continue;
        // The launch clears the hiding bits of the drone and of its rider and raises 0x1000 on the
        // drone.
        EXPECT_EQ(r.moby(kRdtA).flags & 0x1041u, 0x1000u) << c.what;
        EXPECT_EQ(r.moby(*r.rider(kRdtA)).flags & 0x41u, 0u) << c.what;
        EXPECT_EQ(rdt_h::pvar_u8(r.ctx.table, kRdtA, 88), 22);
        EXPECT_EQ(r.moby(kRdtA).kept_in_grid, 0) << "no template: no grid byte";
    }
}

TEST(RererDrone, ALaunchedDroneTakesItsTemplatesGridByte) {
    RererDroneRig r;
    MobySpawnTemplate a;
    a.kept_in_grid = 3;
    // The template has to be there before the launch. The set-up first clears the grid byte to 0,
    // so the 3 seen at the end comes from the launch.
    r.level.level.classes->templates[kRererDroneClass] = a;
    r.drone(kRdtA);
    r.step(kRdtA);
    r.set_i(kRdtA, rdt_p::kLaunchCuboid, test::kUnitCuboidA);
    r.hero_at(141, 139, 8);
    r.step(kRdtA);
    ASSERT_EQ(r.state(kRdtA), rdt_s::kApproach);
    EXPECT_EQ(r.moby(kRdtA).kept_in_grid, 3);
}

TEST(RererDrone, ItCruisesWhileMoreThanFiveUnitsRemainAndBrakesAtFive) {
    struct Case {
        float remaining;
        bool cruising;
        bool two_segments;
    };
    for (const Case& c : {Case{5.0f, false, false}, Case{5.5f, true, false}, Case{4.0f, false, false},
                          Case{6.0f, true, true}, Case{5.0f, false, true}}) {
        RererDroneRig r;
        // The remaining length in one segment, or in two of half of it.
        PathPoints path{rdt_h::point(100, 100, 14)};
        // Two segments of half the length must act like one of the full length: 2.5 + 2.5 is 5 and
        // brakes, 3 + 3 is 6 and cruises. That shows the length is summed over the rest of the
        // path.
        if (c.two_segments) path.push_back(rdt_h::point(100 + c.remaining / 2, 100, 14));
        path.push_back(rdt_h::point(100 + c.remaining, 100, 14));
        r.game().path_table.push_back(path);
        r.drone(kRdtA);
        // The rig has added paths 2, 3 and 4, so the one pushed here is number 5.
        r.set_i(kRdtA, rdt_p::kApproachPath, 5);
        r.step(kRdtA);
        r.moby(kRdtA).state = rdt_s::kApproach;
        r.set_i(kRdtA, rdt_p::kPoint, 1);
        // The drone is 10 units short of point 0 and still brakes when the path is 5 long: the
        // length left is measured from the current point on, without the way to that point.
        r.moby(kRdtA).position = rdt_h::point(90, 100, 14);
        // A speed below cruise lets both answers show in one tick: 0.1 grows to about 0.1019 when
        // cruising and falls to 0.0975 when braking.
        rdt_h::set_pvar_f32(r.ctx.table, kRdtA, rdt_p::kSpeed, 0.1f);
        // Point 0 again: the remaining length is the whole path.
        r.set_i(kRdtA, rdt_p::kPoint, 0);
        r.step(kRdtA);
        EXPECT_FLOAT_EQ(r.f(kRdtA, rdt_p::kSpeed), c.cruising ? 0.1f + 0.0019444447f : 0.1f - 0.0025000004f)
            << c.remaining << " " << c.two_segments;
        EXPECT_EQ(r.state(kRdtA), rdt_s::kApproach);
        EXPECT_GT(rdt_h::f(r.moby(kRdtA).position.x), 90.0f) << "it moved toward the point";
    }
}

TEST(RererDrone, AStoppedApproachTurnsToAttackAndAPathPointReachedMovesOn) {
    RererDroneRig r;
    r.drone(kRdtA);
    r.step(kRdtA);
    r.moby(kRdtA).state = rdt_s::kApproach;
    // This is less than one braking step of 0.0025, so the speed would go below zero; it is held
    // at exactly 0 and the attack begins in the same tick.
    rdt_h::set_pvar_f32(r.ctx.table, kRdtA, rdt_p::kSpeed, 0.002f);
    r.set_i(kRdtA, rdt_p::kPoint, 7) /* clamped to the last point */;
    r.step(kRdtA);
    EXPECT_EQ(r.state(kRdtA), rdt_s::kAttack);
    EXPECT_EQ(r.f(kRdtA, rdt_p::kSpeed), 0.0f);

    RererDroneRig q;
    q.drone(kRdtA);
    q.step(kRdtA);
    q.moby(kRdtA).state = rdt_s::kApproach;
    // The drone is one unit from point 1 at x 110, inside the 2 units that count as reached.
    q.moby(kRdtA).position = rdt_h::point(109, 100, 14);
    // This is the cruise speed. The 10 units after point 1 are more than 5, so the drone does not
    // brake, and the speed does not grow past this value either.
    rdt_h::set_pvar_f32(q.ctx.table, kRdtA, rdt_p::kSpeed, 0.16666667f);
    q.set_i(kRdtA, rdt_p::kPoint, 1);
    q.step(kRdtA);
    EXPECT_EQ(q.i(kRdtA, rdt_p::kPoint), 2) << "within 2 of point 1";
    EXPECT_FLOAT_EQ(rdt_h::pvar_vec(q.ctx.table, kRdtA, rdt_p::kVelocity)[0], 0.16666667f) << "the step at cruise";
}

TEST(RererDrone, ShotsOfDronesAndGunnersDoNoHarmAndAShellTakesTen) {
    struct Case {
        uint16_t source_class;
        float strength;
        float health;
        uint8_t state;
    };
    // A destroyed drone explodes and is removed on the same tick.
    const Case cases[] = {{184, 3.0f, 6.0f, rdt_s::kAttack},
                          {kRererDroneShotClass, 3.0f, 6.0f, rdt_s::kAttack},
                          {458, 0.5f, 6.0f - 10.0f, moby_state::kRemovedStatic},
                          {77, 1.0f, 5.0f, rdt_s::kAttack},
                          {77, 5.999f, 6.0f - 5.999f, rdt_s::kAttack},
                          {77, 6.0f, 0.0f, moby_state::kRemovedStatic}};
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA);
        r.in_state(kRdtA, rdt_s::kAttack);
        // A long countdown keeps the drone from firing, so no shot or muzzle flash mixes into the
        // events and the draws. Most attack tests do the same.
        r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        const uint64_t events = r.game().moby_events.size();
        r.hit_from(kRdtA, c.source_class, c.strength);
        r.step(kRdtA);
        EXPECT_EQ(r.f(kRdtA, rdt_p::kHealth), c.health) << c.source_class << " " << c.strength;
        EXPECT_EQ(r.state(kRdtA), c.state) << c.source_class;
        // The slot is given back for harmless hits as well; a slot left set would be answered
        // again on the next tick.
        EXPECT_EQ(r.moby(kRdtA).damage_slot, 255);
        if (c.state == moby_state::kRemovedStatic) {
            ASSERT_GT(r.game().moby_events.size(), events);
            // The explosion's event is the first one the step adds, hence the index counted before
            // the step.
            EXPECT_EQ(r.game().moby_events[events].sound, 2);
        } else {
            EXPECT_EQ(rdt_h::pvar_u8(r.ctx.table, kRdtA, rdt_p::kFlashLength) != 0, true) << "the flash";
        }
    }
}

TEST(RererDrone, AMarkedHitStaggersItBackwardAndItReturnsToItsState) {
    RererDroneRig r;
    r.drone(kRdtA);
    r.in_state(kRdtA, rdt_s::kAttack);
    r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
    // A hit from (110, 95) at the ray's point (its height plays no part).
    HitTemplate h;
    h.source_kind = 1;
    // The ray's point, and not the source's place, gives the side the hit comes from, so row 3
    // needs a class but no position.
    h.source = kRdtSource;
    h.hit_kind = 0x10000;
    h.strength = rdt_h::w(1.0f);
    h.direction = rdt_h::point(1, 0, 1, Ps2Float::from_bits(kPlanarPushMarker).to_host());
    r.moby(kRdtSource).class_id = 77;
    r.moby(kRdtA).flags = static_cast<uint16_t>(r.moby(kRdtA).flags | moby_flag::kTakesHits);
    ray_hit_submit(r.ctx.table, r.game().damage_table, kRdtA, h, rdt_h::point(110, 95, 3), 0);
    // The order of the two events matters here: the stagger's comes before the engine loop's,
    // because the hit is handled before the sound of the flight.
    const uint64_t events = r.game().moby_events.size();
    r.step(kRdtA);
    ASSERT_GE(r.game().moby_events.size(), events + 2);
    EXPECT_EQ(r.game().moby_events[events].sound, 1) << "the stagger's event";
    EXPECT_EQ(r.game().moby_events[events + 1].sound, 3) << "then the engine loop";
    // The stagger's first tick runs at once.
    ASSERT_EQ(r.state(kRdtA), rdt_s::kStagger);
    // The state to return to is kept in scene_state, which therefore must not be written by
    // anything else while the drone staggers.
    EXPECT_EQ(r.moby(kRdtA).scene_state, rdt_s::kAttack);
    // The count starts at 60 and the tick that starts the stagger already takes one off.
    EXPECT_EQ(r.i16(kRdtA, rdt_p::kStagger), 59);
    // The backward speed loses the same amount on each tick, and 60 times 0.00111 is 0.0667, so it
    // comes down to about zero just as the count runs out.
    EXPECT_EQ(r.f(kRdtA, rdt_p::kSpeed), 0.06666667f - 0.0011111113f);
    // The hit came from behind and to the right: a roll to the left and a
    // nose-down pitch, each larger than the drone's own.
    const float a = std::atan2(5.0f, 10.0f);
    // The drone is at (120, 100) and faces +x, so the hit lies 10 behind and 5 to the side. The
    // sine is about 0.447 and gives a roll near -0.156; the cosine is about 0.894 and gives a
    // pitch near 0.078.
    EXPECT_NEAR(rdt_h::f(r.moby(kRdtA).rotation.x), -0.34906584f * std::sin(a), 1e-5f);
    EXPECT_NEAR(rdt_h::f(r.moby(kRdtA).rotation.y), 0.08726646f * std::cos(a), 1e-5f);
    // A restart would put the count back to 59. It goes on to 58 instead, so repeated marked hits
    // cannot hold a drone in its stagger for good.
    r.hit_from(kRdtA, 77, 1.0f, true);
    r.step(kRdtA);
    EXPECT_EQ(r.state(kRdtA), rdt_s::kStagger);
    EXPECT_EQ(r.i16(kRdtA, rdt_p::kStagger), 58) << "a second marked hit does not restart it";
    EXPECT_LT(rdt_h::f(r.moby(kRdtA).position.x), 120.0f) << "moving backward";
    // After 57 more ticks the count is at 1 and the drone still staggers; the tick that brings it
    // to 0 also gives back the old state.
    for (int k = 0; k < 57; ++k) r.step(kRdtA);
    EXPECT_EQ(r.state(kRdtA), rdt_s::kStagger);
    r.step(kRdtA);
    EXPECT_EQ(r.state(kRdtA), rdt_s::kAttack);
    EXPECT_EQ(r.i16(kRdtA, rdt_p::kStagger), 0);
}

// Ticks of state 3 with the target close by, counting the shots fired and
// the state the drone ends in.
struct RdtBurst {
    uint64_t shots = 0;
    uint8_t state = 0;
};
// The run ends as soon as the drone leaves state 3 or after `ticks` steps. The shots are never
// updated here, so none of them bursts and the number alive at the end is the number fired.
RdtBurst rdt_burst(bool escort, int32_t patrol, bool launched_present, uint32_t launched, int ticks) {
    RererDroneRig r;
    r.drone(kRdtA, escort);
    if (launched_present) r.word(rdt_w::kLaunched, launched);
    // The patrol path is set before in_state, whose step is the set-up; the launch word is in
    // place by then too.
    r.set_i(kRdtA, rdt_p::kPatrolPath, patrol);
    r.in_state(kRdtA, rdt_s::kAttack);
    r.hero_at(130, 100, 8);
    RdtBurst b;
    for (int k = 0; k < ticks && r.state(kRdtA) == rdt_s::kAttack; ++k) r.step(kRdtA);
    b.shots = r.count_class(kRererDroneShotClass);
    b.state = r.state(kRdtA);
    return b;
}

TEST(RererDrone, ABurstIsFourShotsOrThreeForLateEscortsThenAPatrolLeg) {
    struct Case {
        bool escort;
        bool present;
        uint32_t launched;
        uint64_t shots;
    };
    // The line lies between 6 and 7 launched: from 7 on an escort fires three. A non-escort fires
    // four even at 9, and so does an escort when the word is missing.
    const Case cases[] = {{false, false, 0, 4}, {false, true, 9, 4}, {true, true, 6, 4},
                          {true, true, 7, 3}, {true, true, 12, 3}, {true, false, 0, 4}};
    for (const Case& c : cases) {
        // The loop stops at the patrol, so 400 is a bound and not a duration; a drone that did not
        // leave state 3 would fail on the state and not hang.
        const RdtBurst b = rdt_burst(c.escort, kRdtPatrol, c.present, c.launched, 400);
        EXPECT_EQ(b.state, rdt_s::kPatrol) << c.escort << " " << c.launched;
        EXPECT_EQ(b.shots, c.shots) << c.escort << " " << c.launched;
    }
}

TEST(RererDrone, WithoutAPatrolPathItKeepsFiringFromState3) {
    // Three kinds of no path are tried: -1, a path with no points, and number 9, which is past the
    // five paths of the table.
    for (const int32_t patrol : {-1, kRdtEmpty, 9}) {
        // Over 600 ticks the first shot comes on tick 0 and the others on ticks 41, 82 and so on
        // up to 574, which makes 1 + 14 = 15. That is far more than one burst of four, so the
        // burst's end did not stop the fire.
        const RdtBurst b = rdt_burst(false, patrol, false, 0, 600);
        EXPECT_EQ(b.state, rdt_s::kAttack) << patrol;
        // One at once, then one every 41 ticks (40 frames and the expiry).
        EXPECT_EQ(b.shots, 1u + 599u / 41u) << patrol;
    }
}

TEST(RererDrone, TheMuzzleFlashDrawsSevenTimesForEachOfItsParticles) {
    for (const bool firing : {true, false}) {
        RererDroneRig r;
        r.drone(kRdtA);
        r.in_state(kRdtA, rdt_s::kAttack);
        r.hero_at(130, 100, 8);
        if (!firing) r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        // Firing costs 25 * 8 = 200 steps of the generator and a tick without fire costs none. An
        // extra draw in either path would shift the random values of all later ticks.
        uint32_t expected = r.ctx.seed;
        // Seven of the flash's own for each of its 25 particles, and the one
        // the type-4 spawn itself takes.
        for (int k = 0; k < (firing ? 25 * (7 + 1) : 0); ++k) rand_next(expected);
        r.step(kRdtA);
        EXPECT_EQ(r.count_class(kRererDroneShotClass), firing ? 1u : 0u);
        EXPECT_EQ(r.ctx.seed, expected) << firing;
    }
}

TEST(RererDrone, APatrolLegFliesToTheFarEndBrakesAndTurnsBackToAttack) {
    RererDroneRig r;
    r.drone(kRdtA);
    r.set_i(kRdtA, rdt_p::kPatrolPath, kRdtPatrol);
    // The drone starts at (120, 100), short of the leg's first point at y 110, and with the
    // direction field at 0 it heads for the last point at y 130.
    r.in_state(kRdtA, rdt_s::kPatrol);
    r.hero_at(110, 120, 8);
    int k = 0;
    // The bound of 2000 keeps a drone that does not arrive from looping without end; the assertion
    // after it then reports the state.
    for (; k < 2000 && r.state(kRdtA) == rdt_s::kPatrol; ++k) r.step(kRdtA);
    ASSERT_EQ(r.state(kRdtA), rdt_s::kAttack) << k;
    const rdt_h::Vec4 p = rdt_h::vec(r.moby(kRdtA).position);
    EXPECT_LT(std::hypot(p[0] - 120.0f, p[1] - 130.0f), 5.5f) << "at the last point";
    // The direction flips at the end of each leg, so the two legs in this test leave it at 1 and
    // then back at 0.
    EXPECT_EQ(r.i16(kRdtA, rdt_p::kPatrolBack), 1);
    // The drone does not fire the moment it arrives: the new burst has to wait for this countdown.
    EXPECT_EQ(r.i16(kRdtA, rdt_p::kFireCountdown), 50);
    // The second leg is started by forcing the state, which leaves the direction as the first leg
    // set it.
    r.moby(kRdtA).state = rdt_s::kPatrol;
    for (k = 0; k < 2000 && r.state(kRdtA) == rdt_s::kPatrol; ++k) r.step(kRdtA);
    const rdt_h::Vec4 q = rdt_h::vec(r.moby(kRdtA).position);
    EXPECT_LT(std::hypot(q[0] - 120.0f, q[1] - 110.0f), 5.5f) << "back at the first point";
    EXPECT_EQ(r.i16(kRdtA, rdt_p::kPatrolBack), 0);
}

TEST(RererDrone, ADroneAboveTheHeroTakesTheCameraAndLetsGoWhenFarOrLow) {
    struct Case {
        float hero_x, hero_z;
        bool holds;
    };
    // The drone is at x 120 and z 14. A hero 20.9 away keeps the attention and one 21 away loses
    // it. In height 12.9 keeps it and 13.5 does not, so being half a unit above the hero is too
    // little.
    for (const Case& c : {Case{125, 8, true}, Case{142, 8, false}, Case{141, 8, false}, Case{140.9f, 8, true},
                          Case{125, 13.5f, false}, Case{125, 12.9f, true}}) {
        RererDroneRig r;
        r.drone(kRdtA);
        r.in_state(kRdtA, rdt_s::kAttack);
        r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        // The holder is stored as the row plus one, with 0 for nobody.
        r.word(rdt_w::kCameraHolder, static_cast<uint32_t>(kRdtA + 1));
        r.hero_at(c.hero_x, 100, c.hero_z);
        r.step(kRdtA);
        EXPECT_EQ(r.game().console_globals[rdt_w::kCameraHolder], c.holds ? kRdtA + 1 : 0u) << c.hero_x << " " << c.hero_z;
        if (!c.holds) {
            // Letting go sends a single request, kind 15 with its flag at 0, beside clearing the
            // word.
            ASSERT_EQ(r.game().scene_requests.size(), 1u);
            EXPECT_EQ(r.game().scene_requests[0].code, 15);
            EXPECT_EQ(rdt_body(r.game().scene_requests[0], 4), 0);
        }
    }
    // Free: it takes the camera with a kind-21 and a kind-15 request; held by
    // another running moby it waits; held by a removed or dormant one it
    // takes it.
    for (const int holder : {0, 1, 2, 3}) {
        const bool other = holder == 1;
        RererDroneRig r;
        r.drone(kRdtA);
        r.drone(kRdtB);
        // The second drone needs its set-up so that, as holder 1, it is a running moby and blocks
        // the first.
        r.step(kRdtB);
        r.in_state(kRdtA, rdt_s::kAttack);
        r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        if (holder != 0) r.word(rdt_w::kCameraHolder, static_cast<uint32_t>(kRdtB + 1));
        // A despawned holder and one merely put in state 128 are treated alike: neither can let
        // the camera go by itself, so the word may be taken over.
        if (holder == 2) despawn_moby(r.ctx, kRdtB);
        if (holder == 3) r.moby(kRdtB).state = 128;
        r.hero_at(125, 100, 8);
        // The steps above may have sent requests of their own; after this the two counted below
        // come from the one step.
        r.game().scene_requests.clear();
        r.step(kRdtA);
        EXPECT_EQ(r.game().console_globals[rdt_w::kCameraHolder], other ? kRdtB + 1 : kRdtA + 1);
        ASSERT_EQ(r.game().scene_requests.size(), other ? 0u : 2u);
        if (other) continue;
        EXPECT_EQ(r.game().scene_requests[0].code, 21);
        EXPECT_EQ(r.game().scene_requests[0].argument, 0u);
        EXPECT_EQ(r.game().scene_requests[1].code, 15);
        EXPECT_EQ(rdt_body(r.game().scene_requests[1], 4), 1);
        // The request carries the row itself, unlike the holder word, which carries the row plus
        // one.
        EXPECT_EQ(rdt_body(r.game().scene_requests[1], 12), kRdtA);
    }
}

TEST(RererDrone, TheBattleRemovesAnUnseenDroneAndTheEndingFreesAnEscortsRider) {
    struct Case {
        const char* what;
        bool escort;
        bool seen;
        uint32_t level;
        bool end;
        bool gone;
        bool rider_gone;
    };
    // Removal needs all of these at once: the battle on, level 12, a non-escort and a drone not
    // seen. The ending works the other way round and takes the escort, seen or not needed, while
    // the non-escort stays; the escort's rider is left in the world.
    const Case cases[] = {
        {"unseen in the battle", false, false, 12, false, true, true},
        {"seen in the battle", false, true, 12, false, false, false},
        {"unseen on another level", false, false, 11, false, false, false},
        {"an escort unseen", true, false, 12, false, false, false},
        {"an escort at the ending", true, true, 12, true, true, false},
        {"a non-escort at the ending", false, true, 12, true, false, false},
    };
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA, c.escort);
        // The long delay keeps the escort from launching when the battle word goes up in the same
        // test.
        r.set_i(kRdtA, rdt_p::kLaunchDelay, 500);
        r.step(kRdtA);
        // The row is read before the step, because a drone that goes clears its link and the rider
        // could not be found afterwards.
        const uint64_t rider = *r.rider(kRdtA);
        r.word(rdt_w::kBattleStart, 1);
        r.word(rdt_w::kCameraHolder, static_cast<uint32_t>(kRdtA + 1));
        if (c.end) r.word(rdt_w::kEndSignal, 1);
        r.game().current_level = c.level;
        // The always_active byte stands in for being seen; with it at 0 and nothing drawn the
        // drone counts as unseen.
        r.moby(kRdtA).always_active = c.seen ? 1 : 0;
        r.step(kRdtA);
        EXPECT_EQ(r.gone(kRdtA), c.gone) << c.what;
        EXPECT_EQ(r.gone(rider), c.rider_gone) << c.what;
        if (c.gone) {
            EXPECT_EQ(r.i(kRdtA, rdt_p::kRider), 0) << c.what;
        }
        if (c.end) {
            EXPECT_EQ(r.moby(rider).pvars.size() >= 128, true) << c.what;
        }
        // This holds for the non-escorts on level 12 whether they are removed or stay, so the
        // camera is let go apart from the removal.
        if (!c.escort && c.level == 12) {
            EXPECT_EQ(r.game().console_globals[rdt_w::kCameraHolder], 0u) << "the battle lets the camera go";
        }
    }
}

TEST(RererDrone, ADestroyedDroneExplodesAndGoesWhileAnEscortReturnsToItsSetUp) {
    for (const bool escort : {false, true}) {
        RererDroneRig r;
        r.drone(kRdtA, escort);
        r.set_i(kRdtA, rdt_p::kLaunchDelay, 500);
        // The set-up runs inside in_state, so there is a rider to free and a health to restore
        // when the destroyed state is handled.
        r.in_state(kRdtA, rdt_s::kDestroyed);
        // The bit is raised by hand as a launch would have done it, so the check on 0x1041 proves
        // that the escort's return clears it.
        r.moby(kRdtA).flags = static_cast<uint16_t>(r.moby(kRdtA).flags | 0x1000u);
        const uint64_t rider = *r.rider(kRdtA);
        r.step(kRdtA);
        EXPECT_EQ(r.gone(kRdtA), !escort);
        EXPECT_FALSE(r.gone(rider)) << "the rider is freed";
        EXPECT_EQ(r.i(kRdtA, rdt_p::kRider), 0);
        EXPECT_EQ(r.i(kRdtA, rdt_p::kVoice), -1);
        // A non-escort is gone at this point, so the rest of the checks are for the escort.
        if (!escort) continue;
        EXPECT_EQ(r.state(kRdtA), rdt_s::kSetup);
        EXPECT_EQ(r.moby(kRdtA).flags & 0x1041u, 0x41u);
        // The delay of 500 was used up with the old life and a new one is drawn. The launch word
        // is missing, so nothing is added and the value stays within 240 to 400.
        EXPECT_GE(r.i(kRdtA, rdt_p::kLaunchDelay), 240);
        EXPECT_LE(r.i(kRdtA, rdt_p::kLaunchDelay), 400);
        // The destroyed tick just puts the state back; the new rider comes with the set-up that
        // the next step runs.
        r.step(kRdtA);
        EXPECT_EQ(r.state(kRdtA), rdt_s::kWaiting);
        EXPECT_NE(r.i(kRdtA, rdt_p::kRider), 0) << "a new rider";
    }
}

TEST(RererDrone, TheEngineLoopRunsInFlightAndStopsOtherwise) {
    struct Case {
        uint8_t state;
        bool asked;
    };
    for (const Case& c : {Case{rdt_s::kWaiting, false}, Case{rdt_s::kApproach, true}, Case{rdt_s::kStagger, true},
                          Case{rdt_s::kAttack, true}}) {
        RererDroneRig r;
        r.drone(kRdtA);
        r.in_state(kRdtA, c.state);
        r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        // With a count of 0 the forced stagger would end at once; 100 keeps the drone in that
        // state for the tick under test. The other states do not use it.
        r.set_i(kRdtA, rdt_p::kStagger, 100);
        const uint64_t events = r.game().moby_events.size();
        r.step(kRdtA);
        bool asked = false;
        // The scan begins at the events of this one step, so nothing that the set-up sent can be
        // taken for the engine loop.
        for (uint64_t k = events; k < r.game().moby_events.size(); ++k)
            asked = asked || (r.game().moby_events[k].sound == 3 && r.game().moby_events[k].kind == 4);
        EXPECT_EQ(asked, c.asked) << int{c.state};
    }
}

TEST(RererDrone, ItAndItsRiderTakeTheTemplatesScaleHalvedForTheGiantBody) {
    struct Case {
        uint8_t body;
        float drone, rider;
    };
    // Bodies 0 and 1 leave the templates' 0.75 and 1.5 as they are; body 2 halves both, to 0.375
    // and 0.75.
    for (const Case& c : {Case{0, 0.75f, 1.5f}, Case{1, 0.75f, 1.5f}, Case{2, 0.375f, 0.75f}}) {
        RererDroneRig r;
        MobySpawnTemplate a = r.level.level.classes->templates[kRererDroneClass];
        a.scale = rdt_h::w(0.75f);
        r.level.level.classes->templates[kRererDroneClass] = a;
        MobySpawnTemplate b = r.level.level.classes->templates[kDroneRiderClass];
        b.scale = rdt_h::w(1.5f);
        r.level.level.classes->templates[kDroneRiderClass] = b;
        r.drone(kRdtA);
        r.step(kRdtA);
        // The body changes after the set-up, which shows that the scale is worked out again on a
        // later tick and follows a hero who changes body.
        r.ctx.hero.active_body = c.body;
        r.step(kRdtA);
        EXPECT_EQ(rdt_h::f(r.moby(kRdtA).scale), c.drone) << int{c.body};
        EXPECT_EQ(rdt_h::f(r.moby(*r.rider(kRdtA)).scale), c.rider) << int{c.body};
    }
}

TEST(RererDrone, ADroneThatLostItsRiderCastsAShadowWhenSeenAndNear) {
    struct Case {
        const char* what;
        bool escort;
        uint8_t state;
        bool seen;
        float hero_x;
        bool shadow;
    };
    // Each case after the first changes one thing: not seen, a hero 31 units away, an escort, or a
    // drone that has not launched. Any one of them is enough to leave the shadow out.
    const Case cases[] = {
        {"seen and near", false, rdt_s::kAttack, true, 125, true},
        {"unseen", false, rdt_s::kAttack, false, 125, false},
        {"far", false, rdt_s::kAttack, true, 151, false},
        {"an escort", true, rdt_s::kAttack, true, 125, false},
        {"still waiting", false, rdt_s::kWaiting, true, 125, false},
    };
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA, c.escort);
        r.set_i(kRdtA, rdt_p::kLaunchDelay, 500);
        r.in_state(kRdtA, c.state);
        r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        // Clearing the link is all it takes for the drone to count as having lost its rider; the
        // rider's own moby is still in the table.
        r.set_i(kRdtA, rdt_p::kRider, 0);
        r.moby(kRdtA).always_active = c.seen ? 1 : 0;
        // The byte starts at 0, so a 24 can come from this step alone.
        r.moby(kRdtA).shadow_byte = 0;
        r.hero_at(c.hero_x, 100, 8);
        r.step(kRdtA);
        EXPECT_EQ(r.moby(kRdtA).shadow_byte, c.shadow ? 24 : 0) << c.what;
    }
}

TEST(RererDrone, AnAttackOnLevel12AsksForTheHelpUnlessShownOrTheItemIsOwned) {
    struct Case {
        const char* what;
        uint32_t level;
        int16_t shown;
        uint8_t owned;
        int32_t pending;
    };
    const Case cases[] = {{"never shown", 12, 0, 0, 12002},
                          {"shown before", 12, 1, 0, -1},
                          {"item owned", 12, 0, 1, -1},
                          {"another level", 11, 0, 0, -1}};
    for (const Case& c : cases) {
        RererDroneRig r;
        // Each of the 148 entries takes two words, so entry 93 begins at word 186. The other
        // entries are filled with 0xFFFF.
        std::vector<uint16_t> table(2 * 148, 0xFFFF);
        table[2 * 93] = 1;
        r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        // The middle value is the count of times shown: 0 lets the help be asked for and 1 is
        // enough to hold it back.
        set_hint_slot_record(r.game().help_state, 93, {0, c.shown, 0});
        InventoryCopy items;
        items.bytes[11] = c.owned;
        // The context points at a local of this pass, so the inventory has to be declared before
        // the steps that read it and live through them.
        r.ctx.inventory = &items;
        r.drone(kRdtA);
        r.in_state(kRdtA, rdt_s::kAttack);
        // The level is changed after the set-up, so the case of level 11 tests the attack tick and
        // nothing before it.
        r.game().current_level = c.level;
        r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
        r.step(kRdtA);
        // A word of -1 means that nothing is pending, and the index is checked just when something
        // is.
        EXPECT_EQ(r.game().help_state.reset_word, c.pending) << c.what;
        if (c.pending != -1) {
            EXPECT_EQ(r.game().help_state.pending_index, 93u) << c.what;
        }
    }
}

TEST(RererDrone, TheMuzzleFlashIsTwentyFiveWarmSparksAheadOfTheMuzzle) {
    RererDroneRig r;
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    r.drone(kRdtA);
    r.in_state(kRdtA, rdt_s::kAttack);
    // The hero stands off the drone's axis in x, y and z, so the check of the flash's place at the
    // end tests all three directions.
    r.hero_at(130, 106, 8);
    const uint32_t seed_before = r.ctx.seed;
    r.step(kRdtA);
    const std::vector<Type04Params>& got = r.run.particles.type04;
    ASSERT_EQ(got.size(), 25u);
    // The model of the draws: per particle three for its velocity, four for
    // its colour, life and growth, and the spawn's own.
    uint32_t seed = seed_before;
    // The replay has to take the draws in the same order as the flash: three for the velocity,
    // four read here, one for the spawn. That is the same 8 per particle that the seed test
    // counts.
    for (const Type04Params& p : got) {
        for (int k = 0; k < 3; ++k) rand_next(seed);
        const uint32_t r1 = rand_field15(rand_next(seed)), r2 = rand_field15(rand_next(seed));
        const uint32_t r3 = rand_field15(rand_next(seed)), r4 = rand_field15(rand_next(seed));
        rand_next(seed);
        // 28330 is 110 * 256 + 170. Each draw adds at most 70 to its own byte, giving at most 240
        // and 180, so nothing carries over into the next byte and the two can simply be added.
        EXPECT_EQ(p.colour_a, 0x7F000000u + 28330u + r1 % 71u + 256u * (r2 % 71u));
        // The remainder by 41 gives 0 to 40, so the life is 30 to 70 frames; the growth in the
        // same way is 120 to 170.
        EXPECT_EQ(p.frames, static_cast<int32_t>(r3 % 41u) + 30);
        EXPECT_EQ(p.growth, static_cast<int16_t>(r4 % 51u + 120u));
    }
    const rdt_h::Vec4 at = rdt_h::vec(got[0].position);
    for (const Type04Params& p : got) {
        EXPECT_EQ(p.colour_a & 0xFF000000u, 0x7F000000u);
        const uint32_t low = p.colour_a & 0xFFFFu;
        EXPECT_GE(low, 28330u);
        EXPECT_LE(low & 0xFFu, 28330u % 256u + 70u);
        EXPECT_LE(low, 28330u + 70u + 70u * 256u);
        EXPECT_EQ(p.colour_b, 255u);
        EXPECT_GE(p.frames, 30);
        EXPECT_LE(p.frames, 70);
        EXPECT_EQ(p.start_size, 30);
        EXPECT_GE(p.growth, 120);
        EXPECT_LE(p.growth, 170);
        EXPECT_EQ(p.blend_index, 1);
        EXPECT_EQ(p.position, got[0].position) << "one place for all";
        // The bound is for each axis by itself, so a spark moving along a diagonal may be faster
        // than this.
        for (const Ps2Float v : {p.velocity.x, p.velocity.y, p.velocity.z})
            EXPECT_LE(std::fabs(rdt_h::f(v)), 0.021666666f);
    }
    // Half a unit from the muzzle toward the aim point.
    uint64_t row = 0;
    // Row 0 serves as not found, which works because the drones and their shots are made in later
    // rows.
    for (uint64_t k = 0; k < r.ctx.table.size(); ++k)
        if (r.moby(k).class_id == kRererDroneShotClass) row = k;
    ASSERT_NE(row, 0u);
    // The shot starts at the muzzle.
    const rdt_h::Vec4 shot = rdt_h::vec(r.moby(row).position);
    // The aim is the hero's head and not the position, so the direction has a height of its own.
    const rdt_h::Vec4 aim = rdt_h::vec(r.ctx.hero.head_point);
    const float dx = aim[0] - shot[0], dy = aim[1] - shot[1], dz = aim[2] - shot[2];
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The difference is divided by its length before the half is taken, so the flash sits half a
    // unit out however far the hero is.
    EXPECT_NEAR(at[0], shot[0] + 0.5f * dx / len, 1e-4f);
    EXPECT_NEAR(at[1], shot[1] + 0.5f * dy / len, 1e-4f);
    EXPECT_NEAR(at[2], shot[2] + 0.5f * dz / len, 1e-4f);
}

TEST(RererDrone, AnEscortsApproachHoldsItsFireLongerAsMoreHaveLaunched) {
    struct Case {
        bool present;
        uint32_t launched;
        int16_t before;
        int16_t after;
    };
    // The least wait is 15 frames for each launch past the third, up to five of them: a count of 4
    // gives 15, 8 gives 75, and 40 gives 75 as well. It raises a shorter countdown and leaves a
    // longer one: with a count of 5 the floor is 30, so 29 becomes 30 and 100 stays.
    const Case cases[] = {{false, 0, 0, 0},  {true, 2, 0, 0},   {true, 3, 0, 0},   {true, 4, 0, 15},
                          {true, 8, 0, 75},  {true, 9, 0, 75},  {true, 40, 0, 75}, {true, 5, 100, 100},
                          {true, 5, 29, 30}};
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA, true);
        r.set_i(kRdtA, rdt_p::kLaunchDelay, 500);
        if (c.present) r.word(rdt_w::kLaunched, c.launched);
        r.step(kRdtA);
        r.moby(kRdtA).state = rdt_s::kApproach;
        // A 16-bit write is used here, so the bytes after the countdown keep what the set-up gave
        // them.
        pvar_write_u16(r.ctx.table, kRdtA, rdt_p::kFireCountdown, static_cast<uint16_t>(c.before));
        r.step(kRdtA);
        EXPECT_EQ(r.i16(kRdtA, rdt_p::kFireCountdown), c.after) << c.launched << " " << c.before;
    }
}

TEST(RererDrone, ItAttacksATargetNearAndNotHighAboveOrAnEscortAnyTarget) {
    struct Case {
        bool escort;
        float hero_x, hero_z;
        bool fires;
    };
    // The drone hovers at (120, 100, 14); the target is the hero's position.
    const Case cases[] = {{false, 130, 16.0f, true},  {false, 130, 16.5f, false}, {true, 130, 16.5f, true},
                          {false, 159, 8.0f, true},   {false, 161, 8.0f, false},  {true, 175, 8.0f, true}};
    for (const Case& c : cases) {
        RererDroneRig r;
        r.drone(kRdtA, c.escort);
        r.set_i(kRdtA, rdt_p::kLaunchDelay, 500);
        r.in_state(kRdtA, rdt_s::kAttack);
        r.hero_at(c.hero_x, 100, c.hero_z);
        // The countdown is 0 after the set-up, so a drone that accepts its target fires on this
        // very tick and one step is enough to tell.
        r.step(kRdtA);
        EXPECT_EQ(r.count_class(kRererDroneShotClass), c.fires ? 1u : 0u) << c.escort << " " << c.hero_x << " " << c.hero_z;
    }
}

TEST(RererDrone, TheRidersHeadIsTurnedOnlyWhileItRunsAndTheSwitchIsOn) {
    struct Case {
        uint8_t rider_state;
        uint8_t manipulators;
        bool installed;
    };
    // The limit is the same as for the table's running mobys: a rider in state 127 still has its
    // head turned and one in 128 does not. The switch alone also turns it off.
    for (const Case& c : {Case{0, 1, true}, Case{127, 1, true}, Case{128, 1, false}, Case{0, 0, false}}) {
        RererDroneRig r;
        r.drone(kRdtA);
        r.step(kRdtA);
        const uint64_t rider = *r.rider(kRdtA);
        // The rider's state is forced after the set-up, since the rider does not exist before it.
        r.moby(rider).state = c.rider_state;
        r.game().manipulators_enabled = c.manipulators;
        r.step(kRdtA);
        // The record's installed byte.
        EXPECT_EQ(rdt_h::pvar_u8(r.ctx.table, kRdtA, rdt_p::kRiderManip + 1) != 0, c.installed)
            << int{c.rider_state} << " " << int{c.manipulators};
        EXPECT_EQ(rdt_h::pvar_u8(r.ctx.table, kRdtA, rdt_p::kRiderManip), 0) << "the rider's joint 0";
    }
}

TEST(RererDrone, TheEngineLoopIsReleasedWhenItStopsFlying) {
    RererDroneRig r;
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    r.drone(kRdtA);
    r.in_state(kRdtA, rdt_s::kAttack);
    r.set_i(kRdtA, rdt_p::kFireCountdown, 1000);
    r.step(kRdtA);
    const int32_t voice = r.i(kRdtA, rdt_p::kVoice);
    ASSERT_GE(voice, 0);
    // A second tick in flight must find the voice in the block and keep it; a new start each tick
    // would leave the old voice without an owner.
    r.step(kRdtA);
    EXPECT_EQ(r.i(kRdtA, rdt_p::kVoice), voice) << "started once";
    EXPECT_TRUE(r.run.sound.releases.empty());
    // Any state outside the flight will do to stop the loop; waiting is one in which the drone
    // itself stays in the table.
    r.moby(kRdtA).state = rdt_s::kWaiting;
    r.step(kRdtA);
    EXPECT_EQ(r.i(kRdtA, rdt_p::kVoice), -1);
    ASSERT_EQ(r.run.sound.releases.size(), 1u);
    // The release names the voice and the drone's row, so the voice has to be read before the
    // field goes back to -1.
    EXPECT_EQ(r.run.sound.releases[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kRdtA)}));
}

TEST(RererDrone, TheRegistryRowRunsTheUnit) {
    // Finding the routine by the row's name and running one set-up step ties the registry to this
    // unit; a row bound to another routine would not reach the waiting state.
    const UnitRoutine routine = test::only_row_routine("U397 326");
    ASSERT_NE(routine, nullptr);
    RererDroneRig r;
    r.drone(kRdtA);
    routine(r.ctx, kRdtA);
    EXPECT_EQ(r.state(kRdtA), rdt_s::kWaiting);
}

// ---- The shot ------------------------------------------------------------------------------

namespace rds_tp = rerer_drone_shot_pvar;

// A shot from the drone in row 1 (set up, in state 3) at (110, 100, 14)
// flying +x at 0.25 a tick; `life` frames.
struct RererDroneShotRig : RererDroneRig {
    // This is the row the shot landed in, found in the constructor; it stays valid for the rig's
    // life even after the shot is removed.
    uint64_t shot = 0;
    explicit RererDroneShotRig(int32_t life = 130, bool owned = true, uint64_t owner = kRdtA) {
        drone(kRdtA);
        in_state(kRdtA, rdt_s::kAttack);
        // The rows alive are noted first, because the spawn picks a free row itself and the new
        // one is found by comparing.
        const std::vector<bool> before = live();
        // In order, the numbers are the heading, the speed, the velocity and the place. The shot
        // moves by the velocity; the heading and the speed are stored beside it.
        rerer_drone_fire(ctx, 0.0f, 0.25f, rdt_h::point(0.25f, 0, 0), rdt_h::point(110, 100, 14), owned, owner, life);
        shot = made_since(before);
    }
    // The drone is not stepped here, so what moves or draws between two calls is the shot alone.
    void fly() { rerer_drone_shot_update(ctx, shot); }
    // A hit on the shot with the kind mask and the source.
    void hit_shot(uint64_t source_kind, uint64_t source, int32_t mask) {
        HitTemplate h;
        // With source kind 1 the source is a row of the table; with kind 0 the hit has no moby
        // behind it and the row means nothing.
        h.source_kind = source_kind;
        h.source = source;
        h.hit_kind = mask;
        h.strength = rdt_h::w(1.0f);
        damage_submit(ctx.table, game().damage_table, shot, h);
    }
};

TEST(RererDroneShot, TheSpawnWritesItsFlightAndItsOwner) {
    for (const bool owned : {true, false}) {
        RererDroneRig r;
        r.drone(kRdtA);
        r.step(kRdtA);
        const std::vector<bool> before = r.live();
        // The heading of 0.5 does not agree with the velocity, so the checks can tell which of the
        // two the rotation is taken from: it is the velocity.
        rerer_drone_fire(r.ctx, 0.5f, 0.25f, rdt_h::point(0.3f, 0.4f, -0.5f), rdt_h::point(1, 2, 3), owned, kRdtA, 30);
        const uint64_t s = r.made_since(before);
        // If nothing was spawned there is no row to look at, so this has to hold before the record
        // is read.
        ASSERT_LT(s, r.ctx.table.size());
        const MobyRecord& m = r.moby(s);
        EXPECT_EQ(m.class_id, kRererDroneShotClass);
        EXPECT_EQ(m.state, 1);
        EXPECT_GE(m.pvars.size(), rds_tp::kSize);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.spawn_mark, 126);
        EXPECT_FLOAT_EQ(rdt_h::f(m.rotation.z), std::atan2(0.4f, 0.3f));
        // The velocity is 0.5 long in the plane and -0.5 in height, so the pitch comes to a
        // quarter of pi with a positive sign.
        EXPECT_FLOAT_EQ(rdt_h::f(m.rotation.y), -std::atan2(-0.5f, 0.5f)) << "nose up for a shot going down";
        // The owner is stored as the row plus one, and 0 means none. The row handed in is ignored
        // when the shot is not owned.
        EXPECT_EQ(r.i(s, rds_tp::kOwner), owned ? static_cast<int32_t>(kRdtA + 1) : 0);
        EXPECT_EQ(r.i(s, rds_tp::kLife), 30);
        EXPECT_EQ(r.f(s, rds_tp::kHeading), 0.5f);
        EXPECT_EQ(r.f(s, rds_tp::kSpeed), 0.25f);
        EXPECT_EQ(rdt_h::pvar_vec(r.ctx.table, s, rds_tp::kVelocity)[1], 0.4f);
        EXPECT_EQ(rdt_h::f(m.position.z), 3.0f);
    }
}

TEST(RererDroneShot, AShortBlockIsRemovedAndAShotOfLifeOneBurstsAtOnce) {
    {
        RererDroneShotRig r;
        // One byte less than the size is enough: the shot is removed before any field past the end
        // could be read.
        r.moby(r.shot).pvars.resize(rds_tp::kSize - 1);
        r.fly();
        EXPECT_TRUE(r.gone(r.shot));
    }
    for (const int32_t life : {1, 2}) {
        RererDroneShotRig r(life);
        r.fly();
        // A life of 1 runs out on the first tick, which puts the shot in the burst state; the
        // burst itself and the removal come on the tick after. A life of 2 gets there one tick
        // later and is still in the table.
        EXPECT_EQ(r.state(r.shot), life == 1 ? 2 : 1) << life;
        EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.x), 110.25f) << "it still flew";
        r.fly();
        EXPECT_EQ(r.gone(r.shot), life == 1) << life;
    }
}

TEST(RererDroneShot, TheTrailIsTwoParticlesJustBehindTheShotDrawnInOrder) {
    RererDroneShotRig r;
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    // The replay starts from a copy of the seed, and the order of its steps is part of the check.
    uint32_t seed = r.ctx.seed;
    // The model: two steps for the first particle, its spawn's own step, two
    // for the second.
    const uint32_t r1 = rand_next(seed), r2 = rand_next(seed);
    rand_next(seed);
    // The parts of one declaration are evaluated from left to right, so r3 is the draw before r4.
    const uint32_t r3 = rand_next(seed), r4 = rand_next(seed);
    r.fly();
    const std::vector<Type04Params>& got = r.run.particles.type04;
    ASSERT_EQ(got.size(), 2u);
    // The two particles take their ranges differently: the first masks its draws, for 15 to 22
    // frames and a growth of 20 to 35, while the second takes remainders, for 30 to 60 frames and
    // 50 to 75.
    EXPECT_EQ(got[0].frames, static_cast<int32_t>((r1 >> 16) & 7u) + 15);
    EXPECT_EQ(got[0].growth, static_cast<int16_t>(((r2 >> 16) & 15u) + 20u));
    EXPECT_EQ(got[1].frames, static_cast<int32_t>(((r3 >> 16) & 0x7fffu) % 31u) + 30);
    EXPECT_EQ(got[1].growth, static_cast<int16_t>(((r4 >> 16) & 0x7fffu) % 26u + 50u));
    EXPECT_EQ(got[0].start_size, 40);
    EXPECT_EQ(got[1].start_size, 40);
    EXPECT_EQ(got[0].colour_a, 0x6F00AFFFu);
    EXPECT_EQ(got[0].colour_b, 0x000000FFu);
    EXPECT_EQ(got[1].colour_a, 0x1FFFFFFFu);
    EXPECT_EQ(got[1].colour_b, 0x004F4F4Fu);
    EXPECT_EQ(got[0].blend_index, 1);
    EXPECT_EQ(got[1].blend_index, 0);
    for (const Type04Params& p : got) {
        // The shot has moved to 110.25 before the trail is placed, so both particles lie 0.2
        // behind the new place and not the old one.
        EXPECT_FLOAT_EQ(rdt_h::f(p.position.x), 110.25f - 0.2f);
        EXPECT_FLOAT_EQ(rdt_h::f(p.velocity.x), 0.2f);
        EXPECT_EQ(rdt_h::f(p.position.y), 100.0f);
    }
}

TEST(RererDroneShot, ItFliesSpinsAndLeavesItsTrailWithFourDraws) {
    RererDroneShotRig r;
    // Starting just under pi makes the spin cross it in one tick: 3.1 + 0.1047 is 3.2047, which
    // less a full turn is about -3.0785.
    r.moby(r.shot).rotation.x = rdt_h::w(3.1f);
    uint32_t expected = r.ctx.seed;
    // Four of the trail's own, and one that each type-4 spawn takes.
    for (int k = 0; k < 4 + 2; ++k) rand_next(expected);
    r.fly();
    // The whole tick costs six steps of the generator; the flight and the spin take none.
    EXPECT_EQ(r.ctx.seed, expected);
    EXPECT_EQ(r.state(r.shot), 1);
    EXPECT_EQ(r.i(r.shot, rds_tp::kLife), 129);
    EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.x), 110.25f);
    EXPECT_NEAR(rdt_h::f(r.moby(r.shot).rotation.x), 3.1f + 0.104719765f - 2.0f * 3.14159265f, 1e-5f) << "wrapped";
}

TEST(RererDroneShot, ItHitsOtherMobysButNeverItsOwnerAndBurstsEitherWay) {
    struct Case {
        const char* what;
        uint32_t level;
        uint8_t hero_state;
        bool present;
        uint32_t launched;
        bool at_owner;
        float strength;  // 0: no attack given
    };
    // The hit is special when the hero is in state 50 on level 12, and the launch count then sets
    // its strength: 3 up to 15 or with no count, 2 from 16. State 50 on level 11 falls back to the
    // plain 1.
    const Case cases[] = {
        {"another moby", 12, 0, false, 0, false, 1.0f},
        {"special, few launched", 12, 50, true, 15, false, 3.0f},
        {"special, many launched", 12, 50, true, 16, false, 2.0f},
        {"special, no count", 12, 50, false, 0, false, 3.0f},
        {"hero state 50 elsewhere", 11, 50, true, 15, false, 1.0f},
        {"its owner", 12, 0, false, 0, true, 0.0f},
    };
    for (const Case& c : cases) {
        RererDroneShotRig r;
        r.game().current_level = c.level;
        r.ctx.hero.state = c.hero_state;
        if (c.present) r.word(rdt_w::kLaunched, c.launched);
        // The owner's case puts the drone itself in the way, so what is tested is the owner check
        // and not the distance.
        const uint64_t target = c.at_owner ? kRdtA : kRdtB;
        r.moby(target).class_id = c.at_owner ? kRererDroneClass : 77;
        r.moby(target).state = rdt_s::kAttack;
        // The target is a little ahead of the place the shot flies to, 110.25, so the first tick
        // already meets it.
        r.stand(target, 110.4f, 100, 14);
        r.fly();
        EXPECT_EQ(r.state(r.shot), 2) << c.what;
        const uint8_t slot = r.moby(target).damage_slot;
        // A slot of 255 means that no hit was filed. The owner is spared the hit, but the shot
        // still ends on it.
        EXPECT_EQ(slot != 255, c.strength != 0.0f) << c.what;
        if (slot == 255) continue;
        const DamageRecord& rec = r.game().damage_table.records.at(slot);
        EXPECT_EQ(rdt_h::f(rec.strength), c.strength) << c.what;
        EXPECT_EQ(rec.source, r.shot);
        EXPECT_EQ(rec.source_kind, 1u);
        EXPECT_EQ(rec.hit_kind, 0x10003);
        // The marker is the one that makes a drone stagger, and here its exact bits are compared,
        // since the float they form is not meaningful.
        EXPECT_EQ(rec.direction.w.bits, kPlanarPushMarker);
        EXPECT_EQ(rdt_h::f(rec.direction.x), 1.0f);
        EXPECT_EQ(rdt_h::f(rec.direction.z), 1.0f);
    }
}

TEST(RererDroneShot, HitsOnTheShotBurstItUnlessTheyAreFriendly) {
    struct Case {
        const char* what;
        bool owned;
        uint64_t source_kind;
        uint64_t source;
        int32_t mask;
        uint8_t state;
    };
    // A hit matters if its mask shares a bit with 0x23. The shot then ignores its owner, and one
    // without an owner ignores hits that come from no moby; the rest burst it.
    const Case cases[] = {
        {"no hit", true, 0, 0, 0, 1},
        {"a mask without 0x23", true, 1, kRdtB, 0x10000, 1},
        {"kind 0, owned", true, 0, 0, 0x1, 2},
        {"kind 0, no owner", false, 0, 0, 0x1, 1},
        {"its owner's", true, 1, kRdtA, 0x20, 1},
        {"another's", true, 1, kRdtB, 0x2, 2},
        {"another's, no owner", false, 1, kRdtA, 0x2, 2},
        {"its owner's in row 0", true, 1, 0, 0x2, 1},
        {"kind 0, owner past the table", true, 0, 0, 0x1, 1},
    };
    for (const Case& c : cases) {
        // For the owner in row 0 the stored value is 1, which keeps it apart from no owner at all.
        // Were the plain row stored, this case would burst.
        RererDroneShotRig r(130, c.owned, c.source == 0 && c.source_kind == 1 ? 0 : kRdtA);
        // An owner row outside the table counts as none.
        if (std::string(c.what) == "kind 0, owner past the table")
            r.set_i(r.shot, rds_tp::kOwner, static_cast<int32_t>(r.ctx.table.size()) + 5);
        // A mask of 0 marks the case without a hit, so nothing is submitted for it.
        if (c.mask != 0) r.hit_shot(c.source_kind, c.source, c.mask);
        r.fly();
        EXPECT_EQ(r.state(r.shot), c.state) << c.what;
        // The hit is answered before the flight, so a shot that bursts from it stays at x 110 and
        // does not reach 110.25.
        if (c.state == 2) {
            EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.x), 110.0f) << c.what << ": it did not fly on";
        }
        if (c.mask == 0x10000) {
            // An ignored hit still gives its slot back, otherwise it would stand in the way of a
            // later one.
            EXPECT_EQ(r.moby(r.shot).damage_slot, 255) << "the slot is cleared";
        }
    }
}

TEST(RererDroneShot, WhileSpecialAResetOwnerBurstsItAndARemovedOneTakesItAway) {
    struct Case {
        uint8_t owner_state;
        bool special;
        bool owned;
        uint8_t state;  // 255: removed
    };
    // While special, an owned shot follows its owner: owner states 0 and 1 burst it, 3 lets it fly
    // on and 128 removes it with no burst state between. Outside that, or with no owner, the
    // owner's state plays no part.
    const Case cases[] = {{0, true, true, 2},   {1, true, true, 2},   {3, true, true, 1}, {128, true, true, 255},
                          {0, false, true, 1},  {128, false, true, 1}, {0, true, false, 1}};
    for (const Case& c : cases) {
        RererDroneShotRig r(130, c.owned);
        // The rig is already on level 12, so the hero's state alone decides whether the case is
        // special.
        r.ctx.hero.state = c.special ? 50 : 0;
        r.moby(kRdtA).state = c.owner_state;
        r.fly();
        if (c.state == 255) {
            EXPECT_TRUE(r.gone(r.shot)) << int{c.owner_state};
        } else {
            EXPECT_EQ(r.state(r.shot), c.state) << int{c.owner_state} << " " << c.special << " " << c.owned;
        }
    }
}

TEST(RererDroneShot, TheBurstStepsAwayFromTheViewAndIsAFullBlastOnlyWhenSpecial) {
    struct Case {
        uint32_t level;
        uint8_t hero_state;
        bool shake;
    };
    for (const Case& c : {Case{12, 50, true}, Case{12, 0, false}, Case{11, 50, false}}) {
        RererDroneShotRig r;
        r.game().current_level = c.level;
        r.ctx.hero.state = c.hero_state;
        // The view is 3 units from the shot along y alone, so the step away from it shows in y and
        // leaves x and z as they were.
        r.ctx.view_position = rdt_h::point(110, 97, 14, 1);
        // Forcing the burst state skips the flight, so the place checked below is the start plus
        // the step and nothing else.
        r.moby(r.shot).state = 2;
        r.game().shake_requests.clear();
        r.fly();
        EXPECT_TRUE(r.gone(r.shot));
        // The record can be read after the removal, because that changes the state and leaves the
        // position in the row.
        EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.y), 100.4f) << "0.4 away from the view";
        // The full blast throws its sparks (type 15) and embers (type 8); the
        // small burst neither. Each shakes once: the small burst by its
        // record, the blast (whose record does not) by the shot's request.
        const auto& counts = r.game().particle_types.counts;
        EXPECT_EQ(counts.contains(15) ? counts.at(15) : 0u, c.shake ? 3u : 0u) << c.level << " " << int{c.hero_state};
        EXPECT_EQ(counts.contains(8) ? counts.at(8) : 0u, c.shake ? 5u : 0u) << c.level << " " << int{c.hero_state};
        // One request in each case is the point: if the blast's record shook as well, or the shot
        // asked in the small case too, there would be two.
        ASSERT_EQ(r.game().shake_requests.size(), 1u) << c.level << " " << int{c.hero_state};
        EXPECT_EQ(rdt_h::f(r.game().shake_requests[0].strength), 0.025f);
        EXPECT_EQ(r.game().shake_requests[0].duration, 20u);
    }
}

TEST(RererDroneShot, TheBurstStepsAwayByItsDistanceAndStaysPutAtTheView) {
    struct Case {
        float view_y;
        float y;
    };
    // The step is 0.4 whatever the distance, and its sign follows the side the view is on: from 99
    // to 100.4, from 102 to 99.6. At distance 0 there is no direction, and the shot must stay
    // where it is instead of dividing by zero.
    for (const Case& c : {Case{99, 100.4f}, Case{100, 100}, Case{102, 99.6f}}) {
        RererDroneShotRig r;
        r.ctx.view_position = rdt_h::point(110, c.view_y, 14, 1);
        r.moby(r.shot).state = 2;
        r.fly();
        EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.y), c.y) << c.view_y;
        EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.x), 110.0f) << c.view_y;
    }
}

TEST(RererDroneShot, TheLevelStopsItAndItBurstsNextTick) {
    // The query runs from the new place back to the old one: it meets the
    // floor's upper face on the way up through it.
    RererDroneShotRig r;
    r.moby(r.shot).position = rdt_h::point(100, 100, 7.7f);
    // In one tick the shot goes from z 7.7 to 8.2 and so passes through the floor between them.
    pvar_write_vec4(r.ctx.table, r.shot, rds_tp::kVelocity, rdt_h::point(0, 0, 0.5f));
    r.fly();
    EXPECT_EQ(r.state(r.shot), 2);
    r.fly();
    EXPECT_TRUE(r.gone(r.shot));
    RererDroneShotRig q;
    // This shot goes from 9.0 to 9.5, all above the floor, so the same velocity meets nothing.
    q.moby(q.shot).position = rdt_h::point(100, 100, 9.0f);
    pvar_write_vec4(q.ctx.table, q.shot, rds_tp::kVelocity, rdt_h::point(0, 0, 0.5f));
    q.fly();
    EXPECT_EQ(q.state(q.shot), 1) << "clear of the wall";
}

TEST(RererDroneShot, TheRegistryRowRunsTheShot) {
    const UnitRoutine routine = test::only_row_routine("U397 409");
    ASSERT_NE(routine, nullptr);
    RererDroneShotRig r;
    // A move by one tick's velocity, from 110 to 110.25, is enough to show that the row runs the
    // shot's update and not the drone's.
    routine(r.ctx, r.shot);
    EXPECT_FLOAT_EQ(rdt_h::f(r.moby(r.shot).position.x), 110.25f);
}

// ---- A headless run ----------------------------------------------------------------------

// Two drones, one launched by its cuboid, the other an escort launched by
// the battle word at 300, while the hero crosses under them; a marked hit
// at 700 and a fatal one at 1300 on the first. Their shots fly and burst.
struct RererDroneWave : RererDroneRig {
    ParticleSystem particles;
    // The states are gathered from both drones together, so a test on this set tells that some
    // drone was in a state but not which.
    std::set<uint8_t> seen;
    RererDroneWave() {
        // A real particle system is put in place of none, so that the particles count in the
        // digest as well.
        run.install(ctx, &particles);
        drone(kRdtA);
        drone(kRdtB, true);
        set_i(kRdtA, rdt_p::kLaunchCuboid, test::kUnitCuboidA);
        set_i(kRdtA, rdt_p::kPatrolPath, kRdtPatrol);
        set_i(kRdtB, rdt_p::kPatrolPath, kRdtPatrol);
        // The count of 8 reaches the escort's rules: 7 * 35 = 245 frames on top of its drawn
        // delay, the full hold of 75 on its approach, and bursts of three.
        word(rdt_w::kLaunched, 8);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float u = static_cast<float>(t);
        // The hero first stands in the cuboid to launch the first drone. After that he circles
        // round (118, 104), close to both flight paths, so the drones have a target in range from
        // changing sides.
        if (t < 100) hero_at(140, 140, 8);
        else hero_at(118 + 8 * std::cos(0.01f * u), 104 + 8 * std::sin(0.013f * u), 8);
        if (t == 300) word(rdt_w::kBattleStart, 1);
        // The hits are filed before the drones are stepped, so each is answered within its own
        // tick.
        if (t == 700 && !gone(kRdtA)) hit_from(kRdtA, 77, 1.0f, true);
        if (t == 1300 && !gone(kRdtA)) hit_from(kRdtA, 458, 1.0f);
        for (uint64_t row : {kRdtA, kRdtB}) {
            // The first drone is destroyed during the run, and its row may then be given to
            // something else, so it must not be stepped as a drone any more.
            if (gone(row)) continue;
            step(row);
            // The step may have removed the drone, so it is asked again; a removed state does not
            // belong in the set.
            if (!gone(row)) seen.insert(state(row));
        }
        // Shots are looked for from row 4 on, past the drones and the attacker. The loop comes
        // after the drones, so a shot flies in the same tick in which it was fired.
        for (uint64_t s = 4; s < ctx.table.size(); ++s) {
            if (ctx.table[s].class_id != kRererDroneShotClass || ctx.table[s].state >= 128) continue;
            rerer_drone_shot_update(ctx, s);
            ++shot_ticks;
        }
    }
    // This counts updates of shots and not shots: one that lives 130 frames adds about that many.
    uint64_t shot_ticks = 0;
};

// The digests depend on the seed, the hero's path, the times of the hits and the fields added
// below. A change to any of these needs new values even when the drone is unchanged.
const test::GoldenDigests kRererDroneGoldens[] = {
    {"RererDroneWave", 1800, 0x47650d12990365c2,
     {0x606bed7ec021d7db, 0x1aa70c690df83ef1, 0x19e869ff20e13d30, 0x53a4010b4a480109, 0xb4020ff2588b4517,
      0xef119c38548c7a78, 0xbdaabf7f17f474ff, 0x9af67e128456d8dc, 0xb26eafc4f5aa8896, 0xfa2a2f30ab200a91,
      0x8565cf1d2c3e5e60, 0x3321e77d6ad29f97, 0x9ae43903879e8844, 0x057bad3a47391065, 0xd7a39839f05185f9,
      0x7d021bf075a15516, 0xabbe46bed88ffec7, 0x98ac3f2b98e0818e, 0x88fbbc9ba4580390, 0x73a4af05bc1eebd0,
      0xd1877c95620f85c2, 0x38054078b62bd1a4, 0x22620142dbd2a314, 0x82aaea72c85b7050, 0xd19991e225ec2d15,
      0x4327ba2d3f513f1a, 0xab7052727a0f2323, 0x7deeb432714ef0d6, 0xa640511123ce957a, 0x9ed1e925ee011056,
      0x368ae9bf913a1b73}},
};

auto rerer_drone_digest = [](Digest& d, const std::unique_ptr<RererDroneWave>& v) {
    // Row 0 is left out; all others go in whatever their state, so a removed moby's leftover block
    // counts too.
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.class_id, m.flags, m.scale);
    }
    // The seed shows a draw too many or too few on the tick it happens, before it becomes visible
    // in a position.
    d.add(v->ctx.seed, v->game().moby_events.size(), v->game().scene_requests.size(), v->particles.particles.size());
    for (const auto& [k, w] : v->game().console_globals) d.add(k, w);
    for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
    d.add(v->game().shake_requests.size());
};

TEST(RererDroneHeadless, AWaveRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RererDroneWave>(); };
    auto tick = [](std::unique_ptr<RererDroneWave>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rerer_drone_digest, 1800);
    // The second run is built afresh and compared with the first, which tells a run that depends
    // on leftover or uninitialised state from one that has merely changed against the pinned
    // values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rerer_drone_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kRererDroneGoldens, "RererDroneWave", digests));
}

TEST(RererDroneHeadless, AWaveLaunchesApproachesAttacksPatrolsStaggersAndIsDestroyed) {
    RererDroneWave p;
    // This is the same 1800 ticks as the pinned run. The digests tell that nothing changed; the
    // checks here tell that the run still goes through the states it was made for.
    for (uint64_t t = 0; t < 1800; ++t) p.tick(t);
    // The destroyed state is not in the list, because a non-escort explodes and goes within the
    // tick and the state is noted after the step.
    for (const uint8_t s : {rdt_s::kWaiting, rdt_s::kApproach, rdt_s::kAttack, rdt_s::kPatrol, rdt_s::kStagger})
        EXPECT_TRUE(p.seen.contains(s)) << int{s};
    EXPECT_TRUE(p.gone(kRdtA)) << "the shell";
    EXPECT_FALSE(p.gone(kRdtB));
    EXPECT_GT(p.shot_ticks, 0u);
    EXPECT_EQ(p.count_class(kRererDroneShotClass), 0u) << "every shot burst by the end, none lives past 130 frames";
}

}  // namespace
}  // namespace qz::game
