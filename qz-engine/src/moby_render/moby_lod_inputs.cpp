/*
 * Prepares a slot's lighting, sphere and metal inputs without keeping any state between calls. The
 * camera is converted to game axes first, and its position and axes then feed lod_blend_params.
 * Point lights take two steps: one function sums them, the other stores the sum in an instance
 * record and reports whether a word changed. Lights are in game units, while camera positions are
 * 1024 times larger.
 */
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qz::engine {

GameAxesCamera game_axes_camera(const platform::Transform& t) {
    auto game = [](platform::Vec3 v) { return std::array<float, 3>{v.x, -v.z, v.y}; };
    GameAxesCamera c;
    c.position = game(t.translation);
    // Only the position is scaled; the directions are not, so dot products with them stay in
    // 1/1024 units. Render (1, 2, 3) becomes game (1, -3, 2), stored as (1024, -3072, 2048).
    for (float& v : c.position) v *= 1024.0f;
    c.right = game(t.right());
    c.up = game(t.up());
    c.forward = game(t.forward());
    return c;
}

namespace {

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Stores the word when the record holds it; true when it changed.
bool store_word(std::span<uint8_t> record, size_t at, uint32_t word) {
    if (at > record.size() || record.size() - at < 4) return false;
    uint32_t now = 0;
    std::memcpy(&now, record.data() + at, 4);
    if (now == word) return false;
    std::memcpy(record.data() + at, &word, 4);
    return true;
}

}  // namespace

PointLightResult accumulate_point_light(std::span<const PointLight> lights, size_t count,
                                        const std::array<float, 3>& centre, const std::array<float, 9>& axes) {
    PointLightResult out;
    for (size_t i = 0; i < std::min(count, lights.size()); ++i) {
        const PointLight& l = lights[i];
        const float v[3] = {l.position[0] - centre[0], l.position[1] - centre[1], l.position[2] - centre[2]};
        const float d = std::sqrt(dot3(v, v));
        // The negated tests also skip a NaN distance. A light exactly at the centre has no
        // direction and would divide by zero below.
        if (!(d > 0.0f) || !(d < l.radius)) continue;
        // Falls linearly to 0 at the radius: distance 3 with radius 4 gives 0.25.
        const float t = 1.0f - d / l.radius;
        for (size_t k = 0; k < 3; ++k) {
            out.direction[k] += dot3(v, &axes[3 * k]) / d * t;
            out.colour[k] += l.colour[k] * t;
        }
        out.found = 1;
    }
    // Opposite lights can cancel out; the direction then stays zero while found and the colour sum
    // remain.
    const float len = std::sqrt(dot3(out.direction.data(), out.direction.data()));
    if (len > 0.0f)
        for (float& c : out.direction) c /= len;
    return out;
}

bool write_point_light(std::span<uint8_t> record, const PointLightResult& light) {
    bool changed = false;
    for (size_t k = 0; k < 3; ++k) {
        // Without a light the words become zero, which clears one left from an earlier frame.
        changed |= store_word(record, 72 + 16 * k, light.found ? std::bit_cast<uint32_t>(light.direction[k]) : 0);
        changed |= store_word(record, 144 + 4 * k, light.found ? std::bit_cast<uint32_t>(light.colour[k]) : 0);
    }
    if (record.size() >= 172) {
        uint32_t back = 0;
        std::memcpy(&back, record.data() + 168, 4);
        if (back != 0) changed |= store_word(record, 168, 0);
    }
    return changed;
}

std::array<float, 4> moby_anim_sphere(std::span<const std::optional<std::array<float, 4>>> spheres,
                                      const formats::MobyAnimState& state, const std::array<float, 4>& fallback) {
    return moby_anim_sphere_of(
        [&](uint8_t seq) { return seq < spheres.size() ? spheres[seq] : std::nullopt; }, state, fallback);
}

std::array<float, 9> lod_blend_params(const std::array<float, 3>& centre, float /*radius*/,
                                      const std::array<float, 3>& camera, const std::array<float, 3>& right,
                                      const std::array<float, 3>& up, const std::array<float, 9>& rows) {
    // The camera's basis as rows: right, up and forward (up x right).
    const float forward[3] = {up[1] * right[2] - up[2] * right[1], up[2] * right[0] - up[0] * right[2],
                              up[0] * right[1] - up[1] * right[0]};
    const float* basis[3] = {right.data(), up.data(), forward};
    // The direction from the camera to the moby, in the camera's frame.
    float view[3] = {centre[0] - camera[0], centre[1] - camera[1], centre[2] - camera[2]};
    // A camera exactly at the centre leaves view zero, and all three vectors come out zero.
    const float len = std::sqrt(dot3(view, view));
    if (len > 0.0f)
        for (float& c : view) c /= len;
    const float a[3] = {dot3(basis[0], view), dot3(basis[1], view), dot3(basis[2], view)};
    // Each of the moby's axes in the camera's frame, bent towards the view
    // direction.
    std::array<float, 9> out{};
    for (size_t j = 0; j < 3; ++j) {
        const float* m = &rows[3 * j];
        const float b[3] = {dot3(basis[0], m), dot3(basis[1], m), dot3(basis[2], m)};
        // For a moby straight ahead a is (0, 0, 1), so s is b[2] and the result is b itself.
        const float s = a[1] * b[1] + a[2] * b[2];
        out[3 * j] = a[2] * b[0] - a[0] * s;
        out[3 * j + 1] = a[2] * b[1] - a[1] * b[2];
        out[3 * j + 2] = a[2] * s + a[0] * b[0];
    }
    return out;
}

}  // namespace qz::engine
