// Effect geometry: the banded rings, quads grouped by texture, the beam's
// straight start, the thruster trail and the HUD projection.
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/tests/support/creature_level.hpp"

namespace qz::game {
namespace {

// Each segment adds one quad for each of the four bands, and a part of a step counts as a whole
// segment: 360 / 7 is 51.4, hence 52 segments and 208 quads. A negative or NaN step gives no
// quads, yet the batch still gets its texture and its enabled mark.
TEST(FxRing, SegmentCountsFollowTheStep) {
    struct Case {
        float step;
        size_t quads;
    };
    const Case cases[] = {{30.0f, 48}, {10.0f, 144}, {7.0f, 4 * 52}, {-5.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        RingParams p = kAuraRing;
        p.step = c.step;
        FxQuadBatch b;
        fx_ring_strip_build(b, p, {0, 0, 0}, 2.0f, 0.1f, 1.0f);
        EXPECT_EQ(b.quads.size(), c.quads);
        EXPECT_EQ(b.texture, 14u);
        EXPECT_EQ(b.enabled, 1);
    }
}

// Band k runs at phase + k/4: its colour blends from colour_a to colour_b,
// its alpha ramps over the first quarter and is scaled by the fade.
TEST(FxRing, BandColoursFollowThePhaseAndTheFade) {
    struct Case {
        const char* what;
        float phase, fade;
        std::array<uint32_t, 4> colours;  // bands 0..3
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the second case band 0 has f = 0.125. Its green is 96 x 0.875 = 84; its alpha is 128 x
    // 0.875 = 112, which the ramp of 4 x 0.125 = 0.5 halves to 56. The fade touches only the
    // alpha, and a negative or NaN fade acts as 0.
    const Case cases[] = {
        {"phase 0, full fade", 0.0f, 1.0f,
         {fx_rgba(255, 96, 0, 0), fx_rgba(255, 72, 0, 96), fx_rgba(255, 48, 0, 64), fx_rgba(255, 24, 0, 32)}},
        {"an eighth in", 0.125f, 1.0f,
         {fx_rgba(255, 84, 0, 56), fx_rgba(255, 60, 0, 80), fx_rgba(255, 36, 0, 48), fx_rgba(255, 12, 0, 16)}},
        {"half fade", 0.0f, 0.5f,
         {fx_rgba(255, 96, 0, 0), fx_rgba(255, 72, 0, 48), fx_rgba(255, 48, 0, 32), fx_rgba(255, 24, 0, 16)}},
        {"negative fade", 0.0f, -1.0f,
         {fx_rgba(255, 96, 0, 0), fx_rgba(255, 72, 0, 0), fx_rgba(255, 48, 0, 0), fx_rgba(255, 24, 0, 0)}},
        {"NaN fade", 0.0f, nan,
         {fx_rgba(255, 96, 0, 0), fx_rgba(255, 72, 0, 0), fx_rgba(255, 48, 0, 0), fx_rgba(255, 24, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FxQuadBatch b;
        fx_ring_strip_build(b, kAuraRing, {0, 0, 0}, 2.0f, c.phase, c.fade);
        // Quads are stored segment by segment with the bands side by side, so the first four are
        // bands 0 to 3 of the first segment. Corners 0 and 3 must agree, as a band has one colour
        // all over.
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(b.quads[k].colours[0], c.colours[k]) << k;
            EXPECT_EQ(b.quads[k].colours[3], c.colours[k]) << k;
        }
    }
}

// The band colour written out plainly: a blend from colour_a to colour_b by
// f, the alpha ramp over the first quarter, the fade on the alpha.
uint32_t band_colour_model(uint32_t ca, uint32_t cb, float f, float fade) {
    const float m = std::min(4.0f * f, 1.0f);
    // NaN is tested first because it fails both comparisons inside clamp and would come out
    // unchanged.
    const float e = std::isnan(fade) ? 0.0f : std::clamp(fade, 0.0f, 1.0f);
    const auto byte = [](uint32_t c, int k) { return float((c >> (8 * k)) & 0xFF); };
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // The value is cut to a whole byte after each of the three stages, not once at the end.
        // Alpha from 128 to 255 at f = 0.3 and fade 0.6 goes 166.1 to 166, then 99.6 to 99. At f =
        // -0.4 it is 77, then 77 x -1.6 = -123.2, cut to -123, which the mask turns into 133.
        int32_t c = int32_t(byte(cb, k) * f + byte(ca, k) * (1.0f - f)) & 255;
        // For a colour byte this blends the value with itself. The sum is still written out, since
        // float rounding before the cut may cost one.
        const float keep = k < 3 ? float(c) : 0.0f;  // the colour keeps its value, the alpha goes to 0
        c = int32_t(float(c) * m + (1.0f - m) * keep) & 255;
        const float keep2 = k < 3 ? float(c) : 0.0f;
        c = int32_t(float(c) * e + (1.0f - e) * keep2) & 255;
        out |= uint32_t(c) << (8 * k);
    }
    return out;
}

// Colours whose four bytes all differ between the ends, so that each byte
// is blended from its own pair.
TEST(FxRing, EveryByteBlendsFromItsOwnPair) {
    RingParams p = kFireRing;
    p.colour_a = fx_rgba(200, 100, 50, 128);
    p.colour_b = fx_rgba(20, 40, 240, 255);
    struct Case {
        float phase, fade;
    };
    // The phases cover the ramp, a partial fade, a phase beyond 1 and a negative one.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{0.1f, 1.0f}, Case{0.3f, 0.6f}, Case{1.7f, 0.25f}, Case{-0.4f, 1.0f}}) {
        FxQuadBatch b;
        fx_ring_strip_build(b, p, {0, 0, 0}, 2.0f, c.phase, c.fade);
        for (size_t k = 0; k < 4; ++k) {
            const float t = c.phase + 0.25f * float(k);
            // The cast cuts toward zero, so 1.7 wraps to 0.7 but -0.4 stays -0.4 and does not
            // become 0.6. A floor here would disagree with the ring for negative phases.
            const float f = t - float(int32_t(t));
            EXPECT_EQ(b.quads[k].colours[1], band_colour_model(p.colour_a, p.colour_b, f, c.fade))
                << "phase " << c.phase << " band " << k;
        }
    }
}

// The geometry against what the rings are: band k a closed strip of radius
// r + k x spacing about the lifted centre, its height 2 x height x f about
// it, each segment's far edge the next one's near edge.
TEST(FxRing, BandsAreClosedStripsOfGrowingRadius) {
    const V3f centre{10, 20, 30};
    FxQuadBatch b;
    fx_ring_strip_build(b, kFireRing, centre, 3.0f, 0.0f, 1.0f);
    // Ten-degree segments, 36 to the full circle.
    const size_t n = 36;
    ASSERT_EQ(b.quads.size(), 4 * n);
    for (size_t k = 0; k < 4; ++k) {
        const float f = 0.25f * float(k);
        const float r = 3.0f + 0.1f * float(k);
        for (size_t i = 0; i < n; ++i) {
            const FxQuad& q = b.quads[4 * i + k];
            // The modulo pairs the last segment with the first, so the loop also checks that the
            // strip closes.
            const FxQuad& next = b.quads[4 * ((i + 1) % n) + k];
            for (const auto& corner : q.corners) {
                ASSERT_NEAR(std::hypot(corner[0] - centre[0], corner[1] - centre[1]), r, 1e-4f);
            }
            // Corner 0 is the lower and corner 1 the upper end of the near edge. Band 0 has f = 0
            // and therefore no height; band 2 runs from 27.75 to 32.75.
            ASSERT_NEAR(q.corners[0][2], 30.25f - 5.0f * f, 1e-5f);
            ASSERT_NEAR(q.corners[1][2], 30.25f + 5.0f * f, 1e-5f);
            ASSERT_NEAR(q.corners[2][0], next.corners[0][0], 2e-3f) << k << " " << i;
            ASSERT_NEAR(q.corners[2][1], next.corners[0][1], 2e-3f) << k << " " << i;
            EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
        }
        // Band k starts k quarter-steps round from just past -pi.
        const FxQuad& first = b.quads[k];
        // A quarter of the ten-degree step is 2.5 degrees, so band 3 starts 7.5 degrees on. The
        // start of -3.14159 lies just inside -pi, which keeps atan2 from jumping to +pi for band
        // 0.
        const float start = std::atan2(first.corners[0][1] - centre[1], first.corners[0][0] - centre[0]);
        EXPECT_NEAR(start, -3.14159f + 2.5f * float(k) * 0.017453292f, 1e-4f) << k;
    }
}

TEST(FxBatches, QuadsGroupByTextureInFirstSeenOrder) {
    std::vector<std::pair<FxQuad, uint64_t>> items;
    FxQuad q1, q2, q3;
    // The differing colours only serve to tell the quads apart when the batches are compared.
    q1.colours[0] = 1, q2.colours[0] = 2, q3.colours[0] = 3;
    // Texture 7 comes before 4, so a result sorted by texture would fail. The two quads of 7 join
    // one batch in their own order although another lies between them.
    items = {{q1, 7}, {q2, 4}, {q3, 7}};
    const std::vector<FxQuadBatch> out = group_items_by_texture(std::move(items));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (FxQuadBatch{{q1, q3}, 7, 1}));
    EXPECT_EQ(out[1], (FxQuadBatch{{q2}, 4, 1}));
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(group_items_by_texture({}).empty());
}

// The end gives only the direction: the points are 0.75 apart whether the ends are 1, 5, 7 or 10
// units from each other. For the diagonal, (0.6, 0, 0.8) x 0.75 gives the step (0.45, 0, 0.6).
// Equal ends have no direction and must give a zero step, not NaN.
TEST(BeamPoints, ARequestedRebuildLaysAStraightLine) {
    struct Case {
        const char* what;
        V3f start, end, step;
    };
    const Case cases[] = {
        {"along x", {1, 2, 3}, {11, 2, 3}, {0.75f, 0, 0}},
        {"a 3-4 diagonal", {0, 0, 0}, {3, 0, 4}, {0.45f, 0, 0.6f}},
        {"start on the end: all points on it", {5, 5, 5}, {5, 5, 5}, {0, 0, 0}},
        {"a unit length is still scaled", {1, 1, 1}, {1, 2, 1}, {0, 0.75f, 0}},
        {"every lane: a 2-3-6 line", {-1, 4, 2}, {1, 7, 8}, {2 * 0.75f / 7, 3 * 0.75f / 7, 6 * 0.75f / 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeamRecord beam;
        beam.dirty = 1;
        // The tables are filled with non-zero values first, so the zeros and the timers of -1
        // expected below can only come from the rebuild.
        beam.jitter.fill(1.0f);
        beam.wave.fill(2.0f);
        beam.side.fill({1, 1, 1});
        beam.phase = {1, 2, 3};
        beam.branch_timer = {3, 4, 5, 6};
        // The result is the dirty value found on entry; the field itself is cleared by the call.
        EXPECT_EQ(beam_points_build(beam, c.start, c.end), 1);
        EXPECT_EQ(beam.dirty, 0);
        EXPECT_EQ(beam.start, c.start);
        // The path leaves out the start, which has its own field, so point 0 is already one step
        // along.
        for (size_t p = 0; p < kBeamPoints; ++p)
            for (size_t a = 0; a < 3; ++a)
                ASSERT_NEAR(beam.main_path[p][a], c.start[a] + float(p + 1) * c.step[a], 1e-4f) << p;
        EXPECT_EQ(beam.jitter, (std::array<float, kBeamPoints>{}));
        EXPECT_EQ(beam.wave, (std::array<float, kBeamPoints>{}));
        EXPECT_EQ(beam.side, (std::array<V3f, kBeamPoints>{}));
        EXPECT_EQ(beam.phase, (std::array<float, 3>{}));
        EXPECT_EQ(beam.branch_timer, (std::array<int16_t, 4>{-1, -1, -1, -1}));
    }
    // Only the value 1 asks for a rebuild. With 0 or 2 the call returns that value and leaves the
    // whole record as it was, dirty included.
    for (uint8_t dirty : {0, 2}) {
        BeamRecord beam;
        beam.dirty = dirty;
        beam.main_path[3] = {9, 9, 9};
        const BeamRecord before = beam;
        EXPECT_EQ(beam_points_build(beam, {0, 0, 0}, {1, 0, 0}), dirty);
        EXPECT_EQ(beam, before);
    }
}

// The length is divided by 12 and the trail holds the 11 points after the origin: length 6 gives
// segments of 0.5 and a last point 5.5 back. Every step entry holds the same backward step with a
// fourth lane of 0.
TEST(ThrusterTrail, ElevenSegmentsBackAlongTheDirection) {
    TrailRecord t;
    t.dirty = 1;
    t.length = 6.0f;
    t.cleared = {1, 2, 3};
    t.cleared_word = 9;
    thruster_trail_points(t, {1, 2, 3}, {0, 0, 1});
    EXPECT_EQ(t.dirty, 0);
    EXPECT_EQ(t.segment, 0.5f);
    for (size_t k = 0; k < 11; ++k) EXPECT_EQ(t.points[k], (V3f{1, 2, 3 - 0.5f * float(k + 1)})) << k;
    for (const auto& s : t.steps) EXPECT_EQ(s, (std::array<float, 4>{0, 0, -0.5f, 0}));
    EXPECT_EQ(t.cleared, (std::array<uint32_t, 3>{}));
    EXPECT_EQ(t.cleared_word, 0u);
    // A direction with every lane: each point goes back along its own lane.
    TrailRecord slant;
    slant.dirty = 1;
    // Length 12 makes the segment 1, so the steps show the direction itself. It is about 2.3 long
    // and is used as given, without being normalised.
    slant.length = 12.0f;
    thruster_trail_points(slant, {1, 2, 3}, {1, -2, 0.5f});
    for (size_t k = 0; k < 11; ++k) {
        const float n = float(k + 1);
        EXPECT_EQ(slant.points[k], (V3f{1 - n, 2 + 2 * n, 3 - 0.5f * n})) << k;
    }
    for (const auto& s : slant.steps) EXPECT_EQ(s, (std::array<float, 4>{-1, 2, -0.5f, 0}));
    // With dirty left at 0 nothing is computed: even the segment keeps its initial value.
    TrailRecord clean;
    clean.length = 6.0f;
    thruster_trail_points(clean, {1, 2, 3}, {0, 0, 1});
    EXPECT_EQ(clean, TrailRecord{.length = 6.0f});
}

TEST(HudPoint, ProjectsPointsInFrontOfTheView) {
    struct Case {
        const char* what;
        V3f offset;  // from the hero
        int32_t y_offset;
        HudPoint expected;
    };
    // With the view straight along +x, u = dy and v = dz; s = 0.63.
    const Case cases[] = {
        {"straight ahead", {10, 0, 0}, 0, {1, 256, 208}},
        {"straight ahead, offset", {10, 0, 0}, -12, {1, 256, 196}},
        {"left and up", {10, 1, 2}, 0, {1, 215, 122}},
        {"behind", {-1, 0, 0}, 0, {0, 77, 88}},
        {"beside", {0, 5, 0}, 0, {0, 77, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::CreatureLevel level{1};
        ServicesContext ctx = level.ctx();
        // The context's hero point is the viewer; the hero record's own
        // position (elsewhere after a scene placement) is not.
        ctx.view_position = {Ps2Float::from_host(50), Ps2Float::from_host(60), Ps2Float::from_host(5), {}};
        ctx.hero.position = {Ps2Float::from_host(-400), Ps2Float::from_host(900), Ps2Float::from_host(70), {}};
        level.game().hud_projection_factor = Ps2Float::from_host(0.63f);
        // Start values that no visible case expects, which shows that a point not in front leaves
        // x and y alone.
        HudPoint out{0, 77, 88};
        world_to_hud_point(out, ctx, {50 + c.offset[0], 60 + c.offset[1], 5 + c.offset[2]}, c.y_offset);
        EXPECT_EQ(out, c.expected);
    }
}

// A turned view: the projection against a plain model that measures the
// offset along the rows of the view's matrix (depth, across, up).
TEST(HudPoint, ATurnedViewProjectsAlongItsOwnRows) {
    struct Case {
        std::array<float, 3> angles;
        V3f offset;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.6f}, {8, 5, 1}},      {{0.0f, 0.0f, -2.0f}, {-6, -9, 2}},
        {{0.0f, 0.3f, 0.6f}, {8, 5, 3}},      {{0.2f, -0.25f, 1.1f}, {3, 9, -2}},
        {{-0.4f, 0.15f, 2.9f}, {-9, 2, 1.5f}}, {{0.1f, 0.2f, 0.3f}, {7, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        test::CreatureLevel level{1};
        ServicesContext ctx = level.ctx();
        ctx.view_position = {Ps2Float::from_host(50), Ps2Float::from_host(60), Ps2Float::from_host(5), {}};
        ctx.hero.view_angles = {Ps2Float::from_host(c.angles[0]), Ps2Float::from_host(c.angles[1]),
                                Ps2Float::from_host(c.angles[2])};
        level.game().hud_projection_factor = Ps2Float::from_host(0.63f);
        // Built from the same three angles the projection reads from the hero, so the model turns
        // with the view.
        const formats::Ps2Mat34 m = formats::euler_to_matrix(ctx.hero.view_angles[0], ctx.hero.view_angles[1],
                                                             ctx.hero.view_angles[2]);
        double along[3];
        for (int r = 0; r < 3; ++r) {
            // Row 0 measures the depth, row 1 the distance across and row 2 the height, each as a
            // dot product with the offset from the viewer.
            along[r] = 0;
            for (int k = 0; k < 3; ++k) along[r] += double(m[size_t(r)][k].to_host()) * c.offset[size_t(k)];
        }
        HudPoint out{0, 77, 88};
        world_to_hud_point(out, ctx, {50 + c.offset[0], 60 + c.offset[1], 5 + c.offset[2]}, 3);
        // This must come before the divisions below, which need a positive depth.
        if (along[0] <= 0) {
            EXPECT_EQ(out, (HudPoint{0, 77, 88}));
            continue;
        }
        // The signs are negative because screen x falls as the point moves left and screen y falls
        // as it rises. The extra 0.775 applies to the vertical scale alone.
        const double x = 256.0 / -0.63 * (along[1] / along[0]) + 256.0;
        const double y = 208.0 / (-0.63 * 0.775) * (along[2] / along[0]) + 208.0;
        EXPECT_EQ(out.visible, 1);
        // One pixel of slack: the model works in double, and a value close to a whole number may
        // be cut to either neighbour.
        EXPECT_NEAR(out.x, std::trunc(x), 1.0);
        // The offset of 3 is added after the cut, in whole pixels.
        EXPECT_NEAR(out.y, std::trunc(y) + 3, 1.0);
    }
}

}  // namespace
}  // namespace qz::game
