// The dodiv shimmer film: the corner sum in its grouping, the waves'
// modulus and angle, the six layers (their flags, colours, texture
// coordinates and corners) against a plain model, the range, the panel's
// values through the effect dispatcher, and the layers over 600 frames,
// pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/airlock.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

constexpr uint16_t kShimmerRecord = 456;

// Comparing bit patterns is stricter than comparing floats: +0 and -0 count as different, and a
// result that is one rounding step off fails.
uint32_t air_bits(float v) { return std::bit_cast<uint32_t>(v); }

// A panel turned a little about z, at (30, 40, 2).
DodivAirlockFrame air_panel() {
    // 0.8 and 0.6 satisfy c*c + s*s = 1, so to within rounding the rows stay unit length and at
    // right angles, and the frame turns the panel without stretching it.
    const float c = 0.8f, s = 0.6f;
    DodivAirlockFrame f;
    f.rows = {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    f.position = {30.0f, 40.0f, 2.0f};
    return f;
}

// The corner as the rule writes it.
DodivAirlockRow air_model_corner(const DodivAirlockRow& p, const DodivAirlockFrame& f, float width, float height,
                                 float offset) {
    // Width scales x and height scales z, but y is shifted by the offset and not scaled. With both
    // scales 0 a corner still lands at position + (y + offset) * row 1.
    const float xs = p[0] * width, ys = p[1] + offset, zs = p[2] * height;
    DodivAirlockRow out{};
    for (int l = 0; l < 3; ++l) {
        // The order of these sums is part of the rule. Float addition is not associative and the
        // results are compared bit for bit, so regrouping the terms here can make the tests fail.
        const float inner = ys * f.rows[1][l] + xs * f.rows[0][l];
        out[l] = f.position[l] + (zs * f.rows[2][l] + inner);
    }
    return out;
}

TEST(DodivAirlock, CornersSumInTheirGrouping) {
    struct Case {
        const char* what;
        DodivAirlockRow local;
        DodivAirlockFrame frame;
        float width, height, offset;
    };
    // Floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8 and adding -1e8 leaves 0. Summed
    // left to right from z', -1e8 + 1e8 + 1 would give 1. The position is left at its default,
    // which the expected 0 needs to be zero.
    DodivAirlockFrame grouped;  // x' r0 = 1, y' r1 = 1e8, z' r2 = -1e8 on lane 0
    grouped.rows = {{{1.0f, 0, 0}, {1e8f, 0, 0}, {-1e8f, 0, 0}}};
    const Case cases[] = {
        {"a turned panel", {-5.0f, -0.25f, 5.0f}, air_panel(), 2.0f, 1.5f, 0.3f},
        {"the far corner", {5.0f, -0.25f, 6.0f}, air_panel(), 0.75f, 3.0f, 0.5f},
        {"zero scales collapse onto the offset line", {5.0f, -0.25f, 6.0f}, air_panel(), 0.0f, 0.0f, 0.1f},
        {"z' r2 + (y' r1 + x' r0), not left to right", {1.0f, 1.0f, 1.0f}, grouped, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DodivAirlockRow got = dodiv_airlock_corner(c.local, c.frame, c.width, c.height, c.offset);
        const DodivAirlockRow want = air_model_corner(c.local, c.frame, c.width, c.height, c.offset);
        for (int l = 0; l < 3; ++l) EXPECT_EQ(air_bits(got[l]), air_bits(want[l])) << l;
    }
    // A literal expected value, so the grouping is also pinned without going through the model
    // above.
    EXPECT_EQ(dodiv_airlock_corner({1, 1, 1}, grouped, 1, 1, 0)[0], 0.0f) << "1e8 + 1 rounds to 1e8 first";
}

TEST(DodivAirlock, WavesRunOverThePeriodsMultipleOf360) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint64_t frame;
        float period;
        bool sine;
        float angle;  // the angle the wave is taken of
    };
    // The modulus is period * 360 cut to an integer and held between 1 and 2147483647. The angle
    // in degrees is (frame % modulus) / period - 180. For period 2.0 the modulus is 720: frame 360
    // gives 360 / 2 - 180 = 0 degrees, and frame 720 wraps to 0 and gives -180 again. For 1e30 the
    // product does not fit in 32 bits, so it has to be capped before the frame is reduced by it.
    const Case cases[] = {
        {"frame 0: -pi", 0, 2.0f, true, -180.0f * 0.017453292f},
        {"frame 0, cosine", 0, 2.6f, false, -180.0f * 0.017453292f},
        {"half way round", 360, 2.0f, true, (360.0f / 2.0f - 180.0f) * 0.017453292f},
        {"a whole period wraps to 0", 720, 2.0f, true, -180.0f * 0.017453292f},
        {"2.52 x 360 = 907.2 truncates to 907", 907, 2.52f, false, -180.0f * 0.017453292f},
        {"one before", 906, 2.52f, false, (906.0f / 2.52f - 180.0f) * 0.017453292f},
        {"a period under 1/180: modulus 1", 12345, 0.004f, true, (0.0f / 0.004f - 180.0f) * 0.017453292f},
        {"a huge period: the largest modulus", 5000000000ull, 1e30f, true,
         (float(5000000000ull % 2147483647ull) / 1e30f - 180.0f) * 0.017453292f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float want = c.sine ? host::sin_f32(c.angle) : host::cos_f32(c.angle);
        EXPECT_EQ(air_bits(dodiv_airlock_wave(c.frame, c.period, c.sine)), air_bits(want));
    }
    // 33 % 1 is 0, and 0 / NaN is NaN. The check uses isnan because a NaN compares unequal even to
    // itself.
    EXPECT_TRUE(std::isnan(dodiv_airlock_wave(33, nan, true))) << "a NaN period: modulus 1, a NaN angle";
    // The float angle is not exactly -pi, so the sine is a tiny value and needs a tolerance, while
    // the cosine rounds to exactly -1.
    EXPECT_NEAR(dodiv_airlock_wave(0, 2.0f, true), 0.0f, 1e-6f);
    EXPECT_EQ(dodiv_airlock_wave(0, 2.0f, false), -1.0f);
}

// The layers as the rule builds them, given each layer's two waves.
std::vector<FxPrimBatch> air_model_layers(const DodivAirlockFrame& f, float width, float height,
                                          const std::vector<std::array<float, 2>>& waves,
                                          const std::vector<uint32_t>& colours) {
    std::vector<FxPrimBatch> out;
    // Corners go low z then high z at x = -5, then the same at x = 5; the texture coordinates and
    // colours below follow this order. The film spans z 0 to 5 and the fade strip 5 to 6, so film
    // corners 1 and 3 coincide with fade corners 0 and 2.
    const DodivAirlockRow film[4] = {{-5, -0.25f, 0}, {-5, -0.25f, 5}, {5, -0.25f, 0}, {5, -0.25f, 5}};
    const DodivAirlockRow fade[4] = {{-5, -0.25f, 5}, {-5, -0.25f, 6}, {5, -0.25f, 5}, {5, -0.25f, 6}};
    for (size_t i = 0; i < waves.size(); ++i) {
        const float t = waves[i][0], w = waves[i][1];
        // A wave from -1 to 1 slides a texture window of fixed width 0.5. At w = -1 it runs from
        // 0.125 to 0.625, at w = 1 from 0.375 to 0.875. The fade strip adds 0.125 more, so the
        // coordinates stay between 0.125 and 1.
        const float tl = t * 0.125f + 0.25f, th = t * 0.125f + 0.75f, wl = w * 0.125f + 0.25f,
                    wh = w * 0.125f + 0.75f;
        // The layers are stacked along row 1 of the frame, 0.1 apart: with y at -0.25, layer 0
        // sits at -0.25 and layer 5 at about 0.25. The offset is a product, not a running sum,
        // which could round differently.
        const float offset = float(i) * 0.1f;
        FxPrimBatch b;
        b.texture = 44;
        b.flag_a = 1;
        b.flag_b = uint8_t(i % 2);
        FxPrim a, c;
        a.uv = {{{tl, wl}, {tl, wh}, {th, wl}, {th, wh}}};
        // The strip starts at wh, where the film's window ends, so the texture runs on across the
        // shared edge without a jump.
        c.uv = {{{tl, wh}, {tl, wh + 0.125f}, {th, wh}, {th, wh + 0.125f}}};
        for (int k = 0; k < 4; ++k) {
            a.corners[k] = air_model_corner(film[k], f, width, height, offset);
            c.corners[k] = air_model_corner(fade[k], f, width, height, offset);
        }
        a.colours = {colours[i], colours[i], colours[i], colours[i]};
        // The two corners on the outer edge drop the low three bytes to zero and keep the top byte
        // at 0x80, the same top byte as the layer colours the tests pass in.
        c.colours = {colours[i], 0x80000000u, colours[i], 0x80000000u};
        b.prims = {a, c};
        out.push_back(b);
    }
    return out;
}

void air_expect_same(const std::vector<FxPrimBatch>& got, const std::vector<FxPrimBatch>& want) {
    // A failed ASSERT returns from this helper before the loop can index past the end of the
    // shorter list; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].texture, want[i].texture);
        EXPECT_EQ(got[i].flag_a, want[i].flag_a);
        EXPECT_EQ(got[i].flag_b, want[i].flag_b);
        ASSERT_EQ(got[i].prims.size(), 2u);
        for (size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(got[i].prims[p].colours, want[i].prims[p].colours);
            for (int k = 0; k < 4; ++k) {
                for (int l = 0; l < 2; ++l)
                    EXPECT_EQ(air_bits(got[i].prims[p].uv[k][l]), air_bits(want[i].prims[p].uv[k][l])) << p << k;
                for (int l = 0; l < 3; ++l)
                    EXPECT_EQ(air_bits(got[i].prims[p].corners[k][l]), air_bits(want[i].prims[p].corners[k][l]))
                        << p << k;
            }
        }
    }
}

TEST(DodivAirlock, AtFrameZeroEveryWaveStartsFromMinusPi) {
    // At -pi a sine gives (about) 0 and a cosine -1: the first waves of
    // layers 0, 3 and 5 and the second of layers 0 and 1 are sines.
    const float s = host::sin_f32(-180.0f * 0.017453292f), c = host::cos_f32(-180.0f * 0.017453292f);
    ASSERT_EQ(c, -1.0f);
    // Frame 0 leaves a remainder of 0 for any modulus, so the periods drop out and this table
    // checks the choice of sine or cosine alone. Layer 1, {c, s}, has its first coordinate from
    // 0.125 to 0.625 and its second from about 0.25 to 0.75.
    const std::vector<std::array<float, 2>> waves = {{s, s}, {c, s}, {c, c}, {s, c}, {c, c}, {s, c}};
    // Layer 0 has a colour of its own; layers 1, 3 and 5 share one, and layers 2 and 4 another.
    const std::vector<uint32_t> colours = {0x8008170Eu, 0x80030A02u, 0x8002170Eu,
                                           0x80030A02u, 0x8002170Eu, 0x80030A02u};
    struct Case {
        const char* what;
        float width, height;
    };
    const Case cases[] = {{"scales 1", 1.0f, 1.0f}, {"wide and low", 2.5f, 0.5f}, {"scales 0: collapsed", 0.0f, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<FxPrimBatch> got = dodiv_airlock_shimmer(0, air_panel(), k.width, k.height, 0, 6);
        air_expect_same(got, air_model_layers(air_panel(), k.width, k.height, waves, colours));
    }
    const std::vector<FxPrimBatch> flat = dodiv_airlock_shimmer(0, air_panel(), 0.0f, 0.0f, 0, 6);
    // Layer 3 collapses to position + (-0.25 + 0.3) * row 1, so a film corner and the opposite
    // fade corner must be equal.
    EXPECT_EQ(flat[3].prims[0].corners[0], flat[3].prims[1].corners[3]) << "every corner on one point";
}

TEST(DodivAirlock, LayersFollowTheFrameNumber) {
    // Layer 0's waves are sines of periods 2.0 and 2.6; layer 1's a cosine
    // of 2.8 and a sine of 2.2.
    for (const uint64_t frame : {1ull, 120ull, 359ull, 1000ull, 123456ull}) {
        SCOPED_TRACE(frame);
        const auto wave = [frame](float period, bool sine) {
            // The upper cap is left out because these periods give moduli of about 1000 at most.
            // For frame 1000 and period 2.0, 1000 % 720 is 280, and 280 / 2 - 180 is -40 degrees.
            const int32_t n = std::max(int32_t(period * 360.0f), 1);
            const float a = (float(frame % uint64_t(n)) / period - 180.0f) * 0.017453292f;
            return sine ? host::sin_f32(a) : host::cos_f32(a);
        };
        const std::vector<FxPrimBatch> got = dodiv_airlock_shimmer(frame, air_panel(), 1.0f, 1.0f, 0, 2);
        air_expect_same(got, air_model_layers(air_panel(), 1.0f, 1.0f,
                                              {{wave(2.0f, true), wave(2.6f, true)}, {wave(2.8f, false), wave(2.2f, true)}},
                                              {0x8008170Eu, 0x80030A02u}));
    }
}

TEST(DodivAirlock, TheRangeChoosesTheLayers) {
    struct Case {
        uint32_t first, end;
        std::vector<uint8_t> flags_b;
    };
    // flag_b follows the layer's own number, not its place in the output: 2..5 yields layers 2, 3
    // and 4, hence 0, 1, 0. An empty or reversed range yields nothing, and 4..9 stops after layer
    // 5.
    const Case cases[] = {
        {0, 6, {0, 1, 0, 1, 0, 1}}, {2, 5, {0, 1, 0}}, {3, 3, {}}, {5, 2, {}}, {4, 9, {0, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<FxPrimBatch> got = dodiv_airlock_shimmer(77, air_panel(), 1.0f, 1.0f, c.first, c.end);
        std::vector<uint8_t> flags;
        for (const FxPrimBatch& b : got) flags.push_back(b.flag_b);
        EXPECT_EQ(flags, c.flags_b) << c.first << ".." << c.end;
    }
    const auto whole = dodiv_airlock_shimmer(77, air_panel(), 1.0f, 1.0f, 0, 6);
    const auto part = dodiv_airlock_shimmer(77, air_panel(), 1.0f, 1.0f, 2, 5);
    EXPECT_EQ(part[0], whole[2]) << "a layer is the same whatever the range";
}

TEST(DodivAirlock, TheDispatcherHandsThePanelsValues) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    level.game.current_level = 10;
    level.game.run_frame = 4321;
    // m refers into the table's records and is used again after the calls below, so the records
    // must not be reallocated in between.
    MobyRecord& m = level.table.records[1];
    m.class_id = 1378;
    m.state = 1;
    m.position = {Ps2Float::from_host(30), Ps2Float::from_host(40), Ps2Float::from_host(2), Ps2Float::from_host(1)};
    const DodivAirlockFrame panel = air_panel();
    m.matrix = {};
    // The matrix holds four values per row, so row r starts at 4 * r; the fourth lane stays zero.
    for (int r = 0; r < 3; ++r)
        for (int l = 0; l < 3; ++l) m.matrix[4 * r + l] = Ps2Float::from_host(panel.rows[r][l]);
    // The block must have its 8 bytes before the writes: width is the float at byte 0 and height
    // the float at byte 4.
    m.pvars.assign(8, 0);
    pvar_write_f32(level.table, 1, 0, Ps2Float::from_host(1.5f));
    pvar_write_f32(level.table, 1, 4, Ps2Float::from_host(0.5f));
    const FxBatches got = unit_fx_hooks_b(level.table, level.game, kShimmerRecord, 1);
    air_expect_same(got, dodiv_airlock_shimmer(4321, panel, 1.5f, 0.5f, 0, 6));
    // Seven bytes cut into the height float, and the dispatcher then returns no batches at all.
    m.pvars.resize(7);
    EXPECT_TRUE(unit_fx_hooks_b(level.table, level.game, kShimmerRecord, 1).empty()) << "a block under 8 bytes";
}

// ---- Headless --------------------------------------------------------------------------

// The six layers of a panel that turns slowly and whose film grows, frame
// by frame.
struct AirlockRun {
    uint64_t frame = 0;
    std::vector<FxPrimBatch> layers;
    void tick(uint64_t t) {
        // Seven frames a tick take 600 ticks through about 4200 frames, several times round layer
        // 0's 720-frame wave.
        frame = t * 7;
        DodivAirlockFrame f = air_panel();
        // Angle and width are computed from t, not accumulated, so a tick's layers do not depend
        // on earlier ticks.
        const float a = float(t) * 0.01f;
        f.rows[0] = {host::cos_f32(a), host::sin_f32(a), 0.0f};
        f.rows[1] = {-host::sin_f32(a), host::cos_f32(a), 0.0f};
        layers = dodiv_airlock_shimmer(frame, f, 1.0f + float(t) * 0.001f, 1.0f, 0, 6);
    }
};

void airlock_digest(Digest& d, const std::unique_ptr<AirlockRun>& r) { d.add(r->frame, r->layers); }

// These values pin the 600-tick run. Changing the layers, the formulas in tick or what the digest
// adds calls for new values, and the name and tick count must agree with the test below.
const test::GoldenDigests kAirlockGoldens[] = {
    {"DodivAirlock", 600, 0x6f0894256206c861,
     {0x2272efb6dd1bc9d9, 0xe38d89552054574a, 0x3dadc4fe05656560, 0xe9f3b6e403046b92, 0xef524ae0f6e66527,
      0x3c46c4e04a912ad3, 0x1f59db921a77357b, 0x3a354c08d1524765, 0xef55813283b5f5ea, 0xa7f7433f190103db,
      0x47da04977950fbcb}},
};

TEST(DodivAirlockHeadless, LayersRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<AirlockRun>(); };
    const auto tick = [](std::unique_ptr<AirlockRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, airlock_digest, 600);
    // The second run builds a fresh AirlockRun, so state leaking between runs would show up as a
    // difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, airlock_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kAirlockGoldens, "DodivAirlock", digests));
    // The frame number is part of the digest and differs at each tick, so no two ticks should
    // share a digest.
    EXPECT_EQ(test::distinct_digests(digests), 600u);
}

}  // namespace
}  // namespace qz::game
