// The HUD renderer's per-level objects and its frame: the atlas of the
// level's HUD images, the two 512 x 416 float targets with their HUD cameras
// (orders -10 and -9, before the game's), the four HUD meshes drawn into
// them, and the UI nodes that composite the targets over the game frame
// above every other node. Each frame the targets widen to the window's
// aspect by the pad P on each side, the game HUD's items become primitives
// and the meshes whose inputs changed are built again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/src/text_render/text_render.hpp"

namespace qz::engine {

inline constexpr int32_t kHudCameraOrder = -10, kHudStaticCameraOrder = -9;
inline constexpr unsigned kHudRenderLayer = 29, kHudStaticRenderLayer = 30;
inline constexpr int32_t kHudCompositeZ = 2147483647;
inline constexpr uint32_t kHudAtlasDynamicRows = 1024;
inline constexpr size_t kHudStaticPasses = 3;

// Markers of the HUD's entities.
struct HudMesh {};           // "hud primitives"
struct HudCompositeNode {};  // "hud composite"
struct HudBoxNode {};        // "hud box"
struct HudCameraMarker {};   // both HUD cameras

// The presentation's hide flag: while set, the game HUD is neither stepped
// nor drawn.
struct SceneLayer {
    uint8_t hide = 0;
};

// The switches read at each level start.
struct HudSwitches {
    bool demo = false;                // QZ_HUD_DEMO exactly "1"
    std::optional<std::string> text;  // QZ_HUD_TEXT, non-empty
    bool text_window = false;         // QZ_HUD_TEXT_WINDOW exactly "1"
    std::optional<int32_t> help;      // QZ_HUD_HELP, a signed 32-bit decimal
    friend bool operator==(const HudSwitches&, const HudSwitches&) = default;
};
// From the raw values (none: unset); QZ_HUD_TEXT's invalid UTF-8 is
// replaced.
HudSwitches hud_switches_from(const std::optional<std::string>& demo, const std::optional<std::string>& text,
                              const std::optional<std::string>& text_window, const std::optional<std::string>& help);
HudSwitches read_hud_switches();
// QZ_HUD, trimmed, is exactly "0".
bool hud_switched_off(const std::optional<std::string>& value);

// The pad P of a w x h window (each at least 1): round((max(w / h, 4/3) /
// (4/3) x 512 - 512) / 2), limited so that a target of 512 + 2P pixels fits
// the GPU's largest texture.
int32_t hud_pad(uint32_t width, uint32_t height, uint32_t max_texture_size);

// "hud: 3 icons, 4 frames, ..." without its line end.
std::string hud_summary_line(const HudLevelData& level, uint32_t atlas_height, const HudSwitches& switches);

// The renderer's per-level record (with the game-side state in HudRender).
struct HudScene {
    platform::ImageHandle atlas, target, static_target;
    // "hud primitives", then the static passes 0 to 2.
    std::array<platform::Handle<platform::Mesh>, 4> meshes{};
    // The composite materials, whose params follow the HUD look.
    std::vector<platform::Handle<platform::Material>> composites;
    std::vector<HudRect> table_a;
    std::vector<HudSlotRect> table_b;
    std::vector<HudImageSize> image_sizes;
    std::array<HudFont, 3> fonts{};
    HudSwitches switches;
    int32_t pad = 0;
    std::array<HudMeshCache, 4> caches{};
    HudPrimList prims;
    ColourState colours;
    bool sharp = false;
};

// LevelStartup: the atlas, targets, cameras, meshes and composite nodes of
// the loaded level, and the summary line ("hud: no HUD data for this level"
// on standard error when the level has none).
void hud_render_system(platform::World& world);
// The frame's primitives and meshes: hud_build_system (hud_render/hud_frame.hpp).
// Both targets as copies (512 + 2 pad) x 416 wide, shown wherever the old
// ones were, which are dropped. False when a target could not be copied:
// the pad is then asked for again on the next frame.
bool hud_widen_targets(platform::World& world, HudScene& scene, int32_t pad);
// PostUpdate: the composite materials' params when the HUD look changed.
void apply_hud_look(platform::World& world);
// LevelUnload: the HUD's resources back to their defaults, the per-level ones removed.
void hud_level_unload_system(platform::World& world);

}  // namespace qz::engine
