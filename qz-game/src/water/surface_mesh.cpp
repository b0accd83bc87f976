/*
 * Builds the mesh of one water body from its height grid and, separately, steps the texture scroll
 * and wobble. The grid has a border around the 17 x 17 vertices, so each vertex finds four
 * neighbours for its normal. water_body_surface_mesh fills the mesh one vertex at a time or four
 * at a time in lanes, then levels the held edges. The arithmetic uses console floats, and values
 * take their IEEE form as they go into the mesh. water_body_uv_step is the one function here that
 * changes the body.
 */
#include "qz-game/src/water/surface_mesh.hpp"

#include <algorithm>
#include <cstring>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/water/ripple/console_lanes.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

namespace {

constexpr Ps2Float kSurfaceLightPivot = Ps2Float::from_bits(0x3f12b021);  // 0.573
constexpr Ps2Float kSurfaceLightGain = Ps2Float::from_bits(0x40500000);   // 3.25
constexpr Ps2Float kSurfaceGreyBias = Ps2Float::from_bits(0x47800040);    // 65536.5

// Rows and columns count from the border, so mesh vertex (i, j) is grid point (i + 1, j + 1).
Ps2Float surface_height(std::span<const uint32_t, kWaterGridPoints> buffer, size_t row, size_t column) {
    return Ps2Float{buffer[row * kWaterGridSide + column]};
}

Ps2Vec surface_neg(const Ps2Vec& v) { return {-v.x, -v.y, -v.z, -v.w}; }

// Scroll words stay within [0, 1].
Ps2Float surface_wrap_scroll(Ps2Float s) {
    // Compared as signed integers, positive floats keep their order and negative ones fall below,
    // so this means s > 1. Each correction is made once, so a step must stay under one unit: 1.25
    // becomes 0.25 and -0.25 becomes 0.75. The exponent test leaves a negative zero alone.
    if (static_cast<int32_t>(s.bits) > 0x3f800000) s = s - ps2::kOne;
    if (s.negative() && s.exponent() != 0) s = s + ps2::kOne;
    return s;
}

// Phases stay within [-pi, pi).
Ps2Float surface_wrap_phase(Ps2Float p) {
    // The bound is one bit below the float nearest pi, so pi itself wraps to -pi while -pi stays,
    // which leaves the range half open. A phase of 3.5 becomes about -2.78. Pi is taken off twice,
    // with a rounding after each subtraction, and a single subtraction of 2 pi could differ in the
    // last bit.
    if (static_cast<int32_t>(p.bits) > 0x40490fda) return (p - ps2::kPi) - ps2::kPi;
    if (p.negative() && (p.bits & ps2::kMagnitude) > 0x40490fdbu) return (p + ps2::kPi) + ps2::kPi;
    return p;
}

}  // namespace

// Maps a component from [-1, 1] to a texture coordinate about 0.5. A factor below 1 keeps it off
// the texture's edges: 0.8 would give 0.1 to 0.9.
Ps2Float water_env_uv(const WaterBodies& w, const Ps2Vec& reflection, int component) {
    return (reflection[component] * w.constant_09) * ps2::kHalf + ps2::kHalf;
}

namespace {

void surface_mesh_plain(const WaterBodies& w, const WaterBody& body, const std::array<Ps2Float, 3>& camera,
                        WaterSurfaceMesh& mesh) {
    const auto buffer = body.heights(w.shown);
    const WaterBodyConstants& k = w.constants;
    const Ps2Float base = body.f32(water_word::kBaseHeight);
    const Ps2Float ox = body.f32(water_word::kOriginX) + k.offset_x;
    const Ps2Float oy = body.f32(water_word::kOriginY) + k.offset_y;
    const Ps2Float cw = k.cell_width, ch = k.cell_height;
    const Ps2Vec eye{formats::ps2_flush_zero(camera[0]), formats::ps2_flush_zero(camera[1]),
                     formats::ps2_flush_zero(camera[2]), ps2::kZero};
    const Ps2Vec light{w.light[0], w.light[1], w.light[2], ps2::kZero};

    // x and y are running sums of the cell size, not ox + j x cw, so their rounding builds up
    // along the mesh. The lane path forms xs and ys the same way, and a change to one must be made
    // to both.
    Ps2Float y = oy;
    for (size_t i = 0; i < kWaterMeshSide; ++i) {
        Ps2Float x = ox;
        for (size_t j = 0; j < kWaterMeshSide; ++j) {
            const size_t v = kWaterMeshSide * i + j;
            const Ps2Float c = surface_height(buffer, i + 1, j + 1);
            mesh.positions[v] = {ps2_to_ieee(x), ps2_to_ieee(y), ps2_to_ieee(c + base)};

            const Ps2Float n = surface_height(buffer, i + 2, j + 1), e = surface_height(buffer, i + 1, j + 2);
            const Ps2Float s = surface_height(buffer, i, j + 1), west = surface_height(buffer, i + 1, j);
            // Two triangles at the vertex, one on the n and e side and one on the s and west side.
            // Rounding aside, their cross products add up to (ch x (west - e), cw x (s - n), 2 x
            // cw x ch), so level water with unit cells gives (0, 0, 2). The z part does not depend
            // on the heights, so cells of non-zero size never give a zero normal.
            const Ps2Vec a1{ps2::kZero - cw, ch, n - e, ps2::kZero}, b1{ps2::kZero, ps2::kZero - ch, c - n, ps2::kZero};
            const Ps2Vec a2{ps2::kZero + cw, ps2::kZero - ch, s - west, ps2::kZero}, b2{ps2::kZero, ch, c - s, ps2::kZero};
            const Ps2Vec p1 = formats::ps2_cross(a1, b1), p2 = formats::ps2_cross(a2, b2);
            const Ps2Vec normal{p1.x + p2.x, p1.y + p2.y, p1.z + p2.z, ps2::kZero};
            const Ps2Float kn =
                formats::ps2_rsqrt(ps2::kOne, (normal.x * normal.x + normal.y * normal.y) + normal.z * normal.z);
            const Ps2Vec N{normal.x * kn, normal.y * kn, normal.z * kn, ps2::kZero};
            const Ps2Vec d{eye.x - x, eye.y - y, eye.z - (c + base), ps2::kZero};
            const Ps2Float kv = formats::ps2_rsqrt(ps2::kOne, (d.x * d.x + d.y * d.y) + d.z * d.z);
            const Ps2Vec V{d.x * kv, d.y * kv, d.z * kv, ps2::kZero};

            const Ps2Vec minus_n = surface_neg(N), minus_v = surface_neg(V);
            // The light is dotted with the negated normal, so a light vector pointing down onto
            // level water gives a positive t.
            Ps2Float t = (minus_n.x * light.x + minus_n.y * light.y) + minus_n.z * light.z;
            // Stretches the contrast about 0.573: 0.7 becomes about 0.986 and 0.4 about 0.011.
            // After the clamps below, anything under about 0.397 is 0 and anything over about
            // 0.704 is 1.
            t = ((t - kSurfaceLightPivot) * kSurfaceLightGain) + kSurfaceLightPivot;
            if (t.negative() && (t.bits & ps2::kMagnitude) != 0) t = ps2::kZero;
            if (t > ps2::kOne) t = ps2::kOne;
            // The addition serves as a fixed-point conversion. Just above 65536 the lowest
            // mantissa bit is worth 1/128, so the low byte reads (t + 0.5) x 128: t = 0 gives 64,
            // 0.5 gives 128 and 1 gives 192. The clamps on t are what keep the byte from
            // overflowing.
            const uint32_t grey = (t + kSurfaceGreyBias).bits & 0xFFu;
            // Copies the grey into three bytes: 64 becomes 0x404040.
            mesh.colours[v] = grey * 0x010101u;

            // q is the cosine between the normal and the direction to the eye. At zero or above,
            // the loop works out to r = V - 2qN, so an eye straight above level water gives (0, 0,
            // -1). With the eye behind the surface, r stays V unmirrored.
            const Ps2Float q = (minus_n.x * minus_v.x + minus_n.y * minus_v.y) + minus_n.z * minus_v.z;
            Ps2Vec r = V;
            if (!q.negative()) {
                for (int lane = 0; lane < 3; ++lane) {
                    Ps2Float p = minus_n[lane] * q - minus_v[lane];
                    p = p + p;
                    r[lane] = minus_v[lane] + p;
                }
            }
            mesh.env_uvs[v] = {ps2_to_ieee(water_env_uv(w, r, 0)), ps2_to_ieee(water_env_uv(w, r, 1))};
            x = x + cw;
        }
        y = y + ch;
    }
}

// Edges the flags hold at the still surface.
void surface_hold_edges(const WaterBody& body, WaterSurfaceMesh& mesh) {
    // Bit 1 holds row 0, bit 2 column 16, bit 4 row 16 (272 = 16 x 17) and bit 8 column 0. Only
    // the heights are levelled; colours and reflections keep the values worked out from the waves.
    const uint32_t edges = body.words[water_word::kEdgeFlags] & 0xFFu;
    const Ps2Float still = ps2_to_ieee(body.f32(water_word::kBaseHeight));
    for (size_t a = 0; a < kWaterMeshSide; ++a) {
        if (edges & 1u) mesh.positions[a][2] = still;
        if (edges & 2u) mesh.positions[kWaterMeshSide * a + 16][2] = still;
        if (edges & 4u) mesh.positions[272 + a][2] = still;
        if (edges & 8u) mesh.positions[kWaterMeshSide * a][2] = still;
    }
}

#if QZ_WATER_LANES
using namespace water_lanes;

// The word of a lane result as the renderer takes it: the exponent 255
// becomes the largest IEEE magnitude of its sign.
QZ_WATER_LANE U32x4 surface_ieee_words(U64x4 x) {
    const U32x4 w = lanes_words(x);
    const U32x4 top = __builtin_bit_cast(U32x4, ((w >> 23) & 0xFFu) == 0xFFu);
    // A word such as 0xFFC00000 becomes 0xFF7FFFFF. The mask is all ones or all zeros in each
    // word, so the next line selects without a branch.
    const U32x4 largest = (w & ps2::kSign) | 0x7F7FFFFFu;
    return (top & largest) | (~top & w);
}

// The mesh's inputs and its steps' results as lanes, vertex by vertex
// (v = 17 x row + column), so that four vertices are read at a time; the
// three lanes past the last vertex are spare.
struct SurfaceLanes {
    // 289 vertices and 3 spares make 292, a multiple of four, so the last step, at v = 288, stays
    // inside the columns.
    static constexpr size_t kLanes = kWaterMeshVertices + 3;
    using Column = std::array<uint64_t, kLanes>;
    // The vertex's own height and its four neighbours'.
    alignas(32) Column c, n, e, s, west;
    // The view's x and y and their squares.
    alignas(32) Column dx, dy, dx2, dy2;
    // The normal's x and y, the surface height, the view's z, and the two
    // squared lengths (then the reciprocal lengths in their place).
    alignas(32) Column nx, ny, z, dz, normal_scale, view_scale;
};

// c x k for a cell constant k; with cells of one unit k is 1 or -1, and the
// product is c or -c exactly.
template <bool kUnitCells>
QZ_WATER_LANE U64x4 surface_cell_mul(U64x4 k, U64x4 c) {
    if constexpr (kUnitCells) return c ^ (k & kLaneSign);
    return lanes_mul(k, c);
}

// Row `row` of the grid, columns first + 1 .. first + 17, as the lanes of
// the 17 vertices of mesh row `mesh_row`.
QZ_WATER_LANE void surface_row_lanes(std::span<const uint32_t, kWaterGridPoints> buffer, size_t row, size_t first,
                                     size_t mesh_row, SurfaceLanes::Column& out) {
    const uint32_t* from = buffer.data() + kWaterGridSide * row + first;
    uint64_t* to = out.data() + kWaterMeshSide * mesh_row;
    // Sixteen vertices go in four loads and the seventeenth by itself, since a fifth group would
    // read and store past the row.
    for (size_t j = 0; j < 16; j += 4) lanes_store(to + j, lanes_from_words(from + j));
    to[16] = lane_of_word(from[16]);
}

// Four vertices at a time, in three passes so that the square roots and
// quotients of many vertices overlap.
template <bool kUnitCells>
QZ_WATER_LANES_FN void surface_mesh_lanes_of(const WaterBodies& w, const WaterBody& body,
                                             const std::array<Ps2Float, 3>& camera, WaterSurfaceMesh& mesh) {
    const auto buffer = body.heights(w.shown);
    const WaterBodyConstants& k = w.constants;
    const Ps2Float base = body.f32(water_word::kBaseHeight);
    const Ps2Float cw = k.cell_width, ch = k.cell_height;
    const Ps2Vec eye{formats::ps2_flush_zero(camera[0]), formats::ps2_flush_zero(camera[1]),
                     formats::ps2_flush_zero(camera[2]), ps2::kZero};

    std::array<Ps2Float, kWaterMeshSide> xs{}, ys{};
    xs[0] = body.f32(water_word::kOriginX) + k.offset_x;
    ys[0] = body.f32(water_word::kOriginY) + k.offset_y;
    for (size_t j = 1; j < kWaterMeshSide; ++j) {
        xs[j] = xs[j - 1] + cw;
        ys[j] = ys[j - 1] + ch;
    }
    // The x distance depends only on the column and the y distance only on the row, so both and
    // their squares are worked out once and copied to the vertices.
    std::array<uint64_t, kWaterMeshSide> column_dx{}, column_dx2{};
    for (size_t j = 0; j < kWaterMeshSide; ++j) {
        const Ps2Float d = eye.x - xs[j];
        column_dx[j] = lane_of_word(d.bits);
        column_dx2[j] = lane_of_word((d * d).bits);
    }
    SurfaceLanes in;
    for (size_t i = 0; i < kWaterMeshSide; ++i) {
        // The row and first-column offsets repeat the plain path's neighbours: n one row up, s one
        // row down, e one column on and west one column back.
        surface_row_lanes(buffer, i + 1, 1, i, in.c);
        surface_row_lanes(buffer, i + 2, 1, i, in.n);
        surface_row_lanes(buffer, i + 1, 2, i, in.e);
        surface_row_lanes(buffer, i, 1, i, in.s);
        surface_row_lanes(buffer, i + 1, 0, i, in.west);
        const Ps2Float dy = eye.y - ys[i];
        const uint64_t dy_lane = lane_of_word(dy.bits), dy2_lane = lane_of_word((dy * dy).bits);
        const size_t v = kWaterMeshSide * i;
        std::copy(column_dx.begin(), column_dx.end(), in.dx.begin() + v);
        std::copy(column_dx2.begin(), column_dx2.end(), in.dx2.begin() + v);
        std::fill_n(in.dy.begin() + v, kWaterMeshSide, dy_lane);
        std::fill_n(in.dy2.begin() + v, kWaterMeshSide, dy2_lane);
    }
    // The last group of four also runs through these three lanes, and the columns start out
    // uninitialised, so they need a value here.
    for (size_t v = kWaterMeshVertices; v < SurfaceLanes::kLanes; ++v)
        for (SurfaceLanes::Column* column : {&in.c, &in.n, &in.e, &in.s, &in.west, &in.dx, &in.dy, &in.dx2, &in.dy2})
            (*column)[v] = 0;

    // The normal's third component is the same at every vertex.
    const Ps2Float zero = ps2::kZero;
    const Ps2Float a1x = zero - cw, a1y = ch, b1y = zero - ch;
    const Ps2Float a2x = zero + cw, a2y = zero - ch, b2y = ch;
    // The z parts of the two cross products, written out with their zero terms. Unit cells give 1
    // + 1 = 2.
    const Ps2Float nz = (a1x * b1y - a1y * zero) + (a2x * b2y - a2y * zero);
    const auto lane = [&](Ps2Float x) QZ_WATER_LANE_LAMBDA { return lanes_broadcast(lane_of_word(x.bits)); };
    const U64x4 l_zero = lane(zero), l_a1x = lane(a1x), l_a1y = lane(a1y), l_b1y = lane(b1y);
    const U64x4 l_a2x = lane(a2x), l_a2y = lane(a2y), l_b2y = lane(b2y);
    const U64x4 l_nz = lane(nz), l_nz2 = lane(nz * nz), l_one = lane(ps2::kOne), l_base = lane(base);
    const U64x4 l_eye_z = lane(eye.z);
    const U64x4 l_light_x = lane(w.light[0]), l_light_y = lane(w.light[1]), l_light_z = lane(w.light[2]);
    const U64x4 l_pivot = lane(kSurfaceLightPivot), l_gain = lane(kSurfaceLightGain), l_bias = lane(kSurfaceGreyBias);
    const U64x4 l_09 = lane(w.constant_09), l_half = lane(ps2::kHalf);
    const I64x4 one_bits = lanes_signed(l_one);
    const auto sub = [&](U64x4 a, U64x4 b) QZ_WATER_LANE_LAMBDA { return lanes_add(a, lanes_neg(b)); };
    // x times +0 is the zero of x's sign.
    const auto times_zero = [&](U64x4 x) QZ_WATER_LANE_LAMBDA { return x & kLaneSign; };
    const auto at = [&](const SurfaceLanes::Column& column, size_t v)
                        QZ_WATER_LANE_LAMBDA { return lanes_load(column.data() + v); };

    // The normal and the view before their lengths.
    for (size_t v = 0; v < kWaterMeshVertices; v += 4) {
        const U64x4 c = at(in.c, v), n = at(in.n, v), e = at(in.e, v), s = at(in.s, v), west = at(in.west, v);
        const U64x4 a1z = sub(n, e), b1z = sub(c, n), a2z = sub(s, west), b2z = sub(c, s);
        // (a1 x b1) + (a2 x b2), a1 = (-cw, ch, n - e), b1 = (0, -ch, c - n),
        // a2 = (cw, -ch, s - west), b2 = (0, ch, c - s).
        const U64x4 p1x = sub(surface_cell_mul<kUnitCells>(l_a1y, b1z), surface_cell_mul<kUnitCells>(l_b1y, a1z));
        // The product by zero is kept as a signed zero, so the subtraction has the same operands
        // as the full cross product.
        const U64x4 p1y = sub(times_zero(a1z), surface_cell_mul<kUnitCells>(l_a1x, b1z));
        const U64x4 p2x = sub(surface_cell_mul<kUnitCells>(l_a2y, b2z), surface_cell_mul<kUnitCells>(l_b2y, a2z));
        const U64x4 p2y = sub(times_zero(a2z), surface_cell_mul<kUnitCells>(l_a2x, b2z));
        const U64x4 nx = lanes_add(p1x, p2x), ny = lanes_add(p1y, p2y);
        lanes_store(in.nx.data() + v, nx);
        lanes_store(in.ny.data() + v, ny);
        lanes_store(in.normal_scale.data() + v,
                    lanes_add(lanes_add(lanes_mul(nx, nx), lanes_mul(ny, ny)), l_nz2));
        const U64x4 z = lanes_add(c, l_base);
        const U64x4 dz = sub(l_eye_z, z);
        lanes_store(in.z.data() + v, z);
        lanes_store(in.dz.data() + v, dz);
        lanes_store(in.view_scale.data() + v,
                    lanes_add(lanes_add(at(in.dx2, v), at(in.dy2, v)), lanes_mul(dz, dz)));
    }
    // 1 / sqrt of each length.
    for (size_t v = 0; v < kWaterMeshVertices; v += 4) {
        // Overwrites the squared lengths with their reciprocal roots, so this pass must run after
        // the whole first pass and before the shading.
        lanes_store(in.normal_scale.data() + v, lanes_div(l_one, lanes_sqrt(at(in.normal_scale, v))));
        lanes_store(in.view_scale.data() + v, lanes_div(l_one, lanes_sqrt(at(in.view_scale, v))));
    }
    // The shading and the reflection.
    alignas(16) std::array<uint32_t, SurfaceLanes::kLanes> zs, us, vs, greys;
    for (size_t v = 0; v < kWaterMeshVertices; v += 4) {
        const U64x4 kn = at(in.normal_scale, v), kv = at(in.view_scale, v);
        const U64x4 mnx = lanes_neg(lanes_mul(at(in.nx, v), kn)), mny = lanes_neg(lanes_mul(at(in.ny, v), kn));
        const U64x4 mnz = lanes_neg(lanes_mul(l_nz, kn));
        const U64x4 vx = lanes_mul(at(in.dx, v), kv), vy = lanes_mul(at(in.dy, v), kv);
        const U64x4 vz = lanes_mul(at(in.dz, v), kv);
        const U64x4 mvx = lanes_neg(vx), mvy = lanes_neg(vy), mvz = lanes_neg(vz);

        U64x4 t =
            lanes_add(lanes_add(lanes_mul(mnx, l_light_x), lanes_mul(mny, l_light_y)), lanes_mul(mnz, l_light_z));
        t = lanes_add(lanes_mul(sub(t, l_pivot), l_gain), l_pivot);
        // The shift drops the sign bit, so a negative zero does not count as below zero, as in the
        // plain path.
        const I64x4 below_zero = (lanes_signed(t) < 0) & (lanes_signed(t << 1) != 0);
        t = lanes_pick(below_zero, l_zero, t);
        // With negative values already replaced by zero, comparing the bit patterns as integers
        // orders the lanes as numbers.
        t = lanes_pick(lanes_signed(t) > one_bits, l_one, t);
        const U32x4 grey = (lanes_words(lanes_add(t, l_bias)) & 0xFFu) * 0x010101u;

        const U64x4 q = lanes_add(lanes_add(lanes_mul(mnx, mvx), lanes_mul(mny, mvy)), lanes_mul(mnz, mvz));
        const I64x4 reflect = lanes_signed(q) >= 0;
        // Both outcomes are computed for each lane and lanes_pick chooses afterwards, taking the
        // place of the plain path's branch on the sign of q. Only x and y are mirrored, as env
        // uses no third component.
        const auto mirror = [&](U64x4 mn, U64x4 mv) QZ_WATER_LANE_LAMBDA {
            const U64x4 p = sub(lanes_mul(mn, q), mv);
            return lanes_add(mv, lanes_twice(p));
        };
        const U64x4 rx = lanes_pick(reflect, mirror(mnx, mvx), vx);
        const U64x4 ry = lanes_pick(reflect, mirror(mny, mvy), vy);
        // A product by 0.5 is the exponent less one (a zero below 1).
        const auto env = [&](U64x4 r) QZ_WATER_LANE_LAMBDA {
            return surface_ieee_words(lanes_add(lanes_scale_down<1>(lanes_mul(r, l_09)), l_half));
        };
        const U32x4 u = env(rx), vv = env(ry), zw = surface_ieee_words(at(in.z, v));
        std::memcpy(zs.data() + v, &zw, sizeof zw);
        std::memcpy(us.data() + v, &u, sizeof u);
        std::memcpy(vs.data() + v, &vv, sizeof vv);
        std::memcpy(greys.data() + v, &grey, sizeof grey);
    }
    // Copies 289 entries, leaving the spare lanes behind.
    std::copy_n(greys.begin(), kWaterMeshVertices, mesh.colours.begin());
    for (size_t i = 0, v = 0; i < kWaterMeshSide; ++i) {
        const Ps2Float y = ps2_to_ieee(ys[i]);
        for (size_t j = 0; j < kWaterMeshSide; ++j, ++v) {
            // zs, us and vs already went through surface_ieee_words; only xs and ys still need
            // converting.
            mesh.positions[v] = {ps2_to_ieee(xs[j]), y, Ps2Float{zs[v]}};
            mesh.env_uvs[v] = {Ps2Float{us[v]}, Ps2Float{vs[v]}};
        }
    }
}

// The products by the cell sizes are left out where the cells are one unit
// wide and high (the levels' usual cells).
void surface_mesh_lanes(const WaterBodies& w, const WaterBody& body, const std::array<Ps2Float, 3>& camera,
                        WaterSurfaceMesh& mesh) {
    // The shortcut of flipping signs holds only for a size of exactly one, so both sizes are
    // tested.
    const bool unit = w.constants.cell_width == ps2::kOne && w.constants.cell_height == ps2::kOne;
    if (unit)
        surface_mesh_lanes_of<true>(w, body, camera, mesh);
    else
        surface_mesh_lanes_of<false>(w, body, camera, mesh);
}
#endif

}  // namespace

WaterSurfaceMesh water_body_surface_mesh(const WaterBodies& w, uint64_t index, const std::array<Ps2Float, 3>& camera,
                                         bool lanes) {
    const WaterBody& body = qz::at(w.bodies, index);
    WaterSurfaceMesh mesh;
    mesh.positions.resize(kWaterMeshVertices);
    mesh.colours.resize(kWaterMeshVertices);
    mesh.env_uvs.resize(kWaterMeshVertices);
#if QZ_WATER_LANES
    // The argument is a permission and not a demand: without lane support at run time the plain
    // path is taken, and a build without lanes ignores it.
    if (lanes && water_lanes::water_lanes_available())
        surface_mesh_lanes(w, body, camera, mesh);
    else
        surface_mesh_plain(w, body, camera, mesh);
#else
    (void)lanes;
    surface_mesh_plain(w, body, camera, mesh);
#endif
    // Has to follow the mesh step, which writes every height.
    surface_hold_edges(body, mesh);
    return mesh;
}

WaterSurfaceMesh water_body_surface_mesh(const WaterBodies& w, uint64_t index, const std::array<Ps2Float, 3>& camera) {
    return water_body_surface_mesh(w, index, camera, true);
}

// Each call moves the stored scroll and phases one step, so calling it twice in a tick doubles the
// speed.
std::array<std::array<Ps2Float, 2>, kWaterTexturePoints> water_body_uv_step(WaterBodies& w, uint64_t index) {
    using namespace water_word;
    WaterBody& body = qz::at(w.bodies, index);
    (void)qz::at(w.uv_points, kWaterTexturePoints - 1);
    (void)qz::at(w.uv_point_flags, kWaterTexturePoints - 1);
    auto word = [&](size_t i) { return body.f32(i); };
    // The new values are stored before the sines and sums read them, so the returned coordinates
    // belong to the step just made.
    body.words[kScrollU] = surface_wrap_scroll(word(kScrollU) + word(kScrollSpeedU)).bits;
    body.words[kScrollV] = surface_wrap_scroll(word(kScrollV) + word(kScrollSpeedV)).bits;
    body.words[kPhaseA] = surface_wrap_phase(word(kPhaseA) + word(kPhaseSpeedA)).bits;
    body.words[kPhaseB] = surface_wrap_phase(word(kPhaseB) + word(kPhaseSpeedB)).bits;
    const formats::Ps2SinCos a = formats::ps2_sincos(word(kPhaseA)), b = formats::ps2_sincos(word(kPhaseB));
    const Ps2Float amplitude = word(kWobble), su = word(kScrollU), sv = word(kScrollV);
    std::array<std::array<Ps2Float, 2>, kWaterTexturePoints> out{};
    for (size_t i = 0; i < kWaterTexturePoints; ++i) {
        const auto [bu, bv] = w.uv_points[i];
        // Flagged points swing with phase B, the others with phase A. Each is carried round a
        // circle of radius amplitude about its scrolled place: at phase 0 it is displaced by
        // (amplitude, 0). The v sums are grouped differently in the two branches, and regrouping
        // float additions can change the last bit.
        if (w.uv_point_flags[i] != 0) {
            out[i] = {ps2_to_ieee(bu + (su + amplitude * b.cos)), ps2_to_ieee((bv + sv) + amplitude * b.sin)};
        } else {
            out[i] = {ps2_to_ieee(bu + (su + amplitude * a.cos)), ps2_to_ieee(bv + (sv + amplitude * a.sin))};
        }
    }
    return out;
}

}  // namespace qz::game
