// The level-15 sliding doors: start-up (home taken, waiting on a link or
// closed) and the unlinked door without both cuboids removed; the slide of
// each class (its way along the heading, its sound at each start, its
// travel of three times its scale over the template's) to open for good on
// a link, or open and back on the cuboids; a template scale of 0 (an
// endless slide, no fault); the short block; the registry row; a headless
// run of the three classes, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/sliding_door.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rsldt_p = rarovi_sliding_door_pvar;
namespace rsldt_s = rarovi_sliding_door_state;
namespace rsldt_h = creature_host;

// Table rows, and at the same time the link values: a door whose link is 2 waits on the machine in
// row 2. That is why tests pass int32_t(kRsldtMachine) as a link.
constexpr uint64_t kRsldtDoor = 1, kRsldtMachine = 2, kRsldtDoorB = 3, kRsldtDoorC = 4;
constexpr int32_t kRsldtOpen = test::kRaroviDoorOpening, kRsldtKeep = test::kRaroviDoorKeeping;

// Arena with one machine and the hero parked at (0, 0), outside both cuboids. The tests rely on
// (60, 60) being inside the opening cuboid but not the keeping one, and on (60, 66) being the
// reverse.
struct RsldtRig : test::RaroviArena {
    RsldtRig() : RaroviArena(6) {
        sliding_door_room();
        machine(kRsldtMachine, 1, 8);
        hero_at(0, 0, 8);
    }
    // A door at (60, 62) facing `heading`.
    void door(uint16_t class_id, int32_t link, float heading = 0.0f, float tpl = 1.0f, uint64_t row = kRsldtDoor,
              int32_t opening = kRsldtOpen, int32_t keeping = kRsldtKeep) {
        // The helper takes its arguments in another order than door(): the template scale goes
        // last, after the cuboids.
        sliding_door(row, class_id, 60, 62, heading, link, opening, keeping, tpl);
    }
    // Runs the routine for this one row. The machine is not ticked along with it, so its state
    // stays as the test last set it.
    void tick(uint64_t row = kRsldtDoor) { rarovi_sliding_door_update(ctx, row); }
    uint8_t state(uint64_t row = kRsldtDoor) { return moby(row).state; }
    float offset(uint64_t row = kRsldtDoor) { return rsldt_h::pvar_f32(ctx.table, row, rsldt_p::kOffset); }
    // Counts over the whole life of the rig, since events are not cleared between ticks; tests
    // therefore compare running totals (1 after opening, 2 after closing, 3 after opening again).
    size_t sounds(uint64_t row = kRsldtDoor) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == row && e.sound == 0 && e.kind == 0;
        return n;
    }
    // Ticks until the state leaves `s` (at most 1000).
    int run_while(uint8_t s, uint64_t row = kRsldtDoor) {
        // The tick that changes the state is counted too. A door that gets stuck returns 1000,
        // which fails the callers' range checks instead of hanging the test.
        int n = 0;
        while (state(row) == s && n < 1000) {
            tick(row);
            ++n;
        }
        return n;
    }
};

// An unlinked door is removed when either cuboid is missing, and the test is on link -1 exactly:
// -2 without cuboids stays and waits.
TEST(RaroviSlidingDoor, StartsUpAtHomeWaitingOnItsLinkOrClosed) {
    struct Case {
        const char* what;
        int32_t link, opening, keeping;
        uint8_t state;
    };
    const Case cases[] = {
        {"linked to row 2", 2, kRsldtOpen, kRsldtKeep, rsldt_s::kWaiting},
        {"linked, no cuboids", 2, -1, -1, rsldt_s::kWaiting},
        {"link 0: closed on its cuboids", 0, kRsldtOpen, kRsldtKeep, rsldt_s::kClosed},
        {"link -1 with both cuboids: waits (any nonzero word)", -1, kRsldtOpen, kRsldtKeep, rsldt_s::kWaiting},
        {"link -1, no opening cuboid: removed", -1, -1, kRsldtKeep, moby_state::kFree},  // removed
        {"link -1, no keeping cuboid: removed", -1, kRsldtOpen, -1, moby_state::kFree},  // removed
        {"link -1, neither: removed", -1, -1, -1, moby_state::kFree},  // removed
        {"link -2, no cuboids: kept", -2, -1, -1, rsldt_s::kWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RsldtRig r;
        r.door(kRaroviSlidingDoorClass, c.link, 0.0f, 1.0f, kRsldtDoor, c.opening, c.keeping);
        r.tick();
        // In the table kFree merely marks the removed cases; the check goes through is_removed, so
        // it does not demand that exact state value.
        if (c.state == moby_state::kFree) {
            EXPECT_TRUE(moby_state::is_removed(r.state())) << int(r.state());
            continue;
        }
        EXPECT_EQ(r.state(), c.state);
        // Start-up stores the placed position in the pvars with a fourth component of 0. The slide
        // is measured from this home, so it has to be taken before the first move.
        EXPECT_EQ(rsldt_h::pvar_vec(r.ctx.table, kRsldtDoor, rsldt_p::kHome), (rsldt_h::Vec4{60, 62, 8, 0}));
        EXPECT_EQ(r.sounds(), 0u);
    }
    // Removed in any state, not only at start-up.
    RsldtRig r;
    // Link 0 brings the door to the closed state first. Its opening cuboid stays set, so losing
    // the keeping one is enough for removal.
    r.door(kRaroviSlidingDoorForwardClass, 0);
    r.tick();
    r.set_i32(kRsldtDoor, rsldt_p::kLink, -1);
    r.set_i32(kRsldtDoor, rsldt_p::kKeepCuboid, -1);
    r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.state()));
}

// The waiting door compares its machine's state with 4 exactly: states below it and 5 leave the
// door waiting. Once it has opened, the machine's state no longer matters.
TEST(RaroviSlidingDoor, ALinkedDoorSlidesOpenForGoodOnceItsMachineIsInState4) {
    struct Case {
        uint16_t class_id;
        float heading;
        float tpl;   // the template's scale
        float side;  // -1 backward along the heading
        bool sound;
    };
    const Case cases[] = {
        {kRaroviSlidingDoorClass, 0.0f, 1.0f, -1, true},
        {kRaroviSlidingDoorWideClass, 1.2f, 1.0f, -1, true},
        {kRaroviSlidingDoorForwardClass, -2.0f, 1.0f, +1, false},
        {kRaroviSlidingDoorForwardClass, 0.0f, 2.0f, +1, false},  // half the travel at half the speed
        {kRaroviSlidingDoorClass, 0.5f, 0.5f, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.class_id << " heading " << c.heading << " template " << c.tpl);
        RsldtRig r;
        r.door(c.class_id, int32_t(kRsldtMachine), c.heading, c.tpl);
        r.tick();
        for (uint8_t s : {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(5)}) {
            r.moby(kRsldtMachine).state = s;
            r.tick();
            ASSERT_EQ(r.state(), rsldt_s::kWaiting) << "machine in state " << int(s);
        }
        // This door has both cuboids set and the hero stands in the opening one, yet the waiting
        // state looks at the link alone.
        r.hero_at(60, 60, 8);
        r.tick();
        ASSERT_EQ(r.state(), rsldt_s::kWaiting) << "the hero does not open a linked door";
        r.moby(kRsldtMachine).state = 4;
        // The tick that sees state 4 changes the state and plays the sound, but does not move the
        // door yet.
        r.tick();
        ASSERT_EQ(r.state(), rsldt_s::kOpening);
        EXPECT_EQ(r.sounds(), c.sound ? 1u : 0u);
        EXPECT_EQ(r.offset(), 0.0f) << "the slide starts on the next tick";
        // The speed is a third of the travel per second, at 60 ticks a second. Template scale 2
        // gives a travel of 1.5 and a step of about 0.0083; scale 0.5 gives 6 and about 0.033.
        // Both need about 180 ticks.
        const float travel = 3.0f / c.tpl, step = travel / 3.0f * 0.016666668f;
        float want = 0.0f;
        int n = 0;
        while (r.state() == rsldt_s::kOpening && n < 1000) {
            r.tick();
            ++n;
            // Summed step by step as the door does, so that rounding builds up alike; n * step
            // would drift away from the door's offset.
            want += c.side * step;
            EXPECT_FLOAT_EQ(r.offset(), want) << n;
            const MobyRecord& m = r.moby(kRsldtDoor);
            // The position is rebuilt from home plus the signed offset along the heading. At
            // heading 0 a backward door with a travel of 3 goes from x = 60 to about 57 while y
            // stays 62.
            EXPECT_NEAR(m.position.x.to_host(), 60.0f + std::cos(c.heading) * want, 1e-4f) << n;
            EXPECT_NEAR(m.position.y.to_host(), 62.0f + std::sin(c.heading) * want, 1e-4f) << n;
            EXPECT_EQ(m.position.z.to_host(), 8.0f);
        }
        // The travel takes three seconds, whatever the scales.
        EXPECT_GE(n, 180);
        // The slide ends when the offset is strictly past the travel, so rounding in 180 sums
        // decides whether one more tick is needed. The offset therefore ends slightly beyond the
        // travel and is not clamped to it.
        EXPECT_LE(n, 182);
        EXPECT_GT(std::fabs(r.offset()), travel);
        EXPECT_EQ(r.state(), rsldt_s::kOpenForGood);
        r.moby(kRsldtMachine).state = 1;
        // Compares the whole record, so a change in position, pvars or state during the 30 ticks
        // would show, even with the machine back in state 1.
        const MobyRecord open = r.moby(kRsldtDoor);
        for (int k = 0; k < 30; ++k) r.tick();
        EXPECT_EQ(r.moby(kRsldtDoor), open) << "open for good";
        EXPECT_EQ(r.sounds(), c.sound ? 1u : 0u);
    }
}

// Negative links and links past the end of the table must be range-checked before the row is read.
// The door has both cuboids here, so link -1 waits instead of being removed.
TEST(RaroviSlidingDoor, LinksThatDoNotOpenIt) {
    for (int32_t link : {-1, -2, -3, 40, 5000}) {
        SCOPED_TRACE(link);
        RsldtRig r;
        // -3: one past the last row.
        r.door(kRaroviSlidingDoorClass, link == -3 ? int32_t(r.ctx.table.size()) : link);
        r.tick();
        // With every other row in state 4, a link that wrongly resolved to one of them would open
        // the door. The door's own row is left out, as writing it would overwrite the state under
        // test.
        for (uint64_t row = 0; row < r.ctx.table.size(); ++row)
            if (row != kRsldtDoor) r.moby(row).state = 4;
        r.hero_at(60, 60, 8);
        for (int k = 0; k < 10; ++k) r.tick();
        EXPECT_EQ(r.state(), rsldt_s::kWaiting);
    }
}

TEST(RaroviSlidingDoor, OnItsCuboidsItOpensWhileTheHeroIsThereAndClosesAfterHim) {
    for (uint16_t class_id : {kRaroviSlidingDoorClass, kRaroviSlidingDoorForwardClass}) {
        SCOPED_TRACE(class_id);
        const bool sound = class_id != kRaroviSlidingDoorForwardClass;
        RsldtRig r;
        // An unlinked door on its cuboids, closed.
        r.door(class_id, -1, 0.3f);
        r.tick();
        // Start-up leaves a door with link -1 waiting, where the cuboids are ignored, so the
        // closed state is set by hand after home has been stored.
        r.moby(kRsldtDoor).state = rsldt_s::kClosed;
        // A leftover offset, to prove that the closed state writes 0 itself and does not just
        // inherit it.
        rsldt_h::set_pvar_f32(r.ctx.table, kRsldtDoor, rsldt_p::kOffset, 0.7f);
        r.hero_at(60, 66, 8);
        r.tick();
        EXPECT_EQ(r.state(), rsldt_s::kClosed) << "the keeping cuboid does not open it";
        EXPECT_EQ(r.offset(), 0.0f) << "closed: no offset";
        r.hero_at(60, 60, 8);
        r.tick();
        ASSERT_EQ(r.state(), rsldt_s::kOpening);
        // Link -1 ends this slide in kOpen, which can close again, whereas the door linked to the
        // machine ended in kOpenForGood.
        const int slide = r.run_while(rsldt_s::kOpening);
        EXPECT_GE(slide, 180);
        EXPECT_LE(slide, 182);
        EXPECT_EQ(r.state(), rsldt_s::kOpen);
        const float open = r.offset();
        r.hero_at(60, 66, 8);
        for (int k = 0; k < 20; ++k) r.tick();
        EXPECT_EQ(r.state(), rsldt_s::kOpen) << "held by the keeping cuboid";
        EXPECT_EQ(r.sounds(), sound ? 1u : 0u);
        // Moving from the keeping to the opening cuboid counts as leaving: an open door tests the
        // keeping cuboid alone. The closing sound plays on this tick, and the offset first changes
        // on the next.
        r.hero_at(60, 60, 8);
        r.tick();
        EXPECT_EQ(r.state(), rsldt_s::kClosing) << "the opening cuboid does not hold it";
        EXPECT_EQ(r.sounds(), sound ? 2u : 0u);
        EXPECT_EQ(r.offset(), open);
        const float l = 0.016666668f;
        float want = open;
        int n = 0;
        while (r.state() == rsldt_s::kClosing && n < 1000) {
            r.tick();
            ++n;
            // Closing walks the offset back towards 0 from either side: a backward door holds a
            // negative offset and adds the step, a forward one subtracts it. What is left at one
            // step or less, say 0.01 against 0.0167, becomes 0, so the door cannot overshoot home.
            // The hero stands in the opening cuboid throughout, and that does not turn the door
            // round.
            want = std::fabs(want) > l ? want - (sound ? -l : l) : 0.0f;
            EXPECT_EQ(r.offset(), want) << n;
        }
        EXPECT_GE(n, 180) << "the last part under a step snaps to 0";
        EXPECT_LE(n, 182);
        EXPECT_EQ(r.state(), rsldt_s::kClosed);
        EXPECT_EQ(r.offset(), 0.0f);
        EXPECT_NEAR(r.moby(kRsldtDoor).position.x.to_host(), 60.0f, 1e-6f);
        EXPECT_NEAR(r.moby(kRsldtDoor).position.y.to_host(), 62.0f, 1e-6f);
        r.tick();
        EXPECT_EQ(r.state(), rsldt_s::kOpening) << "the hero still in the opening cuboid";
        EXPECT_EQ(r.sounds(), sound ? 3u : 0u);
    }
}

TEST(RaroviSlidingDoor, OpenWithoutAKeepingCuboidItClosesAtOnce) {
    RsldtRig r;
    r.door(kRaroviSlidingDoorClass, 2);
    r.tick();
    // Cleared on a door with link 2, because the same change with link -1 would remove the door
    // instead of closing it.
    r.set_i32(kRsldtDoor, rsldt_p::kKeepCuboid, -1);
    r.moby(kRsldtDoor).state = rsldt_s::kOpen;
    r.hero_at(60, 66, 8);
    r.tick();
    EXPECT_EQ(r.state(), rsldt_s::kClosing);
    EXPECT_EQ(r.sounds(), 1u);
}

// Float division by 0 gives infinity or NaN, not a trap. With scale 1 travel and step are both
// infinite, and infinity is not greater than infinity; with scale 0, 0 / 0 is NaN and each
// comparison with it is false. Either way the end test fails and the door stays opening.
TEST(RaroviSlidingDoor, ATemplateScaleOf0SlidesForeverWithoutAFault) {
    struct Case {
        const char* what;
        float door_scale;
    };
    const Case cases[] = {{"scale 1: an infinite travel", 1.0f}, {"scale 0 too: no number", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t class_id : {kRaroviSlidingDoorClass, kRaroviSlidingDoorForwardClass}) {
            RsldtRig r;
            r.door(class_id, int32_t(kRsldtMachine), 0.25f, 0.0f);
            r.moby(kRsldtDoor).scale = rsldt_h::w(c.door_scale);
            r.tick();
            r.moby(kRsldtMachine).state = 4;
            r.tick();
            ASSERT_EQ(r.state(), rsldt_s::kOpening);
            // More than three times the length of a normal slide of about 180 ticks.
            for (int k = 0; k < 600; ++k) r.tick();
            EXPECT_EQ(r.state(), rsldt_s::kOpening) << "never open";
            if (c.door_scale != 0.0f) {
                EXPECT_TRUE(std::isinf(r.offset()));
                EXPECT_EQ(std::signbit(r.offset()), class_id == kRaroviSlidingDoorClass);
                EXPECT_TRUE(std::isinf(r.moby(kRsldtDoor).position.x.to_host()));
            } else {
                EXPECT_TRUE(std::isnan(r.offset()));
            }
            EXPECT_EQ(r.moby(kRsldtDoor).position.z.to_host(), 8.0f) << "the height stays home's";
        }
    }
}

// This door has link -1 and no cuboids, so with a full block its first tick would remove it. An
// unchanged record shows that the size check comes before the removal.
TEST(RaroviSlidingDoor, ABlockShorterThan32BytesDoesNothing) {
    RsldtRig r;
    r.door(kRaroviSlidingDoorClass, -1, 0.0f, 1.0f, kRsldtDoor, -1, -1);
    r.moby(kRsldtDoor).pvars.resize(31);
    const MobyRecord before = r.moby(kRsldtDoor);
    r.tick();
    EXPECT_EQ(r.moby(kRsldtDoor), before) << "not even removed";
}

// The other tests call the routine directly; this one ties the registry to that same function.
TEST(RaroviSlidingDoor, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U477 196"), &rarovi_sliding_door_update);
}

// ---- Headless ------------------------------------------------------------------------

// Three doors for 600 ticks: a class-196 door on the machine (which reaches
// state 4 at tick 40), a class-197 door on the cuboids (put closed at start)
// and a class-1958 one too, facing the other way at twice the template
// scale. The hero walks into the opening cuboid at 20, over to the keeping
// cuboid at 150 and away at 260, back at 300 while the doors close (they
// open again once shut), and away at 500.
struct RsldtRun {
    RsldtRig rig;
    RsldtRun() {
        rig.door(kRaroviSlidingDoorClass, int32_t(kRsldtMachine), 0.4f);
        rig.door(kRaroviSlidingDoorForwardClass, -1, 1.0f, 1.0f, kRsldtDoorB);
        rig.door(kRaroviSlidingDoorWideClass, -1, -2.0f, 2.0f, kRsldtDoorC);
    }
    // The script acts before the doors tick, so a door reacts to a change within the same t.
    void tick(uint64_t t) {
        if (t == 40) rig.moby(kRsldtMachine).state = 4;
        if (t == 20 || t == 300) rig.hero_at(60, 60, 8);
        if (t == 150) rig.hero_at(60, 66, 8);
        if (t == 260 || t == 500) rig.hero_at(0, 0, 8);
        for (uint64_t row : {kRsldtDoor, kRsldtDoorB, kRsldtDoorC}) {
            rig.tick(row);
            // Done after the first tick, since that tick stores home; closing the doors earlier
            // would skip start-up. The linked door is left waiting for its machine.
            if (t == 0 && row != kRsldtDoor) rig.moby(row).state = rsldt_s::kClosed;
        }
    }
};

// Covers what the doors change: state, position and pvars, plus the total event count, which
// catches a missing or extra sound. Reordering these fields changes each digest.
void rsldt_digest(Digest& d, const std::unique_ptr<RsldtRun>& r) {
    for (uint64_t s : {kRsldtDoor, kRsldtDoorB, kRsldtDoorC}) {
        const MobyRecord& m = r->rig.moby(s);
        d.add(m.state, m.position, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

// These values hold for the script in RsldtRun::tick, the door set-up and the field order of
// rsldt_digest together; a change to one of them needs new pins.
const test::GoldenDigests kRsldtGoldens[] = {
    {"RaroviSlidingDoor", 600, 0x6238c2765d0ac44d,
     {0xd1da01d242062b64, 0x695d777af9d69ceb, 0xc44a09cdb158d8dd, 0xf33ebbd9b6128b44, 0x9ec706f16a0c3604,
      0xf2ab1e5308075bd7, 0x122d276c9cd5d920, 0xf7e3ff23ee845173, 0x18a2dd485c5c84aa, 0x59cd6e2281c83643,
      0xfc56703a019dae0b}},
};

TEST(RaroviSlidingDoorHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RsldtRun>(); };
    const auto tick = [](std::unique_ptr<RsldtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rsldt_digest, 600);
    // A second run from a fresh build must match the first, which shows up state carried over
    // between runs or uninitialised data.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsldt_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRsldtGoldens, "RaroviSlidingDoor", digests));
    // Guards against pinning a run in which the doors hardly move, which would repeat just as
    // well.
    EXPECT_GT(test::distinct_digests(digests), 200u);
    RsldtRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_EQ(run.rig.state(kRsldtDoor), rsldt_s::kOpenForGood);
    // Both cuboid doors open at 20, are open by about 202, start closing at 260 when the hero
    // leaves, shut near 441 and open again, as he has been back since 300. That slide would last
    // until about 622, so tick 600 finds them still opening; his leaving at 500 does not stop it.
    // The doubled template scale changes the distance of the third door, not its timing.
    EXPECT_EQ(run.rig.state(kRsldtDoorB), rsldt_s::kOpening);
    EXPECT_EQ(run.rig.state(kRsldtDoorC), rsldt_s::kOpening);
    EXPECT_EQ(run.rig.sounds(kRsldtDoor), 1u);
    EXPECT_EQ(run.rig.sounds(kRsldtDoorB), 0u) << "class 197 is silent";
    EXPECT_EQ(run.rig.sounds(kRsldtDoorC), 3u) << "two openings, one closing";
}

}  // namespace
}  // namespace qz::game
