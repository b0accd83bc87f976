// The Port Options page and the settings file: the page shows the settings in
// force when the menus are set up, and a row the player changes (read back
// by the page's frame, port_options.hpp) is written to the file (shadows on
// its own, the graphics and the display settings each as a group) and
// logged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::menu_render {

// The settings in force and the page's value of each option (0..8) that
// stands for them.
struct PortSettingsInForce {
    bool shadows_on = true;
    GraphicsSettings graphics;
    DisplaySettings display;
    std::array<uint8_t, 9> shown{};
    friend bool operator==(const PortSettingsInForce&, const PortSettingsInForce&) = default;
};

// What a frame's changes write: none for a group that is unchanged.
struct PortSettingsWrite {
    std::optional<bool> shadows_on;
    std::optional<GraphicsSettings> graphics;
    std::optional<DisplaySettings> display;
    std::vector<std::string> lines;
    friend bool operator==(const PortSettingsWrite&, const PortSettingsWrite&) = default;
};

// The page's value of each option for these settings (the resolution row 0
// for a height it does not list).
std::array<uint32_t, 9> port_choices_of(bool shadows_on, const GraphicsSettings& g, const DisplaySettings& d);

// Shows the settings on the page (the anti-aliasing row limited to the
// sample counts; none: 1 and 4) and returns them with what the page shows;
// none without the page.
std::optional<PortSettingsInForce> port_settings_sync(game::PauseMenu& menu, bool shadows_on,
                                                      const GraphicsSettings& graphics, const DisplaySettings& display,
                                                      const std::optional<std::vector<uint32_t>>& sample_counts);

// Writes the groups to the settings file and prints the lines.
void port_settings_store(const PortSettingsWrite& write);

}  // namespace qz::engine::menu_render
