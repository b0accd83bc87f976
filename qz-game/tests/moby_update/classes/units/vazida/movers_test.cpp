// The level-16 path runner (its removal without a start or a path, the
// step sized by the first segment alone, the start only mid high jump with
// the look point in the start cuboid, the looping voice, the warning within
// 7 units, the return to the start once the hero has left the jump and the
// start is out of view), the bounce pads (the rest height, the 3-unit rise while the
// countdown runs, one sound for pads and troopers within 3 frames) and the
// trigger boxes (the colour pulse, the hero inside the box along the moby's
// rows, the 600-frame rest); and headless runs, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace vmt_h = creature_host;
namespace vmt_pad = vazida_bounce_pad_pvar;
namespace vmt_box = vazida_trigger_box_pvar;

constexpr uint64_t kVmtPadA = 1, kVmtPadB = 2, kVmtPadShort = 3;
constexpr uint64_t kVmtBox1441 = 4, kVmtBox1439 = 5, kVmtBoxShort = 6;

// Two pads at heights 10 and 20 and a pad with an 11-byte block; a box of
// each class at (100, 100, 8) and (200, 100, 8), the second turned a quarter
// (its first row along +y), and a 1441 box with a 3-byte block.
struct VmtRig : test::UnitArena {
    test::RecordingSound sound;
    VmtRig() : UnitArena(7) {
        game().current_level = 16;
        ctx.sound = &sound;
        pad(kVmtPadA, 10.0f);
        pad(kVmtPadB, 20.0f);
        pad(kVmtPadShort, 10.0f, vmt_pad::kBlock - 1);
        box(kVmtBox1441, kVazidaTriggerBox1441Class, 100.0f, false);
        box(kVmtBox1439, kVazidaTriggerBox1439Class, 200.0f, true);
        box(kVmtBoxShort, kVazidaTriggerBox1441Class, 300.0f, false, vmt_box::kBlock - 1);
        hero_at(0, 0, 0);
        ctx.frame = 1000;
    }
    void pad(uint64_t row, float z, uint64_t size = vmt_pad::kBlock) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaTrooperPadClass;
        m.state = 0;
        m.pvars.assign(size, 0);
        place(row, 50, 50 + static_cast<float>(row), z);
    }
    void box(uint64_t row, uint16_t cls, float x, bool turned, uint64_t size = vmt_box::kBlock) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = 0;
        m.pvars.assign(size, 0);
        place(row, x, 100, 8);
        m.matrix = {};
        if (turned) {
            m.matrix[1] = vmt_h::w(1.0f);   // first row +y
            m.matrix[4] = vmt_h::w(-1.0f);  // second row -x
        } else {
            m.matrix[0] = vmt_h::w(1.0f);
            m.matrix[5] = vmt_h::w(1.0f);
        }
        m.matrix[10] = vmt_h::w(1.0f);
    }
    void set(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    int32_t i(uint64_t row, uint64_t at) { return vmt_h::pvar_i32(ctx.table, row, at); }
    float z(uint64_t row) { return vmt_h::f(moby(row).position.z); }
    size_t events() { return game().moby_events.size(); }
};

// ---- Path runner ---------------------------------------------------------------------------

namespace vmt_run = vazida_path_runner_pvar;
constexpr uint64_t kVprRunner = 1;
constexpr uint32_t kVprHighJump = 15;

// A class-257 runner in state 0 at (0, 0, 8) with speed 60 (one unit a
// tick) on path P: (100, 100, 8), (102, 100, 8), (112, 100, 8), a 2-unit
// first segment and a 10-unit second one; its start cuboid is cuboid 1
// (around (90, 90, 8), half-size 2). The hero stands far off.
struct VprRig : test::UnitArena {
    test::RecordingSound sound;
    int32_t path = 0;
    VprRig() : UnitArena(3) {
        game().current_level = 16;
        ctx.sound = &sound;
        path = static_cast<int32_t>(game().path_table.size());
        game().path_table.push_back({vmt_h::point(100, 100, 8, 0), vmt_h::point(102, 100, 8, 0),
                                     vmt_h::point(112, 100, 8, 0)});
        MobyRecord& m = moby(kVprRunner);
        m.class_id = kVazidaPathRunnerClass;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(vmt_run::kBlock, 0);
        place(kVprRunner, 0, 0, 8);
        set(vmt_run::kStartCuboid, test::kUnitCuboidB);
        set(vmt_run::kPath, path);
        vmt_h::set_pvar_f32(ctx.table, kVprRunner, vmt_run::kSpeed, 60.0f);
        pvar_write_u16(ctx.table, kVprRunner, vmt_run::kVoice, 0xFFFFu);
        hero_at(20, 20, 8);
    }
    void set(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kVprRunner, at, static_cast<uint32_t>(v)); }
    float pf(uint64_t at) { return vmt_h::pvar_f32(ctx.table, kVprRunner, at); }
    int16_t voice() { return static_cast<int16_t>(pvar_read_u16(ctx.table, kVprRunner, vmt_run::kVoice)); }
    uint8_t warned() { return moby(kVprRunner).pvars.at(vmt_run::kWarned); }
    MobyRecord& runner() { return moby(kVprRunner); }
    // The hero mid high jump (or not) with his look point at the point.
    void jump(bool high, float x, float y, float z) {
        ctx.hero.state = high ? kVprHighJump : 0u;
        ctx.hero.look_point = vmt_h::point(x, y, z, 0);
    }
    void update() {
        ++ctx.frame;
        vazida_path_runner_update(ctx, kVprRunner);
    }
    // Started, triggered and on its first running tick.
    void run_once() {
        update();
        jump(true, 90, 90, 8);
        update();
        update();
    }
    size_t events_of(int32_t sound) {
        return static_cast<size_t>(std::count_if(game().moby_events.begin(), game().moby_events.end(),
                                                 [&](const MobyEvent& e) { return e.sound == sound; }));
    }
};

TEST(VazidaPathRunner, WithoutAStartOrAPathItIsRemoved) {
    struct Case {
        const char* name;
        int32_t cuboid;
        int32_t path;  // -100: the rig's
        bool removed;
    };
    const Case cases[] = {
        {"whole", test::kUnitCuboidB, -100, false}, {"no start cuboid", -1, -100, true},
        {"no path", test::kUnitCuboidB, -1, true},  {"a path past the table", test::kUnitCuboidB, 999, true},
        {"one point", test::kUnitCuboidB, -2, true}, {"no points", test::kUnitCuboidB, -3, true},
        {"two points", test::kUnitCuboidB, -4, false},
    };
    for (const Case& c : cases) {
        VprRig r;
        int32_t path = c.path == -100 ? r.path : c.path;
        if (c.path <= -2 && c.path >= -4) {
            path = static_cast<int32_t>(r.game().path_table.size());
            PathPoints points;
            if (c.path != -3) points.push_back(vmt_h::point(100, 100, 8, 0));
            if (c.path == -4) points.push_back(vmt_h::point(102, 100, 8, 0));
            r.game().path_table.push_back(points);
        }
        r.set(vmt_run::kStartCuboid, c.cuboid);
        r.set(vmt_run::kPath, path);
        r.runner().activation_distance = 7;
        r.runner().scene_state = 9;
        r.update();
        EXPECT_EQ(r.runner().state >= 128, c.removed) << c.name;
        if (c.removed) continue;
        EXPECT_EQ(r.runner().state, 1) << c.name;
        EXPECT_EQ(r.runner().activation_distance, 100) << c.name;
        EXPECT_EQ(r.runner().scene_state, 0) << c.name;
        EXPECT_EQ(r.pf(vmt_run::kStep), 0.5f) << c.name;
    }
}

TEST(VazidaPathRunner, AShortBlockIsInert) {
    VprRig r;
    r.runner().pvars.resize(vmt_run::kBlock - 1);
    r.set(vmt_run::kStartCuboid, -1);
    const MobyRecord before = r.runner();
    for (int k = 0; k < 3; ++k) r.update();
    EXPECT_EQ(r.runner(), before);
}

TEST(VazidaPathRunner, StartsOnlyMidHighJumpWithTheLookPointInItsCuboid) {
    struct Case {
        bool high;
        float x, y, z;
        bool starts;
    };
    const Case cases[] = {
        {true, 90, 90, 8, true},  {true, 91.9f, 88.1f, 9.9f, true}, {true, 92.5f, 90, 8, false},
        {false, 90, 90, 8, false}, {true, 90, 90, 12, false},
    };
    for (const Case& c : cases) {
        VprRig r;
        r.update();
        r.hero_at(90, 90, 8);  // the position itself never counts
        r.jump(c.high, c.x, c.y, c.z);
        pvar_write_u16(r.ctx.table, kVprRunner, vmt_run::kWarned, 0x0101u);
        r.update();
        const auto label = testing::Message() << c.high << " (" << c.x << ", " << c.y << ", " << c.z << ")";
        EXPECT_EQ(r.runner().state, c.starts ? 2 : 1) << label;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVprRunner, vmt_run::kWarned), c.starts ? 0u : 0x0101u) << label;
    }
}

// The step is the speed over the first segment's length: the 10-unit second
// segment takes as many ticks as the 2-unit first one.
TEST(VazidaPathRunner, StepsByItsFirstSegmentAlongTheWholePath) {
    struct Case {
        float speed;
        std::vector<float> xs;  // the runner's x on each running tick until its end
    };
    const Case cases[] = {
        {60.0f, {101.0f, 102.0f, 107.0f}},
        {30.0f, {100.5f, 101.0f, 101.5f, 102.0f, 104.5f, 107.0f, 109.5f}},
    };
    for (const Case& c : cases) {
        VprRig r;
        vmt_h::set_pvar_f32(r.ctx.table, kVprRunner, vmt_run::kSpeed, c.speed);
        r.update();
        r.jump(true, 90, 90, 8);
        r.update();
        for (size_t k = 0; k < c.xs.size(); ++k) {
            r.update();
            ASSERT_EQ(r.runner().state, 2) << c.speed << " " << k;
            EXPECT_NEAR(vmt_h::f(r.runner().position.x), c.xs[k], 1e-4f) << c.speed << " " << k;
            EXPECT_FLOAT_EQ(vmt_h::f(r.runner().position.z), 8.0f);
            EXPECT_EQ(r.runner().activation_distance, 100);
        }
        const Ps2Vec last = r.runner().position;
        r.update();
        EXPECT_EQ(r.runner().state, 3) << c.speed;
        EXPECT_EQ(r.runner().activation_distance, 255) << c.speed;
        EXPECT_EQ(r.runner().position, last) << "the end tick does not move it";
        EXPECT_FLOAT_EQ(r.pf(vmt_run::kParameter), 2.0f) << c.speed;
    }
    // The step over first segments along all three axes; two points in one
    // place give an endless step, and the runner is at its end on its first
    // running tick.
    struct Step {
        float dx, dy, dz, speed, step;
    };
    const Step steps[] = {{1, 2, 2, 60, 1.0f / 3.0f}, {0, 3, -4, 30, 0.1f}, {-4, 0, 3, 6, 0.02f},
                          {0, 0, 0, 60, INFINITY}};
    for (const Step& c : steps) {
        VprRig r;
        r.game().path_table[static_cast<size_t>(r.path)] = {
            vmt_h::point(100, 100, 8, 0), vmt_h::point(100 + c.dx, 100 + c.dy, 8 + c.dz, 0),
            vmt_h::point(112, 100, 8, 0)};
        vmt_h::set_pvar_f32(r.ctx.table, kVprRunner, vmt_run::kSpeed, c.speed);
        r.run_once();
        EXPECT_FLOAT_EQ(r.pf(vmt_run::kStep), c.step) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_EQ(r.runner().state, std::isinf(c.step) ? 3 : 2);
    }
}

TEST(VazidaPathRunner, TakesThePathsHeadingAndLeavesTheGridWhenItsUnitByteIsSet) {
    VprRig r;
    r.game().path_table[static_cast<size_t>(r.path)] = {vmt_h::point(100, 100, 8, 0), vmt_h::point(100, 104, 8, 0),
                                                        vmt_h::point(100, 110, 8, 0)};
    vmt_h::set_pvar_f32(r.ctx.table, kVprRunner, vmt_run::kSpeed, 60.0f);
    r.update();
    r.jump(true, 90, 90, 8);
    r.update();
    r.runner().kept_in_grid = 1;
    r.update();
    const PathSample s = path_sample(r.game().path_table[static_cast<size_t>(r.path)], 3, false, 0.25f, true);
    EXPECT_FLOAT_EQ(vmt_h::f(r.runner().position.y), s.position[1]);
    EXPECT_FLOAT_EQ(vmt_h::f(r.runner().rotation.z), s.orientation[2]);
    EXPECT_NEAR(vmt_h::f(r.runner().rotation.z), 1.5707964f, 1e-5f);
    EXPECT_EQ(r.runner().kept_in_grid, 1) << "unit byte 0 keeps it";
    r.runner().scene_state = 1;
    r.update();
    EXPECT_EQ(r.runner().kept_in_grid, 0);
}

TEST(VazidaPathRunner, ItsVoiceLoopsWhileItRuns) {
    // With the provider: one event (kind 0, value 4) and the voice kept
    // while it plays; a lost voice starts again.
    VprRig r;
    r.run_once();
    ASSERT_EQ(r.events_of(0), 1u);
    EXPECT_EQ(r.game().moby_events.back().kind, 4u);
    EXPECT_EQ(r.game().moby_events.back().slot, kVprRunner);
    EXPECT_EQ(r.voice(), 0);
    r.update();
    EXPECT_EQ(r.events_of(0), 1u);
    r.sound.voices[0] = {};
    r.update();
    EXPECT_EQ(r.events_of(0), 2u);
    EXPECT_EQ(r.voice(), 0);
    // A refused voice is asked for every tick.
    VprRig refused;
    refused.sound.refuse = true;
    refused.run_once();
    refused.update();
    EXPECT_EQ(refused.events_of(0), 2u);
    EXPECT_EQ(refused.voice(), -1);
    // Without a provider: every tick while the voice is -1; another voice
    // counts as playing.
    VprRig silent;
    silent.ctx.sound = nullptr;
    silent.run_once();
    silent.update();
    EXPECT_EQ(silent.events_of(0), 2u);
    EXPECT_EQ(silent.voice(), -1);
    pvar_write_u16(silent.ctx.table, kVprRunner, vmt_run::kVoice, 3);
    silent.update();
    EXPECT_EQ(silent.events_of(0), 2u);
}

TEST(VazidaPathRunner, WarnsOnceWithTheHeroWithinSevenUnitsOnTheGround) {
    struct Case {
        float hx, hy, hz;
        bool warns;
    };
    // The runner's first running tick puts it at (101, 100, 8).
    const Case cases[] = {
        {101, 106.9f, 8, true}, {101, 107.0f, 8, false}, {95, 100, 80, true}, {110.0f, 100, 8, false},
        {105, 105, 8, true},
    };
    for (const Case& c : cases) {
        VprRig r;
        r.hero_at(c.hx, c.hy, c.hz);
        r.run_once();
        EXPECT_EQ(r.events_of(1), c.warns ? 1u : 0u) << c.hx << " " << c.hy << " " << c.hz;
        EXPECT_EQ(r.warned(), c.warns ? 1 : 0);
        r.update();
        EXPECT_EQ(r.events_of(1), c.warns ? 1u : 0u) << "once";
    }
}

TEST(VazidaPathRunner, AtTheEndItWaitsForTheHeroToLandAndTheStartToBeOutOfView) {
    struct Case {
        const char* name;
        bool high;
        int view;  // 0 none, 1 seeing the start, 2 facing away
        bool drawn;
        bool back;
    };
    const Case cases[] = {
        {"landed, no view", false, 0, true, true},         {"mid jump", true, 0, true, false},
        {"start in view", false, 1, true, false},          {"start behind the camera", false, 2, true, true},
        {"undrawn, mid jump", true, 0, false, false},      {"undrawn, landed", false, 0, false, true},
    };
    const ViewRecord seeing = view_frustum_record({100.0f, 80.0f, 10.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                                  {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    const ViewRecord away = view_frustum_record({100.0f, 80.0f, 10.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                                {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    for (const Case& c : cases) {
        VprRig r;
        r.hero_at(140, 140, 8);
        r.run_once();
        for (int k = 0; k < 3; ++k) r.update();
        ASSERT_EQ(r.runner().state, 3) << c.name;
        r.ctx.view = c.view == 0 ? nullptr : (c.view == 1 ? &seeing : &away);
        r.jump(c.high, 0, 0, 0);
        r.runner().always_active = c.drawn ? 1 : 0;
        r.runner().kept_in_grid = 1;
        r.runner().scene_state = 1;
        r.runner().flags = 0x10;
        qz::at(r.runner().pvars, vmt_run::kWarned) = 1;
        r.update();
        const MobyRecord& m = r.runner();
        EXPECT_EQ(m.state, c.back ? 1 : 3) << c.name;
        if (c.back) {
            EXPECT_EQ(m.flags, 0x10) << c.name;
            EXPECT_EQ(m.always_active, 1) << c.name;
            EXPECT_EQ(m.kept_in_grid, 0) << c.name << ": a class without a template";
            EXPECT_EQ(m.scene_state, 0) << c.name;
            EXPECT_EQ(r.warned(), 0) << c.name;
            EXPECT_EQ(r.pf(vmt_run::kParameter), 0.0f) << c.name;
            EXPECT_FLOAT_EQ(vmt_h::f(m.position.x), 100.0f) << c.name;
            EXPECT_FLOAT_EQ(vmt_h::f(m.position.y), 100.0f) << c.name;
        } else {
            EXPECT_EQ(m.flags, c.drawn ? 0x10 : 0x11) << c.name;
            EXPECT_EQ(m.kept_in_grid, c.drawn ? 1 : 0) << c.name;
            EXPECT_EQ(m.scene_state, 1) << c.name;
            EXPECT_FLOAT_EQ(vmt_h::f(m.position.x), 107.0f) << c.name;
        }
    }
}

TEST(VazidaPathRunner, BackAtTheStartItTakesItsClassGridByteAndRunsAgain) {
    VprRig r;
    MobySpawnTemplate tpl;
    tpl.kept_in_grid = 3;
    r.level.level.classes->templates[kVazidaPathRunnerClass] = tpl;
    r.run_once();
    for (int k = 0; k < 3; ++k) r.update();
    r.jump(false, 0, 0, 0);
    r.update();
    ASSERT_EQ(r.runner().state, 1);
    EXPECT_EQ(r.runner().kept_in_grid, 3);
    r.jump(true, 90, 90, 8);
    r.update();
    r.update();
    EXPECT_EQ(r.runner().state, 2);
    EXPECT_NEAR(vmt_h::f(r.runner().position.x), 101.0f, 1e-4f);
}

// ---- Bounce pad ----------------------------------------------------------------------------

TEST(VazidaBouncePad, StartsAtItsRestHeightAndRisesThreeWhileItsCountdownRuns) {
    VmtRig r;
    r.place(kVmtPadA, 50, 51, 10.0f);
    vazida_bounce_pad_update(r.ctx, kVmtPadA);
    EXPECT_EQ(r.moby(kVmtPadA).state, 1);
    EXPECT_FLOAT_EQ(vmt_h::pvar_f32(r.ctx.table, kVmtPadA, vmt_pad::kRest), 10.0f);
    EXPECT_FLOAT_EQ(r.z(kVmtPadA), 10.0f);
    // Kept up for 400 ticks: it climbs no faster than 1/6 unit a tick and
    // settles at 13.
    r.set(kVmtPadA, vmt_pad::kCountdown, 400);
    float last = r.z(kVmtPadA);
    for (int k = 0; k < 300; ++k) {
        ++r.ctx.frame;
        vazida_bounce_pad_update(r.ctx, kVmtPadA);
        const float now = r.z(kVmtPadA);
        EXPECT_GE(now, 10.0f) << k;
        EXPECT_LE(now - last, 0.16666667f + 1e-5f) << k;
        EXPECT_LE(now, 13.0f + 0.05f) << k;
        last = now;
    }
    EXPECT_NEAR(r.z(kVmtPadA), 13.0f, 0.01f);
    EXPECT_EQ(r.i(kVmtPadA, vmt_pad::kCountdown), 100);
    EXPECT_EQ(r.events(), 0u) << "no sound while it is up";
    // Let go, it sounds once and sinks back to 10.
    for (int k = 0; k < 400; ++k) {
        ++r.ctx.frame;
        vazida_bounce_pad_update(r.ctx, kVmtPadA);
    }
    EXPECT_NEAR(r.z(kVmtPadA), 10.0f, 0.01f);
    EXPECT_EQ(r.i(kVmtPadA, vmt_pad::kCountdown), 0);
    ASSERT_EQ(r.events(), 1u);
    EXPECT_EQ(r.game().moby_events[0].slot, kVmtPadA);
    EXPECT_EQ(r.game().moby_events[0].sound, 1);
    EXPECT_EQ(r.game().moby_events[0].kind, 0u);
}

TEST(VazidaBouncePad, FarFromItsTargetItMovesAtMostOneSixthAUnitATick) {
    VmtRig r;
    vazida_bounce_pad_update(r.ctx, kVmtPadA);
    r.place(kVmtPadA, 50, 51, -20.0f);  // carried far below its rest height
    float top = 0.0f;
    for (int k = 0; k < 400; ++k) {
        vazida_bounce_pad_update(r.ctx, kVmtPadA);
        top = std::max(top, vmt_h::pvar_f32(r.ctx.table, kVmtPadA, vmt_pad::kSpeed));
    }
    EXPECT_EQ(top, 0.16666667f);
    EXPECT_NEAR(r.z(kVmtPadA), 10.0f, 0.01f);
}

TEST(VazidaBouncePad, PadsEndingWithinThreeFramesSoundOnce) {
    struct Case {
        uint64_t last;  // the shared word before (0: never sounded)
        uint64_t frame_a, frame_b;
        size_t events;
    };
    const Case cases[] = {
        {0, 1000, 1003, 1},  // 3 apart: one
        {0, 1000, 1004, 2},  // 4 apart: both
        {0, 1000, 1000, 1},  // the same frame
        {998, 1000, 1004, 1},  // the first within 3 of an earlier sound
        {996, 1000, 1001, 1},  // 4 after the earlier one
        {0, 2, 3, 0},        // an unset word reads as frame 0
        {0, 4, 6, 1},
    };
    for (const Case& c : cases) {
        VmtRig r;
        if (c.last != 0) r.game().console_globals[kVazidaLiftSoundWord] = static_cast<uint32_t>(c.last);
        for (uint64_t p : {kVmtPadA, kVmtPadB}) vazida_bounce_pad_update(r.ctx, p);
        r.set(kVmtPadA, vmt_pad::kCountdown, 1);
        r.set(kVmtPadB, vmt_pad::kCountdown, 1);
        r.ctx.frame = c.frame_a;
        vazida_bounce_pad_update(r.ctx, kVmtPadA);
        r.ctx.frame = c.frame_b;
        vazida_bounce_pad_update(r.ctx, kVmtPadB);
        EXPECT_EQ(r.events(), c.events) << c.last << " " << c.frame_a << " " << c.frame_b;
        EXPECT_EQ(r.i(kVmtPadA, vmt_pad::kCountdown), 0);
        EXPECT_EQ(r.i(kVmtPadB, vmt_pad::kCountdown), 0);
    }
}

TEST(VazidaBouncePad, ShareTheSoundWithTheTroopers) {
    VmtRig r;
    for (uint64_t p : {kVmtPadA, kVmtPadB}) vazida_bounce_pad_update(r.ctx, p);
    EXPECT_TRUE(vazida_lift_sound_claim(r.ctx));  // a trooper's platform starts
    EXPECT_EQ(r.game().console_globals[kVazidaLiftSoundWord], 1000u);
    EXPECT_FALSE(vazida_lift_sound_claim(r.ctx));
    r.set(kVmtPadA, vmt_pad::kCountdown, 1);
    r.ctx.frame = 1002;
    vazida_bounce_pad_update(r.ctx, kVmtPadA);
    EXPECT_EQ(r.events(), 0u);
    r.set(kVmtPadB, vmt_pad::kCountdown, 1);
    r.ctx.frame = 1004;
    vazida_bounce_pad_update(r.ctx, kVmtPadB);
    EXPECT_EQ(r.events(), 1u);
    EXPECT_EQ(r.game().console_globals[kVazidaLiftSoundWord], 1004u);
}

TEST(VazidaBouncePad, AShortBlockOrANegativeCountdownLeavesItAlone) {
    VmtRig r;
    const MobyRecord before = r.moby(kVmtPadShort);
    vazida_bounce_pad_update(r.ctx, kVmtPadShort);
    EXPECT_EQ(r.moby(kVmtPadShort).state, before.state);
    EXPECT_EQ(r.moby(kVmtPadShort).pvars, before.pvars);
    vazida_bounce_pad_update(r.ctx, kVmtPadA);
    r.set(kVmtPadA, vmt_pad::kCountdown, -5);
    for (int k = 0; k < 20; ++k) vazida_bounce_pad_update(r.ctx, kVmtPadA);
    EXPECT_EQ(r.i(kVmtPadA, vmt_pad::kCountdown), -5);
    EXPECT_FLOAT_EQ(r.z(kVmtPadA), 10.0f);
    EXPECT_EQ(r.events(), 0u);
}

// ---- Trigger boxes -------------------------------------------------------------------------

TEST(VazidaTriggerBox, FiresOnlyWithTheHeroStrictlyInsideItsBox) {
    struct Case {
        uint64_t row;
        float dx, dy, dz;  // hero minus box, in the world
        bool fires;
    };
    // Box 1441 spans (-3..3, -1..1, -1..8) along its rows; box 1439 spans
    // (-4..4, -1..1, -1..9) and is turned so its first row runs along +y.
    const Case cases[] = {
        {kVmtBox1441, 0, 0, 0, true},         {kVmtBox1441, 2.9f, 0.9f, 7.9f, true},
        {kVmtBox1441, 3.0f, 0, 0, false},     {kVmtBox1441, -3.0f, 0, 0, false},
        {kVmtBox1441, 0, 1.0f, 0, false},     {kVmtBox1441, 0, -1.0f, 0, false},
        {kVmtBox1441, 0, 0, 8.0f, false},     {kVmtBox1441, 0, 0, -1.0f, false},
        {kVmtBox1441, 0, 0, -0.9f, true},     {kVmtBox1441, 3.5f, 0, 0, false},
        {kVmtBox1439, 0, 3.5f, 0, true},      {kVmtBox1439, 0, 3.9f, 8.9f, true},
        {kVmtBox1439, 0, 4.0f, 0, false},     {kVmtBox1439, 0.9f, 0, 0, true},
        {kVmtBox1439, 1.0f, 0, 0, false},     {kVmtBox1439, -0.9f, 0, 0, true},
        {kVmtBox1439, 3.5f, 0, 0, false},     {kVmtBox1439, 0, 0, 9.0f, false},
    };
    for (const Case& c : cases) {
        VmtRig r;
        const float x = c.row == kVmtBox1441 ? 100.0f : 200.0f;
        r.hero_at(x + c.dx, 100 + c.dy, 8 + c.dz);
        // The first tick starts the box and looks for the hero at once.
        vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
        vazida_trigger_box_1439_update(r.ctx, kVmtBox1439);
        EXPECT_EQ(r.moby(c.row).activation_distance, 255) << c.row;
        const auto label = testing::Message() << c.row << " (" << c.dx << ", " << c.dy << ", " << c.dz << ")";
        EXPECT_EQ(r.moby(c.row).state, c.fires ? 2 : 1) << label;
        EXPECT_EQ(r.moby(c.row).scene_state, c.fires ? 1 : 0) << label;
        EXPECT_EQ(r.i(c.row, vmt_box::kCountdown), c.fires ? 600 : 0) << label;
        ASSERT_EQ(r.events(), c.fires ? 1u : 0u) << label;
        if (c.fires) {
            EXPECT_EQ(r.game().moby_events[0].slot, c.row);
            EXPECT_EQ(r.game().moby_events[0].sound, 1);
            EXPECT_EQ(r.game().moby_events[0].kind, 0u);
        }
    }
}

TEST(VazidaTriggerBox, TheReachIsSixteenUnits) {
    // A box whose third row is a quarter long reaches 32 along it; the hero
    // must still be nearer than 16.
    struct Case {
        float dz;
        bool fires;
    };
    const Case cases[] = {{7.9f, true}, {15.9f, true}, {16.0f, false}, {30.0f, false}};
    for (const Case& c : cases) {
        VmtRig r;
        r.moby(kVmtBox1441).matrix[10] = vmt_h::w(0.25f);
        r.hero_at(100, 100, 8 + c.dz);
        vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
        EXPECT_EQ(r.moby(kVmtBox1441).state, c.fires ? 2 : 1) << c.dz;
    }
}

TEST(VazidaTriggerBox, RestsSixHundredFramesBeforeFiringAgain) {
    VmtRig r;
    r.hero_at(100, 100, 8);
    vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
    ASSERT_EQ(r.moby(kVmtBox1441).state, 2);
    for (int k = 1; k < 600; ++k) {
        vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
        ASSERT_EQ(r.moby(kVmtBox1441).state, 2) << k;
        ASSERT_EQ(r.i(kVmtBox1441, vmt_box::kCountdown), 600 - k);
    }
    vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
    EXPECT_EQ(r.moby(kVmtBox1441).state, 1);
    EXPECT_EQ(r.moby(kVmtBox1441).scene_state, 0);
    EXPECT_EQ(r.i(kVmtBox1441, vmt_box::kCountdown), 0);
    EXPECT_EQ(r.events(), 1u);
    vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
    EXPECT_EQ(r.moby(kVmtBox1441).state, 2);
    EXPECT_EQ(r.events(), 2u);
    // At half the frame time the rest is 300 ticks.
    VmtRig fast;
    fast.game().frame_time_factor = vmt_h::w(0.5f);
    fast.hero_at(100, 100, 8);
    vazida_trigger_box_1441_update(fast.ctx, kVmtBox1441);
    EXPECT_EQ(fast.i(kVmtBox1441, vmt_box::kCountdown), 300);
}

TEST(VazidaTriggerBox, PulsesBetweenItsColoursOnceEveryThirtyFrames) {
    struct Case {
        uint64_t frame;
        uint32_t colour_1441, colour_1439;
    };
    // Frame 0 sits a hair below the middle; a quarter in, colour a; three
    // quarters in, colour b (each byte truncated).
    const Case cases[] = {
        {0, 0x804F4F4Fu, 0x80505050u},  {30, 0x804F4F4Fu, 0x80505050u}, {7, 0x80202020u, 0x807F7F7Fu},
        {22, 0x807F7F7Fu, 0x80202020u}, {1027, 0x80202020u, 0x807F7F7Fu},
    };
    for (const Case& c : cases) {
        VmtRig r;
        r.ctx.frame = c.frame;
        vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
        vazida_trigger_box_1439_update(r.ctx, kVmtBox1439);
        EXPECT_EQ(r.moby(kVmtBox1441).colour_override, c.colour_1441) << c.frame;
        EXPECT_EQ(r.moby(kVmtBox1439).colour_override, c.colour_1439) << c.frame;
    }
}

TEST(VazidaTriggerBox, AtATinyFrameTimeThePulseHoldsStill) {
    // 30 frames scale to none: the period is one frame, every frame the
    // colour of frame 0.
    for (uint64_t frame : {0u, 1u, 7u, 22u}) {
        VmtRig r;
        r.game().frame_time_factor = vmt_h::w(0.01f);
        r.ctx.frame = frame;
        vazida_trigger_box_1441_update(r.ctx, kVmtBox1441);
        EXPECT_EQ(r.moby(kVmtBox1441).colour_override, 0x804F4F4Fu) << frame;
    }
}

TEST(VazidaTriggerBox, AShortBlockIsInert) {
    VmtRig r;
    r.hero_at(300, 100, 8);
    const MobyRecord before = r.moby(kVmtBoxShort);
    for (int k = 0; k < 3; ++k) vazida_trigger_box_1441_update(r.ctx, kVmtBoxShort);
    EXPECT_EQ(r.moby(kVmtBoxShort).state, before.state);
    EXPECT_EQ(r.moby(kVmtBoxShort).colour_override, before.colour_override);
    EXPECT_EQ(r.events(), 0u);
}

TEST(VazidaMovers, TheRegistryRowsRunThem) {
    struct Case {
        const char* name;
        UnitRoutine routine;
    };
    const Case cases[] = {{"U495", &vazida_path_runner_update},
                          {"U500", &vazida_bounce_pad_update},
                          {"U560 1441", &vazida_trigger_box_1441_update},
                          {"U559 1439", &vazida_trigger_box_1439_update}};
    for (const Case& c : cases) {
        EXPECT_EQ(test::only_row_routine(c.name), c.routine) << c.name;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// 900 ticks: pad A is kept up from tick 50 to 250 and pad B from tick 52 to
// 252 (their sounds fall within 3 frames); the hero walks along +x through
// both boxes at 0.25 a tick from x 90.
struct VmtRun {
    VmtRig rig;
    void tick(uint64_t t) {
        ++rig.ctx.frame;
        if (t >= 50 && t < 250) rig.set(kVmtPadA, vmt_pad::kCountdown, 5);
        if (t >= 52 && t < 252) rig.set(kVmtPadB, vmt_pad::kCountdown, 5);
        rig.hero_at(90.0f + 0.25f * static_cast<float>(t), 100.5f, 9.0f);
        for (uint64_t p : {kVmtPadA, kVmtPadB, kVmtPadShort}) vazida_bounce_pad_update(rig.ctx, p);
        vazida_trigger_box_1441_update(rig.ctx, kVmtBox1441);
        vazida_trigger_box_1439_update(rig.ctx, kVmtBox1439);
        vazida_trigger_box_1441_update(rig.ctx, kVmtBoxShort);
    }
};

void vmt_digest(Digest& d, const std::unique_ptr<VmtRun>& r) {
    for (uint64_t s = 1; s <= kVmtBoxShort; ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.colour_override, m.scene_state, m.activation_distance, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()),
          r->rig.game().console_globals[kVazidaLiftSoundWord]);
}

const test::GoldenDigests kVmtGoldens[] = {
    {"VazidaMovers", 900, 0x7eec12f5648cc671,
     {0x66cc92df5e77ab71, 0x07f3b464da719996, 0x58ebd09b3b10e09b, 0x55c8bfc13d362741, 0xa5b356d1ee47c79c,
      0xdafcce646b78684b, 0x4fcf0989f9120b2e, 0xec891a99a7eb8f0c, 0xcb848304032aa6c2, 0xf2200d8ddf3eb402,
      0xd7c5b383232b3dc6, 0xaec6304abe7cf138, 0x8cde42e3cc6070d5, 0x4291086216d60f69, 0x394fefaec74d9325,
      0xb3e93344754a6d44}},
};

TEST(VazidaMoversHeadless, PadsAndBoxesRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VmtRun>(); };
    const auto tick = [](std::unique_ptr<VmtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vmt_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vmt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVmtGoldens, "VazidaMovers", digests));
    EXPECT_GT(test::distinct_digests(digests), 800u);
    VmtRun run;
    for (uint64_t t = 0; t < 900; ++t) run.tick(t);
    // Pads: one sound for both; boxes: 1441 once (x 97..103), 1439 across its
    // width (x 199..201) once.
    EXPECT_EQ(run.rig.game().moby_events.size(), 3u);
    EXPECT_NEAR(run.rig.z(kVmtPadA), 10.0f, 0.01f);
}

// 900 ticks of the runner at 3 units a second (80 ticks along the path),
// the hero at (105, 103, 8): mid high jump into the start cuboid over
// ticks 30 to 40 and 400 to 410; its voice lost at tick 60; a view seeing
// the start from tick 560 and facing away from it from tick 800.
struct VprRun {
    VprRig rig;
    ViewRecord seeing = view_frustum_record({100.0f, 80.0f, 10.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                            {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    ViewRecord away = view_frustum_record({100.0f, 80.0f, 10.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    VprRun() {
        vmt_h::set_pvar_f32(rig.ctx.table, kVprRunner, vmt_run::kSpeed, 3.0f);
        rig.hero_at(105, 103, 8);
    }
    void tick(uint64_t t) {
        const bool high = (t >= 30 && t < 40) || (t >= 400 && t < 410);
        rig.jump(high, 90, 90, 8);
        if (t == 60) rig.sound.voices[0] = {};
        if (t == 560) rig.ctx.view = &seeing;
        if (t == 800) rig.ctx.view = &away;
        rig.update();
    }
};

void vpr_digest(Digest& d, const std::unique_ptr<VprRun>& r) {
    const MobyRecord& m = r->rig.ctx.table[kVprRunner];
    d.add(m.state, m.position, m.rotation, m.pvars, m.flags, m.kept_in_grid, m.always_active, m.activation_distance,
          m.scene_state);
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

const test::GoldenDigests kVprGoldens[] = {
    {"VazidaPathRunner", 900, 0x5a4fea60e000d02b,
     {0x892cd6c6c1b07f02, 0x1c6b751e624a1f9f, 0xe510f38476f7394d, 0xe510f38476f7394d, 0xe510f38476f7394d,
      0xe510f38476f7394d, 0xe510f38476f7394d, 0x6c55e5e91801c01a, 0xa1c4441c3a5bfa38, 0x9ab63807bf846cf9,
      0x9ab63807bf846cf9, 0x9ab63807bf846cf9, 0x9ab63807bf846cf9, 0x9ab63807bf846cf9, 0x9ab63807bf846cf9,
      0x9ab63807bf846cf9}},
};

TEST(VazidaPathRunnerHeadless, TwoRunsAlongThePathRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VprRun>(); };
    const auto tick = [](std::unique_ptr<VprRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vpr_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vpr_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVprGoldens, "VazidaPathRunner", digests));
    EXPECT_GT(test::distinct_digests(digests), 160u);
    VprRun run;
    for (uint64_t t = 0; t < 900; ++t) run.tick(t);
    // Two runs: a voice for the first and one more after its loss (the
    // second run finds that voice still playing), a warning each.
    EXPECT_EQ(run.rig.events_of(0), 2u);
    EXPECT_EQ(run.rig.events_of(1), 2u);
    EXPECT_EQ(run.rig.runner().state, 1);
}

}  // namespace
}  // namespace qz::game
