/*
 * Checks, bit for bit, how directional lights are baked into vertex colours for tfrags, shrubs and
 * ties, and how world spheres and shrub buffer slots are worked out. Small hand-computed cases pin
 * down single rules such as clamping, blending and signed zeros. Random inputs then go through
 * both the library and the reference functions written here, which must agree exactly. The
 * references call the same ps2_* arithmetic as their building blocks, so they check the order and
 * choice of operations and not the arithmetic itself. A further test holds the precomputed word
 * table to the plain bake's results.
 */
#include "qz-formats/src/world/light_bake.hpp"

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::f;
using test::v4;

// A light record with colours c1, c2 (back factors in w) and directions d1, d2.
LightRecord record(Ps2Vec c1, Ps2Vec d1, Ps2Vec c2, Ps2Vec d2) { return LightRecord{{c1, d1, c2, d2}}; }

// 16-bit RGBA colour: 5 bits a channel, alpha in bit 15.
uint16_t rgba16(uint32_t r, uint32_t g, uint32_t b, bool a) {
    // Channels are not masked, so each must be below 32 or it spills into its neighbour. For
    // example (3, 10, 31, true) gives 0xfd43.
    return static_cast<uint16_t>(r | (g << 5) | (b << 10) | (a ? 0x8000 : 0));
}

// Normal table entry 1 = (0, -1): with any i, tfrag_normal(i, 1) is (+0, +0, 1).
NormalTable up_normals() {
    // With P and Q the entries named by i and j, the normal is (-(P0 * Q0), -(P1 * Q0), -Q1).
    // Entry 2 paired with itself therefore gives (-0.25, 0.25, 0.5), which exercises all three
    // components.
    NormalTable t;
    for (auto& e : t.entries) e = {f(0.5f), f(0.25f)};
    t.entries[1] = {f(0.0f), f(-1.0f)};
    t.entries[2] = {f(0.5f), f(-0.5f)};
    return t;
}

// This is the rearranged order that tfrag_vertex_colour takes: base colour, light word, then the
// normal indices with i in the low byte and j in the high byte. A stored entry has the indices
// before the colour.
std::array<uint16_t, 4> view(uint16_t base, uint16_t word, uint8_t i = 0, uint8_t j = 1) {
    return {0, base, word, static_cast<uint16_t>(i | (j << 8))};
}

// ---- tfrags --------------------------------------------------------------------

TEST(TfragBake, NormalsAndEntryView) {
    const NormalTable t = up_normals();
    const Ps2Vec n = tfrag_normal(t, 7, 1);
    EXPECT_EQ(n.x.bits, 0u);  // -(0.5 * +0) is +0, never -0
    EXPECT_EQ(n.y.bits, 0u);
    EXPECT_EQ(n.z.bits, f(1.0f).bits);
    EXPECT_EQ(n.w.bits, f(-1.0f).bits);
    const Ps2Vec m = tfrag_normal(t, 2, 2);  // P = Q = (0.5, -0.5)
    EXPECT_EQ(m.x.bits, f(-0.25f).bits);
    EXPECT_EQ(m.y.bits, f(0.25f).bits);
    EXPECT_EQ(m.z.bits, f(0.5f).bits);
    // The stored second value, the normal indices, moves to the end; the colour and the word each
    // move up one place.
    EXPECT_EQ(tfrag_light_entry_view({1, 2, 3, 4}), (std::array<uint16_t, 4>{1, 3, 4, 2}));
}

TEST(TfragBake, FiguresOfTheColourRule) {
    const NormalTable normals = up_normals();
    const Ps2Vec n = tfrag_normal(normals, 0, 1);
    DirectionalLights lights;
    // Record 1: light 1 straight along the normal with colour 1.0 in red only.
    lights.records[1] = record(v4(1, 0, 0, 0), v4(0, 0, 1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    // Record 2: a light from behind (dot -1) with colour 0.5 and no back factor.
    lights.records[2] = record(v4(0.5f, 0.5f, 0.5f, 0), v4(0, 0, -1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    // Record 4: as 2, with back factor -1: the far side is lit as well.
    lights.records[4] = record(v4(0.5f, 0.5f, 0.5f, -1), v4(0, 0, -1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    // Record 5: a negative colour that pulls the sum below 65536.0.
    lights.records[5] = record(v4(-0.5f, 0, 0, 0), v4(0, 0, 1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    // The count covers the highest record used, number 5.
    lights.count = 6;
    struct Case {
        const char* name;
        uint16_t base;
        uint16_t word;
        uint32_t colour;
    };
    // Sums start at 65536.0 (pattern 0x47800000), where one mantissa step is 1/128. The low byte
    // is then the colour itself: 1.0 of light adds 128 and 0.5 adds 64. With back factor -1 a dot
    // of -1 becomes +1, so a channel of 2 gives 16 + 64 = 80, or 0x50.
    const Case cases[] = {
        // A zero record leaves the base colour: 8 x the 5-bit channels, alpha 0x80 or 0.
        {"zero record", rgba16(3, 10, 31, true), 0, 0x80f85018},
        {"zero record, no alpha", rgba16(1, 2, 3, false), 0, 0x00181008},
        // Red 31 (248) plus 1.0 of light is 255, not 376 and not wrapped.
        {"ceiling 255", rgba16(31, 4, 0, false), 1, 0x000020ff},
        {"red 16 plus 1.0", rgba16(16, 0, 0, true), 1, 0x800000ff},
        {"red 0 plus 1.0", rgba16(0, 0, 0, true), 1, 0x80000080},
        {"light from behind adds nothing", rgba16(2, 2, 2, false), 2, 0x00101010},
        {"back factor -1 lights the far side", rgba16(2, 2, 2, false), 4, 0x00505050},
        // 65536 + 0/128 - 0.5 = 65535.5: the pattern 0x477fff80, whose low byte is kept unclamped.
        {"below 65536.0", rgba16(0, 0, 0, false), 5, 0x00000080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tfrag_vertex_colour(lights, n, view(c.base, c.word)), c.colour) << c.name;
}

TEST(TfragBake, BlendsNormaliseBothDirections) {
    const NormalTable normals = up_normals();
    const Ps2Vec n = tfrag_normal(normals, 0, 1);
    DirectionalLights lights;
    // Records 3 and 5 carry directions of length 2 along the normal.
    lights.records[3] = record(v4(0.5f, 0, 0, 0), v4(0, 0, 2, 0), v4(0, 0.5f, 0, 0), v4(0, 0, 2, 0));
    // Record 5 equals record 3, so the blend weight cannot change the result and only the
    // normalising step shows.
    lights.records[5] = record(v4(0.5f, 0, 0, 0), v4(0, 0, 2, 0), v4(0, 0.5f, 0, 0), v4(0, 0, 2, 0));
    lights.count = 6;
    // 0x00f3: record 3 alone, unnormalised: dot = 2, each light adds 1.0.
    EXPECT_EQ(tfrag_vertex_colour(lights, n, view(0, 0x00f3)), 0x00008080u);
    // 0x0153 blends 3 and 5 with t = 1/256 and normalises: dot = 1, each adds 0.5.
    EXPECT_EQ(tfrag_vertex_colour(lights, n, view(0, 0x0153)), 0x00004040u);
    // Here t is 0x80 / 256 = 0.5; the colour matches the previous one because both records are
    // equal.
    EXPECT_EQ(tfrag_vertex_colour(lights, n, view(0, 0x8053)), 0x00004040u);
}

// Every light entry names normal (0, 0, 1), a base of 8 in each channel and word 2. The stored
// colours carry their own index, so a vertex that was left alone can be told from a baked one.
// Header byte 60 is the light count and byte 52 the selector.
Tfrag lit_fragment(size_t colours, size_t lights, uint8_t light_count, uint8_t selector) {
    Tfrag t;
    for (size_t k = 0; k < colours; ++k) t.rgba.push_back(0xabc00000u + static_cast<uint32_t>(k));
    for (size_t k = 0; k < lights; ++k) t.lights.push_back({0, 0x0100, rgba16(1, 1, 1, true), 0x0002});
    t.header.bytes[60] = light_count;
    t.header.bytes[52] = selector;
    return t;
}

TEST(TfragBake, SelectorAndLengths) {
    const NormalTable normals = up_normals();
    DirectionalLights lights;
    // Record 2 lifts the base of 8 to 8 + 128 = 0x88, record 3 to 8 + 64 = 0x48, so the result
    // shows which record was used.
    lights.records[2] = record(v4(1, 1, 1, 0), v4(0, 0, 1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    lights.records[3] = record(v4(0.5f, 0.5f, 0.5f, 0), v4(0, 0, 1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    lights.count = 4;
    // 40 colours, light count 32: 32 baked colours, 32 to 39 kept.
    const auto own = bake_tfrag_lights(lit_fragment(40, 40, 32, 0x83), lights, normals);
    // With bit 7 of the selector set, its low nibble 3 is ignored. The result keeps the full
    // number of colours even though only 32 are lit.
    ASSERT_EQ(own.size(), 40u);
    EXPECT_EQ(own[0], 0x80888888u);  // the entries' own word 0x0002: record 2
    EXPECT_EQ(own[31], 0x80888888u);
    EXPECT_EQ(own[32], 0xabc00020u);
    EXPECT_EQ(own[39], 0xabc00027u);
    // Selector 0x03: record 3 for every vertex, whatever the entries say.
    const auto fixed = bake_tfrag_lights(lit_fragment(4, 4, 4, 0x03), lights, normals);
    EXPECT_EQ(fixed[0], 0x80484848u);
    // Fewer light entries than colours or than the light count: the shortest wins.
    const auto few = bake_tfrag_lights(lit_fragment(4, 2, 200, 0x83), lights, normals);
    // Two light entries allow only vertices 0 and 1 to be baked, although the light count says
    // 200.
    EXPECT_EQ(few[1], 0x80888888u);
    EXPECT_EQ(few[2], 0xabc00002u);
}

// ---- an independent evaluation on random inputs ------------------------------------

// The bake written once more from the rules, straight through on bit patterns.
uint32_t A(uint32_t a, uint32_t b) { return ps2_add(Ps2Float{a}, Ps2Float{b}).bits; }
uint32_t M(uint32_t a, uint32_t b) { return ps2_mul(Ps2Float{a}, Ps2Float{b}).bits; }
// Negates, but turns each pattern with a zero exponent into +0, so neither -0 nor a denormal comes
// out.
uint32_t neg0(uint32_t v) { return (v & 0x7f800000u) ? v ^ 0x80000000u : 0; }
// Larger of two patterns in sign-magnitude order. Comparing integers keeps patterns with exponent
// 255 as ordinary large values, where a host float comparison would see infinities or NaNs. The
// two zeros compare equal, and on a tie `a` is returned.
uint32_t maxc(uint32_t a, uint32_t b) {
    const int64_t ka = (a >> 31) ? -int64_t(a & 0x7fffffff) : int64_t(a);
    const int64_t kb = (b >> 31) ? -int64_t(b & 0x7fffffff) : int64_t(b);
    return kb > ka ? b : a;
}
// Takes the low byte of the biased sum unless the sum has reached 65536 + ceiling / 128. The test
// is a signed integer comparison with no lower bound, so a sum below 65536.0 yields whatever its
// low mantissa byte holds. A pattern of 0x47800100 gives the ceiling and not a wrapped 0.
uint8_t byte_at(uint32_t s, int32_t ceiling) {
    return int32_t(s) < int32_t(0x47800000 + ceiling) ? uint8_t(s) : uint8_t(ceiling);
}

// Takes an entry in its stored order: normal indices in e[1], base colour in e[2], light word in
// e[3]. It resolves the word to four rows (colour, direction, colour, direction), finds one
// intensity per light, and adds both lights to the biased base colour.
uint32_t reference_tfrag(const DirectionalLights& T, const NormalTable& N, const std::array<uint16_t, 4>& e,
                         uint8_t selector) {
    // Selector 0x83 takes the entry's own word; 0x03 gives word 3 for every vertex. A fixed word
    // is at most 15, so it cannot blend.
    const uint32_t word = (selector & 0x80) ? e[3] : (selector & 15u);
    const auto P = N.entries[e[1] & 0xff], Q = N.entries[e[1] >> 8];
    const uint32_t n[3] = {neg0(M(P[0].bits, Q[0].bits)), neg0(M(P[1].bits, Q[0].bits)), neg0(Q[1].bits)};
    uint32_t rows[4][4];
    const auto& a = T.records[word & 15].rows;
    // Up to 255 only the low nibble counts: 0x00f3 is record 3 alone, copied without normalising.
    if (word <= 255) {
        for (int r = 0; r < 4; ++r)
            for (int l = 0; l < 4; ++l) rows[r][l] = a[r][l].bits;
    } else {
        const auto& b = T.records[(word >> 4) & 15].rows;
        // The high byte is the weight of the second record, from 1/256 to 255/256; the first
        // record gets 1 - t. Dividing by 256 is exact, so host floats can be used here.
        const uint32_t t = std::bit_cast<uint32_t>(float(word >> 8) / 256.0f);
        const uint32_t u = A(0x3f800000, t ^ 0x80000000);
        for (int r = 0; r < 4; ++r)
            for (int l = 0; l < 4; ++l) rows[r][l] = A(M(a[r][l].bits, u), M(b[r][l].bits, t));
        // Only the direction rows are normalised, and only after blending, since a mix of two unit
        // vectors is generally shorter than 1. Their w lane is left alone.
        for (int r : {1, 3}) {
            const uint32_t len = A(A(M(rows[r][0], rows[r][0]), M(rows[r][1], rows[r][1])), M(rows[r][2], rows[r][2]));
            const uint32_t s = ps2_rsqrt(ps2::kOne, Ps2Float{len}).bits;
            for (int l = 0; l < 3; ++l) rows[r][l] = M(rows[r][l], s);
        }
    }
    uint32_t intensity[2];
    for (int k = 0; k < 2; ++k) {
        const uint32_t* d = rows[2 * k + 1];
        // The w lane of a colour row is that light's back factor. A zero exponent is flattened to
        // +0 first.
        uint32_t back = rows[2 * k][3];
        if (!(back & 0x7f800000u)) back = 0;
        const uint32_t dot = A(A(M(n[0], d[0]), M(n[1], d[1])), M(n[2], d[2]));
        // The larger of dot and dot * back. For a dot of -1, back 0 gives zero light, -1 gives
        // full light and 0.25 gives -0.25, which darkens the far side.
        intensity[k] = maxc(dot, M(dot, back));
    }
    const uint32_t c = e[2];
    // Each channel goes straight into the low mantissa bits of 65536.0, so no integer-to-float
    // conversion is needed: 31 becomes 0x478000f8.
    const uint32_t base[4] = {0x47800000u | (8 * (c & 31)), 0x47800000u | (8 * ((c >> 5) & 31)),
                              0x47800000u | (8 * ((c >> 10) & 31)), 0x47800000u | (128 * (c >> 15))};
    uint32_t out = 0;
    for (int l = 0; l < 4; ++l) {
        // Lane 3 of a colour row holds the back factor and not a colour, so it must not reach
        // alpha.
        const uint32_t c1 = l == 3 ? 0 : rows[0][l], c2 = l == 3 ? 0 : rows[2][l];
        // The order of the additions is part of the rule: each one can lose low bits, so adding
        // the two lights together first could give another byte.
        const uint32_t s = A(A(base[l], M(c1, intensity[0])), M(c2, intensity[1]));
        out |= uint32_t(l == 3 ? uint8_t(s) : byte_at(s, 255)) << (8 * l);
    }
    return out;
}

// A fixed seed makes the generator's raw sequence the same on every run, so a failing round can be
// reproduced with the same build.
struct Random {
    std::mt19937 rng{20241115};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // Gives 0 to n - 1. The argument must be at least 1, because 0 would wrap to the full 32-bit
    // range.
    uint32_t bits(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    Ps2Vec vec(float lo, float hi) { return v4(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); }
    DirectionalLights lights() {
        DirectionalLights t;
        // Twelve records are filled, yet a random word's nibble can also name 12 to 15. Those keep
        // their initial contents, and the references read them without consulting the count.
        for (int r = 0; r < 12; ++r) {
            t.records[r] = record(vec(-0.3f, 1.5f), vec(-1, 1), vec(-0.3f, 1.5f), vec(-1, 1));
            if (bits(4) == 0) t.records[r].rows[0].w = f(0.0f);  // some lights without a back factor
        }
        t.count = 12;
        return t;
    }
    NormalTable normals() {
        NormalTable n;
        for (auto& e : n.entries) e = {f(uniform(-1, 1)), f(uniform(-1, 1))};
        // A zero entry as Q makes the whole normal zero, so the random runs also meet vertices
        // that no light can reach.
        n.entries[0] = {f(0.0f), f(0.0f)};
        return n;
    }
};

// Compares 20 fragments of 100 vertices. The light count equals the number of entries, so every
// vertex is baked and none keeps its stored colour.
TEST(TfragBake, AgreesWithAnIndependentEvaluation) {
    Random rnd;
    for (int round = 0; round < 20; ++round) {
        const DirectionalLights lights = rnd.lights();
        const NormalTable normals = rnd.normals();
        Tfrag t;
        // One selector serves the whole fragment. With bit 7 clear, all 100 vertices share a
        // single record and their own words go unused.
        const uint8_t selector = static_cast<uint8_t>(rnd.bits(256));
        t.header.bytes[52] = selector;
        t.header.bytes[60] = 100;
        for (int v = 0; v < 100; ++v) {
            t.rgba.push_back(0);
            t.lights.push_back({static_cast<uint16_t>(rnd.bits(65536)), static_cast<uint16_t>(rnd.bits(65536)),
                                static_cast<uint16_t>(rnd.bits(65536)), static_cast<uint16_t>(rnd.bits(65536))});
        }
        const auto got = bake_tfrag_lights(t, lights, normals);
        for (size_t v = 0; v < got.size(); ++v) {
            const auto& e = t.lights[v];
            ASSERT_EQ(got[v], reference_tfrag(lights, normals, {e[0], e[1], e[2], e[3]}, selector))
                << "round " << round << " vertex " << v << std::hex << " word " << e[3] << " selector " << +selector;
        }
    }
}

// The table of each word's rows, computed in uneven ranges, against the
// plain bake: the same colours for the fragments it was made from and for
// others whose words it lacks, and a word's rows before they are computed.
TEST(TfragBake, TheWordTableGivesThePlainBakesColours) {
    Random rnd;
    const DirectionalLights lights = rnd.lights();
    const NormalTable normals = rnd.normals();
    std::vector<Tfrag> tfrags(60);
    for (size_t i = 0; i < tfrags.size(); ++i) {
        Tfrag& t = tfrags[i];
        // Own words, one fixed record, or none lit (light count 0).
        t.header.bytes[52] = static_cast<uint8_t>(i % 3 == 0 ? rnd.bits(128) : 0x80 | rnd.bits(128));
        // The number of vertices (0 to 119) and the light count (0 to 255) are drawn separately,
        // so either one can be the limit, and empty fragments can occur.
        const size_t n = rnd.bits(120);
        t.header.bytes[60] = static_cast<uint8_t>(i % 7 == 0 ? 0 : rnd.bits(256));
        for (size_t v = 0; v < n; ++v) {
            // Random stored colours make it visible when an unlit vertex is changed.
            t.rgba.push_back(rnd.bits(UINT32_MAX));
            // Few words repeat across fragments: a small set, and any word.
            const uint16_t word = static_cast<uint16_t>(rnd.bits(2) ? 0x0100 * rnd.bits(4) + rnd.bits(64) : rnd.bits(65536));
            t.lights.push_back({static_cast<uint16_t>(rnd.bits(65536)), static_cast<uint16_t>(rnd.bits(65536)),
                                static_cast<uint16_t>(rnd.bits(65536)), word});
        }
    }
    // The table is built from the first 40 fragments; the other 20 bring words it may not hold.
    const std::span<const Tfrag> known = std::span<const Tfrag>(tfrags).first(40);
    TfragLightTable table(lights, known);
    // The words of the lit vertices, counted apart from the table.
    std::set<uint16_t> words;
    for (const Tfrag& t : known) {
        // The same limit as in the bake: words of vertices that stay unlit must not be counted.
        const size_t lit = std::min({t.rgba.size(), t.lights.size(), size_t{t.header.bytes[60]}});
        // A fixed selector contributes its low nibble as the word, and the set removes repeats.
        for (size_t v = 0; v < lit; ++v) words.insert(t.header.bytes[52] & 0x80 ? t.lights[v][3] : t.header.bytes[52] & 15);
    }
    EXPECT_EQ(table.word_count(), words.size());
    // Enough words for the split below to give three ranges that each hold something: with 100
    // words, n / 3 is 33.
    ASSERT_GE(words.size(), 100u);
    // Nothing has been computed yet, so the table has to give correct colours for words whose rows
    // are not ready.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bake_tfrag_lights(tfrags[i], table, normals), bake_tfrag_lights(tfrags[i], lights, normals)) << i;
    const size_t n = table.word_count();
    // The ranges meet without gaps, and the last one ends 5 past the word count, so compute must
    // accept an end beyond the table.
    for (const auto& [begin, end] : {std::pair{size_t{0}, size_t{1}}, std::pair{size_t{1}, n / 3}, std::pair{n / 3, n + 5}})
        table.compute(begin, end);
    // Runs over all 60 fragments, so words absent from the table are covered as well as known
    // ones.
    for (size_t i = 0; i < tfrags.size(); ++i)
        EXPECT_EQ(bake_tfrag_lights(tfrags[i], table, normals), bake_tfrag_lights(tfrags[i], lights, normals)) << i;

    // The same words gathered from uneven ranges out of order, one of them
    // twice and one empty, then computed whole.
    TfragLightTable pieces(lights);
    for (const auto& [begin, end] : {std::pair{size_t{25}, size_t{40}}, std::pair{size_t{0}, size_t{1}},
                                     std::pair{size_t{1}, size_t{25}}, std::pair{size_t{3}, size_t{9}},
                                     std::pair{size_t{40}, size_t{40}}})
        pieces.add_words(known.subspan(begin, end - begin));
    // Indexing follows the last add_words and precedes compute. The count must still equal the
    // set's size although fragments 3 to 8 were added twice.
    pieces.index_words();
    EXPECT_EQ(pieces.word_count(), words.size());
    pieces.compute(0, pieces.word_count());
    for (size_t i = 0; i < tfrags.size(); ++i)
        EXPECT_EQ(bake_tfrag_lights(tfrags[i], pieces, normals), bake_tfrag_lights(tfrags[i], lights, normals)) << i;
}

// ---- shrubs and ties -----------------------------------------------------------------

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The upper half of dir_lights is filler: only the low 16 bits are the light word, and a reader
// that used the rest would pick other rows.
ShrubInstance shrub(const std::array<float, 16>& m, std::array<uint32_t, 3> colour, uint16_t word) {
    ShrubInstance s;
    s.matrix = m;
    s.colour = colour;
    s.dir_lights = 0xabcd0000u | word;
    return s;
}
// Again only the low 16 bits are the light word. All ambient entries get the same colour, and a
// test can then change one.
TieInstance tie(const std::array<float, 16>& m, uint16_t word, uint16_t ambient) {
    TieInstance t;
    t.matrix = m;
    t.directional_lights = static_cast<int32_t>(0x12340000u | word);
    t.ambient_rgba5551.fill(ambient);
    return t;
}

TEST(ShrubTieBake, ZeroNormalGivesTheBaseColour) {
    DirectionalLights lights;
    // Both lights are white and at full strength, so any dot product other than zero would show in
    // the result.
    lights.records[1] = record(v4(1, 1, 1, 0), v4(0, 0, 1, 0), v4(1, 1, 1, 0), v4(1, 0, 0, 0));
    lights.count = 2;
    const InstanceLightRecord s = bake_shrub_lights(shrub(kIdentity, {0x10, 250, 0x20}, 1), lights);
    EXPECT_EQ(shrub_normal_colour(s, {0, 0, 0, 0}), 0x8020f310u);  // green 250 clamped at 243
    const InstanceLightRecord t = bake_tie_lights(tie(kIdentity, 1, 0), lights);
    // A tie's base colour is 16-bit: 31 becomes 248 and is clamped to 243, and 3 becomes 24
    // (0x18). A shrub's channels are whole bytes, used without the factor 8.
    EXPECT_EQ(tie_normal_colour(t, {0, 0, 0, 0}, rgba16(31, 3, 0, true)), 0x800018f3u);
    EXPECT_EQ(tie_normal_colour(t, {0, 0, 0, 0}, rgba16(2, 3, 4, false)), 0x00201810u);
}

TEST(ShrubTieBake, CeilingIs243) {
    // A normal of -1.0 (-32768) against a light along +z: the turned direction
    // is -1, so the dot product is exactly 1. Red sums to 65538.0 and gives
    // 243, not 255; green sums to 65537.890625 and gives 242.
    DirectionalLights lights;
    lights.records[1] = record(v4(2.0f, 1.890625f, 0, 0), v4(0, 0, 1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    lights.count = 2;
    const InstanceLightRecord s = bake_shrub_lights(shrub(kIdentity, {0, 0, 0}, 1), lights);
    EXPECT_EQ(shrub_normal_colour(s, {0, 0, -32768, 0}), 0x8000f2f3u);
    const InstanceLightRecord t = bake_tie_lights(tie(kIdentity, 1, 0), lights);
    EXPECT_EQ(tie_normal_colour(t, {0, 0, -32768, 0}, rgba16(0, 0, 0, true)), 0x8000f2f3u);
    // Lit from behind with no back factor: nothing added.
    EXPECT_EQ(shrub_normal_colour(s, {0, 0, 32767, 0}), 0x80000000u);
}

TEST(ShrubTieBake, BlendsDifferInTheBackFactors) {
    DirectionalLights lights;
    // The two records differ only in the back factor, 0.25 against 0.75. The shrub adds them to
    // 1.0, while the tie weights them like the other lanes: 0.125 + 0.375 = 0.5. The shrub result
    // keeps this value in row 7, the tie in row 6.
    lights.records[1] = record(v4(0.5f, 0, 0, 0.25f), v4(0, 0, -1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    lights.records[10] = record(v4(0.5f, 0, 0, 0.75f), v4(0, 0, -1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    lights.count = 11;
    // 0x80a1 blends records 1 and 10 with t = 0.5.
    const InstanceLightRecord s = bake_shrub_lights(shrub(kIdentity, {0, 0, 0}, 0x80a1), lights);
    const InstanceLightRecord t = bake_tie_lights(tie(kIdentity, 0x80a1, 0), lights);
    EXPECT_EQ(s.rows[7].x.bits, f(1.0f).bits);  // A.w + B.w
    EXPECT_EQ(t.rows[6].x.bits, f(0.5f).bits);  // A.w / 2 + B.w / 2
    EXPECT_EQ(s.rows[0].x.bits, f(0.5f).bits);
    // The baked colour row has its w cleared; the back factor lives in a row of its own.
    EXPECT_EQ(s.rows[0].w.bits, 0u);
    // The normalised blended direction, turned: (0, 0, 1).
    EXPECT_EQ(s.rows[5].x.bits, f(1.0f).bits);
    EXPECT_EQ(t.rows[5].x.bits, f(1.0f).bits);
}

TEST(ShrubTieBake, AxisVectors) {
    DirectionalLights lights;
    lights.records[2] = record(v4(1, 1, 1, 0), v4(0.6f, 0.8f, 0, 0), v4(0, 0, 0, 0), v4(0, 0, 1, 0));
    lights.count = 3;
    // Scaling the instance by 2 changes nothing: the axes are normalised first.
    std::array<float, 16> twice = kIdentity;
    // A factor of 2 normalises exactly (length squared 4, reciprocal root 0.5), so the records can
    // be compared for equality.
    twice[0] = twice[5] = twice[10] = 2;
    EXPECT_EQ(bake_shrub_lights(shrub(twice, {1, 2, 3}, 2), lights),
              bake_shrub_lights(shrub(kIdentity, {1, 2, 3}, 2), lights));
    EXPECT_EQ(bake_tie_lights(tie(twice, 2, 0), lights), bake_tie_lights(tie(kIdentity, 2, 0), lights));

    // A zero axis vector stays zero; its turned components are signed zeros:
    // the shrub keeps +0, the tie the sign of the direction's own components.
    std::array<float, 16> flat = kIdentity;
    flat[0] = 0;
    const InstanceLightRecord s = bake_shrub_lights(shrub(flat, {0, 0, 0}, 2), lights);
    const InstanceLightRecord t = bake_tie_lights(tie(flat, 2, 0), lights);
    EXPECT_EQ(s.rows[3].x.bits, 0u);
    EXPECT_EQ(t.rows[3].x.bits, 0u);                // +0.6 and +0.8 keep their + sign: +0 + +0
    EXPECT_EQ(t.rows[4].x.bits, f(-0.8f).bits);
    // All three components must be negative, the z as -0.0: a single +0 among the terms would turn
    // the sum into +0.
    lights.records[2].rows[1] = v4(-0.6f, -0.8f, -0.0f, 0);
    const InstanceLightRecord tn = bake_tie_lights(tie(flat, 2, 0), lights);
    EXPECT_EQ(tn.rows[3].x.bits, 0x80000000u);      // -0 + -0 + -0 on the tie
    EXPECT_EQ(bake_shrub_lights(shrub(flat, {0, 0, 0}, 2), lights).rows[3].x.bits, 0u);
}

TEST(ShrubTieBake, ColourTablesUseTheClassNormals) {
    DirectionalLights lights;
    lights.records[0] = record(v4(0.5f, 0.5f, 0.5f, 0), v4(0, 0, -1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0));
    lights.count = 1;
    ShrubClass cls;
    // Only the first 24 normals belong in the table. The six after them point the other way and
    // would give the bare base colour, 0x80080808, if they were used.
    for (int k = 0; k < 30; ++k) cls.normals.push_back({0, 0, int16_t(k < 24 ? 16384 : -16384), 0});
    const auto all = shrub_instance_colours(cls, shrub(kIdentity, {8, 8, 8}, 0), lights);
    for (uint32_t c : all) EXPECT_EQ(c, 0x80282828u);  // 8 + 0.25 * 128
    // With 10 normals left, entries 10 to 23 have none of their own and fall back to the zero
    // normal.
    cls.normals.resize(10);
    const auto few = shrub_instance_colours(cls, shrub(kIdentity, {8, 8, 8}, 0), lights);
    EXPECT_EQ(few[9], 0x80282828u);
    for (size_t k = 10; k < 24; ++k) EXPECT_EQ(few[k], 0x80080808u) << k;  // the zero normal

    // Without normals each colour is its ambient entry alone: red 4 becomes 32 (0x20), and the
    // untouched entries stay 0.
    TieClass tc;  // packed layout: no normals at all
    TieInstance ti = tie(kIdentity, 0, 0);
    ti.ambient_rgba5551[5] = rgba16(4, 0, 0, true);
    const auto tie_colours = tie_instance_colours(tc, ti, lights);
    EXPECT_EQ(tie_colours[5], 0x80000020u);
    EXPECT_EQ(tie_colours[6], 0x00000000u);
}

// Evaluates one normal of a shrub or tie. The families differ in three places: how back factors
// blend, how an axis length is inverted, and what happens to a turned component that is zero. The
// caller passes the base colour already biased by 65536.0.
uint32_t reference_instance(bool shrub_family, const std::array<float, 16>& m, uint16_t word,
                            const DirectionalLights& T, const std::array<int16_t, 4>& normal,
                            const std::array<uint32_t, 4>& base) {
    uint32_t rows[4][4];
    const auto& a = T.records[word & 15].rows;
    if (word <= 255) {
        for (int r = 0; r < 4; ++r)
            for (int l = 0; l < 4; ++l) rows[r][l] = a[r][l].bits;
    } else {
        const auto& b = T.records[(word >> 4) & 15].rows;
        const uint32_t t = std::bit_cast<uint32_t>(float(word >> 8) / 256.0f);
        const uint32_t u = A(0x3f800000, t ^ 0x80000000);
        for (int r = 0; r < 4; ++r) {
            for (int l = 0; l < 3; ++l) rows[r][l] = A(M(a[r][l].bits, u), M(b[r][l].bits, t));
            // The shrub adds the two back factors unweighted, so its result can exceed both; the
            // tie blends them by t.
            rows[r][3] = shrub_family ? A(a[r][3].bits, b[r][3].bits) : A(M(a[r][3].bits, u), M(b[r][3].bits, t));
        }
        for (int r : {1, 3}) {
            const uint32_t len = A(A(M(rows[r][0], rows[r][0]), M(rows[r][1], rows[r][1])), M(rows[r][2], rows[r][2]));
            const uint32_t s = ps2_rsqrt(ps2::kOne, Ps2Float{len}).bits;
            for (int l = 0; l < 3; ++l) rows[r][l] = M(rows[r][l], s);
        }
    }
    uint32_t axis[3][3];
    for (int g = 0; g < 3; ++g) {
        uint32_t x[3];
        for (int k = 0; k < 3; ++k) x[k] = std::bit_cast<uint32_t>(m[4 * g + k]);
        const uint32_t len = A(A(M(x[0], x[0]), M(x[1], x[1])), M(x[2], x[2]));
        // One reciprocal square root against a square root followed by a division: the two can
        // round differently, so each family needs its own route.
        const uint32_t s = shrub_family ? ps2_rsqrt(ps2::kOne, Ps2Float{len}).bits
                                        : ps2_div(ps2::kOne, ps2_sqrt(Ps2Float{len})).bits;
        for (int k = 0; k < 3; ++k) axis[g][k] = M(x[k], s);
    }
    uint32_t dirs[2][3];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) {
            uint32_t sum = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t d = rows[2 * k + 1][c], r = axis[i][c];
                // A zero axis component contributes a zero with the sign of the direction's
                // component, not of the product.
                const uint32_t f = (r & 0x7f800000u) ? M(d ^ 0x80000000u, r) : (d & 0x80000000u);
                // The first term is stored and not added to +0, because that addition would lose
                // the sign of a -0.
                sum = c == 0 ? f : A(sum, f);
            }
            // The shrub flattens a zero sum to +0; the tie keeps its sign.
            dirs[k][i] = (shrub_family && !(sum & 0x7f800000u)) ? 0 : sum;
        }
    uint32_t n[3];
    for (int k = 0; k < 3; ++k) n[k] = std::bit_cast<uint32_t>(float(normal[k]) / 32768.0f);
    uint32_t in[2];
    for (int k = 0; k < 2; ++k) {
        uint32_t back = rows[2 * k][3];
        if (!(back & 0x7f800000u)) back = 0;
        const uint32_t dot = A(A(M(n[0], dirs[k][0]), M(n[1], dirs[k][1])), M(n[2], dirs[k][2]));
        in[k] = maxc(dot, M(dot, back));
    }
    uint32_t out = 0;
    for (int l = 0; l < 4; ++l) {
        const uint32_t c1 = l == 3 ? 0 : rows[0][l], c2 = l == 3 ? 0 : rows[2][l];
        const uint32_t s = A(A(A(base[l], M(c1, in[0])), M(c2, in[1])), 0);
        out |= uint32_t(l == 3 ? uint8_t(s) : byte_at(s, 243)) << (8 * l);
    }
    return out;
}

TEST(ShrubTieBake, AgreesWithAnIndependentEvaluation) {
    Random rnd;
    for (int round = 0; round < 200; ++round) {
        const DirectionalLights lights = rnd.lights();
        std::array<float, 16> m{};
        for (float& v : m) v = rnd.uniform(-3, 3);
        // A zero axis every 17 rounds reaches the signed-zero rules, which random values would
        // hardly ever hit.
        if (round % 17 == 0) m[4] = m[5] = m[6] = 0;  // a flat instance now and then
        const uint16_t word = static_cast<uint16_t>(rnd.bits(65536));
        const std::array<int16_t, 4> normal = {int16_t(rnd.bits(65536)), int16_t(rnd.bits(65536)),
                                               int16_t(rnd.bits(65536)), 0};
        const std::array<uint32_t, 3> colour = {rnd.bits(256), rnd.bits(256), rnd.bits(256)};
        const uint16_t c16 = static_cast<uint16_t>(rnd.bits(65536));

        const InstanceLightRecord s = bake_shrub_lights(shrub(m, colour, word), lights);
        // Shrub channels go in as whole bytes with alpha fixed at 128, whereas the tie's base
        // below takes alpha from bit 15.
        const std::array<uint32_t, 4> shrub_base = {0x47800000u | colour[0], 0x47800000u | colour[1],
                                                    0x47800000u | colour[2], 0x47800080u};
        ASSERT_EQ(shrub_normal_colour(s, normal), reference_instance(true, m, word, lights, normal, shrub_base))
            << "round " << round << std::hex << " word " << word;
        const InstanceLightRecord t = bake_tie_lights(tie(m, word, 0), lights);
        const std::array<uint32_t, 4> tie_base = {0x47800000u | (8 * (c16 & 31u)), 0x47800000u | (8 * ((c16 >> 5) & 31u)),
                                                  0x47800000u | (8 * ((c16 >> 10) & 31u)),
                                                  (c16 & 0x8000) ? 0x47800080u : 0x47800000u};
        ASSERT_EQ(tie_normal_colour(t, normal, c16), reference_instance(false, m, word, lights, normal, tie_base))
            << "round " << round << std::hex << " word " << word;
    }
}

// ---- world spheres and the buffer slot map ----------------------------------------

ShrubClass shrub_class(std::array<float, 4> sphere, float scale) {
    ShrubClass c;
    // Writes the floats byte by byte, lowest byte first, whatever the host's byte order. The shrub
    // header has the sphere at bytes 0 to 15 and the scale at 32.
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t b = std::bit_cast<uint32_t>(sphere[i]);
        for (size_t k = 0; k < 4; ++k) c.header.bytes[4 * i + k] = static_cast<uint8_t>(b >> (8 * k));
    }
    const uint32_t s = std::bit_cast<uint32_t>(scale);
    for (size_t k = 0; k < 4; ++k) c.header.bytes[32 + k] = static_cast<uint8_t>(s >> (8 * k));
    return c;
}
TieClass tie_class(std::array<float, 4> sphere, float scale) {
    TieClass c;
    // The tie header has the sphere at bytes 48 to 63 and the scale directly after it, at 64.
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t b = std::bit_cast<uint32_t>(sphere[i]);
        for (size_t k = 0; k < 4; ++k) c.header.bytes[48 + 4 * i + k] = static_cast<uint8_t>(b >> (8 * k));
    }
    const uint32_t s = std::bit_cast<uint32_t>(scale);
    for (size_t k = 0; k < 4; ++k) c.header.bytes[64 + k] = static_cast<uint8_t>(s >> (8 * k));
    return c;
}

TEST(WorldSpheres, MovedScaledAndGrown) {
    std::array<float, 16> m = kIdentity;
    // Elements 12 to 14 are the translation, so the centre's x moves from 1 to 11 and the radius
    // stays 4.
    m[12] = 10;
    const Ps2Vec s = shrub_world_sphere(shrub_class({1, 2, 3, 4}, 1), shrub(m, {}, 0));
    EXPECT_EQ(s, v4(11, 2, 3, 4));
    EXPECT_EQ(tie_world_sphere(tie_class({1, 2, 3, 4}, 1), tie(m, 0, 0)), v4(11, 2, 3, 4));

    // Axis lengths 1, 3 and 2: the radius grows by 3 before the scale.
    std::array<float, 16> axes = kIdentity;
    axes[5] = 3;
    axes[10] = 2;
    const Ps2Vec g = shrub_world_sphere(shrub_class({1, 1, 1, 4}, 0.5f), shrub(axes, {}, 0));
    // The centre (1, 1, 1) becomes (1, 3, 2) and is then halved; the radius is 4 * 3 * 0.5 = 6.
    EXPECT_EQ(g, v4(0.5f, 1.5f, 1.0f, 6.0f));
}

TEST(WorldSpheres, SignedZeroCentresOfTies) {
    // The centre's x products are all -0 and the translation is -0, so the
    // shrub's centre x stays -0; the tie adds a zero with the radius's sign.
    std::array<float, 16> m{};
    // The centre is (-1, 0, 0), so m[0] must be +0 and m[4] and m[8] must be -0 for all three
    // products to be -0.
    m[0] = 0, m[4] = -0.0f, m[8] = -0.0f;
    m[5] = 1, m[10] = 1;
    m[12] = -0.0f;
    const std::array<float, 4> sphere = {-1, 0, 0, 4};
    const Ps2Vec sh = shrub_world_sphere(shrub_class(sphere, 1), shrub(m, {}, 0));
    EXPECT_EQ(sh.x.bits, 0x80000000u);
    const Ps2Vec positive = tie_world_sphere(tie_class(sphere, 1), tie(m, 0, 0));
    EXPECT_EQ(positive.x.bits, 0u);
    // Only the radius's sign differs from the case above: -0 plus -0 stays -0, while -0 plus +0
    // gives +0.
    const Ps2Vec negative = tie_world_sphere(tie_class({-1, 0, 0, -4}, 1), tie(m, 0, 0));
    EXPECT_EQ(negative.x.bits, 0x80000000u);
    // Non-zero components are the same for both.
    EXPECT_EQ(positive.y, sh.y);
    EXPECT_EQ(positive.w, sh.w);
}

TEST(ShrubVuSlot, AddressClasses) {
    struct Case {
        uint32_t address;
        ShrubVuSlot slot;
    };
    // Addresses 239 and 1263 are 1024 apart and must give the same slot, so addresses wrap. The
    // third value is a start address, 238, 379 or 520, each 141 above the last. For 519 the
    // numbers add up as 379 + 1 + 4 * 28 + 4 + 23, which gives the 4 and the 23 in its slot.
    const Case cases[] = {
        {239, {1, 0, 238, 0}}, {243, {0, 0, 238, 0}}, {379, {2, 0, 379, 0}}, {380, {1, 0, 379, 0}},
        {519, {0, 23, 379, 4}}, {1263, {1, 0, 238, 0}}, {238, {2, 0, 238, 0}}, {520, {2, 0, 520, 0}},
        {267, {1, 0, 238, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(shrub_vu_slot(c.address), c.slot) << c.address;
}

}  // namespace
}  // namespace qz::formats
