// The zurorad flame's sheet and draw list: the grid against a plainly
// written model over random sheets, the flat quadrilateral when nothing
// moves it, the side columns that no wave moves, the angle wrap, the
// fraction and the eight-value blend, the texture index, the blend flag,
// the alpha of the corners, the scrolling coordinates and the guards that
// give no draw list.
#include "qz-game/src/moby_update/classes/units/zurorad/flame_sheet.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zflame_pv = zurorad_flame_pvar;

// Float pi as the sheet rounds it; twice it is the 6.2831855f of SheetModel::wrap. Slightly above
// true pi, so its sine is about -8.7e-8 and not 0, which matters at the right column and the
// bottom row.
constexpr float kSheetPi = 3.14159265f;

// Every float the sheet reads, by offset, with the grid's size and the
// moby's rotation.
struct SheetParams {
    // Counts of cells, not of points: a sheet of 8 x 6 has 9 x 7 = 63 points.
    uint8_t columns = 8, rows = 6;
    std::array<float, 3> rotation{};
    // Offset and value pairs. An offset should be listed once: get returns the first match, while
    // the writes in sheet_table leave the last, so a double entry would give the model and the
    // sheet different inputs.
    std::vector<std::pair<uint64_t, float>> floats;
    float get(uint64_t at) const {
        for (const auto& [o, v] : floats)
            if (o == at) return v;
        // An offset not listed reads 0, as it does in the block that sheet_table fills with zeros.
        return 0.0f;
    }
};

// The sheet offsets that carry floats.
constexpr std::array<uint64_t, 43> kSheetFloats{
    zflame_pv::kWidth,        zflame_pv::kLift,          zflame_pv::kTimeTop,      zflame_pv::kTimeBottom,
    zflame_pv::kSideTop,      zflame_pv::kSideBottom,    zflame_pv::kUpTop,        zflame_pv::kUpBottom,
    zflame_pv::kWaveAcross,   zflame_pv::kWaveDownUp,    zflame_pv::kWaveDown,     zflame_pv::kWaveAcrossUp,
    zflame_pv::kUSpeed,       zflame_pv::kUWobble,       zflame_pv::kURate,        zflame_pv::kVSpeed,
    zflame_pv::kVWobble,      zflame_pv::kVRate,         zflame_pv::kSwayAmount,   zflame_pv::kSwayRate,
    zflame_pv::kPhaseATop,    zflame_pv::kPhaseABottom,  zflame_pv::kPhaseBTop,    zflame_pv::kPhaseBBottom,
    zflame_pv::kURepeat,      zflame_pv::kVRepeat,       zflame_pv::kNormalAcross, zflame_pv::kNormalDown,
    zflame_pv::kLeftTop,      zflame_pv::kRightTop,      zflame_pv::kFlicker,      zflame_pv::kFlicker + 4,
    zflame_pv::kFlicker + 8,  zflame_pv::kFlicker + 12,  zflame_pv::kFlicker + 16, zflame_pv::kFlicker + 20,
    zflame_pv::kFlicker + 24, zflame_pv::kFlicker + 28,  zflame_pv::kColumnWeight, zflame_pv::kRowWeight,
    zflame_pv::kFirstWeight,  zflame_pv::kFalloffAcross, zflame_pv::kFalloffDown};

// Two records with the flame in slot 1, so slot 2 is the first one past the table. The position is
// off the origin in x, y and z, so that a draw list that forgot to add it would show; the sheet's
// own points are relative to the moby.
MobyArray sheet_table(const SheetParams& p) {
    MobyArray t;
    t.records.resize(2);
    MobyRecord& m = t.records[1];
    m.state = 1;
    m.position = {f(5.0f), f(-7.0f), f(2.0f), f(0.0f)};
    m.rotation = {f(p.rotation[0]), f(p.rotation[1]), f(p.rotation[2]), f(0.0f)};
    // The block is sized and zeroed before the writes below, which need its bytes to be there.
    m.pvars.assign(zflame_pv::kBlock, 0);
    m.pvars[zflame_pv::kColumns] = p.columns;
    m.pvars[zflame_pv::kRows] = p.rows;
    for (const auto& [at, v] : p.floats) pvar_write_f32(t, 1, at, f(v));
    return t;
}

// Draws a sheet from the generator in a fixed order: size, rotation, floats in the order of
// kSheetFloats, then the overrides. Adding a draw or moving one changes every sheet that follows
// it for the same seed.
SheetParams random_sheet(std::mt19937& rng) {
    std::uniform_real_distribution<float> any(-2.0f, 2.0f), small(-0.5f, 0.5f), unit(0.0f, 1.0f);
    SheetParams p;
    p.columns = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 9)(rng));
    p.rows = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 7)(rng));
    // Angles from -4 to 4, so some lie beyond half a turn either way.
    for (float& a : p.rotation) a = 2.0f * any(rng);
    for (const uint64_t at : kSheetFloats)
        p.floats.emplace_back(at, at >= zflame_pv::kFlicker && at < 176 ? unit(rng) : any(rng));
    // A second pass replaces the values that need a range. Width and side heights from 1 to 4 keep
    // the column and row steps away from zero length, and falloffs below 1 keep both factors of
    // the alpha divisor positive. The sideways and vertical amplitudes stay within 0.5.
    for (auto& [at, v] : p.floats) {
        if (at == zflame_pv::kWidth || at == zflame_pv::kLift) v = 1.0f + unit(rng) * 3.0f;
        if (at == zflame_pv::kLeftTop || at == zflame_pv::kRightTop) v = 1.0f + unit(rng) * 3.0f;
        if (at == zflame_pv::kFalloffAcross || at == zflame_pv::kFalloffDown) v = unit(rng);
        if (at == zflame_pv::kSideTop || at == zflame_pv::kSideBottom || at == zflame_pv::kUpTop ||
            at == zflame_pv::kUpBottom)
            v = small(rng);
    }
    return p;
}

// The sheet as its description reads, point by point.
struct SheetModel {
    // Held by reference: the parameters must outlive the model.
    const SheetParams& p;
    // In ticks: the draw hook's sheet at run_frame 10 is the sheet at time 10.
    float time;
    using V = std::array<float, 3>;

    // Moves the angle half a turn up, keeps the fraction of a turn and moves it back: 7.0 is 1.614
    // turns, keeps 0.614 and gives 0.717. The truncation is toward zero, so an angle below -pi
    // keeps a negative fraction and comes out below -pi; std::floor here would give another
    // result.
    static float wrap(float x) {
        const float q = (x + kSheetPi) / 6.2831855f;
        return (q - host::trunc_f32(q)) * 6.2831855f - kSheetPi;
    }
    // k is 0 to 7, one four-byte float each.
    float flick(int k) const { return p.get(zflame_pv::kFlicker + 4 * static_cast<uint64_t>(k)); }
    // Blends two neighbours of the eight flicker values, taken as a ring: s = 0.5625 gives 4.5,
    // half of value 4 and half of value 5. At s = 1, q is 8 and r is 0, so the result is value 0
    // again and both ends of a row or column flicker alike.
    float lerp8(float s) const {
        const int32_t q = saturating_cast<int32_t>(8.0f * s);
        const float r = 8.0f * s - static_cast<float>(q);
        return (1.0f - r) * flick(q % 8) + r * flick((q + 1) % 8);  // s in [0, 1]: q in 0..8
    }
    static float len(const V& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

    // Row i counts from the top, column j from the left; the result is the point relative to the
    // moby and, in lane 3, the divisor of its alpha. The grid test compares bits, so regrouping a
    // sum or a product here can change the last bit and fail it, even where the algebra is the
    // same.
    std::array<float, 4> point(int i, int j) const {
        const Ps2Mat4 m = matrix_from_euler_ps2({f(p.rotation[0]), f(p.rotation[1]), f(p.rotation[2])});
        // Matrix rows 0 and 2 are the sheet's across and up directions, x and z when the moby is
        // not rotated. Row 1 is not needed: the normal comes from the cross product below.
        const V r0{m[0].x.to_host(), m[0].y.to_host(), m[0].z.to_host()};
        const V r2{m[2].x.to_host(), m[2].y.to_host(), m[2].z.to_host()};
        const float W = p.get(zflame_pv::kWidth), h = p.get(zflame_pv::kLift);
        const float C = p.columns, N = p.rows;
        V H, TL, TR, w, v;
        // The bottom edge runs from -H to H through the moby's position, and the top corners stand
        // above its ends. Width 2 and both heights 3 without rotation give H = (1, 0, 0), TL =
        // (-1, 0, 3.01) and TR = (1, 0, 3.01). The added 0.01 leaves the side edges some length at
        // a height of 0.
        for (int k = 0; k < 3; ++k) {
            H[k] = r0[k] * (W / 2.0f);
            TL[k] = r2[k] * (0.01f + p.get(zflame_pv::kLeftTop)) - H[k];
            TR[k] = r2[k] * (0.01f + p.get(zflame_pv::kRightTop)) + H[k];
        }
        // Steps of one row down the left edge (w) and the right edge (v): N steps from a top
        // corner end at the bottom corner. They differ when the two heights do.
        for (int k = 0; k < 3; ++k) {
            w[k] = (-H[k] - TL[k]) / N;
            v[k] = (H[k] - TR[k]) / N;
        }
        const V e{TR[0] - TL[0], TR[1] - TL[1], TR[2] - TL[2]};
        // The sheet's normal, from the top edge and the left row step. A sheet without area keeps
        // a zero normal instead of dividing by zero, and d3 below tests for that.
        V n{e[1] * w[2] - e[2] * w[1], e[2] * w[0] - e[0] * w[2], e[0] * w[1] - e[1] * w[0]};
        const float nl = len(n);
        if (nl == 0.0f)
            n = {0, 0, 0};
        else
            n = {n[0] / nl, n[1] / nl, n[2] / nl};
        // One sway for the whole sheet: it depends on time alone.
        const float s = std::sin(wrap(p.get(zflame_pv::kSwayRate) * time));
        // O runs from 0 at the top row to 1 at the bottom, X from 0 at the left column to 1 at the
        // right.
        const float O = static_cast<float>(i) / N, X = static_cast<float>(j) / C;
        V L, U;
        // L is the row's point on the left edge and U its column step, found for each row because
        // the two edges need not be parallel.
        for (int k = 0; k < 3; ++k) {
            L[k] = TL[k] + static_cast<float>(i) * w[k];
            U[k] = ((TR[k] + static_cast<float>(i) * v[k]) - L[k]) / C;
        }
        // Values given for the top and the bottom row, blended linearly between them: 1 at the top
        // and 3 at the bottom give 2 at O = 0.5.
        auto lerp = [&](uint64_t top, uint64_t bottom, float by) {
            return p.get(top) + (p.get(bottom) - p.get(top)) * by;
        };
        const float a0 = lerp(zflame_pv::kTimeTop, zflame_pv::kTimeBottom, O),
                    a1 = lerp(zflame_pv::kSideTop, zflame_pv::kSideBottom, O);
        const float a2 = lerp(zflame_pv::kUpTop, zflame_pv::kUpBottom, O),
                    a4 = lerp(zflame_pv::kPhaseBTop, zflame_pv::kPhaseBBottom, O);
        // This blend goes by i over the column count, unlike the others: with 8 columns and 6 rows
        // the bottom row stands at 0.75, not 1.
        const float a3 = lerp(zflame_pv::kPhaseATop, zflame_pv::kPhaseABottom, static_cast<float>(i) / C);
        // The sines are 0 at the start of a row or column and 1 halfway, so they hold the borders
        // still. The fabs is needed at X = 1: the sine of kSheetPi is slightly negative and its
        // root would not be a number. There g is about 0.0003, so the right column is only nearly
        // still.
        const float fr = lerp8(O), er = std::sin(O * kSheetPi);
        const float fc = lerp8(X), ec = std::sin(X * kSheetPi), g = std::sqrt(std::fabs(ec));
        const float k1 = p.get(zflame_pv::kWaveAcross), k2 = p.get(zflame_pv::kWaveDownUp),
                    k3 = p.get(zflame_pv::kWaveDown), k4 = p.get(zflame_pv::kWaveAcrossUp);
        // The phase that the waves below share: sway, time at the row's own rate, and the flicker
        // of the column, the row and value 0.
        const float ph = p.get(zflame_pv::kSwayAmount) * s + time * a0 + p.get(zflame_pv::kColumnWeight) * fc +
                         p.get(zflame_pv::kRowWeight) * fr + p.get(zflame_pv::kFirstWeight) * flick(0);
        // The offsets are multiples of U, w and n, so each is divided by its vector's length to
        // make the amplitude a distance: with a step of 0.5 and an amplitude of 0.5, d1 peaks at 1
        // step. A vector of zero length gives no offset instead of a division by zero.
        const float lu = len(U), lw = len(w), ln = len(n);
        const float d1 = lu == 0 ? 0 : std::cos(wrap(k3 * O + (a3 + ph + k1 * X))) * a1 * g * fc / lu;
        const float d2 = lw == 0 ? 0 : std::sin(wrap(a4 + ph + k2 * O + k4 * X)) * a2 * g * fc / lw;
        const float d3 = ln == 0 ? 0
                                 : ec * er *
                                       (p.get(zflame_pv::kNormalAcross) * std::sin(wrap(ph + k1 * X)) +
                                        p.get(zflame_pv::kNormalDown) * std::sin(wrap(ph + k3 * O))) /
                                       ln;
        // Raises the middle of the sheet toward the lift height, most at the top row and not at
        // all at the bottom. With a lift of 4 and both side heights 3, the middle of the top row
        // rises by 1. It is subtracted below because w points down.
        const float l = lw == 0 ? 0
                                : ((1 - X) * (h - p.get(zflame_pv::kRightTop)) + (h - p.get(zflame_pv::kLeftTop)) * X) *
                                      g * (1 - O) / lw;
        std::array<float, 4> out{};
        for (int k = 0; k < 3; ++k)
            out[k] = L[k] + static_cast<float>(j) * U[k] + d1 * U[k] + d2 * w[k] + d3 * n[k] + -l * w[k];
        // The divisor grows toward the side columns by fa and toward the top row by fd. With fa =
        // 0.5 and fd = 0 it is 1 / 0.5 = 2 at the left side and 1 in the middle.
        const float fa = p.get(zflame_pv::kFalloffAcross), fd = p.get(zflame_pv::kFalloffDown);
        out[3] = 1.0f / ((fd * O + 1 - fd) * (fa * (g * g * g) + 1 - fa));
        return out;
    }
};

// The seed is fixed, so a failing run number can be repeated. Times are whole numbers up to
// 100000, which a float holds exactly. Comparing bits also tells 0 from -0, so the sheet and the
// model must do the same float operations in the same order.
TEST(ZuroradFlameSheet, GridMatchesThePlainModelOverRandomSheets) {
    std::mt19937 rng(671);
    for (int run = 0; run < 60; ++run) {
        const SheetParams p = random_sheet(rng);
        const float time = static_cast<float>(std::uniform_int_distribution<int>(1, 100000)(rng));
        const MobyArray t = sheet_table(p);
        const ZuroradFlameSheet sheet = zurorad_flame_sheet(t, 1, time);
        const SheetModel model{p, time};
        ASSERT_EQ(sheet.points.size(), size_t{p.rows + 1u} * (p.columns + 1u)) << run;
        for (int i = 0; i <= p.rows; ++i) {
            for (int j = 0; j <= p.columns; ++j) {
                const std::array<float, 4> want = model.point(i, j);
                // Points lie row by row, columns + 1 to a row.
                const ZuroradFlameVec& got = sheet.points[static_cast<size_t>(i * (p.columns + 1) + j)];
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k]))
                        << "run " << run << " point " << i << "," << j << " lane " << k << ": " << got[k] << " vs "
                        << want[k];
            }
        }
    }
}

// Nothing moves the sheet: the quadrilateral itself, upright on the moby
// without rotation (across along x, up along z), with the falloffs' alpha.
TEST(ZuroradFlameSheet, StillSheetIsTheFlatQuadrilateral) {
    // The wave count, the time rate and the flicker value are not 0 on purpose: they only shift
    // the phase, and with all wave amplitudes 0 a phase moves nothing. The lift equals both side
    // heights, so it raises nothing either.
    SheetParams p;
    p.columns = 4;
    p.rows = 2;
    p.floats = {{zflame_pv::kWidth, 2.0f},      {zflame_pv::kLift, 3.0f},          {zflame_pv::kLeftTop, 3.0f},
                {zflame_pv::kRightTop, 3.0f},   {zflame_pv::kFalloffAcross, 0.5f}, {zflame_pv::kFalloffDown, 0.25f},
                {zflame_pv::kWaveAcross, 2.0f}, {zflame_pv::kTimeTop, 1.0f},       {zflame_pv::kFlicker, 0.7f}};
    const MobyArray t = sheet_table(p);
    const ZuroradFlameSheet s = zurorad_flame_sheet(t, 1, 37.0f);
    ASSERT_EQ(s.points.size(), 15u);
    for (int i = 0; i <= 2; ++i) {
        for (int j = 0; j <= 4; ++j) {
            const ZuroradFlameVec& pt = s.points[static_cast<size_t>(i * 5 + j)];
            // The x steps are exact in binary and are compared exactly; 3.01 is not, so z gets a
            // tolerance.
            EXPECT_EQ(pt[0], -1.0f + 0.5f * static_cast<float>(j)) << i << "," << j;
            EXPECT_EQ(pt[1], 0.0f) << i << "," << j;
            EXPECT_NEAR(pt[2], 3.01f * (1.0f - static_cast<float>(i) / 2.0f), 1e-6f) << i << "," << j;
            const float g = std::sqrt(std::fabs(std::sin(static_cast<float>(j) / 4.0f * kSheetPi)));
            const float o = static_cast<float>(i) / 2.0f;
            EXPECT_NEAR(pt[3], 1.0f / ((0.25f * o + 0.75f) * (0.5f * g * g * g + 0.5f)), 1e-6f) << i << "," << j;
        }
    }
    EXPECT_NEAR(s.top_left[2], 3.01f, 1e-6f);
    EXPECT_EQ(s.top_left[0], -1.0f);
    EXPECT_NEAR(s.row_step[2], -3.01f / 2.0f, 1e-6f);
    EXPECT_EQ(s.column_step[0], 0.5f) << "the bottom row's step";
}

// The side column X = 0 has g = 0: no sideways, vertical or lift offset and
// no normal wave; the column stays on the left edge however the sheet waves.
TEST(ZuroradFlameSheet, LeftColumnStaysOnTheEdge) {
    // At X = 0 the sine is exactly 0, so each offset is a product with 0 and the positions can be
    // compared exactly. The right column could not be: its g is small but not 0.
    std::mt19937 rng(286);
    for (int run = 0; run < 10; ++run) {
        const SheetParams p = random_sheet(rng);
        const MobyArray t = sheet_table(p);
        const ZuroradFlameSheet s = zurorad_flame_sheet(t, 1, 500.0f + static_cast<float>(run));
        const float fa = p.get(zflame_pv::kFalloffAcross), fd = p.get(zflame_pv::kFalloffDown);
        for (int i = 0; i <= p.rows; ++i) {
            const ZuroradFlameVec& pt = s.points[static_cast<size_t>(i * (p.columns + 1))];
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(pt[k], s.top_left[k] + static_cast<float>(i) * s.row_step[k]) << run << "," << i;
            const float o = static_cast<float>(i) / static_cast<float>(p.rows);
            EXPECT_FLOAT_EQ(pt[3], 1.0f / ((fd * o + 1.0f - fd) * (1.0f - fa))) << run << "," << i;
        }
    }
}

TEST(ZuroradFlameSheet, WrapFracAndLerp8) {
    struct WrapCase {
        float x, want;
    };
    // For 4.712389 the shifted angle is 1.25 turns; the 0.25 kept is a quarter turn, and taking
    // off pi gives -pi / 2.
    const WrapCase wraps[] = {
        {0.0f, 0.0f},
        {1.5707964f, 1.5707964f},
        {4.712389f, -1.5707964f},
        {-1.0f, -1.0f},
        {7.0f, 7.0f - 6.2831855f},
        {-4.712389f, -4.712389f},  // below -pi the fraction keeps its sign: no turn added
    };
    for (const WrapCase& c : wraps) EXPECT_NEAR(zurorad_flame_wrap(c.x), c.want, 2e-6f) << c.x;

    struct FracCase {
        float x, want;
    };
    // The fraction keeps the sign of its input, which is what lets the texture coordinates scroll
    // below 0.
    const FracCase fracs[] = {{1.75f, 0.75f}, {-1.25f, -0.25f}, {3.0f, 0.0f}, {0.5f, 0.5f}};
    for (const FracCase& c : fracs) EXPECT_EQ(zurorad_flame_frac(c.x), c.want) << c.x;

    const std::array<float, 8> values{0, 1, 2, 3, 4, 5, 6, 7};
    struct LerpCase {
        float s, want;
    };
    // Sixteenths, so that the blends are exact. The last two go round the ring: past value 7 comes
    // value 0.
    const LerpCase lerps[] = {
        {0.0f, 0.0f}, {0.5f, 4.0f}, {0.5625f, 4.5f}, {0.9375f, 3.5f} /* half of 7, half of 0 */, {1.0f, 0.0f},
    };
    for (const LerpCase& c : lerps) EXPECT_EQ(zurorad_flame_lerp8(values, c.s), c.want) << c.s;
}

// ---- Draw list -------------------------------------------------------------------------

MobyArray draw_table(uint8_t columns, uint8_t rows) {
    // A sheet that does not move, since its amplitudes are 0 and its lift equals its side heights.
    // The across falloff of 0.5 makes the side divisor 2, on which the alpha tests rely.
    SheetParams p;
    p.columns = columns;
    p.rows = rows;
    p.floats = {{zflame_pv::kWidth, 2.0f},    {zflame_pv::kLift, 3.0f},         {zflame_pv::kLeftTop, 3.0f},
                {zflame_pv::kRightTop, 3.0f}, {zflame_pv::kURepeat, 2.0f},      {zflame_pv::kVRepeat, 1.0f},
                {zflame_pv::kFade, 0.5f},     {zflame_pv::kFalloffAcross, 0.5f}};
    MobyArray t = sheet_table(p);
    MobyRecord& m = t.records[1];
    m.alpha = 0x80;
    // Three different values, so that swapped channels show in the packed colour: 200 in the low
    // byte, then 100, then 50.
    m.pvars[zflame_pv::kRed] = 200;
    m.pvars[zflame_pv::kBlue] = 50;
    m.pvars[zflame_pv::kGreen] = 100;
    m.pvars[zflame_pv::kAlphaScale] = 100;
    m.pvars[zflame_pv::kTexFirst] = 7;
    return t;
}

TEST(ZuroradFlameSheet, DrawListIsOneQuadPerCellInRowOrder) {
    const MobyArray t = draw_table(4, 2);
    GameState game = game_state_new();
    // The tick is the sheet's time. The scroll speeds are 0, so the coordinates below start from 0
    // at any tick.
    game.run_frame = 10;
    const std::optional<FxPrimBatch> b = zurorad_flame_draw_hook(t, game, 1);
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->prims.size(), 8u);
    const ZuroradFlameSheet s = zurorad_flame_sheet(t, 1, 10.0f);
    const std::vector<float> u = zurorad_flame_u_coords(t, 1, 0.0f), v = zurorad_flame_v_coords(t, 1, 0.0f);
    // A = 128 x (100 x 0.5) / 128 = 50; the corner's alpha 50 / trunc(divisor).
    for (size_t i = 0; i < 2; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            const FxPrim& q = b->prims[i * 4 + j];
            // Corners go top left, top right, bottom left, bottom right: in pairs by row, not
            // around the quad.
            const std::array<std::pair<size_t, size_t>, 4> corners{{{i, j}, {i, j + 1}, {i + 1, j}, {i + 1, j + 1}}};
            for (size_t c = 0; c < 4; ++c) {
                const auto [ri, cj] = corners[c];
                const ZuroradFlameVec& pt = s.points[ri * 5 + cj];
                EXPECT_EQ(q.corners[c][0], pt[0] + 5.0f) << i << j << c;
                EXPECT_EQ(q.corners[c][1], pt[1] - 7.0f) << i << j << c;
                EXPECT_EQ(q.corners[c][2], pt[2] + 2.0f) << i << j << c;
                EXPECT_EQ(q.uv[c][0], u[cj]) << i << j << c;
                EXPECT_EQ(q.uv[c][1], v[ri]) << i << j << c;
                // The divisor is truncated before the integer division: in column 1 of 4 it is
                // about 1.25, which becomes 1 and leaves the alpha at 50. With this table it is at
                // least 1, so the test itself does not divide by zero.
                const uint32_t alpha = 50u / saturating_cast<uint32_t>(pt[3]);
                EXPECT_EQ(q.colours[c], 200u | 100u << 8 | 50u << 16 | alpha << 24) << i << j << c;
            }
        }
    }
    EXPECT_EQ(b->prims[0].colours[0] >> 24, 25u) << "the side column: divisor 2";
    EXPECT_EQ(b->prims[1].colours[0] >> 24, 50u / saturating_cast<uint32_t>(s.points[1][3]));
    EXPECT_EQ(b->texture, 47u) << "bank 1: index 7 + 40";
    EXPECT_EQ(b->flag_a, 0) << "blend selectors all 0: not additive";
    EXPECT_EQ(b->flag_b, 0);
}

TEST(ZuroradFlameSheet, NoDrawListForBadSlotsShortBlocksOrEmptyGrids) {
    GameState game = game_state_new();
    struct Case {
        const char* what;
        uint8_t columns, rows;
        size_t block;
        uint64_t slot;
        bool drawn;
    };
    // The first case is drawn with the same block size as the empty grids, so those fail for their
    // grid alone. 352 and 351 bytes are the two sides of the smallest block accepted.
    const Case cases[] = {
        {"a grid", 1, 1, 352, 1, true},
        {"no columns", 0, 6, 352, 1, false},
        {"no rows", 8, 0, 352, 1, false},
        {"351 bytes", 8, 6, 351, 1, false},
        {"slot past the table", 8, 6, 352, 2, false},
    };
    for (const Case& c : cases) {
        MobyArray t = draw_table(c.columns, c.rows);
        // Cut only after draw_table has written its fields, which need the full block.
        t.records[1].pvars.resize(c.block);
        EXPECT_EQ(zurorad_flame_draw_hook(t, game, c.slot).has_value(), c.drawn) << c.what;
    }
}

TEST(ZuroradFlameSheet, TextureIndexStepsThroughItsFrames) {
    struct Case {
        const char* what;
        uint8_t first, frames, hold, flags;
        uint64_t frame;
        uint64_t index;
    };
    // The step is the tick, taken as a signed 32-bit number, divided by hold + 1 and then modulo
    // the frame count, both rounding toward zero; it is added to the first index. Flag 0x1 selects
    // bank 0, and without it 40 is added, as in 3 + 40 = 43. In the wrapping case 254 + 3 = 257
    // becomes 1.
    const Case cases[] = {
        {"not animated, bank 1", 3, 0, 0, 0, 99, 43},
        {"one frame: fixed", 3, 1, 0, 0, 99, 43},
        {"bank 0", 3, 0, 0, 0x1, 99, 3},
        {"four frames, two ticks each: frame 10 is step 5, 5 mod 4", 3, 4, 1, 0x1, 10, 4},
        {"four frames, step 7", 3, 4, 1, 0x1, 15, 6},
        {"8-bit arithmetic wraps", 254, 4, 0, 0x1, 3, 1},
        {"a signed frame counter: -1 / 2 is 0", 3, 4, 1, 0x1, 0xFFFFFFFFull, 3},
        {"a signed frame counter: -3 mod 4 is -3", 10, 4, 0, 0x1, 0xFFFFFFFDull, 7},
    };
    for (const Case& c : cases) {
        MobyArray t = draw_table(1, 1);
        MobyRecord& m = t.records[1];
        m.pvars[zflame_pv::kTexFirst] = c.first;
        m.pvars[zflame_pv::kTexFrames] = c.frames;
        m.pvars[zflame_pv::kTexHold] = c.hold;
        m.pvars[zflame_pv::kFlags] = c.flags;
        EXPECT_EQ(zurorad_flame_texture(t, 1, c.frame), c.index) << c.what;
    }
}

TEST(ZuroradFlameSheet, AdditiveOnlyForItsBlendSelectors) {
    struct Case {
        std::array<uint8_t, 4> selectors;
        uint8_t additive;
    };
    // Each case after the first changes one selector of the additive set, a different one each
    // time, so a check that leaves one out fails.
    const Case cases[] = {
        {{0, 2, 0, 1}, 1}, {{0, 2, 0, 0}, 0}, {{1, 2, 0, 1}, 0}, {{0, 0, 0, 1}, 0}, {{0, 2, 1, 1}, 0}};
    GameState game = game_state_new();
    for (const Case& c : cases) {
        MobyArray t = draw_table(1, 1);
        for (size_t k = 0; k < 4; ++k) t.records[1].pvars[zflame_pv::kBlend + k] = c.selectors[k];
        EXPECT_EQ(zurorad_flame_draw_hook(t, game, 1)->flag_a, c.additive)
            << int(c.selectors[0]) << int(c.selectors[3]);
    }
}

TEST(ZuroradFlameSheet, AlphaFollowsOpacityScaleAndFade) {
    struct Case {
        const char* what;
        uint8_t opacity, scale;
        float fade;
        uint32_t corner;  // the alpha of corner 0 (divisor 2)
    };
    // Corner 0 gets opacity x scale x fade / 128, cut to a byte and then halved by its divisor:
    // 128 x 200 x 1 / 128 = 200 gives 100. The order matters in the overflowing case, where
    // halving 1016 before the cut would give 252 instead of 124.
    const Case cases[] = {
        {"half faded", 0x80, 100, 0.5f, 25},
        {"opaque, full", 0x80, 200, 1.0f, 100},
        {"faded out", 0x80, 200, 0.0f, 0},
        {"kept to its low byte: 2 x 255 x 255 / 128 = 1016 -> 248, / 2", 0xFF, 255, 2.0f, 124},
        {"fade not a number: 0", 0x80, 100, NAN, 0},
    };
    GameState game = game_state_new();
    for (const Case& c : cases) {
        MobyArray t = draw_table(2, 1);
        t.records[1].alpha = c.opacity;
        t.records[1].pvars[zflame_pv::kAlphaScale] = c.scale;
        // Replaces the fade of 0.5 that draw_table wrote.
        pvar_write_f32(t, 1, zflame_pv::kFade, f(c.fade));
        EXPECT_EQ(zurorad_flame_draw_hook(t, game, 1)->prims[0].colours[0] >> 24, c.corner) << c.what;
    }
}

// A divisor below 1 truncates to 0: the corner is left with no alpha
// rather than a division by zero.
TEST(ZuroradFlameSheet, CornerOfDivisorBelowOneHasNoAlpha) {
    MobyArray t = draw_table(2, 1);
    pvar_write_f32(t, 1, zflame_pv::kFalloffAcross, f(-2.0f));  // 1 / (1 x 3) at the side
    GameState game = game_state_new();
    const std::optional<FxPrimBatch> b = zurorad_flame_draw_hook(t, game, 1);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->prims[0].colours[0] >> 24, 0u);
    // Only the alpha falls to 0; the colour bytes are still packed as usual.
    EXPECT_EQ(b->prims[0].colours[0] & 0xFFFFFFu, 200u | 100u << 8 | 50u << 16);
}

TEST(ZuroradFlameSheet, CoordinatesScrollAndMayGoNegative) {
    MobyArray t = draw_table(4, 2);
    // The argument is the coordinate of the first column. A repeat of 2 divides the span, so the
    // whole width covers 0.5, from -0.25 to 0.25.
    const std::vector<float> u = zurorad_flame_u_coords(t, 1, -0.25f);
    ASSERT_EQ(u.size(), 5u);
    const std::array<float, 5> want_u{-0.25f, -0.125f, 0.0f, 0.125f, 0.25f};  // (1 / 4) / 2 a column
    for (size_t j = 0; j < 5; ++j) EXPECT_EQ(u[j], want_u[j]) << j;
    // A repeat of 1 over two rows: 0.5 a row. The coordinates pass 1 without being wrapped.
    const std::vector<float> v = zurorad_flame_v_coords(t, 1, 0.5f);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(v[2], 1.5f);

    // Scrolling backward: su = frac(-0.3 x T) < 0 at T = 1.
    pvar_write_f32(t, 1, zflame_pv::kUSpeed, f(-0.3f));
    // The first corner can be compared exactly: at tick 1 the product is -0.3 itself, its
    // truncated part is 0, and no wobble is set. The speed for v is still 0, so v starts at 0.
    GameState game = game_state_new();
    game.run_frame = 1;
    const std::optional<FxPrimBatch> b = zurorad_flame_draw_hook(t, game, 1);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->prims[0].uv[0][0], -0.3f);
    EXPECT_EQ(b->prims[0].uv[0][1], 0.0f);
}

}  // namespace
}  // namespace qz::game
