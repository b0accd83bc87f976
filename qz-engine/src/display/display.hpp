// The game frame and the display settings.
//
// Every camera aimed at the window draws into one offscreen image, the game
// frame, whose size follows the chosen aspect and render resolution; one 2D
// camera, the present camera, shows that image in the window as a sprite,
// scaled to fit with bars around it. Marked UI nodes and cameras keep the
// console's 4:3 layout centred in a wider frame, and the world projection
// widens with the frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "platform/src/render_target.hpp"

namespace qz::engine {

enum class DisplayAspect : uint8_t { Original, Wide16x10, Wide16x9, Fill };

struct RenderResolution {
    enum class Kind : uint8_t { Window, Height };
    Kind kind = Kind::Window;
    uint16_t height = 0;
    static RenderResolution window() { return {}; }
    static RenderResolution of_height(uint16_t h) { return {Kind::Height, h}; }
    friend bool operator==(const RenderResolution&, const RenderResolution&) = default;
};

struct DisplaySettings {
    RenderResolution resolution;
    bool fullscreen = false;
    DisplayAspect aspect = DisplayAspect::Original;
    friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

// The game-frame image and the size last applied to it.
struct GameFrame {
    platform::ImageHandle image;
    uint32_t width = 1024;
    uint32_t height = 768;
};

// Markers: the present camera and its sprite; UI nodes kept in the 4:3 box;
// cameras given the 4:3 box as their viewport.
struct PresentCamera {};
struct PresentSprite {};
struct UiBoxed {};
struct BoxedView {};

inline constexpr unsigned kPresentLayer = 63;

// "4:3", "16:10", "16:9", "fill" (trimmed, ASCII letters in any case).
std::optional<DisplayAspect> parse_aspect(std::string_view text);
// "window", or 416, 720, 1080, 1440 or 2160 with an optional "+" and "p".
std::optional<RenderResolution> parse_resolution(std::string_view text);
const char* aspect_name(DisplayAspect a);
const char* aspect_text(DisplayAspect a);
std::string resolution_name(const RenderResolution& r);  // "Window", "Height(720)"
std::string resolution_text(const RenderResolution& r);  // "window", "720p"

// The settings from the file and the QZ_ASPECT / QZ_RESOLUTION / QZ_FULLSCREEN switches.
DisplaySettings load_display_settings();
// Writes aspect, resolution and fullscreen, in that order.
void settings_write_display(const DisplaySettings& s);

// The width-to-height factor (Fill: the window's ratio, at least 4/3).
float aspect_factor(DisplayAspect a, uint32_t window_w, uint32_t window_h);
// The game frame's size for a window of W × H pixels, at most `max_size`
// on either side (the GPU's largest texture); nothing for a zero-sized window.
std::optional<std::array<uint32_t, 2>> game_frame_size(const DisplaySettings& s, uint32_t window_w,
                                                       uint32_t window_h, uint32_t max_size);

// The centred 4:3 box of a Gw × Gh frame: {width B, margin M}.
std::array<uint32_t, 2> ui_box(uint32_t frame_w, uint32_t frame_h);
// The sprite size that fits a Gw × Gh frame into a Lw × Lh logical window.
std::array<float, 2> present_sprite_size(uint32_t frame_w, uint32_t frame_h, float window_w, float window_h);
// tan_x of the world projection for a frame of this size.
float widened_tan_x(uint32_t frame_w, uint32_t frame_h);

void present_setup_system(platform::World& world);
void game_frame_size_system(platform::World& world);
// Update, in this order.
inline constexpr platform::SystemLabel kFullscreenKeySystem{"fullscreen_key_system"};
inline constexpr platform::SystemLabel kWindowModeSystem{"window_mode_system"};
// Fits every game projection to the frame's aspect; a system that widens a
// projection on its own runs after it.
inline constexpr platform::SystemLabel kGameProjectionAspectSystem{"game_projection_aspect_system"};
void fullscreen_key_system(platform::World& world);
void window_mode_system(platform::World& world);
void present_sprite_fit_system(platform::World& world);
void ui_box_system(platform::World& world);
void boxed_view_system(platform::World& world);
void game_projection_aspect_system(platform::World& world);
// Sends every new camera aimed at the window (other than the present camera)
// to the game frame instead.
platform::System retarget_camera_system();

class DisplayPlugin : public platform::Plugin {
public:
    std::string name() const override { return "DisplayPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
