// Level 13's ring beast in the program: quelm on level 13 of the demo
// folder, which holds a ring beast east of the hero's start, facing him,
// within its calm range. The level start finds its routine in the level's
// program. It rears up and casts its ring of fire toward him: while the
// ring burns it queues the ring's frame hook and effect hook every tick,
// and the effect hook's 30 quads are drawn. Set against the same folder
// whose level-13 class table leaves the beast out (so it never runs, and
// no ring is drawn).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/class_table_edit.hpp"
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

// The beast's routine, as the level's class table names it.
constexpr uint32_t kRingBeastRoutineAt = 0x307E98;
constexpr const char* kRingStand = "0-0:stick 0 0";
// The picture's frame, the ring burning; the traced tick the ring is cast on.
constexpr uint64_t kRingShot = 80, kRingCast = 30;
// The ring's fifteen stretches, two quads each.
constexpr unsigned long long kRingQuads = 30;

unsigned long long ring_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

platform::PngPicture ring_picture(const fs::path& file) {
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << file;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// The fire-coloured pixels (red well over green, as the ring's glowing arc
// and its flames are; the grass and the boxes about it are not) of the
// part of the picture between the beast and the hero.
size_t ring_fire_pixels(const platform::PngPicture& p) {
    size_t n = 0;
    for (size_t y = p.height * 38 / 100; y < p.height * 60 / 100; ++y)
        for (size_t x = p.width * 35 / 100; x < p.width * 60 / 100; ++x) {
            const size_t at = (y * p.width + x) * p.channels;
            if (int(p.pixels[at]) > int(p.pixels[at + 1]) + 40) ++n;
        }
    return n;
}

struct QuelmDemoZidediRingBeast : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zidedi-ring-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    fs::path without = dir / "without";
    void SetUp() override {
        write_demo_folder(data, {.zidedi_ring_beast = true});
        write_demo_folder(without, {.zidedi_ring_beast = true});
        leave_out_level_class(without, 13, D::kZidediRingBeastClass, kRingBeastRoutineAt);
    }
    std::vector<PlayTraceTick> run(const fs::path& folder, const std::string& shot, uint64_t frames) {
        const auto& c = D::kZidediRingBeastCam;
        const std::string cam = fmt::format("{},{},{},{},{},{}", c[0], c[1], c[2], c[3], c[4], c[5]);
        return traced_play({.data = folder,
                            .dir = dir,
                            .level = 13,
                            .hero_at = D::kHeroStart,
                            .script = kRingStand,
                            .frames = frames,
                            .more = {{"QZ_CAM", cam}, {"QZ_SCREENSHOT", (dir / shot).string()}}});
    }
};

// No ring is drawn until the beast has turned to the hero and reared up;
// from the tick its ring is cast on, every traced tick draws the effect
// hook's 30 quads. The folder without the beast's routine draws none. In
// the picture at frame kRingShot the ground between the beast and the hero
// is fire-coloured where the ring's glowing arc and its flames spread over
// it; the same frame without the beast shows none there. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoZidediRingBeast, ThePictureShowsTheRingOfFire) {
    const std::vector<PlayTraceTick> ticks = run(data, "ring.png", kRingShot);
    const std::vector<PlayTraceTick> plain = run(without, "plain.png", kRingShot);
    ASSERT_GT(ticks.size(), kRingShot - 5);
    ASSERT_EQ(ticks.size(), plain.size());
    size_t cast = 0;
    while (cast < ticks.size() && ring_quads_of(ticks[cast]) == 0) ++cast;
    ASSERT_LT(cast, ticks.size()) << "no ring: " << ticks.back().line;
    EXPECT_EQ(cast, kRingCast) << ticks[cast].line;
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ring_quads_of(ticks[k]), k < cast ? 0u : kRingQuads) << ticks[k].line;
        EXPECT_EQ(ring_quads_of(plain[k]), 0u) << plain[k].line;
    }
    const platform::PngPicture with = ring_picture(dir / "ring.png");
    const platform::PngPicture bare = ring_picture(dir / "plain.png");
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.width, bare.width);
    ASSERT_EQ(with.height, bare.height);
    ASSERT_EQ(with.pixels.size(), bare.pixels.size());
    const size_t fire = ring_fire_pixels(with), ground = ring_fire_pixels(bare);
    EXPECT_GT(fire, 1500u) << "the ring's arc and flames";
    EXPECT_LT(ground, fire / 20) << "the ground alone: " << ground << ", with the ring " << fire;
    expect_same_trace(ticks, run(data, "again.png", kRingShot));
    expect_pinned_digests(ticks,
                          {{0, 0x26e23d1c7877620e}, {kRingCast, 0x4e38bb7c6db6f8d7}, {kRingShot - 2, 0xa7f6d6352427867c}});
}

// The beast takes the escape controller's place and level 13's program.
TEST_F(QuelmDemoZidediRingBeast, ItIsRefusedBesideAnotherOfItsPlaceOrLevel) {
    expect_refused_beside(dir, &DemoVariant::zidedi_ring_beast,
                          {&DemoVariant::zidedi_ship, &DemoVariant::rerer_lights});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .zidedi_ring_beast = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
