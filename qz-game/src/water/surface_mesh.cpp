#include "qz-game/src/water/surface_mesh.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

namespace {

constexpr Ps2Float kSurfaceLightPivot = Ps2Float::from_bits(0x3f12b021);  // 0.573
constexpr Ps2Float kSurfaceLightGain = Ps2Float::from_bits(0x40500000);   // 3.25
constexpr Ps2Float kSurfaceGreyBias = Ps2Float::from_bits(0x47800040);    // 65536.5

Ps2Float surface_height(std::span<const uint32_t, kWaterGridPoints> buffer, size_t row, size_t column) {
    return Ps2Float{buffer[row * kWaterGridSide + column]};
}

Ps2Vec surface_neg(const Ps2Vec& v) { return {-v.x, -v.y, -v.z, -v.w}; }

// Scroll words stay within [0, 1].
Ps2Float surface_wrap_scroll(Ps2Float s) {
    if (static_cast<int32_t>(s.bits) > 0x3f800000) s = s - ps2::kOne;
    if (s.negative() && s.exponent() != 0) s = s + ps2::kOne;
    return s;
}

// Phases stay within [-pi, pi).
Ps2Float surface_wrap_phase(Ps2Float p) {
    if (static_cast<int32_t>(p.bits) > 0x40490fda) return (p - ps2::kPi) - ps2::kPi;
    if (p.negative() && (p.bits & ps2::kMagnitude) > 0x40490fdbu) return (p + ps2::kPi) + ps2::kPi;
    return p;
}

}  // namespace

Ps2Float water_env_uv(const WaterBodies& w, const Ps2Vec& reflection, int component) {
    return (reflection[component] * w.constant_09) * ps2::kHalf + ps2::kHalf;
}

WaterSurfaceMesh water_body_surface_mesh(const WaterBodies& w, uint64_t index, const std::array<Ps2Float, 3>& camera) {
    const WaterBody& body = qz::at(w.bodies, index);
    const auto buffer = body.heights(w.shown);
    const WaterBodyConstants& k = w.constants;
    const Ps2Float base = body.f32(water_word::kBaseHeight);
    const Ps2Float ox = body.f32(water_word::kOriginX) + k.offset_x;
    const Ps2Float oy = body.f32(water_word::kOriginY) + k.offset_y;
    const Ps2Float cw = k.cell_width, ch = k.cell_height;
    const Ps2Vec eye{formats::ps2_flush_zero(camera[0]), formats::ps2_flush_zero(camera[1]),
                     formats::ps2_flush_zero(camera[2]), ps2::kZero};
    const Ps2Vec light{w.light[0], w.light[1], w.light[2], ps2::kZero};

    WaterSurfaceMesh mesh;
    mesh.positions.resize(kWaterMeshVertices);
    mesh.colours.resize(kWaterMeshVertices);
    mesh.env_uvs.resize(kWaterMeshVertices);
    Ps2Float y = oy;
    for (size_t i = 0; i < kWaterMeshSide; ++i) {
        Ps2Float x = ox;
        for (size_t j = 0; j < kWaterMeshSide; ++j) {
            const size_t v = kWaterMeshSide * i + j;
            const Ps2Float c = surface_height(buffer, i + 1, j + 1);
            mesh.positions[v] = {ps2_to_ieee(x), ps2_to_ieee(y), ps2_to_ieee(c + base)};

            const Ps2Float n = surface_height(buffer, i + 2, j + 1), e = surface_height(buffer, i + 1, j + 2);
            const Ps2Float s = surface_height(buffer, i, j + 1), west = surface_height(buffer, i + 1, j);
            const Ps2Vec a1{ps2::kZero - cw, ch, n - e, ps2::kZero}, b1{ps2::kZero, ps2::kZero - ch, c - n, ps2::kZero};
            const Ps2Vec a2{ps2::kZero + cw, ps2::kZero - ch, s - west, ps2::kZero}, b2{ps2::kZero, ch, c - s, ps2::kZero};
            const Ps2Vec p1 = formats::ps2_cross(a1, b1), p2 = formats::ps2_cross(a2, b2);
            const Ps2Vec normal{p1.x + p2.x, p1.y + p2.y, p1.z + p2.z, ps2::kZero};
            const Ps2Float kn =
                formats::ps2_rsqrt(ps2::kOne, (normal.x * normal.x + normal.y * normal.y) + normal.z * normal.z);
            const Ps2Vec N{normal.x * kn, normal.y * kn, normal.z * kn, ps2::kZero};
            const Ps2Vec d{eye.x - x, eye.y - y, eye.z - (c + base), ps2::kZero};
            const Ps2Float kv = formats::ps2_rsqrt(ps2::kOne, (d.x * d.x + d.y * d.y) + d.z * d.z);
            const Ps2Vec V{d.x * kv, d.y * kv, d.z * kv, ps2::kZero};

            const Ps2Vec minus_n = surface_neg(N), minus_v = surface_neg(V);
            Ps2Float t = (minus_n.x * light.x + minus_n.y * light.y) + minus_n.z * light.z;
            t = ((t - kSurfaceLightPivot) * kSurfaceLightGain) + kSurfaceLightPivot;
            if (t.negative() && (t.bits & ps2::kMagnitude) != 0) t = ps2::kZero;
            if (t > ps2::kOne) t = ps2::kOne;
            const uint32_t grey = (t + kSurfaceGreyBias).bits & 0xFFu;
            mesh.colours[v] = grey * 0x010101u;

            const Ps2Float q = (minus_n.x * minus_v.x + minus_n.y * minus_v.y) + minus_n.z * minus_v.z;
            Ps2Vec r = V;
            if (!q.negative()) {
                for (int lane = 0; lane < 3; ++lane) {
                    Ps2Float p = minus_n[lane] * q - minus_v[lane];
                    p = p + p;
                    r[lane] = minus_v[lane] + p;
                }
            }
            mesh.env_uvs[v] = {ps2_to_ieee(water_env_uv(w, r, 0)), ps2_to_ieee(water_env_uv(w, r, 1))};
            x = x + cw;
        }
        y = y + ch;
    }

    const uint32_t edges = body.words[water_word::kEdgeFlags] & 0xFFu;
    const Ps2Float still = ps2_to_ieee(base);
    for (size_t a = 0; a < kWaterMeshSide; ++a) {
        if (edges & 1u) mesh.positions[a][2] = still;
        if (edges & 2u) mesh.positions[kWaterMeshSide * a + 16][2] = still;
        if (edges & 4u) mesh.positions[272 + a][2] = still;
        if (edges & 8u) mesh.positions[kWaterMeshSide * a][2] = still;
    }
    return mesh;
}

std::array<std::array<Ps2Float, 2>, kWaterTexturePoints> water_body_uv_step(WaterBodies& w, uint64_t index) {
    using namespace water_word;
    WaterBody& body = qz::at(w.bodies, index);
    (void)qz::at(w.uv_points, kWaterTexturePoints - 1);
    (void)qz::at(w.uv_point_flags, kWaterTexturePoints - 1);
    auto word = [&](size_t i) { return body.f32(i); };
    body.words[kScrollU] = surface_wrap_scroll(word(kScrollU) + word(kScrollSpeedU)).bits;
    body.words[kScrollV] = surface_wrap_scroll(word(kScrollV) + word(kScrollSpeedV)).bits;
    body.words[kPhaseA] = surface_wrap_phase(word(kPhaseA) + word(kPhaseSpeedA)).bits;
    body.words[kPhaseB] = surface_wrap_phase(word(kPhaseB) + word(kPhaseSpeedB)).bits;
    const formats::Ps2SinCos a = formats::ps2_sincos(word(kPhaseA)), b = formats::ps2_sincos(word(kPhaseB));
    const Ps2Float amplitude = word(kWobble), su = word(kScrollU), sv = word(kScrollV);
    std::array<std::array<Ps2Float, 2>, kWaterTexturePoints> out{};
    for (size_t i = 0; i < kWaterTexturePoints; ++i) {
        const auto [bu, bv] = w.uv_points[i];
        if (w.uv_point_flags[i] != 0) {
            out[i] = {ps2_to_ieee(bu + (su + amplitude * b.cos)), ps2_to_ieee((bv + sv) + amplitude * b.sin)};
        } else {
            out[i] = {ps2_to_ieee(bu + (su + amplitude * a.cos)), ps2_to_ieee(bv + (sv + amplitude * a.sin))};
        }
    }
    return out;
}

}  // namespace qz::game
