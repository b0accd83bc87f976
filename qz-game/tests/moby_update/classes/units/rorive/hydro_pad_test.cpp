// The level-5 Dadudedurerevu pad: its signal byte while the hero stands on
// it (item 22 held, another item, none), the glow's 30-tick rise and its
// fall in steps of 1/60 with the pulsing tint, the four-sequence cycle on the linked moby's
// bits and the use-pose gate, the short block; and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/hydro_pad.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace hydp = hydro_pad_pvar;

constexpr uint64_t kHydroPadRow = 1, kHydroPadLinkRow = 2, kHydroPadOtherRow = 3;

// The pad at (110, 110, 8) linked to moby 2 (signal 0); the hero off it.
struct HydroPadRig : test::UnitArena {
    HydroPadRig() : UnitArena(5) {
        animated(kHydroPadClass, 5, 6);
        MobyRecord& m = moby(kHydroPadRow);
        m.class_id = kHydroPadClass;
        m.state = 1;
        m.pvars.assign(hydp::kBlock, 0);
        place(kHydroPadRow, 110, 110, 8);
        pvar_write_u32(ctx.table, kHydroPadRow, hydp::kLinked, uint32_t(kHydroPadLinkRow));
        moby(kHydroPadLinkRow).class_id = 77;
        moby(kHydroPadLinkRow).state = 1;
        moby(kHydroPadOtherRow).class_id = 78;
        moby(kHydroPadOtherRow).state = 1;
    }
    // The hero on the pad (or on `row`) in a state of `kind`, holding the
    // item `item` (none: no equipped entry).
    void stand(uint64_t row = kHydroPadRow, uint32_t kind = 1, int item = kHydroPadItem) {
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = row;
        ctx.hero.state_kind = kind;
        if (item < 0) {
            ctx.hero.held_item.reset();
        } else {
            ctx.hero.held_item = HeldItem{};
            ctx.hero.current_item_id = uint32_t(item);
        }
    }
    void off() { ctx.hero.ground_hit_kind = 0; }
    float glow() { return pvar_read_word(ctx.table, kHydroPadRow, hydp::kGlow).to_host(); }
    uint8_t signal() { return moby(kHydroPadRow).scene_state; }
    uint32_t tint() { return moby(kHydroPadRow).colour_override; }
    uint8_t seq() { return moby(kHydroPadRow).anim.target_sequence; }
    // Every start is without a blend: the sequence plays at once.
    bool unblended() { return moby(kHydroPadRow).anim.current_sequence == seq(); }
    void tick() {
        rorive_hydro_pad_update(ctx, kHydroPadRow);
        moby_anim_advance(ctx, kHydroPadRow);
    }
};

TEST(RoriveHydroPad, SignalsWhetherTheHeroOnItHoldsTheDadudedurerevu) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint64_t on;
        int item;
        uint8_t before, want;
    };
    const Case cases[] = {
        {"on it with item 22", 1, kHydroPadRow, kHydroPadItem, 0, 1},
        {"on it with the wrench", 1, kHydroPadRow, 8, 1, 0},
        {"on it with no item equipped", 1, kHydroPadRow, -1, 1, 0},
        {"on another moby: the last value kept", 1, kHydroPadOtherRow, 8, 1, 1},
        {"standing-on flag not 1: kept", 2, kHydroPadRow, 8, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HydroPadRig r;
        r.moby(kHydroPadRow).scene_state = c.before;
        r.stand(c.on, 1, c.item);
        r.ctx.hero.ground_hit_kind = c.kind;
        r.tick();
        EXPECT_EQ(r.signal(), c.want);
    }
    // In the use pose the byte still follows the item.
    HydroPadRig pose;
    pose.stand(kHydroPadRow, kHydroPadUseKind, kHydroPadItem);
    pose.tick();
    EXPECT_EQ(pose.signal(), 1);
}

TEST(RoriveHydroPad, GlowRisesIn30TicksFallsBackAndPulsesTowardItsColour) {
    HydroPadRig r;
    r.tick();
    EXPECT_EQ(r.tint(), kHydroPadNeutral) << "no glow: neutral";
    r.stand();
    int up = 0;
    while (r.glow() != 1.0f && up < 100) {
        r.tick();
        ++up;
        EXPECT_NE(r.tint(), kHydroPadNeutral) << up;
        EXPECT_EQ(r.tint() >> 24, 0x80u);
    }
    EXPECT_EQ(up, 30);
    // At full glow the tint is the colour itself at the top of the pulse
    // and neutral grey at its bottom.
    const float step = 0.104719765f;
    pvar_write_f32(r.ctx.table, kHydroPadRow, hydp::kPhase, test::f32(1.5707964f - step));
    r.tick();
    EXPECT_EQ(r.tint(), 0x8060c060u) << "green: he holds it";
    pvar_write_f32(r.ctx.table, kHydroPadRow, hydp::kPhase, test::f32(-1.5707964f - step));
    r.tick();
    EXPECT_EQ(r.tint(), 0x80808080u);
    // He changes to the wrench: red, and the byte stays 0 off the pad.
    r.stand(kHydroPadRow, 1, 8);
    pvar_write_f32(r.ctx.table, kHydroPadRow, hydp::kPhase, test::f32(1.5707964f - step));
    r.tick();
    EXPECT_EQ(r.tint(), 0x806060c0u);
    r.off();
    int down = 0;
    while (r.glow() != 0.0f && down < 200) {
        r.tick();
        ++down;
        if (r.glow() != 0.0f) {
            const uint32_t t = r.tint();
            EXPECT_GE(t & 0xffu, t >> 8 & 0xffu) << "red pulse: red over green, " << down;
            EXPECT_EQ(t >> 8 & 0xffu, t >> 16 & 0xffu) << down;
        }
    }
    // Sixty steps of 1/60 from 1.0 leave 2.8e-7 in single precision (the
    // 59th leaves 0.0166669, just over a step), so the glow is gone on the
    // 61st tick off the pad.
    EXPECT_EQ(down, 61);
    EXPECT_EQ(r.tint(), kHydroPadNeutral);
    EXPECT_EQ(r.signal(), 0);
    r.tick();
    EXPECT_EQ(r.glow(), 0.0f);
    EXPECT_EQ(r.tint(), kHydroPadNeutral);
}

// Sequence 0 -> 1 on bit 1 of the link's byte, 1 -> 2 at its end, 2 -> 3 on
// bit 2, 3 -> 0 at its end.
TEST(RoriveHydroPad, SequencesStepOnTheLinkedBitsAndEndings) {
    HydroPadRig r;
    r.moby(kHydroPadLinkRow).scene_state = 2;
    for (int k = 0; k < 10; ++k) r.tick();
    EXPECT_EQ(r.seq(), 0) << "bit 2 alone does not start sequence 1";
    r.moby(kHydroPadLinkRow).scene_state = 1;
    r.tick();
    EXPECT_EQ(r.seq(), 1);
    EXPECT_TRUE(r.unblended());
    int k = 0;
    while (r.seq() == 1 && k < 50) {
        r.tick();
        ++k;
    }
    EXPECT_EQ(r.seq(), 2) << "sequence 1 ran to its end";
    EXPECT_TRUE(r.unblended());
    EXPECT_GT(k, 3);
    for (int n = 0; n < 10; ++n) r.tick();
    EXPECT_EQ(r.seq(), 2) << "bit 1 alone holds sequence 2";
    r.moby(kHydroPadLinkRow).scene_state = 3;
    r.tick();
    EXPECT_EQ(r.seq(), 3);
    EXPECT_TRUE(r.unblended());
    r.moby(kHydroPadLinkRow).scene_state = 0;
    for (k = 0; r.seq() == 3 && k < 50; ++k) r.tick();
    EXPECT_EQ(r.seq(), 0);
    EXPECT_TRUE(r.unblended());
    for (int n = 0; n < 10; ++n) r.tick();
    EXPECT_EQ(r.seq(), 0);
}

TEST(RoriveHydroPad, TheUsePoseOnThePadOrABadLinkStartsNoStep) {
    struct Case {
        const char* what;
        int32_t link;
        uint32_t kind;
        uint64_t on;
        uint8_t from, want;
    };
    const Case cases[] = {
        {"use pose on the pad: 0 held", int32_t(kHydroPadLinkRow), kHydroPadUseKind, kHydroPadRow, 0, 0},
        {"use pose on the pad: 2 held", int32_t(kHydroPadLinkRow), kHydroPadUseKind, kHydroPadRow, 2, 2},
        {"use pose elsewhere: steps", int32_t(kHydroPadLinkRow), kHydroPadUseKind, kHydroPadOtherRow, 0, 1},
        {"another pose on the pad: steps", int32_t(kHydroPadLinkRow), 18, kHydroPadRow, 2, 3},
        {"a negative link", -1, 1, kHydroPadOtherRow, 0, 0},
        {"row 0 is a link", 0, 1, kHydroPadOtherRow, 0, 1},
        {"a link past the table", 5000, 1, kHydroPadOtherRow, 2, 2},
        {"sequence 4 is left alone", int32_t(kHydroPadLinkRow), 1, kHydroPadOtherRow, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HydroPadRig r;
        pvar_write_u32(r.ctx.table, kHydroPadRow, hydp::kLinked, uint32_t(c.link));
        r.moby(kHydroPadLinkRow).scene_state = 3;
        r.moby(0).scene_state = 3;
        r.moby(kHydroPadRow).anim.target_sequence = c.from;
        r.stand(c.on, c.kind);
        rorive_hydro_pad_update(r.ctx, kHydroPadRow);
        EXPECT_EQ(r.seq(), c.want);
    }
    // A sequence already playing runs to its end under the pose.
    HydroPadRig r;
    r.moby(kHydroPadLinkRow).scene_state = 1;
    r.tick();
    ASSERT_EQ(r.seq(), 1);
    r.stand(kHydroPadRow, kHydroPadUseKind);
    int k = 0;
    while (r.seq() == 1 && k < 50) {
        r.tick();
        ++k;
    }
    EXPECT_EQ(r.seq(), 2);
}

TEST(RoriveHydroPad, AShortBlockLeavesThePadUntouchedAndTheRowRunsIt) {
    HydroPadRig r;
    r.moby(kHydroPadRow).pvars.resize(31);
    r.stand();
    r.moby(kHydroPadLinkRow).scene_state = 1;
    const MobyRecord before = r.moby(kHydroPadRow);
    rorive_hydro_pad_update(r.ctx, kHydroPadRow);
    EXPECT_EQ(r.moby(kHydroPadRow), before);
    EXPECT_EQ(test::only_row_routine("U170"), &rorive_hydro_pad_update);
}

// The linked moby steps its bits every 70 ticks; the hero stands on the pad
// from tick 100 to 250 holding item 22 (the use pose from 180 to 220), and
// from 400 to 450 with the wrench; 600 ticks.
struct HydroPadRun {
    HydroPadRig rig;
    void tick(uint64_t t) {
        if (t % 70 == 0) rig.moby(kHydroPadLinkRow).scene_state = uint8_t((t / 70) % 4);
        if (t == 100) rig.stand();
        if (t == 180) rig.ctx.hero.state_kind = kHydroPadUseKind;
        if (t == 220) rig.ctx.hero.state_kind = 1;
        if (t == 250) rig.off();
        if (t == 400) rig.stand(kHydroPadRow, 1, 8);
        if (t == 450) rig.off();
        rig.tick();
    }
};

void hydro_pad_digest(Digest& d, const std::unique_ptr<HydroPadRun>& r) {
    const MobyRecord& m = r->rig.moby(kHydroPadRow);
    d.add(m.scene_state, m.colour_override, m.anim.target_sequence, m.pvars);
}

const test::GoldenDigests kHydroPadGoldens[] = {
    {"RoriveHydroPad", 600, 0x98dd3f67db809d7a,
     {0xbc5222560bebd3ef, 0xbc5222560bebd3ef, 0x61825b5e867815e8, 0xb42976cf9837e19e, 0xdc16a8d31cacd107,
      0xdb11c649bdee1ca2, 0x048bdf9b06a2e09a, 0x214c64dbd620cca8, 0xd44cde5b5d397711, 0x93c4145e2cd7f2cc,
      0xf99fe8f4c1f23374}},
};

TEST(RoriveHydroPadHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HydroPadRun>(); };
    const auto tick = [](std::unique_ptr<HydroPadRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, hydro_pad_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hydro_pad_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHydroPadGoldens, "RoriveHydroPad", digests));
    EXPECT_GT(test::distinct_digests(digests), 200u);
}

}  // namespace
}  // namespace qz::game
