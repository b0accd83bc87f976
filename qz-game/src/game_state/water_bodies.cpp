/*
 * Builds a level's water tiles from their source records, finds the tile holding a point and reads
 * its surface height. Each source becomes a flat word array, and the container keeps the placement
 * constants that both building and lookup use, so the two must agree. Boxes are compared as
 * integers in 1/1024 units, while cells and heights use console floats. A height query first asks
 * for the containing body, then samples the shown buffer and adds the base height. The cuboid test
 * at the end stands apart and uses no water state.
 */
#include "qz-game/src/game_state/water_bodies.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_float_to_int;
using formats::ps2_sincos;

namespace {

// Undoes the byte split of water_body_source_of, lowest byte first.
uint32_t bytes_word(const std::array<uint8_t, 8>& b, size_t first) {
    return uint32_t{b[first]} | uint32_t{b[first + 1]} << 8 | uint32_t{b[first + 2]} << 16 |
           uint32_t{b[first + 3]} << 24;
}

Ps2Float word_f32(uint32_t w) { return Ps2Float{w}; }

}  // namespace

// The order is a fixed layout: water_body_from_source copies words 0 to 8 straight into the body
// from kSourceWords on.
uint32_t WaterBodySource::word(size_t i) const {
    switch (i) {
        case 0: return bytes_word(neighbours, 0);
        case 1: return bytes_word(neighbours, 4);
        case 2: return origin_x.bits;
        case 3: return origin_y.bits;
        case 4: return base_height.bits;
        case 5:
        case 6:
        case 7: return carried[i - 5];
        // The mask fills the low half: mask 0xffff with tag 3 gives 0x0003ffff.
        case 8: return uint32_t{block_mask} | uint32_t{surface_tag} << 16;
    }
    index_out_of_bounds(9, i);
}

WaterBodySource water_body_source_of(const formats::BodyHeader& h) {
    WaterBodySource s;
    // The first two header floats are used as bits, not numbers: each packs four neighbour bytes.
    // Bits 0x03ff0201 give neighbours 1, 2, 255, 3. Float arithmetic or flushing on them could
    // change those bytes.
    for (size_t i = 0; i < 4; ++i) {
        s.neighbours[i] = static_cast<uint8_t>(h.floats_0[0].bits >> (8 * i));
        s.neighbours[4 + i] = static_cast<uint8_t>(h.floats_0[1].bits >> (8 * i));
    }
    s.origin_x = h.float_8;
    s.origin_y = Ps2Float{h.words_12[0]};
    s.base_height = Ps2Float{h.words_12[1]};
    // The last carried word is put back together from its parts: bytes 0x11 and 0x22 with half
    // 0x4433 give 0x44332211.
    s.carried = {h.word_20, h.word_24, uint32_t{h.byte_28} | uint32_t{h.byte_29} << 8 | uint32_t{h.half_30} << 16};
    s.block_mask = static_cast<uint16_t>(h.word_68 & 0xFFFFu);
    s.surface_tag = static_cast<uint16_t>(h.word_68 >> 16);
    return s;
}

int32_t WaterBody::i32(size_t word) const { return wrapping_cast<int32_t>(words[word]); }

// Buffer b starts at word 24 + 361 * b, so buffer 2 covers words 746 to 1106 and ends right before
// the box words.
std::span<const uint32_t, kWaterGridPoints> WaterBody::heights(uint64_t b) const {
    if (b >= 3) index_out_of_bounds(3, b);
    return std::span<const uint32_t, kWaterGridPoints>(words.data() + water_word::kHeights + kWaterGridPoints * b,
                                                       kWaterGridPoints);
}

std::span<uint32_t, kWaterGridPoints> WaterBody::heights(uint64_t b) {
    if (b >= 3) index_out_of_bounds(3, b);
    return std::span<uint32_t, kWaterGridPoints>(words.data() + water_word::kHeights + kWaterGridPoints * b,
                                                 kWaterGridPoints);
}

// The digest functions name their fields by hand, unlike the defaulted comparisons, so a new field
// has to be added here too before it counts.
void digest_fields(Digest& d, const WaterBodySource& s) {
    d.add(s.neighbours, s.origin_x, s.origin_y, s.base_height, s.carried, s.block_mask, s.surface_tag);
}
void digest_fields(Digest& d, const WaterBody& b) { d.add(b.words); }
void digest_fields(Digest& d, const RippleZone& z) { d.add(z.first_body, z.body_count, z.drip_divisor); }
void digest_fields(Digest& d, const WaterLastResult& r) {
    d.add(r.active_zone, r.drips_started, r.timed_drips, r.fountain_droplets, r.stepped);
}
void digest_fields(Digest& d, const WaterBodyConstants& c) {
    d.add(c.offset_x, c.offset_y, c.cell_width, c.cell_height, c.extent_x, c.extent_y);
}
void digest_fields(Digest& d, const WaterBodies& w) {
    d.add(w.bodies, w.zones, w.zone_masks, w.zone_cuboids);
    // The number of points goes in ahead of the points, which are then added one coordinate at a
    // time.
    d.add(static_cast<uint64_t>(w.uv_points.size()));
    for (const auto& p : w.uv_points) d.add(p[0], p[1]);
    d.add(w.uv_point_flags, w.uv_order, w.drip_points, w.fountain_heights, w.newest, w.previous, w.shown);
    d.add(w.last_result, w.constants, w.constant_09, w.damping_threshold, w.step_fraction, w.step_accumulator);
    d.add(w.light[0], w.light[1], w.light[2], w.drip_timer);
}

// Adding 10 to the exponent multiplies by 1024: 1.5 is 0x3fc00000 and becomes 0x44c00000, which is
// 1536.
Ps2Float ps2_times_1024(Ps2Float x) {
    const uint32_t e = x.exponent(), sign = x.bits & ps2::kSign;
    if (e == 0) return Ps2Float{sign};
    // 245 + 10 is 255, the largest exponent the field holds; anything higher would carry into the
    // sign bit.
    if (e > 245) return Ps2Float{sign | ps2::kMagnitude};
    return Ps2Float{x.bits + (10u << 23)};
}

// Reads the origin and base height from the body's own words, so those must be written first. With
// the default constants, an origin at x = 100 gives a box minimum of (100 - 8) * 1024 = 94208 and
// an extent of 16384.
void water_body_set_box(WaterBody& body, const WaterBodyConstants& k) {
    using namespace water_word;
    const Ps2Float origin_x = body.f32(kOriginX), origin_y = body.f32(kOriginY), base = body.f32(kBaseHeight);
    const int32_t extent = ps2_float_to_int(ps2_times_1024(k.extent_x));
    body.words[kExtentX] = wrapping_cast<uint32_t>(extent);
    body.words[kExtentY] = wrapping_cast<uint32_t>(extent);
    body.words[kBoxMinX] = wrapping_cast<uint32_t>(ps2_float_to_int(ps2_times_1024(origin_x + k.offset_x)));
    body.words[kBoxMinY] = wrapping_cast<uint32_t>(ps2_float_to_int(ps2_times_1024(origin_y + k.offset_y)));
    // The box bottom lies one unit below the still surface; water_body_at supplies the fixed
    // height above it.
    body.words[kBoxMinZ] = wrapping_cast<uint32_t>(ps2_float_to_int(ps2_times_1024(base - ps2::kOne)));
}

WaterBody water_body_from_source(const WaterBodySource& source, const WaterBodyConstants& constants) {
    using namespace water_word;
    WaterBody body;
    body.words[kScrollSpeedU] = 0xbad1b717;  // -0.0016
    body.words[kScrollSpeedV] = 0xbad1b717;
    // The two phases start pi apart and their speeds have opposite signs.
    body.words[kPhaseA] = 0x3fc90fdb;  // pi / 2
    body.words[kPhaseB] = 0xbfc90fdb;  // -pi / 2
    body.words[kPhaseSpeedA] = 0x3ca3d70a;  // 0.02
    body.words[kPhaseSpeedB] = 0xbcfdf3b6;  // -0.031
    body.words[kWobble] = 0x3cf5c28f;       // 0.03
    // The source words go in with their bits unchanged; the three values used for calculation are
    // stored again below in flushed form. Words not written here stay zero, so all three height
    // buffers start flat.
    for (size_t i = 0; i < 9; ++i) body.words[kSourceWords + i] = source.word(i);
    body.words[kOriginX] = ps2_flush_zero(source.origin_x).bits;
    body.words[kOriginY] = ps2_flush_zero(source.origin_y).bits;
    body.words[kBaseHeight] = ps2_flush_zero(source.base_height).bits;
    body.words[kBlockMask] = source.block_mask;
    // Must follow the origin and base height words above, which it reads back.
    water_body_set_box(body, constants);
    return body;
}

WaterBodies water_bodies_new(std::span<const WaterBodySource> sources, const formats::RippleTables& params,
                             const std::array<Ps2Float, 2>& light_direction) {
    WaterBodies w;
    w.uv_points.reserve(params.pairs.size());
    for (const auto& pair : params.pairs)
        w.uv_points.push_back({ps2_flush_zero(word_f32(pair[0])), ps2_flush_zero(word_f32(pair[1]))});
    for (uint32_t flag : params.words) w.uv_point_flags.push_back(wrapping_cast<int32_t>(flag));
    w.uv_order.assign(params.order.begin(), params.order.end());
    w.bodies.reserve(sources.size());
    // The boxes are computed from the container's constants as they are now; changing those later
    // means running water_body_set_box on each body again.
    for (const WaterBodySource& s : sources) w.bodies.push_back(water_body_from_source(s, w.constants));

    // Only the angle of the light direction is kept: its cosine and sine are scaled by a fixed
    // 0.57735, so the length of the input has no lasting effect.
    const Ps2Float a = ps2_atan2(ps2_flush_zero(light_direction[0]), ps2_flush_zero(light_direction[1]));
    const auto sc = ps2_sincos(a);
    const Ps2Float k = Ps2Float::from_host(0.57735f);
    w.light = {sc.cos * k, sc.sin * k, Ps2Float::from_bits(0xbf13cd36)};
    w.damping_threshold = ps2_flush_zero(params.params[7]);
    return w;
}

// Bodies are tried in container order and the first match wins. Passing the box test is not
// enough: the block under the point must also be switched on in the mask.
WaterBodyHit water_body_at(const WaterBodies& w, Ps2Float x, Ps2Float y, Ps2Float z) {
    using namespace water_word;
    // The point is brought to the same 1/1024 integers as the box words. The 64-bit type keeps the
    // sums of corner and extent below from overflowing.
    const int64_t X = ps2_float_to_int(ps2_times_1024(ps2_flush_zero(x)));
    const int64_t Y = ps2_float_to_int(ps2_times_1024(ps2_flush_zero(y)));
    const int64_t Z = ps2_float_to_int(ps2_times_1024(ps2_flush_zero(z)));
    const WaterBodyConstants& k = w.constants;
    for (uint64_t i = 0; i < w.bodies.size(); ++i) {
        const WaterBody& b = w.bodies[i];
        const int64_t min_x = b.i32(kBoxMinX), min_y = b.i32(kBoxMinY), min_z = b.i32(kBoxMinZ);
        // Lower faces belong to the box and upper faces do not, so a point on the border of two
        // adjoining tiles falls in just one. The 2048 is two units of height, from one below the
        // base height to just under one above it.
        if (!(X >= min_x && Y >= min_y && Z >= min_z && X < min_x + b.i32(kExtentX) && Z < min_z + 2048 &&
              Y < min_y + b.i32(kExtentY)))
            continue;
        const int32_t column = ps2_float_to_int((x - (b.f32(kOriginX) + k.offset_x)) / k.cell_width);
        const int32_t row = ps2_float_to_int((y - (b.f32(kOriginY) + k.offset_y)) / k.cell_height);
        // The 16 x 16 cells form 4 x 4 blocks of four cells a side, one mask bit each. Column 9,
        // row 6 gives (6 & 12) | (9 >> 2) = 4 | 2, bit 6. A clear bit moves the search on to the
        // next body.
        const int32_t bit = (row & 12) | ((column >> 2) & 3);
        if (((b.block_mask() >> bit) & 1u) != 0) return {true, i};
    }
    return {false, w.bodies.size()};
}

WaterHeight water_height_at(const WaterBodies& w, Ps2Float x, Ps2Float y, Ps2Float z) {
    using namespace water_word;
    x = ps2_flush_zero(x);
    y = ps2_flush_zero(y);
    z = ps2_flush_zero(z);
    // A miss returns here with height 0, so callers need the found flag to tell it from a surface
    // at 0.
    const WaterBodyHit hit = water_body_at(w, x, y, z);
    if (!hit.found) return {};
    const WaterBody& b = at(w.bodies, hit.index);
    const WaterBodyConstants& k = w.constants;
    const Ps2Float lx = x - (b.f32(kOriginX) + k.offset_x);
    const Ps2Float ly = y - (b.f32(kOriginY) + k.offset_y);
    const int32_t cx = ps2_float_to_int(lx / k.cell_width);
    const int32_t cy = ps2_float_to_int(ly / k.cell_height);
    // The fraction is the position within the cell, from 0 up to 1: with cells one unit wide, lx =
    // 3.25 gives cx = 3 and fx = 0.25.
    const Ps2Float fx = (lx - ps2_int_to_float(cx) * k.cell_width) / k.cell_width;
    const Ps2Float fy = (ly - ps2_int_to_float(cy) * k.cell_height) / k.cell_height;
    const auto grid = b.heights(w.shown);
    // A negative index is caught before the cast to an unsigned type, so it is reported as out of
    // bounds.
    const auto height = [&](int64_t row, int64_t column) {
        const int64_t index = row * int64_t{kWaterGridSide} + column;
        if (index < 0) index_out_of_bounds(kWaterGridPoints, static_cast<size_t>(index));
        return Ps2Float{at(grid, static_cast<size_t>(index))};
    };
    // The grid has 19 points a side but 16 cells need only 17, which leaves a rim of one point all
    // round. The offset of 1 skips it: cells 0 to 15 read points 1 to 17.
    const Ps2Float h00 = height(int64_t{cy} + 1, int64_t{cx} + 1);
    const Ps2Float h10 = height(int64_t{cy} + 1, int64_t{cx} + 2);
    const Ps2Float h01 = height(int64_t{cy} + 2, int64_t{cx} + 1);
    const Ps2Float h11 = height(int64_t{cy} + 2, int64_t{cx} + 2);
    // Blends along x on both rows, then along y. Console floats round at each step, so another
    // order could change the result bits.
    const Ps2Float top = h00 + (h10 - h00) * fx;
    const Ps2Float bottom = h01 + (h11 - h01) * fx;
    const Ps2Float surface = top + (bottom - top) * fy;
    // Grid heights are offsets from the still surface, hence the base height added here.
    return {true, surface + b.f32(kBaseHeight)};
}

WaterCuboidVolume cuboid_volume_of(std::span<const uint8_t, 128> record) {
    const auto f32_at = [&](size_t at) {
        return Ps2Float{uint32_t{record[at]} | uint32_t{record[at + 1]} << 8 | uint32_t{record[at + 2]} << 16 |
                        uint32_t{record[at + 3]} << 24};
    };
    WaterCuboidVolume c;
    for (size_t i = 0; i < 3; ++i) c.position[i] = f32_at(48 + 4 * i);
    // The last value read starts at 64 + 32 + 12 = 108, well inside the 128 bytes.
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 4; ++i) c.rows[r][i] = f32_at(64 + 16 * r + 4 * i);
    return c;
}

// Turns the offset from the cuboid's position into its local coordinates and accepts the point
// when each lies within -1 to 1, faces included. The rows must therefore already map world space
// to that unit range: for a half size of 4 the scale is 0.25, so an offset of 4 gives 1 and is
// inside, while 5 gives 1.25 and is outside.
bool point_in_cuboid(const WaterCuboidVolume& c, const std::array<Ps2Float, 3>& p) {
    std::array<Ps2Float, 3> d{};
    for (size_t i = 0; i < 3; ++i) d[i] = ps2_flush_zero(p[i]) - ps2_flush_zero(c.position[i]);
    for (size_t i = 0; i < 3; ++i) {
        const Ps2Float r0 = ps2_flush_zero(c.rows[0][i]), r1 = ps2_flush_zero(c.rows[1][i]),
                       r2 = ps2_flush_zero(c.rows[2][i]);
        // Takes lane i of all three rows, not row i: the offset is multiplied as a row vector.
        const Ps2Float v = (d[0] * r0 + d[1] * r1) + d[2] * r2;
        // With the sign bit cleared, float bits sort in the same order as their values, so an
        // integer comparison with the bits of 1.0 is enough.
        const uint32_t magnitude = v.bits & ps2::kMagnitude;
        if (magnitude > 0x3f800000u) return false;
    }
    return true;
}

}  // namespace qz::game
