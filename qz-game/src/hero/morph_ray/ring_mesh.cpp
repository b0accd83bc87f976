/*
 * Turns effect state into textured quads for drawing, without changing that state. One path copies
 * the taunt rings into a small input record and builds a square for each active ring. The other
 * builds the morph beam in a fixed order: strands, pulse discs, muzzle flare, then the tube. The
 * eye position turns the flare and decides which tube segments are kept.
 */
#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"

namespace qz::game {

namespace {


// In the corner order of rm_square: the first two share one edge and the last two the opposite
// one, so the order zigzags and does not run round the outline.
constexpr std::array<std::array<float, 2>, 4> kRmSquareUv{{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};

// The square about p of half-size s on the axes u and v.
std::array<MorphVec, 4> rm_square(const MorphVec& p, float s, const MorphVec& u, const MorphVec& v) {
    // Corners come out as -u+v, -u-v, +u+v, +u-v. The texture pairs depend on this order.
    const MorphVec su = hv::scale(u, s), sv = hv::scale(v, s);
    return {hv::add(hv::sub(p, su), sv), hv::sub(hv::sub(p, su), sv), hv::add(hv::add(p, su), sv),
            hv::sub(hv::add(p, su), sv)};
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

// Texture steps of the tube: u moves by the first from ring to ring, v by the second from point to
// point.
constexpr float kRmTubeStep = 0.066667f;
constexpr float kRmTubeV = 0.05f;

}  // namespace

ZazarozRingMeshInput zazaroz_ring_mesh_input(const ZazarozState& z) {
    ZazarozRingMeshInput in;
    for (size_t i = 0; i < kTauntRings; ++i) {
        const TauntRing& r = at(z.taunt_rings, i);
        // The casts keep the low 16 bits, so a value above 32767 would turn negative.
        at(in.rings, i) = {r.radius, wrapping_cast<int16_t>(r.life), wrapping_cast<int16_t>(r.ring_word), r.active};
    }
    in.ring_rate = z.ring_rate;
    in.ring_center = z.ring_center;
    in.ring_axis = z.ring_axis;
    in.ring_back = z.ring_back;
    return in;
}

std::vector<FxPrim> build_zazaroz_ring_mesh(const ZazarozRingMeshInput& rings) {
    std::vector<FxPrim> out;
    // Two axes across the ring axis: n is perpendicular to both axis and back, r to n and the
    // axis. The squares therefore stand square to the axis.
    const MorphVec n = hv::unit_divided(hv::cross(rings.ring_axis, rings.ring_back));
    const MorphVec r = hv::cross(n, rings.ring_axis);
    for (const ZazarozRingRecord& ring : rings.rings) {
        if (ring.active == 0) continue;
        // The smaller of the two, 1 when the product is not a number.
        const float p = static_cast<float>(ring.life) * rings.ring_rate;
        const float u = p < 1.0f ? p : 1.0f;
        // The square grows as life runs out: half-size 0.3 at u = 1, 5.15 at 0.5 and 10 at 0.
        const float s = 10.0f - 9.7f * u;
        // Alpha falls with life: a ring word of 128 at u = 0.5 gives 64. Only the low 8 bits are
        // kept, so 300 would wrap to 44.
        const uint32_t a = saturating_cast<uint32_t>(static_cast<float>(ring.ring_word) * u) & 0xffu;
        const MorphVec c = hv::add(rings.ring_center, hv::scale(rings.ring_axis, ring.radius));
        const MorphVec sr = hv::scale(r, s), sn = hv::scale(n, s);
        FxPrim q;
        q.corners = {hv::sub(hv::add(c, sr), sn), hv::sub(hv::sub(c, sr), sn), hv::add(hv::add(c, sr), sn),
                     hv::add(hv::sub(c, sr), sn)};
        q.uv = kRmSquareUv;
        q.colours.fill((a << 24) | 0x7f5050u);
        out.push_back(q);
    }
    return out;
}

bool morph_tube_faces(const MorphVec& q, const MorphVec& p1, const MorphVec& p2, const MorphVec& eye) {
    // The sign of a triple product, so the winding of the points matters. With q at the origin,
    // the eye at (0,0,5), p1 at (0,1,0) and p2 at (1,0,0) it is 5 and the segment is kept;
    // swapping p1 and p2 gives -5. Edge-on, at 0, it is dropped, while NaN keeps it.
    const float facing = hv::dot(hv::sub(q, eye), hv::cross(hv::sub(p1, q), hv::sub(p2, q)));
    return facing > 0.0f || std::isnan(facing);
}

std::vector<FxKeyedQuad> build_reactive_ring_mesh(const MorphBeam& beam, const MorphVec& eye) {
    std::vector<FxKeyedQuad> out;
    out.reserve(2 * 21 + kMorphPulses + 2 + 2 * (kMorphRings - 2) * kMorphRingPoints);
    const uint32_t k = beam.gold_beam == 1 ? kMorphGoldColour : kMorphColour;
    // Clearing the top byte leaves alpha 0, so a pulse can put its own alpha in and the tube can
    // fade out.
    const uint32_t k0 = k & 0x7f7f7fu;
    // 1. The strands.
    const std::array<uint32_t, 2> strand_colour{0x7f2020u, 0x20207fu};
    for (size_t s = 0; s < 2; ++s)
        fx_strip_prims(out, beam.strands[s], kMorphStrandPoints, {0.05f, 0.4f, 0.9f}, {128, 64},
                       {0x7f7f7fu, strand_colour[s]}, beam.strand_scroll, eye);
    // 2. The pulse discs.
    for (const MorphPulse& p : beam.pulses) {
        if (p.active != 1) continue;
        // Both axes are perpendicular to the pulse's direction, so the disc lies across its path.
        const MorphVec u = hv::unit_divided(hv::cross(beam.gravity_dir, p.direction));
        const MorphVec v = hv::cross(u, p.direction);
        // The low byte of the whole number is taken, so alpha is not clamped: 300 becomes 44 and
        // -1 becomes 255.
        const uint32_t a = static_cast<uint32_t>(saturating_cast<int32_t>(p.alpha)) & 0xffu;
        std::array<uint32_t, 4> colours{};
        colours.fill(k0 | (a << 24));
        out.push_back(rm_quad(morph_key::kPulse, rm_square(p.position, p.size, u, v), colours, kRmSquareUv));
    }
    // 3. The flare at the muzzle, facing the eye.
    const MorphVec w = hv::unit_divided(hv::sub(eye, beam.flare_point));
    const MorphVec fu = hv::unit_divided(hv::cross(beam.gravity_dir, w));
    const MorphVec fv = hv::cross(fu, w);
    out.push_back(rm_quad(morph_key::kFlare, rm_square(beam.flare_point, 0.4f, fu, fv),
                          {0x7f207f7fu, 0x7f207f7fu, 0x7f207f7fu, 0x7f207f7fu}, kRmSquareUv));
    // A small white square at the same point, pushed after the large coloured one.
    out.push_back(rm_quad(morph_key::kFlare, rm_square(beam.flare_point, 0.1f, fu, fv),
                          {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu}, kRmSquareUv));
    // 4. The tube: ring pairs 1-2 to 10-11, each point's segment when it
    // faces the eye, two layers of their own v.
    float u_k = beam.tube_u;
    // Each ring is joined to the one before it, starting with rings 1 and 2; ring 0 takes no part.
    for (size_t ring = 2; ring < kMorphRings; ++ring) {
        const auto& near_ring = beam.rings[ring];
        const auto& back_ring = beam.rings[ring - 1];
        // The last ring's edge has alpha 0, so the tube fades out there.
        const uint32_t front = ring + 1 == kMorphRings ? k0 : k;
        const std::array<uint32_t, 4> colours{front, front, k, k};
        const float u_b = u_k - kRmTubeStep;
        for (size_t m = 0; m < kMorphRingPoints; ++m) {
            const float v_a = beam.tube_v[0] + kRmTubeV * static_cast<float>(m);
            const float v_b = beam.tube_v[1] + kRmTubeV * static_cast<float>(m);
            // The last point joins back to point 0 and closes the tube, while v runs on by one
            // more step instead of jumping back to its start.
            const size_t next = m + 1 == kMorphRingPoints ? 0 : m + 1;
            if (morph_tube_faces(near_ring[next], near_ring[m], back_ring[m], eye)) {
                const std::array<MorphVec, 4> corners{near_ring[m], near_ring[next], back_ring[m], back_ring[next]};
                out.push_back(rm_quad(morph_key::kTube, corners, colours,
                                      {{{u_k, v_a}, {u_k, v_a + kRmTubeV}, {u_b, v_a}, {u_b, v_a + kRmTubeV}}}));
                // The same corners again with the second v offset, so the two layers can scroll
                // apart.
                out.push_back(rm_quad(morph_key::kTube, corners, colours,
                                      {{{u_k, v_b}, {u_k, v_b + kRmTubeV}, {u_b, v_b}, {u_b, v_b + kRmTubeV}}}));
            }
        }
        // This is next segment's u and this one's becomes its back edge, so the texture meets at
        // the shared ring. It advances even when no segment was kept.
        u_k += kRmTubeStep;
    }
    return out;
}

}  // namespace qz::game
