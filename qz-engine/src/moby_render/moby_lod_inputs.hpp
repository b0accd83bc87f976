// What the LOD pass gathers for a slot besides its classification: the
// point lights that fall on it (and their words in its instance record),
// its bounding sphere while it blends between two sequences, and the three
// vectors the metal pass reads from the LOD record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/math.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::engine {

// A camera's place in game axes (render (x, y, z) is game (x, −z, y)): its
// position times 1024 and its right, up and forward directions.
struct GameAxesCamera {
    std::array<float, 3> position{}, right{}, up{}, forward{};
};
GameAxesCamera game_axes_camera(const platform::Transform& t);

// One point light of the frame (game units).
struct PointLight {
    std::array<float, 3> colour{};
    std::array<float, 3> position{};
    float radius = 0;
    uint32_t spare = 0;
    friend bool operator==(const PointLight&, const PointLight&) = default;
};
// The frame's point lights, published by the hero mesh system.
struct PointLightFrame {
    std::vector<PointLight> lights;
};

struct PointLightResult {
    uint32_t found = 0;
    std::array<float, 3> direction{};  // the moby's own axes, normalised when not zero
    std::array<float, 3> colour{};
    friend bool operator==(const PointLightResult&, const PointLightResult&) = default;
};
// The first `count` lights that reach `centre` (0 < distance < radius),
// each weighted by 1 − distance / radius: the direction towards them in the
// frame of the three axis vectors of `axes` (three rows), and the colour.
PointLightResult accumulate_point_light(std::span<const PointLight> lights, size_t count,
                                        const std::array<float, 3>& centre, const std::array<float, 9>& axes);
// Puts the result into the instance record's third light: direction into
// bytes 72, 88, 104, colour into 144, 148, 152, and a non-zero back factor
// at 168 to 0. True when a word changed; words past the record are skipped.
bool write_point_light(std::span<uint8_t> record, const PointLightResult& light);

// The bounding sphere of a moby blending from its current sequence to its
// target: the target's alone when there is no current one (255) or both are
// the same, else the two mixed by the blend phase; a sequence out of range
// or without a sphere gives `fallback`.
std::array<float, 4> moby_anim_sphere(std::span<const std::optional<std::array<float, 4>>> spheres,
                                      const formats::MobyAnimState& state, const std::array<float, 4>& fallback);
// The same with the spheres given by `sphere_of(sequence)` (an optional
// sphere), for callers that keep them inside other records.
template <class SphereOf>
std::array<float, 4> moby_anim_sphere_of(SphereOf&& sphere_of, const formats::MobyAnimState& state,
                                         const std::array<float, 4>& fallback) {
    auto sphere = [&](uint8_t seq) {
        const std::optional<std::array<float, 4>> s = sphere_of(seq);
        return s ? *s : fallback;
    };
    const uint8_t a = state.current_sequence, b = state.target_sequence;
    if (a == formats::kSnapshotSequence || a == b) return sphere(b);
    const std::array<float, 4> from = sphere(a), to = sphere(b);
    const float f = state.phase.to_host();
    std::array<float, 4> out{};
    for (size_t k = 0; k < 4; ++k) out[k] = from[k] + (to[k] - from[k]) * f;
    return out;
}

// The metal pass's three vectors, one per axis of the moby (its three
// rotation rows): with n the direction from the camera to the centre and a
// and b that direction and the axis in the camera's frame (right, up,
// forward; centre and camera in 1/1024 units), s = a1 b1 + a2 b2 and the
// vector (a2 b0 - a0 s, a2 b1 - a1 b2, a2 s + a0 b0).
std::array<float, 9> lod_blend_params(const std::array<float, 3>& centre, float radius,
                                      const std::array<float, 3>& camera, const std::array<float, 3>& right,
                                      const std::array<float, 3>& up, const std::array<float, 9>& rows);

}  // namespace qz::engine
