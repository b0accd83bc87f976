// The level's linear depth fog and the 32-byte uniform the fogged materials read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::engine {

// Fog distances in console depth units (1024 to a game unit), values on the
// console's 0..255 scale (255 leaves a pixel unfogged).
struct FogRecord {
    float near = 0;
    float far = 0;
    float near_value = 0;
    float far_value = 0;
    std::array<uint8_t, 3> colour{};
    friend bool operator==(const FogRecord&, const FogRecord&) = default;
};
// The level loader's name for the same record.
using LevelFog = FogRecord;

// Two vectors of four floats: colour (r, g, b, enabled) and the ramp
// (slope, intercept, far value, near value).
struct FogUniform {
    std::array<float, 4> colour{};
    std::array<float, 4> ramp{};
};
static_assert(sizeof(FogUniform) == 32);

// Reads QZ_FOG on every call: exactly "0" (trimmed) turns the fog off.
// A record whose far equals its near gives non-finite ramp terms.
FogUniform fog_uniform_from_level(const FogRecord& fog);

// Six comma-separated decimal numbers (each trimmed), or nothing.
std::optional<std::array<float, 6>> parse_camera_numbers(std::string_view text);

}  // namespace qz::engine
