// Glyph quads, pill boxes, wrapped texts and the game HUD's items as HUD
// primitives.
#include "qz-engine/src/text_render/text_render.hpp"

#include <gtest/gtest.h>

namespace qz::engine {
namespace {

namespace hi = game::hud_item;

// Glyph c at (u, v) = (c, 2c mod 256), y offset -1, advance 10; the space
// advances 6; entry 204 (the overlay of 140) has offsets y 3, x -2.
HudFont text_font() {
    // Each glyph takes four bytes: u, v, a signed y offset and the advance. For glyph 140, v
    // wraps: 280 becomes 24.
    HudFont f{};
    for (size_t c = 0; c < formats::kGlyphCount; ++c) {
        f[4 * c] = uint8_t(c);
        f[4 * c + 1] = uint8_t(2 * c);
        f[4 * c + 2] = uint8_t(int8_t{-1});
        f[4 * c + 3] = 10;
    }
    // These three writes must follow the loop, which would otherwise put the common offset and
    // advance back. In entry 204 the last byte serves as a signed x offset, not as an advance.
    f[4 * 32 + 3] = 6;
    f[4 * 204 + 2] = 3;
    f[4 * 204 + 3] = uint8_t(int8_t{-2});
    return f;
}

// Corner order is top left, top right, bottom left, bottom right. The same helper builds texture
// rectangles, with u and v in place of x and y.
HudCorners text_box_corners(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {{{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}};
}

TEST(DrawTextLine, GlyphsColourCodesIconsAndOverlays) {
    const HudFont font = text_font();
    struct Case {
        const char* what;
        std::vector<uint8_t> text;
        uint8_t codes;
        std::vector<HudPrim> want;
    };
    // The two alphas differ on purpose: a colour code takes only red, green and blue from the
    // table and keeps the text's alpha, so code 9 gives 0x40AABBCC and not 0x80AABBCC.
    const uint32_t base = 0x40102030, second = 0x80AABBCC;
    // The expected quad for a glyph with the pen at x on the line y = 100; the font's offset of -1
    // lifts it to 99. Icons pass a width of 24.
    auto glyph = [](uint8_t c, int32_t x, uint32_t colour, int32_t w = 16) {
        HudPrim p;
        p.kind = uint64_t(HudPrimKind::Slot);
        p.index = 3;  // font 2's slot
        p.corners = text_box_corners(x, 100 - 1, w, 16);
        p.uvs = text_box_corners(c, uint8_t(2 * c), w, 16);
        p.colour = colour;
        return p;
    };
    // The helper applies the common y offset, so the corners are replaced: x is 50 - 2 = 48 and y
    // is 100 + 3 = 103. The texture rectangle of glyph 204 stays.
    HudPrim overlay = glyph(204, 50 - 2, base);
    overlay.corners = text_box_corners(48, 103, 16, 16);
    // Codes 8 to 15 select colours 0 to 7. They draw nothing and leave the pen where it is, with
    // colour codes on or off, so B stands at 50 + 10 = 60 either way.
    const Case cases[] = {
        {"A, code 9, B with codes", {65, 9, 66}, 1, {glyph(65, 50, base), glyph(66, 60, 0x40AABBCC)}},
        {"A, code 9, B without", {65, 9, 66}, 0, {glyph(65, 50, base), glyph(66, 60, base)}},
        // The first and the last colour code: code 8 back to the text's colour.
        {"codes 9 then 8", {65, 9, 66, 8, 67}, 1,
         {glyph(65, 50, base), glyph(66, 60, 0x40AABBCC), glyph(67, 70, base)}},
        {"code 15", {65, 15, 66}, 1, {glyph(65, 50, base), glyph(66, 60, 0x40223344)}},
        {"a space moves the pen", {65, 32, 66}, 0, {glyph(65, 50, base), glyph(66, 66, base)}},
        {"a 0 ends the text", {65, 0, 66}, 0, {glyph(65, 50, base)}},
        {"codes above 231 draw nothing", {240, 66}, 0, {glyph(66, 50, base)}},
        // Icons: 24 x 16, grey as the mean of the three channels, alpha kept.
        {"an icon", {5, 66}, 0, {glyph(5, 50, 0x40202020, 24), glyph(66, 60, base)}},
        {"an overlay glyph first", {140}, 0, {overlay, glyph(140, 50, base)}},
    };
    for (const Case& c : cases) {
        // A new list and colour state for each case, so that no primitive or selected colour
        // carries over from the one before.
        HudPrimList list;
        ColourState colours;
        colours.colours[1] = second;
        colours.colours[7] = 0x11223344;
        colours.colour_codes = c.codes;
        draw_text_line(list, colours, font, 2, 50, 100, base, c.text, c.text.size(), kNoCharacterLimit);
        EXPECT_EQ(list.prims, c.want) << c.what;
        EXPECT_EQ(colours.colours[0], base) << c.what;
    }
    // A space of advance 0 neither draws nor moves; length and max limit the text.
    HudFont still = font;
    still[4 * 32 + 3] = 0;
    HudPrimList list;
    ColourState colours;
    const std::vector<uint8_t> text = {65, 32, 66, 67};
    // Length 3 leaves out C. B follows A directly at 60, because the space adds 0.
    draw_text_line(list, colours, still, 2, 50, 100, base, text, 3, kNoCharacterLimit);
    EXPECT_EQ(list.prims, (std::vector<HudPrim>{glyph(65, 50, base), glyph(66, 60, base)}));
    // Drawing appends to the list, so it has to be emptied before the next count.
    list.prims.clear();
    draw_text_line(list, colours, still, 2, 50, 100, base, text, 4, 1);
    EXPECT_EQ(list.prims.size(), 1u) << "at most one character";
    list.prims.clear();
    // A zero length and a zero character limit each suppress all output; one check covers both
    // calls.
    draw_text_line(list, colours, still, 2, 50, 100, base, text, 0, kNoCharacterLimit);
    draw_text_line(list, colours, still, 2, 50, 100, base, text, 4, 0);
    EXPECT_TRUE(list.prims.empty());
    // Keep-colour leaves the base colour alone.
    colours.keep_colour = 1;
    // This relies on the earlier calls having stored the base colour in entry 0 of the same state.
    // The new colour still reaches the glyph, but not the table.
    draw_text_line(list, colours, still, 2, 50, 100, 0x11111111, text, 1, kNoCharacterLimit);
    EXPECT_EQ(colours.colours[0], base);
    EXPECT_EQ(list.prims.at(0).colour, 0x11111111u);
}

TEST(DrawPillBox, TheBodyAndThreeStepsEachSide) {
    HudPrimList list;
    list.scissor = {1, 2, 3, 4};
    // The arguments run top, bottom, left, right, alpha.
    draw_pill_box(list, 100, 120, 50, 200, 0x60);
    // Each row is left, right, top, bottom. Going outward, the steps are 2, 1 and 1 pixels wide
    // and inset by 1, 2 and 4 at top and bottom. Strips share edges without overlapping, so no
    // part of the translucent box is blended twice. The whole spans 46 to 204.
    const std::array<std::array<int32_t, 4>, 7> want = {{{50, 200, 100, 120},
                                                         {48, 50, 101, 119},
                                                         {47, 48, 102, 118},
                                                         {46, 47, 104, 116},
                                                         {200, 202, 101, 119},
                                                         {202, 203, 102, 118},
                                                         {203, 204, 104, 116}}};
    ASSERT_EQ(list.prims.size(), 7u);
    for (size_t k = 0; k < 7; ++k) {
        const auto [l, r, t, b] = want[k];
        EXPECT_EQ(list.prims[k].corners, (HudCorners{{{l, t}, {r, t}, {l, b}, {r, b}}})) << k;
        EXPECT_EQ(list.prims[k].colour, 0x60040404u);
        EXPECT_EQ(list.prims[k].kind, uint64_t(HudPrimKind::Flat));
        EXPECT_EQ(list.prims[k].scissor, (std::array<int32_t, 4>{1, 2, 3, 4}));
    }
}

TEST(DrawWrappedText, ClipsToTheBoxAndMeasureOnlyDrawsNothing) {
    const HudFont font = text_font();
    HudPrimList list;
    ColourState colours;
    // The table alpha is 0, which shows whether a drawn colour took its alpha from the table or
    // from the base colour.
    colours.colours[2] = 0x00FF0000;
    colours.colour_codes = 1;
    // Byte 1 breaks the line and byte 10 selects colour 2, so this is "ab" above a coloured "c".
    const std::vector<uint8_t> text = {'a', 'b', 1, 10, 'c'};
    // The box spans y 10 to 60 and x 20 to 300; the pen starts at (20, 30) and lines are 12 apart.
    game::TextBox box{10, 60, 20, 300, 20, 30, 0, 0, 12, 0, 0};
    draw_wrapped_text(list, colours, font, 0, box, 0x80FFFFFF, text, text.size(), kNoCharacterLimit);
    ASSERT_EQ(list.prims.size(), 3u);
    // Scissor bounds are inclusive, hence 299 and 59 for the edges 300 and 60.
    EXPECT_EQ(list.prims[0].scissor, (std::array<int32_t, 4>{20, 299, 10, 59}));
    EXPECT_EQ(list.prims[0].corners[0], (std::array<int32_t, 2>{20, 29}));
    EXPECT_EQ(list.prims[2].corners[0], (std::array<int32_t, 2>{20, 41})) << "the second line, one line lower";
    EXPECT_EQ(list.prims[2].colour, 0x80FF0000u) << "code 10: colour 2 with the base alpha";
    // Two lines of 12.
    EXPECT_EQ(box.height, 24);
    EXPECT_EQ(list.scissor, (std::array<int32_t, 4>{0, 511, 0, 415}));
    EXPECT_EQ(colours.keep_colour, 0);
    EXPECT_EQ(colours.colours[0], 0x80FFFFFFu);

    // A line that starts after a code 10 is drawn in colour 2; a line of one
    // character is drawn too.
    HudPrimList coloured;
    // Here the code comes before the break. The following lines then start with the table entry as
    // it stands, alpha 0 included, unlike the code inside a line above, which kept the base alpha.
    const std::vector<uint8_t> three = {'a', 10, 1, 'b', 'c', 1, 'd'};
    game::TextBox lines3{0, 400, 20, 300, 20, 30, 0, 0, 12, 0, 0};
    draw_wrapped_text(coloured, colours, font, 0, lines3, 0x80FFFFFF, three, three.size(), kNoCharacterLimit);
    ASSERT_EQ(coloured.prims.size(), 4u);
    EXPECT_EQ(coloured.prims[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(coloured.prims[1].colour, 0x00FF0000u) << "table entry 2";
    EXPECT_EQ(coloured.prims[3].colour, 0x00FF0000u);
    EXPECT_EQ(coloured.prims[3].corners[0], (std::array<int32_t, 2>{20, 53}));

    HudPrimList measured;
    measured.scissor = {5, 6, 7, 8};
    box.flags = game::kTextBoxMeasureOnly;
    draw_wrapped_text(measured, colours, font, 0, box, 0x80FFFFFF, text, text.size(), kNoCharacterLimit);
    EXPECT_TRUE(measured.prims.empty());
    // The scissor ends at the full 512 by 416 screen; the caller's earlier value is not restored.
    EXPECT_EQ(measured.scissor, (std::array<int32_t, 4>{0, 511, 0, 415}));
    // The widest line is "ab", two advances of 10.
    EXPECT_EQ(box.width, 20);
}

TEST(DrawHudItems, EachVariantsPrimitives) {
    const std::vector<HudFont> fonts(3, text_font());
    HudPrimList list;
    // Whole-image sprites take their texture extent from this table: image 1 is 32 by 16, whatever
    // size it is drawn at.
    list.image_sizes = {{8, 4}, {32, 16}};
    ColourState colours;
    const std::vector<game::HudItem> items = {
        hi::Sprite{1, 10, 20, 30, 40, 0x50, 0},
        hi::Sprite{1, 10, 20, 30, 40, 0x50, 1},
        hi::Sprite{1, 10, 20, 30, 40, 0x50, 2},
        hi::Sprite{7, 10, 20, 30, 40, 0x50, 0},  // outside the table: size 0
        hi::Image{4, 1, 2, 3, 4, 5, 6, 7, 8, 0x12345678},
        hi::FineSprite{0, 160, 32, 48, 17, 0x80},
        hi::FineRect{-16, 0, 33, 64, 0x80102030},
        hi::CroppedSprite{0, 5, 6, 7, 8, 0x20},
        hi::Text{{65}, 0, 0, 0x80808080, 9},  // no such font: nothing
        hi::Rect{0, 10, 0, 10, 0x40},
    };
    draw_hud_items(list, colours, fonts, items);
    // The first eight items give one primitive each, the text gives none and the rectangle becomes
    // a seven-part pill box.
    ASSERT_EQ(list.prims.size(), 8u + 7u);
    const auto& p = list.prims;
    EXPECT_EQ(p[0].corners, text_box_corners(10, 20, 30, 40));
    EXPECT_EQ(p[0].uvs, (HudCorners{{{0, 0}, {32, 0}, {0, 16}, {32, 16}}}));
    EXPECT_EQ(p[0].colour, 0x507F7F7Fu);
    EXPECT_EQ(p[0].kind, uint64_t(HudPrimKind::Image));
    EXPECT_EQ(p[0].index, 1u);
    // Variant 1 is a half turn: the image's top left corner lands at the bottom right, (40, 60).
    EXPECT_EQ(p[1].corners, (HudCorners{{{10, 60}, {10, 20}, {40, 60}, {40, 20}}}));
    EXPECT_EQ(p[1].uvs, (HudCorners{{{32, 0}, {32, 16}, {0, 0}, {0, 16}}}));
    EXPECT_EQ(p[2].corners, text_box_corners(10, 20, 30, 40));
    // Variant 2 is a quarter turn anticlockwise: the image's top right corner lands at the top
    // left, (10, 20).
    EXPECT_EQ(p[2].uvs, (HudCorners{{{32, 0}, {32, 16}, {0, 0}, {0, 16}}}));
    // An unknown image still yields a primitive, with an empty texture rectangle, so later indices
    // do not shift.
    EXPECT_EQ(p[3].uvs, (HudCorners{}));
    EXPECT_EQ(p[4].kind, uint64_t(HudPrimKind::Slot));
    EXPECT_EQ(p[4].index, 4u);
    EXPECT_EQ(p[4].corners, text_box_corners(1, 2, 3, 4));
    EXPECT_EQ(p[4].uvs, text_box_corners(5, 6, 7, 8));
    EXPECT_EQ(p[4].colour, 0x12345678u);
    // Fine items: whole pixels by an arithmetic shift, the exact corners as overrides.
    EXPECT_EQ(p[5].corners, (HudCorners{{{10, 2}, {13, 2}, {10, 3}, {13, 3}}}));
    EXPECT_EQ(p[5].uvs, (HudCorners{{{0, 0}, {8, 0}, {0, 4}, {8, 4}}}));
    EXPECT_EQ(p[5].colour, 0x807F7F7Fu);
    // The fine rectangle is given by its edges, not by a size, in sixteenths of a pixel: -16
    // becomes -1 and 33 becomes 2. The fine sprite above has a size instead: its bottom is (32 +
    // 17) >> 4 = 3.
    EXPECT_EQ(p[6].corners, (HudCorners{{{-1, 0}, {2, 0}, {-1, 4}, {2, 4}}}));
    EXPECT_EQ(p[6].kind, uint64_t(HudPrimKind::Flat));
    EXPECT_EQ(p[6].colour, 0x80102030u);
    ASSERT_EQ(list.overrides.size(), 2u);
    // An override names its primitive by position in the list, so adding an item earlier in the
    // test changes these numbers.
    EXPECT_EQ(list.overrides[0], (HudOverride{5, text_box_corners(160, 32, 48, 17)}));
    EXPECT_EQ(list.overrides[1], (HudOverride{6, {{{-16, 0}, {33, 0}, {-16, 64}, {33, 64}}}}));
    EXPECT_EQ(p[7].corners, text_box_corners(5, 6, 7, 8));
    // The crop takes the drawn size, 7 by 8, from the image's origin; the table's 8 by 4 plays no
    // part.
    EXPECT_EQ(p[7].uvs, text_box_corners(0, 0, 7, 8));
    EXPECT_EQ(p[7].colour, 0x207F7F7Fu);
    EXPECT_EQ(p[8].colour, 0x40040404u) << "the pill box follows";
}

}  // namespace
}  // namespace qz::engine
