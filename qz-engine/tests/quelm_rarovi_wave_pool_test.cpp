// Level 15's rippling pool mesh in the program: quelm on level 15 of the
// demo folder, which holds a wave pool south of the hero's start, its
// water strip a flat band in the level's program. The pool turns its wave
// angle and scrolls its texture every tick, and its draw lays the band's
// quads, rippling, in two texture layers scrolling apart: pictures some
// ticks apart show the band where it lies, its squares moved.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

// The pool's segment of a trace line.
struct WaveTick {
    PlayTraceTick t;
    bool pool = false;
    unsigned state = 0;
    float angle = 0, scroll = 0;
};
std::vector<WaveTick> wave_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<WaveTick>(ticks, [](const std::string& line, WaveTick& r) {
        r.pool = scan_after(line, " wpool st ", "%u angle %f scroll %f", &r.state, &r.angle, &r.scroll);
    });
}

// A run of `frames` ticks on level 15 of the folder at `data`, the camera
// held on the pool, the hero at his start: its trace and its last picture.
struct WavePicture {
    std::vector<WaveTick> ticks;
    platform::PngPicture picture;
};
WavePicture wave_picture(const fs::path& data, const fs::path& dir, uint64_t frames) {
    fs::create_directories(dir);
    WavePicture out;
    out.ticks = wave_ticks(traced_play({.data = data,
                                        .dir = dir,
                                        .level = 15,
                                        .hero_at = D::kHeroStart,
                                        .script = "0-0:stick 0 0",
                                        .frames = frames,
                                        .more = {{"QZ_CAM", camera_setting(D::kRaroviWaveCamera)}}}));
    out.picture = picture_of(dir / "last.png");
    return out;
}

// Whether two pictures' pixels at `p` differ (the channels' differences
// summed above a margin that llvmpipe's rounding never reaches).
bool wave_differs(const platform::PngPicture& a, const platform::PngPicture& b, size_t p) {
    int d = 0;
    for (size_t c = 0; c < 3; ++c) d += std::abs(int(a.pixels[p + c]) - int(b.pixels[p + c]));
    return d > 24;
}

// From the south, 40 and 100 ticks in, the pool's folder and a level-15
// folder without it (the giant pad's, whose pad and hidden giant stand far
// behind). Where the pool's pictures differ from the others at the same
// tick lies its mesh, a band over the floor; in that band many pixels have
// changed between the two ticks (its squares scroll, its edges ripple),
// and elsewhere the two ticks' pictures differ only where the other
// folder's do too. The pool turns its wave angle a 120th of a turn a tick
// and scrolls its texture with the frame counter.
TEST(QuelmDemoRaroviWavePool, ThePoolsMeshRipplesWhereItLies) {
    const fs::path dir = fresh_dir("demo-rarovi-wave-pool");
    write_demo_folder(dir / "pool", {.rarovi_wave_pool = true});
    write_demo_folder(dir / "none", {.rarovi_giant = true});
    constexpr uint64_t kEarly = 40, kLate = 100;
    const WavePicture a = wave_picture(dir / "pool", dir / "a", kEarly);
    const WavePicture b = wave_picture(dir / "pool", dir / "b", kLate);
    const WavePicture c = wave_picture(dir / "none", dir / "c", kEarly);
    const WavePicture d = wave_picture(dir / "none", dir / "d", kLate);
    ASSERT_GE(b.ticks.size(), kLate - 2);
    for (size_t k = 1; k < b.ticks.size(); ++k) {
        const WaveTick& t = b.ticks[k];
        ASSERT_TRUE(t.pool) << t.t.line;
        EXPECT_EQ(t.state, 1u) << t.t.line;
        float step = t.angle - b.ticks[k - 1].angle;
        if (step < 0) step += 2 * 3.14159265f;
        EXPECT_NEAR(step, 2 * 3.14159265f / 120, 1e-4f) << "turning: " << t.t.line;
        EXPECT_GT(t.scroll, b.ticks[k - 1].scroll) << "scrolling: " << t.t.line;
    }
    for (const WavePicture* p : {&b, &c, &d}) {
        ASSERT_EQ(p->picture.width, a.picture.width);
        ASSERT_EQ(p->picture.height, a.picture.height);
        ASSERT_EQ(p->picture.channels, a.picture.channels);
    }
    size_t early_band = 0, late_band = 0, changed_in_band = 0, changed_elsewhere = 0, pixels = 0;
    const size_t ch = a.picture.channels;
    for (size_t p = 0; p + ch <= a.picture.pixels.size(); p += ch) {
        ++pixels;
        const bool early = wave_differs(a.picture, c.picture, p), late = wave_differs(b.picture, d.picture, p);
        early_band += early ? 1 : 0;
        late_band += late ? 1 : 0;
        const bool changed = wave_differs(a.picture, b.picture, p);
        if (early && late)
            changed_in_band += changed ? 1 : 0;
        else if (!early && !late)
            changed_elsewhere += changed != wave_differs(c.picture, d.picture, p) ? 1 : 0;
    }
    const std::string seen = fmt::format("band {} then {} of {} pixels, {} changed in it, {} elsewhere", early_band,
                                         late_band, pixels, changed_in_band, changed_elsewhere);
    EXPECT_GT(early_band, pixels / 10) << "the band lies over the floor: " << seen;
    EXPECT_GT(late_band, pixels / 10) << seen;
    EXPECT_LT(early_band, pixels / 2) << "and no further: " << seen;
    EXPECT_GT(changed_in_band, early_band / 10) << "rippling: " << seen;
    EXPECT_LT(changed_elsewhere, pixels / 1000) << "nothing else moves: " << seen;
}

// The wave pool takes the escape controller's place: never with another
// unit there.
TEST(QuelmDemoRaroviWavePoolFolder, TakesTheEscapePlaceAlone) {
    const fs::path dir = fresh_dir("demo-rarovi-wave-pool-refusals");
    EXPECT_THROW(write_demo_folder(dir / "door", {.rarovi_swing_door = true, .rarovi_wave_pool = true}),
                 std::logic_error);
}

}  // namespace
}  // namespace qz::engine
