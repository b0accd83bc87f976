/*
 * Breaks game text into positioned lines and supplies the texts and items that menus draw.
 * wrap_text_lines calls wrap_attempt at shrinking widths until the last line is long enough, then
 * places the lines inside the clip range and writes the measured size back into the box. On the
 * menu side an id is looked up among the port's own texts and then in the level's messages, unless
 * the global table is asked for, and the bytes are copied into a text item at the end of the list.
 */
#include "qz-game/src/menus/draw_items.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// A line found by the scan: its first and last index and its colour code.
struct WrapSpan {
    // Signed so that an empty line can be held: one at index 0 gets last -1, and last - first + 1
    // still gives 0.
    int64_t first = 0, last = -1;
    int32_t colour = 0;
};

// Colour codes 8 to 15 count as breaks too, so when a line goes back to its last break, no colour
// code lies in the part that is scanned again.
bool wrap_breaks_at(uint8_t code) { return code == 32 || code < 16; }

int32_t wrap_advance(const formats::GlyphTable& font, uint8_t code) {
    return static_cast<int32_t>(static_cast<int8_t>(qz::at(font, 4 * size_t{code} + 3)));
}

// One layout at working width w. `last_width` is the scanned width of the
// final line, left as it was when the attempt stops on the limit, the end
// of the text or a 0 byte.
std::vector<WrapSpan> wrap_attempt(std::span<const uint8_t> text, int32_t limit, const formats::GlyphTable& font,
                                   bool colour_codes, int32_t w, int32_t& last_width) {
    std::vector<WrapSpan> spans;
    if (limit == 0 || text.empty() || text[0] == 0) return spans;
    const size_t n = text.size();
    size_t p = 0;
    int32_t colour = 0, running = 0;
    for (;;) {
        int32_t g = 0;
        size_t b = p, e = p;
        // Below width 1 nothing is scanned and e stays at p, so each character becomes a line of
        // its own.
        if (w >= 1) {
            e = n;
            for (size_t i = p; i < n; ++i) {
                const uint8_t code = text[i];
                if (code == 0 || code == 1) {
                    e = i;
                    break;
                }
                if (wrap_breaks_at(code)) b = i;
                if (colour_codes && code >= 8 && code <= 15) running = code - 8;
                if (code >= 2 && code <= 231) g = strict_add(g, wrap_advance(font, code));
                if (g >= w) {
                    // Go back to the last break, or with none after the line's start cut the word.
                    // With advances of 16 and w 40, "abcdef" reaches w at index 2, so e is 3;
                    // text[3] is no break and stays in this line, and the next one starts at index
                    // 4.
                    e = b != p ? b : i + 1;
                    break;
                }
            }
        }
        const bool cut = e < n && !wrap_breaks_at(text[e]);
        const int64_t last = static_cast<int64_t>(e) - (cut ? 0 : 1);
        const bool final_line = e >= n || text[e] == 0;
        spans.push_back({static_cast<int64_t>(p), last, colour});
        colour = running;
        if (final_line) {
            last_width = g;
            break;
        }
        p = e + 1;
        if ((limit > 0 && p == static_cast<size_t>(limit)) || p >= n || text[p] == 0) break;
    }
    return spans;
}

}  // namespace

std::vector<WrappedLine> wrap_text_lines(TextBox& box, std::span<const uint8_t> text, int32_t limit,
                                         const formats::GlyphTable& font, bool colour_codes) {
    // (1)
    int32_t d = int32_t{box.right} - box.x;
    // Centred text can spread only as far as the nearer side allows: x 256 between 96 and 416
    // gives 2 x 160 = 320.
    if ((box.flags & kTextBoxCentreX) != 0) d = 2 * std::min(int32_t{box.x} - box.left, int32_t{box.right} - box.x);
    int32_t w = d;
    std::optional<size_t> first_count;
    bool grown = false;
    int32_t last_width = 0;
    // (2) and (3)
    std::vector<WrapSpan> spans;
    for (;;) {
        spans = wrap_attempt(text, limit, font, colour_codes, w, last_width);
        if (grown || spans.size() < 2) break;
        if (!first_count) first_count = spans.size();
        // Narrowing must not cost a line: once the count exceeds that of the first layout, the
        // text is laid out again at the full width d, and grown ends the loop with that result.
        if (spans.size() > *first_count) {
            grown = true;
            w = d;
            continue;
        }
        // With w 320 a last line of 60 is under 106, so the next try uses 304.
        if (last_width >= w / 3) break;
        w = strict_sub(w, 16);
    }
    // (4)
    const int32_t count = static_cast<int32_t>(spans.size());
    const int32_t total = strict_mul(int32_t{box.line_height}, count);
    box.width = 0;
    // The height includes lines that the clip test below drops, so it does not depend on the box's
    // y or clip range.
    box.height = wrapping_cast<int16_t>(total);
    int32_t top = box.y;
    if ((box.flags & kTextBoxCentreY) != 0) top = strict_sub(top, total >> 1);
    std::vector<WrappedLine> lines;
    int32_t widest = 0;
    for (const WrapSpan& s : spans) {
        const int32_t bottom = strict_add(top, int32_t{box.line_height});
        // Equality counts as inside, so a line that only touches the clip range is kept. Dropped
        // lines still move top down.
        if (bottom >= box.clip_top && box.clip_bottom >= top) {
            WrappedLine line;
            line.start = static_cast<uint64_t>(std::max<int64_t>(s.first, 0));
            line.count = narrow<int32_t>(s.last - s.first + 1);
            const size_t from = std::min<size_t>(line.start, text.size());
            line.width = formats::text_width(text.subspan(from), line.count, font);
            line.x = (box.flags & kTextBoxCentreX) != 0 ? strict_sub(int32_t{box.x}, line.width >> 1) : box.x;
            line.y = top;
            line.colour = s.colour;
            widest = std::max(widest, line.width);
            lines.push_back(line);
        }
        top = bottom;
    }
    box.width = wrapping_cast<int16_t>(widest);
    return lines;
}

uint32_t colour_lerp(float t, uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float ac = static_cast<float>((a >> shift) & 0xFF), bc = static_cast<float>((b >> shift) & 0xFF);
        const float tb = t * bc;
        const float rest = 1.0f - t;
        const float ta = rest * ac;
        // t is not clamped: at 0.25 a channel going from 128 to 0 gives 96, while a sum of 300
        // would keep only its low byte, 44.
        const float v = tb + ta;
        out |= (static_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xFF) << shift;
    }
    return out;
}

}  // namespace qz::game

namespace qz::game::menus {

namespace {

struct MenuPortText {
    int32_t id;
    std::string_view text;
};

// In id order from -256 down.
constexpr MenuPortText kMenuPortTexts[] = {
    {-256, "Port Options"},
    {-257, "Port Options"},
    {-258, "Settings of this port that the original game does not have"},
    {-272, "Anti-aliasing"},
    {-273, "2x"},
    {-274, "4x"},
    {-275, "8x"},
    {-288, "Shadows"},
    {-304, "Resolution"},
    {-305, "Window"},
    {-306, "416p"},
    {-307, "720p"},
    {-308, "1080p"},
    {-309, "1440p"},
    {-310, "2160p"},
    {-320, "Fullscreen"},
    {-336, "Aspect ratio"},
    {-337, "4:3"},
    {-338, "16:9"},
    {-339, "16:10"},
    {-340, "Fill"},
    {-352, "Preset"},
    {-353, "Original"},
    {-354, "Enhanced"},
    {-355, "Custom"},
    {-368, "HUD"},
    {-369, "Sharp pixels"},
    {-384, "Texture filtering"},
    {-385, "Smooth"},
    {-386, "Sharp"},
    {-400, "Detail distance"},
    {-401, "Far"},
    {-402, "Farther"},
    {-403, "Maximum"},
};

HudText menu_text_of(std::span<const formats::TextMessage> table, int32_t id) {
    const std::span<const uint8_t> m = formats::message_text(table, std::bit_cast<uint32_t>(id));
    return HudText(m.begin(), m.end());
}

void menu_push_text_item(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour, HudText text) {
    list.emplace_back(std::in_place_index<2>, hud_item::Text{std::move(text), x, y, colour, font});
}

}  // namespace

std::optional<std::string_view> port_text(int32_t id) {
    for (const MenuPortText& t : kMenuPortTexts)
        if (t.id == id) return t.text;
    return std::nullopt;
}

HudText port_menu_text(const MenuContext& context, int32_t id) {
    if (const std::optional<std::string_view> t = port_text(id)) return HudText(t->begin(), t->end());
    return menu_text_of(context.tables.messages, id);
}

HudText menu_text(const MenuContext& context, int32_t id, bool use_global) {
    // An id that the global table lacks is not tried again in the level table.
    if (use_global && !context.global_messages.empty()) return menu_text_of(context.global_messages, id);
    return port_menu_text(context, id);
}

void push_menu_text(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text) {
    // Only 8 to 15 are removed; the line codes 0 and 1 stay in, and the item carries the one
    // colour given.
    HudText kept;
    kept.reserve(text.size());
    for (const uint8_t c : text)
        if (c < 8 || c > 15) kept.push_back(c);
    menu_push_text_item(list, font, x, y, colour, std::move(kept));
}

void push_menu_text_raw(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                        std::span<const uint8_t> text) {
    menu_push_text_item(list, font, x, y, colour, HudText(text.begin(), text.end()));
}

}  // namespace qz::game::menus
