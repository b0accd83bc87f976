/*
 * Builds one thruster moby's flame as three primitive groups from the held model's joints, the
 * moby's pvars and the level's flame tables. Two joints give a local frame, table offsets are
 * placed in it at a scale read from the pvars, and the results go out as quads and strip pieces.
 * The glow has a frame of its own, turned to the eye. Builds on the same cell share its scroll
 * uvs, so the cell is filled beforehand and its lock is held while they are moved and read.
 */
#include "qz-engine/src/thruster_render/flame_prims.hpp"

#include <algorithm>
#include <bit>

#include "core/src/checked.hpp"
#include "qz-engine/src/sea_render/strips.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"

namespace qz::engine {

namespace {

// These are byte offsets into the pvars, not word indexes. The last float read starts at 76 and
// ends at 80, which is kFlamePvarBytes, so one size check covers them all.
constexpr size_t kFlameSideWord = 4;
constexpr size_t kFlameOnWord = 8;
constexpr size_t kFlameStripScale = 32;
constexpr size_t kFlameQuadScale = 44;
constexpr std::array<size_t, 4> kFlameExtensions = {64, 68, 72, 76};
constexpr size_t kFlamePvarBytes = 80;
// Texture v falls by 0.025 a build and jumps back by 7 once below -7, about 280 builds for a full
// round.
constexpr float kFlameScrollStep = 0.025f;
constexpr float kFlameScrollWrap = 7.0f;
constexpr float kFlameQuadsBack = 0.075f;
constexpr float kFlameGlowBack = 0.13f;
constexpr float kFlameGlowSize = 0.1f;
constexpr uint32_t kFlameQuadColour = 0x80808080u;
constexpr uint32_t kFlameGlowColour = 0x7F2020FFu;

FxPoint3 fp_add(const FxPoint3& a, const FxPoint3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
FxPoint3 fp_sub(const FxPoint3& a, const FxPoint3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
FxPoint3 fp_scale(const FxPoint3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
FxPoint3 fp_cross(const FxPoint3& a, const FxPoint3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector stays zero instead of becoming NaN; flame_frame and the glow axes rely on this
// when their inputs coincide or are parallel.
FxPoint3 fp_unit(const FxPoint3& v) {
    const float length = game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}
// base + a X + b Y + c Z, in that order.
FxPoint3 fp_place(const FxPoint3& base, float a, const FxPoint3& x, float b, const FxPoint3& y, float c,
                  const FxPoint3& z) {
    FxPoint3 out{};
    for (size_t i = 0; i < 3; ++i) out[i] = base[i] + a * x[i] + b * y[i] + c * z[i];
    return out;
}

// Has no bounds check of its own: at + 4 must lie within the pvars, which thruster_flame_prims
// makes sure of before its first read.
uint32_t fp_word(const game::MobyRecord& m, size_t at) { return formats::load_le32(m.pvars.data() + at); }
float fp_float(const game::MobyRecord& m, size_t at) {
    return formats::ps2_to_ieee(formats::Ps2Float::from_bits(fp_word(m, at))).to_host();
}
float fp_lane(formats::Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
FxPoint3 fp_point(const std::array<formats::Ps2Float, 3>& p) { return {fp_lane(p[0]), fp_lane(p[1]), fp_lane(p[2])}; }

// The word pairs are stored as raw bits and are reinterpreted here, not converted. A pair word
// that could not be read is 0 and so becomes coordinate 0.0.
std::array<std::array<float, 2>, 4> fp_quad_uvs(const FlameTables& t) {
    std::array<std::array<float, 2>, 4> out{};
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 2; ++i) out[k][i] = std::bit_cast<float>(t.word_pairs[k][i]);
    return out;
}

// A flame quad of four corner offsets: corners 1 and 3 pulled back by their
// extensions.
std::array<FxPoint3, 4> fp_flame_quad(const FlameFrame& f, const FxPoint3& base, float k,
                                      const std::array<std::array<formats::Ps2Float, 3>, 4>& offsets, float e1,
                                      float e3) {
    std::array<FxPoint3, 4> out{};
    for (size_t c = 0; c < 4; ++c) {
        const FxPoint3 o = fp_point(offsets[c]);
        // The extension is subtracted after scaling, so it is a plain distance along -D, away from
        // P, whatever k is.
        const float e = c == 1 ? e1 : c == 3 ? e3 : 0.0f;
        out[c] = fp_place(base, o[0] * k, f.s, o[1] * k, f.u, o[2] * k - e, f.d);
    }
    return out;
}

}  // namespace

// S has no y component and is perpendicular to D, so U needs no normalising. For D = (1, 0, 0), S
// is (0, 0, 1) and U is (0, 1, 0). When D runs along y, S and U are both zero and the flame
// shrinks to a line.
FlameFrame flame_frame(const FxPoint3& p, const FxPoint3& q) {
    FlameFrame f;
    f.d = fp_unit(fp_sub(p, q));
    f.s = fp_unit({-f.d[2], 0.0f, f.d[0]});
    f.u = fp_cross(f.s, f.d);
    f.origin = q;
    return f;
}

std::vector<FxPrimGroup> thruster_flame_prims(FlameTableCell& cell, const ThrusterFlameView& view, uint64_t row,
                                              const FxPoint3& eye) {
    // The order of the checks matters: the row is tested before it indexes the mobys, the pvar
    // size before a word is read, and the attachment before held_item is dereferenced. They all
    // come before the scroll, so a flame that draws nothing does not move the uvs.
    if (!cell.tables || row >= view.mobys.size()) return {};
    const game::MobyRecord& m = view.mobys[row];
    if (m.pvars.size() < kFlamePvarBytes || fp_word(m, kFlameOnWord) == 0) return {};
    if (!game::hero_held_model_attached(view.hero) || view.hero.held_item->held_item_class != kThrusterClass) return {};
    const bool near_pair = fp_word(m, kFlameSideWord) != 0;
    const auto p = game::hero_weapon_joint(view.hero, view.model, near_pair ? 0 : 2);
    const auto q = game::hero_weapon_joint(view.hero, view.model, near_pair ? 1 : 3);
    if (!p || !q) return {};
    const FlameFrame f = flame_frame(*p, *q);
    const game::Ps2Vec& g = view.hero.gravity_direction;
    const FxPoint3 down{fp_lane(g.x), fp_lane(g.y), fp_lane(g.z)};

    // A lock poisoned by an earlier failure does not exist here; the lock
    // is held to the end of the build.
    const std::lock_guard<std::mutex> hold(cell.lock);
    const FlameTables& t = *cell.tables;
    // Steps count builds, not time. A v of -6.99 goes to -7.015 and wraps to -0.015, which keeps
    // the fraction and so the texture phase.
    for (std::array<float, 2>& uv : cell.scroll_uvs) {
        uv[1] = uv[1] - kFlameScrollStep;
        if (uv[1] < -kFlameScrollWrap) uv[1] = uv[1] + kFlameScrollWrap;
    }
    const auto quad_uvs = fp_quad_uvs(t);
    // The size is fixed up front because the references taken into it below must stay valid.
    std::vector<FxPrimGroup> out(3);

    FxPrimGroup& quads = out[0];
    quads.texture = kThrusterQuadsTexture;
    quads.mode = 1;
    const FxPoint3 b1 = fp_sub(*q, fp_scale(f.d, kFlameQuadsBack));
    const float k = fp_float(m, kFlameQuadScale);
    const std::array<uint32_t, 4> white{kFlameQuadColour, kFlameQuadColour, kFlameQuadColour, kFlameQuadColour};
    // Both quads share the base and scale, but each has its own transform block and its own pair
    // of extensions: 64 and 68 here, 72 and 76 for the second.
    push_quad(quads.buffers,
              fp_flame_quad(f, b1, k, t.transform_a, fp_float(m, kFlameExtensions[0]), fp_float(m, kFlameExtensions[1])),
              quad_uvs, white);
    push_quad(quads.buffers,
              fp_flame_quad(f, b1, k, t.transform_b, fp_float(m, kFlameExtensions[2]), fp_float(m, kFlameExtensions[3])),
              quad_uvs, white);

    FxPrimGroup& glow = out[1];
    glow.texture = kThrusterGlowTexture;
    glow.mode = 1;
    const FxPoint3 b2 = fp_sub(*q, fp_scale(f.d, kFlameGlowBack));
    // v points to the eye, w is across both v and gravity, and x completes the frame. With the eye
    // straight along gravity from b2, w and x are zero and the glow has no area.
    const FxPoint3 v = fp_unit(fp_sub(eye, b2));
    const FxPoint3 w = fp_unit(fp_cross(v, down));
    const FxPoint3 x = fp_cross(v, w);
    std::array<FxPoint3, 4> glow_corners{};
    for (size_t c = 0; c < 4; ++c) {
        const FxPoint3 o = fp_point(t.transform_a[c]);
        // Component 0 of the offset goes along the line of sight, 1 and 2 across it. An offset of
        // (0, 2, 0) ends 0.2 along w from b2; the pvar scales play no part.
        const FxPoint3 spread = fp_place({0.0f, 0.0f, 0.0f}, o[0], v, o[1], w, o[2], x);
        glow_corners[c] = fp_add(b2, fp_scale(spread, kFlameGlowSize));
    }
    push_quad(glow.buffers, glow_corners, quad_uvs,
              {kFlameGlowColour, kFlameGlowColour, kFlameGlowColour, kFlameGlowColour});

    FxPrimGroup& strip = out[2];
    strip.texture = kThrusterStripTexture;
    strip.mode = 1;
    const float scale = fp_float(m, kFlameStripScale);
    // The strip indexes the three arrays in step, so the shortest one limits them all.
    const size_t usable = std::min({t.positions.size(), t.colours.size(), cell.scroll_uvs.size()});
    std::vector<FxPoint3> points;
    points.reserve(usable);
    // All points are placed once before the strips are cut, since the two ranges overlap at points
    // 146 and 147.
    for (size_t i = 0; i < usable; ++i) {
        const FxPoint3 pt = fp_point(t.positions[i]);
        points.push_back(fp_place(*q, pt[0] * scale, f.s, pt[1] * scale, f.u, pt[2] * scale, f.d));
    }
    for (const auto& [first, end] : kThrusterStrips) {
        // With 100 usable points the first range becomes 0 to 100 and the second, starting at 146,
        // is skipped.
        const size_t cut = std::min(end, usable);
        if (first >= cut) continue;
        thruster_flame_strip(strip.buffers, points, cell.scroll_uvs, t.colours, {first, cut});
    }
    return out;
}

}  // namespace qz::engine
