/*
 * Steps the boot screen frame by frame and checks its phases, its fades, the requests it returns
 * and the pictures it draws. boot_screen_step advances the BootScreen and hands back a result that
 * is empty unless something was asked for on that step, while the draw and fade functions turn the
 * current state into list items. Phases 1 to 3 run in order: the logos, a timed picture, then the
 * title, where the frame count drives the alphas and the idle count starts the attract movies. The
 * tests set counters directly to reach a late frame without stepping through all the earlier ones.
 */
#include "qz-game/src/menus/boot/boot_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz::game {
namespace {

// The picture has no pixels, only a size. The widths 1 to 4 used below keep the four pictures of a
// screen distinct.
BootPicture picture(uint32_t w) { return std::make_shared<const formats::RgbaPicture>(formats::RgbaPicture{{}, w, 1}); }

BootScreen with_pictures(uint8_t phase) {
    BootScreen s = boot_screen_new(phase, 0);
    s.first_picture = picture(1);
    s.second_picture = picture(2);
    s.logo = picture(3);
    s.prompt = picture(4);
    return s;
}

// A screen at the title, its title frames already at `frames`.
BootScreen title(int32_t frames = 0) {
    // Only title_frames is moved ahead, and idle_frames still starts at 0. A test can therefore
    // stand at title frame 1499 without the next step starting an attract movie.
    BootScreen s = with_pictures(3);
    s.title_frames = frames;
    return s;
}

TEST(BootScreen, PhasesRunLogosThenTheSecondPictureFor180StepsThenTheTitle) {
    // The second argument is the attract index, brought into the range of the four movies: 6
    // becomes 2.
    BootScreen s = boot_screen_new(1, 6);
    EXPECT_EQ(s.attract_index, 2);
    EXPECT_EQ(s.fade, 1.0f);
    BootScreenResult r = boot_screen_step(s, 0);
    EXPECT_EQ(r, (BootScreenResult{.logos_request = 1}));
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.ready, 1);
    // The logos are asked for once. The next step sees ready set, asks for the close and enters
    // phase 2 in that same step.
    r = boot_screen_step(s, 0);
    EXPECT_EQ(r, (BootScreenResult{.close_request = 1, .close_value = 18}));
    EXPECT_EQ(s.phase, 2);
    int32_t steps = 0;
    while (s.phase == 2 && steps < 1000) {
        // The fade is disturbed on every step, so the 1.0 found at the end must have been set by
        // the change to the title. Start is held as well, to show that it cannot cut the 180 steps
        // short.
        s.fade = 0.5f;
        EXPECT_EQ(boot_screen_step(s, kBootStart), BootScreenResult{});
        ++steps;
    }
    EXPECT_EQ(steps, 180);
    EXPECT_EQ(s.phase, 3);
    EXPECT_EQ(s.fade, 1.0f);
    EXPECT_EQ(s.phase_counter, 179);

    BootScreen zero = boot_screen_new(0, 0);
    EXPECT_EQ(boot_screen_step(zero, kBootStart), BootScreenResult{});
    EXPECT_EQ(zero.phase, 0);
    EXPECT_EQ(zero.ready, 0);
}

TEST(BootScreen, TheLogoAndThePromptFadeInOnTheirFrames) {
    struct Case {
        int32_t frame;  // the title frame this step makes
        int32_t logo, prompt;
    };
    // Each case steps from a title at frame - 1 whose alphas are those the
    // earlier frames left.
    const Case cases[] = {
        {60, 0, 0},     {61, 1, 0},     {120, 60, 0},   {121, 61, 65}, {124, 64, 67},
        {125, 64, 69},  {150, 64, 128}, {151, 64, 127}, {181, 64, 65}, {1500, 64, 64},
    };
    for (const Case& c : cases) {
        BootScreen s = title(c.frame - 1);
        // This is the logo alpha the previous frame would have left: for frame 121 it is 60, and
        // the step makes it 61. From frame 125 on it is already 64 and must stay there. The prompt
        // needs no such setup, as its alpha follows from the frame number.
        s.logo_alpha = std::clamp(c.frame - 61, 0, 64);
        (void)boot_screen_step(s, 0x0010);
        EXPECT_EQ(s.title_frames, c.frame);
        EXPECT_EQ(s.logo_alpha, c.logo) << c.frame;
        EXPECT_EQ(s.prompt_alpha, c.prompt) << c.frame;
    }
    // From the start: the logo reaches 64 on the 124th frame.
    BootScreen s = title();
    int32_t first_logo = 0, full_logo = 0, first_prompt = 0;
    for (int32_t n = 1; n <= 200; ++n) {
        (void)boot_screen_step(s, 0);
        if (s.logo_alpha > 0 && first_logo == 0) first_logo = n;
        if (s.logo_alpha == 64 && full_logo == 0) full_logo = n;
        if (s.prompt_alpha > 0 && first_prompt == 0) first_prompt = n;
        // Once shown, the prompt pulses between 64 and 128 and never disappears. Frames 121 and
        // 181 both give 65, with the peak of 128 at frame 150.
        EXPECT_GE(s.prompt_alpha, n >= 121 ? 64 : 0);
        EXPECT_LE(s.prompt_alpha, 128);
    }
    EXPECT_EQ(first_logo, 61);
    EXPECT_EQ(full_logo, 124);
    EXPECT_EQ(first_prompt, 121);
}

TEST(BootScreen, StartOrCrossLeavesTheTitleAndTheLogoFadesOut) {
    // The third value has another button's bit set too, so the test must be for the bit and not
    // for equality with the whole button word.
    for (const uint32_t button : {kBootStart, kBootCross, kBootStart | 0x10u}) {
        BootScreen s = title(200);
        s.logo_alpha = 64;
        s.prompt_alpha = 100;
        s.idle_frames = 700;
        const BootScreenResult r = boot_screen_step(s, button);
        EXPECT_EQ(r, (BootScreenResult{.start_pressed = 1})) << button;
        EXPECT_EQ(s.title_state, 3);
        EXPECT_EQ(s.idle_frames, 0);
        std::vector<std::pair<int32_t, int32_t>> alphas;
        // Start stays held, yet the results are empty: the press is reported once, on the step
        // that leaves the title. The logo loses 16 a step, 64 to 48 and so on, and stops at 0 on
        // the fourth step without going negative.
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(boot_screen_step(s, kBootStart), BootScreenResult{});
            EXPECT_EQ(s.title_frames, 60) << "the prompt never pulses again";
            alphas.emplace_back(s.logo_alpha, s.prompt_alpha);
        }
        EXPECT_EQ(alphas, (std::vector<std::pair<int32_t, int32_t>>{{48, 98}, {32, 82}, {16, 66}, {0, 50}, {0, 34},
                                                                    {0, 18}}));
    }
    // Another state the driver set: the title waits, its idle count held at 0.
    BootScreen other = title(200);
    other.title_state = 1;
    other.idle_frames = 9;
    other.logo_alpha = 40;
    EXPECT_EQ(boot_screen_step(other, kBootStart), BootScreenResult{});
    EXPECT_EQ(other.idle_frames, 0);
    EXPECT_EQ(other.title_frames, 200);
    EXPECT_EQ(other.logo_alpha, 40);
}

TEST(BootScreen, IdleFramesStartTheAttractMoviesInTurn) {
    BootScreen s = title();
    std::vector<int32_t> played;
    std::vector<int32_t> at;
    // Five full waits and a few frames more, enough to see the index wrap from 3 to 0. The 0x0010
    // presses must not reset the idle count, or the movies would not fall exactly on multiples of
    // 1500.
    for (int32_t n = 1; n <= 5 * 1500 + 10; ++n) {
        const BootScreenResult r = boot_screen_step(s, n % 7 == 0 ? 0x0010u : 0u);  // Triangle does not count
        if (r.attract_request == 1) {
            played.push_back(r.attract_index);
            at.push_back(n);
            EXPECT_EQ(s.fade, 1.0f);
            EXPECT_EQ(s.logo_alpha, 0);
            EXPECT_EQ(s.prompt_alpha, 0);
            EXPECT_EQ(s.title_frames, 0);
            EXPECT_EQ(s.idle_frames, 0);
        }
    }
    EXPECT_EQ(played, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(at, (std::vector<int32_t>{1500, 3000, 4500, 6000, 7500}));
    BootScreen late = boot_screen_new(3, 3);
    // The first step reaches 1499 and asks for nothing, the second reaches 1500. The result
    // carries the index of the movie to play now, 3, while the screen already holds the next one,
    // 0.
    late.idle_frames = 1498;
    EXPECT_EQ(boot_screen_step(late, 0).attract_request, 0);
    EXPECT_EQ(boot_screen_step(late, 0), (BootScreenResult{.attract_request = 1, .attract_index = 3}));
    EXPECT_EQ(late.attract_index, 0);
}

TEST(BootScreen, EachPhaseDrawsItsPictures) {
    std::vector<BootDrawItem> list;
    const BootScreen first = with_pictures(0);
    boot_screen_draw(first, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::get<BootPictureItem>(list[0]),
              (BootPictureItem{first.first_picture, 0x00F00004u, 0, 0, 0, 512, 416, 0, 0, 512, 416, 0x80808080u}));
    list.clear();
    boot_screen_draw(with_pictures(1), list);
    EXPECT_TRUE(list.empty());
    const BootScreen second = with_pictures(2);
    boot_screen_draw(second, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::get<BootPictureItem>(list[0]),
              (BootPictureItem{second.second_picture, 0x00F00003u, 0, 0, 0, 512, 416, 0, 0, 512, 416, 0x80808080u}));

    BootScreen t = title();
    t.logo_alpha = 64;
    t.prompt_alpha = 65;
    t.prompt_index = 2;
    list.clear();
    boot_screen_draw(t, list);
    ASSERT_EQ(list.size(), 2u);
    // The alpha goes into the top byte of the colour: 64 is 0x40 and 65 is 0x41, over the same
    // 0x808080. The prompt's item also carries prompt_index, here 2.
    EXPECT_EQ(std::get<BootPictureItem>(list[0]),
              (BootPictureItem{t.logo, 0x00F00001u, 0, 236, 16, 256, 128, 0, 0, 256, 128, 0x40808080u}));
    EXPECT_EQ(std::get<BootPictureItem>(list[1]),
              (BootPictureItem{t.prompt, 0x00F00002u, 2, 160, 336, 192, 96, 0, 0, 256, 128, 0x41808080u}));
    struct Case {
        int32_t logo, prompt;
        bool logo_picture, prompt_picture;
        std::vector<uint32_t> orders;
    };
    // A picture is drawn only if its alpha is above 0 and the picture is there. The two are judged
    // separately, so a missing logo does not take the prompt with it.
    const Case cases[] = {
        {0, 65, true, true, {0x00F00002u}},  {64, 0, true, true, {0x00F00001u}}, {0, 0, true, true, {}},
        {64, 65, false, true, {0x00F00002u}}, {64, 65, true, false, {0x00F00001u}},
    };
    for (const Case& c : cases) {
        BootScreen s = title();
        s.logo_alpha = c.logo;
        s.prompt_alpha = c.prompt;
        if (!c.logo_picture) s.logo.reset();
        if (!c.prompt_picture) s.prompt.reset();
        list.clear();
        boot_screen_draw(s, list);
        std::vector<uint32_t> orders;
        for (const auto& item : list) orders.push_back(std::get<BootPictureItem>(item).order);
        EXPECT_EQ(orders, c.orders) << c.logo << " " << c.prompt;
    }
    BootScreen empty = boot_screen_new(0, 0);
    list.clear();
    boot_screen_draw(empty, list);
    EXPECT_TRUE(list.empty());
}

TEST(BootScreen, TheTitleFadesFromBlackOverSixteenFrames) {
    BootScreen s = title();
    std::vector<int32_t> strengths;
    for (int k = 0; k < 18; ++k) {
        std::vector<BootDrawItem> list;
        boot_screen_fade(s, list);
        strengths.push_back(list.empty() ? -1 : std::get<BootFadeItem>(list[0]).strength);
        (void)boot_screen_step(s, 0);
    }
    // Each strength is taken before the step, so the list starts at the full 128. A step lowers it
    // by 8, which is 128 / 16, and once it reaches 0 no item is added, recorded here as -1.
    EXPECT_EQ(strengths, (std::vector<int32_t>{128, 120, 112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, -1,
                                               -1}));
    for (const uint8_t phase : {0, 1, 2}) {
        std::vector<BootDrawItem> list;
        boot_screen_fade(with_pictures(phase), list);
        EXPECT_TRUE(list.empty()) << int{phase};
    }
    BootScreen bright = title();
    // A fade above 1 is held at full strength: 3.0 gives 128, not 384.
    bright.fade = 3.0f;
    std::vector<BootDrawItem> list;
    boot_screen_fade(bright, list);
    EXPECT_EQ(std::get<BootFadeItem>(list.at(0)).strength, 128);
}

TEST(BootScreen, ThePromptFollowsTheLanguageInsideItsList) {
    BootScreen s = title();
    const BootPicture old = s.prompt;
    // The empty entry in the middle tells two cases apart: an index inside the list is obeyed even
    // if it clears the prompt, while an index outside leaves the prompt alone.
    s.prompt_pictures = {picture(10), nullptr, picture(12)};
    boot_screen_select_prompt(s, 2);
    EXPECT_EQ(s.prompt, s.prompt_pictures[2]);
    EXPECT_EQ(s.prompt_index, 2);
    boot_screen_select_prompt(s, 1);
    EXPECT_EQ(s.prompt, nullptr) << "an empty entry empties the prompt";
    boot_screen_select_prompt(s, 0);
    EXPECT_EQ(s.prompt, s.prompt_pictures[0]);
    for (const int32_t outside : {3, 9, -1}) {
        boot_screen_select_prompt(s, outside);
        // The index is stored even when it lies outside the list, so prompt_index and the picture
        // shown may disagree. Code that uses prompt_index to look into the list has to check the
        // range itself.
        EXPECT_EQ(s.prompt_index, outside);
        EXPECT_EQ(s.prompt, s.prompt_pictures[0]) << outside;
    }
    BootScreen no_list = title();
    boot_screen_select_prompt(no_list, 0);
    EXPECT_NE(no_list.prompt, nullptr) << "no list: the prompt stays";
    EXPECT_NE(old, nullptr);
}

}  // namespace
}  // namespace qz::game
