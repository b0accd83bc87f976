/*
 * Checks the moby light matrices and the vertex colours computed from them, largely down to the
 * bits of the PS2 float results. A selection word picks one or two light records, light_matrices
 * turns and packs them into eight rows with the ambient colour, and moby_vertex_colour or
 * moby_cpu_vertex_colours applies those rows to normals and colour multipliers. The early tests
 * use an identity matrix and small numbers that can be followed by hand. The last test runs random
 * inputs through a second evaluation kept in this file, so a deliberate change of the rules has to
 * be made in reference_colour too.
 */
#include "qz-formats/src/moby/moby_light.hpp"

#include <random>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::f;
using test::v4;

// Rows alternate colour and direction for light 1 and then light 2. The w lane of a colour row
// carries that light's back factor.
LightRecord record(Ps2Vec c1, Ps2Vec d1, Ps2Vec c2, Ps2Vec d2) { return LightRecord{{c1, d1, c2, d2}}; }

const MobyLightMatrix kLightIdentity = {v4(1, 0, 0, 0), v4(0, 1, 0, 0), v4(0, 0, 1, 0)};

DirectionalLights two_records() {
    DirectionalLights t;
    // Light 1 of records 3 and 5 points along z and y, each with length 2. An even blend is
    // therefore (0, 1, 1), which is not of unit length and makes the normalising step visible.
    t.records[3] = record(v4(1, 0.5f, 0.25f, 0.3f), v4(0, 0, 2, 0), v4(0.5f, 0.5f, 0.5f, 0), v4(2, 0, 0, 0));
    t.records[5] = record(v4(0, 0.5f, 0.75f, -0.3f), v4(0, 2, 0, 0), v4(0.5f, 0.5f, 0.5f, 0.5f), v4(0, 0, 2, 0));
    t.count = 6;
    return t;
}

TEST(MobyLightMatrices, AllZeroRecordAndAmbient) {
    // The low byte of the selection word is 0x10, one past the last index 15, so the all-zero
    // record is used. In the ambient rows 0x47800000 is 65536.0, whose lowest mantissa bit is
    // worth 1/128. A colour byte thus sits directly in the low bits, and light added later counts
    // in steps of 1/128.
    const MobyLightMatrices m = light_matrices(kLightIdentity, two_records(), 0x000010, 0x00302010, 128);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(m.rows[r], (Ps2Vec{})) << r;
    EXPECT_EQ(m.rows[6], (Ps2Vec{f(0), f(0), f(0), f(1)}));
    EXPECT_EQ(m.rows[7], (Ps2Vec{Ps2Float{0x47800010}, Ps2Float{0x47800020}, Ps2Float{0x47800030}, Ps2Float{0x47800080}}));
}

TEST(MobyLightMatrices, SingleRecordIsTurnedButNotNormalised) {
    // Bytes (3, 5, 0): record 3 only; the identity turns d into -d.
    const MobyLightMatrices m = light_matrices(kLightIdentity, two_records(), 0x000503, 0, 128);
    // Rows 0 to 2 hold the directions transposed: one row per axis, one lane per light. The length
    // stays 2, since a blend amount of 0 skips normalising.
    EXPECT_EQ(m.rows[0], (Ps2Vec{f(0), f(-2), f(0), f(0)}));  // x of d1, d2
    EXPECT_EQ(m.rows[2], (Ps2Vec{f(-2), f(0), f(0), f(0)}));  // z of d1, d2
    // The colour rows get a zero w lane, because the back factor 0.3 stored there moves to row 6.
    EXPECT_EQ(m.rows[3], (Ps2Vec{f(1), f(0.5f), f(0.25f), f(0)}));
    EXPECT_EQ(m.rows[4], (Ps2Vec{f(0.5f), f(0.5f), f(0.5f), f(0)}));
    // Back factor +0.3 is stored as -0.3; a zero one as +0.
    EXPECT_EQ(m.rows[6], (Ps2Vec{f(-0.3f), f(0), f(0), f(1)}));
    // -0.3 stays -0.3.
    const MobyLightMatrices b = light_matrices(kLightIdentity, two_records(), 0x000005, 0, 128);
    EXPECT_EQ(b.rows[6].x, f(-0.3f));
    // Light 2 of record 5 has a back factor of +0.5, which is stored negated.
    EXPECT_EQ(b.rows[6].y, f(-0.5f));
}

TEST(MobyLightMatrices, BlendNormalisesAfterTurning) {
    // Bytes (3, 5, 128): t = 0.5; light 1's direction (0, 1, 1) is turned to
    // (0, -1, -1) and then scaled to unit length.
    const MobyLightMatrices m = light_matrices(kLightIdentity, two_records(), 0x800503, 0, 128);
    // The expected value is built with the PS2 routines and not with host floats, whose rounding
    // could differ in the last bit. The turned direction (0, -1, -1) has a squared length of 2.
    const Ps2Float inv_sqrt2 = ps2_rsqrt(ps2::kOne, f(2));
    const Ps2Float c = ps2_mul(f(-1), inv_sqrt2);
    EXPECT_EQ(m.rows[0].x, f(0));
    EXPECT_EQ(m.rows[1].x, c);
    EXPECT_EQ(m.rows[2].x, c);
    EXPECT_EQ(m.rows[3], (Ps2Vec{f(0.5f), f(0.5f), f(0.5f), f(0)}));
    // The back factors are blended in all four lanes: (0.3 - 0.3) / 2 is +0.
    EXPECT_EQ(m.rows[6].x.bits, 0u);
    // Light 2's back factors are 0 and 0.5, so the blend gives 0.25, stored as -0.25.
    EXPECT_EQ(m.rows[6].y, f(-0.25f));
}

TEST(MobyLightSetup, TintedSingleLight) {
    DirectionalLights t;
    // The nines in light 2 are there to be noticed: tinting must not let them through, and row 4
    // is checked to be zero.
    t.records[2] = record(v4(1, 1, 1, 0), v4(0, 0, 1, 0.75f), v4(9, 9, 9, 9), v4(9, 9, 9, 9));
    t.count = 3;
    const MobyLightMatrices m = moby_light_setup(kLightIdentity, t, 0x02, 0x00c8c8c8, 128);
    // S = 3.0: light colour 1.5, 3.0 * 0.4 truncated (one step below the
    // float nearest to 1.2), then +0; back factor -0.3.
    EXPECT_EQ(m.rows[3].x, f(1.5f));
    EXPECT_EQ(m.rows[3].y.bits, 0x3f999999u);
    EXPECT_EQ(m.rows[3].z.bits, 0u);
    EXPECT_EQ(m.rows[6].x.bits, 0xbe99999au);
    EXPECT_EQ(m.rows[2].x, f(-1));  // the direction, turned
    EXPECT_EQ(m.rows[4], (Ps2Vec{}));  // light 2 of the tint record is zero
    // Ambient (200, 200, 200): D = 600, 240 + (180 << 8).
    EXPECT_EQ(m.rows[7].x.bits, 0x47800000u | 240);
    EXPECT_EQ(m.rows[7].y.bits, 0x47800000u | 180);
    EXPECT_EQ(m.rows[7].z.bits, 0x47800000u);
    // Ambient (255, 255, 200): D = 710, 284 + (213 << 8): red byte 28, green 214.
    const MobyLightMatrices carry = moby_light_setup(kLightIdentity, t, 0x02, 0x00c8ffff, 128);
    EXPECT_EQ(carry.rows[7].x.bits, 0x47800000u | 28);
    EXPECT_EQ(carry.rows[7].y.bits, 0x47800000u | 214);
    // The caller's table is not changed.
    EXPECT_EQ(t.records[12], LightRecord{});
}

// ---- vertex colours ---------------------------------------------------------

// Entry 1 = (0, 1): with any i, the normal (i, 1) is (0, 0, 1).
NormalTable up_normals() {
    NormalTable t;
    // The filler of entry i does not matter, because its parts are multiplied by the 0 in entry 1.
    for (auto& e : t.entries) e = {f(0.5f), f(0.5f)};
    t.entries[1] = {f(0), f(1)};
    return t;
}

// A block with one light along +z of the given colour and the given ambient.
MobyLightMatrices block(float light, uint32_t ambient) {
    MobyLightMatrices b;
    // Row 2 is the z row, so a 1 in its x lane points light 1 along +z. Light 2 stays black. The
    // ambient alpha of 128 makes c * 128 >> 7 equal to c, so a multiplier's alpha comes through
    // unchanged.
    b.rows[2] = v4(1, 0, 0, 0);
    b.rows[3] = v4(light, light, light, 0);
    b.rows[6] = v4(-0.0f, 0, 0, 1);
    b.rows[7] = {accumulator(ambient), accumulator(ambient), accumulator(ambient), accumulator(128)};
    return b;
}

const std::array<Ps2Vec, 3> kJoint = {v4(1, 0, 0, 0), v4(0, 1, 0, 0), v4(0, 0, 1, 0)};

TEST(MobyVertexColour, MultiplierScaledByLight) {
    const NormalTable n = up_normals();
    struct Case {
        float light;
        uint32_t ambient;
        uint32_t multiplier;
        uint32_t colour;
    };
    // A light of 0.5 adds 64 steps of 1/128, and 64 * 128 >> 7 is 0x40. In the ambient case 255 *
    // 64 >> 7 is 127, or 0x7f.
    const Case cases[] = {
        {1.0f, 0, 0x80808080, 0x80808080},  // lane sums 65537.0: 128 * 128 >> 7
        {2.0f, 0, 0x80808080, 0x80ffffff},  // 256 * 128 = 32768, clamped to 32767
        {0.5f, 0, 0x80808080, 0x80404040},
        {0.0f, 64, 0x40ff8020, 0x407f4010},  // ambient only: c * 64 / 128
        {1.0f, 0, 0x00000000, 0x00000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moby_vertex_colour(block(c.light, c.ambient), n, kJoint, 7, 1, c.multiplier), c.colour)
            << c.light << " " << std::hex << c.multiplier;
}

TEST(MobyVertexColour, BackFactorLightsTheFarSide) {
    NormalTable n = up_normals();
    n.entries[2] = {f(0), f(-1)};  // the normal (0, 0, -1)
    // The dot product here is -1. The larger of the dot and factor * dot is used, so a zero factor
    // gives 0 and -0.5 gives +0.5. This is why back factors are kept negative.
    MobyLightMatrices b = block(1.0f, 0);
    EXPECT_EQ(moby_vertex_colour(b, n, kJoint, 0, 2, 0x80808080), 0x80000000u);
    b.rows[6].x = f(-0.5f);  // |b| = 0.5 of the magnitude on the far side
    EXPECT_EQ(moby_vertex_colour(b, n, kJoint, 0, 2, 0x80808080), 0x80404040u);
}

// With the default normal1 and up_normals the normal is (0, 0, 1). Under block(1.0f, 0) a vertex's
// colour then equals its multiplier.
MobyVertex vertex(uint16_t id, uint8_t source, uint8_t normal1 = 1) {
    MobyVertex v;
    v.id = id;
    v.source = source;
    v.normal0 = 0;
    v.normal1 = normal1;
    return v;
}

TEST(MobyCpuVertexColours, MultipliersDuplicatesAndMetal) {
    const NormalTable n = up_normals();
    const MobyLightMatrices b = block(1.0f, 0);
    MobyPacket first;
    // Only the first three multipliers count, although the blob has room for a fourth. The own
    // vertex with id 8 lies past them and falls back to 0x80808080.
    first.entry.transfer_count = 3;
    first.rgba_multipliers = {0x40, 0x40, 0x40, 0x80, 0x20, 0x20, 0x20, 0x80, 1, 2, 3, 4, 9, 9, 9, 9};
    // Id 0x205 and the duplicate of 5 meet in the same slot, as the slot does not use the 0x200
    // bit.
    first.vertices = {vertex(0x205, kMobyOwnVertex), vertex(6, kMobyOwnVertex), vertex(7, kMobyOwnVertex),
                      vertex(8, kMobyOwnVertex), vertex(5, kMobyDuplicate)};
    MobyPacket second;  // a multiplier list shorter than its vertices
    second.entry.transfer_count = 2;
    second.rgba_multipliers = {0x10, 0x10, 0x10, 0x80};
    second.vertices = {vertex(9, kMobyOwnVertex), vertex(10, kMobyOwnVertex), vertex(7, kMobyDuplicate),
                       vertex(100, kMobyDuplicate), vertex(11, kMobyOwnVertex)};
    // Metal packets take no multipliers: the bytes here are ignored and the vertex gets
    // 0x80808080.
    MobyPacket metal;
    metal.metal = true;
    metal.rgba_multipliers = {1, 2, 3, 4};
    metal.vertices = {vertex(0, kMobyOwnVertex)};

    EXPECT_EQ(moby_packet_multipliers(first), (std::vector<uint32_t>{0x80404040, 0x80202020, 0x04030201}));
    EXPECT_TRUE(moby_packet_multipliers(metal).empty());

    const std::vector<MobyPacket> packets = {first, second, metal};
    // The packets go through one call in order, because duplicates in the second one read slots
    // the first one wrote.
    const auto colours = moby_cpu_vertex_colours(packets, b, n);
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0], (std::vector<uint32_t>{0x80404040, 0x80202020, 0x04030201, 0x80808080, 0x80404040}));
    // Duplicates copy a slot from this call (slot 7 from the first packet);
    // a slot never written gives 0; the vertex after a duplicate is looked
    // up as well (the leading run of own vertices has ended).
    EXPECT_EQ(colours[1], (std::vector<uint32_t>{0x80101010, 0x80808080, 0x04030201, 0, 0}));
    EXPECT_EQ(colours[2], (std::vector<uint32_t>{0x80808080}));
}

// ---- an independent evaluation on random inputs ------------------------------------

uint32_t A(uint32_t a, uint32_t b) { return ps2_add(Ps2Float{a}, Ps2Float{b}).bits; }
uint32_t M(uint32_t a, uint32_t b) { return ps2_mul(Ps2Float{a}, Ps2Float{b}).bits; }
// A zero exponent gives +0, so negating zero never yields -0.
uint32_t neg0(uint32_t v) { return (v & 0x7f800000u) ? v ^ 0x80000000u : 0; }
uint32_t maxc(uint32_t a, uint32_t b) {
    // Float bit patterns order like sign and magnitude integers, so they can be compared without
    // converting. Both zeros map to 0, and a tie returns the first argument.
    auto key = [](uint32_t v) { return (v >> 31) ? -int64_t(v & 0x7fffffff) : int64_t(v); };
    return key(b) > key(a) ? b : a;
}

// The light block and one vertex colour, written once more from the rules.
uint32_t reference_colour(const MobyLightMatrix& mat, const DirectionalLights& T, uint32_t w, uint32_t ambient,
                          const NormalTable& N, uint8_t i, uint8_t j, uint32_t mult) {
    static const LightRecord zero{};
    // Bytes 0 and 1 are record indexes and byte 2 is the blend amount in 256ths. The top byte is
    // not used. An index above 15 selects the zero record.
    const uint32_t ia = w & 0xff, ib = (w >> 8) & 0xff, amount = (w >> 16) & 0xff;
    const auto& a = (ia <= 15 ? T.records[ia] : zero).rows;
    const auto& b = (ib <= 15 ? T.records[ib] : zero).rows;
    uint32_t X[3][3];  // negated columns
    for (int c = 0; c < 3; ++c)
        for (int g = 0; g < 3; ++g) X[c][g] = neg0(mat[g][c].bits);
    auto turn = [&](const uint32_t v[3], uint32_t out[3]) {
        // The sums run in a fixed order, since another grouping could round differently and change
        // the final bits.
        for (int k = 0; k < 3; ++k) out[k] = A(A(M(X[0][k], v[0]), M(X[1][k], v[1])), M(X[2][k], v[2]));
    };
    uint32_t dir[2][3], col[2][4];
    for (int k = 0; k < 2; ++k) {
        uint32_t v[3];
        if (amount == 0) {
            for (int l = 0; l < 3; ++l) v[l] = a[2 * k + 1][l].bits;
            for (int l = 0; l < 4; ++l) col[k][l] = a[2 * k][l].bits;
            turn(v, dir[k]);
        } else {
            // The weights are exact in float and add up to 1. The amount is at most 255, so the
            // second record never fully replaces the first.
            const uint32_t t = std::bit_cast<uint32_t>(float(amount) / 256.0f);
            const uint32_t u = std::bit_cast<uint32_t>(float(256 - amount) / 256.0f);
            for (int l = 0; l < 3; ++l) v[l] = A(M(a[2 * k + 1][l].bits, u), M(b[2 * k + 1][l].bits, t));
            for (int l = 0; l < 4; ++l) col[k][l] = A(M(a[2 * k][l].bits, u), M(b[2 * k][l].bits, t));
            // The scale is measured on the blended direction before turning but applied after it.
            // A matrix that stretches therefore leaves its stretch in the result.
            const uint32_t s = ps2_rsqrt(ps2::kOne, Ps2Float{A(A(M(v[0], v[0]), M(v[1], v[1])), M(v[2], v[2]))}).bits;
            uint32_t turned[3];
            turn(v, turned);
            for (int l = 0; l < 3; ++l) dir[k][l] = M(turned[l], s);
        }
    }
    uint32_t back[2];
    for (int k = 0; k < 2; ++k) back[k] = (col[k][3] & 0x7f800000u) ? (col[k][3] | 0x80000000u) : 0;

    const auto P = N.entries[i], Q = N.entries[j];
    const uint32_t n[3] = {M(P[0].bits, Q[0].bits), M(P[1].bits, Q[0].bits), Q[1].bits};  // identity joint:
    uint32_t nj[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t id[3] = {k == 0 ? 0x3f800000u : 0u, k == 1 ? 0x3f800000u : 0u, k == 2 ? 0x3f800000u : 0u};
        nj[k] = A(A(M(id[0], n[0]), M(id[1], n[1])), M(id[2], n[2]));
    }
    const uint32_t s = ps2_rsqrt(ps2::kOne, Ps2Float{A(A(M(nj[0], nj[0]), M(nj[1], nj[1])), M(nj[2], nj[2]))}).bits;
    uint32_t in[2];
    for (int e = 0; e < 2; ++e) {
        const uint32_t dot = A(A(M(dir[e][0], nj[0]), M(dir[e][1], nj[1])), M(dir[e][2], nj[2]));
        // The dot uses the normal at its raw length. The correction s is applied once to the
        // summed light further down.
        in[e] = maxc(dot, M(back[e], dot));
    }
    const uint32_t amb[4] = {0x47800000u | (ambient & 0xff), 0x47800000u | ((ambient >> 8) & 0xff),
                             0x47800000u | ((ambient >> 16) & 0xff), 0x47800080u};
    uint32_t out = 0;
    for (int l = 0; l < 4; ++l) {
        // The fourth lane gets no light, so alpha depends only on its multiplier and the constant
        // 128.
        const uint32_t c1 = l < 3 ? col[0][l] : 0, c2 = l < 3 ? col[1][l] : 0;
        const uint32_t q = A(A(M(c1, in[0]), M(c2, in[1])), 0);
        const uint32_t sum = A(M(q, s), amb[l]);
        // The low 16 bits of the sum are the light in steps of 1/128. The product is limited to
        // the signed 16-bit range before the shift, so too much light ends at 32767 >> 7 = 255 and
        // does not wrap.
        int32_t v = int16_t(sum & 0xffff) * int32_t((mult >> (8 * l)) & 0xff);
        v = std::min(32767, std::max(-32768, v));
        out |= ((uint32_t(v) >> 7) & 0xff) << (8 * l);
    }
    return out;
}

TEST(MobyLight, AgreesWithAnIndependentEvaluation) {
    std::mt19937 rng(77);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto bits = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    auto vec = [&](float lo, float hi) { return v4(uni(lo, hi), uni(lo, hi), uni(lo, hi), uni(lo, hi)); };
    for (int round = 0; round < 300; ++round) {
        DirectionalLights T;
        // Records 12 to 15 keep their defaults, while indexes 16 and 17 go to the separate zero
        // record.
        for (int r = 0; r < 12; ++r) T.records[r] = record(vec(0, 1.2f), vec(-1, 1), vec(0, 1.2f), vec(-1, 1));
        T.count = 12;
        NormalTable N;
        for (auto& e : N.entries) e = {f(uni(-1, 1)), f(uni(-1, 1))};
        const MobyLightMatrix mat = {vec(-2, 2), vec(-2, 2), vec(-2, 2)};
        // Record indexes up to 17 (above 15: the zero record), blends half the time.
        const uint32_t w = bits(18) | (bits(18) << 8) | ((round % 2) ? (bits(256) << 16) : 0) | (bits(256) << 24);
        const uint32_t ambient = bits(1u << 24);
        const uint8_t i = uint8_t(bits(256)), j = uint8_t(bits(256));
        const uint32_t mult = bits(0xffffffffu);
        const MobyLightMatrices L = light_matrices(mat, T, w, ambient, 128);
        ASSERT_EQ(moby_vertex_colour(L, N, kJoint, i, j, mult), reference_colour(mat, T, w, ambient, N, i, j, mult))
            << "round " << round << std::hex << " word " << w;
    }
}

}  // namespace
}  // namespace qz::formats
