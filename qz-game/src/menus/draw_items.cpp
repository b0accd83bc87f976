#include "qz-game/src/menus/draw_items.hpp"

#include <algorithm>
#include <optional>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// A line found by the scan: its first and last index and its colour code.
struct WrapSpan {
    int64_t first = 0, last = -1;
    int32_t colour = 0;
};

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
        if (spans.size() > *first_count) {
            grown = true;
            w = d;
            continue;
        }
        if (last_width >= w / 3) break;
        w = strict_sub(w, 16);
    }
    // (4)
    const int32_t count = static_cast<int32_t>(spans.size());
    const int32_t total = strict_mul(int32_t{box.line_height}, count);
    box.width = 0;
    box.height = wrapping_cast<int16_t>(total);
    int32_t top = box.y;
    if ((box.flags & kTextBoxCentreY) != 0) top = strict_sub(top, total >> 1);
    std::vector<WrappedLine> lines;
    int32_t widest = 0;
    for (const WrapSpan& s : spans) {
        const int32_t bottom = strict_add(top, int32_t{box.line_height});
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
        const float v = tb + ta;
        out |= (static_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xFF) << shift;
    }
    return out;
}

void push_menu_text(std::vector<HudItem>& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text) {
    hud_item::Text item;
    for (const uint8_t c : text)
        if (c < 8 || c > 15) item.text.push_back(c);
    item.x = x;
    item.y = y;
    item.colour = colour;
    item.font = font;
    list.push_back(std::move(item));
}

void push_menu_text_raw(std::vector<HudItem>& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                        std::span<const uint8_t> text) {
    list.push_back(hud_item::Text{{text.begin(), text.end()}, x, y, colour, font});
}

}  // namespace qz::game
