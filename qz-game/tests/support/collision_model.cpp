/*
 * Answers segment, sphere and capsule queries against a level's leaves and, if given, its mobys,
 * in plain sequential code over PS2 float operations. Inputs are checked in world units, scaled by
 * 1024 into query units, and tested cell by cell; finish() scales the winner back. One best value
 * and one Hit pass from the level to the mobys, so a moby wins only by beating the level. For a
 * segment, best is the fraction along it; for the other shapes, a squared distance. Rounding
 * depends on the order of operations, so reordering arithmetic that looks equivalent can change
 * result bits.
 */
#include "qz-game/tests/support/collision_model.hpp"

#include <algorithm>

namespace qz::game::model {

namespace {

using formats::ps2_add;
using formats::ps2_div;
using formats::ps2_mul;
using formats::ps2_sqrt;
using formats::ps2_sub;

using F4 = std::array<F, 4>;

// Written as bit patterns, since much of the code compares patterns instead of float values.
const F ZERO{0u};
const F ONE{0x3F800000u};

uint32_t expo(F v) { return (v.bits >> 23) & 0xFFu; }
// Tests the sign bit alone, so negative zero counts as negative.
bool neg(F v) { return (v.bits >> 31) != 0; }
// The pattern as a signed integer orders floats correctly while at least one is positive, but
// reverses two negatives: -2 compares above -1. It suits tests against zero or between values
// known not to be negative.
int32_t pat(F v) { return static_cast<int32_t>(v.bits); }
// Sign and magnitude as an integer: it orders negatives properly and makes both zeros equal, which
// pat does not.
int64_t smv(F v) { return neg(v) ? -int64_t(v.bits & 0x7FFFFFFFu) : int64_t(v.bits); }
// A value with a zero exponent becomes a zero of the same sign.
F flushz(F v) { return expo(v) == 0 ? F{v.bits & 0x80000000u} : v; }
F sq(F v) { return ps2_mul(v, v); }
// Exponent 255 is an ordinary large number on the PS2 but infinity or NaN on the host, so results
// are limited to the largest finite float of the same sign.
F sane(F v) { return expo(v) == 255 ? F{neg(v) ? 0xFF7FFFFFu : 0x7F7FFFFFu} : v; }
F3 sane3(F3 v) { return {sane(v[0]), sane(v[1]), sane(v[2])}; }

// Multiplies by 1024 by adding 10 to the exponent: 1.0, 0x3F800000, becomes 0x44800000. Zero
// exponents stay signed zeros, and from exponent 246 up the sum would pass 255, so the result
// saturates.
F up(F v) {
    const uint32_t e = expo(v);
    if (e == 0) return F{v.bits & 0x80000000u};
    if (e >= 246) return F{(v.bits & 0x80000000u) | 0x7FFFFFFFu};
    return F{v.bits + 0x05000000u};
}
F3 up3(F3 v) { return {up(v[0]), up(v[1]), up(v[2])}; }

// Truncation toward zero; below 1 gives 0; exponent 158 and up saturates.
int32_t toint(F v) {
    // The two early returns keep the shifts below in range: at most 23 to the right and 7 to the
    // left. For -5.5 the exponent is 129, the mantissa shifted right by 21 gives 5, and the result
    // is -5.
    const uint32_t e = expo(v);
    if (e < 127) return 0;
    if (e >= 158) return neg(v) ? INT32_MIN : INT32_MAX;
    const uint32_t m = (v.bits & 0x7FFFFFu) | 0x800000u;
    const int32_t mag = e >= 150 ? int32_t(m << (e - 150)) : int32_t(m >> (150 - e));
    return neg(v) ? -mag : mag;
}
// Exact for the small integers used here.
F i2f(int64_t n) { return F::from_host(static_cast<float>(n)); }

F3 add3(F3 a, F3 b) { return {ps2_add(a[0], b[0]), ps2_add(a[1], b[1]), ps2_add(a[2], b[2])}; }
F3 sub3(F3 a, F3 b) { return {ps2_sub(a[0], b[0]), ps2_sub(a[1], b[1]), ps2_sub(a[2], b[2])}; }
F3 scl3(F3 a, F s) { return {ps2_mul(a[0], s), ps2_mul(a[1], s), ps2_mul(a[2], s)}; }
F3 madd(F3 p, F3 d, F t) { return add3(p, scl3(d, t)); }
// Sums x and y first, then z, with the z product flushed before it is added.
F dot(F3 a, F3 b) { return ps2_add(ps2_add(ps2_mul(a[0], b[0]), ps2_mul(a[1], b[1])), flushz(ps2_mul(a[2], b[2]))); }
F3 crs(F3 a, F3 b) {
    return {ps2_sub(ps2_mul(a[1], b[2]), ps2_mul(a[2], b[1])), ps2_sub(ps2_mul(a[2], b[0]), ps2_mul(a[0], b[2])),
            ps2_sub(ps2_mul(a[0], b[1]), ps2_mul(a[1], b[0]))};
}
// "a negative non-zero value becomes 0"
F nz0(F v) { return (neg(v) && expo(v) != 0) ? ZERO : v; }
// limited to at most 1.0 on signed patterns
F lim1(F v) { return pat(v) > pat(ONE) ? ONE : v; }
// Limits a line parameter to 0..1: 1.5 becomes 1 and -0.3 becomes 0.
F frac(F t) { return lim1(nz0(ps2_add(ZERO, t))); }
// Compares through smv, so negative coordinates are ordered by value.
F smmin(F v, F hi) { return smv(v) > smv(hi) ? hi : v; }
F smmax(F v, F lo) { return smv(v) < smv(lo) ? lo : v; }

// The best contact so far, in query units. Kind 2 means none, 0 the level and 1 a moby; sub is 1
// when a moby's primitive was hit and not its mesh.
struct Hit {
    uint64_t kind = 2, moby = 0, sub = 0, prim = 0;
    uint32_t surface = 0;
    F3 point{}, normal{}, a{}, b{}, c{};
};

// The contact p and the edges ab and ac are relative to corner a, which is itself relative to
// origin (a cell's centre or a moby's position). Bit 0x1000 sets triangle surfaces apart from
// those of primitives, which are negative numbers.
Hit tri_hit(uint32_t s, F3 p, F3 n, F3 a, F3 ab, F3 ac, F3 origin, uint64_t kind, uint64_t slot) {
    Hit h;
    h.kind = kind;
    h.moby = slot;
    h.surface = (s & 0xFF) | 0x1000;
    const F3 abs_a = add3(a, origin);
    h.a = abs_a;
    h.point = add3(p, abs_a);
    h.b = add3(ab, abs_a);
    h.c = add3(ac, abs_a);
    h.normal = n;
    return h;
}

Result finish(const Hit& h, F measure, const F3* push) {
    Result r;
    // Without a contact the default Result is returned, whatever the measure holds.
    if (h.kind == 2) return r;
    // This pattern is 1/1024 and takes points back to world units. The normal keeps its
    // unnormalised length, and a push arrives already in world units.
    const F k{0x3A800000u};
    r.kind = h.kind;
    r.moby = h.moby;
    r.sub = h.sub;
    r.prim = h.prim;
    r.surface = h.surface;
    r.point = sane3(scl3(h.point, k));
    r.a = sane3(scl3(h.a, k));
    r.b = sane3(scl3(h.b, k));
    r.c = sane3(scl3(h.c, k));
    r.normal = sane3(h.normal);
    r.measure = sane(measure);
    if (push) {
        r.has_push = 1;
        r.push = sane3(*push);
    }
    return r;
}

// ---- The level -----------------------------------------------------------------

const formats::CollisionLeaf* find_leaf(const formats::LevelCollision& level, int32_t x, int32_t y, int32_t z) {
    // A binary search that needs the leaves sorted by z, then y, then x. The coordinates are cut
    // to 16 bits to match the stored keys.
    const int16_t kx = int16_t(uint16_t(x)), ky = int16_t(uint16_t(y)), kz = int16_t(uint16_t(z));
    size_t lo = 0, hi = level.leaves.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const auto& l = level.leaves[mid];
        const int c = l.z != kz ? (l.z < kz ? -1 : 1) : l.y != ky ? (l.y < ky ? -1 : 1) : l.x != kx ? (l.x < kx ? -1 : 1) : 0;
        if (c == 0) return &l;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// A vertex relative to its cell's centre, with one byte of outside bits per axis: 1 for below the
// box, 2 for above it.
struct Vert {
    F3 p;
    uint32_t code;
};

std::vector<Vert> decode(const formats::CollisionLeaf& leaf, const int16_t lo[3], const int16_t hi[3]) {
    std::vector<Vert> out;
    for (uint32_t w : leaf.packed) {
        // Each field is shifted to the top of the word and back to extend its sign: x is bits 0-9,
        // y bits 10-19, z bits 20-31. One x or y step is 64 query units (1/16 unit), one z step
        // 16. An x field of 0x3E0 is -32 steps, or -2048.
        const int32_t v[3] = {(int32_t(w << 22) >> 22) * 64, (int32_t(w << 12) >> 22) * 64, (int32_t(w) >> 20) * 16};
        uint32_t code = 0;
        for (int k = 0; k < 3; ++k) {
            // The difference is kept to 16 bits and its top bit read as the sign, so a vertex
            // exactly on the bound counts as inside. With lo = -100 and v = -128 it is -28, and
            // the below bit is set.
            const uint16_t below = uint16_t(v[k] - lo[k]);
            const uint16_t above = uint16_t(hi[k] - v[k]);
            if (below & 0x8000) code |= 1u << (8 * k);
            if (above & 0x8000) code |= 2u << (8 * k);
        }
        out.push_back({{i2f(v[0]), i2f(v[1]), i2f(v[2])}, code});
    }
    return out;
}

bool face_skipped(uint32_t oa, uint32_t ob, uint32_t oc, uint32_t surface, uint32_t flags) {
    // A bit left after the AND means all three corners lie beyond the same side of the box, so the
    // face cannot cross it.
    if (oa & ob & oc) return true;
    if ((flags & 0x80) && (surface & 0x80)) return true;
    // Skips the surface kind named in bits 8-12 of the flags: with flags 0x0520, surfaces 0x05 and
    // 0x45 are both skipped, since only the low five bits are compared.
    if ((flags & 0x20) && ((surface ^ (flags >> 8)) & 0x1F) == 0) return true;
    return false;
}

// Every face of the leaf as a face word: indices in bits 0-23, surface above.
template <class Fn>
void leaf_faces(const formats::CollisionLeaf& leaf, const std::vector<Vert>& verts, uint32_t flags, Fn fn) {
    std::vector<uint32_t> words;
    for (const auto& f : leaf.faces) words.push_back(f.a | f.b << 8 | f.c << 16 | uint32_t(f.surface) << 24);
    const auto one = [&](uint32_t i0, uint32_t i1, uint32_t i2, uint32_t s) {
        // Stops the run on an index past the vertices instead of reading beyond the list.
        if (i0 >= verts.size() || i1 >= verts.size() || i2 >= verts.size()) std::abort();
        if (face_skipped(verts[i0].code, verts[i1].code, verts[i2].code, s, flags)) return;
        fn(verts[i0].p, verts[i1].p, verts[i2].p, s);
    };
    // The first pass takes every counted face, quads included, as its triangle A, B, C.
    const size_t nt = std::min<size_t>(words.size(), leaf.header & 0xFF);
    for (size_t f = 0; f < nt; ++f) one(words[f] & 0xFF, (words[f] >> 8) & 0xFF, (words[f] >> 16) & 0xFF, words[f] >> 24);
    // The second pass adds A, C, D for the quads, which are the first entries of the face list. It
    // runs after all the first halves, and that order decides which of two equal hits stays.
    const size_t nq = std::min<size_t>(std::min<size_t>(words.size(), leaf.header >> 24), leaf.quads.size());
    for (size_t q = 0; q < nq; ++q) one(words[q] & 0xFF, (words[q] >> 16) & 0xFF, leaf.quads[q], words[q] >> 24);
}

struct SegTri {
    bool hit = false;
    F t{};
    F3 p{}, n{}, ab{}, ac{};
};

// Corners that turn clockwise as seen from the hit side give a normal, ac x ab, pointing to that
// side. Here j is negative when the start is in front and s positive when the end is behind. From
// 3 above a floor to 1 below it with n = (0, 0, 16): j = -48, s = 16, w = -64, and t = 0.75.
SegTri seg_tri(uint32_t flags, F3 delta, F3 start, F3 end, F3 a, F3 b, F3 c, F best) {
    SegTri r;
    r.ab = sub3(b, a);
    r.ac = sub3(c, a);
    r.n = crs(r.ac, r.ab);
    const F w = dot(delta, r.n);
    const F j = dot(sub3(a, start), r.n);
    const F s = dot(sub3(a, end), r.n);
    r.t = ps2_div(j, w);
    // Flag 0x10 accepts a crossing from either side. Without it the segment must pass from front
    // to back, and one that ends exactly on the plane misses.
    if (flags & 0x10) {
        if (neg(j) == neg(s)) return r;
    } else if (!(pat(s) > 0 && neg(j))) {
        return r;
    }
    r.p = madd(sub3(start, a), delta, r.t);
    // Each value is negative when the point lies outside one edge; a point on an edge still counts
    // as inside.
    const F e1 = dot(crs(r.p, r.ab), r.n);
    const F e2 = dot(crs(r.ac, r.p), r.n);
    const F e3 = dot(crs(sub3(r.p, r.ab), sub3(r.ac, r.ab)), r.n);
    if (neg(e1) || neg(e2) || neg(e3)) return r;
    // The comparison is strict, so among equal fractions the face tested first keeps the hit.
    r.hit = pat(ps2_sub(best, r.t)) > 0;
    return r;
}

// One step of a segment's walk: the 4-unit cell entered and the fraction at which it is entered.
struct Rec {
    F t;
    int32_t cell[3];
};

// Lists the cells from a to b in the order they are crossed. It returns false when both ends
// truncate to the same whole query units, which the caller reports as no hit.
bool walk(F3 a, F3 b, std::vector<Rec>& out) {
    int32_t ia[3], ib[3];
    uint32_t s[3], e[3];
    for (int k = 0; k < 3; ++k) {
        ia[k] = toint(a[k]);
        ib[k] = toint(b[k]);
        s[k] = uint32_t(ia[k]) >> 12;
        e[k] = uint32_t(ib[k]) >> 12;
    }
    int32_t cur[3] = {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
    if (s[0] == e[0] && s[1] == e[1] && s[2] == e[2]) {
        if (ia[0] == ib[0] && ia[1] == ib[1] && ia[2] == ib[2]) return false;
        out.push_back({ZERO, {cur[0], cur[1], cur[2]}});
        return true;
    }
    std::vector<F> lists[3];
    int dir[3];
    for (int k = 0; k < 3; ++k) {
        // If the segment stays in one cell along this axis, the divisor may be zero, but then the
        // axis has no crossings and inv is never used.
        const F inv = ps2_div(ONE, ps2_sub(b[k], a[k]));
        const auto t_of = [&](int64_t f) {
            F t = ps2_mul(ps2_sub(i2f(f * 4096), a[k]), inv);
            if (pat(t) <= 0) t = ZERO;
            if (pat(t) >= pat(ONE)) t = ONE;
            return t;
        };
        dir[k] = e[k] >= s[k] ? 1 : -1;
        // Going up crosses the lower faces of the cells entered, going down those of the cells
        // left: cells 2 to 5 cross planes 3, 4, 5, and 5 to 2 cross 5, 4, 3.
        if (e[k] >= s[k])
            for (int64_t f = int64_t(s[k]) + 1; f <= int64_t(e[k]); ++f) lists[k].push_back(t_of(f));
        else
            for (int64_t f = s[k]; f >= int64_t(e[k]) + 1; --f) lists[k].push_back(t_of(f));
    }
    out.push_back({ZERO, {cur[0], cur[1], cur[2]}});
    size_t idx[3] = {0, 0, 0};
    for (;;) {
        uint32_t cand[3];
        bool any = false;
        for (int k = 0; k < 3; ++k) {
            // A finished axis offers a pattern above that of 1.0. Since the fractions are limited
            // to 1, it cannot be chosen while another axis has crossings left.
            cand[k] = idx[k] < lists[k].size() ? lists[k][idx[k]].bits : 0x50000000u;
            any = any || idx[k] < lists[k].size();
        }
        if (!any) break;
        int k = 0;
        // Strict comparisons settle ties as x before y before z, so a segment through a cell
        // corner steps one axis at a time.
        if (int32_t(cand[1] - cand[0]) < 0) k = 1;
        const uint32_t smaller = k == 1 ? cand[1] : cand[0];
        if (int32_t(cand[2] - smaller) < 0) k = 2;
        cur[k] += dir[k];
        out.push_back({lists[k][idx[k]], {cur[0], cur[1], cur[2]}});
        ++idx[k];
    }
    return true;
}

// Both ends must lie in 0 up to but not including 1024 world units; the ends are ordered first so
// that one test on each side is enough.
bool axis_ok(F a, F b) {
    F lo = a, hi = b;
    if (smv(b) < smv(a)) {
        lo = b;
        hi = a;
    }
    if (neg(ps2_sub(lo, ZERO))) return false;
    return neg(ps2_sub(hi, F{0x44800000u}));
}

// ---- Sphere and capsule triangle tests ----------------------------------------------

F3 seg_near(F3 p, F3 s, F3 e) {
    // The nearest point to p on the segment s..e. If the ends coincide, d is zero and the result
    // is s, whatever frac returns.
    const F3 d = sub3(e, s);
    const F t = frac(ps2_div(dot(sub3(p, s), d), dot(d, d)));
    return madd(s, d, t);
}

struct Near {
    bool hit = false;
    F3 point{};
    F d2{};
};

// Works relative to corner a: q is the query point, p its projection on the plane, pd2 the squared
// distance between them. The result is the nearest point of the triangle, and a distance equal to
// best still counts as a hit.
Near tri_near(F3 p, F pd2, F3 q, F3 ab, F3 ac, F3 n, F best) {
    Near r;
    // No point of the triangle is nearer than its plane, so a plane beyond best ends the test
    // early.
    if (neg(ps2_sub(best, pd2))) return r;
    const F3 o{};
    F3 cand;
    // The first edge that has p on its outside is used, in the order ab, ac, then the third. A p
    // outside two edges near a corner is therefore settled by this order.
    if (neg(dot(crs(p, ab), n))) {
        cand = seg_near(p, o, ab);
    } else if (neg(dot(crs(ac, p), n))) {
        cand = seg_near(p, ac, o);
    } else if (!neg(dot(crs(sub3(p, ab), sub3(ac, ab)), n))) {
        r.hit = true;
        r.point = p;
        r.d2 = pd2;
        return r;
    } else {
        cand = seg_near(p, ab, ac);
    }
    const F3 g = sub3(cand, q);
    r.point = cand;
    r.d2 = dot(g, g);
    r.hit = !neg(ps2_sub(best, r.d2));
    return r;
}

struct TriRes {
    bool hit = false;
    F3 point{};
    F d2{};
    F3 n{}, ab{}, ac{};
};

// The centre is projected onto the plane and tri_near does the rest. With n = (0, 0, 16) and the
// centre at (1, 1, 2) from a: av = 32, nn = 256, f = 0.125, so the offset is (0, 0, 2) and the
// projection (1, 1, 0).
TriRes sphere_tri(uint32_t flags, F3 centre, F3 a, F3 b, F3 c, F best) {
    TriRes r;
    r.ab = sub3(b, a);
    r.ac = sub3(c, a);
    const F3 cp = sub3(centre, a);
    r.n = crs(r.ac, r.ab);
    const F av = dot(cp, r.n);
    const F nn = dot(r.n, r.n);
    const F f = ps2_div(av, nn);
    // Without flag 0x10, a centre behind the face does not touch it.
    if (!(flags & 0x10) && neg(av)) return r;
    const F3 off = scl3(r.n, f);
    const F3 mn{formats::ps2_neg(r.n[0]), formats::ps2_neg(r.n[1]), formats::ps2_neg(r.n[2])};
    const F3 p = madd(cp, mn, f);
    const Near q = tri_near(p, dot(off, off), cp, r.ab, r.ac, r.n, best);
    r.hit = q.hit;
    r.point = q.point;
    r.d2 = q.d2;
    return r;
}

// Takes the point of the upright axis at height z, limited to the stretch from base to base +
// height, and its offset from the plane through the origin with normal n.
void axis_point(F3 base, F height, F3 n, F nn, F z, F3& point, F3& offset) {
    F k = ps2_sub(z, base[2]);
    k = nz0(smmin(k, height));
    point = {base[0], base[1], ps2_add(k, base[2])};
    offset = scl3(n, ps2_div(dot(point, n), nn));
}

// Reduces the capsule to a sphere: it picks the axis point to test against this face, then uses
// the same nearest-point test as sphere_tri. One-sided faces are dropped only when both ends of
// the axis are behind them.
TriRes capsule_tri(uint32_t flags, F3 base, F height, F3 a, F3 b, F3 c, F best) {
    TriRes r;
    r.ab = sub3(b, a);
    r.ac = sub3(c, a);
    r.n = crs(r.ac, r.ab);
    const F3 cp = sub3(base, a);
    const F topz = ps2_add(cp[2], height);
    const F v = dot(cp, r.n);
    const F u = dot({cp[0], cp[1], topz}, r.n);
    if (!(flags & 0x10) && neg(v) && neg(u)) return r;
    const F nn = dot(r.n, r.n);
    F3 ap, off;
    // A z component below 1 in size means a nearly upright face, where dividing by it would be
    // unstable. The axis point level with corner a is taken instead, which is height zero in these
    // coordinates.
    if (expo(r.n[2]) < 127) {
        axis_point(cp, height, r.n, nn, ZERO, ap, off);
    } else {
        const F ha = cp[2], hb = ps2_sub(cp[2], r.ab[2]), hc = ps2_sub(cp[2], r.ac[2]);
        // All three corners are at or below the base, so the lower end of the axis is used.
        if (!neg(ha) && !neg(hb) && !neg(hc)) {
            ap = cp;
            off = scl3(r.n, ps2_div(v, nn));
        } else if (neg(ps2_sub(topz, ZERO)) && neg(ps2_sub(topz, r.ab[2])) && neg(ps2_sub(topz, r.ac[2]))) {
            // The top is below all three corners, so the upper end is used.
            ap = {cp[0], cp[1], topz};
            off = scl3(r.n, ps2_div(u, nn));
        } else {
            // The axis line meets the plane here. If that point is outside the triangle, it is
            // moved to the nearest point of the first failing edge, and the axis point at that
            // height is used.
            const F3 P{cp[0], cp[1], ps2_sub(cp[2], ps2_mul(height, ps2_div(v, ps2_mul(height, r.n[2]))))};
            F3 q;
            if (neg(dot(crs(P, r.ab), r.n)))
                q = seg_near(P, F3{}, r.ab);
            else if (neg(dot(crs(r.ac, P), r.n)))
                q = seg_near(P, r.ac, F3{});
            else if (neg(dot(crs(sub3(P, r.ab), sub3(r.ac, r.ab)), r.n)))
                q = seg_near(P, r.ab, r.ac);
            else
                q = P;
            axis_point(cp, height, r.n, nn, q[2], ap, off);
        }
    }
    const Near q = tri_near(sub3(ap, off), dot(off, off), ap, r.ab, r.ac, r.n, best);
    r.hit = q.hit;
    r.point = q.point;
    r.d2 = q.d2;
    return r;
}

// ---- Mobys ------------------------------------------------------------------------

int32_t i32_at(const std::array<uint8_t, 32>& p, size_t at) {
    return int32_t(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24);
}
F f_at(const std::array<uint8_t, 32>& p, size_t at) { return F{uint32_t(i32_at(p, at))}; }

// Treats v as a row vector: each component of v scales one row of the matrix.
F3 vmat(F3 v, const std::array<F3, 3>& m) {
    F3 o;
    for (int i = 0; i < 3; ++i) o[i] = ps2_add(ps2_add(ps2_mul(v[0], m[0][i]), ps2_mul(v[1], m[1][i])), ps2_mul(v[2], m[2][i]));
    return o;
}

// Keeps the length rule of the fake moby source: n zero points for a slot without a pose,
// otherwise at most 256 points with zeros past the end of the pose.
std::vector<F4> source_pose(const Mobys& m, uint64_t slot, uint32_t n) {
    if (slot >= m.views.size() || slot >= m.poses.size() || m.poses[slot].empty()) return std::vector<F4>(n);
    std::vector<F4> out(std::min<uint32_t>(n, 256));
    for (size_t i = 0; i < out.size() && i < m.poses[slot].size(); ++i) out[i] = m.poses[slot][i];
    return out;
}

// Eight entries are reused in turn, and a pose is found by its stamp alone. Neither slot nor n is
// compared, so two mobys with the same stamp share the first one's points.
std::vector<F4> pose_cached(Mobys& m, uint64_t slot, uint32_t stamp, uint32_t n) {
    for (int e = 0; e < 8; ++e)
        if (m.cache_keys[e] == stamp) return m.cache_entries[e];
    const uint32_t e = m.cache_next;
    m.cache_next = (e + 1) & 7;
    m.cache_keys[e] = stamp;
    ++m.fetches;
    std::vector<F4> fresh = source_pose(m, slot, n);
    // Overwrites only as many points as were fetched. A 20-point pose stored over a 60-point one
    // leaves points 20 to 59 of the older pose in the entry.
    for (size_t i = 0; i < fresh.size() && i < m.cache_entries[e].size(); ++i) m.cache_entries[e][i] = fresh[i];
    // A pose longer than an entry is returned whole on this fetch, while a later find by stamp
    // returns just the stored part.
    if (fresh.size() > m.cache_entries[e].size()) return fresh;
    return m.cache_entries[e];
}

View view_of(const Mobys& m, uint64_t slot) {
    if (slot >= m.views.size()) return View{};
    return m.views[slot];
}

const formats::MobyCollision* class_of(const Mobys& m, uint16_t id) {
    if (m.classes_empty || m.classes.empty()) return nullptr;
    const auto it = m.classes.find(id);
    return it == m.classes.end() ? nullptr : &it->second;
}

std::span<const uint16_t> cell_slots(const Mobys& m, uint32_t col, uint32_t row) {
    // The grid is 64 cells wide and stored row by row; an index past its end reads as an empty
    // cell.
    const uint32_t idx = row * 64u + col;
    if (idx >= m.grid.size()) return {};
    return m.grid[idx];
}

// Byte 3 holds the high half of the set mask, so 0x80 there is the end bit. If no primitive
// carries it, all of them count.
size_t prim_count(const formats::MobyCollision& c) {
    for (size_t j = 0; j < c.primitives.size(); ++j)
        if (c.primitives[j][3] & 0x80) return j + 1;
    return c.primitives.size();
}

// Bit j of the moby's mask hides primitive j, and primitives past 31 cannot be hidden. Flag 4
// selects the primitives with set bit 0, and its absence those with bit 1.
bool prim_used(size_t j, const std::array<uint8_t, 32>& p, uint32_t mask, uint32_t flags) {
    const uint32_t set = uint32_t(p[2]) | uint32_t(p[3]) << 8;
    const bool unmasked = j > 31 || !((mask >> j) & 1);
    return unmasked && (set & ((flags & 4) ? 1u : 2u)) != 0;
}

// A joint outside the pose, negative ones included, reads as the origin, so the primitive sits at
// the moby's position.
F3 joint_of(const std::vector<F4>& pose, int64_t idx) {
    if (idx < 0 || idx >= int64_t(pose.size())) return F3{};
    return {pose[size_t(idx)][0], pose[size_t(idx)][1], pose[size_t(idx)][2]};
}

F3 class_vertex(const std::array<uint8_t, 8>& v, const std::array<F3, 3>& rs) {
    const auto h = [&](int at) { return int16_t(uint16_t(v[at] | v[at + 1] << 8)); };
    return vmat({i2f(h(0)), i2f(h(2)), i2f(h(4))}, rs);
}

// Mesh vertices use rows already multiplied by the scale, whereas posed() scales the point and
// then rotates it. The two can round differently, so they are not interchangeable.
std::array<F3, 3> rot_scale(const View& v) {
    std::array<F3, 3> rs;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) rs[r][i] = ps2_mul(v.rows[r][i], v.scale);
    return rs;
}

struct MVert {
    F3 p;
    uint32_t code;
};

// Vertices and box are both relative to the moby's position, so no translation is added here. A
// vertex exactly on the box counts as inside.
std::vector<MVert> mesh_points(const formats::MobyCollision& c, const View& v, F3 lo, F3 hi) {
    const auto rs = rot_scale(v);
    std::vector<MVert> out;
    for (const auto& raw : c.vertices) {
        const F3 p = class_vertex(raw, rs);
        uint32_t code = 0;
        for (int k = 0; k < 3; ++k) {
            if (neg(ps2_sub(p[k], lo[k]))) code |= 1u << (8 * k);
            if (neg(ps2_sub(hi[k], p[k]))) code |= 2u << (8 * k);
        }
        out.push_back({p, code});
    }
    return out;
}

// Every class face is a single triangle, so unlike a leaf there are no counts and no second pass
// for quads.
template <class Fn>
void mesh_faces(const formats::MobyCollision& c, const std::vector<MVert>& pts, uint32_t flags, Fn fn) {
    for (const auto& f : c.faces) {
        if (f[0] >= pts.size() || f[1] >= pts.size() || f[2] >= pts.size()) std::abort();
        if (face_skipped(pts[f[0]].code, pts[f[1]].code, pts[f[2]].code, f[3], flags)) continue;
        fn(pts[f[0]].p, pts[f[1]].p, pts[f[2]].p, f[3]);
    }
}

// local times scale, rotated, plus m
F3 posed(const View& v, F3 local, F3 m) {
    const std::array<F3, 3> rows = v.rows;
    return add3(vmat(scl3(local, v.scale), rows), m);
}
// Like posed() but without the translation, for callers that need the axis between two points
// before adding the position.
F3 rotated(const View& v, F3 local) { return vmat(scl3(local, v.scale), v.rows); }

// The moby part of the sphere and capsule queries.
void shape_mobys(Mobys& m, uint32_t flags, F3 c, F r, F3 box_lo_s, F3 box_hi_s, bool cap, F h, uint64_t igf,
                 uint64_t igs, F& best, Hit& hit) {
    // A moby can be listed in several grid cells; this list lets each be tested once. Slots enter
    // it only after passing the bounding test.
    std::vector<uint64_t> seen;
    const auto cellp = [](F3 p) {
        return std::array<uint32_t, 2>{uint32_t(toint(p[0])) >> 14, uint32_t(toint(p[1])) >> 14};
    };
    const auto lo = cellp(box_lo_s), hi = cellp(box_hi_s);
    for (uint64_t row = lo[1]; row <= hi[1]; ++row) {
        for (uint64_t col = lo[0]; col <= hi[0]; ++col) {
            for (uint16_t slot16 : cell_slots(m, uint32_t(col), uint32_t(row))) {
                const uint64_t slot = slot16;
                // Only the value 1 turns the ignored slot on here, while the segment query looks
                // at bit 0 alone.
                if (igf == 1 && slot == igs) continue;
                const View v = view_of(m, slot);
                if (v.grid_state == 2) continue;
                if (std::find(seen.begin(), seen.end(), slot) != seen.end()) continue;
                if (v.grid_state != 1) continue;
                // Bounding test: the squared distance between centres minus the squared sum of
                // radii must not be above zero, so spheres that just touch go on.
                const F w = ps2_add(r, v.bounds[3]);
                const F w2 = sq(w);
                F val;
                if (!cap) {
                    val = ps2_add(ps2_add(ps2_sub(sq(ps2_sub(v.bounds[0], c[0])), w2), flushz(sq(ps2_sub(v.bounds[1], c[1])))),
                                  flushz(sq(ps2_sub(v.bounds[2], c[2]))));
                } else {
                    // A capsule is tested by height range first, then in plan view below, as its
                    // axis is upright.
                    const F lowv = ps2_sub(ps2_sub(ps2_sub(v.bounds[2], w), c[2]), h);
                    const F highv = ps2_sub(ps2_add(v.bounds[2], w), c[2]);
                    if (!(pat(lowv) < 0 && pat(highv) > 0)) continue;
                    val = ps2_add(ps2_sub(sq(ps2_sub(v.bounds[0], c[0])), w2), flushz(sq(ps2_sub(v.bounds[1], c[1]))));
                }
                if (pat(val) > 0) continue;
                seen.push_back(slot);
                const formats::MobyCollision* cls = class_of(m, v.class_id);
                if (!cls) continue;
                const uint32_t n = (flags & 4) ? cls->word0 : cls->word1;
                std::vector<F4> pose;
                if (n != 0) {
                    // A mesh-only query of a class without a mesh leaves before the pose is
                    // fetched, so neither the fetch count nor the cache changes.
                    if ((flags & 2) && cls->vertices.empty()) continue;
                    pose = pose_cached(m, slot, v.stamp, n);
                }
                const F3 p = up3(v.position);
                if (!cls->vertices.empty()) {
                    const F3 q = sub3(c, p);
                    F3 blo{ps2_sub(q[0], r), ps2_sub(q[1], r), ps2_sub(q[2], r)};
                    F3 bhi{ps2_add(q[0], r), ps2_add(q[1], r), ps2_add(q[2], r)};
                    if (cap) bhi[2] = ps2_add(bhi[2], h);
                    const auto pts = mesh_points(*cls, v, blo, bhi);
                    mesh_faces(*cls, pts, flags, [&](F3 a, F3 b, F3 cc, uint32_t s) {
                        const TriRes t = cap ? capsule_tri(flags, q, h, a, b, cc, best) : sphere_tri(flags, q, a, b, cc, best);
                        if (!t.hit) return;
                        // The factor is about 0.9995, so after a squared distance of 100 the next
                        // face must come within 99.95. This stops faces at practically the same
                        // distance from replacing each other.
                        best = ps2_mul(t.d2, F{0x3F7FDF3Bu});
                        hit = tri_hit(s, t.point, t.n, a, t.ab, t.ac, p, 1, slot);
                    });
                }
                if (flags & 2) continue;
                const size_t np = prim_count(*cls);
                for (size_t j = 0; j < np; ++j) {
                    const auto& pr = cls->primitives[j];
                    if (!prim_used(j, pr, v.mask, flags)) continue;
                    const F3 rc{f_at(pr, 16), f_at(pr, 20), f_at(pr, 24)};
                    F3 pc;
                    F prad;
                    switch (pr[0]) {
                        case 1:
                            pc = posed(v, rc, p);
                            prad = ps2_mul(v.scale, f_at(pr, 28));
                            break;
                        case 2:
                            // The offset is added to the joint before scaling and rotation, so it
                            // turns and grows with the moby.
                            pc = posed(v, add3(joint_of(pose, i32_at(pr, 4)), rc), p);
                            prad = ps2_mul(v.scale, f_at(pr, 12));
                            break;
                        case 3: {
                            pc = posed(v, rc, p);
                            const F topz = ps2_add(pc[2], ps2_mul(v.scale, f_at(pr, 4)));
                            // The cylinder stays upright however the moby is turned: only its base
                            // point is rotated. The sphere then sits on the axis at the query's
                            // height, limited to the cylinder's ends.
                            pc[2] = smmin(smmax(c[2], pc[2]), topz);
                            prad = ps2_mul(v.scale, f_at(pr, 28));
                            break;
                        }
                        default: {
                            const uint32_t word = uint32_t(i32_at(pr, 4));
                            const F3 e1 = posed(v, joint_of(pose, int16_t(uint16_t(word))), p);
                            const F3 e2 = posed(v, joint_of(pose, int16_t(uint16_t(word >> 16))), p);
                            const F3 d = sub3(e2, e1);
                            if (!cap) {
                                pc = madd(e1, d, frac(ps2_div(dot(sub3(c, e1), d), dot(d, d))));
                            } else {
                                const F den = ps2_add(sq(d[0]), sq(d[1]));
                                // If the axis spans more than 1 squared query unit in plan view,
                                // the nearest point is found there. Otherwise the axis is taken as
                                // upright, and the query height is limited first by e1 and then by
                                // e2.
                                if (neg(ps2_sub(ONE, F{den.bits & 0x7FFFFFFFu}))) {
                                    const F num = ps2_add(ps2_mul(ps2_sub(c[0], e1[0]), d[0]), ps2_mul(ps2_sub(c[1], e1[1]), d[1]));
                                    pc = madd(e1, d, frac(ps2_div(num, den)));
                                } else {
                                    pc = {e1[0], e1[1], smmin(smmax(c[2], e1[2]), e2[2])};
                                }
                            }
                            prad = ps2_mul(v.scale, f_at(pr, 12));
                        }
                    }
                    F3 qp = c;
                    // Slides the query centre up the capsule's axis towards the primitive's
                    // height, by at least 0 and at most h.
                    if (cap) qp[2] = ps2_add(c[2], nz0(smmin(ps2_sub(pc[2], c[2]), h)));
                    // sphere against primitive sphere
                    const F ww = ps2_add(r, prad);
                    const F3 tc = sub3(pc, qp);
                    const F dd = dot(tc, tc);
                    if (neg(ps2_sub(sq(ww), dd))) continue;
                    const F dl = ps2_add(ZERO, ps2_sqrt(dd));
                    const F3 dir = scl3(sub3(qp, pc), ps2_div(ONE, dl));
                    // With the query centre inside the primitive, the contact is the centre
                    // itself: for radius 5 and distance 3 the offset is 3 long, and the gap is
                    // about zero.
                    const F kk = smv(dl) < smv(prad) ? dl : prad;
                    const F3 off = scl3(dir, kk);
                    const F3 contact = add3(pc, off);
                    const F3 gap = sub3(contact, qp);
                    const F d2 = dot(gap, gap);
                    if (neg(ps2_sub(best, d2))) continue;
                    best = flushz(d2);
                    Hit nh;
                    nh.kind = 1;
                    nh.moby = slot;
                    nh.sub = 1;
                    nh.prim = j;
                    // The negated byte offset of the primitive in its blob, past the 16-byte
                    // header: -16 for the first and -48 for the second.
                    nh.surface = uint32_t(-(16 + 32 * int64_t(j)));
                    nh.point = contact;
                    nh.normal = off;
                    // A primitive has no corners of its own, so those of an earlier hit are
                    // carried over.
                    if (hit.kind != 2) {
                        nh.a = hit.a;
                        nh.b = hit.b;
                        nh.c = hit.c;
                    }
                    hit = nh;
                }
            }
        }
    }
}

// Solves for the fraction at which a line enters a sphere, with a = w.d, b = w.w, c = d.d and w
// from start to centre. For length 20, a centre 10 ahead and radius 2: e = 400, the discriminant
// is 6400, its root 80, and t = 320 / 800 = 0.4. A start inside the sphere gives 0.
F entry(F a, F b, F c, F r2) {
    const F e = ps2_add(a, a);
    const F d = ps2_sub(sq(e), ps2_mul(formats::ps2_times_four(c), ps2_sub(b, r2)));
    const F q = ps2_sqrt(nz0(d));
    F t = ps2_sub(ZERO, ps2_div(ps2_sub(q, e), ps2_add(c, c)));
    return lim1(nz0(t));
}

// Squared distance minus squared radius: zero or less means q is within the sphere.
F excess(F3 q, F3 c, F r2) {
    return ps2_add(ps2_add(ps2_sub(sq(ps2_sub(q[0], c[0])), r2), flushz(sq(ps2_sub(q[1], c[1])))),
                   flushz(sq(ps2_sub(q[2], c[2]))));
}

void segment_mobys(Mobys& m, uint32_t flags, F3 start, F3 end, F3 delta, const std::vector<Rec>& recs, uint64_t igf,
                   uint64_t igs, F& best, Hit& hit) {
    if (recs.empty()) return;
    std::vector<std::array<uint32_t, 2>> cells;
    // Four 4-unit cells make one 16-unit grid cell on each axis. Repeats in a row are dropped, and
    // a cell entered exactly at the segment's end stops the list.
    cells.push_back({uint32_t(recs[0].cell[0] >> 2) & 63, uint32_t(recs[0].cell[1] >> 2) & 63});
    for (size_t i = 1; i < recs.size(); ++i) {
        if (recs[i].t.bits == 0x3F800000u) break;
        const std::array<uint32_t, 2> c{uint32_t(recs[i].cell[0] >> 2) & 63, uint32_t(recs[i].cell[1] >> 2) & 63};
        if (c != cells.back()) cells.push_back(c);
    }
    const F inv = ps2_div(ONE, dot(delta, delta));
    // Dividing delta by its squared length makes a dot product with dn give the fraction along the
    // segment directly.
    const F3 dn = scl3(delta, inv);
    std::vector<uint64_t> seen;
    for (const auto& cell : cells) {
        for (uint16_t slot16 : cell_slots(m, cell[0], cell[1])) {
            const uint64_t slot = slot16;
            if ((igf & 1) && slot == igs) continue;
            const View v = view_of(m, slot);
            if (v.grid_state == 2) continue;
            if ((flags & 1 || flags & 8) && !(v.flags & 0x4000)) continue;
            const F3 bc{v.bounds[0], v.bounds[1], v.bounds[2]};
            F t = nz0(dot(sub3(bc, start), dn));
            // The nearest point is not sought past the best hit, so a moby reached only beyond it
            // is skipped.
            if (smv(best) < smv(t)) t = best;
            const F3 P = madd(start, delta, t);
            if (!(pat(excess(P, bc, sq(v.bounds[3]))) <= 0 && (v.grid_state & 1))) continue;
            if (std::find(seen.begin(), seen.end(), slot) != seen.end()) continue;
            seen.push_back(slot);
            const formats::MobyCollision* cls = class_of(m, v.class_id);
            if (!cls) continue;
            const uint32_t n = (flags & 4) ? cls->word0 : cls->word1;
            std::vector<F4> pose;
            if (n != 0) {
                if ((flags & 2) && cls->vertices.empty()) continue;
                pose = pose_cached(m, slot, v.stamp, n);
            }
            const F3 mp = up3(v.position);
            if (!cls->vertices.empty()) {
                const F3 s1 = sub3(start, mp), e1 = sub3(end, mp);
                F3 blo, bhi;
                for (int k = 0; k < 3; ++k) {
                    // Orders the ends on each axis to get the segment's box, which the mesh
                    // vertices are marked against.
                    if (smv(e1[k]) < smv(s1[k])) {
                        blo[k] = e1[k];
                        bhi[k] = s1[k];
                    } else {
                        blo[k] = s1[k];
                        bhi[k] = e1[k];
                    }
                }
                const auto pts = mesh_points(*cls, v, blo, bhi);
                mesh_faces(*cls, pts, flags, [&](F3 a, F3 b, F3 c, uint32_t s) {
                    const SegTri tt = seg_tri(flags, delta, s1, e1, a, b, c, best);
                    if (!tt.hit) return;
                    best = tt.t;
                    hit = tri_hit(s, tt.p, tt.n, a, tt.ab, tt.ac, mp, 1, slot);
                });
            }
            if (flags & 2) continue;
            const size_t np = prim_count(*cls);
            for (size_t j = 0; j < np; ++j) {
                const auto& pr = cls->primitives[j];
                if (!prim_used(j, pr, v.mask, flags)) continue;
                // The value before this primitive; the tail test below must improve on it.
                const F best0 = best;
                const F3 rc{f_at(pr, 16), f_at(pr, 20), f_at(pr, 24)};
                F3 C;
                F rad;
                bool rejected = false;
                if (pr[0] == 1) {
                    C = posed(v, rc, mp);
                    rad = ps2_mul(f_at(pr, 28), v.scale);
                } else if (pr[0] == 2) {
                    C = posed(v, add3(joint_of(pose, i32_at(pr, 4)), rc), mp);
                    rad = ps2_mul(f_at(pr, 12), v.scale);
                } else if (pr[0] == 3) {
                    C = posed(v, rc, mp);
                    rad = ps2_mul(f_at(pr, 28), v.scale);
                    const F hh = ps2_mul(f_at(pr, 4), v.scale);
                    const F dx = ps2_sub(end[0], start[0]), dy = ps2_sub(end[1], start[1]);
                    const F wx = ps2_sub(C[0], start[0]), wy = ps2_sub(C[1], start[1]);
                    F L = ps2_add(sq(dx), sq(dy));
                    // A nearly upright segment has almost no length in plan view, so its squared
                    // length is raised to 1/64 before it is used as a divisor.
                    if (!(pat(L) > 0x3C800000)) L = F{0x3C800000u};
                    const F a = ps2_add(ps2_mul(wx, dx), ps2_mul(wy, dy));
                    const F k = ps2_add(sq(wx), sq(wy));
                    const F tt = frac(ps2_div(a, L));
                    const F ex = ps2_sub(ps2_add(start[0], ps2_mul(tt, dx)), C[0]);
                    const F ey = ps2_sub(ps2_add(start[1], ps2_mul(tt, dy)), C[1]);
                    if (pat(ps2_add(ps2_sub(sq(ex), sq(rad)), sq(ey))) > 0) {
                        rejected = true;
                    } else {
                        const F u = entry(a, k, L, sq(rad));
                        const F3 E = madd(start, {dx, dy, ps2_sub(end[2], start[2])}, u);
                        // The height at which the segment enters the circle, limited to the
                        // cylinder, fixes a sphere on the axis. The tail test then treats that
                        // sphere as the whole primitive.
                        C[2] = smmin(smmax(E[2], C[2]), ps2_add(C[2], hh));
                    }
                } else {
                    const uint32_t word = uint32_t(i32_at(pr, 4));
                    const F3 q0 = joint_of(pose, int16_t(uint16_t(word)));
                    // A set top bit means a negative second joint, which reads as the origin.
                    const F3 q1 = int32_t(word) >= 0 ? joint_of(pose, int64_t(word >> 16)) : F3{};
                    const F r = ps2_mul(f_at(pr, 12), v.scale);
                    const F3 A1 = rotated(v, q0), B1 = rotated(v, q1);
                    const F3 ax = sub3(B1, A1);
                    const F3 A = add3(A1, mp);
                    const F r2 = sq(ps2_add(ZERO, r));
                    const F3 N = crs(ax, delta);
                    F3 X = start;
                    // When every component of the cross product is below 1 in size, the lines are
                    // as good as parallel and no single nearest pair exists, so the start serves
                    // as the reference point.
                    if (!(neg(ps2_sub(sq(N[0]), ONE)) && neg(ps2_sub(sq(N[1]), ONE)) && neg(ps2_sub(sq(N[2]), ONE)))) {
                        const F3 G = crs(delta, N);
                        const F3 H = crs(ax, crs(delta, ax));
                        const F D = dot(N, N);
                        const F a1 = dot(G, sub3(start, A));
                        const F a2 = dot(H, sub3(A, start));
                        // Qv and Qs are the nearest points of the two infinite lines. If their gap
                        // is the radius or more, the segment cannot hit the capsule's side or
                        // ends.
                        const F3 Qv = madd(A, ax, ps2_div(a1, D));
                        const F3 Qs = madd(start, delta, ps2_div(a2, D));
                        const F3 gap = sub3(Qs, Qv);
                        const F f = ps2_add(ps2_add(ps2_add(ps2_sub(ZERO, r2), sq(gap[0])), flushz(sq(gap[1]))),
                                            flushz(sq(gap[2])));
                        if (pat(f) >= 0) {
                            rejected = true;
                        } else {
                            const F e = ps2_sub(ZERO, f);
                            const F3 uv = scl3(ax, ps2_div(ONE, ps2_sqrt(dot(ax, ax))));
                            const F3 ud = scl3(delta, ps2_div(ONE, ps2_sqrt(dot(delta, delta))));
                            const F cs = dot(uv, ud);
                            const F g = ps2_sub(ONE, sq(cs));
                            // The distance to step back along the segment from Qs to where it
                            // enters the tube. With radius 5, gap 3 and lines at right angles, e =
                            // 16, g = 1, and the step is 4.
                            const F bb = ps2_sqrt(nz0(ps2_add(ZERO, ps2_div(e, g))));
                            const F3 Xp = sub3(Qs, scl3(ud, bb));
                            // An entry point before the start is replaced by the start.
                            X = neg(dot(sub3(Xp, start), delta)) ? start : Xp;
                        }
                    }
                    if (!rejected) {
                        const F tt = frac(ps2_div(dot(sub3(X, A), ax), dot(ax, ax)));
                        C = madd(A, ax, tt);
                        rad = ps2_add(ZERO, r);
                    }
                }
                if (rejected) continue;
                // tail test
                const F3 J = sub3(end, start);
                const F3 w = sub3(C, start);
                const F jj = dot(J, J), l = dot(w, J), k = dot(w, w), r2 = sq(rad);
                const F tq = frac(ps2_div(l, jj));
                const F3 Q = madd(start, J, tq);
                // All primitive kinds meet here as a sphere of radius rad at C. The segment's
                // nearest point must be within it before the entry is solved.
                if (pat(excess(Q, C, r2)) > 0) continue;
                const F u = entry(l, k, jj, r2);
                const F3 E = madd(start, J, u);
                if (!(pat(ps2_sub(best0, u)) > 0)) continue;
                best = ps2_add(ZERO, u);
                Hit nh;
                nh.kind = 1;
                nh.moby = slot;
                nh.sub = 1;
                nh.prim = j;
                nh.surface = uint32_t(-(16 + 32 * int64_t(j)));
                nh.point = E;
                nh.normal = sub3(E, C);
                if (hit.kind != 2) {
                    nh.a = hit.a;
                    nh.b = hit.b;
                    nh.c = hit.c;
                }
                hit = nh;
            }
        }
    }
}

// Shared by sphere and capsule queries. The box is checked in world units: radius above zero, each
// side within 0 up to 1024, and for a capsule a height above zero. A point at x = 3 with radius 4
// starts at -1 and returns no hit.
Result shape(const formats::LevelCollision& level, Mobys* mobys, F3 point, F radius, bool cap, F height,
             uint32_t flags, uint64_t igf, uint64_t igs) {
    F3 bmin{ps2_sub(point[0], radius), ps2_sub(point[1], radius), ps2_sub(point[2], radius)};
    F3 bmax{ps2_add(point[0], radius), ps2_add(point[1], radius), ps2_add(point[2], radius)};
    if (cap) bmax[2] = ps2_add(bmax[2], height);
    bool ok = pat(radius) > 0;
    for (int k = 0; k < 3; ++k) ok = ok && !neg(ps2_sub(bmin[k], ZERO)) && neg(ps2_sub(bmax[k], F{0x44800000u}));
    if (cap && !(pat(height) > 0)) ok = false;
    if (!ok) return Result{};
    const F3 c = up3(point);
    const F3 bmin_s = up3(bmin), bmax_s = up3(bmax);
    const F r = up(radius);
    const F h = cap ? up(height) : ZERO;
    const F r2 = sq(r);
    // Starts a little under the squared radius, so a face that the shape barely touches at its
    // full radius gives no contact.
    F best = ps2_mul(r2, F{0x3F7FDF3Bu});
    Hit hit;
    if (!(flags & 1)) {
        int32_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = toint(bmin[k]) >> 2;
            hi[k] = toint(bmax[k]) >> 2;
        }
        for (int32_t z = lo[2]; z <= hi[2]; ++z)
            for (int32_t y = lo[1]; y <= hi[1]; ++y)
                for (int32_t x = lo[0]; x <= hi[0]; ++x) {
                    const int32_t cell[3] = {x, y, z};
                    F acc = ps2_sub(ZERO, r2);
                    for (int k = 0; k < 3; ++k) {
                        const F e0 = i2f(int64_t(cell[k]) * 4096), e1 = i2f(int64_t(cell[k]) * 4096 + 4096);
                        // Clamps c to the cell to get the cell's nearest point; the cell is
                        // skipped if that point is a radius or more away.
                        F nearp = c[k];
                        if (smv(c[k]) < smv(e0)) nearp = e0;
                        else if (smv(c[k]) > smv(e1)) nearp = e1;
                        const F d = ps2_sub(c[k], nearp);
                        acc = ps2_add(acc, k == 0 ? sq(d) : flushz(sq(d)));
                    }
                    if (!neg(acc)) continue;
                    const formats::CollisionLeaf* leaf = find_leaf(level, x, y, z);
                    if (!leaf || ((leaf->header >> 16) & 0xFF) == 0) continue;
                    F3 cc, rel;
                    int16_t blo[3], bhi[3];
                    for (int k = 0; k < 3; ++k) {
                        // Packed vertices are relative to the cell's centre (2048 is half a cell),
                        // so the query point and its box are moved to the same origin.
                        cc[k] = ps2_add(i2f(int64_t(cell[k]) * 4096), F{0x45000000u});
                        rel[k] = ps2_sub(c[k], cc[k]);
                        blo[k] = int16_t(uint16_t(uint32_t(toint(ps2_sub(bmin_s[k], cc[k])))));
                        bhi[k] = int16_t(uint16_t(uint32_t(toint(ps2_sub(bmax_s[k], cc[k])))));
                    }
                    const auto verts = decode(*leaf, blo, bhi);
                    leaf_faces(*leaf, verts, flags, [&](F3 a, F3 b, F3 cv, uint32_t s) {
                        const TriRes t = cap ? capsule_tri(flags, rel, h, a, b, cv, best) : sphere_tri(flags, rel, a, b, cv, best);
                        if (!t.hit) return;
                        best = ps2_mul(t.d2, F{0x3F7FDF3Bu});
                        hit = tri_hit(s, t.point, t.n, a, t.ab, t.ac, cc, 0, 0);
                    });
                }
    }
    // Runs after the level with the same best and hit, so a moby replaces a level contact only
    // when it is nearer.
    if (mobys) shape_mobys(*mobys, flags, c, r, bmin_s, bmax_s, cap, h, igf, igs, best, hit);
    if (hit.kind == 2) return Result{};
    // push-out
    const F d = ps2_sqrt(best);
    const F f = ps2_div(r, d);
    F3 off{ps2_mul(ps2_sub(c[0], hit.point[0]), f), ps2_mul(ps2_sub(c[1], hit.point[1]), f),
           ps2_mul(ps2_sub(c[2], hit.point[2]), f)};
    // For a capsule, v is the contact's height above the base, limited to the axis, and is taken
    // off again after the stretch. A contact level with the axis at v = 3 gives an offset of -3,
    // so the base keeps its height.
    if (cap) {
        F v = ps2_sub(hit.point[2], c[2]);
        v = nz0(smmin(v, h));
        off[2] = ps2_sub(ps2_mul(ps2_add(ps2_sub(c[2], hit.point[2]), v), f), v);
    }
    // Divides by 1024 through the exponent; values too small for that become signed zeros. Both
    // parts are scaled before they are added.
    const auto down = [](F x) { return expo(x) < 11 ? F{x.bits & 0x80000000u} : F{x.bits - 0x05000000u}; };
    F3 push;
    for (int k = 0; k < 3; ++k) push[k] = ps2_add(down(hit.point[k]), down(off[k]));
    return finish(hit, best, &push);
}

}  // namespace

Mobys::Mobys() {
    // The entries keep this fixed size; pose_cached copies into them and never resizes them.
    for (auto& e : cache_entries) e.assign(128, F4{});
}

Result segment(const formats::LevelCollision& level, Mobys* mobys, F3 a, F3 b, uint32_t flags, uint64_t igf,
               uint64_t igs) {
    // Both ends are checked before scaling, and one bad axis returns no hit.
    for (int k = 0; k < 3; ++k)
        if (!axis_ok(a[k], b[k])) return Result{};
    const F3 as = up3(a), bs = up3(b);
    std::vector<Rec> recs;
    if (!walk(as, bs, recs)) return Result{};
    const F3 delta = sub3(bs, as);
    F best = ONE;
    Hit hit;
    if (!(flags & 1)) {
        for (size_t i = 0; i < recs.size(); ++i) {
            const Rec& rec = recs[i];
            // A cell is left where the next one is entered; the last is left at the segment's end.
            const F texit = i + 1 < recs.size() ? recs[i + 1].t : ONE;
            if (rec.t.bits == 0x3F800000u) break;
            // Faces can reach outside their cell, so a hit may lie beyond the cell that holds the
            // face. The walk therefore goes on until a cell is entered at or after the best hit.
            if (hit.kind != 2 && int32_t(best.bits - rec.t.bits) <= 0) break;
            const formats::CollisionLeaf* leaf = find_leaf(level, rec.cell[0], rec.cell[1], rec.cell[2]);
            if (!leaf || ((leaf->header >> 16) & 0xFF) == 0) continue;
            int16_t lo[3], hi[3];
            F3 cf;
            for (int k = 0; k < 3; ++k) {
                const int64_t cc = int64_t(rec.cell[k]) * 4096 + 2048;
                const int64_t q0 = int64_t(toint(ps2_add(as[k], ps2_mul(delta[k], rec.t)))) - cc;
                const int64_t q1 = int64_t(toint(ps2_add(as[k], ps2_mul(delta[k], texit)))) - cc;
                // The box covers just the part of the segment inside this cell, widened by one
                // query unit on each side to absorb truncation.
                lo[k] = int16_t(uint16_t(uint64_t(std::min(q0, q1) - 1)));
                hi[k] = int16_t(uint16_t(uint64_t(std::max(q0, q1) + 1)));
                cf[k] = i2f(cc);
            }
            // The faces are tested against the whole segment, so fractions from different cells
            // can be compared directly.
            const F3 start = sub3(as, cf), end = sub3(bs, cf);
            const auto verts = decode(*leaf, lo, hi);
            leaf_faces(*leaf, verts, flags, [&](F3 va, F3 vb, F3 vc, uint32_t s) {
                const SegTri t = seg_tri(flags, delta, start, end, va, vb, vc, best);
                if (!t.hit) return;
                best = t.t;
                hit = tri_hit(s, t.p, t.n, va, t.ab, t.ac, cf, 0, 0);
            });
        }
    }
    if (mobys) segment_mobys(*mobys, flags, as, bs, delta, recs, igf, igs, best, hit);
    // The measure is the fraction along the segment, and no push is given.
    return finish(hit, best, nullptr);
}

Result sphere(const formats::LevelCollision& level, Mobys* mobys, F3 centre, F radius, uint32_t flags, uint64_t igf,
              uint64_t igs) {
    return shape(level, mobys, centre, radius, false, ZERO, flags, igf, igs);
}

// The base is the centre of the lower end sphere and height the distance up to the upper one, so
// the shape reaches from base - radius to base + height + radius.
Result capsule(const formats::LevelCollision& level, Mobys* mobys, F3 base, F height, F radius, uint32_t flags,
               uint64_t igf, uint64_t igs) {
    return shape(level, mobys, base, radius, true, height, flags, igf, igs);
}

}  // namespace qz::game::model
