#include "qz-engine/src/menu_render/port_settings.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "qz-engine/src/settings_file.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"

namespace qz::engine::menu_render {

namespace {

constexpr uint32_t kPortPreset = 0, kPortAa = 1, kPortShadows = 2, kPortResolution = 3, kPortFullscreen = 4,
                   kPortAspect = 5, kPortHud = 6, kPortTextures = 7, kPortDetail = 8;

constexpr std::array kPortAaValues = {AntiAliasing::Original, AntiAliasing::Off, AntiAliasing::X2, AntiAliasing::X4,
                                      AntiAliasing::X8};
constexpr std::array kPortHudValues = {HudStyle::Original, HudStyle::SharpPixels};
constexpr std::array kPortTextureValues = {TextureFilter::Original, TextureFilter::Smooth, TextureFilter::Sharp};
constexpr std::array kPortDetailValues = {DetailLevel::Original, DetailLevel::Far, DetailLevel::Farther,
                                          DetailLevel::Maximum};
constexpr std::array kPortAspectValues = {DisplayAspect::Original, DisplayAspect::Wide16x10, DisplayAspect::Wide16x9,
                                          DisplayAspect::Fill};
constexpr std::array<uint16_t, 6> kPortHeights = {0, 416, 720, 1080, 1440, 2160};

constexpr GraphicsSettings kPortEnhanced{AntiAliasing::X4, HudStyle::Original, TextureFilter::Smooth, DetailLevel::Far};

template <typename E, size_t N>
uint32_t port_index_of(const std::array<E, N>& values, E v) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] == v) return static_cast<uint32_t>(i);
    return 0;
}

RenderResolution port_resolution_of(uint8_t choice) {
    const uint16_t h = at(kPortHeights, choice);
    return h == 0 ? RenderResolution::window() : RenderResolution::of_height(h);
}

}  // namespace

std::array<uint32_t, 9> port_choices_of(bool shadows_on, const GraphicsSettings& g, const DisplaySettings& d) {
    std::array<uint32_t, 9> c{};
    c[kPortPreset] = static_cast<uint32_t>(graphics_preset(g));
    c[kPortAa] = port_index_of(kPortAaValues, g.aa);
    c[kPortShadows] = shadows_on ? 0 : 1;
    c[kPortResolution] = game::port_resolution_choice(
        d.resolution.kind == RenderResolution::Kind::Height ? std::optional<uint32_t>(d.resolution.height)
                                                            : std::nullopt);
    c[kPortFullscreen] = d.fullscreen ? 1 : 0;
    c[kPortAspect] = port_index_of(kPortAspectValues, d.aspect);
    c[kPortHud] = port_index_of(kPortHudValues, g.hud);
    c[kPortTextures] = port_index_of(kPortTextureValues, g.textures);
    c[kPortDetail] = port_index_of(kPortDetailValues, g.detail);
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

    if (changed(kPortShadows)) {
        const bool on = v[kPortShadows] == 0;
        if (on != in_force.shadows_on) {
            write.shadows_on = on;
            write.lines.push_back(fmt::format("menus: frame {}: Port Options: shadows {}\n", frame, on ? "on" : "off"));
        }
        in_force.shadows_on = on;
    }

    GraphicsSettings g = in_force.graphics;
    const bool row_changed =
        changed(kPortAa) || changed(kPortHud) || changed(kPortTextures) || changed(kPortDetail);
    if (changed(kPortAa)) g.aa = at(kPortAaValues, v[kPortAa]);
    if (changed(kPortHud)) g.hud = at(kPortHudValues, v[kPortHud]);
    if (changed(kPortTextures)) g.textures = at(kPortTextureValues, v[kPortTextures]);
    if (changed(kPortDetail)) g.detail = at(kPortDetailValues, v[kPortDetail]);
    if (!row_changed && changed(kPortPreset)) {
        if (v[kPortPreset] == 0) g = GraphicsSettings{};
        if (v[kPortPreset] == 1) g = kPortEnhanced;
    }
    // The preset row and the four rows show what is now chosen.
    const std::array<uint32_t, 9> shown = port_choices_of(in_force.shadows_on, g, in_force.display);
    for (const uint32_t o : {kPortPreset, kPortAa, kPortHud, kPortTextures, kPortDetail})
        game::port_option_choice_set(menu, o, shown[o]);
    if (g != in_force.graphics) {
        write.graphics = g;
        write.lines.push_back(fmt::format("menus: frame {}: Port Options: graphics {} ({})\n", frame,
                                          variant_name(graphics_preset(g)), debug_string(g)));
    }
    in_force.graphics = g;

    DisplaySettings d = in_force.display;
    if (changed(kPortAspect)) d.aspect = at(kPortAspectValues, v[kPortAspect]);
    if (changed(kPortResolution)) d.resolution = port_resolution_of(v[kPortResolution]);
    if (changed(kPortFullscreen)) d.fullscreen = v[kPortFullscreen] == 1;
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
