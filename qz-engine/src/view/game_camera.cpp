/*
 * Turns the console's projection and fog into what the renderer reads, and prints both as text for
 * a developer. GameProjection takes its two depth entries from game_depth_terms, and the sub-view
 * matrix starts from the full one. GameCameraPlugin::build packs the fog into a storage buffer and
 * keeps the handle in g_fog_buffer, so fog_buffer may be called only after it. From then on
 * fog_buffer_refresh_system rewrites that same buffer in place when the fog or the graphics
 * settings change.
 */
#include "qz-engine/src/view/game_camera.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <SDL2/SDL_scancode.h>
#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "platform/src/input.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "core/src/text_format.hpp"

namespace qz::engine {

using namespace qz::platform;

// Needs near and far to differ, since both terms divide by their difference. With w = -z in
// clip_from_view, a point d units ahead gets depth -z2 + w3 / d, which falls as d grows.
std::array<float, 2> game_depth_terms(float near, float far) {
    // In double precision, then rounded: the console's constants, not 2^23.
    const double n = near, f = far, two24 = 16777216.0;
    // The near distance comes out at (8388112 + 8388080) / 2^24 = 16776192 / 2^24 and the far one
    // at (8388112 - 8388080) / 2^24 = 32 / 2^24, just inside 1 and 0.
    const double z2 = (8388080.0 * (f + n) / (f - n) - 8388112.0) / two24;
    // The 1024 brings the integer-unit product down to world units, in which view-space z is
    // measured.
    const double w3 = 2.0 * 8388080.0 * f * n / ((f - n) * 1024.0 * two24);
    return {float(z2), float(w3)};
}

Mat4 GameProjection::clip_from_view() const {
    const auto [z2, w3] = game_depth_terms(near, far_units);
    return Mat4::from_columns({1.0f / tan_x, 0, 0, 0}, {0, 1.0f / tan_y, 0, 0}, {0, 0, z2, -1}, {0, 0, w3, 0});
}

// Stretches the picture so that the sub-rectangle fills clip space. For a full width of 200,
// offset 100 and size 100, the x scale doubles and the x shift is 1, so the full view's centre
// lands at -1 and its right edge stays at 1. A size of zero would divide by zero.
Mat4 GameProjection::clip_from_view_for_sub_view(Vec2 full, Vec2 offset, Vec2 size) const {
    Mat4 m = clip_from_view();
    m.m[0][0] = (full.x / size.x) / tan_x;
    m.m[1][1] = (full.y / size.y) / tan_y;
    // The offset is measured from the top left: the sub-rectangle's y is flipped.
    m.m[2][0] = (2 * offset.x + size.x - full.x) / size.x;
    m.m[2][1] = (full.y - 2 * offset.y - size.y) / size.y;
    return m;
}

std::array<Vec3, 8> GameProjection::frustum_corners(float a, float b) const {
    std::array<Vec3, 8> out;
    const float zs[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const float z = zs[i], t = std::abs(z);
        out[i * 4 + 0] = {t * tan_x, -t * tan_y, z};
        out[i * 4 + 1] = {t * tan_x, t * tan_y, z};
        out[i * 4 + 2] = {-t * tan_x, t * tan_y, z};
        out[i * 4 + 3] = {-t * tan_x, -t * tan_y, z};
    }
    return out;
}

std::string GameProjection::debug() const {
    return fmt::format("GameProjection {{ tan_x: {}, tan_y: {}, near: {}, far: {} }}", debug_f32(tan_x),
                       debug_f32(tan_y), debug_f32(near), debug_f32(far_units));
}

std::array<float, 12> fog_buffer_words(const GameFog& fog, const GraphicsSettings& graphics) {
    std::array<float, 12> w{};
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
        w[i] = fog.uniform.colour[i];
        w[4 + i] = fog.uniform.ramp[i];
        finite = finite && std::isfinite(w[i]) && std::isfinite(w[4 + i]);
    }
    if (!finite) {
        // Equal near and far distances give no usable ramp: no fog at any depth.
        w[3] = 0.0f;
        // With slope 0 the intercept alone decides the result, 255 at every depth. The colour
        // keeps those components that are finite.
        w[4] = 0.0f;
        w[5] = w[6] = w[7] = 255.0f;
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(w[i])) w[i] = 0.0f;
    }
    w[8] = texture_mode(graphics.textures);
    w[9] = draw_distance_factor(graphics.detail);
    return w;
}

namespace {

std::once_flag g_fog_buffer_once;
std::optional<Handle<StorageBuffer>> g_fog_buffer;

void store_words(StorageBuffer& b, const std::array<float, 12>& w) {
    b.bytes.resize(sizeof w);
    std::memcpy(b.bytes.data(), w.data(), sizeof w);
}

std::string f32_list(std::initializer_list<float> v) { return debug_list(std::vector<float>(v)); }

}  // namespace

Handle<StorageBuffer> fog_buffer() {
    if (!g_fog_buffer) {
        fatal("GameCameraPlugin creates the fog buffer");
    }
    return *g_fog_buffer;
}

std::string fog_line(const LevelFog& f, bool disabled) {
    const float z0 = f.near, z1 = f.far, f0 = f.near_value, f1 = f.far_value;
    // Depths 0 and 32768 with values 255 and 48 give a slope of -207 * 32 / 32768 = -0.2021484375
    // and, below, an intercept of 255. Equal depths make both terms non-finite.
    const float slope32 = (f1 - f0) * 32.0f / (z1 - z0);
    const float intercept = (z1 * f0 - z0 * f1) / (z1 - z0);
    return fmt::format(
        "fog: FOGCOL {}, F {} at depth {} .. F {} at depth {} (integer units); VU qw656 {}, qw661 {}{}",
        debug_list(std::vector<uint8_t>(f.colour.begin(), f.colour.end())), display_f32(f0), display_f32(z0),
        display_f32(f1), display_f32(z1), f32_list({slope32, f1, f0, 3072.0f}),
        f32_list({2048.0f, 2048.0f, 8388112.0f, intercept}), disabled ? " (disabled by QZ_FOG=0)" : "");
}

std::string camera_print_text(const Transform& cam, const LevelFog& fog) {
    const Vec3 p = cam.translation, back = cam.back(), right = cam.right(), up = cam.up();
    auto game = [](Vec3 r) { return std::array<float, 3>{r.x, -r.z, r.y}; };
    // The second point lies 10 units ahead of the eye, as `back` points against the view
    // direction.
    std::string out = fmt::format("QZ_CAM={:.3f},{:.3f},{:.3f},{:.3f},{:.3f},{:.3f}\n", p.x, -p.z, p.y,
                                  p.x - 10 * back.x, -(p.z - 10 * back.z), p.y - 10 * back.y);
    const auto rg = game(right), ug = game(up), fg = game(-back);
    const float k1 = 12.698413f, k2 = 13.312852f;
    const float slope = (fog.far_value - fog.near_value) / (fog.far - fog.near);
    const auto eye = game(p);
    std::array<std::array<float, 4>, 4> rows{};
    for (int i = 0; i < 3; ++i) rows[i] = {k1 * rg[i], -k2 * ug[i], -262150.0f * fg[i], slope * fg[i]};
    for (int c = 0; c < 4; ++c) {
        float sum = 0;
        // The last row cancels the eye's position in integer units, so the eye itself maps to 0 in
        // each column before the constant below is added.
        for (int i = 0; i < 3; ++i) sum += eye[i] * 1024.0f * rows[i][c];
        rows[3][c] = -sum;
    }
    // Must follow the loop, which assigns the entire row.
    rows[3][2] += 16776880.0f;
    for (int r = 0; r < 4; ++r)
        out += fmt::format("  VU qw{}: {}\n", 5 + r, f32_list({rows[r][0], rows[r][1], rows[r][2], rows[r][3]}));
    return out;
}

void fog_buffer_refresh_system(World& world) {
    if (!world.resource_changed<GameFog>() && !world.resource_changed<GraphicsSettings>()) return;
    const GameFog* fog = world.resource<GameFog>();
    StorageBuffers* buffers = world.resource_bypass_change<StorageBuffers>();
    if (!fog || !buffers || !g_fog_buffer) return;
    StorageBuffer* b = buffers->get_mut(*g_fog_buffer);
    if (!b) return;
    const GraphicsSettings* g = world.resource<GraphicsSettings>();
    store_words(*b, fog_buffer_words(*fog, g ? *g : GraphicsSettings{}));
}

void GameCameraPlugin::build(App& app) {
    const bool disabled = env_counts_as("QZ_FOG", "0");
    std::printf("%s\n", fog_line(fog_, disabled).c_str());
    const GameFog fog = game_fog(fog_);
    if (!app.world().has_resource<StorageBuffers>()) app.insert_resource(StorageBuffers{});
    StorageBuffer buffer;
    store_words(buffer, fog_buffer_words(fog, GraphicsSettings{}));
    const auto handle = app.world().resource_bypass_change<StorageBuffers>()->add(std::move(buffer));
    // One buffer for the process: a second build keeps the first handle.
    std::call_once(g_fog_buffer_once, [&] { g_fog_buffer = handle; });
    app.insert_resource(fog);
    // Runs after the fog set, where there is one, so that a fog changed there reaches the buffer
    // in the same frame.
    app.add_system(schedule::PostUpdate, make_system("fog_buffer_refresh_system", fog_buffer_refresh_system)
                                                   .after_if_present(FogSet));
    app.add_system(schedule::Update, make_system("camera_print_system", [](World& w) {
                       const Keyboard* kb = w.resource<Keyboard>();
                       const GameFog* fog = w.resource<GameFog>();
                       if (!kb || !fog || !kb->keys.was_just_pressed(SDL_SCANCODE_P)) return;
                       // The main world camera is the one the fly camera steers.
                       w.each<const Transform, const FlyCam>([&](Entity, const Transform& t, const FlyCam&) {
                           std::fputs(camera_print_text(t, fog->fog).c_str(), stdout);
                       });
                   }));
}

}  // namespace qz::engine
