/*
 * Checks the draw lists that freeze_menu_step builds for the freeze screens, comparing items,
 * coordinates and alphas exactly. A test sets up a FreezeScreen, passes it through draw with a
 * card state and a frame number, and pulls the typed items back out with texts_of and items_of.
 * The draw helper shares one constant MenuContext from freeze_context between its calls, so the
 * expected positions rest on its six-pixel glyphs and "M<id>" messages. FineRect coordinates are
 * in sixteenths of a pixel, while texts, panels and sprites use whole pixels.
 */
#include "qz-game/src/menus/freeze/freeze_draw.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game {
namespace {

namespace md = menus::menu_draw;

// Copies by length rather than up to a terminator, so a zero byte held in a std::string survives
// into the message table; the message-cutting test needs that.
HudText bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Every glyph 6 pixels wide; the busy icon's two frames from picture 500;
// each message the text "M<id>" unless given below.
menus::MenuContext freeze_context() {
    menus::MenuContext c;
    c.tables.sequences.push_back({kBusyIconImage, 2, 500, 0});
    c.tables.sequences.push_back({-1, 0, 0, 0});
    // The width sits in the last of each glyph's four bytes. Centred texts follow from it:
    // "M20334" is 6 * 6 = 36 wide, so centred on x 256 it starts at 256 - 18 = 238, the x seen in
    // most expectations below.
    for (auto& font : c.tables.fonts)
        for (size_t g = 0; g < formats::kGlyphCount; ++g) font[4 * g + 3] = 6;
    // An id that a test expects to read as "M<id>" has to be in this list.
    const std::vector<uint32_t> plain = {20011, 20192, 20334, 20390, 20391, 20392, 20393, 20394, 20395, 20396, 20397,
                                         20398, 20408, 20411, 20412, 20413, 20417, 20642, 20643, 20644, 20645, 21033,
                                         21034, 21035, 21036, 21056, 21064, 21065, 21066, 21067, 21070, 21071};
    // The literal for 20011 is split after its last \x01 because C, D and E are hex digits and
    // would otherwise be read as part of the escape.
    for (const uint32_t id : plain)
        c.tables.messages.push_back({id == 20011 ? bytes("AB\x01\x01\x01" "CDE") : bytes("M" + std::to_string(id)),
                                     id, 0});
    return c;
}

std::string str(const HudText& t) { return {t.begin(), t.end()}; }

// The text items of a list, as "text@x,y#colour".
std::vector<std::string> texts_of(const menus::MenuDrawList& list) {
    // Only the top byte of the colour is written after the "#", which is the alpha. A wrong red,
    // green or blue passes unnoticed here, so tests that care about the hue compare the Text items
    // themselves.
    std::vector<std::string> out;
    // A list entry is a variant, and its HudItem alternative is a variant again, hence the two
    // nested get_if calls. Entries of other kinds are skipped and the draw order is kept.
    for (const auto& item : list)
        if (const auto* h = std::get_if<HudItem>(&item))
            if (const auto* t = std::get_if<hud_item::Text>(h))
                out.push_back(str(t->text) + "@" + std::to_string(t->x) + "," + std::to_string(t->y) + "#" +
                              std::to_string(t->colour >> 24));
    return out;
}

// Collects copies of one HudItem alternative in draw order. It cannot find a type that the list
// holds beside HudItem, such as LevelQuad; the busy screen test fetches that one from the list
// entry directly.
template <class T>
std::vector<T> items_of(const menus::MenuDrawList& list) {
    std::vector<T> out;
    for (const auto& item : list)
        if (const auto* h = std::get_if<HudItem>(&item))
            if (const auto* t = std::get_if<T>(h)) out.push_back(*t);
    return out;
}

menus::MenuDrawList draw(const FreezeScreen& s, const memcard::MemcardState& card, uint64_t frame = 0) {
    // Built on the first call and then shared by the later ones. It is const, so a test that needs
    // other messages must build its own context and call freeze_menu_step itself.
    static const menus::MenuContext context = freeze_context();
    menus::MenuDrawList list;
    freeze_menu_step(s, context, card, frame, list);
    return list;
}
menus::MenuDrawList draw(const FreezeScreen& s) { return draw(s, memcard::memcard_state_new()); }

// Whole seconds come from dividing by 60 or 50 frames, and the remaining frames become hundredths,
// rounded down. 7323 frames at 60 are 122 seconds and 3 frames, and 3 * 100 / 60 = 5 gives
// 2:02:05; at 50 they are 146 seconds and 23 frames, giving 2:26:46.
TEST(FreezeDraw, RaceTimesReadAsMinutesSecondsAndHundredths) {
    struct Case {
        uint32_t frames;
        bool fifty;
        const char* want;
    };
    // Minutes are neither padded nor carried into hours, so 216000 frames read 60:00:00. The
    // largest 32-bit count must come through without overflowing when its remaining frames are
    // scaled to hundredths.
    const Case cases[] = {
        {7323, false, "2:02:05"}, {7323, true, "2:26:46"}, {0, false, "0:00:00"},
        {3599, false, "0:59:98"}, {2999, true, "0:59:98"}, {216000, false, "60:00:00"},
        {61, false, "0:01:01"},   {4294967295u, false, "1193046:28:25"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(freeze_race_time_text(c.frames, c.fifty)), c.want) << c.frames;
}

// The arguments run top, bottom, left, right, while a FineRect is stored as left, top, right,
// bottom, so 100, 200, 50, 300 becomes 800, 1600, 4800, 3200 after the scaling by 16.
TEST(FreezeDraw, TheFramedBoxIsNineStaggeredPieces) {
    menus::MenuDrawList list;
    const uint32_t c = freeze_rgba(1, 2, 3, 100);
    freeze_box(100, 200, 50, 300, c, list);
    // The fill comes first so that the frame lies over it, and it takes only its alpha from the
    // given colour. The eight strips are two for each side, every one 32 sixteenths or 2 pixels
    // thick. Some have their start beyond their end, as in 1552 to 1520, and the comparison
    // expects that order too.
    const std::vector<hud_item::FineRect> want = {
        {800, 1600, 4800, 3200, (100u << 24) | 4u},
        {848, 1584, 4880, 1616, c},
        {784, 1552, 4752, 1520, c},
        {784, 1520, 816, 3152, c},
        {752, 1648, 720, 3216, c},
        {752, 3184, 4752, 3216, c},
        {848, 3248, 4816, 3280, c},
        {4784, 1648, 4816, 3248, c},
        {4848, 1616, 4880, 3152, c},
    };
    EXPECT_EQ(items_of<hud_item::FineRect>(list), want);
    EXPECT_EQ(list.size(), 9u);
}

// Each channel follows a sine around 88, 112 and 216 with swings of 8, 16 and 8, while the alpha
// stays at 128. Frame 45 is the peak and frame 135 the trough. At frame 30 the sine is 0.866, so
// green is 112 + 13.86, cut down to 125.
TEST(FreezeDraw, TheBoxColourPulsesOver180Frames) {
    struct Case {
        uint64_t frame;
        uint32_t want;
    };
    const Case cases[] = {
        {0, freeze_rgba(88, 112, 216, 128)},   {45, freeze_rgba(96, 128, 224, 128)},
        {135, freeze_rgba(80, 96, 208, 128)},  {180, freeze_rgba(88, 112, 216, 128)},
        {225, freeze_rgba(96, 128, 224, 128)}, {90, freeze_rgba(88, 112, 216, 128)},
        {30, freeze_rgba(94, 125, 222, 128)},
    };
    for (const Case& c : cases) EXPECT_EQ(freeze_pulse_colour(c.frame), c.want) << c.frame;
}

// The default counters of 8 stand for a fully opened prompt: counter sizes the box and timer_b,
// the text counter, sets the alpha of the texts. Lower values give a picture from the opening.
FreezeScreen race(int16_t stage, int32_t counter = 8, int32_t text_counter = 8) {
    FreezeScreen s = freeze_screen_new(freeze_kind::kRaceQuit, 0, 0);
    s.race_stage = stage;
    s.counter = counter;
    s.timer_b = text_counter;
    return s;
}

// The menu box is 200 by 100 pixels and centred on (256, 185). With the counter at 0 it is drawn
// 20 by 10 around the same centre, which gives the corners (246, 180) and (266, 190). A text
// counter of 4 out of 8 halves the text alpha of 128 to 64.
TEST(FreezeDraw, RaceStageTwoShowsTheMenuAndStageThreeTheResults) {
    const menus::MenuDrawList menu = draw(race(2));
    EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"M20334@238,150#128", "M21065@238,174#128",
                                                        "M21064@238,198#128"}));
    EXPECT_EQ(items_of<hud_item::FineRect>(menu).front(),
              (hud_item::FineRect{156 * 16, 135 * 16, 356 * 16, 235 * 16, (128u << 24) | 4u}));
    const menus::MenuDrawList results = draw(race(3));
    EXPECT_EQ(items_of<hud_item::FineRect>(results).front(),
              (hud_item::FineRect{156 * 16, 85 * 16, 356 * 16, 325 * 16, (128u << 24) | 4u}));
    EXPECT_EQ(texts_of(results).size(), 6u);  // the title, a matching time (two lines), no value, two closing lines
    // Opening: the box starts at a tenth of its size, the texts unseen.
    const menus::MenuDrawList opening = draw(race(2, 0, 0));
    EXPECT_EQ(items_of<hud_item::FineRect>(opening).front(),
              (hud_item::FineRect{246 * 16, 180 * 16, 266 * 16, 190 * 16, (128u << 24) | 4u}));
    EXPECT_EQ(texts_of(opening).front(), "M20334@238,150#0");
    EXPECT_EQ(texts_of(draw(race(2, 8, 4))).front(), "M20334@238,150#64");
}

// Place 11 has to read "11th" although it ends in 1, and 0 takes "th" as well. The full colour is
// compared because texts_of would show the same alpha for green and red.
TEST(FreezeDraw, TheResultsTitleNamesThePlaceGreenOnlyForTheWinner) {
    struct Case {
        int32_t position;
        const char* title;
        uint32_t colour;
    };
    const uint32_t green = freeze_rgba(96, 239, 96, 128), red = freeze_rgba(239, 96, 96, 128);
    const Case cases[] = {{1, "1st M21056", green}, {2, "2nd M21056", red}, {3, "3rd M21056", red},
                          {4, "4th M21056", red},   {11, "11th M21056", red}, {0, "0th M21056", red}};
    for (const Case& c : cases) {
        FreezeScreen s = race(3);
        s.race_position = c.position;
        const menus::MenuDrawList list = draw(s);
        const auto t = items_of<hud_item::Text>(list);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(str(t[0].text), c.title);
        EXPECT_EQ(t[0].y, 110);
        EXPECT_EQ(t[0].colour, c.colour) << c.position;
    }
}

// Level 16 compares the race with the second stored slot and level 5 with the first. The third
// case shows it: the first slot holds the very time of 7323, yet on level 16 the screen says there
// is no match.
TEST(FreezeDraw, TheResultsShowARecordOnlyWhenItEqualsThisRace) {
    struct Case {
        int32_t level;
        std::array<int32_t, 2> times, values;
        uint32_t time;
        int32_t value;
        uint8_t fifty;
        std::vector<std::string> want;  // after the title, before the two closing lines
    };
    // A match takes two lines, a caption and the figure, at y 148 and 168 for the time and 196 and
    // 216 for the value. Without one a single line stands between them at 158 or 206. In the last
    // case the value 0 equals the stored 0 but still counts as no record.
    const Case cases[] = {
        {5, {7323, 0}, {9, 0}, 7323, 9, 0, {"M20643@238,148#128", "2:02:05@235,168#128", "M20645@238,196#128",
                                            "9@253,216#128"}},
        {5, {7323, 0}, {9, 0}, 7323, 9, 1, {"M20643@238,148#128", "2:26:46@235,168#128", "M20645@238,196#128",
                                            "9@253,216#128"}},
        {16, {7323, 50}, {9, 0}, 7323, 9, 0, {"M20642@238,158#128", "M20644@238,206#128"}},
        {16, {0, 50}, {0, 7}, 50, 7, 0, {"M20643@238,148#128", "0:00:83@235,168#128", "M20645@238,196#128",
                                         "7@253,216#128"}},
        {5, {100, 0}, {0, 0}, 100, 0, 0, {"M20643@238,148#128", "0:01:66@235,168#128", "M20644@238,206#128"}},
    };
    for (const Case& c : cases) {
        FreezeScreen s = race(3);
        s.level = c.level;
        s.stored_times = c.times;
        s.stored_values = c.values;
        s.race_time = c.time;
        s.result_value = c.value;
        s.fifty_hz = c.fifty;
        std::vector<std::string> t = texts_of(draw(s));
        // The slice below drops one text at the front and two at the back, so with fewer than
        // three texts its iterators would cross.
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t.back(), "M21064@238,278#128");
        EXPECT_EQ(t[t.size() - 2], "M21065@238,254#128");
        EXPECT_EQ(std::vector<std::string>(t.begin() + 1, t.end() - 2), c.want) << c.level << " " << c.time;
    }
}

// An id of 0 leaves its line out without moving the others: with the second text missing, the
// third stays at y 130. Kind 2 has a lower box with a single line, and kind 9 is drawn with the
// same three-line layout as kinds 1 and 4.
TEST(FreezeDraw, MessageScreensDrawTheirTextsOnlyWhenTheyHaveIds) {
    struct Case {
        int32_t kind;
        std::array<int32_t, 3> ids;
        int32_t box_top;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {1, {21033, 20192, 21066}, 80, {"M21033@238,90#128", "M20192@238,115#128", "M21066@238,130#128"}},
        {4, {21033, 0, 21066}, 80, {"M21033@238,90#128", "M21066@238,130#128"}},
        {9, {21033, 20192, 0}, 80, {"M21033@238,90#128", "M20192@238,115#128"}},
        {1, {0, 0, 0}, 80, {}},
        {2, {21066, 0, 0}, 100, {"M21066@238,122#128"}},
        {2, {0, 0, 0}, 100, {}},
    };
    for (const Case& c : cases) {
        FreezeScreen s = freeze_screen_new(c.kind, 0, 0);
        s.text_1 = c.ids[0];
        s.text_2 = c.ids[1];
        s.text_3 = c.ids[2];
        const menus::MenuDrawList list = draw(s);
        EXPECT_EQ(texts_of(list), c.want) << c.kind;
        // The nine pieces of the framed box are drawn even when there is no text, so the count
        // also catches stray items.
        EXPECT_EQ(list.size(), 9 + c.want.size());
        EXPECT_EQ(items_of<hud_item::FineRect>(list).front().y0, c.box_top * 16);
    }
    // Keeps the ids that freeze_screen_new gives kind 1, which are all set, and checks the hues
    // that texts_of leaves out.
    FreezeScreen one = freeze_screen_new(1, 0, 0);
    const auto t = items_of<hud_item::Text>(draw(one));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].colour, freeze_rgba(192, 192, 0, 128));
    EXPECT_EQ(t[1].colour, freeze_rgba(136, 168, 255, 128));
}

// Sets the three card fields that these tests vary; the rest stays as in a fresh state.
memcard::MemcardState card_at(int32_t step, uint32_t flags = 0, uint8_t variant = 0) {
    memcard::MemcardState c = memcard::memcard_state_new();
    c.card_step = step;
    c.card_flags = flags;
    c.prompt_variant = variant;
    return c;
}

// Both timers count down, so the defaults of 0 give a dialog that has finished fading in, unlike
// the prompt built by race, whose counters count up. A new dialog would start with 30 in each.
FreezeScreen dialog(int32_t fade_in = 0, int32_t text_counter = 0) {
    FreezeScreen s = freeze_screen_new(freeze_kind::kCardDialog, 0, 0);
    s.timer_a = fade_in;
    s.timer_b = text_counter;
    return s;
}

// The message and the answers depend on the step, then on the flags and the prompt variant. Step
// 12 turns from a notice into a question when flag 0x2 is set. On step 19 flag 0x4 wins over
// variant 1, which otherwise gives the two-part question.
TEST(FreezeDraw, TheCardDialogFollowsTheCardsStep) {
    struct Case {
        int32_t step;
        uint32_t flags;
        uint8_t variant;
        int32_t fade_in;
        const char* message;
        std::vector<std::string> answers;  // at y = bottom - 20
    };
    // On step 2 the answer is held back until the fade-in timer is 0, so the second row has a
    // message but no answer. With that timer at 1 the panel alpha is 80 * 29 / 30, cut down to 77.
    const Case cases[] = {
        {2, 0, 0, 0, "M20390", {"M21066@238,216#128"}},
        {2, 0, 0, 1, "M20390", {}},
        {3, 0x2, 1, 0, "M20395", {"M21070@184,216#128", "M21067@291,216#128"}},
        {4, 0x2, 0, 0, "M20396", {"M20392@238,216#128"}},
        {4, 0x0, 1, 0, "M20396", {"M20392@238,216#128"}},
        {10, 0, 0, 0, "M20417", {}},
        {11, 0, 0, 0, "M20417", {}},
        {12, 0, 0, 0, "M20391", {"M20392@238,216#128"}},
        {12, 0x2, 0, 0, "M20397", {"M21071@184,216#128", "M21067@291,216#128"}},
        {13, 0, 0, 0, "M20397", {"M21071@184,216#128", "M21067@291,216#128"}},
        {14, 0, 0, 0, "M20408", {}},
        {15, 0, 0, 0, "M20408", {}},
        {18, 0, 0, 0, "M20412", {"M21066@238,216#128"}},
        {19, 0x4, 1, 0, "M20391", {"M20392@238,216#128"}},
        {19, 0x0, 1, 0, "M20393\x01\x01M20394", {"M21070@184,232#128", "M21067@291,232#128"}},
        {19, 0x2, 0, 0, "M20393", {"M20392@238,216#128"}},
        {20, 0, 0, 0, "M20411", {"M21066@238,216#128"}},
        {21, 0, 0, 0, "M20413", {"M21066@238,216#128"}},
        {24, 0, 0, 0, "M20398\x01\x01M20394", {"M21070@184,232#128", "M21067@291,232#128"}},
    };
    for (const Case& c : cases) {
        const menus::MenuDrawList list = draw(dialog(c.fade_in), card_at(c.step, c.flags, c.variant));
        const auto box = items_of<hud_item::CaptionText>(list);
        ASSERT_EQ(box.size(), 1u) << c.step;
        EXPECT_EQ(str(box[0].text), c.message) << c.step;
        // One line of text: top (376 - 16) / 2 = 180, bottom 236; the break
        // 0x01 0x01 of a two-part text lays out as three lines: 164, 252.
        const bool two_parts = std::string_view(c.message).find('\x01') != std::string_view::npos;
        // The panel is the text height plus 40 pixels high: 180 + 16 + 40 = 236 and 164 + 48 + 40
        // = 252. The answers sit 20 above the bottom, at 216 or 232.
        const int32_t top = two_parts ? 164 : 180, bottom = two_parts ? 252 : 236;
        EXPECT_EQ(items_of<hud_item::Rect>(list),
                  (std::vector<hud_item::Rect>{{top, bottom, 96, 416, c.fade_in == 0 ? 80 : 77}}))
            << c.step;
        EXPECT_EQ(box[0].layout[0], top);
        EXPECT_EQ(box[0].layout[5], top + 4);
        EXPECT_EQ(texts_of(list), c.answers) << c.step << " flags " << c.flags;
    }
}

// Steps without a message still draw the panel and an empty caption. A text height of 0 puts the
// top at 376 / 2 = 188 and the bottom 40 lower. The last two layout numbers are the text's width
// and height, both 0 here.
TEST(FreezeDraw, TheCardDialogWithoutAMessageIsAFortyPixelPanel) {
    for (const int32_t step : {0, 1, 9, 16, 22, 5, 23, 99}) {
        const menus::MenuDrawList list = draw(dialog(), card_at(step));
        ASSERT_EQ(list.size(), 2u) << step;
        EXPECT_EQ(items_of<hud_item::Rect>(list), (std::vector<hud_item::Rect>{{188, 228, 96, 416, 80}})) << step;
        const auto box = items_of<hud_item::CaptionText>(list);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_TRUE(box[0].text.empty());
        EXPECT_EQ(box[0].layout, (std::array<int16_t, 8>{188, 228, 96, 416, 256, 192, 0, 0}));
        EXPECT_EQ(box[0].size, 16);
        EXPECT_EQ(box[0].style, 1);
    }
    // A fresh state, as the driver passes without a card, is step 0.
    EXPECT_EQ(draw(dialog()).size(), 2u);
}

// The alphas grow as the timers fall: 80 * (30 - t) / 30 for panels and 128 * (30 - t) / 30 for
// texts, rounded down. With timers of 1 and 29 that gives 77, 123 and 4.
TEST(FreezeDraw, PanelsAndTextsFadeInOverThirtyFramesAndAnswersOverTheTextCounter) {
    struct Case {
        int32_t fade_in, text_counter;
        int32_t panel, text, answers;
    };
    const Case cases[] = {
        {30, 30, 0, 0, 0}, {15, 30, 40, 64, 0}, {0, 15, 80, 128, 64}, {0, 0, 80, 128, 128}, {1, 29, 77, 123, 4},
    };
    for (const Case& c : cases) {
        // Step 13 keeps its answers in the list throughout the fade, so there is a Text item to
        // read even at alpha 0.
        const menus::MenuDrawList card = draw(dialog(c.fade_in, c.text_counter), card_at(13));
        EXPECT_EQ(items_of<hud_item::Rect>(card).at(0).alpha, c.panel) << c.fade_in;
        EXPECT_EQ(items_of<hud_item::CaptionText>(card).at(0).colour >> 24, static_cast<uint32_t>(c.text));
        EXPECT_EQ(items_of<hud_item::Text>(card).at(0).colour >> 24, static_cast<uint32_t>(c.answers));

        // The second caption is read here, so the half of the message below the icon must fade
        // like the panel.
        FreezeScreen busy = freeze_screen_new(freeze_kind::kTimedNotice, 0, 0);
        busy.timer_a = c.fade_in;
        busy.timer_b = c.text_counter;
        const menus::MenuDrawList b = draw(busy);
        EXPECT_EQ(items_of<hud_item::Rect>(b).at(0).alpha, c.panel);
        EXPECT_EQ(items_of<hud_item::CaptionText>(b).at(1).colour >> 24, static_cast<uint32_t>(c.text));
        EXPECT_EQ(items_of<hud_item::Text>(b).at(0).colour >> 24, static_cast<uint32_t>(c.answers));

        // This kind fades its answers with timer_a, in step with the question, so timer_b is not
        // set and the expected alpha is that of the message.
        FreezeScreen ask = freeze_screen_new(freeze_kind::kSixtyHertz, 0, 0);
        ask.timer_a = c.fade_in;
        const menus::MenuDrawList q = draw(ask);
        EXPECT_EQ(items_of<hud_item::Rect>(q).at(0).alpha, c.panel);
        EXPECT_EQ(items_of<hud_item::Text>(q).at(0).colour >> 24, static_cast<uint32_t>(c.text));
    }
}

// The order is panel, two captions, answer, icon and last the turning square. The icon takes the
// first picture of the sequence, 500, and the square the second, 501.
TEST(FreezeDraw, TheBusyScreenSplitsItsMessageAroundTheTurningIcon) {
    FreezeScreen s = freeze_screen_new(freeze_kind::kTimedNotice, 0, 0);
    s.timer_a = 0;
    s.timer_b = 0;
    const menus::MenuDrawList list = draw(s, memcard::memcard_state_new(), 0);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(items_of<hud_item::Rect>(list), (std::vector<hud_item::Rect>{{80, 340, 96, 416, 80}}));
    const auto boxes = items_of<hud_item::CaptionText>(list);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(str(boxes[0].text), "AB");
    EXPECT_EQ(boxes[0].layout, (std::array<int16_t, 8>{80, 340, 96, 416, 256, 84, 12, 16}));
    EXPECT_EQ(str(boxes[1].text), "CDE");
    // The lower half begins at 294, and the upper one ends at 84 + 16 = 100. The icon's centre
    // lies halfway between them at 197, so a 64-pixel sprite starts at 256 - 32 = 224 and 197 - 32
    // = 165.
    EXPECT_EQ(boxes[1].layout, (std::array<int16_t, 8>{80, 340, 96, 416, 256, 294, 18, 16}));
    EXPECT_EQ(boxes[1].style, 1);
    EXPECT_EQ(texts_of(list), (std::vector<std::string>{"M21066@238,320#128"}));
    // Centre (310 - 16 + 16 + 84) / 2 = 197.
    EXPECT_EQ(items_of<hud_item::Sprite>(list), (std::vector<hud_item::Sprite>{{500, 224, 165, 64, 64, 128, 0}}));
    const auto* quad = std::get_if<md::LevelQuad>(&list.back());
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(*quad, busy_spinner_square(501, 256, 197, 0));
    EXPECT_EQ(quad->corners, (std::array<menus::MenuPoint, 4>{{{273, 180}, {273, 214}, {239, 180}, {239, 214}}}));
}

// The message is cut at the first byte that is 0 or 1. That byte is dropped together with the 0x01
// bytes directly after it, but a second zero is kept as text. 0x02 does not cut. Two captions are
// drawn even if one half is empty.
TEST(FreezeDraw, TheBusyMessageIsCutAtItsFirstBreak) {
    using namespace std::string_literals;
    struct Case {
        std::string message, first, second;
    };
    // The s suffix keeps the bytes after an embedded zero; a plain literal would end there when
    // turned into a std::string.
    const Case cases[] = {
        {"AB\x01" "CD"s, "AB", "CD"}, {"AB\x00\x01\x01" "CD"s, "AB", "CD"}, {"ABCD"s, "ABCD", ""},
        {"\x01X"s, "", "X"},          {"AB\x01"s, "AB", ""},                {"A\x00\x00" "C"s, "A", "\x00" "C"s},
        {"A\x02\x01" "C"s, "A\x02", "C"},
    };
    for (const Case& c : cases) {
        // Each case rewrites message 20011, so it works on a fresh context instead of the shared
        // one behind draw.
        menus::MenuContext context = freeze_context();
        for (auto& m : context.tables.messages)
            if (m.id == 20011) m.text = bytes(c.message);
        menus::MenuDrawList list;
        freeze_menu_step(freeze_screen_new(freeze_kind::kTimedNotice, 0, 0), context, memcard::memcard_state_new(), 0,
                         list);
        const auto boxes = items_of<hud_item::CaptionText>(list);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(str(boxes[0].text), c.first) << c.message;
        EXPECT_EQ(str(boxes[1].text), c.second) << c.message;
    }
}

// The icon stands still at (50, 300) and the square turns about its centre, (82, 332). The first
// corner is (82 + k - s, 332 - k - s), rounded to the nearest pixel: (99, 315) at frame 0, where k
// is 17 and s is 0, and at frame 11 (103.42, 342.92), which becomes (103, 343).
TEST(FreezeDraw, TheBusyIconTurnsOnceEvery55Frames) {
    const BusySpinner at0 = busy_spinner_items(7, 8, 0);
    EXPECT_EQ(at0.icon, (HudItem{hud_item::Sprite{7, 50, 300, 64, 64, 128, 0}}));
    EXPECT_EQ(at0.square.image, 8u);
    EXPECT_EQ(at0.square.corners, (std::array<menus::MenuPoint, 4>{{{99, 315}, {99, 349}, {65, 315}, {65, 349}}}));
    EXPECT_EQ(at0.square.uv, (std::array<menus::MenuPoint, 4>{{{0, 0}, {64, 0}, {0, 64}, {64, 64}}}));
    EXPECT_EQ(at0.square.colour, 0x80808080u);
    EXPECT_EQ(busy_spinner_items(7, 8, 55), at0);
    EXPECT_EQ(busy_spinner_items(7, 8, 110), at0);
    EXPECT_NE(busy_spinner_items(7, 8, 1), at0);
    // A fifth of a turn back: q = -1.2566371; s = 17 sin q = -16.168, k = 17 cos q = 5.253.
    EXPECT_EQ(busy_spinner_items(7, 8, 11).square.corners,
              (std::array<menus::MenuPoint, 4>{{{103, 343}, {71, 353}, {93, 311}, {61, 321}}}));
}

// Phases 0 and 1 look the same, although the screen takes no answer until phase 1. Phase 3 leaves
// a single answer to confirm the message. A phase outside 0 to 3 draws the bare panel.
TEST(FreezeDraw, TheQuestionShowsAnswersOrItsClosingMessage) {
    struct Case {
        int32_t phase;
        std::vector<std::string> texts;
        const char* question;  // "" none
    };
    const Case cases[] = {
        {0, {"M21070@184,280#128", "M21067@291,280#128"}, "M21034"},
        {1, {"M21070@184,280#128", "M21067@291,280#128"}, "M21034"},
        {2, {"M21070@184,280#128", "M21067@291,280#128"}, "M21035"},
        {3, {"M21066@238,280#128"}, "M21036"},
        {4, {}, ""},
        {-1, {}, ""},
    };
    for (const Case& c : cases) {
        FreezeScreen s = freeze_screen_new(freeze_kind::kSixtyHertz, 0, 0);
        s.timer_a = 0;
        s.phase = c.phase;
        const menus::MenuDrawList list = draw(s);
        EXPECT_EQ(items_of<hud_item::Rect>(list), (std::vector<hud_item::Rect>{{100, 300, 96, 416, 80}}));
        EXPECT_EQ(texts_of(list), c.texts) << c.phase;
        const auto q = items_of<hud_item::CaptionText>(list);
        if (std::string_view(c.question).empty()) {
            EXPECT_TRUE(q.empty()) << c.phase;
            continue;
        }
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(str(q[0].text), c.question);
        EXPECT_EQ(q[0].layout, (std::array<int16_t, 8>{100, 300, 96, 416, 256, 104, 36, 16}));
        // The answers come before the question.
        EXPECT_TRUE(std::holds_alternative<hud_item::CaptionText>(std::get<HudItem>(list.back())));
    }
}

// The two parts are joined with the bytes 0x01 0x01, which the card dialog lays out as three
// lines. The id -256 yields the fixed text "Port Options" instead of a table message.
TEST(FreezeDraw, TheTwoSmallTextBuilders) {
    const menus::MenuContext c = freeze_context();
    EXPECT_EQ(two_part_text(c, 20393, 20394), bytes("M20393\x01\x01M20394"));
    EXPECT_EQ(two_part_text(c, -256, 20394), bytes("Port Options\x01\x01M20394"));
    EXPECT_EQ(copy_message_20393(c.tables), bytes("M20393"));
}

// Calls the drawing through its base class, as a driver would. The list handed to the constructor
// is the one filled by step, so it has to outlive the drawing object.
TEST(FreezeDraw, TheDriversRoutineAppendsTheScreensItems) {
    const menus::MenuContext c = freeze_context();
    menus::MenuDrawList list;
    FreezeMenuDrawing drawing(c, list);
    FreezeMenuRoutines& routines = drawing;
    routines.step(dialog(), card_at(13), 0);
    EXPECT_EQ(list, draw(dialog(), card_at(13)));
}

}  // namespace
}  // namespace qz::game
