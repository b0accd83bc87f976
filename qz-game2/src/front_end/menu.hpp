// The second game's front end as the player sees it: two logos with fades, a
// black frame, the introduction movie, the shuffled attract loop with its
// prompt and the main menu. Plain records, stepped once per front-end tick.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qz-formats/src/kep2/boot_tables.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game2/src/front_end/front_end_data.hpp"
#include "qz-game2/src/gui/draw_item.hpp"

namespace qz::game {
class Digest;
}

namespace qz::game2 {

enum class Kep2MenuState : uint8_t { Logos = 0, Black = 1, Intro = 2, Attract = 3, MainMenu = 4 };

inline constexpr uint16_t kIntroMovieCode = 0xB2;
inline constexpr size_t kAttractSlots = 24;

struct Kep2Menu {
    Kep2MenuState state = Kep2MenuState::Logos;
    uint8_t sub = 0;  // main-menu warm-up, 1 to 4
    uint32_t timer = 0;
    uint64_t logo = 0;
    uint64_t attract_index = 1;  // 1 to 24
    uint64_t cursor = 0;
    uint32_t ticks_in_state = 0;
    uint32_t idle = 0;
    uint32_t blink = 0;
    uint32_t seed = 0;
    std::array<uint16_t, kAttractSlots + 1> playlist{};  // slot 0 unused
    uint16_t previous_buttons = 0;
    uint8_t released = 0;
};

enum class Kep2MenuEventKind : uint32_t { Sound = 0, RowChosen = 1 };

struct Kep2MenuEvent {
    Kep2MenuEventKind kind = Kep2MenuEventKind::Sound;
    uint32_t a = 0;  // sound number, or the row's kind
    uint32_t b = 0;  // the row's target
    bool operator==(const Kep2MenuEvent&) const = default;
};

// Pad buttons the menu reads.
inline constexpr uint16_t kKep2PadUp = 0x1000;
inline constexpr uint16_t kKep2PadDown = 0x4000;
inline constexpr uint16_t kKep2PadCross = 0x0040;

// The menu's fields in order, for the per-tick digests.
void digest_fields(game::Digest& d, const Kep2Menu& m);

// The seed of the menu's sequence: 1 in the frame-exact mode, else the
// wrapping product of (byte + 1) over the clock's seconds, minutes, hours,
// day and month bytes (packed BCD, as the console keeps them).
uint32_t front_end_menu_seed(bool frame_exact, const game::memcard::ConsoleClock& clock);

// A menu as created: attract index 1 and the given seed.
Kep2Menu kep2_menu_new(uint32_t seed);

// One front-end tick; at most one event.
std::vector<Kep2MenuEvent> front_end_step(Kep2Menu& menu, uint16_t buttons, bool movie_finished,
                                          std::span<const formats::kep2::Kep2MenuRow> rows);

// A new attract playlist from the menu's sequence; enters the attract loop.
void front_end_shuffle(Kep2Menu& menu);

// The movie the menu's state plays, 0 for none.
uint16_t front_end_movie_code(const Kep2Menu& menu);

// The screen items of the menu's state.
std::vector<Kep2DrawItem> front_end_draw_list(const Kep2Menu& menu, const Kep2FrontEndData& data);

// Glyph items of `text` from pen (x, y) in the font of `metrics` (texture `texture`).
void draw_text(std::vector<Kep2DrawItem>& items, std::span<const uint8_t, formats::kep2::kBootWordsBytes> metrics,
               uint64_t texture, std::string_view text, float x, float y, float scale, uint32_t colour);

}  // namespace qz::game2
