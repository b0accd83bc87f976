// The level-16 bounce pads (the rest height, the 3-unit rise while the
// countdown runs, one sound for pads and troopers within 3 frames) and the
// trigger boxes (the colour pulse, the hero inside the box along the moby's
// rows, the 600-frame rest); and a headless run of both, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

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
    const Case cases[] = {{"U500", &vazida_bounce_pad_update},
                          {"U560 1441", &vazida_trigger_box_1441_update},
                          {"U559 1439", &vazida_trigger_box_1439_update}};
    for (const Case& c : cases) {
        int found = 0;
        for (size_t k = 0; k < kUnitCount; ++k) {
            if (kUnitRows[k].name != c.name) continue;
            EXPECT_EQ(unit_routines()[k], c.routine) << c.name;
            ++found;
        }
        EXPECT_EQ(found, 1) << c.name;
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

}  // namespace
}  // namespace qz::game
