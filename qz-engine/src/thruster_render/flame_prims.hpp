// The flame of the thruster the hero holds, asked for by an effect-list
// entry: flat flame quads and a camera-facing red glow at the lower of two
// attach points of the held model, and a streaming strip shaped by the
// level's flame table that scrolls a little at every build. Plain single
// precision throughout.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/fx_draw/fx_geometry.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/thruster_render/flame_tables.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/items.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine {

inline constexpr uint16_t kThrusterClass = 608;
inline constexpr uint64_t kThrusterQuadsTexture = 12;
inline constexpr uint64_t kThrusterGlowTexture = 11;
inline constexpr uint64_t kThrusterStripTexture = 10;
// The two point ranges of the strip.
inline constexpr std::array<std::array<size_t, 2>, 2> kThrusterStrips = {{{0, 148}, {146, 196}}};

// What the flame reads of the play state.
struct ThrusterFlameView {
    const game::MobyArray& mobys;
    const game::HeroRecord& hero;
    const game::ItemModel* model = nullptr;  // none: no attach points
    uint32_t level = 0;                      // picks the flame table
};

// The flame's frame: D from Q towards P (unit, zero when P = Q), S the unit
// of (-D.z, 0, D.x) (zero when that is zero), U = S x D, origin Q.
struct FlameFrame {
    FxPoint3 s{}, u{}, d{}, origin{};
};
FlameFrame flame_frame(const FxPoint3& p, const FxPoint3& q);

// The three groups (flame quads, glow, strip; all mode 1) for the moby of
// `row`, seen from `eye` (console axes); empty without tables, for a row
// past the table, a moby whose flame word (+8) is 0, a hero whose hand
// holds no attached model (hero_held_model_attached) or one not of class
// 608, or without both attach points (0 and 1 when the side
// word at +4 is not 0, else 2 and 3). Moves the cell's scroll uvs on under
// its lock. Each strip range is cut at the shortest of the table's points,
// colours and scroll uvs.
std::vector<FxPrimGroup> thruster_flame_prims(FlameTableCell& cell, const ThrusterFlameView& view, uint64_t row,
                                              const FxPoint3& eye);

}  // namespace qz::engine
