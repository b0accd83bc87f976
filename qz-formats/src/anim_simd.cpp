#include "qz-formats/src/anim_simd.hpp"

#include <atomic>
#include <cstring>

#include "qz-formats/src/anim_layers.hpp"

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

// The largest magnitude that a watched operation produced. Values from 2^63
// on leave the fast road: below it, no product of two of them overflows.
struct Watch {
    __m256 high;
};

constexpr uint32_t kFastLimitBits = 0x5f000000;  // 2^63

QZ_AVX2_INLINE void note(__m256 r, Watch& w) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_and_si256(_mm256_castps_si256(r), _mm256_set1_epi32(0x7fffffff)));
    // A NaN (only ever a product with an infinity already noted) must not
    // replace the mark: max_ps returns its second operand for a NaN.
    w.high = _mm256_max_ps(magnitude, w.high);
}

QZ_AVX2_INLINE bool watch_ok(const Watch& w) {
    const __m256 limit = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kFastLimitBits)));
    return _mm256_movemask_ps(_mm256_cmp_ps(w.high, limit, _CMP_GE_OQ)) == 0;
}

QZ_AVX2_INLINE __m256 cmul(__m256 a, __m256 b, Watch& w) {
    const __m256 r = _mm256_mul_ps(a, b);
    note(r, w);
    return r;
}

// A product that only ever enters sums: below 2^126, it needs no watch of
// its own, since the sum it enters is watched.
QZ_AVX2_INLINE __m256 cmul_into_sum(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }

// The console sum: the operand with the smaller exponent loses its bits
// below the guard position (all of them when the exponents are more than 24
// apart), then the exact sum is truncated.
QZ_AVX2_INLINE __m256 cadd(__m256 a, __m256 b, Watch& w) {
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    const __m256i ea = _mm256_and_si256(_mm256_castps_si256(a), exponent);
    const __m256i eb = _mm256_and_si256(_mm256_castps_si256(b), exponent);
    const __m256 a_smaller = _mm256_castsi256_ps(_mm256_cmpgt_epi32(eb, ea));
    const __m256i apart = _mm256_srli_epi32(_mm256_abs_epi32(_mm256_sub_epi32(ea, eb)), 23);
    // ~0 << (apart - 1), ~0 for apart 0, and 0 from 25 on: the shift by
    // apart + 7 empties the word exactly from 25 on, and the arithmetic shift
    // back by 8 refills the top.
    const __m256i keep =
        _mm256_srai_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(-1), _mm256_add_epi32(apart, _mm256_set1_epi32(7))), 8);
    const __m256 smaller = _mm256_blendv_ps(b, a, a_smaller);
    const __m256 larger = _mm256_blendv_ps(a, b, a_smaller);
    const __m256 r = _mm256_add_ps(larger, _mm256_and_ps(smaller, _mm256_castsi256_ps(keep)));
    note(r, w);
    return r;
}

// 1 / sqrt(|a|): both steps truncate, as the console's do.
QZ_AVX2_INLINE __m256 crsqrt(__m256 a, Watch& w) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_and_si256(_mm256_castps_si256(a), _mm256_set1_epi32(0x7fffffff)));
    const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(magnitude));
    note(r, w);
    return r;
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

// Whether any of n words is 2^63 or more in magnitude.
QZ_AVX2 bool any_too_large(const void* words, size_t n) {
    const auto* p = static_cast<const uint32_t*>(words);
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(kFastLimitBits - 1));
    __m256i bad = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        bad = _mm256_or_si256(bad, _mm256_cmpgt_epi32(_mm256_and_si256(v, magnitude), limit));
    }
    uint32_t tail = 0;
    for (; i < n; ++i) tail |= static_cast<uint32_t>((p[i] & 0x7fffffffu) >= kFastLimitBits);
    return tail != 0 || !_mm256_testz_si256(bad, bad);
}

// Whether a lane that the local transforms multiply is too large: all of the
// rotation, the scale and the translation (not the words beside them).
QZ_AVX2 bool channels_too_large(std::span<const Ps2Mat4> channels) {
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(kFastLimitBits - 1));
    const __m256i used01 = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
    const __m256i used23 = _mm256_setr_epi32(-1, -1, -1, 0, 0, 0, 0, 0);
    __m256i bad = _mm256_setzero_si256();
    for (const Ps2Mat4& c : channels) {
        const __m256i r01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&c[0]));
        const __m256i r23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&c[2]));
        bad = _mm256_or_si256(bad, _mm256_and_si256(used01, _mm256_cmpgt_epi32(_mm256_and_si256(r01, magnitude), limit)));
        bad = _mm256_or_si256(bad, _mm256_and_si256(used23, _mm256_cmpgt_epi32(_mm256_and_si256(r23, magnitude), limit)));
    }
    return !_mm256_testz_si256(bad, bad);
}

// ---- Quaternions

// Two joints' (x, y, z, w) blended and normalised: q0 * w0 + q1' * w1, where
// q1' is q1 turned onto q0's side.
QZ_AVX2_INLINE __m256 nlerp2(__m256 q0, __m256 q1, __m256 w0, __m256 w1, Watch& w) {
    const __m256 p = cmul_into_sum(q0, q1);
    const __m256 d = cadd(cadd(cadd(splat<1>(p), splat<0>(p), w), splat<2>(p), w), splat<3>(p), w);
    const __m256 flip = _mm256_and_ps(_mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(d), 31)),
                                      _mm256_set1_ps(-0.0f));
    const __m256 r = cadd(cmul_into_sum(q0, w0), cmul_into_sum(_mm256_xor_ps(q1, flip), w1), w);
    const __m256 s = cmul_into_sum(r, r);
    const __m256 len = cadd(cadd(cadd(splat<0>(s), splat<1>(s), w), splat<2>(s), w), splat<3>(s), w);
    // Both factors are below 2^63, so the product is exact; the hierarchy
    // checks it before it is multiplied again.
    return cmul_into_sum(r, crsqrt(len, w));
}

// The whole lanes of a payload's first n records, zeros after them.
void copy_records(const std::vector<uint8_t>& payload, size_t n, int16_t* out) {
    const size_t bytes = std::min(payload.size() & ~size_t{1}, 8 * n);
    std::memcpy(out, payload.data(), bytes);
    std::memset(reinterpret_cast<uint8_t*>(out) + bytes, 0, 8 * (n + 1) - bytes);
}

QZ_AVX2_INLINE __m256 decode_pair(const int16_t* records) {
    const __m256i lanes = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(records)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(lanes), _mm256_set1_ps(1.0f / 32768.0f));
}

QZ_AVX2_INLINE void store_pair(__m256 q, std::span<Ps2Mat4> channels, size_t j) {
    _mm_storeu_ps(reinterpret_cast<float*>(&channels[j][0]), _mm256_castps256_ps128(q));
    if (j + 1 < channels.size()) _mm_storeu_ps(reinterpret_cast<float*>(&channels[j + 1][0]), _mm256_extractf128_ps(q, 1));
}

__attribute__((target("avx2"), noinline)) bool quaternions_kernel(const int16_t* qa, const int16_t* qb, Ps2Float w0,
                                                                   Ps2Float t, int mode, std::span<Ps2Mat4> channels) {
    Watch w{_mm256_setzero_ps()};
    const __m256 vw0 = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(w0.bits)));
    const __m256 vt = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(t.bits)));
    for (size_t j = 0; j < channels.size(); j += 2) {
        const __m256 a = decode_pair(qa + 4 * j);
        __m256 q = a;
        if (mode == 1) {
            q = cadd(cmul_into_sum(a, vw0), cmul_into_sum(decode_pair(qb + 4 * j), vt), w);
        } else if (mode == 2) {
            q = nlerp2(a, decode_pair(qb + 4 * j), vw0, vt, w);
        }
        store_pair(q, channels, j);
    }
    return watch_ok(w);
}

// ---- Hierarchy

// One joint's local rows: the rotation rows times the scale, then the
// translation with 1.0 in lane 3.
struct Local {
    Ps2Vec r0, r1, r2, t;
};

// Row `row` of two records side by side.
QZ_AVX2_INLINE __m256 rows(const Ps2Mat4& a, const Ps2Mat4& b, int row) {
    return _mm256_set_m128(_mm_loadu_ps(reinterpret_cast<const float*>(&b[row])),
                           _mm_loadu_ps(reinterpret_cast<const float*>(&a[row])));
}

QZ_AVX2_INLINE void put_half(Ps2Vec& to, __m256 v, int half) {
    _mm_storeu_ps(reinterpret_cast<float*>(&to), half ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v));
}

QZ_AVX2_INLINE void put_local(Local& l, __m256 r0, __m256 r1, __m256 r2, __m256 t, int half) {
    put_half(l.r0, r0, half);
    put_half(l.r1, r1, half);
    put_half(l.r2, r2, half);
    put_half(l.t, t, half);
}

// Local rows of two joints at once (lanes 0-3 the first, 4-7 the second).
QZ_AVX2_INLINE void local_pair(const Ps2Mat4& c0, const Ps2Mat4& c1, Local& l0, Local& l1, Watch& w) {
    const __m256 q = rows(c0, c1, 0);
    const __m256 scale = rows(c0, c1, 1);
    const __m256 trans = rows(c0, c1, 2);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minus_zero = _mm256_set1_ps(-0.0f);

    const __m256 q2 = cadd(q, q, w);                                          // x2 y2 z2 .
    const __m256 wq = cmul_into_sum(splat<3>(q), q2);                               // wx wy wz .
    const __m256 xq = cmul_into_sum(splat<0>(q), q2);                               // xx xy xz .
    const __m256 yz = cmul_into_sum(_mm256_permute_ps(q, 0xa5), _mm256_permute_ps(q2, 0xe9));  // yy yz zz .
    // _mm256_permute_ps picks lanes by 2-bit fields: 0x18 is (0, 2, 1, 0), 0x01 (1, 0, 0, 0).

    // row 0 = ((1 - yy) - zz, xy - wz, xz + wy, 0)
    const __m256 u0 = _mm256_blend_ps(_mm256_blend_ps(xq, one, 0x11), zero, 0x88);
    __m256 v0 = _mm256_blend_ps(_mm256_permute_ps(wq, 0x18), yz, 0x11);  // yy wz wy .
    v0 = _mm256_blend_ps(_mm256_xor_ps(v0, _mm256_setr_ps(-0.0f, -0.0f, 0, 0, -0.0f, -0.0f, 0, 0)), zero, 0x88);
    const __m256 zz = splat<2>(yz);
    const __m256 e0 = _mm256_blend_ps(minus_zero, negate(zz), 0x11);
    const __m256 row0 = cadd(cadd(u0, v0, w), e0, w);
    // row 1 = (wz+ + xy, (1 - xx) - zz, yz - wx, 0)
    __m256 u1 = _mm256_blend_ps(plus_zero(splat<2>(wq)), one, 0x22);
    u1 = _mm256_blend_ps(u1, splat<1>(yz), 0x44);
    u1 = _mm256_blend_ps(u1, zero, 0x88);
    __m256 v1 = _mm256_blend_ps(_mm256_permute_ps(xq, 0x01), negate(splat<0>(wq)), 0x44);  // xy xx -wx .
    v1 = _mm256_xor_ps(v1, _mm256_setr_ps(0, -0.0f, 0, 0, 0, -0.0f, 0, 0));
    v1 = _mm256_blend_ps(v1, zero, 0x88);
    const __m256 e1 = _mm256_blend_ps(minus_zero, negate(zz), 0x22);
    const __m256 row1 = cadd(cadd(u1, v1, w), e1, w);
    // row 2 = ((-wy)+ + xz, wx+ + yz, (1 - xx) - yy, 0)
    __m256 u2 = _mm256_blend_ps(plus_zero(negate(splat<1>(wq))), plus_zero(splat<0>(wq)), 0x22);
    u2 = _mm256_blend_ps(u2, one, 0x44);
    u2 = _mm256_blend_ps(u2, zero, 0x88);
    __m256 v2 = _mm256_blend_ps(splat<2>(xq), splat<1>(yz), 0x22);
    v2 = _mm256_blend_ps(v2, negate(splat<0>(xq)), 0x44);
    v2 = _mm256_blend_ps(v2, zero, 0x88);
    const __m256 e2 = _mm256_blend_ps(minus_zero, negate(splat<0>(yz)), 0x44);
    const __m256 row2 = cadd(cadd(u2, v2, w), e2, w);

    // Rotation row i times scale component i; lane 3 stays +0.
    const __m256 s0 = _mm256_blend_ps(cmul(row0, splat<0>(scale), w), zero, 0x88);
    const __m256 s1 = _mm256_blend_ps(cmul(row1, splat<1>(scale), w), zero, 0x88);
    const __m256 s2 = _mm256_blend_ps(cmul(row2, splat<2>(scale), w), zero, 0x88);
    const __m256 tr = _mm256_blend_ps(plus_zero(trans), one, 0x88);
    put_local(l0, s0, s1, s2, tr, 0);
    put_local(l1, s0, s1, s2, tr, 1);
}

// rows (a | b) of x through the rows of m: lanes of each half are
// ((m0 * x.x + m1 * x.y) + m2 * x.z), plus `last` when given.
QZ_AVX2_INLINE void transform_rows(const Ps2Vec* x4, const Ps2Mat4& m, Ps2Vec* out, Watch& w) {
    const __m256 m0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[0]));
    const __m256 m1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[1]));
    const __m256 m2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[2]));
    const __m256 last = _mm256_blend_ps(_mm256_set1_ps(-0.0f), _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m[3])), 0xf0);
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(&x4[0]));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(&x4[2]));
    const __m256 ra = cadd(cadd(cmul_into_sum(m0, splat<0>(a)), cmul_into_sum(m1, splat<1>(a)), w),
                           cmul_into_sum(m2, splat<2>(a)), w);
    const __m256 rb = cadd(cadd(cadd(cmul_into_sum(m0, splat<0>(b)), cmul_into_sum(m1, splat<1>(b)), w),
                                cmul_into_sum(m2, splat<2>(b)), w),
                           last, w);
    _mm256_storeu_ps(reinterpret_cast<float*>(&out[0]), ra);
    _mm256_storeu_ps(reinterpret_cast<float*>(&out[2]), rb);
}

__attribute__((target("avx2"), noinline)) bool hierarchy_kernel(std::span<const Ps2Mat4> channels,
                                                                 std::span<const Ps2Mat4> bind,
                                                                 std::span<const PostScale> post,
                                                                 std::span<Ps2Mat4> out, Local* local, Ps2Mat4* world) {
    Watch w{_mm256_setzero_ps()};
    const size_t n = out.size();
    for (size_t j = 0; j < n; j += 2) {
        Local spare;
        local_pair(channels[j], channels[j + 1 < n ? j + 1 : j], local[j], j + 1 < n ? local[j + 1] : spare, w);
    }
    Ps2Mat4 identity{}, zero{};
    for (int i = 0; i < 4; ++i) identity[i][i] = ps2::kOne;
    for (size_t j = 0; j < n; ++j) {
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
                if (any_too_large(p, 16)) return false;
            } else {
                p = &zero;
            }
        }
        transform_rows(&local[j].r0, *p, &world[j][0], w);
    }
    for (const PostScale& ps : post) {
        Ps2Mat4& m = world[ps.joint];
        const __m256 zero3 = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
        const __m256 v = _mm256_zextps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(&ps.v)));
        const __m256 v01 = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
        const __m256 v22 = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(2, 2, 2, 2, 2, 2, 2, 2));
        const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(&m[0]));
        const __m256 b = _mm256_zextps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(&m[2])));
        const __m256 ra = _mm256_blendv_ps(a, cmul(a, v01, w), zero3);
        const __m256 rb = _mm256_blendv_ps(b, cmul(b, v22, w), zero3);
        _mm256_storeu_ps(reinterpret_cast<float*>(&m[0]), ra);
        _mm_storeu_ps(reinterpret_cast<float*>(&m[2]), _mm256_castps256_ps128(rb));
    }
    for (size_t a = 0; a < n; ++a) transform_rows(&bind[a][0], world[a], &out[a][0], w);
    return watch_ok(w);
}

QZ_AVX2 bool lanes_kernel(int op, const uint32_t* a, const uint32_t* b, uint32_t* out) {
    Watch w{_mm256_setzero_ps()};
    const __m256 va = _mm256_loadu_ps(reinterpret_cast<const float*>(a));
    const __m256 vb = b ? _mm256_loadu_ps(reinterpret_cast<const float*>(b)) : va;
    const __m256 r = op == 0 ? cadd(va, vb, w) : op == 1 ? cmul(va, vb, w) : crsqrt(va, w);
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
    if (any_too_large(&w0, 1) || any_too_large(&t, 1)) return false;  // the frames' values are small
    const size_t n = channels.size();
    alignas(32) int16_t qa[4 * 258], qb[4 * 258];
    copy_records(from.payload, n, qa);
    if (to) copy_records(to->payload, n, qb);
    const int mode = !to ? 0 : consecutive ? 1 : 2;
    ConsoleRounding rounding;
    return quaternions_kernel(qa, qb, w0, t, mode, channels);
}

bool simd_pose_hierarchy(std::span<const Ps2Mat4> channels, std::span<const Ps2Mat4> bind,
                         std::span<const PostScale> post, std::span<Ps2Mat4> out) {
    const size_t n = out.size();
    if (!pose_simd_available() || n > 112 || channels.size() != n || bind.size() < n) return false;
    // The rows the local transforms read, the bind matrices and the post scales.
    if (channels_too_large(channels) || any_too_large(bind.data(), 16 * n)) return false;
    for (const PostScale& p : post)
        if (p.joint >= n || any_too_large(&p.v, 3)) return false;
    // Scratch without the zero fill of the element types.
    alignas(32) std::byte local[sizeof(Local) * 112];
    alignas(32) std::byte world[sizeof(Ps2Mat4) * 112];
    ConsoleRounding rounding;
    return hierarchy_kernel(channels, bind, post, out, reinterpret_cast<Local*>(local), reinterpret_cast<Ps2Mat4*>(world));
}

bool simd_lanes_add(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]) { return lanes(0, a, b, out); }
bool simd_lanes_mul(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]) { return lanes(1, a, b, out); }
bool simd_lanes_rsqrt(const uint32_t a[8], uint32_t out[8]) { return lanes(2, a, nullptr, out); }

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
bool simd_lanes_add(const uint32_t*, const uint32_t*, uint32_t*) { return false; }
bool simd_lanes_mul(const uint32_t*, const uint32_t*, uint32_t*) { return false; }
bool simd_lanes_rsqrt(const uint32_t*, uint32_t*) { return false; }

#endif

}  // namespace qz::formats
