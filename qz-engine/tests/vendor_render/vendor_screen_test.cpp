// The vendor screens' 2D half: the screen camera's projection against a
// plainly written model, the rounding and texel-word readers, the panels'
// primitives and placement on the console screen, the glass quads, the
// canvases that follow the panels, and the hand-over to the 2D layer.
#include "qz-engine/src/vendor_render/vendor_screen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "qz-engine/src/menu_render/menu_prims.hpp"

namespace qz::engine::vendor_render {
namespace {

namespace md = game::menus::menu_draw;
using V3 = std::array<float, 3>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The projection as the routine states it, written out term by term.
std::optional<std::array<float, 4>> model_clip(const ScreenCamera& c, const V3& a, const V3& b) {
    // Everything is measured from the eye: the products with forward give the depths, those with
    // right and up the offsets from the centre. The sums keep a fixed order because the results
    // are compared bit by bit, and floats added in another order can differ in the last bit.
    const float dax = a[0] - c.eye[0], day = a[1] - c.eye[1], daz = a[2] - c.eye[2];
    const float dbx = b[0] - c.eye[0], dby = b[1] - c.eye[1], dbz = b[2] - c.eye[2];
    const float za = dax * c.forward[0] + day * c.forward[1] + daz * c.forward[2];
    const float zb = dbx * c.forward[0] + dby * c.forward[1] + dbz * c.forward[2];
    // Both ends need a depth above the limit. The segment is dropped whole and not cut at the
    // limit, and a depth of exactly 1e-4 already counts as too near.
    if (za <= 1e-4f || zb <= 1e-4f) return std::nullopt;
    const float hw = c.screen[0] / 2.0f, hh = c.screen[1] / 2.0f;
    const float ra = dax * c.right[0] + day * c.right[1] + daz * c.right[2];
    const float ua = dax * c.up[0] + day * c.up[1] + daz * c.up[2];
    const float rb = dbx * c.right[0] + dby * c.right[1] + dbz * c.right[2];
    const float ub = dbx * c.up[0] + dby * c.up[1] + dbz * c.up[2];
    // The offset is subtracted, so a point along right lands at a smaller x and one along up at a
    // smaller y. With the straight camera, (1, 2, 0.5) gives 256 - 256 * 1 / 2 = 128 and 208 - 208
    // * 0.5 / 2 = 156.
    const float xa = hw - hw * ra / (za * c.scale[0]), ya = hh - hh * ua / (za * c.scale[1]);
    const float xb = hw - hw * rb / (zb * c.scale[0]), yb = hh - hh * ub / (zb * c.scale[1]);
    // The answer is the first point and the way to the second, not two points.
    return std::array<float, 4>{xa, ya, xb - xa, yb - ya};
}

// Looks along y with x as right and z as up. The centre of the 512 x 416 screen is (256, 208), so
// expected figures can be worked out by hand.
ScreenCamera straight_camera() {
    ScreenCamera c;
    c.screen = {512, 416};
    c.forward = {0, 1, 0};
    c.right = {1, 0, 0};
    c.up = {0, 0, 1};
    c.scale = {1, 1};
    return c;
}

// Stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN that has the same bits.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ClipSegmentToScreen, MatchesThePlainModelOverRandomSegments) {
    // The fixed seed gives the same cameras in each run, so the number in a failure message leads
    // back to the same case.
    std::mt19937 rng(67151);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), axis(-1.0f, 1.0f), scale(0.25f, 3.0f);
    uint64_t some = 0, none = 0;
    for (int n = 0; n < 20000; ++n) {
        ScreenCamera c;
        c.screen = {scale(rng) * 400.0f, scale(rng) * 300.0f};
        c.eye = {pos(rng), pos(rng), pos(rng)};
        // The axes are neither unit length nor at right angles. The projection takes them as they
        // are, and a routine that normalised them would fail here.
        c.forward = {axis(rng), axis(rng), axis(rng)};
        c.right = {axis(rng), axis(rng), axis(rng)};
        c.up = {axis(rng), axis(rng), axis(rng)};
        c.scale = {scale(rng), scale(rng)};
        const V3 a{pos(rng), pos(rng), pos(rng)}, b{pos(rng), pos(rng), pos(rng)};
        const auto got = clip_segment_to_screen(c, a, b);
        const auto want = model_clip(c, a, b);
        ASSERT_EQ(got.has_value(), want.has_value()) << n;
        if (!want) {
            ++none;
            continue;
        }
        ++some;
        for (size_t k = 0; k < 4; ++k) ASSERT_TRUE(same_bits((*got)[k], (*want)[k])) << n << " " << k;
    }
    // Both outcomes are common with these cameras.
    EXPECT_GT(some, 3000u);
    EXPECT_GT(none, 3000u);
}

TEST(ClipSegmentToScreen, FiguresAndTheNearLimit) {
    const ScreenCamera c = straight_camera();
    struct Case {
        const char* label;
        V3 a, b;
        std::optional<std::array<float, 4>> want;
    };
    // In the second case a lies at depth 4, 2 to the left and 1 down: 256 + 256 * 2 / 4 = 384 and
    // 208 + 208 * 1 / 4 = 260. b is on the axis at (256, 208), which leaves -128 and -52 as the
    // way there.
    const Case cases[] = {
        {"on the axis and off it", {0, 2, 0}, {1, 2, 0.5f}, std::array<float, 4>{256, 208, -128, -52}},
        {"a to the left and below", {-2, 4, -1}, {0, 4, 0}, std::array<float, 4>{384, 260, -128, -52}},
        {"a exactly at depth 1e-4", {0, 1e-4f, 0}, {0, 2, 0}, std::nullopt},
        {"b exactly at depth 1e-4", {0, 2, 0}, {0, 1e-4f, 0}, std::nullopt},
        {"b behind the eye", {0, 2, 0}, {0, -3, 0}, std::nullopt},
        {"just beyond the limit", {0, 1.0001e-4f, 0}, {0, 1.0001e-4f, 0}, std::array<float, 4>{256, 208, 0, 0}},
    };
    for (const Case& t : cases) {
        const auto got = clip_segment_to_screen(c, t.a, t.b);
        EXPECT_EQ(got, t.want) << t.label;
    }
    // The scale divides the offsets from the centre.
    ScreenCamera wide = c;
    wide.scale = {2, 4};
    // The depth is multiplied by the scale before the division: 256 - 256 * 1 / (2 * 2) = 192 and
    // 208 - 208 * 0.5 / (2 * 4) = 195. Both ends are the same point, so the extent is 0.
    EXPECT_EQ(clip_segment_to_screen(wide, {1, 2, 0.5f}, {1, 2, 0.5f}), (std::array<float, 4>{192, 195, 0, 0}));
}

TEST(RoundQuadCorners, HalvesAwayFromZeroSaturatingAndNaNAsZero) {
    // 2.5 goes to 3 and -2.5 to -3, where rounding to even would give 2 and -2. 3e9 does not fit
    // in 32 bits and stops at the largest value; a plain cast of it, or of NaN, would be undefined
    // behaviour in C++.
    const std::vector<ScreenPoint> points{{0.5f, -0.5f}, {1.49f, 2.5f},          {-2.5f, kNaN},
                                          {3e9f, -3e9f}, {-0.49f, 0.4999999f}, {7.0f, -7.0f}};
    EXPECT_EQ(round_quad_corners({0, 1, 2, 3}, points),
              (HudCorners{{{1, -1}, {1, 3}, {-3, 0}, {std::numeric_limits<int32_t>::max(),
                                                      std::numeric_limits<int32_t>::min()}}}));
    // The indices choose the points, in their order.
    EXPECT_EQ(round_quad_corners({5, 4, 0, 5}, points), (HudCorners{{{7, -7}, {0, 0}, {1, -1}, {7, -7}}}));
}

TEST(RoundQuadCornersDeathTest, AnIndexPastTheListStops) {
    // Points 0 to 3 exist, so index 4 is the first one past the list. It must end the program with
    // the message and not read on.
    const std::vector<ScreenPoint> points(4);
    EXPECT_DEATH(round_quad_corners({0, 1, 2, 4}, points), "index out of bounds");
}

// Builds an overlay section from whole words, lowest byte first, as the reader expects them. word
// is the section's kind.
formats::OverlaySection uv_section(uint32_t address, std::vector<uint32_t> words, uint32_t word = 0) {
    formats::OverlaySection s;
    s.address = address;
    s.word = word;
    for (const uint32_t v : words)
        for (int b = 0; b < 4; ++b) s.data.push_back(uint8_t(v >> (8 * b)));
    return s;
}

TEST(ReadQuadUvWords, PairsOfWordsEightBytesApartAndMissingWordsAsZero) {
    formats::LevelOverlay image;
    // Pairs 0 to 2 at 0x1000; pair 3's v lies past the section's end.
    image.sections.push_back(uv_section(0x1000, {10, 20, 30, 0xFFFFFFFF, 0x80000000, 7, 99}));
    // Pair k lies at the base plus 8 * k. Seven words end at 0x101C: pair 3 finds its u, 99, at
    // 0x1018, but its v would start right at the end and reads as 0. The words are signed, so
    // 0xFFFFFFFF comes out as -1.
    EXPECT_EQ(read_quad_uv_words({0, 1, 2, 3}, image, 0x1000),
              (HudCorners{{{10, 20}, {30, -1}, {std::numeric_limits<int32_t>::min(), 7}, {99, 0}}}));
    EXPECT_EQ(read_quad_uv_words({2, 2, 0, 1}, image, 0x1000),
              (HudCorners{{{std::numeric_limits<int32_t>::min(), 7}, {std::numeric_limits<int32_t>::min(), 7},
                           {10, 20}, {30, -1}}}));
    // A base before the section: nothing of pair 0, pair 1 reads the first words.
    EXPECT_EQ(read_quad_uv_words({0, 1, 0, 1}, image, 0x0FF8), (HudCorners{{{0, 0}, {10, 20}, {0, 0}, {10, 20}}}));
    // A section of kind word 8 is not read.
    formats::LevelOverlay skipped;
    skipped.sections.push_back(uv_section(0x1000, {1, 2}, 8));
    // Both sections cover the same address and the skipped one stands first, so the reader has to
    // pass over it and go on looking instead of giving up with zeros.
    skipped.sections.push_back(uv_section(0x1000, {3, 4}));
    EXPECT_EQ(read_quad_uv_words({0, 0, 0, 0}, skipped, 0x1000), (HudCorners{{{3, 4}, {3, 4}, {3, 4}, {3, 4}}}));
}

VendorPanel panel_at(uint64_t type, std::array<float, 2> position, std::array<float, 2> size,
                     std::array<float, 2> source) {
    VendorPanel p;
    p.type = type;
    p.position = position;
    p.size = size;
    p.source_size = source;
    return p;
}

TEST(VendorPanelFrame, ClipAndScaleOfThePanel) {
    struct Case {
        const char* label;
        VendorPanel panel;
        std::optional<VendorPanelFrame> want;
    };
    // The clip is left, right, top, bottom with the last pixel included: 128 to 128 + 256 - 1 =
    // 383. The far edge is rounded by itself, so a top of -0.5 with height 50 ends at 49.5,
    // rounded to 50, less one: 49. The scale is the size over the source less one, and that
    // divisor is held at 1 or more.
    const Case cases[] = {
        {"256 x 64 shown at its size", panel_at(0, {128, 300}, {256, 64}, {256, 64}),
         VendorPanelFrame{{128, 383, 300, 363}, 256.0f / 255.0f, 64.0f / 63.0f}},
        {"a 1 x 1 source divides by 1", panel_at(0, {0, 0}, {20, 10}, {1, 1}), VendorPanelFrame{{0, 19, 0, 9}, 20, 10}},
        {"a source under 2 divides by 1", panel_at(0, {0, 0}, {20, 10}, {1.5f, 0}),
         VendorPanelFrame{{0, 19, 0, 9}, 20, 10}},
        {"halves round away from zero", panel_at(0, {10.5f, -0.5f}, {100, 50}, {101, 51}),
         VendorPanelFrame{{11, 110, -1, 49}, 1, 1}},
        {"a negative width is placed from x + w", panel_at(0, {300, 100}, {-100, 20}, {101, 21}),
         VendorPanelFrame{{200, 299, 100, 119}, -1, 1}},
        {"0.4 wide is skipped", panel_at(0, {10, 10}, {0.4f, 20}, {8, 8}), std::nullopt},
        {"0.4 tall is skipped", panel_at(0, {10, 10}, {20, -0.4f}, {8, 8}), std::nullopt},
        {"exactly half a pixel is kept", panel_at(0, {10, 10}, {0.5f, 0.5f}, {2, 2}),
         VendorPanelFrame{{10, 10, 10, 10}, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) EXPECT_EQ(vendor_panel_frame(c.panel), c.want) << c.label;
}

HudPrim flat(HudCorners corners, uint32_t colour) {
    HudPrim p;
    p.corners = corners;
    p.colour = colour;
    return p;
}

TEST(VendorPanelPrims, OnlyPanelsWithoutACanvasGetTheBlackBackdrop) {
    struct Case {
        uint64_t type;
        bool popup_moby;
        bool backdrop;
    };
    // Types 1 and 2 show a canvas whatever the flag says, type 6 only together with the pop-up's
    // moby. The flag has no effect on the others, as types 3 and 7 show.
    const Case cases[] = {{0, false, true}, {1, false, false}, {2, false, false}, {3, true, true},
                          {5, false, true}, {6, false, true},  {6, true, false},  {7, true, true}};
    for (const Case& c : cases) {
        // Twice its own size, at (100, 200): corners double and move.
        const VendorPanel panel = panel_at(c.type, {100, 200}, {2 * 512, 2 * 128}, {513, 129});
        VendorPrims out;
        vendor_panel_prims(out, panel, c.popup_moby, {});
        EXPECT_EQ(vendor_panel_shows_canvas(panel, c.popup_moby), !c.backdrop) << c.type;
        if (!c.backdrop) {
            EXPECT_TRUE(out.main.empty()) << c.type;
            continue;
        }
        ASSERT_EQ(out.main.size(), 1u) << c.type;
        // Corners run top left, top right, bottom left, bottom right. The backdrop covers the
        // source size less one, 512 x 128, which doubled and moved ends at 100 + 1024 = 1124 and
        // 200 + 256 = 456.
        HudPrim want = flat({{{100, 200}, {1124, 200}, {100, 456}, {1124, 456}}}, 0x80000000);
        // The scissor includes its last pixel, so it ends one short of the corners.
        want.scissor = {100, 1123, 200, 455};
        EXPECT_EQ(out.main[0], want) << c.type;
    }
}

TEST(VendorPanelPrims, EachDrawItemKindOnTheScreen) {
    // Shown at 1.5 times its own size, at (10.25, 20), flag 3.
    VendorPanel panel = panel_at(kVendorItemPanel, {10.25f, 20}, {150, 75}, {101, 51});
    panel.flag = 3;
    // The panel runs from 10.25 to 160.25, which rounds to 10 and 160, so the last column is 159;
    // 20 to 95 gives 94 as the last row.
    const std::array<int32_t, 4> clip{10, 159, 20, 94};
    const game::HudItem rect = game::hud_item::Rect{4, 8, 2, 6, 0x40};
    // Line, LevelQuad, Panel and Dim leave no primitive behind in a panel. They stand at the end
    // of the list, and the expected list has nothing for them.
    panel.items = {
        md::FilledRect{1, 2, 11, 12, 0x80112233},
        md::FineSprite{7, 16, 33, 161, 79, -17, 32, 63, 48, 0x55, 1},
        md::FineSprite{8, 16, 32, 160, 64, -16, 32, 48, 64, 0x80, 0},
        md::ImageQuad{9, 4, 6, 10, 20, 1, 2, 30, 40, 0x80FFFFFF},
        rect,
        md::Line{0, 0, 10, 10, 0x80FFFFFF},
        md::LevelQuad{},
        md::Panel{0, 0, 10, 10, 0x80FFFFFF},
        md::Dim{60},
    };
    VendorPrims out;
    vendor_panel_prims(out, panel, false, {});
    // The HUD item drawn as the 2D layer draws it, then moved.
    HudPrimList hud;
    ColourState colours = menu_render::menu_colour_state();
    draw_hud_items(hud, colours, {}, {rect});
    // Without this the comparison could pass with no HUD primitive on either side.
    ASSERT_FALSE(hud.prims.empty());
    std::vector<HudPrim> want;
    // Kind 3: one pixel up and left; (0, 1) x 1.5 + 10.25 rounds to 10, 11.75 to 12 ...
    HudPrim r = flat({{{10, 22}, {25, 22}, {10, 37}, {25, 37}}}, 0x80112233);
    r.scissor = clip;
    r.flag_b = 3;
    want.push_back(r);
    // Kind 5: sixteenths toward zero: (1, 2)-(10, 4), texels (-1, 2)-(3, 3).
    HudPrim s;
    s.kind = 1;
    s.index = 7;
    // Scaled by 1.5 and moved: x 1 gives 11.75, rounded to 12, and x 10 gives 25.25, rounded to
    // 25; y 2 and 4 give 23 and 26.
    s.corners = {{{12, 23}, {25, 23}, {12, 26}, {25, 26}}};
    // -17 sixteenths is -1 and 63 is 3: the division cuts toward zero, where rounding down would
    // make the first one -2.
    s.uvs = {{{-1, 2}, {3, 2}, {-1, 3}, {3, 3}}};
    s.colour = 0x557F7F7F;
    s.scissor = clip;
    s.flag_b = 3;
    want.push_back(s);
    // Whole sixteenths: (1, 2)-(10, 4), texels (-1, 2)-(3, 4).
    HudPrim whole = s;
    whole.index = 8;
    whole.uvs = {{{-1, 2}, {3, 2}, {-1, 4}, {3, 4}}};
    whole.colour = 0x807F7F7F;
    want.push_back(whole);
    // Kind 6: (4, 6) 10 x 20, texels (1, 2) 30 x 40.
    HudPrim q;
    q.kind = 1;
    q.index = 9;
    // 4 and 4 + 10 give 16.25 and 31.25 across, 6 and 6 + 20 give 29 and 59 down.
    q.corners = {{{16, 29}, {31, 29}, {16, 59}, {31, 59}}};
    q.uvs = {{{1, 2}, {31, 2}, {1, 42}, {31, 42}}};
    q.colour = 0x80FFFFFF;
    q.scissor = clip;
    q.flag_b = 3;
    want.push_back(q);
    // h is a copy, so the list from the 2D layer stays as drawn. Corners are scaled and rounded,
    // while texels and colour stay untouched.
    for (HudPrim h : hud.prims) {
        for (auto& c : h.corners)
            c = {int32_t(game::menu_round(10.25f + 1.5f * float(c[0]))),
                 int32_t(game::menu_round(20.0f + 1.5f * float(c[1])))};
        h.scissor = clip;
        h.flag_b = 3;
        want.push_back(h);
    }
    EXPECT_EQ(out.main, want);
    for (const auto& pass : out.passes) EXPECT_TRUE(pass.empty());
}

TEST(VendorPanelPrims, ImageQuadsGoToPassListOneOrTwo) {
    VendorPanel panel = panel_at(kVendorSalesmanPanel, {50, 60}, {200, 100}, {101, 51});
    panel.flag = 1;
    // The last field chooses the list: 0 goes to passes[2] and nonzero to passes[1], so the two
    // quads end up in the opposite order.
    panel.quads = {{4, 1.9f, -2.9f, 10.99f, 20.5f, {1, 2, 3, 4}, 0x80808080, 0},
                   {5, 0, 0, 4, 4, {0, 0, 8, 8}, 0x40404040, 2}};
    VendorPrims out;
    vendor_panel_prims(out, panel, false, {});
    EXPECT_TRUE(out.main.empty());
    EXPECT_TRUE(out.passes[0].empty());
    // Truncated: (1, -2) 10 x 20 in panel pixels, then times 2.
    HudPrim a;
    a.kind = 2;
    a.index = 4;
    // The cut comes before the scaling: 1.9 becomes 1 and lands at 50 + 2 = 52, where scaling
    // first would give 53.8. The bottom is (-2 + 20) * 2 + 60 = 96.
    a.corners = {{{52, 56}, {72, 56}, {52, 96}, {72, 96}}};
    a.uvs = {{{1, 2}, {3, 2}, {1, 4}, {3, 4}}};
    a.colour = 0x80808080;
    a.flag_a = 1;
    a.flag_b = 1;
    // The quad begins at y 56, above the panel's top at 60. Its corners are left as they are, and
    // the scissor does the cutting.
    a.scissor = {50, 249, 60, 159};
    HudPrim b = a;
    b.index = 5;
    b.corners = {{{50, 60}, {58, 60}, {50, 68}, {58, 68}}};
    b.uvs = {{{0, 0}, {8, 0}, {0, 8}, {8, 8}}};
    b.colour = 0x40404040;
    EXPECT_EQ(out.passes[2], std::vector<HudPrim>{a});
    EXPECT_EQ(out.passes[1], std::vector<HudPrim>{b});
    // A skipped panel draws none of its quads either.
    panel.size = {0.2f, 100};
    // A fresh list, since the prims are appended to what out already holds. At 0.2 wide the panel
    // falls under the half pixel limit.
    VendorPrims none;
    vendor_panel_prims(none, panel, false, {});
    EXPECT_EQ(none, VendorPrims{});
}

TEST(VendorGlassPrims, WholeQuadsInFrontWithTheGlassPictureStretched) {
    VendorRt rt;
    rt.glass = 1;
    rt.glass_camera = straight_camera();
    // In front: corners at depth 2; (±1, ±0.5) around the axis.
    rt.glass_quads.push_back({{-1, 2, -0.5f}, {2, 0, 0}, {0, 0, 1}});
    // One corner (corner + V) behind the near limit: skipped whole.
    rt.glass_quads.push_back({{-1, 2, 0}, {2, 0, 0}, {0, -2, 0}});
    VendorPrims out;
    vendor_glass_prims(out, rt, 64, 64);
    ASSERT_EQ(out.passes[2].size(), 1u);
    HudPrim want;
    want.kind = 2;
    // The same FX texture that vendor_glass_size measures; the size is passed in separately.
    want.index = 25;
    // The corners are P, P + U, P + V and P + U + V. P is (-1, 2, -0.5), at 256 + 256 / 2 = 384
    // and 208 + 208 * 0.5 / 2 = 260. The opposite corner comes to 128 and 156.
    want.corners = {{{384, 260}, {128, 260}, {384, 156}, {128, 156}}};
    want.uvs = {{{0, 0}, {64, 0}, {0, 63}, {64, 63}}};
    want.colour = 0x80808080;
    EXPECT_EQ(out.passes[2][0], want);
    EXPECT_TRUE(out.main.empty());
    // 63/64 of the height, truncated: 100 -> 98, 128 -> 126.
    VendorPrims other;
    vendor_glass_prims(other, rt, 32, 100);
    EXPECT_EQ(other.passes[2][0].uvs, (HudCorners{{{0, 0}, {32, 0}, {0, 98}, {32, 98}}}));
}

TEST(VendorCanvases, EachFollowsTheFirstPanelOfItsType) {
    VendorRt rt;
    // The salesman's panel stands before the item panel, and a second item panel follows later. A
    // canvas therefore goes by type and takes the first match, whatever its place in the list.
    rt.panels = {panel_at(0, {0, 0}, {512, 128}, {512, 128}), panel_at(2, {300, 40}, {128, 96}, {129, 97}),
                 panel_at(1, {20, 30}, {256, 64}, {257, 65}), panel_at(1, {99, 99}, {10, 10}, {11, 11}),
                 panel_at(6, {40, 50}, {0.4f, 20}, {2, 2})};
    // The results point into rt.panels, so the vector must not grow or shrink while they are in
    // use.
    auto panels = vendor_canvas_panels(rt);
    EXPECT_EQ(panels[0], &rt.panels[2]);
    EXPECT_EQ(panels[1], &rt.panels[1]);
    EXPECT_EQ(panels[2], nullptr) << "the pop-up canvas needs the pop-up's model";
    rt.popup_moby = true;
    panels = vendor_canvas_panels(rt);
    EXPECT_EQ(panels[2], &rt.panels[4]);

    // The item panel at twice the console's scale: fx, fy and the centre scale with it.
    screen_canvas::CanvasView view;
    // Odd values to start from, which show what placing writes: the clear colour is replaced and
    // the scale is kept.
    view.scale = {7, 8};
    view.clear_colour = {0.5f, 0.5f, 0.5f, 0.5f};
    place_vendor_canvas(view, panels[0]);
    screen_canvas::CanvasView want;
    want.state = 1;
    want.clear_colour = {0, 0, 0, 1};
    want.rect = {20, 30, 256, 64};
    want.projection = {406.3492126464844f * 1.0f, 426.0112609863281f * 1.0f};
    // The centre is the panel's position plus 256 and 64 times the scale, and the scale is 256 /
    // (257 - 1) = 1 here.
    want.centre = {20 + 256.0f, 30 + 64.0f};
    want.scale = {7, 8};
    EXPECT_EQ(view, want);
    // A panel of 0.4 x 20 is skipped for drawing but still places its canvas.
    place_vendor_canvas(view, panels[2]);
    EXPECT_EQ(view.state, 1);
    EXPECT_EQ(view.rect, (std::array<float, 4>{40, 50, 0.4f, 20}));
    // The source of 2 x 2 gives a divisor of 1, so the scale is the size itself, 0.4 and 20.
    // Placing has no half pixel limit, unlike drawing.
    EXPECT_EQ(view.projection, (std::array<float, 2>{406.3492126464844f * 0.4f, 426.0112609863281f * 20.0f}));
    EXPECT_EQ(view.centre, (std::array<float, 2>{40 + 256 * 0.4f, 50 + 64 * 20.0f}));
    // Off: only the state changes.
    place_vendor_canvas(view, nullptr);
    EXPECT_EQ(view.state, -1);
    EXPECT_EQ(view.rect, (std::array<float, 4>{40, 50, 0.4f, 20}));
    EXPECT_EQ(view.scale, (std::array<float, 2>{7, 8}));
}

TEST(VendorHandOver, PanelsGoFirstPassesLastAndTheLastHandOverComesBack) {
    const HudPrim m1 = flat({}, 1), m2 = flat({}, 2), own = flat({}, 3), p1 = flat({}, 4), p2 = flat({}, 5);
    std::vector<HudPrim> main{own};
    std::array<std::vector<HudPrim>, 3> passes{{{own}, {own}, {}}};
    VendorPrims prims;
    prims.main = {m1, m2};
    prims.passes[1] = {p1};
    prims.passes[2] = {p2, p1};
    // The braces bind the test's own lists, which are changed in place. Each pass list is treated
    // by itself, and passes[0] gets nothing.
    vendor_hand_over({main, passes}, prims);
    EXPECT_EQ(main, (std::vector<HudPrim>{m1, m2, own}));
    EXPECT_EQ(passes[0], std::vector<HudPrim>{own});
    EXPECT_EQ(passes[1], (std::vector<HudPrim>{own, p1}));
    EXPECT_EQ(passes[2], (std::vector<HudPrim>{p2, p1}));
    // Unchanged since: taken back exactly.
    EXPECT_TRUE(vendor_take_back({main, passes}, prims));
    // Taking back removes as many entries as were handed over, from the front of main and from the
    // back of each pass, so the layer's own content keeps its order.
    EXPECT_EQ(main, std::vector<HudPrim>{own});
    EXPECT_EQ(passes, (std::array<std::vector<HudPrim>, 3>{{{own}, {own}, {}}}));
    // Rewritten by the menus since: left alone.
    struct Case {
        const char* label;
        std::vector<HudPrim> main;
        std::array<std::vector<HudPrim>, 3> passes;
    };
    // One mismatch is enough to leave everything alone. In the last two cases main does match, so
    // all lists have to be compared before the first is changed. With main shorter than the
    // hand-over, the length must be looked at before the entries.
    const Case cases[] = {
        {"main rewritten", {own}, {{{}, {p1}, {p2, p1}}}},
        {"main shorter", {m1}, {{{}, {p1}, {p2, p1}}}},
        {"a pass rewritten", {m1, m2}, {{{}, {p1}, {p1}}}},
        {"a pass's tail differs", {m1, m2}, {{{}, {p2}, {p2, p1}}}},
    };
    for (const Case& c : cases) {
        // Copies, so that the case keeps the lists as they were for the comparison afterwards.
        std::vector<HudPrim> cm = c.main;
        std::array<std::vector<HudPrim>, 3> cp = c.passes;
        EXPECT_FALSE(vendor_take_back({cm, cp}, prims)) << c.label;
        EXPECT_EQ(cm, c.main) << c.label;
        EXPECT_EQ(cp, c.passes) << c.label;
    }
    // An empty hand-over matches any lists, but there is nothing to take back, so the answer is
    // false.
    EXPECT_FALSE(vendor_take_back({main, passes}, VendorPrims{}));
}

}  // namespace
}  // namespace qz::engine::vendor_render
