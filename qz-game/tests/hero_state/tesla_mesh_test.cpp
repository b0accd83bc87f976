// The Tesla beam's quads: the ribbon and glow corners and the muzzle square
// against worked figures, the quad counts and fades by the number of points,
// the order of the list, the arcs' glow, degenerate points, and the strip
// builder against a plainly written model on random polylines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "qz-game/src/hero_state/tesla_mesh.hpp"

namespace qz::game::test {
namespace {

void tm_expect_near(const TeslaVec& got, const TeslaVec& want, const char* what) {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 5e-4f) << what << " lane " << k;
}

// Points lie one unit apart on the x axis, so segment directions are (1, 0, 0) and the cross
// products can be worked by hand.
std::vector<TeslaVec> tm_line(size_t n) {
    std::vector<TeslaVec> p;
    for (size_t i = 0; i < n; ++i) p.push_back({static_cast<float>(i), 0.0f, 0.0f});
    return p;
}

TEST(TeslaStrip, TheFirstRibbonAndGlowQuadsHaveTheWorkedCorners) {
    std::vector<FxKeyedQuad> out;
    const std::vector<TeslaVec> line = tm_line(6);
    // The style's braces are ribbon half-width, glow half-width and glow stretch. The pairs after
    // it are alphas and colours, ribbon first, then come the texture scroll and the eye.
    fx_strip_prims(out, line, 6, {0.05f, 0.4f, 0.9f}, {128, 64}, {0x7f7f7fu, 0x207f20u}, 0.5f, {0.0f, 0.0f, 10.0f});
    // Six points give n - 2 = 4 ribbons, listed first, and n - 1 = 5 glows, so the first glow sits
    // at index 4.
    ASSERT_EQ(out.size(), 4u + 5u);
    const FxKeyedQuad& ribbon = out[0];
    EXPECT_EQ(ribbon.texture, tesla_key::kRibbon);
    // The side vector is (1, 0, 0) x (point - eye) = (1, 0, 0) x (0, 0, -10) = (0, 10, 0), which
    // scales to 0.05 along +y. Corners 0 and 1 are the start plus and minus that side, 2 and 3 the
    // same at the next point.
    const std::array<TeslaVec, 4> rc{{{0, 0.05f, 0}, {0, -0.05f, 0}, {1, 0.05f, 0}, {1, -0.05f, 0}}};
    for (size_t k = 0; k < 4; ++k) tm_expect_near(ribbon.prim.corners[k], rc[k], "ribbon");
    // Along the ribbon u starts at the scroll, 0.5, and grows by 1 for each point. A glow quad
    // instead spans the whole texture from 0 to 1, whatever the scroll.
    EXPECT_EQ(ribbon.prim.uv, (std::array<std::array<float, 2>, 4>{{{0.5f, 0}, {0.5f, 1}, {1.5f, 0}, {1.5f, 1}}}));
    const FxKeyedQuad& glow = out[4];
    EXPECT_EQ(glow.texture, tesla_key::kGlow);
    // The ends lie 10 and sqrt(101) = 10.0499 from the eye, so the nearer one is pushed out to z =
    // -0.0499. The segment is then d = (1, 0, 0.0499), and stretching by 0.9 d at both ends gives
    // x = -0.9 and 1.9, z = -0.0948 and 0.0449.
    const std::array<TeslaVec, 4> gc{
        {{-0.9f, 0.4f, -0.095f}, {-0.9f, -0.4f, -0.095f}, {1.9f, 0.4f, 0.045f}, {1.9f, -0.4f, 0.045f}}};
    for (size_t k = 0; k < 4; ++k) tm_expect_near(glow.prim.corners[k], gc[k], "glow");
    EXPECT_EQ(glow.prim.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
}

TEST(TeslaStrip, FadesInAndOutByTheNumberOfPoints) {
    constexpr uint32_t c = 0x7f7f7fu, g = 0x207f20u;
    // The shift binds before the or, so r1 is c with alpha 128 in the top byte. The names ending
    // in 0 have alpha 0, the faded end of a strip.
    constexpr uint32_t r0 = c, r1 = c | 128u << 24, g0 = g, g1 = g | 64u << 24;
    using Colours = std::array<uint32_t, 4>;
    // Corner colours run start, start, end, end. Where a strip has a single ribbon or glow, the
    // fade in wins and its end keeps full alpha. A list left empty although quads are expected, as
    // for the glows at 9 points, leaves their colours unchecked, while the size check still counts
    // them.
    struct Case {
        size_t count;
        std::vector<Colours> ribbons, glows;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {}, {}},
        {2, {}, {{g0, g0, g1, g1}}},
        {3, {{r0, r0, r1, r1}}, {{g0, g0, g1, g1}, {g1, g1, g0, g0}}},
        {4, {{r0, r0, r1, r1}, {r1, r1, r0, r0}}, {{g0, g0, g1, g1}, {g1, g1, g1, g1}, {g1, g1, g0, g0}}},
        {5,
         {{r0, r0, r1, r1}, {r1, r1, r1, r1}, {r1, r1, r0, r0}},
         {{g0, g0, g1, g1}, {g1, g1, g1, g1}, {g1, g1, g1, g1}, {g1, g1, g0, g0}}},
        {9, {{r0, r0, r1, r1}, {r1, r1, r1, r1}, {r1, r1, r0, r0}}, {}},  // clamped to the 5 points
    };
    const std::vector<TeslaVec> line = tm_line(5);
    for (const Case& k : cases) {
        std::vector<FxKeyedQuad> out;
        fx_strip_prims(out, line, k.count, {0.05f, 0.4f, 0.9f}, {128, 64}, {c, g}, 0.0f, {0.0f, 3.0f, 10.0f});
        // The expected counts use the same clamp as the strip: asking for 9 of 5 points gives 3
        // ribbons and 4 glows.
        const size_t n = std::min<size_t>(k.count, 5);
        // The guards keep the unsigned subtraction from wrapping to a huge count at 0 or 1 points.
        const size_t ribbons = n >= 3 ? n - 2 : 0, glows = n >= 2 ? n - 1 : 0;
        // This must be fatal, because the loops below index out by the expected counts.
        ASSERT_EQ(out.size(), ribbons + glows) << k.count;
        for (size_t i = 0; i < k.ribbons.size(); ++i) {
            EXPECT_EQ(out[i].texture, tesla_key::kRibbon) << k.count;
            EXPECT_EQ(out[i].prim.colours, k.ribbons[i]) << k.count << " ribbon " << i;
        }
        for (size_t i = 0; i < k.glows.size(); ++i) {
            EXPECT_EQ(out[ribbons + i].texture, tesla_key::kGlow) << k.count;
            EXPECT_EQ(out[ribbons + i].prim.colours, k.glows[i]) << k.count << " glow " << i;
        }
    }
}

TEST(TeslaStrip, PointsAtTheEyeGiveZeroWidthQuadsAndNoNaN) {
    std::vector<FxKeyedQuad> out;
    const TeslaVec eye{2.0f, 2.0f, 2.0f};
    // Four equal points make every segment and every eye vector zero, so each cross product is
    // zero too. Normalising one without a zero check would give NaN; with it the 2 ribbons and 3
    // glows collapse exactly onto the eye.
    const std::vector<TeslaVec> same(4, eye);
    fx_strip_prims(out, same, 4, {0.05f, 0.4f, 0.9f}, {128, 64}, {1, 2}, 0.0f, eye);
    ASSERT_EQ(out.size(), 5u);
    for (const FxKeyedQuad& q : out)
        for (const TeslaVec& corner : q.prim.corners) EXPECT_EQ(corner, eye);
    // One end of a segment at the eye: the other end is not scaled to it.
    out.clear();
    // The middle point has distance 0 from the eye, so matching it to the other end's distance
    // would compute 0 * (2 / 0), which is NaN. Both segments touch that point, one at its end and
    // one at its start, so both branches of the scaling are exercised.
    const std::vector<TeslaVec> through{{4, 2, 2}, eye, {2, 5, 2}};
    fx_strip_prims(out, through, 3, {0.05f, 0.4f, 0.9f}, {128, 64}, {1, 2}, 0.0f, eye);
    ASSERT_EQ(out.size(), 3u);
    for (const FxKeyedQuad& q : out)
        for (const TeslaVec& corner : q.prim.corners)
            for (float x : corner) EXPECT_TRUE(std::isfinite(x));
}

// ---- Against a plain model -------------------------------------------------------------

struct PlainV {
    float x, y, z;
};
// Converts to the model's own type, so that the model shares no vector arithmetic with the code
// under test.
PlainV pv(const TeslaVec& v) { return {v[0], v[1], v[2]}; }
PlainV operator+(PlainV a, PlainV b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
PlainV operator-(PlainV a, PlainV b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
PlainV operator*(PlainV a, float s) { return {a.x * s, a.y * s, a.z * s}; }
PlainV plain_cross(PlainV a, PlainV b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float plain_len(PlainV a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A zero vector stays zero instead of becoming NaN. The scaling multiplies by the reciprocal;
// dividing each lane by l can round differently and would upset the bit-for-bit comparison.
PlainV plain_unit(PlainV a) {
    const float l = plain_len(a);
    return l == 0.0f ? PlainV{0, 0, 0} : a * (1.0f / l);
}

// The strip as written out: side vectors, ribbon corners, glow corners.
std::vector<std::array<PlainV, 4>> plain_strip(const std::vector<TeslaVec>& pts, StripStyle st, PlainV eye) {
    std::vector<std::array<PlainV, 4>> quads;
    const size_t n = pts.size();
    // The side is perpendicular to both the segment and the line from the eye, which turns the
    // ribbon's face to the viewer. It reads pts[i + 1], so i must not be the last point.
    auto side = [&](size_t i) {
        return plain_unit(plain_cross(pv(pts[i + 1]) - pv(pts[i]), pv(pts[i]) - eye)) * st.ribbon_width;
    };
    // The loop stops two short because side(i + 1) reads pts[i + 2]; the last segment therefore
    // gets no ribbon. Neighbouring ribbons use the same side vector at their common point, so
    // their edges meet without a gap.
    for (size_t i = 0; i + 2 < n; ++i) {
        const PlainV a = side(i), b = side(i + 1);
        quads.push_back({pv(pts[i]) + a, pv(pts[i]) - a, pv(pts[i + 1]) + b, pv(pts[i + 1]) - b});
    }
    // Each segment gets a glow, the last included, since this needs just its own two ends.
    for (size_t i = 0; i + 1 < n; ++i) {
        PlainV a = pv(pts[i]) - eye, b = pv(pts[i + 1]) - eye;
        const float la = plain_len(a), lb = plain_len(b);
        // The nearer end moves out along its line of sight to the farther end's distance. Both
        // tests use the original lengths and exclude each other, so at most one end moves. An end
        // on the eye has no direction to scale and stays put.
        if (la < lb && la != 0.0f) a = a * (lb / la);
        if (lb < la && lb != 0.0f) b = b * (la / lb);
        const PlainV d = b - a;
        // The quad overshoots each end by glow_stretch times d, so at 0.9 it is 2.8 times as long
        // as d and overlaps its neighbours.
        const PlainV q0 = eye + a - d * st.glow_stretch, q1 = eye + b + d * st.glow_stretch;
        // One width vector, taken at q0, serves both ends, so the glow's long edges are parallel,
        // unlike a ribbon's.
        const PlainV t = plain_unit(plain_cross(eye - q0, d)) * st.glow_width;
        quads.push_back({q0 + t, q0 - t, q1 + t, q1 - t});
    }
    return quads;
}

TEST(TeslaStrip, MatchesAPlainModelBitForBitOnRandomPolylines) {
    // A fixed seed repeats the same polylines from run to run, so a failing run number can be
    // found again.
    std::mt19937 gen(141);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    // Two points is the shortest strip that yields anything: one glow and no ribbon.
    std::uniform_int_distribution<size_t> length(2, 20);
    for (int run = 0; run < 300; ++run) {
        std::vector<TeslaVec> pts(length(gen));
        for (TeslaVec& p : pts) p = {coord(gen), coord(gen), coord(gen)};
        const TeslaVec eye{coord(gen), coord(gen), coord(gen)};
        const StripStyle st{0.05f, 0.3f, 0.2f};
        std::vector<FxKeyedQuad> out;
        fx_strip_prims(out, pts, pts.size(), st, {16, 32}, {5, 6}, 0.0f, eye);
        const auto want = plain_strip(pts, st, pv(eye));
        ASSERT_EQ(out.size(), want.size());
        for (size_t q = 0; q < want.size(); ++q)
            for (size_t k = 0; k < 4; ++k) {
                const TeslaVec& c = out[q].prim.corners[k];
                // Comparing bits also tells -0 from +0. It holds as long as the model performs the
                // same float operations in the same order, so an algebraically equal rewrite of
                // the plain helpers can fail here.
                ASSERT_EQ(std::bit_cast<uint32_t>(c[0]), std::bit_cast<uint32_t>(want[q][k].x)) << run << " " << q;
                ASSERT_EQ(std::bit_cast<uint32_t>(c[1]), std::bit_cast<uint32_t>(want[q][k].y)) << run << " " << q;
                ASSERT_EQ(std::bit_cast<uint32_t>(c[2]), std::bit_cast<uint32_t>(want[q][k].z)) << run << " " << q;
            }
    }
}

// ---- The beam ------------------------------------------------------------------------------

TeslaBeam tm_beam(uint16_t point_count) {
    TeslaBeam b;
    for (size_t i = 0; i < kTeslaPoints; ++i) {
        // The two polylines differ by 0.2 in y, so the beam and its displaced copy do not
        // coincide.
        b.points[i] = {static_cast<float>(i) * 0.75f, 0.0f, 1.0f};
        b.draw_points[i] = {static_cast<float>(i) * 0.75f, 0.2f, 1.0f};
    }
    for (size_t p = 0; p < kTeslaArcs; ++p)
        for (size_t k = 0; k < kTeslaArcPoints; ++k)
            b.arcs[p][k] = {static_cast<float>(k) * 0.3f, static_cast<float>(p) * 0.1f, 1.0f};
    b.arc_glow = {32, 0, 0xFFF0u, 7};  // the third reads as a negative i16
    b.point_count = point_count;
    // The top byte is 0, leaving room for each quad's alpha to be or-ed in.
    b.colour = 0x007f2020u;
    b.scroll = -0.3f;
    return b;
}

TEST(TeslaBeamMesh, ListsTheStripsInOrderThenTheMuzzleSquares) {
    struct Case {
        uint16_t point_count;
        size_t ribbons, glows;  // per beam polyline
    };
    // A beam of n points expects n - 2 ribbons and n - 1 glows, and none below the minimum. The
    // count of 300 is clamped to the 20 stored points and must list the same quads as 20.
    const Case cases[] = {{20, 18, 19}, {4, 2, 3}, {2, 0, 1}, {1, 0, 0}, {0, 0, 0}, {300, 18, 19}};
    for (const Case& c : cases) {
        const std::vector<FxKeyedQuad> out = build_tesla_beam_mesh(tm_beam(c.point_count), {0, -10, 5}, {0, 0, -1});
        std::vector<uint64_t> keys;
        // The beam and its displaced copy follow the same point count, and each lists all its
        // ribbons before its glows.
        for (int strip = 0; strip < 2; ++strip) {
            keys.insert(keys.end(), c.ribbons, tesla_key::kRibbon);
            keys.insert(keys.end(), c.glows, tesla_key::kGlow);
        }
        // An arc has 5 points whatever the beam's count, hence 3 ribbons and 4 glows. Arcs and
        // muzzle squares remain even at point count 0.
        for (size_t p = 0; p < kTeslaArcs; ++p) {
            keys.insert(keys.end(), 3, tesla_key::kRibbon);
            keys.insert(keys.end(), 4, tesla_key::kGlow);
        }
        keys.insert(keys.end(), 2, tesla_key::kMuzzle);
        ASSERT_EQ(out.size(), keys.size()) << c.point_count;
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(out[i].texture, keys[i]) << c.point_count << " " << i;
    }
}

TEST(TeslaBeamMesh, UsesEachPolylinesWidthsAlphasAndColours) {
    // Four points make each beam polyline 2 ribbons and 3 glows. The beam fills quads 0 to 4, the
    // displaced copy 5 to 9, and the arcs follow from 10 with 7 quads each.
    const TeslaBeam beam = tm_beam(4);
    const std::vector<FxKeyedQuad> out = build_tesla_beam_mesh(beam, {0, -10, 5}, {0, 0, -1});
    // The beam: ribbon alpha 128 in 0x7f7f7f, glow alpha 64 in the beam colour.
    EXPECT_EQ(out[0].prim.colours[2], 0x807f7f7fu);
    // Corner 2 is the far end of the first glow, already at full alpha; corners 0 and 1 are still
    // faded to 0. Here 64 is 0x40 in the top byte.
    EXPECT_EQ(out[2].prim.colours[2], 0x407f2020u);
    // The displaced copy: 16 and 32.
    EXPECT_EQ(out[5].prim.colours[2], 0x107f7f7fu);
    EXPECT_EQ(out[7].prim.colours[2], 0x207f2020u);
    // Ribbon half-width 0.05 on both; glow half-width 0.4 then 0.3.
    const auto half = [](const FxKeyedQuad& q) {
        // Corners 0 and 1 are one point plus and minus the side vector, so half their distance is
        // the half-width.
        const TeslaVec& a = q.prim.corners[0];
        const TeslaVec& b = q.prim.corners[1];
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
               2.0f;
    };
    EXPECT_NEAR(half(out[0]), 0.05f, 1e-6f);
    EXPECT_NEAR(half(out[2]), 0.4f, 1e-6f);
    EXPECT_NEAR(half(out[7]), 0.3f, 1e-6f);
    // The ribbons' texture runs from the scroll.
    EXPECT_EQ(out[0].prim.uv[0][0], -0.3f);
    // Arcs: the glow as both alphas; 0 and a negative glow leave every alpha 0.
    const size_t arcs = 10;
    // 0xFFF0 is -16 as a signed 16-bit value, so the third arc expects 0 and not an alpha cut from
    // its low byte.
    const std::array<uint32_t, 4> alphas{32, 0, 0, 7};
    for (size_t p = 0; p < kTeslaArcs; ++p) {
        const FxKeyedQuad& ribbon = out[arcs + 7 * p + 1];  // a middle ribbon: all four at the alpha
        // Offset 3 is the arc's first glow, which fades in from 0; offset 4 is the second, at full
        // alpha in all corners. For arc 1 that is quad 10 + 7 + 4 = 21.
        const FxKeyedQuad& glow = out[arcs + 7 * p + 4];
        EXPECT_EQ(ribbon.prim.colours[0], 0x7f7f7fu | alphas[p] << 24) << p;
        EXPECT_EQ(glow.prim.colours[0], 0x007f2020u | alphas[p] << 24) << p;
        EXPECT_NEAR(half(glow), 0.3f, 1e-6f) << p;
    }
}

// Every polyline of the beam is the strip of its own style: the beam
// (0.05, 0.4, 0.9), the displaced copy (0.05, 0.3, 0.1), the arcs (0.05, 0.3, 0.2).
TEST(TeslaBeamMesh, EachPolylineIsTheStripOfItsStyle) {
    TeslaBeam beam = tm_beam(20);
    // The y values step 0, 0.3, 0.6 and back, so the segments bend and neighbouring side vectors
    // differ, which a straight line would not test.
    for (size_t i = 0; i < kTeslaPoints; ++i)
        beam.draw_points[i] = {static_cast<float>(i) * 0.7f, 0.3f * static_cast<float>(i % 3), 1.5f};
    const TeslaVec eye{1, -10, 5};
    const std::vector<FxKeyedQuad> out = build_tesla_beam_mesh(beam, eye, {0, 0, -1});
    std::vector<std::array<PlainV, 4>> want;
    // The model takes whole arrays and does not clamp, so the beam above must use its full point
    // count. The calls below must keep the mesh's order: beam, copy, arcs.
    const auto add = [&](std::vector<TeslaVec> pts, StripStyle st) {
        const auto q = plain_strip(pts, st, pv(eye));
        want.insert(want.end(), q.begin(), q.end());
    };
    add({beam.points.begin(), beam.points.end()}, {0.05f, 0.4f, 0.9f});
    add({beam.draw_points.begin(), beam.draw_points.end()}, {0.05f, 0.3f, 0.1f});
    for (const auto& arc : beam.arcs) add({arc.begin(), arc.end()}, {0.05f, 0.3f, 0.2f});
    // The two extra quads are the muzzle squares, which the strip model does not cover.
    ASSERT_EQ(out.size(), want.size() + 2);
    for (size_t q = 0; q < want.size(); ++q)
        for (size_t k = 0; k < 4; ++k) {
            const TeslaVec& c = out[q].prim.corners[k];
            EXPECT_EQ(c, (TeslaVec{want[q][k].x, want[q][k].y, want[q][k].z})) << "quad " << q << " corner " << k;
        }
}

TEST(TeslaBeamMesh, TheMuzzleSquaresFaceTheEyeInFrontOfTheStart) {
    TeslaBeam beam = tm_beam(0);
    beam.start = {0, 0, 0};
    const std::vector<FxKeyedQuad> out = build_tesla_beam_mesh(beam, {10, 0, 0}, {0, 0, -1});
    ASSERT_GE(out.size(), 2u);
    // The squares close the list, so indexing from the end works however many strip quads come
    // before them.
    const FxKeyedQuad& small = out[out.size() - 2];
    const FxKeyedQuad& large = out[out.size() - 1];
    // The eye is on +x, so the square lies in the y-z plane at x = 0.3 with half-side 0.1. Going
    // from corner 0 to 1 flips y and from 0 to 2 flips z, matching u and v below.
    const std::array<TeslaVec, 4> want{{{0.3f, 0.1f, 0.1f}, {0.3f, -0.1f, 0.1f}, {0.3f, 0.1f, -0.1f}, {0.3f, -0.1f, -0.1f}}};
    for (size_t k = 0; k < 4; ++k) tm_expect_near(small.prim.corners[k], want[k], "small square");
    EXPECT_EQ(small.prim.colours, (std::array<uint32_t, 4>{0x307f7f7fu, 0x307f7f7fu, 0x307f7f7fu, 0x307f7f7fu}));
    EXPECT_EQ(small.prim.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}));
    tm_expect_near(large.prim.corners[3], {0.3f, -0.35f, -0.35f}, "large square");
    // The large square takes the beam's colour at alpha 0x7f, where the small one is 0x7f7f7f at
    // 0x30.
    EXPECT_EQ(large.prim.colours[0], 0x7f7f2020u);
    // An eye on the start: a square of zero size at the start, no NaN.
    const std::vector<FxKeyedQuad> at = build_tesla_beam_mesh(beam, {0, 0, 0}, {0, 0, -1});
    // NaN compares unequal to everything, so this equality also rules it out.
    for (const TeslaVec& c : at.back().prim.corners) EXPECT_EQ(c, (TeslaVec{0, 0, 0}));
}

}  // namespace
}  // namespace qz::game::test
