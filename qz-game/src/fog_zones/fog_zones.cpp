/*
 * Finds the fog zone or glow circle around a point and blends zone fog, zone tint and glow into
 * results for the caller. fog_zone_find picks the zone and the blend position t; fog_zone_lookup
 * passes both to fog_zone_params, while fog_tint_sample passes them to fog_zone_tint and then adds
 * the glow that glow_grid_lookup finds. Geometry and the t blend run in emulated console
 * arithmetic, and the zone's colour bytes are mixed in integers with k = 255 t. No state is kept
 * between calls.
 */
#include "qz-game/src/fog_zones/fog_zones.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {
namespace {

constexpr Ps2Float k255 = Ps2Float::from_bits(0x437F0000);  // 255.0
constexpr uint32_t kOnePattern = 0x3F800000;

Ps2Float word_f32(const formats::Record16& r, size_t at) { return Ps2Float::from_bits(r.u32(at)); }
Ps2Float word_f32(const formats::Record128& r, size_t at) { return Ps2Float::from_bits(r.u32(at)); }

// Record offsets of a zone.
constexpr size_t kTintA = 64, kTintB = 68, kTintC = 72, kTintD = 76, kFlags = 80, kFogP = 84, kFogQ = 88,
                 kFogF = 92, kFogG = 108;

// Matrix entry M[row][col], a zero exponent taken as a signed zero.
Ps2Float matrix(const formats::Record128& zone, size_t row, size_t col) {
    // The matrix fills bytes 0 to 63 row by row, so M[3][1] is read at 4 * (4 * 3 + 1) = 52.
    return ps2_flush_zero(word_f32(zone, 4 * (4 * row + col)));
}

Ps2Float fog_zone_local_coord(const formats::Record128& zone, const Ps2Vec& p, size_t i) {
    // The point acts as a row vector: column i weighs x, y and z, and row 3 adds the translation.
    // Console sums round at each step, so regrouping them can move a point across the box's face.
    return ps2_add(ps2_add(ps2_add(ps2_mul(matrix(zone, 0, i), p.x), ps2_mul(matrix(zone, 1, i), p.y)),
                           ps2_mul(matrix(zone, 2, i), p.z)),
                   matrix(zone, 3, i));
}

// With the sign masked off, bit patterns sort like magnitudes, so an integer compare decides |v|
// <= 1, faces included. A pattern with exponent 255 counts as large and falls outside.
bool within_one(Ps2Float v) { return (v.bits & ps2::kMagnitude) <= kOnePattern; }

// (x - c.x)² + (y - c.y)² in the console's order.
Ps2Float distance2(const Ps2Vec& p, Ps2Float cx, Ps2Float cy) {
    const Ps2Float dx = ps2_sub(p.x, cx), dy = ps2_sub(p.y, cy);
    return ps2_add(ps2_mul(dx, dx), ps2_mul(dy, dy));
}

Ps2Vec flushed_xyz(const Ps2Vec& p) { return {ps2_flush_zero(p.x), ps2_flush_zero(p.y), ps2_flush_zero(p.z), p.w}; }

int32_t blend_k(Ps2Float t) { return ps2_float_to_int(ps2_mul(t, k255)); }

// x · 1024 on the exponent field.
Ps2Float times_1024(Ps2Float x) {
    const uint32_t e = x.exponent(), sign = x.bits & ps2::kSign;
    if (e == 0) return Ps2Float::from_bits(sign);
    // Adding 10 to an exponent of 246 would carry into the sign bit, so the result is held at the
    // largest magnitude with x's sign. Exponent 245 becomes 255, still a finite number on the
    // console.
    if (e >= 246) return Ps2Float::from_bits(sign | ps2::kMagnitude);
    return Ps2Float::from_bits(x.bits + (10u << 23));
}

uint32_t byte_of(uint32_t word, int c) { return (word >> (8 * c)) & 0xff; }

}  // namespace

std::optional<FogZoneHit> fog_zone_find(const FogZoneSet& set, const Ps2Vec& position) {
    const Ps2Vec p = flushed_xyz(position);
    for (size_t i = 0; i < set.circles.size(); ++i) {
        const formats::Record16& c = set.circles[i];
        const Ps2Float d2 = distance2(p, word_f32(c, 0), word_f32(c, 4));
        if (!ps2_sub(d2, word_f32(c, 12)).negative()) continue;
        // Callers index set.records with the returned zone unchecked and rely on this test.
        if (i >= set.records.size()) return std::nullopt;
        const formats::Record128& zone = set.records[i];
        const Ps2Float l0 = fog_zone_local_coord(zone, p, 0);
        const Ps2Float l1 = fog_zone_local_coord(zone, p, 1);
        const Ps2Float l2 = fog_zone_local_coord(zone, p, 2);
        if (!within_one(l0) || !within_one(l1) || !within_one(l2)) return std::nullopt;
        // Maps local x from -1..1 to 0..1: l0 = 0.5 gives a sum of 1.5 and t = 0.75. A sum with
        // exponent 1 would halve to exponent 0, which counts as zero, so it is set to zero
        // outright.
        const Ps2Float sum = ps2_add(l0, ps2::kOne);
        const Ps2Float t = sum.exponent() < 2 ? ps2::kZero : ps2_mul(sum, ps2::kHalf);
        return FogZoneHit{i, t};
    }
    return std::nullopt;
}

std::optional<FogZoneHit> fog_zone_lookup(FogParams& params, const FogZoneSet& set, const Ps2Vec& p) {
    const std::optional<FogZoneHit> hit = fog_zone_find(set, p);
    // When flag bit 1 is clear, params keeps the caller's values although the hit is still
    // returned.
    if (hit && (set.records[hit->zone].u32(kFlags) & 2) != 0) fog_zone_params(params, set.records[hit->zone], hit->t);
    return hit;
}

void fog_zone_params(FogParams& params, const formats::Record128& zone, Ps2Float t) {
    const int64_t k = blend_k(t);
    const Ps2Float s = ps2_sub(ps2::kOne, t);
    const auto lerp = [&](size_t n) {
        const Ps2Float a = word_f32(zone, kFogF + 4 * n), b = word_f32(zone, kFogG + 4 * n);
        return ps2_add(ps2_mul(t, b), ps2_mul(s, a));
    };
    // The stored settings leave in the order 0, 2, 1, 3. The first pair is scaled by 1024, the
    // second inverted, so a blended 0.25 becomes 255 - 63.75 = 191.25.
    const Ps2Float v[4] = {
        times_1024(lerp(0)),
        times_1024(lerp(2)),
        ps2_sub(k255, ps2_mul(k255, lerp(1))),
        ps2_sub(k255, ps2_mul(k255, lerp(3))),
    };
    for (size_t i = 0; i < 4; ++i) params.values[i] = ps2_to_ieee(v[i]).to_host();
    const uint32_t p = zone.u32(kFogP), q = zone.u32(kFogQ);
    for (int c = 0; c < 3; ++c) {
        // The weights add up to 255 but the shift divides by 256, so two bytes of 255 mix to 65025
        // >> 8 = 254.
        const int64_t mixed = (k * int64_t(byte_of(q, c)) + int64_t(byte_of(p, c)) * (255 - k)) >> 8;
        params.colour[size_t(c)] = wrapping_cast<uint8_t>(mixed);
    }
}

std::optional<FogTint> fog_zone_tint(const formats::Record128& zone, Ps2Float t) {
    if ((zone.u32(kFlags) & 1) == 0) return std::nullopt;
    const int64_t k = blend_k(t);
    const uint32_t a = zone.u32(kTintA), b = zone.u32(kTintB);
    uint32_t colour = 0;
    for (int c = 0; c < 4; ++c) {
        // Each product is shifted on its own here and loses its own fraction: two bytes of 255 at
        // k = 128 give 127 + 126 = 253, where the shared shift of the fog colour gives 254.
        const int64_t v = ((int64_t(byte_of(b, c)) * k) >> 8) + ((int64_t(byte_of(a, c)) * (255 - k)) >> 8);
        colour |= wrapping_cast<uint32_t>(v < 255 ? v : 255) << (8 * c);
    }
    const uint32_t parameter =
        (zone.u32(kTintC) & 0xff) | ((zone.u32(kTintD) & 0xff) << 8) | (wrapping_cast<uint32_t>(k) << 16);
    return FogTint{colour, parameter};
}

std::optional<GlowHit> glow_grid_lookup(const GlowGrid& grid, const Ps2Vec& position) {
    const int32_t row = saturating_cast<int32_t>(position.y.to_host());
    const int32_t col = saturating_cast<int32_t>(position.x.to_host());
    // Past this row, the multiplication by 4 would wrap in 32 bits and lead back to low cells.
    if (row > 0x3fffffff) return std::nullopt;
    // Clearing the low six bits of row * 4 leaves (row / 16) * 64: y = 40 and x = 35 give 128 + 2
    // = cell 130.
    const uint32_t row_part = wrapping_mul(wrapping_cast<uint32_t>(row), 4u) & ~63u;
    const std::optional<uint32_t> cell = checked_add(row_part, wrapping_cast<uint32_t>(col) >> 4);
    const std::span<const uint32_t> cells = grid.grid;
    if (!cell || *cell >= cells.size()) return std::nullopt;
    const uint32_t w = cells[*cell];
    // A cell holds a byte offset into this same table, 0 meaning no list. It leads to a count
    // followed by that many light indices: w = 16400 puts the count at 4100 and the first index at
    // 4101.
    if (w == 0 || w % 4 != 0 || uint64_t(w) >= 4 * uint64_t(cells.size())) return std::nullopt;
    const uint64_t list = w / 4;
    const uint64_t n = cells[list];
    if (n > cells.size() - list - 1) return std::nullopt;  // the list runs past the table
    const Ps2Vec p = flushed_xyz(position);
    for (uint64_t j = 0; j < n; ++j) {
        const uint32_t index = cells[list + 1 + j];
        if (index >= grid.lights.size()) return std::nullopt;
        const formats::PointLight& circle = grid.lights[index];
        const Ps2Float d2 = distance2(p, Ps2Float::from_bits(circle.words[0]), Ps2Float::from_bits(circle.words[1]));
        if (ps2_sub(d2, Ps2Float::from_bits(circle.words[3])).negative()) {
            return GlowHit{index, ps2_to_ieee(d2).to_host()};
        }
    }
    return std::nullopt;
}

void fog_tint_sample(const FogZoneSet* set, const GlowGrid& grid, const Ps2Vec& p, uint32_t& base,
                     uint32_t& parameter, uint32_t& out) {
    if (set != nullptr) {
        if (const std::optional<FogZoneHit> hit = fog_zone_find(*set, p)) {
            if (const std::optional<FogTint> tint = fog_zone_tint(set->records[hit->zone], hit->t)) {
                // The caller's base and parameter change only when a zone tints. The glow below
                // goes into out alone, so base comes back without it.
                base = tint->colour;
                parameter = tint->parameter;
            }
        }
    }
    const std::optional<GlowHit> glow = glow_grid_lookup(grid, p);
    if (!glow) {
        out = base;
        return;
    }
    const formats::PointLight& circle = grid.lights[glow->circle];
    const float r2 = ps2_to_ieee(Ps2Float::from_bits(circle.words[3])).to_host();
    const float f = glow->distance2 / r2;
    // The ratio is of squared distances, so halfway to the rim f = 0.25, m = 63 and o = 192, and
    // about three quarters of the glow remain. A glow byte of 200 then adds 150, and a base byte
    // of 180 stops at 255.
    const int32_t m = saturating_cast<int32_t>(f * 255.0f);
    const int64_t o = 255 - int64_t(m);
    const uint32_t g = circle.words[4];
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) {
        const int64_t add = ((o * int64_t(byte_of(g, c))) >> 8) & 0xff;
        const int64_t v = int64_t(byte_of(base, c)) + add;
        result |= uint32_t(v < 255 ? v : 255) << (8 * c);
    }
    out = result;
}

}  // namespace qz::game
