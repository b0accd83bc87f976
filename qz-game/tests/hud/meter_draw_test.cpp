/*
 * Pins down, pixel by pixel, the items that the HUD drawing functions append to a list for a given
 * HudState. A meter test opens one slot with md_shown_meter, changes the inputs it cares about,
 * runs one step through md_draw and then picks items out by type with md_only or md_texts. The
 * box, text, message line and overlay tests call their function directly with a list of their own.
 * The state is passed by reference and changed by the calls, so a second draw on the same state
 * continues from the first. Expected positions depend on item order: a box comes before its
 * contents, and a text's shadow before its face.
 */
#include "qz-game/src/hud/meters/meter_draw.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/hud/meters/meter_slots.hpp"
#include "qz-game/tests/support/hud_fixture.hpp"

namespace qz::game {
namespace {

using hud_item::FineRect;
using hud_item::FineSprite;
using hud_item::Sprite;
using hud_item::Text;
using test::bytes_of;
using test::hud_fixture_state;
namespace hudfx = test::hud_fixture;

// Two frames make a box: the middle, stretched to the width needed, and a 32 wide cap used at both
// ends. The right cap is the same frame with the last Sprite field set to 1.
constexpr int64_t kMdMiddle = hudfx::kBoxFirst, kMdCap = hudfx::kBoxFirst + 1;

// A slot showing the kind, fully open.
HudState md_shown_meter(int16_t kind, size_t slot, int32_t cap, int32_t shown, int16_t tag = 30015) {
    // The slot index matters as well as the kind, because the slot decides where the meter is
    // placed. Target is set equal to shown, so a test that wants the two to differ has to change
    // target after this call.
    HudState s = hud_fixture_state();
    MeterSlot& m = s.slots[slot];
    m.shown_key = {kind, 0, 0};
    m.cap = cap;
    m.shown = shown;
    m.target = shown;
    m.tag = tag;
    m.show = 30;
    m.timer = 100;
    m.fade_box = 8;
    m.fade_content = 8;
    return s;
}

// Runs a single step into a fresh list. Only the list is new: message position, sound requests and
// fades stay in s, so tests that draw twice must reset whatever they don't want carried over.
std::vector<HudItem> md_draw(HudState& s) {
    std::vector<HudItem> items;
    hud_meters_step(s, items);
    return items;
}

// Copies the items of one type and keeps their draw order. Because the result holds copies, it can
// be taken from a temporary, as in md_only<Sprite>(md_draw(s)).
template <class T>
std::vector<T> md_only(const std::vector<HudItem>& items) {
    std::vector<T> out;
    for (const HudItem& i : items)
        if (const T* t = std::get_if<T>(&i)) out.push_back(*t);
    return out;
}

// Drops position and colour and keeps the strings. A shadowed text appears twice in a row, shadow
// then face, which is why expected lists below repeat their strings and why the tests index them
// in steps of two.
std::vector<HudText> md_texts(const std::vector<HudItem>& items) {
    std::vector<HudText> out;
    for (const Text& t : md_only<Text>(items)) out.push_back(t.text);
    return out;
}

// 64 is exactly two caps, so the middle is left with 64 - 64 = 0 pixels. It is still pushed, which
// keeps the count at three sprites and the order left cap, middle, right cap. The middle and the
// right cap then share x = 10 + 32 = 42.
TEST(HudItems, BoxOfWidth64HasAnEmptyMiddle) {
    HudState s = hud_fixture_state();
    std::vector<HudItem> items;
    hud_push_box(s.data, items, 10, 20, 64, 40, 77);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::get<Sprite>(items[0]), (Sprite{kMdCap, 10, 20, 32, 40, 77, 0}));
    EXPECT_EQ(std::get<Sprite>(items[1]), (Sprite{kMdMiddle, 42, 20, 0, 40, 77, 0}));
    EXPECT_EQ(std::get<Sprite>(items[2]), (Sprite{kMdCap, 42, 20, 32, 40, 77, 1}));
}

// The box takes the text's alpha up to a limit of 80: 0x80 is 128 and becomes 80, while 0x28 is 40
// and stays 40. The shadow is black, keeps the text's own alpha and sits one pixel right and down.
TEST(HudItems, FramedTextBoxAlphaIsAtMost80) {
    for (const auto& [colour, box_alpha] : {std::pair{0x80F0F0F0u, 80}, std::pair{0x28F0F0F0u, 40}}) {
        HudState s = hud_fixture_state();
        std::vector<HudItem> items;
        // Centred on 256, the 24 wide text starts at 256 - 12 = 244. The box is 24 + 62 = 86 wide
        // and starts at 256 - 43 = 213, so its middle starts at 245 and is 22 wide.
        hud_push_framed_text(s.data, items, 256, 100, colour, bytes_of("Hi"));  // 24 wide in font B
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(std::get<Text>(items[0]), (Text{bytes_of("Hi"), 245, 101, colour & 0xFF000000u, 2}));
        EXPECT_EQ(std::get<Sprite>(items[1]), (Sprite{kMdCap, 213, 92, 32, 32, box_alpha, 0}));
        EXPECT_EQ(std::get<Sprite>(items[2]), (Sprite{kMdMiddle, 245, 92, 86 - 64, 32, box_alpha, 0}));
        EXPECT_EQ(std::get<Text>(items[4]), (Text{bytes_of("Hi"), 244, 100, colour, 2}));
    }
}

// Font 0 advances 10 pixels a character, so "abc" is 30 wide and starts at 100 - 30 = 70. Several
// meter tests below use the same 10 pixels for right-aligned numbers.
TEST(HudItems, TextRightEndsAtX) {
    HudState s = hud_fixture_state();
    std::vector<HudItem> items;
    hud_push_text_right(s.data, items, 100, 5, 0x80FFFFFFu, bytes_of("abc"));
    EXPECT_EQ(std::get<Text>(items[0]).x, 70);
    EXPECT_EQ(std::get<Text>(items[0]).font, 0);
}

// 1000 is the boundary: a timer of 1000 runs for 1000 frames, while 1001 runs for 1 and 1005 for
// 5, the part above 1000.
TEST(MessageLine, TimersAbove1000RunForTheExcessAndTheFade) {
    struct Row {
        int32_t timer;
        int frames_to_zero;
    };
    for (const Row r : {Row{1001, 1}, Row{1000, 1000}, Row{1005, 5}, Row{3, 3}}) {
        HudState s = hud_fixture_state();
        hud_set_message(s, bytes_of("m"), true, r.timer);
        int frames = 0;
        // The limit of 5000 frames turns a timer that never reaches zero into a failed comparison
        // instead of an endless loop.
        while (s.message_timer != 0 && frames < 5000) {
            std::vector<HudItem> items;
            hud_message_line(s, items);
            ++frames;
        }
        EXPECT_EQ(frames, r.frames_to_zero) << r.timer;
    }
    HudState s = hud_fixture_state();
    // With a timer of 2 the alpha climbs by 16 on both timed frames, to 32, then falls by 16 a
    // frame. The text is therefore still on screen for a frame after the timer has reached zero.
    hud_set_message(s, bytes_of("m"), true, 2);
    std::vector<int32_t> alphas;
    for (int i = 0; i < 6; ++i) {
        std::vector<HudItem> items;
        hud_message_line(s, items);
        alphas.push_back(s.message_alpha);
        // The alpha goes in the top byte over a fixed colour; the shift binds tighter than the or.
        // The last item is the face of the text, drawn after its shadow.
        if (!items.empty()) { EXPECT_EQ(std::get<Text>(items.back()).colour, uint32_t(s.message_alpha) << 24 | 0xF0F0F0u); }
    }
    EXPECT_EQ(alphas, (std::vector<int32_t>{16, 32, 16, 0, 0, 0}));
}

// Hiding holds the timer at 50 rather than clearing it, so the message still has its time left
// afterwards. The y value is put back to 100 even though nothing is drawn.
TEST(MessageLine, HideMessageStopsTheTimerAndResetsY) {
    HudState s = hud_fixture_state();
    hud_set_message(s, bytes_of("m"), true, 50);
    s.message_y = 150;
    s.input.hide_message = 1;
    std::vector<HudItem> items;
    hud_message_line(s, items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(s.message_timer, 50);
    EXPECT_EQ(s.message_y, 100);
}

TEST(HudOverlay, EachMode) {
    struct Row {
        uint8_t mode;
        int32_t progress;
        // The edges are listed top, bottom, left, right, then alpha. In mode 1, {134, 166, 184,
        // 216} is 150 -/+ 16 and then 200 -/+ 16, a 32 pixel square round the centre.
        std::vector<hud_item::Rect> rects;
        size_t images, captions;
        // The alpha in the top byte follows progress in some modes. The caption has 2 x 32 = 0x40
        // in mode 4 at progress 2, the full 0x80 in mode 5, and 128 - 3 x 32 = 0x20 in mode 6 at
        // progress 3.
        uint32_t image_colour, caption_colour;
    };
    // centre (200, 150), half sizes 60 x 40, working sizes 100 x 50 before.
    const Row rows[] = {
        {1, 2, {{134, 166, 184, 216, 96}}, 0, 0, 0, 0},
        {2, 2, {{118, 182, 168, 232, 96}}, 1, 0, 0x7E808080u, 0},
        {3, 4, {{114, 186, 154, 246, 96}}, 1, 0, 0x40808080u, 0},
        {7, 4, {{121, 179, 146, 254, 48}}, 0, 0, 0, 0},
        {4, 2, {{110, 190, 140, 260, 96}}, 0, 1, 0, 0x40FFA888u},
        {5, 2, {{110, 190, 140, 260, 96}}, 0, 1, 0, 0x80FFA888u},
        {6, 3, {{110, 190, 140, 260, 96}}, 0, 1, 0, 0x20FFA888u},
        {0, 3, {}, 0, 0, 0, 0},
        {8, 3, {}, 0, 0, 0, 0},
    };
    // Mode 3 grows the rectangle from half sizes of 32 towards the final ones: at progress 4 it is
    // halfway, so 32 + (60 - 32) / 2 = 46 across and 32 + (40 - 32) / 2 = 36 down. Modes 4, 5 and
    // 6 use the full 60 x 40. Modes 0 and 8 draw nothing.
    for (const Row& r : rows) {
        HudState s = hud_fixture_state();
        s.overlay = HudOverlay{1, 1, r.progress, 60, 40, 200, 150, 100, 50, {1, 1}, r.mode};
        std::vector<HudItem> items;
        hud_overlay_draw(s, items);
        EXPECT_EQ(md_only<hud_item::Rect>(items), r.rects) << int(r.mode);
        const auto images = md_only<hud_item::Image>(items);
        ASSERT_EQ(images.size(), r.images) << int(r.mode);
        // The image stays 64 x 64 while the rectangle changes size, so its corner is always the
        // centre less 32: (168, 118).
        if (!images.empty()) { EXPECT_EQ(images[0], (hud_item::Image{4, 168, 118, 64, 64, 0, 0, 64, 64, r.image_colour})); }
        const auto captions = md_only<hud_item::CaptionText>(items);
        ASSERT_EQ(captions.size(), r.captions) << int(r.mode);
        if (!captions.empty()) {
            EXPECT_EQ(captions[0].text, bytes_of("Hello"));  // the table's second message
            EXPECT_EQ(captions[0].colour, r.caption_colour);
            EXPECT_EQ(captions[0].layout, (std::array<int16_t, 8>{240, 480, 44, 468, 256, 150, 0, 0}));
        }
    }
    HudState s = hud_fixture_state();
    // The caption index is checked against the table on its own. 999 and size() both lose the
    // caption but keep the rectangle, and size() - 1 is the last index that gives a second item.
    s.overlay = HudOverlay{1, 999, 2, 60, 40, 200, 150, 0, 0, {1, 1}, 5};
    std::vector<HudItem> items;
    hud_overlay_draw(s, items);
    EXPECT_EQ(items.size(), 1u);  // a caption outside the table: the rectangle md_only
    s.overlay.caption = s.data.messages.size();
    // Drawing appends, so the list has to be emptied before each count.
    items.clear();
    hud_overlay_draw(s, items);
    EXPECT_EQ(items.size(), 1u);
    s.overlay.caption = s.data.messages.size() - 1;
    items.clear();
    hud_overlay_draw(s, items);
    EXPECT_EQ(items.size(), 2u);
    // Clearing this one flag removes the rectangle as well as the caption.
    s.overlay.enable[1] = 0;
    items.clear();
    hud_overlay_draw(s, items);
    EXPECT_TRUE(items.empty());
}

// A mark stands before each full group of three digits that has another digit to its left: 7
// digits give 2 marks, 4 give 1, and 3 or fewer give none. Style 0 draws an apostrophe; styles 3
// and 5 draw a point, lower by value of y at 28 against 39.
TEST(BoltMeter, DigitGroupMarksAndTheirStyle) {
    struct Row {
        int32_t bolts;
        int32_t style;
        size_t marks;
        const char* mark;
        // Right edge of the first mark drawn, which is the rightmost one: three digits at 13
        // pixels each make the 39. The mark is 10 wide, so its face starts at first_r - 10.
        int32_t first_r, y;
    };
    const Row rows[] = {{1234567, 0, 2, "'", 492 - 30 - 39, 39}, {1234567, 3, 2, ".", 492 - 29 - 39, 28},
                        {123, 0, 0, "'", 0, 0},                  {1234, 5, 1, ".", 492 - 29 - 39, 28},
                        {0, 0, 0, "'", 0, 0}};
    for (const Row& r : rows) {
        HudState s = md_shown_meter(meter_kind::kBolts, 2, 9999999, r.bolts, 30030);
        s.input.separator_style = r.style;
        const auto items = md_draw(s);
        const auto t = md_only<Text>(items);
        // Two texts for the number plus two for each mark, because both are drawn with a shadow.
        ASSERT_EQ(t.size(), 2 + 2 * r.marks) << r.bolts;
        EXPECT_EQ(t[0].text, push_number_text(r.bolts));
        EXPECT_EQ(t[0].x, 492 - 31 - 10 * static_cast<int32_t>(t[0].text.size()));
        EXPECT_EQ(t[1].colour, 0x80E08060u);
        if (r.marks > 0) {
            EXPECT_EQ(t[2].text, bytes_of(r.mark));
            EXPECT_EQ(t[3].x, r.first_r - 10);
            EXPECT_EQ(t[3].y, r.y);
            EXPECT_EQ(t[2].y, r.y + 2);
        }
        // The box's middle: 13 pixels per digit.
        const int32_t m = 13 * static_cast<int32_t>(t[0].text.size());
        EXPECT_EQ(std::get<Sprite>(items[1]), (Sprite{kMdMiddle, 492 - m - 28, 18, m + 16, 32, 89, 0}));
    }
}

// The number of icons comes from the input's health capacity, not from the slot's cap, which is 8
// in every row here. Capacities 5 and 8 get a second row of icons and a second box, hence 6 box
// sprites. Capacity 6 gets neither and stops at 4 icons.
TEST(HealthMeter, IconsByCapacity) {
    struct Row {
        int32_t capacity;
        size_t icons, box_sprites;
    };
    for (const Row r : {Row{4, 4, 3}, Row{5, 5, 6}, Row{8, 8, 6}, Row{6, 4, 3}, Row{0, 0, 3}, Row{2, 2, 3}}) {
        HudState s = md_shown_meter(meter_kind::kHealth, 1, 8, 0, 30005);
        s.input.health_capacity = r.capacity;
        s.slots[1].target = 0;  // every icon empty: frame 30 alone
        const auto sprites = md_only<Sprite>(md_draw(s));
        size_t icons = 0, box = 0;
        for (const Sprite& sp : sprites) {
            if (sp.frame == hudfx::kHealthFirst + 30) ++icons;
            if (sp.frame == kMdMiddle || sp.frame == kMdCap) ++box;
        }
        EXPECT_EQ(icons, r.icons) << r.capacity;
        EXPECT_EQ(box, r.box_sprites) << r.capacity;
    }
}

// Capacity 5 is laid out as a row of three above a row of two shifted by half an icon. Capacity 3
// keeps the first three places of the four-wide row and is not centred again.
TEST(HealthMeter, IconPlacesOfCapacities5And8) {
    struct Row {
        int32_t capacity;
        std::vector<std::pair<int32_t, int32_t>> places;
    };
    const Row rows[] = {
        {5, {{-64, 0}, {-32, 0}, {0, 0}, {-48, 32}, {-16, 32}}},
        {8, {{-80, 0}, {-48, 0}, {-16, 0}, {16, 0}, {-80, 32}, {-48, 32}, {-16, 32}, {16, 32}}},
        {3, {{-80, 0}, {-48, 0}, {-16, 0}}},
    };
    for (const Row& r : rows) {
        HudState s = md_shown_meter(meter_kind::kHealth, 1, 8, 0, 30005);
        s.input.health_capacity = r.capacity;
        s.slots[1].target = 0;
        s.slots[1].icon_dx = 5;
        s.slots[1].icon_dy = 2;
        // Places are icon centres relative to (256, 32), with the offsets 5 and 2 taken out and
        // half an icon, 16, added back. For capacity 5 the fourth icon is drawn at (197, 50): 197
        // - 256 - 5 + 16 = -48 and 50 - 2 - 32 + 16 = 32.
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const Sprite& sp : md_only<Sprite>(md_draw(s)))
            if (sp.frame == hudfx::kHealthFirst + 30) seen.emplace_back(sp.x - 256 - 5 + 16, sp.y - 2 - 32 + 16);  // 32 x 32
        EXPECT_EQ(seen, r.places) << r.capacity;
    }
}

// A full icon is three sprites, the pulsing frame, frame 30 and the highlight 31, while an empty
// icon is frame 30 alone. With a target of 2 the first two icons are full. The highlight's alpha
// is 320 / 16 = 20.
TEST(HealthMeter, FullIconsPulseAndEmptyOnesAfterTheTarget) {
    HudState s = md_shown_meter(meter_kind::kHealth, 1, 8, 2, 30005);
    s.slots[1].icon_dx = 32;
    s.pulse.phase = 8;
    s.pulse.pulse = 320;
    // The box's three sprites come first, so index 3 is the first sprite of the first icon.
    const auto sprites = md_only<Sprite>(md_draw(s));
    std::vector<int64_t> frames;
    for (const Sprite& sp : sprites)
        if (sp.frame >= hudfx::kHealthFirst && sp.frame < hudfx::kHealthFirst + 32) frames.push_back(sp.frame - hudfx::kHealthFirst);
    // Icon 1 at p 4, icon 2 at p 10, then empty icons.
    EXPECT_EQ(frames, (std::vector<int64_t>{4, 30, 31, 10, 30, 31, 30, 30}));
    // The highlight: alpha c x pulse / 16, at (A + dx + 14, dy + 15).
    for (const Sprite& sp : sprites)
        if (sp.frame == hudfx::kHealthFirst + 31) {
            EXPECT_EQ(sp.alpha, 20);
            EXPECT_EQ(sp.width, 34);
            EXPECT_EQ(sp.y, 15);
        }
    // Frame 14 (texture 14 mod 3 = 2: 8 x 64) centred on (256 + 32 - 80, 32).
    EXPECT_EQ(sprites[3], (Sprite{hudfx::kHealthFirst + 4, 208 - 4, 0, 8, 64, 128, 0}));
}

// Each condition hides the meter on its own, so the state is rebuilt for every variant. In the
// last one fade_content is still 8: a closed box hides its contents too.
TEST(HealthMeter, HiddenInBodyMode2State50AndWithTheBoxFadeAt0) {
    for (int variant = 0; variant < 3; ++variant) {
        HudState s = md_shown_meter(meter_kind::kHealth, 1, 8, 4, 30005);
        if (variant == 0) s.input.body_mode = 2;
        if (variant == 1) s.input.hero_state = 50;
        if (variant == 2) s.slots[1].fade_box = 0;
        EXPECT_TRUE(md_draw(s).empty()) << variant;
    }
}

// The box widens when the cap reaches three digits. "0/99" starts at 20 + 70 + 25 - 40 = 75 and
// "0/100" at 20 + 95 + 25 - 50 = 90, both ending at a fixed distance from the box's right side.
TEST(AmmoMeter, CapsOf100AndMoreUseTheWiderBox) {
    for (const auto& [cap, inner] : {std::pair{99, 70}, std::pair{100, 95}}) {
        HudState s = md_shown_meter(meter_kind::kItemAmmo, 0, cap, 0, -5536);
        const auto items = md_draw(s);
        const auto t = md_only<Text>(items);
        ASSERT_EQ(t.size(), 2u);
        const HudText text = hud_concat(hud_text("0/"), push_number_text(cap));
        EXPECT_EQ(t[1].text, text);
        EXPECT_EQ(t[1].x, 20 + inner + 25 - 10 * static_cast<int32_t>(text.size()));
        EXPECT_EQ(t[1].colour, 0x80202080u);  // nothing left
        EXPECT_EQ(std::get<Sprite>(items[1]).width, inner + 20);
    }
}

TEST(BannerMeter, OneAndTwoLines) {
    HudState s = md_shown_meter(meter_kind::kBanner, 12, 0, 0, 0);
    // Four characters are 40 wide, so the text and the box's middle both start at 256 - 20 = 236,
    // and the left cap 32 pixels before that.
    s.banner_text = bytes_of("abcd");
    auto items = md_draw(s);
    EXPECT_EQ(std::get<Sprite>(items[0]), (Sprite{kMdCap, 224 - 20, 50, 32, 32, 128, 0}));
    EXPECT_EQ(std::get<Sprite>(items[1]), (Sprite{kMdMiddle, 236, 50, 40, 32, 128, 0}));
    EXPECT_EQ(std::get<Text>(items[3]), (Text{bytes_of("abcd"), 236, 58, 0x8040F040u, 0}));
    // With two lines the middle is pushed first, unlike the one-line box. The longer line sets the
    // width, here "wxyz" with 40; "ab" is centred by itself at 256 - 10 = 246. The second line is
    // 19 pixels lower and the box grows from 32 to 54.
    s.banner_text = bytes_of("ab\x01wxyz");
    items = md_draw(s);
    EXPECT_EQ(std::get<Sprite>(items[0]), (Sprite{kMdMiddle, 236, 50, 40, 54, 128, 0}));
    EXPECT_EQ(std::get<Sprite>(items[2]), (Sprite{kMdCap, 256 + 40 - 20, 50, 32, 54, 128, 1}));
    EXPECT_EQ(std::get<Text>(items[3]), (Text{bytes_of("ab"), 246, 58, 0x8040F040u, 0}));
    EXPECT_EQ(std::get<Text>(items[4]), (Text{bytes_of("wxyz"), 236, 77, 0x8040F040u, 0}));
    // Only byte 1 among the first 128 splits; a 0 or a 2 leaves one line (the whole text).
    HudText late(140, 'a');
    late[130] = 1;
    // In the second text the 0 ends the search before the 1 is reached; in the third the 1 lies at
    // index 130, past the bytes searched. Byte lists are used where a string literal would fail: a
    // hex escape for 1 followed by c would be read as one byte.
    for (const HudText& one : {bytes_of("ab\x02wxyz"), HudText{'a', 'b', 0, 1, 'c'}, late}) {
        s.banner_text = one;
        const auto lines = md_only<Text>(md_draw(s));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, one);
        EXPECT_EQ(lines[0].y, 58);
    }
    // A 2 before the 1 is text of the first line.
    s.banner_text = HudText{'a', 2, 'b', 1, 'c'};
    const auto lines = md_only<Text>(md_draw(s));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, (HudText{'a', 2, 'b'}));
    EXPECT_EQ(lines[1].text, (HudText{'c'}));
}

// The banner step sets message_y to 150 before the message line is drawn in the same step, so the
// message already appears below the record. The order of the two matters for the last item's y.
TEST(BannerMeter, TheRaceRecordNearTheRecordPoint) {
    HudState s = md_shown_meter(meter_kind::kBanner, 12, 0, 0, 0);
    s.input.level = 5;
    s.input.hero_position = {294.5f, 225.4f, 103.0f};
    // Times count sixtieths of a second: two minutes, five seconds and 30 / 60 of a second, shown
    // as 50 hundredths.
    s.input.best_times = {3600 * 2 + 60 * 5 + 30, 0};
    s.input.race_figures = {7, 0};
    hud_set_message(s, bytes_of("m"), true, 100);
    const auto items = md_draw(s);
    const auto t = md_texts(items);
    EXPECT_EQ(s.message_y, 150);
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[1], bytes_of("Record: 2:05:50"));
    EXPECT_EQ(t[4], bytes_of("Score: 7"));
    EXPECT_EQ(std::get<Text>(items.back()).y, 150);  // the message line moved down
    // No message: the line puts y back to 100 after the banner moved it.
    s.message_timer = 0;
    // The alpha must be cleared along with the timer, because a message whose timer is zero is
    // still drawn while it fades.
    s.message_alpha = 0;
    EXPECT_EQ(md_texts(md_draw(s)).size(), 5u);
    EXPECT_EQ(s.message_y, 100);
    // Moving 3 units along the last axis is enough to leave the point, and just the banner's own
    // text remains.
    s.input.hero_position = {294.5f, 225.4f, 106.0f};
    EXPECT_EQ(md_texts(md_draw(s)).size(), 1u);
}

// A cap of 0 gives no fraction to fill, so the whole meter is left out. At 100 of 200 the fill is
// cropped to 110 pixels plus a fixed 27, and it is drawn before the frame that covers it.
TEST(GaugeMeters, PilotBarWithCap0DrawsNothing) {
    HudState s = md_shown_meter(meter_kind::kPilotBar, 0, 0, 0);
    EXPECT_TRUE(md_draw(s).empty());
    s = md_shown_meter(meter_kind::kPilotBar, 0, 200, 100);
    s.input.pilot_lamp = 1;
    const auto items = md_draw(s);
    ASSERT_EQ(items.size(), 3u);
    const MeterPoint p = meter_position(s, 0);
    EXPECT_EQ(std::get<hud_item::CroppedSprite>(items[0]),
              (hud_item::CroppedSprite{hudfx::kBarsFirst + 1, p.x, p.y, 110 + 27, 64, 128}));
    EXPECT_EQ(std::get<Sprite>(items[1]), (Sprite{hudfx::kBarsFirst, p.x, p.y, 256, 64, 128, 0}));
    EXPECT_EQ(std::get<Sprite>(items[2]), (Sprite{hudfx::kBarsFirst + 2, p.x, p.y, 32, 32, 128, 0}));
}

// The liquid line is in the bubbles' own units, with y pointing up: 116 when full, 0 at half and
// -116 when empty.
TEST(GaugeMeters, TankBubblesBelowTheLiquidLine) {
    for (int32_t value : {10000, 5000, 0}) {
        for (bool background : {true, false}) {
            HudState s = md_shown_meter(background ? 5 : 6, 4, 10000, value);
            s.slots[4].width = 42;
            s.slots[4].height = 192;
            meter_seed_bubbles(s);
            const auto items = md_draw(s);
            const float line = 116.0f - 232.0f * static_cast<float>(10000 - value) / 10000.0f;
            size_t expected = 0;
            for (size_t i = 0; i < kHudBubbles; ++i) {
                // A bubble is drawn until it is wholly above the line, so its radius is added to
                // the line. In the background the radius depends on the index: 6 for the first 10,
                // 4.5 for the next 20 and 3 for the rest. In the foreground it is 6 throughout.
                const float r = !background || i < 10 ? 6.0f : i < 30 ? 4.5f : 3.0f;
                // Read after the draw, so the count uses the positions the step has left in the
                // state.
                if (s.bubbles[i].y <= line + r) ++expected;
            }
            const auto bubbles = md_only<FineSprite>(items);
            EXPECT_EQ(bubbles.size(), expected) << value << background;
            if (value == 10000) { EXPECT_EQ(bubbles.size(), 100u); }
            if (value == 0 && background) { EXPECT_LT(bubbles.size(), 3u); }
            EXPECT_EQ(md_only<FineRect>(items).size(), background ? 1u : 0u);
        }
    }
}

// Fine positions are sixteenths of a pixel: 336 is half of the 42 pixel width, 1536 half of the
// 192 pixel height, and 96 half of the bubble's 12 pixels.
TEST(GaugeMeters, OneBubblesPlaceInSixteenthsOfAPixel) {
    HudState s = md_shown_meter(meter_kind::kTank, 4, 10000, 10000);
    s.slots[4].width = 42;
    s.slots[4].height = 192;
    s.bubbles[0] = {2.5f, -10.0f, 0, 0};
    const auto bubbles = md_only<FineSprite>(md_draw(s));
    const MeterPoint p = meter_position(s, 4);
    const int32_t x = static_cast<int32_t>(static_cast<float>(16 * p.x) + 336.0f - 96.0f + 2.5f * 9.882353f);
    // The factor is negative because bubble y points up and screen y down, so -10 lands about 119
    // sixteenths below the middle. The cast covers the whole sum, which is cut towards zero once
    // at the end.
    const int32_t y = static_cast<int32_t>(static_cast<float>(16 * p.y) + 1536.0f - 96.0f + -10.0f * -11.91724f);
    EXPECT_EQ(bubbles[0], (FineSprite{hudfx::kTankFirst + 1, x, y, 192, 192, 128}));
}

// The warning starts below a third of the cap: 3 x 3333 = 9999 is under 10000, and 3 x 3334 =
// 10002 is not.
TEST(GaugeMeters, TheTankWarningAndItsSound) {
    HudState s = md_shown_meter(meter_kind::kTankBackground, 4, 10000, 3333);
    std::vector<int> sounds, frames;
    // This range holds one multiple of 60, so one sound is expected. The warning frame shows up to
    // 44, is off at 45 and is back at 60. Requests pile up in the state, so they are cleared
    // before every draw.
    for (uint32_t f = 40; f < 110; ++f) {
        s.frame_count = f;
        s.sound_requests.clear();
        const auto sprites = md_only<Sprite>(md_draw(s));
        if (!s.sound_requests.empty()) sounds.push_back(static_cast<int>(f));
        frames.push_back(static_cast<int>(sprites[0].frame - hudfx::kTankFirst));
    }
    EXPECT_EQ(sounds, (std::vector<int>{60}));
    EXPECT_EQ(frames[44 - 40], 1);
    EXPECT_EQ(frames[45 - 40], 0);
    EXPECT_EQ(frames[60 - 40], 1);
    s = md_shown_meter(meter_kind::kTankBackground, 4, 10000, 3334);
    s.frame_count = 60;
    EXPECT_EQ(md_only<Sprite>(md_draw(s))[0].frame, hudfx::kTankFirst);
    EXPECT_TRUE(s.sound_requests.empty());
}

// The fill rises from the bottom edge at 2928 sixteenths over a height of 2808. At 3 of 5 it is 3
// x 2808 / 5 = 1684 high in whole-number division. Dividers stand between filled units, so 3 units
// have 2 and the rectangles number four.
TEST(GaugeMeters, ColumnFillAndDividers) {
    HudState s = md_shown_meter(meter_kind::kColumn, 4, 5, 0);
    auto items = md_draw(s);
    // The background, an empty fill (no height) and no divider; the frame.
    auto rects = md_only<FineRect>(items);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].y0, rects[1].y1);
    EXPECT_EQ(md_only<Sprite>(items).size(), 1u);
    s = md_shown_meter(meter_kind::kColumn, 4, 5, 3);
    items = md_draw(s);
    rects = md_only<FineRect>(items);
    ASSERT_EQ(rects.size(), 4u);
    const MeterPoint p = meter_position(s, 4);
    EXPECT_EQ(rects[1], (FineRect{16 * p.x + 136, 16 * p.y + 2928 - 3 * 2808 / 5, 16 * p.x + 535, 16 * p.y + 2928,
                                  0x80829E00u}));
    EXPECT_EQ(rects[3].y0, 16 * p.y + 2928 - 2 * 2808 / 5 - 16);
}

// A shown value far outside its cap (a game value at the meter's start, a
// request's own cap) draws off the gauge: the sums saturate instead of
// overflowing, and the column draws at most cap dividers.
TEST(GaugeMeters, ValuesFarOutsideTheCapDrawWithoutOverflow) {
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        int32_t shown;
        size_t dividers;
        // 0 is a marker for "use the plain formula"; the two extreme cases name the limit where
        // the sum stops. Screen y points down, so a huge shown value puts the top at the smallest
        // integer.
        int32_t fill_top;
    };
    for (const Case& c : {Case{kMax, 5, kMin}, Case{kMin, 0, kMax}, Case{6, 5, 0}, Case{5, 4, 0}}) {
        HudState s = md_shown_meter(meter_kind::kColumn, 4, 5, c.shown);
        const auto rects = md_only<FineRect>(md_draw(s));
        ASSERT_EQ(rects.size(), 2 + c.dividers) << c.shown;
        const MeterPoint p = meter_position(s, 4);
        // Worked out in 64 bits so that the test's own product cannot overflow. For 6 of 5 the
        // fill is 3369 high and its top lies 441 sixteenths above the meter's position.
        const int64_t plain = int64_t{16} * p.y + 2928 - int64_t{c.shown} * 2808 / 5;
        EXPECT_EQ(rects[1].y0, c.fill_top != 0 ? c.fill_top : plain) << c.shown;
    }
    for (const int32_t shown : {kMax, kMin}) {
        HudState s = md_shown_meter(meter_kind::kPilotBar, 0, 200, shown);
        const auto items = md_draw(s);
        ASSERT_EQ(items.size(), 3u);
        // At the low end the scaled value stops at the smallest integer and the fixed 27 is added
        // afterwards; at the high end the 27 has no room left.
        EXPECT_EQ(std::get<hud_item::CroppedSprite>(items[0]).width, shown == kMax ? kMax : kMin + 27) << shown;
        HudState tank = md_shown_meter(meter_kind::kTankBackground, 4, 10000, shown);
        tank.frame_count = 60;
        const auto tank_items = md_draw(tank);
        EXPECT_EQ(tank.sound_requests.size(), shown == kMin ? 1u : 0u) << "the warning below a third: " << shown;
        EXPECT_FALSE(tank_items.empty());
    }
}

// Segments are 32 wide and the bar is centred on 276, so six segments start at 276 - 96 = 180. The
// fill is shown / cap of that length: 1 of 2 over six segments is 96. A full bar stops 10 pixels
// short, 182 and not 192.
TEST(GaugeMeters, SegmentedBarPlaceAndFill) {
    struct Row {
        int32_t level, shown, cap;
        int32_t y, segments, width;
        uint32_t colour;
    };
    const Row rows[] = {
        {13, 1, 2, 18, 6, 96, 0x8000FFFFu},   {1, 0, 3, 366, 3, 0, 0x800000FFu},
        {7, 6, 6, 366, 6, 182, 0x8000FF19u},  {18, 1, 7, 366, 7, 32, 0x800048FFu},
    };
    for (const Row& r : rows) {
        HudState s = md_shown_meter(meter_kind::kSegmentedBar, 9, r.cap, r.shown);
        s.input.level = r.level;
        const auto items = md_draw(s);
        const int32_t left = 276 - 16 * r.segments;
        const auto rects = md_only<FineRect>(items);
        ASSERT_EQ(rects.size(), 1u);
        // The fill is in sixteenths of a pixel while the sprites below use whole pixels, hence the
        // factor 16 on one side.
        EXPECT_EQ(rects[0], (FineRect{16 * left - 8, 16 * r.y + 120, 16 * (left + r.width) - 8, 16 * r.y + 408, r.colour}))
            << r.level;
        const auto sprites = md_only<Sprite>(items);
        EXPECT_EQ(sprites.size(), static_cast<size_t>(2 * r.segments + 2)) << r.level;
        EXPECT_EQ(sprites.back(), (Sprite{hudfx::kSegmentsFirst, 236 - 16 * r.segments, r.y - 8, 48, 48, 128, 0}));
        EXPECT_EQ(sprites.front(), (Sprite{hudfx::kSegmentsFirst + 3, left, r.y + 6, 32, 18, 128, 1}));
    }
}

// A lap number past the last is shown as lap 3 of 3. Places 1 to 3 have their own endings, and 4
// and 11 both take "th".
TEST(RacePanels, PlacesLapsAndTheLevel16Count) {
    for (const auto& [place, text] : {std::pair{1, " 1st"}, std::pair{2, " 2nd"}, std::pair{3, " 3rd"},
                                     std::pair{4, " 4th"}, std::pair{11, " 11th"}}) {
        HudState s = md_shown_meter(meter_kind::kRacePanel, 5, 0, 0);
        s.input.race_place = place;
        s.input.race_lap = 5;
        const auto t = md_texts(md_draw(s));
        ASSERT_EQ(t.size(), 8u);
        EXPECT_EQ(t[0], bytes_of("Lap: "));
        EXPECT_EQ(t[2], bytes_of(" 3/3"));
        EXPECT_EQ(t[4], bytes_of(text));
        EXPECT_EQ(t[6], bytes_of(" Place:"));
    }
    HudState s = md_shown_meter(meter_kind::kRacePanel, 5, 0, 0);
    s.input.level = 16;
    s.input.fifty_hertz = 1;
    s.side_inset = 10;
    const auto items = md_draw(s);
    const auto t = md_only<Text>(items);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[9], (Text{bytes_of("0"), 10 + 40, 10 + 7, 0x80202080u, 2}));
    // A slot with show at 0 draws nothing, whatever its kind and inputs say.
    s.slots[5].show = 0;
    EXPECT_TRUE(md_draw(s).empty());
}

TEST(RacePanels, RaceTimeInSixtiethsAndFiftieths) {
    HudState s = md_shown_meter(meter_kind::kRaceTime, 6, 0, 0);
    // 4053 ticks are 1:07 and 33 / 60 of a second, so 55 hundredths. At 50 ticks a second the same
    // count is 81.06 seconds, or 1:21:06.
    s.input.race_figure1 = 3600 + 60 * 7 + 33;
    auto items = md_only<Text>(md_draw(s));
    ASSERT_EQ(items.size(), 4u);
    // "Time:  " (84 wide) centred with "0:00:00" over 168: at 172, the time at 256; y 404 - 18.
    EXPECT_EQ(items[0], (Text{bytes_of("Time:  "), 173, 387, 0x80000000u, 2}));
    EXPECT_EQ(items[1], (Text{bytes_of("Time:  "), 172, 386, 0x80E08060u, 2}));
    EXPECT_EQ(items[3], (Text{bytes_of("1:07:55"), 256, 386, 0x80FFB080u, 2}));
    auto t = md_texts(md_draw(s));
    s.input.fifty_hertz = 1;
    // The variant adds a "Best: " line, drawn before the time and 26 pixels above it, so the
    // time's texts move from index 0 to index 4.
    s.input.race_variant = 1;
    s.input.race_figure2 = 12;
    items = md_only<Text>(md_draw(s));
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[1].y, 378 - 10);
    EXPECT_EQ(items[7].y, 404 - 10);
    t = md_texts(md_draw(s));
    EXPECT_EQ(t[0], bytes_of("Best: "));
    EXPECT_EQ(t[2], bytes_of(" 12"));
    EXPECT_EQ(t[6], bytes_of("1:21:06"));
}

TEST(TrickPanel, StylesAndTheTrickNames) {
    struct Row {
        uint32_t style;
        int32_t count;
        // Ids 0, 1 and 2 read as Spin, Grab and Flip. An id of 3 has no name and replaces the
        // whole line with the "Paradox!" text.
        std::array<int32_t, 4> ids;
        // Full turns: style 1 prints 2 as 2 x 360 = 720. When four ids are all Grab, the spins
        // choose the word instead: 1 gives Single, 3 Double and 5 Triple.
        int32_t spins;
        // This member has the same name as the helper above; r.md_texts is the row's list and
        // md_texts(...) the function.
        std::vector<const char*> md_texts;
    };
    const Row rows[] = {
        {0, 2, {0, 1, 0, 0}, 0, {}},
        {1, 2, {0, 1, 0, 0}, 2, {"720", "720", "x2 Poses", "x2 Poses"}},
        {3, 2, {0, 1, 0, 0}, 0, {"9", "9", "Spin + Grab", "Spin + Grab"}},
        {3, 1, {2, 0, 0, 0}, 3, {"9", "9", "Flip + 3 Flips", "Flip + 3 Flips"}},
        // A count of 3 counts the ids: the third is 0, so one trick.
        {3, 3, {1, 2, 0, 5}, 3, {"9", "9", "Grab + 3 Flips", "Grab + 3 Flips"}},
        // All four ids set: three tricks.
        {3, 3, {1, 2, 1, 2}, 0, {"9", "9", "Grab + Flip + Grab", "Grab + Flip + Grab"}},
        {3, 4, {1, 1, 1, 1}, 1, {"9", "9", "Single", "Single"}},
        {3, 4, {1, 1, 1, 1}, 3, {"9", "9", "Double", "Double"}},
        {4, 4, {1, 1, 1, 1}, 5, {"9", "9", "Triple", "Triple"}},
        // A count past the four ids names the four.
        {3, 5, {0, 1, 2, 0}, 0, {"9", "9", "Spin + Grab + Flip + Spin", "Spin + Grab + Flip + Spin"}},
        {3, 3, {1, 2, 3, 0}, 0, {"9", "9", "Paradox! This message does not exist", "Paradox! This message does not exist"}},
    };
    for (const Row& r : rows) {
        HudState s = md_shown_meter(meter_kind::kTrickPanel, 1, 0, 0);
        s.input.hero_substate = 22;
        // The low byte is the style and the next byte holds the 10; the shift binds tighter than
        // the or.
        s.input.style_word = r.style | 10u << 8;
        s.input.trick_count = r.count;
        s.input.trick_ids = r.ids;
        s.input.spin_count = r.spins;
        s.input.trick_value = 9;
        std::vector<HudText> expected;
        for (const char* t : r.md_texts) expected.push_back(bytes_of(t));
        EXPECT_EQ(md_texts(md_draw(s)), expected) << r.style << " " << r.count;
    }
}

// Both lines are centred on 350 in a font 12 pixels wide: "720" is 36 wide and moves left by 18,
// "x2 Poses" is 96 wide and moves left by 48.
TEST(TrickPanel, TheSpinAndPoseTextsAreCentred) {
    HudState s = md_shown_meter(meter_kind::kTrickPanel, 1, 0, 0);
    s.input.hero_substate = 22;
    s.input.style_word = 2u | 10u << 8;
    s.input.spin_count = 2;
    s.input.trick_count = 2;
    const auto t = md_only<Text>(md_draw(s));
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], (Text{bytes_of("720"), 351 - 18, 28, 0x80000000u, 2}));
    EXPECT_EQ(t[1], (Text{bytes_of("720"), 350 - 18, 27, 0x800000FFu, 2}));
    EXPECT_EQ(t[2], (Text{bytes_of("x2 Poses"), 351 - 48, 48, 0x80000000u, 2}));
    EXPECT_EQ(t[3], (Text{bytes_of("x2 Poses"), 350 - 48, 47, 0x800000FFu, 2}));
}

TEST(TrickPanel, TheBlendAlphaAndTheFlashingCombo) {
    HudState s = md_shown_meter(meter_kind::kTrickPanel, 1, 100, 50);
    s.input.hero_substate = 22;
    // Here the second and third bytes give the blend, 5 of 10, so the alpha is 64, or 0x40. The
    // combo text is outside the blend and keeps 0x80.
    s.input.style_word = 3u | 5u << 8 | 10u << 16;
    s.input.trick_count = 0;
    s.input.trick_level = 121;
    s.input.alert_clock = 30;
    const auto items = md_draw(s);
    const auto t = md_only<Text>(items);
    ASSERT_EQ(t.size(), 8u);
    // alpha 5 / 10 x 128, z = 0.5: (112, 152, 239)
    EXPECT_EQ(t[1].colour, 0x40EF9870u);
    EXPECT_EQ(t[0].colour, 0x40000000u);
    EXPECT_EQ(t[6].colour, 0x80000000u);
    EXPECT_EQ(t[7].colour & 0xFFFFFF00u, 0x80202000u);
    EXPECT_EQ(t[7].colour & 0xFFu, 160u);  // half a turn: sin near 0, v about 0.5
    EXPECT_EQ(t[7].text, bytes_of("Combo"));
    const auto cropped = md_only<hud_item::CroppedSprite>(items);
    ASSERT_EQ(cropped.size(), 1u);
    EXPECT_EQ(cropped[0].width, 50 * 221 / 100 + 27);
    s.input.hero_substate = 21;
    EXPECT_TRUE(md_draw(s).empty());
}

// The mark's alpha follows a sine over 45 clock ticks. At 34 it is near its peak; at 10 the sine
// is negative and the alpha is held at 0, though the text item is still pushed.
TEST(BoltAlert, TheFlashingMarkAndTheIcon) {
    HudState s = md_shown_meter(meter_kind::kBoltAlert, 8, 1, 1, 30030);
    s.input.alert_clock = 34;  // (34 mod 45) / 45 of a turn - pi: sin about 0.98
    const auto items = md_draw(s);
    const auto t = md_only<Text>(items);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].x, 492 - 44);
    EXPECT_EQ(t[1].colour & 0xFFFFFFu, 0x0000FFu);
    EXPECT_GT(t[1].colour >> 24, 100u);
    const auto sprites = md_only<Sprite>(items);
    EXPECT_EQ(sprites[3].frame, hudfx::kBoltFirst + 17);
    s.input.alert_clock = 10;
    EXPECT_EQ(md_only<Text>(md_draw(s))[1].colour >> 24, 0u);
    // Both inputs are set on every pass, so nothing carries over from the previous case. State 51
    // and body mode 1 show that just the exact values 50 and 2 hide the meter.
    for (const auto& [body_mode, hero_state, drawn] : {std::tuple{2, 0, false}, std::tuple{0, 50, false},
                                                       std::tuple{0, 51, true}, std::tuple{1, 0, true}}) {
        s.input.body_mode = static_cast<uint8_t>(body_mode);
        s.input.hero_state = hero_state;
        EXPECT_EQ(md_draw(s).empty(), !drawn) << body_mode << " " << hero_state;
    }
}

// Slot 5 uses the left form and slot 7 the right. Numbers are right-aligned at 10 pixels a digit:
// "3" ends at 90, and "12" ends at 454 and so starts at 434.
TEST(CounterMeter, LeftAndRightForms) {
    HudState s = md_shown_meter(meter_kind::kCounter, 5, 5, 3, 30005);
    auto t = md_only<Text>(md_draw(s));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], (Text{bytes_of("3"), 90 - 10, 374, 0x80E08080u, 0}));
    s = md_shown_meter(meter_kind::kCounter, 7, 50, 12, 30005);
    s.slots[7].width = 60;
    t = md_only<Text>(md_draw(s));
    EXPECT_EQ(t[1].x, 454 - 20);
}

}  // namespace
}  // namespace qz::game
