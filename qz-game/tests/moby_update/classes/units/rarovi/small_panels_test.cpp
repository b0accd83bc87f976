// The level-15 timed switch panels: the short block, the master's claim of
// its group and the member count, where the hero presses a panel from, the
// attempt's limit at two frame-time factors, the quickening tick sound, the
// time running out, the solve (on the last frame too), the solved blink and
// its memory, a master that is not there; and a headless run of an attempt
// that fails and one that solves the group, pinned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rtpt_h = creature_host;
namespace rtpt_p = rarovi_timed_panel_pvar;
namespace rtpt_s = rarovi_timed_panel_state;

// The group number is arbitrary but has to differ from 9, which a later test uses as a group that
// the level lacks.
constexpr uint8_t kRtptGroup = 5;
// These are table rows. A panel's kMaster field holds the master's row plus one, so A as master is
// stored as 2, and 0 is left to mean that there is none.
constexpr uint64_t kRtptA = 1, kRtptB = 2, kRtptC = 3, kRtptOther = 4, kRtptExtra = 5;
constexpr uint32_t kRtptGreen = 0x0000FF00u, kRtptWhite = 0x00FFFFFFu;

// Sound indices of the panels' events.
constexpr int32_t kRtptTick = 0, kRtptSolved = 1, kRtptTimeUp = 2, kRtptPress = 3;

// Holds the arena, the order in which panels update and the queries on the event log. Rows 1 to 6
// start in state 0xFF, which is a free row, so a row takes part once a test fills it. The update
// order matters: the first panel to start becomes the master, and whether a follower runs before
// or after the master decides in which tick its press is seen.
struct PanelRig : test::RaroviArena {
    std::vector<uint64_t> order;
    PanelRig() : RaroviArena(6) {
        // A fixed seed keeps runs comparable, which the pinned headless digests depend on.
        ctx.seed = 0x77u;
        for (uint64_t r = 1; r <= 6; ++r) moby(r).state = 0xFF;
        away();
    }
    // Panels A, B and C 4 apart along x at y 120, in group 5, updated in
    // row order.
    void three(int32_t limit, uint32_t restore = 0) {
        // All three get the same limit and restore flag, so a test may let any of them become the
        // master without changing the expected times.
        timed_panel(kRtptA, 110, 120, 8, limit, restore);
        timed_panel(kRtptB, 114, 120, 8, limit, restore);
        timed_panel(kRtptC, 118, 120, 8, limit, restore);
        group(kRtptGroup, {kRtptA, kRtptB, kRtptC});
        // With this order A starts first and claims the group, so A is the master wherever a test
        // does not reorder before the first tick.
        order = {kRtptA, kRtptB, kRtptC};
    }
    // About 44 units from C, the nearest of the three panels, so nothing is pressed from here.
    void away() { hero_at(150, 150, 8); }
    // The hero half a unit in front of the panel (on its +y side).
    void on(uint64_t row) {
        const Ps2Vec& p = moby(row).position;
        // Half a unit is inside the radius, which the claim test asserts to be above 1, and on the
        // side that an unrotated panel faces.
        hero_at(p.x.to_host(), p.y.to_host() + 0.5f, p.z.to_host());
    }
    void update(uint64_t row) { rarovi_timed_panel_update(ctx, row); }
    void tick() {
        // The frame advances before the updates, so events raised in a tick carry the value that
        // ctx.frame still has after it. Tests read it then as the frame of the press.
        ++ctx.frame;
        for (uint64_t r : order) update(r);
    }
    uint16_t u16(uint64_t row, uint64_t at) { return pvar_read_u16(ctx.table, row, at); }
    uint8_t byte(uint64_t row, uint64_t at) { return moby(row).pvars.at(at); }
    uint32_t u32(uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
    float radius(uint64_t row) { return rtpt_h::pvar_f32(ctx.table, row, rtpt_p::kRadius); }
    uint32_t colour(uint64_t row) { return moby(row).colour_override; }
    // The sound indices of the row's events, in order, each checked for the
    // panels' option.
    std::vector<int32_t> sounds(uint64_t row) {
        std::vector<int32_t> out;
        // The log is never cleared by the rig, so this returns the row's sounds since the rig was
        // built, not those of the last tick.
        for (const MobyEvent& e : game().moby_events) {
            if (e.slot != row) continue;
            EXPECT_EQ(e.kind, 49u);
            EXPECT_EQ(e.class_id, kRaroviTimedPanelClass);
            out.push_back(e.sound);
        }
        return out;
    }
    // The frames of the row's events of one sound.
    std::vector<uint64_t> frames_of(uint64_t row, int32_t sound) {
        std::vector<uint64_t> out;
        for (const MobyEvent& e : game().moby_events)
            if (e.slot == row && e.sound == sound) out.push_back(e.frame);
        return out;
    }
    size_t count_of(uint64_t row, int32_t sound) { return frames_of(row, sound).size(); }
    // Ticks until A's time runs out, at most 4,000 ticks: whether it did.
    bool run_out() {
        // The time-up sound comes from the master, so this works while A is the master. It looks
        // at the whole log: once A has failed an attempt, a second call returns true without
        // ticking. The bound of 4,000 exceeds the longest limit run through here, 3,000 frames.
        for (int k = 0; k < 4000 && count_of(kRtptA, kRtptTimeUp) == 0; ++k) tick();
        return count_of(kRtptA, kRtptTimeUp) != 0;
    }
};

// ---- Set-up and the master -------------------------------------------------------------------

TEST(RaroviTimedPanel, AShortBlockNeverActs) {
    // The block is tried in five states, so the size check has to come before any branch on the
    // state.
    for (uint8_t state : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}}) {
        PanelRig r;
        r.three(0);
        // One byte less than the 32 that a full update needs.
        r.moby(kRtptA).pvars.resize(31);
        r.moby(kRtptA).state = state;
        r.moby(kRtptA).colour_override = 0x12345678u;
        r.on(kRtptA);
        // Copied after the resize and compared whole at the end, so a write to any of the 31 bytes
        // shows.
        const std::vector<uint8_t> block = r.moby(kRtptA).pvars;
        for (int k = 0; k < 30; ++k) {
            ++r.ctx.frame;
            // Updates A alone. B and C have full blocks and would start and write to A's group if
            // they ran.
            r.update(kRtptA);
        }
        EXPECT_EQ(r.moby(kRtptA).state, state);
        EXPECT_EQ(r.colour(kRtptA), 0x12345678u) << int(state);
        EXPECT_EQ(r.moby(kRtptA).pvars, block) << int(state);
        EXPECT_TRUE(r.game().moby_events.empty()) << int(state);
    }
}

TEST(RaroviTimedPanel, TheFirstToStartClaimsTheGroupAndCountsItsRunningMembers) {
  // The claim needs less of a block than the update does: 24 bytes are enough to be claimed, 23
  // are not, and both are below the 32 that a panel needs to act.
  for (size_t extra_block : {size_t{23}, size_t{24}}) {
    SCOPED_TRACE(extra_block);
    PanelRig r;
    r.three(0);
    // Beside the panels: a running moby of another class, a dead panel and a
    // panel whose block is too short to be claimed.
    r.moby(kRtptOther).class_id = 901;
    r.moby(kRtptOther).state = 1;
    r.moby(kRtptOther).pvars.assign(32, 0);
    r.timed_panel(kRtptExtra, 130, 120, 8, 0);
    r.moby(kRtptExtra).pvars.resize(extra_block);
    r.timed_panel(6, 134, 120, 8, 0);
    // State 128 marks the moby as dead, and the member count skips it.
    r.moby(6).state = 128;
    // The list order differs from the row order and B comes first in neither the rows nor A's
    // favour: the master is whoever updates first, not the lowest row.
    r.group(kRtptGroup, {kRtptB, kRtptOther, kRtptA, 6, kRtptC, kRtptExtra});
    for (uint64_t row : {kRtptA, kRtptB, kRtptC}) {
        // Non-zero values everywhere, so that the zeros checked after the start prove a reset and
        // not a block that was empty from the beginning.
        r.moby(row).colour_override = 0x99u;
        pvar_write_u16(r.ctx.table, row, rtpt_p::kPressed, 1);
        pvar_write_u16(r.ctx.table, row, rtpt_p::kTimeLeft, 7);
        pvar_write_u16(r.ctx.table, row, rtpt_p::kTickTimer, 7);
        pvar_write_u16(r.ctx.table, row, rtpt_p::kBlinkTimer, 7);
        pvar_write_u8(r.ctx.table, row, rtpt_p::kPressCount, 7);
    }
    r.update(kRtptB);  // B runs first: B is the master
    // The radius is the distance from the panel's position to its joint 0 in the world. The master
    // works it out once and writes the same value to the panels that it claims.
    const HostVec4 joint = moby_joint_world(r.ctx, kRtptB, 0);
    const float dx = 114.0f - joint[0], dy = 120.0f - joint[1], dz = 8.0f - joint[2];
    const float expected = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Guards the comparison below: with the joint on the panel the radius would be 0, and a radius
    // that was never written would pass as well.
    ASSERT_GT(expected, 1.0f) << "the fixture's joint lies off the panel";
    EXPECT_EQ(r.radius(kRtptB), expected);
    EXPECT_EQ(r.u32(kRtptB, rtpt_p::kMaster), kRtptB + 1);
    // Five of the six listed rows count. The other class and the short panel are included although
    // neither is claimed or able to be pressed like a full panel.
    EXPECT_EQ(r.byte(kRtptB, rtpt_p::kMembers), 5) << "B, the other class, A, C and the short panel; not the dead";
    for (uint64_t row : {kRtptA, kRtptC}) {
        EXPECT_EQ(r.u32(row, rtpt_p::kMaster), kRtptB + 1) << row;
        EXPECT_EQ(r.byte(row, rtpt_p::kClaimed), 1) << row;
        EXPECT_EQ(r.radius(row), expected) << row;
        EXPECT_EQ(r.moby(row).state, 0) << "claimed, not yet started";
    }
    EXPECT_EQ(r.u32(kRtptOther, rtpt_p::kMaster), 0u) << "another class is counted, not claimed";
    EXPECT_EQ(r.u32(6, rtpt_p::kMaster), 0u) << "a dead panel is neither";
    if (extra_block < 24) {
        EXPECT_EQ(r.moby(kRtptExtra).pvars, std::vector<uint8_t>(23, 0)) << "too short to claim";
    } else {
        EXPECT_EQ(r.u32(kRtptExtra, rtpt_p::kMaster), kRtptB + 1) << "24 bytes hold the claim";
        EXPECT_EQ(r.byte(kRtptExtra, rtpt_p::kClaimed), 1);
    }
    EXPECT_EQ(r.moby(kRtptB).state, rtpt_s::kIdle);
    // A claimed panel only resets on its start: it keeps its master.
    r.update(kRtptA);
    EXPECT_EQ(r.u32(kRtptA, rtpt_p::kMaster), kRtptB + 1);
    EXPECT_EQ(r.byte(kRtptA, rtpt_p::kMembers), 0) << "reset is not the master's count";
    // C is left out because it has not been updated yet and still holds its filler values.
    for (uint64_t row : {kRtptA, kRtptB}) {
        EXPECT_EQ(r.moby(row).state, rtpt_s::kIdle) << row;
        EXPECT_EQ(r.colour(row), 0u) << row;
        for (uint64_t at : {rtpt_p::kTimeLeft, rtpt_p::kTickTimer, rtpt_p::kPressed, rtpt_p::kBlinkTimer})
            EXPECT_EQ(r.u16(row, at), 0) << row << "/" << at;
        EXPECT_EQ(r.byte(row, rtpt_p::kPressCount), 0) << row;
    }
    EXPECT_TRUE(r.game().moby_events.empty()) << "the start is silent";
  }
}

TEST(RaroviTimedPanel, APanelWithoutGroupCountsNoMembers) {
    for (uint8_t g : {uint8_t{255}, uint8_t{9}}) {  // no group; a group the level lacks
        PanelRig r;
        r.timed_panel(kRtptA, 110, 120, 8, 0);
        r.moby(kRtptA).group = g;
        // A leftover count of 3 shows that the start writes the 0 itself. If it stayed, one press
        // could not solve the panel.
        pvar_write_u8(r.ctx.table, kRtptA, rtpt_p::kMembers, 3);
        r.order = {kRtptA};
        r.tick();
        EXPECT_EQ(r.byte(kRtptA, rtpt_p::kMembers), 0) << int(g);
        EXPECT_EQ(r.u32(kRtptA, rtpt_p::kMaster), kRtptA + 1) << int(g);
        // The first press starts and solves at once: the master's own
        // countdown step finds 1 pressed of 0.
        r.on(kRtptA);
        r.tick();
        // The count is compared as at least the members, since 1 pressed of 0 has to solve; a test
        // for equality would leave the attempt running. The sounds also show that a solving step
        // makes no tick sound.
        EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kSolved) << int(g);
        EXPECT_EQ(r.sounds(kRtptA), (std::vector<int32_t>{kRtptPress, kRtptSolved})) << int(g);
    }
}

// ---- The press -----------------------------------------------------------------------------

TEST(RaroviTimedPanel, PressedOnlyWithinTheRadiusOnTheFrontSide) {
    // Two rules are tested together: the distance must be strictly below the radius, and the
    // offset along the panel's facing axis must be above -0.2.
    struct Case {
        const char* what;
        float dx, dy, dz;  // the hero's place from the panel, in radii for the distance cases
        bool in_radii;
        bool pressed;
    };
    // The diagonal case has 0.6 of the radius on each axis but a length of sqrt(1.08), about 1.04
    // radii, so a check axis by axis would wrongly accept it.
    const Case cases[] = {
        {"half a unit in front", 0.0f, 0.5f, 0.0f, false, true},
        {"beside, in the plane", 0.9f, 0.0f, 0.0f, true, true},
        {"beside, the other way", -0.9f, 0.0f, 0.0f, true, true},
        {"above", 0.0f, 0.0f, 0.9f, true, true},
        {"below", 0.0f, 0.0f, -0.9f, true, true},
        {"just behind the plane", 0.0f, -0.19f, 0.0f, false, true},
        {"a fifth behind: the limit", 0.0f, -0.2f, 0.0f, false, false},
        {"behind", 0.0f, -0.5f, 0.0f, false, false},
        {"just inside the radius", 0.0f, 0.999f, 0.0f, true, true},
        {"just outside the radius", 0.0f, 1.001f, 0.0f, true, false},
        {"on the radius", -1.0f, 0.0f, 0.0f, true, false},
        {"outside, diagonally", 0.6f, 0.6f, 0.6f, true, false},
    };
    for (const Case& c : cases) {
        // At (0, 0.2) the hero a fifth behind stands at y 0 and the one a
        // radius off at x = -radius: his distances are 0.2 and the radius
        // exactly.
        PanelRig r;
        r.timed_panel(kRtptA, 0, 0.2f, 8, 0);
        r.order = {kRtptA};
        // The first tick starts the panel and sets its radius, which the cases given in radii need
        // before the hero can be placed.
        r.tick();
        const float k = c.in_radii ? r.radius(kRtptA) : 1.0f;
        r.hero_at(0 + c.dx * k, 0.2f + c.dy * k, 8 + c.dz * k);
        r.tick();
        EXPECT_EQ(r.u16(kRtptA, rtpt_p::kPressed), c.pressed ? 1 : 0) << c.what;
        EXPECT_EQ(r.colour(kRtptA), c.pressed ? kRtptGreen : 0u) << c.what;
        EXPECT_EQ(r.count_of(kRtptA, kRtptPress), c.pressed ? 1u : 0u) << c.what;
    }
}

TEST(RaroviTimedPanel, APanelLyingFlatIsPressedFromAbove) {
    struct Case {
        float dx, dy, dz;
        bool pressed;
    };
    // Upright, the panel faces +y; lying flat it faces +z. So 0.5 below is now behind it, while
    // 0.5 towards -y lies in its plane and presses.
    const Case cases[] = {{0, 0, 0.5f, true}, {0, 0, -0.5f, false}, {0, 0.5f, 0, true}, {0, -0.5f, 0, true},
                          {0.5f, 0, 0, true}, {-0.5f, 0, 0, true}};
    for (const Case& c : cases) {
        PanelRig r;
        r.timed_panel(kRtptA, 110, 120, 8, 0);
        // Rows: x along x, the second axis up, the third along -y.
        MobyRecord& m = r.moby(kRtptA);
        // Clears the second and third rows first, element 6 included, so the two writes that
        // follow must come after this one.
        m.matrix[4] = m.matrix[5] = m.matrix[6] = m.matrix[8] = m.matrix[10] = rtpt_h::w(0.0f);
        m.matrix[6] = rtpt_h::w(1.0f);
        // x cross up is -y, so the rows stay a proper rotation and not a mirrored one.
        m.matrix[9] = rtpt_h::w(-1.0f);
        r.order = {kRtptA};
        r.tick();
        r.hero_at(110 + c.dx, 120 + c.dy, 8 + c.dz);
        r.tick();
        EXPECT_EQ(r.u16(kRtptA, rtpt_p::kPressed), c.pressed ? 1 : 0) << c.dx << "/" << c.dy << "/" << c.dz;
    }
}

TEST(RaroviTimedPanel, OnlyWaitingPanelsArePressed) {
    for (uint8_t state : {uint8_t{3}, uint8_t{5}, uint8_t{0x80}}) {
        PanelRig r;
        r.three(0);
        r.tick();
        // Set after the first tick, so B already has its master and radius and its state alone can
        // stop the press.
        r.moby(kRtptB).state = state;
        r.on(kRtptB);
        r.tick();
        EXPECT_EQ(r.u16(kRtptB, rtpt_p::kPressed), 0) << int(state);
        EXPECT_EQ(r.count_of(kRtptB, kRtptPress), 0u) << int(state);
        EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kIdle) << int(state);
    }
}

TEST(RaroviTimedPanel, APressStartsTheMastersAttemptWithItsScaledLimit) {
    struct Case {
        int32_t limit;
        float factor;
        uint16_t frames;
    };
    // A limit of 0 or below means 900 frames, and this default is not scaled by the factor. A
    // given limit is: 100 at 0.5 gives 50. The result is kept in 16 bits, so 70000 wraps to 70000
    // - 65536 = 4464.
    const Case cases[] = {
        {0, 1.0f, 900},   {-5, 1.0f, 900},  {0, 0.5f, 900},       {1, 1.0f, 1},
        {100, 1.0f, 100}, {100, 0.5f, 50}, {70000, 1.0f, 4464},
    };
    for (const Case& c : cases) {
        PanelRig r;
        r.game().frame_time_factor = rtpt_h::w(c.factor);
        r.three(c.limit);
        r.tick();
        r.on(kRtptC);
        ++r.ctx.frame;
        // Updating C alone lets the test read the full limit. A whole tick would run A as well,
        // and its countdown would already have taken a frame off.
        r.update(kRtptC);  // the follower's press, before the master runs
        EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kRunning) << c.limit << "/" << c.factor;
        EXPECT_EQ(r.u16(kRtptA, rtpt_p::kTimeLeft), c.frames) << c.limit << "/" << c.factor;
        EXPECT_EQ(r.byte(kRtptA, rtpt_p::kPressCount), 1) << c.limit;
        // The attempt lives in the master. A pressed follower stays idle and is told apart by its
        // pressed flag.
        EXPECT_EQ(r.moby(kRtptC).state, rtpt_s::kIdle) << "the follower waits on";
        EXPECT_EQ(r.sounds(kRtptC), (std::vector<int32_t>{kRtptPress}));
        // The press sounds from the pressed panel, and the master's first tick sound waits for the
        // master's own update.
        EXPECT_TRUE(r.sounds(kRtptA).empty());
    }
}

TEST(RaroviTimedPanel, APressedPanelCountsOnceAnAttemptAndAgainAfterAFailure) {
    PanelRig r;
    r.three(60);
    r.tick();
    r.on(kRtptB);
    // Twenty ticks on the panel stay well inside the 60-frame limit, so the single press is due to
    // the pressed flag and not to a new attempt.
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(r.count_of(kRtptB, kRtptPress), 1u);
    EXPECT_EQ(r.byte(kRtptA, rtpt_p::kPressCount), 1) << "standing on it presses once";
    // The hero has to leave before the reset: a panel that is idle again with him still on it
    // would count a new press.
    r.away();
    ASSERT_TRUE(r.run_out());
    // The failure sets the group to reset, and each panel clears itself on its own next update.
    // This extra tick makes sure that the master has done so too and can start again.
    r.tick();
    EXPECT_EQ(r.u16(kRtptB, rtpt_p::kPressed), 0);
    EXPECT_EQ(r.colour(kRtptB), 0u);
    r.on(kRtptB);
    r.tick();
    EXPECT_EQ(r.count_of(kRtptB, kRtptPress), 2u);
    EXPECT_EQ(r.byte(kRtptA, rtpt_p::kPressCount), 1);
    EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kRunning) << "a new attempt";
}

TEST(RaroviTimedPanel, AMasterThatIsNotThereStartsNothing) {
    // Taken from a rig of its own, so that rows + 1 names the row just past the end of the table
    // whatever its size.
    const uint32_t rows = uint32_t(PanelRig().ctx.table.size());
    for (uint32_t master : {0u, 7u, rows + 1, 0xFFFFFFFFu}) {  // none; row 6, free; past the table
        PanelRig r;
        r.three(0);
        r.tick();
        pvar_write_u32(r.ctx.table, kRtptB, rtpt_p::kMaster, master);
        // A is the real master, so its unchanged block shows that a bad reference does not fall
        // back on the group's master.
        const std::vector<uint8_t> a = r.moby(kRtptA).pvars;
        r.on(kRtptB);
        r.tick();
        // The press has its effect on the panel itself, sound, colour and flag, before or apart
        // from the lookup of the master.
        EXPECT_EQ(r.sounds(kRtptB), (std::vector<int32_t>{kRtptPress})) << master;
        EXPECT_EQ(r.colour(kRtptB), kRtptGreen) << master;
        EXPECT_EQ(r.u16(kRtptB, rtpt_p::kPressed), 1) << master;
        EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kIdle) << master;
        EXPECT_EQ(r.moby(kRtptA).pvars, a) << master;
    }
}

TEST(RaroviTimedPanel, RowZeroCanBeTheMaster) {
    PanelRig r;
    r.three(0);
    r.tick();
    r.moby(0).state = 1;
    r.moby(0).pvars.assign(32, 0);
    // Stored as row plus one, so 1 names row 0. Reading the field as a plain row, or treating row
    // 0 as none, would break this.
    pvar_write_u32(r.ctx.table, kRtptB, rtpt_p::kMaster, 1);
    r.on(kRtptB);
    r.tick();
    EXPECT_EQ(r.moby(0).state, rtpt_s::kRunning);
    // The limit is 0 in B's block and in row 0's zeroed one, which gives the default 900. Row 0 is
    // not in the update order, so no frame has been taken off.
    EXPECT_EQ(r.u16(0, rtpt_p::kTimeLeft), 900);
    EXPECT_EQ(r.byte(0, rtpt_p::kPressCount), 1);
}

TEST(RaroviTimedPanel, AMasterWithAShortBlockIsNeitherStartedNorCounted) {
    PanelRig r;
    r.three(0);
    r.tick();
    pvar_write_u32(r.ctx.table, kRtptB, rtpt_p::kMaster, kRtptOther + 1);
    r.moby(kRtptOther).state = 1;
    // The master's block needs the full 32 bytes before a press may write to it; with 31 even the
    // press count is left alone.
    r.moby(kRtptOther).pvars.assign(31, 0);
    r.on(kRtptB);
    r.tick();
    EXPECT_EQ(r.moby(kRtptOther).state, 1);
    EXPECT_EQ(r.moby(kRtptOther).pvars, std::vector<uint8_t>(31, 0));
    EXPECT_EQ(r.u16(kRtptB, rtpt_p::kPressed), 1);
    // A full block counts the press whatever the master's state.
    r.moby(kRtptOther).pvars.assign(32, 0);
    r.moby(kRtptOther).state = 9;
    pvar_write_u16(r.ctx.table, kRtptC, rtpt_p::kPressed, 0);
    // C makes the second press because B is already pressed and would not count again.
    pvar_write_u32(r.ctx.table, kRtptC, rtpt_p::kMaster, kRtptOther + 1);
    r.on(kRtptC);
    r.tick();
    EXPECT_EQ(r.moby(kRtptOther).state, 9);
    EXPECT_EQ(r.byte(kRtptOther, rtpt_p::kPressCount), 1);
    // A start needs a waiting master. State 9 is not, so the press is counted but no time limit is
    // set.
    EXPECT_EQ(r.u16(kRtptOther, rtpt_p::kTimeLeft), 0);
}

// ---- The countdown -------------------------------------------------------------------------

TEST(RaroviTimedPanel, TheTickSoundQuickensAsTheTimeRunsOut) {
    struct Case {
        int32_t limit;
        float factor;
        uint64_t first_gap;
    };
    // The gap after a tick: 5 frames + the frames left / 40, at most 45
    // (scaled and rounded: 3 + left / 20, at most 23, at half the factor).
    const Case cases[] = {{0, 1.0f, 27}, {100, 1.0f, 7}, {3000, 1.0f, 45}, {100, 0.5f, 5}};
    for (const Case& c : cases) {
        PanelRig r;
        r.game().frame_time_factor = rtpt_h::w(c.factor);
        r.three(c.limit);
        r.tick();
        // A is pressed and is also the master, so the press and the first countdown step fall in
        // the same update, and the first tick sound carries the frame of the press.
        r.on(kRtptA);
        r.tick();
        const uint64_t pressed = r.ctx.frame;
        r.away();
        ASSERT_TRUE(r.run_out()) << c.limit;
        const std::vector<uint64_t> ticks = r.frames_of(kRtptA, kRtptTick);
        ASSERT_GE(ticks.size(), 3u) << c.limit;
        EXPECT_EQ(ticks[0], pressed) << "the first tick sounds on the master's first step";
        EXPECT_EQ(ticks[1] - ticks[0], c.first_gap) << c.limit << "/" << c.factor;
        const bool half = c.factor != 1.0f;
        // Halving applies to a given limit and not to the default of 900, as in the limit test.
        const int32_t left_frames = c.limit > 0 ? (half ? c.limit / 2 : c.limit) : 900;
        for (size_t k = 1; k < ticks.size(); ++k) {
            // The frames left just after the previous tick sound. The extra 1 is the frame that
            // the press's own step took. With a limit of 100 the sounds come at 99, 92, 85 and 78
            // frames left, with gaps of 7, 7, 7 and then 6.
            const int32_t left = left_frames - 1 - int32_t(ticks[k - 1] - pressed);
            const int32_t gap = half ? std::min(23, 3 + left / 20) : std::min(45, 5 + left / 40);
            EXPECT_EQ(int32_t(ticks[k] - ticks[k - 1]), gap) << c.limit << " tick " << k;
        }
        EXPECT_EQ(ticks.back() - ticks[ticks.size() - 2], half ? 3u : 5u) << "the last gap";
    }
}

// At a factor of 0.012, 40 frames scale to 0 and 45 to 1: the division
// takes 1, and the tick sounds every frame to the last (whose gap is 1 / 1).
TEST(RaroviTimedPanel, AFactorThatScales40FramesTo0StillTicks) {
    PanelRig r;
    r.game().frame_time_factor = rtpt_h::w(0.012f);
    r.three(0);
    r.tick();
    r.on(kRtptA);
    r.tick();
    r.away();
    ASSERT_TRUE(r.run_out());
    const std::vector<uint64_t> ticks = r.frames_of(kRtptA, kRtptTick);
    // The default of 900 is not scaled, so there are 900 steps: 899 sound a tick and the last one
    // sounds the time-up instead.
    ASSERT_EQ(ticks.size(), 899u);
    for (size_t k = 1; k < ticks.size(); ++k) ASSERT_EQ(ticks[k] - ticks[k - 1], 1u) << k;
    // Read before A's next update, whose reset would clear the timer.
    EXPECT_EQ(r.u16(kRtptA, rtpt_p::kTickTimer), 1) << "the gap set on the last step";
}

TEST(RaroviTimedPanel, TheDefaultAttemptFailsAfter900FramesAndTheGroupResets) {
    PanelRig r;
    r.three(0);
    r.tick();
    // Changed after the first tick, so A remains the master. As B and C now run before it, their
    // reset state is still visible after the tick in which the time runs out; in row order they
    // would already have cleared themselves.
    r.order = {kRtptC, kRtptB, kRtptA};  // the members run before the master
    r.on(kRtptA);
    r.tick();
    const uint64_t pressed = r.ctx.frame;
    r.on(kRtptB);
    r.tick();
    r.away();
    for (int k = 0; k < 2000 && r.count_of(kRtptA, kRtptTimeUp) == 0; ++k) {
        // The master must stay in the running state for the whole countdown, so leaving it early
        // fails here and not merely in the final count.
        ASSERT_EQ(r.moby(kRtptA).state, rtpt_s::kRunning);
        r.tick();
    }
    // The press tick is itself step 1, so step 900 comes 899 frames later.
    EXPECT_EQ(r.ctx.frame - pressed, 899u) << "the 900th step finds 1 frame left";
    EXPECT_EQ(r.frames_of(kRtptA, kRtptTimeUp).size(), 1u);
    for (uint64_t row : {kRtptA, kRtptB, kRtptC}) EXPECT_EQ(r.moby(row).state, rtpt_s::kReset) << row;
    EXPECT_EQ(r.u16(kRtptA, rtpt_p::kTimeLeft), 0);
    EXPECT_EQ(r.byte(kRtptA, rtpt_p::kPressCount), 0);
    EXPECT_EQ(r.colour(kRtptB), kRtptGreen) << "until its next update";
    r.tick();
    for (uint64_t row : {kRtptA, kRtptB, kRtptC}) {
        EXPECT_EQ(r.moby(row).state, rtpt_s::kIdle) << row;
        EXPECT_EQ(r.colour(row), 0u) << row;
        EXPECT_EQ(r.u16(row, rtpt_p::kPressed), 0) << row;
    }
    EXPECT_EQ(r.count_of(kRtptA, kRtptSolved), 0u);
}

TEST(RaroviTimedPanel, EveryMemberPressedInTimeSolvesTheGroup) {
    struct Case {
        const char* what;
        int64_t last_press;  // master updates after the first press
        bool solved;
    };
    // A 10-frame limit: pressed on the master's first step, the master finds
    // 1 frame left on its ninth step after it; C runs before the master.
    const Case cases[] = {
        {"early", 3, true},
        {"on the last frame: the count comes first", 9, true},
        {"a step late", 10, false},
    };
    for (const Case& c : cases) {
        PanelRig r;
        r.three(10);
        // C goes first in this one tick to become the master. The order set afterwards makes it
        // run last, so a press by A or B reaches C's count within the same tick.
        r.order = {kRtptC, kRtptB, kRtptA};
        r.tick();  // C starts first and is the master
        ASSERT_EQ(r.u32(kRtptA, rtpt_p::kMaster), kRtptC + 1);
        r.order = {kRtptA, kRtptB, kRtptC};
        r.on(kRtptC);
        r.tick();
        r.on(kRtptB);
        r.tick();
        r.away();
        // The presses of C and B used ticks 0 and 1, so A is pressed on tick number last_press.
        // C's step on tick 9 is its tenth and finds 1 frame left: with A's press already counted
        // it solves, without it the attempt fails.
        for (int64_t k = 2; k < c.last_press; ++k) r.tick();
        r.on(kRtptA);
        r.tick();
        r.away();
        // One more tick lets panels that the failure set to reset return to idle before the states
        // are compared.
        r.tick();
        const uint8_t want = c.solved ? rtpt_s::kSolved : rtpt_s::kIdle;
        for (uint64_t row : {kRtptA, kRtptB, kRtptC}) EXPECT_EQ(r.moby(row).state, want) << c.what << " " << row;
        EXPECT_EQ(r.count_of(kRtptC, kRtptSolved), c.solved ? 1u : 0u) << c.what;
        EXPECT_EQ(r.count_of(kRtptC, kRtptTimeUp), c.solved ? 0u : 1u) << c.what;
    }
}

// ---- Solved --------------------------------------------------------------------------------

TEST(RaroviTimedPanel, SolvedPanelsBlinkEvery20FramesAndAreRemembered) {
    struct Case {
        float factor;
        uint8_t phase;  // the level's blink phase
        uint64_t period;
    };
    // The period of 20 frames scales with the factor, to 10 at 0.5. The phase decides which colour
    // comes first.
    const Case cases[] = {{1.0f, 0, 20}, {1.0f, 1, 20}, {0.5f, 0, 10}, {0.5f, 1, 10}};
    for (const Case& c : cases) {
        PanelRig r;
        r.game().frame_time_factor = rtpt_h::w(c.factor);
        r.three(0);
        // Written before the start, which clears the blink timer but has to leave the phase alone.
        for (uint64_t row : r.order) pvar_write_u8(r.ctx.table, row, rtpt_p::kBlinkPhase, c.phase);
        // Spawn id 0 is a real id and must be remembered, while -1 means none. A check for above
        // zero would lose A.
        r.moby(kRtptA).spawn_id = 0;
        r.moby(kRtptC).spawn_id = -1;
        r.tick();
        for (uint64_t row : r.order) {
            r.on(row);
            r.tick();
        }
        r.away();
        // C runs after A, so its press came too late for A's step in that tick. The solve
        // therefore falls on the first tick of the recording, which makes index 0 the first blink
        // frame.
        ASSERT_EQ(r.moby(kRtptB).state, rtpt_s::kIdle) << "C's press counts on the master's next step";
        // From the tick the master solves the group on, B (after it) blinks.
        std::vector<uint32_t> colours;
        for (int k = 0; k < 70; ++k) {
            r.tick();
            colours.push_back(r.colour(kRtptB));
        }
        ASSERT_EQ(r.moby(kRtptB).state, rtpt_s::kSolved);
        for (size_t k = 0; k < colours.size(); ++k) {
            // At a period of 20 and phase 0, ticks 0 to 19 are white, 20 to 39 green, 40 to 59
            // white again. With phase 1 the colours swap.
            const bool first_phase = (k / c.period) % 2 == 0;
            EXPECT_EQ(colours[k], first_phase == (c.phase != 0) ? kRtptGreen : kRtptWhite)
                << c.factor << "/" << int(c.phase) << " tick " << k;
        }
        const GameState& g = r.game();
        for (uint64_t row : {kRtptA, kRtptB}) {
            const int16_t id = r.moby(row).spawn_id;
            // The destroyed set is keyed by level and spawn id, here level 15, while the active
            // set takes the id alone.
            EXPECT_TRUE(g.destroyed_ids.contains({15, id})) << row;
            EXPECT_TRUE(g.active_ids.contains(id)) << row;
        }
        EXPECT_EQ(g.destroyed_ids.size(), 2u) << "one copy each; no spawn id, no entry";
        EXPECT_EQ(r.count_of(kRtptA, kRtptSolved), 1u) << "the solve sounds once";
    }
}

TEST(RaroviTimedPanel, ARememberedPanelWithItsRestoreFlagSolvesTheGroupAtOnce) {
    struct Case {
        const char* what;
        bool in_set;
        int pending;  // -1 none, else the respawn map's flag byte
        uint32_t restore;
        bool solved;
        int16_t id = 62;  // B's spawn id
    };
    // A panel counts as remembered through the level's set or a non-zero flag in the respawn map;
    // either is enough. It then also needs its own restore flag and a spawn id other than -1, even
    // if the sets hold an entry for -1.
    const Case cases[] = {
        {"in the level's set", true, -1, 1, true},
        {"in the respawn map", false, 3, 1, true},
        {"a zero flag in the map alone", false, 0, 1, false},
        {"a zero flag, but in the set", true, 0, 1, true},
        {"remembered without the flag", true, 3, 0, false},
        {"not remembered", false, -1, 1, false},
        {"spawn id 0", true, 3, 1, true, 0},
        {"no spawn id, whatever the sets hold", true, 3, 1, false, -1},
    };
    for (const Case& c : cases) {
        PanelRig r;
        r.three(0);
        pvar_write_u32(r.ctx.table, kRtptB, rtpt_p::kRestore, c.restore);
        r.moby(kRtptB).spawn_id = c.id;
        const int16_t id = c.id;
        if (c.in_set) r.game().destroyed_ids.insert({15, id});
        if (c.pending >= 0) r.game().pending_respawn_ids[id] = uint8_t(c.pending);
        r.tick();  // the start
        // The starting update does not look at the memory, so even a remembered panel is idle for
        // one tick.
        ASSERT_EQ(r.moby(kRtptB).state, rtpt_s::kIdle);
        r.tick();
        const uint8_t want = c.solved ? rtpt_s::kSolved : rtpt_s::kIdle;
        // A runs before B yet is solved after the same tick, so B sets the whole group itself and
        // does not wait for the master's next step.
        for (uint64_t row : {kRtptA, kRtptB, kRtptC}) EXPECT_EQ(r.moby(row).state, want) << c.what << " " << row;
        EXPECT_TRUE(r.game().moby_events.empty()) << c.what;
        // The cases that stay idle must still be playable, which the press below checks.
        if (c.solved) continue;
        r.on(kRtptB);
        r.tick();
        EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kRunning) << c.what << ": it must be solved again";
    }
}

TEST(RaroviTimedPanel, TheRemembranceComesBeforeAPress) {
    PanelRig r;
    // The restore flag is set on all three panels, since A is the one that gets remembered here.
    r.three(0, 1);
    r.tick();
    // Added after the start, so that the memory and the hero's press are both due on A's next
    // waiting update.
    r.game().destroyed_ids.insert({15, r.moby(kRtptA).spawn_id});
    r.on(kRtptA);
    r.tick();
    EXPECT_EQ(r.moby(kRtptA).state, rtpt_s::kSolved);
    EXPECT_TRUE(r.game().moby_events.empty());
    EXPECT_EQ(r.u16(kRtptA, rtpt_p::kPressed), 0);
}

TEST(RaroviTimedPanel, TheRegistryRowRunsIt) {
    // The rig calls the routine directly, so the other tests would still pass if the registry row
    // named a different one.
    EXPECT_EQ(test::only_row_routine("U487 1209"), &rarovi_timed_panel_update);
}

// ---- Headless ------------------------------------------------------------------------------

// Three panels with a 300-frame limit, 1,000 ticks: the hero presses A at
// tick 40 and B at tick 120 and wanders off, the attempt fails (about tick
// 340) and the group resets; then he presses C, A and B from tick 420 on,
// the group is solved and blinks to the end.
struct PanelRun {
    PanelRig rig;
    PanelRun() { rig.three(300); }
    void tick(uint64_t t) {
        // Each visit lasts 10 ticks. A and B alone cannot solve the three panels, so the attempt
        // begun at 40 runs out after 300 frames. The last three presses span 160 ticks, inside the
        // limit, so the second attempt succeeds.
        const std::pair<uint64_t, uint64_t> script[] = {
            {40, kRtptA}, {120, kRtptB}, {420, kRtptC}, {500, kRtptA}, {580, kRtptB}};
        for (const auto& [at, row] : script) {
            // The hero is moved before the rig ticks, so a press lands on the very tick that the
            // script names.
            if (t == at) rig.on(row);
            if (t == at + 10) rig.away();
        }
        rig.tick();
    }
};

void rtpt_digest(Digest& d, const std::unique_ptr<PanelRun>& r) {
    // The pinned values depend on what is added here and in which order. Adding, dropping or
    // moving a field changes them even if the panels behave as before.
    for (uint64_t row : {kRtptA, kRtptB, kRtptC}) {
        const MobyRecord& m = r->rig.ctx.table[row];
        d.add(m.state, m.colour_override, m.pvars);
    }
    const GameState& g = r->rig.game();
    d.add(static_cast<uint64_t>(g.moby_events.size()), static_cast<uint64_t>(g.destroyed_ids.size()),
          static_cast<uint64_t>(g.active_ids.size()));
    // The check is needed because back() on an empty log is undefined, and the log stays empty
    // until the first press at tick 40.
    if (!g.moby_events.empty()) d.add(g.moby_events.back().slot, g.moby_events.back().sound);
}

// These pin the exact blocks, colours and event counts of the scripted run, so an intended change
// of behaviour needs new values.
const test::GoldenDigests kRtptGoldens[] = {
    {"RaroviTimedPanels", 1000, 0x8121b5fa5b92fbf4,
     {0xa34e31cbfd207174, 0x1851f9ebdc9da3e3, 0xb5edc0447421e606, 0xc0cba008ca84d74f, 0x04f10cb60da03ef1,
      0x9715636d5acaee1d, 0x9ef874c807bc2a35, 0xa488ac842f81d646, 0x1637a5a458bb1c30, 0x49b4bfba2d7ee798,
      0x7a3f666c9a932bc4, 0x6dd5b9f8c0ddd5db, 0x7a3f666c9a932bc4, 0x6dd5b9f8c0ddd5db, 0x7a3f666c9a932bc4,
      0x6dd5b9f8c0ddd5db, 0x7a3f666c9a932bc4, 0x59443177445f1b56}},
};

TEST(RaroviTimedPanelHeadless, AFailedThenSolvedAttemptRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PanelRun>(); };
    const auto tick = [](std::unique_ptr<PanelRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rtpt_digest, 1000);
    // A second run from a fresh rig has to match the first, which shows that no state leaks from
    // one run to the next.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rtpt_digest, 1000)));
    EXPECT_TRUE(test::matches_golden(kRtptGoldens, "RaroviTimedPanels", digests));
    // Guards against a run in which nothing moves: that would repeat perfectly and still say
    // little about the countdown.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // The run's story, as the rows show it at its end.
    auto run = build();
    // Run once more by hand, since the digests do not give access to the rig. The counts below
    // tell in plain terms what the pinned numbers cannot: one failure, one solve and all three
    // panels solved at the end.
    for (uint64_t t = 0; t < 1000; ++t) run->tick(t);
    EXPECT_EQ(run->rig.count_of(kRtptA, kRtptTimeUp), 1u);
    EXPECT_EQ(run->rig.count_of(kRtptA, kRtptSolved), 1u);
    for (uint64_t row : {kRtptA, kRtptB, kRtptC}) EXPECT_EQ(run->rig.moby(row).state, rtpt_s::kSolved) << row;
}

}  // namespace
}  // namespace qz::game
