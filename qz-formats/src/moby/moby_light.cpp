/*
 * Builds a moby's light block from the level's light records and lights vertices with it in the
 * PS2 float helpers. light_matrices selects one or two records, blends them when asked and lays
 * out directions, colours, back factors and ambient by row; moby_light_setup first reduces the
 * records to one tinted record and then goes through light_matrices too. moby_vertex_colour reads
 * those same rows back, so the row layout is shared between writer and reader.
 * moby_cpu_vertex_colours walks the packets in order and carries colours from one to the next in a
 * slot table.
 */
#include "qz-formats/src/moby/moby_light.hpp"

#include <algorithm>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

namespace {

using ps2::kOne;
using ps2::kZero;

const LightRecord kNoLight{};

// Records above 15 are the all-zero record.
const LightRecord& moby_record(const DirectionalLights& lights, uint32_t index) {
    // The index is one byte of the light word, so it can reach 255; 16 and up must not touch the
    // array.
    return index <= 15 ? lights.records[index] : kNoLight;
}

// (x[i] * v.x + y[i] * v.y) + z[i] * v.z
Ps2Float soa_dot(const Ps2Vec& x, const Ps2Vec& y, const Ps2Vec& z, const Ps2Vec& v, int i) {
    // Float addition is not associative, so regrouping these sums can change the result's low
    // bits.
    return ps2_add(ps2_add(ps2_mul(x[i], v.x), ps2_mul(y[i], v.y)), ps2_mul(z[i], v.z));
}

Ps2Vec turn(const std::array<Ps2Vec, 3>& c, const Ps2Vec& v) {
    return {soa_dot(c[0], c[1], c[2], v, 0), soa_dot(c[0], c[1], c[2], v, 1), soa_dot(c[0], c[1], c[2], v, 2), kZero};
}

// The sign bit is forced on, so the factor is never positive; moby_vertex_colour relies on that
// when it takes the larger of two products.
Ps2Float back_factor(Ps2Float k) { return exponent_zero(k) ? kZero : Ps2Float{k.bits | ps2::kSign}; }

}  // namespace

Ps2Float light_blend_lanes(int count, const Ps2Vec& a, Ps2Float wa, const Ps2Vec& b, Ps2Float wb, int lane) {
    if (lane >= count) return a[lane];
    return ps2_add(ps2_mul(a[lane], wa), ps2_mul(b[lane], wb));
}

// The scale comes from the length of v before the turn, so the result has unit length only if the
// columns preserve length.
Ps2Vec turn_light_direction(const std::array<Ps2Vec, 3>& columns, const Ps2Vec& v) {
    const Ps2Float s = inverse_length(v);
    const Ps2Vec t = turn(columns, v);
    return {ps2_mul(t.x, s), ps2_mul(t.y, s), ps2_mul(t.z, s), kZero};
}

MobyLightMatrices light_matrices(const MobyLightMatrix& m, const DirectionalLights& lights, uint32_t w,
                                 uint32_t ambient, uint8_t alpha) {
    std::array<Ps2Vec, 3> cols;
    // This transposes as well as negates: cols[i] gathers component i of all three groups, so lane
    // i of turn() is minus the dot product of m[i] and the direction.
    for (int i = 0; i < 3; ++i)
        cols[i] = {ps2_negate_clean(m[0][i]), ps2_negate_clean(m[1][i]), ps2_negate_clean(m[2][i]), kZero};
    const LightRecord& a = moby_record(lights, w & 0xff);
    const LightRecord& b = moby_record(lights, (w >> 8) & 0xff);
    const uint32_t amount = (w >> 16) & 0xff;

    Ps2Vec d1, d2, colour1, colour2;
    if (amount == 0) {
        d1 = turn(cols, a.rows[1]);
        d2 = turn(cols, a.rows[3]);
        colour1 = a.rows[0];
        colour2 = a.rows[2];
    } else {
        // The two arguments sum to 4096. An amount of 64 gives 1024 for record B and 3072 for A;
        // the maximum, 255, gives 4080 and 16, so A keeps a small share.
        const Ps2Float t = fraction_4096(16 * amount), u = fraction_4096(4096 - 16 * amount);
        auto blend = [&](int row, int count) {
            Ps2Vec v;
            for (int l = 0; l < 4; ++l) v[l] = light_blend_lanes(count, a.rows[row], u, b.rows[row], t, l);
            return v;
        };
        // Mixing two directions usually shortens them, hence the rescaling here that the unblended
        // branch does without. Count 3 leaves w unmixed, which is harmless because turn() never
        // reads it.
        d1 = turn_light_direction(cols, blend(1, 3));
        d2 = turn_light_direction(cols, blend(3, 3));
        // Colours blend all four lanes because w is the source of the back factor in row 6.
        colour1 = blend(0, 4);
        colour2 = blend(2, 4);
    }
    MobyLightMatrices out;
    out.rows[0] = {d1.x, d2.x, kZero, kZero};
    out.rows[1] = {d1.y, d2.y, kZero, kZero};
    out.rows[2] = {d1.z, d2.z, kZero, kZero};
    out.rows[3] = {colour1.x, colour1.y, colour1.z, kZero};
    out.rows[4] = {colour2.x, colour2.y, colour2.z, kZero};
    out.rows[6] = {back_factor(colour1.w), back_factor(colour2.w), kZero, kOne};
    out.rows[7] = {accumulator(ambient & 0xff), accumulator((ambient >> 8) & 0xff), accumulator((ambient >> 16) & 0xff),
                   accumulator(alpha)};
    return out;
}

MobyLightMatrices moby_light_setup(const MobyLightMatrix& m, const DirectionalLights& lights, uint32_t w,
                                   uint32_t ambient, uint8_t alpha) {
    const LightRecord& a = moby_record(lights, w & 0xff);
    const LightRecord& b = moby_record(lights, (w >> 8) & 0xff);
    const uint32_t amount = (w >> 16) & 0xff;
    Ps2Vec d = a.rows[1], k = a.rows[0];
    // a and b refer to the caller's records, so this blend still sees the original record 12 even
    // though the copy's is replaced below.
    if (amount != 0) {
        const Ps2Float t = blend_weight(amount), u = ps2_add(kOne, ps2_neg(t));
        for (int l = 0; l < 3; ++l) {
            d[l] = ps2_add(ps2_mul(a.rows[1][l], u), ps2_mul(b.rows[1][l], t));
            k[l] = ps2_add(ps2_mul(a.rows[0][l], u), ps2_mul(b.rows[0][l], t));
        }
    }
    // The colour collapses to the sum of its channels: the original hue is lost, and only its
    // total strength scales the tint.
    const Ps2Float s = ps2_add(ps2_add(k.x, k.y), k.z);
    LightRecord tint;
    tint.rows[0] = {ps2_mul(s, ps2::kHalf), ps2_mul(s, Ps2Float{0x3ecccccdu}), Ps2Float{s.bits & ps2::kSign},
                    Ps2Float{0xbe99999au}};
    tint.rows[1] = {d.x, d.y, d.z, a.rows[1].w};
    DirectionalLights copy = lights;
    copy.records[12] = tint;
    // Ambient is reduced the same way, to red and green with no blue. For 0x404040 the sum is 192,
    // giving 76 red and 57 green, which is 0x394c.
    const uint32_t sum = (ambient & 0xff) + ((ambient >> 8) & 0xff) + ((ambient >> 16) & 0xff);
    const uint32_t tinted = (4 * sum / 10) + ((3 * sum / 10) << 8);
    // Both record bytes select the tint in slot 12, and the zero amount byte takes the unblended
    // branch.
    return light_matrices(m, copy, 0x0c0c, tinted, alpha);
}

uint32_t moby_vertex_colour(const MobyLightMatrices& L, const NormalTable& normals, const std::array<Ps2Vec, 3>& joint,
                            uint8_t i, uint8_t j, uint32_t c) {
    const auto& p = normals.entries[i];
    const auto& q = normals.entries[j];
    const Ps2Vec n{ps2_mul(p[0], q[0]), ps2_mul(p[1], q[0]), q[1], kZero};
    const Ps2Vec nj = turn(joint, n);
    // The turned normal is not normalised here; its inverse length is applied once to the summed
    // light further down, before the ambient is added.
    const Ps2Float s = inverse_length(nj);
    std::array<Ps2Float, 3> in;
    for (int e = 0; e < 3; ++e) {
        const Ps2Float dot = soa_dot(L.rows[0], L.rows[1], L.rows[2], nj, e);
        // A surface facing the light keeps its dot product. One facing away gets the back factor
        // instead: a dot of -0.5 with a factor of -0.4 yields 0.2, and with a zero factor it
        // yields zero.
        in[e] = ps2_max(dot, ps2_mul(L.rows[6][e], dot));
    }
    uint32_t out = 0;
    for (int l = 0; l < 4; ++l) {
        const Ps2Float q_l = ps2_add(ps2_add(ps2_mul(L.rows[3][l], in[0]), ps2_mul(L.rows[4][l], in[1])), ps2_mul(L.rows[5][l], in[2]));
        const Ps2Float sum = ps2_add(ps2_mul(q_l, s), L.rows[7][l]);
        // The level is taken from the low 16 bits of the float's bit pattern, not from its numeric
        // value, so it depends on the accumulator form of row 7.
        const int32_t level = static_cast<int16_t>(sum.bits & 0xffff);
        // A multiplier of 0x80 is neutral, since the shift by 7 undoes it: 100 * 128 >> 7 is 100.
        // A level of 300 gives 38400, clamped to 32767, which comes out as 255.
        const int32_t scaled = std::clamp<int32_t>(level * static_cast<int32_t>((c >> (8 * l)) & 0xff), -32768, 32767);
        out |= ((static_cast<uint32_t>(scaled) >> 7) & 0xff) << (8 * l);
    }
    return out;
}

std::vector<uint32_t> moby_packet_multipliers(const MobyPacket& p) {
    std::vector<uint32_t> out;
    if (p.metal) return out;
    // The blob is padded to 16 bytes, so the transfer count cuts the padding off: 5 vertices have
    // 32 bytes but yield 5 colours.
    const size_t n = std::min<size_t>(p.rgba_multipliers.size(), 4 * size_t{p.entry.transfer_count}) / 4;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* b = &p.rgba_multipliers[4 * k];
        out.push_back(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24));
    }
    return out;
}

std::vector<std::vector<uint32_t>> moby_cpu_vertex_colours(std::span<const MobyPacket> packets,
                                                           const MobyLightMatrices& block, const NormalTable& normals) {
    static constexpr std::array<Ps2Vec, 3> kIdentity = {Ps2Vec{kOne, kZero, kZero, kZero},
                                                        Ps2Vec{kZero, kOne, kZero, kZero},
                                                        Ps2Vec{kZero, kZero, kOne, kZero}};
    // The table lives across packets, so packet order matters; a duplicate of a slot not yet
    // filled gets colour 0.
    std::array<uint32_t, 512> slots{};
    std::vector<std::vector<uint32_t>> out;
    for (const MobyPacket& p : packets) {
        const std::vector<uint32_t> m = moby_packet_multipliers(p);
        const auto& v = p.vertices;
        size_t own = 0;
        while (own < v.size() && v[own].source == kMobyOwnVertex) ++own;
        std::vector<uint32_t> colours(v.size(), 0);
        for (size_t k = 0; k < own; ++k) {
            // Packets without multipliers, such as metal ones, fall back to the neutral 0x80 in
            // each channel.
            const uint32_t c = k < m.size() ? m[k] : 0x80808080u;
            colours[k] = moby_vertex_colour(block, normals, kIdentity, v[k].normal0, v[k].normal1, c);
        }
        // All own colours go in before any duplicate is read, so a duplicate can copy a vertex of
        // its own packet. The mask keeps metal ids, which can pass 511, inside the table.
        for (size_t k = 0; k < own; ++k) slots[v[k].id & 0x1ff] = colours[k];
        for (size_t k = own; k < v.size(); ++k) colours[k] = slots[v[k].id & 0x1ff];
        out.push_back(std::move(colours));
    }
    return out;
}

}  // namespace qz::formats
