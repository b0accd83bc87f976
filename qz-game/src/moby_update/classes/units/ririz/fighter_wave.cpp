// The fighter's wave (see fighter_wave.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"

#include <array>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fwp = fighter_wave_pvar;

// Keeps and draws a glowing band from sixteen points in the fighter's block. One hook refreshes
// the texture offsets, and the other reads points, centre and offsets and returns the quads
// without changing the table. The block is their shared state, and both do nothing when the row or
// block fails the same check.
constexpr uint32_t kFighterWaveOuterColour = 0x600040ffu;
constexpr uint32_t kFighterWaveInnerColour = 0x6000ccccu;

bool fighter_wave_block_ok(const MobyArray& table, uint64_t row) {
    return row < table.size() && table[row].pvars.size() >= fwp::kBlock;
}

// A wave point and its inner corner: moved 0.5 toward the centre (not moved
// on it), then lowered by 0.125.
struct FighterWaveCorner {
    hv::Vec3 outer{};
    hv::Vec3 inner{};
    uint32_t outer_colour = 0;
    uint32_t inner_colour = 0;
    float offset = 0;
};

// With the centre at (0, 0, 0), a point at (2, 0, 0) gets its inner corner at (1.5, 0, -0.125).
// The point's w sets the strength of both colours.
FighterWaveCorner fighter_wave_corner(const MobyArray& table, uint64_t row, const hv::Vec3& centre, uint64_t k) {
    const Ps2Vec p = pvar_read_vec4(table, row, fwp::kPoints + 16 * k);
    FighterWaveCorner c;
    c.outer = hv::point(p);
    c.inner = hv::add(c.outer, hv::scale(hv::unit(hv::sub(centre, c.outer)), 0.5f));
    c.inner[2] = c.inner[2] - 0.125f;
    c.outer_colour = rgba_lerp_ps2(p.w, 0, kFighterWaveOuterColour);
    c.inner_colour = rgba_lerp_ps2(p.w, 0, kFighterWaveInnerColour);
    c.offset = hv::load(pvar_read_word(table, row, fwp::kOffsets + 4 * k));
    return c;
}

}  // namespace

void wave_phase_hook(ServicesContext& ctx, uint64_t row) {
    if (!fighter_wave_block_ok(ctx.table, row)) return;
    const uint64_t last = fwp::kOffsets + 4 * (kFighterWavePoints - 1);
    // Must come before the loop, which overwrites the last offset.
    pvar_write_f32(ctx.table, row, fwp::kOffsets, pvar_read_word(ctx.table, row, last));
    for (uint64_t k = 1; k < kFighterWavePoints; ++k)
        pvar_write_f32(ctx.table, row, fwp::kOffsets + 4 * k,
                       ps2_rand_float(ctx.seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(0.2f)));
}

std::optional<FxPrimBatch> wave_draw_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (!fighter_wave_block_ok(table, row)) return std::nullopt;
    const hv::Vec3 centre = hv::point(pvar_read_vec4(table, row, fwp::kCentre));
    FxPrimBatch batch;
    batch.texture = kFighterWaveTexture;
    batch.prims.reserve(2 * (kFighterWavePoints - 1));
    FighterWaveCorner a = fighter_wave_corner(table, row, centre, 0);
    // Sixteen points give fifteen segments. Points 15 and 0 are not joined here, so the ring
    // closes where their positions meet.
    for (uint64_t i = 0; i + 1 < kFighterWavePoints; ++i) {
        const FighterWaveCorner b = fighter_wave_corner(table, row, centre, i + 1);
        FxPrim prim;
        prim.corners = {a.outer, a.inner, b.outer, b.inner};
        prim.colours = {a.outer_colour, a.inner_colour, b.outer_colour, b.inner_colour};
        // The outer corners keep a fixed texture position; just the inner ones move with the
        // offsets.
        prim.uv = {{{0.5f, 0.5f}, {0.5f, a.offset}, {0.5f, 0.5f}, {0.5f, b.offset}}};
        batch.prims.push_back(prim);
        // The second quad shares the outer edge, with its inner edge 0.25 higher: an inner z of
        // 1.875 becomes 2.125.
        prim.corners[1][2] = a.inner[2] + 0.25f;
        prim.corners[3][2] = b.inner[2] + 0.25f;
        batch.prims.push_back(prim);
        a = b;
    }
    return batch;
}

}  // namespace qz::game
