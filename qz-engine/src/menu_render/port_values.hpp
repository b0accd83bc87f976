// The values behind the Port Options page's rows: the entry numbers, the
// setting each choice stands for, the listed heights, the two presets, and
// the lookups between a choice and its value both ways.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/src/checked.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine::menu_render {

// The page's entries (the options of the game's port page).
inline constexpr uint32_t kPortEntryPreset = 0, kPortEntryAa = 1, kPortEntryShadows = 2, kPortEntryResolution = 3,
                          kPortEntryFullscreen = 4, kPortEntryAspect = 5, kPortEntryHud = 6, kPortEntryTextures = 7,
                          kPortEntryDetail = 8;

// Each row's values in choice order.
inline constexpr std::array kPortAaValues = {AntiAliasing::Original, AntiAliasing::Off, AntiAliasing::X2,
                                             AntiAliasing::X4, AntiAliasing::X8};
inline constexpr std::array kPortHudValues = {HudStyle::Original, HudStyle::SharpPixels};
inline constexpr std::array kPortTextureValues = {TextureFilter::Original, TextureFilter::Smooth,
                                                  TextureFilter::Sharp};
inline constexpr std::array kPortDetailValues = {DetailLevel::Original, DetailLevel::Far, DetailLevel::Farther,
                                                 DetailLevel::Maximum};
inline constexpr std::array kPortAspectValues = {DisplayAspect::Original, DisplayAspect::Wide16x10,
                                                 DisplayAspect::Wide16x9, DisplayAspect::Fill};
// The resolution row's heights; 0 is the window's size.
inline constexpr std::array<uint16_t, 6> kPortHeights = {0, 416, 720, 1080, 1440, 2160};

// The presets the preset entry's choices 0 and 1 stand for.
inline constexpr std::array<GraphicsSettings, 2> kPortPresets = {
    GraphicsSettings{},
    GraphicsSettings{AntiAliasing::X4, HudStyle::Original, TextureFilter::Smooth, DetailLevel::Far},
};

// The choice of a value: its index, 0 for a value the row does not list.
template <typename E, size_t N>
constexpr uint32_t port_value_index(const std::array<E, N>& values, E v) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] == v) return static_cast<uint32_t>(i);
    return 0;
}

// The value of a choice; a choice past the row's values reads as its first.
template <typename E, size_t N>
E port_value_at(const std::array<E, N>& values, uint8_t choice) {
    return choice < N ? qz::at(values, choice) : values[0];
}

}  // namespace qz::engine::menu_render
