// The level-12 ricochet shot: its range by level and owner, leaving the
// field, the whizz past the hero, the live and harmless phases, the sparks
// and their draws on a hit, the hit record it hands to a moby (strong for
// owners of classes 255 and 1201), the owner left out of the sweep, and a
// headless volley, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/shot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rst = rerer_shot_pvar;

// Drives the shot's update routine directly on a hand-filled moby record and reads back its state,
// position, block, events, sparks and random seed. RererShotRig holds one shot, one owner row and
// a hero over a flat floor; a test changes the few values it cares about, ticks, and checks what
// moved. The strike on another moby uses an arena rig instead, where solid mobys stand in the path
// and the level itself is empty. RererShotRun fires a steady volley through spawned rows and its
// digests are compared between runs and with pinned values.
constexpr uint64_t kRstShot = 1;
constexpr uint64_t kRstOwner = 2;

// A shot at (100, 100, 20) over a floor at z 10, the hero at (100, 130, 20).
struct RererShotRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 8);
    uint64_t frame = 1;
    RererShotRig() {
        level.game.current_level = 12;
        test::LevelBuilder floor;
        floor.floor(19, 36, 19, 31, 10.0, 31);
        level.world->level = floor.build();
        MobyRecord& m = shot();
        m.class_id = kRererShotClass;
        m.state = 1;
        // The w of 0.5 and the velocity's w of 0.25 are there to show whether the fourth lane
        // moves too.
        m.position = {f(100.0f), f(100.0f), f(20.0f), f(0.5f)};
        m.pvars.assign(rst::kBlock, 0);
        // Fifty ticks outlast the tests that set no count of their own, so their shots stay live
        // throughout.
        count(50);
        live(40);
        velocity(0.5f, 0.0f, 0.0f);
        m_owner().class_id = 300;
        m_owner().state = 1;
        // Thirty units off in y keeps the hero inside the range of 100 and far outside the whizz
        // distance of 3.
        level.hero.position = {f(100.0f), f(130.0f), f(20.0f), f(1.0f)};
    }
    MobyRecord& shot() { return level.table.records[kRstShot]; }
    MobyRecord& m_owner() { return level.table.records[kRstOwner]; }
    void velocity(float x, float y, float z) {
        pvar_write_vec4(level.table, kRstShot, rst::kVelocity, {f(x), f(y), f(z), f(0.25f)});
    }
    // The link holds the owner's row plus one, and 0 means no owner: kRstOwner + 1 is 3 and names
    // row 2, while 1 names row 0.
    void owner(uint32_t v) { pvar_write_u32(level.table, kRstShot, rst::kOwner, v); }
    void count(int16_t n) { pvar_write_u16(level.table, kRstShot, rst::kCount, static_cast<uint16_t>(n)); }
    void live(int16_t n) { pvar_write_u16(level.table, kRstShot, rst::kLive, static_cast<uint16_t>(n)); }
    int16_t count_left() { return static_cast<int16_t>(pvar_read_u16(level.table, kRstShot, rst::kCount)); }
    // Ending a shot marks its state and leaves the record in place, so a test can still read where
    // it stopped.
    bool gone() { return moby_state::is_removed(shot().state); }
    uint64_t sparks() {
        const auto& c = level.game.particle_types.counts;
        // A kind that was not spawned yet has no entry, which counts as zero.
        const auto it = c.find(27);
        return it == c.end() ? 0 : it->second;
    }
    // Calls the routine without a scheduler, so nothing here passes over a shot that has ended;
    // loops that run until the end must check gone() themselves.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        rerer_shot_update(ctx, kRstShot);
    }
};

TEST(RererShot, RangeByLevelAndOwner) {
    struct Case {
        const char* what;
        uint32_t level;
        uint16_t owner_class;
        uint32_t owner;
        float hero_gap;  // along y from the shot's next position
        bool despawned;
    };
    const Case cases[] = {
        {"level 12: 100", 12, 300, kRstOwner + 1, 99.0f, false},
        {"level 12: past 100", 12, 300, kRstOwner + 1, 101.0f, true},
        {"level 12: 100 even for class 255", 12, 255, kRstOwner + 1, 101.0f, true},
        {"elsewhere: 64", 11, 300, kRstOwner + 1, 65.0f, true},
        {"elsewhere: within 64", 11, 300, kRstOwner + 1, 63.0f, false},
        {"elsewhere, owner of class 255: 128", 11, 255, kRstOwner + 1, 127.0f, false},
        {"elsewhere, owner of class 255: past 128", 11, 255, kRstOwner + 1, 129.0f, true},
        {"class 255 but no owner: 64", 11, 255, 0, 65.0f, true},
        {"owner past the table: 64", 11, 255, 500, 65.0f, true},
        {"owner in row 0 of class 255: 128", 11, 255, 1, 127.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererShotRig r;
        r.level.game.current_level = c.level;
        // Row 2 gets the class in each case, even where the link is 0 or 500. Those cases thus
        // show that the longer range needs a link to the owner, not just a fitting moby in the
        // table.
        r.m_owner().class_id = c.owner_class;
        r.level.table.records[0].class_id = c.owner == 1 ? c.owner_class : 0;
        r.owner(c.owner);
        // One step of 0.5 takes the shot from x 100 to 100.5, so with the hero at that x the
        // distance is hero_gap alone.
        r.level.hero.position = {f(100.5f), f(100.0f + c.hero_gap), f(20.0f), f(1.0f)};
        r.tick();
        EXPECT_EQ(r.gone(), c.despawned);
    }
}

TEST(RererShot, MovesAllFourLanesAndLeavesBelowZero) {
    RererShotRig r;
    r.tick();
    EXPECT_EQ(r.shot().position.x.to_host(), 100.5f);
    // 0.5 + 0.25: the velocity is added to w like the other lanes.
    EXPECT_EQ(r.shot().position.w.to_host(), 0.75f);
    for (const int lane : {0, 1, 2}) {
        SCOPED_TRACE(lane);
        RererShotRig s;
        Ps2Vec& p = s.shot().position;
        (lane == 0 ? p.x : lane == 1 ? p.y : p.z) = f(0.25f);
        // Putting the hero where the shot starts rules out the range as the reason for its end.
        s.level.hero.position = p;
        // One step leads from 0.25 to -0.25 in the chosen lane.
        s.velocity(lane == 0 ? -0.5f : 0.0f, lane == 1 ? -0.5f : 0.0f, lane == 2 ? -0.5f : 0.0f);
        s.tick();
        EXPECT_TRUE(s.gone());
    }
    // Landing exactly on 0 in a lane stays in the field.
    for (const int lane : {0, 1, 2}) {
        SCOPED_TRACE(lane);
        RererShotRig s;
        // A reference into the record, so the check after the tick reads the moved position.
        Ps2Vec& p = s.shot().position;
        (lane == 0 ? p.x : lane == 1 ? p.y : p.z) = f(0.25f);
        s.level.hero.position = p;
        // 0.25 - 0.25 is exactly 0 with no rounding, which makes this the edge case of the test
        // for below zero.
        s.velocity(lane == 0 ? -0.25f : 0.0f, lane == 1 ? -0.25f : 0.0f, lane == 2 ? -0.25f : 0.0f);
        s.tick();
        EXPECT_FALSE(s.gone());
        EXPECT_EQ(lane == 0 ? p.x : lane == 1 ? p.y : p.z, f(0.0f));
    }
}

TEST(RererShot, WhizzesOnceWhenThePassingDistanceGrows) {
    RererShotRig r;
    r.shot().position = {f(97.0f), f(100.0f), f(20.0f), f(0.0f)};
    // The distance is taken before the step, so the first one is from x 97. The hero's x of 100.5
    // makes x 100 and x 101 equally near, and an equal distance does not count as growth; that is
    // why the whizz waits one tick more.
    r.level.hero.position = {f(100.5f), f(100.5f), f(20.0f), f(1.0f)};
    r.velocity(1.0f, 0.0f, 0.0f);
    std::vector<size_t> events;
    for (int t = 0; t < 9; ++t) {
        r.tick();
        events.push_back(r.level.game.moby_events.size());
    }
    // From P: 3.54, 2.55, 1.58, 0.71 (closest), 0.71, 1.58: the first growth
    // within 3 is at the sixth tick.
    EXPECT_EQ(events, (std::vector<size_t>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
    // At the seventh tick the distance has grown again, to 2.55, and is still within 3. Without a
    // memory of the first whizz a second event would follow there.
    EXPECT_EQ(pvar_read_u32(r.level.table, kRstShot, rst::kWhizzed), 1u);
    const MobyEvent& e = r.level.game.moby_events.at(0);
    EXPECT_EQ(e.slot, kRstShot);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.sound, 0);

    // Through the hero in steps of 3: 3, 0, then 3 again as it grows; 3 is
    // not within 3, and past that it is too far: no whizz.
    RererShotRig edge;
    edge.shot().position = {f(97.0f), f(100.0f), f(20.0f), f(0.0f)};
    edge.level.hero.position = {f(100.0f), f(100.0f), f(20.0f), f(1.0f)};
    edge.velocity(3.0f, 0.0f, 0.0f);
    for (int t = 0; t < 4; ++t) edge.tick();
    EXPECT_TRUE(edge.level.game.moby_events.empty());
    // The approach was noticed, so the missing whizz comes from the distance and not from a pass
    // that went unseen.
    EXPECT_EQ(pvar_read_u32(edge.level.table, kRstShot, rst::kApproached), 1u);

    RererShotRig far;  // passing 4 off: no whizz
    far.shot().position = {f(97.0f), f(100.0f), f(20.0f), f(0.0f)};
    far.level.hero.position = {f(100.5f), f(104.0f), f(20.0f), f(1.0f)};
    far.velocity(1.0f, 0.0f, 0.0f);
    for (int t = 0; t < 9; ++t) far.tick();
    EXPECT_TRUE(far.level.game.moby_events.empty());
}

TEST(RererShot, PhasesTurnHarmlessThenEnd) {
    struct Case {
        const char* what;
        int16_t count, live;
        int ticks_to_harmless;  // ticks until the group-control byte is 1
        int ticks_to_end;       // ticks until the shot is gone
    };
    // When the first count runs out the shot turns harmless and takes a quarter of the length as
    // its new count. Count 3 and length 8: harmless at tick 3, then 8 / 4 = 2 more, gone at tick
    // 5. A quarter of 0 or below still costs one tick, as the count is looked at once a tick:
    // length 3 gives 0 and length -5 gives -1, and both end at tick 2.
    const Case cases[] = {
        {"live count 1: harmless at once, 40 / 4 more", 1, 40, 1, 11},
        {"live count 3", 3, 8, 3, 5},
        {"live count 0 with a length below 4", 0, 3, 1, 2},
        {"length 4: a count of 1", 1, 4, 1, 2},
        {"length 7: a count of 1 (toward zero)", 1, 7, 1, 2},
        {"negative length: a count of -1", 1, -5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererShotRig r;
        r.count(c.count);
        r.live(c.live);
        int harmless = -1, end = -1;
        // Sixty is a stop for a shot that fails to end; the longest case needs 11.
        for (int t = 1; t <= 60 && end < 0; ++t) {
            r.tick();
            if (harmless < 0 && r.shot().scene_state != 0) harmless = t;
            if (r.gone()) end = t;
        }
        EXPECT_EQ(harmless, c.ticks_to_harmless);
        EXPECT_EQ(end, c.ticks_to_end);
        // Running out of time makes no sparks; they belong to a hit.
        EXPECT_EQ(r.sparks(), 0u);
    }
}

TEST(RererShot, HitThrowsFiveSparksAndEnds) {
    RererShotRig r;
    // Steps of 4 lead from z 20 to 16 and 12, so two ticks pass above the floor and the third
    // crosses it.
    r.velocity(0.0f, 0.0f, -4.0f);
    r.tick();
    r.tick();
    ASSERT_FALSE(r.gone());
    // Taken just before the hit, so the steps counted below belong to that tick alone: 5 sparks of
    // 5 + 1 draws make 30.
    const uint32_t seed = r.level.seed;
    r.tick();  // from z 12 through the floor at 10
    EXPECT_TRUE(r.gone());
    EXPECT_EQ(r.sparks(), 5u);
    EXPECT_EQ(test::lcg_steps(seed, r.level.seed), 30u) << "five draws a spark and one of its spawn";
    // The shot is put at the struck point, not at z 8 where the full step would have taken it.
    EXPECT_NEAR(r.shot().position.z.to_host(), 10.0f, 0.05f);
    // The w had been growing by 0.25 a tick; the struck point replaces the whole position, w
    // included.
    EXPECT_EQ(r.shot().position.w.to_host(), 0.0f);

    // A harmless shot (or one turning harmless this tick) only ends on a hit.
    for (const bool turning : {false, true}) {
        SCOPED_TRACE(turning);
        RererShotRig h;
        h.velocity(0.0f, 0.0f, -12.0f);
        if (!turning) h.shot().scene_state = 1;
        // With a count of 1 the shot turns harmless in the very tick in which it reaches the
        // floor. No sparks then means that the phase is settled before the hit is dealt with, an
        // order that must stay.
        h.count(turning ? 1 : 30);
        const uint32_t before = h.level.seed;
        h.tick();
        EXPECT_TRUE(h.gone());
        EXPECT_EQ(h.sparks(), 0u);
        EXPECT_EQ(h.level.seed, before);
        EXPECT_NEAR(h.shot().position.z.to_host(), 10.0f, 0.05f);
    }
}

// A frame factor of -0.2 scales 15 frames to -2 and 10 to -1: the sparks'
// life range is empty and the draw stops the program, as the console does.
TEST(RererShot, EmptySparkLifeRangeStops) {
    RererShotRig r;
    r.level.game.frame_time_factor = f(-0.2f);
    r.velocity(0.0f, 0.0f, -12.0f);
    // The death check runs the tick in a child process, so the stop does not end the test program.
    // The text is a pattern, hence the escaped brackets.
    EXPECT_DEATH(r.tick(), "rand_range: division by zero \\(break 7 on the PS2\\)");
}

TEST(RererShot, ShortBlockDespawns) {
    RererShotRig r;
    // One byte short is enough: the shot must end before its fields are read from a block that
    // cannot hold them.
    r.shot().pvars.resize(rst::kBlock - 1);
    r.tick();
    EXPECT_TRUE(r.gone());
}

// A solid moby in the way takes the strike; the owner in the way does not.
TEST(RererShot, HandsItsHitRecordToAMoby) {
    struct Case {
        const char* what;
        uint16_t owner_class;
        float strength;
        int32_t kind;
        float vx = 1.2f, vy = 0.0f;  // the velocity in x and y
    };
    // Both directions have the same speed: 0.72 squared plus 0.96 squared is 1.44, whose root is
    // 1.2.
    const Case cases[] = {
        {"plain owner", 300, 1.0f, 0x10001},
        {"owner of class 255", 255, 3.0f, 0x50001},
        {"owner of class 1201", 1201, 3.0f, 0x50001},
        {"plain owner, on a slant", 300, 1.0f, 0x10001, 0.72f, 0.96f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ArenaRig r(4);
        // With no level geometry left, the solid mobys are what the shot can strike.
        r.level.world->level = formats::LevelCollision{};
        r.ctx.game.current_level = 12;
        // The hero is 4 below the line of flight, so no whizz mixes in, yet well within the range.
        r.ctx.hero.position = {f(100.0f), f(100.0f), f(8.0f), f(0.0f)};
        MobyRecord& target = r.moby(2);
        target.class_id = 77;
        target.state = 1;
        const float len = std::sqrt(c.vx * c.vx + c.vy * c.vy);
        // The target stands 5 ahead of the start along the flight: at (106, 100) in the straight
        // cases and at (104, 104) on the slant.
        r.place(2, 101.0f + 5.0f * c.vx / len, 100.0f + 5.0f * c.vy / len, 12.0f);
        r.solid(2, 1.0f);
        MobyRecord& owner = r.moby(3);
        owner.class_id = c.owner_class;
        owner.state = 1;
        // In the straight cases the owner stands between the shot and its target, so the shot has
        // to pass through it.
        r.place(3, 103.0f, 100.0f, 12.0f);
        r.solid(3, 1.0f);
        MobyRecord& m = r.moby(1);
        m.class_id = kRererShotClass;
        m.state = 1;
        m.position = {f(101.0f), f(100.0f), f(12.0f), f(0.0f)};
        m.pvars.assign(rst::kBlock, 0);
        pvar_write_vec4(r.ctx.table, 1, rst::kVelocity, {f(c.vx), f(c.vy), f(0.0f), f(0.0f)});
        // Row 3 plus one.
        pvar_write_u32(r.ctx.table, 1, rst::kOwner, 4);
        pvar_write_u16(r.ctx.table, 1, rst::kCount, 100);
        ParticleSystem pool;
        r.ctx.particles = &pool;
        // Eight steps of 1.2 cover 9.6 units, more than the 5 to the target; a state of 128 or
        // more ends the loop once the shot is over.
        for (int k = 0; k < 8 && r.moby(1).state < 128; ++k) rerer_shot_update(r.ctx, 1);
        // Five sparks from the struck point, 0.05 to 0.1 a tick, living 10
        // to 15 ticks.
        ASSERT_EQ(r.run.particles.type27.size(), 5u);
        for (const auto& spark : r.run.particles.type27) {
            const float x = spark.vector.x.to_host(), y = spark.vector.y.to_host(), z = spark.vector.z.to_host();
            const float speed = std::sqrt((x * x + y * y) + z * z);
            // A little under 0.05, to leave room for rounding in single precision.
            EXPECT_GE(speed, 0.0499999f);
            EXPECT_LT(speed, 0.1f);
            EXPECT_EQ(spark.size.to_host(), 30000.0f);
            EXPECT_EQ(static_cast<uint32_t>(spark.a), 0x7f2f4f6fu);
            EXPECT_GE(spark.b, 10);
            EXPECT_LE(spark.b, 15);
            EXPECT_EQ(spark.position, r.moby(1).position);
        }
        // A slot of 255 means that no damage record was handed over.
        EXPECT_EQ(r.moby(3).damage_slot, 255) << "the owner is left out";
        ASSERT_NE(r.moby(2).damage_slot, 255);
        const DamageRecord& d = r.game().damage_table.records.at(r.moby(2).damage_slot);
        EXPECT_EQ(d.source, 1u);
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.hit_value, 184);
        EXPECT_EQ(d.strength.to_host(), c.strength);
        EXPECT_EQ(d.hit_kind, c.kind);
        EXPECT_EQ(d.byte_a, 1);
        EXPECT_EQ(d.byte_b, 1);
        // x and y are the flight direction at unit length, 0.6 and 0.8 on the slant. The z is 1
        // although the shot flies level, so it is not a part of that unit vector.
        EXPECT_EQ(d.direction.x.to_host(), c.vx / len);
        EXPECT_EQ(d.direction.y.to_host(), c.vy / len);
        EXPECT_EQ(d.direction.z.to_host(), 1.0f);
        EXPECT_EQ(d.direction.w.to_host(), 5627.9248f);
    }
}

TEST(RererShot, IsTheRowOfItsRecord) {
    // Routine and name come from two tables read at the same index, so both must keep this row in
    // the same place.
    EXPECT_EQ(unit_routines()[582], &rerer_shot_update);
    EXPECT_EQ(kUnitRows[582].name, "184 shot");
}

// A shot every 15 ticks from (90, 95, 14) toward and past the hero at
// (100, 100, 14), some dipping into the floor.
struct RererShotRun {
    RererShotRig rig;
    RererShotRun() {
        // The rig's own shot takes no part in the volley, so its row is given up.
        rig.shot().state = moby_state::kFree;
        rig.level.hero.position = {f(100.0f), f(100.0f), f(14.0f), f(1.0f)};
        rig.m_owner().class_id = 1201;
    }
    void fire(uint64_t t) {
        const SlotSpawn s = spawn_moby_slot(rig.level.table, *rig.level.classes, kRererShotClass, t + 1);
        // With no free row the shot is left out and the run goes on.
        if (!s.taken) return;
        MobyRecord& m = rig.level.table.records[s.slot];
        m.state = 1;
        // A reused row may still carry the last shot's count and whizz flags, so the block starts
        // from zeros.
        m.pvars.assign(rst::kBlock, 0);
        m.position = {f(90.0f), f(95.0f), f(14.0f), f(0.0f)};
        // A level shot goes straight through the hero at its twentieth step: 20 x 0.5 = 10 and 20
        // x 0.25 = 5. Each third one sinks 4 units to the floor in its fourteenth step, still
        // within its 30 live ticks.
        const float dz = (t / 15) % 3 == 0 ? -0.3f : 0.0f;
        pvar_write_vec4(rig.level.table, s.slot, rst::kVelocity, {f(0.5f), f(0.25f), f(dz), f(0.0f)});
        // Owners alternate while the dips come in threes, so the six shots of a 90-tick round
        // cover each pairing of the two.
        pvar_write_u32(rig.level.table, s.slot, rst::kOwner, (t / 15) % 2 == 0 ? kRstOwner + 1 : 0);
        pvar_write_u16(rig.level.table, s.slot, rst::kCount, 30);
        // A quarter of 30 is 7, so a shot that strikes nothing ends 37 ticks after firing and up
        // to three overlap.
        pvar_write_u16(rig.level.table, s.slot, rst::kLive, 30);
    }
    void tick(uint64_t t) {
        // Firing comes before the loop, so a new shot already moves in the tick that spawns it.
        if (t % 15 == 0) fire(t);
        for (uint64_t s = 1; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.level.table.records[s];
            if (m.class_id != kRererShotClass || m.state >= moby_state::kDormant) continue;
            ServicesContext ctx = rig.level.context(t + 1);
            rerer_shot_update(ctx, s);
        }
    }
};

void rerer_shot_digest(Digest& d, const std::unique_ptr<RererShotRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    // The whole block goes in, so counts, flags and velocity are pinned along with the position.
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.scene_state, m.position, m.pvars);
    d.add(l.seed, static_cast<uint64_t>(l.game.moby_events.size()));
    for (const auto& [type, n] : l.game.particle_types.counts) d.add(type, n);
}

const test::GoldenDigests kRererShotGoldens[] = {
    {"RererShot", 240, 0xd163165e58460ed6,
     {0x04781be73c50c4ff, 0xa693145490583803, 0x181b75c74dc766af, 0x29bfe99283e1179a, 0x15e97a46801a6d08}},
};

TEST(RererShotHeadless, VolleyRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RererShotRun>(); };
    const auto tick = [](std::unique_ptr<RererShotRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rerer_shot_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rerer_shot_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kRererShotGoldens, "RererShot", digests));
    // Guards against a digest that hardly changes, which would agree with itself and prove little.
    EXPECT_GT(test::distinct_digests(digests), 200u);
}

}  // namespace
}  // namespace qz::game
