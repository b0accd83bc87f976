/*
 * Turns the settings in force into row choices, puts them on the Port Options page and stores what
 * the player changed. port_settings_sync fills the page and returns the in-force record that the
 * read-back later compares with; the resulting PortSettingsWrite goes to port_settings_store,
 * which logs it and writes the changed groups.
 */
#include "qz-engine/src/menu_render/port_settings.hpp"

#include <cstdio>

#include "qz-engine/src/menu_render/port_values.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"

namespace qz::engine::menu_render {

std::array<uint32_t, 9> port_choices_of(bool shadows_on, const GraphicsSettings& g, const DisplaySettings& d) {
    std::array<uint32_t, 9> c{};
    // The enum's numeric values serve directly as the row's choices, so reordering the presets
    // changes what the row shows.
    c[kPortEntryPreset] = static_cast<uint32_t>(graphics_preset(g));
    c[kPortEntryAa] = port_value_index(kPortAaValues, g.aa);
    c[kPortEntryShadows] = shadows_on ? 0 : 1;
    c[kPortEntryResolution] = game::port_resolution_choice(
        d.resolution.kind == RenderResolution::Kind::Height ? std::optional<uint32_t>(d.resolution.height)
                                                            : std::nullopt);
    c[kPortEntryFullscreen] = d.fullscreen ? 1 : 0;
    c[kPortEntryAspect] = port_value_index(kPortAspectValues, d.aspect);
    c[kPortEntryHud] = port_value_index(kPortHudValues, g.hud);
    c[kPortEntryTextures] = port_value_index(kPortTextureValues, g.textures);
    c[kPortEntryDetail] = port_value_index(kPortDetailValues, g.detail);
    return c;
}

std::optional<PortSettingsInForce> port_settings_sync(game::PauseMenu& menu, bool shadows_on,
                                                      const GraphicsSettings& graphics, const DisplaySettings& display,
                                                      const std::optional<std::vector<uint32_t>>& sample_counts) {
    if (!game::port_option_value(menu, 0)) return std::nullopt;
    game::PortOptionSettings s;
    s.choices = port_choices_of(shadows_on, graphics, display);
    // The choice alone cannot tell an unlisted height from the row's first choice, so the height
    // itself goes along.
    if (display.resolution.kind == RenderResolution::Kind::Height) s.resolution_height = display.resolution.height;
    s.sample_counts = sample_counts;
    game::sync_port_options(menu, s);
    PortSettingsInForce in_force{shadows_on, graphics, display, {}};
    // Read back from the page after the sync instead of copied from s.choices, so `shown` records
    // what the rows really hold.
    for (uint32_t o = 0; o < game::kPortOptionCount; ++o) in_force.shown[o] = *game::port_option_value(menu, o);
    return in_force;
}

void port_settings_store(const PortSettingsWrite& write) {
    for (const std::string& line : write.lines) {
        // The lines already end in a newline, and fputs adds none.
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    if (write.shadows_on) settings_write_key("shadows", *write.shadows_on ? "on" : "off");
    if (write.graphics) settings_write_graphics(*write.graphics);
    if (write.display) settings_write_display(*write.display);
}

}  // namespace qz::engine::menu_render
