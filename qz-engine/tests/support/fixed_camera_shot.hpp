// A run of quelm on a demo folder's level 1 with the hero standing at a given
// place and the camera fixed north of the level-3 paths looking south; the
// trace of every tick and the picture of the last. Used by the program tests
// of units that wake when the hero stands in a cuboid.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"
#include "qz_build_paths.hpp"

namespace qz::engine::test_support {

struct FixedCameraShot {
    std::vector<PlayTraceTick> ticks;
    platform::PngPicture picture;
};

// `frames` ticks in `dir` of the folder `data`, with the hero at `hero`.
inline FixedCameraShot fixed_camera_shot(const std::filesystem::path& dir, const std::filesystem::path& data,
                                         const std::array<float, 3>& hero, uint64_t frames) {
    FixedCameraShot s;
    s.ticks = traced_play(
        {.data = data, .dir = dir, .hero_at = hero, .frames = frames, .more = {{"QZ_CAM", "56,60,30,56,24,27"}}});
    auto png = platform::read_png(dir / "last.png");
    EXPECT_TRUE(png.ok());
    if (png.ok()) s.picture = std::move(png.value());
    return s;
}

}  // namespace qz::engine::test_support
