/*
 * Decides per object how it is drawn at its distance, and packs such results into 64-byte records.
 * lod_fade_distance returns either a special code for an object that is too far, very near or
 * outside the view, or one word of packed fade fields. The other functions turn matrices and
 * spheres into the game's axes and units, and both record writers share the layout built by
 * lod_words.
 */
#include "qz-engine/src/moby_render/moby_lod.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/src/checked.hpp"

namespace qz::engine {

namespace {

// Words 0 to 3 are the scalars, with w2 cut to its low byte. The vectors start at words 4, 8 and
// 12, leaving 7, 11 and 15 zero.
std::array<uint32_t, 16> lod_words(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3,
                                   const std::array<float, 9>& vectors) {
    std::array<uint32_t, 16> words{};
    words[0] = w0;
    words[1] = w1;
    words[2] = w2 & 0xff;
    words[3] = w3;
    for (size_t v = 0; v < 3; ++v)
        for (size_t k = 0; k < 3; ++k) words[4 + 4 * v + k] = std::bit_cast<uint32_t>(vectors[3 * v + k]);
    return words;
}

}  // namespace

// A span shorter than 64 bytes receives a cut-off record, whereas moby_lod_level checks the size
// first.
void encode_moby_lod_record(std::span<uint8_t> out, const MobyLodRecord& r) {
    const std::array<uint32_t, 16> words = lod_words(r.alpha, r.lod_tint, r.metal, r.glow, r.metal_vectors);
    std::memcpy(out.data(), words.data(), std::min<size_t>(out.size(), 64));
}

void moby_lod_level(std::span<uint8_t> out, const MobyLodLevel& level) {
    const std::array<uint32_t, 16> words = lod_words(level.fade, level.low_lod, level.near_fade, level.tint, level.basis);
    if (out.size() < 64) index_out_of_bounds(out.size(), 63);
    std::memcpy(out.data(), words.data(), 64);
}

std::vector<uint8_t> moby_lod_record_defaults(size_t count) {
    // A count of zero still yields one default record, so the buffer is never empty.
    const size_t n = std::max<size_t>(count, 1);
    std::vector<uint8_t> out(64 * n, 0);
    for (size_t i = 0; i < n; ++i) encode_moby_lod_record(std::span(out).subspan(64 * i, 64), MobyLodRecord{});
    return out;
}

std::array<float, 9> render_rows_to_game(const std::array<size_t, 3>& rows,
                                         const std::array<std::array<float, 4>, 4>& matrix, float h) {
    std::array<float, 9> out{};
    for (size_t k = 0; k < 3; ++k) {
        // Maps (x, y, z) to (x, -z, y) over h: the row (2, 4, 6) with h = 2 gives (1, -3, 2). h
        // must not be zero.
        const std::array<float, 4>& row = at(matrix, rows[k]);
        out[3 * k] = row[0] / h;
        out[3 * k + 1] = -row[2] / h;
        out[3 * k + 2] = row[1] / h;
    }
    return out;
}

std::array<float, 4> moby_bounds_to_world(const std::array<float, 3>& t, const std::array<float, 9>& rows, float s,
                                          const std::array<float, 4>& sphere) {
    std::array<float, 4> out{};
    for (size_t k = 0; k < 3; ++k)
        at(out, k) = s * (sphere[0] * at(rows, k) + sphere[1] * at(rows, 3 + k) + sphere[2] * at(rows, 6 + k)) +
                     1024.0f * at(t, k);
    out[3] = s * sphere[3];
    return out;
}

int32_t saturate_i32(float v) {
    // NaN would pass both range tests, and casting it or an out-of-range float is undefined.
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

uint32_t lod_fade_distance(const MobyLodInput& in, float tan_x, float tan_y, const MobyLodScale& scale) {
    const uint32_t cap = scale.draw_cap ? 144 : 500;
    // Capping before the multiplication keeps the product from overflowing.
    const float d = static_cast<float>(std::min(cap, in.draw_distance) * 1024u);
    // The depth left before the draw distance, taken between the sphere's
    // near sides as the console does: with a huge radius both differences
    // round, so this is not always d - z.
    const float left = (d - in.r) - (in.z - in.r);
    if (std::signbit(left)) return kLodBeyondDrawDistance;
    if (in.r + in.z <= 32.0f) return kLodNear;
    // The square root turns the radius into its sideways reach at a slanted view plane: with tan_x
    // = 1, z = 1000 and r = 100, x is outside beyond about 1141.
    if (std::fabs(in.x) - in.r * std::sqrt(1.0f + tan_x * tan_x) > tan_x * in.z ||
        std::fabs(in.y) - in.r * std::sqrt(1.0f + tan_y * tan_y) > tan_y * in.z)
        return kLodOutsideFrustum;
    const int32_t m = saturate_i32(in.z - in.r);
    const int32_t o = std::clamp<int32_t>(m, 0, 0x30000);
    const uint32_t lod = uint32_t{in.lod_distance} * 1024u;
    const bool low = scale.lod_scale == 1.0f ? static_cast<uint32_t>(o) > lod
                                             : static_cast<float>(o) > scale.lod_scale * static_cast<float>(lod);
    const int32_t v = saturate_i32(std::min(left, 2147483520.0f));
    const uint32_t far = v < 0x4000 ? 1 : 0;
    // Alpha fades over the last 16384 units: 8192 left gives 64, which halves in.alpha.
    const uint32_t alpha = ((std::min<uint32_t>(static_cast<uint32_t>(v) >> 7, 128) * in.alpha) >> 7) & 0xff;
    uint32_t metal = 0;
    if (in.metal_distance != 0) {
        const int64_t a = int64_t{in.metal_distance} * 1024 - int64_t{m};
        if (a >= 1) metal = static_cast<uint32_t>(std::min<int64_t>(a >> 7, 128));
    }
    return (low ? 1u : 0u) | far << 8 | alpha << 16 | metal << 24;
}

}  // namespace qz::engine
