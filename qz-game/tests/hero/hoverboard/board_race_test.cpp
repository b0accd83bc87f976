// The hoverboard race: the checkpoint test against a plain model, laps,
// ranks and their ties, the finish's requests (repeated while the laps stay
// above 2), the level-16 track fixes, a race record without points, the
// wrong-way fade and respawn; and the jump bonus with its repeats, crashes
// and credit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

Ps2Vec race_pt(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(0.0f)}; }

// An advance needs the hero to lie less than 90 degrees off the direction from the current point
// to the next one. The index of the next point is reported whether or not he advances.
TEST(CheckpointAdvance, NoPointsOnePointAndTheRightAngle) {
    const std::vector<Ps2Vec> none;
    EXPECT_EQ(checkpoint_advance(none, 0, f(5.0f), f(5.0f)), (CheckpointStep{false, 0}));
    EXPECT_EQ(checkpoint_advance(none, 3, f(-5.0f), f(5.0f)), (CheckpointStep{false, 0}));
    // One point: its own direction is 0, and the next is always the first.
    const std::vector<Ps2Vec> one = {race_pt(10.0f, 10.0f)};
    // With a direction of 0, the hero at (1, 0.5) from the point is about 27 degrees off it and
    // advances. At (-1, 0) he is 180 degrees off and does not.
    EXPECT_EQ(checkpoint_advance(one, 0, f(11.0f), f(10.5f)), (CheckpointStep{true, 0}));
    EXPECT_EQ(checkpoint_advance(one, 0, f(9.0f), f(10.0f)), (CheckpointStep{false, 0}));
    // Along +x: straight ahead advances.
    const std::vector<Ps2Vec> line = {race_pt(0.0f, 0.0f), race_pt(10.0f, 0.0f), race_pt(20.0f, 0.0f)};
    // Point 1 is at 10 and the leg to point 2 runs along +x. The offset (2, 1) is about 27 degrees
    // off it and (-2, 1) about 153, so the first advances and the second does not.
    EXPECT_EQ(checkpoint_advance(line, 1, f(12.0f), f(1.0f)), (CheckpointStep{true, 2}));
    EXPECT_EQ(checkpoint_advance(line, 1, f(8.0f), f(1.0f)), (CheckpointStep{false, 2}));
    // Along +y, a point exactly 90 degrees off (to -x) does not advance.
    const std::vector<Ps2Vec> up = {race_pt(0.0f, 0.0f), race_pt(0.0f, 10.0f), race_pt(0.0f, 20.0f)};
    // The leg points at pi/2 and the offset (-3, 0) at pi. The difference is exactly a right
    // angle, which shows that the comparison is strict.
    EXPECT_EQ(checkpoint_advance(up, 1, f(-3.0f), f(10.0f)), (CheckpointStep{false, 2}));
    EXPECT_EQ(checkpoint_advance(line, 2, f(25.0f), f(0.0f)).next, 0u);  // the last wraps to the first
    // An index out of range reads its point as zeros.
    EXPECT_EQ(checkpoint_advance(line, 7, f(1.0f), f(0.0f)), (CheckpointStep{true, 2}));
}

TEST(CheckpointAdvance, AgreesWithAPlainModel) {
    // The fixed seed starts the generator in the same place on each run, so a failing `k` can be
    // reproduced.
    std::mt19937 gen(52);
    std::uniform_real_distribution<float> coord(-200.0f, 200.0f);
    std::uniform_int_distribution<int> count(1, 9);
    int compared = 0;
    for (int k = 0; k < 4000; ++k) {
        std::vector<Ps2Vec> points(static_cast<size_t>(count(gen)));
        for (Ps2Vec& p : points) p = race_pt(coord(gen), coord(gen), coord(gen));
        const int32_t n = static_cast<int32_t>(points.size());
        // The index runs from -1 to n, one past either end, so points read as zeros are part of
        // the comparison.
        const int32_t i = std::uniform_int_distribution<int32_t>(-1, n)(gen);
        const float x = coord(gen), y = coord(gen);
        const auto point = [&](int64_t j) {
            return j >= 0 && j < n ? points[static_cast<size_t>(j)] : Ps2Vec{};
        };
        // Adding n keeps the dividend from going negative at index -1. With four points, -1 gives
        // 4 % 4 = 0, the last index 3 gives 8 % 4 = 0, and the index 4 just past the end gives 9 %
        // 4 = 1.
        const int64_t j = (int64_t{i} + n + 1) % n;
        const Ps2Vec p = point(i), q = point(j);
        const double t = std::atan2(double(q.y.to_host() - p.y.to_host()), double(q.x.to_host() - p.x.to_host()));
        const double h = std::atan2(double(y - p.y.to_host()), double(x - p.x.to_host()));
        double d = std::fabs(t - h);
        // Two angles can differ by up to a full turn, so the larger way round is folded back: 170
        // and -170 degrees differ by 340, which becomes 20.
        if (d > M_PI) d = 2.0 * M_PI - d;
        // Close to the right angle, the console's single precision and the doubles of the model
        // may fall on different sides, so those draws are left out of the comparison.
        if (std::fabs(d - M_PI / 2.0) < 1e-3) continue;
        const CheckpointStep s = checkpoint_advance(points, i, f(x), f(y));
        ASSERT_EQ(s.advance, d < M_PI / 2.0) << k;
        ASSERT_EQ(s.next, static_cast<uint32_t>(j)) << k;
        ++compared;
    }
    // This keeps the skipped band from quietly emptying the test: fewer than 100 of the 4000 draws
    // may be left out.
    EXPECT_GT(compared, 3900);
}

// The hero behind every point of a track along +x (no checkpoint is passed)
// and heading along it.
struct RaceRider {
    HeroRig rig;
    // The reference points into the rig of the same object, so a RaceRider must not be copied: the
    // copy would go on changing the hero of the original.
    HeroRecord& hero = rig.hero;
    RaceInfo race;
    explicit RaceRider(uint32_t level = 5) {
        hero.level = level;
        hero.state = 107;
        hero.state_kind = 22;
        hero.board_active = 1;
        hero.board_moby = 7;
        hero.position = race_pt(-5.0f, 0.0f);
        hero.rotation = {};
        // The points lie at x 0, 10, 20 and 30. The leg from the last back to the first runs along
        // -x, so from index 3 a position below 30 counts as passed. The lap tests use x 29 for
        // this.
        for (int k = 0; k < 4; ++k) race.track_points.push_back(race_pt(10.0f * static_cast<float>(k), 0.0f));
        race.race_owner = 3;
        race.result_id = 44;
    }
    void step() {
        // The record is copied into the tick on each step, so a test can change `race` between
        // steps and have the change take effect.
        rig.tick.race = race;
        // A failed ASSERT leaves just this helper and not the calling test. It still guards the
        // dereference two lines down, which needs a race record in the tick.
        ASSERT_TRUE(board_race_runs(hero, rig.tick.race ? &*rig.tick.race : nullptr));
        board_race_step(hero, rig.args(), *rig.tick.race);
    }
    BoardRaceState& r() { return hero.equipment.board_race; }
    // The kinds are listed in the order the commands were added, and tests compare that order as
    // well as the content.
    std::vector<uint8_t> kinds() const {
        std::vector<uint8_t> out;
        for (const BoardCommand& c : hero.board_commands) out.push_back(c.kind);
        return out;
    }
};

TEST(BoardRace, RunsOnlyWithTheBoardAnOwnerAndATrack) {
    RaceRider r;
    // All conditions hold in this first check, and each later one takes a single condition away.
    // Switching the board off comes last because it changes the hero that the other checks share.
    EXPECT_TRUE(board_race_runs(r.hero, &r.race));
    EXPECT_FALSE(board_race_runs(r.hero, nullptr));
    RaceInfo no_owner = r.race;
    no_owner.race_owner = -1;
    EXPECT_FALSE(board_race_runs(r.hero, &no_owner));
    RaceInfo no_track = r.race;
    no_track.track_points.clear();
    EXPECT_FALSE(board_race_runs(r.hero, &no_track));
    r.hero.board_active = 0;
    EXPECT_FALSE(board_race_runs(r.hero, &r.race));
}

TEST(BoardRace, LapsCountAtTheFirstPoint) {
    RaceRider r;
    r.hero.board_course_index = 3;
    r.hero.position = race_pt(29.0f, 0.0f);  // past the last point on the way back to the first
    // From index 3 the leg points along -x and the hero is 1 past the point in that direction. The
    // checkpoint wraps to 0, and it is this wrap that counts the lap.
    r.step();
    EXPECT_EQ(r.hero.board_course_index, 0);
    EXPECT_EQ(r.r().laps, 1);
    EXPECT_EQ(r.hero.board_on_course, 1);
    r.hero.position = race_pt(1.0f, 0.0f);
    // At x 1 the hero has passed point 0 on the leg along +x, so the checkpoint moves on to 1. No
    // wrap happens and the lap count stays 1.
    r.step();
    EXPECT_EQ(r.hero.board_course_index, 1);
    EXPECT_EQ(r.r().laps, 1);
}

TEST(BoardRace, RanksAndTheirTies) {
    struct Racer {
        int16_t laps, checkpoint;
    };
    struct Case {
        const char* what;
        int16_t laps, checkpoint;
        std::vector<Racer> racers;
        int32_t count;
        int32_t rank;
        std::vector<int16_t> ranks;
    };
    // The hero's rank is 1 plus the racers level with him or ahead, and a racer's is 1 plus those
    // strictly ahead of it, so two level racers share rank 1. Laps are compared before
    // checkpoints. A racer beyond the count keeps rank 0.
    const Case cases[] = {
        {"no racers", 1, 2, {}, 0, 1, {}},
        {"ahead of one", 1, 2, {{1, 1}}, 1, 1, {2}},
        {"a tie goes against the hero", 1, 2, {{1, 2}}, 1, 2, {1}},
        {"a lap ahead counts over checkpoints", 1, 2, {{2, 0}}, 1, 2, {1}},
        {"two racers level with each other", 0, 1, {{1, 2}, {1, 2}}, 2, 3, {1, 1}},
        {"between two", 1, 2, {{1, 3}, {0, 3}}, 2, 2, {1, 3}},
        {"only the counted racers", 1, 2, {{2, 0}, {3, 0}}, 1, 2, {1, 0}},
        {"at most eight are followed",
         1,
         2,
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         12,
         1,
         {2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceRider rider;
        rider.hero.board_course_index = c.checkpoint;
        rider.r().laps = c.laps;
        // The last row claims 12 racers but supplies 8, so a loop that trusted the count would
        // read past the end of the racer list.
        rider.race.racer_count = c.count;
        for (size_t i = 0; i < c.racers.size(); ++i) {
            rider.r().racer_laps[i] = c.racers[i].laps;
            rider.r().racer_checkpoints[i] = c.racers[i].checkpoint;
            rider.race.racers.push_back({0, f(-5.0f), f(0.0f)});  // not present: they do not move on
        }
        rider.step();
        EXPECT_EQ(rider.r().race_rank, c.rank);
        for (size_t k = 0; k < c.ranks.size(); ++k) EXPECT_EQ(rider.r().racer_ranks[k], c.ranks[k]) << k;
    }
}

TEST(BoardRace, APresentRacerPassesCheckpointsAndLaps) {
    RaceRider r;
    r.race.racer_count = 2;
    // Both racers stand 1 past the last point on the leg back to the first. They differ in the
    // leading flag alone, so only the first wraps to checkpoint 0 and gains a lap.
    r.race.racers = {{1, f(29.0f), f(0.0f)}, {0, f(29.0f), f(0.0f)}};
    r.r().racer_checkpoints = {3, 3};
    r.step();
    EXPECT_EQ(r.r().racer_checkpoints[0], 0);
    EXPECT_EQ(r.r().racer_laps[0], 1);
    EXPECT_EQ(r.r().racer_checkpoints[1], 3);  // not present
    EXPECT_EQ(r.r().racer_laps[1], 0);
}

TEST(BoardRace, TheLevelFiveTimeAward) {
    struct Case {
        int32_t ride_ticks;
        uint8_t long_limit;
        uint8_t blocked;
        bool award;
    };
    // The limit is 5700 ticks, or 5760 with the long limit, and the limit itself still earns the
    // award. A block value of 1 withholds the award while 2 does not, so the field cannot be read
    // as a plain yes or no.
    const Case cases[] = {{5700, 0, 0, true}, {5701, 0, 0, false}, {5760, 1, 0, true},
                          {5761, 1, 0, false}, {100, 0, 1, false}, {100, 0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ride_ticks);
        RaceRider r;
        // Starting with three laps puts the hero past the finish at once, so one step produces the
        // requests without driving the track.
        r.r().laps = 3;
        r.hero.board_ride.ride_ticks = c.ride_ticks;
        r.race.long_time_limit = c.long_limit;
        r.race.time_award_block = c.blocked;
        r.step();
        const std::vector<uint8_t> k = r.kinds();
        ASSERT_GE(k.size(), 2u);
        EXPECT_EQ(k[0], 7);
        // The time award goes directly after the first request, as kind 5 with value 9. Without
        // it, another kind stands in that place.
        EXPECT_EQ(k[1] == 5, c.award);
        if (c.award) {
            EXPECT_EQ(r.hero.board_commands[1].value, 9u);
        }
    }
}

TEST(BoardRace, TheFinishRepeatsOnEveryTickAfterTheThirdLap) {
    RaceRider r;
    r.hero.board_race_mark = 1;
    r.r().bonus.enabled = 1;
    r.r().laps = 3;
    // At 6000 ticks the ride is over both time limits, so the award of kind 5 stays out of the
    // list and the expected order has five entries.
    r.hero.board_ride.ride_ticks = 6000;
    r.r().trick_score = 975;
    r.race.scoring = 1;
    r.step();
    EXPECT_EQ(r.kinds(), (std::vector<uint8_t>{7, 6, 1, 10, 11}));
    const std::vector<BoardCommand>& c = r.hero.board_commands;
    EXPECT_EQ(c[0].handle, 0u);  // level 5
    EXPECT_EQ(c[1].value, 6000u);
    // The finish request carries the ride's ticks in `value` and the trick score in `start_frame`,
    // so a change to either field's use has to be made on both sides.
    EXPECT_EQ(c[1].start_frame, 975u);
    EXPECT_EQ(c[1].handle, 0u);
    EXPECT_EQ(c[2].flag, 255);
    EXPECT_EQ(c[2].handle, 44u);
    EXPECT_EQ(c[4].routine, "update_resource_counter");
    EXPECT_EQ(r.r().race_result_tag, 1u);  // scoring on: the result is kept
    EXPECT_EQ(r.r().race_result_id, 44u);
    EXPECT_EQ(r.r().result_sent, 1);
    EXPECT_EQ(r.r().scoring_seen, 1);
    EXPECT_EQ(r.r().bonus.enabled, 0);
    EXPECT_EQ(r.hero.board_race_mark, -1);
    // The next tick asks again, without the race timer's end.
    r.hero.board_commands.clear();
    r.step();
    EXPECT_EQ(r.kinds(), (std::vector<uint8_t>{7, 6, 1, 11}));
    // Before the third lap nothing is asked.
    RaceRider early;
    // Two laps are one short of the finish, and the rider stands behind the points, so this step
    // cannot complete the third.
    early.r().laps = 2;
    early.step();
    EXPECT_TRUE(early.kinds().empty());
}

TEST(BoardRace, TheResultByPlaceAndRoute) {
    struct Case {
        const char* what;
        uint32_t level;
        uint8_t route;
        uint8_t scoring;
        int16_t racer_laps;  // one racer: 0 behind the hero, 5 ahead
        int32_t id;
        bool requested;
        bool kept;
    };
    // On level 16 the result is requested for first place, and kept in the race state for second
    // place or when the route is set. On level 5 the choice depends on scoring. A result id of -1
    // leads to neither.
    const Case cases[] = {
        {"level 16, first", 16, 0, 0, 0, 44, true, false},
        {"level 16, second", 16, 0, 0, 5, 44, false, true},
        {"level 16, the hero's route", 16, 1, 0, 0, 44, false, true},
        {"level 16, no result", 16, 0, 0, 0, -1, false, false},
        {"level 5 without scoring, first", 5, 0, 0, 0, 44, true, false},
        {"level 5 with scoring", 5, 0, 1, 0, 44, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceRider r(c.level);
        r.hero.position = race_pt(-5.0f, 0.0f, 10.0f);
        r.r().laps = 3;
        // A ride of 9000 ticks is beyond both time limits, so no time award can get among the
        // requests.
        r.hero.board_ride.ride_ticks = 9000;
        r.r().result_route = c.route;
        r.race.scoring = c.scoring;
        r.race.result_id = c.id;
        r.race.racer_count = 1;
        // The racer is not present, so the step does not move it on and its lap count alone
        // decides the place: 0 is behind the hero's three laps and 5 is ahead.
        r.race.racers = {{0, f(0.0f), f(0.0f)}};
        r.r().racer_laps[0] = c.racer_laps;
        r.step();
        // The request is searched for in the whole list, because its position depends on which
        // other requests the finish adds.
        bool requested = false;
        for (const BoardCommand& b : r.hero.board_commands)
            requested = requested || (b.kind == 0 && b.value == 1 && b.handle == 44u);
        EXPECT_EQ(requested, c.requested);
        EXPECT_EQ(r.r().race_result_tag == 1, c.kept);
        EXPECT_EQ(r.r().result_sent == 1, c.kept);
        // The first request carries the level as 1 for level 16 and 0 for level 5.
        EXPECT_EQ(r.hero.board_commands.front().handle, c.level == 16 ? 1u : 0u);
    }
}

TEST(BoardRace, TheLevelSixteenFixes) {
    struct Case {
        const char* what;
        float x, y, z;
        int16_t checkpoint;
        int16_t laps_after;
        int16_t checkpoint_after;
    };
    // The start line sets checkpoint 13 from 0, 2 or 71, and counts a lap only from 71; from 50 it
    // does nothing. The shortcut lifts 40 to 59 but does not pull 60 back. Height counts in the
    // distance: from the first row's point, 8 across and 8 up is 11.3 and too far, while 7 across
    // and 3 up is 7.6 and near enough.
    const Case cases[] = {
        {"the start line late in a lap", 163.0f, 119.0f, 80.0f, 71, 1, 13},
        {"the start line early in a lap", 163.0f, 119.0f, 80.0f, 2, 0, 13},
        {"the start line early, past checkpoint 2", 170.0f, 119.0f, 83.0f, 0, 0, 13},
        {"the start line in mid-lap", 163.0f, 119.0f, 80.0f, 50, 0, 50},
        {"beside the start line", 174.0f, 119.0f, 80.0f, 71, 0, 71},
        {"above the start line, 11.3 away", 171.0f, 119.0f, 88.0f, 71, 0, 71},
        {"the shortcut", 223.0f, 281.0f, 93.0f, 40, 0, 59},
        {"the shortcut after it", 223.0f, 281.0f, 93.0f, 60, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceRider r(16);
        r.race.track_points.clear();  // no point moves the checkpoint on
        r.hero.position = race_pt(c.x, c.y, c.z);
        r.hero.board_course_index = c.checkpoint;
        // The step is called directly because `board_race_runs` refuses a race without track
        // points, and the rider's own `step` would stop at that check.
        board_race_step(r.hero, r.rig.args(), r.race);
        EXPECT_EQ(r.r().laps, c.laps_after);
        EXPECT_EQ(r.hero.board_course_index, c.checkpoint_after);
    }
}

TEST(BoardRace, WithoutTrackPointsTheHeadingTestReadsZeros) {
    struct Case {
        float yaw;
        uint8_t wrong_after;
    };
    // With zeros for both points the track direction is 0, so the yaw is itself the angle off the
    // track. A quarter turn is still accepted and 3.0, nearly a half turn, counts one wrong tick.
    for (const Case c : {Case{0.0f, 0}, Case{1.5707964f, 0}, Case{3.0f, 1}}) {
        SCOPED_TRACE(c.yaw);
        RaceRider r;
        r.race.track_points.clear();
        // Index 4 lies outside the empty list, so the heading test has to check the range before
        // it reads a point.
        r.hero.board_nearest_index = 4;
        r.hero.rotation.z = f(c.yaw);
        board_race_step(r.hero, r.rig.args(), r.race);
        EXPECT_EQ(r.r().wrong_way_ticks, c.wrong_after);
    }
}

TEST(BoardRace, BelowTheTrackOnLevelSixteenCountsAsWrong) {
    struct Case {
        float z;
        uint8_t before, after;
    };
    // The limit is 2 below the track at z 10, and 8.0 itself is still on it. Falling below lifts
    // the count to at least 70 before adding one: 0 becomes 71, while 75 just becomes 76. Back at
    // 8.0 and heading the right way, the count of 5 is cleared.
    for (const Case c : {Case{7.99f, 0, 71}, Case{7.99f, 75, 76}, Case{8.0f, 5, 0}}) {
        SCOPED_TRACE(c.z);
        RaceRider r(16);
        for (Ps2Vec& p : r.race.track_points) p.z = f(10.0f);
        r.hero.position = race_pt(-5.0f, 0.0f, c.z);
        r.r().wrong_way_ticks = c.before;
        r.step();
        EXPECT_EQ(r.r().wrong_way_ticks, c.after);
    }
}

TEST(BoardRace, HeadingTheWrongWayFadesAndPutsTheHeroBack) {
    RaceRider r;
    TrackRecord respawn;
    respawn.respawn_points = {race_pt(12.0f, 0.0f), race_pt(14.0f, 0.0f), race_pt(22.0f, 0.0f), race_pt(24.0f, 0.0f)};
    r.rig.tick.track = respawn;
    r.hero.position = race_pt(5.0f, 0.0f);
    r.hero.board_course_index = 1;  // the point at 10 is ahead: not passed
    // The track runs along +x at angle 0, so a yaw of 3.0 faces almost straight back. The hero
    // does not move, so the heading alone drives the count.
    r.hero.rotation.z = f(3.0f);
    // After 180 ticks the fade has not begun; the next one takes the count to 181 and starts it.
    for (int t = 0; t < 180; ++t) r.step();
    EXPECT_EQ(r.r().wrong_way_ticks, 180);
    EXPECT_EQ(r.hero.fade_active, 0);
    r.step();
    EXPECT_EQ(r.hero.fade_active, 1);
    EXPECT_EQ(r.hero.fade_rate, f(0.08f));
    EXPECT_EQ(r.hero.fade_stage, 0u);
    EXPECT_EQ(r.r().fade_pending, 1);
    // Waiting for the engine's fade; turning round does not stop it.
    r.hero.rotation.z = f(0.0f);
    // Facing the right way would normally clear the count. Holding it at 181 keeps the respawn
    // that is already under way from being dropped.
    r.step();
    EXPECT_EQ(r.r().wrong_way_ticks, 181);  // kept while the fade is pending
    r.hero.rotation.z = f(3.0f);
    // The fade stage is still 0, so the hero has to stay at x 5: he is moved once the screen is
    // dark and not before.
    r.step();
    EXPECT_EQ(r.hero.state, 107u);
    EXPECT_EQ(r.hero.position.x, f(5.0f));
    // The race step starts the fade but does not run it, so the test sets the stage by hand to let
    // the next step do the respawn.
    r.hero.fade_stage = 1;  // the engine: dark
    r.step();
    EXPECT_EQ(r.r().fade_pending, 0);
    EXPECT_EQ(r.r().wrong_way_ticks, 0);
    EXPECT_EQ(r.hero.position.x, f(12.0f));  // the respawn point ahead
    EXPECT_EQ(r.hero.board_course_index, 1);  // the nearest point (10) is not behind it
    EXPECT_EQ(r.hero.state, 107u);
}

TEST(BoardRace, TheRespawnMovesTheCheckpointBackToTheNearestPoint) {
    RaceRider r;
    TrackRecord respawn;
    respawn.respawn_points = {race_pt(12.0f, 0.0f), race_pt(14.0f, 0.0f)};
    r.rig.tick.track = respawn;
    r.hero.position = race_pt(35.0f, 0.0f);
    r.hero.board_course_index = 3;
    r.hero.board_nearest_index = 3;  // the track runs back to the first point there
    // A yaw of 0 is the wrong way at index 3, where the leg back to the first point runs along -x.
    r.hero.rotation.z = f(0.0f);
    // The count and the dark fade stage are set up directly, so a single step does the respawn
    // without the 181 ticks that lead to it.
    r.r().wrong_way_ticks = 181;
    r.hero.fade_active = 1;
    r.hero.fade_stage = 1;
    r.step();
    EXPECT_EQ(r.hero.position.x, f(12.0f));
    // From x 12 the nearest point is the one at 10, index 1. The checkpoint was 3, so it moves
    // back and the hero has to drive the skipped part again.
    EXPECT_EQ(r.hero.board_course_index, 1);
}

// ---- The jump bonus ------------------------------------------------------------

struct BonusRider {
    // The bonus works on the hero's record alone, so this rider needs no rig, track or race.
    HeroRecord hero;
    BoardBonus& b() { return hero.equipment.board_race.bonus; }
    BonusRider() {
        hero.state = 107;
        hero.state_kind = 22;
        hero.equipment.board_race.bonus.enabled = 1;
    }
    // A jump of `tier` full spins with `grabs` grabs (their flags), landed in
    // `end_state`; then `after` ticks.
    void jump(int32_t tier, int32_t grabs, std::array<int32_t, 4> flags, uint32_t end_state = 107, int after = 0) {
        // The three calls follow the jump's phases: one starts it, one sees the grabs in the air,
        // and one lands it. The spins have to be set before the first call, because a jump without
        // a spin does not start.
        hero.state = 108;
        // Six ticks in the air is the least that starts a jump; with five the bonus stays idle.
        hero.airborne_frames = 6;
        hero.grounded_frames = 0;
        hero.board_max_spins = tier;
        board_jump_bonus(hero);
        hero.board_tricks_count = grabs;
        hero.board_trick_held = flags;
        board_jump_bonus(hero);
        hero.state = end_state;
        hero.grounded_frames = 1;
        hero.airborne_frames = 0;
        board_jump_bonus(hero);
        for (int t = 0; t < after; ++t) board_jump_bonus(hero);
    }
};

TEST(BoardJumpBonus, TheSameTrickTwiceAndThrice) {
    BonusRider r;
    const std::array<int32_t, 4> all = {1, 1, 1, 1};
    const std::array<std::array<int32_t, 4>, 3> histories = {
        {{14, -1, -1, -1}, {14, 14, -1, -1}, {14, 14, 14, -1}}};
    // The same rider makes all three jumps, so the history carries over. Row 14 is worth 650, and
    // each repeat divides it by the number of times it has been done: 650 / 2 = 325 and 650 / 3 =
    // 216, rounded down.
    for (size_t k = 0; k < 3; ++k) {
        const int32_t want = std::array<int32_t, 3>{650, 325, 216}[k];
        r.jump(4, 4, all);
        EXPECT_EQ(r.b().mode, 3);
        EXPECT_EQ(r.b().bonus, want);
        EXPECT_EQ(r.b().history, histories[k]);
        EXPECT_EQ(r.hero.board_tricks_count, 0);  // the tallies are cleared at the landing
        EXPECT_EQ(r.hero.board_max_spins, 0);
        // The bonus takes 121 ticks after the landing to run out: 11 up to the credit and 110 more
        // to the end. Waiting 200 leaves the mode at 0, ready for the next jump.
        for (int t = 0; t < 200; ++t) board_jump_bonus(r.hero);
        EXPECT_EQ(r.b().mode, 0);
    }
    EXPECT_EQ(r.hero.equipment.board_race.trick_score, 650 + 325 + 216);
    EXPECT_EQ(r.hero.board_ride.boost_meter, 1020);  // 5 x 1191, capped
}

TEST(BoardJumpBonus, RowsByGrabsAndSpins) {
    struct Case {
        const char* what;
        int32_t tier;
        int32_t grabs;
        std::array<int32_t, 4> flags;
        int32_t bonus;
        int32_t history0;
    };
    // In these rows three grabs use history rows 0 to 3 for one spin, 5 to 8 for two or three, and
    // 10 to 13 for four or more, with the flags choosing within the group. Four grabs use rows 4
    // and 9. One or two grabs can earn points but leave no history entry.
    const Case cases[] = {
        {"one grab, two spins", 2, 1, {1, 0, 0, 0}, 20, -1},
        {"two grabs, three spins", 3, 2, {1, 1, 0, 0}, 60, -1},
        {"no grab", 3, 0, {0, 0, 0, 0}, 0, -1},
        {"three grabs with flags 1, 2, 3", 1, 3, {0, 1, 1, 1}, 235, 3},
        {"three grabs with flags 2 and 3", 1, 3, {1, 0, 1, 1}, 225, 2},
        {"three grabs with flags 1 and 3", 1, 3, {1, 1, 0, 1}, 215, 1},
        {"three grabs without flag 3", 1, 3, {1, 1, 1, 0}, 200, 0},
        {"three grabs, flags 1 and 3, two spins", 2, 3, {1, 1, 0, 1}, 350, 6},
        {"four grabs, one spin", 1, 4, {1, 1, 1, 1}, 300, 4},
        {"four grabs, three spins", 3, 4, {1, 1, 1, 1}, 500, 9},
        {"three grabs without flag 3, two spins", 2, 3, {1, 1, 1, 0}, 325, 5},
        {"three grabs with flags 2 and 3, three spins", 3, 3, {1, 0, 1, 1}, 375, 7},
        {"three grabs with flags 1, 2, 3, two spins", 2, 3, {0, 1, 1, 1}, 400, 8},
        {"three grabs without flag 3, four spins", 4, 3, {1, 1, 1, 0}, 525, 10},
        {"three grabs with flags 1 and 3, five spins", 5, 3, {1, 1, 0, 1}, 550, 11},
        {"three grabs with flags 2 and 3, four spins", 4, 3, {1, 0, 1, 1}, 575, 12},
        {"three grabs with flags 1, 2, 3, four spins", 4, 3, {0, 1, 1, 1}, 600, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rider for each row keeps the history empty, so no bonus is divided as a repeat.
        BonusRider r;
        r.jump(c.tier, c.grabs, c.flags);
        EXPECT_EQ(r.b().bonus, c.bonus);
        EXPECT_EQ(r.b().history[0], c.history0);
    }
}

TEST(BoardJumpBonus, CreditedWhenTheCounterReaches110) {
    BonusRider r;
    r.hero.board_ride.boost_meter = 100;
    // The landing sets the counter to 100 and each later tick adds one, so ten ticks bring it to
    // 110. The credit follows on the next call.
    r.jump(1, 4, {1, 1, 1, 1}, 107, 10);
    EXPECT_EQ(r.b().counter, 110);
    EXPECT_EQ(r.hero.equipment.board_race.trick_score, 0);
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.hero.equipment.board_race.trick_score, 300);
    // Five times 300 on top of 100 would be 1600, so the meter stops at its cap of 1020.
    EXPECT_EQ(r.hero.board_ride.boost_meter, 1020);
    // The credit must happen once. The score is still 300 after the mode has run its last 110
    // ticks and returned to 0.
    for (int t = 0; t < 109; ++t) board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().mode, 3);
    EXPECT_EQ(r.b().counter, 0);
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().mode, 0);
    EXPECT_EQ(r.b().bonus, 0);
    EXPECT_EQ(r.hero.equipment.board_race.trick_score, 300);
    // A small bonus fills the meter by five times itself.
    BonusRider small;
    small.hero.board_ride.boost_meter = 100;
    // One grab with two spins is worth 20. Eleven ticks after the landing reach the credit, and
    // the meter goes from 100 to 100 + 5 x 20 = 200, below the cap.
    small.jump(2, 1, {1, 0, 0, 0}, 107, 11);
    EXPECT_EQ(small.hero.board_ride.boost_meter, 200);
}

TEST(BoardJumpBonus, ACrashCreditsNothing) {
    for (const uint32_t state : {109u, 110u, 111u}) {
        SCOPED_TRACE(state);
        BonusRider r;
        r.jump(4, 4, {1, 1, 1, 1}, state, 100);
        EXPECT_EQ(r.hero.equipment.board_race.trick_score, 0);
        // A crashed trick must not enter the history, or the next clean one would be paid as a
        // repeat.
        EXPECT_EQ(r.b().history, (std::array<int32_t, 4>{-1, -1, -1, -1}));
        EXPECT_EQ(r.hero.board_tricks_count, 0);
        EXPECT_EQ(r.b().mode, 0);
    }
    // Crashing mid-air ends the jump at once.
    BonusRider r;
    r.hero.state = 108;
    r.hero.airborne_frames = 6;
    r.hero.board_max_spins = 2;
    board_jump_bonus(r.hero);
    // The hero's ground and air counters stay as they were, so the change of state alone has to
    // end the jump.
    r.hero.state = 109;
    board_jump_bonus(r.hero);
    // A crash goes to mode 2 with the counter at 60, where a clean landing goes to mode 3 with
    // 100.
    EXPECT_EQ(r.b().mode, 2);
    EXPECT_EQ(r.b().counter, 60);
}

TEST(BoardJumpBonus, StartsOnlyWithASpinAfterSixTicksAndWhileEnabled) {
    struct Case {
        uint8_t enabled;
        int32_t spins;
        int16_t airborne;
        uint8_t mode;
    };
    // The first case meets all the conditions and the other three each miss one. The state stays
    // 107 throughout, so the start depends on the ticks in the air and not on state 108.
    for (const Case c : {Case{1, 1, 6, 1}, Case{1, 0, 6, 0}, Case{1, 1, 5, 0}, Case{0, 1, 6, 0}}) {
        BonusRider r;
        r.b().enabled = c.enabled;
        r.hero.airborne_frames = c.airborne;
        r.hero.board_max_spins = c.spins;
        board_jump_bonus(r.hero);
        EXPECT_EQ(r.b().mode, c.mode);
    }
}

// The display timer: 20 at the jump's start, one less each tick in the air,
// 20 again when a better spin is reached, and 20 at the landing.
TEST(BoardJumpBonus, TheDisplayTimerRestartsWithEachNewTier) {
    BonusRider r;
    r.hero.state = 108;
    r.hero.airborne_frames = 6;
    r.hero.board_max_spins = 1;
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().display, 20);
    // The starting call set 20, and five calls in the air bring it to 15. The call after that,
    // with the tier still 1, gives 14.
    for (int t = 0; t < 5; ++t) board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().display, 15);
    r.hero.board_max_spins = 1;  // the same tier: the timer runs on
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().display, 14);
    r.hero.board_max_spins = 2;
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().display, 20);
    // The best tier is remembered, which is how the next call with the same two spins counts down
    // to 19 and does not restart the timer.
    EXPECT_EQ(r.b().best_tier, 2);
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().display, 19);
    r.hero.state = 107;
    r.hero.grounded_frames = 1;
    board_jump_bonus(r.hero);
    EXPECT_EQ(r.b().mode, 3);
    EXPECT_EQ(r.b().display, 20);
}

TEST(BoardJumpBonus, NoAwardOffTheBoard) {
    BonusRider r;
    // With another state kind the jump is still followed through to its landing in mode 3, but the
    // trick that would be worth 650 earns nothing and leaves the history empty.
    r.hero.state_kind = 0;
    r.jump(4, 4, {1, 1, 1, 1});
    EXPECT_EQ(r.b().mode, 3);
    EXPECT_EQ(r.b().bonus, 0);
    EXPECT_EQ(r.b().history[0], -1);
}

}  // namespace
}  // namespace qz::game::test
