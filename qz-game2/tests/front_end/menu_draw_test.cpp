#include <gtest/gtest.h>

#include "qz-game2/src/front_end/menu.hpp"
#include "qz-game2/src/gui/gui_sprite.hpp"

namespace qz::game2 {
namespace {

using formats::kep2::Kep2MenuRow;

constexpr uint32_t kDrawFull = kep2_rgba(128, 128, 128, 128);

// Font metrics where byte c has texture (c, 2c), y offset -1 and advance 10,
// except the bytes that tests give their own entries.
std::array<uint8_t, 1024> draw_test_font() {
    std::array<uint8_t, 1024> f{};
    for (size_t c = 0; c < 256; ++c) {
        f[4 * c] = uint8_t(c);
        f[4 * c + 1] = uint8_t(2 * c);
        f[4 * c + 2] = 0xFF;
        f[4 * c + 3] = 10;
    }
    f[4 * 'z' + 3] = 0;  // no advance: skipped
    return f;
}

Kep2FrontEndData draw_test_data() {
    Kep2FrontEndData d;
    d.font_a = draw_test_font();
    d.font_b = draw_test_font();
    d.strings = {{11702, "Go"}, {100, "New Game"}, {101, std::string("\x08\x09\x0A", 3)}};
    d.menu_rows = {{1.0f, 100, 4, 7}, {0.5f, 101, 2, 3}, {1.0f, 999, 5, 9}};
    return d;
}

TEST(Kep2MenuDraw, LogoFades) {
    const auto data = draw_test_data();
    for (const uint64_t logo : {0u, 1u}) {
        const uint32_t e = logo == 0 ? 45 : 25;
        struct Case {
            uint32_t c;
            int alpha;  // -1: no overlay
        };
        const Case cases[] = {{0, 128},      {1, 126},      {63, 2},        {64, -1},       {e + 65, -1},
                              {e + 66, 5},   {e + 80, 64},  {e + 95, 128},  {e + 96, 128},  {e + 126, 128}};
        for (const auto& c : cases) {
            Kep2Menu m = kep2_menu_new(1);
            m.logo = logo;
            m.timer = c.c;
            const auto items = front_end_draw_list(m, data);
            ASSERT_GE(items.size(), 1u);
            EXPECT_EQ(items[0].kind, Kep2DrawKind::Logo);
            EXPECT_EQ(items[0].value, logo);
            EXPECT_EQ(items[0].colour, kDrawFull);
            EXPECT_EQ(items[0].corners, kep2_rect(0, 0, 512, 416));
            EXPECT_EQ(items[0].texels, kep2_rect(0, 0, 512, 416));
            if (c.alpha < 0) {
                EXPECT_EQ(items.size(), 1u) << logo << " c " << c.c;
                continue;
            }
            ASSERT_EQ(items.size(), 2u) << logo << " c " << c.c;
            EXPECT_EQ(items[1].kind, Kep2DrawKind::Flat);
            EXPECT_EQ(items[1].colour, kep2_rgba(0, 0, 0, uint32_t(c.alpha))) << logo << " c " << c.c;
            EXPECT_EQ(items[1].texels, (std::array<Kep2Point, 4>{}));
        }
    }
}

TEST(Kep2MenuDraw, BlackIntroAndAttract) {
    const auto data = draw_test_data();
    Kep2Menu m = kep2_menu_new(1);
    m.state = Kep2MenuState::Black;
    auto items = front_end_draw_list(m, data);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].colour, kep2_rgba(0, 0, 0, 128));
    m.state = Kep2MenuState::Intro;
    items = front_end_draw_list(m, data);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, Kep2DrawKind::MoviePicture);
    EXPECT_EQ(items[0].texels, kep2_rect(0, 0, 512, 416));

    // The prompt's colour cycles over 100 ticks between its two ends.
    m.state = Kep2MenuState::Attract;
    struct Case {
        uint32_t t;
        uint32_t colour;
    };
    const Case cases[] = {{0, kep2_rgba(224, 224, 224, 127)},
                          {50, kep2_rgba(112, 192, 240, 95)},
                          {100, kep2_rgba(224, 224, 224, 127)},
                          {25, kep2_rgba(168, 208, 232, 111)}};
    for (const auto& c : cases) {
        m.ticks_in_state = c.t;
        items = front_end_draw_list(m, data);
        ASSERT_EQ(items.size(), 3u);  // the picture and the two glyphs of "Go"
        EXPECT_EQ(items[0].kind, Kep2DrawKind::MoviePicture);
        for (size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(items[i].kind, Kep2DrawKind::Glyph);
            EXPECT_EQ(items[i].value, kFontBTexture);
            EXPECT_EQ(items[i].colour, c.colour) << c.t;
        }
        EXPECT_EQ(items[1].corners, kep2_rect(60, 327, 76, 343));
        EXPECT_EQ(items[2].corners, kep2_rect(70, 327, 86, 343));
    }
}

TEST(Kep2MenuDraw, TextGlyphs) {
    const auto font = draw_test_font();
    std::vector<Kep2DrawItem> items;
    // A letter, a space, a control byte, a skipped control byte, a byte without
    // advance, an accented byte.
    const std::string text = std::string("A \x01\x09z\x85", 6);
    draw_text(items, font, kFontATexture, text, 10.0f, 100.0f, 2.0f, kep2_rgba(30, 60, 90, 77));
    ASSERT_EQ(items.size(), 4u);
    // 'A' at the pen, 32 × 32 on screen, 16 × 16 texels, one pixel up per unit of scale.
    EXPECT_EQ(items[0].corners, kep2_rect(10, 98, 42, 130));
    EXPECT_EQ(items[0].texels, kep2_rect(65, 130, 81, 146));
    EXPECT_EQ(items[0].colour, kep2_rgba(30, 60, 90, 77));
    // The space advances the pen by 20; byte 1 draws 24 texels wide in grey.
    EXPECT_EQ(items[1].corners, kep2_rect(50, 98, 98, 130));
    EXPECT_EQ(items[1].texels, kep2_rect(1, 2, 25, 18));
    EXPECT_EQ(items[1].colour, kep2_rgba(60, 60, 60, 77));
    // 0x09 and 'z' draw nothing and do not move the pen; 0x85 gets the accent of 0xC5 first.
    EXPECT_EQ(items[2].corners, kep2_rect(90, 98, 122, 130));
    EXPECT_EQ(items[2].texels, kep2_rect(0xC5, uint8_t(2 * 0xC5), 0xC5 + 16, uint8_t(2 * 0xC5) + 16));
    EXPECT_EQ(items[3].corners, kep2_rect(70, 98, 102, 130));
    EXPECT_EQ(items[3].texels, kep2_rect(0x85, uint8_t(2 * 0x85), 0x85 + 16, uint8_t(2 * 0x85) + 16));
    for (const auto& item : items) EXPECT_EQ(item.value, kFontATexture);

    // The accented range is 0x80 to 0xA7: two items each, one on either side.
    struct Case {
        uint8_t ch;
        size_t items;
    };
    for (const auto& c : {Case{0x7F, 1}, Case{0x80, 2}, Case{0xA7, 2}, Case{0xA8, 1}}) {
        items.clear();
        draw_text(items, font, kFontATexture, std::string(1, char(c.ch)), 0, 0, 1.0f, kDrawFull);
        EXPECT_EQ(items.size(), c.items) << int(c.ch);
    }
}

TEST(Kep2MenuDraw, MainMenuLabels) {
    auto data = draw_test_data();
    Kep2Menu m = kep2_menu_new(1);
    m.state = Kep2MenuState::MainMenu;
    m.sub = 3;
    auto items = front_end_draw_list(m, data);
    ASSERT_EQ(items.size(), 2u) << "warming up: background and dimming only";
    EXPECT_EQ(items[0].kind, Kep2DrawKind::Background);
    EXPECT_EQ(items[1].colour, kep2_rgba(0, 0, 0, 56));
    m.sub = 4;
    m.cursor = 1;
    items = front_end_draw_list(m, data);
    // No sprites in the map: the labels alone. Row 0: "New Game" (8 × 10 wide,
    // x = 250 - 40); row 1: control bytes only, width 15 counted, nothing drawn;
    // row 2: no text, nothing drawn.
    ASSERT_EQ(items.size(), 2u + 7u);
    EXPECT_EQ(items[2].corners, kep2_rect(210, 130, 226, 146));
    EXPECT_EQ(items[2].colour, kep2_rgba(240, 240, 240, 128));
    EXPECT_EQ(items[2].value, kFontATexture);

    // The cursor's row takes the highlight colour; 'New Game' at half scale:
    // width 40, x = 230.
    data.menu_rows[1].text_id = 100;
    items = front_end_draw_list(m, data);
    ASSERT_EQ(items.size(), 2u + 14u);
    EXPECT_EQ(items[9].corners, kep2_rect(230, 190.5f, 238, 198.5f));
    EXPECT_EQ(items[9].colour, kep2_rgba(237, 254, 255, 112));

    // No rows: the background and the dimming only.
    data.menu_rows.clear();
    EXPECT_EQ(front_end_draw_list(m, data).size(), 2u);
}

// A one-quad sprite: four vertices of joint 0 (or none), a frame of one joint.
formats::GuiSprite draw_test_sprite() {
    formats::GuiSprite s;
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{16.0f, 0.0f}, std::pair{0.0f, 16.0f},
                               std::pair{16.0f, 16.0f}}) {
        formats::GuiVertex v;
        v.g = 5;  // no such joint: the position as it stands
        v.x = x;
        v.y = y;
        v.c = kep2_rgba(255, 128, 64, 200);
        s.vertices.push_back(v);
    }
    s.quads.push_back({0, {0, 1, 2, 3}});
    s.scale = 1.0f;
    return s;
}

TEST(Kep2MenuDraw, MainMenuSprites) {
    auto data = draw_test_data();
    data.gui_sprites[115] = draw_test_sprite();
    data.gui_sprites[116] = draw_test_sprite();
    data.menu_rows.resize(1);
    Kep2Menu m = kep2_menu_new(1);
    m.state = Kep2MenuState::MainMenu;
    m.sub = 4;
    struct Case {
        uint32_t blink;
        uint32_t alpha;
    };
    for (const auto& c : {Case{0, 112}, Case{10, 72}, Case{20, 32}, Case{30, 72}, Case{41, 108}}) {
        m.blink = c.blink;
        const auto items = front_end_draw_list(m, data);
        ASSERT_EQ(items.size(), 2u + 2u + 7u);
        // Sprite 115 then 116 at (150, 120), tinted: min(255, v × c / 128).
        EXPECT_EQ(items[2].colour, kep2_rgba(0, 45, 34, 150));
        EXPECT_EQ(items[3].colour,
                  kep2_rgba(255, 254, 127, std::min<uint32_t>(255, 200 * c.alpha / 128))) << c.blink;
        EXPECT_EQ(items[2].corners[0], (Kep2Point{150.5f, 120.5f}));
    }
}

}  // namespace
}  // namespace qz::game2
