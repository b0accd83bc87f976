/*
 * Reads the fixed header at the start of a level camera's parameter block into named fields.
 */
#include "qz-game/src/cameras/level/activation_header.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

ActivationHeader activation_header_of(formats::Bytes block) {
    ActivationHeader h;
    if (block.size() < 32) return h;
    const uint8_t* p = block.data();
    const auto word = [p](size_t at) { return formats::load_le32(p + at); };
    // Indices are signed, so a stored 0xFFFFFFFF becomes -1 and can mean no volume.
    const auto index = [&](size_t at) { return wrapping_cast<int32_t>(word(at)); };
    h.word_0 = word(0);
    h.sphere_index = index(8);
    h.cuboid_index = index(12);
    h.cylinder_index = index(16);
    h.area_index = index(20);
    h.word_24 = word(24);
    h.priority = p[28];
    h.transition = p[29];
    h.byte_30 = p[30];
    h.activation = p[31];
    return h;
}

}  // namespace qz::game
