// The graphics options (anti-aliasing, HUD style, texture style, detail)
// from the settings file and the QZ_GFX_* / QZ_MSAA switches, their presets,
// and the multisample chain: the wanted sample count, the counts the GPU
// supports, the fall-back, and the count applied to the world cameras.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"

namespace qz::engine {

enum class AntiAliasing : uint8_t { Original, Off, X2, X4, X8 };
enum class HudStyle : uint8_t { Original, SharpPixels };
enum class TextureFilter : uint8_t { Original, Smooth, Sharp };
enum class DetailLevel : uint8_t { Original, Far, Farther, Maximum };

struct GraphicsSettings {
    AntiAliasing aa = AntiAliasing::Original;
    HudStyle hud = HudStyle::Original;
    TextureFilter textures = TextureFilter::Original;
    DetailLevel detail = DetailLevel::Original;
    friend bool operator==(const GraphicsSettings&, const GraphicsSettings&) = default;
};

enum class GraphicsPreset : uint8_t { Original, Enhanced, Custom };
GraphicsPreset graphics_preset(const GraphicsSettings& s);

// Variant names (as in the start-up line) and the settings file's texts.
const char* variant_name(AntiAliasing v);
const char* variant_name(HudStyle v);
const char* variant_name(TextureFilter v);
const char* variant_name(DetailLevel v);
const char* variant_name(GraphicsPreset v);
const char* file_text(AntiAliasing v);
const char* file_text(HudStyle v);
const char* file_text(TextureFilter v);
const char* file_text(DetailLevel v);
// "GraphicsSettings { aa: X4, hud: Original, textures: Smooth, detail: Far }"
std::string debug_string(const GraphicsSettings& s);

// The file texts, trimmed, exactly as written (no case folding).
std::optional<AntiAliasing> parse_anti_aliasing(std::string_view text);
std::optional<TextureFilter> parse_texture_filter(std::string_view text);
std::optional<DetailLevel> parse_detail_level(std::string_view text);

uint32_t sample_count(AntiAliasing aa);      // 1, 1, 2, 4, 8
float draw_distance_factor(DetailLevel d);   // 1, 2, 4, 1000
float texture_mode(TextureFilter t);         // 0, 1, 2

// The world draw-distance factor the moby renderer multiplies into its draw
// distances (process-wide; 1.0 until the graphics plug-in sets it).
float world_draw_distance_factor();
void set_world_draw_distance_factor(float f);

// The start value from QZ_GFX_PRESET or the settings file, then the switches.
GraphicsSettings load_graphics_settings();
// Writes anti_aliasing, hud, textures and detail, in that order.
void settings_write_graphics(const GraphicsSettings& s);

// The wanted sample count of the world cameras: 1, 2, 4 or 8.
struct MsaaSetting {
    uint8_t samples = 1;
};
// Sample counts (ascending, of 1, 2, 4, 8) the GPU supports for both the
// world colour and depth formats.
struct SupportedMsaa {
    std::vector<uint32_t> counts;
};
// Where the start sample count came from: "QZ_MSAA" or "settings".
struct StartSource {
    const char* text = "settings";
};
// Marker of the cameras that draw the game world; only they get the sample count.
struct WorldCamera {};

// The largest listed count not above the request, kept when it is 2, 4 or 8
// and 1 otherwise; warns (naming `context`) when that differs from the request.
uint32_t msaa_fallback(const std::vector<uint32_t>& supported, uint32_t requested, std::string_view context);

// QZ_MSAA_SWITCH "F:N": at frame F the wanted count becomes N (N other than
// 2, 4, 8 is 1). Nothing for any other form.
struct MsaaSwitch {
    uint64_t frame = 0;
    uint32_t samples = 1;
    friend bool operator==(const MsaaSwitch&, const MsaaSwitch&) = default;
};
std::optional<MsaaSwitch> parse_msaa_switch(std::string_view value);

// The supported list and its source text from the GPU (or the fall-back
// list [1, 4] without a renderer), then MsaaSetting corrected to it.
void supported_msaa_system(platform::World& world);
// PostUpdate: validates a changed MsaaSetting and carries it to every WorldCamera.
void msaa_camera_apply_system(platform::World& world);

class RenderSettingsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "RenderSettingsPlugin"; }
    void build(platform::App& app) override;
    void finish(platform::App& app) override;
};

class GraphicsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "GraphicsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
