#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

MorphVec rm_add(const MorphVec& a, const MorphVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
MorphVec rm_sub(const MorphVec& a, const MorphVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
MorphVec rm_scale(const MorphVec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
MorphVec rm_cross(const MorphVec& a, const MorphVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float rm_dot(const MorphVec& a, const MorphVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The unit vector along a; zero for a zero vector.
MorphVec rm_unit(const MorphVec& a) {
    const float l = host::sqrt_f32(rm_dot(a, a));
    if (l == 0.0f) return {};
    return {a[0] / l, a[1] / l, a[2] / l};
}

constexpr std::array<std::array<float, 2>, 4> kRmSquareUv{{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};

// The square about p of half-size s on the axes u and v.
std::array<MorphVec, 4> rm_square(const MorphVec& p, float s, const MorphVec& u, const MorphVec& v) {
    const MorphVec su = rm_scale(u, s), sv = rm_scale(v, s);
    return {rm_add(rm_sub(p, su), sv), rm_sub(rm_sub(p, su), sv), rm_add(rm_add(p, su), sv),
            rm_sub(rm_add(p, su), sv)};
}

FxKeyedQuad rm_quad(uint64_t key, const std::array<MorphVec, 4>& corners, const std::array<uint32_t, 4>& colours,
                    const std::array<std::array<float, 2>, 4>& uv) {
    FxKeyedQuad q;
    q.texture = key;
    q.prim.corners = corners;
    q.prim.colours = colours;
    q.prim.uv = uv;
    return q;
}

constexpr float kRmTubeStep = 0.066667f;
constexpr float kRmTubeV = 0.05f;

}  // namespace

std::vector<FxPrim> build_zazaroz_ring_mesh(const ZazarozRingMeshInput& rings) {
    std::vector<FxPrim> out;
    const MorphVec n = rm_unit(rm_cross(rings.ring_axis, rings.ring_back));
    const MorphVec r = rm_cross(n, rings.ring_axis);
    for (const ZazarozRingRecord& ring : rings.rings) {
        if (ring.active == 0) continue;
        const float u = std::min(static_cast<float>(ring.life) * rings.ring_rate, 1.0f);
        const float s = 10.0f - 9.7f * u;
        const uint32_t a = saturating_cast<uint32_t>(static_cast<float>(ring.ring_word) * u) & 0xffu;
        const MorphVec c = rm_add(rings.ring_center, rm_scale(rings.ring_axis, ring.radius));
        const MorphVec sr = rm_scale(r, s), sn = rm_scale(n, s);
        FxPrim q;
        q.corners = {rm_sub(rm_add(c, sr), sn), rm_sub(rm_sub(c, sr), sn), rm_add(rm_add(c, sr), sn),
                     rm_add(rm_sub(c, sr), sn)};
        q.uv = kRmSquareUv;
        q.colours.fill((a << 24) | 0x7f5050u);
        out.push_back(q);
    }
    return out;
}

bool morph_tube_faces(const MorphVec& q, const MorphVec& p1, const MorphVec& p2, const MorphVec& eye) {
    const float facing = rm_dot(rm_sub(q, eye), rm_cross(rm_sub(p1, q), rm_sub(p2, q)));
    return facing > 0.0f || std::isnan(facing);
}

std::vector<FxKeyedQuad> build_reactive_ring_mesh(const MorphBeam& beam, const MorphVec& eye) {
    std::vector<FxKeyedQuad> out;
    out.reserve(2 * 21 + kMorphPulses + 2 + 2 * (kMorphRings - 2) * kMorphRingPoints);
    const uint32_t k = beam.gold_beam == 1 ? kMorphGoldColour : kMorphColour;
    const uint32_t k0 = k & 0x7f7f7fu;
    // 1. The strands.
    const std::array<uint32_t, 2> strand_colour{0x7f2020u, 0x20207fu};
    for (size_t s = 0; s < 2; ++s)
        fx_strip_prims(out, beam.strands[s], kMorphStrandPoints, {0.05f, 0.4f, 0.9f}, {128, 64},
                       {0x7f7f7fu, strand_colour[s]}, beam.strand_scroll, eye);
    // 2. The pulse discs.
    for (const MorphPulse& p : beam.pulses) {
        if (p.active != 1) continue;
        const MorphVec u = rm_unit(rm_cross(beam.gravity_dir, p.direction));
        const MorphVec v = rm_cross(u, p.direction);
        const uint32_t a = static_cast<uint32_t>(saturating_cast<int32_t>(p.alpha)) & 0xffu;
        std::array<uint32_t, 4> colours{};
        colours.fill(k0 | (a << 24));
        out.push_back(rm_quad(morph_key::kPulse, rm_square(p.position, p.size, u, v), colours, kRmSquareUv));
    }
    // 3. The flare at the muzzle, facing the eye.
    const MorphVec w = rm_unit(rm_sub(eye, beam.flare_point));
    const MorphVec fu = rm_unit(rm_cross(beam.gravity_dir, w));
    const MorphVec fv = rm_cross(fu, w);
    out.push_back(rm_quad(morph_key::kFlare, rm_square(beam.flare_point, 0.4f, fu, fv),
                          {0x7f207f7fu, 0x7f207f7fu, 0x7f207f7fu, 0x7f207f7fu}, kRmSquareUv));
    out.push_back(rm_quad(morph_key::kFlare, rm_square(beam.flare_point, 0.1f, fu, fv),
                          {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu}, kRmSquareUv));
    // 4. The tube: ring pairs 1-2 to 10-11, each point's segment when it
    // faces the eye, two layers of their own v.
    float u_k = beam.tube_u;
    for (size_t ring = 2; ring < kMorphRings; ++ring) {
        const auto& near_ring = beam.rings[ring];
        const auto& back_ring = beam.rings[ring - 1];
        const uint32_t front = ring + 1 == kMorphRings ? k0 : k;
        const std::array<uint32_t, 4> colours{front, front, k, k};
        const float u_b = u_k - kRmTubeStep;
        for (size_t m = 0; m < kMorphRingPoints; ++m) {
            const float v_a = beam.tube_v[0] + kRmTubeV * static_cast<float>(m);
            const float v_b = beam.tube_v[1] + kRmTubeV * static_cast<float>(m);
            const size_t next = m + 1 == kMorphRingPoints ? 0 : m + 1;
            if (morph_tube_faces(near_ring[next], near_ring[m], back_ring[m], eye)) {
                const std::array<MorphVec, 4> corners{near_ring[m], near_ring[next], back_ring[m], back_ring[next]};
                out.push_back(rm_quad(morph_key::kTube, corners, colours,
                                      {{{u_k, v_a}, {u_k, v_a + kRmTubeV}, {u_b, v_a}, {u_b, v_a + kRmTubeV}}}));
                out.push_back(rm_quad(morph_key::kTube, corners, colours,
                                      {{{u_k, v_b}, {u_k, v_b + kRmTubeV}, {u_b, v_b}, {u_b, v_b + kRmTubeV}}}));
            }
        }
        u_k += kRmTubeStep;
    }
    return out;
}

}  // namespace qz::game
