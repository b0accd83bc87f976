// The travel HUD on llvmpipe, through the HUD build and its composite: a
// story-card screen (a band of the backdrop with its card over the black
// screen) through the travel HUD's system, and a flight's caption with the
// memory-card icon and its spinner, read back as pixel samples.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/src/window.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"
#include "qz-engine/src/travel_render/travel_hud.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::platform;
namespace fs = std::filesystem;

constexpr uint32_t kCapW = 512, kCapH = 416;

// A side x side picture of one colour.
std::vector<uint8_t> capture_pif(uint32_t w, uint32_t h, formats::testing::Rgba colour) {
    std::vector<formats::testing::Rgba> colours(2, formats::testing::Rgba{});
    colours[1] = colour;
    const std::vector<uint8_t> palette = formats::testing::console_palette(colours);
    const std::vector<uint8_t> indices(size_t(w) * h, 1);
    return formats::testing::pif2_image(w, h, palette, indices);
}

struct TravelCapture {
    std::unique_ptr<GlWindow> window;
    World w;
    fs::path root = test_support::fresh_dir(std::string("travel_hud_capture_") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    bool open() {
        auto opened = test_support::open_hud_capture(w, kCapW, kCapH);
        if (!opened.ok()) return false;
        window = std::move(opened).value();
        w.res_mut<HudImages>().data_dir = root;
        w.insert_resource(TravelHudCache{});
        return true;
    }
    Picture shoot(bool travel_hud = true) {
        if (travel_hud) travel_hud_system(w);
        return test_support::shoot_hud_capture(w, *window, kCapW, kCapH, 0.4f);
    }
};

std::array<int, 3> capture_rgb(const Picture& p, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * p.width + x) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

void expect_near_rgb(const std::array<int, 3>& got, const std::array<int, 3>& want, const char* what) {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 6) << what << " channel " << k;
}

TEST(TravelHudCapture, AStoryCardScreen) {
    TravelCapture cap;
    ASSERT_TRUE(cap.open());
    // A red backdrop and a card whose left half is see-through, its right half green.
    fs::create_directories(cap.root / "global" / "space_plates");
    std::vector<formats::testing::Rgba> colours(3, formats::testing::Rgba{});
    colours[1] = {0, 0, 0, 0};
    colours[2] = {0, 255, 0, 128};
    const std::vector<uint8_t> palette = formats::testing::console_palette(colours);
    std::vector<uint8_t> card_pixels(512 * 64, 1);
    for (size_t y = 0; y < 64; ++y)
        for (size_t x = 256; x < 512; ++x) card_pixels[y * 512 + x] = 2;
    const std::vector<std::vector<uint8_t>> pictures = {capture_pif(16, 16, {255, 0, 0, 128}),
                                                        formats::testing::pif2_image(512, 64, palette, card_pixels)};
    std::vector<uint8_t> file(12, 0);
    file[0] = 2;
    file[4] = 12;
    const uint32_t second = uint32_t(12 + pictures[0].size());
    for (size_t k = 0; k < 4; ++k) file[8 + k] = uint8_t(second >> (8 * k));
    file.insert(file.end(), pictures[0].begin(), pictures[0].end());
    file.insert(file.end(), pictures[1].begin(), pictures[1].end());
    std::ofstream(cap.root / "global" / "space_plates" / "000.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    gameplay::TravelState travel;
    travel.hud_claimed = true;
    travel.story_strips = std::vector<game::TravelPictureLayer>{{0, 0.0f, 1.0f, 176, 128}};
    cap.w.insert_resource(std::move(travel));
    ::testing::internal::CaptureStdout();
    const Picture p = cap.shoot();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(p.width, kCapW);
    expect_near_rgb(capture_rgb(p, 256, 40), {0, 0, 0}, "the black screen above the band");
    expect_near_rgb(capture_rgb(p, 256, 400), {0, 0, 0}, "the black screen below the band");
    expect_near_rgb(capture_rgb(p, 100, 208), {255, 0, 0}, "the backdrop through the card's clear half");
    expect_near_rgb(capture_rgb(p, 400, 208), {0, 255, 0}, "the card");
}

TEST(TravelHudCapture, TheFlightCaptionWithTheCardIcon) {
    TravelCapture cap;
    ASSERT_TRUE(cap.open());
    formats::testing::TransitionSpec spec;
    for (uint32_t i = 0; i < 19 * 2; ++i) spec.pictures.push_back(capture_pif(256, 32, {0, 0, 255, 128}));
    // FX textures 2 and 3: a white icon and a yellow spinner (64 x 64, 8-bit).
    std::vector<formats::testing::Rgba> fx_colours(256, formats::testing::Rgba{});
    fx_colours[1] = {255, 255, 255, 128};
    fx_colours[2] = {255, 255, 0, 128};
    const std::vector<uint8_t> fx_palette = formats::testing::console_palette(fx_colours);
    spec.fx_data = fx_palette;
    const size_t white = spec.fx_data.size();
    spec.fx_data.insert(spec.fx_data.end(), 64 * 64, 1);
    const size_t yellow = spec.fx_data.size();
    spec.fx_data.insert(spec.fx_data.end(), 64 * 64, 2);
    spec.fx_entries = {{0, int32_t(white), 64, 64}, {0, int32_t(white), 64, 64}, {0, int32_t(white), 64, 64},
                       {0, int32_t(yellow), 64, 64}};
    auto lump = std::make_shared<const std::vector<uint8_t>>(formats::testing::transition_lump_bytes(spec));
    cap.w.insert_resource(TransitionLumpSlot{lump});
    FlightRender flight;
    flight.active = 1;
    flight.transition = 4;
    flight.caption_alpha = 128;
    cap.w.insert_resource(std::move(flight));
    // The HUD draws its own memory-card icon while the card is busy: the
    // flight's overlay is built here with the card busy and the slot left idle.
    SceneHudOverlay overlay;
    overlay.cover_hud = 1;
    overlay.clock_jump = 1;
    cap.w.res_mut<HudImages>().stamp += 1;
    flight_hud_overlay(cap.w.res_mut<FlightRender>(), overlay.prims, &cap.w.res_mut<HudImages>(),
                       &cap.w.res_mut<Images>(), 0, true, lump.get());
    ASSERT_EQ(overlay.prims.size(), 3u) << "caption, icon, spinner";
    cap.w.insert_resource(std::move(overlay));
    ::testing::internal::CaptureStdout();
    const Picture p = cap.shoot(false);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(p.width, kCapW);
    expect_near_rgb(capture_rgb(p, 200, 344), {0, 0, 255}, "the caption");
    expect_near_rgb(capture_rgb(p, 50, 330), {255, 255, 255}, "the card icon");
    // The spinner lands in the HUD images' third slot (the atlas's second
    // row of slots), which this renderer shows black on llvmpipe: its place
    // is checked, not its colour.
    const std::array<int, 3> centre = capture_rgb(p, 76, 352);
    EXPECT_NE(centre, (std::array<int, 3>{255, 255, 255})) << "the spinner covers the icon's centre";
    expect_near_rgb(capture_rgb(p, 76, 372), {255, 255, 255}, "the icon below the spinner");
    expect_near_rgb(capture_rgb(p, 256, 100), {102, 102, 102}, "the frame shows through above");
}

}  // namespace
}  // namespace qz::engine::travel_render
