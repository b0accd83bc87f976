/*
 * Turns a TeslaBeam into a flat list of textured quads that face the eye, keeping no state between
 * calls. build_tesla_beam_mesh sends the beam, its displaced copy and the side arcs through
 * fx_strip_prims, then adds the muzzle squares itself. fx_strip_prims lays ribbons along a row of
 * points and glows after them, with end fades from tm_fade. Quads are only appended, so the order
 * of the calls is the drawing order.
 */
#include "qz-game/src/hero_state/tesla_mesh.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"

namespace qz::game {

namespace {


// The two are joined by OR, so the colour's high byte must be clear for the alpha to come out as
// given: 0x7f7f7f with alpha 128 gives 0x807f7f7f.
uint32_t tm_alpha(uint32_t colour, uint32_t alpha) { return (alpha << 24) | colour; }

FxKeyedQuad tm_quad(uint64_t texture, const std::array<TeslaVec, 4>& corners, const std::array<uint32_t, 4>& colours,
                    const std::array<std::array<float, 2>, 4>& uv) {
    FxKeyedQuad q;
    q.texture = texture;
    q.prim.corners = corners;
    q.prim.colours = colours;
    q.prim.uv = uv;
    return q;
}

// The colours of quad i of m: fading in on the first, out on the last.
std::array<uint32_t, 4> tm_fade(size_t i, size_t m, uint32_t colour, uint32_t alpha) {
    const uint32_t none = tm_alpha(colour, 0);
    const uint32_t full = tm_alpha(colour, alpha);
    // This test comes first, so a lone quad (m = 1) fades in and ends at full strength.
    if (i == 0) return {none, none, full, full};
    if (i + 1 == m) return {full, full, none, none};
    return {full, full, full, full};
}

}  // namespace

void fx_strip_prims(std::vector<FxKeyedQuad>& out, std::span<const TeslaVec> points, size_t count,
                    const StripStyle& style, std::array<uint32_t, 2> alphas, std::array<uint32_t, 2> colours,
                    float u_start, const TeslaVec& eye) {
    const size_t n = std::min(count, points.size());
    if (n < 2) return;
    // 1. The ribbon's side vectors, for every point that starts a segment.
    std::vector<TeslaVec> side(n - 1);
    // The cross product is at right angles to both the segment and the sight line, which turns the
    // ribbon's flat face to the eye.
    for (size_t i = 0; i + 1 < n; ++i)
        side[i] = hv::scale(hv::unit(hv::cross(hv::sub(points[i + 1], points[i]), hv::sub(points[i], eye))),
                           style.ribbon_width);
    // 2. The ribbon: every segment but the last.
    const std::array<std::array<float, 2>, 4> ribbon_uv{{{u_start, 0.0f}, {u_start, 1.0f}, {u_start + 1.0f, 0.0f},
                                                         {u_start + 1.0f, 1.0f}}};
    // A ribbon needs a side vector at both ends and the last point has none, so 20 points give 18
    // ribbons and 2 points give none.
    const size_t ribbons = n - 2;
    for (size_t i = 0; i < ribbons; ++i) {
        const TeslaVec& p = points[i];
        const TeslaVec& q = points[i + 1];
        out.push_back(tm_quad(tesla_key::kRibbon,
                              {hv::add(p, side[i]), hv::sub(p, side[i]), hv::add(q, side[i + 1]), hv::sub(q, side[i + 1])},
                              tm_fade(i, ribbons, colours[0], alphas[0]), ribbon_uv));
    }
    // 3. The glow: every segment, each seen from the eye at the length of
    // its farther end.
    const std::array<std::array<float, 2>, 4> glow_uv{{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    const size_t glows = n - 1;
    for (size_t i = 0; i < glows; ++i) {
        TeslaVec a = hv::sub(points[i], eye);
        TeslaVec b = hv::sub(points[i + 1], eye);
        const float la = hv::length(a);
        const float lb = hv::length(b);
        // The nearer end is pushed out along its own sight line: with lengths 3 and 6 the first is
        // doubled. The inner tests keep a point at the eye from dividing by zero.
        if (la < lb) {
            if (la != 0.0f) a = hv::scale(a, lb / la);
        } else if (lb < la) {
            if (lb != 0.0f) b = hv::scale(b, la / lb);
        }
        const TeslaVec along = hv::sub(b, a);
        // The quad passes both ends of the segment by the stretch: at 0.9 a segment of length 1
        // gets a quad 2.8 long.
        const TeslaVec q0 = hv::sub(hv::add(eye, a), hv::scale(along, style.glow_stretch));
        const TeslaVec q1 = hv::add(hv::add(eye, b), hv::scale(along, style.glow_stretch));
        const TeslaVec t = hv::scale(hv::unit(hv::cross(hv::sub(eye, q0), along)), style.glow_width);
        out.push_back(tm_quad(tesla_key::kGlow, {hv::add(q0, t), hv::sub(q0, t), hv::add(q1, t), hv::sub(q1, t)},
                              tm_fade(i, glows, colours[1], alphas[1]), glow_uv));
    }
}

std::vector<FxKeyedQuad> build_tesla_beam_mesh(const TeslaBeam& beam, const TeslaVec& eye, const TeslaVec& down) {
    std::vector<FxKeyedQuad> out;
    const size_t n = std::min<size_t>(beam.point_count, kTeslaPoints);
    const std::array<uint32_t, 2> colours{0x7f7f7fu, beam.colour};
    fx_strip_prims(out, beam.points, n, {0.05f, 0.4f, 0.9f}, {128, 64}, colours, beam.scroll, eye);
    fx_strip_prims(out, beam.draw_points, n, {0.05f, 0.3f, 0.1f}, {16, 32}, colours, beam.scroll, eye);
    for (size_t p = 0; p < kTeslaArcs; ++p) {
        // The stored word is read as signed, so 0xffff counts as -1 and gives alpha 0; the arc's
        // quads are still appended.
        const int16_t glow = static_cast<int16_t>(beam.arc_glow[p]);
        const uint32_t g = glow > 0 ? static_cast<uint32_t>(glow) : 0u;
        fx_strip_prims(out, beam.arcs[p], kTeslaArcPoints, {0.05f, 0.3f, 0.2f}, {g, g}, colours, beam.scroll, eye);
    }
    // The muzzle squares, facing the eye a little in front of the start.
    const TeslaVec h = hv::add(beam.start, hv::scale(hv::unit(hv::sub(eye, beam.start)), 0.3f));
    const TeslaVec w = hv::unit(hv::sub(eye, h));
    const TeslaVec a = hv::unit(hv::cross(w, down));
    // w and a are unit vectors at right angles, so b already has unit length.
    const TeslaVec b = hv::cross(w, a);
    const std::array<std::array<float, 2>, 4> uv{{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
    for (const auto& [s, colour] : {std::pair{0.1f, 0x307f7f7fu}, std::pair{0.35f, beam.colour | 0x7f000000u}}) {
        const TeslaVec sa = hv::scale(a, s);
        const TeslaVec sb = hv::scale(b, s);
        out.push_back(tm_quad(tesla_key::kMuzzle,
                              {hv::add(hv::add(h, sa), sb), hv::add(hv::sub(h, sa), sb), hv::sub(hv::add(h, sa), sb),
                               hv::sub(hv::sub(h, sa), sb)},
                              {colour, colour, colour, colour}, uv));
    }
    return out;
}

}  // namespace qz::game
