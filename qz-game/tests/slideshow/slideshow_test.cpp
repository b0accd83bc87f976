/*
 * Exercises the slideshow's two halves: slideshow_advance moves the clock, the slide and the
 * fading cover by one frame and reports dissolve steps, loads and the finish, while slideshow_step
 * turns that state into a draw list. The advance tests run from a default state through the
 * timetable of slide_times. The drawing tests set the clock or cover directly and need no earlier
 * frames. dissolve_column and slide_caption_draw are also called on their own. The final test
 * joins both halves, advancing first and drawing second, and pins digests of the whole show.
 */
#include "qz-game/src/slideshow/slideshow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace qz::game {
namespace {

namespace md = menus::menu_draw;

// The clock value at which each slide ends: slides 1 to 17 every 100 frames
// from 200, the second run from 8860 and the third from 13080; slide 43 is
// the one whose end finishes the show.
std::vector<uint32_t> slide_times() {
    // The index is the slide number. Slides 18 to 27, 38 and 39 keep 0 because the show jumps over
    // them. Slide 17 ends at 1800, slide 37 at 9760 and slide 43 at 13380.
    std::vector<uint32_t> t(44, 0);
    for (uint32_t n = 1; n <= 17; ++n) t[n] = 100 + 100 * n;
    for (uint32_t n = 28; n <= 37; ++n) t[n] = 8760 + 100 * (n - 27);
    for (uint32_t n = 40; n <= 43; ++n) t[n] = 12980 + 100 * (n - 39);
    return t;
}

struct SlideEvent {
    int frame;
    std::string what;
    bool operator==(const SlideEvent&) const = default;
};

TEST(Slideshow, AChangeDissolvesPausesAndLoadsTheNextPicture) {
    const std::vector<uint32_t> times = slide_times();
    SlideshowState s;
    std::vector<int32_t> steps;
    int first_dissolve = -1, load_frame = -1;
    SlideshowStepResult load;
    for (int frame = 0; frame < 240 && load_frame < 0; ++frame) {
        // The call advances the clock, so the value that the frame worked with has to be read
        // first.
        const int16_t clock = s.clock;
        const SlideshowStepResult r = slideshow_advance(s, times, false);
        // The clock starts at 0 and gains one a frame, so here the frame number equals the clock.
        // Slide 1 ends at 200, and 200 - 36 = 164.
        if (frame == 164) {
            EXPECT_EQ(s.mode, 1) << "the change begins 36 frames before the slide's end";
        }
        if (frame == 163) {
            EXPECT_EQ(s.mode, 0);
        }
        if (r.dissolve != 0) {
            if (first_dissolve < 0) first_dissolve = clock;
            steps.push_back(r.dissolve_step);
        }
        if (r.load != 0) {
            load_frame = clock;
            load = r;
        }
    }
    // The 32 steps must come once each and in order, since each one copies a different set of
    // words.
    std::vector<int32_t> all(32);
    for (int32_t k = 0; k < 32; ++k) all[static_cast<size_t>(k)] = k;
    EXPECT_EQ(first_dissolve, 165);
    EXPECT_EQ(steps, all);
    // The dissolve fills clocks 165 to 196, 197 to 200 are quiet, and the load follows at 201, one
    // past the slide's end.
    EXPECT_EQ(load_frame, 201) << "four quiet frames after the dissolve, then the load";
    EXPECT_EQ(load.picture_slot, 2);
    EXPECT_EQ(s.slide, 2);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.change_counter, 0);
}

TEST(Slideshow, TheCoverFallsToZeroInTwentyFrames) {
    SlideshowState s;
    const std::vector<uint32_t> times = slide_times();
    for (int frame = 1; frame <= 20; ++frame) {
        slideshow_advance(s, times, false);
        if (frame < 20) {
            EXPECT_GT(s.cover, 0.0f) << frame;
        }
    }
    // The exact 0 matters: slideshow_step leaves the cover out of the list at 0, as
    // ThePictureAndTheCover checks, while a tiny remainder would still count as above 0.
    EXPECT_EQ(s.cover, 0.0f);
    slideshow_advance(s, times, false);
    EXPECT_EQ(s.cover, 0.0f) << "never below 0";
}

// The whole show: which slide each load brings, its picture slot and the
// clock after the frame; the jumps after slides 17 and 37, and the end.
TEST(Slideshow, TheShowRunsItsThreeStretchesAndEnds) {
    const std::vector<uint32_t> times = slide_times();
    SlideshowState s;
    std::vector<std::string> loads;
    int finished_at = -1;
    // The bound stops a show that fails to end; finished_at then stays -1 and the comparison below
    // fails.
    for (int frame = 0; frame < 20000; ++frame) {
        const SlideshowStepResult r = slideshow_advance(s, times, false);
        // By the time a load is reported, s.slide is already the new slide.
        if (r.load != 0) loads.push_back(std::to_string(s.slide) + "/" + std::to_string(r.picture_slot));
        if (r.load != 0 && (s.slide == 28 || s.slide == 40)) {
            // A jump moves the clock as well as the slide. Slide 28 starts from 8760, 100 before
            // its end, and the frame's own increment makes it 8761.
            EXPECT_EQ(s.clock, s.slide == 28 ? 8761 : 12981) << s.slide;
        }
        if (r.finished != 0) {
            EXPECT_EQ(r.skipped, 0);
            finished_at = frame;
            break;
        }
    }
    std::vector<std::string> expected;
    // Slide 1 is on show from the start and is not loaded, so the list begins with 2. The picture
    // slot is the slide number modulo 20: slide 28 uses slot 8 and slide 40 slot 0.
    for (int n = 2; n <= 17; ++n) expected.push_back(std::to_string(n) + "/" + std::to_string(n % 20));
    for (int n = 28; n <= 37; ++n) expected.push_back(std::to_string(n) + "/" + std::to_string(n % 20));
    for (int n = 40; n <= 43; ++n) expected.push_back(std::to_string(n) + "/" + std::to_string(n % 20));
    EXPECT_EQ(loads, expected);
    // Slide 28 comes on frame 1801, slide 40 a thousand and one frames
    // later, and slide 43's end less 36 is 364 frames after that.
    EXPECT_EQ(finished_at, 1801 + 1001 + 364);
    EXPECT_EQ(s.finished, 1);
    EXPECT_EQ(s.cover, 0.0f);
    const SlideshowState kept = s;
    // Even a skip request gives an empty result once the show is finished, so the finish is
    // reported on one frame alone.
    EXPECT_EQ(slideshow_advance(s, times, true), SlideshowStepResult{});
    EXPECT_EQ(s, kept) << "a finished show does not move";
}

// A skip finishes the show on any frame, with the cover gone, and the frame's
// own dissolve or load is still reported.
TEST(Slideshow, StartSkipsOnAnyFrame) {
    const std::vector<uint32_t> times = slide_times();
    struct Row {
        int frames_before;
        uint32_t dissolve;
        int32_t step;
        uint32_t load;
    };
    // The rows cover the first frame, the cover's fall, a dissolve, the load and a quiet frame.
    // After 170 frames the clock is 170, which is dissolve step 170 - 165 = 5.
    const Row rows[] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {170, 1, 5, 0}, {201, 0, 0, 1}, {199, 0, 0, 0}};
    for (const Row& row : rows) {
        SlideshowState s;
        for (int i = 0; i < row.frames_before; ++i) slideshow_advance(s, times, false);
        const int16_t clock = s.clock;
        const SlideshowStepResult r = slideshow_advance(s, times, true);
        EXPECT_EQ(r.finished, 1) << row.frames_before;
        EXPECT_EQ(r.skipped, 1) << row.frames_before;
        EXPECT_EQ(r.dissolve, row.dissolve) << row.frames_before;
        EXPECT_EQ(r.dissolve_step, row.step) << row.frames_before;
        EXPECT_EQ(r.load, row.load) << row.frames_before;
        EXPECT_EQ(s.finished, 1);
        EXPECT_EQ(s.cover, 0.0f);
        EXPECT_EQ(s.clock, clock + 1) << "the frame still counts";
    }
}

TEST(Slideshow, ASlidePastTheTimetableNeverChanges) {
    // The timetable ends at index 1, so slide 2 has no end time. The show must stay on it without
    // a result while the clock runs on.
    const std::vector<uint32_t> times = {0, 50};
    SlideshowState s;
    s.slide = 2;
    for (int i = 0; i < 1000; ++i) {
        const SlideshowStepResult r = slideshow_advance(s, times, false);
        ASSERT_EQ(r, SlideshowStepResult{}) << i;
    }
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.clock, 1000);
    // The clock and counter wrap as 16-bit values.
    s.clock = 32767;
    // The change counter moves on even in mode 0, so it has to survive the wrap just as the clock
    // does.
    s.change_counter = 32767;
    slideshow_advance(s, times, false);
    EXPECT_EQ(s.clock, -32768);
    EXPECT_EQ(s.change_counter, -32768);
}

TEST(Slideshow, TheDissolveCopiesEveryThirtySecondWord) {
    struct Row {
        const char* name;
        size_t shown_words, from_words, tail_bytes;
        int32_t step;
        std::vector<size_t> copied;
    };
    // Step n copies words n, n + 32, n + 64 and so on, as long as they lie inside both pictures.
    // With 70 words step 5 copies 5, 37 and 69; with 36 words on either side the walk stops before
    // word 36. A step below 0 or past the end copies nothing.
    const Row rows[] = {
        {"step 0", 70, 70, 0, 0, {0, 32, 64}},
        {"step 5", 70, 70, 0, 5, {5, 37, 69}},
        {"step 31", 70, 70, 0, 31, {31, 63}},
        {"a shorter new picture", 70, 36, 0, 3, {3, 35}},
        {"a shorter shown picture", 36, 70, 0, 4, {4}},
        {"a broken last word is left", 37, 37, 3, 4, {4, 36}},
        {"a step past the end", 20, 20, 0, 25, {}},
        {"a negative step", 70, 70, 0, -1, {}},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> shown(row.shown_words * 4 + row.tail_bytes, 0);
        std::vector<uint8_t> from(row.from_words * 4 + row.tail_bytes);
        // The source bytes run from 1 to 251 and are never 0, so a nonzero byte in the zeroed
        // picture proves a copy.
        for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i % 251 + 1);
        dissolve_column(shown, from, row.step);
        std::vector<size_t> copied;
        for (size_t w = 0; w * 4 < shown.size(); ++w) {
            bool any = false;
            // The last word may have fewer than four bytes, so the scan stops at the picture's
            // end.
            for (size_t b = w * 4; b < std::min(shown.size(), w * 4 + 4); ++b) {
                if (shown[b] != 0) {
                    any = true;
                    EXPECT_EQ(shown[b], from[b]) << row.name;
                }
            }
            if (any) copied.push_back(w);
        }
        EXPECT_EQ(copied, row.copied) << row.name;
    }
}

// Fonts whose glyphs are 10 pixels wide in font 0, a plate entry and two texts.
menus::MenuContext slide_texts(std::vector<HudSequence> sequences = {{30080, 2, 7, 0}, {-1, 3, 50, 0}}) {
    menus::MenuContext c;
    // A glyph entry has four bytes and the last one is the width.
    for (size_t g = 0; g < formats::kGlyphCount; ++g) c.tables.fonts[0][4 * g + 3] = 10;
    // Three of these make a text 21 pixels wide, an odd width that shows how centring rounds.
    c.tables.fonts[0][4 * 'W' + 3] = 7;
    c.tables.sequences = std::move(sequences);
    const auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // The literal is split before CD because C and D are hex digits and would be read as part of
    // the escape. The two 0x01 bytes separate three lines, of which the middle one is empty.
    c.global_messages = {{text("AB"), 500, 0}, {text("AB\x01\x01" "CD"), 501, 0}, {text("WWW"), 502, 0}};
    return c;
}

const hud_item::Sprite& slide_sprite(const menus::MenuDrawList& list, size_t i) {
    // Both at and get throw on a missing item or another kind, so a wrong list fails the test
    // instead of being misread.
    return std::get<hud_item::Sprite>(std::get<2>(list.at(i)));
}
const hud_item::Text& slide_text(const menus::MenuDrawList& list, size_t i) {
    return std::get<hud_item::Text>(std::get<2>(list.at(i)));
}

TEST(Slideshow, ThePictureAndTheCover) {
    struct Row {
        float cover;
        std::optional<uint64_t> picture;
        std::vector<size_t> kinds;
        uint32_t cover_colour;
    };
    // The cover's alpha is 128 times its value, limited to 0x80: 0.5 gives 0x40 and 1.5 still
    // gives 0x80. At 0 no rectangle is drawn.
    const Row rows[] = {
        {1.0f, 77, {13, 3}, 0x80000000u},
        {0.5f, std::nullopt, {3}, 0x40000000u},
        {1.5f, 77, {13, 3}, 0x80000000u},
        {0.0f, 77, {13}, 0},
    };
    for (const Row& row : rows) {
        SlideshowState s;
        s.cover = row.cover;
        menus::MenuDrawList list;
        slideshow_step(s, {}, slide_texts(), row.picture, list);
        std::vector<size_t> kinds;
        for (const menus::MenuDrawItem& item : list) kinds.push_back(menus::menu_draw_kind(item));
        EXPECT_EQ(kinds, row.kinds) << row.cover;
        if (row.picture) {
            // The picture is the first item and the cover the last, so the cover is drawn over it.
            EXPECT_EQ(std::get<md::HudImageRect>(list.front()),
                      (md::HudImageRect{{-1, 77}, 0, 0, 512, 416, 0, 0, 512, 416, 0x80808080u}));
        }
        if (row.cover > 0.0f) {
            EXPECT_EQ(std::get<md::FilledRect>(list.back()), (md::FilledRect{1, 1, 513, 417, row.cover_colour}));
        }
    }
}

// A caption shown from clock 100 for 100 frames: the plate's alpha (reveal
// x 112) and the text's (fade x 128) along its life.
TEST(Slideshow, ACaptionOpensShowsAndCloses) {
    struct Row {
        int16_t clock;
        int32_t plate;  // -1: not drawn
        uint32_t text;
        int32_t width;  // of the plate's middle
    };
    // The plate opens over 16 frames, then the text fades in over 16 more. At the end the text
    // goes in 8 frames and the plate in the last 8. At clock 193 the reveal is 7/8, which gives
    // alpha 98 and a width of 17.5 cut to 17. Clocks 100 and 200 still draw the plate at alpha 0,
    // while 99 and 201 draw nothing.
    const Row rows[] = {
        {99, -1, 0, 0},     {100, 0, 0, 0},     {108, 56, 0, 10},   {116, 112, 0, 20},  {124, 112, 64, 20},
        {132, 112, 128, 20}, {184, 112, 128, 20}, {185, 112, 112, 20}, {192, 112, 0, 20}, {193, 98, 0, 17},
        {200, 0, 0, 0},     {201, -1, 0, 0},
    };
    SlideshowScript script;
    script.captions = {{500, 200, 300, 100, 100, kCaptionLeft, 0}};
    const menus::MenuContext texts = slide_texts();
    for (const Row& row : rows) {
        SlideshowState s;
        s.cover = 0.0f;
        // Drawing depends on the clock as it stands, so a caption can be checked at one moment
        // without running the frames before it.
        s.clock = row.clock;
        menus::MenuDrawList list;
        slideshow_step(s, script, texts, std::nullopt, list);
        if (row.plate < 0) {
            EXPECT_TRUE(list.empty()) << row.clock;
            continue;
        }
        // One caption line makes five items: left end, middle and right end of the plate, then the
        // shadow and the text.
        ASSERT_EQ(list.size(), 5u) << row.clock;
        // The ends are 32 pixels wide and sit outside the text, so the left one starts at 200 - 32
        // = 168. Only the right end moves as the plate opens.
        EXPECT_EQ(slide_sprite(list, 0), (hud_item::Sprite{8, 168, 286, 32, 28, row.plate, 0})) << row.clock;
        EXPECT_EQ(slide_sprite(list, 1), (hud_item::Sprite{7, 200, 286, row.width, 28, row.plate, 0})) << row.clock;
        EXPECT_EQ(slide_sprite(list, 2), (hud_item::Sprite{8, 200 + row.width, 286, 32, 28, row.plate, 1}))
            << row.clock;
        const std::vector<uint8_t> ab = {'A', 'B'};
        // The shadow is black, one pixel right and down, and shares the text's alpha so that both
        // fade together.
        EXPECT_EQ(slide_text(list, 3), (hud_item::Text{ab, 201, 293, row.text << 24, 0})) << row.clock;
        EXPECT_EQ(slide_text(list, 4), (hud_item::Text{ab, 200, 292, (row.text << 24) | 0xE0E0E0u, 0})) << row.clock;
    }
}

TEST(Slideshow, AShortCaptionNeverShowsItsTextAtFullStrength) {
    SlideshowScript script;
    script.captions = {{500, 0, 0, 100, 47, kCaptionLeft, 0}};
    const menus::MenuContext texts = slide_texts();
    uint32_t strongest = 0;
    // Opening takes 32 frames and closing 16, so a life of 48 is the shortest that reaches full
    // strength. With 47 the closing starts from clock 131, one frame before the text would reach
    // 128.
    for (int16_t clock = 100; clock <= 147; ++clock) {
        SlideshowState s;
        s.cover = 0.0f;
        s.clock = clock;
        menus::MenuDrawList list;
        slideshow_step(s, script, texts, std::nullopt, list);
        strongest = std::max(strongest, slide_text(list, 4).colour >> 24);
    }
    // Without this lower bound a caption that stayed invisible would pass.
    EXPECT_GT(strongest, 0u);
    EXPECT_LT(strongest, 128u);
}

// Where the plate's ends go for each alignment, with the text 21 pixels wide.
TEST(Slideshow, CaptionAlignments) {
    struct Row {
        int16_t alignment;
        int32_t left, right;
    };
    // Centring moves left by half the width, 21 / 2 cut to 10, and the plate extends 10 to each
    // side, so its middle is 20 wide for 21 pixels of text. An unknown alignment leaves both ends
    // at x, with no middle at all.
    const Row rows[] = {{kCaptionLeft, 200, 221}, {kCaptionRight, 179, 200}, {kCaptionCentred, 190, 210}, {5, 200, 200},
                        {-2, 200, 200}};
    const menus::MenuContext texts = slide_texts();
    const std::vector<uint8_t> text = {'W', 'W', 'W'};
    for (const Row& row : rows) {
        menus::MenuDrawList list;
        slide_caption_draw(1.0f, 1.0f, 200, 100, row.alignment, text, texts, list);
        ASSERT_EQ(list.size(), 5u);
        EXPECT_EQ(slide_sprite(list, 0).x, row.left - 32) << row.alignment;
        EXPECT_EQ(slide_sprite(list, 1).x, row.left) << row.alignment;
        EXPECT_EQ(slide_sprite(list, 1).width, row.right - row.left) << row.alignment;
        EXPECT_EQ(slide_sprite(list, 2).x, row.right) << row.alignment;
        EXPECT_EQ(slide_text(list, 3).x, row.left + 1) << row.alignment;
        EXPECT_EQ(slide_text(list, 4).x, row.left) << row.alignment;
    }
}

// The plate images: the plate's own entry, else the table's last entry; an
// image the entry lacks is index 0.
TEST(Slideshow, CaptionPlateImages) {
    struct Row {
        const char* name;
        std::vector<HudSequence> table;
        int64_t middle, end;
    };
    // In an entry the second number is how many images it has and the third is its first image.
    // The middle uses the first and the ends the second. An entry that exists but lacks an image
    // gives 0 and does not fall back to the last entry.
    const Row rows[] = {
        {"both images", {{1, 5, 90, 0}, {30080, 2, 7, 0}, {-1, 3, 50, 0}}, 7, 8},
        {"one image", {{30080, 1, 7, 0}, {-1, 3, 50, 0}}, 7, 0},
        {"none", {{30080, 0, 7, 0}, {-1, 3, 50, 0}}, 0, 0},
        {"absent: the last entry", {{1, 5, 90, 0}, {-1, 3, 50, 0}}, 50, 51},
        {"empty table", {}, 0, 0},
    };
    for (const Row& row : rows) {
        menus::MenuDrawList list;
        slide_caption_draw(0.5f, 0.0f, 10, 10, kCaptionLeft, std::vector<uint8_t>{'A'}, slide_texts(row.table), list);
        EXPECT_EQ(slide_sprite(list, 0).frame, row.end) << row.name;
        EXPECT_EQ(slide_sprite(list, 1).frame, row.middle) << row.name;
        EXPECT_EQ(slide_sprite(list, 2).frame, row.end) << row.name;
    }
}

// Style 1 joins the lines into one caption; any other style draws each
// line 26 pixels under the one before.
TEST(Slideshow, CaptionLinesJoinedOrStacked) {
    struct Row {
        int16_t style;
        std::vector<std::pair<std::string, int32_t>> lines;  // text and its y
    };
    // Joining turns the two separators into a single dash. When stacked, the empty middle line
    // still takes its 26 pixels, so CD stands at 292 + 52 = 344.
    const Row rows[] = {{kCaptionJoined, {{"AB - CD", 292}}}, {0, {{"AB", 292}, {"", 318}, {"CD", 344}}},
                        {2, {{"AB", 292}, {"", 318}, {"CD", 344}}}};
    const menus::MenuContext texts = slide_texts();
    for (const Row& row : rows) {
        SlideshowScript script;
        script.captions = {{501, 200, 300, 0, 100, kCaptionLeft, row.style}};
        SlideshowState s;
        s.cover = 0.0f;
        // Clock 50 lies between the end of the opening at 32 and the start of the closing at 84,
        // so the caption is fully shown.
        s.clock = 50;
        menus::MenuDrawList list;
        slideshow_step(s, script, texts, std::nullopt, list);
        ASSERT_EQ(list.size(), 5 * row.lines.size()) << row.style;
        for (size_t i = 0; i < row.lines.size(); ++i) {
            // The fifth item of each group is the text itself, after the plate and the shadow.
            const hud_item::Text& t = slide_text(list, 5 * i + 4);
            EXPECT_EQ(std::string(t.text.begin(), t.text.end()), row.lines[i].first) << row.style;
            EXPECT_EQ(t.y, row.lines[i].second) << row.style;
        }
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The whole show headless, with two captions: a digest of the sequencer, its
// result and the frame's draw items per frame; two runs agree, and the
// digests every 600th frame and at the end are pinned.
std::vector<uint64_t> slide_run_digests() {
    const std::vector<uint32_t> times = slide_times();
    SlideshowScript script;
    script.times = times;
    // The first caption lives in the first stretch. The second starts at 8800, which the clock
    // reaches only after the jump to slide 28, so the digests cover both stretches and both
    // styles.
    script.captions = {{500, 256, 300, 40, 120, kCaptionCentred, 0}, {501, 100, 200, 8800, 200, kCaptionLeft, 1}};
    const menus::MenuContext texts = slide_texts();
    SlideshowState s;
    std::vector<uint64_t> digests;
    for (int frame = 0; frame < 5000 && s.finished == 0; ++frame) {
        // Advance comes first, so the drawing sees the clock, slide and cover of the frame just
        // counted. Swapping the two would shift every caption by a frame and change the digests.
        const SlideshowStepResult r = slideshow_advance(s, script.times, false);
        menus::MenuDrawList list;
        // The finishing frame is drawn without a picture.
        slideshow_step(s, script, texts, r.finished != 0 ? std::nullopt : std::optional<uint64_t>{1}, list);
        Digest d;
        d.add(s, r, uint64_t{list.size()});
        // Sprites and texts are digested field by field; other items, such as the picture and the
        // cover, add only to the list's size.
        for (const menus::MenuDrawItem& item : list)
            if (const auto* h = std::get_if<2>(&item)) digest_fields(d, *h);
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(SlideshowRun, TheWholeShowIsRepeatableAndPinned) {
    const std::vector<uint64_t> a = slide_run_digests();
    EXPECT_EQ(a, slide_run_digests());
    // The finish falls on frame 3166 counted from 0, and that frame is included, which makes 3167.
    ASSERT_EQ(a.size(), 3167u);
    std::vector<uint64_t> pinned;
    // Frames 0, 600 and so on to 3000 give six digests, and the last frame makes the seventh.
    for (size_t i = 0; i < a.size(); i += 600) pinned.push_back(a[i]);
    pinned.push_back(a.back());
    const std::vector<uint64_t> expected = {0xddcde59a245031f4, 0xf73e2916e08f4b9c, 0x84256745cd40130c,
                                            0xa1ff69a41adc8537, 0x3f93d96678989200, 0x814ed52687df1e33,
                                            0x7e9fb459b15a9633};
    EXPECT_EQ(pinned, expected);
}

}  // namespace
}  // namespace qz::game
