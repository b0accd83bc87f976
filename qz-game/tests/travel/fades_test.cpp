/*
 * Pins the fade curve, the menu fade built on it and the scrolling pictures shown during travel.
 * The curve gives a cover for each frame of a fade and reaches exactly 1 on its last frame. The
 * picture sequence is a state stepped once a frame: it returns the layers to draw, and after its
 * end frame it runs a two-step closing fade before it reports that it has finished.
 */
#include "qz-game/src/travel/fades.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qz::game {
namespace {

TEST(FadeCurve, CoversOfTheCountsInUse) {
    struct Row {
        uint32_t count;
        std::vector<float> covers;
        float tolerance;  // 0: exact
    };
    // The covers show that frame n takes 128 / (count - n), rounded up, in 128ths of what is still
    // uncovered. For 6 frames that is 22/128 = 0.171875, then 26/128 of the remaining 0.828125,
    // which brings the cover to 0.340087890625. The last frame takes 128/128.
    const Row rows[] = {
        {2, {0.5f, 1.0f}, 0.0f},
        {6, {0.171875f, 0.340087890625f, 0.50506591796875f, 0.671332836151123f, 0.8356664180755615f, 1.0f}, 0.0f},
        {8,
         {0.125f, 0.2548828125f, 0.3829498291015625f, 0.5082881450653076f, 0.6312161087989807f, 0.7551044225692749f,
          0.8775522112846375f, 1.0f},
         0.0f},
        // Given to six places: the single-precision product rounds to nearest
        // (a truncating product reads 0.342978 on the fourth frame).
        {12,
         {0.085938f, 0.171631f, 0.255762f, 0.342977f, 0.425105f, 0.510441f, 0.594584f, 0.676934f, 0.757701f,
          0.839098f, 0.919549f, 1.0f},
         5e-7f},
    };
    for (const Row& row : rows) {
        for (uint32_t n = 0; n < row.count; ++n) {
            const FadeFactor f = fade_factor(row.count, n);
            if (row.tolerance == 0.0f) {
                EXPECT_EQ(f.cover, row.covers[n]) << row.count << " " << n;
            } else {
                EXPECT_NEAR(f.cover, row.covers[n], row.tolerance) << row.count << " " << n;
            }
            EXPECT_EQ(f.cover, 1.0f - f.remaining);
        }
    }
    for (uint32_t count : {1u, 2u, 3u, 6u, 12u, 16u, 100u, 1000u}) {
        EXPECT_EQ(fade_factor(count, count - 1), (FadeFactor{1.0f, 0.0f})) << count;
    }
}

// The frames left, count - n, are the divisor, so a frame equal to the count has none left to
// divide by.
TEST(FadeCurve, FrameAtOrPastTheCountDividesByZero) {
    EXPECT_DEATH((void)fade_factor(6, 6), "divide by zero");
    EXPECT_DEATH((void)fade_factor(0, 0), "divide by zero");
}

TEST(MenuFade, SnapshotDimAndABlackRectangleOfTheCurvesAlpha) {
    // These are the 16-frame curve's covers times 128 with the fraction dropped: step 0 gives 8,
    // and step 7 comes to about 65.7 and gives 65.
    const uint32_t alphas[16] = {8, 16, 25, 33, 41, 49, 57, 65, 73, 81, 89, 97, 105, 112, 120, 128};
    for (uint32_t step = 0; step < 16; ++step) {
        menus::MenuDrawList list;
        list.push_back(menus::menu_draw::Nothing{});
        // The fade appends three items behind what the list already holds, which is why the checks
        // start at index 1.
        menu_fade_quad(step, list);
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(menus::menu_draw_kind(list[1]), 7u);
        EXPECT_EQ(list[2], menus::MenuDrawItem(menus::menu_draw::Dim{48}));
        EXPECT_EQ(list[3], menus::MenuDrawItem(menus::menu_draw::FilledRect{1, 1, 513, 417, alphas[step] << 24}))
            << step;
    }
    // A step past the curve draws the same as step 15, so the menu stays fully covered and does
    // not reach the division by zero.
    menus::MenuDrawList late, last;
    menu_fade_quad(40, late);
    menu_fade_quad(15, last);
    EXPECT_EQ(late, last);
}

struct PictureRun {
    std::vector<TravelPictureFrame> frames;
    TravelPictures last;  // the state after the last step
};

// The state is taken by value, so a caller can run the same start several times. Steps from
// loaded_from on are told that loading is done, and the run stops early once the sequence
// finishes.
PictureRun run_pictures(TravelPictures state, int steps, int loaded_from = 0) {
    PictureRun run;
    for (int i = 0; i < steps; ++i) {
        run.frames.push_back(travel_picture_step(state, i >= loaded_from ? 1 : 0));
        if (run.frames.back().finished) break;
    }
    run.last = state;
    return run;
}

TEST(TravelPictures, PictureAloneFadesInHoldsAndFadesOutThenCloses) {
    TravelPictures state;
    state.picture = state.caption = 77;
    state.end_frame = 100;
    const PictureRun run = run_pictures(state, 200);
    // That is 100 frames of pictures and two closing steps. Alpha rises by 4 a frame up to 128 and
    // falls by 8 a frame towards the end: frame 85 has 15 frames left, so 15 * 8 = 120.
    ASSERT_EQ(run.frames.size(), 102u);
    const std::pair<int, uint32_t> alphas[] = {{0, 0}, {1, 4}, {31, 124}, {32, 128}, {84, 128},
                                               {85, 120}, {98, 16}, {99, 8}};
    for (auto [frame, alpha] : alphas) {
        const auto& layers = run.frames[size_t(frame)].layers;
        ASSERT_EQ(layers.size(), 1u) << frame;
        EXPECT_EQ(layers[0], (TravelPictureLayer{77, float(frame) * 0.0016666667f, 0.4f + float(frame) * 0.0016666667f,
                                                 176, alpha}))
            << frame;
        EXPECT_EQ(run.frames[size_t(frame)].cover, 0.0f);
        EXPECT_EQ(run.frames[size_t(frame)].finished, 0);
    }
    // The closing fade keeps the last layers.
    EXPECT_EQ(run.frames[100].cover, 0.5f);
    EXPECT_EQ(run.frames[100].finished, 0);
    EXPECT_EQ(run.frames[101].cover, 1.0f);
    EXPECT_EQ(run.frames[101].finished, 1);
    EXPECT_EQ(run.frames[100].layers, run.frames[99].layers);
    EXPECT_EQ(run.frames[101].layers, run.frames[99].layers);
    EXPECT_EQ(run.last.done, 0);
    EXPECT_EQ(run.last.closing_step, 2u);
    EXPECT_EQ(run.last.frame, 100);
}

// Frame 1799 is 599 frames into its third round, and frame 1800 starts again at 0. The window
// stays 0.4 wide.
TEST(TravelPictures, ScrollWrapsEvery600Frames) {
    TravelPictures state;
    state.end_frame = 2000;
    state.frame = 1799;
    EXPECT_EQ(travel_picture_step(state, 1).layers.at(0).scroll_start, 599.0f * 0.0016666667f);
    EXPECT_EQ(travel_picture_step(state, 1).layers.at(0).scroll_start, 0.0f);
    EXPECT_EQ(state.layers.at(0).scroll_end, 0.4f);
}

TEST(TravelPictures, CaptionLayerFromFrame65) {
    TravelPictures state;
    state.picture = 5;
    state.caption = 6;
    state.end_frame = 300;
    const PictureRun run = run_pictures(state, 300);
    // An alpha of -1 means that no caption layer is expected. The caption's rise counts from frame
    // 64, so frame 95 gives 31 * 4 = 124, and it fades out with the picture: frame 290 of 300
    // gives 10 * 8 = 80.
    const std::pair<int, int> caption_alphas[] = {{0, -1}, {64, -1}, {65, 4}, {95, 124}, {96, 128}, {290, 80}};
    for (auto [frame, alpha] : caption_alphas) {
        const auto& layers = run.frames[size_t(frame)].layers;
        EXPECT_EQ(layers.at(0).placement, 162u) << frame;
        EXPECT_EQ(layers.at(0).picture, 5u);
        if (alpha < 0) {
            EXPECT_EQ(layers.size(), 1u) << frame;
            continue;
        }
        ASSERT_EQ(layers.size(), 2u) << frame;
        EXPECT_EQ(layers[1].picture, 6u);
        EXPECT_EQ(layers[1].placement, 208u);
        EXPECT_EQ(layers[1].alpha, uint32_t(alpha)) << frame;
        EXPECT_EQ(layers[1].scroll_start, layers[0].scroll_start);
    }
}

TEST(TravelPictures, HoldKeepsTheSequenceRunningUntilLoadedAndTwentyFramesMore) {
    TravelPictures state;
    state.picture = state.caption = 1;
    state.end_frame = 50;
    state.hold = 1;
    // Loading would be reported from step 1000, which this run of 1000 steps does not reach.
    const PictureRun waiting = run_pictures(state, 1000, 1000);
    EXPECT_EQ(waiting.frames.size(), 1000u);
    EXPECT_EQ(waiting.frames.back().finished, 0);
    EXPECT_EQ(waiting.frames.back().layers.at(0).alpha, 128u);

    // Loaded from the step of frame 400 on: the last extension (at frame
    // 399) set the end to 419, so frames 400 .. 418 still run.
    const PictureRun loaded = run_pictures(state, 1000, 400);
    // The end frame of 419 and the two closing steps make 421. Frame 418 is one before the end,
    // hence its alpha of 8.
    ASSERT_EQ(loaded.frames.size(), 421u);
    EXPECT_EQ(loaded.frames[418].cover, 0.0f);
    EXPECT_EQ(loaded.frames[418].layers.at(0).alpha, 8u);
    EXPECT_EQ(loaded.frames[419].cover, 0.5f);
    EXPECT_EQ(loaded.frames[420].finished, 1);

    // Loaded from the start: the end frame of 50 stands.
    EXPECT_EQ(run_pictures(state, 1000, 0).frames.size(), 52u);
}

}  // namespace
}  // namespace qz::game
