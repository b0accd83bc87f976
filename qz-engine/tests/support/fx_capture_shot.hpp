// A capture test's picture at frame 60 and its pixels' digest: `run` starts
// the test's application (it ends the process) in a death-test child, with
// the screenshot written to `file`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

struct FxShot {
    platform::PngPicture picture;
    std::optional<uint64_t> digest;
};

template <class Run>
FxShot capture_fx_shot(const std::filesystem::path& file, Run&& run) {
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "60"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << picture.error().alternate();
    if (!picture.ok()) return {};
    return {std::move(picture).value(), png_pixel_digest(file)};
}

}  // namespace qz::engine::test_support
