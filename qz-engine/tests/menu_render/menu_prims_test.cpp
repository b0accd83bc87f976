/*
 * Feeds small hand-built draw lists to `menu_prims_from_draw_list` and checks the primitives that
 * come out against corners, texels and scissors worked out by hand. List order matters: a panel
 * sets the origin and clip for what follows, and a reset restores the whole screen. Results land
 * in `main` or in one of three pass lists chosen by layer, so most tests assert a list's size
 * before indexing into it. HUD pictures also depend on a lookup callback, which some tests use to
 * record what was asked for. The remaining tests cover the helpers for moved HUD items, the menu
 * mode and the starting text colours.
 */
#include "qz-engine/src/menu_render/menu_prims.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::engine::menu_render {
namespace {

namespace md = game::menus::menu_draw;
using game::menus::MenuDrawItem;
using Scissor = std::array<int32_t, 4>;

// The order is top left, top right, bottom left, bottom right, and comparisons go element by
// element, so a primitive with the same box in another order fails. The far sides are exclusive
// edges: x 100 to 110 is ten pixels wide. Texel rectangles are written with the same helper.
HudCorners box_corners(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
}

// Without a second argument the conversion gets default inputs: no image sizes are filled in and
// no picture lookup is set.
MenuPrims convert(const std::vector<MenuDrawItem>& items, MenuPrimInputs inputs = {}) {
    return menu_prims_from_draw_list(items, inputs);
}

TEST(MenuPrims, APanelMovesAndClipsWhatFollowsUntilItsEndAndPanelsDoNotNest) {
    const MenuPrims p = convert({
        md::Panel{100, 50, 200, 100, 0x80101010},
        md::FilledRect{1, 1, 11, 11, 0x80FFFFFF},
        md::Panel{10, 20, 30, 40, 0x80202020},
        md::FilledRect{1, 1, 11, 11, 0x80FFFFFF},
        md::ResetClip{},
        md::FilledRect{1, 1, 11, 11, 0x80FFFFFF},
    });
    // Six items give five primitives, because `ResetClip` changes the origin and clip but draws
    // nothing.
    ASSERT_EQ(p.main.size(), 5u);
    EXPECT_EQ(p.main[0].corners, box_corners(100, 50, 300, 150)) << "the panel itself is not moved";
    // A scissor is first x, last x, first y, last y, with both ends inside: 100 + 200 - 1 = 299
    // and 50 + 100 - 1 = 149. Corners use exclusive edges, hence 300 and 150 just above.
    EXPECT_EQ(p.main[0].scissor, (Scissor{100, 299, 50, 149})) << "but clipped to its own rectangle";
    EXPECT_EQ(p.main[0].kind, 0u);
    // Filled rectangles count from 1, so one is taken off before the origin is added: 1 - 1 + 100
    // = 100 and 11 - 1 + 100 = 110.
    EXPECT_EQ(p.main[1].corners, box_corners(100, 50, 110, 60));
    EXPECT_EQ(p.main[1].scissor, (Scissor{100, 299, 50, 149}));
    EXPECT_EQ(p.main[1].colour, 0x80FFFFFFu);
    // Nested origins would add up and put this rectangle at (110, 70). Its clip is likewise the
    // second panel's alone, not the overlap of the two.
    EXPECT_EQ(p.main[3].corners, box_corners(10, 20, 20, 30)) << "the second panel replaces the first";
    EXPECT_EQ(p.main[3].scissor, (Scissor{10, 39, 20, 59}));
    EXPECT_EQ(p.main[4].corners, box_corners(0, 0, 10, 10));
    // After the reset the clip is the full 512 by 416 screen, again as inclusive ends.
    EXPECT_EQ(p.main[4].scissor, (Scissor{0, 511, 0, 415}));
    for (const HudPrim& prim : p.main) EXPECT_EQ(prim.keep_scissor, 1);
}

// Both end points lose one, as filled rectangles do, and the quad is then widened by one pixel
// across the line: downwards when dx is at least dy, to the right otherwise. The comparison uses
// absolute lengths, since the third case has dx = -20.
TEST(MenuPrims, LinesAreOnePixelThickAlongTheirLongerSide) {
    struct Case {
        md::Line line;
        HudCorners want;
    };
    // The end points are not sorted. The line from (30, 20) to (10, 25) keeps its start at (29,
    // 19) and its end at (9, 24), and the second pair repeats them one pixel lower. In the
    // vertical case the first pair is the start and the second pair the end.
    const Case cases[] = {
        {{10, 20, 30, 20, 1}, {{{9, 19}, {29, 19}, {9, 20}, {29, 20}}}},
        {{10, 20, 10, 40, 1}, {{{9, 19}, {10, 19}, {9, 39}, {10, 39}}}},
        {{30, 20, 10, 25, 1}, {{{29, 19}, {9, 24}, {29, 20}, {9, 25}}}},  // dx > dy, right to left
        {{10, 10, 14, 14, 1}, {{{9, 9}, {13, 13}, {9, 10}, {13, 14}}}},   // dx == dy: horizontal form
    };
    for (const Case& c : cases) {
        const MenuPrims p = convert({c.line});
        ASSERT_EQ(p.main.size(), 1u);
        EXPECT_EQ(p.main[0].corners, c.want) << c.line.x0 << "," << c.line.y0 << " " << c.line.x1 << "," << c.line.y1;
    }
}

TEST(MenuPrims, DimmingBy48IsTheSnapshotsOwnAndDrawsNothing) {
    EXPECT_TRUE(convert({md::Dim{48}}).main.empty());
    const MenuPrims p = convert({md::Dim{64}});
    ASSERT_EQ(p.main.size(), 1u);
    // The amount becomes the top byte over black: 64 is 0x40, which gives 0x40000000.
    EXPECT_EQ(p.main[0].colour, 0x40000000u);
    EXPECT_EQ(p.main[0].corners, box_corners(0, 0, 512, 416));
    EXPECT_FALSE(p.snapshot_shown);
    // A snapshot is reported through this flag alone and adds no primitive, so a caller that reads
    // just `main` would miss it.
    EXPECT_TRUE(convert({md::Snapshot{}}).snapshot_shown);
    EXPECT_TRUE(convert({md::Snapshot{}}).main.empty());
}

// A fine sprite whose texels span exactly the image's width wraps where the
// texture does; otherwise (no wrap byte, another span, an index past the
// size table) it is one quad.
TEST(MenuPrims, AFineSpriteSplitsWhereItsTextureWraps) {
    MenuPrimInputs inputs;
    inputs.image_sizes = {{16, 16}, {256, 64}};
    md::FineSprite s{1, 0, 0, 512 * 16, 32 * 16, 320 * 16, 0, 576 * 16, 64 * 16, 0x40, 1};
    const MenuPrims wrapped = convert({s}, inputs);
    ASSERT_EQ(wrapped.main.size(), 2u);
    // The span is 576 - 320 = 256 texels, the width of image 1, so wrapping applies. The start is
    // 320 mod 256 = 64, which leaves 192 texels before the edge, and 192 / 256 of 512 pixels puts
    // the seam at x = 384. The second part takes texels 0 to 64 over the last 128 pixels.
    EXPECT_EQ(wrapped.main[0].corners, box_corners(0, 0, 384, 32));
    EXPECT_EQ(wrapped.main[0].uvs, box_corners(64, 0, 256, 64));
    EXPECT_EQ(wrapped.main[1].corners, box_corners(384, 0, 512, 32));
    EXPECT_EQ(wrapped.main[1].uvs, box_corners(0, 0, 64, 64));
    // The sprite carries just an alpha, 0x40 here. It goes into the top byte, and the other three
    // bytes are 0x7F.
    EXPECT_EQ(wrapped.main[0].colour, 0x407F7F7Fu);
    EXPECT_EQ(wrapped.main[0].kind, 1u);
    EXPECT_EQ(wrapped.main[0].index, 1u);

    md::FineSprite aligned = s;
    aligned.s0 = 256 * 16, aligned.s1 = 512 * 16;  // s = 0: no second part
    const MenuPrims one = convert({aligned}, inputs);
    ASSERT_EQ(one.main.size(), 1u);
    EXPECT_EQ(one.main[0].corners, box_corners(0, 0, 512, 32));
    // Even without a split the texels are brought back into the image: 256 to 512 becomes 0 to
    // 256.
    EXPECT_EQ(one.main[0].uvs, box_corners(0, 0, 256, 64));

    // The C++ remainder of -64 by 256 is -64, so the width has to be added to reach 192. That
    // leaves 64 texels before the edge, and 64 / 256 of 512 pixels is 128.
    md::FineSprite negative = s;
    negative.s0 = -64 * 16, negative.s1 = 192 * 16;  // s = 192, taken in 0 .. W - 1
    const MenuPrims neg = convert({negative}, inputs);
    ASSERT_EQ(neg.main.size(), 2u);
    EXPECT_EQ(neg.main[0].corners, box_corners(0, 0, 128, 32));
    EXPECT_EQ(neg.main[0].uvs, box_corners(192, 0, 256, 64));

    struct Plain {
        const char* label;
        md::FineSprite sprite;
    };
    // Each copy breaks one condition and keeps the others, so a failure points at the check
    // concerned. The span of `other_span` is 575 - 320 = 255 texels, one short of the width, and
    // index 2 is the first past a table of two sizes.
    md::FineSprite no_wrap = s, other_span = s, outside = s;
    no_wrap.wrap = 0;
    other_span.s1 = 575 * 16;
    outside.image = 2;
    for (const Plain& c : {Plain{"no wrap byte", no_wrap}, Plain{"another span", other_span},
                           Plain{"past the size table", outside}}) {
        const MenuPrims p = convert({c.sprite}, inputs);
        ASSERT_EQ(p.main.size(), 1u) << c.label;
        // An unwrapped sprite keeps its raw texels, here starting at 320, beyond the 256 of the
        // image's width.
        EXPECT_EQ(p.main[0].uvs, box_corners(320, 0, c.sprite.s1 / 16, 64)) << c.label;
        EXPECT_EQ(p.main[0].corners, box_corners(0, 0, 512, 32)) << c.label;
    }
    // A one-texel image wraps onto itself; an index past the table never wraps.
    MenuPrimInputs narrow_inputs;
    // With a width of 1 the start is 5 mod 1 = 0, so the texels change from 5..6 to 0..1. That
    // change is what tells the wrapping path from the plain one, as both give a single quad; the
    // same sprite with index 1 stays at 5..6.
    narrow_inputs.image_sizes = {{1, 1}};
    md::FineSprite texel{0, 0, 0, 64 * 16, 16, 5 * 16, 0, 6 * 16, 16, 0x80, 1};
    const MenuPrims one_texel = convert({texel}, narrow_inputs);
    ASSERT_EQ(one_texel.main.size(), 1u);
    EXPECT_EQ(one_texel.main[0].uvs, box_corners(0, 0, 1, 1));
    texel.image = 1;
    const MenuPrims past = convert({texel}, narrow_inputs);
    ASSERT_EQ(past.main.size(), 1u);
    EXPECT_EQ(past.main[0].uvs, box_corners(5, 0, 6, 1));
    // The eighth of a pixel truncates towards zero, then the origin is added.
    md::FineSprite fine{0, -24, 24, 40, 56, 8, -8, 40, 72, 0x80, 0};
    // Dividing comes before adding the origin. -24 / 16 truncates to -1 and 5 - 1 = 4, while (80 -
    // 24) / 16 would give 3, and rounding down would give -2 and also 3.
    const MenuPrims f = convert({md::Panel{5, 6, 500, 400, 0}, fine}, inputs);
    ASSERT_EQ(f.main.size(), 2u);
    EXPECT_EQ(f.main[1].corners, box_corners(5 - 1, 6 + 1, 5 + 2, 6 + 3));
    EXPECT_EQ(f.main[1].uvs, box_corners(0, 0, 2, 4));
    // Whole sixteenths, every coordinate divided by 16.
    md::FineSprite whole{0, 48, 64, 160, 272, 48, -64, 160, 272, 0x80, 0};
    const MenuPrims g = convert({md::Panel{5, 6, 500, 400, 0}, whole}, inputs);
    ASSERT_EQ(g.main.size(), 2u);
    // Fine sprites count from 0, so nothing is taken off: 48 / 16 + 5 = 8 and 272 / 16 + 6 = 23.
    // An unwrapped negative texel stays negative, -64 / 16 = -4.
    EXPECT_EQ(g.main[1].corners, box_corners(8, 10, 15, 23));
    EXPECT_EQ(g.main[1].uvs, box_corners(3, -4, 10, 17));
}

TEST(MenuPrims, ImageQuadsAndLayerQuads) {
    const MenuPrims p = convert({
        md::Panel{100, 50, 200, 100, 0},
        md::ImageQuad{7, 1, 2, 30, 40, 5, 6, 10, 20, 0x80808080},
        md::LayerQuad{0, 3, 1, 2, 30, 40, 5, 6, 10, 20, 0x11, 5},
        md::LayerQuad{1, 4, 0, 0, 8, 8, 0, 0, 8, 8, 0x22, 0},
        md::LevelQuad{9, {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}}, {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}, 0x33, 1, 1},
    });
    // Five items leave three primitives here, the panel and the image and level quads. The two
    // layer quads go to the pass lists, so an index into `main` does not match an index into the
    // items.
    ASSERT_EQ(p.main.size(), 3u);
    EXPECT_EQ(p.main[1].kind, 1u);
    EXPECT_EQ(p.main[1].index, 7u);
    // Image quads give a position and a size, counted from 0: x runs from 100 + 1 to 101 + 30, and
    // the texels from 5 to 5 + 10.
    EXPECT_EQ(p.main[1].corners, box_corners(101, 52, 131, 92));
    EXPECT_EQ(p.main[1].uvs, box_corners(5, 6, 15, 26));
    EXPECT_EQ(p.main[2].corners, box_corners(100, 50, 110, 60));
    // The origin moves a level quad's corners but not its texels, which need not form a rectangle.
    EXPECT_EQ(p.main[2].uvs, (HudCorners{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}));
    EXPECT_EQ(p.main[2].flag_a, 1);
    EXPECT_EQ(p.main[2].fine_uv, 1);
    EXPECT_EQ(p.main[2].index, 9u);
    // Layer quads: to the pass list of their layer (at most 2), not clipped
    // afterwards but given the clip as their scissor.
    ASSERT_EQ(p.passes[2].size(), 1u);
    // Layer 5 was lowered to 2 above, while layer 0 keeps its own list.
    ASSERT_EQ(p.passes[0].size(), 1u);
    EXPECT_TRUE(p.passes[1].empty());
    EXPECT_EQ(p.passes[2][0].kind, 2u) << "source 0: a table-B slot";
    EXPECT_EQ(p.passes[0][0].kind, 1u) << "source 1: a table-A image";
    EXPECT_EQ(p.passes[2][0].corners, box_corners(101, 52, 131, 92));
    EXPECT_EQ(p.passes[2][0].scissor, (Scissor{100, 299, 50, 149}));
    EXPECT_EQ(p.passes[2][0].flag_a, 1);
    EXPECT_EQ(p.passes[2][0].keep_scissor, 1);
    EXPECT_EQ(p.passes[0][0].colour, 0x22u);
}

TEST(MenuPrims, HudPicturesDrawOnlyWhenTheirReferenceResolves) {
    const std::vector<MenuDrawItem> items = {
        md::HudImageQuad{{2, 5}, {{{0, 0}, {4, 0}, {0, 4}, {4, 4}}}, {}, 0x44, 0, 0},
        md::HudImageRect{{2, 6}, 1, 2, 3, 4, 0, 0, 3, 4, 0x55},
    };
    // With no lookup set, a picture item has to be skipped rather than drawn with some default
    // slot.
    EXPECT_TRUE(convert(items).main.empty()) << "no HUD images";
    MenuPrimInputs inputs;
    inputs.lookup = [](const game::menus::MenuHudImage& image) -> std::optional<uint64_t> {
        if (image.entry == 6) return 40;
        return std::nullopt;
    };
    const MenuPrims p = convert(items, inputs);
    ASSERT_EQ(p.main.size(), 1u) << "the lookup fails for the first";
    EXPECT_EQ(p.main[0].kind, 3u);
    // The number returned by the lookup becomes the primitive's index; the picture's own entry, 6,
    // does not appear in it.
    EXPECT_EQ(p.main[0].index, 40u);
    EXPECT_EQ(p.main[0].corners, box_corners(1, 2, 4, 6));
}

// HUD items are moved by the origin: whole pixels, or sixteenths for the
// fine ones; an item with no font draws nothing but still moves.
TEST(MenuPrims, HudItemsAreMovedByTheOrigin) {
    namespace hi = game::hud_item;
    const std::vector<MenuDrawItem> items = {
        md::Panel{10, 20, 400, 300, 0},
        game::HudItem{hi::FineRect{16, 32, 48, 64, 0x80112233}},
        game::HudItem{hi::Rect{1, 5, 2, 8, 0x40}},
    };
    const MenuPrims p = convert(items);
    // Each drawn as the HUD draws it at the moved place, after the panel.
    HudPrimList want;
    ColourState colours = menu_colour_state();
    // The panel at (10, 20) moves the fine rectangle by 160 and 320 sixteenths. The plain
    // rectangle lists its vertical pair first, so 1 and 5 become 21 and 25, and 2 and 8 become 12
    // and 18.
    draw_hud_items(want, colours, {}, {game::HudItem{hi::FineRect{16 + 160, 32 + 320, 48 + 160, 64 + 320, 0x80112233}},
                                      game::HudItem{hi::Rect{21, 25, 12, 18, 0x40}}});
    // The reference list must hold something, or the loop below would pass without comparing
    // anything. The extra primitive in `p.main` is the panel, hence the offset of one.
    ASSERT_GE(want.prims.size(), 2u);
    ASSERT_EQ(p.main.size(), want.prims.size() + 1);
    for (size_t k = 0; k < want.prims.size(); ++k) {
        EXPECT_EQ(p.main[k + 1].corners, want.prims[k].corners) << k;
        EXPECT_EQ(p.main[k + 1].colour, want.prims[k].colour) << k;
        EXPECT_EQ(p.main[k + 1].scissor, (Scissor{10, 409, 20, 319})) << k;
    }
}

TEST(MenuPrims, ACaptionsTextBoxMovesItsClipSidesAndAnchor) {
    namespace hi = game::hud_item;
    hi::CaptionText c;
    c.layout = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight different values and two very different distances, 100 across and 1000 down, make a
    // swapped axis or a wrongly moved slot show up in the result.
    const game::HudItem moved = menu_moved_item(c, 100, 1000);
    const auto* m = std::get_if<hi::CaptionText>(&moved);
    ASSERT_NE(m, nullptr);
    // clip top and bottom, left and right, anchor x and y; the measured size stays.
    EXPECT_EQ(m->layout, (std::array<int16_t, 8>{1001, 1002, 103, 104, 105, 1006, 7, 8}));
    // The distance is given in pixels, but this item holds sixteenths: 1 + 2 * 16 = 33 and 2 + 3 *
    // 16 = 50. The fields after the position stay as they are.
    const game::HudItem sprite = menu_moved_item(hi::FineSprite{0, 1, 2, 3, 4, 5}, 2, 3);
    EXPECT_EQ(std::get<hi::FineSprite>(sprite), (hi::FineSprite{0, 33, 50, 3, 4, 5}));
}

TEST(MenuPrims, TheMenuModeHidesAndHoldsTheGamesHud) {
    struct Case {
        uint8_t mode, state;
        uint32_t page;
        bool hide, freeze;
    };
    // Freezing depends on the mode alone: 0 and 5 leave the HUD running, the other modes listed
    // hold it. Hiding in mode 4 also needs page 3 and a state other than 2; the last three rows
    // each miss one of these conditions. Page 3 has no effect in modes 1 and 5.
    const Case cases[] = {
        {0, 0, 0, false, false}, {3, 0, 0, true, true},  {7, 0, 0, true, true},   {5, 0, 3, false, false},
        {4, 0, 3, true, true},   {4, 2, 3, false, true}, {4, 0, 2, false, true},  {1, 0, 3, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_hides_game_hud(c.mode, c.state, c.page), c.hide) << int(c.mode) << " " << int(c.state);
        EXPECT_EQ(menu_freezes_hud(c.mode), c.freeze) << int(c.mode);
    }
}

// Textured quads and layer quads inside a panel: a quad on a HUD frame
// samples that frame in table A, a quad on a handed-in picture the HUD
// picture of its key; a layer quad goes to its pass list, a frame from
// table A, a HUD texture from table B.
TEST(MenuPauseList, QuadsAndLayerQuadsBecomePrimitives) {
    const uint64_t key = 0x676C6F6200000021u;
    const std::array<game::menus::MenuPoint, 4> c{{{0, 0}, {16, 0}, {0, 8}, {16, 8}}};
    const std::array<game::menus::MenuPoint, 4> t{{{32, 0}, {2080, 0}, {32, 2048}, {2080, 2048}}};
    const game::menus::MenuDrawList items = {
        md::Panel{100, 50, 200, 100, 0x80101010},
        md::LevelQuad{12, c, t, 0x80808080, 1, 1},
        md::HudImageQuad{{-1, key}, c, t, 0x80707070, 0, 1},
        md::LayerQuad{1, 9, 4, 6, 30, 20, 0, 0, 62, 40, 0x807F7F7F, 0},
        md::LayerQuad{0, 26, 4, 6, 30, 20, 7, 8, 30, 20, 0x40808080, 1},
        md::LayerQuad{0, 28, 4, 6, 30, 20, 0, 0, 30, 30, 0x50606060, 2},
        md::FineSprite{12, 160, 80, 480, 400, 0, 0, 256, 128, 0x80, 0},
        md::ResetClip{},
    };

    // Records each picture the conversion asks for, so the test can check the keys and their order
    // as well as the drawn result.
    std::vector<game::menus::MenuHudImage> asked;
    MenuPrimInputs inputs;
    inputs.lookup = [&asked](const game::menus::MenuHudImage& image) -> std::optional<uint64_t> {
        asked.push_back(image);
        return 2;
    };
    const MenuPrims p = convert(items, inputs);
    // One request is expected: the level quad, the layer quads and the fine sprite name their
    // images by index and must not go through the lookup.
    EXPECT_EQ(asked, (std::vector<game::menus::MenuHudImage>{{-1, key}}));
    ASSERT_EQ(p.main.size(), 4u);
    EXPECT_EQ(p.main[3].index, 12u) << "a grid cell's sprite, in 1/16 pixel";
    // Sixteenths become pixels before the panel's origin is added: 160 / 16 + 100 = 110 and 400 /
    // 16 + 50 = 75.
    EXPECT_EQ(p.main[3].corners, box_corners(110, 55, 130, 75));
    EXPECT_EQ(p.main[3].uvs, box_corners(0, 0, 16, 8));
    EXPECT_EQ(p.main[1].kind, uint64_t{1});
    EXPECT_EQ(p.main[1].index, 12u);
    EXPECT_EQ(p.main[1].corners, box_corners(100, 50, 116, 58));
    EXPECT_EQ(p.main[1].flag_a, 1) << "the wrap byte";
    EXPECT_EQ(p.main[1].fine_uv, 1);
    EXPECT_EQ(p.main[2].kind, uint64_t{3});
    EXPECT_EQ(p.main[2].index, 2u) << "the picture's slot";
    EXPECT_EQ(p.main[2].flag_a, 0);
    EXPECT_EQ(p.main[2].colour, 0x80707070u);
    ASSERT_EQ(p.passes[0].size(), 1u);
    ASSERT_EQ(p.passes[1].size(), 1u);
    ASSERT_EQ(p.passes[2].size(), 1u);
    EXPECT_EQ(p.passes[0][0].kind, 1u) << "a frame of table A";
    EXPECT_EQ(p.passes[0][0].index, 9u);
    EXPECT_EQ(p.passes[0][0].corners, box_corners(104, 56, 134, 76));
    EXPECT_EQ(p.passes[0][0].uvs, box_corners(0, 0, 62, 40));
    EXPECT_EQ(p.passes[1][0].kind, 2u) << "a HUD texture of table B";
    EXPECT_EQ(p.passes[1][0].index, 26u);
    // The texel rectangle is also a position and a size: 7 + 30 = 37 and 8 + 20 = 28.
    EXPECT_EQ(p.passes[1][0].uvs, box_corners(7, 8, 37, 28));
    EXPECT_EQ(p.passes[1][0].colour, 0x40808080u);
    EXPECT_EQ(p.passes[2][0].index, 28u);
    EXPECT_EQ(p.passes[2][0].scissor, (Scissor{100, 299, 50, 149}));
}

// A picture widget's picture inside its panel covers the widget's box; a
// picture that is not resident draws nothing.
TEST(MenuPauseList, APictureWidgetsPictureCoversItsBox) {
    const game::MenuDrawList list = {
        md::Panel{100, 50, 200, 100, 0x80101010},
        md::HudImageRect{{712, 3}, 0, 0, 90, 70, 0, 0, 90, 70, 0x80808080},
        md::HudImageRect{{712, 4}, 0, 0, 90, 70, 0, 0, 90, 70, 0x80808080},
        md::ResetClip{},
    };
    std::vector<game::menus::MenuHudImage> asked;
    MenuPrimInputs inputs;
    inputs.lookup = [&asked](const game::menus::MenuHudImage& image) -> std::optional<uint64_t> {
        asked.push_back(image);
        return image.entry == 3 ? std::optional<uint64_t>(2) : std::nullopt;
    };
    const MenuPrims p = convert(list, inputs);
    // Both pictures are asked for in list order. The one that fails is dropped without ending the
    // conversion or leaving a gap in `main`.
    EXPECT_EQ(asked, (std::vector<game::menus::MenuHudImage>{{712, 3}, {712, 4}}));
    ASSERT_EQ(p.main.size(), 2u);
    EXPECT_EQ(p.main[1].kind, static_cast<uint64_t>(HudPrimKind::FixedSlot));
    EXPECT_EQ(p.main[1].index, 2u);
    EXPECT_EQ(p.main[1].corners, box_corners(100, 50, 190, 120));
    EXPECT_EQ(p.main[1].uvs, box_corners(0, 0, 90, 70));
    EXPECT_EQ(p.main[1].colour, 0x80808080u);
    EXPECT_EQ(p.main[1].scissor, (Scissor{100, 299, 50, 149}));
}

// Mode 4 is judged by the freeze screen: none, or any kind but the card
// dialog's, leaves the game's HUD and hides the menu layer.
// A picture of a global section is a HUD image under the key (section,
// picture), drawn over its rectangle from the texel rectangle of its size.
TEST(MenuPauseList, SectionPicturesBecomeHudImageRects) {
    const game::menus::MenuDrawList items = {
        md::Panel{100, 50, 200, 100, 0x80101010},
        md::HudImageRect{{2616, 7}, 3, 4, 200, 100, 0, 0, 512, 256, 0x80808080},
        md::HudImageRect{{712, 9}, -20, 0, 256, 256, 0, 0, 256, 256, 0x80707070},
    };
    std::vector<game::menus::MenuHudImage> asked;
    MenuPrimInputs inputs;
    inputs.lookup = [&asked](const game::menus::MenuHudImage& image) -> std::optional<uint64_t> {
        asked.push_back(image);
        return 1;
    };
    const MenuPrims p = convert(items, inputs);
    EXPECT_EQ(asked, (std::vector<game::menus::MenuHudImage>{{2616, 7}, {712, 9}}));
    ASSERT_EQ(p.main.size(), 3u);
    EXPECT_EQ(p.main[1].index, 1u);
    // The corners are not cut to the panel: 103 + 200 = 303 lies beyond its right edge at 300, and
    // the trimming is left to the scissor.
    EXPECT_EQ(p.main[1].corners, box_corners(103, 54, 303, 154)) << "moved by the panel";
    EXPECT_EQ(p.main[1].uvs, box_corners(0, 0, 512, 256));
}

// The freeze screen is turned into a state and a page, which then go through the same hiding rule
// as the mode table. No freeze screen gives state 2, and any kind gives state 1 with a page that
// follows the kind; -1 arrives as the unsigned 0xFFFFFFFF. Page 3, from the card dialog, is the
// one that hides the HUD.
TEST(MenuPauseList, TheFreezeScreensTagAndKindDecideMode4) {
    struct Case {
        std::optional<int32_t> kind;
        MenuMode4Values values;
        bool hides;
    };
    const Case cases[] = {
        {std::nullopt, {2, 0}, false},
        {game::freeze_kind::kCardDialog, {1, 3}, true},
        {game::freeze_kind::kQuit, {1, 1}, false},
        {game::freeze_kind::kRaceQuit, {1, 0}, false},
        {-1, {1, 0xFFFFFFFFu}, false},
    };
    for (const Case& c : cases) {
        std::optional<game::FreezeScreen> freeze;
        if (c.kind) {
            freeze.emplace();
            freeze->kind = *c.kind;
        }
        const MenuMode4Values v = menu_mode4_values(freeze);
        // The label for a case without a freeze screen is -99, because -1 is itself a kind in the
        // table.
        EXPECT_EQ(v, c.values) << c.kind.value_or(-99);
        EXPECT_EQ(menu_hides_game_hud(4, v.state, v.page), c.hides) << c.kind.value_or(-99);
        // The same values under mode 0 must hide nothing, so state and page count just when the
        // mode asks for them.
        EXPECT_FALSE(menu_hides_game_hud(0, v.state, v.page));
    }
}

TEST(MenuPrims, TheTextColoursStartFromTheMenusTable) {
    // The test of moved HUD items builds its expected list from this same state, so a changed
    // colour could pass there unnoticed; the actual values are pinned here. Entries 5 to 7 repeat
    // the black of entry 0, and all eight have 0x80 in the top byte.
    const ColourState c = menu_colour_state();
    EXPECT_EQ(c.colours, (std::array<uint32_t, 8>{0x80000000u, 0x80E07070u, 0x8040A040u, 0x80A060A0u, 0x804080C0u,
                                                  0x80000000u, 0x80000000u, 0x80000000u}));
    EXPECT_EQ(c.colour_codes, 1);
    EXPECT_EQ(c.keep_colour, 0);
}

}  // namespace
}  // namespace qz::engine::menu_render
