/*
 * Recomputes lit vertex colours in host floats and tallies how far they lie from the colours the
 * caller passes in. A comparison converts the light setup to a ReplicaSetup once, then walks the
 * packets, lighting each vertex and folding its largest channel difference into a
 * MobyLightCheckTotals. The formula stands twice, as scalar code in replica_vertex and as SSE2
 * code in replica_colours4, and both must keep the same operations in the same order or their
 * rounding drifts apart. Builds without SSE2 run the four-vertex form through the scalar one. No
 * state is kept between calls.
 */
#include "qz-engine/src/moby_render/moby_light_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::engine {

namespace {

// The light setup as the shader reads it: host floats of the console bits.
struct ReplicaSetup {
    std::array<std::array<float, 3>, 3> rows{};     // rows[j][k]: component j of light k's direction
    std::array<std::array<float, 4>, 3> colours{};  // per light, per channel
    std::array<float, 3> back{};
    std::array<float, 4> ambient{};  // the low 16 bits of each ambient word
};

// The eight setup rows split as 0 to 2 directions, 3 to 5 light colours, 6 back factors and 7
// ambient. Rows 0 to 2 hold one component for all three lights, so the light is the column.
ReplicaSetup replica_setup(const formats::MobyLightMatrices& s) {
    ReplicaSetup r;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r.rows[size_t(j)][size_t(k)] = s.rows[size_t(j)][k].to_host();
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c) r.colours[size_t(k)][size_t(c)] = s.rows[size_t(3 + k)][c].to_host();
    for (int k = 0; k < 3; ++k) r.back[size_t(k)] = s.rows[6][k].to_host();
    // The ambient word is read as an integer, not as float bits: a low half of 0x0020 becomes
    // 32.0f. A low half of 0xffff becomes 65535.0f and acts as -1 once the sum is cut to 16 bits,
    // so a lit value of 40 ends as 39.
    for (int c = 0; c < 4; ++c) r.ambient[size_t(c)] = float(s.rows[7][c].bits & 0xffffu);
    return r;
}

// Both angles index the same table, whose entries hold a cosine and a sine; the normal is (cos a
// cos e, sin a cos e, sin e).
uint32_t replica_vertex(const formats::NormalTable& normals, const ReplicaSetup& s, uint8_t azimuth,
                        uint8_t elevation, uint32_t base) {
    const float a_cos = normals.entries[azimuth][0].to_host(), a_sin = normals.entries[azimuth][1].to_host();
    const float e_cos = normals.entries[elevation][0].to_host(), e_sin = normals.entries[elevation][1].to_host();
    const float x = a_cos * e_cos, y = e_cos * a_sin, z = e_sin;
    // The identity joint written out in full: the zero products count.
    const float xp = (x + y * 0.0f) + z * 0.0f;
    // An infinite or NaN component spreads into the others here, as 0 times infinity is NaN;
    // dropping the terms would lose that.
    const float yp = (y + x * 0.0f) + z * 0.0f;
    const float zp = (x * 0.0f + y * 0.0f) + z;
    std::array<float, 3> l{};
    for (size_t k = 0; k < 3; ++k) {
        const float d = (s.rows[0][k] * xp + s.rows[1][k] * yp) + s.rows[2][k] * zp;
        // The larger of d and d times the back factor wins. With a factor of -0.5, a light behind
        // the surface at d = -0.8 contributes 0.4, while d = 0.6 stays 0.6 because -0.3 is
        // smaller.
        const float m = d * s.back[k];
        l[k] = m >= d ? m : d;  // m when equal; d when m is NaN
    }
    // Rescales for a normal that is not of unit length. With finite lights a zero-length normal
    // makes this infinite, the lit value NaN and the level 0, so the ambient part vanishes as
    // well.
    const float inv = 1.0f / std::sqrt((xp * xp + yp * yp) + zp * zp);
    uint32_t out = 0;
    for (size_t c = 0; c < 4; ++c) {
        const float lit =
            (inv * ((l[0] * s.colours[0][c] + l[1] * s.colours[1][c]) + l[2] * s.colours[2][c])) * 128.0f;
        // The floor comes before the ambient term, so the fraction is dropped from the lights
        // alone.
        const float f = std::floor(lit) + s.ambient[c];
        // Only the low 16 bits survive, read as signed: 40000 turns into -25536 and is not held at
        // 32767.
        const int32_t level = static_cast<int16_t>(static_cast<uint32_t>(saturate_i32(f)) & 0xffffu);
        // A level of 128 stands for full brightness: 128 * 200 = 25600, and the shift by 7 returns
        // 200. Level 200 on base 255 gives 51000, clamped to 32767, which shifts to 255. A
        // negative product keeps its low byte, so level -1 on base 100 gives -100, then -1, then
        // 255.
        const int32_t p = std::clamp(level * int32_t((base >> (8 * c)) & 0xffu), -32768, 32767);
        out |= (static_cast<uint32_t>(p >> 7) & 0xffu) << (8 * c);
    }
    return out;
}

#if defined(__SSE2__)
// floor() lane by lane, equal to std::floor for every float (the sign of a
// zero included): truncate where the value is below 2^23 in magnitude, step
// down where that rounded up, keep the value elsewhere (NaN, infinities,
// integers beyond 2^23).
__m128 replica_floor4(__m128 v) {
    // Minus zero has only the sign bit set, so it serves as the mask for both taking the magnitude
    // and restoring the sign.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 magnitude = _mm_andnot_ps(sign, v);
    // NaN fails this comparison and so keeps its own value. The limit also keeps the integer
    // conversion in range for the lanes that use it.
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    // Truncation moves negative fractions up: -1.5 becomes -1, which is greater than -1.5, so 1 is
    // taken off to reach -2.
    t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
    t = _mm_or_ps(t, _mm_and_ps(v, sign));
    return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, v));
}

// Lane form of saturate_i32, with the same results for NaN and for values beyond either end.
__m128i replica_saturate4(__m128 f) {
    __m128i r = _mm_cvttps_epi32(f);  // INT32_MIN for NaN and out of range
    // The conversion's INT32_MIN is already right at the low end, so only the high lanes need
    // replacing. The difference shows even after the caller's 16-bit cut: INT32_MAX leaves 0xffff,
    // INT32_MIN leaves 0.
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(f, _mm_set1_ps(2147483648.0f)));
    r = _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(INT32_MAX)), _mm_andnot_si128(high, r));
    const __m128i ordered = _mm_castps_si128(_mm_cmpord_ps(f, f));
    return _mm_and_si128(ordered, r);
}

// Each lane follows replica_vertex step by step, including the bracketing of the sums; a change to
// one formula has to be made in the other.
__m128i replica_colours4(const formats::NormalTable& normals, const ReplicaSetup& s,
                         const std::array<uint8_t, 4>& azimuth, const std::array<uint8_t, 4>& elevation,
                         const std::array<uint32_t, 4>& base) {
    // Gathers one half of four table entries, 0 for the cosine and 1 for the sine.
    auto lanes = [&](const std::array<uint8_t, 4>& at, size_t half) {
        return _mm_setr_ps(normals.entries[at[0]][half].to_host(), normals.entries[at[1]][half].to_host(),
                           normals.entries[at[2]][half].to_host(), normals.entries[at[3]][half].to_host());
    };
    const __m128 a_cos = lanes(azimuth, 0), a_sin = lanes(azimuth, 1);
    const __m128 e_cos = lanes(elevation, 0), e_sin = lanes(elevation, 1);
    const __m128 zero = _mm_setzero_ps();
    const __m128 x = _mm_mul_ps(a_cos, e_cos), y = _mm_mul_ps(e_cos, a_sin), z = e_sin;
    const __m128 xp = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(y, zero)), _mm_mul_ps(z, zero));
    const __m128 yp = _mm_add_ps(_mm_add_ps(y, _mm_mul_ps(x, zero)), _mm_mul_ps(z, zero));
    const __m128 zp = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, zero), _mm_mul_ps(y, zero)), z);
    __m128 l[3];
    for (size_t k = 0; k < 3; ++k) {
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(s.rows[0][k]), xp),
                                               _mm_mul_ps(_mm_set1_ps(s.rows[1][k]), yp)),
                                    _mm_mul_ps(_mm_set1_ps(s.rows[2][k]), zp));
        const __m128 m = _mm_mul_ps(d, _mm_set1_ps(s.back[k]));
        // The comparison is false for NaN, so such a lane takes d, matching the scalar choice.
        const __m128 take_m = _mm_cmpge_ps(m, d);
        l[k] = _mm_or_ps(_mm_and_ps(take_m, m), _mm_andnot_ps(take_m, d));
    }
    const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(xp, xp), _mm_mul_ps(yp, yp)), _mm_mul_ps(zp, zp));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(len2));
    // An unaligned load, because an array of uint32_t does not promise 16-byte alignment.
    const __m128i bases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base.data()));
    const __m128i byte = _mm_set1_epi32(0xff);
    __m128i out = _mm_setzero_si128();
    for (size_t c = 0; c < 4; ++c) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(l[0], _mm_set1_ps(s.colours[0][c])),
                                                 _mm_mul_ps(l[1], _mm_set1_ps(s.colours[1][c]))),
                                      _mm_mul_ps(l[2], _mm_set1_ps(s.colours[2][c])));
        const __m128 lit = _mm_mul_ps(_mm_mul_ps(inv, sum), _mm_set1_ps(128.0f));
        const __m128 f = _mm_add_ps(replica_floor4(lit), _mm_set1_ps(s.ambient[c]));
        // The low 16 bits times the base byte, as 16-bit pairs with a zero high half.
        const __m128i level = _mm_and_si128(replica_saturate4(f), _mm_set1_epi32(0xffff));
        const __m128i shift = _mm_cvtsi32_si128(int(8 * c));
        const __m128i channel = _mm_and_si128(_mm_srl_epi32(bases, shift), byte);
        // The multiply reads the low half of each lane as signed, which does the work of the
        // scalar int16_t cast: 0xffff times 100 is -100. The zero high halves add nothing to the
        // pair sum.
        const __m128i p = _mm_madd_epi16(level, channel);
        // Clamped to 16 bits, shifted, low byte; back to 32-bit lanes.
        const __m128i q = _mm_srai_epi16(_mm_packs_epi32(p, p), 7);
        const __m128i bytes = _mm_and_si128(_mm_unpacklo_epi16(q, _mm_setzero_si128()), byte);
        out = _mm_or_si128(out, _mm_sll_epi32(bytes, shift));
    }
    return out;
}

std::array<uint32_t, 4> replica_vertices4(const formats::NormalTable& normals, const ReplicaSetup& s,
                                          const std::array<uint8_t, 4>& azimuth,
                                          const std::array<uint8_t, 4>& elevation,
                                          const std::array<uint32_t, 4>& base) {
    std::array<uint32_t, 4> colours;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colours.data()),
                     replica_colours4(normals, s, azimuth, elevation, base));
    return colours;
}

// The largest channel difference of four colour pairs, lane by lane.
__m128i replica_differences4(__m128i replica, __m128i exact) {
    const __m128i byte = _mm_set1_epi32(0xff);
    __m128i largest = _mm_setzero_si128();
    for (int c = 0; c < 4; ++c) {
        const __m128i shift = _mm_cvtsi32_si128(8 * c);
        const __m128i d = _mm_sub_epi32(_mm_and_si128(_mm_srl_epi32(replica, shift), byte),
                                        _mm_and_si128(_mm_srl_epi32(exact, shift), byte));
        // The mask is -1 for a negative difference and 0 otherwise; flipping by it and subtracting
        // it gives the absolute value, so -3 becomes 2 and then 3.
        const __m128i sign = _mm_srai_epi32(d, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
        const __m128i more = _mm_cmpgt_epi32(magnitude, largest);
        largest = _mm_or_si128(_mm_and_si128(more, magnitude), _mm_andnot_si128(more, largest));
    }
    return largest;
}
#else
std::array<uint32_t, 4> replica_vertices4(const formats::NormalTable& normals, const ReplicaSetup& s,
                                          const std::array<uint8_t, 4>& azimuth,
                                          const std::array<uint8_t, 4>& elevation,
                                          const std::array<uint32_t, 4>& base) {
    std::array<uint32_t, 4> out;
    for (size_t i = 0; i < 4; ++i) out[i] = replica_vertex(normals, s, azimuth[i], elevation[i], base[i]);
    return out;
}
#endif

// Takes the worst channel, not the sum: 0x80402010 against 0x80422110 differs by 2 and by 1, and
// returns 2.
uint32_t replica_difference(uint32_t replica, uint32_t exact) {
    uint32_t largest = 0;
    for (int c = 0; c < 4; ++c) {
        const int a = int((replica >> (8 * c)) & 0xffu), b = int((exact >> (8 * c)) & 0xffu);
        largest = std::max(largest, uint32_t(std::abs(a - b)));
    }
    return largest;
}

// A difference of 2 or more raises both counters, so over_one never exceeds differ.
void count_difference(MobyLightCheckTotals& t, uint32_t diff) {
    ++t.vertices;
    if (diff >= 2) ++t.over_one;
    if (diff >= 1) ++t.differ;
    t.largest = std::max(t.largest, diff);
}

// The flag picks the loop at compile time; with false the four-lane block is left out and the
// scalar loop handles every vertex.
template <bool kFourLanes>
MobyLightCheckTotals compare_replica(const formats::NormalTable& normals, std::span<const formats::MobyPacket> packets,
                                     const formats::MobyLightMatrices& setup,
                                     const std::vector<std::vector<uint32_t>>& colours) {
    const ReplicaSetup s = replica_setup(setup);
    const std::vector<std::vector<uint32_t>> bases = packet_vertex_colours(packets);
    MobyLightCheckTotals t;
    // Lists of unequal length are compared only as far as all of them reach; what lies beyond is
    // not counted in vertices.
    const size_t packet_count = std::min({colours.size(), packets.size(), bases.size()});
    for (size_t u = 0; u < packet_count; ++u) {
        const auto& vertices = packets[u].vertices;
        const size_t n = std::min({vertices.size(), bases[u].size(), colours[u].size()});
        size_t k = 0;
        if constexpr (kFourLanes) {
            // The bound keeps the 16-byte load inside the colour list. With n = 10 two groups run,
            // k stops at 8, and the scalar loop below finishes the last two.
            for (; k + 4 <= n; k += 4) {
                std::array<uint8_t, 4> az, el;
                std::array<uint32_t, 4> base;
                for (size_t i = 0; i < 4; ++i) {
                    az[i] = vertices[k + i].normal0;
                    el[i] = vertices[k + i].normal1;
                    base[i] = bases[u][k + i];
                }
#if defined(__SSE2__)
                const __m128i diff = replica_differences4(
                    replica_colours4(normals, s, az, el, base),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours[u].data() + k)));
                t.vertices += 4;
                // Each lane that passes contributes one mask bit, and the bit count is the number
                // of vertices. Differences of 0, 1, 2 and 5 add 2 here and 3 to differ.
                t.over_one += uint64_t(
                    __builtin_popcount(unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(diff, _mm_set1_epi32(1)))))));
                t.differ += uint64_t(
                    __builtin_popcount(unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(diff, _mm_setzero_si128()))))));
                std::array<uint32_t, 4> lanes;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), diff);
                t.largest = std::max({t.largest, lanes[0], lanes[1], lanes[2], lanes[3]});
#else
                const std::array<uint32_t, 4> replica = replica_vertices4(normals, s, az, el, base);
                for (size_t i = 0; i < 4; ++i) count_difference(t, replica_difference(replica[i], colours[u][k + i]));
#endif
            }
        }
        for (; k < n; ++k)
            count_difference(t, replica_difference(replica_vertex(normals, s, vertices[k].normal0,
                                                                  vertices[k].normal1, bases[u][k]),
                                                   colours[u][k]));
    }
    return t;
}

}  // namespace

// Counts add up while largest takes the maximum, so sets can be merged in any order.
void MobyLightCheckTotals::add(const MobyLightCheckTotals& more) {
    vertices += more.vertices;
    over_one += more.over_one;
    differ += more.differ;
    largest = std::max(largest, more.largest);
}

// Converts the whole setup on every call; the comparison functions convert it once per class
// instead.
uint32_t moby_light_replica_vertex(const formats::NormalTable& normals, const formats::MobyLightMatrices& setup,
                                   uint8_t azimuth, uint8_t elevation, uint32_t base) {
    return replica_vertex(normals, replica_setup(setup), azimuth, elevation, base);
}

std::array<uint32_t, 4> moby_light_replica_vertices4(const formats::NormalTable& normals,
                                                     const formats::MobyLightMatrices& setup,
                                                     const std::array<uint8_t, 4>& azimuth,
                                                     const std::array<uint8_t, 4>& elevation,
                                                     const std::array<uint32_t, 4>& base) {
    return replica_vertices4(normals, replica_setup(setup), azimuth, elevation, base);
}

MobyLightCheckTotals compare_moby_light_replica(const formats::NormalTable& normals,
                                                std::span<const formats::MobyPacket> packets,
                                                const formats::MobyLightMatrices& setup,
                                                const std::vector<std::vector<uint32_t>>& colours) {
    return compare_replica<true>(normals, packets, setup, colours);
}

MobyLightCheckTotals compare_moby_light_replica_one_by_one(const formats::NormalTable& normals,
                                                           std::span<const formats::MobyPacket> packets,
                                                           const formats::MobyLightMatrices& setup,
                                                           const std::vector<std::vector<uint32_t>>& colours) {
    return compare_replica<false>(normals, packets, setup, colours);
}

std::string moby_light_check_line(size_t colour_sets, const MobyLightCheckTotals& t) {
    // The largest difference is printed before over_one, unlike the field order of the struct, and
    // the minus is U+2212, not an ASCII hyphen.
    return fmt::format("moby light check (identity palette, {} distinct colour sets): {} vertices, max per-channel "
                       "|GPU f32 replica \u2212 CPU exact| = {}, {} vertices differ by > 1, {} differ at all\n",
                       colour_sets, t.vertices, t.largest, t.over_one, t.differ);
}

}  // namespace qz::engine
