// The level-2 sliders: when they start (their machine's class and state),
// their slide along the second axis at 1/30 a tick, the tick counts to the
// target and to the arrival, the events of the forward one and the silence
// of the back one; a headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vazera_slider_pv = vazera_slider_pvar;

// Drives the sliders and the three pose cyclers by direct update calls on small levels, each built
// by a rig. A slider records its start, waits for the linked machine to reach state 4, slides, and
// rests in state 3, so tests run one update before they finish the machine. A cycler alternates
// between holds, counted down in the scene state byte, and transitions, which end when the
// animation reports its cycle done. Row 1 is the moby under test in both kinds of rig. Each kind
// also has a 600-tick run compared with pinned digests.
constexpr uint64_t kSlider = 1, kMachine = 2;

// A slider at (10, 20, 3) whose second axis is (0, 3, 4) (length 5),
// linked to a class-615 machine in state 1.
struct SliderRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    // Selects both the class written to the record and the update function called, so the two
    // cannot disagree.
    bool forward;
    uint64_t frame = 1;
    explicit SliderRig(bool forward_one = true) : forward(forward_one) {
        MobyRecord& m = level.table.records[kSlider];
        m.class_id = forward ? kSliderForwardClass : kSliderBackClass;
        m.state = 0;
        m.position = {f(10), f(20), f(3), f(1)};
        // Elements 4 to 6 are the second row. With a length of 5 the direction is (0, 0.6, 0.8),
        // so a slide of 2 moves y by 1.2 and z by 1.6.
        m.matrix[4] = f(0);
        m.matrix[5] = f(3);
        m.matrix[6] = f(4);
        m.pvars.assign(vazera_slider_pv::kBlock, 0);
        pvar_write_u32(level.table, kSlider, vazera_slider_pv::kLinked, kMachine);
        level.table.records[kMachine].class_id = 615;
        // Any state but 4 keeps the slider waiting; a test writes 4 when the slide should begin.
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
    // State 4 alone is not enough, nor is the class alone: both must fit. The last two cases leave
    // the machine finished but link to 3 and -1 instead, and the slider has to keep waiting.
    const Case cases[] = {{615, 4, 2, true},  {575, 4, 2, true},   {615, 3, 2, false}, {615, 5, 2, false},
                          {614, 4, 2, false}, {744, 4, 2, false},  {615, 4, 3, false}, {615, 4, -1, false}};
    for (const Case& c : cases) {
        SliderRig rig;
        rig.level.table.records[kMachine].class_id = c.class_id;
        rig.level.table.records[kMachine].state = c.state;
        pvar_write_u32(rig.level.table, kSlider, vazera_slider_pv::kLinked, static_cast<uint32_t>(c.linked));
        for (int i = 0; i < 5; ++i) rig.update();
        EXPECT_EQ(rig.slider().state, c.starts ? 2 : 1) << c.class_id << " " << int(c.state) << " " << c.linked;
        // Of the five updates the first records the start and the second begins the slide, which
        // leaves three that move. Each adds 0.0333 * 3 / 5 = 0.02 to y, so 20.06 is expected.
        EXPECT_NEAR(rig.slider().position.y.to_host(), c.starts ? 20.0f + 3 * (0.033333335f * 3 / 5) : 20.0f, 1e-5f);
    }
    // A link of 0 must be followed like any other and not read as having no machine.
    SliderRig zero;
    pvar_write_u32(zero.level.table, kSlider, vazera_slider_pv::kLinked, 0);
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
        // The start has to be stored by this first update, since the target and each later
        // position are measured from it.
        rig.update();
        EXPECT_EQ(pvar_read_vec4(rig.level.table, kSlider, vazera_slider_pv::kStart), rig.slider().position);
        rig.level.table.records[kMachine].state = 4;
        rig.update();
        ASSERT_EQ(rig.slider().state, 2);
        // The forward slider reports the beginning of its slide in the same tick that enters state
        // 2; the back one sends nothing.
        EXPECT_EQ(rig.level.game.moby_events.size(), forward ? 1u : 0u);
        // Only ticks that change the position are counted, because the tick that notices the
        // arrival changes the state without moving the slider. The limit of 200 ends the loop if
        // it never arrives.
        int moving = 0;
        for (int ticks = 0; rig.slider().state == 2 && ticks < 200; ++ticks) {
            const Ps2Vec before = rig.slider().position;
            rig.update();
            if (rig.slider().position != before) ++moving;
        }
        EXPECT_EQ(moving, 60) << "ceil(2 / 0.033333335) ticks of motion";
        EXPECT_EQ(rig.slider().state, 3);
        // The back slider goes the same distance against the axis: y ends at 21.2 or 18.8, and z
        // at 4.6 or 1.4.
        const float s = forward ? 2.0f : -2.0f;
        EXPECT_NEAR(rig.slider().position.y.to_host(), 20.0f + 0.6f * s, 1e-5f);
        EXPECT_NEAR(rig.slider().position.z.to_host(), 3.0f + 0.8f * s, 1e-5f);
        // The axis has no x part, so x must be exactly unchanged and not merely close.
        EXPECT_EQ(rig.slider().position.x.to_host(), 10.0f);
        ASSERT_EQ(rig.level.game.moby_events.size(), forward ? 2u : 0u);
        if (forward) {
            EXPECT_EQ(rig.level.game.moby_events[0].sound, 0);
            EXPECT_EQ(rig.level.game.moby_events[1].sound, 1) << "the arrival";
            EXPECT_EQ(rig.level.game.moby_events[1].kind, 0u);
            EXPECT_EQ(rig.level.game.moby_events[1].slot, kSlider);
        }
        const Ps2Vec done = rig.slider().position;
        rig.update();
        EXPECT_EQ(rig.slider().position, done) << "state 3 rests";
    }
}

TEST(VazeraSlider, TheAxisIsTheSecondMatrixRowInAllThreeLanes) {
    SliderRig rig;
    // The row becomes (3, 0, 4), still of length 5, so x takes over the share that y had in the
    // rig's own axis.
    rig.slider().matrix[4] = f(3);
    rig.slider().matrix[5] = f(0);
    rig.update();
    rig.level.table.records[kMachine].state = 4;
    // One update begins the slide, 60 move and one reports the arrival, so 70 are enough with a
    // few left over at rest.
    for (int i = 0; i < 70; ++i) rig.update();
    EXPECT_EQ(rig.slider().state, 3);
    EXPECT_NEAR(rig.slider().position.x.to_host(), 10.0f + 0.6f * 2.0f, 1e-5f);
    EXPECT_EQ(rig.slider().position.y.to_host(), 20.0f);
    EXPECT_NEAR(rig.slider().position.z.to_host(), 3.0f + 0.8f * 2.0f, 1e-5f);
}

TEST(VazeraSlider, WithoutAnAxisItStaysOnItsStart) {
    SliderRig rig;
    // With all three lanes zero the row has no length to divide by. The target then equals the
    // start, and the first update in state 2 already finds the slider there.
    rig.slider().matrix[5] = f(0);
    rig.slider().matrix[6] = f(0);
    rig.update();
    rig.level.table.records[kMachine].state = 4;
    rig.update();
    rig.update();
    EXPECT_EQ(rig.slider().state, 3) << "on its target at once";
    EXPECT_EQ(rig.slider().position.y.to_host(), 20.0f);
}

// A slider in state 2 whose block is too short to hold its start stays
// where it is (its start would be read past the block).
TEST(VazeraSlider, ASlidingSliderWithAShortBlockStaysPut) {
    SliderRig rig;
    rig.slider().state = 2;
    // What is left of the block is zero, so a start taken from it would put the slider near the
    // origin and not at 20 and 3.
    rig.slider().pvars.assign(vazera_slider_pv::kBlock - 7, 0);
    rig.update();
    EXPECT_EQ(rig.slider().state, 2);
    EXPECT_EQ(rig.slider().position.y.to_host(), 20.0f);
    EXPECT_EQ(rig.slider().position.z.to_host(), 3.0f);
}

// Headless: both sliders, their machine finishing at tick 100; 600 ticks.
struct SliderRun {
    // Each slider has a level of its own and with it a machine of its own, which is why both
    // machines are set at tick 100.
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

// The block holds the recorded start, and the number of events shows the forward slider's two
// reports. The count is cast to a fixed width so that the digest does not depend on the size of
// size_t.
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
    // Sixty ticks of motion give sixty different positions, and the waiting and resting stretches
    // add a few more digests.
    EXPECT_GT(test::distinct_digests(digests), 60u);
}

// A pose cycler of the class in row 1, its class of 14 sequences of four
// frames, at sequence `sequence` with the signal byte `signal`.
struct PoseRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    uint16_t class_id;
    uint64_t frame = 1;
    PoseRig(uint16_t cls, uint8_t sequence, uint8_t signal) : class_id(cls) {
        level.classes->data[cls] = test::creature_class_data(14, 4);
        MobyRecord& m = level.table.records[kSlider];
        m.class_id = cls;
        m.state = 1;
        m.pvars.assign(4, 0xFF);
        m.anim.current_sequence = sequence;
        m.anim.target_sequence = sequence;
        m.scene_state = signal;
    }
    MobyRecord& moby() { return level.table.records[kSlider]; }
    // Returns how many random draws the update made, found by counting generator steps between the
    // seed before and after. The flag bit 2 tells the cycler that its animation cycle has ended;
    // it is written on each call because the rig does not advance animations itself.
    uint32_t update(bool ended = false) {
        moby().anim.advance_flags = ended ? 2 : 0;
        ServicesContext ctx = level.context(frame++);
        const uint32_t before = ctx.seed;
        if (class_id == kPoseCycler656Class) pose_cycler_656_update(ctx, kSlider);
        else if (class_id == kPoseCycler675Class) pose_cycler_675_update(ctx, kSlider);
        else pose_cycler_732_update(ctx, kSlider);
        return test::lcg_steps(before, ctx.seed);
    }
};

TEST(PoseCyclers, AHoldCountsDownAndEndsOnZeroOrOne) {
    struct Case {
        uint16_t cls;
        uint8_t hold, next;
    };
    // Each case pairs a hold with the sequence that must follow it. Starting from 3 the byte goes
    // to 2, then 1, and the third update starts the next sequence; none of the three depends on a
    // cycle end.
    for (const Case& c : {Case{656, 1, 2}, Case{656, 3, 0}, Case{675, 2, 3}, Case{675, 7, 0}, Case{732, 0, 1},
                          Case{732, 4, 5}}) {
        PoseRig rig(c.cls, c.hold, 3);
        EXPECT_EQ(rig.update(), 0u);
        EXPECT_EQ(rig.moby().scene_state, 2);
        EXPECT_EQ(rig.moby().anim.target_sequence, c.hold) << c.cls;
        rig.update();
        EXPECT_EQ(rig.moby().scene_state, 1);
        rig.update();
        EXPECT_EQ(rig.moby().anim.target_sequence, c.next) << c.cls << " from " << int(c.hold);
        // Class 732 leaves the number of the hold that its transition will lead to, here 2, while
        // the other two classes clear the byte.
        EXPECT_EQ(rig.moby().scene_state, c.cls == 732 ? 2 : 0);
        // A byte of 0 must not wrap round to 255 and begin a long hold.
        for (uint8_t signal : {0, 1}) {
            PoseRig now(c.cls, c.hold, signal);
            now.update();
            EXPECT_EQ(now.moby().anim.target_sequence, c.next) << "the first tick ends it";
        }
    }
}

TEST(PoseCyclers, ATransitionEndsIntoAHoldOfDrawnLength) {
    struct Case {
        uint16_t cls;
        uint8_t transition, hold, signal;
        float low, high;
    };
    // Signal 2 in the first 732 case names the hold to enter, and 0 does the same for the last
    // one. The final two numbers bound the drawn length before the frame-time factor is applied.
    const Case cases[] = {{656, 0, 1, 0, 180, 240}, {656, 2, 3, 0, 180, 240}, {675, 0, 2, 0, 60, 180},
                          {675, 3, 7, 0, 60, 180},  {732, 1, 2, 2, 180, 240}, {732, 7, 0, 0, 180, 240}};
    for (const Case& c : cases) {
        PoseRig rig(c.cls, c.transition, c.signal);
        EXPECT_EQ(rig.update(false), 0u) << "nothing before its cycle ends";
        EXPECT_EQ(rig.moby().anim.target_sequence, c.transition);
        // The factor scales the drawn length, so 200 becomes 400 ticks.
        rig.level.game.frame_time_factor = f(2.0f);
        // The expected length is drawn from a copy of the seed, taken before the update makes the
        // same draw, so the rig's own sequence is not disturbed.
        uint32_t seed = rig.level.seed;
        const Ps2Float r = ps2_rand_float(seed, f(c.low), f(c.high));
        const int32_t ticks = formats::ps2_float_to_int(formats::ps2_mul(r, f(2.0f)));
        EXPECT_EQ(rig.update(true), 1u);
        EXPECT_EQ(rig.moby().anim.target_sequence, c.hold) << c.cls;
        // The signal is one byte, so 400 ticks are stored as 400 - 256 = 144, and the hold lasts
        // that much shorter.
        EXPECT_EQ(rig.moby().scene_state, static_cast<uint8_t>(ticks)) << "the low byte of " << ticks;
        // A draw of at least 180 times 2 gives 360 or more, so these cases are sure to test the
        // cut to a byte.
        if (c.low >= 180) {
            EXPECT_GT(ticks, 255) << "a hold longer than a byte";
        }
    }
}

TEST(PoseCyclers, EachStartsItsSequencesWithItsOwnBlend) {
    struct Case {
        uint16_t cls;
        uint8_t from, to;
        bool ended;
        int32_t blend;
    };
    const Case cases[] = {{656, 0, 1, true, 0}, {656, 1, 2, false, 0}, {675, 0, 2, true, 5}, {675, 2, 3, false, 5},
                          {732, 0, 1, false, 10}, {732, 1, 2, true, 0}};
    for (const Case& c : cases) {
        // Class 732 needs 2 in its signal to go from transition 1 to hold 2; the holds among the
        // other cases end at once on 0.
        PoseRig rig(c.cls, c.from, c.from == 1 && c.cls == 732 ? 2 : 0);
        // The twin starts the expected sequence directly with the expected blend, at the same
        // frame number as the rig's first update. Equal animation steps then show that the cycler
        // passed that blend.
        PoseRig twin(c.cls, c.from, 0);
        rig.update(c.ended);
        ServicesContext ctx = twin.level.context(1);
        moby_play_anim(ctx, kSlider, c.to, 0, c.blend);
        EXPECT_EQ(rig.moby().anim.step, twin.moby().anim.step) << c.cls << " to " << int(c.to);
        EXPECT_EQ(rig.moby().anim.target_sequence, c.to);
    }
}

TEST(PoseCyclers, TheThirdSoundsBetweenPosesAndChoosesItsWay) {
    PoseRig rig(732, 0, 0);
    rig.update();
    ASSERT_EQ(rig.level.game.moby_events.size(), 1u);
    EXPECT_EQ(rig.level.game.moby_events[0].sound, 0);
    EXPECT_EQ(rig.level.game.moby_events[0].kind, 4u);
    // With 5 left the hold does not end in this update, so the speed checked is the one for
    // holding.
    PoseRig holding(732, 0, 5);
    holding.update();
    EXPECT_EQ(holding.moby().anim.speed.to_host(), 0.35f) << "its speed while it holds";
    // Its transition ends: the running voice is stopped, sound 1 plays.
    rig.moby().anim.current_sequence = 1;
    // Any value but all ones stands for a voice that is still running.
    pvar_write_u32(rig.level.table, kSlider, 0, 7);
    // Counted after the first update, so that only a release made by the next one is measured.
    const size_t releases = rig.level.rig->log.count("sound.release");
    rig.update(true);
    EXPECT_EQ(rig.level.rig->log.count("sound.release"), releases + 1);
    PoseRig silent(732, 1, 2);
    silent.update(true);
    EXPECT_EQ(silent.level.rig->log.count("sound.release"), 0u) << "no voice: nothing to stop";
    // All ones again, the value a fresh rig starts with, so the stopped voice is not released a
    // second time.
    EXPECT_EQ(pvar_read_u32(rig.level.table, kSlider, 0), 0xFFFFFFFFu);
    ASSERT_EQ(rig.level.game.moby_events.size(), 2u);
    EXPECT_EQ(rig.level.game.moby_events[1].sound, 1);
    EXPECT_EQ(rig.level.game.moby_events[1].kind, 0u);
    // Sequence 2 follows from the signal that the first update left when it ended hold 0.
    EXPECT_EQ(rig.moby().anim.target_sequence, 2);
    // From hold 2 one draw picks 3 (then 4) or 7 (then 0).
    std::array<int, 2> ways{};
    // The seeds are fixed and spread apart, so the same 40 choices are made in each run.
    for (uint32_t s = 0; s < 40; ++s) {
        PoseRig two(732, 2, 0);
        two.level.seed = 0x1000u + 977u * s;
        const uint32_t r = rand_step(two.level.seed);
        // Fifteen bits of the stepped seed are reduced modulo 255, and the parity decides: 256
        // leaves 1 and leads to 3, while 255 leaves 0 and leads to 7.
        const bool odd = ((r >> 16) & 0x7fffu) % 255u % 2u == 1u;
        EXPECT_EQ(two.update(), 1u);
        EXPECT_EQ(two.moby().anim.target_sequence, odd ? 3 : 7);
        EXPECT_EQ(two.moby().scene_state, odd ? 4 : 0);
        ++ways.at(odd ? 0 : 1);
    }
    // Both ways must come up among the 40 seeds, or one of them would go untested.
    EXPECT_GT(ways[0], 0);
    EXPECT_GT(ways[1], 0);
    // Signal 0 would end this hold at once and send an event, so the missing change shows that the
    // block is checked first.
    PoseRig short_block(732, 0, 0);
    short_block.moby().pvars.clear();
    short_block.update();
    EXPECT_EQ(short_block.moby().anim.target_sequence, 0) << "a block under 4 bytes: nothing";
    EXPECT_TRUE(short_block.level.game.moby_events.empty());
    // These sequences start nothing in class 732, even with the signal at 0 and the cycle ended,
    // and they use no random draw.
    for (uint8_t idle : {6, 8, 12}) {
        PoseRig other(732, idle, 0);
        EXPECT_EQ(other.update(true), 0u);
        EXPECT_EQ(other.moby().anim.target_sequence, idle);
    }
}

// Headless: the three cyclers animated for 600 ticks at a frame-time factor
// that keeps their holds short; pinned.
struct PoseRun {
    std::array<std::unique_ptr<PoseRig>, 3> rigs{std::make_unique<PoseRig>(656, 0, 0),
                                                 std::make_unique<PoseRig>(675, 0, 0),
                                                 std::make_unique<PoseRig>(732, 0, 5)};
    PoseRun() {
        // At 0.2 a draw of 180 to 240 becomes 36 to 48 ticks and one of 60 to 180 becomes 12 to
        // 36. The lengths fit in a byte, and many cycles fit in the run.
        for (auto& r : rigs) r->level.game.frame_time_factor = f(0.2f);
    }
    void tick(uint64_t) {
        for (auto& r : rigs) {
            // Uses the rig's frame number without raising it; the update below takes the same
            // number and then raises it, so both steps belong to one frame.
            ServicesContext ctx = r->level.context(r->frame);
            moby_anim_advance(ctx, kSlider);
            // Kept before the update because that call overwrites the flags. Only the bit for a
            // finished cycle is passed on.
            const uint8_t flags = r->moby().anim.advance_flags;
            r->update((flags & 2) != 0);
        }
    }
};

// The seed is part of the digest, so one draw too many or too few shows at once, even while the
// poses still agree.
void pose_digest(Digest& d, const std::unique_ptr<PoseRun>& r) {
    for (const auto& rig : r->rigs) {
        const MobyRecord& m = rig->level.table.records[kSlider];
        d.add(m.anim.phase, m.anim.speed, m.anim.current_sequence, m.anim.target_sequence, m.anim.current_frame,
              m.scene_state, m.pvars, rig->level.seed,
              static_cast<uint64_t>(rig->level.game.moby_events.size()));
    }
}

const test::GoldenDigests kPoseGoldens[] = {
    {"PoseCyclers", 600, 0xac5bc62e051a7cd4,
     {0x07629ecdb203f977, 0xf4911392227f4336, 0x034f277554f4ef4f, 0x816dd0e3286e547e, 0xcabbd21e36d33227,
      0xfaac543096ec47d5, 0xb155bae5c47b7a39, 0xa23e39844598e4ad, 0x5c5ff2ef1242312e, 0xde9fec744a24d942,
      0xf7fb967a6f4e7a72}},
};

TEST(PoseCyclersHeadless, RunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PoseRun>(); };
    const auto tick = [](std::unique_ptr<PoseRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, pose_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, pose_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPoseGoldens, "PoseCyclers", digests));
    // The animation phase and the counted holds keep changing the digest, so more than half of the
    // 600 ticks must differ from one another.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
