/*
 * Maps the shadow, display and graphics settings to row choices on the menu's Port Options page
 * and turns the rows back into settings. sync_port_options_page fills the rows;
 * apply_port_options_page compares them with the settings passed in and gathers each changed
 * group, with its log line, in a PortSettingsWrite. apply_port_options_in_force runs that
 * comparison on copies and commits them to the in-force record only when something changed.
 * Nothing is printed or saved here: the returned write carries that to the caller.
 */
#include "qz-engine/src/menu_render/port_options.hpp"

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"

namespace qz::engine::menu_render {

namespace {

// 0 for the first preset's values, 1 for the second's, else 2.
uint32_t port_page_preset(const GraphicsSettings& g) {
    for (size_t p = 0; p < kPortPresets.size(); ++p)
        if (g == kPortPresets[p]) return static_cast<uint32_t>(p);
    // Stands for a mix that matches neither preset; apply_port_options_page then takes the values
    // from the single rows.
    return 2;
}

// The resolution row's choice for the display settings.
uint32_t port_page_resolution(const DisplaySettings& d) {
    return game::port_resolution_choice(d.resolution.kind == RenderResolution::Kind::Height
                                            ? std::optional<uint32_t>(d.resolution.height)
                                            : std::nullopt);
}

}  // namespace

std::optional<uint8_t> port_option_get(const game::PauseMenu& menu, uint32_t entry) {
    if (entry >= game::kPortOptionCount) return std::nullopt;
    return game::port_option_value(menu, entry);
}

void port_option_set(game::PauseMenu& menu, uint32_t entry, uint32_t value) {
    if (entry >= game::kPortOptionCount) return;
    game::port_option_choice_set(menu, entry, value);
}

void sync_port_options_page(game::PauseMenu& menu, std::optional<bool> shadows_on, const DisplaySettings& display,
                            const GraphicsSettings& graphics,
                            const std::optional<std::vector<uint32_t>>& sample_counts) {
    // The preset row doubles as the probe for the page: without a value here no row is touched.
    if (!port_option_get(menu, kPortEntryPreset)) return;
    // Shadows count the other way round from full screen: choice 0 is on here, while full screen
    // is on at choice 1.
    if (shadows_on) port_option_set(menu, kPortEntryShadows, *shadows_on ? 0 : 1);
    port_option_set(menu, kPortEntryResolution, port_page_resolution(display));
    port_option_set(menu, kPortEntryAspect, port_value_index(kPortAspectValues, display.aspect));
    port_option_set(menu, kPortEntryFullscreen, display.fullscreen ? 1 : 0);
    game::port_option_set_mask(menu, kPortEntryPreset, 3);
    port_option_set(menu, kPortEntryPreset, port_page_preset(graphics));
    game::port_option_set_mask(menu, kPortEntryAa, game::port_antialias_mask(sample_counts));
    port_option_set(menu, kPortEntryAa, port_value_index(kPortAaValues, graphics.aa));
    port_option_set(menu, kPortEntryHud, port_value_index(kPortHudValues, graphics.hud));
    port_option_set(menu, kPortEntryTextures, port_value_index(kPortTextureValues, graphics.textures));
    port_option_set(menu, kPortEntryDetail, port_value_index(kPortDetailValues, graphics.detail));
}

// `graphics` and `current` must be separate objects: `graphics` takes the new values before they
// are compared with `current`, so one shared object would hide every graphics change.
PortSettingsWrite apply_port_options_page(const game::PauseMenu& menu, std::optional<bool>& shadows_on,
                                          DisplaySettings& display, GraphicsSettings& graphics,
                                          const GraphicsSettings& current, uint64_t frame) {
    PortSettingsWrite write;
    // Set ahead of the early return, so the caller's object holds the current settings even
    // without the page.
    graphics = current;
    if (!port_option_get(menu, kPortEntryPreset)) return write;

    const std::optional<uint8_t> s = port_option_get(menu, kPortEntryShadows);
    if (s && shadows_on) {
        const bool on = *s == 0;
        if (*shadows_on != on) {
            shadows_on = on;
            write.shadows_on = on;
            write.lines.push_back(fmt::format("menus: frame {}: Port Options: shadows {}\n", frame, on ? "on" : "off"));
        }
    }

    const uint8_t preset = *port_option_get(menu, kPortEntryPreset);
    GraphicsSettings g = current;
    // A preset wins only in the frame its row moves. With preset 0 in force and the row now at 1,
    // all of preset 1 is taken and the single rows, which still show preset 0's values, are
    // ignored. With the row still at 0, the single rows are read, so a changed anti-aliasing row
    // can leave the preset.
    if (preset < kPortPresets.size() && preset != port_page_preset(current)) {
        g = kPortPresets[preset];
    } else {
        const auto choice = [&](uint32_t entry) { return port_option_get(menu, entry).value_or(0); };
        g.aa = port_value_at(kPortAaValues, choice(kPortEntryAa));
        g.hud = port_value_at(kPortHudValues, choice(kPortEntryHud));
        g.textures = port_value_at(kPortTextureValues, choice(kPortEntryTextures));
        g.detail = port_value_at(kPortDetailValues, choice(kPortEntryDetail));
    }
    graphics = g;
    if (g != current) {
        write.graphics = g;
        write.lines.push_back(fmt::format("menus: frame {}: Port Options: graphics {} ({})\n", frame,
                                          variant_name(graphics_preset(g)), debug_string(g)));
    }

    const std::optional<uint8_t> aspect = port_option_get(menu, kPortEntryAspect);
    const std::optional<uint8_t> resolution = port_option_get(menu, kPortEntryResolution);
    const std::optional<uint8_t> fullscreen = port_option_get(menu, kPortEntryFullscreen);
    if (aspect && resolution && fullscreen) {
        DisplaySettings d = display;
        d.aspect = port_value_at(kPortAspectValues, *aspect);
        // Only a moved row replaces the resolution; assigning it every time would overwrite a
        // height that kPortHeights does not list. A table height of 0 selects the window
        // resolution.
        if (*resolution != port_page_resolution(display)) {
            const uint16_t h = port_value_at(kPortHeights, *resolution);
            d.resolution = h == 0 ? RenderResolution::window() : RenderResolution::of_height(h);
        }
        d.fullscreen = *fullscreen == 1;
        if (d != display) {
            display = d;
            write.display = d;
            write.lines.push_back(fmt::format("menus: frame {}: Port Options: aspect {}, resolution {}, fullscreen {}\n",
                                              frame, aspect_text(d.aspect), resolution_text(d.resolution),
                                              d.fullscreen ? "on" : "off"));
        }
    }
    return write;
}

PortSettingsWrite apply_port_options_in_force(const game::PauseMenu& menu, PortSettingsInForce& in_force,
                                              uint64_t frame) {
    std::optional<bool> shadows_on = in_force.shadows_on;
    DisplaySettings display = in_force.display;
    // Kept apart from in_force.graphics, which is passed as the settings to compare against.
    GraphicsSettings graphics;
    PortSettingsWrite write =
        apply_port_options_page(menu, shadows_on, display, graphics, in_force.graphics, frame);
    // A default write means no group changed, so the record and its shown choices stay as they
    // are.
    if (write == PortSettingsWrite{}) return write;
    in_force.shadows_on = shadows_on.value_or(in_force.shadows_on);
    in_force.display = display;
    in_force.graphics = graphics;
    // Derived from the new settings instead of the rows: after a preset change the page's single
    // rows still hold the old choices.
    const std::array<uint32_t, 9> shown = port_choices_of(in_force.shadows_on, graphics, display);
    for (size_t o = 0; o < shown.size(); ++o) in_force.shown[o] = game::narrow<uint8_t>(shown[o]);
    return write;
}

}  // namespace qz::engine::menu_render
