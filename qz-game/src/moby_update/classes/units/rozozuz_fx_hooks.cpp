/*
 * Reads a quad's corners out of a moby's private block and hands them to the effect pass as a
 * batch of one primitive; the moby itself is not changed.
 */
#include "qz-game/src/moby_update/classes/units/rozozuz_fx_hooks.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kGlowQuadColour = 0x202020FFu;  // R 255, G 32, B 32, A 32

// Built low byte first, so neither the host's byte order nor the offset's alignment matters.
float glow_quad_f32(const MobyRecord& m, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace

FxBatch glow_quad_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table.records[row];
    // The last float read starts at 40 + 12 * 3 + 4 * 2 = 84 and ends with byte 87, so 88 bytes
    // are needed.
    if (m.pvars.size() <= 87) return std::nullopt;
    FxPrim q;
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
