/*
 * Computes SHA-1 digests of memory, open files and mapped files, for one stream or two side by
 * side. A Sha1 carries the state words, a partial block, the byte count and the block function
 * chosen for this processor; sha1_update feeds it and sha1_finish pads and closes it.
 * sha1_update_pair joins two streams only while both stand at a block boundary, so sha1_file_pair
 * and sha1_mapped_files cut their input into multiples of 64 bytes. Between pieces the file
 * functions look for a stop request and add to the shared progress count. A fault on a mapped page
 * comes back from run_guarded and fails only the file it belongs to.
 */
#include "qz-extract/src/sha1.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "qz-extract/src/mapped_file.hpp"
#include "qz-extract/src/workers.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Set only for x86; elsewhere the accelerated getters return null.
#define QZ_SHA_X86 1
#endif

namespace qz::extract {

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the rounds use 1, 5 and 30.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so neither alignment nor the host's byte order matters: 01 02 03
// 04 gives 0x01020304.
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

namespace {

// One round: the schedule word w, the round function f, the constant k; the
// five working words rotate by renaming, so no value is moved.
#define QZ_SHA1_ROUND(a, b, c, d, e, f, k, w)      \
    do {                                           \
        e += rol(a, 5) + (f) + (k) + (w);          \
        b = rol(b, 30);                            \
    } while (0)
// Picks bits: where b has a 1 the result is c's bit, since d ^ (c ^ d) is c, and elsewhere it is
// d's.
#define QZ_F1(b, c, d) (d ^ (b & (c ^ d)))
#define QZ_F2(b, c, d) (b ^ c ^ d)
// Majority: a bit is set when at least two of the three words have it.
#define QZ_F3(b, c, d) ((b & c) | (d & (b | c)))

// The schedule in a ring of sixteen words.
#define QZ_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))

// Each round shifts the roles of the letters by one place, so after five rounds each is back in
// its own and the macro can be repeated. It works on the caller's a to e. W may be QZ_W, which
// writes into w, so each round must name its word exactly once and in ascending order.
#define QZ_FIVE(i, F, k, W)                        \
    QZ_SHA1_ROUND(a, b, c, d, e, F(b, c, d), k, W(i));     \
    QZ_SHA1_ROUND(e, a, b, c, d, F(a, b, c), k, W(i + 1)); \
    QZ_SHA1_ROUND(d, e, a, b, c, F(e, a, b), k, W(i + 2)); \
    QZ_SHA1_ROUND(c, d, e, a, b, F(d, e, a), k, W(i + 3)); \
    QZ_SHA1_ROUND(b, c, d, e, a, F(c, d, e), k, W(i + 4))

// For rounds 0 to 15, whose words come straight from the block.
#define QZ_W0(i) (w[i])

}  // namespace

// p must hold 64 * count bytes; with a count of zero the state stays as it is. Each block loads
// sixteen words, runs eighty rounds on copies of the state and adds the outcome back.
void sha1_blocks_portable(uint32_t st[5], const uint8_t* p, size_t count) {
    for (; count; --count, p += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = be32(p + 4 * i);
        uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4];
        QZ_FIVE(0, QZ_F1, 0x5A827999u, QZ_W0);
        QZ_FIVE(5, QZ_F1, 0x5A827999u, QZ_W0);
        QZ_FIVE(10, QZ_F1, 0x5A827999u, QZ_W0);
        // This group is written out because the source of the words changes within it: round 15
        // takes the last word of the block, and rounds 16 to 19 need the schedule.
        QZ_SHA1_ROUND(a, b, c, d, e, QZ_F1(b, c, d), 0x5A827999u, w[15]);
        // For round 16, slot 0 becomes w[13] ^ w[8] ^ w[2] ^ w[0] rotated by one. It overwrites
        // the word of sixteen rounds earlier, which no later round needs.
        QZ_SHA1_ROUND(e, a, b, c, d, QZ_F1(a, b, c), 0x5A827999u, QZ_W(16));
        QZ_SHA1_ROUND(d, e, a, b, c, QZ_F1(e, a, b), 0x5A827999u, QZ_W(17));
        QZ_SHA1_ROUND(c, d, e, a, b, QZ_F1(d, e, a), 0x5A827999u, QZ_W(18));
        QZ_SHA1_ROUND(b, c, d, e, a, QZ_F1(c, d, e), 0x5A827999u, QZ_W(19));
        QZ_FIVE(20, QZ_F2, 0x6ED9EBA1u, QZ_W);
        QZ_FIVE(25, QZ_F2, 0x6ED9EBA1u, QZ_W);
        QZ_FIVE(30, QZ_F2, 0x6ED9EBA1u, QZ_W);
        QZ_FIVE(35, QZ_F2, 0x6ED9EBA1u, QZ_W);
        QZ_FIVE(40, QZ_F3, 0x8F1BBCDCu, QZ_W);
        QZ_FIVE(45, QZ_F3, 0x8F1BBCDCu, QZ_W);
        QZ_FIVE(50, QZ_F3, 0x8F1BBCDCu, QZ_W);
        QZ_FIVE(55, QZ_F3, 0x8F1BBCDCu, QZ_W);
        // The round function of rounds 20 to 39 returns here with another constant.
        QZ_FIVE(60, QZ_F2, 0xCA62C1D6u, QZ_W);
        QZ_FIVE(65, QZ_F2, 0xCA62C1D6u, QZ_W);
        QZ_FIVE(70, QZ_F2, 0xCA62C1D6u, QZ_W);
        QZ_FIVE(75, QZ_F2, 0xCA62C1D6u, QZ_W);
        // The rounds' result is added to the state from before the block, and the sum is where the
        // next block starts.
        st[0] += a;
        st[1] += b;
        st[2] += c;
        st[3] += d;
        st[4] += e;
    }
}

#undef QZ_W0
#undef QZ_FIVE
#undef QZ_W
#undef QZ_F3
#undef QZ_F2
#undef QZ_F1
#undef QZ_SHA1_ROUND

#ifdef QZ_SHA_X86
namespace {

// Four rounds at a time with the SHA extensions: sha1rnds4 does the rounds,
// sha1nexte derives the next E, sha1msg1/sha1msg2 extend the message schedule.
// N independent streams go side by side, statement by statement: each
// stream's rounds wait on its own previous ones, and a second stream fills
// the cycles the first leaves idle, so two take little longer than one.
#define QZ_LANES(...) _Pragma("GCC unroll 2") for (size_t l = 0; l < N; ++l) { __VA_ARGS__; }

// Both streams advance by the same count of blocks. A function with a target attribute can be
// inlined only into callers that allow the same instructions, so the wrappers below repeat the
// attribute.
template <size_t N>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void sha1_lanes_shani(uint32_t* const st[N],
                                                                                       const uint8_t* const in[N],
                                                                                       size_t count) {
    // Reverses the sixteen bytes of a register, which turns the big-endian words into host order
    // and puts the first of them in the highest lane, where the SHA instructions expect it.
    const __m128i shuf = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd[N], e0[N], e1[N], m0[N], m1[N], m2[N], m3[N], abcd_save[N], e_save[N];
    // 0x1B reverses the order of the four words, so a lands in the highest lane; e goes into the
    // highest lane of its own register.
    QZ_LANES(abcd[l] = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(st[l])), 0x1B);
             e0[l] = _mm_set_epi32(static_cast<int>(st[l][4]), 0, 0, 0));

    for (size_t b = 0; b < count; ++b) {
        // The state from before the block is kept for the addition that ends it.
        QZ_LANES(abcd_save[l] = abcd[l]);
        QZ_LANES(e_save[l] = e0[l]);
        QZ_LANES(m0[l] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[l] + 64 * b) + 0), shuf));
        QZ_LANES(m1[l] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[l] + 64 * b) + 1), shuf));
        QZ_LANES(m2[l] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[l] + 64 * b) + 2), shuf));
        QZ_LANES(m3[l] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[l] + 64 * b) + 3), shuf));
        // Rounds 0-3
        QZ_LANES(e0[l] = _mm_add_epi32(e0[l], m0[l]));
        // Keeps the state from before these four rounds: its a, rotated by 30, is the E of the
        // next four. sha1nexte does that rotation and adds the message words, with e0 and e1
        // taking turns. The first group uses a plain addition because e0 already holds E itself.
        QZ_LANES(e1[l] = abcd[l]);
        // The last argument selects the round function and constant: 0 for rounds 0 to 19, then 1,
        // 2 and 3 for twenty rounds each.
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 0));
        // Rounds 4-7
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m1[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 0));
        // First of three steps that turn words 0 to 3 in m0 into words 16 to 19: sha1msg1 with
        // words 4 to 7 here, an xor with words 8 to 11 in the next group, and sha1msg2 with words
        // 12 to 15 in the one after.
        QZ_LANES(m0[l] = _mm_sha1msg1_epu32(m0[l], m1[l]));
        // Rounds 8-11
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m2[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 0));
        QZ_LANES(m1[l] = _mm_sha1msg1_epu32(m1[l], m2[l]));
        QZ_LANES(m0[l] = _mm_xor_si128(m0[l], m2[l]));
        // Rounds 12-15
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m3[l]));
        QZ_LANES(e0[l] = abcd[l]);
        // Completes words 16 to 19, just ahead of the group that adds them.
        QZ_LANES(m0[l] = _mm_sha1msg2_epu32(m0[l], m3[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 0));
        QZ_LANES(m2[l] = _mm_sha1msg1_epu32(m2[l], m3[l]));
        QZ_LANES(m1[l] = _mm_xor_si128(m1[l], m3[l]));
        // Rounds 16-19
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m0[l]));
        // From here the same pattern repeats, with the four message registers changing places at
        // each group.
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m1[l] = _mm_sha1msg2_epu32(m1[l], m0[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 0));
        QZ_LANES(m3[l] = _mm_sha1msg1_epu32(m3[l], m0[l]));
        QZ_LANES(m2[l] = _mm_xor_si128(m2[l], m0[l]));
        // Rounds 20-23
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m1[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m2[l] = _mm_sha1msg2_epu32(m2[l], m1[l]));
        // Round 20 begins the second function, so the argument goes from 0 to 1.
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 1));
        QZ_LANES(m0[l] = _mm_sha1msg1_epu32(m0[l], m1[l]));
        QZ_LANES(m3[l] = _mm_xor_si128(m3[l], m1[l]));
        // Rounds 24-27
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m2[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m3[l] = _mm_sha1msg2_epu32(m3[l], m2[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 1));
        QZ_LANES(m1[l] = _mm_sha1msg1_epu32(m1[l], m2[l]));
        QZ_LANES(m0[l] = _mm_xor_si128(m0[l], m2[l]));
        // Rounds 28-31
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m3[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m0[l] = _mm_sha1msg2_epu32(m0[l], m3[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 1));
        QZ_LANES(m2[l] = _mm_sha1msg1_epu32(m2[l], m3[l]));
        QZ_LANES(m1[l] = _mm_xor_si128(m1[l], m3[l]));
        // Rounds 32-35
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m0[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m1[l] = _mm_sha1msg2_epu32(m1[l], m0[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 1));
        QZ_LANES(m3[l] = _mm_sha1msg1_epu32(m3[l], m0[l]));
        QZ_LANES(m2[l] = _mm_xor_si128(m2[l], m0[l]));
        // Rounds 36-39
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m1[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m2[l] = _mm_sha1msg2_epu32(m2[l], m1[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 1));
        QZ_LANES(m0[l] = _mm_sha1msg1_epu32(m0[l], m1[l]));
        QZ_LANES(m3[l] = _mm_xor_si128(m3[l], m1[l]));
        // Rounds 40-43
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m2[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m3[l] = _mm_sha1msg2_epu32(m3[l], m2[l]));
        // Rounds 40 to 59 use the third function.
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 2));
        QZ_LANES(m1[l] = _mm_sha1msg1_epu32(m1[l], m2[l]));
        QZ_LANES(m0[l] = _mm_xor_si128(m0[l], m2[l]));
        // Rounds 44-47
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m3[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m0[l] = _mm_sha1msg2_epu32(m0[l], m3[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 2));
        QZ_LANES(m2[l] = _mm_sha1msg1_epu32(m2[l], m3[l]));
        QZ_LANES(m1[l] = _mm_xor_si128(m1[l], m3[l]));
        // Rounds 48-51
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m0[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m1[l] = _mm_sha1msg2_epu32(m1[l], m0[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 2));
        QZ_LANES(m3[l] = _mm_sha1msg1_epu32(m3[l], m0[l]));
        QZ_LANES(m2[l] = _mm_xor_si128(m2[l], m0[l]));
        // Rounds 52-55
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m1[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m2[l] = _mm_sha1msg2_epu32(m2[l], m1[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 2));
        QZ_LANES(m0[l] = _mm_sha1msg1_epu32(m0[l], m1[l]));
        QZ_LANES(m3[l] = _mm_xor_si128(m3[l], m1[l]));
        // Rounds 56-59
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m2[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m3[l] = _mm_sha1msg2_epu32(m3[l], m2[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 2));
        QZ_LANES(m1[l] = _mm_sha1msg1_epu32(m1[l], m2[l]));
        QZ_LANES(m0[l] = _mm_xor_si128(m0[l], m2[l]));
        // Rounds 60-63
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m3[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m0[l] = _mm_sha1msg2_epu32(m0[l], m3[l]));
        // Rounds 60 to 79 use the fourth.
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 3));
        QZ_LANES(m2[l] = _mm_sha1msg1_epu32(m2[l], m3[l]));
        QZ_LANES(m1[l] = _mm_xor_si128(m1[l], m3[l]));
        // Rounds 64-67
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m0[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m1[l] = _mm_sha1msg2_epu32(m1[l], m0[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 3));
        QZ_LANES(m3[l] = _mm_sha1msg1_epu32(m3[l], m0[l]));
        QZ_LANES(m2[l] = _mm_xor_si128(m2[l], m0[l]));
        // Rounds 68-71
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m1[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(m2[l] = _mm_sha1msg2_epu32(m2[l], m1[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 3));
        // The schedule runs out here: no word past 79 is needed, so no new sha1msg1 is started.
        // Only m2 and m3 are still completed, for the last two groups.
        QZ_LANES(m3[l] = _mm_xor_si128(m3[l], m1[l]));
        // Rounds 72-75
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], m2[l]));
        QZ_LANES(e1[l] = abcd[l]);
        QZ_LANES(m3[l] = _mm_sha1msg2_epu32(m3[l], m2[l]));
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e0[l], 3));
        // Rounds 76-79
        QZ_LANES(e1[l] = _mm_sha1nexte_epu32(e1[l], m3[l]));
        QZ_LANES(e0[l] = abcd[l]);
        QZ_LANES(abcd[l] = _mm_sha1rnds4_epu32(abcd[l], e1[l], 3));

        // e0 holds the state from before the last four rounds, so this one instruction both
        // derives the final E and adds the saved one.
        QZ_LANES(e0[l] = _mm_sha1nexte_epu32(e0[l], e_save[l]));
        QZ_LANES(abcd[l] = _mm_add_epi32(abcd[l], abcd_save[l]));
    }
    // Puts the words back into the order of the state array, undoing the reversal made on loading.
    QZ_LANES(_mm_storeu_si128(reinterpret_cast<__m128i*>(st[l]), _mm_shuffle_epi32(abcd[l], 0x1B));
             st[l][4] = static_cast<uint32_t>(_mm_extract_epi32(e0[l], 3)));
}
#undef QZ_LANES

__attribute__((target("sha,sse4.1,ssse3"))) void sha1_blocks_shani(uint32_t st[5], const uint8_t* p, size_t count) {
    uint32_t* const states[1] = {st};
    const uint8_t* const in[1] = {p};
    sha1_lanes_shani<1>(states, in, count);
}

// Reads count blocks from each of pa and pb, so both inputs must hold at least 64 * count bytes.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_pair_blocks_shani(uint32_t a[5], uint32_t b[5],
                                                                        const uint8_t* pa, const uint8_t* pb,
                                                                        size_t count) {
    uint32_t* const states[2] = {a, b};
    const uint8_t* const in[2] = {pa, pb};
    sha1_lanes_shani<2>(states, in, count);
}

// Tests for the three features that the target attributes above name, since a processor without
// them would stop at an illegal instruction. Leaf 1 reports SSSE3 in bit 9 and SSE4.1 in bit 19 of
// ecx; leaf 7 reports SHA in bit 29 of ebx. A processor that lacks either leaf counts as without.
bool cpu_has_sha() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && ((b >> 29) & 1);
}

}  // namespace

Sha1BlockFn sha1_blocks_accelerated() {
    // The static makes the processor be asked once, and its initialization is thread-safe, so
    // workers may call this at the same time.
    static const Sha1BlockFn fn = cpu_has_sha() ? &sha1_blocks_shani : nullptr;
    return fn;
}
Sha1PairBlockFn sha1_pair_blocks_accelerated() {
    static const Sha1PairBlockFn fn = cpu_has_sha() ? &sha1_pair_blocks_shani : nullptr;
    return fn;
}
#else
// Null sends best_blocks to the portable code and makes sha1_update_pair hash its streams one
// after the other.
Sha1BlockFn sha1_blocks_accelerated() { return nullptr; }
Sha1PairBlockFn sha1_pair_blocks_accelerated() { return nullptr; }
#endif

namespace {
Sha1BlockFn best_blocks() {
    static const Sha1BlockFn fn = sha1_blocks_accelerated() ? sha1_blocks_accelerated() : &sha1_blocks_portable;
    return fn;
}
}  // namespace

Sha1::Sha1() : blocks(best_blocks()) {}

// Completes a partial block first, then hashes whole blocks, then keeps the rest, so fill is below
// 64 on return. With 60 bytes held and 200 coming in, 4 complete the block, 192 are hashed as
// three blocks and 4 are kept.
void sha1_update(Sha1& s, std::span<const uint8_t> in) {
    const uint8_t* p = in.data();
    size_t n = in.size();
    s.total += n;
    if (s.fill) {
        const size_t take = n < 64 - s.fill ? n : 64 - s.fill;
        std::memcpy(s.buf + s.fill, p, take);
        s.fill += take;
        p += take;
        n -= take;
        // The input was too short to complete the block, and all of it is in buf already.
        if (s.fill < 64) return;
        s.blocks(s.h, s.buf, 1);
        s.fill = 0;
    }
    if (n >= 64) {
        // Whole blocks are hashed where they lie, without a copy through buf.
        s.blocks(s.h, p, n / 64);
        p += n / 64 * 64;
        n %= 64;
    }
    // The test also keeps memcpy from being called with the null pointer that an empty span may
    // have.
    if (n) {
        std::memcpy(s.buf, p, n);
        s.fill = n;
    }
}

// Hashes as many whole blocks as both inputs have side by side and leaves the rest to sha1_update.
// Inputs of 200 and 130 bytes share two blocks, after which 72 and 2 bytes remain.
void sha1_update_pair(Sha1& a, std::span<const uint8_t> in_a, Sha1& b, std::span<const uint8_t> in_b) {
    const Sha1PairBlockFn pair = sha1_pair_blocks_accelerated();
    const size_t blocks = std::min(in_a.size(), in_b.size()) / 64;
    // Bytes waiting in either buffer must be hashed before new ones, so both fills have to be
    // zero. The test of the block functions leaves a stream set to another one on that function.
    if (pair && blocks && a.fill == 0 && b.fill == 0 && a.blocks == sha1_blocks_accelerated() &&
        b.blocks == a.blocks) {
        pair(a.h, b.h, in_a.data(), in_b.data(), blocks);
        // The pair function sees only the state words, so the bytes are counted here.
        a.total += 64 * blocks;
        b.total += 64 * blocks;
        in_a = in_a.subspan(64 * blocks);
        in_b = in_b.subspan(64 * blocks);
    }
    sha1_update(a, in_a);
    sha1_update(b, in_b);
}

Sha1Digest sha1_finish(Sha1& s) {
    // Taken before the padding goes in, because sha1_update counts the padding as well.
    const uint64_t bits = s.total * 8;
    uint8_t pad[72] = {0x80};
    // Pads until 56 bytes of a block are filled, leaving 8 for the length. With 55 bytes held one
    // byte is enough; with 56 it takes 64 and spills into another block, and with the length that
    // is 72, the size of pad.
    const size_t pad_len = (s.fill < 56 ? 56 - s.fill : 120 - s.fill);
    // The length in bits goes in with its highest byte first.
    for (int i = 0; i < 8; ++i) pad[pad_len + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    const uint64_t keep = s.total;
    sha1_update(s, std::span<const uint8_t>(pad, pad_len + 8));
    // Only the count is restored. The state words now hold the digest, so the stream cannot take
    // more input.
    s.total = keep;
    Sha1Digest out;
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<uint8_t>(s.h[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(s.h[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(s.h[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(s.h[i]);
    }
    return out;
}

Sha1Digest sha1_digest(std::span<const uint8_t> bytes) {
    Sha1 s;
    sha1_update(s, bytes);
    return sha1_finish(s);
}

std::string hex_lower(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: 0xAF becomes af.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {

// The error of a file that ends before the bytes asked of it.
const char* const kFileEndedEarly = "failed to fill whole buffer";

// Fills `piece` from the file: the system's error (40) when a read fails or
// the file ends first.
XResult<void> read_piece(int fd, std::span<uint8_t> piece) {
    // One read may deliver less than was asked, so the loop goes on until the piece is full. A
    // read interrupted by a signal is simply repeated.
    size_t got = 0;
    while (got < piece.size()) {
        const ssize_t r = ::read(fd, piece.data() + got, piece.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return xerr(std::strerror(errno), kDamaged);
        }
        if (r == 0) return xerr(kFileEndedEarly, kDamaged);
        got += static_cast<size_t>(r);
    }
    return {};
}

}  // namespace

// Reads from the descriptor's current position. With n of zero it reads nothing and returns the
// digest of no bytes. The buffer must not be empty, since remaining would then never shrink.
XResult<Sha1Digest> sha1_file_range(int fd, uint64_t n, std::span<uint8_t> buffer, PoolState& state) {
    Sha1 s;
    uint64_t remaining = n;
    while (remaining > 0) {
        // Asked before each piece, so a cancelled run ends after at most one more read of the
        // buffer's size.
        if (state.should_stop()) return cancelled_error();
        const size_t want = static_cast<size_t>(remaining < buffer.size() ? remaining : buffer.size());
        QZ_CHECK(read_piece(fd, buffer.first(want)));
        sha1_update(s, std::span<const uint8_t>(buffer.data(), want));
        state.progress.fetch_add(want);
        remaining -= want;
    }
    return sha1_finish(s);
}

// The two files succeed or fail separately: an error in one leaves the other to run to its end.
std::array<XResult<Sha1Digest>, 2> sha1_file_pair(const std::array<int, 2>& fd, const std::array<uint64_t, 2>& n,
                                                  std::span<uint8_t> buffer, PoolState& state) {
    // Halves of whole blocks, so that no stream holds a partial block
    // between pieces.
    const size_t half = buffer.size() / 2 / 64 * 64;
    // A buffer below 128 bytes has no whole block for each half, so the files are read one after
    // the other with all of it.
    if (half == 0) return {sha1_file_range(fd[0], n[0], buffer, state), sha1_file_range(fd[1], n[1], buffer, state)};
    // A buffer of 1000 bytes gives two parts of 448.
    const std::array<std::span<uint8_t>, 2> part = {buffer.first(half), buffer.subspan(half, half)};
    std::array<Sha1, 2> s;
    std::array<uint64_t, 2> remaining = n;
    std::array<std::optional<ExtractError>, 2> failed;
    const auto going = [&](size_t k) { return remaining[k] > 0 && !failed[k]; };
    while (going(0) || going(1)) {
        // Only streams still under way are marked as cancelled; one that has finished keeps its
        // digest.
        if (state.should_stop()) {
            for (size_t k = 0; k < 2; ++k)
                if (going(k)) failed[k] = cancelled_error();
            break;
        }
        // Stays zero for a stream that is finished or failed, so the update below gets an empty
        // span for it and hashes the other alone.
        std::array<size_t, 2> got = {0, 0};
        for (size_t k = 0; k < 2; ++k) {
            if (!going(k)) continue;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining[k], half));
            if (auto r = read_piece(fd[k], part[k].first(want)); !r.ok()) {
                failed[k] = std::move(r).error();
                continue;
            }
            got[k] = want;
            remaining[k] -= want;
        }
        // A piece shorter than half occurs only at the end of a file, so until then both streams
        // stay at a block boundary and can go side by side.
        sha1_update_pair(s[0], part[0].first(got[0]), s[1], part[1].first(got[1]));
        state.progress.fetch_add(got[0] + got[1]);
    }
    // Moves the error out or closes the stream, so it may be called only once for each.
    const auto outcome = [&](size_t k) -> XResult<Sha1Digest> {
        if (failed[k]) return std::move(*failed[k]);
        return sha1_finish(s[k]);
    };
    return {outcome(0), outcome(1)};
}

namespace {

// One piece of each stream, hashed inside run_guarded.
struct MappedPiece {
    // The streams belong to sha1_mapped_files, which can therefore restore them after a fault.
    Sha1* a;
    Sha1* b;
    std::span<const uint8_t> bytes_a, bytes_b;
};

// run_guarded may leave this by a jump, so nothing here or in what it calls may need a destructor
// or hold a lock.
void hash_mapped_piece(void* context) {
    auto* p = static_cast<MappedPiece*>(context);
    sha1_update_pair(*p->a, p->bytes_a, *p->b, p->bytes_b);
}

// Compares the file's size now with the size mapped. When fstat fails the answer is false.
bool shorter_than_mapped(const MappedFile& f) {
    struct stat st {};
    return ::fstat(f.fd(), &st) == 0 && static_cast<uint64_t>(st.st_size) < f.bytes().size();
}

// What a read of the file would have failed with where its mapped page could
// not be read.
ExtractError mapped_fault_error(const MappedFile& f) {
    if (shorter_than_mapped(f)) return xerr(kFileEndedEarly, kDamaged);
    return xerr(std::strerror(EIO), kDamaged);
}

}  // namespace

// An entry of files may be null, and its result then stays empty. A piece of 200 bytes is cut to
// 192, and one of 10 is raised to 64.
std::array<std::optional<XResult<Sha1Digest>>, 2> sha1_mapped_files(const std::array<const MappedFile*, 2>& files,
                                                                     size_t piece, PoolState& state) {
    // Pieces of whole blocks, so that no stream holds a partial block
    // between pieces and the two go side by side.
    piece = std::max<size_t>(piece / 64 * 64, 64);
    std::array<Sha1, 2> s;
    std::array<size_t, 2> at = {0, 0};
    std::array<std::optional<ExtractError>, 2> failed;
    const auto going = [&](size_t k) { return files[k] && !failed[k] && at[k] < files[k]->bytes().size(); };
    while (going(0) || going(1)) {
        if (state.should_stop()) {
            for (size_t k = 0; k < 2; ++k)
                if (going(k)) failed[k] = cancelled_error();
            break;
        }
        // The span of a stream that is not going stays empty, which the fault handler skips and
        // the hash takes as no input.
        std::array<std::span<const uint8_t>, 2> now;
        for (size_t k = 0; k < 2; ++k)
            if (going(k)) now[k] = files[k]->bytes().subspan(at[k], std::min(piece, files[k]->bytes().size() - at[k]));
        // A fault leaves the streams part-way through the piece: both start
        // it again from here, the faulted one no more.
        const std::array<Sha1, 2> before = s;
        MappedPiece work{&s[0], &s[1], now[0], now[1]};
        // The spans are passed in the order of the files, so the index that comes back names the
        // failed file. Neither position has moved and no progress was counted, so the other stream
        // repeats its piece without being counted twice.
        if (const int fault = run_guarded(now, &hash_mapped_piece, &work); fault >= 0) {
            s = before;
            failed[static_cast<size_t>(fault)] = mapped_fault_error(*files[static_cast<size_t>(fault)]);
            continue;
        }
        // Moves on only after the whole piece was hashed without a fault.
        for (size_t k = 0; k < 2; ++k) at[k] += now[k].size();
        state.progress.fetch_add(now[0].size() + now[1].size());
    }
    std::array<std::optional<XResult<Sha1Digest>>, 2> out;
    for (size_t k = 0; k < 2; ++k) {
        // The empty optional tells the caller that no mapping was given in this place.
        if (!files[k]) continue;
        if (failed[k]) {
            out[k] = std::move(*failed[k]);
        } else if (shorter_than_mapped(*files[k])) {
            // Shrunk by less than a page, whose end then reads as zeros
            // where a read would have found the file's end.
            out[k] = xerr(kFileEndedEarly, kDamaged);
        } else {
            out[k] = sha1_finish(s[k]);
        }
    }
    return out;
}

}  // namespace qz::extract
