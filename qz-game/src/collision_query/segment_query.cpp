#include "qz-game/src/collision_query/segment_query.hpp"

#include <memory>
#include <type_traits>

#include "qz-game/src/collision_query/mobys/segment_mobys.hpp"
#include "qz-game/src/collision_query/query_math32.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add;
using formats::ps2_div;
using formats::ps2_float_to_int;
using formats::ps2_int_to_float;
using formats::ps2_mul;
using formats::ps2_add32;
using formats::ps2_sub32;
namespace q32 = query_math32;

namespace {

constexpr uint32_t kExhausted = 0x50000000u;

// The console differences lo - 0 and hi - 1024 are formed only for their
// signs: lo - 0 keeps the sign of lo, and hi - 1024 is negative exactly when
// hi is negative or of smaller magnitude than 1024 (an equal magnitude
// cancels to +0).
bool axis_in_world(Ps2Float a, Ps2Float b) {
    const SmPair p = sm_order(a, b);
    if (sign_set(p.lo)) return false;
    return sign_set(p.hi) || (p.hi.bits & formats::ps2::kMagnitude) < kWorldSize.bits;
}

// The crossings of one axis, produced in order.
struct AxisWalk {
    Ps2Float start{};
    Ps2Float inv{};
    uint32_t next = 0;       // the next boundary F
    uint32_t remaining = 0;  // crossings left
    int32_t step = 1;

    Ps2Float fraction() const {
        // Boundaries lie below 2^20 query units for ends inside the world box.
        const int32_t at = wrapping_cast<int32_t>(wrapping_shl(next, 12));
        const Ps2Float t = ps2_mul(ps2_sub32(ps2_int_to_float(at), start), inv);
        if (signed_pattern(t) <= 0) return kZero;
        if (signed_pattern(t) >= signed_pattern(kOne)) return kOne;
        return t;
    }
    uint32_t key() const { return remaining == 0 ? kExhausted : fraction().bits; }
};

Ps2Float lane(const Ps2Vec& v, int axis) { return v[axis]; }

}  // namespace

bool collision_segment_in_world(const Ps2Vec& a, const Ps2Vec& b) {
    return axis_in_world(a.x, b.x) && axis_in_world(a.y, b.y) && axis_in_world(a.z, b.z);
}

bool collision_segment_cells_into(const Ps2Vec& a_scaled, const Ps2Vec& b_scaled,
                                  std::vector<CollisionCellCrossing>& out) {
    out.clear();
    int32_t ia[3], ib[3];
    uint32_t s[3], e[3];
    for (int i = 0; i < 3; ++i) {
        ia[i] = ps2_float_to_int(lane(a_scaled, i));
        ib[i] = ps2_float_to_int(lane(b_scaled, i));
        s[i] = wrapping_cast<uint32_t>(ia[i]) >> 12;
        e[i] = wrapping_cast<uint32_t>(ib[i]) >> 12;
    }
    int32_t cur[3] = {narrow<int32_t>(s[0]), narrow<int32_t>(s[1]), narrow<int32_t>(s[2])};
    if (s[0] == e[0] && s[1] == e[1] && s[2] == e[2]) {
        if (ia[0] == ib[0] && ia[1] == ib[1] && ia[2] == ib[2]) return false;
        out.push_back({kZero, cur[0], cur[1], cur[2]});
        return true;
    }
    AxisWalk walk[3];
    for (int i = 0; i < 3; ++i) {
        AxisWalk& w = walk[i];
        w.start = lane(a_scaled, i);
        // An axis without crossings never reads its inverse.
        if (e[i] != s[i]) w.inv = ps2_div(kOne, ps2_sub32(lane(b_scaled, i), lane(a_scaled, i)));
        if (e[i] >= s[i]) {
            w.step = 1;
            w.next = s[i] + 1;
            w.remaining = e[i] - s[i];
        } else {
            w.step = -1;
            w.next = s[i];
            w.remaining = s[i] - e[i];
        }
    }
    out.push_back({kZero, cur[0], cur[1], cur[2]});
    // A segment that crosses the boundaries of one axis alone (a floor
    // probe crosses z's): the other two keys stay exhausted, above every
    // fraction, so the pick below would take that axis at every step.
    const int walking = (s[0] != e[0] ? 1 : 0) + (s[1] != e[1] ? 1 : 0) + (s[2] != e[2] ? 1 : 0);
    if (walking == 1) {
        const int axis = s[0] != e[0] ? 0 : s[1] != e[1] ? 1 : 2;
        AxisWalk& w = walk[axis];
        uint32_t key = w.key();
        while (w.remaining != 0) {
            cur[axis] = strict_add(cur[axis], w.step);
            w.next = wrapping_add(w.next, wrapping_cast<uint32_t>(w.step));
            w.remaining -= 1;
            out.push_back({Ps2Float{key}, cur[0], cur[1], cur[2]});
            key = w.key();
        }
        return true;
    }
    // Only the axis that steps changes its key.
    uint32_t k[3] = {walk[0].key(), walk[1].key(), walk[2].key()};
    while (walk[0].remaining + walk[1].remaining + walk[2].remaining != 0) {
        int pick = 0;
        if (wrapping_cast<int32_t>(wrapping_sub(k[1], k[0])) < 0) pick = 1;
        if (wrapping_cast<int32_t>(wrapping_sub(k[2], k[pick])) < 0) pick = 2;
        AxisWalk& w = walk[pick];
        cur[pick] = strict_add(cur[pick], w.step);
        w.next = wrapping_add(w.next, wrapping_cast<uint32_t>(w.step));
        w.remaining -= 1;
        out.push_back({Ps2Float{k[pick]}, cur[0], cur[1], cur[2]});
        k[pick] = w.key();
    }
    return true;
}

std::optional<std::vector<CollisionCellCrossing>> collision_segment_cells(const Ps2Vec& a_scaled,
                                                                          const Ps2Vec& b_scaled) {
    std::vector<CollisionCellCrossing> out;
    if (!collision_segment_cells_into(a_scaled, b_scaled, out)) return std::nullopt;
    return out;
}

namespace {

// A face's frame as the triangle test reads it: formed on the spot for a
// face without a stored frame (AC - AB only when the last edge test needs
// it), or the level leaf's stored frame.
struct FormedFaceFrame {
    Ps2Vec ab, ac, n;
    Ps2Vec bc() const { return q32::sub3(ac, ab); }
};
FormedFaceFrame formed_face_frame(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c) {
    const Ps2Vec ab = q32::sub3(b, a);
    const Ps2Vec ac = q32::sub3(c, a);
    return {ab, ac, q32::cross3(ac, ab)};
}
struct StoredFaceFrame {
    const CollisionFaceFrame& f;
    Ps2Vec bc() const { return f.bc; }
};
const Ps2Vec& frame_ab(const FormedFaceFrame& f) { return f.ab; }
const Ps2Vec& frame_ac(const FormedFaceFrame& f) { return f.ac; }
const Ps2Vec& frame_n(const FormedFaceFrame& f) { return f.n; }
const Ps2Vec& frame_ab(const StoredFaceFrame& f) { return f.f.ab; }
const Ps2Vec& frame_ac(const StoredFaceFrame& f) { return f.f.ac; }
const Ps2Vec& frame_n(const StoredFaceFrame& f) { return f.f.n; }

// Where segment start..end crosses the face at A: t and p (relative to A)
// are formed once the side tests pass; a hit is inside all three edges and
// strictly nearer than best.
struct SegmentFaceCrossing {
    bool hit = false;
    bool crossed = false;
    Ps2Float t{};
    Ps2Vec p{};
};

// The side tests and the crossing of the face's plane: a function of the
// segment, A and N alone.
SegmentFaceCrossing segment_plane_crossing(uint32_t flags, const Ps2Vec& delta, const Ps2Vec& start,
                                           const Ps2Vec& end, const Ps2Vec& a, const Ps2Vec& n) {
    SegmentFaceCrossing r;
    // The side tests first: most triangles fail them, and the denominator is
    // read only past them. A one-sided triangle whose end side fails needs
    // no start side either.
    const Ps2Float s = q32::dot3(q32::sub3(a, end), n);
    if ((flags & query_flags::kTwoSided) == 0 && signed_pattern(s) <= 0) return r;
    const Ps2Float j = q32::dot3(q32::sub3(a, start), n);
    if ((flags & query_flags::kTwoSided) != 0) {
        if (sign_set(j) == sign_set(s)) return r;
    } else {
        if (!sign_set(j)) return r;
    }
    const Ps2Float w = q32::dot3(delta, n);
    r.crossed = true;
    r.t = ps2_div(j, w);
    r.p = q32::add_scaled(q32::sub3(start, a), delta, r.t);
    return r;
}

// Whether dot3(cross3(u, v), n) has its sign bit set, for a normal whose x
// and y lanes have zero exponents (a level face): their products are zeros,
// and the sum of a zero with the z lanes' product is that product wherever
// its exponent is not zero. Otherwise the whole triple product is formed.
bool segment_flat_edge_outside(const Ps2Vec& u, const Ps2Vec& v, const Ps2Vec& n) {
    const Ps2Float z = ps2_mul(ps2_sub32(ps2_mul(u.x, v.y), ps2_mul(u.y, v.x)), n.z);
    if (z.exponent() != 0) return sign_set(z);
    return sign_set(q32::dot3(q32::cross3(u, v), n));
}

// The edge tests of a crossing, then the nearer-than-best test.
template <class Frame>
void segment_face_edges(SegmentFaceCrossing& r, const Frame& frame, Ps2Float best) {
    const Ps2Vec& ab = frame_ab(frame);
    const Ps2Vec& ac = frame_ac(frame);
    const Ps2Vec& n = frame_n(frame);
    const Ps2Vec& p = r.p;
    r.hit = false;
    if (!r.crossed) return;
    if (n.x.exponent() == 0 && n.y.exponent() == 0) {
        if (segment_flat_edge_outside(p, ab, n)) return;
        if (segment_flat_edge_outside(ac, p, n)) return;
        if (segment_flat_edge_outside(q32::sub3(p, ab), frame.bc(), n)) return;
        r.hit = signed_pattern(ps2_sub32(best, r.t)) > 0;
        return;
    }
    // Any edge test with its sign bit set puts the point outside; the later
    // ones need not be formed.
    if (sign_set(q32::dot3(q32::cross3(p, ab), n))) return;
    if (sign_set(q32::dot3(q32::cross3(ac, p), n))) return;
    if (sign_set(q32::dot3(q32::cross3(q32::sub3(p, ab), frame.bc()), n))) return;
    r.hit = signed_pattern(ps2_sub32(best, r.t)) > 0;
}

// The console difference s - a from a - s (already formed): the negation of
// a - s wherever that has a non-zero exponent (the two sums lead with the same
// operand up to its sign, over the same magnitudes); a zero is formed again,
// since the zeros' signs do not follow the negation.
Ps2Float reversed_difference(Ps2Float a_minus_s, Ps2Float s, Ps2Float a) {
    return a_minus_s.exponent() != 0 ? ps2_neg(a_minus_s) : ps2_sub32(s, a);
}

// The console sum x + z where z has a zero exponent: x itself, or a zero
// whose sign is set when both signs are.
Ps2Float plus_zero(Ps2Float x, Ps2Float z) {
    return x.exponent() != 0 ? x : Ps2Float{x.bits & z.bits & formats::ps2::kSign};
}

// segment_plane_crossing for a segment whose x and y words are those of its
// start at both ends (a floor probe), word for word: delta's x and y lanes
// are zeros, so their products are zeros of the sign the factors give and
// the sums with them keep the other term (or stay a zero); the x and y terms
// of the two side tests are the same words and are formed once.
SegmentFaceCrossing upright_plane_crossing(uint32_t flags, const Ps2Vec& delta, const Ps2Vec& start,
                                           const Ps2Vec& end, const Ps2Vec& a, const Ps2Vec& n) {
    using formats::ps2::kSign;
    SegmentFaceCrossing r;
    const Ps2Float ax = ps2_sub32(a.x, start.x), ay = ps2_sub32(a.y, start.y);
    const Ps2Float xy = ps2_add32(ps2_mul(ax, n.x), ps2_mul(ay, n.y));
    const Ps2Float s = ps2_add32(xy, ps2_mul(ps2_sub32(a.z, end.z), n.z));
    if ((flags & query_flags::kTwoSided) == 0 && signed_pattern(s) <= 0) return r;
    const Ps2Float az = ps2_sub32(a.z, start.z);
    const Ps2Float j = ps2_add32(xy, ps2_mul(az, n.z));
    if ((flags & query_flags::kTwoSided) != 0) {
        if (sign_set(j) == sign_set(s)) return r;
    } else {
        if (!sign_set(j)) return r;
    }
    // dot3(delta, n): (0x + 0y) is a zero signed when both products are.
    const Ps2Float wz = ps2_mul(delta.z, n.z);
    const Ps2Float w = plus_zero(wz, Ps2Float{(delta.x.bits ^ n.x.bits) & (delta.y.bits ^ n.y.bits) & kSign});
    r.crossed = true;
    r.t = ps2_div(j, w);
    // (start - a) + delta x t, the x and y products zeros of delta's sign
    // times t's.
    const Ps2Float sx = reversed_difference(ax, start.x, a.x), sy = reversed_difference(ay, start.y, a.y);
    r.p = {plus_zero(sx, Ps2Float{(delta.x.bits ^ r.t.bits) & kSign}),
           plus_zero(sy, Ps2Float{(delta.y.bits ^ r.t.bits) & kSign}),
           ps2_add32(reversed_difference(az, start.z, a.z), ps2_mul(delta.z, r.t)), {}};
    return r;
}

template <class Frame>
SegmentFaceCrossing segment_face_crossing(uint32_t flags, const Ps2Vec& delta, const Ps2Vec& start,
                                          const Ps2Vec& end, const Ps2Vec& a, const Frame& frame, Ps2Float best) {
    SegmentFaceCrossing r = segment_plane_crossing(flags, delta, start, end, a, frame_n(frame));
    segment_face_edges(r, frame, best);
    return r;
}

}  // namespace

SegmentTriangleTest collision_segment_triangle(uint32_t flags, const Ps2Vec& delta_in, const Ps2Vec& start_in,
                                               const Ps2Vec& end_in, const Ps2Vec& a_in, const Ps2Vec& b_in,
                                               const Ps2Vec& c_in, Ps2Float best) {
    // Working on copies lets the compiler keep the lanes in registers: the
    // result record may alias any of the inputs.
    const Ps2Vec delta = delta_in, start = start_in, end = end_in, a = a_in;
    const FormedFaceFrame frame = formed_face_frame(a, b_in, c_in);
    const SegmentFaceCrossing c = segment_face_crossing(flags, delta, start, end, a, frame, best);
    SegmentTriangleTest r;
    r.ab = frame.ab;
    r.ac = frame.ac;
    r.n = frame.n;
    r.hit = c.hit;
    if (c.crossed) {
        r.t = c.t;
        r.p = c.p;
    }
    return r;
}

namespace {

// What the triangle pass left of a face: whether it was tested, its normal
// and its plane crossing.
struct TriangleSide {
    bool tested = false;
    Ps2Vec n{};
    SegmentFaceCrossing crossing{};
};

// The level triangle a segment strikes first, as its test left it: the hit
// record is made once, for the winner.
struct LevelSegmentWinner {
    struct Face {
        uint8_t surface;
        Ps2Vec p, n, a, ab, ac, centre;
    };
    bool found = false;
    // Written whole with each nearer hit and read only once one was found,
    // so a walk that finds none (or before its first) leaves it unformed.
    union {
        char none;
        Face face;
    };
    LevelSegmentWinner() : none() {}
};
static_assert(std::is_trivially_destructible_v<LevelSegmentWinner::Face>);

std::array<int32_t, 3> truncated(const Ps2Vec& p) {
    return {ps2_float_to_int(p.x), ps2_float_to_int(p.y), ps2_float_to_int(p.z)};
}
// The truncated point as + delta x t. A lane of delta with a zero exponent
// gives a zero product, and the sum keeps as's lane or is a zero, which
// truncates to 0 as as's lane then does: that lane's integer is the start's.
std::array<int32_t, 3> segment_point_integers(const Ps2Vec& as, const std::array<int32_t, 3>& start,
                                              const Ps2Vec& delta, Ps2Float t) {
    std::array<int32_t, 3> out = start;
    for (int k = 0; k < 3; ++k)
        if (delta[k].exponent() != 0) out[k] = ps2_float_to_int(ps2_add32(as[k], ps2_mul(delta[k], t)));
    return out;
}
// The truncated end as + delta, by the same rule.
std::array<int32_t, 3> segment_end_integers(const Ps2Vec& as, const std::array<int32_t, 3>& start,
                                            const Ps2Vec& delta) {
    std::array<int32_t, 3> out = start;
    for (int k = 0; k < 3; ++k)
        if (delta[k].exponent() != 0) out[k] = ps2_float_to_int(ps2_add32(as[k], delta[k]));
    return out;
}

// The level part of the segment query: the cells in order of entry, each
// leaf's faces in walk order, a later triangle winning only when strictly
// nearer; the walk ends at the first cell entered at or past the best hit.
// A leaf that holds a frame for each face of its walk has them read, not
// formed.
void level_segment_walk(const LevelCollision& world, const Ps2Vec& as, const Ps2Vec& bs, const Ps2Vec& delta,
                        std::span<const CollisionCellCrossing> crossings, uint32_t flags, Ps2Float& best,
                        LevelSegmentWinner& win) {
    thread_local std::vector<DecodedVertex> verts;
    thread_local std::vector<TriangleSide> sides;
    // The truncated segment point at the entry of crossing entry_at.
    const std::array<int32_t, 3> start_integers = truncated(as);
    std::array<int32_t, 3> entry = start_integers;
    size_t entry_at = 0;
    if (crossings.empty() || crossings[0].t.exponent() != 0) entry_at = crossings.size();
    // A floor probe: the ends share their x and y words.
    const bool upright = as.x.bits == bs.x.bits && as.y.bits == bs.y.bits;
    for (size_t i = 0; i < crossings.size(); ++i) {
        const CollisionCellCrossing& rec = crossings[i];
        const Ps2Float t_exit = i + 1 < crossings.size() ? crossings[i + 1].t : kOne;
        if (rec.t.bits == kOne.bits) break;
        if (win.found && wrapping_cast<int32_t>(wrapping_sub(best.bits, rec.t.bits)) <= 0) break;
        const CollisionLeaf* leaf = collision_find_leaf(world, rec.x, rec.y, rec.z);
        if (leaf == nullptr || leaf->packed.empty()) continue;

        // The box's corners are truncated points of the segment at the
        // cell's entry and exit. The entry of a crossing is the exit of the
        // one before (the same fraction), so a run of leaves forms each
        // point once. At fraction 0 the point's integers are the start's:
        // d x 0 is a zero, and a sum with a zero keeps the other term, or
        // stays a zero when both are. At fraction 1 the point is as + d:
        // d x 1 is d's word, or a zero of d's sign when d is one.
        if (entry_at != i) entry = segment_point_integers(as, start_integers, delta, rec.t);
        const std::array<int32_t, 3> exit = t_exit.bits == kOne.bits
                                                ? segment_end_integers(as, start_integers, delta)
                                                : segment_point_integers(as, start_integers, delta, t_exit);
        entry_at = i + 1;
        const int32_t cell[3] = {rec.x, rec.y, rec.z};
        CellBox lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            const int64_t c = (int64_t{cell[k]} << 12) + 2048;
            const int64_t q0 = int64_t{entry[k]} - c;
            const int64_t q1 = int64_t{exit[k]} - c;
            // The box is kept in 16 bits, as the outcode test reads it.
            lo[k] = wrapping_cast<int16_t>(std::min(q0, q1) - 1);
            hi[k] = wrapping_cast<int16_t>(std::max(q0, q1) + 1);
        }
        entry = exit;
        // The segment relative to the cell's centre, formed when a face is
        // first tested: a leaf whose faces the box rejects needs none.
        Ps2Vec centre{}, start{}, end{};
        bool framed = false;
        const auto frame_segment = [&] {
            if (framed) return;
            for (int k = 0; k < 3; ++k) centre[k] = ps2_int_to_float(narrow<int32_t>((int64_t{cell[k]} << 12) + 2048));
            start = q32::sub3(as, centre);
            // Equal words less the same centre: the same words.
            end = upright ? Ps2Vec{start.x, start.y, ps2_sub32(bs.z, centre.z), {}} : q32::sub3(bs, centre);
            framed = true;
        };
        collision_leaf_vertices_into(leaf->packed, lo, hi, verts);
        const size_t triangles = formats::collision_walk_triangles(leaf->faces.size(), leaf->header);
        const bool stored =
            leaf->frames.size() ==
            triangles + formats::collision_walk_quads(leaf->faces.size(), leaf->quads.size(), leaf->header);
        // The quad pass tests face q as (A, C, D) after the triangle pass
        // tested it as (A, B, C): the same vertex A. The plane crossing is a
        // function of the segment, A and N only, so where the two normals
        // are the same words (the halves of a flat quad of equal area),
        // the triangle pass's crossing is the quad's, word for word.
        sides.assign(triangles, {});
        const auto test = [&](size_t k, const Ps2Vec& va, const auto& frame, uint8_t surface) {
            frame_segment();
            const Ps2Vec& n = frame_n(frame);
            SegmentFaceCrossing c;
            const TriangleSide* twin =
                k >= triangles && k - triangles < triangles ? &qz::at(sides, k - triangles) : nullptr;
            if (twin != nullptr && twin->tested && twin->n == n) {
                c = twin->crossing;
            } else if (upright) {
                c = upright_plane_crossing(flags, delta, start, end, va, n);
            } else {
                c = segment_plane_crossing(flags, delta, start, end, va, n);
            }
            if (k < triangles) qz::at(sides, k) = {true, n, c};
            segment_face_edges(c, frame, best);
            if (!c.hit) return;
            best = c.t;
            win.found = true;
            // Begins the face member's life (its type is trivially destroyed, so a
            // nearer hit simply builds it again).
            std::construct_at(&win.face,
                              LevelSegmentWinner::Face{surface, c.p, n, va, frame_ab(frame), frame_ac(frame), centre});
        };
        collision_walk_leaf_faces_indexed(
            *leaf, verts, flags,
            [&](size_t k, const Ps2Vec& va, const Ps2Vec& vb, const Ps2Vec& vc, uint8_t surface) {
                if (stored) {
                    test(k, va, StoredFaceFrame{qz::at(leaf->frames, k)}, surface);
                } else {
                    test(k, va, formed_face_frame(va, vb, vc), surface);
                }
            });
    }
}

}  // namespace

CollisionResult collision_query_segment(const LevelCollision& world, const MobyCollisionContext* mobys,
                                        const Ps2Vec& a, const Ps2Vec& b, uint32_t flags, uint64_t ignore_flag,
                                        uint64_t ignore_index) {
    if (!collision_segment_in_world(a, b)) return {};
    const Ps2Vec as = scale_to_query_units(a);
    const Ps2Vec bs = scale_to_query_units(b);
    thread_local std::vector<CollisionCellCrossing> crossings;
    if (!collision_segment_cells_into(as, bs, crossings)) return {};

    const Ps2Vec delta = q32::sub3(bs, as);
    Ps2Float best = kOne;
    CollisionHit hit;

    if ((flags & query_flags::kSkipLevel) == 0) {
        LevelSegmentWinner win;
        level_segment_walk(world, as, bs, delta, crossings, flags, best, win);
        if (win.found)
            hit = collision_hit_from_triangle(win.face.surface, win.face.p, win.face.n, win.face.a, win.face.ab,
                                              win.face.ac, win.face.centre, kHitLevel, 0);
    }

    if (mobys != nullptr)
        collision_query_mobys_segment(*mobys, flags, as, bs, delta, crossings, ignore_flag, ignore_index, best, hit);
    if (hit.kind == kHitNone) return {};
    return collision_result_from_hit(hit, best, std::nullopt, kUnscale);
}

std::optional<Ps2Float> collision_query_segment_height(const LevelCollision& world, const Ps2Vec& a, const Ps2Vec& b,
                                                       uint32_t flags) {
    if ((flags & query_flags::kSkipLevel) != 0 || !collision_segment_in_world(a, b)) return std::nullopt;
    const Ps2Vec as = scale_to_query_units(a);
    const Ps2Vec bs = scale_to_query_units(b);
    thread_local std::vector<CollisionCellCrossing> crossings;
    if (!collision_segment_cells_into(as, bs, crossings)) return std::nullopt;
    const Ps2Vec delta = q32::sub3(bs, as);
    Ps2Float best = kOne;
    LevelSegmentWinner win;
    level_segment_walk(world, as, bs, delta, crossings, flags, best, win);
    if (!win.found) return std::nullopt;
    // The z lane of the full result: A made absolute, the point added to it,
    // then back to world units.
    const Ps2Float z = ps2_add32(win.face.p.z, ps2_add32(win.face.a.z, win.face.centre.z));
    return formats::ps2_to_ieee(ps2_mul(z, kUnscale));
}

SegmentHitPoint WorldSegmentHitPoint::world_segment_hit_point(const LevelCollision* world, const Ps2Vec& a,
                                                              const Ps2Vec& b) {
    if (world == nullptr) return {};
    const CollisionResult r = collision_query_segment(*world, nullptr, a, b, 0x12, 0, 0);
    if (r.kind == kHitNone) return {};
    return {1, r.point};
}

}  // namespace qz::game
