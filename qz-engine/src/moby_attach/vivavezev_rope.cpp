#include "qz-engine/src/moby_attach/vivavezev_rope.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

namespace {

using RopeVec = std::array<float, 3>;

RopeVec rope_add(const RopeVec& a, const RopeVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
RopeVec rope_sub(const RopeVec& a, const RopeVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
RopeVec rope_scale(const RopeVec& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float rope_length_of(const RopeVec& a) { return game::host::sqrt_f32(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// The unit vector of `a`, zero for a zero vector.
RopeVec rope_unit(const RopeVec& a) {
    const float l = rope_length_of(a);
    return l > 0.0f ? RopeVec{a[0] / l, a[1] / l, a[2] / l} : RopeVec{0, 0, 0};
}
RopeVec rope_cross(const RopeVec& a, const RopeVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float rope_finite(float v) {
    if (std::isfinite(v)) return v;
    return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
}

}  // namespace

std::optional<std::vector<RopeQuad>> vivavezev_rope_quads(const VivavezevRopeInput& rope) {
    namespace host = game::host;
    constexpr float pi = 3.1415927f;
    const RopeVec& s0 = rope.start;
    const RopeVec d = rope_sub(rope.end, s0);
    const float length = rope_length_of(d);
    if (!(length <= kLongestRope)) return std::nullopt;  // too long, or not finite
    std::vector<RopeQuad> quads;
    if (!(length > 0.0f)) return quads;
    const RopeVec camera = {rope_finite(rope.camera[0]), rope_finite(rope.camera[1]), rope_finite(rope.camera[2])};
    const RopeVec w = rope_unit({-0.1f * d[1], 0.1f * d[0], 0.0f});
    const float c = host::cos_f32(rope.wave_angle);
    RopeVec first = {s0[0], s0[1], s0[2] - 0.05f}, second = {s0[0], s0[1], s0[2] + 0.05f};
    RopeVec p = s0;
    float s = 0.0f;
    while (s < length) {
        const float step = std::min(length - s, 0.2f);
        const float next = s + step;
        if (!(next > s)) break;  // s no longer grows
        s = next;
        p = rope_add(p, rope_scale(d, step / length));
        const float w1 = host::sin_f32(pi * s / length);
        const float w2 = rope.wave_length != 0.0f ? host::sin_f32(pi * s / rope.wave_length) : 0.0f;
        const RopeVec offset = rope_scale(w, w1 * w2 * c * rope.wave_amplitude);
        const RopeVec side = rope_scale(rope_unit(rope_cross(rope_sub(p, camera), d)), 0.05f);
        const RopeVec new_first = rope_add(rope_add(p, side), offset);
        const RopeVec new_second = rope_add(rope_sub(p, side), offset);
        quads.push_back({first, new_first, second, new_second});
        first = new_first;
        second = new_second;
    }
    return quads;
}

RopeMeshData rope_mesh_data(const std::vector<RopeQuad>& quads) {
    RopeMeshData m;
    m.positions.reserve(4 * quads.size());
    m.uvs.reserve(4 * quads.size());
    m.indices.reserve(6 * quads.size());
    static constexpr std::array<std::array<float, 2>, 4> kCorners = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    for (size_t q = 0; q < quads.size(); ++q) {
        for (size_t k = 0; k < 4; ++k) {
            const RopeVec& v = quads[q][k];
            m.positions.push_back({v[0], v[2], -v[1]});
            m.uvs.push_back(kCorners[k]);
        }
        const auto b = static_cast<uint32_t>(4 * q);
        for (uint32_t i : {b, b + 1, b + 2, b + 1, b + 3, b + 2}) m.indices.push_back(i);
    }
    return m;
}

std::vector<RopeQuad> VivavezevRopeWarning::quads_or_warn(const VivavezevRopeInput& rope) {
    std::optional<std::vector<RopeQuad>> quads = vivavezev_rope_quads(rope);
    if (quads) return std::move(*quads);
    if (!warned) {
        warned = true;
        std::fputs(fmt::format("moby attach: the Vivavezev rope from ({}, {}, {}) to ({}, {}, {}) is longer than {} "
                               "units or not finite: not drawn\n",
                               rope.start[0], rope.start[1], rope.start[2], rope.end[0], rope.end[1], rope.end[2],
                               kLongestRope)
                       .c_str(),
                   stderr);
        std::fflush(stderr);
    }
    return {};
}

}  // namespace qz::engine
