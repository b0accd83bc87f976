/*
 * Builds the quads that the effect pass draws for three kinds of moby: a ring-shaped band, flat
 * blob shadows and a single glow quad. Each hook first checks the row, and the block's size where
 * it reads private bytes, and returns none when a check fails. Otherwise it fills a batch with
 * quads, a texture number and two flags. The band and the glow take their shape from the moby's
 * own block, the shadows from a list in the game state. Table and game state are only read, so the
 * hooks depend on no order of calls.
 */
#include "qz-game/src/moby_update/classes/units/rozozuz/fx_hooks.hpp"

#include <bit>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kGlowQuadColour = 0x202020FFu;   // R 255, G 32, B 32, A 32
constexpr uint32_t kBlobShadowColour = 0x40808080u;  // R 128, G 128, B 128, A 64
constexpr uint64_t kRingRadius = 52;
constexpr uint32_t kRingQuads = 32;

// Reads a float stored lowest byte first. The caller must already have checked that offset + 4
// lies within the block.
float glow_quad_f32(const MobyRecord& m, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace

float ring_beam_height(float r) {
    if (r >= 1.15f) return 0.1f;
    // The band sinks as the ring grows: r = 0.9 gives k = 0.5 and a height of 0.6.
    float k = 2.0f * (1.15f - r);
    if (k < 0.0f) k = 0.0f;
    if (k > 1.0f) k = 1.0f;
    return k + 0.1f;
}

FxBatch ring_beam_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = at(table.records, row);
    // The radius takes bytes 52 to 55, so 56 are needed.
    if (m.pvars.size() < kRingRadius + 4) return std::nullopt;
    const float r = glow_quad_f32(m, kRingRadius);
    const float beta = ring_beam_height(r);
    std::array<std::array<float, 3>, 3> rows{};
    for (size_t k = 0; k < 3; ++k)
        for (size_t lane = 0; lane < 3; ++lane) at(at(rows, k), lane) = host_words::h(at(m.matrix, 4 * k + lane));
    const std::array<float, 3> centre{host_words::h(m.position.x), host_words::h(m.position.y),
                                      host_words::h(m.position.z)};
    FxPrimBatch batch;
    batch.prims.reserve(kRingQuads);
    for (uint32_t i = 0; i < kRingQuads; ++i) batch.prims.push_back(ring_quad(i, beta, rows, centre, r));
    batch.texture = 19;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

FxPrim blob_shadow_quad(const BlobShadow& shadow) {
    const float s = shadow.size;
    const float x0 = shadow.x - s, x1 = shadow.x + s, y0 = shadow.y - s, y1 = shadow.y + s;
    FxPrim q;
    // The corners go left before right, and within each side high y before low y; the uvs below
    // must keep that order. Size 2 at (10, 5) spans x 8 to 12 and y 3 to 7.
    q.corners = {{{x0, y1, shadow.height}, {x0, y0, shadow.height}, {x1, y1, shadow.height}, {x1, y0, shadow.height}}};
    q.uv = {{{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}};
    q.colours = {kBlobShadowColour, kBlobShadowColour, kBlobShadowColour, kBlobShadowColour};
    return q;
}

std::vector<FxPrim> blob_shadow_prims_of(std::span<const BlobShadow> shadows, uint64_t row) {
    std::vector<FxPrim> out;
    for (const BlobShadow& s : shadows)
        if (s.slot == row) out.push_back(blob_shadow_quad(s));
    return out;
}

FxBatch blob_shadow_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    std::vector<FxPrim> prims = blob_shadow_prims_of(game.blob_shadows.entries, row);
    // A row without shadows gives none, not an empty batch.
    if (prims.empty()) return std::nullopt;
    FxPrimBatch batch;
    batch.prims = std::move(prims);
    batch.texture = 0;
    batch.flag_a = 0;
    batch.flag_b = 0;
    return batch;
}

FxBatch glow_quad_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = at(table.records, row);
    // The last float read starts at 40 + 36 + 8 = 84 and ends at byte 87, so 88 bytes are needed.
    if (m.pvars.size() <= 87) return std::nullopt;
    FxPrim q;
    // Here v runs from 0 to 1 within each side, the reverse of the shadow quad, so the owner must
    // store its corners to match.
    q.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    for (uint64_t c = 0; c < 4; ++c)
        for (uint64_t k = 0; k < 3; ++k) at(at(q.corners, c), k) = glow_quad_f32(m, 40 + 12 * c + 4 * k);
    q.colours = {kGlowQuadColour, kGlowQuadColour, kGlowQuadColour, kGlowQuadColour};
    FxPrimBatch batch;
    batch.prims.push_back(q);
    batch.texture = 11;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

}  // namespace qz::game
