// The level-6 energy barriers and glass units in the program: quelm on the
// demo folder that holds two barriers beside the hero's start, linked to a
// glass pane that never reports, the glass effects controller and the pane.
// The level start finds the three routines through the level-6 program; the
// barriers stay up and, with the camera near, queue their beams every tick
// (nine copies of four beams of 29 quads each), and the capture shows them.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-game/src/effects/overlay_meshes.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The camera beside the barriers, looking at them across the start.
constexpr const char* kBarrierCam = "70,55,24,62,55,23";
// Two barriers' beams: 9 copies x 4 beams x 29 quads each.
constexpr unsigned long long kBarrierQuads = 2ull * 9 * 4 * 29;

unsigned long long unit_fx_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

struct QuelmRirizBarriers : GivenItemTest {
    QuelmRirizBarriers() : GivenItemTest("demo-ririz-barriers-", {.ririz_barriers = true}) {}

    std::vector<PlayTraceTick> run(uint64_t frames, std::map<std::string, std::string> extra = {}) {
        TracedRun r = run_traced(data, dir, frames, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kHeroStart[0], D::kHeroStart[1], D::kHeroStart[2]);
            for (const auto& [k, v] : extra) env[k] = v;
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r.ticks;
    }
};

// The barriers' beams are drawn on every tick once they are up (never the
// shut-down's burst: their link never reports), both barriers' full nine
// copies.
TEST_F(QuelmRirizBarriers, TheBarriersStayUpAndDrawTheirBeamsEveryTick) {
    constexpr uint64_t kFrames = 150;
    const std::vector<PlayTraceTick> ticks = run(kFrames);
    ASSERT_GT(ticks.size(), kFrames - 5);
    size_t drawn = 0;
    for (const PlayTraceTick& t : ticks) {
        const unsigned long long quads = unit_fx_quads_of(t);
        if (t.tick < 10) continue;
        EXPECT_EQ(quads, kBarrierQuads) << t.line;
        drawn += quads == kBarrierQuads;
    }
    EXPECT_GT(drawn, kFrames - 20);
}

// A picture of the barriers at frame 90 against the same frame of the plain
// folder: their beams change a good part of it.
TEST_F(QuelmRirizBarriers, TheCaptureShowsTheBeams) {
    const auto capture = [&](const std::string& name) {
        const fs::path shot = dir / name;
        run(90, {{"QZ_CAM", kBarrierCam}, {"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture with = capture("barriers.png");
    write_demo_folder(data, {});
    const platform::PngPicture without = capture("plain.png");
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto [changed, brighter] = light_change(with, without);
    EXPECT_GT(changed, 400u) << "the beams";
    EXPECT_GT(brighter, changed / 2) << "the beams add light: " << brighter << " of " << changed;
}

// The level-6 program of the folder without the glass panes' tables.
void drop_glass_tables(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::vector<uint32_t> tables;
    for (const game::OverlayMeshRow& row : game::glass_mesh_rows())
        tables.insert(tables.end(), {row.quads_at, row.positions_at, row.uvs_at});
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 16 <= bytes.size();) {
        uint32_t address = 0, size = 0;
        std::memcpy(&address, bytes.data() + at, 4);
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::find(tables.begin(), tables.end(), address) == tables.end())
            out.insert(out.end(), bytes.begin() + long(at), bytes.begin() + long(at + 16 + size));
        at += 16 + size;
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// With the folder's level 6 level 6 itself, the controller asks for panes 0
// to 2 (the camera in its cuboid) and the glass hook draws each in its grey
// and its bright layer from the level program's glass tables (pane 5, asked
// for by the pane, faces away). A picture from the start's side at
// frame 90 against the same frame with the program's glass tables taken out
// (the panes then answer empty batches) shows the panes' light.
TEST(QuelmRirizGlass, OnLevelSixTheCaptureShowsPanesZeroToTwoWithTheirBrightLayer) {
    const fs::path dir = fresh_dir("demo-ririz-glass");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.second_level = 6u, .ririz_barriers = true});
    const auto capture = [&](const std::string& name, uint64_t& quads) {
        const fs::path shot = dir / (name + ".png");
        TracedRun r = run_traced(data, dir, 90, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = "6";
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kHeroStart[0], D::kHeroStart[1], D::kHeroStart[2]);
            env["QZ_CAM"] = "50,55,25,64,55,23";
            env["QZ_SCREENSHOT"] = shot.string();
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        quads = 0;
        for (const PlayTraceTick& t : r.ticks)
            if (t.tick >= 20) quads = std::max<uint64_t>(quads, unit_fx_quads_of(t));
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return std::make_pair(picture.ok() ? std::move(picture).value() : platform::PngPicture{}, r.run.err);
    };
    uint64_t glass_quads = 0, bare_quads = 0;
    const auto [glass, glass_err] = capture("glass", glass_quads);
    EXPECT_EQ(glass_err.find("glass meshes of level 6 did not read"), std::string::npos) << glass_err;
    drop_glass_tables(data / "levels/06/overlay.bin");
    const auto [bare, bare_err] = capture("bare", bare_quads);
    EXPECT_NE(bare_err.find("glass meshes of level 6 did not read"), std::string::npos);
    const auto& rows = game::glass_mesh_rows();
    EXPECT_EQ(bare_quads, kBarrierQuads);
    // Pane 5, asked for by the pane, lies west of the camera and its planes
    // face west: every quad faces away and is left out.
    EXPECT_EQ(glass_quads, kBarrierQuads + 2 * (rows[0].quads + rows[1].quads + rows[2].quads));
    ASSERT_EQ(glass.width, bare.width);
    ASSERT_EQ(glass.height, bare.height);
    ASSERT_GT(glass.width, 0u);
    ASSERT_EQ(glass.pixels.size(), bare.pixels.size());
    size_t brighter = 0, darker = 0;
    const size_t pixels = size_t(glass.width) * glass.height;
    for (size_t p = 0; p < pixels; ++p) {
        int sum = 0;
        for (uint32_t k = 0; k < 3; ++k)
            sum += int(glass.pixels[p * glass.channels + k]) - int(bare.pixels[p * bare.channels + k]);
        if (sum > 30) ++brighter;
        if (sum < -30) ++darker;
    }
    EXPECT_GT(brighter, 2000u) << "the three panes' bright layer";
    EXPECT_LT(darker, brighter / 10) << darker << " darker against " << brighter;
}

// The barriers take the place of the others and write a level-6 program as
// the escape controller and the gadgetbot do: with any of them the folder is
// refused.
TEST(QuelmRirizBarriersFolder, SharesItsPlaceAndItsLevelSixProgramWithNone) {
    const fs::path dir = fresh_dir("demo-ririz-barriers-refusals");
    expect_refused_beside(dir, &DemoVariant::ririz_barriers,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zurorad_weather, &DemoVariant::zezadu_hazards,
                           &DemoVariant::zurorad_ferry, &DemoVariant::zezadu_mover, &DemoVariant::ririz_bot_pads});
}

}  // namespace
}  // namespace qz::engine
