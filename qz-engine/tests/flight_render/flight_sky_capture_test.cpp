// A ship flight's sky drawn on SDL's offscreen driver and llvmpipe: the
// application of the sky capture (a level with its own sky, one world
// camera) with the flight sky added and a flight under way. The flight's
// shells, built from the transition lump, take the sky camera's place of the
// level's sky; with the flight in mode 2 (a flight without a flight sky)
// the level's sky stays. Each run happens in a child process.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/src/flight_render/flight_render_plugin.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace fwt = formats::world_test;

// The flight's own sky: one gouraud dome about the camera (an octahedron),
// its corners in blues and violets, none of the level sky's colours.
std::vector<uint8_t> flight_capture_lump() {
    fwt::SkySpec s;
    std::vector<formats::testing::Rgba> colours(2, {0, 0, 255, 0x80});
    s.textures = {{2, 2, {0, 1, 1, 0}, formats::testing::console_palette(colours)}};
    const int16_t r = 1000;
    fwt::SkyClusterSpec dome;
    dome.vertices = {{r, 0, 0, 0x80}, {-r, 0, 0, 0x80}, {0, r, 0, 0x80}, {0, -r, 0, 0x80}, {0, 0, r, 0x80}, {0, 0, -r, 0x80}};
    dome.entries = {0x80602010, 0x80702010, 0x80803020, 0x80604030, 0x80a02040, 0x80503010};
    for (uint8_t x : {0, 1})
        for (uint8_t y : {2, 3})
            for (uint8_t z : {4, 5}) dome.faces.push_back({x, y, z, 0});
    s.shells = {{1, {dome}}};
    formats::testing::TransitionSpec spec;
    spec.flight_sky = fwt::build_sky(s);
    return formats::testing::transition_lump_bytes(spec);
}

[[noreturn]] void run_flight_app(uint32_t mode) {
    App app;
    add_sky_capture_world(app, true);
    app.add_plugin<FlightRenderPlugin>();
    app.insert_resource(TransitionLumpSlot{std::make_shared<const std::vector<uint8_t>>(flight_capture_lump())});
    FlightRender flight;
    flight.active = 1;
    flight.mode = mode;
    flight.heading = 0.5f;
    app.insert_resource(std::move(flight));
    run_capture_app(app);
}

struct FlightSkyCapture : SkyCaptureFixture {
    FlightSkyCapture() : SkyCaptureFixture("flight-sky-capture-") {}
};

// The frame's digest, the run in a child process.
uint64_t flight_capture_digest(const fs::path& dir, uint32_t mode) {
    const fs::path file = dir / fmt::format("flight-{}.png", mode);
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_flight_app(mode), ::testing::ExitedWithCode(0), "");
    const auto digest = png_pixel_digest(file);
    EXPECT_TRUE(digest.has_value());
    return digest.value_or(0);
}

// The pictures as recorded: a change of the flight sky's drawing moves the
// first, and the two differ (the flight's dome is not the level's sky).
constexpr uint64_t kFlightSkyDigest = 0x4c7ec230bf5af15fu;
constexpr uint64_t kFlightModeTwoDigest = 0x6f59fabf9e4c8da9u;  // the sky capture's own frame

TEST_F(FlightSkyCapture, AFlightShowsItsOwnShells) {
    const uint64_t digest = flight_capture_digest(dir, 0);
    EXPECT_EQ(digest, kFlightSkyDigest) << fmt::format("digest {:#018x}", digest);
    EXPECT_NE(digest, kFlightModeTwoDigest);
}

TEST_F(FlightSkyCapture, ModeTwoKeepsTheLevelsSky) {
    const uint64_t digest = flight_capture_digest(dir, 2);
    EXPECT_EQ(digest, kFlightModeTwoDigest) << fmt::format("digest {:#018x}", digest);
}

}  // namespace
}  // namespace qz::engine
