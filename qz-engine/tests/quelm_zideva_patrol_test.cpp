// Level 18's patrol in the program: quelm on level 18 of the demo folder,
// which holds the tank on its path in the north-east, the dropship hidden
// at the start of its approach path with its trigger area east of the
// hero's start, and its four patrol bots riding in it. The level start
// finds the tank's, the dropship's and the bots' routines in the level's
// program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoZidevaPatrol : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zideva-patrol-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zideva2_patrol = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data, .dir = dir, .level = 18, .hero_at = D::kHeroStart, .script = script,
                            .frames = frames});
    }
};

// The patrol's segments of a trace line.
struct PatrolTick {
    PlayTraceTick t;
    bool tank = false, dropship = false;
    std::array<float, 3> tank_at{}, dropship_at{};
    int waypoint = 0;
    unsigned dropship_state = 0;
    std::vector<unsigned> bots;
};
std::vector<PatrolTick> patrol_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<PatrolTick>(ticks, [](const std::string& line, PatrolTick& r) {
        r.tank = scan_after(line, " tank at ", "[%f, %f, %f] wp %d", &r.tank_at[0], &r.tank_at[1], &r.tank_at[2],
                            &r.waypoint);
        r.dropship = scan_after(line, " dropship st ", "%u at [%f, %f, %f]", &r.dropship_state, &r.dropship_at[0],
                                &r.dropship_at[1], &r.dropship_at[2]);
        const size_t at = line.find(" bots ");
        if (at == std::string::npos) return;
        std::istringstream in(line.substr(at + 6));
        unsigned s = 0;
        char comma = 0;
        while (in >> s) {
            r.bots.push_back(s);
            if (!(in >> comma) || comma != ',') break;
        }
    });
}

bool zp_in_trigger(const std::array<float, 3>& p) {
    const auto& a = D::kZidevaTriggerArea;
    return p[0] > a[0][0] && p[0] < a[1][0] && p[1] > a[0][1] && p[1] < a[1][1];
}

float zp_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The tank drives its path in either run: its waypoint moves on (to
// another point) only as it comes within 1 of the point it drove to, and
// it does so more than once. Standing west of the trigger area the hero
// leaves the dropship hidden at the start of its approach and the bots
// riding in it (state 10). Walking east he comes into the area: the
// dropship flies in (state 2) on that tick, reaches the end of its
// approach and drops its bots (3) one every 30 ticks, each let go into
// state 1 in slot order; each flies back to its home and waits (2), then
// patrols (3). The dropship turns onto its departure path (4), flies it
// (5) and leaves. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidevaPatrol, WalkingIntoTheTriggerAreaBringsTheDropshipWhoseBotsThenPatrol) {
    constexpr uint64_t kFrames = 720;
    struct Case {
        const char* script;
        bool enters;
    };
    constexpr Case kCases[] = {{"10-50:stick 0 -127", true}, {"", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        const std::vector<PlayTraceTick> ticks = play(kFrames, c.script);
        ASSERT_GE(ticks.size(), kFrames - 1);
        const std::vector<PatrolTick> r = patrol_ticks(ticks);
        for (const PatrolTick& t : r) {
            ASSERT_TRUE(t.tank) << t.t.line;
            ASSERT_EQ(t.bots.size(), 4u) << t.t.line;
        }
        size_t moves = 0;
        for (size_t k = 1; k < r.size(); ++k) {
            if (r[k].waypoint == r[k - 1].waypoint) continue;
            ++moves;
            const int was = r[k - 1].waypoint;
            ASSERT_GE(was, 0);
            ASSERT_LT(size_t(was), D::kZidevaTankPath.size());
            EXPECT_LT(zp_gap(r[k].tank_at, D::kZidevaTankPath[size_t(was)]), 1.0f) << r[k].t.line;
        }
        EXPECT_GE(moves, 3u) << r.back().t.line;
        if (!c.enters) {
            for (const PatrolTick& t : r) {
                ASSERT_TRUE(t.dropship) << t.t.line;
                EXPECT_EQ(t.dropship_state, 1u) << t.t.line;
                // (Bobbing 0.6 up and down over the point.)
                const auto& a = D::kZidevaDropshipPathA[0];
                EXPECT_EQ(t.dropship_at[0], a[0]) << t.t.line;
                EXPECT_EQ(t.dropship_at[1], a[1]) << t.t.line;
                EXPECT_LE(std::abs(t.dropship_at[2] - a[2]), 0.601f) << t.t.line;
                for (const unsigned s : t.bots) EXPECT_EQ(s, 10u) << t.t.line;
                EXPECT_FALSE(zp_in_trigger(t.t.pos)) << t.t.line;
            }
            continue;
        }
        const auto in = std::find_if(r.begin(), r.end(), [](const PatrolTick& t) { return t.dropship_state != 1; });
        ASSERT_NE(in, r.end()) << "never came: " << r.back().t.line;
        const size_t arrival = size_t(in - r.begin());
        ASSERT_GT(arrival, 1u);
        EXPECT_EQ(in->dropship_state, 2u) << in->t.line;
        EXPECT_TRUE(zp_in_trigger(in->t.pos)) << in->t.line;
        EXPECT_FALSE(zp_in_trigger(r[arrival - 2].t.pos)) << r[arrival - 2].t.line;
        // Each bot's first tick out of the dropship, and its first on patrol.
        std::array<size_t, 4> out{}, patrol{};
        for (size_t b = 0; b < 4; ++b) {
            out[b] = patrol[b] = r.size();
            for (size_t k = 0; k < r.size(); ++k) {
                if (out[b] == r.size() && r[k].bots[b] != 10) out[b] = k;
                if (patrol[b] == r.size() && r[k].bots[b] == 3) patrol[b] = k;
            }
            ASSERT_LT(out[b], r.size()) << "bot " << b << " never let go: " << r.back().t.line;
            ASSERT_TRUE(r[out[b]].dropship) << r[out[b]].t.line;
            EXPECT_EQ(r[out[b]].dropship_state, 3u) << r[out[b]].t.line;
            EXPECT_EQ(r[out[b]].bots[b], 1u) << "bot " << b << ": " << r[out[b]].t.line;
            if (b > 0) {
                EXPECT_EQ(out[b] - out[b - 1], 30u) << "bot " << b;
            }
            ASSERT_LT(patrol[b], r.size()) << "bot " << b << " never patrols: " << r.back().t.line;
            // Out of the dropship: back home (1), waiting (2), then patrolling.
            std::vector<unsigned> seen;
            for (size_t k = out[b]; k <= patrol[b]; ++k)
                if (seen.empty() || seen.back() != r[k].bots[b]) seen.push_back(r[k].bots[b]);
            EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 3})) << "bot " << b;
        }
        for (size_t k = arrival; k < out[0]; ++k) {
            EXPECT_LT(r[k].dropship_state, 4u) << r[k].t.line;
            for (const unsigned s : r[k].bots) EXPECT_EQ(s, 10u) << r[k].t.line;
        }
        // It leaves by its departure path.
        std::set<unsigned> states;
        for (const PatrolTick& t : r)
            if (t.dropship) states.insert(t.dropship_state);
        EXPECT_EQ(states, (std::set<unsigned>{1, 2, 3, 4, 5}));
        EXPECT_FALSE(r.back().dropship) << r.back().t.line;
        expect_same_trace(ticks, play(kFrames, c.script));
        expect_pinned_digests(ticks, {{0, 0x0c7e1099bb73700b}, {240, 0xc975bb021a38d191}, {480, 0x8d60c97bf37d7c64},
                                      {718, 0x0c86d04eab27ea7f}});
    }
}

// The finale's scene in the program: the same level 18 with the finale's
// effects unit and its target, scene 4 started by QZ_SCENE.
struct QuelmDemoZidevaFinale : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zideva-finale-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zideva2_patrol = true, .zideva2_finale = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* scene) {
        TracedPlay p{.data = data, .dir = dir, .level = 18, .hero_at = D::kHeroStart, .frames = frames};
        if (*scene != 0) p.more["QZ_SCENE"] = scene;
        return traced_play(p);
    }
};

// The scene's and the effect quads' segments of a trace line.
struct FinaleTick {
    PlayTraceTick t;
    bool scene = false;
    long long number = -1;
    unsigned long long quads = 0;
};
std::vector<FinaleTick> finale_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<FinaleTick>(ticks, [](const std::string& line, FinaleTick& r) {
        r.scene = scan_after(line, " scene ", "%lld actors", &r.number);
        if (!scan_after(line, " unit fx quads ", "%llu", &r.quads)) r.quads = 0;
    });
}

// Scene 4 plays for its 400 ticks; the finale unit finds its target on the
// scene's first frame and draws, one tick each, what the scene's frames
// ask for: from frame 60 the target's glow (two quads), from frame 190 its
// beam too (three more), from frame 200 the beam alone, from frame 355 the
// white flash before the camera beside it (three more), from frame 365 the
// flash alone at its full size, until frame 380. Without the scene the unit
// draws nothing. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidevaFinale, SceneFourDrawsTheTargetsGlowAndBeamAndTheFlash) {
    constexpr uint64_t kFrames = 440;
    struct Case {
        const char* scene;
        bool plays;
    };
    constexpr Case kCases[] = {{"4", true}, {"", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.scene);
        const std::vector<PlayTraceTick> ticks = play(kFrames, c.scene);
        ASSERT_GE(ticks.size(), kFrames - 1);
        const std::vector<FinaleTick> r = finale_ticks(ticks);
        if (!c.plays) {
            for (const FinaleTick& t : r) {
                EXPECT_FALSE(t.scene) << t.t.line;
                EXPECT_EQ(t.quads, 0u) << t.t.line;
            }
            continue;
        }
        const auto first = std::find_if(r.begin(), r.end(), [](const FinaleTick& t) { return t.scene; });
        ASSERT_NE(first, r.end()) << r.back().t.line;
        const size_t start = size_t(first - r.begin());
        size_t played = 0;
        for (const FinaleTick& t : r)
            if (t.scene) {
                ++played;
                EXPECT_EQ(t.number, 4) << t.t.line;
            }
        // The scene's frames count from its twelfth tick; it ends before
        // the run does.
        EXPECT_GT(played, size_t(D::kZidevaFinaleSceneTicks)) << r.back().t.line;
        EXPECT_FALSE(r.back().scene) << r.back().t.line;
        const size_t frame0 = start + 11;
        struct Stretch {
            size_t from, to;  // scene frames [from, to)
            unsigned long long quads;
        };
        constexpr Stretch kStretches[] = {{0, 60, 0},    {60, 190, 2},  {190, 200, 5}, {200, 355, 3},
                                          {355, 365, 6}, {365, 380, 3}, {380, 420, 0}};
        for (const Stretch& s : kStretches)
            for (size_t f = s.from; f < s.to; ++f) {
                ASSERT_LT(frame0 + f, r.size());
                EXPECT_EQ(r[frame0 + f].quads, s.quads) << "frame " << f << ": " << r[frame0 + f].t.line;
            }
        for (size_t k = 0; k < frame0; ++k) EXPECT_EQ(r[k].quads, 0u) << r[k].t.line;
        expect_same_trace(ticks, play(kFrames, c.scene));
        expect_pinned_digests(ticks, {{0, 0x85d8744c3d2634b8}, {100, 0x04dc6186286a7dcc}, {370, 0x3c144f0962a94824},
                                      {438, 0x8cda6c13c6ade814}});
    }
}

// The picture of scene 4 at a run's last frame, the view standing where the
// game's camera stands and looking the same way (the flash stands one unit
// in front of that camera): how many of its pixels are white.
struct FinaleShot {
    size_t white = 0, pixels = 0;
};
FinaleShot zp_finale_shot(const fs::path& data, const fs::path& dir, uint64_t frames) {
    fs::create_directories(dir);
    TracedPlay p{.data = data, .dir = dir, .level = 18, .hero_at = D::kHeroStart, .frames = frames};
    p.more["QZ_SCENE"] = "4";
    const auto& c = D::kZidevaFinaleCamera;
    p.more["QZ_CAM"] = fmt::format("{},{},{},{},{},{}", c[0], c[1], c[2], c[3], c[4], c[5]);
    traced_play_run(p);
    FinaleShot out;
    auto png = platform::read_png(dir / "last.png");
    EXPECT_TRUE(png.ok()) << dir;
    if (!png.ok()) return out;
    const platform::PngPicture& a = png.value();
    out.pixels = size_t{a.width} * a.height;
    for (size_t k = 0; k < out.pixels; ++k) {
        const uint8_t* q = &a.pixels[k * a.channels];
        out.white += q[0] > 240 && q[1] > 240 && q[2] > 240 ? 1 : 0;
    }
    return out;
}

// At scene frame 370 the flash, grown to its full size, covers the whole
// picture white; at frame 350, before it, only the target's beam shows, a
// white band; at frame 388, when the flash and the beam are over, nothing
// white is left.
TEST_F(QuelmDemoZidevaFinale, ThePictureWhitensUnderTheFlash) {
    const FinaleShot beam = zp_finale_shot(data, dir / "beam", 362);
    const FinaleShot flash = zp_finale_shot(data, dir / "flash", 382);
    const FinaleShot after = zp_finale_shot(data, dir / "after", 400);
    const std::string seen = fmt::format("white: beam {} flash {} after {} of {}", beam.white, flash.white,
                                         after.white, flash.pixels);
    ASSERT_GT(flash.pixels, 0u);
    EXPECT_GT(flash.white, flash.pixels * 95 / 100) << seen;
    EXPECT_GT(beam.white, 2000u) << seen;
    EXPECT_LT(beam.white, beam.pixels / 4) << seen;
    EXPECT_LT(after.white, 50u) << seen;
}

// The force field and the fan in the program: the same level 18 with both
// standing ahead of the hero's start, beside the same level without them.
struct QuelmDemoZidevaBarriers : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zideva-barriers-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data", plain = dir / "plain";
    void SetUp() override {
        write_demo_folder(data, {.zideva2_patrol = true, .zideva2_barriers = true});
        write_demo_folder(plain, {.zideva2_patrol = true});
    }

    platform::PngPicture picture(const fs::path& from, const char* name, uint64_t frames) {
        return traced_picture({.data = from, .dir = dir / name, .level = 18, .hero_at = D::kHeroStart,
                               .frames = frames},
                              D::kZidevaFinaleCamera);
    }
};

// How a band's pixels moved from `was` to `now`: how many differ by more
// than 24 in some channel, how many turned yellower (red up against blue)
// and how many bluer (blue up against green), each by more than 24.
struct ZbShift {
    size_t pixels = 0, differing = 0, yellower = 0, bluer = 0;
};
ZbShift zb_shift(const platform::PngPicture& now, const platform::PngPicture& was, const PictureBand& band) {
    ZbShift out;
    for_each_pixel_pair(now, was, band, [&](const std::array<int, 3>& n, const std::array<int, 3>& o) {
        const int r = n[0], g = n[1], b = n[2];
        ++out.pixels;
        out.differing += std::abs(r - o[0]) > 24 || std::abs(g - o[1]) > 24 || std::abs(b - o[2]) > 24 ? 1 : 0;
        out.yellower += (r - b) - (o[0] - o[2]) > 24 ? 1 : 0;
        out.bluer += (b - g) - (o[2] - o[1]) > 24 ? 1 : 0;
    });
    return out;
}

std::string zb_seen(const char* what, const ZbShift& s) {
    return fmt::format("{}: {} of {} differ, {} yellower, {} bluer", what, s.differing, s.pixels, s.yellower, s.bluer);
}

// Where the view shows them: the field's bands left of the hero about the
// horizon, the fan's disc high on the right; below both, the ground before
// the camera and the hero's legs.
constexpr PictureBand kZbFieldBand{0, 2, 5, 1, 2, 5};
constexpr PictureBand kZbFanBand{3, 5, 5, 0, 1, 5};
constexpr PictureBand kZbGround{0, 5, 5, 3, 5, 5};

// With the barriers the view ahead gains, against the same view without
// them, the field's bands where the field stands (green to orange over the
// sky: yellower) and the fan's blades and hub where the fan stands
// (bluer); the ground before the camera is the same in both.
TEST_F(QuelmDemoZidevaBarriers, TheFieldsBandsAndTheFansBladesShowWhereTheyStand) {
    const platform::PngPicture with = picture(data, "with", 60);
    const platform::PngPicture without = picture(plain, "without", 60);
    const ZbShift field = zb_shift(with, without, kZbFieldBand);
    const ZbShift fan = zb_shift(with, without, kZbFanBand);
    const ZbShift ground = zb_shift(with, without, kZbGround);
    const std::string seen = zb_seen("field", field) + "; " + zb_seen("fan", fan) + "; " + zb_seen("ground", ground);
    ASSERT_GT(field.pixels, 0u) << seen;
    EXPECT_GT(field.differing, field.pixels / 4) << seen;
    EXPECT_GT(field.yellower, field.differing / 2) << seen;
    EXPECT_GT(fan.differing, fan.pixels / 2) << seen;
    EXPECT_GT(fan.bluer, fan.differing / 2) << seen;
    EXPECT_EQ(ground.differing, 0u) << seen;
}

// Thirty ticks on the fan has turned a twenty-fourth of its turn and its
// colours half their cycle, so its picture differs; the field's pulse,
// thirty ticks long, has come round, so its bands stand as they stood.
TEST_F(QuelmDemoZidevaBarriers, TheFanTurnsWhileTheFieldsPulseComesRound) {
    const platform::PngPicture first = picture(data, "first", 60);
    const platform::PngPicture later = picture(data, "later", 90);
    const ZbShift field = zb_shift(later, first, kZbFieldBand);
    const ZbShift fan = zb_shift(later, first, kZbFanBand);
    const std::string seen = zb_seen("field", field) + "; " + zb_seen("fan", fan);
    ASSERT_GT(fan.pixels, 0u) << seen;
    EXPECT_GT(fan.differing, fan.pixels / 2) << seen;
    EXPECT_LT(field.differing, field.pixels / 20) << seen;
}

// The field asks for its eight band quads every tick it is on; the fan
// asks for its thirty blades and four hub squares every tick it is on and
// seen, that is from the tick after the first picture showed it. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoZidevaBarriers, TheFieldAndTheFanAreDrawnEveryTick) {
    constexpr uint64_t kFrames = 120;
    const auto run = [&] {
        TracedPlay p{.data = data, .dir = dir, .level = 18, .hero_at = D::kHeroStart, .frames = kFrames};
        p.more["QZ_CAM"] = camera_setting(D::kZidevaFinaleCamera);
        return traced_play(p);
    };
    const std::vector<PlayTraceTick> ticks = run();
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<FinaleTick> r = finale_ticks(ticks);
    for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k].quads, k == 0 ? 8u : 8u + 34u) << r[k].t.line;
    expect_same_trace(ticks, run());
    expect_pinned_digests(ticks, {{0, 0xc98d5afaf490e086}, {60, 0x5cf6ce56a3346f54}, {118, 0x581fe1ab308aa6ed}});
}

// The patrol takes the place (blocks, spawn ids) of the escape controller
// and the other units there: with each of those it is refused, and so is a
// second level; the finale and the barriers come only with the patrol.
TEST(QuelmDemoZidevaPatrolFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-zideva-patrol-refusals");
    expect_refused_beside(dir, &DemoVariant::zideva2_patrol,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::vazida_field,
                           &DemoVariant::rarovi_pool});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .zideva2_patrol = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "finale", {.zideva2_finale = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "barriers", {.zideva2_barriers = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
