/*
 * Writes each setting at its fixed offset into a buffer sized beforehand, so the order of the
 * calls does not matter.
 */
#include "qz-formats/tests/support/level_settings_writer.hpp"

#include "qz-formats/tests/support/byte_builder.hpp"

namespace qz::formats::testing {

std::vector<uint8_t> level_settings_bytes(const LevelSettingsSpec& s) {
    ByteBuilder b(s.ship_words ? 80 : 64);
    for (size_t i = 0; i < 3; ++i) {
        b.put_u32(4 * i, s.background[i]);
        b.put_u32(12 + 4 * i, s.fog_colour[i]);
    }
    b.put_f32(24, s.fog_near).put_f32(28, s.fog_far).put_f32(32, s.fog_near_value).put_f32(36, s.fog_far_value);
    b.put_f32(40, s.death_height);
    for (size_t i = 0; i < 4; ++i) b.put_f32(44 + 4 * i, s.ship[i]);
    // These words end at 72, so the last 8 of the 80 bytes are not written here.
    if (s.ship_words)
        for (size_t i = 0; i < 3; ++i) b.put_u32(60 + 4 * i, static_cast<uint32_t>((*s.ship_words)[i]));
    return b.take();
}

}  // namespace qz::formats::testing
