// The zezadu bolt thrower and its bolts: the sweep's start headings (an end
// moby, a full turn), the fold, the sweep's turns, the shot steps and their
// spacing by the hero's distance, bursts, the hit's spin, sink and rise and
// the hits it ignores meanwhile; the bolt's spawn (its faint opacity), its
// flight and reach, the segment query (only near the hero or when seen, the
// thrower skipped, the query flag of mode 0), the sparks, the smoke, the
// level box; a headless run of two throwers and their bolts, pinned.
#include "qz-game/src/moby_update/classes/units/zezadu/bolt_thrower.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace btp = bolt_thrower_pvar;
namespace bbp = thrower_bolt_pvar;
namespace bts = bolt_thrower_state;

constexpr uint64_t kThrower = test::kMe;
// These rows are also the values written into the thrower's start and end moby fields, so moving a
// row here moves what the sweep aims at.
constexpr uint64_t kStartRow = 2, kEndRow = 3, kTargetRow = 4;
constexpr float kThrowerTestPi = std::numbers::pi_v<float>;

// The arena with a thrower in row 1 (class 1126) at (100, 100, 8), its start
// moby (row 2) at (110, 100) and its end moby (row 3) at (100, 110): a
// quarter turn from heading 0, at 90 degrees a second. The hero at (120, 100).
struct ThrowerField : test::ArenaRig {
    ThrowerField() : ArenaRig(8, test::SyntheticLevelBuilder().dynamic_slots(48)) {
        animated(kBoltThrowerClass, 6, 4);
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        hero_at(120, 100);
        add_thrower(kThrower, 100, 100);
        place(kStartRow, 110, 100, 8);
        place(kEndRow, 100, 110, 8);
        for (uint64_t row : {kStartRow, kEndRow}) moby(row).state = 1;
    }
    // The block is assigned before the fields are written into it, and the zeros it leaves matter:
    // a shot countdown of 0 lets the first sweep tick throw, a burst length of 0 means no bursts,
    // and a direction of 0 means forwards. Both throwers of the headless run share the same start
    // moby.
    void add_thrower(uint64_t row, float x, float y) {
        MobyRecord& m = moby(row);
        m.class_id = kBoltThrowerClass;
        m.state = bts::kStart;
        m.always_active = 1;
        m.pvars.assign(kBoltThrowerBlock, 0);
        place(row, x, y, 8);
        set(btp::kStartMoby, static_cast<int32_t>(kStartRow), row);
        set(btp::kEndMoby, static_cast<int32_t>(kEndRow), row);
        ch::set_pvar_f32(ctx.table, row, btp::kSweepSpeed, 90.0f);
        m.pvars[btp::kQueryMode] = 1;
    }
    // The hero's record, the view and the moby in row 0 are moved together. The end heading test
    // and the bolt test without a thrower use the row 0 moby itself, so leaving it behind would
    // split the hero in two.
    void hero_at(float x, float y, float z = 8.0f) {
        ctx.hero.position = ch::point(x, y, z, 1);
        ctx.view_position = ctx.hero.position;
        moby(0).position = ctx.hero.position;
    }
    void set(uint64_t at, int32_t v, uint64_t row = kThrower) {
        pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
    }
    float f32(uint64_t at, uint64_t row = kThrower) const { return ch::pvar_f32(ctx.table, row, at); }
    uint16_t u16(uint64_t at, uint64_t row = kThrower) const { return pvar_read_u16(ctx.table, row, at); }
    MobyRecord& thrower(uint64_t row = kThrower) { return moby(row); }
    float heading(uint64_t row = kThrower) { return moby(row).rotation.z.to_host(); }
    // Lists the live bolts in ascending slot order as a copy, so a caller may update bolts that
    // remove themselves while it walks the list.
    std::vector<uint64_t> bolts() const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == kThrowerBoltClass && ctx.table[s].state < moby_state::kRemovedStatic)
                out.push_back(s);
        return out;
    }
    // The thrower's tick and its animation's.
    void tick(uint64_t row = kThrower) {
        // The thrower's update comes before the animation's, so it reads the animation flags left
        // by the tick before. Bolts are not flown here: they stay live where they were thrown,
        // which lets the shot tests count throws by counting bolts.
        bolt_thrower_update(ctx, row);
        moby_anim_advance(ctx, row);
        ++ctx.frame;
    }
    void fly(uint64_t bolt) { thrower_bolt_update(ctx, bolt); }
    // The class code's sound requests (not the animation's looping sounds).
    std::vector<MobyEvent> requests() const {
        std::vector<MobyEvent> out;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.kind == 0) out.push_back(e);
        return out;
    }
    // Submits a damage record against the row and nothing more; the thrower reacts at its next
    // update. The default flag 0x10000 lies inside the mask 0x230000 that the thrower answers to.
    void hit(uint64_t row, uint32_t flags = 0x10000) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = 0;
        h.hit_kind = static_cast<int32_t>(flags);
        h.strength = ch::w(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // A bolt of the thrower at the point flying by (vx, vy, vz) a tick.
    uint64_t bolt_at(float x, float y, float z, float vx, float vy, float vz, uint8_t mode = 1) {
        // The new bolt is taken to be the one in the highest live slot, which holds as long as
        // spawns fill the slots upwards.
        EXPECT_TRUE(spawn_thrower_bolt(ctx, ch::point(x, y, z, 1), ch::point(vx, vy, vz, 0), kThrower, mode));
        return bolts().back();
    }
};

// atan2 in 0..2 pi, then folded back by the nearest whole turn: a plain model.
float thrower_fold_model(float h) {
    // The remainder is taken in double so the model does not share the routine's float rounding.
    // For example 4.71 is nearest to one whole turn and gives 4.71 - 6.2832 = -1.5732.
    const double x = std::remainder(static_cast<double>(h), 2.0 * std::numbers::pi);
    return static_cast<float>(x);
}

// ---- Start and sweep -----------------------------------------------------------------

TEST(BoltThrowerStart, HeadingsComeFromTheStartAndEndMobys) {
    struct Case {
        const char* what;
        std::array<float, 2> start, end;
        int32_t end_row;
        float start_heading, end_heading;
    };
    // Seen from (100, 100), the start (100, 90) lies at -pi/2 and becomes 3 pi/2; the end (110,
    // 100) lies at 0, behind that, and becomes 2 pi, so the range is still a quarter turn. The end
    // (110, 99.99) lies at about -0.001, hence 2 pi - 0.001. Rows -1 and 999 both mean no end
    // moby, while 0 is a real row.
    const Case cases[] = {
        {"a quarter turn", {110, 100}, {100, 110}, 3, 0.0f, kThrowerTestPi / 2},
        {"a start below zero gains a turn", {100, 90}, {110, 100}, 3, 3 * kThrowerTestPi / 2, 2 * kThrowerTestPi},
        {"an end behind the start gains a turn", {100, 110}, {110, 99.99f}, 3, kThrowerTestPi / 2, 2 * kThrowerTestPi - 0.001f},
        {"no end moby: a full turn", {100, 110}, {0, 0}, -1, kThrowerTestPi / 2, 5 * kThrowerTestPi / 2},
        {"an end past the table: a full turn", {100, 110}, {0, 0}, 999, kThrowerTestPi / 2, 5 * kThrowerTestPi / 2},
        {"the end moby in row 0 (the hero's, at (120, 100))", {100, 110}, {0, 0}, 0, kThrowerTestPi / 2, 2 * kThrowerTestPi},
    };
    for (const Case& c : cases) {
        ThrowerField f;
        f.place(kStartRow, c.start[0], c.start[1], 8);
        f.place(kEndRow, c.end[0], c.end[1], 8);
        f.set(btp::kEndMoby, c.end_row);
        // The reload, the scene state and the height are given values that differ from their
        // defaults, so the checks below show the start tick copying the reload, clearing the scene
        // state and taking home from the moby's own z.
        pvar_write_u16(f.ctx.table, kThrower, btp::kBurstReload, 7);
        f.thrower().scene_state = 3;
        f.thrower().position.z = ch::w(9.5f);
        // This one tick only runs the start state: the offset is still 0 afterwards, so the
        // heading is the start heading folded, for example 3 pi/2 as -pi/2.
        f.tick();
        EXPECT_NEAR(f.f32(btp::kStartHeading), c.start_heading, 2e-4f) << c.what;
        EXPECT_NEAR(f.f32(btp::kEndHeading), c.end_heading, 2e-4f) << c.what;
        EXPECT_NEAR(f.f32(btp::kRange), c.end_heading - c.start_heading, 2e-4f) << c.what;
        EXPECT_EQ(f.f32(btp::kOffset), 0.0f) << c.what;
        EXPECT_NEAR(f.heading(), thrower_fold_model(c.start_heading), 1e-5f) << c.what;
        EXPECT_EQ(f.f32(btp::kHome), 9.5f) << c.what;
        EXPECT_EQ(f.thrower().scene_state, 0) << c.what;
        EXPECT_EQ(f.u16(btp::kBurstCountdown), 7) << c.what;
        EXPECT_EQ(f.thrower().state, bts::kSweeping) << c.what;
        EXPECT_EQ(f.thrower().anim.target_sequence, 1) << c.what;
    }
    // The start plays sequence 1 without a blend (a step of the whole way
    // at once); once a sequence other than 1 ends while sweeping, sequence 1
    // comes back with a blend of one frame.
    ThrowerField a;
    // The update is called directly, without the animation's tick, so the blend step can be read
    // before the animation uses it up.
    bolt_thrower_update(a.ctx, kThrower);
    EXPECT_EQ(a.thrower().anim.target_sequence, 1);
    // Compared by its exponent bits, since a host float with all eight of them set reads as
    // infinity or not a number.
    EXPECT_EQ(a.thrower().anim.step.bits & 0x7F800000u, 0x7F800000u) << "1 / 0: the largest step";
    struct Replay {
        const char* what;
        uint8_t current, target, flags;
        bool replays;
    };
    // A replay needs three things at once: the current sequence is not 1, the target is not 1, and
    // bit 2 of the advance flags says the sequence ended. Each of the last three rows breaks one
    // of them.
    const Replay replays[] = {
        {"3 ended", 3, 3, 2, true},
        {"3 still playing", 3, 3, 0, false},
        {"1 asked for", 3, 1, 2, false},
        {"1 playing", 1, 3, 2, false},
    };
    for (const Replay& r : replays) {
        a.thrower().anim.current_sequence = r.current;
        a.thrower().anim.target_sequence = r.target;
        a.thrower().anim.advance_flags = r.flags;
        // The step of 0.5 is a marker: a replay blends over one frame and sets it to 1 / 1 = 1.0.
        // The fields are rewritten for each row, so one thrower serves them all.
        a.thrower().anim.step = ch::w(0.5f);
        a.thrower().anim.next_frame = 2;
        bolt_thrower_update(a.ctx, kThrower);
        EXPECT_EQ(a.thrower().anim.step.to_host() == 1.0f, r.replays) << r.what;
        if (r.replays) {
            EXPECT_EQ(a.thrower().anim.target_sequence, 1) << r.what;
            EXPECT_EQ(a.thrower().anim.next_frame, 0) << r.what << ": from its first frame";
        }
    }
    // No start moby: the level's start heading stays.
    ThrowerField g;
    g.set(btp::kStartMoby, -1);
    // The end heading still comes from the end moby here, and pi/2 is already past 1.0, so it
    // gains no turn.
    ch::set_pvar_f32(g.ctx.table, kThrower, btp::kStartHeading, 1.0f);
    g.tick();
    EXPECT_EQ(g.f32(btp::kStartHeading), 1.0f);
    EXPECT_NEAR(g.f32(btp::kEndHeading), kThrowerTestPi / 2, 2e-4f);
}

TEST(BoltThrowerStart, TheFoldKeepsHeadingsInsideHalfATurnEachWay) {
    // A start moby gives a heading below 2 pi and a full turn adds 2 pi, so a sweep can come close
    // to 4 pi, about 12.566. The value 12.5 covers that end and needs two turns taken off, giving
    // about -0.066; 3.3 lies just past half a turn and gives about -2.983.
    for (const float h : {0.0f, 1.0f, 3.0f, 3.3f, 4.71f, 6.2f, 6.4f, 9.0f, 12.5f, -0.5f, -3.0f}) {
        const float folded = bolt_thrower_fold(h);
        EXPECT_NEAR(folded, thrower_fold_model(h), 2e-6f) << h;
        EXPECT_GE(folded, -kThrowerTestPi - 1e-6f) << h;
        EXPECT_LE(folded, kThrowerTestPi + 1e-6f) << h;
    }
}

TEST(BoltThrowerSweep, TheOffsetSweepsToTheRangeAndBack) {
    ThrowerField f;
    f.hero_at(300, 300);  // far: the bolts do not matter here
    f.tick();
    // 90 degrees a second over 60 ticks is 1.5 degrees, about 0.02618 radians a tick. The tick
    // before this only ran the start state, so the next one makes the first step of the sweep.
    const float step = 90.0f * (kThrowerTestPi / 180.0f) / 60.0f;
    f.tick();
    EXPECT_NEAR(f.f32(btp::kOffset), step, 1e-6f);
    EXPECT_NEAR(f.heading(), step, 1e-5f);
    std::vector<float> offsets;
    // Out and back takes about 120 steps, so 130 more end some ten steps into the second way out.
    // That leaves room for an extra tick of rounding at each turn and still finds the direction
    // forwards.
    for (int i = 0; i < 130; ++i) {
        f.tick();
        offsets.push_back(f.f32(btp::kOffset));
    }
    // A quarter turn at 1.5 degrees a tick: 60 ticks out, 60 back.
    const float range = f.f32(btp::kRange);
    float top = 0.0f;
    for (float o : offsets) {
        EXPECT_GE(o, 0.0f);
        EXPECT_LE(o, range);
        top = std::max(top, o);
    }
    // Exact equality is meant: the offset is set to the range itself when a step would pass it,
    // not left at the last multiple of the step. The same holds for 0 on the way back.
    EXPECT_EQ(top, range) << "held at the range when passed";
    EXPECT_EQ(*std::min_element(offsets.begin(), offsets.end()), 0.0f) << "and at 0 on the way back";
    EXPECT_EQ(f.thrower().pvars[btp::kDirection], 0) << "forwards again";
    EXPECT_NEAR(f.heading(), thrower_fold_model(f.f32(btp::kOffset) + f.f32(btp::kStartHeading)), 1e-5f);
}

TEST(BoltThrowerSweep, AFullTurnSweepFoldsTheHeading) {
    ThrowerField f;
    f.set(btp::kEndMoby, -1);
    f.hero_at(300, 300);
    std::set<int> quadrants;
    // A full turn at 1.5 degrees a tick is 240 steps. The first tick runs the start state, so 250
    // ticks make 249 steps and end just after the turn back.
    for (int i = 0; i < 250; ++i) {
        f.tick();
        const float h = f.heading();
        EXPECT_GE(h, -kThrowerTestPi - 1e-5f);
        EXPECT_LE(h, kThrowerTestPi + 1e-5f);
        // Shifting by pi maps the folded heading to quadrants 0 to 3. A heading of exactly pi
        // would land in 4, which is why the count below is a lower bound.
        quadrants.insert(static_cast<int>(std::floor((h + kThrowerTestPi) / (kThrowerTestPi / 2))));
    }
    EXPECT_GE(quadrants.size(), 4u) << "the whole way round";
    EXPECT_EQ(f.thrower().pvars[btp::kDirection], 1) << "4 seconds a turn: on the way back after 250 ticks";
}

// ---- Shots --------------------------------------------------------------------------

TEST(BoltThrowerShots, ABoltFliesAlongTheHeadingEverySixFramesNearTheHero) {
    ThrowerField f;
    f.tick();  // start
    f.tick();  // the countdown starts at 0: a shot at once
    ASSERT_EQ(f.bolts().size(), 1u);
    const uint64_t b = f.bolts()[0];
    const ch::Vec4 v = ch::pvar_vec(f.ctx.table, b, bbp::kVelocity);
    const float h = f.heading();
    // 15 units a second, so 0.25 units a tick. The heading is read after the tick and still
    // matches, so the thrower turns first and then throws along the new heading.
    EXPECT_NEAR(v[0], std::cos(h) / 60.0f * 15.0f, 1e-6f);
    EXPECT_NEAR(v[1], std::sin(h) / 60.0f * 15.0f, 1e-6f);
    EXPECT_EQ(v[2], 0.0f);
    // The thrower is stored as its row plus one, which leaves 0 free to mean a bolt without a
    // thrower.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, b, bbp::kThrower), kThrower + 1);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, b, bbp::kQueryMode), 1u);
    ASSERT_FALSE(f.game().moby_events.empty());
    ASSERT_EQ(f.requests().size(), 1u);
    EXPECT_EQ(f.requests().back().sound, 0);
    EXPECT_EQ(f.u16(btp::kCountdown), 6);
    // The countdown goes from 6 to 1 in these five ticks without a throw; the sixth brings it to 0
    // and throws.
    for (int i = 0; i < 5; ++i) f.tick();
    EXPECT_EQ(f.bolts().size(), 1u);
    f.tick();
    EXPECT_EQ(f.bolts().size(), 2u) << "six ticks later";

    struct Case {
        const char* what;
        float gap;
        uint8_t always;
        uint16_t countdown;
    };
    // The rows sit on both sides of the limits, and a distance exactly on a limit still gets the
    // shorter spacing. Seen, 55 gives 6, 56 and 80 give 12, and 81 gives 18. Unseen, the first
    // limit is 35 instead, so 36 already gives 12.
    const Case cases[] = {
        {"20", 20, 1, 6},   {"40 seen", 40, 1, 6},   {"40 unseen", 40, 0, 12}, {"56 seen", 56, 1, 12},
        {"81 seen", 81, 1, 18}, {"81 unseen", 81, 0, 18}, {"36 unseen", 36, 0, 12}, {"34 unseen", 34, 0, 6},
        {"80 seen", 80, 1, 12}, {"55 seen", 55, 1, 6},  {"35 unseen", 35, 0, 6},
    };
    for (const Case& c : cases) {
        ThrowerField g;
        g.place(kThrower, 100, 95, 8);
        // The hero stands on the thrower's own y, so the flat distance is exactly the gap. With
        // the height counted, a gap of 55 and a rise of 22 would make about 59.2 and push the row
        // "55 seen" over its limit.
        g.hero_at(100 + c.gap, 95, 30);  // the height does not count
        // The always active byte stands in for being seen, so clearing it gives the unseen rows.
        g.thrower().always_active = c.always;
        // The first tick runs the start state; the second throws and loads the countdown that is
        // checked.
        g.tick();
        g.tick();
        EXPECT_EQ(g.u16(btp::kCountdown), c.countdown) << c.what;
    }
}

TEST(BoltThrowerShots, BurstsThrowOnOddCountsAndPauseBetween) {
    struct Case {
        const char* what;
        uint16_t reload;
        int32_t length;
        std::vector<int> thrown;  // bolts thrown at each of 16 shot steps
    };
    // A burst repeats after reload plus length shot steps: 4 + 3 = 7 in the second row and 3 + 1 =
    // 4 in the third. Two bolts leave in each burst there, at counts 3 and 1. A length of 0
    // switches bursts off, whatever the reload.
    const Case cases[] = {
        {"no bursts: every shot step", 4, 0, std::vector<int>(16, 1)},
        // 4 even, 3 odd, 2 even, 1 odd and out: a pause of 3 steps, then 4 again.
        {"reload 4, length 3", 4, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1}},
        // 3 odd, 2 even, 1 odd and out, a pause of 1 step.
        {"reload 3, length 1", 3, 1, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        ThrowerField f;
        f.hero_at(300, 300);
        f.thrower().always_active = 1;
        // The reload has to be written before the start tick, which copies it into the burst
        // countdown.
        pvar_write_u16(f.ctx.table, kThrower, btp::kBurstReload, c.reload);
        f.set(btp::kBurstLength, c.length);
        f.tick();
        std::vector<int> thrown;
        uint64_t before = f.bolts().size();
        for (int step = 0; step < 16; ++step) {
            // Clearing the shot countdown makes each tick a shot step, so the 16 entries show the
            // burst count alone, free of the spacing by distance.
            pvar_write_u16(f.ctx.table, kThrower, btp::kCountdown, 0);
            f.tick();
            thrown.push_back(static_cast<int>(f.bolts().size() - before));
            before = f.bolts().size();
        }
        EXPECT_EQ(thrown, c.thrown) << c.what;
    }
}

// ---- Hits ---------------------------------------------------------------------------

TEST(BoltThrowerHits, AHitSpinsItSinksItAndItRisesAgain) {
    ThrowerField f;
    f.hero_at(300, 300);
    for (int i = 0; i < 10; ++i) f.tick();
    // Nine sweep ticks have moved the offset by about 13.5 degrees. It is kept here, before the
    // hit, to show later that neither the hit nor the sinking moves the sweep on.
    const float offset = f.f32(btp::kOffset);
    f.hit(kThrower);
    f.tick();
    ASSERT_EQ(f.thrower().state, bts::kHit);
    // This flag is cleared by the hit and comes back when the thrower sweeps again, as the end of
    // the test checks.
    EXPECT_EQ(f.thrower().flags & moby_flag::kCollected, 0);
    EXPECT_EQ(f.thrower().pvars[btp::kFlashValue], 250);
    EXPECT_EQ(f.u16(btp::kHitFlash), 60);
    // 255 means no damage record: the thrower has taken its hit and released the slot.
    EXPECT_EQ(f.thrower().damage_slot, 255);
    EXPECT_EQ(f.requests().back().sound, 1);
    // Spinning 12 degrees a tick for 60 ticks.
    const float h0 = f.heading();
    f.tick();
    // The difference goes through the fold because the spin may cross half a turn between the two
    // readings. 0.20943953 is 12 degrees in radians, so 60 ticks make two whole turns.
    EXPECT_NEAR(thrower_fold_model(f.heading() - h0), 0.20943953f, 1e-5f);
    int spin = 1;
    // The bound on the ticks, here and in the loops below, makes a state that is stuck fail its
    // check instead of hanging the test.
    while (f.thrower().state == bts::kHit && spin < 100) {
        f.tick();
        ++spin;
    }
    EXPECT_EQ(spin, 59) << "60 ticks with the hit's own";
    // Leaving the spin loads the wait below ground: 180 ticks, or 3 seconds.
    EXPECT_EQ(f.u16(btp::kCountdown), 180);
    // Sunk: down 5 a second to 0.7 below home, turned back to the sweep.
    std::vector<float> zs;
    int sunk = 0;
    // At 5 / 60, about 0.0833 a tick, the 0.7 is covered in the ninth tick. The thrower then holds
    // at exactly 7.3 until the 180 ticks are over.
    while (f.thrower().state == bts::kSunk && sunk < 400) {
        f.tick();
        zs.push_back(f.thrower().position.z.to_host());
        ++sunk;
    }
    EXPECT_EQ(sunk, 180);
    EXPECT_NEAR(zs[0], 8.0f - 0.083333336f, 1e-6f);
    EXPECT_EQ(zs.back(), 7.3f);
    EXPECT_NEAR(f.heading(), thrower_fold_model(offset + f.f32(btp::kStartHeading)), 1e-6f)
        << "the sweep heading, the sweep not moved";
    EXPECT_EQ(f.requests().back().sound, 2);
    EXPECT_EQ(f.thrower().state, bts::kRising);
    int rise = 0;
    while (f.thrower().state == bts::kRising && rise < 100) {
        f.tick();
        ++rise;
    }
    EXPECT_EQ(f.thrower().state, bts::kSweeping);
    EXPECT_EQ(f.thrower().position.z.to_host(), 8.0f);
    EXPECT_NE(f.thrower().flags & moby_flag::kCollected, 0);
    // The length of the rise is only held to 9 to 11 ticks, while the height it ends at must be
    // home exactly.
    EXPECT_NEAR(rise, 10, 1);
}

TEST(BoltThrowerHits, TheSpinPlaysSequence4OnceTheCurrentOneEnds) {
    struct Case {
        const char* what;
        uint8_t current, target, flags;
        bool plays;
    };
    // These are the conditions of the sweep's replay with sequence 4 in place of 1. In the third
    // row the target is already 4, so only the blend step tells whether the sequence was started
    // again.
    const Case cases[] = {
        {"2 ended", 2, 2, 2, true},
        {"2 still playing", 2, 2, 0, false},
        {"4 asked for", 2, 4, 2, false},
        {"4 playing", 4, 2, 2, false},
    };
    for (const Case& c : cases) {
        ThrowerField f;
        // The start tick has to run before the state is forced, because it stores the home height
        // and the headings that the later states work from.
        f.tick();
        f.thrower().state = bts::kHit;
        // A countdown of 30 keeps the spin from ending in the update under test.
        pvar_write_u16(f.ctx.table, kThrower, btp::kCountdown, 30);
        f.thrower().anim.current_sequence = c.current;
        f.thrower().anim.target_sequence = c.target;
        f.thrower().anim.advance_flags = c.flags;
        f.thrower().anim.step = ch::w(0.5f);
        bolt_thrower_update(f.ctx, kThrower);
        EXPECT_EQ(f.thrower().anim.target_sequence == 4 && f.thrower().anim.step.to_host() == 1.0f, c.plays) << c.what;
    }
}

TEST(BoltThrowerHits, RisingFromExactlyHomeSweepsAtOnce) {
    ThrowerField f;
    f.tick();
    f.thrower().state = bts::kRising;
    // Home was stored as 8 by the start tick, so there is nothing left to rise and the state must
    // change in the same update, without going past home.
    f.thrower().position.z = ch::w(8.0f);
    bolt_thrower_update(f.ctx, kThrower);
    EXPECT_EQ(f.thrower().state, bts::kSweeping);
    EXPECT_EQ(f.thrower().position.z.to_host(), 8.0f);
}

TEST(BoltThrowerHits, HitsWhileSpinningSunkOrRisingAndWeakEntriesDoNothing) {
    for (const uint8_t state : {bts::kHit, bts::kSunk, bts::kRising}) {
        ThrowerField f;
        f.tick();
        f.thrower().state = state;
        // The countdown of 40 keeps the spin and the wait below ground from running out, and a
        // height of 7.5, half a unit below home, leaves the rise something to do.
        pvar_write_u16(f.ctx.table, kThrower, btp::kCountdown, 40);
        f.thrower().position.z = ch::w(7.5f);
        const uint64_t events = f.requests().size();
        f.hit(kThrower);
        f.tick();
        EXPECT_EQ(f.thrower().pvars[btp::kFlashValue], 0) << int(state);
        EXPECT_EQ(f.requests().size(), events) << int(state);
        // An ignored hit is still consumed. If the record stayed, it could strike the thrower as
        // soon as it swept again.
        EXPECT_EQ(f.thrower().damage_slot, 255) << int(state);
    }
    ThrowerField g;
    g.tick();
    // 0x100000 and 0x230000 share no bit, so the thrower drops the record and goes on sweeping.
    g.hit(kThrower, 0x100000);  // no bit of 0x230000
    g.tick();
    EXPECT_EQ(g.thrower().state, bts::kSweeping);
    EXPECT_EQ(g.thrower().damage_slot, 255);
}

// ---- Bolts -------------------------------------------------------------------------

TEST(ThrowerBolt, TheSpawnSetsItsHeadingHitAndFaintOpacity) {
    ThrowerField f;
    // The horizontal speed is sqrt(0.09 + 0.16) = 0.5. The stored direction is divided by that and
    // not by the full length: 0.3 / 0.5 = 0.6, 0.4 / 0.5 = 0.8 and 0.5 / 0.5 = 1. The pitch is
    // negative for a climbing bolt, here -45 degrees.
    const uint64_t b = f.bolt_at(100, 100, 9, 0.3f, 0.4f, 0.5f, 0);
    const MobyRecord& m = f.moby(b);
    EXPECT_GE(m.pvars.size(), kThrowerBoltBlock);
    EXPECT_NEAR(m.rotation.z.to_host(), std::atan2(0.4f, 0.3f), 1e-6f);
    EXPECT_NEAR(m.rotation.y.to_host(), -std::atan2(0.5f, 0.5f), 1e-6f);
    EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
    const ch::Vec4 u = ch::pvar_vec(f.ctx.table, b, bbp::kHeading);
    EXPECT_NEAR(u[0], 0.6f, 1e-6f);
    EXPECT_NEAR(u[1], 0.8f, 1e-6f);
    EXPECT_EQ(u[2], 1.0f);
    // The flags, the two bytes and the strength are what the bolt hands to the damage record when
    // it strikes, as the hit test below reads back.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, b, bbp::kHitFlags), 0x10001u);
    EXPECT_EQ(pvar_read_u16(f.ctx.table, b, bbp::kHitBytes), 0x0101u);
    EXPECT_EQ(ch::pvar_f32(f.ctx.table, b, bbp::kHitStrength), 1.0f);
    EXPECT_EQ(pvar_read_vec4(f.ctx.table, b, bbp::kStart), ch::point(100, 100, 9, 1));
    EXPECT_EQ(m.flags, 0x208);
    EXPECT_EQ(m.spawn_mark, 127);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    // The byte after the priority bucket is the opacity: a faint bolt, its
    // priority left as spawned.
    EXPECT_EQ(m.alpha, 16);
    EXPECT_EQ(m.priority, 0);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, b, bbp::kQueryMode), 0u);
    // Straight up: no heading; the unit direction is zero.
    const uint64_t up = f.bolt_at(100, 100, 9, 0, 0, 0.5f);
    EXPECT_EQ(f.moby(up).rotation.z.to_host(), 0.0f);
    EXPECT_EQ(ch::pvar_f32(f.ctx.table, up, bbp::kHeading), 0.0f);
    // No free slot: false.
    ThrowerField full;
    // Up to 60 tries are more than the 48 dynamic slots, and the loop stops at the first refusal.
    // The call after it shows the refusal lasts.
    for (int i = 0; i < 60 && spawn_thrower_bolt(full.ctx, ch::point(1, 1, 1, 1), ch::point(1, 0, 0, 0), 1, 1); ++i) {
    }
    EXPECT_FALSE(spawn_thrower_bolt(full.ctx, ch::point(1, 1, 1, 1), ch::point(1, 0, 0, 0), 1, 1));
}

TEST(ThrowerBolt, FarFromTheHeroAndUnseenItFlies30UnitsAndVanishesSilently) {
    ThrowerField f;
    f.hero_at(300, 300);
    f.place(kTargetRow, 110, 100, 8);
    f.solid(kTargetRow, 1.0f);
    const uint64_t b = f.bolt_at(100, 100, 8.5f, 0.25f, 0, 0);
    // The spawn marks the bolt always active, so this has to be cleared after it to make the bolt
    // unseen.
    f.moby(b).always_active = 0;
    int ticks = 0;
    while (f.moby(b).state < moby_state::kRemovedStatic && ticks < 200) {
        f.fly(b);
        ++ticks;
    }
    // 0.25 is exact in binary, so 120 ticks make exactly 30 units. That is not yet past the reach,
    // and the bolt ends on the next tick.
    EXPECT_EQ(ticks, 121) << "30 units at a quarter a tick, then past them";
    EXPECT_EQ(f.moby(kTargetRow).damage_slot, 255) << "no query: the moby on the way is not hit";
    EXPECT_FALSE(f.game().particle_types.counts.contains(51)) << "no smoke unseen";
}

TEST(ThrowerBolt, SeenItLeavesSmokeAtItsReach) {
    ThrowerField f;
    f.hero_at(300, 300);
    ParticleSystem system;
    f.ctx.particles = &system;
    // The three particle records start with junk in two bytes, so a puff that left those bytes
    // unwritten could not pass them off as zeros.
    for (uint32_t k = 0; k < 3; ++k) {
        system.particles[k].set_u8(1, 0x55);
        system.particles[k].set_u8(8, 0x55);
    }
    const uint64_t b = f.bolt_at(100, 90, 8.5f, 0.25f, 0, 0);
    for (int i = 0; i < 120; ++i) f.fly(b);
    ASSERT_LT(f.moby(b).state, moby_state::kRemovedStatic);
    // The seed is taken just before the tick that ends the bolt, so that the model can replay the
    // same draws from the same point.
    const uint32_t seed = f.ctx.seed;
    uint32_t model_seed = seed;
    f.fly(b);
    EXPECT_GE(f.moby(b).state, moby_state::kRemovedStatic);
    EXPECT_EQ(f.game().particle_types.counts.at(51), 3u);
    EXPECT_EQ(test::steps_between(seed, f.ctx.seed), 12) << "four draws a puff";
    for (uint32_t k = 0; k < 3; ++k) {
        const Particle& p = system.particles[k];
        EXPECT_EQ(p.type(), 51);
        EXPECT_EQ(p.flags(), 0);
        EXPECT_EQ(p.blend(), 72);
        EXPECT_EQ(p.colour(), 0x5E806040u);
        EXPECT_EQ(p.angle(), 0);
        EXPECT_EQ(p.u8(9), 68);
        EXPECT_EQ(p.u16(10), 120);
        EXPECT_EQ(p.f32(12).to_host(), 6300.0f);
        EXPECT_EQ(p.vec4_at(16), f.moby(b).position);
        const Ps2Vec v = p.vec4_at(32);
        const float speed = std::sqrt(v.x.to_host() * v.x.to_host() + v.y.to_host() * v.y.to_host() +
                                      v.z.to_host() * v.z.to_host());
        EXPECT_GE(speed, 0.0333f) << k;
        EXPECT_LE(speed, 0.0667f) << k;
        EXPECT_EQ(v.w.to_host(), 0.0f);
        // The model: a random direction, then its speed, both drawn in order.
        float r[3];
        // Three draws for the direction and one for the speed make the four of a puff. The order
        // must match the routine's, as the seed runs on from puff to puff. The speed limits are 2
        // / 60 and 4 / 60, that is 2 to 4 units a second.
        for (float& c : r) c = ps2_rand_float(model_seed, ch::w(-1.0f), ch::w(1.0f)).to_host();
        const float want = ps2_rand_float(model_seed, ch::w(0.033333335f), ch::w(0.06666667f)).to_host();
        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        EXPECT_NEAR(v.x.to_host(), r[0] / length * want, 1e-8f) << k;
        EXPECT_NEAR(v.y.to_host(), r[1] / length * want, 1e-8f) << k;
        EXPECT_NEAR(speed, want, 1e-8f) << k;
    }
    // Without a particle system the puffs are counted and their draws made,
    // so the random sequence keeps step with a run that draws them.
    ThrowerField n;
    n.hero_at(300, 300);
    // 31 units a tick passes the reach of 30 at once, so a single flight ends the bolt and makes
    // its smoke.
    const uint64_t d = n.bolt_at(100, 90, 8.5f, 31.0f, 0, 0);
    const uint32_t start = n.ctx.seed;
    n.fly(d);
    EXPECT_EQ(n.game().particle_types.counts.at(51), 3u);
    EXPECT_EQ(test::steps_between(start, n.ctx.seed), 12);
    // A full pool: each refusal counted, no draws for it.
    ThrowerField g;
    g.hero_at(300, 300);
    ParticleSystem none;
    g.ctx.particles = &none;
    g.run.particles.full = true;
    const uint64_t c = g.bolt_at(100, 90, 8.5f, 31.0f, 0, 0);
    const uint32_t before = g.ctx.seed;
    g.fly(c);
    EXPECT_EQ(g.game().particle_types.counts.at(51), 3u);
    EXPECT_EQ(g.ctx.seed, before);
}

TEST(ThrowerBolt, NearTheHeroItHitsWhatItMeetsButNotItsThrower) {
    ThrowerField f;
    ParticleSystem system;
    f.ctx.particles = &system;
    f.place(kTargetRow, 106, 100, 8.5f);
    f.solid(kTargetRow, 1.0f);
    // The bolt starts inside this sphere, half a unit above the thrower's centre, so without the
    // skip it would strike its own thrower at once.
    f.solid(kThrower, 1.0f);
    const uint64_t b = f.bolt_at(100, 100, 8.5f, 0.25f, 0, 0);
    int ticks = 0;
    const uint64_t events = f.requests().size();
    uint32_t model_seed = f.ctx.seed;
    while (f.moby(b).state < moby_state::kRemovedStatic && ticks < 100) {
        // Taken again before each flight, so after the loop it holds the seed from the start of
        // the tick that struck.
        model_seed = f.ctx.seed;
        f.fly(b);
        ++ticks;
    }
    EXPECT_EQ(f.moby(kThrower).damage_slot, 255) << "its thrower is skipped";
    ASSERT_NE(f.moby(kTargetRow).damage_slot, 255);
    const DamageRecord& r = f.game().damage_table.records[f.moby(kTargetRow).damage_slot];
    EXPECT_EQ(r.source, b);
    EXPECT_EQ(r.source_kind, 1u);
    EXPECT_EQ(r.hit_kind, 0x10001);
    EXPECT_EQ(r.strength.to_host(), 1.0f);
    EXPECT_EQ(r.direction.x.to_host(), 1.0f);
    EXPECT_EQ(r.hit_value, 0);
    EXPECT_EQ(r.byte_a, 1);
    EXPECT_EQ(r.byte_b, 1);
    // The bolt is moved to the point where it struck: the target's centre at 106 less its radius
    // of 1.
    EXPECT_NEAR(f.moby(b).position.x.to_host(), 105.0f, 0.05f) << "at the sphere's face";
    EXPECT_EQ(f.moby(b).position.w.to_host(), 1.0f) << "w kept";
    EXPECT_EQ(f.requests().size(), events + 1);
    EXPECT_EQ(f.requests().back().slot, b);
    ASSERT_EQ(f.run.particles.type27.size(), 5u) << "sparks, seen";
    for (const auto& s : f.run.particles.type27) {
        EXPECT_EQ(s.size.to_host(), 30000.0f);
        EXPECT_EQ(s.position, f.moby(b).position);
        EXPECT_EQ(static_cast<uint32_t>(s.a), 0x7F2F4F6Fu);
        EXPECT_GE(s.b, 10);
        EXPECT_LE(s.b, 15);
        const float speed = std::sqrt(s.vector.x.to_host() * s.vector.x.to_host() +
                                      s.vector.y.to_host() * s.vector.y.to_host() +
                                      s.vector.z.to_host() * s.vector.z.to_host());
        EXPECT_GE(speed, 0.0499f);
        EXPECT_LE(speed, 0.1001f);
        // The model of a spark struck head-on along +x: the bolt's velocity
        // turned back (-0.25, 0, 0), an offset half as long in a random
        // direction, the sum at the drawn speed; the life drawn after it and
        // one step for the spawn.
        float o[3];
        // The sparks are replayed from the seed before the flight, so they must be the first draws
        // of that tick; a draw added ahead of them would shift the lot.
        for (float& c : o) c = ps2_rand_float(model_seed, ch::w(-1.0f), ch::w(1.0f)).to_host();
        const float ol = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        const float sum[3] = {-0.25f + o[0] / ol * 0.125f, o[1] / ol * 0.125f, o[2] / ol * 0.125f};
        // 3 / 60 to 6 / 60, that is 3 to 6 units a second.
        const float want = ps2_rand_float(model_seed, ch::w(0.050000004f), ch::w(0.10000001f)).to_host();
        const int32_t life = ps2_rand_range(model_seed, 10, 15);
        // Keeps the model level with the game for the next spark; without it only the first of the
        // five would match.
        rand_next(model_seed);
        const float sl = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        EXPECT_NEAR(s.vector.x.to_host(), sum[0] / sl * want, 1e-6f);
        EXPECT_NEAR(s.vector.y.to_host(), sum[1] / sl * want, 1e-6f);
        EXPECT_NEAR(s.vector.z.to_host(), sum[2] / sl * want, 1e-6f);
        EXPECT_EQ(s.b, life);
    }
}

TEST(ThrowerBolt, WithoutAThrowerNothingIsSkipped) {
    ThrowerField f;
    f.solid(0, 1.0f);  // the hero's moby in row 0, at (120, 100, 8)
    const uint64_t b = f.bolt_at(110, 100, 8.0f, 0.25f, 0, 0);
    // Written after the spawn, which stored the thrower's row plus one. Zero must mean no thrower
    // and not be taken for row 0, or the hero's moby would be skipped.
    pvar_write_u32(f.ctx.table, b, bbp::kThrower, 0);
    // The sphere's face is 9 units away, about 36 ticks at a quarter a tick, so 60 are enough.
    for (int i = 0; i < 60 && f.moby(b).state < moby_state::kRemovedStatic; ++i) f.fly(b);
    EXPECT_GE(f.moby(b).state, moby_state::kRemovedStatic);
    EXPECT_NE(f.moby(0).damage_slot, 255) << "row 0 is not skipped for a bolt without a thrower";
}

TEST(ThrowerBolt, QueryModeZeroFliesThroughTheLevel) {
    struct Case {
        const char* what;
        uint8_t mode;
        bool stopped;
    };
    const Case cases[] = {{"mode 1: the wall stops it", 1, true}, {"mode 0: through the wall", 0, false}};
    for (const Case& c : cases) {
        ThrowerField f;
        // The hero is close in both cases, so the segment query runs for both and the mode alone
        // decides whether the level stops the bolt.
        f.hero_at(100, 120);
        // Down onto the floor at z 8 from 2.1 above it (no step ends on it).
        const uint64_t b = f.bolt_at(100, 120, 10.1f, 0, 0, -0.25f, c.mode);
        // 2.1 / 0.25 = 8.4, so the ninth step crosses the floor, from 8.1 to 7.85. Twelve ticks
        // take the mode 0 bolt well below it.
        for (int i = 0; i < 12 && f.moby(b).state < moby_state::kRemovedStatic; ++i) f.fly(b);
        EXPECT_EQ(f.moby(b).state >= moby_state::kRemovedStatic, c.stopped) << c.what;
        if (c.stopped) {
            EXPECT_NEAR(f.moby(b).position.z.to_host(), 8.0f, 0.01f) << c.what;
        }
    }
}

TEST(ThrowerBolt, TheLevelBoxAndAPositionThatIsNotANumberEndIt) {
    struct Case {
        const char* what;
        std::array<float, 3> at;
        std::array<float, 3> v;
        bool ends;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first three rows cross a side of the box in a single step: 2.1 - 0.25 = 1.85, 1020.9 +
    // 0.25 = 1021.15 and 2.05 - 0.1 = 1.95. Comparisons of order with a value that is not a number
    // are false, so a plain test for being outside would let the last row fly on.
    const Case cases[] = {
        {"x below 2", {2.1f, 500, 500}, {-0.25f, 0, 0}, true},
        {"y above 1021", {500, 1020.9f, 500}, {0, 0.25f, 0}, true},
        {"z below 2", {500, 500, 2.05f}, {0, 0, -0.1f}, true},
        {"inside", {500, 500, 500}, {0.25f, 0, 0}, false},
        {"not a number", {500, 500, 500}, {nan, 0, 0}, true},
    };
    for (const Case& c : cases) {
        ThrowerField f;
        f.hero_at(900, 900);
        const uint64_t b = f.bolt_at(c.at[0], c.at[1], c.at[2], c.v[0], c.v[1], c.v[2]);
        // Unseen and far from the hero, the bolt makes no segment query, so only the box can end
        // it in this one tick.
        f.moby(b).always_active = 0;
        f.fly(b);
        EXPECT_EQ(f.moby(b).state >= moby_state::kRemovedStatic, c.ends) << c.what;
    }
    ThrowerField g;
    const uint64_t b = g.bolt_at(100, 100, 9, 0.25f, 0, 0);
    // One byte short of the block is enough for the update to leave the bolt alone, so it does not
    // reach past the end of the block.
    g.moby(b).pvars.resize(kThrowerBoltBlock - 1);
    const Ps2Vec before = g.moby(b).position;
    g.fly(b);
    EXPECT_EQ(g.moby(b).position, before) << "a short block: nothing";
}

TEST(BoltThrowerBlock, AShortBlockDoesNothingAndTheRowsRunTheUnits) {
    ThrowerField f;
    f.thrower().pvars.resize(kBoltThrowerBlock - 1);
    f.tick();
    EXPECT_EQ(f.thrower().state, bts::kStart);
    const std::array<std::pair<const char*, UnitRoutine>, 2> rows{
        {{"U258 1126", &bolt_thrower_update}, {"U258 880", &thrower_bolt_update}}};
    for (const auto& [name, routine] : rows) {
        EXPECT_EQ(test::only_row_routine(name), routine) << name;
    }
}

// ---- Headless ---------------------------------------------------------------------

// Thrower 1 sweeping its quarter turn in bursts (reload 5, length 2) with
// its bolts flying; the hero walks across its field and back, a target moby
// stands in the way; the thrower is hit at tick 300 (spin, sink, rise) and
// again at 340 (ignored). Thrower 5, without an end moby, sweeps the full
// turn and throws at every shot step, unseen, query mode 0.
struct ThrowerRun : ThrowerField {
    ThrowerRun() {
        pvar_write_u16(ctx.table, kThrower, btp::kBurstReload, 5);
        set(btp::kBurstLength, 2);
        // The second thrower is added with the shared end moby, which is then taken away again to
        // give it the full turn.
        add_thrower(5, 130, 130);
        set(btp::kEndMoby, -1, 5);
        moby(5).always_active = 0;
        moby(5).pvars[btp::kQueryMode] = 0;
        place(kTargetRow, 108, 104, 8.5f);
        solid(kTargetRow, 0.8f);
        moby(kTargetRow).state = 1;
    }
    void step(uint64_t t) {
        const float k = static_cast<float>(t % 400) / 400.0f;
        // Over 400 ticks x runs from 90 to 120 and back to 90, with both formulas giving 120 at
        // the middle, while y slides from 112 to 102. At the wrap y jumps back to 112.
        hero_at(k < 0.5f ? 90 + 60 * k : 150 - 60 * k, 112 - 10 * k);
        // The hit goes in before the updates, so it takes effect in this same tick. The spin lasts
        // 60 ticks, so the second hit at 340 falls inside it.
        if (t == 300) hit(kThrower);
        if (t == 340) hit(kThrower);
        // Nothing in this run updates the target, so its damage slot is put back to 255, no
        // record, by hand.
        if (t % 90 == 0) moby(kTargetRow).damage_slot = 255;
        for (uint64_t row : {kThrower, uint64_t{5}}) {
            bolt_thrower_update(ctx, row);
            moby_anim_advance(ctx, row);
            // Row times ten plus state packs both into one number, so 12 is row 1 in state 2. This
            // works while the states stay below 10.
            states.insert(static_cast<int>(row * 10 + moby(row).state));
        }
        // The list is made after the throwers have run, so a bolt flies in the tick it is thrown.
        // The order matters to the pinned digests, since throwers and bolts share one random seed.
        for (uint64_t b : bolts()) {
            thrower_bolt_update(ctx, b);
            ++flights;
        }
        ++ctx.frame;
    }
    std::set<int> states;
    // Counts bolt updates, not bolts: one bolt adds one for each tick it flies.
    uint64_t flights = 0;
};

// Row 0, the hero's, is left out because the script places it. Adding the seed last catches an
// extra or a missing random draw even when no moby shows it yet.
void thrower_digest(Digest& d, const std::unique_ptr<ThrowerRun>& r) {
    const MobyArray& t = r->ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        if (m.state == moby_state::kFree) continue;
        d.add(s, m.state, m.class_id, m.position, m.rotation, m.pvars, m.flags, m.alpha, m.damage_slot,
              m.anim.target_sequence, m.scene_state);
    }
    d.add(r->ctx.seed, static_cast<uint64_t>(r->game().moby_events.size()));
}

// These values depend on the order and choice of fields in the digest and on the script of the run
// as much as on the units, so a change to any of those changes them too.
const test::GoldenDigests kThrowerGoldens[] = {
    {"BoltThrowers", 900, 0xeccb4a83b784909f,
     {0xa83b8c8af8ea4243, 0xe9e1082563ab9a9a, 0xf99788c92d554e46, 0x1139680eafd96726, 0xe6348b04efbbf715,
      0x947018d31d0c94ba, 0x5ae67fe917187297, 0x99f3b7c803f02845, 0xe1f2e8dabd29b9a3, 0x7a0166497cd511bc,
      0x207e4bf12cc97fa8, 0x97aa71b6aa67aa6d, 0x07b3326c7b69f79d, 0x2fbc35fc469f308f, 0xbb96651e828fe4d4,
      0x0419432e47c8246f}},
};

TEST(BoltThrowerHeadless, TheSweepsAndBoltsRepeatAndArePinned) {
    // A fresh run is built for each pass, so the two passes can only agree if nothing carries over
    // and nothing depends on outside state.
    const auto build = [] { return std::make_unique<ThrowerRun>(); };
    const auto tick = [](std::unique_ptr<ThrowerRun>& r, uint64_t t) { r->step(t); };
    const auto digests = test::run_headless(build, tick, thrower_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, thrower_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kThrowerGoldens, "BoltThrowers", digests));
    // Guards against a run that is repeatable only because it has come to a standstill.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The digests do not tell which states were reached, so the run is stepped once more by hand.
    // The list asks for states 1 to 4 of the thrower in row 1 and state 1 of the one in row 5.
    ThrowerRun run;
    for (uint64_t t = 0; t < 900; ++t) run.step(t);
    for (const int s : {11, 12, 13, 14, 51}) EXPECT_TRUE(run.states.contains(s)) << s;
    EXPECT_GT(run.flights, 500u);
    // Hit at 300, it spins for 60 ticks, stays down for 180 and rises in about 10, so it sweeps
    // again from about tick 550, long before the run ends.
    EXPECT_EQ(run.thrower(kThrower).state, bts::kSweeping) << "risen again";
}

}  // namespace
}  // namespace qz::game
