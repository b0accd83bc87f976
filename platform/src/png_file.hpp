// PNG files through libpng: 8-bit RGB pictures written under a temporary
// name and moved into place when complete, and a reader for checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/src/error.hpp"

namespace qz::platform {

// Writes width × height × 3 bytes (top row first) to `path`. The file is
// written as "<path>.<process id>.partial" and renamed over `path` when
// complete, so a failed write never leaves a half-written picture behind.
// The error message is the reason, naming the file or step.
Res<void> write_png_rgb8(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         std::span<const uint8_t> rgb);

struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;  // 3 for RGB, 4 for RGBA
    std::vector<uint8_t> pixels;  // top row first
};

// Reads an 8-bit RGB or RGBA PNG file (other forms are expanded to these).
Res<PngPicture> read_png(const std::filesystem::path& path);

}  // namespace qz::platform
