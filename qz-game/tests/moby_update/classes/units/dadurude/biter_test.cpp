// The dadurude biter: the block length that wakes it, its four starts, the
// leap's vertical speed against a plain model, the hidden rider that shows
// when its carrier wakes (or goes when the carrier ends first), the crowd
// on the deck, the ignored hit while dying, and a headless run per start
// mode (ground, lurk, swim, carrier), pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/biter.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dadurude_biter_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace dbt_pv = dadurude_biter_pvar;
namespace dbt_st = dadurude_biter_state;
constexpr uint64_t kBi = 1;

// One biter in row 1 at (110, 110) with a fixed seed, so the random draws of its start repeat from
// run to run. Tests change its block before the first step to choose the start, or afterwards to
// set up a later state by hand.
struct BiterRig : test::DadurudeBiterField {
    BiterRig() {
        biter(kBi, 110, 110);
        ctx.seed = 0xB17E1246u;
    }
    // Must be called before the first step, which is the one that reads the start mode. A region
    // of -1 is stored as all ones and stands for no region.
    void mode(int32_t m, int32_t region = -1) {
        pvar_write_u32(ctx.table, kBi, dbt_pv::kStartMode, uint32_t(m));
        pvar_write_u32(ctx.table, kBi, dbt_pv::kLurkRegion, uint32_t(region));
    }
    void on_carrier() { pvar_write_u32(ctx.table, kBi, dbt_pv::kCarrier, uint32_t(test::kBiterCarrier)); }
    // Compares with a threshold, not one value: every state from kRemovedStatic up counts as
    // removed.
    bool gone(uint64_t r = kBi) { return moby(r).state >= moby_state::kRemovedStatic; }
};

// The two sizes sit on either side of the limit. At 703 the whole record must compare equal and
// the seed must not move, which shows that no random number was drawn either; at 704 the biter
// reaches its idle state in the same single call.
TEST(DadurudeBiter, ABlockShorterThan704BytesLeavesEverythingAlone) {
    for (const uint64_t size : {703u, 704u}) {
        BiterRig r;
        r.moby(kBi).pvars.resize(size);
        const MobyRecord before = r.moby(kBi);
        const uint32_t seed = r.ctx.seed;
        dadurude_biter_update(r.ctx, kBi);
        if (size == 703) {
            EXPECT_EQ(r.moby(kBi), before);
            EXPECT_EQ(r.ctx.seed, seed);
        } else {
            EXPECT_EQ(r.moby(kBi).state, dbt_st::kIdle);
        }
    }
}

TEST(DadurudeBiter, ItStartsInOneOfFourWays) {
    struct Case {
        const char* what;
        int32_t mode, region;
        bool carrier;
        uint8_t state;
        ch::Vec4 position, home;
    };
    // Each biter is first placed at z 9.5, so the expected height shows which start ran: the
    // ground start drops it to the floor at 8, while the rider keeps 9.5. The lurker waits 1 below
    // its home, at 7 under 8. Without a region the home reads as zero and the same 1 is still
    // taken off, which gives z -1.
    const Case cases[] = {
        {"on the ground: snapped to the floor", 0, -1, false, dbt_st::kIdle, {110, 110, 8, 0}, {110, 110, 8, 0}},
        {"lurking below the region's first point", 1, test::kBiterLurkRegion, false, dbt_st::kLurk, {110, 116, 7, 0},
         {110, 112, 8, 0}},
        {"lurking without a region", 1, -1, false, dbt_st::kLurk, {0, 0, -1, 0}, {0, 0, 0, 0}},
        {"swimming from the path's first point", 2, test::kBiterSwimRegion, false, dbt_st::kSwim, {130, 96, 8.5f, 0},
         {0, 0, 0, 0}},
        {"riding the carrier, hidden", 0, -1, true, dbt_st::kRiding, {110, 110, 9.5f, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.place(kBi, 110, 110, 9.5f);
        r.mode(c.mode, c.region);
        // The carrier link is set while the mode stays 0, so it is the link, not the mode, that
        // makes the biter a rider.
        if (c.carrier) r.on_carrier();
        r.step(kBi);
        const MobyRecord& m = r.moby(kBi);
        EXPECT_EQ(m.state, c.state) << c.what;
        EXPECT_EQ(ch::vec(m.position), c.position) << c.what;
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kBi, dbt_pv::kHome), c.home) << c.what;
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kBi, dbt_pv::kHealth), 2.0f) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBi, dbt_pv::kWalker), 512u) << c.what << ": the later write wins";
        if (c.carrier) {
            EXPECT_NE(m.flags & moby_flag::kSimple, 0) << c.what;
            EXPECT_EQ(m.always_active, 0) << c.what;
            // The start draws this threshold at random from -3 up to but not including 3. Tests
            // that need a leap on a given tick therefore overwrite it after the first step.
            const float t = ch::pvar_f32(r.ctx.table, kBi, dbt_pv::kLeapOff);
            EXPECT_TRUE(t >= -3.0f && t < 3.0f) << c.what;
        }
    }
}

// The leap's vertical speed lands it at the target's height after n ticks
// of gravity 1/180: v = g n / 2 + (target z - z) / n.
TEST(DadurudeBiter, TheLeapEndsAtItsTargetsHeight) {
    struct Case {
        float n, z, target_z;
    };
    // With g = 0.0055555557 the first case gives g * 60 / 2 = 0.1667. Climbing from 7 to 8 adds
    // 1/60 for 0.1833, and falling from 9 to 8 in 30 ticks gives 0.0833 - 0.0333 = 0.05. Zero
    // ticks must give 0 rather than divide by zero.
    for (const Case c : {Case{60, 8, 8}, Case{60, 7, 8}, Case{30, 9, 8}, Case{1, 8, 8}, Case{0, 8, 9}}) {
        const float v = dadurude_biter_leap_speed(c.n, c.z, c.target_z);
        if (c.n == 0) {
            EXPECT_EQ(v, 0.0f);
            continue;
        }
        const double model = 0.0055555557 * c.n / 2 + (double(c.target_z) - c.z) / c.n;
        EXPECT_NEAR(v, model, 1e-6) << c.n << " " << c.z;
        // The flight itself: n ticks of gravity from v end where they began plus dz.
        double z = c.z, vz = v;
        // The step moves first and applies gravity after, so n ticks lose g * n * (n - 1) / 2
        // instead of g * n * n / 2. The flight thus ends g * n / 2 above the target, 0.1667 for 60
        // ticks, and the check below adds that amount.
        for (int k = 0; k < int(c.n); ++k) {
            z += vz;
            vz -= 0.0055555557;
        }
        EXPECT_NEAR(z, c.target_z + 0.0055555557 * c.n / 2, 1e-4) << "within half a step of gravity";
    }
    EXPECT_NEAR(dadurude_biter_leap_speed(60, 8, 8), 0.1667f, 1e-4f) << "four units in 60 ticks";
}

TEST(DadurudeBiter, ARiderShowsWhenItsCarrierWakesAndGoesWhenItEndsFirst) {
    struct Case {
        const char* what;
        uint8_t carrier_state;
        bool shown, gone;
    };
    // Only the carrier's state differs between the cases: 1 asleep, 2 awake, 5 ended. It is
    // written after the first step, once the biter is already riding and hidden.
    const Case cases[] = {
        {"carrier asleep", 1, false, false},
        {"carrier awake", 2, true, false},
        {"carrier ended while the rider was hidden", 5, false, true},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.on_carrier();
        r.step(kBi);
        ASSERT_EQ(r.moby(kBi).state, dbt_st::kRiding);
        r.moby(test::kBiterCarrier).state = c.carrier_state;
        // The count is taken just before the deciding step, so an explosion posted by that step
        // would show as a larger count.
        const uint64_t events = r.game().moby_events.size();
        r.step(kBi);
        EXPECT_EQ(r.gone(), c.gone) << c.what;
        if (!c.gone) {
            // Shown means two things together: the simple flag is cleared and always_active is 1.
            // A change that sets one without the other fails here.
            EXPECT_EQ((r.moby(kBi).flags & moby_flag::kSimple) == 0, c.shown) << c.what;
            EXPECT_EQ(r.moby(kBi).always_active, c.shown ? 1 : 0) << c.what;
        } else {
            EXPECT_EQ(r.game().moby_events.size(), events) << c.what << ": no explosion";
        }
    }
}

TEST(DadurudeBiter, AtMostFiveOfAGroupAreOffTheCarrier) {
    // The leaping biter itself counts toward the five. With four others off the carrier it becomes
    // the fifth and may go; with five it has to stay riding.
    for (const uint64_t others : {4u, 5u}) {
        BiterRig r;
        r.on_carrier();
        r.place(kBi, 104, 104, 8);
        r.step(kBi);
        r.moby(test::kBiterCarrier).state = 2;
        // The biter sits at offset 0 along the carrier, and 0 is below a threshold of 2, so its
        // window is open and the crowd alone decides the outcome.
        ch::set_pvar_f32(r.ctx.table, kBi, dbt_pv::kLeapOff, 2.0f);
        std::vector<uint64_t> rows{kBi};
        for (uint64_t k = 0; k < others; ++k) {
            const uint64_t row = 10 + k;
            r.biter(row, 100, 100);
            // The others are put on the deck by hand and never stepped, so their number stays
            // fixed while the rider makes its choice.
            r.moby(row).state = dbt_st::kDeck;
            rows.push_back(row);
        }
        r.group(2, std::initializer_list<uint64_t>{});
        auto& list = *r.game().groups.groups[2];
        for (uint64_t row : rows) {
            // Rows go in ahead of the list's last entry, which has to stay last. The moby's own
            // group number is set as well, so the list and the records agree.
            list.insert(list.end() - 1, uint16_t(row));
            r.moby(row).group = 2;
        }
        r.hero_at(106, 104);
        r.step(kBi);
        EXPECT_EQ(r.moby(kBi).state, others > 4 ? dbt_st::kRiding : dbt_st::kLeapOff) << others << " others off";
    }
}

// Dying on the ground (11) a hit is ignored entirely; dying on the deck
// (18) it is still taken.
TEST(DadurudeBiter, AHitWhileDyingOnTheGroundIsIgnoredEntirely) {
    for (const uint8_t state : {dbt_st::kDying, dbt_st::kDeckDying}) {
        BiterRig r;
        // The first step takes the biter through its start, which fills in its health of 2.0.
        // Setting the dying state before that would be overwritten by the start.
        r.step(kBi);
        r.moby(kBi).state = state;
        r.hit(kBi, 1.0f, false);
        r.step(kBi);
        // A hit of 1.0 leaves 2.0 in the ground case and 1.0 in the deck case.
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kBi, dbt_pv::kHealth), state == dbt_st::kDying ? 2.0f : 1.0f) << int(state);
        // The damage slot is back at 255 in both cases, so an ignored hit is still consumed and
        // can't be taken on a later tick.
        EXPECT_EQ(r.moby(kBi).damage_slot, 255) << int(state);
    }
}

TEST(DadurudeBiter, AKillingHitReportsTheKillAndBlowsItUp) {
    BiterRig r;
    r.step(kBi);
    // 3.0 is more than the 2.0 the biter starts with, so one hit is enough to kill.
    r.hit(kBi, 3.0f, false);
    r.step(kBi);
    EXPECT_EQ(r.moby(kBi).state, dbt_st::kDying);
    // The kill is recorded under the level and the biter's row as soon as it starts dying, well
    // before the body is removed.
    EXPECT_TRUE(r.game().destroyed_ids.contains({int32_t(r.game().current_level), int16_t(kBi)}));
    // The bound of 300 ticks keeps a biter that never lands from hanging the test.
    for (int t = 0; t < 300 && !r.gone(); ++t) r.step(kBi);
    EXPECT_TRUE(r.gone()) << "its flight ends in the explosion";
}

TEST(DadurudeBiter, TheRegistryRowRunsTheBiter) {
    // Finds the routine through the registry row instead of naming it, so a row bound to another
    // routine fails here even when direct calls to the biter pass.
    const UnitRoutine routine = test::only_row_routine("U375 1246");
    ASSERT_NE(routine, nullptr);
    BiterRig r;
    routine(r.ctx, kBi);
    EXPECT_EQ(r.moby(kBi).state, dbt_st::kIdle);
}

TEST(DadurudeBiter, ATargetMoreThan3BelowIsLostButNotOneAbove) {
    struct Case {
        float hero_z;
        bool lost;
    };
    // The biter stands on the floor at z 8, so the limit lies at 5: a hero at 4.9 is lost and one
    // at 5.1 is kept. At z 20 the hero is 12 above and still kept, so the limit works downward
    // only.
    for (const Case c : {Case{4.9f, true}, Case{5.1f, false}, Case{20.0f, false}}) {
        BiterRig r;
        r.step(kBi);
        r.hero_at(113, 110, c.hero_z);
        r.moby(kBi).anim.advance_flags = 0;
        r.step(kBi);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBi, dbt_pv::kTargetCode) == 2, c.lost) << c.hero_z;
    }
}

TEST(DadurudeBiter, AnAlertWidensTheRangeBy64AndAlertsAnIdleBiter) {
    BiterRig r;
    r.step(kBi);
    // The hero is about 56.6 away, outside the plain range of 10 but inside the widened 10 + 64 =
    // 74.
    r.hero_at(150, 150);
    pvar_write_u32(r.ctx.table, kBi, dbt_pv::kAlertRequest, 1);
    r.step(kBi);
    EXPECT_EQ(ch::pvar_f32(r.ctx.table, kBi, dbt_pv::kRange), 74.0f);
    EXPECT_GT(ch::pvar_i32(r.ctx.table, kBi, dbt_pv::kAlert), 170);
    // The request is used up by the tick that reads it; what lasts is the alert value checked
    // above.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBi, dbt_pv::kAlertRequest), 0u);
    // Idle is set by hand while no request is pending, so the change to alerted on the next step
    // comes from the alert still in force.
    r.moby(kBi).state = dbt_st::kIdle;
    r.step(kBi);
    EXPECT_EQ(r.moby(kBi).state, dbt_st::kAlerted);
}

TEST(DadurudeBiter, TheChaseTurnsIntoTheBiteOnAWrapTickWithoutAHop) {
    BiterRig r;
    r.step(kBi);
    r.hero_at(115, 110);
    // The animation fields are set by hand and the routine is called directly, so it sees exactly
    // this sequence, frame and flag.
    MobyRecord& m = r.moby(kBi);
    m.state = dbt_st::kChase;
    m.anim.current_sequence = m.anim.target_sequence = 1;
    m.anim.current_frame = 12;  // inside the hop's moving frames
    // Flag 2 marks the tick on which the sequence wraps. Frame 12 would normally move the biter
    // along, so an unchanged position shows that the switch to the bite comes before the hop.
    m.anim.advance_flags = 2;
    const Ps2Vec before = m.position;
    dadurude_biter_update(r.ctx, kBi);
    EXPECT_EQ(r.moby(kBi).state, dbt_st::kBite);
    EXPECT_EQ(r.moby(kBi).position, before) << "no hop on the switching tick";
}

// A rider leaps only while its coordinate along the carrier's first axis
// lies strictly between -3.1 and its own threshold.
TEST(DadurudeBiter, ARiderLeapsOnlyInsideItsWindow) {
    struct Case {
        float along, threshold;
        bool leaps;
    };
    // The bounds are probed from both sides. An offset of 2.0 against a threshold of 2.0 stays, as
    // the comparison is strict. A threshold of -3.05 leaves a window 0.05 wide, in which -3.08
    // leaps and -3.0 does not.
    const Case cases[] = {{0.0f, 2.0f, true},    {-3.2f, 2.0f, false}, {-3.05f, 2.0f, true},
                          {2.5f, 2.0f, false},   {2.0f, 2.0f, false},  {-3.08f, -3.05f, true},
                          {-3.0f, -3.05f, false}};
    for (const Case& c : cases) {
        BiterRig r;
        r.on_carrier();
        r.step(kBi);
        r.moby(test::kBiterCarrier).state = 2;
        r.place(kBi, 104 + c.along, 104, 8);
        // Written after the first step, because the start draws its own value for this field.
        ch::set_pvar_f32(r.ctx.table, kBi, dbt_pv::kLeapOff, c.threshold);
        r.hero_at(106, 104);
        r.step(kBi);
        EXPECT_EQ(r.moby(kBi).state, c.leaps ? dbt_st::kLeapOff : dbt_st::kRiding) << c.along << " " << c.threshold;
    }
}

// The swimmer bites (what lies within 0.55 of it) only on a tick whose
// phase is exactly 0 with sequence 6 and the hero within 4.0 on the ground;
// its sequences 4 to 7 cycle by the hero's distance.
TEST(DadurudeBiter, TheSwimmerBitesOnlyAtPhaseZeroOfSequence6) {
    struct Case {
        uint8_t sequence;
        float phase, hero_dx;
        bool bites;
        uint8_t next;
    };
    // The first three cases change one condition at a time: all met, phase off zero, hero too far.
    // The rest trace the cycle: 4 goes to 5 with the hero at 5 but holds at 7, 5 goes to 6, 6 goes
    // to 7 at 9 but holds at 5, and 7 returns to 4.
    const Case cases[] = {
        {6, 0.0f, 0.6f, true, 6}, {6, 0.25f, 0.6f, false, 6}, {6, 0.0f, 5.0f, false, 6},
        {6, 0.0f, 9.0f, false, 7}, {4, 0.0f, 5.0f, false, 5}, {4, 0.0f, 7.0f, false, 4},
        {5, 0.0f, 7.0f, false, 6}, {7, 0.0f, 0.6f, false, 4},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.mode(2, test::kBiterSwimRegion);
        r.step(kBi);
        ASSERT_EQ(r.moby(kBi).state, dbt_st::kSwim);
        // With a solid of 0.5 the hero can be hit at 0.6, although its position lies just past the
        // bite's 0.55.
        r.solid(r.ctx.hero_slot, 0.5f);
        const ch::Vec4 p = ch::vec(r.moby(kBi).position);
        r.hero_at(p[0] + c.hero_dx, p[1], p[2]);
        r.follow(r.ctx.hero_slot);
        // The hero's slot is emptied first, so a damage entry found after the update can only come
        // from this tick's bite.
        r.moby(r.ctx.hero_slot).damage_slot = 255;
        MobyRecord& m = r.moby(kBi);
        m.anim.current_sequence = m.anim.target_sequence = c.sequence;
        m.anim.phase = ch::w(c.phase);
        dadurude_biter_update(r.ctx, kBi);
        const bool bit = damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot).has_value();
        EXPECT_EQ(bit, c.bites) << int(c.sequence) << " " << c.phase << " " << c.hero_dx;
        EXPECT_EQ(r.moby(kBi).anim.target_sequence, c.next) << int(c.sequence) << " " << c.phase << " " << c.hero_dx;
    }
}

// Leaping off, the carrier's own motion (its vector at 112) is added to the
// leap's step.
TEST(DadurudeBiter, TheLeapOffCarriesTheCarriersMotion) {
    for (const float carried : {0.0f, 0.25f}) {
        BiterRig r;
        r.on_carrier();
        r.step(kBi);
        r.place(kBi, 104, 104, 9);
        r.moby(kBi).state = dbt_st::kLeapOff;
        // The leap vector is written by hand with x 0.05 and z 0.1, so the expected step is known
        // without depending on how a leap is aimed.
        ch::set_pvar_vec(r.ctx.table, kBi, dbt_pv::kLeap, {0.05f, 0.0f, 0.1f, 0.0f});
        ch::set_pvar_vec(r.ctx.table, test::kBiterCarrier, 112, {carried, 0.0f, 0.0f, 0.0f});
        dadurude_biter_update(r.ctx, kBi);
        // The comparison is exact, so the sum keeps the order of the additions; grouping the terms
        // another way could round differently. With 0.25 carried, x goes from 104 to about 104.3.
        EXPECT_EQ(ch::f(r.moby(kBi).position.x), (104.0f + 0.05f) + carried) << carried;
        EXPECT_EQ(ch::f(r.moby(kBi).position.z), 9.1f);
        // The height rose by the full 0.1, so the move uses the speed from before gravity, and
        // 0.0944 is what the next tick will use.
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kBi, dbt_pv::kLeap + 8), 0.1f - 0.0055555557f) << "gravity, unscaled";
    }
}

// A swimmer keeps a metre below its carrier's height: its goal's height is
// capped there, and it sinks toward it at most 1/15 a tick.
TEST(DadurudeBiter, ASwimmerStaysBelowItsCarrier) {
    for (const bool carried : {false, true}) {
        BiterRig r;
        r.mode(2, test::kBiterSwimRegion);
        if (carried) r.on_carrier();
        r.step(kBi);
        ASSERT_EQ(r.moby(kBi).state, dbt_st::kSwim);
        // The hero is put far away so that the swimmer has no one near to react to and only the
        // carrier's cap can change its height.
        r.hero_at(150, 150);
        const float z = ch::f(r.moby(kBi).position.z);
        dadurude_biter_update(r.ctx, kBi);
        // The swimmer starts at 8.5. With a carrier one tick brings it to about 8.4333, a full
        // 1/15, which shows the cap is approached and not jumped to; without one the height must
        // not change at all.
        EXPECT_EQ(ch::f(r.moby(kBi).position.z), carried ? z - 0.06666667f : z) << carried;
    }
}

TEST(DadurudeBiter, AWanderingBiterThatSeesItsTargetChasesIt) {
    BiterRig r;
    r.step(kBi);
    // The state is set after the start step, and the hero then appears 3 away, inside the plain
    // range of 10.
    r.moby(kBi).state = dbt_st::kWander;
    r.hero_at(113, 110);
    r.step(kBi);
    EXPECT_EQ(r.moby(kBi).state, dbt_st::kChase);
    EXPECT_EQ(r.moby(kBi).anim.target_sequence, 1);
}

// On the deck the chase turns into the bite on a wrap tick within 12.0.
TEST(DadurudeBiter, OnTheDeckTheChaseBitesWithin12) {
    for (const float dx : {11.5f, 12.5f}) {
        BiterRig r;
        r.step(kBi);
        r.place(kBi, 100, 110, 8);
        r.hero_at(100 + dx, 110);
        pvar_write_u32(r.ctx.table, kBi, dbt_pv::kTerritory, 0xFFFFFFFFu);
        // A sight of 20 covers both distances, so the hero is seen at 12.5 as well and the result
        // depends on the bite's reach alone.
        ch::set_pvar_f32(r.ctx.table, kBi, dbt_pv::kSight, 20.0f);
        MobyRecord& m = r.moby(kBi);
        m.state = dbt_st::kDeckChase;
        // Without the wrap flag the chase would go on even at 11.5.
        m.anim.advance_flags = 2;
        dadurude_biter_update(r.ctx, kBi);
        EXPECT_EQ(r.moby(kBi).state, dx < 12.0f ? dbt_st::kDeckBite : dbt_st::kDeckChase) << dx;
    }
}

// With a carrier, a biter below the carrier's height + 0.5 explodes, except
// in the states that leave or fly off it.
TEST(DadurudeBiter, ABiterBelowItsCarrierExplodesUnlessFlying) {
    struct Case {
        uint8_t state;
        bool gone;
    };
    for (const Case c : {Case{dbt_st::kIdle, true}, Case{dbt_st::kAlerted, true}, Case{dbt_st::kKnocked, false},
                         Case{dbt_st::kLeapOff, false}, Case{dbt_st::kDeck, true}}) {
        BiterRig r;
        r.step(kBi);
        // The carrier is linked after the start step; linked before it, the biter would begin as a
        // hidden rider instead of on the ground.
        r.on_carrier();
        // One height of 7.4 serves all five cases, so the outcome depends on the state alone:
        // idle, alerted and deck biters go, while knocked and leaping ones survive.
        r.place(kBi, 110, 110, 7.4f);
        r.moby(kBi).state = c.state;
        dadurude_biter_update(r.ctx, kBi);
        EXPECT_EQ(r.gone(), c.gone) << int(c.state);
    }
}

// The rider leaps to the side of the carrier it sits on: along the
// carrier's second axis, on the sign of its own offset there.
TEST(DadurudeBiter, ARiderLeapsToItsOwnSideOfTheCarrier) {
    for (const float side : {-0.5f, 0.5f}) {
        BiterRig r;
        r.on_carrier();
        r.step(kBi);
        r.moby(test::kBiterCarrier).state = 2;
        // An offset of 0 along the first axis keeps the biter inside its window, and the 0.5 to
        // either side sets the sign under test.
        r.place(kBi, 104, 104 + side, 8);
        ch::set_pvar_f32(r.ctx.table, kBi, dbt_pv::kLeapOff, 2.0f);
        r.hero_at(106, 104);
        r.step(kBi);
        ASSERT_EQ(r.moby(kBi).state, dbt_st::kLeapOff);
        // The leap is a vector of floats, so byte 4 is its y part, the carrier's second axis here.
        const float vy = ch::pvar_f32(r.ctx.table, kBi, dbt_pv::kLeap + 4);
        EXPECT_EQ(vy > 0.0f, side > 0.0f) << side;
    }
}

TEST(DadurudeBiter, OnlyADrawnBiterNearTheCameraGetsItsShadow) {
    for (const uint8_t drawn : {0, 1}) {
        BiterRig r;
        // The hero is 2 away in both cases, so the drawn mark is the one thing that differs.
        r.moby(kBi).always_active = drawn;
        r.hero_at(112, 110);
        r.step(kBi);
        EXPECT_EQ(r.moby(kBi).shadow_byte, drawn ? 22 : 0) << int(drawn);
    }
}

// ---- A headless run per start mode ---------------------------------------------------

struct BiterRun : test::DadurudeBiterField {
    static constexpr uint64_t kA = 1, kB = 2, kC = 3;
    int32_t start;
    uint64_t bites = 0;
    // Three biters start at (104, 103), (108, 100) and (112, 103). Mode 3 is not a start mode of
    // its own: it writes 0 and links the carrier, which is enough to make riders.
    explicit BiterRun(int32_t mode) : start(mode) {
        for (uint64_t r : {kA, kB, kC}) {
            biter(r, 100.0f + 4.0f * float(r), 100.0f + 3.0f * float(r % 2));
            pvar_write_u32(ctx.table, r, dadurude_biter_pvar::kStartMode, uint32_t(mode == 3 ? 0 : mode));
        }
        // Row 1 alone is given a lurk region.
        if (mode == 1) pvar_write_u32(ctx.table, kA, dadurude_biter_pvar::kLurkRegion, uint32_t(test::kBiterLurkRegion));
        // Swimmers read their path from the same field that names a lurker's region.
        if (mode == 2)
            for (uint64_t r : {kA, kB, kC})
                pvar_write_u32(ctx.table, r, dadurude_biter_pvar::kLurkRegion, uint32_t(test::kBiterSwimRegion));
        if (mode == 3)
            for (uint64_t r : {kA, kB, kC}) {
                pvar_write_u32(ctx.table, r, dadurude_biter_pvar::kCarrier, uint32_t(test::kBiterCarrier));
                // The riders sit at x 104.5, 105 and 105.5, so they have different offsets along
                // the carrier.
                place(r, 104.0f + float(r) * 0.5f, 104.0f, 8.0f);
            }
        group(1, {kA, kB, kC});
        solid(ctx.hero_slot, 0.5f);
        hero_at(118, 118);
        ctx.seed = 0x1246u + uint32_t(mode);
    }
    // One script drives all four modes. The hero closes in over 150 ticks, stays until 400 and
    // then leaves; the carrier wakes at 60, row 1 gets an alert request at 200, row 2 a light hit
    // at 250 and row 3 a killing one at 320. Moving any of these times changes the pinned digests.
    void tick(uint64_t t) {
        ctx.frame = t;
        const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
        // Halfway, at tick 75, the hero is at (113, 112).
        if (t < 150) hero_at(lerp(118, 108, float(t) / 150.0f), lerp(118, 106, float(t) / 150.0f));
        else if (t < 400) hero_at(108, 106);
        else hero_at(150, 150);
        follow(ctx.hero_slot);
        if (t == 60) moby(test::kBiterCarrier).state = 2;
        if (t == 250) hit(kB, 0.5f, true);
        if (t == 320) hit(kC, 3.0f, false);
        if (t == 200) pvar_write_u32(ctx.table, kA, dadurude_biter_pvar::kAlertRequest, 1);
        // Cleared before the biters run, so the count below is of ticks on which the hero was hit,
        // not of single bites.
        moby(ctx.hero_slot).damage_slot = 255;
        // The carrier steps first, so the riders work from its state of this tick.
        carrier_step();
        for (uint64_t r : {kA, kB, kC}) step(r);
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++bites;
    }
};

// The seed is part of the digest, so one random draw more or less shows up even when no biter
// looks different. Adding, removing or reordering a field here changes all the pinned values.
void biter_digest(Digest& d, const std::unique_ptr<BiterRun>& f) {
    for (uint64_t r : {BiterRun::kA, BiterRun::kB, BiterRun::kC}) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.anim.speed, m.scale,
              m.damage_slot, m.colour, m.always_active, m.kept_in_grid, m.shadow_byte);
    }
    d.add(f->ctx.seed, f->bites, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kBiterGoldens[] = {
    {"BitersGround", 600, 0x3217f0c22751265b,
     {0x8820a9e564cebb87, 0xfba38a4614f49d56, 0xc24a8fb985956a10, 0x2bb79dd228ab1a85, 0xc0c75b552e88e6bf,
      0x46fdfd9d9aa31686, 0xf3c53fa136a6f11a, 0x92c44a0c56edc998, 0x952fb83610491401, 0x4c440f0914e34d2c,
      0xe2b0be3c90d72d6d}},
    {"BitersLurk", 600, 0x460664a4506af8fc,
     {0xb32edd22e1924756, 0xb3d59638f7020f3c, 0x7780cea28b24708d, 0xdbbab0c5843b8b1b, 0x68a90a8b5cfbea6b,
      0xaa1e8980d34bee44, 0xef365c279bef209c, 0xc3074896f24b71df, 0x49a2835c352b6604, 0xdf66b922390d5d6c,
      0x4fc2ad0c67026ccc}},
    {"BitersSwim", 600, 0x51c7c33138b4e28d,
     {0xff17171b644883e1, 0xcb03626a3ad673e3, 0x3bb682a9085f4835, 0x9242a9ba490c6156, 0xda667932bfd749d3,
      0xbadd38890c5d52d1, 0x62c5884d6e9c3b9b, 0x81215f680fcaad39, 0xb9b92aaa46d878b5, 0x3ea0cb8e7eebe2b6,
      0xc9d1cffe897a856d}},
    {"BitersCarrier", 600, 0x29ded9633a1c39eb,
     {0x00c43ed250051ef6, 0x764f6fe2233714f6, 0x250de349da688234, 0xc67574373bd3de51, 0xe1d37fc44c678260,
      0xb93fa81be4f55e3e, 0xb1c1f88c27aa606f, 0x9d99400af31d744c, 0x8f2c5e4c1d26fac4, 0x1bbbfb0ad500fad3,
      0xd3d25e564d86c273}},
};

TEST(DadurudeBiterHeadless, EachStartModeRunsRepeatablyAndAsPinned) {
    const char* names[] = {"BitersGround", "BitersLurk", "BitersSwim", "BitersCarrier"};
    for (int32_t mode = 0; mode < 4; ++mode) {
        const auto build = [mode] { return std::make_unique<BiterRun>(mode); };
        const auto tick = [](std::unique_ptr<BiterRun>& f, uint64_t t) { f->tick(t); };
        const auto digests = test::run_headless(build, tick, biter_digest, 600);
        // The two checks catch different things: a second run that differs means something outside
        // the seed and the script leaks in, while a mismatch with the pinned row means the
        // behaviour changed.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, biter_digest, 600))) << names[mode];
        EXPECT_TRUE(test::matches_golden(kBiterGoldens, names[mode], digests));
    }
}

TEST(DadurudeBiterHeadless, EachStartModeGoesThroughItsStates) {
    struct Case {
        int32_t mode;
        std::vector<uint8_t> states;
    };
    // These are states each mode has to pass through, not the full list, so visiting others is
    // allowed.
    const Case cases[] = {
        {0, {dbt_st::kIdle, dbt_st::kChase, dbt_st::kBite, dbt_st::kKnocked, dbt_st::kDying}},
        {1, {dbt_st::kLurk, dbt_st::kLeapOut, dbt_st::kIdle}},
        {2, {dbt_st::kSwim}},
        {3, {dbt_st::kRiding, dbt_st::kLeapOff, dbt_st::kDeck}},
    };
    for (const Case& c : cases) {
        BiterRun f(c.mode);
        // One counter for each value a byte can hold, so no state can index past the end. Three
        // biters over 600 ticks add up to 1800 counts.
        std::array<uint32_t, 256> seen{};
        for (uint64_t t = 0; t < 600; ++t) {
            f.tick(t);
            for (uint64_t r : {BiterRun::kA, BiterRun::kB, BiterRun::kC}) ++seen[f.moby(r).state];
        }
        // Lists the states that were visited with their counts, so a failed check shows where the
        // run went instead.
        std::string got;
        for (size_t s = 0; s < seen.size(); ++s)
            if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
        for (uint8_t s : c.states) EXPECT_GT(seen[s], 0u) << "mode " << c.mode << " state " << int(s) << "; " << got;
    }
}

}  // namespace
}  // namespace qz::game
