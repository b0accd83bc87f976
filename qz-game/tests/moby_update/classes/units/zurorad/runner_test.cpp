// The zurorad path runner: the next point of a path and the fetch, the step
// toward a point, the start, the wait for the hero and the load it takes, the
// drop along the first path and its end, the stop and the gathering, the
// patrol and the watch (the hero's 17 and 19, a linked moby, the turn back),
// the hits that kill or are ignored, the fall and the burst; a headless run
// of one runner's whole course and another's stop, gather and drop, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/runner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace rnp = runner_pvar;
namespace rns = runner_state;

// The helpers of the fixture take this row by default, so a call without a row means this runner.
// Linked words store the row plus one, which makes it 2 in the link test below.
constexpr uint64_t kRun = test::kMe;
// Only the headless run fills this row with a runner; the single tests leave it as the rig made
// it.
constexpr uint64_t kSecondRunner = 13;
// The candidate list: rows 2..9 and 11, one -1 and one past the table; rows
// 2, 3, 4, 6, 7, 8 and 9 are of class 633, row 5 is not.
constexpr std::array<int32_t, 10> kRunnerCandidateRows{2, 3, 5, 4, -1, 6, 999, 7, 8, 9};

// The fourth number goes into the w lane, which carries meaning here: a point with w 0 is a stop
// point, as (102, 100) on path 0, and the points with w 1 are plain ones.
PathPoints runner_points(const std::vector<std::array<float, 4>>& at) {
    PathPoints p;
    for (const auto& a : at) p.push_back(ch::point(a[0], a[1], a[2], a[3]));
    return p;
}

// The arena with a runner in row 1 (class 452, always active, state 0):
//   path 0  its first path along y = 100 from x 90 to 114, the middle point
//           (102) a stop point
//   path 1  its second path, a loop from (114, 100) by (114, 112) and (102, 112)
//   path 2  the trigger point (92, 104)
//   path 3  empty
// Its load: rows 2..9 (class 633 but row 5) along the first path, row 9 far off.
struct RunnerField : test::ArenaRig {
    // The hero starts at (150, 150), about 74 units from the trigger point (92, 104), so a fresh
    // runner stays in its waiting state until a test moves him. Tests that need another state
    // write it themselves after the first tick.
    RunnerField() : ArenaRig(14) {
        animated(kRunnerClass, 8, 4);
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        hero_at(150, 150);
        game().path_table = {
            runner_points({{90, 100, 8, 1}, {96, 100, 8, 1}, {102, 100, 8, 0}, {108, 100, 8, 1}, {114, 100, 8, 1}}),
            runner_points({{114, 100, 8, 1}, {114, 112, 8, 1}, {102, 112, 8, 1}}),
            runner_points({{92, 104, 8, 1}}),
            {},
        };
        // Nothing is ticked here: the runner is left in its start state so that a test can still
        // change the level's words before the start reads them.
        add_runner(kRun);
        const std::array<std::array<float, 2>, 8> at{
            {{93, 101}, {97, 99}, {99, 103}, {104, 101}, {108, 99}, {111, 101}, {113, 99}, {140, 140}}};
        for (uint64_t k = 0; k < at.size(); ++k) {
            const uint64_t row = 2 + k;
            // Row 5 lies among the loads and is in the candidate list, but has another class. It
            // shows that the class decides what is taken and not the place or the list.
            moby(row).class_id = row == 5 ? 100 : kRunnerLoadClass;
            moby(row).state = 1;
            place(row, at[k][0], at[k][1], 8);
        }
    }
    void add_runner(uint64_t row) {
        MobyRecord& m = moby(row);
        m.class_id = kRunnerClass;
        m.state = rns::kStart;
        m.always_active = 1;
        // The block is sized and zeroed before the writes below, which land inside it. Words that
        // are not set afterwards therefore read 0, and a test that checks for clearing has to
        // dirty them first.
        m.pvars.assign(kRunnerBlock, 0);
        // The level's body for the fall: radius 0.5 (in 1/1024) and height 0.5.
        set(rnp::kFlight + 32, 512, row);
        ch::set_pvar_f32(ctx.table, row, rnp::kFlight + 40, 0.5f);
        // Both steps start at 1, forward along the path. They are signed bytes: the patrol turns
        // back by making its step -1.
        m.pvars[rnp::kFirstStep] = 1;
        m.pvars[rnp::kSecondStep] = 1;
        set(rnp::kFirstPathLevel, 0, row);
        set(rnp::kSecondPathLevel, 1, row);
        set(rnp::kTriggerPath, 2, row);
        for (uint64_t k = 0; k < kRunnerCandidateRows.size(); ++k)
            set(rnp::kCandidate + 4 * k, kRunnerCandidateRows[k], row);
    }
    // Hero, camera and the moby of row 0 move together, so a check reads the same place whichever
    // of the three it uses. The shadow test writes the camera afterwards to part it from the hero.
    void hero_at(float x, float y, float z = 8.0f) {
        ctx.hero.position = ch::point(x, y, z, 1);
        ctx.view_position = ctx.hero.position;
        moby(0).position = ctx.hero.position;
    }
    // Takes a signed value so that -1, the mark for no row or no path, can be passed as it is; the
    // cast stores it as 0xffffffff and i32 reads it back as -1.
    void set(uint64_t at, int32_t v, uint64_t row = kRun) {
        pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
    }
    int32_t i32(uint64_t at, uint64_t row = kRun) const { return ch::pvar_i32(ctx.table, row, at); }
    MobyRecord& runner(uint64_t row = kRun) { return moby(row); }
    // A slot holds the row plus one and 0 means empty, so row 0 can be carried too. Empty slots
    // are dropped from the result, which keeps slot order but not slot numbers: slots 3, 0, 4 come
    // back as {3, 4}.
    std::vector<int32_t> carried(uint64_t row = kRun) const {
        std::vector<int32_t> out;
        for (uint64_t k = 0; k < kRunnerCarrySlots; ++k)
            if (const int32_t e = i32(rnp::kCarried + 4 * k, row); e != 0) out.push_back(e);
        return out;
    }
    // One frame for one runner: the update first, then the animation, which is skipped when the
    // update has just removed the moby. States that wait for a sequence to end need the advance,
    // so calling the update alone would hold them.
    void tick(uint64_t row = kRun) {
        zurorad_runner_update(ctx, row);
        if (runner(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
        ++ctx.frame;
    }
    // Puts the runner on its first path at point `point`, in state `state`.
    void running(uint8_t state, int32_t point) {
        // The start has to run first: it copies the level's path numbers into the working words
        // and sets the state and position, so anything written before it would be lost. Level
        // words, such as a missing second path, must be set before this call.
        tick();
        runner().state = state;
        set(rnp::kFirstPoint, point);
        runner().position = game().path_table[0][static_cast<size_t>(point)];
    }
    // The flag bits travel in hit_kind while `kind` is the kind of the source. Submitting only
    // queues the hit on the moby's damage slot; the runner reads it on its next update.
    void hit(uint64_t row, uint32_t flags, uint64_t kind = 1) {
        HitTemplate h;
        h.source_kind = kind;
        h.source = 0;
        h.hit_kind = static_cast<int32_t>(flags);
        h.strength = ch::w(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    float x(uint64_t row = kRun) { return moby(row).position.x.to_host(); }
    float y(uint64_t row = kRun) { return moby(row).position.y.to_host(); }
};

// ---- The path helpers ---------------------------------------------------------------

TEST(RunnerPath, NextPointWrapsBothWaysAndRefusesAMissingPath) {
    struct Case {
        const char* what;
        int32_t path, current;
        int8_t step;
    };
    // Path 0 has 5 points and path 1 has 3. From 4 a step of 1 gives 5, so 0; from 0 a step of -1
    // gives 4; from 1 a step of -3 gives -2, so 3; 12 and 1 give 13, so 3; -13 gives 2. On path 1,
    // 2 and 1 give 0.
    const Case cases[] = {
        {"forward", 0, 2, 1},         {"forward past the end", 0, 4, 1}, {"backward past the start", 0, 0, -1},
        {"three back", 0, 1, -3},     {"far past the end", 0, 12, 1},    {"far below the start", 0, -13, 0},
        {"the second path", 1, 2, 1}, {"a step of 0", 1, 1, 0},
    };
    for (const Case& c : cases) {
        // No tick runs before the helper is called, since the start would overwrite the path and
        // point words set here.
        RunnerField f;
        f.set(rnp::kFirstPath, c.path);
        f.set(rnp::kFirstPoint, c.current);
        // A step of -1 is stored as the byte 255, so the backward cases pass only if the helper
        // reads the byte as signed.
        f.runner().pvars[rnp::kFirstStep] = static_cast<uint8_t>(c.step);
        const RunnerPathPoint p =
            runner_path_point(f.ctx.table, f.game(), kRun, rnp::kFirstPath, rnp::kFirstPoint, rnp::kFirstStep);
        const int32_t n = static_cast<int32_t>(f.game().path_table[static_cast<size_t>(c.path)].size());
        int32_t model = (c.current + c.step) % n;
        // The remainder in C++ takes the sign of the dividend, so -1 % 5 is -1 and needs the count
        // added to become 4.
        if (model < 0) model += n;
        EXPECT_EQ(p.kind, 1u) << c.what;
        EXPECT_TRUE(p.valid) << c.what;
        EXPECT_EQ(p.path, c.path) << c.what;
        EXPECT_EQ(p.count, n) << c.what;
        EXPECT_EQ(p.next, model) << c.what;
    }
    // The list holds paths 0 to 3, so 4 is the first number past it. Path 3 exists but has no
    // points, and must be refused before its count is used as a divisor.
    for (const int32_t path : {-1, 4, 3}) {
        RunnerField f;
        f.set(rnp::kFirstPath, path);
        const RunnerPathPoint p =
            runner_path_point(f.ctx.table, f.game(), kRun, rnp::kFirstPath, rnp::kFirstPoint, rnp::kFirstStep);
        EXPECT_EQ(p.kind, 2u) << path << ": negative, past the list or empty";
        EXPECT_FALSE(p.valid) << path;
    }
}

TEST(RunnerPath, FetchGivesThePointOrZero) {
    RunnerField f;
    // The whole vector is compared, w lane included, because the callers read the stop mark from
    // it.
    EXPECT_EQ(runner_path_fetch(f.game(), true, 0, 3), f.game().path_table[0][3]);
    const Ps2Vec zero{};
    EXPECT_EQ(runner_path_fetch(f.game(), false, 0, 3), zero) << "not valid";
    EXPECT_EQ(runner_path_fetch(f.game(), true, 0, -1), zero) << "below 0";
    // Path 0 has points 0 to 4, so 5 is the first index past the end.
    EXPECT_EQ(runner_path_fetch(f.game(), true, 0, 5), zero) << "past the count";
    EXPECT_EQ(runner_path_fetch(f.game(), true, 3, 0), zero) << "an empty path";
    EXPECT_EQ(runner_path_fetch(f.game(), true, 9, 0), zero) << "past the list";
    EXPECT_EQ(runner_path_fetch(f.game(), true, 4, 0), zero) << "just past the list";
}

TEST(RunnerPath, StepTowardMovesASixthAndReportsHalfAUnit) {
    struct Case {
        const char* what;
        std::array<float, 3> from;
        std::array<float, 4> to;
        bool near;
    };
    // The report is about the distance left after the step. From 0.6 away a step of 1/6 leaves
    // 0.433, which is near; from 0.67 it leaves 0.503, which is not. From 0.1 away the step is not
    // shortened: the runner ends at 5.1667, past the point by 0.067, and still counts as near.
    const Case cases[] = {
        {"far", {0, 0, 0}, {3, 4, 0, 7}, false},
        {"arrives within 0.5", {0, 0, 0}, {0, 0.6f, 0, 2}, true},
        {"just short of 0.5 + 1/6", {0, 0, 0}, {0.67f, 0, 0, 2}, false},
        {"overshoots a near point", {5, 5, 5}, {5.1f, 5, 5, 3}, true},
        {"already there: no move", {2, 2, 2}, {2, 2, 2, 9}, true},
        {"up and across", {1, 2, 3}, {2, 4, 9, 5}, false},
        {"down", {1, 2, 3}, {1, 2, 0, 5}, false},
    };
    for (const Case& c : cases) {
        RunnerField f;
        f.runner().position = ch::point(c.from[0], c.from[1], c.from[2], 1);
        const Ps2Vec to = ch::point(c.to[0], c.to[1], c.to[2], c.to[3]);
        EXPECT_EQ(runner_step_toward(f.ctx.table, kRun, to), c.near) << c.what;
        const float dx = c.to[0] - c.from[0], dy = c.to[1] - c.from[1], dz = c.to[2] - c.from[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Models a step of fixed length along the straight line, so the first case moves by 0.1 in
        // x and 0.133 in y. A length of 0 gets a factor of 0, as there is no direction to divide
        // out.
        const float k = length == 0.0f ? 0.0f : (1.0f / 6.0f) / length;
        const ch::Vec4 p = ch::vec(f.runner().position);
        EXPECT_NEAR(p[0], c.from[0] + dx * k, 1e-5f) << c.what;
        EXPECT_NEAR(p[1], c.from[1] + dy * k, 1e-5f) << c.what;
        EXPECT_NEAR(p[2], c.from[2] + dz * k, 1e-5f) << c.what;
        // The runner's own w was 1 before the step, and the targets use other values, so a kept w
        // would show.
        EXPECT_EQ(p[3], c.to[3]) << c.what << ": the w lane is the point's";
    }
}

// ---- Start and wait ---------------------------------------------------------------

TEST(RunnerStart, ItStandsOnItsFirstPointCopiesTheHerosColourAndWaits) {
    RunnerField f;
    f.moby(0).render_word = 0x11223344u;
    f.moby(0).colour = {1, 2, 3, 4};
    // The block starts as zeros, so these two are dirtied first; otherwise the checks that the
    // start clears them could not fail.
    f.set(rnp::kCleared + 8, 77);
    f.runner().pvars[rnp::kByte41] = 5;
    f.tick();
    const MobyRecord& m = f.runner();
    EXPECT_EQ(m.position, f.game().path_table[0][0]);
    EXPECT_EQ(m.state, rns::kWaiting);
    EXPECT_EQ(m.anim.target_sequence, 1);
    EXPECT_EQ(f.i32(rnp::kFirstPath), 0);
    EXPECT_EQ(f.i32(rnp::kFirstPoint), 1);
    EXPECT_EQ(f.i32(rnp::kSecondPath), 1);
    EXPECT_EQ(f.i32(rnp::kSecondPoint), 1);
    EXPECT_NE(m.flags & moby_flag::kCollected, 0);
    EXPECT_EQ(m.render_word, 0x11223344u);
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(f.i32(rnp::kCleared + 8), 0);
    EXPECT_EQ(m.pvars[rnp::kByte41], 0);

    // No second path: its words stay; a missing first path: the origin.
    RunnerField g;
    g.set(rnp::kSecondPathLevel, -1);
    // Path 3 is the empty one, so the fetch gives the zero vector and the runner is put on it,
    // away from the (5, 5, 5) set below.
    g.set(rnp::kFirstPathLevel, 3);
    g.set(rnp::kSecondPoint, 6);
    // The hero's row still exists and has a colour of its own; the flag alone keeps the start from
    // copying it.
    g.ctx.hero_found = false;
    g.moby(0).colour = {9, 9, 9, 9};
    g.runner().position = ch::point(5, 5, 5, 1);
    g.tick();
    EXPECT_EQ(g.runner().position, Ps2Vec{});
    EXPECT_EQ(g.i32(rnp::kSecondPoint), 6);
    EXPECT_EQ(g.i32(rnp::kSecondPath), 0);
    EXPECT_EQ(g.runner().colour, (std::array<uint8_t, 4>{64, 64, 64, 0})) << "no hero: no colour";
}

TEST(RunnerWait, TheHeroWithin24OfTheTriggerPointSetsItOffWithItsLoad) {
    RunnerField f;
    f.tick();
    // (92, 104) is the trigger point.
    f.hero_at(92, 128.5f);
    for (int i = 0; i < 3; ++i) f.tick();
    EXPECT_EQ(f.runner().state, rns::kWaiting) << "24.5 away";
    EXPECT_TRUE(f.carried().empty());
    f.hero_at(92, 127.5f);
    f.tick();
    EXPECT_EQ(f.runner().state, rns::kDropping);
    EXPECT_EQ(f.runner().anim.target_sequence, 3);
    EXPECT_EQ(f.carried(), (std::vector<int32_t>{3, 4, 5, 7, 8, 9, 10}))
        << "index + 1 of the class-633 candidates in order; row 5, -1 and 999 skipped";
    // A missing trigger path is the origin's point.
    RunnerField g;
    g.set(rnp::kTriggerPath, 7);
    g.tick();
    // About 28 from the origin across the ground, too far; (5, 5) is about 7. The runner itself
    // stands at (90, 100) in both cases.
    g.hero_at(20, 20);
    g.tick();
    EXPECT_EQ(g.runner().state, rns::kWaiting);
    g.hero_at(5, 5);
    g.tick();
    EXPECT_EQ(g.runner().state, rns::kDropping);
}

// ---- The first path ---------------------------------------------------------------

TEST(RunnerDrop, LoadsWithin6AreKnockedLooseAsItRuns) {
    // The load is taken on the tick that sets the runner off, but nothing is knocked loose until
    // the next one. A knocked load goes to state 4 and its slot is emptied, so `carried` shrinks
    // as the run goes on.
    RunnerField f;
    f.tick();
    f.hero_at(92, 110);
    f.tick();
    ASSERT_EQ(f.runner().state, rns::kDropping);
    // The tick it set off: rows 2 (3.2 away), 3 (7.1) ...; the next tick
    // knocks the ones within 6 of (90, 100).
    f.tick();
    EXPECT_EQ(f.moby(2).state, 4) << "hit";
    EXPECT_EQ(f.moby(3).state, 1) << "7.07 away: kept";
    EXPECT_EQ(f.runner().anim.target_sequence, 6);
    EXPECT_NEAR(f.runner().anim.step.to_host() * 20.0f, 1.0f, 1e-5f) << "a blend of 20 frames";
    EXPECT_EQ(f.carried(), (std::vector<int32_t>{4, 5, 7, 8, 9, 10}));
    EXPECT_NEAR(f.x(), 90.0f + 1.0f / 6.0f, 1e-4f) << "a sixth toward point 1";
    // It runs past the stop point without stopping and keeps knocking.
    for (int i = 0; i < 300 && f.runner().state == rns::kDropping; ++i) f.tick();
    EXPECT_EQ(f.runner().state, rns::kPatrolling) << "the end of the first path";
    EXPECT_EQ(f.i32(rnp::kFirstPoint), 3) << "point 4 is the last: never walked to";
    EXPECT_NEAR(f.x(), 108.0f, 0.5f);
    // Row 8 at (113, 99) is the last to go: it is 5.1 from (108, 100), inside the 6, although the
    // runner never comes closer. Row 5 is left out because it was never carried.
    for (uint64_t row : {3, 4, 6, 7, 8}) EXPECT_EQ(f.moby(row).state, 4) << row;
    EXPECT_EQ(f.moby(9).state, 1) << "(113, 99): the runner turns off short of it";
    EXPECT_EQ(f.carried(), (std::vector<int32_t>{10}));
}

TEST(RunnerDrop, TheLastPointEndsTheRunAtOnce) {
    struct Case {
        const char* what;
        int32_t second;
        uint8_t state;
    };
    const Case cases[] = {{"to the second path", 1, rns::kPatrolling}, {"none: it leaves", -1, moby_state::kRemovedStatic}};
    for (const Case& c : cases) {
        RunnerField f;
        f.set(rnp::kSecondPathLevel, c.second);
        // Point 3 is current, so the next is point 4, the last of path 0. The end of the path is
        // checked before the step, hence the unchanged position.
        f.running(rns::kDropping, 3);
        const Ps2Vec before = f.runner().position;
        f.tick();
        EXPECT_EQ(f.runner().state, c.state) << c.what;
        EXPECT_EQ(f.runner().position, before) << c.what << ": no step to the last point";
    }
}

TEST(RunnerDrop, WithNothingLeftToDropItPlaysSequence3EveryTick) {
    RunnerField f;
    // The hero is still far away when the start runs, so no load was taken and the slots are
    // empty. Sequence 6 is written by hand before the updates, so finding 3 afterwards proves that
    // the update set it anew.
    f.running(rns::kDropping, 0);
    f.runner().anim.target_sequence = 6;
    f.tick();
    EXPECT_EQ(f.runner().anim.target_sequence, 3);
    f.runner().anim.target_sequence = 6;
    // The update is called without the animation advance, so the blend step read below is just
    // what the update left.
    zurorad_runner_update(f.ctx, kRun);
    EXPECT_EQ(f.runner().anim.target_sequence, 3) << "again";
    EXPECT_NEAR(f.runner().anim.step.to_host() * 20.0f, 1.0f, 1e-5f) << "a blend of 20 frames";
    // A live load out of reach keeps the sequence playing.
    f.set(rnp::kCarried + 12, 10);
    f.runner().anim.target_sequence = 6;
    f.tick();
    EXPECT_EQ(f.runner().anim.target_sequence, 6);
    // A load that is dormant counts as none.
    f.moby(9).state = 130;
    f.tick();
    EXPECT_EQ(f.runner().anim.target_sequence, 3);
}

TEST(RunnerStop, AStopPointStopsItThenItCallsItsLoadInAndRunsOn) {
    RunnerField f;
    // Unlike the dropping state, which runs through stop points, this state looks at the w lane of
    // the next point before going on to it.
    f.running(rns::kToStop, 0);
    f.tick();
    EXPECT_EQ(f.runner().state, rns::kToStop) << "point 1 is no stop";
    EXPECT_NEAR(f.x(), 90.0f + 1.0f / 6.0f, 1e-4f);
    // Point 1 is 6 units away and counts as reached within 0.5, which takes about 33 ticks. The
    // index then becomes 1, the next point is the stop point (102, 100), and the runner halts near
    // 96.
    for (int i = 0; i < 60 && f.runner().state == rns::kToStop; ++i) f.tick();
    EXPECT_EQ(f.runner().state, rns::kStopped);
    EXPECT_EQ(f.i32(rnp::kFirstPoint), 1) << "the stop point is next: it stops short of it";
    EXPECT_NEAR(f.x(), 96.0f, 0.5f);
    EXPECT_EQ(f.runner().anim.target_sequence, 2);
    // Stopped: sequence 2 at speed 3 until it ends.
    f.tick();
    EXPECT_EQ(f.runner().anim.speed.to_host(), 3.0f);
    // The tick also advances the animation, which is what lets sequence 2 end and the state
    // change. The speed of 3 must be put back to 1 on the way out, or the next sequence would run
    // fast.
    for (int i = 0; i < 20 && f.runner().state == rns::kStopped; ++i) f.tick();
    ASSERT_EQ(f.runner().state, rns::kGathering);
    EXPECT_EQ(f.runner().anim.speed.to_host(), 1.0f);
    EXPECT_EQ(f.runner().anim.target_sequence, 6);
    // The runner never met its trigger in this case, so the load is taken here, at the end of the
    // stop, by the same class test and in the same order as when the hero sets it off.
    EXPECT_EQ(f.carried(), (std::vector<int32_t>{3, 4, 5, 7, 8, 9, 10}));
    for (uint64_t row : {2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(f.moby(row).state, 3) << row << ": called";
    EXPECT_EQ(f.moby(5).state, 1) << "not of the load's class";
}

TEST(RunnerGather, LoadsArePulledToJointZeroAndCountedAsTheyArrive) {
    RunnerField f;
    f.running(rns::kGathering, 1);
    f.set(rnp::kCarried, 3);        // row 2 at (93, 101)
    f.set(rnp::kCarried + 4, 0);    // an empty slot between
    f.set(rnp::kCarried + 8, 4);    // row 3 at (97, 99)
    f.moby(2).state = 3;
    f.moby(3).state = 3;
    // Read before the tick, as it is the target the pull is measured against.
    const ch::Vec4 joint = moby_joint_world(f.ctx, kRun, 0);
    const ch::Vec4 before = ch::vec(f.moby(3).position);
    f.tick();
    const ch::Vec4 after = ch::vec(f.moby(3).position);
    const float dx = joint[0] - before[0], dy = joint[1] - before[1], dz = joint[2] - before[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A called load moves 1/15 of a unit a tick in a straight line toward the joint, whatever its
    // distance, and takes over the joint's w lane.
    EXPECT_NEAR(after[0], before[0] + dx / length * 0.06666667f, 1e-5f);
    EXPECT_NEAR(after[1], before[1] + dy / length * 0.06666667f, 1e-5f);
    EXPECT_EQ(after[3], joint[3]);
    EXPECT_EQ(f.runner().state, rns::kGathering);
    // The near one comes first; a step shorter than 1/30 is the arrival.
    int ticks = 1;
    while (f.moby(3).state == 3 && ticks < 200) {
        f.tick();
        ++ticks;
    }
    EXPECT_EQ(f.moby(3).state, 4);
    // A length of 1.5 would give 22.5 steps, so 23 ticks. The tolerance of one tick allows for the
    // arrival being decided on the last, shorter step.
    EXPECT_NEAR(ticks, std::ceil(length / 0.06666667f), 1.0f);
    EXPECT_NEAR(f.moby(3).position.x.to_host(), joint[0], 0.034f);
    for (int i = 0; i < 200 && f.runner().state == rns::kGathering; ++i) f.tick();
    EXPECT_EQ(f.runner().state, rns::kDropping) << "nothing left to call";
    // The count covers both loads, and the empty slot between them neither counts nor ends the
    // search early. With no load left to call, the runner goes on to the dropping state.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kRun, rnp::kArrived), 2u);
    EXPECT_TRUE(f.carried().empty());
}

// ---- The second path ----------------------------------------------------------------

TEST(RunnerPatrol, TheHeroPast19StopsItAndWithin17SetsItGoingAgain) {
    struct Case {
        const char* what;
        float hero_y;  // the hero at (114, y), the runner at (114, 100)
        bool linked;
        uint8_t state;
    };
    const Case cases[] = {
        {"18 away: patrols", 118, false, rns::kPatrolling},
        {"19.5 away: watches", 119.5f, false, rns::kWatching},
    };
    for (const Case& c : cases) {
        RunnerField f;
        f.tick();
        f.runner().state = rns::kPatrolling;
        f.runner().position = f.game().path_table[1][0];
        f.set(rnp::kSecondPoint, 0);  // heading for point 1, (114, 112)
        // The runner steps a sixth toward point 1 on this tick and the hero is measured
        // afterwards. Adding the same sixth to his y leaves a gap of 18 or 19.5 at that moment.
        f.hero_at(114, c.hero_y + 0.1667f);
        f.tick();
        EXPECT_EQ(f.runner().state, c.state) << c.what;
        EXPECT_NEAR(f.y(), 100.0f + 1.0f / 6.0f, 1e-4f) << c.what << ": a sixth toward point 1";
    }
    // Watching: stands and turns to the hero until he is within 17.
    RunnerField f;
    f.tick();
    f.runner().state = rns::kWatching;
    f.runner().position = f.game().path_table[1][0];
    f.set(rnp::kSecondPoint, 0);
    f.hero_at(96, 100);  // 18 away along -x
    for (int i = 0; i < 30; ++i) f.tick();
    EXPECT_EQ(f.runner().state, rns::kWatching) << "17..19: it keeps watching";
    EXPECT_EQ(f.x(), 114.0f);
    EXPECT_LT(f.runner().rotation.z.to_host(), -0.5f) << "turning toward -x";
    f.hero_at(97, 100);
    f.tick();
    EXPECT_EQ(f.runner().state, rns::kWatching) << "exactly 17";
    // 16.5 from the runner, but about 20.4 from point 1, so the direction is kept and the step
    // stays 1.
    f.hero_at(97.5f, 100);
    f.tick();
    EXPECT_EQ(f.runner().state, rns::kPatrolling);
    EXPECT_EQ(static_cast<int8_t>(runner_step_byte(f.ctx.table, kRun)), 1) << "point 1 (114, 112) is farther from him";
}

TEST(RunnerPatrol, ExactlyNineteenAwayItKeepsPatrolling) {
    for (const float gap : {19.0f, 19.001f}) {
        RunnerField f;
        f.tick();
        f.runner().state = rns::kPatrolling;
        // With no distance to cover the step moves nothing, so no rounding gets into the gap and
        // the limit can be tested at exactly 19: the comparison is a strict one.
        f.runner().position = f.game().path_table[1][1];  // already at the next point
        f.set(rnp::kSecondPoint, 0);
        f.hero_at(114, 112 + gap);
        f.tick();
        EXPECT_EQ(f.runner().state, gap == 19.0f ? rns::kPatrolling : rns::kWatching) << gap;
    }
}

TEST(RunnerStart, TheBigHeadScaleGrowsJointOneWhileTheGameAsksForIt) {
    RunnerField f;
    // The same flag is read on each of the two ticks, the start and the wait, so the scale follows
    // it in both directions. Byte 1 of the block tells whether it is installed, and the three
    // floats at 32 are its scale.
    f.game().manipulators_enabled = 1;
    f.tick();
    EXPECT_NE(f.runner().pvars[rnp::kHeadManip + 1], 0) << "installed";
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(ch::pvar_f32(f.ctx.table, kRun, rnp::kHeadManip + 32 + 4 * i), 2.5f);
    f.game().manipulators_enabled = 0;
    f.tick();
    EXPECT_EQ(f.runner().pvars[rnp::kHeadManip + 1], 0) << "removed";
}

TEST(RunnerWait, ACandidateInRowZeroCounts) {
    RunnerField f;
    // Replaces the first candidate, row 2, with the hero's own row, given the load's class below.
    // A test for a row above 0 would skip it; stored plus one it is 1, distinct from an empty
    // slot.
    f.set(rnp::kCandidate, 0);
    f.moby(0).class_id = kRunnerLoadClass;
    f.tick();
    f.hero_at(92, 110);
    f.tick();
    ASSERT_FALSE(f.carried().empty());
    EXPECT_EQ(f.carried().front(), 1) << "row 0, index + 1";
}

TEST(RunnerStart, SeenNearTheCameraItTakesTheGroundBandAndAShadow) {
    struct Case {
        const char* what;
        uint8_t always;
        float camera_x;
        uint8_t shadow;
    };
    const Case cases[] = {{"seen, 28 away", 1, 118, 23}, {"seen, 29 away", 1, 119, 0}, {"unseen, near", 0, 95, 0}};
    for (const Case& c : cases) {
        RunnerField f;
        f.runner().always_active = c.always;
        f.runner().position = ch::point(90, 100, 8, 1);
        // The camera is moved by itself, along the runner's own y and height, so the distance is
        // the difference in x: 28, 29 and 5.
        f.ctx.view_position = ch::point(c.camera_x, 100, 8, 1);
        // Skips the start, which would put the runner on its path again. The hero stays far from
        // the trigger, so this tick changes no state.
        f.runner().state = rns::kWaiting;
        f.tick();
        EXPECT_EQ(f.runner().shadow_byte, c.shadow) << c.what;
        EXPECT_EQ(f.runner().ground_band[1].to_host() != 0.0f, c.shadow != 0) << c.what;
    }
}

TEST(RunnerPatrol, ItTurnsBackWhenTheHeroIsNearerTheNextPoint) {
    RunnerField f;
    f.tick();
    f.runner().state = rns::kWatching;
    f.runner().position = f.game().path_table[1][0];
    f.set(rnp::kSecondPoint, 0);  // heading for point 1, (114, 112)
    // Within 17, so the watch ends, and the next point is nearer to the hero than the runner is,
    // so the step is turned to -1 on the same tick.
    f.hero_at(114, 116);          // 16 from the runner, 4 from point 1
    f.tick();
    EXPECT_EQ(f.runner().state, rns::kPatrolling);
    EXPECT_EQ(static_cast<int8_t>(runner_step_byte(f.ctx.table, kRun)), -1);
    f.tick();
    // From point 0 a step of -1 wraps to point 2 of the 3, so the runner leaves (114, 100) with x
    // falling and y rising.
    EXPECT_EQ(f.i32(rnp::kSecondPoint), 0);
    EXPECT_LT(f.x(), 114.0f) << "now toward point 2, (102, 112)";
    EXPECT_GT(f.y(), 100.0f);
}

TEST(RunnerPatrol, ALinkedMobySetsAWatchingRunnerGoing) {
    struct Case {
        const char* what;
        uint16_t class_id;
        uint8_t state;
        uint64_t block;
        int32_t link;
        bool goes;
    };
    // The link word holds the runner's row plus one: 2 means row 1, and 3 would be a runner in row
    // 2. A dormant state is accepted, a removed one is not.
    const Case cases[] = {
        {"class 153", 153, 1, 32, 2, true},
        {"class 256 dormant", 256, 200, 64, 2, true},
        {"class 256 removed", 256, 253, 64, 2, false},
        {"another class", 154, 1, 32, 2, false},
        {"a block under 32", 153, 1, 31, 2, false},
        {"another runner's", 153, 1, 32, 3, false},
    };
    for (const Case& c : cases) {
        RunnerField f;
        f.tick();
        f.runner().state = rns::kWatching;
        f.runner().position = f.game().path_table[1][0];
        // About 62 from the runner, far past 17, so the hero cannot be what ends the watch.
        f.hero_at(150, 150);
        MobyRecord& link = f.moby(11);
        link.class_id = c.class_id;
        link.state = c.state;
        link.pvars.assign(c.block, 0);
        // The word at 24 takes 4 bytes and so needs a block of 28. The block of 31 does get the
        // right link, which leaves its size as the one reason to refuse it.
        if (c.block >= 28) pvar_write_u32(f.ctx.table, 11, 24, static_cast<uint32_t>(c.link));
        f.tick();
        EXPECT_EQ(f.runner().state, c.goes ? rns::kPatrolling : rns::kWatching) << c.what;
    }
}

TEST(RunnerPath, AMissingPathHoldsItWithoutTheFlashTick) {
    for (const uint8_t state : {rns::kToStop, rns::kDropping, rns::kPatrolling, rns::kWatching}) {
        RunnerField f;
        f.tick();
        f.runner().state = state;
        // Set after the first tick, because the start would copy the level's path numbers over
        // them. One path is empty and the other negative, so whichever the state follows is
        // missing.
        f.set(rnp::kFirstPath, 3);
        f.set(rnp::kSecondPath, -1);
        f.runner().position = ch::point(100, 100, 8, 1);
        // A counter that is already running: if the update reached the flash after the path check,
        // it would not still read 5.
        pvar_write_u16(f.ctx.table, kRun, rnp::kFlash, 5);  // a running flash
        f.tick();
        EXPECT_EQ(f.runner().position, ch::point(100, 100, 8, 1)) << int(state);
        EXPECT_EQ(f.runner().state, state);
        EXPECT_EQ(pvar_read_u16(f.ctx.table, kRun, rnp::kFlash), 5) << int(state) << ": no flash tick";
    }
}

// ---- Hits ---------------------------------------------------------------------------

TEST(RunnerHits, TheFirstDamagingHitThrowsItBack) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint64_t kind;
        bool dies;
    };
    // The last two differ from the first in one thing each: the flag bits or the source kind. An
    // ignored hit is still consumed, so the damage slot must read 255 in all four cases.
    const Case cases[] = {
        {"0x10000", 0x10000, 1, true},
        {"0x200000", 0x200000, 0, true},
        {"0x100000 only: ignored", 0x120000, 1, false},
        {"kind 2: ignored", 0x10000, 2, false},
    };
    for (const Case& c : cases) {
        RunnerField f;
        f.tick();
        f.hero_at(92, 110);
        f.tick();
        // Put in the called state by hand, so that the release back to state 1 can be seen. Row 5
        // gets the same state but is in no slot, and must be left alone.
        for (uint64_t row : {2, 3, 4, 5}) f.moby(row).state = 3;  // called in (5 is not carried)
        // Dirtied so that the fall's set-up is seen to clear it.
        f.runner().pvars[173] = 9;
        f.hit(kRun, c.flags, c.kind);
        f.tick();
        EXPECT_EQ(f.runner().damage_slot, 255) << c.what;
        EXPECT_EQ(f.runner().state == rns::kDying, c.dies) << c.what;
        if (!c.dies) continue;
        for (uint64_t row : {2, 3, 4}) EXPECT_EQ(f.moby(row).state, 1) << c.what << ": a called load is let go";
        EXPECT_EQ(f.moby(5).state, 3) << c.what << ": not carried";
        EXPECT_EQ(f.runner().pvars[rnp::kFlashValue], 120);
        EXPECT_EQ(ch::pvar_f32(f.ctx.table, kRun, 128), 0.008f);
        EXPECT_EQ(ch::pvar_f32(f.ctx.table, kRun, 140), 0.16666667f);
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kRun, 148), 1u);
        EXPECT_EQ(f.runner().pvars[173], 0);
    }
}

TEST(RunnerHits, AHitWhileDyingDoesNotStartTheFallAgain) {
    RunnerField f;
    f.tick();
    // 12 above the floor at 8, so the runner is still falling through the few ticks of this test.
    f.runner().position = ch::point(100, 100, 20, 1);
    f.hit(kRun, 0x10000);
    f.tick();
    ASSERT_EQ(f.runner().state, rns::kDying);
    f.tick();
    const std::vector<uint8_t> flight(f.runner().pvars.begin() + rnp::kFlight, f.runner().pvars.begin() + 176);
    // The set-up of the fall writes 1 here, so a 9 that survives the second hit shows that it was
    // not run again. The hit is consumed all the same.
    f.set(148, 9);
    f.hit(kRun, 0x10000);
    f.tick();
    EXPECT_EQ(f.runner().state, rns::kDying);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kRun, 148), 9u) << "the fall's set-up did not run again";
    EXPECT_EQ(f.runner().damage_slot, 255);
}

TEST(RunnerHits, TheFallEndsInABurstOrBelowHeight5) {
    // Thrown on the floor at z 8: it lands and bursts.
    RunnerField f;
    ParticleSystem system;
    f.ctx.particles = &system;
    f.tick();
    // The first tick of the loop reads this hit and starts the fall; the later ones carry it on
    // until it lands and the runner is removed.
    f.hit(kRun, 0x10000);
    int ticks = 0;
    while (f.runner().state < moby_state::kRemovedStatic && ticks < 600) {
        f.tick();

        ++ticks;
    }
    EXPECT_GE(f.runner().state, moby_state::kRemovedStatic);
    EXPECT_GT(ticks, 2);
    ASSERT_EQ(f.run.particles.type11.size(), 3u) << "the small burst's three fire sprites";
    EXPECT_EQ(f.run.particles.type11[0].a.to_host(), 400000.0f) << "at scale 1";
    // Below 5 and still falling: removed.
    RunnerField g;
    g.tick();
    // Written directly, without a hit, so the height check is tested without the throw that would
    // first lift the runner.
    g.runner().state = rns::kDying;
    g.runner().position = ch::point(60, 60, 4.9f, 1);  // off the arena
    g.tick();
    EXPECT_GE(g.runner().state, moby_state::kRemovedStatic);
    RunnerField h;
    h.tick();
    h.runner().state = rns::kDying;
    // The same place off the arena but well above 5: without the height limit being passed, the
    // fall goes on.
    h.runner().position = ch::point(60, 60, 40, 1);
    h.tick();
    EXPECT_EQ(h.runner().state, rns::kDying) << "falling from high up";
}

TEST(RunnerBlock, AShortBlockDoesNothingAndTheRowRunsTheRunner) {
    RunnerField f;
    // One byte short is enough: the size is checked before anything in the block or the damage
    // slot is touched.
    f.runner().pvars.resize(kRunnerBlock - 1);
    const MobyRecord before = f.runner();
    f.hit(kRun, 0x10000);
    // Called directly, so that the animation advance cannot change the record that is compared
    // below.
    zurorad_runner_update(f.ctx, kRun);
    EXPECT_EQ(f.runner().state, before.state);
    EXPECT_EQ(f.runner().position, before.position);
    EXPECT_NE(f.runner().damage_slot, 255) << "the hit is not even read";
    EXPECT_EQ(test::only_row_routine("U280 452"), &zurorad_runner_update);
}

// ---- Headless ---------------------------------------------------------------------

// Runner 1 from its start: the hero comes to the trigger point at tick 40,
// walks along beside the second path, goes away at tick 420 (it watches),
// comes back at 520 and hits it at 640. Runner 13 sets off in state 2 at
// point 0 of path 4 (a stop point at its third point, no second path): it
// stops, calls in its load (rows 10 and 11), runs on and leaves at the end.
struct RunnerRun : RunnerField {
    // Row 13 skips the start by being set to state 2, so the words the start would fill, its path
    // and point, are written here. The new path is pushed behind the four of the base and becomes
    // number 4.
    RunnerRun() {
        game().path_table.push_back(runner_points({{130, 90, 8, 1}, {134, 90, 8, 1}, {137, 90, 8, 0},
                                                   {141, 92, 8, 1}, {146, 92, 8, 1}, {150, 94, 8, 1}}));
        add_runner(kSecondRunner);
        set(rnp::kSecondPathLevel, -1, kSecondRunner);
        set(rnp::kFirstPath, 4, kSecondRunner);
        set(rnp::kFirstPoint, 0, kSecondRunner);
        set(rnp::kCandidate, 10, kSecondRunner);
        set(rnp::kCandidate + 4, 11, kSecondRunner);
        // The base filled these slots with rows 2 to 9, which belong to runner 1. They are emptied
        // so that the second runner calls in rows 10 and 11 alone.
        for (uint64_t k = 2; k < kRunnerCandidates; ++k) set(rnp::kCandidate + 4 * k, -1, kSecondRunner);
        runner(kSecondRunner).state = rns::kToStop;
        runner(kSecondRunner).position = game().path_table[4][0];
        for (uint64_t row : {10, 11}) {
            moby(row).class_id = kRunnerLoadClass;
            moby(row).state = 1;
        }
        place(10, 137, 94, 8);
        place(11, 144, 96, 8);
    }
    void step(uint64_t t) {
        if (t == 40) hero_at(92, 108);
        // The hero walks along y 108 at 0.06 a tick, from x 92 to about 114.7 at tick 419, keeping
        // near the runner on its second path.
        if (t > 40 && t < 420) hero_at(92 + static_cast<float>(t - 40) * 0.06f, 108);
        if (t == 420) hero_at(150, 150);
        if (t == 520) hero_at(110, 112);
        if (t == 640) hit(kRun, 0x10000);
        for (uint64_t row : {kRun, kSecondRunner}) {
            // A removed runner is no longer updated, but the tick that removes it is still
            // recorded, since this check comes before the update.
            if (runner(row).state >= moby_state::kRemovedStatic) continue;
            zurorad_runner_update(ctx, row);
            if (runner(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
            // Row and state in one number: 1302 is runner 13 in state 2. The start state 0 is
            // never recorded for runner 1, as its first update already leaves it waiting.
            states.insert(static_cast<int>(row * 100 + runner(row).state));
        }
        ++ctx.frame;
    }
    std::set<int> states;
};

// The hero's row 0 is left out because the script moves it. The row number goes into the digest,
// so the same moby in another row gives another value, and the random seed catches a changed
// number of draws.
void runner_digest(Digest& d, const std::unique_ptr<RunnerRun>& r) {
    const MobyArray& t = r->ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        if (m.state == moby_state::kFree) continue;
        d.add(s, m.state, m.position, m.rotation, m.pvars, m.flags, m.anim.target_sequence, m.anim.speed);
    }
    d.add(r->ctx.seed, static_cast<uint64_t>(r->game().moby_events.size()));
}

// The values depend on the script in `step`, the set-up of both runners and the fields and order
// in `runner_digest`; a change to one of these needs new values even if the runner behaves as
// before.
const test::GoldenDigests kRunnerGoldens[] = {
    {"RunnerCourse", 900, 0xa40270a16e5fca3c,
     {0x72f830e16493a3fd, 0x20486ad9024a8311, 0x0e2e95fdf8fff701, 0x657c217424bbadac, 0xea8165f16ed7960e,
      0x98f6ffce226d58b6, 0xafc22cb97ff107bc, 0xcb17ab2fd6ee4c1c, 0x31eaecaba07606f7, 0x5fbf1165d399eeaa,
      0x181871f8bf3f6591, 0xbb808ab1d0ccaf99, 0x6168e26b28d4db59, 0x6168e26b28d4db59, 0x6168e26b28d4db59,
      0x6168e26b28d4db59}},
};

TEST(RunnerHeadless, TheCoursesRepeatAndArePinned) {
    const auto build = [] { return std::make_unique<RunnerRun>(); };
    const auto tick = [](std::unique_ptr<RunnerRun>& r, uint64_t t) { r->step(t); };
    const auto digests = test::run_headless(build, tick, runner_digest, 900);
    // Two fresh builds must agree first: without that, a mismatch with the pinned values would say
    // nothing about the runner.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, runner_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kRunnerGoldens, "RunnerCourse", digests));
    // Guards against a course that repeats well but stands still: more than 600 of the 900 ticks
    // must differ.
    EXPECT_GT(test::distinct_digests(digests), 600u);
    // A third run by hand, because the headless one hands back digests and not the states that
    // were passed through.
    RunnerRun run;
    for (uint64_t t = 0; t < 900; ++t) run.step(t);
    // Runner 1 never goes through states 2 to 4, as the hero sends it straight to 5; runner 13
    // goes through them and then joins in 5.
    for (const int s : {101, 105, 106, 107, 108, 1302, 1303, 1304, 1305})
        EXPECT_TRUE(run.states.contains(s)) << s;
    EXPECT_GE(run.runner(kRun).state, moby_state::kRemovedStatic) << "burst";
    EXPECT_GE(run.runner(kSecondRunner).state, moby_state::kRemovedStatic) << "left at the end";
    EXPECT_EQ(pvar_read_u32(run.ctx.table, kSecondRunner, rnp::kArrived), 2u);
}

}  // namespace
}  // namespace qz::game
