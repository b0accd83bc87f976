// The level-4 flock in the program: quelm on the demo folder that holds a
// flock leader north of the hero's start. The level start finds its routine
// through the level-4 program; on its first tick the leader spawns its
// members round itself and from then on goes round its circle, the members
// following it. Pictures from above show the leader where it set off and,
// 58 ticks later, a stretch further round the circle, its members spawned
// round it at the start and spread round it as it goes.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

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
    (void)traced_play_run(
        {.data = data,
         .dir = dir,
         .frames = frame,
         .more = {{"QZ_CAM", fmt::format("{},{},{},{},{},{}", kLookX, kLookY, D::kDedazaFlockCentre[2] + kCameraHeight,
                                         kLookX, kLookY + 0.1f, D::kDedazaFlockCentre[2])},
                  {"QZ_SCREENSHOT", shot.string()}}});
    return picture_of(shot);
}

// The pixels that differ clearly between two pictures of one frame, their
// centre, and their pieces (8-connected, the specks under kFlockSpeck
// pixels left out), largest first.
struct Blob {
    size_t pixels = 0;
    double x = 0, y = 0;
};
struct Difference {
    Blob all;
    std::vector<Blob> pieces;
};
constexpr size_t kFlockSpeck = 12;

Difference differing(const platform::PngPicture& a, const platform::PngPicture& b) {
    Difference out;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_GT(a.width, 0u);
    if (a.pixels.size() != b.pixels.size() || a.width == 0 || a.width != b.width) return out;
    const size_t w = a.width, h = a.height;
    std::vector<uint8_t> mask(w * h, 0);
    for (size_t p = 0; p < w * h; ++p) {
        int d = 0;
        for (uint32_t k = 0; k < 3; ++k)
            d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
        if (d <= 24) continue;
        mask[p] = 1;
        ++out.all.pixels;
        out.all.x += double(p % w);
        out.all.y += double(p / w);
    }
    if (out.all.pixels > 0) {
        out.all.x /= double(out.all.pixels);
        out.all.y /= double(out.all.pixels);
    }
    std::vector<size_t> stack;
    for (size_t p = 0; p < w * h; ++p) {
        if (mask[p] != 1) continue;
        Blob piece;
        mask[p] = 2;
        stack.push_back(p);
        while (!stack.empty()) {
            const size_t q = stack.back();
            stack.pop_back();
            ++piece.pixels;
            piece.x += double(q % w);
            piece.y += double(q / w);
            const size_t qx = q % w, qy = q / w;
            for (size_t ny = qy > 0 ? qy - 1 : 0; ny <= std::min(qy + 1, h - 1); ++ny)
                for (size_t nx = qx > 0 ? qx - 1 : 0; nx <= std::min(qx + 1, w - 1); ++nx)
                    if (mask[ny * w + nx] == 1) {
                        mask[ny * w + nx] = 2;
                        stack.push_back(ny * w + nx);
                    }
        }
        if (piece.pixels < kFlockSpeck) continue;
        piece.x /= double(piece.pixels);
        piece.y /= double(piece.pixels);
        out.pieces.push_back(piece);
    }
    std::sort(out.pieces.begin(), out.pieces.end(), [](const Blob& l, const Blob& r) { return l.pixels > r.pixels; });
    return out;
}

std::string flock_pieces_line(const Difference& d) {
    std::string line = fmt::format("{} pixels:", d.all.pixels);
    for (const Blob& b : d.pieces) line += fmt::format(" {} at ({:.0f}, {:.0f})", b.pixels, b.x, b.y);
    return line;
}

double flock_apart(const Blob& a, const Blob& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Each capture against the same frame of the plain folder (no flock): what
// differs is the flock. A folder whose level loads no class for the members
// shows the leader alone (the members spawned, undrawn, the program running
// on): one piece at each frame, its place in the pictures. At its start
// (the program's first picture is frame 2's) and at frame 60 the leader is
// in the picture, and between the two it has gone a stretch round the
// circle: 58 ticks at a fifth of a degree are 3.2 units on its east side,
// north (up the picture, the camera's up being north) far more than east
// or west. With the members' class loaded they are drawn round it: at the
// start crowded about it, half as many pixels again as the leader alone; at
// frame 60 some of them apart from it, pieces of their own, every piece of
// the flock near the leader. The same frame captured twice is the same
// picture.
TEST(QuelmDemoDedazaFlock, CapturesAtItsStartAndAtFrameSixtyShowItCirclingItsLeader) {
    const fs::path dir = fresh_dir("demo-dedaza-flock");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.dedaza_flock = true});
    const platform::PngPicture at0 = flock_capture(data, dir, "flock-2.png", 2);
    const platform::PngPicture at60 = flock_capture(data, dir, "flock-60.png", 60);
    const platform::PngPicture again60 = flock_capture(data, dir, "flock-60-again.png", 60);
    EXPECT_EQ(differing(at60, again60).all.pixels, 0u) << "two runs draw alike";
    write_demo_folder(data, {.dedaza_flock = true, .dedaza_flock_members_unloaded = true});
    const platform::PngPicture lone0 = flock_capture(data, dir, "leader-2.png", 2);
    const platform::PngPicture lone60 = flock_capture(data, dir, "leader-60.png", 60);
    write_demo_folder(data, DemoVariant{});
    const platform::PngPicture plain0 = flock_capture(data, dir, "plain-2.png", 2);
    const platform::PngPicture plain60 = flock_capture(data, dir, "plain-60.png", 60);

    const Difference leader0 = differing(lone0, plain0), leader60 = differing(lone60, plain60);
    ASSERT_EQ(leader0.pieces.size(), 1u) << "the leader alone: " << flock_pieces_line(leader0);
    ASSERT_EQ(leader60.pieces.size(), 1u) << "the leader alone: " << flock_pieces_line(leader60);
    const Blob first = leader0.pieces[0], later = leader60.pieces[0];
    ASSERT_GT(first.pixels, 200u) << "the leader is in the picture at its start";
    ASSERT_GT(later.pixels, 200u) << "and at frame 60";
    EXPECT_LT(first.pixels, 3000u);
    const double north = first.y - later.y, across = std::abs(later.x - first.x);
    EXPECT_GT(north, 30.0) << fmt::format("from ({:.1f}, {:.1f}) to ({:.1f}, {:.1f})", first.x, first.y, later.x,
                                          later.y);
    EXPECT_LT(across, north) << "round the circle, whose east side runs north";

    const Difference flock0 = differing(at0, plain0), flock60 = differing(at60, plain60);
    const std::string seen = "at 2: " + flock_pieces_line(flock0) + "; at 60: " + flock_pieces_line(flock60);
    EXPECT_GT(2 * flock0.all.pixels, 3 * first.pixels) << "the members crowd round the leader at the start: " << seen;
    EXPECT_LT(flock_apart(flock0.all, first), 12.0) << "about it: " << seen;
    EXPECT_LT(flock0.all.pixels, 3000u + 6 * 1000u) << seen;
    size_t apart = 0;
    for (const Blob& piece : flock60.pieces) {
        EXPECT_LT(flock_apart(piece, later), 160.0) << "every piece near the leader: " << seen;
        if (flock_apart(piece, later) > 30.0) ++apart;
    }
    EXPECT_GE(apart, 3u) << "members drawn apart from the leader at frame 60: " << seen;
    EXPECT_GT(flock60.all.pixels, first.pixels + 3 * kFlockSpeck) << seen;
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
