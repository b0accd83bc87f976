// Level 11's panel door in the program: quelm on level 11 of the demo
// folder, which holds the door east of the hero's start with its 24 panels,
// its controller (an activation zone on the hero's way east) and its two
// camera cuboids. The level start finds the routines in the level's
// program. The hero walks east into the zone: the screen fades out, he is
// held at the zone, the camera moves from the first cuboid to the second
// while the panels swing open, the screen fades back and he is released.
// Standing at his start he never sets it going.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The walk east into the controller zone (the stick forward for 71 ticks),
// and the stand at the start.
constexpr const char* kDoorWalk = "0-70:stick 0 -127";
constexpr const char* kDoorStand = "0-0:stick 0 0";
// A fixed camera west of the door looking east at it (the hero behind it
// wherever the scripts leave him).
constexpr const char* kDoorCam = "70,48,24,84,48,21";

struct DoorTraced {
    PlayTraceTick tick;
    unsigned state = 0, panels = 0;
    float value = 0, progress = 0, fade = -1;
    bool shown = false;
    // The hidden pickup: its state, hidden flag, height and item 6's entry.
    unsigned pick_state = 0, pick_hidden = 0;
    float pick_z = 0;
    int item = -2;
    bool pick_shown = false;
};

// The trace's door text (" pdoor st S fade V open P panels N") and the
// screen's fade.
std::vector<DoorTraced> door_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<DoorTraced>(ticks, [](const std::string& line, DoorTraced& d) {
        d.shown = scan_after(line, " pdoor st ", "%u fade %f open %f panels %u", &d.state, &d.value, &d.progress,
                             &d.panels);
        scan_after(line, "| fade ", "%f", &d.fade);
        d.pick_shown = scan_after(line, " hpick st ", "%u hidden %u z %f item %d", &d.pick_state, &d.pick_hidden,
                                  &d.pick_z, &d.item);
    });
}

size_t door_first(const std::vector<DoorTraced>& door, unsigned state) {
    size_t k = 0;
    while (k < door.size() && door[k].state != state) ++k;
    return k;
}

float door_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct QuelmDemoDadurudeDoor : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dadurude-door-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.dadurude_door = true}); }

    // A traced run on level 11 with `script`, with the variables `more` (an
    // empty value takes the variable away).
    std::vector<PlayTraceTick> run(uint64_t frames, const char* script,
                                   const std::map<std::string, std::string>& more = {}) {
        return traced_play({.data = data, .dir = dir, .level = 11, .script = script, .frames = frames, .more = more});
    }

    // The picture of the last frame of such a run.
    platform::PngPicture capture(const std::string& name, uint64_t frames, const char* script,
                                 std::map<std::string, std::string> more = {}) {
        const fs::path shot = dir / name;
        more["QZ_SCREENSHOT"] = shot.string();
        run(frames, script, more);
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    }
};

constexpr uint64_t kDoorFrames = 640;

// The walk into the zone: the door, closed with its 24 panels, starts to
// fade the screen out at 0.05 a tick; in the tick the fade value reaches 0
// the screen is black and the hero is held at the zone (state 114); when it
// reaches 1 the screen is clear and the camera stands at the first cuboid.
// The progress then rises, never falling, to 1 while the camera moves to the
// second cuboid; the screen fades out and back again, the hero is released
// where he stands and the door stays open. Standing at the start, the door
// stays closed and the screen clear. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoDadurudeDoor, TheZoneFadesTheScreenMovesTheCameraAndOpensThePanels) {
    const std::vector<PlayTraceTick> ticks = run(kDoorFrames, kDoorWalk);
    ASSERT_GE(ticks.size(), kDoorFrames - 1);
    const std::vector<DoorTraced> door = door_ticks(ticks);
    for (const DoorTraced& d : door) {
        ASSERT_TRUE(d.shown) << d.tick.line;
        EXPECT_EQ(d.panels, 24u) << d.tick.line;
    }
    const size_t out = door_first(door, 2), open = door_first(door, 3), back = door_first(door, 4),
                 done = door_first(door, 5);
    ASSERT_LT(done, door.size()) << door.back().tick.line;
    ASSERT_GT(out, 10u) << "the walk first: " << door[out].tick.line;
    ASSERT_TRUE(out < open && open < back && back < done) << out << " " << open << " " << back << " " << done;
    for (size_t k = 0; k < out; ++k) {
        EXPECT_EQ(door[k].state, 1u) << door[k].tick.line;
        EXPECT_EQ(door[k].progress, 0.0f) << door[k].tick.line;
        EXPECT_EQ(door[k].fade, 0.0f) << door[k].tick.line;
    }
    // The hero reached the zone when it went: within its radius.
    EXPECT_LE(std::hypot(ticks[out].pos[0] - D::kDadurudeDoorControllerSpot[0],
                         ticks[out].pos[1] - D::kDadurudeDoorControllerSpot[1]),
              D::kRoriveSpoutSwitchRadius + 0.5f)
        << ticks[out].line;
    // Fading out: twenty ticks of 0.05 to the cut, twenty more to state 3.
    EXPECT_NEAR(door[out].value, -1.0f, 1e-6f) << door[out].tick.line;
    size_t cut = out;
    while (cut < open && door[cut].value < 0.0f) ++cut;
    EXPECT_EQ(cut - out, 20u) << door[cut].tick.line;
    EXPECT_EQ(open - out, 40u) << door[open].tick.line;
    for (size_t k = out + 1; k <= cut; ++k) {
        EXPECT_NEAR(door[k].value - door[k - 1].value, 0.05f, 1e-4f) << door[k].tick.line;
        EXPECT_NEAR(door[k].fade, 1.0f - std::fabs(door[k].value), 0.006f) << door[k].tick.line;
        EXPECT_GT(door[k].fade, door[k - 1].fade) << door[k].tick.line;
    }
    EXPECT_NEAR(door[cut].fade, 1.0f, 0.006f) << "black at the cut: " << door[cut].tick.line;
    for (size_t k = cut; k < back; ++k) EXPECT_EQ(ticks[k].state, D::kDadurudeDoorHeldState) << ticks[k].line;
    for (size_t k = 0; k < cut; ++k) EXPECT_NE(ticks[k].state, D::kDadurudeDoorHeldState) << ticks[k].line;
    EXPECT_LT(std::hypot(ticks[cut].pos[0] - D::kDadurudeDoorControllerSpot[0],
                         ticks[cut].pos[1] - D::kDadurudeDoorControllerSpot[1]),
              0.01f)
        << "held at the zone: " << ticks[cut].line;
    EXPECT_EQ(door[open].fade, 0.0f) << "clear again: " << door[open].tick.line;
    EXPECT_EQ(door[open - 1].progress, 0.0f) << door[open - 1].tick.line;
    // The camera move: from the first cuboid to the second with the progress.
    EXPECT_LT(door_gap(ticks[open].cam, D::kDadurudeDoorCameraFrom), 0.5f) << ticks[open].line;
    EXPECT_LT(door_gap(ticks[back - 1].cam, D::kDadurudeDoorCameraTo), 0.5f) << ticks[back - 1].line;
    for (size_t k = open + 1; k < back; ++k) {
        EXPECT_GE(door[k].progress, door[k - 1].progress) << door[k].tick.line;
        EXPECT_LE(door[k].progress, 1.0f) << door[k].tick.line;
        EXPECT_EQ(door[k].fade, 0.0f) << door[k].tick.line;
    }
    const size_t mid = (open + back) / 2;
    EXPECT_GT(door[mid].progress, 0.2f) << door[mid].tick.line;
    EXPECT_LT(door[mid].progress, 0.8f) << door[mid].tick.line;
    EXPECT_LT(door_gap(ticks[mid].cam, D::kDadurudeDoorCameraFrom), door_gap(D::kDadurudeDoorCameraFrom, D::kDadurudeDoorCameraTo))
        << ticks[mid].line;
    EXPECT_GT(door_gap(ticks[mid].cam, D::kDadurudeDoorCameraFrom), 0.5f) << ticks[mid].line;
    EXPECT_EQ(door[back].progress, 1.0f) << door[back].tick.line;
    EXPECT_EQ(done - back, 40u) << door[done].tick.line;
    for (size_t k = done; k < door.size(); ++k) {
        EXPECT_EQ(door[k].state, 5u) << door[k].tick.line;
        EXPECT_EQ(door[k].progress, 1.0f) << door[k].tick.line;
        EXPECT_EQ(door[k].fade, 0.0f) << door[k].tick.line;
        EXPECT_NE(ticks[k].state, D::kDadurudeDoorHeldState) << "released: " << ticks[k].line;
    }

    // The hidden pickup went from its start to waiting in the first tick:
    // hidden and raised 0.75 above its place. Nothing on this level puts it
    // in its collectable state, so the hero passing within 2 of it on his
    // way leaves it there and item 6 unowned.
    float nearest = 1e9f;
    for (size_t k = 0; k < door.size(); ++k) {
        const DoorTraced& d = door[k];
        ASSERT_TRUE(d.pick_shown) << d.tick.line;
        EXPECT_EQ(d.pick_state, 1u) << d.tick.line;
        EXPECT_EQ(d.pick_hidden, 1u) << d.tick.line;
        EXPECT_EQ(d.pick_z, D::kDadurudeHiddenPickupSpot[2] + 0.75f) << d.tick.line;
        EXPECT_EQ(d.item, 0) << d.tick.line;
        nearest = std::min(nearest, std::hypot(ticks[k].pos[0] - D::kDadurudeHiddenPickupSpot[0],
                                               ticks[k].pos[1] - D::kDadurudeHiddenPickupSpot[1]));
    }
    EXPECT_LT(nearest, 2.0f) << "the walk passes the pickup";

    const std::vector<PlayTraceTick> standing = run(kDoorFrames / 2, kDoorStand);
    for (const DoorTraced& d : door_ticks(standing)) {
        EXPECT_EQ(d.state, 1u) << d.tick.line;
        EXPECT_EQ(d.progress, 0.0f) << d.tick.line;
        EXPECT_EQ(d.fade, 0.0f) << d.tick.line;
        EXPECT_EQ(d.panels, 24u) << d.tick.line;
    }

    expect_same_trace(ticks, run(kDoorFrames, kDoorWalk));
    EXPECT_EQ(out, 68u);
    EXPECT_EQ(back, 469u);
    expect_pinned_digests(ticks, {{0, 0x849f9a7c6099dc06},
                                  {68, 0x1908864b446b8052},
                                  {88, 0xea7c6158d8ff8d61},
                                  {108, 0x847ada36c73e0b2d},
                                  {288, 0xb8fe63d68f64145a},
                                  {469, 0x340681a3cd1eac41},
                                  {509, 0x780cb8b3c1ee58f0},
                                  {kDoorFrames - 2, 0x551c84592ad6008f}});
    expect_pinned_digests(standing, {{0, 0xc1500ca53a013012}, {kDoorFrames / 2 - 2, 0x7e03dd6cd664842e}});
}

// The pixels two pictures of one size differ in by more than 24 in a
// channel, and the panels' blue pixels of each.
struct DoorPictureChange {
    size_t changed = 0, total = 0, blue_a = 0, blue_b = 0;
    double brightness = 0;  // the mean channel value of the first
};
DoorPictureChange door_change(const platform::PngPicture& a, const platform::PngPicture& b) {
    DoorPictureChange c;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return c;
    c.total = size_t(a.width) * a.height;
    const auto blue = [](const platform::PngPicture& p, size_t i) {
        const uint8_t* q = &p.pixels[i * p.channels];
        return q[2] > 120 && q[0] < 90 && q[1] < 90;
    };
    double sum = 0;
    for (size_t p = 0; p < c.total; ++p) {
        int d = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const int u = a.pixels[p * a.channels + k], v = b.pixels[p * b.channels + k];
            d = std::max(d, std::abs(u - v));
            sum += u;
        }
        c.changed += d > 24;
        c.blue_a += blue(a, p);
        c.blue_b += blue(b, p);
    }
    c.brightness = c.total ? sum / double(3 * c.total) : 0;
    return c;
}

// Two pictures. At the fade's end (five ticks into the camera move) the
// screen is clear again and the game camera stands at the first cuboid, far
// from its place behind the hero standing at his start: much of the picture
// differs from that one. Once the door is open, seen from a fixed camera
// west of it, its panels fan out toward the camera where the closed door's
// stand stacked: they cover several times the closed door's blue.
TEST_F(QuelmDemoDadurudeDoor, TheCapturesShowTheCutAndTheOpenPanels) {
    const std::vector<DoorTraced> door = door_ticks(run(kDoorFrames, kDoorWalk));
    const size_t open = door_first(door, 3), done = door_first(door, 5);
    ASSERT_LT(done, door.size());
    // The trace's tick k is the frame k + 2 of the run.
    const uint64_t at_cut = open + 2 + 5, at_open = done + 2 + 20;

    const std::map<std::string, std::string> game_camera = {{"QZ_CAM", ""}, {"QZ_PLAY_FLY", "0"}};
    const platform::PngPicture cut = capture("cut.png", at_cut, kDoorWalk, game_camera);
    const platform::PngPicture cut_standing = capture("cut-standing.png", at_cut, kDoorStand, game_camera);
    const DoorPictureChange a = door_change(cut, cut_standing);
    ASSERT_GT(a.total, 0u);
    EXPECT_GT(a.brightness, 40.0) << "not faded";
    EXPECT_GT(a.changed, a.total / 10) << "another view: " << a.changed << " of " << a.total;

    const platform::PngPicture opened = capture("open.png", at_open, kDoorWalk, {{"QZ_CAM", kDoorCam}});
    const platform::PngPicture closed = capture("closed.png", at_open, kDoorStand, {{"QZ_CAM", kDoorCam}});
    const DoorPictureChange b = door_change(opened, closed);
    ASSERT_GT(b.total, 0u);
    EXPECT_GT(b.brightness, 40.0) << "not faded";
    EXPECT_GT(b.blue_b, 200u) << "the closed door's stacked panels";
    EXPECT_GT(b.blue_a, 4 * b.blue_b) << "the open panels: " << b.blue_a << " against " << b.blue_b;
    EXPECT_GT(b.changed, b.total / 20) << b.changed << " of " << b.total;
}

// The door takes the place (blocks, spawn ids) of the escape controller and
// the other units there, and level 11 whole: with each of those it is
// refused, and so is a second level beside it.
TEST(QuelmDemoDadurudeDoorFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dadurude-door-refusals");
    expect_refused_beside(dir, &DemoVariant::dadurude_door,
                          {&DemoVariant::escape, &DemoVariant::dadurude_ship, &DemoVariant::rorive_spouts});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .dadurude_door = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
