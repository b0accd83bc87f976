#include "qz-engine/src/menu_render/port_settings.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "qz-engine/src/menu_render/port_values.hpp"
#include "qz-engine/src/settings_file.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"

namespace qz::engine::menu_render {

namespace {

RenderResolution port_resolution_of(uint8_t choice) {
    const uint16_t h = at(kPortHeights, choice);
    return h == 0 ? RenderResolution::window() : RenderResolution::of_height(h);
}

}  // namespace

std::array<uint32_t, 9> port_choices_of(bool shadows_on, const GraphicsSettings& g, const DisplaySettings& d) {
    std::array<uint32_t, 9> c{};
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
    if (display.resolution.kind == RenderResolution::Kind::Height) s.resolution_height = display.resolution.height;
    s.sample_counts = sample_counts;
    game::sync_port_options(menu, s);
    PortSettingsInForce in_force{shadows_on, graphics, display, {}};
    for (uint32_t o = 0; o < game::kPortOptionCount; ++o) in_force.shown[o] = *game::port_option_value(menu, o);
    return in_force;
}

PortSettingsWrite apply_port_options(game::PauseMenu& menu, PortSettingsInForce& in_force, uint64_t frame) {
    std::array<uint8_t, 9> v{};
    for (uint32_t o = 0; o < game::kPortOptionCount; ++o) {
        const std::optional<uint8_t> value = game::port_option_value(menu, o);
        if (!value) return {};
        v[o] = *value;
    }
    const auto changed = [&](uint32_t o) { return v[o] != in_force.shown[o]; };
    PortSettingsWrite write;

    if (changed(kPortEntryShadows)) {
        const bool on = v[kPortEntryShadows] == 0;
        if (on != in_force.shadows_on) {
            write.shadows_on = on;
            write.lines.push_back(fmt::format("menus: frame {}: Port Options: shadows {}\n", frame, on ? "on" : "off"));
        }
        in_force.shadows_on = on;
    }

    // A preset chosen (0 or 1) that differs from the one in force sets the
    // four rows; otherwise the rows that changed are taken.
    GraphicsSettings g = in_force.graphics;
    const uint8_t preset = v[kPortEntryPreset];
    if (changed(kPortEntryPreset) && preset < kPortPresets.size() &&
        preset != static_cast<uint32_t>(graphics_preset(in_force.graphics))) {
        g = at(kPortPresets, preset);
    } else {
        if (changed(kPortEntryAa)) g.aa = at(kPortAaValues, v[kPortEntryAa]);
        if (changed(kPortEntryHud)) g.hud = at(kPortHudValues, v[kPortEntryHud]);
        if (changed(kPortEntryTextures)) g.textures = at(kPortTextureValues, v[kPortEntryTextures]);
        if (changed(kPortEntryDetail)) g.detail = at(kPortDetailValues, v[kPortEntryDetail]);
    }
    // The preset row and the four rows show what is now chosen.
    const std::array<uint32_t, 9> shown = port_choices_of(in_force.shadows_on, g, in_force.display);
    for (const uint32_t o : {kPortEntryPreset, kPortEntryAa, kPortEntryHud, kPortEntryTextures, kPortEntryDetail})
        game::port_option_choice_set(menu, o, shown[o]);
    if (g != in_force.graphics) {
        write.graphics = g;
        write.lines.push_back(fmt::format("menus: frame {}: Port Options: graphics {} ({})\n", frame,
                                          variant_name(graphics_preset(g)), debug_string(g)));
    }
    in_force.graphics = g;

    DisplaySettings d = in_force.display;
    if (changed(kPortEntryAspect)) d.aspect = at(kPortAspectValues, v[kPortEntryAspect]);
    if (changed(kPortEntryResolution)) d.resolution = port_resolution_of(v[kPortEntryResolution]);
    if (changed(kPortEntryFullscreen)) d.fullscreen = v[kPortEntryFullscreen] == 1;
    if (d != in_force.display) {
        write.display = d;
        write.lines.push_back(fmt::format("menus: frame {}: Port Options: aspect {}, resolution {}, fullscreen {}\n",
                                          frame, aspect_text(d.aspect), resolution_text(d.resolution),
                                          d.fullscreen ? "on" : "off"));
    }
    in_force.display = d;

    for (uint32_t o = 0; o < game::kPortOptionCount; ++o) in_force.shown[o] = *game::port_option_value(menu, o);
    return write;
}

void port_settings_store(const PortSettingsWrite& write) {
    for (const std::string& line : write.lines) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    if (write.shadows_on) settings_write_key("shadows", *write.shadows_on ? "on" : "off");
    if (write.graphics) settings_write_graphics(*write.graphics);
    if (write.display) settings_write_display(*write.display);
}

}  // namespace qz::engine::menu_render
