// The Rodoz Aved's beam as the Tesla renderer draws it: the hero record's
// beam block, and the camera-facing strips of textured, vertex-coloured
// quads built from it the tick after it fired (the beam, its displaced copy,
// the four side arcs and the two muzzle squares). Pure functions, host single
// precision, nothing random.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

using TeslaVec = std::array<float, 3>;

inline constexpr size_t kTeslaPoints = 20;
inline constexpr size_t kTeslaArcs = 4;
inline constexpr size_t kTeslaArcPoints = 5;

// The effect texture keys of the beam's quads.
namespace tesla_key {
inline constexpr uint64_t kMuzzle = 11;
inline constexpr uint64_t kRibbon = 14;
inline constexpr uint64_t kGlow = 16;
}  // namespace tesla_key

struct TeslaTargetSlot {
    uint64_t present = 0;
    uint64_t moby = 0;
    friend bool operator==(const TeslaTargetSlot&, const TeslaTargetSlot&) = default;
};

// The Rodoz Aved's block of the hero record.
struct TeslaBeam {
    std::array<TeslaTargetSlot, 2> targets{};  // the main target, the chained one (gold only)
    uint64_t drawn = 0;                        // 1 after every firing tick
    uint64_t drawn_frame = 0;                  // the tick of the last firing
    std::array<TeslaVec, kTeslaPoints> points{};
    std::array<TeslaVec, kTeslaPoints> draw_points{};
    std::array<float, 21> noise{};
    std::array<TeslaVec, kTeslaPoints> offsets{};
    std::array<float, 22> zoff{};
    float phase_a = 0, phase_b = 0, phase_c = 0;
    std::array<std::array<TeslaVec, kTeslaArcPoints>, kTeslaArcs> arcs{};
    std::array<uint16_t, kTeslaArcs> arc_timer{};
    std::array<uint16_t, kTeslaArcs> arc_glow{};
    float scroll = 0;
    uint32_t colour = 0;
    uint8_t rebuild = 0;
    TeslaVec start{};
    TeslaVec end{};
    float length = 0;
    std::array<int16_t, 2> hold_ticks{};
    int32_t cooldown = 0;
    int32_t light = -1;
    int32_t light_level = 0;
    std::array<uint16_t, 2> unhurtable{};
    std::array<uint16_t, 2> hit_wait{};
    uint16_t ammo_clock = 0;
    uint16_t point_count = 0;
    uint8_t firing = 0;
    friend bool operator==(const TeslaBeam&, const TeslaBeam&) = default;
};

// A quad of the effect renderers with its texture key: consecutive quads of
// one key are drawn as one batch.
struct FxKeyedQuad {
    FxPrim prim;
    uint64_t texture = 0;
    friend bool operator==(const FxKeyedQuad&, const FxKeyedQuad&) = default;
};

// The half-widths of a strip's ribbon and glow quads and how far each glow
// quad reaches past its segment (a fraction of the segment).
struct StripStyle {
    float ribbon_width = 0;
    float glow_width = 0;
    float glow_stretch = 0;
};

// Appends the strip of the first `count` points (at most points.size()):
// ribbon quads for the segments but the last, fading in and out at the ends,
// then glow quads for every segment. Fewer than two points append nothing.
// Colours take alphas shifted into the high byte (an alpha of 0 leaves the
// colour as it is).
void fx_strip_prims(std::vector<FxKeyedQuad>& out, std::span<const TeslaVec> points, size_t count,
                    const StripStyle& style, std::array<uint32_t, 2> alphas, std::array<uint32_t, 2> colours,
                    float u_start, const TeslaVec& eye);

// The beam's quads in their drawing order: the beam's ribbons and glows,
// the displaced copy's, the four arcs', and the two muzzle squares.
std::vector<FxKeyedQuad> build_tesla_beam_mesh(const TeslaBeam& beam, const TeslaVec& eye, const TeslaVec& down);

}  // namespace qz::game
