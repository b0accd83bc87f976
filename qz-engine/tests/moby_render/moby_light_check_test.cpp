// The shader's lighting replayed in plain floats: hand-worked vertices, the
// four-lane path against the one-vertex formula on random inputs, the
// counting over packets, and the measure against the console-exact colours.
#include "qz-engine/src/moby_render/moby_light_check.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/tests/support/lit_moby_class.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

Ps2Float h(float v) { return Ps2Float::from_host(v); }

// Entry 0 points along x, 1 straight up, 2 straight down, 3 is all zero.
formats::NormalTable small_table() {
    formats::NormalTable t;
    t.entries[0] = {h(1.0f), h(0.0f)};
    t.entries[1] = {h(0.0f), h(1.0f)};
    t.entries[2] = {h(0.0f), h(-1.0f)};
    t.entries[3] = {h(0.0f), h(0.0f)};
    return t;
}

// Light 0 along `dir` with `colour`, back factor `back`, ambient words.
formats::MobyLightMatrices one_light(std::array<float, 3> dir, std::array<float, 4> colour, float back,
                                     std::array<uint32_t, 4> ambient) {
    formats::MobyLightMatrices m;
    for (int j = 0; j < 3; ++j) m.rows[size_t(j)].x = h(dir[size_t(j)]);
    m.rows[3] = {h(colour[0]), h(colour[1]), h(colour[2]), h(colour[3])};
    m.rows[6] = {h(back), h(0.0f), h(0.0f), h(1.0f)};
    m.rows[7] = {Ps2Float{ambient[0]}, Ps2Float{ambient[1]}, Ps2Float{ambient[2]}, Ps2Float{ambient[3]}};
    return m;
}

TEST(MobyLightCheck, TheReplicaOfHandWorkedVertices) {
    const formats::NormalTable t = small_table();
    const std::array<uint32_t, 4> amb16 = {16, 16, 16, 128};
    struct Case {
        const char* label;
        formats::MobyLightMatrices setup;
        uint8_t azimuth, elevation;
        uint32_t base, want;
    };
    const std::vector<Case> cases = {
        // 0.5 × 128 = 64, + 16 ambient, × 128 / 128.
        {"lit from above", one_light({0, 0, 1}, {0.5f, 0.25f, 0.125f, 0}, -0.5f, amb16), 0, 1, 0x80808080u,
         0x80203050u},
        {"half the base colour", one_light({0, 0, 1}, {0.5f, 0.25f, 0.125f, 0}, -0.5f, amb16), 0, 1, 0x40404040u,
         0x40101828u},
        // d = −1, the back factor gives 0.5 of the light.
        {"lit from behind", one_light({0, 0, -1}, {0.5f, 0.25f, 0.125f, 0}, -0.5f, amb16), 0, 1, 0x80808080u,
         0x80182030u},
        {"no back light", one_light({0, 0, -1}, {0.5f, 0.25f, 0.125f, 0}, 0.0f, amb16), 0, 1, 0x80808080u,
         0x80101010u},
        {"a normal along x", one_light({1, 0, 0}, {0.5f, 0.25f, 0.125f, 0}, -0.5f, amb16), 0, 0, 0x80808080u,
         0x80203050u},
        // A zero normal: 1 / 0 times 0 is NaN, which saturates to 0.
        {"a zero normal", one_light({0, 0, 1}, {0.5f, 0.25f, 0.125f, 0}, -0.5f, amb16), 3, 3, 0x80808080u, 0},
        // 600 × 128 wraps to 11264 and clamps to 255; 40000 wraps to −25536
        // and clamps to −32768 (byte 0); 65535 wraps to −1 (byte 255).
        {"beyond 16 bits", one_light({0, 0, 1}, {600.0f, 0, 0, 0}, 0.0f, {0, 40000, 65535, 128}), 0, 1,
         0x80808080u, 0x80ff00ffu},
        {"only the ambient word's low 16 bits", one_light({0, 0, 1}, {0, 0, 0, 0}, 0.0f, {0x10010, 16, 16, 128}), 0,
         1, 0x80808080u, 0x80101010u},
        // floor(−0.5) is −1: 15 of the ambient remains.
        {"floor below zero", one_light({0, 0, 1}, {-0.5f / 128.0f, 0, 0, 0}, 0.0f, amb16), 0, 1, 0x80808080u,
         0x8010100fu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(moby_light_replica_vertex(t, c.setup, c.azimuth, c.elevation, c.base), c.want) << c.label;
        const std::array<uint32_t, 4> four = moby_light_replica_vertices4(
            t, c.setup, {c.azimuth, 0, c.azimuth, 1}, {c.elevation, 1, c.elevation, 0}, {c.base, c.base, 0, c.base});
        EXPECT_EQ(four[0], c.want) << c.label;
        EXPECT_EQ(four[2], moby_light_replica_vertex(t, c.setup, c.azimuth, c.elevation, 0)) << c.label;
    }
}

// Random bits everywhere (NaN, infinities, denormals, huge values): the four
// lanes give what four one-vertex calls give.
TEST(MobyLightCheck, FourLanesEqualTheOneVertexFormula) {
    std::mt19937 rng(20261220);
    auto any_float = [&] {
        switch (rng() % 8) {
            case 0: return Ps2Float{uint32_t(rng())};  // any bits
            case 1: return Ps2Float{uint32_t(rng()) & 0x807fffffu};  // denormal or zero
            case 2: return h((rng() % 2) ? INFINITY : -INFINITY);
            case 3: return h(std::nanf(""));
            default: return h(float(int32_t(rng() % 4001) - 2000) / 1000.0f);
        }
    };
    uint64_t lanes = 0;
    for (int round = 0; round < 200; ++round) {
        formats::NormalTable t;
        for (auto& e : t.entries) e = {any_float(), any_float()};
        formats::MobyLightMatrices s;
        for (size_t r = 0; r < 7; ++r)
            for (int l = 0; l < 4; ++l)
                s.rows[r][l] = (r >= 3 && r <= 5 && rng() % 2) ? h(float(rng() % 300)) : any_float();
        for (int l = 0; l < 4; ++l) s.rows[7][l] = Ps2Float{uint32_t(rng())};
        for (int k = 0; k < 50; ++k) {
            std::array<uint8_t, 4> az, el;
            std::array<uint32_t, 4> base;
            for (size_t i = 0; i < 4; ++i) {
                az[i] = uint8_t(rng());
                el[i] = uint8_t(rng());
                base[i] = uint32_t(rng());
            }
            const std::array<uint32_t, 4> four = moby_light_replica_vertices4(t, s, az, el, base);
            for (size_t i = 0; i < 4; ++i, ++lanes)
                ASSERT_EQ(four[i], moby_light_replica_vertex(t, s, az[i], el[i], base[i]))
                    << "round " << round << " vertex " << k << " lane " << i;
        }
    }
    EXPECT_EQ(lanes, 40000u);
}

formats::MobyPacket packet_of(const std::vector<std::pair<uint8_t, uint8_t>>& normals, uint32_t multiplier) {
    formats::MobyPacket p;
    p.entry.transfer_count = uint8_t(normals.size());
    for (size_t k = 0; k < normals.size(); ++k) {
        formats::MobyVertex v;
        v.id = uint16_t(k);
        v.normal0 = normals[k].first;
        v.normal1 = normals[k].second;
        p.vertices.push_back(v);
        for (int b = 0; b < 4; ++b) p.rgba_multipliers.push_back(uint8_t(multiplier >> (8 * b)));
    }
    return p;
}

// Each packet counts up to the shortest of its vertices, base colours and
// set colours; packets past the shortest list are not compared.
TEST(MobyLightCheck, TheCountsOverPacketsAndTheirShortestLists) {
    const formats::NormalTable t = small_table();
    const formats::MobyLightMatrices s = one_light({0, 0, 1}, {0.5f, 0.25f, 0.125f, 0}, -0.5f, {16, 16, 16, 128});
    const std::vector<formats::MobyPacket> packets = {packet_of({{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 2}}, 0x80808080u),
                                                      packet_of({{0, 1}}, 0x80808080u),
                                                      packet_of({{0, 1}}, 0x80808080u)};
    const uint32_t up = 0x80203050u;
    // Packet 0: five set colours for six vertices; the second is off by 2 in
    // green, the third by 1 in alpha. Packet 1 matches. No colours for packet 2.
    const std::vector<std::vector<uint32_t>> colours = {{up, up ^ 0x0200u, up ^ 0x01000000u, up, up}, {up}};
    const MobyLightCheckTotals want{6, 1, 2, 2};
    EXPECT_EQ(compare_moby_light_replica(t, packets, s, colours), want);
    EXPECT_EQ(compare_moby_light_replica_one_by_one(t, packets, s, colours), want);

    MobyLightCheckTotals sum{10, 2, 3, 4};
    sum.add(want);
    EXPECT_EQ(sum, (MobyLightCheckTotals{16, 3, 3, 6})) << "sums, and the larger difference";
    EXPECT_EQ(moby_light_check_line(3, want),
              "moby light check (identity palette, 3 distinct colour sets): 6 vertices, max per-channel |GPU f32 "
              "replica \u2212 CPU exact| = 2, 1 vertices differ by > 1, 2 differ at all\n");
}

// Against the console-exact colours of a lit class: every vertex compared,
// the shader's floats within one unit of the console's (which rounds toward
// zero where the shader rounds to nearest).
TEST(MobyLightCheck, TheReplicaStaysNearTheConsoleExactColours) {
    const test_support::LitMobyClass c = test_support::lit_moby_class(8, 100, 7);
    const MobyLightCheckTotals t = compare_moby_light_replica(c.normals, c.packets, c.setup, c.exact);
    EXPECT_EQ(t.vertices, 800u);
    EXPECT_LE(t.largest, 1u) << t.over_one << " over one, " << t.differ << " differ";
    EXPECT_EQ(t, compare_moby_light_replica_one_by_one(c.normals, c.packets, c.setup, c.exact));
}

}  // namespace
}  // namespace qz::engine
