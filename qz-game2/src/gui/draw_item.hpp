// One screen item of the front end's 512 × 416 2D layer.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game2 {

enum class Kep2DrawKind : uint64_t { Logo = 0, Background = 1, MoviePicture = 2, Flat = 3, Glyph = 4 };

struct Kep2Point {
    float x = 0;
    float y = 0;
    bool operator==(const Kep2Point&) const = default;
};

struct Kep2DrawItem {
    Kep2DrawKind kind = Kep2DrawKind::Flat;
    uint64_t value = 0;  // the logo (0 or 1) or a glyph's font texture (1 or 2)
    // Top-left, top-right, bottom-left, bottom-right.
    std::array<Kep2Point, 4> corners{};
    std::array<Kep2Point, 4> texels{};  // zero for flat items
    uint32_t colour = 0;                // R in the low byte, then G, B, A; 128 is full
    bool operator==(const Kep2DrawItem&) const = default;
};

// R, G, B, A into the item's colour word.
constexpr uint32_t kep2_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}

// A rectangle from (x0, y0) to (x1, y1) in the corner order.
constexpr std::array<Kep2Point, 4> kep2_rect(float x0, float y0, float x1, float y1) {
    return {Kep2Point{x0, y0}, Kep2Point{x1, y0}, Kep2Point{x0, y1}, Kep2Point{x1, y1}};
}

}  // namespace qz::game2
