/*
 * Runs the front end as one record that is stepped by ticks and then read to draw. front_end_step
 * leads it from the logos through one black tick and the introduction to the attract loop, which
 * then alternates with the main menu; front_end_movie_code and front_end_draw_list derive the
 * movie and the screen items from the record without changing it. Presses are found by comparing
 * with the buttons stored on the tick before, so the step has to run exactly once per tick.
 * Playlists come from the seed in the record, so equal seeds and equal input give equal runs.
 */
#include "qz-game2/src/front_end/menu.hpp"

#include <algorithm>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game2/src/gui/gui_sprite.hpp"

namespace qz::game2 {

namespace {

using formats::kep2::kBootWordsBytes;
using formats::kep2::Kep2MenuRow;
using game::saturating_add;
using game::saturating_cast;

// Ticks that logo 0 and logo 1 stay on screen between their fades.
constexpr std::array<uint32_t, 2> kLogoTicks = {45, 25};
constexpr uint32_t kMenuIdleTicks = 1799;  // 30 seconds
constexpr uint32_t kMenuMoveSound = 3;
constexpr uint32_t kPromptText = 11702;
constexpr uint32_t kRowFrameSprite = 115;
constexpr uint32_t kRowGlowSprite = 116;
constexpr float kScreenW = 512.0f;
constexpr float kScreenH = 416.0f;

// Any logo other than 0 takes the second entry, so the index cannot leave the table.
uint32_t logo_ticks(uint64_t logo) { return kLogoTicks[logo == 0 ? 0 : 1]; }

Kep2DrawItem full_screen(Kep2DrawKind kind, uint64_t value, uint32_t colour, bool textured) {
    Kep2DrawItem item;
    item.kind = kind;
    item.value = value;
    item.corners = kep2_rect(0, 0, kScreenW, kScreenH);
    // Texels equal to the corners map the picture one to one onto the 512 × 416 screen; flat items
    // keep zero texels.
    if (textured) item.texels = item.corners;
    item.colour = colour;
    return item;
}

// The pair (R1, R2) of the two movies of a group that its first pick leaves.
std::pair<uint16_t, uint16_t> shuffle_rest(uint32_t pick) {
    // The case is the movie already taken, so the pair never contains it.
    switch (pick) {
        case 0: return {2, 1};
        case 1: return {2, 0};
        default: return {0, 1};
    }
}

struct ShuffleGroup {
    uint16_t first = 0, a = 0, b = 0;
};

// Deals the movies base to base + 2 into an order without repeats: r_first picks the first, and
// one bit, its sense turned round by swap, says which of the other two becomes a. With base 185,
// r_first 7, bit 0 and no swap, the pick is 1, the rest is (2, 0), and the group is 186, 187, 185.
ShuffleGroup shuffle_group(uint16_t base, uint32_t r_first, uint32_t bit_order, bool swap) {
    const uint32_t pick = r_first % 3;
    const auto [r1, r2] = shuffle_rest(pick);
    const bool take_r1 = (bit_order == 0) != swap;
    const uint16_t a = take_r1 ? r1 : r2;
    const uint16_t b = take_r1 ? r2 : r1;
    return {uint16_t(base + pick), uint16_t(base + a), uint16_t(base + b)};
}

void push_glyph(std::vector<Kep2DrawItem>& items, uint64_t texture, float x0, float y0, float w, float h, float u,
                float v, float tw, float th, uint32_t colour) {
    Kep2DrawItem item;
    item.kind = Kep2DrawKind::Glyph;
    item.value = texture;
    item.corners = kep2_rect(x0, y0, x0 + w, y0 + h);
    item.texels = kep2_rect(u, v, u + tw, v + th);
    item.colour = colour;
    items.push_back(item);
}

// The prompt's colour t ticks into the attract loop: a 100-tick cosine cycle.
uint32_t prompt_colour(uint32_t t) {
    // q runs from -1 at t = 0 to 0 at t = 50 and on to 0.98, so f goes from 0 to 1 and back. The
    // prompt starts at grey 224 with alpha 127 and reaches (112, 192, 240) with alpha 95 halfway
    // through.
    const float q = std::clamp(float(t % 100) * 0.02f - 1.0f, -1.0f, 1.0f);
    const float f = (game::host::cos_f32(q * 3.14159265f) + 1.0f) * 0.5f;
    const float g = 1.0f - f;
    return kep2_rgba(saturating_cast<uint32_t>(112.0f * f + 224.0f * g),
                     saturating_cast<uint32_t>(192.0f * f + 224.0f * g),
                     saturating_cast<uint32_t>(240.0f * f + 224.0f * g), saturating_cast<uint32_t>(95.0f * f + 127.0f * g));
}

void draw_main_menu(std::vector<Kep2DrawItem>& items, const Kep2Menu& menu, const Kep2FrontEndData& data) {
    // A triangle wave of 40 ticks: f climbs to 1 at tick 20 and falls again, taking the
    // highlight's alpha from 112 to 32 and back; tick 10 gives 72. The step clears blink when the
    // cursor moves, so a newly selected row starts at its strongest.
    const float b = float(menu.blink % 40);
    const float f = b < 20.0f ? b / 20.0f : 1.0f - (b - 20.0f) / 20.0f;
    const uint32_t highlight = kep2_rgba(237, 254, 255, saturating_cast<uint32_t>(112.0f * (1.0f - f) + 32.0f * f));
    const auto& rows = data.menu_rows;
    const auto* frame = gui_sprite_lookup(data.gui_sprites, kRowFrameSprite);
    const auto* glow = gui_sprite_lookup(data.gui_sprites, kRowGlowSprite);
    for (size_t i = 0; i < rows.size(); ++i) {
        const float y = 60.0f * float(i) + 120.0f;
        if (frame) draw_gui_sprite(items, *frame, 150.0f, y, 0.25f, 1.0f, 1.0f, kep2_rgba(0, 45, 68, 96));
        if (glow) {
            const uint32_t colour = i == menu.cursor ? highlight : kep2_rgba(112, 192, 240, 85);
            draw_gui_sprite(items, *glow, 150.0f, y, 0.25f, 1.0f, 1.0f, colour);
        }
    }
    // Labels get a pass of their own, so in the list they all come after the sprites of every row.
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto label = formats::kep2::front_end_text(data.strings, rows[i].text_id);
        float width = 0;
        // The fourth metric byte of a character is its advance. The cast to uint8_t matters
        // because a plain char may be signed and would give a wrong index above 127.
        for (const char ch : label) width += float(data.font_a[4 * size_t(uint8_t(ch)) + 3]) * rows[i].scale;
        int64_t x = 250;
        if (!label.empty()) {
            const int64_t whole = saturating_cast<int32_t>(width);
            // Centres the label on x = 250 with a half that rounds down for either sign: a width
            // of 101 gives 250 - 50 = 200.
            x = 250 - (whole >= 0 ? whole / 2 : (whole - 1) / 2);
        }
        const uint32_t colour = i == menu.cursor ? kep2_rgba(237, 254, 255, 112) : kep2_rgba(240, 240, 240, 128);
        draw_text(items, data.font_a, kFontATexture, label, float(x), 60.0f * float(i) + 131.0f, rows[i].scale, colour);
    }
}

}  // namespace

void digest_fields(game::Digest& d, const Kep2Menu& m) {
    // Every field of the record goes in; a field added to Kep2Menu must be added here too, or the
    // digests will not notice when it differs.
    d.add(uint8_t(m.state), m.sub, m.timer, m.logo, m.attract_index, m.cursor, m.ticks_in_state, m.idle, m.blink,
          m.seed, m.playlist, m.previous_buttons, m.released);
}

uint32_t front_end_menu_seed(bool frame_exact, const game::memcard::ConsoleClock& clock) {
    if (frame_exact) return 1;
    uint32_t seed = 1;
    // The + 1 keeps a zero byte, such as second 0, from wiping out the other factors.
    for (const size_t at : {1, 2, 3, 5, 6}) seed *= uint32_t{clock[at]} + 1;  // wrapping in 32 bits
    return seed;
}

Kep2Menu kep2_menu_new(uint32_t seed) {
    Kep2Menu menu;
    menu.seed = seed;
    return menu;
}

// Draws seven numbers from a linear congruential sequence and builds the playlist from three
// groups of three movies. The numbers use bits 16 to 30, since the low bits of such a sequence
// repeat after very few steps. From seed 1 the first number is 16838, whose remainder by 3 is 2,
// so d starts with movie 187.
void front_end_shuffle(Kep2Menu& menu) {
    std::array<uint32_t, 8> r{};
    uint32_t x = menu.seed;
    for (size_t k = 1; k <= 7; ++k) {
        x = x * 1103515245u + 12345u;  // modulo 2^32
        r[k] = (x >> 16) & 0x7FFF;
    }
    // The last state goes back into the record, so the next shuffle continues the sequence instead
    // of repeating this playlist.
    menu.seed = x;
    const auto bit = [&](size_t k) { return r[k] & 1; };
    // h decides which of the triples 179 to 181 and 182 to 184 becomes t; u takes the other one,
    // so the two never share a movie.
    const uint16_t h = bit(3) == 0 ? 1 : 0;
    const ShuffleGroup d = shuffle_group(185, r[1], bit(2), false);
    const ShuffleGroup t = shuffle_group(uint16_t(179 + 3 * h), r[4], bit(5), false);
    const ShuffleGroup u = shuffle_group(uint16_t(179 + 3 * (1 - h)), r[6], bit(7), true);
    // Three rounds of eight slots. Each round plays the six movies of t and u once, in the same
    // order, and every fourth slot holds one of d, so no movie follows itself, not even from slot
    // 24 back to slot 1.
    menu.playlist = {0,       t.first, u.first, t.b, d.first, u.a, t.a, u.b, d.b, t.first, u.first, t.b, d.a,
                     u.a,     t.a,     u.b,     d.first, t.first, u.first, t.b, d.b, u.a, t.a, u.b, d.a};
    menu.attract_index = 1;
    menu.state = Kep2MenuState::Attract;
    menu.ticks_in_state = 0;
    menu.released = 0;
}

std::vector<Kep2MenuEvent> front_end_step(Kep2Menu& menu, uint16_t buttons, bool movie_finished,
                                          std::span<const Kep2MenuRow> rows) {
    std::vector<Kep2MenuEvent> events;
    const uint16_t previous = menu.previous_buttons;
    // Only buttons that went down on this tick: with 0x1000 held before and 0x1040 now, pressed is
    // 0x0040. A held direction therefore moves the cursor once.
    const uint16_t pressed = buttons & uint16_t(~previous);
    switch (menu.state) {
        case Kep2MenuState::Logos: {
            const uint32_t t = saturating_add(menu.timer, 1u);
            const uint32_t e = logo_ticks(menu.logo);
            // Logo 0 hands over at 45 + 127 = 172 ticks and logo 1 ends at 25 + 97 = 122. The
            // drawing is fully black from e + 95 on, so logo 0 is followed by a longer dark pause.
            if (menu.logo == 0) {
                if (t >= e + 127) {
                    menu.logo = 1;
                    menu.timer = 0;
                } else {
                    menu.timer = t;
                }
            } else {
                menu.timer = t;
                if (t >= e + 97) menu.state = Kep2MenuState::Black;
            }
            break;
        }
        case Kep2MenuState::Black:
            menu.state = Kep2MenuState::Intro;
            menu.ticks_in_state = 0;
            break;
        case Kep2MenuState::Intro:
            menu.ticks_in_state = saturating_add(menu.ticks_in_state, 1u);
            if (movie_finished) front_end_shuffle(menu);
            break;
        case Kep2MenuState::Attract:
            menu.ticks_in_state = saturating_add(menu.ticks_in_state, 1u);
            // Any button opens the main menu, but only after a tick with none held inside this
            // loop. A button kept down since the introduction does nothing until it is let go.
            if (buttons == 0) {
                menu.released = 1;
            } else if (previous == 0 && menu.released == 1) {
                // The cursor is left alone, so the menu comes back on the row where it stood
                // before.
                menu.state = Kep2MenuState::MainMenu;
                menu.sub = 1;
                menu.idle = 0;
                // Leaves the switch but not the function: the opening button is still stored as
                // previous, so it does not count as a fresh press in the menu.
                break;
            }
            if (movie_finished) {
                menu.attract_index = menu.attract_index >= kAttractSlots ? 1 : menu.attract_index + 1;
                menu.ticks_in_state = 0;
            }
            break;
        case Kep2MenuState::MainMenu: {
            // Three warm-up ticks take sub from 1 to 4; input has no effect on them, and the rows
            // are not drawn until sub is 4.
            if (menu.sub < 4) {
                ++menu.sub;
                break;
            }
            menu.idle = saturating_add(menu.idle, 1u);
            menu.blink += 1;  // 32-bit, wrapping
            const uint64_t n = rows.size();
            if ((pressed & (kKep2PadUp | kKep2PadDown)) != 0 && n > 0) {
                events.push_back({Kep2MenuEventKind::Sound, kMenuMoveSound, 0});
                // Adding n - 1 steps up without passing below zero: of three rows, up from 0 gives
                // 2 and down from 2 gives 0. Up wins when both go down together, and the test for
                // n > 0 guards the remainder.
                menu.cursor = (menu.cursor + ((pressed & kKep2PadUp) != 0 ? n - 1 : 1)) % n;
                menu.blink = 0;
            } else if ((pressed & kKep2PadCross) != 0 && menu.cursor < n) {
                const auto& row = rows[size_t(menu.cursor)];
                events.push_back({Kep2MenuEventKind::RowChosen, row.kind, row.target});
            }
            if (buttons != 0) {
                menu.idle = 0;
            } else if (menu.idle > kMenuIdleTicks) {
                front_end_shuffle(menu);
            }
            break;
        }
    }
    menu.previous_buttons = buttons;
    return events;
}

uint16_t front_end_movie_code(const Kep2Menu& menu) {
    if (menu.state == Kep2MenuState::Intro) return kIntroMovieCode;
    if (menu.state == Kep2MenuState::Attract && menu.attract_index < menu.playlist.size()) {
        return menu.playlist[size_t(menu.attract_index)];
    }
    return 0;
}

void draw_text(std::vector<Kep2DrawItem>& items, std::span<const uint8_t, kBootWordsBytes> metrics, uint64_t texture,
               std::string_view text, float x, float y, float scale, uint32_t colour) {
    // Each character has four metric bytes: texel u, texel v, a signed vertical offset and the
    // advance. Codes 8 to 15 and characters with no advance are passed over without moving the
    // pen.
    float pen = x;
    for (const char c : text) {
        const auto ch = uint8_t(c);
        if (ch >= 8 && ch <= 15) continue;
        const uint8_t* g = metrics.data() + 4 * size_t(ch);
        if (g[3] == 0) continue;
        const float s = 16.0f * scale;
        const float top = y + float(int8_t(g[2])) * scale;
        // These codes draw two glyphs: the record 64 places further on comes first, and its fourth
        // byte is a horizontal offset here, not an advance.
        if (ch >= 0x80 && ch <= 0xA7) {
            const uint8_t* a = metrics.data() + 4 * (size_t(ch) + 64);
            push_glyph(items, texture, pen + float(a[3]) * scale, y + float(int8_t(a[2])) * scale, s, s, float(a[0]),
                       float(a[1]), 16.0f, 16.0f, colour);
        }
        // Codes below 0x20 are 24 texels wide and lose their hue but keep their alpha: (112, 192,
        // 240) becomes grey 181.
        if (ch < 0x20) {
            const uint32_t grey = (((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)) / 3);
            push_glyph(items, texture, pen, top, 24.0f * scale, s, float(g[0]), float(g[1]), 24.0f, 16.0f,
                       kep2_rgba(grey, grey, grey, colour >> 24));
        } else if (ch != 0x20) {
            push_glyph(items, texture, pen, top, s, s, float(g[0]), float(g[1]), 16.0f, 16.0f, colour);
        }
        pen += float(g[3]) * scale;
    }
}

std::vector<Kep2DrawItem> front_end_draw_list(const Kep2Menu& menu, const Kep2FrontEndData& data) {
    std::vector<Kep2DrawItem> items;
    const uint32_t full = kep2_rgba(128, 128, 128, 128);
    switch (menu.state) {
        case Kep2MenuState::Logos: {
            items.push_back(full_screen(Kep2DrawKind::Logo, menu.logo, full, true));
            const uint32_t c = menu.timer;
            const uint32_t e = logo_ticks(menu.logo);
            // Alpha of the black cover, with -1 for none. It falls from 128 to 2 over ticks 0 to
            // 63 and rises from 5 at e + 66 to 128 at e + 95; for logo 1, where e is 25, the rise
            // covers ticks 91 to 120.
            int64_t alpha = -1;
            if (c <= 63) {
                alpha = 128 - 2 * int64_t{c};
            } else if (c >= e + 66 && c <= e + 95) {
                alpha = 128 - (128 * int64_t{e + 95 - c} / 30);
            } else if (c >= e + 96) {
                alpha = 128;
            }
            if (alpha >= 0) items.push_back(full_screen(Kep2DrawKind::Flat, 0, kep2_rgba(0, 0, 0, uint32_t(alpha)), false));
            break;
        }
        case Kep2MenuState::Black:
            items.push_back(full_screen(Kep2DrawKind::Flat, 0, kep2_rgba(0, 0, 0, 128), false));
            break;
        case Kep2MenuState::Intro:
            items.push_back(full_screen(Kep2DrawKind::MoviePicture, 0, full, true));
            break;
        case Kep2MenuState::Attract:
            items.push_back(full_screen(Kep2DrawKind::MoviePicture, 0, full, true));
            // ticks_in_state restarts with each attract movie, and the prompt's colour cycle
            // restarts with it.
            draw_text(items, data.font_b, kFontBTexture, formats::kep2::front_end_text(data.strings, kPromptText), 60.0f,
                      328.0f, 1.0f, prompt_colour(menu.ticks_in_state));
            break;
        case Kep2MenuState::MainMenu:
            items.push_back(full_screen(Kep2DrawKind::Background, 0, full, true));
            items.push_back(full_screen(Kep2DrawKind::Flat, 0, kep2_rgba(0, 0, 0, 56), false));
            if (menu.sub == 4 && !data.menu_rows.empty()) draw_main_menu(items, menu, data);
            break;
    }
    return items;
}

}  // namespace qz::game2
