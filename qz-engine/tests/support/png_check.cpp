/*
 * Reads PNG captures back and measures them, so that a test can compare a picture with a flat
 * colour, a digest, a set of colours or another picture. The file checks decode through read_png
 * first, while the others take pictures already decoded. Pixels are addressed as packed rows from
 * the top, with the channels of one pixel side by side.
 */
#include "qz-engine/tests/support/png_check.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <xxhash.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"

namespace qz::engine::test_support {

std::string png_fill_problem(const std::filesystem::path& file, uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb) {
    // A non-zero shell status counts as a rejection, so a machine without pngcheck fails here too.
    if (std::system(("pngcheck -q '" + file.string() + "' >/dev/null").c_str()) != 0)
        return fmt::format("{}: pngcheck rejects it", file.string());
    auto png = platform::read_png(file);
    if (!png) return fmt::format("{}: {}", file.string(), png.error().alternate());
    const auto& p = png.value();
    if (p.width != w || p.height != h || p.channels != 3)
        return fmt::format("{}: {} x {} with {} channels, not {} x {} RGB", file.string(), p.width, p.height,
                           p.channels, w, h);
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i + 2 < p.pixels.size(); i += 3) {
        if (p.pixels[i] == rgb[0] && p.pixels[i + 1] == rgb[1] && p.pixels[i + 2] == rgb[2]) continue;
        // Keeps the byte offset of the first mismatch only; the message divides it by 3, so offset
        // 12 is reported as pixel 4.
        if (wrong++ == 0) first = i;
    }
    if (wrong == 0) return "";
    return fmt::format("{}: {} pixels are not [{}, {}, {}]; the first, pixel {}, is [{}, {}, {}]", file.string(),
                       wrong, rgb[0], rgb[1], rgb[2], first / 3, p.pixels[first], p.pixels[first + 1],
                       p.pixels[first + 2]);
}

std::optional<uint64_t> png_pixel_digest(const std::filesystem::path& file) {
    auto png = platform::read_png(file);
    if (!png) return std::nullopt;
    const auto& p = png.value();
    std::vector<uint8_t> bytes;
    // The size goes in front of the pixels so that a 2 x 3 and a 3 x 2 picture with the same bytes
    // give different input to the hash. Shifting out each byte keeps the order the same on every
    // host.
    for (uint32_t word : {p.width, p.height, p.channels})
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
    bytes.insert(bytes.end(), p.pixels.begin(), p.pixels.end());
    return XXH64(bytes.data(), bytes.size(), 0);
}

ColourColumns colour_columns(const platform::PngPicture& picture, const std::array<std::array<int, 3>, 3>& colours,
                             int tolerance) {
    ColourColumns out;
    // Starting at the width lets the first match win the min below.
    out.left.fill(picture.width);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            // The step is three bytes whatever the channel count says, so the picture must be RGB.
            const uint8_t* p = &picture.pixels.at(3 * (size_t{y} * picture.width + x));
            // The colours are tested independently: a pixel within tolerance of two of them counts
            // for both.
            for (size_t k = 0; k < 3; ++k) {
                if (std::abs(p[0] - colours[k][0]) > tolerance || std::abs(p[1] - colours[k][1]) > tolerance ||
                    std::abs(p[2] - colours[k][2]) > tolerance)
                    continue;
                ++out.counts[k];
                out.left[k] = std::min(out.left[k], x);
                out.right[k] = std::max(out.right[k], x);
            }
        }
    return out;
}

uint64_t box_pixels_changed(const platform::PngPicture& a, const platform::PngPicture& b, uint32_t x0, uint32_t x1,
                            uint32_t y0, uint32_t y1) {
    // Pictures that can't be compared report the whole box, so a box of 10 by 5 gives 50. The
    // subtraction is unsigned: x0 must not pass x1, nor y0 pass y1.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels || x1 > a.width || y1 > a.height)
        return uint64_t{x1 - x0} * (y1 - y0);
    uint64_t changed = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t at = (size_t{y} * a.width + x) * a.channels;
            if (!std::equal(a.pixels.begin() + at, a.pixels.begin() + at + 3, b.pixels.begin() + at)) ++changed;
        }
    return changed;
}

LightChange light_change(const platform::PngPicture& with, const platform::PngPicture& without, int threshold) {
    LightChange out;
    if (with.width != without.width || with.height != without.height || with.channels != without.channels ||
        with.channels < 3 || with.pixels.size() != without.pixels.size())
        return out;
    const size_t pixels = size_t(with.width) * with.height;
    for (size_t p = 0; p < pixels; ++p) {
        // The two measures are separate. With threshold 24, a pixel brighter by 10 on each channel
        // has d 10 and sum 30, so it is brighter but not changed; one darker by 30 on each is
        // changed but not brighter.
        int d = 0, sum = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const int a = with.pixels[p * with.channels + k], b = without.pixels[p * without.channels + k];
            d = std::max(d, std::abs(a - b));
            sum += a - b;
        }
        out.changed += d > threshold;
        out.brighter += sum > threshold;
    }
    return out;
}

}  // namespace qz::engine::test_support
