#include "qz-engine/src/menu_render/front_end_screens.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(std::get<game::menu_item::Dim>(layers[0]).alpha, 128u);
    (void)screens.step(fe, 0);
    layers.clear();
    screens.draw_second(fe, layers);
    EXPECT_EQ(std::get<game::menu_item::Dim>(layers.at(0)).alpha, 120u);

    screens.select_language(fe, 3);
    EXPECT_EQ(fe.language, 3u);
    EXPECT_EQ(screens.screen().prompt_index, 3);
}

}  // namespace
}  // namespace qz::engine::menu_render
