#include "qz-engine/src/menu_render/front_end_screens.hpp"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::engine::menu_render {
namespace {

// Steps until the title shows: the logos, the second picture's 180 steps.
int32_t steps_to_title(BootFrontEndScreens& screens, FrontEndRt& fe) {
    int32_t n = 0;
    while (screens.screen().phase != 3 && n < 1000) {
        (void)screens.step(fe, kFrontEndStart);
        ++n;
    }
    return n;
}

TEST(BootFrontEndScreens, TheLogosThenTheTitleWhoseStartOpensTheMainMenu) {
    BootFrontEndScreens screens(game::boot_screen_new(1, 0));
    FrontEndRt fe{.active = true};
    EXPECT_EQ(screens.step(fe, kFrontEndStart), (FrontEndStep{.logos_now = 1}));
    EXPECT_EQ(steps_to_title(screens, fe), 181) << "Start before the title opens nothing";
    EXPECT_EQ(fe.state, 0u);
    EXPECT_EQ(screens.step(fe, 0x0010), FrontEndStep{});
    EXPECT_EQ(screens.step(fe, kFrontEndStart), (FrontEndStep{.main_menu_now = 1}));
    EXPECT_EQ(fe.state, kFrontEndMainMenu);
    // Under the main menu the title fades out and Start opens nothing more.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(screens.step(fe, kFrontEndStart), FrontEndStep{});
    EXPECT_EQ(screens.screen().title_state, 3);
    fe.state = kFrontEndDialog;
    EXPECT_EQ(screens.step(fe, 0x0040), FrontEndStep{});
    // The menu closed: the title again, and Cross opens the menu once more.
    fe.state = 0;
    EXPECT_EQ(screens.step(fe, 0), FrontEndStep{});
    EXPECT_EQ(screens.screen().title_state, 0);
    EXPECT_EQ(screens.step(fe, 0x0040), (FrontEndStep{.main_menu_now = 1}));
}

TEST(BootFrontEndScreens, AnIdleTitleAsksForTheAttractMoviesInTurn) {
    BootFrontEndScreens screens(game::boot_screen_new(1, 2));
    FrontEndRt fe{.active = true};
    (void)steps_to_title(screens, fe);
    std::vector<uint32_t> movies;
    for (int n = 0; n < 3 * 1500; ++n) {
        const FrontEndStep s = screens.step(fe, 0);
        if (s.attract == 1) movies.push_back(s.attract_index);
    }
    EXPECT_EQ(movies, (std::vector<uint32_t>{2, 3, 0}));
}

TEST(BootFrontEndScreens, TheTitleFadesFromBlackAndThePromptFollowsTheLanguage) {
    BootFrontEndScreens screens(game::boot_screen_new(1, 0));
    FrontEndRt fe{.active = true};
    game::MenuDrawList layers;
    screens.draw_second(fe, layers);
    EXPECT_TRUE(layers.empty()) << "no fade before the title";
    (void)steps_to_title(screens, fe);
    screens.draw(fe, layers);
    screens.draw_second(fe, layers);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(std::get<game::menus::menu_draw::Dim>(layers[0]).alpha, 128);
    (void)screens.step(fe, 0);
    layers.clear();
    screens.draw_second(fe, layers);
    EXPECT_EQ(std::get<game::menus::menu_draw::Dim>(layers.at(0)).alpha, 120);

    screens.select_language(fe, 3);
    EXPECT_EQ(fe.language, 3u);
    EXPECT_EQ(screens.screen().prompt_index, 3);
}

// A picture of w x h whose first pixel is `tag`.
game::BootPicture boot_screens_test_picture(uint32_t w, uint32_t h, uint8_t tag) {
    formats::RgbaPicture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t{w} * h * 4, 0);
    p.rgba[0] = tag;
    return std::make_shared<const formats::RgbaPicture>(std::move(p));
}

// The screen's pictures as quads under their keys, handed on with the
// pictures: the second boot picture over the whole screen, then on the
// title the logo and the pulsing prompt once their alphas rise; a missing
// picture leaves its quad out, and a new language gives the prompt a key
// of its own.
TEST(BootFrontEndScreens, ThePicturesOfEachPhaseAreQuadsUnderTheirKeys) {
    game::BootScreen boot = game::boot_screen_new(1, 0);
    boot.second_picture = boot_screens_test_picture(512, 416, 2);
    boot.logo = boot_screens_test_picture(256, 128, 3);
    boot.prompt = boot_screens_test_picture(256, 128, 4);
    BootFrontEndScreens screens(std::move(boot));
    FrontEndRt fe{.active = true};
    const auto drawn = [&] {
        game::MenuDrawList layers;
        screens.draw(fe, layers);
        std::vector<game::menus::menu_draw::HudImageQuad> quads;
        for (const auto& item : layers) quads.push_back(std::get<game::menus::menu_draw::HudImageQuad>(item));
        return quads;
    };
    EXPECT_TRUE(drawn().empty()) << "phase 1, the logos: nothing";
    EXPECT_TRUE(screens.handed_pictures().empty());
    (void)screens.step(fe, 0);
    (void)screens.step(fe, 0);
    ASSERT_EQ(screens.screen().phase, 2);
    std::vector<game::menus::menu_draw::HudImageQuad> q = drawn();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].image, (game::menus::MenuHudImage{-1, boot_picture_key(0x00F00003, 0)})) << "a handed-in picture";
    using P = std::array<game::menus::MenuPoint, 4>;
    EXPECT_EQ(q[0].corners, (P{{{0, 0}, {512, 0}, {0, 416}, {512, 416}}}));
    EXPECT_EQ(q[0].uv, (P{{{0, 0}, {512, 0}, {0, 416}, {512, 416}}}));
    EXPECT_EQ(q[0].colour, 0x80808080u);
    ASSERT_EQ(screens.handed_pictures().size(), 1u);
    EXPECT_EQ(screens.handed_pictures()[0].first, q[0].image.entry);
    EXPECT_EQ(screens.handed_pictures()[0].second->rgba[0], 2);

    while (screens.screen().phase != 3) (void)screens.step(fe, 0);
    EXPECT_TRUE(drawn().empty()) << "the title's first frames: both alphas 0";
    for (int k = 0; k < 130; ++k) (void)screens.step(fe, 0);
    q = drawn();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].corners, (P{{{236, 16}, {492, 16}, {236, 144}, {492, 144}}})) << "the logo";
    EXPECT_EQ(q[0].colour >> 24, static_cast<uint32_t>(screens.screen().logo_alpha));
    EXPECT_EQ(q[1].corners, (P{{{160, 336}, {352, 336}, {160, 432}, {352, 432}}})) << "the prompt";
    EXPECT_EQ(q[1].uv, (P{{{0, 0}, {256, 0}, {0, 128}, {256, 128}}}));
    EXPECT_EQ(q[1].image.entry, boot_picture_key(0x00F00002, 0));
    const std::vector<std::pair<uint64_t, game::BootPicture>> handed = screens.handed_pictures();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].second->rgba[0], 3);
    EXPECT_EQ(handed[1].second->rgba[0], 4);
    EXPECT_NE(q[0].image.entry, q[1].image.entry);

    screens.select_language(fe, 7);  // beyond the (empty) list: the old picture, a key of its own
    q = drawn();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].image.entry, boot_picture_key(0x00F00002, 7));
    EXPECT_NE(q[1].image.entry, boot_picture_key(0x00F00002, 0));
    EXPECT_EQ(q[0].image.entry, boot_picture_key(0x00F00001, 0)) << "the logo's key does not follow the language";
    EXPECT_EQ(boot_picture_key(0x00F00001, 7), boot_picture_key(0x00F00001, 0));
}

}  // namespace
}  // namespace qz::engine::menu_render
