/*
 * Decodes the level-settings section, which is found through the first word of the gameplay file.
 * Each reader first calls settings_at with the number of bytes it needs, then reads at fixed
 * distances from the position it returns.
 */
#include "qz-formats/src/level/level_settings.hpp"

#include <bit>

namespace qz::formats {

namespace {

// The section's position, checked to hold `needed` bytes from it.
FResult<uint64_t> settings_at(Bytes gameplay, uint64_t needed) {
    if (gameplay.size() <= 3) return FormatError::msg("gameplay file too short for level settings");
    QZ_TRY(uint32_t p, read_u32_at(gameplay, 0));
    if (p == 0) return FormatError::msg("gameplay file has no level-settings section");
    // The sum is made in 64 bits, so a huge offset cannot wrap around and pass.
    if (uint64_t{p} + needed > gameplay.size()) return FormatError::msg("gameplay file too short for level settings");
    return uint64_t{p};
}

// Unwraps without a check, so callers must have had settings_at cover the position.
uint32_t word(Bytes b, uint64_t at) { return read_u32_at(b, at).value(); }
float f32(Bytes b, uint64_t at) { return std::bit_cast<float>(word(b, at)); }
uint8_t low_byte(Bytes b, uint64_t at) { return static_cast<uint8_t>(word(b, at)); }

}  // namespace

FResult<std::array<uint8_t, 3>> read_background_colour(Bytes gameplay) {
    QZ_TRY(uint64_t p, settings_at(gameplay, 12));
    return std::array<uint8_t, 3>{low_byte(gameplay, p), low_byte(gameplay, p + 4), low_byte(gameplay, p + 8)};
}

FResult<LevelFog> read_level_fog(Bytes gameplay) {
    // Bytes 12 to 39 are used: three colour words, then four floats.
    QZ_TRY(uint64_t p, settings_at(gameplay, 40));
    LevelFog fog;
    fog.colour = {low_byte(gameplay, p + 12), low_byte(gameplay, p + 16), low_byte(gameplay, p + 20)};
    fog.near = f32(gameplay, p + 24);
    fog.far = f32(gameplay, p + 28);
    fog.near_value = f32(gameplay, p + 32);
    fog.far_value = f32(gameplay, p + 36);
    return fog;
}

FResult<float> read_death_height(Bytes gameplay) {
    QZ_TRY(uint64_t p, settings_at(gameplay, 44));
    return f32(gameplay, p + 40);
}

}  // namespace qz::formats
