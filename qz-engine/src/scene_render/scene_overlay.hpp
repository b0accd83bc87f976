// What the cut-scene presentation draws over the HUD each frame: outside a
// scene the letterbox bars the game asks for, the game's text boxes and its
// own HUD primitives; inside one the scene's centred prompt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-engine/src/gameplay/game_overlay.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"
#include "qz-formats/src/ui/glyphs.hpp"

namespace qz::platform {
class World;
}

namespace qz::engine::scene_render {

// The text colours handed to the drawers (RGBA words, 0x80 full).
inline constexpr std::array<uint32_t, 8> kOverlayTextColours{0x80000000u, 0x80E07070u, 0x8040A040u, 0x80A060A0u,
                                                             0x804080C0u, 0x80000000u, 0x80000000u, 0x80000000u};
// The font whose glyph metrics measure and draw the overlay's texts (1,856
// bytes into the level's font block).
inline constexpr uint32_t kOverlayFont = 2;
inline constexpr uint32_t kOverlayBarColour = 0x80000000u;
inline constexpr uint32_t kOverlayPromptColour = 0x80B0B0B0u;
inline constexpr int32_t kOverlayPromptBoxColour = 0x60;

// What one frame of the overlay reads besides the letterbox height and the
// font copy.
struct SceneOverlayInputs {
    bool scene_active = false;
    bool view_clear = false;
    // The game's share; none: no level runs.
    const gameplay::GameOverlay* game = nullptr;
    // The travel HUD hides the game's overlay.
    bool travel_hud_hidden = false;
    const std::optional<std::vector<uint8_t>>* prompt_owner = nullptr;
    const std::optional<std::vector<uint8_t>>* prompt_text = nullptr;
};

// The frame's overlay (the letterbox height is stepped here); `font` is the
// level's font copy, none when it is not present.
SceneHudOverlay scene_overlay_frame(int32_t& letterbox, const std::array<formats::GlyphTable, 3>* font,
                                    const SceneOverlayInputs& in);

// The game's HUD primitive as the HUD draws it.
HudPrim overlay_hud_prim(const gameplay::OverlayPrim& p);

// The system: the font copy, then (while no FadeToBlack holds the view) the
// frame's overlay into the overlay resource.
void scene_overlay_system(platform::World& world);

inline constexpr const char* kSceneOverlaySystem = "scene_overlay_system";

}  // namespace qz::engine::scene_render
