// A headless race: three laps of a level-5 track on a race record the test
// fills (the race unit is not built), a trick landing with its award and
// bonus, and a stop facing the wrong way that ends in the fade and a
// respawn. The script stands in for the board's own ride step: it moves the
// rider along the track's circle at half a unit a tick and counts the
// ride's ticks. One digest a tick, pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

const test::GoldenDigests kBoardRaceRunGoldens[] = {
    {"BoardRaceRun.ThreeLaps", 720, 0x7bee1e7586d44811,
     {0xef9de177730901ee, 0x81f94a6017e07871, 0x9e249b0789832e69, 0x4bf10964b17627e5, 0xdfadd370bd557860,
      0x9608ff92f854dbe3, 0x60a1b9fbe8121575, 0x802bdab25d3810fa, 0x5234f238542d42e7, 0x73a9adfa24f34a8f,
      0x10d7f540a40825de, 0x6ff8d033fb8d049b, 0x37369911537a5484}},
};

constexpr float kRaceFloor = 70.0f;
constexpr float kRaceCx = 225.0f, kRaceCy = 295.0f, kRaceRadius = 12.0f;

Ps2Vec run_pt(float x, float y) { return {f(x), f(y), f(kRaceFloor), f(0.0f)}; }
Ps2Vec run_on_circle(float a) {
    return run_pt(kRaceCx + kRaceRadius * std::cos(a), kRaceCy + kRaceRadius * std::sin(a));
}

// A circle of 24 checkpoints driven anticlockwise, two respawn pairs on it,
// one other racer.
RaceInfo run_race() {
    RaceInfo race;
    for (int i = 0; i < 24; ++i) race.track_points.push_back(run_on_circle(static_cast<float>(i) * 0.2617994f));
    race.respawn_points = {run_on_circle(1.0f), run_on_circle(1.1f), run_on_circle(3.5f), run_on_circle(3.6f)};
    race.race_owner = 1;
    race.result_id = 12;
    race.scoring = 1;
    race.racer_count = 1;
    race.racers = {{1, f(0.0f), f(0.0f)}};
    return race;
}

struct RaceRunTick {
    uint32_t state;
    float x, y;
    int16_t checkpoint, laps;
    uint8_t wrong_way;
    std::vector<uint8_t> requests;
};

struct RaceRunOut {
    std::vector<uint64_t> digests;
    std::vector<RaceRunTick> ticks;
};

// 720 ticks: riding at half a unit a tick along the circle, a jump of four
// grabs and four full spins from tick 150 to 170, from tick 250 a stop
// facing back along the track until the fade has put the hero back.
RaceRunOut race_run() {
    LevelBuilder b;
    b.floor(50, 62, 70, 77, kRaceFloor, room::kPlain);
    float angle = -0.1f;
    HeroRig rig(b.build(), run_on_circle(angle), 77);
    const RaceInfo race = run_race();
    rig.tick.race = race;
    TrackRecord respawn;
    respawn.respawn_points = race.respawn_points;
    rig.tick.track = respawn;
    HeroRecord& hero = rig.hero;
    hero.level = 5;
    hero.state = 107;
    hero.state_kind = 22;
    hero.prev_state_kind = 22;
    hero.board_active = 1;
    hero.board_moby = 7;
    hero.ground_height = f(kRaceFloor);
    hero.equipment.board_race.bonus.enabled = 1;
    hero.board_race_mark = 1;
    Ps2Float fade = f(0.0f);
    RaceRunOut out;
    bool respawned = false;
    for (int t = 0; t < 720; ++t) {
        BoardRaceState& r = hero.equipment.board_race;
        const Ps2Vec racer = run_on_circle(0.035f * static_cast<float>(t));
        rig.tick.race->racers[0] = {1, racer.x, racer.y};
        const bool wrong = t >= 250 && !respawned;
        const float step = wrong ? 0.0f : 0.5f / kRaceRadius;
        angle += step;
        const float tangent = angle + 1.5707964f;
        if (!wrong) {
            const Ps2Vec p = run_on_circle(angle);
            hero.position.x = p.x;
            hero.position.y = p.y;
        }
        hero.rotation.z = f(std::remainder(wrong ? tangent + 3.1415927f : tangent, 6.2831855f));
        hero.board_heading = f(std::remainder(tangent, 6.2831855f));
        const bool up = t >= 150 && t < 170;
        hero.velocity = {f(0.5f * std::cos(tangent)), f(0.5f * std::sin(tangent)), f(up ? 0.05f : -0.1f), {}};
        if (wrong) hero.velocity = {f(0.0f), f(0.0f), f(-0.1f), {}};
        hero.frame_displacement = hero.velocity;
        hero.along_speed_xy = wrong ? f(0.0f) : f(0.5f);
        hero.contact_frames = up ? narrow<int16_t>(t - 149) : 0;
        hero.airborne_frames = hero.contact_frames;
        hero.grounded_frames = up ? 0 : 1;
        if (up) {
            hero.board_jump_frames = narrow<uint16_t>(hero.board_jump_frames + 1);
            hero.board_tricks_count = 4;
            hero.board_trick_held = {1, 1, 1, 1};
            hero.board_max_spins = 4;
        }
        // The tick: the checks, the ride's count and race, the bonus, the fade.
        const Ps2Float x0 = hero.position.x;
        if (!board_step(hero, rig.args())) {
            if (hero.contact_frames == 0) hero.board_jump_frames = 0;
            hero.board_ride.ride_ticks += 1;
            if (board_race_runs(hero, rig.context().view->race_info()))
                board_race_step(hero, rig.args(), *rig.context().view->race_info());
        }
        board_jump_bonus(hero);
        hero_fade_step(hero, fade);
        if (wrong && hero.position.x != x0) {
            respawned = true;
            angle = std::atan2(hero.position.y.to_host() - kRaceCy, hero.position.x.to_host() - kRaceCx);
        }
        RaceRunTick tick{hero.state, hero.position.x.to_host(), hero.position.y.to_host(), hero.board_course_index,
                         r.laps, r.wrong_way_ticks, {}};
        Digest d;
        d.add(hero.state, hero.position, hero.rotation, hero.board_course_index, hero.board_nearest_index,
              hero.board_on_course, hero.board_jump_score, hero.fade_rate, hero.fade_stage, hero.fade_active, fade);
        digest_fields(d, hero.equipment);
        for (const BoardCommand& c : hero.board_commands) {
            tick.requests.push_back(c.kind);
            d.add(c.kind, c.value, c.handle, c.flag, c.start_frame, c.routine);
        }
        hero.board_commands.clear();  // the tick hands them on
        out.digests.push_back(d.finish());
        out.ticks.push_back(tick);
    }
    return out;
}

TEST(BoardRaceRun, ThreeLapsAWrongWayRespawnAndATrickLanding) {
    const RaceRunOut first = race_run();
    const RaceRunOut second = race_run();
    EXPECT_TRUE(same_digests(first.digests, second.digests));
    EXPECT_TRUE(test::matches_golden(kBoardRaceRunGoldens, "BoardRaceRun.ThreeLaps", first.digests));
    const std::vector<RaceRunTick>& t = first.ticks;
    // The landing: the level-5 award for the full trick, then the bonus of
    // row 14 credited.
    size_t award = 0;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::count(t[i].requests.begin(), t[i].requests.end(), 5) != 0 && award == 0) award = i;
    EXPECT_EQ(award, 170u);
    // The wrong way: counted from tick 400, the fade after 180, the hero
    // back on a respawn point.
    EXPECT_EQ(t[249].wrong_way, 0);
    EXPECT_EQ(t[430].wrong_way, 181);
    size_t back = 431;
    while (back < t.size() && t[back].x == t[430].x && t[back].y == t[430].y) ++back;
    ASSERT_LT(back, t.size());
    EXPECT_EQ(t[back].wrong_way, 0);
    EXPECT_EQ(t[back].state, 107u);
    // Three laps, then the finish's requests on every tick.
    size_t finish = 0;
    while (finish < t.size() && t[finish].laps < 3) ++finish;
    ASSERT_LT(finish + 1, t.size());
    EXPECT_EQ(t[finish].requests.front(), 7);
    EXPECT_EQ(t[finish].requests.back(), 11);
    EXPECT_EQ(t[finish + 1].requests.front(), 7);
    EXPECT_EQ(t.back().laps, 3);
    EXPECT_EQ(first.ticks[170].state, 107u);  // a clean landing
}

}  // namespace
}  // namespace qz::game::test
