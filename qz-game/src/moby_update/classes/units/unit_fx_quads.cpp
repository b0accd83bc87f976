/*
 * Builds small fixed-size glow billboards from points stored as raw bytes in a moby's private
 * block, one for each index of a half-open range.
 */
#include "qz-game/src/moby_update/classes/units/unit_fx_quads.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

float unit_fx_block_f32(const MobyRecord& m, uint64_t offset) {
    uint32_t bits = 0;
    // Bytes are joined lowest first, so 00 00 80 3F reads as 1.0.
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace

FxBillboards glow_items_from_pvars(const MobyRecord& moby, uint32_t first, uint32_t end) {
    FxBillboards out;
    if (end <= first) return out;
    out.reserve(end - first);
    for (uint32_t i = first; i < end; ++i) {
        // Points lie 16 bytes apart: i = 1 gives base 128, with y at 132 and z at 136.
        const uint64_t base = strict_add(uint64_t{112}, strict_mul(uint64_t{16}, uint64_t{i}));
        FxBillboard b;
        b.half_size = 0.1f;
        b.camera_offset = 0.08f;
        b.position = {unit_fx_block_f32(moby, base), unit_fx_block_f32(moby, base + 4),
                      unit_fx_block_f32(moby, base + 8)};
        b.colour = kUnitGlowColour;
        out.push_back(b);
    }
    return out;
}

}  // namespace qz::game
