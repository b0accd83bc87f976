// Effect geometry that is not particles: banded rings of textured quads,
// quads grouped by texture, the straight line a beam record starts from, the
// points of a thruster trail and the projection of a world point onto the
// HUD plane. The game logic builds the data; the engine's effect renderers
// draw it. Plain single precision in the order written; the sines, cosines
// and roots are the host maths' own.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/beam_record.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct HeroRecord;
struct ServicesContext;

// One textured quad: texture coordinates (0,0), (0,1), (1,0), (1,1), the
// corners in that order (first edge bottom then top, second edge bottom then
// top) and a colour per corner.
using FxQuad = FxPrim;

struct FxQuadBatch {
    std::vector<FxQuad> quads;
    uint64_t texture = 0;
    uint16_t enabled = 0;
    friend bool operator==(const FxQuadBatch&, const FxQuadBatch&) = default;
};

// Colours are red, green, blue, alpha from the low byte up.
constexpr uint32_t fx_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

struct RingParams {
    float step = 0;     // degrees a segment
    float lift = 0;     // added to the centre's z
    float height = 0;
    float spacing = 0;  // radius added per band
    uint32_t colour_a = 0;
    uint32_t colour_b = 0;
};
inline constexpr RingParams kAuraRing{30.0f, 1.0f, 3.0f, 0.05f, fx_rgba(255, 96, 0, 128), fx_rgba(255, 0, 0, 0)};
inline constexpr RingParams kFireRing{10.0f, 0.25f, 5.0f, 0.1f, fx_rgba(255, 96, 0, 128), fx_rgba(255, 0, 0, 0)};
inline constexpr uint64_t kRingTexture = 14;

// One thruster trail's state, kept by its caller.
struct TrailRecord {
    V3f start{};
    std::array<V3f, 11> points{};  // points 1 to 11
    std::array<uint32_t, 3> cleared{};
    std::array<std::array<float, 4>, 3> steps{};
    float segment = 0;
    uint32_t cleared_word = 0;
    float length = 0;
    uint8_t dirty = 0;
    friend bool operator==(const TrailRecord&, const TrailRecord&) = default;
};

struct HudPoint {
    int32_t visible = 0;
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const HudPoint&, const HudPoint&) = default;
};

// Four concentric bands of ceil(360 / step) segments that grow, fade and
// change colour with the phase: 4n quads of texture 14.
void fx_ring_strip_build(FxQuadBatch& out, const RingParams& params, const V3f& centre, float radius, float phase,
                         float fade);
// Each quad into the first batch of its texture, batches in the order their
// textures first appear.
std::vector<FxQuadBatch> group_items_by_texture(std::vector<std::pair<FxQuad, uint64_t>>&& items);
// When a rebuild is requested: a straight line of steps of 0.75 from the
// start toward the end, the tables and phases cleared, every branch due.
// 1 when rebuilt, else the record's dirty byte.
uint8_t beam_points_build(BeamRecord& beam, const V3f& start, const V3f& end);
// When a rebuild is requested: eleven points of length / 12 back along the
// direction.
void thruster_trail_points(TrailRecord& trail, const V3f& start, const V3f& direction);
// The point on the 512 x 416 HUD plane (centre 256, 208) seen from the hero
// with the hero record's view angles; not visible behind the view.
void world_to_hud_point(HudPoint& out, const ServicesContext& ctx, const V3f& point, int32_t y_offset);

}  // namespace qz::game
