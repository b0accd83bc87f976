/*
 * Turns the level's fog record into the shader uniform, builds a new level's fog settings, and
 * parses six camera numbers from text. The environment switches are read when these functions are
 * called, so a later change shows only in uniforms or settings made after it.
 */
#include "qz-engine/src/fog_state.hpp"

#include <cmath>

#include "qz-engine/src/env.hpp"

namespace qz::engine {

FogUniform fog_uniform_from_level(const FogRecord& f) {
    const float enabled = env_counts_as("QZ_FOG", "0") ? 0.0f : 1.0f;
    // Single precision, in exactly this order (times 32, divide, times 1/32).
    const float d = f.far - f.near;
    // The ramp is a line through both ends of the fog. With near 0, far 32768, near value 255 and
    // far value 48, the slope is -207/32768, about -0.00632, and the intercept is 255, so depth
    // 32768 gives 48 again.
    const float slope = ((f.far_value - f.near_value) * 32.0f / d) * 0.03125f;
    const float intercept = (f.far * f.near_value - f.near * f.far_value) / d;
    FogUniform u;
    u.colour = {f.colour[0] / 255.0f, f.colour[1] / 255.0f, f.colour[2] / 255.0f, enabled};
    u.ramp = {slope, intercept, f.far_value, f.near_value};
    return u;
}

GameFog game_fog(const LevelFog& fog) { return GameFog{fog_uniform_from_level(fog), fog, 2048000}; }

FogSettings fog_settings_new(FogWorld world, const LevelFog& fog) {
    FogSettings s;
    s.zones = std::move(world.zones);
    s.point_lights = std::move(world.point_lights);
    s.collision = std::move(world.collision);
    s.current_fog = fog;
    s.zones_enabled = !env_counts_as("QZ_FOG_ZONES", "0");
    const std::optional<std::string> underwater = read_env_var("QZ_UNDERWATER");
    // An unset variable equals neither text and so falls through to detection.
    s.underwater_mode = underwater == "1"   ? FogSettings::kUnderwaterAlways
                        : underwater == "0" ? FogSettings::kUnderwaterNever
                                            : FogSettings::kUnderwaterDetect;
    return s;
}

std::optional<std::array<float, 6>> parse_camera_numbers(std::string_view text) {
    std::array<float, 6> out{};
    size_t count = 0;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view piece = trim_ws(text.substr(0, comma));
        // The count is tested before anything is stored, so a seventh piece is refused instead of
        // written past the array. A trailing comma fails too, since it leaves an empty piece.
        if (count == out.size() || piece.empty()) return std::nullopt;
        // A decimal number with an optional sign; "inf" and "nan" are not numbers here.
        std::string_view body = piece;
        // Only one sign is stripped, and only for this check, so "+-5" is refused because '-'
        // follows the sign. The parser still gets the signed piece.
        if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
        if (body.empty() || !(body[0] == '.' || (body[0] >= '0' && body[0] <= '9'))) return std::nullopt;
        // A tiny value reads as 0; one that would be infinite is no position.
        const std::optional<float> v = parse_decimal_f32(piece);
        if (!v || !std::isfinite(*v)) return std::nullopt;
        out[count++] = *v;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count != out.size()) return std::nullopt;
    return out;
}

}  // namespace qz::engine
