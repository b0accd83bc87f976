// The level-7 swamp beast in the program: quelm on the demo folder that
// holds the beast north of the hero's start and a swamp creature east of
// it. The level start finds their routines (and those of the beast's shock
// rings and globs) through the level-7 program. The beast stands and
// stomps, each stomp sending out a shock ring (drawn as an effect band)
// and shaking the camera, rests, lays its fire line toward the hero and
// stomps again; the rings reach the hero and hurt him. The trace's beast
// segment shows its state, phase and health; a bomb thrown against it
// takes health off it, and wrench blows take it below its first sixth, so
// that it reels and raises its shimmer, behind which blows only flash it.
// Seen from south of it, its box and its ring's band show where the plain
// folder has bare floor, and its shimmer stands round it. With its floats,
// walk and drop-point paths and its platform: a bomb sends it walking onto
// its leading float, which sets off its fall into the swamp and its climb
// out; a hero who has jumped onto its platform draws its beam. After two
// falls and a bomb its tongue takes the hero and throws his ammunition out;
// seen from behind him, the tongue lights the picture.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;
namespace bs = game::beast_state;

// From south of the beast and above it, looking down on its spot.
constexpr const char* kZezaduBeastCam = "44,44,34,44,62,20";

// What one trace line shows of the hero, the table and the beast.
struct ZezaduTraced {
    std::string line;
    int hero_hp = 0;
    int mobys = 0;
    float yaw = 0;               // the hero's
    unsigned dyn = 0, slots = 0;  // the dynamic slots used, of all
    int pickups = 0;              // the ammunition pickups running
    float shake = 0;
    unsigned quads = 0;  // the unit effect quads of the tick
    bool beast = false;
    std::array<float, 3> place{};
    unsigned state = 0, phase = 0;
    float health = 0;
    bool swamp = false;
    std::array<float, 3> swamp_place{};
    unsigned swamp_state = 0;
};

ZezaduTraced zezadu_traced(const PlayTraceTick& t) {
    ZezaduTraced z{t.line};
    const char* s = t.line.c_str();
    if (const size_t at = t.line.find(" mobys "); at != std::string::npos) std::sscanf(s + at, " mobys %d", &z.mobys);
    if (const size_t at = t.line.find("| hp "); at != std::string::npos) std::sscanf(s + at, "| hp %d", &z.hero_hp);
    if (const size_t at = t.line.find(" yaw "); at != std::string::npos) std::sscanf(s + at, " yaw %f", &z.yaw);
    if (const size_t at = t.line.find(" dyn "); at != std::string::npos) std::sscanf(s + at, " dyn %u/%u", &z.dyn, &z.slots);
    if (const size_t at = t.line.find(" pick "); at != std::string::npos) std::sscanf(s + at, " pick %d", &z.pickups);
    if (const size_t at = t.line.find("| shake "); at != std::string::npos) std::sscanf(s + at, "| shake %f", &z.shake);
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(s + at, " unit fx quads %u", &z.quads);
    if (const size_t at = t.line.find(" beast at "); at != std::string::npos)
        z.beast = std::sscanf(s + at, " beast at [%f, %f, %f] st %u phase %u hp %f", &z.place[0], &z.place[1],
                              &z.place[2], &z.state, &z.phase, &z.health) == 6;
    if (const size_t at = t.line.find(" swamp at "); at != std::string::npos)
        z.swamp = std::sscanf(s + at, " swamp at [%f, %f, %f] st %u", &z.swamp_place[0], &z.swamp_place[1],
                              &z.swamp_place[2], &z.swamp_state) == 4;
    return z;
}

struct QuelmDemoZezaduBeast : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zezadu-beast-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // The traced run of `frames` frames, the picture saved under `shot` at
    // the last frame (seen from kZezaduBeastCam with `camera`).
    std::vector<PlayTraceTick> run(const fs::path& folder, uint64_t frames, const std::string& shot, bool camera) {
        std::map<std::string, std::string> env = sky_trace_env(frames, dir);
        env.emplace("QZ_LEVEL", "1");
        env["QZ_SCREENSHOT"] = (dir / shot).string();
        if (camera) env["QZ_CAM"] = kZezaduBeastCam;
        const ProgramRun r = run_program(quelm_binary(), {"--data-dir", folder.string()}, env, 60 + int(frames / 4));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<PlayTraceTick> ticks = play_trace_ticks(r.out);
        EXPECT_GE(ticks.size(), frames - 1) << r.err;
        return ticks;
    }
};

// The beast's states in the order it takes them, a run of ticks in one
// state counted once.
std::vector<unsigned> zezadu_state_runs(const std::vector<ZezaduTraced>& z) {
    std::vector<unsigned> runs;
    for (const ZezaduTraced& t : z)
        if (t.beast && (runs.empty() || runs.back() != t.state)) runs.push_back(t.state);
    return runs;
}

// Over 1100 ticks it stands at its spot in phase 0 at full health, stomps,
// rests, lays its fire line and stomps again. Each stomp run shakes the
// camera and sends out rings whose bands are drawn (400 quads each) and
// which end grown; the fire line draws too. The rings reach the hero and
// hurt him. The creature rests in its shallow swamp by its spot. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoZezaduBeast, TheBeastStompsShakesAndLaysItsFireLine) {
    write_demo_folder(data, {.zezadu_beast = true});
    constexpr uint64_t kFrames = 1100;
    const std::vector<PlayTraceTick> ticks = run(data, kFrames, "last.png", false);
    std::vector<ZezaduTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(zezadu_traced(t));
    ASSERT_FALSE(z.empty());
    for (const ZezaduTraced& t : z) {
        ASSERT_TRUE(t.beast) << t.line;
        EXPECT_NEAR(std::hypot(t.place[0] - D::kZezaduBeastSpot[0], t.place[1] - D::kZezaduBeastSpot[1]), 0.0f, 0.01f);
        EXPECT_EQ(t.phase, 0u);
        EXPECT_EQ(t.health, D::kZezaduBeastHealth) << "nothing hurts it";
    }
    // The creature reads the swamp under it as shallow (its surface moby
    // stands on the floor) and rests there.
    EXPECT_TRUE(z.front().swamp) << "the creature runs";
    EXPECT_EQ(z.front().swamp_state, game::swamp_state::kShallowRest);
    EXPECT_LT(std::hypot(z.front().swamp_place[0] - D::kZezaduSwampSpot[0],
                         z.front().swamp_place[1] - D::kZezaduSwampSpot[1]),
              D::kZezaduSwampRoam * 1.5f);

    const std::vector<unsigned> runs = zezadu_state_runs(z);
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(std::vector<unsigned>(runs.begin(), runs.begin() + 5),
              (std::vector<unsigned>{bs::kStomp, bs::kIdle, bs::kFireLine, bs::kIdle, bs::kStomp}));

    // Per stomp run: shaken, rings out (the table grows), their bands drawn.
    int stomps = 0;
    for (size_t k = 0; k < z.size();) {
        if (z[k].state != bs::kStomp) {
            ++k;
            continue;
        }
        size_t end = k;
        float shaken = 0;
        unsigned quads = 0;
        while (end < z.size() && z[end].state == bs::kStomp) {
            shaken = std::max(shaken, std::abs(z[end].shake));
            quads = std::max(quads, z[end].quads);
            ++end;
        }
        if (end == z.size()) break;  // the last, cut short by the run's end
        ++stomps;
        EXPECT_GT(shaken, 0.003f) << "stomp run at " << k;
        EXPECT_GE(quads, 1200u) << "three rings' bands at once, stomp run at " << k;
        EXPECT_EQ(quads % 400, 0u);
        EXPECT_GT(z[end - 1].mobys, z[k].mobys) << "its rings out, stomp run at " << k;
        k = end;
    }
    EXPECT_GE(stomps, 2);
    bool fire_drawn = false;
    for (const ZezaduTraced& t : z) {
        if (t.state != bs::kStomp) {
            EXPECT_EQ(t.shake, 0.0f) << t.line.substr(0, 12);
        }
        fire_drawn = fire_drawn || (t.state == bs::kFireLine && t.quads != 0);
    }
    EXPECT_TRUE(fire_drawn) << "the fire line is drawn";
    EXPECT_EQ(z.front().hero_hp, 8);
    EXPECT_LT(z.back().hero_hp, 8) << "the rings hurt the hero";
    EXPECT_LT(z.back().mobys, z[z.size() / 2].mobys + 8) << "grown rings end";

    const std::vector<PlayTraceTick> again = run(data, kFrames, "again.png", false);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x71d148ba08c8b136}, {400, 0xfc44b253daf5c339}, {kFrames - 2, 0xe0d503d9fd3cf2d4}});
}

// The hero, the bomb glove in hand, stands ten units east of the beast,
// facing it (west of it the level's wall stands in the way), and throws
// one bomb (circle from tick 5 to 9): it strikes the beast's body and
// blows up there, and the beast, of the heaviest weight class, loses
// health: 1, as the bomb's class counts as its damage type, so it stays in
// its first phase.
TEST_F(QuelmDemoZezaduBeast, ABombAgainstTheBeastTakesItsHealth) {
    write_demo_folder(data, {.bomb_glove = true, .zezadu_beast = true});
    const auto east_of_it = [](std::map<std::string, std::string>& env) {
        env.erase("QZ_CAM");
        env.erase("QZ_PLAY_FLY");
        env["QZ_HERO_AT"] = fmt::format("{},{},{},3.1415927", D::kZezaduBeastSpot[0] + 10.0f, D::kZezaduBeastSpot[1],
                                        D::kZezaduBeastSpot[2]);
    };
    const std::vector<PlayTraceTick> ticks =
        run_given_item(data, dir, D::kBombGloveItem, 160, "5-9:press circle", east_of_it);
    std::vector<ZezaduTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(zezadu_traced(t));
    ASSERT_GT(z.size(), 150u);
    size_t hurt = 0;
    for (size_t k = 0; k < z.size(); ++k) {
        ASSERT_TRUE(z[k].beast) << z[k].line;
        if (hurt == 0 && z[k].health < D::kZezaduBeastHealth) hurt = k;
    }
    ASSERT_NE(hurt, 0u) << "the bomb hurts the beast";
    EXPECT_GT(hurt, 30u) << "not before the bomb's flight";
    EXPECT_EQ(z.back().health, D::kZezaduBeastHealth - 1.0f);
    EXPECT_EQ(z.back().phase, 0u);
    const std::vector<PlayTraceTick> again =
        run_given_item(data, dir, D::kBombGloveItem, 160, "5-9:press circle", east_of_it);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x9d731679a3768934}, {80, 0x3394d1b00109352b}, {158, 0xc0dc54f72b0d543c}});
}

// The hero, the bomb glove in hand, ten east of the beast and facing it,
// the camera following him, the beast with its floats.
struct ZezaduFloatRun {
    fs::path data, dir;
    std::array<float, 3> hero = {D::kZezaduBeastSpot[0] + 10.0f, D::kZezaduBeastSpot[1], D::kZezaduBeastSpot[2]};

    // The folder: the beast worn to 25.5 of its 30, its floats, the bomb glove.
    ZezaduFloatRun(fs::path data_, fs::path dir_) : data(std::move(data_)), dir(std::move(dir_)) {
        write_demo_folder(data, {.bomb_glove = true, .zezadu_beast = true, .zezadu_beast_health = 25.5f,
                                 .zezadu_floats = true});
    }

    // The hero facing the beast from `hero`, a bomb thrown at frame 5, then `moves`.
    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& shot = {}, const std::string& moves = {}) const {
        return run_given_item(data, dir, D::kBombGloveItem, frames, "5-9:press circle" + moves,
                              [&](std::map<std::string, std::string>& env) {
                                  env.erase("QZ_CAM");
                                  env.erase("QZ_PLAY_FLY");
                                  const float yaw = std::atan2(D::kZezaduBeastSpot[1] - hero[1],
                                                               D::kZezaduBeastSpot[0] - hero[0]);
                                  env["QZ_HERO_AT"] = fmt::format("{},{},{},{}", hero[0], hero[1], hero[2], yaw);
                                  if (!shot.empty()) env["QZ_SCREENSHOT"] = (dir / shot).string();
                              });
    }

    // A run's ticks, what each shows of the beast (every tick must show it)
    // and its state runs.
    struct Seen {
        std::vector<PlayTraceTick> ticks;
        std::vector<ZezaduTraced> z;
        std::vector<unsigned> runs;
    };
    Seen seen(uint64_t frames, const std::string& moves = {}) const {
        Seen out{run(frames, {}, moves), {}, {}};
        for (const PlayTraceTick& t : out.ticks) {
            out.z.push_back(zezadu_traced(t));
            EXPECT_TRUE(out.z.back().beast) << t.line;
        }
        EXPECT_GT(out.z.size(), frames - 5);
        out.runs = zezadu_state_runs(out.z);
        return out;
    }
};

// Worn to 25.5 of its 30, the beast loses its first sixth to the bomb
// (phase 1) and, once its hit reaction is over, walks toward the hero
// across its floats. Stepping on the leading float, it is drawn halfway to
// it and sets off the float's group; when the leader's delay is out, the
// leader hands it its drop point and the beast falls: fall start (12),
// falling (13, the phase raised to the end of its third: 2), downed in the
// swamp (14), losing a sixth a point at a time, then climbing out (15,
// phase 3) and walking its path again (6). Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoZezaduBeast, ItsLeadingFloatSinksAndTheBeastFallsAndClimbsOut) {
    constexpr uint64_t kFrames = 450;
    const ZezaduFloatRun runs{data, dir};
    const ZezaduFloatRun::Seen seen = runs.seen(kFrames);
    ASSERT_FALSE(HasFailure());
    const std::vector<PlayTraceTick>& ticks = seen.ticks;
    const std::vector<ZezaduTraced>& z = seen.z;

    // The state runs from its hit reaction on: the walk, then the fall.
    const std::vector<unsigned>& runs_seen = seen.runs;
    const auto reaction = std::find(runs_seen.begin(), runs_seen.end(), bs::kHitReaction);
    ASSERT_NE(reaction, runs_seen.end()) << "the bomb crosses its first sixth";
    const auto fall = std::find(reaction, runs_seen.end(), bs::kFallStart);
    ASSERT_NE(fall, runs_seen.end()) << "it falls";
    ASSERT_GE(runs_seen.end() - fall, 5);
    EXPECT_EQ(std::vector<unsigned>(fall, fall + 5),
              (std::vector<unsigned>{bs::kFallStart, bs::kFalling, bs::kDowned, bs::kClimb, bs::kWalk}));
    EXPECT_EQ(*(fall - 1), bs::kApproach) << "it falls from its walk toward the hero";

    size_t first_fall = 0, climbed = 0;
    for (size_t k = 0; k < z.size(); ++k) {
        if (first_fall == 0 && z[k].state == bs::kFallStart) first_fall = k;
        if (first_fall != 0 && climbed == 0 && z[k].state == bs::kWalk) climbed = k;
    }
    ASSERT_NE(climbed, 0u);
    // Phase 1 from the bomb's hit to the fall start, 2 while it is down, 3
    // once it is out.
    EXPECT_EQ(z[first_fall].phase, 1u);
    for (size_t k = first_fall + 1; k < climbed; ++k) EXPECT_EQ(z[k].phase, 2u) << z[k].line.substr(0, 12);
    for (size_t k = climbed; k < z.size(); ++k) EXPECT_EQ(z[k].phase, 3u) << z[k].line.substr(0, 12);
    // Down in the swamp it loses a sixth (5 of 30), a point at a time.
    EXPECT_EQ(z[first_fall].health, 24.5f);
    EXPECT_EQ(z[climbed].health, 19.5f);
    for (size_t k = first_fall + 1; k < climbed; ++k) {
        const float drop = z[k - 1].health - z[k].health;
        EXPECT_TRUE(drop == 0.0f || drop == 1.0f) << z[k].line.substr(0, 12);
        if (drop != 0.0f) {
            EXPECT_EQ(z[k].state, bs::kDowned) << z[k].line.substr(0, 12);
        }
    }
    // On its walk it came east toward the hero, and stepping on the leading
    // float it was drawn to it in one tick (a walk step is under 0.1).
    bool drawn = false;
    for (size_t k = 1; k < first_fall; ++k) {
        if (z[k].state != bs::kApproach || z[k - 1].state != bs::kApproach) continue;
        const float step = z[k].place[0] - z[k - 1].place[0];
        EXPECT_GE(step, 0.0f) << z[k].line.substr(0, 12);
        if (step > 0.3f) {
            drawn = true;
            EXPECT_LT(std::abs(z[k].place[0] - D::kZezaduBeastFloatSpots[0][0]),
                      std::abs(z[k - 1].place[0] - D::kZezaduBeastFloatSpots[0][0]));
        }
    }
    EXPECT_TRUE(drawn) << "the leading float draws it";
    EXPECT_GT(z[first_fall].place[0], D::kZezaduBeastSpot[0] + 2.0f);

    const std::vector<PlayTraceTick> again = runs.run(kFrames);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x6b41dd59353d3f8e},
                                  {150, 0xaf71935001ac81ed},
                                  {250, 0x1a23af673bc820dc},
                                  {300, 0x85493907ad2c9c59},
                                  {350, 0x405378955b140617},
                                  {400, 0x069835b7549b0968},
                                  {kFrames - 2, 0xae8cdc0182d7ad7f}});
}

// After the bomb the hero runs south and jumps onto the beast's platform
// beside him (more than a unit over the floor).
constexpr const char* kZezaduOntoThePlatform = ", 30-60:stick -127 0, 38-46:press x";

// The hero on the beast's platform when its hit reaction ends: it turns its
// beam on him (state 9) at once, and the beam, once charged, is drawn (its
// 78 quads beside the shimmer's); then the beast is idle again. The hero
// stands on the platform throughout. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoZezaduBeast, OnItsPlatformTheHeroDrawsItsBeam) {
    constexpr uint64_t kFrames = 300;
    const ZezaduFloatRun runs{data, dir};
    const ZezaduFloatRun::Seen seen = runs.seen(kFrames, kZezaduOntoThePlatform);
    ASSERT_FALSE(HasFailure());
    const std::vector<PlayTraceTick>& ticks = seen.ticks;
    const std::vector<ZezaduTraced>& z = seen.z;
    const std::vector<unsigned>& runs_seen = seen.runs;
    const auto reaction = std::find(runs_seen.begin(), runs_seen.end(), bs::kHitReaction);
    ASSERT_NE(reaction, runs_seen.end()) << "the bomb crosses its first sixth";
    ASSERT_GE(runs_seen.end() - reaction, 3);
    EXPECT_EQ(std::vector<unsigned>(reaction, reaction + 3),
              (std::vector<unsigned>{bs::kHitReaction, bs::kBeam, bs::kIdle}));

    const float on_it = D::kZezaduBeastPlatformSpot[2] + D::kVazeraLiftPlateHeight;
    size_t beam_from = 0, beam_to = 0;
    for (size_t k = 0; k < z.size(); ++k) {
        if (z[k].state != bs::kBeam) continue;
        if (beam_from == 0) beam_from = k;
        beam_to = k;
    }
    ASSERT_NE(beam_from, 0u);
    EXPECT_LT(std::abs(ticks[beam_from - 1].pos[2] - on_it), 0.001f) << "on the platform: " << ticks[beam_from - 1].line;
    bool drawn = false;
    for (size_t k = beam_from; k <= beam_to; ++k) {
        EXPECT_LT(std::abs(ticks[k].pos[2] - on_it), 0.001f) << ticks[k].line.substr(0, 60);
        drawn = drawn || z[k].quads == z[k - 1].quads + 78;
    }
    EXPECT_TRUE(drawn) << "the beam's quads";
    for (size_t k = beam_to + 1; k < z.size(); ++k) EXPECT_NE(z[k].state, bs::kBeam) << z[k].line.substr(0, 12);

    const std::vector<PlayTraceTick> again = runs.run(kFrames, {}, kZezaduOntoThePlatform);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x6b41dd59353d3f8e},
                                  {100, 0xe66b450269ba046d},
                                  {200, 0x6401e2ca3a1564c9},
                                  {230, 0xc94df7bda4a5c663},
                                  {260, 0xf00a68361b584fea},
                                  {kFrames - 2, 0x4c2f938409ec4395}});
}

// The pixels of a picture in the beam's pale yellow (red and green 230 or
// more, blue 100 to 215).
size_t zezadu_beam_pixels(const platform::PngPicture& p) {
    size_t count = 0;
    for (size_t k = 0; k < size_t(p.width) * p.height; ++k) {
        const uint8_t* c = p.pixels.data() + k * p.channels;
        if (c[0] >= 230 && c[1] >= 230 && c[2] >= 100 && c[2] <= 215) ++count;
    }
    return count;
}


// Seen from south of the beast, the beam runs from its jaws to the hero's
// platform: at tick 270 the picture holds a streak of the beam's colour;
// at tick 240, the beam still charging, none.
TEST_F(QuelmDemoZezaduBeast, ThePictureShowsItsBeam) {
    write_demo_folder(data, {.bomb_glove = true, .zezadu_beast = true, .zezadu_beast_health = 25.5f, .zezadu_floats = true});
    const std::array<float, 3> hero = {D::kZezaduBeastSpot[0] + 10.0f, D::kZezaduBeastSpot[1], D::kZezaduBeastSpot[2]};
    const auto shot = [&](uint64_t frames) {
        const std::string file = fmt::format("beam-{}.png", frames);
        const std::vector<PlayTraceTick> ticks = run_given_item(
            data, dir, D::kBombGloveItem, frames, std::string("5-9:press circle") + kZezaduOntoThePlatform,
            [&](std::map<std::string, std::string>& env) {
                env["QZ_CAM"] = kZezaduBeastCam;
                env["QZ_HERO_AT"] = fmt::format("{},{},{},3.1415927", hero[0], hero[1], hero[2]);
                env["QZ_SCREENSHOT"] = (dir / file).string();
            });
        EXPECT_FALSE(ticks.empty());
        if (!ticks.empty()) {
            EXPECT_EQ(zezadu_traced(ticks.back()).state, bs::kBeam) << ticks.back().line;
        }
        return zezadu_beam_pixels(picture_of(dir / file));
    };
    const size_t charging = shot(241), drawn = shot(271);
    EXPECT_LT(charging, 100u);
    EXPECT_GT(drawn, 1000u) << charging;
}

// Wrench blows every 25 ticks until `until`.
std::string zezadu_wrench_script(uint64_t until) {
    std::string script;
    for (uint64_t t = 5; t < until; t += 25)
        script += fmt::format("{}{}-{}:press square", script.empty() ? "" : ",", t, t + 3);
    return script;
}

// The hero four east of the beast, facing it; with `camera` the view is
// kZezaduBeastCam's, otherwise the camera follows him.
EnvAdjust zezadu_beside_it(bool camera) {
    return [camera](std::map<std::string, std::string>& env) {
        if (camera) {
            env["QZ_CAM"] = kZezaduBeastCam;
        } else {
            env.erase("QZ_CAM");
            env.erase("QZ_PLAY_FLY");
        }
        env["QZ_HERO_AT"] = fmt::format("{},{},{},3.1415927", D::kZezaduBeastSpot[0] + 4.0f, D::kZezaduBeastSpot[1],
                                        D::kZezaduBeastSpot[2]);
    };
}

// Blows of the wrench each take 1 off its health; the one that takes it
// below five sixths of its maximum (25 of 30) starts its hit reaction
// (state 11), raises its phase to 1 and its shimmer, drawn from then on
// (the shimmer's 15 or 16 bands of 16 strips beside any ring's 400 quads).
// Behind the shimmer the later blows only flash it: its health stays.
TEST_F(QuelmDemoZezaduBeast, WrenchBlowsCrossASixthOfItsHealthAndRaiseItsShimmer) {
    write_demo_folder(data, {.zezadu_beast = true});
    constexpr uint64_t kFrames = 520;
    const auto traced = [&] {
        return run_traced(data, dir, kFrames, zezadu_wrench_script(500), zezadu_beside_it(false)).ticks;
    };
    const std::vector<PlayTraceTick> ticks = traced();
    std::vector<ZezaduTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(zezadu_traced(t));
    ASSERT_GT(z.size(), kFrames - 5);
    size_t crossed = 0;
    for (size_t k = 0; k < z.size(); ++k) {
        ASSERT_TRUE(z[k].beast) << z[k].line;
        if (k > 0) {
            const float drop = z[k - 1].health - z[k].health;
            EXPECT_TRUE(drop == 0.0f || drop == 1.0f) << "a blow takes 1: " << z[k].line.substr(0, 12);
        }
        if (crossed == 0 && z[k].health < D::kZezaduBeastHealth * 5.0f / 6.0f) crossed = k;
    }
    ASSERT_NE(crossed, 0u) << "the blows cross its first sixth";
    EXPECT_EQ(z[crossed].health, 24.0f);
    EXPECT_EQ(z[crossed].state, bs::kHitReaction);
    EXPECT_GT(crossed, 100u) << "six blows before";
    for (size_t k = 0; k < crossed; ++k) {
        EXPECT_EQ(z[k].phase, 0u);
        EXPECT_LT(z[k].quads % 400, 240u) << "no shimmer yet: " << z[k].line.substr(0, 12);
    }
    for (size_t k = crossed; k < z.size(); ++k) {
        EXPECT_EQ(z[k].phase, 1u);
        EXPECT_EQ(z[k].health, 24.0f) << "behind the shimmer a blow only flashes it: " << z[k].line.substr(0, 12);
        if (k > crossed) {
            EXPECT_GE(z[k].quads % 400, 240u) << "the shimmer drawn: " << z[k].line.substr(0, 12);
        }
    }
    const std::vector<PlayTraceTick> again = traced();
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x8910d54f74bbc5bc},
                                  {60, 0x268b25df99d6f525},
                                  {120, 0xbbc8ee75fba87212},
                                  {180, 0x0baf6b28bdd99899},
                                  {240, 0x38a0c98ae84617c8},
                                  {300, 0xe7a24f6e8714b4be},
                                  {360, 0x1612d82a8aee9040},
                                  {420, 0x8101e483d462e782},
                                  {480, 0x9ccd7ca94a921a95},
                                  {kFrames - 2, 0xb492f05329f30714}});
}

// Worn to 1 of its 30, the beast dies of one blow: it takes its dying
// state (10) at once, and when its death sequence has run out it blows up,
// lies dead (16) and goes: the trace loses its segment and the table its
// moby.
TEST_F(QuelmDemoZezaduBeast, AWornBeastDiesOfOneBlowAndGoes) {
    write_demo_folder(data, {.zezadu_beast = true, .zezadu_beast_health = D::kZezaduBeastWornHealth});
    constexpr uint64_t kFrames = 400;
    const auto traced = [&] {
        return run_traced(data, dir, kFrames, "5-8:press square", zezadu_beside_it(false)).ticks;
    };
    const std::vector<PlayTraceTick> ticks = traced();
    std::vector<ZezaduTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(zezadu_traced(t));
    ASSERT_GT(z.size(), kFrames - 5);
    ASSERT_TRUE(z.front().beast);
    EXPECT_EQ(z.front().health, D::kZezaduBeastWornHealth);
    size_t dying = 0, gone = 0;
    for (size_t k = 0; k < z.size(); ++k) {
        if (dying == 0 && z[k].beast && z[k].state == bs::kDying) dying = k;
        if (gone == 0 && !z[k].beast) gone = k;
    }
    ASSERT_NE(dying, 0u) << "the blow kills it";
    ASSERT_NE(gone, 0u) << "it goes";
    EXPECT_LT(dying, 40u);
    EXPECT_GT(gone, dying);
    EXPECT_EQ(z[dying].health, 0.0f);
    EXPECT_NE(z[dying - 1].state, bs::kDying);
    for (size_t k = dying; k < gone; ++k) {
        EXPECT_TRUE(z[k].state == bs::kDying || z[k].state == bs::kDead) << z[k].line.substr(0, 12);
    }
    EXPECT_EQ(z[gone - 1].state, bs::kDead);
    EXPECT_LT(z[gone].mobys, z[gone - 1].mobys) << "the beast's moby goes";
    for (size_t k = gone; k < z.size(); ++k) EXPECT_FALSE(z[k].beast) << z[k].line.substr(0, 12);
    const std::vector<PlayTraceTick> again = traced();
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x211a0958dfd11182},
                                  {60, 0x5497445b5837e6e7},
                                  {120, 0xf1d326c1498415b7},
                                  {180, 0x0e732269abbdd41b},
                                  {240, 0x183638d3d1fac9c5},
                                  {300, 0x95b4822fd81e5a0f},
                                  {360, 0xb1b23364a8e0f509},
                                  {kFrames - 2, 0x7dde69af13bb5007}});
}

// The pixels that differ between two pictures of one size.
size_t zezadu_changed(const platform::PngPicture& a, const platform::PngPicture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size()) return 0;
    size_t count = 0;
    for (size_t p = 0; p < size_t(a.width) * a.height; ++p) {
        int d = 0;
        for (size_t k = 0; k < 3; ++k)
            d += std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k]));
        if (d >= 12) ++count;
    }
    return count;
}

// Seen from south of it, the beast's box shows where the plain folder has
// bare floor before its first ring; with its rings out their bands cover
// more of the picture.
TEST_F(QuelmDemoZezaduBeast, ThePictureShowsTheBeastAndItsRings) {
    write_demo_folder(data, {.zezadu_beast = true});
    write_demo_folder(dir / "plain", {});
    run(data, 40, "beast-40.png", true);
    run(dir / "plain", 40, "plain-40.png", true);
    run(data, 140, "beast-140.png", true);
    run(dir / "plain", 140, "plain-140.png", true);
    const size_t box = zezadu_changed(picture_of(dir / "beast-40.png"), picture_of(dir / "plain-40.png"));
    const size_t rings = zezadu_changed(picture_of(dir / "beast-140.png"), picture_of(dir / "plain-140.png"));
    EXPECT_GT(box, 1000u) << "the beast's box";
    EXPECT_GT(rings, box + 1000) << "its rings' bands: " << box << " " << rings;
}

// Seen from south of it at tick 260, the shimmer that the sixth blow
// raised stands round the beast: against the same tick without the blows
// (no ring out in either), the picture differs round its body.
TEST_F(QuelmDemoZezaduBeast, ThePictureShowsItsShimmer) {
    write_demo_folder(data, {.zezadu_beast = true});
    constexpr uint64_t kFrames = 260;
    const auto shot = [&](const std::string& script, const std::string& file) {
        const std::vector<PlayTraceTick> ticks =
            run_traced(data, dir, kFrames, script, [&](std::map<std::string, std::string>& env) {
                zezadu_beside_it(true)(env);
                env["QZ_SCREENSHOT"] = (dir / file).string();
            }).ticks;
        EXPECT_FALSE(ticks.empty());
        return ticks.empty() ? ZezaduTraced{} : zezadu_traced(ticks.back());
    };
    const ZezaduTraced shimmer = shot(zezadu_wrench_script(250), "shimmer.png");
    const ZezaduTraced plain = shot("", "plain.png");
    EXPECT_GE(shimmer.quads, 240u) << shimmer.line;
    EXPECT_LT(shimmer.quads, 400u) << "no ring";
    EXPECT_LT(plain.quads, 240u) << plain.line;
    const size_t changed = zezadu_changed(picture_of(dir / "shimmer.png"), picture_of(dir / "plain.png"));
    EXPECT_GT(changed, 12000u) << "the shimmer round the beast";
}

// The hero's moves of the tongue run: a bomb at the beast from ten east of
// it, then away east and back, a second bomb once it has climbed out twice,
// and a walk south-west past it.
constexpr const char* kZezaduTongueScript =
    "5-9:press circle, 60-150:stick -127 127, 560-620:stick 125 -17, 635-639:press circle, 680-840:stick 0 -127";

// The beast's phases in the order it takes them, a run of ticks in one
// phase counted once.
std::vector<unsigned> zezadu_phase_runs(const std::vector<ZezaduTraced>& z) {
    std::vector<unsigned> runs;
    for (const ZezaduTraced& t : z)
        if (t.beast && (runs.empty() || runs.back() != t.phase)) runs.push_back(t.phase);
    return runs;
}

// With its second float group, the beast at 20.5 of its 30 falls twice: the
// bomb takes it below its fourth sixth (phase 1); walking toward the hero it
// sets off its first group's leader and falls (2), loses a sixth in the
// swamp and climbs out (3); stepping on the second group's leader beside
// the first it falls again, its phase raised to the end of its second third
// (5), loses another sixth and climbs out in phase 6 at 9.5. The hero's
// second bomb takes it to 8.5, past 8.75 and short of its next sixth: its
// phase stays, and with the hero before it the beast shoots its tongue out
// (state 8), drawn (its 180 quads). Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoZezaduBeast, TwoFallsBringItsLastThirdAndABombItsTongue) {
    write_demo_folder(data, {.bomb_glove = true, .zezadu_beast = true, .zezadu_beast_health = 20.5f,
                             .zezadu_floats = true, .zezadu_second_floats = true});
    constexpr uint64_t kFrames = 1060;
    const auto traced = [&] {
        return run_given_item(data, dir, D::kBombGloveItem, kFrames, kZezaduTongueScript,
                              [](std::map<std::string, std::string>& env) {
                                  env.erase("QZ_CAM");
                                  env.erase("QZ_PLAY_FLY");
                                  env["QZ_HERO_AT"] = fmt::format("{},{},{},3.1415927", D::kZezaduBeastSpot[0] + 10.0f,
                                                                  D::kZezaduBeastSpot[1], D::kZezaduBeastSpot[2]);
                              });
    };
    const std::vector<PlayTraceTick> ticks = traced();
    std::vector<ZezaduTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(zezadu_traced(t));
    ASSERT_GT(z.size(), kFrames - 5);
    for (const ZezaduTraced& t : z) ASSERT_TRUE(t.beast) << t.line;

    EXPECT_EQ(zezadu_phase_runs(z), (std::vector<unsigned>{0, 1, 2, 3, 5, 6}));
    int falls = 0;
    for (size_t k = 1; k < z.size(); ++k) falls += z[k].state == bs::kFalling && z[k - 1].state != bs::kFalling;
    EXPECT_EQ(falls, 2);
    // Health by phase: the bomb's 1, then a sixth (5) in the swamp each time.
    std::map<unsigned, std::vector<float>> health;
    for (const ZezaduTraced& t : z) {
        std::vector<float>& seen = health[t.phase];
        if (seen.empty() || seen.back() != t.health) seen.push_back(t.health);
    }
    EXPECT_EQ(health[0], (std::vector<float>{20.5f}));
    EXPECT_EQ(health[3], (std::vector<float>{14.5f}));
    EXPECT_EQ(health[6], (std::vector<float>{9.5f, 8.5f}));

    // The tongue: out only after the second bomb, drawn while it is out.
    size_t hit = 0, tongue_from = 0, tongue_to = 0;
    for (size_t k = 0; k < z.size(); ++k) {
        if (hit == 0 && z[k].health == 8.5f) hit = k;
        if (z[k].state != bs::kTongue) continue;
        if (tongue_from == 0) tongue_from = k;
        tongue_to = k;
    }
    ASSERT_NE(hit, 0u);
    ASSERT_NE(tongue_from, 0u) << "the tongue goes out";
    EXPECT_GT(tongue_from, hit);
    bool drawn = false;
    for (size_t k = tongue_from + 1; k <= tongue_to; ++k) drawn = drawn || z[k].quads % 400 == 180;
    EXPECT_TRUE(drawn) << "the tongue's quads";
    for (size_t k = 0; k < tongue_from; ++k) EXPECT_NE(z[k].state, bs::kTongue) << z[k].line.substr(0, 12);

    const std::vector<PlayTraceTick> again = traced();
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x2fe2951b83c45dfd},
                                  {300, 0xbed06c17ed05a921},
                                  {600, 0xb6ceac66e9ccfaa6},
                                  {900, 0xd697d38e3e7b650d},
                                  {kFrames - 2, 0x50cfaed85a7d6aee}});
}

// The held run's moves: the tongue run's up to the second bomb, then south
// along the wall west of the beast, round its south end and north-west
// behind it, to where the beast, walking toward the wall, has him before it.
constexpr const char* kZezaduHeldScript =
    "5-9:press circle, 60-150:stick -127 127, 560-620:stick 125 -17, 635-639:press circle, "
    "680-1010:stick 0 -127, 1011-1090:stick 127 0";

// The falls and the second bomb of the tongue run, the hero holding the
// ammunition pickups' rounds (kAmmoPickupItem, its maximum) as well as the
// bomb glove. The bomb lets the tongue out while the beast walks toward the
// wall; the hero, beyond it and before the beast, stays within its head's
// reach as it swings round, and the tongue, grown out to him, takes him:
// the trace's state reads 0x78 from then on, the beast's tongue state (8)
// and its drawn tongue throughout. Held, he is drawn upward a tenth of the
// way a tick and spins 24 degrees a tick, and his ammunition is thrown out
// of him a pickup a tick: the pickups run and the dynamic slots fill, until
// the table is full. With every row of his ammunition taken the beast lets
// him go and turns idle. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZezaduBeast, ItsTongueHoldsTheHeroAndThrowsHisAmmunitionOut) {
    write_demo_folder(data, {.bomb_glove = true, .zezadu_beast = true, .zezadu_beast_health = 20.5f,
                             .zezadu_floats = true, .zezadu_second_floats = true});
    constexpr uint64_t kFrames = 1190;
    const auto traced = [&] {
        return run_traced(data, dir, kFrames, kZezaduHeldScript, [](std::map<std::string, std::string>& env) {
                   env["QZ_GIVE_ITEMS"] = fmt::format("{},{}", D::kAmmoPickupItem, D::kBombGloveItem);
                   env.erase("QZ_CAM");
                   env.erase("QZ_PLAY_FLY");
                   env["QZ_HERO_AT"] = fmt::format("{},{},{},3.1415927", D::kZezaduBeastSpot[0] + 10.0f,
                                                   D::kZezaduBeastSpot[1], D::kZezaduBeastSpot[2]);
               })
            .ticks;
    };
    const std::vector<PlayTraceTick> ticks = traced();
    std::vector<ZezaduTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(zezadu_traced(t));
    ASSERT_GT(z.size(), kFrames - 5);
    for (const ZezaduTraced& t : z) ASSERT_TRUE(t.beast) << t.line;

    size_t from = 0, to = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        if (ticks[k].state != 0x78) continue;
        if (from == 0) from = k;
        to = k;
    }
    ASSERT_NE(from, 0u) << "the tongue takes the hero";
    ASSERT_LT(to + 1, z.size()) << "and lets him go";
    EXPECT_EQ(z[from - 1].state, bs::kTongue) << "the tongue out before it takes him";
    EXPECT_EQ(z[to + 1].state, bs::kIdle) << z[to + 1].line.substr(0, 12);
    EXPECT_NE(ticks[to + 1].state, 0x78u);
    for (size_t k = from; k <= to; ++k) {
        const std::string at = z[k].line.substr(0, 12);
        EXPECT_EQ(ticks[k].state, 0x78u) << "held throughout: " << at;
        EXPECT_EQ(z[k].state, bs::kTongue) << at;
        EXPECT_EQ(z[k].phase, 6u) << at;
        EXPECT_EQ(z[k].health, 8.5f) << at;
        EXPECT_GE(z[k].quads % 400, 180u) << "the tongue drawn: " << at;
        if (k == from) continue;
        EXPECT_EQ(ticks[k].pos[0], ticks[from].pos[0]) << at;
        EXPECT_EQ(ticks[k].pos[1], ticks[from].pos[1]) << at;
        EXPECT_GT(ticks[k].pos[2], ticks[k - 1].pos[2]) << "drawn upward: " << at;
        const float turn = std::remainder(z[k].yaw - z[k - 1].yaw, 6.2831853f);
        EXPECT_NEAR(turn, 0.41887906f, 0.0002f) << "spun: " << at;
        const int thrown = z[k].pickups - z[k - 1].pickups;
        EXPECT_TRUE(thrown == 0 || thrown == 1) << at;
        if (z[k - 1].dyn < z[k - 1].slots && k < from + 4) {
            EXPECT_EQ(thrown, 1) << "a pickup a tick while a slot is free: " << at;
        }
        if (z[k - 1].dyn == z[k - 1].slots) {
            EXPECT_EQ(thrown, 0) << "none with the table full: " << at;
        }
    }
    for (size_t k = 0; k < from; ++k) EXPECT_NE(ticks[k].state, 0x78u) << z[k].line.substr(0, 12);
    EXPECT_GE(z[to].pickups, z[from - 1].pickups + 4) << "his ammunition thrown out";
    EXPECT_GT(z[to].dyn, z[from - 1].dyn);
    EXPECT_EQ(z[to].dyn, z[to].slots) << "the pickups fill the table";

    const std::vector<PlayTraceTick> again = traced();
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x8261bb1505b857ca},
                                  {600, 0x33dac5b7c9cc3ec6},
                                  {1000, 0x87c480481d286035},
                                  {1165, 0x5a961652b1f1ddd2},
                                  {kFrames - 2, 0x47c429c19fe8b2f5}});
}

// The held run's moves without the second bomb: the beast, not hurt, keeps
// its tongue in.
std::string zezadu_unhurt_script() {
    std::string s = kZezaduHeldScript;
    const std::string bomb = "635-639:press circle, ";
    s.erase(s.find(bomb), bomb.size());
    return s;
}

// The pixels of a band that `a` shows lighter than `b` (of one size): the
// three channels together 24 or more above, none more than 2 below, as a
// glow drawn over the scene lights it.
size_t zezadu_lightened(const platform::PngPicture& a, const platform::PngPicture& b, const PictureBand& band) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size() || a.channels < 3 || b.channels < 3) return 0;
    size_t count = 0;
    for (size_t y = a.height * band.y0 / band.yd; y < a.height * band.y1 / band.yd; ++y)
        for (size_t x = a.width * band.x0 / band.xd; x < a.width * band.x1 / band.xd; ++x) {
            const size_t p = y * a.width + x;
            int sum = 0, least = 255;
            for (size_t k = 0; k < 3; ++k) {
                const int d = int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k]);
                sum += d;
                least = std::min(least, d);
            }
            if (sum >= 24 && least >= -2) ++count;
        }
    return count;
}

// Seen from behind the hero, the camera following him, at tick 1150 of the
// held run the tongue, grown out to him past the wall, is drawn over the
// scene: against the same tick of the run without the second bomb (the
// tongue in, the hero and camera all but where they are in the held run)
// the picture's lower half is lit where the tongue runs, and little is
// darkened there; the sky above is as it was.
TEST_F(QuelmDemoZezaduBeast, ThePictureShowsItsTongue) {
    write_demo_folder(data, {.bomb_glove = true, .zezadu_beast = true, .zezadu_beast_health = 20.5f,
                             .zezadu_floats = true, .zezadu_second_floats = true});
    constexpr uint64_t kFrames = 1151;
    const auto shot = [&](const std::string& script, const std::string& file) {
        const std::vector<PlayTraceTick> ticks =
            run_traced(data, dir, kFrames, script, [&](std::map<std::string, std::string>& env) {
                env["QZ_GIVE_ITEMS"] = fmt::format("{},{}", D::kAmmoPickupItem, D::kBombGloveItem);
                env.erase("QZ_CAM");
                env.erase("QZ_PLAY_FLY");
                env["QZ_HERO_AT"] = fmt::format("{},{},{},3.1415927", D::kZezaduBeastSpot[0] + 10.0f,
                                                D::kZezaduBeastSpot[1], D::kZezaduBeastSpot[2]);
                env["QZ_SCREENSHOT"] = (dir / file).string();
            }).ticks;
        EXPECT_FALSE(ticks.empty());
        return ticks.empty() ? ZezaduTraced{} : zezadu_traced(ticks.back());
    };
    const ZezaduTraced tongue = shot(kZezaduHeldScript, "tongue.png");
    const ZezaduTraced plain = shot(zezadu_unhurt_script(), "plain.png");
    EXPECT_EQ(tongue.state, bs::kTongue) << tongue.line;
    EXPECT_GE(tongue.quads % 400, 180u) << "the tongue drawn";
    EXPECT_NE(plain.state, bs::kTongue) << plain.line;
    EXPECT_LT(plain.quads % 400, 180u) << plain.line;
    const platform::PngPicture a = picture_of(dir / "tongue.png"), b = picture_of(dir / "plain.png");
    const PictureBand lower{.y0 = 1, .y1 = 2, .yd = 2}, sky{.y0 = 0, .y1 = 1, .yd = 4};
    const size_t lit = zezadu_lightened(a, b, lower), darkened = zezadu_lightened(b, a, lower);
    const size_t sky_changed = zezadu_lightened(a, b, sky) + zezadu_lightened(b, a, sky);
    EXPECT_GT(lit, size_t(a.width) * a.height / 10) << "the tongue's glow";
    EXPECT_LT(darkened * 20, lit) << darkened << " " << lit;
    EXPECT_LT(sky_changed * 10, lit) << "the view itself all but the same: " << sky_changed;
}

}  // namespace
}  // namespace qz::engine
