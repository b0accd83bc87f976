/*
 * Simulates ripples on water bodies, each a height grid whose 16 by 16 own points are ringed by
 * copies of its neighbours' edge points. Hits write into the newest buffer; a step turns the
 * newest and previous heights into the next ones and swaps the two roles; ticks between steps
 * blend both into buffer 2 for display. The zone update sets block masks by the viewer's position,
 * starts drips and then ticks, and a body with mask 0 is neither stepped nor blended. The grid
 * kernels have a plain and a four-lane form that must give the same words.
 */
#include "qz-game/src/water/ripple/ripple.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/ripple/console_lanes.hpp"
#include "qz-game/src/water/ripple/ripple_kernels.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_float_to_int;
using formats::ps2_sqrt;

namespace {

constexpr size_t index_of(size_t row, size_t column) { return row * kWaterGridSide + column; }

// The eight neighbour indices are packed four to a word, lowest byte first: neighbour 5 is bits 8
// to 15 of the second word.
uint8_t neighbour_byte(const WaterBody& b, size_t i) {
    return static_cast<uint8_t>((b.words[water_word::kSourceWords + i / 4] >> (8 * (i % 4))) & 0xFFu);
}

// ps2_add by a shorter path, for the step's hot loop: the operands are
// aligned as ps2_add aligns them (the smaller one keeping one guard bit), then
// summed exactly in double precision (at most 49 significant bits) and the
// sum truncated to 24 bits. Gives ps2_add's result for every input.
inline Ps2Float ripple_add(Ps2Float a, Ps2Float b) {
    const uint32_t ea = a.exponent(), eb = b.exponent();
    // A zero exponent stands for zero, but widen would give it the hidden leading one and make it
    // a number, so such operands take the general sum.
    if (ea == 0 || eb == 0) [[unlikely]] return a + b;
    const bool swap = eb > ea;
    const uint32_t big = swap ? b.bits : a.bits, small = swap ? a.bits : b.bits;
    const uint32_t d = swap ? eb - ea : ea - eb;
    if (d > 24) [[unlikely]] return Ps2Float{big};
    // With d = 3 the shift is 2, so the two lowest fraction bits go and one guard bit stays; with
    // d = 24 just the sign, the exponent and the hidden one are left. Equal exponents need the
    // separate case, as a shift of d - 1 would wrap.
    const uint32_t kept = small & (0xFFFFFFFFu << (d - (d != 0 ? 1u : 0u)));
    const auto widen = [](uint32_t x) {
        const uint64_t e = (x >> 23) & 0xFFu;
        // Exponent 255 is an ordinary number on the console; moved by 896 it becomes 1151, an
        // ordinary double, not the infinity or NaN that a host float would make of it.
        return std::bit_cast<double>(uint64_t{x >> 31} << 63 | (e + 896) << 52 | uint64_t{x & 0x7FFFFFu} << 29);
    };
    const uint64_t r = std::bit_cast<uint64_t>(widen(big) + widen(kept));
    // Operands that cancel exactly give +0; the shift drops the sign, which could depend on the
    // host's rounding mode.
    if ((r << 1) == 0) return ps2::kZero;
    const uint32_t sign = static_cast<uint32_t>(r >> 32) & ps2::kSign;
    const int32_t e = static_cast<int32_t>((r >> 52) & 0x7FFu) - 896;
    if (e > 255) return Ps2Float{sign | ps2::kMagnitude};
    if (e <= 0) return Ps2Float{sign};
    return Ps2Float{sign | static_cast<uint32_t>(e) << 23 | static_cast<uint32_t>((r >> 29) & 0x7FFFFFu)};
}

// Copies the value of own point (r, c), r and c in 1..16, into buffer `buffer`
// of each neighbour that shows it.
void copy_to_neighbours(WaterBodies& w, size_t body, uint64_t buffer, size_t r, size_t c, uint32_t value) {
    const WaterBody& self = w.bodies[body];
    const auto put = [&](size_t which, size_t row, size_t column) {
        const uint8_t n = neighbour_byte(self, which);
        // 255 marks a side without a neighbour; an index past the last body is skipped as well.
        if (n == 255 || n >= w.bodies.size()) return;
        w.bodies[n].heights(buffer)[index_of(row, column)] = value;
    };
    // A grid holds two copied rows after its own points but one before them, so rows 1 and 2 land
    // in neighbour 0's rows 17 and 18, while row 16 lands in neighbour 2's row 0. Columns follow
    // the same rule.
    if (r <= 2) put(0, r + 16, c);
    if (c <= 2) put(1, r, c + 16);
    if (r == 16) put(2, 0, c);
    if (c == 16) put(3, r, 0);
    // This corner takes three points, (1,1), (1,2) and (2,1), to (17,17), (17,18) and (18,17).
    // Point (2,2) is not copied, and copy_edges_to_neighbours leaves out the same one.
    if (r <= 2 && c <= 2 && !(r == 2 && c == 2)) put(4, r + 16, c + 16);
    if (r == 1 && c == 16) put(5, 17, 0);
    if (r == 16 && c == 1) put(6, 0, 17);
    if (r == 16 && c == 16) put(7, 0, 0);
}

// The same copies for every own point at once: each neighbour direction
// receives its own strip or corner, and no two directions write the same
// point of a neighbour, so the strips give what the point-by-point copies do.
void copy_edges_to_neighbours(WaterBodies& w, size_t body, uint64_t buffer) {
    const WaterBody& self = w.bodies[body];
    const auto source = self.heights(buffer);
    const auto target = [&](size_t which) -> uint32_t* {
        const uint8_t n = neighbour_byte(self, which);
        if (n == 255 || n >= w.bodies.size()) return nullptr;
        return w.bodies[n].heights(buffer).data();
    };
    const auto at = [](size_t row, size_t column) { return index_of(row, column); };
    if (uint32_t* t = target(0))
        for (size_t r = 1; r <= 2; ++r)
            std::copy_n(source.data() + at(r, 1), 16, t + at(r + 16, 1));
    if (uint32_t* t = target(1))
        for (size_t r = 1; r <= 16; ++r) {
            t[at(r, 17)] = source[at(r, 1)];
            t[at(r, 18)] = source[at(r, 2)];
        }
    if (uint32_t* t = target(2)) std::copy_n(source.data() + at(16, 1), 16, t + at(0, 1));
    if (uint32_t* t = target(3))
        for (size_t r = 1; r <= 16; ++r) t[at(r, 0)] = source[at(r, 16)];
    if (uint32_t* t = target(4)) {
        t[at(17, 17)] = source[at(1, 1)];
        t[at(17, 18)] = source[at(1, 2)];
        t[at(18, 17)] = source[at(2, 1)];
    }
    if (uint32_t* t = target(5)) t[at(17, 0)] = source[at(1, 16)];
    if (uint32_t* t = target(6)) t[at(0, 17)] = source[at(16, 1)];
    if (uint32_t* t = target(7)) t[at(0, 0)] = source[at(16, 16)];
}

Ps2Float origin_x(const WaterBody& b) { return b.f32(water_word::kOriginX); }
Ps2Float origin_y(const WaterBody& b) { return b.f32(water_word::kOriginY); }

// The mask is the low half of its word; the upper half is kept as it was.
void set_mask(WaterBody& b, uint16_t mask) {
    uint32_t& word = b.words[water_word::kBlockMask];
    word = (word & 0xFFFF0000u) | mask;
}

int32_t clamp_low_zero(int32_t v) { return v < 0 ? 0 : v; }

}  // namespace

// Finds the points to touch in cells but weighs them by distance in the units of x and y. The
// footprint is a rectangle of points, since none is dropped for lying farther off than the radius.
// Bodies from `first` up to but not including `last` are tried, and a `last` past the end is cut
// to the body count.
void water_bodies_hit(WaterBodies& w, Ps2Float x, Ps2Float y, Ps2Float radius, Ps2Float impulse, uint64_t first,
                      uint64_t last, bool additive) {
    const WaterBodyConstants& k = w.constants;
    for (uint64_t e = first; e < last && e < w.bodies.size(); ++e) {
        const WaterBody& body = w.bodies[e];
        const Ps2Float base_y = origin_y(body) + k.offset_y, base_x = origin_x(body) + k.offset_x;
        const Ps2Float ly = (y - base_y) / k.cell_height;
        const Ps2Float lx = (x - base_x) / k.cell_width;
        // With ly = 5 and radius 2, rows 3 to 7 are touched. With ly = -3 and radius 1 the range
        // becomes 0 to -2, which the test below treats as a miss.
        const int32_t row_first = std::max(ps2_float_to_int(ly - radius), 0);
        const int32_t row_last = std::min(ps2_float_to_int(ly + radius), 15);
        const int32_t column_first = std::max(ps2_float_to_int(lx - radius), 0);
        const int32_t column_last = std::min(ps2_float_to_int(lx + radius), 15);
        if (row_first > row_last || column_first > column_last) continue;
        Ps2Float gy = base_y + ps2_int_to_float(row_first) * k.cell_height;
        for (int32_t row = row_first; row <= row_last; ++row) {
            // The first point is placed by a product and the following ones by adding a cell
            // width. Console sums truncate, so a product per point could differ in the last bits.
            Ps2Float gx = base_x + ps2_int_to_float(column_first) * k.cell_width;
            for (int32_t column = column_first; column <= column_last; ++column) {
                const Ps2Float dx = x - gx, dy = y - gy;
                const Ps2Float d2 = dx * dx + dy * dy;
                // Bits up to 0x3f7fffff are values below 1, so near points get the full impulse
                // and a zero distance is not divided by. Farther out the impulse falls with
                // distance: dx = 3 and dy = 4 give d2 = 25 and a fifth of it.
                const Ps2Float value =
                    d2.bits <= 0x3f7fffffu ? impulse : impulse / formats::ps2_add(ps2::kZero, ps2_sqrt(d2));
                // Cell 0 is own point 1, because row 0 and column 0 hold neighbours' copies.
                const size_t r = static_cast<size_t>(row) + 1, c = static_cast<size_t>(column) + 1;
                WaterBody& target = w.bodies[e];
                const uint32_t old = target.heights(w.newest)[index_of(r, c)];
                Ps2Float next = value;
                if (additive) {
                    // The sum starts from the height on show, which may be the blend in buffer 2,
                    // and replaces the newest height.
                    next = value + Ps2Float{target.heights(w.shown)[index_of(r, c)]};
                } else {
                    const Ps2Float existing{old};
                    // The larger magnitude wins whatever its sign: an existing -0.3 outlasts a hit
                    // of 0.2, while a tie takes the hit. Two values with zero exponents count as
                    // equal, so the hit is written.
                    if ((existing.exponent() != 0 || value.exponent() != 0) &&
                        (existing.bits & ps2::kMagnitude) > (value.bits & ps2::kMagnitude))
                        next = existing;
                }
                target.heights(w.newest)[index_of(r, c)] = next.bits;
                // The neighbours' copies must follow here, since the next step reads a body's
                // surroundings from that body's own grid.
                copy_to_neighbours(w, e, w.newest, r, c, next.bits);
                gx = gx + k.cell_width;
            }
            gy = gy + k.cell_height;
        }
    }
}

namespace {

// On entry `out` holds the previous heights, on return the next ones. Each own point becomes the
// quarters of its eight surrounding points less its own previous height: a flat surface at 1 gives
// 8 x 0.25 - 1 = 1, so it stays flat when undamped. Working in place is possible because a point
// reads just its own old value from `out`. The border points are not written.
void ripple_step_grid_plain(std::span<const uint32_t, kWaterGridPoints> newest,
                            std::span<uint32_t, kWaterGridPoints> out, uint32_t threshold) {
    // Each point's quarter, taken once; the step sums eight of them per point.
    std::array<Ps2Float, kWaterGridPoints> quarter{};
    for (size_t i = 0; i < kWaterGridPoints; ++i) quarter[i] = ps2_scale_down<2>(Ps2Float{newest[i]});
    for (size_t k = 0; k < 16; ++k) {
        const Ps2Float* top = quarter.data() + index_of(k, 0);
        const Ps2Float* middle = top + kWaterGridSide;
        const Ps2Float* bottom = middle + kWaterGridSide;
        uint32_t* row = out.data() + index_of(k + 1, 1);
        for (size_t l = 0; l < 16; ++l) {
            // Truncating sums depend on their order, so the lane form adds the eight terms in this
            // same order; change both together.
            Ps2Float sum = ripple_add(top[l], top[l + 1]);
            sum = ripple_add(sum, top[l + 2]);
            sum = ripple_add(sum, middle[l]);
            sum = ripple_add(sum, middle[l + 2]);
            sum = ripple_add(sum, bottom[l]);
            sum = ripple_add(sum, bottom[l + 1]);
            sum = ripple_add(sum, bottom[l + 2]);
            // A previous height with a zero exponent counts as zero whatever its fraction bits, as
            // it does in the lane conversion.
            Ps2Float v = ripple_add(sum, ps2_neg(ps2_flush_zero(Ps2Float{row[l]})));
            // Magnitudes order the same way as integers, so the bits are compared directly. A
            // height at or above the threshold loses a sixteenth: 1 becomes 0.9375. A threshold
            // with its sign bit set exceeds any magnitude and turns the damping off.
            if ((v.bits & ps2::kMagnitude) >= threshold) v = ripple_add(v, ps2_neg(ps2_scale_down<4>(v)));
            row[l] = v.bits;
        }
    }
}

void ripple_blend_grid_plain(std::span<const uint32_t, kWaterGridPoints> previous,
                             std::span<const uint32_t, kWaterGridPoints> newest,
                             std::span<uint32_t, kWaterGridPoints> blend, Ps2Float t, Ps2Float s) {
    // The border copies are blended too, so no edges have to be passed between bodies after a
    // blend.
    for (size_t i = 0; i < kWaterGridPoints; ++i)
        blend[i] = (t * Ps2Float{previous[i]} + s * Ps2Float{newest[i]}).bits;
}

#if QZ_WATER_LANES
using namespace water_lanes;

QZ_WATER_LANES_FN void ripple_step_grid_lanes(std::span<const uint32_t, kWaterGridPoints> newest,
                                              std::span<uint32_t, kWaterGridPoints> out, uint32_t threshold) {
    // The quarters as lanes, three words of room past the last so that the
    // quarters are read four at a time.
    alignas(32) std::array<uint64_t, kWaterGridPoints + 3> quarter{};
    for (size_t i = 0; i + 4 <= kWaterGridPoints; i += 4)
        lanes_store(quarter.data() + i, lanes_scale_down<2>(lanes_from_words(newest.data() + i)));
    // The groups of four miss the last point when the count is one more than a multiple of four:
    // 19 by 19 gives 361, of which 360 go in groups.
    quarter[kWaterGridPoints - 1] = lane_of_word(ps2_scale_down<2>(Ps2Float{newest[kWaterGridPoints - 1]}).bits);
    const U64x4 limit = lanes_broadcast(threshold);
    for (size_t k = 0; k < 16; ++k) {
        const uint64_t* top = quarter.data() + index_of(k, 0);
        const uint64_t* middle = top + kWaterGridSide;
        const uint64_t* bottom = middle + kWaterGridSide;
        uint32_t* row = out.data() + index_of(k + 1, 1);
        // Lane j of a group is column l + j, and loads one and two words further on supply the
        // columns beside it. Sixteen points make four whole groups, so the stores end with the own
        // points and leave the border alone.
        for (size_t l = 0; l < 16; l += 4) {
            U64x4 sum = lanes_add(lanes_load(top + l), lanes_load(top + l + 1));
            sum = lanes_add(sum, lanes_load(top + l + 2));
            sum = lanes_add(sum, lanes_load(middle + l));
            sum = lanes_add(sum, lanes_load(middle + l + 2));
            sum = lanes_add(sum, lanes_load(bottom + l));
            sum = lanes_add(sum, lanes_load(bottom + l + 1));
            sum = lanes_add(sum, lanes_load(bottom + l + 2));
            U64x4 v = lanes_add(sum, lanes_neg(lanes_from_words(row + l)));
            // The threshold is compared with the console words, not with the doubles, which have a
            // different exponent and would not match the plain form's test.
            const U32x4 word = lanes_words(v);
            const U64x4 magnitude = __builtin_convertvector(word, U64x4) & uint64_t{ps2::kMagnitude};
            // The damped value is computed for all four lanes and then picked lane by lane, since
            // the lanes cannot branch apart.
            const U64x4 damped = lanes_add(v, lanes_neg(lanes_scale_down<4>(v)));
            v = lanes_pick(lanes_signed(magnitude) >= lanes_signed(limit), damped, v);
            lanes_store_words(row + l, v);
        }
    }
}

QZ_WATER_LANES_FN void ripple_blend_grid_lanes(std::span<const uint32_t, kWaterGridPoints> previous,
                                               std::span<const uint32_t, kWaterGridPoints> newest,
                                               std::span<uint32_t, kWaterGridPoints> blend, Ps2Float t, Ps2Float s) {
    const U64x4 lt = lanes_broadcast(lane_of_word(t.bits)), ls = lanes_broadcast(lane_of_word(s.bits));
    size_t i = 0;
    for (; i + 4 <= kWaterGridPoints; i += 4) {
        const U64x4 p = lanes_from_words(previous.data() + i), n = lanes_from_words(newest.data() + i);
        lanes_store_words(blend.data() + i, lanes_add(lanes_mul(lt, p), lanes_mul(ls, n)));
    }
    for (; i < kWaterGridPoints; ++i) blend[i] = (t * Ps2Float{previous[i]} + s * Ps2Float{newest[i]}).bits;
}
#endif

}  // namespace

void ripple_step_grid(std::span<const uint32_t, kWaterGridPoints> newest, std::span<uint32_t, kWaterGridPoints> out,
                      uint32_t threshold, bool lanes) {
#if QZ_WATER_LANES
    // The host is checked even when the caller asks for lanes, since AVX2 instructions fault on a
    // processor without them. A false `lanes` forces the plain form.
    if (lanes && water_lanes::water_lanes_available()) return ripple_step_grid_lanes(newest, out, threshold);
#endif
    (void)lanes;
    ripple_step_grid_plain(newest, out, threshold);
}

void ripple_blend_grid(std::span<const uint32_t, kWaterGridPoints> previous,
                       std::span<const uint32_t, kWaterGridPoints> newest, std::span<uint32_t, kWaterGridPoints> blend,
                       Ps2Float t, Ps2Float s, bool lanes) {
#if QZ_WATER_LANES
    if (lanes && water_lanes::water_lanes_available()) return ripple_blend_grid_lanes(previous, newest, blend, t, s);
#endif
    (void)lanes;
    ripple_blend_grid_plain(previous, newest, blend, t, s);
}

// Each body reads buffer a and rewrites its own points in buffer b, while the edge copies go to
// border points of b. Neither changes anything a later body reads, so the order of the bodies does
// not affect the result.
void water_ripple_step(WaterBodies& w) {
    const uint64_t a = w.newest, b = w.previous;
    const uint32_t threshold = w.damping_threshold.bits;
    const bool lanes = water_lanes::water_lanes_available();
    for (size_t e = 0; e < w.bodies.size(); ++e) {
        // A body with mask 0 sends no edges either, so its neighbours keep the copies they had,
        // though it still receives theirs.
        if (w.bodies[e].block_mask() == 0) continue;
        WaterBody& body = w.bodies[e];
        ripple_step_grid(std::as_const(body).heights(a), body.heights(b), threshold, lanes);
        copy_edges_to_neighbours(w, e, b);
    }
    // The roles change after the loop, because all bodies must read the same newest buffer. With 0
    // newest and 1 previous, the step fills 1, which becomes newest, and 0 becomes previous.
    // Skipped bodies change roles too.
    w.newest = b;
    w.previous = a;
}

// Returns whether this tick took a full step. With f = 0.25 a step comes once s reaches 0.75 and
// leaves 0.5 behind; the next tick blends half and half and leaves 0.75, so the one after it steps
// again.
bool water_bodies_tick(WaterBodies& w) {
    const Ps2Float f = w.step_fraction;
    Ps2Float s = w.step_accumulator;
    const Ps2Float one_less = ps2::kOne - f;
    // Two values with zero exponents count as equal whatever their signs, which matters when f is
    // 1 and the limit is zero.
    if ((one_less.exponent() == 0 && s.exponent() == 0) || s >= one_less) {
        s = f;
        water_ripple_step(w);
        // After the swap `previous` is the buffer that was newest until this step, the heights the
        // blends were moving towards, so it is shown without a blend.
        w.shown = w.previous;
        w.step_accumulator = s + f;
        return true;
    }
    w.shown = 2;
    // The weights share out 1: at s = 0.25 the surface is three quarters previous and one quarter
    // newest, and it nears the newest as s grows.
    const Ps2Float t = ps2::kOne - s;
    const bool lanes = water_lanes::water_lanes_available();
    for (WaterBody& body : w.bodies) {
        if (body.block_mask() == 0) continue;
        const WaterBody& shown = body;
        ripple_blend_grid(shown.heights(w.previous), shown.heights(w.newest), body.heights(2), t, s, lanes);
    }
    w.step_accumulator = s + f;
    return false;
}

// The position is words 12 to 14 and the three rows of four are words 16 to 27; word 15 is not
// read.
WaterCuboidVolume cuboid_volume_of(const formats::WaterCuboid& cuboid) {
    WaterCuboidVolume c;
    for (size_t i = 0; i < 3; ++i) c.position[i] = Ps2Float{cuboid.words[12 + i]};
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 4; ++i) c.rows[r][i] = Ps2Float{cuboid.words[16 + 4 * r + i]};
    return c;
}

// Zones are taken in order, so the last one that holds the viewer is reported. A body in two
// ranges ends with the mask of the later zone, even the 0 of an inactive one.
WaterLastResult ripple_zones_update(WaterBodies& w, const std::array<Ps2Float, 3>& viewer,
                                    std::span<const WaterCuboidVolume> cuboids, uint32_t& seed) {
    WaterLastResult result;
    const Ps2Float four = Ps2Float::from_bits(0x40800000), minus_four = Ps2Float::from_bits(0xc0800000);
    const Ps2Float drip = Ps2Float::from_bits(0xbd4ccccd);  // -0.05
    for (size_t i = 0; i < w.zones.size(); ++i) {
        const RippleZone zone = w.zones[i];
        // A negative start becomes 0 and a negative count an empty range. The end is cut to the
        // body count: start 14 and count 5 with 17 bodies cover 14 to 16.
        const uint64_t first = static_cast<uint64_t>(clamp_low_zero(zone.first_body));
        const uint64_t count = static_cast<uint64_t>(clamp_low_zero(zone.body_count));
        bool active = false;
        if (i < w.zone_cuboids.size()) {
            const int32_t c = w.zone_cuboids[i];
            // A zone with no entry, with -1 or with an index past the cuboid list stays inactive.
            active = c != -1 && c >= 0 && static_cast<uint64_t>(c) < cuboids.size() &&
                     point_in_cuboid(cuboids[static_cast<size_t>(c)], viewer);
        }
        const uint64_t end = std::min<uint64_t>(first + count, w.bodies.size());
        if (!active) {
            for (uint64_t b = first; b < end; ++b) set_mask(w.bodies[b], 0);
            continue;
        }
        result.active_zone = static_cast<int32_t>(i);
        for (uint64_t b = first; b < end; ++b) {
            // Masks are listed by body, not by zone; a body past the end of the list gets 0.
            set_mask(w.bodies[b], b < w.zone_masks.size() ? w.zone_masks[b] : 0);
            // The draw precedes the drip tests, so the seed moves on for each body of an active
            // zone even where drips are off. Moving it would change the random results that
            // follow.
            const uint32_t s = rand_next(seed);
            if (zone.drip_divisor == -1) continue;
            if (zone.drip_divisor == 0) fatal("randi(0): division by zero (break 7 on the PS2)");
            // A drip starts when the drawn value is a multiple of the divisor: 4 accepts 0, 4, 8
            // and so on, and 1 accepts each draw.
            if (static_cast<int32_t>(rand_field15(s)) % zone.drip_divisor != 0) continue;
            const Ps2Float dx = ps2_rand_float(seed, minus_four, four);
            const Ps2Float dy = ps2_rand_float(seed, minus_four, four);
            const WaterBody& body = w.bodies[b];
            // The range holds body b alone, though points at its edge still reach the neighbours'
            // copies. The negative impulse is added to the shown height and lowers it.
            water_bodies_hit(w, origin_x(body) + dx, origin_y(body) + dy, ps2::kOne, drip, b, b + 1, true);
            result.drips_started = strict_add(result.drips_started, 1);
        }
    }
    // The tick comes last so that it obeys the masks just set and a step already sees the new
    // drips. It runs without an active zone too, which keeps the accumulator moving.
    result.stepped = water_bodies_tick(w);
    w.last_result = result;
    return result;
}

// Each body's origin is the centre for two scattered hits, and each hit is tried on all bodies, so
// a wave near an edge continues on the next one. The hits are not additive, so overlaps keep the
// stronger height and do not pile up.
void water_bodies_agitate(WaterBodies& w, uint32_t& seed) {
    const Ps2Float six = Ps2Float::from_bits(0x40c00000), minus_six = Ps2Float::from_bits(0xc0c00000);
    const Ps2Float two = Ps2Float::from_bits(0x40000000), push = Ps2Float::from_bits(0x3e4ccccd);  // 0.2
    for (size_t e = 0; e < w.bodies.size(); ++e) {
        for (int n = 0; n < 2; ++n) {
            const Ps2Float dx = ps2_rand_float(seed, minus_six, six);
            const Ps2Float dy = ps2_rand_float(seed, minus_six, six);
            const WaterBody& body = w.bodies[e];
            water_bodies_hit(w, origin_x(body) + dx, origin_y(body) + dy, two, push, 0, w.bodies.size(), false);
        }
    }
}

// The headers' order is kept, because zones and masks refer to bodies by index.
std::vector<WaterBodySource> ripple_zone_sources(const formats::WaterManagerData& data) {
    std::vector<WaterBodySource> out;
    out.reserve(data.bodies.size());
    for (const formats::BodyHeader& h : data.bodies) out.push_back(water_body_source_of(h));
    return out;
}

WaterBodies ripple_zones_build(const formats::WaterManagerData& data, std::span<const int32_t> zone_cuboids,
                               const std::array<Ps2Float, 2>& light_direction, uint32_t& seed) {
    const std::vector<WaterBodySource> sources = ripple_zone_sources(data);
    WaterBodies w = water_bodies_new(sources, data.ripple, light_direction);
    // The wrapping cast lets a word of all ones become -1, the divisor that means no drips.
    for (const auto& m : data.managers)
        w.zones.push_back({wrapping_cast<int32_t>(m[0]), wrapping_cast<int32_t>(m[1]), wrapping_cast<int32_t>(m[2])});
    w.zone_masks = data.body_tags;
    for (const auto& q : data.quads) w.drip_points.push_back({Ps2Float{q[0]}, Ps2Float{q[1]}, Ps2Float{q[2]}, Ps2Float{q[3]}});
    w.fountain_heights.assign(data.block.begin(), data.block.end());
    w.zone_cuboids.assign(zone_cuboids.begin(), zone_cuboids.end());
    // The test guarantees that index 16, the highest one touched here, exists.
    if (w.bodies.size() > 16) {
        for (size_t e = 13; e <= 16; ++e) w.bodies[e].words[water_word::kScrollSpeedV] = 0;
        w.bodies[15].words[water_word::kEdgeFlags] = 8;
    }
    // The hits need the finished bodies, with their constants and neighbour indices, so this
    // follows the rest of the setup.
    water_bodies_agitate(w, seed);
    return w;
}

// Returns whether a drip is due and where. The timer runs down in zones 0 and 6 alone and stands
// still elsewhere; from 3, the third call there reaches 0 and fires. It is not reloaded here, so
// until it is set again further calls in these zones fire as well.
std::pair<bool, Ps2Vec> ripple_drip_timer(WaterBodies& w, int32_t zone, uint32_t& seed) {
    if (zone != 0 && zone != 6) return {false, Ps2Vec{}};
    w.drip_timer = strict_sub(w.drip_timer, 1);
    if (w.drip_timer > 0) return {false, Ps2Vec{}};
    const uint32_t k = rand_field15(rand_next(seed)) % 5;
    // One of five points is drawn; an index past the list falls back to a default vector, which
    // still gets the jitter.
    const Ps2Vec p = k < w.drip_points.size() ? w.drip_points[k] : Ps2Vec{};
    const Ps2Float jitter = Ps2Float::from_bits(0x3e19999a), minus_jitter = Ps2Float::from_bits(0xbe19999a);  // 0.15
    const Ps2Float rx = ps2_rand_float(seed, minus_jitter, jitter);
    const Ps2Float ry = ps2_rand_float(seed, minus_jitter, jitter);
    // These two sums use the host's single precision, not the console's truncating add, so their
    // last bit can differ from a Ps2Float sum.
    return {true, Ps2Vec{Ps2Float::from_host(p.x.to_host() + rx.to_host()),
                         Ps2Float::from_host(p.y.to_host() + ry.to_host()), p.z, p.w}};
}

}  // namespace qz::game
