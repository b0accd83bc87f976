// The Port Options page against the settings: before the menus' widget
// update the page's rows are filled from the settings in force, afterwards
// they are read back, and what changed is applied, logged and written to the
// settings file. Each row is read on its own: a row that is not there
// changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/menu_render/port_settings.hpp"
#include "qz-engine/src/menu_render/port_values.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::menu_render {

// The entry's choice: none without the page, for an entry past the page.
std::optional<uint8_t> port_option_get(const game::PauseMenu& menu, uint32_t entry);
// Writes the choice, at most the entry's last one; nothing without the page
// or for an entry past it.
void port_option_set(game::PauseMenu& menu, uint32_t entry, uint32_t value);

// The settings onto the page: shadows (when known), resolution, aspect,
// full screen, the preset and its rows, the anti-aliasing choices offered
// by the sample counts (none: 1 and 4).
void sync_port_options_page(game::PauseMenu& menu, std::optional<bool> shadows_on, const DisplaySettings& display,
                            const GraphicsSettings& graphics,
                            const std::optional<std::vector<uint32_t>>& sample_counts);

// The page read back against the settings (shadows only when their flag is
// known): `shadows_on`, `display` and
// `graphics` (starting as `current`) take the chosen values; the returned
// write holds each group that changed with its log line for `frame`. A
// height the resolution row does not list shows as its first choice: while
// the row still shows that, the height stays.
PortSettingsWrite apply_port_options_page(const game::PauseMenu& menu, std::optional<bool>& shadows_on,
                                          DisplaySettings& display, GraphicsSettings& graphics,
                                          const GraphicsSettings& current, uint64_t frame);

// The pause frame's read-back after the widget update: the page against the
// settings in force, which take the chosen values (and the page's values
// that stand for them); the returned write holds each changed group.
PortSettingsWrite apply_port_options_in_force(const game::PauseMenu& menu, PortSettingsInForce& in_force,
                                              uint64_t frame);

}  // namespace qz::engine::menu_render
