// The port's own options page in the pause menu: a page cloned from one of
// the game's options pages, reached from the Options page's list and from
// the menu's two link lists, with a row of choices for each of the nine
// settings the original game does not have.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kPortPage = 0x7F000000;
inline constexpr uint32_t kPortSubpage = 0x7F000010;
inline constexpr uint32_t kPortListWidget = 0x7F000100;
inline constexpr uint32_t kPortChoicesWidget = 0x7F000200;
inline constexpr uint32_t kPortChoicesUpdate = 0x7F001000, kPortChoicesDraw = 0x7F001004;
inline constexpr size_t kPortOptionCount = 9;

struct PortOptionRow {
    int32_t title = 0;
    uint32_t option = 0;
    std::vector<int32_t> choices;  // text ids, choice 0 first
};
// The nine rows in their order on the page.
const std::array<PortOptionRow, kPortOptionCount>& port_option_rows();
// The row of each option 0..8.
inline constexpr std::array<size_t, kPortOptionCount> kPortOptionRow = {0, 1, 5, 7, 8, 6, 4, 3, 2};

// True when the page is there afterwards; false, with nothing changed, when
// the Options page's records are missing.
bool install_port_options_page(PauseMenu& menu, const formats::OverlayImage& overlay);
void install_port_options_subpage(PauseMenu& menu, uint32_t parent);
PageEntry port_page_from_template(const PauseMenu& menu, uint32_t key, const PageEntry& page, uint32_t parent);

// The allowed choices of an option's row (bit 0 always allowed).
void port_option_set_mask(PauseMenu& menu, uint32_t option, int32_t mask);
// The current choice of an option's row, at most its last choice.
void port_option_choice_set(PauseMenu& menu, uint32_t option, uint32_t choice);
// The current choice of an option's row; none without the options widget.
std::optional<uint8_t> port_option_value(const PauseMenu& menu, uint32_t option);

// What the settings synchronisation reads of the port's settings.
struct PortOptionSettings {
    std::array<uint32_t, kPortOptionCount> choices{};  // option 3 is taken from the height
    std::optional<uint32_t> resolution_height;         // none: the window's own size
    std::optional<std::vector<uint32_t>> sample_counts;  // none: 1 and 4
};
// The resolution row's choice: 0 without a fixed height, else 416, 720,
// 1080, 1440, 2160 give 1..5 and any other height 0.
uint32_t port_resolution_choice(std::optional<uint32_t> height);
// Bits 0 and 1, and bits 2, 3, 4 for 2, 4 and 8 samples.
int32_t port_antialias_mask(const std::optional<std::vector<uint32_t>>& sample_counts);
// Every row's choice and the masks of options 0 (3) and 1.
void sync_port_options(PauseMenu& menu, const PortOptionSettings& settings);

}  // namespace qz::game
