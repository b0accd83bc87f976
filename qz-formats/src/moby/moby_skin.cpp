/*
 * Models the vector unit's matrix slots by recording which joints and weights each address holds,
 * so that a vertex's command bytes resolve to a JointBlend. Regular vertices go through
 * skin_vertex, which both reads and changes the slots, so its results depend on call order.
 * metal_vertex_blend needs no slots.
 */
#include "qz-formats/src/moby/moby_skin.hpp"

namespace qz::formats {

// Addresses step by 4, and a later store replaces an earlier one. Stores at 244 and above succeed,
// but skin_load refuses to read them back.
FResult<void> skin_store(SkinSlots& slots, uint8_t address, const JointBlend& blend) {
    if (address % 4) return FormatError::msg("moby skin: unaligned VU0 store address");
    slots.written[address] = true;
    slots.blends[address] = blend;
    return {};
}

FResult<JointBlend> skin_load(const SkinSlots& slots, uint8_t address) {
    if (address % 4) return FormatError::msg("moby skin: unaligned VU0 load address");
    if (address >= 244) return FormatError::msg("moby skin: load from the VU0 sink/constant area");
    if (!slots.written[address]) return FormatError::msg("moby skin: load from a VU0 slot that was never written");
    return slots.blends[address];
}

namespace {

// A blend input must be a plain joint; its joint is returned.
FResult<uint8_t> load_single(const SkinSlots& slots, uint8_t address) {
    QZ_TRY(JointBlend b, skin_load(slots, address));
    if (b.kind != 1) return FormatError::msg("moby skin: blend input is itself a blend");
    return b.j1;
}

}  // namespace

FResult<JointBlend> skin_vertex(SkinSlots& slots, uint8_t kind, const std::array<uint8_t, 8>& b) {
    switch (kind) {
    case 1: {
        // The store comes first: the loads may read the slot just written.
        QZ_CHECK(skin_store(slots, b[6], JointBlend::single(b[1] >> 1)));
        QZ_TRY(uint8_t x, load_single(slots, b[2]));
        QZ_TRY(uint8_t y, load_single(slots, b[3]));
        // The bytes widen to int before adding, so 256 is reachable, for example as 192 + 64.
        if (b[4] + b[5] != 256) return FormatError::msg("moby skin: 2-way weights do not sum to 256");
        const JointBlend out{2, x, y, 0, b[4], b[5], 0};
        // The stored result can be reused whole by a later vertex of the default kind, but
        // load_single rejects it as a blend input.
        QZ_CHECK(skin_store(slots, b[7], out));
        return out;
    }
    case 2: {
        QZ_TRY(uint8_t x, load_single(slots, b[2]));
        QZ_TRY(uint8_t y, load_single(slots, b[3]));
        // Byte 6 is the third weight here, so this kind stores no joint, and byte 1 supplies the
        // third load address instead.
        QZ_TRY(uint8_t z, load_single(slots, static_cast<uint8_t>(b[1] & 0xfe)));
        if (b[4] + b[5] + b[6] != 256) return FormatError::msg("moby skin: 3-way weights do not sum to 256");
        const JointBlend out{3, x, y, z, b[4], b[5], b[6]};
        QZ_CHECK(skin_store(slots, b[7], out));
        return out;
    }
    default:
        // Storing first lets a vertex with b[2] equal to b[3] use the joint it has just set.
        // Otherwise the store prepares a slot for later vertices, and the load may return a
        // finished blend.
        QZ_CHECK(skin_store(slots, b[3], JointBlend::single(b[1] >> 1)));
        return skin_load(slots, b[2]);
    }
}

FResult<JointBlend> metal_vertex_blend(const std::array<uint8_t, 8>& m) {
    const uint8_t n = m[3];
    // A count of 0 is treated like 1, and the weights are then not examined.
    if (n <= 1) return JointBlend::single(m[0]);
    if (n > 3) return FormatError::msg("moby metal vertex: joint count > 3");
    JointBlend out{n, m[0], m[1], 0, m[4], m[5], 0};
    if (n == 3) {
        out.j3 = m[2];
        out.w3 = m[6];
    }
    if (static_cast<uint16_t>(out.w1 + out.w2 + out.w3) != 256)
        return FormatError::msg("moby metal vertex: weights do not sum to 256");
    return out;
}

}  // namespace qz::formats
