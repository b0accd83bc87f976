/*
 * Finds the nearest contact of a sphere or upright capsule with the level and the mobys, and where
 * the shape must move to just touch it. The shape is checked and scaled to query units, the cells
 * near its centre are listed, and the faces of their leaves are tested in coordinates relative to
 * the cell. One squared bound, best, carries over from face to face and then into the moby query.
 * The surviving hit is turned into the push-out and the result.
 */
#include "qz-game/src/collision_query/shape_query.hpp"

#include "qz-game/src/collision_query/mobys/shape_mobys.hpp"
#include "qz-game/src/collision_query/query_math32.hpp"
#include "qz-game/src/collision_query/triangle_tests.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add32;
using formats::ps2_div;
using formats::ps2_div_1024;
using formats::ps2_float_to_int;
using formats::ps2_int_to_float;
using formats::ps2_mul;
using formats::ps2_sqrt;
using formats::ps2_sub32;
namespace q32 = query_math32;

namespace {

constexpr Ps2Float kHalfCell{0x45000000u};  // 2048.0

int16_t low16(int32_t v) { return wrapping_cast<int16_t>(v); }

// The shape's centre clamped into [lo, hi] (sign-magnitude), minus the centre.
Ps2Float nearest_offset(Ps2Float centre, Ps2Float lo, Ps2Float hi) {
    Ps2Float nearest = centre;
    if (sm_less(centre, lo))
        nearest = lo;
    else if (sm_less(hi, centre))
        nearest = hi;
    // Centre 10752 against a cell spanning 12288 to 16384 gives -1536; a centre inside the span
    // gives zero. The caller squares the value, so its sign has no effect.
    return ps2_sub32(centre, nearest);
}

CollisionResult shape_query(const LevelCollision& world, const MobyCollisionContext* mobys, const Ps2Vec& point,
                            Ps2Float radius, bool capsule, Ps2Float height, uint32_t flags, uint64_t ignore_flag,
                            uint64_t ignore_index) {
    const CollisionQueryShape shape = collision_shape_setup(point, radius, capsule, height);
    if (!shape.valid) return {};
    // The triangle tests accept a squared distance equal to best, so this factor, applied again
    // after each level hit, decides whether a later face at the same distance can take over.
    Ps2Float best = ps2_mul(shape.radius_squared, kShrink);
    CollisionHit hit;

    if ((flags & query_flags::kSkipLevel) == 0) {
        // The buffers keep their capacity between queries on a thread. Nothing called inside the
        // loop may start another shape query on that thread, since it would refill cells during
        // the iteration.
        thread_local std::vector<CollisionCell> cells;
        thread_local std::vector<DecodedVertex> verts;
        collision_sphere_cells_into(shape, cells);
        for (const CollisionCell& cell : cells) {
            const CollisionLeaf* leaf = collision_find_leaf(world, cell[0], cell[1], cell[2]);
            if (leaf == nullptr || leaf->packed.empty()) continue;
            const ShapeCellFrame frame = collision_shape_cell_frame(shape, cell);
            collision_leaf_vertices_into(leaf->packed, frame.box_min, frame.box_max, verts);
            // A leaf that holds a frame for each face of its walk has them
            // read, not formed (the same words).
            const bool stored = leaf->frames.size() ==
                                formats::collision_walk_triangles(leaf->faces.size(), leaf->header) +
                                    formats::collision_walk_quads(leaf->faces.size(), leaf->quads.size(), leaf->header);
            collision_walk_leaf_faces_indexed(
                *leaf, verts, flags,
                [&](size_t k, const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c, uint8_t surface) {
                    TriangleTest t;
                    if (stored) {
                        const CollisionFaceFrame& f = qz::at(leaf->frames, k);
                        t = capsule ? collision_capsule_triangle_framed(flags, frame.centre_relative, shape.height, a,
                                                                        f, best)
                                    : collision_sphere_triangle_framed(flags, frame.centre_relative, a, f, best);
                    } else {
                        t = capsule ? collision_capsule_triangle(flags, frame.centre_relative, shape.height, a, b, c,
                                                                 best)
                                    : collision_sphere_triangle(flags, frame.centre_relative, a, b, c, best);
                    }
                    if (!t.hit) return;
                    best = ps2_mul(t.distance_squared, kShrink);
                    // t.point is relative to A, and A to the cell centre, so both go along: the
                    // push-out needs hit.point in the same coordinates as shape.centre.
                    hit = collision_hit_from_triangle(surface, t.point, t.normal, a, t.ab, t.ac, frame.cell_centre,
                                                      kHitLevel, 0);
                });
        }
    }

    if (mobys != nullptr)
        collision_query_mobys_shape(*mobys, flags, shape, capsule ? 1 : 0, shape.height, ignore_flag, ignore_index,
                                    best, hit);
    if (hit.kind == kHitNone) return {};
    const Ps2Vec push = collision_push_out(shape, hit, best, capsule);
    return collision_result_from_hit(hit, best, push, kUnscale);
}

}  // namespace

CollisionQueryShape collision_shape_setup(const Ps2Vec& point, Ps2Float radius, bool capsule, Ps2Float height) {
    CollisionQueryShape s;
    s.box_min = {ps2_sub32(point.x, radius), ps2_sub32(point.y, radius), ps2_sub32(point.z, radius), {}};
    s.box_max = {ps2_add32(point.x, radius), ps2_add32(point.y, radius), ps2_add32(point.z, radius), {}};
    // The box grows upward alone: base z 10, radius 1 and height 2 give 9 to 13.
    if (capsule) s.box_max.z = ps2_add32(s.box_max.z, height);
    bool valid = signed_pattern(radius) > 0;
    for (int i = 0; i < 3; ++i) {
        // A low side of zero passes, but a high side equal to kWorldSize leaves a difference
        // without a sign and fails.
        valid = valid && !sign_set(ps2_sub32(s.box_min[i], kZero));
        valid = valid && sign_set(ps2_sub32(s.box_max[i], kWorldSize));
    }
    if (capsule) valid = valid && signed_pattern(height) > 0;
    s.valid = valid;
    // The remaining fields are filled for a rejected shape too, so valid has to be read first.
    s.centre = scale_to_query_units(point);
    s.box_min_scaled = scale_to_query_units(s.box_min);
    s.box_max_scaled = scale_to_query_units(s.box_max);
    s.radius = scale_to_query_units(radius);
    s.height = capsule ? scale_to_query_units(height) : kZero;
    s.radius_squared = ps2_mul(s.radius, s.radius);
    return s;
}

CollisionCell collision_cell_of_point(const Ps2Vec& point) {
    // Cells are 4 world units wide: 10.5 truncates to 10 and falls in cell 2, which spans 8 to 12.
    // A valid shape's box has no negative side, so truncation rounds down.
    return {ps2_float_to_int(point.x) >> 2, ps2_float_to_int(point.y) >> 2, ps2_float_to_int(point.z) >> 2};
}

void collision_sphere_cells_into(const CollisionQueryShape& shape, std::vector<CollisionCell>& out) {
    out.clear();
    const CollisionCell lo = collision_cell_of_point(shape.box_min);
    const CollisionCell hi = collision_cell_of_point(shape.box_max);
    const Ps2Float minus_r2 = ps2_sub32(kZero, shape.radius_squared);
    // 64-bit counters can step past the largest 32-bit index, and they keep the product with 4096
    // from overflowing before narrow checks it.
    for (int64_t z = lo[2]; z <= hi[2]; ++z) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (int64_t x = lo[0]; x <= hi[0]; ++x) {
                const int64_t cell[3] = {x, y, z};
                Ps2Float d[3];
                for (int k = 0; k < 3; ++k) {
                    const int32_t edge = narrow<int32_t>(cell[k] * 4096);
                    d[k] = nearest_offset(shape.centre[k], ps2_int_to_float(edge), ps2_int_to_float(edge + 4096));
                }
                // The sum starts at minus the squared radius, so a set sign means the cell's
                // nearest point is strictly inside the radius; a cell just touched is left out.
                const Ps2Float v = ps2_add32(ps2_add32(ps2_add32(minus_r2, ps2_mul(d[0], d[0])), ps2_mul(d[1], d[1])),
                                           ps2_mul(d[2], d[2]));
                if (sign_set(v))
                    out.push_back({narrow<int32_t>(x), narrow<int32_t>(y), narrow<int32_t>(z)});
            }
        }
    }
}

std::vector<CollisionCell> collision_sphere_cells(const CollisionQueryShape& shape) {
    std::vector<CollisionCell> out;
    collision_sphere_cells_into(shape, out);
    return out;
}

ShapeCellFrame collision_shape_cell_frame(const CollisionQueryShape& shape, const CollisionCell& cell) {
    ShapeCellFrame f;
    for (int k = 0; k < 3; ++k) {
        f.cell_centre[k] = ps2_add32(ps2_int_to_float(narrow<int32_t>(int64_t{cell[k]} * 4096)), kHalfCell);
        f.centre_relative[k] = ps2_sub32(shape.centre[k], f.cell_centre[k]);
        // An offset beyond 16 bits wraps here, where narrow would stop the program.
        f.box_min[k] = low16(ps2_float_to_int(ps2_sub32(shape.box_min_scaled[k], f.cell_centre[k])));
        f.box_max[k] = low16(ps2_float_to_int(ps2_sub32(shape.box_max_scaled[k], f.cell_centre[k])));
    }
    return f;
}

Ps2Vec collision_push_out(const CollisionQueryShape& shape, const CollisionHit& hit, Ps2Float best, bool capsule) {
    const Ps2Float d = ps2_sqrt(best);
    // Stretches the vector from hit to centre to the length of the radius: distance 1 and radius 2
    // give a factor of 2.
    const Ps2Float f = ps2_div(shape.radius, d);
    Ps2Vec offset = mul3(q32::sub3(shape.centre, hit.point), f);
    if (capsule) {
        Ps2Float v = ps2_sub32(hit.point.z, shape.centre.z);
        v = negative_to_zero(sm_at_most(v, shape.height));
        // v is how far up the axis the contact sits. The scaling applies to the gap from that axis
        // point, not from the base, and v is then taken off to get back to the base. With base z
        // 0, height 6, hit z 4 and f 2, the offset is (0 - 4 + 4) * 2 - 4 = -4, so the base stays
        // at z 0.
        offset.z = ps2_sub32(ps2_mul(ps2_add32(ps2_sub32(shape.centre.z, hit.point.z), v), f), v);
    }
    Ps2Vec out;
    for (int k = 0; k < 3; ++k) out[k] = ps2_add32(ps2_div_1024(hit.point[k]), ps2_div_1024(offset[k]));
    out.w = {};
    return out;
}

CollisionResult collision_query_sphere(const LevelCollision& world, const MobyCollisionContext* mobys,
                                       const Ps2Vec& centre, Ps2Float radius, uint32_t flags, uint64_t ignore_flag,
                                       uint64_t ignore_index) {
    return shape_query(world, mobys, centre, radius, false, kZero, flags, ignore_flag, ignore_index);
}

CollisionResult collision_query_capsule(const LevelCollision& world, const MobyCollisionContext* mobys,
                                        const Ps2Vec& base, Ps2Float height, Ps2Float radius, uint32_t flags,
                                        uint64_t ignore_flag, uint64_t ignore_index) {
    // shape_query takes radius before height; both are Ps2Float, so a swapped pair would still
    // compile.
    return shape_query(world, mobys, base, radius, true, height, flags, ignore_flag, ignore_index);
}

}  // namespace qz::game
