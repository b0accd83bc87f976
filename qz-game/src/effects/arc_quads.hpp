// The arc of a moby: two crossed ribbons that leave the origin along a
// direction turned 20 degrees about an axis, bend through two points of a
// frame built on a reference vector and come back to the axis. The turn is
// console arithmetic; the frame and the points are plain single precision.
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

// One arc as class code leaves it: direction D, axis K, reference H and
// origin O (the fourth lane of each unused).
struct ArcRecord {
    Ps2Vec direction{};
    Ps2Vec axis{};
    Ps2Vec reference{};
    Ps2Vec origin{};
    friend bool operator==(const ArcRecord&, const ArcRecord&) = default;
};

inline constexpr uint64_t kArcTexture = 14;
inline constexpr uint8_t kArcMode = 1;

// A point (t, x, y) of the arc's parameter space and its frame {R, S, U, O}.
using ArcPoint3 = std::array<float, 3>;
struct ArcFrame {
    ArcPoint3 r{}, s{}, u{}, origin{};
};
// O + t R + x S + y U for each of four points.
std::array<ArcPoint3, 4> arc_frame_point(const std::array<ArcPoint3, 4>& quad, const ArcFrame& frame);

// The frame of an arc: R = D turned by -0.3490658 about K (D and K flushed,
// R's lanes clamped finite), S = H x R made unit when not zero, U = R x S.
ArcFrame arc_frame(const ArcRecord& arc);

// The six quads of the arc (uvs (0, 0) (1, 0) (0, 1) (1, 1), colours
// 0x3FF08080 for corners 0 and 1, 0x3FF08030 for 2 and 3) with texture 14,
// mode 1.
FxPrimBatch build_arc_quads(const ArcRecord& arc);

}  // namespace qz::game
