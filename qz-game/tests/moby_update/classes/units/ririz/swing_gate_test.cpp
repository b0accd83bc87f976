// The level-6 swing gate and cut-scene effect object. The gate: its set-up
// (radius, base heading, the way it turns by its tilt), its place on the
// radius from the first tick after it, a missing hinge (the world origin),
// the swing of scenes 3 and 8 at a scene start only and once a scene (the
// snap to 20 degrees before closing), the braked turn. The effect: the third
// actor's motion effect in the first 127 scaled frames of cut-scene 5 only.
// The registry rows; a headless run through scenes 3, 5, 8, 10 and 11,
// pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/swing_gate.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace sg = swing_gate_pvar;

// Radians in one degree. The open angle of 20 degrees comes to 0.34906584, the target the swing
// tests compare against.
constexpr double kGateDeg = 3.14159265358979 / 180.0;

// Cuboid 0 (the hinge) centred at (100, 50, 4). Gate 1 (hinge 0, untilted:
// turns the second way) at (110, 50), heading 0.3; gate 2 (hinge 0, tilted:
// the first way) at (100, 40), heading -1; gate 3 (hinge 7, missing) at
// (3, 4), heading 0. The effect object in slot 4.
struct RirizGateRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 1);
    uint64_t frame = 1;
    // Only one cuboid is added, so hinge 0 is the only index that exists and gate 3's hinge 7 is
    // out of range.
    RirizGateRig() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids.push_back(test::cuboid_at(100.0f, 50.0f, 4.0f));
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        gate(1, 0, 110.0f, 50.0f, 0.3f, 0.0f);
        gate(2, 0, 100.0f, 40.0f, -1.0f, 1.0f);
        gate(3, 7, 3.0f, 4.0f, 0.0f, 0.0f);
        level.table[4].class_id = kRirizSceneFxClass;
        level.table[4].state = 0;
    }
    // The block starts with just the four bytes of the hinge index, and the gate's set-up tick
    // grows it to full size. Calling this again on a gate puts it back before its set-up, with a
    // new hinge and place.
    void gate(uint64_t k, int32_t hinge, float x, float y, float heading, float tilt) {
        MobyRecord& m = level.table[k];
        m.class_id = kRirizSwingGateClass;
        m.state = 0;
        m.pvars.assign(4, 0);
        pvar_write_u32(level.table, k, sg::kHinge, static_cast<uint32_t>(hinge));
        m.position = {f(x), f(y), f(7.0f), f(1.0f)};
        m.rotation = {f(0.0f), f(tilt), f(heading), f(0.0f)};
    }
    float pv(uint64_t k, uint64_t at) const { return pvar_read_word(level.table, k, at).to_host(); }
    float x(uint64_t k) const { return level.table[k].position.x.to_host(); }
    float y(uint64_t k) const { return level.table[k].position.y.to_host(); }
    float heading(uint64_t k) const { return level.table[k].rotation.z.to_host(); }
    void tick_gates() {
        // One context serves all three gates, so they run on the same frame number.
        ServicesContext ctx = level.context(frame++);
        for (uint64_t k = 1; k <= 3; ++k) swing_gate_update(ctx, k);
    }
    void tick_fx() {
        ServicesContext ctx = level.context(frame++);
        ririz_scene_fx_update(ctx, 4);
    }
    void scene(int64_t id, uint32_t flow, uint64_t actors = 4, int32_t at = 0) {
        std::vector<SceneActor> list;
        // Actors stand two units apart along x. The third, which the effect object uses, is at
        // (34, 12, 1).
        for (uint64_t k = 0; k < actors; ++k)
            list.push_back(test::scene_test_actor(static_cast<uint16_t>(740 + k), std::nullopt,
                                                  {30.0f + 2.0f * static_cast<float>(k), 12.0f, 1.0f},
                                                  k % 2 == 0 ? 2u : 0u));
        level.play_scene(id, at, std::move(list));
        // The flow mode is set after the scene is put in play, so the caller's value is the one
        // that holds: 6 for a scene starting, 2 for one playing.
        level.game.flow_mode = flow;
    }
    // The gate's expected place on its radius for a swing of `swing`.
    void expect_on_radius(uint64_t k, double hx, double hy, double radius, double base, double swing,
                          const char* what) const {
        const bool first_way = level.table[k].state == 1;
        // Both ways start straight down the y axis from the hinge and part from there. With the
        // hinge at (100, 50) and a radius of 10, no swing gives (100, 40). At 20 degrees the first
        // way is at -70 degrees, about (103.42, 40.60), and the second at -110 degrees, about
        // (96.58, 40.60).
        const double v = first_way ? swing - 3.14159265358979 / 2 : -3.14159265358979 / 2 - swing;
        EXPECT_NEAR(x(k), hx + radius * std::cos(v), 2e-4) << what << ", gate " << k;
        EXPECT_NEAR(y(k), hy + radius * std::sin(v), 2e-4) << what << ", gate " << k;
        EXPECT_NEAR(heading(k), first_way ? base + swing : base - swing, 1e-5) << what << ", gate " << k;
        EXPECT_EQ(level.table[k].position.z, f(7.0f)) << what << ": z is left alone";
    }
};

TEST(RirizSwingGate, SetsUpItsRadiusBaseAndWay) {
    struct Case {
        uint64_t gate;
        float radius, base;
        uint8_t state;
    };
    // Gates 1 and 2 both stand 10 from the hinge. Gate 3 is measured from the origin, where (3, 4)
    // is 5 away. The tilted gate goes to state 1 and the untilted ones to state 2.
    const Case cases[] = {{1, 10.0f, 0.3f, 2}, {2, 10.0f, -1.0f, 1}, {3, 5.0f, 0.0f, 2}};
    RirizGateRig r;
    r.tick_gates();
    for (const Case& c : cases) {
        EXPECT_EQ(r.level.table[c.gate].state, c.state) << c.gate;
        EXPECT_FLOAT_EQ(r.pv(c.gate, sg::kRadius), c.radius) << c.gate;
        EXPECT_EQ(r.pv(c.gate, sg::kBase), c.base) << c.gate;
        EXPECT_EQ(r.level.table[c.gate].pvars.size(), sg::kBlock) << c.gate;
    }
    EXPECT_EQ(r.x(1), 110.0f) << "the set-up tick leaves it where it was placed";
    // From this tick the place is worked out from radius and swing alone, so gate 1 leaves (110,
    // 50) for (100, 40), although it has not swung.
    r.tick_gates();
    r.expect_on_radius(1, 100, 50, 10, 0.3, 0, "first tick after set-up");
    r.expect_on_radius(2, 100, 50, 10, -1.0, 0, "first tick after set-up");
    r.expect_on_radius(3, 0, 0, 5, 0.0, 0, "a missing hinge: the world origin");
}

TEST(RirizSwingGate, HingesThatAreNotThereAreTheWorldOrigin) {
    struct Case {
        const char* what;
        int32_t hinge;
        bool no_shapes;
    };
    for (const Case& c : {Case{"hinge -1", -1, false}, Case{"hinge 7 of one cuboid", 7, false},
                          Case{"hinge 0 without the level's shapes", 0, true}}) {
        RirizGateRig r;
        if (c.no_shapes) r.level.game.shared_level_record = nullptr;
        // At (6, 8) the gate is 10 from the origin but over 100 from the real cuboid, so the
        // radius shows which point was taken as the hinge.
        r.gate(1, c.hinge, 6.0f, 8.0f, 0.5f, 0.0f);
        r.tick_gates();
        EXPECT_FLOAT_EQ(r.pv(1, sg::kRadius), 10.0f) << c.what;
        r.tick_gates();
        r.expect_on_radius(1, 0, 0, 10, 0.5, 0, c.what);
    }
}

TEST(RirizSwingGate, ALongTurnKeepsToTheTopSpeed) {
    RirizGateRig r;
    r.tick_gates();
    // Written after the set-up tick, because until then the block is only the hinge word. From -2
    // to 0.349 radians is about 135 degrees, long enough to reach the top speed; at that speed it
    // takes some 90 ticks, so 300 are plenty.
    pvar_write_f32(r.level.table, 2, sg::kCurrent, f(-2.0f));
    pvar_write_f32(r.level.table, 2, sg::kTarget, f(0.34906584f));
    float top = 0.0f;
    for (int t = 0; t < 300; ++t) {
        r.tick_gates();
        top = std::max(top, std::fabs(r.pv(2, sg::kSpeed)));
    }
    EXPECT_EQ(top, 0.026179941f) << "1.5 degrees a tick at the most";
    // Exact equality: the turn has to finish on the target itself and not hover within a small
    // distance of it.
    EXPECT_EQ(r.pv(2, sg::kCurrent), 0.34906584f);
}

TEST(RirizSwingGate, SwingsOnceAtTheStartOfScenes3And8) {
    struct Case {
        const char* what;
        int64_t id;
        uint32_t flow;
        bool latches;
        float target, current;  // just after the latch, before the turn
    };
    // Target and current are the values the latch leaves before any turning. Scene 8 first puts
    // the gate at 20 degrees, even if it was closed, and then aims for 0. The last case has the
    // right scene in the wrong flow mode.
    const Case cases[] = {
        {"scene 3 starts: opens", 3, 6, true, 0.34906584f, 0.0f},
        {"scene 8 starts: snaps to 20 degrees, closes", 8, 6, true, 0.0f, 0.34906584f},
        {"scene 5 starts: nothing", 5, 6, false, 0.0f, 0.0f},
        {"scene 10 starts: nothing", 10, 6, false, 0.0f, 0.0f},
        {"scene 11 starts: nothing", 11, 6, false, 0.0f, 0.0f},
        {"scene 3 playing, not starting: nothing", 3, 2, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        RirizGateRig r;
        // One tick for the set-up and one to place the gates, so only the scene can account for
        // what moves next.
        r.tick_gates();
        r.tick_gates();
        r.scene(c.id, c.flow);
        r.tick_gates();
        for (uint64_t k = 1; k <= 3; ++k) {
            EXPECT_EQ(pvar_read_u32(r.level.table, k, sg::kLatch), c.latches ? 1u : 0u) << c.what;
            EXPECT_EQ(r.pv(k, sg::kTarget), c.target) << c.what;
            // The turn begins on the tick that latches, so the angle is already slightly off the
            // listed value. From rest the first step is under 0.0005 radians, about 0.03 degrees.
            const float moved = std::fabs(r.pv(k, sg::kCurrent) - c.current);
            EXPECT_LE(moved, 0.0005f) << c.what << ": one step of the turn at the most";
            if (c.latches) {
                EXPECT_GT(moved, 0.0f) << c.what << ": the turn starts on the same tick";
            }
        }
    }
}

TEST(RirizSwingGate, TurnsAcceleratedAndBrakedOntoTheTarget) {
    RirizGateRig r;
    r.tick_gates();
    r.scene(3, 6);
    float last = 0.0f, top = 0.0f;
    int ticks = 0;
    // The limit ends the loop if the gate never lands on the target; the exact check after it then
    // fails.
    while (r.pv(2, sg::kCurrent) != 0.34906584f && ticks < 400) {
        r.tick_gates();
        const float now = r.pv(2, sg::kCurrent);
        // Braking must not carry the gate past its target and back, so the angle may only grow or
        // stand still.
        EXPECT_GE(now, last) << "tick " << ticks << ": it never turns back";
        top = std::max(top, now - last);
        last = now;
        ++ticks;
    }
    EXPECT_EQ(r.pv(2, sg::kCurrent), 0.34906584f) << "it ends on the target exactly";
    // At 1.5 degrees a tick all the way, 20 degrees would take about 14 ticks. Needing more than
    // 40 shows that most of the swing goes on gaining and losing speed.
    EXPECT_GT(ticks, 40);
    EXPECT_LT(ticks, 90);
    EXPECT_LE(top, static_cast<float>(1.5 * kGateDeg) + 1e-6f);
    r.tick_gates();
    r.expect_on_radius(1, 100, 50, 10, 0.3, 20 * kGateDeg, "open, the second way");
    r.expect_on_radius(2, 100, 50, 10, -1.0, 20 * kGateDeg, "open, the first way");
    r.expect_on_radius(3, 0, 0, 5, 0.0, 20 * kGateDeg, "open about the origin");
    // Still in the scene start: the latch holds, a scene 8 does nothing.
    r.level.game.pending_scene->scene = 8;
    for (int t = 0; t < 100; ++t) r.tick_gates();
    EXPECT_EQ(r.pv(2, sg::kCurrent), 0.34906584f) << "one swing a scene";
    // The scene over, scene 8 starts: the gate closes from 20 degrees.
    r.level.game.flow_mode = 0;
    // A tick outside the scene start clears the latch. Without it the next scene would be ignored,
    // just as the change to scene 8 was above.
    r.tick_gates();
    EXPECT_EQ(pvar_read_u32(r.level.table, 2, sg::kLatch), 0u);
    r.scene(8, 6);
    // Opening took fewer than 90 ticks, so 120 cover the same angle back.
    for (int t = 0; t < 120; ++t) r.tick_gates();
    EXPECT_EQ(r.pv(2, sg::kCurrent), 0.0f);
    r.expect_on_radius(2, 100, 50, 10, -1.0, 0, "closed again");
}

TEST(RirizSwingGate, ASceneOf8ClosesAClosedGateFrom20Degrees) {
    RirizGateRig r;
    r.tick_gates();
    r.tick_gates();
    r.scene(8, 6);
    r.tick_gates();
    EXPECT_GT(r.pv(1, sg::kCurrent), 0.34f) << "snapped open";
    // The expected swing is read back from the gate, since the first step of the closing turn has
    // already been taken off the 20 degrees.
    r.expect_on_radius(1, 100, 50, 10, 0.3, r.pv(1, sg::kCurrent), "snapped open");
    for (int t = 0; t < 120; ++t) r.tick_gates();
    EXPECT_EQ(r.pv(1, sg::kCurrent), 0.0f);
}

TEST(RirizSwingGate, LaterStatesOnlyKeepTheLatch) {
    RirizGateRig r;
    r.tick_gates();
    r.level.table[1].state = 3;
    // This x is far from any point on the gate's circle, so even a single placement would
    // overwrite it.
    r.level.table[1].position.x = f(55.0f);
    r.scene(3, 6);
    for (int t = 0; t < 5; ++t) r.tick_gates();
    EXPECT_EQ(r.level.table[1].state, 3);
    EXPECT_EQ(r.x(1), 55.0f) << "state 3 is not placed";
    EXPECT_EQ(pvar_read_u32(r.level.table, 1, sg::kLatch), 1u);
    // The angle is still worked out in state 3. Only moving the record to match it belongs to
    // states 1 and 2.
    EXPECT_GT(r.pv(1, sg::kCurrent), 0.0f) << "the swing runs on";
}

TEST(RirizSceneFx, GivesTheThirdActorItsMotionEarlyInScene5) {
    struct Case {
        const char* what;
        int64_t id;
        int32_t frame;
        uint64_t actors;
        float frame_factor;
        bool plays;
    };
    // The limit of 127 grows with the frame factor: at a factor of 2 it is 254, so frame 200 still
    // plays. Frames 127 and 128 mark the edge at a factor of 1, and with 2 actors there is no
    // third to take the effect.
    const Case cases[] = {
        {"scene 5, frame 0, 3 actors", 5, 0, 3, 1.0f, true},
        {"scene 5, frame 127, 4 actors", 5, 127, 4, 1.0f, true},
        {"scene 5, frame 128", 5, 128, 4, 1.0f, false},
        {"scene 5, frame 200 at half speed (254 scaled)", 5, 200, 4, 2.0f, true},
        {"scene 5, 2 actors", 5, 10, 2, 1.0f, false},
        {"scene 3", 3, 10, 4, 1.0f, false},
        {"scene 8", 8, 10, 4, 1.0f, false},
        {"scene 10", 10, 10, 4, 1.0f, false},
        {"scene 11", 11, 10, 4, 1.0f, false},
    };
    for (const Case& c : cases) {
        RirizGateRig r;
        r.scene(c.id, 2, c.actors, c.frame);
        r.level.game.frame_time_factor = f(c.frame_factor);
        // A second rig in the same scene, which never runs the object. The motion effect is called
        // on it directly when it is due, and both rigs must then agree.
        RirizGateRig oracle;
        oracle.scene(c.id, 2, c.actors, c.frame);
        oracle.level.game.frame_time_factor = f(c.frame_factor);
        r.tick_fx();
        EXPECT_EQ(r.level.table[4].state, 1) << c.what;
        EXPECT_EQ(r.level.table[4].activation_distance, 255) << c.what;
        EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << ": the start tick does nothing more";
        // The object's set-up tick has used up a frame number, so the second rig is moved on to
        // match before the effects are compared.
        oracle.frame = r.frame;
        for (int t = 0; t < 3; ++t) {
            r.tick_fx();
            if (c.plays) {
                ServicesContext ctx = oracle.level.context(oracle.frame);
                creature_motion_fx(ctx, oracle.level.game.pending_scene->actors[2]);
            }
            // Counted on silent ticks as well, to keep the two frame numbers equal.
            ++oracle.frame;
            EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << " tick " << t;
            EXPECT_TRUE(*r.level.particles == *oracle.level.particles) << c.what << " tick " << t;
        }
        if (c.plays) {
            // Two rigs that both did nothing would agree too. A seed moved from its starting 1234
            // proves that the effect ran.
            EXPECT_NE(r.level.seed, 1234u) << c.what << ": the effect draws";
        }
    }
}

TEST(RirizSceneFx, NothingOutsideAScene) {
    // Scene 5 is pending in both cases, but out of play or only starting, so the flow mode alone
    // has to stop the effect.
    for (const uint32_t flow : {0u, 6u}) {
        RirizGateRig r;
        r.scene(5, flow);
        for (int t = 0; t < 3; ++t) r.tick_fx();
        EXPECT_EQ(r.level.seed, 1234u) << "flow mode " << flow;
    }
    RirizGateRig none;
    // The opposite case: the flow mode says a scene is playing, but there is none to read actors
    // from.
    none.level.game.flow_mode = 2;
    for (int t = 0; t < 3; ++t) none.tick_fx();
    EXPECT_EQ(none.level.seed, 1234u) << "no scene";
    RirizGateRig later;
    later.scene(5, 2);
    // Scene 5 is playing here, so a seed left alone is due to the object's state. The state must
    // not be put back to 1 either.
    later.level.table[4].state = 2;
    later.tick_fx();
    EXPECT_EQ(later.level.seed, 1234u) << "state 2";
    EXPECT_EQ(later.level.table[4].state, 2);
}

TEST(RirizSwingGate, TheRegistryRowsRunTheUnits) {
    struct Row {
        const char* name;
        UnitRoutine routine;
    };
    for (const Row& row : {Row{"U221 55", &swing_gate_update}, Row{"U249 1551", &ririz_scene_fx_update}}) {
        EXPECT_EQ(test::only_row_routine(row.name), row.routine) << row.name;
    }
}

// The gates and the effect object through scenes 3, 5, 8, 10 and 11 in turn,
// each 60 ticks and twice over: 4 ticks of scene start (flow mode 6), 40 of
// the scene (mode 2, its frame counting by 4), the rest in play.
void ririz_gate_tick(std::unique_ptr<RirizGateRig>& r, uint64_t t) {
    const int64_t ids[] = {3, 5, 8, 10, 11};
    // Tick 130 is 10 ticks into the third stretch: scene 8, flow mode 2, scene frame 40.
    const uint64_t in = t % 60;
    if (in == 0) r->scene(ids[(t / 60) % 5], 6, 4, 0);
    r->level.game.flow_mode = in < 4 ? 6 : in < 44 ? 2 : 0;
    // At a frame factor of 1 the count passes 127 at 32 ticks in, so in scene 5 the effect stops
    // while the scene is still playing and the run covers that edge.
    r->level.game.pending_scene->frame = static_cast<int32_t>(4 * in);
    ServicesContext ctx = r->level.context(r->frame++);
    // The gates run before the effect object in one context, and this order is part of the pinned
    // result.
    for (uint64_t k = 1; k <= 3; ++k) swing_gate_update(ctx, k);
    ririz_scene_fx_update(ctx, 4);
}

void ririz_gate_digest(Digest& d, const std::unique_ptr<RirizGateRig>& r) {
    for (uint64_t k = 1; k <= 4; ++k) {
        // The parameter block holds the gate's angle, speed and latch, so a change there shows
        // even on a tick when the gate stays in place.
        const MobyRecord& m = r->level.table.records[k];
        d.add(m.state, m.activation_distance, m.position, m.rotation, m.pvars);
    }
    d.add(r->level.seed, static_cast<uint64_t>(r->level.particles->live_count));
}

// Some neighbouring entries are equal. Scenes 10 and 11 neither swing the gates nor start the
// effect, so the hashed state can stand still for long stretches.
const test::GoldenDigests kRirizGateGoldens[] = {
    {"RirizSwingGates", 600, 0xebbbeb9f830929aa,
     {0x7519be60758ef3bf, 0x23fb569ec2f3520c, 0xb6fa034972003850, 0xea0e7087880c2e11, 0xea0e7087880c2e11,
      0xa99d146c390dfb2b, 0x76bee5430734b70a, 0x7c400eb6ad133362, 0xb310b994ebf7cdd1, 0xb310b994ebf7cdd1,
      0xb310b994ebf7cdd1}},
};

TEST(RirizSwingGateHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RirizGateRig>(); };
    const auto digests = test::run_headless(build, ririz_gate_tick, ririz_gate_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, ririz_gate_tick, ririz_gate_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRirizGateGoldens, "RirizSwingGates", digests));
    // The bound is well under the 600 ticks because of the stretches in which nothing changes, yet
    // high enough to show that the gates and the effect kept running.
    EXPECT_GT(test::distinct_digests(digests), 250u);
}

}  // namespace
}  // namespace qz::game
