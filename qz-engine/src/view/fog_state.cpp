/*
 * Prepares the fog and underwater values and the developer camera path. A level's fog record
 * becomes a linear ramp for the uniform, while fog_settings_new gathers the zone, light and
 * collision data with the environment overrides. The underwater probe works in PS2 arithmetic
 * through query callbacks supplied by the caller. parse_camera_numbers is the common reader for
 * camera positions, used by read_camera_path here and by start_camera_system, and
 * camera_path_system moves the world cameras along the path that was read.
 */
#include "qz-engine/src/view/fog_state.hpp"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/text_format.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {

FogUniform fog_uniform_from_level(const FogRecord& f) {
    // Turning fog off only zeroes the colour's fourth component; the ramp is computed as usual.
    const float enabled = env_counts_as("QZ_FOG", "0") ? 0.0f : 1.0f;
    // Single precision, in exactly this order (times 32, divide, times 1/32).
    const float d = f.far - f.near;
    // Slope and intercept describe the line through near_value at near and far_value at far, so
    // the two distances must differ. From 255 at 0 to 55 at 1000 the slope is -0.2 and the
    // intercept 255, which gives 155 at 500.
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
    // Only the exact texts "1" and "0" force a mode; an unset variable or any other text leaves
    // detection on.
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
        // The count is tested before the store, so a seventh number is refused instead of running
        // past the array. An empty piece, as after a trailing comma, refuses the whole text.
        if (count == out.size() || piece.empty()) return std::nullopt;
        // A decimal number with an optional sign; "inf" and "nan" are not numbers here.
        std::string_view body = piece;
        // The sign is removed only for this check, and the parser still gets the full piece. "-.5"
        // passes, while "+-5" fails because a second sign is left in front.
        if (body.starts_with('+') || body.starts_with('-')) body.remove_prefix(1);
        if (body.empty() || !(body[0] == '.' || (body[0] >= '0' && body[0] <= '9'))) return std::nullopt;
        // A tiny value reads as 0; one that would be infinite is no position.
        const std::optional<float> v = parse_decimal_f32(piece);
        if (!v || !std::isfinite(*v)) return std::nullopt;
        qz::at(out, count++) = *v;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Fewer than six numbers is as invalid as more; there is no partial result.
    if (count != out.size()) return std::nullopt;
    return out;
}

// ---- The fog of the frame ------------------------------------------------------

using formats::Ps2Float;
using formats::Ps2Vec;


namespace {

constexpr Ps2Float kProbeReach = Ps2Float::from_bits(0x3F400000);    // 0.75
constexpr Ps2Float kProbeStepDown = Ps2Float::from_bits(0x3C23D70A);  // 0.01
constexpr Ps2Float kSurfaceMargin = Ps2Float::from_bits(0x3D23D70A);  // 0.04

}  // namespace

FogRecord flight_fog(uint32_t transition_step) {
    return FogRecord{0.0f, 524288.0f, 255.0f, transition_step == 4 ? 0.0f : 128.0f, {0, 0, 16}};
}

bool below_water_surface(Ps2Float z, Ps2Float surface) {
    // The margin raises the limit, so a point slightly above the water still counts as below: with
    // the surface at 10, z = 10.03 is under and 10.05 is not.
    const Ps2Float limit = formats::ps2_add(surface, kSurfaceMargin);
    // A zero exponent stands for zero in PS2 arithmetic, whatever the sign and low bits, so two
    // such values are equal and neither is below the other.
    if (z.exponent() == 0 && limit.exponent() == 0) return false;
    return z < limit;
}

// An empty result means that no usable surface was found, which callers must keep apart from
// false, meaning a surface was found and the point is above it.
std::optional<bool> underwater_probe(const Ps2Vec& p, const UnderwaterQueries& queries) {
    // The segment reaches 0.75 to each side of the point: for z = 10 it runs from 10.75 down to
    // 9.25.
    Ps2Vec from{p.x, p.y, formats::ps2_add(p.z, kProbeReach), {}};
    const Ps2Vec to{p.x, p.y, formats::ps2_sub(p.z, kProbeReach), {}};
    for (int query = 0; query < kUnderwaterProbeQueries; ++query) {
        uint32_t surface = 0;
        const std::optional<Ps2Vec> hit = queries.segment(from, to, surface);
        if (!hit) return std::nullopt;
        if (!probe_passes_through(surface)) {
            // The height callback is optional. Without one, or when it has no answer, the hit's
            // own z serves as the surface.
            const std::optional<Ps2Float> height =
                queries.surface_height ? queries.surface_height(*hit) : std::optional<Ps2Float>{};
            return below_water_surface(p.z, height ? *height : hit->z);
        }
        // The next query starts just beneath the surface that was passed through, so it does not
        // meet the same one again: a hit at 10.5 restarts at 10.49. The lower end stays fixed.
        from = Ps2Vec{hit->x, hit->y, formats::ps2_sub(hit->z, kProbeStepDown), {}};
    }
    // Running out of queries gives the same answer as hitting nothing.
    return std::nullopt;
}

std::optional<UnderwaterLookChoice> underwater_look_for(int32_t selector) {
    if (selector < 0) return std::nullopt;
    // Selectors 1 to 3 share one look; 0 and everything from 4 up take the other.
    if (selector >= 1 && selector <= 3) return UnderwaterLookChoice{{0, 40, 48}, {0, 40, 48, 64}};
    return UnderwaterLookChoice{{24, 48, 144}, {24, 48, 144, 48}};
}

std::string underwater_line(bool on, const std::array<float, 3>& p) {
    return fmt::format("underwater: {} at [{:.2f}, {:.2f}, {:.2f}]", on ? "on" : "off", p[0], p[1], p[2]);
}

std::string fog_zone_line(uint64_t zone, uint32_t flags, float t, const FogRecord& fog) {
    // Near and far are divided by 1024 to print game units, so 524288 shows as 512.0; the F values
    // are printed as stored.
    return fmt::format("fog zone {} (flags {}) t {:.3f}: FOGCOL [{}, {}, {}], near {:.1f} far {:.1f} units, F {:.1f}..{:.1f}",
                       zone, flags, t, fog.colour[0], fog.colour[1], fog.colour[2], fog.near / 1024.0f,
                       fog.far / 1024.0f, fog.near_value, fog.far_value);
}

// ---- The developer camera path ------------------------------------------------

CameraPathRead read_camera_path(std::optional<std::string> path, std::optional<std::string> frames) {
    CameraPathRead out;
    // An unset path is not an error: both the path and the error stay empty.
    if (!path) return out;
    const std::string_view text = *path;
    const size_t split = text.find(';');
    std::optional<std::array<float, 6>> start, end;
    if (split != std::string_view::npos) {
        const std::string_view rest = text.substr(split + 1);
        start = parse_camera_numbers(text.substr(0, split));
        // Text after a second ';' is ignored.
        end = parse_camera_numbers(rest.substr(0, rest.find(';')));
    }
    if (!start || !end) {
        out.error = fmt::format("QZ_CAM_PATH must be two QZ_CAM values separated by ';', got {}", debug_str(text));
        return out;
    }
    CameraPath p{*start, *end, 120};
    if (frames) {
        // Zero becomes 1 because camera_path_transform divides by the frame count. Text that is no
        // unsigned number leaves the default of 120.
        if (const std::optional<uint64_t> n = parse_unsigned(trim_ws(*frames))) p.frames = *n == 0 ? 1 : *n;
    }
    out.path = p;
    return out;
}

platform::Transform camera_path_transform(const CameraPath& path, uint64_t frame) {
    // Frames past the end are held at t = 1, so the camera stops at the end view. With 120 frames,
    // frame 30 gives 0.25 and frame 500 gives 1.
    const float t = float(frame < path.frames ? frame : path.frames) / float(path.frames);
    std::array<float, 6> v{};
    for (size_t i = 0; i < 6; ++i) v[i] = path.end[i] * t + path.start[i] * (1.0f - t);
    platform::Transform out;
    // The path is blended in game axes and converted only here, as game_to_render does it: (x, y,
    // z) to (x, z, -y). The look direction below is target minus eye under the same mapping, so
    // its last term is eye y minus target y.
    out.translation = {v[0], v[2], -v[1]};
    out.rotation = platform::Quat::look_to({v[3] - v[0], v[5] - v[2], v[1] - v[4]}, {0, 1, 0});
    out.scale = {1, 1, 1};
    return out;
}

void camera_path_system(platform::World& world) {
    const CameraPath* path = world.resource<CameraPath>();
    const FrameNumber* frame = world.resource<FrameNumber>();
    if (!path) return;
    // The view depends on the frame number alone, not on elapsed time, so a given frame always
    // shows the same view. Without a FrameNumber the camera stays at the start.
    const platform::Transform t = camera_path_transform(*path, frame ? frame->value : 0);
    for (platform::Entity e : world.entities_with<WorldCamera>()) {
        if (platform::Transform* mine = world.get_mut<platform::Transform>(e)) *mine = t;
    }
}

}  // namespace qz::engine
