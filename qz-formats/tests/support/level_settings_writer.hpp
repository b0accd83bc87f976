// Fixture writer for the level-settings section of a gameplay file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::formats::testing {

struct LevelSettingsSpec {
    std::array<uint32_t, 3> background{};  // whole words; the readers keep the low bytes
    std::array<uint32_t, 3> fog_colour{};
    float fog_near = 0, fog_far = 0, fog_near_value = 0, fog_far_value = 0;
    float death_height = 0;
    std::array<float, 4> ship{};  // the ship placement at 44..59 (no ship: 0.0 first)
    // When given, the ship's three words at 60..71 (its fly-away path and the
    // fly-away camera's two joints) and the section is 80 bytes long.
    std::optional<std::array<int32_t, 3>> ship_words;
};
// The 64-byte section (80 with the ship's words).
std::vector<uint8_t> level_settings_bytes(const LevelSettingsSpec& spec);

}  // namespace qz::formats::testing
