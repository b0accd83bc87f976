// The zaduvo raft: its start at either end (the group done), the raft
// without a usable path that stays at its start turning by pi each tick,
// boarding on the same tick and the call zones that answer only after a
// first boarding, the aim raised by 7 x speed, the speed's rise to the top
// and its braking to the end, the joint turning with the distance, the
// point marked 42 that turns it bow first, the reversal by a call zone only
// away from both ends and only bow first, the arrival (sound stopped, wait
// for the hero to step off), the splash chance away from the ends, the
// motion record, and a headless run out and back, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/raft.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zrp = zaduvo_raft_pvar;
namespace zrs = zaduvo_raft_state;

// The hero's ground contact names this row directly, with no offset of one.
constexpr uint64_t kRaftSlot = 1;
// The most the raft covers in one tick: 100 units of path take at least 600 ticks, which is why
// the loops below allow 3000.
constexpr float kRaftTop = 0.16666667f;

// The fourth value of a point is its mark, not a coordinate; the raft looks at it when it reaches
// the point.
PathPoints raft_points(const std::vector<std::array<float, 4>>& pts) {
    PathPoints p;
    for (const auto& a : pts) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(a[3])});
    return p;
}

// A raft on a 60-unit path along x at height 25 with a bend, a call zone
// (cuboid 0) at the first end and one (cuboid 1) at the last.
struct RaftRig {
    test::MobyRunLevel level;
    LevelGroupRecords groups;
    uint64_t frame = 1;
    explicit RaftRig(PathPoints path = raft_points({{0, 0, 25, 0}, {30, 0, 25, 0}, {60, 10, 25, 0}}))
        : level(test::MobyRunLevel::plain(3, 4)) {
        groups.level = level.game.current_level;
        // The table holds one path, and the cleared block selects index 0, so the raft finds it
        // without further setup.
        level.game.path_table = {std::move(path)};
        formats::LevelShapes shapes;
        // The order fixes the indices: the first box is 0 and the second 1, matching the two call
        // words set below.
        shapes.cuboids.push_back(test::cuboid_at(-5, 0, 26));
        shapes.cuboids.push_back(test::cuboid_at(65, 10, 26));
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        level.game.shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        MobyRecord& m = level.table.records[kRaftSlot];
        m.class_id = kZaduvoRaftClass;
        m.state = 0;
        // Ties the raft to group 3, whose entry in the group states decides at which end it
        // starts.
        m.respawn_group = 3;
        m.pvars.assign(zrp::kBlock, 0);
        set(zrp::kEnable, 1);
        set(zrp::kCallFirst, 0);
        set(zrp::kCallLast, 1);
        // Far from both call zones and off the raft, so nothing sets it moving until a test asks
        // for it.
        level.hero.position = {f(-40), f(-40), f(0), f(0)};
    }
    MobyRecord& m() { return level.table.records[kRaftSlot]; }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kRaftSlot, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(level.table, kRaftSlot, at, f(v)); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kRaftSlot, at).to_host(); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kRaftSlot, at)); }
    int16_t i16(uint64_t at) { return static_cast<int16_t>(pvar_read_u16(level.table, kRaftSlot, at)); }
    float pos(int lane) { return m().position[lane].to_host(); }
    // Writes only the hero's ground contact; the raft notices on its next tick. All three fields
    // count: a contact kind, this row, and a ground hold of 0.
    void board() {
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = kRaftSlot;
        level.hero.ground_hold = 0;
    }
    // Clearing the kind is enough. The row may keep naming the raft, as the case of standing on
    // nothing shows.
    void step_off() { level.hero.ground_hit_kind = 0; }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(0)}; }
    // Builds a fresh context each time, so the group records have to be attached again on each
    // tick. The frame number rises by one, which the splash tests undo by setting it themselves.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        zaduvo_raft_update(ctx, kRaftSlot);
    }
    // Ticks until the state leaves `state` or the count runs out; the ticks run.
    int run_while(uint8_t state, int limit) {
        int n = 0;
        while (m().state == state && n < limit) {
            tick();
            ++n;
        }
        return n;
    }
};

// ---- Start ---------------------------------------------------------------------------

TEST(ZaduvoRaftStart, StartsAtTheFirstPointOrAtTheFarEndWhenItsGroupIsDone) {
    struct Case {
        const char* what;
        bool done;
        float x;
        int16_t direction, target;
        float toward_x, toward_y;
    };
    // With the group done the raft stands at point 2, (60, 10), with direction -1, so its next
    // target is again point 1.
    const Case cases[] = {
        {"group not done: the first point", false, 0.0f, 1, 1, 30.0f, 0.0f},
        {"group done: the last point", true, 60.0f, -1, 1, 30.0f, 0.0f},
    };
    for (const Case& c : cases) {
        RaftRig r;
        // The value 255 in the raft's group is what marks it as done here.
        if (c.done) r.groups.states[3] = 255;
        // A stale voice number, so the -1 expected below proves that the start resets it.
        r.set(zrp::kVoice, 5);
        r.tick();
        EXPECT_EQ(r.m().state, zrs::kWaiting) << c.what;
        EXPECT_EQ(r.pos(0), c.x) << c.what;
        EXPECT_EQ(r.i16(zrp::kDirection), c.direction) << c.what;
        EXPECT_EQ(r.i16(zrp::kTarget), c.target) << c.what;
        EXPECT_EQ(r.i32(zrp::kVoice), -1) << c.what;
        EXPECT_EQ(r.f32(zrp::kHeadingOffset), 3.1415927f) << c.what;
        EXPECT_EQ(r.m().activation_distance, 255) << c.what;
        // Facing away from the point it heads to: it leaves stern first.
        const float toward = std::atan2(c.toward_y - r.pos(1), c.toward_x - r.pos(0));
        // Adds or subtracts pi by sign, so the result stays within one turn. From the far end the
        // target lies at -2.8198, so the raft faces 0.3218.
        const float back = toward >= 0.0f ? toward - 3.1415927f : toward + 3.1415927f;
        EXPECT_NEAR(r.m().rotation.z.to_host(), back, 1e-6f) << c.what;
        EXPECT_EQ(r.m().pvars[zrp::kJoint + 1], 1) << c.what << ": joint 0's manipulator installed";
    }
}

TEST(ZaduvoRaftStart, AKeptRaftWithoutAUsablePathStaysAndTurnsByPiEachTick) {
    struct Case {
        const char* what;
        PathPoints path;
        uint32_t enable;
        int32_t path_index;
    };
    // The last two have good points and still fail: one asks for path 4 in a table of one, the
    // other has its enable word cleared.
    const Case cases[] = {
        {"one point", raft_points({{5, 5, 25, 0}}), 1, 0},
        {"no points", {}, 1, 0},
        {"path past the table", raft_points({{0, 0, 25, 0}, {9, 0, 25, 0}}), 1, 4},
        {"enable word 0", raft_points({{0, 0, 25, 0}, {9, 0, 25, 0}}), 0, 0},
    };
    for (const Case& c : cases) {
        RaftRig r(c.path);
        r.set(zrp::kEnable, c.enable);
        r.set(zrp::kPath, static_cast<uint32_t>(c.path_index));
        // Off every path point, so a raft that was wrongly moved to its start would show it.
        r.m().position = {f(7), f(7), f(20), f(0)};
        r.m().rotation.z = f(0.5f);
        r.tick();
        EXPECT_EQ(r.m().state, zrs::kStart) << c.what;
        // The raft stays in its start state, so the start's turn is applied again on each tick:
        // 0.5 becomes -2.6416 and then 0.5 once more.
        EXPECT_NEAR(r.m().rotation.z.to_host(), 0.5f - 3.1415927f, 1e-6f) << c.what;
        r.tick();
        EXPECT_NEAR(r.m().rotation.z.to_host(), 0.5f, 1e-6f) << c.what << ": a second pi turns it back";
        EXPECT_EQ(r.pos(0), 7.0f) << c.what;
        EXPECT_EQ(r.m().pvars[zrp::kJoint + 1], 0) << c.what << ": no manipulator";
    }
}

// ---- Boarding and calls ----------------------------------------------------------------

TEST(ZaduvoRaftBoard, BoardsOnTheSameTickOnlyStandingOnItOnTheGround) {
    struct Case {
        const char* what;
        uint64_t kind, moby;
        uint16_t airborne;
        bool boards;
    };
    const Case cases[] = {
        {"standing on it", 1, kRaftSlot, 0, true},
        {"standing, kind 3", 3, kRaftSlot, 0, true},
        {"in the air above it", 1, kRaftSlot, 2, false},
        {"on another moby", 1, 2, 0, false},
        {"on nothing", 0, kRaftSlot, 0, false},
    };
    for (const Case& c : cases) {
        RaftRig r;
        // This tick only completes the start. The boarding check belongs to the next one, which
        // must go straight to cruising.
        r.tick();
        r.level.hero.ground_hit_kind = c.kind;
        r.level.hero.ground_hit_moby = c.moby;
        r.level.hero.ground_hold = c.airborne;
        r.tick();
        EXPECT_EQ(r.m().state == zrs::kCruising, c.boards) << c.what;
        EXPECT_EQ(r.i32(zrp::kRidden), c.boards ? 1 : 0) << c.what;
    }
}

TEST(ZaduvoRaftBoard, CallZonesAnswerOnlyOnceItHasBeenRidden) {
    struct Case {
        const char* what;
        bool ridden;
        float hx;
        bool called;
    };
    // In the last case the hero stands in the zone of the end where the raft already waits, so
    // there is nothing to fetch.
    const Case cases[] = {
        {"never ridden, hero in the far zone", false, 65.0f, false},
        {"ridden, hero in the far zone", true, 65.0f, true},
        {"ridden, hero in the near zone: it is there already", true, -5.0f, false},
    };
    for (const Case& c : cases) {
        RaftRig r;
        r.tick();
        // Set by hand instead of by boarding, so the raft is still waiting at the first end when
        // the zones are tested.
        r.set(zrp::kRidden, c.ridden ? 1 : 0);
        // Picks y to match the box: the far zone is centred at (65, 10), the near one at (-5, 0).
        r.hero_at(c.hx, c.hx > 0 ? 10.0f : 0.0f, 26.0f);
        r.tick();
        EXPECT_EQ(r.m().state == zrs::kCruising, c.called) << c.what;
    }
}

// ---- Cruise --------------------------------------------------------------------------

TEST(ZaduvoRaftCruise, AimsSevenTimesItsSpeedAboveThePath) {
    struct Case {
        const char* what;
        float speed;
    };
    const Case cases[] = {{"at the top speed: 1.1666667 up", kRaftTop}, {"at 0.05: 0.35 up", 0.05f}};
    for (const Case& c : cases) {
        // Straight and level, so the rise can come only from the raised aim.
        RaftRig r(raft_points({{0, 0, 25, 0}, {100, 0, 25, 0}}));
        r.tick();
        // The earlier tick has set direction and target; forcing the state then starts the cruise
        // mid-path without a ride from the end.
        r.m().state = zrs::kCruising;
        r.m().position = {f(40), f(0), f(25), f(0)};
        r.set_f(zrp::kSpeed, c.speed);
        r.tick();
        // The raft moves by its speed along the line to the raised aim. At the top speed that line
        // is 60 along and 1.1666667 up, so one tick rises about 0.00324 and advances about
        // 0.16664.
        const float up = 7.0f * c.speed, d = std::sqrt(60.0f * 60.0f + up * up);
        EXPECT_NEAR(r.pos(2), 25.0f + up * c.speed / d, 2e-6f) << c.what;
        EXPECT_NEAR(r.pos(0), 40.0f + 60.0f * c.speed / d, 4e-6f) << c.what;
        EXPECT_GT(r.pos(2), 25.0f + 0.9f * up * c.speed / d) << c.what << ": it climbs toward the raised aim";
    }
}

// The joint angle is checked against a sum kept here: it turns by one radian per unit travelled.
TEST(ZaduvoRaftCruise, SpeedRisesToTheTopBrakesToTheEndAndTurnsTheJointWithIt) {
    RaftRig r(raft_points({{0, 0, 25, 0}, {50, 0, 25, 0}, {100, 0, 25, 0}}));
    r.tick();
    r.board();
    float top = 0.0f, joint = 0.0f, last = 0.0f;
    bool braked = false;
    int ticks = 0;
    r.tick();  // boards
    while (r.m().state == zrs::kCruising && ticks < 3000) {
        r.tick();
        ++ticks;
        const float s = r.f32(zrp::kSpeed);
        top = std::max(top, s);
        // A drop in speed counts as braking only once the top has been reached exactly, so an
        // early wobble would not pass for it.
        if (s < last && top == kRaftTop) braked = true;
        last = s;
        joint += s;
        // Wraps by a full turn at pi: 3.2 becomes about -3.0832, so the angle stays below pi.
        if (joint >= 3.1415927f) joint = joint - 3.1415927f - 3.1415927f;
        ASSERT_NEAR(r.f32(zrp::kJointAngle), joint, 1e-4f) << "tick " << ticks;
        ASSERT_LE(s, kRaftTop) << "tick " << ticks;
    }
    EXPECT_EQ(r.m().state, zrs::kArrived);
    // Exact equality: the rise must end on the limit itself and not just near it.
    EXPECT_EQ(top, kRaftTop);
    EXPECT_TRUE(braked);
    EXPECT_NEAR(r.pos(0), 100.0f, 1.0f) << "at the far end";
    // The direction is already turned for the way back, while the target still names the end point
    // just reached.
    EXPECT_EQ(r.i16(zrp::kDirection), -1);
    EXPECT_EQ(r.i16(zrp::kTarget), 2);
    EXPECT_EQ(r.f32(zrp::kHeadingOffset), 3.1415927f);
    EXPECT_EQ(r.f32(zrp::kRockWeight), 0.0f);
    EXPECT_EQ(r.i32(zrp::kVoice), -1);
}

TEST(ZaduvoRaftCruise, APointMarkedFortyTwoTurnsItBowFirst) {
    struct Case {
        const char* what;
        float mark;
        float offset;
    };
    // An offset of 0 is bow first and pi is stern first. Mark 41 shows that the turn needs the
    // value 42 and not merely a nonzero mark.
    const Case cases[] = {{"marked 42", 42.0f, 0.0f}, {"marked 41", 41.0f, 3.1415927f}};
    for (const Case& c : cases) {
        RaftRig r(raft_points({{0, 0, 25, 0}, {1, 0, 25, c.mark}, {100, 0, 25, 0}}));
        r.tick();
        r.board();
        // Long enough to pass the point at x = 1, yet at most about 13.3 units of travel, so the
        // arrival at x = 100 cannot reset the offset.
        for (int i = 0; i < 80; ++i) r.tick();
        EXPECT_EQ(r.i16(zrp::kTarget), 2) << c.what;
        EXPECT_EQ(r.f32(zrp::kHeadingOffset), c.offset) << c.what;
    }
}

TEST(ZaduvoRaftCruise, ACallZoneReversesItOnlyAwayFromTheEndsAndBowFirst) {
    struct Case {
        const char* what;
        int16_t moving;
        float at_x;
        float offset;
        int16_t direction;
    };
    // The first end's zone lies behind a raft heading out, the last end's
    // (at 65, 10) behind one heading back.
    const Case cases[] = {
        {"out, mid-way, bow first: called back", 1, 50.0f, 0.0f, -1},
        {"back, mid-way, bow first: called out", -1, 50.0f, 0.0f, 1},
        {"out, mid-way, stern first", 1, 50.0f, 3.1415927f, 1},
        {"out, within 8 of the far end", 1, 93.0f, 0.0f, 1},
        {"out, within 8 of the first end", 1, 7.0f, 0.0f, 1},
        {"back, within 8 of the first end", -1, 7.0f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        RaftRig r(raft_points({{0, 0, 25, 0}, {100, 0, 25, 0}}));
        r.tick();
        r.m().state = zrs::kCruising;
        r.m().position = {f(c.at_x), f(0), f(25), f(0)};
        pvar_write_u16(r.level.table, kRaftSlot, zrp::kDirection, static_cast<uint16_t>(c.moving));
        // The target has to agree with the direction: point 1 when heading out, point 0 when
        // heading back.
        pvar_write_u16(r.level.table, kRaftSlot, zrp::kTarget, c.moving == 1 ? 1 : 0);
        r.set_f(zrp::kHeadingOffset, c.offset);
        r.set_f(zrp::kSpeed, 0.1f);
        // The raft was put into cruising without being ridden, so a reversal under way does not
        // need the ridden word that a waiting raft asks for.
        if (c.moving == 1) r.hero_at(-5.0f, 0.0f, 26.0f);
        else r.hero_at(65.0f, 10.0f, 26.0f);
        r.tick();
        EXPECT_EQ(r.i16(zrp::kDirection), c.direction) << c.what;
        const bool reversed = c.direction != c.moving;
        // A reversed raft sets off stern first, so the offset must be pi after a reversal, or
        // where the case began with it.
        EXPECT_EQ(r.f32(zrp::kHeadingOffset) == 3.1415927f, reversed || c.offset != 0.0f) << c.what;
    }
}

TEST(ZaduvoRaftCruise, ArrivedItWaitsForTheHeroToStepOff) {
    RaftRig r(raft_points({{0, 0, 25, 0}, {20, 0, 25, 0}}));
    r.tick();
    r.board();
    r.tick();
    r.run_while(zrs::kCruising, 3000);
    ASSERT_EQ(r.m().state, zrs::kArrived);
    EXPECT_FALSE(r.level.game.moby_events.empty()) << "the engine sound ran";
    // The boarding contact is still set during these ticks. Without the wait the raft would carry
    // the hero straight back.
    for (int i = 0; i < 50; ++i) r.tick();
    EXPECT_EQ(r.m().state, zrs::kArrived) << "the hero still on board";
    r.step_off();
    r.tick();
    EXPECT_EQ(r.m().state, zrs::kWaiting);
    // The stop at the far end has turned the direction, so the same boarding now leads to the
    // first point.
    r.board();
    r.tick();
    EXPECT_EQ(r.m().state, zrs::kCruising) << "boarded again: back to the first point";
    r.run_while(zrs::kCruising, 3000);
    EXPECT_NEAR(r.pos(0), 0.0f, 1.0f);
}

TEST(ZaduvoRaftCruise, SplashesAreDrawnOnlyAwayFromBothEnds) {
    struct Case {
        const char* what;
        float at_x;
        bool draws;
    };
    const Case cases[] = {{"mid-way", 50.0f, true}, {"near the far end", 95.0f, false}, {"near the start", 5.0f, false}};
    for (const Case& c : cases) {
        RaftRig r(raft_points({{0, 0, 25, 0}, {100, 0, 25, 0}}));
        r.level.with_providers = false;
        r.tick();
        r.m().state = zrs::kCruising;
        r.m().position = {f(c.at_x), f(0), f(25), f(0)};
        // Slow enough that the tick leaves the raft practically where the case put it.
        r.set_f(zrp::kSpeed, 0.01f);
        r.frame = 2;  // not an engine tick of row 1
        // The seed is the witness: it changes only if the tick draws a random number, whether or
        // not the draw leads to a splash.
        const uint32_t seed = r.level.seed;
        r.tick();
        EXPECT_EQ(r.level.seed != seed, c.draws) << c.what;
    }
}

// The splash drawn on a tick whose chance falls: a type-45 ring on the water
// at 25.01 by the raft, no water marker, colour word 2.2529602.
constexpr uint32_t kRaftRingWaterWord = 52;  // where a type-45 record keeps its water word

TEST(ZaduvoRaftCruise, ASplashIsARingOnTheWaterSizedByTheSpeed) {
    RaftRig r(raft_points({{0, 0, 25, 0}, {100, 0, 25, 0}}));
    r.tick();
    r.m().state = zrs::kCruising;
    r.m().position = {f(50), f(0), f(25), f(0)};
    r.set_f(zrp::kSpeed, 0.1f);
    const Particle* ring = nullptr;
    float speed = 0.0f;
    // Ends at the first ring, so no later tick can reuse the particle the pointer refers to. Even
    // 200 ticks at top speed cover only 33.4 units, which keeps the raft short of the far end.
    for (int i = 0; i < 200 && ring == nullptr; ++i) {
        // Set again on each pass because tick() advances it.
        r.frame = 2;  // not an engine tick of row 1
        r.tick();
        speed = r.f32(zrp::kSpeed);
        for (const Particle& p : r.level.particles->particles)
            if (!p.is_free() && p.type() == 45) ring = &p;
    }
    ASSERT_NE(ring, nullptr) << "a splash within 200 ticks at 1 in 7";
    EXPECT_EQ(ring->position().z.to_host(), 25.01f);
    // The ring appears within half a unit of the raft along x; the extra hundredth allows for
    // rounding.
    EXPECT_NEAR(ring->position().x.to_host(), r.pos(0), 0.51f);
    EXPECT_EQ(ring->u32(kRaftRingWaterWord), 0u) << "not the water marker";
    EXPECT_EQ(ring->u32(4), f(2.2529602f).bits);
    EXPECT_GT(ring->size().to_host(), 0.0f);
    EXPECT_GT(speed, 0.0f);
}

TEST(ZaduvoRaftRecord, TheMotionRecordCarriesTheTicksMove) {
    RaftRig r(raft_points({{0, 0, 25, 0}, {100, 0, 25, 0}}));
    r.tick();
    r.m().state = zrs::kCruising;
    r.m().position = {f(40), f(0), f(25), f(0)};
    r.set_f(zrp::kSpeed, 0.1f);
    // Read after the raft was placed at 40, so the jump from the start does not enter the
    // comparison.
    const float x = r.pos(0);
    r.tick();
    // The recorded x move must equal the change of position exactly, with no tolerance.
    EXPECT_EQ(r.f32(zrp::kMotion + 16), r.pos(0) - x);
    EXPECT_GT(r.f32(zrp::kMotion + 16), 0.09f);
}

TEST(ZaduvoRaft, TheRegistryRowRunsTheRaft) {
    // The other tests call the update directly; this one ties it to its registry row.
    EXPECT_EQ(test::only_row_routine("U313 1766"), &zaduvo_raft_update);
}

// ---- Headless ----------------------------------------------------------------------

// The hero boards at the first end, rides out (a bend and a point marked 42
// on the way), steps off, and from the first end's zone calls it back.
struct RaftRun {
    // The three legs measure 20, 17 and about 25.1, so the way out takes at least 373 ticks and is
    // meant to be over before the hero leaves at 700.
    RaftRig rig{raft_points({{0, 0, 25, 0}, {20, 0, 25, 0}, {35, 8, 25, 42}, {60, 10, 25, 0}})};
    void tick(uint64_t t) {
        if (t == 5) rig.board();
        // Carries the hero along, one unit above the raft, for as long as he stands on it. His
        // place comes from before the update, so he trails by one tick.
        if (rig.m().state == zrs::kCruising && rig.level.hero.ground_hit_kind == 1) {
            rig.hero_at(rig.pos(0), rig.pos(1), rig.pos(2) + 1.0f);
        }
        // Stepping off and moving to the first zone together make the call: the raft has been
        // ridden and waits at the other end. With the contact cleared, the carrying above stops.
        if (t == 700) {
            rig.step_off();
            rig.hero_at(-5.0f, 0.0f, 26.0f);
        }
        rig.tick();
    }
};

// Includes the seed and the number of events, so a changed random draw or sound call shows even
// when the motion is the same.
void raft_digest(Digest& d, const std::unique_ptr<RaftRun>& r) {
    const MobyRecord& m = r->rig.m();
    d.add(m.state, m.position, m.rotation, m.pvars, m.manipulators.size());
    d.add(r->rig.level.seed, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

const test::GoldenDigests kRaftGoldens[] = {
    {"ZaduvoRaft", 1500, 0x2f8bd3d670e81573,
     {0x25d3e262a187e3a0, 0xda43a0c6545d8d8a, 0xa6d50e323618c7e3, 0x1ef6f34d9a53f4c6, 0x3a65cec415ca0060,
      0xfc5818a48e05f485, 0xe3faf5cf9513c8d3, 0x2a9aa3283edc889c, 0x111822eedbf1db9f, 0x3484c29ca485ee75,
      0x0c330b9ebcf6f60e, 0x9be9404afc6627f2, 0x3bfbaabc5bde21b1, 0xce8f083a51f820e5, 0x9ad21790f43d8b85,
      0xce853229b5fd1675, 0x0100485d3ec43673, 0xcd0426d43a7c0db9, 0xf7decae44cb0b31d, 0xf283cff2ecd5a98d,
      0x33d1d0ca16e2ff7f, 0x96f431b9be1b28df, 0x9ce8ff0ff2088082, 0x5cf03d749af8aca9, 0x9e6e99f581d04957,
      0x47fe866151c81564}},
};

TEST(ZaduvoRaftHeadless, RunsOutAndBackRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RaftRun>(); };
    const auto tick = [](std::unique_ptr<RaftRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, raft_digest, 1500);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, raft_digest, 1500)));
    EXPECT_TRUE(test::matches_golden(kRaftGoldens, "ZaduvoRaft", digests));
    // Most of the run must really change something; a raft stuck at one end would repeat its
    // digest.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
    // Out and back: it ends at its first point.
    auto r = build();
    // A separate plain run, since the digests alone do not say where the raft ends up.
    for (uint64_t t = 1; t <= 1500; ++t) r->tick(t);
    EXPECT_NEAR(r->rig.pos(0), 0.0f, 1.0f);
    // The hero still stands in the first zone, but the raft is at that end already, so it is not
    // called again.
    EXPECT_EQ(r->rig.m().state, zrs::kWaiting) << "arrived, and nobody on board";
}

}  // namespace
}  // namespace qz::game
