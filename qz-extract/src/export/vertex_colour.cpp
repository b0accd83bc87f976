/*
 * Splits a packed colour word into bytes, brightens each one, decodes the three colour channels to
 * linear and packs the result again; alpha skips the decoding.
 */
#include "qz-extract/src/export/vertex_colour.hpp"

#include <cmath>

namespace qz::extract {
namespace {

uint32_t vertex_colour_doubled(uint32_t c) { return c >= 128 ? 255u : 2 * c; }

// For example, a stored 0x40 doubles to 128, decodes to about 0.216 and returns 55, while 0x80
// returns 255.
uint32_t vertex_colour_linear(uint32_t stored) {
    float f = static_cast<float>(vertex_colour_doubled(stored)) / 255.0f;
    f = f <= 0.04045f ? f / 12.92f : std::pow((f + 0.055f) / 1.055f, 2.4f);
    const float scaled = std::round(f * 255.0f);
    // f lies in [0, 1]; the clamp keeps the conversion defined whatever pow gives.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

}  // namespace

uint32_t display_colour(uint32_t stored) {
    const uint32_t r = vertex_colour_linear(stored & 0xFF);
    const uint32_t g = vertex_colour_linear((stored >> 8) & 0xFF);
    const uint32_t b = vertex_colour_linear((stored >> 16) & 0xFF);
    const uint32_t a = vertex_colour_doubled(stored >> 24);
    return r | g << 8 | b << 16 | a << 24;
}

}  // namespace qz::extract
