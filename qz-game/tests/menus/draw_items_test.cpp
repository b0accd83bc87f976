// Line breaking of game texts into a box against a plain model on random
// texts (signed advances, codes 0, 1 and 8 to 15, limits, clips), the edge
// cases as a table, the colour blend and the text items.
#include "qz-game/src/menus/draw_items.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <variant>

namespace qz::game {
namespace {

// Gives every glyph the same advance, kept in the fourth byte of its four-byte record. A negative
// advance survives the cast because it is read back as int8_t.
formats::GlyphTable wrap_font(int8_t advance) {
    formats::GlyphTable t{};
    for (size_t c = 0; c < formats::kGlyphCount; ++c) t[4 * c + 3] = static_cast<uint8_t>(advance);
    return t;
}

std::vector<uint8_t> wrap_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The algorithm as written, with plain ints and whole copies.
struct WrapModelLine {
    // Both ends are inclusive, so a line has last - first + 1 bytes; an empty line has last one
    // below first.
    long first, last, colour;
};
// The result of breaking the text once at one width. last_width is set only when the text itself
// ran out; after a stop at the limit it stays 0 and ended_on_last_line stays false.
struct WrapModelAttempt {
    std::vector<WrapModelLine> lines;
    bool ended_on_last_line = false;
    long last_width = 0;
};
long wrap_model_advance(const formats::GlyphTable& f, int c) { return static_cast<int8_t>(f[4 * c + 3]); }
// Space and every code below 16 may end a line, so a colour code is a break position as well.
bool wrap_model_breaks(int c) { return c == 32 || c < 16; }
// Breaks the text into lines at width w. In the loops p is the line's first byte, b its latest
// break position, e where it ends and g its summed advance; c is the line's colour and run the
// colour set by the codes met so far.
WrapModelAttempt wrap_model_attempt(const std::vector<uint8_t>& t, long limit, const formats::GlyphTable& f, bool codes, long w) {
    WrapModelAttempt a;
    const long n = static_cast<long>(t.size());
    if (limit == 0 || n == 0 || t[0] == 0) return a;
    long p = 0, c = 0, run = 0;
    while (true) {
        long g = 0, b = p, e = p;
        // Below width 1 nothing is measured and e stays at p, so each line takes one character, or
        // none if that byte is a break. p still moves on by one, which keeps the loop finite.
        if (w >= 1) {
            long i = p;
            while (true) {
                if (i >= n) {
                    e = n;
                    break;
                }
                const int code = t[i];
                if (code == 0 || code == 1) {
                    e = i;
                    break;
                }
                // The break is noted before the width test, so a space that itself reaches the
                // width can end the line. In "aaaa bbbb cccc" at 100 the space at byte 9 brings g
                // to 100 and becomes the break, leaving a line of 9.
                if (wrap_model_breaks(code)) b = i;
                if (codes && code >= 8 && code <= 15) run = code - 8;
                // Colour codes add their glyph's advance too, whether or not codes is set; only 0,
                // 1 and codes above 231 add nothing.
                if (code >= 2 && code <= 231) g += wrap_model_advance(f, code);
                // Reaching the width is enough to break: with advances of 10 and a width of 100,
                // the tenth character ends the line, not the eleventh.
                if (g >= w) {
                    // A break at the line's very first byte does not count, since using it would
                    // give an empty line; the word is then cut just after the character that
                    // reached the width.
                    e = (b != p) ? b : i + 1;
                    break;
                }
                ++i;
            }
        }
        long last = e - 1;
        // A byte at e that is no break is kept on this line, because p = e + 1 would otherwise
        // lose it. At width 84 "abcdefghijklm" reaches 90 at byte 8, e is 9, and the line keeps
        // bytes 0 to 9.
        if (e < n && !(t[e] == 32 || t[e] < 16)) last = e;
        const bool is_last = e >= n || t[e] == 0;
        a.lines.push_back({p, last, c});
        // The colour changes only after the line is stored, so a code inside a line colours the
        // lines after it and not its own.
        c = run;
        if (is_last) {
            a.ended_on_last_line = true;
            a.last_width = g;
            return a;
        }
        p = e + 1;
        // The limit is compared only with the start of a line, and for equality. With limit 3, "ab
        // cd ef" stays whole because no new line starts at 3; the usual -1 never matches.
        if (p == limit || p >= n || t[p] == 0) return a;
    }
}
// Measures count bytes, or up to a zero byte or the end when count is negative. It includes the
// character kept after a cut, so it can exceed the width measured while breaking: 100 against 90
// for the long word at 84.
long wrap_model_text_width(const std::vector<uint8_t>& t, long from, long count, const formats::GlyphTable& f) {
    if (count == 0) return 0;
    long sum = 0;
    for (long i = from, k = 0; i < static_cast<long>(t.size()); ++i, ++k) {
        if (count > 0 && k >= count) break;
        if (t[i] == 0) break;
        if (t[i] < 232) sum += wrap_model_advance(f, t[i]);
    }
    return sum;
}
// Tries narrower widths until the last line is no longer short, then places the lines. It writes
// width and height into box, so a caller comparing results needs a fresh box for each call.
std::vector<WrappedLine> wrap_model_lines(TextBox& box, const std::vector<uint8_t>& t, long limit, const formats::GlyphTable& f,
                                    bool codes) {
    long d = box.right - box.x;
    // A centred text may reach only as far as the nearer edge on both sides: anchor 50 between 0
    // and 100 gives 2 x 50 = 100, anchor 30 would give 60.
    if (box.flags & 1) d = 2 * std::min<long>(box.x - box.left, box.right - box.x);
    long w = d, kept = 0;
    long first_count = -1;
    bool grown = false;
    WrapModelAttempt a;
    while (true) {
        a = wrap_model_attempt(t, limit, f, codes, w);
        // An attempt stopped by the limit has no last width, so kept holds the one from an earlier
        // attempt, or 0.
        if (a.ended_on_last_line) kept = a.last_width;
        // A single line has nothing to balance, and the attempt made after growing is final;
        // without that test the loop would narrow the text again and repeat.
        if (grown || a.lines.size() < 2) break;
        if (first_count < 0) first_count = static_cast<long>(a.lines.size());
        // Narrowing must not cost an extra line. If it does, the width goes back to d for one last
        // attempt.
        if (static_cast<long>(a.lines.size()) > first_count) {
            grown = true;
            w = d;
            continue;
        }
        // A last line of at least a third of the width is accepted. At 100 the long word leaves
        // 20, below 33; at 84 it leaves 30, which passes 28. As w keeps falling, the test is met
        // in the end even for zero or negative widths.
        if (kept >= w / 3) break;
        w -= 16;
    }
    const long count = static_cast<long>(a.lines.size());
    // The height counts every line, including those the clip drops: three lines of 12 give 36 even
    // if one is kept.
    box.height = static_cast<int16_t>(box.line_height * count);
    long y = box.y;
    if (box.flags & 2) y = box.y - ((box.line_height * count) >> 1);
    long widest = 0;
    std::vector<WrappedLine> out;
    for (const WrapModelLine& l : a.lines) {
        const long top = y, bottom = y + box.line_height;
        // Lines that merely touch the clip are kept. With clips 25 and 30, the lines at 10 to 22
        // and 34 to 46 are dropped and the one at 22 to 34 stays.
        if (bottom >= box.clip_top && box.clip_bottom >= top) {
            WrappedLine o;
            o.start = static_cast<uint64_t>(std::max(l.first, 0L));
            o.count = static_cast<int32_t>(l.last - l.first + 1);
            o.width = static_cast<int32_t>(wrap_model_text_width(t, static_cast<long>(o.start), o.count, f));
            o.x = static_cast<int32_t>((box.flags & 1) ? box.x - (o.width >> 1) : box.x);
            o.y = static_cast<int32_t>(top);
            o.colour = static_cast<int32_t>(l.colour);
            widest = std::max(widest, static_cast<long>(o.width));
            out.push_back(o);
        }
        // A dropped line still takes its height, so the lines after it keep their places.
        y = bottom;
    }
    // Unlike the height, the width comes from the kept lines alone.
    box.width = static_cast<int16_t>(widest);
    return out;
}

TEST(WrapTextLines, MatchesThePlainModelOnRandomTexts) {
    // A fixed seed makes the rounds repeat, so the round number in a failure is enough to find it
    // again.
    std::mt19937 rng(65);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 3000; ++round) {
        formats::GlyphTable font{};
        for (size_t c = 0; c < formats::kGlyphCount; ++c) {
            font[4 * c + 3] = static_cast<uint8_t>(static_cast<int8_t>(pick(-6, 18)));
            if (pick(0, 9) == 0) font[4 * c + 3] = 0;
        }
        std::vector<uint8_t> text(static_cast<size_t>(pick(0, 120)));
        for (uint8_t& b : text) {
            const int r = pick(0, 99);
            // Besides spaces and colour codes, the mix favours 228 to 255, which straddles the
            // last code with an advance, 231, and now and then puts a 0 or 1 inside the text.
            b = static_cast<uint8_t>(r < 15 ? 32 : r < 18 ? pick(8, 15) : r < 19 ? 1 : r < 20 ? 0 : r < 22 ? pick(228, 255) : pick(2, 127));
        }
        TextBox box;
        box.left = static_cast<int16_t>(pick(0, 100));
        // The right edge can fall left of the left one, and the clip bottom above its top, so that
        // empty and negative ranges are compared as well.
        box.right = static_cast<int16_t>(box.left + pick(-10, 400));
        box.x = static_cast<int16_t>(pick(box.left - 20, box.right + 20));
        box.y = static_cast<int16_t>(pick(-50, 300));
        box.line_height = static_cast<int16_t>(pick(0, 24));
        box.clip_top = static_cast<int16_t>(pick(-100, 200));
        box.clip_bottom = static_cast<int16_t>(box.clip_top + pick(-20, 400));
        box.flags = static_cast<int16_t>(pick(0, 3));
        const int32_t limit = pick(0, 3) == 0 ? pick(0, 80) : -1;
        const bool codes = pick(0, 1) == 1;
        // The copy is made before either call, since both write width and height into their box.
        TextBox model_box = box;
        const auto want = wrap_model_lines(model_box, text, limit, font, codes);
        const auto got = wrap_text_lines(box, text, limit, font, codes);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(box, model_box) << "round " << round;
    }
}

TEST(WrapTextLines, TheEdgeCases) {
    const formats::GlyphTable ten = wrap_font(10);
    struct Case {
        const char* what;
        std::string text;
        TextBox box;
        int32_t limit;
        bool codes;
        std::vector<WrappedLine> lines;
        int16_t width, height;
    };
    // Box: clips 0..400, left 0, right 100, anchor (0, 10), line height 12.
    const TextBox b{0, 400, 0, 100, 0, 10, 0, 0, 12, 0, 0};
    TextBox centred = b;
    centred.x = 50;
    centred.flags = kTextBoxCentreX | kTextBoxCentreY;
    TextBox clipped = b;
    clipped.clip_top = 25;
    clipped.clip_bottom = 30;
    const Case cases[] = {
        {"one short line", "abc", b, -1, false, {{0, 3, 0, 10, 30, 0}}, 30, 12},
        {"empty", "", b, -1, false, {}, 0, 0},
        {"a first byte 0", std::string("\0ab", 3), b, -1, false, {}, 0, 0},
        {"limit 0", "abc", b, 0, false, {}, 0, 0},
        // The word is cut inside, keeping the character after the overflowing one.
        {"a long word", "abcdefghijklm", b, -1, false, {{0, 10, 0, 10, 100, 0}, {10, 3, 0, 22, 30, 0}}, 100, 24},
        // Breaks at the space: "aaaa bbbb cccc" at width 100 gives two lines; the
        // last (40) is above a third of 100.
        {"breaks at spaces", "aaaa bbbb cccc", b, -1, false, {{0, 9, 0, 10, 90, 0}, {10, 4, 0, 22, 40, 0}}, 90, 24},
        // Code 1 ends a line; code 10 sets colour 2 for the next line.
        {"colour after code 10", "ab\x0a" "c\x01" "de", b, -1, true, {{0, 4, 0, 10, 40, 0}, {5, 2, 0, 22, 20, 2}}, 40, 24},
        {"colour codes off", "ab\x0a" "c\x01" "de", b, -1, false, {{0, 4, 0, 10, 40, 0}, {5, 2, 0, 22, 20, 0}}, 40, 24},
        // Centred on x 50 (width 2 x 50) and the block on y.
        {"centred", "abcd", centred, -1, false, {{0, 4, 30, 4, 40, 0}}, 40, 12},
        // Only the line inside 25..30 is kept; the height counts all three.
        {"clipped", "ab\x01" "cd\x01" "ef", clipped, -1, false, {{3, 2, 0, 22, 20, 0}}, 20, 36},
        {"a character limit", "ab\x01" "cd\x01" "ef", b, 3, false, {{0, 2, 0, 10, 20, 0}}, 20, 12},
        {"no limit inside a line", "ab cd ef", b, 3, false, {{0, 8, 0, 10, 80, 0}}, 80, 12},
    };
    for (const Case& c : cases) {
        TextBox box = c.box;
        const std::vector<uint8_t> text = wrap_bytes(c.text);
        EXPECT_EQ(wrap_text_lines(box, text, c.limit, ten, c.codes), c.lines) << c.what;
        EXPECT_EQ(box.width, c.width) << c.what;
        EXPECT_EQ(box.height, c.height) << c.what;
        TextBox model_box = c.box;
        // The model is held to the same hand-worked lines, so the random comparison does not rest
        // on two versions agreeing on a mistake.
        EXPECT_EQ(wrap_model_lines(model_box, text, c.limit, ten, c.codes), c.lines) << c.what << " (model)";
    }
}

TEST(WrapTextLines, AShortLastLineIsLaidOutNarrowerUnlessTheLinesGrow) {
    const formats::GlyphTable ten = wrap_font(10);
    // At 100: "aaaa bbbb" and "c" (10, below a third of 100); at 84 the
    // lines are balanced.
    TextBox box{0, 400, 0, 100, 0, 0, 0, 0, 10, 0, 0};
    // At 100 the space at byte 9 ends the first line and "c" is left with 10. At 84 byte 8 reaches
    // 90, the break goes back to byte 4, and "bbbb c" at 60 passes a third of 84.
    const std::vector<uint8_t> text = wrap_bytes("aaaa bbbb c");
    const auto lines = wrap_text_lines(box, text, -1, ten, false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].count, 4) << "balanced at 84: 'aaaa' then 'bbbb c'";
    EXPECT_EQ(lines[1].start, 5u);
    EXPECT_EQ(lines[1].count, 6);
    // When a narrower try gives more lines, the full width is used again.
    TextBox wide{0, 400, 0, 100, 0, 0, 0, 0, 10, 0, 0};
    const std::vector<uint8_t> grow = wrap_bytes("aaaaaaa bb c");
    const auto again = wrap_text_lines(wide, grow, -1, ten, false);
    TextBox model_box{0, 400, 0, 100, 0, 0, 0, 0, 10, 0, 0};
    EXPECT_EQ(again, wrap_model_lines(model_box, grow, -1, ten, false));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].count, 7);
}

TEST(ColourLerp, ChannelByChannelTruncated) {
    struct Case {
        float t;
        uint32_t a, b, want;
    };
    // Each case is checked on all four channels. Fractions are cut, not rounded: halfway to 255 is
    // 127.5 and gives 0x7F. The factor is not clamped, so -1 takes 0x10 away from 0 to 0x20, and a
    // NaN gives 0.
    const Case cases[] = {
        {0.0f, 0x11223344u, 0xAABBCCDDu, 0x11223344u},
        {1.0f, 0x11223344u, 0xAABBCCDDu, 0xAABBCCDDu},
        {0.5f, 0x00000000u, 0xFFFFFFFFu, 0x7F7F7F7Fu},
        {0.25f, 0x80808080u, 0x00000000u, 0x60606060u},
        {0.999f, 0x00u, 0xFFu, 0xFEu},
        {std::nanf(""), 0x12345678u, 0x9ABCDEF0u, 0x00000000u},
        {-1.0f, 0x00000010u, 0x00000000u, 0x00000020u},
        {2.0f, 0x00000000u, 0x00000080u, 0x00000000u},  // 256: its low eight bits
    };
    for (const Case& c : cases) EXPECT_EQ(colour_lerp(c.t, c.a, c.b), c.want) << c.t;
}

TEST(MenuTextItems, ColourCodesRemovedOrKept) {
    menus::MenuDrawList list;
    // Codes 7 and 16 sit just outside the removed range, and the zero has a letter after it to
    // show that it does not end the text here.
    const std::vector<uint8_t> text = {'A', 9, 'B', 15, 8, 16, 7, 0, 'C'};
    menus::push_menu_text(list, 2, 10, 20, 0x80FFFFFF, text);
    menus::push_menu_text_raw(list, 1, -3, 4, 0x80000000, text);
    // A text left empty by the removal is still pushed, so the list grows by one item for each
    // call.
    menus::push_menu_text(list, 0, 0, 0, 0, std::vector<uint8_t>{8, 9, 10, 11, 12, 13, 14, 15});
    ASSERT_EQ(list.size(), 3u);
    for (const auto& item : list) EXPECT_EQ(menus::menu_draw_kind(item), 2u) << "a HUD item is kind 2";
    const auto& a = std::get<hud_item::Text>(std::get<HudItem>(list[0]));
    EXPECT_EQ(a.text, (std::vector<uint8_t>{'A', 'B', 16, 7, 0, 'C'})) << "only codes 8 to 15 go";
    EXPECT_EQ(a.font, 2);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.colour, 0x80FFFFFFu);
    const auto& b = std::get<hud_item::Text>(std::get<HudItem>(list[1]));
    EXPECT_EQ(b.text, text);
    EXPECT_EQ(b.font, 1);
    EXPECT_EQ(b.x, -3);
    EXPECT_EQ(b.y, 4);
    EXPECT_EQ(b.colour, 0x80000000u);
    EXPECT_TRUE(std::get<hud_item::Text>(std::get<HudItem>(list[2])).text.empty()) << "a text made only of colour codes";
}

std::string menu_test_str(const HudText& t) { return {t.begin(), t.end()}; }

// The id is stored unsigned, so a negative one wraps: -258 becomes 0xFFFFFEFE. Looking up -1 shows
// that such a record is still found.
formats::TextMessage menu_test_message(int32_t id, const std::string& text) {
    return {{text.begin(), text.end()}, static_cast<uint32_t>(id), 0};
}

TEST(MenuTexts, PortTextsThenTheLevelTable) {
    menus::MenuContext context;
    // The record for -258 must lose to the port's own text, while -1, which the port lacks, must
    // come from here. The two records for 7 show that the first one wins.
    context.tables.messages = {menu_test_message(7, "seven"), menu_test_message(-258, "level's -258"),
                               menu_test_message(-1, "minus one"), menu_test_message(7, "second seven")};
    struct Case {
        int32_t id;
        const char* text;
    };
    // Every port text, then ids next to them and the level table's.
    const Case cases[] = {
        {-256, "Port Options"}, {-257, "Port Options"},
        {-258, "Settings of this port that the original game does not have"},
        {-272, "Anti-aliasing"}, {-273, "2x"}, {-274, "4x"}, {-275, "8x"}, {-288, "Shadows"},
        {-304, "Resolution"}, {-305, "Window"}, {-306, "416p"}, {-307, "720p"}, {-308, "1080p"},
        {-309, "1440p"}, {-310, "2160p"}, {-320, "Fullscreen"}, {-336, "Aspect ratio"}, {-337, "4:3"},
        {-338, "16:9"}, {-339, "16:10"}, {-340, "Fill"}, {-352, "Preset"}, {-353, "Original"},
        {-354, "Enhanced"}, {-355, "Custom"}, {-368, "HUD"}, {-369, "Sharp pixels"},
        {-384, "Texture filtering"}, {-385, "Smooth"}, {-386, "Sharp"}, {-400, "Detail distance"},
        {-401, "Far"}, {-402, "Farther"}, {-403, "Maximum"},
        {7, "seven"},  // the first record of the id
        {-1, "minus one"},
        {-255, "Paradox! This message does not exist"},
        {-259, "Paradox! This message does not exist"},
        {-404, "Paradox! This message does not exist"},
        {8, "Paradox! This message does not exist"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_test_str(menus::port_menu_text(context, c.id)), c.text) << c.id;
        EXPECT_EQ(menu_test_str(menus::menu_text(context, c.id, false)), c.text) << c.id;
        // Asking for the global table changes nothing while it is empty: the port texts and then
        // the level table still answer.
        EXPECT_EQ(menu_test_str(menus::menu_text(context, c.id, true)), c.text) << c.id << ": no global table";
    }
}

// Once it has records, the global table is the only source for a call that asks for it: -257 gives
// the missing-message text there, although the port has a text for it.
TEST(MenuTexts, TheGlobalTableWhenAskedForAndNotEmpty) {
    menus::MenuContext context;
    context.tables.messages = {menu_test_message(5, "level five")};
    context.global_messages = {menu_test_message(5, "global five"), menu_test_message(-256, "global -256")};
    struct Case {
        int32_t id;
        bool global;
        const char* text;
    };
    const Case cases[] = {
        {5, true, "global five"},
        {5, false, "level five"},
        {-256, true, "global -256"},  // the port's texts are not consulted
        {-257, true, "Paradox! This message does not exist"},
        {-257, false, "Port Options"},
        {6, true, "Paradox! This message does not exist"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_test_str(menus::menu_text(context, c.id, c.global)), c.text) << c.id;
}

TEST(MenuDrawItems, TheVariantIndexIsTheKind) {
    using namespace menus::menu_draw;
    // The list follows the order of the variant's alternatives, so moving or inserting one changes
    // the kinds after it. HudItem is third here, matching the kind 2 expected of text items.
    const menus::MenuDrawList list = {LevelQuad{}, HudImageQuad{}, HudItem{}, FilledRect{}, Line{},
                                      FineSprite{}, ImageQuad{}, Snapshot{}, Dim{}, Panel{},
                                      ResetClip{}, Nothing{}, LayerQuad{}, HudImageRect{}};
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(menus::menu_draw_kind(list[k]), k);
}

}  // namespace
}  // namespace qz::game
