/*
 * Builds the glow squares at a ship's engines. The update picks the emitter table by the ship's
 * variant, draws the random values, chooses the matrix and hands all of it to ship_glow_quads,
 * which makes one square per emitter through glow_quad_corners. The batch is stored under the
 * moby's slot in the deferred groups, so a second call for the same moby replaces the first. An
 * emitter's level sets both the size and the alpha of its square.
 */
#include "qz-game/src/moby_update/classes/ship_glow.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

using host_words::f;
using host_words::h;
using Point3 = std::array<float, 3>;

constexpr uint64_t kGlowTexture = 5;

// Engine glow emitters by variant: x, y, z and size.
using Emitter = std::array<float, 4>;
// The points are in the ship's own axes and come in pairs mirrored in y. The size is the half side
// of the square at level 40.
constexpr std::array<Emitter, 8> kEmitters0 = {{{-3.3f, 1.85f, 0.13f, 0.7f},
                                                {-3.3f, 1.42f, 0.42f, 0.7f},
                                                {-3.3f, 1.42f, -0.15f, 0.7f},
                                                {-3.3f, 0.8f, 1.6f, 0.7f},
                                                {-3.3f, -1.85f, 0.13f, 0.7f},
                                                {-3.3f, -1.42f, 0.42f, 0.7f},
                                                {-3.3f, -1.42f, -0.15f, 0.7f},
                                                {-3.3f, -0.8f, 1.6f, 0.7f}}};
constexpr std::array<Emitter, 2> kEmitters1 = {{{-4.75f, 1.75f, 0.5f, 1.2f}, {-4.75f, -1.75f, 0.5f, 1.2f}}};
constexpr std::array<Emitter, 2> kEmitters2 = {{{-5.7f, 0.9f, -0.4f, 1.15f}, {-5.7f, -0.9f, -0.4f, 1.15f}}};

// The corner order must match kShipQuadUv: corner 0 (y -1, z 1) takes texture corner (0, 0),
// corner 3 (y 1, z -1) takes (1, 1).
constexpr GlowTemplate kGlowTemplate = {{{0.0f, -1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, -1.0f, -1.0f},
                                         {0.0f, 1.0f, -1.0f}}};

std::span<const Emitter> ship_emitters(uint32_t variant) {
    switch (variant) {
    case 0: return kEmitters0;
    case 1: return kEmitters1;
    default: return kEmitters2;
    }
}

}  // namespace

uint32_t ship_variant(const GameState& g) {
    // The number is read as a signed 16-bit value before clamping, so 0xFFFF is -1 and gives
    // variant 0, while 7 gives 2.
    const int32_t v = wrapping_cast<int16_t>(wrapping_cast<uint16_t>(g.ship.ship_number));
    return narrow<uint32_t>(std::clamp(v, 0, 2));
}

Point3 ship_bounds_centre(const MobyRecord& m) {
    // The bounds are kept in 1024ths of a world unit: 2048 becomes 2.0.
    const Ps2Float inv = f(1.0f / 1024.0f);
    return {h(ps2_mul(m.bounds.x, inv)), h(ps2_mul(m.bounds.y, inv)), h(ps2_mul(m.bounds.z, inv))};
}

Point3 ship_matrix_row(const std::array<Ps2Float, 16>& m, size_t row) {
    // A row takes four words and the fourth is skipped: row 2 reads words 8, 9 and 10.
    return {h(qz::at(m, 4 * row)), h(qz::at(m, 4 * row + 1)), h(qz::at(m, 4 * row + 2))};
}

void ship_glow_update(ServicesContext& ctx, uint64_t moby) {
    GameState& g = ctx.game;
    const uint32_t variant = ship_variant(g);
    const MobyRecord& m = ctx.table[moby];
    const size_t n = ship_emitters(variant).size();
    const int32_t spread = m.ship_effect_spread;
    // Eight entries cover the longest emitter table; a longer table needs a larger array here.
    std::array<int32_t, 8> values{};
    for (size_t i = 0; i < n; ++i) {
        // Spread 0 leaves the seed untouched and the values at 0. Spread -1 also gives 0 but still
        // draws, so the random sequence moves on. Spread 10 gives remainders below 10.
        if (spread == 0) continue;
        const int32_t r = narrow<int32_t>(rand_field15(rand_next(ctx.seed)));
        qz::at(values, i) = spread == -1 ? 0 : r % spread;
    }
    // The registered ship's matrix is preferred while its slot is valid, but the centre and level
    // still come from the moby itself.
    const bool registered = g.ship.present != 0 && g.ship.slot < ctx.table.size();
    const std::array<Ps2Float, 16>& matrix = registered ? ctx.table[g.ship.slot].matrix : m.matrix;
    g.deferred.quad_groups_b[moby] = ship_glow_quads(m, matrix, variant, std::span(values).first(n));
}

FxPrimBatch ship_glow_quads(const MobyRecord& ship, const std::array<Ps2Float, 16>& matrix, uint32_t variant,
                            std::span<const int32_t> values) {
    const std::span<const Emitter> emitters = ship_emitters(variant);
    const Point3 centre = ship_bounds_centre(ship);
    const uint32_t base = ship.class_id == kHalfRedShip ? 0x308000u : 0x2058B0u;
    FxPrimBatch batch;
    batch.texture = kGlowTexture;
    batch.flag_a = 1;
    // The shorter of the two spans decides how many squares are made.
    for (size_t i = 0; i < emitters.size() && i < values.size(); ++i) {
        const Emitter& e = qz::at(emitters, i);
        // With effect byte 100 and value 20 the level is 120: a size of 0.7 gives a half side of
        // 2.1, and the colour is 0x78 above the base. The sum is made in 64 bits, and the cast
        // keeps its low 32.
        const int64_t level = int64_t{qz::at(values, i)} + ship.effect_byte;
        const float half = e[3] / 40.0f * static_cast<float>(level);
        FxPrim p;
        p.uv = kShipQuadUv;
        p.corners = glow_quad_corners(kGlowTemplate, matrix, centre, half, e);
        // The level is the colour's top (alpha) byte.
        const uint32_t colour =
            wrapping_cast<uint32_t>(strict_add(strict_mul(level, int64_t{0x1000000}), int64_t{base}));
        p.colours = {colour, colour, colour, colour};
        batch.prims.push_back(p);
    }
    return batch;
}

std::array<std::array<float, 3>, 4> glow_quad_corners(const GlowTemplate& corners,
                                                      const std::array<Ps2Float, 16>& matrix, const Point3& centre,
                                                      float half, const std::array<float, 4>& emitter) {
    const Point3 r0 = ship_matrix_row(matrix, 0), r1 = ship_matrix_row(matrix, 1), r2 = ship_matrix_row(matrix, 2);
    std::array<std::array<float, 3>, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const Point3& t = qz::at(corners, k);
        // The corner is first set in the ship's axes, then carried through the matrix rows.
        // Emitter (-4.75, 1.75, 0.5) with half 1 puts corner 0 at (-4.75, 0.75, 1.5). The
        // template's x is 0, so the whole square shares one position along row 0.
        const float a = emitter[0] + half * t[0], b = emitter[1] + half * t[1], c = emitter[2] + half * t[2];
        for (size_t j = 0; j < 3; ++j) qz::at(qz::at(out, k), j) = centre[j] + a * r0[j] + b * r1[j] + c * r2[j];
    }
    return out;
}

}  // namespace qz::game
