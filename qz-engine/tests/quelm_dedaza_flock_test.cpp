// The level-4 flock in the program: quelm on the demo folder that holds a
// flock leader north of the hero's start. The level start finds its routine
// through the level-4 program; on its first tick the leader spawns its
// members round itself and from then on goes round its circle, the members
// following it. Pictures from above show the leader where it set off and,
// 58 ticks later, a stretch further round the circle. (The members are
// spawned at run time, and the program draws the spawned rows of the hero's
// item classes alone: they are not in the pictures.)
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The camera looks straight down on the circle's east side, where the
// leader sets off (its first step puts it a radius east of its spot).
constexpr float kCameraHeight = 24.0f;
constexpr float kLookX = D::kDedazaFlockCentre[0] + D::kDedazaFlockRadius, kLookY = D::kDedazaFlockCentre[1] + 2.0f;

platform::PngPicture flock_capture(const fs::path& data, const fs::path& dir, const std::string& name,
                                   uint64_t frame) {
    const fs::path shot = dir / name;
    std::map<std::string, std::string> env = sky_trace_env(frame, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_CAM"] = fmt::format("{},{},{},{},{},{}", kLookX, kLookY, D::kDedazaFlockCentre[2] + kCameraHeight, kLookX,
                                kLookY + 0.1f, D::kDedazaFlockCentre[2]);
    env["QZ_SCREENSHOT"] = shot.string();
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frame / 4));
    EXPECT_EQ(run.status, 0) << run.err;
    auto picture = platform::read_png(shot);
    EXPECT_TRUE(picture.ok()) << name;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// The pixels that differ clearly between two pictures of one frame, their
// centre.
struct Blob {
    size_t pixels = 0;
    double x = 0, y = 0;
};

Blob differing(const platform::PngPicture& a, const platform::PngPicture& b) {
    Blob blob;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_GT(a.width, 0u);
    if (a.pixels.size() != b.pixels.size() || a.width == 0) return blob;
    for (size_t p = 0; p < size_t(a.width) * a.height; ++p) {
        int d = 0;
        for (uint32_t k = 0; k < 3; ++k)
            d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
        if (d <= 24) continue;
        ++blob.pixels;
        blob.x += double(p % a.width);
        blob.y += double(p / a.width);
    }
    if (blob.pixels > 0) {
        blob.x /= double(blob.pixels);
        blob.y /= double(blob.pixels);
    }
    return blob;
}

// Each capture against the same frame of the plain folder (no flock): what
// differs is the flock's leader. At its start (the program's first picture
// is frame 2's) and at frame 60 it is in the picture, and between the two
// it has gone a stretch round the circle: 58 ticks at a fifth of a degree
// are 3.2 units on its east side, north (up the picture, the camera's up
// being north) far more than east or west. The same frame captured twice
// is the same picture.
TEST(QuelmDemoDedazaFlock, CapturesAtItsStartAndAtFrameSixtyShowItCirclingItsLeader) {
    const fs::path dir = fresh_dir("demo-dedaza-flock");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.dedaza_flock = true});
    const platform::PngPicture at0 = flock_capture(data, dir, "flock-2.png", 2);
    const platform::PngPicture at60 = flock_capture(data, dir, "flock-60.png", 60);
    const platform::PngPicture again60 = flock_capture(data, dir, "flock-60-again.png", 60);
    EXPECT_EQ(differing(at60, again60).pixels, 0u) << "two runs draw alike";
    write_demo_folder(data, DemoVariant{});
    const platform::PngPicture plain0 = flock_capture(data, dir, "plain-2.png", 2);
    const platform::PngPicture plain60 = flock_capture(data, dir, "plain-60.png", 60);
    const Blob first = differing(at0, plain0), later = differing(at60, plain60);
    ASSERT_GT(first.pixels, 200u) << "the flock is in the picture at its start";
    ASSERT_GT(later.pixels, 200u) << "and at frame 60";
    EXPECT_LT(first.pixels, 3000u) << "only the leader differs";
    EXPECT_LT(later.pixels, 3000u);
    const double north = first.y - later.y, across = std::abs(later.x - first.x);
    EXPECT_GT(north, 30.0) << fmt::format("from ({:.1f}, {:.1f}) to ({:.1f}, {:.1f})", first.x, first.y, later.x,
                                          later.y);
    EXPECT_LT(across, north) << "round the circle, whose east side runs north";
}

// The flock takes the place (its block, its spawn id, the routine's spot in
// the level's program) of the train and the hover ship: each of those alone
// makes a folder, with the flock it is refused.
TEST(QuelmDemoDedazaFlockFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dedaza-flock-refusals");
    for (bool DemoVariant::*other :
         {&DemoVariant::ravazi_train, &DemoVariant::ravazi_hover_ship, &DemoVariant::zurorad_tank,
          &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast, &DemoVariant::ravazi_path_platforms}) {
        DemoVariant v;
        v.*other = true;
        EXPECT_NO_THROW(write_demo_folder(dir / "alone", v));
        v.dedaza_flock = true;
        EXPECT_THROW(write_demo_folder(dir / "both", v), std::logic_error);
    }
}

}  // namespace
}  // namespace qz::engine
