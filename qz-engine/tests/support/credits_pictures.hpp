// Credits pictures for the slideshow: raw 512 x 416 RGBA files of the
// credits picture folder, each word marked with its picture and position so
// a test can tell which picture a word of the screen came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qz::engine::test_support {

// Word w of picture n is (n + 1) << 24 | w (little-endian), over `bytes`.
std::vector<uint8_t> credits_picture_bytes(int32_t n, size_t bytes = 512 * 416 * 4);
// The word the picture holds at index w.
uint32_t credits_picture_word(int32_t n, size_t w);
// Pictures 0 .. count - 1 under root/global/credits_images_ntsc/.
void write_credits_pictures(const std::filesystem::path& root, int32_t count);

}  // namespace qz::engine::test_support
