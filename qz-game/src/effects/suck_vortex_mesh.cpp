/*
 * Turns the rings of a vortex into the quads that face the eye. Each strip joins a ring to the one
 * before it, and the segment loop goes once round the closed ring, testing every quad before it is
 * emitted. The vortex is only read, and the result is rebuilt for each eye position.
 */
#include "qz-game/src/effects/suck_vortex_mesh.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kVortexColour = 0x00404040u;
constexpr int16_t kVortexFullLight = 64;
constexpr uint32_t kVortexMouthAlpha = 0x20;

VortexVec vortex_sub(const VortexVec& a, const VortexVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Clamping before the cast keeps a negative light from turning into a huge unsigned value: -5
// gives 0 and 90 gives 64.
uint32_t vortex_alpha(int16_t light) {
    return wrapping_cast<uint32_t>(int32_t{std::clamp<int16_t>(light, 0, kVortexFullLight)});
}

}  // namespace

std::vector<FxPrim> build_suck_vortex_mesh(const SuckVortex& vortex, const VortexVec& eye) {
    std::vector<FxPrim> out;
    for (size_t j = 1; j < kVortexSpinePoints; ++j) {
        const auto& ring = at(vortex.rings, j);
        const auto& inner = at(vortex.rings, j - 1);
        // This is v at the strip's outer edge. Strip 2 runs from 0.3 to 0.6 plus the scroll,
        // starting where strip 1 ends, so the texture meets along the shared ring.
        const float v = static_cast<float>(j) * kVortexStripV + vortex.scroll_a_prev;
        float u = at(vortex.ring_phase, j);
        uint32_t outer_alpha = vortex_alpha(at(vortex.ring_light, j));
        uint32_t inner_alpha = vortex_alpha(at(vortex.ring_light, j - 1));
        // The two ends override the ring light, so the far edge fades out completely and the mouth
        // keeps a fixed alpha.
        if (j == kVortexSpinePoints - 1) outer_alpha = 0;
        if (j == 1) inner_alpha = kVortexMouthAlpha;
        for (size_t k = 1; k <= kVortexRingPoints; ++k) {
            // The remainder closes the ring: the last segment joins the last point to point 0.
            const size_t next = k % kVortexRingPoints;
            const VortexVec& a = at(ring, k - 1);
            const VortexVec& b = at(ring, next);
            const VortexVec& c = at(inner, k - 1);
            const VortexVec& d = at(inner, next);
            const VortexVec ab = vortex_sub(a, b);
            const VortexVec cb = vortex_sub(c, b);
            const VortexVec n{ab[1] * cb[2] - ab[2] * cb[1], ab[2] * cb[0] - ab[0] * cb[2],
                              ab[0] * cb[1] - ab[1] * cb[0]};
            const VortexVec be = vortex_sub(b, eye);
            // Only the sign matters, so the normal is left unnormalised. A segment collapsed to a
            // line has a zero normal and is dropped.
            if (be[0] * n[0] + be[1] * n[1] + be[2] * n[2] > 0.0f) {
                FxPrim q;
                q.corners = {a, b, c, d};
                q.uv = {{{v, u}, {v, u + kVortexSegmentU}, {v - kVortexStripV, u}, {v - kVortexStripV, u + kVortexSegmentU}}};
                // The alpha goes into the empty top byte: a full light of 64 gives 0x40404040.
                const uint32_t outer = kVortexColour | outer_alpha << 24;
                const uint32_t near = kVortexColour | inner_alpha << 24;
                q.colours = {outer, outer, near, near};
                out.push_back(q);
            }
            u = u + kVortexSegmentU;
        }
    }
    return out;
}

}  // namespace qz::game
