#include "qz-formats/src/moby/anim/anim_simd.hpp"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>

#include "qz-formats/src/moby/anim/anim_layers.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QZ_POSE_SIMD 1
#else
#define QZ_POSE_SIMD 0
#endif

namespace qz::formats {

#if QZ_POSE_SIMD

#define QZ_AVX2 __attribute__((target("avx2")))
#define QZ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define QZ_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))

namespace {

// Round towards zero, flush results and operands that are denormal to zero,
// every exception masked.
constexpr unsigned kConsoleMxcsr = 0x6000 | 0x8000 | 0x0040 | 0x1f80;

class ConsoleRounding {
public:
    ConsoleRounding() : saved_(_mm_getcsr()) { _mm_setcsr(kConsoleMxcsr); }
    ~ConsoleRounding() { _mm_setcsr(saved_); }
    ConsoleRounding(const ConsoleRounding&) = delete;
    ConsoleRounding& operator=(const ConsoleRounding&) = delete;

private:
    unsigned saved_;
};

constexpr uint32_t kFastLimitBits = 0x5f000000;  // 2^63
// The blend weights stay below 2^62, so that the blended quaternions stay
// below 2^63.
constexpr uint32_t kWeightLimitBits = 0x5e800000;  // 2^62

// Whether a word's magnitude is `limit` or more.
constexpr bool too_large(Ps2Float v, uint32_t limit) { return (v.bits & 0x7fffffffu) >= limit; }

// The largest magnitude among the watched outputs, compared as integers: the
// bits of magnitudes order like their values, and an infinity or a NaN lies
// above every limit.
struct Watch {
    __m256i high;
};

QZ_AVX2_INLINE void note(__m256 r, Watch& w) {
    w.high = _mm256_max_epu32(w.high, _mm256_and_si256(_mm256_castps_si256(r), _mm256_set1_epi32(0x7fffffff)));
}

QZ_AVX2_INLINE bool watch_ok(const Watch& w) {
    const __m256i over = _mm256_cmpgt_epi32(w.high, _mm256_set1_epi32(static_cast<int>(kFastLimitBits - 1)));
    return _mm256_testz_si256(over, over);
}

// The console sum: the operand with the smaller exponent loses its bits
// below the guard position (the low d - 1 bits for an exponent distance d of
// 2 to 24, all of them from 25 on), then the exact sum is truncated.
QZ_AVX2_INLINE __m256 cadd(__m256 a, __m256 b) {
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    const __m256i diff = _mm256_sub_epi32(_mm256_and_si256(_mm256_castps_si256(a), exponent),
                                          _mm256_and_si256(_mm256_castps_si256(b), exponent));
    const __m256i apart = _mm256_srli_epi32(_mm256_abs_epi32(diff), 23);
    // 0xffffff80 << d is ~0 << (d + 7), empty from d = 25 on (and for counts
    // from 32 on); the arithmetic shift by 8 turns it into ~0 << (d - 1), or
    // ~0 for d = 0 and 1.
    const __m256i keep = _mm256_srai_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(static_cast<int>(0xffffff80u)), apart), 8);
    // diff's sign bit is set exactly when a has the smaller exponent; on
    // equal exponents nothing is cleared, so either operand may be "smaller".
    // (Seeing two blends on one mask, GCC would rebuild the mask with a
    // compare; the empty asm hides that they share it.)
    const __m256 a_smaller = _mm256_castsi256_ps(diff);
    __m256 a_smaller_too = a_smaller;
    asm("" : "+x"(a_smaller_too));
    const __m256 smaller = _mm256_blendv_ps(b, a, a_smaller);
    const __m256 larger = _mm256_blendv_ps(a, b, a_smaller_too);
    return _mm256_add_ps(larger, _mm256_and_ps(smaller, _mm256_castsi256_ps(keep)));
}

// The console sum of operands that never differ in sign, as a plain IEEE
// sum. Exact: the console cuts the smaller operand to a multiple of q, half
// an ulp of the larger one, so its sum is the exact sum cut to a multiple of
// q; with one sign the sum is at least the larger operand, so its own ulp is
// a power of two of at least 2q, and truncating either sum to that ulp gives
// the same word.
QZ_AVX2_INLINE __m256 cadd_same_sign(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }

// 1 / sqrt(|a|): both steps truncate, as the console's do.
QZ_AVX2_INLINE __m256 crsqrt(__m256 a) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_and_si256(_mm256_castps_si256(a), _mm256_set1_epi32(0x7fffffff)));
    return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(magnitude));
}

template <int Lane>
QZ_AVX2_INLINE __m256 splat(__m256 v) {
    return _mm256_permute_ps(v, Lane * 0x55);
}

QZ_AVX2_INLINE __m256 negate(__m256 v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }

// Lanes whose exponent is zero become +0.
QZ_AVX2_INLINE __m256 plus_zero(__m256 v) {
    const __m256i vi = _mm256_castps_si256(v);
    const __m256i live = _mm256_cmpgt_epi32(_mm256_and_si256(vi, _mm256_set1_epi32(0x7f800000)), _mm256_setzero_si256());
    return _mm256_castsi256_ps(_mm256_and_si256(vi, live));
}

// The 4 x 4 transpose inside each 128-bit half: with a, b, c, d holding the
// rows of two joints each ([joint i | joint i + 1]), afterwards a holds the
// x lanes, b the y, c the z and d the w lanes of the eight rows; and back.
QZ_AVX2_INLINE void transpose4(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 ab_lo = _mm256_unpacklo_ps(a, b), ab_hi = _mm256_unpackhi_ps(a, b);
    const __m256 cd_lo = _mm256_unpacklo_ps(c, d), cd_hi = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(ab_lo, cd_lo, 0x44);
    b = _mm256_shuffle_ps(ab_lo, cd_lo, 0xee);
    c = _mm256_shuffle_ps(ab_hi, cd_hi, 0x44);
    d = _mm256_shuffle_ps(ab_hi, cd_hi, 0xee);
}

// Whether any of n words is at least `limit` in magnitude.
QZ_AVX2 bool any_too_large(const void* words, size_t n, uint32_t limit = kFastLimitBits) {
    const auto* p = static_cast<const uint32_t*>(words);
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i below = _mm256_set1_epi32(static_cast<int>(limit - 1));
    __m256i bad = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        bad = _mm256_or_si256(bad, _mm256_cmpgt_epi32(_mm256_and_si256(v, magnitude), below));
    }
    uint32_t tail = 0;
    for (; i < n; ++i) tail |= static_cast<uint32_t>((p[i] & 0x7fffffffu) >= limit);
    return tail != 0 || !_mm256_testz_si256(bad, bad);
}

QZ_AVX2_INLINE void store_half(Ps2Vec& to, __m256 v, int half) {
    _mm_storeu_ps(reinterpret_cast<float*>(&to), half ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v));
}

// ---- Quaternions

// Frame records as 16-bit lanes: the payload's whole lanes among the first n
// records, zeros after them up to `padded` records (lanes that do not lie
// wholly inside the payload read as zero).
void copy_records(const std::vector<uint8_t>& payload, size_t n, size_t padded, int16_t* out) {
    const size_t bytes = std::min(payload.size() & ~size_t{1}, 8 * n);
    if (bytes) std::memcpy(out, payload.data(), bytes);  // an empty payload may have no data pointer
    std::memset(reinterpret_cast<uint8_t*>(out) + bytes, 0, 8 * padded - bytes);
}

// Records i and i + 1 as [joint i | joint i + 1], lanes x 2^-15 (exact).
QZ_AVX2_INLINE __m256 decode_pair(const int16_t* records) {
    const __m256i lanes = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(records)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(lanes), _mm256_set1_ps(1.0f / 32768.0f));
}

QZ_AVX2_INLINE void store_pair(__m256 q, std::span<Ps2Mat4> channels, size_t j) {
    if (j < channels.size()) store_half(channels[j][0], q, 0);
    if (j + 1 < channels.size()) store_half(channels[j + 1][0], q, 1);
}

// The lanes of eight records from j on, one vector per component: lanes 0-3
// hold joints j, j + 2, j + 4, j + 6 and lanes 4-7 the odd ones.
struct Lanes {
    __m256 x, y, z, w;
};

QZ_AVX2_INLINE Lanes decode_group(const int16_t* records) {
    Lanes l{decode_pair(records), decode_pair(records + 8), decode_pair(records + 16), decode_pair(records + 24)};
    transpose4(l.x, l.y, l.z, l.w);
    return l;
}

// The blend of eight joints before its normalisation: q0 * w0 + q1' * t,
// q1' being q1 turned onto q0's side, and its squared length. Every
// quaternion lane is at most 1 and the weights are below 2^62, so the blend
// stays below 2^63, its squares below 2^126 and their sum below 2^128.
QZ_AVX2_INLINE Lanes blend_group(const Lanes& q0, Lanes q1, __m256 w0, __m256 t, __m256& length) {
    const __m256 d = cadd(cadd(cadd(_mm256_mul_ps(q0.y, q1.y), _mm256_mul_ps(q0.x, q1.x)), _mm256_mul_ps(q0.z, q1.z)),
                          _mm256_mul_ps(q0.w, q1.w));
    // The decoded lanes carry no fraction under a zero exponent, so turning
    // q1 over is a flip of the sign bits.
    const __m256 flip = _mm256_and_ps(d, _mm256_set1_ps(-0.0f));
    q1 = {_mm256_xor_ps(q1.x, flip), _mm256_xor_ps(q1.y, flip), _mm256_xor_ps(q1.z, flip), _mm256_xor_ps(q1.w, flip)};
    const Lanes r{cadd(_mm256_mul_ps(q0.x, w0), _mm256_mul_ps(q1.x, t)), cadd(_mm256_mul_ps(q0.y, w0), _mm256_mul_ps(q1.y, t)),
                  cadd(_mm256_mul_ps(q0.z, w0), _mm256_mul_ps(q1.z, t)), cadd(_mm256_mul_ps(q0.w, w0), _mm256_mul_ps(q1.w, t))};
    // Squares are never negative.
    length = cadd_same_sign(
        cadd_same_sign(cadd_same_sign(_mm256_mul_ps(r.x, r.x), _mm256_mul_ps(r.y, r.y)), _mm256_mul_ps(r.z, r.z)),
        _mm256_mul_ps(r.w, r.w));
    return r;
}

// The blend times 1 / sqrt of its squared length. The factor is watched; the
// product of two values below 2^63 is exact. A length with a zero exponent
// makes the console's factor the largest word 0x7FFFFFFF, which IEEE reads as
// a NaN: its products are those with 0x7F7FFFFF (the same significand, one
// exponent lower) doubled, exactly, since the blend's lanes are then below
// 2^-63 (zeros, mostly, which stay signed zeros).
QZ_AVX2_INLINE __m256 normalise_lane(__m256 v, __m256 k, __m256 zero_length) {
    const __m256 largest = _mm256_castsi256_ps(_mm256_set1_epi32(0x7f7fffff));
    return _mm256_blendv_ps(_mm256_mul_ps(v, k), _mm256_mul_ps(_mm256_mul_ps(v, largest), _mm256_set1_ps(2.0f)), zero_length);
}

QZ_AVX2_INLINE Lanes normalise_group(const Lanes& r, __m256 length, Watch& w) {
    const __m256 zero_length = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_castps_si256(length), _mm256_set1_epi32(0x7f800000)), _mm256_setzero_si256()));
    const __m256 k = crsqrt(length);
    note(_mm256_andnot_ps(zero_length, k), w);
    return {normalise_lane(r.x, k, zero_length), normalise_lane(r.y, k, zero_length), normalise_lane(r.z, k, zero_length),
            normalise_lane(r.w, k, zero_length)};
}

__attribute__((target("avx2"), noinline)) bool quaternions_kernel(const int16_t* qa, const int16_t* qb, Ps2Float w0,
                                                                   Ps2Float t, int mode, std::span<Ps2Mat4> channels) {
    const __m256 vw0 = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(w0.bits)));
    const __m256 vt = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(t.bits)));
    const size_t n = channels.size();
    if (mode != 2) {
        // The frame alone, or the plain lane blend (below 2^63, exact).
        for (size_t j = 0; j < n; j += 2) {
            __m256 q = decode_pair(qa + 4 * j);
            if (mode == 1) q = cadd(_mm256_mul_ps(q, vw0), _mm256_mul_ps(decode_pair(qb + 4 * j), vt));
            store_pair(q, channels, j);
        }
        return true;
    }
    // Two passes over the groups of eight, so that the groups overlap: the
    // blends first, then the factors, whose root and division are long.
    Lanes blended[32];
    __m256 lengths[32];
    for (size_t j = 0; j < n; j += 8)
        blended[j / 8] = blend_group(decode_group(qa + 4 * j), decode_group(qb + 4 * j), vw0, vt, lengths[j / 8]);
    Watch w{_mm256_setzero_si256()};
    for (size_t j = 0; j < n; j += 8) {
        Lanes q = normalise_group(blended[j / 8], lengths[j / 8], w);
        transpose4(q.x, q.y, q.z, q.w);  // back to [joint i | joint i + 1]
        store_pair(q.x, channels, j);
        store_pair(q.y, channels, j + 2);
        store_pair(q.z, channels, j + 4);
        store_pair(q.w, channels, j + 6);
    }
    return watch_ok(w);
}

// ---- Hierarchy

// One joint's local rows: the rotation rows times the scale (lane 3 zero),
// then the translation (lane 3 unused).
struct Local {
    Ps2Vec r0, r1, r2, t;
};

// Row `row` of channels i and i + 1 as [i | i + 1]; indices past `last`
// read channel `last` (their results are not used).
QZ_AVX2_INLINE __m256 row_pair(const Ps2Mat4* c, size_t i, size_t last, int row) {
    const size_t a = std::min(i, last), b = std::min(i + 1, last);
    return _mm256_loadu2_m128(reinterpret_cast<const float*>(&c[b][row]), reinterpret_cast<const float*>(&c[a][row]));
}

QZ_AVX2_INLINE Lanes channel_group(const Ps2Mat4* c, size_t j, size_t last, int row) {
    Lanes l{row_pair(c, j, last, row), row_pair(c, j + 2, last, row), row_pair(c, j + 4, last, row),
            row_pair(c, j + 6, last, row)};
    transpose4(l.x, l.y, l.z, l.w);
    return l;
}

// Stores rows given by component (the transposed form) to joints j .. j + 7.
template <Ps2Vec Local::*Row>
QZ_AVX2_INLINE void store_local_rows(Lanes l, Local* local, size_t j) {
    transpose4(l.x, l.y, l.z, l.w);
    store_half(local[j].*Row, l.x, 0);
    store_half(local[j + 1].*Row, l.x, 1);
    store_half(local[j + 2].*Row, l.y, 0);
    store_half(local[j + 3].*Row, l.y, 1);
    store_half(local[j + 4].*Row, l.z, 0);
    store_half(local[j + 5].*Row, l.z, 1);
    store_half(local[j + 6].*Row, l.w, 0);
    store_half(local[j + 7].*Row, l.w, 1);
}

// Rotation row r times one scale component, lane 3 unused; watched.
QZ_AVX2_INLINE void scale_row(Lanes& r, __m256 factor, Watch& w) {
    r.x = _mm256_mul_ps(r.x, factor);
    r.y = _mm256_mul_ps(r.y, factor);
    r.z = _mm256_mul_ps(r.z, factor);
    note(r.x, w);
    note(r.y, w);
    note(r.z, w);
}

// Local rows of eight joints from j on: the rotation of the quaternion
// (row 0), rotation row i times scale component i (row 1), and the
// translation (row 2) with zero-exponent lanes as +0. The stage's inputs are
// the doubled quaternion lanes x2, y2, z2, the lane w and the translation,
// all watched: below 2^63, the rotation stays below 2^127 and its products
// with the scale, the outputs, are watched too. (A scale at 2^63 or more
// needs no check: a product that it makes too large is caught.)
QZ_AVX2_INLINE void local_group(const Ps2Mat4* c, size_t j, size_t last, Local* local, Watch& w) {
    const Lanes q = channel_group(c, j, last, 0);
    const Lanes s = channel_group(c, j, last, 1);
    const Lanes t = channel_group(c, j, last, 2);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();

    // x + x never mixes signs.
    const __m256 x2 = cadd_same_sign(q.x, q.x), y2 = cadd_same_sign(q.y, q.y), z2 = cadd_same_sign(q.z, q.z);
    note(x2, w);
    note(y2, w);
    note(z2, w);
    note(q.w, w);
    const __m256 wx = _mm256_mul_ps(q.w, x2), wy = _mm256_mul_ps(q.w, y2), wz = _mm256_mul_ps(q.w, z2);
    const __m256 xx = _mm256_mul_ps(q.x, x2), xy = _mm256_mul_ps(q.x, y2), xz = _mm256_mul_ps(q.x, z2);
    const __m256 yy = _mm256_mul_ps(q.y, y2), yz = _mm256_mul_ps(q.y, z2), zz = _mm256_mul_ps(q.z, z2);
    const __m256 one_xx = cadd(one, negate(xx));
    // Rotation rows: ((1 - yy) - zz, xy - wz, xz + wy), (wz+ + xy, (1 - xx) - zz,
    // yz - wx), ((-wy)+ + xz, wx+ + yz, (1 - xx) - yy), where v+ is v with a
    // zero exponent taken as +0.
    Lanes r0{cadd(cadd(one, negate(yy)), negate(zz)), cadd(xy, negate(wz)), cadd(xz, wy), zero};
    Lanes r1{cadd(plus_zero(wz), xy), cadd(one_xx, negate(zz)), cadd(yz, negate(wx)), zero};
    Lanes r2{cadd(plus_zero(negate(wy)), xz), cadd(plus_zero(wx), yz), cadd(one_xx, negate(yy)), zero};
    scale_row(r0, s.x, w);
    scale_row(r1, s.y, w);
    scale_row(r2, s.z, w);
    const Lanes moved{plus_zero(t.x), plus_zero(t.y), plus_zero(t.z), one};
    note(moved.x, w);
    note(moved.y, w);
    note(moved.z, w);
    store_local_rows<&Local::r0>(r0, local, j);
    store_local_rows<&Local::r1>(r1, local, j);
    store_local_rows<&Local::r2>(r2, local, j);
    store_local_rows<&Local::t>(moved, local, j);
}

// Rows (a | b) of x through the rows of m: for the rows x4[0], x4[1] the
// lanes (m0 * x.x + m1 * x.y) + m2 * x.z, for x4[2] the same and for x4[3]
// that plus m3 (x4[2] gets -0 added instead, which changes no word).
struct RowPairs {
    __m256 a, b;
};

QZ_AVX2_INLINE RowPairs transform_rows(const Ps2Vec* x4, const Ps2Mat4& m, Ps2Vec* out) {
    const __m256 m0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[0]));
    const __m256 m1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[1]));
    const __m256 m2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[2]));
    const __m256 last = _mm256_blend_ps(_mm256_set1_ps(-0.0f), _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[3])), 0xf0);
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(&x4[0]));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(&x4[2]));
    const __m256 ra = cadd(cadd(_mm256_mul_ps(m0, splat<0>(a)), _mm256_mul_ps(m1, splat<1>(a))), _mm256_mul_ps(m2, splat<2>(a)));
    const __m256 rb =
        cadd(cadd(cadd(_mm256_mul_ps(m0, splat<0>(b)), _mm256_mul_ps(m1, splat<1>(b))), _mm256_mul_ps(m2, splat<2>(b))), last);
    _mm256_storeu_ps(reinterpret_cast<float*>(&out[0]), ra);
    _mm256_storeu_ps(reinterpret_cast<float*>(&out[2]), rb);
    return {ra, rb};
}

// Post scale v of a world matrix held as rows (0 | 1), (2 | 3): rows 0, 1
// and 2 times v.x, v.y and v.z in lanes 0-2.
QZ_AVX2_INLINE RowPairs post_scaled(RowPairs m, const Ps2Vec& scale) {
    const __m256 lanes012 = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    const __m256i row2 = _mm256_setr_epi32(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m256 v = _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(&scale)));
    const __m256 v01 = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    const __m256 v22 = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(2, 2, 2, 2, 2, 2, 2, 2));
    return {_mm256_blendv_ps(m.a, _mm256_mul_ps(m.a, v01), lanes012),
            _mm256_blendv_ps(m.b, _mm256_mul_ps(m.b, v22), _mm256_castsi256_ps(row2))};
}

// The number of leading joints the vector road vouches for: n when `out`
// holds the whole pose; else k, the world matrices (before post scales) of
// joints 0 .. k - 1 in `world` being the console's (0: none kept). A joint's
// world stage is exact when its inputs, its local rows and its parent's
// world matrix, are below 2^63: the first local group or joint whose values
// reach it ends the joints kept.
__attribute__((target("avx2"), noinline)) size_t hierarchy_kernel(std::span<const Ps2Mat4> channels,
                                                                   std::span<const Ps2Mat4> bind,
                                                                   std::span<const PostScale> post,
                                                                   std::span<Ps2Mat4> out, Local* local,
                                                                   Ps2Mat4* world, Ps2Mat4* scaled) {
    Watch w{_mm256_setzero_si256()};
    const size_t n = out.size();
    // Each joint takes at most one post scale (the caller's order is the
    // console's; a repeated joint would need it, and takes the console road).
    const Ps2Vec* post_of[112];
    std::bitset<112> has_post;
    for (const PostScale& ps : post) {
        if (ps.joint >= n || has_post[ps.joint]) return 0;
        has_post.set(ps.joint);
        post_of[ps.joint] = &ps.v;
    }
    size_t kept = n;
    for (size_t j = 0; j < n; j += 8) {
        Watch group{_mm256_setzero_si256()};
        local_group(channels.data(), j, n - 1, local, group);
        if (!watch_ok(group)) {
            kept = j;
            break;
        }
    }
    Ps2Mat4 identity{}, zero{};
    for (int i = 0; i < 4; ++i) identity[i][i] = ps2::kOne;
    // The matrix that each joint's bind stage reads: its world matrix, or a
    // post-scaled copy (the children read the world matrix without it).
    const Ps2Mat4* outer[112];
    // The output of joint a: its bind matrix through `outer`. The bind matrix
    // is this stage's other input; the outputs multiply nothing further and
    // need no watch.
    const auto bind_stage = [&](size_t a) QZ_AVX2_LAMBDA {
        note(_mm256_loadu_ps(reinterpret_cast<const float*>(&bind[a][0])), w);
        note(_mm256_loadu_ps(reinterpret_cast<const float*>(&bind[a][2])), w);
        transform_rows(&bind[a][0], *outer[a], &out[a][0]);
    };
    // Each joint's bind stage runs two joints after its world stage: it
    // depends on that stage alone, and interleaved with the next world
    // stages it keeps the vector unit busy while they wait on their parents.
    constexpr size_t kBindLag = 2;
    for (size_t j = 0; j < kept; ++j) {
        const int parent = joint_word_parent(channels[j][2].w.bits);
        const Ps2Mat4* p = &identity;
        if (parent >= 0) {
            // A parent at or after the joint is read as its channel record;
            // past the evaluated joints, as zeros.
            const size_t k = static_cast<size_t>(parent);
            if (k < j) {
                p = &world[k];
            } else if (k < n) {
                p = &channels[k];
                if (any_too_large(p, 16)) {
                    kept = j;
                    break;
                }
            } else {
                p = &zero;
            }
        }
        // The joint's outputs, watched on their own: its children and its
        // bind stage multiply them.
        Watch joint{_mm256_setzero_si256()};
        RowPairs r = transform_rows(&local[j].r0, *p, &world[j][0]);
        note(r.a, joint);
        note(r.b, joint);
        outer[j] = &world[j];
        if (has_post[j]) {
            r = post_scaled(r, *post_of[j]);
            note(r.a, joint);
            note(r.b, joint);
            _mm256_storeu_ps(reinterpret_cast<float*>(&scaled[j][0]), r.a);
            _mm256_storeu_ps(reinterpret_cast<float*>(&scaled[j][2]), r.b);
            outer[j] = &scaled[j];
        }
        if (!watch_ok(joint)) {
            kept = j;
            break;
        }
        if (j >= kBindLag) bind_stage(j - kBindLag);
    }
    if (kept < n) return kept;
    for (size_t a = n > kBindLag ? n - kBindLag : 0; a < n; ++a) bind_stage(a);
    return watch_ok(w) ? n : 0;
}

// ---- Row blends

QZ_AVX2_INLINE __m256 pair(const Ps2Vec* lo, const Ps2Vec* hi) {
    return _mm256_loadu2_m128(reinterpret_cast<const float*>(hi), reinterpret_cast<const float*>(lo));
}

// The operands are below 2^63 and the weights below 2^62: the sums are exact.
__attribute__((target("avx2"), noinline)) void blend_rows_kernel(std::span<const RowBlend> rows, Ps2Float wa,
                                                                  Ps2Float wb) {
    const __m256 va = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(wa.bits)));
    const __m256 vb = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(wb.bits)));
    const __m256 lanes012 = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    // Two rows at a time; an odd last row is paired with itself.
    for (size_t i = 0; i < rows.size(); i += 2) {
        const RowBlend& r0 = rows[i];
        const RowBlend& r1 = rows[i + 1 < rows.size() ? i + 1 : i];
        const __m256 old = pair(r0.out, r1.out);
        const __m256 sum = cadd(_mm256_mul_ps(pair(r0.a, r1.a), va), _mm256_mul_ps(pair(r0.b, r1.b), vb));
        const __m256 blended = _mm256_blendv_ps(old, sum, lanes012);
        store_half(*r1.out, blended, 1);
        store_half(*r0.out, blended, 0);
    }
}

QZ_AVX2 bool lanes_kernel(int op, const uint32_t* a, const uint32_t* b, uint32_t* out) {
    Watch w{_mm256_setzero_si256()};
    const __m256 va = _mm256_loadu_ps(reinterpret_cast<const float*>(a));
    const __m256 vb = b ? _mm256_loadu_ps(reinterpret_cast<const float*>(b)) : va;
    const __m256 r = op == 0   ? cadd(va, vb)
                     : op == 1 ? _mm256_mul_ps(va, vb)
                     : op == 2 ? crsqrt(va)
                               : cadd_same_sign(va, vb);
    note(r, w);
    _mm256_storeu_ps(reinterpret_cast<float*>(out), r);
    return watch_ok(w);
}

bool lanes(int op, const uint32_t* a, const uint32_t* b, uint32_t* out) {
    if (!pose_simd_available()) return false;
    if (any_too_large(a, 8) || (b && any_too_large(b, 8))) return false;
    ConsoleRounding rounding;
    return lanes_kernel(op, a, b, out);
}

}  // namespace

namespace {
std::atomic<bool> simd_enabled{true};
}  // namespace

void pose_simd_enable(bool on) { simd_enabled = on; }

bool pose_simd_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available && simd_enabled;
}

bool simd_pose_quaternions(const MobyFrame& from, const MobyFrame* to, Ps2Float w0, Ps2Float t, bool consecutive,
                           std::span<Ps2Mat4> channels) {
    if (!pose_simd_available() || channels.size() > 256) return false;
    // The frames' lanes are at most 1.
    if (too_large(w0, kWeightLimitBits) || too_large(t, kWeightLimitBits)) return false;
    const size_t n = channels.size();
    const size_t padded = (n + 7) & ~size_t{7};
    // The records straight from the payloads when they hold all the padded
    // ones (the lanes past n are decoded but not stored), else copies.
    alignas(32) int16_t copy_a[4 * 256], copy_b[4 * 256];
    const auto records = [&](const MobyFrame& f, int16_t* copy) -> const int16_t* {
        if (f.payload.size() >= 8 * padded) return reinterpret_cast<const int16_t*>(f.payload.data());
        copy_records(f.payload, n, padded, copy);
        return copy;
    };
    const int16_t* const qa = records(from, copy_a);
    const int16_t* const qb = to ? records(*to, copy_b) : nullptr;
    const int mode = !to ? 0 : consecutive ? 1 : 2;
    ConsoleRounding rounding;
    return quaternions_kernel(qa, qb, w0, t, mode, channels);
}

bool simd_blend_rows(std::span<const RowBlend> rows, Ps2Float wa, Ps2Float wb) {
    if (!pose_simd_available()) return false;
    if (too_large(wa, kWeightLimitBits) || too_large(wb, kWeightLimitBits)) return false;
    uint32_t high = 0;
    for (const RowBlend& r : rows)
        for (int c = 0; c < 3; ++c) high = std::max({high, (*r.a)[c].bits & 0x7fffffffu, (*r.b)[c].bits & 0x7fffffffu});
    if (high >= kFastLimitBits) return false;
    ConsoleRounding rounding;
    blend_rows_kernel(rows, wa, wb);
    return true;
}

size_t simd_pose_hierarchy_prefix(std::span<const Ps2Mat4> channels, std::span<const Ps2Mat4> bind,
                                  std::span<const PostScale> post, std::span<Ps2Mat4> out, std::span<Ps2Mat4> world) {
    const size_t n = out.size();
    if (!pose_simd_available() || n == 0 || n > 112 || channels.size() != n || bind.size() < n || world.size() < n)
        return 0;
    // Scratch without the zero fill of the element types.
    alignas(32) std::byte local[sizeof(Local) * 112];
    alignas(32) std::byte scaled[sizeof(Ps2Mat4) * 112];
    ConsoleRounding rounding;
    return hierarchy_kernel(channels, bind, post, out, reinterpret_cast<Local*>(local), world.data(),
                            reinterpret_cast<Ps2Mat4*>(scaled));
}

bool simd_pose_hierarchy(std::span<const Ps2Mat4> channels, std::span<const Ps2Mat4> bind,
                         std::span<const PostScale> post, std::span<Ps2Mat4> out) {
    const size_t n = out.size();
    if (n == 0 || n > 112) return false;
    alignas(32) std::byte world[sizeof(Ps2Mat4) * 112];
    return simd_pose_hierarchy_prefix(channels, bind, post, out, std::span(reinterpret_cast<Ps2Mat4*>(world), n)) == n;
}

bool simd_lanes_add(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]) { return lanes(0, a, b, out); }
bool simd_lanes_mul(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]) { return lanes(1, a, b, out); }
bool simd_lanes_rsqrt(const uint32_t a[8], uint32_t out[8]) { return lanes(2, a, nullptr, out); }
bool simd_lanes_add_same_sign(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]) {
    uint32_t same[8];
    for (int i = 0; i < 8; ++i) same[i] = (b[i] & 0x7fffffffu) | (a[i] & 0x80000000u);
    return lanes(3, a, same, out);
}

#else

bool pose_simd_available() { return false; }
void pose_simd_enable(bool) {}
bool simd_pose_quaternions(const MobyFrame&, const MobyFrame*, Ps2Float, Ps2Float, bool, std::span<Ps2Mat4>) {
    return false;
}
bool simd_pose_hierarchy(std::span<const Ps2Mat4>, std::span<const Ps2Mat4>, std::span<const PostScale>,
                         std::span<Ps2Mat4>) {
    return false;
}
size_t simd_pose_hierarchy_prefix(std::span<const Ps2Mat4>, std::span<const Ps2Mat4>, std::span<const PostScale>,
                                  std::span<Ps2Mat4>, std::span<Ps2Mat4>) {
    return 0;
}
bool simd_blend_rows(std::span<const RowBlend>, Ps2Float, Ps2Float) { return false; }
bool simd_lanes_add(const uint32_t*, const uint32_t*, uint32_t*) { return false; }
bool simd_lanes_mul(const uint32_t*, const uint32_t*, uint32_t*) { return false; }
bool simd_lanes_rsqrt(const uint32_t*, uint32_t*) { return false; }
bool simd_lanes_add_same_sign(const uint32_t*, const uint32_t*, uint32_t*) { return false; }

#endif

}  // namespace qz::formats
