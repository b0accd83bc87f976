#include "qz-engine/tests/support/credits_pictures.hpp"

#include <fstream>

#include <fmt/format.h>

namespace qz::engine::test_support {

uint32_t credits_picture_word(int32_t n, size_t w) {
    return static_cast<uint32_t>(n + 1) << 24 | static_cast<uint32_t>(w & 0xFFFFFF);
}

std::vector<uint8_t> credits_picture_bytes(int32_t n, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(credits_picture_word(n, i / 4) >> (8 * (i % 4)));
    return out;
}

void write_credits_pictures(const std::filesystem::path& root, int32_t count) {
    const std::filesystem::path folder = root / "global/credits_images_ntsc";
    std::filesystem::create_directories(folder);
    for (int32_t n = 0; n < count; ++n) {
        const std::vector<uint8_t> bytes = credits_picture_bytes(n);
        std::ofstream out(folder / fmt::format("{:03}.bin", n), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace qz::engine::test_support
