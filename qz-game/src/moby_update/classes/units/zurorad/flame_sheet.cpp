// The zurorad flame's sheet and its draw list (see flame_sheet.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/flame_sheet.hpp"

#include <array>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

namespace zsheet_pv = zurorad_flame_pvar;
using FlameSheetVec = ZuroradFlameVec;

float flame_sheet_f32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}

uint8_t flame_sheet_u8(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return at(at(t.records, slot).pvars, offset);
}

float flame_sheet_length(const FlameSheetVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

FlameSheetVec flame_sheet_scaled(const FlameSheetVec& v, float k) { return {v[0] * k, v[1] * k, v[2] * k, v[3] * k}; }

FlameSheetVec flame_sheet_sum(const FlameSheetVec& a, const FlameSheetVec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
}

FlameSheetVec flame_sheet_diff(const FlameSheetVec& a, const FlameSheetVec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

FlameSheetVec flame_sheet_row(const Ps2Vec& r) { return {r.x.to_host(), r.y.to_host(), r.z.to_host(), r.w.to_host()}; }

// The colour word of a corner: red, green, blue, alpha from the low byte up.
uint32_t flame_sheet_colour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return uint32_t{red} | uint32_t{green} << 8 | uint32_t{blue} << 16 | uint32_t{alpha} << 24;
}

// The corner's alpha: A over the divisor truncated, 0 when the divisor
// truncates to 0 or lies beyond the integers.
uint8_t flame_sheet_alpha(int32_t a, float divisor) {
    // The divisor is truncated before dividing, so the alpha falls in steps: 200 over 2.7 gives
    // 200 / 2 = 100, and 200 over 3 gives 66. An infinite divisor, from a corner faded out
    // completely, ends as 0.
    const int32_t d = saturating_cast<int32_t>(divisor);
    if (d == 0 || divisor > 2147483520.0f) return 0;
    return wrapping_cast<uint8_t>(a / d);
}

}  // namespace

float zurorad_flame_wrap(float x) {
    // Takes whole turns off an angle so that the sine gets a small argument. 1.5 pi is 1.25 turns
    // after the shift, leaving 0.25 and so -0.5 pi. Truncation goes towards zero, so an angle
    // below -pi can come out as low as about -3 pi; its sine is still the same.
    const float turns = (x + host::kPi) / host::kTwoPi;
    return (turns - host::trunc_f32(turns)) * host::kTwoPi - host::kPi;
}

// Keeps the sign: 1.25 gives 0.25 and -1.25 gives -0.25, both a whole number away from x.
float zurorad_flame_frac(float x) { return x - host::trunc_f32(x); }

float zurorad_flame_lerp8(const std::array<float, 8>& values, float s) {
    // The eight values form a ring: s 0.3 is place 2.4, so 0.6 of value 2 plus 0.4 of value 3,
    // while s 1 is place 8 and comes back to value 0, so opposite edges of the sheet flicker
    // alike.
    const float s8 = 8.0f * s;
    const int32_t q = saturating_cast<int32_t>(s8);
    const float part = s8 - static_cast<float>(q);
    // q mod 8 and (q + 1) mod 8, kept in 0..7 whatever the sign of q.
    const int64_t q64 = q;
    const auto lo = static_cast<size_t>(((q64 % 8) + 8) % 8);
    const auto hi = static_cast<size_t>((((q64 + 1) % 8) + 8) % 8);
    return (1.0f - part) * at(values, lo) + part * at(values, hi);
}

// Builds a flat grid from the flame's rotation and its lengths, then pushes each point across,
// along and out of the plane by waves. The points are relative to the moby. Nothing is stored, so
// the frame hook and the draw hook get the same sheet from the same block and time.
ZuroradFlameSheet zurorad_flame_sheet(const MobyArray& t, uint64_t slot, float time) {
    const MobyRecord& m = at(t.records, slot);
    const uint32_t columns = flame_sheet_u8(t, slot, zsheet_pv::kColumns);
    const uint32_t rows = flame_sheet_u8(t, slot, zsheet_pv::kRows);
    const float fc_count = static_cast<float>(columns), fr_count = static_cast<float>(rows);

    const Ps2Mat4 axes = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    const FlameSheetVec r0 = flame_sheet_row(axes[0]), r2 = flame_sheet_row(axes[2]);

    const float width = flame_sheet_f32(t, slot, zsheet_pv::kWidth);
    const float lift = flame_sheet_f32(t, slot, zsheet_pv::kLift);
    const float left_top = flame_sheet_f32(t, slot, zsheet_pv::kLeftTop);
    const float right_top = flame_sheet_f32(t, slot, zsheet_pv::kRightTop);
    const FlameSheetVec half = flame_sheet_scaled(r0, width / 2.0f);
    const FlameSheetVec minus_half = flame_sheet_scaled(half, -1.0f);
    // The extra 0.01 keeps the corner off the base when left_top is 0; otherwise row_step would be
    // zero and give the particles and the light no direction to follow.
    const FlameSheetVec tl = flame_sheet_diff(flame_sheet_scaled(r2, 0.01f + left_top), half);
    const FlameSheetVec tr = flame_sheet_sum(flame_sheet_scaled(r2, 0.01f + right_top), half);
    FlameSheetVec w{}, v{};
    for (size_t k = 0; k < 4; ++k) {
        // One row's step down the left edge, and below it the right. With left_top 1.99 and 4 rows
        // the left edge drops 0.5 a row, and row 4 ends on the base.
        at(w, k) = (at(minus_half, k) - at(tl, k)) / fr_count;
        at(v, k) = (at(half, k) - at(tr, k)) / fr_count;
    }

    // The sheet's normal: (TR - TL) x w, made a unit.
    const FlameSheetVec e = flame_sheet_diff(tr, tl);
    FlameSheetVec n{e[1] * w[2] - e[2] * w[1], e[2] * w[0] - e[0] * w[2], e[0] * w[1] - e[1] * w[0], 0.0f};
    const float n_len = flame_sheet_length(n);
    // A sheet with no area has no normal; it stays zero and the wave out of the plane is then
    // skipped.
    n = n_len == 0.0f ? FlameSheetVec{} : FlameSheetVec{n[0] / n_len, n[1] / n_len, n[2] / n_len, 0.0f};
    const float n_size = flame_sheet_length(n);
    const float w_size = flame_sheet_length(w);

    std::array<float, 8> flicker{};
    for (size_t k = 0; k < 8; ++k) at(flicker, k) = flame_sheet_f32(t, slot, zsheet_pv::kFlicker + 4 * k);
    const float sway = host::sin_f32(zurorad_flame_wrap(flame_sheet_f32(t, slot, zsheet_pv::kSwayRate) * time));
    const float first = at(flicker, 0);

    const auto between = [&](uint64_t top, uint64_t bottom, float k) {
        const float a = flame_sheet_f32(t, slot, top);
        return a + (flame_sheet_f32(t, slot, bottom) - a) * k;
    };
    const float sway_amount = flame_sheet_f32(t, slot, zsheet_pv::kSwayAmount);
    const float k1 = flame_sheet_f32(t, slot, zsheet_pv::kWaveAcross),
                k2 = flame_sheet_f32(t, slot, zsheet_pv::kWaveDownUp);
    const float k3 = flame_sheet_f32(t, slot, zsheet_pv::kWaveDown),
                k4 = flame_sheet_f32(t, slot, zsheet_pv::kWaveAcrossUp);
    const float b1 = flame_sheet_f32(t, slot, zsheet_pv::kNormalAcross),
                b2 = flame_sheet_f32(t, slot, zsheet_pv::kNormalDown);
    const float col_weight = flame_sheet_f32(t, slot, zsheet_pv::kColumnWeight);
    const float row_weight = flame_sheet_f32(t, slot, zsheet_pv::kRowWeight);
    const float first_weight = flame_sheet_f32(t, slot, zsheet_pv::kFirstWeight);
    const float fall_across = flame_sheet_f32(t, slot, zsheet_pv::kFalloffAcross);
    const float fall_down = flame_sheet_f32(t, slot, zsheet_pv::kFalloffDown);

    ZuroradFlameSheet out;
    out.top_left = tl;
    out.row_step = w;
    out.lane_a = tl[3];
    out.lane_b = w[3];
    out.points.reserve((static_cast<size_t>(rows) + 1) * (static_cast<size_t>(columns) + 1));
    for (uint32_t i = 0; i <= rows; ++i) {
        const float fi = static_cast<float>(i);
        const float o = fi / fr_count;
        FlameSheetVec left{}, right{}, u{};
        for (size_t k = 0; k < 4; ++k) {
            at(left, k) = at(tl, k) + fi * at(w, k);
            at(right, k) = at(tr, k) + fi * at(v, k);
            at(u, k) = (at(right, k) - at(left, k)) / fc_count;
        }
        // Taken from the bottom row, which runs straight along the base, so particles and light
        // are offset straight across even when the top edge slopes.
        if (i == rows) out.column_step = u;
        const float u_size = flame_sheet_length(u);
        const float a0 = between(zsheet_pv::kTimeTop, zsheet_pv::kTimeBottom, o);
        const float a1 = between(zsheet_pv::kSideTop, zsheet_pv::kSideBottom, o);
        const float a2 = between(zsheet_pv::kUpTop, zsheet_pv::kUpBottom, o);
        const float a4 = between(zsheet_pv::kPhaseBTop, zsheet_pv::kPhaseBBottom, o);
        const float a3 = between(zsheet_pv::kPhaseATop, zsheet_pv::kPhaseABottom, fi / fc_count);
        const float row_flicker = zurorad_flame_lerp8(flicker, o);
        const float row_envelope = host::sin_f32(o * host::kPi);
        for (uint32_t j = 0; j <= columns; ++j) {
            const float fj = static_cast<float>(j);
            const float x = fj / fc_count;
            const float col_flicker = zurorad_flame_lerp8(flicker, x);
            const float col_envelope = host::sin_f32(x * host::kPi);
            // 0 at both sides and 1 in the middle, rounder than the plain sine: a quarter of the
            // way in it is about 0.84. The sine of pi can come out slightly below zero, so the
            // sign goes before the root.
            const float g = host::sqrt_f32(col_envelope < 0.0f ? -col_envelope : col_envelope);
            // The phase shared by all three waves. a0 is the row's own speed, so rows at different
            // heights can drift against each other, and the flicker values shift the phase
            // unevenly.
            const float p = (((sway_amount * sway + time * a0) + col_weight * col_flicker) + row_weight * row_flicker) +
                            first_weight * first;
            float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f, l = 0.0f;
            // d1 and d2 multiply the column and row steps, so dividing by the step's length makes
            // a1 and a2 plain distances: a1 0.2 with a step of 0.5 is 0.4 steps at full wave. g
            // holds the two sides still. A step of no length leaves its term at 0.
            if (u_size != 0.0f)
                d1 = host::cos_f32(zurorad_flame_wrap(k3 * o + ((a3 + p) + k1 * x))) * a1 * g * col_flicker / u_size;
            if (w_size != 0.0f)
                d2 = host::sin_f32(zurorad_flame_wrap(((a4 + p) + k2 * o) + k4 * x)) * a2 * g * col_flicker / w_size;
            // Both envelopes take part, so the sheet bulges only inside and all four of its edges
            // stay in the plane.
            if (n_size != 0.0f)
                d3 = col_envelope * row_envelope *
                     (b1 * host::sin_f32(zurorad_flame_wrap(p + k1 * x)) +
                      b2 * host::sin_f32(zurorad_flame_wrap(p + k3 * o))) /
                     n_size;
            // Lifts the middle into a tongue: with both top corners at 1 and lift 4, the middle of
            // the top row rises 3 more, to about 4. The rise shrinks to nothing at the bottom row
            // and at the sides.
            if (w_size != 0.0f) l = ((1.0f - x) * (lift - right_top) + (lift - left_top) * x) * g * (1.0f - o) / w_size;
            FlameSheetVec point{};
            for (size_t k = 0; k < 3; ++k) {
                const float base = at(left, k) + fj * at(u, k);
                at(point, k) = (((base + d1 * at(u, k)) + d2 * at(w, k)) + d3 * at(n, k)) + -l * at(w, k);
            }
            // Stored as a reciprocal because the draw hook divides the alpha by it. With both
            // falloffs at 0.5 a top corner has 0.5 * 0.5, so 4, a quarter of the alpha, while the
            // middle of the bottom row has 1. A product of 0 gives infinity, which
            // flame_sheet_alpha turns into 0.
            at(point, 3) =
                1.0f / ((fall_down * o + 1.0f - fall_down) * (fall_across * (g * g * g) + 1.0f - fall_across));
            out.points.push_back(point);
        }
    }
    return out;
}

std::vector<float> zurorad_flame_u_coords(const MobyArray& t, uint64_t slot, float su) {
    const uint32_t columns = flame_sheet_u8(t, slot, zsheet_pv::kColumns);
    // The repeat value divides: 4 columns and a repeat of 2 step by 0.125, so the sheet spans 0.5
    // of the texture. flame_start has already replaced a repeat of 0.
    const float step = (1.0f / static_cast<float>(columns)) / flame_sheet_f32(t, slot, zsheet_pv::kURepeat);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(columns) + 1);
    for (uint32_t j = 0; j <= columns; ++j) out.push_back(step * static_cast<float>(j) + su);
    return out;
}

std::vector<float> zurorad_flame_v_coords(const MobyArray& t, uint64_t slot, float sv) {
    const uint32_t rows = flame_sheet_u8(t, slot, zsheet_pv::kRows);
    const float step = (1.0f / static_cast<float>(rows)) / flame_sheet_f32(t, slot, zsheet_pv::kVRepeat);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(rows) + 1);
    for (uint32_t i = 0; i <= rows; ++i) out.push_back(step * static_cast<float>(i) + sv);
    return out;
}

uint64_t zurorad_flame_texture(const MobyArray& t, uint64_t slot, uint64_t frame) {
    uint8_t index = flame_sheet_u8(t, slot, zsheet_pv::kTexFirst);
    const uint8_t frames = flame_sheet_u8(t, slot, zsheet_pv::kTexFrames);
    if (frames != 0) {
        const int32_t counter = wrapping_cast<int32_t>(frame);
        // One more than the stored byte, so 0 means a new picture each tick and the division below
        // can't be by 0. First 10, 4 pictures and a hold of 2 show picture 12 at tick 7 and are
        // back at 10 at tick 12.
        const int32_t hold = int32_t{flame_sheet_u8(t, slot, zsheet_pv::kTexHold)} + 1;
        const int32_t step = (counter / hold) % int32_t{frames};
        index = wrapping_cast<uint8_t>(int32_t{index} + step);
    }
    const bool bank0 = (flame_sheet_u8(t, slot, zsheet_pv::kFlags) & 0x1u) != 0;
    return bank0 ? uint64_t{index} : uint64_t{index} + 40;
}

std::optional<FxPrimBatch> zurorad_flame_draw_hook(const MobyArray& t, const GameState& game, uint64_t slot) {
    if (slot >= t.size()) return std::nullopt;
    const MobyRecord& m = t.records[slot];
    if (m.pvars.size() <= 351) return std::nullopt;
    const uint32_t columns = flame_sheet_u8(t, slot, zsheet_pv::kColumns);
    const uint32_t rows = flame_sheet_u8(t, slot, zsheet_pv::kRows);
    // Both counts are divisors of the sheet and of its texture steps.
    if (columns == 0 || rows == 0) return std::nullopt;

    const float time = static_cast<float>(wrapping_cast<int32_t>(game.run_frame));
    const ZuroradFlameSheet sheet = zurorad_flame_sheet(t, slot, time);
    const float fade = flame_sheet_f32(t, slot, zsheet_pv::kFade);
    // The last factor is 1/128: a moby alpha of 128 leaves the scale as it is, so scale 100 at
    // fade 0.5 gives 50. Only the low byte is kept next, so a product above 255 wraps.
    const float alpha_f = static_cast<float>(m.alpha) *
                          (static_cast<float>(flame_sheet_u8(t, slot, zsheet_pv::kAlphaScale)) * fade) * 0.0078125f;
    const int32_t alpha = int32_t{wrapping_cast<uint8_t>(saturating_cast<int32_t>(alpha_f))};

    const std::array<uint8_t, 4> additive_blend{0, 2, 0, 1};
    bool additive = true;
    for (size_t k = 0; k < 4; ++k)
        additive = additive && flame_sheet_u8(t, slot, zsheet_pv::kBlend + k) == at(additive_blend, k);

    // Steady scrolling plus a swing back and forth; only the fraction is kept, so the offset stays
    // small however long the game runs.
    const float su =
        zurorad_flame_frac(flame_sheet_f32(t, slot, zsheet_pv::kUSpeed) * time +
                           flame_sheet_f32(t, slot, zsheet_pv::kUWobble) *
                               host::sin_f32(zurorad_flame_wrap(flame_sheet_f32(t, slot, zsheet_pv::kURate) * time)));
    const float sv =
        zurorad_flame_frac(flame_sheet_f32(t, slot, zsheet_pv::kVSpeed) * time +
                           flame_sheet_f32(t, slot, zsheet_pv::kVWobble) *
                               host::sin_f32(zurorad_flame_wrap(flame_sheet_f32(t, slot, zsheet_pv::kVRate) * time)));
    const std::vector<float> u = zurorad_flame_u_coords(t, slot, su);
    const std::vector<float> v = zurorad_flame_v_coords(t, slot, sv);

    const uint8_t red = flame_sheet_u8(t, slot, zsheet_pv::kRed);
    const uint8_t green = flame_sheet_u8(t, slot, zsheet_pv::kGreen);
    const uint8_t blue = flame_sheet_u8(t, slot, zsheet_pv::kBlue);
    const std::array<float, 3> origin{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
    const size_t across = static_cast<size_t>(columns) + 1;

    FxPrimBatch batch;
    batch.texture = zurorad_flame_texture(t, slot, game.run_frame);
    batch.flag_a = additive ? 1 : 0;
    batch.flag_b = 0;
    batch.prims.reserve(static_cast<size_t>(rows) * columns);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < columns; ++j) {
            // Corners go top left, top right, bottom left, bottom right. With 4 columns a row has
            // 5 points, so cell 1 of row 0 uses points 1, 2, 6 and 7.
            const std::array<size_t, 4> ri{i, i, i + 1, i + 1};
            const std::array<size_t, 4> cj{j, j + 1, j, j + 1};
            FxPrim q;
            for (size_t c = 0; c < 4; ++c) {
                const ZuroradFlameVec& pt = at(sheet.points, at(ri, c) * across + at(cj, c));
                at(q.uv, c) = {at(u, at(cj, c)), at(v, at(ri, c))};
                at(q.corners, c) = {pt[0] + origin[0], pt[1] + origin[1], pt[2] + origin[2]};
                at(q.colours, c) = flame_sheet_colour(red, green, blue, flame_sheet_alpha(alpha, pt[3]));
            }
            batch.prims.push_back(q);
        }
    }
    return batch;
}

}  // namespace qz::game
