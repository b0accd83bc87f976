// The first tiered breakable of level 9 in the program: quelm on the demo
// folder that holds it on the floor north of the hero's start. The level
// start finds its routine (for every tier's class) through the level-9
// program. A hit whose flag word carries bit 0x04 (the debug hit with
// QZ_DEBUG_HIT_FLAGS=4) breaks it into the next tier, a smaller box in its
// place, with its explosion; a hit of the default flag word is dropped and
// the object stands.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// From south of the breakable, a little above, looking at it.
constexpr const char* kTierCam = "56,51,22.5,56,56,21";

struct QuelmDemoZaduvoTiers : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zaduvo-tiers-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.zaduvo_breakables = true}); }

    // The run of `frames` frames with a moby dump at `dump_at`, the
    // picture `shot` on its last frame and the variables `more`.
    std::string run(uint64_t frames, uint64_t dump_at, const std::string& shot,
                    const std::map<std::string, std::string>& more = {}) {
        TracedPlay play{.data = data,
                        .dir = dir,
                        .frames = frames,
                        .more = {{"QZ_SCREENSHOT", (dir / shot).string()},
                                 {"QZ_CAM", kTierCam},
                                 {"QZ_PLAY", "1"},
                                 {"QZ_MOBY_DUMP_AT", std::to_string(dump_at)},
                                 {"QZ_MOBY_DUMP_RADIUS", "100"}}};
        for (const auto& [k, v] : more) play.more[k] = v;
        return traced_play_run(play).out;
    }
    platform::PngPicture picture(const std::string& shot) { return picture_of(dir / shot); }
};

// A dumped moby: its row, class and place.
struct DumpedTier {
    uint64_t row = 0;
    uint32_t class_id = 0;
    std::array<float, 3> pos{};
};

std::vector<DumpedTier> dumped_of_class(const std::string& out, uint32_t class_id) {
    std::vector<DumpedTier> rows;
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        DumpedTier t;
        unsigned long long row = 0;
        unsigned c = 0;
        const size_t pos = line.find("pos (");
        if (std::sscanf(line.c_str(), "dump:   moby %llu class %u", &row, &c) != 2 || c != class_id ||
            pos == std::string::npos ||
            std::sscanf(line.c_str() + pos, "pos (%f, %f, %f)", &t.pos[0], &t.pos[1], &t.pos[2]) != 3)
            continue;
        t.row = row;
        t.class_id = c;
        rows.push_back(t);
    }
    return rows;
}

// Pixels that differ by more than 24 in a colour channel.
size_t changed_pixels(const platform::PngPicture& a, const platform::PngPicture& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_GT(a.width, 0u);
    size_t n = 0;
    if (a.pixels.size() != b.pixels.size()) return n;
    const size_t pixels = size_t(a.width) * a.height;
    for (size_t p = 0; p < pixels; ++p) {
        int d = 0;
        for (uint32_t k = 0; k < 3; ++k)
            d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
        if (d > 24) ++n;
    }
    return n;
}

// Standing, the breakable is class 1285 at its spot. Hit at tick 30 with
// flag bit 0x04 it is gone by tick 60 and a class-1286 object stands in its
// place; the picture after the hit differs from the one before. The same
// hit with the default flag word (0x10000) breaks nothing: the object still
// stands, and the picture at tick 60 is close to the one before.
TEST_F(QuelmDemoZaduvoTiers, AHitWithFlagBit4TurnsTheFirstTierIntoTheSecond) {
    const std::string before = run(25, 20, "before.png");
    const std::vector<DumpedTier> standing = dumped_of_class(before, D::kZaduvoTierClass);
    ASSERT_EQ(standing.size(), 1u) << before.substr(before.size() - std::min<size_t>(before.size(), 3000));
    EXPECT_EQ(standing[0].pos, D::kZaduvoTierSpot);
    EXPECT_TRUE(dumped_of_class(before, D::kZaduvoTierClass + 1u).empty());
    const std::string hit = fmt::format("{}@30", standing[0].row);

    const std::string broken = run(60, 59, "after.png", {{"QZ_DEBUG_HIT", hit}, {"QZ_DEBUG_HIT_FLAGS", "4"}});
    EXPECT_TRUE(dumped_of_class(broken, D::kZaduvoTierClass).empty()) << "the first tier is gone";
    const std::vector<DumpedTier> second = dumped_of_class(broken, D::kZaduvoTierClass + 1u);
    ASSERT_EQ(second.size(), 1u) << broken.substr(broken.size() - std::min<size_t>(broken.size(), 3000));
    EXPECT_EQ(second[0].pos, D::kZaduvoTierSpot) << "in its place";

    const std::string shrugged = run(60, 59, "dropped.png", {{"QZ_DEBUG_HIT", hit}});
    EXPECT_EQ(dumped_of_class(shrugged, D::kZaduvoTierClass).size(), 1u) << "a hit without bit 0x04 is dropped";
    EXPECT_TRUE(dumped_of_class(shrugged, D::kZaduvoTierClass + 1u).empty());

    const platform::PngPicture a = picture("before.png"), b = picture("after.png"), c = picture("dropped.png");
    const size_t broke = changed_pixels(a, b), stood = changed_pixels(a, c);
    EXPECT_GT(broke, 200u) << "the smaller box and the blast";
    EXPECT_GT(broke, 4 * stood + 100) << broke << " vs " << stood;
}

// The breakable takes the place (blocks, spawn ids) of the escape
// controller, the cart, the tank, the troopers, the beast, the path
// platforms, the train and the hover ship: each of those alone makes a
// folder, with the breakable it is refused.
TEST(QuelmDemoZaduvoTiersFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-zaduvo-tiers-refusals");
    expect_refused_beside(dir, &DemoVariant::zaduvo_breakables,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship});
}

}  // namespace
}  // namespace qz::engine
