/*
 * Fills caller-owned records with geometry ready to draw. The ring builder works out its four
 * bands first and then walks the circle, so colour and height are computed once per band. The beam
 * and trail builders run only while the record's dirty byte is 1 and clear it, so a new line needs
 * that byte set again. The HUD projection reads the hero's angles and position from the context.
 */
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

namespace {

constexpr float kGeomPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;

uint8_t geom_byte(uint32_t c, int shift) { return static_cast<uint8_t>(c >> shift); }
int32_t geom_trunc(float x) { return saturating_cast<int32_t>(x); }
// Shifts by one turn only, so the input must lie within three half turns of zero to land between
// -pi and pi.
float geom_wrap_once(float a) {
    if (a >= kGeomPi) return (a + -kGeomPi) + -kGeomPi;
    if (a < -kGeomPi) return (a + kGeomPi) + kGeomPi;
    return a;
}
// Exponent 255 is an ordinary large number on the console but infinity or NaN on the host, so it
// becomes the largest finite float of the same sign.
Ps2Float geom_finite(Ps2Float v) {
    if ((v.bits & 0x7F800000u) != 0x7F800000u) return v;
    return Ps2Float{(v.bits & 0x80000000u) | 0x7F7FFFFFu};
}

// f is the band's place in its cycle, from 0 up to 1, and m raises alpha over the first quarter.
// With kAuraRing, f = 0.125 and fade = 0.5, alpha goes 128 * 0.875 = 112, then 56, then 28.
uint32_t ring_band_colour(const RingParams& p, float f, float fade) {
    const float m = 4.0f * f < 1.0f ? 4.0f * f : 1.0f;
    const float e = fade > 0.0f ? (fade < 1.0f ? fade : 1.0f) : 0.0f;  // NaN gives 0
    uint8_t rgb[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float a = float(geom_byte(p.colour_a, 8 * ch)), b = float(geom_byte(p.colour_b, 8 * ch));
        int32_t c = geom_trunc(b * f + a * (1.0f - f)) & 255;
        // Red, green and blue are blended with themselves, so apart from rounding only alpha dims.
        c = geom_trunc(float(c) * m + (1.0f - m) * float(c)) & 255;
        c = geom_trunc(float(c) * e + (1.0f - e) * float(c)) & 255;
        rgb[ch] = static_cast<uint8_t>(c);
    }
    const float aa = float(geom_byte(p.colour_a, 24)), ab = float(geom_byte(p.colour_b, 24));
    int32_t alpha = geom_trunc(ab * f + aa * (1.0f - f)) & 255;
    alpha = geom_trunc(float(alpha) * m + (1.0f - m) * 0.0f) & 255;
    alpha = geom_trunc(float(alpha) * e + (1.0f - e) * 0.0f) & 255;
    return fx_rgba(rgb[0], rgb[1], rgb[2], static_cast<uint8_t>(alpha));
}

}  // namespace

void fx_ring_strip_build(FxQuadBatch& out, const RingParams& p, const V3f& centre, float radius, float phase,
                         float fade) {
    // Rounded up so the circle closes: 30 degrees gives 12 segments and 48 quads, 50 degrees gives
    // 8 that overlap by 40. The step must be above 0.
    const uint32_t n = saturating_cast<uint32_t>(host::ceil_f32(360.0f / p.step));
    out.quads.clear();
    out.quads.reserve(size_t{n} * 4);
    struct Band {
        float radius, bottom, top, start;
        uint32_t colour;
    };
    std::array<Band, 4> bands{};
    const float zc = centre[2] + p.lift;
    for (int k = 0; k < 4; ++k) {
        // Bands sit a quarter cycle apart: phase 0.5 gives f = 0.5, 0.75, 0 and 0.25. A negative
        // phase would make f negative.
        const float t = phase + 0.25f * float(k);
        const float f = t - float(geom_trunc(t));
        Band& b = bands[size_t(k)];
        b.colour = ring_band_colour(p, f, fade);
        b.radius = p.spacing * float(k) + radius;
        b.bottom = zc - p.height * f;
        b.top = p.height * f + zc;
        // Each band is turned a quarter step further, 7.5 degrees for a step of 30, so the segment
        // edges do not line up.
        b.start = geom_wrap_once(((p.step * 0.25f) * float(k)) * kDegree + (-3.14159f));
    }
    const float a = p.step * kDegree;
    for (uint32_t i = 0; i < n; ++i) {
        for (const Band& b : bands) {
            const float theta = float(i) * a + b.start;
            const float x0 = host::cos_f32(theta) * b.radius + centre[0];
            const float y0 = host::sin_f32(theta) * b.radius + centre[1];
            const float x1 = host::cos_f32(a + theta) * b.radius + centre[0];
            const float y1 = host::sin_f32(a + theta) * b.radius + centre[1];
            FxQuad q;
            q.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
            q.corners = {{{x0, y0, b.bottom}, {x0, y0, b.top}, {x1, y1, b.bottom}, {x1, y1, b.top}}};
            q.colours = {b.colour, b.colour, b.colour, b.colour};
            out.quads.push_back(q);
        }
    }
    out.texture = kRingTexture;
    out.enabled = 1;
}

// Empties the caller's vector. Textures 5, 9, 5 give batch 5 with quads 0 and 2, then batch 9 with
// quad 1.
std::vector<FxQuadBatch> group_items_by_texture(std::vector<std::pair<FxQuad, uint64_t>>&& items) {
    std::vector<FxQuadBatch> batches;
    for (auto& [quad, texture] : items) {
        FxQuadBatch* into = nullptr;
        for (FxQuadBatch& b : batches)
            if (b.texture == texture) {
                into = &b;
                break;
            }
        if (into == nullptr) {
            batches.push_back({{}, texture, 1});
            into = &batches.back();
        }
        into->quads.push_back(quad);
    }
    items.clear();
    items.shrink_to_fit();
    return batches;
}

uint8_t beam_points_build(BeamRecord& beam, const V3f& start, const V3f& end) {
    if (beam.dirty != 1) return beam.dirty;
    beam.dirty = 0;
    V3f step{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const float l2 = (step[0] * step[0] + step[1] * step[1]) + step[2] * step[2];
    // Equal ends put every point on the start. From the origin toward (3, 4, 0) the step is (0.45,
    // 0.6, 0), and the line does not stop at the end point.
    if (l2 != 0.0f) {
        const float k = 0.75f / host::sqrt_f32(l2);
        for (float& c : step) c *= k;
    }
    beam.start = start;
    V3f at = start;
    for (V3f& point : beam.main_path) {
        at = {at[0] + step[0], at[1] + step[1], at[2] + step[2]};
        point = at;
    }
    beam.jitter.fill(0.0f);
    beam.side.fill({0.0f, 0.0f, 0.0f});
    beam.wave.fill(0.0f);
    // lightning_beam_update takes -1 as run out and rebuilds the branch on its next call.
    beam.branch_timer.fill(-1);
    beam.phase.fill(0.0f);
    return 1;
}

void thruster_trail_points(TrailRecord& trail, const V3f& start, const V3f& direction) {
    if (trail.dirty != 1) return;
    trail.dirty = 0;
    // The direction is not normalised, so it must be a unit vector for points to lie one segment
    // apart. A length of 6 gives 0.5 and a last point 5.5 behind the start.
    trail.segment = trail.length / 12.0f;
    const V3f d{direction[0] * -trail.segment, direction[1] * -trail.segment, direction[2] * -trail.segment};
    trail.start = start;
    V3f at = start;
    for (V3f& point : trail.points) {
        at = {at[0] + d[0], at[1] + d[1], at[2] + d[2]};
        point = at;
    }
    for (auto& s : trail.steps) s = {d[0], d[1], d[2], 0.0f};
    trail.cleared = {};
    trail.cleared_word = 0;
}

void world_to_hud_point(HudPoint& out, const ServicesContext& ctx, const V3f& point, int32_t y_offset) {
    const std::array<Ps2Float, 3>& angles = ctx.hero.view_angles;
    const formats::Ps2Mat34 m =
        formats::euler_to_matrix(geom_finite(angles[0]), geom_finite(angles[1]), geom_finite(angles[2]));
    const auto e = [&m](int r, int c) { return m[size_t(r)][c].to_host(); };
    const Ps2Vec& hero = ctx.view_position;  // the context's hero point
    const float dx = point[0] - hero.x.to_host(), dy = point[1] - hero.y.to_host(), dz = point[2] - hero.z.to_host();
    const float depth = (e(0, 1) * dy + e(0, 0) * dx) + e(0, 2) * dz;
    // x and y keep their old values here, so visible has to be checked first.
    if (depth <= 0.0f) {
        out.visible = 0;
        return;
    }
    const float s = ctx.game.hud_projection_factor.to_host();
    const float u = (e(1, 0) * dx + e(1, 1) * dy) + e(1, 2) * dz;
    const float v = (e(2, 1) * dy + e(2, 0) * dx) + e(2, 2) * dz;
    // The minus signs flip both axes: with s = 1, u / depth = 0.5 gives x = 128, and v / depth =
    // 0.1 gives y = 181 before the offset.
    out.x = geom_trunc((256.0f / (s * -1.0f)) * (u / depth) + 256.0f);
    out.y = strict_add(geom_trunc((208.0f / (s * -0.775f)) * (v / depth) + 208.0f), y_offset);
    out.visible = 1;
}

}  // namespace qz::game
