// The level-2 sliders: when they start (their machine's class and state),
// their slide along the second axis at 1/30 a tick, the tick counts to the
// target and to the arrival, the events of the forward one and the silence
// of the back one; a headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace sp = vazera_slider_pvar;

constexpr uint64_t kSlider = 1, kMachine = 2;

// A slider at (10, 20, 3) whose second axis is (0, 3, 4) (length 5),
// linked to a class-615 machine in state 1.
struct SliderRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    bool forward;
    uint64_t frame = 1;
    explicit SliderRig(bool forward_one = true) : forward(forward_one) {
        MobyRecord& m = level.table.records[kSlider];
        m.class_id = forward ? kSliderForwardClass : kSliderBackClass;
        m.state = 0;
        m.position = {f(10), f(20), f(3), f(1)};
        m.matrix[4] = f(0);
        m.matrix[5] = f(3);
        m.matrix[6] = f(4);
        m.pvars.assign(sp::kBlock, 0);
        pvar_write_u32(level.table, kSlider, sp::kLinked, kMachine);
        level.table.records[kMachine].class_id = 615;
        level.table.records[kMachine].state = 1;
    }
    MobyRecord& slider() { return level.table.records[kSlider]; }
    void update() {
        ServicesContext ctx = level.context(frame++);
        if (forward) vazera_slider_forward_update(ctx, kSlider);
        else vazera_slider_back_update(ctx, kSlider);
    }
};

TEST(VazeraSlider, OnlyAFinishedMachineOfItsClassesStartsIt) {
    struct Case {
        uint16_t class_id;
        uint8_t state;
        int32_t linked;
        bool starts;
    };
    const Case cases[] = {{615, 4, 2, true},  {575, 4, 2, true},   {615, 3, 2, false}, {615, 5, 2, false},
                          {614, 4, 2, false}, {744, 4, 2, false},  {615, 4, 3, false}, {615, 4, -1, false}};
    for (const Case& c : cases) {
        SliderRig rig;
        rig.level.table.records[kMachine].class_id = c.class_id;
        rig.level.table.records[kMachine].state = c.state;
        pvar_write_u32(rig.level.table, kSlider, sp::kLinked, static_cast<uint32_t>(c.linked));
        for (int i = 0; i < 5; ++i) rig.update();
        EXPECT_EQ(rig.slider().state, c.starts ? 2 : 1) << c.class_id << " " << int(c.state) << " " << c.linked;
        EXPECT_NEAR(rig.slider().position.y.to_host(), c.starts ? 20.0f + 3 * (0.033333335f * 3 / 5) : 20.0f, 1e-5f);
    }
    SliderRig zero;
    pvar_write_u32(zero.level.table, kSlider, sp::kLinked, 0);
    zero.level.table.records[0].class_id = 575;
    zero.level.table.records[0].state = 4;
    zero.update();
    zero.update();
    EXPECT_EQ(zero.slider().state, 2) << "moby 0 is a moby too";
    SliderRig short_block;
    short_block.slider().pvars.resize(19);
    short_block.update();
    EXPECT_EQ(short_block.slider().state, 0) << "a block of 19 bytes: nothing";
}

TEST(VazeraSlider, SlidesTwoUnitsAlongItsAxisAndReportsArrivalATickLater) {
    for (bool forward : {true, false}) {
        SliderRig rig(forward);
        rig.update();
        EXPECT_EQ(pvar_read_vec4(rig.level.table, kSlider, sp::kStart), rig.slider().position);
        rig.level.table.records[kMachine].state = 4;
        rig.update();
        ASSERT_EQ(rig.slider().state, 2);
        EXPECT_EQ(rig.level.game.moby_events.size(), forward ? 1u : 0u);
        int moving = 0;
        for (int ticks = 0; rig.slider().state == 2 && ticks < 200; ++ticks) {
            const Ps2Vec before = rig.slider().position;
            rig.update();
            if (rig.slider().position != before) ++moving;
        }
        EXPECT_EQ(moving, 60) << "ceil(2 / 0.033333335) ticks of motion";
        EXPECT_EQ(rig.slider().state, 3);
        const float s = forward ? 2.0f : -2.0f;
        EXPECT_NEAR(rig.slider().position.y.to_host(), 20.0f + 0.6f * s, 1e-5f);
        EXPECT_NEAR(rig.slider().position.z.to_host(), 3.0f + 0.8f * s, 1e-5f);
        EXPECT_EQ(rig.slider().position.x.to_host(), 10.0f);
        ASSERT_EQ(rig.level.game.moby_events.size(), forward ? 2u : 0u);
        if (forward) {
            EXPECT_EQ(rig.level.game.moby_events[0].sound, 0);
            EXPECT_EQ(rig.level.game.moby_events[1].sound, 1) << "the arrival";
            EXPECT_EQ(rig.level.game.moby_events[1].slot, kSlider);
        }
        const Ps2Vec done = rig.slider().position;
        rig.update();
        EXPECT_EQ(rig.slider().position, done) << "state 3 rests";
    }
}

TEST(VazeraSlider, TheAxisIsTheSecondMatrixRowInAllThreeLanes) {
    SliderRig rig;
    rig.slider().matrix[4] = f(3);
    rig.slider().matrix[5] = f(0);
    rig.update();
    rig.level.table.records[kMachine].state = 4;
    for (int i = 0; i < 70; ++i) rig.update();
    EXPECT_EQ(rig.slider().state, 3);
    EXPECT_NEAR(rig.slider().position.x.to_host(), 10.0f + 0.6f * 2.0f, 1e-5f);
    EXPECT_EQ(rig.slider().position.y.to_host(), 20.0f);
    EXPECT_NEAR(rig.slider().position.z.to_host(), 3.0f + 0.8f * 2.0f, 1e-5f);
}

TEST(VazeraSlider, WithoutAnAxisItStaysOnItsStart) {
    SliderRig rig;
    rig.slider().matrix[5] = f(0);
    rig.slider().matrix[6] = f(0);
    rig.update();
    rig.level.table.records[kMachine].state = 4;
    rig.update();
    rig.update();
    EXPECT_EQ(rig.slider().state, 3) << "on its target at once";
    EXPECT_EQ(rig.slider().position.y.to_host(), 20.0f);
}

// Headless: both sliders, their machine finishing at tick 100; 600 ticks.
struct SliderRun {
    SliderRig a{true}, b{false};
    void tick(uint64_t t) {
        if (t == 100) {
            a.level.table.records[kMachine].state = 4;
            b.level.table.records[kMachine].state = 4;
        }
        a.update();
        b.update();
    }
};

void slider_digest(Digest& d, const std::unique_ptr<SliderRun>& r) {
    for (const SliderRig* s : {&r->a, &r->b}) {
        const MobyRecord& m = s->level.table.records[kSlider];
        d.add(m.position, m.state, m.pvars, static_cast<uint64_t>(s->level.game.moby_events.size()));
    }
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kSliderGoldens[] = {
    {"VazeraSliders", 600, 0x43559d68299599f2,
     {0xf1043887160c3c65, 0xf1043887160c3c65, 0x48784af61d277561, 0xe2428927ad2562b1, 0xe2428927ad2562b1,
      0xe2428927ad2562b1, 0xe2428927ad2562b1, 0xe2428927ad2562b1, 0xe2428927ad2562b1, 0xe2428927ad2562b1,
      0xe2428927ad2562b1}},
};

TEST(VazeraSliderHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SliderRun>(); };
    const auto tick = [](std::unique_ptr<SliderRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, slider_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, slider_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSliderGoldens, "VazeraSliders", digests));
    EXPECT_GT(test::distinct_digests(digests), 60u);
}

}  // namespace
}  // namespace qz::game
